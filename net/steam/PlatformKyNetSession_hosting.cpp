// Hosting: a local session needs no lobby; an online one goes through the
// hosting states (party room, game room, join-code data, waiting for the
// party) to the lobby state.
#include "net/steam/PlatformKyNetSession.h"

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "platform/online/PlatformOnline.h"

namespace
{
struct PlatformKyNetSessionVisibility
{
    const char* text;
    int32_t lobbyType;
};
// Indexed by the visibility value of the session properties, so the order of the entries matters:
// 0 is public, 1 friends, 2 private, 3 hidden.
const PlatformKyNetSessionVisibility kPlatformKyNetSessionVisibilities[4] = {
    {"Trying to create a PUBLIC match", PlatformOnlineLobbies::kLobbyTypePublic},
    {"Trying to create a FRIENDS match", PlatformOnlineLobbies::kLobbyTypeFriendsOnly},
    {"Trying to create a PRIVATE match", PlatformOnlineLobbies::kLobbyTypePrivate},
    {"Trying to create a PUBLIC HIDDEN match", PlatformOnlineLobbies::kLobbyTypeInvisible},
};
}  // namespace

// The session gets its own copy, so later changes to the requested properties can still be told
// apart from what the room was made with. Requested properties that are null or of another type
// leave a default object, so m_sessionProps is never null afterwards.
void PlatformKyNetSession::TakeRequestedPropsAsRoomProps()
{
    ReleaseSessionProps();
    PlatformKyNetSessionProps* props = new PlatformKyNetSessionProps();
    if (PlatformKyNetSessionProps* requested = dynamic_cast<PlatformKyNetSessionProps*>(m_requestedProps))
        props->Assign(*requested);
    m_sessionProps = props;
}

// The old game room is left first, while m_roomId still names it. The party room is kept, and the
// hosting states reuse it instead of making a new one.
int32_t PlatformKyNetSession::HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested)
{
    if (IsOnline() && PlatformOnlineLobbies::IsLobbyId(m_roomId) && m_inGameRoom)
        LeaveGameRoom(false);
    return KyNetSessionBase::HostSession(userIndex, online, requested);
}

// The parameter is only tested for null; the copy is taken from m_requestedProps, which therefore
// has to be set before this call. No hosting state is used: the session goes straight to the lobby
// state.
int32_t PlatformKyNetSession::HostLocalSession(IKyNetSessionProps* requested)
{
    if (requested == nullptr)
    {
        KYNET_LOG(kLogError, "invalid session properties");
        return 1;
    }
    SetSessionFlag(kSessionFlagHost, true);
    TakeRequestedPropsAsRoomProps();
    // The local users become the session's players; the first one hosts.
    if (GetFirstLocalPlayer() == nullptr)
    {
        KyNetPlayerInfo info;
        if (FillLocalPlayerInfo(info, m_requestingUserIndex < 0 ? 0 : m_requestingUserIndex, m_localId) == 0)
        {
            KyNetPlayerBase* player = nullptr;
            // FillLocalPlayerInfo has already reserved and claimed a session id, so a player that
            // cannot be added has to give it back.
            if (AddPlayerToSession(player, info, true, true) != 0 && m_reservationMgr)
                m_reservationMgr->ClearSessionId(info.sessionUserIndex);
        }
    }
    MakeLocalPlayersHost();
    ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
    return 0;
}

// Only starts the hosting: it picks the first hosting state and returns, and
// HandleKyNetHostingState does the rest over the following updates. A return of 0 therefore does
// not mean that a room exists.
int32_t PlatformKyNetSession::HostMPSession(uint32_t online)
{
    m_postJoinCodeData = false;
    m_joinCode = 0;
    m_postJoinCodeData = true;
    const int32_t base = KyNetSessionBase::HostMPSession(online);
    if (base != 0)
    {
        KYNET_LOG(kLogError, "KyNetSessionBase::HostMPSession returned error");
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return base;
    }
    m_leftWhileJoining.clear();
    m_hostMigrationAllowed = false;
    MakeLocalPlayersHost();
    SendAllPlayersMsg(true);
    if (m_joinCodesEnabled)
    {
        // The time limit for the join code counts from here, so time left over from an earlier
        // wait must not shorten it.
        m_stateTimer = 0.0f;
        BeginGenerateJoinCode();
        ChangeHostingState(KYNET_HOST_STATE_GENERATE_JOIN_CODE);
    }
    else
        ChangeHostingState(KYNET_HOST_STATE_PARTY_ROOM);
    return 0;
}

