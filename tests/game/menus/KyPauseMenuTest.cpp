// The pause menu on the shipped clips: its buttons' slots and navigation by
// layout, the rules that keep it open, its idle rule, the exit to the main
// menu and the penalty wording.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/resource/KyMovieClipHandle.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyLeaveMenuItem.h"
#include "game/menus/KyPauseMenu.h"
#include "engine/anim/KyFlashRenderDelegate.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"
#include "game/menus/KyProfileStatTable.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/setup/KyProfileStatMenuItem.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// The game's side of the menu as the menu sees it.
class PauseTestHost : public IKyPauseMenuHost
{
public:
    bool IsLoadingScreenShowing() const override { return m_loading; }
    // Keeps the callback instead of calling it, so a test decides when the screen has covered the
    // view. Until the test calls m_covered, whatever the menu does behind the screen has not
    // happened. The loading flag stays set from here on until a test clears it.
    bool ShowLoadingScreen(void (*covered)(void*), void* context) override
    {
        m_covered = covered;
        m_coveredContext = context;
        m_loading = true;
        return true;
    }
    void ReturnToFrontEnd(int32_t exitUser) override { m_returnedUser = exitUser, ++m_returns; }
    void QuitGame() override { ++m_quits; }
    bool IsPauseStateActive() const override { return false; }
    bool IsMissionRunning() const override { return true; }
    void PauseWithExitPrompt() override {}
    bool HasPendingError() const override { return m_error; }

    bool m_loading = false;
    bool m_error = false;
    int m_returns = 0;
    int m_quits = 0;
    // Starts at -2 because -1 is used elsewhere in these tests for "no user"; a value of -2
    // therefore means that ReturnToFrontEnd was never called.
    int32_t m_returnedUser = -2;
    void (*m_covered)(void*) = nullptr;
    void* m_coveredContext = nullptr;
};

// Builds a real menu manager, session manager and pause menu over a fake network and a fake host.
// A test usually calls Open, acts as user 0, ticks at 60 frames a second and then reads the menu,
// the prompt or the host's counters.
class KyPauseMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        // The menu's panel and its buttons take more clips than the glyph
        // fixture's pools hold: the same data in larger pools.
        KyMenuTest::MenuFixture::SetUp();
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        // The pools get their size before anim/ui is loaded, and the menus that take clips from
        // them are created only after both steps.
        KyMenuAnimData::InitPools(4096);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_menus = KyMenuManager::GetInstance();
        m_menus->SetUserList(&m_users);
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(&m_users, nullptr), 0));
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyMediumMenu", new KyEmptyMenu(&m_users, nullptr), 1));
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyHighMenu", new KyEmptyMenu(&m_users, nullptr), 2));
        m_prompt = new KyPromptMenu(&m_users, nullptr, m_menus);
        // Keeps the prompt open until a test calls AnswerPrompt, so its text can be read first. In
        // the tests below answer 0 is yes and answer 2 is no.
        m_prompt->SetAnswerOnFirstTick(false);
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        ASSERT_TRUE(m_menus->RegisterMenu("ErrorSignedOutMenu", new KyEmptyMenu(&m_users, nullptr), 2));
        // The session manager is built on the user list, and the pause menu below receives only a
        // raw pointer to it. This sets the order of creation here and the reverse order in
        // TearDown.
        m_sessions = std::make_unique<KyGameSessionManagerBase>(&m_users);
        ASSERT_TRUE(m_sessions->Initialize(&m_net));
        m_menu = new KyPauseMenu(&m_users, nullptr, m_menus, m_sessions.get(), &m_host);
        ASSERT_TRUE(m_menus->RegisterMenu("PauseMenu", m_menu, 0));
    }
    void TearDown() override
    {
        // The menus and their clips go before the clips' pools.
        KyMenuManager::DestroyInstance();
        KyGlyphDataFixture::TearDown();
        // Only now, with the menus gone, does nothing hold the raw session pointer any more. The
        // users go last because the session manager was built on them.
        m_sessions.reset();
        m_users.ReleaseUsers();
    }
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_menus->Tick(1.0f / 60.0f);
    }
    // A plain function with a context pointer, as the settings' callbacks require. The pause
    // menu's extra choice and the leave item's both end here, so a test that offers one of them
    // can read the choosing user from m_extraUser.
    static void Extra(void* object, int32_t user) { static_cast<KyPauseMenuTest*>(object)->m_extraUser = user; }
    // Opens the menu with the pause menu's extra choice, or the leave item's.
    void Open(bool online, bool extra, bool leaveExtra = false)
    {
        // The online state and the settings are in place before the push, so the menu finds them
        // when it is entered. A change of layout therefore takes a RemoveMenu and another Open.
        m_net.m_inSession = online ? 1 : 0;
        KyPauseMenu::PauseSettings settings;
        if (extra)
        {
            settings.extra.object = this;
            settings.extra.function = &KyPauseMenuTest::Extra;
            settings.extraLabel = KyHash::Compute("ksiExitToMap");
        }
        if (leaveExtra)
        {
            settings.leaveExtra.object = this;
            settings.leaveExtra.function = &KyPauseMenuTest::Extra;
            settings.leaveExtraLabel = KyHash::Compute("ksiExitToMap");
        }
        m_menu->SetPauseSettings(settings);
        // User 0 controls the menu, which is why the tests navigate, accept and go back with index
        // 0.
        m_menus->SetControllingUserIndex(0);
        m_menus->PushMenu("PauseMenu");
        Tick();
        ASSERT_TRUE(m_menus->IsMenuActive("PauseMenu"));
    }
    // Looks through the direct children of the root view for an image whose clip has a child named
    // "pause" and returns the first one found. Without such a child the result is an invalid
    // reference, which callers have to check before they ask it for slots.
    KyMovieClipRef PauseColumn() const
    {
        for (KyDisplayNodeObject* node = m_menu->GetRootView()->GetFirstChild(); node != nullptr;
             node = node->GetNextSibling())
            if (auto* image = KyDynamicCast<KyMenuItemImage>(node); image != nullptr && image->GetClip() != nullptr)
                if (KyMovieClipRef column = image->GetClip()->GetChildByName("pause"); column.IsValid())
                    return column;
        return KyMovieClipRef();
    }

    KyFakeNet m_net;
    KyGameUserManager m_users;
    std::unique_ptr<KyGameSessionManagerBase> m_sessions;
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyPauseMenu* m_menu = nullptr;
    PauseTestHost m_host;
    // -1 means that the extra choice has not run; Extra overwrites it with the user's index.
    int32_t m_extraUser = -1;
};

