// What the session's lobbies report: lobby data, members entering and
// leaving, and the lobby chat messages lobby check, make public and kick.
// Everything a lobby carries comes from other machines and is checked before
// it is used.
#include "net/steam/PlatformKyNetSession.h"

#include <algorithm>
#include <cstring>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/PlatformKyNet.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/PlatformKyNetSessionProps.h"

// Offers the update to three takers in turn: the network system, the search, and last the current
// game room. The room part runs only on a client in the lobby or playing state that already holds
// session properties, so an update for another room or in another state changes nothing here.
void PlatformKyNetSession::OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool success)
{
    // The invitations' lobby data goes to the network system first.
    if (PlatformKyNet* net = dynamic_cast<PlatformKyNet*>(m_net))
        if (net->TakeInviteLobbyData(lobbyId, memberId, success))
            return;
    if (OnLobbyDataUpdateSearching(lobbyId, success))
        return;
    if (m_state != KYNET_STATE_SESSION_LOBBY && m_state != KYNET_STATE_SESSION_PLAYING)
        return;
    // The host wrote the data itself; the others read the host's.
    if (lobbyId != m_roomId || m_sessionProps == nullptr || IsHost())
        return;
    // Read before the extraction, which writes into the same m_sessionProps object; afterwards the
    // old value is gone and a change could not be told.
    const uint32_t oldVisibility = m_sessionProps->GetVisibility();
    // A non-zero result is a failure: the requested properties are not touched and the game is not
    // notified.
    if (ExtractSessionPropsFromRoom(m_roomId, m_sessionProps) != 0)
    {
        KYNET_LOG(kLogError, "Failed to extract session props from room");
        return;
    }
    PlatformKyNetSessionProps* requested = dynamic_cast<PlatformKyNetSessionProps*>(m_requestedProps);
    PlatformKyNetSessionProps* room = dynamic_cast<PlatformKyNetSessionProps*>(m_sessionProps);
    // Both pointers may lead to one object, which then needs no copy. Otherwise the requested
    // properties follow the room, so that the two do not drift apart.
    if (requested && room && requested != room)
        requested->Assign(*room);
    if (m_callbacks)
    {
        // The visibility notice goes out only on a real change and ahead of the general one, which
        // follows each successful read even when the visibility stayed the same.
        if (oldVisibility != m_sessionProps->GetVisibility())
            m_callbacks->NotifyMatchVisibilityChanged(oldVisibility, m_sessionProps->GetVisibility(), true);
        m_callbacks->NotifyUpdatedSessionProperties();
    }
}

void PlatformKyNetSession::OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t inviter)
{
    if (PlatformKyNet* net = dynamic_cast<PlatformKyNet*>(m_net))
        net->OnGameLobbyJoinRequested(lobbyId, inviter);
}

// Turns a membership change of the game room or the party room into a peer activation or a
// departure. The flags are tested as bits with entering first, so an event that carried both an
// entered and a left bit would count as entering.
void PlatformKyNetSession::OnLobbyChatUpdate(uint64_t lobbyId, uint64_t changed, uint64_t, uint32_t flags)
{
    // Zero is refused by itself because it would otherwise match a room field that is still zero.
    if (lobbyId == 0 || (lobbyId != m_roomId && lobbyId != m_partyRoomId))
    {
        KYNET_LOG(kLogWarning, "Room id does not match. ignore event");
        return;
    }
    if (flags & PlatformOnlineLobbies::kMemberEntered)
    {
        // Only the host activates the newcomer's peer. Its own entry is skipped, since a machine
        // needs no connection to itself.
        if (IsHost() && m_transport && changed != m_localId)
            m_transport->DoSignalActivateByPeerId(changed, changed);
    }
    else if (flags & (PlatformOnlineLobbies::kMemberLeft | PlatformOnlineLobbies::kMemberDisconnected |
                      PlatformOnlineLobbies::kMemberKicked))
        OnPlayerLeftRoomEvent(lobbyId, changed);
    else
        KYNET_LOG(kLogWarning, "Unsuppoted lobby user update flag %d", int(flags));
}

// Returns 0 when the departure belonged to one of the session's rooms and 1 when it was ignored,
// which includes having no transport. The party room is compared first, so its branch wins if both
// room fields hold the same id.
int32_t PlatformKyNetSession::OnPlayerLeftRoomEvent(uint64_t lobbyId, uint64_t memberId)
{
    if (m_transport == nullptr)
        return 1;
    if (lobbyId == m_partyRoomId)
    {
        KYNET_LOG(kLogStatus, "User online id %llu has left the party room", static_cast<unsigned long long>(memberId));
        // The connection goes first, then the players, and the host check comes last so that it
        // looks up the room's owner in a list that no longer holds the member who left.
        m_transport->DeactivateByRemoteId(memberId);
        RemoveAllPlayersWithMemberId(memberId);
        CheckForNewHostMigration();
        return 0;
    }
    if (lobbyId != m_roomId)
    {
        KYNET_LOG(kLogWarning,
                  "Ignore playing left room event because the room id of event doesn't match the current room");
        return 1;
    }
    KYNET_LOG(kLogStatus, "User online id %llu is leaving a steam game lobby", static_cast<unsigned long long>(memberId));
    KyNetPlayerBase* player = FindPlayerByMemberId(memberId);
    // A party member who leaves only the game room keeps the connection and the players; leaving
    // the party room is what removes them above. A member without a player is still cleaned up,
    // because a peer may exist before any player does.
    if (player == nullptr || !player->IsPartyMember())
    {
        KYNET_LOG(kLogStatus, "User online id %llu is leaving a steam game lobby. Now removing them from KYNET session",
                  static_cast<unsigned long long>(memberId));
        m_transport->DeactivateByRemoteId(memberId);
        RemoveAllPlayersWithMemberId(memberId);
        CheckForNewHostMigration();
    }
    // During a join the player list may not be complete yet, so the departure is remembered by id
    // even if no player was found for it above.
    if (m_state == KYNET_STATE_SESSION_JOINING && (m_flags & kSessionFlagAllPlayersReceived) == 0)
    {
        KYNET_LOG(kLogDebug, "Tracking member \"%llu\" since they left while I was in mid joining",
                  static_cast<unsigned long long>(memberId));
        // Each id is kept once, newest first: departures of 5, 7 and again 5 leave the list as 7,
        // 5.
        if (std::find(m_leftWhileJoining.begin(), m_leftWhileJoining.end(), memberId) == m_leftWhileJoining.end())
            m_leftWhileJoining.insert(m_leftWhileJoining.begin(), memberId);
    }
    return 0;
}

