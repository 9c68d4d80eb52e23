/*
 * Checks the character state machine at two levels: the tuning values parsed from its XML, and the
 * behaviour of a machine built on an entity with stats, health and character components. The
 * tuning tests call Tuning() and need no entity. The others call NewMachine() first, then send
 * messages, call the control handlers or advance time with Tick(), and read the result from the
 * top state's name, the machine's getters and its public counters. State objects are looked up by
 * name and cast to their class where a test needs their own fields.
 */
#include "game/actors/KyCharacterStateMachineComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <typeindex>

#include "engine/core/KyLogManager.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;
using Machine = KyCharacterStateMachineComponent;

namespace
{
// A character without a body: stats, links, health, the state machine read
// from the XML children and a recorder.
class StateMachineTest : public PlayerFixture
{
protected:
    // Each call builds a new entity and points the members at it. State pointers taken earlier
    // still belong to the previous machine, so a test that calls this twice must look its states
    // up again. The XML of the stats and of the machine is read before InitializeComponents()
    // runs.
    Machine* NewMachine(const std::string& children = "", const std::string& stats = "")
    {
        m_entity = new KyEntity();
        m_stats = new KyMovementStatsComponent();
        ReadFrom(*m_stats, "<movementstats>" + stats + "</movementstats>");
        m_entity->AddComponent(m_stats);
        m_entity->AddComponent(new KyCharacterComponent());
        m_health = new KyHealthComponent();
        m_entity->AddComponent(m_health);
        m_machine = new Machine();
        ReadFrom(*m_machine, "<charstatemachine>" + children + "</charstatemachine>");
        m_entity->AddComponent(m_machine);
        m_recorder = new RecorderComponent();
        m_entity->AddComponent(m_recorder);
        m_entity->InitializeComponents();
        return m_machine;
    }
    // A null name becomes an empty string, because a std::string must not be built from a null
    // pointer.
    std::string Top() const { return m_machine->GetTopStateName() != nullptr ? m_machine->GetTopStateName() : ""; }
    int32_t Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_machine->HandleMessage(message);
    }
    template <class T>
    int32_t Send(const char* name, const T& value)
    {
        // T is deduced from the call, so 14.0f is stored as a float and &info as a pointer. What a
        // pointer refers to has to live until HandleMessage() returns.
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        return m_machine->HandleMessage(message);
    }

    KyEntity* m_entity = nullptr;
    KyMovementStatsComponent* m_stats = nullptr;
    KyHealthComponent* m_health = nullptr;
    Machine* m_machine = nullptr;
    RecorderComponent* m_recorder = nullptr;
};

KyCharacterTuning Tuning(const std::string& children)
{
    // Parses the element straight into a tuning record, so derived values can be checked without a
    // machine. The document dies on return, so the record must not depend on its text.
    KyCharacterTuning tuning;
    tinyxml2::XMLDocument document;
    const std::string xml = "<charstatemachine>" + children + "</charstatemachine>";
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    tuning.Read(document.RootElement());
    return tuning;
}
}  // namespace

TEST(CharacterTuningTest, AnEmptyElementGivesTheTableDefaults)
{
    const KyCharacterTuning t = Tuning("");
    EXPECT_EQ(t.maxJumpCount, 2);
    EXPECT_FLOAT_EQ(t.rollCooldown, 1.0f);
    EXPECT_FLOAT_EQ(t.digMaxTime, 2.0f);
    EXPECT_FLOAT_EQ(t.stationaryTime, 0.75f);
    EXPECT_FLOAT_EQ(t.rideDropDisableTime, 0.5f);
    EXPECT_FLOAT_EQ(t.forcePushInvincible, -1.0f);
    EXPECT_FLOAT_EQ(t.impactTint.duration, 1.0f);
    EXPECT_EQ(t.impactTint.addgreen, 217);
    EXPECT_FLOAT_EQ(t.downShootKickback.velocity.y, 8.0f);
    // The sprint gain and the align angle are derived from nested records. Without those records
    // they stay 0.
    EXPECT_EQ(t.sprintGain, 0.0f);
    EXPECT_EQ(t.terrainAlignAngle, 0.0f);
}