// The number of buttons picks the column's frame; each button sits in its
// slot, the ones not offered in none; down from Resume follows.
TEST_F(KyPauseMenuTest, TheLayoutFollowsTheOnlineStateAndTheExtraChoice)
{
    // The frame equals the number of buttons shown, and slots are counted from the bottom. Offline
    // without the extra choice there are four buttons, so the frame is 4, Resume sits in b3 and
    // Leave in b0. Each further button pushes those above it up one slot: with both Extra and
    // Invite, Resume reaches b5. An empty name marks a button that is not offered.
    const struct
    {
        bool online;
        bool extra;
        int32_t frame;
        const char* slots[KyPauseMenu::kButtonCount];  // Resume, Extra, Guide, Options, Invite, Leave
        int32_t belowResume;
    } kCases[] = {
        {false, false, 4, {"b3", "", "b2", "b1", "", "b0"}, KyPauseMenu::kButtonGuide},
        {false, true, 5, {"b4", "b3", "b2", "b1", "", "b0"}, KyPauseMenu::kButtonExtra},
        {true, false, 5, {"b4", "", "b3", "b2", "b1", "b0"}, KyPauseMenu::kButtonGuide},
        {true, true, 6, {"b5", "b4", "b3", "b2", "b1", "b0"}, KyPauseMenu::kButtonExtra},
    };
    ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("ui.pause")) << "the veil behind the menu ships";
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.online ? "online" : "offline") + (c.extra ? " with extra" : ""));
        Open(c.online, c.extra);
        KyMovieClipRef column = PauseColumn();
        ASSERT_TRUE(column.IsValid()) << "the shipped panel has its button column";
        EXPECT_EQ(m_menu->GetButtonPanelFrame(), c.frame);
        for (int32_t b = 0; b < KyPauseMenu::kButtonCount; ++b)
        {
            EXPECT_STREQ(m_menu->GetButtonSlot(b), c.slots[b]) << "button " << b;
            // An empty slot name turns into an invalid reference, so the comparison below also
            // proves that a button not offered holds no clip. The check after it makes sure that a
            // named slot really exists in the column, since otherwise two invalid references would
            // compare as equal.
            const KyMovieClipRef expected = c.slots[b][0] != '\0' ? column.GetChild(c.slots[b]) : KyMovieClipRef();
            EXPECT_TRUE(m_menu->GetButton(b)->GetClipRef() == expected) << "button " << b;
            EXPECT_EQ(expected.IsValid(), c.slots[b][0] != '\0') << "the slot is drawn: " << b;
        }
        EXPECT_EQ(m_menu->GetFocusedButton(0), KyPauseMenu::kButtonResume);
        // Direction 1 is down and 0 is up; 2 and 3 are the sideways ones in the navigation test.
        EXPECT_TRUE(m_menu->OnNavigate(0, 1));
        EXPECT_EQ(m_menu->GetFocusedButton(0), c.belowResume);
        // The menu is taken off the stack and ticked before the next case, so that the next Open
        // enters it anew with other settings instead of finding it still active.
        m_menus->RemoveMenu("PauseMenu");
        Tick();
    }
}

// The navigation table: up and down from each button, left and right nowhere.
TEST_F(KyPauseMenuTest, NavigationFollowsTheTableOfTheShownButtons)
{
    using P = KyPauseMenu;
    // The online rows walk the full column in both directions and stop at its ends. The offline
    // rows show that links skip buttons that are not offered: up from Guide lands on Resume
    // because there is no Extra, and down from Options lands on Leave because there is no Invite.
    const struct
    {
        bool online;
        bool extra;
        int32_t from;
        int32_t direction;
        int32_t to;  // -1: the focus stays
    } kCases[] = {
        {true, true, P::kButtonResume, 0, -1},         {true, true, P::kButtonResume, 1, P::kButtonExtra},
        {true, true, P::kButtonExtra, 0, P::kButtonResume}, {true, true, P::kButtonExtra, 1, P::kButtonGuide},
        {true, true, P::kButtonGuide, 0, P::kButtonExtra},  {true, true, P::kButtonGuide, 1, P::kButtonOptions},
        {true, true, P::kButtonOptions, 0, P::kButtonGuide}, {true, true, P::kButtonOptions, 1, P::kButtonInvite},
        {true, true, P::kButtonInvite, 0, P::kButtonOptions}, {true, true, P::kButtonInvite, 1, P::kButtonLeave},
        {true, true, P::kButtonLeave, 0, P::kButtonInvite},  {true, true, P::kButtonLeave, 1, -1},
        {true, true, P::kButtonGuide, 2, -1},           {true, true, P::kButtonGuide, 3, -1},
        {false, false, P::kButtonGuide, 0, P::kButtonResume}, {false, false, P::kButtonOptions, 1, P::kButtonLeave},
        {false, false, P::kButtonLeave, 0, P::kButtonOptions},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << (c.online ? "online " : "offline ") << c.from << " dir " << c.direction);
        Open(c.online, c.extra);
        // Focus is set directly, so each row tests a single step and does not depend on the steps
        // of other rows.
        m_menu->GetRootView()->FocusItem(m_menu->GetButton(c.from), 0);
        ASSERT_EQ(m_menu->GetFocusedButton(0), c.from);
        // OnNavigate reports whether the focus moved. For a target of -1 it has to return false
        // and leave the focus on the button it started from.
        EXPECT_EQ(m_menu->OnNavigate(0, c.direction), c.to >= 0);
        EXPECT_EQ(m_menu->GetFocusedButton(0), c.to >= 0 ? c.to : c.from);
        m_menus->RemoveMenu("PauseMenu");
        Tick();
    }
}

// Online, the invitation is offered while the session has room: with four
// players in it the button cannot be chosen and a focus on it moves to Options.
TEST_F(KyPauseMenuTest, AFullSessionTakesTheInvitationAway)
{
    Open(true, false);
    ASSERT_TRUE(m_menu->IsButtonSelectable(KyPauseMenu::kButtonInvite));
    m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonInvite), 0);
    ASSERT_EQ(m_menu->GetFocusedButton(0), KyPauseMenu::kButtonInvite);
    // Session indices 0 to 2 make three players. The tick that follows gives the menu the chance
    // to look at the session again, and the focus set above is still on Invite at that point.
    for (int32_t i = 0; i < 3; ++i)
        m_users.GetLocalUser(i)->SetSessionPlayerIndex(i);
    Tick();
    EXPECT_TRUE(m_menu->IsButtonSelectable(KyPauseMenu::kButtonInvite)) << "three players leave room";
    // The fourth player, index 3, fills the session. On the next tick the button stops being
    // selectable and has to hand its focus on, or the player would be left on a button that does
    // nothing.
    m_users.GetLocalUser(3)->SetSessionPlayerIndex(3);
    Tick();
    EXPECT_FALSE(m_menu->IsButtonSelectable(KyPauseMenu::kButtonInvite));
    EXPECT_EQ(m_menu->GetFocusedButton(0), KyPauseMenu::kButtonOptions);
    // The links on both sides close over the missing button: down from Options goes to Leave and
    // up from Leave goes to Options. Checking one direction alone would miss a one-way gap.
    EXPECT_EQ(m_menu->GetNavigationTarget(KyPauseMenu::kButtonOptions, 1), KyPauseMenu::kButtonLeave);
    EXPECT_EQ(m_menu->GetNavigationTarget(KyPauseMenu::kButtonLeave, 0), KyPauseMenu::kButtonOptions);
}

