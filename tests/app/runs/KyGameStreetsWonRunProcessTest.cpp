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

// The bonus yard, entered with "--level level_bonus.xml": its waves fought,
// the ice cream the first wave's end throws out carried to a reward kid by
// the fort and his reward taken (the next wave waits for it), and the last
// wave's auto-extract taking the player out to the won level's results. The
// seeds are tried in turn until one is won; the won run logged no error.
TEST(KyGameStreetsWonRunProcessTest, TheBonusYardIsWonByAPlayerWhoCarriesTheIceCreamToAKid)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const StreetsWon::fs::path staged = folder.m_path / "staged-user";
    ASSERT_TRUE(StreetsWon::MakeFriendlyProfile(folder.m_path, "staged"));

    const std::string script = StreetsWon::ShippedScript("bonus_yard_won_one_player.script.txt");
    StreetsWon::ScriptRun run;
    bool won = false;
    for (const char* seed : {"1", "2", "3"})
    {
        const std::string name = std::string("bonus-") + seed;
        std::error_code copied;
        StreetsWon::fs::copy(staged, folder.m_path / (name + "-user"), StreetsWon::fs::copy_options::recursive, copied);
        ASSERT_FALSE(copied) << copied.message();
        run = StreetsWon::RunScript(folder.m_path, name, script, 900.0, "", "", false,
                                    {"--level", "level_bonus.xml", "--seed", seed});
        won = Won(run);
        std::printf("[ BONUS    ] level_bonus.xml under seed %s: %s\n", seed, won ? "won" : "lost");
        if (won)
            break;
    }
    ASSERT_TRUE(won) << "no seed won it; the last run:\n" << run.output;
    EXPECT_EQ(StreetsWon::LinesWith(run.output, "SetUpPlaylistLevelMission Chose level level_bonus.xml").size(), 1u)
        << run.output;
    // The first wave won, the last one started (it waits for a kid's
    // reward) and won, and the auto-extract (not the player's fall) ended
    // the level.
    const std::vector<std::string> lines = StreetsWon::LinesWith(run.output, "");
    const auto after = [&lines](size_t from, const std::string& text) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return i;
        return lines.size();
    };
    const size_t firstWave = after(0, "fight: objective kill_grunts_bonuswave completed");
    const size_t nextWave = after(firstWave, "Created objective kill_grunts_lastwave");
    const size_t lastWave = after(nextWave, "fight: objective kill_grunts_lastwave completed");
    const size_t out = after(lastWave, "Starting autoextract because pre-autoextract timer hit 0");
    const size_t results = after(out, "menu: PostLevelV2Menu");
    EXPECT_LT(results, lines.size()) << "first wave " << firstWave << ", next wave " << nextWave << ", last wave " << lastWave
                                     << ", out " << out << "\n"
                                     << run.output;
    EXPECT_TRUE(StreetsWon::LinesWith(run.output, "out of lives").empty()) << run.output;
    EXPECT_TRUE(StreetsWon::LinesWith(run.output, "*ERROR*").empty()) << run.output;
}
