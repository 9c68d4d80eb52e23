#pragma once

#include <cstdint>

// One named thing a player can do. The owning pad feeds it its binding's level
// once per update; the action turns the level into edges. Game thread only.
class KyInputAction
{
public:
    virtual ~KyInputAction() = default;
    virtual void Reset();
    virtual void Update(float dt, bool down);
    virtual void ClearTransitions();

    uint32_t m_nameHash = 0xFFFFFFFFu;
    bool m_down = false;
    bool m_pressed = false;
    bool m_released = false;
};

// Completes once the input has been held for the hold time. Reports only in
// its own fields; the base flags stay false.
class KyInputActionHold : public KyInputAction
{
public:
    void Reset() override;
    void Update(float dt, bool down) override;
    void ClearTransitions() override;

    void SetHoldTime(float seconds) { m_holdTime = seconds > 0.0f ? seconds : 0.0f; }
    void RestartHold()
    {
        if (m_held)
            m_timeRemaining = m_holdTime;
    }
    // Elapsed hold time in seconds, capped at 1.
    float GetHoldProgress() const;
    void BlockUntilRelease() { m_blocked = true; }

    bool m_held = false;
    bool m_shortPress = false;
    bool m_holdComplete = false;
    bool m_blocked = false;
    float m_timeRemaining = 0.0f;
    float m_holdTime = 0.0f;

private:
    void StartHold();
};

// Fires on the press, then after the initial delay and every interval while
// the input stays down. Activated in an update when m_fired or m_repeated.
class KyInputActionRepeat : public KyInputAction
{
public:
    void Reset() override;
    void Update(float dt, bool down) override;
    void ClearTransitions() override;

    void SetRepeatTimes(float initialDelay, float repeatInterval);
    bool IsActivated() const { return m_fired || m_repeated; }

    bool m_held = false;
    bool m_fired = false;
    bool m_repeated = false;
    bool m_repeating = false;
    float m_countdown = 0.0f;
    float m_initialDelay = 0.0f;
    float m_repeatInterval = 0.0f;
};

// Radial dead zone: positions inside it read 0, the rest is rescaled so the
// edge of the zone reads 0 and full deflection reads 1.
struct KyAnalogStick
{
    void Update(float dt, float x, float y);

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_deadZone = 0.25f;
};
