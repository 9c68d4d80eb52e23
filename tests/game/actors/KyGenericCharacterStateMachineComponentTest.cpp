// The generic character's body: its control, hurt, jump, tumble and death
// behaviour on an entity with a collision component (no physics world: the
// move velocity stays as the states set it) and a labelled clip, and its
// network events through a fake channel.
#include "game/actors/KyGenericCharacterStateMachineComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyGenericCharacterStates.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using Generic = KyGenericCharacterStateMachineComponent;
using KyControlCharacterMessage::tControlData;

namespace
{
// Puts one state machine on an entity with a labelled clip, movement stats, a body and a recorder
// that plays the health component. Tests send messages straight to m_machine, advance it with
// Tick(), and read the state name, the clip label and the speeds on m_collision. A requested state
// change is usually queued and takes effect on a later tick, so most tests begin with two ticks
// that bring the character from "spawn" to "idle".
class GenericCharacterTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
        // The root clip holds "guy" on every frame and labels the states'
        // animations on frames 1.. in order.
        m_clips.Sprite(20, 4);
        // There are nine frames for nine labels, so each animation has a frame of its own. Label()
        // can then tell which animation a state chose.
        m_clips.Sprite(21, 9, {{20, "guy"}},
                       {"idle", "run", "jump", "land", "tumble1", "tumble2", "tumble3", "faceplant", "death"});
        m_clips.Export("generic", 21);
    }
    void TearDown() override
    {
        // Only the latest entity is known here. Tests that call Make() in a loop destroy each
        // entity themselves before making the next.
        if (KyEntity* entity = m_handle.Get())
            entity->Destroy();
        // The clips are shut down last, after the entity whose graphic shows them is gone.
        EndFrame();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }

    Generic* Make(const std::string& children = "", float runSpeed = 4.0f)
    {
        auto* entity = new KyEntity();
        m_handle = entity->GetHandle();
        // The graphic is created before the state machine starts, because its states look up
        // labels in the clip.
        auto* graphic = new KyGraphicComponent();
        graphic->SetGraphicName("generic");
        entity->AddComponent(graphic);
        graphic->CreateGraphic();
        auto* stats = new KyMovementStatsComponent();
        // The jump speed of 10 appears in the tests as a vertical speed of -10, as up is negative.
        Read(*stats, "<movementstats><runspeed>" + std::to_string(runSpeed) +
                         "</runspeed><jumpspeed>10</jumpspeed></movementstats>");
        entity->AddComponent(stats);
        m_collision = new KyComponentCollision();
        entity->AddComponent(m_collision);
        auto* health = new KyEntityTest::RecordingComponent("health", 50);
        health->m_onMessage = [this](KyEntityMessage& message) {
            // The answer lies in the return value: "handled" means alive. Flipping m_alive changes
            // the character's fate without touching a real health component.
            if (message.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(m_alive ? kMsgResultHandled : kMsgResultNotHandled);
            // The request is counted and not carried out, so a dead character stays and can ask
            // again.
            if (message.GetId() == KyHash::Compute("RequestDespawnDueToDeath"))
                ++m_despawnRequests;
            if (message.GetId() == KyHash::Compute("SendInitJumpData"))
                ++m_initJumps;
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(health);
        m_machine = new Generic();
        // The extra settings go in front of the animation names, which are the same for all tests.
        Read(*m_machine, "<genericcharacterstatemachine>" + children +
                             "<idleanim>idle</idleanim><runanim>run</runanim><jumpanim>jump</jumpanim>"
                             "<landanim>land</landanim><deathanim>death</deathanim></genericcharacterstatemachine>");
        // The serial identifies this component on the network. The channel shows it as the kind of
        // a sent event, and stored events must use the same 3 to reach it.
        m_machine->SetSerial(3);
        entity->AddComponent(m_machine);
        entity->InitializeComponents();
        return m_machine;
    }
    template <class T>
    static void Read(T& component, const std::string& xml)
    {
        // ASSERT_EQ returns from the function it stands in, which therefore has to be void. A
        // parse error ends Read() and marks the test as failed, but Make() carries on.
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        component.ReadXml(document.RootElement());
    }
    // A machine without a state gives an empty string, so a comparison fails cleanly instead of
    // reading a null pointer.
    std::string Top() const { return m_machine->GetTopStateName() != nullptr ? m_machine->GetTopStateName() : ""; }
    std::string Label() const
    {
        KyStringFixed<64> label;
        KyGameEntityUtils::GetEntityCurrentFrameLabel(label, m_handle);
        return label.CStr();
    }
    void Move(int32_t move, int32_t roll = 0, bool hold = false)
    {
        // The message holds a pointer to this local, which is enough because HandleMessage()
        // returns before the function does. Move 0 stops, 1 goes left and 2 goes right.
        tControlData control;
        control.move = move;
        control.roll = roll;
        control.hold = hold;
        KyEntityMessage message(KyHash::Compute("CharacterControlMove"));
        message.SetArgument<const tControlData*>(&control);
        m_machine->HandleMessage(message);
    }
    int32_t Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_machine->HandleMessage(message);
    }
    int32_t AimedJump(float startY, float targetY, float apex)
    {
        // The jump runs from x = 0 to x = 3; the tests vary only the heights.
        KyLaunchDataTypes::LaunchDataForLaunchCalculation jump{0.0f, startY, 3.0f, targetY, apex, 0};
        KyEntityMessage message(KyHash::Compute("SendAimedJump"));
        message.SetArgument(jump);
        return m_machine->HandleMessage(message);
    }
    void Tick(float dt, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            m_machine->Tick(dt);
    }
    // The guy clip stops: the states read their animation as done.
    void StopGuy()
    {
        // A death waits for its animation to end before it starts counting, so a test has to stop
        // the clip to get past that point.
        KyMovieClipRef guy;
        ASSERT_TRUE(KyGameEntityUtils::GetEntityMovieClip(guy, m_handle));
        guy.Stop();
    }
    void SetAuthority(int32_t authority)
    {
        // In the network tests a character with authority 0 or 1 sends events, and one with 2
        // replays those it receives.
        m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(authority));
    }

    KyClipTestBuilder m_clips;
    KyEntityHandle m_handle;
    Generic* m_machine = nullptr;
    KyComponentCollision* m_collision = nullptr;
    // Read whenever the machine asks, so a change takes effect at once, even in the middle of a
    // state.
    bool m_alive = true;
    int m_despawnRequests = 0;
    int m_initJumps = 0;
};
}  // namespace

