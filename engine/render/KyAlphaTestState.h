#pragma once

#include <cstdint>

// A registered alpha-test state. The test always passes pixels whose alpha is
// greater than the reference (compare function 5), so the function is not stored.
struct KyAlphaTestState
{
    uint8_t m_enable = 0;
    uint8_t m_reference = 0;
};
