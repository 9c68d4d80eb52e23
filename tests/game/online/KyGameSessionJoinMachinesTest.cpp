// The search, join-code and join-invite machines: the host's answers and
// where they lead, the profile wait, cancelling, the web-service lookup of a
// join code (answered by a local web service) and the join failures.
#include <chrono>
#include <cinttypes>
#include <thread>

#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/online/KyGameSessionJoinInviteStateMachine.h"
#include "game/online/KyGameSessionJoinWithJoinCodeStateMachine.h"
#include "game/online/KyGameSessionSearchStateMachine.h"
#include "game/online/KyGameWebService.h"
#include "game/online/PlatformSteamManager.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnlineLobbies.h"
#include "tests/game/online/KySessionOperationTestSupport.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

namespace
{
using MM = KyGameSessionMatchMaking;

// What a join machine told its owner, in order.
struct JoinEvents
{
    std::vector<std::string> m_seen;

    // A template because the machines are separate types that offer the same events. The machine
    // is given this object's address, so the object must outlive its calls.
    template <class Machine>
    void Watch(Machine& machine)
    {
        machine.m_onJoinFailed.Add(&JoinEvents::Code<'F'>, this);
        machine.m_onCancelled.Add(&JoinEvents::Code<'C'>, this);
        machine.m_onJoinNodeMap.Add(&JoinEvents::Named<'N'>, this);
        machine.m_onJoinPlayerStaging.Add(&JoinEvents::Named<'S'>, this);
        machine.m_onJoinRunMission.Add(&JoinEvents::Mission, this);
        machine.m_onJoinPostLevel.Add(&JoinEvents::PostLevel, this);
    }
    // Failure and cancellation share a signature, so one template serves both: kind F called with
    // 2 records "failed 2".
    template <char Kind>
    static void Code(void* self, int32_t code)
    {
        static_cast<JoinEvents*>(self)->m_seen.push_back(std::string(Kind == 'F' ? "failed " : "cancelled ") +
                                                         std::to_string(code));
    }
    template <char Kind>
    static void Named(void* self)
    {
        static_cast<JoinEvents*>(self)->m_seen.push_back(Kind == 'N' ? "node map" : "staging");
    }
    static void Mission(void* self, const KyMissionData*, uint8_t mode)
    {
        static_cast<JoinEvents*>(self)->m_seen.push_back("run mission " + std::to_string(mode));
    }
    static void PostLevel(void* self, const KyLevelResultsData*)
    {
        static_cast<JoinEvents*>(self)->m_seen.push_back("post level");
    }
    static void Count(void* count) { ++*static_cast<int*>(count); }
};

// Steps matchmaking and a join machine together on simulated time and remembers the machine's
// states, so tests can check states that have already passed.
class JoinMachinesTest : public KySessionOperationFixture
{
protected:
    // One frame: the session manager (matchmaking) first, then the machine;
    // the names of the machine's states are kept as they change.
    template <class Machine>
    void Frames(Machine& machine, int count, float dt = 0.1f)
    {
        for (int i = 0; i < count; ++i)
        {
            Tick(dt);
            machine.Update(dt);
            const char* name = machine.GetStateName();
            // Repeats are dropped and the name is sampled after the update, so a state entered and
            // left within one update does not appear in the list.
            if (name != nullptr && (m_states.empty() || m_states.back() != name))
                m_states.push_back(name);
        }
    }
    bool Visited(const char* name) const { return std::find(m_states.begin(), m_states.end(), name) != m_states.end(); }

    // A search that joined room 100 and reached its lobby, the host a player
    // of another machine whose profile has not arrived.
    void SearchIntoSession(KyGameSessionSearchStateMachine& search)
    {
        // The order matters: events are watched before the search starts, and the host is seated
        // before the lobby is entered so that the machine has someone to ask. The type 32 message
        // counted at the end is that question.
        m_events.Watch(search);
        search.BeginSearch(1, false, false, false, 0);
        Frames(search, 2);
        CompleteSearch(1);
        Frames(search, 2);  // join started
        m_hostPlayer = SeatRemote(0, true);
        m_net.EnterLobby();
        Frames(search, 4);
        ASSERT_STREQ(search.GetStateName(), "SearchSucceed");
        ASSERT_EQ(SentOfType(32), 1);
    }