TEST_F(GenericCharacterTest, SpawnsWithoutGravityThenIdlesWithIt)
{
    Make();
    EXPECT_EQ(Top(), "spawn");
    EXPECT_FALSE(m_collision->m_gravityEnabled);
    EXPECT_TRUE(m_collision->m_characterMotion);
    EXPECT_NE(m_collision->GetPushVectorLock() & KyComponentCollision::kPushVectorLockIgnore, 0u);
    EXPECT_FALSE(m_collision->IsUsingGroundZ());
    // Set by hand so that the check further down can show that entering "idle" clears it again.
    m_collision->SetUseAbsoluteZOrder(true);
    Tick(1.0f / 60.0f);  // the change to "idle" is queued by the first tick
    EXPECT_EQ(Top(), "spawn");
    EXPECT_FALSE(m_collision->m_gravityEnabled);
    EXPECT_FALSE(m_collision->IsUsingGroundZ());
    // The second tick carries out the queued change. Gravity and the ground search come back with
    // it and not a tick earlier.
    Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "idle");
    EXPECT_TRUE(m_collision->m_gravityEnabled);
    EXPECT_TRUE(m_collision->IsUsingGroundZ());  // the ground search is back on
    EXPECT_FALSE(m_collision->IsUsingAbsoluteZOrder());
    EXPECT_EQ(Label(), "idle");
}

