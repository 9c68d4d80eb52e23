// Signed object-store requests: the signature, and uploads and downloads
// against a small object store on 127.0.0.1 that checks every signature.
#include "platform/http/KyNetworkDownloader.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>
#include <mutex>
#include <regex>
#include <string>

#include "platform/http/KyNetworkUploader.h"
#include "platform/http/KyS3Settings.h"
#include "platform/http/KyUtilAWS.h"
#include "tests/platform/http/PlatformHttpTestHost.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

namespace
{
// The body text must outlive the record, which only points at it.
PlatformHttpResponse SkewResponse(int32_t status, const std::string& body)
{
    PlatformHttpResponse response;
    response.m_statusCode = status;
    response.m_body = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    response.m_bodySize = uint32_t(body.size());
    return response;
}

TEST(KyNetworkDownloaderTest, TimeSkewIsA403WithItsErrorCode)
{
    const std::string skew = "<Error><Code>RequestTimeTooSkewed</Code><Message>late</Message></Error>";
    EXPECT_TRUE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, skew)));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(400, skew)));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, "<Code>AccessDenied</Code>")));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, "<Code>RequestTimeTooSkew")));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, "")));
}

KyS3Settings DummySettings(const std::string& host)
{
    KyS3Settings settings;
    settings.m_host = host;
    settings.m_bucket = "bucket";
    settings.m_accessKeyId = "AKIDEXAMPLEAKIDEXAMP";
    settings.m_secretAccessKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    settings.m_region = "eu-west-2";
    settings.m_secure = false;
    return settings;
}

