// A player's performance percentiles and grade values against the averages
// of all players, and the level grade words the post-level stat block carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyMetricsRecords.h"

namespace
{
using KyGameMenuUtils::GetPercentileOfValue;
using KyGameMenuUtils::GetValueForGrade;

// Eleven deciles 0, step, ..., 10 x step: entry k stands for percentile 10 k.
std::vector<float> Deciles(float step)
{
    std::vector<float> out;
    for (int i = 0; i <= 10; ++i)
        out.push_back(step * float(i));
    return out;
}

TEST(KyPerformancePercentileTest, ValuesLieAmongTheDeciles)
{
    const std::vector<float> d = Deciles(10.0f);
    struct Case
    {
        const char* name;
        float levelTime, value, averageTime;
        bool higherIsBetter;
        int32_t expected;
    };
    const Case cases[] = {
        {"halfway between 50 and 60", 1.0f, 55.0f, 1.0f, true, 55},
        {"above the top", 1.0f, 150.0f, 1.0f, true, 100},
        {"at the top", 1.0f, 100.0f, 1.0f, true, 100},
        {"equal to the first", 1.0f, 0.0f, 1.0f, true, 1},
        {"below the first", 1.0f, -5.0f, 1.0f, true, 0},
        {"a rate per second of level time", 2.0f, 110.0f, 1.0f, true, 55},
        {"deciles per second of average time", 1.0f, 27.5f, 2.0f, true, 55},
        {"times not above 0 count as 1", 0.0f, 55.0f, 5.0f, true, 55},
        {"taken below the smallest", 1.0f, -1.0f, 1.0f, false, 100},
        {"taken equal to the smallest", 1.0f, 0.0f, 1.0f, false, 100},
        {"taken 25 of 0..100", 1.0f, 25.0f, 1.0f, false, 75},
        {"taken above the largest", 1.0f, 120.0f, 1.0f, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPercentileOfValue(c.levelTime, c.value, c.averageTime, d.data(), d.size(), c.higherIsBetter),
                  c.expected)
            << c.name;
    const float one = 5.0f;
    EXPECT_EQ(GetPercentileOfValue(1.0f, 9.0f, 1.0f, &one, 1, true), 0) << "one decile rates nothing";
    EXPECT_EQ(GetPercentileOfValue(1.0f, 9.0f, 1.0f, nullptr, 0, true), 0);
    // Equal neighbours: a flat step places the value at its bottom.
    const float flat[] = {0.0f, 50.0f, 50.0f};
    EXPECT_EQ(GetPercentileOfValue(1.0f, 50.0f, 1.0f, flat, 3, true), 50);
}

TEST(KyPerformancePercentileTest, GradesAimAtTheirPercentiles)
{
    const std::vector<float> d = Deciles(10.0f);
    struct Case
    {
        int32_t grade;
        float levelTime, averageTime;
        bool higherIsBetter;
        float expected;
    };
    const Case cases[] = {
        {8, 1.0f, 1.0f, true, 99.0f},   // grade 8 aims at 99
        {2, 1.0f, 1.0f, true, 20.0f},   // grade 2 at 20
        {5, 1.0f, 1.0f, true, 71.0f},
        {0, 1.0f, 1.0f, true, 0.0f},    // grades 0 and 1 both at 1: the bottom of the scale
        {1, 1.0f, 1.0f, true, 0.0f},
        {9, 1.0f, 1.0f, true, 0.0f},    // grade 9 aims at 0: the bottom counts as 1, so nothing holds it
        {8, 3.0f, 1.5f, true, 198.0f},  // scaled by level time over average time
        {8, 0.0f, 7.0f, true, 99.0f},   // times not above 0 count as 1
        {8, 1.0f, 1.0f, false, 1.0f},   // lower is better: the reversed scale
        {2, 1.0f, 1.0f, false, 80.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetValueForGrade(c.grade, c.levelTime, c.averageTime, d.data(), d.size(), c.higherIsBetter),
                        c.expected)
            << "grade " << c.grade << " higher " << c.higherIsBetter;
    EXPECT_EQ(GetValueForGrade(8, 1.0f, 1.0f, d.data(), 1, true), 0.0f);
    EXPECT_EQ(KyGameMenuUtils::kGradePercentiles[8], 99);
    EXPECT_EQ(KyGameMenuUtils::kGradePercentiles[2], 20);
}

class KyGameMenuUtilsGradesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_player.uuid.Create();
        // Kills, damage dealt and damage taken: standard, HQ, bonus, checkpoint.
        const float steps[3][4] = {{1.0f, 2.0f, 4.0f, 8.0f}, {10.0f, 100.0f, 20.0f, 40.0f}, {10.0f, 30.0f, 1.0f, 5.0f}};
        std::vector<float>* lists[3][4] = {
            {&m_party.DecileKills, &m_party.DecileKillsInHq, &m_party.DecileKillsInBonus, &m_party.DecileKillsInCheckpoint},
            {&m_party.DecileDmg, &m_party.DecileDmgToBoss, &m_party.DecileDmgInBonus, &m_party.DecileDmgInCheckpoint},
            {&m_party.DecileDmgTaken, &m_party.DecileDmgTakenInHq, &m_party.DecileDmgTakenInBonus,
             &m_party.DecileDmgTakenInCheckpoint}};
        for (int stat = 0; stat < 3; ++stat)
            for (int kind = 0; kind < 4; ++kind)
                *lists[stat][kind] = Deciles(steps[stat][kind]);
        m_party.AvgLevelTimeNormal = 1.0f;
        m_party.AvgLevelTimeHQ = 1.0f;
        m_party.AvgLevelTimeBonus = 1.0f;
        m_party.AvgLevelTimeCheckpoint = 1.0f;
        m_player.levelManagerTime = 1.0f;
    }
    KyPlayerMetrics m_player;
    KyAveragePlayerMetrics m_party;
    int32_t m_percentiles[KyGameMenuUtils::kPerformancePercentiles] = {};
    float m_values[KyGameMenuUtils::kPerformanceGradeValues] = {};
};

TEST_F(KyGameMenuUtilsGradesTest, TheLevelsKindPicksTheData)
{
    m_player.killsSource126 = 3;
    m_player.killsSource9 = 1;          // 4 kills
    m_player.damageSource126 = 200.0f;  // 200 from guns
    m_player.damageToBosses = 500.0f;
    m_player.damageTaken = 25.0f;
    m_player.objectivesCompleted = 2;  // 3 on the bonus scale
    struct Case
    {
        bool hq, bonus, checkpoint;
        int32_t kills, damage, third;
    };
    const Case cases[] = {
        {false, false, false, 40, 100, 75},  // standard
        {true, false, false, 20, 50, 91},    // HQ rates damage to the boss
        {false, true, false, 10, 100, 50},   // bonus: objectives + 1 on 0..6
        {false, false, true, 5, 50, 50},     // checkpoint
        {true, true, true, 20, 50, 91},      // HQ wins over the others
        {false, true, true, 10, 100, 50},    // bonus wins over checkpoint
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hq " << c.hq << " bonus " << c.bonus << " checkpoint " << c.checkpoint);
        KyGameMenuUtils::ComputePerformanceGrades(m_player, m_party, c.hq, c.bonus, c.checkpoint, m_percentiles,
                                                  m_values);
        EXPECT_EQ(m_percentiles[0], c.kills);
        EXPECT_EQ(m_percentiles[1], c.damage);
        EXPECT_EQ(m_percentiles[2], c.third);
    }
    // Grade values: kills, damage, third, each for grades 8 down to 2.
    KyGameMenuUtils::ComputePerformanceGrades(m_player, m_party, false, false, false, m_percentiles, m_values);
    EXPECT_FLOAT_EQ(m_values[0], 9.9f);
    EXPECT_FLOAT_EQ(m_values[6], 2.0f);
    EXPECT_FLOAT_EQ(m_values[7], 99.0f);
    EXPECT_FLOAT_EQ(m_values[14], 1.0f) << "the third statistic counts lower as better";
    EXPECT_FLOAT_EQ(m_values[20], 80.0f);
}

TEST_F(KyGameMenuUtilsGradesTest, TheThirdTimeIsTheNormalOneAndABonus99Shows100)
{
    // Kills and damage take the kind's average time; the third statistic the normal one.
    m_party.AvgLevelTimeHQ = 2.0f;
    m_party.AvgLevelTimeNormal = 4.0f;
    m_player.killsSource3 = 5;          // 5 per second against 0..20 / 2: 50
    m_player.damageToBosses = 1500.0f;  // 1500 against 0..1000 / 2: past the top
    m_player.damageTaken = 3.75f;       // 3.75 against 300..0 / 4: 95
    KyGameMenuUtils::ComputePerformanceGrades(m_player, m_party, true, false, false, m_percentiles, m_values);
    EXPECT_EQ(m_percentiles[0], 50);
    EXPECT_EQ(m_percentiles[1], 100);
    EXPECT_EQ(m_percentiles[2], 95);
    EXPECT_FLOAT_EQ(m_values[0], 9.9f) << "grade values take the kind's time";

    // Six objectives (7 on the scale) lie past the top; 5.94 of 6 is 99, shown as 100.
    m_player.objectivesCompleted = 6;
    KyGameMenuUtils::ComputePerformanceGrades(m_player, m_party, false, true, false, m_percentiles, m_values);
    EXPECT_EQ(m_percentiles[2], 100);
    m_player.levelManagerTime = 7.0f / 5.95f;  // 5.95 per second: percentile 99
    KyGameMenuUtils::ComputePerformanceGrades(m_player, m_party, false, true, false, m_percentiles, m_values);
    EXPECT_EQ(m_percentiles[2], 100);
}

TEST_F(KyGameMenuUtilsGradesTest, TheLevelGradeWordsCarryPercentilesAndValues)
{
    m_player.killsSource126 = 4;
    m_player.damageSource3 = 300.0f;
    m_player.damageTaken = 25.4f;
    uint32_t grades[KyGameMenuUtils::kLevelGradeWords];
    std::fill(std::begin(grades), std::end(grades), 0xEEEEEEEEu);
    KyGameMenuUtils::ComputeLevelGrades(&m_player, &m_party, false, false, false, grades);
    KyGameMenuUtils::ComputePerformanceGrades(m_player, m_party, false, false, false, m_percentiles, m_values);
    for (int32_t i = 0; i < KyGameMenuUtils::kPerformancePercentiles; ++i)
        EXPECT_EQ(grades[i], uint32_t(m_percentiles[i])) << "percentile " << i;
    for (int32_t i = 0; i < KyGameMenuUtils::kPerformanceGradeValues; ++i)
        EXPECT_EQ(std::bit_cast<float>(grades[3 + i]), m_values[i]) << "grade value " << i;
    for (int32_t w = 24; w < KyGameMenuUtils::kLevelGradeWords; ++w)
        EXPECT_EQ(grades[w], 0u) << "word " << w;

    // Without the averages or the player's statistics nothing is rated.
    KyGameMenuUtils::ComputeLevelGrades(&m_player, nullptr, false, false, false, grades);
    for (uint32_t word : grades)
        EXPECT_EQ(word, 0u);
    KyPlayerMetrics absent;
    absent.damageSource126 = 500.0f;
    grades[7] = 9;
    KyGameMenuUtils::ComputeLevelGrades(&absent, &m_party, false, false, false, grades);
    EXPECT_EQ(grades[7], 0u);
    grades[7] = 9;
    KyGameMenuUtils::ComputeLevelGrades(nullptr, &m_party, false, false, false, grades);
    EXPECT_EQ(grades[7], 0u);
}
}  // namespace
