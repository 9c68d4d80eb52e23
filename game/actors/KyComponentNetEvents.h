#pragma once

#include <cstddef>
#include <cstdint>

class KyEntity;
class KyEntityHandle;

// One received event as a component reads it: valid until the next fetch.
struct KyComponentNetEvent
{
    uint32_t frame = 0;
    uint8_t kind = 0;
    uint8_t size = 0;
    const uint8_t* data = nullptr;
};

// The path of the network events that components send about happenings (a
// jump, an activation) rather than state: the peer that decides for an entity
// sends them under the component's serial, and the copies on the other peers
// replay them in frame order. The session's replication manager carries them;
// tests install a fake channel instead.
class KyComponentNetChannel
{
public:
    virtual ~KyComponentNetChannel() = default;

    // One event of the entity under the kind (the component serial); false
    // when nothing was sent.
    virtual bool Send(const KyEntity& entity, uint8_t kind, const uint8_t* data, size_t size) = 0;
    // The frame up to which received events are due.
    virtual uint32_t GetPlaybackFrame() const = 0;
    // The events of the entity and kind with first <= frame <= last, sorted by
    // frame: min(count, capacity) written to out, the count answered.
    virtual uint32_t Fetch(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind,
                           KyComponentNetEvent* out, uint32_t capacity) const = 0;

    // The test channel when one is installed, else the session's replication
    // manager; null outside a session.
    static KyComponentNetChannel* Get();
    // Installs (or, with null, removes) a channel in place of the session's.
    static void SetOverride(KyComponentNetChannel* channel);
};

namespace KyComponentNetEvents
{
// The most events a component replays per tick.
constexpr uint32_t kMaxReplayPerTick = 8;

using ApplyFunction = void (*)(void* context, const uint8_t* data, size_t size);

// Replays the events of the entity and kind after lastFrame up to the
// channel's playback frame, in frame order, calling apply for each, and
// answers the frame to continue after. At most kMaxReplayPerTick events are
// taken in one call, but never part of a frame: when more are waiting, the
// answer is the frame of the last one replayed, so the rest come in the next
// call rather than being skipped.
uint32_t Replay(KyComponentNetChannel& channel, const KyEntityHandle& entity, uint8_t kind, uint32_t lastFrame,
                ApplyFunction apply, void* context);
}  // namespace KyComponentNetEvents
