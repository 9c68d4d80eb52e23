/*
 * Works out ballistic arcs with y growing downwards: a full launch from start to target, and the
 * apex reached from a given upward speed.
 */
#include "engine/physics/KyLaunchDataTypes.h"

#include <cmath>

namespace KyLaunchDataTypes
{
LaunchDataCalculationResults CalcLaunch(const LaunchDataForLaunchCalculation& data, float gravityY)
{
    LaunchDataCalculationResults result;
    if (!(gravityY > 0.0f))
        return result;
    const float apexY = data.targetY - data.apexHeight;
    const float rise = data.startY - apexY;  // how far the start lies below the apex
    if (rise > 0.0f)
    {
        // Speed squared is 2 * gravity * rise: with start and target at y 0, apex height 3.5 and
        // gravity 28, the speed is -14 and rise and fall take 0.5 each.
        result.velocityY = -std::sqrt(2.0f * gravityY * rise);
        result.riseTime = -result.velocityY / gravityY;
    }
    // A flat launch falls from its start, not from the apex.
    const float fall = data.targetY - (rise > 0.0f ? apexY : data.startY);
    result.fallTime = fall > 0.0f ? std::sqrt(2.0f * fall / gravityY) : 0.0f;
    result.totalTime = result.riseTime + result.fallTime;
    result.midX = 0.5f * (data.startX + data.targetX);
    if (result.totalTime > 0.0f)
        result.velocityX = (data.targetX - data.startX) / result.totalTime;
    return result;
}

float CalcApexHeight(float startHeight, float initialVerticalSpeed, float gravityY)
{
    if (!(gravityY > 0.0f) || initialVerticalSpeed >= 0.0f)
        return startHeight;
    return startHeight - initialVerticalSpeed * initialVerticalSpeed / (2.0f * gravityY);
}
}  // namespace KyLaunchDataTypes
