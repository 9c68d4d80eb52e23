// The run-mission state's checks in the running game: the level-exit message
// that only the host sends (restart, extract, extract at the story's end,
// fail), an extraction that waits for the loading screen, the next-section
// message, a pause when a player's main device goes away, and the lockbox
// pause's extra choice (the lockbox level's way back to the map).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/data/KyMissionData.h"
#include "engine/input/KyInputDevice.h"
#include "engine/media/KyVideoManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/components/KyLevelQueries.h"
#include "game/flow/KyGameStates.h"
#include "game/data/KyEntityLibrary.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyLevelSetupStates.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenuDefs.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/lockbox/KyShopErrorIconMenuItem.h"
#include "game/menus/lockbox/KyShopItemMenuItem.h"
#include "game/menus/lockbox/KyShopMenuItem.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/PlatformUserManager.h"
#include "game/menus/KyVideoMenu.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryUtils.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyRunMissionChecksFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool MissionOn(const char* subState) const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) && Mission()->IsSubStateOnTop(subState);
    }
    void EnterCity()
    {
        KyRandNumManager::GetInstance()->SetSeed(45);
        KyRandNonDetNumManager::GetInstance()->SetSeed(45);
        m_game->SetStartMissionAtFrontEnd(true);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
        // The loading screen over the level's load has gone: the level plays.
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return !m_game->GetLoadingScreen()->IsShowing(); }, 300));
        // The game's engine services count each platform user's time since
        // his last device change every frame, which the players' menu pads
        // must pass before they press anything; the harness ticks the game
        // without them.
        if (PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance())
            platformUsers->Update(1.0f);
    }
    void Ticks(int count)
    {
        int32_t ticks = 0;
        m_start.RunTicksUntil([&] { return ++ticks > count; });
    }
    // A key down for two ticks, then up for two.
    void PressKey(uint32_t key)
    {
        m_machine.keyboard.m_state.SetKey(key, true);
        Ticks(2);
        m_machine.keyboard.m_state.SetKey(key, false);
        Ticks(2);
    }
    // The hideout, chosen on the map after the city, running with its shop open.
    bool HideoutRuns() const
    {
        KyLockboxLevelState* lockbox = Mission()->GetLockboxLevelState(false);
        const char* nested = lockbox != nullptr ? lockbox->GetNestedStateName() : nullptr;
        return MissionOn(KyRunMissionStateNames::kMidMissionLockbox) && nested != nullptr &&
               std::string(nested) == "Run" && !m_game->GetLoadingScreen()->IsShowing();
    }
    void EnterHideout()
    {
        EnterCity();
        auto* map = dynamic_cast<KyNodeMapMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("NodeMapMenu"));
        ASSERT_NE(map, nullptr);
        // The shop stays open: the players stay in the hideout.
        auto* shopMenu =
            dynamic_cast<KyLockboxLevelMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("LockboxLevelMenu"));
        ASSERT_NE(shopMenu, nullptr);
        ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }, 1200));
        Mission()->GetNodeMapState()->GetMidMissionLockboxChosenEvent().Invoke(1);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return HideoutRuns(); }, 1200));
    }
    // The bodies of the level-exit messages this machine sent.
    std::vector<std::vector<uint8_t>> SentLevelExits() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const KyFakeSend& send : m_net.m_sent)
            if (send.bytes.size() >= KyGameSessionMessageDefs::kHeaderSize &&
                KyGameSessionMessageDefs::ReadType(send.bytes.data()) == KyRunMissionMessages::kMsgLevelExit)
                out.push_back(send.bytes);
        return out;
    }

    KyCapturingLogListener m_log;
};

// The host turns each exit request of its level into one 12-byte message to
// everybody (local delivery: it acts on its own copy): the mode, start
// section 0, the flags, and a seed for a restart only.
class KyRunMissionLevelExitFlowTest : public KyRunMissionChecksFlowTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(KyRunMissionLevelExitFlowTest, TheHostSendsTheLevelExitAndActsOnItsOwnCopy)
{
    const int32_t mode = GetParam();
    EnterCity();
    KyLevelManager* level = Mission()->GetLevelManager();
    m_net.m_sent.clear();
    ASSERT_TRUE(level->RequestExitMode(mode));
    const char* after = mode == 0 ? KyRunMissionStateNames::kLoadLevel : KyRunMissionStateNames::kPostLevel;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(after); }, 600));
    const std::vector<std::vector<uint8_t>> sent = SentLevelExits();
    ASSERT_FALSE(sent.empty());
    for (const std::vector<uint8_t>& bytes : sent)
    {
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_TRUE(KyGameSessionMessageDefs::HasLocalDelivery(bytes.data()));
        EXPECT_EQ(bytes[4], mode);
        EXPECT_EQ(bytes[5], 0) << "start section";
        EXPECT_EQ(bytes[6] & KyRunMissionMessages::LevelExit::kFlagEndStory, 0) << "the city has no story end";
        const uint32_t seed = uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 |
                              uint32_t(bytes[11]) << 24;
        EXPECT_EQ(seed, mode == 0 ? GetPendingMission().mission.seed : 0u) << "a seed for a restart only";
    }
    for (const KyFakeSend& send : m_net.m_sent)
        EXPECT_EQ(send.receiver, nullptr) << "to everybody";
    if (mode != 0)
    {
        EXPECT_EQ(Mission()->GetLevelResults().levelFailed, mode == 5 ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KyRunMissionLevelExitFlowTest, ::testing::Values(0, 3, 4, 5));

// A machine whose session has another machine as its host sends no level-exit
// message for its level's requests; it ends the level on the host's message.
class KyRunMissionClientFlowTest : public KyRunMissionChecksFlowTest
{
protected:
    void TearDown() override
    {
        for (const KySmartPointer<KyEntity>& character : m_characters)
            KyGameEntityUtils::UnregisterPlayerCharacter(character->GetHandle());
        HostLeaves();
        KyRunMissionChecksFlowTest::TearDown();
    }
    void HostLeaves()
    {
        if (m_joined)
            m_game->GetSessionManager()->NotifyPlayerLeaving(&m_host);
        m_joined = false;
        m_net.m_hostPlayer = nullptr;
        m_net.m_inSession = 0;
    }
    // Another machine's player, the session's host, comes into the session.
    void HostArrives()
    {
        m_host.m_sessionUserIndex = 2;
        m_net.m_hostPlayer = &m_host;
        m_game->GetSessionManager()->NotifyPlayerJoined(&m_host);
        m_joined = true;
        Ticks(1);
    }
    int32_t HostUserIndex() const
    {
        KyGameUserManagerBase* users = m_game->GetGameUserManager();
        for (int32_t i = 0; i < users->GetUserCount(); ++i)
            if (auto* user = dynamic_cast<KyGameUser*>(users->GetActiveGameUser(i)))
                if (user->GetNetworkPlayer() == &m_host)
                    return i;
        return -1;
    }
    // The level is left and loaded again as a machine joining the host's
    // level in play; answers where the load's log lines begin.
    size_t RejoinAsClient()
    {
        KyPendingMission pending = GetPendingMission();
        Mission()->Exit(1);
        pending.kind = kPendingMissionJoinLevel;
        SetPendingMission(pending);
        // Online from now on: the load's messages go out.
        m_net.m_inSession = 1;
        const size_t from = m_log.m_lines.size();
        Mission()->Enter(1);
        return from;
    }
    std::string NestedState() const
    {
        const char* name = Mission()->GetLoadLevelState()->GetNestedStateName();
        return name != nullptr ? name : "";
    }
    void Deliver(const uint8_t* message, uint32_t size)
    {
        m_game->GetSessionManager()->NotifyDataReceived(&m_host, nullptr, message, size);
    }
    int32_t CountSent(uint8_t type) const
    {
        int32_t count = 0;
        for (const KyFakeSend& send : m_net.m_sent)
            count += send.bytes.size() >= 4 && KyGameSessionMessageDefs::ReadType(send.bytes.data()) == type ? 1 : 0;
        return count;
    }
    // A character for a user's slot, as the host's creation would bring it.
    void StandCharacterFor(int32_t index)
    {
        KyEntity* entity = new KyEntity();
        m_characters.push_back(KySmartPointer<KyEntity>(entity));
        KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(entity->GetHandle(), index);
    }

    KyFakeNetPlayer m_host{&m_net.m_sent, 7, false, true, "host"};
    bool m_joined = false;
    std::vector<KySmartPointer<KyEntity>> m_characters;
};

TEST_F(KyRunMissionClientFlowTest, AClientNeverSendsTheLevelExitAndFailsOnTheHostsMessage)
{
    EnterCity();
    HostArrives();
    ASSERT_FALSE(m_game->GetGameUserManager()->IsHost());
    m_net.m_sent.clear();
    KyLevelManager* level = Mission()->GetLevelManager();
    for (const int32_t mode : {5, 3, 4, 0})
    {
        level->ClearExitMode();
        ASSERT_TRUE(level->RequestExitMode(mode));
        Ticks(10);
        EXPECT_TRUE(SentLevelExits().empty()) << "mode " << mode;
        EXPECT_TRUE(MissionOn(KyRunMissionStateNames::kRunLevel)) << "mode " << mode;
    }
    level->ClearExitMode();
    KyRunMissionMessages::LevelExit body;
    body.mode = 5;
    uint8_t message[KyRunMissionMessages::kLevelExitSize];
    KyRunMissionMessages::WriteLevelExit(body, message);
    m_game->GetSessionManager()->NotifyDataReceived(&m_host, nullptr, message, sizeof(message));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }, 600));
    EXPECT_EQ(Mission()->GetLevelResults().levelFailed, 1);
    EXPECT_TRUE(SentLevelExits().empty());
}

