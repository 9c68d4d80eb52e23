// The staging screen in the running game, played headless by one keyboard
// player from the first screen: the main menu's play choice opens staging,
// Enter readies the player, and the host's ready timer takes the group into
// the run-mission state and on through the node map into a level. A peer
// follows only the current host's exit message, and only to a start it may
// be sent.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyMissionData.h"
#include "game/actors/bosses/KyJuicemanAiComponent.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyMiniMapUtils.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenuDefs.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "tests/game/online/KyTypedJoinCodes.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/input/KyMenuGamePad.h"
#include "game/menus/KyPauseMenu.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "game/menus/setup/KyProfileStatMenuItem.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/components/KyGameLoadingScreen.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/core/KyLocalizationManager.h"
#include "game/menus/KyOnlineStatusBarMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/setup/KyOnlineOptionsMenuItem.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyStagingExitInfo.h"
#include "net/KyNetConfig.h"
#include "platform/window/PlatformKeyCodes.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KySaveSlotChoiceSupport.h"
#include "tests/game/flow/KyThreadServedStorage.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
constexpr uint32_t kStagingKeyEnter = 0x0D;
constexpr uint32_t kMapKeyLeft = 0x25;
constexpr uint32_t kMapKeyRight = 0x27;
constexpr uint32_t kMapKeyUp = 0x26;
constexpr uint32_t kMapKeyGuide = 0x43;  // C: the right bumper

class KyPlayerStagingFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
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
    static KyPlayerStagingMenu* Staging()
    {
        return dynamic_cast<KyPlayerStagingMenu*>(Menus()->FindRegisteredMenu("PlayerStagingMenu"));
    }
    // The seated players' profiles as after the tutorial was declined, so
    // that a ready group goes on to the node map without the tutorial offer.
    static void PresetTutorialDeclined()
    {
        const KyGameUserManagerBase* users = KyGameManager::GetInstance()->GetGameUserManager();
        for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
            if (KyGameUserBase* user = users->GetLocalUser(slot); user != nullptr && user->m_profile != nullptr)
                user->m_profile->m_tutorialCompleted = 1;
    }
    // From the first screen: Enter seats the keyboard player, Enter on the
    // main menu's focused choice (local play) opens staging, where the
    // player, seated without a profile, takes a new one on the save-slot list
    // that opens (unless the test answers the list itself). Unless the test
    // wants the tutorial offered, the player has declined it.
    void ReachStagingFromTheMainMenu(bool tutorialDeclined = true, bool takeAProfile = true)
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
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(0x1C, 0, kStagingKeyEnter);
        Ticks(1);
        keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, kStagingKeyEnter);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
        Ticks(30);
        TapSeated(kStagingKeyEnter);
        ASSERT_NE(Staging(), nullptr);
        ASSERT_TRUE(RunUntil([] { return Staging()->IsScreenActive(); }, 240)) << "the play choice opens staging";
        EXPECT_STREQ(KyContiguousMenu::Find(Menus())->GetCurrentScreenName(), "PlayerStagingMenu");
        if (!takeAProfile)
            return;
        ASSERT_TRUE(TakeANewProfile()) << m_game->GetJoinMonitor()->GetSlotStateName(0);
        if (tutorialDeclined)
            PresetTutorialDeclined();
    }
    // The keyboard player's save-slot list on staging: a new profile in the first slot.
    bool TakeANewProfile(int32_t difficultySteps = 0)
    {
        return KySaveSlotChoice::TakeANewProfile(
            m_game, 0, [this](const std::function<bool()>& done, int ticks) { return RunUntil(done, ticks); },
            difficultySteps);
    }
    // The join monitor's item of that type under its display node; null when none.
    template <class Item>
    Item* FindJoinItem() const
    {
        KyDisplayNodeObject* node = m_game->GetJoinMonitor()->GetDisplayNode();
        for (KyDisplayNodeObject* child = node != nullptr ? node->GetFirstChild() : nullptr; child != nullptr;
             child = child->GetNextSibling())
            if (auto* item = dynamic_cast<Item*>(child))
                return item;
        return nullptr;
    }
    static KyNodeMapMenu* NodeMap() { return dynamic_cast<KyNodeMapMenu*>(Menus()->FindRegisteredMenu("NodeMapMenu")); }
    // On the node map: the keyboard player moves the cursor one block over
    // with the arrow keys and votes with Enter; the level file of the block
    // voted for, empty when the map never took the player's cursor.
    std::string ChooseTheNextBlockOnTheNodeMap()
    {
        KyNodeMapMenu* menu = NodeMap();
        if (menu == nullptr || !RunUntil([menu] { return menu->CanUserAct(0); }, 600))
        {
            ADD_FAILURE() << "the player cannot act: showing " << (menu != nullptr && menu->IsShowing()) << " loading "
                          << KyIsLoadingScreenShowing();
            return "";
        }
        // The player's name-tag card (the player information item in its
        // "nametag" mode) comes with the cursor.
        const KyPlayerInfoMenuItem* card = menu->GetCursorCard(0);
        EXPECT_TRUE(card != nullptr && card->GetMode() == KyPlayerInfoMenuItem::kModeNameTag &&
                    card->GetUserIndex() == 0 && card->GetImage() != nullptr &&
                    card->GetImage()->GetClip() != nullptr && card->GetImage()->GetClip()->GetCurrentFrame() == 18)
            << "the cursor's card on the \"nametag\" frame of ui.playersetup";
        const KyNodeMapMenu::Cursor* cursor = menu->GetCursor(0);
        std::vector<const KyNodeMapMenu::Node*> selectable;
        menu->GetSelectableNodes(selectable);
        bool right = false;
        for (const KyNodeMapMenu::Node* node : selectable)
            right = right || node->gridX > cursor->x;
        const int32_t startX = cursor->x;
        TapSeated(right ? kMapKeyRight : kMapKeyLeft);
        if (cursor->x == startX)
        {
            ADD_FAILURE() << "the cursor stayed at " << startX << " of " << selectable.size() << " right " << right;
            return "";
        }
        const std::string level = menu->GetBuiltMap()->GetNode(cursor->x, cursor->y)->levelFile.CStr();
        TapSeated(kStagingKeyEnter);
        return menu->HasUserChosenLevelNode(0) ? level : "";
    }
    static std::vector<uint8_t> ExitMessage(int32_t startType, const char* levelFile)
    {
        std::vector<uint8_t> bytes(KyPlayerStagingMenu::kExitStagingSize, 0);
        KyGameSessionMessageDefs::WriteHeader(bytes.data(), KyPlayerStagingMenu::kMsgExitStaging,
                                              KyPlayerStagingMenu::kExitStagingSize);
        bytes[4] = uint8_t(startType);
        std::memcpy(bytes.data() + 4 + 16, levelFile, std::strlen(levelFile) + 1);
        return bytes;
    }
};

TEST_F(KyPlayerStagingFlowTest, TheMainMenusPlayLeadsThroughStagingIntoALevel)
{
    ReachStagingFromTheMainMenu(true, false);
    KyCapturingLogListener log;
    KyPlayerStagingMenu* staging = Staging();
    // The title seated the player without a profile: none was loaded for it.
    EXPECT_FALSE(KyGameUserProfileUtils::HasValidProfile(m_game->GetGameUserManager()->GetActiveGameUser(0)));
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    // The main menu put the seated player in a session of the group's own.
    const auto* seated = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager())->GetLocalGameUser(0);
    ASSERT_NE(seated, nullptr);
    EXPECT_TRUE(m_game->GetSessionManager()->IsLocalSlotInSession(0));
    ASSERT_NE(seated->GetNetworkPlayer(), nullptr);
    EXPECT_EQ(seated->GetNetworkPlayer()->GetRoleType(), 0);
    EXPECT_EQ(seated->GetNetworkPlayer()->GetRoleCount(), 1);

    // Input in the first 0.5 s is swallowed.
    ASSERT_GT(staging->GetInputBlock(), 0.0f);
    EXPECT_TRUE(staging->OnAcceptSelection(0));
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0) << "swallowed while input is blocked";
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));

    // Then the save-slot list opens for the player in its panel's place, and
    // the player's presses go to the list, not to the ready vote.
    ASSERT_NE(KySaveSlotChoice::WaitForTheList(m_game, [this](const std::function<bool()>& done, int ticks) {
                  return RunUntil(done, ticks);
              }),
              nullptr);
    EXPECT_EQ(log.Count("Request choose save slot for initial user with no profile"), 1);
    ASSERT_NE(staging->GetPanel(0), nullptr);
    EXPECT_EQ(staging->GetPanel(0)->GetUserIndex(), -1) << "the list takes the card's place";
    EXPECT_TRUE(staging->OnAcceptSelection(0));
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0) << "a player choosing a slot is not readied";
    // A new profile in the first slot: the player has its card, the others are empty.
    ASSERT_TRUE(TakeANewProfile());
    PresetTutorialDeclined();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetPanel(0)->GetUserIndex() == 0; }, 60));
    EXPECT_EQ(staging->GetPanel(1)->GetUserIndex(), -1);

    ResetPendingMission();
    TapSeated(kStagingKeyEnter);
    // The only player is ready: the screen is left for the run-mission state
    // with the node map as its start, and the map goes on into a level.
    ASSERT_TRUE(RunUntil([this] { return m_game->IsTopGameState(KyGameStateNames::kRunMission); }, 120))
        << "ready flag " << staging->GetReadyTimer()->GetReadyFlag(0);
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionNodeMap);
    const std::string level = ChooseTheNextBlockOnTheNodeMap();
    ASSERT_FALSE(level.empty()) << "the player's cursor moved and took the vote";
    ASSERT_TRUE(RunUntil([this] { return InRunLevel(); }, 1800)) << "the level never started";
    EXPECT_EQ(GetPendingMission().mission.levelFile.CStr(), level);
}

// On the way from staging into the level the node map builds the first local
// user's map from the shipped playlist and clips (the grid read from the map
// area, the shipped patrols placed), logs the built grid and its draw count
// and keeps the count with the user's map.
TEST_F(KyPlayerStagingFlowTest, TheNodeMapBuildsAndLogsTheUsersMapOnTheWayIntoTheLevel)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    KyCapturingLogListener log;
    auto* menu = NodeMap();
    ASSERT_NE(menu, nullptr);
    TapSeated(kStagingKeyEnter);
    // The player moves the cursor, votes, the countdowns run and the block's
    // level starts; the map's clips (the display tests check them) go with its screen.
    const std::string level = ChooseTheNextBlockOnTheNodeMap();
    ASSERT_FALSE(level.empty()) << "the player's cursor moved and took the vote";
    EXPECT_FALSE(InRunLevel()) << "the map waits for the vote's countdown";
    ASSERT_TRUE(RunUntil([this] { return InRunLevel(); }, 1800)) << "the level never started";
    EXPECT_EQ(log.Count("User 0 votes for node"), 1);
    EXPECT_EQ(log.Count("Leaving the node map for node"), 1);
    EXPECT_EQ(log.Count(("Host chose node " + std::to_string(menu->GetNodeMapInfo().m_pendingX) + ",0: level " + level)
                            .c_str()),
              1);
    EXPECT_EQ(GetPendingMission().mission.levelFile.CStr(), level) << "the chosen block's level is the one loaded";
    // A city block plays the standard objectives (without them the level has nothing to win).
    EXPECT_EQ(level, "city_01.xml");
    EXPECT_STREQ(GetPendingMission().mission.objectivePlaylist.CStr(), "standard.xml");
    EXPECT_EQ(log.Count("Failed to choose an objective playlist"), 0);
    EXPECT_FALSE(menu->AllowsPause());
    const KyNodeMapMenuNeighborhood* map = menu->GetBuiltMap();
    ASSERT_NE(map, nullptr) << "the node map built the user's map";
    EXPECT_EQ(map->GetGridWidth(), 8);
    EXPECT_EQ(map->GetGridHeight(), 6) << "the shipped area's 5 block rows and the HQ row";
    EXPECT_EQ(map->GetAreaClip(), nullptr) << "the map's clips went with its screen";
    EXPECT_EQ(log.Count("Built node map 8 x 5"), 1);
    EXPECT_EQ(log.Count("Node map row "), 5) << "the grid, a row a line";
    EXPECT_EQ(log.Count("Node map build inconsistency"), 0);
    EXPECT_GT(menu->GetDrawCount(), 0u);
    EXPECT_EQ(menu->GetNodeMapInfo().m_valRand, menu->GetDrawCount()) << "the first build keeps its count";
    int32_t patrolled = 0;
    for (const auto& patrol : menu->GetNodeMapInfo().GetPatrols())
    {
        EXPECT_EQ(patrol.state, 0) << "placed";
        const KyNodeMapMenuNeighborhood::Node* node = map->GetNode(patrol.x, patrol.y);
        ASSERT_NE(node, nullptr);
        patrolled += node->patrolModifiers.empty() ? 0 : 1;
    }
    EXPECT_GT(patrolled, 0) << "the shipped patrols carry their hazard";
    // The game's summary (what the minimaps draw) is the map's.
    ASSERT_EQ(m_game->GetNodeMapSummary().cells.size(), 41u);
    EXPECT_EQ(m_game->GetNodeMapSummary().cells[40], 0x01FE) << "the HQ: status 1, level 254";
}

