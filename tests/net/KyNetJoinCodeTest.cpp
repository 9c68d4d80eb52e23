// Join codes against a small web service on 127.0.0.1: the host asks for a
// code, posts it with its room and refreshes it; replies that do not hold
// together give no code and never end the hosting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KyNetLobbySessionTestSupport.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "tests/platform/http/PlatformHttpTestHost.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

namespace
{
// The service's answers, by the request's path (a prefix of it).
struct JoinCodeService
{
    // Set a reply before starting the request that is to get it: Answer picks the string when the
    // request arrives, not when the test is set up.
    std::mutex lock;
    std::string generateReply = PlatformHttpTestServer::Reply(200, "{\"joincode\":1234}");
    std::string postReply = PlatformHttpTestServer::Reply(200, "{}");
    std::string refreshReply = PlatformHttpTestServer::Reply(200, "{\"success\":true}");

    std::string Answer(const PlatformHttpTestServer::Request& request)
    {
        // Replies are returned by value, so the copy is made while the guard is still held.
        std::lock_guard<std::mutex> guard(lock);
        // The text is looked for anywhere in the path, because real paths start with
        // /live/steam/api/steam.
        if (request.m_path.find("/getjoincode") != std::string::npos)
            return generateReply;
        if (request.m_path.find("/postjoincodesessiondata/") != std::string::npos)
            return postReply;
        // A path that matches neither text also lands here, so a misspelt endpoint gets a refresh
        // reply instead of an error. The tests that compare Paths() are what notice it.
        return refreshReply;
    }
};

struct JoinCodeHelper
{
    // The members are already built when this body runs, so server.Host() can be read here, and
    // the session knows its service before a test starts hosting.
    JoinCodeHelper()
    {
        // mkdtemp writes the final name into this array, so it must be a writable copy and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ky_joincode_XXXXXX";
        if (mkdtemp(pattern))
            folder = pattern;
        PlatformOnline::Init(folder.c_str());
        PlatformOnline::SetTicketKey("join-code-test-key");
        PlatformOnline::SetTicketRefused(false);
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        session.callbacks.serviceHost = server.Host();
    }
    ~JoinCodeHelper()
    {
        // Completions still queued are run first, while the online layer is up and the session,
        // server and service members still exist.
        httpHost.RunPendingWork();
        PlatformOnline::Shutdown();
        // The key and the encrypted ticket are set through the class and not through this object,
        // so they would carry over into the next test.
        PlatformOnline::SetTicketKey("");
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        std::filesystem::remove_all(folder);
    }
    // Frames of the game loop, with the web requests' completions.
    void Frames(int n, float seconds = 0.016f)
    {
        for (int i = 0; i < n; ++i)
        {
            // The session's clock moves by "seconds", while a frame really takes little more than
            // the 2 ms sleep. Long time-outs can thus be crossed quickly, and the sleep gives the
            // web traffic real time to progress.
            session.Step(nullptr, 1, seconds);
            httpHost.RunPendingWork();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // False means that hosting was refused, ended in some state other than the lobby, or was still
    // going on after 3000 frames. At 0.016 s a frame that is 48 s of session time, well past the
    // 20 s limit for a code.
    bool HostUntilLobby()
    {
        PlatformKyNetSessionProps props;
        props.SetMaxSlots(4);
        props.SetIntPropCount(2);
        props.SetIntProp(0, "gamemode", 3);
        props.SetIntProp(1, "joincode", 0);
        if (session.net->HostSession(0, 1, &props) != 0)
            return false;
        for (int i = 0; i < 3000 && session.net->GetState() == KYNET_STATE_SESSION_HOSTING; ++i)
            Frames(1);
        return session.net->GetState() == KYNET_STATE_SESSION_LOBBY;
    }
    // Gives one "METHOD path" string per request, so a single comparison checks which requests
    // were made, their order and their number.
    std::vector<std::string> Paths()
    {
        std::vector<std::string> paths;
        for (const PlatformHttpTestServer::Request& r : server.Requests())
            paths.push_back(r.m_method + " " + r.m_path);
        return paths;
    }
    // True says that no refresh is pending, not that one succeeded; callers read the log for the
    // outcome. It is also true at once if none was started.
    bool WaitForRefresh()
    {
        for (int i = 0; i < 3000 && session.Session()->IsRefreshJoinCodePending(); ++i)
            Frames(1);
        return !session.Session()->IsRefreshJoinCodePending();
    }

    std::string folder = "/tmp";
    // The order of these members matters. They are destroyed in reverse: the session first, then
    // the server, then the service that the server's handler reads through "this".
    PlatformHttpTestHost httpHost;
    JoinCodeService service;
    PlatformHttpTestServer server{[this](const PlatformHttpTestServer::Request& r) { return service.Answer(r); }};
    LobbySessionHelper session;
};

struct JoinCodeTest : ::testing::Test, JoinCodeHelper
{
};
}  // namespace

TEST_F(JoinCodeTest, TheHostGetsACodeAndPostsItWithItsRoom)
{
    ASSERT_TRUE(HostUntilLobby());
    // State 6 belongs to posting the code: it is also there when the post fails, but a hosting
    // that gets no code goes from 5 to 9.
    EXPECT_EQ(session.HostingStates(), (std::vector<int>{1, 2, 3, 4, 5, 6, 9}));
    EXPECT_EQ(session.callbacks.Count("joincode 1234"), 1);
    EXPECT_EQ(session.callbacks.Count("joincode cleared"), 0);
    const std::string room = std::to_string(session.Session()->GetRoomId());
    EXPECT_EQ(Paths(), (std::vector<std::string>{"POST /live/steam/api/steam/getjoincode",
                                                  "POST /live/steam/api/steam/postjoincodesessiondata/1234/" + room}));
    // Code and room travel in the path, so the bodies stay empty.
    for (const PlatformHttpTestServer::Request& r : server.Requests())
    {
        EXPECT_TRUE(r.HasHeader("X-ZQRN-eat")) << r.m_path;
        EXPECT_TRUE(r.HasHeader("Date")) << r.m_path;
        EXPECT_TRUE(r.m_body.empty()) << r.m_path;
    }
    EXPECT_EQ(session.log.Count("Posting session data succeeded"), 1);
}

// Replies that do not give a code: the code is 0, nothing is posted, the
// code is dropped and the hosting still reaches the lobby.
TEST(JoinCodeReplies, RepliesWithoutAValidCodeGiveNone)
{
    // Well-formed JSON with a usable code, so its length of over 200000 characters is what must
    // get it refused.
    const std::string huge = "{\"joincode\":77,\"pad\":\"" + std::string(200000, 'x') + "\"}";
    // Each reply has one flaw. The 500 carries a good body, so the status alone must refuse it,
    // and 1e20 is a whole number but too large even for 64 bits.
    const std::string cases[] = {
        PlatformHttpTestServer::Reply(200, "{\"joincode\":\"1234\"}"),
        PlatformHttpTestServer::Reply(200, "{\"joincode\":12"),
        PlatformHttpTestServer::Reply(200, "[1234]"),
        PlatformHttpTestServer::Reply(200, "{\"joincode\":1.5}"),
        PlatformHttpTestServer::Reply(200, "{\"joincode\":-3}"),
        PlatformHttpTestServer::Reply(200, "{\"joincode\":1e20}"),
        PlatformHttpTestServer::Reply(200, "{\"code\":1234}"),
        PlatformHttpTestServer::Reply(500, "{\"joincode\":1234}"),
        PlatformHttpTestServer::Reply(200, ""),
        PlatformHttpTestServer::Reply(200, huge),
    };
    for (const std::string& reply : cases)
    {
        // A new helper for each reply starts the callback counts and the request list from zero,
        // so the exact counts below hold for every case.
        JoinCodeHelper t;
        t.service.generateReply = reply;
        ASSERT_TRUE(t.HostUntilLobby()) << reply.substr(0, 80);
        EXPECT_EQ(t.session.callbacks.Count("joincode 0"), 1) << reply.substr(0, 80);
        EXPECT_EQ(t.session.callbacks.Count("joincode cleared"), 1) << reply.substr(0, 80);
        EXPECT_EQ(t.Paths(), (std::vector<std::string>{"POST /live/steam/api/steam/getjoincode"}))
            << reply.substr(0, 80);
    }
}

TEST_F(JoinCodeTest, AFailedPostDropsTheCodeAndStillReachesTheLobby)
{
    service.postReply = PlatformHttpTestServer::Reply(503, "busy");
    ASSERT_TRUE(HostUntilLobby());
    EXPECT_EQ(session.log.Count("Posting session data failed with status code 503"), 1);
    EXPECT_EQ(session.callbacks.Count("joincode cleared"), 1);
    // The same states as after a successful post: the failure shows in the log and the callback,
    // not in the path to the lobby.
    EXPECT_EQ(session.HostingStates(), (std::vector<int>{1, 2, 3, 4, 5, 6, 9}));
}

// A code that never comes ends the hosting after 20 s with error 6.
TEST_F(JoinCodeTest, NoCodeWithinTwentySecondsFailsTheHosting)
{
    httpHost.m_pumpOnline = false;  // the ticket never arrives: the request hangs
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(4);
    ASSERT_EQ(session.net->HostSession(0, 1, &props), 0);
    // 19 steps of 1 s stay below the limit of 20 s; the two steps further down make it 21 s.
    Frames(19, 1.0f);
    EXPECT_EQ(session.net->GetState(), uint32_t(KYNET_STATE_SESSION_HOSTING));
    Frames(2, 1.0f);
    EXPECT_EQ(session.net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_EQ(session.log.Count("Timeout waiting to generate join code"), 1);
    EXPECT_EQ(session.callbacks.events.back(), "state 0 6");
    EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_FAILED_TO_CREATE_ROOM));
    // The last error outlives the session, so it is reset for the tests that follow.
    KyNetLastError::Set(0);
    httpHost.m_pumpOnline = true;
}

// Refreshes: code 0 and a refresh during a generation are refused; the reply
// must say "success" true.
TEST_F(JoinCodeTest, RefreshesAreCheckedAndTheirRepliesRead)
{
    ASSERT_TRUE(HostUntilLobby());
    // Taken before the refused code 0, so the total of before + 5 also proves that the refusal
    // sent nothing.
    const size_t before = server.RequestCount();
    EXPECT_EQ(session.net->RefreshJoinCode(0), 1);
    EXPECT_EQ(session.log.Count("Failed to refresh join code because a join code of 0 is invalid"), 1);

    struct Case
    {
        std::string reply;
        const char* line;
    };
    const Case cases[] = {
        {PlatformHttpTestServer::Reply(200, "{\"success\":true}"), "Successfully refreshed join code."},
        {PlatformHttpTestServer::Reply(200, "{\"success\":false}"), "invalid response from refresh join code."},
        {PlatformHttpTestServer::Reply(200, "{}"), "invalid response from refresh join code."},
        {PlatformHttpTestServer::Reply(200, "{\"success\":\"true\"}"), "invalid response from refresh join code."},
        {PlatformHttpTestServer::Reply(200, "not json"), "invalid response from refresh join code."},
    };
    for (const Case& c : cases)
    {
        service.refreshReply = c.reply;
        // Four cases share one log line and the log is never emptied, so the rise is checked: the
        // quoted "true", for example, takes the count from 2 to 3.
        const int seen = session.log.Count(c.line);
        ASSERT_EQ(session.net->RefreshJoinCode(1234), 0);
        ASSERT_TRUE(WaitForRefresh());
        EXPECT_EQ(session.log.Count(c.line), seen + 1) << c.reply;
    }
    const std::vector<std::string> paths = Paths();
    EXPECT_EQ(paths.size(), before + 5);
    EXPECT_EQ(paths.back(), "POST /live/steam/api/steam/refreshjoincode/1234");
    EXPECT_EQ(session.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));