// The names the load-level sub-state changed its nested states to, in order,
// from the line of the log at `from` on.
std::vector<std::string> LoadLevelStates(const KyCapturingLogListener& log, size_t from = 0)
{
    std::vector<std::string> names;
    for (size_t i = from; i < log.m_lines.size(); ++i)
        if (log.m_lines[i].function == "KyLoadLevelState::ChangeState")
            names.push_back(log.m_lines[i].text.substr(std::string("LoadLevel ChangeState ").size()));
    return names;
}

// A level loaded for a new mission: the machines exchange their profiles,
// the level is built, its templates get their ids, the characters of
// everybody present are made at once, the intro video has its turn and the
// load completes.
TEST_F(KyRunMissionChecksFlowTest, ALevelLoadsThroughTheNestedStatesInOrder)
{
    EnterCity();
    const std::vector<std::string> expected = {"IdleState",
                                               "ExchangeProfiles",
                                               "CreateLevelState",
                                               "InitializeEntitiesState",
                                               "CreateInitialPlayerEntitiesState",
                                               "ShowIntroVideoState",
                                               "CompleteLoadState",
                                               "IdleState"};
    EXPECT_EQ(LoadLevelStates(m_log), expected);
}

// The objects that the shipped objectives put into a level (the intel's
// drones, the beacon to defend, the scientist to escort) are among the
// templates the level loads and gives ids, so that each objective can make
// them whichever the level's playlist draws; each one made in the street
// has its collision shapes (a scientist without one falls through the street).
TEST_F(KyRunMissionChecksFlowTest, TheLevelLoadsTheTemplatesOfWhatItsObjectivesPutIntoIt)
{
    // What collect_intel, defend_beacon, escort_scientist, carry_supplies
    // (the carried crate and its drop point) and smash_generators put into
    // the street.
    const char* const kObjectiveObjects[] = {"intel_drone",  "objectivedefend", "objectivecharacter",
                                             "carryobject", "targetlocator",   "objectiveprop"};
    EnterCity();
    const size_t from = m_log.m_lines.size();
    for (const char* object : kObjectiveObjects)
    {
        const float position[2] = {8.0f, 5.0f};
        EXPECT_NE(KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, 0, object, 0, false, KyAnyValue()),
                  nullptr)
            << object;
    }
    for (size_t i = from; i < m_log.m_lines.size(); ++i)
        EXPECT_NE(m_log.m_lines[i].level, kLogError) << m_log.m_lines[i].function << " " << m_log.m_lines[i].text;
    KyLoadLevelState* load = Mission()->GetLoadLevelState();
    const std::vector<KyStringFixed<64>>& names = load->GetTemplateNames();
    KyEntityLibrary* library = load->GetEntityLibrary();
    ASSERT_NE(library, nullptr);
    for (const char* object : kObjectiveObjects)
    {
        EXPECT_NE(std::find(names.begin(), names.end(), KyStringFixed<64>(object)), names.end()) << object;
        EXPECT_NE(library->FindTemplate(object), nullptr) << object;
    }
}

// A client that joins the host's level in play: it asks the other machines
// for their template ids each second (161) until their answers (162) cover
// every remote user, waits for the host's word that it plays the level (98,
// with the level's seed), asks the host for its character (37) and waits for
// every character, tells the host each second which of its users are ready
// (163) and, loaded, asks for complete snapshots (40).
TEST_F(KyRunMissionClientFlowTest, AJoinerLoadsTheHostsLevelThroughTheJoinStatesInOrder)
{
    EnterCity();
    HostArrives();
    const int32_t hostUser = HostUserIndex();
    ASSERT_GE(hostUser, 0);
    const size_t from = RejoinAsClient();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return NestedState() == "InitializeEntitiesState"; }, 600));
    m_net.m_sent.clear();
    Ticks(150);  // 2.5 s without an answer
    EXPECT_EQ(CountSent(KyRunMissionMessages::kMsgTemplateSync), 2) << "161 once a second";
    EXPECT_EQ(NestedState(), "InitializeEntitiesState");
    uint8_t answer[KyRunMissionMessages::kMaskMessageSize];
    KyRunMissionMessages::WriteMask(KyRunMissionMessages::kMsgUsersInitialized, 1u << hostUser, answer);
    Deliver(answer, sizeof(answer));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return NestedState() == "WaitForHostInLevelState"; }, 10));

    // 98 of another level (another seed) does not count; the level's does.
    KyRunMissionMessages::InLevel inLevel{int32_t(Mission()->GetLoadLevelState()->GetLevelCreationData().seed + 1), 0,
                                          uint8_t(1u << hostUser)};
    uint8_t hostInLevel[KyRunMissionMessages::kHostInLevelSize];
    KyRunMissionMessages::WriteHostInLevel(inLevel, hostInLevel);
    Deliver(hostInLevel, sizeof(hostInLevel));
    Ticks(5);
    EXPECT_EQ(NestedState(), "WaitForHostInLevelState");
    inLevel.seed -= 1;
    KyRunMissionMessages::WriteHostInLevel(inLevel, hostInLevel);
    Deliver(hostInLevel, sizeof(hostInLevel));
    ASSERT_TRUE(
        m_start.RunTicksUntil([&] { return NestedState() == "CreatePlayerEntitiesInProgressState"; }, 10));
    Ticks(3);
    EXPECT_GE(CountSent(KyRunMissionMessages::kMsgRequestPlayerCharacter), 1) << "the character is asked of the host";
    // The host's answers: the characters of both users come in.
    StandCharacterFor(0);
    StandCharacterFor(hostUser);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return NestedState() == "CompleteLoadState"; }, 120));
    m_net.m_sent.clear();
    Ticks(70);
    EXPECT_GE(CountSent(KyRunMissionMessages::kMsgLoadedUsers), 1) << "163 to the host while it waits";
    EXPECT_EQ(NestedState(), "CompleteLoadState");
    uint8_t ready[KyRunMissionMessages::kMaskMessageSize];
    KyRunMissionMessages::WriteMask(KyRunMissionMessages::kMsgLoadedUsers, 1u << hostUser, ready);
    Deliver(ready, sizeof(ready));
    // Loaded: the sub-state rests (its last change waits for its next entry).
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return LoadLevelStates(m_log, from).back() == "IdleState"; }, 10));
    EXPECT_EQ(CountSent(KyRunMissionMessages::kMsgRequestCompleteSnapshots), 1);
    const std::vector<std::string> expected = {"IdleState",
                                               "CreateLevelState",
                                               "InitializeEntitiesState",
                                               "WaitForHostInLevelState",
                                               "CreatePlayerEntitiesInProgressState",
                                               "ShowIntroVideoState",
                                               "CompleteLoadState",
                                               "IdleState"};
    EXPECT_EQ(LoadLevelStates(m_log, from), expected);
}

