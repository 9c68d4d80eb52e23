/*
 * Builds the renderer's shared state, runs the frame cycle and supplies the device operations for
 * a renderer that has no device. Construction fills the render-state registries before the
 * post-process chain is made, and the destructor takes everything down in the reverse order.
 * Between BeginFrame and EndFrame the render context draws under the factors, mask-id counter and
 * active flag handed to it here. A reset changes the back-buffer size, antialiasing and active
 * flag together, and the letterbox and safe-area rectangles are computed from that size on each
 * call.
 */
#include "engine/render/KyRenderer.h"

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyTexture.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/PlatformGpuTimer.h"

KY_DEFINE_TYPE_RECORD(KyRendererBase, nullptr)
KY_DEFINE_TYPE_RECORD(KyRenderer, KyRendererBase::GetStaticType())

void KyRenderStateRegistryLogDuplicate(const char* function, uint32_t id)
{
    KyLog(kLogError, g_logChannelDefault, function, "Unique id 0x%x is already registered", id);
}

KyRenderer::KyRenderer() : KyRenderer(DeviceTag())
{
    // The delegated constructor has set this to true and left the renderer inactive. Both flags
    // must change before SetRenderContext, which passes m_active on to the new context.
    m_hasDevice = false;
    m_active = true;
    KyNullRenderContext* context = new KyNullRenderContext();
    SetRenderContext(context);
    context->InitScreenCamera(kDefaultScreenWidth, kDefaultScreenHeight);
    m_screenWidth = kDefaultScreenWidth;
    m_screenHeight = kDefaultScreenHeight;
}

KyRenderer::KyRenderer(DeviceTag)
    : m_deviceLostListeners(new KyCallbackList<>()),
      m_deviceRestoredListeners(new KyCallbackList<>()),
      m_beginFrameListeners(new KyCallbackList<float>()),
      m_endFrameListeners(new KyCallbackList<float>()),
      m_frameGpuTimer(new PlatformGpuTimer()),
      m_hasDevice(true)
{
    for (PlatformGpuTimer*& timer : m_sectionGpuTimers)
        timer = new PlatformGpuTimer();
    // The chain below receives this renderer while it is still being constructed, so the default
    // states are registered first. Virtual calls made from here do not yet reach a derived class's
    // overrides.
    RegisterDefaultStates();
    m_postProcessManager = new KyPostProcessManager(this);
}

KyRenderer::~KyRenderer()
{
    DestroyPostProcessManager();
    for (int32_t i = kSectionGpuTimerCount - 1; i >= 0; --i)
        delete m_sectionGpuTimers[i];
    delete m_frameGpuTimer;
    delete m_renderContext;
    delete m_endFrameListeners;
    delete m_beginFrameListeners;
    delete m_deviceRestoredListeners;
    delete m_deviceLostListeners;
}

void KyRenderer::DestroyPostProcessManager()
{
    // The member is cleared before the delete, so a second call, such as the destructor's after a
    // derived class has already called this, deletes null and does nothing.
    KyPostProcessManager* manager = m_postProcessManager;
    m_postProcessManager = nullptr;
    delete manager;
}

// One id serves all four kinds because each registry checks for duplicates only among its own
// slots. The registries are still empty here, so each default lands in slot 0.
void KyRenderer::RegisterDefaultStates()
{
    KyDepthState depth;
    depth.m_testEnable = 0;
    depth.m_writeEnable = 0;
    depth.m_compareFunction = kCompareAlways;
    m_defaultDepthState = RegisterDepthState(kDefaultStateId, depth);

    KyAlphaTestState alphaTest;
    alphaTest.m_enable = 0;
    alphaTest.m_reference = 0;
    m_defaultAlphaTestState = RegisterAlphaTestState(kDefaultStateId, alphaTest);

    KyStencilState stencil;
    stencil.m_enable = 0;
    stencil.m_failOperation = kStencilOpKeep;
    stencil.m_passOperation = kStencilOpKeep;
    stencil.m_reference = 0;
    stencil.m_readMask = 0;
    stencil.m_writeMask = 0;
    stencil.m_invalidForMasking = 0;
    stencil.m_compareFunction = kCompareAlways;
    m_defaultStencilState = RegisterStencilState(kDefaultStateId, stencil);

    KyColorWriteState colorWrite;
    colorWrite.m_red = colorWrite.m_green = colorWrite.m_blue = colorWrite.m_alpha = 1;
    m_defaultColorWriteState = RegisterColorWriteState(kDefaultStateId, colorWrite);
}

// ---------------------------------------------------------------------------
// Frame

