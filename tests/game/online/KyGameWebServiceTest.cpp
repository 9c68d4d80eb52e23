/*
 * Runs the web service client end to end against a local HTTP server, then feeds its reply readers
 * hand-made bodies with no server at all. The server's answer function lets in a request only if
 * it carries a decodable, verifiable ticket and a date, so each 200 or 404 also proves both
 * headers arrived. The fixture wires the Steam manager, ticket key, resource creator and host
 * together, and its frame loop drives every request to its end. Ticket state, host and creator are
 * process-wide, so each test depends on the set-up and tear-down order.
 */
#include "game/online/KyGameWebService.h"

#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/online/PlatformSteamManager.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"

#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <openssl/evp.h>

#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace
{
// The server half and the client half share this key: the fixture hands it to the ticket maker and
// the check below verifies with it.
constexpr const char* kWebServiceTestKey = "web-service-test-key";
// A lobby id above 2^53: it must travel as text to arrive exactly.
constexpr uint64_t kWebServiceTestRoom = 109775240926642177ull;

// Undoes the base64 of the header value and verifies the resulting ticket bytes. A missing header
// reads as empty text and is refused like a bad one.
bool KyGameWebServiceTestTicketValid(const std::string& text)
{
    // Decoding turns four characters into three bytes, so a buffer as long as the text is always
    // large enough.
    std::string bytes(text.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // EVP_DecodeBlock gives a negative length for malformed text but 0 for empty text, hence the
    // separate test for empty.
    if (length < 0 || text.empty())
        return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes, and the ticket must be verified at its
    // exact size. For "QQ==" it reports 3 bytes; two '=' are counted, which leaves the 1 real
    // byte.
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    bytes.resize(size_t(length) - padding);
    return PlatformOnline::VerifyEncryptedAppTicket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                    kWebServiceTestKey, nullptr, nullptr);
}

// The game's web service as the tests run it: the four requests, each only
// with a valid ticket line and a date.
std::string KyGameWebServiceTestAnswer(const PlatformHttpTestServer::Request& request)
{
    // This comes before any routing, so an unauthorized request gets 401 whatever its path. The
    // date only has to be present; its value is not looked at.
    if (!KyGameWebServiceTestTicketValid(request.Header("X-ZQRN-eat")) || request.Header("Date").empty())
        return PlatformHttpTestServer::Reply(401, "{\"error\":\"unauthorized\"}");
    std::smatch match;
    const std::string& path = request.m_path;
    // regex_match must cover the whole path, so a flag other than 0 or 1, or anything after it,
    // falls through to the 404 at the end.
    if (request.m_method == "POST" && std::regex_match(path, std::regex(R"(/live/steam/api/steam/trackuser/[01])")))
        return PlatformHttpTestServer::Reply(200, "{}");
    if (request.m_method == "GET" &&
        std::regex_match(path, match, std::regex(R"(/live/steam/api/steam/getjoincodesessiondata/([0-9]+))")))
    {
        // 4242 is the one join code with a session. Any other number is well formed but unknown,
        // which gives the tests a 404 that is not a routing miss.
        if (match[1] != "4242")
            return PlatformHttpTestServer::Reply(404, "{}");
        return PlatformHttpTestServer::Reply(200, "{\"roomid\":\"" + std::to_string(kWebServiceTestRoom) + "\"}");
    }
    if (request.m_method == "POST" && path == "/live/steam/api/steam/postlb")
    {
        cJSON* body = cJSON_Parse(request.m_body.c_str());
        // cJSON_Parse gives null for malformed text, and the type checks are false for a missing
        // key, so both cases end in the 400. The result has to be settled before the tree is
        // freed.
        const bool ok = body && cJSON_IsString(cJSON_GetObjectItem(body, "lb")) &&
                        cJSON_IsNumber(cJSON_GetObjectItem(body, "score")) &&
                        cJSON_IsString(cJSON_GetObjectItem(body, "username"));
        cJSON_Delete(body);
        return ok ? PlatformHttpTestServer::Reply(200, "{\"success\":true,\"rank\":3}")
                  : PlatformHttpTestServer::Reply(400, "{}");
    }
    if (request.m_method == "POST" &&
        std::regex_match(path, match, std::regex(R"(/live/steam/api/steam/getlb/([^/]+)/(-?[0-9]+)/(-?[0-9]+)/([01]))")))
    {
        // One entry per friend in the list, then the user.
        cJSON* body = cJSON_Parse(request.m_body.c_str());
        cJSON* friends = body ? cJSON_GetObjectItem(body, "friends") : nullptr;
        // Covers a body that did not parse, a missing "friends" and one of another type. An empty
        // array passes and yields an entry count of 0.
        if (!cJSON_IsArray(friends))
        {
            cJSON_Delete(body);
            return PlatformHttpTestServer::Reply(400, "{}");
        }
        std::string entries;
        int rank = 0;
        // The ids are taken from the text: numbers above 2^53 do not survive a double.
        std::regex id(R"("platformId":([0-9]+))");
        // The iterator keeps a pointer to the expression, so the expression must be a named object
        // that outlives the loop. The pattern allows no space after the colon, so it relies on the
        // client's compact JSON.
        for (auto it = std::sregex_iterator(request.m_body.begin(), request.m_body.end(), id);
             it != std::sregex_iterator(); ++it)
        {
            ++rank;
            // Scores fall as ranks rise: the second friend gets rank 2 and score 1000 - 2 = 998.
            // The id goes back as quoted text, digit for digit.
            entries += (entries.empty() ? "" : ",") + std::string("{\"name\":\"friend ") + std::to_string(rank) +
                       "\",\"score\":" + std::to_string(1000 - rank) + ",\"globalrank\":" + std::to_string(rank) +
                       ",\"isqueryinguser\":0,\"isfriend\":1,\"onlineid\":\"" + (*it)[1].str() + "\"}";
        }
        cJSON_Delete(body);
        return PlatformHttpTestServer::Reply(200, "{\"entrycount\":" + std::to_string(rank) +
                                                      ",\"requiresvalidation\":0,\"entries\":[" + entries + "]}");
    }
    return PlatformHttpTestServer::Reply(404, "{}");
}

// Owns the server and the temporary folder. The server is a member, so it is already listening to
// be named as host in SetUp and is destroyed only after TearDown has drained the requests.
class KyGameWebServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ky_web_service_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
        // Ticket key, refusal flag and stored ticket are static state. Resetting all three keeps
        // one test's refusal or ticket from deciding the next test's result.
        PlatformOnline::SetTicketKey(kWebServiceTestKey);
        PlatformOnline::SetTicketRefused(false);
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        KyAsyncResourceCreator::GetInstance();
        KyGameWebService::SetHost(m_server.Host().c_str(), false);
        m_user = PlatformOnline::GetLocalUserId();
    }

    void TearDown() override
    {
        // The creator must be idle before it is destroyed, and it goes before the Steam manager
        // that its requests were pumped with.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        PlatformSteamManager::Shutdown();
        PlatformOnline::SetTicketKey("");
        PlatformOnline::SetTicketRefused(false);
        std::filesystem::remove_all(m_folder);
    }

    // The game loop: the creator's completions and the callback pump, until
    // the request is idle; then its reply.
    bool Finish(const KyGameWebService::Call& call, PlatformHttpResponse& response)
    {
        // An empty call means that no request was made, so there is nothing to wait for and the
        // caller's ASSERT_TRUE fails at once.
        if (!call)
            return false;
        // Both updates are needed on every pass, as the request's progress may depend on either.
        // 4000 passes of 5 ms bound the wait to roughly 20 seconds, so a stuck request fails the
        // test instead of hanging it.
        for (int frame = 0; frame < 4000 && !call.m_request->IsIdle(); ++frame)
        {
            KyAsyncResourceCreator::GetInstance()->Update(0.016f);
            PlatformSteamManager::Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return call.m_request->ReadResponse(response);
    }

    PlatformHttpTestServer m_server{&KyGameWebServiceTestAnswer};
    std::string m_folder;
    uint64_t m_user = 0;
};

