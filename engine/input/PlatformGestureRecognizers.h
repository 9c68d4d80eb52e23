#pragma once

#include <cstdint>

#include "engine/input/KyGestureRecognizer.h"

// Taps of one button: a number of presses and releases near the first press,
// each press opening a 0.2 s window. With the wait flag the gesture is
// recognised when the window runs out; without it at the release that
// completes the taps.
class PlatformGestureTap : public KyGestureRecognizer
{
public:
    static constexpr float kTapWindow = 0.2f;

    PlatformGestureTap(uint32_t requiredTaps, uint8_t button) : m_requiredTaps(requiredTaps), m_button(button) {}

    void Update(float dt) override;
    void Reset() override;
    bool ProcessData(const PlatformGestureData& data) override;

    void SetWait(bool wait) { m_wait = wait; }
    bool GetWait() const { return m_wait; }
    // A squared distance in window pixels.
    void SetMovementTolerance(float squaredPixels) { m_tolerance = squaredPixels; }
    float GetX() const { return m_firstX; }
    float GetY() const { return m_firstY; }

private:
    bool WithinTolerance(const PlatformGestureData& data) const;

    uint32_t m_requiredTaps;
    uint8_t m_button;
    int32_t m_presses = 0;
    int32_t m_releases = 0;
    float m_window = 0.0f;
    bool m_wait = true;
    float m_tolerance = 16.0f;
    float m_firstX = 0.0f;
    float m_firstY = 0.0f;
};

// A held button: began on the press, in progress every update while held,
// ended on the release (cancelled when it moved beyond a limit, if one is set).
class PlatformGesturePress : public KyGestureRecognizer
{
public:
    explicit PlatformGesturePress(uint8_t button) : m_button(button) {}

    void Update(float dt) override;
    void Reset() override;
    bool ProcessData(const PlatformGestureData& data) override;

    // A squared distance; 0 or less: no limit.
    void SetMovementLimit(float squaredPixels) { m_limit = squaredPixels; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetHeldTime() const { return m_heldTime; }

private:
    bool WithinLimit(const PlatformGestureData& data) const;

    uint8_t m_button;
    float m_startX = 0.0f;
    float m_startY = 0.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    bool m_pressed = false;
    float m_heldTime = -1.0f;
    float m_limit = -1.0f;
};

// Pointer moves of more than 5 pixels from the last reported position.
class PlatformGestureMove : public KyGestureRecognizer
{
public:
    static constexpr float kMinDistance = 5.0f;

    bool ProcessData(const PlatformGestureData& data) override;
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
};
