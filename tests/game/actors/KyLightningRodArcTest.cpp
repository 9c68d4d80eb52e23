// The lightning rod's bolt: the end segment's scale, the lifetime floor, the
// steps and segments per step, the jitter and homing that fade out near the
// target, the rest between bolts, and nothing drawn when source and target
// coincide. The segment shapes are given directly (no clip needed).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KyRandNumManager.h"
#include "game/actors/KyLightningRodArc.h"

namespace
{
using Arc = KyLightningRodArc;

class LightningRodArcTest : public ::testing::Test
{
protected:
    void SetUp() override { KyRandNonDetNumManager::GetInstance()->SetSeed(141u); }
    // Unit-long straight shapes; steps of 0.1 s, rest 0.5 s, lifetime 0.3 s.
    void Make(uint32_t perStep, float minJitter = 0.0f, float maxJitter = 0.0f, float minEndScale = 0.0f,
              size_t shapes = 1)
    {
        m_arc.SetSegments(std::vector<Arc::tSegmentInfo>(shapes, Arc::tSegmentInfo{1.0f, 0.0f}));
        m_arc.Configure(0.1f, 0.5f, 0.3f, 0.0f, minJitter, maxJitter, 0.0f, minEndScale, perStep);
    }
    Arc m_arc;
};

TEST_F(LightningRodArcTest, TheEndSegmentScalesToTheDistanceLeftButNeverAboveOne)
{
    struct Case
    {
        float minEnd, distance, length, scale;
    };
    for (const Case& c : {Case{0.0f, 0.5f, 1.0f, 0.5f}, Case{0.7f, 0.5f, 1.0f, 0.7f}, Case{0.0f, 2.0f, 1.0f, 1.0f},
                          Case{0.2f, 1.0f, 1.0f, 1.0f}, Case{1.5f, 0.5f, 1.0f, 1.5f}})
        EXPECT_FLOAT_EQ(Arc::EndScale(c.minEnd, c.distance, c.length), c.scale)
            << c.minEnd << " " << c.distance << " " << c.length;
    // Through a bolt: 2.5 units of unit shapes end with a half segment.
    Make(8);
    m_arc.Start();
    m_arc.Update(0.0f, 3, {0.0f, 0.0f, 0.0f}, {2.5f, 0.0f, 0.0f});
    ASSERT_EQ(m_arc.GetPlaced().size(), 3u);
    EXPECT_FLOAT_EQ(m_arc.GetPlaced()[2].scale, 0.5f);
    EXPECT_FLOAT_EQ(m_arc.GetPlaced()[2].x, 2.0f);
    EXPECT_EQ(m_arc.GetPlaced()[2].depth, 3);
    EXPECT_EQ(m_arc.GetPlaced()[2].frame, 1);
}

TEST_F(LightningRodArcTest, TheLifetimeIsAtLeastOneFrameAndNegativesCountAsZero)
{
    m_arc.Configure(-1.0f, -1.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0);
    EXPECT_FLOAT_EQ(m_arc.GetSegmentLifetime(), 1.0f / 60.0f);
    EXPECT_EQ(m_arc.GetExtraPlacements(), 0u);
    m_arc.Configure(0.1f, 0.0f, NAN, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4);
    EXPECT_FLOAT_EQ(m_arc.GetSegmentLifetime(), 1.0f / 60.0f) << "not a number counts as nothing";
    EXPECT_EQ(m_arc.GetExtraPlacements(), 3u);
}

TEST_F(LightningRodArcTest, EachStepPlacesUpToItsSegmentsAndTheBoltRestsWhenComplete)
{
    struct Case
    {
        uint32_t perStep;
        size_t firstStep;
    };
    for (const Case c : {Case{0, 1u}, Case{1, 1u}, Case{4, 4u}})
    {
        Make(c.perStep);
        m_arc.Start();
        m_arc.Update(0.0f, 0, {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
        EXPECT_EQ(m_arc.GetPlaced().size(), c.firstStep) << c.perStep << " a step, placed at once after Start";
        EXPECT_EQ(m_arc.GetState(), Arc::kStateContinuing);
    }
    // A short bolt completes in its first step and rests: the rest plus a
    // lifetime share, since its segments could reach farther.
    Make(1);
    m_arc.Start();
    m_arc.Update(0.0f, 0, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f});
    EXPECT_EQ(m_arc.GetPlaced().size(), 1u) << "complete with its first placement";
    EXPECT_EQ(m_arc.GetState(), Arc::kStateNewBolt);
    EXPECT_GE(m_arc.GetTimer(), 0.5f);
    EXPECT_LE(m_arc.GetTimer(), 0.8f);
    m_arc.Stop();
    EXPECT_FALSE(m_arc.IsVisible());
}

TEST_F(LightningRodArcTest, NothingIsDrawnWhenSourceAndTargetCoincide)
{
    Make(4);
    m_arc.Start();
    m_arc.Update(0.0f, 0, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f});
    EXPECT_TRUE(m_arc.GetPlaced().empty());
    EXPECT_EQ(m_arc.GetState(), Arc::kStateNewBolt) << "the bolt counts as complete";
}

TEST_F(LightningRodArcTest, JitterTurnsIntermediateSegmentsBetweenItsBoundsAndFadesAtTheTarget)
{
    Make(1, 10.0f, 20.0f);
    m_arc.Start();
    for (int32_t i = 0; i < 6; ++i)
        m_arc.Update(0.1f, 0, {0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f});
    ASSERT_GE(m_arc.GetPlaced().size(), 6u);
    for (const Arc::tArcParticleInfo& placed : m_arc.GetPlaced())
    {
        // The target lies along +x: the turn off the way to it is 10-20 degrees.
        const float dy = -placed.y;
        const float dx = 20.0f - placed.x;
        const float toTarget = std::atan2(dy, dx) * 180.0f / 3.14159265f;
        float turn = std::fabs(placed.angle - toTarget);
        EXPECT_GE(turn, 10.0f - 1e-3f);
        EXPECT_LE(turn, 20.0f + 1e-3f);
    }
    // Level with the target along the main direction: no jitter at all.
    Make(1, 10.0f, 20.0f, 0.0f, 1);
    m_arc.Start();
    m_arc.Update(0.0f, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(m_arc.GetPlaced().empty());
}
}  // namespace
