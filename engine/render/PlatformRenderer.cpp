/*
 * Runs the engine's renderer on the graphics device: start-up, the frame from first clear to
 * presentation, and recovery after the device is lost. InitShaders builds the shaders and the
 * render context, then goes through RestoreDeviceObjects, the same path that follows a reset.
 * BeginFrame and SwapBuffers form a pair that keeps m_lock held between them, with m_frameBegun
 * recording that hold. The back-buffer size and aspect give the letterbox, and the letterbox with
 * the safe-area margins gives the game viewport, so they are recomputed in that order. A lost
 * device or failed reset makes the renderer inactive, and BeginFrame then skips frames.
 */
#include "engine/render/PlatformRenderer.h"

#include <cstdio>
#include <new>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/KyShaderDefinition.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformGpuTimer.h"
#include "engine/render/PlatformShader.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxNullDevice.h"

namespace
{
// An engine colour component (0-1) as a device byte.
uint32_t ColourByte(float component)
{
    // Truncates rather than rounds, so 0.5 gives 127. The negated test also sends NaN to 0, which
    // the conversion to an integer could not handle.
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

// Red, green, blue, alpha (0-1) as a device colour 0xAARRGGBB.
uint32_t DeviceColour(const float (&rgba)[4])
{
    return (ColourByte(rgba[3]) << 24) | (ColourByte(rgba[0]) << 16) | (ColourByte(rgba[1]) << 8) |
           ColourByte(rgba[2]);
}

// One axis of the safe-area margins: at least half of the span is kept and it
// stays within 0-1. True when the margins had to change.
bool NormaliseMarginPair(float& low, float& high)
{
    // Works on the kept span and its centre. Margins 0.4 and 0.4 keep 0.2 around 0.5; the span
    // grows to 0.5 and both margins become 0.25. Margins 0.7 and 0 keep 0.3 around 0.85; the span
    // grows to 0.5, the centre moves to 0.75, and the margins become 0.5 and 0.
    const float kept = 1.0f - (low + high);
    const float centre = low + kept * 0.5f;
    float span = kept;
    if (span < 0.5f)
        span = 0.5f;
    else if (span > 1.0f)
        span = 1.0f;
    float clampedCentre = centre;
    if (clampedCentre < span * 0.5f)
        clampedCentre = span * 0.5f;
    else if (clampedCentre > 1.0f - span * 0.5f)
        clampedCentre = 1.0f - span * 0.5f;
    // Exact comparison is enough: both values are plain copies unless a clamp replaced them.
    // Margins already in range are left untouched, without rounding from the recomputation.
    if (span == kept && clampedCentre == centre)
        return false;
    low = clampedCentre - span * 0.5f;
    high = 1.0f - (clampedCentre + span * 0.5f);
    return true;
}
}  // namespace

PlatformRenderer::PlatformRenderer() : KyRenderer(DeviceTag())
{
    m_letterboxAspect = 1.0f;
    m_safeAreaMargins = KySafeAreaMargins();
}

PlatformRenderer::~PlatformRenderer()
{
    // A frame left begun gives its hold of the lock back.
    if (m_frameBegun)
    {
        m_frameBegun = false;
        m_lock.Leave();
    }
    // What lives on the device is released first; the device itself goes last, and only when this
    // renderer owns it.
    DestroyPostProcessManager();
    delete[] m_shaders;
    m_shaders = nullptr;
    m_shaderCount = 0;
    ReleaseSavedSurfaces(false);
    ReleaseGpuTimerQueries();
    if (m_ownsDevice)
        PlatformDirectX::Destroy();
}

PlatformGfxDevice* PlatformRenderer::Device() { return PlatformDirectX::GetDevice(); }

// ---------------------------------------------------------------------------
// Start-up

bool PlatformRenderer::InitShaders(const KyEngineParams& params)
{
    const char* function = "PlatformRenderer::InitShaders";
    m_borderClearColor = DeviceColour(params.m_borderColor);
    m_gameClearColor = DeviceColour(params.m_clearColor);
    if (params.m_shaderDefinitionCount == 0 || params.m_shaderDefinitions == nullptr)
    {
        KyLog(kLogError, g_logChannelStartup, function, "0 shaders, must at least instantiate default");
        return false;
    }
    PlatformShader* previous = m_shaders;
    // The nothrow form makes a failed allocation a null pointer, reported through the return
    // value. The old array is deleted in either case, so shader pointers obtained earlier are no
    // longer valid after this.
    m_shaders = new (std::nothrow) PlatformShader[params.m_shaderDefinitionCount];
    delete[] previous;
    if (m_shaders == nullptr)
    {
        KyLog(kLogError, g_logChannelStartup, function, "failed to allocate %d shaders",
              int(params.m_shaderDefinitionCount));
        m_shaderCount = 0;
        return false;
    }
    m_shaderCount = params.m_shaderDefinitionCount;
    // Shader i comes from definition i, so the order of the definitions matters: the context
    // applies shader 0 at its Init and draws lines, polygons and circles with shader 1.
    for (uint32_t i = 0; i < m_shaderCount; ++i)
        m_shaders[i].CreateShader(params.m_shaderDefinitions[i], Device());

    // The render context reserves the registers below these for its matrix,
    // colour terms and zero vector.
    PlatformShader::SetConstantBaseRegisters(PlatformShader::kDefaultVertexBaseRegister,
                                             PlatformShader::kDefaultPixelBaseRegister);
    // Width and height fall back to their defaults separately when given as 0.
    const uint32_t screenWidth = params.m_gameViewWidth ? params.m_gameViewWidth : kDefaultScreenWidth;
    const uint32_t screenHeight = params.m_gameViewHeight ? params.m_gameViewHeight : kDefaultScreenHeight;
    m_screenWidth = screenWidth;
    m_screenHeight = screenHeight;
    PlatformRenderContext* context = new PlatformRenderContext(this);
    SetRenderContext(context);
    // Comes after the shaders are created, because the context's Init applies shader 0.
    context->Init(screenWidth, screenHeight, GetDefaultDepthStateIndex(), GetDefaultAlphaTestStateIndex(),
                  GetDefaultStencilStateIndex(), GetDefaultColorWriteStateIndex());

    // Size and aspect have to be set before RestoreDeviceObjects, which computes the letterbox and
    // the game viewport from them.
    SetBackBufferSize(params.m_backBufferWidth, params.m_backBufferHeight);
    m_letterboxAspect = params.m_targetAspectRatio;
    SetAntialiasingMode(params.m_antialiasingMode, params.m_antialiasingLevel);
    SetAlphaBlendMode(params.m_alphaBlendMode);
    m_backBufferViewport = PlatformGfxViewport{0, 0, m_backBufferWidth, m_backBufferHeight, 0.0f, 1.0f};
    // Start-up shares the path used after a reset: it activates the renderer, writes the default
    // states, saves the back-buffer surfaces and calls the device-restored listeners.
    RestoreDeviceObjects();
    GetPostProcessManager()->Initialize();
    return true;
}

// ---------------------------------------------------------------------------
// Letterbox, safe area and viewports

void PlatformRenderer::ComputeLetterbox()
{
    // The base class computes the rectangle from the back-buffer size and the
    // aspect; the device renderer keeps it until the next change.
    const Math::KyAABB box = KyRenderer::GetLetterboxRect();
    // The box has to come from the base class by its qualified name: this class's GetLetterboxRect
    // returns m_letterbox itself, so calling that would only store the old values again. The casts
    // drop fractions of a pixel.
    m_letterbox.m_left = int32_t(box.m_minX);
    m_letterbox.m_top = int32_t(box.m_minY);
    m_letterbox.m_right = int32_t(box.m_maxX);
    m_letterbox.m_bottom = int32_t(box.m_maxY);
}

void PlatformRenderer::ComputeGameViewport()
{
    const Rect& box = m_letterbox;
    const int32_t width = box.m_right - box.m_left;
    const int32_t height = box.m_bottom - box.m_top;
    const KySafeAreaMargins& m = m_safeAreaMargins;
    // Margins are fractions of the letterbox, cut to whole pixels. With a 1280 x 720 letterbox at
    // 0,0 and all four margins 0.125, left and right are 160, top and bottom 90, and the viewport
    // is 960 x 540 at 160,90.
    const int32_t left = int32_t(float(width) * m.m_left);
    const int32_t top = int32_t(float(height) * m.m_top);
    const int32_t right = int32_t(float(width) * m.m_right);
    const int32_t bottom = int32_t(float(height) * m.m_bottom);
    const int32_t viewportWidth = box.m_right - right - box.m_left - left;
    const int32_t viewportHeight = box.m_bottom - bottom - box.m_top - top;
    // Margins given beyond the letterbox leave an empty viewport, not a
    // negative one.
    m_gameViewport.m_x = uint32_t(box.m_left + left > 0 ? box.m_left + left : 0);
    m_gameViewport.m_y = uint32_t(box.m_top + top > 0 ? box.m_top + top : 0);
    m_gameViewport.m_width = uint32_t(viewportWidth > 0 ? viewportWidth : 0);
    m_gameViewport.m_height = uint32_t(viewportHeight > 0 ? viewportHeight : 0);
    m_gameViewport.m_minZ = 0.0f;
    m_gameViewport.m_maxZ = 1.0f;
}

Math::KyAABB PlatformRenderer::GetLetterboxRect() const
{
    return Math::KyAABB(float(m_letterbox.m_left), float(m_letterbox.m_top), float(m_letterbox.m_right),
                        float(m_letterbox.m_bottom));
}

void PlatformRenderer::SetSafeAreaMargins(const KySafeAreaMargins& margins)
{
    // The letterbox is refreshed first because ComputeGameViewport measures the margins against
    // it. The caller's margins are corrected in a copy.
    ComputeLetterbox();
    KySafeAreaMargins normalised = margins;
    NormaliseMarginPair(normalised.m_left, normalised.m_right);
    NormaliseMarginPair(normalised.m_top, normalised.m_bottom);
    normalised.m_valid = 1;
    m_safeAreaMargins = normalised;
    ComputeGameViewport();
}

void PlatformRenderer::OnSafeAreaMarginsChanged()
{
    // Recomputes from the margins as they are stored; the limits on them are applied only in
    // SetSafeAreaMargins.
    ComputeLetterbox();
    ComputeGameViewport();
}

// ---------------------------------------------------------------------------
// Frame

void PlatformRenderer::BeginFrame(float dt, float tickFactor, float animationFactor)
{
    // A frame holds the renderer lock until SwapBuffers: texture loads on
    // workers and device resets wait for it to be presented.
    m_lock.Enter();
    PlatformGfxDevice* device = Device();
    // Clearing the flag does not let frames through by itself: m_active decides below, and
    // RestoreDeviceObjects turns it on after a reset.
    if (m_deviceLost && device && device->TestCooperativeLevel() == kGfxOk)
        m_deviceLost = false;
    if (!m_active || device == nullptr)
    {
        // A skipped frame gives its hold back at once, since the SwapBuffers that follows returns
        // early when no frame was begun.
        m_lock.Leave();
        return;
    }
    // Enter above took a second hold; dropping it keeps one hold per begun frame, which is the one
    // SwapBuffers gives back.
    if (m_frameBegun)
        m_lock.Leave();  // begun again: the first begin holds the lock already
    m_frameBegun = true;
    KyRenderContext* context = GetRenderContext(0);
    GetFrameGpuTimer()->Begin(context);
    KyRenderer::BeginFrame(dt, tickFactor, animationFactor);

    // A failure is logged and the frame goes on, so SwapBuffers still finds a begun frame to end.
    if (device->BeginScene() != kGfxOk)
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderer::BeginFrame", "BeginScene failed: %s",
              device->GetLastErrorText().c_str());
    // A clear reaches only the viewport and, while the test is on, the scissor rectangle, so both
    // are opened up first. The context is told its scissor is dirty because the device state
    // changes here without it.
    device->SetViewport(m_backBufferViewport);
    device->SetRenderState(kGfxRsScissorTestEnable, 0);
    if (context)
        context->SetScissorDirty(true);

