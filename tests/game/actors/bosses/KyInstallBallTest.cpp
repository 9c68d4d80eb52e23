// The install ball: its body's states and requests, the eye and the mohawk,
// the timing of its runs, tells and flights, its AI's senses and reactions,
// and the commands a follower replays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

namespace
{
using BallAi = KyInstallBallAiComponent;
using BallMachine = KyInstallBallStateMachineComponent;
// The frame counts in these tests are worked out from this step: 60 frames are one second, and 301
// frames are just over five.
constexpr float kBallDt = 1.0f / 60.0f;

// The settings are pasted inside the state machine's element. The other elements hold nothing but
// their serials, so a test that needs tuned values passes them for the machine alone.
std::string InstallBallXml(const std::string& machineSettings)
{
    return "<tunablevars serial='3'/><bosscommon serial='4'/>"
           "<installballstatemachine serial='5'>" +
           machineSettings +
           "</installballstatemachine>"
           "<installballai serial='6'/><installballaitunablevars serial='7'/>";
}

// Puts a ball over flat ground at y = 1. In this world y grows downward: a centre at y = 0.5 is
// half a unit above that ground, and a rise makes y smaller.
class InstallBallTest : public KyBossTest::BossFixture
{
protected:
    // The base fixture is set up first, because the ground is built in the world it provides.
    void SetUp() override
    {
        BossFixture::SetUp();
        BuildGround(-200.0f, 200.0f, 1.0f);
    }
    KyEntity* MakeBall(const std::string& settings = "", const Math::KyVector2& at = {0.0f, 0.5f})
    {
        return MakeBoss(InstallBallXml(settings), at);
    }
    static BallMachine* MachineOf(KyEntity* boss) { return boss->GetComponent<BallMachine>(); }
    static BallAi* AiOf(KyEntity* boss) { return boss->GetComponent<BallAi>(); }
    // The null check matters because building a std::string from a null pointer is undefined. With
    // no state on top the answer is an empty string, and a comparison fails instead of crashing.
    static std::string Top(KyEntity* boss)
    {
        const char* name = MachineOf(boss)->GetTopStateName();
        return name != nullptr ? name : "";
    }
    // One frame of the body alone: the world's step, its tick and post-tick.
    void Frame(KyEntity* boss)
    {
        // The world moves first, so the machine's tick and post-tick work with this frame's
        // position. The AI component is not ticked here, so a request in these tests comes from
        // the test itself.
        Step();
        MachineOf(boss)->Tick(kBallDt);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kBallDt);
        tick.SetResult(false);
        MachineOf(boss)->HandleMessage(tick);
    }
    // The boss answers the angry speed multiplier (and stands on the ground).
    void Angry(KyEntity* boss, float multiplier)
    {
        // The listener fills in the message's own argument and answers handled for this one query.
        // Other messages fall through as not handled.
        Hear(boss, [multiplier](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("BossCommon.GetAngrySpeedMultiplier"))
            {
                m.SetArgument(multiplier);
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        });
    }
};

// Walks the expected table in step with kStateNames, so a state added, removed or moved in the
// machine has to be changed here too.
TEST_F(InstallBallTest, TheBodyRegistersItsStatesInOrderWithTheirBusyAnswers)
{
    KyEntity* boss = MakeBall();
    struct Case
    {
        const char* name;
        bool busy;
    };
    // Before any of them is entered; the boast and the charge answer by their
    // animation and wind-up, neither running.
    const Case cases[] = {
        {"spawn", false},        {"idle", false},          {"run", false},
        {"turn", true},          {"dropdown", true},       {"boast", false},
        {"leap", true},          {"slamup", true},         {"slamdown", true},
        {"slam", true},          {"shootbullet", true},    {"chargingUpperCut", false},
        {"boostForward", true},  {"uppercut", true},       {"tantrumMelee", true},
        {"groundSumoSlamUp", true}, {"groundSumoSlamHangtime", true}, {"groundSumoSlamDown", true},
        {"groundSumoSlam", true}, {"megaflight", true},    {"summonMohawk", true},
        {"bossretreat", false},  {"death", false},
    };
    // Must be an assert: the loop below indexes kStateNames by this table's length and would read
    // past its end if the table were longer.
    ASSERT_EQ(std::size(cases), size_t(BallMachine::kStateCount));
    KyStateStack& stack = MachineOf(boss)->GetStateStack();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_STREQ(BallMachine::kStateNames[i], cases[i].name);
        // The cast is unchecked and keeps a null pointer null, so the assert after it still
        // catches a name that is not registered.
        const auto* state = static_cast<const BallMachine::StateBase*>(stack.FindState(cases[i].name));
        ASSERT_NE(state, nullptr) << cases[i].name;
        EXPECT_EQ(state->IsBusy(), cases[i].busy) << cases[i].name;
    }
    // Spawn passes on to idle.
    Frame(boss);
    EXPECT_EQ(Top(boss), "idle");
}

