/*
 * Runs an online game session on top of Steam lobbies and peer-to-peer networking. The lobby
 * interface holds the game room and the party room, the transport holds the peers, and the session
 * keeps both in step with the player list. Update drives it: it refreshes the lobbies and the
 * room's joinable flag, runs the base update, then the step for the current state. Leaving takes
 * several steps: LeaveSession starts it, HandleKyNetLeavingState waits for acknowledgements or a
 * time-out, and OnLeaveRoomRequest makes the final state change. Host duties such as member
 * limits, room data and kicks are skipped on other machines.
 */
#include "net/steam/PlatformKyNetSession.h"

#include <cstdio>
#include <cstring>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/KyNetLog.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/PlatformKyNetP2P.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineP2P.h"

namespace
{
// Set by the constructor. The destructor and Release clear it only while it still names their own
// object, so ending an older session does not hide a newer one.
PlatformKyNetSession* g_currentLobbySession = nullptr;
}

PlatformKyNetSession* PlatformKyNetSession::GetCurrent() { return g_currentLobbySession; }

// Networking and lobby interfaces passed in take precedence; a null one falls back to the
// installed instance, which may be null too, hence the checks on both. The constructor hands out
// the raw pointer to this object as listener and callback context, and the destructor has to take
// each of those back.
PlatformKyNetSession::PlatformKyNetSession(IKyNetCallbacks* callbacks, const KyNetConfig& settings,
                                           uint32_t sessionType, uint8_t joinCodesEnabled,
                                           KyNetPlayerRoleMgr* roleMgr, uint64_t localId, uint32_t appId,
                                           KyNetBase* net, PlatformOnlineP2P* networking,
                                           PlatformOnlineLobbies* lobbies)
    : KyNetSessionBase(callbacks, settings, sessionType, roleMgr),
      m_net(net),
      m_networking(networking ? networking : PlatformOnline::GetNetworking()),
      m_lobbies(lobbies ? lobbies : PlatformOnlineLobbies::GetInstalled()),
      m_localId(localId),
      m_appId(appId)
{
    m_joinCodesEnabled = joinCodesEnabled != 0;
    if (m_lobbies)
        m_lobbies->SetListener(this);
    // Created before the lines below, which register a listener on it and pass it to the
    // reservation manager. It takes m_networking, not the parameter, so that it gets the fallback
    // as well.
    m_transport = new PlatformKyNetP2P(localId, net, m_networking);
    m_transport->GetPeerRemovedListeners().Add(&PlatformKyNetSession::OnTransportPeerRemoved, this);
    if (m_reservationMgr)
        m_reservationMgr->SetTransport(m_transport);
    if (m_networking)
        m_networking->SetSessionRequestCallback(&PlatformKyNetSession::OnSessionRequest, this);
    m_storedJoinRequest.Clear();
    g_currentLobbySession = this;
    if (PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance())
    {
        // These callbacks are registered without a context pointer, unlike the session request
        // callback above.
        voice->SetSpeakingCallback(&PlatformKyNetSession::Callback_SetPlayerIsTalkingByMemberId);
        voice->SetSendCallback(&PlatformKyNetSession::Callback_SendDataByMemberId);
        voice->SetHearCallback(&PlatformKyNetSession::Callback_SharesRoleWithLocalPlayers);
    }
}

// Undoes the constructor's registrations, so that neither the networking, the transport, the
// reservation manager nor the lobbies can call into or use a destroyed session.
PlatformKyNetSession::~PlatformKyNetSession()
{
    if (g_currentLobbySession == this)
        g_currentLobbySession = nullptr;
    EndLocalVoice();
    if (PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance())
    {
        voice->SetSpeakingCallback(nullptr);
        voice->SetSendCallback(nullptr);
        voice->SetHearCallback(nullptr);
    }
    m_leftWhileJoining.clear();
    m_peerTimeOuts.clear();
    if (m_networking)
        m_networking->SetSessionRequestCallback(nullptr, nullptr);
    if (m_transport)
        m_transport->GetPeerRemovedListeners().Remove(&PlatformKyNetSession::OnTransportPeerRemoved, this);
    if (m_reservationMgr)
        m_reservationMgr->SetTransport(nullptr);
    // Another session may have installed itself as listener since; its registration must stay.
    if (m_lobbies && m_lobbies->GetListener() == this)
        m_lobbies->SetListener(nullptr);
}

void PlatformKyNetSession::Release()
{
    // Cleared ahead of the delete, so GetCurrent no longer returns this object while its
    // destructor runs.
    if (g_currentLobbySession == this)
        g_currentLobbySession = nullptr;
    delete this;
}

// The error is stored before the state change, so code that runs because of the change can already
// read it.
void PlatformKyNetSession::Fail(uint32_t error)
{
    KyNetLastError::Set(error);
    ChangeKyNetState(KYNET_STATE_SESSION_IDLE, error);
}

// Membership of either room is enough. A room id of 0 means that there is no such room, and it is
// not looked up.
bool PlatformKyNetSession::IsLobbyMember(uint64_t userId) const
{
    if (m_lobbies == nullptr)
        return false;
    return (m_roomId != 0 && m_lobbies->IsLobbyMember(m_roomId, userId)) ||
           (m_partyRoomId != 0 && m_lobbies->IsLobbyMember(m_partyRoomId, userId));
}

