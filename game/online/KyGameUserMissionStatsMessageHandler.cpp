/*
 * Turns entity messages about loot, objectives and level ends into changes to the profiles of
 * active users. HandleMessage sorts the messages by id, and the handlers reach a profile through
 * FieldsOfUser, which has the installed link fill in pointers to its counters. A null counter is
 * skipped, so a profile need not offer all of them. Objective results take a detour: they wait in
 * two locked counts until the next "PostTick", while loot and level ends are written at once.
 */
#include "game/online/KyGameUserMissionStatsMessageHandler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/IKyProfileQueries.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyObjectiveMessageData.h"

namespace
{
constexpr uint32_t kStatsMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kStatsMsgCommitLockbox = KyHash::Compute("InformCommitLockbox");
constexpr uint32_t kStatsMsgBeginPostLevel = KyHash::Compute("InformBeginPostLevel");
constexpr uint32_t kStatsMsgEndObjective = KyHash::Compute("InformEndCurrentObjective");
// Subscribe and Unsubscribe both walk this table, so the two cannot drift apart. A new message
// needs an entry here and a branch in HandleMessage.
constexpr uint32_t kStatsMessages[] = {kStatsMsgPostTick, kStatsMsgCommitLockbox, kStatsMsgBeginPostLevel,
                                       kStatsMsgEndObjective};
constexpr int32_t kStatsHandled = 1;
constexpr int32_t kStatsNotHandled = 2;
constexpr int32_t kObjectiveSucceeded = 2;
constexpr int32_t kObjectiveFailed = 3;

// Adds a signed count to an unsigned counter without wrapping either way.
void StatsAdd(uint32_t* counter, int64_t amount)
{
    if (counter == nullptr)
        return;
    // The sum is made in 64 bits and then limited: 3 with -5 added gives 0, and 4294967290 with 10
    // added stops at 4294967295.
    const int64_t sum = std::clamp<int64_t>(int64_t(*counter) + amount, 0, int64_t(UINT32_MAX));
    *counter = uint32_t(sum);
}

// The test subtracts from the maximum because signed overflow is undefined and could not be
// detected after the addition.
void StatsAddTime(int64_t* counter, int64_t amount)
{
    if (counter == nullptr)
        return;
    *counter = amount > 0 && *counter > INT64_MAX - amount ? INT64_MAX : *counter + amount;
}

// The level time in whole seconds, rounded half up; a time that is not a
// number or is negative counts as 0, and one past the counter's range as its top.
int64_t StatsLevelSeconds(float levelTime)
{
    // 89.5 becomes 90 and 89.4 becomes 89. The test below is written as "not greater" so that a
    // value that is not a number, which fails every comparison, also ends as 0.
    const double t = double(levelTime) + 0.5;
    if (!(t > 0.0))
        return 0;
    // Converting a double beyond the integer's range is undefined; this bound lies just under the
    // largest 64-bit value.
    if (t >= 9.2e18)
        return INT64_MAX;
    return int64_t(t);
}

// Each failed level lengthens the fail streak, and only a completed HQ level ends it: after two
// failures an ordinary success leaves it at 2. Level time is added for failed and completed levels
// alike.
void StatsEndLevel(KyMissionStatsFields& record, const KyPostLevelBeginMessageData& end, int64_t seconds)
{
    if (end.failed)
    {
        StatsAdd(record.levelsFailed, 1);
        StatsAdd(record.failStreak, 1);
    }
    else
    {
        if (!end.notStandardLevel)
            StatsAdd(record.levelsCompleted, 1);
        if (end.hqLevelCompleted)
        {
            StatsAdd(record.hqLevelsCompleted, 1);
            if (record.failStreak != nullptr)
                *record.failStreak = 0;
        }
        // An infinite time would stay in the sum for good, so only finite times above zero are
        // added.
        if (record.baseAggressionTime != nullptr && end.aggressionTime > 0.0f && std::isfinite(end.aggressionTime))
            *record.baseAggressionTime += end.aggressionTime;
    }
    StatsAddTime(record.totalLevelTime, seconds);
    if (!end.notStandardLevel)
        StatsAddTime(record.standardLevelTime, seconds);
}
}  // namespace

KyGameUserMissionStatsMessageHandler::KyGameUserMissionStatsMessageHandler(KyGameUserManager* users) : m_users(users)
{
}

// The owner is cleared before the receiver is destroyed or let go, so a receiver that lives on a
// little longer does not point at a deleted handler.
KyGameUserMissionStatsMessageHandler::~KyGameUserMissionStatsMessageHandler()
{
    Unsubscribe();
    if (m_receiver != nullptr)
    {
        m_receiver->SetOwner(nullptr);
        if (m_receiver->IsAlive() && KyEntityMgr::PeekInstance() != nullptr)
            m_receiver->Destroy();
        m_receiver = nullptr;
    }
}

void KyGameUserMissionStatsMessageHandler::Subscribe()
{
    if (m_subscribed)
        return;
    // The receiver outlives Unsubscribe and is used again by a later Subscribe.
    if (m_receiver == nullptr)
        m_receiver = new KyEntityMessageReceiver<KyGameUserMissionStatsMessageHandler>(this);
    for (uint32_t id : kStatsMessages)
        m_receiver->Subscribe(id);
    m_subscribed = true;
}

void KyGameUserMissionStatsMessageHandler::Unsubscribe()
{
    if (!m_subscribed)
        return;
    // The flag is cleared even when the entity manager is already gone, since there is then
    // nothing left to unsubscribe from.
    m_subscribed = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_receiver != nullptr)
        for (uint32_t id : kStatsMessages)
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
}

