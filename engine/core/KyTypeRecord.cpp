#include "engine/core/KyTypeRecord.h"

KyTypeRecord::KyTypeRecord(const char* name, const KyTypeRecord* parent) : m_name(name), m_parent(parent) {}

int32_t KyTypeRecord::CountDepth() const
{
    int32_t depth = 0;
    for (const KyTypeRecord* record = m_parent; record != nullptr; record = record->m_parent)
        ++depth;
    __atomic_store_n(&m_depthPlusOne, depth + 1, __ATOMIC_RELAXED);
    return depth;
}
