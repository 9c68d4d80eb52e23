#include "engine/render/KyRenderer.h"

#include "engine/core/KyTimer.h"

void KyRenderer::EndFrame(float dt)
{
    (void)dt;
    m_inFrame = false;
    ++m_framesPresented;
    if (!m_verticalSync || m_refreshRate == 0)
        return;
    IKyClock* clock = KyTimer::GetClock();
    const double period = 1.0 / double(m_refreshRate);
    double now = clock->NowSeconds();
    if (now < m_nextPresent)
    {
        clock->SleepMs(uint32_t((m_nextPresent - now) * 1000.0));
        now = clock->NowSeconds();
    }
    m_nextPresent = (now > m_nextPresent + period ? now : m_nextPresent) + period;
}
