/*
 * Runs the leaderboard manager against a local HTTP server with scripted answers, and feeds
 * hand-built and randomly damaged replies straight to the query parser. A fixture test starts a
 * post or query, gets an id for it, then pumps the job queues, the Steam layer and the manager
 * until the result's state rises above 0. State 1 is success and 2 is failure; 0 means under way
 * and -1 not started. The server records its requests, so paths, bodies and request counts can be
 * checked once the transaction has ended. The registry and parser tests need neither the server
 * nor the loop.
 */
#include "game/services/KyLeaderboardManager.h"

#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/online/KyGameWebService.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUser.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"

#include "tests/game/online/KyOnlineTestLog.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace
{
// Score and rank are 64-bit here so that a test can write numbers beyond the 32-bit range into a
// reply. The name and id go in unescaped, so a quote or backslash in them would change the JSON
// itself.
std::string KyLeaderboardTestEntry(const std::string& name, int64_t score, int64_t rank, const std::string& id)
{
    return "{\"name\":\"" + name + "\",\"score\":" + std::to_string(score) + ",\"globalrank\":" +
           std::to_string(rank) + ",\"isqueryinguser\":0,\"isfriend\":1,\"onlineid\":\"" + id + "\"}";
}

// The web service with a scripted score table: replies queued by the test
// are sent in order; without one a post ranks 7 and a query reads the table.
class KyLeaderboardTestService
{
public:
    std::string Answer(const PlatformHttpTestServer::Request& request)
    {
        // The lock covers the reply queue, which the test fills while the server's handler empties
        // it. The table is public and is assigned without the lock, so a test must fill it before
        // it starts the query that reads it.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_replies.empty())
        {
            std::string reply = m_replies.front();
            m_replies.pop_front();
            return reply;
        }
        // Any path other than this one is answered as a query, so a wrong query path still gets a
        // good reply and shows only when the test compares the recorded path.
        if (request.m_path == "/live/steam/api/steam/postlb")
            return PlatformHttpTestServer::Reply(200, "{\"success\":true,\"rank\":7}");
        std::string entries;
        for (size_t i = 0; i < m_table.size(); ++i)
            entries += (i ? "," : "") + m_table[i];
        // The count is taken from the table, so count and entries agree. An empty table gives
        // "entrycount":0 with an empty list. Tests that need a mismatch queue their own reply.
        return PlatformHttpTestServer::Reply(200, "{\"entrycount\":" + std::to_string(m_table.size()) +
                                                      ",\"requiresvalidation\":1,\"entries\":[" + entries + "]}");
    }
    void Queue(const std::string& reply)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_replies.push_back(reply);
    }

    std::vector<std::string> m_table;

private:
    std::mutex m_lock;
    std::deque<std::string> m_replies;
};

class KyLeaderboardManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ky_leaderboards_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // Steam has to be up before the PlatformUser is created below: a user created while it is
        // down has the Steam id 0 and cannot query.
        ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
        PlatformOnline::SetTicketKey("leaderboard-test-key");
        // The app ticket and the friends list are static state shared by the whole process, so
        // both are emptied before a test relies on them.
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        PlatformOnlineFriends::Clear();
        KyAsyncResourceCreator::GetInstance();
        KyGameWebService::SetHost(m_server.Host().c_str(), false);
        m_user = std::make_unique<PlatformUser>();
        m_levelScore = m_manager.RegisterLeaderboard("levelscore0", 0);
    }

    void TearDown() override
    {
        // The manager stops first and the job queues then run dry, both before the user is freed,
        // because posts and queries were started with a raw pointer to that user. Steam goes down
        // only after the user is gone.
        m_manager.Shutdown();
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        m_user.reset();
        PlatformOnlineFriends::Clear();
        PlatformSteamManager::Shutdown();
        PlatformOnline::SetTicketKey("");
        std::filesystem::remove_all(m_folder);
    }

    // The game loop until the condition holds (or about 20 s pass).
    bool RunUntil(const std::function<bool()>& done)
    {
        for (int frame = 0; frame < 4000; ++frame)
        {
            // The condition is tested before the first update, so work that has already finished
            // costs no frame.
            if (done())
                return true;
            KyAsyncResourceCreator::GetInstance()->Update(0.016f);
            PlatformSteamManager::Update(0.016f);
            m_manager.Update(0.016f);
            // The sleep gives the server and worker threads real time. Each frame reports 16 ms
            // but waits about 5 ms, so 4000 frames pass 64 s of game time in roughly 20 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last test, since the final update of the loop may have met the condition.
        return done();
    }

    KyLeaderboardPostResult FinishPost(uint32_t id)
    {
        KyLeaderboardPostResult result;
        // The lambda fills the result on each frame, so the copy returned is the one that ended
        // the wait. Both -1 and 0 keep it waiting. On a timeout the expectation fails, but the
        // test goes on with the last result read.
        EXPECT_TRUE(RunUntil([&] { return m_manager.GetPostResult(id, result) && result.m_state > 0; }));
        return result;
    }

    KyLeaderboardQueryResult FinishQuery(uint32_t id)
    {
        KyLeaderboardQueryResult result;
        // Success and failure both end the wait, so the caller has to check whether the state is 1
        // or 2.
        EXPECT_TRUE(RunUntil([&] { return m_manager.GetQueryResult(id, result) && result.m_state > 0; }));
        return result;
    }

    // Declared before the server, whose handler calls into it: members are destroyed in reverse
    // order, so the server is gone before the script it reads from.
    KyLeaderboardTestService m_service;
    PlatformHttpTestServer m_server{[this](const PlatformHttpTestServer::Request& r) { return m_service.Answer(r); }};
    std::string m_folder;
    std::unique_ptr<PlatformUser> m_user;
    // Declared after the user, so even without TearDown the manager would be destroyed before the
    // user its transactions point to.
    KyLeaderboardManager m_manager;
    uint32_t m_levelScore = 0;
};

TEST(KyLeaderboardRegistryTest, KeysFollowRegistrationAndADuplicateKeepsTheFirst)
{
    KyOnlineLogCapture log;
    KyLeaderboardManager manager;
    EXPECT_EQ(manager.RegisterLeaderboard("levelscore0", 0), 1u);
    EXPECT_EQ(manager.RegisterLeaderboard("leveltime", 1), 2u);
    EXPECT_EQ(manager.RegisterLeaderboard("score24h", 2), 3u);
    // A refused duplicate returns 0 and uses up no key: after keys 1, 2 and 3 and this refusal,
    // the next registration below gets 4. The differing second argument does not matter, as the
    // name alone decides.
    EXPECT_EQ(manager.RegisterLeaderboard("leveltime", 5), 0u);
    EXPECT_TRUE(log.HasError("Default", "Registering a leaderboard with id string that already exists (leveltime)"));
    EXPECT_EQ(manager.FindLeaderboard("leveltime"), 2u);
    // Names are matched with their case, and 0 means not found.
    EXPECT_EQ(manager.FindLeaderboard("LevelTime"), 0u);

    // Keys are not reused, and an unregistered key starts nothing.
    EXPECT_TRUE(manager.UnregisterLeaderboard(2));
    EXPECT_FALSE(manager.UnregisterLeaderboard(2));
    EXPECT_EQ(manager.RegisterLeaderboard("leveltime", 1), 4u);
    // The name "leveltime" is registered again under key 4, yet its old key 2 stays dead. An id of
    // 0 means that no transaction was started, so the active count stays at 0.
    EXPECT_EQ(manager.PostScore("live", 2, nullptr, 10), 0u);
    EXPECT_EQ(manager.QueryScores("live", 99, nullptr), 0u);
    EXPECT_EQ(manager.GetActiveCount(), 0u);
    KyLeaderboardPostResult post;
    EXPECT_FALSE(manager.GetPostResult(1, post));
}

