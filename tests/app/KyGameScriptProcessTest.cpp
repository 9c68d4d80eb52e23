// "--script" on the program itself: a script that reaches its end ends the run
// with status 0 and repeats its path; a step that times out ends it naming its
// line and where the game stood; a script that does not read is refused
// before anything starts; what a scripted player claims in the guide is in
// the saved profile for the next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyHash.h"
#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

using namespace KyGameProcessSupport;
using KyGameScriptRun::LinesWith;
using KyGameScriptRun::PathOf;
using KyGameScriptRun::RunScript;
using KyGameScriptRun::ScriptRun;
using KyGameScriptRun::EventsOf;

namespace
{
// The path after the front end opens, only the pages the player sees: the
// contiguous screen restacks every page it holds while it loads, and none of
// those passing tops is a step of the path (the loading screen itself may
// show). Empty when the front end never opens.
std::vector<std::string> SeenAfterTheFrontEndOpens(const std::vector<std::string>& path)
{
    std::vector<std::string> seen;
    const auto frontEnd = std::find(path.begin(), path.end(), "state: GSFrontEnd");
    if (frontEnd == path.end())
        return seen;
    for (auto step = frontEnd + 1; step != path.end(); ++step)
        if (*step != "menu: ContiguousMenu")
            seen.push_back(*step);
    return seen;
}

// From the title, once it takes presses, the keyboard's select seats its
// player and opens the main menu.
const char* const kToTheMainMenu = "# the title, then the main menu\n"
                                   "wait InitialInteractiveMenu 240\n"
                                   "expect The first screen takes the players' presses 120\n"
                                   "press keyboard select 6\n"
                                   "wait MainMenu 120\n"
                                   "expect menu: MainMenu 10\n";

// A profile's first visit to the node map shows how the map is played; the
// player's accept answers it (a profile that has seen it skips it).
const char* const kAnswerTheMapsHowTo = "# the map's how-to, shown once a profile\n"
                                        "wait PromptMenu 240\n"
                                        "idle 60\n"
                                        "press keyboard select 6\n";

// A new profile's group is offered the tutorial once it is ready on the
// staging screen: the prompt's third choice (X) skips it for good.
const char* const kSkipTheTutorial = "# the tutorial offer, skipped\n"
                                     "wait PromptMenu 120\n"
                                     "idle 60\n"
                                     "press keyboard option 6\n";

// On from the main menu through the staging screen to the mission's node
// map. A profile on its first way there is offered the tutorial (not once
// its mission stands on a map) and shown the map's how-to. The player picks
// the first save slot on staging: a new folder's run makes its profile there
// (the one run the tutorial is offered to on its first visit), a later run
// takes the saved one.
std::string ToTheNodeMap(bool firstVisit = true, bool tutorialOffered = true)
{
    const bool newProfile = firstVisit && tutorialOffered;
    return std::string(kToTheMainMenu) + "idle 30\n"
                                         "press keyboard select 6\n"
                                         "wait PlayerStagingMenu 60\n" +
           (newProfile ? NewProfileSteps() : SavedProfileSteps()) + StagedWithProfileSteps() +
           "idle 90\n"
           "press keyboard select 6\n" +
           (newProfile ? kSkipTheTutorial : "") + "wait NodeMapMenu 120\n" +
           (firstVisit ? kAnswerTheMapsHowTo : "") + "expect The node map takes the players' input 120\n";
}
}  // namespace

TEST(KyGameScriptProcessTest, AScriptThatReachesItsEndEndsTheRunAndASecondRunTakesTheSamePath)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const ScriptRun first = RunScript(folder.m_path, "first", kToTheMainMenu, 300.0);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("script: done after 5 steps"), std::string::npos) << first.output;
    const std::vector<std::string> path = PathOf(first.output);
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu", "menu: MainMenu", "state: GSExit"};
    EXPECT_EQ(SeenAfterTheFrontEndOpens(path), wanted) << first.output;

    const ScriptRun second = RunScript(folder.m_path, "second", kToTheMainMenu, 300.0);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(PathOf(second.output), path);
}

