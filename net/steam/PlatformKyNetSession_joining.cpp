// Joining: entering the game room, the mini join state machine that probes
// the host and the other members and sends the join request, the host's side
// of the join, and following the party leader into a room.
#include "net/steam/PlatformKyNetSession.h"

#include "net/session/IKyNetSessionSearch.h"

#include <algorithm>
#include <cstring>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "platform/online/PlatformOnline.h"

namespace
{
// The platform's names of the enter responses, as the logs give them.
const char* PlatformKyNetSessionEnterResponseName(uint32_t response)
{
    // The table starts at response 2, so a response is looked up at response - 2: 4 gives index 2,
    // the "Full" name.
    static const char* const kNames[] = {
        "k_EChatRoomEnterResponseDoesntExist",    "k_EChatRoomEnterResponseNotAllowed",
        "k_EChatRoomEnterResponseFull",           "k_EChatRoomEnterResponseError",
        "k_EChatRoomEnterResponseBanned",         "k_EChatRoomEnterResponseLimited",
        "k_EChatRoomEnterResponseClanDisabled",   "k_EChatRoomEnterResponseCommunityBan",
        "k_EChatRoomEnterResponseMemberBlockedYou", "k_EChatRoomEnterResponseYouBlockedMember",
    };
    // The range check keeps the index between 0 and 9. Any other response gives null, which the
    // callers test before they log.
    return (response >= 2 && response <= 11) ? kNames[response - 2] : nullptr;
}

// Four header bytes, the room id at 4, the join record at 12, the request counter at 420 and the
// guest byte at 422; the bytes after that stay zero.
constexpr uint32_t kPlatformKyNetJoinRequestSize = 428;
// Four header bytes and then the 408-byte join record, the same record the request carries from 12
// up to 420.
constexpr uint32_t kPlatformKyNetJoinSessionSize = 412;
constexpr uint32_t kPlatformKyNetAllPlayersSize = 1364;
constexpr uint32_t kPlatformKyNetPlayerJoiningSize = 92;
}  // namespace