    // The whole back buffer in the border colour, depth and stencil cleared...
    device->SetRenderState(kGfxRsZWriteEnable, 1);
    device->SetRenderState(kGfxRsZEnable, 1);
    device->SetRenderState(kGfxRsZFunc, kGfxCmpAlways);
    // A game's area over the whole back buffer leaves no border: one clear
    // in the game's colour writes what both would (a software renderer
    // fills every pixel of each).
    const PlatformGfxViewport& whole = m_backBufferViewport;
    // With a 1280 x 720 back buffer and a game viewport of the same size this is true and one
    // clear is enough; a viewport of 960 x 540 at 160,90 leaves a border and needs both.
    const bool noBorder = m_gameViewport.m_x <= whole.m_x && m_gameViewport.m_y <= whole.m_y &&
                          m_gameViewport.m_x + m_gameViewport.m_width >= whole.m_x + whole.m_width &&
                          m_gameViewport.m_y + m_gameViewport.m_height >= whole.m_y + whole.m_height;
    device->Clear(kGfxClearTarget | kGfxClearZBuffer | kGfxClearStencil,
                  noBorder ? m_gameClearColor : m_borderClearColor, 1.0f, 0);

    // ...then the game's area in its own colour, under the same depth states.
    device->SetViewport(m_gameViewport);
    // Colour only: the first clear has already reset depth and stencil over the whole back buffer,
    // including this area.
    if (!noBorder)
        device->Clear(kGfxClearTarget, m_gameClearColor, 1.0f, 0);
    device->SetRenderState(kGfxRsZWriteEnable, 0);
    device->SetRenderState(kGfxRsZEnable, 0);
    device->SetRenderState(kGfxRsZFunc, kGfxCmpAlways);

