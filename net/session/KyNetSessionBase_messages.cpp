// The system message handlers of the session: the host's side of the join
// handshake, the player messages and the state reports. Every handler gets a
// message of at least its size (the dispatcher checks it).
#include <cstring>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/KyNetSessionBase.h"

using namespace KyNetBytes;

// The join checks write their lines for machines in the session; for machines
// outside it only when the transport grants a line for a dropped message.
#define KYNET_JOIN_LOG(level, ...)         \
    do                                     \
    {                                      \
        if (!m_quietJoinChecks)            \
            KYNET_LOG(level, __VA_ARGS__); \
    } while (0)

// The host is a peer that carries a host player or, while this machine is still joining, the peer
// kept in m_joinHostPeer. The second case is needed because IsHostPeer searches the player slots,
// and a joining machine may have no host player in them yet. A null peer is refused. On false the
// callers drop the message; the text in what only goes into the log line.
bool KyNetSessionBase::CheckHostPeer(KyNetPeer* peer, const char* what)
{
    if (peer && (IsHostPeer(peer) || (peer == m_joinHostPeer && m_state == KYNET_STATE_SESSION_JOINING)))
        return true;
    KYNET_LOG(kLogError, "Ignoring %s from a peer that is not the host", what);
    return false;
}

int32_t KyNetSessionBase::OnRcvPacketAckMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (peer == nullptr || msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message or primary from peer");
        return 1;
    }
    // The fields of the messages handled here start at byte 4, and multi-byte values are read
    // through GetU16, GetU32 and GetU64 instead of by casting the buffer.
    peer->OnRcvPacketAckMsg(GetU32(msg + 4));
    return 0;
}

int32_t KyNetSessionBase::OnRcvPacketReqMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (peer == nullptr || msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message or primary from peer");
        return 1;
    }
    peer->OnRcvPacketReqMsg(GetU32(msg + 4), GetU32(msg + 8));
    return 0;
}

// Starts from a fresh record, so a field not set here keeps its default. Both callers then run
// AddPlatformPlayerData on the record before writing it. A player without a party leader is
// written with leader id 0.
void KyNetSessionBase::FillPlayerRecord(KyNetPlayerRecord& record, KyNetPlayerBase* player)
{
    record = KyNetPlayerRecord();
    record.onlineId = player->GetOnlineId();
    record.memberId = player->GetMemberId();
    record.partyLeaderId = player->GetPartyLeaderId() ? *player->GetPartyLeaderId() : 0;
    KyNetCopyName(record.name, player->GetName());
    record.roleType = player->GetRoleType();
    record.roleCount = player->GetRoleCount();
    record.sessionUserIndex = player->GetSessionUserIndex();
    record.localUserIndex = uint8_t(player->GetLocalUserIndex());
    record.natType = player->GetNatType();
    // These bits are laid out differently from the flags of KyNetPlayerInfo, so one byte cannot be
    // copied into the other. A ready host with no other flag gives 0x02 | 0x10 = 0x12 here, while
    // FillPlayerInfoFromPlayer gives 0x08 | 0x20 = 0x28 for the same player.
    record.flags = uint8_t((player->GetFlagBit1() ? 0x01 : 0) | (player->IsHost() ? 0x02 : 0) |
                           (player->GetFlagBit0() ? 0x04 : 0) | (player->GetFlagBit4() ? 0x08 : 0) |
                           (player->IsReady() ? 0x10 : 0));
}

// The message is filled in completely even when the player has no online id; the return value of 1
// is what tells the caller not to send it.
int32_t KyNetSessionBase::UtilFillInPlayerJoiningMsg(uint8_t* msg, KyNetPlayerBase* player)
{
    KyNetSystemMsg::Init(msg, kKyNetMsgPlayerJoining);
    KyNetPlayerRecord record;
    FillPlayerRecord(record, player);
    AddPlatformPlayerData(player, record);
    record.Write(msg + 4);
    if (player->GetOnlineId() == 0)
    {
        KYNET_LOG(kLogError, "Failed to get valid net serialize id for local user index %u",
                  unsigned(player->GetLocalUserIndex()));
        return 1;
    }
    return 0;
}