// Each wait of a join ends after 10 s without its answer: the machine leaves
// the session, its players stay in the level loaded, alone, and the error says
// which wait it was.
class KyRunMissionJoinTimeoutFlowTest : public KyRunMissionClientFlowTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(KyRunMissionJoinTimeoutFlowTest, AJoinWaitGivesUpAfterTenSecondsWithItsError)
{
    static const char* const kErrors[] = {"Failed to sync after initializing entities. Disconnecting",
                                          "Failed to wait for host in level. Disconnecting",
                                          "Failed to create player entities. Disconnecting"};
    const int32_t answered = GetParam();  // the waits answered before the one that times out
    EnterCity();
    HostArrives();
    const int32_t hostUser = HostUserIndex();
    ASSERT_GE(hostUser, 0);
    RejoinAsClient();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return NestedState() == "InitializeEntitiesState"; }, 600));
    if (answered >= 1)
    {
        ASSERT_TRUE(m_start.RunTicksUntil(
            [&] { return CountSent(KyRunMissionMessages::kMsgTemplateSync) >= 1; }, 120));
        uint8_t answer[KyRunMissionMessages::kMaskMessageSize];
        KyRunMissionMessages::WriteMask(KyRunMissionMessages::kMsgUsersInitialized, 1u << hostUser, answer);
        Deliver(answer, sizeof(answer));
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return NestedState() == "WaitForHostInLevelState"; }, 10));
    }
    if (answered >= 2)
    {
        KyRunMissionMessages::InLevel inLevel{int32_t(Mission()->GetLoadLevelState()->GetLevelCreationData().seed), 0,
                                              0};
        uint8_t hostInLevel[KyRunMissionMessages::kHostInLevelSize];
        KyRunMissionMessages::WriteHostInLevel(inLevel, hostInLevel);
        Deliver(hostInLevel, sizeof(hostInLevel));
        ASSERT_TRUE(
            m_start.RunTicksUntil([&] { return NestedState() == "CreatePlayerEntitiesInProgressState"; }, 10));
    }
    Ticks(9 * 60);
    EXPECT_EQ(m_log.Count(kErrors[answered]), 0) << "not before 10 s";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_log.Count(kErrors[answered]) == 1; }, 2 * 60));
    for (const auto& line : m_log.m_lines)
        EXPECT_TRUE(line.text != kErrors[answered] || line.level == kLogError) << "logged as an error";
    // Leaving the session takes the host's player away; the local player
    // goes on alone in the loaded level, with a character.
    HostLeaves();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }, 600));
    EXPECT_TRUE(KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid());
}

INSTANTIATE_TEST_SUITE_P(Waits, KyRunMissionJoinTimeoutFlowTest, ::testing::Values(0, 1, 2));

// An extraction that comes while the loading screen shows waits until the
// screen has gone, shows it again and leaves the level once it covers the
// screen. At the story's end (mode 4) a screen that shows with nobody waiting
// on it is used as it is: the level is left under it.
class KyRunMissionExtractionFlowTest : public KyRunMissionChecksFlowTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(KyRunMissionExtractionFlowTest, AnExtractionWaitsForTheLoadingScreenUnlessAtTheStorysEnd)
{
    const int32_t mode = GetParam();
    EnterCity();
    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(loading->Show(0));
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(mode));
    const bool waits = mode == 3;
    // Whether the screen went away on the way to the screens after the level.
    bool leaving = false;
    const auto leftTheLevel = [&] {
        leaving = leaving || loading->GetTransitionState() == KyGameLoadingScreen::kTransitionOut;
        return MissionOn(KyRunMissionStateNames::kPostLevel);
    };
    EXPECT_EQ(m_start.RunTicksUntil(leftTheLevel, 20), !waits) << "held only while the screen shows";
    if (waits)
    {
        EXPECT_TRUE(MissionOn(KyRunMissionStateNames::kRunLevel));
        EXPECT_NE(Mission()->GetFlags() & KyRunMissionGameState::kFlagExtract, 0);
        loading->UpdateTransition();
        ASSERT_TRUE(m_start.RunTicksUntil(leftTheLevel, 600));
    }
    EXPECT_EQ(leaving, waits) << "the screen went away first only for a plain extraction";
    EXPECT_TRUE(loading->IsShowing()) << "the level is left under the screen";
    EXPECT_TRUE(waits || loading->GetShowCount() == 1) << "not shown a second time under the story's end";
}

INSTANTIATE_TEST_SUITE_P(Modes, KyRunMissionExtractionFlowTest, ::testing::Values(3, 4));

// The next-section message is the host's: it asks the level for its next
// section (exit mode 2); another machine's, or a cut one, changes nothing.
TEST_F(KyRunMissionChecksFlowTest, OnlyTheHostsWholeNextSectionMessageMovesTheLevelOn)
{
    EnterCity();
    KyLevelManager* level = Mission()->GetLevelManager();
    KyFakeNetPlayer host(nullptr, 7, false, true, "host");
    KyFakeNetPlayer client(nullptr, 8, false, false, "client");
    // Header of 168 (8 bytes), then the next section 1 as a 32-bit value.
    const uint8_t message[8] = {8, 0, 0, 168, 1, 0, 0, 0};
    uint8_t cut[8] = {7, 0, 0, 168, 1, 0, 0, 0};
    ASSERT_TRUE(level->RequestExitMode(3));
    EXPECT_TRUE(Mission()->OnNextSectionMessage(message, &client, nullptr));
    EXPECT_EQ(level->GetExitMode(), 3);
    EXPECT_TRUE(Mission()->OnNextSectionMessage(cut, &host, nullptr));
    EXPECT_EQ(level->GetExitMode(), 3);
    EXPECT_EQ(m_log.Count("Dropped message"), 1);
    EXPECT_TRUE(Mission()->OnNextSectionMessage(message, &host, nullptr));
    EXPECT_EQ(level->GetExitMode(), 2) << "the pending request gave way to the next section";
}

// A player whose main input device goes away (a pad pulled out) pauses the
// game played here; the pause names no user.
TEST_F(KyRunMissionChecksFlowTest, APlayerWhoseMainDeviceIsGonePausesTheLevel)
{
    EnterCity();
    auto* user = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetLocalUser(0));
    ASSERT_NE(user, nullptr);
    KyInputDevice* device = user->GetPrimaryInputDevice();
    ASSERT_NE(device, nullptr);
    Ticks(10);
    EXPECT_FALSE(m_game->IsGameStateInStack(KyGameStateNames::kPause)) << "a connected device plays on";
    device->SetConnected(false);
    Ticks(2);
    EXPECT_TRUE(m_game->IsGameStateInStack(KyGameStateNames::kPause));
    EXPECT_EQ(m_game->GetPauseRequest().m_user, -1);
    EXPECT_FALSE(m_game->GetPauseRequest().HasExtraChoice()) << "the city offers no way to the map";
    device->SetConnected(true);
}

// The hideout, chosen on the map between two levels: its pause offers the way
// back to the map ("ksiExitToMap"), and choosing it ends the pause and tells
// the hideout who chose it. A restart of the hideout is this machine's alone:
// nothing is sent, and the hideout is built again and runs.
TEST_F(KyRunMissionChecksFlowTest, TheHideoutsPauseOffersTheMapAndItRestartsWithoutAMessage)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    const auto hideoutRuns = [&] { return HideoutRuns(); };

    auto* user = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetLocalUser(0));
    ASSERT_NE(user, nullptr);
    user->GetPrimaryInputDevice()->SetConnected(false);
    Ticks(2);
    user->GetPrimaryInputDevice()->SetConnected(true);
    ASSERT_TRUE(m_game->IsGameStateInStack(KyGameStateNames::kPause));
    auto* pause = dynamic_cast<KyPauseGameState*>(m_game->FindGameState(KyGameStateNames::kPause));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->GetExtraChoiceLabel(), KyHash::Compute("ksiExitToMap"));
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    KyPauseGameState::OnExtraChosen(pause, 0);
    EXPECT_EQ(shop->GetPausingUser(), 0);
    Ticks(1);
    EXPECT_FALSE(m_game->IsGameStateInStack(KyGameStateNames::kPause));

    m_net.m_sent.clear();
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(0));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !hideoutRuns(); }, 60)) << "the restart is under way";
    ASSERT_TRUE(m_start.RunTicksUntil(hideoutRuns, 1200)) << "and the hideout runs again";
    EXPECT_TRUE(SentLevelExits().empty()) << "a lockbox restart sends nothing";
    Ticks(2);
    ASSERT_NE(shop->GetShopMenuItem(), nullptr);
    EXPECT_NE(shop->GetShopMenuItem()->GetSlotItem(0), nullptr) << "the shop's signs stand over the new level";
    EXPECT_EQ(Mission()->GetLockboxLevelState(false)->GetMissionData().levelFile,
              KyStringFixed<64>("level_kid_hideout.xml"));
}

