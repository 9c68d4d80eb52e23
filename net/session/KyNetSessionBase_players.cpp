// The session's six player slots: adding, removing, host and party changes,
// session user indices and lookups.
#include <algorithm>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPeer.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/KyNetSessionBase.h"

// Counts up to the first empty slot, so it is right only while the slots are packed: A, B, empty,
// C would count as 2. Code that empties a slot has to close the gap afterwards.
int32_t KyNetSessionBase::GetPlayerCount() const
{
    int32_t count = 0;
    while (count < kKyNetMaxPlayers && m_players[count])
        ++count;
    return count;
}

// Looks at all the slots instead of stopping at a gap, so it does not depend on them being packed.
int32_t KyNetSessionBase::GetLocalPlayerCount() const
{
    int32_t count = 0;
    for (KyNetPlayerBase* player : m_players)
        if (player && player->IsLocal())
            ++count;
    return count;
}

// A limit of 0 or one above the number of slots falls back to all six slots: 4 stays 4, while 0
// and 9 both give 6. The result can therefore bound a loop over m_players.
int32_t KyNetSessionBase::GetMaxPlayerCount()
{
    if (m_sessionProps == nullptr)
        return kKyNetMaxPlayers;
    const uint32_t max = m_sessionProps->GetMaxSlots();
    return (max == 0 || max > uint32_t(kKyNetMaxPlayers)) ? kKyNetMaxPlayers : int32_t(max);
}

// The index is a slot number, not a session user index. Slots move up when a player is removed, so
// an index should not be kept across a removal.
IKyNetPlayer* KyNetSessionBase::GetPlayerByIndex(int32_t index)
{
    return (index >= 0 && index < GetPlayerCount()) ? m_players[index] : nullptr;
}

// Index 0 never names a player, and 250 gives the first local player whatever session index that
// player has. Other values are searched for in the slots.
IKyNetPlayer* KyNetSessionBase::GetPlayerBySessionIndex(uint8_t sessionUserIndex)
{
    if (sessionUserIndex == 0)
        return nullptr;
    if (sessionUserIndex == 250)
        return GetFirstLocalPlayer();
    for (KyNetPlayerBase* player : m_players)
        if (player && player->GetSessionUserIndex() == sessionUserIndex)
            return player;
    return nullptr;
}

IKyNetPlayer* KyNetSessionBase::GetHostPlayer() { return m_hostPlayer; }

// Empty slots are skipped, so a session without players also counts as ready.
bool KyNetSessionBase::AreAllPlayersReady()
{
    for (KyNetPlayerBase* player : m_players)
        if (player && !player->IsReady())
            return false;
    return true;
}

// The user index belongs to this machine, and players of other machines can carry the same number,
// which is why only local players are compared. Without session properties the result is null.
IKyNetPlayer* KyNetSessionBase::GetLocalPlayerByUserIndex(int32_t userIndex)
{
    if (m_sessionProps == nullptr)
        return nullptr;
    for (KyNetPlayerBase* player : m_players)
        if (player && player->IsLocal() && player->GetLocalUserIndex() == userIndex)
            return player;
    return nullptr;
}

// After the announcement the pointer may refer to a deleted player, so it is only compared with
// the slots and not dereferenced until it is found there. If it is already gone, that counts as
// success.
int32_t KyNetSessionBase::RemoveLocalPlayerByUserIndex(int32_t userIndex)
{
    IKyNetPlayer* player = GetLocalPlayerByUserIndex(userIndex);
    if (player == nullptr)
        return 1;
    player->AnnounceLeaving();
    // Announcing the last local player's leaving may already have removed it.
    for (KyNetPlayerBase* p : m_players)
        if (p == player)
            return RemovePlayerFromMemory(player);
    return 0;
}

// The leader flag is kept on the peer, not on the player, so it is read through the first local
// player. Without a local player or its peer the answer is false.
bool KyNetSessionBase::IsLocalPeerPartyLeader()
{
    KyNetPlayerBase* local = GetFirstLocalPlayer();
    return local && local->GetPeer() && local->GetPeer()->HasSessionFlag(KyNetPeer::kSessionFlagPartyLeader);
}