    JoinEvents m_events;
    std::vector<std::string> m_states;
    KyFakeNetPlayer* m_hostPlayer = nullptr;
};

// --- Search ------------------------------------------------------------------

TEST_F(JoinMachinesTest, ASearchThatEndsHostingGoesToTheStagingMenuWithoutAskingAHost)
{
    // No session is found, so this machine hosts. It is its own host, and the question of type 32
    // must not go out.
    m_net.m_isHost = true;
    KyGameSessionSearchStateMachine search(nullptr, &m_users, &m_session);
    m_events.Watch(search);
    search.BeginSearch(1, false, false, true, 0);
    Frames(search, 2);
    CompleteSearch(0);
    Frames(search, 4);
    m_net.EnterLobby();
    Frames(search, 6);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"staging"}));
    EXPECT_TRUE(Visited("WaitWhileOnHold"));
    EXPECT_EQ(SentOfType(32), 0);
}

struct JoinAnswerCase
{
    uint8_t type;
    const char* event;
    bool viaProfiles;
};

// GoogleTest finds this by argument type and uses it in failure messages; otherwise it would print
// the raw bytes of the struct.
void PrintTo(const JoinAnswerCase& test, std::ostream* out) { *out << "type " << int(test.type); }

class JoinAnswerTest : public JoinMachinesTest, public ::testing::WithParamInterface<JoinAnswerCase>
{
};

TEST_P(JoinAnswerTest, TheHostsAnswerLeadsThroughTheProfileWaitExceptThePostLevelOne)
{
    const JoinAnswerCase& test = GetParam();
    KyGameSessionSearchStateMachine search(nullptr, &m_users, &m_session);
    SearchIntoSession(search);
    // A second remote player, not the host. Its answer must be ignored, and its missing profile
    // counts in the wait further down.
    KyFakeNetPlayer* other = SeatRemote(1, false);
    Receive(other, test.type);  // only the host says where the game is
    Receive(m_hostPlayer, test.type, 4);  // too short for its type
    Frames(search, 2);
    EXPECT_STREQ(search.GetStateName(), "SearchSucceed");
    Receive(m_hostPlayer, test.type);
    Frames(search, 3);
    // Type 36 skips the wait, so its event must already be there without the profiles being made
    // ready.
    EXPECT_EQ(Visited("WaitReceiveProfiles"), test.viaProfiles);
    if (test.viaProfiles)
    {
        EXPECT_TRUE(m_events.m_seen.empty());  // two remote profiles missing
        m_users.GetRemoteGameUser(0)->SetProfileReady(true);
        m_users.GetRemoteGameUser(1)->SetProfileReady(true);
        Frames(search, 2);
    }
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({test.event}));
}

INSTANTIATE_TEST_SUITE_P(Answers, JoinAnswerTest,
                         ::testing::Values(JoinAnswerCase{34, "node map", true}, JoinAnswerCase{35, "staging", true},
                                           JoinAnswerCase{33, "run mission 0", true},
                                           JoinAnswerCase{36, "post level", false}));

TEST_F(JoinMachinesTest, AProfileThatNeverArrivesFailsTenSecondsAfterCountingStarts)
{
    KyGameSessionSearchStateMachine search(nullptr, &m_users, &m_session);
    SearchIntoSession(search);
    Receive(m_hostPlayer, 34);
    Frames(search, 1);
    ASSERT_STREQ(search.GetStateName(), "WaitReceiveProfiles");
    // At 0.1 s a frame this is 9.7 s, just short of the limit; the ten frames after it pass 10 s.
    Frames(search, 97);
    EXPECT_TRUE(m_events.m_seen.empty());
    Frames(search, 10);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 0"}));
}

