#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/resource/storage/IKyGamePreferencesHost.h"
#include "game/online/IKySessionPauseHost.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetConfig.h"

class IKyNet;
class IKyNetGameInviteSessionData;
class IKyNetPlayer;
class KyGameSessionMessageDispatcher;
class KyGameSessionReplicationManager;
class KyGameUser;
class KyGameUserBase;
class KyGameUserManager;
class KyGameUserManagerBase;
class KyRenderContext;
class KyRenderer;
class PlatformUser;
struct KyNetJoinPlayerEntry;
struct KyNetJoinRequestRecord;

// One session found by a search, as the game keeps it (288 bytes).
struct KyGameSearchResultRecord
{
    uint64_t m_lobbyOwnerId = 0;
    uint64_t m_roomId = 0;
    char m_name[256] = {};  // always terminated
    int32_t m_value = 0;
    uint8_t m_reserved[12] = {};
};
static_assert(sizeof(KyGameSearchResultRecord) == 288, "a search result record is 288 bytes");

// The game's side of the network layer: owns the network system and hears
// every notification of it, creates, searches, joins and leaves sessions,
// adds and removes the local players, keeps the pending network error shown
// at the next update, sends game messages under one send lock and handles
// its own message types 0-9 (the on-hold users and the shared menus). The
// game's session manager derives from it and answers the game-specific
// operations (the protected virtuals below do nothing here). Sessions,
// local players and messages: this file's .cpp and _sessions.cpp and
// _messages.cpp; notifications and the per-frame update: _callbacks.cpp.
// It also answers what the engine's services ask of the session: the
// preferences (users, their events, voice), the session pause agreement
// (messages, host, player events) (_hosts.cpp). The session pause value and
// the override packages are the game's session manager's.
// Game thread only; the sends take the send lock.
class KyGameSessionManagerBase : public IKyNetCallbacks,
                                 public IKyGamePreferencesHost,
                                 public IKySessionPauseHost,
                                 public IKyMenuSessionLink
{
public:
    using UserEvents = KyCallbackList<KyGameUserBase*>;
    // (user, old session index, new session index)
    using SessionIndexEvents = KyCallbackList<KyGameUserBase*, int32_t, int32_t>;
    using SlotEvents = KyCallbackList<int32_t>;
    using InviteEvents = KyCallbackList<const KyNetInviteInfo*>;
    using SessionUsersEvents = KyCallbackList<>;

    static constexpr int32_t kMaxSearchResults = 10;
    static constexpr int32_t kMaxLocalSlots = 6;
    static constexpr uint32_t kConnected = 4;
    // The largest game message a machine accepts.
    static constexpr uint32_t kMaxMessageSize = 1080;
    static constexpr float kOnHoldBroadcastInterval = 5.0f;

    // The user manager may be the engine's plain one (its users then have no
    // platform users or network players); the game's is a KyGameUserManager.
    explicit KyGameSessionManagerBase(KyGameUserManagerBase* users = nullptr);
    ~KyGameSessionManagerBase() override;
    KyGameSessionManagerBase(const KyGameSessionManagerBase&) = delete;
    KyGameSessionManagerBase& operator=(const KyGameSessionManagerBase&) = delete;

    // Creates the network system on the online platform with this manager as
    // its callbacks; false after "Failed to create KyNet system".
    bool Initialize(const KyNetConfig& config);
    // Takes a network system made elsewhere (a test's, or one made on another
    // transport); it is destroyed with this manager.
    bool Initialize(IKyNet* net);
    bool IsInitialized() const { return m_initialized; }
    IKyNet* GetNetworkSystem() const { return m_net; }
    // Installs the on-hold delegates into the user manager (and takes them
    // from the previous one).
    void SetUserManager(KyGameUserManagerBase* users);
    KyGameUserManager* GetUserManager() const { return m_users; }
    // The game's dispatcher, which received game messages go to: this
    // manager's own unless another is set.
    void SetDispatcher(KyGameSessionMessageDispatcher* dispatcher);
    KyGameSessionMessageDispatcher* GetDispatcher() const { return m_dispatcher; }
    // The session's entity replication: owned, published in the game
    // services while no other is, hears the dispatcher's replication types
    // and is ticked in fixed 1/60 s steps by Update.
    KyGameSessionReplicationManager* GetReplicationManager() const { return m_replication; }
    // The debug overlay drawn over each frame (off unless switched on): the
    // replication's entities, frames, delays and pings.
    void SetDebugOverlayEnabled(bool enabled) { m_debugOverlay = enabled; }
    bool IsDebugOverlayEnabled() const { return m_debugOverlay; }
    void RenderDebugOverlay(KyRenderer* renderer, KyRenderContext* context) const;

    // --- Queries ---
    bool IsNetworkSessionActive() const override;
    // True without a network system.
    bool IsNetworkHost() const override;
    // The session's join code (0: none, or no session).
    virtual uint32_t GetJoinCode() const { return 0; }
    // The game settings' private flag of the session hosted or joined.
    virtual bool IsPrivateSession() const { return false; }
    // 0 idle (or no network system), 1 busy, 2 lobby, 3 game.
    int32_t GetSessionStatus() const;
    bool IsNetworkBusy() const;
    bool IsPlatformSessionReady() const { return true; }
    bool IsLocalSlotInSession(int32_t slot) const;
    // The host's network player as the network layer names it; null without one.
    virtual IKyNetPlayer* GetHostPlayer() const;
    IKyNetPlayer* GetCachedFirstLocalPlayer() const { return m_firstLocalPlayer; }
    int32_t GetOwnerSlot() const { return m_ownerSlot; }
    uint32_t GetLocalSlotMask() const { return m_localSlotMask; }
    int32_t GetPendingNetworkError() const { return m_pendingError; }
    void SetPendingNetworkError(int32_t error) { m_pendingError = error; }
    uint32_t GetConnectionLevel() const { return m_connectionLevel; }
    int32_t GetSearchResultCount() const { return m_searchResultCount; }
    const KyGameSearchResultRecord* GetSearchResult(int32_t index) const;
    bool IsSearchComplete() const { return m_searchComplete; }
    bool IsSessionStarting() const { return m_sessionStarting; }
    bool IsInGamePlay() const { return m_inGamePlay; }
    const KyUuid& GetSessionGuid() const { return m_sessionGuid; }
    void NewSessionGuid();
    void GetInviteInfo(KyNetInviteInfo& out) const;
    void SetInviteInfo(const KyNetInviteInfo& info);
    bool HasInvite() const { return m_hasInvite; }
    void ClearHasInvite() { m_hasInvite = false; }
    void SetJoinCodeSessionData(uint64_t roomId) { m_joinCodeRoomId = roomId; }
    const char* GetServicePathPrefix() override { return m_servicePathPrefix.CStr(); }
    const char* GetServiceHost(bool& outSecure) override;
    // The next update in a session sends the on-hold mask.
    void ForceBroadcastOnHold() { m_onHoldBroadcastTimer = kOnHoldBroadcastInterval; }

    // --- Session operations (0 success, 1 failure) ---
    int32_t CreateLocalSession(int32_t slot);
    int32_t CreateLocalNetworkSession(int32_t slot);
    int32_t CreateOnlineSession(int32_t slot, uint32_t visibility);
    int32_t CreateNetworkSession(int32_t slot, uint32_t kind, uint32_t visibility);
    int32_t AddLocalPlayerToSession(int32_t slot);
    int32_t RemoveLocalPlayerFromSession(int32_t slot, uint32_t leaveType);
    int32_t LeaveSession(uint32_t leaveType);
    int32_t StartSessionLobby();
    int32_t StartingSession();
    bool StartSessionSearch(int32_t slot, uint32_t searchKind, int32_t value, bool flag, int32_t versionId);
    int32_t JoinOnlineSession(int32_t slot, int32_t resultIndex);
    int32_t JoinMPSession(int32_t slot, IKyNetSessionSearch* search);
    int32_t JoinSessionWithJoinCodeSessionData(int32_t slot);
    int32_t JoinInvitedSession(int32_t slot);
    // Before a join: a local session becomes an online one.
    void JoinAsOnlineSession();
    bool DetermineHasInvite(int32_t slot, const char* commandLine);
    // The invited session's data (its published key/value pairs and the
    // inviter's name), fetched before the join: the query (0 success, 1
    // failure; data still held is released first), the poll (true with the
    // data once it is ready or has failed) and the release.
    int32_t QueryGameInviteSessionData(const KyNetInviteInfo& invite);
    bool IsGameInviteSessionDataAvailable(IKyNetGameInviteSessionData*& out) const;
    void ReleaseGameInviteSessionData();
    // Appends a joining player to a join request; false (and the request
    // unchanged) when it already holds the five the network layer carries.
    static bool AppendJoinPlayer(KyNetJoinRequestRecord& record, const KyNetJoinPlayerEntry& entry);

    // --- On-hold users (messages 0-3) ---
    bool RequestOnHoldProfileStatus(uint32_t serial);
    bool InformOnHoldProfileStatus(uint32_t serial, uint8_t mask);
    bool KickOnHoldUser(KyGameUser* user);
    void HandleKickOnHoldUserMessage(int32_t gameUserIndex);
    // The host tells a joining machine (through one of its players) that its
    // join is refused, with the reason (message 10, reliable, once per
    // machine); the joining machine's join operation leaves the session and
    // says why. True when the message went out.
    bool RefuseJoin(IKyNetPlayer* player, uint8_t reason);
    // The reason of a refusal (message 10); 0 for any other message or a
    // short one. Whether the host sent it is the caller's test.
    static uint8_t ReadJoinRefusal(const uint8_t* message);

    // --- Sending (the header's size field says how many bytes go out) ---
    // From the sender, or the cached first local player without one, to all,
    // one player or the host; true when the network layer took it.
    virtual bool BroadcastMessage(IKyNetPlayer* sender, const void* message, uint32_t sendFlags);
    // The menus' send: a whole menu message from the network player of a game
    // user to every peer, reliably and in order (flags 3). False without that
    // user's network player, or when the header's size is not the size given.
    bool BroadcastFromUser(const KyGameUserBase* from, const uint8_t* message, uint32_t size) override;
    virtual bool SendMessageToPlayer(IKyNetPlayer* sender, IKyNetPlayer* receiver, const void* message,
                                     uint32_t sendFlags);
    bool SendMessageToHost(IKyNetPlayer* sender, const void* message, uint32_t sendFlags);

    // --- Per frame ---
    // Runs the network system (which delivers the notifications), shows the
    // pending error and broadcasts the on-hold mask every 5 s.
    virtual void Update(float dt);

    // --- Notifications of the network layer ---
    void NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* data, uint32_t size) override;
    void NotifyGameSearchComplete(IKyNetSessionSearch* search, uint32_t error) override;
    void NotifyNewHost(IKyNetPlayer* player) override;
    void NotifyPlayerJoined(IKyNetPlayer* player) override;
    void NotifyPeerConnectedPlayer(IKyNetPlayer* player) override;
    void NotifyPlayerLeaving(IKyNetPlayer* player) override;
    void NotifyPeerRemoved(KyNetPeer* peer) override;
    void NotifyStateChange(uint32_t oldState, uint32_t newState, uint32_t errorCode) override;
    void NotifyInviteReceived(const KyNetInviteInfo& invite) override;
    void NotifySignOut() override;
    void NotifyUpdatedSessionProperties() override;
    void NotifyConnectionLevelChange(uint32_t level) override;
    void GetUserRoleValues(int32_t slot, int32_t& outRole, int32_t& outFlag) override;
    void NotifyLocalPlayerAdded(IKyNetPlayer* player, int32_t slot);
    void NotifyRemoteJoinSession(const void* request);
    // The network layer's word that the party leader moved to a game room.
    void NotifyRemoteJoinSession(uint64_t roomId, int32_t challengeKey) override;
    void NotifyGameSessionReady();
    PlatformUser* GetPlatformUserOfLocalSlot(int32_t slot) const;
    PlatformUser* FindPlatformUserByOnlineId(uint64_t id) const;

    // --- Event lists ---
    UserEvents& GetPlayerJoinedList() { return m_playerJoined; }
    UserEvents& GetPlayerLeavingList() { return m_playerLeaving; }
    UserEvents& GetPlayerLeftList() { return m_playerLeft; }
    UserEvents& GetNewHostList() { return m_newHost; }
    SessionIndexEvents& GetSessionIndexChangedList() { return m_sessionIndexChanged; }
    SlotEvents& GetLocalUserSlotList() { return m_localUserSlot; }
    UserEvents& GetPeerConnectedList() { return m_peerConnected; }
    InviteEvents& GetGameInviteList() { return m_gameInvite; }
    // Heard at the end of an update in which the session's active users
    // changed: a user joined (came off hold) or left, or another user took
    // an index.
    SessionUsersEvents& GetSessionUsersChangedList() { return m_sessionUsersChanged; }

    // --- Preferences (KyGameSessionManagerBase_hosts.cpp) ---
    // The game's play mode: (owner) answers it, -1 while none is chosen.
    using PlayModeQuery = int32_t (*)(const void* owner);
    void SetPlayModeSource(PlayModeQuery query, const void* owner);
    uint32_t GetPlayMode() const override;
    int32_t GetNumLocalUsers() const override;
    int32_t GetNumUserSlots() const override;
    KyGameUserBase* GetLocalGameUser(int32_t slot) const override;
    KyGameUserBase* GetActiveGameUser(int32_t index) const override;
    int32_t GetLocalSlotOfUser(const KyGameUserBase* user) const override;
    bool GetPlatformUserId(const KyGameUserBase* user, uint64_t& id) const override;
    int32_t GetSessionPlayerIndex(const KyGameUserBase* user) const override;
    bool GetNetworkPlayer(const KyGameUserBase* user, uint64_t& onlineId, bool& isLocal) const override;
    KyGameUserEventList* GetUserChangedEvents() override;
    KyGameUserEventList* GetPlayerJoinedEvents() override { return &m_playerJoined; }
    KyGameUserEventList* GetPlayerLeavingEvents() override { return &m_playerLeaving; }
    KyGameUserEventList* GetPlayerLeftEvents() override { return &m_playerLeft; }
    bool IsVoiceChatAvailable() const override;
    // Mutes or unmutes the session player with the online id.
    void SetPlayerMuting(uint64_t onlineId, bool mute) override;
    void SetVoiceChatEnabled(bool enabled) override;
    void SetPushToTalk(bool enabled) override;

    // --- Session pause agreement ---
    // The session-wide pause value: set by the host through the replication
    // manager's type 56, which every machine applies at playback.
    bool IsSessionPaused() const override;
    void SetSessionPaused(bool paused) override;
    void SendMessage(const uint8_t* message, uint32_t size, int32_t target, uint32_t sendFlags) override;
    void AddMessageHandler(uint8_t type, void* object, MessageHandler handler) override;
    void RemoveMessageHandler(uint8_t type, void* object, MessageHandler handler) override;
    UserListeners& GetPeerConnectedPlayerListeners() override { return m_peerConnected; }
    UserListeners& GetPlayerLeavingListeners() override { return m_playerLeaving; }
    UserListeners& GetNewHostListeners() override { return m_newHost; }

