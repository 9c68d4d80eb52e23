// The options tree in the running game, played headless by one keyboard
// player from the first screen: the main menu's Options opens the hub, and
// each page commits something the game then holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyEngineParams.h"
#include "engine/core/KyHash.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "game/menus/options/KyKeyBindingMenuItem.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/media/KyAudioManager.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyCreditsMenuItem.h"
#include "game/menus/options/KyOptionsPages.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "platform/online/PlatformOnline.h"
#include "platform/window/PlatformKeyCodes.h"
#include "tests/engine/media/KyAudioLibraryFixture.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
// These are virtual key codes, the form TapSeated writes into the keyboard state. It narrows them
// to uint8_t, so a code above 255 would wrap round to a different key.
constexpr uint32_t kOptionsKeyEnter = 0x0D;
constexpr uint32_t kOptionsKeyEscape = 0x1B;
constexpr uint32_t kOptionsKeyLeft = 0x25;
constexpr uint32_t kOptionsKeyDown = 0x28;
// Index handed to GetChannelVolume. The music test reads this channel before and after the slider
// moves.
constexpr int32_t kOptionsMusicGroup = 1;
constexpr uint32_t kOptionsKeyK = 0x4B;
// Scan code of K. It has the same value as kOptionsKeyLeft but is a different kind of number:
// OnRawKey takes the scan code first and the virtual key last, so the two must not be swapped.
constexpr uint32_t kOptionsScanK = 0x25;

