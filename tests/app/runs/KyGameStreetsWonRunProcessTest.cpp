// The streets of the map's later rows won by the scripted player's "fight":
// a profile on friendly made on the staging screen once, then each street
// played from the front end with "--level FILE --seed N" on its own copy of
// that user folder, the runs at once. Each street brings its own objective
// playlist and chunks, so the wins show that every such street can be won by
// a player who moves and fights, not the first city alone.
#include <gtest/gtest.h>

#include <future>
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
    const char* seed;
};
// A seed each that the fight wins (its draw of objectives named in the
// script's notes in docs/scripts.md).
const StreetCase kStreets[] = {
    {"city_02.xml", "3"},  // the market: the supplies carried
    {"city_04.xml", "1"},  // the barricades: the grunts, the supplies, the grunts again
    {"city_05.xml", "3"},  // the alley: the supplies, the grunts
    {"city_06.xml", "2"},  // downtown: the scientist escorted, the grunts
};
}  // namespace

TEST(KyGameStreetsWonRunProcessTest, EachLaterStreetIsWonByAPlayerWhoFights)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // The runs take their fixed steps as fast as the machine goes (the same
    // frames as paced runs): vertical sync off, the frame cap lifted.
    const StreetsWon::fs::path staged = folder.m_path / "staged-user";
    const StreetsWon::fs::path system = staged / "vykb_save" / "vykb_preferences.xml";
    StreetsWon::fs::create_directories(system.parent_path());
    std::ofstream(system) << "<?xml version=\"1.0\"?>\n<preferences version=\"1\"><display>"
                             "<param type=\"windowvsync\" value=\"0\"/><param type=\"maxframerate\" value=\"5000\"/>"
                             "</display><param type=\"gputestresult\" value=\"1\"/></preferences>\n";
    std::string staging = StreetsWon::ShippedScript("city_director_rules.script.txt");
    const size_t map = staging.find("expect The node map takes the players' input");
    ASSERT_NE(map, std::string::npos);
    staging = staging.substr(0, staging.find('\n', map) + 1);
    const StreetsWon::ScriptRun made = StreetsWon::RunScript(folder.m_path, "staging", staging, 240.0, "staged");
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(StreetsWon::LinesWith(made.output, "difficulty category 0").size(), 1u) << made.output;

    const std::string script = StreetsWon::ShippedScript("street_won_one_player.script.txt");
    std::vector<std::future<StreetsWon::ScriptRun>> running;
    for (const StreetCase& street : kStreets)
    {
        const std::string name = std::string("street-") + street.level;
        std::error_code copied;
        StreetsWon::fs::copy(staged, folder.m_path / (name + "-user"), StreetsWon::fs::copy_options::recursive, copied);
        ASSERT_FALSE(copied) << copied.message();
        const std::vector<std::string> options = {"--level", street.level, "--seed", street.seed};
        running.push_back(std::async(std::launch::async, [&folder, script, name, options] {
            return StreetsWon::RunScript(folder.m_path, name, script, 900.0, "", "", false, options);
        }));
    }
    for (size_t i = 0; i < running.size(); ++i)
    {
        const StreetsWon::ScriptRun run = running[i].get();
        SCOPED_TRACE(std::string(kStreets[i].level) + " under seed " + kStreets[i].seed);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(StreetsWon::LinesWith(run.output, std::string("SetUpPlaylistLevelMission Chose level ") + kStreets[i].level)
                      .size(),
                  1u)
            << run.output;
        // The fight reached the won level's results, having moved along the
        // street and completed at least one objective.
        EXPECT_EQ(StreetsWon::LinesWith(run.output, "fight over after").size(), 1u) << run.output;
        EXPECT_FALSE(StreetsWon::LinesWith(run.output, "fight: objective ").empty()) << run.output;
        EXPECT_FALSE(StreetsWon::LinesWith(run.output, "the beam down: in the beam").empty()) << run.output;
        EXPECT_TRUE(StreetsWon::LinesWith(run.output, "*ERROR*").empty()) << run.output;
    }
}
