#pragma once

#include <cstdint>

// Logs the error for an id registered twice (kept out of line: registration is
// rare, lookups are on the draw path).
void KyRenderStateRegistryLogDuplicate(const char* function, uint32_t id);

// A fixed table of 32 render-state descriptions. A state is registered once
// under a unique 32-bit id (the hash of its name) and used from then on through
// the slot index registration returns. There is no unregistration.
template <class Description>
class KyRenderStateRegistry
{
public:
    static constexpr int32_t kSlotCount = 32;

    // The smallest free index, or -1: for an id already in use (logged under
    // the caller's function name, nothing stored) or a full table (silent).
    int32_t Register(uint32_t id, const Description& description, const char* function)
    {
        int32_t freeIndex = -1;
        for (int32_t i = 0; i < kSlotCount; ++i)
        {
            const Slot& slot = m_slots[i];
            if (slot.m_inUse)
            {
                if (slot.m_id == id)
                {
                    KyRenderStateRegistryLogDuplicate(function, id);
                    return -1;
                }
            }
            else if (freeIndex < 0)
            {
                freeIndex = i;
            }
        }
        if (freeIndex < 0)
            return -1;
        Slot& slot = m_slots[freeIndex];
        slot.m_id = id;
        slot.m_inUse = true;
        slot.m_description = description;
        return freeIndex;
    }

    // Null for an index outside 0-31 (-1 included) or a free slot.
    const Description* Get(int32_t index) const
    {
        if (uint32_t(index) >= uint32_t(kSlotCount) || !m_slots[index].m_inUse)
            return nullptr;
        return &m_slots[index].m_description;
    }

    // The smallest in-use index registered under the id, or -1.
    int32_t FindIndexById(uint32_t id) const
    {
        for (int32_t i = 0; i < kSlotCount; ++i)
        {
            if (m_slots[i].m_inUse && m_slots[i].m_id == id)
                return i;
        }
        return -1;
    }

    int32_t GetUsedCount() const
    {
        int32_t count = 0;
        for (const Slot& slot : m_slots)
            count += slot.m_inUse ? 1 : 0;
        return count;
    }

private:
    struct Slot
    {
        uint32_t m_id = 0;
        bool m_inUse = false;
        Description m_description{};
    };
    Slot m_slots[kSlotCount];
};
