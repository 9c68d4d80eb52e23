// The level-setup session monitor: the node map's exit countdown and its
// skip vote, the timer message, the host's transitions applied once their
// screen shows, the lockbox vote, and entering and leaving the setup states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/mission/KyLevelCreationMessage.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "tests/game/flow/KyBetweenLevelsTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
class KyLevelSetupSessionMonitorTest : public KyBetweenLevelsMenus
{
protected:
    void Start(int32_t local, int32_t remote, bool host = true, int32_t kind = 0,
               KyGameUserJoinMonitor* joins = nullptr)
    {
        m_users = std::make_unique<KyBetweenLevelsUsers>(local, remote, host);
        m_monitor = std::make_unique<KyLevelSetupSessionMonitor>(nullptr, m_menus, m_users.get(), joins);
        for (int32_t hook = 0; hook < 3; ++hook)
            m_monitor->GetTransitionHook(hook).Add(&Hook, &m_hooks[hook]);
        m_monitor->SetLockboxOnTopQuery(&m_lockboxOnTop, [](void* onTop) { return *static_cast<bool*>(onTop); });
        m_monitor->EnterLevelSetupStates(kind);
    }
    void TearDown() override
    {
        m_monitor.reset();
        KyBetweenLevelsMenus::TearDown();
    }
    static void Hook(void* calls, int32_t x, int32_t y)
    {
        static_cast<std::vector<std::pair<int32_t, int32_t>>*>(calls)->push_back({x, y});
    }
    void Update(float dt = 0.01f) { m_monitor->Update(dt); }
    // Slot 0 stands ready on node 7.
    void ChooseNode(int32_t slot = 0, int32_t node = 7)
    {
        m_nodeMap->SetUserChoice(slot, 1, node);
        m_monitor->SetNodeMapReadyFlag(slot, 1);
    }
    static std::vector<uint8_t> Message(uint8_t type, std::vector<uint8_t> body)
    {
        std::vector<uint8_t> bytes(KyGameSessionMessageDefs::kHeaderSize, 0);
        bytes.insert(bytes.end(), body.begin(), body.end());
        KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, uint32_t(bytes.size()));
        return bytes;
    }

    std::unique_ptr<KyBetweenLevelsUsers> m_users;
    std::unique_ptr<KyLevelSetupSessionMonitor> m_monitor;
    // What the run-mission state answers: a lockbox level is the sub-state on top.
    bool m_lockboxOnTop = false;
    std::vector<std::pair<int32_t, int32_t>> m_hooks[3];
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_hostPlayer{&m_sent, 1, false, true};
    KyFakeNetPlayer m_clientPlayer{&m_sent, 2, false, false};
};

TEST_F(KyLevelSetupSessionMonitorTest, TheNodeMapCountdownIsShortWhenAllAreReadyOrNoOneElsePlays)
{
    using M = KyLevelSetupSessionMonitor;
    Start(1, 1);
    ChooseNode();
    Update();
    EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 1);
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().timeLeft, M::kNotReadySeconds) << "a remote user is not ready yet";
    // Everybody ready: the countdown drops to 4 s.
    m_monitor->SetNodeMapReadyFlag(1, 1);
    Update();
    EXPECT_NEAR(m_monitor->GetNodeMapTimer().timeLeft, M::kAllReadySeconds, 1e-4f);
    EXPECT_EQ(m_monitor->GetNodeMapTimer().allReady, 1);
    Update();
    EXPECT_NEAR(m_monitor->GetNodeTimes(7).first, M::kAllReadySeconds - 0.01f, 1e-4f) << "the node remembers its time";
    EXPECT_TRUE(m_nodeMap->IsCountdownShown());

    // Nobody ready on a node any more: the countdown is called off.
    m_monitor->SetNodeMapReadyFlag(0, 0);
    m_monitor->SetNodeMapReadyFlag(1, 0);
    Update();
    EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 0);

    // Alone in the session, 4 s even when not everybody stands ready.
    m_monitor.reset();
    Start(2, 0);
    ChooseNode();
    Update();
    EXPECT_NEAR(m_monitor->GetNodeMapTimer().timeLeft, M::kAllReadySeconds, 1e-4f);
    EXPECT_EQ(m_monitor->GetNodeMapTimer().allReady, 0);
}