// The machine keeps a single pending request, so a later one overwrites an earlier one. Once the
// turn runs, asking for the same direction is silent, while the opposite one is logged and leaves
// nothing pending.
TEST_F(InstallBallTest, ATurnTheOtherWayIsLoggedAndOnlyTheLaterOfTwoRequestsIsTaken)
{
    KyCapturingLogListener log;
    KyEntity* boss = MakeBall();
    Frame(boss);
    // Both requests are made before the next frame, so neither has been consumed when the second
    // arrives. The frame then enters turn, not run.
    MachineOf(boss)->RequestRun(2);
    MachineOf(boss)->RequestTurnAround(2);  // replaces the run
    Frame(boss);
    ASSERT_EQ(Top(boss), "turn");
    MachineOf(boss)->RequestTurnAround(2);
    EXPECT_EQ(log.Count("Request to Turn when we are already turning other direction"), 0);
    MachineOf(boss)->RequestTurnAround(1);
    // The text carries the running direction first and the requested one second, here 2 and 1.
    EXPECT_EQ(log.Count("Request to Turn when we are already turning other direction (2 -> 1)"), 1);
    EXPECT_FALSE(MachineOf(boss)->HasPendingRequest());
}

// The angle starts at straight up and grows clockwise on screen, with y downward: right is 90,
// down 180, left 270. Straight up would be 0, but the expected frame is 1. Facing left mirrors the
// look, so a target on the left gives 90 again.
TEST_F(InstallBallTest, TheEyeShowsOneFrameADegreeFromItsFacing)
{
    struct Case
    {
        Math::KyVector2 look;
        bool facingLeft;
        uint16_t frame;
    };
    const Case cases[] = {
        {{5.0f, 0.0f}, false, 90},  {{0.0f, 5.0f}, false, 180}, {{0.0f, -5.0f}, false, 1},
        {{-5.0f, 0.0f}, false, 270}, {{-5.0f, 0.0f}, true, 90},  {{5.0f, 5.0f}, false, 135},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BallMachine::EyeFrame({0.0f, 0.0f}, c.look, c.facingLeft), c.frame) << c.look.x << "," << c.look.y;
}

// The clock starts at frame 1. Six steps of 1/60 s make three thirtieths and reach frame 4. Two
// steps of 0.5 s reach just frame 3, since a step moves the frame by one at most however long it
// is.
TEST_F(InstallBallTest, TheMohawkStepsAtMostOneFrameEachThirtiethOfASecond)
{
    struct Case
    {
        float dt;
        int steps;
        uint16_t frame;
    };
    // A long frame still steps one, its surplus kept; short frames wait.
    const Case cases[] = {{1.0f / 15.0f, 3, 4}, {1.0f / 60.0f, 6, 4}, {1.0f / 30.0f, 9, 10}, {0.5f, 2, 3}};
    for (const Case& c : cases)
    {
        BallMachine::MohawkClock clock;
        // Twenty frames is more than the cases reach (10 at most), so wrapping cannot disturb
        // them.
        clock.frameCount = 20;
        for (int i = 0; i < c.steps; ++i)
            clock.Step(c.dt, true);
        EXPECT_EQ(clock.frame, c.frame) << c.dt;
    }
    // Past its last frame it wraps while up, holds otherwise; either way it ended.
    for (const bool wraps : {true, false})
    {
        // With two frames, the first step reaches frame 2 and the second goes past the end. That
        // second step wraps to 1 or holds at 2, and sets ended in both cases.
        BallMachine::MohawkClock clock;
        clock.frameCount = 2;
        for (int i = 0; i < 2; ++i)
            clock.Step(1.0f / 30.0f, wraps);
        EXPECT_EQ(clock.frame, wraps ? 1 : 2);
        EXPECT_TRUE(clock.ended);
    }
}

