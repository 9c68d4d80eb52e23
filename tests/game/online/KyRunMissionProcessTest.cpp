// The run-mission state between two games running as separate processes on
// 127.0.0.1 through the UDP transport: the joiner enters the level it joins,
// asks the host for the mission's mini-map (game message 170) and takes the
// host's answer (171) as its own. The test program runs itself as each machine.
#include <memory>
#include <string>

#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/online/KyGameUser.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kMissionProcessMaxFrames = 4000;  // about 40 s of 10 ms frames

// The host's map: a 3 x 2 grid, two levels on it and one mini-boss icon.
void FillHostMiniMap(KyMiniMapRecord& map)
{
    map.Clear();
    map.SetSize(3, 2);
    map.cells[1] = 0x1FE;
    map.cells[4] = 0x102;
    map.miniBossIcons.push_back({4, 7});
    map.bossIndex = 2;
    map.bossCounter = 5;
    map.missionsGenerated = 9;
}

void WriteMiniMap(std::ofstream& result, const KyMiniMapRecord& map)
{
    result << "minimap " << map.width << "x" << map.height << " boss " << int(map.bossIndex) << " " << map.bossCounter
           << " " << map.missionsGenerated << " cells";
    for (uint16_t cell : map.cells)
        result << " " << std::hex << cell << std::dec;
    result << " icons";
    for (const KyMiniMapRecord::Icon& icon : map.miniBossIcons)
        result << " " << int(icon.cell) << ":" << int(icon.icon);
    result << "\n";
}

bool IsSeatedInSession(KyGameUser* user)
{
    return user != nullptr && user->GetNetworkPlayer() != nullptr && user->GetNetworkPlayer()->IsLocal() &&
           !user->IsOnHold();
}

int RunMissionProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KySessionProcessGame machine(host, result);
        // The game comes after the session has started, as in the running game.
        std::unique_ptr<KyGameManager> game;
        std::unique_ptr<KyRunMissionGameState> mission;
        exitCode = machine.Run(kMissionProcessMaxFrames, [&](int, KyGameUser& local) {
            if (game == nullptr)
            {
                game = std::make_unique<KyGameManager>();
                if (host)
                    FillHostMiniMap(game->GetMiniMapRecord());
            }
            if (mission == nullptr)
            {
                // The host runs its mission between levels, on the node map;
                // the joiner enters the level in progress it joined.
                if (!host)
                {
                    if (!IsSeatedInSession(&local))
                        return false;
                    KyPendingMission pending;
                    pending.kind = kPendingMissionJoinLevel;
                    pending.mission.levelFile = "city_01.xml";
                    SetPendingMission(pending);
                }
                mission = std::make_unique<KyRunMissionGameState>(game.get(), &machine.Users(), &machine.Session(), nullptr);
                mission->OnEnter(nullptr);
                result << "entered\n";
                return false;
            }
            if (host || game->GetMiniMapRecord().width == 0)
                return false;
            WriteMiniMap(result, game->GetMiniMapRecord());
            machine.Session().LeaveSession(0);
            return true;
        });
        mission.reset();
        game.reset();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyRunMissionProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunMissionProcessChild))
        GTEST_SKIP() << "runs only as a child of KyRunMissionProcess.AJoinerTakesTheHostsMiniMap";
}

TEST(KyRunMissionProcess, AJoinerTakesTheHostsMiniMap)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyRunMissionProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    EXPECT_NE(results[1].find("entered\n"), std::string::npos) << results[1];
    EXPECT_NE(results[1].find("minimap 3x2 boss 2 5 9 cells 0 1fe 0 0 102 0 icons 4:7\n"), std::string::npos)
        << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}