TEST(CharacterTuningTest, NestedRecordsAreDerivedAsTheyAreRead)
{
    const KyCharacterTuning sprint = Tuning("<sprint><movepercent>50</movepercent><movetime>0.5</movetime></sprint>");
    // 50 percent is stored as the fraction 0.5, and the build rate of 2 matches 1 / 0.5 seconds.
    EXPECT_FLOAT_EQ(sprint.sprintGain, 0.5f);
    EXPECT_FLOAT_EQ(sprint.sprintBuildRate, 2.0f);
    EXPECT_FLOAT_EQ(sprint.sprintDecayRate, 8.0f);
    // A move time of 0 cannot be turned into a rate, so the gain is 0 although a percentage was
    // given.
    EXPECT_EQ(Tuning("<sprint><movepercent>50</movepercent><movetime>0</movetime></sprint>").sprintGain, 0.0f);

    // The armour value is stored divided by the plain multiplier: 6 / 2 = 3. Without a multiplier
    // the 6 stays as it was read.
    EXPECT_FLOAT_EQ(Tuning("<vampireleap><bitehorzmult>2</bitehorzmult><bitearmorhorz>6</bitearmorhorz></vampireleap>")
                        .vampireLeap.biteArmorHorz,
                    3.0f);
    EXPECT_FLOAT_EQ(Tuning("<vampireleap><bitearmorhorz>6</bitearmorhorz></vampireleap>").vampireLeap.biteArmorHorz, 6.0f);
    // The turn rate uses the size of the angle, not its sign: 30 degrees in 0.5 seconds is 60 a
    // second. A time of 0 gives a rate of 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(Tuning("<headlook><upangle>-30</upangle><time>0.5</time></headlook>").headLook.turnRate, 60.0f);
    EXPECT_EQ(Tuning("<headlook><upangle>-30</upangle><time>0</time></headlook>").headLook.turnRate, 0.0f);
    // 150 percent would be 1.5 and is capped at 1. The negative magnitude below is raised to 0 in
    // the same way.
    EXPECT_EQ(Tuning("<terrainalign><anglepercent>150</anglepercent></terrainalign>").terrainAlignAngle, 1.0f);
    EXPECT_EQ(Tuning("<flipenemy><normalmagnitude>-3</normalmagnitude></flipenemy>").flipNormalMagnitude, 0.0f);
}

TEST(CharacterTuningTest, BadValuesKeepTheDefaults)
{
    // Text in place of a number, an empty element and an unknown boolean each leave their default
    // alone. The valid digmaxtime comes last to show that bad values before it do not end the
    // read.
    const KyCharacterTuning t = Tuning("<maxjumpcount>lots</maxjumpcount><rollcooldown></rollcooldown>"
                                       "<disableride>maybe</disableride><digmaxtime>3</digmaxtime>");
    EXPECT_EQ(t.maxJumpCount, 2);
    EXPECT_FLOAT_EQ(t.rollCooldown, 1.0f);
    EXPECT_FALSE(t.disableRide);
    EXPECT_FLOAT_EQ(t.digMaxTime, 3.0f);
    // A boolean may also be written as a number, and 2 counts as true.
    EXPECT_TRUE(Tuning("<disableride>2</disableride>").disableRide);
}