// Fetches the entry, checks its room and its header, and only then acts on its type. The kick and
// make public cases also check who sent it, because any lobby member can write to the chat.
void PlatformKyNetSession::OnLobbyChatMsg(uint64_t lobbyId, uint64_t sender, uint32_t, uint32_t chatId)
{
    if (m_lobbies == nullptr)
        return;
    uint8_t msg[kChatEntryCapacity];
    uint64_t entrySender = 0;
    uint32_t entryType = 0;
    const int32_t size = m_lobbies->GetLobbyChatEntry(lobbyId, chatId, &entrySender, msg, sizeof(msg), &entryType);
    // The buffer is not initialised, so without a positive size there is nothing in it that may be
    // read.
    if (size <= 0)
    {
        KYNET_LOG(kLogWarning, "message received but has 0 bytes");
        return;
    }
    if (lobbyId != m_roomId)
    {
        KYNET_LOG(kLogWarning, "Ignoring a lobby chat message of another room");
        return;
    }
    // A chat entry holds one message whose header names its type and its
    // whole size; an entry that says otherwise is not read further.
    if (size < 4 || (msg[2] & 0x80) != 0 || (KyNetBytes::GetU32(msg) & 0x7FFFFFu) != uint32_t(size))
    {
        KYNET_LOG(kLogError, "Lobby chat entry of %d bytes whose header does not match it; ignored", int(size));
        return;
    }
    const uint8_t type = msg[3];
    switch (type)
    {
    // A check message asks for no action on arrival. Its use lies with the sender, which learns
    // from the result of sending whether the lobby still accepts messages.
    case kLobbyChatCheck:
        if (size != int32_t(kLobbyChatCheckSize))
            KYNET_LOG(kLogError, "Lobby check message of %d bytes; ignored", int(size));
        break;
    case kLobbyChatMakePublic:
    {
        if (size != int32_t(kLobbyChatCheckSize) || !IsHost())
            break;
        // Only a player of the local party may open the room, and the room
        // takes the visibility that player asked for (kept in its member data;
        // public when it gave none).
        KyNetPlayerBase* asking = FindPlayerByMemberId(sender);
        if (asking == nullptr || asking->IsLocal() || !asking->IsPartyMember())
        {
            KYNET_LOG(kLogError, "Ignoring a make public message from a machine outside the party");
            break;
        }
        // Exactly one digit from 0 to 3 is taken: "2" gives 2, while "7" or "12" leaves the
        // default of 0.
        uint32_t visibility = 0;
        const char* asked = m_lobbies->GetLobbyMemberData(m_roomId, sender, "steam_visibility");
        if (asked[0] >= '0' && asked[0] <= '3' && asked[1] == '\0')
            visibility = uint32_t(asked[0] - '0');
        SetMatchVisibility(visibility);
        break;
    }
    case kLobbyChatKick:
        if (size != int32_t(kLobbyChatKickSize))
        {
            KYNET_LOG(kLogError, "Kick message of %d bytes; ignored", int(size));
            break;
        }
        // Only the game room's owner, which is the host, removes members.
        if (sender != m_lobbies->GetLobbyOwner(m_roomId))
        {
            KYNET_LOG(kLogError, "Ignoring a kick message that does not come from the room's owner");
            break;
        }
        OnPlayerKickedOutRoomEvent(msg, uint32_t(size));
        break;
    default: KYNET_LOG(kLogWarning, "unsupported msg type: %d", int(type)); break;
    }
}

// The kick is written to the whole room, so each member receives it and only the machine whose id
// stands at byte 4 acts. That machine then takes its session down to idle.
void PlatformKyNetSession::OnPlayerKickedOutRoomEvent(const uint8_t* msg, uint32_t size)
{
    if (size < kLobbyChatKickSize || KyNetBytes::GetU64(msg + 4) != m_localId)
    {
        KYNET_LOG(kLogDebug, "Ignoring not for me");
        return;
    }
    // The reason byte follows the eight id bytes, 4 to 11. Only a full session gets its own error;
    // other reasons, a time-out among them, are reported as removed.
    const uint8_t reason = msg[12];
    RemovePlayers(m_settings.flags[0] != 0);
    const uint32_t error = reason == kKickSessionFull ? KYNET_ERROR_SESSION_FULL : KYNET_ERROR_REMOVED;
    // Set before the state changes, so that whoever reacts to the leaving state already finds the
    // error. Idle comes last, once the connection is shut down and the leave request has been
    // made.
    KyNetLastError::Set(error);
    ChangeKyNetState(KYNET_STATE_SESSION_LEAVING, error);
    ShutDownConnection(true);
    OnLeaveRoomRequest();
    ChangeKyNetState(KYNET_STATE_SESSION_IDLE, 0);
}
