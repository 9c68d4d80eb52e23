#pragma once

#include <map>
#include <vector>

#include "net/session/KyNetSessionBase.h"
#include "platform/online/PlatformOnlineLobbies.h"

class KyNetBase;
class PlatformOnlineP2P;

// The session on the online platform. It lives in two lobbies: the game
// room (one game session: its lobby data carries the session properties and
// the roles' free places, its owner is the host, its members are the
// machines in the session) and the party room (an invisible lobby of at most
// 6 members that keeps a party together between sessions). Lobbies serve for
// discovery, membership, ownership, lobby data and three lobby chat messages;
// all game and system traffic goes peer to peer. Hosting runs through the
// hosting states (with a join code from the game's web service when join
// codes are enabled), joining through the mini join state machine; a lost
// host hands the session to the room's new owner; a search lists public rooms
// or checks the friends' rooms. Game thread only; lobby events arrive through
// Update.
class PlatformKyNetSession : public KyNetSessionBase, public PlatformOnlineLobbyListener
{
public:
    static constexpr float kStateWaitSeconds = 1.0f;
    static constexpr float kJoinRetrySeconds = 2.0f;
    static constexpr float kLeavingSeconds = 10.5f;
    static constexpr float kLobbyCheckSeconds = 2.0f;
    static constexpr float kJoinCodeWaitSeconds = 20.0f;
    static constexpr uint32_t kMaxJoinRetries = 4;
    static constexpr int32_t kPartyRoomMembers = 6;
    static constexpr uint32_t kChatEntryCapacity = 512;
    // Lobby chat messages (system message header, then the body).
    static constexpr uint8_t kLobbyChatCheck = 10;
    static constexpr uint8_t kLobbyChatMakePublic = 11;
    static constexpr uint8_t kLobbyChatKick = 14;
    static constexpr uint32_t kLobbyChatCheckSize = 4;
    static constexpr uint32_t kLobbyChatKickSize = 20;
    // Kick reasons.
    static constexpr uint8_t kKickSessionFull = 0;
    static constexpr uint8_t kKickByHost = 1;
    static constexpr uint8_t kKickTimedOut = 2;

    PlatformKyNetSession(IKyNetCallbacks* callbacks, const KyNetConfig& settings, uint32_t sessionType,
                         uint8_t joinCodesEnabled, KyNetPlayerRoleMgr* roleMgr, uint64_t localId, uint32_t appId,
                         KyNetBase* net, PlatformOnlineP2P* networking, PlatformOnlineLobbies* lobbies = nullptr);
    ~PlatformKyNetSession() override;

    // The current session of the process (null when none).
    static PlatformKyNetSession* GetCurrent();

