#include "engine/ui/KyContiguousMenuBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/KyMenuGamePad.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::MenuFixture;

// Reports itself as loaded and does nothing on load or unload, so a push needs no resources. The
// journal belongs to the fixture and is borrowed through a plain pointer, so it has to outlive any
// hook call.
class KyContiguousTestScreen : public KyContiguousMenuBase
{
public:
    explicit KyContiguousTestScreen(std::vector<std::string>* journal)
        : KyContiguousMenuBase(nullptr, nullptr, KyMenuManager::GetInstance()), m_journal(journal)
    {
    }
    void OnEnterActivate(const char*) override { m_journal->push_back("Activate"); }
    void OnExitDeactivate() override { m_journal->push_back("Deactivate"); }
    void Load() override {}
    bool IsLoaded() override { return true; }
    void Unload() override {}
    // The user index becomes part of the entry, so user 1 gives "ExitConfirmed1" and a wrong user
    // shows up in the comparison.
    void OnPauseExitConfirmed(int32_t user) override { m_journal->push_back("ExitConfirmed" + std::to_string(user)); }
    std::vector<std::string>* m_journal;
};

// The game's pause menu as far as the screens see it.
class KyContiguousTestPause : public KyMenuBase, public IKyPauseMenuConfigurable
{
public:
    KyContiguousTestPause() : KyMenuBase(nullptr, nullptr, 10.0f, 10.0f) {}
    void SetPauseConfig(const KyPauseMenuConfig& config) override
    {
        // Keeps a copy, so a test can later call the callbacks in it just as a pause menu would.
        m_config = config;
        ++m_sets;
    }
    void ResetPauseConfig() override { m_config = KyPauseMenuConfig(); }
    KyPauseMenuConfig m_config;
    int m_sets = 0;
};

class KyContiguousMenuBaseTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m = KyMenuManager::GetInstance();
        ASSERT_TRUE(m->RegisterMenu("EmptyLowMenu", new KyContiguousTestPause(), 0));
        m_screen = new KyContiguousTestScreen(&m_journal);
        m_pause = new KyContiguousTestPause();
        ASSERT_TRUE(m->RegisterMenu("Screen", m_screen, 0));
        ASSERT_TRUE(m->RegisterMenu("PauseMenu", m_pause, 0));
        ASSERT_TRUE(m->RegisterMenu("FeedbackMenu", new KyContiguousTestPause(), 0));
    }
    KyMenuManager* m = nullptr;
    KyContiguousTestScreen* m_screen = nullptr;
    KyContiguousTestPause* m_pause = nullptr;
    std::vector<std::string> m_journal;
};
}  // namespace

TEST_F(KyContiguousMenuBaseTest, OnlyMode1RunsTheActivateAndDeactivateSteps)
{
    EXPECT_NE(m_screen->GetKindFlags() & KyMenuBase::kKindContiguous, 0u);
    EXPECT_FLOAT_EQ(m_screen->GetRootWidth(), 480.0f);
    m->PushMenu("Screen");
    m->PopMenu("Screen");
    EXPECT_TRUE(m_journal.empty());
    // Mode 1 on entering and mode 2 on leaving: the push is journalled and the pop is not. The
    // first push and pop above ran with the default modes and left the journal empty.
    m_screen->SetEnterMode(1);
    m_screen->SetExitMode(2);
    m->PushMenu("Screen");
    m->PopMenu("Screen");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Activate"}));
    m_screen->SetExitMode(1);
    m->PushMenu("Screen");
    m->PopMenu("Screen");
    // The journal is not cleared between rounds: the first "Activate" is from the previous round,
    // the other two entries from this one.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"Activate", "Activate", "Deactivate"}));
}

