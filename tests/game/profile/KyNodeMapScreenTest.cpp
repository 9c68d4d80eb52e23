// The map screen between levels builds the first local user's node map on
// entry and sets out from the map's start row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/core/PlatformThread.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "engine/core/KyLocalizationUtils.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/profile/KyEconomyTestWorld.h"
#include "game/online/KyGameUser.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"
#include "net/KyNetLog.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// The map screen stores its draws and patrols through the between-level
// profile steps, which the game manager hands it; these tests do the same.
class KyNodeMapScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { KyMissionProfileSteps::InstallNodeMapSource(); }
    void TearDown() override { KyGameServices::Get().m_sessionManager = nullptr; }
};

// A test playlist of three one-block levels, each placed anywhere (and, when
// asked, two or three lockboxes of two blocks in rows 1 to 4).
KyLevelPlaylist* ThreeLevelPlaylist(KyEconomyTestWorld& world, bool withLockboxes = false)
{
    auto* playlist = new KyLevelPlaylist();
    if (withLockboxes)
    {
        KyLevelPlaylistLevel lockbox;
        lockbox.file = "lockbox.xml";
        lockbox.frame = "lockbox";
        lockbox.span = 2;
        lockbox.weight = 100;
        lockbox.lockbox = true;
        playlist->AddLevel(lockbox);
        playlist->m_lockboxCount = {2, 3};
        playlist->m_lockboxRange = {1, 4};
        playlist->m_newUserLockboxRange = {1, 4};
    }
    for (const char* name : {"first", "second", "third"})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = 1;
        level.weight = 10;
        playlist->AddLevel(level);
    }
    EXPECT_TRUE(world.Loot().Design().GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    return playlist;
}

// The world's three players all on this machine, the first holding a map of the test playlist.
KyGameUserManagerBase& ThreeLocalPlayersOnTheTestMap(KyEconomyTestWorld& world)
{
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    for (int32_t i = 0; i < 3; ++i)
        users.GetActiveGameUser(i)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    return users;
}

void HearChoice(void* chosen, const KyNodeMapLevelChoice& choice)
{
    static_cast<std::vector<std::string>*>(chosen)->push_back(choice.levelFile.CStr());
}

// Without the session's switchboard the screen counts every player's vote
// itself: the player moves the cursor over the start row, votes, and once
// the exit count has run the host goes on to the level under the cursor.
// Nothing leaves before the vote, and a vote taken back stops the exit.
TEST_F(KyNodeMapScreenTest, APlayerMovesTheCursorVotesAndTheChosenBlocksLevelStarts)
{
    KyEconomyTestWorld world(1);
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    std::vector<std::string> chosen;
    KyNodeMapMenu menu(&users, nullptr);
    KyNodeMapTestConnect(menu);
    menu.GetHostAdvanceEvent().Add(&HearChoice, &chosen);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    std::vector<const KyNodeMapMenu::Node*> selectable;
    menu.GetSelectableNodes(selectable);
    ASSERT_GE(selectable.size(), 2u) << "the start row offers more than one level";
    for (const KyNodeMapMenu::Node* node : selectable)
        EXPECT_EQ(node->gridY, 0) << "only the start row before the first level";
    const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
    ASSERT_NE(cursor, nullptr);
    // The cursor starts on the start-row block nearest the middle column.
    const int32_t middle = (menu.GetBuiltMap()->GetGridWidth() - 1) / 2;
    int32_t nearest = 1000;
    for (const KyNodeMapMenu::Node* node : selectable)
        nearest = std::min(nearest, std::abs(node->gridX - middle));
    EXPECT_EQ(std::abs(cursor->x - middle), nearest);
    EXPECT_EQ(cursor->y, 0);

    // Right, as far as it goes: the cursor ends on the rightmost start block.
    while (menu.OnNavigate(0, 3))
    {
    }
    int32_t rightmost = -1;
    for (const KyNodeMapMenu::Node* node : selectable)
        rightmost = std::max(rightmost, node->gridX);
    EXPECT_EQ(cursor->x, rightmost);
    EXPECT_FALSE(menu.OnNavigate(0, 0)) << "nothing above the start row to choose yet";
    const std::string expected = menu.GetBuiltMap()->GetNode(cursor->x, cursor->y)->levelFile.CStr();

    for (int i = 0; i < 120; ++i)
        menu.Tick(1.0f / 60.0f);
    EXPECT_TRUE(chosen.empty()) << "nobody voted";
    ASSERT_TRUE(menu.OnAcceptSelection(0));
    EXPECT_TRUE(menu.HasUserChosenLevelNode(0));
    EXPECT_TRUE(menu.OnBack(0)) << "the vote is taken back";
    EXPECT_FALSE(menu.HasUserChosenLevelNode(0));
    menu.Tick(1.0f);
    EXPECT_FALSE(menu.IsExitCountdownRunning());
    ASSERT_TRUE(menu.OnAcceptSelection(0));
    menu.Tick(0.0f);
    EXPECT_TRUE(menu.IsExitCountdownRunning());
    EXPECT_FALSE(menu.OnNavigate(0, 2)) << "the cursor stays while the group leaves";
    menu.Tick(0.5f);
    EXPECT_TRUE(chosen.empty()) << "the exit count runs 0.75 s";
    menu.Tick(0.5f);
    EXPECT_EQ(chosen, std::vector<std::string>{expected});
    EXPECT_EQ(menu.GetNodeMapInfo().m_pendingY, 0) << "the chosen block is the group's pending block";
    EXPECT_EQ(world.Profile(0).GetNodeMapInfo().m_pendingX, cursor->x) << "and the profile keeps it";
}

void HearLevelAndFight(void* chosen, const KyNodeMapLevelChoice& choice)
{
    static_cast<std::vector<std::string>*>(chosen)->push_back(std::string(choice.levelFile.CStr()) + " " +
                                                              choice.objectivePlaylist.CStr());
}

// From the last block row the group reaches the HQ across the top: the
// player moves the cursor up onto it and votes, and the host goes on to the
// level and the fight of the boss the group's progress has reached (a boss
// without a level of its own is met in the playlist's HQ level).
TEST_F(KyNodeMapScreenTest, TheHqLeadsToTheLevelAndFightOfTheBossTheGroupHasReached)
{
    struct Case
    {
        int32_t bossMissions;
        const char* expected;
    };
    for (const Case& c : {Case{1, "robot_hq.xml robot.xml"}, Case{0, "first.xml standard.xml"}})
    {
        KyEconomyTestWorld world(1);
        KyLevelPlaylist* playlist = ThreeLevelPlaylist(world);
        KyWeightedObjectivePlaylist bossEntry;
        bossEntry.boss = true;
        playlist->m_hqFile = "first.xml";
        playlist->m_hqObjectivePlaylists = {bossEntry};
        std::vector<KyLevelPlaylistBossSettings> bosses(2);
        bosses[0].objectivePlaylist = "standard.xml";
        bosses[1].objectivePlaylist = "robot.xml";
        bosses[1].hqLevel = "robot_hq.xml";
        playlist->SetBossSettings(bosses);
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        KyGameUserNodeMapInfo& info = world.Profile(0).GetNodeMapInfo();
        info.m_randSeed = 1234;
        info.m_bossMissionInfo.bossMissions = c.bossMissions;
        // The group stands on a level block of the last row below the HQ.
        int32_t lastRow = -1;
        int32_t standX = -1;
        {
            KyNodeMapMenu first(&users, nullptr);
            KyNodeMapTestConnect(first);
            first.OnEnter(nullptr);
            ASSERT_NE(first.GetBuiltMap(), nullptr);
            lastRow = first.GetBuiltMap()->GetGridHeight() - 2;
            for (const KyNodeMapMenu::Node& node : first.GetBuiltMap()->GetNodes())
                if (node.gridY == lastRow && node.levelNode && standX < 0)
                    standX = node.gridX;
        }
        ASSERT_GE(standX, 0) << "a level block on the last row";
        info.m_pendingX = standX;
        info.m_pendingY = lastRow;
        info.m_pendingSpan = 1;

        std::vector<std::string> chosen;
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.GetHostAdvanceEvent().Add(&HearLevelAndFight, &chosen);
        menu.OnEnter(nullptr);
        const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
        ASSERT_NE(cursor, nullptr);
        if (cursor->y != lastRow + 1)
        {
            ASSERT_TRUE(menu.OnNavigate(0, 0)) << "up onto the HQ";
        }
        ASSERT_EQ(cursor->y, lastRow + 1);
        ASSERT_TRUE(menu.OnAcceptSelection(0));
        menu.Tick(0.0f);
        menu.Tick(1.0f);
        EXPECT_EQ(chosen, std::vector<std::string>{c.expected}) << "boss missions " << c.bossMissions;
    }
}

// The host draws the block from the squared votes: two votes for one block
// and one for another give the pair's block four draws in five; a single
// block takes no draw.
TEST_F(KyNodeMapScreenTest, VotesAreSquaredAndOneVotedBlockTakesNoDraw)
{
    KyEconomyTestWorld world(3);
    KyGameUserManagerBase& users = ThreeLocalPlayersOnTheTestMap(world);
    KyNodeMapMenu menu(&users, nullptr);
    KyNodeMapTestConnect(menu);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const KyNodeMapMenu::Cursor* lone = menu.GetCursor(2);
    ASSERT_NE(lone, nullptr);
    const int32_t startX = lone->x;
    EXPECT_EQ(menu.ChooseNodeByVotes(), nullptr) << "nobody voted";
    // Users 0 and 1 vote where they start; user 2 moves one block over.
    ASSERT_TRUE(menu.OnNavigate(2, 3) || menu.OnNavigate(2, 2));
    ASSERT_NE(lone->x, startX);
    const KyNodeMapMenuNeighborhood& map = *menu.GetBuiltMap();
    const KyNodeMapMenu::Node* pair = map.GetNode(startX, 0);
    const KyNodeMapMenu::Node* single = map.GetNode(lone->x, 0);
    ASSERT_TRUE(menu.OnAcceptSelection(0));
    const uint32_t before = menu.EditMap().GetGenerator().GetDrawCount();
    EXPECT_EQ(menu.ChooseNodeByVotes(), pair);
    EXPECT_EQ(menu.EditMap().GetGenerator().GetDrawCount(), before) << "one block takes no draw";
    ASSERT_TRUE(menu.OnAcceptSelection(1));
    ASSERT_TRUE(menu.OnAcceptSelection(2));
    // The same draws the generator will make, taken from a copy.
    KyNodeMapMenu::Generator copy = menu.EditMap().GetGenerator();
    for (int round = 0; round < 20; ++round)
    {
        const int32_t draw = copy.RandIndex(5);
        EXPECT_EQ(menu.ChooseNodeByVotes(), draw < 4 ? pair : single) << "draw " << draw;
    }
}

