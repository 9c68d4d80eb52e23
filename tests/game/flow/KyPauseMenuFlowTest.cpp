// The pause menu in the running city, played headless by one keyboard
// player: a pause press (or a window that loses its focus) opens it with
// Resume focused, accept on Resume, back and start close it and the level runs
// on after the resume fade; Leave offers its ways out behind yes/no questions
// of the prompt menu; and a pause never waits on a menu nobody can close.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLogManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/media/KyAudioManager.h"
#include "game/flow/KyGameStates.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelUtils.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyLeaveMenuItem.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPauseMenuMiniMap.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPromptMenu.h"
#include "game/menus/guide/KyGuideMannequin.h"
#include "game/menus/guide/KyGuideMenu.h"
#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"
#include "game/menus/guide/KyGuideMenuItemTabWeapons.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "game/online/KyNetworkPauseSync.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
constexpr uint8_t kPauseFlowKeyEnter = 0x0D;
constexpr uint8_t kPauseFlowKeyEscape = 0x1B;
constexpr uint8_t kPauseFlowKeyPause = 0x13;
constexpr uint8_t kPauseFlowKeyUp = 0x26;
constexpr uint8_t kPauseFlowKeyDown = 0x28;
constexpr uint8_t kPauseFlowKeyF1 = 0x70;
constexpr uint8_t kPauseFlowKeyPageDown = 0x22;

// An engine for the window's focus while the game's tests run without one.
class PauseFlowEngine : public KyTestEngine
{
public:
    // The engine's constructor narrows the log to the start-up channel; the
    // tests hear every channel as before.
    PauseFlowEngine() : m_previous(s_instance)
    {
        s_instance = this;
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
    }
    ~PauseFlowEngine() override { s_instance = m_previous; }

private:
    KyEngine* m_previous;
};

class KyPauseMenuFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void EnterCity()
    {
        KyRandNumManager::GetInstance()->SetSeed(7);
        KyRandNonDetNumManager::GetInstance()->SetSeed(7);
        // The way back to the front end ends the session as the network
        // layer ends it: its players go with it.
        m_net.m_leaveEndsSession = true;
        m_game->SetStartMissionAtFrontEnd(true);
        ASSERT_TRUE(RunUntil([&] { return InRunLevel(); }, 3000));
        // The players land first; a pause then stops a level that runs.
        Ticks(120);
        ASSERT_FALSE(Paused());
    }
    bool RunUntil(const std::function<bool()>& done, int maxTicks) { return RunPlayedTicksUntil(done, maxTicks); }
    void Ticks(int count)
    {
        RunUntil([] { return false; }, count);
    }
    void Key(uint8_t key, bool down) { m_machine.keyboard.m_state.SetKey(key, down); }
    // A press of two ticks and two ticks after the release.
    void Tap(uint8_t key)
    {
        Key(key, true);
        Ticks(2);
        Key(key, false);
        Ticks(2);
    }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    static KyPauseMenu* Menu() { return dynamic_cast<KyPauseMenu*>(Menus()->FindRegisteredMenu("PauseMenu")); }
    // A line id as the prompt shows it: in the game's language.
    static std::string Text(const char* id)
    {
        const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
        const char* text = strings != nullptr ? strings->GetString(id) : nullptr;
        return text != nullptr ? text : id;
    }
    static KyPromptMenu* Prompt() { return dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu")); }
    bool Paused() const { return m_game->IsGameStateInStack(KyGameStateNames::kPause); }
    KyPauseGameState* PauseState() const
    {
        return dynamic_cast<KyPauseGameState*>(m_game->FindGameState(KyGameStateNames::kPause));
    }
    // Runs until the pause has ended; whether the resume fade was seen on the way.
    bool RunUntilResumed(bool& faded)
    {
        faded = false;
        return RunUntil(
            [&] {
                if (KyPauseGameState* state = PauseState(); state != nullptr && Paused())
                    faded = faded || state->GetResumeFade() > 0.0f;
                return !Paused();
            },
            120);
    }
    // The level runs unpaused: its frames count on.
    bool LevelRuns()
    {
        const uint32_t before = m_game->GetLevelFramesPlayed();
        Ticks(5);
        return !m_game->IsGamePaused() && m_game->GetLevelFramesPlayed() >= before + 4;
    }
    // Pauses with the keyboard's pause key and checks the opened menu.
    void PauseByKey()
    {
        Tap(kPauseFlowKeyEscape);
        ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kPause));
        ASSERT_TRUE(Menus()->IsMenuActive("PauseMenu"));
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->GetFocusedButton(0), KyPauseMenu::kButtonResume);
        EXPECT_TRUE(m_game->IsGamePaused());
        ASSERT_NE(KyAudioManager::PeekInstance(), nullptr);
        EXPECT_TRUE(KyAudioManager::PeekInstance()->IsGamePaused()) << "the game's sounds pause with it";
    }
    // Opens the leave item and moves its focus up from cancel by steps.
    void OpenLeaveAndGoUp(int steps)
    {
        for (int i = 0; i < 3; ++i)
            Tap(kPauseFlowKeyDown);  // Guide, Options, Leave
        ASSERT_EQ(Menu()->GetFocusedButton(0), KyPauseMenu::kButtonLeave);
        Tap(kPauseFlowKeyEnter);
        Ticks(20);
        ASSERT_TRUE(Menu()->IsLeaveItemVisible());
        EXPECT_EQ(Menu()->GetLeaveItem()->GetFocusedButton(0), KyLeaveMenuItem::kButtonCancel);
        for (int i = 0; i < steps; ++i)
            Tap(kPauseFlowKeyUp);
    }

    PauseFlowEngine m_engine;
};