// With the group's progress at the Juiceman (the shipped playlist's sixth
// boss) and the group on the last block row, the keyboard player moves the
// cursor up onto the HQ across the top of the map and votes with Enter: the
// Juiceman's own level loads with his fight, and the director brings him.
TEST_F(KyPlayerStagingFlowTest, TheHqAtTheTopOfTheMapLeadsToTheBossTheGroupHasReached)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* seated = users != nullptr ? users->GetLocalGameUser(0) : nullptr;
    ASSERT_TRUE(seated != nullptr && seated->m_profile != nullptr);
    ResetPendingMission();
    TapSeated(kStagingKeyEnter);
    KyNodeMapMenu* menu = NodeMap();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(RunUntil([menu] { return menu->CanUserAct(0); }, 600));
    // The run's map is made for the group; its progress then stands at the
    // Juiceman, and the map is built again from the player's profile.
    seated->m_profile->GetNodeMapInfo().m_bossMissionInfo.bossMissions = 5;
    menu->HostReloadNodeMapInfo();
    const KyNodeMapMenuNeighborhood* map = menu->GetBuiltMap();
    ASSERT_NE(map, nullptr);
    const int32_t hqRow = map->GetGridHeight() - 1;
    int32_t standX = -1;
    for (const KyNodeMapMenu::Node& node : map->GetNodes())
        if (node.gridY == hqRow - 1 && node.levelNode && standX < 0)
            standX = node.gridX;
    ASSERT_GE(standX, 0) << "a level block on the last row";
    menu->EditNodeMapInfo().m_pendingX = standX;
    menu->EditNodeMapInfo().m_pendingY = hqRow - 1;
    const KyNodeMapMenu::Cursor* cursor = menu->GetCursor(0);
    for (int press = 0; press < 3 && cursor->y != hqRow; ++press)
        TapSeated(kMapKeyUp);
    ASSERT_EQ(cursor->y, hqRow) << "the cursor went up onto the HQ";
    EXPECT_STREQ(map->GetNode(cursor->x, cursor->y)->levelFile.CStr(), "level_juiceman.xml");
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(menu->HasUserChosenLevelNode(0));
    ASSERT_TRUE(RunUntil([this] { return InRunLevel(); }, 1800)) << "the level never started";
    EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "level_juiceman.xml");
    EXPECT_STREQ(GetPendingMission().mission.objectivePlaylist.CStr(), "juiceman.xml");
    EXPECT_TRUE(RunUntil([] { return FindEntityWith<KyJuicemanAiComponent>() != nullptr; }, 1800))
        << "the director brought the Juiceman";
}

// The seated player's profile, whose node-map information the map is built from.
KyGameUserProfile* SeatedPlayersProfile()
{
    auto* users = dynamic_cast<KyGameUserManager*>(KyGameManager::GetInstance()->GetGameUserManager());
    KyGameUser* seated = users != nullptr ? users->GetLocalGameUser(0) : nullptr;
    return seated != nullptr ? seated->m_profile : nullptr;
}

std::vector<const KyNodeMapMenu::Node*> LockboxBlocks(const KyNodeMapMenuNeighborhood& map)
{
    std::vector<const KyNodeMapMenu::Node*> out;
    for (const KyNodeMapMenu::Node& node : map.GetNodes())
        if (node.lockbox)
            out.push_back(&node);
    return out;
}

// The maps the game builds from the shipped playlist hold one or two lockbox
// blocks, the hideout, drawn as lockboxes: on rows 1-2 while the group's
// generation level is below 4, rows 1-3 after, never two within two blocks
// of each other. A bought "+1 lockbox" licence (the node-map modifier its
// effect leaves in the information) gives the same map one more.
TEST_F(KyPlayerStagingFlowTest, TheShippedMapsHoldTheirLockboxBlocksByThePlaylistAndTheLicenceAddsOne)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    TapSeated(kStagingKeyEnter);
    KyNodeMapMenu* menu = NodeMap();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(RunUntil([menu] { return menu->CanUserAct(0); }, 600));
    KyGameUserProfile* profile = SeatedPlayersProfile();
    ASSERT_NE(profile, nullptr);
    const KyNodeMapMenuNeighborhood* map = menu->GetBuiltMap();
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(LockboxBlocks(*map).empty()) << "the run's own first map";

    struct Case
    {
        uint32_t seed;
        int32_t genDiff;
        int32_t lastRow;
    };
    KyCapturingLogListener log;
    int32_t maps = 0;
    for (const Case& c : {Case{11, 0, 2}, Case{222, 1, 2}, Case{3333, 3, 2}, Case{44444, 4, 3}, Case{555555, 6, 3},
                          Case{6666666, 9, 3}, Case{77, 2, 2}, Case{888, 5, 3}})
    {
        SCOPED_TRACE(c.seed);
        KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
        info.m_randSeed = c.seed;
        info.m_genDiff = c.genDiff;
        info.m_valRand = 0;
        info.GetPatrols().clear();
        info.ClearNodeMapModifiers();
        menu->HostReloadNodeMapInfo();
        map = menu->GetBuiltMap();
        ASSERT_NE(map, nullptr);
        ++maps;
        const std::vector<const KyNodeMapMenu::Node*> lockboxes = LockboxBlocks(*map);
        ASSERT_GE(lockboxes.size(), 1u);
        EXPECT_LE(lockboxes.size(), 2u);
        for (const KyNodeMapMenu::Node* node : lockboxes)
        {
            EXPECT_STREQ(node->frame.CStr(), "key");
            EXPECT_STREQ(node->levelFile.CStr(), "level_kid_hideout.xml");
            EXPECT_TRUE(node->levelNode && node->span == 1);
            EXPECT_GE(node->gridY, 1);
            EXPECT_LE(node->gridY, c.lastRow) << "at " << node->gridX;
            KyMovieClipObject* clip = map->GetBlockClip(*node);
            ASSERT_NE(clip, nullptr);
            EXPECT_TRUE(clip->IsCurrentFrameLabel("key1") || clip->IsCurrentFrameLabel("key3"))
                << "drawn as an unvisited lockbox";
            for (const KyNodeMapMenu::Node* other : lockboxes)
            {
                if (other != node)
                {
                    EXPECT_GT(std::abs(other->gridX - node->gridX) + std::abs(other->gridY - node->gridY), 2);
                }
            }
        }
        // The minimaps draw each lockbox cell of the game's summary as a
        // "key" block (its status the frame's digit), the blocks the
        // licence's lockbox effects take and reveal.
        const KyNodeMapSummary& summary = m_game->GetNodeMapSummary();
        for (const KyNodeMapMenu::Node* node : lockboxes)
        {
            const size_t cell = size_t(node->gridX + node->gridY * map->GetGridWidth());
            ASSERT_LT(cell, summary.cells.size());
            KyMovieClipHandle block;
            KyMovieClipHandle::NewMovieClip(block, "minimap.cityblock");
            ASSERT_NE(block.Get(), nullptr);
            KyMiniMapUtils::SetUpBlockClip(summary.cells[cell], menu->GetMapPlaylist(), nullptr, block);
            KyStringFixed<64> shown;
            block.Get()->GetFrameLabelText(shown);
            EXPECT_EQ(std::string(shown.CStr()).substr(0, 3), "key") << "cell " << cell << ": " << shown.CStr();
        }
        // The licence's effect, kept with the coming map's information.
        KyGameUserNodeMapInfo::tNodeMapModifier more;
        more.modIdHash = KyHash::Compute("deltalockboxcount");
        more.param0 = 1;
        ASSERT_TRUE(info.AddNodeMapModifier(more));
        info.m_valRand = 0;
        info.GetPatrols().clear();
        menu->HostReloadNodeMapInfo();
        ++maps;
        ASSERT_NE(menu->GetBuiltMap(), nullptr);
        EXPECT_EQ(LockboxBlocks(*menu->GetBuiltMap()).size(), lockboxes.size() + 1);
        info.ClearNodeMapModifiers();
    }
    EXPECT_EQ(log.Count("Built node map 8 x 5"), maps);
    EXPECT_EQ(log.Count("Failed to place lockbox"), 0);
}

// The group stands on its start-row block, as after that block's level was
// won, under a lockbox block: the keyboard player moves the cursor up onto
// the lockbox and votes; the group goes into the hideout, whose shop menu
// takes the players; at the floor's exit the player's Interact readies him,
// the floor opens and the group comes back onto the map on the lockbox block.
TEST_F(KyPlayerStagingFlowTest, ALockboxBlockLeadsIntoTheHideoutAndItsFloorBackOntoTheMap)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    TapSeated(kStagingKeyEnter);
    KyNodeMapMenu* menu = NodeMap();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(RunUntil([menu] { return menu->CanUserAct(0); }, 600));
    KyGameUserProfile* profile = SeatedPlayersProfile();
    ASSERT_NE(profile, nullptr);
    KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
    // A map with a lockbox on row 1 (the seeds are tried in turn).
    const KyNodeMapMenu::Node* lockbox = nullptr;
    for (uint32_t seed = info.m_randSeed; lockbox == nullptr && seed < info.m_randSeed + 20; ++seed)
    {
        info.m_randSeed = seed;
        info.m_valRand = 0;
        menu->HostReloadNodeMapInfo();
        ASSERT_NE(menu->GetBuiltMap(), nullptr);
        for (const KyNodeMapMenu::Node* node : LockboxBlocks(*menu->GetBuiltMap()))
            if (node->gridY == 1)
                lockbox = node;
    }
    ASSERT_NE(lockbox, nullptr);
    const int32_t column = lockbox->gridX;
    info.m_startX = info.m_pendingX = column;
    info.m_startY = info.m_pendingY = 0;
    info.m_startSpan = info.m_pendingSpan = 1;
    info.SetVisited(column, true);
    info.m_valRand = 0;
    menu->HostReloadNodeMapInfo();
    ASSERT_NE(menu->GetBuiltMap(), nullptr);
    EXPECT_FALSE(menu->GetBuiltMap()->GetNode(column, 0)->unvisited) << "the won block";
    const KyNodeMapMenu::Cursor* cursor = menu->GetCursor(0);
    ASSERT_NE(cursor, nullptr);
    TapSeated(kMapKeyUp);
    ASSERT_EQ(cursor->x, column);
    ASSERT_EQ(cursor->y, 1) << "the cursor went up onto the lockbox";
    KyCapturingLogListener log;
    TapSeated(kStagingKeyEnter);
    auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    ASSERT_NE(mission, nullptr);
    const auto inHideout = [&] {
        KyLockboxLevelState* state = mission->GetLockboxLevelState(false);
        const char* nested = state != nullptr ? state->GetNestedStateName() : nullptr;
        return mission->IsSubStateOnTop(KyRunMissionStateNames::kMidMissionLockbox) && nested != nullptr &&
               std::string(nested) == "Run" && !m_game->GetLoadingScreen()->IsShowing();
    };
    ASSERT_TRUE(RunUntil(inHideout, 1800)) << "the hideout never ran";
    EXPECT_EQ(log.Count("The group leaves for the lockbox at " + std::to_string(column) + ",1"), 1);
    EXPECT_STREQ(mission->GetLockboxLevelState(false)->GetMissionData().levelFile.CStr(), "level_kid_hideout.xml");
    EXPECT_TRUE(Menus()->IsMenuActive("LockboxLevelMenu"));
    EXPECT_EQ(log.Count("menu: LockboxLevelMenu"), 1);
    KyLockboxLevelMenu* shop = mission->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(shop->FindShopData(column, 1), nullptr) << "the block's own shop";

    // Out through the floor: the player at its exit, the lockbox closed
    // (the menu pad's accept), then Interact there.
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    KyEntity* floor = KyLevelUtils::FindEntityByLevelEntityName("floor_foreground").Get();
    ASSERT_TRUE(alien != nullptr && floor != nullptr);
    alien->Teleport(Math::KyVector2(floor->GetPosition().x + 14.0f, floor->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(RunUntil([&] { return shop->IsUserInZone(0, KyLockboxLevelMenuDefs::kZoneExit); }, 60));
    constexpr uint32_t kKeypadEnter = 0x6C;
    // The lockbox opens as the player arrives; Interact right after its
    // close is taken for the close's own press.
    ASSERT_TRUE(RunUntil([&] { return shop->IsSetupPanelShown(0); }, 120));
    TapSeated(kKeypadEnter);
    ASSERT_FALSE(shop->IsSetupPanelShown(0));
    EXPECT_EQ(shop->GetExitReadyUsers(), 0u);
    Ticks(30);
    TapSeated(kKeypadEnter);
    EXPECT_EQ(shop->GetExitReadyUsers(), 1u);
    ASSERT_TRUE(RunUntil([&] { return mission->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap); }, 1200))
        << "the floor never let the group out";
    ASSERT_TRUE(RunUntil([menu] { return menu->CanUserAct(0); }, 900));
    const KyGameUserNodeMapInfo& back = menu->GetNodeMapInfo();
    EXPECT_EQ(back.m_pendingX, column);
    EXPECT_EQ(back.m_pendingY, 1) << "the group stands on the lockbox block";
    cursor = menu->GetCursor(0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->x, column);
    EXPECT_EQ(cursor->y, 1) << "the players start on it again";
}

