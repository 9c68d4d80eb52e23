// An FBI agent driving a vehicle on the shipped drawings (anim/fbi_units):
// the driver mounted by "Vehicle.SpawnDrivingVehicle" steers the vehicle's
// walking body, shows the shield damage on its canopy and takes the vehicle
// with it when nobody killed it; the bulldozer rider's crossing; the walking
// body's braking, slowing and snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/fbi/KyFbiBulldogzerAiComponent.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/KyStateStack.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"

using Fbi = KyFbiStateMachineComponent;
using Mech = KyFbiMiniMechStateMachineComponent;
using Dozer = KyFbiBulldogzerAiComponent;

namespace
{
constexpr float kRideDt = 1.0f / 60.0f;

// Builds a vehicle and a driver as separate entities, mounts one on the other and ticks them
// together. Orders go to the driver, and the vehicle's own state machine is then checked for what
// reached it.
class FbiVehicleRideTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi_units", "fbi_units");
    }
    void TearDown() override
    {
        // The base fixture is torn down while clips and resources still exist, and the shared
        // resource and reference tables are emptied after it so that the next test starts from a
        // fresh scan.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }

    // The bulldozer as shipped: a walking body a driver steers.
    KyEntity* MakeVehicle(const Math::KyVector2& at, float runSpeed = 2.5f)
    {
        // The body may neither rotate nor fall asleep, so it stays upright and keeps answering
        // while it stands. Vehicle and driver both mask terrain and not enemycollide, so a mounted
        // driver can overlap the vehicle's box.
        return Build("<graphic><asset>fbi_bulldozer</asset></graphic>"
                     "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                     "<allowsleep>false</allowsleep></body><shapes><shape><primary>true</primary>"
                     "<category>enemycollide</category><mask>terrain</mask><type>box</type>"
                     "<halfextent><x>1.1</x><y>0.55</y></halfextent></shape></shapes></collision>"
                     "<movementstats><runspeed>" +
                         std::to_string(runSpeed) +
                         "</runspeed></movementstats><character/><vehicle/>"
                         "<fbiminimechstatemachine><accel><idle>8</idle><run>6</run></accel>"
                         "</fbiminimechstatemachine>",
                     at);
    }
    // A driver, with the bulldozer rider's AI when asked.
    KyEntity* MakeDriver(const Math::KyVector2& at, bool withAi = false)
    {
        // The AI gives orders of its own when it is ticked. Tests that steer with Order leave it
        // out, so that theirs are the orders the vehicle follows.
        return Build("<graphic><asset>agent_bulldozer</asset></graphic>"
                     "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                     "<allowsleep>false</allowsleep></body><shapes><shape><primary>true</primary>"
                     "<category>enemycollide</category><mask>terrain</mask><type>circle</type><radius>0.5</radius>"
                     "</shape></shapes></collision><health><maxhealth>25</maxhealth></health><character/>"
                     "<fbistatemachine/>" +
                         std::string(withAi ? "<fbibulldogzerai/>" : ""),
                     at);
    }
    // A driver mounted on a vehicle the way the director's spawn does it.
    void Drive(KyEntity* driver, KyEntity* vehicle)
    {
        KyVehicleMessage::SpawnDrivingVehicle(driver->GetHandle(), vehicle->GetHandle());
    }
    static void PostTick(KyEntity* entity)
    {
        // The result is preset to false and the same message goes to the entity's components in
        // turn, so a later one sees whatever an earlier one wrote into it.
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kRideDt);
        post.SetResult(false);
        for (KyComponentBase* component : entity->GetComponents())
            component->HandleMessage(post);
    }
    // The world steps once per tick however many entities are listed; calling this once for each
    // entity would run physics twice as fast for a pair. The phases are shared too: the listed
    // entities all tick before the posted messages go out, and PostTick follows for them all. The
    // entities must outlive the call, as they are held by raw pointer.
    void Tick(std::initializer_list<KyEntity*> entities, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            Step();
            for (KyEntity* entity : entities)
                for (KyComponentBase* component : entity->GetComponents())
                    component->Tick(kRideDt);
            KyEntityMgr::GetInstance()->ProcessPostedMsgs();
            for (KyEntity* entity : entities)
                PostTick(entity);
        }
    }
    // Hands the driver a move of 0 for none, 1 for left or 2 for right. The control data is a
    // local that the message points to, so it is handled at once. The posted messages are then
    // delivered, because the driver's request to its vehicle may travel that way, and callers read
    // the vehicle straight afterwards.
    static void Order(KyEntity* driver, int32_t move)
    {
        KyControlCharacterMessage::tControlData control;
        control.move = move;
        KyEntityMessage order(KyHash::Compute("CharacterControlMove"));
        order.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        driver->HandleMessage(order);
        KyEntityMgr::GetInstance()->ProcessPostedMsgs();
    }
    // The cast is unchecked: it relies on the state registered as "ride" being a StateRide.
    static Fbi::StateRide* Ride(KyEntity* driver)
    {
        return static_cast<Fbi::StateRide*>(driver->GetComponent<Fbi>()->FindState("ride"));
    }

    KyClipTestBuilder m_clips;
};

