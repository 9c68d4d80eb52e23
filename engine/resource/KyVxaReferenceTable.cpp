#include "engine/resource/KyVxaReferenceTable.h"

#include "engine/anim/KyVxaMesh.h"

KyVxaMesh* KyVxaMeshHandle::Get() const
{
    const KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
    return table != nullptr ? table->Resolve(m_id) : nullptr;
}

void KyVxaMeshHandle::Release()
{
    if (KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance())
        table->RemoveId(m_id);
    m_id = 0;
}

KyVxaReferenceTable::KyVxaReferenceTable() = default;

KyVxaReferenceTable::~KyVxaReferenceTable() = default;

void KyVxaReferenceTable::SetCapacity(uint32_t count)
{
    KyReferenceTable::SetCapacity(count);
}