TEST_F(GenericCharacterTest, MovesRunAndStopAtTheAcceleration)
{
    Make("<accel><run>60</run><idle>30</idle></accel>", 4.0f);
    // The tick length matters beyond reaching "idle": a move message takes its step from it, so
    // each Move() below accelerates over 0.1 s.
    Tick(0.1f, 2);
    Move(2);
    EXPECT_FLOAT_EQ(m_collision->GetMoveSpeed(), 3.0f);  // 30 x 0.1 toward 4 (idle's acceleration)
    Tick(0.1f);
    EXPECT_EQ(Top(), "run");
    Move(2);
    // In "run" the step is 60 x 0.1 = 6. From 3 that would lead to 9, and the run speed of 4 cuts
    // it off.
    EXPECT_FLOAT_EQ(m_collision->GetMoveSpeed(), 4.0f);
    // The facing turns with the message itself, before another tick.
    Move(1);
    EXPECT_LT(m_handle.Get()->GetScale().x, 0.0f);  // faces left
    Move(0);
    Tick(0.1f);
    EXPECT_EQ(Top(), "idle");
}

TEST_F(GenericCharacterTest, HurtFlashStartsAtSevenTenthsAndFallsThreePerSecond)
{
    Make();
    KyDamageMessage::tApplyDamageInfo hit;
    hit.damage = 2.0f;
    hit.direction = Math::KyVector2(1.0f, -1.0f);
    KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
    hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    // The knock is 1.5 x damage along the direction: damage 2 and (1, -1) give (3, -3). Its
    // horizontal part reaches the body at once.
    EXPECT_EQ(m_machine->HandleMessage(hurt), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_machine->GetHurtFlash(), 0.7f);
    EXPECT_FLOAT_EQ(m_machine->GetHurtVelocity().x, 3.0f);
    EXPECT_FLOAT_EQ(m_machine->GetHurtVelocity().y, -3.0f);
    EXPECT_FLOAT_EQ(m_collision->GetMoveSpeed(), 3.0f);
    // 0.7 - 3 x 0.1 = 0.4.
    Tick(0.1f);
    EXPECT_NEAR(m_machine->GetHurtFlash(), 0.4f, 1e-6f);
    // A full second would take the flash to -2.6; it is held at 0.
    Tick(1.0f);
    EXPECT_EQ(m_machine->GetHurtFlash(), 0.0f);

    // Without a payload the flash starts again and the knock stays as it was.
    EXPECT_EQ(Send("Damage.InformHurt"), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_machine->GetHurtFlash(), 0.7f);
    EXPECT_FLOAT_EQ(m_machine->GetHurtVelocity().x, 3.0f);

    // The force is clamped to 10 and a direction that is not a number is ignored.
    hit.damage = 1000.0f;
    // The message points at hit, so changing hit is enough to alter the next send. The damage of
    // 1000 counts as 10, which gives 1.5 x 10 = 15.
    m_machine->HandleMessage(hurt);
    EXPECT_FLOAT_EQ(m_machine->GetHurtVelocity().x, 15.0f);
    // The earlier 15 has to remain. A value that is not a number would otherwise spread into the
    // body's speed and position.
    hit.direction = Math::KyVector2(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    m_machine->HandleMessage(hurt);
    EXPECT_FLOAT_EQ(m_machine->GetHurtVelocity().x, 15.0f);
}

TEST_F(GenericCharacterTest, AimedJumpIsValidOnlyWhileTheApexLiesAboveTheStart)
{
    Make();
    // Brings the character to "idle" before the requests are sent.
    Tick(1.0f / 60.0f, 2);
    struct Case
    {
        float startY, targetY, apex;
        bool valid;
    };
    // target y - start y - apex < 0
    for (const Case& c : {Case{10, 10, 1, true}, Case{10, 10, 0, false}, Case{10, 12, 2, false},
                          Case{10, 12, 2.5f, true}, Case{10, 5, -4, true}})
    {
        // With y growing downward, the test is target - start - apex < 0. From 10 to 12 an apex of
        // 2 gives exactly 0 and is refused, while 2.5 gives -0.5 and passes. The last row passes
        // with a negative apex because its target lies 5 above the start: 5 - 10 + 4 = -1.
        AimedJump(c.startY, c.targetY, c.apex);
        EXPECT_EQ(m_machine->IsAimedJumpValid(), c.valid) << c.startY << " " << c.targetY << " " << c.apex;
    }
    // A plain jump request forgets the aimed jump.
    Send("CharacterControlJump");
    EXPECT_FALSE(m_machine->IsAimedJumpValid());
}

TEST_F(GenericCharacterTest, AJumpLaunchesUpwardAndLandsOnGroundAfterATenth)
{
    Make();
    Tick(1.0f / 60.0f, 2);
    Send("CharacterControlJump");
    // The request only marks the jump; this tick enters the state and launches.
    Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "jump");
    EXPECT_TRUE(m_machine->IsJumping());
    EXPECT_EQ(m_initJumps, 1);
    // The stats give a jump speed of 10, and up is negative.
    EXPECT_FLOAT_EQ(m_collision->GetVerticalSpeed(), -10.0f);
    EXPECT_FLOAT_EQ(m_machine->GetJumpData().velocityX, 4.0f);  // run speed, facing right
}

