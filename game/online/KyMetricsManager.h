#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/online/KyMetricsRecords.h"

class IKyMetricsGameLink;
class KyEntityMessage;
class KyGameUserBase;
class KyGameUserManagerBase;
template <class T>
class KyEntityMessageReceiver;

// An active level modifier as the level hands it to BeginLevel: the key and
// name of its entry in the level-modifier library.
struct KyMetricsLevelModifier
{
    uint32_t key = 0;
    const char* name = "";
};

// Collects gameplay metrics on this machine while people play: sessions,
// missions, levels, players and what hangs off them, linked by record ids. The
// running session, level and four player records are kept apart and stored
// when they finish. After each recorded level the stored records are cached,
// enciphered, on disk; at a session's end the host uploads them as a text of
// CSV tables to the object store. Owned by the game manager; game thread only,
// except the jobs it queues on the resource creator's worker.
class KyMetricsManager
{
public:
    static constexpr int32_t kMaxPlayers = 4;
    static constexpr int32_t kTextVersion = 26;
    static constexpr uint32_t kTextBufferSize = 1048576;
    static constexpr const char* kCachePath = "cache/metrics/cached_metrics.bin";
    static constexpr float kLoaderTimeoutSeconds = 15.0f;

    class SessionCacheWriter;
    class SessionNetworkWriter;
    class InterruptedSessionNetworkWriter;
    class RemoteEnableMetricsLoader;
    class AveragePlayerMetricsLoader;

    // Both may be null: the parts that need them are then skipped.
    KyMetricsManager(KyGameUserManagerBase* userManager, IKyMetricsGameLink* link = nullptr);
    ~KyMetricsManager();
    KyMetricsManager(const KyMetricsManager&) = delete;
    KyMetricsManager& operator=(const KyMetricsManager&) = delete;

    // --- Records and their lifecycle ---
    void BeginSession();
    void FinishSession();
    void EndSession(bool upload);
    bool HasOpenSession() const { return m_currentSession.id != 0; }
    KyUuid GetCurrentSessionUuid() const;
    void BeginMission(bool startedHere);
    void EndMission(bool ended, bool result);
    void BeginLevel(bool startFlag, bool startFlag2, int32_t missionKillCount,
                    const std::vector<KyMetricsLevelModifier>& modifiers);
    void AddPlayerToLevel(int32_t slot, KyGameUserBase* user);
    void StorePlayerRecord(int32_t slot);
    void EndLevel(bool record, bool succeeded, int32_t playTimeSeconds);
    void ExcludeCurrentLevel();
    bool IsCurrentLevelExcluded() const { return m_currentLevel.recordable && m_currentLevel.excluded; }
    void TickPlayers(float dt, bool paused);
    void SetPlayersLevelManagerTime(float value);
    void ClearAllRecords();

    KyPlayerMetrics* GetPlayerStats(int32_t slot);
    KyQuirkMetrics* GetQuirkMetrics(int32_t slot);
    const KyAveragePlayerMetrics* GetUserStats(int32_t playerCount) const;
    const KyLevelMetrics& GetCurrentLevel() const { return m_currentLevel; }
    const KyGlobalAverageMetrics& GetGlobalMetrics() const { return m_globalMetrics; }

    const KySessionMetrics* FindSessionOfLevel(uint32_t levelId) const;
    const KyLevelMetrics* FindLevelOfPlayer(uint32_t playerId) const;
    const KyPlayerMetrics* FindPlayerOfBoost(uint32_t boostId) const;
    uint32_t NextBoostId() const;
    uint32_t NextBoostModifierId() const;
    uint32_t NextWeaponId() const;

    // The build stamp the sessions carry ("Dec 14 2026 12:00:00" form).
    static std::string GetBuildStamp();
    // The stamp as a session carries it: "%s_override_%d" with an override package.
    static std::string MakeBuildName(const char* stamp, int32_t overridePackageId);

    // --- Text ---
    // The stored records as the version line and ten CSV tables; the length
    // written (without the closing zero byte), 0 on failure.
    int32_t WriteMetricsToBuffer(char* buffer, uint32_t capacity);

    // --- Messages ---
    void SubscribeMessages();
    void UnsubscribeMessages();
    // 1 handled, 2 not handled, 0 refused.
    int32_t HandleMessage(KyEntityMessage& message);

    // --- Cache, upload and remote data ---
    void BeginWriteMetricsToCache();
    void BeginWriteMetricsToNetwork();
    void ClearCachedMetrics();
    void BeginLoadRemoteData();
    void BeginLoadRemoteEnableMetrics();
    // Parses the average player metrics and takes them in; false for a null
    // or unreadable text (nothing then changes).
    bool SetAveragePlayerMetricsData(const char* text, size_t length);
    // Shutdown: lets go of the receiver.
    void Release();
    bool IsRemoteMetricsEnabled() const { return m_remoteMetricsEnabled.load(); }
    // How long the start-up loaders wait for the store.
    void SetLoaderTimeout(float seconds) { m_loaderTimeoutSeconds = seconds; }

    // The stored tables (read by the text writer and tests).
    std::vector<KySessionMetrics> m_sessions;
    std::vector<KyMissionMetrics> m_missions;
    std::vector<KyLevelMetrics> m_levels;
    std::vector<KyPlayerMetrics> m_players;
    std::vector<KyObjectiveMetrics> m_objectives;
    std::vector<KyBoostMetrics> m_boosts;
    std::vector<KyBoostModifierMetrics> m_boostModifiers;
    std::vector<KyWeaponMetrics> m_weapons;
    std::vector<KyDeathMetrics> m_deaths;
    std::vector<KyMothershipPurchaseMetrics> m_mothershipPurchases;
    std::vector<KyAchievementUnlockMetrics> m_achievementUnlocks;

    KySessionMetrics m_currentSession;
    KyMissionMetrics m_currentMission;
    KyLevelMetrics m_currentLevel;
    KyPlayerMetrics m_playerRecords[kMaxPlayers];
    KyQuirkMetrics m_quirkMetrics[kMaxPlayers];
    KyAveragePlayerMetrics m_averagePlayerMetrics[kMaxPlayers];
    KyGlobalAverageMetrics m_globalMetrics;
    bool m_averageDefaultsApplied = false;
    std::map<uint32_t, KyWeaponMetrics> m_weaponDamage;
    std::vector<std::string> m_weaponNames;

    std::atomic<bool> m_remoteMetricsEnabled{false};
    bool m_cacheMetricsEnabled = true;
    bool m_metricsConsent = true;

private:
    bool IsHost() const;
    int32_t GetUserIndex(const KyGameUserBase* user) const;
    std::string DifficultyNameOfSlot(int32_t slot) const;
    void AddPlayerBoosts(int32_t slot, KyGameUserBase* user);
    void DetachReceiver();
    void QueueRemoteLoader(bool averages);

    KyGameUserManagerBase* m_userManager;
    IKyMetricsGameLink* m_link;
    KyEntityMessageReceiver<KyMetricsManager>* m_receiver = nullptr;
    float m_loaderTimeoutSeconds = kLoaderTimeoutSeconds;
};