// On the node map the right bumper (C on the keyboard) opens the guide over
// the map for the player who pressed it.
TEST_F(KyPlayerStagingFlowTest, TheRightBumperOpensTheGuideOverTheNodeMap)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    KyNodeMapMenu* menu = NodeMap();
    ASSERT_NE(menu, nullptr);
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([menu] { return menu->CanUserAct(0); }, 600));
    EXPECT_FALSE(Menus()->IsMenuOnTop("GuideMenu"));
    TapSeated(kMapKeyGuide);
    EXPECT_TRUE(Menus()->IsMenuOnTop("GuideMenu"));
    EXPECT_EQ(Menus()->GetControllingUserIndex(), 0);
}

// On the node map holding the player-setup key (P) past a tenth of a second
// takes the player to the player setup; a tap does not.
TEST_F(KyPlayerStagingFlowTest, HoldingTheSetupKeyOnTheNodeMapGoesToThePlayerSetup)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    KyNodeMapMenu* menu = NodeMap();
    ASSERT_NE(menu, nullptr);
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([menu] { return menu->CanUserAct(0); }, 600));
    constexpr uint8_t kSetupKey = 0x50;
    TapSeated(kSetupKey);
    Ticks(4);
    EXPECT_FALSE(menu->IsUserInPlayerSetup(0)) << "a tap is no hold";
    m_machine.keyboard.m_state.SetKey(kSetupKey, true);
    const bool taken = RunUntil([menu] { return menu->IsUserInPlayerSetup(0); }, 30);
    m_machine.keyboard.m_state.SetKey(kSetupKey, false);
    EXPECT_TRUE(taken);
}

// Closing the window on the node map opens the pause menu with nothing but
// the exit-game question (no player cards); a no closes the menu again.
TEST_F(KyPlayerStagingFlowTest, ClosingTheWindowOnTheNodeMapAsksOnlyWhetherToQuit)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    KyNodeMapMenu* map = NodeMap();
    ASSERT_NE(map, nullptr);
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([map] { return map->CanUserAct(0); }, 600));
    auto* prompt = dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu"));
    auto* pause = dynamic_cast<KyPauseMenu*>(Menus()->FindRegisteredMenu("PauseMenu"));
    ASSERT_TRUE(prompt != nullptr && pause != nullptr);
    m_start.SetAnswerPrompts(false);
    prompt->SetAnswerOnFirstTick(false);
    m_game->HandleCloseRequest();
    Ticks(2);
    ASSERT_TRUE(Menus()->IsMenuActive("PauseMenu"));
    ASSERT_TRUE(Menus()->IsMenuActive("PromptMenu")) << "the question comes at once";
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    const char* question = strings != nullptr ? strings->GetString("ksiConfirmExitInLevel2") : nullptr;
    EXPECT_STREQ(prompt->GetLine(1), question != nullptr ? question : "ksiConfirmExitInLevel2");
    for (int32_t i = 0; i < KyPauseMenu::kPlayerInfoCount; ++i)
        EXPECT_TRUE(pause->GetPlayerInfo(i) == nullptr || !pause->GetPlayerInfo(i)->IsVisible()) << "card " << i;
    EXPECT_TRUE(KyContiguousMenu::Find(Menus()) != nullptr &&
                std::strcmp(KyContiguousMenu::Find(Menus())->GetCurrentScreenName(), "NodeMapMenu") == 0)
        << "the map stays under the question";
    prompt->AnswerPrompt(2);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PauseMenu"); }, 120)) << "no: the pause menu closes";
    EXPECT_TRUE(map->CanUserAct(0));
    m_start.SetAnswerPrompts(true);
}

// A peer takes message 133 only from the session's host, only for a start
// type it may be sent and, for a mission, only with a plain level file name
// that ends inside its field; then it follows to the same start type and seed.
TEST_F(KyPlayerStagingFlowTest, APeerFollowsOnlyTheHostsValidExit)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    // This machine joined another's session: the host plays elsewhere.
    KyFakeNetPlayer& host = *m_net.AddRemotePlayer();
    host.m_host = true;
    KyFakeNetPlayer other{&m_net.m_sent, 8, false, false, "other"};
    Ticks(2);
    ASSERT_FALSE(m_game->GetGameUserManager()->IsHost());

    ResetPendingMission();
    struct Case
    {
        IKyNetPlayer* from;
        int32_t type;
        const char* file;
    };
    const Case refused[] = {
        {&other, 1, ""},                           // not the host
        {&host, 2, ""},                            // no start type 2
        {&host, 7, ""},                            // past the types
        {&host, 5, "../../saves/user0.dat"},       // a path, not a level file
        {&host, 5, "levels/level_city.xml"},       // a folder
    };
    for (const Case& c : refused)
    {
        const std::vector<uint8_t> message = ExitMessage(c.type, c.file);
        staging->OnRemoteHostExitPlayerStaging(message.data(), c.from, nullptr);
        EXPECT_EQ(GetPendingMission().set, 0) << c.type << " " << c.file;
        EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    }
    // A name that does not end inside its 64 bytes.
    std::vector<uint8_t> unterminated = ExitMessage(5, "");
    std::memset(unterminated.data() + 4 + 16, 'a', 64);
    staging->OnRemoteHostExitPlayerStaging(unterminated.data(), &host, nullptr);
    EXPECT_EQ(GetPendingMission().set, 0);

    // The host's tutorial: the same start type, level and seed.
    KyMissionData mission;
    mission.levelFile = "level_tutorial.xml";
    mission.seed = 0x1234567u;
    uint8_t body[KyGameSessionUtils::kStagingExitBodySize] = {};
    KyGameSessionUtils::Convert(mission, 0, 0, KyGameSessionUtils::GetRecordContext(), body);
    std::vector<uint8_t> message = ExitMessage(0, "");
    std::memcpy(message.data() + 4, body, sizeof(body));
    staging->OnRemoteHostExitPlayerStaging(message.data(), &host, nullptr);
    // The peer's own loading screen covers staging first, as the host's does.
    EXPECT_EQ(GetPendingMission().set, 0) << "not before the loading screen shows";
    EXPECT_TRUE(m_game->GetLoadingScreen()->IsShowing());
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    ASSERT_TRUE(RunUntil([this] { return GetPendingMission().set == 1; }, 240));
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionTutorial);
    EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "level_tutorial.xml");
    EXPECT_EQ(GetPendingMission().mission.seed, 0x1234567u);
    EXPECT_TRUE(RunUntil([this] { return m_game->IsGameStateInStack(KyGameStateNames::kRunMission); }, 5));
    // Into the tutorial as the host goes: the staging screen comes down, so
    // that this machine's players steer their characters.
    EXPECT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PlayerStagingMenu"); }, 60));
}
}  // namespace

namespace
{
// What the host's profile holds when the group is ready decides the start:
// a map under way goes on along it (1); a run whose mission ended goes to
// the post-mission lockbox level, 3 after a won mission and 4 after a lost
// one, and starts over on a fresh map with the count of missions in the run
// one higher after a win and back to 0 after a loss. Only a start other
// than the lockbox level settles what the last mission left pending (the
// relic reward and choice, the lost mission's lockbox collection); the
// lockbox level hands those out itself. A player that had been in a level
// and does not go back to its place is marked as having left it.
struct KyStagingRunEndCase
{
    const char* name;
    bool missionEnded;
    bool missionWon;
    int32_t startType;
    uint32_t missionsInRun;
    bool mapReset;
    bool wasInLevel;
};
class KyStagingRunEndTest : public KyPlayerStagingFlowTest, public ::testing::WithParamInterface<KyStagingRunEndCase>
{
};
TEST_P(KyStagingRunEndTest, TheHostsProfileChoosesTheStart)
{
    const KyStagingRunEndCase& c = GetParam();
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    KyGameUserBase* host = m_game->GetGameUserManager()->GetActiveGameUser(0);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->m_profile, nullptr);
    KyGameUserProfile& profile = *host->m_profile;
    profile.GetNodeMapInfo().m_startX = 2;
    profile.GetNodeMapInfo().m_startY = 1;
    profile.m_missionsInCurrentRun = 2;
    profile.m_pendingMissionEnd = c.missionEnded ? 1 : 0;
    profile.m_lastMissionCompleted = c.missionWon ? 1 : 0;
    profile.m_pendingMissionCompleteRewards = 1;
    profile.m_pendingRelicChoice = 1;
    profile.m_pendingMissionFailCollect = 1;
    const int32_t relics = profile.GetInventory().GetRelicCount();
    profile.m_miscFlags = c.wasInLevel ? KyGameUserProfileUtils::kWasInLevelFlag : 0u;
    KyCapturingLogListener log;
    char line[64];
    std::snprintf(line, sizeof(line), "Leaving player staging with start type %d", int(c.startType));
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([&] { return log.Count("Leaving player staging with start type") > 0; }, 120));
    EXPECT_EQ(log.Count(line), 1);
    EXPECT_EQ(log.Count("First host user 0: mission uuid="), 1) << "each playing user takes up the host's mission";
    EXPECT_EQ(profile.m_missionsInCurrentRun, c.missionsInRun);
    if (c.mapReset)
    {
        EXPECT_FALSE(profile.GetNodeMapInfo().HasStart());
    }
    const uint8_t pending = c.startType == 1 ? 0 : 1;
    EXPECT_EQ(profile.m_pendingMissionCompleteRewards, pending);
    EXPECT_EQ(profile.m_pendingRelicChoice, pending);
    EXPECT_EQ(profile.m_pendingMissionFailCollect, pending);
    EXPECT_EQ(profile.GetInventory().GetRelicCount(), relics + (c.startType == 1 ? 1 : 0)) << "the reward given";
    EXPECT_EQ((profile.m_miscFlags & KyGameUserProfileUtils::kLeftLevelFlag) != 0, c.wasInLevel);
}
INSTANTIATE_TEST_SUITE_P(Starts, KyStagingRunEndTest,
                         ::testing::Values(KyStagingRunEndCase{"MapUnderWay", false, false, 1, 2u, false, true},
                                           KyStagingRunEndCase{"WonRun", true, true, 3, 3u, true, false},
                                           KyStagingRunEndCase{"LostRun", true, false, 4, 0u, true, true}),
                         [](const ::testing::TestParamInfo<KyStagingRunEndCase>& info) { return info.param.name; });
}  // namespace