// Takes at most one step per call: join code, party room, game room, posting the code, waiting for
// the party, lobby. KYNET_HOST_STATE_WAIT_ROOM has no case here, because the lobby-created
// handlers move the session out of it.
void PlatformKyNetSession::HandleKyNetHostingState(float seconds)
{
    switch (m_hostingState)
    {
    case KYNET_HOST_STATE_GENERATE_JOIN_CODE:
    {
        uint32_t code = 0;
        if (GetJoinCodeResult(code))
        {
            // The game receives the requested properties before CreateOnlineRoom copies them, so a
            // value it stores in them now becomes part of the room's properties.
            if (m_callbacks)
                m_callbacks->OnJoinCodeAssigned(code, m_requestedProps);
            m_joinCode = code;
            ChangeHostingState(KYNET_HOST_STATE_PARTY_ROOM);
            break;
        }
        // The clock runs only after the result was checked, so a code that is ready in the last
        // update still counts. With updates of 0.5 seconds the limit of 20 seconds is reached at
        // the 40th one without a code, and hosting then fails.
        m_stateTimer += seconds;
        if (m_stateTimer >= kJoinCodeWaitSeconds)
        {
            m_stateTimer = 0.0f;
            KYNET_LOG(kLogError, "Timeout waiting to generate join code");
            Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        }
        break;
    }
    case KYNET_HOST_STATE_PARTY_ROOM:
        // An existing party room is reused, and with flags[2] at zero none is made; both go
        // directly to the game room.
        if (PlatformOnlineLobbies::IsLobbyId(m_partyRoomId) || m_settings.flags[2] == 0)
            ChangeHostingState(KYNET_HOST_STATE_CREATE_ROOM);
        else
        {
            // The waiting state is set before the request, since the request can fail at once and
            // send the session idle; setting it afterwards would write over that outcome. The game
            // room step below keeps the same order.
            ChangeHostingState(KYNET_HOST_STATE_WAIT_ROOM);
            CreatePartyRoom();
        }
        break;
    case KYNET_HOST_STATE_CREATE_ROOM:
        ChangeHostingState(KYNET_HOST_STATE_WAIT_ROOM);
        CreateOnlineRoom();
        break;
    case KYNET_HOST_STATE_POST_JOIN_CODE_DATA:
        // Only a code the service handed out is posted; without one the
        // session goes on without a code.
        if (m_postJoinCodeData && m_joinCode != 0 && PostJoinCodeSessionData(m_joinCode, m_roomId))
        {
            ChangeHostingState(KYNET_HOST_STATE_WAIT_POST);
            break;
        }
        m_stateTimer = 0.0f;
        HandleFailPostJoinCodeSessionDataDuringHost(KYNET_HOST_STATE_WAIT_PARTY, KYNET_HOST_STATE_TEST_PROP_CHANGES);
        break;
    case KYNET_HOST_STATE_WAIT_POST:
    {
        int32_t status = 0;
        // False means that there is no answer yet, so the state stays and the next update asks
        // again.
        if (!GetPostSessionDataResult(status))
            break;
        // Only 200 counts as success. Any other status costs the session its join code but does
        // not by itself end the hosting.
        if (status != 200)
        {
            KYNET_LOG(kLogError, "Posting session data failed with status code %u", uint32_t(status));
            m_stateTimer = 0.0f;
            HandleFailPostJoinCodeSessionDataDuringHost(KYNET_HOST_STATE_WAIT_PARTY,
                                                        KYNET_HOST_STATE_TEST_PROP_CHANGES);
            break;
        }
        KYNET_LOG(kLogStatus, "Posting session data succeeded");
        ChangeHostingState(KYNET_HOST_STATE_WAIT_PARTY);
        break;
    }
    case KYNET_HOST_STATE_WAIT_PARTY:
    {
        KYNET_LOG(kLogDebug, "Waiting for party peers to join");
        const uint32_t remoteError = m_transport ? m_transport->GetHighestRemoteErrorCode() : 0;
        if (remoteError != 0)
        {
            KYNET_LOG(kLogError, "Remote party peer error: %d. Going back to idle", int(remoteError));
            Fail(remoteError);
            break;
        }
        // Sent again on each update until the peers report the lobby state, so a peer that
        // connects during the wait hears it too.
        BroadcastKyNetStateAndErrorMsg(KYNET_STATE_SESSION_LOBBY, 0);
        // Both conditions are needed: a peer can report the lobby state before its player has
        // entered the game room. Without a transport there are no peers to wait for, and only the
        // room check counts.
        if ((m_transport == nullptr || m_transport->AllPeersInRemoteState(KYNET_STATE_SESSION_LOBBY)) &&
            ArePartyMembersInGameRoom())
        {
            KYNET_LOG(kLogStatus,
                      "All party peers/players have joined session. Going to lobby mode. Num players: %d",
                      int(GetPlayerCount()));
            ChangeKyNetState(KYNET_STATE_SESSION_LOBBY, 0);
            SendStateChangeMsg(KYNET_STATE_SESSION_LOBBY, false);
        }
        break;
    }
    // Reached after a property was changed because the join code was dropped; it only puts one
    // update between that change and the wait for the party.
    case KYNET_HOST_STATE_TEST_PROP_CHANGES: ChangeHostingState(KYNET_HOST_STATE_WAIT_PARTY); break;
    default: break;
    }
}

