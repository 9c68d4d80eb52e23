/*
 * Checks how a performance score becomes a level, how levels hand out rewards and how the store
 * prepares reward data. The fixture installs its own design data as the global instance, each test
 * loads a small KyPerformanceScoreData into it through SetData, and the utility functions then
 * read it from there. Reward lookups also take a profile: its UUID shuffles the reward sets, its
 * inventory and m_rewards decide what is passed over, and its m_performanceRewardLevel moves
 * forward on success. Calls on one profile therefore build on each other, and their order matters.
 */
#include "game/profile/KyPerformanceScoreDataUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
// The hash is computed from the same text as the id, so the two agree whichever one a lookup or
// comparison uses.
KyPerformanceRewardItem PerformanceLevelsGun(const char* id)
{
    KyPerformanceRewardItem item;
    item.type = kPerformanceRewardGun;
    item.id = id;
    item.idHash = KyHash::Compute(id);
    item.unlock = true;
    return item;
}

// A level entry that points at a set carries only the hash of the set's name. It has to equal the
// idHash of an entry in rewardSets, or the lookup fails.
KyPerformanceRewardItem PerformanceLevelsSetEntry(const char* set)
{
    KyPerformanceRewardItem item;
    item.type = kPerformanceRewardRewardSet;
    item.idHash = KyHash::Compute(set);
    return item;
}

class KyPerformanceLevelsTest : public ::testing::Test
{
protected:
    // m_design is already built when this body runs, so its address can be published here.
    KyPerformanceLevelsTest() { KyGameDesignData::SetInstance(&m_design); }
    // Runs before m_design is destroyed, so the global pointer doesn't outlive its target. The
    // score factors are static on the profile class and would otherwise carry over into later
    // tests.
    ~KyPerformanceLevelsTest() override
    {
        KyGameDesignData::SetInstance(nullptr);
        KyGameUserProfile::SetPerformanceScoreFactor(0, 1.0f);
        KyGameUserProfile::SetPerformanceScoreFactor(1, 1.0f);
    }

    void SetData(const KyPerformanceScoreData& data) { m_design.GetPerformanceScoreDataManager()->SetData(data); }
    static KyGameUserProfile Profile(const char* uuid)
    {
        KyGameUserProfile profile;
        profile.m_uuid = KyUuid::FromString(uuid);
        return profile;
    }
    // Every place starts as 99, a value no order this short can contain, so a place that
    // GetRewardSetOrder leaves alone stays recognizable.
    static std::vector<uint32_t> Order(const KyGameUserProfile& profile, const char* set, uint32_t count)
    {
        std::vector<uint32_t> order(count, 99);
        EXPECT_TRUE(KyPerformanceScoreDataUtils::GetRewardSetOrder(profile, KyHash::Compute(set), count, order.data()));
        return order;
    }

    KyProfileTestLog m_log;
    KyGameDesignData m_design;
};

TEST_F(KyPerformanceLevelsTest, ScoresTurnIntoLevelsAndProgress)
{
    using namespace KyPerformanceScoreDataUtils;
    // With no design data installed the level is 0, which differs from a real score of 0, where
    // the level is 1. The instance must be put back before SetData and the cases below.
    KyGameDesignData::SetInstance(nullptr);
    EXPECT_EQ(GetPerformanceLevelForScore(500.0), 0u);
    KyGameDesignData::SetInstance(&m_design);

    KyPerformanceScoreData data;
    data.performanceLevelCaps = {100.0f, 200.0f};
    SetData(data);
    struct Case
    {
        double score;
        uint32_t level;
        double progress;
        double step;
    };
    // Each cap is the cost of one level, not a running total, and the last cap repeats. Score 250
    // pays 100 for level 1 and has 150 of the 200 for level 2. Score 700 is 100 + 200 + 200 + 200,
    // so it lands exactly on level 5 with progress 0.
    for (const Case& c : {Case{0, 1, 0, 100}, Case{50, 1, 50, 100}, Case{100, 2, 0, 200}, Case{250, 2, 150, 200},
                          Case{300, 3, 0, 200}, Case{700, 5, 0, 200}, Case{750, 5, 50, 200}})
    {
        tLevelProgress progress;
        GetPerformanceLevelProgress(progress, c.score);
        EXPECT_EQ(GetPerformanceLevelForScore(c.score), c.level) << c.score;
        EXPECT_EQ(progress.level, c.level) << c.score;
        EXPECT_DOUBLE_EQ(progress.progress, c.progress) << c.score;
        EXPECT_DOUBLE_EQ(progress.step, c.step) << c.score;
    }
}

