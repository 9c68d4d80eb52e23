#pragma once

#include <cstdint>

// A counter-based random stream: the n-th draw depends only on the seed and n,
// so a result can be recomputed from {seed, counter} on any peer. A plain
// value owned by its user.
class KyRandomStream
{
public:
    KyRandomStream() = default;
    explicit KyRandomStream(uint32_t seed, uint32_t counter = 0) : m_seed(seed), m_counter(counter) {}

    // The low 31 bits of XXH32 of the counter's four little-endian bytes under
    // the seed; the counter then advances by 1 (wrapping at 2^32).
    uint32_t Next();

    // A draw times 2^-31 in single precision: [0, 1], where 1 is reached when
    // the draw rounds up to 2^31.
    float NextUnit() { return UnitFromDraw(Next()); }

    // A draw modulo n; 0 without drawing when n < 2.
    int32_t NextInt(int32_t n)
    {
        if (n < 2)
            return 0;
        return static_cast<int32_t>(Next() % static_cast<uint32_t>(n));
    }

    // a + unit x (b - a); a without drawing when b - a is 0.
    float RangeFloat(float a, float b)
    {
        const float span = b - a;
        if (span == 0.0f)
            return a;
        return NextUnit() * span + a;
    }

    static float UnitFromDraw(uint32_t draw) { return static_cast<float>(draw) * 0x1p-31f; }

    uint32_t m_seed = 0;
    uint32_t m_counter = 0;  // index of the next draw
};
