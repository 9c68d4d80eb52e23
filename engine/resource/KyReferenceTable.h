#pragma once

#include <cstdint>

#include "engine/resource/KyReferenceTableSlots.h"
#include "engine/core/KyAssert.h"

// A reference table whose free slots are found by a linear search that resumes
// where the last one ended and wraps from the last slot to slot 1.
template <class H, class P>
class KyReferenceTable : public KyReferenceTableSlots<H, P>
{
    using Base = KyReferenceTableSlots<H, P>;

public:
    using Object = typename Base::Object;

    KyReferenceTable() : m_nextSearch(1) {}
    ~KyReferenceTable() = default;

    // Replaces the slots by count empty slots, releasing what the old ones held.
    void SetCapacity(uint32_t count)
    {
        typename Base::SlotArray old;
        KyScopedLock lock(this->m_lock);
        old = this->ReplaceSlotsLocked(count);
        m_nextSearch = 1;
    }

    // Stores the object in a free slot and writes the slot into the handle.
    // With every slot taken the object goes to slot 0, displacing what was
    // there, and the handle gets id 0 (it resolves to nothing). False only for
    // a null object or a table without slots (the handle gets id 0).
    bool Add(Object* object, H& handle)
    {
        P displaced;
        KyScopedLock lock(this->m_lock);
        if (object == nullptr || this->m_capacity == 0)
        {
            handle.SetId(0);
            return false;
        }
        const uint32_t slot = FindFreeSlotLocked();
        displaced = this->PutSlotLocked(slot, object);
        handle.SetId(slot);
        return true;
    }

    // Empties the handle's slot, releasing its object.
    void Remove(const H& handle) { RemoveId(handle.GetId()); }

    void RemoveId(uint32_t id)
    {
        P released;
        KyScopedLock lock(this->m_lock);
        if (this->IsHandedOutSlot(id))
            released = this->TakeSlotLocked(id);
    }

protected:
    // The next empty slot from the search position on, wrapping from the last
    // slot to slot 1; it becomes the next search position. 0 when every slot
    // from 1 on is filled. Call under the lock.
    uint32_t FindFreeSlotLocked()
    {
        KY_ASSERT(this->m_lock.IsHeldByCurrentThread());
        const uint32_t capacity = this->m_capacity;
        if (capacity < 2)
            return 0;
        uint32_t slot = (m_nextSearch == 0 || m_nextSearch >= capacity) ? 1u : m_nextSearch;
        for (uint32_t i = 0; i < capacity; ++i)
        {
            if (!this->m_slots[slot])
            {
                m_nextSearch = slot;
                return slot;
            }
            slot = (slot + 1 >= capacity) ? 1u : slot + 1;
        }
        return 0;
    }

    uint32_t m_nextSearch;
};
