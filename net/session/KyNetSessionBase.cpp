/*
 * Runs the platform-independent part of a session: its state, the players in their slots, the
 * host, the search, and the messages that tell peers of changes. State changes pass through
 * ChangeKyNetState, which stores and broadcasts the state, runs the session's own reactions and
 * then tells the game's callbacks. An error that comes with a change picks its handler by the old
 * state and may turn the session local. Hosting and joining switch the state first and then clear
 * what an earlier host left behind. Update drives the transport, timers and connection reports and
 * ends with a fresh count of the roles.
 */
#include "net/session/KyNetSessionBase.h"

#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/session/KyNetReservationMgr.h"

// callbacks and roleMgr are borrowed and may be null.
KyNetSessionBase::KyNetSessionBase(IKyNetCallbacks* callbacks, const KyNetConfig& settings, uint32_t sessionType,
                                   KyNetPlayerRoleMgr* roleMgr)
    : m_creatingThread(std::this_thread::get_id()),
      m_sessionType(sessionType),
      m_callbacks(callbacks),
      m_settings(settings),
      m_pingTimer(settings.pingInterval),
      m_pingInterval(settings.pingInterval),
      m_roleMgr(roleMgr)
{
    m_joinRequest.Clear();
    // -1 marks an entry that has no local user.
    for (KyNetJoinPlayerEntry& entry : m_joinRequest.entries)
        entry.localUserIndex = -1;
    // Only a newly created manager is set up; one that exists already keeps its capacity and role
    // manager. The five places are one less than the six session user indices.
    if (!PlatformKyNetReservationMgr::HasInstance())
        PlatformKyNetReservationMgr::GetInstance()->Init(5, roleMgr);
    m_reservationMgr = PlatformKyNetReservationMgr::GetInstance();
}

// The order matters: the players go while the transport and its peers still exist, and the search
// is detached before it is released.
KyNetSessionBase::~KyNetSessionBase()
{
    DestroyJoinCodeRequests();
    for (KyNetPlayerBase*& player : m_players)
    {
        delete player;
        player = nullptr;
    }
    m_hostPlayer = nullptr;
    ReleaseSessionProps();
    if (m_search)
    {
        // Without this, a search destroyed by Release would call back into a session that is
        // itself being destroyed.
        m_search->SetDestroyedListener(nullptr, this);
        m_search->Release();
    }
    delete m_transport;
    m_transport = nullptr;
    PlatformKyNetReservationMgr::DestroyInstance();
}

// Sender and receiver index are both 0, so the message speaks for the machine and not for one of
// its players. A null peer is ignored.
void KyNetSessionBase::SendSystemMsgToPeer(KyNetPeer* peer, bool reliable, const uint8_t* msg, uint32_t size)
{
    if (peer)
        peer->AddOutgoingMsg(kKyNetCategorySystem, reliable, 0, 0, 0, msg, size);
}

// The state is stored before anything else, so handlers that ask for it see the new one and get
// the old one as an argument. The callbacks come last, when an error handler may already have made
// the session local. A call with an unchanged state still runs through, which lets an error be
// reported within a state.
void KyNetSessionBase::ChangeKyNetState(uint32_t state, uint32_t error)
{
    const uint32_t old = m_state;
    m_state = state;
    KYNET_LOG(kLogStatus, "ChangeKyNetState() from %d to %d with %d error", int(old), int(state), int(error));
    BroadcastKyNetStateAndErrorMsg(state, error);
    OnKyNetStateChange(old, state, error);
    if (m_callbacks)
        m_callbacks->NotifyStateChange(old, state, error);
}

// Answers false without a transport, since there is nobody to tell.
bool KyNetSessionBase::BroadcastKyNetStateAndErrorMsg(uint32_t state, uint32_t error)
{
    KYNET_LOG(kLogStatus, "Broadcasting kynet state: %d, err code: %d", int(state), int(error));
    if (m_transport == nullptr)
        return false;
    uint8_t msg[12];
    KyNetSystemMsg::Init(msg, kKyNetMsgRemotePeerKyNetState);
    msg[4] = uint8_t(state);
    msg[5] = uint8_t(error);
    // Set here and not in ChangeJoinState, which uses the same message type to carry the join
    // state in byte 7.
    msg[6] = 1;
    KyNetBytes::PutU32(msg + 8, uint32_t(m_challengeKey));
    m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
    return true;
}