// Called by the networking when an unknown machine wants to talk; self is the pointer given at
// registration. The request is ignored when the session is not online, closed when the state or
// the sender is wrong, and otherwise accepted and tied to a peer.
void PlatformKyNetSession::OnSessionRequest(void* self, uint64_t remoteId)
{
    PlatformKyNetSession* session = static_cast<PlatformKyNetSession*>(self);
    if (session->m_networking == nullptr || session->m_transport == nullptr || !session->IsOnline())
        return;
    // A refused machine asks again with each datagram.
    const KyNetDatagramLog::Scope scope(remoteId);
    const uint32_t state = session->m_state;
    // An idle session or one being torn down must not gain new peers, so the request is closed
    // rather than left pending.
    if (state == KYNET_STATE_SESSION_IDLE || state == KYNET_STATE_SESSION_ENDING ||
        state == KYNET_STATE_SESSION_LEAVING || state == KYNET_STATE_SESSION_DELETING)
    {
        KYNET_LOG(kLogWarning, "packets being sent but being ignored because in state: %d", int(state));
        session->m_networking->CloseP2PSessionWithUser(remoteId);
        return;
    }
    // Only machines in one of this session's rooms (or that the host named
    // before this machine's copy of the room lists them) are heard: anybody
    // else could otherwise make this machine keep a peer for it.
    if (!session->IsLobbyMember(remoteId) && session->m_transport->FindPeerByPeerId(remoteId, false) == nullptr)
    {
        KYNET_LOG(kLogWarning, "Refusing a peer-to-peer session from a machine outside the session's rooms");
        session->m_networking->CloseP2PSessionWithUser(remoteId);
        return;
    }
    KYNET_LOG(kLogDebug, "Accepting a peer-to-peer session in state %d", int(state));
    session->m_networking->AcceptP2PSessionWithUser(remoteId);
    // The peer may exist already, since the test above also lets through machines known only to
    // the transport. Looking it up first avoids a second peer for the same machine.
    KyNetPeer* peer = session->m_transport->FindPeerByPeerId(remoteId, false);
    if (peer == nullptr)
        peer = session->m_transport->AddPeerByPeerId(remoteId);
    if (peer)
    {
        peer->AddRemoteId(remoteId);
        peer->StartTimeSync();
    }
}

void PlatformKyNetSession::OnTransportPeerRemoved(void* self, KyNetPeer* peer)
{
    PlatformKyNetSession* session = static_cast<PlatformKyNetSession*>(self);
    // The marks are keyed by peer pointer. Without this, a later peer allocated at the same
    // address could inherit an old mark and hold up a leave.
    session->m_leaveMarks.erase(peer);
    session->OnPeerRemoved(peer);
}


// Answers from the value last sent to the room, not from the current player count, so it can lag
// until the next Update. Before anything was sent, the host's room counts as joinable.
bool PlatformKyNetSession::IsJoinable()
{
    if (!IsHost() || !IsOnline())
        return false;
    return m_joinableApplied ? m_joinableAppliedValue : true;
}

void PlatformKyNetSession::Update(float seconds)
{
    if (m_lobbies)
        m_lobbies->Update(seconds);
    ProcessPeerTimeOutList();
    if (IsHost() && IsOnline() && m_lobbies && PlatformOnlineLobbies::IsLobbyId(m_roomId))
    {
        // The room is open while joining is allowed and a slot is free: with 4 slots, 3 players
        // keep it open, the fourth closes it, and a departure opens it again.
        bool wanted = m_joiningAllowed;
        if (m_sessionProps)
            wanted = wanted && GetPlayerCount() < int32_t(m_sessionProps->GetMaxSlots());
        // Sends the flag once at first and then only when it changes, not on each update.
        if (!m_joinableApplied || wanted != m_joinableAppliedValue)
        {
            m_lobbies->SetLobbyJoinable(m_roomId, wanted);
            m_joinableApplied = true;
            m_joinableAppliedValue = wanted;
        }
    }
    KyNetSessionBase::Update(seconds);
    // Tested after the base update, so the steps below go by the session type as that update
    // leaves it.
    if (!IsOnline())
        return;
    GiveBackUnjoinedPlaces(seconds);
    switch (m_state)
    {
    case KYNET_STATE_SESSION_HOSTING: HandleKyNetHostingState(seconds); break;
    case KYNET_STATE_SESSION_JOINING: HandleKyNetJoiningState(seconds); break;
    case KYNET_STATE_SESSION_LOBBY:
    case KYNET_STATE_SESSION_PLAYING: CheckConnectionWithLobby(seconds); break;
    case KYNET_STATE_SESSION_LEAVING: HandleKyNetLeavingState(seconds); break;
    default: break;
    }
}