void KyRenderer::BeginFrame(float dt, float tickFactor, float animationFactor)
{
    m_tickInterpolationFactor = tickFactor;
    m_animationInterpolationFactor = animationFactor;
    const uint32_t contexts = GetRenderContextCount();
    for (uint32_t i = 0; i < contexts; ++i)
    {
        if (KyRenderContext* context = GetRenderContext(i))
        {
            context->SetTickInterpolationFactor(tickFactor);
            context->SetAnimationInterpolationFactor(animationFactor);
        }
    }
    // The counter restarts before the listeners run, so mask ids they take belong to the new
    // frame.
    m_maskIdCounter.Exchange(1);
    if (!m_hasDevice)
    {
        // What a device renderer's context does at frame begin.
        if (KyRenderContext* context = GetRenderContext(0))
        {
            context->GetStatistics().Clear();
            context->RefreshCurrentCamera();
        }
    }
    m_beginFrameListeners->Invoke(dt);
}

void KyRenderer::EndFrame(float dt)
{
    // Listeners run before the copy and the mask-id check below, so whatever they draw or number
    // still counts towards this frame.
    m_endFrameListeners->Invoke(dt);
    if (KyRenderContext* context = GetRenderContext(0))
        m_previousStatistics = context->GetStatistics();
    const uint32_t maskIds = m_maskIdCounter.Load();
    if (maskIds > kMaxMaskId)
        KyLog(kLogError, g_logChannelDefault, "KyRenderer::EndFrame",
              "Visual errors might appear because the mask id is too large (%u, max is %u)", maskIds, kMaxMaskId);
    if (!m_hasDevice)
        PresentWithoutDevice();
}

// m_nextPresent is the time the next frame is due. It starts at 0, so the first paced frame
// normally does not wait but starts the schedule from the current time.
void KyRenderer::PresentWithoutDevice()
{
    ++m_framesPresented;
    // The zero test also guards the division that gives the period.
    if (!m_verticalSync || m_refreshRate == 0)
        return;
    IKyClock* clock = KyTimer::GetClock();
    const double period = 1.0 / double(m_refreshRate);
    double now = clock->NowSeconds();
    if (now < m_nextPresent)
    {
        // The wait is cut to whole milliseconds, so it may end slightly before the due time: 10.5
        // ms left sleeps 10.
        clock->SleepMs(uint32_t((m_nextPresent - now) * 1000.0));
        now = clock->NowSeconds();
    }
    // A frame less than one period late keeps the old rhythm, so small delays do not add up; a
    // later one restarts from now. At 50 Hz with 5.000 s due, presenting at 5.015 makes 5.020 the
    // next due time, while presenting at 5.030 makes it 5.050.
    m_nextPresent = (now > m_nextPresent + period ? now : m_nextPresent) + period;
}

// ---------------------------------------------------------------------------
// Device operations of the renderer without a device

KyTexture* KyRenderer::CreateTexture() { return new KyTexture(); }

bool KyRenderer::IsVerticalSyncEnabled() const { return m_verticalSync; }

uint32_t KyRenderer::GetRefreshRate() const { return m_refreshRate; }

// Asks through the virtual getter, so a derived class that overrides only GetRefreshRate gets a
// matching answer.
bool KyRenderer::HasRefreshRate() const { return GetRefreshRate() != 0; }

KyRenderContext* KyRenderer::GetRenderContext(uint32_t index) { return index == 0 ? m_renderContext : nullptr; }

float KyRenderer::GetPresentDuration() const { return 0.0f; }

// Tries the full width first and falls back to the full height if the result is too tall. At 16:9,
// a 1280x1024 buffer gives 1280x720 with top 152; a 2560x1080 buffer would need 1440 rows, so it
// gives 1920x1080 with left 320.
Math::KyAABB KyRenderer::GetLetterboxRect() const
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
    // Integer halving puts the spare pixel of an odd difference on the right or bottom.
    const int32_t left = width < fullWidth ? (fullWidth - width) / 2 : 0;
    const int32_t top = height < fullHeight ? (fullHeight - height) / 2 : 0;
    return Math::KyAABB(float(left), float(top), float(left + width), float(top + height));
}

Math::KyAABB KyRenderer::GetSafeAreaRect() const
{
    // Margins scale with the letterbox, not the back buffer: a left margin of 0.05 on a box 1920
    // wide starting at 320 puts the edge at 416.
    const Math::KyAABB box = GetLetterboxRect();
    const KySafeAreaMargins margins = GetSafeAreaMargins();
    const float width = box.m_maxX - box.m_minX;
    const float height = box.m_maxY - box.m_minY;
    return Math::KyAABB(box.m_minX + width * margins.m_left, box.m_minY + height * margins.m_top,
                        box.m_maxX - width * margins.m_right, box.m_maxY - height * margins.m_bottom);
}

void KyRenderer::SetSafeAreaMargins(const KySafeAreaMargins& margins)
{
    m_safeAreaMargins = margins;
    // The margins count as valid whatever flag the caller passed in. OnSafeAreaMarginsChanged is
    // called by the four-float overload, not by this one.
    m_safeAreaMargins.m_valid = 1;
}

