// The front end played headless with one pad of the machine (a fake XInput
// pad behind the platform's pad backend): A on the title seats its person,
// the main menu's Online opens the online popup, a join code typed into its
// entry that is too short ends in the join-code error prompt, and Back leads
// out again to the main menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformXInputGamePadInputDevice.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameStateNames.h"
#include "engine/input/KyInputDeviceData.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyMainMenu.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "platform/window/PlatformKeyCodes.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/input/InputTestFakes.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KySaveSlotChoiceSupport.h"
#include "tests/game/flow/KyThreadServedStorage.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyFrontEndPadFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    // Profiles are read and written as the game does: the players choose
    // their save slots on the real list.
    KyThreadServedStorage m_storage;
    void SetUp() override
    {
        // The pad backend is this test's from the start, so the game's input
        // manager adopts the pad in slot 0 once it is plugged in.
        PlatformInputDeviceManager::DestroyInstance();
        PlatformXInput::Reset();
        ASSERT_TRUE(PlatformXInput::Initialize());
        m_pads.m_connected[0] = true;
        KyShippedLevelFlowTest::SetUp();
        m_start.SetAnswerPrompts(false);
    }
    void TearDown() override
    {
        KyShippedLevelFlowTest::TearDown();
        // The pad's device goes with its manager; later tests make their own.
        PlatformInputDeviceManager::DestroyInstance();
        PlatformXInput::Reset();
    }
    // Frames as the engine runs them: the input devices are read before each
    // of the game's ticks and their frame state is cleared after it.
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        PlatformInputDeviceManager* input = PlatformInputDeviceManager::GetInstance();
        input->Update(1.0f / 60.0f);
        return RunPlayedTicksUntil(
            [&] {
                input->EndTick();
                input->Update(1.0f / 60.0f);
                return done();
            },
            maxTicks);
    }
    void Ticks(int count)
    {
        RunUntil([] { return false; }, count);
    }
    // One press of the pad's buttons: down for two ticks, then up for two.
    void Press(uint16_t buttons)
    {
        m_pads.m_states[0].m_buttons = buttons;
        Ticks(2);
        m_pads.m_states[0].m_buttons = 0;
        Ticks(2);
    }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    static bool OnTop(const char* name) { return Menus()->IsMenuOnTop(name); }
    static KyInitialInteractiveMenu* FirstScreen()
    {
        return dynamic_cast<KyInitialInteractiveMenu*>(Menus()->FindRegisteredMenu("InitialInteractiveMenu"));
    }
    static KyOnlinePopupMenu* Popup()
    {
        return dynamic_cast<KyOnlinePopupMenu*>(Menus()->FindRegisteredMenu("OnlinePopupMenu"));
    }
    static KyJoinCodePopupMenu* JoinCode()
    {
        return dynamic_cast<KyJoinCodePopupMenu*>(Menus()->FindRegisteredMenu("JoinCodePopupMenu"));
    }
    static std::string TopName()
    {
        KyMenuBase* top = Menus()->GetTopMenu();
        for (const char* name : {"PromptMenu", "JoinCodePopupMenu", "OnlinePopupMenu", "MainMenu"})
            if (top != nullptr && top == Menus()->FindRegisteredMenu(name))
                return name;
        return top != nullptr ? "another menu" : "none";
    }
    static KyPromptMenu* Prompt() { return dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu")); }
    // The pad's person sits at slot 0 once A was pressed on the waiting title.
    void SeatThePadOnTheTitle()
    {
        ASSERT_TRUE(m_start.RunToFrontEnd());
        ASSERT_TRUE(RunUntil(
            [] {
                return FirstScreen() != nullptr &&
                       KyInitialInteractiveMenuStates::IsNamed(FirstScreen()->GetStateName(),
                                                               KyInitialInteractiveMenuStates::kWaitingForSignIn);
            },
            600));
        // The input manager adopts a pad after a few seconds of good polls.
        ASSERT_TRUE(RunUntil([] { return PlatformInputDeviceManager::GetInstance()->GetDeviceCount() > 2; }, 400))
            << "the pad was never adopted";
        Press(kXInputA);
        ASSERT_EQ(CountSeatedLocalUsers(), 1);
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        const KyGameUser* seated = users->GetLocalGameUserIncludingOnHold(0);
        ASSERT_NE(seated, nullptr);
        ASSERT_NE(seated->GetPlatformUser(), nullptr);
        m_padPerson = seated->GetPlatformUser();
        ASSERT_TRUE(RunUntil([] { return OnTop("MainMenu"); }, 1200));
        // The camera's pan to the main menu ends before it takes a press.
        Ticks(60);
    }

    // The save-slot list the main menu's Online opens for the pad's player
    // (no profile yet): a new profile in the first slot, then the popup.
    bool TakeANewProfileBeforeThePopup()
    {
        if (!RunUntil([] { return Menus()->IsMenuOnTop("ChooseSlotMenu"); }, 30))
            return false;
        return KySaveSlotChoice::TakeANewProfile(
            m_game, 0, [this](const std::function<bool()>& done, int ticks) { return RunUntil(done, ticks); });
    }

    FakePadBackend m_pads;
    const PlatformUser* m_padPerson = nullptr;
};

