/*
 * Sends the audio code's memory requests through one replaceable table of functions and counts the
 * blocks still held. Install swaps the table only while that count is 0. PlatformAudioBuffer sits
 * on top and gives its block back through Free when it is reset, refilled or destroyed.
 */
#include "platform/audio/PlatformAudioMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{
void* DefaultAlloc(size_t bytes, void*)
{
    return std::malloc(bytes);
}
void* DefaultRealloc(void* block, size_t bytes, void*)
{
    return std::realloc(block, bytes);
}
void DefaultFree(void* block, void*)
{
    std::free(block);
}

constexpr PlatformAudioMemoryHooks kDefaultHooks{DefaultAlloc, DefaultRealloc, DefaultFree, nullptr};

// The table and the count change together under this lock, and every hook runs
// under it, so Install never sees a block in flight.
constinit std::mutex s_lock;
// Constant initialisation has the table ready before constructors of other static objects run, so
// those may already allocate.
constinit PlatformAudioMemoryHooks s_hooks{DefaultAlloc, DefaultRealloc, DefaultFree, nullptr};
constinit bool s_default = true;
constinit int64_t s_outstanding = 0;
}  // namespace

bool PlatformAudioMemory::Install(const PlatformAudioMemoryHooks* hooks)
{
    if (hooks != nullptr && (hooks->m_alloc == nullptr || hooks->m_realloc == nullptr || hooks->m_free == nullptr))
        return false;
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_outstanding != 0)
        return false;
    s_hooks = hooks != nullptr ? *hooks : kDefaultHooks;
    s_default = hooks == nullptr;
    return true;
}

bool PlatformAudioMemory::IsDefault()
{
    std::lock_guard<std::mutex> lock(s_lock);
    return s_default;
}

void* PlatformAudioMemory::Alloc(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_lock);
    void* block = s_hooks.m_alloc(bytes, s_hooks.m_user);
    if (block != nullptr)
        ++s_outstanding;
    return block;
}

void* PlatformAudioMemory::Realloc(void* block, size_t bytes)
{
    // This case and the next are passed on before the lock is taken, because Alloc and Free take
    // it themselves and a std::mutex must not be locked twice by one thread.
    if (block == nullptr)
        return Alloc(bytes);
    if (bytes == 0)
    {
        Free(block);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_lock);
    // One block stays one block, moved or not, and a failure keeps the old one, so the count does
    // not change.
    return s_hooks.m_realloc(block, bytes, s_hooks.m_user);
}

void PlatformAudioMemory::Free(void* block)
{
    if (block == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_lock);
    s_hooks.m_free(block, s_hooks.m_user);
    --s_outstanding;
}

int64_t PlatformAudioMemory::GetOutstandingBlocks()
{
    std::lock_guard<std::mutex> lock(s_lock);
    return s_outstanding;
}

PlatformAudioBuffer::PlatformAudioBuffer(PlatformAudioBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

PlatformAudioBuffer& PlatformAudioBuffer::operator=(PlatformAudioBuffer&& other) noexcept
{
    if (this != &other)
    {
        // Frees the block held so far. Without the self-assignment test above, that would be the
        // very block being moved.
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool PlatformAudioBuffer::Allocate(size_t count)
{
    Reset();
    if (count == 0)
        return true;
    // Without this test a huge count would wrap in the multiplication and yield a block far too
    // small for it.
    if (count > SIZE_MAX / sizeof(float))
        return false;
    float* data = static_cast<float*>(PlatformAudioMemory::Alloc(count * sizeof(float)));
    if (data == nullptr)
        return false;
    std::memset(data, 0, count * sizeof(float));
    m_data = data;
    m_size = count;
    return true;
}

void PlatformAudioBuffer::Reset()
{
    PlatformAudioMemory::Free(m_data);
    m_data = nullptr;
    m_size = 0;
}