// Back from the player setup, the node map's camera stands on the cursors
// at once at its close zoom, in the running game. The map shown after the
// city (a mission begun at the front end: nobody has set out on the map
// yet) holds the camera over the whole map at the start zoom; the group
// then stands on its block of the start row (as after that block's level),
// every player goes to the player setup (back on the map) and readies
// there, and the map comes back with its camera already on the group.
TEST_F(KyRunMissionChecksFlowTest, TheWayBackFromThePlayerSetupPutsTheMapsCameraOnTheCursorsAtOnce)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    auto* map = dynamic_cast<KyNodeMapMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("NodeMapMenu"));
    auto* setup = dynamic_cast<KyPlayerSetupMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("PlayerSetupMenu"));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(setup, nullptr);
    const KyGlobalSettingsDefs::NodeMapCamera* tuning = KyNodeMapMenu::GetNodeMapSettings();
    ASSERT_NE(tuning, nullptr);
    const float initialZoom = tuning->Get(1);
    const float targetZoom = tuning->Get(2);
    ASSERT_NE(initialZoom, targetZoom) << "the shipped tuning closes in";
    // The map's camera is placed as the map is made for the visit.
    const auto mapShown = [&](bool fromSetup) {
        const std::string state = map->GetNestedStateName();
        return MissionOn(KyRunMissionStateNames::kNodeMap) && map->IsEnteredFromPlayerSetup() == fromSetup &&
               map->GetBuiltMap() != nullptr && state != "WaitSessionMonitor" && state != "ExchangeInfoState";
    };
    const auto mapRuns = [&] {
        return MissionOn(KyRunMissionStateNames::kNodeMap) && std::string(map->GetNestedStateName()) == "RunState" &&
               !m_game->GetLoadingScreen()->IsShowing();
    };
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return mapShown(false); }, 1200));
    EXPECT_TRUE(map->GetCamera().HasHoldRequest()) << "nobody has set out on this map";
    EXPECT_FLOAT_EQ(map->GetCamera().GetViewZoom(), initialZoom);
    ASSERT_TRUE(m_start.RunTicksUntil(mapRuns, 1200));
    const KyNodeMapMenu::Cursor* cursor = map->GetCursor(0);
    ASSERT_NE(cursor, nullptr);
    const KyNodeMapMenuNeighborhood::Node* block = map->GetBuiltMap()->GetNode(cursor->x, cursor->y);
    ASSERT_NE(block, nullptr);

    ASSERT_TRUE(map->OnBack(0)) << "every local player to the player setup";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPlayerSetup); }, 600));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return setup->IsScreenActive(); }, 600));
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), 0);
    ASSERT_NE(profile, nullptr);
    KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
    info.m_pendingX = info.m_startX = block->gridX;
    info.m_pendingY = info.m_startY = block->gridY;
    info.m_pendingSpan = info.m_startSpan = block->span;
    info.SetVisited(block->gridX + block->gridY * map->GetBuiltMap()->GetGridWidth(), true);
    setup->GetDoneEvent().Invoke();  // the players are ready
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return mapShown(true); }, 1200));
    const KyNodeMapCameraController& camera = map->GetCamera();
    EXPECT_FALSE(camera.HasHoldRequest());
    EXPECT_FLOAT_EQ(camera.GetViewZoom(), targetZoom) << "at the close zoom at once";
    EXPECT_FLOAT_EQ(camera.GetX(), camera.GetGoalX()) << "on its goal at once";
    EXPECT_FLOAT_EQ(camera.GetY(), camera.GetGoalY());
    ASSERT_TRUE(m_start.RunTicksUntil(mapRuns, 1200));
}

// Each lockbox level's exit request is honoured only while that lockbox level
// runs. The hideout's request made during an in-level video carries the
// story-exit bit; made without a video it does not.
// The game played with a video manager, so that a level can play a video.
// Start on the running map opens the pause menu with the choice Change
// equipment (the menu's extra button), which closes it and takes the player
// to the setup; back on the map, once the player's vote has chosen the block
// and the group is on its way, Start opens nothing and a choice made too
// late (the menu opened before the vote was over) leaves the way as it is.
TEST_F(KyRunMissionChecksFlowTest, TheMapsStartOffersChangeEquipmentUntilTheGroupIsOnItsWay)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* map = dynamic_cast<KyNodeMapMenu*>(menus->FindRegisteredMenu("NodeMapMenu"));
    auto* setup = dynamic_cast<KyPlayerSetupMenu*>(menus->FindRegisteredMenu("PlayerSetupMenu"));
    auto* pause = dynamic_cast<KyPauseMenu*>(menus->FindRegisteredMenu("PauseMenu"));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(pause, nullptr);
    const auto mapRuns = [&] {
        return MissionOn(KyRunMissionStateNames::kNodeMap) && std::string(map->GetNestedStateName()) == "RunState" &&
               !m_game->GetLoadingScreen()->IsShowing();
    };
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
    ASSERT_TRUE(m_start.RunTicksUntil(mapRuns, 2400));

    ASSERT_TRUE(map->OnStart(0));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return menus->IsMenuOnTop("PauseMenu"); }, 60));
    ASSERT_TRUE(pause->GetPauseSettings().extra.IsSet());
    EXPECT_EQ(pause->GetPauseSettings().extraLabel, KyHash::Compute("ksiChangeEquipment"));
    EXPECT_STRNE(pause->GetButtonSlot(KyPauseMenu::kButtonExtra), "");
    pause->GetPauseSettings().extra.Call(0);
    EXPECT_FALSE(menus->IsMenuActive("PauseMenu"));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPlayerSetup); }, 600));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return setup->IsScreenActive(); }, 600));
    setup->GetDoneEvent().Invoke();  // the player is ready
    ASSERT_TRUE(m_start.RunTicksUntil(mapRuns, 2400));
    ASSERT_FALSE(map->GetCursor(0)->inSetup);

    ASSERT_TRUE(map->OnAcceptSelection(0));
    ASSERT_TRUE(map->GetCursor(0)->ready);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !map->CanUserAct(0); }, 1200))
        << "the only player's vote chooses the block";
    ASSERT_TRUE(MissionOn(KyRunMissionStateNames::kNodeMap));
    EXPECT_FALSE(map->OnStart(0));
    EXPECT_FALSE(menus->IsMenuActive("PauseMenu"));
    KyNodeMapMenu::OnChangeEquipmentChosen(map, 0);
    EXPECT_TRUE(map->GetCursor(0)->ready) << "the vote stands";
    EXPECT_FALSE(map->GetCursor(0)->inSetup);
}

class KyRunMissionVideoFlowTest : public KyRunMissionChecksFlowTest
{
protected:
    void SetUp() override
    {
        KyVideoManager::GetInstance()->Initialize(nullptr);
        KyRunMissionChecksFlowTest::SetUp();
    }
    void TearDown() override
    {
        KyRunMissionChecksFlowTest::TearDown();
        KyVideoManager::DestroyInstance();
        if (m_device)
            PlatformDirectX::Destroy();
    }
    // A device to draw videos on, as the running game has.
    void OpenDevice()
    {
        ASSERT_TRUE(PlatformDirectX::Create(new PlatformGfxNullSystem()));
        m_device = true;
        PlatformDirectX::SetPresentParameters(320, 200, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
    }

    bool m_device = false;
};

TEST_F(KyRunMissionVideoFlowTest, OnlyTheRunningLockboxLeavesAndTheHideoutMarksAnExitDuringAVideo)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    constexpr uint8_t kBoth = KyRunMissionGameState::kFlagExtract | KyRunMissionGameState::kFlagStoryExtract;
    const char* const kNotActive = "Requesting to exit lockbox level when state is not active";
    Mission()->GetLockboxLevelState(true)->GetExitRequestedEvent().Invoke();
    EXPECT_EQ(Mission()->GetFlags() & kBoth, 0) << "the mothership does not run";
    EXPECT_EQ(m_log.Count(kNotActive), 1);

