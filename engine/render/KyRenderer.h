#pragma once

#include <cstdint>

#include "engine/core/KyAABB.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/render/KyAlphaTestState.h"
#include "engine/render/KyColorWriteState.h"
#include "engine/render/KyDepthState.h"
#include "engine/render/KyFrameStatistics.h"
#include "engine/render/KyMaskIdCounter.h"
#include "engine/render/KyRenderStateRegistry.h"
#include "engine/render/KyRendererBase.h"
#include "engine/render/KyStencilState.h"

template <class... Args>
class KyCallbackList;  // engine/core/KyCallbackList.h, for the users of the listener lists
class KyPostProcessManager;
class KyRenderContext;
class KyTexture;
class PlatformGpuTimer;
class KyTypeRecord;

// Safe-area margins: fractions of the letterbox kept free at each edge.
struct KySafeAreaMargins
{
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_right = 0.0f;
    float m_bottom = 0.0f;
    uint8_t m_valid = 1;
};

// The engine's renderer: one per process, created at start-up and kept until
// shutdown. It owns the render context, the four registries of fixed-function
// render states (depth, alpha test, stencil, colour write; 32 slots each), the
// per-frame mask-id counter, the listener lists called at frame begin and end
// and on device loss and restore, the previous frame's statistics and the
// post-process chain (initialised by a device renderer once its shaders exist).
//
// Device renderers (PlatformRenderer) derive from it, construct it with
// DeviceTag and override the device operations. Constructed without a tag it is
// a renderer without a device, for tests and runs that draw nothing: active at
// once, with a render context that keeps its stacks but draws nothing
// (KyNullRenderContext), presenting by counting frames (paced to the refresh
// rate when vertical sync is on), with switches to lose its device and fail
// resets.
class KyRenderer : public KyRendererBase
{
public:
    // The id of the default states (the hash of no name).
    static constexpr uint32_t kDefaultStateId = 0xFFFFFFFFu;
    // Mask ids live in the upper six bits of the stencil buffer.
    static constexpr uint32_t kMaxMaskId = 63;
    static constexpr int32_t kSectionGpuTimerCount = 8;
    // The logical screen size until the engine gives its own.
    static constexpr uint32_t kDefaultScreenWidth = 1280;
    static constexpr uint32_t kDefaultScreenHeight = 720;

    // A renderer without a device.
    KyRenderer();
    ~KyRenderer() override;

    KyRenderer(const KyRenderer&) = delete;
    KyRenderer& operator=(const KyRenderer&) = delete;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // --- Frame --------------------------------------------------------------
    // Stores the tick factor, hands both factors to the render contexts, resets
    // the mask-id counter to 1 and calls the begin-frame listeners with dt.
    virtual void BeginFrame(float dt, float tickFactor, float animationFactor);
    // Calls the end-frame listeners with dt, copies the context's statistics and
    // reports a frame that used more mask ids than the stencil bits hold. A
    // device renderer's override presents and then calls this.
    virtual void EndFrame(float dt);

    // --- Device operations (a device renderer overrides these) ---------------
    // A new, empty texture of the device's kind (a plain KyTexture here).
    virtual KyTexture* CreateTexture();
    virtual bool IsVerticalSyncEnabled() const;
    virtual uint32_t GetRefreshRate() const;
    virtual bool HasRefreshRate() const;
    virtual bool SupportsMultiContext() const { return false; }
    virtual uint32_t GetRenderContextCount() const { return 1; }
    // The render context for index 0 (a device renderer creates it when its
    // device is ready); null for any other index.
    virtual KyRenderContext* GetRenderContext(uint32_t index = 0);
    // Seconds the last present took.
    virtual float GetPresentDuration() const;
    virtual void RequestReset() { m_resetRequested = true; }
    // The game's letter-boxed area of the back buffer, in back-buffer pixels.
    virtual Math::KyAABB GetLetterboxRect() const;
    // The letterbox inset by the safe-area margins.
    virtual Math::KyAABB GetSafeAreaRect() const;
    virtual void SetSafeAreaMargins(const KySafeAreaMargins& margins);
    virtual KySafeAreaMargins GetSafeAreaMargins() const { return m_safeAreaMargins; }

    // --- Device operations the engine calls (window thread) -----------------
    // Rebuilds the device for the request's size, windowing, vertical sync and
    // antialiasing, under the engine's render lock. Counts and records the
    // request, then calls ResetDeviceFor. A failed reset leaves the renderer
    // inactive; the engine tries again.
    bool ResetDevice(const KyDisplayChangeRequest& request);
    // True after a present found the device gone, until a reset succeeds.
    virtual bool IsDeviceLost() const;
    // The highest supported antialiasing level (0 none ... 4 sixteen samples)
    // not above the given one; 0 for levels above 4.
    virtual uint32_t GetSupportedMultisampleLevel(uint32_t level) const;

