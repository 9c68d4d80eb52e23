// A player's level grades against the party's deciles of the level's kind.
#include <gtest/gtest.h>

#include <vector>

#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyMetricsRecords.h"

namespace
{
std::vector<float> Deciles(float step)
{
    std::vector<float> out;
    for (int i = 1; i <= 10; ++i)
        out.push_back(step * float(i));
    return out;
}

class KyGameMenuUtilsGradesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_player.uuid.Create();
        // Damage dealt, kills and damage taken: standard, headquarters, bonus, checkpoint.
        const float steps[3][4] = {{100.0f, 1000.0f, 10.0f, 50.0f}, {2.0f, 1.0f, 4.0f, 3.0f}, {10.0f, 100.0f, 1.0f, 5.0f}};
        std::vector<float>* lists[3][4] = {
            {&m_party.DecileDmg, &m_party.DecileDmgToBoss, &m_party.DecileDmgInBonus, &m_party.DecileDmgInCheckpoint},
            {&m_party.DecileKills, &m_party.DecileKillsInHq, &m_party.DecileKillsInBonus, &m_party.DecileKillsInCheckpoint},
            {&m_party.DecileDmgTaken, &m_party.DecileDmgTakenInHq, &m_party.DecileDmgTakenInBonus,
             &m_party.DecileDmgTakenInCheckpoint}};
        for (int measure = 0; measure < 3; ++measure)
            for (int kind = 0; kind < 4; ++kind)
                *lists[measure][kind] = Deciles(steps[measure][kind]);
    }
    KyPlayerMetrics m_player;
    KyAveragePlayerMetrics m_party;
    uint32_t m_grades[KyGameMenuUtils::kLevelGradeWords] = {};
};

TEST_F(KyGameMenuUtilsGradesTest, TheLevelsKindPicksTheDecilesOfEachGrade)
{
    m_player.damageSource126 = 250.0f;
    m_player.damageSource3 = 50.0f;  // 300 from guns
    m_player.damageToBosses = 3500.0f;
    m_player.killsSource126 = 5;
    m_player.killsSource9 = 1;  // 6 kills
    m_player.damageTaken = 25.0f;
    struct Case
    {
        bool hq, bonus, checkpoint;
        uint32_t damage, kills, taken, measuredDamage;
    };
    const Case cases[] = {
        {false, false, false, 3, 3, 8, 300},   // standard
        {true, false, false, 3, 6, 10, 3500},  // headquarters grades damage to bosses
        {false, true, false, 10, 1, 0, 300},   // bonus
        {false, false, true, 6, 2, 6, 300},    // checkpoint
        {true, true, true, 3, 6, 10, 3500},    // headquarters wins over the others
        {false, true, true, 10, 1, 0, 300},    // bonus wins over checkpoint
    };
    for (const Case& c : cases)
    {
        KyGameMenuUtils::ComputeLevelGrades(&m_player, &m_party, c.hq, c.bonus, c.checkpoint, m_grades);
        SCOPED_TRACE(testing::Message() << "hq " << c.hq << " bonus " << c.bonus << " checkpoint " << c.checkpoint);
        EXPECT_EQ(m_grades[0], c.damage);
        EXPECT_EQ(m_grades[1], c.kills);
        EXPECT_EQ(m_grades[2], c.taken);
        EXPECT_EQ(m_grades[3], c.measuredDamage);
        EXPECT_EQ(m_grades[4], 6u);
        EXPECT_EQ(m_grades[5], 25u);
        for (int32_t w = 6; w < KyGameMenuUtils::kLevelGradeWords; ++w)
            EXPECT_EQ(m_grades[w], 0u) << "word " << w;
    }
}

TEST_F(KyGameMenuUtilsGradesTest, GradesStayWithinTheirRangeAndNeedData)
{
    // Far above every decile is the top grade; nothing taken is the top too.
    m_player.damageSource126 = 1.0e12f;
    m_player.killsSource3 = 0xFFFFFFFFu;
    m_player.killsSource9 = 0xFFFFFFFFu;
    m_party.DecileDmg.push_back(5.0f);  // an eleventh decile does not lift past the top
    KyGameMenuUtils::ComputeLevelGrades(&m_player, &m_party, false, false, false, m_grades);
    EXPECT_EQ(m_grades[0], KyGameMenuUtils::kMaxLevelGrade);
    EXPECT_EQ(m_grades[1], KyGameMenuUtils::kMaxLevelGrade);
    EXPECT_EQ(m_grades[2], KyGameMenuUtils::kMaxLevelGrade);
    EXPECT_EQ(m_grades[3], 0xFFFFFFFFu);
    EXPECT_EQ(m_grades[4], 0xFFFFFFFFu) << "kill sums saturate";

    // Without the party's deciles the player is measured but not graded.
    KyGameMenuUtils::ComputeLevelGrades(&m_player, nullptr, false, false, false, m_grades);
    EXPECT_EQ(m_grades[0], 0u);
    EXPECT_EQ(m_grades[2], 0u);
    EXPECT_EQ(m_grades[4], 0xFFFFFFFFu);
    KyAveragePlayerMetrics empty;
    KyGameMenuUtils::ComputeLevelGrades(&m_player, &empty, false, false, false, m_grades);
    EXPECT_EQ(m_grades[1], 0u);

    // A player without statistics gets nothing at all, whatever was there.
    KyPlayerMetrics absent;
    absent.damageSource126 = 500.0f;
    KyGameMenuUtils::ComputeLevelGrades(&absent, &m_party, false, false, false, m_grades);
    for (uint32_t word : m_grades)
        EXPECT_EQ(word, 0u);
    m_grades[7] = 9;
    KyGameMenuUtils::ComputeLevelGrades(nullptr, &m_party, false, false, false, m_grades);
    EXPECT_EQ(m_grades[7], 0u);
}
}  // namespace
