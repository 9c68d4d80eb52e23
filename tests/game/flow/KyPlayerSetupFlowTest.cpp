// The player setup screen in the running game, with the real join monitor,
// users and session: a seated keyboard player readies with Enter and the
// screen is left once; its session messages as they leave this machine and
// as it takes them from a peer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItemStates.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/menus/setup/KyPlayerSetupSellButton.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "platform/window/PlatformKeyCodes.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyPromptMenu.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KySaveSlotChoiceSupport.h"
#include "tests/game/flow/KyThreadServedStorage.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
constexpr uint32_t kSetupKeyEnter = 0x0D;
constexpr uint32_t kSetupKeyEscape = 0x1B;
constexpr uint32_t kSetupKeyDown = 0x28;
constexpr uint32_t kSetupKeyPause = 0x13;

class KyPlayerSetupFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    // Profiles are read and written as the game does: the players choose
    // their save slots on the real list.
    KyThreadServedStorage m_storage;
    bool RunUntil(const std::function<bool()>& done, int maxTicks) { return RunPlayedTicksUntil(done, maxTicks); }
    void Ticks(int count)
    {
        RunUntil([] { return false; }, count);
    }
    void TapSeated(uint32_t key)
    {
        m_machine.keyboard.m_state.SetKey(uint8_t(key), true);
        Ticks(2);
        m_machine.keyboard.m_state.SetKey(uint8_t(key), false);
        Ticks(2);
    }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    // The question menu, made to wait for the player's answer instead of the test's.
    KyPromptMenu* PromptThatWaitsForItsAnswer()
    {
        m_start.SetAnswerPrompts(false);
        auto* prompt = dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu"));
        if (prompt != nullptr)
            prompt->SetAnswerOnFirstTick(false);
        return prompt;
    }
    // A key pressed on the keyboard device itself and let go a frame later.
    void TapRawKey(uint8_t scanCode, uint32_t key)
    {
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(scanCode, 0, key);
        Ticks(1);
        keyboard->OnRawKey(scanCode, PlatformKeyCodes::kRawKeyBreak, key);
    }
    static KyPlayerSetupMenu* SetupScreen()
    {
        return dynamic_cast<KyPlayerSetupMenu*>(Menus()->FindRegisteredMenu("PlayerSetupMenu"));
    }
    static void CountDone(void* self) { ++static_cast<KyPlayerSetupFlowTest*>(self)->m_done; }
    // The title's press seats the keyboard player, who takes a new profile on
    // the save-slot list; then the setup screen takes the view.
    void OpenSetupWithSeatedPlayer()
    {
        SeatPlayer();
        ShowSetupScreen();
    }
    // The player takes a new profile under the label offered, or `typed`.
    void SeatPlayer(const char* typed = nullptr)
    {
        ASSERT_TRUE(m_start.RunToFrontEnd());
        auto* title = dynamic_cast<KyInitialInteractiveMenu*>(Menus()->FindRegisteredMenu("InitialInteractiveMenu"));
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(RunUntil(
            [title] {
                return KyInitialInteractiveMenuStates::IsNamed(title->GetStateName(),
                                                               KyInitialInteractiveMenuStates::kWaitingForSignIn);
            },
            900));
        TapRawKey(0x1C, kSetupKeyEnter);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
        ASSERT_TRUE(KySaveSlotChoice::GiveTheSeatedUserANewProfile(
            m_game, 0, [this](const std::function<bool()>& done, int ticks) { return RunUntil(done, ticks); },
            typed));
        ASSERT_NE(SetupScreen(), nullptr);
        SetupScreen()->GetDoneEvent().Add(&KyPlayerSetupFlowTest::CountDone, this);
    }
    // Activated as it comes into view; one tick runs its state machine.
    void ShowSetupScreen()
    {
        KyContiguousMenu* host = KyContiguousMenu::Find(Menus());
        ASSERT_NE(host, nullptr);
        host->TransitionToScreen("PlayerSetupMenu");
        ASSERT_TRUE(RunUntil([] { return SetupScreen()->IsScreenActive(); }, 120));
        Ticks(1);
    }
    // A peer's player joins the session this machine hosts.
    KyFakeNetPlayer* HostWithPeer()
    {
        m_game->GetSessionManager()->AddLocalPlayerToSession(0);
        KyFakeNetPlayer* peer = m_net.AddRemotePlayer();
        Ticks(2);
        m_net.m_inSession = 1;
        EXPECT_NE(RemoteUser(peer), nullptr);
        return peer;
    }
    void TearDown() override
    {
        if (KyPlayerSetupMenu* setup = SetupScreen())
            setup->GetDoneEvent().Remove(&KyPlayerSetupFlowTest::CountDone, this);
        KyShippedLevelFlowTest::TearDown();
    }
    // The messages of that type this machine sent since the mark.
    std::vector<std::vector<uint8_t>> Sent(uint8_t type, size_t from = 0) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = from; i < m_net.m_sent.size(); ++i)
            if (m_net.m_sent[i].bytes.size() >= 4 && KyGameSessionMessageDefs::ReadType(m_net.m_sent[i].bytes.data()) == type)
                out.push_back(m_net.m_sent[i].bytes);
        return out;
    }
    static std::vector<uint8_t> Message(uint8_t type, std::vector<uint8_t> body)
    {
        std::vector<uint8_t> bytes(KyGameSessionMessageDefs::kHeaderSize, 0);
        bytes.insert(bytes.end(), body.begin(), body.end());
        KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, uint32_t(bytes.size()));
        return bytes;
    }
    // The game user a remote player of another machine got.
    KyGameUser* RemoteUser(const IKyNetPlayer* player) const
    {
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        return users != nullptr ? users->FindGameUserByNetworkPlayer(player) : nullptr;
    }
    int32_t IndexOf(KyGameUser* user) const
    {
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        return users != nullptr && user != nullptr ? users->GetGameUserIndex(user) : -1;
    }

    // A gun the seated player brought back, in lockbox list 0-3 of the profile.
    KyGameUserProfile* BringBackGun(int32_t list)
    {
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
        KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, list);
        if (items == nullptr)
            return nullptr;
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, "blaster");
        gun.SetUniqueId(int32_t(profile->GetInventory().NextItemId()));
        return items->AddGun(gun) ? profile : nullptr;
    }
    // Enter on the open lockbox puts it away; the setup panel is seen and takes the keys again.
    void CloseLockboxWithEnter(KyPlayerSetupMenuItem* setup, KyPlayerSetupMenuItem* lockbox)
    {
        TapSeated(kSetupKeyEnter);
        ASSERT_TRUE(RunUntil([lockbox] { return std::strcmp(lockbox->GetStateName(), "PostLockbox") == 0; }, 60));
        Ticks(2);
        EXPECT_FALSE(lockbox->IsVisible());
        EXPECT_TRUE(setup->IsVisible());
        EXPECT_TRUE(setup->IsEnabled());
    }

    int m_done = 0;
};