// The records start at byte 4, the player count is at byte 532, the join flag at 533 and the
// session properties at kPropsOffsetInAllPlayers. With the 88 bytes that a 92-byte joining message
// leaves for a record, six records fill bytes 4 to 531 and the count follows directly.
// OnRcvAllPlayersMsg reads the same offsets, so both must change together.
int32_t KyNetSessionBase::UtilFillInAllPlayersMsg(uint8_t* msg, bool forJoin)
{
    KyNetSystemMsg::Init(msg, kKyNetMsgAllPlayers);
    int32_t count = GetPlayerCount();
    msg[533] = forJoin ? 1 : 0;
    KYNET_LOG(kLogStatus, "Generating the all players message");
    for (int32_t i = 0; i < count; ++i)
    {
        KyNetPlayerBase* player = m_players[i];
        if (player == nullptr)
        {
            KYNET_LOG(kLogError, "We have come across a NULL player at index %d", i);
            msg[532] = uint8_t(i);
            return 1;
        }
        KyNetPlayerRecord record;
        FillPlayerRecord(record, player);
        KYNET_LOG(kLogStatus, "All player message: index %d user index: %d is host: %d online name: %s", i,
                  int(record.sessionUserIndex), player->IsHost() ? 1 : 0, "");
        AddPlatformPlayerData(player, record);
        // A record's position is the player's slot number, and it matters: the receiver moves its
        // own players into the same order.
        record.Write(msg + 4 + i * KyNetPlayerRecord::kSize);
    }
    msg[532] = uint8_t(count);
    if (m_sessionProps)
        m_sessionProps->WriteRecord(msg + kPropsOffsetInAllPlayers);
    return 0;
}

// Does nothing unless the local peer is flagged as party leader and there is a transport, and
// reports true in that case too. The join flag is sent as 0, so receivers take the list as an
// update and do not require the joining state.
bool KyNetSessionBase::SendAllPlayersMsg(bool toSessionPeers)
{
    if (!IsLocalPeerPartyLeader() || m_transport == nullptr)
        return true;
    uint8_t msg[1364];
    UtilFillInAllPlayersMsg(msg, false);
    if (toSessionPeers)
        m_transport->SendSystemMsgToSessionPeers(true, msg, sizeof(msg), nullptr);
    else
        m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
    return true;
}

// CheckStrangerJoinRequest asks this before it looks at the request, so a machine that cannot join
// now is told to retry without its players being checked.
bool KyNetSessionBase::AcceptsJoiningMachines() const
{
    return IsHost() && m_sessionType != KYNET_SESSIONTYPE_LOCAL &&
           (IsInLobbyState() || m_state == KYNET_STATE_SESSION_PLAYING);
}

// One bad entry refuses the whole request. The peer is null for a machine that has none yet, and
// the comparison with an existing player's peer is then skipped. An empty request passes here and
// is turned down later by the check for zero players in CheckJoinRequest.
bool KyNetSessionBase::IsJoinRequestFromItsMachine(uint64_t machineId, KyNetPeer* peer,
                                                   const KyNetJoinRequestRecord& request, bool guest)
{
    // On this platform a machine's user id is its member id: a new machine's
    // request names its own user first (a guest joins beside players already here).
    if (!guest && request.count > 0 && request.entries[0].onlineId != machineId)
    {
        KYNET_JOIN_LOG(kLogError, "Join request does not name the sending machine's own user first; refusing it");
        return false;
    }
    for (uint32_t i = 0; i < request.count; ++i)
    {
        const KyNetJoinPlayerEntry& entry = request.entries[i];
        const KyNetPlayerBase* existing = FindPlayerByOnlineId(entry.onlineId);
        // An entry must carry the sender's id as its member id, and its online id must not already
        // belong to a player or a reservation of another machine. For machine 7, an entry with
        // member id 9 fails, and so does an entry with member id 7 whose online id is in use by a
        // player with member id 9.
        if (entry.memberId != machineId || (existing && existing->GetMemberId() != machineId) ||
            (existing && peer && existing->GetPeer() != peer) ||
            (m_reservationMgr && m_reservationMgr->IsHeldByAnotherMachine(entry.onlineId, machineId)))
        {
            KYNET_JOIN_LOG(kLogError, "Join request names a player of another machine; refusing it");
            return false;
        }
    }
    return true;
}

