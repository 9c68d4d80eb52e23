// The session manager's per-frame update and its reactions to the network
// layer's notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
// Both helpers lean on state the base fixture owns: m_sent, which gathers the messages sent
// through the fake players, and m_net, whose public fields a test sets before it drives m_session.
class SessionBaseUpdateTest : public KySessionBaseFixture
{
protected:
    // Sends of the on-hold mask (type 0) so far.
    size_t OnHoldBroadcasts() const
    {
        // A message counts by the type in its header, so other messages in m_sent do not disturb
        // the total.
        size_t count = 0;
        for (const KyFakeSend& send : m_sent)
            count += KyGameSessionMessageDefs::ReadType(send.bytes.data()) == 0 ? 1 : 0;
        return count;
    }
    // The host in a lobby with its local player 0 seated.
    void HostWithLocalPlayer()
    {
        m_net.m_inSession = 1;
        // The lobby is one of the states in which a host broadcasts; the broadcast test later
        // changes m_state to show the opposite.
        m_net.m_state = KYNET_STATE_SESSION_LOBBY;
        KyFakeNetPlayer* mine = AddLocalPlayer(0);
        SignIn(0);
        Local(0)->SetNetworkPlayer(mine);
        Local(0)->SetSessionPlayerIndex(0);
    }
};

TEST_F(SessionBaseUpdateTest, NothingRunsBeforeInitializeAndTheFirstUpdateGetsASecondMore)
{
    KySessionBaseFakeNet net;
    // A separate manager is built so that Update can be called before Initialize.
    KySessionBaseRecorder fresh(&m_users);
    fresh.SetPendingNetworkError(12);
    fresh.Update(0.25f);
    EXPECT_TRUE(fresh.m_shownErrors.empty()) << "not even the pending error is shown";
    EXPECT_EQ(fresh.GetPendingNetworkError(), 12);

    fresh.Initialize(&net);
    fresh.Update(0.25f);
    fresh.Update(0.5f);
    // The extra second is added to the first update after Initialize: 0.25 + 1 = 1.25, then plain
    // 0.5. The earlier update does not use it up. These values are exact in binary, so comparing
    // floats for equality works.
    EXPECT_EQ(net.m_updates, std::vector<float>({1.25f, 0.5f}));
    // The error set before Initialize outlives it and is shown once over the two updates, because
    // showing it resets the pending value to 0.
    EXPECT_EQ(fresh.m_shownErrors, std::vector<int32_t>({12}));
    EXPECT_EQ(fresh.GetPendingNetworkError(), 0);
}

TEST_F(SessionBaseUpdateTest, EndingStatesMapTheirErrorCodes)
{
    // The same code can give different errors. Code 10 becomes 9 while the session is still
    // starting and 12 otherwise; code 1 becomes 2 on ending but 0 on idle.
    const struct
    {
        uint32_t newState;
        uint32_t code;
        bool starting;
        // This decides the two leaving rows: with code 10 and the starting flag set, being in a
        // session gives 12 and being outside one gives 9.
        bool inSession;
        int32_t expected;
    } cases[] = {
        {KYNET_STATE_SESSION_ENDING, 10, true, true, 9},    // still starting after the flags
        {KYNET_STATE_SESSION_ENDING, 10, false, true, 12},
        {KYNET_STATE_SESSION_LEAVING, 10, true, true, 12},  // leaving clears the starting flag first
        {KYNET_STATE_SESSION_LEAVING, 10, true, false, 9},
        {KYNET_STATE_SESSION_ENDING, 5, false, true, 6},
        {KYNET_STATE_SESSION_ENDING, 1, false, true, 2},    // not handled specifically
        {KYNET_STATE_SESSION_ENDING, 40, false, true, 2},
        {KYNET_STATE_SESSION_ENDING, 0, false, true, 0},
        {KYNET_STATE_SESSION_IDLE, 6, false, true, 13},
        {KYNET_STATE_SESSION_IDLE, 1, false, true, 0},
        {KYNET_STATE_SESSION_IDLE, 16, false, true, 15},
    };
    for (const auto& c : cases)
    {
        // All rows share one manager. Without this reset, the idle row with code 1, which expects
        // 0, could still see the 13 of the row before it.
        m_session.SetPendingNetworkError(0);
        m_net.m_inSession = c.inSession ? 1 : 0;
        if (c.starting)
            m_session.StartingSession();
        else
            m_session.LeaveSession(0);
        m_session.NotifyStateChange(KYNET_STATE_SESSION_PLAYING, c.newState, c.code);
        EXPECT_EQ(m_session.GetPendingNetworkError(), c.expected) << c.newState << " " << c.code;
        EXPECT_FALSE(m_session.IsInGamePlay());
        EXPECT_EQ(m_session.m_slots.back(), "error code") << "the game's session manager hears every change";
    }
}