// A peer's player moves and votes on the host's map: the peer's cursor
// message puts its player's cursor on a block and its ready vote, taken by
// the session's switchboard, makes that a vote the host counts. A machine
// is heard only for its own players.
TEST_F(KyNodeMapScreenTest, APeersCursorAndVoteCountOnlyForThatPeersOwnPlayers)
{
    KyEconomyTestWorld world(2);
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    KyGameUserBase* own = users.GetActiveGameUser(0);
    KyGameUserBase* guest = users.GetActiveGameUser(1);
    own->m_local = true;
    own->m_peerId.value = 1;
    guest->m_local = false;
    guest->m_peerId.value = 2;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    KyLevelSetupSessionMonitor monitor(nullptr, nullptr, &users, nullptr);
    KyNodeMapMenu menu(&users, nullptr);
    KyNodeMapTestConnect(menu);
    menu.SetHost(&monitor);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(1);
    ASSERT_NE(cursor, nullptr) << "the remote player has a cursor on the host's map";
    std::vector<const KyNodeMapMenu::Node*> selectable;
    menu.GetSelectableNodes(selectable);
    const auto other = std::find_if(selectable.begin(), selectable.end(),
                                    [cursor](const KyNodeMapMenu::Node* node) { return node->gridX != cursor->x; });
    ASSERT_NE(other, selectable.end());
    const KyNodeMapMenu::Node* target = *other;
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer guestMachine(&sent, 2, false);
    KyFakeNetPlayer stranger(&sent, 3, false);

    uint8_t move[KyNodeMapMenu::kUserCursorSize];
    ASSERT_TRUE(KyNodeMapMenu::WriteUserCursor(1, target->gridX, target->gridY, move));
    menu.OnSessionMessage(KyNodeMapMenu::kMsgUserCursor, move, &stranger);
    EXPECT_NE(cursor->x, target->gridX) << "another machine does not move the guest's cursor";
    menu.OnSessionMessage(KyNodeMapMenu::kMsgUserCursor, move, &guestMachine);
    EXPECT_EQ(cursor->x, target->gridX);
    EXPECT_TRUE(menu.HasUserChosenLevelNode(1));
    EXPECT_EQ(menu.ChooseNodeByVotes(), nullptr) << "placed, not yet voting";

    uint8_t ready[KyGameMenuReadyTimer::kMessageSize];
    KyGameMenuReadyTimer::BuildReadyMessage(ready, 1, 1, 0, 0);
    menu.OnMenuMessage(0, ready, sizeof(ready));
    EXPECT_EQ(menu.ChooseNodeByVotes(), nullptr) << "the host's own player cannot vote for the guest";
    menu.OnMenuMessage(1, ready, sizeof(ready));
    EXPECT_EQ(menu.ChooseNodeByVotes(), target) << "the guest's vote counts on the host";

    // The message's bytes: signed places clamped, no figure slot, no flag cursor.
    ASSERT_TRUE(KyNodeMapMenu::WriteUserCursor(3, 200, -300, move));
    EXPECT_EQ(std::vector<uint8_t>(move + 4, move + 12),
              (std::vector<uint8_t>{3, 0xFF, 0x7F, 0x80, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(KyNodeMapMenu::WriteUserCursor(256, 0, 0, move));
}

// The first build of a node map keeps its draw count with the user's node
// map; a later build that takes another number of draws (another machine's
// data, or a generator that changed) is reported, and the map still shows.
TEST_F(KyNodeMapScreenTest, TheFirstBuildKeepsItsDrawCountAndALaterDifferentCountIsReported)
{
    KyEconomyTestWorld world(1);
    KyGameDesignData& design = world.Loot().Design();
    auto* playlist = new KyLevelPlaylist();
    for (const char* name : {"first", "second", "third"})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = 1;
        level.weight = 10;
        playlist->AddLevel(level);
    }
    ASSERT_TRUE(design.GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    KyGameUserNodeMapInfo& info = world.Profile(0).GetNodeMapInfo();
    info.m_randSeed = 99;
    KyCapturingLogListener log;
    KyNodeMapMenu menu(&users, nullptr);
    KyNodeMapTestConnect(menu);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const uint32_t draws = info.m_valRand;
    EXPECT_GT(draws, 0u) << "the weighted picks drew";
    menu.OnEnter(nullptr);
    EXPECT_EQ(log.Count("Node map build inconsistency"), 0) << "the same data draws the same number";

    info.m_valRand = draws + 1;
    menu.OnEnter(nullptr);
    EXPECT_NE(menu.GetBuiltMap(), nullptr);
    EXPECT_EQ(log.Count("Node map build inconsistency: expected random calls=" + std::to_string(draws + 1) +
                        " actual=" + std::to_string(draws)),
              1);
    EXPECT_EQ(info.m_valRand, draws + 1) << "a mismatch keeps the expected count";

    info.m_valAlg = 2;
    menu.OnEnter(nullptr);
    EXPECT_EQ(log.Count("Cannot build node map with algorithm id 2 (max supported id is 1)"), 1);
    EXPECT_NE(menu.GetBuiltMap(), nullptr) << "the map is built all the same";
}

// One machine of a two-machine test: its users, its session (what the menus
// send waits in the outbox) and the other machine's player as seen from here.
class MapMachine : public KyGameSessionManagerBase
{
public:
    MapMachine(KyGameUserManagerBase& users, uint64_t other, bool otherIsHost)
        : m_users(users), m_other(&m_sent, other, false, otherIsHost)
    {
    }
    bool IsNetworkSessionActive() const override { return true; }
    IKyNetPlayer* GetHostPlayer() const override { return m_other.IsHost() ? &m_other : nullptr; }
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t) override { return Record(nullptr, message); }
    bool SendMessageToPlayer(IKyNetPlayer*, IKyNetPlayer* receiver, const void* message, uint32_t) override
    {
        return Record(receiver, message);
    }
    void Activate()
    {
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_sessionManager = this;
    }
    // Hands what this machine sent to the other machine's menu, as sent by
    // this machine's player; the number of messages.
    int32_t DeliverTo(MapMachine& to, KyNodeMapMenu& menu)
    {
        std::vector<std::vector<uint8_t>> outbox;
        outbox.swap(m_outbox);
        to.Activate();
        for (const std::vector<uint8_t>& bytes : outbox)
            menu.OnSessionMessage(KyGameSessionMessageDefs::ReadType(bytes.data()), bytes.data(), &to.m_other);
        return int32_t(outbox.size());
    }

    KyGameUserManagerBase& m_users;
    std::vector<KyFakeSend> m_sent;
    mutable KyFakeNetPlayer m_other;
    std::vector<std::vector<uint8_t>> m_outbox;
    std::vector<IKyNetPlayer*> m_receivers;

private:
    bool Record(IKyNetPlayer* receiver, const void* message)
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_outbox.emplace_back(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        m_receivers.push_back(receiver);
        return true;
    }
};

int32_t CountOfType(const std::vector<std::vector<uint8_t>>& outbox, uint8_t type)
{
    return int32_t(std::count_if(outbox.begin(), outbox.end(), [type](const std::vector<uint8_t>& message) {
        return KyGameSessionMessageDefs::ReadType(message.data()) == type;
    }));
}

uint32_t InfoSeed(const std::vector<uint8_t>& message) { return KyNetBytes::GetU32(message.data() + 4); }
uint16_t InfoMask(const std::vector<uint8_t>& message)
{
    return uint16_t(message[4 + 64] | (message[4 + 65] << 8));
}

// The host (user 0) and a joiner (user 1) on two machines, each with its
// own users, profile and session, and each with its node map.
struct HostAndJoiner
{
    explicit HostAndJoiner(bool withLockboxes = false)
    {
        ThreeLevelPlaylist(world, withLockboxes);
        hostUsers.GetActiveGameUser(0)->m_peerId.value = 1;
        hostUsers.GetActiveGameUser(1)->m_local = false;
        hostUsers.GetActiveGameUser(1)->m_peerId.value = 2;
        world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
        joinerUsers.m_host = false;
        joinerProfile.SetValid(true);
        joinerProfile.m_uuid.Create();
        joinerProfile.GetNodeMapInfo().m_randSeed = 555;
        joinerSeat[0].m_local = false;
        joinerSeat[0].m_peerId.value = 1;
        joinerSeat[0].m_profile = &hostProfileCopy;
        hostProfileCopy.SetValid(true);
        joinerSeat[1].m_peerId.value = 2;
        joinerSeat[1].m_profile = &joinerProfile;
        joinerUsers.m_users[0] = &joinerSeat[0];
        joinerUsers.m_users[1] = &joinerSeat[1];
        KyNodeMapTestConnect(hostMenu);
        KyNodeMapTestConnect(joinerMenu);
    }
    ~HostAndJoiner()
    {
        joinerUsers.m_users[0] = joinerUsers.m_users[1] = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
    }
    // Both on the map and the host's information exchanged.
    void EnterBoth()
    {
        host.Activate();
        hostMenu.OnEnter(nullptr);
        joiner.Activate();
        joinerMenu.OnEnter(nullptr);
        for (int round = 0; round < 4; ++round)
        {
            host.DeliverTo(joiner, joinerMenu);
            joiner.DeliverTo(host, hostMenu);
        }
    }

    KyEconomyTestWorld world{2};
    KyGameUserManagerBase& hostUsers = world.Users();
    KyGameUserManagerBase joinerUsers;
    KyGameUserBase joinerSeat[2];
    KyGameUserProfile joinerProfile;
    KyGameUserProfile hostProfileCopy;
    MapMachine host{hostUsers, 2, false};
    MapMachine joiner{joinerUsers, 1, true};
    KyNodeMapMenu hostMenu{&hostUsers, nullptr};
    KyNodeMapMenu joinerMenu{&joinerUsers, nullptr};
};

// The host's node map reaches a joiner: the joiner, with a map of its own in
// its profile, asks with seed 0 and the host answers at once; the joiner
// builds the host's map with the same draws and keeps it with its profile;
// the users' bits meet on both machines and the players may then act. A
// third machine is not heard for another's player, a short message is
// dropped, and a player who leaves takes his bit with him.
TEST_F(KyNodeMapScreenTest, TheJoinerBuildsTheHostsMapAndBothLearnEveryPlayerHoldsIt)
{
    HostAndJoiner two;
    KyGameUserManagerBase& hostUsers = two.hostUsers;
    KyGameUserProfile& joinerProfile = two.joinerProfile;
    MapMachine& host = two.host;
    MapMachine& joiner = two.joiner;
    KyNodeMapMenu& hostMenu = two.hostMenu;
    KyNodeMapMenu& joinerMenu = two.joinerMenu;
    host.Activate();
    hostMenu.OnEnter(nullptr);
    ASSERT_NE(hostMenu.GetBuiltMap(), nullptr);
    EXPECT_EQ(hostMenu.GetExchangedUsersMask(), 1);
    EXPECT_FALSE(hostMenu.HasExchangedInfo()) << "the joiner's player does not hold the map yet";
    EXPECT_FALSE(hostMenu.CanUserAct(0));
    ASSERT_EQ(host.m_outbox.size(), 1u);
    EXPECT_EQ(host.m_outbox[0].size(), size_t(KyNodeMapMenu::kNodeMapInfoSize));
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(host.m_outbox[0].data()), KyNodeMapMenu::kMsgNodeMapInfo);
    EXPECT_EQ(InfoSeed(host.m_outbox[0]), 1234u);
    EXPECT_EQ(InfoMask(host.m_outbox[0]), 1);
    EXPECT_EQ(host.m_receivers[0], nullptr) << "the host's goes to every machine";
    host.m_outbox.clear();  // the joiner was not on its map yet

    joiner.Activate();
    joinerMenu.OnEnter(nullptr);
    EXPECT_EQ(joinerMenu.GetBuiltMap(), nullptr) << "a joiner waits for the host's map";
    ASSERT_EQ(joiner.m_outbox.size(), 1u);
    EXPECT_EQ(InfoSeed(joiner.m_outbox[0]), 0u) << "it has none yet";
    EXPECT_EQ(joiner.m_receivers[0], &joiner.m_other) << "a joiner's goes to the host";

    EXPECT_EQ(joiner.DeliverTo(host, hostMenu), 1);
    ASSERT_EQ(host.m_outbox.size(), 1u) << "seed 0 makes the host send its map at once";

    // A third machine cannot vouch for the joiner's player; a short copy is dropped.
    std::vector<uint8_t> forged = host.m_outbox[0];
    forged[4 + 64] = 2;
    KyFakeNetPlayer stranger(&host.m_sent, 3, false);
    hostMenu.OnSessionMessage(KyNodeMapMenu::kMsgNodeMapInfo, forged.data(), &stranger);
    EXPECT_EQ(hostMenu.GetExchangedUsersMask(), 1);
    forged[0] = uint8_t(forged[0] - 1);  // one byte short
    hostMenu.OnSessionMessage(KyNodeMapMenu::kMsgNodeMapInfo, forged.data(), &host.m_other);
    EXPECT_EQ(hostMenu.GetExchangedUsersMask(), 1);
    host.m_outbox.resize(1);  // what the host told the stranger stays out of the way

    EXPECT_EQ(host.DeliverTo(joiner, joinerMenu), 1);
    ASSERT_NE(joinerMenu.GetBuiltMap(), nullptr);
    EXPECT_EQ(joinerMenu.GetBuiltMap()->GetGenerator().GetSeed(), 1234u);
    EXPECT_EQ(joinerMenu.GetDrawCount(), hostMenu.GetDrawCount()) << "the same map, draw for draw";
    EXPECT_FALSE(joinerMenu.HasMapMismatch());
    EXPECT_EQ(joinerProfile.GetNodeMapInfo().m_randSeed, 1234u) << "the joiner keeps the host's map";
    EXPECT_EQ(joinerMenu.GetExchangedUsersMask(), 3);
    EXPECT_TRUE(joinerMenu.HasExchangedInfo());
    EXPECT_TRUE(joinerMenu.CanUserAct(1));
    EXPECT_NE(joinerMenu.GetCursor(1), nullptr);

    EXPECT_EQ(joiner.DeliverTo(host, hostMenu), 1) << "the joiner vouches for its player";
    EXPECT_EQ(hostMenu.GetExchangedUsersMask(), 3);
    EXPECT_TRUE(hostMenu.HasExchangedInfo());
    EXPECT_TRUE(hostMenu.CanUserAct(0));
    EXPECT_EQ(host.DeliverTo(joiner, joinerMenu), 1);
    EXPECT_TRUE(joiner.m_outbox.empty()) << "both know all: the exchange is over";

    // The host's map goes out again every two seconds while it shows.
    host.Activate();
    hostMenu.Tick(1.0f);
    EXPECT_EQ(CountOfType(host.m_outbox, KyNodeMapMenu::kMsgNodeMapInfo), 0);
    hostMenu.Tick(1.0f);
    ASSERT_EQ(CountOfType(host.m_outbox, KyNodeMapMenu::kMsgNodeMapInfo), 1);

    // Only the host's map is taken.
    std::vector<uint8_t> other = *std::find_if(host.m_outbox.begin(), host.m_outbox.end(), [](const auto& message) {
        return KyGameSessionMessageDefs::ReadType(message.data()) == KyNodeMapMenu::kMsgNodeMapInfo;
    });
    other[4] = 7;
    joiner.Activate();
    joinerMenu.OnSessionMessage(KyNodeMapMenu::kMsgNodeMapInfo, other.data(), &stranger);
    EXPECT_EQ(joinerMenu.GetBuiltMap()->GetGenerator().GetSeed(), 1234u);

    host.Activate();
    hostMenu.OnUserLeaving(hostUsers.GetActiveGameUser(1));
    EXPECT_EQ(hostMenu.GetExchangedUsersMask(), 1);
}

// The flag queue between the machines: the joiner's player flags a block in
// flag mode, his machine tells the host (128), the host's queue goes to every
// machine (129). The host takes a flag only for a player of the sending
// machine and only on a level block not yet visited.
TEST_F(KyNodeMapScreenTest, AJoinersFlagReachesTheHostsQueueAndTheHostsQueueEveryMachine)
{
    HostAndJoiner two;
    two.EnterBoth();
    ASSERT_TRUE(two.joinerMenu.HasExchangedInfo());
    const KyNodeMapMenu::Cursor* cursor = two.joinerMenu.GetCursor(1);
    ASSERT_NE(cursor, nullptr);
    const int32_t width = two.joinerMenu.GetBuiltMap()->GetGridWidth();
    const int32_t flagged = cursor->x + cursor->y * width;

    two.joiner.Activate();
    ASSERT_TRUE(two.joinerMenu.OnRPadLeft(1));
    EXPECT_TRUE(cursor->placingFlag);
    ASSERT_EQ(two.joiner.m_outbox.size(), 2u) << "the flag cursor shows on the other machine";
    EXPECT_EQ(std::vector<uint8_t>(two.joiner.m_outbox[0].begin() + 8, two.joiner.m_outbox[0].end()),
              (std::vector<uint8_t>{1, 0xFF, uint8_t(cursor->x), uint8_t(cursor->y)}));
    EXPECT_EQ(two.joiner.m_outbox[1], (std::vector<uint8_t>{6, 0, 0, KyNodeMapMenu::kMsgUserStatus, 1, 0x02}))
        << "with the player's status: on the map, not busy";
    ASSERT_TRUE(two.joinerMenu.OnAcceptSelection(1));
    EXPECT_FALSE(cursor->ready) << "accept in flag mode flags, it does not vote";
    ASSERT_EQ(two.joiner.m_outbox.size(), 3u);
    EXPECT_EQ(two.joiner.m_outbox[2], (std::vector<uint8_t>{6, 0, 0, KyNodeMapMenu::kMsgAddFlag, 1, uint8_t(flagged)}));
    EXPECT_EQ(two.joiner.m_receivers[2], &two.joiner.m_other) << "to the host";

    // Refused: another machine's word for the joiner's player, the joiner's
    // word for the host's player, a block that is no level.
    std::vector<uint8_t> forged = two.joiner.m_outbox[2];
    KyFakeNetPlayer stranger(&two.host.m_sent, 3, false);
    two.host.Activate();
    int32_t user = -1;
    int32_t pos = -1;
    KyUuid owner;
    const std::pair<IKyNetPlayer*, std::pair<uint8_t, uint8_t>> refused[] = {
        {&stranger, {1, uint8_t(flagged)}}, {&two.host.m_other, {0, uint8_t(flagged)}}, {&two.host.m_other, {1, 255}}};
    for (const auto& [from, entry] : refused)
    {
        forged[4] = entry.first;
        forged[5] = entry.second;
        two.hostMenu.OnSessionMessage(KyNodeMapMenu::kMsgAddFlag, forged.data(), from);
        EXPECT_FALSE(two.hostMenu.GetNodeMapInfo().GetFlagLocation(0, user, pos, owner))
            << "user " << int(entry.first) << " block " << int(entry.second);
    }

    EXPECT_EQ(two.joiner.DeliverTo(two.host, two.hostMenu), 3);
    two.hostMenu.Tick(0.0f);
    ASSERT_EQ(two.host.m_outbox.size(), 1u) << "the host sends its changed queue on its next tick";
    EXPECT_EQ(two.host.m_outbox[0], (std::vector<uint8_t>{12, 0, 0, KyNodeMapMenu::kMsgFlagQueue, 1, uint8_t(flagged), 0xFF, 0,
                                                            0xFF, 0, 0xFF, 0}));
    ASSERT_TRUE(two.hostMenu.GetNodeMapInfo().GetFlagLocation(0, user, pos, owner));
    EXPECT_EQ(user, 1);
    EXPECT_EQ(pos, flagged);
    EXPECT_EQ(two.hostMenu.GetCursor(1)->flagX, cursor->x) << "the host sees the joiner's flag cursor";
    EXPECT_TRUE(two.hostMenu.GetCursor(1)->placingFlag);

    // The joiner's own copy had it already; the host's word puts both in step.
    two.joinerMenu.EditNodeMapInfo().ClearFlagLocations();
    EXPECT_EQ(two.host.DeliverTo(two.joiner, two.joinerMenu), 1);
    ASSERT_TRUE(two.joinerMenu.GetNodeMapInfo().GetFlagLocation(0, user, pos, owner));
    EXPECT_EQ(user, 1);
    EXPECT_EQ(pos, flagged);
    EXPECT_EQ(owner, two.joinerProfile.m_uuid) << "the flag shows its owner's look";
    EXPECT_TRUE(two.joinerMenu.HasFlagQueueChanged());
    two.joinerMenu.Tick(1.0f);
    EXPECT_FALSE(two.joinerMenu.HasFlagQueueChanged());
    int32_t savedUser = -1;
    EXPECT_TRUE(two.joinerProfile.GetNodeMapInfo().GetFlagLocation(0, savedUser, pos, owner))
        << "a changed queue is kept with the profile";

    // Back puts the flag away and the figure stays.
    EXPECT_TRUE(two.joinerMenu.OnBack(1));
    EXPECT_FALSE(cursor->placingFlag);
}

// The queue holds four flags: a fifth drops the oldest, a block flagged
// again loses its flag, and a user without a profile owns none.
TEST_F(KyNodeMapScreenTest, AFifthFlagDropsTheOldestAndAFlaggedBlockFlaggedAgainLosesIt)
{
    KyEconomyTestWorld world(2);
    ThreeLevelPlaylist(world);
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    KyNodeMapMenu menu(&world.Users(), nullptr);
    KyNodeMapTestConnect(menu);
    menu.OnEnter(nullptr);
    auto queue = [&menu] {
        std::vector<int32_t> out;
        for (int32_t slot = 0; slot < KyGameUserNodeMapInfo::kFlagSlots; ++slot)
        {
            int32_t user = -1;
            int32_t pos = -1;
            KyUuid owner;
            if (menu.GetNodeMapInfo().GetFlagLocation(slot, user, pos, owner))
                out.push_back(pos);
        }
        return out;
    };
    for (int32_t node : {10, 11, 12, 13})
        ASSERT_TRUE(menu.AddToFlagQueue(0, node));
    EXPECT_EQ(queue(), (std::vector<int32_t>{10, 11, 12, 13}));
    ASSERT_TRUE(menu.AddToFlagQueue(1, 14));
    EXPECT_EQ(queue(), (std::vector<int32_t>{11, 12, 13, 14}));
    ASSERT_TRUE(menu.AddToFlagQueue(0, 12));
    EXPECT_EQ(queue(), (std::vector<int32_t>{11, 13, 14}));
    uint8_t message[KyNodeMapMenu::kFlagQueueSize];
    KyNodeMapMenu::WriteFlagQueue(menu.GetNodeMapInfo(), message);
    EXPECT_EQ(std::vector<uint8_t>(message + 4, message + 12),
              (std::vector<uint8_t>{0, 11, 0, 13, 1, 14, 0xFF, 0}));

    KyCapturingLogListener log;
    EXPECT_FALSE(menu.AddToFlagQueue(2, 15));
    EXPECT_EQ(log.Count("Failed to resolve owner for user 2"), 1);
}

// The host's choice is shown on the other machine: once the vote's count has
// run the host sends message 44 with the block (x | y << 4) and bit 0x08; the
// joiner marks that block, its players' cursors stay, and it does not leave
// by itself but waits for the host's level.
TEST_F(KyNodeMapScreenTest, TheHostShowsItsChoiceToTheJoinerWhoWaitsForTheHostsLevel)
{
    HostAndJoiner two;
    two.EnterBoth();
    int32_t joinerAdvances = 0;
    two.joinerMenu.GetClientAdvanceEvent().Add([](void* count) { ++*static_cast<int32_t*>(count); },
                                               &joinerAdvances);
    two.host.m_outbox.clear();
    two.host.Activate();
    ASSERT_TRUE(two.hostMenu.OnAcceptSelection(0));
    const KyNodeMapMenu::Cursor* voter = two.hostMenu.GetCursor(0);
    two.host.m_outbox.clear();
    two.hostMenu.InformExitTimerFinished();
    ASSERT_EQ(CountOfType(two.host.m_outbox, KyNodeMapMenu::kMsgExit), 1);
    EXPECT_EQ(two.host.m_outbox.back(), (std::vector<uint8_t>{6, 0, 0, KyNodeMapMenu::kMsgExit, 0x08,
                                                               uint8_t(voter->x | (voter->y << 4))}));
    EXPECT_EQ(two.host.m_receivers.back(), nullptr) << "to every machine";

    // What the session monitor calls for bit 0x08 once the joiner's map shows.
    two.joiner.Activate();
    const uint8_t value = two.host.m_outbox.back()[5];
    two.joinerMenu.ExitToShowSelectLevel(value & 0x0F, value >> 4);
    EXPECT_EQ(two.joinerMenu.GetSelectedX(), voter->x);
    EXPECT_EQ(two.joinerMenu.GetSelectedY(), voter->y);
    EXPECT_FALSE(two.joinerMenu.CanUserAct(1)) << "the cursors stay while the group leaves";
    for (int i = 0; i < 120; ++i)
        two.joinerMenu.Tick(1.0f / 60.0f);
    EXPECT_FALSE(two.joinerMenu.IsExitCountdownRunning());
    EXPECT_EQ(joinerAdvances, 0) << "a joiner leaves only with the host's level";
    EXPECT_FALSE(two.joinerMenu.IsExitUnderWay()) << "and chooses no level itself";
    EXPECT_FALSE(two.joinerMenu.CanUserAct(1));

    uint8_t exit[KyNodeMapMenu::kExitSize];
    EXPECT_FALSE(KyNodeMapMenu::WriteExit(0x08, 16, 0, exit)) << "four bits a coordinate";

    // The host counts only once the joiner's machine answered its question
    // (130) with its players' bits (131); another machine's answer is not
    // the joiner's.
    two.host.Activate();
    two.host.m_outbox.clear();
    for (int i = 0; i < 120; ++i)
        two.hostMenu.Tick(1.0f / 60.0f);
    EXPECT_FALSE(two.hostMenu.IsExitUnderWay()) << "the joiner has not answered";
    ASSERT_GE(CountOfType(two.host.m_outbox, KyNodeMapMenu::kMsgQueryReady), 3) << "asked every 0.5 s";
    EXPECT_EQ(two.host.m_outbox.front(), (std::vector<uint8_t>{6, 0, 0, KyNodeMapMenu::kMsgQueryReady,
                                                                uint8_t(voter->x), uint8_t(voter->y)}));
    std::vector<uint8_t> reply{8, 0, 0, KyNodeMapMenu::kMsgReadyReply, 2, 0, 0, 0};
    KyFakeNetPlayer stranger(&two.host.m_sent, 3, false);
    two.hostMenu.OnSessionMessage(KyNodeMapMenu::kMsgReadyReply, reply.data(), &stranger);
    two.hostMenu.Tick(1.0f);
    EXPECT_FALSE(two.hostMenu.IsExitUnderWay());
    two.hostMenu.OnSessionMessage(KyNodeMapMenu::kMsgReadyReply, reply.data(), &two.host.m_other);
    EXPECT_EQ(two.hostMenu.GetReadyReplyBits(), 2u);
    two.hostMenu.Tick(0.5f);
    EXPECT_FALSE(two.hostMenu.IsExitUnderWay()) << "the count runs 0.75 s from the answer";
    two.hostMenu.Tick(0.5f);
    EXPECT_TRUE(two.hostMenu.IsExitUnderWay());
    // The host's word that the group leaves now (44, bit 0x01): the joiner
    // records the block as the group's pending one and still waits for the level.
    const std::vector<uint8_t> leave{6, 0, 0, KyNodeMapMenu::kMsgExit, KyNodeMapMenu::kExitToLevel,
                                     uint8_t(voter->x | (voter->y << 4))};
    EXPECT_EQ(std::count(two.host.m_outbox.begin(), two.host.m_outbox.end(), leave), 1);
    two.joiner.Activate();
    two.joinerMenu.ExitToLevel(leave[5] & 0x0F, leave[5] >> 4);
    EXPECT_TRUE(two.joinerMenu.IsLeavingForHostsBlock());
    EXPECT_EQ(two.joinerMenu.GetNodeMapInfo().m_pendingX, voter->x);
    EXPECT_EQ(two.joinerMenu.GetNodeMapInfo().m_pendingY, voter->y);
    for (int i = 0; i < 30; ++i)
        two.joinerMenu.Tick(1.0f / 60.0f);
    EXPECT_EQ(joinerAdvances, 0) << "the level itself comes with the host's choice (33)";
    EXPECT_FALSE(two.joinerMenu.CanUserAct(1));
    two.host.Activate();
    uint8_t none[KyNodeMapMenu::kQueryReadySize];
    KyNodeMapMenu::WriteQueryReady(-1, -1, none);
    EXPECT_EQ(std::vector<uint8_t>(none + 4, none + 6), (std::vector<uint8_t>{0xFF, 0xFF}));
    KyNodeMapMenu::WriteQueryReady(100, -100, none);
    EXPECT_EQ(std::vector<uint8_t>(none + 4, none + 6), (std::vector<uint8_t>{64, 0xC0}));
}
}  // namespace