    // --- Render-state registries ---------------------------------------------
    // Each returns the new index (0-31), or -1 for an id already registered
    // (logged) or a full registry (silent).
    int32_t RegisterDepthState(uint32_t id, const KyDepthState& state);
    int32_t RegisterAlphaTestState(uint32_t id, const KyAlphaTestState& state);
    // Stores the description and its masker and maskee forms.
    int32_t RegisterStencilState(uint32_t id, const KyStencilState& state);
    int32_t RegisterColorWriteState(uint32_t id, const KyColorWriteState& state);

    // Null for an index outside 0-31 (so -1 names no state) or a free slot.
    const KyDepthState* GetDepthState(int32_t index) const { return m_depthStates.Get(index); }
    const KyAlphaTestState* GetAlphaTestState(int32_t index) const { return m_alphaTestStates.Get(index); }
    const KyColorWriteState* GetColorWriteState(int32_t index) const { return m_colorWriteStates.Get(index); }
    // The stored form for the mask state (KyStencilState::kMaskState...); null
    // also for a mask state above 2.
    const KyStencilState* GetStencilState(int32_t index, uint32_t maskState) const
    {
        if (maskState >= KyStencilState::kMaskStateCount)
            return nullptr;
        const KyStencilStateVariants* variants = m_stencilStates.Get(index);
        return variants ? &variants->m_variants[maskState] : nullptr;
    }
    int32_t GetStencilStateIndexById(uint32_t id) const { return m_stencilStates.FindIndexById(id); }

    // The indices of the states the constructor registered (0 in a new renderer).
    int32_t GetDefaultDepthStateIndex() const { return m_defaultDepthState; }
    int32_t GetDefaultAlphaTestStateIndex() const { return m_defaultAlphaTestState; }
    int32_t GetDefaultStencilStateIndex() const { return m_defaultStencilState; }
    int32_t GetDefaultColorWriteStateIndex() const { return m_defaultColorWriteState; }

    // --- State ----------------------------------------------------------------
    // Drawing is allowed; forwarded to the render context.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    bool IsResetRequested() const { return m_resetRequested; }
    void ClearResetRequest() { m_resetRequested = false; }

    // The logical screen size: forwarded to the render context's screen camera.
    void SetScreenSize(uint32_t width, uint32_t height);
    // The engine's name for the same thing.
    void SetGameViewSize(uint32_t width, uint32_t height) { SetScreenSize(width, height); }
    uint32_t GetScreenWidth() const { return m_screenWidth; }
    uint32_t GetScreenHeight() const { return m_screenHeight; }

    void SetBackBufferSize(uint32_t width, uint32_t height)
    {
        m_backBufferWidth = width;
        m_backBufferHeight = height;
    }
    uint32_t GetBackBufferWidth() const { return m_backBufferWidth; }
    uint32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    // Width / height the letterbox keeps inside the back buffer; 0 or less fills it.
    void SetLetterboxAspect(float aspect) { m_letterboxAspect = aspect; }
    float GetLetterboxAspect() const { return m_letterboxAspect; }
    void SetAntialiasingMode(uint32_t kind, uint32_t level)
    {
        m_antialiasingKind = kind;
        m_antialiasingLevel = level;
    }
    uint32_t GetAntialiasingKind() const { return m_antialiasingKind; }
    uint32_t GetAntialiasingLevel() const { return m_antialiasingLevel; }

    // The letterbox rectangle as integers (the engine's form).
    void GetLetterboxRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    void GetSafeAreaMargins(float& left, float& top, float& right, float& bottom) const;
    // Stores the margins exactly as given (no clamping), then calls
    // OnSafeAreaMarginsChanged.
    void SetSafeAreaMargins(float left, float top, float right, float bottom);

    // The tick factor of the last BeginFrame, and its animation factor.
    float GetLastTickFactor() const { return m_tickInterpolationFactor; }
    float GetLastAnimationFactor() const { return m_animationInterpolationFactor; }

    // The previous frame's statistics.
    const KyFrameStatistics& GetFrameStatistics() const { return m_previousStatistics; }

    // Section GPU timers 0-7 (null from 8 on); their users start and stop them.
    PlatformGpuTimer* GetSectionGpuTimer(int32_t index) const
    {
        return uint32_t(index) < uint32_t(kSectionGpuTimerCount) ? m_sectionGpuTimers[index] : nullptr;
    }
    // The post-process chain; never null.
    KyPostProcessManager* GetPostProcessManager() const { return m_postProcessManager; }

    // The whole frame's GPU timer, run by the device renderer.
    PlatformGpuTimer* GetFrameGpuTimer() const { return m_frameGpuTimer; }

    // The counter that numbers the masks of a frame (render contexts point at it).
    KyMaskIdCounter* GetMaskIdCounter() { return &m_maskIdCounter; }

