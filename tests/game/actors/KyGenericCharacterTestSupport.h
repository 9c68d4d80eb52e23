#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyComponentNetEvents.h"
#include "tests/game/KyHeavyGameHeaders.h"

// A component network channel that records what components send and hands
// out the events a test stores, as the session's replication manager does.
// (It also brings the collision and damage headers to the tests that use it.)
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
                   KyComponentNetEvent* out, uint32_t capacity) const override
    {
        (void)entity;
        uint32_t count = 0;
        for (const Stored& event : m_events)
            if (event.frame >= first && event.frame <= last && (kind == 0 || event.kind == kind) && count < capacity)
                out[count++] = KyComponentNetEvent{event.frame, event.kind, uint8_t(event.body.size()), event.body.data()};
        return count;
    }
    // Stores an event (kept in frame order by the caller).
    void Store(uint32_t frame, uint8_t kind, const std::vector<uint8_t>& body)
    {
        m_events.push_back({frame, kind, body});
    }
    // The first bytes of every body sent, in order.
    std::vector<uint8_t> Codes() const
    {
        std::vector<uint8_t> codes;
        for (const Sent& sent : m_sent)
            codes.push_back(sent.body.empty() ? 0xFF : sent.body[0]);
        return codes;
    }

    struct Stored
    {
        uint32_t frame = 0;
        uint8_t kind = 0;
        std::vector<uint8_t> body;
    };
    std::vector<Sent> m_sent;
    std::vector<Stored> m_events;
    uint32_t m_playback = 0;
};
