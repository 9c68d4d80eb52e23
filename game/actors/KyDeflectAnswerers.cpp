/*
 * Counts, per entity slot, the answerers that have entered for the entity there, so AnyFor needs
 * just one table lookup. Enter remembers entity and slot for Leave to undo. The static pointer and
 * size mirror the vector's storage and must be refreshed after each resize.
 */
#include "game/actors/KyDeflectAnswerers.h"

#include <algorithm>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"

namespace
{
// Sized to the entity table at the first entry, so that it seldom grows.
std::vector<KyDeflectAnswerer::tEntry>* g_entries = nullptr;
}  // namespace

void KyDeflectAnswerer::Enter(const KyEntity& entity)
{
    Leave();
    const int32_t slot = entity.GetHandle().GetIndex();
    if (slot <= 0)
        return;
    if (g_entries == nullptr)
        g_entries = new std::vector<tEntry>();
    if (static_cast<size_t>(slot) >= g_entries->size())
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        const int32_t slots = table != nullptr ? table->GetSlotCount() : 0;
        // At least doubles: with 64 entries, slot 70 and no larger entity table, it grows to 128.
        const int32_t grown = std::max(slots, 2 * static_cast<int32_t>(g_entries->size()));
        g_entries->resize(static_cast<size_t>(std::max(slot + 1, grown)));
        s_entries = g_entries->data();
        s_entryCount = g_entries->size();
    }
    tEntry& entry = s_entries[slot];
    if (entry.entity != &entity)
        entry = {&entity, 0};
    ++entry.count;
    m_entity = &entity;
    m_slot = slot;
}

void KyDeflectAnswerer::EnterOwnerOf(const KyComponentBase& component)
{
    if (const KyEntity* entity = component.GetEntity())
        Enter(*entity);
    else
        Leave();
}

void KyDeflectAnswerer::Leave()
{
    if (m_entity == nullptr)
        return;
    const size_t slot = static_cast<size_t>(m_slot);
    // The entity comparison keeps a late Leave from lowering the count of another entity that has
    // since taken the slot.
    if (slot < s_entryCount && s_entries[slot].entity == m_entity && s_entries[slot].count > 0)
        --s_entries[slot].count;
    m_entity = nullptr;
    m_slot = 0;
}