// Only decides; the places themselves are taken by OnRcvJoinSessionReqMsg. It runs for a machine
// without a peer through CheckStrangerJoinRequest, and again with the peer when the request is
// handled, because players, reservations and state can change in between. The result is
// KYNET_ERROR_OK, an error code for the response, or kJoinNoAnswer when nothing is to be sent
// back.
uint8_t KyNetSessionBase::CheckJoinRequest(uint64_t machineId, KyNetPeer* peer, const uint8_t* msg)
{
    KyNetJoinRequestRecord request;
    request.Read(msg + 12);
    const bool guest = (msg[422] & 1) != 0;
    // The loops below index the entries by this count, so it has to be bounded before they run.
    if (request.count > uint32_t(kKyNetMaxJoiningPlayers))
    {
        KYNET_JOIN_LOG(kLogError, "invalid number of players joining (%d)", int(request.count));
        return kJoinNoAnswer;
    }
    // The players of a request are the sending machine's: a request that
    // names another machine's is refused whole.
    if (!IsJoinRequestFromItsMachine(machineId, peer, request, guest))
        request.count = 0;
    // A request refused just above goes on with a count of 0. It then ends as denied at the check
    // for zero players, unless one of the checks before that answers first.
    int32_t newPlayers = int32_t(request.count);
    // Players already in the session need no place, and neither do players
    // whose place is already reserved (a repeated request whose answer was lost).
    for (uint32_t i = 0; i < request.count; ++i)
        if (FindPlayerByOnlineIdAndUserIndex(request.entries[i].onlineId, request.entries[i].localUserIndex) ||
            (m_reservationMgr &&
             m_reservationMgr->FindReservation(request.entries[i].onlineId, request.entries[i].localUserIndex)))
            --newPlayers;
    const int32_t reservations = m_reservationMgr ? m_reservationMgr->GetReservationCount() : 0;
    const int32_t max = m_sessionProps ? int32_t(m_sessionProps->GetMaxSlots()) : kKyNetMaxPlayers;
    // Reserved places count as taken. With 6 slots, 3 players and 1 reservation, 2 places are
    // free. A request for 3 players, one of whom holds that reservation, needs only 2 new places
    // and still fits.
    int32_t freeSlots = max - (reservations + GetPlayerCount());
    // Players and reservations together can exceed the limit if the slot count is lowered. Without
    // the clamp, a request that needs no new place would compare -1 < 0 and be refused as full.
    if (freeSlots < 0)
        freeSlots = 0;

    // Not hosting and being in the wrong state may pass, so both answer with a retry. They come
    // before the room and player checks, whose refusals are final.
    if (!IsHost())
    {
        KYNET_JOIN_LOG(kLogWarning,
                       "I am not hosting but got a request to try and join me. This is being sent back with a retry");
        return KYNET_ERROR_DENIED_BUT_RETRY;
    }
    if (!IsInLobbyState() && m_state != KYNET_STATE_SESSION_PLAYING)
    {
        KYNET_JOIN_LOG(kLogWarning,
                       "Got this message when not in a lobby state but I am the host - send retry (kynet state=%d)",
                       int(m_state));
        return KYNET_ERROR_DENIED_BUT_RETRY;
    }
    if (GetU64(msg + 4) != m_roomId)
    {
        KYNET_JOIN_LOG(kLogError, "Got this message for a different room id");
        return KYNET_ERROR_DENIED;
    }
    // OnRcvJoinSessionReqMsg returns as soon as it has added one guest, so a second guest in the
    // same request would never be handled.
    if (guest && request.count >= 2)
    {
        KYNET_JOIN_LOG(kLogError, "Local guest users joining is more than 1. they should come one at a time");
        return KYNET_ERROR_DENIED;
    }
    if (request.count == 0)
    {
        KYNET_JOIN_LOG(kLogError, "_numPlayersJoining is 0. No users are trying to join");
        return KYNET_ERROR_DENIED;
    }
    if (freeSlots < newPlayers)
    {
        KYNET_JOIN_LOG(kLogWarning, "We are full no more people can join");
        return KYNET_ERROR_SESSION_FULL;
    }
    return KYNET_ERROR_OK;
}

