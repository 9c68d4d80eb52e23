/*
 * Checks the helpers that place a particle just outside an edge of a rectangle and turn its
 * velocity inward. Random placement is judged over 2000 rounds by its bounds and its spread, while
 * the draw counter of the shared random number manager shows which calls must draw nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyRandNumManager.h"
#include "game/components/KyParticleEdgeSpawn.h"

TEST(ParticleEdgeSpawn, ParticlesEnterFromOutsideEachEdgeMovingInward)
{
    using namespace KyParticleUtil;
    const EdgeRect view{0.0f, 0.0f, 1280.0f, 720.0f};
    const float margin[2] = {10.0f, 10.0f};
    const float none[2] = {0.0f, 0.0f};
    // The extremes start inverted, so the first draw replaces them.
    float seenMin[2] = {1e9f, 1e9f};
    float seenMax[2] = {-1e9f, -1e9f};
    for (int i = 0; i < 2000; ++i)
    {
        float left[2] = {0.0f, 0.0f};
        float leftVelocity[2] = {-5.0f, 3.0f};
        // x becomes 0 - 10 = -10 and y lies between -10 and 720 + 10 = 730. Only the velocity
        // across the edge flips, from -5 to 5.
        PlaceOnLeftEdge(view, margin, false, none, none, left, leftVelocity);
        EXPECT_FLOAT_EQ(left[0], -10.0f);
        EXPECT_GE(left[1], -10.0f);
        EXPECT_LE(left[1], 730.0f);
        EXPECT_FLOAT_EQ(leftVelocity[0], 5.0f);
        EXPECT_FLOAT_EQ(leftVelocity[1], 3.0f);

        float bottom[2] = {0.0f, 0.0f};
        float bottomVelocity[2] = {-5.0f, 3.0f};
        // y grows downward, so 730 is below the view and moving inward means a negative y
        // velocity.
        PlaceOnBottomEdge(view, margin, false, none, none, bottom, bottomVelocity);
        EXPECT_FLOAT_EQ(bottom[1], 730.0f);
        EXPECT_GE(bottom[0], -10.0f);
        EXPECT_LE(bottom[0], 1290.0f);
        EXPECT_FLOAT_EQ(bottomVelocity[0], -5.0f);
        EXPECT_FLOAT_EQ(bottomVelocity[1], -3.0f);
        seenMin[0] = std::min(seenMin[0], bottom[0]);
        seenMax[0] = std::max(seenMax[0], bottom[0]);
        seenMin[1] = std::min(seenMin[1], left[1]);
        seenMax[1] = std::max(seenMax[1], left[1]);
    }
    // The draws spread over the edge rather than sitting at one end.
    EXPECT_LT(seenMin[0], 100.0f);
    EXPECT_GT(seenMax[0], 1180.0f);
    EXPECT_LT(seenMin[1], 60.0f);
    EXPECT_GT(seenMax[1], 660.0f);

    // Right edge with extents; keep-position leaves the coordinate along the edge and draws nothing.
    const float high[2] = {4.0f, 6.0f};
    const float low[2] = {2.0f, 3.0f};
    float right[2] = {0.0f, 123.0f};
    float rightVelocity[2] = {7.0f, 0.0f};
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    const uint32_t draws = random->GetDrawCount();
    PlaceOnRightEdge(view, margin, true, high, low, right, rightVelocity);
    // 1280 + 10 - 4 = 1286: the right edge takes off the x of high, not that of low.
    EXPECT_FLOAT_EQ(right[0], 1286.0f);
    EXPECT_FLOAT_EQ(right[1], 123.0f);
    EXPECT_FLOAT_EQ(rightVelocity[0], -7.0f);
    EXPECT_EQ(random->GetDrawCount(), draws);

    // An empty range along the edge gives its end without a draw.
    const EdgeRect line{0.0f, 5.0f, 100.0f, 5.0f};
    float flat[2] = {0.0f, 0.0f};
    float flatVelocity[2] = {0.0f, 0.0f};
    PlaceOnLeftEdge(line, none, false, none, none, flat, flatVelocity);
    EXPECT_FLOAT_EQ(flat[1], 5.0f);
    EXPECT_EQ(random->GetDrawCount(), draws);
    // Plainly negating a zero velocity would give -0.0, which compares equal to 0, so the sign bit
    // is checked.
    EXPECT_FALSE(std::signbit(flatVelocity[0]));
}