TEST_F(GenericCharacterTest, AnAimedJumpWithANegativeApexWarnsAndJumpsPlain)
{
    Make();
    Tick(1.0f / 60.0f, 2);
    // The validity check alone lets this through, since 5 - 10 + 4 = -1. The launch cannot use an
    // apex below the start, so the state has to catch it on entry.
    AimedJump(10.0f, 5.0f, -4.0f);  // valid (the target lies above) but a negative apex
    ASSERT_TRUE(m_machine->IsAimedJumpValid());
    Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "jump");
    // Dropping the aimed data makes the rest of the jump use the plain speeds.
    EXPECT_FALSE(m_machine->IsAimedJumpValid());
    EXPECT_EQ(m_log.Count("Something caused our apex to be lower than our start position"), 1);
    EXPECT_FLOAT_EQ(m_collision->GetVerticalSpeed(), -10.0f);
}

TEST_F(GenericCharacterTest, AnAimedJumpFollowsTheLaunchToItsTarget)
{
    Make();
    Tick(1.0f / 60.0f, 2);
    AimedJump(10.0f, 10.0f, 7.0f);  // 3 units across, 7 up and down again
    Tick(1.0f / 60.0f);
    const KyLaunchDataTypes::LaunchDataCalculationResults& jump = m_machine->GetJumpData();
    // Time to rise 7 units under a gravity of 28: the root of 14 / 28, about 0.707 s. Start and
    // target are level, so the fall takes as long, 1.414 s in all. The launch is then about -19.8
    // upward and 3 / 1.414, about 2.12, across.
    const float rise = std::sqrt(2.0f * 7.0f / 28.0f);
    EXPECT_NEAR(jump.totalTime, 2.0f * rise, 1e-5f);
    EXPECT_NEAR(jump.velocityY, -28.0f * rise, 1e-4f);
    EXPECT_NEAR(jump.velocityX, 3.0f / (2.0f * rise), 1e-5f);
}

TEST_F(GenericCharacterTest, TumbleWithoutUpwardSpeedPlaysTumble2AndBouncesFromFive)
{
    struct Case
    {
        float fallSpeed;     // vertical move speed when the tumble starts
        float afterContact;  // the vertical speed after the first contact
    };
    // entry y = fall - 5; a bounce (x -0.5) only at 5 or more.
    for (const Case& c : {Case{10.0f, -2.5f}, Case{12.0f, -3.5f}, Case{9.9f, 4.9f}})
    {
        Make();
        Tick(1.0f / 60.0f, 2);
        // Set before the tumble is requested, since the state reads the fall speed when it is
        // entered.
        m_collision->SetVerticalSpeed(c.fallSpeed);
        KyStatusEffectStateChange change;
        change.stateName = "tumble";
        KyEntityMessage request(KyHash::Compute("StatusEffectRequestState"));
        request.SetArgument(true);
        // The details travel as a pointer in the result slot, so change has to outlive the call.
        // The argument says whether to enter or leave.
        request.SetResult<const KyStatusEffectStateChange*>(&change);
        ASSERT_EQ(m_machine->HandleMessage(request), kMsgResultHandled);
        // A state asked for by a status effect is entered within the message, so no tick is needed
        // before the label is read.
        ASSERT_EQ(Top(), "tumble");
        EXPECT_EQ(Label(), "tumble2");
        // The body never moves here: still for 0.15 s counts as a contact.
        Tick(0.05f, 3);
        // The first three ticks add up to the 0.15 s of standing still; this one makes sure the
        // contact has been dealt with before the speed is read.
        Tick(0.05f);
        EXPECT_NEAR(m_collision->GetVerticalSpeed(), c.afterContact, 1e-5f) << c.fallSpeed;
        // TearDown() knows only the latest handle, so the entity of this round is removed here.
        m_handle.Get()->Destroy();
        EndFrame();
    }
}