    if (PlatformRenderContext* platformContext = GetPlatformContext())
    {
        KyViewport viewport;
        viewport.m_x = m_gameViewport.m_x;
        viewport.m_y = m_gameViewport.m_y;
        viewport.m_width = m_gameViewport.m_width;
        viewport.m_height = m_gameViewport.m_height;
        viewport.m_minDepth = m_gameViewport.m_minZ;
        viewport.m_maxDepth = m_gameViewport.m_maxZ;
        // The context starts each frame with the game's viewport and a default scissor state.
        platformContext->BeginFrame(dt, viewport, KyScissorState());
    }
    // The context's texture caches start empty each frame; the device must
    // agree, so the stages drawing uses are emptied.
    device->SetTexture(0, 0);
    device->SetTexture(1, 0);
    GetMaskIdCounter()->Store(1);
}

void PlatformRenderer::SwapBuffers(float dt)
{
    // A frame that was begun is ended, whatever happened to the renderer since.
    KyScopedLock lock(m_lock);
    // m_active is not tested: a frame begun before the renderer was made inactive must still end
    // its scene and give the lock back.
    PlatformGfxDevice* device = Device();
    if (!m_frameBegun || device == nullptr)
        return;
    // Cleared while the lock is held, so the hold is given back once; the destructor tests the
    // same flag.
    m_frameBegun = false;
    // BeginFrame's hold of the lock ends with this call.
    m_lock.Leave();
    KyRenderContext* context = GetRenderContext(0);
    // The context ends before the timer and the scene, so anything it still draws is timed and
    // lies inside the scene.
    if (PlatformRenderContext* platformContext = GetPlatformContext())
        platformContext->EndFrame();
    GetFrameGpuTimer()->End(context);
    device->EndScene();
    // (The scoped lock above still holds the renderer lock.)
    if (m_capturePath[0] != '\0')
        WriteFrameCaptureLocked(device);

    IKyClock* clock = KyTimer::GetClock();
    // Only Present is timed; with vertical sync on, the result includes the wait for the display.
    const double before = clock->NowSeconds();
    const PlatformGfxResult result = device->Present();
    const double after = clock->NowSeconds();
    if (result == kGfxErrDeviceLost)
    {
        KyLog(kLogDebug, g_logChannelDefault, "PlatformRenderer::SwapBuffers",
              "d3d device was lost: calling SetActive( false )");
        // Being inactive makes the next BeginFrame return early, until a successful reset calls
        // RestoreDeviceObjects. The rest of this frame's bookkeeping still runs.
        m_deviceLost = true;
        SetActive(false);
    }
    m_presentDuration = float(after - before);

    KyRenderer::EndFrame(dt);

    PlatformGpuTimer* frameTimer = GetFrameGpuTimer();
    frameTimer->Collect(context);
    for (int32_t i = 0; i < kSectionGpuTimerCount; ++i)
        GetSectionGpuTimer(i)->Collect(context);
    // Nanoseconds to milliseconds: 16,000,000 becomes 16.
    GetPreviousStatistics().SetGpuFrameTimeMs(float(frameTimer->GetElapsedNanoseconds()) / 1000000.0f);
}