TEST_F(KyGameWebServiceTest, TheServiceAnswersTheFourRequests)
{
    PlatformHttpResponse response;
    // The flag becomes the last path segment: true is sent as 1 and false as 0, in the order the
    // path list further down expects.
    for (bool first : {true, false})
    {
        KyGameWebService::Call track = KyGameWebService::TrackUser(m_user, first);
        ASSERT_TRUE(Finish(track, response));
        EXPECT_EQ(response.m_statusCode, 200);
    }

    KyGameWebService::Call lookup = KyGameWebService::GetJoinCodeSessionData(m_user, 4242);
    ASSERT_TRUE(Finish(lookup, response));
    uint64_t room = 0;
    ASSERT_TRUE(KyGameWebService::ReadJoinCodeRoomId(response, room));
    // Exact equality shows that the id never went through a double, which could not hold this
    // value.
    EXPECT_EQ(room, kWebServiceTestRoom);
    KyGameWebService::Call unknown = KyGameWebService::GetJoinCodeSessionData(m_user, 7);
    ASSERT_TRUE(Finish(unknown, response));
    EXPECT_EQ(response.m_statusCode, 404);
    EXPECT_FALSE(KyGameWebService::ReadJoinCodeRoomId(response, room));

    // 4000000000 exceeds the signed 32-bit maximum of 2147483647 and would turn into -294967296 if
    // narrowed. The quotes in the name have to be escaped to keep the body valid JSON.
    KyGameWebService::Call post = KyGameWebService::PostScore(m_user, "board_1", 4000000000u, "Name \"quoted\"");
    ASSERT_TRUE(Finish(post, response));
    int64_t rank = 0;
    ASSERT_TRUE(KyGameWebService::ReadPostScoreReply(response, rank));
    EXPECT_EQ(rank, 3);

    // The second id must come back as the second entry's online id, which proves that the order
    // and every digit survive the round trip.
    const std::vector<uint64_t> friends = {76561197960287930ull, 76561198000000001ull};
    KyGameWebService::Call query = KyGameWebService::QueryScores(m_user, "board_1", 1, 10, true, friends);
    ASSERT_TRUE(Finish(query, response));
    KyGameWebService::ScoreQueryReply scores;
    ASSERT_TRUE(KyGameWebService::ReadScoreQueryReply(response, scores));
    EXPECT_EQ(scores.m_entryCount, 2);
    EXPECT_FALSE(scores.m_requiresValidation);
    ASSERT_EQ(scores.m_entries.size(), 2u);
    EXPECT_EQ(scores.m_entries[1].m_name, "friend 2");
    EXPECT_EQ(scores.m_entries[1].m_score, 998);
    EXPECT_EQ(scores.m_entries[1].m_globalRank, 2);
    EXPECT_TRUE(scores.m_entries[1].m_isFriend);
    EXPECT_FALSE(scores.m_entries[1].m_isQueryingUser);
    EXPECT_EQ(scores.m_entries[1].m_onlineId, "76561198000000001");

    const std::vector<PlatformHttpTestServer::Request> got = m_server.Requests();
    // Two track calls, two lookups, one post and one query. This must be an ASSERT, because the
    // loop below indexes the path list by the same count.
    ASSERT_EQ(got.size(), 6u);
    const char* const paths[] = {
        "/live/steam/api/steam/trackuser/1",
        "/live/steam/api/steam/trackuser/0",
        "/live/steam/api/steam/getjoincodesessiondata/4242",
        "/live/steam/api/steam/getjoincodesessiondata/7",
        "/live/steam/api/steam/postlb",
        "/live/steam/api/steam/getlb/board_1/1/10/1",
    };
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(got[i].m_path, paths[i]);
        const std::vector<std::string> names = got[i].CallerHeaderNames();
        // Guards the two lookups from the end. Other caller headers may come first, but the ticket
        // and then the date have to close the list.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], "X-ZQRN-eat");
        EXPECT_EQ(names.back(), "Date");
    }
    // Index 4 is the post and index 5 the query. The comparison is byte for byte, so key order,
    // spacing and escaping count, and the friend ids must go out as bare integers.
    EXPECT_EQ(got[4].m_body, "{\"lb\":\"board_1\",\"score\":4000000000,\"username\":\"Name \\\"quoted\\\"\"}");
    EXPECT_EQ(got[5].m_body, "{\"friends\":[{\"platformId\":76561197960287930},{\"platformId\":76561198000000001}]}");
}

