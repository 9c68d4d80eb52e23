#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/KyGameTimer.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"

// The registry of running game timers, ticked once per game tick on the game
// thread (no lock). The registry's reference and the caller's are independent.
class KyGameTimerManager : public KySingleton<KyGameTimerManager>
{
public:
    virtual ~KyGameTimerManager() = default;

    // A running timer of the given period with the callback, registered and
    // returned to the caller.
    KySmartPointer<KyGameTimer> AddTimer(float interval, KyGameTimer::Callback callback, void* userData);
    // Registers a timer made elsewhere as it is (the same timer may be registered more than once).
    void RegisterTimer(KyGameTimer* timer);
    // Drops every registry entry of the timer (a timer added twice loses both).
    static void RemoveTimer(KyGameTimer* timer);
    // Ticks the registered timers in the order they were added. Callbacks may
    // add and remove timers: timers added during the tick wait for the next
    // one, timers removed during it are not ticked again.
    void Tick(float dt);

    size_t GetTimerCount() const { return m_timers.size(); }

private:
    void Remove(KyGameTimer* timer);

    std::vector<KySmartPointer<KyGameTimer>> m_timers;
    // The walk of an ongoing Tick: the next entry and the end of the entries it covers.
    size_t m_tickNext = 0;
    size_t m_tickEnd = 0;
    bool m_ticking = false;
};
