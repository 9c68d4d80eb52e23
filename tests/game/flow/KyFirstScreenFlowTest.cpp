// The front end's first screen in the running game, played headless by one
// keyboard player: the title waits for a press, Enter seats the player and
// the main menu takes over; the main menu's Back brings the title back with
// nobody seated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "platform/window/PlatformKeyCodes.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyMainMenu.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "platform/online/PlatformOnline.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
constexpr uint32_t kFirstScreenKeyEnter = 0x0D;
constexpr uint32_t kFirstScreenKeyEscape = 0x1B;

class KyFirstScreenFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    bool RunUntil(const std::function<bool()>& done, int maxTicks) { return RunPlayedTicksUntil(done, maxTicks); }
    void Ticks(int count)
    {
        RunUntil([] { return false; }, count);
    }
    // A key of the machine's keyboard (the platform's, which nobody holds
    // until a press seats its person), down for one tick: the test's people
    // own the test machine's keyboard, not this one, so a longer press would
    // seat a second person; scan code and virtual key.
    void Tap(uint32_t scan, uint32_t key)
    {
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(scan, 0, key);
        Ticks(1);
        keyboard->OnRawKey(scan, PlatformKeyCodes::kRawKeyBreak, key);
        Ticks(2);
    }
    void TapEnter() { Tap(0x1C, kFirstScreenKeyEnter); }
    // A key of the seated player's keyboard.
    void TapSeated(uint32_t key)
    {
        m_machine.keyboard.m_state.SetKey(uint8_t(key), true);
        Ticks(2);
        m_machine.keyboard.m_state.SetKey(uint8_t(key), false);
        Ticks(2);
    }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    static KyInitialInteractiveMenu* FirstScreen()
    {
        return dynamic_cast<KyInitialInteractiveMenu*>(Menus()->FindRegisteredMenu("InitialInteractiveMenu"));
    }
    int32_t SeatedCount() const { return CountSeatedLocalUsers(); }
    // Runs to the first screen waiting for a player.
    void ReachTitle()
    {
        ASSERT_TRUE(m_start.RunToFrontEnd());
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("InitialInteractiveMenu"); }, 60));
        ASSERT_NE(FirstScreen(), nullptr);
        ASSERT_TRUE(RunUntil(
            [] {
                return KyInitialInteractiveMenuStates::IsNamed(FirstScreen()->GetStateName(),
                                                               KyInitialInteractiveMenuStates::kWaitingForSignIn);
            },
            600))
            << "stuck in " << (FirstScreen()->GetStateName() != nullptr ? FirstScreen()->GetStateName() : "nothing");
    }
};

TEST_F(KyFirstScreenFlowTest, ThePressOfEnterSeatsThePlayerAndTheMainMenuTakesOver)
{
    ReachTitle();
    KyInitialInteractiveMenu* title = FirstScreen();
    EXPECT_TRUE(title->IsScreenActive());
    // The glyph follows the join monitor, switched on as the wait began.
    Ticks(1);
    EXPECT_TRUE(title->GetPressButtonGlyph()->IsVisible()) << "the glyph asks for a press while nobody is seated";
    // The title waits as long as nobody presses.
    Ticks(120);
    EXPECT_TRUE(Menus()->IsMenuOnTop("InitialInteractiveMenu"));
    EXPECT_EQ(SeatedCount(), 0);

    // The game's join monitor takes the press: it seats the person at the
    // start of its flow and reports the join at its end, then takes no more.
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->IsActive());
    TapEnter();
    EXPECT_EQ(SeatedCount(), 1);
    ASSERT_TRUE(RunUntil([title] { return title->GetJoinedUserSlot() == 0; }, 60)) << "the join never ended";
    EXPECT_FALSE(monitor->IsActive()) << "one player joins here";
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200))
        << "stuck in " << (title->GetStateName() != nullptr ? title->GetStateName() : "nothing");
    // The main menu takes the title's place on the contiguous plane: the
    // camera pans from the title to it, and the title, stacked below, goes
    // out of view once the camera arrives.
    KyContiguousMenu* host = KyContiguousMenu::Find(Menus());
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->GetCurrentScreenName(), "MainMenu");
    EXPECT_TRUE(Menus()->IsMenuActive("InitialInteractiveMenu"));
    EXPECT_FALSE(title->IsScreenActive());
    ASSERT_TRUE(RunUntil([host] { return !host->IsScreenInView(3); }, 120)) << "the camera never arrived";
    EXPECT_TRUE(host->IsScreenInView(2));
    ASSERT_NE(Menus()->GetCamera(), nullptr);
    EXPECT_FLOAT_EQ(Menus()->GetCamera()->GetPositionX(), 640.0f);
    EXPECT_FLOAT_EQ(Menus()->GetCamera()->GetPositionY(), 360.0f);
    EXPECT_EQ(Menus()->GetControllingUserIndex(), 0);
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    // The seated player is not in any session yet: the main menu's choices put them in one.
    EXPECT_FALSE(m_game->GetSessionManager()->IsLocalSlotInSession(0));
}

