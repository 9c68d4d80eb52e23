#pragma once

#include <cstddef>
#include <cstdint>

// The allocator behind the mixer's large buffers (decoded samples, stream
// buffers, reverb delay lines). By default it is malloc/free; the audio system
// installs its own heap at set-up and removes it at shutdown. A table can only
// be swapped while no block is outstanding, so that no block is ever handed to
// an allocator that did not make it.
struct PlatformAudioMemoryHooks
{
    void* (*m_alloc)(size_t bytes, void* user) = nullptr;
    // Called only with an existing block and a size above 0.
    void* (*m_realloc)(void* block, size_t bytes, void* user) = nullptr;
    void (*m_free)(void* block, void* user) = nullptr;
    void* m_user = nullptr;
};

namespace PlatformAudioMemory
{
// Installs hooks (null: back to malloc/free). False, and nothing changes,
// while blocks are outstanding or when a hook is missing.
bool Install(const PlatformAudioMemoryHooks* hooks);
bool IsDefault();

// Null for 0 bytes or when the allocator refuses.
void* Alloc(size_t bytes);
// Null old block: allocates. Size 0: frees the old block and answers null.
// Otherwise a block of the new size holding the old contents; when that
// fails it answers null and the old block stays valid.
void* Realloc(void* block, size_t bytes);
void Free(void* block);

int64_t GetOutstandingBlocks();
}  // namespace PlatformAudioMemory

// An owned array of floats from the audio allocator. Empty when allocation
// failed; callers check Allocate's answer and refuse what they were building.
class PlatformAudioBuffer
{
public:
    PlatformAudioBuffer() = default;
    ~PlatformAudioBuffer() { Reset(); }
    PlatformAudioBuffer(const PlatformAudioBuffer&) = delete;
    PlatformAudioBuffer& operator=(const PlatformAudioBuffer&) = delete;
    PlatformAudioBuffer(PlatformAudioBuffer&& other) noexcept;
    PlatformAudioBuffer& operator=(PlatformAudioBuffer&& other) noexcept;

    // Replaces the contents with count zeroed floats; false (and empty) when refused.
    bool Allocate(size_t count);
    void Reset();

    float* Data() { return m_data; }
    const float* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    float& operator[](size_t i) { return m_data[i]; }
    const float& operator[](size_t i) const { return m_data[i]; }

private:
    float* m_data = nullptr;
    size_t m_size = 0;
};
