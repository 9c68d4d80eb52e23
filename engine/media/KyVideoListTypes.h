#pragma once

#include <atomic>

// Where the video list reader hands its entries instead of the video
// manager, while a target is registered (tests, tools that collect the list).
class KyVideoMetadataTarget
{
public:
    virtual ~KyVideoMetadataTarget() = default;

    // A video with a file of its own.
    virtual void AddVideoMetadata(const char* id, const char* fileName, bool subtitles) = 0;
    // A video of the video system itself, without a file of its own; false
    // for an id already registered.
    virtual bool AddInternalBinkVideoMetadata(const char* id, bool subtitles) = 0;
};

namespace KyVideoMetadataTargets
{
inline std::atomic<KyVideoMetadataTarget*>& Slot()
{
    static std::atomic<KyVideoMetadataTarget*> target{nullptr};
    return target;
}
// The registered target, or null.
inline KyVideoMetadataTarget* Get()
{
    return Slot().load();
}
inline void Set(KyVideoMetadataTarget* target)
{
    Slot().store(target);
}
}  // namespace KyVideoMetadataTargets