// Every machine holds every player's profile before the level: a host whose
// other machine never answers the exchange waits for it 30 s, then goes on
// to the level (whose load exchanges the profiles again).
TEST_F(KyNodeMapScreenTest, TheProfileExchangeBeforeTheLevelIsGivenUpAfterThirtySeconds)
{
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer local(&sent, 1, true, true);
    KyFakeNetPlayer remote(&sent, 2, false, false);
    KyProfileTestUsers seats(1);
    seats.User(0)->SetNetworkPlayer(&local);
    KyGameUser* other = seats.m_users.GetRemoteGameUser(0);
    ASSERT_NE(other, nullptr);
    KyGameUserProfile copy;
    other->SetNetworkPlayer(&remote);
    other->m_profile = &copy;
    seats.User(0)->SetSessionPlayerIndex(0);
    other->SetSessionPlayerIndex(1);
    seats.m_users.RecomputeHostFlag();
    ASSERT_TRUE(seats.m_users.IsHost());
    MapMachine session(seats.m_users, 2, false);
    session.Activate();
    {
        KyNodeMapMenu menu(&seats.m_users, nullptr);
        menu.ChangeNestedState("ExchangeProfilesBeforeLevel");
        // Ticks of a tenth of a second: 29.5 s, then a second more.
        for (int32_t tick = 0; tick < 295; ++tick)
            menu.Tick(0.1f);
        EXPECT_STREQ(menu.GetNestedStateName(), "ExchangeProfilesBeforeLevel");
        EXPECT_FALSE(menu.IsExitUnderWay()) << "still waiting for the other machine";
        EXPECT_FALSE(session.m_outbox.empty()) << "the exchange asked the other machine";
        for (int32_t tick = 0; tick < 10; ++tick)
            menu.Tick(0.1f);
        EXPECT_STREQ(menu.GetNestedStateName(), "IdleState");
        EXPECT_TRUE(menu.IsExitUnderWay()) << "the host went on to the level";
    }
    other->m_profile = nullptr;
    other->SetNetworkPlayer(nullptr);
    seats.User(0)->SetNetworkPlayer(nullptr);
    KyGameServices::Get().m_userManager = nullptr;
}