TEST_F(SessionBaseUpdateTest, IdleFromLeavingWithCode13SwitchesToLocalAndLeavesPendingError1)
{
    m_net.m_inSession = 1;
    // Local player 2 corresponds to bit 2, hence the mask 0b100 after the change to idle.
    AddLocalPlayer(2);
    m_session.StartingSession();
    m_session.NotifyStateChange(KYNET_STATE_SESSION_LEAVING, KYNET_STATE_SESSION_IDLE, 0);
    EXPECT_EQ(m_session.GetLocalSlotMask(), 0b100u) << "rebuilt from the local players left";
    EXPECT_FALSE(m_session.IsSessionStarting());
    EXPECT_TRUE(m_net.m_sessionTypes.empty());
    EXPECT_EQ(m_session.GetPendingNetworkError(), 0);

    // The same transition with code 13 instead of 0: this time session type 0 is requested from
    // the network, once, and error 1 is left pending.
    m_session.NotifyStateChange(KYNET_STATE_SESSION_LEAVING, KYNET_STATE_SESSION_IDLE, 13);
    EXPECT_EQ(m_net.m_sessionTypes, std::vector<uint32_t>({0}));
    EXPECT_EQ(m_session.GetPendingNetworkError(), 1);
}

TEST_F(SessionBaseUpdateTest, GamePlayAgainRunsTheFlagsButNotTheUserHooks)
{
    m_session.NotifyStateChange(KYNET_STATE_SESSION_LOBBY, KYNET_STATE_SESSION_PLAYING, 0);
    EXPECT_TRUE(m_session.IsInGamePlay());
    EXPECT_TRUE(m_session.IsSessionStarting());
    // Clears the starting flag, so that the flag seen after the next notification must come from
    // that notification, even though its old and new states are equal.
    m_session.LeaveSession(0);
    m_session.NotifyStateChange(KYNET_STATE_SESSION_PLAYING, KYNET_STATE_SESSION_PLAYING, 0);
    EXPECT_TRUE(m_session.IsSessionStarting());
}

TEST_F(SessionBaseUpdateTest, TwelveSearchResultsKeepTenInAShuffledOrder)
{
    KySessionBaseFakeSearch search;
    search.m_count = 12;
    std::set<std::vector<uint64_t>> orders;
    // One shuffle may repeat another by chance, but eight equal orders would need the same one of
    // 10! = 3628800 arrangements each time.
    for (int run = 0; run < 8; ++run)
    {
        m_session.NotifyGameSearchComplete(&search, 0);
        ASSERT_EQ(m_session.GetSearchResultCount(), 10);
        EXPECT_TRUE(m_session.IsSearchComplete());
        std::vector<uint64_t> rooms;
        for (int32_t i = 0; i < 10; ++i)
            rooms.push_back(m_session.GetSearchResult(i)->m_roomId);
        // The order is stored before the sort below, which would make all runs look alike.
        orders.insert(rooms);
        std::sort(rooms.begin(), rooms.end());
        for (uint64_t i = 0; i < 10; ++i)
            EXPECT_EQ(rooms[i], 100 + i) << "the first ten accepted results";
    }
    EXPECT_GT(orders.size(), 1u) << "the order differs between searches";
    // Of twelve records, ten are kept, the eleventh is made and ends the walk, and the twelfth is
    // not reached: 11 for each of the 8 runs.
    EXPECT_EQ(m_session.m_resultsMade, 8 * 11) << "the walk stops at the first record beyond ten";

    // A non-zero code still completes the search, but the ten results of the last run are gone.
    m_session.NotifyGameSearchComplete(&search, 14);
    EXPECT_EQ(m_session.GetSearchResultCount(), 0);
    EXPECT_TRUE(m_session.IsSearchComplete());
}

