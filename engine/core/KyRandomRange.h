#pragma once

#include <cstdint>

// A value drawn around a base: base + u * spread with u uniform in [0, 1].
// The f32 form is the one the particle templates use; design data also keep
// integer pairs of the same shape (KyRandomRangeInt: base plus a draw modulo
// spread + 1).
template <class T>
struct KyBaseSpread
{
    T m_base = T();
    T m_spread = T();

    // One value of the range drawn from the synchronised generator
    // (KyRandNumManager), so peers that roll the same ranges in the same order
    // agree. No draw when the range holds a single value: a float spread not
    // greater than 0 (NaN included), an integer spread of 0 or -1. The caller's
    // name is for tracing draws and changes nothing.
    T Roll(const char* caller) const;
};

using KyRandomRange = KyBaseSpread<float>;
using KyRandomRangeInt = KyBaseSpread<int32_t>;

// An inclusive pair of bounds read from design data.
template <class T>
struct KyFromToRange
{
    T m_from = T();
    T m_to = T();
};
