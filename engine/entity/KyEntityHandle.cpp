/*
 * Turns slot indices and network ids into handles and back into entities through the reference
 * table and the network map, and keeps a per-thread note of the entity being ticked, which Get's
 * assertion checks off the game thread.
 */
#include "engine/entity/KyEntityHandle.h"

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyEntityReferenceTable.h"

namespace
{
thread_local const KyEntity* t_tickedEntity = nullptr;
}

// Keeps the previous entity so that nested scopes restore it in reverse order.
KyEntityHandle::OwnTick::OwnTick(const KyEntity* entity) : m_previous(t_tickedEntity) { t_tickedEntity = entity; }

KyEntityHandle::OwnTick::~OwnTick() { t_tickedEntity = m_previous; }

const KyEntity* KyEntityHandle::TickedOnThisThread() { return t_tickedEntity; }

KyEntityHandle KyEntityHandle::FromIndex(int32_t index)
{
    // Get reads the index alone, so a handle without a network id is enough to look up the slot.
    const KyEntity* entity = KyEntityHandle(index, kNoNetworkId).Get();
    return KyEntityHandle(index, entity != nullptr ? entity->GetNetworkId() : kNoNetworkId);
}

KyEntityHandle KyEntityHandle::FromNetworkId(int32_t networkId)
{
    if (networkId == kNoNetworkId)
        return KyEntityHandle();
    const KyEntityNetworkReferenceMap* map = KyEntityNetworkReferenceMap::PeekInstance();
    const KyEntity* entity = map != nullptr ? map->Find(networkId) : nullptr;
    // An id with no entity is kept: 5001 unmapped gives index 0 with id 5001, so IsNull and
    // HasNetworkId are both true.
    return KyEntityHandle(entity != nullptr ? entity->GetHandle().GetIndex() : 0, networkId);
}

KyEntityHandle KyEntityHandle::Allocate()
{
    return KyEntityHandle(KyEntityReferenceTable::GetInstance()->FindFreeSlot(), kNoNetworkId);
}

bool KyEntityHandle::IsValid() const
{
    const KyEntity* entity = Get();
    // Get still returns an entity destroyed this frame; its own nulled handle tells it apart.
    return entity != nullptr && entity->IsAlive();
}

void KyEntityHandle::Release()
{
    if (m_networkId != kNoNetworkId)
    {
        if (KyEntityNetworkReferenceMap* map = KyEntityNetworkReferenceMap::PeekInstance())
            map->Remove(m_networkId);
        m_networkId = kNoNetworkId;
    }
    if (m_id != 0)
    {
        // The index is saved before m_id is zeroed, and a second Release finds nothing left to
        // clear.
        const int32_t index = GetIndex();
        m_id = 0;
        if (KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance())
            table->Clear(index);
    }
}
