/*
 * Checks how a profile's performance data is read from XML and written back, and how loot tiers
 * and shop pools are worked out from a profile's contents. The XML tests feed small documents to
 * the handler and compare the profile, or write a profile and read it into a second one. The tier
 * tests place modifier values inside known bands and recalculate. The pool tests seat two users
 * and collect twice, the second time to see that nothing changes. Log lines count as results too,
 * since several cases can be told apart only by the message they leave.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <string>

#include "game/data/KyGlobalSettings.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyProfileTestSupport.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// The whole text must match, not a part of it. Lines stay in the log for the length of a test, so
// a match may come from any earlier call in it.
bool HasLine(const KyProfileTestLog& log, const std::string& text)
{
    for (const KyProfileTestLog::Line& line : log.lines)
        if (line.text == text)
            return true;
    return false;
}

class KyPerformanceXmlTest : public ::testing::Test
{
protected:
    KyPerformanceXmlTest()
    {
        // Two caps are enough to derive levels: a score of 250 has passed 100 and 200 and so gives
        // level 2. No rewards are listed, so a read adds no unlocks of its own unless a test sets
        // other data.
        KyPerformanceScoreData data;
        data.performanceLevelCaps = {100.0f, 200.0f};
        m_world.Design().GetPerformanceScoreDataManager()->SetData(data);
    }

    // Reads the text as the "performance" element of a profile.
    void Read(const char* text)
    {
        // The document ends with this call, so the profile must not keep pointers into it.
        // Repeated calls read into the same m_profile. A failed ASSERT leaves only this helper,
        // and the calling test goes on.
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
        KyGameUserProfileXMLHandler::ParsePerformanceMeterData(document.FirstChildElement("performance"), m_profile);
    }

    // Members are built in this order and destroyed in reverse, so the log is there before the
    // world and the profile and outlasts both.
    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
    KyGameUserProfile m_profile;
};

TEST_F(KyPerformanceXmlTest, ScoresReadWithTheirDefaults)
{
    // The score kept is the 250 from value, not the 100 from lifetime.
    Read("<performance><value>250</value><lifetime>100</lifetime></performance>");
    EXPECT_DOUBLE_EQ(m_profile.m_lifetimeScore, 250.0);
    EXPECT_EQ(m_profile.m_performanceRewardLevel, 2) << "no rewlevel: the level of the lifetime score";
    EXPECT_EQ(m_profile.m_levelScoreLevel, 2);
    // The level was 2 after the first read, so 0 shows that an unreadable rewlevel does not leave
    // the old one standing.
    Read("<performance><value>1</value><rewlevel>x</rewlevel></performance>");
    EXPECT_EQ(m_profile.m_performanceRewardLevel, 0);

    KyGameUserProfile fresh;
    m_profile.m_pendingScore = 0.0;
    Read("<performance><levscore>5</levscore><unlocks><item><type>gun</type><id>popper</id></item></unlocks>"
         "</performance>");
    EXPECT_TRUE(HasLine(m_log, "Failed to find tag value"));
    EXPECT_DOUBLE_EQ(m_profile.m_pendingScore, 0.0) << "without value nothing is read";
}

TEST_F(KyPerformanceXmlTest, UnlocksAreCheckedMergedAndSkipped)
{
    // Nine items leave five entries. Both slots stay, as each opens one more; the second popper
    // merges with the first; hat 12 and boost 77 follow. The hat with id x, the empty type and the
    // gun without an id are dropped, and reading goes on after them.
    Read("<performance><value>0</value><unlocks>"
         "<item><type>slot</type><id>boost</id></item><item><type>slot</type><id>boost</id></item>"
         "<item><type>gun</type><id>popper</id></item><item><type>gun</type><id>popper</id></item>"
         "<item><type>hat</type><id>12</id></item><item><type>hat</type><id>x</id></item>"
         "<item><type></type><id>popper</id></item><item><type>gun</type></item>"
         "<item><type>boost</type><hash>77</hash></item>"
         "</unlocks></performance>");
    const std::vector<KyPerformanceRewardItem>& unlocks = m_profile.GetUnlocks();
    ASSERT_EQ(unlocks.size(), 5u);
    EXPECT_FALSE(m_profile.IsBoostSlotLocked(1));
    EXPECT_EQ(m_profile.GetGunUnlocks().size(), 1u);
    // A hat's id is kept twice, as the number 12 and as the hash of the text "12".
    EXPECT_EQ(unlocks[3].numberId, 12u);
    EXPECT_EQ(unlocks[3].idHash, KyHash::Compute("12"));
    // With no id given, the number in the hash element is taken as it stands.
    EXPECT_EQ(unlocks[4].idHash, 77u);
    EXPECT_TRUE(m_profile.GetHatUnlocks().Test(12));
}

TEST_F(KyPerformanceXmlTest, RewardsStopAtAnItemWithoutTypeAndEverythingRoundTrips)
{
    // Unlike the unlocks, a bad reward ends the list: the gun behind the item without a type is
    // well formed but is not read, so one reward remains.
    Read("<performance><value>0</value><rewards>"
         "<item><type>boost</type><hash>9</hash><unlock>true</unlock><perflevel>3</perflevel><rewset>4</rewset></item>"
         "<item><id>lost</id></item><item><type>gun</type><id>after</id></item></rewards></performance>");
    ASSERT_EQ(m_profile.m_rewards.size(), 1u);
    EXPECT_EQ(m_profile.m_rewards[0].reward.idHash, 9u);
    EXPECT_EQ(m_profile.m_rewards[0].performanceLevel, 3);
    EXPECT_EQ(m_profile.m_rewards[0].rewardSet, 4u);
    EXPECT_TRUE(HasLine(m_log, "Failed to find tag type"));

    m_profile.AddUnlock([] {
        KyPerformanceRewardItem gun;
        gun.type = kPerformanceRewardGun;
        gun.id = "popper";
        gun.unlock = true;
        return gun;
    }());
    KyPerformanceRewardGain gain;
    gain.type = kPerformanceRewardLootBox;
    m_profile.AddPerformanceMaxRewardGain(gain);
    // The two scores differ so that a mix-up would read back 120 where 130 is expected.
    m_profile.m_levelScore = 120.0;
    m_profile.m_lifetimeScore = 130.0;
    tinyxml2::XMLDocument document;
    // The document owns its elements, so this pointer and those below it are good only while
    // document lives.
    tinyxml2::XMLElement* performance = document.NewElement("performance");
    document.InsertEndChild(performance);
    ASSERT_TRUE(KyGameUserProfileXMLHandler::WritePerformanceMeterData(performance, m_profile));
    // When the first and the last child are the same pointer, no second element was written.
    const tinyxml2::XMLElement* written = performance->FirstChildElement("perfmaxrewardgains")->FirstChildElement("item");
    EXPECT_EQ(written->FirstChildElement(), written->LastChildElement()) << "a default gain writes its type only";

    // The copy is read from the tree just written, so names and formats used by the writer must be
    // those the parser looks for.
    KyGameUserProfile copy;
    KyGameUserProfileXMLHandler::ParsePerformanceMeterData(performance, copy);
    EXPECT_DOUBLE_EQ(copy.m_lifetimeScore, 130.0);
    ASSERT_EQ(copy.GetUnlocks().size(), 1u);
    EXPECT_STREQ(copy.GetUnlocks()[0].id.CStr(), "popper");
    ASSERT_EQ(copy.m_rewards.size(), 1u);
    EXPECT_EQ(copy.m_rewards[0].reward.idHash, 9u);
    EXPECT_TRUE(copy.m_rewards[0].reward.unlock);
    ASSERT_EQ(copy.GetPerformanceMaxRewardGains().size(), 1u);
    EXPECT_EQ(copy.GetPerformanceMaxRewardGains()[0].type, kPerformanceRewardLootBox);

    KyGameUserProfile empty;
    tinyxml2::XMLElement* bare = document.NewElement("performance");
    document.InsertEndChild(bare);
    ASSERT_TRUE(KyGameUserProfileXMLHandler::WritePerformanceMeterData(bare, empty));
    EXPECT_NE(bare->FirstChildElement("rewards"), nullptr) << "an empty rewards element is written";
}

TEST_F(KyPerformanceXmlTest, EarnedUnlocksThatAreMissingAreAdded)
{
    KyPerformanceScoreData data;
    data.performanceLevelCaps = {100.0f, 200.0f};
    KyPerformanceRewardItem slot;
    slot.type = kPerformanceRewardSlot;
    slot.id = "boost";
    slot.idHash = KyHash::Compute("boost");
    slot.unlock = true;
    KyPerformanceRewardItem gun = slot;
    gun.type = kPerformanceRewardGun;
    gun.id = "popper";
    gun.idHash = KyHash::Compute("popper");
    KyPerformanceRewardItem set;
    // The set is matched to its contents by hash: this item and the reward set below both carry
    // 42, which is how the palette is reached.
    set.type = kPerformanceRewardRewardSet;
    set.idHash = 42;
    // The position gives the level, counted from 1: the slot is earned at level 1, the gun at 2
    // and the set at 3. The log line checked below names level 2 for the gun.
    data.rewardLevelItems = {slot, gun, set};
    KyPerformanceRewardSet rewards;
    rewards.idHash = 42;
    KyPerformanceRewardItem palette = slot;
    palette.type = kPerformanceRewardPalette;
    palette.id = "duvev.red";
    rewards.items = {palette};
    data.rewardSets = {rewards};
    // This takes the place of the data from the fixture's constructor, which has caps but no
    // rewards.
    m_world.Design().GetPerformanceScoreDataManager()->SetData(data);

    // The score is 0, so the rewards are owed to the stored reward level 3 and not to the score.
    Read("<performance><value>0</value><rewlevel>3</rewlevel></performance>");
    // One slot unlock opens the slot with index 0 only; it takes a second one to open index 1.
    EXPECT_FALSE(m_profile.IsBoostSlotLocked(0));
    EXPECT_TRUE(m_profile.IsBoostSlotLocked(1));
    ASSERT_EQ(m_profile.GetGunUnlocks().size(), 1u);
    EXPECT_EQ(m_profile.GetPaletteUnlocks().size(), 1u);
    EXPECT_TRUE(HasLine(m_log, "Adding unlock for gun popper (standard reward data for level 2)"));
    // The slot is already stored this time, so 3 is that slot plus the gun and the palette. Adding
    // the slot again would give 4, because slots do not merge.
    Read("<performance><value>0</value><rewlevel>3</rewlevel><unlocks><item><type>slot</type><id>boost</id></item>"
         "</unlocks></performance>");
    EXPECT_EQ(m_profile.GetUnlocks().size(), 3u) << "what is held is not added again";
}

class KyLootTierTest : public ::testing::Test
{
protected:
    // A value in the middle of the tier's band of the test world's ranges.
    static float InTier(int32_t tier)
    {
        // The middle of the band keeps the value clear of both edges, where rounding could put it
        // in the neighbouring tier.
        const KyLootManager::tValueRange band = KyLootManager::GetTierValueRange(tier, 4, {10.0f, 40.0f});
        return (band.low + band.high) * 0.5f;
    }
    // The stored tier is written as the hash of a name such as "t2". The first value goes to speed
    // and later ones to armor, so the list must not be longer than the modifiers array.
    static KyInventoryItem Boost(int32_t storedTier, std::initializer_list<float> values)
    {
        KyInventoryItem boost;
        boost.InitKind(KyInventoryItem::kBoost);
        boost.AsBoost()->lootTier = KyHash::Compute(("t" + std::to_string(storedTier)).c_str());
        int i = 0;
        for (float value : values)
        {
            boost.AsBoost()->modifiers[i].stat = KyHash::Compute(i == 0 ? "speed" : "armor");
            boost.AsBoost()->modifiers[i++].SetFloat(value);
        }
        return boost;
    }

    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
};

TEST_F(KyLootTierTest, AnItemMovesToTheNearestTierItsModifiersJustify)
{
    struct Case
    {
        int32_t stored;
        float a;
        float b;
        uint32_t expected;
    };
    // The search leaves the stored tier only if no value lies in its band, then takes the first
    // band on its way that holds one. In the last row it starts at 3, finds nothing in 3 or 2 and
    // stops at 1, without going on to the value in tier 0.
    const Case cases[] = {
        {1, InTier(3), InTier(2), 2},  // the walk up stops in tier 2's band
        {1, InTier(3), InTier(3), 3},
        {3, InTier(1), InTier(3), 3},  // a value still in the stored band keeps it
        {3, InTier(1), InTier(0), 1},
    };
    for (const Case& c : cases)
    {
        KyInventoryItem boost = Boost(c.stored, {c.a, c.b});
        KyGameUserProfileUtils::CalculateLootTier(boost);
        EXPECT_EQ(KyInventoryUtils::GetItemTierIndex(boost), static_cast<int32_t>(c.expected)) << c.stored;
    }
}

TEST_F(KyLootTierTest, ItemsWithoutTierableModifiersKeepTheirTier)
{
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    hat.AsHat()->lootTier = KyHash::Compute("t2");
    KyGameUserProfileUtils::CalculateLootTier(hat);
    EXPECT_TRUE(HasLine(m_log, "Leaving item with no modifiers at tier 2"));
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "popper");
    gun.AsGun()->lootTier = KyHash::Compute("t1");
    // This item does have a modifier, but no tier can be worked out from its stat. That is a
    // different case from the hat's, with its own message, though both keep the stored tier.
    gun.AsGun()->modifier.stat = KyHash::Compute("unknown");
    KyGameUserProfileUtils::CalculateLootTier(gun);
    EXPECT_TRUE(HasLine(m_log, "Failed to calculate tier for item:"));
    EXPECT_EQ(hat.AsHat()->lootTier, KyHash::Compute("t2"));
    EXPECT_EQ(gun.AsGun()->lootTier, KyHash::Compute("t1"));
}

class KyShopPoolsTest : public ::testing::Test
{
protected:
    KyShopPoolsTest()
    {
        for (int32_t i = 0; i < 2; ++i)
        {
            // Both users own the default palette, which is why the pools checked below list only
            // the red one.
            KyInventory& inventory = m_seats.m_profiles[i]->GetInventory();
            KyInventoryItem palette;
            palette.InitGun(KyInventoryItem::kPalette, "duvev.default");
            // The id comes from the inventory that will hold the item, and it is set before the
            // item is added.
            palette.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            inventory.AddPalette(palette);
        }
        KyInventoryUtils::SetHeartItemCount(m_seats.m_profiles[0]->GetInventory(), 5);
        KyPerformanceRewardItem hat;
        hat.type = kPerformanceRewardHat;
        hat.unlock = true;
        // Only user 0 gets the hat unlocks. Finding hat 2 in the pool of user 1 as well is what
        // shows the sharing.
        for (uint32_t id : {1u, 2u})
        {
            hat.numberId = id;
            m_seats.m_profiles[0]->AddUnlock(hat);
        }
    }

    KyLootTestWorld m_world;
    KyProfileTestUsers m_seats{2};
};

TEST_F(KyShopPoolsTest, PoolsAreSharedByTheCurrentUsersAndAnUnchangedCallChangesNothing)
{
    KyGameUserProfileUtils::CollectShopUnlocksForCurrentUsers(&m_seats.m_users);
    for (int32_t i = 0; i < 2; ++i)
    {
        const KyGameUserProfile::tShopUnlocks& pools = m_seats.m_profiles[i]->m_shopUnlocks;
        EXPECT_EQ(pools.hats, std::vector<uint32_t>{2u}) << "hat 1 is unlocked by default";
        EXPECT_EQ(pools.palettes, std::vector<uint32_t>{KyHash::Compute("duvev.red")});
        // Five hearts over a cap of 2 add nothing; the other user adds 2.
        EXPECT_EQ(pools.maxShopHearts, 2u);
        EXPECT_TRUE(m_seats.m_profiles[i]->IsDirty());
        // Reset so that the second collection has to set the flag again if it changes anything.
        m_seats.m_profiles[i]->SetDirty(false);
    }
    KyGameUserProfileUtils::CollectShopUnlocksForCurrentUsers(&m_seats.m_users);
    EXPECT_FALSE(m_seats.m_profiles[0]->IsDirty());
    EXPECT_FALSE(m_seats.m_profiles[1]->IsDirty());
}
}  // namespace

namespace
{
TEST_F(KyPerformanceXmlTest, TheGameHooksCarryThePerformanceGroupAndFinishALoadedProfile)
{
    // The hooks are static and act beyond this test's own objects, so they have to be put back
    // once the load is done.
    KyGameUserProfileXMLHandler::InstallGameHooks();
    KyPerformanceRewardItem gun;
    gun.type = kPerformanceRewardGun;
    gun.id = "popper";
    gun.unlock = true;
    m_profile.AddUnlock(gun);
    m_profile.m_levelScore = 50.0;
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    boost.AsBoost()->lootTier = KyHash::Compute("t3");
    boost.AsBoost()->modifiers[0].stat = KyHash::Compute("speed");
    // 10.1 lies just above the lower end of the 10 to 40 range, so the modifier fits tier 0 while
    // the item claims t3.
    boost.AsBoost()->modifiers[0].SetFloat(10.1f);
    boost.SetUniqueId(static_cast<int32_t>(m_profile.GetInventory().NextItemId()));
    m_profile.GetInventory().AddBoost(boost);

    KyStringFixed<0> text;
    ASSERT_TRUE(KyGameUserProfile::SaveToString(text, &m_profile, 0, 0));
    KyGameUserProfile loaded;
    uint32_t result[2] = {};
    // The length passed includes the terminating zero.
    const bool ok = KyGameUserProfile::LoadFromBuffer(text.CStr(), text.Length() + 1, &loaded, result);
    // The default hooks return before ok is asserted, because a failed ASSERT leaves the test at
    // once and would skip this line.
    KyGameUserProfileXMLHandler::SetHooks(KyGameUserProfileXMLHandler::Hooks());
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(loaded.m_levelScore, 50.0);
    // The stored gun unlock and the default ones the load adds.
    EXPECT_TRUE(loaded.HasUnlock(gun));
    EXPECT_FALSE(loaded.IsRelicSlotLocked());
    // The test put only a boost into the saved inventory, so neither the hat nor the gun was
    // stored by it.
    EXPECT_EQ(loaded.GetInventory().GetHatCount(), 1);
    EXPECT_EQ(loaded.GetInventory().GetGunCount(), 1);
    ASSERT_EQ(loaded.GetInventory().GetBoostCount(), 1);
    EXPECT_EQ(loaded.GetInventory().GetBoostItem(0)->AsBoost()->lootTier, KyHash::Compute("t0"))
        << "a tier its modifier does not justify is corrected";
}
}  // namespace

namespace
{
TEST_F(KyPerformanceXmlTest, CorruptedValuesKeepTheirDefaultsOrSaturate)
{
    // A level computed from 1e300 is far outside the range of int32_t, and converting such a
    // double directly is undefined in C++, so it has to be limited before the cast.
    Read("<performance><value>1e300</value><lifetime>-5</lifetime><rewlevel>-3</rewlevel><rewards>"
         "<item><type>gun</type><id>x</id><perflevel>-1</perflevel><tierid>zz</tierid></item>"
         "</rewards><unlocks><item><type>hat</type><id>-7</id></item><item><type>nonsense</type><id>a</id></item>"
         "</unlocks></performance>");
    EXPECT_EQ(m_profile.m_levelScoreLevel, INT32_MAX) << "the largest level the signed field holds";
    EXPECT_EQ(m_profile.m_performanceRewardLevel, 0);
    ASSERT_EQ(m_profile.m_rewards.size(), 1u);
    EXPECT_EQ(m_profile.m_rewards[0].performanceLevel, -1) << "written as a signed number, read back as one";
    EXPECT_EQ(m_profile.m_rewards[0].tierId, 0xFFFFFFFFu);
    EXPECT_EQ(m_profile.GetHatUnlocks().CountSetBits(), 1) << "a negative hat number sets no bit";
    // Both items stay in the list: neither the negative hat number nor the unknown type removes
    // its entry.
    EXPECT_EQ(m_profile.GetUnlocks().size(), 2u);
}
}  // namespace