// The program's first start times the GPU before the front end: five
// multisampling levels of up to 60 ticks each (a level also ends after its
// share of real time, so a slow machine takes fewer samples), logged from 16
// samples down to 1, and "gputestresult" 1 saved; the next start skips the timing.
TEST(KyGameScriptProcessTest, AFirstStartTimesTheGpuOnceAndTheNextStartSkipsIt)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string toTheFirstScreen = "wait InitialInteractiveMenu 240\n";
    const ScriptRun first = RunScript(folder.m_path, "first", toTheFirstScreen, 300.0, "shared", "", true);
    ASSERT_EQ(first.status, 0) << first.output;
    // Headless, on the null device: every level has its target and a sample a tick.
    const std::vector<std::string> lines = LinesWith(first.output, "KyTestSettingsMenu::TestGpuState::OnExit");
    ASSERT_EQ(lines.size(), 5u) << first.output;
    const char* const kSampleCounts[] = {"16x", "8x", "4x", "2x", "1x"};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string prefix =
            std::string("KyTestSettingsMenu::TestGpuState::OnExit 1280x720 ") + kSampleCounts[i] + ": 0.000000ms (";
        ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
        const int samples = std::atoi(lines[i].c_str() + prefix.size());
        EXPECT_GE(samples, 1) << lines[i];
        EXPECT_LE(samples, 60) << lines[i];
    }
    const std::string saved = ReadFile(folder.m_path / "shared-user" / "vykb_save" / "vykb_preferences.xml");
    EXPECT_NE(saved.find("<param type=\"gputestresult\" value=\"1\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("windowwidth"), std::string::npos) << "the run's own save: " << saved;

    const ScriptRun second = RunScript(folder.m_path, "second", toTheFirstScreen, 300.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(LinesWith(second.output, "KyTestSettingsMenu::TestGpuState").empty()) << second.output;
}

// The scripted runs take their fixed steps as fast as the machine goes: the
// harness's first-start preferences turn vertical sync off and lift the frame
// cap, the game keeps both in the preferences it saves, and so a second run
// on the same folder (a restart, a run from a save) is unpaced too. A preset
// folder of a run that keeps the pace saves neither.
TEST(KyGameScriptProcessTest, AScriptedRunKeepsItsFramesUnpacedThroughARestartOnItsFolder)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string toTheFirstScreen = "wait InitialInteractiveMenu 240\n";
    const fs::path saved = folder.m_path / "shared-user" / "vykb_save" / "vykb_preferences.xml";
    for (const char* name : {"first", "again"})
    {
        const ScriptRun run = RunScript(folder.m_path, name, toTheFirstScreen, 300.0, "shared");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string preferences = ReadFile(saved);
        EXPECT_NE(preferences.find("windowwidth"), std::string::npos) << name << ": the game's own save: " << preferences;
        EXPECT_NE(preferences.find("<param type=\"windowvsync\" value=\"0\"/>"), std::string::npos)
            << name << ": " << preferences;
        EXPECT_NE(preferences.find("<param type=\"maxframerate\" value=\"5000\"/>"), std::string::npos)
            << name << ": " << preferences;
    }

    PresetAfterFirstStart(folder.m_path / "paced-user", Pacing::Paced);
    const ScriptRun paced = RunScript(folder.m_path, "paced", toTheFirstScreen, 300.0);
    ASSERT_EQ(paced.status, 0) << paced.output;
    const std::string preferences = ReadFile(folder.m_path / "paced-user" / "vykb_save" / "vykb_preferences.xml");
    EXPECT_NE(preferences.find("<param type=\"windowvsync\" value=\"1\"/>"), std::string::npos) << preferences;
    EXPECT_NE(preferences.find("<param type=\"maxframerate\" value=\"0\"/>"), std::string::npos) << preferences;
}

TEST(KyGameScriptProcessTest, AStepThatTimesOutEndsTheRunNamingItsLineAndWhereTheGameStood)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const ScriptRun run =
        RunScript(folder.m_path, "late", "wait InitialInteractiveMenu 240\n\nwait NodeMapMenu 2\n", 300.0);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("kygame: script: line 3: 'NodeMapMenu' not reached in time (state GSFrontEnd, "
                              "sub-state , menu InitialInteractiveMenu)"),
              std::string::npos)
        << run.output;
}

TEST(KyGameScriptProcessTest, AScriptThatDoesNotReadIsRefusedBeforeTheGameStarts)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // No preset preferences: the user folder must stay unmade.
    const ScriptRun run = RunScript(folder.m_path, "bad", "wait InitialInteractiveMenu 240\npress pad7 select 6\n",
                                    60.0, "", "", true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              "kygame: --script '" + (folder.m_path / "bad.txt").string() +
                  "': line 2: unknown device 'pad7' (keyboard, mouse, pad0..pad3)")
        << run.output;
    EXPECT_FALSE(fs::exists(folder.m_path / "bad-user")) << "the start-up began";
}

