#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/resource/IKyGameSessionManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameWebService.h"

class IKyGameSessionHooks;
class KyGameSessionMatchMaking;
class KyMetricsManager;
class KyGamePerformance;

// The game settings a session is hosted, searched and read with.
struct KyGameSessionSettingsRecord
{
    int32_t m_gameMode = -1;  // -1: none chosen
    uint32_t m_joinCode = 0;  // 0: none
    bool m_private = false;
};

// The session manager the game runs: the base plus what is particular to this
// game. It writes and reads the game settings as the session's lobby data
// ("gamemode", "versionid", "joincode", "private") and builds the search
// filters from them, so that only machines with the same data version find
// each other; applies game-mode changes and override packages; exchanges the
// players' profiles when peers connect; tracks every local player once with
// the web service; refreshes the host's join code; resends the session pause
// value; and shows the network errors meant for the player. Game thread only.
// Settings and ticks: this file's .cpp; users, messages and errors:
// _users.cpp.
class KyGameSessionManager : public KyGameSessionManagerBase, public IKyGameSessionManager
{
public:
    using SignOutEvents = KyCallbackList<>;
    // (caller value, package id, phase 1-3)
    using OverridePackageEvents = KyCallbackList<int32_t, int32_t, int32_t>;
    using PropertiesEvents = KyCallbackList<IKyNetSessionProps*>;
    // The web-service track request of one local player; the game's is
    // KyGameWebService::TrackUser (tests put a recorder in its place).
    using TrackRequestFactory = KyGameWebService::Call (*)(uint64_t onlineId, bool firstTracked);

    static constexpr uint32_t kDataVersion = 59;
    static constexpr float kPauseResendSeconds = 10.0f;
    static constexpr float kJoinCodeRefreshSeconds = 120.0f;
    static constexpr float kElapsedCap = 10000.0f;
    static constexpr int32_t kNoticeSessionReady = 194;
    static constexpr uint8_t kPauseValueType = 56;
    static constexpr uint8_t kProfileType = 41;
    static constexpr uint8_t kProfileRequestType = 42;
    static constexpr uint8_t kProfileQueryType = 48;
    static constexpr uint8_t kProfileFlagType = 49;

    KyGameSessionManager(KyGameUserManagerBase* users, KyMetricsManager* metrics);
    ~KyGameSessionManager() override;

    // The base's network system with the game's parameters, a fresh settings
    // record and cleared timers; false when there is no network system.
    bool Initialize();
    bool Initialize(IKyNet* net);

    // The host's network frame a joining machine plays back from.
    void SetNetworkFrameBase(uint32_t hostFrame);
    // Made by Initialize, stepped first in every Update; null before.
    KyGameSessionMatchMaking* GetMatchMaking() const { return m_matchMaking; }

    // --- Settings ---
    const KyGameSessionSettingsRecord& GetSettings() const { return m_settings; }
    // The properties this manager hosts or searches with; null before the first.
    IKyNetSessionProps* GetProperties() const { return GetManagerProps(); }
    bool ApplyGameModeChange(int32_t mode);
    bool SetPrivatePropValue(bool isPrivate);
    // The session's "joincode" while in a session; 0 otherwise.
    uint32_t GetJoinCode() const override;
    bool IsPrivateSession() const override { return m_settings.m_private; }
    // The session properties' search filters for the settings.
    void SetSearchFilters(IKyNetSessionProps* props, const KyGameSessionSettingsRecord& settings);
    // lookup3 seeded with the data version over the override package id, then
    // chained through the loaded-data verification registry.
    int32_t GetLocalVersionId() override;
    int32_t GetSessionVersionId(IKyNetSessionProps* props) override;

    // --- Override packages (the loader's three phases) ---
    // Phases 1 and 3 on the game thread, 2 on the loader's worker; a package
    // id equal to the current one does nothing in every phase.
    void ApplyOverridePackage(int32_t value, int32_t packageId, int32_t phase) override;
    uint32_t GetOverridePackageId() const { return m_overridePackageId.load(); }
    uint32_t GetDataVersion() const { return kDataVersion; }
    // The loader's name for the data version (its store keys).
    uint32_t GetNetworkVersion() const override { return kDataVersion; }

    // --- Session pause value (host resends it every 10 s) ---
    // Set by the replication manager's pause messages; cleared when a local
    // player becomes host and when the session ends.
    uint8_t GetPauseState() const { return IsSessionPaused() ? 1 : 0; }
    void SetPauseState(uint8_t value) { StoreSessionPaused(value != 0); }