// Back closes the menu, except while a button is pressed, the leave item is
// open, the exit to the main menu runs or the loading screen shows.
TEST_F(KyPauseMenuTest, ClosingIsRefusedWhileTheMenuIsBusy)
{
    const char* const kBusy[] = {"a button is pressed", "the leave item is open", "the exit to the main menu runs",
                                 "the loading screen shows"};
    for (const char* busy : kBusy)
    {
        SCOPED_TRACE(busy);
        Open(false, false);
        const std::string what = busy;
        if (what == "a button is pressed")
        {
            // No tick follows the press, so it is still under way when Start and Back arrive.
            // Elsewhere the tests let 20 ticks pass for a press to finish.
            ASSERT_TRUE(m_menu->GetButton(KyPauseMenu::kButtonGuide)->OnAcceptSelection(0));
        }
        else if (what == "the leave item is open")
        {
            m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonLeave), 0);
            ASSERT_TRUE(m_menu->OnAcceptSelection(0));
            // Twenty ticks are a third of a second, enough for the press to play out and the leave
            // item to open.
            Tick(20);
            ASSERT_TRUE(m_menu->IsLeaveItemVisible());
            EXPECT_EQ(m_menu->GetLeaveItem()->GetPanelFrame(), 3) << "one local player: no drop out";
        }
        else if (what == "the exit to the main menu runs")
        {
            // Clears the loading flag so that the running exit alone, seen through
            // IsRemoteSyncRunning, is what keeps the menu open in this case.
            m_host.m_loading = false;
            m_menu->ShowExitToMainMenuConfirmPrompt(0);
            ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
            m_prompt->AnswerPrompt(0);
            ASSERT_TRUE(m_menu->IsRemoteSyncRunning());
        }
        else
        {
            m_host.m_loading = true;
        }
        // The input is reported as handled even though the menu refuses to close, so the return
        // value says nothing about closing. Whether the menu stayed is read after a tick.
        EXPECT_TRUE(m_menu->OnStart(0));
        Tick();
        EXPECT_TRUE(m_menus->IsMenuActive("PauseMenu")) << "start";
        EXPECT_TRUE(m_menu->OnBack(0));
        Tick();
        EXPECT_TRUE(m_menus->IsMenuActive("PauseMenu")) << "back";
        if (what == "the leave item is open")
        {
            // Back went to the leave item, which closed; the next back closes the menu.
            EXPECT_FALSE(m_menu->IsLeaveItemVisible());
            EXPECT_TRUE(m_menu->OnBack(0));
            EXPECT_FALSE(m_menus->IsMenuActive("PauseMenu"));
        }
        // The flag lives in the fixture's host, not in the menu, so it would carry over and keep
        // the menu busy in the next case.
        m_host.m_loading = false;
        m_menus->RemoveMenu("PauseMenu");
        Tick();
    }
}

// A yes to the exit to the main menu runs the exit on a later tick: the
// loading screen covers the view, then the game goes back to the front end
// with the user who asked.
TEST_F(KyPauseMenuTest, TheExitToTheMainMenuGoesBehindTheLoadingScreenToTheFrontEnd)
{
    Open(false, false);
    m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonLeave), 0);
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    KyLeaveMenuItem* leave = m_menu->GetLeaveItem();
    ASSERT_TRUE(m_menu->IsLeaveItemVisible());
    // The leave item opens with the focus on Cancel at the bottom; one step up is the button for
    // the main menu.
    ASSERT_TRUE(m_menu->OnNavigate(0, 0));
    ASSERT_EQ(leave->GetFocusedButton(0), KyLeaveMenuItem::kButtonQuitToMainMenu);
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_STREQ(m_prompt->GetLine(0), "ksiConfirmExitToMainMenu1");
    EXPECT_EQ(m_prompt->GetButtonMode(), 1) << "yes and no";
    m_prompt->AnswerPrompt(0);
    EXPECT_EQ(m_host.m_returns, 0) << "not on the answer itself";
    // Two ticks are enough for the exit to ask for the loading screen. The fake host only stores
    // the callback, so the return to the front end cannot have happened yet.
    Tick(2);
    EXPECT_EQ(m_host.m_returns, 0) << "the loading screen covers the view first";
    ASSERT_NE(m_host.m_covered, nullptr);
    // Plays the loading screen's part: the view is now covered, and the return follows inside this
    // call without another tick.
    m_host.m_covered(m_host.m_coveredContext);
    EXPECT_EQ(m_host.m_returns, 1);
    // User 0 is the one who accepted and differs from the host's starting value of -2, so the
    // index must have been handed through the whole exit.
    EXPECT_EQ(m_host.m_returnedUser, 0);
    EXPECT_EQ(m_host.m_quits, 0);
}

// The leave item's column: cancel, main menu and desktop always; drop out
// only with more than one local player in the session; the extra choice on
// top. Back closes it from any button.
TEST_F(KyPauseMenuTest, TheLeaveItemsColumnFollowsTheLocalPlayersAndTheExtraChoice)
{
    // The fake players are declared outside the loop because the users keep pointers to them
    // across the cases; the loop at the end of the test takes those pointers away again.
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer first(&sent, 1, true, true, "One");
    KyFakeNetPlayer second(&sent, 1, true, false, "Two");
    // Cancel, main menu and desktop always fill b0 to b2, which gives frame 3. Each optional
    // button adds one frame and takes the next free slot: alone, either the extra choice or drop
    // out sits in b3; with both, drop out keeps b3 and the extra choice goes to b4 in frame 5.
    const struct
    {
        int32_t localPlayers;
        bool extra;
        int32_t frame;
        const char* slots[KyLeaveMenuItem::kButtonCount];  // extra, drop out, desktop, main menu, cancel
    } kCases[] = {
        {1, false, 3, {"", "", "b2", "b1", "b0"}},
        {1, true, 4, {"b3", "", "b2", "b1", "b0"}},
        {2, false, 4, {"", "b3", "b2", "b1", "b0"}},
        {2, true, 5, {"b4", "b3", "b2", "b1", "b0"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.localPlayers << " local, extra " << c.extra);
        KyGameUser* one = m_users.GetLocalGameUserIncludingOnHold(0);
        KyGameUser* two = m_users.GetLocalGameUserIncludingOnHold(1);
        ASSERT_NE(two, nullptr);
        one->SetNetworkPlayer(&first);
        one->SetSessionPlayerIndex(0);
        // With one local player the second seat is emptied explicitly, player and session index
        // both, so that a row does not depend on which row ran before it.
        two->SetNetworkPlayer(c.localPlayers > 1 ? &second : nullptr);
        two->SetSessionPlayerIndex(c.localPlayers > 1 ? 1 : -1);
        Open(false, false, c.extra);
        m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonLeave), 0);
        ASSERT_TRUE(m_menu->OnAcceptSelection(0));
        Tick(20);
        KyLeaveMenuItem* leave = m_menu->GetLeaveItem();
        ASSERT_TRUE(m_menu->IsLeaveItemVisible());
        EXPECT_EQ(leave->GetPanelFrame(), c.frame);
        // The leave item's own panel, not the menu's.
        KyMovieClipRef column;
        for (KyDisplayNodeObject* node = leave->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        {
            auto* image = KyDynamicCast<KyMenuItemImage>(node);
            if (image != nullptr && image->GetClip() != nullptr)
                column = image->GetClip()->GetChildByName("pause");
        }
        ASSERT_TRUE(column.IsValid());
        for (int32_t b = 0; b < KyLeaveMenuItem::kButtonCount; ++b)
        {
            // A button that is not offered does not exist here and is returned as null. This
            // differs from the pause menu itself, whose buttons always exist and merely have no
            // clip, so a caller must check the pointer first.
            KyLeaveMenuItem::InternalButton* button = leave->GetButton(b);
            ASSERT_EQ(button != nullptr, c.slots[b][0] != '\0') << "button " << b;
            if (button != nullptr)
            {
                EXPECT_TRUE(button->GetClipRef() == column.GetChild(c.slots[b])) << "button " << b;
            }
        }
        EXPECT_EQ(leave->GetFocusedButton(0), KyLeaveMenuItem::kButtonCancel);
        if (c.extra)
        {
            // The extra choice is at the top, so it takes three steps up from Cancel with one
            // local player and four with two. The limit of four keeps the loop finite if the focus
            // never arrives, and the assertion after it then reports the failure.
            for (int32_t step = 0; step < 4 && leave->GetFocusedButton(0) != KyLeaveMenuItem::kButtonExtra; ++step)
                ASSERT_TRUE(m_menu->OnNavigate(0, 0));
            ASSERT_EQ(leave->GetFocusedButton(0), KyLeaveMenuItem::kButtonExtra);
            ASSERT_TRUE(m_menu->OnAcceptSelection(0));
            Tick(20);
            EXPECT_EQ(m_extraUser, 0) << "the extra choice runs with the user";
            // Reset so that the second row with an extra choice has to prove its own call.
            m_extraUser = -1;
            // Running the extra choice does not close the leave item, so Back has to do it.
            ASSERT_TRUE(m_menu->OnBack(0));
        }
        else
        {
            // Cancel pressed: the item closes from inside its own tick.
            ASSERT_TRUE(m_menu->OnAcceptSelection(0));
            Tick(20);
        }
        EXPECT_FALSE(m_menu->IsLeaveItemVisible()) << "cancel and back close the leave item";
        // A closed leave item has given up its buttons, Cancel included. Pointers obtained from
        // GetButton must therefore not be kept across the closing.
        EXPECT_EQ(leave->GetButton(KyLeaveMenuItem::kButtonCancel), nullptr);
        EXPECT_TRUE(m_menus->IsMenuActive("PauseMenu"));
        m_menus->RemoveMenu("PauseMenu");
        Tick();
    }
    // The users belong to the fixture and live longer than the fake players, which are locals of
    // this test, so both seats let go of them here.
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        m_users.GetLocalGameUserIncludingOnHold(slot)->SetNetworkPlayer(nullptr);
        m_users.GetLocalGameUserIncludingOnHold(slot)->SetSessionPlayerIndex(-1);
    }
}

