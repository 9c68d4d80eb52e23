#include "platform/http/PlatformHttpRequest.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include "tests/platform/http/PlatformHttpTestHost.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

namespace
{
constexpr const char* kPlatformHttpTicketKey = "ticket-test-key";

std::string PlatformHttpTicketDecode(const std::string& text)
{
    std::string bytes(text.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0)
        return {};
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    bytes.resize(size_t(length) - padding);
    return bytes;
}

class PlatformHttpTicketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ky_ticket_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
        PlatformOnline::SetTicketKey(kPlatformHttpTicketKey);
        PlatformOnline::SetTicketRefused(false);
        PlatformOnline::SetLoggedOn(true);
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
    }

    void TearDown() override
    {
        // Answers still waiting free their call results here.
        m_host.RunPendingWork();
        PlatformOnline::Shutdown();
        PlatformOnline::SetLoggedOn(true);
        PlatformOnline::SetTicketKey("");
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        PlatformUtilNetworkDefs::SetTicketWaitLimitMs(PlatformUtilNetworkDefs::kTicketWaitLimitMs);
        std::filesystem::remove_all(m_folder);
    }

    PlatformHttpRequestSettings Settings(const std::string& path)
    {
        PlatformHttpRequestSettings settings;
        settings.m_method = PlatformHttpRequestSettings::kMethodGet;
        settings.m_host = m_server.Host();
        settings.m_path = path;
        settings.m_extraHeaders = "X-Caller: mine\n";
        return settings;
    }

    // A service request, pumped to its end.
    PlatformHttpTestServer::Request RunServiceRequest(const std::string& path)
    {
        std::unique_ptr<PlatformHttpRequest> request(
            PlatformHttpRequest::Create(PlatformOnline::GetLocalUserId(), Settings(path)));
        EXPECT_TRUE(request);
        if (!request)
            return {};
        EXPECT_TRUE(m_host.PumpUntilIdle(*request));
        PlatformHttpResponse response;
        EXPECT_TRUE(request->ReadResponse(response));
        EXPECT_EQ(response.m_statusCode, 200);
        for (const auto& got : m_server.Requests())
            if (got.m_path == path)
                return got;
        ADD_FAILURE() << "the service never saw " << path;
        return {};
    }

    PlatformHttpTestHost m_host;
    PlatformHttpTestServer m_server{[](const PlatformHttpTestServer::Request&)
                                    { return PlatformHttpTestServer::Reply(200, "{}"); }};
    std::string m_folder;
};

