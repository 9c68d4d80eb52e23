#pragma once

#include <cstdint>

// A fixed set of N flag bits (unlock and seen flags). Bit n is bit n mod 32
// of word n / 32; the words are the stored form of the set. Bits beyond the
// set read as clear and are never set.
template <int N>
class KyBitArray
{
public:
    static constexpr int32_t kBitCount = N;
    static constexpr int32_t kWordCount = (N + 31) / 32;

    KyBitArray() { Clear(); }

    void Clear()
    {
        for (int32_t i = 0; i < kWordCount; ++i)
            m_words[i] = 0;
    }

    bool Test(uint32_t bit) const
    {
        if (bit >= static_cast<uint32_t>(N))
            return false;
        return (m_words[bit / 32] >> (bit % 32)) & 1u;
    }

    void Set(uint32_t bit)
    {
        if (bit >= static_cast<uint32_t>(N))
            return;
        m_words[bit / 32] |= 1u << (bit % 32);
    }

    // Clears the set, then sets the bit of every index in the list, in order;
    // indices beyond the set are skipped as Set skips them.
    template <typename List>
    void SetFromList(const List& indices)
    {
        Clear();
        for (const auto index : indices)
            Set(static_cast<uint32_t>(index));
    }

    uint32_t m_words[kWordCount];
};