// Dropping out asks first: no keeps the player, yes takes only that player's
// local slot out of the session (nobody here has a platform user, so it is
// not the last local player).
TEST_F(KyPauseMenuTest, ADropOutAsksFirstAndRemovesOnlyThatPlayer)
{
    Open(false, false);
    m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonLeave), 0);
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    ASSERT_TRUE(m_menu->IsLeaveItemVisible());
    KyLeaveMenuItem* leave = m_menu->GetLeaveItem();

    // The listeners are called directly because the leave item shows no drop out button here:
    // fewer than two local players are in the session. Slot 1 is named although user 0 opened the
    // menu, which shows that the slot passed to the event counts and not the controlling user.
    leave->GetDropOutListeners().Invoke(1);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_STREQ(m_prompt->GetLine(0), "ksiConfirmDropOut1");
    EXPECT_EQ(m_menu->GetDropOutUser(), 1);
    m_prompt->AnswerPrompt(2);
    // The remembered user is cleared on no just as on yes, so a later question starts without a
    // leftover slot.
    EXPECT_EQ(m_menu->GetDropOutUser(), -1);
    EXPECT_EQ(m_log.Count("is not in session"), 0) << "no: nobody leaves";
    EXPECT_TRUE(m_menu->IsLeaveItemVisible());

    leave->GetDropOutListeners().Invoke(1);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_prompt->AnswerPrompt(0);
    // Nobody was put into the session, so the session manager answers the request for slot 1 with
    // this log line. The line is the proof that the request arrived.
    EXPECT_EQ(m_log.Count("Port 1 is not in session!"), 1) << "the session is asked to drop slot 1";
    // The shorter text matches the message for whatever port, so a count of one rules out a
    // request for another slot.
    EXPECT_EQ(m_log.Count("is not in session"), 1) << "and no other";
    EXPECT_EQ(m_host.m_returns, 0) << "not a return to the front end";
    EXPECT_EQ(m_menu->GetDropOutUser(), -1);
}

// The only local player with a platform user who drops out goes back to the
// front end (behind the loading screen) instead of leaving the session.
TEST_F(KyPauseMenuTest, TheLastLocalPlayersDropOutReturnsToTheFrontEnd)
{
    PlatformUser person;
    KyGameUser* one = m_users.GetLocalGameUserIncludingOnHold(0);
    // This makes user 0 the only local player with a platform user. In the test above nobody had
    // one, and the same yes led to a request to the session instead.
    one->SetPlatformUser(&person);
    Open(false, false);
    m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonLeave), 0);
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    ASSERT_TRUE(m_menu->IsLeaveItemVisible());
    m_menu->GetLeaveItem()->GetDropOutListeners().Invoke(0);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_STREQ(m_prompt->GetLine(0), "ksiConfirmDropOut1");
    m_prompt->AnswerPrompt(0);
    // A request to leave the session would have logged this text, as it does in the test above.
    EXPECT_EQ(m_log.Count("is not in session"), 0) << "nobody is taken out of the session";
    ASSERT_NE(m_host.m_covered, nullptr) << "the loading screen is asked for";
    m_host.m_covered(m_host.m_coveredContext);
    EXPECT_EQ(m_host.m_returns, 1);
    EXPECT_EQ(m_host.m_returnedUser, 0);
    EXPECT_EQ(m_menu->GetDropOutUser(), -1);
    // The user outlives this test's local PlatformUser and holds a pointer to it, so it is
    // detached before the local goes out of scope.
    one->DetachPlatformUser();
}

// Nobody holding an input device for over a second closes the menu, unless a
// system prompt shows or an error waits.
TEST_F(KyPauseMenuTest, WithNoInputDeviceTheMenuClosesItselfAfterASecond)
{
    const struct
    {
        bool systemPrompt;
        bool error;
        bool closes;
    } kCases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "system prompt " << c.systemPrompt << " error " << c.error);
        Open(false, false);
        m_host.m_error = c.error;
        // ErrorSignedOutMenu stands for a system prompt in this test and is registered in layer 2,
        // above the pause menu in layer 0.
        if (c.systemPrompt)
            m_menus->PushMenu("ErrorSignedOutMenu");
        // Open has already run one tick, so this makes 56 ticks or about 0.93 s, still below the
        // limit. The ten that follow bring it to 66 ticks or 1.1 s, past it.
        Tick(55);
        EXPECT_TRUE(m_menus->IsMenuActive("PauseMenu")) << "not within the second";
        Tick(10);
        EXPECT_EQ(!m_menus->IsMenuActive("PauseMenu"), c.closes);
        m_host.m_error = false;
        m_menus->RemoveMenu("ErrorSignedOutMenu");
        m_menus->RemoveMenu("PauseMenu");
        Tick();
    }
}