void KyRenderer::SetSafeAreaMargins(float left, float top, float right, float bottom)
{
    m_safeAreaMargins.m_left = left;
    m_safeAreaMargins.m_top = top;
    m_safeAreaMargins.m_right = right;
    m_safeAreaMargins.m_bottom = bottom;
    m_safeAreaMargins.m_valid = 1;
    OnSafeAreaMarginsChanged();
}

void KyRenderer::GetLetterboxRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    const Math::KyAABB box = GetLetterboxRect();
    left = int32_t(box.m_minX);
    top = int32_t(box.m_minY);
    right = int32_t(box.m_maxX);
    bottom = int32_t(box.m_maxY);
}

void KyRenderer::GetSafeAreaMargins(float& left, float& top, float& right, float& bottom) const
{
    const KySafeAreaMargins margins = GetSafeAreaMargins();
    left = margins.m_left;
    top = margins.m_top;
    right = margins.m_right;
    bottom = margins.m_bottom;
}

bool KyRenderer::ResetDevice(const KyDisplayChangeRequest& request)
{
    // Counted and recorded before the attempt, so failed resets show up too.
    ++m_resetCount;
    m_lastReset = request;
    return ResetDeviceFor(request);
}

bool KyRenderer::ResetDeviceFor(const KyDisplayChangeRequest& request)
{
    if (m_failResets > 0)
    {
        // Each failure uses up one of the requested count: after FailNextResets(2) two resets fail
        // and the third goes through. A failed one leaves size, antialiasing, vertical sync and
        // the lost flag untouched.
        --m_failResets;
        SetActive(false);
        return false;
    }
    // A request without a positive width and height keeps the current back-buffer size.
    if (request.m_width > 0 && request.m_height > 0)
        SetBackBufferSize(uint32_t(request.m_width), uint32_t(request.m_height));
    SetAntialiasingMode(uint32_t(request.m_antialiasingMode), uint32_t(request.m_antialiasingLevel));
    m_verticalSync = request.IsVerticalSync();
    m_deviceLost = false;
    SetActive(true);
    return true;
}

bool KyRenderer::IsDeviceLost() const { return m_deviceLost; }

void KyRenderer::SetDeviceLost(bool lost)
{
    m_deviceLost = lost;
    // Clearing the flag does not reactivate the renderer; a successful reset does both.
    if (lost)
        SetActive(false);
}

uint32_t KyRenderer::GetSupportedMultisampleLevel(uint32_t level) const
{
    // Levels above 4 turn antialiasing off instead of being lowered: with a maximum of 2, level 4
    // gives 2 but level 5 gives 0.
    if (level > 4)
        return 0;
    return level < m_maxMultisampleLevel ? level : m_maxMultisampleLevel;
}

// ---------------------------------------------------------------------------
// Registries

int32_t KyRenderer::RegisterDepthState(uint32_t id, const KyDepthState& state)
{
    return m_depthStates.Register(id, state, "KyRenderer::RegisterDepthState");
}

int32_t KyRenderer::RegisterAlphaTestState(uint32_t id, const KyAlphaTestState& state)
{
    return m_alphaTestStates.Register(id, state, "KyRenderer::RegisterAlphaTestState");
}

int32_t KyRenderer::RegisterStencilState(uint32_t id, const KyStencilState& state)
{
    // All three forms are built once at registration and share one index, so a lookup by mask
    // state only picks an array element.
    KyStencilStateVariants variants;
    variants.m_variants[KyStencilState::kMaskStateNone] = state;
    variants.m_variants[KyStencilState::kMaskStateMasker] = KyStencilState::MakeMaskerVariant(state);
    variants.m_variants[KyStencilState::kMaskStateMaskee] = KyStencilState::MakeMaskeeVariant(state);
    return m_stencilStates.Register(id, variants, "KyRenderer::RegisterStencilState");
}

int32_t KyRenderer::RegisterColorWriteState(uint32_t id, const KyColorWriteState& state)
{
    return m_colorWriteStates.Register(id, state, "KyRenderer::RegisterColorWriteState");
}

// ---------------------------------------------------------------------------
// State

void KyRenderer::SetActive(bool active)
{
    // Kept even without a context, so that SetRenderContext can hand the flag to one that arrives
    // later.
    m_active = active;
    if (m_renderContext)
        m_renderContext->SetActive(active);
}

void KyRenderer::SetScreenSize(uint32_t width, uint32_t height)
{
    m_screenWidth = width;
    m_screenHeight = height;
    if (m_renderContext)
        m_renderContext->SetScreenSize(width, height);
}

void KyRenderer::SetRenderContext(KyRenderContext* context)
{
    KyRenderContext* previous = m_renderContext;
    m_renderContext = context;
    // Setting the context already in place must not delete it; the counter and flag are simply
    // handed over again.
    if (previous != context)
        delete previous;
    if (context)
    {
        // The context gets a pointer to this renderer's own counter, so the reset in BeginFrame
        // and the check in EndFrame act on the ids it hands out.
        context->SetMaskIdCounter(&m_maskIdCounter);
        context->SetActive(m_active);
    }
}
