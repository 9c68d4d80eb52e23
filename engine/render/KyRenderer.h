#pragma once

#include <cstdint>

#include "engine/core/KyDisplayChangeRequest.h"

class KyRenderContext;

// The renderer as the frame loop and the window thread see it. Placeholder: a
// null device that counts frames, keeps the display mode it is given and can be
// told to lose its device or fail resets; drawing comes with the renderer issue.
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

    // Rebuilds the device for the request's size, windowing, vertical sync and
    // antialiasing (window thread, under the render lock). A failed reset leaves
    // the renderer inactive and the device lost; the engine tries again.
    virtual bool ResetDevice(const KyDisplayChangeRequest& request);
    // True after a present found the device gone, until a reset succeeds.
    virtual bool IsDeviceLost() const { return m_deviceLost; }
    // The letter-boxed game viewport in back-buffer pixels.
    virtual void GetLetterboxRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // Safe-area margins as fractions of the letterbox (all 0 by default).
    virtual void GetSafeAreaMargins(float& left, float& top, float& right, float& bottom) const;
    // The highest supported antialiasing level not above the given one (0-4);
    // 0 for levels above 4.
    virtual uint32_t GetSupportedMultisampleLevel(uint32_t level) const;

    void SetVerticalSync(bool enabled) { m_verticalSync = enabled; }
    void SetActive(bool active) { m_active = active; }
    void SetRefreshRate(uint32_t hz) { m_refreshRate = hz; }
    void SetBackBufferSize(uint32_t width, uint32_t height)
    {
        m_backBufferWidth = width;
        m_backBufferHeight = height;
    }
    // Width / height the game viewport keeps inside the back buffer; 0 or less
    // fills the back buffer.
    void SetLetterboxAspect(float aspect) { m_letterboxAspect = aspect; }

    // Switches of the null device, for tests.
    // A lost device as a failed present reports it: lost and inactive.
    void SetDeviceLost(bool lost)
    {
        m_deviceLost = lost;
        if (lost)
            m_active = false;
    }
    // The next count resets fail.
    void FailNextResets(uint32_t count) { m_failResets = count; }
    // The highest antialiasing level the device supports (0 none ... 4).
    void SetMaxMultisampleLevel(uint32_t level) { m_maxMultisampleLevel = level; }
    void SetSafeAreaMargins(float left, float top, float right, float bottom)
    {
        m_margins[0] = left;
        m_margins[1] = top;
        m_margins[2] = right;
        m_margins[3] = bottom;
    }

    uint64_t GetFramesPresented() const { return m_framesPresented; }
    float GetLastTickFactor() const { return m_lastTickFactor; }
    float GetLastAnimationFactor() const { return m_lastAnimationFactor; }
    uint32_t GetGameViewWidth() const { return m_gameViewWidth; }
    uint32_t GetGameViewHeight() const { return m_gameViewHeight; }
    uint32_t GetBackBufferWidth() const { return m_backBufferWidth; }
    uint32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    uint32_t GetResetCount() const { return m_resetCount; }
    const KyDisplayChangeRequest& GetLastResetRequest() const { return m_lastReset; }

private:
    bool m_verticalSync = false;
    bool m_active = true;
    bool m_inFrame = false;
    bool m_deviceLost = false;
    uint32_t m_refreshRate = 0;
    uint32_t m_gameViewWidth = 0;
    uint32_t m_gameViewHeight = 0;
    uint32_t m_backBufferWidth = 0;
    uint32_t m_backBufferHeight = 0;
    float m_letterboxAspect = 0.0f;
    float m_margins[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_maxMultisampleLevel = 4;
    uint32_t m_failResets = 0;
    uint32_t m_resetCount = 0;
    KyDisplayChangeRequest m_lastReset;
    uint64_t m_framesPresented = 0;
    float m_lastTickFactor = 1.0f;
    float m_lastAnimationFactor = 1.0f;
    double m_nextPresent = 0.0;
};
