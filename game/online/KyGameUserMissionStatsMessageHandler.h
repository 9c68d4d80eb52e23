#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KySmartPointer.h"

class KyEntityMessage;
class KyGameUserBase;
class KyGameUserManager;
struct KyGameUserProfile;
template <class T>
class KyEntityMessageReceiver;

// What "InformBeginPostLevel" carries: the end record of the level that just
// finished. The post-level state sends it; the statistics handler reads it.
struct KyPostLevelBeginMessageData
{
    uint64_t levelScore = 0;
    bool hqLevelCompleted = false;
    bool ignore = false;  // the level counts for nothing (the tutorial)
    bool notStandardLevel = false;
    bool failed = false;
    int32_t reserved[2] = {};
    float aggressionTime = 0.0f;
};

// The fields of one mission statistics record that the handler counts into.
struct KyMissionStatsFields
{
    uint32_t* lootSecured = nullptr;
    uint32_t* specialLootSecured = nullptr;
    uint32_t* objectivesCompleted = nullptr;
    uint32_t* objectivesFailed = nullptr;
    int64_t* totalLevelTime = nullptr;
    int64_t* standardLevelTime = nullptr;
    uint32_t* levelsCompleted = nullptr;
    uint32_t* hqLevelsCompleted = nullptr;
    uint32_t* levelsFailed = nullptr;
    uint32_t* failStreak = nullptr;
    float* baseAggressionTime = nullptr;
};

// Everything of one profile that the handler changes: the current mission
// record ("curmissionstats") and the level-start one ("lsmissionstats"), the
// lifetime loot and objective pairs, the profile's own base aggression time
// and its time in the current level (seconds).
struct KyMissionStatsProfileFields
{
    KyMissionStatsFields records[2];
    uint32_t* lifetimeLoot[2] = {nullptr, nullptr};
    uint32_t* lifetimeObjectives[2] = {nullptr, nullptr};
    float* baseAggressionTime = nullptr;
    float levelTime = 0.0f;
};

// The game's aggression settings that move a profile's base aggression time
// at a level's end: seconds added for a completed HQ level, the percentage
// lost for a failed level, and the largest time.
struct KyMissionStatsAggression
{
    float increase = 30.0f;
    float lossPercent = 50.0f;
    float maximum = 2000.0f;
};

// How the handler reaches what lies above the session layer: the profile's
// fields, the user index that a committed lockbox names, and the game's
// aggression settings. The profile side installs it; without it nothing is
// counted into profiles.
struct KyMissionStatsProfileLink
{
    bool (*getFields)(KyGameUserProfile& profile, KyMissionStatsProfileFields& fields) = nullptr;
    // The user index of an "InformCommitLockbox" message; -1 when it names none.
    int32_t (*getCommittedUser)(const KyEntityMessage& message) = nullptr;
    // False when the game has no AI director settings.
    bool (*getAggression)(KyMissionStatsAggression& aggression) = nullptr;
};

// The per-user mission statistics handler: it hears the entity messages that
// count each user's mission statistics (loot secured, objectives ended, the
// end of each level) and writes them into every active user's profile. The
// game user manager makes it with itself, subscribes it after construction,
// unsubscribes it before deleting it. Objective results may arrive from any
// thread: they are counted under the lock and moved into the profiles on the
// game thread at "PostTick".
class KyGameUserMissionStatsMessageHandler
{
public:
    explicit KyGameUserMissionStatsMessageHandler(KyGameUserManager* users);
    ~KyGameUserMissionStatsMessageHandler();
    KyGameUserMissionStatsMessageHandler(const KyGameUserMissionStatsMessageHandler&) = delete;
    KyGameUserMissionStatsMessageHandler& operator=(const KyGameUserMissionStatsMessageHandler&) = delete;

    static void InstallProfileLink(const KyMissionStatsProfileLink* link) { s_link = link; }

    // Subscribes the receiver to "PostTick", "InformCommitLockbox",
    // "InformBeginPostLevel" and "InformEndCurrentObjective", or takes it off.
    void Subscribe();
    void Unsubscribe();
    bool IsStarted() const { return m_subscribed; }
    KyGameUserManager* GetUserManager() const { return m_users; }

    // The aggression settings used at a level's end; null (the default) reads
    // the game's through the profile link.
    void SetAggressionSettings(const KyMissionStatsAggression* settings) { m_aggression = settings; }

    // 1 for the four messages it knows, 2 for others.
    int32_t HandleMessage(KyEntityMessage& message);

    // The objective results counted since the last "PostTick".
    int32_t GetPendingSucceeded();
    int32_t GetPendingFailed();

private:
    void OnCommitLockbox(const KyEntityMessage& message);
    void OnEndObjective(const KyEntityMessage& message);
    void OnPostTick();
    void OnBeginPostLevel(const KyEntityMessage& message);
    bool FieldsOfUser(int32_t index, KyMissionStatsProfileFields& fields) const;

    static inline const KyMissionStatsProfileLink* s_link = nullptr;

    KyGameUserManager* m_users = nullptr;
    KySmartPointer<KyEntityMessageReceiver<KyGameUserMissionStatsMessageHandler>> m_receiver;
    const KyMissionStatsAggression* m_aggression = nullptr;
    KyCriticalSection m_lock;
    int32_t m_succeeded = 0;
    int32_t m_failed = 0;
    bool m_subscribed = false;
};