TEST_F(KyPerformanceLevelsTest, ASetsOrderBelongsToTheProfileAndTheSet)
{
    const KyGameUserProfile one = Profile("00112233445566778899aabbccddeeff");
    const KyGameUserProfile two = Profile("ffeeddccbbaa99887766554433221100");
    const std::vector<uint32_t> first = Order(one, "guns", 12);
    EXPECT_EQ(Order(one, "guns", 12), first);
    EXPECT_NE(Order(two, "guns", 12), first);
    EXPECT_NE(Order(one, "hats", 12), first);

    // The seed is the hash of the UUID text plus the set's hash.
    KyRandNumGenerator<KyRandomSeed> generator;
    // The text hashed is the 32 lower-case digits without dashes. Changing the seed, the text form
    // or the generator would reshuffle the sets of existing profiles.
    generator.Reseed(KyHash::Compute("00112233445566778899aabbccddeeff") + KyHash::Compute("guns"));
    std::vector<uint32_t> expected(12);
    generator.Permutation(expected.data(), 12);
    EXPECT_EQ(first, expected);
    std::vector<uint32_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(sorted[i], i);
    // No more than 16 places are ever written.
    const std::vector<uint32_t> capped = Order(one, "guns", 20);
    EXPECT_EQ(capped[16], 99u);
}

// The levels laid out here are 1 pistol, 2 palette, 3 set "guns", then the two max rewards in
// turn: 4 coin, 5 lunch money, 6 coin.
TEST_F(KyPerformanceLevelsTest, NextRewardWalksFixedSetAndMaxRewards)
{
    KyPerformanceScoreData data;
    data.performanceLevelCaps = {100.0f};
    KyPerformanceRewardItem palette;
    palette.type = kPerformanceRewardPalette;
    palette.id = "duvev_red";
    data.rewardLevelItems = {PerformanceLevelsGun("pistol"), palette, PerformanceLevelsSetEntry("guns")};
    KyPerformanceRewardSet set;
    set.idHash = KyHash::Compute("guns");
    set.items = {PerformanceLevelsGun("a"), PerformanceLevelsGun("b")};
    data.rewardSets = {set};
    data.maxLevelRewards = {{kPerformanceRewardMothershipCoin, 1}, {kPerformanceRewardLunchMoney, 5}};
    SetData(data);

    KyGameUserProfile profile = Profile("00112233445566778899aabbccddeeff");
    KyInventoryItem owned;
    // InitGun also serves for palettes, with the kind given as its first argument.
    owned.InitGun(KyInventoryItem::kPalette, "duvev_red");
    ASSERT_TRUE(profile.GetInventory().AddPalette(owned));

    KyPerformanceRewardItem reward;
    uint32_t setHash = 0;
    KyPerformanceCurrencyReward maxReward;
    ASSERT_TRUE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    EXPECT_STREQ(reward.id.CStr(), "pistol");
    EXPECT_EQ(setHash, KyHash::kInvalid);
    EXPECT_EQ(profile.m_performanceRewardLevel, 1);

    // The palette is owned: level 2 is passed over for the set of level 3,
    // whose items come in the profile's order.
    uint32_t order[2];
    // The count must be the set's size, because the permutation is drawn over that many places.
    KyPerformanceScoreDataUtils::GetRewardSetOrder(profile, set.idHash, 2, order);
    ASSERT_TRUE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    EXPECT_STREQ(reward.id.CStr(), set.items[order[0]].id.CStr());
    EXPECT_EQ(setHash, set.idHash);
    EXPECT_EQ(profile.m_performanceRewardLevel, 3);

    // Past the fixed rewards the max rewards cycle; coins pass while they are off.
    ASSERT_TRUE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    // The gun from the previous call is cleared from reward, so a caller can tell from the invalid
    // type that maxReward holds the result.
    EXPECT_EQ(reward.type, kPerformanceRewardInvalid);
    EXPECT_EQ(maxReward.type, kPerformanceRewardLunchMoney);
    EXPECT_EQ(maxReward.amount, 5);
    EXPECT_EQ(profile.m_performanceRewardLevel, 5);
    // Bit 0x02 turns coins on, so level 6 gives the coin that was passed over at level 4.
    profile.m_surveyAndCoinBits = 0x02;
    ASSERT_TRUE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    EXPECT_EQ(maxReward.type, kPerformanceRewardMothershipCoin);
    EXPECT_EQ(profile.m_performanceRewardLevel, 6);
}

