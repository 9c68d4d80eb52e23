#pragma once

#include <atomic>

// Where the design data's video list hands its entries: the video manager
// registers itself as the target while it exists (Set(this) when created,
// Set(nullptr) before it goes), and the video list reader, which runs on a
// loader thread, finds no target when there is no video manager.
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
