#pragma once

#include <cstdint>

// A registered colour-write state: a nonzero flag lets its channel be written.
struct KyColorWriteState
{
    uint8_t m_red = 1;
    uint8_t m_green = 1;
    uint8_t m_blue = 1;
    uint8_t m_alpha = 1;
};