void PlatformRenderer::RequestFrameCapture(const char* path)
{
    KyScopedLock lock(m_lock);
    // One path is kept, so a newer request replaces a pending one, and null or an empty path
    // cancels it. A path longer than the buffer is cut short. The next SwapBuffers that ends a
    // frame writes the file.
    std::snprintf(m_capturePath, sizeof(m_capturePath), "%s", path != nullptr ? path : "");
}

void PlatformRenderer::WriteFrameCaptureLocked(PlatformGfxDevice* device)
{
    const char* function = "PlatformRenderer::WriteFrameCapture";
    // The caller holds m_lock and calls this before Present, while the finished frame is still in
    // the back buffer. Every way out clears m_capturePath, so one request makes one attempt, even
    // when it fails.
    const PlatformGfxPresentParams& params = device->GetPresentParams();
    const uint32_t width = params.m_backBufferWidth;
    const uint32_t height = params.m_backBufferHeight;
    // The cast makes the product size_t, so it is not computed in 32 bits. A zero width or height
    // gives an empty vector, handled below as a failed read.
    std::vector<uint32_t> pixels(size_t(width) * height);
    const PlatformGfxRect rect{0, 0, int32_t(width), int32_t(height)};
    if (pixels.empty() || device->ReadRenderTargetPixels(0, rect, pixels.data()) != kGfxOk)
    {
        KyLog(kLogWarning, g_logChannelDefault, function, "the frame for '%s' could not be read", m_capturePath);
        m_capturePath[0] = '\0';
        return;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    for (const uint32_t argb : pixels)
    {
        // Pixels arrive as 0xAARRGGBB and are stored as red, green, blue: 0xFF204060 becomes 20 40
        // 60 in hexadecimal, and alpha is dropped.
        bytes.push_back(uint8_t(argb >> 16));
        bytes.push_back(uint8_t(argb >> 8));
        bytes.push_back(uint8_t(argb));
    }
    FILE* file = std::fopen(m_capturePath, "wb");
    bool written = file != nullptr;
    if (file != nullptr)
    {
        // A binary PPM: a text header with size and highest value, then three bytes per pixel.
        // Binary mode on opening keeps bytes equal to a newline from being translated.
        written = std::fprintf(file, "P6\n%u %u\n255\n", width, height) > 0 &&
                  std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first in the expression so that the file is closed even after a failed
        // write. Its own result counts too, because buffered data may only fail to reach the disk
        // here.
        written = std::fclose(file) == 0 && written;
    }
    if (written)
        KyLog(kLogStatus, g_logChannelDefault, function, "frame written to '%s' (%u x %u)", m_capturePath, width,
              height);
    else
        KyLog(kLogWarning, g_logChannelDefault, function, "the frame could not be written to '%s'", m_capturePath);
    m_capturePath[0] = '\0';
}

// ---------------------------------------------------------------------------
// Device state

bool PlatformRenderer::IsVerticalSyncEnabled() const
{
    // The device's parameters say what presentation does; the requested ones
    // only what was asked for.
    const PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    const PlatformGfxPresentParams& params =
        device ? device->GetPresentParams() : PlatformDirectX::GetPresentParameters();
    return params.m_presentationInterval != kGfxPresentIntervalImmediate;
}

uint32_t PlatformRenderer::GetRefreshRate() const { return PlatformDirectX::GetDisplayMode().m_refreshRate; }

uint32_t PlatformRenderer::GetSupportedMultisampleLevel(uint32_t level) const
{
    const uint32_t supported = PlatformDirectX::GetSupportedMultisampleLevel(level);
    // The smaller of what the device supports and this renderer's limit: support for 4 under a
    // limit of 2 gives 2.
    return supported < m_multisampleLimit ? supported : m_multisampleLimit;
}

void PlatformRenderer::SetAlphaBlendMode(uint32_t mode)
{
    // Stored even when there is no device to write it to, because ResetDevice passes the stored
    // mode back in.
    m_alphaBlendMode = mode;
    PlatformGfxDevice* device = Device();
    PlatformGfxCaps caps;
    if (device == nullptr || device->GetDeviceCaps(caps) != kGfxOk)
        return;
    if (caps.m_separateAlphaBlend)
    {
        // Mode 1 keeps the larger of the source and destination alpha while colour blends as
        // usual; every other value turns separate alpha blending off.
        if (mode == 1)
        {
            device->SetRenderState(kGfxRsSeparateAlphaBlendEnable, 1);
            device->SetRenderState(kGfxRsSrcBlendAlpha, kGfxBlendSrcAlpha);
            device->SetRenderState(kGfxRsDestBlendAlpha, kGfxBlendDestAlpha);
            device->SetRenderState(kGfxRsBlendOpAlpha, kGfxBlendOpMax);
        }
        else
        {
            device->SetRenderState(kGfxRsSeparateAlphaBlendEnable, 0);
        }
    }
    else if (mode != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderer::SetAlphaBlendMode",
              "The device does not support separate alpha blend so requested AlphaBlendMode will not be set");
    }
}