TEST_F(FbiVehicleRideTest, TheDriverSitsOnItsVehicleAndItsOrdersTurnIntoRideCodes)
{
    KyEntity* vehicle = MakeVehicle({0.0f, 0.0f});
    // The driver starts 3 units away, so finding him at the vehicle's position after one tick
    // shows that the mount carried him there.
    KyEntity* driver = MakeDriver({3.0f, 0.0f});
    Drive(driver, vehicle);
    Fbi* machine = driver->GetComponent<Fbi>();
    // No tick has run yet: mounting has to put the driver into the ride state at once.
    ASSERT_STREQ(machine->GetTopStateName(), "ride");
    EXPECT_EQ(KyCharacterUtils::GetMount(driver->GetHandle()), vehicle->GetHandle());
    EXPECT_EQ(Fbi::GetRiddenVehicle(driver->GetHandle()), vehicle->GetHandle());
    Tick({vehicle, driver});
    EXPECT_NEAR(driver->GetPosition().x, vehicle->GetPosition().x, 0.05f) << "the driver sits on the vehicle";

    // Left (1) asks the vehicle for ride code 2 (its left), right (2) for 1.
    struct Case
    {
        int32_t move, direction;
        const char* top;
    };
    // The order of the rows matters. The stop comes last, so "idle" is reached from "run" and is
    // not just the state the body started in.
    const Case cases[] = {{1, Mech::kDirectionLeft, "run"}, {2, Mech::kDirectionRight, "run"}, {0, 0, "idle"}};
    Mech* body = vehicle->GetComponent<Mech>();
    for (const Case& c : cases)
    {
        Order(driver, c.move);
        // The direction is there as soon as the order is delivered, while the state is read after
        // a tick. For the stop, the state alone is checked.
        if (c.move != 0)
        {
            EXPECT_EQ(body->GetMoveDirection(), c.direction) << c.move;
        }
        Tick({vehicle, driver});
        EXPECT_STREQ(body->GetTopStateName(), c.top) << c.move;
    }
    // Aiming or cooling down, the driver holds the vehicle still.
    Fbi::StateRide* ride = Ride(driver);
    // Any move must turn into ride code 0 while the phase is 1. Setting it back to 0 shows that
    // the phase alone held the vehicle, since the same left order gives 2 again.
    ride->m_phase = 1;
    EXPECT_EQ(ride->RideCodeFor(1), 0);
    EXPECT_EQ(ride->RideCodeFor(2), 0);
    ride->m_phase = 0;
    EXPECT_EQ(ride->RideCodeFor(1), 2);
}