// Forces the ball into one state after another, buffs it and sends a single post-tick. The mohawk
// phase must then read 0 in the states listed in kCalmStates and 3 elsewhere.
TEST_F(InstallBallTest, TheMohawkBuffComesUpOnlyInTheSevenCalmStates)
{
    for (const char* name : BallMachine::kStateNames)
    {
        if (std::string(name) == "spawn")
            continue;  // it passes straight on to idle
        // A new ball for each state, because the buff and the mohawk phase belong to the machine
        // and would carry over to the next name.
        KyEntity* boss = MakeBall();
        Frame(boss);
        // Goes to the state stack directly, since the test needs states that are not reached by
        // one request from idle.
        MachineOf(boss)->GetStateStack().ChangeState(name, 0.0f, true);
        MachineOf(boss)->SetBuffed();
        // Just the post-tick is sent. Without the machine's own tick, the state under test does
        // not get a regular update that could move it on before the phase is read.
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kBallDt);
        tick.SetResult(false);
        MachineOf(boss)->HandleMessage(tick);
        bool calm = false;
        // The names are compared as std::string: comparing two char pointers would compare
        // addresses, not text.
        for (const char* c : BallMachine::kCalmStates)
            calm = calm || std::string(c) == name;
        EXPECT_EQ(MachineOf(boss)->GetMohawkPhase(), calm ? 0 : 3) << name;
        boss->Destroy();
    }
}

