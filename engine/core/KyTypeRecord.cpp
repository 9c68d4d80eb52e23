#include "engine/core/KyTypeRecord.h"

KyTypeRecord::KyTypeRecord(const char* name, const KyTypeRecord* parent) : m_name(name), m_parent(parent) {}

bool KyTypeRecord::IsKindOf(const KyTypeRecord* wanted) const
{
    for (const KyTypeRecord* record = this; record != nullptr; record = record->m_parent)
    {
        if (record == wanted)
            return true;
    }
    return false;
}