    Mission()->GetLockboxLevelState(false)->GetExitRequestedEvent().Invoke();
    EXPECT_EQ(Mission()->GetFlags() & kBoth, KyRunMissionGameState::kFlagExtract) << "no video plays";

    ASSERT_TRUE(KyVideoManager::GetInstance()->AddVideoMetadata("hideout_clip", "hideout_clip.bik", false));
    KyRequestPlayVideoInLevelData request;
    request.videoName = "hideout_clip";
    KyEntityMessage play(KyHash::Compute("RequestPlayVideoInLevel"));
    play.SetArgument<const KyRequestPlayVideoInLevelData*>(&request);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(play);
    ASSERT_TRUE(Mission()->GetLevelManager()->IsInLevelVideoPlaying());
    Mission()->GetLockboxLevelState(false)->GetExitRequestedEvent().Invoke();
    EXPECT_EQ(Mission()->GetFlags() & kBoth, kBoth);
    EXPECT_EQ(m_log.Count(kNotActive), 1);
}

// A pause while the level plays a video is the local player's vote to skip
// it; before the pause nobody has voted.
TEST_F(KyRunMissionVideoFlowTest, PausingDuringALevelVideoVotesToSkipIt)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    OpenDevice();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(KyVideoManager::GetInstance()->AddVideoMetadata("city_clip", "video\\video_thanks_for_playing.bk2", false));
    KyRequestPlayVideoInLevelData request;
    request.videoName = "city_clip";
    KyEntityMessage play(KyHash::Compute("RequestPlayVideoInLevel"));
    play.SetArgument<const KyRequestPlayVideoInLevelData*>(&request);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(play);
    ASSERT_TRUE(Mission()->GetLevelManager()->IsInLevelVideoPlaying());
    auto* video = dynamic_cast<KyVideoMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("VideoMenu"));
    ASSERT_NE(video, nullptr);
    Ticks(3);
    ASSERT_TRUE(KyMenuManager::GetInstance()->IsMenuActive("VideoMenu"));
    EXPECT_EQ(video->GetVote(0), 0);
    auto* user = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetLocalUser(0));
    ASSERT_NE(user, nullptr);
    KyInputDevice* device = user->GetPrimaryInputDevice();
    ASSERT_NE(device, nullptr);
    device->SetConnected(false);
    Ticks(2);
    device->SetConnected(true);
    EXPECT_TRUE(m_game->IsGameStateInStack(KyGameStateNames::kPause));
    EXPECT_EQ(video->GetVote(0), 1);
}

// The pause keeps the extra choice of the request it was entered with (the
// lockbox level's "ksiExitToMap") and runs it with the user who chose it;
// without one offered, choosing does nothing.
TEST(KyPauseExtraChoiceTest, TheChoiceOfferedByWhoeverPausedRunsWithTheChoosingUser)
{
    KyGameManager game;
    std::vector<int32_t> chosen;
    KyGameManager::PauseRequest request;
    request.m_extraObject = &chosen;
    request.m_extraCallback = [](void* object, int32_t user) { static_cast<std::vector<int32_t>*>(object)->push_back(user); };
    request.m_extraLabel = KyHash::Compute("ksiExitToMap");
    game.SetPauseRequest(request);
    KyPauseGameState pause(&game, nullptr);
    pause.OnEnter(nullptr);
    game.SetPauseRequest(KyGameManager::PauseRequest());
    EXPECT_EQ(pause.GetExtraChoiceLabel(), KyHash::Compute("ksiExitToMap"));
    KyPauseGameState::OnExtraChosen(&pause, 2);
    EXPECT_EQ(chosen, std::vector<int32_t>{2});
    pause.OnExit(nullptr);
    pause.OnEnter(nullptr);
    EXPECT_EQ(pause.GetExtraChoiceLabel(), 0u);
    KyPauseGameState::OnExtraChosen(&pause, 1);
    EXPECT_EQ(chosen, std::vector<int32_t>{2});
}
}  // namespace

// The hideout's room ends at its walls: a player who closes the lockbox and
// keeps walking right stops on the deck at the right end, which is the exit's
// zone, and Interact there readies him to leave; walking left first, he stops
// at the left end, still on the deck.
TEST_F(KyRunMissionChecksFlowTest, APlayerWalkingToEitherEndOfTheHideoutStopsOnItsDeck)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    Ticks(80);
    ASSERT_TRUE(shop->IsSetupPanelShown(0)) << "the lockbox opens on arrival";
    PressKey(0x0D);
    ASSERT_FALSE(shop->IsSetupPanelShown(0));
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    ASSERT_NE(alien, nullptr);
    const float deck = alien->GetPosition().y;
    for (const uint32_t key : {0x25u, 0x27u})
    {
        m_machine.keyboard.m_state.SetKey(key, true);
        Ticks(300);
        m_machine.keyboard.m_state.SetKey(key, false);
        Ticks(30);
        const Math::KyVector3 at = alien->GetPosition();
        EXPECT_NEAR(at.y, deck, 0.25f) << "walking " << (key == 0x27u ? "right" : "left") << " left the deck";
        if (key == 0x27u)
        {
            EXPECT_GT(at.x, 12.0f);
            EXPECT_LT(at.x, 16.0f);
            EXPECT_TRUE(shop->IsUserInZone(0, KyLockboxLevelMenuDefs::kZoneExit)) << at.x;
            PressKey(0x0D);
            EXPECT_NE(shop->GetExitReadyUsers() & 1u, 0u) << "Interact at the exit readies the player";
        }
        else
        {
            EXPECT_GT(at.x, 0.0f);
            EXPECT_LT(at.x, 2.0f);
        }
    }
}