TEST_F(KyFrontEndPadFlowTest, OnlineJoinCodeTooShortShowsItsErrorAndBackLeadsOut)
{
    SeatThePadOnTheTitle();
    auto* mainMenu = dynamic_cast<KyMainMenu*>(Menus()->FindRegisteredMenu("MainMenu"));
    ASSERT_NE(mainMenu, nullptr);
    ASSERT_TRUE(mainMenu->GetChoice(KyMainMenu::kChoicePlay).m_button->IsFocused());
    EXPECT_TRUE(m_game->AreUserErrorsArmed()) << "past the title, a lost controller or signed-out user is raised";
    // Up to Online, A: the player, seated without a profile, first takes one
    // on the save-slot list ("ChooseSlotMenu"); then the online popup offers
    // its choices offline.
    Press(kXInputDpadUp);
    ASSERT_TRUE(mainMenu->GetChoice(KyMainMenu::kChoiceOnline).m_button->IsFocused());
    Press(kXInputA);
    ASSERT_TRUE(TakeANewProfileBeforeThePopup());
    ASSERT_TRUE(RunUntil([] { return OnTop("OnlinePopupMenu"); }, 30));
    KyOnlinePopupMenu* popup = Popup();
    EXPECT_EQ(popup->GetMode(), KyOnlinePopupMenu::kModeOffline);
    ASSERT_NE(popup->GetShownButton(KyOnlinePopupMenu::kSearchJoinCode), nullptr);
    // Down three times to the join code, A: the entry opens empty.
    for (int i = 0; i < 3; ++i)
        Press(kXInputDpadDown);
    ASSERT_TRUE(popup->GetShownButton(KyOnlinePopupMenu::kSearchJoinCode)->IsFocused());
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([] { return OnTop("JoinCodePopupMenu"); }, 240)) << TopName();
    EXPECT_STREQ(JoinCode()->GetInput()->GetText(), "");

    // Five characters typed, A commits them: too short for a join code.
    for (const char* c : {"B", "C", "D", "F", "G"})
    {
        bool handled = false;
        JoinCode()->GetInput()->OnCharacter(c, &handled);
    }
    EXPECT_STREQ(JoinCode()->GetInput()->GetText(), "BCDFG");
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([] { return OnTop("PromptMenu"); }, 30));
    ASSERT_GE(Prompt()->GetLineCount(), 1);
    EXPECT_STREQ(Prompt()->GetLine(0), "ksiErrorJoinCode");
    EXPECT_FALSE(popup->IsJoiningWithJoinCode()) << "nothing joins with a code that does not decode";
    // The seated pad's A acknowledges the prompt (offline the prompt reads
    // every device, held ones too), and the entry opens again, empty.
    Ticks(60);
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([] { return OnTop("JoinCodePopupMenu"); }, 60)) << TopName();
    EXPECT_STREQ(JoinCode()->GetInput()->GetText(), "");

    // Back leaves the entry for the popup, and Back again the popup for the main menu.
    Press(kXInputB);
    ASSERT_TRUE(RunUntil([] { return OnTop("OnlinePopupMenu"); }, 30));
    Press(kXInputB);
    ASSERT_TRUE(RunUntil([] { return OnTop("MainMenu"); }, 30));
    EXPECT_FALSE(Menus()->IsMenuActive("OnlinePopupMenu"));
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
}

