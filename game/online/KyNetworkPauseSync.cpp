/*
 * Shares pause states between the machines of a session and lets the host turn them into one
 * session-wide pause. Tick sends the local state when it changes, while the session's callbacks
 * keep one entry per remote peer in m_peers and raise m_dirty when something relevant to the
 * decision changes. The next Tick on the host then combines its own state with those entries. The
 * static thunks only pass each callback on to the object registered with it.
 */
#include "game/online/KyNetworkPauseSync.h"

#include "engine/core/KyAssert.h"
#include "game/online/IKySessionPauseHost.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUserManagerBase.h"

KyNetworkPauseSync::KyNetworkPauseSync(IKySessionPauseHost* session, KyGameUserManagerBase* users)
    : m_sessionManager(session), m_userManager(users)
{
    // Without a session nothing is registered, and the destructor makes the same check so that it
    // removes only what was added here.
    if (m_sessionManager == nullptr)
        return;
    m_sessionManager->AddMessageHandler(kPauseMessageType, this, &PauseMessageThunk);
    m_sessionManager->GetPeerConnectedPlayerListeners().Add(&PlayerConnectedThunk, this);
    m_sessionManager->GetPlayerLeavingListeners().Add(&PlayerLeavingThunk, this);
    m_sessionManager->GetNewHostListeners().Add(&NewHostThunk, this);
}

KyNetworkPauseSync::~KyNetworkPauseSync()
{
    if (m_sessionManager == nullptr)
        return;
    // Each removal names the same function and object as its registration. The session is used
    // here, so it must outlive this object.
    m_sessionManager->GetPeerConnectedPlayerListeners().Remove(&PlayerConnectedThunk, this);
    m_sessionManager->GetPlayerLeavingListeners().Remove(&PlayerLeavingThunk, this);
    m_sessionManager->GetNewHostListeners().Remove(&NewHostThunk, this);
    m_sessionManager->RemoveMessageHandler(kPauseMessageType, this, &PauseMessageThunk);
}

bool KyNetworkPauseSync::PauseMessageThunk(void* self, const uint8_t* message, uint32_t size,
                                              const KyNetPeerId* sender)
{
    return static_cast<KyNetworkPauseSync*>(self)->OnPauseMessage(message, size, sender);
}
void KyNetworkPauseSync::PlayerConnectedThunk(void* self, KyGameUserBase* user)
{
    static_cast<KyNetworkPauseSync*>(self)->OnPlayerConnected(user);
}
void KyNetworkPauseSync::PlayerLeavingThunk(void* self, KyGameUserBase* user)
{
    static_cast<KyNetworkPauseSync*>(self)->OnPlayerLeaving(user);
}
void KyNetworkPauseSync::NewHostThunk(void* self, KyGameUserBase* user)
{
    static_cast<KyNetworkPauseSync*>(self)->OnNewHost(user);
}

void KyNetworkPauseSync::WriteMessage(uint8_t (&message)[kPauseMessageSize], bool paused)
{
    KyGameSessionMessageDefs::WriteHeader(message, kPauseMessageType, kPauseMessageSize, true);
    message[4] = paused ? 1 : 0;
}

KyNetworkPauseSync::PeerEntry* KyNetworkPauseSync::FindPeer(const KyNetPeerId* peer)
{
    // Peers are matched by pointer, not by content, so one machine must keep the same id object
    // while its entry exists.
    for (PeerEntry& entry : m_peers)
    {
        if (entry.m_peer == peer)
            return &entry;
    }
    return nullptr;
}

void KyNetworkPauseSync::Tick(float dt, bool paused)
{
    KY_ASSERT_GAME_THREAD();
    (void)dt;
    // Compared with the state of the previous tick, so holding a pause for 100 ticks sends one
    // message, not 100.
    if (paused != m_localPaused && m_sessionManager != nullptr)
    {
        uint8_t message[kPauseMessageSize];
        WriteMessage(message, paused);
        m_sessionManager->SendMessage(message, kPauseMessageSize, kSendToAll, kSendReliableOncePerMachine);
        m_dirty = true;
    }
    m_localPaused = paused;

    if (m_dirty && m_sessionManager != nullptr && m_sessionManager->IsNetworkHost() &&
        m_sessionManager->IsNetworkSessionActive())
    {
        const bool sessionPaused = m_sessionManager->IsSessionPaused();
        // The host's own machine is one of the session's machines: another
        // machine's pause alone never stops the host's game.
        bool allPaused = paused;
        // Example: while the game runs, a peer that has not reported keeps allPaused false. Once
        // the session is paused, a peer that joins with m_reports 0 is skipped and does not resume
        // it.
        for (const PeerEntry& entry : m_peers)
        {
            // While paused, a peer that never reported is not waited for.
            if ((!sessionPaused || entry.m_reports != 0) && !entry.m_paused)
            {
                allPaused = false;
                break;
            }
        }
        m_sessionManager->SetSessionPaused(allPaused);
    }
    // Cleared on clients too, which decide nothing; OnNewHost raises it again if this machine
    // takes over as host.
    m_dirty = false;
}

bool KyNetworkPauseSync::OnPauseMessage(const uint8_t* message, uint32_t size, const KyNetPeerId* sender)
{
    // A report too short to hold its byte changes nothing.
    if (m_sessionManager == nullptr || sender == nullptr || message == nullptr || size < kPauseMessageSize)
        return true;
    // Entries are created only in OnPlayerConnected, so a report from an unknown sender is
    // dropped.
    PeerEntry* entry = FindPeer(sender);
    if (entry == nullptr)
        return true;
    const bool paused = message[4] != 0;
    // A repeated state still counts as a report but does not ask for a new decision.
    if (paused != entry->m_paused)
        m_dirty = true;
    entry->m_paused = paused;
    ++entry->m_reports;
    return true;
}

void KyNetworkPauseSync::OnPlayerConnected(KyGameUserBase* user)
{
    const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
    // Several users can share one peer; the second finds the entry and adds none, which keeps
    // entries unique.
    if (peer == nullptr || FindPeer(peer) != nullptr)
        return;
    m_peers.push_back({peer, false, 0});
    m_dirty = true;
}

void KyNetworkPauseSync::OnPlayerLeaving(KyGameUserBase* user)
{
    const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
    if (peer == nullptr || m_userManager == nullptr)
        return;
    int32_t sharing = 0;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUserBase* other = m_userManager->GetActiveGameUser(i);
        if (other != nullptr && other->GetPeerId() == peer)
            ++sharing;
    }
    // Another user of that machine stays: so does its entry.
    if (sharing > 1)
        return;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
    {
        if (it->m_peer == peer)
        {
            // Erasing invalidates the iterator, so the loop must end here; entries are unique, so
            // no second match remains.
            m_peers.erase(it);
            m_dirty = true;
            return;
        }
    }
}

void KyNetworkPauseSync::OnNewHost(KyGameUserBase* user)
{
    if (user != nullptr && user->IsNetPlayerLocal())
        m_dirty = true;
}