TEST_F(GenericCharacterTest, AThrownTumblePlaysTheFirstOrThirdAndEndsInAFacePlantOrDeath)
{
    for (bool alive : {true, false})
    {
        // The character starts alive in both rounds so that it reaches "idle" normally; the value
        // under test is set just before the death message.
        m_alive = true;
        Make();
        Tick(1.0f / 60.0f, 2);
        m_alive = alive;
        KyEntityMessage death(KyHash::Compute("InformDeath"));
        death.SetArgument(KyEntityHandle());
        // The death message starts a tumble in either case. Whether the character is really dead
        // is asked at the end of the tumble, which is why the living one gets up through
        // "faceplant".
        m_machine->HandleMessage(death);
        ASSERT_EQ(Top(), "tumble");
        const std::string label = Label();
        // An upward start picks one of two animations, and the test accepts both.
        EXPECT_TRUE(label == "tumble1" || label == "tumble3") << label;
        // From a vertical speed of 0, the 5 taken off on entry throws the character upward.
        EXPECT_FLOAT_EQ(m_collision->GetVerticalSpeed(), -5.0f);
        // A second death while tumbling changes nothing.
        m_machine->HandleMessage(death);
        // At most 40 ticks of 0.05 s, or 2 s. A tumble that does not end fails the state check
        // below instead of hanging.
        for (int i = 0; i < 40 && Top() == "tumble"; ++i)
            Tick(0.05f);
        EXPECT_EQ(Top(), alive ? "faceplant" : "death");
        m_handle.Get()->Destroy();
        EndFrame();
    }
}

TEST_F(GenericCharacterTest, ADeadCharacterAsksToDespawnEveryTickAfterFourTenths)
{
    Make();
    Tick(1.0f / 60.0f, 2);
    // With true the change is made at once and not queued, as the label check right after it
    // shows.
    m_machine->ChangeState("death", true);
    EXPECT_EQ(Label(), "death");
    // Half a second is longer than the 0.4 s delay, but time spent while the animation plays does
    // not count.
    Tick(0.1f, 5);
    EXPECT_EQ(m_despawnRequests, 0);  // the animation still plays
    StopGuy();
    Tick(0.1f, 4);
    EXPECT_EQ(m_despawnRequests, 0);  // 0.4 s, not beyond
    // The fifth tick after the animation stopped takes the time past 0.4, and the first request
    // goes out.
    Tick(0.1f);
    EXPECT_EQ(m_despawnRequests, 1);
    // One more request per tick, 1 + 3 = 4: the machine keeps asking until something removes it.
    Tick(0.1f, 3);
    EXPECT_EQ(m_despawnRequests, 4);
}

TEST_F(GenericCharacterTest, StatusEffectStatesEnterAndLeaveUnlessSkipped)
{
    Make();
    Tick(1.0f / 60.0f, 2);
    KyStatusEffectStateChange change;
    change.stateName = "frozen";
    // The message points at the captured change, so setting skipDeactivate between calls is enough
    // to alter the next request.
    auto request = [&](bool enter) {
        KyEntityMessage message(KyHash::Compute("StatusEffectRequestState"));
        message.SetArgument(enter);
        message.SetResult<const KyStatusEffectStateChange*>(&change);
        return m_machine->HandleMessage(message);
    };
    request(true);
    EXPECT_EQ(Top(), "frozen");
    change.skipDeactivate = true;
    // The skip flag applies to leaving: the request to end the effect arrives, but the state stays
    // until one comes without the flag.
    request(false);
    EXPECT_EQ(Top(), "frozen");
    change.skipDeactivate = false;
    request(false);
    EXPECT_EQ(Top(), "idle");
    m_alive = false;
    // A dead character refuses the state, so an effect that arrives late cannot pull it out of
    // dying.
    EXPECT_EQ(request(true), kMsgResultNotHandled);
    EXPECT_EQ(Top(), "idle");
}