// A game with no web service host configured asks nothing of it: no request
// (nor its ticket wait) is made, and that is no error.
TEST_F(KyGameWebServiceTest, WithoutAHostNoRequestIsMade)
{
    // The listener has to exist before the calls, since their log lines are what it counts.
    KyCapturingLogListener log;
    KyGameWebService::SetHost("", false);
    const std::vector<uint64_t> none;
    EXPECT_FALSE(KyGameWebService::TrackUser(m_user, true).m_request);
    EXPECT_FALSE(KyGameWebService::GetJoinCodeSessionData(m_user, 4242).m_request);
    EXPECT_FALSE(KyGameWebService::PostScore(m_user, "board_1", 10, "n").m_request);
    EXPECT_FALSE(KyGameWebService::QueryScores(m_user, "board_1", 1, 10, false, none).m_request);
    // Four missing requests alone would not rule out work started behind them, so the default
    // queue is checked as well.
    EXPECT_FALSE(KyAsyncResourceCreator::GetInstance()->IsQueueBusy(KyAsyncResourceCreator::kDefaultQueue));
    EXPECT_EQ(log.Count("No web service host is configured; request /live/steam/api/steam/trackuser/1 is not sent"),
              1);
    for (const KyCapturingLogListener::Line& line : log.Snapshot())
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;
    // The server is still running, so an empty list means that nothing was sent, not that nothing
    // could be received.
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

TEST_F(KyGameWebServiceTest, TheServiceRefusesRequestsWithoutTheTicketOrTheDate)
{
    PlatformHttpResponse response;
    // No ticket: the platform refused it, so only the date goes out.
    PlatformOnline::SetTicketRefused(true);
    KyGameWebService::Call refused = KyGameWebService::GetJoinCodeSessionData(m_user, 4242);
    ASSERT_TRUE(Finish(refused, response));
    EXPECT_EQ(response.m_statusCode, 401);
    uint64_t room = 0;
    EXPECT_FALSE(KyGameWebService::ReadJoinCodeRoomId(response, room));
    EXPECT_FALSE(m_server.Requests().back().HasHeader("X-ZQRN-eat"));
    EXPECT_TRUE(m_server.Requests().back().HasHeader("Date"));

    // A valid ticket without a date.
    PlatformOnline::SetTicketRefused(false);
    // From here the request is built by hand, because the service's own calls add the date
    // themselves and could not leave it out.
    std::vector<uint8_t> ticket(PlatformOnline::kTicketSize);
    ASSERT_TRUE(PlatformOnline::MakeEncryptedAppTicket(ticket.data()));
    // Base64 needs four characters for each started group of three bytes, and EVP_EncodeBlock also
    // writes a closing NUL: 10 bytes need 4 * 4 + 1 = 17. Its return value excludes the NUL, so
    // the resize drops it.
    std::string text(4 * ((ticket.size() + 2) / 3) + 1, '\0');
    text.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), ticket.data(), int(ticket.size()))));
    PlatformHttpRequestSettings settings;
    settings.m_method = PlatformHttpRequestSettings::kMethodGet;
    settings.m_host = m_server.Host();
    settings.m_path = "/live/steam/api/steam/getjoincodesessiondata/4242";
    // Each extra header ends with its own newline, which lets the date line be appended later
    // without touching this one.
    settings.m_extraHeaders = "X-ZQRN-eat: " + text + "\n";
    KyGameWebService::Call noDate;
    noDate.m_request.reset(PlatformHttpRequest::Create(0, settings));
    ASSERT_TRUE(Finish(noDate, response));
    EXPECT_EQ(response.m_statusCode, 401);
    // The same with the date is let in.
    char date[64];
    ASSERT_TRUE(PlatformUtilNetworkDefs::GetCurrentHttpDate(date, sizeof(date)));
    // Everything else in the settings stays the same, so the date alone accounts for the change
    // from 401 to 200.
    settings.m_extraHeaders += std::string("Date: ") + date + "\n";
    KyGameWebService::Call both;
    both.m_request.reset(PlatformHttpRequest::Create(0, settings));
    ASSERT_TRUE(Finish(both, response));
    EXPECT_EQ(response.m_statusCode, 200);
}

