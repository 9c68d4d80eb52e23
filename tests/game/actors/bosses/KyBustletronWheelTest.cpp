// The Bustletron's wheel: its segments and seats, the spine's bounds, flip
// and solved chain, and its stop at a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/actors/bosses/KyBustleWheelSpine.h"
#include "game/actors/bosses/KyBustletronWheelComponent.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"

// Named: the unity build joins this file with the other bosses' tests.
namespace BustleWheelTests
{
using Wheel = KyBustletronWheelComponent;
using Spine = KyBustleWheelSpine;
constexpr float kDt = 1.0f / 60.0f;

std::string WheelXml(int joints)
{
    std::string xml = "<bustletronwheel serial='2'><joints>";
    for (int i = 0; i < joints; ++i)
        xml += "<joint><offset><x>0</x><y>-0.5</y></offset><angle>0</angle><minlimit>-20</minlimit>"
               "<maxlimit>20</maxlimit><dampening>0.5</dampening></joint>";
    return xml + "</joints></bustletronwheel>";
}

// The wheel with the game's own segment clips.
class BustleWheelTest : public KyMechBossTest::MechBossFixture
{
protected:
    KyEntity* MakeWheel(int joints, const Math::KyVector2& at = {0.0f, 0.0f}) { return MakeBoss(WheelXml(joints), at); }
    static Wheel* WheelOf(KyEntity* wheel) { return wheel->GetComponent<Wheel>(); }
    static void PostTick(KyEntity* wheel, bool skip = false)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kDt);
        tick.SetResult(skip);
        WheelOf(wheel)->HandleMessage(tick);
    }
    static void Alter(KyEntity* wheel, bool add, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            KyBustleWheelMessage::AlterSegment(wheel->GetHandle(), add, false);
    }
};

TEST_F(BustleWheelTest, AFreshWheelHasNoSegmentsItsJointsBoundTheStackAndTheSeatsFollowTheTop)
{
    KyEntity* wheel = MakeWheel(7, {2.0f, 1.0f});
    uint32_t count = 99;
    uint32_t maximum = 0;
    ASSERT_TRUE(KyBustleWheelMessage::QuerySegmentCount(wheel->GetHandle(), count, maximum));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(maximum, 7u);
    // Without segments both seats are the spine root (no graphic: 1.25 above the wheel).
    PostTick(wheel);
    KyBustleWheelSeatInfo seat;
    ASSERT_TRUE(KyBustleWheelMessage::QuerySeatInfo(wheel->GetHandle(), seat));
    EXPECT_FLOAT_EQ(seat.seat1.x, 2.0f);
    EXPECT_FLOAT_EQ(seat.seat1.y, -0.25f);
    EXPECT_FLOAT_EQ(seat.seat2.y, -0.25f);
    // One segment: seat 2 stays at the root, seat 1 is the segment's top.
    Alter(wheel, true);
    PostTick(wheel);
    ASSERT_TRUE(KyBustleWheelMessage::QuerySeatInfo(wheel->GetHandle(), seat));
    EXPECT_FLOAT_EQ(seat.seat2.y, -0.25f);
    EXPECT_NEAR(seat.seat1.y, -0.75f, 1e-4f);
    // An eighth add beyond seven joints changes nothing; every segment has its clip.
    Alter(wheel, true, 7);
    ASSERT_TRUE(KyBustleWheelMessage::QuerySegmentCount(wheel->GetHandle(), count, maximum));
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(WheelOf(wheel)->GetSegmentClipCount(), 7u);
    Alter(wheel, false, 9);
    ASSERT_TRUE(KyBustleWheelMessage::QuerySegmentCount(wheel->GetHandle(), count, maximum));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WheelOf(wheel)->GetSegmentClipCount(), 0u);
}

TEST_F(BustleWheelTest, TheLateralOffsetStaysWithinTheCountTimesThreeQuartersOverEight)
{
    for (int n : {1, 3, 7, 16})
    {
        Spine spine;
        for (int i = 0; i < n; ++i)
            spine.AddSegment({0.0f, -0.5f}, 0.0f, -20.0f, 20.0f, 0.5f);
        const float limit = float(n) * 0.75f / 8.0f;
        spine.SetLean(-100.0f);
        spine.Update(kDt);
        EXPECT_FLOAT_EQ(spine.GetLateralOffset(), -limit) << n;
        for (int i = 0; i < 30; ++i)
        {
            spine.AddImpulse(1000.0f);
            spine.Update(kDt);
            EXPECT_LE(std::fabs(spine.GetLateralOffset()), limit + 1e-6f) << n;
        }
        EXPECT_FLOAT_EQ(spine.GetLateralOffset(), limit) << n;
    }
}

