#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItem.h"

class KyMenuItemImage;

// The countdown of the pre-mission screens and the story's exit vote: the
// clip "ui_playersetup.timer" with two digits and a clock that sweeps once a
// second. It only counts and draws; its owner starts it (SetTime), polls
// IsActive and IsExpired, and on a client copies the host's remaining time
// and pause flag into it. The digits show one more than the whole seconds
// left (9.25 s shows 10, an expired timer 01).
class KyPlayerSetupTimerMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "ui_playersetup.timer";

    KyPlayerSetupTimerMenuItem();
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Destroy() override;

    // Starts (or restarts) the countdown; 0 leaves the timer unused.
    void SetTime(float seconds)
    {
        m_totalTime = seconds;
        m_remainingTime = seconds;
    }
    void Reset()
    {
        m_totalTime = 0.0f;
        m_remainingTime = 0.0f;
    }
    bool IsActive() const { return m_totalTime > 0.0f; }
    bool IsExpired() const { return m_totalTime > 0.0f && m_remainingTime == 0.0f; }
    float GetRemainingTime() const { return m_remainingTime; }
    void SetRemainingTime(float seconds) { m_remainingTime = seconds; }
    void Pause() { m_paused = true; }
    void Resume() { m_paused = false; }
    bool IsPaused() const { return m_paused; }

    // The shown number: the whole seconds left plus one.
    int32_t GetShownNumber() const { return m_shownNumber; }
    KyMenuItemImage* GetImage() const { return m_image; }

private:
    void SetDigits(int32_t number);

    KyMenuItemImage* m_image = nullptr;
    float m_totalTime = 0.0f;
    float m_remainingTime = 0.0f;
    bool m_paused = false;
    int32_t m_shownNumber = 0;
};