// The main menu's Online asks a player without a profile for a save slot
// first ("ChooseSlotMenu", the join monitor's list for that player alone,
// one join at a time); backing out of the list leaves the player seated on
// the main menu, with no popup and no profile; asked again, the profile
// chosen leads on to the popup.
TEST_F(KyFrontEndPadFlowTest, BackingOutOfTheSlotListBeforeOnlineKeepsThePlayerSeatedOnTheMainMenu)
{
    SeatThePadOnTheTitle();
    Press(kXInputDpadUp);
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("ChooseSlotMenu"); }, 30)) << TopName();
    const auto run = [this](const std::function<bool()>& done, int ticks) { return RunUntil(done, ticks); };
    KyChooseSlotMenuItem* list = KySaveSlotChoice::WaitForTheList(m_game, run);
    ASSERT_NE(list, nullptr);
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    EXPECT_FALSE(monitor->GetAllowMultipleJoins()) << "one join at a time while the list is up";

    Ticks(12);
    Press(kXInputB);
    ASSERT_TRUE(RunUntil([] { return OnTop("MainMenu"); }, 120)) << TopName();
    EXPECT_FALSE(Menus()->IsMenuActive("OnlinePopupMenu"));
    EXPECT_EQ(CountSeatedLocalUsers(), 1);
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    const KyGameUser* seated = users->GetLocalGameUserIncludingOnHold(0);
    ASSERT_NE(seated, nullptr);
    EXPECT_EQ(seated->GetPlatformUser(), m_padPerson) << "still seated";
    EXPECT_FALSE(KyGameUserProfileUtils::HasValidProfile(seated));
    EXPECT_TRUE(monitor->GetAllowMultipleJoins());
    EXPECT_FALSE(monitor->IsActive());

    Ticks(30);
    Press(kXInputA);
    ASSERT_TRUE(TakeANewProfileBeforeThePopup());
    ASSERT_TRUE(RunUntil([] { return OnTop("OnlinePopupMenu"); }, 30)) << TopName();
    EXPECT_TRUE(KyGameUserProfileUtils::HasValidProfile(seated));
}

// A player in a level who also plays on a pad: unplugging the pad brings up
// the controller prompt about that player (a keyboard user asked to add a
// pad, kind 2); plugged in again, the pad's A ends it and the level goes on.
TEST_F(KyFrontEndPadFlowTest, AnUnpluggedPadInALevelBringsUpTheControllerPromptForItsPlayer)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(RunUntil([&] { return InRunLevel(); }, 3000));
    ASSERT_TRUE(RunUntil([] { return PlatformInputDeviceManager::GetInstance()->GetDeviceCount() > 2; }, 400))
        << "the pad was never adopted";
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* player = users->GetLocalGameUser(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetPlatformUser(), nullptr);
    // The seated player picks up the pad (the machine's first person holds
    // the keyboard and its pads) and plays on it: a jump.
    KyInputDevice* pad = PlatformInputDeviceManager::GetInstance()->GetDevice(0);
    player->GetPlatformUser()->AddInputDevice(pad);
    Ticks(60);
    Press(kXInputA);
    Ticks(30);
    ASSERT_EQ(player->GetLastInputType(), kInputTypePad);
    EXPECT_FALSE(Menus()->IsMenuActive("ErrorControllerRemovedMenu"));

    m_pads.m_connected[0] = false;
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuActive("ErrorControllerRemovedMenu"); }, 300))
        << "no prompt for the lost controller";
    auto* prompt =
        dynamic_cast<KyGameMenuEstablishController*>(Menus()->FindRegisteredMenu("ErrorControllerRemovedMenu"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetSetupUser(), player) << "the prompt is about the pad's player";
    EXPECT_EQ(prompt->GetKind(), KyGameMenuEstablishController::kKindKeyboardAddsPad);

    // The pad comes back; once the panel is in, its A says "use this controller".
    m_pads.m_connected[0] = true;
    ASSERT_TRUE(RunUntil([prompt] { return prompt->IsIntroDone(); }, 300));
    Ticks(30);
    EXPECT_TRUE(prompt->IsIntroDone()) << "the panel stands on its last frame";
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("ErrorControllerRemovedMenu"); }, 120));
    EXPECT_TRUE(InRunLevel());
    EXPECT_NE(player->GetPlatformUser(), nullptr) << "the player plays on";
}

