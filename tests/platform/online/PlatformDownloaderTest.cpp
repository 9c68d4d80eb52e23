#include "platform/online/PlatformDownloader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The body text must outlive the record, which only points at it.
PlatformHttpResponse Response(int32_t status, const std::string& body)
{
    PlatformHttpResponse response;
    response.m_statusCode = status;
    // An empty body becomes a null pointer with size 0, the case that the last check of the skew
    // test passes in.
    response.m_body = body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(body.data());
    response.m_bodySize = uint32_t(body.size());
    return response;
}

TEST(PlatformDownloaderTest, TimeSkewIsA403WithItsErrorCode)
{
    const std::string skew = "<Error><Code>RequestTimeTooSkewed</Code><Message>late</Message></Error>";
    EXPECT_TRUE(PlatformDownloader::IsRequestTimeTooSkewed(Response(403, skew)));
    EXPECT_FALSE(PlatformDownloader::IsRequestTimeTooSkewed(Response(400, skew)));
    EXPECT_FALSE(PlatformDownloader::IsRequestTimeTooSkewed(Response(403, "<Code>AccessDenied</Code>")));
    // The code here is two letters short, so a mere prefix of the name must not match.
    EXPECT_FALSE(PlatformDownloader::IsRequestTimeTooSkewed(Response(403, "<Code>RequestTimeTooSkew")));
    EXPECT_FALSE(PlatformDownloader::IsRequestTimeTooSkewed(Response(403, "")));
}

class RecordingDownloader : public PlatformDownloader
{
public:
    std::unique_ptr<PlatformHttpRequest> CreateAndSendDownloadS3Request(const KyS3EndpointConfig&,
                                                                        const char* key) override
    {
        m_lastKey = key;
        return nullptr;
    }
    std::string m_lastKey;
};

TEST(PlatformDownloaderTest, StandInRefusesUntilADownloaderIsInstalled)
{
    KyS3EndpointConfig endpoint;
    endpoint.m_hostName = "store.example";
    PlatformDownloader* standIn = PlatformDownloader::GetInstance();
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->CreateAndSendDownloadS3Request(endpoint, "key"), nullptr);

    RecordingDownloader fake;
    PlatformDownloader::SetInstance(&fake);
    EXPECT_EQ(PlatformDownloader::GetInstance(), &fake);
    PlatformDownloader::GetInstance()->CreateAndSendDownloadS3Request(endpoint, "a/b");
    EXPECT_EQ(fake.m_lastKey, "a/b");
    // The shared pointer has to be reset before fake leaves scope. The checks since the install
    // are EXPECT, which does not return early, so this line runs even when one fails.
    PlatformDownloader::SetInstance(nullptr);
    EXPECT_EQ(PlatformDownloader::GetInstance(), standIn);
}
}  // namespace