// Gives the first match by slot. Where players may share an online id, use the lookup that also
// compares the local user index.
KyNetPlayerBase* KyNetSessionBase::FindPlayerByOnlineId(uint64_t id)
{
    for (KyNetPlayerBase* player : m_players)
        if (player && player->GetOnlineId() == id)
            return player;
    return nullptr;
}

KyNetPlayerBase* KyNetSessionBase::FindPlayerByOnlineIdAndUserIndex(uint64_t id, int32_t localUserIndex)
{
    for (KyNetPlayerBase* player : m_players)
        if (player && player->GetOnlineId() == id && player->GetLocalUserIndex() == localUserIndex)
            return player;
    return nullptr;
}

// Finds nobody while the session properties report zero slots, even if players are present.
KyNetPlayerBase* KyNetSessionBase::FindPlayerByMemberId(uint64_t id)
{
    if (m_sessionProps && m_sessionProps->GetMaxSlots() == 0)
        return nullptr;
    for (KyNetPlayerBase* player : m_players)
        if (player && player->GetMemberId() == id)
            return player;
    return nullptr;
}

KyNetPlayerBase* KyNetSessionBase::FindPlayerByPeer(KyNetPeer* peer)
{
    // Without this check a null argument would match any player that has no peer.
    if (peer == nullptr)
        return nullptr;
    for (KyNetPlayerBase* player : m_players)
        if (player && player->GetPeer() == peer)
            return player;
    return nullptr;
}

KyNetPlayerBase* KyNetSessionBase::GetFirstLocalPlayer()
{
    for (KyNetPlayerBase* player : m_players)
        if (player && player->IsLocal())
            return player;
    return nullptr;
}

// Asks the players, not the peer itself, so a peer counts as host only while a host player is
// attached to it.
bool KyNetSessionBase::IsHostPeer(KyNetPeer* peer)
{
    if (peer == nullptr)
        return false;
    for (KyNetPlayerBase* player : m_players)
        if (player && player->GetPeer() == peer && player->IsHost())
            return true;
    return false;
}

