// Matchmaking: the results joined in turn, the fall-back to hosting, the
// search errors that never host, the remote join that waits for the party
// leader, the refusals and the orderly leave.
#include "tests/game/online/KySessionOperationTestSupport.h"

namespace
{
using MM = KyGameSessionMatchMaking;

class MatchMakingTest : public KySessionOperationFixture
{
protected:
    // Started in search mode and past the search request.
    void StartSearch(bool hostOnFailure)
    {
        ASSERT_TRUE(m_matchMaking->StartSessionMatchMaking(SearchParams(hostOnFailure)));
        EXPECT_EQ(State(), MM::kSessionMatchMakingStartSearchingState);
        Tick();
        ASSERT_EQ(State(), MM::kSessionMatchMakingWaitingSearchingState);
        EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"search"}));
    }
};

TEST_F(MatchMakingTest, JoinsThatFailAtOnceAreTriedInOrderWithoutLeaving)
{
    StartSearch(false);
    CompleteSearch(3);
    Tick();  // results present: join the first
    ASSERT_EQ(State(), MM::kSessionMatchMakingStartJoiningState);
    // Each join is taken, but the network layer stays idle: the next result.
    std::vector<std::string> calls;
    for (int i = 0; i < 7; ++i)
    {
        Tick();
        for (const std::string& call : m_net.TakeCalls())
            calls.push_back(call);
    }
    EXPECT_EQ(calls, std::vector<std::string>({"join " + RoomOf(0), "join " + RoomOf(1), "join " + RoomOf(2),
                                               "leave 1", "lobby"}));
    EXPECT_EQ(State(), MM::kSessionMatchMakingIdleState);
}

TEST_F(MatchMakingTest, AJoinThatTimesOutLeavesKeepingThePartyBeforeTheNextResult)
{
    StartSearch(false);
    CompleteSearch(3);
    Tick();
    m_net.m_state = 2;  // the join is under way and stays so
    Tick();
    ASSERT_EQ(State(), MM::kSessionMatchMakingWaitJoiningState);
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"join " + RoomOf(0)}));
    Ticks(295);  // 29.6 s
    EXPECT_EQ(State(), MM::kSessionMatchMakingWaitJoiningState);
    Tick(0.6f);
    ASSERT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    EXPECT_EQ(m_matchMaking->GetLeaveType(), 2);
    EXPECT_EQ(m_matchMaking->GetNextState(), MM::kSessionMatchMakingStartJoiningState);
    Tick();  // state 2: the network layer may be left
    Tick();
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"leave 2", "lobby", "join " + RoomOf(1)}));
    EXPECT_EQ(m_matchMaking->GetResultIndex(), 1u);
}

TEST_F(MatchMakingTest, NothingFoundHostsOnlyWhenAsked)
{
    StartSearch(true);
    CompleteSearch(0);
    Tick();
    EXPECT_TRUE(Logged(kLogDebug, "No game found trying to host"));
    ASSERT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    EXPECT_EQ(m_matchMaking->GetLeaveType(), 2);
    Tick();
    EXPECT_EQ(State(), MM::kSessionMatchMakingStartHostingState);
    Tick();
    EXPECT_EQ(State(), MM::kSessionMatchMakingWaitHostingState);
    m_net.EnterLobby();
    Tick();
    EXPECT_EQ(State(), MM::kSessionMatchMakingConnectedState);
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"leave 2", "lobby", "host 0 1"}));

    // Without host on failure: finished, idle, nothing hosted.
    m_net.m_state = 0;
    m_net.m_inSession = 0;
    Tick();  // the connected session is gone
    ASSERT_EQ(State(), MM::kSessionMatchMakingIdleState);
    StartSearch(false);
    CompleteSearch(0);
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingIdleState));
    EXPECT_TRUE(Logged(kLogDebug, "No game found"));
    for (const std::string& call : m_net.TakeCalls())
        EXPECT_EQ(call.find("host"), std::string::npos) << call;
}

TEST_F(MatchMakingTest, SearchErrorsOfTheUserOrSystemNeverHost)
{
    struct Case
    {
        int32_t error;
        bool hosts;
        const char* message;
    };
    const Case cases[] = {
        {14, false, "MATCHMAKING ERROR: A local user is banned: skipping host after failure if enabled. Going to lobby mode."},
        {15, false,
         "MATCHMAKING ERROR: A local user has no online privileges: skipping host after failure if enabled. Going to "
         "lobby mode."},
        {16, false, "MATCHMAKING ERROR: A system error occurred: skipping host after failure if enabled. Going to lobby mode."},
        {12, true, ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.error);
        m_log.m_lines.clear();
        StartSearch(false);  // the fall-back to hosting does not depend on the flag
        CompleteSearch(2);
        m_session.SetPendingNetworkError(test.error);
        Tick();
        if (test.hosts)
        {
            EXPECT_EQ(m_matchMaking->GetNextState(), MM::kSessionMatchMakingStartHostingState);
            EXPECT_TRUE(Logged(kLogWarning, "Search error: 12 Going to try to host and keep party"));
        }
        else
        {
            EXPECT_EQ(m_matchMaking->GetNextState(), MM::kSessionMatchMakingIdleState);
            EXPECT_TRUE(m_log.HasError("Network", test.message));
        }
        EXPECT_EQ(m_session.GetPendingNetworkError(), 0);  // consumed once
        if (test.hosts)
        {
            ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingWaitHostingState));
            m_net.m_state = 0;  // hosting failed
        }
        ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingIdleState));
        const std::vector<std::string> calls = m_net.TakeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "host 0 1"), test.hosts ? 1 : 0);
    }
}

