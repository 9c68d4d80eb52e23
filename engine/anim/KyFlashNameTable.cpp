/*
 * Interns names by copying each new text into one character pool and filing its id in an
 * open-addressed hash table. Searching and adding probe the same way, from the hashed slot onward,
 * comparing texts. Nothing is removed, so the first empty slot proves a name absent.
 */
#include "engine/anim/KyFlashNameTable.h"

#include <cstring>

KyFlashNameTable::KyFlashNameTable()
    : m_pool(new char[kPoolBytes]()), m_entries(new uint32_t[kMaxEntries]()), m_hash(new uint16_t[kHashSlots]())
{
}

// Weights each byte by its position: "ab" gives 97 * 119 + 98 * 120 = 23303, which the mask
// reduces to 6919. The mask needs kHashSlots to be a power of two.
uint32_t KyFlashNameTable::Hash(const char* name)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; name[i] != 0; ++i)
        sum += uint32_t(uint8_t(name[i])) * (119u + i);
    return sum & (kHashSlots - 1);
}

uint16_t KyFlashNameTable::FindName(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return 0;
    uint32_t slot = Hash(name);
    for (uint32_t probes = 0; probes < kHashSlots; ++probes)
    {
        const uint16_t id = m_hash[slot];
        if (id == 0)
            return 0;
        if (std::strcmp(m_pool.get() + m_entries[id], name) == 0)
            return id;
        slot = (slot + 1) & (kHashSlots - 1);
    }
    return 0;
}

uint16_t KyFlashNameTable::AddName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    uint32_t slot = Hash(name);
    for (uint32_t probes = 0; probes < kHashSlots; ++probes)
    {
        const uint16_t id = m_hash[slot];
        if (id == 0)
            break;
        if (std::strcmp(m_pool.get() + m_entries[id], name) == 0)
            return id;
        slot = (slot + 1) & (kHashSlots - 1);
    }
    const size_t length = std::strlen(name) + 1;
    // The last test catches a probe that went all the way round without finding an empty slot.
    if (m_nextId >= kMaxEntries || length > kPoolBytes - m_poolUsed || m_hash[slot] != 0)
        return 0;
    std::memcpy(m_pool.get() + m_poolUsed, name, length);
    const uint16_t id = m_nextId++;
    m_entries[id] = m_poolUsed;
    m_poolUsed += uint32_t(length);
    m_hash[slot] = id;
    return id;
}

const char* KyFlashNameTable::GetName(uint16_t id) const
{
    if (id == 0)
        return "";
    if (id < kFirstId || id >= m_nextId)
        return nullptr;
    return m_pool.get() + m_entries[id];
}
