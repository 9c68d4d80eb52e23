#pragma once

#include <cstdint>
#include <memory>

// The names of one animation file (instance names, labels, export and class
// names) interned into fixed storage and identified by 16-bit ids. Id 0 is the
// empty name; the first id handed out is 51. Full storage refuses a new name
// with id 0.
class KyFlashNameTable
{
public:
    static constexpr uint32_t kPoolBytes = 131072;
    static constexpr uint32_t kMaxEntries = 8192;
    static constexpr uint32_t kHashSlots = 16384;
    static constexpr uint16_t kFirstId = 51;

    KyFlashNameTable();

    static uint32_t Hash(const char* name);
    uint16_t FindName(const char* name) const;
    uint16_t AddName(const char* name);
    // The text of an id; null for an id that names nothing.
    const char* GetName(uint16_t id) const;
    uint32_t GetCount() const { return m_nextId - kFirstId; }

private:
    std::unique_ptr<char[]> m_pool;
    std::unique_ptr<uint32_t[]> m_entries;  // pool offset by id
    std::unique_ptr<uint16_t[]> m_hash;
    uint32_t m_poolUsed = 0;
    uint16_t m_nextId = kFirstId;
};