// With isNew a player is created in a free slot; otherwise the player passed in is updated. Both
// ways then go through the same steps for host, peer, party and session index. A return of 1 means
// the session or role is full, or there was no player to update; no slot has been filled then.
int32_t KyNetSessionBase::AddPlayerToSession(KyNetPlayerBase*& inOutPlayer, const KyNetPlayerInfo& info, bool isNew,
                                             bool notify)
{
    const int32_t max = GetMaxPlayerCount();
    if (isNew)
    {
        const int32_t reservations = m_reservationMgr ? m_reservationMgr->GetReservationCount() : 0;
        // Reservations count as taken places: with a limit of 6, 4 players and 2 reservations
        // already make the session full. A reservation still held for the very player being added
        // counts too.
        if (reservations + GetPlayerCount() >= max)
        {
            KYNET_LOG(kLogError, "This is a full session. I cannot add any players");
            return 1;
        }
        // Refreshes the role counts from the current players, so the role check does not decide on
        // old numbers. They are counted again further down, once the player is in.
        RecountRoles();
        if (m_roleMgr && !m_roleMgr->CanAddToRoleType(info.roleType, info.roleCount))
        {
            KYNET_LOG(kLogError, "This is a full session for the role type: %d (trying to add %d)", info.roleType,
                      int(info.roleCount));
            return 1;
        }
        // Taking the lowest free slot keeps the slots packed.
        int32_t slot = -1;
        for (int32_t i = 0; i < max; ++i)
            if (m_players[i] == nullptr)
            {
                slot = i;
                break;
            }
        if (slot < 0)
        {
            KyNetLastError::Set(KYNET_ERROR_SESSION_FULL);
            return 1;
        }
        KyNetPlayerBase* player = nullptr;
        PlatformKyNetPlayer::Create(this, player, info);
        inOutPlayer = player;
        // The slot is filled before OnNewPlayerCreated runs, so the hook can already find the
        // player through the lookups.
        m_players[slot] = player;
        OnNewPlayerCreated(player);
    }
    else
    {
        if (inOutPlayer == nullptr)
            return 1;
        // Hands over the player's present online id and local user index instead of those in info.
        inOutPlayer->UpdateFromInfo(info, inOutPlayer->GetOnlineId(), inOutPlayer->GetLocalUserIndex());
    }
    KyNetPlayerBase* player = inOutPlayer;
    RecountRoles();
    if (player->IsHost())
        m_hostPlayer = player;

    if (player->IsLocal())
    {
        // Local players are attached to the transport's loopback peer, which also learns their
        // online ids. Without a transport their peer is null.
        KyNetPeer* loopback = m_transport ? m_transport->GetLoopbackPeer() : nullptr;
        if (loopback)
            loopback->AddRemoteId(info.onlineId);
        player->SetPartyMember(true);
        // A further local player takes the party leader of the first one, so the players of this
        // machine stay in one party. The first local player keeps its own leader id.
        KyNetPlayerBase* first = GetFirstLocalPlayer();
        if (first && first != player && first->GetPartyLeaderId())
            player->SetPartyLeaderId(*first->GetPartyLeaderId());
        player->SetPeer(loopback);
    }
    else
    {
        // The peer is taken from info, else looked up by online id, else created. A created peer
        // uses the member id, or the online id when the member id is 0. Without a transport the
        // player may end up with no peer.
        KyNetPeer* peer = info.peer;
        if (peer == nullptr && m_transport)
            peer = m_transport->FindPeerByRemoteId(info.onlineId);
        if (peer == nullptr && m_transport)
        {
            KYNET_LOG(kLogWarning,
                      "Cannot find the peer for this player joining. It could be lagging with the peer connection. "
                      "Creating an empty peer for now. Connection to be made later");
            peer = m_transport->AddPeerByPeerId(info.memberId ? info.memberId : info.onlineId);
        }
        if (peer)
        {
            // Ties the online id to the peer so that FindPeerByRemoteId can find it later.
            // RemovePlayerFromMemory takes the id off again.
            peer->AddRemoteId(info.onlineId);
            if (peer->HasSessionFlag(KyNetPeer::kSessionFlagMember))
            {
                player->SetPartyMember(true);
                KyNetPlayerBase* first = GetFirstLocalPlayer();
                if (first && first->GetPartyLeaderId())
                    player->SetPartyLeaderId(*first->GetPartyLeaderId());
            }
        }
        player->SetPeer(peer);
    }
    // Marks the index as in use, so it is not given to the next player who asks for one.
    if (m_reservationMgr)
        m_reservationMgr->SetSessionId(player->GetSessionUserIndex());
    // Comes after the peer, party and index are set, so the callback receives a fully connected
    // player.
    if (notify && m_callbacks)
        m_callbacks->NotifyPlayerJoined(player);
    UpdateLobbyMemberLimit(player);
    return 0;
}