// A call replaced while its request is still out: the old request ends
// before the body it sends is freed.
TEST_F(KyGameWebServiceTest, ACallReplacedWhileRunningEndsItsRequestFirst)
{
    // Where the first request stands when it is cancelled depends on timing, so several rounds
    // give the overlap more chances to occur.
    for (int round = 0; round < 8; ++round)
    {
        KyGameWebService::Call call = KyGameWebService::PostScore(m_user, "board_1", 1, "-");
        ASSERT_TRUE(call);
        call.m_request->Cancel();
        // No frame is run between the cancel and this assignment, so the old request may still be
        // busy when its owner is overwritten.
        call = KyGameWebService::PostScore(m_user, "board_1", 2, "-");
        PlatformHttpResponse response;
        ASSERT_TRUE(Finish(call, response));
        EXPECT_EQ(response.m_statusCode, 200);
        call = KyGameWebService::Call();
        EXPECT_FALSE(call);
    }
}

// Borrows the bytes of the body without copying them, so the string must outlive the response. A
// temporary passed within one full expression does. An empty body becomes a null pointer with size
// 0.
PlatformHttpResponse KyGameWebServiceTestReply(int32_t status, const std::string& body)
{
    PlatformHttpResponse response;
    response.m_statusCode = status;
    response.m_body = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    response.m_bodySize = uint32_t(body.size());
    return response;
}