// The hideout's shop in the running game, as a player uses it: the shop's
// signs stand over the counter; the alien walks under the first one, the
// host gives the player that slot, Interact (Enter) buys it through the
// host's answer; the player pays and takes the item, and the sign shows the
// restock. Interact's prompt shows over the alien while it holds a slot;
// under a sign it cannot pay for, the sign over the alien says why.
TEST_F(KyRunMissionChecksFlowTest, ThePlayerWhoStandsUnderASignAndInteractsBuysThatSlot)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    EXPECT_TRUE(KyMenuManager::GetInstance()->IsMenuActive("LockboxLevelMenu"));
    KyGameUserProfile* profile = m_game->GetGameUserManager()->GetLocalUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    // The hideout sells from the mothership shop until the node map hands
    // its lockbox shops over.
    ASSERT_FALSE(profile->GetNodeMapInfo().IsOccupyingLockbox());
    const KyLockboxLevelMenu::ShopData* data = shop->FindShopData(-1, -1);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->items.size(), 4u);
    const uint64_t price = data->items[0].cost;
    ASSERT_FALSE(data->items[0].IsPlaceholder());
    profile->m_currency = price + 50;
    KyShopMenuItem* signs = shop->GetShopMenuItem();
    ASSERT_NE(signs, nullptr);
    ASSERT_NE(signs->GetSlotItem(0), nullptr) << "the level's shop clip holds the signs";
    EXPECT_EQ(signs->GetSlotItem(0)->GetPrice(), price);

    Ticks(80);  // past the purchase cool-down
    // The mission's loot waits in the lockbox, open on arrival: Interact
    // (Enter) takes it and closes it first.
    ASSERT_TRUE(shop->IsSetupPanelShown(0));
    PressKey(0x0D);
    ASSERT_FALSE(shop->IsSetupPanelShown(0));
    EXPECT_EQ(shop->GetUserRecord(0).controlledSlot, -1) << "nobody stands at the shop yet";
    ASSERT_NE(shop->GetInteractPrompt(0), nullptr);
    EXPECT_FALSE(shop->GetInteractPrompt(0)->IsVisible()) << "nothing to use at the spawn";
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    ASSERT_NE(alien, nullptr);
    KyEntity* counter = KyLevelUtils::FindEntityByLevelEntityName("trigger_shop_icons").Get();
    ASSERT_NE(counter, nullptr);
    // Under the first sign, 170 pixels left of the counter's middle.
    alien->Teleport(Math::KyVector2(counter->GetPosition().x - 170.0f / 96.0f, counter->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->GetUserRecord(0).controlledSlot == 0; }, 30))
        << "the host gives the player the slot under the alien";
    ASSERT_NE(shop->FindShopControlState(-1, -1), nullptr);
    EXPECT_EQ(shop->FindShopControlState(-1, -1)->controller[0], 0);
    // The map's own lockbox blocks have their shops too; nobody holds those.
    for (const KyLockboxLevelMenuDefs::ShopControlState& state : shop->GetControlStates())
        EXPECT_EQ(state.controller[0], state.position.x == -1 && state.position.y == -1 ? 0 : -1)
            << int(state.position.x) << "," << int(state.position.y);
    EXPECT_EQ(signs->GetUserSlot(0), 0) << "the sign shows who looks at it";
    EXPECT_EQ(shop->GetUserRecord(0).shopError, -1);
    Ticks(1);
    EXPECT_TRUE(shop->GetInteractPrompt(0)->IsVisible()) << "the prompt shows what Interact does here";
    EXPECT_EQ(shop->GetErrorIcon(0), nullptr);
    const int32_t itemsBefore = profile->GetInventory().GetAllItemCount();
    const int32_t kind = data->items[0].item.GetKind();
    // Interact (Enter on the keyboard).
    m_machine.keyboard.m_state.SetKey(0x0D, true);
    Ticks(2);
    m_machine.keyboard.m_state.SetKey(0x0D, false);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return profile->m_currency == 50u; }, 30)) << "the buyer pays";
    EXPECT_EQ(profile->GetInventory().GetAllItemCount(), itemsBefore + 1)
        << "and takes the item (kind " << kind << ")";
    const KyGameUserNodeMapInfo::tShopState* state = profile->GetNodeMapInfo().FindShopState(-1, -1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->itemStates[0], 1) << "the slot is bought";
    EXPECT_TRUE(data->items[0].IsPlaceholder());
    EXPECT_TRUE(signs->GetSlotItem(0)->IsSold()) << "the sign offers the restock";
    EXPECT_EQ(signs->GetSlotItem(0)->GetPrice(), data->items[0].cost);
    // Under the second sign with nothing left to pay: the slot is given up
    // and the sign over the alien says why.
    ASSERT_GT(data->items[1].cost, 0u);
    profile->m_currency = 0;
    alien->Teleport(Math::KyVector2(counter->GetPosition().x - 85.0f / 96.0f, counter->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->GetUserRecord(0).shopError == 2; }, 30));
    EXPECT_EQ(shop->GetUserRecord(0).controlledSlot, -1);
    Ticks(1);
    KyShopErrorIconMenuItem* sign = shop->GetErrorIcon(0);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->GetError(), 2);
    EXPECT_FALSE(shop->GetInteractPrompt(0)->IsVisible());
    // Each reason's sign and word: a heart for a full stock, a paint drop for
    // a palette; the plain sign and no word otherwise.
    struct Reason
    {
        int32_t code;
        const char* label;
        const char* key;
    };
    for (const Reason& r : {Reason{4, "max_lives", "ksiFull"}, Reason{5, "pigment_owned", "ksiLocked"},
                            Reason{6, "pigment_owned", "ksiOwned"}, Reason{8, nullptr, nullptr},
                            Reason{2, nullptr, nullptr}})
    {
        sign->SetError(r.code);
        KyMovieClipObject* clip = sign->GetIcon() != nullptr ? sign->GetIcon()->GetClip() : nullptr;
        ASSERT_NE(clip, nullptr) << "the sign ships";
        const uint16_t frame = r.label != nullptr ? clip->GetFrameNumberFromLabel(r.label) : 1;
        EXPECT_GT(frame, 1u * (r.label != nullptr)) << r.code;
        EXPECT_EQ(clip->GetCurrentFrame(), frame) << r.code;
        EXPECT_STREQ(sign->GetTextKey() != nullptr ? sign->GetTextKey() : "", r.key != nullptr ? r.key : "") << r.code;
    }
    // Walking away clears it.
    alien->Teleport(Math::KyVector2(counter->GetPosition().x - 5.0f, counter->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->GetUserRecord(0).shopError == -1; }, 30));
    Ticks(1);
    EXPECT_EQ(shop->GetErrorIcon(0), nullptr);
}

// Every player's own menu pad reaches the hideout's menu: the mission's loot
// waits in the lockbox, open on arrival, and the menu's accept (the keypad's
// Enter) takes it and closes it; the same press is no Interact, so the
// player standing at the exit is not also made ready to leave. The next
// press is his Interact there.
TEST_F(KyRunMissionChecksFlowTest, TheMenuPadsAcceptClosesTheLockboxAndIsNoInteractToo)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    ASSERT_NE(alien, nullptr);
    KyEntity* floor = KyLevelUtils::FindEntityByLevelEntityName("floor_foreground").Get();
    ASSERT_NE(floor, nullptr);
    alien->Teleport(Math::KyVector2(floor->GetPosition().x + 14.0f, floor->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->IsUserInZone(0, KyLockboxLevelMenuDefs::kZoneExit); }, 60));
    ASSERT_TRUE(shop->IsSetupPanelShown(0));
    constexpr uint8_t kKeypadEnter = 0x6C;
    const auto press = [&] {
        m_machine.keyboard.m_state.SetKey(kKeypadEnter, true);
        Ticks(2);
        m_machine.keyboard.m_state.SetKey(kKeypadEnter, false);
        Ticks(2);
    };
    press();
    ASSERT_FALSE(shop->IsSetupPanelShown(0)) << "the menu pad's accept reached the lockbox";
    EXPECT_EQ(shop->GetExitReadyUsers(), 0u) << "and was not an Interact at the exit too";
    press();
    EXPECT_EQ(shop->GetExitReadyUsers(), 1u) << "the next press is";
}

// The train shop's front in the hideout: its curtain rests rolled up and
// the reroll gauge empty; a granted reroll drops the curtain over the signs
// a moment later, the offer changes behind it and the curtain rests rolled
// up again.
TEST_F(KyRunMissionChecksFlowTest, AGrantedRerollDropsTheTrainShopsCurtainOverTheChangingOffer)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    KyMovieClipRef curtain = shop->GetTrainShopCurtainClip();
    KyMovieClipRef gauge = shop->GetTrainShopRerollClip();
    ASSERT_FALSE(curtain.IsEmpty()) << "the train shop's front stands in the level";
    ASSERT_FALSE(gauge.IsEmpty());
    EXPECT_EQ(curtain.GetCurrentFrame(), curtain.GetTotalFrames()) << "rolled up";
    EXPECT_FALSE(curtain.IsPlaying());
    EXPECT_EQ(gauge.GetCurrentFrame(), 1);
    const KyLockboxLevelMenu::ShopData* data = shop->FindShopData(-1, -1);
    ASSERT_NE(data, nullptr);
    Ticks(80);  // past the purchase cool-down
    ASSERT_TRUE(shop->RequestControlShopItem(0, KyLockboxLevelMenuDefs::kRerollSlot));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->GetUserRecord(0).controlledSlot == 100; }, 30));
    const std::vector<KyLockboxLevelMenuDefs::ShopItem> offer = data->items;
    ASSERT_TRUE(shop->OnRequestBuyItemFromShop(0, KyLockboxLevelMenuDefs::kRerollSlot));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return curtain.IsPlaying(); }, 30)) << "the curtain drops";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !curtain.IsPlaying(); }, 60));
    EXPECT_EQ(curtain.GetCurrentFrame(), curtain.GetTotalFrames()) << "and rests rolled up again";
    EXPECT_EQ(gauge.GetCurrentFrame(), 1) << "nobody held the reroll row";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !shop->IsRerollPending(); }, 60));
    bool changed = false;
    for (size_t i = 0; i < offer.size(); ++i)
        changed = changed || offer[i].cost != data->items[i].cost ||
                  offer[i].item.GetKind() != data->items[i].item.GetKind();
    EXPECT_TRUE(changed) << "the offer was rerolled";
}