// The target is only compared with the slots until it is found, so a pointer to a player already
// removed gives 1 and is not dereferenced. On success the player object is deleted and the
// caller's pointer is dead.
int32_t KyNetSessionBase::RemovePlayerFromMemory(IKyNetPlayer* target)
{
    if (target == nullptr)
        return 1;
    int32_t slot = -1;
    for (int32_t i = 0; i < kKyNetMaxPlayers; ++i)
        if (m_players[i] == target)
            slot = i;
    if (slot < 0)
        return 1;
    KyNetPlayerBase* player = m_players[slot];
    // These values are needed after the player is deleted, so they are copied now.
    const bool wasHost = player->IsHost();
    const uint64_t onlineId = player->GetOnlineId();
    KyNetPeer* peer = player->GetPeer();
    KYNET_LOG(kLogStatus, "Removing player %s session index %d", "", int(player->GetSessionUserIndex()));
    if (m_reservationMgr)
        m_reservationMgr->ClearSessionId(player->GetSessionUserIndex());
    // The leaving callback and OnPlayerRemoving run while the player is still in its slot;
    // OnPlayerLeftEvent runs once it is out of the list but not yet deleted.
    if (m_callbacks)
        m_callbacks->NotifyPlayerLeaving(player);
    OnPlayerRemoving(player);
    // Moves the later players one slot forward, which keeps their order and leaves no gap:
    // removing B from A, B, C gives A, C.
    for (int32_t i = slot; i < kKyNetMaxPlayers - 1; ++i)
        m_players[i] = m_players[i + 1];
    m_players[kKyNetMaxPlayers - 1] = nullptr;
    if (onlineId != 0)
    {
        // If the party leader left, the first remaining follower leads, and the others follow it.
        // When 5 leaves and players 8 and 9 followed 5, then 8 gets leader id 8, and 9 gets 8 as
        // well.
        uint64_t newLeader = 0;
        for (KyNetPlayerBase* p : m_players)
            if (p && p->IsPartyLeaderIdEqual(onlineId))
            {
                if (newLeader == 0)
                    newLeader = p->GetOnlineId();
                p->SetPartyLeaderId(newLeader);
            }
    }
    RecountRoles();
    OnPlayerLeftEvent(player);
    // The id stays on the peer while another player with the same online id remains. The player is
    // already out of its slot, so the lookup cannot find the one leaving.
    if (peer && FindPlayerByOnlineId(onlineId) == nullptr)
        peer->RemoveRemoteId(onlineId);
    // A machine whose last player left is out of the session: session traffic
    // stops going to it, and its peer goes when no player attaches in time.
    // While this machine leaves, its peers carry the leaving to the end.
    if (peer && !peer->IsLoopback() && FindPlayerByPeer(peer) == nullptr && m_state != KYNET_STATE_SESSION_LEAVING)
        peer->Detach();
    const bool wasHostPlayer = m_hostPlayer == player;
    delete player;
    if (wasHostPlayer)
        m_hostPlayer = nullptr;
    if (peer == nullptr)
        KYNET_LOG(kLogWarning, "The peer is now null. This could happen during a leaving state. Kynet state: %d",
                  int(m_state));

    if (wasHost)
    {
        // Host status belongs to a machine, so another player on the same peer takes it over. The
        // peer is compared by pointer, and the slots no longer contain the removed player.
        KyNetPlayerBase* samePeer = nullptr;
        if (peer)
            for (KyNetPlayerBase* p : m_players)
                if (p && p->GetPeer() == peer)
                {
                    samePeer = p;
                    break;
                }
        if (samePeer)
            samePeer->SetHost(true);
        if (wasHostPlayer)
        {
            if (samePeer)
            {
                KYNET_LOG(kLogStatus, "Updating current host to %s", "");
                OnNewHostEventBase(samePeer);
                m_hostPlayer = samePeer;
            }
            else
                KYNET_LOG(kLogStatus, "Removing current host and there is no other players left on the current host's device.");
            OnHostPlayerChanged(samePeer);
            return 0;
        }
    }
    // Reached when the removed player was not the one in m_hostPlayer. If nobody is marked as host
    // any more, the hook is told so with null.
    bool anyHost = false;
    for (KyNetPlayerBase* p : m_players)
        anyHost = anyHost || (p && p->IsHost());
    if (!anyHost)
        OnHostPlayerChanged(nullptr);
    return 0;
}

void KyNetSessionBase::RemoveAllPlayersWithPeer(KyNetPeer* peer)
{
    KYNET_LOG(kLogStatus, "BEGIN");
    // Each removal shifts the slots, so the search starts again every time. The bound ends the
    // loop even if a removal should fail and the same player be found again.
    for (int guard = 0; guard < kKyNetMaxPlayers; ++guard)
    {
        KyNetPlayerBase* player = FindPlayerByPeer(peer);
        if (player == nullptr)
            break;
        KYNET_LOG(kLogStatus, "Removing player %s session index %d", "", int(player->GetSessionUserIndex()));
        RemovePlayerFromMemory(player);
    }
    KYNET_LOG(kLogStatus, "END");
}

