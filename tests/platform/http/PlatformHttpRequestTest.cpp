/*
 * Drives whole requests against a local test server and checks what the caller sees: body,
 * headers, log lines, cancelling, destruction and refusal. Settings and Run cover the plain path,
 * in which the request is created, the host is pumped until it is idle, and the response is read.
 * The cancel and destroy tests take these steps themselves, with a handler held back by a gate so
 * that the request is surely unfinished. A null from Create means refused settings, while a failed
 * transfer ends with status 0 and an error text.
 */
#include "platform/http/PlatformHttpRequest.h"

#include "tests/platform/http/PlatformHttpTestHost.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <regex>
#include <string>

namespace
{
class PlatformHttpRequestTest : public ::testing::Test
{
protected:
    PlatformHttpRequestSettings Settings(const PlatformHttpTestServer& server, const std::string& path,
                                         int32_t method = PlatformHttpRequestSettings::kMethodGet)
    {
        PlatformHttpRequestSettings settings;
        settings.m_method = method;
        settings.m_host = server.Host();
        settings.m_path = path;
        return settings;
    }

    // Sends, pumps until idle and reads the reply.
    std::unique_ptr<PlatformHttpRequest> Run(const PlatformHttpRequestSettings& settings, PlatformHttpResponse& response,
                                             bool verbose = false)
    {
        std::unique_ptr<PlatformHttpRequest> request(PlatformHttpRequest::Create(0, settings, verbose));
        // No failure is recorded here, so the caller must check for null, as the tests do with
        // ASSERT_TRUE.
        if (!request)
            return nullptr;
        // The order matters: ReadResponse answers false while the request is in flight.
        EXPECT_TRUE(m_host.PumpUntilIdle(*request));
        EXPECT_TRUE(request->ReadResponse(response));
        // The response can point into the request's own buffer, so the caller must hold the
        // request while it uses m_body.
        return request;
    }

    PlatformHttpTestHost m_host;
};

struct PlatformHttpBodyCase
{
    const char* m_name;
    size_t m_size;
    int m_status;
    bool m_withLength;
    // Whether the body should stay in the buffer inside the request object; that buffer holds 1024
    // bytes, so 1025 go to the heap.
    bool m_inner;
};

TEST_F(PlatformHttpRequestTest, BodiesArriveWholeInTheRightBuffer)
{
    const PlatformHttpBodyCase cases[] = {
        {"empty", 0, 200, true, true},
        {"exactly the inner buffer", 1024, 200, true, true},
        {"one byte past the inner buffer", 1025, 200, true, false},
        {"no length, small", 700, 200, false, true},
        {"no length, large", 300000, 200, false, false},
        {"not found", 300, 404, true, true},
        {"server error with a body", 5000, 500, true, false},
    };
    for (const PlatformHttpBodyCase& bodyCase : cases)
    {
        SCOPED_TRACE(bodyCase.m_name);
        std::string body(bodyCase.m_size, '\0');
        // Neighbouring bytes differ and the pattern repeats after 256, so lost or shifted bytes
        // show up in the comparison.
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = char((i * 7 + 3) & 0xFF);
        // The handler refers to body and bodyCase; the server is declared after body and is gone
        // before it at the end of the pass.
        PlatformHttpTestServer server([&](const PlatformHttpTestServer::Request&)
                                      { return PlatformHttpTestServer::Reply(bodyCase.m_status, body, "Content-Type: application/octet-stream\r\n", bodyCase.m_withLength); });
        m_host.ClearLines();
        PlatformHttpResponse response;
        auto request = Run(Settings(server, "/body"), response, true);
        ASSERT_TRUE(request);
        EXPECT_EQ(response.m_statusCode, bodyCase.m_status);
        // Stops on a wrong size, because the comparison below reads m_bodySize bytes from m_body.
        ASSERT_EQ(response.m_bodySize, bodyCase.m_size);
        EXPECT_TRUE(response.m_error.empty()) << response.m_error;
        EXPECT_EQ(response.m_contentType, "application/octet-stream");
        if (bodyCase.m_size == 0)
        {
            EXPECT_EQ(response.m_body, nullptr);
            continue;
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.m_body), response.m_bodySize), body);
        const auto* begin = reinterpret_cast<const uint8_t*>(request.get());
        // True when the pointer lies within the bytes of the request object itself. The log must
        // agree: an inner body goes with no allocation line, a heap body with at least one.
        const bool inside = response.m_body >= begin && response.m_body < begin + sizeof(PlatformHttpRequest);
        EXPECT_EQ(inside, bodyCase.m_inner);
        EXPECT_EQ(m_host.CountLines("Allocated ") == 0, bodyCase.m_inner);
    }
}