// Accept on Resume, back and start each close the menu; the pause ends after
// the resume fade and the level runs on.
TEST_F(KyPauseMenuFlowTest, APausePressOpensTheMenuAndEachWayOfClosingItResumesTheLevel)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    const struct
    {
        const char* way;
        uint8_t key;
    } kCloses[] = {{"accept on Resume", kPauseFlowKeyEnter}, {"back", kPauseFlowKeyEscape}, {"start", kPauseFlowKeyPause}};
    for (const auto& close : kCloses)
    {
        SCOPED_TRACE(close.way);
        PauseByKey();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Menu()->GetButtonPanelFrame(), 4) << "offline, no extra choice";
        Ticks(30);
        ASSERT_TRUE(Paused()) << "the menu stays open while the player holds a device";
        // The player's card, from the level's profile.
        int32_t cards = 0;
        for (int32_t i = 0; i < KyPauseMenu::kPlayerInfoCount; ++i)
            if (const KyPlayerInfoMenuItem* card = Menu()->GetPlayerInfo(i); card != nullptr && card->GetUserIndex() >= 0)
            {
                ++cards;
                EXPECT_EQ(card->GetUserIndex(), 0);
                EXPECT_TRUE(card->IsVisible());
                EXPECT_NE(card->GetImage(), nullptr);
            }
        EXPECT_EQ(cards, 1) << "one card for the one player";
        Tap(close.key);
        bool faded = false;
        ASSERT_TRUE(RunUntilResumed(faded));
        EXPECT_FALSE(Menus()->IsMenuActive("PauseMenu"));
        EXPECT_FALSE(KyAudioManager::PeekInstance()->IsGamePaused());
        EXPECT_TRUE(faded) << "a single-player level resumes through the fade";
        EXPECT_TRUE(LevelRuns());
    }
}