int32_t KyGameUserMissionStatsMessageHandler::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kStatsMsgPostTick)
        OnPostTick();
    else if (id == kStatsMsgEndObjective)
        OnEndObjective(message);
    else if (id == kStatsMsgCommitLockbox)
        OnCommitLockbox(message);
    else if (id == kStatsMsgBeginPostLevel)
        OnBeginPostLevel(message);
    else
        return kStatsNotHandled;
    return kStatsHandled;
}

int32_t KyGameUserMissionStatsMessageHandler::GetPendingSucceeded()
{
    KyScopedLock lock(m_lock);
    return m_succeeded;
}

int32_t KyGameUserMissionStatsMessageHandler::GetPendingFailed()
{
    KyScopedLock lock(m_lock);
    return m_failed;
}

// False at any missing step, from the link to a loaded and valid profile, tells the caller to
// leave this user out. The pointers are fetched anew for each message and not kept, as the profile
// may be gone by the next.
bool KyGameUserMissionStatsMessageHandler::FieldsOfUser(int32_t index, KyMissionStatsProfileFields& fields) const
{
    const IKyProfileQueries* queries = IKyProfileQueries::Peek();
    if (m_users == nullptr || queries == nullptr || s_link == nullptr || s_link->getFields == nullptr)
        return false;
    KyGameUserBase* user = m_users->GetActiveGameUser(index);
    KyGameUserProfile* profile = user != nullptr ? queries->GetLoadedProfile(user) : nullptr;
    if (profile == nullptr || !queries->IsValid(*profile))
        return false;
    return s_link->getFields(*profile, fields);
}

void KyGameUserMissionStatsMessageHandler::OnCommitLockbox(const KyEntityMessage& message)
{
    if (m_users == nullptr || s_link == nullptr || s_link->getCommittedUser == nullptr)
        return;
    const int32_t index = s_link->getCommittedUser(message);
    KyMissionStatsProfileFields fields;
    if (index < 0 || index >= m_users->GetUserCount() || !FieldsOfUser(index, fields))
        return;
    // The first number is loot and the second special loot. They go to the one user the message
    // names, not to all users.
    const auto counts = message.GetResult<std::pair<int32_t, int32_t>>();
    for (KyMissionStatsFields& record : fields.records)
    {
        StatsAdd(record.lootSecured, counts.first);
        StatsAdd(record.specialLootSecured, counts.second);
    }
    StatsAdd(fields.lifetimeLoot[0], counts.first);
    StatsAdd(fields.lifetimeLoot[1], counts.second);
}

void KyGameUserMissionStatsMessageHandler::OnEndObjective(const KyEntityMessage& message)
{
    const KyInformEndObjectiveMessageData* end = message.GetPointerArgument<KyInformEndObjectiveMessageData>();
    if (end == nullptr)
        return;
    KyScopedLock lock(m_lock);
    // A result other than these two counts as neither.
    if (end->result == kObjectiveSucceeded)
        ++m_succeeded;
    else if (end->result == kObjectiveFailed)
        ++m_failed;
}

void KyGameUserMissionStatsMessageHandler::OnPostTick()
{
    // The lock is held until the counts are zeroed. A result that arrives during the walk waits
    // and counts at the next tick instead of being wiped unseen.
    KyScopedLock lock(m_lock);
    if (m_succeeded == 0 && m_failed == 0)
        return;
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount(); ++i)
    {
        KyMissionStatsProfileFields fields;
        if (!FieldsOfUser(i, fields))
            continue;
        for (KyMissionStatsFields& record : fields.records)
        {
            StatsAdd(record.objectivesCompleted, m_succeeded);
            StatsAdd(record.objectivesFailed, m_failed);
        }
        StatsAdd(fields.lifetimeObjectives[0], m_succeeded);
        StatsAdd(fields.lifetimeObjectives[1], m_failed);
    }
    // Cleared even when no user had a usable profile: results are not saved up for users who come
    // later.
    m_succeeded = 0;
    m_failed = 0;
}

void KyGameUserMissionStatsMessageHandler::OnBeginPostLevel(const KyEntityMessage& message)
{
    const KyPostLevelBeginMessageData* end = message.GetPointerArgument<KyPostLevelBeginMessageData>();
    if (end == nullptr || end->ignore || m_users == nullptr)
        return;
    // Settings given to the handler come first, then the link's; with neither, the defaults of the
    // struct apply.
    KyMissionStatsAggression settings;
    if (m_aggression != nullptr)
        settings = *m_aggression;
    else if (s_link != nullptr && s_link->getAggression != nullptr)
        s_link->getAggression(settings);
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        KyMissionStatsProfileFields fields;
        if (!FieldsOfUser(i, fields))
            continue;
        const int64_t seconds = StatsLevelSeconds(fields.levelTime);
        for (KyMissionStatsFields& record : fields.records)
            StatsEndLevel(record, *end, seconds);
        // A completed level that is not an HQ level leaves the profile's aggression time as it is.
        if (fields.baseAggressionTime == nullptr || (!end->failed && !end->hqLevelCompleted))
            continue;
        // With the default settings a failed level turns 100 into 50, and a completed HQ level
        // turns 1990 into 2020, which is cut to 2000. Failure is tested first, so it wins if both
        // flags are set.
        float b = *fields.baseAggressionTime;
        if (end->failed)
            b = (1.0f - settings.lossPercent / 100.0f) * b;
        else
            b = b + settings.increase;
        // Limited to [0, maximum]; a result that is not a number becomes 0.
        *fields.baseAggressionTime = b > 0.0f ? std::min(b, std::max(settings.maximum, 0.0f)) : 0.0f;
    }
}