TEST_F(StateMachineTest, FortyThreeNamesOverFortyTwoClassesStartingIdle)
{
    NewMachine();
    const char* const* names = Machine::GetStateNames();
    EXPECT_STREQ(names[0], "idle");
    std::set<std::type_index> classes;
    for (int i = 0; i < Machine::kStateNameCount; ++i)
    {
        Machine::StateBase* state = m_machine->FindState(names[i]);
        ASSERT_NE(state, nullptr) << names[i];
        // typeid on the dereferenced state gives its dynamic class, so the set counts classes and
        // not objects. One fewer class than names means that one class serves two names.
        classes.insert(std::type_index(typeid(*state)));
    }
    EXPECT_EQ(classes.size(), 42u);
    // The two jump names must find separate objects, so that each can hold its own state.
    EXPECT_NE(m_machine->FindState("jump"), m_machine->FindState("doublejump"));
    // The lookup compares the registered spelling exactly. Whoever changes to this state by name
    // has to use "heavyimact", since the other spelling finds nothing.
    EXPECT_NE(m_machine->FindState("heavyimact"), nullptr);
    EXPECT_EQ(m_machine->FindState("heavyimpact"), nullptr);
    EXPECT_EQ(Top(), "idle");
    // The state machine lets its character be ridden once built.
    KyEntityMessage canRide(KyHash::Compute("CanDuvevRide"));
    EXPECT_EQ(m_entity->HandleMessage(canRide), kMsgResultHandled);
}

TEST_F(StateMachineTest, TheMessageTableHolds112EntriesBuiltOnce)
{
    NewMachine();
    // A second machine must share the table of the first: the build count stays at 1 however many
    // machines have been constructed.
    Machine second;
    EXPECT_EQ(Machine::GetHandlerCount(), 112);
    EXPECT_EQ(Machine::GetHandlerTableBuilds(), 1);
}

TEST_F(StateMachineTest, AChangeToTheTopStateRunsNoExitOrEnter)
{
    NewMachine();
    // Puts the sprint state at 0 so that an unwanted OnEnter shows. The real change to run below
    // moves it to 1.
    m_machine->StopSprint();
    m_machine->GetTopState()->ChangeStateIfNotCurrent("idle");
    EXPECT_EQ(m_machine->GetSprintState(), 0);  // idle's OnEnter would hold it (2)
    m_machine->GetTopState()->ChangeStateIfNotCurrent("run");
    EXPECT_EQ(Top(), "run");
    EXPECT_EQ(m_machine->GetSprintState(), 1);
}

TEST_F(StateMachineTest, OverrideJumpTakesOneValueAtATime)
{
    NewMachine();
    EXPECT_FLOAT_EQ(m_machine->GetJumpOverride(), 10.0f);
    EXPECT_EQ(Send("RequestPushOverrideJump", 14.0f), kMsgResultHandled);
    // A second push is refused, not stacked, and leaves the 14 in place. The caller has to pop
    // first, after which 16 is accepted.
    EXPECT_EQ(Send("RequestPushOverrideJump", 16.0f), kMsgResultNotHandled);
    EXPECT_EQ(m_log.Count("Override jump only handles pushing 1 value at a time"), 1);
    EXPECT_FLOAT_EQ(m_machine->GetJumpOverride(), 14.0f);
    Send("RequestPopOverrideJump");
    EXPECT_EQ(Send("RequestPushOverrideJump", 16.0f), kMsgResultHandled);
    Send("RequestClearOverrideJump");
    // With no override pushed, the getter falls back to 10, the same value as at the start.
    EXPECT_FLOAT_EQ(m_machine->GetJumpOverride(), 10.0f);
}

TEST_F(StateMachineTest, DeathDuringATumbleStartsThePushBlockTimerInstead)
{
    NewMachine();
    ASSERT_TRUE(m_machine->RequestTumble(Math::KyVector2(1.0f, 0.0f), 3.0f, true));
    EXPECT_EQ(Top(), "tumble");
    KyInformDeathInfo info{0, 0};
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    death.SetResult(&info);
    // During a tumble the death message is reported as not handled and the character stays in its
    // state. What remains of it is the push block timer.
    EXPECT_NE(m_machine->HandleMessage(death), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_machine->GetPushBlockTimer(), 2.0f);
    EXPECT_EQ(Top(), "tumble");
    // Once the tumble has been left, the very same message leads to the death state.
    m_machine->ChangeState("idle");
    EXPECT_EQ(m_machine->HandleMessage(death), kMsgResultHandled);
    EXPECT_EQ(Top(), "death");
    auto* state = static_cast<Machine::StateDeath*>(m_machine->FindState("death"));
    EXPECT_TRUE(state->m_corpseWanted);
    // Created dead (on a character that never left "death"): no corpse, and
    // the flag that says so.
    NewMachine();
    state = static_cast<Machine::StateDeath*>(m_machine->FindState("death"));
    // The death message still points to info, so setting the kind here is enough to change what it
    // delivers to the new machine.
    info.deathKind = kDamageSourceCreatedDead;
    m_machine->HandleMessage(death);
    EXPECT_FALSE(state->m_corpseWanted);
    KyEntityMessage dead(KyHash::Compute("QueryCharacterDeadFromCreation"));
    m_machine->HandleMessage(dead);
    // The query's answer comes back in the message's argument, not in its result.
    EXPECT_TRUE(dead.GetArgument<bool>());
}

