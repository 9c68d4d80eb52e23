// The contiguous host over seven recording screens registered under the
// table's names: loading in table order once the default resource queue is
// idle, the stack it leaves, the camera's pans and cuts with one arrival
// each, the queued transitions and the pop of the whole layer.
#include "game/menus/KyContiguousMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyContiguousMenuBase.h"
#include "game/menus/KyContiguousMenuDefs.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::MenuFixture;
namespace Defs = KyContiguousMenuDefs;

// A screen that writes its steps, prefixed with its row, into a shared journal.
class KyContiguousRecordingScreen : public KyContiguousMenuBase
{
public:
    // The journal is borrowed: each screen keeps the pointer and writes through it, so the vector
    // must outlive the last step a screen reports. The fixture gives RootMenu the row -1, which
    // lies outside the table, so its steps can't be mistaken for those of a host screen.
    KyContiguousRecordingScreen(int32_t row, std::vector<std::string>* journal)
        : KyContiguousMenuBase(nullptr, nullptr, KyMenuManager::GetInstance()), m_row(row), m_journal(journal)
    {
    }
    void OnEnterActivate(const char*) override { Note("activate"); }
    void OnExitDeactivate() override { Note("deactivate"); }
    void OnCameraArrived() override
    {
        // Arrivals are counted apart from the journal because tests clear the journal midway,
        // while this total runs on for the life of the screen.
        ++m_arrivals;
        Note("arrived");
    }
    void Load() override { Note("load"); }
    // A test that sets the flag to false holds the host at this row, as a screen with slow
    // resources would.
    bool IsLoaded() override { return m_loaded; }
    void Unload() override { Note("unload"); }
    void Tick(float dt) override
    {
        KyContiguousMenuBase::Tick(dt);
        ++m_ticks;
    }
    // Row first, then the step, so Note("load") on row 2 writes "2 load". The tests compare these
    // strings literally, so a change of format here breaks their expected lists.
    void Note(const char* step) { m_journal->push_back(std::to_string(m_row) + " " + step); }

    int32_t m_row;
    std::vector<std::string>* m_journal;
    bool m_loaded = true;
    int32_t m_arrivals = 0;
    int32_t m_ticks = 0;
};

// A job that keeps the default queue busy until the creator is pumped.
class KyContiguousIdleJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The body is empty because the job matters just by sitting in the queue until something pumps
    // it.
    void Create(const char*) override {}
};

// Registers the host and a root screen with the manager, and leaves the table's screens to
// RegisterScreens so that a test can first swap one row for a real menu. The tests then drive
// everything through the manager's tick and read the outcome from the journal, the host and the
// screens' counters.
class KyContiguousMenuTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("RootMenu", new KyContiguousRecordingScreen(-1, &m_journal), 0));
        m_host = new KyContiguousMenu(nullptr, nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("ContiguousMenu", m_host, 0));
    }
    void TearDown() override
    {
        KyAsyncResourceCreator::DestroyInstance();
        MenuFixture::TearDown();
    }
    // Every row a recording screen, or (for the row given) the menu given.
    void RegisterScreens(int32_t row = -1, KyMenuBase* instead = nullptr)
    {
        for (int32_t i = 0; i < Defs::kMenuLocationCount; ++i)
        {
            // With the default row of -1 no index matches and every row gets a recorder. When a
            // menu is given, m_screens stays null at its row, so a test using this form must not
            // reach through that entry.
            KyMenuBase* menu = i == row ? instead : nullptr;
            if (menu == nullptr)
            {
                m_screens[i] = new KyContiguousRecordingScreen(i, &m_journal);
                menu = m_screens[i];
            }
            ASSERT_TRUE(m_menus->RegisterMenu(Defs::kMenuLocations[i].m_name, menu, 0));
        }
    }
    // A fixed step of a sixtieth of a second keeps tick counts repeatable; 200 ticks stand for
    // about 3.3 seconds.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_menus->Tick(1.0f / 60.0f);
    }
    // Queues the names and ticks until the host has loaded.
    void LoadWith(std::initializer_list<const char*> names)
    {
        // The names are queued before the screens are loaded, so they have to survive the loading
        // and be played at its end.
        for (const char* name : names)
            m_host->QueueTransition(name);
        // Five ticks at most: a host that never finishes loading then fails the assertion below
        // instead of hanging the test.
        for (int i = 0; i < 5 && !m_host->IsLoaded(); ++i)
            Tick();
        ASSERT_TRUE(m_host->IsLoaded());
        // Loading steps and the first activation are dropped here, so a test's expected list
        // starts with its own transitions.
        m_journal.clear();
    }
    // The camera looks at the middle of its view while a table row gives a screen's place, hence
    // the offset: 640 is half the view width of 1280. A row at x 1280 would put the camera at
    // 1920.
    static float TargetX(int32_t row) { return 640.0f + Defs::kMenuLocations[row].m_x; }
    static float TargetY(int32_t row) { return 360.0f + Defs::kMenuLocations[row].m_y; }
    float CameraX() const { return m_host->GetCamera().GetPositionX(); }
    float CameraY() const { return m_host->GetCamera().GetPositionY(); }
    int32_t CountInView() const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < Defs::kMenuLocationCount; ++i)
            count += m_host->IsScreenInView(i) ? 1 : 0;
        return count;
    }
    // Asks the manager, not the host, so it proves what is really on the stack independently of
    // the host's own bookkeeping.
    int32_t CountStacked() const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < Defs::kMenuLocationCount; ++i)
            count += m_menus->IsMenuActive(Defs::kMenuLocations[i].m_name) ? 1 : 0;
        return count;
    }

    KyMenuManager* m_menus = nullptr;
    KyContiguousMenu* m_host = nullptr;
    // Indexed by table row; entries are null until RegisterScreens fills them.
    KyContiguousRecordingScreen* m_screens[Defs::kMenuLocationCount] = {};
    std::vector<std::string> m_journal;
};
}  // namespace

