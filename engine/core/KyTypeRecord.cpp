#include "engine/core/KyTypeRecord.h"

KyTypeRecord::KyTypeRecord(const char* name, const KyTypeRecord* parent) : m_name(name), m_parent(parent) {}

int32_t KyTypeRecord::CountDepth() const
{
    // A record not built yet (a question during static initialisation) reads
    // as zeros: an empty name and no parent. The count is kept only when every
    // record of the chain is built, so that it cannot stay short.
    int32_t depth = 0;
    bool built = !m_name.IsEmpty();
    for (const KyTypeRecord* record = m_parent; record != nullptr; record = record->m_parent)
    {
        built = built && !record->m_name.IsEmpty();
        ++depth;
    }
    if (built)
        __atomic_store_n(&m_depthPlusOne, depth + 1, __ATOMIC_RELAXED);
    return depth;
}
