#pragma once

#include <cstdint>

// A request to change the display mode or to reset the device. A new request
// asks for a window and nothing else; the window thread applies it.
struct KyDisplayChangeRequest
{
    enum Flags : uint8_t
    {
        kWindowMode = 1 << 0,    // the device is windowed
        kMaximised = 1 << 1,     // set by the window code when the window fills the desktop
        kFullscreen = 1 << 2,    // with kWindowMode: a borderless window covering the display
        kVerticalSync = 1 << 3,
    };

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint8_t m_flags = kWindowMode;  // bits 4-7 are carried along untouched
    int32_t m_refreshRate = 0;
    int32_t m_antialiasingMode = 0;
    int32_t m_antialiasingLevel = 0;

    bool IsWindowMode() const { return (m_flags & kWindowMode) != 0; }
    bool IsMaximised() const { return (m_flags & kMaximised) != 0; }
    bool IsFullscreen() const { return (m_flags & kFullscreen) != 0; }
    bool IsVerticalSync() const { return (m_flags & kVerticalSync) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag); }
};