// Shared start of a join by search result or by join code. A return of 0 only means that entering
// the lobby was asked for; the outcome arrives later in OnLobbyEntered, matched by m_enterCall.
// Each failure here is also raised through Fail before 1 is returned.
int32_t PlatformKyNetSession::StartRoomJoin(const KyNetJoinRequestRecord& record, uint64_t roomId, const char* caller)
{
    // The join state, its timers and the stored request exist once per session, so a second join
    // must not start while one is under way.
    if (m_joinState != KYNET_JOIN_STATE_IDLE)
    {
        KyLog(kLogError, g_logChannelNetwork, caller, "The mini join state machine is not idle");
        Fail(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    LeaveSteamLobby(false);
    // A machine that has no players yet (a join code typed before any
    // session) joins with its signed-in user, as an invited one does.
    KyNetJoinRequestRecord joining = record;
    // The caller's record is const, so the fallback player goes into the copy: a count of 0
    // becomes 1, with entry 0 filled in.
    if (joining.count == 0 && m_localId != 0)
    {
        KyNetJoinPlayerEntry& entry = joining.entries[joining.count++];
        entry.onlineId = m_localId;
        entry.memberId = m_localId;
        entry.localUserIndex = 0;
        const char* persona = PlatformOnline::GetPersonaName();
        KyNetCopyName(entry.name, persona && persona[0] ? persona : "NO NAME");
        if (m_callbacks)
        {
            // The role starts at -1 and keeps that value if the callback writes nothing. The flag
            // is only there because the call needs it; it is not used afterwards.
            int32_t role = -1, flag = 1;
            m_callbacks->GetUserRoleValues(0, role, flag);
            entry.roleType = role;
        }
    }
    // The base class name must be spelled out. A plain call would pick this class's own override,
    // which comes back into StartRoomJoin. The room number is 0 because the lobby id is already
    // known here.
    if (KyNetSessionBase::JoinSessionWithJoinCodeData(joining, 0) != 0)
    {
        KyLog(kLogError, g_logChannelNetwork, caller, "base call failed");
        Fail(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    m_roomId = roomId;
    SendStateChangeMsg(KYNET_STATE_SESSION_JOINING, false);
    // Tells the party which room to follow into before this machine enters it. On a machine that
    // does not lead the party it sends nothing and returns false, which does not stop the join.
    BroadcastPlatformJoinSessionMessage(roomId, true);
    ClearHostFlags();
    // The old properties are released before the pointer is overwritten below. The new object
    // stays unfilled until OnJoinRoomRequest reads the room's data into it.
    ReleaseSessionProps();
    // Departures noted during an earlier join must not remove players from this one when the
    // player list arrives.
    m_leftWhileJoining.clear();
    m_hostMigrationAllowed = false;
    m_sessionProps = new PlatformKyNetSessionProps();
    KyLog(kLogStatus, g_logChannelNetwork, caller, "Joining room %llu", static_cast<unsigned long long>(roomId));
    // The returned call id is what OnLobbyEntered compares with, and m_enterForParty then chooses
    // the game room handler over the party room one.
    m_enterCall = m_lobbies ? m_lobbies->JoinLobby(roomId) : 0;
    m_enterForParty = false;
    return 0;
}

// A missing search or an empty selection returns 1 without calling Fail, while a ban is raised
// through Fail as well.
int32_t PlatformKyNetSession::JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record,
                                                           IKyNetSessionSearch* search)
{
    const KyNetSearchResult* result = search ? search->GetSelectedResult() : nullptr;
    if (result == nullptr)
    {
        KYNET_LOG(kLogError, "There are no search results to join");
        return 1;
    }
    // A key of -1 leaves the current one alone. This has to happen before StartRoomJoin, whose
    // broadcast adds one to the key: a result with key 7 makes the party receive 8.
    if (result->challengeKey != -1)
        m_challengeKey = result->challengeKey;
    if (m_net && !m_net->IsNotBanned())
    {
        KYNET_LOG(kLogError, "VAC BANNED!");
        Fail(15);
        return 1;
    }
    return StartRoomJoin(record, result->roomId, "PlatformKyNetSession::JoinSessionFromSearchResults");
}

int32_t PlatformKyNetSession::JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t roomNumber)
{
    // The web service names the session's lobby; its account number is what
    // the join-code data carries.
    const uint64_t roomId = PlatformOnlineLobbies::MakeLobbyId(roomNumber);
    // Zero is refused on its own, whatever lobby id it would make. Nothing has changed in the
    // session yet, so the caller just gets 1.
    if (roomNumber == 0 || !PlatformOnlineLobbies::IsLobbyId(roomId))
    {
        KYNET_LOG(kLogError, "The join code names no lobby");
        return 1;
    }
    if (m_net && !m_net->IsNotBanned())
    {
        KYNET_LOG(kLogError, "VAC BANNED!");
        Fail(15);
        return 1;
    }
    return StartRoomJoin(record, roomId, "PlatformKyNetSession::JoinSessionWithJoinCodeData");
}

// The invited player's way in. It fills m_joinRequest itself instead of going through
// StartRoomJoin, and sends no message to the party.
int32_t PlatformKyNetSession::JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite)
{
    if (m_lobbies == nullptr || m_localId == 0)
        return 1;
    const int32_t result = KyNetSessionBase::JoinGameFromInviteInfo(userIndex, invite);
    m_inviteInfo = invite;
    ReleaseSessionProps();
    m_leftWhileJoining.clear();
    m_hostMigrationAllowed = false;
    if (m_joinState != KYNET_JOIN_STATE_IDLE)
    {
        KYNET_LOG(kLogError, "The mini join state machine is not idle");
        Fail(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    // The request is rebuilt from empty because addEntry appends at count and would otherwise add
    // to the players of an earlier join.
    m_joinRequest.Clear();
    const char* persona = PlatformOnline::GetPersonaName();
    // Appends one player of this machine. The memberId is the local id for guests too, because the
    // host's OnRcvJoinSessionMsg refuses an entry whose memberId is not the id of the sending
    // peer.
    auto addEntry = [&](uint64_t onlineId, int32_t localUserIndex, const char* name) {
        KyNetJoinPlayerEntry& entry = m_joinRequest.entries[m_joinRequest.count++];
        entry.onlineId = onlineId;
        entry.memberId = m_localId;
        entry.localUserIndex = localUserIndex;
        entry.roleType = invite.value0;
        entry.entryFlag = invite.notInGame;
        KyNetCopyName(entry.name, name && name[0] ? name : "NO NAME");
        if (m_callbacks)
        {
            // When callbacks are set, this role replaces the one taken from the invite above.
            int32_t role = -1, flag = 1;
            m_callbacks->GetUserRoleValues(localUserIndex, role, flag);
            entry.roleType = role;
        }
    };
    // The bound on count keeps addEntry inside the entries array, since the lambda does no check
    // of its own. Remote players are skipped because a machine may only join with its own.
    for (int32_t i = 0; i < kKyNetMaxPlayers && m_joinRequest.count < uint32_t(kKyNetMaxJoiningPlayers); ++i)
        if (KyNetPlayerBase* player = static_cast<KyNetPlayerBase*>(GetPlayerByIndex(i)))
            if (player->IsLocal())
                addEntry(player->GetOnlineId(), player->GetLocalUserIndex(), player->GetName());
    // A machine that has no players yet joins with its signed-in user.
    if (m_joinRequest.count == 0)
        addEntry(m_localId, userIndex < 0 ? 0 : userIndex, persona);
    m_roomId = invite.lobbyId;
    m_sessionProps = new PlatformKyNetSessionProps();
    KYNET_LOG(kLogStatus, "Joining room %llu", static_cast<unsigned long long>(m_roomId));
    // The same enter step as in StartRoomJoin, so from here on both ways in share OnLobbyEntered
    // and OnJoinRoomRequest.
    m_enterCall = m_lobbies->JoinLobby(m_roomId);
    m_enterForParty = false;
    return result;
}

// Takes the result of entering the game room. On success it records the room and its owner, begins
// signalling the owner and the other members, and then waits: the next step is the owner's pong in
// OnRcvPongMsg.
void PlatformKyNetSession::OnJoinRoomRequest(uint64_t lobbyId, uint32_t response)
{
    if (m_state != KYNET_STATE_SESSION_JOINING)
    {
        KYNET_LOG(kLogError,
                  "KYNET is in wrong state for this callback to be Expected KYNET_STATE_SESSION_JOINING allowed: %d",
                  int(m_state));
        // Nobody joins through the room any more: staying in it would leave
        // a member that never answers the host.
        if (response == PlatformOnlineLobbies::kEnterSuccess && m_lobbies && lobbyId != m_roomId &&
            lobbyId != m_partyRoomId)
            m_lobbies->LeaveLobby(lobbyId);
        return;
    }
    if (response != PlatformOnlineLobbies::kEnterSuccess)
    {
        // Back to idle first, because StartRoomJoin and JoinGameFromInviteInfo both refuse to
        // start from any other join state.
        ChangeJoinState(KYNET_JOIN_STATE_IDLE);
        uint32_t error = KYNET_ERROR_FAILED_TO_JOIN_ROOM;
        // Two responses get an error of their own: a missing lobby means the host ended the
        // session, and a full one means the session is full. The others, such as banned, keep the
        // general join failure, and a response without a name is not logged.
        if (const char* name = PlatformKyNetSessionEnterResponseName(response))
        {
            KYNET_LOG(kLogError, "Failed to join room: %s", name);
            if (response == PlatformOnlineLobbies::kEnterDoesntExist)
                error = KYNET_ERROR_SESSION_ENDED_BY_HOST;
            else if (response == PlatformOnlineLobbies::kEnterFull)
                error = KYNET_ERROR_SESSION_FULL;
        }
        Fail(error);
        return;
    }
    m_roomId = lobbyId;
    KYNET_LOG(kLogStatus, "Successfully joined room %llu", static_cast<unsigned long long>(lobbyId));
    // The lobby's owner is taken to be the session's host. OnRcvPongMsg compares peer ids with
    // this value to decide where the join request goes.
    m_gameRoomOwner = m_lobbies->GetLobbyOwner(lobbyId);
    m_inGameRoom = true;
    // The transport has to be running before the signalling below can use it.
    if (!m_transport->IsStarted())
        m_transport->StartP2P();
    // The state is set before the owner is signalled, because OnRcvPongMsg ignores a pong that
    // arrives in any other join state.
    ChangeJoinState(KYNET_JOIN_STATE_SIGNAL_HOST);
    m_transport->DoSignalActivateByPeerId(m_gameRoomOwner, m_gameRoomOwner);
    // Kept for HandleKyNetJoiningState, which sends the request again to this peer when no answer
    // comes. If it is null, that resend is skipped.
    m_joinHostPeer = m_transport->FindPeerByPeerId(m_gameRoomOwner, false);
    // Unreadable room data is only logged; the join carries on without it.
    if (ExtractSessionPropsFromRoom(lobbyId, m_sessionProps) != 0)
        KYNET_LOG(kLogError, "Failed to extract session props from room data");
    else if (m_sessionProps && m_requestedProps)
    {
        // The requested properties take over the room's values, so both objects agree after the
        // join. A cast that gives null, because the object has another type, skips the copy.
        PlatformKyNetSessionProps* requested = dynamic_cast<PlatformKyNetSessionProps*>(m_requestedProps);
        PlatformKyNetSessionProps* room = dynamic_cast<PlatformKyNetSessionProps*>(m_sessionProps);
        if (requested && room)
            requested->Assign(*room);
    }
    if (m_callbacks)
        m_callbacks->NotifyUpdatedSessionProperties();
    UtilAddPeersToSession();
}

// Starts a connection to each other member of the room and marks those being pinged. The
// KYNET_JOIN_STATE_PROBE_PEERS step later waits until no peer is marked any more.
void PlatformKyNetSession::UtilAddPeersToSession()
{
    if (m_lobbies == nullptr)
        return;
    for (int32_t i = 0; i < m_lobbies->GetNumLobbyMembers(m_roomId); ++i)
    {
        const uint64_t member = m_lobbies->GetLobbyMemberByIndex(m_roomId, i);
        // Index lookups that give no member and this machine itself need no connection.
        if (member == 0 || member == m_localId)
            continue;
        m_transport->DoSignalActivateByPeerId(member, member);
        KyNetPeer* peer = m_transport->FindPeerByPeerId(member, true);
        if (peer == nullptr)
            KYNET_LOG(kLogError, "Cannot find the peer to connect to: %llu", static_cast<unsigned long long>(member));
        else if (peer->IsPinging())
        {
            KYNET_LOG(kLogStatus, "Trying to signal peer during a join STARTING PROBE: %llu",
                      static_cast<unsigned long long>(member));
            // This mark is what AnyPeerAwaitingPong looks for. Without it the join could move on
            // before this member had answered.
            peer->SetFlag(KyNetPeer::kFlagAwaitingPong, true);
        }
        else
            KYNET_LOG(kLogStatus, "Trying to signal peer during a join ALREADY PROBED: %llu",
                      static_cast<unsigned long long>(member));
    }
}

// The base handles each pong first. Only the room owner's pong, during
// KYNET_JOIN_STATE_SIGNAL_HOST, moves the join on by sending the request; pongs from other members
// are just logged.
int32_t PlatformKyNetSession::OnRcvPongMsg(KyNetPeer* peer, const uint8_t* msg)
{
    const int32_t result = KyNetSessionBase::OnRcvPongMsg(peer, msg);
    if (m_state != KYNET_STATE_SESSION_JOINING || m_joinState != KYNET_JOIN_STATE_SIGNAL_HOST || peer == nullptr)
        return result;
    // This only logs. SendJoinRequestMessage applies the same limit and refuses to send 6 or more
    // players.
    if (m_joinRequest.count >= 6)
        KYNET_LOG(kLogError, "Invalid number of joining players (%d)", int(m_joinRequest.count));
    if (peer->GetPeerId() == m_gameRoomOwner)
    {
        // Leaving the signal state before sending means that a second pong from the host does not
        // send a second request. Clearing the timer starts the wait after which an unanswered
        // request is repeated.
        ChangeJoinState(KYNET_JOIN_STATE_REQUEST_SENT);
        m_stateTimer = 0.0f;
        SendJoinRequestMessage(peer, m_joinRequest, false);
    }
    else
        KYNET_LOG(kLogStatus, "Got a pong message during join state KYNET_JOIN_STATE_SIGNAL_HOST that was not from the host");
    return result;
}

// Builds and queues the join request. It returns 1 without sending for a null peer or for more
// than 5 players.
int32_t PlatformKyNetSession::SendJoinRequestMessage(KyNetPeer* peer, const KyNetJoinRequestRecord& request, bool guest)
{
    if (peer == nullptr)
        return 1;
    KYNET_LOG(kLogDebug, "ENTER");
    if (request.count >= 6)
    {
        KYNET_LOG(kLogError, "Invalid number of joining players (%d)", int(request.count));
        return 1;
    }
    // Resends go through here as well, so each one carries a new number even when the players are
    // the same.
    ++m_joinRequestCounter;
    uint8_t msg[kPlatformKyNetJoinRequestSize] = {};
    KyNetSystemMsg::Init(msg, kKyNetMsgJoinSessionReq);
    KyNetBytes::PutU64(msg + 4, m_roomId);
    request.Write(msg + 12);
    KyNetBytes::PutU16(msg + 420, m_joinRequestCounter);
    msg[422] = guest ? 1 : 0;
    const int32_t result =
        peer->AddOutgoingMsg(kKyNetCategorySystem, true, 0, kKyNetSystemUserIndex, 0, msg, sizeof(msg));
    KYNET_LOG(kLogDebug, "EXIT");
    return result;
}

// Handles the host's answer. Byte 419 holds the result, bit 0 of byte 420 marks an answer for a
// guest, and the player record starts at 4. A denial still returns 0, since it has been dealt with
// here; 1 means the message was not expected or not usable.
int32_t PlatformKyNetSession::OnRcvJoinSessionRespMsgPlatform(KyNetPeer* peer, const uint8_t* msg)
{
    if (msg == nullptr)
    {
        KYNET_LOG(kLogError, "The joining state was not expecting a join session response message. Going to ignore it.");
        return 1;
    }
    const uint8_t result = msg[419];
    // Guest answers are handled before the join state is checked, because they do not drive the
    // state machine. Success needs nothing more; a failure is reported for the first player in the
    // record.
    if (msg[420] & 1)
    {
        if (result != 0 && m_callbacks)
        {
            KyNetJoinRequestRecord players;
            players.Read(msg + 4);
            m_callbacks->NotifyAddLocalPlayerFailed(players.entries[0].onlineId, players.entries[0].localUserIndex);
        }
        return 0;
    }
    // Because requests are repeated, two answers can arrive. The first one moves the state on, and
    // the second ends here.
    if (m_joinState != KYNET_JOIN_STATE_REQUEST_SENT)
    {
        KYNET_LOG(kLogError, "The joining state was not expecting a join session response message. Going to ignore it.");
        return 1;
    }
    const bool joining = m_state == KYNET_STATE_SESSION_JOINING;
    switch (result)
    {
    case KYNET_ERROR_OK:
    {
        // From here the host has the next move: its player list takes the join to
        // KYNET_JOIN_STATE_PROBE_PEERS in OnRcvAllPlayersMsg.
        ChangeJoinState(KYNET_JOIN_STATE_ACCEPTED);
        if (!joining || peer == nullptr)
            return 0;
        KyNetJoinRequestRecord players;
        players.Read(msg + 4);
        // The count comes from the network and has to be checked before the loop below uses it to
        // index the entries.
        if (players.count > uint32_t(kKyNetMaxJoiningPlayers))
        {
            KYNET_LOG(kLogError, "Invalid number of joining players (%d)", int(players.count));
            return 1;
        }
        // Each name keeps 48 characters and its terminator in the 49-byte field.
        for (uint32_t i = 0; i < players.count; ++i)
            KyNetCopyName(players.entries[i].name, PlatformOnline::GetPersonaName());
        // This message completes the join: on the host, OnRcvJoinSessionMsg turns the reserved
        // places into players.
        uint8_t join[kPlatformKyNetJoinSessionSize] = {};
        KyNetSystemMsg::Init(join, kKyNetMsgJoinSession);
        players.Write(join + 4);
        peer->AddOutgoingMsg(kKyNetCategorySystem, true, 0, kKyNetSystemUserIndex, 0, join, sizeof(join));
        return 0;
    }
    case KYNET_ERROR_SESSION_FULL:
        ChangeJoinState(KYNET_JOIN_STATE_IDLE);
        KYNET_LOG(kLogError, "Got told the session was full :( ");
        if (joining)
            Fail(KYNET_ERROR_SESSION_FULL);
        return 0;
    case KYNET_ERROR_DENIED_BUT_RETRY:
        // The state stays at KYNET_JOIN_STATE_REQUEST_SENT, so HandleKyNetJoiningState can send
        // again once the timer runs out. Counting from 0, the first kMaxJoinRetries denials each
        // lead to a retry and the next one ends the join.
        if (m_joinRetryCounter < kMaxJoinRetries)
        {
            // The retry sends the record that the host returned. If its count is too large to be
            // valid, the request this machine first built is used instead.
            m_storedJoinRequest.Read(msg + 4);
            if (m_storedJoinRequest.count > uint32_t(kKyNetMaxJoiningPlayers))
                m_storedJoinRequest = m_joinRequest;
            KYNET_LOG(kLogStatus, "Intiating join request retry timer: attempt # %d", int(m_joinRetryCounter));
            m_joinRetryTimer = kJoinRetrySeconds;
            ++m_joinRetryCounter;
            KYNET_LOG(kLogStatus, "Got denied from the session but told to retry. Try attempt %d",
                      int(m_joinRetryCounter));
            return 0;
        }
        // Reset so that the next join starts with all its retries.
        m_joinRetryCounter = 0;
        ChangeJoinState(KYNET_JOIN_STATE_IDLE);
        KYNET_LOG(kLogError, "Out of retry join attempts");
        if (joining)
            Fail(KYNET_ERROR_DENIED);
        return 0;
    default:
        // Any other result ends the join. The exact code appears only in the log; the game is told
        // KYNET_ERROR_DENIED.
        ChangeJoinState(KYNET_JOIN_STATE_IDLE);
        KYNET_LOG(kLogError, "Got denied from the session :( %d ", int(result));
        if (joining)
            Fail(KYNET_ERROR_DENIED);
        return 0;
    }
}

// Takes the host's player list. If the list is for a join in progress and the base accepts it, the
// join goes on to probing the peers.
int32_t PlatformKyNetSession::OnRcvAllPlayersMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to,
                                                 const uint8_t* msg)
{
    const bool forJoin = msg != nullptr && msg[533] != 0;
    // Read before the base call, so that the decision below rests on the state in which the
    // message arrived.
    const bool joining = m_state == KYNET_STATE_SESSION_JOINING;
    const int32_t result = KyNetSessionBase::OnRcvAllPlayersMsg(peer, from, to, msg);
    if (result == 0 && forJoin && joining)
    {
        // The host's list can still name members who left while it was on its way. They are
        // removed after the base has added the list; removing them earlier would let the list
        // bring them back.
        for (uint64_t member : m_leftWhileJoining)
            RemoveAllPlayersWithMemberId(member);
        m_leftWhileJoining.clear();
        m_stateTimer = 0.0f;
        ChangeJoinState(KYNET_JOIN_STATE_PROBE_PEERS);
    }
    LogPlayers();
    return result;
}

// Advances the join by the seconds passed since the last call. Only the request, probe and party
// steps depend on time; the signal and accepted states wait for messages, so they fall through to
// the default.
void PlatformKyNetSession::HandleKyNetJoiningState(float seconds)
{
    switch (m_joinState)
    {
    case KYNET_JOIN_STATE_REQUEST_SENT:
    {
        // A running retry timer takes precedence, and the timer for unanswered requests stands
        // still meanwhile. With 0.1 seconds left, a step of 0.03 leaves 0.07 and waits, while a
        // step of 0.2 sends at once.
        if (m_joinRetryTimer > 0.0f)
        {
            m_joinRetryTimer -= seconds;
            if (m_joinRetryTimer > 0.0f)
                break;
            m_joinRetryTimer = 0.0f;
            // The owner is asked for again because a lobby can change owner during the wait, which
            // would make the one stored on entering out of date.
            const uint64_t owner = m_lobbies ? m_lobbies->GetLobbyOwner(m_roomId) : 0;
            KyNetPeer* peer = owner ? m_transport->FindPeerByPeerId(owner, false) : nullptr;
            if (peer)
            {
                KYNET_LOG(kLogStatus, "*******Got told by host to retry the join so I am doing that now.");
                // Restarts the wait for an answer, so the repeat further down does not follow
                // right behind this request.
                m_stateTimer = 0.0f;
                SendJoinRequestMessage(peer, m_storedJoinRequest, false);
                break;
            }
            if (owner)
                KYNET_LOG(kLogError, "*******Could not find host peer when I am trying to retry request to join.");
            else
                KYNET_LOG(kLogError,
                          "*******Could not find host member from session doc when I am trying to retry request to join.");
            ChangeJoinState(KYNET_JOIN_STATE_IDLE);
            Fail(KYNET_ERROR_DENIED);
            break;
        }
        // The answer travels unreliably: a request that got none is asked
        // again, and the host keeps the place it already promised.
        m_stateTimer += seconds;
        // These repeats do not count towards kMaxJoinRetries, which limits only the retries the
        // host asked for.
        if (m_stateTimer >= kJoinRetrySeconds && m_joinHostPeer)
        {
            m_stateTimer = 0.0f;
            SendJoinRequestMessage(m_joinHostPeer, m_joinRequest, false);
        }
        break;
    }
    case KYNET_JOIN_STATE_PROBE_PEERS:
        // No time is counted until the player list has arrived.
        if ((m_flags & kSessionFlagAllPlayersReceived) == 0)
            break;
        m_stateTimer += seconds;
        if (m_stateTimer < kStateWaitSeconds)
            break;
        m_stateTimer = 0.0f;
        KYNET_LOG(kLogDebug, "*******Waiting to probe peers");
        if (!m_transport->AnyPeerAwaitingPong())
        {
            // The full wait is loaded in advance, so the next state passes its own time check on
            // the first update instead of waiting again.
            m_stateTimer = kStateWaitSeconds;
            ChangeJoinState(KYNET_JOIN_STATE_WAIT_PARTY);
        }
        break;
    case KYNET_JOIN_STATE_WAIT_PARTY:
    {
        m_stateTimer += seconds;
        if (m_stateTimer < kStateWaitSeconds)
            break;
        m_stateTimer = 0.0f;
        KYNET_LOG(kLogDebug, "*******Waiting for party peers to join");
        // An error on any of the remote peers fails this machine with the same code, rather than
        // leaving it waiting for a peer that will not arrive.
        const uint32_t remoteError = m_transport->GetHighestRemoteErrorCode();
        if (remoteError != 0)
        {
            KYNET_LOG(kLogError, "Remote party peer error: %d. Going back to idle", int(remoteError));
            Fail(remoteError);
            break;
        }
        // Announced on every round, before this machine changes state itself. The others wait for
        // the same report, so if each one announced only after moving on, they would all wait for
        // each other.
        BroadcastKyNetStateAndErrorMsg(KYNET_STATE_SESSION_LOBBY, 0);
        // Both conditions must hold: the peers report the lobby state, and the party's members are
        // in the room. Until then the check repeats every kStateWaitSeconds.
        if (m_transport->AllPeersInRemoteState(KYNET_STATE_SESSION_LOBBY) && ArePartyMembersInGameRoom())
        {
            ChangeJoinState(KYNET_JOIN_STATE_IDLE);
            ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
            StartVoiceForAllPlayers();
        }
        break;
    }
    default: break;
    }
}

// Host side: turns one joining entry into a player. The peer must not be null. On failure
// outPlayer is null and the member is kicked, since it is already in the Steam lobby.
int32_t PlatformKyNetSession::UtilAddJoiningMemberToSession(const KyNetJoinPlayerEntry& entry, KyNetPeer* peer,
                                                            KyNetPlayerBase*& outPlayer)
{
    outPlayer = nullptr;
    KyNetPlayerInfo info;
    info.onlineId = entry.onlineId;
    info.SetName(entry.name);
    info.memberId = entry.memberId;
    info.localUserIndex = entry.localUserIndex;
    info.roleType = entry.roleType;
    info.roleCount = entry.roleCount;
    info.flags = entry.entryFlag ? KyNetPlayerBase::kFlagBit1 : 0;
    info.peer = peer;
    info.partyLeaderId = GetLocalPartyLeaderId(0);
    uint8_t index = 0;
    // The claim returns 0 on success and writes the reserved place into index, which becomes the
    // player's session index. Without a reservation there is no index to give.
    if (m_reservationMgr == nullptr ||
        m_reservationMgr->ClaimReservation(entry.onlineId, entry.localUserIndex, index, peer->GetPeerId()) != 0)
    {
        KYNET_LOG(kLogError,
                  "This is bad news! We cannot find the reservation of the player %s who just joined. I guess kick them",
                  "");
        KickPlayerByMemberId(entry.memberId, kKickSessionFull);
        return 1;
    }
    info.sessionUserIndex = index;
    // A player who sends the join again is found by online id and local user index and updated in
    // place, instead of being added twice.
    KyNetPlayerBase* existing = FindPlayerByOnlineIdAndUserIndex(entry.onlineId, entry.localUserIndex);
    if (existing)
        KYNET_LOG(kLogStatus, "Player already in session but session index could change. %d %d", int(entry.localUserIndex),
                  int(existing->GetLocalUserIndex()));
    outPlayer = existing;
    const int32_t result = AddPlayerToSession(outPlayer, info, existing == nullptr, true);
    if (result != 0)
    {
        KYNET_LOG(kLogError, "Failed to add player to session but need to kick this player because Steam has added them");
        // Gives the claimed index back; otherwise it would stay taken with no player behind it.
        m_reservationMgr->ClearSessionId(index);
        KickPlayerByMemberId(entry.memberId, kKickSessionFull);
        outPlayer = nullptr;
    }
    return result;
}

// The host's last step of a join. The record is taken as a whole: if one player cannot be added,
// those already added are kicked. On success the newcomer gets the full player list and a joining
// message goes out for each new player.
int32_t PlatformKyNetSession::OnRcvJoinSessionMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to,
                                                  const uint8_t* msg)
{
    const int32_t base = KyNetSessionBase::OnRcvJoinSessionMsg(peer, from, to, msg);
    // Machines that are not the host stop here with the base's result.
    if (base != 0 || !IsHost() || msg == nullptr || peer == nullptr)
        return base;
    KyNetJoinRequestRecord record;
    record.Read(msg + 4);
    if (record.count == 0)
    {
        KYNET_LOG(kLogError, "The _numPlayersJoining is 0");
        return 1;
    }
    // The record has room for 5 players: a larger count is a lie.
    if (record.count > uint32_t(kKyNetMaxJoiningPlayers))
    {
        KYNET_LOG(kLogError, "Invalid number of joining players (%d)", int(record.count));
        return 1;
    }
    // The session can close between the promise of a place and this message, so it is checked
    // again.
    if (!m_joiningAllowed)
    {
        KYNET_LOG(kLogWarning, "Member is joining a session that is now closed.");
        return KickPlayerByMemberId(record.entries[0].memberId, kKickSessionFull);
    }
    // Sized to the largest count accepted above, so addedCount cannot run past the end.
    KyNetPlayerBase* added[kKyNetMaxJoiningPlayers] = {};
    uint32_t addedCount = 0;
    for (uint32_t i = 0; i < record.count; ++i)
    {
        // A machine joins with its own players only.
        if (record.entries[i].memberId != peer->GetPeerId() ||
            UtilAddJoiningMemberToSession(record.entries[i], peer, added[addedCount]) != 0)
            break;
        ++addedCount;
    }
    // The loop stops at the first refusal. If the third of three entries fails, addedCount is 2,
    // which differs from 3, and the two added players are kicked.
    if (addedCount != record.count)
    {
        KYNET_LOG(kLogError, "Was not able to add all the players");
        for (uint32_t i = 0; i < addedCount; ++i)
            KickPlayerByMemberId(added[i]->GetMemberId(), kKickSessionFull);
        return 1;
    }
    // Filled in after the loop so that the list already contains the newcomers.
    uint8_t all[kPlatformKyNetAllPlayersSize];
    UtilFillInAllPlayersMsg(all, true);
    if (KyNetPeer* first = added[0]->GetPeer())
    {
        first->StartTimeSync();
        first->AddOutgoingMsg(kKyNetCategorySystem, true, 0, 0, 0, all, sizeof(all));
    }
    for (uint32_t i = 0; i < addedCount; ++i)
    {
        uint8_t joining[kPlatformKyNetPlayerJoiningSize];
        // A player whose message cannot be filled in is skipped; the join itself stands.
        if (UtilFillInPlayerJoiningMsg(joining, added[i]) == 0)
            m_transport->SendSystemMsgToAttachedPeers(true, joining, sizeof(joining), peer);
    }
    return 0;
}

// Adds or updates one player from a record sent by the host. It returns 1 for a record it refuses
// and otherwise the result of AddPlayerToSession.
int32_t PlatformKyNetSession::UtilAddPlayerFromPlayerJoiningMsg(const KyNetPlayerRecord& record, KyNetPeer* peer,
                                                                bool notify)
{
    // Session indexes run from 1 to kKyNetMaxPlayers, so 0 is not a place.
    if (record.sessionUserIndex < 1 || record.sessionUserIndex > kKyNetMaxPlayers || record.onlineId == 0)
    {
        KYNET_LOG(kLogError, "Player record with session user index %u; ignored", unsigned(record.sessionUserIndex));
        return 1;
    }
    // Whether a player is local depends on the machine reading the record, so it is worked out
    // from the member id and not read from the record's flags.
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
    // The record's bits are in a different order from the player's flags, so each is translated
    // separately: 0x12 sets the host and ready flags.
    info.flags = uint8_t(((record.flags & 0x01) ? KyNetPlayerBase::kFlagBit1 : 0) |
                         ((record.flags & 0x02) ? KyNetPlayerBase::kFlagHost : 0) |
                         ((record.flags & 0x04) ? KyNetPlayerBase::kFlagBit0 : 0) |
                         ((record.flags & 0x08) ? KyNetPlayerBase::kFlagBit4 : 0) |
                         ((record.flags & 0x10) ? KyNetPlayerBase::kFlagReady : 0) |
                         (local ? KyNetPlayerBase::kFlagLocal : 0));
    if (!local && m_transport)
    {
        // A player's machine is its peer: the sender's for its own players,
        // the member's own peer for the others. The records come from the
        // host, which vouches for the machines it names even before this
        // machine's copy of the room lists them.
        if (peer && record.memberId == peer->GetPeerId())
            info.peer = peer;
        else
            info.peer = m_transport->FindPeerByPeerId(record.memberId, true);
    }
    KyNetPlayerBase* existing = FindPlayerByOnlineIdAndUserIndex(record.onlineId, record.localUserIndex);
    if (existing)
    {
        // A known player cannot change between local and remote; such a record is refused before
        // anything is changed.
        if (existing->IsLocal() != local)
            return 1;
        KYNET_LOG(kLogStatus, "Player already in session but session index could change. %d %d %d %d",
                  int(record.localUserIndex), int(record.sessionUserIndex), int(existing->GetLocalUserIndex()),
                  int(existing->GetSessionUserIndex()));
        // Whoever holds the new index must give it up before this player takes it. A player moving
        // from 3 to 5 clears 5 first; one staying at 3 clears nothing, as that would hit the
        // player itself.
        if (existing->GetSessionUserIndex() != record.sessionUserIndex)
            InvalidateSessionIndex(record.sessionUserIndex);
    }
    else
        InvalidateSessionIndex(record.sessionUserIndex);
    KyNetPlayerBase* player = existing;
    const int32_t result = AddPlayerToSession(player, info, existing == nullptr, notify);
    if (result != 0)
        return result;
    // Runs only after the player has been added, because the host event needs the finished player
    // object.
    if (player->IsHost())
        OnNewHostEventBase(player);
    if (!player->IsLocal() && player->GetPeer())
        player->GetPeer()->StartTimeSync();
    return 0;
}

// Sends the party leader's choice of room to the other machines. It returns true only if the
// message was handed to the transport.
bool PlatformKyNetSession::BroadcastPlatformJoinSessionMessage(uint64_t roomId, bool isGameRoom)
{
    if (!IsOnline())
        return false;
    if (!IsLocalPeerPartyLeader())
    {
        KYNET_LOG(kLogStatus, "Not the party leader so not informing party members of my join");
        return false;
    }
    if (roomId == 0)
    {
        KYNET_LOG(kLogError, "Failed to BroadcastPlatformJoinSessionMessage. roomIdToJoin is 0");
        return false;
    }
    // Each broadcast carries a new key, so a key of 4 goes out as 5. The receiver passes it on
    // together with the room id.
    ++m_challengeKey;
    KYNET_LOG(kLogStatus, "Broadcast msg to clients to join new online session. Challenge key: %d", int(m_challengeKey));
    // The party wait in HandleKyNetJoiningState looks for peers reporting the lobby state. A
    // report left over from the previous room would end that wait too soon, so it is cleared
    // before the message goes out.
    m_transport->ClearPeersRemoteKyNetState();
    // Room id at 4, key at 12 and the game room byte at 16, where OnRcvPlatformJoinSessionMsg
    // reads them; the last three bytes stay zero.
    uint8_t msg[20] = {};
    KyNetSystemMsg::Init(msg, kKyNetMsgPlatformJoinSession);
    KyNetBytes::PutU64(msg + 4, roomId);
    KyNetBytes::PutU32(msg + 12, uint32_t(m_challengeKey));
    msg[16] = isGameRoom ? 1 : 0;
    m_transport->SendSystemMsgToSessionPeers(true, msg, sizeof(msg), nullptr);
    return true;
}

// Follows the leader into a room. A message that is ignored returns 0; only a missing peer or
// message returns 1.
int32_t PlatformKyNetSession::OnRcvPlatformJoinSessionMsg(KyNetPeer* peer, const uint8_t* msg)
{
    if (peer == nullptr || msg == nullptr)
        return 1;
    // Only the machines of the local party lead it anywhere.
    if (!peer->HasSessionFlag(KyNetPeer::kSessionFlagMember))
    {
        KYNET_LOG(kLogError, "Ignoring a platform join session message from a machine outside the party");
        return 0;
    }
    const uint64_t roomId = KyNetBytes::GetU64(msg + 4);
    const int32_t key = int32_t(KyNetBytes::GetU32(msg + 12));
    if (!PlatformOnlineLobbies::IsLobbyId(roomId))
    {
        KYNET_LOG(kLogError, "Ignoring a platform join session message without a valid room");
        return 0;
    }
    // A game room is not entered here. The room and key go to the game through the callback, while
    // a party room is joined directly below.
    if (msg[16] != 0)
    {
        KYNET_LOG(kLogStatus, "Got the message to join a game room");
        if (m_callbacks)
            m_callbacks->NotifyRemoteJoinSession(roomId, key);
        return 0;
    }
    KYNET_LOG(kLogStatus, "Got the message to join a party room");
    // Without this check, a repeated message would make the machine leave its party room and enter
    // the same one again.
    if (roomId == m_partyRoomId)
    {
        KYNET_LOG(kLogStatus, "I am already part of the party room so I am ignoring");
        return 0;
    }
    if (PlatformOnlineLobbies::IsLobbyId(m_partyRoomId))
    {
        KYNET_LOG(kLogStatus, "Part of a different party room. Going to leave it.");
        if (m_lobbies)
            m_lobbies->LeaveLobby(m_partyRoomId);
        // No party room is recorded from here until OnJoinPartyRoomRequest stores the new one on
        // success.
        m_partyRoomId = 0;
    }
    KYNET_LOG(kLogStatus, "Trying to join party room");
    if (m_lobbies)
    {
        // Game and party rooms share the one pending call, so this replaces any enter still on its
        // way; OnLobbyEntered then treats the earlier result as no longer pending.
        m_enterCall = m_lobbies->JoinLobby(roomId);
        m_enterForParty = true;
    }
    return 0;
}

// Stores the party room on success. A failure ends any join in progress and is raised as session
// full or, for every other response, as a general join failure.
void PlatformKyNetSession::OnJoinPartyRoomRequest(uint64_t lobbyId, uint32_t response)
{
    if (response == PlatformOnlineLobbies::kEnterSuccess)
    {
        m_partyRoomId = lobbyId;
        KYNET_LOG(kLogStatus, "Joined party room%llu", static_cast<unsigned long long>(lobbyId));
        return;
    }
    ChangeJoinState(KYNET_JOIN_STATE_IDLE);
    if (const char* name = PlatformKyNetSessionEnterResponseName(response))
        KYNET_LOG(kLogError, "Failed to join room: %s", name);
    Fail(response == PlatformOnlineLobbies::kEnterFull ? KYNET_ERROR_SESSION_FULL : KYNET_ERROR_FAILED_TO_JOIN_ROOM);
}

// Entry point for the results of entering lobbies. It accepts only the call that is still pending
// and passes it to the party or game room handler.
void PlatformKyNetSession::OnLobbyEntered(uint64_t call, uint64_t lobbyId, uint32_t response)
{
    // Zero means that no call is pending, so it never matches. If room B is asked for while room A
    // is still being entered, A's result ends here, and a successful enter is undone unless that
    // lobby is the current game or party room.
    if (call == 0 || call != m_enterCall)
    {
        KYNET_LOG(kLogWarning, "A lobby was entered for a call that is no longer pending; leaving it");
        if (response == PlatformOnlineLobbies::kEnterSuccess && m_lobbies && lobbyId != m_roomId &&
            lobbyId != m_partyRoomId)
            m_lobbies->LeaveLobby(lobbyId);
        return;
    }
    // Cleared before the handlers run, so that an enter started from inside one of them keeps its
    // call id.
    m_enterCall = 0;
    if (m_enterForParty)
        OnJoinPartyRoomRequest(lobbyId, response);
    else
        OnJoinRoomRequest(lobbyId, response);
}