// Shared driver for the options tests. OpenHub brings the game from the title to the options hub,
// OpenPage goes one page down, and TapSeated plays each key of the seated player. RunUntil lies
// under all of them, so whatever it does per tick applies to each wait and key press here.
class KyOptionsFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    // The online layer signed in (an account in a folder of the test's own),
    // so that the seated player has a platform id to keep preferences under.
    void SetUp() override
    {
        // The process id in the name gives each running test process its own account folder.
        m_onlineFolder = "/tmp/kyoptionsflow-" + std::to_string(::getpid());
        // The online layer has to be up before the base SetUp starts the game, since the seated
        // player's platform id comes from it.
        ASSERT_TRUE(PlatformOnline::Init(m_onlineFolder.c_str()));
        KyShippedLevelFlowTest<KyLocalSessionNet>::SetUp();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the game stops while the online layer is still
        // there, and the account folder goes last, once that layer has shut down.
        KyShippedLevelFlowTest<KyLocalSessionNet>::TearDown();
        PlatformOnline::Shutdown();
        std::filesystem::remove_all(m_onlineFolder);
    }
    std::string m_onlineFolder;
    // When asked, the seated player's alien is kept in health at every tick:
    // the level's enemies (drawn from the run's seed) would otherwise kill it
    // now and then while a test looks at its moves.
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        return RunPlayedTicksUntil(
            [&] {
                // The player and its health component are looked up again at each call, so nothing
                // happens while there is no player entity, as in the menus. Health is filled
                // before the condition is evaluated, so the condition sees the restored value.
                if (m_keepPlayerInHealth)
                    if (KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get())
                        if (auto* health = player->GetComponent<KyHealthComponent>())
                            health->SetHealth(health->GetMaxHealth());
                return done();
            },
            maxTicks);
    }
    // Off by default, since the menu tests have no need of it. The pause menu test turns it on
    // once the level runs.
    bool m_keepPlayerInHealth = false;
    void Ticks(int count)
    {
        // A condition that never holds makes RunUntil go on to its limit, so this lets exactly
        // that many ticks pass. The false it returns is expected and dropped.
        RunUntil([] { return false; }, count);
    }
    void TapSeated(uint32_t key, int held = 2)
    {
        // The key is down for `held` ticks and then up for three, so a second tap of the same key
        // is seen as a new press. One tap therefore takes five ticks by default. Sliders are moved
        // with a longer hold, such as 12 ticks.
        m_machine.keyboard.m_state.SetKey(uint8_t(key), true);
        Ticks(held);
        m_machine.keyboard.m_state.SetKey(uint8_t(key), false);
        Ticks(3);
    }
    // Static, so that the lambdas given to RunUntil can call it without capturing the fixture.
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    KyGamePreferencesManager* Preferences() const { return m_game->GetPreferencesManager(); }
    // Title, Enter to seat the keyboard player, the main menu, Options, the hub.
    void OpenHub()
    {
        ASSERT_TRUE(m_start.RunToFrontEnd());
        auto* title = dynamic_cast<KyInitialInteractiveMenu*>(Menus()->FindRegisteredMenu("InitialInteractiveMenu"));
        ASSERT_NE(title, nullptr);
        // Enter is sent only when the title has reached its sign-in state. A press before that
        // would not be the one that seats the player.
        ASSERT_TRUE(RunUntil(
            [title] {
                return KyInitialInteractiveMenuStates::IsNamed(title->GetStateName(),
                                                               KyInitialInteractiveMenuStates::kWaitingForSignIn);
            },
            600));
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        // Nobody is seated yet, so Enter goes in as a raw event of the keyboard device and not
        // through TapSeated. The arguments are scan code, flags and virtual key: flags of 0 press
        // the key, and the break flag one tick later releases it.
        keyboard->OnRawKey(0x1C, 0, kOptionsKeyEnter);
        Ticks(1);
        keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, kOptionsKeyEnter);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
        Ticks(30);
        // The seated player's own record, as their profile's load leaves it
        // (the harness has no storage to load it from).
        ASSERT_NE(SeatedId(), 0u);
        // A default-constructed record gives each test the same start, for example gore on. It is
        // stored under the id that the tests later pass to FindUserPreferences.
        const KyGamePreferences own;
        Preferences()->SetUserPreferences(SeatedId(), &own);
        // Local play has the focus; Options is the next choice.
        TapSeated(kOptionsKeyDown);
        TapSeated(kOptionsKeyEnter);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 120)) << "the main menu's Options";
        Ticks(5);
    }
    // From the hub: the entry at that place (Down that many times), then Enter.
    void OpenPage(int32_t entry, const char* name)
    {
        // The entry is counted from zero and from the focused entry, so the focus must still be on
        // the hub's first entry. Entry 0 needs no Down; entry 3 takes three and lands on the
        // fourth, the controller page.
        for (int32_t i = 0; i < entry; ++i)
            TapSeated(kOptionsKeyDown);
        TapSeated(kOptionsKeyEnter);
        ASSERT_TRUE(RunUntil([name] { return Menus()->IsMenuOnTop(name); }, 120)) << name;
        Ticks(5);
    }
    // From the hub: the controller page, its key bindings (after the layout
    // list, vibration and automatic shooting), then K captured on the Jump row.
    void CaptureKForJump()
    {
        OpenPage(3, "ControllerSettingsMenu");
        for (int32_t i = 0; i < 3; ++i)
            TapSeated(kOptionsKeyDown);
        TapSeated(kOptionsKeyEnter);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("KeyBindindsMenu"); }, 120));
        Ticks(5);
        // Menus are found by string, so the spelling has to be the one the menu is registered
        // under, here and in the wait above.
        auto* page = dynamic_cast<KyOptionsKeyBindingsMenu*>(Menus()->FindRegisteredMenu("KeyBindindsMenu"));
        ASSERT_NE(page, nullptr);
        for (int32_t i = 0; i < 4; ++i)
            TapSeated(kOptionsKeyDown);
        // Checked before Enter, because a capture started on another row would bind K to another
        // action. Four Downs from row 0 lead to row 4.
        ASSERT_EQ(page->GetList()->GetFocusedItem(0), page->GetRow(4)) << "the Jump row";
        TapSeated(kOptionsKeyEnter);
        ASSERT_TRUE(page->IsCapturing());
        // While the page is capturing it takes the key from the device's raw events, so K is
        // pressed and released through OnRawKey. The capture must be over afterwards. The pads
        // still have their old binding at this point; they change when the page is left.
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(kOptionsScanK, 0, kOptionsKeyK);
        Ticks(1);
        keyboard->OnRawKey(kOptionsScanK, PlatformKeyCodes::kRawKeyBreak, kOptionsKeyK);
        Ticks(3);
        ASSERT_FALSE(page->IsCapturing());
    }
    uint64_t SeatedId() const
    {
        // Gives 0 both when local slot 0 has no user and when the user has no platform id. Tests
        // therefore assert a non-zero id before they store a record under it.
        uint64_t id = 0;
        const KyGameSessionManagerBase* sessions = m_game->GetSessionManager();
        const KyGameUserBase* user = sessions->GetLocalGameUser(0);
        return user != nullptr && sessions->GetPlatformUserId(user, id) ? id : 0;
    }
};