TEST_F(PlatformHttpRequestTest, OtherRequestsCarryExactlyTheCallersHeadersAndBody)
{
    PlatformHttpTestServer server([](const PlatformHttpTestServer::Request&)
                                  { return PlatformHttpTestServer::Reply(200, "ok"); });
    const struct
    {
        int32_t m_method;
        const char* m_verb;
        const char* m_body;
    } cases[] = {
        {PlatformHttpRequestSettings::kMethodGet, "GET", ""},
        {PlatformHttpRequestSettings::kMethodPut, "PUT", "put body"},
        {PlatformHttpRequestSettings::kMethodPost, "POST", "{\"a\":1}"},
    };
    for (const auto& methodCase : cases)
    {
        SCOPED_TRACE(methodCase.m_verb);
        const std::string body = methodCase.m_body;
        PlatformHttpRequestSettings settings = Settings(server, "/things?x=1", methodCase.m_method);
        // Headers are passed as one text with a newline after each; the server must see them as
        // two separate headers, in this order.
        settings.m_extraHeaders = "X-First: one\nX-Second: two\n";
        // m_body is a bare pointer, so body has to outlive the Run call. GET passes null with
        // length 0.
        settings.m_body = body.empty() ? nullptr : body.data();
        settings.m_bodyLength = int32_t(body.size());
        PlatformHttpResponse response;
        ASSERT_TRUE(Run(settings, response));
        EXPECT_EQ(response.m_statusCode, 200);
        const PlatformHttpTestServer::Request got = server.Requests().back();
        EXPECT_EQ(got.m_method, methodCase.m_verb);
        EXPECT_EQ(got.m_path, "/things?x=1");
        EXPECT_EQ(got.m_body, body);
        EXPECT_EQ(got.CallerHeaderNames(), (std::vector<std::string>{"X-First", "X-Second"}));
        EXPECT_EQ(got.Header("X-Second"), "two");
        EXPECT_EQ(got.Header("User-Agent"), "WinHTTP/1.0");
    }
}

TEST_F(PlatformHttpRequestTest, RawHeadersOnlyWhenAskedFor)
{
    PlatformHttpTestServer server([](const PlatformHttpTestServer::Request&)
                                  { return PlatformHttpTestServer::Reply(200, "ok", "X-Reply: yes\r\n"); });
    PlatformHttpRequestSettings settings = Settings(server, "/raw");
    PlatformHttpResponse response;
    ASSERT_TRUE(Run(settings, response));
    EXPECT_TRUE(response.m_rawHeaders.empty());
    settings.m_rawHeaders = 0x100;  // only the low byte counts
    ASSERT_TRUE(Run(settings, response));
    EXPECT_TRUE(response.m_rawHeaders.empty());
    settings.m_rawHeaders = 1;
    ASSERT_TRUE(Run(settings, response));
    // rfind with start 0 matches at the beginning alone, so the raw text must open with the status
    // line.
    EXPECT_EQ(response.m_rawHeaders.rfind("HTTP/1.1 200 X\r\n", 0), 0u);
    EXPECT_NE(response.m_rawHeaders.find("X-Reply: yes\r\n"), std::string::npos);
}