TEST_F(KyLeaderboardManagerTest, APostSendsTheFixedBodyAndReadsTheRank)
{
    // 4000000000 fits an unsigned 32-bit number but not a signed one, where it would turn into
    // -294967296. The body below must show it unchanged.
    const uint32_t id = m_manager.PostScore("live", m_levelScore, m_user.get(), 4000000000u);
    ASSERT_NE(id, 0u);
    const KyLeaderboardPostResult result = FinishPost(id);
    EXPECT_EQ(result.m_state, 1);
    EXPECT_EQ(result.m_rank, 7);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_method, "POST");
    EXPECT_EQ(requests[0].m_path, "/live/steam/api/steam/postlb");
    // The body is compared as text, so the order of the fields and the lack of spaces are part of
    // what is checked.
    EXPECT_EQ(requests[0].m_body, "{\"lb\":\"levelscore0\",\"score\":4000000000,\"username\":\"-\"}");
    // A query id is not a post.
    KyLeaderboardQueryResult query;
    EXPECT_FALSE(m_manager.GetQueryResult(id, query));
}

TEST_F(KyLeaderboardManagerTest, PostRepliesOutsideTheirFormFail)
{
    // This reply is well formed and reports success; only its padding of 2 MiB sets it apart from
    // a good one.
    const std::string huge = "{\"success\":true,\"rank\":1,\"pad\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
    // Each case spoils one thing in an otherwise good reply. The rank 4294967303 is 2^32 + 7, so a
    // reader that merely cut it to 32 bits would see 7 and accept it. The 500 case carries a good
    // body, which proves that the status is checked as well.
    const struct
    {
        const char* name;
        std::string reply;
    } cases[] = {
        {"success false", PlatformHttpTestServer::Reply(200, "{\"success\":false,\"rank\":7}")},
        {"no rank", PlatformHttpTestServer::Reply(200, "{\"success\":true}")},
        {"rank as text", PlatformHttpTestServer::Reply(200, "{\"success\":true,\"rank\":\"7\"}")},
        {"success as text", PlatformHttpTestServer::Reply(200, "{\"success\":\"true\",\"rank\":7}")},
        {"rank past 32 bits", PlatformHttpTestServer::Reply(200, "{\"success\":true,\"rank\":4294967303}")},
        {"status 500", PlatformHttpTestServer::Reply(500, "{\"success\":true,\"rank\":7}")},
        {"truncated", PlatformHttpTestServer::Reply(200, "{\"success\":true,\"ra")},
        {"not an object", PlatformHttpTestServer::Reply(200, "[true,7]")},
        {"huge", PlatformHttpTestServer::Reply(200, huge)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so an error logged by one case cannot satisfy the check of
        // the next.
        KyOnlineLogCapture log;
        m_service.Queue(c.reply);
        const uint32_t id = m_manager.PostScore("live", m_levelScore, m_user.get(), 5);
        EXPECT_EQ(FinishPost(id).m_state, 2);
        EXPECT_GE(log.Errors(), 1);
        // The finished post is given back before the next case, so transactions do not pile up in
        // the manager.
        m_manager.ReleaseTransaction(id);
    }
}

TEST_F(KyLeaderboardManagerTest, CancelledAndReleasedPosts)
{
    // Cancelled: failed at the next update.
    KySmartPointer<PlatformLeaderboard> board(new PlatformLeaderboard("levelscore0", 0));
    // This post is made directly, without the manager, so nothing updates it but the explicit call
    // below. That makes the moment of each state change visible.
    KySmartPointer<KyCustomLeaderboardPost> post(new KyCustomLeaderboardPost("live", board.Get(), m_user.get(), 1));
    EXPECT_EQ(post->GetState(), 0);
    post->Cancel();
    // Cancel only notes the request. The state stays 0 until Update acts on it, so a caller must
    // keep updating a cancelled post to see it fail.
    EXPECT_EQ(post->GetState(), 0);
    post->Update(0.0f);
    EXPECT_EQ(post->GetState(), 2);
    // A failed post is referenced only by the pointer held here, so dropping that pointer is
    // enough to free it.
    EXPECT_EQ(post->GetRefCount(), 1);

    // Without a user: not started until its first update, then failed.
    KySmartPointer<KyCustomLeaderboardPost> orphan(new KyCustomLeaderboardPost("live", board.Get(), nullptr, 1));
    // A missing user is not reported by the constructor. The state -1 tells this apart from a post
    // already under way, which has 0.
    EXPECT_EQ(orphan->GetState(), -1);
    orphan->Update(0.0f);
    EXPECT_EQ(orphan->GetState(), 2);

    // Released while running: finished in the background, then dropped.
    const uint32_t id = m_manager.PostScore("live", m_levelScore, m_user.get(), 3);
    // Releasing gives up the id and not the request: the second release and the lookup below fail
    // at once, while the background count shows the post still held.
    EXPECT_TRUE(m_manager.ReleaseTransaction(id));
    EXPECT_FALSE(m_manager.ReleaseTransaction(id));
    EXPECT_EQ(m_manager.GetBackgroundCount(), 1u);
    KyLeaderboardPostResult result;
    EXPECT_FALSE(m_manager.GetPostResult(id, result));
    EXPECT_TRUE(RunUntil([&] { return m_manager.GetBackgroundCount() == 0; }));
    // Posts are told apart by their score, so a request from the directly made post, with score 1,
    // is not counted. The comma in the search text keeps a score such as 30 from matching. Exactly
    // one match shows that the released post was still sent, and not twice.
    size_t released = 0;
    for (const auto& request : m_server.Requests())
        released += request.m_body.find("\"score\":3,") != std::string::npos ? 1 : 0;
    EXPECT_EQ(released, 1u);
    EXPECT_FALSE(m_manager.GetPostResult(id, result));
}

TEST_F(KyLeaderboardManagerTest, AQuerySendsAtMostTwentyFriendsAndReadsTheEntries)
{
    // Friends get consecutive ids, the base plus 1 to 25, so the body shows which ones were sent:
    // the first 20 in the order they were added.
    for (uint64_t i = 1; i <= 25; ++i)
        PlatformOnlineFriends::Add(76561197960265728ull + i, "friend");
    // A 17-digit online id arrives whole.
    m_service.m_table = {KyLeaderboardTestEntry("first", 900, 1, "76561197960265729"),
                         KyLeaderboardTestEntry("second", 800, 2, "12345678901234567")};
    const uint32_t id = m_manager.QueryScores("live", m_levelScore, m_user.get());
    const KyLeaderboardQueryResult result = FinishQuery(id);
    EXPECT_EQ(result.m_state, 1);
    EXPECT_TRUE(result.m_requiresValidation);
    ASSERT_EQ(result.m_entries.size(), 2u);
    EXPECT_STREQ(result.m_entries[0].m_name.CStr(), "first");
    EXPECT_EQ(result.m_entries[0].m_score, 900);
    EXPECT_EQ(result.m_entries[1].m_globalRank, 2);
    EXPECT_TRUE(result.m_entries[1].m_isFriend);
    EXPECT_FALSE(result.m_entries[1].m_isQueryingUser);
    // The id is above 2^53 and odd, so a reader that went through a double would give
    // 12345678901234568. It has to be read as a whole number.
    EXPECT_EQ(result.m_entries[1].m_onlineId, 12345678901234567ull);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The path holds the name of the board, "levelscore0", and not the key the manager gave it.
    EXPECT_EQ(requests[0].m_path, "/live/steam/api/steam/getlb/levelscore0/-3/2/1");
    std::string friends = "{\"friends\":[";
    // The expected text is built with the ids as bare numbers, while entries in a reply carry
    // theirs as quoted strings.
    for (uint64_t i = 1; i <= 20; ++i)
        friends += (i > 1 ? "," : "") + std::string("{\"platformId\":") + std::to_string(76561197960265728ull + i) + "}";
    EXPECT_EQ(requests[0].m_body, friends + "]}");
    EXPECT_TRUE(KyAsyncResourceCreator::GetInstance()->HasQueue(KyHash("FriendsServiceQueue")));
}

TEST_F(KyLeaderboardManagerTest, AnEmptyPageAsksOnceMoreForTheTop)
{
    // No friends: the list goes out empty. Both pages are empty.
    const uint32_t id = m_manager.QueryScores("live", m_levelScore, m_user.get());
    // The table was never filled, so both answers hold no entries. The query still ends in state
    // 1: an empty board is a success and not an error.
    const KyLeaderboardQueryResult result = FinishQuery(id);
    EXPECT_EQ(result.m_state, 1);
    EXPECT_TRUE(result.m_entries.empty());
    const auto requests = m_server.Requests();
    // Exactly two requests: the second page is asked for once, and its being empty does not start
    // a third.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].m_body, "{\"friends\":[]}");
    EXPECT_EQ(requests[0].m_path, "/live/steam/api/steam/getlb/levelscore0/-3/2/1");
    EXPECT_EQ(requests[1].m_path, "/live/steam/api/steam/getlb/levelscore0/0/5/0");

    // The second page's entries are kept.
    m_service.Queue(PlatformHttpTestServer::Reply(200, "{\"entrycount\":0,\"requiresvalidation\":0}"));
    // The queued reply answers the first page, which has count 0 and no "entries" field at all;
    // that passes as an empty page. The queue is then used up, so the second page is read from
    // this table.
    m_service.m_table = {KyLeaderboardTestEntry("top", 5, 1, "5")};
    const KyLeaderboardQueryResult top = FinishQuery(m_manager.QueryScores("live", m_levelScore, m_user.get()));
    EXPECT_EQ(top.m_state, 1);
    ASSERT_EQ(top.m_entries.size(), 1u);
    EXPECT_EQ(top.m_entries[0].m_onlineId, 5u);
}

TEST_F(KyLeaderboardManagerTest, BadQueryRepliesAndCancelledQueriesFail)
{
    {
        KyOnlineLogCapture log;
        // Leaving out "entries" is accepted only when the count is 0. Here the count is 1, so the
        // reply contradicts itself and the query fails.
        m_service.Queue(PlatformHttpTestServer::Reply(200, "{\"entrycount\":1,\"requiresvalidation\":0}"));
        EXPECT_EQ(FinishQuery(m_manager.QueryScores("live", m_levelScore, m_user.get())).m_state, 2);
        EXPECT_GE(log.Errors(), 1);
    }
    // The body is valid JSON, but the query has to fail with a status of 404.
    m_service.Queue(PlatformHttpTestServer::Reply(404, "{}"));
    EXPECT_EQ(FinishQuery(m_manager.QueryScores("live", m_levelScore, m_user.get())).m_state, 2);

    // Cancelled during the friend lookup: failed once the lookup answers.
    const size_t before = m_server.Requests().size();
    // The request count was taken just before, because the two queries above have already reached
    // the server. Only a request sent for the cancelled query could raise it.
    KySmartPointer<PlatformLeaderboard> board(new PlatformLeaderboard("levelscore0", 0));
    KySmartPointer<KyCustomLeaderboardQuery> query(new KyCustomLeaderboardQuery("live", board.Get(), m_user.get()));
    EXPECT_EQ(query->GetState(), 0);
    query->Cancel();
    // The manager does not know this query and the test never updates it itself. The loop serves
    // to bring in the answer of the friend lookup, and the query ends when that arrives.
    EXPECT_TRUE(RunUntil([&] { return query->IsDone(); }));
    EXPECT_EQ(query->GetState(), 2);
    EXPECT_EQ(m_server.Requests().size(), before);
    // Without a user it never starts.
    KySmartPointer<KyCustomLeaderboardQuery> orphan(new KyCustomLeaderboardQuery("live", board.Get(), nullptr));
    // Unlike a post without a user, which waits at -1 for its first update, the query has already
    // failed when its constructor returns.
    EXPECT_EQ(orphan->GetState(), 2);
}

// A player without an online account (a keyboard guest) cannot have their
// friends looked up: the query fails at once and stays whole for the
// manager that made it (it once freed itself inside its own construction).
TEST_F(KyLeaderboardManagerTest, AQueryForAPlayerWithoutAnAccountFailsAtOnce)
{
    // The guest is created while Steam is down, which leaves its id at 0. Steam is started again
    // before the query, so the failure comes from the missing account and not from a missing
    // platform.
    PlatformSteamManager::Shutdown();
    const auto guest = std::make_unique<PlatformUser>();
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    ASSERT_EQ(guest->GetSteamId(), 0u);
    const size_t before = m_server.Requests().size();
    const uint32_t id = m_manager.QueryScores("live", m_levelScore, guest.get());
    KyLeaderboardQueryResult result;
    // No update has run yet, so the failure has to be there when QueryScores returns. The id must
    // still find the query, which the manager keeps until it is released.
    ASSERT_TRUE(m_manager.GetQueryResult(id, result));
    EXPECT_EQ(result.m_state, 2);
    // An update after the failure has to cope with the finished query, and must not send a request
    // for it.
    m_manager.Update(0.016f);
    EXPECT_EQ(m_server.Requests().size(), before);
}

// The response points into the given string and copies nothing, so the string must outlive it. An
// empty body becomes a null pointer with size 0.
PlatformHttpResponse KyLeaderboardTestReply(const std::string& body, int32_t status = 200)
{
    PlatformHttpResponse response;
    response.m_statusCode = status;
    response.m_body = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    response.m_bodySize = uint32_t(body.size());
    return response;
}

// The count is passed as text, apart from the entries, so a test can make the two disagree or
// write a number too large for its field.
std::string KyLeaderboardTestPage(const std::string& entries, const std::string& count = "1")
{
    return "{\"entrycount\":" + count + ",\"requiresvalidation\":0,\"entries\":[" + entries + "]}";
}

TEST(KyLeaderboardQueryReplyTest, NumbersOutOfRangeAndBadIdsAreRefused)
{
    // The limits are tested from both sides. The id 18446744073709551615 is the largest 64-bit
    // value and is accepted, while one more is refused instead of wrapping to 0. The entry count
    // 4294967297 is 2^32 + 1, which cut to 32 bits would be 1 and would match the single entry.
    const struct
    {
        const char* name;
        std::string body;
        bool ok;
    } cases[] = {
        {"good", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", -5, 1, "18446744073709551615")), true},
        {"score past 32 bits", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", 2147483648ll, 1, "1")), false},
        {"rank below 32 bits", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", 1, -2147483649ll, "1")), false},
        {"entry count past 32 bits", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", 1, 1, "1"), "4294967297"), false},
        {"id past 64 bits", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", 1, 1, "18446744073709551616")), false},
        {"id not decimal", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", 1, 1, "0x10")), false},
        {"id empty", KyLeaderboardTestPage(KyLeaderboardTestEntry("a", 1, 1, "")), false},
        {"fractional score", KyLeaderboardTestPage("{\"name\":\"a\",\"score\":1.5,\"globalrank\":1,\"isqueryinguser\":0,"
                                                   "\"isfriend\":0,\"onlineid\":\"1\"}"), false},
        {"validation missing", "{\"entrycount\":0}", false},
        {"entries missing", "{\"entrycount\":2,\"requiresvalidation\":0}", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<KyLeaderboardEntry> entries;
        bool validation = false;
        EXPECT_EQ(KyCustomLeaderboardQuery::ParseReply(KyLeaderboardTestReply(c.body), entries, validation), c.ok);
    }
}

TEST(KyLeaderboardQueryReplyTest, NamesAreCutWithinTheirFieldAndKeptAsText)
{
    // 62 ASCII bytes, then a two-byte character that would straddle the cut.
    const std::string longName = std::string(62, 'n') + "\xc3\xa9" + "tail";
    // The field keeps fewer than 64 bytes. After 62 letters the two-byte character would need
    // bytes 63 and 64, so it is dropped whole and 62 letters remain. The second name looks like a
    // format string and must come through unchanged.
    const std::string body = KyLeaderboardTestPage(KyLeaderboardTestEntry(longName, 1, 1, "1") + "," +
                                                       KyLeaderboardTestEntry("%s%n%x", 2, 2, "2"),
                                                   "2");
    std::vector<KyLeaderboardEntry> entries;
    // Starts as true while the reply says 0, so the check below proves that the parser wrote the
    // flag.
    bool validation = true;
    ASSERT_TRUE(KyCustomLeaderboardQuery::ParseReply(KyLeaderboardTestReply(body), entries, validation));
    EXPECT_FALSE(validation);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].m_name.CStr()), std::string(62, 'n'));
    EXPECT_STREQ(entries[1].m_name.CStr(), "%s%n%x");
}

// Random damage to good replies: the reader never reads past the body, never
// keeps more entries than the reply holds, and every number it keeps came
// from a reply it accepted.
TEST(KyLeaderboardQueryReplyTest, FuzzedRepliesAreReadSafely)
{
    std::string entries;
    for (int i = 0; i < 8; ++i)
        entries += (i ? "," : "") + KyLeaderboardTestEntry("player" + std::to_string(i), 100 - i, i + 1,
                                                           std::to_string(76561197960265728ull + uint64_t(i)));
    const std::string seed = KyLeaderboardTestPage(entries, "8");
    // The seed is fixed, so the rounds repeat the same damage in each run. Only their number
    // varies, because the loop also stops after three seconds.
    std::mt19937 random(89);
    const auto start = std::chrono::steady_clock::now();
    int accepted = 0;
    for (int round = 0; round < 200000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++round)
    {
        std::string body = seed;
        const int edits = 1 + int(random() % 6);
        // A cut or an erase can leave the body empty. The loop then has to stop, since the
        // remainder by a size of 0 on the next line is undefined.
        for (int e = 0; e < edits && !body.empty(); ++e)
        {
            const size_t at = random() % body.size();
            switch (random() % 4)
            {
            case 0: body[at] = char(random()); break;
            // An erase that runs past the end is shortened by std::string, so only the start
            // position has to lie within the body.
            case 1: body.erase(at, 1 + random() % 16); break;
            // The inserted piece, up to 31 bytes, comes from the body itself, so it often repeats
            // quotes, commas or digits and stays close to valid JSON.
            case 2: body.insert(at, body.substr(random() % body.size(), random() % 32)); break;
            default: body.resize(at); break;
            }
        }
        // The body is read within its size: no terminator after it.
        std::vector<char> bytes(body.begin(), body.end());
        // The vector holds exactly the bytes of the body, so a memory checker can notice a read
        // beyond them. An empty body is passed with size 0.
        PlatformHttpResponse response;
        response.m_statusCode = 200;
        response.m_body = reinterpret_cast<const uint8_t*>(bytes.data());
        response.m_bodySize = uint32_t(bytes.size());
        std::vector<KyLeaderboardEntry> read;
        bool validation = false;
        if (KyCustomLeaderboardQuery::ParseReply(response, read, validation))
        {
            ++accepted;
            EXPECT_LE(read.size(), 64u);
            for (const KyLeaderboardEntry& entry : read)
                EXPECT_LT(entry.m_name.Length(), 64);
        }
    }
    // The checks on entries run only for accepted replies, so without at least one of them the
    // test would prove nothing. A changed letter inside a name, for instance, leaves a reply
    // valid.
    EXPECT_GT(accepted, 0);
}
}  // namespace