// The seated player's panel takes Enter as ready; with every slot passing
// (the others have no user) the screen is left once and waits idle. A back
// in the first 0.03 s after the screen came up does nothing.
TEST_F(KyPlayerSetupFlowTest, TheReadyPlayerLeavesTheScreenOnceAndAnEarlyBackDoesNothing)
{
    OpenSetupWithSeatedPlayer();
    KyPlayerSetupMenu* setup = SetupScreen();
    EXPECT_STREQ(setup->GetStateName(), "RunState");
    EXPECT_FALSE(setup->OnBack(0)) << "within 0.03 s of activation";
    EXPECT_EQ(setup->GetBackUser(), -1);
    EXPECT_FALSE(Menus()->IsMenuActive("PromptMenu"));

    // The panels' draw order: setup panels at -t(i), lockbox panels at 100 - t(i), t = (1, 2, 0, 3).
    const int32_t t[] = {1, 2, 0, 3};
    for (int32_t slot = 0; slot < KyPlayerSetupMenu::kSlotCount; ++slot)
    {
        ASSERT_NE(setup->GetPanel(slot, false), nullptr);
        EXPECT_EQ(setup->GetPanel(slot, false)->GetDepth(), -t[slot]) << slot;
        EXPECT_EQ(setup->GetPanel(slot, true)->GetDepth(), 100 - t[slot]) << slot;
        EXPECT_FALSE(setup->GetPanel(slot, true)->IsVisible());
    }
    EXPECT_EQ(setup->GetPanel(0, false)->GetUserIndex(), 0);
    EXPECT_EQ(setup->GetPanel(1, false)->GetUserIndex(), -1);
    EXPECT_STREQ(setup->GetPanel(1, false)->GetEmptyText(), "none");

    // Not ready: the screen stays.
    Ticks(30);
    EXPECT_EQ(m_done, 0);
    EXPECT_STREQ(setup->GetStateName(), "RunState");

    // The shipped card: its ready badge shows frame 1 (none) until the player readies.
    KyMovieClipObject* card = setup->GetPanel(0, false)->GetCard()->GetClip();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->GetChildByPath("ready").IsValid());
    EXPECT_EQ(card->GetChildByPath("ready").GetCurrentFrame(), 1);
    for (const char* clip : {"ui.playersetup.background", "ui.postgame.lockbox.bg", "ui.postrun.bg"})
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(clip)) << clip;

    // The gear page starts on the gun; down, down, down reaches the ready button.
    KyPlayerSetupMenuItem* panel = setup->GetPanel(0, false);
    EXPECT_STREQ(panel->GetStateName(), "SelectEquipment");
    for (int i = 0; i < 3; ++i)
        TapSeated(kSetupKeyDown);
    EXPECT_EQ(panel->GetState<KyPlayerSetupMenuItem::SelectEquipmentStateV2>("SelectEquipment")->GetSelected(),
              KyPlayerSetupMenuItem::kSlotReady);
    TapSeated(kSetupKeyEnter);
    EXPECT_STREQ(panel->GetStateName(), "Ready");
    EXPECT_TRUE(setup->IsUserReady(0));
    EXPECT_TRUE(panel->HasReadyMark());
    EXPECT_EQ(card->GetChildByPath("ready").GetCurrentFrame(), 2);
    ASSERT_TRUE(RunUntil([this] { return m_done != 0; }, 10));
    EXPECT_STREQ(setup->GetStateName(), "IdleState");
    Ticks(60);
    EXPECT_EQ(m_done, 1) << "left once";
}