// Focus lost pauses the game played here; given back, the menu still closes
// and the level ticks on (it used to stay paused for good).
TEST_F(KyPauseMenuFlowTest, AfterTheWindowLosesAndRegainsItsFocusThePauseCanEnd)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    m_engine.SetInactive(true);
    Ticks(2);
    ASSERT_TRUE(Paused());
    Ticks(10);
    m_engine.SetInactive(false);
    Ticks(5);
    ASSERT_TRUE(Menus()->IsMenuActive("PauseMenu"));
    EXPECT_EQ(Menu()->GetFocusedButton(0), KyPauseMenu::kButtonResume);
    Tap(kPauseFlowKeyEnter);
    bool faded = false;
    ASSERT_TRUE(RunUntilResumed(faded));
    EXPECT_TRUE(LevelRuns());
}

// Leave: each way out asks first; "no" leaves everything as it was. Quitting
// the game asks the engine to quit; the exit to the main menu goes through
// the loading screen to the front end's main menu, the player still seated.
TEST_F(KyPauseMenuFlowTest, TheWaysOutAskFirstAndNoChangesNothing)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    PauseByKey();
    if (HasFatalFailure())
        return;
    KyPromptMenu* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    m_start.SetAnswerPrompts(false);
    prompt->SetAnswerOnFirstTick(false);

    // Exit the game (one up from cancel, above quit to the main menu): no.
    OpenLeaveAndGoUp(2);
    ASSERT_EQ(Menu()->GetLeaveItem()->GetFocusedButton(0), KyLeaveMenuItem::kButtonExitToDesktop);
    Tap(kPauseFlowKeyEnter);
    Ticks(20);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_EQ(prompt->GetLineCount(), 4);
    EXPECT_EQ(std::string(prompt->GetLine(0)), Text("ksiConfirmExitInLevel1"));
    EXPECT_EQ(Text("ksiConfirmExitInLevel1"), "Exit the game?") << "the question ships in the dictionary";
    // The level's own wording, not the main menu's.
    EXPECT_EQ(std::string(prompt->GetLine(1)), "Progress in this level is lost.");
    prompt->AnswerPrompt(2);
    Ticks(2);
    EXPECT_FALSE(m_engine.IsQuitRequested());
    EXPECT_TRUE(Menu()->IsLeaveItemVisible()) << "back in the menu as it was";
    EXPECT_TRUE(Paused());

    // Quit to the main menu: no, then yes.
    Tap(kPauseFlowKeyDown);
    ASSERT_EQ(Menu()->GetLeaveItem()->GetFocusedButton(0), KyLeaveMenuItem::kButtonQuitToMainMenu);
    Tap(kPauseFlowKeyEnter);
    Ticks(20);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_EQ(std::string(prompt->GetLine(0)), Text("ksiConfirmExitToMainMenu1"));
    prompt->AnswerPrompt(2);
    Ticks(2);
    EXPECT_EQ(Menu()->GetExitUser(), -1);
    EXPECT_FALSE(Menu()->IsRemoteSyncRunning());
    EXPECT_TRUE(Paused());
    Tap(kPauseFlowKeyEnter);
    Ticks(20);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    ASSERT_NE(users, nullptr);
    const PlatformUser* person =
        users->GetLocalGameUser(0) != nullptr ? users->GetLocalGameUser(0)->GetPlatformUser() : nullptr;
    ASSERT_NE(person, nullptr);
    prompt->AnswerPrompt(0);
    Ticks(1);
    EXPECT_TRUE(Menu()->IsRemoteSyncRunning() || m_game->GetLoadingScreen()->IsShowing());
    EXPECT_FALSE(Menu()->CloseForUser(0)) << "nobody closes the menu during the exit";
    ASSERT_TRUE(RunUntil([&] { return m_game->GetLoadingScreen()->IsShowing(); }, 60));
    ASSERT_TRUE(RunUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }, 3000))
        << "the exit reaches the front end";
    EXPECT_FALSE(Paused());
    EXPECT_FALSE(m_engine.IsQuitRequested());
    // The main menu follows, not the title: the player who quit stays seated
    // with the same person and controls the menu; nobody presses again.
    bool titleSeen = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            titleSeen = titleSeen || Menus()->IsMenuOnTop("InitialInteractiveMenu");
            return Menus()->IsMenuOnTop("MainMenu");
        },
        600))
        << "the title on top: " << Menus()->IsMenuOnTop("InitialInteractiveMenu");
    EXPECT_FALSE(titleSeen) << "the title came between";
    ASSERT_NE(users->GetLocalGameUser(0), nullptr);
    EXPECT_EQ(users->GetLocalGameUser(0)->GetPlatformUser(), person);
    EXPECT_EQ(CountSeatedLocalUsers(), 1);
    EXPECT_EQ(Menus()->GetControllingUserIndex(), 0);
    m_start.SetAnswerPrompts(true);
}

