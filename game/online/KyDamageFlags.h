#pragma once

#include <cstdint>

// The attack classification bits that every hit carries. Senders and the
// damage messages only copy the record whole; the combat components read the
// words.
struct KyDamageFlags
{
    uint32_t m_word0 = 0;
    uint16_t m_word1 = 0xFF19;
    uint16_t m_word2 = 0xFFFF;
    uint32_t m_word3 = 0;
    uint32_t m_word4 = 0;

    bool operator==(const KyDamageFlags&) const = default;
};
static_assert(sizeof(KyDamageFlags) == 16);
