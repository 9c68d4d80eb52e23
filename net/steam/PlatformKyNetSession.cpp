#include "net/steam/PlatformKyNetSession.h"

#include <cstring>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/KyNetLog.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/PlatformKyNetP2P.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineP2P.h"

using namespace KyNetBytes;

namespace
{
constexpr uint64_t kLobbyTypeBits = (uint64_t(1) << 56) | (uint64_t(8) << 52) | (uint64_t(0x40000) << 32);
constexpr uint32_t kJoinWaitHostPong = 1;
constexpr uint32_t kJoinWaitResponse = 2;
constexpr uint32_t kJoinWaitPlayers = 3;
}

uint64_t PlatformKyNetSession::MakeRoomId(uint64_t ownerId) { return kLobbyTypeBits | (ownerId & 0xFFFFFFFFull); }

uint64_t PlatformKyNetSession::GetRoomOwner(uint64_t roomId)
{
    if ((roomId & ~0xFFFFFFFFull) != kLobbyTypeBits || (roomId & 0xFFFFFFFFull) == 0)
        return 0;
    return PlatformOnline::MakeIndividualUserId(uint32_t(roomId));
}

PlatformKyNetSession::PlatformKyNetSession(IKyNetCallbacks* callbacks, const KyNetConfig& settings,
                                           uint32_t sessionType, uint8_t, KyNetPlayerRoleMgr* roleMgr,
                                           uint64_t localId, uint32_t, KyNetBase* net, PlatformOnlineP2P* networking)
    : KyNetSessionBase(callbacks, settings, sessionType, roleMgr),
      m_net(net),
      m_networking(networking ? networking : PlatformOnline::GetNetworking()),
      m_localId(localId)
{
    m_transport = new PlatformKyNetP2P(localId, net, m_networking);
    m_transport->GetPeerRemovedListeners().Add(&PlatformKyNetSession::OnTransportPeerRemoved, this);
    if (m_reservationMgr)
        m_reservationMgr->SetTransport(m_transport);
    if (m_networking)
        m_networking->SetSessionRequestCallback(&PlatformKyNetSession::OnSessionRequest, this);
}

PlatformKyNetSession::~PlatformKyNetSession()
{
    if (m_networking)
        m_networking->SetSessionRequestCallback(nullptr, nullptr);
    if (m_transport)
        m_transport->GetPeerRemovedListeners().Remove(&PlatformKyNetSession::OnTransportPeerRemoved, this);
    if (m_reservationMgr)
        m_reservationMgr->SetTransport(nullptr);
}

void PlatformKyNetSession::OnSessionRequest(void* self, uint64_t remoteId)
{
    PlatformKyNetSession* session = static_cast<PlatformKyNetSession*>(self);
    if (session->m_networking == nullptr || session->m_transport == nullptr)
        return;
    // Machines this one has a peer for are heard. A host taking joins also
    // hears others, but gives them no peer: the transport answers their
    // pings and reads their join requests, and a machine gets a peer only
    // when its join request is admitted. Everybody else is refused.
    KyNetPeer* known = session->m_transport->FindPeerByPeerId(remoteId, false);
    if (known == nullptr && !session->AcceptsJoiningMachines())
    {
        KYNET_LOG(kLogWarning, "Refusing a peer-to-peer session from a machine outside the session");
        session->m_networking->CloseP2PSessionWithUser(remoteId);
        return;
    }
    session->m_networking->AcceptP2PSessionWithUser(remoteId);
}

void PlatformKyNetSession::OnTransportPeerRemoved(void* self, KyNetPeer* peer)
{
    PlatformKyNetSession* session = static_cast<PlatformKyNetSession*>(self);
    if (session->m_joinHostPeer == peer)
        session->m_joinHostPeer = nullptr;
    session->m_leaveMarks.erase(peer);
    session->OnPeerRemoved(peer);
}

void PlatformKyNetSession::OnPeerTimedOut(KyNetPeer* peer)
{
    if (peer && m_transport)
        m_transport->DoSignalDeactivateByPeerId(peer->GetPeerId());
}

void PlatformKyNetSession::TakeRequestedProps()
{
    ReleaseSessionProps();
    PlatformKyNetSessionProps* props = new PlatformKyNetSessionProps();
    if (PlatformKyNetSessionProps* requested = dynamic_cast<PlatformKyNetSessionProps*>(m_requestedProps))
        props->Assign(*requested);
    m_sessionProps = props;
}