// Once the profiles are exchanged before the level every profile on the
// machine takes the host's map and then the host's mission.
TEST_F(KyNodeMapScreenTest, AfterTheProfileExchangeEveryProfileHoldsTheHostsMapAndMission)
{
    HostAndJoiner two;
    KyGameUserProfile& joiner = two.world.Profile(1);
    joiner.GetNodeMapInfo().m_randSeed = 999;
    two.world.Profile(0).m_currentMissionStats.missionUuid.Create();
    joiner.m_currentMissionStats.missionUuid.Create();
    two.world.Profile(0).m_currentMissionStats.missionObjectiveId = 7;
    two.host.Activate();
    two.hostMenu.ChangeNestedState("ExchangeProfilesBeforeLevel");
    two.hostMenu.Tick(0.01f);
    EXPECT_STREQ(two.hostMenu.GetNestedStateName(), "IdleState");
    EXPECT_EQ(joiner.GetNodeMapInfo().m_randSeed, 1234u);
    EXPECT_TRUE(joiner.m_currentMissionStats.missionUuid == two.world.Profile(0).m_currentMissionStats.missionUuid);
    EXPECT_EQ(joiner.m_currentMissionStats.missionObjectiveId, 7u);
}

namespace
{
void HearSetup(void* list, bool value) { static_cast<std::vector<bool>*>(list)->push_back(value); }

// Back on the map (no vote, no flag) asks the player setup for every local
// player and accept takes that back; once every local player asks, the
// machine goes to the player setup and the host tells the others (44, bit
// 0x02), whose session monitor then sends their map there too.
TEST_F(KyNodeMapScreenTest, BackSendsTheLocalPlayersToThePlayerSetupAndTheHostTakesTheOthersAlong)
{
    HostAndJoiner two;
    two.EnterBoth();
    std::vector<bool> hostSetup, joinerSetup;
    two.hostMenu.GetPlayerSetupEvent().Add(&HearSetup, &hostSetup);
    two.joinerMenu.GetPlayerSetupEvent().Add(&HearSetup, &joinerSetup);
    two.host.Activate();
    two.host.m_outbox.clear();
    ASSERT_TRUE(two.hostMenu.OnBack(0));
    EXPECT_TRUE(two.hostMenu.IsUserInPlayerSetup(0));
    EXPECT_FALSE(two.hostMenu.IsUserInPlayerSetup(1)) << "the joiner's player is the joiner's";
    ASSERT_TRUE(two.hostMenu.OnAcceptSelection(0));
    EXPECT_FALSE(two.hostMenu.IsUserInPlayerSetup(0)) << "accept brings the player back";
    EXPECT_FALSE(two.hostMenu.HasUserChosenLevelNode(0)) << "and is no vote";
    two.hostMenu.Tick(1.0f / 60.0f);
    EXPECT_TRUE(hostSetup.empty());
    EXPECT_EQ(CountOfType(two.host.m_outbox, KyNodeMapMenu::kMsgExit), 0);

    ASSERT_TRUE(two.hostMenu.OnBack(0));
    two.hostMenu.Tick(1.0f / 60.0f);
    EXPECT_EQ(hostSetup, std::vector<bool>{false});
    EXPECT_TRUE(two.hostMenu.IsExitUnderWay());
    ASSERT_EQ(CountOfType(two.host.m_outbox, KyNodeMapMenu::kMsgExit), 1);
    const std::vector<uint8_t> word{6, 0, 0, KyNodeMapMenu::kMsgExit, KyNodeMapMenu::kExitToPlayerSetup, 0};
    EXPECT_EQ(std::count(two.host.m_outbox.begin(), two.host.m_outbox.end(), word), 1);
    two.hostMenu.Tick(1.0f / 60.0f);
    EXPECT_EQ(hostSetup.size(), 1u) << "once";

    // What the joiner's session monitor calls for bit 0x02.
    two.joiner.Activate();
    two.joinerMenu.ExitToPlayerSetup();
    EXPECT_EQ(joinerSetup, std::vector<bool>{false});
}
}  // namespace

namespace
{
// A lockbox the host chose (44, bit 0x10) takes the joiner there by itself
// once its count has run, as the host's word (bit 0x04) does at once: the
// lockbox becomes the group's block and the lockbox level follows.
TEST_F(KyNodeMapScreenTest, AChosenLockboxTakesEveryMachineToTheLockboxLevelByItself)
{
    for (const bool word : {false, true})
    {
        SCOPED_TRACE(word ? "bit 0x04" : "bit 0x10");
        HostAndJoiner two(true);
        two.EnterBoth();
        std::vector<int32_t> entries;
        two.joinerMenu.GetLockboxEvent().Add(
            [](void* list, int32_t entry) { static_cast<std::vector<int32_t>*>(list)->push_back(entry); }, &entries);
        const KyNodeMapMenuNeighborhood* map = two.joinerMenu.GetBuiltMap();
        ASSERT_NE(map, nullptr);
        const KyNodeMapMenuNeighborhood::Node* lockbox = nullptr;
        for (const KyNodeMapMenuNeighborhood::Node& node : map->GetNodes())
            if (node.lockbox && lockbox == nullptr)
                lockbox = &node;
        ASSERT_NE(lockbox, nullptr) << "the playlist places lockboxes";
        two.joiner.Activate();
        if (word)
            two.joinerMenu.ExitToLockbox(lockbox->gridX, lockbox->gridY);
        else
        {
            two.joinerMenu.ExitToShowSelectLockbox(lockbox->gridX, lockbox->gridY);
            EXPECT_TRUE(entries.empty()) << "the count runs first";
            for (int i = 0; i < 60; ++i)
                two.joinerMenu.Tick(1.0f / 60.0f);
        }
        ASSERT_EQ(entries.size(), 1u);
        const KyLevelPlaylist* playlist = two.joinerMenu.GetMapPlaylist();
        ASSERT_NE(playlist, nullptr);
        EXPECT_EQ(entries[0], playlist->FindLevelIndexByFrame(lockbox->frame.CStr()));
        EXPECT_TRUE(two.joinerMenu.IsExitUnderWay());
        EXPECT_EQ(two.joinerMenu.GetNodeMapInfo().m_pendingX, lockbox->gridX);
        EXPECT_EQ(two.joinerMenu.GetNodeMapInfo().m_pendingY, lockbox->gridY);
        const KyNodeMapMenu::Cursor* cursor = two.joinerMenu.GetCursor(1);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->x, lockbox->gridX) << "the cursors stand on the lockbox";
        EXPECT_EQ(cursor->y, lockbox->gridY);
        EXPECT_FALSE(two.joinerMenu.HostOrClientExitToLockboxLevel()) << "once";
        EXPECT_EQ(entries.size(), 1u);
    }
}
}  // namespace

#include "engine/render/KyNullRenderContext.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/flow/KyStartupGameStateDefs.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"

namespace
{
// Draws nothing; keeps the "duvev" palette in force at every mesh drawn.
class KyFlagPaletteContext : public KyNullRenderContext
{
public:
    void DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices) override
    {
        KyNullRenderContext::DrawMesh(vertices, indices);
        m_drawn.push_back(FindPalette(KyHash::Compute("duvev")).m_paletteKey);
    }
    std::vector<uint32_t> m_drawn;
};

// A flag waves in its owner's colours: the palette the owner's profile has
// equipped (known to the armory and to the shipped palette library) is
// pushed around the flag's drawing, and taken off again after it; a player
// without a palette's flag draws in none pushed.
TEST_F(KyNodeMapScreenTest, AQueuedFlagIsDrawnInItsOwnersEquippedPalette)
{
    KyNodeMapClips::Load();
    ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->GetPaletteLibrary()->Load(
        KyResourceManager::GetInstance(), KyStartupGameStateDefs::kPaletteLibraryFile));
    {
        KyEconomyTestWorld world(2);
        ThreeLevelPlaylist(world);
        KyPaletteData orange;
        orange.id = "duvev.orange";
        orange.palette = "duvev_orange";
        world.Loot().Armory()->AddPaletteData(orange);
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        users.GetActiveGameUser(1)->m_local = true;
        world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
        KyInventoryItem palette;
        palette.InitGun(KyInventoryItem::kPalette, "duvev.orange");
        KyGameUserProfile& owner = world.Profile(1);
        owner.GetEquippedItems().SetPaletteId(KyEconomyTestWorld::Add(owner.GetInventory(), palette));

        uint32_t group = 0, paletteKey = 0;
        ASSERT_TRUE(IKyNodeMapProfileSteps::Peek()->GetFlagPalette(&users, 1, nullptr, group, paletteKey));
        ASSERT_EQ(paletteKey, KyHash::Compute("duvev_orange")) << "the armory and the shipped library know it";
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.OnEnter(nullptr);
        const KyNodeMapMenuNeighborhood* map = menu.GetBuiltMap();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(menu.GetQueueFlagClip(0), nullptr);
        const KyNodeMapMenu::Node& block = map->GetNodes().front();
        const int32_t cell = block.gridX + block.gridY * map->GetGridWidth();
        const uint32_t orangeKey = KyHash::Compute("duvev_orange");
        struct Case
        {
            int32_t user;
            const KyUuid* owner;
            bool orange;
        };
        const KyUuid nobody;
        for (const Case& c : {Case{1, &owner.m_uuid, true}, Case{0, &owner.m_uuid, true}, Case{1, &nobody, true},
                              Case{0, &nobody, false}})
        {
            SCOPED_TRACE(c.user);
            menu.EditNodeMapInfo().ClearFlagLocations();
            menu.EditNodeMapInfo().SetFlagLocation(0, c.user, cell, *c.owner);
            KyFlagPaletteContext context;
            menu.Render(nullptr, &context);
            EXPECT_TRUE(menu.GetQueueFlagClip(0)->IsVisible());
            EXPECT_EQ(std::count(context.m_drawn.begin(), context.m_drawn.end(), orangeKey) > 0, c.orange)
                << "the owner's palette (by id, else the user's) on the flag's cloth";
            EXPECT_EQ(context.GetPaletteCount(), 0u) << "taken off after the flag";
            ASSERT_FALSE(context.m_drawn.empty());
        }
        menu.OnExit("");
    }
    KyNodeMapClips::Unload();
}
}  // namespace

namespace
{
// The notice's first line takes the name through its one "%s" only.
TEST(KyNodeMapPromptTextTest, TheNameGoesThroughOneCheckedConversion)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    for (const Case& c : {Case{"%s fell.", "Zed fell."}, Case{"Lost: %s", "Lost: Zed"}, Case{"%s %s", "%s %s Zed"},
                          Case{"%d lost", "%d lost Zed"}, Case{"%n%s", "%n%s Zed"}, Case{"Lost", "Lost Zed"},
                          Case{"100%", "100% Zed"}})
    {
        char out[64] = {};
        KyNodeMapMenu::FormatPermadeathLine(c.text, "Zed", out, sizeof(out));
        EXPECT_STREQ(out, c.expected) << c.text;
    }
}
}  // namespace