// Quit to the main menu in a mission that has a level played to its end
// behind it: the synopsis of the mission comes first, and once the player
// goes on from it the game returns to the front end (it does not quit).
TEST_F(KyPauseMenuFlowTest, QuittingToTheMainMenuWithMissionProgressShowsTheSynopsisBeforeTheFrontEnd)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
    ASSERT_NE(profile, nullptr);
    profile->m_currentMissionStats.levelsCompleted = 1;  // a level won before this one
    auto* mission = dynamic_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    ASSERT_NE(mission, nullptr);
    auto* synopsis = dynamic_cast<KyMissionSynopsisMenu*>(Menus()->FindRegisteredMenu(KyMissionSynopsisMenu::kMenuName));
    ASSERT_NE(synopsis, nullptr);
    PauseByKey();
    if (HasFatalFailure())
        return;
    OpenLeaveAndGoUp(1);
    ASSERT_EQ(Menu()->GetLeaveItem()->GetFocusedButton(0), KyLeaveMenuItem::kButtonQuitToMainMenu);
    // The confirmation answers yes on its first tick.
    Tap(kPauseFlowKeyEnter);
    bool reachedFrontEnd = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            reachedFrontEnd = reachedFrontEnd || m_game->IsTopGameState(KyGameStateNames::kFrontEnd);
            return Menus()->IsMenuActive(KyMissionSynopsisMenu::kMenuName) || reachedFrontEnd;
        },
        3000));
    ASSERT_FALSE(reachedFrontEnd) << "the synopsis comes before the front end";
    EXPECT_FALSE(Paused());
    const char* top = mission->GetSubStateName();
    EXPECT_STREQ(top != nullptr ? top : "", KyRunMissionStateNames::kExitSynopsis);
    EXPECT_EQ(synopsis->GetMode(), 2) << "the synopsis of a mission left";
    // The players go on once the screen takes accepts (the test's stand-in
    // for the seated players accepts as soon as it does).
    ASSERT_TRUE(RunUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }, 3000));
    EXPECT_FALSE(Menus()->IsMenuActive(KyMissionSynopsisMenu::kMenuName));
    EXPECT_FALSE(m_engine.IsQuitRequested()) << "quitting to the main menu never quits the game";
    EXPECT_FALSE(m_game->IsQuitPending());
}

TEST_F(KyPauseMenuFlowTest, AYesToExitTheGameQuits)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    PauseByKey();
    if (HasFatalFailure())
        return;
    OpenLeaveAndGoUp(2);
    ASSERT_EQ(Menu()->GetLeaveItem()->GetFocusedButton(0), KyLeaveMenuItem::kButtonExitToDesktop);
    // The prompt on this branch answers yes on its first tick.
    Tap(kPauseFlowKeyEnter);
    ASSERT_TRUE(RunUntil([&] { return m_engine.IsQuitRequested(); }, 60));
}