TEST_F(JoinMachinesTest, AHostThatDoesNotAnswerFailsTheJoinAfterTwelveSeconds)
{
    KyGameSessionSearchStateMachine search(nullptr, &m_users, &m_session);
    SearchIntoSession(search);
    // 11.5 s, plus at most 0.4 s from the last frames of SearchIntoSession, stays below 12 s. Ten
    // more frames go past it.
    Frames(search, 115);
    EXPECT_TRUE(m_events.m_seen.empty());
    Frames(search, 10);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 2"}));
    Receive(m_hostPlayer, 35);  // a late answer changes nothing
    Frames(search, 3);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 2"}));
}

TEST_F(JoinMachinesTest, CancelIsRefusedEarlyInTheSearchAndTakenAtOnceWhileChoosing)
{
    KyGameSessionSearchStateMachine search(nullptr, &m_users, &m_session);
    int choose = 0;
    search.m_onChooseSession.Add(&JoinEvents::Count, &choose);
    m_events.Watch(search);
    // The third argument makes the search stop at a choice of results instead of joining one by
    // itself.
    search.BeginSearch(1, false, true, false, 0);
    Frames(search, 5);
    EXPECT_FALSE(search.CanCancel());
    EXPECT_FALSE(search.Cancel());
    CompleteSearch(2);
    Frames(search, 3);
    ASSERT_STREQ(search.GetStateName(), "ChooseSession");
    EXPECT_EQ(choose, 1);
    EXPECT_TRUE(search.CanCancel());
    ASSERT_TRUE(search.Cancel());
    Frames(search, 4);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"cancelled 1"}));
    EXPECT_EQ(State(), MM::kSessionMatchMakingIdleState);
}

TEST_F(JoinMachinesTest, AChosenResultIsJoinedAndARefusedBeginChangesNothing)
{
    KyGameSessionSearchStateMachine search(nullptr, &m_users, &m_session);
    search.BeginSearch(1, false, true, false, 0);
    Frames(search, 2);
    CompleteSearch(3);
    Frames(search, 3);
    // Indexes count from 0, so 2 is the last of the three results. A negative index must leave the
    // machine waiting for a valid one.
    search.ChooseSession(-1);  // ignored
    search.ChooseSession(2);
    m_net.m_state = 2;
    Frames(search, 3);
    EXPECT_STREQ(search.GetStateName(), "JoinChosenSession");
    EXPECT_EQ(m_net.TakeCalls().back(), "join " + RoomOf(2));
    // Cleared so that the error found next comes from the refused begin.
    m_log.m_lines.clear();
    search.BeginSearch(1, false, false, true, 0);
    EXPECT_TRUE(m_log.HasError("Default", "Failed to begin search; state machine is not in idle state."));
    EXPECT_STREQ(search.GetStateName(), "JoinChosenSession");
}

// --- Join invite ------------------------------------------------------------------

TEST_F(JoinMachinesTest, AnInvitedJoinWithANetworkErrorFailsOnceWithThree)
{
    KyGameSessionJoinInviteStateMachine join(&m_users, &m_session);
    m_events.Watch(join);
    KyNetInviteInfo invite;
    invite.lobbyId = 4242;
    // The invite must be in the session before the join begins, as the machine takes the lobby id
    // from there.
    m_session.SetInviteInfo(invite);
    join.BeginJoin(0);
    m_net.m_state = 2;
    Frames(join, 2);
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"invite 4242"}));
    // The error is pending in the session while the join still runs. TakeCalls above emptied the
    // list, so just the leave is found at the end.
    m_session.SetPendingNetworkError(2);
    join.Update(0.1f);  // the machine sees the error before the session shows it
    m_net.m_state = 0;
    Frames(join, 5);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 3"}));
    EXPECT_FALSE(m_session.HasInvite());
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"leave 0"}));
}

