// The inchworm: its stepped rolls, the path history and the segments'
// places along it, the segment count refused or capped, the dead worm's
// removal, the travel and turn, and the AI's direction rules (first
// direction, bounces, view edges, avoidance, its own query) and snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/actors/machines/KyInchwormAiComponent.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"
#include "game/actors/machines/KyInchwormStates_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

using Worm = KyInchwormStateMachineComponent;
using WormAi = KyInchwormAiComponent;

namespace
{
constexpr float kWormDt = 1.0f / 60.0f;

class InchwormTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    // Segments and speed come from the settings text, and tests that need a rolled speed call
    // Spawn afterwards.
    KyEntity* MakeWorm(const std::string& settings, const Math::KyVector2& at = {0.0f, -5.0f})
    {
        KyEntity* worm = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                               "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                               "<type>circle</type><radius>0.3</radius></shape></shapes></collision>"
                               "<inchwormstatemachine serial='6'>" +
                                   settings + "</inchwormstatemachine><inchwormai serial='7'/>",
                               at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        // The stub reports the worm alive while m_alive is set and counts the requests for
        // removal. It leaves those requests unhandled.
        health->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("RequestDespawnDueToDeath"))
                ++m_despawns;
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") && m_alive ? kMsgResultHandled
                                                                                          : kMsgResultNotHandled);
        };
        worm->AddComponent(health);
        return worm;
    }
    // The spawn seed reaches the worm through a message, so its rolls can be repeated. The info is
    // a local passed by pointer and has to last only for the call.
    static void Spawn(KyEntity* worm, uint32_t seed)
    {
        KyEnemyCharacterSpawnInfo info;
        info.spawnSeed = seed;
        KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
        message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        worm->HandleMessage(message);
    }
    bool m_alive = true;
    // Shared by the worms of one test, so a second worm's removal adds to the count of the first.
    int32_t m_despawns = 0;
};

TEST_F(InchwormTest, TheSteppedRollGivesElevenSpeedsFromTwoToThree)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(7u);
    // The speeds are kept as whole tenths, 20 to 30, so that two results differing in their last
    // bits count as one.
    std::set<int32_t> seen;
    for (int32_t i = 0; i < 2000; ++i)
    {
        // The range is a base of 2.0 with a spread of 1.0 on top. In steps of 0.1 that is ten
        // steps and so eleven values, both ends included.
        const float v = Worm::RollStepped(0.1f, KyRandomRange{2.0f, 1.0f}, generator);
        EXPECT_GE(v, 2.0f - 1e-4f);
        EXPECT_LE(v, 3.0f + 1e-4f);
        seen.insert(int32_t(std::lround(v * 10.0f)));
    }
    EXPECT_EQ(seen.size(), 11u) << "2.0, 2.1, ..., 3.0";
    // One step of spread is not enough for a draw.
    const uint32_t draws = generator.GetDrawCount();
    // A spread equal to the step returns the base and leaves the draw count as it was, so later
    // rolls from the same seed do not shift.
    EXPECT_FLOAT_EQ(Worm::RollStepped(0.1f, KyRandomRange{2.0f, 0.1f}, generator), 2.0f);
    EXPECT_EQ(generator.GetDrawCount(), draws);
    // A spread that is not a number draws nothing and keeps the base.
    EXPECT_FLOAT_EQ(Worm::RollStepped(0.5f, KyRandomRange{5.0f, NAN}, generator), 5.0f);
}

TEST_F(InchwormTest, ThreeSegmentsHalfAUnitApartAtSpeedTwoKeepFortyFiveSamples)
{
    KyEntity* worm = MakeWorm("<travelspeed>2</travelspeed><segment><num>3</num><graphic>inchworm_segment</graphic>"
                              "<posoffset>0.5</posoffset></segment>");
    Spawn(worm, 3u);
    const Worm* machine = worm->GetComponent<Worm>();
    EXPECT_FLOAT_EQ(machine->GetTravelSpeed(), 2.0f);
    // Half a unit between segments at speed 2 takes 0.25 s, and one tick of 1/60 s at that speed
    // covers 1/30 of a unit, the distance between two samples.
    EXPECT_FLOAT_EQ(machine->GetSpacingTime(), 0.25f);
    EXPECT_NEAR(machine->GetSampleSpacing(), 1.0f / 30.0f, 1e-6f);
    // 0.25 s holds 15 samples at 60 a second, and three segments make 45. The last segment reads
    // 30 samples back, so it stays inside the history.
    EXPECT_EQ(machine->GetHistory().GetCapacity(), 45u);
    EXPECT_EQ(Worm::SegmentOffset(0, 0.25f), 0u);
    EXPECT_EQ(Worm::SegmentOffset(1, 0.25f), 15u);
    EXPECT_EQ(Worm::SegmentOffset(2, 0.25f), 30u);
    // 0.225 s is 13.5 samples, and 20 * 13.5 = 270. Rounding per segment first would give 260 or
    // 280, so the rounding belongs after the multiplication.
    EXPECT_EQ(Worm::HistoryCapacity(20, 0.225f), 270u);
    EXPECT_EQ(Worm::HistoryCapacity(3, 0.0f), 0u) << "no spacing, no history";
}