// While leaving the level costs heart items, the question names the penalty.
TEST_F(KyPauseMenuFlowTest, ThePenaltyWordingShowsWhenLeavingCostsHeartItems)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(KyLevelUtils::IsExitLevelPenaltyActive()) << "the city's objective runs";
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
    ASSERT_NE(profile, nullptr);

    PauseByKey();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(Menu()->IsExitPenaltyApplicable()) << "no heart items yet";
    KyPromptMenu* prompt = Prompt();
    m_start.SetAnswerPrompts(false);
    prompt->SetAnswerOnFirstTick(false);
    OpenLeaveAndGoUp(1);
    ASSERT_EQ(Menu()->GetLeaveItem()->GetFocusedButton(0), KyLeaveMenuItem::kButtonQuitToMainMenu);
    Tap(kPauseFlowKeyEnter);
    Ticks(20);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_EQ(std::string(prompt->GetLine(0)), Text("ksiConfirmExitToMainMenu1")) << "no penalty: the plain question";

    // A heart item picked up while the plain question shows: its yes asks
    // again, now with the penalty's lines.
    KyInventoryItem heart;
    heart.InitPickupItem(KyLootPickupItemData(), 1);
    heart.SetUniqueId(int32_t(profile->GetCollectedItemInventory().NextItemId()));
    ASSERT_TRUE(profile->GetCollectedItemInventory().AddHeartPickup(heart));
    ASSERT_TRUE(Menu()->IsExitPenaltyApplicable());
    prompt->AnswerPrompt(0);
    Ticks(2);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu")) << "the yes asked again instead of leaving";
    // Five penalty lines, as many as the prompt holds.
    EXPECT_EQ(prompt->GetLineCount(), std::min<int32_t>(KyPauseMenu::kPenaltyLines, KyPromptMenu::kMaxLines));
    EXPECT_EQ(std::string(prompt->GetLine(0)), Text("ksiConfirmExitLevelPenalty1")) << "no permadeath: the plain penalty lines";
    EXPECT_FALSE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    prompt->AnswerPrompt(2);
    m_start.SetAnswerPrompts(true);
}

// Closing the window in a level pauses with the exit-game question at once:
// no plays on (the pause menu closes with it), yes quits.
TEST_F(KyPauseMenuFlowTest, ClosingTheWindowInALevelAsksBeforeQuitting)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyPromptMenu* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    m_start.SetAnswerPrompts(false);
    prompt->SetAnswerOnFirstTick(false);
    m_game->HandleCloseRequest();
    Ticks(2);
    ASSERT_TRUE(Paused());
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_EQ(std::string(prompt->GetLine(0)), Text("ksiConfirmExitInLevel1"));
    EXPECT_FALSE(m_engine.IsQuitRequested());
    prompt->AnswerPrompt(2);
    bool faded = false;
    ASSERT_TRUE(RunUntilResumed(faded)) << "no: the pause menu closes with the question";
    EXPECT_TRUE(LevelRuns());
    EXPECT_FALSE(m_engine.IsQuitRequested());

    m_game->HandleCloseRequest();
    Ticks(2);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    prompt->AnswerPrompt(0);
    EXPECT_TRUE(m_engine.IsQuitRequested());
    m_start.SetAnswerPrompts(true);
}

