#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KY_ALLOCATION_PROBE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KY_ALLOCATION_PROBE 1
#endif
#endif

#if defined(KY_ALLOCATION_PROBE)
// The sanitizer runtime's hook interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

// The largest single heap block the calling thread asked for while the probe
// lived, and how many blocks it asked for. Decoders of outside files must hold
// memory in proportion to what the file really holds, not to the sizes it
// claims; a test shows that with the largest. Paths that run every frame show
// with the count that they allocate nothing once warm.
// Only sanitizer builds can watch allocations (through the sanitizer
// allocator's hooks): elsewhere IsAvailable() is false and a test skips.
class PlatformAllocationProbe
{
public:
    PlatformAllocationProbe()
    {
        Install();
        s_largest = 0;
        s_count = 0;
        s_size = 0;
        s_countOfSize = 0;
        s_watching = true;
    }
    ~PlatformAllocationProbe() { s_watching = false; }
    PlatformAllocationProbe(const PlatformAllocationProbe&) = delete;
    PlatformAllocationProbe& operator=(const PlatformAllocationProbe&) = delete;

    size_t GetLargest() const { return s_largest; }
    size_t GetCount() const { return s_count; }
    // The allocations of exactly `size` bytes so far (one class's objects
    // among the others a call makes), counted from the first call on.
    size_t GetCountOfSize(size_t size)
    {
        if (s_size != size)
        {
            s_size = size;
            s_countOfSize = 0;
        }
        return s_countOfSize;
    }

    static bool IsAvailable()
    {
#if defined(KY_ALLOCATION_PROBE)
        return true;
#else
        return false;
#endif
    }

private:
    static void Install()
    {
#if defined(KY_ALLOCATION_PROBE)
        // The hooks stay for the process; they record only while a probe lives on the thread.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree) != 0;
        (void)installed;
#endif
    }
    static void OnAllocate(const volatile void*, size_t size)
    {
        if (!s_watching)
            return;
        ++s_count;
        if (size == s_size)
            ++s_countOfSize;
        if (size > s_largest)
            s_largest = size;
    }
    static void OnFree(const volatile void*) {}

    static inline thread_local bool s_watching = false;
    static inline thread_local size_t s_largest = 0;
    static inline thread_local size_t s_count = 0;
    static inline thread_local size_t s_size = 0;
    static inline thread_local size_t s_countOfSize = 0;
};