// A press of Enter whose first tick finds the join shut (here by the game's
// veto, as a prompt on top or a screen between its exit and entry would)
// seats its person once the join opens while the key is still down; a press
// let go while the join was shut is not taken later.
TEST_F(KyFirstScreenFlowTest, AnEnterPressHeldThroughAShutJoinSeatsItsPersonOnceTheJoinOpens)
{
    struct Case
    {
        const char* name;
        bool heldWhenOpened;
        int32_t seated;
    };
    const Case cases[] = {
        {"let go before", false, 0},
        {"held on", true, 1},
    };
    ReachTitle();
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    ASSERT_NE(monitor, nullptr);
    static bool s_shut = false;
    void (*veto)(void*, bool*) = [](void*, bool* allow) {
        if (s_shut)
            *allow = false;
    };
    monitor->GetInputVetoEvent().Add(veto, this);
    PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_shut = true;
        keyboard->OnRawKey(0x1C, 0, kFirstScreenKeyEnter);
        Ticks(3);
        EXPECT_EQ(SeatedCount(), 0) << "the join is shut";
        if (!c.heldWhenOpened)
            keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, kFirstScreenKeyEnter);
        Ticks(1);
        s_shut = false;
        Ticks(2);
        keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, kFirstScreenKeyEnter);
        Ticks(2);
        EXPECT_EQ(SeatedCount(), c.seated);
    }
    monitor->GetInputVetoEvent().Remove(veto, this);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200)) << "the held press's join runs on";
}

TEST_F(KyFirstScreenFlowTest, BackOnTheMainMenuReturnsToTheTitleWithNobodySeated)
{
    ReachTitle();
    TapEnter();
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
    Ticks(30);
    TapSeated(kFirstScreenKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("InitialInteractiveMenu"); }, 120));
    Ticks(2);
    EXPECT_EQ(SeatedCount(), 0) << "the title starts over";
    EXPECT_TRUE(FirstScreen()->IsScreenActive());
    // And a press goes on again.
    ASSERT_TRUE(RunUntil(
        [] {
            return KyInitialInteractiveMenuStates::IsNamed(FirstScreen()->GetStateName(),
                                                           KyInitialInteractiveMenuStates::kWaitingForSignIn);
        },
        600));
    TapEnter();
    EXPECT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
}