protected:
    // Stores the session's pause value without sending it.
    void StoreSessionPaused(bool paused);
    // The properties this manager wrote last (hosting, searching, updates); null before.
    IKyNetSessionProps* GetManagerProps() const { return m_props; }

    // --- What the game's session manager answers (nothing here) ---
    virtual int32_t GetLocalVersionId() { return 0; }
    virtual void DisplayNetworkError() {}
    virtual void DefineDefaultRole() {}
    virtual void ReleaseTrackUserRequests() {}
    virtual void OnSessionStarted() {}
    virtual void GetUserRole(int32_t& outRole, int32_t& outFlag, KyGameUser*)
    {
        outRole = -1;
        outFlag = 1;
    }
    virtual void GetInviteRole(int32_t& outRole, int32_t& outFlag)
    {
        outRole = -1;
        outFlag = 1;
    }
    virtual void OnUserEnteredGamePlay(KyGameUser*) {}
    virtual void OnUserLeftGamePlay(KyGameUser*) {}
    // Every game message the base does not handle itself; here: the dispatcher.
    virtual void HandleGameMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from, IKyNetPlayer* to);
    virtual void OnUserJoinedSession(KyGameUser*) {}
    virtual void HandlePeerConnectedPlayer(KyGameUser*) {}
    virtual void OnGameSessionReady() {}
    virtual void HandleSystemSignOut() {}
    virtual void HandleNetworkErrorCode(uint32_t, uint32_t, uint32_t) {}
    virtual void WriteGameSettings(IKyNetSessionProps*, uint32_t /*kind*/, uint32_t /*visibility*/, int32_t /*value*/,
                                   bool /*flag*/, int32_t /*versionId*/)
    {
    }
    virtual void ReadGameSettings() {}
    // Turns the search's result into a record; false: not taken
    // (KyGameSessionManagerBase_search.cpp).
    virtual bool CreateGameSearchResult(KyGameSearchResultRecord& record, IKyNetSessionSearch* search, int32_t index);
    virtual void OnNetworkConnectionLost(bool) {}
    virtual void StartRemoteJoinSession(int32_t /*ownerSlot*/, const void* /*request*/) {}
    virtual int32_t GetSessionVersionId(IKyNetSessionProps*) { return 0; }
    // The results of a finished search: how many, and whether one is valid
    // (a room whose lobby data matched).
    virtual int32_t GetSearchResultTotal(IKyNetSessionSearch* search);
    virtual bool IsSearchResultValid(IKyNetSessionSearch* search, int32_t index);
    // The search with the result of that room id chosen for the join, or null.
    virtual IKyNetSessionSearch* FindSearchResultByRoomId(IKyNetSessionSearch* search, uint64_t roomId);