// Uses the same bounded search as RemoveAllPlayersWithPeer but compares member ids, so it also
// reaches players that have no peer.
void KyNetSessionBase::RemoveAllPlayersWithMemberId(uint64_t memberId)
{
    bool any = false;
    for (int guard = 0; guard < kKyNetMaxPlayers; ++guard)
    {
        KyNetPlayerBase* found = nullptr;
        for (KyNetPlayerBase* player : m_players)
            if (player && player->GetMemberId() == memberId)
                found = player;
        if (found == nullptr)
            break;
        any = true;
        RemovePlayerFromMemory(found);
    }
    if (!any)
        KYNET_LOG(kLogError, "Could not find any players with memberId %llu", static_cast<unsigned long long>(memberId));
}

// Empties the slots in place and closes the gaps only after the loop. Until then GetPlayerCount
// can stop too early, so the hooks called here should not rely on it. With keepLocal the local
// players stay.
void KyNetSessionBase::RemovePlayers(bool keepLocal)
{
    for (KyNetPlayerBase*& player : m_players)
    {
        if (player == nullptr || (keepLocal && player->IsLocal()))
            continue;
        if (m_reservationMgr)
            m_reservationMgr->ClearSessionId(player->GetSessionUserIndex());
        if (m_callbacks)
            m_callbacks->NotifyPlayerLeaving(player);
        // The slot is cleared before the event and the delete, so no lookup made by the hook can
        // return the player that is going away.
        KyNetPlayerBase* gone = player;
        player = nullptr;
        OnPlayerLeftEvent(gone);
        if (m_hostPlayer == gone)
            m_hostPlayer = nullptr;
        delete gone;
    }
    // The stable form keeps the remaining players in their order while it moves the empty slots to
    // the end.
    std::stable_partition(std::begin(m_players), std::end(m_players), [](KyNetPlayerBase* p) { return p != nullptr; });
    if (m_transport)
        m_transport->RequestStop();
}

// Tears everything down without leaving callbacks or events, unlike RemovePlayers. The players,
// which hold pointers to peers, go before the peer sessions are closed and the transport is
// stopped.
int32_t KyNetSessionBase::DestroyAllPlayers()
{
    for (KyNetPlayerBase*& player : m_players)
    {
        delete player;
        player = nullptr;
    }
    if (m_reservationMgr)
        m_reservationMgr->ClearAllReservations();
    if (m_transport)
    {
        m_transport->ClosePeerSessions(true);
        m_transport->StopP2P();
    }
    SetSessionFlag(kSessionFlagHost, false);
    m_hostPlayer = nullptr;
    return 0;
}

int32_t KyNetSessionBase::CreatePartyFromSession()
{
    SetSessionFlag(kSessionFlagPartyCreationPending | kSessionFlagPartyCreationFailed, false);
    // The player in the first slot gives the party its leader id, or 0 if that slot is empty. The
    // leader flag on the peers is set separately, from each player's host status.
    const uint64_t leader = m_players[0] ? m_players[0]->GetOnlineId() : 0;
    for (KyNetPlayerBase* player : m_players)
    {
        if (player == nullptr)
            continue;
        player->SetPartyMember(true);
        player->SetPartyLeaderId(leader);
        if (KyNetPeer* peer = player->GetPeer())
        {
            peer->SetSessionFlag(KyNetPeer::kSessionFlagMember, true);
            peer->SetSessionFlag(KyNetPeer::kSessionFlagPartyLeader, player->IsHost());
        }
    }
    OnPartyCreatedDerivedEvent();
    return 0;
}