TEST_F(KyLevelSetupSessionMonitorTest, ASkipVoteCutsTheCountdownOnlyWithTimeLeft)
{
    using M = KyLevelSetupSessionMonitor;
    Start(1, 1);
    EXPECT_FALSE(m_monitor->RequestNodeMapReady(0)) << "no countdown runs";
    ChooseNode();
    Update();
    ASSERT_TRUE(m_monitor->RequestNodeMapReady(0));
    EXPECT_FALSE(m_monitor->RequestNodeMapReady(0)) << "already voted";
    Update();
    EXPECT_GT(m_monitor->GetNodeMapTimer().timeLeft, 1.0f) << "the remote user has not voted";
    ASSERT_TRUE(m_monitor->RequestNodeMapReady(1));
    Update();
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().timeLeft, M::kSkipTime);
    EXPECT_EQ(m_monitor->GetReadyState(1).GetValue(0), 0) << "the vote is spent";
    Update();
    EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 2);
    EXPECT_TRUE(m_nodeMap->WasExitTimerFinished());
    EXPECT_FALSE(m_monitor->RequestNodeMapReady(0)) << "no time left to vote";
}

TEST_F(KyLevelSetupSessionMonitorTest, TheTimerMessageGoesOutFourTimesASecondWhileCountingElseEveryFiveSeconds)
{
    Start(1, 0);
    // Idle: the broadcast timer runs to 5 s.
    for (int i = 0; i < 49; ++i)
        Update(0.1f);
    EXPECT_NEAR(m_monitor->GetNodeMapTimer().broadcastTimer, 4.9f, 1e-3f);
    Update(0.2f);
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().broadcastTimer, 0.0f) << "sent after 5 s";
    ChooseNode();
    Update(0.1f);  // starts counting: the next one goes at once
    Update(0.1f);
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().broadcastTimer, 0.0f);
    Update(0.2f);
    EXPECT_NEAR(m_monitor->GetNodeMapTimer().broadcastTimer, 0.2f, 1e-4f);
    Update(0.1f);
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().broadcastTimer, 0.0f) << "sent after a quarter second";

    // The body: kind, flags (bit 0 counting, bit 2 all ready), two zero bytes, the time.
    KyLevelSetupMessages::ExitTimer body;
    body.kind = 1;
    body.flags = 5;
    body.timeLeft = 3.5f;
    uint8_t bytes[KyLevelSetupMessages::kExitTimerSize];
    KyLevelSetupMessages::WriteExitTimer(body, bytes);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(bytes), 123);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 5);
    EXPECT_EQ(bytes[6] | bytes[7], 0);
    float time = 0.0f;
    std::memcpy(&time, bytes + 8, 4);
    EXPECT_FLOAT_EQ(time, 3.5f);
}

TEST_F(KyLevelSetupSessionMonitorTest, AClientTakesTheTimerMessageOnlyFromTheHostAndOnlyWithATimeOfItsRange)
{
    Start(1, 1, false);
    KyLevelSetupMessages::ExitTimer body;
    body.flags = 1;
    body.timeLeft = 12.0f;
    uint8_t bytes[KyLevelSetupMessages::kExitTimerSize];
    KyLevelSetupMessages::WriteExitTimer(body, bytes);
    m_monitor->OnExitTimerMessage(bytes, &m_clientPlayer, nullptr);
    EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 0) << "not from the host";
    // Not a time, or outside 0 to the longest countdown the host runs.
    for (const float time : {std::numeric_limits<float>::quiet_NaN(), -4.04e34f, -0.001f,
                             KyLevelSetupMessages::kMaxExitTimerSeconds + 0.01f, 3e38f})
    {
        body.timeLeft = time;
        KyLevelSetupMessages::WriteExitTimer(body, bytes);
        m_monitor->OnExitTimerMessage(bytes, &m_hostPlayer, nullptr);
        EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 0) << time;
        EXPECT_EQ(m_monitor->GetNodeMapTimer().timeLeft, 0.0f) << time;
    }
    // Both ends are the host's.
    for (const float time : {0.0f, KyLevelSetupMessages::kMaxExitTimerSeconds})
    {
        body.timeLeft = time;
        KyLevelSetupMessages::ExitTimer read;
        KyLevelSetupMessages::WriteExitTimer(body, bytes);
        EXPECT_TRUE(KyLevelSetupMessages::ReadExitTimer(bytes, read));
        EXPECT_EQ(read.timeLeft, time);
    }
    // A message that claims fewer bytes than its body is dropped.
    body.timeLeft = 12.0f;
    KyLevelSetupMessages::WriteExitTimer(body, bytes);
    KyGameSessionMessageDefs::WriteHeader(bytes, 123, 8);
    m_monitor->OnExitTimerMessage(bytes, &m_hostPlayer, nullptr);
    EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 0) << "short";
    KyLevelSetupMessages::WriteExitTimer(body, bytes);
    m_monitor->OnExitTimerMessage(bytes, &m_hostPlayer, nullptr);
    EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 1);
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().timeLeft, 12.0f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(m_monitor->GetNodeMapTimer().timeLeft, 11.5f) << "the client counts on";
}

