/*
 * Counts a running timer down and fires its callbacks at zero.
 */
#include "engine/core/KyGameTimer.h"

void KyGameTimer::Tick(float dt)
{
    if (!m_running)
        return;
    m_remaining -= dt;
    if (m_remaining <= 0.0f)
    {
        // Reloading before the callbacks lets a Start made by one of them stand.
        m_remaining = m_period;
        if (!m_callbacks.IsEmpty())
            m_callbacks.Invoke();
    }
}