namespace
{
// A tap on a block the player may choose moves the cursor there and votes;
// a tap off the blocks, on a block not open, or (while voting) on another
// block than the player's own does nothing.
TEST_F(KyNodeMapScreenTest, ATapOnAnOpenBlockMovesTheCursorThereAndVotes)
{
    KyNodeMapClips::Load();
    {
        KyEconomyTestWorld world(3);
        KyGameUserManagerBase& users = ThreeLocalPlayersOnTheTestMap(world);
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.OnEnter(nullptr);
        const KyNodeMapMenuNeighborhood* map = menu.GetBuiltMap();
        ASSERT_NE(map, nullptr);
        std::vector<const KyNodeMapMenu::Node*> selectable;
        menu.GetSelectableNodes(selectable);
        const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
        ASSERT_NE(cursor, nullptr);
        const KyNodeMapMenu::Node* other = nullptr;
        for (const KyNodeMapMenu::Node* node : selectable)
            if (other == nullptr && (node->gridX != cursor->x || node->gridY != cursor->y))
                other = node;
        ASSERT_NE(other, nullptr);
        // Where the screen shows a block at rest: its place about the view's
        // centre, in the map's frame on the screen.
        const auto screen = [&](const KyNodeMapMenu::Node& node, float& x, float& y) {
            float vx = 0.0f, vy = 0.0f;
            ASSERT_TRUE(map->GetBlockCentre(node.gridX, node.gridY, vx, vy));
            KyNodeMapMenu::MapViewToScreen(vx + 640.0f, vy + 360.0f, x, y);
        };
        float x = 0.0f, y = 0.0f;
        screen(*other, x, y);
        EXPECT_EQ(menu.NodeAtMenuPoint(x + 20.0f, y - 10.0f), other);
        EXPECT_FALSE(menu.OnTapAt(0, -500.0f, -500.0f)) << "off the map";
        const KyNodeMapMenu::Node* closed = nullptr;
        for (const KyNodeMapMenu::Node& node : map->GetNodes())
            if (closed == nullptr && node.levelNode && node.gridY == 2)
                closed = &node;
        ASSERT_NE(closed, nullptr);
        float cx = 0.0f, cy = 0.0f;
        screen(*closed, cx, cy);
        EXPECT_FALSE(menu.OnTapAt(0, cx, cy)) << "a block not open yet";
        EXPECT_FALSE(menu.HasUserChosenLevelNode(0));

        ASSERT_TRUE(menu.OnTapAt(0, x, y));
        EXPECT_EQ(cursor->x, other->gridX);
        EXPECT_EQ(cursor->y, other->gridY);
        EXPECT_TRUE(cursor->ready);
        EXPECT_TRUE(menu.HasUserChosenLevelNode(0));
        const KyNodeMapMenu::Node* third = nullptr;
        for (const KyNodeMapMenu::Node* node : selectable)
            if (third == nullptr && node != other)
                third = node;
        ASSERT_NE(third, nullptr);
        float tx = 0.0f, ty = 0.0f;
        screen(*third, tx, ty);
        EXPECT_FALSE(menu.OnTapAt(0, tx, ty)) << "while voting only the player's own block";
        EXPECT_EQ(cursor->x, other->gridX);
        EXPECT_TRUE(menu.OnTapAt(0, x, y)) << "the own block: as accept";
        menu.OnExit("");
    }
    KyNodeMapClips::Unload();
}

// The group set out on the first player's map: the start-row block the
// cursors start on is its block, visited. The map then opens the moves from
// there (not the whole start row).
const KyNodeMapMenu::Node* SetOutOnTheStartRow(KyEconomyTestWorld& world, KyGameUserManagerBase& users)
{
    KyGameUserNodeMapInfo& info = world.Profile(0).GetNodeMapInfo();
    KyNodeMapMenu probe(&users, nullptr);
    KyNodeMapTestConnect(probe);
    probe.OnEnter(nullptr);
    const KyNodeMapMenu::Cursor* cursor = probe.GetCursor(0);
    const KyNodeMapMenuNeighborhood* map = probe.GetBuiltMap();
    const KyNodeMapMenu::Node* start = map != nullptr && cursor != nullptr ? map->GetNode(cursor->x, cursor->y) : nullptr;
    if (start == nullptr)
        return nullptr;
    info.m_pendingX = info.m_startX = start->gridX;
    info.m_pendingY = info.m_startY = start->gridY;
    info.m_pendingSpan = info.m_startSpan = start->span;
    info.SetVisited(start->gridX + start->gridY * map->GetGridWidth(), true);
    probe.OnExit("");
    return start;
}

// The camera tuning of these tests: no sway, a half-second hold, then
// closer in (zoom 2) over the shipped 8 x 5 map.
KyGlobalSettingsDefs::NodeMapCamera TestCameraTuning()
{
    using C = KyNodeMapCameraController;
    KyGlobalSettingsDefs::NodeMapCamera tuning;
    float* v = tuning.m_values;
    v[C::kInitialZoom] = 1.0f;
    v[C::kTargetZoom] = 2.0f;
    v[C::kZoomDelayTime] = 0.5f;
    v[C::kResetDelayTime] = 1.0f;
    v[C::kZoomJump] = 0.01f;
    v[C::kZoomStep] = 0.2f;
    v[C::kIdealLeashRangeX] = 320.0f;
    v[C::kIdealLeashRangeY] = 160.0f;
    v[C::kPlayerMoveStep] = 0.5f;
    v[C::kAnchorMoveStep] = v[C::kAnchorInitMoveStep] = 0.1f;
    v[C::kAnchorTargetMoveStep] = 0.2f;
    v[C::kPlayerMoveSpeedMult] = 2.0f;
    v[C::kMinMoveStep] = 1.0f;
    return tuning;
}

// On a map set out on, the camera holds while the map comes in, then closes
// in on the group's block and follows the cursors; the blocks are hit where
// the camera shows them. A
// local player's pointer within 64 points of an edge pans that way, never
// past the map's extent (the outermost blocks stop at the screen's edges),
// and once the pointer leaves the edge the camera returns to the cursors.
// Over an open block the pointer moves the player's cursor there, no vote.
TEST_F(KyNodeMapScreenTest, TheCameraFollowsTheStartRowAndAPointerNearAnEdgePansWithinTheMap)
{
    using C = KyNodeMapCameraController;
    KyNodeMapClips::Load();
    {
        KyEconomyTestWorld world(3);
        KyGameUserManagerBase& users = ThreeLocalPlayersOnTheTestMap(world);
        const KyGlobalSettingsDefs::NodeMapCamera tuning = TestCameraTuning();
        KyNodeMapMenu::SetNodeMapSettings(&tuning);
        ASSERT_NE(SetOutOnTheStartRow(world, users), nullptr);
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.OnEnter(nullptr);
        const KyNodeMapMenuNeighborhood* map = menu.GetBuiltMap();
        ASSERT_NE(map, nullptr);
        const C& camera = menu.GetCamera();
        EXPECT_EQ(camera.GetMode(), C::kModeHold);
        EXPECT_FALSE(camera.HasHoldRequest());
        EXPECT_FALSE(menu.OnPointerAt(0, 10.0f, 360.0f)) << "no panning before the camera follows";
        EXPECT_EQ(camera.GetPanDirectionX(), 0);
        const auto tick = [&](float seconds, float px = -1.0f, float py = -1.0f) {
            for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f)
            {
                if (px >= 0.0f)
                    menu.OnPointerAt(0, px, py);
                menu.Tick(1.0f / 30.0f);
            }
        };
        // Where the screen shows a map point (blocks are placed about the view centre).
        const auto shown = [&](float mx, float my, float& vx, float& vy) {
            camera.MapToView(640.0f + mx, 360.0f + my, vx, vy);
        };
        tick(0.4f);
        EXPECT_EQ(camera.GetMode(), C::kModeHold) << "held for the zoom delay";
        tick(3.0f);
        ASSERT_EQ(camera.GetMode(), C::kModeFollow);
        EXPECT_FLOAT_EQ(camera.GetViewZoom(), 2.0f);
        const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
        ASSERT_NE(cursor, nullptr);
        float sx = 0.0f, sy = 0.0f, vx = 0.0f, vy = 0.0f;
        ASSERT_TRUE(map->GetBlockCentre(cursor->x, cursor->y, sx, sy));
        EXPECT_GT(camera.GetY(), 360.0f + 46.0f) << "down toward the start row";
        shown(sx, sy, vx, vy);
        float px = 0.0f, py = 0.0f;
        KyNodeMapMenu::MapViewToScreen(vx, vy, px, py);
        EXPECT_EQ(menu.NodeAtMenuPoint(px, py), map->GetNode(cursor->x, cursor->y))
            << "hit where the camera shows the block";
        KyNodeMapMenu::MapViewToScreen(vx + 100.0f, vy + 80.0f, px, py);
        EXPECT_EQ(menu.NodeAtMenuPoint(px, py), map->GetNode(cursor->x, cursor->y))
            << "twice as large (62 x 46 about its place at rest)";

        struct Edge
        {
            float x, y;
            bool pans;
            int32_t dx, dy;
        };
        for (const Edge& e : {Edge{10.0f, 360.0f, true, -1, 0}, Edge{1275.0f, 360.0f, true, 1, 0},
                              Edge{640.0f, 5.0f, true, 0, 1}, Edge{640.0f, 715.0f, true, 0, -1},
                              Edge{3.0f, 3.0f, true, -1, 1}, Edge{65.0f, 360.0f, false, 0, 0},
                              Edge{640.0f, 655.0f, false, 0, 0}})
        {
            SCOPED_TRACE(e.x + e.y);
            menu.OnPointerAt(0, e.x, e.y);
            EXPECT_EQ(camera.GetPanDirectionX() != 0 || camera.GetPanDirectionY() != 0, e.pans);
            EXPECT_EQ(camera.GetPanDirectionX(), e.dx);
            EXPECT_EQ(camera.GetPanDirectionY(), e.dy);
        }

        float left = 0.0f, right = 0.0f, top = 0.0f, unused = 0.0f;
        ASSERT_TRUE(map->GetCellPosition(0, 0, left, unused));
        ASSERT_TRUE(map->GetCellPosition(map->GetGridWidth() - 1, 0, right, unused));
        ASSERT_TRUE(map->GetCellPosition(0, map->GetGridHeight() - 1, unused, top));
        const float rested = camera.GetX();
        tick(4.0f, 5.0f, 360.0f);
        EXPECT_LT(camera.GetX(), rested - 50.0f) << "panned left";
        shown(left - 62.0f, 0.0f, vx, vy);
        EXPECT_NEAR(vx, 0.0f, 1e-3f) << "the leftmost block stops at the edge";
        tick(4.0f, 1278.0f, 360.0f);
        shown(right + 62.0f, 0.0f, vx, vy);
        EXPECT_NEAR(vx, 1280.0f, 1e-3f) << "the rightmost block stops at the edge";
        tick(5.0f, 640.0f, 3.0f);
        shown(0.0f, top - 46.0f, vx, vy);
        EXPECT_NEAR(vy, 0.0f, 1e-3f) << "the top row stops at the top edge";
        menu.OnPointerAt(0, 640.0f, 360.0f);
        EXPECT_EQ(camera.GetPanDirectionX() + camera.GetPanDirectionY(), 0);
        tick(6.0f);
        EXPECT_NEAR(camera.GetX(), camera.GetGoalX(), 1.0f) << "back over the cursors";
        EXPECT_GT(camera.GetY(), 360.0f + 46.0f);

        // The open block nearest the screen's middle.
        std::vector<const KyNodeMapMenu::Node*> open;
        menu.GetSelectableNodes(open);
        const KyNodeMapMenu::Node* other = nullptr;
        float hx = 0.0f, hy = 0.0f;
        for (const KyNodeMapMenu::Node* node : open)
        {
            float ox = 0.0f, oy = 0.0f;
            if (node == map->GetNode(cursor->x, cursor->y) || !map->GetBlockCentre(node->gridX, node->gridY, ox, oy))
                continue;
            shown(ox, oy, vx, vy);
            if (other == nullptr || std::abs(vx - 640.0f) < std::abs(hx - 640.0f))
            {
                other = node;
                hx = vx;
                hy = vy;
            }
        }
        ASSERT_NE(other, nullptr);
        ASSERT_GT(hx, 64.0f);
        ASSERT_LT(hx, 1216.0f);
        ASSERT_LT(hy, 656.0f);
        float hoverX = 0.0f, hoverY = 0.0f;
        KyNodeMapMenu::MapViewToScreen(hx, hy, hoverX, hoverY);
        EXPECT_TRUE(menu.OnPointerAt(0, hoverX, hoverY));
        EXPECT_EQ(cursor->x, other->gridX);
        EXPECT_FALSE(cursor->ready) << "hovering is no vote";
        menu.OnExit("");
        KyNodeMapMenu::SetNodeMapSettings(nullptr);
    }
    KyNodeMapClips::Unload();
}

// A map not yet set out on (the whole start row open) holds the camera over
// the map at the start zoom while the players choose, and closes in once the
// group leaves. On a map set out on, the way back from the player setup puts
// the camera on the cursors at the target zoom at once; any other way in
// starts it held at the start zoom.
TEST_F(KyNodeMapScreenTest, AFreshMapHoldsTheCameraAndTheWayBackFromTheSetupSnapsItOntoTheCursors)
{
    using C = KyNodeMapCameraController;
    KyNodeMapClips::Load();
    {
        KyEconomyTestWorld world(3);
        KyGameUserManagerBase& users = ThreeLocalPlayersOnTheTestMap(world);
        const KyGlobalSettingsDefs::NodeMapCamera tuning = TestCameraTuning();
        KyNodeMapMenu::SetNodeMapSettings(&tuning);
        {
            KyNodeMapMenu menu(&users, nullptr);
            KyNodeMapTestConnect(menu);
            menu.OnEnter("PlayerSetupMenu");
            const C& camera = menu.GetCamera();
            EXPECT_TRUE(camera.HasHoldRequest());
            EXPECT_EQ(camera.GetMode(), C::kModeFrameCursors);
            for (int i = 0; i < 90; ++i)
                menu.Tick(1.0f / 30.0f);
            EXPECT_EQ(camera.GetMode(), C::kModeFrameCursors) << "held while the players choose";
            EXPECT_FLOAT_EQ(camera.GetViewZoom(), 1.0f) << "no snap with the hold";
            for (int32_t user = 0; user < 3; ++user)
                ASSERT_TRUE(menu.OnAcceptSelection(user));
            for (int i = 0; i < 10; ++i)
                menu.Tick(1.0f / 30.0f);
            ASSERT_TRUE(menu.IsExiting());
            EXPECT_NE(camera.GetMode(), C::kModeFrameCursors) << "closing in as the group leaves";
            EXPECT_GT(camera.GetViewZoom(), 1.0f);
            menu.OnExit("");
        }
        ASSERT_NE(SetOutOnTheStartRow(world, users), nullptr);
        for (const char* previous : {"PlayerSetupMenu", "PauseMenu"})
        {
            SCOPED_TRACE(previous);
            const bool back = std::string(previous) == "PlayerSetupMenu";
            KyNodeMapMenu menu(&users, nullptr);
            KyNodeMapTestConnect(menu);
            menu.OnEnter(previous);
            const C& camera = menu.GetCamera();
            EXPECT_FALSE(camera.HasHoldRequest());
            EXPECT_EQ(menu.IsEnteredFromPlayerSetup(), back);
            EXPECT_FLOAT_EQ(camera.GetViewZoom(), back ? 2.0f : 1.0f);
            if (back)
            {
                EXPECT_FLOAT_EQ(camera.GetX(), camera.GetGoalX()) << "on its goal at once";
                EXPECT_FLOAT_EQ(camera.GetY(), camera.GetGoalY());
                KyNodeMapCameraController::Bounds frame{camera.GetX(), camera.GetX(), 10000.0f};
                ASSERT_TRUE(menu.GetStartFrameBounds(frame));
                EXPECT_LT(frame.left, frame.right) << "the moves open from the group's block";
            }
            else
                EXPECT_EQ(camera.GetMode(), C::kModeHold);
            menu.OnExit("");
        }
        KyNodeMapMenu::SetNodeMapSettings(nullptr);
    }
    KyNodeMapClips::Unload();
}