TEST_F(JoinMachinesTest, AnInvitedJoinReachedLateWaitsUntilTwoSecondsThenAsksTheHost)
{
    KyGameSessionJoinInviteStateMachine join(&m_users, &m_session);
    m_events.Watch(join);
    join.BeginJoin(0);
    m_net.m_state = 2;
    Frames(join, 14);  // 1.4 s in "Join"
    m_hostPlayer = SeatRemote(0, true);
    m_net.EnterLobby();
    // 1.4 + 0.5 = 1.9 s, still in Join although the lobby is reached; two more frames make 2.1 s
    // and pass the two second mark.
    Frames(join, 5);
    EXPECT_STREQ(join.GetStateName(), "Join");
    Frames(join, 2);
    // Nobody is on hold: "WaitWhileOnHold" passes at the next update.
    Frames(join, 2);
    EXPECT_TRUE(Visited("WaitWhileOnHold"));
    EXPECT_STREQ(join.GetStateName(), "JoinSucceed");
    EXPECT_EQ(SentOfType(32), 1);
    Receive(m_hostPlayer, 35);
    m_users.GetRemoteGameUser(0)->SetProfileReady(true);
    Frames(join, 3);
    EXPECT_TRUE(Visited("WaitReceiveProfiles"));
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"staging"}));
}

// --- Join code ------------------------------------------------------------------

constexpr const char* kJoinCodeTestKey = "join-code-test-key";

class JoinCodeTest : public JoinMachinesTest
{
protected:
    // The ticket state and the web host are global and must be in place before a machine looks up
    // a code. The server is a member, so it already exists when its host is read here.
    void SetUp() override
    {
        JoinMachinesTest::SetUp();
        PlatformOnline::SetTicketKey(kJoinCodeTestKey);
        PlatformOnline::SetTicketRefused(false);
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        KyAsyncResourceCreator::GetInstance();
        KyGameWebService::SetHost(m_server.Host().c_str(), false);
        MakeJoin();
    }
    // Can be called again in a test: the old machine is replaced by a new one that has not begun,
    // with the same counters watching.
    void MakeJoin()
    {
        m_joinMachine = std::make_unique<KyGameSessionJoinWithJoinCodeStateMachine>(&m_users, &m_session);
        m_joinMachine->m_onRequestFailed.Add(&JoinEvents::Count, &m_requestFailed);
        m_events.Watch(*m_joinMachine);
    }
    void TearDown() override
    {
        // The machine goes first, then outstanding web work is waited out before the creator is
        // destroyed.
        m_joinMachine.reset();
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        PlatformOnline::SetTicketKey("");
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        JoinMachinesTest::TearDown();
    }
    // Frames (with the web request's completions) until the lookup is over.
    void Lookup()
    {
        m_joinMachine->BeginJoin(0, 4242);
        // Web replies arrive in real time, so the loop sleeps 2 ms a frame while the machine's
        // clock moves 16 ms. 2000 frames bound the wait to about 32 s of machine time; after that
        // it returns without an error of its own, and the caller's checks decide.
        for (int frame = 0; frame < 2000; ++frame)
        {
            KyAsyncResourceCreator::GetInstance()->Update(0.016f);
            PlatformSteamManager::Update(0.016f);
            Frames(*m_joinMachine, 1, 0.016f);
            const std::string state = m_joinMachine->GetStateName();
            if (frame > 2 && state != "RequestWaitingForResponse" && state != "RequestJoinCodeSessionData" &&
                state != "VerifyNetworkConnection")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The reply is read at each request, so a test sets m_reply before Lookup. m_reply is declared
    // first and so outlives the server that reads it.
    std::string m_reply = PlatformHttpTestServer::Reply(404, "{}");
    PlatformHttpTestServer m_server{[this](const PlatformHttpTestServer::Request&) { return m_reply; }};
    std::unique_ptr<KyGameSessionJoinWithJoinCodeStateMachine> m_joinMachine;
    int m_requestFailed = 0;
};

TEST_F(JoinCodeTest, WithTheNetworkDownNoRequestIsSent)
{
    m_session.NotifyConnectionLevelChange(3);
    Lookup();
    Frames(*m_joinMachine, 3);
    EXPECT_EQ(m_requestFailed, 1);
    EXPECT_TRUE(m_log.HasError("Network", "Failed to verify network availability"));
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(JoinCodeTest, ADecimalRoomIdIsLookedUpAndJoined)
{
    // The reply carries the full lobby id as text. The join is made with the room number in it, so
    // 31337 goes in through MakeLobbyId and comes back out in the call.
    const uint64_t lobby = PlatformOnlineLobbies::MakeLobbyId(31337);
    m_reply = PlatformHttpTestServer::Reply(200, "{\"roomid\":\"" + std::to_string(lobby) + "\",\"other\":1}");
    Lookup();
    const std::vector<PlatformHttpTestServer::Request> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_method, "GET");
    EXPECT_EQ(requests[0].m_path, "/live/steam/api/steam/getjoincodesessiondata/4242");
    EXPECT_FALSE(requests[0].Header("X-ZQRN-eat").empty());
    EXPECT_STREQ(m_joinMachine->GetStateName(), "Join");
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"joincode 31337"}));
}

