#include "game/online/KyGameSessionReplicationManager.h"

#include "engine/core/KyLog.h"
#include "game/online/KyGameUserManagerBase.h"

bool KyGameSessionReplicationManager::AddReplicatedEntity(const KyEntityHandle& handle,
                                                          const KyEntityCreationData& data, const KyNetPeerId* peer)
{
    if (!handle.HasNetworkId())
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionReplicationManager::AddReplicatedEntity",
              "Adding a replicated entity requires a valid network id.");
        return false;
    }
    m_entries.push_back({handle, data, peer != nullptr ? peer->value : 0});
    return true;
}
