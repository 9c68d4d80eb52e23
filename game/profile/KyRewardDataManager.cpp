/*
 * Holds rewards, reward lists and award events in three separate vectors, each sorted by id.
 * Shared templates do the reserving, inserting and finding, while the public methods choose the
 * vector and log a refused duplicate. Since the vectors are independent, the same id may occur
 * once in each of them. Sorted order is what every lookup depends on, so records must enter
 * through InsertSorted.
 */
#include "game/profile/KyRewardDataManager.h"

#include <algorithm>

#include "engine/core/KyLog.h"

namespace
{
template <typename T>
const T* FindById(const std::vector<T>& records, uint32_t id)
{
    // Finds the first record whose id is not below the key. With ids 2, 5 and 9, a search for 6
    // stops at 9, so the equality test below is needed to report a miss. The returned pointer
    // refers into the vector and may dangle after a later insert or reserve.
    auto it = std::lower_bound(records.begin(), records.end(), id,
                               [](const T& record, uint32_t key) { return record.id < key; });
    return it != records.end() && it->id == id ? &*it : nullptr;
}

// Inserts at the sorted position; false when the id is held.
template <typename T>
bool InsertSorted(std::vector<T>& records, const T& record)
{
    // The position found serves both purposes: an equal id there means a duplicate, and otherwise
    // inserting there keeps the order without a sort afterwards.
    auto it = std::lower_bound(records.begin(), records.end(), record.id,
                               [](const T& held, uint32_t key) { return held.id < key; });
    if (it != records.end() && it->id == record.id)
        return false;
    records.insert(it, record);
    return true;
}

template <typename T>
void Reserve(std::vector<T>& records, uint32_t count)
{
    // Reserving also discards what was held, so it belongs before the first add of a load. The
    // count is only a capacity hint; adding more records still works.
    records.clear();
    records.reserve(count);
}
}  // namespace

void KyRewardDataManager::ReserveRewards(uint32_t count) { Reserve(m_rewards, count); }
void KyRewardDataManager::ReserveRewardLists(uint32_t count) { Reserve(m_lists, count); }
void KyRewardDataManager::ReserveAwardEvents(uint32_t count) { Reserve(m_events, count); }

bool KyRewardDataManager::AddRewardData(const KyRewardData& reward)
{
    if (InsertSorted(m_rewards, reward))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRewardDataManager::AddRewardData",
          "Trying to add multple rewards with id '%s'.", reward.display.CStr());
    return false;
}

bool KyRewardDataManager::AddRewardList(const KyRewardListData& list)
{
    if (InsertSorted(m_lists, list))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRewardDataManager::AddRewardList",
          "Trying to add multiple reward lists with id '%s'.", list.name.CStr());
    return false;
}

bool KyRewardDataManager::AddAwardEvent(const KyAwardEventData& awardEvent)
{
    if (InsertSorted(m_events, awardEvent))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRewardDataManager::AddAwardEvent",
          "Trying to add multiple award events with id '%s'.", awardEvent.name.CStr());
    return false;
}

const KyRewardData* KyRewardDataManager::FindReward(uint32_t id) const { return FindById(m_rewards, id); }
const KyRewardListData* KyRewardDataManager::FindRewardList(uint32_t id) const { return FindById(m_lists, id); }
const KyAwardEventData* KyRewardDataManager::FindAwardEvent(uint32_t id) const { return FindById(m_events, id); }