// A member of the host's game room that has no player in the session
// within the join time-out (it never joined, or went silent before it did)
// leaves the room, so that its place is free to the next searcher.
void PlatformKyNetSession::GiveBackUnjoinedPlaces(float seconds)
{
    // Only a host that also owns the room does this. Otherwise both lists are emptied, so that old
    // timers do not start kicking members if this machine gets the role again.
    if (!IsHost() || m_lobbies == nullptr || !PlatformOnlineLobbies::IsLobbyId(m_roomId) ||
        m_lobbies->GetLobbyOwner(m_roomId) != m_localId)
    {
        m_unjoinedMembers.clear();
        m_pendingLobbyKicks.clear();
        return;
    }
    // Carries out the kicks KickPlayerByMemberId announced, once their grace time is used up. The
    // erase returns the next iterator, which is why the loop header does not advance.
    for (auto it = m_pendingLobbyKicks.begin(); it != m_pendingLobbyKicks.end();)
    {
        it->second -= seconds;
        if (it->second > 0.0f)
        {
            ++it;
            continue;
        }
        m_lobbies->KickLobbyMember(m_roomId, it->first);
        it = m_pendingLobbyKicks.erase(it);
    }
    // The waiting list is built anew from the present members. Whoever left the room or got a
    // player drops out, and would start again from zero.
    std::map<uint64_t, float> waiting;
    const int32_t count = m_lobbies->GetNumLobbyMembers(m_roomId);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint64_t member = m_lobbies->GetLobbyMemberByIndex(m_roomId, i);
        if (member == 0 || member == m_localId || FindPlayerByMemberId(member) != nullptr)
            continue;
        const auto found = m_unjoinedMembers.find(member);
        // Adds this update's time to what the member had already waited: 4.0 s and an update of
        // 0.1 s give 4.1 s, while a new member starts at 0.1 s.
        waiting[member] = (found != m_unjoinedMembers.end() ? found->second : 0.0f) + seconds;
    }
    m_unjoinedMembers.swap(waiting);
    for (auto it = m_unjoinedMembers.begin(); it != m_unjoinedMembers.end();)
    {
        if (it->second < kMemberJoinTimeout)
        {
            ++it;
            continue;
        }
        KYNET_LOG(kLogWarning, "Member %llu of the game room did not join within %.0f s; giving its place back",
                  static_cast<unsigned long long>(it->first), double(kMemberJoinTimeout));
        m_lobbies->KickLobbyMember(m_roomId, it->first);
        // If the room still lists the member at the next update, it gets a whole new waiting
        // period before the next kick.
        it = m_unjoinedMembers.erase(it);
    }
}

// Clears the state of a join attempt. It does not touch m_roomId or m_partyRoomId; LeaveSteamLobby
// handles those.
void PlatformKyNetSession::ResetPlatformJoinData()
{
    m_inGameRoom = false;
    m_gameRoomOwner = 0;
    m_storedJoinRequest.Clear();
    m_joinRetryTimer = 0.0f;
    m_leaveTriesLeft = 3;
}

int32_t PlatformKyNetSession::DestroyAllPlayers()
{
    // Voice is ended while the players still exist, before the base class destroys them.
    EndLocalVoice();
    const int32_t result = KyNetSessionBase::DestroyAllPlayers();
    m_leftWhileJoining.clear();
    m_peerTimeOuts.clear();
    ChangeJoinState(KYNET_JOIN_STATE_IDLE);
    return result;
}

// The base class handles the change first; what follows is this class's own bookkeeping for
// particular states.
void PlatformKyNetSession::OnKyNetStateChange(uint32_t oldState, uint32_t newState, uint32_t error)
{
    KyNetSessionBase::OnKyNetStateChange(oldState, newState, error);
    // HandleKyNetLeavingState adds to this timer, so each leave has to start from zero to get its
    // full time.
    if (newState == KYNET_STATE_SESSION_LEAVING)
        m_leavingTimer = 0.0f;
    // Permission to migrate the host starts once the session has reached a lobby or play, and this
    // method does not withdraw it.
    if (newState == KYNET_STATE_SESSION_PLAYING || IsInLobbyState())
        m_hostMigrationAllowed = true;
    // The join code belongs to the hosting phase, so it is dropped whichever state comes next.
    if (oldState == KYNET_STATE_SESSION_HOSTING && newState != KYNET_STATE_SESSION_HOSTING)
    {
        m_postJoinCodeData = false;
        m_joinCode = 0;
    }
}

int32_t PlatformKyNetSession::OnErrorIdling(uint32_t error)
{
    KYNET_LOG(kLogError, "Detected a network error during IDLING: %d", int(error));
    ChangeJoinState(KYNET_JOIN_STATE_IDLE);
    // Peers that still belong to the session keep the transport running; it stops only when none
    // are left.
    if (m_transport && !m_transport->HasSessionPeers())
    {
        m_transport->ClosePeerSessions(true);
        m_transport->StopP2P();
    }
    return 0;
}

// After the base class's handling, players and transport are dropped only if no session peers
// remain. The game room is left in either case, while the party room is kept, so a party survives
// a failed join.
int32_t PlatformKyNetSession::OnErrorJoining(uint32_t error)
{
    KYNET_LOG(kLogError, "Detected a network error during JOINING: %d", int(error));
    KyNetSessionBase::OnErrorJoining(error);
    if (m_transport && !m_transport->HasSessionPeers())
    {
        RemovePlayers(m_settings.flags[0] != 0);
        m_transport->ClosePeerSessions(true);
        m_transport->StopP2P();
    }
    LeaveSteamLobby(false);
    return 0;
}

int32_t PlatformKyNetSession::OnErrorHosting(uint32_t error)
{
    KYNET_LOG(kLogError, "Detected a network error during HOSTING: %d", int(error));
    return KyNetSessionBase::OnErrorHosting(error);
}

