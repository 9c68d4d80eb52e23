// The Bustletron: its configuration, its requests, a follower's correction,
// its gun sweep, and its AI's rules and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/bosses/KyBustletronAiComponent.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/components/KyStateStack_local.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"
#include "game/actors/bosses/KyBustletronWheelComponent.h"

// Named: the unity build joins this file with the other bosses' tests.
namespace BustletronTests
{
using Ai = KyBustletronAiComponent;
using Machine = KyBustletronStateMachineComponent;
// One tick lasts as long as one of the physics' fixed steps, so tick counts below convert to
// seconds by dividing by 60.
constexpr float kDt = 1.0f / 60.0f;

// Serials 3 to 6 continue the 1 and 2 that BossFixture::MakeBoss gives to the collision and the
// health, so new components here need numbers of their own.
std::string BustletronXml(const std::string& machine, const std::string& tunables = "")
{
    return "<tunablevars serial='3'>" + tunables + "</tunablevars><bosscommon serial='4'/>" +
           "<bustletronstatemachine serial='5'>" + machine + "</bustletronstatemachine><bustletronai serial='6'/>";
}

// Both sweeps run from 10 to 40 degrees. "one" has a single hold and no move time, the edge case;
// "three" has three holds and half a second per move. The test of the sweep takes its angles and
// speeds from these numbers, and the test of the dash relies on the rev time.
const char* const kGunAttacks =
    "<dash><revtime>0.5</revtime><dashtime>1</dashtime></dash>"
    "<attack><name>one</name><sweeper><startangle>10</startangle><endangle>40</endangle><movetime>0</movetime>"
    "<holdtime>0.1</holdtime><numholds>1</numholds></sweeper></attack>"
    "<attack><name>three</name><sweeper><startangle>10</startangle><endangle>40</endangle><movetime>0.5</movetime>"
    "<holdtime>0.1</holdtime><numholds>3</numholds></sweeper></attack>"
    "<gunattackalpha><sequence>one</sequence></gunattackalpha>"
    "<gunattackbravo><sequence>three</sequence></gunattackbravo>";

// Ticks advances the machine's states, while PostTick sends it just the message that carries a
// follower's correction. Keeping them apart lets a test run one without the other.
class BustletronTest : public KyBossTest::BossFixture
{
protected:
    void SetUp() override
    {
        BossFixture::SetUp();
        BuildGround(-200.0f, 200.0f, 1.0f);
    }
    KyEntity* MakeBustletron(const std::string& machine = kGunAttacks, const std::string& tunables = "")
    {
        // Positive y points down: the circle of radius 0.5 centred at 0.5 reaches down to 1, the
        // last value given to BuildGround.
        return MakeBoss(BustletronXml(machine, tunables), {0.0f, 0.5f});
    }
    static Machine* MachineOf(KyEntity* boss) { return boss->GetComponent<Machine>(); }
    static Ai* AiOf(KyEntity* boss) { return boss->GetComponent<Ai>(); }
    static std::string Top(KyEntity* boss)
    {
        // No state on the stack reads as an empty string, so comparisons never build a string from
        // null.
        const char* name = MachineOf(boss)->GetTopStateName();
        return name != nullptr ? name : "";
    }
    static void PostTick(KyEntity* boss)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kDt);
        tick.SetResult(false);
        // The message goes straight to the state machine; the boss's other components do not see
        // it.
        MachineOf(boss)->HandleMessage(tick);
    }
    static void Ticks(KyEntity* boss, int count)
    {
        for (int i = 0; i < count; ++i)
            MachineOf(boss)->Tick(kDt);
    }
};

