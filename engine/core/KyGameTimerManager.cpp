#include "engine/core/KyGameTimerManager.h"

KySmartPointer<KyGameTimer> KyGameTimerManager::AddTimer(float interval, KyGameTimer::Callback callback,
                                                         void* userData)
{
    KySmartPointer<KyGameTimer> timer(new KyGameTimer());
    timer->AddCallback(callback, userData);
    timer->Start(interval);
    m_timers.push_back(timer);
    return timer;
}

void KyGameTimerManager::RegisterTimer(KyGameTimer* timer)
{
    if (timer != nullptr)
        m_timers.emplace_back(timer);
}

void KyGameTimerManager::RemoveTimer(KyGameTimer* timer) { GetInstance()->Remove(timer); }

void KyGameTimerManager::Remove(KyGameTimer* timer)
{
    if (timer == nullptr)
        return;
    // The entries may hold the last references: they are moved out here and
    // let go only once the list is consistent again. No reference of its own
    // is taken, so a timer that is not registered is left as it is.
    std::vector<KySmartPointer<KyGameTimer>> removed;
    size_t kept = 0;
    for (size_t i = 0; i < m_timers.size(); ++i)
    {
        if (m_timers[i].Get() == timer)
        {
            removed.push_back(std::move(m_timers[i]));
            // Keep an ongoing tick walk on the entries that stay.
            if (i < m_tickNext)
                --m_tickNext;
            if (i < m_tickEnd)
                --m_tickEnd;
        }
        else
        {
            if (kept != i)
                m_timers[kept] = std::move(m_timers[i]);
            ++kept;
        }
    }
    m_timers.resize(kept);
}

void KyGameTimerManager::Tick(float dt)
{
    // A callback that ticks the manager again is ignored: one walk at a time.
    if (m_ticking)
        return;
    m_ticking = true;
    m_tickNext = 0;
    m_tickEnd = m_timers.size();
    while (m_tickNext < m_tickEnd && m_tickNext < m_timers.size())
    {
        // Held so that a callback removing its own timer does not delete it mid-tick.
        KySmartPointer<KyGameTimer> timer = m_timers[m_tickNext++];
        timer->Tick(dt);
    }
    m_tickNext = 0;
    m_tickEnd = 0;
    m_ticking = false;
}
