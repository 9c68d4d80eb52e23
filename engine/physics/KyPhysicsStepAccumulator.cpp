#include "engine/physics/KyPhysicsStepAccumulator.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/physics/KyPhysicsManager.h"

static_assert(KyPhysicsStepAccumulator::kMaxStepTranslation == b2_maxTranslation);

int32_t KyPhysicsStepAccumulator::Advance(KyPhysicsManager* manager, float dt, bool paused, int32_t holdCounter)
{
    if (paused || holdCounter > 0 || manager == nullptr)
        return 0;
    // A broken frame time must not stall or flood the world.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    m_accumulated += std::min(dt, kMaxTickTime);
    int32_t steps = 0;
    while (m_accumulated >= kStepTime && steps < kMaxStepsPerTick)
    {
        manager->Step(kStepTime, kVelocityIterations, kPositionIterations);
        m_accumulated -= kStepTime;
        ++steps;
    }
    // Rounding can leave more than one step after the cap; never carry a
    // backlog into the next tick.
    if (m_accumulated >= kStepTime)
        m_accumulated = std::fmod(m_accumulated, kStepTime);
    if (steps > 0)
        manager->FinishSteps();
    return steps;
}
