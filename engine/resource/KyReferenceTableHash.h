#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/resource/KyReferenceTableSlots.h"
#include "engine/core/KyAssert.h"

// A reference table whose slots are found by the held object's name (its
// GetName() text, compared byte for byte): open addressing with linear probing
// over a power-of-two number of slots. A slot whose object was removed keeps a
// "released" mark until it is filled again, so that probes for names filed
// further along the same chain walk past it.
template <class H, class P>
class KyReferenceTableHash : public KyReferenceTableSlots<H, P>
{
    using Base = KyReferenceTableSlots<H, P>;

public:
    using Object = typename Base::Object;

    KyReferenceTableHash() = default;
    ~KyReferenceTableHash() = default;

    // h = h * 131 + byte over the name's bytes, in 32 bits.
    static uint32_t HashName(const char* name)
    {
        uint32_t h = 0;
        if (name != nullptr)
            for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
                h = h * 131u + *c;
        return h;
    }

    // Replaces the slots by count empty slots (rounded up to a power of two,
    // at least 2 when count is not 0) and clears every released mark.
    void SetCapacity(uint32_t count)
    {
        uint32_t capacity = 0;
        if (count != 0)
        {
            capacity = 2;
            while (capacity < count && capacity < 0x80000000u)
                capacity <<= 1;
        }
        typename Base::SlotArray old;
        KyScopedLock lock(this->m_lock);
        old = this->ReplaceSlotsLocked(capacity);
        m_released.reset(capacity != 0 ? new uint8_t[capacity]() : nullptr);
    }

    // Files the object under the name and writes its slot into the handle. A
    // name that is already filed keeps its slot and gets the new object, so
    // handles of that slot see the new one. False (handle id 0, nothing stored)
    // for a null object, a table without slots, or a full table.
    bool Add(const char* name, Object* object, H& handle)
    {
        P displaced;
        KyScopedLock lock(this->m_lock);
        const uint32_t slot = (object != nullptr) ? FindSlotLocked(name) : 0;
        if (slot == 0)
        {
            handle.SetId(0);
            return false;
        }
        displaced = this->PutSlotLocked(slot, object);
        m_released[slot] = 0;
        handle.SetId(slot);
        return true;
    }

    // Empties the handle's slot, releasing its object, and marks it released.
    void Remove(const H& handle) { RemoveId(handle.GetId()); }

    void RemoveId(uint32_t id)
    {
        P released;
        KyScopedLock lock(this->m_lock);
        if (!this->IsHandedOutSlot(id))
            return;
        m_released[id] = 1;
        released = this->TakeSlotLocked(id);
    }

    // The slot of the live object filed under the name, 0 when there is none.
    uint32_t FindLiveSlot(const char* name) const
    {
        KyScopedLock lock(this->m_lock);
        return FindLiveSlotLocked(name);
    }

protected:
    // Call under the lock.
    uint32_t FindLiveSlotLocked(const char* name) const
    {
        KY_ASSERT(this->m_lock.IsHeldByCurrentThread());
        uint32_t firstEmpty = 0;
        return Probe(name, firstEmpty);
    }

    // The slot Add fills: the slot already holding the name, else the first
    // released or empty slot on the name's chain; 0 when the table is full.
    // Call under the lock.
    uint32_t FindSlotLocked(const char* name) const
    {
        KY_ASSERT(this->m_lock.IsHeldByCurrentThread());
        uint32_t firstEmpty = 0;
        const uint32_t found = Probe(name, firstEmpty);
        return found != 0 ? found : firstEmpty;
    }

    // Walks the name's chain from its start slot (the hash masked to the
    // table, 0 read as 1; after the last slot comes slot 1). A filled slot with
    // the name ends the walk: its slot is the answer. An empty slot that was
    // never released ends it with 0. Released slots and other names are walked
    // past. Every usable slot is visited at most once, so a table with no
    // never-used slot left still answers. firstEmpty gets the first empty slot
    // seen, 0 when none.
    uint32_t Probe(const char* name, uint32_t& firstEmpty) const
    {
        firstEmpty = 0;
        const uint32_t capacity = this->m_capacity;
        if (capacity < 2)
            return 0;
        const uint32_t mask = capacity - 1;
        uint32_t slot = HashName(name) & mask;
        for (uint32_t step = 1; step < capacity; ++step)
        {
            if (slot == 0)
                slot = 1;
            const P& entry = this->m_slots[slot];
            if (entry)
            {
                if (NameEquals(*entry, name))
                    return slot;
            }
            else
            {
                if (firstEmpty == 0)
                    firstEmpty = slot;
                if (m_released[slot] == 0)
                    return 0;
            }
            slot = (slot + 1) & mask;
        }
        return 0;
    }

    static bool NameEquals(const Object& object, const char* name)
    {
        const char* own = object.GetName();
        return std::strcmp(own != nullptr ? own : "", name != nullptr ? name : "") == 0;
    }

    std::unique_ptr<uint8_t[]> m_released; // 1: the slot's object was removed and the slot not filled since
};
