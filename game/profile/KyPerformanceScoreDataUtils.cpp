/*
 * Turns performance scores into levels and levels into rewards, reading the caps and reward lists
 * from the installed design data on each call. The score queries share one walk over the caps and
 * change nothing. On the reward side the profile's m_performanceRewardLevel is the cursor:
 * GetNextPerformanceScoreLevelReward advances it, and CheckAndAddMissingUnlocks reads it to work
 * out which unlocks should already be there. Both go through a reward set in the permutation of
 * GetRewardSetOrder, so they must ask for it with the same item count and set hash.
 */
#include "game/profile/KyPerformanceScoreDataUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyLootManager_local.h"
#include "game/data/KyPerformanceScoreDataManager.h"

namespace
{
constexpr uint8_t kPerformanceMothershipCoinsEnabled = 0x02;

const KyPerformanceScoreDataManager* PerformanceManager()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
}

const KyPerformanceScoreData* PerformanceData()
{
    const KyPerformanceScoreDataManager* manager = PerformanceManager();
    return manager != nullptr ? &manager->GetData() : nullptr;
}

// Walks the caps; every level past the last cap needs the last cap again.
KyPerformanceScoreDataUtils::tLevelProgress PerformanceWalk(const std::vector<float>& caps, double score)
{
    KyPerformanceScoreDataUtils::tLevelProgress out;
    out.level = 1;
    // A list without steps, or with a step that is not above 0, has no
    // levels to climb (the loader refuses such data): everything is level 1.
    if (caps.empty() || std::any_of(caps.begin(), caps.end(), [](float cap) { return !(cap > 0.0f); }))
    {
        // step keeps its 0 in this answer, so a caller must check it before dividing progress by
        // it.
        out.progress = score;
        return out;
    }
    double rest = score;
    double passed = 0.0;
    for (const float cap : caps)
    {
        // A score equal to the cap has finished the level: with a first cap of 100, 99 is level 1
        // and 100 is level 2 with progress 0. A negative score stays in level 1 with negative
        // progress.
        if (rest < cap)
        {
            out.progress = rest;
            out.step = cap;
            return out;
        }
        rest -= cap;
        passed += cap;
        ++out.level;
    }
    const double last = caps.empty() ? 0.0 : caps.back();
    if (!(last > 0.0))
    {
        out.progress = rest;
        return out;
    }
    // A score from a file or a peer may be far beyond any level: the level
    // stops at the largest count instead of overflowing.
    const double extra = std::min(std::floor((score - passed) / last), double(UINT32_MAX - out.level));
    // With caps {100, 200} and a score of 650, the loop leaves level 3 and passed 300; extra is
    // floor(350 / 200) = 1, which gives level 4, progress 150 and step 200.
    out.level += static_cast<uint32_t>(extra);
    out.progress = (score - passed) - extra * last;
    out.step = last;
    return out;
}
}  // namespace