// Into the city by keyboard, through the level's opening prompt, then the
// pause menu's Leave and its quit to the main menu: the front end opens the
// main menu with the player who quit still seated, not the first screen.
TEST(KyGameScriptProcessTest, LeavingALevelFromThePauseMenuReachesTheMainMenuWithThePlayerSeated)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = "wait InitialInteractiveMenu 240\n"
                               "expect The first screen takes the players' presses 120\n"
                               "press keyboard select 6\n"
                               "wait MainMenu 60\n"
                               "idle 30\n"
                               "press keyboard select 6\n"
                               "wait PlayerStagingMenu 60\n" +
                               NewProfileSteps() + StagedWithProfileSteps() +
                               "idle 90\n"
                               "press keyboard select 6\n" +
                               std::string(kSkipTheTutorial) +
                               "wait NodeMapMenu 120\n"
                               "wait PromptMenu 240\n"
                               "idle 60\n"
                               "press keyboard select 6\n"
                               "expect The node map takes the players' input 120\n"
                               "idle 60\n"
                               "press keyboard select 6\n" +
                               KyGameScriptRun::kAnswerTheLevelsOpeningPages +
                               "idle 60\n"
                               "press keyboard pause 6\n"
                               "wait PauseMenu 60\n"
                               "idle 30\n"
                               "# down to Leave, then up from Cancel to the main menu, and yes\n"
                               "press keyboard down 6\n"
                               "idle 10\n"
                               "press keyboard down 6\n"
                               "idle 10\n"
                               "press keyboard down 6\n"
                               "idle 10\n"
                               "press keyboard select 6\n"
                               "idle 30\n"
                               "press keyboard up 6\n"
                               "idle 10\n"
                               "press keyboard select 6\n"
                               "wait PromptMenu 60\n"
                               "idle 90\n"
                               "press keyboard select 6\n"
                               "wait GSFrontEnd 120\n"
                               "expect Local user 0 stays seated: the main menu opens 60\n"
                               "wait MainMenu 240\n";
    const ScriptRun run = RunScript(folder.m_path, "leave", script, 900.0);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> path = PathOf(run.output);
    const auto pause = std::find(path.begin(), path.end(), "menu: PauseMenu");
    ASSERT_NE(pause, path.end()) << run.output;
    const auto frontEnd = std::find(pause, path.end(), "state: GSFrontEnd");
    ASSERT_NE(frontEnd, path.end()) << run.output;
    EXPECT_NE(std::find(frontEnd, path.end(), "menu: MainMenu"), path.end()) << run.output;
    EXPECT_EQ(std::find(frontEnd, path.end(), "menu: InitialInteractiveMenu"), path.end()) << run.output;
}

// A run killed while its mission stands on the node map (nothing closes: no
// exit saves anything) is started again on the same user folder: the
// profiles saved as the map opened hold that map, so the same mission goes on
// on the same map instead of a new mission with a new one.
TEST(KyGameScriptProcessTest, ARunKilledOnTheNodeMapResumesTheSameMapOnTheNextStart)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // The first run stops on the map with its how-to left open: a profile
    // marks the how-to seen once it is answered, and the kill comes however
    // many frames after the map's line the machine plays by then.
    std::string toTheMap = ToTheNodeMap();
    toTheMap.erase(toTheMap.find(kAnswerTheMapsHowTo));
    // The map is made once the level-setup monitor runs, a moment after the menu shows.
    const ScriptRun first = RunScript(folder.m_path, "first", toTheMap + "wait NeverShown 900\n", 600.0, "shared",
                                      "Built node map");
    const std::vector<std::string> firstMap = LinesWith(first.output, "Built node map");
    ASSERT_EQ(firstMap.size(), 1u) << first.output;
    EXPECT_EQ(LinesWith(first.output, "Starting a new mission").size(), 1u) << first.output;
    EXPECT_TRUE(LinesWith(first.output, "GSExit").empty()) << "the first run was killed";

    // The mission stands on its map: no tutorial offer, the how-to again.
    const ScriptRun second =
        RunScript(folder.m_path, "second", ToTheNodeMap(true, false) + "idle 30\n", 600.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(LinesWith(second.output, "Starting a new mission").empty()) << second.output;
    EXPECT_EQ(LinesWith(second.output, "Resuming the mission on its node map").size(), 1u) << second.output;
    EXPECT_EQ(LinesWith(second.output, "Built node map"), firstMap) << second.output;
}

namespace
{
// A first run makes the profile on its way to the node map; its alien has
// then used the one boost and seen the one map modifier of the shipped guide
// (written into the saved profile as the game writes it). The profile's
// static data stand until the caller destroys them.
KyGameUserProfile SeedTheBoostsPage(const fs::path& folder, PlayedProfileFile& file)
{
    KyGameUserProfile seeded;
    const ScriptRun first = RunScript(folder, "first", ToTheNodeMap() + "idle 60\n", 600.0, "shared");
    EXPECT_EQ(first.status, 0) << first.output;
    file = FindPlayedProfile((folder / "shared-user").string());
    KyGameUserProfile::CreateStaticData();
    if (file.path.empty() || !file.Read(seeded))
    {
        ADD_FAILURE() << "no profile after the first run\n" << first.output;
        return seeded;
    }
    seeded.m_lifetimeStats.guideBoosts.push_back(KyHash::Compute("haste"));
    seeded.AddSeenNodeMapModifier(KyHash::Compute("fog"));
    // The first run answered the map's how-to: the later runs go straight to the map.
    seeded.m_viewNodeMap = 1;
    EXPECT_TRUE(file.Write(seeded));
    EXPECT_TRUE(seeded.GetGuideProgress().GetPageMask(KyHash::Compute("boost")).empty());
    return seeded;
}

// From the node map, the guide: from weapons back over palettes, heads,
// achievements, enemies and security to the boosts (the left trigger is the
// keyboard's Q); claim the first entry, then the one to its right, which
// completes the page and pays its reward.
std::string ClaimTheBoostsPage()
{
    std::string claim = ToTheNodeMap(false) + "idle 60\n"
                                         "press keyboard guide 6\n"
                                         "wait GuideMenu 60\n"
                                         "idle 30\n";
    for (int tab = 0; tab < 6; ++tab)
        claim += "press keyboard autoshoot 4\nidle 6\n";
    return claim + "press keyboard select 4\n"
                   "idle 20\n"
                   "press keyboard right 4\n"
                   "idle 10\n"
                   "press keyboard select 4\n";
}

// The claim, its popup and the way back to the node map.
std::string ClaimTheBoostsPageAndLeaveTheGuide()
{
    return ClaimTheBoostsPage() + "idle 240\n"
                                  "press keyboard back 4\n"
                                  "wait NodeMapMenu 60\n"
                                  "idle 30\n";
}

// Both entries of the boosts page claimed, the page complete and its coins paid.
void ExpectTheBoostsPageClaimed(KyGameUserProfile& claimed, const KyGameUserProfile& seeded,
                                const std::string& output)
{
    const uint32_t boost = KyHash::Compute("boost");
    EXPECT_EQ(claimed.GetGuideProgress().GetItemState(boost, KyHash::Compute("haste")), 3) << "claimed\n" << output;
    EXPECT_EQ(claimed.GetGuideProgress().GetItemState(boost, KyHash::Compute("fog")), 3) << "claimed";
    EXPECT_EQ(claimed.GetGuideProgress().GetPageMask(boost), std::vector<uint32_t>{1u}) << "its page complete";
    EXPECT_EQ(claimed.m_currency, seeded.m_currency + 50u) << "the page's reward";
}
}  // namespace

