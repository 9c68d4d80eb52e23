// The drone: its figure-of-eight path, the step it may take in one tick, the
// path centre above the ground, its creation data, the objectives' queries
// and its two-state body.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/machines/KyDroneAiComponent.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KyCurrentLevelRange.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
// The expected speeds below rest on this tick: a step of 0.3125 in 1/60 s is 18.75 units a second.
constexpr float kDroneDt = 1.0f / 60.0f;

class DroneTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // The fixed seed makes the drone's random draws, such as its height, the same from run to
        // run.
        KyRandNumManager::GetInstance()->SetSeed(77u);
        KyLevelUtils::SetLevelPlayTime(0.0f);
    }
    void TearDown() override
    {
        // The level play time is set through a static call and outlives the fixture, so it is put
        // back to zero for whichever test runs next.
        KyLevelUtils::SetLevelPlayTime(0.0f);
        ComponentCollisionFixture::TearDown();
    }
    // The settings are spliced in as child elements of droneai, so an empty string leaves the
    // component on its defaults. The circle's mask names terrain alone.
    KyEntity* MakeDrone(const std::string& settings, const Math::KyVector2& at)
    {
        return Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                     "<shapes><shape><primary>true</primary><category>misc</category><mask>terrain</mask>"
                     "<type>circle</type><radius>0.3</radius></shape></shapes></collision>"
                     "<droneai serial='2'>" +
                         settings + "</droneai><dronestatemachine serial='3'/>",
                     at);
    }
};

TEST(DronePath, AFigureOfEightSwingingSidewaysAtTwiceTheVerticalRate)
{
    struct Case
    {
        // The rows fit x = 10 + 0.75 sin(2a) and y = -4 + 2 sin(a). At a quarter of pi the
        // sideways swing is already at its full 0.75 while the height is at 2 * 0.7071; at half pi
        // x is back on the centre and y at its extreme.
        float angle, x, y;
    } cases[] = {{0.0f, 10.0f, -4.0f},
                 {0.7853982f, 10.0f + 0.75f, -4.0f + 2.0f * 0.70710677f},
                 {1.5707964f, 10.0f, -2.0f},
                 {2.3561945f, 10.0f - 0.75f, -4.0f + 2.0f * 0.70710677f},
                 {4.712389f, 10.0f, -6.0f}};
    for (const Case& c : cases)
    {
        float x = 0.0f, y = 0.0f;
        KyDroneAiComponent::PathPoint(10.0f, -4.0f, 2.0f, c.angle, x, y);
        EXPECT_NEAR(x, c.x, 1e-5f) << c.angle;
        EXPECT_NEAR(y, c.y, 1e-5f) << c.angle;
    }
}

TEST_F(DroneTest, ThePathCentreSitsAboveTheGroundOrTheDronesOwnHeight)
{
    // Equal minimum and maximum heights take the chance out of the height. As y grows downwards,
    // two above ground at 3 is 3 - 2 = 1.
    KyEntity* drone = MakeDrone("<minheight>2</minheight><maxheight>2</maxheight>", {1.0f, 0.0f});
    auto* ai = drone->GetComponent<KyDroneAiComponent>();
    ai->SetUpPath(1.0f, 0.0f, 3.0f);
    EXPECT_FLOAT_EQ(ai->GetCentreX(), 1.0f);
    EXPECT_FLOAT_EQ(ai->GetCentreY(), 1.0f) << "two above the ground at 3";
    EXPECT_GE(ai->GetPhase(), 0.0f);
    EXPECT_LE(ai->GetPhase(), 6.2831855f);

    // Above no ground: the creation height minus the chosen height, between
    // "minheight" and "maxheight".
    KyEntity* high = MakeDrone("<minheight>4</minheight><maxheight>6</maxheight>", {100.0f, -7.0f});
    const auto* highAi = high->GetComponent<KyDroneAiComponent>();
    // No SetUpPath call is made here, so this centre comes from creation alone: -7 - 6 = -13 at
    // the highest and -7 - 4 = -11 at the lowest.
    EXPECT_GE(highAi->GetCentreY(), -13.0f - 1e-4f);
    EXPECT_LE(highAi->GetCentreY(), -11.0f + 1e-4f);
}