TEST_F(PlatformHttpTicketTest, ServiceRequestWaitsForTheTicketThenCarriesItAndTheDateAfterTheCallersHeaders)
{
    m_host.m_pumpOnline = false;
    std::unique_ptr<PlatformHttpRequest> request(
        PlatformHttpRequest::Create(PlatformOnline::GetLocalUserId(), Settings("/held")));
    ASSERT_TRUE(request);
    // Without the layer's pump the answer cannot arrive: the request is held.
    for (int i = 0; i < 20; ++i)
    {
        m_host.RunPendingWork();
        EXPECT_FALSE(request->IsIdle());
    }
    EXPECT_EQ(m_server.RequestCount(), 0u);
    m_host.m_pumpOnline = true;
    ASSERT_TRUE(m_host.PumpUntilIdle(*request));

    const PlatformHttpTestServer::Request got = m_server.Requests().at(0);
    EXPECT_EQ(got.CallerHeaderNames(), (std::vector<std::string>{"X-Caller", "X-ZQRN-eat", "Date"}));
    const std::string ticket = PlatformHttpTicketDecode(got.Header("X-ZQRN-eat"));
    uint64_t userId = 0;
    EXPECT_TRUE(PlatformOnline::VerifyEncryptedAppTicket(reinterpret_cast<const uint8_t*>(ticket.data()),
                                                         ticket.size(), kPlatformHttpTicketKey, &userId, nullptr));
    EXPECT_EQ(userId, PlatformOnline::GetLocalUserId());
    EXPECT_FALSE(PlatformOnline::VerifyEncryptedAppTicket(reinterpret_cast<const uint8_t*>(ticket.data()),
                                                          ticket.size(), "another key", nullptr, nullptr));
    EXPECT_TRUE(std::regex_match(got.Header("Date"),
                                 std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT)")))
        << got.Header("Date");
    // The ticket never reaches the log.
    for (const std::string& line : m_host.Lines())
        EXPECT_EQ(line.find(got.Header("X-ZQRN-eat")), std::string::npos) << line;

    // Later requests take the cached ticket at once.
    const PlatformHttpTestServer::Request second = RunServiceRequest("/second");
    EXPECT_EQ(second.Header("X-ZQRN-eat"), got.Header("X-ZQRN-eat"));
}

TEST_F(PlatformHttpTicketTest, OnceTheTicketIsRefusedServiceRequestsCarryOnlyTheDateAndLogEachTime)
{
    struct
    {
        const char* m_name;
        void (*m_refuse)();
        const char* m_logged;
    } cases[] = {
        {"switched off in the settings", [] { PlatformOnline::SetTicketRefused(true); },
         "Failed to get encrypted app ticket from Steam"},
        {"no key in the settings", [] { PlatformOnline::SetTicketKey(""); },
         "Failed to get encrypted app ticket from Steam"},
        // The layer takes no request (handle 0): no answer would ever come.
        {"request not taken", [] { PlatformOnline::SetLoggedOn(false); }, "did not take the encrypted app ticket"},
    };
    for (const auto& refusal : cases)
    {
        SCOPED_TRACE(refusal.m_name);
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        refusal.m_refuse();
        m_host.ClearLines();
        for (const char* path : {"/first", "/again"})
        {
            const PlatformHttpTestServer::Request got = RunServiceRequest(std::string(path) + refusal.m_name[0]);
            EXPECT_EQ(got.CallerHeaderNames(), (std::vector<std::string>{"X-Caller", "Date"}));
        }
        EXPECT_EQ(m_host.CountLines("Failed to get encrypted app ticket from Steam. The service will fail to "
                                    "authorize this request"),
                  2u);
        EXPECT_GE(m_host.CountLines(refusal.m_logged), 1u);
        PlatformOnline::SetTicketRefused(false);
        PlatformOnline::SetTicketKey(kPlatformHttpTicketKey);
        PlatformOnline::SetLoggedOn(true);
    }
}

TEST_F(PlatformHttpTicketTest, TheTicketWaitIsBounded)
{
    // The layer's answer is never pumped: the wait ends at its limit, the
    // request ends unsent and its destructor returns.
    PlatformUtilNetworkDefs::SetTicketWaitLimitMs(100);
    m_host.m_pumpOnline = false;
    PlatformHttpRequest* request = PlatformHttpRequest::Create(PlatformOnline::GetLocalUserId(), Settings("/never"));
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(m_host.PumpUntilIdle(*request));
    PlatformHttpResponse response;
    EXPECT_TRUE(request->ReadResponse(response));
    EXPECT_EQ(response.m_statusCode, 0);
    EXPECT_FALSE(response.m_error.empty());
    PlatformHttpRequest::Destroy(request);
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(m_host.CountLines("No encrypted app ticket arrived within 100 ms; request /never is not sent"), 1u);
    EXPECT_EQ(PlatformUtilNetworkDefs::kTicketWaitLimitMs, 10000u);
    m_host.m_pumpOnline = true;
}

// A service request that could never go out (no host configured, a path or
// method that does not fit) is refused at once: it does not first wait for a
// ticket on the job queue.
TEST_F(PlatformHttpTicketTest, ARequestThatCannotGoOutIsRefusedBeforeAnyTicketWait)
{
    const struct
    {
        const char* what;
        std::string host;
        std::string path;
        int32_t method;
        const char* line;
    } cases[] = {
        {"no host", "", "/q", PlatformHttpRequestSettings::kMethodGet, "Host name of 0 characters"},
        {"a long path", m_server.Host(), "/" + std::string(PlatformHttpRequestSettings::kMaxPath, 'p'),
         PlatformHttpRequestSettings::kMethodGet, "Path of "},
        {"an unknown method", m_server.Host(), "/q", 9, "Unknown request method 9"},
    };
    for (const auto& c : cases)
    {
        PlatformHttpRequestSettings settings = Settings(c.path);
        settings.m_host = c.host;
        settings.m_method = c.method;
        EXPECT_EQ(PlatformHttpRequest::Create(PlatformOnline::GetLocalUserId(), settings), nullptr) << c.what;
        EXPECT_EQ(m_host.CountLines(c.line), 1u) << c.what;
    }
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(PlatformHttpTicketTest, ServiceRequestsNeedAJobQueue)
{
    m_host.m_hasQueue = false;
    EXPECT_EQ(PlatformHttpRequest::Create(PlatformOnline::GetLocalUserId(), Settings("/q")), nullptr);
    EXPECT_EQ(m_host.CountLines("Cannot create async resource creator to request a steam encrypted app ticket"), 1u);
    // Other requests do not.
    std::unique_ptr<PlatformHttpRequest> request(PlatformHttpRequest::Create(0, Settings("/plain")));
    ASSERT_TRUE(request);
    EXPECT_TRUE(m_host.PumpUntilIdle(*request));
}

TEST_F(PlatformHttpTicketTest, TheCacheAnswersPendingThenTheTicketUntilCleared)
{
    uint8_t* bytes = nullptr;
    uint32_t count = 7;
    EXPECT_FALSE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(PlatformUtilNetworkDefs::RequestEncryptedAppTicket());
    EXPECT_FALSE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    m_host.RunPendingWork();
    ASSERT_TRUE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    EXPECT_EQ(count, PlatformOnline::kTicketSize);
    delete[] bytes;
    PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
    EXPECT_FALSE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));

    PlatformOnline::Shutdown();
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_FALSE(PlatformUtilNetworkDefs::RequestEncryptedAppTicket());
}

TEST(PlatformHttpDateTest, DatesUseEnglishNamesAndTheRfc1123Form)
{
    char text[PlatformUtilNetworkDefs::kHttpDateMaxLength + 2];
    ASSERT_TRUE(PlatformUtilNetworkDefs::FormatHttpDate(784111777, text, sizeof(text)));
    EXPECT_STREQ(text, "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(PlatformUtilNetworkDefs::FormatHttpDate(951782400, text, sizeof(text)));
    EXPECT_STREQ(text, "Tue, 29 Feb 2000 00:00:00 GMT");
    EXPECT_FALSE(PlatformUtilNetworkDefs::FormatHttpDate(784111777, text, 10));
    EXPECT_TRUE(PlatformUtilNetworkDefs::GetCurrentHttpDate(text, sizeof(text)));

    const struct
    {
        const char* m_name;
        int32_t m_month;
    } months[] = {{"Jan", 1}, {"Feb", 2}, {"Jun", 6}, {"Dec", 12}, {"jan", -1}, {"JAN", -1},
                  {"Janu", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& month : months)
        EXPECT_EQ(PlatformUtilNetworkDefs::GetMonthFromName(month.m_name), month.m_month)
            << (month.m_name ? month.m_name : "null");
}
}  // namespace