int32_t PlatformKyNetSession::AddHostingLocalPlayer()
{
    if (GetFirstLocalPlayer())
        return 0;
    KyNetPlayerInfo info;
    info.onlineId = m_localId;
    info.memberId = m_localId;
    info.SetName(PlatformOnline::GetPersonaName());
    info.localUserIndex = m_requestingUserIndex < 0 ? 0 : m_requestingUserIndex;
    info.flags = KyNetPlayerBase::kFlagLocal | KyNetPlayerBase::kFlagHost;
    info.partyLeaderId = m_localId;
    if (m_callbacks)
    {
        int32_t role = -1, flag = 1;
        m_callbacks->GetUserRoleValues(info.localUserIndex, role, flag);
        info.roleType = role;
    }
    uint8_t index = 0;
    if (m_reservationMgr == nullptr || m_reservationMgr->GetNextAvailableSessionId(index) != 0)
        return 1;
    info.sessionUserIndex = index;
    KyNetPlayerBase* player = nullptr;
    if (AddPlayerToSession(player, info, true, true) != 0)
    {
        m_reservationMgr->ClearSessionId(index);
        return 1;
    }
    return 0;
}

int32_t PlatformKyNetSession::HostLocalSession(IKyNetSessionProps*)
{
    TakeRequestedProps();
    if (AddHostingLocalPlayer() != 0)
        return 1;
    MakeLocalPlayersHost();
    ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
    return 0;
}

int32_t PlatformKyNetSession::HostMPSession(uint32_t online)
{
    if (KyNetSessionBase::HostMPSession(online) != 0)
        return 1;
    if (m_networking == nullptr || m_localId == 0)
    {
        KYNET_LOG(kLogError, "No peer-to-peer networking to host on");
        KyNetLastError::Set(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return 1;
    }
    TakeRequestedProps();
    m_roomId = MakeRoomId(m_localId);
    if (!m_transport->IsStarted())
        m_transport->StartP2P();
    if (AddHostingLocalPlayer() != 0)
        return 1;
    MakeLocalPlayersHost();
    CreatePartyFromSession();
    m_leaving = false;
    ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
    return 0;
}

int32_t PlatformKyNetSession::JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord&, uint32_t)
{
    // Join codes are not built yet.
    KYNET_LOG(kLogError, "Joining with a join code is not available");
    return 1;
}

