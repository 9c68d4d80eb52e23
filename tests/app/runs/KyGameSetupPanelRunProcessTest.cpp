// The player setup screen as a pad player reaches it in the whole game,
// played by the program's own "--script" runner from the first screen of a
// new user folder, with the shipped script beside this file (it names its
// expected path): a lost mission, the mothership deck's gun in the player's
// inventory, then on the next map the setup panel puts that gun on, sells
// the gun taken off and readies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace SetupPanelRun
{
namespace Script = KyGameScriptRun;

// "... item N of kind K (NAME)" as the panel logs it: N, K and NAME.
struct LoggedItem
{
    int id = -1;
    int kind = -1;
    std::string name;
};

LoggedItem ItemOf(const std::string& line)
{
    LoggedItem item;
    const size_t at = line.find(" item ");
    const size_t kind = line.find(" of kind ");
    const size_t open = line.find(" (", kind == std::string::npos ? 0 : kind);
    const size_t close = line.rfind(')');
    if (at == std::string::npos || kind == std::string::npos || open == std::string::npos ||
        close == std::string::npos || close < open)
        return item;
    item.id = std::atoi(line.c_str() + at + std::string(" item ").size());
    item.kind = std::atoi(line.c_str() + kind + std::string(" of kind ").size());
    item.name = line.substr(open + 2, close - open - 2);
    return item;
}
}  // namespace SetupPanelRun

// A player on pad0 alone loses the city, closes the mothership deck's
// lockbox (its gun goes into the inventory) and goes on to the next map,
// where the pad's back opens the player setup: the panel puts the deck's gun
// on, marks the gun taken off for sale and sells it with the held Y, and the
// ready button takes the group back to the map.
TEST(KyGameSetupPanelRunProcessTest, APadPlayerPutsOnTheDecksGunSellsTheOldOneAndReadiesOnToTheMap)
{
    using namespace SetupPanelRun;
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = Script::ShippedScript("runs/panels_setup_pad.script.txt");
    ASSERT_NE(script.find("press pad0 interact 480"), std::string::npos) << "the shipped script";
    ASSERT_EQ(script.find("press keyboard"), std::string::npos) << "the pad alone";
    const Script::ScriptRun run = Script::RunScript(folder.m_path, "setup", script, 540.0);
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.RunLevelState",
                                             "menu: PostLevelV2Menu",
                                             "menu: SynopsisMenu",
                                             "menu: LockboxLevelMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.PlayerSetupState",
                                             "menu: PlayerSetupMenu",
                                             "menu: NodeMapMenu"};
    EXPECT_EQ(Script::MissingInOrder(Script::PathOf(run.output), wanted), std::vector<std::string>{}) << run.output;
    EXPECT_EQ(Script::LinesWith(run.output, "Every local player asked for the player setup").size(), 1u)
        << run.output;

    // One gun put on, then the other one sold: the worn gun went and the
    // deck's gun stays worn.
    const std::vector<std::string> putOn = Script::LinesWith(run.output, "User 0 puts on item");
    ASSERT_EQ(putOn.size(), 1u) << run.output;
    const LoggedItem worn = ItemOf(putOn[0]);
    const std::vector<std::string> sold = Script::LinesWith(run.output, "User 0 sold item");
    ASSERT_EQ(sold.size(), 1u) << run.output;
    const LoggedItem gone = ItemOf(sold[0]);
    EXPECT_EQ(worn.kind, 1) << putOn[0];
    EXPECT_EQ(gone.kind, 1) << sold[0];
    EXPECT_GE(worn.id, 0) << putOn[0];
    EXPECT_GE(gone.id, 0) << sold[0];
    EXPECT_NE(worn.id, gone.id);
    EXPECT_EQ(worn.name, "Blaster");
    EXPECT_EQ(gone.name, "Pistol");
    EXPECT_LT(run.output.find("User 0 puts on item"), run.output.find("User 0 sold item"));
    const std::vector<std::string> sales = Script::LinesWith(run.output, "User 0 sold the marked items");
    ASSERT_EQ(sales.size(), 1u) << run.output;
    EXPECT_NE(sales[0].find(": 1 sold in all"), std::string::npos) << sales[0];
    // The panel is left by its ready button, after the sale.
    const size_t sale = run.output.find("User 0 sold the marked items");
    EXPECT_NE(run.output.find("KyFlowTrace menu: NodeMapMenu", sale), std::string::npos);
}
