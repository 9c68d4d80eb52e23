/*
 * Resolves texture handles and names through one shared table of slots. A handle carries just a
 * slot id, and Get and Release look the table up on each call, so a handle used while no table
 * exists yields null or merely clears its id.
 */
#include "engine/resource/KyTextureReferenceTable.h"

#include "engine/render/KyTexture.h"

KyTexture* KyTextureHandle::Get() const
{
    const KyTextureReferenceTable* table = KyTextureReferenceTable::PeekInstance();
    return table != nullptr ? table->Resolve(m_id) : nullptr;
}

void KyTextureHandle::Release()
{
    if (KyTextureReferenceTable* table = KyTextureReferenceTable::PeekInstance())
        table->RemoveId(m_id);
    m_id = 0;
}

KyTextureReferenceTable::KyTextureReferenceTable() = default;

KyTextureReferenceTable::~KyTextureReferenceTable() = default;

void KyTextureReferenceTable::SetCapacity(uint32_t count)
{
    KyReferenceTableHash::SetCapacity(count);
}

bool KyTextureReferenceTable::Register(const char* name, KyTexture* texture, KyTextureHandle& handle)
{
    return Add(name, texture, handle);
}

KySmartPointer<KyTexture> KyTextureReferenceTable::FindByName(const char* name) const
{
    // Held from the search until the reference is copied, so the slot cannot be emptied or
    // refilled in between. Slot 0 means not found.
    KyScopedLock lock(m_lock);
    const uint32_t slot = FindLiveSlotLocked(name);
    return slot != 0 ? m_slots[slot] : KySmartPointer<KyTexture>();
}

bool KyTextureReferenceTable::Contains(const char* name) const
{
    return FindLiveSlot(name) != 0;
}

KyTextureHandle KyTextureReferenceTable::FindHandle(const char* name) const
{
    return KyTextureHandle(FindLiveSlot(name));
}