int32_t PlatformKyNetSession::JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite)
{
    const uint64_t owner = GetRoomOwner(invite.lobbyId);
    if (owner == 0 || owner == m_localId || m_networking == nullptr)
    {
        KYNET_LOG(kLogError, "Cannot join room %llu", static_cast<unsigned long long>(invite.lobbyId));
        KyNetLastError::Set(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    if (KyNetSessionBase::JoinGameFromInviteInfo(userIndex, invite) != 0)
        return 1;
    DestroyAllPlayers();
    ReleaseSessionProps();
    m_sessionProps = new PlatformKyNetSessionProps();
    m_roomId = invite.lobbyId;
    m_leaving = false;
    m_joinRequest.Clear();
    m_joinRequest.count = 1;
    KyNetJoinPlayerEntry& entry = m_joinRequest.entries[0];
    entry.onlineId = m_localId;
    entry.memberId = m_localId;
    entry.localUserIndex = userIndex < 0 ? 0 : userIndex;
    KyNetCopyName(entry.name, PlatformOnline::GetPersonaName());
    if (m_callbacks)
    {
        int32_t role = -1, flag = 1;
        m_callbacks->GetUserRoleValues(entry.localUserIndex, role, flag);
        entry.roleType = role;
    }
    m_transport->StartP2P();
    m_networking->AcceptP2PSessionWithUser(owner);
    if (m_transport->DoSignalActivateByPeerId(owner, owner) != 0)
    {
        FailJoin(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    m_joinHostPeer = m_transport->FindPeerByPeerId(owner, false);
    if (m_joinHostPeer)
    {
        m_joinHostPeer->SetSessionFlag(KyNetPeer::kSessionFlagMember, true);
        m_joinHostPeer->SetFlag(KyNetPeer::kFlagAwaitingPong, true);
    }
    m_joinTimer = kJoinTimeoutSeconds;
    m_joinRetryTimer = kJoinRetrySeconds;
    ChangeJoinState(kJoinWaitHostPong);
    return 0;
}

void PlatformKyNetSession::SendJoinRequest()
{
    if (m_joinHostPeer == nullptr)
        return;
    uint8_t msg[428];
    KyNetSystemMsg::Init(msg, kKyNetMsgJoinSessionReq);
    PutU64(msg + 4, m_roomId);
    m_joinRequest.Write(msg + 12);
    PutU16(msg + 420, m_joinRequestCounter);
    m_joinHostPeer->AddOutgoingMsg(kKyNetCategorySystem, true, 0, kKyNetSystemUserIndex, 0, msg, sizeof(msg));
}

void PlatformKyNetSession::FailJoin(uint32_t error)
{
    KyNetLastError::Set(error);
    m_joinHostPeer = nullptr;
    ChangeKyNetState(KYNET_STATE_SESSION_IDLE, error);
    DestroyAllPlayers();
}

int32_t PlatformKyNetSession::OnRcvPongMsg(KyNetPeer* peer, const uint8_t* msg)
{
    const int32_t result = KyNetSessionBase::OnRcvPongMsg(peer, msg);
    if (m_state == KYNET_STATE_SESSION_JOINING && m_joinState == kJoinWaitHostPong && peer == m_joinHostPeer)
    {
        ++m_joinRequestCounter;
        SendJoinRequest();
        m_joinRetryTimer = kJoinRetrySeconds;
        ChangeJoinState(kJoinWaitResponse);
    }
    return result;
}

int32_t PlatformKyNetSession::OnRcvJoinSessionRespMsgPlatform(KyNetPeer* peer, const uint8_t* msg)
{
    if (m_state != KYNET_STATE_SESSION_JOINING || m_joinState != kJoinWaitResponse)
        return 0;
    const uint8_t result = msg[419];
    if (result == KYNET_ERROR_DENIED_BUT_RETRY)
        return 0;  // asked again by the retry timer
    if (result != KYNET_ERROR_OK)
    {
        FailJoin(result);
        return 0;
    }
    uint8_t join[412];
    KyNetSystemMsg::Init(join, kKyNetMsgJoinSession);
    m_joinRequest.Write(join + 4);
    peer->AddOutgoingMsg(kKyNetCategorySystem, true, 0, 0, 0, join, sizeof(join));
    ChangeJoinState(kJoinWaitPlayers);
    return 0;
}

int32_t PlatformKyNetSession::OnRcvJoinSessionMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to,
                                                  const uint8_t* msg)
{
    if (KyNetSessionBase::OnRcvJoinSessionMsg(peer, from, to, msg) != 0 || peer == nullptr)
        return 1;
    if (!IsHost())
    {
        KYNET_LOG(kLogError, "Got a join session message but I am not the host");
        return 1;
    }
    KyNetJoinRequestRecord record;
    record.Read(msg + 4);
    if (record.count > uint32_t(kKyNetMaxJoiningPlayers))
    {
        KYNET_LOG(kLogError, "invalid number of players joining (%d)", int(record.count));
        return 1;
    }
    KyNetPlayerBase* added[kKyNetMaxJoiningPlayers] = {};
    int32_t addedCount = 0;
    for (uint32_t i = 0; i < record.count; ++i)
    {
        const KyNetJoinPlayerEntry& entry = record.entries[i];
        if (entry.memberId != peer->GetPeerId())
        {
            KYNET_LOG(kLogError, "Join session entry names another machine; ignored");
            continue;
        }
        uint8_t index = 0;
        if (m_reservationMgr == nullptr ||
            m_reservationMgr->ClaimReservation(entry.onlineId, entry.localUserIndex, index, peer->GetPeerId()) != 0)
        {
            KYNET_LOG(kLogError, "Join session entry without a reservation; ignored");
            continue;
        }
        if (FindPlayerByOnlineIdAndUserIndex(entry.onlineId, entry.localUserIndex))
            continue;
        KyNetPlayerInfo info;
        info.onlineId = entry.onlineId;
        info.SetName(entry.name);
        info.memberId = peer->GetPeerId();
        info.peer = peer;
        info.roleType = entry.roleType;
        info.roleCount = entry.roleCount;
        info.localUserIndex = entry.localUserIndex;
        info.sessionUserIndex = index;
        info.flags = entry.entryFlag ? KyNetPlayerBase::kFlagBit1 : 0;
        info.partyLeaderId = GetLocalPartyLeaderId(0);
        KyNetPlayerBase* player = nullptr;
        if (AddPlayerToSession(player, info, true, true) == 0)
            added[addedCount++] = player;
        else
            m_reservationMgr->ClearSessionId(index);
    }
    if (addedCount == 0)
        return 0;
    peer->SetSessionFlag(KyNetPeer::kSessionFlagMember, true);
    uint8_t all[1364];
    UtilFillInAllPlayersMsg(all, true);
    peer->AddOutgoingMsg(kKyNetCategorySystem, true, 0, 0, 0, all, sizeof(all));
    for (int32_t i = 0; i < addedCount; ++i)
    {
        uint8_t joining[92];
        if (UtilFillInPlayerJoiningMsg(joining, added[i]) == 0)
            m_transport->SendSystemMsgToAttachedPeers(true, joining, sizeof(joining), peer);
    }
    return 0;
}

int32_t PlatformKyNetSession::UtilAddPlayerFromPlayerJoiningMsg(const KyNetPlayerRecord& record, KyNetPeer* peer,
                                                                bool notify)
{
    if (record.sessionUserIndex < 1 || record.sessionUserIndex > kKyNetMaxPlayers || record.onlineId == 0)
    {
        KYNET_LOG(kLogError, "Player record with session user index %u; ignored", unsigned(record.sessionUserIndex));
        return 1;
    }
    const bool local = record.memberId == m_localId;
    KyNetPlayerInfo info;
    info.onlineId = record.onlineId;
    info.SetName(record.name);
    info.partyLeaderId = record.partyLeaderId;
    info.natType = record.natType;
    info.memberId = record.memberId;
    info.roleType = record.roleType;
    info.roleCount = record.roleCount;
    info.localUserIndex = record.localUserIndex;
    info.sessionUserIndex = record.sessionUserIndex;
    info.flags = uint8_t(((record.flags & 0x01) ? KyNetPlayerBase::kFlagBit1 : 0) |
                         ((record.flags & 0x02) ? KyNetPlayerBase::kFlagHost : 0) |
                         ((record.flags & 0x04) ? KyNetPlayerBase::kFlagBit0 : 0) |
                         ((record.flags & 0x08) ? KyNetPlayerBase::kFlagBit4 : 0) |
                         ((record.flags & 0x10) ? KyNetPlayerBase::kFlagReady : 0) |
                         (local ? KyNetPlayerBase::kFlagLocal : 0));
    if (!local && peer && record.memberId == peer->GetPeerId())
        info.peer = peer;
    KyNetPlayerBase* existing = FindPlayerByOnlineIdAndUserIndex(record.onlineId, record.localUserIndex);
    if (existing)
    {
        if (existing->IsLocal() != local)
            return 1;
        info.flags = uint8_t((info.flags & ~KyNetPlayerBase::kFlagLocal) |
                             (existing->IsLocal() ? KyNetPlayerBase::kFlagLocal : 0));
        if (existing->GetSessionUserIndex() != record.sessionUserIndex)
            InvalidateSessionIndex(record.sessionUserIndex);
        const int32_t result = AddPlayerToSession(existing, info, false, notify);
        if (existing->IsHost())
            OnNewHostEventBase(existing);
        return result;
    }
    InvalidateSessionIndex(record.sessionUserIndex);
    KyNetPlayerBase* player = nullptr;
    const int32_t result = AddPlayerToSession(player, info, true, notify);
    if (result == 0 && player->IsHost())
        OnNewHostEventBase(player);
    if (result == 0 && !local && player->GetPeer())
        player->GetPeer()->SetSessionFlag(KyNetPeer::kSessionFlagMember, true);
    return result;
}

int32_t PlatformKyNetSession::OnHostPlayerChanged(IKyNetPlayer* player)
{
    if (player != nullptr || m_leaving || m_sessionType == KYNET_SESSIONTYPE_LOCAL)
        return 0;
    if (m_state != KYNET_STATE_SESSION_LOBBY && m_state != KYNET_STATE_SESSION_PLAYING)
        return 0;
    // The room passes to its longest-standing member: the remaining player
    // with the lowest session user index, the same choice on every machine.
    KyNetPlayerBase* next = nullptr;
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        KyNetPlayerBase* p = static_cast<KyNetPlayerBase*>(GetPlayerByIndex(i));
        if (next == nullptr || p->GetSessionUserIndex() < next->GetSessionUserIndex())
            next = p;
    }
    if (next == nullptr)
        return 0;
    if (next->IsLocal())
    {
        MakeLocalPlayersHost();
        CreatePartyFromSession();
    }
    else
        OnNewHostEventBase(next);
    return 0;
}

int32_t PlatformKyNetSession::LeaveGameRoom(uint32_t)
{
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        KyNetPlayerBase* p = static_cast<KyNetPlayerBase*>(GetPlayerByIndex(i));
        if (p->IsLocal())
            p->SendPlayerLeavingMsg(0);
    }
    m_leaving = true;
    m_leaveTimer = kLeaveFlushSeconds;
    MarkLeavePackets();
    return 0;
}

void PlatformKyNetSession::MarkLeavePackets()
{
    // What was queued for a machine leaves in its current packet, which takes
    // the peer's next reliable id.
    m_leaveMarks.clear();
    for (KyNetPeer* peer : m_transport->GetPeers())
        if (peer->HasFlag(KyNetPeer::kFlagPlayerAttached) && !peer->IsDestroyed() && peer->IsActive())
            m_leaveMarks[peer] = peer->GetNextReliableId();
}

bool PlatformKyNetSession::AreLeavePacketsAcknowledged()
{
    for (KyNetPeer* peer : m_transport->GetPeers())
    {
        auto mark = m_leaveMarks.find(peer);
        if (mark != m_leaveMarks.end() && peer->IsActive() && peer->GetLastAcknowledgedId() < mark->second)
            return false;
    }
    return true;
}

int32_t PlatformKyNetSession::LeaveSession(uint32_t leaveType)
{
    const bool already = m_state == KYNET_STATE_SESSION_LEAVING;
    const int32_t result = KyNetSessionBase::LeaveSession(leaveType);
    // An online leave ends once the others heard of it, also when no local
    // player had to announce anything.
    if (!already && !m_leaving && m_state == KYNET_STATE_SESSION_LEAVING)
    {
        m_leaving = true;
        m_leaveTimer = kLeaveFlushSeconds;
        MarkLeavePackets();
    }
    return result;
}

int32_t PlatformKyNetSession::SetSessionProp(uint32_t id, int32_t value)
{
    if (!IsHost())
    {
        KYNET_LOG(kLogError, "Only the host may set session properties");
        return 1;
    }
    if (m_sessionProps == nullptr)
        return 1;
    KyStringFixed<64> name;
    if (m_sessionProps->GetIntPropName(id, name) != 0 || m_sessionProps->SetIntProp(id, name.CStr(), value) != 0)
        return 1;
    uint8_t msg[828];
    KyNetSystemMsg::Init(msg, kKyNetMsgSessionProps);
    m_sessionProps->WriteRecord(msg + 4);
    m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
    return 0;
}

bool PlatformKyNetSession::SetMatchVisibility(uint32_t visibility)
{
    if (m_sessionProps == nullptr || !IsHost())
        return false;
    m_sessionProps->SetVisibility(visibility);
    return true;
}

void PlatformKyNetSession::Update(float seconds)
{
    KyNetSessionBase::Update(seconds);
    if (m_state == KYNET_STATE_SESSION_JOINING && m_joinState != KYNET_JOIN_STATE_IDLE)
    {
        m_joinTimer -= seconds;
        m_joinRetryTimer -= seconds;
        if (m_joinState == kJoinWaitPlayers && (m_flags & kSessionFlagAllPlayersReceived) && GetFirstLocalPlayer())
        {
            ChangeJoinState(KYNET_JOIN_STATE_IDLE);
            ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
            return;
        }
        if (m_joinTimer <= 0.0f)
        {
            KYNET_LOG(kLogError, "Joining timed out");
            FailJoin(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
            return;
        }
        if (m_joinRetryTimer <= 0.0f)
        {
            m_joinRetryTimer = kJoinRetrySeconds;
            // The response travels unreliably: ask again until it arrives.
            if (m_joinState == kJoinWaitResponse)
                SendJoinRequest();
            else if (m_joinState == kJoinWaitHostPong && m_joinHostPeer && !m_joinHostPeer->IsPinging())
                m_joinHostPeer->SendPing(1, 0);
        }
    }
    if (m_leaving && m_state == KYNET_STATE_SESSION_LEAVING)
    {
        m_leaveTimer -= seconds;
        if (AreLeavePacketsAcknowledged() || m_leaveTimer <= 0.0f)
        {
            m_leaving = false;
            m_leaveMarks.clear();
            m_roomId = 0;
            if (m_leaveType == 0)
            {
                RemovePlayers(false);
                ClearHostFlags();
                ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KyNetLastError::Get());
            }
            else
            {
                // The players that stayed go on without the room: this
                // machine hosts them.
                ClearHostFlags();
                MakeLocalPlayersHost();
                ChangeKyNetState(m_leaveReturnState, KyNetLastError::Get());
            }
        }
    }
}