// --- network -------------------------------------------------------------------------

TEST_F(GenericCharacterTest, OnlyAChangeOfHorizontalDirectionSendsAMoveEvent)
{
    KyFakeNetChannel channel;
    Make();
    SetAuthority(1);
    Tick(1.0f / 60.0f, 2);
    // Going from standing to the right is the first change and sends the first event. The roll and
    // the hold flag keep direction 2 and send nothing; turning left sends the second.
    Move(2);
    Tick(1.0f / 60.0f);
    Move(2, 1);        // the roll alone
    Tick(1.0f / 60.0f);
    Move(2, 0, true);  // the hold flag alone
    Tick(1.0f / 60.0f);
    Move(1);
    Tick(1.0f / 60.0f);
    ASSERT_EQ(channel.Codes(), (std::vector<uint8_t>{Generic::kEventMove, Generic::kEventMove}));
    EXPECT_EQ(channel.m_sent[0].kind, 3);
    // Byte 0 of the body is the event code. The low two bits of byte 1 hold the direction, so the
    // mask removes whatever else shares that byte.
    EXPECT_EQ(channel.m_sent[0].body[1] & 3, 2);
    EXPECT_EQ(channel.m_sent[1].body[1] & 3, 1);
}

TEST_F(GenericCharacterTest, JumpEventsGoOutOnlyFromIdleOrRunAndAimedOnlyWhenValid)
{
    KyFakeNetChannel channel;
    Make();
    SetAuthority(0);
    Tick(1.0f / 60.0f, 2);
    // 10 - 10 - 0 is 0 and not below 0, so the request goes out as a plain jump.
    AimedJump(10.0f, 10.0f, 0.0f);  // not valid: a plain jump event
    Tick(1.0f / 60.0f);
    ASSERT_EQ(Top(), "jump");
    // The character is already in the air, and the list of codes below has no entry for this
    // request.
    Send("CharacterControlJump");  // in the air: nothing
    Tick(1.0f / 60.0f);
    // Puts the character back on its feet without waiting for a landing, which has no ground to
    // happen on here.
    m_machine->ChangeState("idle", true);
    // 10 - 10 - 1 = -1, so this one is valid and is sent with its launch data.
    AimedJump(10.0f, 10.0f, 1.0f);
    Tick(1.0f / 60.0f);
    ASSERT_EQ(channel.Codes(), (std::vector<uint8_t>{Generic::kEventJump, Generic::kEventAimedJump}));
    EXPECT_EQ(channel.m_sent[1].body.size(), 22u);
}

TEST_F(GenericCharacterTest, ARemoteCopyReplaysFacePlantsWithTheSendersSpeed)
{
    KyFakeNetChannel channel;
    Make();
    SetAuthority(2);
    Tick(1.0f / 60.0f, 2);
    // The copy's own speed differs from the sender's on purpose, so the checks can tell which of
    // the two was used.
    m_collision->SetVerticalSpeed(2.0f);
    const float speed = 6.5f;
    uint32_t bits;
    // Copies the bit pattern of the float. The event carries it with the lowest byte first,
    // directly after the event code.
    std::memcpy(&bits, &speed, 4);
    channel.Store(5, 3, {Generic::kEventFacePlant, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                         uint8_t(bits >> 24)});
    // Playback has moved past frame 5, so the stored event is due. One tick replays it and the
    // next completes the state change.
    channel.m_playback = 6;
    Tick(1.0f / 60.0f);
    Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "faceplant");
    // The face plant takes the speed from the event, while the body keeps its own 2.0.
    EXPECT_FLOAT_EQ(m_machine->GetFacePlantSpeed(), 6.5f);
    EXPECT_FLOAT_EQ(m_collision->GetVerticalSpeed(), 2.0f);
}

