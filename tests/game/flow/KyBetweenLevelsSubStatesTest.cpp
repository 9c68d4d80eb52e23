// The sub-states between levels: what each one opens, what it relays to the
// mission, and the profile steps it takes, in their order.
#include <gtest/gtest.h>

#include "game/menus/KyGameMenuUtils.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
// The armory, through the loot manager's shared header.
#include "game/profile/KyLootManager_local.h"
#include "game/flow/KyLevelSetupStates.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyThanksForPlayingMenu.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyBetweenLevelsTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Collects what the states' events raise, as text in the order of arrival, so one vector
// comparison checks the order, the arguments and the count of the events together.
struct Heard
{
    std::vector<std::string> events;
    // Takes the object as a void pointer so that handlers without captures can pass on the context
    // they were registered with. That context must be a Heard, since the cast is unchecked.
    static void Add(void* self, const std::string& text) { static_cast<Heard*>(self)->events.push_back(text); }
};

// GoogleTest builds a new fixture for each test, so m_heard starts empty there; a test that runs
// several cases in one body has to clear it itself. The menus and the recorded profile steps come
// from the base class.
class KyBetweenLevelsSubStatesTest : public KyBetweenLevelsMenus
{
protected:
    Heard m_heard;
};

// The state is driven without a mission: the test invokes the menu's events directly and reads
// what comes out of the state's own events. Both ends are compared as text, so a swapped
// connection shows up as a wrong word.
TEST_F(KyBetweenLevelsSubStatesTest, TheNodeMapRelaysItsMenusSixEventsOnlyWhileOnTop)
{
    KyNodeMapState state(nullptr, m_menus);
    state.GetHostAdvanceToLevelEvent().Add(
        [](void* h, const KyNodeMapLevelChoice& c) { Heard::Add(h, std::string("host ") + c.levelFile.CStr()); },
        &m_heard);
    state.GetMidMissionLockboxChosenEvent().Add([](void* h, int32_t i) { Heard::Add(h, "lockbox " + std::to_string(i)); },
                                                &m_heard);
    state.GetPlayerSetupChosenEvent().Add([](void* h, bool a) { Heard::Add(h, "setup " + std::to_string(a)); }, &m_heard);
    state.GetExitChosenEvent().Add(
        [](void* h, int32_t u, bool s) { Heard::Add(h, "exit " + std::to_string(u) + std::to_string(s)); }, &m_heard);
    state.GetLeaveMissionChosenEvent().Add([](void* h) { Heard::Add(h, "leave"); }, &m_heard);
    // The pause menu has to be up before the entry, because closing it is part of what the entry
    // is checked for.
    Show("PauseMenu");
    state.OnEnter(nullptr);
    // The contiguous host loads its screens first (a tick to start, one to stack them).
    for (int i = 0; i < 3; ++i)
        m_menus->Tick(0.0f);
    EXPECT_FALSE(m_menus->IsMenuActive("PauseMenu")) << "a pause menu on top is closed";
    EXPECT_TRUE(m_menus->IsMenuOnTop("NodeMapMenu")) << "opened in the contiguous scene";
    EXPECT_STREQ(m_contiguous->GetCurrentScreenName(), "NodeMapMenu");
    KyNodeMapLevelChoice choice;
    choice.levelFile = "level_b.xml";
    m_nodeMap->GetHostAdvanceEvent().Invoke(choice);
    m_nodeMap->GetLockboxEvent().Invoke(-1);
    m_nodeMap->GetPlayerSetupEvent().Invoke(true);
    // The menu sends only the user, here 2, while the state's event carries a flag as well. The
    // state adds it as true, which gives "exit 21" in the list below.
    m_nodeMap->GetExitEvent().Invoke(2);
    m_nodeMap->GetLeaveMissionEvent().Invoke();
    EXPECT_EQ(m_heard.events,
              (std::vector<std::string>{"host level_b.xml", "lockbox -1", "setup 1", "exit 21", "leave"}));
    // The menu outlives the state's turn on top, so the exit has to disconnect the handlers;
    // otherwise the next invoke would add a sixth entry.
    state.OnExit(nullptr);
    m_nodeMap->GetLeaveMissionEvent().Invoke();
    EXPECT_EQ(m_heard.events.size(), 5u) << "nothing relayed after the exit";

    KyNodeMapState alone(nullptr, nullptr);
    alone.OnEnter(nullptr);  // without a menu manager nothing is connected
    m_nodeMap->GetLeaveMissionEvent().Invoke();
    EXPECT_EQ(m_heard.events.size(), 5u);
}

// The contiguous host loads the node map with its other screens as it
// enters: the map's own loading runs before the host stacks its screens.
TEST_F(KyBetweenLevelsSubStatesTest, TheContiguousHostLoadsTheNodeMapBeforeItShowsIt)
{
    EXPECT_FALSE(m_nodeMap->AreAnimFilesLoaded());
    Show("ContiguousMenu");
    // The loop ends as soon as the host is loaded, and its limit of five ticks turns a host that
    // never loads into a failed assertion instead of a hang.
    for (int i = 0; i < 5 && !m_contiguous->IsLoaded(); ++i)
        m_menus->Tick(0.0f);
    ASSERT_TRUE(m_contiguous->IsLoaded());
    EXPECT_TRUE(m_nodeMap->AreAnimFilesLoaded()) << "the map's load state ran";
}