    // A second refresh replaces the first, which is not leaked.
    ASSERT_EQ(session.net->RefreshJoinCode(1234), 0);
    // No frame runs between the two calls, so the first refresh has not completed yet. Unlike a
    // pending generation, it does not block the second.
    ASSERT_EQ(session.net->RefreshJoinCode(1234), 0);
    ASSERT_TRUE(WaitForRefresh());
}

TEST_F(JoinCodeTest, ARefreshNeedsAPrimaryUser)
{
    ASSERT_TRUE(HostUntilLobby());
    const size_t before = server.RequestCount();
    session.Session()->DestroyAllPlayers();
    EXPECT_EQ(session.net->RefreshJoinCode(1234), 1);
    EXPECT_EQ(session.log.Count("Failed to get primary user for refresh join code request"), 1);
    EXPECT_FALSE(session.Session()->IsRefreshJoinCodePending());
    // Gives a request sent by mistake time to reach the server before the count is compared.
    Frames(20);
    EXPECT_EQ(server.RequestCount(), before);
}

TEST(JoinCodeRefresh, ARefreshDuringAGenerationIsRefused)
{
    JoinCodeHelper t;
    t.httpHost.m_pumpOnline = false;  // the generation stays in flight
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(4);
    ASSERT_EQ(t.session.net->HostSession(0, 1, &props), 0);
    t.Frames(2);
    // Without a pending generation the refusal below would not be tested, so this stops the test
    // early.
    ASSERT_TRUE(t.session.Session()->IsJoinCodeRequestPending());
    EXPECT_EQ(t.session.net->RefreshJoinCode(1234), 1);
    EXPECT_EQ(t.session.log.Count("Failed to refresh join code because request is still active"), 1);
    t.httpHost.m_pumpOnline = true;
}