TEST_F(StateMachineTest, HeadLookTurnsTheShortWayThroughZero)
{
    NewMachine("<headlook><upangle>10</upangle><time>0.5</time></headlook>");
    // From 350 the target of 10 is 20 degrees away through zero, but 340 the other way. At 20
    // degrees a second the short way takes two ticks of half a second, the long way would take 17
    // seconds.
    m_machine->SetHeadLookAngle(350.0f);
    m_machine->SetHeadLookMode(1);
    m_machine->Tick(0.5f);  // 20 degrees a second: 10 degrees a tick
    // The angle wraps: 350 + 10 has to read as 0, not 360.
    EXPECT_NEAR(m_machine->GetHeadLookAngle(), 0.0f, 1e-3f);
    m_machine->Tick(0.5f);
    EXPECT_NEAR(m_machine->GetHeadLookAngle(), 10.0f, 1e-3f);
    // The target is already reached, so a further tick must not carry the angle past 10.
    m_machine->Tick(0.5f);
    EXPECT_NEAR(m_machine->GetHeadLookAngle(), 10.0f, 1e-3f);
}

TEST_F(StateMachineTest, JumpCountsAndStatModifiersAnswerTheJumpQueries)
{
    NewMachine();
    // The default limit is two jumps, so one used leaves one and two used leave none. The modifier
    // raises the limit to three, which allows another jump with two used.
    m_machine->m_jumpsUsed = 1;
    EXPECT_EQ(Send("CharacterQueryCanJumpAgain"), kMsgResultHandled);
    m_machine->m_jumpsUsed = 2;
    EXPECT_NE(Send("CharacterQueryCanJumpAgain"), kMsgResultHandled);
    const KyStatModifier extra = IntStat("deltajumpcount", 1);
    ApplyStat(*m_machine, extra, true);
    EXPECT_EQ(Send("CharacterQueryCanJumpAgain"), kMsgResultHandled);
    // Taking the modifier off subtracts what it added, so the extra count is back at exactly 0.
    ApplyStat(*m_machine, extra, false);
    EXPECT_EQ(m_machine->m_extraJumps, 0);
    // Speed is not a stat the machine takes, and it must say so by not handling the message.
    EXPECT_NE(ApplyStat(*m_machine, Stat("deltaspeed", 5.0f), true), kMsgResultHandled);
}

TEST_F(StateMachineTest, ARunAdvancesAtMostSixteenFramesATick)
{
    NewMachine();
    m_machine->ChangeState("run");
    auto* run = static_cast<Machine::StateRun*>(m_machine->GetTopState());
    m_machine->Tick(1.0f / 60.0f);
    // Two seconds hold sixty frames, so a frame lasts 1/30 second and a tick of 1/60 can complete
    // at most one.
    EXPECT_LE(run->m_framesAdvanced, 1);
    m_machine->ChangeState("run");
    m_machine->Tick(2.0f);  // sixty frames due
    // 16 of the 60 due frames are played. The timer is then at one plain frame time, so the other
    // 44 are dropped and do not spill into later ticks.
    EXPECT_EQ(run->m_framesAdvanced, Machine::StateRun::kMaxFramesPerTick);
    EXPECT_FLOAT_EQ(run->m_frameTimer, Machine::StateRun::kFrameTime);
}