TEST_F(JoinCodeTest, RepliesWithoutAUsableRoomIdFailTheRequest)
{
    // In order: an empty text, a number instead of a text, a trailing letter, a sign, a value too
    // large for 64 bits, no JSON at all, an array, a missing key and an unclosed object. All come
    // with status 200, so it is the reading of the body that fails.
    for (const char* body : {"{\"roomid\":\"\"}", "{\"roomid\":109775240926642177}", "{\"roomid\":\"12a\"}",
                             "{\"roomid\":\"-5\"}", "{\"roomid\":\"99999999999999999999999\"}", "not json", "[1,2]",
                             "{\"room\":\"5\"}", "{\"roomid\":\"5\""})
    {
        SCOPED_TRACE(body);
        m_reply = PlatformHttpTestServer::Reply(200, body);
        m_requestFailed = 0;
        MakeJoin();
        Lookup();
        Frames(*m_joinMachine, 3);
        EXPECT_EQ(m_requestFailed, 1);
        EXPECT_TRUE(m_net.TakeCalls() == std::vector<std::string>({"leave 2", "lobby"}));
    }
}

TEST_F(JoinCodeTest, AnUnknownCodeJoinsNothingAndFailsWithOne)
{
    // A 404 is an answer, not a failed request: it goes through the join failure event with 1 and
    // leaves the request counter at 0, unlike the unusable bodies above.
    Lookup();  // 404
    Frames(*m_joinMachine, 4);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 1"}));
    EXPECT_EQ(m_requestFailed, 0);
}

TEST_F(JoinCodeTest, ASessionOfAnotherVersionFailsWithEight)
{
    m_reply = PlatformHttpTestServer::Reply(200, "{\"roomid\":\"" +
                                                     std::to_string(PlatformOnlineLobbies::MakeLobbyId(77)) + "\"}");
    // State 2 keeps the join in progress, so the session's properties can be changed while the
    // machine is still in Join.
    m_net.m_state = 2;
    Lookup();
    ASSERT_STREQ(m_joinMachine->GetStateName(), "Join");
    // The count comes first because index 1 is written next. The version is one above the local
    // one, so the two cannot match, and the notification makes the session look at it.
    m_net.m_current->SetIntPropCount(2);
    m_net.m_current->SetIntProp(1, "versionid", m_session.GetLocalVersionId() + 1);
    m_session.NotifyUpdatedSessionProperties();
    m_net.m_state = 0;
    Frames(*m_joinMachine, 4);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 8"}));
}

TEST_F(JoinCodeTest, AJoinOrAHostThatTakesThirtySecondsFailsWithTwo)
{
    m_reply = PlatformHttpTestServer::Reply(200, "{\"roomid\":\"" +
                                                     std::to_string(PlatformOnlineLobbies::MakeLobbyId(78)) + "\"}");
    m_net.m_state = 2;  // joining, and it never ends
    Lookup();
    // Lookup uses 16 ms frames and stops soon after the join begins, so these 29.5 s stay under
    // thirty; the ten frames below pass the limit.
    Frames(*m_joinMachine, 295);
    EXPECT_TRUE(m_events.m_seen.empty());
    m_net.m_leaveSettles = true;
    Frames(*m_joinMachine, 10);
    m_net.m_state = 0;
    Frames(*m_joinMachine, 4);
    EXPECT_EQ(m_events.m_seen, std::vector<std::string>({"failed 2"}));
}
}  // namespace
