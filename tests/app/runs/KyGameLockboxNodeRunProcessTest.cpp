// A lockbox block of the node map played by the program's own "--script"
// runner: into the kid's hideout from the map and out through its floor
// back onto the map, with the shipped scripts beside the app's tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

// Unity builds put this file beside others with helpers of these names.
namespace LockboxNodeScript = KyGameScriptRun;

namespace
{
// The column of the first lockbox block on the map's row 1 in the run's
// "Node map row 1: [...]" line ('B' a lockbox block); -1 when there is none.
int LockboxColumnOnRowOne(const std::string& output)
{
    const std::vector<std::string> rows = LockboxNodeScript::LinesWith(output, "Node map row 1: [");
    if (rows.empty())
        return -1;
    const std::string& row = rows.front();
    const size_t open = row.find("Node map row 1: [") + 17;
    const size_t close = row.find(']', open);
    const size_t at = row.find('B', open);
    return at != std::string::npos && at < close ? int(at - open) : -1;
}
}  // namespace

// A first run reaches the first map and quits there. Its save is then moved
// on as a won first level leaves it: the group stands on the start-row
// block below the map's lockbox block, that block visited. On the restart
// the player takes the cursor up onto the lockbox and votes; the group goes
// into the hideout ("LockboxLevelMenu"), where the player closes the lockbox,
// walks to the exit port and readies with Interact; the floor opens and the
// group is back on the same map, standing on the lockbox block.
TEST(KyGameLockboxNodeRunProcessTest, APlayerVotesForTheLockboxAboveHisWonBlockAndLeavesTheHideoutThroughItsFloor)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LockboxNodeScript::ScriptRun first = LockboxNodeScript::RunScript(
        folder.m_path, "first", LockboxNodeScript::ShippedScript("lockbox_node_first_map.script.txt"), 300.0, "shared");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<std::string> maps = LockboxNodeScript::LinesWith(first.output, "Built node map");
    ASSERT_EQ(maps.size(), 1u) << first.output;
    const int column = LockboxColumnOnRowOne(first.output);
    ASSERT_GE(column, 0) << "the first map holds a lockbox block on row 1\n" << first.output;

    PlayedProfileFile file = FindPlayedProfile((folder.m_path / "shared-user").string());
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile profile;
    ASSERT_TRUE(!file.path.empty() && file.Read(profile)) << first.output;
    KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
    ASSERT_TRUE(info.HasRandSeed()) << "the save holds the mission's map";
    EXPECT_FALSE(info.HasStart()) << "nobody has set out on it";
    info.m_startX = info.m_pendingX = column;
    info.m_startY = info.m_pendingY = 0;
    info.m_startSpan = info.m_pendingSpan = 1;
    info.SetVisited(column, true);
    ASSERT_TRUE(file.Write(profile));
    KyGameUserProfile::DestroyStaticData();

    const LockboxNodeScript::ScriptRun run = LockboxNodeScript::RunScript(
        folder.m_path, "lockbox", LockboxNodeScript::ShippedScript("lockbox_node_one_player.script.txt"), 540.0,
        "shared");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.MidMissionLockboxLevelState",
                                             "menu: LockboxLevelMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: GSExit"};
    const std::vector<std::string> path = LockboxNodeScript::PathOf(run.output);
    EXPECT_EQ(LockboxNodeScript::MissingInOrder(path, wanted), std::vector<std::string>{}) << run.output;
    // The same map both times, and no level on the way.
    const std::vector<std::string> again = LockboxNodeScript::LinesWith(run.output, "Built node map");
    ASSERT_FALSE(again.empty()) << run.output;
    for (const std::string& line : again)
        EXPECT_EQ(line, maps[0]) << run.output;
    EXPECT_EQ(LockboxNodeScript::LinesWith(run.output, "state: RunMissionGameState.RunLevelState").size(), 0u)
        << run.output;
    EXPECT_EQ(LockboxNodeScript::LinesWith(run.output, "Starting a new mission").size(), 0u) << run.output;
    // Into the block's hideout, with the block's own shop.
    const std::string cell = std::to_string(column) + ",1";
    EXPECT_EQ(LockboxNodeScript::LinesWith(run.output, "The group leaves for the lockbox at " + cell).size(), 1u)
        << run.output;
    EXPECT_FALSE(LockboxNodeScript::LinesWith(run.output, "Generating shop items for " + cell).empty())
        << "the map's build makes the block's shop\n" << run.output;
    EXPECT_FALSE(LockboxNodeScript::LinesWith(run.output, "/data/design/level/level_kid_hideout.xml").empty())
        << run.output;
    // Back on the map, on the lockbox block: the save says so.
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile back;
    ASSERT_TRUE(file.Read(back)) << run.output;
    EXPECT_EQ(back.GetNodeMapInfo().m_pendingX, column) << run.output;
    EXPECT_EQ(back.GetNodeMapInfo().m_pendingY, 1) << run.output;
    KyGameUserProfile::DestroyStaticData();
}