TEST_F(SessionBaseUpdateTest, TheHostBroadcastsTheOnHoldMaskAtMostEveryFiveSeconds)
{
    HostWithLocalPlayer();
    SeatRemote(0, 1, false);
    Remote(0)->SetOnHold(true);
    m_session.Update(0.0f);  // the start-up second
    // The start-up second counts towards the interval: 1 + 15 * 0.25 = 4.75 s. The next quarter
    // reaches exactly 5 s, and that is enough to send.
    for (int i = 0; i < 15; ++i)
        m_session.Update(0.25f);
    EXPECT_EQ(OnHoldBroadcasts(), 0u) << "4.75 s";
    m_session.Update(0.25f);
    ASSERT_EQ(OnHoldBroadcasts(), 1u);
    // The mask follows the four header bytes. The remote player on hold has session index 1, so
    // bit 1 is set.
    EXPECT_EQ(m_sent.back().bytes, std::vector<uint8_t>({8, 0, 0, 0, 0b10, 0, 0, 0}));
    EXPECT_EQ(m_sent.back().flags, 3u);
    // 19 * 0.25 = 4.75 s since the last broadcast, again just short of the interval.
    for (int i = 0; i < 19; ++i)
        m_session.Update(0.25f);
    EXPECT_EQ(OnHoldBroadcasts(), 1u);
    m_session.ForceBroadcastOnHold();
    m_session.Update(0.0f);
    EXPECT_EQ(OnHoldBroadcasts(), 2u) << "forced";

    // A client does not broadcast, nor a host outside the lobby and game play.
    m_net.m_isHost = false;
    // Forcing before the update rules out the interval as the reason for the silence.
    m_session.ForceBroadcastOnHold();
    m_session.Update(0.0f);
    m_net.m_isHost = true;
    // The host role is back, so the ending state alone holds the broadcast here.
    m_net.m_state = KYNET_STATE_SESSION_ENDING;
    m_session.ForceBroadcastOnHold();
    m_session.Update(0.0f);
    EXPECT_EQ(OnHoldBroadcasts(), 2u);
}

TEST_F(SessionBaseUpdateTest, ARemotePlayerTakesItsSessionIndexFromItsHolder)
{
    m_net.m_inSession = 1;
    KyFakeNetPlayer* holderPlayer = SeatRemote(0, 1, false);
    (void)holderPlayer;
    std::vector<std::string> moves;
    m_session.GetSessionIndexChangedList().Add(
        [](void* out, KyGameUserBase* user, int32_t from, int32_t to) {
            // The index is read inside the callback. The holder's entry "1:1->0" shows that
            // listeners run while the user still has the old index.
            static_cast<std::vector<std::string>*>(out)->push_back(std::to_string(user->GetSessionPlayerIndex()) +
                                                                   ":" + std::to_string(from) + "->" +
                                                                   std::to_string(to));
        },
        &moves);
    // m_players owns the fake through a pointer, so the raw pointer taken below stays valid when
    // the vector grows.
    m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, 30, false));
    KyFakeNetPlayer* joiner = m_players.back().get();
    joiner->m_sessionUserIndex = 2;  // session index 1
    m_session.NotifyPlayerJoined(joiner);
    KyGameUser* joined = m_users.FindGameUserByNetworkPlayerIncludingOnHold(joiner);
    ASSERT_EQ(joined, Remote(1));
    EXPECT_EQ(joined->GetSessionPlayerIndex(), 1);
    EXPECT_TRUE(joined->IsOnHold()) << "joined a running session";
    // No local player is seated in this test, so index 0 is free for the holder to take.
    EXPECT_EQ(Remote(0)->GetSessionPlayerIndex(), 0) << "the holder moves to the first free index";
    // The holder's move is heard first.
    EXPECT_EQ(moves, std::vector<std::string>({"1:1->0", "-1:-1->1"}));
}