// The guide and options pages open over the menu only when a player can use
// them: an empty stand-in page would cover the pause menu for good.
TEST_F(KyPauseMenuTest, TheGuideOpensOnlyAPageAPlayerCanLeave)
{
    ASSERT_TRUE(m_menus->RegisterMenu("GuideMenu", new KyEmptyMenu(&m_users, nullptr), 1));
    Open(false, false);
    m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonGuide), 0);
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    // The empty page is registered, so being known by name is not enough for the menu to push it.
    EXPECT_FALSE(m_menus->IsMenuActive("GuideMenu")) << "the empty page is not pushed";
    EXPECT_TRUE(m_menus->IsMenuOnTop("PauseMenu"));

    // A page with something to choose opens.
    m_menus->UnRegisterMenu("GuideMenu");
    auto* guide = new KyEmptyMenu(&m_users, nullptr);
    // One item is enough for the page to count as usable; it is otherwise the same kind of menu as
    // the one refused above.
    guide->AddItem(new KyMenuItemView(10.0f, 10.0f));
    ASSERT_TRUE(m_menus->RegisterMenu("GuideMenu", guide, 1));
    // The focus is still on Guide and the menu takes a second press, so the refused page has not
    // left it stuck in the first one.
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    EXPECT_TRUE(m_menus->IsMenuActive("GuideMenu"));
}

// The extra choice runs on the tick after its press with the user who chose it.
TEST_F(KyPauseMenuTest, TheExtraChoiceRunsWithTheChoosingUser)
{
    Open(false, true);
    m_menu->GetRootView()->FocusItem(m_menu->GetButton(KyPauseMenu::kButtonExtra), 0);
    ASSERT_TRUE(m_menu->OnAcceptSelection(0));
    Tick(20);
    EXPECT_EQ(m_extraUser, 0);
}

// The penalty lines by level, permadeath, heart items and who remains.
TEST(KyPauseMenuPenaltyTest, TheWordingFollowsThePlayersAndTheLevel)
{
    using P = KyPauseMenu;
    // Only the first and fifth of the lines are compared. The first shows which family of texts
    // was picked, and the fifth shows that the family is kept to the end or, in the last row, that
    // the line is empty.
    struct Case
    {
        const char* what;
        P::PenaltyContext context;
        const char* first;
        const char* fifth;
    };
    // Fills a context from positional values. The last two have defaults, no other local player in
    // danger and a user manager present, so only the rows about those two conditions have to name
    // them.
    auto make = [](int32_t kind, int32_t levelType, bool permadeath, bool hearts, bool online, int32_t total,
                   int32_t remote, bool otherEmpty = false, bool users = true) {
        P::PenaltyContext c;
        c.kind = kind;
        c.levelType = levelType;
        c.permadeath = permadeath;
        c.hearts = hearts;
        c.online = online;
        c.totalUsers = total;
        c.remoteUsers = remote;
        c.otherLocalPermadeathWithoutHearts = otherEmpty;
        c.hasUserManager = users;
        return c;
    };
    // Without permadeath the plain penalty is used. With it the wording depends on who stays:
    // nobody gives NoRejoin, somebody gives Rejoin, and missing hearts add an Empty form. For a
    // drop out with two users in total one stays, hence Rejoin; online with two users of whom one
    // is remote, the remote one stays, hence RejoinOnlineEmpty. Another local player in danger, or
    // no user manager, leads to the general permadeath text. For level type 1 with nobody left the
    // plain first line stands without a fifth.
    const Case kCases[] = {
        {"keep mode", make(P::kExitToMainMenu, 0, false, true, false, 1, 0), "ksiConfirmExitLevelPenalty1",
         "ksiConfirmExitLevelPenalty5"},
        {"permadeath, hearts, alone", make(P::kExitGame, 0, true, true, false, 1, 0),
         "ksiConfirmExitLevelPenaltyNoRejoin1", "ksiConfirmExitLevelPenaltyNoRejoin5"},
        {"permadeath, no hearts, alone", make(P::kExitGame, 0, true, false, false, 1, 0),
         "ksiConfirmExitLevelPenaltyNoRejoinEmpty1", "ksiConfirmExitLevelPenaltyNoRejoinEmpty5"},
        {"permadeath, hearts, drop out beside a friend", make(P::kExitDropOut, 0, true, true, false, 2, 0),
         "ksiConfirmExitLevelPenaltyRejoin1", "ksiConfirmExitLevelPenaltyRejoin5"},
        {"permadeath, no hearts, drop out here", make(P::kExitDropOut, 0, true, false, false, 2, 0),
         "ksiConfirmExitLevelPenaltyRejoinLocalEmpty1", "ksiConfirmExitLevelPenaltyRejoinLocalEmpty5"},
        {"permadeath, no hearts, online with remote players", make(P::kExitToMainMenu, 0, true, false, true, 2, 1),
         "ksiConfirmExitLevelPenaltyRejoinOnlineEmpty1", "ksiConfirmExitLevelPenaltyRejoinOnlineEmpty5"},
        {"another local player would die for good", make(P::kExitToMainMenu, 0, false, true, false, 2, 0, true),
         "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty1", "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty5"},
        {"no user manager", make(P::kExitGame, 0, false, false, false, 0, 0, false, false),
         "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty1", "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty5"},
        {"level type 1, others remain, permadeath", make(P::kExitDropOut, 1, true, true, false, 2, 0),
         "ksiConfirmExitLevelPenaltyRejoin1", "ksiConfirmExitLevelPenaltyRejoin5"},
        {"level type 1, nobody remains", make(P::kExitDropOut, 1, true, true, false, 1, 0),
         "ksiConfirmExitLevelPenalty1", ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // The lines start as null, and EXPECT_STREQ does not accept null for an empty string. The
        // last row therefore proves that an unused line is set to "" and not just left alone.
        const char* lines[P::kPenaltyLines] = {};
        P::GetExitPenaltyTextIds(c.context, lines);
        EXPECT_STREQ(lines[0], c.first);
        EXPECT_STREQ(lines[4], c.fifth);
    }
}
}  // namespace

namespace
{
// Gives an empty string when the clip reports no label, so a comparison with an expected label
// fails normally instead of reading an unset buffer.
std::string CurrentLabel(const KyMovieClipRef& clip)
{
    KyStringFixed<64> label;
    return clip.GetCurrentFrameLabel(label) ? std::string(label.CStr()) : std::string();
}

// Digit clips count frames from 1 and show their own digit on that frame, with 0 on the last one.
// An invalid reference gives false, so a missing clip cannot pass as a zero.
bool OnLastFrame(const KyMovieClipRef& clip)
{
    return clip.IsValid() && clip.GetCurrentFrame() == clip.GetTotalFrames();
}
}  // namespace

