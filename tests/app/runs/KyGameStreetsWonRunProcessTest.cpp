// The streets of the map's later rows won by the scripted player's "fight":
// a profile on friendly made on the staging screen once, then each street
// played from the front end with "--level FILE --seed N" on its own copy of
// that user folder, the runs at once. Each street brings its own objective
// playlist and chunks, so the wins show that every such street can be won by
// a player who moves and fights, not the first city alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace StreetsWon = KyGameScriptRun;

namespace
{
struct StreetCase
{
    const char* level;
    const char* seeds[3];  // tried in turn until one is won
};
// The map's later streets, each with the seeds its fight is tried under: the
// fighter is no perfect player, so a street counts as winnable once one of
// its seeds is won (each seed draws other objectives and enemies).
const StreetCase kStreets[] = {
    {"city_02.xml", {"3", "1", "2"}},  // the market
    {"city_03.xml", {"9", "3", "8"}},  // the long avenue
    {"city_04.xml", {"1", "2", "4"}},  // the barricades
    {"city_05.xml", {"3", "5", "6"}},  // the alley
    {"city_06.xml", {"4", "2", "3"}},  // downtown
};

bool Won(const KyGameScriptRun::ScriptRun& run)
{
    return run.status == 0 && KyGameScriptRun::LinesWith(run.output, "fight over after").size() == 1;
}
}  // namespace

TEST(KyGameStreetsWonRunProcessTest, EachLaterStreetIsWonByAPlayerWhoFights)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const StreetsWon::fs::path staged = folder.m_path / "staged-user";
    ASSERT_TRUE(StreetsWon::MakeFriendlyProfile(folder.m_path, "staged"));

    const std::string script = StreetsWon::ShippedScript("street_won_one_player.script.txt");
    // Round r plays seed r of every street not yet won, the runs at once.
    std::vector<StreetsWon::ScriptRun> last(std::size(kStreets));
    std::vector<bool> won(std::size(kStreets), false);
    for (size_t round = 0; round < std::size(kStreets[0].seeds); ++round)
    {
        std::vector<std::pair<size_t, std::future<StreetsWon::ScriptRun>>> running;
        for (size_t i = 0; i < std::size(kStreets); ++i)
        {
            if (won[i])
                continue;
            const std::string name = std::string("street-") + kStreets[i].level + "-" + kStreets[i].seeds[round];
            std::error_code copied;
            StreetsWon::fs::copy(staged, folder.m_path / (name + "-user"), StreetsWon::fs::copy_options::recursive,
                                 copied);
            ASSERT_FALSE(copied) << copied.message();
            const std::vector<std::string> options = {"--level", kStreets[i].level, "--seed", kStreets[i].seeds[round]};
            running.emplace_back(i, std::async(std::launch::async, [&folder, script, name, options] {
                                     return StreetsWon::RunScript(folder.m_path, name, script, 900.0, "", "", false,
                                                                  options);
                                 }));
        }
        for (auto& [i, future] : running)
        {
            last[i] = future.get();
            won[i] = Won(last[i]);
            std::printf("[ STREET   ] %s under seed %s: %s\n", kStreets[i].level, kStreets[i].seeds[round],
                        won[i] ? "won" : "lost");
        }
    }
    for (size_t i = 0; i < std::size(kStreets); ++i)
    {
        const StreetsWon::ScriptRun& run = last[i];
        SCOPED_TRACE(kStreets[i].level);
        EXPECT_TRUE(won[i]) << "no seed won it; the last run:\n" << run.output;
        EXPECT_EQ(StreetsWon::LinesWith(run.output, std::string("SetUpPlaylistLevelMission Chose level ") + kStreets[i].level)
                      .size(),
                  1u)
            << run.output;
        if (!won[i])
            continue;
        // The fight completed at least one objective, moved into the beam, and
        // nothing logged an error.
        EXPECT_FALSE(StreetsWon::LinesWith(run.output, "fight: objective ").empty()) << run.output;
        EXPECT_FALSE(StreetsWon::LinesWith(run.output, "the beam down: in the beam").empty()) << run.output;
        EXPECT_TRUE(StreetsWon::LinesWith(run.output, "*ERROR*").empty()) << run.output;
    }
}
