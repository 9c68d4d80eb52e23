/*
 * Sends object-store PUTs through KyUtilAWS from one shared uploader that is created on first use
 * without a lock.
 */
#include "platform/http/KyNetworkUploader.h"

#include <atomic>

#include "platform/http/KyS3Settings.h"
#include "platform/http/KyUtilAWS.h"

namespace
{
std::atomic<KyNetworkUploader*> s_uploader{nullptr};
}  // namespace

PlatformHttpRequest* KyNetworkUploader::CreateAndSendUploadS3Request(KyS3Settings& settings, const char* key,
                                                                     const char* contentType, const void* body,
                                                                     int32_t bodyLength)
{
    return KyUtilAWS::CreateAndSendS3Request(settings, KyUtilAWS::kMethodPut, key, contentType, body, bodyLength,
                                             "KyNetworkUploader::CreateAndSendUploadS3Request");
}

KyNetworkUploader* KyNetworkUploader::GetInstance()
{
    KyNetworkUploader* uploader = s_uploader.load();
    if (uploader == nullptr)
    {
        auto* made = new KyNetworkUploader();
        // When two threads both find null, one exchange wins. The loser's call fails and loads the
        // winner's pointer into uploader, so it deletes its own object and returns the shared one.
        if (s_uploader.compare_exchange_strong(uploader, made))
            return made;
        delete made;
    }
    return uploader;
}

// The pointer is taken out before the delete, so a second call deletes null, which does nothing.
void KyNetworkUploader::DestroyInstance() { delete s_uploader.exchange(nullptr); }