// Online, a pause opens this machine's menu but does not stop the session:
// the other machine plays on, so the level ticks on under the menu, and
// closing the menu resumes at once, without the single-player fade.
TEST_F(KyPauseMenuFlowTest, OnlineAPauseOpensTheMenuWhileTheSessionPlaysOn)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    m_net.m_inSession = 1;
    KyFakeNetPlayer* remote = m_net.AddRemotePlayer();
    Ticks(10);
    ASSERT_TRUE(m_game->IsNetworkSessionActive());
    // The session pauses only while every machine is paused: the other
    // machine's pause alone stops nothing here.
    const auto report = [&](bool paused) {
        uint8_t message[KyNetworkPauseSync::kPauseMessageSize];
        KyNetworkPauseSync::WriteMessage(message, paused);
        m_game->GetSessionManager()->NotifyDataReceived(remote, m_net.GetPlayer(0), message, sizeof(message));
        Ticks(3);
    };
    report(true);
    EXPECT_FALSE(m_game->IsGamePaused()) << "only the other machine paused";
    report(false);
    Tap(kPauseFlowKeyEscape);
    ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kPause));
    ASSERT_TRUE(Menus()->IsMenuActive("PauseMenu"));
    EXPECT_FALSE(m_game->IsGamePaused()) << "one machine's pause is not the session's";
    EXPECT_STREQ(Menu()->GetJoinCodeText(), "") << "a session without a join code";
    auto* session = static_cast<KyGameSessionManager*>(m_game->GetSessionManager());
    ASSERT_NE(session->GetProperties(), nullptr);
    session->OnJoinCodeAssigned(4242, session->GetProperties());
    Ticks(2);
    char code[KyGameSessionUtils::kJoinCodeLength + 1] = {};
    ASSERT_TRUE(KyGameSessionUtils::EncodeJoinCode(4242, code));
    EXPECT_STREQ(Menu()->GetJoinCodeText(), code) << "the menu shows the session's join code";
    const uint32_t before = m_game->GetLevelFramesPlayed();
    Ticks(30);
    EXPECT_GE(m_game->GetLevelFramesPlayed(), before + 25) << "the level runs on under the menu";
    report(true);
    EXPECT_TRUE(m_game->IsGamePaused()) << "both machines paused";
    report(false);
    EXPECT_FALSE(m_game->IsGamePaused()) << "the other machine plays again";
    Tap(kPauseFlowKeyEscape);
    bool faded = false;
    ASSERT_TRUE(RunUntilResumed(faded));
    EXPECT_FALSE(faded) << "network play resumes without the fade";
    m_net.m_inSession = 0;
}

// A client that comes into a level its session has paused pauses with it,
// once: closed, the menu does not come back while the session stays paused.
TEST_F(KyPauseMenuFlowTest, AClientInAPausedSessionPausesOnce)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    // This machine joined another's session, which the host reports paused.
    m_net.m_inSession = 1;
    KyFakeNetPlayer* host = m_net.AddRemotePlayer();
    host->m_host = true;
    static_cast<KyFakeNetPlayer*>(m_net.GetPlayer(0))->m_host = false;
    m_net.m_hostPlayer = host;
    ASSERT_FALSE(m_game->GetSessionManager()->IsNetworkHost());
    m_game->GetSessionManager()->SetSessionPaused(true);
    ASSERT_TRUE(RunUntil([&] { return Paused(); }, 10));
    EXPECT_TRUE(Menus()->IsMenuActive("PauseMenu"));
    Ticks(10);
    Tap(kPauseFlowKeyEscape);
    ASSERT_TRUE(RunUntil([&] { return !Paused(); }, 60));
    Ticks(60);
    EXPECT_FALSE(Paused()) << "the session's pause opens the menu once";
    m_game->GetSessionManager()->SetSessionPaused(false);
    m_net.m_inSession = 0;
}