TEST_F(KyContiguousMenuTest, LoadsTheScreensInTableOrderOnceTheDefaultQueueIsIdleAndEndsOnTheEmptyScreen)
{
    RegisterScreens();
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    // The job has to be queued before the host is pushed, otherwise the host could find the queue
    // idle and start loading at once.
    ASSERT_TRUE(creator->QueueTask(creator->GetDefaultQueue(), new KyContiguousIdleJob(), "busy"));
    m_menus->PushMenu("ContiguousMenu");
    EXPECT_EQ(m_host->GetLoadIndex(), KyContiguousMenu::kLoadWaiting);
    Tick(3);
    EXPECT_TRUE(m_journal.empty()) << "nothing loads while the default queue is busy";
    creator->WaitUntilIdle();

    // Row 2 is held back before the first loading tick, which shows that a row's load starts only
    // after the row before it reports loaded.
    m_screens[2]->m_loaded = false;
    Tick();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"0 load"}));
    Tick(3);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"0 load", "1 load", "2 load"})) << "row 3 waits for row 2";
    EXPECT_FALSE(m_host->IsLoaded());
    // Releasing row 2 lets one tick load rows 3 to 6, stack all seven screens and finish the host.
    m_screens[2]->m_loaded = true;
    m_journal.clear();
    Tick();

    ASSERT_TRUE(m_host->IsLoaded());
    EXPECT_EQ(m_journal.front(), "3 load");
    EXPECT_STREQ(m_host->GetCurrentScreenName(), "EmptyContiguous");
    EXPECT_TRUE(m_menus->IsMenuOnTop("EmptyContiguous"));
    // No name was queued, so the host comes to rest on the last row, 6.
    EXPECT_EQ(m_host->GetCurrentScreenIndex(), 6);
    EXPECT_EQ(m_host->GetPendingCount(), 0u);
    EXPECT_EQ(CountStacked(), 7);
    // Depth counts down from the top: row 0 lies deepest at 6, row 5 at 1, and row 6 is the top
    // itself.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(m_menus->GetMenuDepth(Defs::kMenuLocations[i].m_name), 6 - i) << "stacked in table order: " << i;
    EXPECT_EQ(m_screens[6]->m_arrivals, 1);
    EXPECT_EQ(CountInView(), 1);
    EXPECT_TRUE(m_host->IsScreenInView(6));
    EXPECT_FLOAT_EQ(CameraX(), TargetX(6));
    EXPECT_FLOAT_EQ(CameraY(), TargetY(6));
    ASSERT_NE(m_menus->GetCamera(), nullptr);
    // The manager must draw with the host's camera, so its position is checked through the manager
    // as well.
    EXPECT_FLOAT_EQ(m_menus->GetCamera()->GetPositionX(), TargetX(6));
    EXPECT_FLOAT_EQ(m_menus->GetCamera()->GetViewWidth(), 1280.0f);
    // Each screen sits at its place on the plane; only the target activated.
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(m_screens[i]->GetRootView()->GetPosition().x, Defs::kMenuLocations[i].m_x) << i;
    int32_t activations = 0;
    // "deactivate" contains "activate", so a plain search would count both; the second search
    // throws out every step holding "de".
    for (const std::string& step : m_journal)
        activations += step.find("activate") != std::string::npos && step.find("de") == std::string::npos ? 1 : 0;
    EXPECT_EQ(activations, 1);
}

