/*
 * Stores rewards, reward lists and award events in three vectors sorted by id hash, so that
 * lookups can search by halves. The add and find methods pass the same key function to
 * KySortedRecords, which keeps the order and the search in agreement. The kinds refer to each
 * other by id and nothing checks those links on insertion, so they can be filled in any order.
 */
#include "game/data/KyRewardDataManager.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KySortedRecords.h"

namespace
{
// One template serves all three kinds because each record has an id member.
template <typename T>
uint32_t RewardRecordKey(const T& record)
{
    return record.id;
}
}  // namespace

void KyRewardDataManager::ResetRewards(uint32_t count) { KySortedRecords::Reset(m_rewards, count); }
void KyRewardDataManager::ResetRewardLists(uint32_t count) { KySortedRecords::Reset(m_lists, count); }
void KyRewardDataManager::ResetAwardEvents(uint32_t count) { KySortedRecords::Reset(m_events, count); }

bool KyRewardDataManager::AddRewardData(const KyRewardData& reward)
{
    if (KySortedRecords::InsertUnique(m_rewards, reward, &RewardRecordKey<KyRewardData>))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRewardDataManager::AddRewardData",
          "Trying to add multple rewards with id '%s'.", reward.display.CStr());
    return false;
}

bool KyRewardDataManager::AddRewardList(const KyRewardListData& list)
{
    if (KySortedRecords::InsertUnique(m_lists, list, &RewardRecordKey<KyRewardListData>))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRewardDataManager::AddRewardList",
          "Trying to add multiple reward lists with id '%s'.", list.name.CStr());
    return false;
}

bool KyRewardDataManager::AddAwardEvent(const KyAwardEventData& awardEvent)
{
    if (KySortedRecords::InsertUnique(m_events, awardEvent, &RewardRecordKey<KyAwardEventData>))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRewardDataManager::AddAwardEvent",
          "Trying to add multiple award events with id '%s'.", awardEvent.name.CStr());
    return false;
}

// The pointer aims into the sorted vector, so a later add or reset may invalidate it.
const KyRewardData* KyRewardDataManager::FindRewardData(uint32_t id) const
{
    return KySortedRecords::Find(m_rewards, id, &RewardRecordKey<KyRewardData>);
}
const KyRewardListData* KyRewardDataManager::FindRewardList(uint32_t id) const
{
    return KySortedRecords::Find(m_lists, id, &RewardRecordKey<KyRewardListData>);
}
const KyAwardEventData* KyRewardDataManager::FindAwardEvent(uint32_t id) const
{
    return KySortedRecords::Find(m_events, id, &RewardRecordKey<KyAwardEventData>);
}

bool KyRewardDataManager::HasValidReward(uint32_t listId) const
{
    const KyRewardListData* list = FindRewardList(listId);
    if (list == nullptr)
        return false;
    // Names are hashed on each call and the first hit ends the search: a list naming A and B with
    // only B stored is valid, while an empty list is not.
    for (const KyStringFixed<64>& rewardId : list->rewardIds)
        if (FindRewardData(KyHash::Compute(rewardId.CStr())) != nullptr)
            return true;
    return false;
}