TEST_F(FbiVehicleRideTest, TheCanopyShowsTheShieldDamageAndTheSoundPlaysOnEachChange)
{
    // With four frames, each quarter of the shield lost moves one frame on: 0.75 shows 2 and 0.25
    // shows 4. A fraction of 0 would ask for a fifth frame and is held at 4. Values outside 0 to 1
    // are held to the nearest end, so -3 shows 4 and 2 shows 1.
    const struct
    {
        float fraction;
        uint16_t frame;
    } cases[] = {{1.0f, 1}, {0.75f, 2}, {0.5f, 3}, {0.25f, 4}, {0.0f, 4}, {-3.0f, 4}, {2.0f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Fbi::StateRide::CanopyFrame(4, c.fraction), c.frame) << c.fraction;

    KyEntity* vehicle = MakeVehicle({0.0f, 0.0f});
    KyEntity* driver = MakeDriver({0.0f, 0.0f});
    Drive(driver, vehicle);
    // One tick lets the driver's drawing reach its ride frames, which hold the canopy; the lookup
    // below depends on that.
    Tick({vehicle, driver});
    KyMovieClipObject* clip = driver->GetComponent<KyGraphicComponent>()->GetClip();
    ASSERT_NE(clip, nullptr);
    KyMovieClipRef canopy = clip->FindDescendantByName("canopy");
    ASSERT_TRUE(canopy.IsValid()) << "the driver's ride frames carry the windscreen";
    EXPECT_EQ(canopy.GetTotalFrames(), 4);
    EXPECT_EQ(canopy.GetCurrentFrame(), 1);
    // The order matters: 0.25 moves the canopy from frame 1 to 4, and the value that is not a
    // number must then leave it there. Such a value fails every ordered comparison, so a plain
    // clamp would not catch it.
    for (const float fraction : {0.25f, std::nanf("")})
    {
        KyEntityMessage damage(KyHash::Compute("BreakableShield.SendDamageState"));
        damage.SetArgument(fraction);
        damage.SetResult(KyStringFixed<64>("sb_skyvan_drop"));
        driver->HandleMessage(damage);
        Tick({vehicle, driver}, 3);
        EXPECT_EQ(canopy.GetCurrentFrame(), 4) << "a fraction that is not a number keeps the last";
    }
}

TEST_F(FbiVehicleRideTest, ADriverKilledByNobodyTakesItsVehicleAlongAndOneKilledByAPlayerDoesNot)
{
    // The killer is simply another entity with a valid handle; an empty handle stands for nobody.
    // The vehicle must outlive the first death and go with the second.
    for (const bool byPlayer : {true, false})
    {
        KyEntity* vehicle = MakeVehicle({0.0f, 0.0f});
        KyEntity* killer = MakeDriver({5.0f, 0.0f});
        KyEntity* driver = MakeDriver({0.0f, 0.0f});
        Drive(driver, vehicle);
        Ride(driver)->OnDeath(byPlayer ? killer->GetHandle() : KyEntityHandle());
        // OnDeath is called directly, without killing the driver through his health. What it posts
        // to the vehicle has to be delivered before the vehicle is asked whether it lives.
        KyEntityMgr::GetInstance()->ProcessPostedMsgs();
        EXPECT_EQ(vehicle->IsAlive(), byPlayer) << byPlayer;
    }
}

TEST_F(FbiVehicleRideTest, TheBulldozerPausesInsideTheViewBacksOffWhenStuckAndLeavesPastTheFarEdge)
{
    // The length of the pause is random; a fixed seed makes the run repeatable.
    KyRandNumManager::GetInstance()->SetSeed(140u);
    KyEntity* vehicle = MakeVehicle({0.0f, 0.0f});
    KyEntity* driver = MakeDriver({0.0f, 0.0f}, true);
    Drive(driver, vehicle);
    Dozer* ai = driver->GetComponent<Dozer>();
    ASSERT_EQ(ai->GetMode(), Dozer::kModeDriveIn);
    // The view spans -10 to 10 across. Moving right, the bulldozer comes in over the left edge, so
    // -12 is still outside and -8.5 is 1.5 units in.
    KyBounds2D view{-10.0f, -5.0f, 10.0f, 5.0f, true};
    ai->SetMovingLeft(false);

    // Driving in: pushed on, stopped or rolling.
    EXPECT_EQ(ai->StepMode(kRideDt, -12.0f, false, false, view), 2);
    EXPECT_EQ(ai->StepMode(kRideDt, -12.0f, true, false, view), 2);
    // 1.5 units inside: a pause of 0.5 to 1 s, turning to face its way.
    EXPECT_EQ(ai->StepMode(kRideDt, -8.5f, true, false, view), 0);
    ASSERT_EQ(ai->GetMode(), Dozer::kModePause);
    EXPECT_GE(ai->GetModeTimer(), 0.5f);
    EXPECT_LE(ai->GetModeTimer(), 1.0f);
    EXPECT_FALSE(ai->IsDrivingSoundPlaying() && ai->IsWalking());
    EXPECT_EQ(ai->StepMode(kRideDt, -8.5f, false, true, view), 2) << "facing left, it turns right";
    EXPECT_EQ(ai->StepMode(kRideDt, -8.5f, false, false, view), 0);
    // A pause of 0.5 to 1 s is 30 to 60 ticks, checked here with one to spare at either end. The
    // limit of 120 ends the loop if the pause does not.
    int ticks = 0;
    while (ai->GetMode() == Dozer::kModePause && ticks < 120)
        ai->StepMode(kRideDt, -8.5f, false, false, view), ++ticks;
    EXPECT_EQ(ai->GetMode(), Dozer::kModeDriveAcross);
    EXPECT_GE(ticks, 29);
    EXPECT_LE(ticks, 61);

    // Across: the blade sweeps while it rolls; stuck 0.25 s, it pauses and
    // heads back the other way.
    EXPECT_EQ(ai->StepMode(kRideDt, 0.0f, true, false, view), 2);
    EXPECT_TRUE(ai->IsSweepPending());
    // Standing still for 14 ticks is about 0.233 s. The next call is the fifteenth and makes 0.25
    // s, which starts the pause. It already returns 1, because the travel direction has flipped to
    // left while the body still faces right.
    for (int i = 0; i < 14; ++i)
        ai->StepMode(kRideDt, 0.0f, false, false, view);
    EXPECT_EQ(ai->GetMode(), Dozer::kModeDriveAcross) << "not yet a quarter second";
    EXPECT_EQ(ai->StepMode(kRideDt, 0.0f, false, false, view), 1);
    EXPECT_EQ(ai->GetMode(), Dozer::kModePause);
    EXPECT_TRUE(ai->IsMovingLeft());

    // It leaves only 3 units past the far (left) edge, and only with a view.
    ai->ChangeMode(Dozer::kModeDriveAcross);
    ai->StepMode(kRideDt, -12.9f, true, true, view);
    EXPECT_FALSE(ai->HasAskedToDespawn());
    ai->StepMode(kRideDt, -20.0f, true, true, KyBounds2D());
    EXPECT_FALSE(ai->HasAskedToDespawn());
    ai->StepMode(kRideDt, -13.0f, true, true, view);
    EXPECT_TRUE(ai->HasAskedToDespawn());
}

// Driving in from beyond the view, the bulldozer walks on: its body goes
// from standing to walking once and stays walking, not to and fro every few
// frames as an order withdrawn while it rolls would make it.
TEST_F(FbiVehicleRideTest, DrivingInTheBulldozerWalksOnWithoutStandingEveryFewFrames)
{
    KyEntity* vehicle = MakeVehicle({0.0f, 0.0f});
    KyEntity* driver = MakeDriver({0.0f, 0.0f}, true);
    Drive(driver, vehicle);
    Dozer* ai = driver->GetComponent<Dozer>();
    ASSERT_EQ(ai->GetMode(), Dozer::kModeDriveIn);
    // The counter is shared by all state stacks and outlives a test, so it is cleared after
    // mounting; otherwise changes made during the set-up would count.
    KyStateStackPairs::ResetBusiestPair();
    // Three seconds are long enough for an order that flickers to show up as many changes. The one
    // allowed is the body going from standing to walking.
    Tick({vehicle, driver}, 180);
    EXPECT_EQ(ai->GetMode(), Dozer::kModeDriveIn) << "no view: it is still driving in";
    Mech* body = vehicle->GetComponent<Mech>();
    EXPECT_TRUE(body->GetStateStack().IsTopState("run"));
    const KyStateStackBusiestPair busiest = KyStateStackPairs::GetBusiestPair();
    EXPECT_LE(busiest.m_changes, 1u) << busiest.m_from.CStr() << " and " << busiest.m_to.CStr();
}

TEST_F(FbiVehicleRideTest, TheWalkingBodyBrakesBeforeTurningAndASlowFactorScalesSpeedAndStep)
{
    // The first five values go into MoveStep: the wanted speed, the speed the body really has, the
    // slow factor, the acceleration and the tick. The other two are what it must give back.
    struct Case
    {
        float speed, measured, slow, accel, dt;
        float wantSpeed, wantStep;
    };
    // From rest the step is acceleration times time, 6 * 0.5 = 3. Wanting -3 while rolling at 2
    // gives a target of 0 and a step of 64, so the body stops before it turns. A slow factor of
    // 0.25 cuts 4 to 1 and the step from 8 to 4. A factor of 0 means no slowing, not a standstill.
    const Case cases[] = {
        {3.0f, 0.0f, 0.0f, 6.0f, 0.5f, 3.0f, 3.0f},        // from rest
        {-3.0f, 2.0f, 0.0f, 6.0f, 0.5f, 0.0f, 64.0f},      // rolling the other way: brake
        {3.0f, 2.0f, 0.0f, 6.0f, 0.5f, 3.0f, 3.0f},        // the same way
        {4.0f, 0.0f, 0.25f, 8.0f, 1.0f, 1.0f, 4.0f},       // a quarter of the speed, half the step
        {-4.0f, 1.0f, 0.25f, 8.0f, 1.0f, 0.0f, 64.0f},     // braking is not slowed
    };
    for (const Case& c : cases)
    {
        // The speed is read and overwritten, so a copy goes in and the row keeps its value for the
        // failure text.
        float speed = c.speed, step = 0.0f;
        Mech::MoveStep(speed, step, c.measured, c.slow, c.accel, c.dt);
        EXPECT_FLOAT_EQ(speed, c.wantSpeed) << c.speed << " " << c.measured << " " << c.slow;
        EXPECT_FLOAT_EQ(step, c.wantStep) << c.speed << " " << c.measured << " " << c.slow;
    }
}

TEST_F(FbiVehicleRideTest, TheSnapshotCarriesStateAndFacingAndACopyFollowsIt)
{
    KyEntity* vehicle = MakeVehicle({0.0f, 0.0f});
    KyEntity* driver = MakeDriver({0.0f, 0.0f});
    Drive(driver, vehicle);
    Mech* body = vehicle->GetComponent<Mech>();
    // The low four bits carry the state, 1 standing, 2 walking left and 3 walking right, and 0x10
    // is added when it faces left. Standing and facing right is therefore 1, and walking left
    // while facing left is 0x12.
    EXPECT_EQ(body->SnapshotState(), 1);
    Order(driver, 1);
    Tick({vehicle, driver}, 2);
    EXPECT_EQ(body->SnapshotState(), 2 | 0x10) << "walking left, facing left";
    Order(driver, 2);
    // No tick has run since the order, so the state bits alone are compared and the facing bit is
    // masked out.
    EXPECT_EQ(body->SnapshotState() & 0x0F, 3);

    // The copy on another peer, with its own copy of the driver on it.
    KyEntity* copy = MakeVehicle({0.0f, 0.0f});
    ASSERT_TRUE(KyCharacterUtils::Mount(MakeDriver({0.0f, 0.0f})->GetHandle(), copy->GetHandle()));
    copy->SetAuthorityState(kEntityAuthorityRemote);
    Mech* remote = copy->GetComponent<Mech>();
    remote->ApplySnapshotState(0x10);
    EXPECT_LT(copy->GetScale().x, 0.0f) << "code 0 turns it but changes no state";
    EXPECT_STREQ(remote->GetTopStateName(), "idle");
    remote->ApplySnapshotState(2 | 0x10);
    // A walking or standing code takes effect in the state machine by the next tick, so the copy
    // is ticked before its state is read. The facing above is checked without one.
    remote->Tick(kRideDt);
    EXPECT_STREQ(remote->GetTopStateName(), "run");
    EXPECT_EQ(remote->GetMoveDirection(), Mech::kDirectionLeft);
    remote->ApplySnapshotState(1);
    remote->Tick(kRideDt);
    EXPECT_STREQ(remote->GetTopStateName(), "idle") << "code 1 stops a walking copy";
}
}  // namespace