// The seated player's card is named by the label the player gave the
// profile, as the staging and pause cards are, not by the seat's name.
TEST_F(KyPlayerSetupFlowTest, ThePlayersCardShowsTheProfilesOwnName)
{
    SeatPlayer("Zed");
    ShowSetupScreen();
    EXPECT_STREQ(SetupScreen()->GetPanel(0, false)->GetUserName(), "Zed");
}

// Back on the gear page of a player who came from elsewhere than the node
// map asks to go to the main menu; the screen stays while it asks. (Back
// out of "Ready" is the panel's own: tests_game_menus.)
TEST_F(KyPlayerSetupFlowTest, BackOnTheGearPageAsksToLeave)
{
    OpenSetupWithSeatedPlayer();
    KyPlayerSetupMenu* setup = SetupScreen();
    Ticks(5);
    KyPlayerSetupMenuItem* panel = setup->GetPanel(0, false);
    EXPECT_STREQ(panel->GetStateName(), "SelectEquipment");
    EXPECT_EQ(panel->GetNotFromNodeMap(), 1);
    ASSERT_TRUE(setup->OnBack(0));
    EXPECT_EQ(setup->GetBackUser(), 0);
    EXPECT_TRUE(Menus()->IsMenuActive("PromptMenu")) << "asks before leaving";
    Ticks(30);
    EXPECT_FALSE(setup->IsUserReady(0));
    EXPECT_EQ(m_done, 0);
}

// The messages the screen sends in a session this machine hosts with a peer:
// 127 (6 bytes: user, flags with bit 0) every 2 s for the local user, 122
// (16 bytes: the double's high word first, then its low word and the
// performance level) once a second, 124 (5 bytes) to the peer's user every
// 2 s while its profile has not arrived (lockboxes to open first), and 34
// (5 bytes) to a peer that asks to begin joining (32).
TEST_F(KyPlayerSetupFlowTest, TheHostsMessagesLeaveWithTheirSizesAndPaces)
{
    SeatPlayer();
    KyFakeNetPlayer* peer = HostWithPeer();
    m_game->GetGamePerformance()->SetPerformance(1234.5);
    // Lockboxes to open first (mode 1): the peer's profile is asked for.
    KyPlayerSetupMenu* setup = SetupScreen();
    setup->SetEntryMode(1);
    const size_t mark = m_net.m_sent.size();
    ShowSetupScreen();
    Ticks(149);  // 2.5 s in all

    const auto statuses = Sent(127, mark);
    ASSERT_FALSE(statuses.empty());
    for (const auto& message : statuses)
    {
        ASSERT_EQ(message.size(), KyPlayerSetupMenu::kUserStatusSize);
        EXPECT_EQ(message[4], 0) << "the local user only";
        EXPECT_EQ(message[5] & 0x01, 0x01);
    }
    const auto performances = Sent(122, mark);
    ASSERT_GE(performances.size(), 2u);
    ASSERT_EQ(performances[0].size(), KyPlayerSetupMenu::kPerformanceSize);
    uint64_t bits = 0;
    const double expected = 1234.5;
    std::memcpy(&bits, &expected, sizeof(bits));
    auto word = [](const std::vector<uint8_t>& m, size_t at) {
        return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
    };
    EXPECT_EQ(word(performances[0], 4), uint32_t(bits >> 32)) << "the high word first";
    EXPECT_EQ(word(performances[0], 8), uint32_t(bits));
    EXPECT_EQ(word(performances[0], 12), m_game->GetGamePerformance()->GetPerformanceLevel());

    // The local user's panel tells the peer its gear page (126, 40 bytes).
    const auto panelStates = Sent(126, mark);
    ASSERT_FALSE(panelStates.empty());
    EXPECT_EQ(panelStates[0].size(), KyPlayerSetupMenu::kPanelStateSize);
    EXPECT_EQ(panelStates[0][4], 0) << "the host's user";
    EXPECT_EQ(KyPlayerSetupMenuItem::ReadWord(panelStates[0].data() + 8), KyHash("SelectEquipment").GetValue());
    EXPECT_EQ(panelStates[0][5], KyPlayerSetupMenuItem::kSlotGun) << "the cursor";

    const auto requests = Sent(124, mark);
    ASSERT_EQ(requests.size(), 2u) << "at once, then 2 s later";
    EXPECT_EQ(requests[0].size(), KyPlayerSetupMenu::kProfileRequestSize);
    EXPECT_STREQ(setup->GetStateName(), "ExchangeProfilesOnEntryState");

    // A peer asks to begin joining: the host answers it alone with 34.
    const size_t beforeJoin = m_net.m_sent.size();
    const std::vector<uint8_t> ask = Message(32, {0});
    EXPECT_TRUE(setup->OnRequestBeginJoinMessage(ask.data(), peer));
    const auto answers = Sent(34, beforeJoin);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].size(), KyPlayerSetupMenu::kJoinAnswerSize);
    EXPECT_EQ(answers[0][4], 0);
    EXPECT_EQ(m_net.m_sent.back().receiver, peer);
}

