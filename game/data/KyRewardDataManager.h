#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// One reward a player can be handed during a mission.
struct KyRewardData
{
    enum eRewardType : int32_t
    {
        kTypeHeart = 0,
        kTypeCoin = 1,
        kTypeLoot = 2,
        kTypeSpecialLoot = 3,
        kTypeUnknown = 255,  // any other type name
    };

    uint32_t id = 0xFFFFFFFFu;
    uint32_t type = kTypeUnknown;
    uint32_t frame = 0;
    int32_t intmetadata = 0;
    KyStringFixed<64> display;
    KyStringFixed<64> pickupsound;
    KyStringFixed<64> graphic;
    KyStringFixed<64> particle;
};

// A named sequence of rewards; the ids are hashed only when the list is used.
struct KyRewardListData
{
    uint32_t id = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    std::vector<KyStringFixed<64>> rewardIds;
};

// A named occasion with its completion list and bonus list of rewards.
struct KyAwardEventData
{
    uint32_t id = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    uint32_t completionList = 0xFFFFFFFFu;
    uint32_t bonusList = 0xFFFFFFFFu;
    int32_t bonusSelection = 0;
};

// Rewards, reward lists and award events, each kept sorted by id hash for the
// game's lookups. Filled at start-up on the loader thread. No lock.
class KyRewardDataManager
{
public:
    // Each destroys every record of its kind and reserves room for count.
    void ResetRewards(uint32_t count);
    void ResetRewardLists(uint32_t count);
    void ResetAwardEvents(uint32_t count);

    // Each refuses (false, logged, the held record stays) an id hash already held.
    bool AddRewardData(const KyRewardData& reward);
    bool AddRewardList(const KyRewardListData& list);
    bool AddAwardEvent(const KyAwardEventData& awardEvent);

    // Binary searches; null when the id hash is not held.
    const KyRewardData* FindRewardData(uint32_t id) const;
    const KyRewardListData* FindRewardList(uint32_t id) const;
    const KyAwardEventData* FindAwardEvent(uint32_t id) const;
    // Whether the list names at least one stored reward.
    bool HasValidReward(uint32_t listId) const;

    uint32_t GetRewardCount() const { return static_cast<uint32_t>(m_rewards.size()); }
    uint32_t GetRewardListCount() const { return static_cast<uint32_t>(m_lists.size()); }
    uint32_t GetAwardEventCount() const { return static_cast<uint32_t>(m_events.size()); }

    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    std::vector<KyRewardData> m_rewards;
    std::vector<KyRewardListData> m_lists;
    std::vector<KyAwardEventData> m_events;
    uint8_t m_loading = 1;
};
