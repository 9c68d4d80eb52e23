/*
 * Exercises item generation against the small design world that KyLootTestWorld installs, then
 * inventory indexing, gun tier bonuses and node map patrols. The fixtures hold a log, a world and
 * a profile, and tests reach the loot manager through the world. Outcomes are read from return
 * values, from the out item and from the lines the log collected. Where a draw would be random, a
 * test pushes a seeded generator, narrows the choice to one id, or repeats the draw often enough
 * that a wrong result would show. Overrides pushed by a test are popped before it goes on to draws
 * that must not see them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/KyRandNumManager.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
// The initialiser names three entries: a larger kTierSlots would fill the rest with zeros, a
// smaller one would not compile.
constexpr int32_t kTiers[KyLootManager::kTierSlots] = {1, 1, 1};

// Modifier slots hold hashed stat names, so the name is hashed before the search. An item that is
// no hat, gun or boost gives an empty list and so answers false.
bool HasStat(KyInventoryItem& item, const char* stat)
{
    const std::vector<uint32_t> stats = KyLootTestWorld::StatsOf(item);
    return std::find(stats.begin(), stats.end(), KyHash::Compute(stat)) != stats.end();
}

// The member order matters: the world is installed before the profile is built, and since members
// are destroyed in reverse, the profile is gone before the world clears the installed design data.
class KyLootItemsTest : public ::testing::Test
{
protected:
    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
    KyGameUserProfile m_profile;
};

// Each override stack holds four entries. A fifth push is dropped with one log line, and a pop of
// an empty stack logs one line as well; neither changes the stack.
TEST_F(KyLootItemsTest, EveryStackRefusesAFifthPushAndAPopWhenEmpty)
{
    KyLootManager& loot = m_world.Loot();
    // The strings are the function names expected in the log. The callables capture loot by
    // reference, so they may be used only inside this test body.
    struct Stack
    {
        const char* push;
        const char* pop;
        std::function<void()> doPush;
        std::function<void()> doPop;
    };
    const Stack stacks[] = {
        {"KyLootManager::PushOverrideGenerator", "KyLootManager::PopOverrideGenerator",
         [&] { loot.PushOverrideGenerator(KyLootTestWorld::Seeded(1)); }, [&] { loot.PopOverrideGenerator(); }},
        {"KyLootManager::PushOverrideGunIds", "KyLootManager::PopOverrideGunIds",
         [&] { loot.PushOverrideGunIds({KyStringFixed<64>("popper")}); }, [&] { loot.PopOverrideGunIds(); }},
        {"KyLootManager::PushOverrideHatIds", "KyLootManager::PopOverrideHatIds",
         [&] { loot.PushOverrideHatIds(KyLootManager::HatSet()); }, [&] { loot.PopOverrideHatIds(); }},
        {"KyLootManager::PushOverridePaletteIdHashes", "KyLootManager::PopOverridePaletteIdHashes",
         [&] { loot.PushOverridePaletteIdHashes({1u}); }, [&] { loot.PopOverridePaletteIdHashes(); }},
    };
    for (const Stack& stack : stacks)
    {
        SCOPED_TRACE(stack.push);
        // The counts below are absolute, one line after the pushes and two after the last pop, so
        // lines of the previous stack must go first.
        m_log.lines.clear();
        for (int i = 0; i < 5; ++i)
            stack.doPush();
        ASSERT_EQ(m_log.lines.size(), 1u);
        EXPECT_EQ(m_log.lines[0].function, stack.push);
        EXPECT_EQ(m_log.lines[0].text, "stack overflow");
        for (int i = 0; i < 4; ++i)
            stack.doPop();
        // Had only three pushes been kept, the fourth pop would already have logged an underflow
        // and the count would be 2.
        EXPECT_EQ(m_log.lines.size(), 1u) << "four pushes were kept";
        stack.doPop();
        ASSERT_EQ(m_log.lines.size(), 2u);
        EXPECT_EQ(m_log.lines[1].function, stack.pop);
        EXPECT_EQ(m_log.lines[1].text, "stack underflow");
    }
}

// Generates the same four kinds twice from one seed and compares the runs item by item. The gun
// ids are overridden for both runs alike, so the generator is the only source of variation.
TEST_F(KyLootItemsTest, APushedSeedRepeatsItsItemsAndOnlyThePushedCopyAdvances)
{
    KyLootManager& loot = m_world.Loot();
    const KyLootManager::Generator mine = KyLootTestWorld::Seeded(77);
    std::vector<KyInventoryItem> runs[2];
    loot.PushOverrideGunIds({KyStringFixed<64>("duvev_blaster"), KyStringFixed<64>("popper")});
    for (std::vector<KyInventoryItem>& items : runs)
    {
        // The stack works on its own copy: the draw count of mine is still 0 at the end, which is
        // why the second push starts again at the first number of the seed.
        loot.PushOverrideGenerator(mine);
        // The four kinds share one generator, so each item depends on how many numbers the items
        // before it drew. Both runs must use the same order.
        for (int32_t kind : {0, 1, 2, 3})
        {
            KyInventoryItem item;
            ASSERT_TRUE(loot.GenerateItem(nullptr, kind, kTiers, false, item));
            items.push_back(item);
        }
        // Shows that the draws went to the pushed generator; without this, equal runs could come
        // from a generator that was never used.
        EXPECT_GT(loot.GetCurrentGenerator().GetDrawCount(), 0u);
        loot.PopOverrideGenerator();
    }
    loot.PopOverrideGunIds();
    EXPECT_EQ(mine.GetDrawCount(), 0u);
    for (size_t i = 0; i < runs[0].size(); ++i)
    {
        EXPECT_TRUE(runs[0][i] == runs[1][i]) << i;
        // The stats are compared on their own as well, so the check does not depend on how much
        // operator== covers.
        EXPECT_EQ(KyLootTestWorld::StatsOf(runs[0][i]), KyLootTestWorld::StatsOf(runs[1][i])) << i;
    }
}

TEST_F(KyLootItemsTest, CoinsNeedNoDrawRelicsAreNotGeneratedAndHatZeroNeverComes)
{
    KyLootManager& loot = m_world.Loot();
    // Both sources are recorded, the loot manager's current generator and the global random
    // manager, because a draw from either would shift the results that follow it.
    const uint32_t baseDraws = loot.GetCurrentGenerator().GetDrawCount();
    const uint32_t globalDraws = KyRandNumManager::GetInstance()->GetDrawCount();
    KyInventoryItem coin;
    ASSERT_TRUE(loot.GenerateItem(&m_profile, KyInventoryItem::kMothershipCoin, kTiers, false, coin));
    ASSERT_NE(coin.AsMothershipCoin(), nullptr);
    EXPECT_EQ(coin.AsMothershipCoin()->quantity, 1u);
    EXPECT_EQ(loot.GetCurrentGenerator().GetDrawCount(), baseDraws);
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), globalDraws);

    // The relic is given id 5 beforehand, so that a refused call that still wrote to its out item
    // would be noticed.
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, 5);
    EXPECT_FALSE(loot.GenerateItem(&m_profile, KyInventoryItem::kRelic, kTiers, false, relic));
    EXPECT_EQ(relic.AsRelic()->relicId, 5u) << "out unchanged";

    // The armory holds hats 0 to 3. If hat 0 were as likely as the others, sixty draws would miss
    // it with a chance of 0.75^60, about 3 in 100 million.
    for (int i = 0; i < 60; ++i)
    {
        KyInventoryItem hat;
        ASSERT_TRUE(loot.GenerateHat(nullptr, kTiers, false, hat));
        EXPECT_NE(hat.AsHat()->hatId, 0u);
    }
    // A profile draws only from its unlocked hats: here hat 1, the one the armory leaves unlocked.
    for (int i = 0; i < 10; ++i)
    {
        KyInventoryItem hat;
        ASSERT_TRUE(loot.GenerateHat(&m_profile, kTiers, false, hat));
        EXPECT_EQ(hat.AsHat()->hatId, 1u);
    }
}

// Covers three reasons for leaving a stat out: a gun with a clip of 0 gets no reload speed, a gun
// with disablefireratemodifier gets no shots per second, and without the loot flag no item gets
// status chance.
TEST_F(KyLootItemsTest, ExcludedStatsFollowTheGunAndTheLootFlag)
{
    KyLootManager& loot = m_world.Loot();
    m_world.AddGun("clipless", 0);
    KyGunData noRate;
    noRate.id = "steady";
    noRate.basicShot.reloadClip = 4;
    noRate.disablefireratemodifier = true;
    m_world.Armory()->AddGunData(noRate);
    // The status chance cases below hold only while the flag is unset, so this precondition stops
    // the test early if a new profile ever starts with it.
    ASSERT_FALSE(m_profile.GetLootFlag());
    struct Case
    {
        const char* gun;
        const char* never;
    };
    for (const Case& c : {Case{"clipless", "deltareloadspeed"}, Case{"steady", "deltashotspersecond"},
                          Case{"popper", "deltastatuschance"}})
    {
        // With a single id pushed, each generated gun is the one under test.
        loot.PushOverrideGunIds({KyStringFixed<64>(c.gun)});
        // An item carries just one modifier here, so one item proves little; forty make a missed
        // exclusion show up almost surely.
        for (int i = 0; i < 40; ++i)
        {
            KyInventoryItem gun;
            ASSERT_TRUE(loot.GenerateGun(nullptr, kTiers, false, gun));
            EXPECT_FALSE(HasStat(gun, c.never)) << c.gun;
        }
        loot.PopOverrideGunIds();
    }
    for (int i = 0; i < 40; ++i)
    {
        KyInventoryItem hat;
        KyInventoryItem boost;
        ASSERT_TRUE(loot.GenerateHat(&m_profile, kTiers, false, hat));
        ASSERT_TRUE(loot.GenerateBoost(&m_profile, kTiers, false, boost));
        EXPECT_FALSE(HasStat(hat, "deltastatuschance"));
        EXPECT_FALSE(HasStat(boost, "deltastatuschance"));
    }
    // With the flag set the status chance is allowed again.
    std::vector<uint32_t> excluded;
    // The list is asked for directly with the flag as an argument, so the profile stays as it is
    // and the answer is exact, where generated items could only make it likely.
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    loot.GetExcludedModifierStats(boost, true, excluded);
    EXPECT_TRUE(excluded.empty());
}

// Follows one table of three entries through the filter: what is left out depends on the coin
// setting and the owned palettes, and the remaining entries keep their table order.
TEST_F(KyLootItemsTest, PickupCandidatesWeighBoostsAndDropCoinsAndOwnedPalettes)
{
    KyLootManager& loot = m_world.Loot();
    const std::vector<KyDropItemWeight> table = {
        {KyStringFixed<64>("boost"), 2.0f, KyInventoryItem::kBoost},
        {KyStringFixed<64>("mothershipcoin"), 1.0f, KyInventoryItem::kMothershipCoin},
        {KyStringFixed<64>("palette"), 1.0f, KyInventoryItem::kPalette},
    };
    std::vector<KyDropItemWeight> out;
    loot.BuildPickupCandidates(&m_profile, table, 50.0f, out);
    // Coins are not enabled yet, so the second entry is dropped and the palette moves up to index
    // 1. The boost weight of 2 becomes 3 at a bonus of 50, that is 2 x 1.5.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].weight, 3.0f);
    EXPECT_EQ(out[1].itemKind, KyInventoryItem::kPalette);

    m_profile.SetMothershipCoinsEnabled(true);
    // The list is reused without clearing: the call replaces its content, or the size would be 5
    // and not 3. With a bonus of 0 the boost keeps its weight of 2.
    loot.BuildPickupCandidates(&m_profile, table, 0.0f, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].weight, 2.0f);

    // These are the three palettes of the test world. Owning only some of them would leave the
    // palette entry in place.
    for (const char* name : {"duvev.default", "duvev.red", "other.blue"})
    {
        KyInventoryItem palette;
        palette.InitGun(KyInventoryItem::kPalette, name);
        palette.SetUniqueId(static_cast<int32_t>(m_profile.GetInventory().NextItemId()));
        m_profile.GetInventory().AddPalette(palette);
    }
    loot.BuildPickupCandidates(&m_profile, table, 0.0f, out);
    EXPECT_EQ(out.size(), 2u) << "palettes leave once all are owned";
    loot.BuildPickupCandidates(&m_profile, {table[2]}, 0.0f, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(KyLootItemsTest, PickupItemsComeFromTheEventTable)
{
    m_world.SetDropWeights({{KyStringFixed<64>("boost"), 1.0f, KyInventoryItem::kBoost}});
    KyInventory second;
    for (int i = 0; i < 5; ++i)
    {
        KyInventoryItem item;
        ASSERT_TRUE(m_world.Loot().GenerateItemForPickup(&m_profile, &second, 0, kTiers, 0.0f, item));
        EXPECT_EQ(item.GetKind(), KyInventoryItem::kBoost);
    }
    KyInventoryItem item;
    // The third argument selects the drop event. SetDropWeights fills event 0 only, so event 3 has
    // no table and the call fails rather than using another one.
    EXPECT_FALSE(m_world.Loot().GenerateItemForPickup(&m_profile, &second, 3, kTiers, 0.0f, item)) << "no table";
}

// Hats without modifiers: every hat 1 is the same hat, so a profile that owns
// it can be given no other.
class KyLootOwnedItemsTest : public ::testing::Test
{
protected:
    // The body may use m_profile although it is declared last, because members are complete before
    // the body runs. The world leaves only hat 1 unlocked, and the drop table lists nothing but
    // hats, so both ways of generating lead to the hat already owned.
    KyLootOwnedItemsTest() : m_world(0)
    {
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, 1);
        hat.SetUniqueId(static_cast<int32_t>(m_profile.GetInventory().NextItemId()));
        m_profile.GetInventory().AddHat(hat);
        m_world.SetDropWeights({{KyStringFixed<64>("hat"), 1.0f, KyInventoryItem::kHat}});
    }

    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
    KyGameUserProfile m_profile;
};

TEST_F(KyLootOwnedItemsTest, AGeneratorThatFindsOnlyOwnedItemsAnswersFalse)
{
    KyInventoryItem out;
    // Hat 3 is neither owned nor unlocked, so its id can remain only if the failed call left the
    // item alone.
    out.InitHat(KyInventoryItem::kHat, 3);
    EXPECT_FALSE(m_world.Loot().GenerateHat(&m_profile, kTiers, false, out));
    EXPECT_EQ(out.AsHat()->hatId, 3u) << "out unchanged";
    // back() needs at least one line, hence the ASSERT. The last line is checked instead of the
    // count, since attempts may log lines of their own before it.
    ASSERT_FALSE(m_log.lines.empty());
    EXPECT_EQ(m_log.lines.back().text, "Failed to generate unique hat");
    EXPECT_EQ(m_log.lines.back().function, "KyLootManager::GenerateHat");
}

TEST_F(KyLootOwnedItemsTest, TenOwnedPicksForAPickupFail)
{
    KyInventoryItem out;
    // No second inventory is given here, which the call accepts. The item was never initialised,
    // so its kind must still be kNone after the failure.
    EXPECT_FALSE(m_world.Loot().GenerateItemForPickup(&m_profile, nullptr, 0, kTiers, 0.0f, out));
    ASSERT_FALSE(m_log.lines.empty());
    EXPECT_EQ(m_log.lines.back().text, "Failed to generate unique item");
    EXPECT_EQ(m_log.lines.back().function, "KyLootManager::GenerateItemForPickup");
    EXPECT_EQ(out.GetKind(), KyInventoryItem::kNone);
}

// Of the first pool's 150 ids only 1 to 100 can be chosen, and the second pool adds its single id,
// which makes 101 although 150 were asked for.
TEST_F(KyLootItemsTest, ARelicGroupOfMoreThanAHundredOffersItsFirstHundred)
{
    KyRelicLibrary relics;
    KyRelicLibrary::Pool pool;
    for (uint32_t id = 1; id <= 150; ++id)
        pool.push_back(id);
    relics.SetPools({pool, {1000u}});
    // The uuid is new on each run, so the test expects no fixed order, only limits on the ids and
    // the same answer from a repeated call.
    m_profile.m_uuid.Create();
    std::vector<uint32_t> ids;
    ASSERT_TRUE(KyLootUtils::ChooseUnownedRelicIds(&relics, &m_profile, 150, ids));
    ASSERT_EQ(ids.size(), 101u);
    // A cap that took a hundred ids from anywhere in the pool would let some above 100 through.
    // The size check before this keeps begin() + 100 inside the list.
    EXPECT_LE(*std::max_element(ids.begin(), ids.begin() + 100), 100u);
    EXPECT_EQ(ids.back(), 1000u);
    std::vector<uint32_t> again;
    KyLootUtils::ChooseUnownedRelicIds(&relics, &m_profile, 150, again);
    EXPECT_EQ(ids, again);
}
}  // namespace

namespace
{
// Adds up the ids under all keys, so an item listed twice counts twice. The kind must be one the
// inventory keeps an index for, as the pointer is dereferenced directly.
size_t IndexEntries(const KyInventory& inventory, int32_t kind)
{
    size_t entries = 0;
    for (const auto& [key, ids] : *inventory.GetModifierIndex(kind))
        entries += ids.size();
    return entries;
}
}  // namespace

// Ten boosts with different first stats go in and four are taken from the front, so six entries
// must remain. An entry left behind by a removal would raise the sum, and one lost while the other
// items move would lower it.
TEST(KyInventoryIndexTest, RemovalsLeaveOneIndexEntryPerItem)
{
    KyInventory inventory;
    for (uint32_t i = 0; i < 10; ++i)
    {
        KyInventoryItem boost;
        boost.InitKind(KyInventoryItem::kBoost);
        boost.AsBoost()->modifiers[0].stat = i;
        boost.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        ASSERT_TRUE(inventory.AddBoost(boost));
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(inventory.RemoveBoostAt(0));
    EXPECT_EQ(IndexEntries(inventory, KyInventoryItem::kBoost), 6u);
}

TEST(KyGunTierModifiersTest, TierBonusesShrinkWithTheBulletsAShotFires)
{
    KyLootTestWorld world;
    KyGunData spread;
    spread.id = "spread";
    // Three extra bullets and the regular one make four, the divisor in the results below.
    spread.basicShot.spreadExtrashot = 3;
    world.Armory()->AddGunData(spread);
    KyLootDataManager* loot = world.Design().GetLootDataManager();
    loot->SetGunTierDeltaDamage(2.0f);
    loot->SetGunTierDeltaStatusChance(4.0f);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "spread");
    gun.AsGun()->lootTier = KyHash::Compute("t2");
    std::vector<KyStatModifier> out;
    world.Loot().GetGunTierModifiers(gun, out);
    // Damage comes first, then status chance: 2 x tier 2 / 4 bullets is 1, and 4 x 2 / 4 is 2.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].GetFloat(), 1.0f);  // 2 x 2 / 4 bullets
    EXPECT_FLOAT_EQ(out[1].GetFloat(), 2.0f);
    out.clear();
    // The damage modifier asked for alone is not divided by the bullets: 2 x tier 2 is 4.
    world.Loot().GetGunTierDamageModifier(gun, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].GetFloat(), 4.0f);
    // The lowest tier adds no modifiers at all, not modifiers of value 0.
    gun.AsGun()->lootTier = KyHash::Compute("t0");
    out.clear();
    world.Loot().GetGunTierModifiers(gun, out);
    EXPECT_TRUE(out.empty());
}

#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"

TEST(KyNodeMapPatrolsTest, PatrolRulesOfTheMissionRangeGiveAtMostEightPatrolsEach)
{
    // GeneratePatrols receives only a playlist id, so the world must be installed and hold the
    // playlist before the call.
    KyLootTestWorld world;
    auto* playlist = new KyLevelPlaylist();
    playlist->SetId(31);
    KyPatrolRule always;
    always.id = "sweep";
    always.percentChance = 100.0f;
    // Asks for exactly twenty patrols, well over the limit of eight for one rule.
    always.count = {20, 20};
    playlist->AddPatrol(always);
    KyPatrolRule late = always;
    late.id = "late";
    late.count = {1, 1};
    late.missionRange = {5, 6};
    playlist->AddPatrol(late);
    // Copied from late, then opened to missions 0 to 100, so only its chance of 0 keeps it out.
    KyPatrolRule never = late;
    never.id = "never";
    never.percentChance = 0.0f;
    never.missionRange = {0, 100};
    playlist->AddPatrol(never);
    ASSERT_TRUE(world.Design().GetLevelPlaylistLibrary()->AddPlaylist(playlist));

    KyGameUserNodeMapInfo info;
    info.GeneratePatrols(7, 2, 31);
    ASSERT_EQ(info.GetPatrols().size(), 8u);
    EXPECT_STREQ(info.GetPatrols()[7].id.CStr(), "sweep");
    EXPECT_EQ(info.GetPatrols()[0].state, 255);
    info.GeneratePatrols(7, 5, 31);
    // Mission 5 lies in the range of late, which adds one patrol to the eight of sweep. The limit
    // is per rule, and the earlier list is replaced: appending would give 17.
    ASSERT_EQ(info.GetPatrols().size(), 9u) << "later rules are still tried";
    EXPECT_STREQ(info.GetPatrols()[8].id.CStr(), "late");
    // No playlist has id 99; the patrols of the last call are cleared, not kept.
    info.GeneratePatrols(7, 5, 99);
    EXPECT_TRUE(info.GetPatrols().empty());
}

TEST(KyNodeMapPatrolsTest, ProgressiveRuleStatesFollowThePlaylistRules)
{
    KyLootTestWorld world;
    auto* playlist = new KyLevelPlaylist();
    playlist->SetId(32);
    KyProgressiveModPlacementRule rule;
    rule.initialPercent = 25.0f;
    playlist->m_progressiveRules.push_back(rule);
    rule.initialPercent = 60.0f;
    playlist->m_progressiveRules.push_back(rule);
    ASSERT_TRUE(world.Design().GetLevelPlaylistLibrary()->AddPlaylist(playlist));

    KyGameUserNodeMapInfo info;
    // Five old states are put in place first, to show that the list is fitted to the two rules and
    // not merely extended.
    info.m_progRuleStates.resize(5);
    info.InitProgressiveRuleStates(32);
    ASSERT_EQ(info.m_progRuleStates.size(), 2u);
    EXPECT_FLOAT_EQ(info.m_progRuleStates[1].percent, 60.0f);
    EXPECT_EQ(info.m_progRuleStates[0].activeX, -1);
    EXPECT_TRUE(info.m_progRuleStates[0].enabled);
    // An unknown playlist empties the states, so none of the former rules stay active.
    info.InitProgressiveRuleStates(99);
    EXPECT_TRUE(info.m_progRuleStates.empty());
}