// A base run speed of 0 would divide 0 by 0.
TEST_F(StateMachineTest, ARunSpeedOfZeroRunsTheAnimationAtItsNormalRate)
{
    NewMachine("", "<runspeed>0</runspeed>");
    const float factor = m_machine->GetRunAnimSpeed();
    EXPECT_TRUE(std::isfinite(factor));
    // The result has to be exactly 1, since a NaN or an infinite factor would spread into the
    // animation's timing.
    EXPECT_EQ(factor, 1.0f);
    NewMachine("<runanimspeedscale>0.5</runanimspeedscale>", "<runspeed>2</runspeed>");
    const KyStatModifier faster = Stat("deltaspeed", 100.0f);
    // The modifier goes to the stats component, not to the machine. The factor must therefore
    // follow the current stats and not a value copied when the machine was built.
    ApplyStat(*m_stats, faster, true);
    EXPECT_FLOAT_EQ(m_machine->GetRunAnimSpeed(), 1.5f);
}

TEST_F(StateMachineTest, AScreenEdgePushEndsTheRideAndHoldsOffRidingForASecond)
{
    NewMachine();
    KyEntity* mount = new KyEntity();
    mount->AddComponent(new KyCharacterComponent());
    // The ride link between the two entities is made before the state changes, so that the push
    // below has a mount to let go of.
    ASSERT_TRUE(KyCharacterUtils::Mount(m_entity->GetHandle(), mount->GetHandle()));
    m_machine->ChangeState("ride");
    EXPECT_FALSE(m_machine->IsRideDisabled());
    KyControlCharacterMessage::tPushByScreenEdgeInfo info{0.5f, 0.0f, 1.0f / 60.0f, 0};
    KyEntityMessage push(KyHash::Compute("PushByXScreenEdge"));
    // The cast makes the stored argument a pointer to const, where the bare &info would be deduced
    // as a pointer to non-const.
    push.SetArgument(static_cast<const KyControlCharacterMessage::tPushByScreenEdgeInfo*>(&info));
    m_machine->HandleMessage(push);
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_entity->GetHandle()).IsValid());
    EXPECT_TRUE(m_machine->IsRideDisabled());
    // 0.9 seconds is still inside the one-second hold. The next 0.2 brings the total to 1.1 and
    // ends it.
    m_machine->Tick(0.9f);
    EXPECT_TRUE(m_machine->IsRideDisabled());
    m_machine->Tick(0.2f);
    EXPECT_FALSE(m_machine->IsRideDisabled());
}