// What a peer sends is taken only where it may speak: a performance value
// must be finite and in range, a panel state or a status only for a user of
// the sender's machine and of the four panels.
TEST_F(KyPlayerSetupFlowTest, APeersMessagesAreTakenOnlyForItsOwnUsersAndInRange)
{
    SeatPlayer();
    KyFakeNetPlayer* peer = HostWithPeer();
    ShowSetupScreen();
    KyPlayerSetupMenu* setup = SetupScreen();
    const int32_t remote = IndexOf(RemoteUser(peer));
    ASSERT_GE(remote, 0);
    ASSERT_LT(remote, 4);

    KyGamePerformance* performance = m_game->GetGamePerformance();
    performance->SetPerformance(10.0);
    auto performanceMessage = [](double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        const uint32_t high = uint32_t(bits >> 32);
        const uint32_t low = uint32_t(bits);
        return Message(122, {uint8_t(high), uint8_t(high >> 8), uint8_t(high >> 16), uint8_t(high >> 24),
                             uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16), uint8_t(low >> 24), 1, 0, 0, 0});
    };
    struct Case
    {
        double value;
        double taken;
    };
    const Case cases[] = {
        {500.25, 500.25},
        {std::numeric_limits<double>::quiet_NaN(), 500.25},
        {std::numeric_limits<double>::infinity(), 500.25},
        {-1.0, 500.25},
        {KyPlayerSetupMenu::kMaxPerformance * 2.0, 500.25},
        {0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> message = performanceMessage(c.value);
        setup->OnSessionMessage(122, message.data(), peer);
        EXPECT_EQ(performance->GetPerformance(), c.taken) << c.value;
    }

    // Panel states (126, 40 bytes, user byte first): the peer's own user only.
    KyPlayerSetupMenuItem* panel = setup->GetPanel(remote, false);
    ASSERT_EQ(panel->GetUserIndex(), remote);
    std::vector<uint8_t> body(KyPlayerSetupMenu::kPanelStateSize - 4, 0);
    KyPlayerSetupMenuItem::WriteWord(body.data() + 4, KyHash("ShowStats").GetValue());
    panel->SetAway(false);  // as the peer's status message says it is here
    struct StateCase
    {
        uint8_t user;
        IKyNetPlayer* from;
        uint32_t taken;
    };
    KyFakeNetPlayer stranger{&m_net.m_sent, 9, false, false};
    const StateCase states[] = {
        {uint8_t(remote), peer, 1},
        {0, peer, 1},                  // the host's own user
        {uint8_t(remote), &stranger, 1},  // another machine
        {7, peer, 1},                  // past the four panels
        {uint8_t(remote), peer, 2},
    };
    for (const StateCase& c : states)
    {
        body[0] = c.user;
        const std::vector<uint8_t> message = Message(126, body);
        setup->OnSessionMessage(126, message.data(), c.from);
        EXPECT_EQ(panel->GetReceivedStateCount(), c.taken) << int(c.user);
    }
    EXPECT_EQ(setup->GetPanel(0, false)->GetReceivedStateCount(), 0u);
    // The peer's user's panel follows its state and cursor.
    EXPECT_STREQ(panel->GetStateName(), "ShowStats");
    std::vector<uint8_t> gear(KyPlayerSetupMenu::kPanelStateSize - 4, 0);
    gear[0] = uint8_t(remote);
    gear[1] = KyPlayerSetupMenuItem::kSlotPalette;
    KyPlayerSetupMenuItem::WriteWord(gear.data() + 4, KyHash("SelectEquipment").GetValue());
    const std::vector<uint8_t> gearMessage = Message(126, gear);
    setup->OnSessionMessage(126, gearMessage.data(), peer);
    EXPECT_STREQ(panel->GetStateName(), "SelectEquipment");
    EXPECT_EQ(panel->GetState<KyPlayerSetupMenuItem::SelectEquipmentStateV2>("SelectEquipment")->GetSelected(),
              KyPlayerSetupMenuItem::kSlotPalette);
}
}  // namespace
namespace
{
// A yes/no question shows the Yes and No buttons (a glyph and its label in
// the language) at the box's anchors, fully faded in, and no OK or Cancel.
void ExpectYesAndNoButtons(KyGameMenuItemPrompt* item)
{
    const KyMovieClipRef box = item->GetRootClipItem()->GetClip()->FindDescendantBySecondName("ui.prompt.largebox.anim");
    ASSERT_TRUE(box.IsValid());
    const Math::KyVector3 origin = item->GetWorldPosition();
    const struct
    {
        int32_t button;
        bool shown;
        const char* anchor;
        const char* text;
    } rows[] = {
        {KyGameMenuItemPrompt::kButtonOk, false, "", ""},
        {KyGameMenuItemPrompt::kButtonYes, true, "yes", "Yes"},
        {KyGameMenuItemPrompt::kButtonNo, true, "no", "No"},
        {KyGameMenuItemPrompt::kButtonCancel, false, "", ""},
    };
    for (const auto& row : rows)
    {
        KyMenuItemButtonHelp* button = item->GetButton(row.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsVisible(), row.shown) << row.button;
        if (!row.shown)
            continue;
        Math::KyVector3 at;
        box.GetChild(row.anchor).GetWorldPosition(at);
        EXPECT_NEAR(button->GetPosition().x, at.x - origin.x, 0.01f) << row.anchor;
        EXPECT_NEAR(button->GetPosition().y, at.y - origin.y, 0.01f) << row.anchor;
        EXPECT_STREQ(button->GetLabel()->GetText(), row.text);
        EXPECT_FLOAT_EQ(button->GetColorTransform().m_multiply[3], 1.0f) << row.anchor;
    }
}

// The question before leaving for the main menu takes the keyboard's answer
// on any frame once its box has grown in: Escape says no and the screen
// stays, Enter says yes and the game goes back to the main menu.
TEST_F(KyPlayerSetupFlowTest, TheBackPromptTakesTheKeyboardsAnswerOnAnyFrameOnceGrownIn)
{
    OpenSetupWithSeatedPlayer();
    // The English texts as the program reads them (through the resources).
    const KyDictionary::ResourceReader previousReader = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    KyLocalizationUtils::SetLanguageId(0);
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    KyPromptMenu* prompt = PromptThatWaitsForItsAnswer();
    ASSERT_NE(prompt, nullptr);
    KyPlayerSetupMenu* setup = SetupScreen();
    Ticks(5);

    // Each answer comes a different number of frames after the box has grown
    // in (its intro is 12 frames), so no answer lands on one lucky frame.
    for (int wait : {20, 27, 33})
    {
        TapSeated(kSetupKeyEscape);
        ASSERT_EQ(setup->GetBackUser(), 0);
        ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
        Ticks(wait);
        ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu")) << "waits for its answer";
        ExpectYesAndNoButtons(prompt->GetItem());
        TapRawKey(0x01, kSetupKeyEscape);
        EXPECT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 60)) << "no after " << wait;
        EXPECT_EQ(setup->GetBackUser(), -1) << wait;
        EXPECT_TRUE(setup->IsScreenActive()) << wait;
    }

    // Yes: the screen asks its owner (the between-levels state) to leave for
    // the main menu on behalf of the user who asked.
    struct Leave
    {
        static void Note(void* self, int32_t user) { *static_cast<int32_t*>(self) = user; }
    };
    int32_t leavingUser = -1;
    setup->GetExitEvent().Add(&Leave::Note, &leavingUser);
    TapSeated(kSetupKeyEscape);
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    Ticks(40);
    TapRawKey(0x1C, kSetupKeyEnter);
    EXPECT_TRUE(RunUntil([&leavingUser] { return leavingUser == 0; }, 600)) << "yes leaves for the main menu";
    setup->GetExitEvent().Remove(&Leave::Note, &leavingUser);
    KyDictionary::SetResourceReader(previousReader);
}

