#pragma once

#include <cstdint>

class KyComponentBase;
class KyStateStack;

// A boss's death as its copies see it. The host's boss enters its "death"
// state when it is told of its death and sends its copies an event of that
// frame from its state machine. A copy is told of the death as soon as the
// word arrives (at the network frame), while the boss's events the host sent
// before it are replayed only at the playback frame, a few frames later: a
// copy that died then would refuse the host's last states and skip them. So
// a copy holds its death (and keeps living) until it replays the host's
// event, and enters "death" where the host did, after the same states.
class KyBossRemoteDeath
{
public:
    // The first byte of the death event, distinct from the kinds of the
    // events a boss's state machine sends otherwise.
    static constexpr uint8_t kDeathEvent = 0xDE;

    // On "InformDeath": the authority (or a machine with no event channel,
    // in no session) enters "death" at once and sends the event; a copy
    // holds it.
    void Arrive(const KyComponentBase& machine, KyStateStack& states, bool authority);
    // Once per tick on every machine: a copy replays the state machine's
    // events up to the playback frame and enters "death" at the host's event
    // (or, held without it, once it plays past the network frame at which
    // the word came).
    void Tick(const KyComponentBase& machine, KyStateStack& states);
    // A copy told of its death that has not yet replayed the host's event.
    bool IsHeld() const { return m_held; }
    // A copy that paces the host's commands by its own clock: its death is
    // replayed no further than the frame up to which the commands have been
    // played, so that it comes as many ticks after the host's last command
    // as the host gave it, in the state that command led to.
    // While a request that the copy played still waits to be carried out
    // (its own attack runs longer than the host's did), the frame stays
    // where it was, so that the copy enters the requested state before it
    // dies; for at most kMaxRequestWaitTicks ticks.
    static constexpr uint32_t kMaxRequestWaitTicks = 600;
    void FollowPlayedFrame(uint32_t frame, bool requestWaiting)
    {
        if (requestWaiting && m_followsPlayed && m_requestWaitTicks < kMaxRequestWaitTicks)
        {
            ++m_requestWaitTicks;
            return;
        }
        m_requestWaitTicks = 0;
        m_playedFrame = frame;
        m_followsPlayed = true;
    }

private:
    uint32_t m_lastPlayedFrame = 0;
    uint32_t m_heldUntil = 0;
    uint32_t m_playedFrame = 0;
    uint32_t m_requestWaitTicks = 0;
    bool m_followsPlayed = false;
    bool m_held = false;
    bool m_died = false;
};

// A copy's request that its host gave only from "idle" (see the machines'
// GoIdleBeforeNextRequest): when the flag is set, a request waits and the
// boss is not idle yet, the boss goes "idle" (which carries the request out
// on its next tick) and the answer is true. The flag is cleared either way.
bool KyBossGoIdleFirst(bool& idleFirst, bool hasRequest, KyStateStack& states);
