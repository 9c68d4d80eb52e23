#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// The reward kinds of the performance levels; 7 to 10 are currencies.
enum KyPerformanceRewardType : int32_t
{
    kPerformanceRewardInvalid = -1,
    kPerformanceRewardSlot = 0,
    kPerformanceRewardGun = 1,
    kPerformanceRewardHat = 2,
    kPerformanceRewardPalette = 3,
    kPerformanceRewardBoost = 4,
    kPerformanceRewardRelic = 5,
    kPerformanceRewardRewardSet = 6,
    kPerformanceRewardMothershipCoin = 7,
    kPerformanceRewardLunchMoney = 8,
    kPerformanceRewardLootBox = 9,
    kPerformanceRewardLootBoxItem = 10,
};

// One reward or unlock: an item named by text (or, for hats, by number), a
// reward set (by hash), or an amount of a currency.
struct KyPerformanceRewardItem
{
    int32_t type = kPerformanceRewardInvalid;
    uint32_t idHash = 0xFFFFFFFFu;
    KyStringFixed<64> id;
    uint32_t amount = 0;
    uint32_t numberId = 0;
    bool unlock = false;
    bool instance = false;

    // "slot" 0 ... "lootboxitem" 10; the empty text outside the table.
    static const char* GetTypeName(int32_t type);
    // The exact names of GetTypeName; -1 for anything else.
    static int32_t GetTypeFromName(const char* name);
    // Equal types naming one item: slots, guns, palettes and relics by id
    // text, hats by number, boosts by hash; other types never match.
    static bool IsSameItem(const KyPerformanceRewardItem& a, const KyPerformanceRewardItem& b);
};

struct KyPerformanceRewardSet
{
    uint32_t idHash = 0xFFFFFFFFu;
    std::vector<KyPerformanceRewardItem> items;
};

// An amount of one currency type (-1 when the word is unknown).
struct KyPerformanceCurrencyReward
{
    int32_t type = -1;
    int32_t amount = 0;
};

// A currency reward a profile gained beyond the last performance level.
struct KyPerformanceRewardGain
{
    int32_t type = -1;
    int32_t amount = 0;
    bool currun = false;
    int32_t perflev = 0;
    uint32_t tierId = 0xFFFFFFFFu;
};

// The design values of the performance score: points, level caps and rewards.
struct KyPerformanceScoreData
{
    float completeObjective = 0.0f;
    float playerScorePercent = 0.0f;
    float damageDealtPercent = 0.0f;
    float heartPickups = 0.0f;
    float permaKeepMultiplier = 1.0f;
    float permaDeathMultiplier = 1.0f;
    bool rewardItemOnLevelUp = false;
    std::vector<float> performanceLevelCaps;
    std::vector<KyPerformanceRewardSet> rewardSets;
    std::vector<KyPerformanceRewardItem> rewardLevelItems;
    std::vector<KyPerformanceCurrencyReward> maxLevelRewards;
};

// Holds the performance score data. Set at start-up; read-only afterwards. No lock.
class KyPerformanceScoreDataManager
{
public:
    // The reward order of a profile covers at most this many items of a set.
    static constexpr uint32_t kMaxRewardSetItems = 16;

    // Replaces the data, counts the distinct gun rewards of the reward sets,
    // and hands the two score factors to the profiles. A reward set longer
    // than kMaxRewardSetItems keeps its first items, with a message.
    void SetData(const KyPerformanceScoreData& data);
    const KyPerformanceScoreData& GetData() const { return m_data; }
    // The score factors of the two permadeath modes (0: keep, 1: permadeath),
    // set from the last data read; 1 before any and for any other index. Set
    // by the start-up loader thread, read by the game thread.
    static void SetScoreFactor(int32_t index, float value);
    static double GetScoreFactor(int32_t index);
    uint32_t GetDistinctGunRewardCount() const { return m_gunRewardCount; }
    // The reward set of the hash, or null.
    const KyPerformanceRewardSet* FindRewardSet(uint32_t idHash) const;

    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    KyPerformanceScoreData m_data;
    uint32_t m_gunRewardCount = 0;
    uint8_t m_loading = 1;
};