// The host's way to the chosen level goes under the level's loading screen
// (the kind with hints): the map waits for it to cover the screen, nobody
// acts meanwhile, and then the profile exchange runs and the level follows.
TEST_F(KyNodeMapScreenTest, TheHostLeavesForTheLevelUnderTheLoadingScreenWithHints)
{
    KyNodeMapClips::Load();
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/load", "load");
    // The game thread holds the file, as the start-up leaves it.
    KyFlashMovieClipMgr::GetInstance()->SetFileOwnerThread("load", PlatformThread::GetCurrentThreadId(), 2);
    // Clips play on by their ticks, as in the game.
    KyMovieClipObject::SetClipStepAdvance();
    {
        KyMiniMapTestGame game;
        KyGameLoadingScreen loading;
        game.m_loadingScreen = &loading;
        KyEconomyTestWorld world(1);
        ThreeLevelPlaylist(world);
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
        std::vector<std::string> chosen;
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.GetHostAdvanceEvent().Add(&HearChoice, &chosen);
        menu.OnEnter(nullptr);
        ASSERT_NE(menu.GetBuiltMap(), nullptr);
        menu.Tick(0.0f);
        ASSERT_STREQ(menu.GetNestedStateName(), "RunState");
        ASSERT_TRUE(menu.OnAcceptSelection(0));
        menu.Tick(0.0f);
        menu.Tick(0.5f);
        EXPECT_FALSE(loading.IsShowing()) << "not before the exit count has run";
        menu.Tick(0.5f);
        ASSERT_TRUE(loading.IsShowing());
        EXPECT_EQ(loading.GetCurrentKind(), KyNodeMapMenu::kLevelLoadingKind);
        EXPECT_TRUE(menu.IsWaitingForLevelLoading());
        EXPECT_FALSE(menu.IsNestedStateActiveOrPending("ExchangeProfilesBeforeLevel")) << "the map is still seen";
        EXPECT_FALSE(menu.CanUserAct(0));
        EXPECT_TRUE(chosen.empty());
        for (int i = 0; i < 600 && loading.GetTransitionState() != KyGameLoadingScreen::kCovered; ++i)
        {
            loading.Tick(1.0f / 30.0f);
            menu.Tick(1.0f / 30.0f);
        }
        ASSERT_EQ(loading.GetTransitionState(), KyGameLoadingScreen::kCovered);
        EXPECT_FALSE(menu.IsWaitingForLevelLoading());
        EXPECT_TRUE(loading.GetCallbacks().IsEmpty()) << "the map stops listening";
        for (int i = 0; i < 10 && chosen.empty(); ++i)
            menu.Tick(1.0f / 30.0f);
        EXPECT_EQ(chosen.size(), 1u) << "the exchange ran and the level follows";
        EXPECT_TRUE(loading.IsShowing()) << "the loading screen stays up over the level's load";
        menu.OnExit("");
    }
    KyMovieClipObject::SetClipStepNone();
    KyNodeMapClips::Unload();
}
}  // namespace

namespace
{
bool AnswerConnected(void* connected) { return *static_cast<bool*>(connected); }

// The menu's machine registers its eighteen states in order, idle first.
// Each visit waits for the level-setup session monitor (a monitor linked
// but not yet in its level-setup states does not count); once it answers,
// the information exchange, the cinematic and the prompts pass and the map
// runs.
TEST_F(KyNodeMapScreenTest, TheMapWaitsForTheSessionMonitorAndThenRunsThroughItsStates)
{
    KyEconomyTestWorld world(1);
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    KyNodeMapMenu menu(&users, nullptr);
    std::vector<const char*> names;
    menu.GetRegisteredStateNames(names);
    const std::vector<std::string> expected{"IdleState",
                                            "LoadState",
                                            "PostLoadState",
                                            "WaitSessionMonitor",
                                            "ExchangeInfoState",
                                            "CinematicState",
                                            "CheckTutorialPromptState",
                                            "CheckLevelMismatchPromptState",
                                            "CheckPermadeathPromptState",
                                            "CheckMothershipMessagesState",
                                            "RunState",
                                            "ExchangeProfilesBeforeLevel",
                                            "ExitToLevelState",
                                            "ExitToPlayerSetup",
                                            "ExitToShowSelectLevel",
                                            "ExitToShowSelectLockbox",
                                            "IdleDuringLockboxLevel",
                                            "GoToPlayerSetupOnEntry"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);

    KyLevelSetupSessionMonitor monitor(nullptr, nullptr, &users, nullptr);
    menu.SetHost(&monitor);
    menu.OnEnter(nullptr);
    for (int i = 0; i < 30; ++i)
        menu.Tick(1.0f / 30.0f);
    EXPECT_STREQ(menu.GetNestedStateName(), "WaitSessionMonitor") << "the monitor is not in its level setup";
    EXPECT_EQ(menu.GetBuiltMap(), nullptr);
    EXPECT_FALSE(menu.CanUserAct(0));
    bool connected = false;
    menu.SetSessionMonitorConnectedDelegate(&AnswerConnected, &connected);
    menu.Tick(1.0f / 30.0f);
    EXPECT_STREQ(menu.GetNestedStateName(), "WaitSessionMonitor");
    menu.SetSessionMonitorConnectedDelegate(nullptr, nullptr);
    menu.Tick(1.0f / 30.0f);
    EXPECT_STREQ(menu.GetNestedStateName(), "WaitSessionMonitor") << "nobody answers";
    menu.SetSessionMonitorConnectedDelegate(&AnswerConnected, &connected);
    connected = true;
    menu.Tick(1.0f / 30.0f);
    EXPECT_STREQ(menu.GetNestedStateName(), "RunState");
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    EXPECT_TRUE(menu.CanUserAct(0));
    EXPECT_TRUE(menu.IsActiveAndReady());
    EXPECT_TRUE(menu.CanAnswerReadyQuery());
    menu.OnExit("");
    EXPECT_FALSE(menu.IsActiveAndReady());
}

// How the group arrives decides the visit: on its way to a level (1) or a
// lockbox (2) the machine skips the prompts and leaves at once for the
// block the mission flow names; going straight to the player setup (3)
// fires the setup event once, with true, and stays.
TEST_F(KyNodeMapScreenTest, TheEntryRequestTakesTheGroupOnWithoutThePrompts)
{
    KyEconomyTestWorld world(1);
    ThreeLevelPlaylist(world, true);
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    const KyNodeMapMenu::Node* level = nullptr;
    const KyNodeMapMenu::Node* lockbox = nullptr;
    KyNodeMapMenu probe(&users, nullptr);
    KyNodeMapTestConnect(probe);
    probe.OnEnter(nullptr);
    ASSERT_NE(probe.GetBuiltMap(), nullptr);
    std::vector<const KyNodeMapMenu::Node*> open;
    probe.GetSelectableNodes(open);
    ASSERT_FALSE(open.empty());
    level = open.front();
    for (const KyNodeMapMenu::Node& node : probe.GetBuiltMap()->GetNodes())
        if (node.lockbox && lockbox == nullptr)
            lockbox = &node;
    ASSERT_NE(lockbox, nullptr);

    struct Case
    {
        int32_t kind;
        const KyNodeMapMenu::Node* node;
        const char* state;
    };
    for (const Case& c : {Case{1, level, "ExitToShowSelectLevel"}, Case{2, lockbox, "ExitToShowSelectLockbox"},
                          Case{3, nullptr, "GoToPlayerSetupOnEntry"}})
    {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> chosen;
        std::vector<bool> setup;
        int32_t lockboxes = 0;
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.GetHostAdvanceEvent().Add(&HearChoice, &chosen);
        menu.GetPlayerSetupEvent().Add([](void* list, bool value) { static_cast<std::vector<bool>*>(list)->push_back(value); },
                                       &setup);
        menu.GetLockboxEvent().Add([](void* count, int32_t) { ++*static_cast<int32_t*>(count); }, &lockboxes);
        menu.SetEntryRequest(c.kind, c.node != nullptr ? c.node->gridX : -1, c.node != nullptr ? c.node->gridY : -1);
        menu.OnEnter(nullptr);
        EXPECT_STREQ(menu.GetNestedStateName(), c.state);
        for (int i = 0; i < 60; ++i)
            menu.Tick(1.0f / 30.0f);
        if (c.kind == 1)
        {
            EXPECT_EQ(menu.GetSelectedX(), level->gridX);
            EXPECT_EQ(chosen, std::vector<std::string>{level->levelFile.CStr()});
            EXPECT_STREQ(menu.GetNestedStateName(), "IdleState");
        }
        else if (c.kind == 2)
        {
            EXPECT_EQ(lockboxes, 1);
            EXPECT_STREQ(menu.GetNestedStateName(), "IdleDuringLockboxLevel");
            EXPECT_TRUE(menu.IsIdleDuringLockboxLevel());
        }
        else
        {
            EXPECT_EQ(setup, std::vector<bool>{true}) << "once";
            EXPECT_STREQ(menu.GetNestedStateName(), "GoToPlayerSetupOnEntry");
        }
        EXPECT_FALSE(menu.CanUserAct(0));
        menu.OnExit("");
    }
    probe.OnExit("");
}
}  // namespace

#include "game/profile/KyGameUserJoinMonitorStates.h"

