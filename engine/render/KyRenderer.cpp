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

bool KyRenderer::ResetDevice(const KyDisplayChangeRequest& request)
{
    ++m_resetCount;
    m_lastReset = request;
    if (m_failResets > 0)
    {
        --m_failResets;
        m_active = false;
        return false;
    }
    if (request.m_width > 0 && request.m_height > 0)
        SetBackBufferSize(uint32_t(request.m_width), uint32_t(request.m_height));
    m_verticalSync = request.IsVerticalSync();
    m_deviceLost = false;
    m_active = true;
    return true;
}

void KyRenderer::GetLetterboxRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    const int32_t fullWidth = int32_t(m_backBufferWidth);
    const int32_t fullHeight = int32_t(m_backBufferHeight);
    int32_t width = fullWidth;
    int32_t height = fullHeight;
    if (m_letterboxAspect > 0.0f)
    {
        height = int32_t(float(fullWidth) / m_letterboxAspect + 0.5f);
        if (fullHeight < height)
        {
            width = int32_t(float(fullHeight) * m_letterboxAspect + 0.5f);
            height = fullHeight;
        }
    }
    left = width < fullWidth ? (fullWidth - width) / 2 : 0;
    top = height < fullHeight ? (fullHeight - height) / 2 : 0;
    right = left + width;
    bottom = top + height;
}

void KyRenderer::GetSafeAreaMargins(float& left, float& top, float& right, float& bottom) const
{
    left = m_margins[0];
    top = m_margins[1];
    right = m_margins[2];
    bottom = m_margins[3];
}

uint32_t KyRenderer::GetSupportedMultisampleLevel(uint32_t level) const
{
    if (level > 4)
        return 0;
    return level < m_maxMultisampleLevel ? level : m_maxMultisampleLevel;
}