// Only a real change is logged and stored, but the message goes out on every call, so peers
// attached in the meantime hear the join state as well.
void KyNetSessionBase::ChangeJoinState(uint32_t joinState)
{
    if (joinState != m_joinState)
    {
        KYNET_LOG(kLogStatus, "Changing join state from: %d to %d", int(m_joinState), int(joinState));
        m_joinState = joinState;
    }
    if (m_transport == nullptr)
        return;
    uint8_t msg[12];
    KyNetSystemMsg::Init(msg, kKyNetMsgRemotePeerKyNetState);
    msg[7] = uint8_t(joinState);
    KyNetBytes::PutU32(msg + 8, uint32_t(m_challengeKey));
    m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
}

// Stays on this machine: unlike the join state, nothing is sent to peers.
void KyNetSessionBase::ChangeHostingState(uint32_t hostingState)
{
    KYNET_LOG(kLogStatus, "Changing hosting state from: %d to %d", int(m_hostingState), int(hostingState));
    m_hostingState = hostingState;
}

// apply sets byte 5 and also picks the audience: attached peers when true, session peers when
// false. To reach both groups a caller sends twice.
bool KyNetSessionBase::SendStateChangeMsg(uint32_t state, bool apply)
{
    if (m_transport == nullptr)
        return false;
    uint8_t msg[6];
    KyNetSystemMsg::Init(msg, kKyNetMsgStateChange);
    msg[4] = uint8_t(state);
    msg[5] = apply ? 1 : 0;
    if (apply)
        m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
    else
        m_transport->SendSystemMsgToSessionPeers(true, msg, sizeof(msg), nullptr);
    return true;
}

// An error is handled by the state in which it arose, so a failed join runs the joining handler
// whatever state follows. The second half reacts only to entering the lobby or play.
void KyNetSessionBase::OnKyNetStateChange(uint32_t oldState, uint32_t newState, uint32_t error)
{
    if (error != 0)
    {
        switch (oldState)
        {
        case KYNET_STATE_SESSION_IDLE: OnErrorIdling(error); break;
        case KYNET_STATE_SESSION_HOSTING: OnErrorHosting(error); break;
        case KYNET_STATE_SESSION_JOINING: OnErrorJoining(error); break;
        case KYNET_STATE_SESSION_SEARCHING: OnErrorSearching(error); break;
        case KYNET_STATE_SESSION_LOBBY: OnErrorLobby(error); break;
        case KYNET_STATE_SESSION_STARTING: OnErrorStarting(error); break;
        case KYNET_STATE_SESSION_PLAYING: OnErrorPlaying(error); break;
        case KYNET_STATE_SESSION_ENDING: OnErrorEnding(error); break;
        case KYNET_STATE_SESSION_LEAVING: OnErrorLeaving(error); break;
        case KYNET_STATE_SESSION_DELETING: OnErrorDeleting(error); break;
        default: KYNET_LOG(kLogError, "Unhandled state of type %d", int(oldState)); break;
        }
    }
    // An error reported without a change of state ends here, so it does not reset the roles or
    // repeat the entry step.
    if (oldState == newState)
        return;
    if (newState == KYNET_STATE_SESSION_LOBBY)
    {
        // Entering the lobby puts the role list of each player back to a single 0; entering play
        // leaves the lists alone.
        for (KyNetPlayerBase* player : m_players)
            if (player)
                player->AddRole(0, true);
        OnLobbyOrPlayingEntered();
    }
    else if (newState == KYNET_STATE_SESSION_PLAYING)
        OnLobbyOrPlayingEntered();
}

// Turns the session local, which for the caller's error means giving up the online session. With
// onlyWithoutSessionPeers set, a session that still has session peers keeps its type. resetJoin
// also puts the join state back to 0 and informs the attached peers. caller is the name that
// appears in the log.
int32_t KyNetSessionBase::GoLocal(const char* caller, bool onlyWithoutSessionPeers, bool resetJoin)
{
    KyLog(kLogError, g_logChannelNetwork, caller, "ENTER");
    if (!onlyWithoutSessionPeers || m_transport == nullptr || !m_transport->HasSessionPeers())
    {
        KyLog(kLogError, g_logChannelNetwork, caller, "Going to local session");
        m_sessionType = KYNET_SESSIONTYPE_LOCAL;
    }
    if (resetJoin)
    {
        if (m_joinState != 0)
            KyLog(kLogStatus, g_logChannelNetwork, caller, "Changing join state from: %d to %d", int(m_joinState), 0);
        m_joinState = 0;
        if (m_transport)
        {
            uint8_t msg[12];
            KyNetSystemMsg::Init(msg, kKyNetMsgRemotePeerKyNetState);
            KyNetBytes::PutU32(msg + 8, uint32_t(m_challengeKey));
            m_transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), nullptr);
        }
    }
    KyLog(kLogError, g_logChannelNetwork, caller, "EXIT");
    return 0;
}

