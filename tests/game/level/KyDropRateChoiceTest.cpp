/*
 * Checks how a drop is chosen for an event and how the AI director's settings are looked up. The
 * drop fixture installs its own design data as the global instance; tests add tables to it, and
 * ChooseDropType finds them by event number while moving the caller's counter along the chances.
 * The generator is passed in and counts its draws, so the tests also fix how many random numbers a
 * choice uses.
 */
#include "game/level/KyDropRateChoice.h"

#include <gtest/gtest.h>

#include "game/data/KyAiDirectorSettings.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyGameDesignData.h"
#include "game/level/KyLevel.h"
#include "game/data/KyDropRateDataManager.h"
#include "tests/game/actors/KyFakeGameplayQueries.h"

using namespace KyDropRateUtils;

namespace
{
using Generator = KyRandNumGenerator<KyRandomSeed>;

class DropChoiceTest : public ::testing::Test
{
protected:
    static constexpr int32_t kEvent = 3;

    void SetUp() override
    {
        KyGameDesignData::SetInstance(&m_design);
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is cleared before that
        // member is destroyed.
        KyGameDesignData::SetInstance(nullptr);
        KyEntityMgr::DestroyInstance();
    }

    // A table with the given chances, only the given weight set, coins 2..5.
    void AddTable(std::vector<float> chances, float KyDropRateData::*weight, int32_t event = kEvent)
    {
        KyDropRateData table;
        table.event = event;
        table.eventId = static_cast<uint32_t>(event);
        table.chances = std::move(chances);
        // With a single weight above zero the type draw can end in only one way, so tests know the
        // type without knowing the random number.
        table.*weight = 1.0f;
        table.coinGenerator.countMin = 2;
        table.coinGenerator.countMax = 5;
        m_design.GetDropRateDataManager()->AddDropRateData(table);
    }

    KyGameDesignData m_design;
    KyFakeGameplayQueries m_queries;
    Generator m_random;
};
}  // namespace

TEST_F(DropChoiceTest, EachWeightGivesItsTypeAndCount)
{
    struct Case
    {
        float KyDropRateData::*weight;
        int32_t type;
        int32_t count;  // -1: drawn from the coin range
        // One draw rolls the chance and one picks the type; coins take a third for their count.
        uint32_t draws;
    };
    const std::vector<Case> cases = {
        {&KyDropRateData::lootWeight, kDropLoot, 1, 2},
        {&KyDropRateData::specialLootWeight, kDropSpecialLoot, 1, 2},
        {&KyDropRateData::powerupWeight, kDropPowerup, 1, 2},
        {&KyDropRateData::heartWeight, kDropHeart, 1, 2},
        {&KyDropRateData::coinWeight, kDropCoins, -1, 3},
        {&KyDropRateData::coinGeneratorWeight, kDropCoinGenerator, 10, 2},
    };
    int32_t event = 10;
    for (const Case& c : cases)
    {
        AddTable({100.0f}, c.weight, ++event);
        // Seeding also sets the draw count back to zero, so each case can compare the count with
        // its own total.
        m_random.SetSeed(99);
        int32_t counter = 0;
        const auto result = ChooseDropType(event, counter, 1.0f, tDropRateOverrides{}, m_random);
        EXPECT_EQ(result.first, c.type);
        if (c.count >= 0)
            EXPECT_EQ(result.second, c.count);
        else
        {
            EXPECT_GE(result.second, 2);
            EXPECT_LE(result.second, 5);
        }
        EXPECT_EQ(m_random.GetDrawCount(), c.draws) << c.type;
    }
}

TEST_F(DropChoiceTest, ChancesAdvanceOnlyOnDropsAndOverridesWin)
{
    AddTable({50.0f, 25.0f}, &KyDropRateData::lootWeight);
    int32_t counter = 0;

    // The event -1 draws nothing.
    EXPECT_EQ(ChooseDropType(-1, counter, 1.0f, tDropRateOverrides{}, m_random).first, kDropNothing);
    EXPECT_EQ(m_random.GetDrawCount(), 0u);
    // An unknown event: nothing either.
    EXPECT_EQ(ChooseDropType(kEvent + 1, counter, 1.0f, tDropRateOverrides{}, m_random).first, kDropNothing);

    // Replay the same draws on a twin generator to know each roll.
    Generator twin = m_random;
    int successes = 0;
    for (int i = 0; i < 40; ++i)
    {
        const int32_t before = counter;
        const float roll = twin.RandUnit() * 100.0f;
        const float chance = before == 0 ? 50.0f : 25.0f;
        const auto result = ChooseDropType(kEvent, counter, 1.0f, tDropRateOverrides{}, m_random);
        // A roll equal to the chance still drops. A roll of 30 passes while the counter is 0
        // (chance 50) but fails once it is 1 (chance 25).
        if (chance < roll)
        {
            EXPECT_EQ(result.first, kDropNothing);
            EXPECT_EQ(counter, before);  // a failed roll does not advance
        }
        else
        {
            // A drop uses a second number to pick the type, so the twin must skip one too; a
            // failed roll stops after the first.
            twin.RandUnit();
            ++successes;
            EXPECT_EQ(result.first, kDropLoot);
            EXPECT_EQ(counter, 1);  // stops at the last chance
        }
        ASSERT_EQ(m_random.GetDrawCount(), twin.GetDrawCount());
    }
    // The first drop moves the counter from 0 to 1; it takes a second to show that the counter
    // then stays at 1.
    EXPECT_GT(successes, 1);

    // Override chance 100 always passes, 0 never does (short of a roll of exactly 0).
    tDropRateOverrides always;
    always.chance = 100.0f;
    tDropRateOverrides never;
    never.chance = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(ChooseDropType(kEvent, counter, 0.0f, always, m_random).first, kDropLoot);
        EXPECT_EQ(ChooseDropType(kEvent, counter, 1.0f, never, m_random).first, kDropNothing);
    }
}