// The entry mode handed to the menu depends on two things together, the flag set by the node map
// entry and the number of mission items; the cases drop one of them at a time.
TEST_F(KyBetweenLevelsSubStatesTest, PlayerSetupExchangesProfilesOnEntryOnlyWhenTheMapSentItWithItems)
{
    KyPlayerSetupState state(nullptr, m_menus, nullptr);
    struct Case
    {
        bool fromEntry;
        int32_t items;
        int32_t mode;
    };
    // The flag with 2 items gives mode 1. The flag with 0 items, or 2 items without the flag,
    // gives mode 0, so neither condition is enough alone.
    for (const Case& c : {Case{true, 2, 1}, Case{true, 0, 0}, Case{false, 2, 0}})
    {
        // Both inputs are set before OnEnter because the mode is decided on entry. The flag has to
        // be given again on each pass, since OnExit clears it.
        m_steps.m_missionItems = c.items;
        state.SetEnteredFromNodeMapEntry(c.fromEntry);
        state.OnEnter(nullptr);
        EXPECT_EQ(m_playerSetup->GetEntryMode(), c.mode) << c.fromEntry << " " << c.items;
        state.OnExit(nullptr);
        EXPECT_FALSE(state.GetEnteredFromNodeMapEntry()) << "the exit clears it";
    }
    state.OnEnter(nullptr);
    // The answer travels back through the pointer: the caller sets the default and a handler may
    // change it. It starts as true, so a state without listeners does not block the setup.
    bool allowed = true;
    m_playerSetup->GetSetupAllowedEvent().Invoke(&allowed);
    EXPECT_TRUE(allowed) << "no handler leaves it true";
    state.GetDoneEvent().Add([](void* h) { Heard::Add(h, "done"); }, &m_heard);
    m_playerSetup->GetDoneEvent().Invoke();
    // This event is not relayed: the state commits through the profile steps itself. That is why
    // the heard list still holds only "done", while 3 and 4 turn up in the last recorded step.
    m_playerSetup->GetCommitLockboxEvent().Invoke(nullptr, 3, 4);
    EXPECT_EQ(m_heard.events, std::vector<std::string>{"done"});
    EXPECT_EQ(m_steps.m_steps.back(), "CommitLockbox 0 3 4") << "committed without the inform message";
    state.OnExit(nullptr);
}

// The profile work happens on entry, before the player confirms anything, and the menu only
// decides when the done event is raised. The steps are compared as whole lists, so an extra,
// missing or reordered step fails the test.
TEST_F(KyBetweenLevelsSubStatesTest, TheEndScreensSettleTheProfilesInTheirOrderAndRaiseTheirDoneEvents)
{
    KyFailLevelState fail(nullptr, m_menus, nullptr);
    fail.GetDoneEvent().Add([](void* h) { Heard::Add(h, "fail done"); }, &m_heard);
    fail.OnEnter(nullptr);
    // Opening a menu is only requested on entry; the manager's tick carries it out, so the check
    // for an active menu has to follow the tick.
    m_menus->Tick(0.0f);
    // The failed and the completed mission share the synopsis menu. Mode 1 is the failed one and
    // mode 0, checked further down, the completed one.
    EXPECT_EQ(m_synopsis->GetMode(), 1);
    EXPECT_TRUE(m_menus->IsMenuActive("SynopsisMenu"));
    EXPECT_EQ(m_steps.m_steps, (std::vector<std::string>{"ResetMissionStats 00", "ApplyNodeMap", "ResetNodeMap 0",
                                                         "ResetMissionItems"}));
    m_synopsis->Confirm();
    fail.OnExit(nullptr);
    EXPECT_FALSE(m_menus->IsMenuActive("SynopsisMenu"));
    m_synopsis->Confirm();
    EXPECT_EQ(m_heard.events, std::vector<std::string>{"fail done"}) << "disconnected on exit";

    // The recorded steps pile up across states, so the list is emptied before the next state is
    // compared with a full list.
    m_steps.m_steps.clear();
    KyCompleteMissionState complete(m_menus, nullptr);
    complete.GetDoneEvent().Add([](void* h, bool story) { Heard::Add(h, "complete " + std::to_string(story)); },
                                &m_heard);
    // The flag must be set before the entry it is meant for. It comes back as the argument of the
    // done event, "complete 1" here.
    complete.SetShowEndStory(true);
    complete.OnEnter(nullptr);
    EXPECT_EQ(m_synopsis->GetMode(), 0);
    // Compared with the failed mission, the node map is reset with 1 instead of 0, and the
    // first-collected marks are cleared before the mission items are reset.
    EXPECT_EQ(m_steps.m_steps, (std::vector<std::string>{"ResetMissionStats 00", "ApplyNodeMap", "ResetNodeMap 1",
                                                         "ClearFirstCollected", "ResetMissionItems"}));
    m_synopsis->Confirm();
    complete.OnExit(nullptr);
    EXPECT_FALSE(complete.GetShowEndStory()) << "the exit clears the end-story flag";
    // This second entry does not set the flag again, so the event reports 0. A flag left over from
    // the first run would give "complete 1" twice.
    complete.OnEnter(nullptr);
    m_synopsis->Confirm();
    complete.OnExit(nullptr);
    EXPECT_EQ(m_heard.events, (std::vector<std::string>{"fail done", "complete 1", "complete 0"}));

    KyEndStoryState story(nullptr, m_menus);
    story.GetDoneEvent().Add([](void* h) { Heard::Add(h, "story done"); }, &m_heard);
    story.OnEnter(nullptr);
    // Both confirms come before OnExit, so it is the first done event that ends the connection
    // here, not the exit. The total is four: one fail, two completes and one story.
    m_endStory->Confirm();
    m_endStory->Confirm();
    story.OnExit(nullptr);
    EXPECT_EQ(m_heard.events.back(), "story done");
    EXPECT_EQ(m_heard.events.size(), 4u) << "raised once, then disconnected";
}