// Hosting, searching and joining can fail beside a session that still has peers, so these three
// handlers leave such a session online.
int32_t KyNetSessionBase::OnErrorHosting(uint32_t) { return GoLocal(__func__, true, false); }
int32_t KyNetSessionBase::OnErrorSearching(uint32_t) { return GoLocal(__func__, true, false); }
// Joining is the one handler that also resets the join state, as the attempt it describes is over.
int32_t KyNetSessionBase::OnErrorJoining(uint32_t) { return GoLocal(__func__, true, true); }
// An error in the lobby or in play makes the session local even when session peers remain.
int32_t KyNetSessionBase::OnErrorLobby(uint32_t) { return GoLocal(__func__, false, false); }
int32_t KyNetSessionBase::OnErrorPlaying(uint32_t) { return GoLocal(__func__, false, false); }

// On success the session takes over the search and releases it when another replaces it or the
// session ends. On failure nothing has changed and the search stays with the caller. requested is
// only noted, not owned.
int32_t KyNetSessionBase::CreateSessionSearch(int32_t userIndex, uint32_t, bool searchFlag,
                                              IKyNetSessionProps* requested, IKyNetSessionSearch* search)
{
    if (KyNetBase::GetConnectionLevel() != 4)
    {
        KYNET_LOG(kLogError, "Connection status is invalid. No network detected: %d!",
                  int(KyNetBase::GetConnectionLevel()));
        return 1;
    }
    ChangeKyNetState(KYNET_STATE_SESSION_SEARCHING, 0);
    m_requestingUserIndex = userIndex;
    m_requestedProps = requested;
    // The same search may be passed again; releasing it then would leave m_search pointing to a
    // dead object.
    if (m_search && m_search != search)
    {
        m_search->SetDestroyedListener(nullptr, this);
        m_search->Release();
    }
    m_search = search;
    // The search may also be destroyed from outside; the listener then clears the pointer so that
    // the session does not release it a second time.
    if (m_search)
        m_search->SetDestroyedListener(
            [](void* self, IKyNetSessionSearch* gone) {
                KyNetSessionBase* session = static_cast<KyNetSessionBase*>(self);
                // The comparison keeps the end of an older search from clearing a newer one.
                if (session->m_search == gone)
                    session->m_search = nullptr;
            },
            this);
    SetSessionFlag(kSessionFlagSearch, searchFlag);
    return 0;
}

// Checks the connection and changes nothing, so HostSession can go back to the former state when
// the answer is 1.
int32_t KyNetSessionBase::HostMPSession(uint32_t)
{
    if (KyNetBase::GetConnectionLevel() == 4)
        return 0;
    KYNET_LOG(kLogError, "Connection status is invalid. No network detected: %d!", int(KyNetBase::GetConnectionLevel()));
    return 1;
}

// Clears what belongs to an earlier hosting or join: reservations, host marks, room id and retry
// counter. The players stay in their slots. The roles are recounted at the end because the cleared
// reservations no longer take places.
void KyNetSessionBase::ResetHostingInfo()
{
    if (m_reservationMgr)
        m_reservationMgr->ClearAllReservations();
    m_hostPlayer = nullptr;
    for (KyNetPlayerBase* player : m_players)
        if (player)
            player->SetHost(false);
    SetSessionFlag(kSessionFlagHost | kSessionFlagAllPlayersReceived, false);
    m_joinRetryCounter = 0;
    m_roomId = 0;
    ChangeHostingState(0);
    ResetPlatformJoinData();
    RecountRoles();
}