// Each player taking part gets a card at the player's place; the card of a
// player without a profile shows the figures of none, one with a profile its
// figures; a card set up for nobody is empty.
TEST_F(KyPauseMenuTest, EachPlayerHasACardThatShowsTheProfilesFiguresOrThoseOfNone)
{
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer first(&sent, 1, true, true, "One");
    KyFakeNetPlayer second(&sent, 1, true, false, "Two");
    KyGameUser* one = m_users.GetLocalGameUserIncludingOnHold(0);
    KyGameUser* two = m_users.GetLocalGameUserIncludingOnHold(1);
    one->SetNetworkPlayer(&first);
    one->SetSessionPlayerIndex(0);
    two->SetNetworkPlayer(&second);
    two->SetSessionPlayerIndex(1);
    KyGameUserProfile profile;
    profile.SetValid(true);
    profile.m_currency = 1234;
    profile.m_lifetimeScoreLevel = 12;
    profile.SetDifficultyCategory(2);
    profile.m_permadeathMode = 1;
    profile.SetUserLabel("Zed");
    profile.SetValidatedUserLabel("Zed");
    // Only the second user gets the profile. Both cards can then be compared in one menu: user 0
    // shows the figures of none and user 1 those set above.
    two->m_profile = &profile;
    Open(false, false);

    // Sorted by the user each card belongs to, not by its place in the menu, so the test does not
    // rely on which place a player gets. Cards with a user index below 0 belong to nobody and are
    // skipped.
    KyPlayerInfoMenuItem* cards[2] = {};
    for (int32_t i = 0; i < KyPauseMenu::kPlayerInfoCount; ++i)
        if (KyPlayerInfoMenuItem* card = m_menu->GetPlayerInfo(i); card != nullptr && card->GetUserIndex() >= 0)
        {
            ASSERT_LT(card->GetUserIndex(), 2);
            EXPECT_EQ(cards[card->GetUserIndex()], nullptr) << "one card per player";
            cards[card->GetUserIndex()] = card;
        }
    ASSERT_NE(cards[0], nullptr);
    ASSERT_NE(cards[1], nullptr);
    for (KyPlayerInfoMenuItem* card : cards)
    {
        EXPECT_TRUE(card->IsVisible());
        EXPECT_EQ(card->GetMode(), KyPlayerInfoMenuItem::kModePause);
        EXPECT_EQ(CurrentLabel(card->GetPanelClip()), "pause");
        EXPECT_FALSE(card->GetPanelClip().GetChild("setupbutton").IsVisible());
        EXPECT_EQ(CurrentLabel(card->GetPanelClip().GetChild("statsbg")), "short");
        // The band lists the user's modifiers through the scrolling list.
        const KyPlayerSetupModifierSummaryMenuItem* summary = card->GetModifierSummary();
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->IsListMode());
        ASSERT_NE(summary->GetListDelegate(), nullptr);
        // Compares the clips themselves: the list must draw into the first bar of this very card,
        // not into the same bar of the other player's card.
        EXPECT_EQ(summary->GetListDelegate()->GetOwnerClip(),
                  card->GetPanelClip().FindByPath("modifiers.bar0").GetClip());
    }
    // No profile: currency 0, level 1, category 1, no permadeath sign, 0 hearts.
    const KyMovieClipRef none = cards[0]->GetPanelClip();
    EXPECT_EQ(cards[0]->GetCurrency(), 0u);
    EXPECT_EQ(cards[0]->GetCurrencyCounter().GetShownValue(), 0u);
    EXPECT_EQ(cards[0]->GetDifficultyCategory(), 1);
    EXPECT_EQ(none.FindByPath("currentlevel").GetCurrentFrame(), 1);
    EXPECT_EQ(none.FindByPath("currentlevel.ones").GetCurrentFrame(), 1);
    // The tag's frame is not the category number: category 1 is on frame 2, while category 2,
    // checked below for the other card, is on frame 1.
    EXPECT_EQ(none.GetChild("nametag").GetCurrentFrame(), 2) << "the tag of category 1";
    EXPECT_FALSE(none.FindByPath("nametag.permakeep").IsVisible());
    EXPECT_TRUE(OnLastFrame(none.FindByPath("lives.ones"))) << "0 hearts";
    EXPECT_EQ(cards[0]->GetPrimaryColor(), KyPlayerInfoMenuItem::kWhite);
    // The profile's figures.
    const KyMovieClipRef held = cards[1]->GetPanelClip();
    EXPECT_EQ(cards[1]->GetCurrency(), 1234u);
    EXPECT_EQ(cards[1]->GetCurrencyCounter().GetShownValue(), 1234u);
    // Level 12 is split into its digits: the tens clip stands on frame 1 and the ones clip on
    // frame 2.
    EXPECT_EQ(held.FindByPath("currentlevel.tens").GetCurrentFrame(), 1);
    EXPECT_EQ(held.FindByPath("currentlevel.ones").GetCurrentFrame(), 2);
    EXPECT_EQ(held.GetChild("nametag").GetCurrentFrame(), 1) << "the insane tag";
    EXPECT_TRUE(held.FindByPath("nametag.permakeep").IsVisible());
    EXPECT_EQ(cards[1]->GetPermadeath(), 1);
    // The profile's checked label names its player; without a profile the seat's name stands.
    EXPECT_STREQ(cards[1]->GetName(), "Zed");
    EXPECT_STRNE(cards[0]->GetName(), "Zed");
    // A label the profile takes later names the card at its next refresh.
    profile.SetValidatedUserLabel("Zed Two");
    cards[1]->RefreshFromUser(two);
    EXPECT_STREQ(cards[1]->GetName(), "Zed Two");

    // Without player information the cards hide; a card set up for nobody is empty.
    m_menus->RemoveMenu("PauseMenu");
    Tick();
    // The settings are changed while the menu is off the stack and take effect with the push
    // below. The cards themselves still exist then and are only hidden, which is why GetPlayerInfo
    // can be used without a null check.
    KyPauseMenu::PauseSettings settings;
    settings.showPlayerInfo = false;
    m_menu->SetPauseSettings(settings);
    m_menus->PushMenu("PauseMenu");
    Tick();
    for (int32_t i = 0; i < KyPauseMenu::kPlayerInfoCount; ++i)
        EXPECT_FALSE(m_menu->GetPlayerInfo(i)->IsVisible()) << i;
    KyPlayerInfoMenuItem* card = m_menu->GetPlayerInfo(0);
    // Index -1 sets the card up for nobody. A card that showed a player before must drop its
    // children and its image, not merely hide them.
    card->Setup(KyPlayerInfoMenuItem::kModePause, -1, false);
    EXPECT_EQ(card->GetUserIndex(), -1);
    EXPECT_EQ(card->GetFirstChild(), nullptr) << "no image, name or modifier rows";
    EXPECT_EQ(card->GetImage(), nullptr);
    // The profile is a local of this test while the user belongs to the fixture, so the pointer is
    // cleared before the profile goes out of scope.
    two->m_profile = nullptr;
    m_menus->RemoveMenu("PauseMenu");
    Tick();
}