namespace
{
// Setting out for a lockbox block celebrates once a player here has seen
// the hideout: the screen's burst shows and the count waits a second longer.
// A level block, or a lockbox nobody here knows yet, leaves after the plain
// count. Either way the route is drawn on to the block (the information
// itself keeps it unentered), and only the lockbox level switches the join
// monitor off.
TEST_F(KyNodeMapScreenTest, ALockboxCelebratesOnceTheHideoutIsKnownAndTheCountWaitsForIt)
{
    KyNodeMapClips::Load();
    {
        KyMiniMapTestGame game;
        struct Case
        {
            bool lockbox;
            bool seen;
            bool celebrates;
        };
        for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}})
        {
            SCOPED_TRACE(testing::Message() << "lockbox " << c.lockbox << " seen " << c.seen);
            KyEconomyTestWorld world(1);
            ThreeLevelPlaylist(world, true);
            KyGameUserManagerBase& users = world.Users();
            users.GetActiveGameUser(0)->m_local = true;
            world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
            // The route can run past the start row.
            world.Profile(0).GetNodeMapInfo().SetSize(8, 5);
            if (c.seen)
                KyGameUserProfileUtils::SetViewedLevelVideo(&world.Profile(0), 0);
            KyGameUserJoinMonitor joins(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            game.m_joinMonitor = &joins;
            joins.Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);

            std::vector<std::string> chosen;
            int32_t lockboxes = 0;
            KyNodeMapMenu menu(&users, nullptr);
            KyNodeMapTestConnect(menu);
            menu.GetHostAdvanceEvent().Add(&HearChoice, &chosen);
            menu.GetLockboxEvent().Add([](void* count, int32_t) { ++*static_cast<int32_t*>(count); }, &lockboxes);
            // The block: the first lockbox of the map, else the first open level.
            int32_t x = -1, y = -1;
            {
                KyNodeMapMenu probe(&users, nullptr);
                KyNodeMapTestConnect(probe);
                probe.OnEnter(nullptr);
                ASSERT_NE(probe.GetBuiltMap(), nullptr);
                std::vector<const KyNodeMapMenu::Node*> open;
                probe.GetSelectableNodes(open);
                ASSERT_FALSE(open.empty());
                for (const KyNodeMapMenu::Node& node : probe.GetBuiltMap()->GetNodes())
                    if (c.lockbox && node.lockbox && x < 0)
                    {
                        x = node.gridX;
                        y = node.gridY;
                    }
                if (!c.lockbox)
                {
                    x = open.front()->gridX;
                    y = open.front()->gridY;
                }
                probe.OnExit("");
            }
            ASSERT_GE(x, 0);
            menu.SetEntryRequest(c.lockbox ? 2 : 1, x, y);
            menu.OnEnter(nullptr);
            ASSERT_STREQ(menu.GetNestedStateName(), c.lockbox ? "ExitToShowSelectLockbox" : "ExitToShowSelectLevel");
            EXPECT_EQ(menu.IsCelebrating(), c.celebrates);
            KyMovieClipObject* screen = menu.GetScreenItem();
            ASSERT_NE(screen, nullptr) << "the screen over the map ships";
            KyMovieClipRef burst = screen->GetChildByPath("screen.screen.screen.celebrate");
            ASSERT_TRUE(burst.IsValid());
            EXPECT_EQ(burst.IsVisible(), c.celebrates);
            EXPECT_EQ(menu.GetBuiltMap()->GetPathClipCount(), 1u) << "the route on to the block";
            int32_t column = 0, span = 0;
            EXPECT_FALSE(menu.GetNodeMapInfo().GetPathRow(y, column, span)) << "shown, not recorded";
            EXPECT_EQ(joins.IsActive(), !c.lockbox) << "nobody joins in the lockbox level";

            const auto left = [&] { return lockboxes + int32_t(chosen.size()); };
            for (int i = 0; i < 30; ++i)
                menu.Tick(1.0f / 30.0f);
            EXPECT_EQ(left(), c.celebrates ? 0 : 1) << "after a second";
            for (int i = 0; i < 30; ++i)
                menu.Tick(1.0f / 30.0f);
            EXPECT_EQ(left(), 1) << "after two";
            menu.OnExit("");
            EXPECT_FALSE(menu.IsCelebrating());
            game.m_joinMonitor = nullptr;
        }
    }
    // The monitor's activation made the input dispatcher, which stays (as in the game).
    KyNodeMapClips::Unload();
}
}  // namespace

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
// Back on the lockbox block the group stands on, the player starts on it and
// may go into its lockbox level again: a ready player there starts the
// 4-second lockbox timer (the prompts go), Back stops it, and when it runs
// out the group leaves for that lockbox; a second accept on it leaves at
// once. While it runs nothing else can be chosen.
TEST_F(KyNodeMapScreenTest, ReadyOnTheLockboxTheGroupStandsOnTheLockboxTimerTakesItBackIn)
{
    KyNodeMapClips::Load();
    for (const bool hurry : {false, true})
    {
        SCOPED_TRACE(hurry ? "a second accept" : "the timer runs out");
        KyEconomyTestWorld world(1);
        ThreeLevelPlaylist(world, true);
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        KyGameUserNodeMapInfo& info = world.Profile(0).GetNodeMapInfo();
        info.m_randSeed = 1234;
        const KyNodeMapMenu::Node* lockbox = nullptr;
        int32_t x = -1, y = -1, span = 0, width = 0;
        {
            KyNodeMapMenu probe(&users, nullptr);
            KyNodeMapTestConnect(probe);
            probe.OnEnter(nullptr);
            ASSERT_NE(probe.GetBuiltMap(), nullptr);
            for (const KyNodeMapMenu::Node& node : probe.GetBuiltMap()->GetNodes())
                if (node.lockbox && lockbox == nullptr)
                    lockbox = &node;
            ASSERT_NE(lockbox, nullptr);
            x = lockbox->gridX;
            y = lockbox->gridY;
            span = lockbox->span;
            width = probe.GetBuiltMap()->GetGridWidth();
            probe.OnExit("");
        }
        info.m_pendingX = info.m_startX = x;
        info.m_pendingY = info.m_startY = y;
        info.m_pendingSpan = info.m_startSpan = span;
        info.SetVisited(x + y * width, true);

        int32_t lockboxes = 0;
        std::vector<std::string> chosen;
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.GetHostAdvanceEvent().Add(&HearChoice, &chosen);
        menu.GetLockboxEvent().Add([](void* count, int32_t) { ++*static_cast<int32_t*>(count); }, &lockboxes);
        menu.OnEnter(nullptr);
        for (int i = 0; i < 5 && std::string(menu.GetNestedStateName()) != "RunState"; ++i)
            menu.Tick(1.0f / 30.0f);
        ASSERT_STREQ(menu.GetNestedStateName(), "RunState");
        const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->x, x);
        EXPECT_EQ(cursor->y, y);
        ASSERT_TRUE(menu.IsUserOnCurrentLockbox(0));
        KyPlayerSetupTimerMenuItem* timer = menu.GetLockboxTimerItem();
        ASSERT_NE(timer, nullptr);

        ASSERT_TRUE(menu.OnAcceptSelection(0));
        EXPECT_TRUE(cursor->ready);
        menu.Tick(1.0f / 30.0f);
        EXPECT_TRUE(timer->IsActive());
        EXPECT_GT(timer->GetRemainingTime(), KyNodeMapMenu::kLockboxTimerSeconds - 0.1f);
        EXPECT_FALSE(menu.ArePromptsShown());
        ASSERT_TRUE(menu.OnBack(0));
        menu.Tick(1.0f / 30.0f);
        EXPECT_FALSE(timer->IsActive()) << "nobody ready on the lockbox";
        ASSERT_TRUE(menu.OnAcceptSelection(0));
        menu.Tick(1.0f / 30.0f);
        ASSERT_TRUE(timer->IsActive());
        if (hurry)
        {
            ASSERT_TRUE(menu.OnAcceptSelection(0));
            menu.Tick(1.0f / 30.0f);
            menu.Tick(1.0f / 30.0f);
        }
        else
        {
            for (int i = 0; i < 30 * 4 - 10; ++i)
                menu.Tick(1.0f / 30.0f);
            EXPECT_STREQ(menu.GetNestedStateName(), "RunState") << "still counting";
            for (int i = 0; i < 12; ++i)
                menu.Tick(1.0f / 30.0f);
        }
        EXPECT_STREQ(menu.GetNestedStateName(), "ExitToShowSelectLockbox");
        EXPECT_EQ(menu.GetSelectedX(), x);
        for (int i = 0; i < 90; ++i)
            menu.Tick(1.0f / 30.0f);
        EXPECT_EQ(lockboxes, 1);
        EXPECT_TRUE(chosen.empty());
        menu.OnExit("");
    }
    KyNodeMapClips::Unload();
}
}  // namespace

namespace
{
// A new map's entrance cinematic plays once, when the map first shows: a
// new run's "intro", the next city's "cycle", each under its caption in the
// clip's "hehehe" > "text", drawn on the menu's own clock for two seconds;
// the profile forgets it as it starts. While it is due, a map the flow
// resumes goes to the player setup first (entry kind 3), so the group gears
// up and the cinematic plays on the way back; once shown, the map is
// resumed as it is. A map with none goes straight on.
TEST_F(KyNodeMapScreenTest, ANewMapsCinematicPlaysOnceUnderItsCaptionBeforeTheMapRuns)
{
    struct Case
    {
        uint32_t kind;
        const char* label;
        const char* caption;
        float textScale;
    };
    KyNodeMapClips::Load();
    for (const Case& c : {Case{1, "intro", "ksiEntranceCinematicIntro", 1.3843917f},
                          Case{2, "cycle", "ksiEntranceCinematicCycle", 2.646631f}, Case{0, nullptr, nullptr, 0.0f}})
    {
        SCOPED_TRACE(c.kind);
        KyEconomyTestWorld world(1);
        ThreeLevelPlaylist(world);
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
        world.Profile(0).GetNodeMapInfo().m_cinematic = c.kind;
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.Refresh(3, -1, -1);
        EXPECT_EQ(menu.GetEntryRequest().kind, c.kind != 0 ? 3 : 0);
        menu.SetEntryRequest(0, -1, -1);
        menu.OnEnter("PlayerSetupMenu");
        ASSERT_NE(menu.GetBuiltMap(), nullptr);
        EXPECT_EQ(world.Profile(0).GetNodeMapInfo().m_cinematic, 0u) << "shown once";
        if (c.kind == 0)
        {
            EXPECT_STRNE(menu.GetNestedStateName(), "CinematicState");
            EXPECT_EQ(menu.GetOldMapItem(), nullptr);
            menu.OnExit("");
            continue;
        }
        ASSERT_STREQ(menu.GetNestedStateName(), "CinematicState");
        KyMovieClipObject* item = menu.GetOldMapItem();
        ASSERT_NE(item, nullptr) << "the cinematic ships";
        KyStringFixed<64> label;
        ASSERT_TRUE(item->GetChildByName("anim").GetParent().GetCurrentFrameLabel(label));
        EXPECT_STREQ(label.CStr(), c.label);
        menu.Tick(1.0f / 30.0f);
        const KyScreenFontRenderDelegate* caption = menu.GetCinematicCaption();
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->GetTextKey() == KyHash(c.caption));
        EXPECT_FLOAT_EQ(caption->GetScaleX(), c.textScale);
        EXPECT_EQ(caption->GetColor(), 0xAD74FFFFu);
        KyMovieClipRef anim = item->GetChildByName("anim");
        EXPECT_EQ(caption->GetOwnerClip(), anim.GetChild("hehehe").GetChild("text").GetClip());
        EXPECT_EQ(menu.GetNeighborhoodDelegate()->GetOwnerClip(), anim.GetChild("neighborhood").GetClip());
        EXPECT_FALSE(menu.CanUserAct(0)) << "nobody moves during the cinematic";
        int32_t ticks = 1;
        uint16_t lastFrame = 0;
        while (std::string(menu.GetNestedStateName()) == "CinematicState" && ticks < 300)
        {
            lastFrame = anim.GetCurrentFrame();
            menu.Tick(1.0f / 30.0f);
            ++ticks;
        }
        EXPECT_GE(ticks, 55) << "two seconds of frames";
        EXPECT_LE(ticks, 65);
        EXPECT_GE(lastFrame, anim.GetTotalFrames() - 2) << "played to its end";
        EXPECT_EQ(menu.GetOldMapItem(), nullptr) << "the map is drawn straight on";
        EXPECT_EQ(menu.GetCinematicCaption(), nullptr);
        EXPECT_STREQ(menu.GetNestedStateName(), "RunState");
        menu.Refresh(3, -1, -1);
        EXPECT_EQ(menu.GetEntryRequest().kind, 0) << "resumed on the map once shown";
        menu.OnExit("");
    }
    KyNodeMapClips::Unload();
}

// The screen over the map: the aggression meter under its label (its first
// frame at full alert, its last at none, by the share of the AI's scale the
// players' aggression reaches), the legend's three labels, the card of
// the block under the player's cursor (its level and whether it is still to
// take), hidden while the group stands on no block.
TEST_F(KyNodeMapScreenTest, TheScreensPanelsShowTheAlertTheLegendAndTheBlockUnderTheCursor)
{
    KyNodeMapClips::Load();
    {
        KyEconomyTestWorld world(1);
        auto* playlist = new KyLevelPlaylist();
        playlist->AddLevel(KyNodeMapTestLevel("city", 1, 100, false));
        ASSERT_TRUE(world.Loot().Design().GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.OnEnter(nullptr);
        for (int i = 0; i < 5 && std::string(menu.GetNestedStateName()) != "RunState"; ++i)
            menu.Tick(1.0f / 30.0f);
        ASSERT_STREQ(menu.GetNestedStateName(), "RunState");
        KyMovieClipObject* screen = menu.GetScreenItem();
        ASSERT_NE(screen, nullptr);

        struct Text
        {
            const char* key;
            const char* place;
            uint32_t colour;
        };
        const Text texts[KyNodeMapMenu::kScreenTextCount] = {
            {"ksiNodeMapAggressionLabel", "screen.screen.screen.aggression.label", 0xFFFFFFFF},
            {"ksiNodeMapLegend1", "screen.screen.screen.legend.label1", 0xDD83FFFF},
            {"ksiNodeMapLegend2", "screen.screen.screen.legend.label2", 0xDD83FFFF},
            {"ksiNodeMapLegend3", "screen.screen.screen.legend.label3", 0xDD83FFFF}};
        for (int32_t i = 0; i < KyNodeMapMenu::kScreenTextCount; ++i)
        {
            SCOPED_TRACE(texts[i].key);
            const KyScreenFontRenderDelegate* text = menu.GetScreenText(i);
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->GetTextKey() == KyHash(texts[i].key));
            EXPECT_EQ(text->GetColor(), texts[i].colour);
            KyMovieClipRef place = screen->GetChildByPath(texts[i].place);
            ASSERT_TRUE(place.IsValid());
            EXPECT_EQ(text->GetOwnerClip(), place.GetClip());
        }

        KyMovieClipRef meter = screen->GetChildByPath("screen.screen.screen.aggression");
        ASSERT_TRUE(meter.IsValid());
        const uint16_t last = meter.GetTotalFrames();
        ASSERT_GE(last, 3);
        // The design's AI settings have no aggression levels: the scale ends
        // at 1 (the players' aggression is the largest their profiles hold).
        struct Alert
        {
            float profileTime;
            uint16_t frame;
        };
        for (const Alert& a : {Alert{0.0f, last}, Alert{0.5f, uint16_t((last + 1) / 2)}, Alert{1.0f, 1},
                               Alert{1.5f, 1}})
        {
            SCOPED_TRACE(a.profileTime);
            world.Profile(0).m_baseAggressionTime = a.profileTime;
            menu.Tick(1.0f / 30.0f);
            EXPECT_EQ(meter.GetCurrentFrame(), a.frame);
            EXPECT_TRUE(meter.IsVisible());
        }

        KyMovieClipRef card = screen->GetChildByPath("screen.screen.screen.cityblock");
        ASSERT_TRUE(card.IsValid());
        EXPECT_FALSE(card.IsVisible()) << "a fresh map: the group stands on no block yet";
        const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
        ASSERT_NE(cursor, nullptr);
        ASSERT_TRUE(menu.OnNavigate(0, 2) || menu.OnNavigate(0, 3));
        KyStringFixed<64> label;
        ASSERT_TRUE(card.GetCurrentFrameLabel(label));
        EXPECT_STREQ(label.CStr(), "city1") << "a block still to take";
        EXPECT_TRUE(card.IsVisible());
        menu.EditMap().GetNodes()[size_t(menu.GetBuiltMap()->GetNode(cursor->x, cursor->y) -
                                         menu.GetBuiltMap()->GetNodes().data())]
            .unvisited = false;
        menu.RefreshCityBlockPanel();
        ASSERT_TRUE(card.GetCurrentFrameLabel(label));
        EXPECT_STREQ(label.CStr(), "city0") << "a block cleared";

        // The setup and guide prompts stand where the screen marks them and
        // show while the map is idle; the session monitor's count shows on
        // the exit timer and hides them.
        struct Prompt
        {
            KyMenuItemButtonHelp* help;
            const char* place;
        };
        for (const Prompt& p : {Prompt{menu.GetSetupPrompt(), "screen.screen.screen.setupprompt"},
                                Prompt{menu.GetGuidePrompt(), "screen.screen.screen.guideprompt"}})
        {
            SCOPED_TRACE(p.place);
            ASSERT_NE(p.help, nullptr);
            float x = 0.0f, y = 0.0f;
            screen->GetChildByPath(p.place).GetPosition(x, y);
            EXPECT_FLOAT_EQ(p.help->GetPosition().x, 640.0f + x);
            EXPECT_FLOAT_EQ(p.help->GetPosition().y, 360.0f + y);
        }
        EXPECT_TRUE(menu.ArePromptsShown());
        ASSERT_NE(menu.GetExitTimerItem(), nullptr);
        menu.ShowCountdown(true, 5.0f);
        EXPECT_TRUE(menu.GetExitTimerItem()->IsActive());
        EXPECT_FLOAT_EQ(menu.GetExitTimerItem()->GetRemainingTime(), 5.0f);
        EXPECT_FALSE(menu.ArePromptsShown()) << "not while the count runs";
        menu.ShowCountdown(true, 3.5f);
        EXPECT_FLOAT_EQ(menu.GetExitTimerItem()->GetRemainingTime(), 3.5f);
        menu.ShowCountdown(false, 0.0f);
        EXPECT_FALSE(menu.GetExitTimerItem()->IsActive());
        EXPECT_TRUE(menu.ArePromptsShown());
        const Math::KyVector3 at = menu.GetSetupPrompt()->GetPosition();
        ASSERT_TRUE(menu.GetSetupPrompt()->HitTestPointer(Math::KyVector2{at.x, at.y}));
        EXPECT_TRUE(menu.TapScreenPrompt(0, at.x, at.y));
        EXPECT_TRUE(menu.IsUserInPlayerSetup(0)) << "the setup prompt's tap is back";
        menu.OnExit("");
        EXPECT_EQ(menu.GetSetupPrompt(), nullptr) << "the prompts go with the screen";
        EXPECT_EQ(menu.GetExitTimerItem(), nullptr);
    }
    KyNodeMapClips::Unload();
}
}  // namespace