// The speed grows linearly with the clock: from 4 to 8 over 2 s, one second gives 4 + 4 * 1/2 = 6.
// Past the end time it stays at 8, and a time of zero or less gives the end speed at once.
TEST_F(InstallBallTest, RunSpeedRisesFromItsStartToItsEndOverItsTime)
{
    struct Case
    {
        float time;
        float clock;
        float speed;
    };
    const Case cases[] = {{2.0f, 0.0f, 4.0f}, {2.0f, 1.0f, 6.0f}, {2.0f, 2.0f, 8.0f},
                          {2.0f, 5.0f, 8.0f}, {0.0f, 0.0f, 8.0f}, {-1.0f, 0.5f, 8.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BallMachine::RunSpeed(4.0f, 8.0f, c.time, c.clock), c.speed) << c.time << " " << c.clock;
    // The run state moves the boss at that speed.
    KyEntity* boss = MakeBall("<runspeedinitial>4</runspeedinitial><runspeedend>8</runspeedend>"
                              "<timetillreachendspeed>2</timetillreachendspeed><accel><run>1000</run></accel>");
    Frame(boss);
    MachineOf(boss)->RequestRun(2);
    // About one second of running, so the speed should be near 6. The speed changes by 4 / 2 / 60,
    // or 0.033, per frame, so the tolerance of 0.1 allows about three frames of start-up. The very
    // high run acceleration keeps the body close to the wanted speed.
    for (int i = 0; i < 62; ++i)
        Frame(boss);
    EXPECT_NEAR(CollisionOf(boss)->GetMoveSpeed(), 6.0f, 0.1f);
}

// The count lies between min and max by the roll u: 2 to 4 with u = 0.5 gives 3. An empty range of
// 0 to 0 is raised to one shot, even when u is 0.
TEST_F(InstallBallTest, AnEmptyShotCountStillShootsOneTear)
{
    struct Case
    {
        float min, max, u;
        int32_t shots;
    };
    const Case cases[] = {{0, 0, 0, 1}, {0, 0, 1, 1}, {2, 4, 0, 2}, {2, 4, 0.5f, 3}, {2, 4, 1, 4}, {3, 3, 0.7f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(KyInstallBallStates::ShotsWanted(c.min, c.max, c.u), c.shots) << c.min << " " << c.max << " " << c.u;
}

// The tell time is divided by the angry multiplier: 1.5 s / 1.5 is 1 s or 60 frames, and 1.5 s / 1
// is 90 frames. IsBusy answers true while the wind-up lasts, so counting busy frames measures it.
TEST_F(InstallBallTest, AnAngryBossWindsUpItsUppercutFaster)
{
    struct Case
    {
        float multiplier;
        int frames;
    };
    for (const Case& c : {Case{1.5f, 60}, Case{1.0f, 90}})
    {
        KyEntity* boss = MakeBall("<uppercuttelltime>1.5</uppercuttelltime>");
        Angry(boss, c.multiplier);
        Frame(boss);
        MachineOf(boss)->RequestChargingUpperCut(2);
        Frame(boss);
        ASSERT_EQ(Top(boss), "chargingUpperCut");
        // Starts at 1 because the frame that entered the state has already run.
        int frames = 1;
        // The limit of 200 ends the loop if the wind-up does not finish, so a failure shows as a
        // wrong count and not as a hang.
        while (MachineOf(boss)->IsBusy() && frames < 200)
        {
            Frame(boss);
            ++frames;
        }
        EXPECT_NEAR(frames, c.frames, 2) << c.multiplier;
        boss->Destroy();
    }
}

// The rise lasts height / up speed = 6 / 3 = 2 s and follows a quarter sine. Halfway, at 1 s, the
// ball is 6 * sin(45 degrees), about 4.24 units up, and at 2 s it has the full 6.
TEST_F(InstallBallTest, AMegaFlightRisesAlongItsSineForHeightOverUpSpeed)
{
    KyEntity* boss = MakeBall("<megaflightheight>6</megaflightheight><megaflightupspeed>3</megaflightupspeed>"
                              "<megaflightdownspeed>6</megaflightdownspeed>");
    // Half a second to come to rest on the ground, so that the start height measured next is a
    // settled one.
    for (int i = 0; i < 30; ++i)
        Frame(boss);
    const float start = boss->GetPosition().y;
    MachineOf(boss)->RequestMegaFlight(2, start);
    Frame(boss);
    ASSERT_EQ(Top(boss), "megaflight");
    // Begins at 1 because the frame that entered the flight counts, which makes 60 frames or one
    // second in total.
    for (int i = 1; i < 60; ++i)
        Frame(boss);
    EXPECT_NEAR(start - boss->GetPosition().y, 6.0f * std::sin(3.14159265f / 4.0f), 0.2f) << "after 1 s";
    float highest = boss->GetPosition().y;
    int risingFrames = 60;
    for (int i = 0; i < 120; ++i)
    {
        Frame(boss);
        // Smaller y is higher. The margin ignores jitter, yet stays below the last real gain near
        // the flat top of the sine, which is about 0.0005 units in one frame.
        if (boss->GetPosition().y < highest - 1e-4f)
        {
            highest = boss->GetPosition().y;
            // Sixty frames were done before this loop, so pass i is frame 61 + i. The value ends
            // as the number of the last frame that still gained height.
            risingFrames = 61 + i;
        }
    }
    EXPECT_NEAR(start - highest, 6.0f, 0.2f);
    EXPECT_NEAR(risingFrames, 120, 2) << "2 s of rising";
}

// --- the AI ------------------------------------------------------------------------------

TEST_F(InstallBallTest, ProbeRingsKeepSixtyResultsAndClassifyBySurfaceDirection)
{
    struct Case
    {
        uint32_t hits;
        float normalY;
        uint32_t kind;
    };
    // The normal's y decides. Up to 0.45 either way is a wall, and about 0.707 or steeper is a
    // ceiling when positive and a floor when negative, as y grows downward. Slopes in between,
    // such as 0.46 or -0.70, count as nothing even though the ray hit.
    const Case cases[] = {
        {0, -1.0f, BallAi::kProbeNothing},   {1, 0.45f, BallAi::kProbeWall},       {1, -0.45f, BallAi::kProbeWall},
        {1, 0.46f, BallAi::kProbeNothing},   {1, 0.7071f, BallAi::kProbeCeiling},  {1, -0.7071f, BallAi::kProbeFloor},
        {1, -0.70f, BallAi::kProbeNothing},  {2, 0.0f, BallAi::kProbeWall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BallAi::ClassifyHit(c.hits, c.normalY), c.kind) << c.hits << " " << c.normalY;
    KyEntity* boss = MakeBall();
    BallAi* ai = AiOf(boss);
    EXPECT_FLOAT_EQ(ai->Walls(), 0.0f);
    ai->RecordProbe(1, BallAi::kProbeWall);
    // One wall among sixty slots gives 1/60, not 1: the fraction is taken over the whole ring and
    // not over the results recorded so far. A new ball therefore needs sixty results before it can
    // report a full wall.
    EXPECT_FLOAT_EQ(ai->GetProbeFraction(1, BallAi::kProbeWall), 1.0f / 60.0f);
    for (int i = 0; i < 59; ++i)
        ai->RecordProbe(1, BallAi::kProbeWall);
    EXPECT_FLOAT_EQ(ai->Walls(), 1.0f);
    ai->RecordProbe(1, BallAi::kProbeNothing);  // the oldest result goes
    EXPECT_FLOAT_EQ(ai->Walls(), 59.0f / 60.0f);
    // No result was recorded under -1, and asking for it gives 0 even for kProbeNothing.
    EXPECT_FLOAT_EQ(ai->GetProbeFraction(-1, BallAi::kProbeNothing), 0.0f);
}

// The ball starts out facing right, so a target to the left is behind it. The limit is strict: at
// -0.2 there is no turn, at -0.21 there is.
TEST_F(InstallBallTest, ATargetJustPastTwoTenthsBehindTurnsTheBoss)
{
    KyEntity* boss = MakeBall("", {0.0f, 0.5f});
    struct Case
    {
        float dx;
        bool rear;
    };
    for (const Case& c : {Case{-0.2f, false}, Case{-0.21f, true}, Case{0.5f, false}, Case{-3.0f, true}})
    {
        KyEntity* target = Build("", {c.dx, 0.5f});
        BallAi::TargetInfo info;
        info.boss = boss;
        info.target = target;
        info.dx = c.dx;
        EXPECT_EQ(AiOf(boss)->IsTargetToTheRear(info), c.rear) << c.dx;
        // While turning the sides swap.
        AiOf(boss)->SetBehavior(BallAi::kTurn);
        // During a turn the ball counts as already facing the other way, so the same limit applies
        // on the right: 0.5 is now behind and -3.0 is not. Without this swap a turning ball would
        // ask for another turn at once.
        EXPECT_EQ(AiOf(boss)->IsTargetToTheRear(info), c.dx > 0.2f) << c.dx;
        // The ball is shared by the cases, so it goes back to idle before the next one tests the
        // unswapped side.
        AiOf(boss)->SetBehavior(BallAi::kIdle);
        target->Destroy();
    }
}

// Follows one ball through its choices in order: two tantrums, a boast, nothing while the cooldown
// runs, a boast again, and a tantrum after the count is reset. Each step relies on the count and
// cooldown left by the one before.
TEST_F(InstallBallTest, ATantrumRepeatsAtMostTwiceAndABoastWaitsForItsCooldownAndTheGround)
{
    KyEntity* boss = MakeBall("", {0.0f, 0.5f});
    bool grounded = true;
    // The ground query is answered by the message's result, with no argument. The flag is captured
    // by reference, so changing it later in the test changes the answer.
    Hear(boss, [&grounded](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("RequestIsOnGround"))
            return int32_t(grounded ? kMsgResultHandled : kMsgResultNotHandled);
        return int32_t(kMsgResultNotHandled);
    });
    BallAi* ai = AiOf(boss);
    // A target 2 units ahead: within the tantrum's reach.
    KyEntity* target = Build("", {2.0f, 0.5f});
    ai->SetTarget(target->GetHandle());
    for (int i = 0; i < 2; ++i)
    {
        // Puts the ball back in a behaviour it can react from. SetBehavior leaves the tantrum
        // count alone, which is why the count still reaches 2.
        ai->SetBehavior(BallAi::kIdle);
        ASSERT_TRUE(ai->TryReact(ai->GetTargetInfo()));
        EXPECT_EQ(ai->GetBehavior(), BallAi::kTantrumMelee);
    }
    ai->SetBehavior(BallAi::kIdle);
    EXPECT_TRUE(ai->TryReact(ai->GetTargetInfo()));
    EXPECT_EQ(ai->GetTantrumCount(), 2u);
    EXPECT_EQ(ai->GetBehavior(), BallAi::kBoast) << "the third reaction is no tantrum";
    EXPECT_FLOAT_EQ(ai->GetTauntCooldown(), 5.0f);
    // The cooldown holds the next boast back; then the ground decides.
    ai->SetBehavior(BallAi::kIdle);
    EXPECT_FALSE(ai->TryReact(ai->GetTargetInfo()));
    // (A retreat without walls ahead decides nothing while the clocks run.)
    ai->SetBehavior(BallAi::kBossRetreat);
    // 301 frames are 5.02 s, one frame more than the cooldown of 5 s, so rounding in the summed
    // steps cannot leave a remainder.
    for (int i = 0; i < 301; ++i)
        ai->UpdateBehavior(kBallDt);
    ai->SetBehavior(BallAi::kRun);
    grounded = false;
    // The cooldown is over and the tantrums are used up, so the ground is the one thing still
    // holding the boast back. The same call succeeds once the flag is true.
    EXPECT_FALSE(ai->TryReact(ai->GetTargetInfo()));
    grounded = true;
    EXPECT_TRUE(ai->TryReact(ai->GetTargetInfo()));
    EXPECT_EQ(ai->GetBehavior(), BallAi::kBoast);
    // A behaviour that resets the count allows two more tantrums.
    ai->BeginSlam({2.0f, 0.5f});
    ai->SetBehavior(BallAi::kIdle);
    // The boast just made has started the cooldown again, so this reaction can come only from the
    // tantrum count that the slam cleared.
    EXPECT_TRUE(ai->TryReact(ai->GetTargetInfo()));
    EXPECT_EQ(ai->GetBehavior(), BallAi::kTantrumMelee);
}

// The first byte of a command holds the behaviour, with 0x80 added while the ball is buffed. The
// slam goes out before the buff and lacks the bit, while the idle and the flight after it carry
// it.
TEST_F(InstallBallTest, CommandsCarryTheBehaviourTheBuffedBitAndTheFlightDirectionApart)
{
    KyFakeNetChannel channel;
    KyEntity* host = MakeBall();
    BallAi* ai = AiOf(host);
    ai->BeginSlam({3.0f, 0.5f});
    MachineOf(host)->SetBuffed();
    ai->BeginIdle();
    ai->BeginMegaFlight(1, 0.5f);
    ASSERT_EQ(channel.m_sent.size(), 3u);
    EXPECT_EQ(channel.Codes(), (std::vector<uint8_t>{BallAi::kSlam, 0x80 | BallAi::kIdle, 0x80 | BallAi::kMegaFlight}));
    // One code byte and two floats for the slam's point make 9. The flight below has a code, a
    // direction byte and one float, which make 6.
    EXPECT_EQ(channel.m_sent[0].body.size(), 9u);
    EXPECT_EQ(channel.m_sent[2].body.size(), 6u);

    // A follower takes the flight direction at once and, of the commands in
    // one window, only the last; the buffed bit buffs it.
    KyEntity* client = MakeBall();
    client->SetAuthorityState(kEntityAuthorityRemote);
    const uint8_t tantrum[] = {BallAi::kTantrumMelee, 2};
    const uint8_t flight[] = {BallAi::kFlightDirectionEvent, 1};
    const uint8_t idle[] = {0x80 | BallAi::kIdle, 2};
    const uint8_t* window[] = {tantrum, flight, idle};
    const size_t sizes[] = {2, 2, 2};
    // The three commands go in as one window. The idle replaces the tantrum before it has any
    // effect, while the flight direction between them is applied on its own.
    AiOf(client)->ApplyWindow(window, sizes, 3);
    EXPECT_EQ(MachineOf(client)->GetDirection(), 1);
    EXPECT_EQ(AiOf(client)->GetBehavior(), BallAi::kIdle);
    EXPECT_EQ(AiOf(client)->GetTantrumCount(), 0u) << "the skipped tantrum left no trace";
    EXPECT_TRUE(MachineOf(client)->IsBuffed());
    // The summon itself does not buff the follower.
    KyEntity* other = MakeBall();
    const uint8_t summon[] = {0x80 | BallAi::kSummonMohawk, 2};
    EXPECT_TRUE(AiOf(other)->ApplyCommand(summon, 2));
    EXPECT_FALSE(MachineOf(other)->IsBuffed());
}

// A follower that plays several frames in one tick (it runs behind) still
// takes each frame's command, one tick after the other, so none is skipped;
// the commands of one frame stay one window (the last counts).
TEST_F(InstallBallTest, AFollowerRunningBehindTakesEachFramesCommandInTurn)
{
    KyFakeNetChannel channel;
    KyEntity* client = MakeBall();
    client->SetAuthorityState(kEntityAuthorityRemote);
    BallAi* ai = AiOf(client);
    // Events are stored under the low byte of the component's serial, so the AI finds those meant
    // for it.
    const uint8_t serial = uint8_t(ai->GetSerial() & 0xFF);
    channel.Store(5, serial, {BallAi::kTantrumMelee, 2});
    channel.Store(5, serial, {BallAi::kFlightDirectionEvent, 1});
    channel.Store(9, serial, {BallAi::kShootBullet, 1});
    channel.Store(9, serial, {BallAi::kIdle, 2});
    // Past both stored frames, so the commands of frames 5 and 9 are due at the same time.
    channel.m_playback = 12;
    auto postTick = [&] {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kBallDt);
        tick.SetResult(false);
        ai->HandleMessage(tick);
    };
    postTick();
    // The flight direction event stored after the tantrum does not displace it: both take effect
    // in the same tick.
    EXPECT_EQ(ai->GetBehavior(), BallAi::kTantrumMelee);
    EXPECT_EQ(MachineOf(client)->GetDirection(), 1);
    postTick();
    EXPECT_EQ(ai->GetBehavior(), BallAi::kIdle);
    EXPECT_EQ(ai->GetTantrumCount(), 1u) << "the shot of frame 9 was skipped for its frame's idle";
}

// The host's ball enters "death" when told and sends its copies an event of
// that frame; a copy told of the death (as soon as the word arrives) lives on
// through the host's last states until it replays that event.
TEST_F(InstallBallTest, ACopyDiesWhereItReplaysTheHostsDeath)
{
    KyFakeNetChannel channel;
    auto informDeath = [](KyEntity* ball) {
        KyEntityMessage death(KyHash::Compute("InformDeath"));
        MachineOf(ball)->HandleMessage(death);
    };
    KyEntity* host = MakeBall();
    Frame(host);
    informDeath(host);
    EXPECT_EQ(Top(host), "death");
    // This is the state machine's serial, not the AI's. Both balls are built from the same XML, so
    // the copy listens under the same number.
    const uint8_t serial = uint8_t(MachineOf(host)->GetSerial() & 0xFF);
    ASSERT_EQ(channel.m_sent.size(), 1u);
    EXPECT_EQ(channel.m_sent[0].kind, serial);
    EXPECT_EQ(channel.m_sent[0].body, (std::vector<uint8_t>{KyBossRemoteDeath::kDeathEvent}));
    // A second notice finds the ball already dying and must not send again, or copies would
    // receive a second death.
    informDeath(host);
    EXPECT_EQ(channel.m_sent.size(), 1u) << "one death, one event";

    KyEntity* copy = MakeBall();
    copy->SetAuthorityState(kEntityAuthorityRemote);
    Frame(copy);
    // The copy hears of the death before the event is stored. It has to remember the notice
    // without acting on it.
    informDeath(copy);
    channel.Store(7, serial, channel.m_sent[0].body);
    // One frame short of the event at frame 7, so the copy must still be alive after this frame.
    channel.m_playback = 6;
    Frame(copy);
    EXPECT_NE(Top(copy), "death") << "held until the host's event is replayed";
    channel.m_playback = 7;
    Frame(copy);
    EXPECT_EQ(Top(copy), "death");
    EXPECT_EQ(channel.m_sent.size(), 1u) << "a copy sends nothing";
}

TEST_F(InstallBallTest, APeersCommandsAreTakenOnlyInRange)
{
    KyEntity* client = MakeBall();
    const float nan = std::nanf("");
    // Appends the float's four bytes lowest first, the order the command bytes are read in. The
    // bits are copied out with memcpy because reading a float through an integer pointer is
    // undefined.
    auto f32 = [](float value, std::vector<uint8_t>& out) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(bits >> (8 * i)));
    };
    std::vector<uint8_t> slamNan = {BallAi::kSlam};
    f32(nan, slamNan);
    f32(0.5f, slamNan);
    std::vector<uint8_t> slamFar = {BallAi::kSlam};
    f32(1.0e30f, slamFar);
    f32(0.5f, slamFar);
    std::vector<uint8_t> flightNan = {BallAi::kMegaFlight, 2};
    f32(nan, flightNan);
    // Covers directions other than 1 and 2, a missing direction, and coordinates that are NaN or
    // finite but far too large. The flight direction event is refused here too: it is taken by
    // ApplyWindow and is no behaviour command by itself.
    const std::vector<std::vector<uint8_t>> refused = {
        {BallAi::kRun, 3}, {BallAi::kIdle, 0}, {BallAi::kTurn}, {BallAi::kFlightDirectionEvent, 1}, slamNan, slamFar, flightNan,
    };
    for (const std::vector<uint8_t>& bytes : refused)
        EXPECT_FALSE(AiOf(client)->ApplyCommand(bytes.data(), bytes.size())) << int(bytes[0]);
    // A refused command must leave no trace, so the ball is still idle after the whole list.
    EXPECT_EQ(AiOf(client)->GetBehavior(), BallAi::kIdle);
    std::vector<uint8_t> slam = {BallAi::kSlam};
    f32(3.0f, slam);
    f32(0.5f, slam);
    EXPECT_TRUE(AiOf(client)->ApplyCommand(slam.data(), slam.size()));
    EXPECT_EQ(AiOf(client)->GetBehavior(), BallAi::kSlam);
    // The accepted slam reaches both sides: the AI's behaviour changes and the machine holds the
    // matching request.
    EXPECT_EQ(MachineOf(client)->GetPendingRequest().kind, BallMachine::kRequestSlam);
}