// On the keyboard Escape is both back and start, and back goes first: it
// asks before leaving. The keyboard's own start is the Pause key, which
// opens the pause menu over the screen.
TEST_F(KyPlayerSetupFlowTest, OnTheKeyboardEscapeAsksToLeaveAndThePauseKeyOpensThePauseMenu)
{
    OpenSetupWithSeatedPlayer();
    ASSERT_NE(PromptThatWaitsForItsAnswer(), nullptr);
    KyPlayerSetupMenu* setup = SetupScreen();
    Ticks(5);
    TapSeated(kSetupKeyEscape);
    EXPECT_TRUE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_FALSE(Menus()->IsMenuActive("PauseMenu"));
    Ticks(40);
    TapRawKey(0x01, kSetupKeyEscape);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 60)) << "Escape says no";
    Ticks(5);
    TapSeated(kSetupKeyPause);
    EXPECT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PauseMenu"); }, 60));
    EXPECT_FALSE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_EQ(setup->GetBackUser(), -1);
}

// The Pause key opens the pause menu over the screen with the menu's own
// choices: an extra choice an earlier opening gave (the map's Change
// equipment) does not carry over. While it is open the screen is not drawn
// under its cards and panels; the Pause key closes it again and the screen
// is drawn as before.
TEST_F(KyPlayerSetupFlowTest, ThePauseKeyOpensThePauseMenuWithItsOwnChoicesOverTheScreenAndClosesIt)
{
    OpenSetupWithSeatedPlayer();
    KyPlayerSetupMenu* setup = SetupScreen();
    auto* pause = dynamic_cast<KyPauseMenu*>(Menus()->FindRegisteredMenu("PauseMenu"));
    ASSERT_NE(pause, nullptr);
    KyPauseMenu::PauseSettings earlier;
    earlier.extra.object = this;
    earlier.extra.function = [](void*, int32_t) {};
    earlier.extraLabel = KyHash::Compute("ksiChangeEquipment");
    pause->SetPauseSettings(earlier);
    Ticks(5);
    EXPECT_TRUE(setup->IsDrawn());
    TapSeated(kSetupKeyPause);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PauseMenu"); }, 60));
    EXPECT_FALSE(pause->GetPauseSettings().extra.IsSet());
    EXPECT_STREQ(pause->GetButtonSlot(KyPauseMenu::kButtonExtra), "");
    EXPECT_EQ(pause->GetButtonPanelFrame(), 4);
    EXPECT_FALSE(setup->IsDrawn());
    Ticks(40);
    TapSeated(kSetupKeyPause);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PlayerSetupMenu"); }, 60));
    EXPECT_FALSE(Menus()->IsMenuActive("PauseMenu"));
    EXPECT_TRUE(setup->IsDrawn());
    EXPECT_EQ(setup->GetBackUser(), -1);
}
}  // namespace