TEST_F(DroneTest, OneTickMovesAtMostFiveSixteenthsOfAUnitTowardsThePath)
{
    // With no height the centre starts at the drone's own place, and a path of size zero at phase
    // 0 keeps the goal on the centre, so the step is measured against a fixed point.
    KyEntity* drone = MakeDrone("<minheight>0</minheight><maxheight>0</maxheight><pathsize>0</pathsize>", {0.0f, 0.0f});
    auto* ai = drone->GetComponent<KyDroneAiComponent>();
    // The centre one unit to the right: clamped to 0.3125 in a tick of 1/60.
    KyMemoryOutputStream out;
    // The creation data is three floats as raw bits, in the order centre x, centre y, phase.
    out.WriteU32(std::bit_cast<uint32_t>(1.0f));
    out.WriteU32(std::bit_cast<uint32_t>(0.0f));
    out.WriteU32(std::bit_cast<uint32_t>(0.0f));
    KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
    ASSERT_TRUE(ai->FromSnapshot(in));
    ai->Tick(kDroneDt);
    // The goal is 1 away but the step is cut to 0.3125, and 0.3125 * 60 = 18.75.
    EXPECT_NEAR(ai->GetLastVelocityX(), 18.75f, 1e-3f);
    EXPECT_NEAR(ai->GetLastVelocityY(), 0.0f, 1e-5f);
    // Close by, the whole way in one tick.
    drone->SetPosition(0.9f, 0.0f);
    // Physics is not stepped in this test, so the drone was placed by hand. The 0.1 left is under
    // the 0.3125 limit and is covered whole, giving 6 units a second.
    ai->Tick(kDroneDt);
    EXPECT_NEAR(ai->GetLastVelocityX(), 0.1f * 60.0f, 1e-3f);
}

TEST_F(DroneTest, CreationDataCarriesTheCentreAndPhaseAndRefusesWhatIsNotANumber)
{
    KyEntity* drone = MakeDrone("", {2.0f, -1.0f});
    auto* ai = drone->GetComponent<KyDroneAiComponent>();
    EXPECT_TRUE(ai->HasCreationData());
    KyMemoryOutputStream full;
    // With 0 as the second argument nothing is written and false comes back; with 2 the twelve
    // bytes of creation data follow.
    EXPECT_FALSE(ai->ToSnapshot(full, 0));
    EXPECT_EQ(full.GetSize(), 0u);
    KyMemoryOutputStream creation;
    ASSERT_TRUE(ai->ToSnapshot(creation, 2));
    ASSERT_EQ(creation.GetSize(), 12u);

    // The copy starts 48 units away, so its own centre x would differ; a match shows that the
    // values came from the stream.
    KyEntity* copy = MakeDrone("", {50.0f, -1.0f});
    auto* copyAi = copy->GetComponent<KyDroneAiComponent>();
    KyMemoryInputStream in(creation.GetData(), 12u);
    ASSERT_TRUE(copyAi->FromSnapshot(in));
    EXPECT_EQ(copyAi->GetCentreX(), ai->GetCentreX());
    EXPECT_EQ(copyAi->GetCentreY(), ai->GetCentreY());
    EXPECT_EQ(copyAi->GetPhase(), ai->GetPhase());

    std::vector<uint8_t> bad(12, 0);
    const uint32_t nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    // Bytes 4 to 7 are the second float, the centre y, written lowest byte first. The other two
    // floats read as a valid 0, so this one alone causes the refusal.
    for (int32_t i = 0; i < 4; ++i)
        bad[size_t(4 + i)] = uint8_t(nan >> (8 * i));
    KyMemoryInputStream badIn(bad.data(), 12u);
    EXPECT_FALSE(copyAi->FromSnapshot(badIn));
    EXPECT_EQ(copyAi->GetCentreY(), ai->GetCentreY()) << "the path stays";
}

TEST_F(DroneTest, TheObjectivesHearThePathCentreAndThatTheDroneNeverStandsStill)
{
    KyEntity* drone = MakeDrone("<minheight>3</minheight><maxheight>3</maxheight>", {4.0f, -2.0f});
    const auto* ai = drone->GetComponent<KyDroneAiComponent>();
    // Moving the drone off its path separates the two possible answers: the centre stays at (4,
    // -5), while the body is at (7, -9).
    drone->SetPosition(7.0f, -9.0f);
    // The message carries a pointer to this vector and the answer is written into it; z starts at
    // 5 to show that it is set to 0.
    Math::KyVector3 compass(0.0f, 0.0f, 5.0f);
    KyEntityMessage where(KyHash::Compute("QueryOverrideCompassTargetWorldPosition"));
    where.SetArgument(&compass);
    EXPECT_EQ(drone->HandleMessage(where), kMsgResultHandled);
    EXPECT_FLOAT_EQ(compass.x, ai->GetCentreX());
    EXPECT_FLOAT_EQ(compass.y, ai->GetCentreY());
    EXPECT_FLOAT_EQ(compass.z, 0.0f);

    KyEntityMessage stationary(KyHash::Compute("QueryStationary"));
    // Starting from true means that a handler which left the argument alone would fail the test.
    stationary.SetArgument(true);
    EXPECT_EQ(drone->HandleMessage(stationary), kMsgResultHandled);
    EXPECT_FALSE(stationary.GetArgument<bool>());

    // No tick has run since creation, so the change to the flying state must already have happened
    // by then.
    const auto* body = drone->GetComponent<KyDroneStateMachineComponent>();
    ASSERT_NE(body->GetTopStateName(), nullptr);
    EXPECT_STREQ(body->GetTopStateName(), "FlyState") << "the spawn state hands over at once";
}
}  // namespace