void PlatformRenderer::ApplyDefaultDeviceState()
{
    if (PlatformRenderContext* context = GetPlatformContext())
        context->ApplyDefaultDeviceState();
}

PlatformRenderContext* PlatformRenderer::GetPlatformContext() const
{
    // The cast is unchecked, so the main context has to be a PlatformRenderContext, as InitShaders
    // installs. Null stays null, and callers test for it.
    return static_cast<PlatformRenderContext*>(GetMainRenderContext());
}

// ---------------------------------------------------------------------------
// Device loss and reset

void PlatformRenderer::ReleaseSavedSurfaces(bool log)
{
    PlatformGfxDevice* device = Device();
    for (PlatformGfxId* surface : {&m_savedBackBuffer, &m_savedDepthStencil})
    {
        if (*surface == 0)
            continue;
        if (log)
            KyLog(kLogStatus, g_logChannelDefault, "PlatformRenderer::InvalidateDeviceObjects", "Releasing %p",
                  reinterpret_cast<void*>(uintptr_t(*surface)));
        if (device)
            device->ReleaseResource(*surface);
        *surface = 0;
    }
}

void PlatformRenderer::InvalidateDeviceObjects()
{
    // Runs before a reset. In Direct3D 9 a reset fails while default-pool resources or references
    // to the back buffer are still held, so queries, saved surfaces and post-process resources go
    // here, and the listeners get their call last.
    if (PlatformRenderContext* context = GetPlatformContext())
        context->ResetDeviceCaches();
    ReleaseGpuTimerQueries();
    ReleaseSavedSurfaces(true);
    if (KyPostProcessManager* chain = GetPostProcessManager())
        chain->OnDeviceLost();
    if (!m_deviceLostListeners->IsEmpty())
        m_deviceLostListeners->Invoke();
}

