#pragma once

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCoreObject.h"

// A repeating timer: each time its period has run out it reloads and calls its
// callbacks. Created and kept running by KyGameTimerManager.
class KyGameTimer : public KyCoreObject
{
public:
    using Callback = KyCallbackList<>::Callback;

    KyGameTimer() = default;

    // Counts dt down; at or below 0 the timer reloads to its period (the
    // overshoot is dropped, so one long step fires once) and fires.
    void Tick(float dt);

    bool AddCallback(Callback callback, void* userData) { return m_callbacks.Add(callback, userData); }
    bool RemoveCallback(Callback callback, void* userData) { return m_callbacks.Remove(callback, userData); }

    void Start(float period)
    {
        m_period = period;
        m_remaining = period;
        m_running = 1;
    }
    void Stop() { m_running = 0; }
    bool IsRunning() const { return m_running != 0; }
    float GetRemaining() const { return m_remaining; }
    float GetPeriod() const { return m_period; }

private:
    KyCallbackList<> m_callbacks;
    float m_remaining = 10.0f;
    float m_period = 10.0f;
    uint8_t m_running = 0;
};
