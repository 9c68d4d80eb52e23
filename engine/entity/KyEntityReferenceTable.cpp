#include "engine/entity/KyEntityReferenceTable.h"

#include <utility>

#include "engine/entity/KyEntity.h"
#include "engine/core/KyAssert.h"

KyEntityReferenceTable::KyReferenceTable() : m_slotCount(0), m_searchStart(1) {}

KyEntityReferenceTable::~KyReferenceTable()
{
    // Handles resolve to nothing from here on, as they do through the
    // instance, which is no longer this table.
    if (KyEntityHandle::s_slots == m_slots.get())
    {
        KyEntityHandle::s_slots = nullptr;
        KyEntityHandle::s_slotCount = 0;
    }
    // One slot at a time, each emptied before its entity may go, so that a dying
    // entity resolving handles of this table meets no half-released slot.
    for (int32_t i = 0; i < m_slotCount; ++i)
    {
        m_stamps[i] = 0;
        m_slots[i].Reset();
    }
}

void KyEntityReferenceTable::SetSlotCount(int32_t count)
{
    KY_ASSERT_GAME_THREAD();
    if (count < 0)
        count = 0;
    std::unique_ptr<KySmartPointer<KyEntity>[]> old = std::move(m_slots);
    const int32_t oldCount = m_slotCount;
    m_slots.reset(count != 0 ? new KySmartPointer<KyEntity>[count] : nullptr);
    // The old stamps go with the old slots: an entity of theirs dying below
    // finds itself in no new slot and writes no stamp.
    m_stamps.reset(count != 0 ? new uint64_t[count]() : nullptr);
    m_slotCount = count;
    // Handles see the new slots before the old ones let their entities go.
    if (PeekInstance() == this)
    {
        KyEntityHandle::s_slots = m_slots.get();
        KyEntityHandle::s_slotCount = static_cast<uint32_t>(count);
    }
    for (int32_t i = 0; i < oldCount; ++i)
        old[i].Reset();
}

int32_t KyEntityReferenceTable::FindFreeSlot()
{
    KY_ASSERT_GAME_THREAD();
    if (m_slotCount < 2)
        return 0;
    int32_t slot = (m_searchStart < 1 || m_searchStart >= m_slotCount) ? 1 : m_searchStart;
    for (int32_t probe = 0; probe < m_slotCount; ++probe)
    {
        if (!m_slots[slot])
        {
            m_searchStart = slot;
            return slot;
        }
        slot = (slot + 1 >= m_slotCount) ? 1 : slot + 1;
    }
    return 0;
}

void KyEntityReferenceTable::Store(int32_t index, KyEntity* entity)
{
    KY_ASSERT_GAME_THREAD();
    if (index > 0 && index < m_slotCount)
    {
        m_slots[index] = entity;
        m_stamps[index] = entity != nullptr && entity->IsAlive() ? entity->GetDispatchStamp() : 0;
    }
}

void KyEntityReferenceTable::Clear(int32_t index)
{
    KY_ASSERT_GAME_THREAD();
    if (index > 0 && index < m_slotCount)
    {
        // The stamp first: the entity may go with the reference, and its
        // destructor finds the slot empty already.
        m_stamps[index] = 0;
        m_slots[index].Reset();
    }
}

bool KyEntityReferenceTable::ResolvesHandles() const
{
    return m_slots != nullptr && KyEntityHandle::s_slots == m_slots.get() &&
           KyEntityHandle::s_slotCount == static_cast<uint32_t>(m_slotCount);
}

void KyEntityReferenceTable::Restamped(int32_t index, const KyEntity* entity)
{
    if (index > 0 && index < m_slotCount && m_slots[index].Get() == entity)
        m_stamps[index] = entity->GetDispatchStamp();
}

void KyEntityReferenceTable::Destroyed(int32_t index, const KyEntity* entity)
{
    if (index > 0 && index < m_slotCount && m_slots[index].Get() == entity)
        m_stamps[index] = 0;
}

int32_t KyEntityReferenceTable::GetCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_slotCount; ++i)
        count += m_slots[i] ? 1 : 0;
    return count;
}
