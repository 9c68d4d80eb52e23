#include "game/actors/KyComponentNetEvents.h"

#include <atomic>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/KyGameEntityUtils.h"

namespace
{
// The session's replication manager seen as a channel; it looks the manager
// up on every call, so one shared object serves every session.
class KySessionNetChannel final : public KyComponentNetChannel
{
public:
    bool Send(const KyEntity& entity, uint8_t kind, const uint8_t* data, size_t size) override
    {
        KyMemoryOutputStream stream;
        stream.Reserve(size);
        for (size_t i = 0; i < size; ++i)
            stream.WriteU8(data[i]);
        return KyGameEntityUtils::SendEntityNetworkEvent(KyGameEntityUtils::GetReplicationManager(), &entity, kind,
                                                         stream);
    }
    uint32_t GetPlaybackFrame() const override { return KyGameEntityUtils::GetPlaybackFrame(); }
    uint32_t Fetch(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind,
                   KyComponentNetEvent* out, uint32_t capacity) const override
    {
        return KyGameEntityUtils::GetEntityNetworkEvents(entity, first, last, kind, out, capacity);
    }
};

std::atomic<KyComponentNetChannel*> g_netChannelOverride{nullptr};
}  // namespace

KyComponentNetChannel* KyComponentNetChannel::Get()
{
    if (KyComponentNetChannel* channel = g_netChannelOverride.load())
        return channel;
    if (KyGameEntityUtils::GetReplicationManager() == nullptr)
        return nullptr;
    static KySessionNetChannel session;
    return &session;
}

void KyComponentNetChannel::SetOverride(KyComponentNetChannel* channel) { g_netChannelOverride.store(channel); }

namespace KyComponentNetEvents
{
uint32_t Replay(KyComponentNetChannel& channel, const KyEntityHandle& entity, uint8_t kind, uint32_t lastFrame,
                ApplyFunction apply, void* context)
{
    const uint32_t playback = channel.GetPlaybackFrame();
    if (playback <= lastFrame)
        return lastFrame;
    constexpr uint32_t kGather = 64;
    KyComponentNetEvent events[kGather];
    const uint32_t count = channel.Fetch(entity, lastFrame + 1, playback, kind, events, kGather);
    const uint32_t available = count < kGather ? count : kGather;
    if (count <= kMaxReplayPerTick)
    {
        for (uint32_t i = 0; i < available; ++i)
            apply(context, events[i].data, events[i].size);
        return playback;
    }
    // More are waiting than one tick replays: stop at the end of the frame of
    // the last event taken and leave the later frames for the next call.
    uint32_t taken = kMaxReplayPerTick;
    const uint32_t lastTakenFrame = events[taken - 1].frame;
    while (taken < available && events[taken].frame == lastTakenFrame)
        ++taken;
    for (uint32_t i = 0; i < taken; ++i)
        apply(context, events[i].data, events[i].size);
    return lastTakenFrame;
}
}  // namespace KyComponentNetEvents