// The guide's page reward is kept in the save: a first run seeds the boosts
// page. A second run claims both entries of that page on the node map, takes
// the page's 50 coins and goes into a level, whose start saves the profile:
// the saved profile holds both claims, the completed page and the coins. A
// third run claims nothing again and is paid nothing again.
TEST(KyGameScriptProcessTest, AGuidePageRewardClaimedOnTheNodeMapStandsAfterARestart)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    PlayedProfileFile file;
    const KyGameUserProfile seeded = SeedTheBoostsPage(folder.m_path, file);
    ASSERT_FALSE(HasFailure());
    const uint32_t boost = KyHash::Compute("boost");
    const std::string claim = ClaimTheBoostsPageAndLeaveTheGuide() + "# into the level: its start saves the profile\n"
                                                     "press keyboard select 6\n"
                                                     "expect Start saving profile for game user 0 240\n"
                                                     "idle 120\n";
    const ScriptRun second = RunScript(folder.m_path, "second", claim, 900.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    KyGameUserProfile claimed;
    ASSERT_TRUE(file.Read(claimed)) << second.output;
    ExpectTheBoostsPageClaimed(claimed, seeded, second.output);

    const ScriptRun third = RunScript(folder.m_path, "third", claim, 900.0, "shared");
    ASSERT_EQ(third.status, 0) << third.output;
    KyGameUserProfile again;
    ASSERT_TRUE(file.Read(again));
    EXPECT_EQ(again.GetGuideProgress().GetPageMask(boost), std::vector<uint32_t>{1u});
    EXPECT_EQ(again.GetGuideProgress().GetItemState(boost, KyHash::Compute("haste")), 3);
    EXPECT_EQ(again.m_currency, claimed.m_currency) << "a page's reward is paid once\n" << third.output;
    KyGameUserProfile::DestroyStaticData();
}

// A claim on the node map with no level after it: the program quits ten
// frames after the page's reward is paid (the script's end asks the engine
// to quit as SIGTERM, the window's close and the main menu's Exit Game do),
// before a changed profile has rested long enough to be saved on its own. The
// quit writes it, and a restart on the same user folder reads it and keeps it.
TEST(KyGameScriptProcessTest, AGuidePageRewardClaimedJustBeforeTheProgramQuitsStandsAfterARestart)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    PlayedProfileFile file;
    const KyGameUserProfile seeded = SeedTheBoostsPage(folder.m_path, file);
    ASSERT_FALSE(HasFailure());
    const ScriptRun second = RunScript(folder.m_path, "second", ClaimTheBoostsPage() + "idle 10\n", 900.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(LinesWith(second.output, "Saving the changed profile of game user 0 before quitting").size(), 1u)
        << second.output;
    KyGameUserProfile claimed;
    ASSERT_TRUE(file.Read(claimed)) << second.output;
    ExpectTheBoostsPageClaimed(claimed, seeded, second.output);

    // The restart reads the claims and keeps them through its own quit.
    const ScriptRun third = RunScript(folder.m_path, "third", ToTheNodeMap(false) + "idle 30\n", 600.0, "shared");
    ASSERT_EQ(third.status, 0) << third.output;
    KyGameUserProfile again;
    ASSERT_TRUE(file.Read(again)) << third.output;
    ExpectTheBoostsPageClaimed(again, seeded, third.output);
    KyGameUserProfile::DestroyStaticData();
}

