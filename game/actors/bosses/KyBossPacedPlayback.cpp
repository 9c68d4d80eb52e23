#include "game/actors/bosses/KyBossPacedPlayback.h"

#include <algorithm>
#include <cstring>

void KyBossPacedPlayback::Tick(KyComponentNetChannel& channel, const KyEntityHandle& entity, uint8_t kind,
                               bool settled, KyComponentNetEvents::ApplyFunction apply, void* context)
{
    Take(channel, entity, kind);
    MoveClock(settled);
    PlayReached(apply, context);
}

uint32_t KyBossPacedPlayback::GetPlayedFrame() const
{
    const Waiting* front = Front();
    return front != nullptr && front->frame <= m_clock ? front->frame - 1 : m_clock;
}

void KyBossPacedPlayback::Take(KyComponentNetChannel& channel, const KyEntityHandle& entity, uint8_t kind)
{
    const uint32_t playback = channel.GetPlaybackFrame();
    if (playback <= m_taken)
        return;
    constexpr uint32_t kGather = 64;
    KyComponentNetEvent events[kGather];
    const uint32_t count = channel.Fetch(entity, m_taken + 1, playback, kind, events, kGather);
    const uint32_t available = std::min(count, kGather);
    const uint32_t room = uint32_t(kMaxWaiting - GetWaitingCount());
    // Everything up to the playback frame was fetched and fits: all of it
    // is taken. Otherwise only whole frames are, and the rest comes later.
    bool whole = count < kGather;
    uint32_t take = available;
    if (take > room)
    {
        take = room;
        whole = false;
    }
    uint32_t taken = playback;
    if (!whole)
    {
        const uint32_t cut = take < available ? events[take].frame : events[available - 1].frame;
        while (take > 0 && events[take - 1].frame == cut)
            --take;
        taken = cut - 1;
        // More events of one frame than are gathered at once: they are
        // taken as far as they go rather than hold the copy up for ever.
        if (take == 0 && GetWaitingCount() == 0)
        {
            take = std::min(available, room);
            taken = cut;
        }
    }
    if (take != 0 && m_waiting.capacity() == 0)
        m_waiting.reserve(kMaxWaiting);
    if (m_head != 0 && m_waiting.size() + take > kMaxWaiting)
    {
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
    for (uint32_t i = 0; i < take; ++i)
    {
        Waiting& waiting = m_waiting.emplace_back();
        waiting.frame = events[i].frame;
        waiting.size = events[i].data != nullptr ? events[i].size : 0;
        if (waiting.size != 0)
            std::memcpy(waiting.data, events[i].data, waiting.size);
    }
    m_taken = std::max(m_taken, taken);
}

void KyBossPacedPlayback::MoveClock(bool settled)
{
    if (!m_started)
    {
        // The first tick with a playback frame: nothing was played before,
        // so there is nothing to keep in step with.
        if (m_taken == 0)
            return;
        m_started = true;
        m_clock = m_taken;
        return;
    }
    // The lag that a step of one frame would leave, and the extra frames
    // that bring it back toward the limit.
    const uint32_t lag = m_taken > m_clock + 1 ? m_taken - m_clock - 1 : 0;
    const uint32_t extra = lag > kMaxLagFrames ? std::min(lag - kMaxLagFrames, kMaxCatchUpPerTick) : 0;
    uint32_t next = m_clock + 1 + extra;
    const Waiting* front = Front();
    if (settled)
        next = std::max(next, front == nullptr ? m_taken : front->frame);
    if (front != nullptr && GetWaitingCount() >= kMaxWaiting)
        next = std::max(next, front->frame);
    m_clock = std::max(m_clock, std::min(next, m_taken));
}

void KyBossPacedPlayback::PlayReached(KyComponentNetEvents::ApplyFunction apply, void* context)
{
    uint32_t played = 0;
    uint32_t lastFrame = 0;
    while (const Waiting* event = Front())
    {
        if (event->frame > m_clock ||
            (played >= KyComponentNetEvents::kMaxReplayPerTick && event->frame != lastFrame))
            break;
        lastFrame = event->frame;
        ++m_head;
        ++played;
        apply(context, event->data, event->size);
    }
    if (m_head == m_waiting.size())
    {
        m_waiting.clear();
        m_head = 0;
    }
}
