#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyAssert.h"

// The slots that both kinds of reference table share: a fixed array of
// references (P, a KySmartPointer) that handles (H) name by slot number, and
// the table's lock. Slot 0 is never handed out, so id 0 names nothing; an id
// beyond the table names nothing either. Every operation but Resolve takes the
// lock: loaders add from worker threads while the game thread resolves
// handles. Resolve, which the game calls on many handles every tick, reads a
// copy of the slots' plain pointers instead (see ObjectView), written under
// the lock with each slot and read with atomic loads.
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

        // Read access only: a slot is written through PutSlotLocked and
        // TakeSlotLocked, which keep the view of plain pointers in step.
        const P& operator[](uint32_t i) const { return m_slots[i]; }

    private:
        friend class KyReferenceTableSlots;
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
    // Takes no lock: it reads the view of the slots, whose pointer and entries
    // are published with release stores under the lock, so that an object a
    // loader filed is seen whole. A slot written meanwhile gives its object
    // from before or after the write, as the lock would have.
    Object* Resolve(uint32_t id) const
    {
        const ObjectView* view = __atomic_load_n(&m_view, __ATOMIC_ACQUIRE);
        if (id == 0 || view == nullptr || id >= view->m_capacity)
            return nullptr;
        return __atomic_load_n(&view->m_objects[id], __ATOMIC_ACQUIRE);
    }
    // The same read under the lock, from the slots themselves: what Resolve
    // did before it read the view (the reference it is measured against).
    Object* ResolveLocked(uint32_t id) const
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
    ~KyReferenceTableSlots()
    {
        // Resolve gives nothing from here on, also to the objects released
        // below (a dying object may resolve handles of this very table).
        ObjectView* view = m_view;
        __atomic_store_n(&m_view, static_cast<ObjectView*>(nullptr), __ATOMIC_RELEASE);
        {
            SlotArray released = std::move(m_slots);
        }
        // Views replaced by SetCapacity were kept for readers still on them.
        while (view != nullptr)
        {
            ObjectView* const older = view->m_older;
            delete view;
            view = older;
        }
    }

    // Puts the object in a slot and hands back what the slot held, for the
    // caller to release after leaving the lock. Call under the lock.
    P PutSlotLocked(uint32_t slot, Object* object)
    {
        KY_ASSERT(m_lock.IsHeldByCurrentThread());
        P displaced = std::move(m_slots.m_slots[slot]);
        m_slots.m_slots[slot] = object;
        __atomic_store_n(&m_view->m_objects[slot], object, __ATOMIC_RELEASE);
        return displaced;
    }
    // Empties a slot and hands back what it held, as PutSlotLocked does.
    P TakeSlotLocked(uint32_t slot)
    {
        KY_ASSERT(m_lock.IsHeldByCurrentThread());
        __atomic_store_n(&m_view->m_objects[slot], static_cast<Object*>(nullptr), __ATOMIC_RELEASE);
        return std::move(m_slots.m_slots[slot]);
    }

    bool IsHandedOutSlot(uint32_t id) const { return id != 0 && id < m_capacity; }

    // Replaces the slots by count empty ones and hands the old ones back, so
    // that the caller releases their objects after leaving the lock (a dying
    // object may resolve handles of this very table). Call under the lock.
    // The view of the old slots stays readable (a thread may be resolving
    // through it) until the table is destroyed.
    SlotArray ReplaceSlotsLocked(uint32_t count)
    {
        KY_ASSERT(m_lock.IsHeldByCurrentThread());
        SlotArray old = std::move(m_slots);
        m_slots = SlotArray(count != 0 ? new P[count] : nullptr);
        m_capacity = count;
        ObjectView* const view = new ObjectView(count);
        view->m_older = m_view;
        __atomic_store_n(&m_view, view, __ATOMIC_RELEASE);
        return old;
    }

    mutable KyCriticalSection m_lock;
    SlotArray m_slots;
    uint32_t m_capacity;

private:
    // The plain pointers of the slots, for Resolve, replaced whole with its
    // count when the capacity changes.
    struct ObjectView
    {
        explicit ObjectView(uint32_t capacity)
            : m_capacity(capacity), m_objects(capacity != 0 ? new Object*[capacity]() : nullptr)
        {
        }
        ~ObjectView() { delete[] m_objects; }
        ObjectView(const ObjectView&) = delete;
        ObjectView& operator=(const ObjectView&) = delete;

        ObjectView* m_older = nullptr;
        const uint32_t m_capacity;
        Object** const m_objects;
    };

    ObjectView* m_view = nullptr;
};