// Sends the request's player record back unchanged from byte 4, followed by the request id, one
// session index per entry, the result and the guest bit. The id has to be copied because
// OnRcvJoinSessionRespMsg ignores a response that is not for a guest when its id differs from the
// current one.
void KyNetSessionBase::BuildJoinResponse(const uint8_t* request, const uint8_t* indices, uint8_t result,
                                         uint8_t* outResponse)
{
    KyNetSystemMsg::Init(outResponse, kKyNetMsgJoinSessionResp);
    std::memcpy(outResponse + 4, request + 12, KyNetJoinRequestRecord::kSize);
    PutU16(outResponse + 412, GetU16(request + 420));
    std::memcpy(outResponse + 414, indices, kKyNetMaxJoiningPlayers);
    outResponse[419] = result;
    outResponse[420] = request[422] & 1;
}

// Screens a request from a machine that has no peer yet. True means the request may go on; nothing
// has been reserved at that point. On false, outAnswered tells whether outResponse holds a refusal
// to send, and outResponse is left untouched when it does not.
bool KyNetSessionBase::CheckStrangerJoinRequest(uint64_t machineId, const uint8_t* msg, uint8_t* outResponse,
                                                bool& outAnswered)
{
    outAnswered = false;
    // One turn is taken for the whole check, so either all of its lines are written or none. The
    // flag is cleared again before any return, otherwise the checks for machines in the session
    // would stay silent as well.
    m_quietJoinChecks = m_transport && !m_transport->TakeDropLogTurn();
    uint8_t result = KYNET_ERROR_OK;
    if (!AcceptsJoiningMachines())
        result = KYNET_ERROR_DENIED_BUT_RETRY;
    else if (msg[422] & 1)
    {
        // A guest joins beside its machine's players, and that machine has a peer.
        KYNET_JOIN_LOG(kLogError, "Guest join request from a machine outside the session; refusing it");
        result = KYNET_ERROR_DENIED;
    }
    else if (CountJoiningMachines() >= kMaxJoiningMachines)
    {
        KYNET_JOIN_LOG(kLogWarning, "Too many machines are joining at once; asking this one to retry");
        result = KYNET_ERROR_DENIED_BUT_RETRY;
    }
    else
        result = CheckJoinRequest(machineId, nullptr, msg);
    m_quietJoinChecks = false;
    if (result == KYNET_ERROR_OK)
        return true;
    if (result != kJoinNoAnswer)
    {
        // A refusal grants no place, so the indices are all 0, a value GetPlayerBySessionIndex
        // never resolves to a player.
        const uint8_t indices[kKyNetMaxJoiningPlayers] = {};
        BuildJoinResponse(msg, indices, result, outResponse);
        outAnswered = true;
    }
    return false;
}

// A machine counts as joining while its peer exists, is not destroyed and has no player attached.
// It stops counting once a player attaches, which makes room under kMaxJoiningMachines for the
// next one.
int32_t KyNetSessionBase::CountJoiningMachines()
{
    int32_t count = 0;
    if (m_transport)
        for (KyNetPeer* peer : m_transport->GetPeers())
            count += (!peer->HasFlag(KyNetPeer::kFlagPlayerAttached) && !peer->IsDestroyed()) ? 1 : 0;
    return count;
}