// Tries to host and, on failure, puts back the former state, requesting user and properties. What
// ResetHostingInfo cleared is not brought back, so the former room id and host are gone even then.
int32_t KyNetSessionBase::HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested)
{
    const uint32_t previousState = m_state;
    const int32_t previousUser = m_requestingUserIndex;
    IKyNetSessionProps* previousProps = m_requestedProps;
    ChangeKyNetState(KYNET_STATE_SESSION_HOSTING, 0);
    SendStateChangeMsg(KYNET_STATE_SESSION_HOSTING, false);
    ResetHostingInfo();
    // Set after the reset and before the hosting call, so the hosting code finds the new request
    // in the members.
    m_requestingUserIndex = userIndex;
    m_requestedProps = requested;
    IsReadyToHost();
    const int32_t result = (m_sessionType == KYNET_SESSIONTYPE_LOCAL) ? HostLocalSession(requested)
                                                                      : HostMPSession(online);
    if (result != 0)
    {
        // The state left here is HOSTING, so the error runs the hosting handler, which makes the
        // session local if it has no session peers.
        ChangeKyNetState(previousState, KYNET_ERROR_SYSTEM_ERROR);
        SendStateChangeMsg(KYNET_STATE_SESSION_HOSTING, false);
        m_requestingUserIndex = previousUser;
        m_requestedProps = previousProps;
    }
    return result;
}

namespace
{
// Runs before any state change, so a refused join leaves the running session untouched. One to
// five joining players pass; 0 and 6 are refused.
int32_t PrepareJoin(const KyNetJoinRequestRecord& record)
{
    if (record.count == 0)
    {
        KYNET_LOG(kLogError, "_numPlayersJoining is 0");
        return 1;
    }
    if (KyNetBase::GetConnectionLevel() != 4)
    {
        KYNET_LOG(kLogError, "Connection status is invalid. No network detected: %d!",
                  int(KyNetBase::GetConnectionLevel()));
        return 1;
    }
    if (record.count >= 6)
    {
        KYNET_LOG(kLogError, "Invalid number of joining players (%d)", int(record.count));
        return 1;
    }
    return 0;
}
}

// The record alone describes the join; the search is not consulted here.
int32_t KyNetSessionBase::JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch*)
{
    return JoinSessionWithJoinCodeData(record, 0);
}

int32_t KyNetSessionBase::JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t)
{
    if (PrepareJoin(record) != 0)
        return 1;
    ChangeKyNetState(KYNET_STATE_SESSION_JOINING, 0);
    ResetHostingInfo();
    SetSessionFlag(kSessionFlagHost | kSessionFlagAllPlayersReceived, false);
    // The first joining player acts as the requesting user; PrepareJoin has made sure that there
    // is one.
    m_requestingUserIndex = record.entries[0].localUserIndex;
    // What the peers reported earlier belongs to the session being left behind.
    if (m_transport)
        m_transport->ClearPeersRemoteKyNetState();
    m_joinRequest = record;
    // Ends each name at its last character, so code that reads the stored request later stays
    // inside the array even if the record's text had no terminator.
    for (KyNetJoinPlayerEntry& entry : m_joinRequest.entries)
        entry.name[kKyNetNameLength] = '\0';
    return 0;
}

// Works without a join record: there is no player count to check, and m_joinRequest keeps its
// former content.
int32_t KyNetSessionBase::JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo&)
{
    if (KyNetBase::GetConnectionLevel() != 4)
    {
        KYNET_LOG(kLogError, "Connection status is invalid. No network detected: %d!",
                  int(KyNetBase::GetConnectionLevel()));
        return 1;
    }
    ChangeKyNetState(KYNET_STATE_SESSION_JOINING, 0);
    ResetHostingInfo();
    SetSessionFlag(kSessionFlagHost | kSessionFlagAllPlayersReceived, false);
    m_requestingUserIndex = userIndex;
    return 0;
}