TEST_F(PlatformHttpRequestTest, CancelAnswersTrueOnlyWhileInFlight)
{
    // Declared before the server, since its handler waits on them and must not outlive them.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    PlatformHttpTestServer server(
        [&](const PlatformHttpTestServer::Request& request)
        {
            if (request.m_path == "/slow")
            {
                std::unique_lock<std::mutex> lock(gate);
                opened.wait(lock, [&] { return open; });
            }
            return PlatformHttpTestServer::Reply(200, "done");
        });
    PlatformHttpResponse response;
    auto finished = Run(Settings(server, "/fast"), response);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->Cancel());
    // A late Cancel must leave the finished reply readable: status 200 and the 4 bytes of "done".
    ASSERT_TRUE(finished->ReadResponse(response));
    EXPECT_EQ(response.m_statusCode, 200);
    EXPECT_EQ(response.m_bodySize, 4u);

    std::unique_ptr<PlatformHttpRequest> slow(PlatformHttpRequest::Create(0, Settings(server, "/slow")));
    ASSERT_TRUE(slow);
    EXPECT_FALSE(slow->ReadResponse(response));
    EXPECT_TRUE(slow->Cancel());
    // The second call finds the request already cancelled and answers false.
    EXPECT_FALSE(slow->Cancel());
    // The gate is still shut, so the request gets to idle through the cancel and not through a
    // reply.
    EXPECT_TRUE(m_host.PumpUntilIdle(*slow));
    EXPECT_TRUE(slow->ReadResponse(response));
    EXPECT_EQ(response.m_statusCode, 0);
    {
        // A handler that took the request is still waiting and would not return without this.
        // Setting the flag under the lock keeps the waiter from missing the change.
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
}

TEST_F(PlatformHttpRequestTest, DestroyingARequestInFlightWaitsRunningThePumps)
{
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> replied{false};
    PlatformHttpTestServer server(
        [&](const PlatformHttpTestServer::Request&)
        {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
            replied.store(true);
            return PlatformHttpTestServer::Reply(200, std::string(4000, 'x'));
        });
    // The reply is let through only once the waiting destructor has pumped
    // three times.
    m_host.m_onPendingWork = [&]
    {
        if (m_host.m_pendingWorkRuns.load() == 3)
        {
            std::lock_guard<std::mutex> lock(gate);
            open = true;
            opened.notify_all();
        }
    };
    // A raw pointer, and no pumping by the test itself: the three runs have to come from inside
    // Destroy.
    PlatformHttpRequest* request = PlatformHttpRequest::Create(0, Settings(server, "/held"));
    ASSERT_NE(request, nullptr);
    PlatformHttpRequest::Destroy(request);
    // Set by the handler once the gate is open, so true here shows that Destroy waited that long.
    EXPECT_TRUE(replied.load());
    EXPECT_GE(m_host.m_pendingWorkRuns.load(), 3);
    // The request finished its transfer before it was freed.
    EXPECT_EQ(m_host.CountLines("request /held completed in"), 1u);
    PlatformHttpRequest::Destroy(nullptr);
}

TEST_F(PlatformHttpRequestTest, CompletionLogGivesWholeSeconds)
{
    PlatformHttpTestServer server([](const PlatformHttpTestServer::Request&)
                                  { return PlatformHttpTestServer::Reply(200, "ok"); });
    PlatformHttpResponse response;
    ASSERT_TRUE(Run(Settings(server, "/timed"), response));
    // regex_match needs the whole line to fit, so a fraction such as 0.5 seconds would fail.
    const std::regex line(R"(0\|PlatformHttpRequest::ReportTime\|request /timed completed in [0-9]{1,3} seconds \(timeout=0\))");
    size_t matches = 0;
    for (const std::string& text : m_host.Lines())
        matches += std::regex_match(text, line) ? 1 : 0;
    EXPECT_EQ(matches, 1u);
}