// Makes the whole machine of the target the host and moves party leadership with it. Returns 1
// without changing anything when the target is null or not in the slots.
int32_t KyNetSessionBase::OnNewHostEventBase(IKyNetPlayer* target)
{
    if (target == nullptr)
    {
        KYNET_LOG(kLogError, "You passed in a NULL player. could be having a double quit");
        return 1;
    }
    KyNetPlayerBase* host = nullptr;
    // Only a pointer found in the slots is used further on, so an outdated one is not
    // dereferenced.
    for (KyNetPlayerBase* p : m_players)
        if (p == target)
            host = p;
    if (host == nullptr)
        return 1;
    KYNET_LOG(kLogStatus, "New host set: %s", "");
    host->SetHost(true);
    // Players sharing the new host's peer become host and the others lose the flag, so a former
    // host on another machine needs no separate step.
    for (KyNetPlayerBase* p : m_players)
        if (p)
            p->SetHost(p->GetPeer() == host->GetPeer());
    // Only a host who is in the party takes over its leadership. The leader flag is then set on
    // the host's peer and removed from the other players' peers; players without a peer are
    // skipped.
    if (host->IsPartyMember() && host->GetPeer())
    {
        for (int32_t i = 0; i < kKyNetMaxPlayers; ++i)
        {
            KyNetPlayerBase* p = m_players[i];
            if (p == nullptr)
                continue;
            KyNetPeer* peer = p->GetPeer();
            if (peer == nullptr)
            {
                KYNET_LOG(kLogWarning, "KyNet player %d has no peer", i);
                continue;
            }
            const bool leader = peer == host->GetPeer();
            if (leader)
            {
                p->SetPartyMember(true);
                peer->SetSessionFlag(KyNetPeer::kSessionFlagMember, true);
            }
            peer->SetSessionFlag(KyNetPeer::kSessionFlagPartyLeader, leader);
        }
    }
    // The pointer and the session's host flag are set before the callback, so code it calls
    // already sees the new host.
    m_hostPlayer = host;
    SetSessionFlag(kSessionFlagHost, host->IsLocal());
    if (m_callbacks)
        m_callbacks->NotifyNewHost(host);
    return 0;
}

// Runs for each local player in turn, so with several of them the last one ends up in
// m_hostPlayer. The others keep their host flag because they share the same peer.
void KyNetSessionBase::MakeLocalPlayersHost()
{
    for (KyNetPlayerBase* p : m_players)
        if (p && p->IsLocal())
        {
            OnNewHostEventBase(p);
            OnHostPlayerChanged(p);
        }
}

void KyNetSessionBase::OnPeerRemoved(KyNetPeer* peer)
{
    if (m_callbacks)
        m_callbacks->NotifyPeerRemoved(peer);
    // Read before the players are removed, because their removal detaches the peer when it is not
    // the loopback one. Only the loss of the leader's peer leads to the search for a new leader.
    const bool wasLeader = peer && peer->HasSessionFlag(KyNetPeer::kSessionFlagPartyLeader);
    RemoveAllPlayersWithPeer(peer);
    if (!wasLeader)
        return;
    // The first player in slot order who is in the party, and whose peer is flagged as a member,
    // gives the new leader peer.
    KyNetPeer* chosen = nullptr;
    for (KyNetPlayerBase* p : m_players)
        if (p && p->IsPartyMember() && p->GetPeer() && p->GetPeer()->HasSessionFlag(KyNetPeer::kSessionFlagMember))
        {
            chosen = p->GetPeer();
            break;
        }
    if (chosen)
    {
        chosen->SetSessionFlag(KyNetPeer::kSessionFlagPartyLeader, true);
        for (KyNetPlayerBase* p : m_players)
            if (p && p->GetPeer() && p->GetPeer() != chosen)
            {
                p->GetPeer()->SetSessionFlag(KyNetPeer::kSessionFlagPartyLeader, false);
                break;
            }
        return;
    }
    KyNetPeer* lastPartyPeer = nullptr;
    for (KyNetPlayerBase* p : m_players)
        if (p && p->IsPartyMember() && p->GetPeer())
            lastPartyPeer = p->GetPeer();
    if (lastPartyPeer == nullptr)
        return;
    for (KyNetPlayerBase* p : m_players)
        if (p && p->GetPeer() && p->GetPeer() != lastPartyPeer)
        {
            p->GetPeer()->SetSessionFlag(KyNetPeer::kSessionFlagPartyLeader, false);
            break;
        }
}