namespace
{
// On a peer the host's node-map exit value (44) rides along to a node-map
// start and reaches the run-mission side as the pending resume value; the
// host's cancelled vote (156) takes the local users' ready flags away. Both
// only from the session's host.
TEST_F(KyPlayerStagingFlowTest, APeerTakesTheNodeMapExitAndTheCancelledVoteOnlyFromTheHost)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    m_game->GetSessionManager()->AddLocalPlayerToSession(0);
    KyFakeNetPlayer& host = *m_net.AddRemotePlayer();
    host.m_host = true;
    KyFakeNetPlayer other{&m_net.m_sent, 8, false, false, "other"};
    Ticks(2);
    ASSERT_FALSE(m_game->GetGameUserManager()->IsHost());
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ASSERT_TRUE(staging->OnAcceptSelection(0));
    ASSERT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 1);

    const std::vector<uint8_t> cancel = {0, 0, 0, 0, 0};
    std::vector<uint8_t> cancelMessage = cancel;
    KyGameSessionMessageDefs::WriteHeader(cancelMessage.data(), KyPlayerStagingMenu::kMsgCancelReadyVote, 5);
    staging->OnCancelReadyVoteMessage(cancelMessage.data(), &other, nullptr);
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 1) << "another machine cannot cancel";
    staging->OnCancelReadyVoteMessage(cancelMessage.data(), &host, nullptr);
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0);

    std::vector<uint8_t> exitValue = {0, 0, 0, 0, 0x01, 0x23};
    KyGameSessionMessageDefs::WriteHeader(exitValue.data(), KyPlayerStagingMenu::kMsgNodeMapExit, 6);
    staging->OnNodeMapExitMessage(exitValue.data(), &other, nullptr);
    EXPECT_FALSE(staging->HasNodeMapExitValue());
    staging->OnNodeMapExitMessage(exitValue.data(), &host, nullptr);
    ASSERT_TRUE(staging->HasNodeMapExitValue());
    EXPECT_EQ(staging->GetNodeMapExitValue(), 0x2301);

    ResetPendingMission();
    const std::vector<uint8_t> message = ExitMessage(1, "");
    staging->OnRemoteHostExitPlayerStaging(message.data(), &host, nullptr);
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionNodeMap);
    EXPECT_EQ(GetPendingMission().resumeSet, 1);
    EXPECT_EQ(GetPendingMission().resumeValue, 0x2301);
}

// A peer that has just joined a host's mission follows the host onto its
// map while the session still holds both machines' users back: its player
// takes up the host's mission all the same, with the mission's hearts for
// its difficulty and the host's map.
TEST_F(KyPlayerStagingFlowTest, APeerJustJoinedTakesUpTheHostsMissionWhileItsUsersAreOnHold)
{
    ReachStagingFromTheMainMenu();
    m_game->GetSessionManager()->AddLocalPlayerToSession(0);
    KyFakeNetPlayer& host = *m_net.AddRemotePlayer();
    host.m_host = true;
    Ticks(2);
    auto* seats = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    ASSERT_NE(seats, nullptr);
    ASSERT_FALSE(seats->IsHost());
    KyGameUser* hostUser = seats->FindGameUserByNetworkPlayer(&host);
    KyGameUser* mine = seats->GetLocalGameUser(0);
    ASSERT_NE(hostUser, nullptr);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(mine->m_profile, nullptr);
    KyGameUserProfile hostProfile;
    hostProfile.SetValid(true);
    hostProfile.m_uuid.Create();
    hostProfile.m_currentMissionStats.missionUuid.Create();
    hostProfile.GetNodeMapInfo().m_startX = 3;
    hostProfile.GetNodeMapInfo().m_startY = 4;
    KyGameUserProfile* hostOwn = hostUser->m_profile;
    hostUser->m_profile = &hostProfile;
    KyGameUserProfile& profile = *mine->m_profile;
    profile.SetDifficultyCategory(0);
    profile.GetInventory().ClearHeartPickups();
    hostUser->SetOnHold(true);
    mine->SetOnHold(true);

    KyCapturingLogListener log;
    Staging()->OnRemoteHostExitPlayerStaging(ExitMessage(1, "").data(), &host, nullptr);
    EXPECT_EQ(log.Count("Failed to find first host user"), 0);
    EXPECT_EQ(log.Count("setting initial hearts for mission (diff. cat. 0)"), 1);
    const KyGlobalSettings* settings = KyGameDesignData::PeekInstance()->GetGlobalSettings();
    ASSERT_NE(settings, nullptr);
    const int32_t friendlyHearts = int32_t(settings->m_difficulty[KyGlobalSettings::kFriendly].m_initialHearts);
    EXPECT_GT(friendlyHearts, 0) << "friendly starts a mission with hearts";
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), friendlyHearts);
    EXPECT_EQ(profile.m_currentMissionStats.missionUuid, hostProfile.m_currentMissionStats.missionUuid);
    EXPECT_EQ(profile.GetNodeMapInfo().m_startX, 3);
    EXPECT_EQ(profile.GetNodeMapInfo().m_startY, 4);
    hostUser->m_profile = hostOwn;
}
}  // namespace

namespace
{
constexpr uint32_t kStagingKeyOptions = 0x58;  // X: the right pad's left button
constexpr uint32_t kStagingKeyBack = 0x1B;
constexpr uint32_t kStagingKeyDown = 0x28;

std::vector<std::string> OptionKeys(const KyOnlineOptionsMenuItem* options)
{
    std::vector<std::string> keys;
    for (int32_t i = 0; i < KyOnlineOptionsMenuItem::kButtonSlots; ++i)
        if (const char* key = options->GetButtonTextKey(i))
            keys.push_back(key);
    return keys;
}

// Online, as the main menu leaves for staging once the online popup hosted a
// session: the only player's online options open by themselves on the
// session page; Back shows the player's card again and X the options; their
// go-offline button opens the online popup to go offline, and the options
// close.
TEST_F(KyPlayerStagingFlowTest, TheOnlyOnlinePlayersOptionsOpenAndTheirButtonsOpenTheOnlinePopup)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    auto* title = dynamic_cast<KyInitialInteractiveMenu*>(Menus()->FindRegisteredMenu("InitialInteractiveMenu"));
    ASSERT_TRUE(RunUntil(
        [title] {
            return KyInitialInteractiveMenuStates::IsNamed(title->GetStateName(),
                                                           KyInitialInteractiveMenuStates::kWaitingForSignIn);
        },
        900));
    PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
    keyboard->OnRawKey(0x1C, 0, kStagingKeyEnter);
    Ticks(1);
    keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
    Ticks(30);
    // The hosted session: this machine's player is its host.
    m_net.m_inSession = 1;
    m_game->GetSessionManager()->AddLocalPlayerToSession(0);
    Ticks(2);
    ASSERT_TRUE(m_game->GetGameUserManager()->IsHost());
    KyPlayerStagingMenu* staging = Staging();
    staging->SetEnterMode(0);
    staging->SetEnterFlag(1);
    KyContiguousMenu::MoveToScreen(Menus(), "MainMenu", "PlayerStagingMenu");
    ASSERT_TRUE(RunUntil([staging] { return staging->IsScreenActive(); }, 240));
    // The player, seated without a profile, has no panel until it takes one
    // on its save-slot list; then its options open at once.
    Ticks(10);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelEmpty) << "no card without a profile";
    ASSERT_TRUE(TakeANewProfile());
    ASSERT_TRUE(RunUntil([staging] { return staging->GetUserPanelState(0) != KyPlayerStagingMenu::kPanelEmpty; }, 10));
    ASSERT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelOnlineOptions);
    EXPECT_EQ(staging->GetOptionsPanelsOpen(), 1);
    KyOnlineOptionsMenuItem* options = staging->GetOnlineOptions(0);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->IsVisible());
    EXPECT_FALSE(staging->GetPanel(0)->IsVisible()) << "the options take the card's place";
    EXPECT_EQ(options->GetPanelUser(), 0);
    EXPECT_EQ(options->GetPage(), KyOnlineOptionsMenuItem::kPageSession);
    // The host of a public session may make it private.
    EXPECT_EQ(OptionKeys(options), (std::vector<std::string>{"ksiGoOffline", "ksiMakePrivate", "ksiInvite"}));
    EXPECT_EQ(options->GetPanelFrame(), 3);
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    ASSERT_NE(staging->GetStatusBar(), nullptr);
    EXPECT_FALSE(staging->GetStatusBar()->IsVisible()) << "the online status waits while options are open";

    // Back: the card again, and nobody leaves; X: the options again.
    TapSeated(kStagingKeyBack);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelInformation);
    EXPECT_FALSE(options->IsVisible());
    EXPECT_TRUE(staging->IsScreenActive());
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0);
    Ticks(1);
    EXPECT_TRUE(staging->GetStatusBar()->IsVisible()) << "online, with the options closed";
    EXPECT_STREQ(staging->GetStatusBar()->GetStatusLabel(), "hosting");
    TapSeated(kStagingKeyOptions);
    ASSERT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelOnlineOptions);
    // Down moves the focus; Enter on "Go Offline" (back up) opens the popup to go offline.
    TapSeated(kStagingKeyDown);
    EXPECT_EQ(options->GetFocusedSlot(), 1);
    TapSeated(0x26);
    ASSERT_EQ(options->GetFocusedSlot(), 0);
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(Menus()->IsMenuActive("OnlinePopupMenu"));
    EXPECT_TRUE(m_game->GetOnlinePopup()->IsLeaving()) << "the popup goes offline";
    EXPECT_EQ(m_game->GetOnlinePopup()->GetMode(), KyOnlinePopupMenu::kModeOnline);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelInformation);
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0) << "the press went to the options, not the ready flag";
}
}  // namespace

namespace
{
constexpr uint32_t kStagingKeyLeftBumper = 0x5A;  // Z
constexpr uint32_t kStagingKeyUp = 0x26;

// The left bumper asks the seated player for permadeath mode and then
// difficulty category; a category that holds fewer hearts is asked about
// first, and only a yes changes the profile.
TEST_F(KyPlayerStagingFlowTest, TheLeftBumpersChoosersChangeTheProfileAndALowerHeartCapIsAskedFirst)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    m_start.SetAnswerPrompts(false);
    auto* prompt = dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu"));
    ASSERT_NE(prompt, nullptr);
    prompt->SetAnswerOnFirstTick(false);
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* seated = users != nullptr ? users->GetLocalGameUser(0) : nullptr;
    ASSERT_TRUE(seated != nullptr && seated->m_profile != nullptr && seated->m_profile->IsValid());
    KyGameUserProfile* profile = seated->m_profile;
    profile->m_permadeathMode = 0;
    profile->SetDifficultyCategory(1);