int32_t PlatformKyNetSession::OnErrorLobby(uint32_t error)
{
    KYNET_LOG(kLogError, "Detected a network error during LOBBY: %d", int(error));
    return KyNetSessionBase::OnErrorLobby(error);
}

int32_t PlatformKyNetSession::OnErrorPlaying(uint32_t error)
{
    KYNET_LOG(kLogError, "Detected a network error during PLAYING: %d", int(error));
    return KyNetSessionBase::OnErrorPlaying(error);
}

int32_t PlatformKyNetSession::OnHostPlayerChanged(IKyNetPlayer* player)
{
    // The host is the game room's owner: once the host's players are gone,
    // the member the room passed to becomes the host (at once when the room
    // has already passed on, else when it does).
    if (player == nullptr && IsOnline() &&
        (m_state == KYNET_STATE_SESSION_LOBBY || m_state == KYNET_STATE_SESSION_PLAYING))
        CheckForNewHostMigration();
    return 0;
}

// Room settings.

bool PlatformKyNetSession::SetMatchVisibility(uint32_t visibility)
{
    // Indexed by the visibility number: 0 is public, 1 friends only, 2 private, 3 invisible. The
    // range check below has to come before any use of the table.
    static const int32_t kLobbyTypes[4] = {PlatformOnlineLobbies::kLobbyTypePublic,
                                           PlatformOnlineLobbies::kLobbyTypeFriendsOnly,
                                           PlatformOnlineLobbies::kLobbyTypePrivate,
                                           PlatformOnlineLobbies::kLobbyTypeInvisible};
    if (!IsOnline() || m_lobbies == nullptr || visibility > 3)
        return false;
    KYNET_LOG(kLogDebug, "Setting the match visibility to %u", visibility);
    // The host changes the lobby type itself. Its own properties and the room's data follow only
    // if that succeeded, so they do not name a visibility the room does not have.
    if (IsHost())
    {
        const uint32_t old = m_sessionProps ? m_sessionProps->GetVisibility() : 0;
        const bool set = m_lobbies->SetLobbyType(m_roomId, kLobbyTypes[visibility]);
        if (set)
        {
            if (m_sessionProps)
                m_sessionProps->SetVisibility(visibility);
            char text[16];
            std::snprintf(text, sizeof(text), "%u", visibility);
            if (!m_lobbies->SetLobbyData(m_roomId, "steam_visibility", text))
                KYNET_LOG(kLogError, "Failed to set lobby data for visibility");
        }
        // The callback is told of failures too: its last argument says whether the lobby type was
        // set, while the return value is true either way.
        if (m_callbacks)
            m_callbacks->NotifyMatchVisibilityChanged(old, visibility, set);
        return true;
    }
    // A client asks the host. The make public message carries no visibility:
    // the client's member data names the one it asks for, and the host reads
    // it there.
    char asked[4];
    // Four characters are enough, since the check above limits the value to one digit.
    std::snprintf(asked, sizeof(asked), "%u", visibility);
    // Written before the message goes out, because the message is what makes the host look at this
    // data.
    if (!m_lobbies->SetLobbyMemberData(m_roomId, "steam_visibility", asked))
        KYNET_LOG(kLogError, "Failed to set member data for visibility");
    uint8_t msg[kLobbyChatCheckSize];
    KyNetSystemMsg::Init(msg, kLobbyChatMakePublic);
    m_lobbies->SendLobbyChatMsg(m_roomId, msg, sizeof(msg));
    return true;
}

// Changes one integer property, with id as its index, in three places: the local properties, the
// room's data for machines that look at the room, and a message to the attached peers. Returns 0
// on success and 1 on failure.
int32_t PlatformKyNetSession::SetSessionProp(uint32_t id, int32_t value)
{
    if (!IsOnline())
    {
        KYNET_LOG(kLogError, "Cannot set session prop for local session");
        return 1;
    }
    if (m_lobbies == nullptr)
    {
        KYNET_LOG(kLogError, "Steam matchmaking is invalid");
        return 1;
    }
    // The name doubles as the lobby data key. An index without a name ends the call before
    // anything has changed.
    KyStringFixed<64> name;
    if (m_sessionProps == nullptr || m_sessionProps->GetIntPropName(id, name) != 0)
        return 1;
    m_sessionProps->SetIntProp(id, name.CStr(), value);
    char text[16];
    // Written as unsigned because the reader accepts digits only. The value -1 goes out as
    // 4294967295, and ExtractSessionPropsFromRoom casts it back to -1.
    std::snprintf(text, sizeof(text), "%u", uint32_t(value));
    if (!m_lobbies->SetLobbyData(m_roomId, name.CStr(), text))
    {
        KYNET_LOG(kLogError, "Failed to set lobby data for property '%s'", name.CStr());
        return 1;
    }
    uint8_t msg[828];
    KyNetSystemMsg::Init(msg, kKyNetMsgSessionProps);
    // The record starts after the message's first four bytes and carries all properties, not just
    // the changed one.
    m_sessionProps->WriteRecord(msg + 4);
    m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
    return 0;
}