TEST_F(KyLevelSetupSessionMonitorTest, TheHostsTransitionsWaitForTheirScreenAndApplyInBitOrder)
{
    Start(1, 1, false);
    int32_t clientAdvances = 0;
    m_nodeMap->GetClientAdvanceEvent().Add([](void* count) { ++*static_cast<int32_t*>(count); }, &clientAdvances);
    const auto go = Message(44, {0x01, 0x32});
    m_monitor->OnTransitionMessage(go.data(), &m_clientPlayer, nullptr);
    EXPECT_FALSE(m_monitor->HasPendingTransition()) << "only the host orders transitions";
    m_monitor->OnTransitionMessage(go.data(), &m_hostPlayer, nullptr);
    ASSERT_TRUE(m_monitor->HasPendingTransition());
    Update();
    EXPECT_TRUE(m_monitor->HasPendingTransition()) << "neither screen shows: it waits";
    EXPECT_TRUE(m_hooks[0].empty());
    Show("PlayerSetupMenu");
    Update();
    ASSERT_EQ(m_hooks[0].size(), 1u) << "the player-setup screen applies it through hook 0";
    EXPECT_EQ(m_hooks[0][0], std::make_pair(2, 3)) << "low nibble x, high nibble y";
    EXPECT_FALSE(m_monitor->HasPendingTransition());

    // The map takes the host's word once it shows its players' choice (it
    // runs, counts down or shows its how-to); then the lowest bit goes first.
    m_menus->RemoveMenu("PlayerSetupMenu");
    Show("NodeMapMenu");
    m_monitor->SetPendingTransition(0x05, 0x11);
    Update();
    EXPECT_FALSE(m_nodeMap->CanAnswerReadyQuery());
    EXPECT_EQ(clientAdvances, 0) << "the map is not running yet";
    EXPECT_TRUE(m_monitor->HasPendingTransition());
    m_nodeMap->ChangeNestedState("RunState");
    m_nodeMap->Tick(0.0f);
    ASSERT_TRUE(m_nodeMap->CanAnswerReadyQuery());
    Update();
    EXPECT_EQ(clientAdvances, 1) << "bit 0 (the level) before bit 2 (the lockbox)";
    EXPECT_FALSE(m_monitor->HasPendingTransition());
}

TEST_F(KyLevelSetupSessionMonitorTest, ARepeatedLockboxExitWarnsOnceAndASecondExitOfTheStatesIsLogged)
{
    Start(1, 1, false);
    const auto exit = Message(45, {});
    m_monitor->OnExitPostMissionLockboxLevel(exit.data(), &m_hostPlayer, nullptr);
    m_monitor->OnExitPostMissionLockboxLevel(exit.data(), &m_hostPlayer, nullptr);
    EXPECT_EQ(m_log.Count("Overwriting cached message data for MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL"), 1);
    Update();
    EXPECT_EQ(m_lockbox->GetExitToNodeMapCount(), 1);
    EXPECT_FALSE(m_monitor->HasPendingLockboxExit());

    m_monitor->ExitLevelSetupStates();
    EXPECT_EQ(m_log.Count("Requesting to exit level setup states but we haven't entered."), 0);
    m_monitor->ExitLevelSetupStates();
    EXPECT_EQ(m_log.Count("Requesting to exit level setup states but we haven't entered."), 1);
    EXPECT_EQ(m_monitor->GetSetupKind(), -1);
    EXPECT_EQ(m_playerSetup->GetResetCount(), 1);
}