TEST_F(KyOptionsFlowTest, GoreSwitchedOffOnTheGameplayPageReachesTheUsersRecordAndItsPreferencesDocument)
{
    OpenHub();
    OpenPage(0, "GameplaySettingsMenu");
    // Enter toggles the focused entry, so the test needs gore on beforehand: one press then takes
    // it from 1 to 0. The gore entry has the focus when the page opens, which is why there is no
    // Down.
    ASSERT_EQ(Preferences()->GetSharedPreferences().m_gore, 1);
    TapSeated(kOptionsKeyEnter);
    Ticks(20);
    // The change arrives in two steps. The shared preferences have it while the page is still
    // open; the user's own record is looked at only after Escape has left the page.
    EXPECT_EQ(Preferences()->GetSharedPreferences().m_gore, 0) << "the change is live at once";
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60));
    // The commit stored the change in the player's own record, and the user
    // preferences document ("vykb_gup.xml") written from it reads back gore off.
    KyGamePreferences* own = Preferences()->FindUserPreferences(SeatedId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_gore, 0);
    KyStringFixed<0> document;
    ASSERT_TRUE(Preferences()->SaveUserPreferences(document, own));
    KyGamePreferences readBack;
    // The size passed is the length plus one, to count the terminating zero. The target is a fresh
    // record, so what it holds afterwards does not come from `own`.
    ASSERT_TRUE(Preferences()->LoadUserPreferences(document.CStr(), int32_t(document.Length()) + 1, &readBack));
    EXPECT_EQ(readBack.m_gore, 0);
}

TEST_F(KyOptionsFlowTest, TheMusicSliderChangesTheMusicAtTheMixer)
{
    OpenHub();
    OpenPage(2, "AudioSettingsMenu");
    auto* audio = dynamic_cast<KyOptionsAudioSettingsMenu*>(Menus()->FindRegisteredMenu("AudioSettingsMenu"));
    ASSERT_NE(audio, nullptr);
    // Read before the slider is touched. The test compares the two volumes and expects no exact
    // value, so it does not depend on how fast a held key moves the slider.
    const float before = KyAudioManager::GetInstance()->GetChannelVolume(kOptionsMusicGroup);
    for (int32_t i = 0; i < 5; ++i)
        TapSeated(kOptionsKeyDown);
    // Makes sure the five Downs ended on the music slider; otherwise Left would turn down
    // something else.
    ASSERT_EQ(audio->GetList()->GetFocusedItem(0), audio->m_music);
    TapSeated(kOptionsKeyLeft, 12);
    // Gives the lower volume time to reach the mixer before it is read again.
    Ticks(60);
    const float after = KyAudioManager::GetInstance()->GetChannelVolume(kOptionsMusicGroup);
    EXPECT_LT(after, before) << "the music is quieter at the mixer";
    EXPECT_LT(Preferences()->GetSharedPreferences().m_musicVolume, 1.0f);
}

TEST_F(KyOptionsFlowTest, VoiceChatSwitchedOffOnTheOnlinePageReachesTheUsersRecord)
{
    OpenHub();
    OpenPage(4, "OnlineSettingsMenu");
    auto* online = dynamic_cast<KyOptionsOnlineSettingsMenu*>(Menus()->FindRegisteredMenu("OnlineSettingsMenu"));
    ASSERT_NE(online, nullptr);
    // The page holds the volumes while it is open and has let them go by the time the hub is back
    // on top. Both sides are checked, this one and the one after Escape.
    EXPECT_TRUE(online->IsHoldingVolumes());
    TapSeated(kOptionsKeyDown);
    TapSeated(kOptionsKeyEnter);
    Ticks(20);
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60));
    EXPECT_FALSE(online->IsHoldingVolumes());
    const KyGamePreferences* own = Preferences()->FindUserPreferences(SeatedId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_voiceChatEnabled, 0);
}
}  // namespace