// Publishes the properties under the keys ExtractSessionPropsFromRoom looks for. A key renamed
// here must be renamed there, or it would be read as an ordinary integer property.
void PlatformKyNetSession::WriteSessionPropsToRoom(uint64_t roomId)
{
    if (m_lobbies == nullptr || m_sessionProps == nullptr)
        return;
    char text[16];
    m_lobbies->SetLobbyData(roomId, "name", m_sessionProps->GetName());
    std::snprintf(text, sizeof(text), "%u", m_sessionProps->GetMaxSlots());
    m_lobbies->SetLobbyData(roomId, "steam_maxslots", text);
    std::snprintf(text, sizeof(text), "%u", m_sessionProps->GetVisibility());
    m_lobbies->SetLobbyData(roomId, "steam_visibility", text);
    const KyNetIntProp* props = m_sessionProps->GetIntProps();
    for (uint32_t i = 0; i < m_sessionProps->GetIntPropCount(); ++i)
    {
        std::snprintf(text, sizeof(text), "%u", uint32_t(props[i].value));
        if (!m_lobbies->SetLobbyData(roomId, props[i].name.CStr(), text))
            KYNET_LOG(kLogError, "Failed to set lobby data for property '%s'", props[i].name.CStr());
    }
}

// Publishes how many places each role has left. The role manager stays locked during the whole
// loop, so a step that fails must move on to the next role rather than return, or the lock would
// be kept.
void PlatformKyNetSession::UtilAddPlayerRoleCountsToSession(uint64_t roomId)
{
    if (!IsHost() || m_roleMgr == nullptr || m_lobbies == nullptr)
        return;
    m_roleMgr->Lock();
    for (int32_t i = 0; i < m_roleMgr->GetRoleTypeCount(); ++i)
    {
        const KyNetPlayerRoleMgr::RoleType* role = m_roleMgr->GetRoleByIndex(i);
        if (role == nullptr)
            continue;
        // With a limit of 5 and a count of 3, two places are free. A count above the limit gives
        // 0, not a negative number.
        const int32_t free = role->limit > role->count ? role->limit - role->count : 0;
        char text[16];
        std::snprintf(text, sizeof(text), "%d", free);
        if (m_lobbies->SetLobbyData(roomId, role->attributeKey.CStr(), text))
            KYNET_LOG(kLogDebug, "Role Attribute: %s being set to: %s", role->attributeKey.CStr(), text);
        else
            KYNET_LOG(kLogError, "SteamMatchmaking()->SetLobbyData failed. Could not set role attribute: %s",
                      role->attributeKey.CStr());
    }
    m_roleMgr->Unlock();
}