TEST_F(KyContiguousMenuTest, APanCoversAFifthOfTheDistancePerTickAndSnapsWithOneArrival)
{
    RegisterScreens();
    LoadWith({"MainMenu"});
    ASSERT_STREQ(m_host->GetCurrentScreenName(), "MainMenu");
    EXPECT_FLOAT_EQ(CameraX(), TargetX(2));

    m_host->TransitionToScreen("PlayerStagingMenu");
    // The handover happens inside the call, before any tick, and the old screen deactivates before
    // the new one activates. Only the camera needs time.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"2 deactivate", "4 activate"}));
    EXPECT_EQ(m_host->GetTransitionMode(), KyContiguousMenu::kTransitionPan);
    EXPECT_TRUE(m_host->IsScreenInView(2));
    EXPECT_TRUE(m_host->IsScreenInView(4));
    EXPECT_EQ(CountInView(), 2);

    float previous = CameraX();
    int ticks = 0;
    while (m_screens[4]->m_arrivals == 0 && ticks < 200)
    {
        Tick();
        ++ticks;
        // Measured from where the camera stood before the tick. With 1000 pixels to go a tick
        // moves 200 and leaves 800, so the next one moves 160.
        const float remaining = TargetX(4) - previous;
        // The arriving tick jumps the rest of the way, which is more than a fifth, so it is left
        // out of the check.
        if (m_screens[4]->m_arrivals == 0)
        {
            EXPECT_NEAR(CameraX() - previous, 0.2f * remaining, 0.01f) << "tick " << ticks;
        }
        previous = CameraX();
    }
    ASSERT_EQ(m_screens[4]->m_arrivals, 1);
    EXPECT_EQ(CameraX(), TargetX(4)) << "snapped onto the target";
    // Each tick keeps 0.8 of the distance, and 0.8 to the 30th power is about 0.0012: a 1000 pixel
    // pan still has over a pixel left after thirty ticks.
    EXPECT_GT(ticks, 30);
    EXPECT_EQ(CountInView(), 1);
    EXPECT_FALSE(m_host->IsScreenInView(2));
    Tick(5);
    EXPECT_EQ(m_screens[4]->m_arrivals, 1) << "standing at the target is no new arrival";
}

TEST_F(KyContiguousMenuTest, SeveralQueuedTransitionsPlayInOneTickAndTheCameraHeadsForTheLast)
{
    RegisterScreens();
    LoadWith({"InitialInteractiveMenu"});
    m_host->QueueTransition("MainMenu");
    m_host->QueueTransition("PlayerSetupMenu");
    EXPECT_TRUE(m_journal.empty()) << "queued names wait for the host's tick";
    Tick();
    // MainMenu is activated and deactivated within the same tick: a queued name that is soon
    // replaced is still played in full, not skipped.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"3 deactivate", "2 activate", "2 deactivate", "1 activate"}));
    EXPECT_STREQ(m_host->GetCurrentScreenName(), "PlayerSetupMenu");
    EXPECT_EQ(m_host->GetPendingCount(), 0u);
    Tick(200);
    EXPECT_EQ(CameraX(), TargetX(1));
    EXPECT_EQ(CameraY(), TargetY(1));
}

TEST_F(KyContiguousMenuTest, TheLongMovesCutBehindTheLoadingScreenAndTheOthersPan)
{
    struct Move
    {
        const char* from;
        const char* to;
        int32_t mode;
        bool arrivesAtOnce;
    };
    // The mode depends on the direction as well as the pair: PlayerStagingMenu to NodeMapMenu
    // cuts, while the way back pans.
    const Move moves[] = {
        {"PlayerStagingMenu", "NodeMapMenu", KyContiguousMenu::kTransitionBehindLoadingScreen, true},
        {"NodeMapMenu", "MainMenu", KyContiguousMenu::kTransitionBehindLoadingScreen, true},
        {"PlayerStagingMenu", "EmptyContiguous", KyContiguousMenu::kTransitionBehindLoadingScreen, true},
        {"NodeMapMenu", "PlayerStagingMenu", KyContiguousMenu::kTransitionPan, false},
        {"MainMenu", "NodeMapMenu", KyContiguousMenu::kTransitionPan, false},
        {"MainMenu", "PlayerStagingMenu", KyContiguousMenu::kTransitionPan, false},
        // A hundredth of a pixel apart: a real move, over in one tick.
        {"EmptyContiguous", "PlayerStagingMenu", KyContiguousMenu::kTransitionPan, true},
        {"NodeMapMenu", "LockboxLevelMenu", KyContiguousMenu::kTransitionPan, true},
    };
    RegisterScreens();
    LoadWith({"PlayerStagingMenu"});
    for (const Move& move : moves)
    {
        SCOPED_TRACE(std::string(move.from) + " to " + move.to);
        m_host->TransitionToScreen(move.from);
        // The camera must have settled at the start screen first, or leftovers of the previous
        // row's pan would blur the check of a single tick.
        Tick(200);
        ASSERT_STREQ(m_host->GetCurrentScreenName(), move.from);
        const int32_t row = Defs::FindMenuLocation(move.to);
        // One set of screens serves every move in the table, so arrivals add up and only the
        // difference counts.
        const int32_t arrivals = m_screens[row]->m_arrivals;
        m_host->TransitionToScreen(move.to);
        EXPECT_EQ(m_host->GetTransitionMode(), move.mode);
        Tick();
        // Without a loading screen the cut comes at once.
        EXPECT_EQ(m_screens[row]->m_arrivals, arrivals + (move.arrivesAtOnce ? 1 : 0));
        EXPECT_EQ(CameraX() == TargetX(row), move.arrivesAtOnce);
        if (move.arrivesAtOnce)
        {
            // The cut's mode lasts until the arrival and then falls back to panning.
            EXPECT_EQ(m_host->GetTransitionMode(), KyContiguousMenu::kTransitionPan);
        }
    }
}

