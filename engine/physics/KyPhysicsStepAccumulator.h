#pragma once

#include <cstdint>

class KyPhysicsManager;

// The game tick's fixed-step clock: a tick adds its time (at most 1 s), then
// the world steps 1/60 s at a time while a whole step is accumulated; the
// remainder carries into the next tick. Single-precision throughout, so every
// peer counts the same steps.
class KyPhysicsStepAccumulator
{
public:
    static constexpr float kStepTime = 0.016666668f;
    static constexpr float kMaxTickTime = 1.0f;
    static constexpr int32_t kVelocityIterations = 16;
    static constexpr int32_t kPositionIterations = 16;
    static constexpr int32_t kMaxStepsPerTick = 60;
    // The most a body moves in one step is Box2D's translation limit (two
    // units): the fastest speed a body of the world has.
    static constexpr float kMaxStepTranslation = 2.0f;
    static constexpr float kMaxBodySpeed = kMaxStepTranslation / kStepTime;

    // Steps the manager as the tick allows and finishes the steps when at least
    // one ran; returns the number of steps. A paused tick, a held physics
    // (hold counter above 0) or a missing manager leaves the accumulator as it
    // is and steps nothing.
    int32_t Advance(KyPhysicsManager* manager, float dt, bool paused = false, int32_t holdCounter = 0);

    float GetAccumulated() const { return m_accumulated; }
    void Reset() { m_accumulated = 0.0f; }

private:
    float m_accumulated = 0.0f;
};