// Fifteen rolls, a second apart (a roll and its recovery take less).
std::string FifteenRolls()
{
    std::string steps = "# fifteen rolls where the player stands\n";
    for (int i = 0; i < 15; ++i)
        steps += "press keyboard dodge 6\nidle 54\n";
    return steps;
}
const std::string kFifteenRolls = FifteenRolls();

namespace
{
// From the map into the city, past its opening pages, and left along the
// street to its shop counter, whose offer the log records.
std::string ToTheCitysCounter(bool newProfile)
{
    return ToTheNodeMap(newProfile) + "idle 60\n"
                                      "press keyboard select 6\n" +
           KyGameScriptRun::kAnswerTheLevelsOpeningPages +
           "idle 60\n"
           "press keyboard left 240\n"
           "expect offers user 0 an item of kind 60\n";
}

// The card's count and the HUD's of the counter's offer line; false without them.
bool CountsOfTheOffer(const std::string& output, unsigned long long& card, unsigned long long& hud)
{
    const std::vector<std::string> offers = LinesWith(output, "offers user 0 an item of kind");
    const size_t at = offers.empty() ? std::string::npos : offers[0].find("; the card counts ");
    return at != std::string::npos &&
           std::sscanf(offers[0].c_str() + at, "; the card counts %llu coins, the HUD %llu", &card, &hud) == 2;
}
}  // namespace

// The HUD's coin counter and the street shop's card count one figure, the
// coins the player holds: on a new profile from an empty folder, and on a
// saved profile that comes into the city holding 595 coins (the level's
// pickups on the way, if any, on top of them in both).
TEST(KyGameScriptProcessTest, TheHudAndTheShopsCardCountTheCoinsThePlayerHolds)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    unsigned long long card = 0, hud = 0;
    const ScriptRun fresh = RunScript(folder.m_path, "fresh", ToTheCitysCounter(true), 600.0);
    ASSERT_EQ(fresh.status, 0) << fresh.output;
    ASSERT_TRUE(CountsOfTheOffer(fresh.output, card, hud)) << fresh.output;
    EXPECT_EQ(card, hud) << "a new profile";

    const ScriptRun made = RunScript(folder.m_path, "made", ToTheNodeMap() + "idle 60\n", 600.0, "held");
    ASSERT_EQ(made.status, 0) << made.output;
    PlayedProfileFile file = FindPlayedProfile((folder.m_path / "held-user").string());
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile saved;
    const bool read = !file.path.empty() && file.Read(saved);
    saved.m_currency = 595;
    const bool written = read && file.Write(saved);
    KyGameUserProfile::DestroyStaticData();
    ASSERT_TRUE(written) << "the saved profile takes the coins\n" << made.output;
    const ScriptRun held = RunScript(folder.m_path, "held", ToTheCitysCounter(false), 600.0, "held");
    ASSERT_EQ(held.status, 0) << held.output;
    ASSERT_TRUE(CountsOfTheOffer(held.output, card, hud)) << held.output;
    EXPECT_GE(card, 595u) << "the profile's coins";
    EXPECT_EQ(card, hud) << "a profile that came in with coins";
}