// The seated player opens the gun editor from the gear page and browses
// their guns on the panel's loot grid with the arrow keys: left to the
// first cell, right along the row, down into the next row; Escape closes the
// editor and empties the grid.
TEST_F(KyPlayerSetupFlowTest, TheSeatedPlayerBrowsesTheirGunsOnTheLootGrid)
{
    constexpr uint32_t kSetupKeyLeft = 0x25;
    constexpr uint32_t kSetupKeyRight = 0x27;
    OpenSetupWithSeatedPlayer();
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
    ASSERT_NE(profile, nullptr);
    KyInventory& inventory = profile->GetInventory();
    for (int i = 0; i < 6; ++i)
    {
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, "blaster");
        gun.SetUniqueId(int32_t(inventory.NextItemId()));
        ASSERT_TRUE(inventory.AddGun(gun));
    }
    KyPlayerSetupMenuItem* panel = SetupScreen()->GetPanel(0, false);
    KyPlayerSetupGridMenuItem* grid = panel->GetGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "SelectEquipment") == 0; }, 120));
    EXPECT_FALSE(grid->IsVisible());

    TapSeated(kSetupKeyEnter);  // the gear page starts on the gun
    ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "EditItem") == 0; }, 120));
    EXPECT_TRUE(grid->IsVisible());
    ASSERT_EQ(grid->GetEntryCount(), inventory.GetGunCount());
    ASSERT_GE(grid->GetEntryCount(), 7);
    for (int i = 0; i < grid->GetEntryCount(); ++i)
        TapSeated(kSetupKeyLeft);
    EXPECT_EQ(panel->GetListSelection(), 0);
    TapSeated(kSetupKeyRight);
    EXPECT_EQ(panel->GetListSelection(), 1);
    EXPECT_EQ(grid->GetSelectedIndex(), 1);
    TapSeated(kSetupKeyDown);
    EXPECT_EQ(panel->GetListSelection(), 5) << "the cell below, in rows of four";
    EXPECT_EQ(grid->GetRowOfIndex(grid->GetSelectedIndex()), 1);

    TapSeated(kSetupKeyEscape);
    ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "SelectEquipment") == 0; }, 120));
    EXPECT_EQ(grid->GetEntryCount(), 0);
    EXPECT_FALSE(grid->IsVisible());
}

