#pragma once

#include <cstdint>

class PlatformHttpRequest;
struct KyS3Settings;

// Sends signed object-store uploads (PUT): metrics, surveys and feedback. It
// keeps no state, so workers and the game thread share the one instance.
class KyNetworkUploader
{
public:
    virtual ~KyNetworkUploader() = default;

    // Starts a PUT of the body to the object under key at the endpoint the
    // settings name and clears their secret. The body stays the caller's until
    // the request is idle; the caller owns the request (null when none could
    // be made) and treats status 200 as success.
    PlatformHttpRequest* CreateAndSendUploadS3Request(KyS3Settings& settings, const char* key, const char* contentType,
                                                      const void* body, int32_t bodyLength);

    static KyNetworkUploader* GetInstance();
    static void DestroyInstance();
};