// Repeats the checks, then finds a place for each entry. Normal players get a reservation and a
// session index in the response, and become players later. A guest is added as a player at once,
// and the joining message to the attached peers takes the place of a response. Places are granted
// for the whole request or not at all.
int32_t KyNetSessionBase::OnRcvJoinSessionReqMsg(KyNetPeer* peer, IKyNetPlayer*, IKyNetPlayer*, const uint8_t* msg)
{
    if (peer == nullptr || msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message or primary from peer");
        return 1;
    }
    uint8_t result = CheckJoinRequest(peer->GetPeerId(), peer, msg);
    if (result == kJoinNoAnswer)
        return 0;
    KyNetJoinRequestRecord request;
    request.Read(msg + 12);
    const bool guest = (msg[422] & 1) != 0;
    uint8_t indices[kKyNetMaxJoiningPlayers] = {};
    if (result == KYNET_ERROR_OK)
    {
        result = KYNET_ERROR_DENIED;
        int32_t added = 0;
        // Holds the session index taken for each entry so that a partly filled request can be
        // undone; 0 means there is nothing to undo for that entry.
        uint8_t chosen[kKyNetMaxJoiningPlayers] = {};
        for (uint32_t i = 0; i < request.count; ++i)
        {
            const KyNetJoinPlayerEntry& entry = request.entries[i];
            KyNetPlayerBase* existing = FindPlayerByOnlineIdAndUserIndex(entry.onlineId, entry.localUserIndex);
            int32_t roleType = entry.roleType;
            uint8_t roleCount = entry.roleCount;
            uint8_t index = 0;
            if (existing)
            {
                index = existing->GetSessionUserIndex();
                if (existing->GetRoleType() != -1 && entry.roleType != -1 && existing->GetRoleType() != entry.roleType)
                    KYNET_LOG(kLogError,
                              "Role type is changing for current player. Need to make this code better because the "
                              "role count enforcement may get off");
                // A player who is here already keeps its place. A
                // reservation for it would never be claimed, and its
                // expiry would drop that player's machine.
                if (!guest)
                {
                    indices[i] = index;
                    ++added;
                    result = KYNET_ERROR_OK;
                    continue;
                }
                roleType = -1;
                roleCount = 1;
            }
            else if (m_reservationMgr)
            {
                // A repeated request (its answer was lost) keeps the place
                // it already holds.
                if (KyNetReservationMgr::Reservation* held =
                        m_reservationMgr->FindReservation(entry.onlineId, entry.localUserIndex))
                {
                    indices[i] = held->sessionUserIndex;
                    // Stays 0 so that a later entry's failure does not release the place an
                    // earlier request reserved.
                    chosen[i] = 0;
                    ++added;
                    result = KYNET_ERROR_OK;
                    continue;
                }
                // A nonzero result means no session index is left. The entry is not counted in
                // added, so the whole request ends as full.
                if (m_reservationMgr->GetNextAvailableSessionId(index) != 0)
                    continue;
            }
            chosen[i] = index;
            if (!guest)
            {
                // The reservation is stored with the peer's id, which is the machine id that
                // IsHeldByAnotherMachine is later asked about when the request is repeated.
                // Without a reservation manager no entry is granted here and the answer is a full
                // session.
                if (m_reservationMgr &&
                    m_reservationMgr->RequestReservation(entry.onlineId, entry.localUserIndex, roleType, roleCount,
                                                         index, peer->GetPeerId()) == 0)
                {
                    ++added;
                    indices[i] = index;
                    result = KYNET_ERROR_OK;
                }
                continue;
            }
            // A guest needs a player already attached to the same peer to take its shared data
            // from. If there is none, the guest is not added and the request is answered as full.
            KyNetPlayerBase* senderPlayer = FindPlayerByPeer(peer);
            if (senderPlayer == nullptr)
                continue;
            KyNetPlayerInfo info;
            // Fills in the sender's data first, so the guest shares its member id, party leader
            // and NAT type. The lines after it replace what is the guest's own, and must therefore
            // come later.
            FillPlayerInfoFromPlayer(info, senderPlayer, entry);
            info.onlineId = entry.onlineId;
            info.SetName(entry.name);
            info.peer = peer;
            info.localUserIndex = entry.localUserIndex;
            info.roleType = entry.roleType;
            info.roleCount = entry.roleCount;
            info.sessionUserIndex = index;
            info.flags &= uint8_t(~0x08);  // a guest never arrives as host
            // A repeated guest request ends here without a second player and without a response.
            if (FindPlayerByOnlineIdAndUserIndex(entry.onlineId, entry.localUserIndex))
                return 0;
            KyNetPlayerBase* player = nullptr;
            if (AddPlayerToSession(player, info, true, true) == 0)
            {
                uint8_t joining[92];
                if (UtilFillInPlayerJoiningMsg(joining, player) == 0 && m_transport)
                    m_transport->SendSystemMsgToAttachedPeers(true, joining, sizeof(joining), nullptr);
                return 0;
            }
        }
        // Grants everything or nothing. If three players ask and only two get places, say indices
        // 3 and 4, added is 2, chosen starts with 3, 4, 0, both indices are cleared and the
        // response says the session is full.
        if (added != int32_t(request.count))
        {
            KYNET_LOG(kLogWarning, "Client wanted to add %d users but host only added %d users", int(request.count),
                      added);
            result = KYNET_ERROR_SESSION_FULL;
            if (m_reservationMgr)
                for (uint8_t index : chosen)
                    if (index != 0)
                        m_reservationMgr->ClearSessionId(index);
        }
    }
    uint8_t resp[428];
    BuildJoinResponse(msg, indices, result, resp);
    peer->AddOutgoingMsg(kKyNetCategorySystem, false, 0, 0, 0, resp, sizeof(resp));
    return 0;
}