TEST_F(InchwormTest, ThePathIsRecordedOneSampleSpacingApart)
{
    KyEntity* worm = MakeWorm("<travelspeed>2</travelspeed><segment><num>3</num><graphic>inchworm_segment</graphic>"
                              "<posoffset>0.5</posoffset></segment>");
    Spawn(worm, 3u);
    Worm* machine = worm->GetComponent<Worm>();
    // The first call has no earlier sample to measure from and records the starting place.
    machine->OnPostTick(kWormDt, false);
    ASSERT_EQ(machine->GetHistory().GetCount(), 1u);
    worm->SetPosition(0.5f, -5.0f);
    machine->OnPostTick(kWormDt, false);
    // Half a unit is 15 spacings; the last part waits for the next tick.
    EXPECT_EQ(machine->GetHistory().GetCount(), 15u);
    // Fourteen samples join the first one. Back(0) is the newest, 14 spacings out, and Back(13) is
    // one spacing from the start, which leaves the start itself as the oldest.
    EXPECT_NEAR(machine->GetHistory().Back(0).x, 14.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(machine->GetHistory().Back(13).x, 1.0f / 30.0f, 1e-4f);
    for (int32_t i = 0; i < 10; ++i)
    {
        // Ten more moves of half a unit bring about 150 samples, far over the capacity of 45.
        worm->SetPosition(0.5f + 0.5f * float(i + 1), -5.0f);
        machine->OnPostTick(kWormDt, false);
    }
    EXPECT_EQ(machine->GetHistory().GetCount(), 45u) << "full: the oldest go";
}

TEST_F(InchwormTest, ANegativeOrHugeSegmentCountIsRefusedOrCapped)
{
    struct Case
    {
        const char* num;
        int32_t kept;
    };
    // A negative number and text that is no number both give 0; 5 passes unchanged, and 100000 is
    // cut to the maximum, so a bad setting cannot ask for an unbounded number of segments.
    for (const Case& c : {Case{"-3", 0}, Case{"5", 5}, Case{"100000", Worm::kMaxSegments}, Case{"abc", 0}})
    {
        KyEntity* worm = MakeWorm(std::string("<segment><num>") + c.num +
                                  "</num><graphic>inchworm_segment</graphic></segment>");
        EXPECT_EQ(worm->GetComponent<Worm>()->GetSegmentSetting(), c.kept) << c.num;
    }
}

TEST_F(InchwormTest, ADeadWormGoesAfterTenSecondsOrAtOncePastTheFallLimit)
{
    // The limit is 32 without a view. With one it is 8 below the given edge, 10 + 8 = 18, but no
    // more than 32, so an edge at 40 gives 32 and not 48.
    EXPECT_FLOAT_EQ(Worm::FallLimit(false, 0.0f), 32.0f);
    EXPECT_FLOAT_EQ(Worm::FallLimit(true, 10.0f), 18.0f);
    EXPECT_FLOAT_EQ(Worm::FallLimit(true, 40.0f), 32.0f);

    KyEntity* worm = MakeWorm("");
    Worm* machine = worm->GetComponent<Worm>();
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    death.SetArgument(KyEntityHandle());
    worm->HandleMessage(death);
    EXPECT_STREQ(machine->GetTopStateName(), "death");
    for (int32_t i = 0; i < 9 * 60; ++i)
        machine->Tick(kWormDt);
    EXPECT_EQ(m_despawns, 0) << "nine seconds";
    // These 62 ticks make 602 in all, two more than ten seconds, which covers the rounding in
    // summing 1/60 and shows that the request is not repeated.
    for (int32_t i = 0; i < 61 + 1; ++i)
        machine->Tick(kWormDt);
    EXPECT_EQ(m_despawns, 1) << "ten seconds, once";

    KyEntity* fallen = MakeWorm("", {0.0f, -5.0f});
    Worm* other = fallen->GetComponent<Worm>();
    fallen->HandleMessage(death);
    // One tick above the limit comes first and asks for nothing, so the second request below is
    // due to the fall and not to the death itself.
    other->Tick(kWormDt);
    fallen->SetPosition(0.0f, 32.5f);
    other->Tick(kWormDt);
    EXPECT_EQ(m_despawns, 2) << "past the limit it goes at once";
}

TEST_F(InchwormTest, TheFirstDirectionTurnsThenTravelsAtItsAngle)
{
    KyEntity* worm = MakeWorm("<travelspeed>2</travelspeed><uptravelangle>-30</uptravelangle>");
    Spawn(worm, 1u);
    Worm* machine = worm->GetComponent<Worm>();
    // Direction 2 is right and up. The worm has had no direction so far, so this counts as its
    // first choice.
    machine->SetRequestedDirection(2);
    machine->Tick(kWormDt);
    EXPECT_TRUE(machine->IsTurning()) << "the first choice always turns";
    // The state is found by name and cast without a check, so the name must be the one under which
    // StateTravel is registered.
    const auto* travel = static_cast<const Worm::StateTravel*>(machine->GetStateStack().FindState("travel"));
    // While it turns, the worm travels at half speed.
    EXPECT_FLOAT_EQ(travel->GetSpeedFactor(), 0.5f);
    for (int32_t i = 0; i < 3; ++i)
        machine->Tick(kWormDt);
    EXPECT_FALSE(machine->IsTurning());
    EXPECT_EQ(machine->GetCurrentDirection(), 2);
    // A tick sets the velocity and the next physics step applies it, hence the order step, tick,
    // step before the position is checked.
    Step();
    machine->Tick(kWormDt);
    Step();
    EXPECT_GT(worm->GetPosition().x, 0.0f);
    EXPECT_LT(worm->GetPosition().y, -5.0f) << "right and up";
}

// The directions are numbered 1 left and up, 2 right and up, 3 left and down, 4 right and down.
// Swapping 1 with 2 or 3 with 4 turns sideways; swapping 1 with 3 or 2 with 4 turns up or down.
TEST_F(InchwormTest, TheDirectionRules)
{
    using V = Math::KyVector2;
    // First direction: towards the view's centre.
    EXPECT_EQ(WormAi::FirstDirection(V(5.0f, 5.0f), V(0.0f, 0.0f)), 1) << "lower right: left and up";
    EXPECT_EQ(WormAi::FirstDirection(V(-5.0f, 5.0f), V(0.0f, 0.0f)), 2);
    EXPECT_EQ(WormAi::FirstDirection(V(5.0f, -5.0f), V(0.0f, 0.0f)), 3);
    EXPECT_EQ(WormAi::FirstDirection(V(-5.0f, -5.0f), V(0.0f, 0.0f)), 4);
    // Bounces: the ground sends a falling worm up, the ceiling a rising one down, walls turn it.
    const WormAi::Contacts floor{V(0.0f, -1.0f), V(), V()};
    // Contacts holds the normals of ground, ceiling and wall in that order, with a zero vector for
    // no contact. The ground changes the vertical part and keeps the sideways one.
    EXPECT_EQ(WormAi::BounceOffContacts(3, -5.0f, 5.0f, floor), 1);
    EXPECT_EQ(WormAi::BounceOffContacts(4, -5.0f, 5.0f, floor), 2);
    const WormAi::Contacts ceiling{V(), V(0.0f, 1.0f), V()};
    EXPECT_EQ(WormAi::BounceOffContacts(1, -5.0f, 5.0f, ceiling), 3);
    const WormAi::Contacts wall{V(), V(), V(1.0f, 0.0f)};
    EXPECT_EQ(WormAi::BounceOffContacts(1, -5.0f, 5.0f, wall), 2);
    // The normal points right, so the wall is to the left. A worm already heading right is moving
    // away from it and keeps its direction.
    EXPECT_EQ(WormAi::BounceOffContacts(2, -5.0f, 5.0f, wall), 2) << "a wall behind it";
    // View edges: left and up past the shrunk left edge while above the top goes right and down.
    KyBounds2D view{0.0f, 0.0f, 20.0f, 10.0f, true};
    EXPECT_EQ(WormAi::KeepInView(1, view, 1.0f, 1.0f, V(0.5f, 0.5f)), 4);
    // At x 0.5 the worm is past the left edge shrunk to 1, while y 5 is well inside, so the
    // sideways part alone flips.
    EXPECT_EQ(WormAi::KeepInView(1, view, 1.0f, 1.0f, V(0.5f, 5.0f)), 2);
    EXPECT_EQ(WormAi::KeepInView(1, view, 1.0f, 1.0f, V(5.0f, 5.0f)), 1);
    // x 19.5 is past the right edge shrunk to 19 and turns the worm left; y 11 is below the bottom
    // at 10 and changes nothing.
    EXPECT_EQ(WormAi::KeepInView(4, view, 1.0f, 1.0f, V(19.5f, 11.0f)), 3) << "the bottom is never tested";
    EXPECT_EQ(WormAi::KeepInView(1, KyBounds2D(), 1.0f, 1.0f, V(-50.0f, -50.0f)), 1) << "no view, no rule";
    // Avoidance: a worm ahead turns it back; one behind does not count.
    EXPECT_EQ(WormAi::AvoidOther(2, 0.0f, 0.0f, 2.0f, V(0.0f, 0.0f), V(1.0f, 0.0f)), 3);
    // The other worm is just as near as before, but on the left of one heading right, so the
    // distance alone does not turn it.
    EXPECT_EQ(WormAi::AvoidOther(2, 0.0f, 0.0f, 2.0f, V(0.0f, 0.0f), V(-1.0f, 0.0f)), 2);
    EXPECT_EQ(WormAi::AvoidOther(2, 0.0f, 0.0f, 2.0f, V(0.0f, 0.0f), V(5.0f, 0.0f)), 2) << "too far";
}

TEST_F(InchwormTest, AWormIgnoresItsOwnAvoidanceQueryAndRemoteSnapshotsOnly)
{
    KyEntity* worm = MakeWorm("");
    auto* ai = worm->GetComponent<WormAi>();
    std::vector<WormAi::tAvoidInfo> positions;
    // The asker puts its own entity index into the query, and a worm that finds its own index
    // there stays out of the list and leaves the message unhandled.
    WormAi::tAvoidQuery own{int32_t(worm->GetHandle().GetIndex()), &positions};
    KyEntityMessage query(KyHash::Compute("Inchworm.QueryAvoidance"));
    query.SetArgument<WormAi::tAvoidQuery*>(&own);
    EXPECT_EQ(ai->HandleMessage(query), kMsgResultNotHandled);
    EXPECT_TRUE(positions.empty());
    // The next index stands for some other asker; no entity with it is needed.
    WormAi::tAvoidQuery other{int32_t(worm->GetHandle().GetIndex()) + 1, &positions};
    query.SetArgument<WormAi::tAvoidQuery*>(&other);
    EXPECT_EQ(ai->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(positions.size(), 1u);

    Worm* machine = worm->GetComponent<Worm>();
    machine->SetRequestedDirection(3);
    machine->SetRetreating(true);
    ai->SetSerial(7);
    KyMemoryOutputStream out;
    ASSERT_TRUE(ai->ToSnapshot(out, 0));
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    // Serial, requested direction and the retreat flag take one byte each.
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[1], 3u);
    EXPECT_EQ(bytes[2], 1u);
    KyEntity* copy = MakeWorm("");
    auto* remote = copy->GetComponent<WormAi>();
    auto apply = [&](const std::vector<uint8_t>& data) {
        // FromSnapshot starts after the serial, so the first byte is skipped.
        KyMemoryInputStream in(data.data() + 1, uint32_t(data.size() - 1));
        return remote->FromSnapshot(in);
    };
    EXPECT_FALSE(apply(bytes)) << "the authority keeps its own";
    copy->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_TRUE(apply(bytes));
    // The AI's snapshot holds values that live in the state machine of the same entity, so reading
    // it must pass them on to that component.
    EXPECT_EQ(copy->GetComponent<Worm>()->GetRequestedDirection(), 3);
    EXPECT_TRUE(copy->GetComponent<Worm>()->IsRetreating());
    // Directions run from 1 to 4, so the reader has to refuse this byte even on a remote worm.
    bytes[1] = 9;
    EXPECT_FALSE(apply(bytes)) << "no direction 9";
}
}  // namespace