    // Listener lists; users add and remove their callbacks directly. Device
    // listeners take no argument, frame listeners the frame's dt.
    KyCallbackList<>& GetDeviceLostListeners() { return *m_deviceLostListeners; }
    KyCallbackList<>& GetDeviceRestoredListeners() { return *m_deviceRestoredListeners; }
    KyCallbackList<float>& GetBeginFrameListeners() { return *m_beginFrameListeners; }
    KyCallbackList<float>& GetEndFrameListeners() { return *m_endFrameListeners; }

    // --- Switches of the renderer without a device, for tests -----------------
    // A device renderer overrides the virtual ones to drive its device's test form.
    void SetVerticalSync(bool enabled) { m_verticalSync = enabled; }
    void SetRefreshRate(uint32_t hz) { m_refreshRate = hz; }
    // A lost device as a failed present reports it: lost and inactive.
    virtual void SetDeviceLost(bool lost);
    // The next count resets fail.
    virtual void FailNextResets(uint32_t count) { m_failResets = count; }
    // The highest antialiasing level the device supports (0 none ... 4).
    virtual void SetMaxMultisampleLevel(uint32_t level) { m_maxMultisampleLevel = level; }

    uint64_t GetFramesPresented() const { return m_framesPresented; }
    uint32_t GetResetCount() const { return m_resetCount; }
    const KyDisplayChangeRequest& GetLastResetRequest() const { return m_lastReset; }

protected:
    struct DeviceTag
    {
    };
    // For device renderers: inactive until the device and the render context exist.
    explicit KyRenderer(DeviceTag);

    // The device part of ResetDevice.
    virtual bool ResetDeviceFor(const KyDisplayChangeRequest& request);
    // After the margins were stored as given (to recompute the game viewport).
    virtual void OnSafeAreaMarginsChanged() {}

    // Takes ownership of the render context (replacing any previous one) and
    // gives it the mask-id counter and the active flag.
    void SetRenderContext(KyRenderContext* context);
    KyRenderContext* GetMainRenderContext() const { return m_renderContext; }
    void SetTickInterpolationFactor(float factor) { m_tickInterpolationFactor = factor; }
    KyFrameStatistics& GetPreviousStatistics() { return m_previousStatistics; }
    // Lets the chain go while the device it made its targets on still exists.
    void DestroyPostProcessManager();

    bool HasDevice() const { return m_hasDevice; }

    // Listeners (in the order of the data the renderer keeps). Owned, never
    // null; held by pointer so that this header stays free of the list's <set>.
    KyCallbackList<>* m_deviceLostListeners;
    KyCallbackList<>* m_deviceRestoredListeners;
    KyCallbackList<float>* m_beginFrameListeners;
    KyCallbackList<float>* m_endFrameListeners;
    bool m_active = false;
    bool m_resetRequested = false;
    uint32_t m_backBufferWidth = 0;
    uint32_t m_backBufferHeight = 0;
    uint32_t m_antialiasingKind = 0;
    uint32_t m_antialiasingLevel = 0;
    float m_tickInterpolationFactor = 1.0f;
    float m_animationInterpolationFactor = 1.0f;
    uint32_t m_screenWidth = 0;
    uint32_t m_screenHeight = 0;
    float m_letterboxAspect = 0.0f;
    KySafeAreaMargins m_safeAreaMargins;

private:
    void RegisterDefaultStates();
    // The renderer without a device presents: counts the frame and, with
    // vertical sync and a refresh rate, waits for the next refresh.
    void PresentWithoutDevice();

    int32_t m_defaultDepthState = -1;
    int32_t m_defaultAlphaTestState = -1;
    int32_t m_defaultStencilState = -1;
    int32_t m_defaultColorWriteState = -1;
    KyRenderStateRegistry<KyDepthState> m_depthStates;
    KyRenderStateRegistry<KyAlphaTestState> m_alphaTestStates;
    KyRenderStateRegistry<KyStencilStateVariants> m_stencilStates;
    KyRenderStateRegistry<KyColorWriteState> m_colorWriteStates;
    KyMaskIdCounter m_maskIdCounter;
    // Owned, deleted by the destructor in the reverse order of these lines.
    KyRenderContext* m_renderContext = nullptr;
    KyFrameStatistics m_previousStatistics;
    PlatformGpuTimer* m_frameGpuTimer = nullptr;
    PlatformGpuTimer* m_sectionGpuTimers[kSectionGpuTimerCount] = {};
    KyPostProcessManager* m_postProcessManager = nullptr;

    // The renderer without a device.
    bool m_hasDevice = false;
    bool m_verticalSync = false;
    bool m_deviceLost = false;
    uint32_t m_refreshRate = 0;
    uint32_t m_maxMultisampleLevel = 4;
    uint32_t m_failResets = 0;
    uint32_t m_resetCount = 0;
    KyDisplayChangeRequest m_lastReset;
    uint64_t m_framesPresented = 0;
    double m_nextPresent = 0.0;
};