// The lobby and playing states are accepted besides joining because a machine already in the
// session can still ask for a guest. Once the state, sender and request id have passed, the
// platform method does the actual work.
int32_t KyNetSessionBase::OnRcvJoinSessionRespMsg(KyNetPeer* peer, IKyNetPlayer*, IKyNetPlayer*, const uint8_t* msg)
{
    if (peer == nullptr || msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message or primary from peer");
        return 1;
    }
    if (m_state != KYNET_STATE_SESSION_JOINING && m_state != KYNET_STATE_SESSION_LOBBY &&
        m_state != KYNET_STATE_SESSION_PLAYING)
    {
        KYNET_LOG(kLogError, "Got a join response even though I am not joining or in the lobby. Going to quitely ignore it.");
        return 0;
    }
    if (!CheckHostPeer(peer, "a join response"))
        return 0;
    const uint16_t requestId = uint16_t(GetU16(msg + 412));
    // Responses for guests skip the id check. For the others, if the counter has moved on to 5, a
    // response carrying id 4 is dropped.
    if ((msg[420] & 1) == 0 && requestId != m_joinRequestCounter)
    {
        // The answer to an earlier request of this machine, late over a slow
        // network: ignored, which is all it needs.
        KYNET_LOG(kLogWarning, "Got a join response with a join request id that I am not expecting %d Going to quitely ignore it.",
                  int(requestId));
        return 0;
    }
    return OnRcvJoinSessionRespMsgPlatform(peer, msg);
}

int32_t KyNetSessionBase::OnRcvJoinSessionMsg(KyNetPeer*, IKyNetPlayer*, IKyNetPlayer*, const uint8_t* msg)
{
    if (msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message from peer");
        return 1;
    }
    return 0;
}

int32_t KyNetSessionBase::OnRcvStateChangeMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message from peer");
        return 1;
    }
    // Byte 5 tells an order from a report. Nonzero moves this machine to the state in byte 4; zero
    // only remembers that state as the remote one.
    if (msg[5] != 0)
    {
        // Only the host moves the other machines' state.
        if (!CheckHostPeer(peer, "a state change"))
            return 0;
        ChangeKyNetState(msg[4], 0);
    }
    else
        m_rememberedRemoteState = msg[4];
    return 0;
}

int32_t KyNetSessionBase::OnRcvPlayerReadyMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer*, const uint8_t* msg)
{
    if (from == nullptr || msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message or primary from peer");
        return 1;
    }
    KyNetPlayerBase* player = static_cast<KyNetPlayerBase*>(from);
    // A local player's ready flag is kept as this machine set it, so a message about that player
    // coming in from outside cannot overwrite it.
    if (!player->IsLocal())
        player->SetReady(msg[5] != 0);
    // Relays the six message bytes under the session index of the player concerned. The sender's
    // peer goes along as the last argument, where broadcasts of the host's own messages pass
    // nullptr.
    if (IsHost() && IsInLobbyState() && m_transport)
        m_transport->SendMsgToAllPeers(kKyNetCategorySystem, true, player->GetSessionUserIndex(), 0, 0, msg, 6, peer);
    return 0;
}