private:
    // Messages 0-9 on receipt (KyGameSessionManagerBase_messages.cpp).
    bool HandleOwnMessage(uint8_t type, const uint8_t* data, uint32_t size, IKyNetPlayer* from, IKyNetPlayer* to);
    void HandleMenuMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from);
    static bool OnHoldRequestStatus(void* self, uint32_t serial);
    static bool OnHoldInformStatus(void* self, uint32_t serial, uint8_t mask);
    static bool OnHoldKickUser(void* self, KyGameUser* user);
    void BroadcastOnHoldMask();
    // Sessions (KyGameSessionManagerBase_sessions.cpp).
    void ReassignOwnerSlot(int32_t removedSlot);
    bool RecreateSessionProps();
    KyGameUser* FindSignedInLocalUser(int32_t slot) const;
    int32_t BuildJoinRecord(KyNetJoinRequestRecord& record);
    bool HasUsableConnection(const char* function);
    void DestroySearch();
    static void OnSearchDestroyed(void* self, IKyNetSessionSearch* search);
    // Callbacks (KyGameSessionManagerBase_callbacks.cpp).
    void MapErrorCode(uint32_t errorCode, bool ending);
    void ForEachLocalUser(void (KyGameSessionManagerBase::*hook)(KyGameUser*));
    IKyNetPlayer* ResolveSender(const char* function, IKyNetPlayer* sender) const;
    // The pause handlers, override package listeners and the rest of what
    // the engine's services keep here (KyGameSessionManagerBase_hosts.cpp).
    struct Hosts;
    void CreateHosts();
    void DestroyHosts();
    static bool DispatchToPauseHandler(void* record, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    void CreateReplication();
    void DestroyReplication();
    void UpdateReplication(float dt);
    void UpdateSessionUsers();
    static void OnReplicationNewHost(void* self, KyGameUserBase* user);
    static void OnReplicationPlayerLeaving(void* self, KyGameUserBase* user);
    bool SendLocked(const char* function, IKyNetPlayer* sender, IKyNetPlayer* receiver, const void* message,
                    uint32_t sendFlags);

    UserEvents m_playerJoined;
    UserEvents m_playerLeaving;
    UserEvents m_playerLeft;
    UserEvents m_newHost;
    SessionIndexEvents m_sessionIndexChanged;
    SlotEvents m_localUserSlot;
    UserEvents m_peerConnected;
    InviteEvents m_gameInvite;
    SessionUsersEvents m_sessionUsersChanged;
    // The active user of each index as the last update saw it.
    static constexpr int32_t kWatchedUsers = 8;
    const KyGameUserBase* m_sessionUsers[kWatchedUsers] = {};

    KyGameUserManagerBase* m_userSeats = nullptr;
    KyGameUserManager* m_users = nullptr;  // the same manager, when it is the game's
    Hosts* m_hosts = nullptr;
    IKyNet* m_net = nullptr;
    KyGameSessionMessageDispatcher* m_dispatcher = nullptr;
    KyGameSessionReplicationManager* m_replication = nullptr;
    float m_replicationStep = 0.0f;  // time not yet taken by whole replication steps
    bool m_debugOverlay = false;
    int32_t m_ownerSlot = -1;
    uint32_t m_localSlotMask = 0;
    KyUuid m_sessionGuid;
    IKyNetSessionProps* m_props = nullptr;
    int32_t m_pendingError = 0;
    IKyNetSessionSearch* m_search = nullptr;
    int32_t m_searchResultCount = 0;
    KyGameSearchResultRecord m_searchResults[kMaxSearchResults];
    IKyNetPlayer* m_firstLocalPlayer = nullptr;
    KyStringFixed<64> m_servicePathPrefix;
    float m_startupCredit = 1.0f;
    float m_onHoldBroadcastTimer = 0.0f;
    uint32_t m_connectionLevel = kConnected;
    uint64_t m_joinCodeRoomId = 0;
    KyNetInviteInfo m_inviteInfo;
    IKyNetGameInviteSessionData* m_inviteSessionData = nullptr;
    bool m_initialized = false;
    bool m_sessionStarting = false;
    bool m_inGamePlay = false;
    bool m_searchComplete = false;
    bool m_hasInvite = false;
    // Held around each single send, so that no two senders interleave their
    // writes into a peer's outgoing packet; a handler may send again.
    KyCriticalSection m_sendLock;
};
