// Two games as separate processes on 127.0.0.1 meet through the players'
// menus: the host's online popup hosts a private session, the joiner types
// the host's join code into its own popup's entry and lands in the host's
// session; each game then shows the other's player joining in a banner.
// Both go into the shipped city together, and the host leaves. The test
// program runs itself as each machine.
#include <string>

#include "tests/game/online/KyEnemyProcessSupport.h"
#include "tests/game/online/KyJoinCodeWebServiceSupport.h"

namespace
{
constexpr int kJoinCodeMaxFrames = 6000;

int JoinCodeChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 3;
    {
        KyEnemyProcessGame game(host, result, {"city_01.xml", "standard.xml", 20261220u});
        game.JoinByCodeThroughThePopups();
        // Once both players are in the level there is nothing more to do.
        game.SetBothScript([](int, KyRunMissionGameState*) { return true; });
        exitCode = game.Run(kJoinCodeMaxFrames, [](int) { return false; });
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// The name on the machine's "joined" banner; empty when it showed none.
std::string JoinCodeBannerName(const std::string& text)
{
    const std::string label = "joined banner ";
    const size_t at = text.find(label);
    return at == std::string::npos ? std::string() : text.substr(at + label.size(), text.find('\n', at) - at - label.size());
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyJoinCodeProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&JoinCodeChild))
        GTEST_SKIP() << "runs only as a child of KyJoinCodeProcess";
}

TEST(KyJoinCodeProcess, APrivateSessionHostedFromThePopupIsJoinedByItsCodeAndBothGamesShowTheJoinedBanner)
{
    int codes[2];
    std::string results[2];
    KyJoinCodeWebServiceServe([&] { KySessionProcessRunPair("KyJoinCodeProcessChild.Run", codes, results, 240); });
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    ASSERT_EQ(codes[0], 0) << "host:\n" << host << "joiner:\n" << joiner;
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << joiner << "host:\n" << host;
    EXPECT_NE(host.find("hosted private yes\n"), std::string::npos) << host;
    EXPECT_NE(joiner.find("typed "), std::string::npos) << joiner;
    // Both were in the level together: the join took the joiner into the host's session.
    EXPECT_NE(host.find("in level 3\n"), std::string::npos) << host;
    EXPECT_NE(JoinCodeBannerName(host), "") << "host:\n" << host;
    EXPECT_NE(JoinCodeBannerName(joiner), "") << "joiner:\n" << joiner;
}