TEST_F(StateMachineTest, RemoteFlipsWithoutAPositionOrAnEntityAreDroppedBeforeAnythingMoves)
{
    KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
    // The test counts warnings, so that level is switched on with every mask bit set before the
    // machine is built.
    log->SetLevelEnabled(kLogWarning, true);
    log->SetLevelMask(kLogWarning, ~0ull);
    NewMachine();
    KyEntity* mount = new KyEntity();
    mount->AddComponent(new KyCharacterComponent());
    ASSERT_TRUE(KyCharacterUtils::Mount(m_entity->GetHandle(), mount->GetHandle()));
    m_machine->ChangeState("ride");
    // A known position, with the entity facing its initial way, makes a partly applied flip
    // visible in the checks of the loop.
    m_entity->SetPosition(1.0f, 2.0f);
    struct Case
    {
        KyEntityHandle mount;
        Math::KyVector2 position;
        const char* log;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    KyEntityHandle unknown = KyEntityHandle::FromIndex(40);
    // Each case spoils one thing: NaN in x, infinity in y, or a handle this test never gave to an
    // entity. The last has a valid position, so it has to be the handle that is refused.
    const Case cases[] = {{mount->GetHandle(), Math::KyVector2(nan, 0.0f), "invalid position"},
                          {mount->GetHandle(), Math::KyVector2(0.0f, inf), "invalid position"},
                          {unknown, Math::KyVector2(5.0f, 5.0f), "unknown entity"}};
    for (const Case& k : cases)
    {
        KyDuvevRideMessage::tRemoteFlipDuvevInfo info{k.mount, k.position, true};
        Send("ReceiveRemoteFlipDuvev", &info);
        // The ride goes on, x is still 1 and the scale has not changed sign, so the message was
        // dropped before its first effect.
        EXPECT_EQ(Top(), "ride");
        EXPECT_EQ(m_entity->GetPosition().x, 1.0f);
        EXPECT_GT(m_entity->GetScale().x, 0.0f);
    }
    // One warning for each dropped message: two for the positions and one for the handle.
    EXPECT_EQ(m_log.Count("invalid position"), 2);
    EXPECT_EQ(m_log.Count("unknown entity"), 1);
}

TEST_F(StateMachineTest, GroundAndAirStatesFollowTheControlMessages)
{
    NewMachine("<rollcooldown>1</rollcooldown>");
    KyControlCharacterMessage::tControlData move;
    move.move = 2;
    m_machine->HandleControlMove(move);
    EXPECT_EQ(Top(), "run");
    EXPECT_TRUE(m_machine->m_moveControlActive);
    move.move = 0;
    move.roll = 1;
    m_machine->HandleControlMove(move);
    EXPECT_EQ(Top(), "roll");
    EXPECT_LT(m_entity->GetScale().x, 0.0f);  // rolled left
    m_machine->ChangeState("idle");
    // Leaving the roll has started the cooldown at the 1 second given in the XML.
    EXPECT_FLOAT_EQ(m_machine->m_rollCooldown, 1.0f);
    m_machine->HandleControlMove(move);  // the cooldown runs: a plain move
    EXPECT_EQ(Top(), "idle");

    m_machine->HandleControlJump(false);
    EXPECT_EQ(Top(), "jump");
    EXPECT_EQ(m_machine->m_jumpsUsed, 1);
    m_machine->HandleControlJump(false);  // inside the ground-check delay
    EXPECT_EQ(Top(), "jump");
    // The delay is counted in ticks, not seconds. After it has passed, a jump request in the air
    // becomes the double jump and uses the second of two jumps.
    for (int i = 0; i < Machine::StateJump::kGroundCheckDelay; ++i)
        m_machine->Tick(1.0f / 60.0f);
    m_machine->HandleControlJump(false);
    EXPECT_EQ(Top(), "doublejump");
    EXPECT_EQ(m_machine->m_jumpsUsed, 2);
    m_machine->ChangeState("fall");
    m_machine->HandleControlJump(false);  // no jumps left
    EXPECT_EQ(Top(), "fall");
    // Giving one jump back shows that it was the count that refused the jump above, not the fall
    // state itself.
    m_machine->m_jumpsUsed = 1;
    m_machine->HandleControlJump(false);
    EXPECT_EQ(Top(), "doublejump");
}

TEST_F(StateMachineTest, TheSkyRangerFlightUsesItsDefaultsWithoutTheRelic)
{
    // The settings are read through a static call, so the defaults can be checked before a machine
    // exists.
    const Machine::StateSkyRangerFly::Settings settings = Machine::StateSkyRangerFly::ReadSettings();
    EXPECT_FLOAT_EQ(settings.speed, 11.65f);
    EXPECT_FLOAT_EQ(settings.turnSpeed, 210.0f);
    EXPECT_EQ(settings.minActivationTime, 0.0f);
    NewMachine();
    KyEntityMessage request(KyHash::Compute("RequestSkyRangerFly"));
    EXPECT_EQ(m_machine->HandleMessage(request), kMsgResultHandled);
    EXPECT_EQ(Top(), "skyrangerfly");
    EXPECT_NE(m_machine->HandleMessage(request), kMsgResultHandled);  // not from the flight itself
    Send("CancelSkyRanger");
    // Cancelling drops the character into the fall state, not straight back to idle.
    EXPECT_EQ(Top(), "fall");
}