TEST_F(BustletronTest, TheConfigurationReadsItsMinimumsAndALadderWinsOverASweeper)
{
    KyCapturingLogListener log;
    KyEntity* boss = MakeBustletron(
        "<gunmode><addsegmenttime>0</addsegmenttime></gunmode>"
        "<attack><name>both</name><sweeper/><ladder><wobbleangle>10</wobbleangle><wobbletime>0</wobbletime></ladder></attack>"
        "<attack><name>both</name><sweeper/></attack>"
        "<attack><weapon>nameless</weapon></attack>"
        "<attack><name>wobbly</name><ladder><wobbleangle>10</wobbleangle><wobbletime>0.5</wobbletime></ladder></attack>");
    const Machine::Settings& s = MachineOf(boss)->GetSettings();
    // The given 0 is raised to one frame. The remove time, which the XML leaves out, gets the same
    // minimum because "gunmode" is present.
    EXPECT_FLOAT_EQ(s.addSegmentTime, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(s.removeSegmentTime, 1.0f / 60.0f);
    // Four definitions leave two: the second "both" and the one without a name are dropped.
    ASSERT_EQ(s.attacks.size(), 2u);
    const KyBustletronGunAttackDef& both = s.attacks.at(KyHash::Compute("both"));
    EXPECT_EQ(both.kind, KyBustletronGunAttackDef::kLadder) << "the first definition, a ladder, stays";
    // A wobble time of 0 gives rate 0 instead of a division by zero. With 0.5 the rate is 10 / 0.5
    // = 20.
    EXPECT_FLOAT_EQ(both.wobbleRate, 0.0f);
    EXPECT_FLOAT_EQ(s.attacks.at(KyHash::Compute("wobbly")).wobbleRate, 20.0f);
    EXPECT_EQ(log.Count("Failed to find tag name"), 1);
    // Without "gunmode" the segment times stay 0.
    EXPECT_FLOAT_EQ(MachineOf(MakeBustletron(""))->GetSettings().addSegmentTime, 0.0f);
}

// The jump over a wall takes off so that its rise, in the physics' fixed
// 1/60 s steps under the boss's own gravity, peaks at "defaultjumpheight";
// without a height the take-off is the fixed -8.
TEST_F(BustletronTest, TheJumpOverAWallPeaksAtItsHeightInTheFixedSteps)
{
    for (float height : {0.5f, 1.0f, 3.0f})
    {
        KyEntity* boss = MakeBustletron("<defaultjumpheight>" + std::to_string(height) + "</defaultjumpheight>");
        const KyComponentCollision* collision = CollisionOf(boss);
        // The magnitude is taken here, since the sign of the direction is already in the velocity
        // and the apex: up is negative, so a height of 3 must give an apex of -3.
        const float gravity = std::fabs(collision->GetGravity()) * collision->GetEffectiveGravityScale();
        ASSERT_GT(gravity, 0.0f);
        const float v = MachineOf(boss)->JumpVelocity();
        EXPECT_LT(v, 0.0f);
        EXPECT_NEAR(KyPhysicsUtils::JumpApexHeight(v, gravity), -height, 2e-5f) << "height " << height;
    }
    EXPECT_FLOAT_EQ(MachineOf(MakeBustletron("<defaultjumpheight>0</defaultjumpheight>"))->JumpVelocity(), -8.0f);
}

// Two states treat the same request differently: "run" applies it inside the call and leaves
// nothing pending, while "dashrev" keeps it until the dash can end.
TEST_F(BustletronTest, AMoveRequestTakesEffectAtOnceWhileRunningAndWaitsOutADash)
{
    KyEntity* boss = MakeBustletron();
    Ticks(boss, 2);
    ASSERT_EQ(Top(boss), "idle");
    MachineOf(boss)->RequestMove(2, 2, 0);
    Ticks(boss, 1);
    ASSERT_EQ(Top(boss), "run");
    MachineOf(boss)->RequestMove(1, 1, 0);
    EXPECT_FALSE(MachineOf(boss)->HasPendingRequest());
    EXPECT_EQ(MachineOf(boss)->GetMoveDirection(), 1);

    MachineOf(boss)->RequestDash(2);
    // The bound makes a machine that never starts the dash fail at the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 10 && Top(boss) != "dashrev"; ++i)
        Ticks(boss, 1);
    ASSERT_EQ(Top(boss), "dashrev");
    MachineOf(boss)->RequestMove(1, 1, 0);
    EXPECT_TRUE(MachineOf(boss)->HasPendingRequest());
    Ticks(boss, 20);  // the rev lasts half a second
    EXPECT_EQ(Top(boss), "dashrev") << "the request waits for the dash";
    EXPECT_TRUE(MachineOf(boss)->HasPendingRequest());
    // Forty ticks are 0.67 s, past the rev of 0.5 s but far short of rev and dash together at 1.5
    // s. The waiting request therefore cuts the dash itself short.
    Ticks(boss, 20);
    EXPECT_EQ(Top(boss), "run") << "the dash ends on the request waiting for it";
    EXPECT_EQ(MachineOf(boss)->GetMoveDirection(), 1);
}

TEST_F(BustletronTest, AStalledFollowerJumpsOntoItsTargetAfterThreeSixteenthsOfASecond)
{
    KyEntity* client = MakeBustletron();
    // Remote authority turns this boss into a follower, which steers towards the network target
    // instead of deciding for itself.
    client->SetAuthorityState(kEntityAuthorityRemote);
    PostTick(client);
    MachineOf(client)->SetNetworkTarget(6.0f, 0.5f, true);
    // Something holds the body where it stands: it never gets closer.
    int ticks = 0;
    while (client->GetPosition().x < 6.0f && ticks < 60)
    {
        // The body is put back before the correction, not after it. The other way round, the final
        // jump would be undone before the loop condition could see it.
        client->Teleport(Math::KyVector2(0.0f, 0.5f), false);
        PostTick(client);
        ++ticks;
    }
    EXPECT_FLOAT_EQ(client->GetPosition().x, 6.0f);
    // 0.1875 s is 11.25 ticks, and the tolerance admits 9 to 13 of them.
    EXPECT_NEAR(float(ticks) * kDt, 0.1875f, 2.5f * kDt);
}

TEST_F(BustletronTest, ASweepHoldsAtEachAngleAndTurnsAtItsStepOverTheMoveTime)
{
    // The step is the range divided by the holds less one: 30 / 2 = 15 gives 10, 25 and 40. A
    // single hold moves the whole 30 at once, and its zero move time counts as 1/64 s. The closing
    // 0 is the arm's target once the sweep is over.
    const struct
    {
        const char* attack;
        std::vector<float> angles;
        float moveSpeed;
    } cases[] = {
        {"gunattackalpha", {10.0f, 40.0f, 0.0f}, 30.0f * 64.0f},  // one hold: the start and the end; no move time
        {"gunattackbravo", {10.0f, 25.0f, 40.0f, 0.0f}, 15.0f / 0.5f},
    };
    for (const auto& c : cases)
    {
        KyEntity* boss = MakeBustletron();
        Ticks(boss, 2);
        // The attack must be set before the state is entered, because entering already aims the
        // arm: the target read two lines below has to be the start angle. Changing the state
        // directly skips the transformation into gun mode.
        MachineOf(boss)->SetGunAttack(KyHash(c.attack), 0);
        MachineOf(boss)->GetStateStack().ChangeState("gunmodeshootsweep", 0.0f, true);
        std::vector<float> angles = {MachineOf(boss)->GetArmTargetAngle()};
        float moveSpeed = 0.0f;
        for (int i = 0; i < 240 && Top(boss) == "gunmodeshootsweep"; ++i)
        {
            Ticks(boss, 1);
            // Only changes are recorded, so a hold of several ticks gives one entry.
            if (MachineOf(boss)->GetArmTargetAngle() != angles.back())
            {
                angles.push_back(MachineOf(boss)->GetArmTargetAngle());
                // The speed is sampled at the first change, so it belongs to the first step of the
                // sweep and not to the return to 0.
                if (angles.size() == 2)
                    moveSpeed = MachineOf(boss)->GetArmSpeed();
            }
        }
        EXPECT_EQ(angles, c.angles) << c.attack;
        EXPECT_FLOAT_EQ(moveSpeed, c.moveSpeed) << c.attack;
        EXPECT_EQ(Top(boss), "gunmodeidle") << c.attack << ": the attack ends after its one shot";
    }
}

TEST_F(BustletronTest, TheAiKeepsItsDistanceAndRollsItsSpinTopCounts)
{
    // The band runs from 2 to 4. The first value is 0 to stand, 1 to move towards negative x and 2
    // towards positive x; the second is the side to face. At 5 the boss closes in, at 3 it stands,
    // and at 1 it backs off while still facing the target. At 0.125 it stands and answers 1, the
    // last argument, although the target is on side 2.
    const struct
    {
        float dx;
        Ai::MoveCommand command;
    } cases[] = {
        {5.0f, {2, 2}}, {3.0f, {0, 2}}, {1.0f, {1, 2}}, {-5.0f, {1, 1}}, {-1.0f, {2, 1}}, {0.125f, {0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ai::MoveFor(c.dx, true, 2.0f, 4.0f, 1), c.command) << c.dx;
    std::set<int32_t> counts;
    for (uint32_t draw = 0; draw < 100; ++draw)
        counts.insert(Ai::SpinTopCount({2.0f, 3.0f}, draw));
    // The second number is a spread above the first, both ends included: 2 plus 0 to 3.
    EXPECT_EQ(counts, (std::set<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(Ai::SpinTopCount({2.0f, 0.0f}, 12345), 2);
    // The sum is capped at 255, the largest count that fits the single byte of the event.
    EXPECT_EQ(Ai::SpinTopCount({250.0f, 20.0f}, 19), 255);
    // Raise times are cut down to 1/256 s units, not rounded: 0.3 * 256 = 76.8 becomes 76.
    EXPECT_EQ(Ai::QuantiseRaiseTime(0.3f), 76);
}

TEST_F(BustletronTest, ASpinTopEventCarriesSideCountAndRaiseTimeAndAPeersBytesAreChecked)
{
    KyFakeNetChannel channel;
    // Equal minimum and maximum take the chance out of the roll, so the count and the raise time
    // can be checked exactly.
    KyEntity* host = MakeBustletron(kGunAttacks, "<spintopcount><min>3</min><max>3</max></spintopcount>"
                                                 "<spintopraisetime><min>0.3</min><max>0.3</max></spintopraisetime>");
    KyEntity* client = MakeBustletron();
    client->SetAuthorityState(kEntityAuthorityRemote);
    AiOf(host)->SetSpinTopState();
    ASSERT_EQ(channel.m_sent.size(), 1u);
    const std::vector<uint8_t>& body = channel.m_sent[0].body;
    // The layout is event, side, count, then the raise time in two bytes, low byte first.
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(body[0], Ai::kEventSpinTop);
    EXPECT_EQ(body[2], 3);
    EXPECT_EQ(body[3] | body[4] << 8, 76) << "0.3 s travels as 76/256";
    // The host uses the reduced value too, not its own 0.3, so host and follower raise segments at
    // the same interval.
    EXPECT_FLOAT_EQ(MachineOf(host)->GetPendingRequest().raiseTime, 76.0f / 256.0f);

    // The follower replays it into the same request.
    channel.Store(1, 6, body);
    channel.m_playback = 1;
    // A single tick of the AI plays the event. The follower's machine is not ticked, so the
    // request is still pending when it is examined.
    AiOf(client)->Tick(kDt);
    EXPECT_EQ(AiOf(client)->GetMode(), Ai::kModeSpinTop);
    EXPECT_EQ(MachineOf(client)->GetPendingRequest().type, Machine::kRequestSpinTop);
    EXPECT_EQ(MachineOf(client)->GetPendingRequest().count, 3u);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetPendingRequest().raiseTime, 76.0f / 256.0f);

    // Sides, directions and raise times out of range are refused whole.
    const std::vector<std::vector<uint8_t>> refused = {
        {Ai::kEventSpinTop, 0, 2, 76, 0}, {Ai::kEventSpinTop, 3, 2, 76, 0}, {Ai::kEventSpinTop, 1, 2, 0x00, 0x80},
        {Ai::kEventSpinTop, 1, 2}, {Ai::kEventMove, 3, 1}, {Ai::kEventDash, 9}, {Ai::kEventGunMode, 1, 2}, {42},
    };
    // The bytes 0x00, 0x80 read as 0x8000, or 128 s, which is too long. The two bodies with sides
    // 0 and 3 carry an acceptable raise time, so they fail on the side alone, and the short spin
    // top ends before its raise time.
    for (const std::vector<uint8_t>& bytes : refused)
        EXPECT_FALSE(AiOf(client)->ApplyEvent(bytes.data(), bytes.size())) << int(bytes[0]) << " " << bytes.size();
    const uint8_t facing[2] = {Ai::kEventFacing, 2};
    EXPECT_TRUE(AiOf(client)->ApplyEvent(facing, sizeof(facing))) << "a facing is never sent but is played back";
}
// The Bustletron with its shipped wheel (seven segments) and clips.
class BustletronWheelTest : public KyMechBossTest::MechBossFixture
{
protected:
    KyEntity* MakeBustletron(const std::string& machine)
    {
        KyEntity* boss = MakeBoss(BustletronXml(machine), {0.0f, 0.5f});
        // Holds the boss made last; a test that makes several drives the newest one through Frame
        // and Top.
        m_machine = boss->GetComponent<Machine>();
        for (int i = 0; i < 2; ++i)
            m_machine->Tick(kDt);
        return boss;
    }
    // One frame of the machine; answers the wheel's segment count.
    uint32_t Frame()
    {
        // The tick comes before the message, and the segments are counted after both, so the
        // answer includes what this frame added or removed.
        m_machine->Tick(kDt);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kDt);
        tick.SetResult(false);
        m_machine->HandleMessage(tick);
        uint32_t count = 0;
        uint32_t maximum = 0;
        const KyEntityHandle wheel = m_machine->GetWheel();
        KyBustleWheelMessage::QuerySegmentCount(wheel, count, maximum);
        // The fixture clears the wheels away with the other entities.
        if (wheel.IsValid() && std::find(m_entities.begin(), m_entities.end(), wheel) == m_entities.end())
            m_entities.push_back(wheel);
        return count;
    }
    std::string Top() const { return m_machine->GetTopStateName() != nullptr ? m_machine->GetTopStateName() : ""; }

    Machine* m_machine = nullptr;
};

TEST_F(BustletronWheelTest, ASpinTopRaisesASegmentEachIntervalAndACountOfNothingRunsOneCycle)
{
    // Seven joints: raise time 0 gives a sixteenth of a second a segment,
    // raise time 0.7 a tenth.
    const struct
    {
        float raise;
        float interval;
    } cases[] = {{0.0f, 0.0625f}, {0.7f, 0.1f}};
    for (const auto& c : cases)
    {
        MakeBustletron("");
        // Side 2, with a count of 0.
        m_machine->RequestSpinTop(2, 0, c.raise);
        Frame();
        ASSERT_EQ(Top(), "spintopattack");
        std::vector<int> addedOn;
        uint32_t last = 0;
        int cycles = 0;
        bool descending = false;
        // The frame limit, ten seconds, ends the loop if the attack never returns to "idle".
        for (int frame = 1; frame < 600 && Top() != "idle"; ++frame)
        {
            const uint32_t count = Frame();
            if (count > last)
                addedOn.push_back(frame);
            // Once the count has fallen, the flag stays set, so any later rise marks a second
            // cycle. The number is in fact one per added segment, which is enough for a comparison
            // with 0.
            descending = descending || count < last;
            if (descending && count > last)
                ++cycles;
            last = count;
        }
        ASSERT_GE(addedOn.size(), 3u) << c.raise;
        // Every interval, rounded up to whole frames.
        const float gap = float(addedOn[2] - addedOn[1]) * kDt;
        // The gap between the second and third additions leaves out the start of the attack. An
        // interval of 0.0625 s is 3.75 frames and must show as 4; 0.1 s is 6 frames, and a seventh
        // is allowed for rounding.
        EXPECT_GE(gap, c.interval - 1e-4f) << c.raise;
        EXPECT_LE(gap, c.interval + kDt * 1.01f) << c.raise;
        EXPECT_EQ(cycles, 0) << c.raise << ": a count of 0 rises and falls once";
        EXPECT_EQ(Top(), "idle") << c.raise;
    }
}

TEST_F(BustletronWheelTest, ARequestDuringTheTransformWaitsForTheClipAndTheTowerThenLeaves)
{
    MakeBustletron(std::string("<gunmode><addsegmenttime>0.05</addsegmenttime><removesegmenttime>0.05</removesegmenttime>"
                               "</gunmode>") + kGunAttacks);
    m_machine->RequestGunMode(0, 2, KyHash("gunattackalpha"));
    Frame();
    ASSERT_EQ(Top(), "gunmodeenter");
    // The request arrives on the first frame of the transformation, the earliest point at which it
    // could cut the tower short.
    m_machine->RequestMove(2, 2, 0);
    int frames = 0;
    uint32_t most = 0;
    while (Top() == "gunmodeenter" && frames < 600)
    {
        most = std::max(most, Frame());
        ++frames;
    }
    EXPECT_EQ(most, 7u) << "the tower is complete before it leaves";
    // Seven segments at 0.05 s need at least 0.35 s, or 21 frames.
    EXPECT_GE(float(frames) * kDt, 7.0f * 0.05f);
    EXPECT_EQ(Top(), "gunmodeleave");
    uint32_t least = most;
    while (Top() == "gunmodeleave" && frames < 1200)
    {
        const uint32_t count = Frame();
        // The state is checked again after the frame, because the frame that leaves "gunmodeleave"
        // may already show the wheel of the next state. The frame count runs on from the first
        // loop, so 1200 limits both together.
        if (Top() == "gunmodeleave")
            least = std::min(least, count);
        ++frames;
    }
    EXPECT_EQ(least, 1u) << "down to one segment before the request";
    EXPECT_EQ(Top(), "run");
}
}  // namespace BustletronTests