TEST_F(DropChoiceTest, HeartsLevelTypesZeroWeightsAndCoinRanges)
{
    AddTable({100.0f}, &KyDropRateData::heartWeight);
    int32_t counter = 0;
    EXPECT_EQ(ChooseDropType(kEvent, counter, 1.0f, tDropRateOverrides{}, m_random).first, kDropHeart);

    // In a level of type 1 hearts weigh nothing: like all weights 0.
    {
        KyLevel level(nullptr, nullptr, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, 0);
        level.SetLevelType(1);
        const uint32_t before = m_random.GetDrawCount();
        EXPECT_EQ(ChooseDropType(kEvent, counter, 1.0f, tDropRateOverrides{}, m_random).first, kDropNothing);
        // The chance of 100 passes and the type is still drawn, so two numbers are used up even
        // though no weight is left to win.
        EXPECT_EQ(m_random.GetDrawCount(), before + 2);
    }

    // An override heart weight of 0 removes hearts; other overrides add types.
    tDropRateOverrides coins;
    // This cancels the table's only weight, which leaves coins as the one type that can be picked.
    coins.heartWeight = 0.0f;
    coins.coinWeight = 3.0f;
    coins.coinCountMin = 3;
    coins.coinCountMax = 1;  // the upper bound becomes 3: no extra draw
    const uint32_t drawsBefore = m_random.GetDrawCount();
    EXPECT_EQ(ChooseDropType(kEvent, counter, 1.0f, coins, m_random), std::make_pair(int32_t(kDropCoins), 3));
    EXPECT_EQ(m_random.GetDrawCount(), drawsBefore + 2);

    // A real range draws the count: min + draw % (range + 1).
    coins.coinCountMax = 7;
    // The twin skips the chance roll and the type pick to reach the count draw. For 3 to 7 there
    // are 7 - 3 + 1 = 5 possible counts.
    Generator twin = m_random;
    twin.RandUnit();
    twin.RandUnit();
    const int32_t expected = 3 + twin.RandIndex(5);
    EXPECT_EQ(ChooseDropType(kEvent, counter, 1.0f, coins, m_random).second, expected);
}

TEST(AiDirectorLookups, TradeShowValuesAndHashedNames)
{
    // The getters below take no queries argument, yet their results follow the play mode set on
    // this object, so it must stay alive while they run.
    KyFakeGameplayQueries queries;
    KyAiDirectorSettings settings;
    KyAiEnemyCategory grunt;
    grunt.name = "Grunt/Heavy";
    grunt.performancerequired = 40;
    settings.categories.push_back(grunt);
    KyAiAggressionLevel level;
    level.timethreshold = 30;

    const KyAiEnemyCategory* found = settings.FindEnemy("grunt\\HEAVY");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(settings.FindEnemy("grunt"), nullptr);
    EXPECT_EQ(settings.FindEnemy(""), nullptr);

    struct Case
    {
        uint32_t playMode;
        int32_t tradeShowThreshold;
        int32_t performance;
        int32_t threshold;
    };
    // Of the modes tried, only 1 switches to the trade show values: the performance becomes 0, and
    // the threshold becomes 5, or stays 30 when the trade show one is -1.
    for (const Case& c : {Case{0, -1, 40, 30}, Case{1, -1, 0, 30}, Case{1, 5, 0, 5}, Case{2, 5, 40, 30}})
    {
        queries.m_playMode = c.playMode;
        level.tradeshowtimethreshold = c.tradeShowThreshold;
        EXPECT_EQ(found->GetPerformanceRequired(), c.performance) << c.playMode;
        EXPECT_EQ(level.GetTimeThreshold(), c.threshold) << c.playMode;
    }

    KyAiSpawnRule single;
    single.name = "Ambush";
    single.category = "snipers";
    single.instances.resize(1);
    single.instances[0].category = "grunts";
    KyAiSpawnRule mixed;
    mixed.name = "Wave";
    // This rule sets no category of its own, so its instances are searched; "grunts" is found
    // although it stands second, after "drones".
    mixed.instances.resize(2);
    mixed.instances[0].category = "drones";
    mixed.instances[1].category = "grunts";
    settings.spawnrules = {single, mixed};
    const std::vector<KyHash> grunts = {KyHash("GRUNTS")};
    EXPECT_FALSE(settings.SpawnRuleHasCategory(grunts, "ambush"));  // "category" alone decides
    EXPECT_TRUE(settings.SpawnRuleHasCategory({KyHash("snipers")}, "AMBUSH"));
    EXPECT_TRUE(settings.SpawnRuleHasCategory(grunts, "wave"));
    EXPECT_FALSE(settings.SpawnRuleHasCategory({KyHash("snipers")}, "wave"));
    EXPECT_FALSE(settings.SpawnRuleHasCategory(grunts, "unknown"));
}