// A seed fixes the sequence, so the first draw after seeding with 77 is known. If a probe drew
// from the shared generator, the draw after the ticks would be a later number of that sequence.
TEST_F(InstallBallTest, ProbingLeavesTheSharedGeneratorAlone)
{
    KyEntity* boss = MakeBall();
    KyRandNumManager::GetInstance()->SetSeed(77u);
    const uint32_t expected = KyRandNumManager::GetInstance()->Draw();
    KyRandNumManager::GetInstance()->SetSeed(77u);
    for (int i = 0; i < 20; ++i)
    {
        Step();
        AiOf(boss)->Tick(kBallDt);
    }
    EXPECT_EQ(KyRandNumManager::GetInstance()->Draw(), expected);
    // More than 59 casts in 20 ticks, an average of at least three a tick. This shows that the
    // probes did run, without which the unchanged draw would prove nothing.
    EXPECT_GT(AiOf(boss)->GetRayCasts(), 59u);
    EXPECT_GT(AiOf(boss)->FloorAhead(), 0.0f) << "the ground ahead is seen";
}

// The boss drawn with its shipped clip (anim/fbi_boss_installball): its slam fires
// only when the fist ("muzzle") lands within a unit of the ground.
class InstallBallDrawingTest : public InstallBallTest
{
protected:
    void SetUp() override
    {
        InstallBallTest::SetUp();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi_boss_installball", "fbi_boss_installball");
        // The game's scale, at which the clip's pixels are measured.
        KyEngine::SetPixelsPerWorldUnit(96.0f);
        // Terrain under the platform ground: what the ground probes look for.
        Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape><primary>true</primary>"
              "<category>terrain</category><type>box</type><center><x>0</x><y>0.5</y></center>"
              "<halfextent><x>50</x><y>0.5</y></halfextent></shape></shapes></collision>",
              {0.0f, 1.0f});
        Step();
    }
    void TearDown() override
    {
        // The scale is static and outlives this fixture, so it is put back for the tests that run
        // next.
        KyEngine::SetPixelsPerWorldUnit(1.0f);
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        // The resource manager and the reference table are shared as well. They are emptied after
        // the fixture and the clips have been shut down.
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }
    KyClipTestBuilder m_clips;
};

