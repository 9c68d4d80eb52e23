// The session manager's entity replication: made with the manager on its
// dispatcher, published in the game services, told of new hosts, leaving
// players and removed peers, reset by the network errors that end a session,
// and ticked in fixed 1/60 s steps.
#include "engine/core/KyEngine.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameUserManager.h"
#include "net/KyNetPeer.h"

void KyGameSessionManagerBase::CreateReplication()
{
    m_replication = new KyGameSessionReplicationManager(m_dispatcher);
    // The session's pause value, from SetSessionPaused or the host's type 56.
    m_replication->SetPauseSetter(
        [](void* self, bool paused) { static_cast<KyGameSessionManagerBase*>(self)->StoreSessionPaused(paused); },
        this);
    m_newHost.Add(&KyGameSessionManagerBase::OnReplicationNewHost, this);
    m_playerLeaving.Add(&KyGameSessionManagerBase::OnReplicationPlayerLeaving, this);
    KyGameServices& services = KyGameServices::Get();
    if (services.m_replicationManager == nullptr)
        services.m_replicationManager = m_replication;
}

void KyGameSessionManagerBase::DestroyReplication()
{
    KyGameServices& services = KyGameServices::Get();
    if (services.m_replicationManager == m_replication)
        services.m_replicationManager = nullptr;
    m_newHost.Remove(&KyGameSessionManagerBase::OnReplicationNewHost, this);
    m_playerLeaving.Remove(&KyGameSessionManagerBase::OnReplicationPlayerLeaving, this);
    delete m_replication;
    m_replication = nullptr;
}

void KyGameSessionManagerBase::UpdateReplication(float dt)
{
    if (m_replication == nullptr)
        return;
    // The entity manager is the engine's singleton, which may come and go
    // while the session manager lives.
    m_replication->SetEntityManager(KyEntityMgr::PeekInstance());
    m_replication->SetGameUserManager(m_users);
    m_replication->SetNetwork(m_net);
    if (const KyEngine* engine = KyEngine::GetInstance())
        m_replication->SetSkippedTicks(engine->GetCatchUpShare());
    m_replicationStep += dt;
    while (m_replicationStep >= KyGameSessionReplicationManager::kStepSeconds)
    {
        m_replication->Update(KyGameSessionReplicationManager::kStepSeconds);
        m_replicationStep -= KyGameSessionReplicationManager::kStepSeconds;
    }
}

void KyGameSessionManagerBase::OnReplicationNewHost(void* self, KyGameUserBase* user)
{
    auto* manager = static_cast<KyGameSessionManagerBase*>(self);
    if (manager->m_replication != nullptr)
        manager->m_replication->NotifyNewHost(user);
}

void KyGameSessionManagerBase::OnReplicationPlayerLeaving(void* self, KyGameUserBase* user)
{
    auto* manager = static_cast<KyGameSessionManagerBase*>(self);
    if (manager->m_replication != nullptr)
        manager->m_replication->NotifyPlayerLeaving(user);
}

void KyGameSessionManagerBase::NotifyPeerRemoved(KyNetPeer* peer)
{
    if (peer != nullptr && m_replication != nullptr)
        m_replication->ClearPeerAuthority(KyNetPeerId{peer->GetPeerId()});
}
