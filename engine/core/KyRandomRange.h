#pragma once

#include <cstdint>

// A value drawn around a base: base + u * spread with u uniform in [0, 1].
// The f32 form is the one the particle templates use; design data also keep
// integer pairs of the same shape.
template <class T>
struct KyBaseSpread
{
    T m_base = T();
    T m_spread = T();
};

using KyRandomRange = KyBaseSpread<float>;

// An inclusive pair of bounds read from design data.
template <class T>
struct KyFromToRange
{
    T m_from = T();
    T m_to = T();
};
