// Host migration and peer time-outs: peers that stopped answering are queued
// and handled at the start of the next update (a lost host makes a client
// leave, a lost machine is dropped by the host with its players and the
// other machines are told at once, a client that loses another client waits
// for the host's word), the game room is checked every two seconds with the
// lobby check message, and a new owner of the game room becomes the host
// (or, while the session is being set up, ends it).
#include "net/steam/PlatformKyNetSession.h"

#include <algorithm>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/KyNetPlayerBase.h"

void PlatformKyNetSession::OnPeerTimedOut(KyNetPeer* peer)
{
    if (peer == nullptr)
        return;
    peer->SetActive(false);
    m_peerTimeOuts.insert(m_peerTimeOuts.begin(), peer->GetPeerId());
}

void PlatformKyNetSession::ProcessPeerTimeOutList()
{
    if (m_peerTimeOuts.empty())
        return;
    std::vector<uint64_t> ids;
    ids.swap(m_peerTimeOuts);
    for (uint64_t id : ids)
    {
        if (m_transport == nullptr)
            break;
        // The peer that carries the id (a peer always carries its own).
        KyNetPeer* peer = m_transport->FindPeerByRemoteId(id);
        if (peer == nullptr)
            peer = m_transport->FindPeerByPeerId(id, false);
        if (peer == nullptr)
            continue;
        KYNET_LOG(kLogDebug, "calling time out method on peer");
        switch (m_state)
        {
        case KYNET_STATE_SESSION_JOINING: HandlePeerTimeoutJoiningState(peer); break;
        case KYNET_STATE_SESSION_HOSTING:
        case KYNET_STATE_SESSION_SEARCHING:
        case KYNET_STATE_SESSION_LOBBY:
        case KYNET_STATE_SESSION_STARTING:
        case KYNET_STATE_SESSION_PLAYING: HandlePeerTimeoutGamePlayStates(peer); break;
        default: break;
        }
    }
}

int32_t PlatformKyNetSession::HandlePeerTimeoutJoiningState(KyNetPeer*)
{
    if (m_joinState == KYNET_JOIN_STATE_IDLE)
        return 0;
    KYNET_LOG(kLogError, "Lost the peer during a join. Resetting back to idle");
    Fail(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
    return 0;
}

void PlatformKyNetSession::LeaveAfterLostConnection()
{
    if (m_settings.flags[0] != 0)
    {
        m_leaveReturnState = m_state;
        LeaveSession(1);
        return;
    }
    KyNetLastError::Set(KYNET_ERROR_SESSION_ENDED_BY_HOST);
    LeaveSession(0);
}

int32_t PlatformKyNetSession::HandlePeerTimeoutGamePlayStates(KyNetPeer* peer)
{
    if (peer == nullptr)
        return 0;
    if (IsHostPeer(peer))
    {
        KYNET_LOG(kLogWarning, "Leaving session because I timed out with host peer");
        LeaveAfterLostConnection();
    }
    else if (IsHost())
    {
        KYNET_LOG(kLogWarning, "Kicking a a client because I am the host and they timed out with me");
        // Every member of the machine goes (a machine may hold several
        // players), and only those.
        std::vector<uint64_t> members;
        for (int32_t i = 0; i < GetPlayerCount(); ++i)
        {
            KyNetPlayerBase* player = static_cast<KyNetPlayerBase*>(GetPlayerByIndex(i));
            if (player != nullptr && player->GetPeer() == peer &&
                std::find(members.begin(), members.end(), player->GetMemberId()) == members.end())
                members.push_back(player->GetMemberId());
        }
        for (uint64_t member : members)
            KickPlayerByMemberId(member, kKickTimedOut);
        AnnounceDroppedMachine(peer, kKickTimedOut);
        // The peer asked to be dropped: it goes with its players, so that a
        // machine that is gone (or never got a player) holds nothing here.
        if (m_transport)
            m_transport->DoSignalDeactivateByPeerId(peer->GetPeerId());
    }
    else
    {
        // Another client stopped answering this one: the host, which hears
        // every machine, decides whether that machine stays (and then its
        // players leave every copy of the session); a crashed machine or a
        // pulled cable costs only its own players. The peer stays quiet
        // until the host's word comes or it is heard again.
        KYNET_LOG(kLogWarning, "Lost contact with a client; waiting for the host to keep or drop it");
        peer->SetSessionFlag(KyNetPeer::kSessionFlagQuiet, true);
    }
    return 0;
}

void PlatformKyNetSession::AnnounceDroppedMachine(KyNetPeer* peer, uint8_t reason)
{
    // The host frees the machine's places at once and may give them to the
    // next machine that joins. The other machines would otherwise hear of the
    // drop only from the game room (once the kick had time to arrive), and a
    // copy that still holds the dropped players is full for the newcomer.
    // The leaving messages travel on the same reliable route as any later
    // player joining message, so every copy frees the places first.
    if (!IsHost() || peer == nullptr)
        return;
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        KyNetPlayerBase* player = static_cast<KyNetPlayerBase*>(GetPlayerByIndex(i));
        if (player != nullptr && !player->IsLocal() && player->GetPeer() == peer)
            player->SendPlayerLeavingMsg(reason);
    }
}

