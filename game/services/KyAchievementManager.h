#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/level/IKyAchievementQueue.h"

class KyAchievementNotificationMenuItem;
class KyAchievementTracker;
class KyEntityMessage;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyMetricsManager;
class KyRenderContext;
class KyRenderer;
class PlatformAchievementService;
struct KyGameUserProfile;
template <class T>
class KyEntityMessageReceiver;

// A pending evaluation: a game user index (-1: every eligible local user) and
// the events that asked for it.
struct KyAchievementUpdateRequest
{
    int32_t userIndex = -1;
    uint32_t eventMask = 0;
};

// An achievement's progress for the guide.
struct KyAchievementProgress
{
    KyStringFixed<64> text;
    int32_t percentage = -1;
    bool unlocked = false;
};

struct KyAchievementGuideEntry
{
    KyStringFixed<64> codeName;
    int32_t guideNameId = -1;
    int32_t guideDescriptionId = -1;
};

// Decides when the game's achievements are earned and unlocks them for the
// local game users. Gameplay messages, the level, game states and menus queue
// update requests with event bits; once per game tick the manager evaluates,
// for the users concerned whose profiles are loaded, the trackers that listen
// to those events and whose achievement is known to be locked, unlocks through
// the platform achievement service and announces each unlock with
// "PlayerStatsAchievementUnlocked". In local mode each unlock is also shown by
// the popup, one at a time. The game manager owns the one instance.
class KyAchievementManager : public IKyAchievementQueue
{
public:
    // The request queue holds at most this many requests: requests for a user
    // already queued are merged into its entry.
    static constexpr size_t kMaxQueuedRequests = 16;
    static constexpr size_t kMaxEligibleUsers = 4;

    KyAchievementManager(KyGameUserManagerBase* users, KyGameSessionManagerBase* session, KyMetricsManager* metrics);
    ~KyAchievementManager();
    KyAchievementManager(const KyAchievementManager&) = delete;
    KyAchievementManager& operator=(const KyAchievementManager&) = delete;

    // Requests for every eligible user, and for one user; dropped while disabled.
    void QueueUpdate(uint32_t eventMask) override;
    void QueueEvent(int32_t userIndex, uint32_t eventMask);
    // Once per game tick: the queued requests, then the popup.
    void Tick(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    // Off for good once the beta build is chosen.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetLocalMode(bool local);
    bool IsLocalMode() const;
    // The popup, centred in the view and hidden (made again when one exists).
    void CreateNotificationItem();
    void CreateTrackers();
    void DestroyTrackers();
    void GetGuideEntries(std::vector<KyAchievementGuideEntry>& out) const;
    // False for a negative index, no user, no profile or an unknown code name
    // (out is then left as it was).
    bool GetAchievementProgress(int32_t userIndex, const char* codeName, KyAchievementProgress& out) const;
    // 1 handled, 2 not handled.
    int32_t HandleMessage(KyEntityMessage& message);
    void OnPlayerJoined(KyGameUserBase* user);
    void OnProfileReceived(KyGameUserBase* user);
    // Processes the queued requests (the first step of Tick).
    void Update();

    PlatformAchievementService& GetService() { return *m_service; }
    const std::vector<std::unique_ptr<KyAchievementTracker>>& GetTrackers() const { return m_trackers; }
    KyAchievementNotificationMenuItem* GetNotificationItem() const { return m_popup; }
    size_t GetQueuedRequestCount() const;
    std::vector<KyAchievementUpdateRequest> GetQueuedRequests() const;
    size_t GetPopupQueueSize() const { return m_popupQueue.size(); }
    bool IsMissionCompletePending() const { return m_missionCompletePending; }

private:
    struct EligibleUser
    {
        KyGameUserBase* user = nullptr;
        KyGameUserProfile* profile = nullptr;
        int32_t index = -1;
    };
    struct LevelFacts
    {
        bool inTutorial = false;
        bool inLockboxLevel = false;
        bool levelType1 = false;
    };
    void Queue(int32_t userIndex, uint32_t eventMask);
    size_t CollectEligibleUsers(EligibleUser* out) const;
    static LevelFacts AskLevel();
    void ProcessRequest(const KyAchievementUpdateRequest& request, const LevelFacts& level, const EligibleUser* users,
                        size_t userCount);
    void Evaluate(KyAchievementTracker& tracker, KyGameUserBase* user, KyGameUserProfile* profile, int32_t index,
                  int32_t performanceLevel, uint32_t eventMask, const LevelFacts& level);
    static int32_t QueryPerformanceLevel(int32_t userIndex);
    static KyGameUserProfile* LoadedProfile(const KyGameUserBase* user);
    static void OnPlayerJoinedEvent(void* self, KyGameUserBase* user);
    static void OnPlayerLeavingEvent(void* self, KyGameUserBase* user);
    static void OnProfileReceivedEvent(void* self, class KyGameUser* user);
    void DestroyPopup();

    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_session;
    KyMetricsManager* m_metrics;
    KySmartPointer<KyEntityMessageReceiver<KyAchievementManager>> m_receiver;
    mutable KyCriticalSection m_lock;
    std::vector<KyAchievementUpdateRequest> m_requests;
    std::vector<KyAchievementTracker*> m_popupQueue;
    bool m_missionCompletePending = false;
    std::unique_ptr<PlatformAchievementService> m_service;
    std::vector<std::unique_ptr<KyAchievementTracker>> m_trackers;
    KyAchievementNotificationMenuItem* m_popup = nullptr;
    bool m_enabled = true;
};