// Once an invitation's data is read only the invited person may join: the
// monitor answers anybody else's press with the wrong-person prompt and
// seats nobody; Back on the invitation lets anybody join again.
TEST_F(KyFirstScreenFlowTest, WhileAnInvitationWaitsOnlyTheInvitedPersonsPressSeats)
{
    ReachTitle();
    KyInitialInteractiveMenu* title = FirstScreen();
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    ASSERT_NE(monitor, nullptr);
    auto* prompt = dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu"));
    ASSERT_NE(prompt, nullptr);
    m_start.SetAnswerPrompts(false);
    prompt->SetAnswerOnFirstTick(false);
    // The invitation's hand-over, as its data reading makes it: the invited
    // person is another account than the one at this keyboard.
    constexpr uint64_t kInvitedId = 0x0110000100007777ull;
    title->SetInviteData("Alex", 0, false);
    title->HandJoinMonitorInviteJoin(kInvitedId, "Alex");
    TapEnter();
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PromptMenu"); }, 60));
    EXPECT_NE(std::string(prompt->GetLine(0)).find("Alex"), std::string::npos) << prompt->GetLine(0);
    EXPECT_EQ(SeatedCount(), 0);
    prompt->AnswerPrompt(0);
    ASSERT_TRUE(RunUntil([monitor] { return monitor->AreAllSlotsIdle() && Menus()->IsMenuOnTop("InitialInteractiveMenu"); },
                         60));
    Ticks(30);
    EXPECT_EQ(SeatedCount(), 0);
    EXPECT_EQ(title->GetJoinedUserSlot(), -1);
    EXPECT_TRUE(Menus()->IsMenuOnTop("InitialInteractiveMenu"));

    title->OnBack(0);
    EXPECT_FALSE(monitor->HasRequiredUser());
    m_start.SetAnswerPrompts(true);
    TapEnter();
    EXPECT_EQ(SeatedCount(), 1);
    EXPECT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
}

// With an accepted invitation the seated player goes to the staging screen
// instead of the main menu: online, in its invitation mode, with the
// invitation's name and join code.
TEST_F(KyFirstScreenFlowTest, TheInvitationsHandOverOpensStagingInItsInvitationMode)
{
    ReachTitle();
    KyInitialInteractiveMenu* title = FirstScreen();
    title->SetInviteData("Saucer Club", 0x1234u, true);
    TapEnter();
    ASSERT_TRUE(RunUntil([title] { return title->GetJoinedUserSlot() == 0; }, 60)) << "the join never ended";
    title->EnterStagingWithInvite();
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PlayerStagingMenu"); }, 600));
    auto* staging = dynamic_cast<KyPlayerStagingMenu*>(Menus()->FindRegisteredMenu("PlayerStagingMenu"));
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->GetStagingMode(), 1);
    EXPECT_STREQ(staging->GetInviteRecordText(), "Saucer Club");
    EXPECT_EQ(staging->GetInviteRecordJoinCode(), 0x1234u);
    EXPECT_FALSE(title->IsScreenActive());
    EXPECT_TRUE(m_game->GetSessionManager()->IsLocalSlotInSession(0)) << "the seated player joins the session";
}

// An invitation on the command line (the network system finds one for the
// seated person): the first screen's own hand-over goes to staging in its
// invitation mode, behind the loading screen, not to the main menu.
TEST_F(KyFirstScreenFlowTest, AnInvitationFoundForTheSeatedPersonHandsOverToStagingInItsInvitationMode)
{
    // A signed-in account: a guest is never handed an invitation.
    char folder[] = "/tmp/ky_first_screen_invite_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(PlatformOnline::Init(folder));
    struct SignOut
    {
        std::string folder;
        ~SignOut()
        {
            PlatformOnline::Shutdown();
            std::filesystem::remove_all(folder);
        }
    } signOut{folder};
    ReachTitle();
    m_net.m_commandLineInvite.lobbyId = 0x00AB0000CDEF0001ull;
    TapEnter();
    bool mainMenuShown = false;
    ASSERT_TRUE(RunUntil(
        [&mainMenuShown] {
            mainMenuShown = mainMenuShown || Menus()->IsMenuOnTop("MainMenu");
            return Menus()->IsMenuOnTop("PlayerStagingMenu");
        },
        1200))
        << "top " << (Menus()->GetTopMenu() != nullptr ? Menus()->GetTopMenu()->GetName() : "none") << " state "
        << FirstScreen()->GetStateName() << " main menu " << mainMenuShown;
    auto* staging = dynamic_cast<KyPlayerStagingMenu*>(Menus()->FindRegisteredMenu("PlayerStagingMenu"));
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->GetStagingMode(), 1);
    EXPECT_FALSE(mainMenuShown);
    EXPECT_FALSE(FirstScreen()->IsScreenActive());
    EXPECT_TRUE(m_game->GetSessionManager()->IsLocalSlotInSession(0)) << "the seated player joins the session";
}

