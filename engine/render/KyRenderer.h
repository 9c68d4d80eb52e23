#pragma once

#include <cstdint>

class KyRenderContext;

// The renderer as the frame loop sees it. Placeholder: a null device that
// counts frames and reports what it was configured with; drawing comes with the
// renderer issue.
class KyRenderer
{
public:
    virtual ~KyRenderer() = default;

    virtual void BeginFrame(float dt, float tickFactor, float animationFactor)
    {
        (void)dt;
        m_lastTickFactor = tickFactor;
        m_lastAnimationFactor = animationFactor;
        m_inFrame = true;
    }
    // With vertical sync on and a known refresh rate, presentation waits for the
    // next refresh as a real device's would.
    virtual void EndFrame(float dt);
    virtual float GetPresentDuration() const { return 0.0f; }
    virtual bool IsVerticalSyncEnabled() const { return m_verticalSync; }
    virtual bool IsActive() const { return m_active; }
    virtual bool HasRefreshRate() const { return m_refreshRate > 0; }
    virtual uint32_t GetRefreshRate() const { return m_refreshRate; }
    virtual void SetGameViewSize(uint32_t width, uint32_t height)
    {
        m_gameViewWidth = width;
        m_gameViewHeight = height;
    }
    virtual KyRenderContext* GetRenderContext() { return nullptr; }

    void SetVerticalSync(bool enabled) { m_verticalSync = enabled; }
    void SetActive(bool active) { m_active = active; }
    void SetRefreshRate(uint32_t hz) { m_refreshRate = hz; }

    uint64_t GetFramesPresented() const { return m_framesPresented; }
    float GetLastTickFactor() const { return m_lastTickFactor; }
    float GetLastAnimationFactor() const { return m_lastAnimationFactor; }
    uint32_t GetGameViewWidth() const { return m_gameViewWidth; }
    uint32_t GetGameViewHeight() const { return m_gameViewHeight; }

private:
    bool m_verticalSync = false;
    bool m_active = true;
    bool m_inFrame = false;
    uint32_t m_refreshRate = 0;
    uint32_t m_gameViewWidth = 0;
    uint32_t m_gameViewHeight = 0;
    uint64_t m_framesPresented = 0;
    float m_lastTickFactor = 1.0f;
    float m_lastAnimationFactor = 1.0f;
    double m_nextPresent = 0.0;
};