// A menu that a player cannot close (an empty menu under the pause menu's
// name) does not hold the game: the pause ends and says why once.
TEST_F(KyPauseMenuFlowTest, APauseMenuWithNothingToChooseDoesNotHoldThePause)
{
    KyCapturingLogListener log;
    EnterCity();
    if (HasFatalFailure())
        return;
    Menus()->UnRegisterMenu("PauseMenu");
    ASSERT_TRUE(Menus()->RegisterMenu("PauseMenu", new KyEmptyMenu(nullptr, nullptr), 0));
    for (int pause = 0; pause < 2; ++pause)
    {
        Key(kPauseFlowKeyEscape, true);
        ASSERT_TRUE(RunUntil([&] { return Paused(); }, 5)) << "the press pauses";
        Key(kPauseFlowKeyEscape, false);
        bool faded = false;
        ASSERT_TRUE(RunUntilResumed(faded));
        EXPECT_TRUE(LevelRuns());
    }
    EXPECT_EQ(log.Count("The pause menu has nothing a player can choose"), 2) << "once per pause";
}
// The pause menu's Guide opens the real guide over it; in a running level the
// run-mission state answers that the guide may not be edited; Back returns to
// the pause menu.
TEST_F(KyPauseMenuFlowTest, TheGuideOpensFromThePauseMenuReadOnlyInALevel)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    PauseByKey();
    if (HasFatalFailure())
        return;
    Tap(kPauseFlowKeyDown);
    ASSERT_EQ(Menu()->GetFocusedButton(0), KyPauseMenu::kButtonGuide);
    Tap(kPauseFlowKeyEnter);
    Ticks(20);  // the button's press plays before the page opens
    auto* guide = dynamic_cast<KyGuideMenu*>(Menus()->FindRegisteredMenu(KyGuideMenu::kMenuName));
    ASSERT_NE(guide, nullptr) << "the guide is a real menu, not an empty page";
    ASSERT_TRUE(Menus()->IsMenuActive(KyGuideMenu::kMenuName));
    EXPECT_FALSE(guide->IsEditAllowed()) << "claiming waits for the setup, node map and lockbox states";
    ASSERT_NE(guide->GetGuideClip(), nullptr) << "the shipped guide clip is drawn";
    EXPECT_EQ(guide->GetCurrentTab(), 0);
    Tap(kPauseFlowKeyEscape);
    Ticks(5);
    EXPECT_FALSE(Menus()->IsMenuActive(KyGuideMenu::kMenuName));
    EXPECT_TRUE(Menus()->IsMenuActive("PauseMenu"));
}
// The guide opened over the running level dresses its alien from the
// player's character itself: the hat the character wears now (put on in the
// level, not the profile's) and the palette it was drawn with, without the
// profile's gun part. The heads tab puts the selected hat on the first hat
// part only.
TEST_F(KyPauseMenuFlowTest, TheGuideOverALevelDressesItsAlienFromThePlayersCharacter)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyEntity* character = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(character, nullptr) << "the keyboard player's alien runs in the level";
    for (const char* piece : {"duvev.hat0", "duvev.hat1", "duvev.hat2"})
    {
        KyEquipmentDisplayData worn;
        worn.attachmentName = piece;
        worn.useNamedClip = 1;
        worn.frame = 5;
        KyEntityMessage wear(KyHash::Compute("SetEquipmentDisplayInfo"));
        wear.SetArgument<const KyEquipmentDisplayData*>(&worn);
        character->HandleMessage(wear);
    }
    std::vector<KyEquipmentDisplayData> parts;
    KyEntityMessage queryParts(KyHash::Compute("QueryEquipmentDisplayInfo"));
    queryParts.SetArgument(&parts);
    character->HandleMessage(queryParts);
    KyPaletteHandle palette;
    KyEntityMessage queryPalette(KyHash::Compute("QueryPaletteHandle"));
    queryPalette.SetArgument<uint32_t>(0xFFFFFFFFu);
    queryPalette.SetResult<KyPaletteHandle*>(&palette);
    character->HandleMessage(queryPalette);
    ASSERT_FALSE(parts.empty());
    ASSERT_NE(palette.paletteHash, 0u) << "the alien was drawn in a palette of its group";

    PauseByKey();
    if (HasFatalFailure())
        return;
    Tap(kPauseFlowKeyDown);
    Tap(kPauseFlowKeyEnter);
    Ticks(20);
    auto* guide = dynamic_cast<KyGuideMenu*>(Menus()->FindRegisteredMenu(KyGuideMenu::kMenuName));
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(Menus()->IsMenuActive(KyGuideMenu::kMenuName));
    // The right trigger (page down on the keyboard) from weapons to heads.
    for (int tab = 0; tab < 5; ++tab)
        Tap(kPauseFlowKeyPageDown);
    ASSERT_EQ(guide->GetCurrentTab(), 5);
    const auto* weapons = dynamic_cast<const KyGuideMenuItemTabWeapons*>(guide->GetTab(0));
    ASSERT_NE(weapons, nullptr);
    const KyGuideMannequin_Duvev* armed = weapons->GetMannequin();
    ASSERT_NE(armed, nullptr);
    ASSERT_EQ(armed->GetParts().size(), parts.size()) << "the character's own parts, not the profile's four";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_STREQ(armed->GetParts()[i].attachmentName.CStr(), parts[i].attachmentName.CStr()) << i;
        EXPECT_EQ(armed->GetParts()[i].frame, 5) << "the hat worn now, piece " << i;
    }
    EXPECT_EQ(armed->GetPaletteGroup(), palette.groupHash);
    EXPECT_EQ(armed->GetPaletteKey(), palette.paletteHash);
    const auto* heads = dynamic_cast<const KyGuideMenuItemTabHeads*>(guide->GetTab(5));
    ASSERT_NE(heads, nullptr);
    const KyGuideMannequin_Duvev* alien = heads->GetMannequin();
    ASSERT_NE(alien, nullptr);
    ASSERT_EQ(alien->GetParts().size(), parts.size());
    ASSERT_NE(heads->GetItem(0), nullptr) << "the default hat, seen";
    EXPECT_EQ(alien->GetParts()[0].frame, heads->GetEntries()[0].frame) << "the selected hat on the first piece";
    EXPECT_EQ(alien->GetParts()[1].frame, 5);
    EXPECT_EQ(alien->GetParts()[2].frame, 5);
    EXPECT_EQ(alien->GetPaletteKey(), palette.paletteHash);
    EXPECT_EQ(heads->GetUserPalette().second, palette.paletteHash) << "the head cells share the alien's palette";
    EXPECT_EQ(heads->GetCellPreview(0)->GetPaletteKey(), palette.paletteHash);
    Tap(kPauseFlowKeyEscape);
    Ticks(5);
    EXPECT_TRUE(Menus()->IsMenuActive("PauseMenu"));
}
// The report form's key in a level pauses the game with the form open over
// the pause menu; leaving the form goes back to the pause menu.
TEST_F(KyPauseMenuFlowTest, TheFeedbackKeyInALevelOpensTheReportFormOverThePauseMenu)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    Tap(kPauseFlowKeyF1);
    Ticks(3);
    ASSERT_TRUE(Paused());
    EXPECT_TRUE(Menus()->IsMenuActive("PauseMenu"));
    EXPECT_TRUE(Menus()->IsMenuOnTop("FeedbackMenu")) << "the form opens over the pause menu";
}