// The front end's pages sit in the contiguous host: the title and the main
// menu stacked with the other five screens in table order, and the long
// moves cut behind the loading screen (kind 0) instead of panning.
TEST_F(KyFirstScreenFlowTest, TheFrontEndsScreensStandInTheContiguousHostAndTheLongMovesCutBehindTheLoadingScreen)
{
    ReachTitle();
    KyContiguousMenu* host = KyContiguousMenu::Find(Menus());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->IsLoaded());
    EXPECT_STREQ(host->GetCurrentScreenName(), "InitialInteractiveMenu");
    for (const char* screen : {"NodeMapMenu", "PlayerSetupMenu", "MainMenu", "PlayerStagingMenu", "LockboxLevelMenu",
                               "EmptyContiguous"})
        EXPECT_TRUE(Menus()->IsMenuActive(screen)) << screen;
    ASSERT_NE(Menus()->GetCamera(), nullptr);
    EXPECT_FLOAT_EQ(Menus()->GetCamera()->GetPositionX(), 640.0f - 720.0f) << "the title's place on the plane";

    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    ASSERT_FALSE(loading->IsShowing());
    host->TransitionToScreen("PlayerStagingMenu");
    ASSERT_TRUE(RunUntil([host] { return !host->IsScreenInView(3); }, 120));
    EXPECT_FALSE(loading->IsShowing()) << "a pan needs no cover";
    host->TransitionToScreen("EmptyContiguous");
    EXPECT_EQ(host->GetTransitionMode(), KyContiguousMenu::kTransitionBehindLoadingScreen);
    Ticks(1);
    EXPECT_TRUE(loading->IsShowing());
    EXPECT_EQ(loading->GetCurrentKind(), 0);
    EXPECT_TRUE(host->IsScreenInView(4)) << "the camera waits for the cover";
    ASSERT_TRUE(RunUntil([host] { return !host->IsScreenInView(4); }, 600));
    EXPECT_EQ(loading->GetTransitionState(), KyGameLoadingScreen::kCovered) << "the cut comes behind the cover";
    EXPECT_FLOAT_EQ(Menus()->GetCamera()->GetPositionX(), 640.0f + 1280.01f);
    EXPECT_EQ(host->GetTransitionMode(), KyContiguousMenu::kTransitionPan);
}
// The tutorial is offered to a seated player of a save slot whose other
// slots the save-slot choice found empty.
TEST_F(KyFirstScreenFlowTest, TheTutorialIsOfferedToASeatedPlayerWhoseOtherSaveSlotsAreEmpty)
{
    ReachTitle();
    TapEnter();
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    ASSERT_NE(monitor, nullptr);
    const auto* user = dynamic_cast<const KyGameUser*>(m_game->GetGameUserManager()->GetActiveGameUser(0));
    ASSERT_TRUE(user != nullptr && user->GetPlatformUser() != nullptr);
    const uint64_t id = user->GetPlatformUser()->GetSteamId();
    monitor->SetUserSaveSlot(0, 2);
    monitor->InitSaveSlotStates(0);
    for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kMaxSaveSlots; ++slot)
        monitor->SetSaveSlotState(0, slot, 1);
    EXPECT_TRUE(KyGameMenuUtils::ShouldOfferTutorial(0));
    EXPECT_FALSE(KyGameMenuUtils::ShouldOfferTutorial(1)) << "nobody seated there";
    monitor->SetSaveSlotState(0, 2, 2);
    EXPECT_TRUE(KyGameMenuUtils::ShouldOfferTutorial(0)) << "the player's own slot does not count";
    monitor->SetSaveSlotState(0, 7, 2);
    EXPECT_FALSE(KyGameMenuUtils::ShouldOfferTutorial(0)) << "another slot holds a game";
    monitor->SetSaveSlotState(0, 7, 1);
    // Offline the player has no platform id, so no preferences record of
    // their own: nothing skips the offer.
    EXPECT_FALSE(KyGameMenuUtils::IsTutorialOfferSkipped(m_game->GetPreferencesManager(), id));
}
}  // namespace