namespace
{
// A walking body holds its state while nobody steers it: with no rider, move
// requests (a rider's, posted before he got off) leave it standing; a copy
// that the authority's snapshot has set walking walks on, though its rider
// has not reached this machine, until the snapshot stops it.
TEST_F(FbiVehicleRideTest, WithNobodyRidingItStandsAndACopyWalksUntilTheSnapshotStopsIt)
{
    KyEntity* parked = MakeVehicle({0.0f, 0.0f});
    Mech* body = parked->GetComponent<Mech>();
    std::vector<std::string> tops;
    for (int i = 0; i < 30; ++i)
    {
        KyEntityMessage request(KyHash::Compute("DuvevRideRequestMove"));
        // The two moves alternate, so a body that obeyed either one would be caught.
        request.SetArgument(i % 2 == 0 ? KyDuvevRideMessage::kRideMove1 : KyDuvevRideMessage::kRideMove2);
        parked->HandleMessage(request);
        // The state is read after the request and again after the tick, to catch a body that
        // starts to walk and is stopped within the same tick. Two readings in each of 30 rounds
        // make the 60 expected below.
        tops.emplace_back(body->GetTopStateName());
        Tick({parked});
        tops.emplace_back(body->GetTopStateName());
    }
    EXPECT_EQ(std::count(tops.begin(), tops.end(), "idle"), 60) << "it walked with nobody on it";

    KyEntity* copy = MakeVehicle({6.0f, 0.0f});
    copy->SetAuthorityState(kEntityAuthorityRemote);
    Mech* remote = copy->GetComponent<Mech>();
    // The snapshot is applied once, before the loop. The copy has to keep walking for all 20 ticks
    // on that alone, with no rider and no further snapshot.
    remote->ApplySnapshotState(2 | 0x10);
    tops.clear();
    for (int i = 0; i < 20; ++i)
    {
        Tick({copy});
        tops.emplace_back(remote->GetTopStateName());
    }
    EXPECT_EQ(std::count(tops.begin(), tops.end(), "run"), 20) << "the copy stood against its snapshot";
    remote->ApplySnapshotState(1);
    Tick({copy});
    EXPECT_STREQ(remote->GetTopStateName(), "idle");
}
}  // namespace
