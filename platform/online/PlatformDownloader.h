#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/PlatformHttpRequest.h"

// Where and as whom an object-store download is made. Filled at run time from
// a settings file: no host, bucket or credential is built into the program.
struct KyS3EndpointConfig
{
    std::string m_hostName;
    std::string m_bucket;
    std::string m_region;
    std::string m_accessKeyId;
    std::string m_secretKey;
};

// Sends object-store downloads. The process has one downloader; tests install
// a local fake. The stand-in installed by default sends nothing: every request
// is refused (signed object-store requests are not made yet).
class PlatformDownloader
{
public:
    virtual ~PlatformDownloader() = default;

    // Starts a GET of the object under key at the endpoint; null when no
    // request could be made.
    virtual std::unique_ptr<PlatformHttpRequest> CreateAndSendDownloadS3Request(const KyS3EndpointConfig& endpoint,
                                                                                const char* key) = 0;

    // True when the store refused a request because the request's time was
    // too far from its own clock: status 403 with that error code in the body.
    static bool IsRequestTimeTooSkewed(const PlatformHttpResponse& response);

    // The installed downloader (the refusing stand-in when none was installed).
    static PlatformDownloader* GetInstance();
    // Installs a downloader (not owned; null puts the stand-in back).
    static void SetInstance(PlatformDownloader* downloader);
};