TEST(KyGameWebServiceReplyTest, RepliesOutsideTheirFormAreRefused)
{
    // Rows pair a reply with the verdict and, if valid, the room. The largest 64-bit value is
    // accepted and one more is refused as overflow; 0 is a legal id; a bare number is refused even
    // though its digits are fine. The last row has a good body, so only its status can refuse it.
    const struct
    {
        int32_t m_status;
        std::string m_body;
        bool m_valid;
        uint64_t m_room;
    } rooms[] = {
        {200, "{\"roomid\":\"18446744073709551615\"}", true, UINT64_MAX},
        {200, "{\"roomid\":\"0\"}", true, 0},
        {200, "{\"roomid\":\"18446744073709551616\"}", false, 0},
        {200, "{\"roomid\":12345}", false, 0},
        {200, "{\"roomid\":\"-5\"}", false, 0},
        {200, "{\"roomid\":\"12a\"}", false, 0},
        {200, "{\"roomid\":\"\"}", false, 0},
        {200, "{\"room\":\"1\"}", false, 0},
        {200, "[\"roomid\"]", false, 0},
        {200, "{\"roomid\":\"1\"", false, 0},
        {200, std::string("\x00\xff\x10", 3), false, 0},
        {200, "", false, 0},
        {500, "{\"roomid\":\"1\"}", false, 0},
    };
    for (const auto& room : rooms)
    {
        SCOPED_TRACE(room.m_body);
        // Starts from a value no row expects, so a reader that reports success without writing the
        // room is caught.
        uint64_t value = 99;
        EXPECT_EQ(KyGameWebService::ReadJoinCodeRoomId(KyGameWebServiceTestReply(room.m_status, room.m_body), value),
                  room.m_valid);
        if (room.m_valid)
        {
            EXPECT_EQ(value, room.m_room);
        }
    }

    int64_t rank = 0;
    EXPECT_TRUE(KyGameWebService::ReadPostScoreReply(KyGameWebServiceTestReply(200, "{\"success\":true,\"rank\":7}"), rank));
    EXPECT_EQ(rank, 7);
    // Each refusal changes one thing from the accepted reply: the success flag, the rank's type, a
    // fractional rank, then no rank at all.
    EXPECT_FALSE(KyGameWebService::ReadPostScoreReply(KyGameWebServiceTestReply(200, "{\"success\":false,\"rank\":7}"), rank));
    EXPECT_FALSE(KyGameWebService::ReadPostScoreReply(KyGameWebServiceTestReply(200, "{\"success\":true,\"rank\":\"7\"}"), rank));
    EXPECT_FALSE(KyGameWebService::ReadPostScoreReply(KyGameWebServiceTestReply(200, "{\"success\":true,\"rank\":1.5}"), rank));
    EXPECT_FALSE(KyGameWebService::ReadPostScoreReply(KyGameWebServiceTestReply(200, "{\"success\":true}"), rank));

    KyGameWebService::ScoreQueryReply scores;
    // With a count of 0 the entry list may be absent. With a count of 1 its absence is an error,
    // as the next check shows.
    EXPECT_TRUE(KyGameWebService::ReadScoreQueryReply(
        KyGameWebServiceTestReply(200, "{\"entrycount\":0,\"requiresvalidation\":1}"), scores));
    EXPECT_TRUE(scores.m_requiresValidation);
    EXPECT_TRUE(scores.m_entries.empty());
    EXPECT_FALSE(KyGameWebService::ReadScoreQueryReply(
        KyGameWebServiceTestReply(200, "{\"entrycount\":1,\"requiresvalidation\":0}"), scores));
    EXPECT_FALSE(KyGameWebService::ReadScoreQueryReply(
        KyGameWebServiceTestReply(200, "{\"entrycount\":1,\"requiresvalidation\":0,\"entries\":[{\"name\":3}]}"),
        scores));
    // The entry with a numeric name must not leave a half-read element behind in the output.
    EXPECT_TRUE(scores.m_entries.empty());
    EXPECT_FALSE(KyGameWebService::ReadScoreQueryReply(KyGameWebServiceTestReply(200, "{\"requiresvalidation\":0}"), scores));

    EXPECT_EQ(KyGameWebService::BuildFriendsList({}), "{\"friends\":[]}");
    // The largest id must be printed as an integer; through a double it would round up to
    // 18446744073709551616.
    EXPECT_EQ(KyGameWebService::BuildFriendsList({UINT64_MAX}), "{\"friends\":[{\"platformId\":18446744073709551615}]}");
}
}  // namespace
