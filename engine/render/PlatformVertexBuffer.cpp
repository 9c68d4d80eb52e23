/*
 * Creates, fills and releases the device buffers behind the two mesh buffer classes. Both Create
 * methods free the old buffer first, work out the size in 64 bits and go through MakeBuffer, so a
 * failed Create leaves no buffer rather than the earlier one. ReleaseBuffer serves both Create and
 * the destructors.
 */
#include "engine/render/PlatformVertexBuffer.h"

#include "engine/core/KyLog.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxDevice.h"

namespace
{
void ReleaseBuffer(PlatformGfxId& buffer)
{
    if (buffer != 0)
    {
        if (PlatformGfxDevice* device = PlatformDirectX::GetDevice())
            device->ReleaseResource(buffer);
    }
    // Cleared even when there is no device to release it on, so a second Free does nothing.
    buffer = 0;
}

// Makes a buffer of size bytes and fills it; the device's result.
PlatformGfxResult MakeBuffer(bool indices, uint32_t size, const void* data, PlatformGfxId& buffer)
{
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    if (device == nullptr)
        return kGfxErrNotAvailable;
    const PlatformGfxResult result = indices ? device->CreateIndexBuffer(size, kGfxPoolManaged, buffer)
                                             : device->CreateVertexBuffer(size, kGfxPoolManaged, buffer);
    if (result != kGfxOk)
        return result;
    // Null data still gives a buffer and success; its contents are just not written here.
    if (size > 0 && data != nullptr)
        device->UpdateBuffer(buffer, 0, data, size);
    return kGfxOk;
}
}  // namespace

PlatformVertexBuffer::~PlatformVertexBuffer() { Free(); }

void PlatformVertexBuffer::Free() { ReleaseBuffer(m_buffer); }

bool PlatformVertexBuffer::Create(uint32_t count, const void* vertices)
{
    Free();
    // Sizes past 32 bits are refused like any size the device cannot make.
    const uint64_t size = uint64_t(count) * kVertexSize;
    // At 12 bytes each, 357913941 vertices make 4294967292 bytes and still fit; one more makes
    // 4294967304 and is refused. Without this test the cast would wrap to a far smaller buffer.
    const PlatformGfxResult result =
        size <= 0xFFFFFFFFu ? MakeBuffer(false, uint32_t(size), vertices, m_buffer) : kGfxErrOutOfVideoMemory;
    if (result != kGfxOk)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformVertexBuffer::Create",
              "Failed to allocate vertex buffer for %u vertices (hresult 0x%x)", count, result);
        m_buffer = 0;
        m_count = 0;
        return false;
    }
    m_count = count;
    return true;
}

PlatformIndexBuffer::~PlatformIndexBuffer() { Free(); }

void PlatformIndexBuffer::Free() { ReleaseBuffer(m_buffer); }

bool PlatformIndexBuffer::Create(uint32_t count, const uint16_t* indices)
{
    Free();
    m_count = count;
    if (count == 0)
        return true;
    // Two bytes per index, so the largest count that passes the test below is 2147483647.
    const uint64_t size = uint64_t(count) * 2;
    const PlatformGfxResult result =
        size <= 0xFFFFFFFFu ? MakeBuffer(true, uint32_t(size), indices, m_buffer) : kGfxErrOutOfVideoMemory;
    if (result != kGfxOk)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformIndexBuffer::Create",
              "Failed to allocate index buffer for %u indices (hresult 0x%x)", count, result);
        m_buffer = 0;
        return false;
    }
    return true;
}