TEST_F(KyLevelSetupSessionMonitorTest, TheLockboxVoteGivesTheOthersThirtyFiveSeconds)
{
    Start(2, 0);
    m_monitor->SetLockboxReadyFlag(2, 0, 1);
    Update();
    EXPECT_EQ(m_monitor->GetLockboxVoteTimer().state, 1);
    EXPECT_FLOAT_EQ(m_monitor->GetLockboxVoteTimer().timeLeft, KyLevelSetupSessionMonitor::kLockboxVoteSeconds);
    EXPECT_TRUE(m_lockbox->IsCountdownShown());
    for (int i = 0; i < 36; ++i)
        Update(1.0f);
    EXPECT_EQ(m_lockbox->GetExitToNodeMapCount(), 1) << "the vote ran out";
    // Every local user ready leaves at once.
    m_monitor->SetLockboxReadyFlag(2, 0, 1);
    m_monitor->SetLockboxReadyFlag(2, 1, 1);
    Update();
    EXPECT_EQ(m_lockbox->GetExitToNodeMapCount(), 2);
}

// A peer's lockbox vote arrives as a ready message addressed to the lockbox
// screen, which hands it to the monitor's timers; it counts only while the
// lockbox may be left.
TEST_F(KyLevelSetupSessionMonitorTest, APeersLockboxVoteReachesTheMonitorThroughTheLockboxScreen)
{
    Start(1, 1);
    uint8_t ready[KyGameMenuReadyTimer::kMessageSize];
    KyGameMenuReadyTimer::BuildReadyMessage(ready, 1, 1, 3, 0);
    m_lockbox->SetExitAllowed(false);
    m_lockbox->OnMenuMessage(1, ready, sizeof(ready));
    EXPECT_FALSE(m_monitor->IsLockboxUserReady(1)) << "not while the lockbox may not be left";
    m_lockbox->SetExitAllowed(true);
    m_lockbox->OnMenuMessage(1, ready, sizeof(ready));
    EXPECT_TRUE(m_monitor->IsLockboxUserReady(1));

    // In the game the lockbox level's own state answers: the peers' votes
    // count in the lockbox level after a mission, not in one between levels.
    struct Owner : IKyLockboxLevelMenuOwner
    {
        bool QueryStateVisibility(int32_t) override { return true; }
        bool IsPostMission() const override { return postMission; }
        KyEntity* CreatePlayerCharacter(KyGameUserBase*) override { return nullptr; }
        bool postMission = false;
    } owner;
    m_lockbox->SetExitAllowed(false);
    m_lockbox->SetOwner(&owner);
    for (const bool postMission : {false, true})
    {
        owner.postMission = postMission;
        m_monitor->SetLockboxReadyFlag(3, 1, 0);
        m_lockbox->OnMenuMessage(1, ready, sizeof(ready));
        EXPECT_EQ(m_monitor->IsLockboxUserReady(1), postMission) << "after a mission " << postMission;
    }
    // After a mission the group leaves once every player of the session
    // stands ready to leave: this machine's and the peer's.
    const int32_t exits = m_lockbox->GetExitToNodeMapCount();
    m_monitor->SetLockboxReadyFlag(2, 0, 1);
    Update();
    EXPECT_EQ(m_lockbox->GetExitToNodeMapCount(), exits) << "the peer's player is not ready yet";
    KyGameMenuReadyTimer::BuildReadyMessage(ready, 1, 1, 2, 0);
    m_lockbox->OnMenuMessage(1, ready, sizeof(ready));
    Update();
    EXPECT_EQ(m_lockbox->GetExitToNodeMapCount(), exits + 1) << "both ready: the group leaves";
    m_lockbox->SetOwner(nullptr);
}

// On a client the group's readiness to leave the deck asks the menu to leave
// once, and the client's own players' flags stay set and keep going out: the
// host may not hold them all yet, and the host's exit takes everybody.
TEST_F(KyLevelSetupSessionMonitorTest, AClientThatSeesEverybodyReadyKeepsItsFlagsForTheHost)
{
    Start(1, 1, false);
    struct Owner : IKyLockboxLevelMenuOwner
    {
        bool QueryStateVisibility(int32_t) override { return true; }
        bool IsPostMission() const override { return true; }
        KyEntity* CreatePlayerCharacter(KyGameUserBase*) override { return nullptr; }
    } owner;
    m_lockbox->SetExitAllowed(false);
    m_lockbox->SetOwner(&owner);
    m_monitor->SetLockboxReadyFlag(3, 0, 1);
    m_monitor->SetLockboxReadyFlag(2, 0, 1);
    uint8_t ready[KyGameMenuReadyTimer::kMessageSize];
    for (const uint8_t state : {uint8_t(2), uint8_t(3)})
    {
        KyGameMenuReadyTimer::BuildReadyMessage(ready, 1, 1, state, 0);
        m_lockbox->OnMenuMessage(1, ready, sizeof(ready));
    }
    const int32_t exits = m_lockbox->GetExitToNodeMapCount();
    for (int i = 0; i < 5; ++i)
        Update();
    EXPECT_EQ(m_lockbox->GetExitToNodeMapCount(), exits + 1) << "asked to leave once";
    EXPECT_TRUE(m_monitor->IsLockboxUserReady(0)) << "the client's own vote stays up";
    EXPECT_TRUE(m_monitor->IsLockboxUserReady(1));
    m_lockbox->SetOwner(nullptr);
}

