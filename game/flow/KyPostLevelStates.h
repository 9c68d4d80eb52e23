#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCallbackList.h"
#include "game/flow/KyRunMissionSubStates.h"

class KyAchievementManager;
class KyLeaderboardManager;
class KyStateStack;
struct KyPostLevelStatsData;
struct KyPostLevelMetricsResults;
struct KyPostLevelUserGrades;
struct KyPostLevelUserStats;

// The three numbers of the speed bonus (all 0 without design values).
struct KySpeedBonusSettings
{
    float scale = 0.0f;
    float fullPercent = 0.0f;
    float startPercent = 0.0f;
};

// After a level: records its end, exchanges profiles, quirk metrics and
// statistics with the peers, shows the results, posts the level score and
// answers peers that ask to join; raises its done event when the results
// screens are done.
class KyPostLevelState : public KyRunMissionSubState
{
public:
    using FillStats = void (*)(void* owner, KyPostLevelStatsData& out);
    using Ready = bool (*)(void* owner);
    static constexpr uint8_t kExchangeContext = 20;
    static constexpr float kHoldReleaseDelay = 5.0f;

    KyPostLevelState(KyGameManager* game, KyMenuManager* menus, KyGameUserManagerBase* users,
                     KyGameSessionManagerBase* sessions);
    ~KyPostLevelState() override;

    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char*) override { Shutdown(); }
    void OnDestroy() override { Shutdown(); }
    bool CanPause(KyMenuManager*) override { return false; }

    void SetLevelResults(const KyLevelResultsData& results) { m_levelResults = results; }
    const KyLevelResultsData& GetLevelResults() const { return m_levelResults; }
    void SetFillStats(void* owner, FillStats fill) { m_fillOwner = owner, m_fillStats = fill; }
    void SetRemoteStatsReceived(void* owner, Ready ready) { m_statsOwner = owner, m_statsReceived = ready; }
    void SetRemoteQuirksReceived(void* owner, Ready ready) { m_quirksOwner = owner, m_quirksReceived = ready; }
    void SetServices(KyMetricsManager* metrics, KyLeaderboardManager* leaderboards, KyAchievementManager* achievements)
    {
        m_metrics = metrics;
        m_leaderboards = leaderboards;
        m_achievements = achievements;
    }
    void SetLevelManager(KyLevelManager* level) { m_level = level; }
    void SetSpeedBonusSettings(const KySpeedBonusSettings& settings) { m_speedBonus = settings; }
    KyCallbackList<>& GetDoneEvent() { return m_done; }

    void ChangeNestedState(const char* name);
    const char* GetNestedStateName() const;
    void ShowResults();
    void CancelLeaderboardRequests();
    // Seconds of the level, rounded half up.
    int32_t GetLevelSeconds() const;
    uint32_t GetBestLeaderboardRank() const { return m_bestRank; }
    float GetLastSpeedBonus() const { return m_lastSpeedBonus; }

    // The bonus for a level of that many seconds against the average time:
    // 0 at or after the start time, rising to (100 x scale - 1) / 99 at the full time.
    static float ComputeSpeedBonus(float seconds, float averageSeconds, const KySpeedBonusSettings& settings);
    // The score a leaderboard takes: the level score, or 0xFFFFFFFF above 32 bits.
    static uint32_t LeaderboardScore(int64_t levelScore);
    // A user's figures and grades of the level as the results screen shows
    // them, from the level's statistics record (a peer's figure that is not a
    // finite number counts as 0).
    static void ReadUserFigures(const KyPostLevelStatsData& stats, int32_t user, KyPostLevelUserStats& figures,
                                KyPostLevelUserGrades& grades);

    // Session messages.
    bool OnRequestBeginJoinMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnExchangeProfileEvent(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    // For the nested states.
    bool AreRemoteStatsReady() const { return m_statsReceived == nullptr || m_statsReceived(m_statsOwner); }
    bool HasRemoteStatsDelegate() const { return m_statsReceived != nullptr; }
    bool AreRemoteQuirksReady() const { return m_quirksReceived == nullptr || m_quirksReceived(m_quirksOwner); }
    KyGameUserManagerBase* GetUsers() const { return m_users; }
    KyGameSessionManagerBase* GetSessions() const { return m_sessions; }
    KyMenuManager* GetMenus() const { return m_menus; }
    bool IsHost() const;
    void SubscribeProfileEvents(bool on);

private:
    void CreateNestedStates();
    void Shutdown();
    void PostLeaderboards(const KyPostLevelStatsData& stats);
    void PollLeaderboards();
    float ComputeBonusForLevel(int32_t seconds) const;
    static void OnUserLeft(void* self, KyGameUserBase* user);
    static void OnRelicChosen(void* self);
    static void RaiseDone(void* self);
    static bool AreRemoteStatsReadyQuery(void* self);

    KyCallbackList<> m_done;
    void* m_fillOwner = nullptr;
    FillStats m_fillStats = nullptr;
    void* m_statsOwner = nullptr;
    Ready m_statsReceived = nullptr;
    void* m_quirksOwner = nullptr;
    Ready m_quirksReceived = nullptr;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
    KyGameUserManagerBase* m_users;
    KyMetricsManager* m_metrics = nullptr;
    KyLeaderboardManager* m_leaderboards = nullptr;
    KyAchievementManager* m_achievements = nullptr;
    KyGameSessionManagerBase* m_sessions;
    KyLevelManager* m_level = nullptr;
    KyStateStack* m_nestedStates = nullptr;
    uint32_t m_leaderboardRequests[4] = {};
    uint32_t m_bestRank = 0xFFFFFFFFu;
    bool m_subscribedToJoinRequests = false;
    bool m_subscribedToProfileEvents = false;
    bool m_entered = false;
    KyLevelResultsData m_levelResults;
    KySpeedBonusSettings m_speedBonus;
    float m_lastSpeedBonus = 0.0f;
};

// After the results: the metrics comparison screen, then the done event with
// (screen skipped, completed, headquarters boss mission, level failed).
class KyPostLevelMetricsState : public KyRunMissionSubState
{
public:
    using FillStats = KyPostLevelState::FillStats;

    KyPostLevelMetricsState(KyGameManager* game, KyMenuManager* menus) : m_game(game), m_menus(menus) {}
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char*) override { Close(); }
    void OnDestroy() override { Close(); }
    bool CanPause(KyMenuManager*) override { return false; }

    // Bytes 0-3 of the value: skipped, failed, completed, headquarters boss mission.
    void SetOutcomeFlags(uint32_t value);
    void SetFillStats(void* owner, FillStats fill) { m_fillOwner = owner, m_fillStats = fill; }
    KyCallbackList<bool, bool, bool, bool>& GetDoneEvent() { return m_done; }
    void EmitDone() { m_done.Invoke(m_outcome[0] != 0, m_outcome[2] != 0, m_outcome[3] != 0, m_outcome[1] != 0); }

private:
    void Close();
    static void OnMenuDone(void* self) { static_cast<KyPostLevelMetricsState*>(self)->EmitDone(); }
    static void FillMetrics(void* self, KyPostLevelMetricsResults& out);

    KyCallbackList<bool, bool, bool, bool> m_done;
    void* m_fillOwner = nullptr;
    FillStats m_fillStats = nullptr;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
    uint8_t m_outcome[4] = {};
    bool m_menuShown = false;
};
