// The one-player run killed at each hand-over of a lost mission (in the
// level, on the metrics, on the synopsis, on the mothership deck) and started
// again on the same user folder: the profile the kill left holds what the run
// had reached, the next start goes on where that profile says and plays on
// from there, and it loses none of it (coins, levels, items).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

// Unity builds put this file beside others with helpers of these names.
namespace HandOver = KyGameScriptRun;

namespace
{
// Where the next start goes on.
enum class Resume
{
    // A node map. Killed in the mission's first level, whose map has no
    // node played to its end yet, the mission is not under way: the next
    // start makes a new one.
    Map,
    Deck,  // the mothership deck after the lost mission, then the next map
};

struct KilledAt
{
    const char* name;
    // The steps of the shipped script the first run ends with; the run is
    // killed once its output holds `killAt` (without it, once the last of
    // those steps, a press, begins).
    const char* lastSteps;
    const char* killAt;
    // What the saved profile holds at the kill: the levels lost in all and
    // in the mission under way.
    uint32_t levelsFailed;
    uint32_t missionLevelsFailed;
    Resume resume;
};

void PrintTo(const KilledAt& at, std::ostream* out) { *out << at.name; }

const KilledAt kHandOvers[] = {
    // Two shots into the city's play, its opening pages closed.
    {"InTheLevel", "press keyboard shoot 60\npress keyboard shoot 60\npress keyboard shoot 60", nullptr, 0, 0,
     Resume::Map},
    {"OnTheMetrics", "wait PostLevelMetricsMenu 120", "KyFlowTrace menu: PostLevelMetricsMenu", 1, 1, Resume::Deck},
    // The synopsis ends the lost mission as it shows: its figures are
    // cleared from the profile, which saves once the change has rested. The
    // run is killed as the player presses on, long after that save; a kill
    // at the synopsis's first frame would race it.
    {"OnTheSynopsis", "expect Mission synopsis in mode 1 10\nidle 400\npress keyboard select 6", nullptr, 1, 0,
     Resume::Deck},
    // The lost mission is over on the deck; the next one starts after it.
    {"OnTheMothershipDeck", "wait LockboxLevelMenu 300", "KyFlowTrace menu: LockboxLevelMenu", 1, 0, Resume::Deck},
};

// The title, the main menu and staging readied, then on from where the run
// resumes: on the map, or from the deck (as the shipped script goes on
// there) to the next mission's map.
std::string ToStagingAndOn(Resume resume, const std::string& shipped)
{
    const std::string staging = "wait InitialInteractiveMenu 240\n"
                                "expect The first screen takes the players' presses 120\n"
                                "press keyboard select 6\nwait MainMenu 120\nidle 30\n"
                                "press keyboard select 6\nwait PlayerStagingMenu 60\n" +
                                KyGameProcessSupport::SavedProfileSteps() + KyGameProcessSupport::StagedWithProfileSteps() +
                                "idle 90\n"
                                "press keyboard select 6\n";
    if (resume == Resume::Map)
        return staging + "wait NodeMapMenu 120\nexpect The node map takes the players' input 120\nidle 60\n";
    const size_t deck = shipped.find("wait LockboxLevelMenu");
    return deck != std::string::npos ? staging + shipped.substr(deck) : "";
}

class KyGameKilledRunHandOverProcessTest : public ::testing::TestWithParam<KilledAt>
{
protected:
    void TearDown() override { KyGameUserProfile::DestroyStaticData(); }
};

TEST_P(KyGameKilledRunHandOverProcessTest, TheNextStartGoesOnWhereTheSavedProfileStandsAndLosesNothing)
{
    const KilledAt& at = GetParam();
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string shipped = HandOver::ShippedScript("whole_run_one_player.script.txt");
    const std::string steps = at.lastSteps;
    const size_t step = shipped.find(steps + "\n");
    ASSERT_NE(step, std::string::npos) << "the shipped script has the steps " << steps;
    const std::string toTheHandOver = shipped.substr(0, step + steps.size() + 1) + "wait NeverShown 900\n";
    std::string killAt = at.killAt != nullptr ? at.killAt : "";
    if (killAt.empty())
    {
        const size_t last = step + steps.rfind('\n') + 1;
        const auto line = 1 + std::count(shipped.begin(), shipped.begin() + std::ptrdiff_t(last), '\n');
        killAt = "script: line " + std::to_string(line) + " press";
    }
    const HandOver::ScriptRun first =
        HandOver::RunScript(folder.m_path, "first", toTheHandOver, 540.0, "shared", killAt);
    ASSERT_EQ(HandOver::LinesWith(first.output, killAt).size(), 1u) << first.output;
    EXPECT_TRUE(HandOver::LinesWith(first.output, "GSExit").empty()) << "the first run was killed";

    const PlayedProfileFile file = FindPlayedProfile((folder.m_path / "shared-user").string());
    KyGameUserProfile killed;
    ASSERT_TRUE(file.Read(killed)) << first.output;
    EXPECT_EQ(killed.m_levelsFailed, at.levelsFailed) << first.output;
    EXPECT_EQ(killed.m_currentMissionStats.levelsFailed, at.missionLevelsFailed) << first.output;
    if (at.resume == Resume::Map)
    {
        EXPECT_TRUE(killed.GetNodeMapInfo().HasRandSeed()) << "the level was chosen on a map";
        EXPECT_FALSE(killed.GetNodeMapInfo().HasStart()) << "no node of it played to its end";
    }

    const std::string again = ToStagingAndOn(at.resume, shipped);
    ASSERT_FALSE(again.empty());
    const HandOver::ScriptRun second = HandOver::RunScript(folder.m_path, "second", again, 400.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    std::vector<std::string> wanted = {"menu: PlayerStagingMenu", "state: GSRunMission"};
    if (at.resume == Resume::Map)
        wanted.insert(wanted.end(), {"state: RunMissionGameState.NodeMapState", "menu: NodeMapMenu"});
    else
        wanted.insert(wanted.end(),
                      {"state: RunMissionGameState.PostMissionLockboxLevelState", "menu: LockboxLevelMenu",
                       "state: RunMissionGameState.NodeMapState", "menu: NodeMapMenu"});
    const std::vector<std::string> path = HandOver::PathOf(second.output);
    EXPECT_EQ(HandOver::MissingInOrder(path, wanted), std::vector<std::string>{}) << second.output;
    // Staging leads straight on: no screen of the lost level shows again.
    for (const char* screen : {"menu: PostLevelV2Menu", "menu: PostLevelMetricsMenu", "menu: SynopsisMenu"})
        EXPECT_EQ(std::count(path.begin(), path.end(), screen), 0) << screen;
    EXPECT_EQ(HandOver::LinesWith(second.output, "Starting a new mission").size(), 1u) << second.output;

    KyGameUserProfile resumed;
    ASSERT_TRUE(file.Read(resumed)) << second.output;
    EXPECT_EQ(resumed.m_currency, killed.m_currency) << "no coin lost or paid twice";
    EXPECT_EQ(resumed.m_levelsFailed, killed.m_levelsFailed) << "the lost level is counted once";
    EXPECT_EQ(resumed.m_levelsCompleted, killed.m_levelsCompleted);
    // The deck hands the lost mission's loot over; nothing is taken away.
    EXPECT_GE(resumed.GetInventory().GetTotalItemCount(), killed.GetInventory().GetTotalItemCount());
    EXPECT_TRUE(resumed.GetNodeMapInfo().HasRandSeed()) << "the next mission's map";
    EXPECT_EQ(resumed.m_currentMissionStats.levelsFailed, 0u) << "the next mission has lost nothing yet";
}

INSTANTIATE_TEST_SUITE_P(HandOvers, KyGameKilledRunHandOverProcessTest, ::testing::ValuesIn(kHandOvers),
                         [](const ::testing::TestParamInfo<KilledAt>& info) { return std::string(info.param.name); });
}  // namespace
