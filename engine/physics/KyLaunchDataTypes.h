#pragma once

#include <cstdint>

// Ballistic jumps from a start point to a target point over an apex: what a
// jumping body asks for ("SendAimedJump") and the launch that reaches it
// ("SendInitJumpData"). World y grows downwards; the apex height is how far the
// top of the arc lies above the target point.
namespace KyLaunchDataTypes
{
struct LaunchDataForLaunchCalculation
{
    float startX = 0.0f;
    float startY = 0.0f;
    float targetX = 0.0f;
    float targetY = 0.0f;
    float apexHeight = 0.0f;
    uint8_t flag = 0;

    // The arc's top lies above the start point (target y - start y - apex < 0).
    bool IsValid() const { return targetY - startY - apexHeight < 0.0f; }
};

struct LaunchDataCalculationResults
{
    float totalTime = 0.0f;
    float velocityX = 0.0f;  // horizontal launch speed
    float velocityY = 0.0f;  // initial vertical speed (negative is up)
    float riseTime = 0.0f;
    float fallTime = 0.0f;
    float midX = 0.0f;
    float acceleration = 0.0f;  // the jumping body's horizontal acceleration
};

// The launch under gravity gravityY (> 0, downwards) that passes the apex
// halfway across and lands on the target. A start below the apex rises
// first; a start at or above it launches flat (vertical speed 0). A gravity
// that is not positive gives an empty result.
LaunchDataCalculationResults CalcLaunch(const LaunchDataForLaunchCalculation& data, float gravityY = 28.0f);
// How high a body launched at initialVerticalSpeed (negative is up) rises
// above startHeight: the y of its apex.
float CalcApexHeight(float startHeight, float initialVerticalSpeed, float gravityY = 28.0f);
}  // namespace KyLaunchDataTypes