TEST_F(KyContiguousMenuBaseTest, ScreenRectRoundsItsCorners)
{
    KyMenuScreenRect rect;
    ASSERT_TRUE(m_screen->GetScreenRect(nullptr, 0, 0, rect));
    EXPECT_TRUE(rect.m_valid);
    EXPECT_EQ(rect.m_x, 0);
    EXPECT_EQ(rect.m_width, 1280);
    EXPECT_EQ(rect.m_height, 720);
    // With the root view moved, 10.4 is expected to become 10 and -0.6 to become 0, not the -1
    // that rounding to the nearest integer would give. The size has to stay 1280 by 720 despite
    // the fractions.
    m_screen->GetRootView()->SetPosition(10.4f, -0.6f);
    ASSERT_TRUE(m_screen->GetScreenRect(nullptr, 0, 0, rect));
    EXPECT_EQ(rect.m_x, 10);
    EXPECT_EQ(rect.m_y, 0);
    EXPECT_EQ(rect.m_width, 1280);
    EXPECT_EQ(rect.m_height, 720);
}

TEST_F(KyContiguousMenuBaseTest, PauseToggleAndHooks)
{
    m->PushMenu("Screen");
    // The values differ from each other, so finding 8 at index 7 shows that the last setting
    // arrived in its own place.
    const int32_t settings[KyPauseMenuConfig::kSettingCount] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_screen->TogglePauseMenu(2, settings);
    EXPECT_TRUE(m->IsMenuActive("PauseMenu"));
    EXPECT_EQ(m->GetControllingUserIndex(), 2);
    EXPECT_EQ(m_pause->m_sets, 1);
    EXPECT_EQ(m_pause->m_config.m_settings[7], 8);
    ASSERT_NE(m_pause->m_config.m_exit, nullptr);
    // The same call closes the menu when it is already open.
    m_screen->TogglePauseMenu(2, settings);
    EXPECT_FALSE(m->IsMenuActive("PauseMenu"));

    m_screen->TogglePauseMenu(1, settings);
    // Calls the exit callback as the pause menu would, with the context stored beside it. It has
    // to close the menu and pass the user on to the screen's hook.
    m_pause->m_config.m_exit(m_pause->m_config.m_exitContext, 1);
    EXPECT_FALSE(m->IsMenuActive("PauseMenu"));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"ExitConfirmed1"}));
    // This must come after the exit call: resetting puts a default configuration in place, which
    // leaves m_exit null.
    m_pause->m_config.m_reset(m_pause->m_config.m_resetContext);
    EXPECT_EQ(m_pause->m_config.m_exit, nullptr);

    m_screen->OpenFeedbackMenu();
    EXPECT_EQ(m->GetMenuDepth("FeedbackMenu"), 0);
    // Depth counts from the top, so pushing the pause menu moves the open feedback menu from 0 to
    // 1. The second request must leave it there, below the pause menu.
    m->PushMenu("PauseMenu");
    m_screen->OpenFeedbackMenu();
    EXPECT_EQ(m->GetMenuDepth("FeedbackMenu"), 1) << "an open feedback menu is not pushed again";
    EXPECT_TRUE(m->IsMenuOnTop("PauseMenu"));
}

// The report form key (F1, the menu pad's "MenuFeedback") reaches the screen
// as its pass-through input, which opens the form.
TEST_F(KyContiguousMenuBaseTest, TheFeedbackKeyOpensTheReportForm)
{
    m->PushMenu("Screen");
    KyMenuGamePad pad;
    // An update without devices leaves no action pressed, so the first dispatch is expected to
    // report the input as unhandled.
    pad.UpdateFromDevices(0.5f, nullptr, 0);
    EXPECT_FALSE(m->DispatchPadInput(m_screen, &pad, 0));
    EXPECT_FALSE(m->IsMenuActive("FeedbackMenu"));
    // The press is written into the pad's action directly, after the update, so the test needs no
    // keyboard or controller.
    pad.GetAction(KyMenuGamePad::kFeedback).m_pressed = true;
    EXPECT_TRUE(m->DispatchPadInput(m_screen, &pad, 0));
    EXPECT_TRUE(m->IsMenuActive("FeedbackMenu"));
}
