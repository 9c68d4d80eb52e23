#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyAssert.h"

// The slots that both kinds of reference table share: a fixed array of
// references (P, a KySmartPointer) that handles (H) name by slot number, and
// the table's lock. Slot 0 is never handed out, so id 0 names nothing; an id
// beyond the table names nothing either. Every operation takes the lock:
// loaders add from worker threads while the game thread resolves handles.
template <class H, class P>
class KyReferenceTableSlots
{
public:
    using Object = typename P::ElementType;

    // The slot array: owns its references (released on destruction) and
    // passes them on when moved. A unique_ptr<P[]> without <memory>, which
    // the many includers of the tables would otherwise all pay for.
    class SlotArray
    {
    public:
        SlotArray() = default;
        explicit SlotArray(P* slots) : m_slots(slots) {}
        SlotArray(SlotArray&& other) noexcept : m_slots(other.m_slots) { other.m_slots = nullptr; }
        SlotArray& operator=(SlotArray&& other) noexcept
        {
            P* const old = m_slots;
            m_slots = other.m_slots;
            other.m_slots = nullptr;
            delete[] old;
            return *this;
        }
        SlotArray(const SlotArray&) = delete;
        SlotArray& operator=(const SlotArray&) = delete;
        ~SlotArray() { delete[] m_slots; }

        P& operator[](uint32_t i) const { return m_slots[i]; }

    private:
        P* m_slots = nullptr;
    };

    KyReferenceTableSlots(const KyReferenceTableSlots&) = delete;
    KyReferenceTableSlots& operator=(const KyReferenceTableSlots&) = delete;

    uint32_t GetCapacity() const
    {
        KyScopedLock lock(m_lock);
        return m_capacity;
    }

    // The object in the handle's slot with a new reference, or none.
    P Get(const H& handle) const
    {
        const uint32_t id = handle.GetId();
        KyScopedLock lock(m_lock);
        return IsHandedOutSlot(id) ? m_slots[id] : P();
    }

    // The object in a slot without taking a reference (the table's own keeps it
    // alive until the slot is emptied); null for an empty slot or an unusable id.
    Object* Resolve(uint32_t id) const
    {
        KyScopedLock lock(m_lock);
        return IsHandedOutSlot(id) ? m_slots[id].Get() : nullptr;
    }

    // Filled slots, slot 0 included.
    uint32_t GetCount() const
    {
        KyScopedLock lock(m_lock);
        uint32_t count = 0;
        for (uint32_t i = 0; i < m_capacity; ++i)
            count += m_slots[i] ? 1u : 0u;
        return count;
    }

protected:
    KyReferenceTableSlots() : m_capacity(0) {}
    ~KyReferenceTableSlots() = default;

    bool IsHandedOutSlot(uint32_t id) const { return id != 0 && id < m_capacity; }

    // Replaces the slots by count empty ones and hands the old ones back, so
    // that the caller releases their objects after leaving the lock (a dying
    // object may resolve handles of this very table). Call under the lock.
    SlotArray ReplaceSlotsLocked(uint32_t count)
    {
        KY_ASSERT(m_lock.IsHeldByCurrentThread());
        SlotArray old = std::move(m_slots);
        m_slots = SlotArray(count != 0 ? new P[count] : nullptr);
        m_capacity = count;
        return old;
    }

    mutable KyCriticalSection m_lock;
    SlotArray m_slots;
    uint32_t m_capacity;
};