void PlatformRenderer::RestoreDeviceObjects()
{
    KyLog(kLogDebug, g_logChannelDefault, "PlatformRenderer::RestoreDeviceObjects", "Calling SetActive( true )");
    SetActive(true);
    ComputeLetterbox();
    ComputeGameViewport();
    ApplyDefaultDeviceState();
    if (PlatformGfxDevice* device = Device())
    {
        // Earlier ids are released before the calls below overwrite them. Those calls save
        // whatever is bound at this moment, so this has to run while the back buffer and its
        // depth-stencil are the current targets.
        ReleaseSavedSurfaces(false);
        device->GetRenderTarget(0, m_savedBackBuffer);
        device->GetDepthStencilSurface(m_savedDepthStencil);
    }
    if (KyPostProcessManager* chain = GetPostProcessManager())
        chain->OnDeviceReset();
    if (!m_deviceRestoredListeners->IsEmpty())
        m_deviceRestoredListeners->Invoke();
}

void PlatformRenderer::RestoreBackBuffer()
{
    PlatformGfxDevice* device = Device();
    if (device == nullptr)
        return;
    // Puts back the surfaces saved by RestoreDeviceObjects, after drawing into another target. The
    // viewport is not set here.
    device->SetRenderTarget(0, m_savedBackBuffer);
    device->SetDepthStencilSurface(m_savedDepthStencil);
}