    TapSeated(kStagingKeyLeftBumper);
    ASSERT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelChooseModeThenCategory);
    ASSERT_NE(staging->GetPermadeathChooser(0), nullptr);
    EXPECT_EQ(staging->GetPermadeathChooser(0)->GetValue(), 0) << "the profile's mode first";
    EXPECT_FALSE(staging->GetPanel(0)->IsVisible()) << "the chooser takes the card's place";
    Ticks(6);
    TapSeated(kStagingKeyUp);
    EXPECT_EQ(staging->GetPermadeathChooser(0)->GetValue(), 1);
    TapSeated(kStagingKeyEnter);
    ASSERT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelChooseCategoryAfterMode);
    EXPECT_EQ(staging->GetPermadeathChooser(0), nullptr);
    KyChooseDifficultyCategoryMenuItem* category = staging->GetDifficultyChooser(0);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->GetPermadeathMode(), 1) << "the card shows the mode just chosen";
    EXPECT_EQ(category->GetValue(), 1);
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0) << "the presses went to the choosers";

    // Insane holds fewer hearts than normal: the question, and no change yet.
    Ticks(6);
    TapSeated(kStagingKeyUp);
    ASSERT_EQ(category->GetValue(), 2);
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PromptMenu"); }, 30));
    EXPECT_EQ(staging->GetConfirmingUser(), 0);
    EXPECT_EQ(staging->GetConfirmingCategory(), 2);
    ASSERT_EQ(prompt->GetLineCount(), 4);
    // The lines as the prompt shows them: in the game's language once a
    // dictionary is loaded (an earlier test of the program may load one).
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    for (int32_t line = 0; line < 4; ++line)
    {
        const std::string key = "ksiConfirmReduceHeartCap" + std::to_string(line + 1);
        const char* text = strings != nullptr ? strings->GetString(key.c_str()) : nullptr;
        EXPECT_EQ(prompt->GetLine(line), text != nullptr ? std::string(text) : key);
    }
    EXPECT_EQ(profile->GetDifficultyCategory(), 1u);
    EXPECT_EQ(profile->m_permadeathMode, 0u);
    // No: the category's chooser again, fresh, and the profile as it was.
    Ticks(30);
    prompt->AnswerPrompt(2);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 120));
    EXPECT_EQ(staging->GetConfirmingUser(), -1);
    ASSERT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelChooseCategoryAfterMode);
    ASSERT_NE(staging->GetDifficultyChooser(0), nullptr);
    EXPECT_NE(staging->GetDifficultyChooser(0), category);
    EXPECT_EQ(staging->GetDifficultyChooser(0)->GetResult(), KyChooseSettingMenuItem::kChoosing);
    EXPECT_EQ(profile->GetDifficultyCategory(), 1u);

    // Yes: both choices go into the profile and the card comes back.
    category = staging->GetDifficultyChooser(0);
    EXPECT_EQ(category->GetValue(), 2) << "the fresh chooser starts on the panel's choice";
    Ticks(6);
    TapSeated(kStagingKeyEnter);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PromptMenu"); }, 30));
    Ticks(30);
    prompt->AnswerPrompt(0);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 120));
    EXPECT_EQ(profile->GetDifficultyCategory(), 2u);
    EXPECT_EQ(profile->m_permadeathMode, 1u);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelInformation);
    EXPECT_EQ(staging->GetDifficultyChooser(0), nullptr);
    EXPECT_TRUE(staging->GetPanel(0)->IsVisible());

    // Normal holds more: taken at once, without a question; the mode stays.
    TapSeated(kStagingKeyLeftBumper);
    Ticks(6);
    TapSeated(kStagingKeyEnter);
    ASSERT_NE(staging->GetDifficultyChooser(0), nullptr);
    Ticks(6);
    TapSeated(kStagingKeyDown);
    ASSERT_EQ(staging->GetDifficultyChooser(0)->GetValue(), 1);
    TapSeated(kStagingKeyEnter);
    Ticks(2);
    EXPECT_FALSE(Menus()->IsMenuActive("PromptMenu"));
    EXPECT_EQ(profile->GetDifficultyCategory(), 1u);
    EXPECT_EQ(profile->m_permadeathMode, 1u);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelInformation);

    // Back out of the mode's chooser: the card again, nothing changed.
    TapSeated(kStagingKeyLeftBumper);
    Ticks(6);
    TapSeated(kStagingKeyBack);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelInformation);
    EXPECT_TRUE(staging->IsScreenActive()) << "back left the chooser, not the screen";
    EXPECT_EQ(profile->GetDifficultyCategory(), 1u);
}
}  // namespace

namespace
{
// Back asks the seated player on the panel before dropping out: backing
// out keeps the panel and the screen. Yes from the last player takes it out
// of its profile but keeps it and its platform user: it chooses a save slot
// again (the join monitor's list takes the panel's place); leaving that
// list takes the screen back to the front end, the person still seated.
TEST_F(KyPlayerStagingFlowTest, TheLastPlayerToDropOutChoosesASlotAgainAndLeavingTheListGoesToTheFrontEnd)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    auto* user = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetActiveGameUser(0));
    ASSERT_NE(user, nullptr);
    PlatformUser* person = user->GetPlatformUser();
    ASSERT_NE(person, nullptr);
    TapSeated(kStagingKeyBack);
    KyChooseSlotPromptMenuItem* prompt = staging->GetDropOutPrompt(0);
    ASSERT_NE(prompt, nullptr) << "back asks first";
    EXPECT_TRUE(staging->IsScreenActive());
    EXPECT_EQ(prompt->GetLineCount(), 4);
    EXPECT_FALSE(staging->GetPanel(0)->IsVisible()) << "the question takes the card's place";
    Ticks(12);
    TapSeated(kStagingKeyBack);
    EXPECT_EQ(staging->GetDropOutPrompt(0), nullptr);
    EXPECT_TRUE(staging->GetPanel(0)->IsVisible());
    EXPECT_TRUE(staging->IsScreenActive()) << "backing out of the question keeps the screen";
    EXPECT_EQ(staging->GetPanel(0)->GetUserIndex(), 0);

    KyCapturingLogListener log;
    TapSeated(kStagingKeyBack);
    ASSERT_NE(staging->GetDropOutPrompt(0), nullptr);
    Ticks(12);
    // The player's own menu pad starts afresh as it drops out: the hold of
    // the accept that answered begins again, and the key still down makes
    // no second press (the ready flag below stays 0).
    auto* pad = KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu"));
    ASSERT_NE(pad, nullptr);
    const KyInputActionHold& hold = pad->GetHold(KyMenuGamePad::kHoldSelect);
    m_machine.keyboard.m_state.SetKey(uint8_t(kStagingKeyEnter), true);
    // (The press reached the pad a frame before the menu took it: without
    // the reset the hold would stand at that frame's time.)
    float heldAtDropOut = -1.0f;
    ASSERT_TRUE(RunUntil(
        [&] {
            heldAtDropOut = hold.GetHoldProgress();
            return staging->GetDropOutPrompt(0) == nullptr;
        },
        4));
    EXPECT_EQ(heldAtDropOut, 0.0f) << "its hold began again as the user dropped out";
    Ticks(6);
    m_machine.keyboard.m_state.SetKey(uint8_t(kStagingKeyEnter), false);
    Ticks(2);
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0) << "the press answered the question";
    EXPECT_EQ(staging->GetDropOutPrompt(0), nullptr) << "answered after " << prompt->GetElapsed();
    EXPECT_EQ(log.Count("Set last drop out user to"), 1);
    EXPECT_EQ(staging->GetLastDropOut().user, user);
    EXPECT_TRUE(staging->GetLastDropOut().hadProfile);
    EXPECT_EQ(user->GetPlatformUser(), person) << "the last player keeps its platform user";
    EXPECT_FALSE(KyGameUserProfileUtils::HasValidProfile(user)) << "its profile is gone";

    // The save-slot list of that player, on the staging screen.
    KyChooseSlotMenuItem* list = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (list = FindJoinItem<KyChooseSlotMenuItem>()) != nullptr; }, 240))
        << m_game->GetJoinMonitor()->GetSlotStateName(0);
    EXPECT_EQ(log.Count("Request choose save slot after last user left"), 1);
    EXPECT_TRUE(staging->IsScreenActive());
    EXPECT_EQ(staging->GetPanel(0)->GetUserIndex(), -1) << "the list takes the card's place";
    ASSERT_TRUE(RunUntil(
        [&] {
            for (int32_t slot = 0; slot < KyChooseSlotMenuItem::kSlotCount; ++slot)
                if (list->GetSlotStatus(slot) <= KyChooseSlotMenuItem::kLoading)
                    return false;
            return true;
        },
        600));
    Ticks(12);
    TapSeated(kStagingKeyBack);
    ASSERT_TRUE(RunUntil([staging] { return !staging->IsScreenActive(); }, 240)) << "leaving the list leaves";
    EXPECT_EQ(log.Count("Request choose save slot after last user left"), 1) << "asked once";
    EXPECT_EQ(log.Count("Ending player staging because there are no users"), 1);
    EXPECT_EQ(log.Count("Clearing m_lastDropOutUser"), 1);
    ASSERT_TRUE(RunUntil([this] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }, 240));
    EXPECT_EQ(user->GetPlatformUser(), person) << "handed back to the front end";
    EXPECT_FALSE(user->GetKeepPlatformUserOnReset());
}
// A second local player who is still choosing a save slot takes part
// without being ready: the first player's ready does not take the group on
// at once while the second's list is up, the countdown runs instead; once
// the second leaves the list, the ready group goes on out of staging.
TEST_F(KyPlayerStagingFlowTest, AJoiningLocalPlayerHoldsTheReadyGroupUntilItLeaves)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    ASSERT_TRUE(monitor->IsActive());
    m_machine.connectedPads = 1;
    PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    ASSERT_NE(person, nullptr);
    const int32_t second = monitor->AssignPlatformUserToAvailableGameUser(person);
    ASSERT_EQ(second, 1);
    ASSERT_TRUE(monitor->RequestChooseSaveSlotForUser(second));
    KyChooseSlotMenuItem* list = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (list = FindJoinItem<KyChooseSlotMenuItem>()) != nullptr; }, 240))
        << monitor->GetSlotStateName(0);
    EXPECT_FALSE(monitor->IsUserJoinIdle(second));
    EXPECT_TRUE(monitor->IsUserJoinIdle(0)) << "the seated player is in no join slot";
    EXPECT_TRUE(monitor->IsUserJoinIdle(-1));

    TapSeated(kStagingKeyEnter);
    ASSERT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 1) << "the first player is ready";
    // Alone, a ready player would go on at once; with a player still
    // joining, the group is not all ready and the countdown runs instead.
    Ticks(30);
    EXPECT_FALSE(staging->GetReadyTimer()->IsAllReady()) << "the group went on while the second chose a save slot";
    EXPECT_TRUE(staging->GetReadyTimer()->IsCountdownRunning());
    EXPECT_TRUE(staging->IsScreenActive());
    ASSERT_EQ(FindJoinItem<KyChooseSlotMenuItem>(), list) << "the second player's list is still up";

    // The second player leaves its list: the first, ready, is the group.
    ASSERT_TRUE(RunUntil(
        [&] {
            for (int32_t slot = 0; slot < KyChooseSlotMenuItem::kSlotCount; ++slot)
                if (list->GetSlotStatus(slot) <= KyChooseSlotMenuItem::kLoading)
                    return false;
            return true;
        },
        600));
    list->OnBack(second);
    ASSERT_TRUE(RunUntil([&] { return monitor->IsUserJoinIdle(second); }, 240)) << monitor->GetSlotStateName(0);
    EXPECT_TRUE(RunUntil([staging] { return staging->GetReadyTimer()->IsAllReady(); }, 30))
        << "the ready group goes on once the joining player has left";
}