namespace KyPerformanceScoreDataUtils
{
uint32_t GetPerformanceLevelForScore(double score)
{
    const KyPerformanceScoreData* data = PerformanceData();
    return data != nullptr ? PerformanceWalk(data->performanceLevelCaps, score).level : 0;
}

void GetPerformanceLevelProgress(tLevelProgress& out, double score)
{
    const KyPerformanceScoreData* data = PerformanceData();
    out = data != nullptr ? PerformanceWalk(data->performanceLevelCaps, score) : tLevelProgress();
}

const KyPerformanceRewardItem* GetStandardReward(uint32_t level)
{
    const KyPerformanceScoreData* data = PerformanceData();
    // Level 0 has to be refused before the subtraction below, which would wrap around in unsigned
    // arithmetic.
    if (data == nullptr || level < 1 || level > data->rewardLevelItems.size())
        return nullptr;
    return &data->rewardLevelItems[level - 1];
}

bool GetRewardSetOrder(const KyGameUserProfile& profile, uint32_t setHash, uint32_t count, uint32_t* order)
{
    // The order is not stored but computed anew on each call. Changing the hash, the UUID text or
    // the generator would reorder sets that profiles are already part way through, and
    // CheckAndAddMissingUnlocks would then add other items than before.
    const uint32_t seed = KyHash::Compute(profile.m_uuid.ToString().CStr()) + setHash;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    // order needs room for the capped count. Another count gives another permutation, not a
    // shorter piece of the same one.
    generator.Permutation(order, static_cast<int32_t>(std::min(count, KyPerformanceScoreDataManager::kMaxRewardSetItems)));
    return true;
}

bool IsRewardAvailable(const KyGameUserProfile& profile, const KyPerformanceRewardItem& reward, uint32_t setHash)
{
    if (reward.type == kPerformanceRewardRewardSet)
        return false;
    // Only a record with the same set hash blocks the item. A gun given as a fixed reward,
    // recorded under the invalid hash, can still come from a reward set.
    for (const KyGameUserProfile::tRewardRecord& given : profile.m_rewards)
        if (given.rewardSet == setHash && KyPerformanceRewardItem::IsSameItem(given.reward, reward))
            return false;
    if (reward.type == kPerformanceRewardPalette)
    {
        // Palettes are also checked by name against the inventory, so one that came from elsewhere
        // than a reward is not offered again. The cast serves reading only.
        KyInventory& inventory = const_cast<KyInventory&>(profile.GetInventory());
        for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
        {
            const KyPaletteItemData* palette = inventory.GetPaletteItem(i)->AsPalette();
            if (palette != nullptr && std::strcmp(palette->name.CStr(), reward.id.CStr()) == 0)
                return false;
        }
    }
    return true;
}

bool GetNextPerformanceScoreLevelReward(KyGameUserProfile* profile, KyPerformanceRewardItem& reward, uint32_t& setHash,
                                        KyPerformanceCurrencyReward& maxReward)
{
    constexpr const char* kFunction = "KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward";
    // The outputs are cleared before the first check, so after a false answer the caller finds no
    // reward left from an earlier call.
    reward = KyPerformanceRewardItem();
    setHash = KyHash::kInvalid;
    maxReward = KyPerformanceCurrencyReward();
    const KyPerformanceScoreDataManager* manager = PerformanceManager();
    if (manager == nullptr || profile == nullptr)
        return false;
    const KyPerformanceScoreData& data = manager->GetData();
    const uint32_t standardCount = static_cast<uint32_t>(data.rewardLevelItems.size());
    // The reward level counts the levels already dealt with, so it is also the index of the next
    // one: at 3 the search starts at rewardLevelItems[3], the reward of level 4. A negative value
    // counts as 0.
    const uint32_t first = static_cast<uint32_t>(std::max(profile->m_performanceRewardLevel, 0));
    for (uint32_t i = first; i < first + kMaxLevelsScanned; ++i)
    {
        if (i < standardCount)
        {
            const KyPerformanceRewardItem& entry = data.rewardLevelItems[i];
            if (entry.type != kPerformanceRewardRewardSet)
            {
                // A level whose reward is not available is passed over, not paid later. If level 4
                // has nothing to give and level 5 has, the reward level goes from 3 straight to 5.
                if (!IsRewardAvailable(*profile, entry, KyHash::kInvalid))
                    continue;
                // The reward level moves only together with a reward; when the search ends with
                // false it stays where it was.
                profile->m_performanceRewardLevel = static_cast<int32_t>(i + 1);
                reward = entry;
                return true;
            }
            const KyPerformanceRewardSet* set = manager->FindRewardSet(entry.idHash);
            if (set == nullptr)
            {
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find reward set with hash 0x%x",
                      entry.idHash);
                return false;
            }
            uint32_t order[KyPerformanceScoreDataManager::kMaxRewardSetItems];
            const uint32_t count = std::min(static_cast<uint32_t>(set->items.size()),
                                            KyPerformanceScoreDataManager::kMaxRewardSetItems);
            GetRewardSetOrder(*profile, set->idHash, count, order);
            // The first item still available in the profile's order is taken, so several levels
            // can name the same set and each gets a further item from it.
            for (uint32_t k = 0; k < count; ++k)
            {
                const KyPerformanceRewardItem& item = set->items[order[k]];
                if (!IsRewardAvailable(*profile, item, set->idHash))
                    continue;
                profile->m_performanceRewardLevel = static_cast<int32_t>(i + 1);
                // The reward is handed out but not entered in m_rewards here. Until that is done,
                // the same set item still counts as available.
                reward = item;
                setHash = set->idHash;
                return true;
            }
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "For reward set 0x%x all items are already owned",
                  set->idHash);
            continue;
        }
        if (data.maxLevelRewards.empty())
            return false;
        // Past the fixed list the currency rewards repeat in a circle: with 50 fixed levels and 3
        // entries, i = 54 takes entry 4 % 3 = 1. The subtraction cannot wrap, since i has reached
        // standardCount here.
        const KyPerformanceCurrencyReward& candidate =
            data.maxLevelRewards[(i - standardCount) % data.maxLevelRewards.size()];
        const bool coinsEnabled = (profile->m_surveyAndCoinBits & kPerformanceMothershipCoinsEnabled) != 0;
        // A profile without the coin bit skips this level, and the search goes on with the next
        // entry of the circle.
        if (candidate.type == kPerformanceRewardMothershipCoin && !coinsEnabled)
            continue;
        profile->m_performanceRewardLevel = static_cast<int32_t>(i + 1);
        maxReward = candidate;
        return true;
    }
    return false;
}
}  // namespace KyPerformanceScoreDataUtils