int32_t KyNetSessionBase::OnRcvPlayerLeavingMsg(KyNetPeer* peer, IKyNetPlayer*, IKyNetPlayer*, const uint8_t* msg)
{
    if (peer == nullptr || msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message or primary from peer");
        return 1;
    }
    int32_t result = 1;
    KyNetPlayerBase* player = static_cast<KyNetPlayerBase*>(GetPlayerBySessionIndex(msg[12]));
    // Index and online id must both match. Session indices are reused, so a late message about a
    // former holder of the index must not remove the player who has it now.
    if (player && player->GetOnlineId() == GetU64(msg + 4) && msg[12] != kKyNetSystemUserIndex)
    {
        // A machine announces its own players' leaving; the host relays it.
        if (player->GetPeer() == peer || IsHostPeer(peer))
            result = RemovePlayerFromMemory(player);
        else
            KYNET_LOG(kLogError, "Ignoring a leaving message for a player of another machine");
    }
    // The result is 0 only when the player was really removed, so a repeated leaving message is
    // not relayed a second time.
    if (IsHost() && (IsInLobbyState() || m_state == KYNET_STATE_SESSION_PLAYING) && m_transport && result == 0)
        m_transport->SendSystemMsgToAttachedPeers(true, msg, 20, peer);
    return result;
}

int32_t KyNetSessionBase::OnRcvPlayerJoiningMsg(KyNetPeer* peer, IKyNetPlayer*, IKyNetPlayer*, const uint8_t* msg)
{
    if (msg == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message from peer");
        return 1;
    }
    if (!CheckHostPeer(peer, "a player joining message"))
        return 0;
    KyNetPlayerRecord record;
    record.Read(msg + 4);
    KYNET_LOG(kLogDebug, "Is Ready %d", (record.flags & 0x10) ? 1 : 0);
    // Passes true as the last argument, where the all players handler passes false and notifies
    // about the players itself once the list is complete.
    UtilAddPlayerFromPlayerJoiningMsg(record, peer, true);
    return 0;
}

// Works in passes over the records: add or update the players, bring them into the sender's order,
// notify about them, then read the session properties. A message refused by one of the early
// checks leaves the player list untouched.
int32_t KyNetSessionBase::OnRcvAllPlayersMsg(KyNetPeer* peer, IKyNetPlayer*, IKyNetPlayer*, const uint8_t* msg)
{
    uint32_t count = msg[532];
    const bool forJoin = msg[533] != 0;
    KYNET_LOG(kLogStatus, "Receive all player message. Num players in msg: %d is For joining: %d", int(count),
              forJoin ? 1 : 0);
    if (!CheckHostPeer(peer, "an all players message"))
        return 1;
    // The count comes from the message and sizes the loops over a fixed array of kKyNetMaxPlayers
    // records, so it is checked before any record is read.
    if (count > uint32_t(kKyNetMaxPlayers))
    {
        KYNET_LOG(kLogError, "All players message with %u players; ignoring it", count);
        return 1;
    }
    if (forJoin)
    {
        if (m_state != KYNET_STATE_SESSION_JOINING)
        {
            KYNET_LOG(kLogError, "Message received when not in a join state. Current State: %d", int(m_state));
            return 1;
        }
        SetSessionFlag(kSessionFlagAllPlayersReceived, true);
    }
    KyNetPlayerRecord records[kKyNetMaxPlayers];
    for (uint32_t i = 0; i < count; ++i)
    {
        records[i].Read(msg + 4 + i * KyNetPlayerRecord::kSize);
        UtilAddPlayerFromPlayerJoiningMsg(records[i], peer, false);
    }
    // Gives each player the slot number it has in the message. If the message lists A, B, C and
    // the slots hold C, A, B, then i = 0 swaps A forward to give A, C, B, and i = 1 swaps B
    // forward to give A, B, C.
    const int32_t players = GetPlayerCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        KyNetPlayerBase* player = FindPlayerByOnlineIdAndUserIndex(records[i].onlineId, records[i].localUserIndex);
        if (player == nullptr)
            continue;
        int32_t slot = -1;
        for (int32_t s = 0; s < players; ++s)
            if (m_players[s] == player)
                slot = s;
        // Swapping only within the filled slots keeps them free of gaps; GetPlayerCount would take
        // a gap for the end of the list.
        if (slot >= 0 && slot != int32_t(i) && int32_t(i) < players)
            std::swap(m_players[slot], m_players[i]);
    }
    // Runs after all players are added and ordered, so a callback that looks at the list sees its
    // final form.
    for (uint32_t i = 0; i < count; ++i)
        if (IKyNetPlayer* player = GetPlayerBySessionIndex(records[i].sessionUserIndex))
            if (m_callbacks && records[i].sessionUserIndex != kKyNetSystemUserIndex)
                m_callbacks->NotifyPlayerJoined(player);
    if (m_sessionProps)
        m_sessionProps->ReadRecord(msg + kPropsOffsetInAllPlayers);
    if (forJoin)
        KYNET_LOG(kLogStatus, "In the match but waiting for the all peers to be contacted");
    return 0;
}