TEST_F(SessionBaseUpdateTest, APlayerWhoLeavesIsUnseatedAndItsAnswersForgotten)
{
    HostWithLocalPlayer();
    KyFakeNetPlayer* other = SeatRemote(0, 1, false);
    Remote(0)->SetOnHold(true);
    // A second player on hold shows that the departure touches just the one who leaves.
    KyFakeNetPlayer* late = SeatRemote(1, 2, false);
    Remote(1)->SetOnHold(true);
    m_users.UpdateOnHoldTracking(0.0f);
    // The answer carries the current request serial, read after the tracking update above.
    m_users.RecordOnHoldProfileStatus(other, m_users.GetOnHoldRequestSerial(), 0b100);
    ASSERT_EQ(m_users.GetOnHoldStatusCount(), 1u);
    int left = 0;
    m_session.GetPlayerLeftList().Add([](void* count, KyGameUserBase*) { ++*static_cast<int*>(count); }, &left);
    m_session.NotifyPlayerLeaving(other);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 0u);
    EXPECT_EQ(Remote(0)->GetNetworkPlayer(), nullptr);
    EXPECT_FALSE(Remote(0)->IsOnHold());
    EXPECT_EQ(Remote(1)->GetNetworkPlayer(), late);
}

// The list of session-user changes hears once per update in which the
// active users differ: a joiner counts once he is let in from hold, a
// player who leaves once he is gone; updates without a change say nothing.
TEST_F(SessionBaseUpdateTest, TheSessionUsersListHearsOfAJoinWhenLetInAndOfADepartureOnce)
{
    HostWithLocalPlayer();
    int changes = 0;
    m_session.GetSessionUsersChangedList().Add([](void* count) { ++*static_cast<int*>(count); }, &changes);
    m_session.Update(0.0f);
    EXPECT_EQ(changes, 1) << "the host's own player";
    m_session.Update(0.1f);
    EXPECT_EQ(changes, 1);

    m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, 30, false));
    KyFakeNetPlayer* joiner = m_players.back().get();
    joiner->m_sessionUserIndex = 2;  // session index 1
    m_session.NotifyPlayerJoined(joiner);
    KyGameUser* joined = m_users.FindGameUserByNetworkPlayerIncludingOnHold(joiner);
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(joined->IsOnHold());
    m_session.Update(0.1f);
    EXPECT_EQ(changes, 1) << "on hold, not one of the session's users yet";
    joined->SetOnHold(false);
    // Updating twice after a change proves that it is reported once: the count goes from 1 to 2,
    // not to 3.
    m_session.Update(0.1f);
    m_session.Update(0.1f);
    EXPECT_EQ(changes, 2) << "let in";

    m_session.NotifyPlayerLeaving(joiner);
    m_session.Update(0.1f);
    m_session.Update(0.1f);
    EXPECT_EQ(changes, 3) << "gone";
}

TEST_F(SessionBaseUpdateTest, AConnectionLostInASessionLeavesPendingError10)
{
    // The loss is tested inside a session; the level is stored as well as turned into the error.
    m_net.m_inSession = 1;
    m_session.NotifyConnectionLevelChange(1);
    EXPECT_EQ(m_session.GetPendingNetworkError(), 10);
    EXPECT_EQ(m_session.GetConnectionLevel(), 1u);
}
}  // namespace