// The join monitor asks staging before it takes a user out: the only player
// is remembered as the last to drop out and keeps its platform user through
// the reset; once staging is left, the monitor no longer asks it.
TEST_F(KyPlayerStagingFlowTest, TheMonitorsResetOfTheOnlyPlayerKeepsItsPlatformUserWhileStagingIsUp)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    auto* user = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetActiveGameUser(0));
    ASSERT_NE(user, nullptr);
    PlatformUser* person = user->GetPlatformUser();
    ASSERT_NE(person, nullptr);
    ASSERT_FALSE(user->GetKeepPlatformUserOnReset());
    KyCapturingLogListener log;
    monitor->RemoveUser(0);
    EXPECT_EQ(log.Count("Set last drop out user to"), 1);
    EXPECT_TRUE(user->GetKeepPlatformUserOnReset());
    EXPECT_EQ(user->GetPlatformUser(), person) << "kept through the reset";
    EXPECT_EQ(staging->GetLastDropOut().user, user);
    EXPECT_EQ(staging->GetLastDropOut().platformUser, person);
    EXPECT_EQ(staging->GetLastDropOut().hadProfile, user->m_profile != nullptr && user->m_profile->IsValid());

    user->SetKeepPlatformUserOnReset(false);
    staging->OnExitDeactivate();
    monitor->RemoveUser(0);
    EXPECT_EQ(log.Count("Set last drop out user to"), 1) << "the screen that left is not asked";
    EXPECT_EQ(user->GetPlatformUser(), nullptr);
}
// Offline, "ChooseSlotMenu" closes on its first tick and starts no join for
// the seated player, even one without a profile.
TEST_F(KyPlayerStagingFlowTest, TheChooseSlotMenuOverOfflineStagingClosesWithoutStartingAJoin)
{
    ReachStagingFromTheMainMenu();
    // Staging takes joins once its input block is over (the player then
    // still has its profile: no save slot is asked for).
    ASSERT_TRUE(RunUntil([] { return Staging()->GetInputBlock() == 0.0f; }, 120));
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    monitor->GetProfiles()->ClearUserProfile(0);
    Menus()->PushMenu("ChooseSlotMenu");
    Ticks(3);
    EXPECT_FALSE(Menus()->IsMenuActive("ChooseSlotMenu"));
    Ticks(30);
    EXPECT_TRUE(monitor->AreAllSlotsIdle()) << monitor->GetSlotStateName(0);
    EXPECT_EQ(FindJoinItem<KyChooseSlotMenuItem>(), nullptr);
}
// The seated player's card is the staging card, filled from the user; the
// loading screen locks it (the padlock shuts, the challenge glyph hides)
// even though the player is not ready.
TEST_F(KyPlayerStagingFlowTest, TheSeatedPlayersCardShowsItsStatisticsOnRequestAndTheLoadingScreenLocksIt)
{
    ReachStagingFromTheMainMenu();
    KyPlayerStagingMenu* staging = Staging();
    ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
    Ticks(2);
    KyPlayerInfoMenuItem* card = staging->GetPanel(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetUserIndex(), 0);
    EXPECT_EQ(card->GetMode(), KyPlayerInfoMenuItem::kModeStaging);
    EXPECT_TRUE(card->IsVisible());
    KyStringFixed<64> label;
    ASSERT_TRUE(card->GetPanelClip().GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "staging");
    const KyMovieClipRef lock = card->GetPanelClip().FindByPath("playerstaging.lock");
    ASSERT_TRUE(lock.IsValid());
    EXPECT_FALSE(card->IsLocked());
    ASSERT_TRUE(lock.GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "unlocked");
    ASSERT_NE(card->GetChangeChallengeHelp(), nullptr);
    EXPECT_TRUE(card->GetChangeChallengeHelp()->IsVisible());
    EXPECT_STRNE(card->GetDifficultyKey(), "") << "the difficulty box names the profile's category";
    // The seated player's ready button shows on the card, not yet ready.
    ASSERT_NE(card->GetReadyButton(), nullptr);
    EXPECT_TRUE(card->GetReadyButton()->IsShown());
    EXPECT_EQ(card->GetReadyButton()->GetButtonClip().GetCurrentFrame(), 1);
    KyBounds2D readyBounds;
    card->GetReadyButtonBounds(readyBounds);
    EXPECT_TRUE(readyBounds.m_valid) << "the button's plate";
    // Drawn in its portrait, the alien is cut to the picture's window on the
    // screen and its clip drawn afresh.
    KyRenderer renderer;
    KyRenderContext* context = renderer.GetRenderContext();
    ASSERT_TRUE(context->InitScreenCamera(1280, 720));
    ASSERT_NE(card->GetAlien(), nullptr);
    ASSERT_NE(card->GetAlienDelegate(), nullptr);
    const KyGraphicComponent* graphic = card->GetAlien()->GetCharacter()->GetComponent<KyGraphicComponent>();
    ASSERT_TRUE(graphic != nullptr && graphic->GetClip() != nullptr && graphic->GetClip()->GetClip() != nullptr);
    KyFlashMovieClip* alienClip = graphic->GetClip()->GetClip();
    KyBounds2D window;
    ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(card->GetPanelClip().FindByPath("playerstaging.scissorrect"), window));
    const Math::KyVector3 middle = context->GetScreenCamera()->WorldToScreen(
        {0.5f * (window.m_left + window.m_right), 0.5f * (window.m_top + window.m_bottom), 0.0f});
    alienClip->CacheState();
    card->UpdateStagingScissor(context);
    EXPECT_EQ(alienClip->m_flags & KyFlashCharacter::kFlagStateCached, 0) << "the alien's cached drawing is dropped";
    card->Render(&renderer, context);
    const KyScissorState& cut = card->GetAlienDelegate()->GetScissor();
    EXPECT_EQ(cut.m_enable, 1);
    EXPECT_GT(cut.m_width, 0);
    EXPECT_GT(cut.m_height, 0);
    EXPECT_TRUE(middle.x >= float(cut.m_x) && middle.x <= float(cut.m_x + cut.m_width) && middle.y >= float(cut.m_y) &&
                middle.y <= float(cut.m_y + cut.m_height))
        << "the cut is the window's";
    // The right pad's up shows the lifetime statistics in the alien's place, and again the alien.
    ASSERT_TRUE(staging->OnRPadUp(0));
    EXPECT_TRUE(card->IsStatsShown());
    card->Render(&renderer, context);
    EXPECT_EQ(card->GetAlienDelegate()->GetScissor().m_enable, 0) << "no cut while the list shows";
    ASSERT_NE(card->GetStatsList(), nullptr);
    EXPECT_NE(dynamic_cast<KyProfileStatMenuItem*>(card->GetStatsList()->GetItemAt(0)), nullptr)
        << "the rows are statistics rows";
    ASSERT_TRUE(card->GetPanelClip().GetChild("playerstaging").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "stats");
    ASSERT_TRUE(staging->OnRPadUp(0));
    EXPECT_FALSE(card->IsStatsShown());

    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(loading->Show(0));
    Ticks(2);
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0);
    EXPECT_TRUE(card->IsLocked()) << "the loading screen locks a player who is not ready";
    ASSERT_TRUE(lock.GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "locked");
    EXPECT_FALSE(card->GetChangeChallengeHelp()->IsVisible());
    loading->UpdateTransition();
    ASSERT_TRUE(RunUntil([loading] { return !loading->IsShowing(); }, 600));
    Ticks(2);
    EXPECT_FALSE(card->IsLocked());
    ASSERT_TRUE(lock.GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "unlocked");
    // A tap on the card's permadeath box opens the permadeath chooser alone.
    ASSERT_TRUE(card->m_onInsurance.IsSet());
    card->m_onInsurance.Call(0);
    EXPECT_EQ(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelChooseModeOnly);
    EXPECT_NE(staging->GetPermadeathChooser(0), nullptr);
    EXPECT_FALSE(card->IsVisible()) << "the chooser takes the card's place";
}
}  // namespace

namespace
{
// Staging on a session this machine hosts, entered from the main menu as the
// online popup leaves it, optionally with a peer's player in the session;
// this machine's player takes a new profile on the save-slot list there.
class KyPlayerStagingOnlineFlowTest : public KyPlayerStagingFlowTest
{
protected:
    KyPlayerStagingMenu* EnterHostedStaging(KyFakeNetPlayer** peer, int32_t mode,
                                            const std::function<void()>& beforeEntering = {})
    {
        EXPECT_TRUE(m_start.RunToFrontEnd());
        auto* title = dynamic_cast<KyInitialInteractiveMenu*>(Menus()->FindRegisteredMenu("InitialInteractiveMenu"));
        EXPECT_TRUE(RunUntil(
            [title] {
                return KyInitialInteractiveMenuStates::IsNamed(title->GetStateName(),
                                                               KyInitialInteractiveMenuStates::kWaitingForSignIn);
            },
            900));
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(0x1C, 0, kStagingKeyEnter);
        Ticks(1);
        keyboard->OnRawKey(0x1C, PlatformKeyCodes::kRawKeyBreak, kStagingKeyEnter);
        EXPECT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("MainMenu"); }, 1200));
        Ticks(30);
        m_game->GetSessionManager()->AddLocalPlayerToSession(0);
        if (peer != nullptr)
            *peer = m_net.AddRemotePlayer();
        Ticks(2);
        m_net.m_inSession = 1;
        Ticks(2);
        if (beforeEntering)
            beforeEntering();
        KyPlayerStagingMenu* staging = Staging();
        staging->SetStagingMode(mode);
        staging->SetEnterMode(0);
        staging->SetEnterFlag(1);
        KyContiguousMenu::MoveToScreen(Menus(), "MainMenu", "PlayerStagingMenu");
        EXPECT_TRUE(RunUntil([staging] { return staging->IsScreenActive(); }, 240));
        EXPECT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
        EXPECT_TRUE(TakeANewProfile());
        return staging;
    }
    std::vector<std::vector<uint8_t>> Sent(uint8_t type, size_t from) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = from; i < m_net.m_sent.size(); ++i)
            if (m_net.m_sent[i].bytes.size() >= 4 && KyGameSessionMessageDefs::ReadType(m_net.m_sent[i].bytes.data()) == type)
                out.push_back(m_net.m_sent[i].bytes);
        return out;
    }
    static std::string Localized(const char* key)
    {
        const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
        const char* text = strings != nullptr ? strings->GetString(key) : nullptr;
        return text != nullptr ? text : "";
    }
};

// Every 2 s each machine tells the others which of its own players' cards
// show their statistics, and how far the list is scrolled; a card follows
// only its owner's word, and only for the four panels.
TEST_F(KyPlayerStagingOnlineFlowTest, ThePlayerCardsStatisticsFollowTheirOwnersMachineOnly)
{
    KyFakeNetPlayer* peer = nullptr;
    KyPlayerStagingMenu* staging = EnterHostedStaging(&peer, 0);
    ASSERT_NE(staging, nullptr);
    ASSERT_NE(peer, nullptr);
    auto* seats = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* remote = seats->FindGameUserByNetworkPlayer(peer);
    ASSERT_NE(remote, nullptr);
    const int32_t r = seats->GetGameUserIndex(remote);
    ASSERT_TRUE(r >= 1 && r < KyPlayerStagingMenu::kPanelCount) << r;
    ASSERT_TRUE(RunUntil([staging, r] { return staging->GetPanel(r)->GetUserIndex() == r; }, 30));

    // This machine's card: shown statistics go out with its user only.
    if (staging->GetUserPanelState(0) == KyPlayerStagingMenu::kPanelOnlineOptions)
        TapSeated(0x1B);
    ASSERT_TRUE(staging->OnRPadUp(0));
    ASSERT_TRUE(staging->GetPanel(0)->IsStatsShown());
    const size_t mark = m_net.m_sent.size();
    Ticks(int(KyPlayerStagingMenu::kPlayerInfoBroadcastSeconds * 60.0f) + 10);
    const auto sent = Sent(KyPlayerStagingMenu::kMsgPlayerInfoState, mark);
    ASSERT_FALSE(sent.empty());
    for (const auto& bytes : sent)
    {
        ASSERT_EQ(bytes.size(), KyPlayerStagingMenu::kPlayerInfoStateSize);
        EXPECT_EQ(bytes[4], 0) << "only this machine's player";
        EXPECT_EQ(bytes[5], 1) << "its statistics are shown";
    }

    KyFakeNetPlayer other{&m_net.m_sent, 8, false, false, "other"};
    const struct
    {
        KyFakeNetPlayer* from;
        int32_t user;
        uint8_t flags;
        bool remoteShown;
        bool localShown;
    } kSteps[] = {
        {peer, r, 1, true, true},       // the owner shows its card's statistics
        {&other, r, 0, true, true},     // another machine cannot hide them
        {peer, 0, 0, true, true},       // nor the owner another machine's card
        {peer, 4, 0, true, true},       // beyond the panels: nothing
        {peer, r, 0, false, true},      // the owner hides them again
    };
    for (const auto& step : kSteps)
    {
        std::vector<uint8_t> message(KyPlayerStagingMenu::kPlayerInfoStateSize, 0);
        KyGameSessionMessageDefs::WriteHeader(message.data(), KyPlayerStagingMenu::kMsgPlayerInfoState,
                                              KyPlayerStagingMenu::kPlayerInfoStateSize);
        message[4] = uint8_t(step.user);
        message[5] = step.flags;
        message[6] = 128;
        staging->OnPlayerInfoStateMessage(message.data(), step.from, nullptr);
        EXPECT_EQ(staging->GetPanel(r)->IsStatsShown(), step.remoteShown) << step.user << " " << int(step.flags);
        EXPECT_EQ(staging->GetPanel(0)->IsStatsShown(), step.localShown) << step.user << " " << int(step.flags);
    }
}

