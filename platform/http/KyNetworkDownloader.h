#pragma once

#include <memory>

#include "platform/http/PlatformHttpRequest.h"

struct KyS3Settings;

// Sends signed object-store downloads (GET). It keeps no state, so workers and
// the game thread share the one instance; tests install a double of their own.
class KyNetworkDownloader
{
public:
    virtual ~KyNetworkDownloader() = default;

    // Starts a GET of the object under key at the endpoint the settings name
    // and clears their secret; the reply's body is the object. Null when no
    // request could be made.
    virtual std::unique_ptr<PlatformHttpRequest> CreateAndSendDownloadS3Request(KyS3Settings& settings,
                                                                                const char* key);

    // True when the store refused a request because the request's time was
    // too far from its own clock: status 403 with that error code in the body.
    static bool IsRequestTimeTooSkewed(const PlatformHttpResponse& response);

    // The installed downloader (the object-store client when none was installed).
    static KyNetworkDownloader* GetInstance();
    // Installs a downloader (not owned; null puts the object-store client back).
    static void SetInstance(KyNetworkDownloader* downloader);
};