// A return of 0 means only that the request was made. The result comes through OnLobbyCreated, and
// the pending flag stays set until OnCreatePartyRoomRequest clears it.
int32_t PlatformKyNetSession::CreatePartyRoom()
{
    if (m_lobbies == nullptr)
    {
        SetSessionFlag(kSessionFlagPartyCreationFailed, true);
        KYNET_LOG(kLogError, "SteamMatchmaking returned NULL");
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return 1;
    }
    SetSessionFlag(kSessionFlagPartyCreationPending, true);
    m_createCall = m_lobbies->CreateLobby(PlatformOnlineLobbies::kLobbyTypeInvisible, kPartyRoomMembers);
    // Party and game room share one call slot, so this flag tells OnLobbyCreated which handler the
    // answer belongs to.
    m_createForParty = true;
    return 0;
}

int32_t PlatformKyNetSession::CreateOnlineRoom()
{
    if (m_lobbies == nullptr)
    {
        KYNET_LOG(kLogError, "SteamMatchmaking returned NULL");
        ChangeKyNetState(KYNET_STATE_SESSION_IDLE, KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return 1;
    }
    const uint32_t visibility = m_requestedProps ? m_requestedProps->GetVisibility() : 0;
    int32_t lobbyType = PlatformOnlineLobbies::kLobbyTypePublic;
    // A visibility of 4 or more would index past the table, so such a room becomes public, as does
    // one without requested properties.
    if (visibility < 4)
    {
        KYNET_LOG(kLogStatus, "%s", kPlatformKyNetSessionVisibilities[visibility].text);
        lobbyType = kPlatformKyNetSessionVisibilities[visibility].lobbyType;
    }
    TakeRequestedPropsAsRoomProps();
    uint32_t maxSlots = m_sessionProps->GetMaxSlots();
    // The lobby needs a usable member limit: 0 slots, or more than kKyNetMaxPlayers, become
    // kKyNetMaxPlayers.
    if (maxSlots < 1 || maxSlots > uint32_t(kKyNetMaxPlayers))
        maxSlots = kKyNetMaxPlayers;
    m_createCall = m_lobbies->CreateLobby(lobbyType, int32_t(maxSlots));
    m_createForParty = false;
    // Without a call handle OnLobbyCreated would never match an answer, and the session would stay
    // in the waiting state; so it fails here.
    if (m_createCall == 0)
    {
        Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return 1;
    }
    return 0;
}

void PlatformKyNetSession::OnLobbyCreated(uint64_t call, int32_t result, uint64_t lobbyId)
{
    // Zero is refused separately because m_createCall is also zero when nothing is pending, and
    // the two would otherwise match.
    if (call == 0 || call != m_createCall)
    {
        // A room this session no longer waits for is not kept.
        KYNET_LOG(kLogWarning, "A lobby was created for a call that is no longer pending; leaving it");
        if (m_lobbies && result == 1)
            m_lobbies->LeaveLobby(lobbyId);
        return;
    }
    // Cleared before the handler runs, so the slot is free again and a second event for the same
    // call is treated as stale.
    m_createCall = 0;
    if (m_createForParty)
        OnCreatePartyRoomRequest(result, lobbyId, false);
    else
        OnCreateRoomRequest(result, lobbyId, false);
}

void PlatformKyNetSession::OnCreatePartyRoomRequest(int32_t result, uint64_t lobbyId, bool ioFailure)
{
    SetSessionFlag(kSessionFlagPartyCreationPending, false);
    // The lobby state is accepted as well as hosting: a party room that arrives then is stored and
    // announced, but no hosting state is changed.
    if (m_state != KYNET_STATE_SESSION_HOSTING && m_state != KYNET_STATE_SESSION_LOBBY)
    {
        KYNET_LOG(kLogError, "KYNET is in wrong state for this callback to be allowed: %d", int(m_state));
        KYNET_LOG(kLogError, "END");
        // The room was made for a hosting that is over: nobody is to follow
        // the party into it, so it is left at once.
        if (result == 1 && m_lobbies)
            m_lobbies->LeaveLobby(lobbyId);
        return;
    }
    uint32_t error = 0;
    if (ioFailure)
    {
        KYNET_LOG(kLogError, "iofailure.");
        error = KYNET_ERROR_FAILED_TO_CREATE_ROOM;
    }
    else if (result != 1)
    {
        KYNET_LOG(kLogError, "callback has error code: %d.", int(result));
        // Result 3 is reported as a server context error and 24 as missing online privileges;
        // another code, such as 2, becomes the general room failure.
        error = result == 3 ? KYNET_ERROR_SERVER_CONTEXT_ERROR
                            : (result == 24 ? KYNET_ERROR_NO_PRIVILEGES_ONLINE : KYNET_ERROR_FAILED_TO_CREATE_ROOM);
    }
    if (error != 0)
    {
        SetSessionFlag(kSessionFlagPartyCreationFailed, true);
        Fail(error);
        return;
    }
    m_partyRoomId = lobbyId;
    BroadcastPlatformJoinSessionMessage(lobbyId, false);
    if (m_state == KYNET_STATE_SESSION_HOSTING)
        ChangeHostingState(KYNET_HOST_STATE_CREATE_ROOM);
}

// On success the session id in out is reserved and claimed, and the caller must clear it if the
// player is not added after all. Without a reservation manager, or without a free id, it returns 1
// with out partly filled.
int32_t PlatformKyNetSession::FillLocalPlayerInfo(KyNetPlayerInfo& out, int32_t userIndex, uint64_t userId)
{
    const char* persona = PlatformOnline::GetPersonaName();
    out.SetName(persona && persona[0] ? persona : "NO NAME");
    out.localUserIndex = userIndex;
    out.onlineId = userId;
    out.memberId = userId;
    out.partyLeaderId = GetLocalPartyLeaderId(userId);
    out.flags = KyNetPlayerBase::kFlagLocal | KyNetPlayerBase::kFlagHost;
    // A role of -1 stays in place when there are no callbacks to ask.
    int32_t role = -1, flag = 1;
    if (m_callbacks)
        m_callbacks->GetUserRoleValues(userIndex, role, flag);
    out.roleType = role;
    out.roleCount = 1;
    uint8_t index = 0;
    if (m_reservationMgr == nullptr || m_reservationMgr->GetNextAvailableSessionId(index) != 0)
        return 1;
    if (m_reservationMgr->RequestReservation(userId, userIndex, role, 1, index, userId) != 0)
        return 1;
    // The place is taken by a live player at once: a reservation left
    // pending would expire under it and take the player's machine away.
    uint8_t claimed = 0;
    m_reservationMgr->ClaimReservation(userId, userIndex, claimed, userId);
    // Written last, so a failure above leaves the caller's value in this field.
    out.sessionUserIndex = index;
    return 0;
}

void PlatformKyNetSession::OnCreateRoomRequest(int32_t result, uint64_t lobbyId, bool ioFailure)
{
    if (m_state != KYNET_STATE_SESSION_HOSTING)
    {
        KYNET_LOG(kLogError, "KYNET is in wrong state for this callback to be allowed: %d", int(m_state));
        // Nobody hosts the room any more: leaving it spares the others a
        // room whose owner never answers.
        if (result == 1 && m_lobbies)
            m_lobbies->LeaveLobby(lobbyId);
        return;
    }
    if (ioFailure)
    {
        KYNET_LOG(kLogError, "iofailure.");
        Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return;
    }
    if (result != 1)
    {
        KYNET_LOG(kLogError, "callback has error code: %d.", int(result));
        Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return;
    }
    m_inGameRoom = true;
    m_roomId = lobbyId;
    KYNET_LOG(kLogStatus, "Created room %llu", static_cast<unsigned long long>(lobbyId));
    m_gameRoomOwner = m_lobbies ? m_lobbies->GetLobbyOwner(lobbyId) : m_localId;
    KyNetPlayerBase* hostPlayer = nullptr;
    if (GetPlayerCount() > 0)
    {
        // Every local player is marked as host, and hostPlayer ends up as the last of them in the
        // list. Players already exist here when they were added before the room was made.
        for (int32_t i = 0; i < GetPlayerCount(); ++i)
        {
            KyNetPlayerBase* player = static_cast<KyNetPlayerBase*>(GetPlayerByIndex(i));
            if (player->IsLocal())
            {
                player->SetHost(true);
                hostPlayer = player;
            }
        }
    }
    else
    {
        KyNetPlayerInfo info;
        const int32_t userIndex = m_requestingUserIndex < 0 ? 0 : m_requestingUserIndex;
        if (FillLocalPlayerInfo(info, userIndex, m_localId) != 0 || AddPlayerToSession(hostPlayer, info, true, true) != 0)
        {
            KYNET_LOG(kLogError, "Could not add the local player to the room");
            if (m_reservationMgr && info.sessionUserIndex != 0)
                m_reservationMgr->ClearSessionId(info.sessionUserIndex);
            Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
            return;
        }
    }
    if (hostPlayer)
        OnRoomOwnerChangedRoomEvent(hostPlayer);
    SetSessionFlag(kSessionFlagHost, true);
    // The transport may already be running, so it is started only when needed.
    if (m_transport && !m_transport->IsStarted())
        m_transport->StartP2P();
    // The room id and the session properties have to be set by now, since this publishes them as
    // lobby data; the join code posted in the next state refers to the same room id.
    WriteSessionPropsToRoom(m_roomId);
    UtilAddPlayerRoleCountsToSession(m_roomId);
    StartVoiceForAllPlayers();
    ChangeHostingState(KYNET_HOST_STATE_POST_JOIN_CODE_DATA);
}

// Lets hosting go on without a join code. The game may react to OnJoinCodeCleared by changing the
// requested properties, so the callback has to run before they are compared with the room's copy.
// No difference leads to unchangedState; one changed int property is written to the session and
// leads to changedState; anything more ends the hosting.
void PlatformKyNetSession::HandleFailPostJoinCodeSessionDataDuringHost(uint32_t unchangedState, uint32_t changedState)
{
    m_joinCode = 0;
    if (m_callbacks)
        m_callbacks->OnJoinCodeCleared();
    PlatformKyNetSessionProps* room = dynamic_cast<PlatformKyNetSessionProps*>(m_sessionProps);
    PlatformKyNetSessionProps* requested = dynamic_cast<PlatformKyNetSessionProps*>(m_requestedProps);
    if (room == nullptr)
    {
        KYNET_LOG(kLogError, "Unexpected change to session props (we expect only 1 extern int to change)");
        Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return;
    }
    if (requested == nullptr)
    {
        ChangeHostingState(unchangedState);
        return;
    }
    PlatformKyNetSessionProps::Changes changes;
    room->DiffProps(*requested, changes);
    // If the game resets one int property from 1234 to 0, intProps holds one name and the check
    // passes. A second changed int, or a new name or slot count, fails, because only a single int
    // is carried over below.
    if (changes.maxSlotsChanged || changes.visibilityChanged || changes.nameChanged || changes.searchDistanceChanged ||
        changes.reserved || !changes.searchAttributes.empty() || changes.intProps.size() > 1)
    {
        KYNET_LOG(kLogError, "Unexpected change to session props (we expect only 1 extern int to change)");
        Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return;
    }
    if (changes.intProps.empty())
    {
        ChangeHostingState(unchangedState);
        return;
    }
    // The index is looked up in the room's own properties, because SetSessionProp addresses them
    // by index, while the new value is read from the requested ones by name.
    const int32_t index = room->FindIntPropIndex(changes.intProps[0].c_str());
    int32_t value = 0;
    if (index < 0 || requested->GetIntPropByName(changes.intProps[0].c_str(), value) != 0 ||
        SetSessionProp(uint32_t(index), value) != 0)
    {
        KYNET_LOG(kLogError, "Failed to set modified game session prop");
        Fail(KYNET_ERROR_FAILED_TO_CREATE_ROOM);
        return;
    }
    ChangeHostingState(changedState);
}