// In a level the pause menu's minimap shows the game's own node-map summary
// on the host's playlist: a block per cell, the players' alien on their cell.
TEST_F(KyPauseMenuFlowTest, InALevelThePauseMenusMinimapShowsTheGamesNodeMap)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
    const KyLevelPlaylist* playlist = m_game->GetCurrentLevelPlaylist();
    ASSERT_NE(profile, nullptr);
    ASSERT_NE(playlist, nullptr);
    profile->GetNodeMapInfo().m_versionHashId = playlist->GetId();
    KyNodeMapSummary& summary = m_game->GetNodeMapSummary();
    summary.Clear();
    summary.Resize(3, 2);
    for (uint16_t& cell : summary.cells)
        cell = uint16_t(1u << 8 | 0u);
    summary.cells[6] = uint16_t(1u << 8 | 254u);
    summary.cells[4] = uint16_t(3u << 8 | 0u);
    PauseByKey();
    if (HasFatalFailure())
        return;
    const KyPauseMenu::MiniMap* map = Menu()->GetMiniMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->panel, nullptr);
    ASSERT_EQ(map->blocks.size(), 7u);
    EXPECT_STREQ(map->blocks.back()->m_name.CStr(), "hq");
    EXPECT_STREQ(map->playerCell.CStr(), "x01y01");
    EXPECT_NE(map->icon.Get(), nullptr);
    Tap(kPauseFlowKeyEscape);
    bool faded = false;
    ASSERT_TRUE(RunUntilResumed(faded));
    EXPECT_TRUE(Menu()->GetMiniMap()->blocks.empty()) << "closing the menu lets the map go";
}
}  // namespace
