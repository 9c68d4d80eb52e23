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
#include "tests/platform/http/KyTestObjectStore.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

using KyObjectStoreTest::TestObjectStore;

namespace
{
// The body text must outlive the record, which only points at it.
PlatformHttpResponse SkewResponse(int32_t status, const std::string& body)
{
    PlatformHttpResponse response;
    response.m_statusCode = status;
    // An empty body becomes a null pointer with size 0, so the last check below also covers a
    // response with no body at all.
    response.m_body = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    response.m_bodySize = uint32_t(body.size());
    return response;
}

TEST(KyNetworkDownloaderTest, TimeSkewIsA403WithItsErrorCode)
{
    const std::string skew = "<Error><Code>RequestTimeTooSkewed</Code><Message>late</Message></Error>";
    // The temporary string made for the body lives until the end of this whole expression, long
    // enough for the check to read it through the response's pointer.
    EXPECT_TRUE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, skew)));
    // Status and code must both match: the same body under 400 is not a skew, nor is a 403 with
    // another code or with the code cut short.
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(400, skew)));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, "<Code>AccessDenied</Code>")));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, "<Code>RequestTimeTooSkew")));
    EXPECT_FALSE(KyNetworkDownloader::IsRequestTimeTooSkewed(SkewResponse(403, "")));
}

// Builds a full settings record for the given host. Signing a request empties the secret in the
// record it is given, so tests call this again before each request that should succeed.
KyS3Settings DummySettings(const std::string& host)
{
    KyS3Settings settings;
    settings.m_host = host;
    settings.m_bucket = "bucket";
    settings.m_accessKeyId = "AKIDEXAMPLEAKIDEXAMP";
    // Must stay the same text as the secret the fixture's store is built with, or the store
    // refuses every request signed from these settings.
    settings.m_secretAccessKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    settings.m_region = "eu-west-2";
    settings.m_secure = false;
    return settings;
}