TEST_F(KyContiguousMenuTest, ATransitionToAScreenNotStackedOrOnTopDoesNothing)
{
    RegisterScreens();
    m_menus->PushMenu("ContiguousMenu");
    m_host->TransitionToScreen("MainMenu");
    EXPECT_FALSE(m_menus->IsMenuActive("MainMenu")) << "not stacked before loading";
    LoadWith({"MainMenu"});
    m_host->TransitionToScreen("MainMenu");
    // OptionsMenu is neither a row of the table nor registered by this fixture.
    m_host->TransitionToScreen("OptionsMenu");
    EXPECT_TRUE(m_journal.empty());
    EXPECT_STREQ(m_host->GetCurrentScreenName(), "MainMenu");
    EXPECT_EQ(m_host->FindScreen(nullptr), nullptr);
    // Seven rows make 6 the last valid index, so 7 is the first one past the end.
    EXPECT_EQ(m_host->GetScreen(7), nullptr);
    EXPECT_EQ(m_host->GetScreen(2), m_screens[2]);
}

TEST_F(KyContiguousMenuTest, PoppingTheLayerDeactivatesTheTopScreenAndTheHostLetsGoOfTheCamera)
{
    RegisterScreens();
    LoadWith({"MainMenu"});
    m_menus->PopAllMenus(0);
    Tick();
    EXPECT_EQ(CountStacked(), 0);
    EXPECT_FALSE(m_menus->IsMenuActive("ContiguousMenu"));
    ASSERT_FALSE(m_journal.empty());
    // Being first in the journal also shows that the deactivation comes before any screen unloads.
    EXPECT_EQ(m_journal.front(), "2 deactivate") << "only the top screen deactivates";
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "2 deactivate"), 1);
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "3 deactivate"), 0);
    EXPECT_EQ(std::count_if(m_journal.begin(), m_journal.end(),
                            [](const std::string& step) { return step.find("unload") != std::string::npos; }),
              7);
    for (KyContiguousRecordingScreen* screen : m_screens)
        EXPECT_EQ(screen->GetExitMode(), -1);
    // The manager must drop its pointer to the host's camera once the host has left the stack.
    EXPECT_EQ(m_menus->GetCamera(), nullptr);
}

TEST_F(KyContiguousMenuTest, ALevelSetupScreenStackedOutOfViewDoesNotRun)
{
    // The player setup screen is done on its first tick when it runs.
    auto* setup = new KyPlayerSetupMenu(nullptr, nullptr);
    // Counts how often the done event fires. Zero while the screen lies covered shows it did not
    // run; exactly one after two ticks in view shows it does not fire again.
    int done = 0;
    struct Counter
    {
        static void Count(void* self) { ++*static_cast<int*>(self); }
    };
    setup->GetDoneEvent().Add(&Counter::Count, &done);
    // Row 1 is PlayerSetupMenu, so the real menu takes the recorder's place there and m_screens[1]
    // stays null.
    RegisterScreens(1, setup);
    LoadWith({"MainMenu"});
    Tick(10);
    EXPECT_FALSE(setup->IsShowing());
    EXPECT_FALSE(setup->IsInView());
    EXPECT_EQ(done, 0);
    m_host->TransitionToScreen("PlayerSetupMenu");
    Tick(2);
    EXPECT_TRUE(setup->IsShowing());
    EXPECT_EQ(done, 1) << "in view, it runs";
}
