/*
 * Holds the process-wide downloader and recognises one S3 error reply. GetInstance returns the one
 * SetInstance stored, or else a null downloader, so its result is never null.
 */
#include "platform/online/PlatformDownloader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Refuses every request: this platform has no object-store client yet.
class PlatformNullDownloader : public PlatformDownloader
{
public:
    std::unique_ptr<PlatformHttpRequest> CreateAndSendDownloadS3Request(const KyS3EndpointConfig&,
                                                                        const char*) override
    {
        return nullptr;
    }
};

PlatformNullDownloader s_nullDownloader;
std::atomic<PlatformDownloader*> s_installed{nullptr};
}  // namespace

bool PlatformDownloader::IsRequestTimeTooSkewed(const PlatformHttpResponse& response)
{
    if (response.m_statusCode != 403 || response.m_body == nullptr)
        return false;
    static constexpr char kCode[] = "<Code>RequestTimeTooSkewed</Code>";
    const auto* begin = reinterpret_cast<const char*>(response.m_body);
    const auto* end = begin + response.m_bodySize;
    // The body need not end in a zero byte, so the search is bounded by m_bodySize.
    return std::search(begin, end, kCode, kCode + std::strlen(kCode)) != end;
}

PlatformDownloader* PlatformDownloader::GetInstance()
{
    PlatformDownloader* downloader = s_installed.load();
    return downloader != nullptr ? downloader : &s_nullDownloader;
}

// Only the pointer is stored; the object must outlive its use, and null brings back
// s_nullDownloader.
void PlatformDownloader::SetInstance(PlatformDownloader* downloader) { s_installed.store(downloader); }