// Moves the player with index i to the next index and gives i to whoever held that one. Without
// such a player nothing happens.
void KyNetSessionBase::CycleSessionIndex(uint8_t i)
{
    KyNetPlayerBase* moved = nullptr;
    for (KyNetPlayerBase* p : m_players)
        if (p && p->GetSessionUserIndex() == i)
            moved = p;
    if (moved == nullptr)
        return;
    // Indices run from 1 to 6 and wrap around: 2 becomes 3, and 6 becomes 1 because 6 + 1 reaches
    // 7. Index 0 is left out, as it names no player.
    const uint8_t j = (i + 1 >= 7) ? 1 : uint8_t(i + 1);
    KyNetPlayerBase* other = nullptr;
    for (KyNetPlayerBase* p : m_players)
        if (p && p != moved && p->GetSessionUserIndex() == j)
            other = p;
    moved->SetSessionUserIndex(j);
    if (m_reservationMgr)
    {
        // Index i is released first and taken again below only if another player moves onto it.
        // Otherwise it stays free for a new player.
        m_reservationMgr->ClearSessionId(i);
        m_reservationMgr->SetSessionId(j);
    }
    if (other)
    {
        other->SetSessionUserIndex(i);
        if (m_reservationMgr)
            m_reservationMgr->SetSessionId(i);
    }
    // Both players are reported through the joined callback once the exchange is complete, so
    // neither is reported with an index the other still holds.
    if (m_callbacks)
    {
        m_callbacks->NotifyPlayerJoined(moved);
        if (other)
            m_callbacks->NotifyPlayerJoined(other);
    }
}

// The index is released in the reservation manager while it is still known, then the player is
// left with kKyNetNoSessionIndex until it gets another one.
void KyNetSessionBase::InvalidateSessionIndex(uint8_t index)
{
    for (KyNetPlayerBase* p : m_players)
        if (p && p->GetSessionUserIndex() == index)
        {
            if (m_reservationMgr)
                m_reservationMgr->ClearSessionId(index);
            p->SetSessionUserIndex(kKyNetNoSessionIndex);
        }
}

// Builds the starting values for a guest from a player on the same machine. The ids, name, local
// index and session index are the sender's or 0 here, and OnRcvJoinSessionReqMsg replaces those
// that are the guest's own.
void KyNetSessionBase::FillPlayerInfoFromPlayer(KyNetPlayerInfo& out, IKyNetPlayer* player,
                                                const KyNetJoinPlayerEntry& entry)
{
    out = KyNetPlayerInfo();
    out.onlineId = player->GetOnlineId();
    out.SetName(player->GetName());
    out.partyLeaderId = player->GetPartyLeaderId() ? *player->GetPartyLeaderId() : 0;
    out.natType = player->GetNatType();
    out.memberId = player->GetMemberId();
    out.sessionUserIndex = player->GetSessionUserIndex();
    out.localUserIndex = 0;
    // Bit 0x02 comes from the join entry, the other bits from the existing player. That includes
    // the host bit, which the join handler removes again for a guest.
    out.flags = uint8_t((player->GetFlagBit0() ? 0x01 : 0) | (entry.entryFlag ? 0x02 : 0) |
                        (player->IsHost() ? 0x08 : 0) | (player->IsReady() ? 0x20 : 0));
}

void KyNetSessionBase::FillPartyLeaderId(KyNetPlayerInfo& info, uint64_t fallbackId)
{
    info.partyLeaderId = GetLocalPartyLeaderId(fallbackId);
}

// The fallback is used both when there is no local player and when the first one has no party
// leader.
uint64_t KyNetSessionBase::GetLocalPartyLeaderId(uint64_t fallbackId)
{
    KyNetPlayerBase* local = GetFirstLocalPlayer();
    if (local && local->GetPartyLeaderId())
        return *local->GetPartyLeaderId();
    return fallbackId;
}
