/*
 * Covers the stores that hold drop rates, rewards, reward lists, powerups and quirks. The tests
 * add entries, look them up by hashed id or event number, and then clear the store. Ids that
 * differ only in letter case hash alike, which the tests use to provoke duplicates. A refused
 * duplicate returns false and leaves the first entry in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyRewardDataSerializer.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/data/KyPowerupDataManager.h"
#include "game/profile/KyProfileTestSupport.h"
#include "game/data/KyQuirksDataManager.h"
#include "game/data/KyRewardDataManager.h"

namespace
{
KyDropRateOverrideData RewardStoresOverride(const char* event, int32_t index, float chance)
{
    KyDropRateOverrideData data;
    data.eventName = event;
    // The store compares this hash rather than the name, so the two must be set together.
    data.eventId = KyHash::Compute(event);
    data.index = index;
    data.chance = chance;
    return data;
}

TEST(KyRewardStoresTest, DropRateOverridesAreKeyedByEventAndIndex)
{
    KyProfileTestLog log;
    KyDropRateDataManager store;
    EXPECT_TRUE(store.AddDropRateOverrideData(RewardStoresOverride("kill", 2, 0.2f)));
    EXPECT_TRUE(store.AddDropRateOverrideData(RewardStoresOverride("chest", 1, 0.5f)));
    EXPECT_TRUE(store.AddDropRateOverrideData(RewardStoresOverride("kill", 1, 0.1f)));
    // "KILL" hashes to the same id as "kill", and index 1 is already taken, so the entry is
    // refused. The log message quotes the spelling of the refused entry.
    EXPECT_FALSE(store.AddDropRateOverrideData(RewardStoresOverride("KILL", 1, 0.9f)));
    EXPECT_EQ(log.Texts().back(), "Trying to add multple drop rates with id 'KILL'.");
    ASSERT_EQ(store.GetOverrides().size(), 3u);
    // The entries went in as kill, chest, kill, yet the list is ordered by event id. Equal
    // neighbours are allowed, because one event may have several indices.
    for (size_t i = 1; i < store.GetOverrides().size(); ++i)
        EXPECT_LE(store.GetOverrides()[i - 1].eventId, store.GetOverrides()[i].eventId);
    // Still 0.1, not the 0.9 of the refused entry.
    EXPECT_FLOAT_EQ(store.FindDropRateOverride(KyHash::Compute("kill"), 1)->chance, 0.1f);
    EXPECT_FLOAT_EQ(store.FindDropRateOverride(KyHash::Compute("kill"), 2)->chance, 0.2f);
    EXPECT_EQ(store.FindDropRateOverride(KyHash::Compute("kill"), 3), nullptr);

    KyDropRateData table;
    table.event = 4;
    table.eventName = "boss";
    table.eventId = KyHash::Compute("boss");
    EXPECT_TRUE(store.AddDropRateData(table));
    // A table is found by its event number, here 4, and a second one for the same event is
    // refused.
    EXPECT_FALSE(store.AddDropRateData(table));
    EXPECT_NE(store.FindDropRateData(4), nullptr);
    EXPECT_EQ(store.FindDropRateData(5), nullptr);
    store.Clear();
    EXPECT_EQ(store.FindDropRateData(4), nullptr);
    EXPECT_TRUE(store.GetOverrides().empty());
}

TEST(KyRewardStoresTest, RewardsListsAndTheirValidity)
{
    KyProfileTestLog log;
    KyRewardDataManager store;
    store.ResetRewards(4);
    for (const char* id : {"heart", "coin", "gem"})
    {
        KyRewardData reward;
        reward.id = KyHash::Compute(id);
        reward.display = id;
        reward.type = KyRewardDataSerializer::ParseRewardType(id);
        EXPECT_TRUE(store.AddRewardData(reward));
    }
    // "gem" is not a known reward type, so parsing gives 255. The reward is stored and found all
    // the same.
    EXPECT_EQ(store.FindRewardData(KyHash::Compute("gem"))->type, 255u);
    EXPECT_EQ(store.FindRewardData(KyHash::Compute("coin"))->type, static_cast<uint32_t>(KyRewardData::kTypeCoin));
    KyRewardData again;
    again.id = KyHash::Compute("HEART");
    again.display = "Again";
    EXPECT_FALSE(store.AddRewardData(again));
    EXPECT_EQ(log.Texts().back(), "Trying to add multple rewards with id 'Again'.");

    KyRewardListData second;
    second.name = "second";
    second.id = KyHash::Compute("second");
    // The unknown id comes first on purpose: one known reward anywhere in the list makes it valid,
    // so the check must not stop at "missing".
    second.rewardIds = {KyStringFixed<64>("missing"), KyStringFixed<64>("coin")};
    KyRewardListData none = second;
    none.name = "none";
    none.id = KyHash::Compute("none");
    none.rewardIds = {KyStringFixed<64>("missing")};
    KyRewardListData empty = second;
    empty.name = "empty";
    empty.id = KyHash::Compute("empty");
    empty.rewardIds.clear();
    // Lists are accepted without looking at their reward ids, even when empty. Whether they hold
    // anything usable is decided only by HasValidReward.
    for (const KyRewardListData& list : {second, none, empty})
        EXPECT_TRUE(store.AddRewardList(list));
    EXPECT_FALSE(store.AddRewardList(second));
    EXPECT_TRUE(store.HasValidReward(KyHash::Compute("second")));
    EXPECT_FALSE(store.HasValidReward(KyHash::Compute("none")));
    EXPECT_FALSE(store.HasValidReward(KyHash::Compute("empty")));
    EXPECT_FALSE(store.HasValidReward(KyHash::Compute("absent")));

    store.ResetRewards(0);
    EXPECT_EQ(store.GetRewardCount(), 0u);
    // The reset leaves no rewards behind, so a list that was valid before no longer is.
    EXPECT_FALSE(store.HasValidReward(KyHash::Compute("second")));
}

TEST(KyRewardStoresTest, PowerupsAndQuirksAreFoundByBinarySearch)
{
    KyProfileTestLog log;
    KyPowerupDataManager powerups;
    KyQuirksDataManager quirks;
    std::vector<std::string> ids;
    // The numbering says nothing about the order of the hashes, so adding the ids in sequence
    // tests that the stores keep themselves searchable.
    for (int i = 0; i < 20; ++i)
        ids.push_back("id" + std::to_string(i));
    for (const std::string& id : ids)
    {
        KyPowerupData powerup;
        powerup.id = KyHash::Compute(id.c_str());
        powerup.display = id.c_str();
        EXPECT_TRUE(powerups.AddPowerupData(powerup));
        KyQuirkMetaData quirk;
        quirk.id = id.c_str();
        quirk.idHash = KyHash::Compute(id.c_str());
        EXPECT_TRUE(quirks.AddQuirkMetaData(quirk));
    }
    KyPowerupData twin;
    // Collides with "id3", which is already stored. The loop below then expects the display text
    // "id3" and not "Twin", so the first entry was not overwritten.
    twin.id = KyHash::Compute("ID3");
    twin.display = "Twin";
    EXPECT_FALSE(powerups.AddPowerupData(twin));
    EXPECT_EQ(log.Texts().back(), "Trying to add multple powerups with id 'Twin'.");
    for (const std::string& id : ids)
    {
        ASSERT_NE(powerups.FindPowerupData(KyHash::Compute(id.c_str())), nullptr) << id;
        EXPECT_STREQ(powerups.FindPowerupData(KyHash::Compute(id.c_str()))->display.CStr(), id.c_str());
        EXPECT_STREQ(quirks.FindQuirkMetaData(KyHash::Compute(id.c_str()))->id.CStr(), id.c_str());
    }
    EXPECT_EQ(quirks.FindQuirkMetaData(KyHash::Compute("other")), nullptr);
    EXPECT_EQ(KyLevelShopItemData().weight, 1u);
    powerups.Clear();
    quirks.Clear();
    EXPECT_EQ(powerups.FindPowerupData(KyHash::Compute("id0")), nullptr);
    EXPECT_TRUE(quirks.GetQuirks().empty());
}
}  // namespace
