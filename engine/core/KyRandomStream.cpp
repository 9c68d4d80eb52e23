#include "engine/core/KyRandomStream.h"

// The stream hashes four bytes per draw: inlining lets the compiler drop the
// general-length paths of XXH32.
#define XXH_INLINE_ALL
#include <xxhash.h>

uint32_t KyRandomStream::Next()
{
    const uint32_t counter = m_counter;
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(counter),
        static_cast<unsigned char>(counter >> 8),
        static_cast<unsigned char>(counter >> 16),
        static_cast<unsigned char>(counter >> 24),
    };
    m_counter = counter + 1u;
    return static_cast<uint32_t>(XXH32(bytes, sizeof(bytes), m_seed)) & 0x7FFFFFFFu;
}