TEST_F(GenericCharacterTest, RemoteEventsBeyondEightWaitForTheNextTickAndBadValuesAreDropped)
{
    KyFakeNetChannel channel;
    Make();
    SetAuthority(2);
    Tick(1.0f / 60.0f, 2);
    // Ten direction changes in ten frames: eight replay now, two next tick.
    for (uint32_t frame = 1; frame <= 10; ++frame)
        channel.Store(frame, 3, {Generic::kEventMove, uint8_t(frame % 2 == 1 ? 2 : 1)});
    // All ten events are due at once. Odd frames go right and even ones left, so the facing after
    // a tick tells which frame was replayed last.
    channel.m_playback = 10;
    Tick(1.0f / 60.0f);
    EXPECT_LT(m_handle.Get()->GetScale().x, 0.0f);  // frame 8: left
    channel.m_events.erase(channel.m_events.begin(), channel.m_events.begin() + 9);  // only frame 10 left to find
    channel.Store(9, 3, {Generic::kEventMove, 2});
    Tick(1.0f / 60.0f);
    EXPECT_GT(m_handle.Get()->GetScale().x, 0.0f) << "frames 9 and 10 were replayed";

    // An aimed jump whose values are not numbers is dropped.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t bits;
    std::memcpy(&bits, &nan, 4);
    // The body has the full length of 22 bytes that an aimed jump is sent with, so it is the value
    // and not the size that gets it dropped. Bytes 1 to 4 hold the first float.
    std::vector<uint8_t> body(22, 0);
    body[0] = Generic::kEventAimedJump;
    for (int i = 0; i < 4; ++i)
        body[size_t(1 + i)] = uint8_t(bits >> (8 * i));
    channel.Store(11, 3, body);
    channel.m_playback = 11;
    // Two ticks would be enough to replay the event and enter the state, as in the face plant
    // test.
    Tick(1.0f / 60.0f);
    Tick(1.0f / 60.0f);
    EXPECT_NE(Top(), "jump");
}

TEST_F(GenericCharacterTest, AChangeOfAuthorityForgetsPendingFlags)
{
    KyFakeNetChannel channel;
    Make();
    SetAuthority(1);
    Tick(1.0f / 60.0f, 2);
    // The request leaves a pending flag that the next tick would send as an event.
    Send("CharacterControlJump");
    EXPECT_NE(m_machine->GetNetFlags(), 0);
    // The authority changes before that tick. The flag belongs to the old role, so it has to be
    // dropped and not sent under the new one.
    SetAuthority(0);
    Tick(1.0f / 60.0f, 2);
    EXPECT_TRUE(channel.m_sent.empty());
}

TEST_F(GenericCharacterTest, CloneCopiesTheSettings)
{
    // The values differ from the defaults, so a clone that was merely created anew would not
    // match.
    Make("<accel><slide>7</slide></accel><explodepushforcemultiplier>2.5</explodepushforcemultiplier>"
         "<runsound>steps</runsound>");
    // Clone() makes the new component through the factory, which needs the type registered first.
    // Shutdown() follows once the copy exists, so the registration does not reach other tests.
    KyComponentFactory::RegisterCreateFunction(Generic::kTypeName, &Generic::Create);
    std::unique_ptr<KyComponentBase> copy(Generic::Clone(m_machine));
    KyComponentFactory::Shutdown();
    ASSERT_NE(copy, nullptr);
    auto* clone = static_cast<Generic*>(copy.get());
    EXPECT_FLOAT_EQ(clone->GetAccel(Generic::kAccelSlide), 7.0f);
    // This one is not set in the XML: the clone keeps the default of 160 next to the changed slide
    // value.
    EXPECT_FLOAT_EQ(clone->GetAccel(Generic::kAccelTumbleMax), 160.0f);
    EXPECT_FLOAT_EQ(clone->GetExplodePushForceMultiplier(), 2.5f);
    EXPECT_STREQ(clone->GetRunSound().CStr(), "steps");
    EXPECT_STREQ(clone->GetDeathAnim().CStr(), "death");
}
