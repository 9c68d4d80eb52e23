#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/online/KyGameSessionReplicationManager.h"

// A component network channel that records what components send and hands
// out the events a test stores, as the session's replication manager does.
class KyFakeNetChannel : public KyComponentNetChannel
{
public:
    struct Sent
    {
        uint8_t kind = 0;
        std::vector<uint8_t> body;
    };

    KyFakeNetChannel() { KyComponentNetChannel::SetOverride(this); }
    ~KyFakeNetChannel() override { KyComponentNetChannel::SetOverride(nullptr); }

    bool Send(const KyEntity& entity, uint8_t kind, const uint8_t* data, size_t size) override
    {
        (void)entity;
        m_sent.push_back({kind, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    uint32_t GetPlaybackFrame() const override { return m_playback; }
    uint32_t Fetch(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind,
                   const KyEntityNetworkEvent** out, uint32_t capacity) const override
    {
        (void)entity;
        uint32_t count = 0;
        for (const KyEntityNetworkEvent& event : m_events)
            if (event.networkFrame >= first && event.networkFrame <= last && (kind == 0 || event.kind == kind) &&
                count < capacity)
                out[count++] = &event;
        return count;
    }
    // Stores an event (kept in frame order by the caller).
    void Store(uint32_t frame, uint8_t kind, const std::vector<uint8_t>& body)
    {
        KyEntityNetworkEvent event;
        event.networkFrame = frame;
        event.kind = kind;
        event.length = uint8_t(body.size());
        std::memcpy(event.payload, body.data(), body.size());
        m_events.push_back(event);
    }
    // The first bytes of every body sent, in order.
    std::vector<uint8_t> Codes() const
    {
        std::vector<uint8_t> codes;
        for (const Sent& sent : m_sent)
            codes.push_back(sent.body.empty() ? 0xFF : sent.body[0]);
        return codes;
    }

    std::vector<Sent> m_sent;
    std::vector<KyEntityNetworkEvent> m_events;
    uint32_t m_playback = 0;
};