// The checked name of the card's own user replaces the name shown (answered
// 1); one of another user changes nothing (answered 2), as does any other message.
TEST_F(KyPauseMenuTest, ACardTakesTheCheckedNameOfItsOwnUserOnly)
{
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer first(&sent, 1, true, true, "One");
    KyGameUser* one = m_users.GetLocalGameUserIncludingOnHold(0);
    one->SetNetworkPlayer(&first);
    one->SetSessionPlayerIndex(0);
    Open(false, false);
    KyPlayerInfoMenuItem* card = nullptr;
    for (int32_t i = 0; i < KyPauseMenu::kPlayerInfoCount && card == nullptr; ++i)
        if (m_menu->GetPlayerInfo(i)->GetUserIndex() == 0)
            card = m_menu->GetPlayerInfo(i);
    ASSERT_NE(card, nullptr);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    // The message carries the user in its argument and the checked text in its result field, which
    // serves here as a second input. What the lambda returns is the card's answer: 1 for a name
    // taken, 2 for a message left alone.
    auto label = [&](int32_t user, const char* text) {
        KyEntityMessage message(KyHash("ValidateUserLabel"));
        message.SetArgument(user);
        message.SetResult<const char*>(text);
        return entities->SendMsg(card->GetHandle(), message);
    };
    // The other user's name is sent first, while the card still shows its own, so a name taken by
    // mistake could not be hidden by the right one.
    EXPECT_EQ(label(1, "Somebody"), 2);
    EXPECT_STRNE(card->GetName(), "Somebody");
    EXPECT_EQ(label(0, "Checked"), 1);
    EXPECT_STREQ(card->GetName(), "Checked");
    // The user manager broadcasts it to the subscribers: the card is one.
    KyEntityMessage broadcast(KyHash("ValidateUserLabel"));
    broadcast.SetArgument(int32_t(0));
    broadcast.SetResult<const char*>("Broadcast");
    // No handle is given here, so the card can only be reached if it has subscribed to this
    // message itself.
    entities->SendMsgToSubscribers(broadcast);
    EXPECT_STREQ(card->GetName(), "Broadcast");
    KyEntityMessage other(KyHash("ApplyLevelModifier"));
    // The card knows this message and answers 0, even when it comes without arguments. The unknown
    // message below gets 2, the same answer as a name meant for another user.
    EXPECT_EQ(entities->SendMsg(card->GetHandle(), other), 0);
    KyEntityMessage unknown(KyHash("SomethingElse"));
    EXPECT_EQ(entities->SendMsg(card->GetHandle(), unknown), 2);
    m_menus->RemoveMenu("PauseMenu");
    Tick();
}

// The palette's "Primary Color" packed as RGBA; white without the name, a
// palette or a group; nothing (0) for a colour index a palette cannot hold.
TEST(KyPlayerInfoColourTest, ThePrimaryColourIsThePalettesNamedColourAndNoneBeyondSixtyFour)
{
    KyVxaPalette palette("red");
    ASSERT_TRUE(palette.AddPackedColor(0x336699FFu));
    ASSERT_TRUE(palette.AddPackedColor(0xFF000080u));
    const uint32_t primary = KyHash::Compute("Primary Color");
    const struct
    {
        // The palette holds only entries 0 and 1. Index 63 is still within the 64 places but was
        // never filled, and 64 is the first one outside; both give 0, as does 200. Since an opaque
        // or a half clear colour comes back unchanged, the alpha byte is seen to be kept.
        int32_t index;
        uint32_t colour;
    } kCases[] = {{0, 0x336699FFu}, {1, 0xFF000080u}, {63, 0x00000000u}, {64, 0x00000000u}, {200, 0x00000000u}};
    for (const auto& c : kCases)
    {
        KyVxaPaletteGroup group("duvev");
        group.SetTags({{primary, c.index}});
        EXPECT_EQ(KyPlayerInfoMenuItem::PrimaryColorOf(&group, &palette), c.colour) << c.index;
    }
    // This group names a colour, but not the primary one, although index 0 would be valid. The
    // name decides, so the result is the white default and not the palette's first entry.
    KyVxaPaletteGroup unnamed("duvev");
    unnamed.SetTags({{KyHash::Compute("Secondary Color"), 0}});
    EXPECT_EQ(KyPlayerInfoMenuItem::PrimaryColorOf(&unnamed, &palette), KyPlayerInfoMenuItem::kWhite);
    KyVxaPaletteGroup group("duvev");
    group.SetTags({{primary, 0}});
    EXPECT_EQ(KyPlayerInfoMenuItem::PrimaryColorOf(&group, nullptr), KyPlayerInfoMenuItem::kWhite);
    EXPECT_EQ(KyPlayerInfoMenuItem::PrimaryColorOf(nullptr, &palette), KyPlayerInfoMenuItem::kWhite);
}

// The staging card locks while its user is ready and for a quarter second
// after un-readying: the padlock shuts and the challenge glyph hides.
TEST_F(KyPauseMenuTest, TheStagingCardStaysLockedAQuarterSecondAfterUnreadying)
{
    KyGameUser* one = m_users.GetLocalGameUserIncludingOnHold(0);
    one->SetSessionPlayerIndex(0);
    // The card is made outside the menu, so this smart pointer holds it and the test ends it with
    // Destroy. It is driven through its own Tick, which lets the times below be exact and
    // independent of the menu's frame rate.
    KySmartPointer<KyPlayerInfoMenuItem> held = new KyPlayerInfoMenuItem(&m_users, nullptr, m_menus);
    KyPlayerInfoMenuItem& card = *held;
    card.Setup(KyPlayerInfoMenuItem::kModeStaging, 0, false);
    ASSERT_EQ(CurrentLabel(card.GetPanelClip()), "staging");
    const KyMovieClipRef lock = card.GetPanelClip().FindByPath("playerstaging.lock");
    ASSERT_TRUE(lock.IsValid());
    ASSERT_NE(card.GetChangeChallengeHelp(), nullptr);
    // A tick of zero length brings the clips up to date without letting any time pass.
    card.Tick(0.0f);
    EXPECT_FALSE(card.IsLocked()) << "never readied";
    EXPECT_EQ(CurrentLabel(lock), "unlocked");
    EXPECT_TRUE(card.GetChangeChallengeHelp()->IsVisible());
    card.SetReadyState(1);
    // A whole second passes while the user is ready. It must not use up the quarter second, which
    // starts to count only when the user stops being ready.
    card.Tick(1.0f);
    EXPECT_TRUE(card.IsLocked());
    EXPECT_EQ(CurrentLabel(lock), "locked");
    EXPECT_FALSE(card.GetChangeChallengeHelp()->IsVisible());
    EXPECT_EQ(card.GetPanelClip().GetChild("ready").GetCurrentFrame(), 2) << "the ready tick";
    card.SetReadyState(0);
    card.Tick(0.2f);
    EXPECT_TRUE(card.IsLocked()) << "0.2 s after un-readying";
    EXPECT_EQ(CurrentLabel(lock), "locked");
    EXPECT_FALSE(card.GetChangeChallengeHelp()->IsVisible());
    // This adds up to 0.3 s since un-readying, past the limit of 0.25 s; the 0.2 s before it was
    // still short of it.
    card.Tick(0.1f);
    EXPECT_FALSE(card.IsLocked()) << "0.3 s after";
    // The padlock and the glyph are read only after one more tick, of zero length, which lets them
    // follow the lock that has just run out.
    card.Tick(0.0f);
    EXPECT_EQ(CurrentLabel(lock), "unlocked");
    EXPECT_TRUE(card.GetChangeChallengeHelp()->IsVisible());
    // Another ready state than 0 or 1 does not lock; other modes never lock.
    card.SetReadyState(2);
    card.Tick(0.0f);
    EXPECT_FALSE(card.IsLocked());
    card.Setup(KyPlayerInfoMenuItem::kModePause, 0, false);
    // State 1 is the one that locked the card above, so only the change to pause mode can explain
    // that it does not lock now.
    card.SetReadyState(1);
    EXPECT_FALSE(card.IsLocked());
    card.Destroy();
}