// An invitation waits for the user it was sent to: until that user sits
// here, a ready group is told who is missing (the session's name in the
// first line); then a private session's join code is asked, a wrong or
// malformed code is refused with its own prompt (the typed codes every
// screen is tried with: a character outside the alphabet in any place is no
// code, though a decoder alone would read it as the session's), and the
// right one typed in lower case leads through the new-mission warning to the
// popup's join.
TEST_F(KyPlayerStagingOnlineFlowTest, AnInvitationWaitsForItsUserAndTakesOnlyTheSessionsJoinCode)
{
    m_start.SetAnswerPrompts(false);
    const uint32_t kCode = TypedJoinCodeNumber();
    ASSERT_NE(kCode, 0u);

    KyNetInviteInfo invite;
    invite.lobbyId = 77;
    invite.userId = 0x5EED;  // nobody seated here
    KyPlayerStagingMenu* staging = EnterHostedStaging(nullptr, 1, [&] {
        m_game->GetSessionManager()->SetInviteInfo(invite);
        Staging()->SetInviteRecord("Saucer Club", kCode, true);
    });
    auto* prompt = dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu"));
    ASSERT_NE(prompt, nullptr);
    const auto* seated = dynamic_cast<const KyGameUser*>(m_game->GetGameUserManager()->GetActiveGameUser(0));
    ASSERT_EQ(staging->GetStagingMode(), 1);
    EXPECT_NE(staging->GetUserPanelState(0), KyPlayerStagingMenu::kPanelOnlineOptions)
        << "no online options while an invitation is taken";
    EXPECT_TRUE(staging->IsInvitedUserMissing());
    Ticks(10);
    EXPECT_FALSE(Menus()->IsMenuActive("PromptMenu")) << "nobody is ready yet";
    ASSERT_TRUE(staging->OnAcceptSelection(0));
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PromptMenu"); }, 600));
    ASSERT_EQ(prompt->GetLineCount(), 4);
    const std::string first = Localized("ksiConfirmMissingInvitedUser1");
    if (!first.empty())
    {
        char expected[256];
        std::snprintf(expected, sizeof(expected), first.c_str(), "Saucer Club");
        EXPECT_EQ(std::string(prompt->GetLine(0)), expected);
    }
    EXPECT_EQ(std::string(prompt->GetLine(3)), Localized("ksiConfirmMissingInvitedUser4"));
    Ticks(30);
    prompt->AnswerPrompt(0);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 120));
    EXPECT_TRUE(RunUntil([staging] { return staging->GetReadyTimer()->GetReadyFlag(0) == 0; }, 5))
        << "the answer restarts the ready vote";

    // The invited user is seated: the join code, without waiting for the vote.
    ASSERT_NE(seated, nullptr);
    ASSERT_NE(seated->GetPlatformUser(), nullptr);
    invite.userId = seated->GetPlatformUser()->GetSteamId();
    m_game->GetSessionManager()->SetInviteInfo(invite);
    EXPECT_FALSE(staging->IsInvitedUserMissing());
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("JoinCodePopupMenu"); }, 60));
    auto* entry = dynamic_cast<KyJoinCodePopupMenu*>(Menus()->FindRegisteredMenu("JoinCodePopupMenu"));
    ASSERT_NE(entry, nullptr);

    struct Typed
    {
        std::string typed;
        const char* refusal;  // null: the code opens the session
    };
    std::vector<Typed> kCodes = {{"abc", "ksiErrorJoinCode"}, {"!!!!!!", "ksiErrorJoinCode"}};
    for (const KyTypedJoinCode& typed : TypedJoinCodes())
    {
        if (typed.m_reading == KyTypedJoinCode::kNotACode)
            kCodes.push_back({typed.m_typed, "ksiErrorJoinCode"});
        else if (typed.m_reading == KyTypedJoinCode::kAnotherCode)
            kCodes.push_back({typed.m_typed, "ksiErrorIncorrectJoinCode"});
    }
    // The session's code ends the list, in lower case: an invitation is
    // joined once (the online popup's test joins it in both cases).
    kCodes.push_back({"ahcaka", nullptr});
    for (const auto& c : kCodes)
    {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("JoinCodePopupMenu"); }, 120));
        Ticks(30);
        for (char typed : c.typed)
        {
            const char character[2] = {typed, 0};
            bool handled = false;
            entry->GetInput()->OnCharacter(character, &handled);
        }
        ASSERT_TRUE(entry->OnAcceptSelection(0));
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PromptMenu"); }, 60));
        EXPECT_FALSE(Menus()->IsMenuActive("JoinCodePopupMenu"));
        if (c.refusal == nullptr)
            break;
        EXPECT_EQ(std::string(prompt->GetLine(0)), Localized(c.refusal));
        Ticks(30);
        prompt->AnswerPrompt(0);
        ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 120));
    }
    // The new-mission warning; yes opens the online popup to join the invitation.
    const std::string warning = Localized("ksiWarnJoinMission1");
    EXPECT_EQ(std::string(prompt->GetLine(0)), warning.empty() ? std::string("ksiWarnJoinMission1") : warning)
        << "an id prompt shows the id without a dictionary";
    Ticks(30);
    prompt->AnswerPrompt(0);
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuActive("OnlinePopupMenu"); }, 120));
    EXPECT_EQ(m_game->GetOnlinePopup()->GetRequestedAction(), KyOnlinePopupMenu::kActionJoinInvite);
}
}  // namespace

// Over staging in a network session, "ChooseSlotMenu" hands the join monitor
// to the seated player: a player who plays a profile already is refused by
// the monitor and goes straight on to the options, in control of them; a
// player without one gets the save-slot list, opened on its first row
// rather than on the slot the device chose last, and no second join while
// the menu is up.
class KyChooseSlotOverStagingTest : public KyPlayerStagingOnlineFlowTest
{
protected:
    // The seated player, with or without its profile, sees "ChooseSlotMenu"
    // pushed over hosted staging; the device last chose slot 5.
    void PushChooseSlotMenu(bool keepProfile)
    {
        EnterHostedStaging(nullptr, 0);
        m_monitor = m_game->GetJoinMonitor();
        KyGameUser* seated = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager())->GetLocalGameUser(0);
        ASSERT_NE(seated, nullptr);
        ASSERT_TRUE(seated->m_profile != nullptr && seated->m_profile->IsValid());
        if (!keepProfile)
            m_monitor->GetProfiles()->ClearUserProfile(0);
        m_monitor->RememberDeviceSaveSlot(seated->GetPrimaryInputDevice(), 5);
        Menus()->SetControllingUserIndex(-1);
        Menus()->PushMenu("ChooseSlotMenu");
        Ticks(3);
        EXPECT_EQ(m_log.Count("Special case: request choose save slot for initial user"), 1);
    }
    KyCapturingLogListener m_log;
    KyGameUserJoinMonitor* m_monitor = nullptr;
};

TEST_F(KyChooseSlotOverStagingTest, APlayerWhoPlaysAProfileGoesStraightOnToTheOptionsInControl)
{
    PushChooseSlotMenu(true);
    EXPECT_FALSE(Menus()->IsMenuActive("ChooseSlotMenu"));
    EXPECT_TRUE(Menus()->IsMenuActive("OptionsMenu"));
    EXPECT_EQ(Menus()->GetControllingUserIndex(), 0);
    EXPECT_TRUE(m_monitor->AreAllSlotsIdle());
    EXPECT_TRUE(m_monitor->GetAllowMultipleJoins());
}

TEST_F(KyChooseSlotOverStagingTest, APlayerWithoutAProfileGetsTheSlotListOnItsFirstRowAndNoSecondJoin)
{
    PushChooseSlotMenu(false);
    KyChooseSlotMenuItem* list = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (list = FindJoinItem<KyChooseSlotMenuItem>()) != nullptr; }, 120));
    Ticks(2);
    EXPECT_TRUE(Menus()->IsMenuOnTop("ChooseSlotMenu"));
    EXPECT_STREQ(m_monitor->GetSlotStateName(0), "ChooseSlot");
    EXPECT_EQ(list->GetSelectedRow(), 0) << "the slot remembered for the device was forgotten";
    EXPECT_FALSE(m_monitor->GetAllowMultipleJoins());
    EXPECT_EQ(m_monitor->CountUsersInUse(), 1u);
}

// While staging is up the join monitor asks it whether a joining user is
// warned that he leaves his own mission: only on an invitation's visit
// without a join code to type, and the answer is never taken back; once the
// screen is left the monitor asks nobody.
TEST_F(KyPlayerStagingOnlineFlowTest, AJoiningUserIsWarnedOfANewMissionOnlyOnAnInvitationWithoutAJoinCode)
{
    KyPlayerStagingMenu* staging = EnterHostedStaging(nullptr, 0);
    KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
    struct Case
    {
        int32_t mode;
        bool codeRequired;
        bool warnBefore;
        bool warnAfter;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, false, false, true}, {1, true, false, false},
        {0, false, true, true},   {1, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " code " << c.codeRequired << " warn " << c.warnBefore);
        staging->SetStagingMode(c.mode);
        staging->SetInviteRecord("session", 1234u, c.codeRequired);
        bool warn = c.warnBefore;
        EXPECT_TRUE(monitor->ApplyNewMissionWarningOverride(warn));
        EXPECT_EQ(warn, c.warnAfter);
    }
    staging->SetStagingMode(0);
    staging->SetInviteRecord("", 0u, false);
    KyContiguousMenu::MoveToScreen(Menus(), "PlayerStagingMenu", "MainMenu");
    ASSERT_TRUE(RunUntil([staging] { return !staging->IsScreenActive(); }, 240));
    bool warn = false;
    EXPECT_FALSE(monitor->ApplyNewMissionWarningOverride(warn)) << "the screen left stays unasked";
}

// A peer whose search from the staging options found a session on its node
// map, or after a level, follows the host there under the loading screen:
// start type 1, or 6 with the host's results. The host ignores both.
class KyStagingSearchJoinTest : public KyPlayerStagingFlowTest
{
protected:
    void JoinBySearch(bool postLevel, bool host)
    {
        ReachStagingFromTheMainMenu();
        KyPlayerStagingMenu* staging = Staging();
        ASSERT_TRUE(RunUntil([staging] { return staging->GetInputBlock() == 0.0f; }, 60));
        KyOnlineOptionsMenuItem* options = staging->GetOnlineOptions(0);
        ASSERT_NE(options, nullptr);
        options->m_onSearch.Invoke(options);
        KyOnlinePopupMenu* popup = m_game->GetOnlinePopup();
        ASSERT_TRUE(Menus()->IsMenuActive("OnlinePopupMenu"));
        // The search joined another machine's session (or, as host, its own).
        m_net.m_inSession = 1;
        m_game->GetSessionManager()->AddLocalPlayerToSession(0);
        m_net.AddRemotePlayer()->m_host = !host;
        Ticks(2);
        ASSERT_EQ(m_game->GetGameUserManager()->IsHost(), host);
        ResetPendingMission();
        KyLevelResultsData results;
        results.seed = 0x5EEDu;
        results.minibossName = "juiceman";
        if (postLevel)
            popup->m_onJoinPostLevel.Invoke(0, &results);
        else
            popup->m_onJoinNodeMap.Invoke(0);
    }
    void ExpectRunMission(int32_t kind)
    {
        EXPECT_TRUE(KyIsLoadingScreenShowing()) << "the screen is covered first";
        EXPECT_FALSE(m_game->GetJoinMonitor()->IsActive());
        ASSERT_TRUE(RunUntil([this] { return m_game->IsGameStateInStack(KyGameStateNames::kRunMission); }, 300));
        EXPECT_EQ(GetPendingMission().kind, kind);
    }
};