bool PlatformRenderer::ResetDevice()
{
    KyScopedLock lock(m_lock);
    // Comes before the reset, with the lock held; a frame in progress on another thread has to be
    // presented first.
    InvalidateDeviceObjects();
    if (!PlatformDirectX::ResetDevice())
    {
        KyLog(kLogDebug, g_logChannelDefault, "PlatformRenderer::ResetDevice",
              "Failed to reset d3d device. Renderer isactive flag=%d", m_active ? 1 : 0);
        // Nothing can be drawn until a reset succeeds.
        SetActive(false);
        m_deviceLost = true;
        return false;
    }
    const PlatformGfxPresentParams& params = PlatformDirectX::GetPresentParameters();
    // Size and antialiasing are read back from PlatformDirectX after the reset, and set before
    // RestoreDeviceObjects derives the viewports from them.
    SetBackBufferSize(params.m_backBufferWidth, params.m_backBufferHeight);
    const PlatformAntialiasingMode& mode = PlatformDirectX::GetAntialiasingMode();
    SetAntialiasingMode(mode.m_kind, mode.m_level);
    m_backBufferViewport = PlatformGfxViewport{0, 0, m_backBufferWidth, m_backBufferHeight, 0.0f, 1.0f};
    // A reset returns render states to their defaults, so the blend mode has to be written again.
    SetAlphaBlendMode(m_alphaBlendMode);
    PlatformGfxDevice* device = Device();
    device->SetViewport(m_backBufferViewport);
    device->Clear(kGfxClearTarget, 0xFF000000u, 1.0f, 0);
    RestoreDeviceObjects();
    m_deviceLost = false;
    return true;
}

bool PlatformRenderer::ResetDeviceFor(const KyDisplayChangeRequest& request)
{
    // A width or height of 0 or less keeps the current one, so a request can change the window
    // mode or vertical sync alone. The antialiasing level is lowered to what is supported.
    const uint32_t width = request.m_width > 0 ? uint32_t(request.m_width) : m_backBufferWidth;
    const uint32_t height = request.m_height > 0 ? uint32_t(request.m_height) : m_backBufferHeight;
    PlatformAntialiasingMode mode;
    mode.m_kind = uint32_t(request.m_antialiasingMode);
    mode.m_level = GetSupportedMultisampleLevel(uint32_t(request.m_antialiasingLevel));
    const uint32_t refreshRate = request.m_refreshRate > 0 ? uint32_t(request.m_refreshRate) : 0;
    PlatformDirectX::SetPresentParameters(width, height, request.IsWindowMode(), refreshRate,
                                          request.IsVerticalSync(), mode);
    return ResetDevice();
}

PlatformShader* PlatformRenderer::GetShader(uint32_t index) const
{
    // An index past the end gives null. The pointer leads into the array that InitShaders
    // replaces, so it must not be kept across that call.
    return index < m_shaderCount ? &m_shaders[index] : nullptr;
}

void PlatformRenderer::ReleaseGpuTimerQueries()
{
    GetFrameGpuTimer()->ReleaseQueries();
    for (int32_t i = 0; i < kSectionGpuTimerCount; ++i)
        GetSectionGpuTimer(i)->ReleaseQueries();
}

// ---------------------------------------------------------------------------
// Switches for tests

void PlatformRenderer::SetDeviceLost(bool lost)
{
    // Only the null device can simulate the loss; with another device just the renderer's own
    // flags change. Passing false clears the flag but does not make the renderer active again.
    if (PlatformGfxNullDevice* device = dynamic_cast<PlatformGfxNullDevice*>(Device()))
        device->SetDeviceLost(lost);
    m_deviceLost = lost;
    if (lost)
        SetActive(false);
}

void PlatformRenderer::FailNextResets(uint32_t count)
{
    // Has no effect when the device is not the null device, or when there is none.
    if (PlatformGfxNullDevice* device = dynamic_cast<PlatformGfxNullDevice*>(Device()))
        device->FailNextResets(count);
}

KyTexture* PlatformRenderer::CreateTexture() { return new PlatformTexture(); }