// A failed mission brought loot back: the setup screen opens the player's
// lockbox panel over the setup panel in its lockbox layout, and the keys go
// to it; Enter closes it (put away, "PostLockbox") and the keys go back to
// the setup panel; closing it readies nobody.
TEST_F(KyPlayerSetupFlowTest, LootBroughtBackFromAFailedMissionOpensTheLockboxUntilEnterClosesIt)
{
    SeatPlayer();
    KyGameUserProfile* profile = BringBackGun(0);
    ASSERT_NE(profile, nullptr);
    profile->m_pendingMissionFailCollect = 1;
    ShowSetupScreen();
    KyPlayerSetupMenuItem* setup = SetupScreen()->GetPanel(0, false);
    KyPlayerSetupMenuItem* lockbox = SetupScreen()->GetPanel(0, true);
    ASSERT_TRUE(RunUntil([lockbox] { return std::strcmp(lockbox->GetStateName(), "Lockbox") == 0; }, 120));
    EXPECT_TRUE(lockbox->IsVisible());
    EXPECT_STREQ(lockbox->GetLayout(), "lockbox");
    EXPECT_EQ(lockbox->GetListEntries().size(), 1u);
    EXPECT_EQ(profile->m_pendingMissionFailCollect, 0) << "asked once";
    Ticks(2);
    EXPECT_FALSE(setup->IsVisible()) << "the lockbox panel stands in its place";
    EXPECT_EQ(lockbox->GetShownItemId(), lockbox->GetListEntries()[0].item.GetUniqueId());
    EXPECT_TRUE(lockbox->GetItemCard(0)->IsVisible()) << "the card shows the loot under the cursor";
    EXPECT_FALSE(lockbox->GetItemCard(0)->GetPreview()->IsEquipped()) << "brought back, not worn";
    EXPECT_FALSE(setup->IsEnabled());

    TapSeated(kSetupKeyDown);  // on the lockbox's list, not the gear page
    EXPECT_STREQ(setup->GetStateName(), "SelectEquipment");
    CloseLockboxWithEnter(setup, lockbox);
    EXPECT_EQ(m_done, 0);
    EXPECT_FALSE(SetupScreen()->IsUserReady(0)) << "closing the lockbox readies nobody";
}

// The seated player on the keyboard alone: puts on a spare hat, marks the
// hat taken off for sale with a tap of space, sells it by holding space
// through the coins, and readies on the ready button: the screen is left once.
TEST_F(KyPlayerSetupFlowTest, TheSeatedPlayerPutsOnAHatSellsTheOldOneWithSpaceAndReadiesOn)
{
    constexpr uint32_t kSetupKeyLeft = 0x25;
    constexpr uint32_t kSetupKeyRight = 0x27;
    constexpr uint32_t kSetupKeySpace = 0x20;
    OpenSetupWithSeatedPlayer();
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
    ASSERT_NE(profile, nullptr);
    KyInventory& inventory = profile->GetInventory();
    const int32_t oldHat = profile->GetEquippedItems().GetHatId();
    ASSERT_NE(inventory.FindHat(oldHat), nullptr) << "a new profile wears a hat";
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 2);
    hat.SetUniqueId(int32_t(inventory.NextItemId()));
    ASSERT_TRUE(inventory.AddHat(hat));
    const int32_t spare = hat.GetUniqueId();
    KyPlayerSetupMenuItem* panel = SetupScreen()->GetPanel(0, false);
    ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "SelectEquipment") == 0; }, 120));
    auto* gear = panel->GetState<KyPlayerSetupMenuItem::SelectEquipmentStateV2>("SelectEquipment");
    auto openHats = [&] {
        for (int i = 0; i < 3 && gear->GetSelected() != KyPlayerSetupMenuItem::kSlotHat; ++i)
            TapSeated(kSetupKeyDown);  // the gun, the first boost (when open), the hat
        ASSERT_EQ(gear->GetSelected(), KyPlayerSetupMenuItem::kSlotHat);
        TapSeated(kSetupKeyEnter);
        ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "EditItem") == 0; }, 120));
    };
    auto cursorTo = [&](int32_t id) {
        for (int i = 0; i < 4 && panel->GetListSelection() > 0; ++i)
            TapSeated(kSetupKeyLeft);
        for (int i = 0; i < 8; ++i)
        {
            const KyPlayerSetupMenuItem::ListEntry* entry = panel->GetSelectedEntry();
            if (entry != nullptr && entry->item.GetUniqueId() == id)
                return;
            TapSeated(kSetupKeyRight);
        }
        FAIL() << "item " << id << " not reached";
    };
    openHats();
    cursorTo(spare);
    TapSeated(kSetupKeyEnter);
    ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "SelectEquipment") == 0; }, 120));
    EXPECT_EQ(profile->GetEquippedItems().GetHatId(), spare) << "worn";

    openHats();
    cursorTo(oldHat);
    TapSeated(kSetupKeySpace);
    ASSERT_TRUE(inventory.FindHat(oldHat)->HasFlag(KyInventoryItem::kFlagSell)) << "a tap marks it";
    EXPECT_TRUE(panel->GetSellButton()->IsVisible());
    const uint64_t before = profile->m_currency;
    m_machine.keyboard.m_state.SetKey(uint8_t(kSetupKeySpace), true);
    ASSERT_TRUE(RunUntil([panel] { return panel->GetSaleCount() == 1; }, 600)) << "held through the coins";
    m_machine.keyboard.m_state.SetKey(uint8_t(kSetupKeySpace), false);
    Ticks(2);
    EXPECT_EQ(inventory.FindHat(oldHat), nullptr) << "sold";
    EXPECT_GE(profile->m_currency, before);
    EXPECT_EQ(profile->m_itemsSold, 1u);
    EXPECT_NE(inventory.FindHat(spare), nullptr);

    TapSeated(kSetupKeyEscape);
    ASSERT_TRUE(RunUntil([panel] { return std::strcmp(panel->GetStateName(), "SelectEquipment") == 0; }, 120));
    for (int i = 0; i < 4 && gear->GetSelected() != KyPlayerSetupMenuItem::kSlotReady; ++i)
        TapSeated(kSetupKeyDown);
    ASSERT_EQ(gear->GetSelected(), KyPlayerSetupMenuItem::kSlotReady);
    TapSeated(kSetupKeyEnter);
    ASSERT_TRUE(RunUntil([this] { return m_done > 0; }, 600));
    EXPECT_STREQ(panel->GetStateName(), "Ready");
    Ticks(10);
    EXPECT_EQ(m_done, 1) << "left once";
}