// The mothership after a lost mission, as a player uses its licence
// terminal: the alien walks up to the terminal and Interact takes the group
// in; at its purchase point Interact buys the first licence for a coin
// (through the host's answer to itself), the next one shows; at its mission
// exit point Interact votes to start the mission. As the only player the
// vote is the group's: the host tells its node map, the countdown runs and
// the mission leaves the mothership.
TEST_F(KyRunMissionChecksFlowTest, APlayerBuysALicenceAtTheMothershipsTerminalAndStartsTheNextMission)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(5)) << "game over";
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KyLockboxLevelState* lockbox = Mission()->GetLockboxLevelState(true);
            const char* nested = lockbox != nullptr ? lockbox->GetNestedStateName() : nullptr;
            return MissionOn(KyRunMissionStateNames::kPostMissionLockbox) && nested != nullptr &&
                   std::string(nested) == "Run" && !m_game->GetLoadingScreen()->IsShowing();
        },
        3000));
    KyLockboxLevelMenu* menu = Mission()->GetLockboxLevelState(true)->GetShopMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsLicenseTerminalEnabled()) << "the mothership has its terminal";
    KyMothershipLicenseV3MenuItem* licence = menu->GetLicenseItem();
    ASSERT_NE(licence, nullptr);
    ASSERT_FALSE(licence->GetScreenClip().IsEmpty()) << "the terminal's screen in the level";
    KyGameUserProfile* profile = m_game->GetGameUserManager()->GetLocalUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    profile->m_mothershipCoins = 1;
    ASSERT_NE(licence->GetRow(0).itemId, KyMothershipLicenseV3MenuItem::kNoItem) << "the mission's end chose the offer";
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    ASSERT_NE(alien, nullptr);
    KyEntity* terminal = KyLevelUtils::FindEntityByLevelEntityName("licensev3").Get();
    ASSERT_NE(terminal, nullptr);
    const auto press = [&] {
        m_machine.keyboard.m_state.SetKey(0x0D, true);
        Ticks(2);
        m_machine.keyboard.m_state.SetKey(0x0D, false);
        Ticks(1);
    };
    const auto walkTo = [&](float dx, int32_t zone) {
        alien->Teleport(Math::KyVector2(terminal->GetPosition().x + dx, terminal->GetPosition().y - 0.5f), true);
        return m_start.RunTicksUntil([&] { return menu->IsUserInZone(0, zone); }, 60);
    };
    Ticks(10);
    // The mission's loot waits in the lockbox, open on arrival: Interact
    // takes it and closes it first.
    ASSERT_TRUE(menu->IsSetupPanelShown(0));
    press();
    ASSERT_FALSE(menu->IsSetupPanelShown(0));
    ASSERT_TRUE(walkTo(0.0f, KyLockboxLevelMenuDefs::kZoneLicense));
    press();
    ASSERT_TRUE(menu->IsInLicenseTerminal(0)) << "Interact at the terminal takes the group in";
    ASSERT_TRUE(walkTo(-0.6f, KyLockboxLevelMenuDefs::kZonePurchaseCoin));
    Ticks(1);
    EXPECT_TRUE(menu->GetInteractPrompt(0)->IsVisible()) << "the prompt at the purchase point";
    press();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return licence->GetRow(0).purchased; }, 30)) << "the licence is bought";
    EXPECT_EQ(profile->m_mothershipCoins, 0u);
    EXPECT_EQ(licence->GetScreenClip().FindByPath("setup.row0").GetCurrentFrame(),
              KyMothershipLicenseV3MenuItem::kRowBought);
    EXPECT_FALSE(menu->HasPendingLicensePurchase(0));
    ASSERT_TRUE(walkTo(0.6f, KyLockboxLevelMenuDefs::kZoneExitToMission));
    press();
    EXPECT_TRUE(menu->IsLicenseUserReady(0)) << "the vote to start";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return licence->IsMissionStarting(); }, 30));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return licence->HasNodeMapInfo(); }, 60)) << "the host's node map";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kPostMissionLockbox); }, 600))
        << "countdown " << licence->GetCountdownStep() << " exit " << menu->GetExitToNodeMapCount();
    EXPECT_EQ(menu->GetExitToNodeMapCount(), 1);
}

// The hideout chosen on the map begins a level on every profile: what the
// players held as they chose it is what leaving or restarting the hideout
// puts them back to, not an earlier level's start.
TEST_F(KyRunMissionChecksFlowTest, TheHideoutChosenOnTheMapBeginsALevelOnEveryProfile)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyGameUserProfile* profile = m_game->GetGameUserManager()->GetLocalUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }, 1200));
    profile->m_currency += 110;  // came between the levels
    const uint64_t held = profile->m_currency;
    Mission()->GetNodeMapState()->GetMidMissionLockboxChosenEvent().Invoke(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return HideoutRuns(); }, 1200));
    EXPECT_EQ(profile->m_levelStartCurrency, held);
}

// What a level's modifiers give the players stays with that level: the
// hideout chosen on the map brings only its own buff, and the level the map
// loads after it begins without that one.
TEST_F(KyRunMissionChecksFlowTest, ALevelsBuffsStayBehindWhenTheMapLoadsTheHideoutOrTheNextLevel)
{
    EnterCity();
    if (HasFatalFailure())
        return;
    KyNodeMapLevelChoice choice;
    choice.levelFile = GetPendingMission().mission.levelFile;
    // The city is given an alien buff as a modifier of its own would.
    KyLevelModifier modifier;
    modifier.statId = KyHash::Compute("alienbuff");
    modifier.instanceName = "tutorial_alienbuff";
    KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
    message.SetArgument<const KyLevelModifier*>(&modifier);
    message.SetResult<bool>(true);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    ASSERT_EQ(Mission()->GetBuffApplications().size(), 2u) << "the buff's two stats";
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }, 1200));
    Mission()->GetNodeMapState()->GetMidMissionLockboxChosenEvent().Invoke(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return HideoutRuns(); }, 1200));
    // The hideout's own: the players walk faster between its stands.
    ASSERT_EQ(Mission()->GetBuffApplications().size(), 1u);
    EXPECT_EQ(Mission()->GetBuffApplications()[0].modifier.stat, KyHash::Compute("deltaspeed"));

    Mission()->GetLockboxLevelState(false)->GetExitRequestedEvent().Invoke();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }, 1200));
    Mission()->OnHostAdvanceFromNodeMapToLevel(choice);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }, 1800));
    EXPECT_TRUE(Mission()->GetBuffApplications().empty());
}

// The hideout is left the way the players walk it: the alien stands in the
// exit zone over the deck's port, Interact there stops it (ready to leave);
// as the only player it is the whole group, so the port opens under it, it
// drops through and 1.5 s later the mission leaves the hideout.
TEST_F(KyRunMissionChecksFlowTest, APlayerWhoStepsOnTheHideoutsPortAndInteractsDropsThroughTheFloorAndLeaves)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(shop->IsLoaded());
    Ticks(10);
    EXPECT_TRUE(MissionOn(KyRunMissionStateNames::kMidMissionLockbox)) << "nobody leaves before walking out";
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    ASSERT_NE(alien, nullptr);
    KyEntity* floor = KyLevelUtils::FindEntityByLevelEntityName("floor_foreground").Get();
    ASSERT_NE(floor, nullptr);
    // Onto the port (the deck's last four units).
    alien->Teleport(Math::KyVector2(floor->GetPosition().x + 14.0f, floor->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->IsUserInZone(0, KyLockboxLevelMenuDefs::kZoneExit); }, 60))
        << "the exit zone notices the alien";
    const float deckY = alien->GetPosition().y;
    // The loot of the mission's levels waits in the lockbox, open on
    // arrival: Interact (Enter) takes it and closes it first.
    ASSERT_TRUE(shop->IsSetupPanelShown(0));
    m_machine.keyboard.m_state.SetKey(0x0D, true);
    Ticks(2);
    m_machine.keyboard.m_state.SetKey(0x0D, false);
    Ticks(2);
    ASSERT_FALSE(shop->IsSetupPanelShown(0)) << "the lockbox closes";
    // Interact (Enter on the keyboard).
    m_machine.keyboard.m_state.SetKey(0x0D, true);
    Ticks(2);
    m_machine.keyboard.m_state.SetKey(0x0D, false);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->GetExitRequestCount() == 1; }, 30))
        << "ready " << shop->GetExitReadyUsers();
    EXPECT_EQ(shop->GetExitReadyUsers(), 1u);
    EXPECT_GT(shop->GetLocalExitCountdown(), 0.0f) << "the port needs its time";
    // The port jump lifts the alien first; then it falls through the deck.
    const KyEntityHandle alienHandle = alien->GetHandle();
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return alienHandle.Get() != nullptr && alienHandle.Get()->GetPosition().y > deckY + 1.0f; }, 150))
        << "the alien drops through the open port";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kMidMissionLockbox); }, 300));
    EXPECT_EQ(shop->GetExitToNodeMapCount(), 1);
}

