/*
 * Keeps a table of input bindings, where each row joins an action hash and up to three target
 * hashes with two input slots. Rows are added at the end and found again by target hash, the
 * earliest match winning. Row order also settles duplicates: the first holder of an input keeps it
 * and later ones are emptied.
 */
#include "engine/resource/storage/KyControlBindingTable.h"

bool KyControlBindingSlot::Equals(const KyControlBindingSlot& other) const
{
    // Testing this slot's kind is enough, because the other kind has to equal it.
    const bool bound = m_kind >= kKindKey && m_kind <= kKindMouseWheel;
    return bound && m_kind == other.m_kind && m_code == other.m_code;
}

KyControlBindingRow::KyControlBindingRow(uint32_t actionHash) : m_actionHash(actionHash) {}

void KyControlBindingRow::AddTarget(uint32_t hash)
{
    for (uint32_t& target : m_targets)
    {
        // Repeats are not looked for, so adding one hash twice takes two of the three places.
        if (target == kNoHash)
        {
            target = hash;
            return;
        }
    }
}

bool KyControlBindingRow::HasTarget(uint32_t hash) const
{
    for (uint32_t target : m_targets)
        if (target == hash)
            return true;
    return false;
}

KyControlBindingSlot* KyControlBindingRow::GetSlot(int32_t index)
{
    return (index == 0 || index == 1) ? &m_slots[index] : nullptr;
}

const KyControlBindingSlot* KyControlBindingRow::GetSlot(int32_t index) const
{
    return (index == 0 || index == 1) ? &m_slots[index] : nullptr;
}

void KyControlBindingRow::Set(int32_t index, int32_t kind, int32_t code)
{
    if (KyControlBindingSlot* slot = GetSlot(index))
    {
        slot->m_kind = kind;
        slot->m_code = code;
    }
}

void KyControlBindingTable::AppendRow(const KyControlBindingRow& row)
{
    if (m_rowCount < kMaxRows)
        m_rows[m_rowCount++] = row;
}

KyControlBindingRow* KyControlBindingTable::FindRowForAction(uint32_t hash)
{
    // The second bound keeps the search inside the array even if m_rowCount, a public field, holds
    // more than 32.
    for (uint32_t i = 0; i < m_rowCount && i < kMaxRows; ++i)
        if (m_rows[i].HasTarget(hash))
            return &m_rows[i];
    return nullptr;
}

const KyControlBindingRow* KyControlBindingTable::FindRowForAction(uint32_t hash) const
{
    // The search itself changes nothing, so casting const away here is sound; the result is const
    // again for the caller.
    return const_cast<KyControlBindingTable*>(this)->FindRowForAction(hash);
}

void KyControlBindingTable::ResolveConflicts()
{
    const uint32_t count = m_rowCount < kMaxRows ? m_rowCount : kMaxRows;
    for (uint32_t i = 0; i < count; ++i)
    {
        for (int32_t j = 0; j < 2; ++j)
        {
            const KyControlBindingSlot& first = m_rows[i].m_slots[j];
            if (first.m_kind == KyControlBindingSlot::kKindEmpty)
                continue;
            const int32_t group = m_rows[i].m_conflictGroup;
            // Starting at row i lets slot 1 be compared with slot 0 of its own row. With key 0x44
            // in rows 0 and 2, groups 1 and 2 leave both bound, while group -1 on row 0 empties
            // row 2's slot whatever its group.
            for (uint32_t k = i; k < count; ++k)
            {
                for (int32_t s = (k == i ? j + 1 : 0); s < 2; ++s)
                {
                    KyControlBindingSlot& later = m_rows[k].m_slots[s];
                    if (later.Equals(first) && (group == -1 || m_rows[k].m_conflictGroup == group))
                        later.m_kind = KyControlBindingSlot::kKindEmpty;
                }
            }
        }
    }
}