// A keyboard player who also played on a pad loses the pad: the prompt
// about the lost controller takes the Enter of the keyboard the player still
// holds (a local guest goes on with the devices held).
TEST_F(KyFrontEndPadFlowTest, TheKeyboardThePlayerHoldsAnswersTheControllerPrompt)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(RunUntil([&] { return InRunLevel(); }, 3000));
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::GetInstance();
    ASSERT_TRUE(RunUntil([input] { return input->GetDeviceCount() > 2; }, 400)) << "the pad was never adopted";
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* player = users->GetLocalGameUser(0);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetPlatformUser(), nullptr);
    player->GetPlatformUser()->AddInputDevice(input->GetDevice(0));
    Ticks(60);
    Press(kXInputA);
    Ticks(30);
    ASSERT_EQ(player->GetLastInputType(), kInputTypePad);

    m_pads.m_connected[0] = false;
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuActive("ErrorControllerRemovedMenu"); }, 300));
    auto* prompt =
        dynamic_cast<KyGameMenuEstablishController*>(Menus()->FindRegisteredMenu("ErrorControllerRemovedMenu"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(RunUntil([prompt] { return prompt->IsIntroDone(); }, 300));
    Ticks(30);
    PlatformKeyboardInputDevice* keyboard = input->GetKeyboard();
    ASSERT_TRUE(player->HasInputDeviceOfType(kInputTypeKeyboard)) << "the player holds the keyboard";
    keyboard->OnRawKey(0x1C, 0, 0x0D);
    Ticks(2);
    keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, 0x0D);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("ErrorControllerRemovedMenu"); }, 120))
        << "the player's own keyboard was refused";
    EXPECT_TRUE(InRunLevel());
    EXPECT_NE(player->GetPlatformUser(), nullptr) << "the player plays on";
}

// The popup's search asks first whether to leave the game under way; the
// seated pad's person who chose answers it, and the search starts.
TEST_F(KyFrontEndPadFlowTest, TheSeatedPlayerAnswersTheSearchWarningAndTheSearchStarts)
{
    SeatThePadOnTheTitle();
    Press(kXInputDpadUp);
    Press(kXInputA);
    ASSERT_TRUE(TakeANewProfileBeforeThePopup());
    ASSERT_TRUE(RunUntil([] { return OnTop("OnlinePopupMenu"); }, 30));
    KyOnlinePopupMenu* popup = Popup();
    for (int i = 0; i < 2; ++i)
        Press(kXInputDpadDown);
    ASSERT_TRUE(popup->GetShownButton(KyOnlinePopupMenu::kSearch)->IsFocused());
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([] { return OnTop("PromptMenu"); }, 30)) << TopName();
    EXPECT_STREQ(Prompt()->GetLine(0), "ksiWarnJoinMission1");
    // The first press shows the whole text, the second answers Yes.
    Ticks(30);
    Press(kXInputA);
    Press(kXInputA);
    ASSERT_TRUE(RunUntil([popup] { return popup->IsSearching(); }, 60)) << TopName();
    EXPECT_FALSE(Menus()->IsMenuActive("PromptMenu"));
}
}  // namespace