int32_t KyNetSessionBase::OnRcvPingMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (msg == nullptr || peer == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message from peer");
        return 1;
    }
    uint8_t pong[16];
    // The value at byte 4 of the ping goes back unchanged, together with whether the pinging
    // machine has a player attached on this side.
    KyNetSystemMsg::WritePong(pong, GetU32(msg + 4), peer->HasFlag(KyNetPeer::kFlagPlayerAttached));
    peer->AddOutgoingMsg(kKyNetCategorySystem, msg[8] == 1, 0, 0, 0, pong, sizeof(pong));
    return 0;
}

int32_t KyNetSessionBase::OnRcvPongMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (msg == nullptr || peer == nullptr)
    {
        KYNET_LOG(kLogError, "NULL message from peer");
        return 1;
    }
    peer->ProcessPongMsg(GetU32(msg + 4), GetU32(msg + 8), msg[12]);
    return 0;
}

int32_t KyNetSessionBase::OnRcvNewHostMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (!CheckHostPeer(peer, "a new host message"))
        return 0;
    // An id that matches no player gives null, which OnNewHostEventBase turns down with 1, leaving
    // the current host in place.
    KyNetPlayerBase* player = FindPlayerByOnlineId(GetU64(msg + 4));
    KYNET_LOG(kLogStatus, "New host picked msg called");
    return OnNewHostEventBase(player);
}

int32_t KyNetSessionBase::OnRcvSessionPropsMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (!CheckHostPeer(peer, "session properties"))
        return 0;
    if (m_sessionProps)
    {
        m_sessionProps->ReadRecord(msg + 4);
        if (m_callbacks)
            m_callbacks->NotifyUpdatedSessionProperties();
    }
    return 0;
}

int32_t KyNetSessionBase::OnRcvRemotePeerKyNetState(KyNetPeer* peer, const uint8_t* msg)
{
    if (peer == nullptr)
        return 1;
    const int32_t key = int32_t(GetU32(msg + 8));
    // Both sides must hold the same challenge key. This keeps a state report that belongs to
    // another session from changing what is stored about the peer.
    if (key != m_challengeKey)
    {
        KYNET_LOG(kLogStatus, "Ignoring remote kynet state as it did not pass challenge session key. Got: %d Want: %d",
                  key, m_challengeKey);
        return 0;
    }
    // Byte 6 selects which fields count: 1 for state and error, 0 for the join state. A zero error
    // or join state leaves the stored value alone, so a report with state 3 and error 0 sets the
    // state to 3 and keeps an earlier error code.
    if (msg[6] == 1)
    {
        peer->m_remoteKyNetState = msg[4];
        if (msg[5] != 0)
            peer->m_remoteErrorCode = msg[5];
    }
    else if (msg[6] == 0 && msg[7] != 0)
        peer->m_remoteJoinState = msg[7];
    return 0;
}