namespace
{
// A decimal lobby datum as the host wrote it; false for anything else, so
// that made-up data never turns into a property.
bool PlatformKyNetSessionParseDecimal(const char* text, uint32_t& out)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    uint64_t value = 0;
    for (const char* at = text; *at; ++at)
    {
        // Stops at an eleventh character. Ten digits fit easily in 64 bits, so the sum cannot
        // overflow, and the check after the loop refuses values such as 4294967296 that exceed 32
        // bits.
        if (*at < '0' || *at > '9' || at - text >= 10)
            return false;
        value = value * 10 + uint64_t(*at - '0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    out = uint32_t(value);
    return true;
}
}  // namespace

// Fills props from a room's data, which other machines wrote and which is therefore checked entry
// by entry: a bad entry is logged and skipped, and the rest still count. It returns 1 only without
// a lobby interface or without props; a room with no usable data still returns 0.
int32_t PlatformKyNetSession::ExtractSessionPropsFromRoom(uint64_t roomId, IKyNetSessionProps* props)
{
    if (m_lobbies == nullptr)
    {
        KYNET_LOG(kLogError, "Steam matchmaking is invalid");
        return 1;
    }
    if (props == nullptr)
        return 1;
    // Set before the early return below, so even a room without data leaves a usable slot count.
    props->SetMaxSlots(kKyNetMaxPlayers);
    const int32_t count = m_lobbies->GetLobbyDataCount(roomId);
    const int32_t roles = m_roleMgr ? m_roleMgr->GetRoleTypeCount() : 0;
    // Role attributes are part of the data count but are not properties. Three entries with three
    // role types therefore count as none.
    if (count - roles <= 0)
    {
        KYNET_LOG(kLogError, "Failed to find any lobby attributes");
        return 0;
    }
    // Collected first because SetIntPropCount needs the final number before values can be stored
    // by index. Entries beyond the record's capacity are dropped.
    std::vector<std::pair<std::string, uint32_t>> ints;
    // The room's own member limit is just the starting value; a valid steam_maxslots entry
    // replaces it.
    uint32_t maxSlots = uint32_t(m_lobbies->GetLobbyMemberLimit(roomId));
    uint32_t visibility = props->GetVisibility();
    for (int32_t i = 0; i < count; ++i)
    {
        char key[64], value[64];
        if (!m_lobbies->GetLobbyDataByIndex(roomId, i, key, sizeof(key), value, sizeof(value)))
        {
            KYNET_LOG(kLogError, "Failed to get lobby data for index %d", int(i));
            continue;
        }
        // Skipped ahead of the number check, since the name is free text and would be reported as
        // bad data.
        if (KyNetPlayerRoleMgr::IsRoleAttribute(key) || std::strcmp(key, "name") == 0)
            continue;
        uint32_t number = 0;
        if (!PlatformKyNetSessionParseDecimal(value, number))
        {
            KYNET_LOG(kLogError, "Lobby data \"%s\" is not a decimal number; ignored", key);
            continue;
        }
        KYNET_LOG(kLogDebug, "Setting atttribute: \"%s\" value : %d", key, int(number));
        if (std::strcmp(key, "steam_maxslots") == 0)
        {
            if (number >= 1 && number <= uint32_t(kKyNetMaxPlayers))
                maxSlots = number;
            else
                KYNET_LOG(kLogError, "Lobby data steam_maxslots %u is out of range; ignored", number);
        }
        else if (std::strcmp(key, "steam_visibility") == 0)
        {
            if (number <= 3)
                visibility = number;
            else
                KYNET_LOG(kLogError, "Lobby data steam_visibility %u is out of range; ignored", number);
        }
        else if (ints.size() < kKyNetSessionPropsRecordEntries)
            ints.emplace_back(key, number);
    }
    // The starting value comes from the room unchecked. A limit of 0, or a negative one that
    // became huge in the cast, is replaced by the maximum.
    props->SetMaxSlots(maxSlots >= 1 && maxSlots <= uint32_t(kKyNetMaxPlayers) ? maxSlots : kKyNetMaxPlayers);
    props->SetVisibility(visibility);
    props->SetIntPropCount(uint32_t(ints.size()));
    for (size_t i = 0; i < ints.size(); ++i)
        props->SetIntProp(uint32_t(i), ints[i].first.c_str(), int32_t(ints[i].second));
    return 0;
}

// Both callers make sure beforehand that m_lobbies and m_sessionProps exist, because they are used
// here without a check. The argument only picks the word for the log.
void PlatformKyNetSession::ApplyMemberLimit(bool joined)
{
    // The room counts machines, the session players (a machine may bring
    // several local players): the room's limit leaves as many machines as
    // the session has free places.
    const int32_t members = m_lobbies->GetNumLobbyMembers(m_roomId);
    const int32_t players = GetPlayerCount();
    // With 8 slots, 3 machines and 4 players, 4 places are free. The limit becomes 8 + 3 - 4 = 7,
    // so 4 more machines can enter.
    const int32_t limit = int32_t(m_sessionProps->GetMaxSlots()) + members - players;
    KYNET_LOG(kLogDebug,
              "A player just %s the lobby. Steam thinks there are: %d members\n There are in fact: %d players "
              "(including guests) That makes for a difference of %d Setting member limit to: %d",
              joined ? "joined" : "left", members, players, members - players, limit);
    // A result of 0 is not sent; the room then keeps the limit it had.
    if (limit != 0 && !m_lobbies->SetLobbyMemberLimit(m_roomId, limit))
        KYNET_LOG(kLogError, "SetLobbyMemberLimit failed");
}

void PlatformKyNetSession::UpdateLobbyMemberLimit(IKyNetPlayer* player)
{
    if (IsHost() && IsOnline() && m_lobbies && m_sessionProps)
    {
        // On this path the limit is changed only in a lobby state, whereas the role counts are
        // published in any state.
        if (IsInLobbyState())
            ApplyMemberLimit(true);
        UtilAddPlayerRoleCountsToSession(m_roomId);
    }
    PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
    if (voice && player && !player->IsLocal())
        voice->MarkPlayerAsActive(player->GetMemberId());
}

void PlatformKyNetSession::OnPlayerLeftEvent(IKyNetPlayer* player)
{
    if (IsHost() && IsOnline() && m_lobbies && m_sessionProps)
    {
        // A departure during play adjusts the limit as well, unlike in UpdateLobbyMemberLimit.
        if (IsInLobbyState() || m_state == KYNET_STATE_SESSION_PLAYING)
            ApplyMemberLimit(false);
        UtilAddPlayerRoleCountsToSession(m_roomId);
    }
    // The machine's voice goes with its last player.
    PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
    if (voice == nullptr || player == nullptr || player->IsLocal())
        return;
    // Players on one machine share its member id. The leaving player may still be in the list, so
    // it is left out of the comparison.
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        IKyNetPlayer* other = GetPlayerByIndex(i);
        if (other && other != player && other->GetMemberId() == player->GetMemberId())
            return;
    }
    voice->MarkPlayerAsInactive(player->GetMemberId());
}

// Kicks.

int32_t PlatformKyNetSession::KickPlayerByIndex(int32_t index)
{
    IKyNetPlayer* player = GetPlayerByIndex(index);
    if (player == nullptr || player->IsLocal())
    {
        KYNET_LOG(kLogError, "Failed to get valid player");
        return 1;
    }
    return KickPlayerByMemberId(player->GetOnlineId(), kKickByHost);
}

// Kicks in two stages: a chat message tells the room, then GiveBackUnjoinedPlaces removes the
// member by force when the grace time has run out. A second kick for the same member restarts that
// time.
int32_t PlatformKyNetSession::KickPlayerByMemberId(uint64_t memberId, uint8_t reason)
{
    if (!IsHost())
    {
        KYNET_LOG(kLogError, "Only host can kick!");
        return 1;
    }
    uint8_t msg[kLobbyChatKickSize] = {};
    KyNetSystemMsg::Init(msg, kLobbyChatKick);
    // The member id fills bytes 4 to 11, right after the header, and the reason follows in byte
    // 12.
    KyNetBytes::PutU64(msg + 4, memberId);
    msg[12] = reason;
    if (m_lobbies)
    {
        m_lobbies->SendLobbyChatMsg(m_roomId, msg, sizeof(msg));
        // Once the word had time to arrive, the place is free whether the
        // member answers or not: every member's copy of the room loses it,
        // and with it its players.
        m_pendingLobbyKicks[memberId] = kKickGraceSeconds;
    }
    return 0;
}