// After a mission the group stands on the mothership deck, which takes nobody
// in; once it goes on to the next node map, that map takes a friend in just as
// a map before any deck does: the join monitor is on, a node-map countdown
// turns it off and calling the countdown off turns it on again. On the deck
// itself joins stay shut however long it lasts.
TEST_F(KyLevelSetupSessionMonitorTest, TheMapAfterTheDeckTakesJoinsAsTheMapBeforeIt)
{
    struct Case
    {
        const char* why;
        int32_t kind;    // the kind the setup states were entered with
        bool deckFirst;  // the group stood on the deck before the map
    };
    const Case cases[] = {
        {"the map before any deck", 0, false},
        {"the map after the deck", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        KyGameUserJoinMonitor joins(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        m_lockboxOnTop = c.deckFirst;
        Start(1, 1, true, c.kind, &joins);
        if (c.deckFirst)
        {
            for (int i = 0; i < 300; ++i)
                Update(0.1f);
            EXPECT_FALSE(joins.IsActive()) << "the deck takes nobody in";
            EXPECT_EQ(m_monitor->GetSetupKind(), 1);
            // Everybody left the deck: the node map is on top now.
            m_lockboxOnTop = false;
        }
        Update();
        EXPECT_EQ(m_monitor->GetSetupKind(), 0) << "nothing of the deck is left on the map";
        EXPECT_TRUE(joins.IsActive()) << "a friend who joins now is taken onto the map";
        EXPECT_NEAR(m_monitor->GetHoldReleaseDelay() + 0.01f, KyLevelSetupSessionMonitor::kHoldReleaseDelay, 1e-4f)
            << "those on hold come in after the map's settling time";

        // The host stands ready on a block: the countdown shuts the map.
        ChooseNode();
        Update();
        ASSERT_EQ(m_monitor->GetNodeMapTimer().state, 1);
        EXPECT_FALSE(joins.IsActive());
        // He steps back: the countdown is off and the map takes joins again.
        m_monitor->SetNodeMapReadyFlag(0, 0);
        Update();
        EXPECT_EQ(m_monitor->GetNodeMapTimer().state, 0);
        EXPECT_TRUE(joins.IsActive()) << "calling the countdown off opens the map again";

        m_monitor.reset();
        joins.Deactivate(true);
        m_nodeMap->SetUserChoice(0, 0, -1);
    }
}

// Each message the monitor writes is as long as the session's size table says
// for its type, so every receiver reads it the same way.
TEST(KyLevelSetupMessagesTest, EveryWrittenMessageHasItsTypesSize)
{
    using namespace KyLevelSetupMessages;
    const struct
    {
        uint8_t type;
        uint32_t size;
    } rows[] = {{kMsgTransition, kTransitionSize},
                {kMsgExitTimer, kExitTimerSize},
                {kMsgUserState, kUserStateSize},
                {kMsgSetupChoice, kSetupChoiceSize},
                {kMsgSetupChoiceSeen, kSetupChoiceSeenSize}};
    for (const auto& row : rows)
        EXPECT_EQ(row.size, KyGameSessionMessageDefs::GetMessageSize(row.type)) << "type " << int(row.type);
    uint8_t bytes[kUserStateSize];
    WriteUserState(3, 0x3E, bytes);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(bytes), KyGameSessionMessageDefs::GetMessageSize(kMsgUserState));
}

TEST_F(KyLevelSetupSessionMonitorTest, TheUserStateMessageHasOneLayoutAndRefusesAnIndexPastFour)
{
    Start(1, 2);
    // The remote users play on the client's machine.
    m_users->m_owned[1].m_peerId.value = m_clientPlayer.GetMemberId();
    m_users->m_owned[2].m_peerId.value = m_clientPlayer.GetMemberId();
    uint8_t bytes[KyLevelSetupMessages::kUserStateSize];
    KyLevelSetupMessages::WriteUserState(1, 0x04, bytes);
    m_monitor->OnUserStateMessage(bytes, &m_clientPlayer, nullptr);
    EXPECT_TRUE(m_nodeMap->GetUserStatus(1)) << "0x04 is in 0x3D";
    EXPECT_TRUE(m_playerSetup->GetUserStatus(1));
    KyLevelSetupMessages::WriteUserState(2, 0x01, bytes);
    m_monitor->OnUserStateMessage(bytes, &m_clientPlayer, nullptr);
    EXPECT_TRUE(m_nodeMap->GetUserStatus(2));
    EXPECT_FALSE(m_playerSetup->GetUserStatus(2)) << "0x01 is not in 0x3E";
    // Another machine cannot speak for the client's users.
    KyFakeNetPlayer stranger{&m_sent, 3, false, false};
    KyLevelSetupMessages::WriteUserState(2, 0x04, bytes);
    m_monitor->OnUserStateMessage(bytes, &stranger, nullptr);
    EXPECT_FALSE(m_playerSetup->GetUserStatus(2));
    KyLevelSetupMessages::WriteUserState(1, 0x00, bytes);
    m_monitor->OnUserStateMessage(bytes, &stranger, nullptr);
    EXPECT_TRUE(m_nodeMap->GetUserStatus(1)) << "nor on the map";
    KyLevelSetupMessages::WriteUserState(2, 0x04, bytes);
    m_monitor->OnUserStateMessage(bytes, &m_clientPlayer, nullptr);
    EXPECT_TRUE(m_playerSetup->GetUserStatus(2));
    KyLevelSetupMessages::WriteUserState(9, 0x3F, bytes);
    m_monitor->OnUserStateMessage(bytes, &m_clientPlayer, nullptr);
    EXPECT_FALSE(m_nodeMap->GetUserStatus(9));
    EXPECT_FLOAT_EQ(m_monitor->GetHoldReleaseDelay(), KyLevelSetupSessionMonitor::kHoldReleaseDelay);
}

// A client's map follows the level the current host chose (message 33): the
// choice becomes the pending mission and the map goes on to it on its next
// tick. Another machine's message, a message that does not read, or the host's
// own map change nothing.
TEST_F(KyLevelSetupSessionMonitorTest, AClientsMapGoesOnToTheLevelTheHostChose)
{
    KyMissionData chosen;
    chosen.levelFile = "city_02.xml";
    chosen.seed = 4321;
    uint8_t bytes[KyLevelCreationMessage::kMessageSize];
    KyLevelCreationMessage::Write(chosen, 0, 0, KyGameSessionUtils::RecordContext{}, bytes);
    uint8_t wrongSize[KyLevelCreationMessage::kMessageSize];
    std::memcpy(wrongSize, bytes, sizeof(bytes));
    KyGameSessionMessageDefs::WriteHeader(wrongSize, KyLevelCreationMessage::kType, 600);
    struct Case
    {
        const char* why;
        bool host;
        const uint8_t* message;
        bool fromHost;
        bool advances;
    };
    const Case cases[] = {
        {"the host's choice", false, bytes, true, true},
        {"not from the host", false, bytes, false, false},
        {"a size that lies", false, wrongSize, true, false},
        {"the host's own map", true, bytes, true, false},
    };
    for (const Case& c : cases)
    {
        ResetPendingMission();
        KyBetweenLevelsUsers users(1, 1, c.host);
        KyNodeMapMenu map(&users, nullptr);
        int32_t advances = 0;
        map.GetClientAdvanceEvent().Add([](void* count) { ++*static_cast<int32_t*>(count); }, &advances);
        map.OnSessionMessage(KyLevelCreationMessage::kType, c.message, c.fromHost ? &m_hostPlayer : &m_clientPlayer);
        map.Tick(0.01f);
        map.Tick(0.01f);
        EXPECT_EQ(advances, c.advances ? 1 : 0) << c.why;
        if (c.advances)
        {
            EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "city_02.xml");
            EXPECT_EQ(GetPendingMission().mission.seed, 4321u);
            EXPECT_EQ(GetPendingMission().kind, kPendingMissionNodeMap);
        }
        else
            EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "") << c.why;
    }
    ResetPendingMission();
}
}  // namespace
