// The front end's first screen in the running game, played headless by one
// keyboard player: the title waits for a press, Enter seats the player and
// the main menu takes over; the main menu's Back brings the title back with
// nobody seated.
#include <gtest/gtest.h>

#include <functional>

#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "platform/window/PlatformKeyCodes.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyMainMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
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
    EXPECT_TRUE(title->GetPressButtonGlyph()->IsVisible()) << "the glyph asks for a press while nobody is seated";
    // The title waits as long as nobody presses.
    Ticks(120);
    EXPECT_TRUE(Menus()->IsMenuOnTop("InitialInteractiveMenu"));
    EXPECT_EQ(SeatedCount(), 0);

    TapEnter();
    EXPECT_EQ(SeatedCount(), 1);
    EXPECT_EQ(title->GetJoinedUserSlot(), 0);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200))
        << "stuck in " << (title->GetStateName() != nullptr ? title->GetStateName() : "nothing");
    EXPECT_FALSE(Menus()->IsMenuActive("InitialInteractiveMenu")) << "the main menu takes the title's place";
    EXPECT_FALSE(title->IsScreenActive());
    EXPECT_EQ(Menus()->GetControllingUserIndex(), 0);
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    // The seated player is not in any session yet: the main menu's choices put them in one.
    EXPECT_FALSE(m_game->GetSessionManager()->IsLocalSlotInSession(0));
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
}  // namespace