// A level lost on the real path: the player rolls fifteen times where he
// stands and then stands still in the city until
// the enemies have taken every life; the results of the lost level (with the
// lost level's backdrop) and its metrics come first, then the synopsis of
// the failed mission (mode 1), and after it the mission goes on in the
// hideout.
TEST(KyGameScriptProcessTest, ALevelLostInTheCityShowsItsResultsThenTheFailedMissionsSynopsis)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = ToTheNodeMap() + "idle 60\n"
                                                "press keyboard select 6\n" +
                                                KyGameScriptRun::kAnswerTheLevelsOpeningPages +
                                                kFifteenRolls +
                                                "# no more input: the player falls and the level is lost\n"
                                                "wait PostLevelV2Menu 1500\n"
                                                "idle 600\n"
                                                "press keyboard select 6\n"
                                                "expect Results phase 2 60\n"
                                                "idle 600\n"
                                                "press keyboard select 6\n"
                                                "wait PostLevelMetricsMenu 120\n"
                                                "idle 120\n"
                                                "press keyboard select 6\n"
                                                "wait SynopsisMenu 120\n"
                                                "expect Mission synopsis in mode 1 10\n"
                                                "idle 400\n"
                                                "press keyboard select 6\n"
                                                "expect Mission synopsis left (mode 1) 60\n"
                                                "wait LockboxLevelMenu 300\n";
    const ScriptRun run = RunScript(folder.m_path, "fail", script, 1200.0);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> path = PathOf(run.output);
    const std::vector<std::string> wanted = {
        "state: RunMissionGameState.PostLevelState", "menu: PostLevelV2Menu",
        "state: RunMissionGameState.PostLevelMetricsState", "menu: PostLevelMetricsMenu",
        "state: RunMissionGameState.FailLevelState", "menu: SynopsisMenu"};
    auto at = std::find(path.begin(), path.end(), "state: RunMissionGameState.RunLevelState");
    ASSERT_NE(at, path.end()) << run.output;
    for (const std::string& step : wanted)
    {
        at = std::find(at, path.end(), step);
        ASSERT_NE(at, path.end()) << "missing or out of order: " << step << "\n" << run.output;
    }
    EXPECT_EQ(LinesWith(run.output, "Leaving the results").size(), 1u) << run.output;
    EXPECT_TRUE(LinesWith(run.output, "Cannot find by name ui.postgame.bg").empty()) << "the lost level's backdrop ships";

    // The metrics card and the synopsis card show what the level's
    // statistics hold: the time the level was played (the mission's only
    // level) and the damage the player took before he fell, and the kills
    // and damage he dealt.
    const std::vector<std::string> level = LinesWith(run.output, "The level's statistics of user 0: ");
    const std::vector<std::string> metrics = LinesWith(run.output, "The metrics card of user 0: ");
    const std::vector<std::string> synopsis = LinesWith(run.output, "The synopsis card of user 0: ");
    ASSERT_EQ(level.size(), 1u) << run.output;
    ASSERT_FALSE(metrics.empty()) << run.output;
    ASSERT_FALSE(synopsis.empty()) << run.output;
    long long played = 0, shownPlayed = 0;
    unsigned kills = 0, shownKills = 0, cardKills = 0, deaths = 0;
    unsigned rolls = 0, dodged = 0, shownRolls = 0, shownDodged = 0;
    double dealt = 0, taken = 0, shownDealt = 0, shownTaken = 0, cardDealt = 0, cardTaken = 0;
    ASSERT_EQ(std::sscanf(level[0].c_str(),
                          "The level's statistics of user 0: %lld s played, %u kills, %lf damage dealt, %lf damage taken, "
                          "%u rolls, %u bullets dodged",
                          &played, &kills, &dealt, &taken, &rolls, &dodged),
              6)
        << level[0];
    ASSERT_EQ(std::sscanf(metrics.back().c_str(),
                          "The metrics card of user 0: %u kills, %lf damage dealt, %lf damage taken", &cardKills,
                          &cardDealt, &cardTaken),
              3)
        << metrics.back();
    ASSERT_EQ(std::sscanf(synopsis.back().c_str(),
                          "The synopsis card of user 0: %lld s played, %u kills, %lf damage dealt, %lf damage taken, "
                          "%u deaths, %u rolls, %u bullets dodged",
                          &shownPlayed, &shownKills, &shownDealt, &shownTaken, &deaths, &shownRolls, &shownDodged),
              7)
        << synopsis.back();
    // The enemies took every life of a player who stood still for a while.
    EXPECT_GE(played, 10) << level[0];
    EXPECT_GT(taken, 0.0) << level[0];
    const std::vector<std::string> metricsTime = LinesWith(run.output, "The metrics screen's time: ");
    ASSERT_FALSE(metricsTime.empty()) << run.output;
    int shownTime = -1;
    ASSERT_EQ(std::sscanf(metricsTime.back().c_str(), "The metrics screen's time: %d s", &shownTime), 1)
        << metricsTime.back();
    EXPECT_NEAR(double(shownTime), double(played), 1.0) << metricsTime.back();
    EXPECT_EQ(cardKills, kills);
    EXPECT_DOUBLE_EQ(cardDealt, dealt);
    EXPECT_DOUBLE_EQ(cardTaken, taken);
    // The profile's level time and the level's played time are two clocks of
    // the same frames, each rounded to the second.
    EXPECT_NEAR(double(shownPlayed), double(played), 1.0) << synopsis.back();
    EXPECT_EQ(shownKills, kills);
    EXPECT_NEAR(shownDealt, dealt, 0.1);
    EXPECT_NEAR(shownTaken, taken, 0.1);
    EXPECT_GE(deaths, 1u);
    // The fifteen rolls, and the bullets they took the player through, as
    // the level counted them, are the mission's on its synopsis.
    EXPECT_EQ(rolls, 15u) << level[0];
    EXPECT_EQ(shownRolls, 15u) << synopsis.back();
    EXPECT_EQ(shownDodged, dodged) << synopsis.back();
}


// Two runs of one script into the city, one with the heap laid out otherwise
// (AddressSanitizer's red zones eight times as wide): the level's creation
// takes its own time on the loading thread in each, but the world starts at
// the same frame and everything the level logs (spawns, deliveries, deaths,
// shop offers) comes in the same order.
TEST(KyGameScriptProcessTest, TwoRunsOfOneScriptIntoTheCityLogTheSameEvents)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    std::string script = ToTheNodeMap() + "idle 60\n"
                                          "press keyboard select 6\n" +
                                          KyGameScriptRun::kAnswerTheLevelsOpeningPages;
    // Four rounds, some 21 s of the level: the first mission's director sends
    // its third rule's enemies within them.
    for (int round = 0; round < 4; ++round)
        script += "press keyboard right 90\n"
                  "press keyboard shoot 60\n"
                  "press keyboard grenade 4\n"
                  "idle 30\n"
                  "press keyboard dodge 4\n"
                  "press keyboard shoot 90\n"
                  "press keyboard left 30\n"
                  "press keyboard jump 10\n";
    // Both runs at once: each waits only for its own frames, so the other's
    // load changes nothing in what it logs.
    ScriptRun second;
    std::thread other([&] { second = RunScript(folder.m_path, "second", script, 900.0, "", "", false, {}, "redzone=128"); });
    const ScriptRun first = RunScript(folder.m_path, "first", script, 900.0);
    other.join();
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    const std::vector<std::string> events = EventsOf(first.output);
    EXPECT_GT(std::count_if(events.begin(), events.end(),
                            [](const std::string& line) { return line.find("spawn rule triggered") != std::string::npos; }),
              2)
        << first.output;
    EXPECT_EQ(EventsOf(second.output), events);
}