TEST_F(BustleWheelTest, AFlipMirrorsTheSpineAndBlendsBackOverAQuarterSecond)
{
    KyEntity* wheel = MakeWheel(3);
    Alter(wheel, true, 3);
    PostTick(wheel);
    const std::vector<Spine::Segment> before = WheelOf(wheel)->GetSpine().GetSegments();
    ASSERT_GT(wheel->GetScale().x, 0.0f);
    // Standing, a drive with the other facing turns the wheel round.
    KyBustleWheelMessage::Drive(wheel->GetHandle(), 0, 1, 1.0f, false);
    EXPECT_LT(wheel->GetScale().x, 0.0f);
    PostTick(wheel);
    const KyBustleWheelSpine& spine = WheelOf(wheel)->GetSpine();
    EXPECT_FLOAT_EQ(spine.GetFlipProgress(), 1.0f);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(spine.GetSegments()[i].previous.x, -before[i].position.x, 1e-4f) << i;
    int ticks = 0;
    while (spine.GetFlipProgress() > 0.0f && ticks < 100)
    {
        PostTick(wheel);
        ++ticks;
    }
    // 0.25 s: 15 ticks at 60 a second, or one more for the rounding of the steps.
    EXPECT_GE(ticks, 15);
    EXPECT_LE(ticks, 16);
}

TEST_F(BustleWheelTest, AWheelDrivenIntoTheWallItTouchesStopsAtOnce)
{
    const struct
    {
        float normalX;
        bool touching;
        float target;
        float wantTarget, wantStep;
    } cases[] = {
        {1.0f, true, -3.0f, 0.0f, 64.0f},   // wall on its left, driving left
        {-1.0f, true, 3.0f, 0.0f, 64.0f},   // wall on its right, driving right
        {1.0f, true, 3.0f, 3.0f, 0.5f},     // driving away from the wall
        {0.0f, false, -3.0f, -3.0f, 0.5f},  // no wall
    };
    for (const auto& c : cases)
    {
        float target = c.target;
        float step = 0.0f;
        Wheel::DriveStep(c.normalX, c.touching, target, step, 30.0f, kDt);
        EXPECT_FLOAT_EQ(target, c.wantTarget) << c.normalX << " " << c.target;
        EXPECT_FLOAT_EQ(step, c.wantStep) << c.normalX << " " << c.target;
    }
}

// Three segments bent 10, -5 and 0 degrees, leaning 0.2 to the side: the
// chain after one update (16 solver passes and the inertia step) and its
// placements, as worked out apart from the game's code.
TEST_F(BustleWheelTest, TheSpineSolvesToItsGoldenChainAndPlacements)
{
    Spine spine;
    for (float joint : {10.0f, -5.0f, 0.0f})
        spine.AddSegment({0.0f, -0.5f}, joint, -20.0f, 20.0f, 0.5f);
    spine.SetLean(0.2f);
    spine.Update(kDt);
    const float positions[3][3] = {
        {0.085604f, -0.492618f, -80.09462f}, {0.114743f, -0.993533f, -89.43853f}, {0.336102f, -1.460122f, -72.83368f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(spine.GetSegments()[i].position.x, positions[i][0], 1e-4f) << i;
        EXPECT_NEAR(spine.GetSegments()[i].position.y, positions[i][1], 1e-4f) << i;
        EXPECT_NEAR(spine.GetSegments()[i].angle, positions[i][2], 1e-3f) << i;
    }
    std::vector<Spine::Placement> placements;
    spine.GetPlacements(placements);
    const float expected[4][3] = {
        {0.0f, 0.0f, 9.85806f}, {0.085604f, -0.492617f, 3.32917f}, {0.114640f, -0.991774f, 20.0f}, {0.285650f, -1.461620f, 0.0f}};
    ASSERT_EQ(placements.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(placements[i].x, expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(placements[i].y, expected[i][1], 1e-4f) << i;
        EXPECT_NEAR(placements[i].rotation, expected[i][2], 1e-3f) << i;
    }
}
}  // namespace BustleWheelTests