// The leave type decides who goes. Type 0 removes local and remote players. Type 1 removes the
// remote ones and announces the local ones but keeps them. Type 2 does the same, except that party
// members, local or remote, stay without an announcement. Answers 1 if a removal failed, though
// the remaining players are still handled.
int32_t KyNetSessionBase::LeaveSession(uint32_t leaveType)
{
    // A second call while leaving changes nothing, so the first leave type and return state stay
    // in force.
    if (m_state == KYNET_STATE_SESSION_LEAVING)
    {
        KYNET_LOG(kLogWarning, "Already processing LeaveSession");
        return 0;
    }
    m_leaveType = leaveType;
    KYNET_LOG(kLogDebug, "Leave Type: %d BEGIN", int(leaveType));
    // Noted now, because the change to LEAVING overwrites the state on which the return state
    // depends.
    const uint32_t noted = m_state;
    if (leaveType == 2)
    {
        // Type 2 leaves without an error. The other types pass on the last error, and a non-zero
        // one runs the error handler of the state being left.
        KyNetLastError::Set(0);
        ChangeKyNetState(KYNET_STATE_SESSION_LEAVING, 0);
    }
    else
        ChangeKyNetState(KYNET_STATE_SESSION_LEAVING, KyNetLastError::Get());
    // Taken before the loop, which may itself empty the slots.
    const bool hadNoPlayers = GetPlayerCount() == 0;
    // Leaving from play returns to play; from a state such as JOINING it returns to the lobby.
    // Type 0 does not touch the return state.
    if (leaveType == 1 || leaveType == 2)
        m_leaveReturnState = (noted == KYNET_STATE_SESSION_PLAYING) ? KYNET_STATE_SESSION_PLAYING
                                                                     : KYNET_STATE_SESSION_LOBBY;
    int32_t answer = 0;
    // The slot advances only when its player stays. The loop counts on players sitting without
    // gaps from slot 0, so a removal has to move the rest up: when A leaves A, B, C, slot 0 is
    // looked at again and holds B. The first empty slot ends the walk.
    for (int32_t slot = 0; slot < kKyNetMaxPlayers;)
    {
        KyNetPlayerBase* player = m_players[slot];
        if (player == nullptr)
            break;
        bool remove;
        // A remote player is kept only as a party member in a type 2 leave.
        if (!player->IsLocal())
            remove = !(leaveType == 2 && player->IsPartyMember());
        else if (leaveType == 2 && player->IsPartyMember())
            remove = false;
        else
        {
            player->AnnounceLeaving();
            // Announcing may already have taken the player away.
            if (m_players[slot] != player)
                continue;
            remove = leaveType == 0;
        }
        if (!remove)
        {
            ++slot;
            continue;
        }
        // After a failed removal the loop has to step on, or it would try the same player for
        // ever.
        if (RemovePlayerFromMemory(player) != 0)
        {
            answer = 1;
            ++slot;
        }
    }
    // With no players at the start there was nobody to take out, so a local session goes straight
    // to IDLE. The type is read only now, as the error handler run by the change to LEAVING may
    // have made the session local.
    if (m_sessionType == KYNET_SESSIONTYPE_LOCAL && hadNoPlayers)
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KyNetLastError::Get());
    return answer;
}

void KyNetSessionBase::SetIgnoreIncomingPackets(uint8_t flag)
{
    if (m_transport)
        m_transport->SetDiscardIncoming(flag);
}

// Starts the lobby from IDLE or PLAYING only. In LOBBY the call does nothing, and in other states
// it is logged and ignored; the answer is 0 in each case.
int32_t KyNetSessionBase::StartSessionLobby()
{
    if (m_state == KYNET_STATE_SESSION_IDLE || m_state == KYNET_STATE_SESSION_PLAYING)
    {
        ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
        if (m_sessionType != KYNET_SESSIONTYPE_LOCAL)
        {
            SetHostMigrationAllowed(true);
            if (IsHost())
            {
                // Two messages, because the flag picks the audience: first the attached peers,
                // then the session peers.
                SendStateChangeMsg(KYNET_STATE_SESSION_LOBBY, true);
                SendStateChangeMsg(KYNET_STATE_SESSION_LOBBY, false);
            }
        }
    }
    else if (m_state != KYNET_STATE_SESSION_LOBBY)
        KYNET_LOG(kLogWarning,
                  "Cannot switch to lobby mode yet because KYNET is occupado. Ignoring lobby mode request. Current "
                  "mode: %d",
                  int(m_state));
    return 0;
}

// Places not yet claimed lapse when an online game starts. The peers are told before this machine
// changes its own state, and a local session skips both steps.
int32_t KyNetSessionBase::StartGame()
{
    if (m_sessionType != KYNET_SESSIONTYPE_LOCAL)
    {
        if (m_reservationMgr)
            m_reservationMgr->ClearAllReservations();
        SetHostMigrationAllowed(true);
        SendStateChangeMsg(KYNET_STATE_SESSION_PLAYING, true);
    }
    ChangeKyNetState(KYNET_STATE_SESSION_PLAYING, 0);
    return 0;
}