TEST_F(KyPerformanceLevelsTest, NextRewardLooksTenLevelsAheadAtMost)
{
    KyPerformanceScoreData data;
    data.performanceLevelCaps = {100.0f};
    // Levels 1 to 10 hold the owned gun and level 11 the fresh one.
    for (int i = 0; i < 11; ++i)
        data.rewardLevelItems.push_back(PerformanceLevelsGun(i < 10 ? "owned" : "fresh"));
    SetData(data);
    KyGameUserProfile profile = Profile("00112233445566778899aabbccddeeff");
    profile.m_rewards.push_back({PerformanceLevelsGun("owned"), KyHash::kInvalid});

    KyPerformanceRewardItem reward;
    uint32_t setHash = 0;
    KyPerformanceCurrencyReward maxReward;
    // From level 0 the search covers levels 1 to 10 and finds nothing new. A failed search leaves
    // the profile's level as it was.
    EXPECT_FALSE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    EXPECT_EQ(profile.m_performanceRewardLevel, 0);
    // One level further on, the window is 2 to 11 and just reaches the fresh gun.
    profile.m_performanceRewardLevel = 1;
    EXPECT_TRUE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    EXPECT_STREQ(reward.id.CStr(), "fresh");
    EXPECT_EQ(profile.m_performanceRewardLevel, 11);

    // A set the data lacks ends the search with an error.
    data.rewardLevelItems = {PerformanceLevelsSetEntry("absent")};
    SetData(data);
    profile.m_performanceRewardLevel = 0;
    EXPECT_FALSE(KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, setHash, maxReward));
    EXPECT_EQ(m_log.Texts().back(),
              "Failed to find reward set with hash 0x" + [] {
                  char text[16];
                  // The message prints the hash in lower-case hex without leading zeros, so the
                  // expected text must use plain %x.
                  std::snprintf(text, sizeof(text), "%x", KyHash::Compute("absent"));
                  return std::string(text);
              }());
}

TEST_F(KyPerformanceLevelsTest, RewardTypesNamesAndItemIdentity)
{
    EXPECT_STREQ(KyPerformanceRewardItem::GetTypeName(kPerformanceRewardLootBoxItem), "lootboxitem");
    // Numbers outside the known types, above or below, give an empty name rather than a null
    // pointer.
    EXPECT_STREQ(KyPerformanceRewardItem::GetTypeName(11), "");
    EXPECT_STREQ(KyPerformanceRewardItem::GetTypeName(-1), "");
    EXPECT_EQ(KyPerformanceRewardItem::GetTypeFromName("rewardset"), kPerformanceRewardRewardSet);
    EXPECT_EQ(KyPerformanceRewardItem::GetTypeFromName("Gun"), kPerformanceRewardInvalid);

    KyPerformanceRewardItem hatA, hatB;
    hatA.type = hatB.type = kPerformanceRewardHat;
    hatA.numberId = hatB.numberId = 4;
    hatB.id = "other";
    // Hats are matched by numberId, so the differing id doesn't matter. Guns are told apart by id,
    // including its case.
    EXPECT_TRUE(KyPerformanceRewardItem::IsSameItem(hatA, hatB));
    EXPECT_TRUE(KyPerformanceRewardItem::IsSameItem(PerformanceLevelsGun("a"), PerformanceLevelsGun("a")));
    EXPECT_FALSE(KyPerformanceRewardItem::IsSameItem(PerformanceLevelsGun("a"), PerformanceLevelsGun("A")));
    KyPerformanceRewardItem coins;
    coins.type = kPerformanceRewardMothershipCoin;
    // A currency reward isn't an item that can be owned, so it doesn't match even itself.
    EXPECT_FALSE(KyPerformanceRewardItem::IsSameItem(coins, coins));
}

// A set longer than 16 items would overrun the 16-place reward order.
TEST_F(KyPerformanceLevelsTest, StoreKeepsSixteenItemsPerSetAndCountsDistinctGuns)
{
    KyPerformanceScoreData data;
    KyPerformanceRewardSet big;
    big.idHash = 7;
    // The names run g0 to g14, then g0 and g1 again. The cut to 16 drops the last g1 and leaves 15
    // distinct guns.
    for (int i = 0; i < 17; ++i)
        big.items.push_back(PerformanceLevelsGun(("g" + std::to_string(i % 15)).c_str()));
    KyPerformanceRewardSet other;
    other.idHash = 8;
    // g1 is already counted in the first set, so only g99 is new, which makes 16.
    other.items = {PerformanceLevelsGun("g1"), PerformanceLevelsGun("g99")};
    data.rewardSets = {big, other};
    // Set away from 1 so that the last check can show that SetData resets the factor when the data
    // brings none.
    KyGameUserProfile::SetPerformanceScoreFactor(1, 3.0f);
    SetData(data);
    const KyPerformanceScoreDataManager* store = m_design.GetPerformanceScoreDataManager();
    ASSERT_EQ(store->FindRewardSet(7)->items.size(), 16u);
    EXPECT_EQ(m_log.Texts().back(), "Reward set 0x7 has 17 items; only the first 16 are given.");
    EXPECT_EQ(store->GetDistinctGunRewardCount(), 16u);
    EXPECT_DOUBLE_EQ(KyGameUserProfile::GetPerformanceScoreFactor(1), 1.0);
}
}  // namespace
