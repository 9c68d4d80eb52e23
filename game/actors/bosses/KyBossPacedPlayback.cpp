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
    if (!m_waiting.empty() && m_waiting.front().frame <= m_clock)
        return m_waiting.front().frame - 1;
    return m_clock;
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
    const uint32_t room = uint32_t(kMaxWaiting - m_waiting.size());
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
        if (take == 0 && m_waiting.empty())
        {
            take = std::min(available, room);
            taken = cut;
        }
    }
    for (uint32_t i = 0; i < take; ++i)
    {
        Waiting waiting;
        waiting.frame = events[i].frame;
        waiting.size = events[i].data != nullptr ? events[i].size : 0;
        if (waiting.size != 0)
            std::memcpy(waiting.data, events[i].data, waiting.size);
        m_waiting.push_back(waiting);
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
    if (settled)
        next = std::max(next, m_waiting.empty() ? m_taken : m_waiting.front().frame);
    if (m_waiting.size() >= kMaxWaiting)
        next = std::max(next, m_waiting.front().frame);
    m_clock = std::max(m_clock, std::min(next, m_taken));
}

void KyBossPacedPlayback::PlayReached(KyComponentNetEvents::ApplyFunction apply, void* context)
{
    size_t played = 0;
    while (played < m_waiting.size() && m_waiting[played].frame <= m_clock)
    {
        if (played >= KyComponentNetEvents::kMaxReplayPerTick &&
            m_waiting[played].frame != m_waiting[played - 1].frame)
            break;
        const Waiting& event = m_waiting[played];
        apply(context, event.data, event.size);
        ++played;
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + std::ptrdiff_t(played));
}