TEST_F(KyOptionsFlowTest, TheCreditsAndAttributionsOpenFromTheHubScrollAndCloseWithBack)
{
    OpenHub();
    auto* hub = dynamic_cast<KyOptionsMenu*>(Menus()->FindRegisteredMenu("OptionsMenu"));
    ASSERT_NE(hub, nullptr);
    // The place of each entry in the hub, counted from zero, with the menu it opens.
    const struct
    {
        int32_t entry;
        const char* page;
    } kPages[] = {{7, "CreditsMenu"}, {8, "AttributionsMenu"}};
    for (const auto& page : kPages)
    {
        // Steps until the wanted entry has the focus and does not count from the top, because the
        // second round starts wherever the hub's focus was left. From entry 7 one Down reaches 8;
        // from the top it takes eight, still within the limit of 12. The limit ends the loop if
        // the entry is never reached, and the assertion after it reports that.
        for (int i = 0; i < 12 && hub->GetList()->GetFocusedItem(0) != hub->GetEntry(page.entry); ++i)
            TapSeated(kOptionsKeyDown);
        ASSERT_EQ(hub->GetList()->GetFocusedItem(0), hub->GetEntry(page.entry)) << page.page;
        TapSeated(kOptionsKeyEnter);
        ASSERT_TRUE(RunUntil([&page] { return Menus()->IsMenuOnTop(page.page); }, 120)) << page.page;
        // The texts scroll by themselves, so a second of ticks has to pass before the positions
        // below can show movement.
        Ticks(60);
        // The type of the registered menu selects the checks: the credits page goes through this
        // block, the attributions page through the next one.
        if (auto* credits = dynamic_cast<KyOptionsCreditsMenu*>(Menus()->FindRegisteredMenu(page.page)))
        {
            // The shipped texts and font: every section laid out, rising.
            ASSERT_NE(credits->GetCredits(), nullptr);
            EXPECT_GT(credits->GetCredits()->GetEntryCount(), 14);
            EXPECT_GT(credits->GetCredits()->GetScrollPosition(), 0.5f);
            EXPECT_NE(credits->GetCredits()->GetLogo(), nullptr);
        }
        if (auto* notices = dynamic_cast<KyOptionsAttributionsMenu*>(Menus()->FindRegisteredMenu(page.page)))
        {
            EXPECT_GT(notices->GetTotalHeight(), 300.0f);
            EXPECT_LT(notices->GetScrollView()->GetPosition().y, 720.0f - 40.0f);
        }
        TapSeated(kOptionsKeyEscape);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60)) << page.page;
        Ticks(5);
    }
}

namespace
{
constexpr uint32_t kOptionsKeyRight = 0x27;

// Whether the pad's action is bound to the keyboard key.
bool PadBindsKey(const KyGameUserBase* user, const char* padName, const char* action, int32_t key)
{
    // Each lookup passes a null on to the next, so a missing user, pad, action or binding skips
    // the loop. The answer is then false, the same as for a key that is not bound.
    const KyBaseGamePad* pad = user != nullptr ? user->FindGamePad(padName) : nullptr;
    const KyInputAction* found = pad != nullptr ? pad->FindAction(KyHash::Compute(action)) : nullptr;
    const KyDigitalBinding* binding = found != nullptr ? pad->FindBinding(found) : nullptr;
    KyInputOrigin origin;
    // An action can have several keyboard origins. The loop asks for them by number until there is
    // no further one, filling `origin` anew each time.
    for (uint32_t n = 0; binding != nullptr && binding->DescribeNthForInputType(kInputTypeKeyboard, n, &origin); ++n)
        if (origin.m_kind == 2 && origin.m_code == key)
            return true;
    return false;
}
}  // namespace

TEST_F(KyOptionsFlowTest, JumpReboundToKOnTheKeyBindingsPageReachesThePlayersPads)
{
    OpenHub();
    CaptureKForJump();
    // An ASSERT that fails inside CaptureKForJump returns from that helper only, so the test has
    // to ask and stop here itself.
    if (HasFatalFailure())
        return;
    const KyGameUserBase* user = m_game->GetSessionManager()->GetLocalGameUser(0);
    EXPECT_FALSE(PadBindsKey(user, "DuvevGamePad", "Jump", kOptionsKeyK)) << "the pads change when the page is left";
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("ControllerSettingsMenu"); }, 60));
    const KyGamePreferences* own = Preferences()->FindUserPreferences(SeatedId());
    ASSERT_NE(own, nullptr);
    const KyControlBindingRow* jump = own->m_controls.FindRowForAction(KyHash::Compute("Jump"));
    ASSERT_NE(jump, nullptr);
    // The record is checked first, then the pad built from it. K has to replace the old key and
    // not join it, which is why space is tested as well.
    EXPECT_EQ(jump->GetSlot(0)->m_code, int32_t(kOptionsKeyK));
    EXPECT_TRUE(PadBindsKey(user, "DuvevGamePad", "Jump", kOptionsKeyK)) << "the player's pad jumps on K";
    EXPECT_FALSE(PadBindsKey(user, "DuvevGamePad", "Jump", 32)) << "space no longer jumps";
}