TEST_F(MatchMakingTest, StartingIsRefusedWhileLeavingAndAcceptedWhenConnected)
{
    ASSERT_TRUE(m_matchMaking->LeaveSession(1));
    ASSERT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    m_log.m_lines.clear();
    EXPECT_FALSE(m_matchMaking->StartSessionMatchMaking(SearchParams(false)));
    EXPECT_TRUE(m_log.HasError("Network", "Was not in correct state. Current state: 10"));
    EXPECT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);

    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingIdleState));
    KyGameSessionMatchMakingParams host;
    host.m_localUserSlot = 0;
    ASSERT_TRUE(m_matchMaking->StartSessionMatchMaking(host));
    Tick();
    m_net.EnterLobby();
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingConnectedState));
    EXPECT_TRUE(m_matchMaking->StartSessionMatchMaking(SearchParams(false)));
    EXPECT_EQ(State(), MM::kSessionMatchMakingStartSearchingState);
}

TEST_F(MatchMakingTest, AFailedRemoteJoinWaitsForThePartyLeaderAndSearchesOnceItLeads)
{
    // The party leader moved to room 500 (challenge key 7).
    m_session.NotifyRemoteJoinSession(uint64_t(500), 7);
    ASSERT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    EXPECT_EQ(m_matchMaking->GetLeaveType(), 2);
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingWaitRemoteJoiningState));
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"leave 2", "lobby", "join 500 key 7"}));
    // The join ends with the network layer idle: wait for the leader's next word.
    Tick();
    ASSERT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingWaitRemoteJoinMessageState));
    Ticks(590);  // 59 s
    EXPECT_EQ(State(), MM::kSessionMatchMakingWaitRemoteJoinMessageState);
    m_net.m_partyLeader = true;
    Tick();
    EXPECT_EQ(m_matchMaking->GetNextState(), MM::kSessionMatchMakingStartSearchingState);
    EXPECT_EQ(m_matchMaking->GetLeaveType(), 1);
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingWaitingSearchingState));

    // Without a leader's word for 60 s: an error, and idle.
    m_net.m_partyLeader = false;
    ASSERT_TRUE(m_matchMaking->LeaveSession(1));
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingIdleState));
    m_session.NotifyRemoteJoinSession(uint64_t(501), 8);
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingWaitRemoteJoinMessageState));
    Ticks(605);
    EXPECT_TRUE(m_log.HasError("Network",
                               "MATCHMAKING ERROR: Joining remote match timed out in HandleWaitRemoteJoinMessage. Going "
                               "to lobby mode."));
    EXPECT_EQ(State(), MM::kSessionMatchMakingIdleState);
}

TEST_F(MatchMakingTest, ResetLeavesCompletelyFromAnyStateEvenWhileTheNetworkIsBusy)
{
    for (int32_t busy : {0, 2, 5})
    {
        SCOPED_TRACE(busy);
        StartSearch(false);
        m_net.m_state = uint32_t(busy);
        m_net.m_leaveSettles = busy == 0;
        ASSERT_TRUE(m_matchMaking->Reset());
        EXPECT_EQ(m_matchMaking->GetLeaveType(), 0);
        Tick();
        EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"leave 0"}));
        m_net.m_state = 0;
        Tick();
        EXPECT_EQ(State(), MM::kSessionMatchMakingIdleState);
        EXPECT_TRUE(m_net.TakeCalls().empty());  // no return to the lobby after a complete leave
    }
}

TEST_F(MatchMakingTest, ALostConnectedSessionAbortsToIdle)
{
    int aborted = 0;
    m_matchMaking->GetMatchMakingAbortedList().Add([](void* count) { ++*static_cast<int*>(count); }, &aborted);
    KyGameSessionMatchMakingParams host;
    host.m_localUserSlot = 0;
    ASSERT_TRUE(m_matchMaking->StartSessionMatchMaking(host));
    Tick();
    m_net.EnterLobby();
    ASSERT_TRUE(TickUntil(MM::kSessionMatchMakingConnectedState));
    m_net.m_inSession = 0;
    Tick();
    EXPECT_EQ(State(), MM::kSessionMatchMakingIdleState);
    EXPECT_EQ(aborted, 1);
}
}  // namespace
