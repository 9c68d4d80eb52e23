#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}

// The stored form of a flag set, shared by every size: its words as "set"
// children of an element, word 0 first, each as unsigned decimal text.
namespace KyBitArrayXml
{
// Reads the first `count` "set" children into the words in document order; a
// child whose text is not a number, and a word without a child, keep their
// value. False only without an element.
bool Read(const tinyxml2::XMLElement* element, uint32_t* words, int32_t count);
// Appends one "set" child per word; false without an element or document, or
// when a word cannot be written (that child is removed again).
bool Write(tinyxml2::XMLElement* element, const uint32_t* words, int32_t count);
// The number of set bits over the words.
int32_t CountBits(const uint32_t* words, int32_t count);
}  // namespace KyBitArrayXml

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

    // Clears every flag (the same as Clear()).
    void Reset() { Clear(); }

    // Clears one flag; a bit beyond the set is ignored.
    void Clear(uint32_t bit)
    {
        if (bit >= static_cast<uint32_t>(N))
            return;
        m_words[bit / 32] &= ~(1u << (bit % 32));
    }

    int32_t CountSetBits() const { return KyBitArrayXml::CountBits(m_words, kWordCount); }

    bool Any() const
    {
        for (int32_t i = 0; i < kWordCount; ++i)
            if (m_words[i] != 0)
                return true;
        return false;
    }

    // Every flag set in the other set becomes set here; flags set here stay set.
    void Union(const KyBitArray& other)
    {
        for (int32_t i = 0; i < kWordCount; ++i)
            m_words[i] |= other.m_words[i];
    }

    bool ReadXml(const tinyxml2::XMLElement* element) { return KyBitArrayXml::Read(element, m_words, kWordCount); }
    bool WriteXml(tinyxml2::XMLElement* element) const { return KyBitArrayXml::Write(element, m_words, kWordCount); }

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