TEST_F(KyOptionsFlowTest, AFrameLimitChosenOnTheDisplayPageIsKeptWithoutThePopup)
{
    OpenHub();
    // The stored mode is the one the game runs in: only the limit changes.
    KySystemPreferences& system = Preferences()->GetSystemPreferences();
    system.m_windowIsFullscreen = 0;
    system.m_windowIsWindowMode = 1;
    system.m_antialiasingMode = 0;
    OpenPage(1, "VideoSettingsMenu");
    auto* page = dynamic_cast<KyOptionsVideoSettingsMenu*>(Menus()->FindRegisteredMenu("VideoSettingsMenu"));
    ASSERT_NE(page, nullptr);
    // Looks for the frame limit row, with at most four Downs so that a missing row ends in the
    // failed assertion below and not in an endless loop.
    for (int32_t i = 0; i < 4 && page->GetList()->GetFocusedItem(0) != page->m_frameRateLimit; ++i)
        TapSeated(kOptionsKeyDown);
    ASSERT_EQ(page->GetList()->GetFocusedItem(0), page->m_frameRateLimit);
    TapSeated(kOptionsKeyRight);
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60)) << "no confirmation asked";
    // `system` refers to the manager's own preferences, so the value stored on leaving the page
    // shows up here without a new lookup.
    EXPECT_EQ(system.m_maxFrameRate, 60u);
    KyStringFixed<0> document;
    ASSERT_TRUE(Preferences()->SaveSystemPreferencesXMLToString(document));
    // Cleared so that the 60 read afterwards can only have come from the document.
    system.m_maxFrameRate = 0;
    ASSERT_TRUE(Preferences()->LoadSystemPreferencesXMLFromBuffer(document.CStr(), int32_t(document.Length()) + 1));
    EXPECT_EQ(Preferences()->GetSystemPreferences().m_maxFrameRate, 60u);
}

namespace
{
// The headless engine with its null device, made once the front end runs
// and torn down after the game has stopped.
class KyOptionsDisplayFlowTest : public KyOptionsFlowTest
{
protected:
    void TearDown() override
    {
        // The game stops first because it may still use the engine. The pointer stays null if a
        // test never made an engine or its creation failed, so Destroy is skipped then. The
        // headless flag is static and outlives the test, so it is put back in either case.
        KyOptionsFlowTest::TearDown();
        if (m_engine != nullptr)
            PlatformKyEngine::Destroy();
        PlatformKyEngine::SetHeadless(false);
    }
    PlatformKyEngine* CreateEngine()
    {
        // Set before Create, so that the engine comes up with the null device.
        PlatformKyEngine::SetHeadless(true);
        KyEngineParams params;
        params.m_gameViewWidth = 1280;
        params.m_gameViewHeight = 720;
        params.m_flags = kEngineParamWindowMode;
        // Kept in the member so that TearDown can destroy it. Create can give null, so callers
        // assert the result.
        m_engine = PlatformKyEngine::Create(params);
        return m_engine;
    }
    PlatformKyEngine* m_engine = nullptr;
};
}  // namespace

