#pragma once

#include <cstdint>

// One pointer sample handed to the gesture recognisers.
struct PlatformGestureData
{
    enum Phase : uint8_t
    {
        kPhaseNone = 0,
        kPhaseDown = 1,
        kPhaseUp = 2,
        kPhaseMove = 3,
        kPhaseWheel = 4,
    };
    enum Button : uint8_t
    {
        kButtonNone = 0,
        kButtonLeft = 1,
        kButtonRight = 2,
        kButtonMiddle = 3,
        kButtonExtra1 = 4,
        kButtonExtra2 = 5,
    };

    uint8_t m_phase = kPhaseNone;
    uint8_t m_button = kButtonNone;
    uint16_t m_keyState = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;

    // Fills the sample from a window mouse message (Windows message numbers)
    // and its key-state word; an unknown message gives phase and button 0
    // and logs "unsupported action 0x%x".
    void SetAction(uint32_t message, uint32_t keyState, float x, float y);
};