// Leaving.

void PlatformKyNetSession::LeaveSteamLobby(bool alsoPartyRoom)
{
    if ((m_inGameRoom || PlatformOnlineLobbies::IsLobbyId(m_roomId)) && m_lobbies)
    {
        KYNET_LOG(kLogStatus, "Calling SteamMatchmaking()->LeaveLobby for game room");
        m_lobbies->LeaveLobby(m_roomId);
    }
    m_inGameRoom = false;
    m_roomId = 0;
    if (alsoPartyRoom && PlatformOnlineLobbies::IsLobbyId(m_partyRoomId) && m_lobbies)
    {
        KYNET_LOG(kLogStatus, "Calling SteamMatchmaking()->LeaveLobby for party room");
        m_lobbies->LeaveLobby(m_partyRoomId);
        m_partyRoomId = 0;
    }
}

// Takes everything down: voice, then peers and transport, then the rooms, then the join state. It
// does not change the session state; callers that are leaving follow it with OnLeaveRoomRequest.
void PlatformKyNetSession::ShutDownConnection(bool alsoPartyRoom)
{
    EndLocalVoice();
    if (m_transport)
    {
        m_transport->ClosePeerSessions(true);
        m_transport->StopP2P();
    }
    LeaveSteamLobby(alsoPartyRoom);
    ChangeJoinState(KYNET_JOIN_STATE_IDLE);
}

// Leaves the game room. If the party stays together and session peers remain, the transport keeps
// running and voice goes on; otherwise both are stopped.
int32_t PlatformKyNetSession::LeaveGameRoom(bool leaveParty)
{
    if (leaveParty || m_transport == nullptr || !m_transport->HasSessionPeers())
    {
        EndLocalVoice();
        if (m_transport)
        {
            m_transport->ClosePeerSessions(true);
            m_transport->StopP2P();
        }
    }
    else
        m_transport->ClosePeerSessions(false);
    LeaveSteamLobby(leaveParty);
    ChangeJoinState(KYNET_JOIN_STATE_IDLE);
    // Comes last because it may change the session state, and by then the room id is cleared and
    // the join state is idle.
    OnLeaveRoomRequest();
    return 0;
}

// The common end of each way of leaving. It acts only in the leaving state, so a second call after
// the state has moved on does nothing.
void PlatformKyNetSession::OnLeaveRoomRequest()
{
    KYNET_LOG(kLogDebug, "Entered");
    if (m_state != KYNET_STATE_SESSION_LEAVING)
    {
        KYNET_LOG(kLogDebug, "Got this event when KyNet was not in leaving state. Going to ignore it. Current State: %d",
                  int(m_state));
        return;
    }
    // Leave type 2 keeps the party, so the session stays online; the other types turn it into a
    // local one.
    if (m_leaveType != 2)
    {
        KYNET_LOG(kLogStatus, "Left the online session to become a local session");
        m_sessionType = KYNET_SESSIONTYPE_LOCAL;
    }
    uint32_t next = KYNET_STATE_SESSION_IDLE;
    // Leave type 0 goes back to idle, the others to the state stored in m_leaveReturnState.
    if (m_leaveType != 0)
    {
        next = m_leaveReturnState;
        KYNET_LOG(kLogStatus, "m_currentLeaveSessionType is %d. Returning to KYNET state: %d", int(m_leaveType),
                  int(next));
    }
    // The leave data is reset before the state change, so code run by that change already finds
    // the leave finished. The next state was worked out above, while m_leaveType still held its
    // value.
    m_leaveType = 0;
    m_leaveTriesLeft = 3;
    m_leaveMarks.clear();
    ChangeKyNetState(next, 0);
    KYNET_LOG(kLogDebug, "Exited");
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

// A peer without a mark, or one that has become inactive, does not delay the leave. Removed peers
// are no longer in the list and so do not count either. The caller checks that m_transport exists.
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
    m_leaveTriesLeft = 3;
    // Counted before the base class starts the leave, since that may change the player list.
    const bool noPlayers = GetPlayerCount() == 0;
    const int32_t result = KyNetSessionBase::LeaveSession(leaveType);
    // No room has to be left for a session that is not online, so the leave ends at once.
    if (!IsOnline())
    {
        OnLeaveRoomRequest();
        MakeLocalPlayersHost();
        return result;
    }
    // Without players there is nobody whose departure the others must hear about, so there is no
    // waiting for acknowledgements.
    if (noPlayers)
    {
        KYNET_LOG(kLogStatus, "You left a session during the mid join process. There were no players yet which are "
                              "sent from the host.");
        ShutDownConnection(true);
        OnLeaveRoomRequest();
        return result;
    }
    if (leaveType == 1)
    {
        ShutDownConnection(true);
        OnLeaveRoomRequest();
        // Set here as well because OnLeaveRoomRequest returns early, without touching the type,
        // when the state is not leaving.
        m_sessionType = KYNET_SESSIONTYPE_LOCAL;
        MakeLocalPlayersHost();
    }
    else if (leaveType == 2)
    {
        // The party can only stay online if some session peer is still there; otherwise this ends
        // as a full leave to a local session.
        if (m_transport && m_transport->HasSessionPeers())
        {
            KYNET_LOG(kLogStatus, "Leave session requested to keep party. We have party so staying online in the "
                                  "party room but not the game session");
            LeaveGameRoom(false);
            if (IsLocalPeerPartyLeader())
                MakeLocalPlayersHost();
        }
        else
        {
            KYNET_LOG(kLogStatus, "Leave session requested to keep party but could not find any party peers so "
                                  "leaving the online session");
            LeaveGameRoom(true);
            m_sessionType = KYNET_SESSIONTYPE_LOCAL;
            MakeLocalPlayersHost();
        }
    }
    else if (m_state == KYNET_STATE_SESSION_LEAVING && m_transport)
    {
        // The remaining leave types wait. The marks record what each peer has to acknowledge, and
        // HandleKyNetLeavingState finishes the leave later.
        MarkLeavePackets();
        // Nothing went out that the others must hear: the leave is done.
        if (m_leaveMarks.empty())
        {
            ShutDownConnection(true);
            OnLeaveRoomRequest();
        }
    }
    return result;
}

