#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KySingleton.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyReferenceTable.h"
#include "engine/core/KyAssert.h"

class KyEntity;

// The entity reference table: the slots that entity handles name, each holding
// one counting reference to its entity from the entity's construction until the
// end of the frame in which it is destroyed. Unlike the resource tables it
// takes no lock (game thread only) and resolves a slot with one array read;
// it is sized once at start-up and never grows. Slot 0 is never handed out.
template <>
class KyReferenceTable<KyEntityHandle, KySmartPointer<KyEntity>>
    : public KySingleton<KyReferenceTable<KyEntityHandle, KySmartPointer<KyEntity>>>
{
public:
    KyReferenceTable();
    // Drops the reference of every occupied slot.
    ~KyReferenceTable();

    KyReferenceTable(const KyReferenceTable&) = delete;
    KyReferenceTable& operator=(const KyReferenceTable&) = delete;

    // Replaces the slots by count empty ones, dropping what the old ones held.
    void SetSlotCount(int32_t count);
    int32_t GetSlotCount() const { return m_slotCount; }
    int32_t GetSearchStart() const { return m_searchStart; }

    // The first free slot from the search start on (wrapping from the last slot
    // to slot 1), which becomes the new search start; 0 when every slot is taken.
    int32_t FindFreeSlot();
    // Stores a counting reference in the slot (replacing what it held).
    void Store(int32_t index, KyEntity* entity);
    // Drops the slot's reference, deleting the entity when it was the last.
    void Clear(int32_t index);

    // The entity in the slot without taking a reference; null for an empty slot
    // and for an index outside the table.
    KyEntity* Resolve(int32_t index) const
    {
        KY_ASSERT_GAME_THREAD();
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_slotCount) ? m_slots[index].Get() : nullptr;
    }
    // The same through the table, if there is one: what a handle of that
    // index resolves to, inline for the paths that ask it of every fixture.
    static KyEntity* ResolveIndex(int32_t index)
    {
        const KyReferenceTable* table = PeekInstance();
        return table != nullptr ? table->Resolve(index) : nullptr;
    }


    // Occupied slots.
    int32_t GetCount() const;

    // Beside each slot, the dispatch stamp (KyEntity::GetDispatchStamp) of
    // the entity it holds while that entity is alive; 0 for an empty slot and
    // for one whose entity has been destroyed. Stamps are never handed out
    // twice, so a stamp kept from an entity and found again here proves that
    // the slot still holds that entity, alive, with the same components and
    // routes, without reading the entity or the slot itself: what the walks
    // over a message's subscribers ask of every subscriber. 0 outside the
    // table.
    uint64_t StampAt(int32_t index) const
    {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_slotCount) ? m_stamps[index] : 0;
    }
    // Starts fetching the slot's stamp, for a walk that reads it soon.
    void PrefetchStamp(int32_t index) const
    {
        if (static_cast<uint32_t>(index) < static_cast<uint32_t>(m_slotCount))
            __builtin_prefetch(&m_stamps[index]);
    }
    // Whether handles resolve through this table's slots (it is the instance
    // and has been sized as such): only then does a stamp here speak for
    // what a handle resolves to.
    bool ResolvesHandles() const;
    // The entity in the slot was restamped (its components or routes
    // changed); nothing unless the slot holds it.
    void Restamped(int32_t index, const KyEntity* entity);
    // The entity in the slot was destroyed: its stamp goes, the slot's
    // reference stays until the release. Nothing unless the slot holds it.
    void Destroyed(int32_t index, const KyEntity* entity);

private:
    std::unique_ptr<KySmartPointer<KyEntity>[]> m_slots;
    std::unique_ptr<uint64_t[]> m_stamps;
    int32_t m_slotCount;
    int32_t m_searchStart;
};

using KyEntityReferenceTable = KyReferenceTable<KyEntityHandle, KySmartPointer<KyEntity>>;