namespace KyPerformanceScoreDataUtils
{
void CheckAndAddMissingUnlocks(KyGameUserProfile& profile)
{
    constexpr const char* kFunction = "KyPerformanceScoreDataUtils::CheckAndAddMissingUnlocks";
    const KyPerformanceScoreDataManager* manager = PerformanceManager();
    if (manager == nullptr)
        return;
    const std::vector<KyPerformanceRewardItem>& standard = manager->GetData().rewardLevelItems;
    const int32_t rewardLevel = std::max(profile.m_performanceRewardLevel, 0);
    // The limit keeps the loops short for a profile far past the list. With 50 fixed rewards and a
    // reward level of 400, n is 51, and GetStandardReward answers null for level 51.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(rewardLevel), static_cast<uint32_t>(standard.size()) + 1);
    const uint32_t boostHash = KyHash::Compute("boost");
    const auto isBoostSlot = [boostHash](const KyPerformanceRewardItem& item) {
        return item.type == kPerformanceRewardSlot && item.idHash == boostHash;
    };

    // Boost slots are alike in type and hash, so only their number can tell whether one is
    // missing. With 3 expected and 1 held, the loop below adds 2; a profile holding more than
    // expected keeps them.
    uint32_t expected = 0;
    for (uint32_t level = 1; level <= n; ++level)
        if (const KyPerformanceRewardItem* reward = GetStandardReward(level); reward != nullptr && isBoostSlot(*reward))
            ++expected;
    const uint32_t held =
        static_cast<uint32_t>(std::count_if(profile.GetUnlocks().begin(), profile.GetUnlocks().end(), isBoostSlot));
    for (uint32_t i = held; i < expected; ++i)
    {
        KyPerformanceRewardItem slot;
        slot.type = kPerformanceRewardSlot;
        slot.id = "boost";
        slot.idHash = boostHash;
        slot.unlock = true;
        profile.AddUnlock(slot);
    }

    // Maps a set's hash to how many of the reached levels name it, which is how many of its items
    // the profile is due.
    std::map<uint32_t, uint32_t> setLevels;
    for (uint32_t level = 1; level <= n; ++level)
    {
        const KyPerformanceRewardItem* reward = GetStandardReward(level);
        if (reward == nullptr)
            continue;
        if (reward->type == kPerformanceRewardRewardSet)
        {
            ++setLevels[reward->idHash];
            continue;
        }
        if (!reward->unlock || isBoostSlot(*reward) || profile.HasUnlock(*reward))
            continue;
        if (reward->type == kPerformanceRewardGun)
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "Adding unlock for gun %s (standard reward data for level %u)", reward->id.CStr(), level);
        profile.AddUnlock(*reward);
    }
    for (const auto& [setHash, count] : setLevels)
    {
        const KyPerformanceRewardSet* set = manager->FindRewardSet(setHash);
        if (set == nullptr || set->items.empty())
            continue;
        // This must be the same capped count as in GetNextPerformanceScoreLevelReward, or the
        // permutation would differ from the one the rewards were given in.
        const uint32_t items = std::min<uint32_t>(static_cast<uint32_t>(set->items.size()),
                                                  KyPerformanceScoreDataManager::kMaxRewardSetItems);
        uint32_t order[KyPerformanceScoreDataManager::kMaxRewardSetItems];
        GetRewardSetOrder(profile, setHash, items, order);
        // A set of 3 items named by 5 levels gives just its 3 items; named by 2 levels, it gives
        // the first 2 of the order.
        for (uint32_t i = 0; i < std::min(count, items); ++i)
        {
            const KyPerformanceRewardItem& item = set->items[order[i]];
            // An item that carries no unlock still uses up one of the due places; the next item
            // does not move up for it.
            if (!item.unlock || profile.HasUnlock(item))
                continue;
            if (item.type == kPerformanceRewardGun)
                KyLog(kLogStatus, g_logChannelDefault, kFunction,
                      "Adding unlock for gun %s (expected reward set for a level up to %u)", item.id.CStr(), n);
            profile.AddUnlock(item);
        }
    }
}
}  // namespace KyPerformanceScoreDataUtils