// The seated user leaves while his lockbox is open: the lockbox panel goes
// with him and the slot's setup panel shows the empty card in its place.
TEST_F(KyPlayerSetupFlowTest, AUserLeavingWithTheLockboxOpenLeavesTheEmptySetupCardInItsPlace)
{
    SeatPlayer();
    KyGameUserProfile* profile = BringBackGun(0);
    ASSERT_NE(profile, nullptr);
    profile->m_pendingMissionFailCollect = 1;
    ShowSetupScreen();
    KyPlayerSetupMenuItem* setup = SetupScreen()->GetPanel(0, false);
    KyPlayerSetupMenuItem* lockbox = SetupScreen()->GetPanel(0, true);
    ASSERT_TRUE(RunUntil([lockbox] { return std::strcmp(lockbox->GetStateName(), "Lockbox") == 0; }, 120));
    Ticks(2);
    ASSERT_FALSE(setup->IsVisible());

    SetupScreen()->OnUserLeaving(m_game->GetGameUserManager()->GetActiveGameUser(0));
    Ticks(2);
    EXPECT_FALSE(lockbox->IsVisible()) << "no lockbox of nobody";
    EXPECT_FALSE(lockbox->IsEnabled());
    EXPECT_TRUE(setup->IsVisible());
    EXPECT_TRUE(setup->IsEnabled());
    EXPECT_EQ(setup->GetUserIndex(), -1);
    EXPECT_STREQ(setup->GetStateName(), "NoUser");
}

// Entered with lockboxes to open (entry mode 1): once the profile exchange
// has nothing to wait for, the seated player's lockbox panel enters its
// lockbox; Enter closes it and the setup panel takes the keys.
TEST_F(KyPlayerSetupFlowTest, EnteredWithLockboxesToOpenThePanelsOpenThemOnceTheProfilesAreIn)
{
    SeatPlayer();
    ASSERT_NE(BringBackGun(1), nullptr);
    SetupScreen()->SetEntryMode(1);
    ShowSetupScreen();
    KyPlayerSetupMenuItem* setup = SetupScreen()->GetPanel(0, false);
    KyPlayerSetupMenuItem* lockbox = SetupScreen()->GetPanel(0, true);
    ASSERT_TRUE(RunUntil([lockbox] { return std::strcmp(lockbox->GetStateName(), "Lockbox") == 0; }, 120));
    EXPECT_STREQ(SetupScreen()->GetStateName(), "RunState");
    EXPECT_TRUE(lockbox->IsVisible());
    EXPECT_FALSE(setup->IsVisible());
    EXPECT_STREQ(SetupScreen()->GetPanel(1, true)->GetStateName(), "NoUser") << "an empty slot has no lockbox";
    Ticks(2);
    CloseLockboxWithEnter(setup, lockbox);
}
