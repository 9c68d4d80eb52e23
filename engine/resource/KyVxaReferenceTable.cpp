#include "engine/resource/KyVxaReferenceTable.h"

#include "engine/anim/KyVxaMesh.h"
#include "engine/resource/KyVxaPaletteLibrary.h"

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

KyVxaReferenceTable::KyVxaReferenceTable() : m_paletteLibrary(std::make_unique<KyVxaPaletteLibrary>()) {}

KyVxaReferenceTable::~KyVxaReferenceTable() = default;

void KyVxaReferenceTable::SetCapacity(uint32_t count)
{
    KyReferenceTable::SetCapacity(count);
}

bool KyVxaReferenceTable::LoadPaletteLibrary(KyResourceManager* resources, const char* fileName)
{
    return m_paletteLibrary->Load(resources, fileName);
}