// Steps the clip by hand through its first frames. A centre 0.5 over the ground brings the fist
// down to it and gives two shots, while at 3 units the same frames give none.
TEST_F(InstallBallDrawingTest, ASlamFiresOnlyWithItsFistOnTheGround)
{
    struct Case
    {
        float height;  // of the ball's centre over the ground
        int shots;
    };
    for (const Case& c : {Case{0.5f, 2}, Case{3.0f, 0}})
    {
        KyEntity* boss = MakeBall("", {0.0f, 1.0f - c.height});
        auto* graphic = new KyGraphicComponent();
        tinyxml2::XMLDocument document;
        document.Parse("<graphic><asset>installball</asset></graphic>");
        // The component is added to a ball that is already built, so the test reads its settings
        // and initializes it itself. The asset name has to be read before PostInitialize, after
        // which the clip is expected to exist.
        graphic->ReadXml(document.RootElement());
        boss->AddComponent(graphic);
        graphic->PostInitialize();
        ASSERT_NE(graphic->GetClip(), nullptr) << "anim/fbi_boss_installball holds \"installball\"";
        std::vector<std::string> shots;
        Hear(boss, [&shots](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("EnemyControlShoot"))
                shots.push_back(KyControlEnemyMessage::GetShootData(m).gunName.CStr());
            return int32_t(kMsgResultNotHandled);
        });
        MachineOf(boss)->GetStateStack().ChangeState("slam", 0.0f, true);
        KyMovieClipRef guy = graphic->GetClip()->GetChildByName("guy");
        ASSERT_TRUE(guy.IsValid());
        // The test chooses the frame, then sends the post-tick in which the slam looks at the
        // drawing, so the fist's position is that of the frame just set.
        for (uint16_t frame : {1, 2, 3, 4})
        {
            guy.GotoFrame(frame, false);
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(kBallDt);
            tick.SetResult(false);
            MachineOf(boss)->HandleMessage(tick);
        }
        ASSERT_EQ(int(shots.size()), c.shots) << c.height;
        if (c.shots == 2)
        {
            // The order counts too: the slam's own shot comes first, then the ground fire.
            EXPECT_EQ(shots, (std::vector<std::string>{"installball_slam", "installball_slam_groundfire"}));
        }
        boss->Destroy();
    }
}
}  // namespace