namespace
{
// The tutorial's mission from its start to the node map after it and the
// script's end: the level ends in its extraction, no results are shown for
// it. From staging, the menus come down as the level loads (the empty menu
// left on top shows).
std::vector<std::string> TheTutorialsMissionToItsNodeMap(bool fromStaging)
{
    std::vector<std::string> path = {"state: GSRunMission",
                                     "state: RunMissionGameState.IdleState",
                                     "state: RunMissionGameState.LoadLevelState",
                                     "state: RunMissionGameState.StartLevelState",
                                     "state: RunMissionGameState.RunLevelState",
                                     "state: RunMissionGameState.PostLevelState",
                                     "state: RunMissionGameState.PostLevelMetricsState",
                                     "state: RunMissionGameState.NodeMapState",
                                     "menu: NodeMapMenu",
                                     "state: GSExit"};
    if (fromStaging)
        path.insert(path.begin() + 3, "menu: EmptyLowMenu");
    return path;
}

// The profile the run saved holds the tutorial as completed, its level too,
// so that it is not offered again.
void ExpectTheTutorialDoneInTheSavedProfile(const fs::path& userFolder, const std::string& output)
{
    PlayedProfileFile file = FindPlayedProfile(userFolder.string());
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile saved;
    if (file.path.empty() || !file.Read(saved))
        ADD_FAILURE() << "no saved profile\n" << output;
    else
    {
        EXPECT_EQ(saved.m_tutorialCompleted, 1) << output;
        EXPECT_EQ(saved.m_tutorialLevelCompleted, 1) << output;
    }
    KyGameUserProfile::DestroyStaticData();
}
}  // namespace

// The shipped tutorial script, on the tutorial level the program starts with
// "--tutorial": one keyboard player walks into the arena, dodges the faux
// aliens' bullets, throws grenades at the targets and walks on through the
// opened barrier into the extraction beam, which ends the level and marks
// the tutorial done in the saved profile. Each task's start is logged once,
// in the order of the tasks, and the script expects each in turn (a task not
// reached ends the run with the expect's line number).
TEST(KyGameScriptProcessTest, TheShippedTutorialScriptReachesEveryTaskInTurnUpToTheExtraction)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = ReadFile(fs::path(KY_SOURCE_DIR) / "tests" / "app" / "tutorial_tasks.script.txt");
    ASSERT_NE(script.find("expect Tutorial task 7 begins: extract"), std::string::npos) << "the shipped script";
    const ScriptRun run = RunScript(folder.m_path, "tutorial", script, 900.0, "", "", false, {"--tutorial"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> tasks = {
        "Tutorial task 1 begins: barriers on",       "Tutorial task 2 begins: dodge",
        "Tutorial task 3 begins: dodge complete",    "Tutorial task 4 begins: grenades",
        "Tutorial task 5 begins: grenades complete", "Tutorial task 6 begins: barriers off",
        "Tutorial task 7 begins: extract"};
    EXPECT_EQ(LinesWith(run.output, "Tutorial task "), tasks) << run.output;
    // Straight from the front end into the tutorial's mission and on to its node map.
    EXPECT_EQ(SeenAfterTheFrontEndOpens(PathOf(run.output)), TheTutorialsMissionToItsNodeMap(false)) << run.output;
    EXPECT_TRUE(LinesWith(run.output, "called on Removed Entity").empty()) << run.output;
    ExpectTheTutorialDoneInTheSavedProfile(folder.m_path / "tutorial-user", run.output);
}

// The shipped script of a new player's way into the tutorial: the title, the
// main menu, the staging screen with a new profile made in the first save
// slot and readied, and the offer that follows answered
// with Enter; the tutorial's mission loads and its players land, and the
// tutorial's own script plays it (the keyboard's player reaches its
// character: staging has gone) to its extraction and on to the node map.
TEST(KyGameScriptProcessTest, TheShippedScriptFromTheFirstScreenPlaysTheOfferedTutorial)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const fs::path scripts = fs::path(KY_SOURCE_DIR) / "tests" / "app";
    const std::string script =
        ReadFile(scripts / "to_the_tutorial.script.txt") + ReadFile(scripts / "tutorial_tasks.script.txt");
    ASSERT_NE(script.find("expect Tutorial players landed"), std::string::npos) << "the shipped script";
    ASSERT_NE(script.find("expect Tutorial task 7 begins"), std::string::npos) << "the shipped script";
    const ScriptRun run = RunScript(folder.m_path, "offered", script, 900.0);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LinesWith(run.output, "Tutorial prompt answer"), std::vector<std::string>{"Tutorial prompt answer 0"})
        << run.output;
    EXPECT_EQ(LinesWith(run.output, "Tutorial task ").size(), 7u) << run.output;
    // The mission's node map is built only once the tutorial is over.
    const size_t lastTask = run.output.find("Tutorial task 7 begins");
    const size_t map = run.output.find("Built node map");
    EXPECT_TRUE(lastTask != std::string::npos && map != std::string::npos && map > lastTask)
        << "no node map before the tutorial\n"
        << run.output;
    // The new profile's label is typed on staging before the offer.
    std::vector<std::string> wanted = {"menu: InitialInteractiveMenu", "menu: MainMenu",  "menu: PlayerStagingMenu",
                                       "menu: TextInputMenu",          "menu: PlayerStagingMenu", "menu: PromptMenu",
                                       "menu: PlayerStagingMenu"};
    const std::vector<std::string> mission = TheTutorialsMissionToItsNodeMap(true);
    wanted.insert(wanted.end(), mission.begin(), mission.end());
    EXPECT_EQ(SeenAfterTheFrontEndOpens(PathOf(run.output)), wanted) << run.output;
    ExpectTheTutorialDoneInTheSavedProfile(folder.m_path / "offered-user", run.output);
}