namespace
{
KyInventoryItem LootBoost(KyInventory& list)
{
    KyInventoryItem item;
    item.InitKind(KyInventoryItem::kBoost);
    item.SetUniqueId(int32_t(list.NextItemId()));
    return item;
}

// The loot panel counts what the group carries: its frame is one more than
// the most loot any player holds still to secure plus the most it has
// secured, and "greencount" rings the secured ones (hidden with none). The
// guide button's first sign shows only while a local player's inventory
// holds new items. The two lost-on-death texts stay off the panel in the first
// language, whose panel draws its own sign; in another they stand on its
// "secureloottext" places, and they go with the screen.
TEST_F(KyNodeMapScreenTest, TheLootPanelCountsTheGroupsLootAndTheGuideButtonSignalsNewItems)
{
    KyNodeMapClips::Load();
    for (const uint32_t language : {0u, 3u})
    {
        SCOPED_TRACE(language);
        KyLocalizationUtils::SetLanguageId(language);
        KyEconomyTestWorld world(1);
        auto* playlist = new KyLevelPlaylist();
        playlist->AddLevel(KyNodeMapTestLevel("city", 1, 100, false));
        ASSERT_TRUE(world.Loot().Design().GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
        KyGameUserManagerBase& users = world.Users();
        users.GetActiveGameUser(0)->m_local = true;
        KyGameUserProfile& profile = world.Profile(0);
        profile.GetNodeMapInfo().m_randSeed = 1234;
        for (KyInventory* list : {&profile.GetCollectedItemInventory(), &profile.GetCollectedItemInventory(),
                                  &profile.GetPrevCollectedItemInventory(), &profile.GetSpecialItemInventory()})
            ASSERT_TRUE(list->AddBoost(LootBoost(*list)));
        // New items in the first round only.
        const bool withNew = language == 0;
        KyInventoryItem fresh = LootBoost(profile.GetInventory());
        fresh.SetFlag(KyInventoryItem::kFlagNew, withNew);
        ASSERT_TRUE(profile.GetInventory().AddBoost(fresh));
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.OnEnter(nullptr);
        for (int i = 0; i < 5 && std::string(menu.GetNestedStateName()) != "RunState"; ++i)
            menu.Tick(1.0f / 30.0f);
        ASSERT_STREQ(menu.GetNestedStateName(), "RunState");
        KyMovieClipObject* screen = menu.GetScreenItem();
        ASSERT_NE(screen, nullptr);

        int32_t loot = -1, secured = -1;
        menu.GetLootCounts(loot, secured);
        EXPECT_EQ(loot, 3);
        EXPECT_EQ(secured, 1);
        KyMovieClipRef panel = screen->GetChildByPath("screen.screen.screen.loot");
        ASSERT_TRUE(panel.IsValid());
        EXPECT_EQ(panel.GetCurrentFrame(), 5);
        KyMovieClipRef green = panel.GetChild("greencount");
        ASSERT_TRUE(green.IsValid());
        EXPECT_TRUE(green.IsVisible());
        EXPECT_EQ(green.GetCurrentFrame(), 1);
        menu.UpdateLootDisplay(40, 0);
        EXPECT_EQ(panel.GetCurrentFrame(), panel.GetTotalFrames()) << "the panel's last frame holds more";
        EXPECT_FALSE(green.IsVisible()) << "nothing secured";

        KyMovieClipRef sign = panel.GetChild("secureloottext");
        ASSERT_TRUE(sign.IsValid());
        const char* const places[KyNodeMapMenu::kLostOnDeathTextCount] = {"text1", "text2"};
        const char* const keys[KyNodeMapMenu::kLostOnDeathTextCount] = {"ksiLostOnDeath1", "ksiLostOnDeath2"};
        for (int32_t i = 0; i < KyNodeMapMenu::kLostOnDeathTextCount; ++i)
        {
            const KyScreenFontRenderDelegate* text = menu.GetLostOnDeathText(i);
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->GetTextKey() == KyHash(keys[i]));
            EXPECT_EQ(text->GetOwnerClip(), language != 0 ? sign.GetChild(places[i]).GetClip() : nullptr);
        }

        menu.Tick(1.0f / 30.0f);
        EXPECT_EQ(menu.HasNewInventoryItems(), withNew);
        KyMovieClipRef guide = screen->GetChildByPath("guidebutton");
        ASSERT_TRUE(guide.IsValid());
        EXPECT_EQ(guide.GetChild("notify0").IsVisible(), withNew);
        EXPECT_EQ(guide.GetChild("notify1").IsVisible(), menu.HasNewGuideItems());
        menu.OnExit("");
        EXPECT_EQ(menu.GetLostOnDeathText(0), nullptr) << "the texts go with the screen";
    }
    KyLocalizationUtils::SetLanguageId(0);
    KyNodeMapClips::Unload();
}
}  // namespace

namespace
{
void HearLevel(void* chosen, const KyNodeMapLevelChoice& choice)
{
    static_cast<std::vector<std::string>*>(chosen)->push_back(choice.levelFile.CStr());
}

// The host leaves while the group is on its way to a block: this client's
// machine becomes the host and takes the group on to the block every
// machine shows, with the real profile exchange. Heard during the exchange
// before the level, the migration ends the exchange, the new host prepares
// the block's level and the exchange begins again; heard after the
// client's count to the host's choice has run out, the new host asks no
// one (nobody is left) and leaves for it at once. Either way the new host
// hands the level to the flow once, and not before the migration.
TEST_F(KyNodeMapScreenTest, ANewHostTakesTheGroupOnToTheBlockTheOldHostChose)
{
    for (const bool duringExchange : {true, false})
    {
        SCOPED_TRACE(duringExchange ? "during the profile exchange" : "after the count to the host's choice");
        KyCapturingLogListener log;
        std::vector<KyFakeSend> sent;
        KyFakeNetPlayer local(&sent, 1, true, false);
        KyFakeNetPlayer remote(&sent, 2, false, true);
        KyProfileTestUsers seats(1);
        seats.User(0)->SetNetworkPlayer(&local);
        KyGameUser* other = seats.m_users.GetRemoteGameUser(0);
        ASSERT_NE(other, nullptr);
        KyGameUserProfile copy;
        other->SetNetworkPlayer(&remote);
        other->m_profile = &copy;
        seats.User(0)->SetSessionPlayerIndex(1);
        other->SetSessionPlayerIndex(0);
        seats.m_users.RecomputeHostFlag();
        ASSERT_FALSE(seats.m_users.IsHost());
        MapMachine session(seats.m_users, 2, true);
        session.Activate();
        KyLevelPlaylist playlist;
        playlist.AddLevel(KyNodeMapTestLevel("city", 1, 100, false));
        KyGameUserNodeMapInfo info;
        info.m_randSeed = 4357;
        std::vector<std::string> chosen;
        int32_t clientAdvances = 0;
        {
            KyNodeMapMenu menu(&seats.m_users, nullptr);
            menu.GetHostAdvanceEvent().Add(&HearLevel, &chosen);
            menu.GetClientAdvanceEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &clientAdvances);
            menu.OnEnter(nullptr);
            menu.CreateNodeWidgets(playlist, info);
            std::vector<const KyNodeMapMenu::Node*> blocks;
            menu.GetSelectableNodes(blocks);
            ASSERT_FALSE(blocks.empty());
            const KyNodeMapMenu::Node& block = *blocks.back();
            if (duringExchange)
                menu.ExitToLevel(block.gridX, block.gridY);  // the host's word (44, bit 0x01)
            else
                menu.ExitToShowSelectLevel(block.gridX, block.gridY);  // the host's choice (44, bit 0x08)
            for (int32_t tick = 0; tick < 60; ++tick)
                menu.Tick(1.0f / 30.0f);
            EXPECT_STREQ(menu.GetNestedStateName(),
                         duringExchange ? "ExchangeProfilesBeforeLevel" : "ExitToShowSelectLevel");
            EXPECT_FALSE(menu.IsExitCountdownRunning() && !duringExchange) << "the client's count ran out";
            EXPECT_TRUE(chosen.empty()) << "a client waits for the host";
            EXPECT_FALSE(menu.HasHostLevelChoice());

            // The host is gone and this machine now hosts the session.
            other->SetNetworkPlayer(nullptr);
            other->m_profile = nullptr;
            local.SetHost(true);
            seats.m_users.RecomputeHostFlag();
            ASSERT_TRUE(seats.m_users.IsHost());
            for (int32_t tick = 0; tick < 10 && chosen.empty(); ++tick)
                menu.Tick(1.0f / 30.0f);
            EXPECT_EQ(chosen, std::vector<std::string>{block.levelFile.CStr()});
            EXPECT_EQ(clientAdvances, 0);
            EXPECT_EQ(log.Count("Local peer is handling host migration that occurred while exchanging profiles"),
                      duringExchange ? 1 : 0);
            EXPECT_EQ(menu.GetNodeMapInfo().m_pendingX, block.gridX) << "the block is the group's pending one";
            EXPECT_EQ(menu.GetNodeMapInfo().m_pendingY, block.gridY);
            for (int32_t tick = 0; tick < 30; ++tick)
                menu.Tick(1.0f / 30.0f);
            EXPECT_EQ(chosen.size(), 1u) << "once";
        }
        seats.User(0)->SetNetworkPlayer(nullptr);
        KyGameServices::Get().m_userManager = nullptr;
    }
}
}  // namespace

namespace
{
// The host leaves during the profile exchange before this client heard of
// any block, and nobody here stands ready on one: the new host has no level
// to name. It goes back to the map to choose again instead of waiting for a
// level nobody sends; a vote there leads it out as any host.
TEST_F(KyNodeMapScreenTest, ANewHostThatKnowsNoBlockGoesBackToTheMapToChooseAgain)
{
    KyCapturingLogListener log;
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer local(&sent, 1, true, false);
    KyFakeNetPlayer remote(&sent, 2, false, true);
    KyProfileTestUsers seats(1);
    seats.User(0)->SetNetworkPlayer(&local);
    KyGameUser* other = seats.m_users.GetRemoteGameUser(0);
    ASSERT_NE(other, nullptr);
    KyGameUserProfile copy;
    other->SetNetworkPlayer(&remote);
    other->m_profile = &copy;
    seats.User(0)->SetSessionPlayerIndex(1);
    other->SetSessionPlayerIndex(0);
    seats.m_users.RecomputeHostFlag();
    ASSERT_FALSE(seats.m_users.IsHost());
    MapMachine session(seats.m_users, 2, true);
    session.Activate();
    KyLevelPlaylist playlist;
    playlist.AddLevel(KyNodeMapTestLevel("city", 1, 100, false));
    KyGameUserNodeMapInfo info;
    info.m_randSeed = 4357;
    std::vector<std::string> chosen;
    int32_t clientAdvances = 0;
    {
        KyNodeMapMenu menu(&seats.m_users, nullptr);
        menu.GetHostAdvanceEvent().Add(&HearLevel, &chosen);
        menu.GetClientAdvanceEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &clientAdvances);
        menu.OnEnter(nullptr);
        menu.CreateNodeWidgets(playlist, info);
        menu.ChangeNestedState("ExchangeProfilesBeforeLevel");
        menu.Tick(1.0f / 30.0f);
        ASSERT_STREQ(menu.GetNestedStateName(), "ExchangeProfilesBeforeLevel");

        other->SetNetworkPlayer(nullptr);
        other->m_profile = nullptr;
        local.SetHost(true);
        seats.m_users.RecomputeHostFlag();
        ASSERT_TRUE(seats.m_users.IsHost());
        for (int32_t tick = 0; tick < 30; ++tick)
            menu.Tick(1.0f / 30.0f);
        EXPECT_EQ(log.Count("Failed to have valid selected node"), 1) << "asked once, not every frame";
        EXPECT_STREQ(menu.GetNestedStateName(), "RunState") << "back on the map";
        EXPECT_FALSE(menu.IsExiting());
        EXPECT_FALSE(menu.HasHostLevelChoice());
        EXPECT_TRUE(chosen.empty());
        EXPECT_EQ(clientAdvances, 0) << "nobody's level is awaited";
    }
    seats.User(0)->SetNetworkPlayer(nullptr);
    KyGameServices::Get().m_userManager = nullptr;
}
}  // namespace