TEST_F(KyOptionsDisplayFlowTest, ABorderlessModeLeftUnconfirmedIsRevertedAfterFifteenSecondsOnTheNullDevice)
{
    OpenHub();
    // Its window pass runs with every game tick here.
    PlatformKyEngine* engine = CreateEngine();
    ASSERT_NE(engine, nullptr);
    // RunUntil with the window messages pumped before each check. The mode switch and the engine's
    // answer to the popup depend on that pass, so the waits on either use this and not plain
    // RunUntil. Capturing `done` by reference is enough because RunUntil returns before the
    // caller's function object goes away.
    const auto withWindowPass = [this, engine](const std::function<bool()>& done, int maxTicks) {
        return RunUntil(
            [engine, &done] {
                engine->PumpWindowMessages();
                return done();
            },
            maxTicks);
    };
    KySystemPreferences& system = Preferences()->GetSystemPreferences();
    // The stored preferences describe a window, so the page opens on window mode, and a mode
    // stored by mistake would show up at the end.
    system.m_windowIsFullscreen = 0;
    system.m_windowIsWindowMode = 1;
    system.m_antialiasingMode = 0;
    OpenPage(1, "VideoSettingsMenu");
    auto* page = dynamic_cast<KyOptionsVideoSettingsMenu*>(Menus()->FindRegisteredMenu("VideoSettingsMenu"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeWindow);
    // Borderless lies two steps to the right of window, with one mode between them.
    TapSeated(kOptionsKeyRight);
    TapSeated(kOptionsKeyRight);
    ASSERT_EQ(page->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeBorderless);
    TapSeated(kOptionsKeyEscape);
    // No wait is needed: the ticks inside TapSeated are enough for the popup to open. It opens in
    // place of the hub because the window mode was changed.
    ASSERT_TRUE(Menus()->IsMenuOnTop("VideoConfirmMenu"));
    EXPECT_TRUE(withWindowPass([engine] { return (engine->GetWindowState() & kWindowFullscreen) != 0; }, 30))
        << "the borderless mode is switched to";
    // Nobody keeps it: after its countdown the popup asks for the window back
    // and closes on the engine's answer.
    EXPECT_FALSE(withWindowPass([] { return !Menus()->IsMenuOnTop("VideoConfirmMenu"); }, 14 * 60));
    // The two waits enclose the countdown. At 60 ticks a second the popup must still be up after
    // 14 * 60 = 840 ticks and must be gone within 3 * 60 = 180 more. Fifteen seconds falls between
    // them, with room for the ticks already spent on the mode switch.
    EXPECT_TRUE(withWindowPass([] { return Menus()->IsMenuOnTop("VideoSettingsMenu"); }, 3 * 60));
    EXPECT_EQ(engine->GetWindowState() & kWindowFullscreen, 0u) << "the window is back";
    EXPECT_EQ(system.m_windowIsFullscreen, 0) << "nothing was stored";
    // The page's own choice has gone back as well, so the next Escape finds nothing to confirm and
    // leads straight to the hub.
    EXPECT_EQ(page->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeWindow);
    TapSeated(kOptionsKeyEscape);
    EXPECT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60));
}

namespace
{
// Whether the pad's action is bound to the pad button (its bit).
bool PadBindsButton(const KyGameUserBase* user, const char* padName, const char* action, int32_t button)
{
    // Works like PadBindsKey, with the same false for anything missing, but asks for pad origins
    // and compares the button's bit.
    const KyBaseGamePad* pad = user != nullptr ? user->FindGamePad(padName) : nullptr;
    const KyInputAction* found = pad != nullptr ? pad->FindAction(KyHash::Compute(action)) : nullptr;
    const KyDigitalBinding* binding = found != nullptr ? pad->FindBinding(found) : nullptr;
    KyInputOrigin origin;
    for (uint32_t n = 0; binding != nullptr && binding->DescribeNthForInputType(kInputTypePad, n, &origin); ++n)
        if (origin.m_kind == 0 && origin.m_code == button)
            return true;
    return false;
}
constexpr int32_t kOptionsPadLeftBumper = 0x0100;
constexpr uint32_t kOptionsKeyPlus = 187;
}  // namespace

TEST_F(KyOptionsFlowTest, TheAlternateLayoutChosenOnTheControllerPagePutsJumpOnThePadsLeftBumper)
{
    OpenHub();
    OpenPage(3, "ControllerSettingsMenu");
    auto* page = dynamic_cast<KyOptionsControllerSettingsMenu*>(Menus()->FindRegisteredMenu("ControllerSettingsMenu"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetList()->GetFocusedItem(0), page->m_layout);
    const KyGameUserBase* user = m_game->GetSessionManager()->GetLocalGameUser(0);
    // Shows that the bumper did not jump under the first layout, so the result at the end is due
    // to the change.
    EXPECT_FALSE(PadBindsButton(user, "DuvevGamePad", "Jump", kOptionsPadLeftBumper));
    // One step right moves the layout list from index 0 to 1. The focus was checked above, so no
    // Down comes first. The record and the pads are read after Escape has left the page.
    TapSeated(kOptionsKeyRight);
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60));
    const KyGamePreferences* own = Preferences()->FindUserPreferences(SeatedId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_controls.m_padLayout, 1);
    EXPECT_TRUE(PadBindsButton(user, "DuvevGamePad", "Jump", kOptionsPadLeftBumper)) << "Jump is on LB";
}

