/*
 * Drives one alien's state machine straight through its flip, melee, dig and dive states, without
 * a level around it. A test calls Build first with its tuning XML; the pointers that the other
 * helpers use are null until then. States are entered by name with ChangeState, and time passes
 * only where a test calls Tick. Results are read from the name of the top state, from fields of
 * the machine and its states, and from messages caught by the recorder on the alien and by the
 * listener on each mount.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;
using Machine = KyCharacterStateMachineComponent;

namespace
{
// An alien, and a mount for it to ride (an enemy that records the flip it is
// asked for): flips, melee, dives and digs.
class ActionStatesTest : public PlayerFixture
{
protected:
    // The tuning is read into the machine before InitializeComponents runs on the alien. An empty
    // string leaves the machine with a bare charstatemachine element, so such a test runs on the
    // defaults.
    void Build(const std::string& tuning)
    {
        m_alien = new KyEntity();
        m_alien->AddComponent(new KyMovementStatsComponent());
        m_alien->AddComponent(new KyCharacterComponent());
        m_machine = new Machine();
        ReadFrom(*m_machine, "<charstatemachine>" + tuning + "</charstatemachine>");
        m_alien->AddComponent(m_machine);
        m_recorder = new RecorderComponent();
        m_alien->AddComponent(m_recorder);
        m_alien->InitializeComponents();
        m_mount = NewMount();
    }
    // Each mount reports into the same m_flips, so the list counts flips over all mounts of a
    // test. The listener copies the flip info out of the message, which lets a test read it after
    // the call is over, and answers "not handled" so that it only watches.
    KyEntity* NewMount()
    {
        KyEntity* mount = new KyEntity();
        mount->AddComponent(new KyCharacterComponent());
        auto* listener = new KyEntityTest::RecordingComponent("mount", 5);
        listener->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestGetFlippped"))
                if (const auto* info = m.GetResult<const KyDuvevRideMessage::tGetFlippedInfo*>())
                    m_flips.push_back(*info);
            return int32_t(kMsgResultNotHandled);
        };
        mount->AddComponent(listener);
        mount->InitializeComponents();
        return mount;
    }
    // A failed assertion in here leaves only this helper; the calling test runs on.
    void Ride(KyEntity* mount) { ASSERT_TRUE(KyCharacterUtils::Mount(m_alien->GetHandle(), mount->GetHandle())); }
    std::string Top() const { return m_machine->GetTopStateName(); }

    KyEntity* m_alien = nullptr;
    KyEntity* m_mount = nullptr;
    Machine* m_machine = nullptr;
    RecorderComponent* m_recorder = nullptr;
    std::vector<KyDuvevRideMessage::tGetFlippedInfo> m_flips;
};
}  // namespace

TEST_F(ActionStatesTest, AFlipWithoutAMountGoesOnToIdle)
{
    Build("");
    for (const char* flip : {"flipalien", "flipenemy"})
    {
        // Falling first makes the idle below a result of this flip, not a leftover of the round
        // before. No tick runs, so the state is already left inside ChangeState.
        m_machine->ChangeState("fall");
        m_machine->ChangeState(flip);
        EXPECT_EQ(Top(), "idle") << flip;
    }
}

// Launch values travel in bytes; an aim down at an enemy on the ground throws it level.
TEST_F(ActionStatesTest, AnEnemyFlipSendsItsLaunchClampedToItsBytes)
{
    // Both launch numbers lie outside what the message carries: 300 arrives as 255 and -200 as
    // -127. The normal launch is 10 at 0 degrees, which gives (10, 0).
    Build("<flipenemy><launchframes>300</launchframes><gravityadjust>-200</gravityadjust>"
          "<normalmagnitude>10</normalmagnitude><normalangle>0</normalangle>"
          "<downmagnitude>5</downmagnitude><downangle>-90</downangle></flipenemy>");
    Ride(m_mount);
    auto* flip = static_cast<Machine::StateFlipEnemy*>(m_machine->FindState("flipenemy"));
    // The side has to be set before the state is entered, because the launch goes out during
    // ChangeState, with no tick in between.
    flip->m_side = 2;
    m_machine->ChangeState("flipenemy");
    ASSERT_EQ(Top(), "flipenemy");
    ASSERT_EQ(m_flips.size(), 1u);
    EXPECT_EQ(m_flips[0].value1, 255);
    EXPECT_EQ(m_flips[0].value2, -127);
    EXPECT_EQ(m_flips[0].flipper.GetIndex(), m_alien->GetHandle().GetIndex());
    EXPECT_NEAR(m_flips[0].launch.x, 10.0f, 1e-4f);
    // The flip has also ended the ride, though the alien itself is still in the flip state.
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_alien->GetHandle()).IsValid());
    // Aimed down: 5 straight down (y grows downward) in the air, level on the ground.
    const Math::KyVector2 down = flip->ComputeLaunch(1, false);
    EXPECT_NEAR(down.x, 0.0f, 1e-4f);
    EXPECT_NEAR(down.y, 5.0f, 1e-4f);
    // On the ground the same aim gives the normal launch of 10, not the down magnitude of 5 turned
    // level.
    const Math::KyVector2 grounded = flip->ComputeLaunch(1, true);
    EXPECT_NEAR(grounded.x, 10.0f, 1e-4f);
    EXPECT_NEAR(grounded.y, 0.0f, 1e-4f);
}

TEST_F(ActionStatesTest, AlienFlipsInARowWeakenByTheDecay)
{
    // The decay is a percentage taken off after each flip: 1.0, then 1.0 * 0.5 = 0.5, then 0.5 *
    // 0.5 = 0.25. Passing through "fall" between the flips does not restore the factor.
    Build("<flipspeedmultdecay>50</flipspeedmultdecay>");
    const float expected[] = {1.0f, 0.5f, 0.25f};
    for (float factor : expected)
    {
        EXPECT_FLOAT_EQ(m_machine->m_flipSpeedFactor, factor);  // the factor this flip jumps with
        KyEntity* mount = NewMount();
        Ride(mount);
        m_machine->ChangeState("flipalien");
        ASSERT_EQ(Top(), "flipalien");
        // The former mount now rides the flipper.
        EXPECT_EQ(KyCharacterUtils::GetRider(m_alien->GetHandle()).GetIndex(), mount->GetHandle().GetIndex());
        m_machine->ChangeState("fall");
        // The roles are now swapped, so the former mount is the rider here. Taking it off frees
        // the alien for the next round's mount.
        KyCharacterUtils::Dismount(mount->GetHandle(), m_alien->GetHandle());
    }
}

TEST_F(ActionStatesTest, AMeleeHitComesOnlyWhenFrameThreeShows)
{
    Build("");
    auto* melee = static_cast<Machine::StateMeleeAttack*>(m_machine->FindState("meleeattack"));
    struct Case
    {
        std::vector<int32_t> frames;
        int hits;
    };
    // Frame 3 has to be shown itself: going from 2 to 4 gives no hit. It counts once per attack,
    // so the repeats in the second case add nothing, and coming back to 3 after 4, as in the last
    // case, is too late.
    const Case cases[] = {{{1, 2, 4, 5}, 0}, {{1, 2, 3, 3, 4, 3}, 1}, {{3}, 1}, {{4, 3}, 0}};
    for (const Case& c : cases)
    {
        m_machine->ChangeState("meleeattack");
        // The recorder keeps counting over all cases, so each case compares against the count at
        // its start.
        const int before = m_recorder->Count("ArmoryInflictMeleeAttack");
        for (int32_t frame : c.frames)
            melee->OnFrame(frame);
        EXPECT_EQ(m_recorder->Count("ArmoryInflictMeleeAttack") - before, c.hits);
        m_machine->ChangeState("idle");
    }
    // One end message for each of the four attacks, also for the two that never hit.
    EXPECT_EQ(m_recorder->Count("ArmoryEndMeleeAttack"), 4);
    // A melee request needs the owner on the ground and the animation label.
    KyEntityMessage request(KyHash::Compute("RequestMeleeAttackState"));
    request.SetArgument("punch");
    EXPECT_NE(m_machine->HandleMessage(request), kMsgResultHandled);
}

TEST_F(ActionStatesTest, ADigDuringTheCooldownLosesTheDecayShareOfTheMaximum)
{
    // The decay is 25 percent of the maximum of 2, so each new dig within the cooldown loses 0.5:
    // 2.0, 1.5, 1.0. Taken from what was left, the third dig would have 1.125.
    Build("<digmaxtime>2</digmaxtime><digtimedecay>25</digtimedecay><digcooldown>1</digcooldown>");
    m_machine->ChangeState("digroll");
    auto* dig = static_cast<Machine::StateDigRoll*>(m_machine->GetTopState());
    EXPECT_FLOAT_EQ(dig->m_timeLeft, 2.0f);
    EXPECT_TRUE(m_machine->m_underground);
    EXPECT_TRUE(m_machine->m_controlDisabled);
    // Off the ground the dig ends at once, and starts the cooldown.
    m_machine->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "fall");
    EXPECT_FALSE(m_machine->m_underground);
    EXPECT_FLOAT_EQ(m_machine->m_digCooldown, 1.0f);
    // No tick runs from here on, so the one-second cooldown is still going for both later digs.
    // The dig pointer stays usable because the machine enters the same state object again.
    m_machine->ChangeState("digroll");
    EXPECT_FLOAT_EQ(dig->m_timeLeft, 1.5f);
    m_machine->ChangeState("fall");
    m_machine->ChangeState("digroll");
    EXPECT_FLOAT_EQ(dig->m_timeLeft, 1.0f);
    // A dodge or a jump spends what is left.
    KyControlCharacterMessage::tControlData dodge;
    dodge.roll = 2;
    m_machine->HandleControlMove(dodge);
    EXPECT_FLOAT_EQ(dig->m_timeLeft, 0.0f);
}

TEST_F(ActionStatesTest, ADiveInTheExtractionBeamEndsAfterHalfASecond)
{
    Build("");
    // Starting with two jumps used makes the check at the end meaningful: leaving the dive must
    // have given at least one back.
    m_machine->m_jumpsUsed = 2;
    m_machine->ChangeState("dive");
    ASSERT_EQ(Top(), "dive");
    EXPECT_FALSE(m_machine->m_diveAvailable);
    KyExtractMessageDefs::ExtractData beam;
    beam.progress = 0.5f;
    KyEntityMessage in(KyHash::Compute("InformInExtractBeam"));
    in.SetArgument(&beam);
    m_machine->HandleMessage(in);
    int ticks = 0;
    // The limit of 120 ticks, two seconds, turns a dive that never ends into a failure instead of
    // an endless loop.
    while (Top() == "dive" && ticks < 120)
    {
        m_machine->Tick(1.0f / 60.0f);
        ++ticks;
    }
    EXPECT_EQ(Top(), "fall");
    // Half a second is 30 ticks; two ticks either way are accepted.
    EXPECT_NEAR(ticks / 60.0f, 0.5f, 2.0f / 60.0f);
    EXPECT_TRUE(m_machine->m_diveAvailable);
    EXPECT_LE(m_machine->m_jumpsUsed, 1);
    // Started inside the beam, the timer stays off.
    m_machine->ChangeState("dive");
    // A full second, twice the time that ended the first dive. The beam message is not sent again,
    // so the machine still counts itself inside the beam.
    for (int i = 0; i < 60; ++i)
        m_machine->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "dive");
}