TEST_F(KyStagingSearchJoinTest, APeerFollowsTheHostToItsNodeMap)
{
    JoinBySearch(false, false);
    ExpectRunMission(kPendingMissionNodeMap);
}

TEST_F(KyStagingSearchJoinTest, APeerFollowsTheHostToThePostLevelScreensWithItsResults)
{
    JoinBySearch(true, false);
    ExpectRunMission(kPendingMissionJoinPostLevel);
    EXPECT_EQ(GetPendingMission().results.seed, 0x5EEDu);
    EXPECT_STREQ(GetPendingMission().results.minibossName.CStr(), "juiceman");
}

TEST_F(KyStagingSearchJoinTest, TheHostIgnoresBothJoins)
{
    for (const bool postLevel : {false, true})
    {
        SCOPED_TRACE(postLevel ? "post level" : "node map");
        if (postLevel)
        {
            // The same popup, raised again on the same screen.
            m_game->GetOnlinePopup()->m_onJoinPostLevel.Invoke(0, nullptr);
        }
        else
            JoinBySearch(false, true);
        Ticks(30);
        EXPECT_EQ(GetPendingMission().set, 0);
        EXPECT_FALSE(KyIsLoadingScreenShowing());
        EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    }
}

namespace
{
// A key of the platform keyboard as the program gets it (virtual key, scan
// code): offline the prompt reads the menus' shared devices.
struct PromptKey
{
    uint32_t virtualKey;
    uint32_t scanCode;
};
constexpr PromptKey kPromptKeyEnter = {0x0D, 0x1C};
constexpr PromptKey kPromptKeyEscape = {0x1B, 0x01};
constexpr PromptKey kPromptKeyX = {0x58, 0x2D};  // the menus' third choice (the pad's X)

// A group whose host has not begun the story is offered the tutorial when it
// is ready: a new player whose other save slots are all empty starts it at
// once; otherwise the host's prompt asks, and the ready countdown is hidden
// while it shows. A group that declined it, has story progress or plays the
// trade show goes on to the node map.
struct TutorialOfferCase
{
    const char* name;
    bool declined;
    bool storyProgress;
    bool tradeShow;
    bool otherSlotsEmpty;
    // 0 the tutorial at once, 1 the prompt, 2 the node map at once.
    int32_t outcome;
};

class KyStagingTutorialOfferTest : public KyPlayerStagingFlowTest,
                                   public ::testing::WithParamInterface<TutorialOfferCase>
{
protected:
    void TearDown() override
    {
        KyGameManager::ResetBuildMode();
        KyPlayerStagingFlowTest::TearDown();
    }
    static KyPromptMenu* Prompt() { return dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu")); }
    void PressOnThePlatformKeyboard(const PromptKey& key)
    {
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(key.scanCode, 0, key.virtualKey);
        Ticks(2);
        keyboard->OnRawKey(key.scanCode, PlatformKeyCodes::kRawKeyBreak, key.virtualKey);
        Ticks(2);
    }
    void AnswerPromptsByHand()
    {
        m_start.SetAnswerPrompts(false);
        Prompt()->SetAnswerOnFirstTick(false);
    }
    static KyGameUserProfile* SeatedProfile()
    {
        const KyGameUserBase* user = KyGameManager::GetInstance()->GetGameUserManager()->GetActiveGameUser(0);
        return user != nullptr ? user->m_profile : nullptr;
    }
    // The save-slot list found a profile in another slot (the eighth): a new
    // player's group is asked about the tutorial rather than sent into it.
    void AnotherSaveSlotHoldsAProfile() { m_game->GetJoinMonitor()->SetSaveSlotState(0, 7, 2); }
    // Staging with the tutorial not declined; the only player readies.
    void ReadyOnStaging()
    {
        ReachStagingFromTheMainMenu(false);
        AnotherSaveSlotHoldsAProfile();
        AnswerPromptsByHand();
        ASSERT_TRUE(RunUntil([] { return Staging()->GetInputBlock() == 0.0f; }, 60));
        ResetPendingMission();
        TapSeated(kStagingKeyEnter);
    }
    // The host's prompt with the tutorial's four lines and three buttons,
    // ready for an answer; the countdown hidden meanwhile.
    void ExpectTheTutorialPrompt()
    {
        ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("PromptMenu"); }, 120))
            << "shown " << Staging()->IsTutorialPromptShown() << " active " << Menus()->IsMenuActive("PromptMenu")
            << " top " << (Menus()->GetTopMenu() != nullptr ? Menus()->GetTopMenu()->GetName() : "none");
        KyPlayerStagingMenu* staging = Staging();
        EXPECT_TRUE(staging->IsTutorialPromptShown());
        EXPECT_TRUE(staging->IsReadyCountdownHidden()) << "the host's 157 reached this machine too";
        const KyGameMenuItemPrompt* item = Prompt()->GetItem();
        EXPECT_EQ(item->GetButtonMode(), KyGameMenuItemPrompt::kButtonsYesNoCancel);
        // The dictionary's texts when one is loaded, else the keys.
        for (const auto& [line, key] : {std::pair<uint32_t, const char*>{0, "ksiPlayTutorialPrompt1"}, {3, "ksiPlayTutorialPrompt4"}})
        {
            const char* text = KyLocalizationManager::GetInstance()->GetString(key);
            EXPECT_STREQ(item->GetLine(line), text != nullptr ? text : key);
        }
        EXPECT_FALSE(m_game->IsTopGameState(KyGameStateNames::kRunMission)) << "the group waits for the answer";
        Ticks(90);
    }
    // The tutorial's start: the loading screen with hints covers staging,
    // then the run-mission state takes the tutorial level and plays it.
    void ExpectTheTutorialLevel()
    {
        ASSERT_TRUE(RunUntil([this] { return m_game->IsTopGameState(KyGameStateNames::kRunMission); }, 600));
        EXPECT_EQ(GetPendingMission().kind, kPendingMissionTutorial);
        EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "level_tutorial.xml");
        ASSERT_TRUE(RunUntil([this] { return InRunLevel(); }, 1800)) << "the tutorial level never started";
    }
};

TEST_P(KyStagingTutorialOfferTest, AReadyGroupIsOfferedTheTutorialOnlyBeforeTheStory)
{
    const TutorialOfferCase& c = GetParam();
    ReachStagingFromTheMainMenu(false);
    AnswerPromptsByHand();
    KyGameUserProfile* profile = SeatedProfile();
    ASSERT_NE(profile, nullptr);
    profile->m_tutorialCompleted = c.declined ? 1 : 0;
    if (c.storyProgress)
        profile->SetStoryProgressItem("chapter", "1");
    if (c.tradeShow)
        KyGameManager::SetBuildMode(1);
    if (c.otherSlotsEmpty)
    {
        KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
        monitor->InitSaveSlotStates(0);
        for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kMaxSaveSlots; ++slot)
            monitor->SetSaveSlotState(0, slot, 1);
    }
    else
        AnotherSaveSlotHoldsAProfile();
    ASSERT_TRUE(RunUntil([] { return Staging()->GetInputBlock() == 0.0f; }, 60));
    ResetPendingMission();
    TapSeated(kStagingKeyEnter);
    if (c.outcome == 1)
    {
        ExpectTheTutorialPrompt();
        return;
    }
    ASSERT_TRUE(RunUntil([this] { return m_game->IsTopGameState(KyGameStateNames::kRunMission); }, 600));
    EXPECT_FALSE(Menus()->IsMenuActive("PromptMenu")) << "nobody was asked";
    EXPECT_FALSE(Staging()->IsTutorialPromptShown());
    EXPECT_EQ(GetPendingMission().kind, c.outcome == 0 ? kPendingMissionTutorial : kPendingMissionNodeMap);
}

const TutorialOfferCase kTutorialOfferCases[] = {
    {"NewGroupIsAsked", false, false, false, false, 1},
    {"NewPlayerWithEmptySlotsStartsAtOnce", false, false, false, true, 0},
    {"DeclinedGoesOn", true, false, false, true, 2},
    {"StoryBegunGoesOn", false, true, false, true, 2},
    {"TradeShowGoesOn", false, false, true, true, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, KyStagingTutorialOfferTest, ::testing::ValuesIn(kTutorialOfferCases),
                         [](const ::testing::TestParamInfo<TutorialOfferCase>& info) { return info.param.name; });

// The host's answers through the real prompt: Enter plays the tutorial
// (under the loading screen with hints, into its level), X skips it for good
// and goes on to the node map, Back puts it off: nobody is ready, the
// countdown runs on again and the next ready asks again.
TEST_F(KyStagingTutorialOfferTest, EnterPlaysTheTutorialLevelUnderTheLoadingScreenWithHints)
{
    ReadyOnStaging();
    ExpectTheTutorialPrompt();
    PressOnThePlatformKeyboard(kPromptKeyEnter);
    ASSERT_TRUE(RunUntil([] { return KyIsLoadingScreenShowing(); }, 60));
    EXPECT_EQ(m_game->GetLoadingScreen()->GetCurrentKind(), 1);
    EXPECT_FALSE(Staging()->IsTutorialPromptShown());
    ExpectTheTutorialLevel();
    // Left on top, staging would keep the keyboard from the player's character.
    EXPECT_FALSE(Menus()->IsMenuActive("PlayerStagingMenu"));
    EXPECT_FALSE(Menus()->IsMenuActive("ContiguousMenu"));
    EXPECT_EQ(SeatedProfile()->m_tutorialCompleted, 0) << "playing it is not declining it";
}

TEST_F(KyStagingTutorialOfferTest, TheThirdChoiceSkipsTheTutorialForGoodAndGoesOnToTheNodeMap)
{
    ReadyOnStaging();
    ExpectTheTutorialPrompt();
    PressOnThePlatformKeyboard(kPromptKeyX);
    ASSERT_TRUE(RunUntil([this] { return m_game->IsTopGameState(KyGameStateNames::kRunMission); }, 120));
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionNodeMap);
    EXPECT_EQ(SeatedProfile()->m_tutorialCompleted, 1);
}

TEST_F(KyStagingTutorialOfferTest, BackPutsTheTutorialOffAndTheNextReadyAsksAgain)
{
    ReadyOnStaging();
    ExpectTheTutorialPrompt();
    KyPlayerStagingMenu* staging = Staging();
    PressOnThePlatformKeyboard(kPromptKeyEscape);
    ASSERT_TRUE(RunUntil([] { return !Menus()->IsMenuActive("PromptMenu"); }, 60));
    EXPECT_FALSE(staging->IsTutorialPromptShown());
    EXPECT_EQ(staging->GetReadyTimer()->GetReadyFlag(0), 0) << "the vote was cancelled";
    EXPECT_FALSE(staging->GetReadyTimer()->GetCountdown()->IsPaused()) << "the countdown runs on";
    EXPECT_TRUE(staging->IsReadyCountdownHidden()) << "shown again only 1.5 s after the prompt";
    ASSERT_TRUE(RunUntil([staging] { return !staging->IsReadyCountdownHidden(); }, 120));
    EXPECT_TRUE(staging->IsScreenActive());
    EXPECT_EQ(SeatedProfile()->m_tutorialCompleted, 0);
    EXPECT_FALSE(m_game->IsTopGameState(KyGameStateNames::kRunMission));
    TapSeated(kStagingKeyEnter);
    ExpectTheTutorialPrompt();
}
}  // namespace