// A screen whose menu is missing settles what it settles, logs the missing
// menu and goes on by itself on its first tick, once: the mission never waits
// for a done event no menu will raise. Without a menu manager nothing happens.
TEST_F(KyBetweenLevelsSubStatesTest, AnEndScreenWhoseMenuIsMissingLogsAndGoesOnAtItsFirstTick)
{
    KyCapturingLogListener log;
    // The names are removed before any state is entered, because each state looks for its menu on
    // entry.
    for (const char* name : {"SynopsisMenu", "EndStoryMenu", "PostLevelMetricsMenu"})
        m_menus->UnRegisterMenu(name);
    KyFailLevelState fail(nullptr, m_menus, nullptr);
    fail.GetDoneEvent().Add([](void* h) { Heard::Add(h, "fail done"); }, &m_heard);
    fail.OnEnter(nullptr);
    EXPECT_EQ(m_steps.m_steps.size(), 4u) << "the profiles are settled all the same";
    // Raising the done event inside OnEnter would let a listener change the state while the change
    // to this one is still running, so it is held back until the first tick.
    EXPECT_TRUE(m_heard.events.empty()) << "not from inside the change";
    // The second tick must add nothing: the go-on is used up by the first one.
    fail.Tick(0.016f);
    fail.Tick(0.016f);
    fail.OnExit(nullptr);

    KyCompleteMissionState complete(m_menus, nullptr);
    complete.GetDoneEvent().Add([](void* h, bool story) { Heard::Add(h, "complete " + std::to_string(story)); },
                                &m_heard);
    complete.SetShowEndStory(true);
    complete.OnEnter(nullptr);
    complete.Tick(0.016f);
    complete.OnExit(nullptr);
    // Left before its first tick, a screen does not go on afterwards.
    complete.OnEnter(nullptr);
    complete.OnExit(nullptr);
    // The exit has to drop the go-on that was still waiting. Without that, this late tick would
    // raise a second "complete" for a state that is no longer current.
    complete.Tick(0.016f);

    KyEndStoryState story(nullptr, m_menus);
    story.GetDoneEvent().Add([](void* h) { Heard::Add(h, "story done"); }, &m_heard);
    story.OnEnter(nullptr);
    story.Tick(0.016f);
    story.Tick(0.016f);
    story.OnExit(nullptr);

    // The done event carries four flags and the handler records only the first. "metrics 0"
    // therefore says that the screen was not skipped by the outcome flags, although its menu was
    // missing.
    KyPostLevelMetricsState metrics(nullptr, m_menus);
    metrics.GetDoneEvent().Add(
        [](void* h, bool skipped, bool, bool, bool) { Heard::Add(h, "metrics " + std::to_string(skipped)); },
        &m_heard);
    metrics.OnEnter(nullptr);
    metrics.Tick(0.016f);
    metrics.Tick(0.016f);
    metrics.OnExit(nullptr);
    EXPECT_EQ(m_heard.events,
              (std::vector<std::string>{"fail done", "complete 1", "story done", "metrics 0"}));
    // The log is written on entry, not on the tick: one for the fail screen, two for the completed
    // mission, whose second entry was left before any tick, one for the end story and one for the
    // metrics, 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(log.Count("is not registered: going on without it"), 5);

    m_steps.m_steps.clear();
    // A null menu manager is a different case from a missing menu: the profiles are not settled
    // and no done event follows, so the step list stays empty and the heard count stays at 4.
    KyCompleteMissionState alone(nullptr, nullptr);
    alone.GetDoneEvent().Add([](void* h, bool) { Heard::Add(h, "alone"); }, &m_heard);
    alone.OnEnter(nullptr);
    alone.Tick(0.016f);
    EXPECT_TRUE(m_steps.m_steps.empty());
    EXPECT_EQ(m_heard.events.size(), 4u);
}