    void Release() override;
    int32_t AddLocalPlayerByUserIndex(int32_t userIndex, uint32_t onlineId) override;
    int32_t KickPlayerByIndex(int32_t index) override;
    bool IsPartyInSync() override;
    int32_t HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested) override;
    int32_t SetSessionProp(uint32_t id, int32_t value) override;
    bool SetMatchVisibility(uint32_t visibility) override;
    uint64_t GetRoomId() const override { return m_roomId; }
    void Update(float seconds) override;
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search) override;
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t ignored) override;
    int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) override;
    int32_t LeaveSession(uint32_t leaveType) override;

    void AllowJoining() override { m_joiningAllowed = true; }
    void DisallowJoining() override { m_joiningAllowed = false; }
    bool IsJoiningAllowed() override { return m_joiningAllowed; }
    bool IsJoinable() override;
    void OnPeerTimedOut(KyNetPeer* peer) override;
    int32_t OnRcvJoinSessionRespMsgPlatform(KyNetPeer* peer, const uint8_t* msg) override;
    int32_t OnRcvAllPlayersMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg) override;
    int32_t OnRcvJoinSessionMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg) override;
    int32_t OnRcvPongMsg(KyNetPeer* peer, const uint8_t* msg) override;
    int32_t OnRcvPlatformJoinSessionMsg(KyNetPeer* peer, const uint8_t* msg) override;
    int32_t HostLocalSession(IKyNetSessionProps* requested) override;
    int32_t HostMPSession(uint32_t online) override;
    int32_t DestroyAllPlayers() override;
    void SetHostMigrationAllowed(bool allowed) override { m_hostMigrationAllowed = allowed; }
    void OnPartyCreatedDerivedEvent() override;
    int32_t OnRcvOtherSystemMsg(KyNetPeer* peer, const uint8_t* msg, uint32_t size) override;
    int32_t ShowInviteDialog() override;
    int32_t GetInviteDialogState(uint32_t& out) override;
    void ResetPlatformJoinData() override;
    int32_t UtilAddPlayerFromPlayerJoiningMsg(const KyNetPlayerRecord& record, KyNetPeer* peer, bool notify) override;
    void UpdateLobbyMemberLimit(IKyNetPlayer* player) override;
    int32_t OnPlayerRemoving(IKyNetPlayer*) override { return 0; }
    void OnPlayerLeftEvent(IKyNetPlayer* player) override;
    int32_t OnHostPlayerChanged(IKyNetPlayer* player) override;
    void OnKyNetStateChange(uint32_t oldState, uint32_t newState, uint32_t error) override;
    int32_t OnErrorIdling(uint32_t error) override;
    int32_t OnErrorJoining(uint32_t error) override;
    int32_t OnErrorHosting(uint32_t error) override;
    int32_t OnErrorLobby(uint32_t error) override;
    int32_t OnErrorPlaying(uint32_t error) override;

    // Session search (PlatformKyNetSession_search.cpp).
    int32_t CreateSessionSearch(int32_t userIndex, uint32_t ignored, bool searchFlag, IKyNetSessionProps* requested,
                                IKyNetSessionSearch* search) override;
    int32_t ContinueSearchingMPSession();
    // The lobby list arrived (count null: no answer).
    void OnSessionSearchRequest(const uint32_t* count, bool ioFailure);
    int32_t OnErrorSearching(uint32_t error) override;
    void OnLobbyMatchList(uint64_t call, uint32_t count) override;
    void OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t inviter) override;

    // Lobby events.
    void OnLobbyCreated(uint64_t call, int32_t result, uint64_t lobbyId) override;
    void OnLobbyEntered(uint64_t call, uint64_t lobbyId, uint32_t response) override;
    void OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool success) override;
    void OnLobbyChatUpdate(uint64_t lobbyId, uint64_t changed, uint64_t makingChange, uint32_t flags) override;
    void OnLobbyChatMsg(uint64_t lobbyId, uint64_t sender, uint32_t entryType, uint32_t chatId) override;

    // Hosting.
    void HandleKyNetHostingState(float seconds);
    int32_t CreatePartyRoom();
    int32_t CreateOnlineRoom();
    void OnCreatePartyRoomRequest(int32_t result, uint64_t lobbyId, bool ioFailure);
    void OnCreateRoomRequest(int32_t result, uint64_t lobbyId, bool ioFailure);
    void HandleFailPostJoinCodeSessionDataDuringHost(uint32_t unchangedState, uint32_t changedState);
    int32_t FillLocalPlayerInfo(KyNetPlayerInfo& out, int32_t userIndex, uint64_t userId);

    // Joining.
    void OnJoinRoomRequest(uint64_t lobbyId, uint32_t response);
    void OnJoinPartyRoomRequest(uint64_t lobbyId, uint32_t response);
    void UtilAddPeersToSession();
    int32_t SendJoinRequestMessage(KyNetPeer* peer, const KyNetJoinRequestRecord& request, bool guest);
    void HandleKyNetJoiningState(float seconds);
    int32_t UtilAddJoiningMemberToSession(const KyNetJoinPlayerEntry& entry, KyNetPeer* peer,
                                          KyNetPlayerBase*& outPlayer);

    // The lobby callbacks' work.
    int32_t OnPlayerLeftRoomEvent(uint64_t lobbyId, uint64_t memberId);
    void OnPlayerKickedOutRoomEvent(const uint8_t* msg, uint32_t size);
    int32_t KickPlayerByMemberId(uint64_t memberId, uint8_t reason);
    bool BroadcastPlatformJoinSessionMessage(uint64_t roomId, bool isGameRoom);

    // Room settings, local players and voice.
    void OnInviteOverlayClosed(bool overlayActive);
    void StartVoiceForAllPlayers();
    // The voice system's hooks: they reach the process's current session.
    static void Callback_SendDataByMemberId(uint64_t memberId, const uint8_t* data, uint32_t size);
    static void Callback_SetPlayerIsTalkingByMemberId(uint64_t memberId, bool talking);
    static bool Callback_SharesRoleWithLocalPlayers(uint64_t memberId);
    int32_t SendDataToPlayerByMemberId(uint64_t memberId, const uint8_t* data, uint32_t size);
    bool SharesRoleWithLocalPlayers(uint64_t memberId);
    void LogPlayers();

    // Host migration and peer time-outs.
    void ProcessPeerTimeOutList();
    int32_t HandlePeerTimeoutGamePlayStates(KyNetPeer* peer);
    int32_t HandlePeerTimeoutJoiningState(KyNetPeer* peer);
    void HandlePeerClosedConnectionGamePlayStates(uint64_t remoteId);
    void CheckConnectionWithLobby(float seconds);
    void CheckForNewHostMigration();
    void OnRoomOwnerChangedRoomEvent(IKyNetPlayer* newHost);
    const std::vector<uint64_t>& GetPeerTimeOutList() const { return m_peerTimeOuts; }
    float GetLobbyCheckTimer() const { return m_lobbyCheckTimer; }
    // A member of the host's game room has this long to get a player into
    // the session (the peer layer's attach time-out) before its place is
    // given back.
    static constexpr float kMemberJoinTimeout = 30.0f;
    static constexpr float kKickGraceSeconds = 1.0f;
    void GiveBackUnjoinedPlaces(float seconds);

    // Rooms and leaving.
    void LeaveSteamLobby(bool alsoPartyRoom);
    int32_t LeaveGameRoom(bool leaveParty);
    void OnLeaveRoomRequest();
    void HandleKyNetLeavingState(float seconds);
    bool ArePartyMembersInGameRoom();
    void UtilAddPlayerRoleCountsToSession(uint64_t roomId);
    int32_t ExtractSessionPropsFromRoom(uint64_t roomId, IKyNetSessionProps* props);
    // Writes the game room's properties into its lobby data.
    void WriteSessionPropsToRoom(uint64_t roomId);

    uint64_t GetPartyRoomId() const { return m_partyRoomId; }
    uint64_t GetGameRoomOwner() const { return m_gameRoomOwner; }
    bool IsInGameRoom() const { return m_inGameRoom; }
    bool IsHostMigrationAllowed() const { return m_hostMigrationAllowed; }
    const std::vector<uint64_t>& GetLeftWhileJoining() const { return m_leftWhileJoining; }
    uint32_t GetJoinRetryCounter() const { return m_joinRetryCounter; }
    uint8_t GetLeaveTriesLeft() const { return m_leaveTriesLeft; }
    void SetLeaveTriesLeft(uint8_t tries) { m_leaveTriesLeft = tries; }
    uint32_t GetJoinCode() const { return m_joinCode; }
    float GetJoinRetryTimer() const { return m_joinRetryTimer; }
    PlatformOnlineLobbies* GetLobbies() const { return m_lobbies; }

