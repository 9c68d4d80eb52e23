// The node-map utilities: the boss cycle, the generator's configuration from
// a playlist, the node-map modifiers, the mini-map and the grid helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "engine/core/KyHash.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Progress = KyGameUserNodeMapInfo::tBossMissionInfo;

// firstCycleOnly is an index into the new list, or -1 for no flagged boss; it is not checked
// against count, so it must be below count.
std::vector<KyLevelPlaylistBossSettings> Bosses(int32_t count, int32_t firstCycleOnly = -1)
{
    std::vector<KyLevelPlaylistBossSettings> bosses(static_cast<size_t>(count));
    if (firstCycleOnly >= 0)
        bosses[static_cast<size_t>(firstCycleOnly)].onlyFirstCycle = true;
    return bosses;
}

// Starts from a fresh Progress each time, so the result depends on nothing but the counter, the
// seed and the list, and no state carries over between calls.
int32_t Boss(const std::vector<KyLevelPlaylistBossSettings>& bosses, int32_t counter, uint32_t seed = 77)
{
    Progress progress;
    progress.bossMissions = counter;
    progress.bossSeqSeed = seed;
    return KyNodeMapMenuUtils::GetBossIndex(progress, bosses);
}

TEST(KyNodeMapMenuUtilsTest, TheBossCycleVisitsTheListThenShuffledCyclesThatNeverRepeatAtTheSeam)
{
    const auto three = Bosses(3);
    // An empty list has no boss to name and gives -1, so a caller must test the result before
    // indexing with it. A list of one gives index 0 whatever the counter.
    EXPECT_EQ(Boss({}, 0), -1);
    EXPECT_EQ(Boss(Bosses(1), 9), 0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Boss(three, i), i) << "the first pass in list order";
    // Several seeds are tried because the order after the first pass is shuffled, and one lucky
    // seed could hide a repeat where two cycles meet.
    for (uint32_t seed : {1u, 77u, 12345u, 0xDEADu})
    {
        // The first pass ends on boss 2 (counter 2, list order), so the first shuffled cycle must
        // not open with 2.
        int32_t previous = 2;
        for (int32_t cycle = 0; cycle < 6; ++cycle)
        {
            std::set<int32_t> visited;
            // Counters 0 to 2 belong to the first pass, so cycle 0 covers counters 3 to 5 and
            // cycle 5 covers 18 to 20. The set drops duplicates, so its size is 3 only if all
            // three bosses came up.
            for (int32_t k = 0; k < 3; ++k)
                visited.insert(Boss(three, 3 + cycle * 3 + k, seed));
            EXPECT_EQ(visited.size(), 3u) << "a cycle visits every boss once";
            EXPECT_NE(Boss(three, 3 + cycle * 3, seed), previous) << "seed " << seed << " cycle " << cycle;
            // Keeps the last boss of this cycle for the seam check at the start of the next one.
            previous = Boss(three, 3 + cycle * 3 + 2, seed);
        }
    }
    // Boss 0 only in the first cycle: later cycles see bosses 1 and 2 only.
    const auto limited = Bosses(3, 0);
    // The first pass takes three counters although one boss is limited to it, so the shorter
    // cycles begin at counter 3.
    for (int32_t counter = 3; counter < 20; ++counter)
        EXPECT_NE(Boss(limited, counter), 0);
    // A single eligible boss comes back every time.
    const auto single = Bosses(3, 0);
    auto oneLeft = single;
    // With bosses 0 and 1 both limited to the first pass, boss 2 is all that is left. The rule
    // against a repeat at the seam has to give way here, or there would be no boss to return.
    oneLeft[1].onlyFirstCycle = true;
    for (int32_t counter = 3; counter < 8; ++counter)
        EXPECT_EQ(Boss(oneLeft, counter), 2);
    // More than sixteen eligible bosses stay within the cycle's tables.
    const auto many = Bosses(20);
    // Counters 0 to 19 are the first pass of twenty, so the loop starts where the shuffled cycles
    // do. From there on every index must be below 16, which means bosses 16 to 19 come up in the
    // first pass alone.
    for (int32_t counter = 20; counter < 60; ++counter)
    {
        const int32_t boss = Boss(many, counter);
        EXPECT_GE(boss, 0);
        EXPECT_LT(boss, 16);
    }
}