void PlatformKyNetSession::HandleKyNetLeavingState(float seconds)
{
    // A leave ends once the others acknowledged what went out, or when the
    // leaving timer runs out.
    m_leavingTimer += seconds;
    // An empty mark list does not count as heard, so in that case only the timer can end the
    // leave.
    const bool heard = m_transport && !m_leaveMarks.empty() && AreLeavePacketsAcknowledged();
    if (!heard && m_leavingTimer < kLeavingSeconds)
        return;
    if (heard)
        ShutDownConnection(true);
    else
    {
        m_leavingTimer = 0.0f;
        KYNET_LOG(kLogWarning, "Timer expired. It took too long to leave the game");
        if (m_leaveTriesLeft > 0)
        {
            --m_leaveTriesLeft;
            KYNET_LOG(kLogWarning, "Going to try and leave the room the again: Num Tries Left: %d",
                      int(m_leaveTriesLeft));
            ShutDownConnection(true);
        }
        else
            KYNET_LOG(kLogWarning, "Out of retries");
    }
    OnLeaveRoomRequest();
}

// With a party room in place, its id is broadcast so that the others can join it. Without one,
// only the party leader creates it, so that members do not each open their own.
void PlatformKyNetSession::OnPartyCreatedDerivedEvent()
{
    if (PlatformOnlineLobbies::IsLobbyId(m_partyRoomId))
        BroadcastPlatformJoinSessionMessage(m_partyRoomId, false);
    else if (IsLocalPeerPartyLeader())
    {
        KYNET_LOG(kLogStatus, "Going to create party now since there is no valid party yet. This would happen if I "
                              "joined a match via searching instead of explicitly hosting.");
        CreatePartyRoom();
    }
}

// Tells whether the party's players and the members of the party room match. A party still being
// created, or one that could not be, is not in sync; with no session peers or no party room there
// is nothing to compare and the answer is true.
bool PlatformKyNetSession::IsPartyInSync()
{
    if (m_flags & (kSessionFlagPartyCreationPending | kSessionFlagPartyCreationFailed))
        return false;
    if (!IsOnline() || m_transport == nullptr || !m_transport->HasSessionPeers() ||
        !PlatformOnlineLobbies::IsLobbyId(m_partyRoomId) || m_lobbies == nullptr)
        return true;
    // Slots that return the id 0 are not counted as members.
    int32_t roomMembers = 0;
    for (int32_t i = 0; i < m_lobbies->GetNumLobbyMembers(m_partyRoomId); ++i)
        if (m_lobbies->GetLobbyMemberByIndex(m_partyRoomId, i) != 0)
            ++roomMembers;
    int32_t partyPlayers = 0;
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        IKyNetPlayer* player = GetPlayerByIndex(i);
        if (player == nullptr || !player->IsPartyMember())
            continue;
        // One party player whose machine is not in the room settles the answer.
        if (!m_lobbies->IsLobbyMember(m_partyRoomId, player->GetMemberId()))
            return false;
        ++partyPlayers;
    }
    // Three room members need at least three party players. More is fine, as a machine may bring
    // several; none at all is never in sync.
    return partyPlayers > 0 && partyPlayers >= roomMembers;
}

// Tells whether the transport's peers are all members of the game room. Unlike IsPartyInSync, it
// does not look at the flag for a failed party creation.
bool PlatformKyNetSession::ArePartyMembersInGameRoom()
{
    if (m_flags & kSessionFlagPartyCreationPending)
        return false;
    if (!IsOnline() || m_transport == nullptr || !m_transport->HasSessionPeers())
        return true;
    if (m_lobbies == nullptr)
        return false;
    std::vector<uint64_t> members;
    for (int32_t i = 0; i < m_lobbies->GetNumLobbyMembers(m_roomId); ++i)
        members.push_back(m_lobbies->GetLobbyMemberByIndex(m_roomId, i));
    // An empty member list gives nothing to compare with, so the answer is no.
    if (members.empty())
        return false;
    return m_transport->AllPeerIdsIn(members);
}
