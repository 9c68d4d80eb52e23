#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/actors/KyComponentNetEvents.h"

// The playback of a boss copy that runs on its host's commands. The host's
// commands are stamped with its network frame; a copy that played them at
// its playback frame alone would, whenever that frame jumps (its process
// ticked slower and its network frame was moved on), take two commands in
// fewer of its own ticks than the host gave them, and a state of the host's
// that ended by itself between them (an idle of a frame after a deflect)
// would be cut short or passed over. So the copy keeps its own clock: the
// events that come due at the playback frame wait here, and the clock moves
// one frame a tick, so that the copy gives each command as many ticks after
// the last as the host did. The clock jumps only where no state can be
// lost: to the next waiting command while the boss stands in a state that
// only a command ends, and to the playback frame at the copy's first tick;
// elsewhere it catches up by at most kMaxCatchUpPerTick frames a tick, and
// only once it lags further behind the playback frame than kMaxLagFrames.
class KyBossPacedPlayback
{
public:
    // How far the clock may lag the playback frame before it runs faster.
    static constexpr uint32_t kMaxLagFrames = 60;
    // The frames a tick moves the clock on beyond its own when it lags more.
    static constexpr uint32_t kMaxCatchUpPerTick = 2;
    // The most events that wait here; when full the oldest is played at once.
    static constexpr size_t kMaxWaiting = 128;

    // Once per tick of the copy: takes the events of the entity and kind that
    // came due at the channel's playback frame, moves the clock on and plays
    // the waiting events it has reached, in frame order, at most
    // KyComponentNetEvents::kMaxReplayPerTick a tick and never part of a
    // frame. settled: the copy's boss stands in a state that only a command
    // ends, so it may go straight on to its next command.
    void Tick(KyComponentNetChannel& channel, const KyEntityHandle& entity, uint8_t kind, bool settled,
              KyComponentNetEvents::ApplyFunction apply, void* context);

    // The copy's clock: the host's frame it has come to (0 before its
    // first tick).
    uint32_t GetClock() const { return m_clock; }
    // The frame up to which every event has been played: the clock, or
    // the frame before the first event it reached that still waits (more
    // were due in one tick than a tick plays).
    uint32_t GetPlayedFrame() const;
    // The last frame taken from the channel.
    uint32_t GetTakenFrame() const { return m_taken; }
    size_t GetWaitingCount() const { return m_waiting.size() - m_head; }

private:
    struct Waiting
    {
        uint32_t frame;
        uint8_t size;
        uint8_t data[255];
    };
    const Waiting* Front() const { return m_head < m_waiting.size() ? &m_waiting[m_head] : nullptr; }
    void Take(KyComponentNetChannel& channel, const KyEntityHandle& entity, uint8_t kind);
    void MoveClock(bool settled);
    void PlayReached(KyComponentNetEvents::ApplyFunction apply, void* context);

    // The waiting events are those from m_head on; the played ones before
    // it go when the rest has been played or their room is needed.
    std::vector<Waiting> m_waiting;
    size_t m_head = 0;
    uint32_t m_taken = 0;
    uint32_t m_clock = 0;
    bool m_started = false;
};