private:
    int32_t SearchPublicRooms();
    int32_t SearchFriendRooms();
    bool CheckFriendRoom(uint64_t lobbyId);
    // The searching branch of a lobby data update; false outside a search.
    bool OnLobbyDataUpdateSearching(uint64_t lobbyId, bool success);
    class PlatformKyNetSessionSearch* GetPlatformSearch() const;
    static void OnSessionRequest(void* self, uint64_t remoteId);
    static void OnTransportPeerRemoved(void* self, KyNetPeer* peer);
    // Fails with a code: stores it as the last error and goes idle with it.
    void Fail(uint32_t error);
    void ShutDownConnection(bool alsoPartyRoom);
    // Ends local voice capture when voice runs.
    static void EndLocalVoice();
    // A lost connection leaves: offline with the local players when they are
    // kept (back to the current state), else ended by the host.
    void LeaveAfterLostConnection();
    // The host that drops a machine on its own (it stopped answering) tells
    // the other machines at once that the machine's players left.
    void AnnounceDroppedMachine(KyNetPeer* peer, uint8_t reason);
    bool IsOnline() const { return m_sessionType != KYNET_SESSIONTYPE_LOCAL; }
    bool IsLobbyMember(uint64_t userId) const;
    // Starts a join of the game room roomId (search result or join-code data).
    int32_t StartRoomJoin(const KyNetJoinRequestRecord& record, uint64_t roomId, const char* caller);
    void MarkLeavePackets();
    bool AreLeavePacketsAcknowledged();
    void TakeRequestedPropsAsRoomProps();
    void ApplyMemberLimit(bool joined);

    KyNetBase* m_net;
    PlatformOnlineP2P* m_networking;
    PlatformOnlineLobbies* m_lobbies;
    uint64_t m_localId;
    uint32_t m_appId;
    uint64_t m_partyRoomId = 0;
    uint64_t m_gameRoomOwner = 0;
    bool m_inGameRoom = false;
    bool m_hostMigrationAllowed = false;
    bool m_joiningAllowed = true;
    bool m_joinableAppliedValue = false;
    bool m_joinableApplied = false;
    bool m_joinCodesEnabled = false;
    // One pending call per slot: a new call replaces the one still pending.
    uint64_t m_createCall = 0;
    bool m_createForParty = false;
    uint64_t m_enterCall = 0;
    uint64_t m_searchCall = 0;
    bool m_enterForParty = false;
    KyNetJoinRequestRecord m_storedJoinRequest;
    float m_joinRetryTimer = 0.0f;
    bool m_postJoinCodeData = false;
    uint32_t m_joinCode = 0;
    float m_stateTimer = 0.0f;
    float m_leavingTimer = 0.0f;
    float m_lobbyCheckTimer = 0.0f;
    uint32_t m_inviteDialogState = 0;
    // Peers whose time-out is handled at the next update, newest first.
    std::vector<uint64_t> m_peerTimeOuts;
    uint8_t m_leaveTriesLeft = 3;
    KyNetInviteInfo m_inviteInfo;
    std::vector<uint64_t> m_leftWhileJoining;
    std::map<KyNetPeer*, uint32_t> m_leaveMarks;
    // The host's game room members without a player, and how long they waited.
    std::map<uint64_t, float> m_unjoinedMembers;
    // Kicked members, and how long their kick message has left to arrive
    // before they leave the game room.
    std::map<uint64_t, float> m_pendingLobbyKicks;
};