    // --- What the game plugs in (profiles, notifications, errors) ---
    void SetHooks(IKyGameSessionHooks* hooks) { m_hooks = hooks; }
    void SetTrackRequestFactory(TrackRequestFactory factory) { m_trackFactory = factory; }
    KyMetricsManager* GetMetricsManager() const { return m_metrics; }
    // The game's metrics manager (null none): a started session opens its record there.
    void SetMetricsManager(KyMetricsManager* metrics) { m_metrics = metrics; }
    // The game's performance keeper (null none): a started session has it score damage.
    void SetGamePerformance(KyGamePerformance* performance) { m_performance = performance; }
    size_t GetTrackedUserCount() const { return m_tracked.size(); }
    float GetTimeSinceTrackedUser() const { return m_sinceTracked; }
    float GetTimeSincePlayerLeft() const { return m_sincePlayerLeft; }

    SignOutEvents& GetSignOutList() { return m_signOut; }
    OverridePackageEvents& GetOverridePackageList() { return m_overridePackage; }
    PropertiesEvents& GetPropertiesUpdatedList() { return m_propertiesUpdated; }

    void Update(float dt) override;
    void NotifyUpdatedSessionProperties() override;
    void NotifyPlayerLeaving(IKyNetPlayer* player) override;
    void OnJoinCodeAssigned(uint32_t code, IKyNetSessionProps* props) override;
    void OnJoinCodeCleared() override;

    // Public for the game's tests and the lobby reader; the base calls them.
    void WriteGameSettings(IKyNetSessionProps* props, uint32_t kind, uint32_t visibility, int32_t joinCode,
                           bool isPrivate, int32_t versionId) override;
    void ReadGameSettings() override;
    void DisplayNetworkError() override;
    void HandleNetworkErrorCode(uint32_t oldState, uint32_t newState, uint32_t errorCode) override;
    void OnUserJoinedSession(KyGameUser* user) override;
    void HandlePeerConnectedPlayer(KyGameUser* user) override;
    void HandleGameMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from, IKyNetPlayer* to) override;
    void HandleSystemSignOut() override;
    void ReleaseTrackUserRequests() override;
    // The base's record with the lobby's owner as the platform knows it.
    bool CreateGameSearchResult(KyGameSearchResultRecord& record, IKyNetSessionSearch* search, int32_t index) override;

protected:
    void DefineDefaultRole() override;
    void OnSessionStarted() override;
    void GetUserRole(int32_t& outRole, int32_t& outFlag, KyGameUser* user) override;
    void GetInviteRole(int32_t& outRole, int32_t& outFlag) override;
    void OnGameSessionReady() override;
    // Matchmaking leaves the session that lost its connection, and follows
    // the party leader into its room.
    void OnNetworkConnectionLost(bool) override;
    void StartRemoteJoinSession(int32_t ownerSlot, const void* request) override;

private:
    // One tracked local player; the call is dropped once it is idle, the id
    // stays so that the player is not tracked again.
    struct TrackRecord
    {
        uint64_t m_onlineId = 0;
        KyGameWebService::Call m_call;
    };

    void ApplyModeToProps(IKyNetSessionProps* props, int32_t mode);
    void SetJoinCodeProperty(IKyNetSessionProps* props, uint32_t code);
    void ResendPauseState();
    void UpdateTrackRequests();
    static bool RequestRemoteProfile(void* self, KyGameUser* user);
    static void OnNewHost(void* self, KyGameUserBase* user);
    void CreateMatchMaking();
    // After either Initialize: default settings, a fresh matchmaking and the timers at 0.
    void StartAfterInitialize();
    static void OnApplySettings(void* self, const KyGameSessionSettingsRecord* settings);

    SignOutEvents m_signOut;
    OverridePackageEvents m_overridePackage;
    PropertiesEvents m_propertiesUpdated;
    KyGameSessionMatchMaking* m_matchMaking = nullptr;
    KyMetricsManager* m_metrics = nullptr;
    KyGamePerformance* m_performance = nullptr;
    IKyGameSessionHooks* m_hooks = nullptr;
    TrackRequestFactory m_trackFactory = nullptr;
    KyGameSessionSettingsRecord m_settings;
    std::atomic<uint32_t> m_overridePackageId{0};
    float m_joinCodeTimer = 0.0f;
    float m_pauseResendTimer = 0.0f;
    float m_sinceTracked = 0.0f;
    float m_sincePlayerLeft = 0.0f;
    std::vector<TrackRecord> m_tracked;
};