TEST_F(KyOptionsDisplayFlowTest, MarginsSetOnTheScreenAdjustmentPageReachTheUsersRecord)
{
    OpenHub();
    ASSERT_NE(CreateEngine(), nullptr);
    KySystemPreferences& system = Preferences()->GetSystemPreferences();
    system.m_windowIsFullscreen = 0;
    system.m_windowIsWindowMode = 1;
    system.m_antialiasingMode = 0;
    OpenPage(1, "VideoSettingsMenu");
    auto* video = dynamic_cast<KyOptionsVideoSettingsMenu*>(Menus()->FindRegisteredMenu("VideoSettingsMenu"));
    ASSERT_NE(video, nullptr);
    // Bounded in the same way as the search for the frame limit: at most six Downs, then the
    // assertion decides.
    for (int32_t i = 0; i < 6 && video->GetList()->GetFocusedItem(0) != video->m_adjustScreen; ++i)
        TapSeated(kOptionsKeyDown);
    ASSERT_EQ(video->GetList()->GetFocusedItem(0), video->m_adjustScreen);
    TapSeated(kOptionsKeyEnter);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("AdjustScreenMenu"); }, 120));
    auto* adjust = dynamic_cast<KyOptionsAdjustScreenMenu*>(Menus()->FindRegisteredMenu("AdjustScreenMenu"));
    ASSERT_NE(adjust, nullptr);
    // Plus held for a second narrows the picture.
    TapSeated(kOptionsKeyPlus, 60);
    // A copy, taken before Enter accepts and leaves the page, so the comparison below does not
    // depend on what the page holds later.
    const KyOptionsAdjustScreenMenu::Margins chosen = adjust->GetMargins();
    // Without these two checks the test would also pass if Plus did nothing, since zero margins
    // would match a record of zeros.
    EXPECT_GT(chosen.m_left, 0.0f);
    EXPECT_GT(chosen.m_top, 0.0f);
    TapSeated(kOptionsKeyEnter);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("VideoSettingsMenu"); }, 60)) << "accept leaves the page";
    const KyGamePreferences* own = Preferences()->FindUserPreferences(SeatedId());
    ASSERT_NE(own, nullptr);
    EXPECT_FLOAT_EQ(own->m_viewportAdjustPadLeft, chosen.m_left);
    EXPECT_FLOAT_EQ(own->m_viewportAdjustPadTop, chosen.m_top);
    EXPECT_FLOAT_EQ(own->m_viewportAdjustPadRight, chosen.m_right);
    EXPECT_FLOAT_EQ(own->m_viewportAdjustPadBottom, chosen.m_bottom);
}

namespace
{
// The audio manager started before the game (mixing only when the test
// mixes), so that the start-up reads the shipped sound banks into it.
class KyOptionsAudioFlowTest : public KyOptionsFlowTest
{
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, because the start-up reads the sound banks into a
        // manager that is already running.
        ASSERT_TRUE(KyAudioManager::GetInstance()->Initialize(false));
        KyOptionsFlowTest::SetUp();
    }
    void TearDown() override
    {
        // The game goes down while the audio manager still exists, and only then is audio stopped.
        KyOptionsFlowTest::TearDown();
        KyStopAudio();
    }
    // The energy of some frames of the mixer's output.
    static double Loudness(int32_t frames)
    {
        // Two samples per frame, so 2400 frames fill 4800 floats. Squaring keeps positive and
        // negative samples from cancelling out, so the sum is zero only if each sample is exactly
        // zero.
        std::vector<float> out(size_t(frames) * 2);
        KyAudioManager::GetInstance()->GetPlatformAudio()->GetMixer()->Mix(out.data(), frames);
        double sum = 0.0;
        for (const float sample : out)
            sum += double(sample) * double(sample);
        return sum;
    }
};
}  // namespace

