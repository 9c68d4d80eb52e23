#pragma once

#include <cstdint>

// The counter that numbers the masks of a frame: the renderer owns it and
// resets it at frame begin, its render contexts take ids from it as masks are
// pushed, possibly on job threads. A byte changed through the compiler's
// atomic operations, sequentially consistent like the standard atomics'
// defaults, so that the renderer's headers stay free of <atomic>.
class KyMaskIdCounter
{
public:
    uint8_t Load() const { return __atomic_load_n(&m_value, __ATOMIC_SEQ_CST); }
    void Store(uint8_t value) { __atomic_store_n(&m_value, value, __ATOMIC_SEQ_CST); }
    // Both answer the value before the change; the addition wraps at 256.
    uint8_t Exchange(uint8_t value) { return __atomic_exchange_n(&m_value, value, __ATOMIC_SEQ_CST); }
    uint8_t FetchAdd(uint8_t amount) { return __atomic_fetch_add(&m_value, amount, __ATOMIC_SEQ_CST); }

private:
    uint8_t m_value = 0;
};
