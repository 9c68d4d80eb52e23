#include "game/online/KyGameSessionReplicationManager.h"

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMgr.h"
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

bool KyGameSessionReplicationManager::AssignDynamicNetworkId(const KyEntityHandle& handle)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    KyEntity* entity = handle.Get();
    if (manager == nullptr || entity == nullptr)
        return false;
    return manager->DetermineEntityNetworkIdForEntity("DynamicEntities", entity);
}

int32_t KyGameSessionReplicationManager::GetPlaybackDelay() const
{
    const int32_t delay = m_playbackDelayFrames + (m_extraDelayEnabled ? m_extraDelayFrames : 0);
    return delay > 0 ? delay : 0;
}

bool KyGameSessionReplicationManager::IsConnectionUnstable() const
{
    return m_stabilityMeasures[0] < -0.5f || m_stabilityMeasures[1] > 0.0f || m_networkMeasure >= 1.0f;
}
