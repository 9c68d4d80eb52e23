/*
 * Sends object-store GETs through KyUtilAWS and hands callers either an installed downloader or
 * the built-in one.
 */
#include "platform/http/KyNetworkDownloader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/http/KyS3Settings.h"
#include "platform/http/KyUtilAWS.h"

namespace
{
KyNetworkDownloader s_storeDownloader;
// Not owned: whoever installs a downloader keeps it alive while callers may still hold the
// pointer.
std::atomic<KyNetworkDownloader*> s_installedDownloader{nullptr};
}  // namespace

std::unique_ptr<PlatformHttpRequest> KyNetworkDownloader::CreateAndSendDownloadS3Request(KyS3Settings& settings,
                                                                                         const char* key)
{
    return std::unique_ptr<PlatformHttpRequest>(
        KyUtilAWS::CreateAndSendS3Request(settings, KyUtilAWS::kMethodGet, key, nullptr, nullptr, 0,
                                          "KyNetworkDownloader::CreateAndSendDownloadS3Request"));
}

bool KyNetworkDownloader::IsRequestTimeTooSkewed(const PlatformHttpResponse& response)
{
    if (response.m_statusCode != 403 || response.m_body == nullptr)
        return false;
    static constexpr char kCode[] = "<Code>RequestTimeTooSkewed</Code>";
    const auto* begin = reinterpret_cast<const char*>(response.m_body);
    // The body is bounded by its size, so it needs no terminating zero; an empty body finds
    // nothing and gives false.
    const auto* end = begin + response.m_bodySize;
    return std::search(begin, end, kCode, kCode + std::strlen(kCode)) != end;
}

KyNetworkDownloader* KyNetworkDownloader::GetInstance()
{
    // Loaded once, so the null test and the returned value agree even when SetInstance runs in
    // between.
    KyNetworkDownloader* downloader = s_installedDownloader.load();
    return downloader != nullptr ? downloader : &s_storeDownloader;
}

void KyNetworkDownloader::SetInstance(KyNetworkDownloader* downloader) { s_installedDownloader.store(downloader); }