// The error is set first because LeaveSession(0) passes on the last error. Players that are left
// after it, for instance when a leave was already running, are destroyed before the callbacks hear
// of the sign-out.
int32_t KyNetSessionBase::OnSignOut()
{
    KyNetLastError::Set(KYNET_ERROR_PLAYER_SIGNED_OUT);
    LeaveSession(0);
    ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KYNET_ERROR_PLAYER_SIGNED_OUT);
    DestroyAllPlayers();
    if (m_callbacks)
        m_callbacks->NotifySignOut();
    return 0;
}

// The transport runs first, so the later steps work with what it has just received. The recount
// comes last and therefore sees reservations that expired and players that came or went during
// this step.
void KyNetSessionBase::Update(float seconds)
{
    if (m_transport)
        m_transport->Update(seconds);
    if (m_reservationMgr)
        m_reservationMgr->Update(seconds);
    // Hosting counts only while it waits for the party. In other states the timer stands still and
    // later goes on from where it stopped.
    const bool pinging = m_state == KYNET_STATE_SESSION_LOBBY || m_state == KYNET_STATE_SESSION_PLAYING ||
                         m_state == KYNET_STATE_SESSION_JOINING ||
                         (m_state == KYNET_STATE_SESSION_HOSTING && m_hostingState == KYNET_HOST_STATE_WAIT_PARTY);
    if (pinging)
    {
        m_pingTimer -= seconds;
        if (m_pingTimer <= 0.0f)
        {
            // Restarts with the full interval, so one long step that spans several intervals sends
            // a single ping.
            m_pingTimer = m_pingInterval;
            if (m_transport)
                m_transport->PingAllPeers(1);
        }
    }
    for (KyNetPlayerBase* player : m_players)
    {
        // Players already reported are skipped, so the callback does not repeat while the flag
        // stays set.
        if (player == nullptr || player->HasFlag(KyNetPlayerBase::kFlagPeerConnectedReported))
            continue;
        const bool connected =
            player->IsLocal() || (player->GetPeer() && player->GetPeer()->HasFlag(KyNetPeer::kFlagMutualActivated));
        if (!connected)
            continue;
        // The player is used again right after the callback, so the callback must not delete it.
        if (m_callbacks)
            m_callbacks->NotifyPeerConnectedPlayer(player);
        player->SetFlag(KyNetPlayerBase::kFlagPeerConnectedReported, true);
        OnPeerConnectedPlayer(player);
    }
    UpdateRefreshJoinCode();
    if (m_transport)
        m_transport->CheckPeerAttachTimeouts();
    RecountRoles();
}

// Hosting while waiting for the party counts as the lobby, although the state is still HOSTING.
bool KyNetSessionBase::IsInLobbyState() const
{
    return m_state == KYNET_STATE_SESSION_LOBBY ||
           (m_state == KYNET_STATE_SESSION_HOSTING && m_hostingState == KYNET_HOST_STATE_WAIT_PARTY);
}

// The host is recorded in three places: the players' flags, the session's flag and the pointer.
// They are cleared together so that they cannot disagree.
void KyNetSessionBase::ClearHostFlags()
{
    for (KyNetPlayerBase* player : m_players)
        if (player)
            player->SetHost(false);
    SetSessionFlag(kSessionFlagHost, false);
    m_hostPlayer = nullptr;
}

// Clearing the pointer after the release makes a second call harmless.
void KyNetSessionBase::ReleaseSessionProps()
{
    if (m_sessionProps)
        m_sessionProps->Release();
    m_sessionProps = nullptr;
}

// Counts from zero instead of tracking each arrival and departure: a player with one place and an
// active reservation for two of the same type give 3. Players are counted before reservations, so
// they get their places first when a limit is tight.
void KyNetSessionBase::RecountRoles()
{
    if (m_roleMgr == nullptr)
        return;
    m_roleMgr->ResetRoleCounts();
    for (KyNetPlayerBase* player : m_players)
        if (player)
            m_roleMgr->IncrementRoleType(player->GetRoleType(), player->GetRoleCount());
    if (m_reservationMgr)
        m_reservationMgr->CountReservationRoles();
}
