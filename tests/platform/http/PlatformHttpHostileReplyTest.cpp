/*
 * Sends GET requests to a local server that answers with broken, overlong or mutated replies, and
 * checks how the request ends. A test stores the raw reply with SetReply, and Run then sends the
 * request, pumps it to idle and reads the response. The server's handler returns the stored text,
 * so m_reply is shared with it under m_replyLock. A status code of 0 together with an error text
 * stands for a failed request.
 */
#include "platform/http/PlatformHttpRequest.h"

#include "tests/platform/PlatformFileMutator.h"
#include "tests/platform/http/PlatformHttpTestHost.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace
{
class PlatformHttpHostileReplyTest : public ::testing::Test
{
protected:
    PlatformHttpHostileReplyTest()
        : m_server(
              [this](const PlatformHttpTestServer::Request&)
              {
                  std::lock_guard<std::mutex> lock(m_replyLock);
                  return m_reply;
              })
    {
    }

    void SetReply(const std::string& reply)
    {
        std::lock_guard<std::mutex> lock(m_replyLock);
        m_reply = reply;
    }

    // Returns the request along with the response because m_body may point into it; the caller has
    // to keep it while reading the body.
    std::unique_ptr<PlatformHttpRequest> Run(PlatformHttpResponse& response)
    {
        PlatformHttpRequestSettings settings;
        settings.m_method = PlatformHttpRequestSettings::kMethodGet;
        settings.m_host = m_server.Host();
        settings.m_path = "/hostile";
        std::unique_ptr<PlatformHttpRequest> request(PlatformHttpRequest::Create(0, settings, true));
        EXPECT_TRUE(request);
        // EXPECT_TRUE does not leave the function, and the ASSERT macros need a void one, so the
        // null case returns by hand.
        if (!request)
            return nullptr;
        EXPECT_TRUE(m_host.PumpUntilIdle(*request));
        EXPECT_TRUE(request->ReadResponse(response));
        return request;
    }

    PlatformHttpTestHost m_host;
    std::mutex m_replyLock;
    std::string m_reply;
    // Last member, so it goes away before the lock and reply that its handler reads.
    PlatformHttpTestServer m_server;
};

TEST_F(PlatformHttpHostileReplyTest, BrokenRepliesEndTheRequestWithAClearError)
{
    // The junk case gives its length, 6 + 4 + 4 + 4 = 18, because its first byte is zero and a
    // plain literal would end there.
    const struct
    {
        const char* m_name;
        std::string m_reply;
    } cases[] = {
        {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'b')},
        {"length far beyond the body", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n" + std::string(3000, 'b')},
        {"cut inside the headers", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"binary junk", std::string("\x00\x01\x02\xff\xfe\x80junk\r\n\r\nmore", 18)},
        {"huge header line", "HTTP/1.1 200 OK\r\nX-Huge: " + std::string(300000, 'h') + "\r\n\r\nbody"},
        {"many header lines", "HTTP/1.1 200 OK\r\n" + std::string(20000, 'x') + ": 1\r\n" + std::string(50000, 'y') +
                                  ": 2\r\n\r\nbody"},
        {"unreadable length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nbody"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nbody"},
        {"header without colon", "HTTP/1.1 200 OK\r\nGarbage line\r\n\r\nbody"},
        {"nothing at all", ""},
    };
    for (const auto& hostile : cases)
    {
        SCOPED_TRACE(hostile.m_name);
        SetReply(hostile.m_reply);
        m_host.ClearLines();
        PlatformHttpResponse response;
        auto request = Run(response);
        ASSERT_TRUE(request);
        // The status is 0 even where a good status line came first, as in the cut body with 50 of
        // its 100 bytes.
        EXPECT_EQ(response.m_statusCode, 0);
        EXPECT_FALSE(response.m_error.empty());
        EXPECT_EQ(m_host.CountLines("request /hostile failed: "), 1u);
        // The completion line is logged for failures too, exactly once.
        EXPECT_EQ(m_host.CountLines("request /hostile completed in"), 1u);
        // No block bigger than the cap, whatever the reply announced.
        for (const std::string& line : m_host.Lines())
        {
            unsigned size = 0;
            const size_t at = line.find("Allocated ");
            if (at != std::string::npos && std::sscanf(line.c_str() + at, "Allocated %u bytes", &size) == 1)
            {
                // The announced 999999999999 bytes would break this bound of 16777216 if they were
                // taken at their word.
                EXPECT_LE(size, 16u * 1024u * 1024u);
            }
        }
    }
}

TEST_F(PlatformHttpHostileReplyTest, ABodyLongerThanItsLengthIsCutAtTheLength)
{
    SetReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more");
    PlatformHttpResponse response;
    auto request = Run(response);
    ASSERT_TRUE(request);
    EXPECT_EQ(response.m_statusCode, 200);
    // Stops here on a shorter body, as the next line reads five bytes.
    ASSERT_EQ(response.m_bodySize, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.m_body), 5), "hello");
}

// Mutated replies through the whole request: every one ends idle, either as
// a reply with a status or as a failure with an error text.
TEST_F(PlatformHttpHostileReplyTest, MutatedRepliesAlwaysEndTheRequest)
{
    const std::string seed = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\nContent-Type: application/json\r\n\r\n"
                             "{\"roomid\":\"109775240926642176\",\"x\":12}";
    PlatformFileMutator mutator(20261214u);
    for (uint32_t iteration = 0; iteration < 120; ++iteration)
    {
        // Starts again from the seed in each round, so mutations do not pile up.
        const std::vector<uint8_t> mutated =
            mutator.Mutate(std::vector<uint8_t>(seed.begin(), seed.end()), PlatformFileMutator::kNone);
        SetReply(std::string(mutated.begin(), mutated.end()));
        PlatformHttpResponse response;
        auto request = Run(response);
        ASSERT_TRUE(request) << iteration;
        if (response.m_statusCode == 0)
            EXPECT_FALSE(response.m_error.empty()) << iteration;
        else
            EXPECT_TRUE(response.m_error.empty()) << iteration << " " << response.m_error;
        // The body is part of what the server sent, so it cannot be longer than the whole reply.
        EXPECT_LE(response.m_bodySize, mutated.size());
    }
}
}  // namespace