TEST(KyUtilAWSTest, SignedHeadersAndScopeFollowTheMethodAndContentType)
{
    const KyS3Settings settings = DummySettings("store.example");
    // The signature scope checked below takes its day from this header text, rewritten as eight
    // digits in year, month, day order.
    const char* date = "Tue, 15 Dec 2026 06:30:00 GMT";
    const struct
    {
        int32_t m_method;
        const char* m_contentType;
        // The header list expected in the signature. A content type is signed for a PUT that has
        // one; a GET leaves it out even when one is passed.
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
        // Every case passes the same three-byte body, so a difference in the resulting hash comes
        // from the method alone.
        ASSERT_TRUE(KyUtilAWS::GetS3AuthorizationHeaderV4(settings, c.m_method, c.m_contentType, date, "/bucket/k",
                                                          "abc", 3, authorization, hash));
        // The name in front and the comma behind make this an exact match of the list. Without
        // them, the short list would also be found inside the one that begins with the content
        // type.
        EXPECT_NE(authorization.find(std::string("SignedHeaders=") + c.m_signed + ","), std::string::npos)
            << authorization;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the header begins with the text.
        EXPECT_EQ(authorization.rfind("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLEAKIDEXAMP/20261215/eu-west-2/s3/"
                                      "aws4_request, ",
                                      0),
                  0u);
        // An HMAC-SHA256 value is 32 bytes, hence 64 lowercase hex digits, and the end anchor
        // rules out anything after them.
        EXPECT_TRUE(std::regex_search(authorization, std::regex("Signature=[0-9a-f]{64}$")));
        // A GET hashes no body whatever it is given.
        EXPECT_EQ(hash, c.m_method == KyUtilAWS::kMethodGet
                            ? "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                            : "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

TEST(KyUtilAWSTest, OtherMethodsAndUnreadableDatesAreRefusedWithTheOutputsUntouched)
{
    // Created before the calls so that the message logged for the refused method can be counted at
    // the end.
    PlatformHttpTestHost host;
    const KyS3Settings settings = DummySettings("store.example");
    // Both outputs start with a marker text, so a refusal that cleared or partly filled them would
    // be seen.
    std::string authorization = "kept";
    std::string hash = "kept";
    EXPECT_FALSE(KyUtilAWS::GetS3AuthorizationHeaderV4(settings, 2, nullptr, "Tue, 15 Dec 2026 06:30:00 GMT", "/",
                                                       nullptr, 0, authorization, hash));
    // The method is valid here but the month name is not, so the date alone causes the refusal. It
    // does not log the method message, whose count stays at 1.
    EXPECT_FALSE(KyUtilAWS::GetS3AuthorizationHeaderV4(settings, KyUtilAWS::kMethodGet, nullptr,
                                                       "Tue, 15 Dex 2026 06:30:00 GMT", "/", nullptr, 0,
                                                       authorization, hash));
    EXPECT_EQ(authorization, "kept");
    EXPECT_EQ(hash, "kept");
    EXPECT_EQ(host.CountLines("Only GET and PUT are currently handled"), 1u);
}

TEST(KyUtilAWSTest, PathsEncodeEverythingButUnreservedBytesAndTheKeysSlashes)
{
    // The slashes inside the key stay as separators, while the space becomes %20 and the plus
    // becomes %2B. Underscores and dots pass through unchanged.
    EXPECT_EQ(KyUtilAWS::BuildS3Path("bucket", "override_3/a b/c+d.zip"), "/bucket/override_3/a%20b/c%2Bd.zip");
    // With no bucket the path starts with one slash, not with an empty segment and a second slash.
    EXPECT_EQ(KyUtilAWS::BuildS3Path("", "players_v2.json"), "/players_v2.json");
}

// Gives each test its own host to pump requests and its own store to answer them, so stored
// objects and log lines do not carry over.
class KyObjectStoreRequestTest : public ::testing::Test
{
protected:
    // Runs a request to its end and returns the response. The request is handed to the caller's
    // owner, since the response only points at its body and the request should outlive its use.
    // Passing the same owner again destroys the previous request, so finish with the earlier
    // response first.
    PlatformHttpResponse Run(PlatformHttpRequest* made, std::unique_ptr<PlatformHttpRequest>& owner)
    {
        owner.reset(made);
        PlatformHttpResponse response;
        // A null request is not reported here; the caller gets a default response, and its own
        // status check has to catch it.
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
    // Copies the latest request the store received, to check the headers as they arrived and not
    // as the client meant to send them.
    const PlatformHttpTestServer::Request sent = m_store.Requests().back();
    EXPECT_EQ(sent.Header("Content-Type"), "text/plain");
    EXPECT_NE(sent.Header("Authorization").find("SignedHeaders=content-type;host;x-amz-content-sha256,"),
              std::string::npos);

    // The upload emptied the secret in this record, so it is rebuilt before the download is
    // signed.
    settings = DummySettings(m_store.Host());
    std::unique_ptr<PlatformHttpRequest> get;
    // The downloader returns an owning pointer and the helper takes a raw one, so ownership is
    // released here and picked up again inside it.
    const PlatformHttpResponse getResponse =
        Run(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(settings, "metrics/sessions-1.zip").release(),
            get);
    EXPECT_EQ(getResponse.m_statusCode, 200);
    // The body is rebuilt from pointer and size, because nothing here promises a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(getResponse.m_body), getResponse.m_bodySize), body);
}

TEST_F(KyObjectStoreRequestTest, AWrongSecretOrAReusedRecordIsRefusedByTheStore)
{
    // The object exists before any request, so the 403 answers below come from the signature and
    // not from a missing key.
    m_store.Put("/bucket/players_v2.json", "{}");
    KyS3Settings wrong = DummySettings(m_store.Host());
    wrong.m_secretAccessKey = "not-the-secret";
    std::unique_ptr<PlatformHttpRequest> request;
    EXPECT_EQ(Run(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(wrong, "players_v2.json").release(),
                  request)
                  .m_statusCode,
              403);

    // A fresh record with the right secret succeeds once. The next call passes the same record,
    // whose secret that first request has emptied.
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
    // Here the record ends up with no endpoint to send to, and the upload answers with null
    // instead of a request.
    KyS3Settings::InitUploadEndpoint(none);
    EXPECT_EQ(KyNetworkUploader::GetInstance()->CreateAndSendUploadS3Request(none, "k", "text/plain", "x", 1), nullptr);
    KyS3Settings noBucket = DummySettings("localhost");
    noBucket.m_bucket.clear();
    EXPECT_EQ(KyNetworkDownloader::GetInstance()->CreateAndSendDownloadS3Request(noBucket, "k"), nullptr);
    // The secret is cleared even though no request was made, so a record cannot be corrected and
    // reused without setting the secret again.
    EXPECT_TRUE(noBucket.m_secretAccessKey.empty());
    EXPECT_EQ(m_host.CountLines("Failed to extract bucket name from localhost"), 1u);
}
}  // namespace
