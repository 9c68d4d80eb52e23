/*
 * Keeps the ready countdown as two floats and a pause flag: SetTime starts it, Tick lowers it, and
 * Stop zeroes both times, leaving it neither active nor expired.
 */
#pragma once

#include <algorithm>

#include "engine/ui/KyGameMenuReadyTimer.h"

// The staging countdown as the game's item behaves: Tick counts the remaining
// time down unless paused, never below 0.
class KyReadyTestCountdown : public IKyReadyCountdown
{
public:
    void Tick(float dt) override
    {
        // Clamping makes an overshoot land on exactly 0, which the equality test in IsExpired
        // relies on: 0.3 left and a step of 0.5 give 0.
        if (!m_paused)
            m_remaining = std::max(0.0f, m_remaining - dt);
    }
    void Render(KyRenderer*, KyRenderContext*, float, float) override {}
    float GetRemaining() const override { return m_remaining; }
    void SetRemaining(float seconds) override { m_remaining = seconds; }
    bool IsActive() const override { return m_total > 0.0f; }
    bool IsExpired() const override { return m_total > 0.0f && m_remaining == 0.0f; }
    void Pause() override { m_paused = true; }
    void Resume() override { m_paused = false; }
    bool IsPaused() const override { return m_paused; }
    void SetTime(float seconds) override { m_total = m_remaining = seconds; }
    void Stop() override { m_total = m_remaining = 0.0f; }

    float m_total = 0.0f;
    float m_remaining = 0.0f;
    bool m_paused = false;
};