TEST_F(PlatformHttpRequestTest, OverLongPathsHostsAndHeaderBlocksAreRefusedWithALog)
{
    PlatformHttpTestServer server([](const PlatformHttpTestServer::Request&)
                                  { return PlatformHttpTestServer::Reply(200, "ok"); });
    PlatformHttpResponse response;
    // The slash and kMaxPath - 1 letters give exactly kMaxPath characters, 511 by the log text
    // below; one more is refused.
    const std::string longestPath = "/" + std::string(PlatformHttpRequestSettings::kMaxPath - 1, 'p');
    ASSERT_TRUE(Run(Settings(server, longestPath), response));
    EXPECT_EQ(server.Requests().back().m_path, longestPath);

    m_host.ClearLines();
    EXPECT_EQ(PlatformHttpRequest::Create(0, Settings(server, longestPath + "p")), nullptr);
    EXPECT_EQ(m_host.CountLines("Path of 512 characters does not fit its 511-character buffer"), 1u);

    PlatformHttpRequestSettings settings = Settings(server, "/h");
    // The name with its colon and space takes 8 characters and the newline 1, leaving 8182 for the
    // value. One letter more, added further down, makes 8192, which is refused.
    settings.m_extraHeaders = "X-Long: " + std::string(8191 - 9, 'h') + "\n";
    ASSERT_EQ(settings.m_extraHeaders.size(), 8191u);
    ASSERT_TRUE(Run(settings, response));
    EXPECT_EQ(server.Requests().back().Header("X-Long").size(), 8191u - 9);
    settings.m_extraHeaders.insert(0, "h");
    m_host.ClearLines();
    EXPECT_EQ(PlatformHttpRequest::Create(0, settings), nullptr);
    EXPECT_EQ(m_host.CountLines("Header block of 8192 bytes does not fit its 8192-byte buffer"), 1u);

    // Fresh settings, so that the refusals below come from the host name and not from the long
    // header block.
    settings = Settings(server, "/h");
    settings.m_host = std::string(256, 'a');
    EXPECT_EQ(PlatformHttpRequest::Create(0, settings), nullptr);
    settings.m_host.clear();
    EXPECT_EQ(PlatformHttpRequest::Create(0, settings), nullptr);
    settings = Settings(server, "/h", -1);
    EXPECT_EQ(PlatformHttpRequest::Create(0, settings), nullptr);
    // Two were sent, the longest path and the longest header block; the refused ones did not reach
    // the server.
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(PlatformHttpRequestTest, FailedConnectionsEndIdleWithAnError)
{
    uint16_t closedPort = 0;
    {
        // Started to obtain a port, then closed at the end of the block so that nobody listens
        // there.
        PlatformHttpTestServer gone([](const PlatformHttpTestServer::Request&) { return std::string(); });
        closedPort = gone.Port();
    }
    PlatformHttpTestServer plain([](const PlatformHttpTestServer::Request&)
                                 { return PlatformHttpTestServer::Reply(200, "ok"); });
    struct
    {
        const char* m_name;
        std::string m_host;
        int32_t m_secure;
        const char* m_logged;
    } cases[] = {
        {"nobody listening", "127.0.0.1:" + std::to_string(closedPort), 0, "WINHTTP_CALLBACK_STATUS_REQUEST_ERROR"},
        // A secure request to a plain server fails its handshake.
        {"secure to a plain server", plain.Host(), 1, "failed:"},
    };
    for (const auto& failCase : cases)
    {
        SCOPED_TRACE(failCase.m_name);
        m_host.ClearLines();
        PlatformHttpRequestSettings settings = Settings(plain, "/x");
        settings.m_host = failCase.m_host;
        settings.m_secure = failCase.m_secure;
        PlatformHttpResponse response;
        ASSERT_TRUE(Run(settings, response));
        EXPECT_EQ(response.m_statusCode, 0);
        EXPECT_EQ(response.m_bodySize, 0u);
        EXPECT_FALSE(response.m_error.empty());
        EXPECT_GE(m_host.CountLines(failCase.m_logged), 1u);
        EXPECT_EQ(m_host.CountLines("request /x completed in"), 1u);
    }
    // Neither case got as far as an HTTP request on the plain server.
    EXPECT_EQ(plain.RequestCount(), 0u);
}
}  // namespace