void PlatformKyNetSession::HandlePeerClosedConnectionGamePlayStates(uint64_t remoteId)
{
    KYNET_LOG(kLogError, "during playing");
    if (m_transport == nullptr)
        return;
    if (KyNetPeer* peer = m_transport->FindPeerByPeerId(remoteId, false))
    {
        KYNET_LOG(kLogDebug, "peer being set to timed out: %llu", static_cast<unsigned long long>(remoteId));
        peer->SetSessionFlag(KyNetPeer::kSessionFlagQuiet, true);
        AnnounceDroppedMachine(peer, kKickTimedOut);
        RemoveAllPlayersWithPeer(peer);
        m_transport->DoSignalDeactivateByPeerId(remoteId);
        CheckForNewHostMigration();
    }
    uint8_t check[kLobbyChatCheckSize];
    KyNetSystemMsg::Init(check, kLobbyChatCheck);
    const bool accepted = m_lobbies && m_lobbies->SendLobbyChatMsg(m_roomId, check, sizeof(check));
    if (!m_transport->AreAllPeersQuiet())
        return;
    if (m_settings.flags[0] != 0)
    {
        if (!accepted)
            LeaveAfterLostConnection();
        return;
    }
    if (IsInLobbyState() && accepted)
        return;
    KYNET_LOG(kLogStatus, "All peers have timed out time to leave session");
    KyNetLastError::Set(KYNET_ERROR_SESSION_ENDED_BY_HOST);
    LeaveSession(0);
}

void PlatformKyNetSession::CheckConnectionWithLobby(float seconds)
{
    if (!IsOnline())
        return;
    m_lobbyCheckTimer += seconds;
    if (m_lobbyCheckTimer < kLobbyCheckSeconds)
        return;
    m_lobbyCheckTimer = 0.0f;
    uint8_t check[kLobbyChatCheckSize];
    KyNetSystemMsg::Init(check, kLobbyChatCheck);
    if (m_lobbies && m_lobbies->SendLobbyChatMsg(m_roomId, check, sizeof(check)))
        return;
    KYNET_LOG(kLogStatus, "All peers have timed out time to leave session");
    LeaveAfterLostConnection();
}

void PlatformKyNetSession::CheckForNewHostMigration()
{
    if (m_lobbies == nullptr)
        return;
    const uint64_t owner = m_lobbies->GetLobbyOwner(m_roomId);
    // A room this machine is no longer in has no owner to follow.
    if (owner == 0 || owner == m_gameRoomOwner)
        return;
    KYNET_LOG(kLogStatus, "Host change detected");
    if (m_hostMigrationAllowed)
    {
        KyNetPlayerBase* player = FindPlayerByOnlineId(owner);
        if (player == nullptr)
            KYNET_LOG(kLogError, "I was testing for new host but can't find the lobby owner in player list.");
        else if (!player->IsHost() || m_hostPlayer != player)
            OnRoomOwnerChangedRoomEvent(player);
        m_gameRoomOwner = owner;
        return;
    }
    KYNET_LOG(kLogStatus, "Host changed during which host migration is not allowed. Shutting down");
    RemovePlayers(m_settings.flags[0] != 0);
    if (m_transport)
        m_transport->StopP2P();
    ChangeJoinState(KYNET_JOIN_STATE_IDLE);
    LeaveSteamLobby(false);
    if (m_state != KYNET_STATE_SESSION_IDLE && m_state != KYNET_STATE_SESSION_LEAVING)
    {
        ChangeKyNetState(KYNET_STATE_SESSION_LEAVING, KYNET_ERROR_SESSION_ENDED_BY_HOST);
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, 0);
    }
}

void PlatformKyNetSession::OnRoomOwnerChangedRoomEvent(IKyNetPlayer* newHost)
{
    // Player names stay out of the log.
    KYNET_LOG(kLogStatus, "New host is now \"%s\"", newHost ? "" : "NULL PLAYER");
    OnNewHostEventBase(newHost);
    if (IsHost())
    {
        UtilAddPlayerRoleCountsToSession(m_roomId);
        m_joinableApplied = false;
    }
}