TEST_F(KyOptionsAudioFlowTest, ReleasingTheEffectsSliderPlaysTheTestSoundThroughTheMixer)
{
    OpenHub();
    OpenPage(2, "AudioSettingsMenu");
    auto* page = dynamic_cast<KyOptionsAudioSettingsMenu*>(Menus()->FindRegisteredMenu("AudioSettingsMenu"));
    ASSERT_NE(page, nullptr);
    for (int32_t i = 0; i < 2; ++i)
        TapSeated(kOptionsKeyDown);
    ASSERT_EQ(page->GetList()->GetFocusedItem(0), page->m_effects);
    // No test sound exists until the slider has been used, so the one found below comes from this
    // key press.
    ASSERT_TRUE(page->GetTestSound().IsEmpty());
    // The hold moves the slider and the release at the end of the tap starts the sound, so it can
    // be checked straight away.
    TapSeated(kOptionsKeyLeft, 12);
    KyAudioManager* audio = KyAudioManager::GetInstance();
    ASSERT_FALSE(page->GetTestSound().IsEmpty());
    EXPECT_TRUE(audio->IsSoundPlaying(page->GetTestSound()));
    // The menu's own sounds silenced, the mixer's output is the test sound:
    // it is heard, and stopping it leaves silence.
    for (int32_t channel = 0; channel < kAudioChannelCount; ++channel)
        if (channel != KyOptionsAudioSettingsMenu::kTestSoundGroup)
            audio->SetChannelVolume(channel, 0.0f);
    // No game ticks run from here on, so the test updates the manager itself. This carries the
    // channel volumes to the mixer before it is asked for output, and the later call does the same
    // for the stop.
    audio->Update(1.0f / 60.0f);
    EXPECT_GT(Loudness(2400), 0.0) << "the test sound is heard";
    audio->StopSound(page->GetTestSound());
    audio->Update(1.0f / 60.0f);
    EXPECT_EQ(Loudness(2400), 0.0) << "nothing else sounds";
}

TEST_F(KyOptionsFlowTest, JumpReboundToKFromThePauseMenuMakesKJumpInTheLevel)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(RunUntil([&] { return InRunLevel(); }, 3000));
    m_keepPlayerInHealth = true;
    Ticks(120);
    ASSERT_NE(SeatedId(), 0u);
    // This test does not go through OpenHub, so it stores the default record itself. K is then
    // unbound at the start.
    const KyGamePreferences fresh;
    Preferences()->SetUserPreferences(SeatedId(), &fresh);
    // How far the player's alien leaves its place while K is held.
    const auto riseOnK = [this] {
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        // A negative result means there was no player. It cannot be confused with 0, which means
        // the player was there and did not move.
        if (player == nullptr)
            return -1.0f;
        // A second without input lets an earlier movement die down before the resting height is
        // taken.
        Ticks(60);
        const float rest = player->GetPosition().y;
        float furthest = 0.0f;
        m_machine.keyboard.m_state.SetKey(uint8_t(kOptionsKeyK), true);
        for (int32_t tick = 0; tick < 40; ++tick)
        {
            Ticks(1);
            // K went down before the loop and comes up after the tick numbered 10, so it is held
            // for 11 ticks. The remaining 29 follow the rest of the jump, and the largest distance
            // from the resting height is kept.
            if (tick == 10)
                m_machine.keyboard.m_state.SetKey(uint8_t(kOptionsKeyK), false);
            furthest = std::max(furthest, std::fabs(player->GetPosition().y - rest));
        }
        m_machine.keyboard.m_state.SetKey(uint8_t(kOptionsKeyK), false);
        return furthest;
    };
    const float before = riseOnK();
    ASSERT_GE(before, 0.0f) << "the player's alien is in the level";
    // The two bounds lie well apart: less than 0.05 counts as standing still, more than 0.3 after
    // the rebinding counts as a jump. Small movements at rest do not decide the result.
    EXPECT_LT(before, 0.05f) << "K does nothing yet";

    // Pause, Options, the controller page, its key bindings, Jump takes K.
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuActive("PauseMenu"); }, 60));
    TapSeated(kOptionsKeyDown);
    TapSeated(kOptionsKeyDown);
    TapSeated(kOptionsKeyEnter);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 120)) << "the pause menu's Options";
    Ticks(5);
    // The hub has just opened with the focus on its first entry, which OpenPage inside this helper
    // relies on.
    CaptureKForJump();
    if (HasFatalFailure())
        return;
    // Back out of the bindings, the controller page and the hub, then resume.
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("ControllerSettingsMenu"); }, 60));
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("OptionsMenu"); }, 60));
    TapSeated(kOptionsKeyEscape);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PauseMenu"); }, 60));
    TapSeated(kOptionsKeyEscape);
    // Both conditions matter: K can only move the player when the game is no longer paused and the
    // pause menu has stopped being active.
    ASSERT_TRUE(RunUntil([this] { return !m_game->IsGamePaused() && !Menus()->IsMenuActive("PauseMenu"); }, 240))
        << "the level runs again";
    Ticks(30);
    EXPECT_GT(riseOnK(), 0.3f) << "K jumps the player";
}
