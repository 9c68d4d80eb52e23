/*
 * Keeps one entity per network id in an ordered map, where the first one entered stays until its
 * id is removed.
 */
#include "engine/entity/KyEntityNetworkReferenceMap.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyAssert.h"

bool KyEntityNetworkReferenceMap::Add(int32_t networkId, KyEntity* entity)
{
    KY_ASSERT_GAME_THREAD();
    // One emplace both tests and inserts: for a taken id it changes nothing and second is false.
    if (!m_entities.emplace(networkId, entity).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityNetworkReferenceMap::Add",
              "Net id %d is already in entity network ref map", networkId);
        return false;
    }
    return true;
}

bool KyEntityNetworkReferenceMap::Remove(int32_t networkId)
{
    KY_ASSERT_GAME_THREAD();
    return m_entities.erase(networkId) > 0;
}

KyEntity* KyEntityNetworkReferenceMap::Find(int32_t networkId) const
{
    auto it = m_entities.find(networkId);
    return it != m_entities.end() ? it->second : nullptr;
}