// The shipped way out of the tutorial: from the first screen through the main
// menu's Local Play and the staging screen into the offered tutorial, then
// its pause menu's Leave, Quit to Main Menu and Yes: the main menu follows
// with the player still seated, and the pause card of the new profile read
// level 1 and 0 coins.
// The short shipped scripts, run as docs/scripts.md shows them on a user
// folder nothing has preset (no graphics timing, no person's record, the
// pace of play): each states what the person at the machine has done, the
// game takes it as the person's record, and the script reaches its end. (The
// long runs in tests/app/runs take the person from their scripts too.)
TEST(KyGameScriptProcessTest, TheShortShippedScriptsReachTheirEndOnAFreshUserFolder)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const fs::path source(KY_SOURCE_DIR);
    const struct
    {
        const char* name;
        fs::path script;
    } kScripts[] = {
        {"screenshot", source / "docs" / "screenshot.script.txt"},
        {"tutorial", source / "tests" / "app" / "to_the_tutorial.script.txt"},
    };
    std::vector<std::future<ScriptRun>> runs;
    for (const auto& shipped : kScripts)
    {
        const std::string script = ReadFile(shipped.script);
        ASSERT_TRUE(StatesThePerson(script)) << shipped.script;
        runs.push_back(std::async(std::launch::async, [&folder, &shipped, script] {
            return RunScript(folder.m_path, shipped.name, script, 240.0, "", "", true);
        }));
    }
    for (size_t i = 0; i < std::size(kScripts); ++i)
    {
        SCOPED_TRACE(kScripts[i].name);
        const ScriptRun run = runs[i].get();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(LinesWith(run.output, "script: the person at the machine").size(), 1u) << run.output;
        const std::string record =
            ReadFile(folder.m_path / (std::string(kScripts[i].name) + "-user") / "cloud" / "vykb_save" / "vykb_gup.xml");
        EXPECT_NE(record.find("type=\"enableskiptutorialprompt\" value=\"1\""), std::string::npos) << record;
    }
}

TEST(KyGameScriptProcessTest, TheShippedScriptQuitsTheTutorialToTheMainMenuWithThePlayerSeated)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const ScriptRun run = RunScript(folder.m_path, "quit",
                                    KyGameScriptRun::ShippedScript("to_the_tutorial.script.txt") +
                                        KyGameScriptRun::ShippedScript("tutorial_quit_to_main_menu.script.txt"),
                                    900.0);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(LinesWith(run.output, "The pause card of user"),
              std::vector<std::string>{"The pause card of user 0 shows level 1 and 0 coins"})
        << run.output;
    const std::vector<std::string> path = PathOf(run.output);
    EXPECT_EQ(KyGameScriptRun::MissingInOrder(
                  path, {"menu: MainMenu", "menu: PlayerStagingMenu", "state: GSRunMission", "state: GSPause",
                         "menu: PauseMenu", "menu: PromptMenu", "state: GSFrontEnd", "menu: MainMenu"}),
              std::vector<std::string>{})
        << run.output;
    // Back at the front end the first screen does not ask for a press again.
    const auto pause = std::find(path.begin(), path.end(), "menu: PauseMenu");
    const auto frontEnd = std::find(pause, path.end(), "state: GSFrontEnd");
    ASSERT_NE(frontEnd, path.end()) << run.output;
    EXPECT_EQ(std::find(frontEnd, path.end(), "menu: InitialInteractiveMenu"), path.end()) << run.output;
}