// The mode is set from outside before the entry and handed back through the done event, so the
// listener learns which survey has ended without asking the state.
TEST_F(KyBetweenLevelsSubStatesTest, TheSurveyShowsItsMenuAndReportsItsModeOnceWhenTheMenuIsDone)
{
    auto* menu = Register(new KySurveyMenu(nullptr, nullptr), "SurveyMenu");
    KySurveyState survey(m_menus);
    std::vector<int32_t> modes;
    survey.GetDoneEvent().Add([](void* out, int32_t mode) { static_cast<std::vector<int32_t>*>(out)->push_back(mode); },
                              &modes);
    // The mode has to be set before each use, because the exit puts it back to -1.
    survey.SetMode(2);
    survey.OnEnter(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_TRUE(m_menus->IsMenuActive("SurveyMenu"));
    EXPECT_TRUE(modes.empty());
    menu->Confirm();
    EXPECT_EQ(modes, std::vector<int32_t>{2});
    survey.OnExit(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_FALSE(m_menus->IsMenuActive("SurveyMenu"));
    EXPECT_EQ(survey.GetMode(), -1);
    // The menu object still exists after the exit, so a confirm can still arrive; the count stays
    // at 1 only because the state has unsubscribed.
    menu->Confirm();
    EXPECT_EQ(modes.size(), 1u) << "a closed survey no longer listens to its menu";
    EXPECT_FALSE(survey.CanPause(m_menus));
}

// The bonus runs between two percentages of a reference time, here 100 seconds, so in these cases
// seconds and percent are the same number.
TEST_F(KyBetweenLevelsSubStatesTest, SpeedBonusAndLeaderboardScore)
{
    KySpeedBonusSettings settings;
    settings.scale = 1.0f;
    settings.startPercent = 100.0f;
    settings.fullPercent = 50.0f;
    struct Case
    {
        float seconds;
        float bonus;
    };
    // At 100 percent the bonus is 0 and at 50 percent it is 1; 120 and 10 lie outside the range
    // and are held at its ends. 99.999 lies just inside, where the bonus is about 0.00002, well
    // within the tolerance.
    for (const Case& c : {Case{100.0f, 0.0f}, Case{120.0f, 0.0f}, Case{50.0f, 1.0f}, Case{10.0f, 1.0f},
                          Case{99.999f, 0.0f}})
        EXPECT_NEAR(KyPostLevelState::ComputeSpeedBonus(c.seconds, 100.0f, settings), c.bonus, 1e-3f) << c.seconds;
    // The expected values follow a figure from 1 to 100 that is multiplied by the scale and then
    // mapped by (x - 1) / 99. With scale 1 the ends are 0 and 1. With scale 2 the fast end gives
    // 199 / 99, about 2.01, so the result is not capped at 1.
    settings.scale = 2.0f;
    EXPECT_NEAR(KyPostLevelState::ComputeSpeedBonus(50.0f, 100.0f, settings), (200.0f - 1.0f) / 99.0f, 1e-3f);
    // Just inside the range the figure is 1, doubled to 2, which gives 1 / 99, about 0.0101. With
    // a scale above 1 the bonus therefore starts with a small step instead of at 0.
    EXPECT_NEAR(KyPostLevelState::ComputeSpeedBonus(99.9999f, 100.0f, settings), (2.0f - 1.0f) / 99.0f, 1e-3f);
    // The score is held to the range of an unsigned 32-bit value. 4294967295 is the largest that
    // fits; one more would wrap to 0 if it were merely cut, and -5 would turn into a huge score.
    EXPECT_EQ(KyPostLevelState::LeaderboardScore(4294967295LL), 0xFFFFFFFFu);
    EXPECT_EQ(KyPostLevelState::LeaderboardScore(4294967296LL), 0xFFFFFFFFu);
    EXPECT_EQ(KyPostLevelState::LeaderboardScore(123), 123u);
    EXPECT_EQ(KyPostLevelState::LeaderboardScore(-5), 0u);
}

// The nested states form a chain that moves on only as the exchanges are reported: quirks first,
// then statistics, then the results. The test opens one gate at a time and checks the state's name
// at each stop.
TEST_F(KyBetweenLevelsSubStatesTest, ThePostLevelNestedStatesWaitForTheExchangesThenShowTheResults)
{
    KyPostLevelState state(nullptr, m_menus, nullptr, nullptr);
    // The state polls these flags through the two delegates, with this struct as their context, so
    // the test can let an exchange finish between two ticks.
    struct Ready
    {
        bool quirks = false;
        bool stats = false;
    } ready;
    state.SetRemoteQuirksReceived(&ready, [](void* r) { return static_cast<Ready*>(r)->quirks; });
    state.SetRemoteStatsReceived(&ready, [](void* r) { return static_cast<Ready*>(r)->stats; });
    state.GetDoneEvent().Add([](void* h) { Heard::Add(h, "done"); }, &m_heard);
    // The pending relic is set before the entry, so that it is already known when the results are
    // due.
    m_steps.m_relicPending = true;
    state.OnEnter(nullptr);
    EXPECT_EQ(m_steps.m_steps.front(), "CompleteNode");
    // Several ticks without an answer must not move the machine: there is no going on by time
    // within this half second.
    for (int i = 0; i < 5; ++i)
        state.Tick(0.1f);
    EXPECT_STREQ(state.GetNestedStateName(), "ExchangePlayerQuirkMetricsDataState");
    ready.quirks = true;
    // Two ticks leave room for the wait to see its flag and for the next nested state to be
    // entered.
    state.Tick(0.1f);
    state.Tick(0.1f);
    EXPECT_STREQ(state.GetNestedStateName(), "WaitForRemoteStatsState");
    EXPECT_FALSE(m_menus->IsMenuActive("PostLevelBackgroundMenu"));
    ready.stats = true;
    state.Tick(0.1f);
    state.Tick(0.1f);
    EXPECT_STREQ(state.GetNestedStateName(), "RunState");
    m_menus->Tick(0.0f);
    EXPECT_TRUE(m_menus->IsMenuActive("PostLevelBackgroundMenu"));
    EXPECT_TRUE(m_menus->IsMenuActive("ChooseRelicMenu")) << "a pending relic choice comes first";
    EXPECT_FALSE(m_menus->IsMenuActive("PostLevelV2Menu"));
    // Confirming the relic does two things: it settles the pending choice in the profile steps and
    // brings up the results menu, which takes the chooser's place at the next menu tick.
    m_relic->Confirm();
    EXPECT_EQ(m_steps.m_steps.back(), "ResolveRelic") << "the choice made is no longer pending";
    m_menus->Tick(0.0f);
    EXPECT_TRUE(m_menus->IsMenuActive("PostLevelV2Menu"));
    EXPECT_FALSE(m_menus->IsMenuActive("ChooseRelicMenu"));
    m_results->GetExitListeners().Invoke();
    EXPECT_EQ(m_heard.events, std::vector<std::string>{"done"});
    // The exit closes the results but leaves the background up, so that there is no gap before the
    // metrics screen. Whoever follows this state has to close it.
    state.OnExit(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_FALSE(m_menus->IsMenuActive("PostLevelV2Menu"));
    EXPECT_TRUE(m_menus->IsMenuActive("PostLevelBackgroundMenu")) << "the metrics state closes the background";
    EXPECT_EQ(state.GetNestedStateName(), nullptr);
}

// The results screen's own menus missing: without the results menu the
// state logs it and goes on at its first tick after the exchanges, once;
// without the relic chooser a pending relic waits for a later choice and the
// results show. Neither leaves the mission on a screen nobody sees.
TEST_F(KyBetweenLevelsSubStatesTest, AResultsScreenWhoseMenuIsMissingLogsAndGoesOn)
{
    struct Case
    {
        const char* missing;
        bool relicPending;
        const char* logged;
        const char* shown;  // null: nothing; the state is done
    };
    // In this order: the second case has neither menu.
    for (const Case& c : {Case{"ChooseRelicMenu", true,
                               "The menu 'ChooseRelicMenu' is not registered: the relics are chosen later",
                               "PostLevelV2Menu"},
                          Case{"PostLevelV2Menu", false,
                               "The menu 'PostLevelV2Menu' is not registered: going on without it", nullptr}})
    {
        SCOPED_TRACE(c.missing);
        KyCapturingLogListener log;
        // The fixture's lists are shared by both cases, so what the first one heard must not count
        // for the second.
        m_heard.events.clear();
        // Menus stay unregistered for the rest of the test. The second case therefore runs without
        // the chooser too, which does not matter there because no relic is pending.
        m_menus->UnRegisterMenu(c.missing);
        m_steps.m_relicPending = c.relicPending;
        KyPostLevelState state(nullptr, m_menus, nullptr, nullptr);
        // Both gates are open from the start, so the eight ticks below are enough to pass the
        // waits and reach the results.
        state.SetRemoteQuirksReceived(nullptr, [](void*) { return true; });
        state.SetRemoteStatsReceived(nullptr, [](void*) { return true; });
        state.GetDoneEvent().Add([](void* h) { Heard::Add(h, "done"); }, &m_heard);
        state.OnEnter(nullptr);
        for (int i = 0; i < 8; ++i)
            state.Tick(0.1f);
        m_menus->Tick(0.0f);
        EXPECT_EQ(log.Count(c.logged), 1);
        if (c.shown == nullptr)
            EXPECT_EQ(m_heard.events, std::vector<std::string>{"done"});
        else
        {
            EXPECT_TRUE(m_menus->IsMenuActive(c.shown));
            EXPECT_TRUE(m_heard.events.empty()) << "the results screen is up";
        }
        state.OnExit(nullptr);
        m_menus->Tick(0.0f);
        state.Tick(0.1f);
        // The limit covers both cases: with the results shown nothing was heard, and without them
        // the one "done" must not be repeated by the tick after the exit.
        EXPECT_LE(m_heard.events.size(), 1u) << "no second go-on after the exit";
    }
}

// The results screen gets each user's figures and grades from the level's
// statistics record; a peer's figure that is not a number shows as 0.
TEST_F(KyBetweenLevelsSubStatesTest, TheResultsScreenGetsEachUsersFiguresAndGradesFromTheLevelsRecord)
{
    KyPostLevelState state(nullptr, m_menus, nullptr, nullptr);
    state.SetFillStats(nullptr, [](void*, KyPostLevelStatsData& out) {
        out = KyPostLevelStatsData();
        out.bossInLevel = 1;
        // A user's entry is fourteen raw 32-bit words. The first ones are plain counts and the
        // later ones carry the bits of floats, so the figures have to be stored bit by bit rather
        // than converted.
        uint32_t(&words)[14] = out.entries[2].words;
        const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
        words[0] = 3;  // deaths
        words[1] = 9;
        words[3] = bits(250.5f);
        words[4] = bits(std::numeric_limits<float>::quiet_NaN());
        words[5] = bits(80.0f);
        // Words 6 to 13 each hold their own index as a float, so a figure read from the wrong word
        // shows which word it came from.
        for (int32_t w = 6; w < 14; ++w)
            words[w] = bits(float(w));
        // This has to come after the loop, which would otherwise overwrite it with 8. An infinite
        // figure is treated like one that is not a number and shows as 0.
        words[8] = bits(std::numeric_limits<float>::infinity());
        KyPostLevelStatsData::StatBlock& block = out.statBlocks[2];
        // The words from 1 on become the grades from 0 on: 5, 60 and 200 end up in grades 0, 1 and
        // 2.
        block.SetWord(1, 5);
        block.SetWord(2, 60);
        block.SetWord(3, 200);
        // The best marks are single bytes behind a fixed offset, one for each mark. Setting 4 and
        // 11, the last one, checks the offset and the end of the range.
        block.bytes[KyPostLevelStatsData::StatBlock::kBestFlagsAt + 4] = 1;
        block.bytes[KyPostLevelStatsData::StatBlock::kBestFlagsAt + 11] = 1;
    });
    state.OnEnter(nullptr);
    // Called directly, so the figures can be checked without running the nested states through the
    // exchanges first.
    state.ShowResults();
    const KyPostLevelV2Results& results = m_results->GetResults();
    const KyPostLevelUserStats& stats = results.stats[2];
    EXPECT_EQ(stats.unused, 3u);
    EXPECT_EQ(stats.kills, 9u);
    EXPECT_TRUE(stats.bossInLevel);
    EXPECT_FLOAT_EQ(stats.damageDealt, 250.5f);
    EXPECT_FLOAT_EQ(stats.damageReceived, 0.0f) << "not a number";
    EXPECT_FLOAT_EQ(stats.damageDealtHq, 80.0f);
    const float rest[] = {stats.damageAbsorbed, stats.damageDefended,      stats.damageDeflected,
                          stats.lifestealPotential, stats.lifesteal, stats.lifesteal2Potential,
                          stats.lifesteal2,     stats.healthRegenerated};
    // Entry i is filled from word 6 + i, so entry 0 expects 6 and entry 7 expects 13. Entry 2
    // comes from word 8, the infinite one, and expects 0.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(rest[i], i == 2 ? 0.0f : float(6 + i)) << "figure " << 6 + i;
    const KyPostLevelUserGrades& grades = results.grades[2];
    EXPECT_EQ(grades.grades[0], 5);
    EXPECT_EQ(grades.grades[1], 60);
    EXPECT_EQ(grades.grades[2], 200) << "the panel clamps what it shows";
    for (int32_t b = 0; b < 12; ++b)
        EXPECT_EQ(grades.best[b], b == 4 || b == 11) << b;
    // User 0 had nothing written, so the count is 0. The boss flag belongs to the whole record and
    // not to an entry, so it reaches this user as well.
    EXPECT_EQ(results.stats[0].kills, 0u);
    EXPECT_TRUE(results.stats[0].bossInLevel) << "the level's boss counts for every user";
    state.OnExit(nullptr);
}

// With the skip flag set the state must end without a menu or a confirm, or the mission would wait
// on a screen that is not there. The completed node is still recorded.
TEST_F(KyBetweenLevelsSubStatesTest, SkippedScreensFinishOnTheirOwnAndAnEmptyStatsDelegateShowsNothing)
{
    KyPostLevelState state(nullptr, m_menus, nullptr, nullptr);
    state.GetDoneEvent().Add([](void* h) { Heard::Add(h, "done"); }, &m_heard);
    KyLevelResultsData results;
    results.skipPostLevelScreens = 1;
    // The results have to be in place before the entry, so that the nested machine finds the skip
    // flag when it runs.
    state.SetLevelResults(results);
    state.OnEnter(nullptr);
    for (int i = 0; i < 8; ++i)
        state.Tick(0.1f);
    EXPECT_FALSE(m_heard.events.empty()) << "done once the nested machine runs";
    EXPECT_EQ(m_steps.m_steps, std::vector<std::string>{"CompleteNode"}) << "no results were built";
    m_menus->Tick(0.0f);
    EXPECT_FALSE(m_menus->IsMenuActive("PostLevelBackgroundMenu"));
    state.OnExit(nullptr);
}

// The outcome is packed into one word with a byte for each flag, and the done event hands the
// flags out in a different order: skipped, complete, boss, failed.
TEST_F(KyBetweenLevelsSubStatesTest, TheMetricsStateShowsItsScreenUnlessSkippedAndReportsTheOutcomeInItsOrder)
{
    KyPostLevelMetricsState state(nullptr, m_menus);
    std::vector<std::string> outcomes;
    state.GetDoneEvent().Add(
        [](void* o, bool skipped, bool complete, bool boss, bool failed) {
            static_cast<std::vector<std::string>*>(o)->push_back(std::to_string(skipped) + std::to_string(complete) +
                                                                 std::to_string(boss) + std::to_string(failed));
        },
        &outcomes);
    // Bytes 1 and 3 are set here, counted from the lowest, and they come out as the last two
    // arguments, "0011". The second run sets bytes 0 and 2, which come out as the first two,
    // "1100".
    state.SetOutcomeFlags(0x01000100u);  // failed, headquarters boss mission
    state.OnEnter(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_TRUE(m_menus->IsMenuActive("PostLevelMetricsMenu"));
    // While the screen is shown a tick alone must not finish the state; only the menu's confirm
    // does.
    state.Tick(0.1f);
    EXPECT_TRUE(outcomes.empty()) << "the screen decides";
    m_metrics->Confirm();
    EXPECT_EQ(outcomes, std::vector<std::string>{"0011"});
    state.OnExit(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_FALSE(m_menus->IsMenuActive("PostLevelMetricsMenu"));
    state.SetOutcomeFlags(0x00010001u);  // skipped, completed
    state.OnEnter(nullptr);
    // In the skipped run there is no menu to confirm, so this tick is what raises the done event.
    state.Tick(0.1f);
    EXPECT_EQ(outcomes.back(), "1100");
    state.OnExit(nullptr);
}

// The lockbox level's first loot is drawn from the armory's lockbox items,
// once the level knows its shop (which keeps what it offers for itself).
TEST_F(KyBetweenLevelsSubStatesTest, TheLockboxLevelsLootCandidatesAreTheArmorysLockboxItemsOnceTheShopIsKnown)
{
    KyGameDesignData design;
    // The instance points at a local object, so it has to be set back to null before the test
    // ends.
    KyGameDesignData::SetInstance(&design);
    design.GetArmoryLibrary()->SetLockboxItemIds({KyHash::Compute("blaster"), KyHash::Compute("pistol")});
    KyLockboxLevelState state(nullptr, nullptr, nullptr, m_menus, false);
    std::vector<uint32_t> items;
    EXPECT_FALSE(state.CollectInitialLootItems(items)) << "no shop before the level is entered";
    // The shop becomes known on entry, which is why the same call fails before this line and
    // succeeds after it.
    state.OnEnter(nullptr);
    ASSERT_TRUE(state.CollectInitialLootItems(items));
    EXPECT_EQ(items, (std::vector<uint32_t>{KyHash::Compute("blaster"), KyHash::Compute("pistol")}));
    KyGameDesignData::SetInstance(nullptr);
    // The armory is looked up at each call and not kept from the entry: the state is still entered
    // here, yet the call fails once the instance is gone.
    EXPECT_FALSE(state.CollectInitialLootItems(items)) << "no armory";
    state.OnExit(nullptr);
}

// The failure has to leave the state usable: the error event is raised once, the nested machine
// comes to rest, and the exit still does its full clean-up.
TEST_F(KyBetweenLevelsSubStatesTest, ALockboxLevelWithoutALevelManagerFailsOnceAndRestsInIdle)
{
    KyLockboxLevelState state(nullptr, nullptr, nullptr, m_menus, false);
    int32_t errors = 0;
    state.GetErrorExitEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &errors);
    KyMissionData mission;
    KyGameMenuUtils::SetupLockboxLevel(-1, mission);
    state.SetMissionData(mission, -1, false);
    state.OnEnter(nullptr);
    EXPECT_TRUE(state.IsEntered());
    // The menu holds a plain pointer to the state while it is entered. The exit has to take it
    // back, or the menu would keep pointing at a state that may be destroyed.
    EXPECT_EQ(m_lockbox->GetOwner(), &state);
    // More ticks than the failure needs, so that an error raised again on each tick would show in
    // the count.
    for (int i = 0; i < 6; ++i)
        state.Tick(0.1f);
    EXPECT_EQ(errors, 1);
    EXPECT_STREQ(state.GetNestedStateName(), "Idle");
    EXPECT_TRUE(state.IsReadyToExtract());
    EXPECT_TRUE(state.AllowsExitToMap()) << "mid-mission";
    state.OnExit(nullptr);
    EXPECT_EQ(m_lockbox->GetCloseCount(), 1);
    EXPECT_EQ(m_lockbox->GetOwner(), nullptr);
    EXPECT_EQ(m_steps.m_steps.back(), "SessionDirty");
    EXPECT_FALSE(state.IsEntered());
}

// The fixed names come first and the level's own names follow, each name once.
TEST_F(KyBetweenLevelsSubStatesTest, LockboxTemplatesAreListedOnceAndTheirIdsStopAtOneByte)
{
    // "kid" is already among the 23 fixed names and adds nothing, while "drone" is new, so the
    // list has 23 + 1 = 24 names and "drone" is the last.
    std::vector<KyStringFixed<64>> level = {KyStringFixed<64>("kid"), KyStringFixed<64>("drone")};
    std::vector<KyStringFixed<64>> names;
    KyLockboxLevelState::CollectTemplateNames(level, names);
    ASSERT_EQ(names.size(), 24u) << "the 23 fixed names and the level's new one";
    EXPECT_STREQ(names.front().CStr(), "duvev");
    EXPECT_STREQ(names.back().CStr(), "drone");
    for (int i = 0; i < 300; ++i)
        level.emplace_back(("t" + std::to_string(i)).c_str());
    KyLockboxLevelState::CollectTemplateNames(level, names);
    // The list of names itself is not cut at kMaxTemplateIds, so its size must not be taken as the
    // number of usable ids.
    EXPECT_GT(names.size(), KyLockboxLevelState::kMaxTemplateIds);
}
}  // namespace

namespace
{
// Writes a record, reads it back into an empty one and compares the fields, then checks that
// messages which do not fit are refused.
TEST_F(KyBetweenLevelsSubStatesTest, TheRegeneratedNodeMapTravelsAsTheWholeNodeMapBlock)
{
    KyGameUserNodeMapInfo sent;
    // The values differ from each other and from the defaults, so a field that is left out or
    // swapped with another shows up after the reading.
    sent.m_randSeed = 0x12345678u;
    sent.m_versionHashId = 0xCAFEu;
    sent.m_genMissionCurRun = 3;
    sent.m_genMissions = 7;
    ASSERT_TRUE(sent.SetSize(5, 3));
    KyGameUserNodeMapInfo::tNodeMapModifier modifier;
    modifier.modIdHash = 0x1111u;
    modifier.param0 = 42;
    modifier.string0 = "hazard";
    ASSERT_TRUE(sent.AddNodeMapModifier(modifier));
    const std::vector<uint8_t> message = KyLockboxLevelState::WriteRegeneratedNodeMap(sent);
    ASSERT_EQ(message.size(), KyGameSessionMessageDefs::kHeaderSize + KyNodeMapInfoNetBlock::kSize);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(message.data()), KyLockboxLevelState::kMsgRegeneratedNodeMap);
    // The two bytes of the menu value belong to the block but not to the record, so the writer has
    // to fill them with zero.
    const size_t menuValue = KyGameSessionMessageDefs::kHeaderSize + KyNodeMapInfoNetBlock::kMenuValue;
    EXPECT_EQ(message[menuValue], 0);
    EXPECT_EQ(message[menuValue + 1], 0);

    KyGameUserNodeMapInfo received;
    ASSERT_TRUE(KyLockboxLevelState::ReadRegeneratedNodeMap(message.data(), received));
    EXPECT_EQ(received.m_randSeed, sent.m_randSeed);
    EXPECT_EQ(received.m_versionHashId, sent.m_versionHashId);
    EXPECT_EQ(received.m_genMissionCurRun, 3u);
    EXPECT_EQ(received.m_genMissions, 7);
    EXPECT_EQ(received.GetWidth(), 5);
    EXPECT_EQ(received.GetHeight(), 3);
    ASSERT_EQ(received.GetNodeMapModifiers().size(), 1u);
    EXPECT_EQ(received.GetNodeMapModifiers()[0].modIdHash, 0x1111u);
    EXPECT_EQ(received.GetNodeMapModifiers()[0].param0, 42);
    EXPECT_STREQ(received.GetNodeMapModifiers()[0].string0.CStr(), "hazard");

    // A body cut short, or another message, leaves the record as it was.
    std::vector<uint8_t> cut = message;
    // Only the size in the header is made smaller; the buffer keeps its full length. The reading
    // has to go by the declared size and refuse the message before it touches the record.
    KyGameSessionMessageDefs::WriteHeader(cut.data(), KyLockboxLevelState::kMsgRegeneratedNodeMap,
                                          uint32_t(KyGameSessionMessageDefs::kHeaderSize + 16));
    KyGameUserNodeMapInfo untouched;
    EXPECT_FALSE(KyLockboxLevelState::ReadRegeneratedNodeMap(cut.data(), untouched));
    std::vector<uint8_t> other = message;
    // Size and body stay right here and only the type changes, so the type alone must be enough to
    // refuse it.
    KyGameSessionMessageDefs::WriteHeader(other.data(), KyLockboxLevelState::kMsgNodeMapReady, uint32_t(other.size()));
    EXPECT_FALSE(KyLockboxLevelState::ReadRegeneratedNodeMap(other.data(), untouched));
    EXPECT_EQ(untouched.m_randSeed, 0u);
}

// The request alone does not finish the regeneration: the nested state stays in its wait until the
// remote user's confirmation arrives, and the event is raised once.
TEST_F(KyBetweenLevelsSubStatesTest, TheHostLeavesTheRegeneratedMapOnlyOnceEveryPresentUserIsCovered)
{
    // Declared before the state, which keeps a pointer to it, so that it is destroyed after the
    // state.
    KyBetweenLevelsUsers users(1, 1);
    // The last argument makes this the post-mission instance, which does not allow the exit to the
    // map and clears the mission items on entry.
    KyLockboxLevelState state(nullptr, &users, nullptr, m_menus, true);
    EXPECT_FALSE(state.AllowsExitToMap()) << "post-mission";
    int32_t regenerated = 0;
    state.GetNodeMapRegeneratedEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &regenerated);
    // The request is handled by the nested machine, which exists only between OnEnter and OnExit,
    // so an early request is refused instead of being remembered.
    EXPECT_FALSE(state.RequestRegenerateNodeMap()) << "no nested machine before the entry";
    state.OnEnter(nullptr);
    EXPECT_EQ(m_steps.m_steps.front(), "ResetMissionItems") << "the post-mission instance clears the mission items";
    for (int i = 0; i < 6; ++i)
        state.Tick(0.1f);  // no level manager here: the level fails and the machine rests
    ASSERT_TRUE(state.RequestRegenerateNodeMap());
    for (int i = 0; i < 4; ++i)
        state.Tick(0.5f);
    EXPECT_STREQ(state.GetNestedStateName(), "RegenerateNodeMap");
    EXPECT_EQ(regenerated, 0) << "the remote user has not confirmed";
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer client(&sent, 2, false, false);
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize + 4] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyLockboxLevelState::kMsgNodeMapReady, sizeof(message));
    message[KyGameSessionMessageDefs::kHeaderSize] = 0x02;
    // The header now declares 6 bytes, less than the full message, although the buffer still holds
    // all of it. The message must be dropped for its declared size alone.
    KyGameSessionMessageDefs::WriteHeader(message, KyLockboxLevelState::kMsgNodeMapReady, 6);
    state.OnNodeMapReadyMessage(message, &client, nullptr);
    state.Tick(0.5f);
    EXPECT_EQ(regenerated, 0) << "a short confirmation is dropped";
    // Only the header is written again; the body byte set above is still in place, so this is the
    // same confirmation with its proper size.
    KyGameSessionMessageDefs::WriteHeader(message, KyLockboxLevelState::kMsgNodeMapReady, sizeof(message));
    state.OnNodeMapReadyMessage(message, &client, nullptr);
    state.Tick(0.5f);
    EXPECT_EQ(regenerated, 1);
    state.OnExit(nullptr);
}
// A completed story ends with the thanks-for-playing screen: the state shows
// it and is done once, when it closes; after the state nobody listens.
TEST_F(KyBetweenLevelsSubStatesTest, ThanksForPlayingIsDoneOnceWhenItsMenuCloses)
{
    // The test keeps this pointer after handing the menu to the manager, because it has to close
    // the menu from outside, even after the state has ended.
    auto* menu = new KyThanksForPlayingMenu(nullptr, nullptr, m_menus);
    ASSERT_TRUE(m_menus->RegisterMenu(KyThanksForPlayingMenu::kMenuName, menu, 0));
    KyThanksForPlayingState thanks(m_menus);
    int32_t done = 0;
    thanks.GetDoneEvent().Add([](void* count) { ++*static_cast<int32_t*>(count); }, &done);
    thanks.OnEnter(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_TRUE(m_menus->IsMenuActive(KyThanksForPlayingMenu::kMenuName));
    EXPECT_EQ(done, 0);
    menu->Finish();
    EXPECT_EQ(done, 1) << "without a loading screen the menu closes at once";
    thanks.OnExit(nullptr);
    m_menus->Tick(0.0f);
    EXPECT_FALSE(m_menus->IsMenuActive(KyThanksForPlayingMenu::kMenuName));
    // The menu is closed a second time after the exit. The count stays at 1 because the state no
    // longer listens, not because the menu refuses to close.
    menu->Close();
    EXPECT_EQ(done, 1) << "unsubscribed when the state ended";
}
}  // namespace
