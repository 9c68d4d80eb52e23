#pragma once

#include <cstdint>

#include "platform/gfx/PlatformGfxTypes.h"

// The static vertices of a vector mesh on the device: 12 bytes each (x, y and
// a value the mesh shaders read).
class PlatformVertexBuffer
{
public:
    static constexpr uint32_t kVertexSize = 12;

    PlatformVertexBuffer() = default;
    ~PlatformVertexBuffer();
    PlatformVertexBuffer(const PlatformVertexBuffer&) = delete;
    PlatformVertexBuffer& operator=(const PlatformVertexBuffer&) = delete;

    // Replaces the buffer with count vertices; false (logged, count 0) when
    // the device makes none, a count of 0 included.
    bool Create(uint32_t count, const void* vertices);
    PlatformGfxId GetBuffer() const { return m_buffer; }
    uint32_t GetCount() const { return m_count; }

private:
    void Free();

    PlatformGfxId m_buffer = 0;
    uint32_t m_count = 0;
};

// The 16-bit indices of a vector mesh on the device.
class PlatformIndexBuffer
{
public:
    PlatformIndexBuffer() = default;
    ~PlatformIndexBuffer();
    PlatformIndexBuffer(const PlatformIndexBuffer&) = delete;
    PlatformIndexBuffer& operator=(const PlatformIndexBuffer&) = delete;

    // Replaces the buffer with count indices; a count of 0 leaves no buffer
    // and succeeds. False (logged) when the device makes none.
    bool Create(uint32_t count, const uint16_t* indices);
    PlatformGfxId GetBuffer() const { return m_buffer; }
    uint32_t GetCount() const { return m_count; }

private:
    void Free();

    PlatformGfxId m_buffer = 0;
    uint32_t m_count = 0;
};