// The HQ block's level for the boss reached: its door level is that boss's,
// and it carries the count of boss missions done (not the block's playlist
// entry), which is what tells the level whether winning it ends the story.
TEST(KyNodeMapMenuUtilsTest, TheHqLevelCarriesTheDoorOfTheBossReachedAndTheBossMissionsDone)
{
    // Seven bosses put the counts 0, 3 and 6 in the first pass and 9 in a shuffled cycle, so both
    // ways of choosing a boss are covered.
    const auto seven = Bosses(7);
    for (int32_t done : {0, 3, 6, 9})
    {
        Progress progress;
        progress.bossMissions = done;
        // Must be the default seed of Boss(), because for a count of 9 the expected door comes
        // from the shuffled order.
        progress.bossSeqSeed = 77;
        KyNodeMapLevelChoice choice;
        // The value 2 is none of the counts tried, so the check below fails if the entry is left
        // as it was.
        choice.playlistLevelIndex = 2;  // the block's entry in the playlist
        KyNodeMapMenuUtils::SetHqLevelChoice(progress, seven, choice);
        EXPECT_EQ(choice.hqDoorLevelIndex, Boss(seven, done)) << done;
        EXPECT_EQ(choice.playlistLevelIndex, done);
    }
}

TEST(KyNodeMapMenuUtilsTest, GridNamesAndIndicesKeepToTheGrid)
{
    KyStringFixed<16> name;
    // Both numbers are padded to two digits, so 3 becomes "03" while 12 stays as it is.
    KyNodeMapMenuUtils::FormatGridName(3, 12, name);
    EXPECT_STREQ(name.CStr(), "x03y12");
    KyGameUserNodeMapInfo info;
    // Five columns, and rows 0 to 2: the second number is the last row, not a count of rows.
    ASSERT_TRUE(info.SetSize(5, 2));
    // The index is row times width plus column, here 2 * 5 + 4 = 14.
    EXPECT_EQ(KyNodeMapMenuUtils::GetNodeIndex(info, 4, 2), 14) << "the row bound is inclusive";
    // The column bound is exclusive, unlike the row's: column 5 of a width of 5 is outside, and so
    // are row 3 and a negative column. All of them give -1 and not an index that runs into the
    // next row.
    EXPECT_EQ(KyNodeMapMenuUtils::GetNodeIndex(info, 5, 0), -1);
    EXPECT_EQ(KyNodeMapMenuUtils::GetNodeIndex(info, 0, 3), -1);
    EXPECT_EQ(KyNodeMapMenuUtils::GetNodeIndex(info, -1, 0), -1);
    int32_t width = 0;
    int32_t height = 0;
    // Plays the part of a clip that has cells for columns 0 to 4 and rows 0 to 2. It reads the
    // same padded names that FormatGridName writes, and a name that does not yield both numbers
    // counts as a missing cell.
    const auto grid = [](const char* cell) {
        int x = -1;
        int y = -1;
        return std::sscanf(cell, "x%02dy%02d", &x, &y) == 2 && x >= 0 && x <= 4 && y >= 0 && y <= 2;
    };
    // Measuring yields counts: columns 0 to 4 give 5 and rows 0 to 2 give 3. That height is one
    // more than the last row that SetSize takes.
    EXPECT_TRUE(KyNodeMapMenuUtils::MeasureGrid(grid, width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    // The cast picks the movie clip overload, as a bare nullptr has no clip type of its own. A
    // failed measurement also resets the width, so the 5 found above does not linger.
    EXPECT_FALSE(KyNodeMapMenuUtils::MeasureGrid(static_cast<KyMovieClipObject*>(nullptr), width, height));
    EXPECT_EQ(width, 0);
}

// Four levels of which two can be placed: level 2 has weight 0 and level 3 has span 0. The lockbox
// range is left to the caller because a test needs it both fixed and open.
KyLevelPlaylist Playlist(int32_t lockboxMin, int32_t lockboxMax)
{
    KyLevelPlaylist playlist;
    playlist.m_lockboxCount = {lockboxMin, lockboxMax};
    playlist.m_emptyNodeCount = {1, 1};
    playlist.m_startRow = 3;
    playlist.m_newUserPerformanceLevel = 4;
    for (int32_t i = 0; i < 4; ++i)
    {
        KyLevelPlaylistLevel level;
        level.file = ("level_" + std::to_string(i) + ".xml").c_str();
        level.frame = ("frame" + std::to_string(i)).c_str();
        level.span = i == 3 ? 0 : 1;  // never placed
        level.weight = i == 2 ? 0 : 100;
        playlist.AddLevel(level);
    }
    // Names level 2, whose weight of 0 keeps it out of the random choice. The first trade-show
    // level is looked up by its frame, so it need not be placeable.
    playlist.m_tradeshowFirstLevel = "frame2";
    KyModPlacementRule rule;
    rule.id = "guards";
    rule.maxAllowed = {1, 3};
    rule.modifierSets.resize(1);
    // Two references in the one set, so a change to a rule's instances must reach each of them and
    // not just the first.
    rule.modifierSets[0].resize(2);
    playlist.m_modPlacementRules.push_back(rule);
    return playlist;
}

TEST(KyNodeMapMenuUtilsTest, ThePlaylistConfiguresTheMapWithCountedDraws)
{
    struct Case
    {
        int32_t min, max;
        uint32_t draws;
    };
    // A range with equal ends needs no random number, while {2, 4} takes one. The empty-node range
    // {1, 1} adds none in either case, so the lockbox range accounts for the whole count.
    for (const Case& c : {Case{2, 2, 0}, Case{2, 4, 1}})
    {
        const KyLevelPlaylist playlist = Playlist(c.min, c.max);
        KyNodeMapMenuUtils::Generator generator;
        generator.Reseed(99);
        KyNodeConfigureInfo info;
        Progress progress;
        // The 8 is the grid width. The start row of 3 is smaller, so 3 blocks are asked for below.
        KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(1, 8, generator, progress, &playlist, info);
        EXPECT_EQ(generator.GetDrawCount(), c.draws) << "lockbox {" << c.min << ", " << c.max << "}";
        EXPECT_GE(info.lockboxCount, c.min);
        EXPECT_LE(info.lockboxCount, c.max);
        EXPECT_EQ(info.emptyNodeCount, 1);
        EXPECT_EQ(info.startRowNodeCount, 3) << "the smaller of the grid width and the start row";
        EXPECT_EQ(info.newUserPerformanceLevel, 4);
        ASSERT_EQ(info.levels.size(), 2u) << "weight 0 and span 0 are not placed";
        // Compares addresses: the configuration points into the playlist's own level list, so the
        // playlist must outlive it and keep that list where it is.
        EXPECT_EQ(info.tradeshowFirstLevel, &playlist.GetLevels()[2]);
    }
    KyNodeConfigureInfo none;
    KyNodeMapMenuUtils::Generator generator;
    // Without a playlist and with a negative width the start row count is 0, not -3, and the
    // generator is left untouched.
    KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(0, -3, generator, Progress(), nullptr, none);
    EXPECT_EQ(none.startRowNodeCount, 0);
    EXPECT_EQ(generator.GetDrawCount(), 0u);
}

TEST(KyNodeMapMenuUtilsTest, NodeMapModifiersChangeCountsAndRulesAndUnknownOnesAreSkipped)
{
    const KyLevelPlaylist playlist = Playlist(2, 2);
    KyNodeMapMenuUtils::Generator generator;
    KyNodeConfigureInfo info;
    KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(1, 8, generator, Progress(), &playlist, info);
    // Builds a modifier the way the user's information stores it, with the type and the rule as
    // hashes of their names. A type that takes no rule or text leaves those parts empty.
    auto modifier = [](const char* type, const char* rule, int32_t delta, const char* text = "") {
        KyGameUserNodeMapInfo::tNodeMapModifier m;
        m.modIdHash = KyHash::Compute(type);
        m.ruleIdHash = KyHash::Compute(rule);
        m.param0 = delta;
        m.string0 = text;
        return m;
    };
    // The listener has to exist before the modifiers are applied, or the two messages counted at
    // the end would be missed.
    KyCapturingLogListener log;
    // The list is applied in one call, with entries that cannot be applied in among the good ones,
    // so one bad entry must not stop the rest. The lockbox count goes 2 - 5 = -3 and is held at 0.
    KyNodeMapMenuUtils::ApplyNodeMapModifierToNodeConfigureInfo(
        {modifier("deltalockboxcount", "", -5), modifier("deltamaxallowed", "guards", -2),
         modifier("overrideinstances", "guards", 0, "heavy"), modifier("deltamaxallowed", "nobody", 1),
         modifier("applyalienbuff", "", 0), modifier("somethingelse", "", 0)},
        info);
    EXPECT_EQ(info.lockboxCount, 0) << "never below 0";
    const KyModPlacementRule* rule = info.FindModPlacementRuleById(KyHash::Compute("guards"));
    ASSERT_NE(rule, nullptr);
    // The delta moves both ends of {1, 3} by -2, giving {-1, 1}, and the lower end is then held at
    // 0.
    EXPECT_EQ(rule->maxAllowed.min, 0);
    EXPECT_EQ(rule->maxAllowed.max, 1);
    for (const auto& reference : rule->modifierSets[0])
        EXPECT_STREQ(reference.instance.CStr(), "heavy");
    // The missing rule "nobody" and the unknown type "somethingelse" each leave one message, so a
    // content error can be found in the log although the map is still built.
    EXPECT_EQ(log.Count("Failed to find placement rule specified in deltamaxallowed"), 1);
    EXPECT_EQ(log.Count("Unknown node map modifier hash"), 1) << "the alien buff is applied elsewhere";
}

// The run-mission minimap's summary is the one the node map menu writes for
// the same information: one layout (width x rows cells and the HQ's).
TEST(KyNodeMapMenuUtilsTest, TheSummaryOfTheInformationIsTheMenusSummaryOfItsMap)
{
    const KyLevelPlaylist playlist = Playlist(2, 3);
    KyGameUserNodeMapInfo info;
    info.m_randSeed = 4242;
    info.m_genMissionCurRun = 7;
    info.m_bossMissionInfo.bossMissions = 2;
    KyNodeMapSummary first;
    KyNodeMapSummary second;
    // The same information serves both builds, so this also shows that the first build leaves
    // nothing behind in it that changes the second.
    ASSERT_TRUE(KyNodeMapMenuUtils::BuildNodeMapSummary(&playlist, info, first));
    ASSERT_TRUE(KyNodeMapMenuUtils::BuildNodeMapSummary(&playlist, info, second));
    EXPECT_EQ(first.cells, second.cells) << "the same seed builds the same map";
    // One extra cell follows the width times height block cells: the HQ's, at the very end.
    ASSERT_EQ(first.cells.size(), size_t(first.width * first.height + 1));
    EXPECT_EQ(first.missionsGenerated, 7u);
    EXPECT_EQ(first.bossCounter, 2u);
    // The start row holds the playlist's three start levels (there are no
    // empty blocks to fill the rest of it).
    int32_t startLevels = 0;
    for (int32_t x = 0; x < first.width; ++x)
    {
        const uint16_t cell = first.cells[size_t(first.GetIndex(x, 0))];
        // A cell packs two bytes: the low one is the level index, with 0xFF for no level, and the
        // high one holds flags such as reachable.
        if ((cell & 0xFF) == 0xFF)
            continue;
        ++startLevels;
        EXPECT_LE(cell & 0xFF, 1) << "levels 0 and 1 are the placeable ones";
        EXPECT_EQ(cell >> 8, 0) << "no block is reachable before the group picks its start";
    }
    EXPECT_EQ(startLevels, 3);
    // Row first.height is one past the last block row, which is where the extra cell lies. Its low
    // byte of 254 keeps it apart from the 0xFF of an empty cell, and 0x100 is the reachable flag.
    EXPECT_EQ(first.cells[size_t(first.GetIndex(0, first.height))], 254 | 0x100) << "the HQ: reachable, no level";

    KyNodeMapMenu menu(nullptr, nullptr);
    KyNodeMapTestConnect(menu);
    // The menu works on a copy, so anything it writes there cannot alter info, which is used again
    // below.
    KyGameUserNodeMapInfo menuInfo = info;
    menu.CreateNodeWidgets(playlist, menuInfo);
    KyNodeMapSummary written;
    ASSERT_GT(menu.WriteNodeMapSummary(playlist, written), 0);
    EXPECT_EQ(written.width, first.width);
    EXPECT_EQ(written.height, first.height);
    EXPECT_EQ(written.cells, first.cells);

    KyNodeMapSummary none;
    // Starts with a cell in it, so that an empty list afterwards proves the failed call cleared
    // the summary.
    none.cells.push_back(1);
    EXPECT_FALSE(KyNodeMapMenuUtils::BuildNodeMapSummary(nullptr, info, none));
    EXPECT_TRUE(none.cells.empty()) << "without a playlist the summary is cleared";
}

// The camera's bounds keep the view within a map's extent at the camera's
// zoom; across a side narrower than the view, the view keeps its middle.
TEST(KyNodeMapCameraControllerTest, TheLimitsKeepTheViewWithinTheMapAndANarrowMapKeepsItsMiddle)
{
    struct Case
    {
        float left, right, top, bottom, zoom;
        float minX, maxX, minY, maxY;
    };
    // The view is 1280 by 720 at zoom 1, so its centre stays 640 and 360 inside the sides: -400 +
    // 640 = 240 and 1700 - 640 = 1060. Zoom 2 halves those margins to 320 and 180. An extent 800
    // wide is narrower than the view, so both limits meet at its middle, 500. A zoom of 0 still
    // has to give finite limits, here the middle both ways.
    for (const Case& c : {Case{-400.0f, 1700.0f, -300.0f, 1100.0f, 1.0f, 240.0f, 1060.0f, 60.0f, 740.0f},
                          Case{100.0f, 900.0f, 0.0f, 720.0f, 1.0f, 500.0f, 500.0f, 360.0f, 360.0f},
                          Case{100.0f, 900.0f, 0.0f, 720.0f, 2.0f, 420.0f, 580.0f, 180.0f, 540.0f},
                          Case{0.0f, 1280.0f, 200.0f, 400.0f, 0.0f, 640.0f, 640.0f, 300.0f, 300.0f}})
    {
        SCOPED_TRACE(c.zoom);
        float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
        KyNodeMapCameraController::LimitsForExtent(c.left, c.right, c.top, c.bottom, c.zoom, minX, maxX, minY,
                                                   maxY);
        EXPECT_EQ(minX, c.minX);
        EXPECT_EQ(maxX, c.maxX);
        EXPECT_EQ(minY, c.minY);
        EXPECT_EQ(maxY, c.maxY);
    }
}

// The sway turns at "camerawavespeed" and wraps past a full turn; the right
// stick pans only while the camera follows, and a pan reaches the limit
// and stops there.
TEST(KyNodeMapCameraControllerTest, TheSwayWrapsAndTheStickPansOnlyWhileFollowingUpToTheLimit)
{
    using C = KyNodeMapCameraController;
    // Everything not set below stays 0, including the vertical sway, so the sway moves the view
    // sideways alone.
    float tuning[C::kTuningCount] = {};
    tuning[C::kInitialZoom] = tuning[C::kTargetZoom] = 1.0f;
    tuning[C::kResetDelayTime] = 1.0f;
    tuning[C::kPlayerMoveStep] = 0.5f;
    tuning[C::kAnchorTargetMoveStep] = 0.5f;
    tuning[C::kPlayerMoveSpeedMult] = 2.0f;
    tuning[C::kMinMoveStep] = 1.0f;
    tuning[C::kCameraWaveSpeed] = 4.0f;
    tuning[C::kCameraWaveX] = 2.0f;
    C camera;
    camera.SetTuning(tuning);
    camera.Create();
    // At zoom 1 these sides leave the centre 300 to 900 across and 200 to 500 down, which are the
    // limits the pan runs into at the end.
    camera.SetExtent(-340.0f, 1540.0f, -160.0f, 860.0f);
    camera.Reset(true, 640.0f, 360.0f, false);
    EXPECT_FALSE(camera.OnRightStick(1.0f, 0.0f)) << "held";
    camera.Tick(0.5f, nullptr, false, true);
    EXPECT_EQ(camera.GetMode(), C::kModeZoomToTarget);
    // Half a second at a speed of 4 turns the sway by 2, although the camera is not following yet.
    EXPECT_FLOAT_EQ(camera.GetSwayAngle(), 2.0f);
    // A tick of no length lets the mode move on to following without turning the sway, so the next
    // check can start from exactly 2.
    camera.Tick(0.0f, nullptr, false, true);
    ASSERT_EQ(camera.GetMode(), C::kModeFollow);
    // Adds 1.25 * 4 = 5 to the angle of 2. The 7 is past a full turn, so one turn is taken off and
    // about 0.717 is left.
    camera.Tick(1.25f, nullptr, false, true);
    EXPECT_NEAR(camera.GetSwayAngle(), 7.0f - 6.2831855f, 1e-5f) << "wrapped";
    EXPECT_NEAR(camera.GetViewX(), camera.GetX() + std::cos(camera.GetSwayAngle()) * 2.0f, 1e-4f);
    float vx = 0.0f, vy = 0.0f, mx = 0.0f, my = 0.0f;
    // The view's own point lands on the screen's centre (640, 360), so an offset of (10, -5) must
    // land on (650, 355). ViewToMap then has to undo the step.
    camera.MapToView(camera.GetViewX() + 10.0f, camera.GetViewY() - 5.0f, vx, vy);
    EXPECT_FLOAT_EQ(vx, 650.0f) << "the view's point at the screen's centre, at zoom 1";
    EXPECT_FLOAT_EQ(vy, 355.0f);
    camera.ViewToMap(vx, vy, mx, my);
    EXPECT_FLOAT_EQ(mx, camera.GetViewX() + 10.0f);
    // Four seconds of full stick is more than the way to the limit needs, so the checks below see
    // the stop and not a pan still under way. The stick is given again before each tick, as the
    // game does each frame.
    for (int i = 0; i < 120; ++i)
    {
        EXPECT_TRUE(camera.OnRightStick(1.0f, 1.0f));
        camera.Tick(1.0f / 30.0f, nullptr, false, true);
    }
    EXPECT_FLOAT_EQ(camera.GetX(), 900.0f) << "right as far as the limit";
    // Stick up lowers the map's y, so the pan ends at the upper limit, -160 + 360 = 200.
    EXPECT_FLOAT_EQ(camera.GetY(), 200.0f) << "up the stick is up the screen";
}

// A hold request (a map not yet set out on) keeps the camera framing the
// cursors until the group leaves, then it closes in; a request while
// following takes it back to the start view first. Without the request the
// start frame puts the aim between its sides and keeps the target zoom
// where the frame and "adjustzoombufferx" fit the view. The snap puts the
// camera at the target zoom on its goal at once, aimed anew only at cursors
// off the leash, and does nothing with a hold request.
TEST(KyNodeMapCameraControllerTest, AHoldFramesTheCursorsTheStartFrameBoundsTheZoomAndTheSnapIsAtOnce)
{
    using C = KyNodeMapCameraController;
    float tuning[C::kTuningCount] = {};
    tuning[C::kAnchorOffsetY] = 20.0f;
    tuning[C::kInitialZoom] = 1.0f;
    tuning[C::kTargetZoom] = 2.0f;
    tuning[C::kZoomDelayTime] = 0.5f;
    tuning[C::kZoomJump] = 0.01f;
    tuning[C::kZoomStep] = 0.5f;
    tuning[C::kIdealLeashRangeX] = tuning[C::kIdealLeashRangeY] = 100.0f;
    tuning[C::kAnchorInitMoveStep] = tuning[C::kAnchorTargetMoveStep] = tuning[C::kAnchorMoveStep] = 0.5f;
    tuning[C::kMinMoveStep] = 1.0f;
    C camera;
    camera.SetTuning(tuning);
    camera.Create();
    camera.SetExtent(-340.0f, 1540.0f, -160.0f, 860.0f);
    const C::Bounds cursors{500.0f, 700.0f, 400.0f};

    camera.Reset(true, 600.0f, 400.0f, true);
    ASSERT_EQ(camera.GetMode(), C::kModeFrameCursors);
    // Three seconds, far beyond the zoom delay of 0.5, so it is the hold that keeps the zoom at 1
    // and not the delay.
    for (int i = 0; i < 90; ++i)
        camera.Tick(1.0f / 30.0f, &cursors, false, true);
    EXPECT_EQ(camera.GetMode(), C::kModeFrameCursors) << "held while nobody leaves";
    // The goal is midway between the cursors at 500 and 700, and the anchor offset of 20 is added
    // to their height of 400.
    EXPECT_FLOAT_EQ(camera.GetGoalX(), 600.0f);
    EXPECT_FLOAT_EQ(camera.GetGoalY(), 420.0f);
    EXPECT_FLOAT_EQ(camera.GetViewZoom(), 1.0f);
    // The third argument now says that the group is leaving. The cap of 120 ticks keeps a camera
    // that never follows from hanging the test; the assertion after it reports that instead.
    for (int i = 0; i < 120 && camera.GetMode() != C::kModeFollow; ++i)
        camera.Tick(1.0f / 30.0f, &cursors, true, true);
    ASSERT_EQ(camera.GetMode(), C::kModeFollow) << "closed in once the group leaves";
    for (int i = 0; i < 30; ++i)
        camera.Tick(1.0f / 30.0f, &cursors, true, true);
    EXPECT_FLOAT_EQ(camera.GetViewZoom(), 2.0f);
    camera.Tick(1.0f / 30.0f, &cursors, false, true);
    EXPECT_EQ(camera.GetMode(), C::kModeReturnToStart) << "the request still stands";

    struct Case
    {
        float buffer;
        bool hold;
        float anchorX, zoom;
    };
    const C::Bounds frame{500.0f, 900.0f, 300.0f};
    // The frame is 400 wide and the view at zoom 2 shows 640. A buffer of 240 fills that exactly
    // and keeps zoom 2; 880 makes 1280, which needs zoom 1. With a hold request the frame is
    // ignored: the aim is 640 and the zoom stays 2.
    for (const Case& c : {Case{0.0f, false, 700.0f, 2.0f}, Case{240.0f, false, 700.0f, 2.0f},
                          Case{880.0f, false, 700.0f, 1.0f}, Case{880.0f, true, 640.0f, 2.0f}})
    {
        SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << " hold " << c.hold);
        tuning[C::kAdjustZoomBufferX] = c.buffer;
        camera.SetTuning(tuning);
        camera.Reset(true, 600.0f, 400.0f, c.hold, &frame);
        EXPECT_FLOAT_EQ(camera.GetAnchorX(), c.anchorX);
        EXPECT_FLOAT_EQ(camera.GetTargetZoom(), c.zoom);
    }
    tuning[C::kAdjustZoomBufferX] = 0.0f;
    camera.SetTuning(tuning);

    struct Snap
    {
        C::Bounds cursors;
        float x, y;
    };
    // At zoom 2 the view's centre stays within 1220 across and 680 down.
    for (const Snap& s : {Snap{{590.0f, 610.0f, 400.0f}, 600.0f, 420.0f},
                          Snap{{1000.0f, 1100.0f, 200.0f}, 1050.0f, 220.0f},
                          Snap{{1400.0f, 1500.0f, 800.0f}, 1220.0f, 680.0f}})
    {
        SCOPED_TRACE(s.cursors.left);
        camera.Create();
        camera.Reset(true, 600.0f, 400.0f, false);
        camera.SnapToCursors(&s.cursors, false);
        EXPECT_FLOAT_EQ(camera.GetViewZoom(), 2.0f) << "at once";
        EXPECT_FLOAT_EQ(camera.GetX(), s.x);
        EXPECT_FLOAT_EQ(camera.GetY(), s.y);
    }
    camera.Create();
    camera.Reset(true, 600.0f, 400.0f, true);
    camera.SnapToCursors(&cursors, false);
    EXPECT_FLOAT_EQ(camera.GetViewZoom(), 1.0f) << "not with a hold request";
    // The camera stays at 640 and does not go to the cursors' middle at 600, so the snap moved
    // nothing.
    EXPECT_FLOAT_EQ(camera.GetX(), 640.0f);
}
}  // namespace