// The lifetime statistics rows: the profile's figures in each row's form,
// "-" for every row without a profile, nothing for a separator.
TEST(KyProfileStatTableTest, EachRowWritesItsFigureInItsFormAndWithoutAProfileADash)
{
    KyGameUserProfile profile;
    profile.SetValid(true);
    profile.m_lifetimeStats.nonTutorialKills[0] = 40;
    profile.m_lifetimeStats.nonTutorialKills[1] = 2;
    profile.m_lifetimeStats.rolls = 7;
    profile.m_itemsSold = 3;
    // Row 0 adds up the kill entries, 40 + 2 = 42. Row 7 is a separator without a key. For rows 16
    // and 28 nothing was recorded, and they still have to print a clean zero in their own form, a
    // percentage and a number with one decimal.
    const struct
    {
        int32_t row;
        const char* key;
        const char* value;
    } kCases[] = {
        {0, "ksiProfileStatLifetimeKills", "42"},
        {7, nullptr, ""},
        {16, "ksiProfileStatPercentGunsUnlocked", "0%"},
        {22, "ksiProfileStatLifetimeRolls", "7"},
        {28, "ksiProfileStatLifetimeAvgDeathsPerLevel", "0.0"},
        {30, "ksiProfileStatLifetimeItemsSold", "3"},
    };
    for (const auto& c : kCases)
    {
        const KyProfileStatTable::Entry* entry = KyProfileStatTable::GetEntry(c.row);
        ASSERT_NE(entry, nullptr) << c.row;
        EXPECT_STREQ(entry->nameKey, c.key) << c.row;
        EXPECT_EQ(KyProfileStatTable::FormatStatValue(&profile, *entry), c.value) << c.row;
        // A separator stays empty with and without a profile; the dash stands only in rows that
        // have a name.
        EXPECT_EQ(KyProfileStatTable::FormatStatValue(nullptr, *entry), c.key != nullptr ? "-" : "") << c.row;
    }
    int32_t separators = 0;
    for (int32_t i = 0; i < KyProfileStatTable::kEntryCount; ++i)
        separators += KyProfileStatTable::GetEntry(i)->kind == KyProfileStatTable::kSeparator ? 1 : 0;
    EXPECT_EQ(separators, 4);
    // Row 30 was read above, so the valid rows end there. An index past the end or below zero
    // gives null, which callers have to expect.
    EXPECT_EQ(KyProfileStatTable::GetEntry(31), nullptr);
    EXPECT_EQ(KyProfileStatTable::GetEntry(-1), nullptr);
}

// The staging card's statistics list takes the alien's place and gives it
// back; showing it twice keeps one scroll bar; a new Setup for the same user
// keeps it open. Separators are empty rows.
TEST_F(KyPauseMenuTest, TheStagingCardsStatisticsListTakesThePortraitsPlaceAndGivesItBack)
{
    KyGameUser* one = m_users.GetLocalGameUserIncludingOnHold(0);
    one->SetSessionPlayerIndex(0);
    // GetInstance below creates the localisation manager if there is none, so its presence is
    // noted beforehand. The end of the test then destroys it only if this test brought it into
    // being.
    const bool hadLocalization = KyLocalizationManager::PeekInstance() != nullptr;
    KySmartPointer<KyPlayerInfoMenuItem> card = new KyPlayerInfoMenuItem(&m_users, KyLocalizationManager::GetInstance(), m_menus);
    card->Setup(KyPlayerInfoMenuItem::kModeStaging, 0, false);
    KyMenuItemListBox* list = card->GetStatsList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), uint32_t(KyProfileStatTable::kEntryCount));
    for (uint32_t i = 0; i < list->GetItemCount(); ++i)
    {
        // Row i of the list has to match entry i of the table in kind: a separator item for a
        // separator and a statistics row for the rest. Each item is tested against both types, so
        // neither a missing row nor an item of a wrong type gets through.
        const bool separator = KyProfileStatTable::GetEntry(int32_t(i))->kind == KyProfileStatTable::kSeparator;
        EXPECT_EQ(dynamic_cast<KyPlayerInfoMenuItem::SeparatorMenuItem*>(list->GetItemAt(i)) != nullptr, separator) << i;
        auto* row = dynamic_cast<KyProfileStatMenuItem*>(list->GetItemAt(i));
        EXPECT_EQ(row != nullptr, !separator) << i;
        if (row != nullptr)
        {
            // User 0 has no profile here, so the rows show the dash of the table's rule.
            EXPECT_STREQ(row->GetValueLabel()->GetText(), "-") << "no profile: " << i;
            EXPECT_FLOAT_EQ(row->GetLabel()->GetMaxWidth(), 358.0f);
            EXPECT_GT(row->GetHeight(), 4.0f) << "the row takes its clip's height";
        }
    }
    const KyMovieClipRef staging = card->GetPanelClip().GetChild("playerstaging");
    EXPECT_FALSE(card->IsStatsShown());
    EXPECT_EQ(CurrentLabel(staging), "portrait");
    card->ShowStats();
    EXPECT_TRUE(card->IsStatsShown());
    EXPECT_EQ(CurrentLabel(staging), "stats");
    ASSERT_NE(list->GetScrollBar(), nullptr);
    // Only the identity of the bar matters, so its address is kept untyped. A second ShowStats
    // that replaced the bar or added another would change what GetScrollBar returns.
    const void* bar = list->GetScrollBar();
    card->ShowStats();
    EXPECT_EQ(list->GetScrollBar(), bar) << "one scroll bar";
    // After this call the list is fetched from the card again and the earlier pointer is no longer
    // used, since Setup may build a new one.
    card->Setup(KyPlayerInfoMenuItem::kModeStaging, 0, false);
    ASSERT_NE(card->GetStatsList(), nullptr);
    EXPECT_TRUE(card->IsStatsShown()) << "the same user's list stays open";
    card->HideStats();
    EXPECT_FALSE(card->IsStatsShown());
    EXPECT_EQ(CurrentLabel(card->GetPanelClip().GetChild("playerstaging")), "portrait");
    // Hiding the list also removes its scroll bar, so the next ShowStats has to make one again.
    EXPECT_EQ(card->GetStatsList()->GetScrollBar(), nullptr);
    // No localisation: no list, and nothing to show.
    KySmartPointer<KyPlayerInfoMenuItem> bare = new KyPlayerInfoMenuItem(&m_users, nullptr, m_menus);
    // The null given in place of a localisation manager is the only difference from the card
    // above. ShowStats then has no list to open and must leave the card as it is.
    bare->Setup(KyPlayerInfoMenuItem::kModeStaging, 0, false);
    bare->ShowStats();
    EXPECT_EQ(bare->GetStatsList(), nullptr);
    EXPECT_FALSE(bare->IsStatsShown());
    // Both cards end before the localisation manager is destroyed, because the first one was given
    // a pointer to it.
    bare->Destroy();
    card->Destroy();
    if (!hadLocalization)
        KyLocalizationManager::DestroyInstance();
}
