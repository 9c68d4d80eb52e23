// The running game between two levels: a won level goes through the
// post-level results and the metrics screen to the node map, which takes the
// players to the next level; a lost one ends the mission on the fail screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
class KyBetweenLevelsFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { m_game = m_start.StartShippedGame(); }
    void TearDown() override
    {
        m_start.StopGame();
        ResetPendingMission();
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    const char* SubState() const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) ? Mission()->GetSubStateName() : nullptr;
    }
    bool MissionOn(const char* subState) const
    {
        const char* top = SubState();
        return top != nullptr && std::string(top) == subState;
    }
    // Runs until the condition holds, noting every sub-state on the way.
    bool RunNoting(const std::function<bool()>& done)
    {
        return m_start.RunTicksUntil([&] {
            if (const char* top = SubState())
                m_seen.insert(top);
            return done();
        });
    }
    bool EnterFirstLevel()
    {
        m_game->SetStartMissionAtFrontEnd(true);
        return m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); });
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyCapturingLogListener m_log;
    std::set<std::string> m_seen;
};

TEST_F(KyBetweenLevelsFlowTest, AWonLevelGoesThroughTheResultsAndTheNodeMapIntoTheNextLevel)
{
    ASSERT_TRUE(EnterFirstLevel());
    KyLevelManager* level = Mission()->GetLevelManager();
    ASSERT_NE(level, nullptr);
    const uint32_t firstSeed = GetPendingMission().mission.seed;
    ASSERT_TRUE(level->RequestExitMode(3)) << "the level is won";

    ASSERT_TRUE(RunNoting([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }));
    EXPECT_EQ(Mission()->GetPostLevelState()->GetLevelResults().levelFailed, 0);
    ASSERT_TRUE(RunNoting([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }));
    EXPECT_TRUE(m_seen.count(KyRunMissionStateNames::kPostLevelMetrics)) << "the metrics screen came between";
    // The node map chooses the next level, which loads and runs.
    ASSERT_TRUE(RunNoting([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    EXPECT_TRUE(m_seen.count(KyRunMissionStateNames::kLoadLevel));
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionNodeMap);
    EXPECT_NE(GetPendingMission().mission.seed, firstSeed) << "a new level draws a new seed";
    EXPECT_EQ(m_log.Count("Requesting to exit level setup states but we haven't entered."), 0);
    EXPECT_EQ(m_log.Count("Level cannot be created unless it's currently invalid."), 0)
        << "the level the players left was taken down before the next one";
    EXPECT_EQ(m_log.Count("Successfully created level."), 2);
    EXPECT_EQ(Mission()->GetSetupMonitorKind(), -1) << "the monitor stopped with the node map";
}

// The items a player dropped in the level travel in the level's results, so
// that the profiles lose them when the level is recorded.
TEST_F(KyBetweenLevelsFlowTest, TheLevelsLostItemsGoIntoItsResults)
{
    ASSERT_TRUE(EnterFirstLevel());
    KyLevelManager* level = Mission()->GetLevelManager();
    ASSERT_NE(level, nullptr);
    uint8_t message[148] = {};
    KyGameSessionMessageDefs::WriteHeader(message, 173, sizeof(message));
    message[4] = 1;  // one standard item, no special one, player 0
    for (uint8_t i = 0; i < 16; ++i)
        message[20 + i] = uint8_t(i + 1);
    KyFakeNetPlayer host(nullptr, 1, true, true, "host");
    ASSERT_TRUE(level->OnRequestLostItemsMessage(message, &host, nullptr));
    ASSERT_TRUE(level->RequestExitMode(3)) << "the level is won";
    ASSERT_TRUE(RunNoting([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }));
    const KyLevelResultsData& results = Mission()->GetPostLevelState()->GetLevelResults();
    ASSERT_EQ(results.lostItems.size(), 1u);
    EXPECT_EQ(results.lostItems[0][0], 1);
    EXPECT_EQ(results.lostItems[0][15], 16);
    EXPECT_EQ(results.lostItems[0][16], 1) << "a valid id";
}

TEST_F(KyBetweenLevelsFlowTest, ALostLevelEndsTheMissionOnTheFailScreenAndStartsAgainAfterIt)
{
    ASSERT_TRUE(EnterFirstLevel());
    KyLevelManager* level = Mission()->GetLevelManager();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(level->RequestExitMode(5)) << "game over";
    ASSERT_TRUE(RunNoting([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }));
    EXPECT_EQ(Mission()->GetPostLevelState()->GetLevelResults().levelFailed, 1);
    // After the fail screen the mission is entered again at the post-mission lockbox level.
    ASSERT_TRUE(RunNoting([&] { return MissionOn(KyRunMissionStateNames::kPostMissionLockbox); }));
    EXPECT_TRUE(m_seen.count(KyRunMissionStateNames::kFailLevel));
    EXPECT_FALSE(m_seen.count(KyRunMissionStateNames::kNodeMap)) << "a lost level does not go to the map";
}
}  // namespace