// Holding Interact under the train shop's reroll sign fills the hold
// prompt; once the hold completes the host grants the reroll, the buyer
// pays the reroll's price and the offer changes. The alien goes to the
// counter first and waits for the camera: the screen's edge holds a player
// in view, so an alien put straight from the spawn to the far end of the
// counter is pushed back off the reroll row.
TEST_F(KyRunMissionChecksFlowTest, HoldingInteractUnderTheRerollSignRerollsTheOffer)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    KyGameUserProfile* profile = m_game->GetGameUserManager()->GetLocalUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    Ticks(80);  // past the purchase cool-down
    // The mission's loot waits in the lockbox, open on arrival.
    ASSERT_TRUE(shop->IsSetupPanelShown(0));
    m_machine.keyboard.m_state.SetKey(0x0D, true);
    Ticks(2);
    m_machine.keyboard.m_state.SetKey(0x0D, false);
    Ticks(2);
    ASSERT_FALSE(shop->IsSetupPanelShown(0));
    KyEntity* alien = KyGameEntityUtils::GetPlayerEntity(0);
    ASSERT_NE(alien, nullptr);
    KyEntity* counter = KyLevelUtils::FindEntityByLevelEntityName("trigger_shop_icons").Get();
    ASSERT_NE(counter, nullptr);
    const KyLockboxLevelMenu::ShopData* data = shop->FindShopData(-1, -1);
    ASSERT_NE(data, nullptr);
    const uint64_t price = data->rerollCost;
    profile->m_currency = price + 50;
    const std::vector<KyLockboxLevelMenuDefs::ShopItem> offer = data->items;
    const Math::KyVector2 middle(counter->GetPosition().x, counter->GetPosition().y - 0.5f);
    alien->Teleport(middle, true);
    Ticks(40);
    // The reroll sign, two units right of the counter's middle.
    const Math::KyVector2 reroll(middle.x + 2.0f, middle.y);
    alien->Teleport(reroll, true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shop->GetUserRecord(0).controlledSlot == 100; }, 30));
    Ticks(1);
    m_machine.keyboard.m_state.SetKey(0x0D, true);
    Ticks(10);
    EXPECT_EQ(shop->GetUserRecord(0).controlledSlot, 100) << "holding Interact keeps the alien on the row";
    EXPECT_NEAR(alien->GetPosition().x, reroll.x, 0.01f);
    EXPECT_EQ(shop->GetHeldRerollUser(), 0) << "the peers see who holds the row";
    EXPECT_FALSE(shop->IsRerollPending()) << "a hold that has not completed buys nothing";
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return shop->IsRerollPending(); }, 120)) << "the completed hold rerolls";
    m_machine.keyboard.m_state.SetKey(0x0D, false);
    EXPECT_EQ(profile->m_currency, 50u) << "the buyer pays the reroll's price";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !shop->IsRerollPending(); }, 120));
    bool changed = false;
    for (size_t i = 0; i < offer.size(); ++i)
        changed = changed || offer[i].cost != data->items[i].cost ||
                  offer[i].item.GetKind() != data->items[i].item.GetKind();
    EXPECT_TRUE(changed) << "the offer was rerolled";
}

// The loot a player brings to the hideout waits in his lockbox: as the
// lockbox opens, the game flow moves it into his inventory and the open
// lockbox shows every item where it now is (the inventory, under its new
// id); the items' pick-up identifiers go with the move.
TEST_F(KyRunMissionChecksFlowTest, AnOpenedLockboxMovesItsLootIntoTheInventoryAndItsPanelShowsItThere)
{
    EnterHideout();
    if (HasFatalFailure())
        return;
    KyLockboxLevelMenu* shop = Mission()->GetLockboxLevelState(false)->GetShopMenu();
    ASSERT_NE(shop, nullptr);
    KyGameUserProfile* profile = m_game->GetGameUserManager()->GetLocalUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    Ticks(10);
    ASSERT_TRUE(shop->IsSetupPanelShown(0));
    m_machine.keyboard.m_state.SetKey(0x0D, true);
    Ticks(2);
    m_machine.keyboard.m_state.SetKey(0x0D, false);
    Ticks(2);
    ASSERT_FALSE(shop->IsSetupPanelShown(0));
    KyInventory* found = KyGameUserProfileUtils::GetCollectedItemList(profile, 0);
    KyInventory* special = KyGameUserProfileUtils::GetCollectedItemList(profile, 2);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(special, nullptr);
    KyInventory& inventory = profile->GetInventory();
    // The lockbox lists number their items from the inventory's next id, so
    // an item keeping its lockbox id would take an inventory item's place.
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    ASSERT_NE(hat.AsHat(), nullptr);
    hat.AsHat()->uuid.Create();
    hat.SetUniqueId(int32_t(inventory.PeekNextItemId()) - 1);
    ASSERT_TRUE(KyInventoryUtils::AddItemToInventory(hat, *found));
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    ASSERT_NE(boost.AsBoost(), nullptr);
    boost.AsBoost()->uuid.Create();
    boost.SetUniqueId(0);
    ASSERT_TRUE(KyInventoryUtils::AddItemToInventory(boost, *special));
    const int32_t before = inventory.GetAllItemCount();

    shop->OpenSetupPanel(0);
    ASSERT_TRUE(shop->IsSetupPanelShown(0));
    EXPECT_EQ(found->GetAllItemCount(), 0) << "the lockbox is emptied into the inventory";
    EXPECT_EQ(special->GetAllItemCount(), 0);
    EXPECT_EQ(inventory.GetAllItemCount(), before + 2);
    KyPlayerSetupMenuItem* panel = shop->GetShownSetupPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsInState(KyPlayerSetupMenuItem::kStateLockbox));
    const std::vector<KyPlayerSetupMenuItem::ListEntry>& entries = panel->GetListEntries();
    ASSERT_EQ(entries.size(), 2u) << "the open lockbox shows both items";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const KyPlayerSetupMenuItem::ListEntry& entry = entries[i];
        EXPECT_EQ(entry.container, 0) << "shown in the inventory: " << i;
        const KyInventoryItem* moved = inventory.FindItem(entry.item.GetUniqueId());
        ASSERT_NE(moved, nullptr) << i;
        EXPECT_EQ(moved->GetKind(), entry.item.GetKind()) << "the entry is that item: " << i;
        const KyUuid* uuid = moved->AsHat() != nullptr     ? &moved->AsHat()->uuid
                             : moved->AsBoost() != nullptr ? &moved->AsBoost()->uuid
                                                           : nullptr;
        ASSERT_NE(uuid, nullptr) << i;
        EXPECT_FALSE(uuid->IsValid()) << "the pick-up identifier is cleared: " << i;
        const KyPlayerSetupGridMenuItem::Entry* cell =
            panel->GetGrid() != nullptr ? panel->GetGrid()->GetEntry(int32_t(i)) : nullptr;
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->item.GetUniqueId(), entry.item.GetUniqueId()) << "the grid's cell too: " << i;
    }
}