TEST(KyUtilAWSTest, SignedHeadersAndScopeFollowTheMethodAndContentType)
{
    const KyS3Settings settings = DummySettings("store.example");
    const char* date = "Tue, 15 Dec 2026 06:30:00 GMT";
    const struct
    {
        int32_t m_method;
        const char* m_contentType;
        const char* m_signed;
    } cases[] = {
        {KyUtilAWS::kMethodGet, nullptr, "host;x-amz-content-sha256"},
        {KyUtilAWS::kMethodGet, "text/plain", "host;x-amz-content-sha256"},
        {KyUtilAWS::kMethodPut, nullptr, "host;x-amz-content-sha256"},
        {KyUtilAWS::kMethodPut, "text/plain", "content-type;host;x-amz-content-sha256"},
    };
    for (const auto& c : cases)
    {
        std::string authorization;
        std::string hash;
        ASSERT_TRUE(KyUtilAWS::GetS3AuthorizationHeaderV4(settings, c.m_method, c.m_contentType, date, "/bucket/k",
                                                          "abc", 3, authorization, hash));
        EXPECT_NE(authorization.find(std::string("SignedHeaders=") + c.m_signed + ","), std::string::npos)
            << authorization;
        EXPECT_EQ(authorization.rfind("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLEAKIDEXAMP/20261215/eu-west-2/s3/"
                                      "aws4_request, ",
                                      0),
                  0u);
        EXPECT_TRUE(std::regex_search(authorization, std::regex("Signature=[0-9a-f]{64}$")));
        // A GET hashes no body whatever it is given.
        EXPECT_EQ(hash, c.m_method == KyUtilAWS::kMethodGet
                            ? "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                            : "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

TEST(KyUtilAWSTest, OtherMethodsAndUnreadableDatesAreRefusedWithTheOutputsUntouched)
{
    PlatformHttpTestHost host;
    const KyS3Settings settings = DummySettings("store.example");
    std::string authorization = "kept";
    std::string hash = "kept";
    EXPECT_FALSE(KyUtilAWS::GetS3AuthorizationHeaderV4(settings, 2, nullptr, "Tue, 15 Dec 2026 06:30:00 GMT", "/",
                                                       nullptr, 0, authorization, hash));
    EXPECT_FALSE(KyUtilAWS::GetS3AuthorizationHeaderV4(settings, KyUtilAWS::kMethodGet, nullptr,
                                                       "Tue, 15 Dex 2026 06:30:00 GMT", "/", nullptr, 0,
                                                       authorization, hash));
    EXPECT_EQ(authorization, "kept");
    EXPECT_EQ(hash, "kept");
    EXPECT_EQ(host.CountLines("Only GET and PUT are currently handled"), 1u);
}

TEST(KyUtilAWSTest, PathsEncodeEverythingButUnreservedBytesAndTheKeysSlashes)
{
    EXPECT_EQ(KyUtilAWS::BuildS3Path("bucket", "override_3/a b/c+d.zip"), "/bucket/override_3/a%20b/c%2Bd.zip");
    EXPECT_EQ(KyUtilAWS::BuildS3Path("", "players_v2.json"), "/players_v2.json");
}

// --- A local object store ---------------------------------------------------

std::string StoreHex(const unsigned char* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string StoreSha256(const std::string& text)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return StoreHex(digest, sizeof(digest));
}

std::string StoreHmac(const std::string& key, const std::string& text)
{
    unsigned char digest[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Keeps objects by path and answers as an object store would: every request
// must carry a valid signature over the headers it names, computed from the
// Date header's time, with a body matching its declared hash.
class TestObjectStore
{
public:
    explicit TestObjectStore(std::string secret)
        : m_secret(std::move(secret)), m_server([this](const PlatformHttpTestServer::Request& r) { return Handle(r); })
    {
    }

    std::string Host() const { return m_server.Host(); }
    std::vector<PlatformHttpTestServer::Request> Requests() { return m_server.Requests(); }
    std::string Object(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_objects[path];
    }
    void Put(const std::string& path, const std::string& body)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_objects[path] = body;
    }

private:
    std::string Handle(const PlatformHttpTestServer::Request& request)
    {
        if (!SignatureHolds(request))
            return PlatformHttpTestServer::Reply(403, "<Error><Code>SignatureDoesNotMatch</Code></Error>");
        std::lock_guard<std::mutex> guard(m_lock);
        if (request.m_method == "PUT")
        {
            m_objects[request.m_path] = request.m_body;
            return PlatformHttpTestServer::Reply(200, "");
        }
        auto found = m_objects.find(request.m_path);
        return found != m_objects.end() ? PlatformHttpTestServer::Reply(200, found->second)
                                        : PlatformHttpTestServer::Reply(404, "<Error><Code>NoSuchKey</Code></Error>");
    }

    bool SignatureHolds(const PlatformHttpTestServer::Request& request) const
    {
        std::smatch match;
        const std::string authorization = request.Header("Authorization");
        static const std::regex kPattern(
            "AWS4-HMAC-SHA256 Credential=([^/]+)/(\\d{8})/([^/]+)/s3/aws4_request, SignedHeaders=([a-z0-9;-]+), "
            "Signature=([0-9a-f]{64})");
        if (!std::regex_match(authorization, match, kPattern))
            return false;
        const std::string stamp = match[2];
        const std::string region = match[3];
        const std::string signedHeaders = match[4];
        const std::string hash = request.Header("x-amz-content-sha256");
        if (hash != StoreSha256(request.m_body))
            return false;
        // The request time from the Date header, as eight digits, "T", six digits and "Z".
        char day[4];
        char month[4];
        int dayOfMonth = 0;
        int year = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        if (std::sscanf(request.Header("Date").c_str(), "%3s, %d %3s %d %d:%d:%d", day, &dayOfMonth, month, &year,
                        &hour, &minute, &second) != 7)
            return false;
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        int monthNumber = 0;
        for (int i = 0; i < 12; ++i)
            if (std::string(kMonths[i]) == month)
                monthNumber = i + 1;
        char time[32];
        std::snprintf(time, sizeof(time), "%04d%02d%02dT%02d%02d%02dZ", year, monthNumber, dayOfMonth, hour, minute,
                      second);
        if (std::string(time).substr(0, 8) != stamp)
            return false;
        std::string canonicalHeaders;
        std::string rest = signedHeaders + ";";
        for (size_t at = rest.find(';'); at != std::string::npos; at = rest.find(';'))
        {
            const std::string name = rest.substr(0, at);
            rest.erase(0, at + 1);
            if (!request.HasHeader(name.c_str()))
                return false;
            canonicalHeaders += name + ":" + request.Header(name.c_str()) + "\n";
        }
        const std::string canonical = request.m_method + "\n" + request.m_path + "\n\n" + canonicalHeaders + "\n" +
                                      signedHeaders + "\n" + hash;
        const std::string toSign = "AWS4-HMAC-SHA256\n" + std::string(time) + "\n" + stamp + "/" + region +
                                   "/s3/aws4_request\n" + StoreSha256(canonical);
        std::string key = StoreHmac("AWS4" + m_secret, stamp);
        key = StoreHmac(key, region);
        key = StoreHmac(key, "s3");
        key = StoreHmac(key, "aws4_request");
        const std::string expected = StoreHmac(key, toSign);
        return match[5] == StoreHex(reinterpret_cast<const unsigned char*>(expected.data()), expected.size());
    }

    std::string m_secret;
    std::mutex m_lock;
    std::map<std::string, std::string> m_objects;
    PlatformHttpTestServer m_server;
};

class KyObjectStoreRequestTest : public ::testing::Test
{
protected:
    PlatformHttpResponse Run(PlatformHttpRequest* made, std::unique_ptr<PlatformHttpRequest>& owner)
    {
        owner.reset(made);
        PlatformHttpResponse response;
        if (owner != nullptr)
        {
            EXPECT_TRUE(m_host.PumpUntilIdle(*owner));
            EXPECT_TRUE(owner->ReadResponse(response));
        }
        return response;
    }

    PlatformHttpTestHost m_host;
    TestObjectStore m_store{"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
};

TEST_F(KyObjectStoreRequestTest, AnUploadedObjectComesBackSignedBothWays)
{
    const std::string body = "=== v26\nsessions,1.500000\n";
    KyS3Settings settings = DummySettings(m_store.Host());
    std::unique_ptr<PlatformHttpRequest> put;
    const PlatformHttpResponse putResponse =
        Run(KyNetworkUploader::GetInstance()->CreateAndSendUploadS3Request(settings, "metrics/sessions-1.zip",
                                                                          "text/plain", body.data(),
                                                                          int32_t(body.size())),
            put);
    EXPECT_EQ(putResponse.m_statusCode, 200);
    EXPECT_TRUE(settings.m_secretAccessKey.empty()) << "a signed request clears the caller's secret";
    EXPECT_EQ(m_store.Object("/bucket/metrics/sessions-1.zip"), body);
    const PlatformHttpTestServer::Request sent = m_store.Requests().back();
    EXPECT_EQ(sent.Header("Content-Type"), "text/plain");
    EXPECT_NE(sent.Header("Authorization").find("SignedHeaders=content-type;host;x-amz-content-sha256,"),
              std::string::npos);

    settings = DummySettings(m_store.Host());
    std::unique_ptr<PlatformHttpRequest> get;
    const PlatformHttpResponse getResponse =
        Run(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(settings, "metrics/sessions-1.zip").release(),
            get);
    EXPECT_EQ(getResponse.m_statusCode, 200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(getResponse.m_body), getResponse.m_bodySize), body);
}

TEST_F(KyObjectStoreRequestTest, AWrongSecretOrAReusedRecordIsRefusedByTheStore)
{
    m_store.Put("/bucket/players_v2.json", "{}");
    KyS3Settings wrong = DummySettings(m_store.Host());
    wrong.m_secretAccessKey = "not-the-secret";
    std::unique_ptr<PlatformHttpRequest> request;
    EXPECT_EQ(Run(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(wrong, "players_v2.json").release(),
                  request)
                  .m_statusCode,
              403);

    KyS3Settings settings = DummySettings(m_store.Host());
    EXPECT_EQ(Run(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(settings, "players_v2.json").release(),
                  request)
                  .m_statusCode,
              200);
    EXPECT_EQ(Run(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(settings, "players_v2.json").release(),
                  request)
                  .m_statusCode,
              403)
        << "the second request of a record is signed with an empty secret";
}

TEST_F(KyObjectStoreRequestTest, NoEndpointOrNoBucketMakesNoRequest)
{
    KyS3Settings none;
    KyS3Settings::InitUploadEndpoint(none);
    EXPECT_EQ(KyNetworkUploader::GetInstance()->CreateAndSendUploadS3Request(none, "k", "text/plain", "x", 1), nullptr);
    KyS3Settings noBucket = DummySettings("localhost");
    noBucket.m_bucket.clear();
    EXPECT_EQ(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(noBucket, "k"), nullptr);
    EXPECT_TRUE(noBucket.m_secretAccessKey.empty());
    EXPECT_EQ(m_host.CountLines("Failed to extract bucket name from localhost"), 1u);
}
}  // namespace
