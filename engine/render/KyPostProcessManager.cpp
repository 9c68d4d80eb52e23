/*
 * Redirects the layers into an offscreen target, runs the passes over it and combines the outcome
 * into the back buffer, or into a second full-size target when FXAA follows. Initialize builds
 * targets, render states, camera and passes; after that a frame runs BeginFrame, BeginLayers,
 * EndLayers, EndFrame. Each Begin pushes a target on the render contexts and its End flushes and
 * pops it, so the calls must stay paired and nested. The passes keep no targets of their own but
 * ask the manager for them at each Render, which lets a device loss replace the targets without
 * rebuilding the passes.
 */
#include "engine/render/KyPostProcessManager.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyPostProcessGaussianBlurPass.h"
#include "engine/render/KyPostProcessPass.h"
#include "engine/render/KyPostProcessPixelationPass.h"
#include "engine/render/KyPostProcessUtils.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyShader.h"
#include "engine/render/PlatformGpuTimer.h"
#include "engine/render/PlatformRenderTarget.h"
#include "engine/render/PlatformTexture.h"

namespace
{
// These hashes are computed at compile time, so no constant name is hashed while drawing.
constexpr uint32_t kHashFinalCombineVals = KyHash::Compute("gFinalCombineVals");
constexpr uint32_t kHashFinalCombineVals2 = KyHash::Compute("gFinalCombineVals2");
constexpr uint32_t kHashFxaaVals = KyHash::Compute("gFxaaVals");
constexpr uint32_t kHashFxaaVals2 = KyHash::Compute("gFxaaVals2");

void SetVector(KyShader* shader, uint32_t hash, float x, float y, float z, float w)
{
    if (shader == nullptr)
        return;
    const float values[4] = {x, y, z, w};
    shader->SetVector(hash, values);
}

// Covers the whole screen, so that a smaller scissor rectangle in force on the context does not
// clip the final combine or the FXAA draw.
KyScissorState ScreenScissor(const KyRenderer* renderer)
{
    KyScissorState scissor;
    scissor.m_enable = 1;
    scissor.m_width = int32_t(renderer->GetScreenWidth());
    scissor.m_height = int32_t(renderer->GetScreenHeight());
    return scissor;
}

// A target of the chain with its depth-stencil surface; null when it cannot be made.
KyRenderTarget* MakeTarget(const char* name, uint32_t width, uint32_t height, uint32_t multisampleLevel)
{
    PlatformRenderTarget* target =
        PlatformRenderTarget::Create(width, height, multisampleLevel, KyRenderTarget::ClearColor(), 0.0f, 0);
    if (target == nullptr)
        return nullptr;
    target->SetName(name);
    if (KyTexture* texture = target->GetTexture())
        texture->SetFilter(KyTexture::kFilterLinear);
    if (!target->CreateDepthStencil())
    {
        // No smart pointer holds the target yet, so it has to be deleted by hand here.
        delete target;
        return nullptr;
    }
    return target;
}
}  // namespace

KyPostProcessManager::KyPostProcessManager(KyRenderer* renderer) : m_renderer(renderer) {}

// Defined here rather than in the header because the unique_ptr members need the complete camera
// and pass types to destroy them.
KyPostProcessManager::~KyPostProcessManager()
{
    DeletePasses();
    m_defaultTexture = nullptr;
    ReleaseRenderTargets();
}

KyRenderContext* KyPostProcessManager::MainContext(KyRenderer* renderer) const
{
    return renderer != nullptr ? renderer->GetRenderContext(0) : nullptr;
}

// The camera object outlives a device loss, so readiness is a separate flag: between loss and
// reset this returns null although m_camera is still set.
KyCameraOrthographic* KyPostProcessManager::GetCamera() const { return m_cameraReady ? m_camera.get() : nullptr; }

// The list holds plain pointers, so each pass is taken out of it before its owner frees it; the
// other order would leave dangling entries. Passes added from outside stay in the list.
void KyPostProcessManager::DeletePasses()
{
    if (m_pixelationPass)
        RemovePass(m_pixelationPass.get());
    if (m_gaussianBlurPass)
        RemovePass(m_gaussianBlurPass.get());
    m_pixelationPass.reset();
    m_gaussianBlurPass.reset();
}

bool KyPostProcessManager::Initialize()
{
    // Cleared first, so that any early return below leaves the manager uninitialised and disabled.
    m_initialized = false;
    m_enabled = false;
    m_active = false;
    m_began = false;
    if (m_renderer == nullptr)
        return false;
    if (!CreateRenderTargets())
        return false;
    // An index below 0 means not registered yet; a second Initialize keeps the indices it already
    // has.
    if (m_depthStateIndex < 0)
    {
        KyDepthState depth;
        depth.m_testEnable = 0;
        depth.m_writeEnable = 0;
        depth.m_compareFunction = kCompareAlways;
        m_depthStateIndex = m_renderer->RegisterDepthState(KyHash::Compute(kDepthStateDisabled), depth);
    }
    if (m_stencilStateIndex < 0)
    {
        KyStencilState stencil;
        stencil.m_enable = 0;
        stencil.m_failOperation = kStencilOpKeep;
        stencil.m_passOperation = kStencilOpKeep;
        stencil.m_reference = 0;
        stencil.m_readMask = 0xFF;
        stencil.m_writeMask = 0xFF;
        stencil.m_compareFunction = kCompareEqual;
        m_stencilStateIndex = m_renderer->RegisterStencilState(KyHash::Compute(kStencilStateDisabled), stencil);
    }
    if (!SetUpCamera() || !CreateDefaultTexture())
        return false;
    // Old passes go first, so that a repeated Initialize does not list them twice. The new ones
    // copy the state indices in their constructors, which is why the states are registered above.
    DeletePasses();
    m_pixelationPass.reset(new KyPostProcessPixelationPass(m_depthStateIndex, m_stencilStateIndex));
    m_gaussianBlurPass.reset(new KyPostProcessGaussianBlurPass(m_depthStateIndex, m_stencilStateIndex));
    AddPass(m_pixelationPass.get(), kPixelationKey);
    AddPass(m_gaussianBlurPass.get(), kGaussianBlurKey);
    m_initialized = true;
    m_enabled = true;
    return true;
}

// Makes only the targets that are null, so it can be called again after a partial failure or a
// release. Existing targets keep their size: a new back buffer size takes effect only after
// ReleaseRenderTargets.
bool KyPostProcessManager::CreateRenderTargets()
{
    const uint32_t width = m_renderer->GetBackBufferWidth();
    const uint32_t height = m_renderer->GetBackBufferHeight();
    if (width == 0 || height == 0)
        return false;
    // Only antialiasing kind 1 gives the full-size targets a multisample level; with FXAA, kind 2,
    // they are made with level 0.
    const uint32_t level = m_renderer->GetAntialiasingKind() == 1 ? m_renderer->GetAntialiasingLevel() : 0;
    if (m_main.Get() == nullptr)
    {
        m_main = MakeTarget("postprocess.main", width, height, level);
        if (m_main.Get() == nullptr)
            return false;
        if (PlatformGpuTimer* timer = m_renderer->GetSectionGpuTimer(0))
            timer->SetName("post-proc resolve");
    }
    if (m_main2.Get() == nullptr)
    {
        m_main2 = MakeTarget("postprocess.main2", width, height, level);
        if (m_main2.Get() == nullptr)
            return false;
    }
    if (m_offscreenA.Get() == nullptr)
    {
        // Integer halves: a 1280x720 back buffer gives 640x360, and an odd width of 1281 also
        // gives 640.
        m_offscreenA = MakeTarget("postprocess.offscreena", width / 2, height / 2, 0);
        if (m_offscreenA.Get() == nullptr)
            return false;
    }
    if (m_offscreenB.Get() == nullptr)
    {
        m_offscreenB = MakeTarget("postprocess.offscreenb", width / 2, height / 2, 0);
        if (m_offscreenB.Get() == nullptr)
            return false;
    }
    return true;
}

void KyPostProcessManager::ReleaseRenderTargets()
{
    m_main = nullptr;
    m_main2 = nullptr;
    m_offscreenA = nullptr;
    m_offscreenB = nullptr;
}

bool KyPostProcessManager::SetUpCamera()
{
    if (!m_camera)
        m_camera.reset(new (std::nothrow) KyCameraOrthographic());
    if (!m_camera)
        return false;
    const float width = float(m_renderer->GetBackBufferWidth());
    const float height = float(m_renderer->GetBackBufferHeight());
    m_camera->SetSize(width, height);
    // The position is the middle of the back buffer, for example (640, 360) at 1280x720.
    m_camera->SetPosition(width * 0.5f, height * 0.5f);
    m_camera->UpdateMatrices();
    m_cameraReady = true;
    return true;
}

bool KyPostProcessManager::CreateDefaultTexture()
{
    KySmartPointer<PlatformTexture> texture(new PlatformTexture(kDefaultTextureSize, kDefaultTextureSize));
    // Four bytes for each texel: 32 x 32 x 4 = 4096.
    const std::vector<uint8_t> zeros(kDefaultTextureSize * kDefaultTextureSize * 4, 0);
    if (!texture->CreateTexture2d(zeros.data()))
        return false;
    m_defaultTexture = texture.Get();
    return true;
}

// Drops what belongs to the device but keeps the passes, the state indices and m_initialized,
// which OnDeviceReset checks before it rebuilds the rest. With m_main null, BeginLayers and
// EndLayers do nothing in between.
void KyPostProcessManager::OnDeviceLost()
{
    m_drawnOnBackBuffer = false;
    if (!m_initialized)
        return;
    m_defaultTexture = nullptr;
    ReleaseRenderTargets();
    m_cameraReady = false;
}

void KyPostProcessManager::OnDeviceReset()
{
    if (!m_initialized)
        return;
    CreateDefaultTexture();
    CreateRenderTargets();
    SetUpCamera();
}

bool KyPostProcessManager::AddPass(KyPostProcessPass* pass, uint32_t key)
{
    m_passes.push_back(PassEntry{pass, key});
    // The sort is stable, so passes with equal keys run in the order they were added: adding a
    // second key 0 to the keys 0, 20 puts it between them.
    std::stable_sort(m_passes.begin(), m_passes.end(),
                     [](const PassEntry& a, const PassEntry& b) { return a.m_key < b.m_key; });
    return true;
}

// Unlinks the first entry for the pass and does not delete the pass. Returns false when it is not
// in the list.
bool KyPostProcessManager::RemovePass(KyPostProcessPass* pass)
{
    const auto found =
        std::find_if(m_passes.begin(), m_passes.end(), [pass](const PassEntry& entry) { return entry.m_pass == pass; });
    if (found == m_passes.end())
        return false;
    m_passes.erase(found);
    return true;
}

// ---------------------------------------------------------------------------
// Frame

void KyPostProcessManager::BeginFrame(KyRenderer* renderer)
{
    // Latched before the antialiasing test, so that the active flag is up to date for frames
    // without FXAA too.
    m_active = m_enabled;
    if (renderer == nullptr || renderer->GetAntialiasingKind() != 2)
        return;
    if (!m_active || m_main.Get() == nullptr || m_main2.Get() == nullptr || renderer->GetRenderContextCount() == 0)
        return;
    for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
        if (KyRenderContext* context = renderer->GetRenderContext(i))
            context->PushRenderTarget(m_main2.Get(), false);
}

void KyPostProcessManager::EndFrame(KyRenderer* renderer)
{
    if (renderer == nullptr || renderer->GetAntialiasingKind() != 2)
        return;
    if (!m_active || m_main.Get() == nullptr || m_main2.Get() == nullptr)
        return;
    for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
        if (KyRenderContext* context = renderer->GetRenderContext(i))
        {
            // Quads still batched belong to main2, so they are flushed before the pop changes the
            // target.
            context->FlushBatch();
            context->PopRenderTarget();
        }
    ApplyFxaa(renderer, 0.124f, 0.24f, 0.1f);
}

// Compares exactly, so a parameter even slightly off its rest value brings the full chain back.
// The defaults pass: every tested colour value is 1, the blur blend is 0 and the pixelation is 1.
// m_combineD, 0.5 by default, is not part of the test.
bool KyPostProcessManager::PassesImageThrough(KyRenderer* renderer) const
{
    // With FXAA the image has to land in main2 to be filtered afterwards, so it cannot go straight
    // to the back buffer.
    if (renderer == nullptr || renderer->GetAntialiasingKind() == 2)
        return false;
    // The final combine at these values writes its source's colour as it is.
    const Params& p = m_params;
    if (p.m_saturation != 1.0f || p.m_combineB != 1.0f || p.m_combineC != 1.0f || p.m_combineE != 1.0f ||
        p.m_combineF != 1.0f || p.m_combineG != 1.0f)
        return false;
    for (const PassEntry& entry : m_passes)
        if (entry.m_pass != nullptr && !entry.m_pass->LeavesImage(*this))
            return false;
    // Only a scene that would be combined into the back buffer itself.
    for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
        if (KyRenderContext* context = renderer->GetRenderContext(i);
            context != nullptr && context->GetRenderTargetEntry().m_target != nullptr)
            return false;
    return true;
}

void KyPostProcessManager::BeginLayers(KyRenderer* renderer)
{
    m_active = m_enabled;
    if (!m_active || m_main.Get() == nullptr || renderer == nullptr)
        return;
    // An image the chain would give back unchanged is drawn where the final
    // combine would have copied it: no copy, no combine.
    m_drawnOnBackBuffer = m_cameraReady && m_main->DrawIntoBackBuffer(renderer, PassesImageThrough(renderer));
    for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
        if (KyRenderContext* context = renderer->GetRenderContext(i))
            context->PushRenderTarget(m_main.Get(), i == 0);
    m_began = true;
}

void KyPostProcessManager::EndLayers(KyRenderer* renderer)
{
    if (!m_active || m_main.Get() == nullptr || renderer == nullptr)
        return;
    // Pops only what BeginLayers pushed; without a begun frame the contexts' target stacks are
    // left alone.
    if (m_began)
    {
        for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
            if (KyRenderContext* context = renderer->GetRenderContext(i))
            {
                // The layers' last quads reach the target before it is popped.
                context->FlushBatch();
                context->PopRenderTarget();
            }
    }
    if (m_drawnOnBackBuffer)
    {
        // The layers are already in the back buffer, so the mode is switched off again and the
        // passes and the combine are skipped.
        m_main->DrawIntoBackBuffer(renderer, false);
        m_drawnOnBackBuffer = false;
        m_began = false;
        return;
    }
    KyRenderContext* context = MainContext(renderer);
    if (!m_cameraReady || context == nullptr)
    {
        m_began = false;
        return;
    }
    // Resolves the main target before the first pass samples its texture.
    context->DrawObject(m_main.Get());

    // Each pass gets the result of the one before. The start is the main image with no secondary
    // and blend 0, which is also what reaches the combine when no pass has work to do.
    KyPostProcessPassResult result;
    result.m_primary = m_main->GetTexture();
    result.m_blend = 0.0f;
    for (const PassEntry& entry : m_passes)
        if (entry.m_pass != nullptr)
            result = entry.m_pass->Render(this, renderer, context, result);

    context->PushScissorState(ScreenScissor(renderer));
    const bool pushed = context->PushShader(kFinalCombineShader);
    KyShader* shader = context->GetCurrentShader();
    // The order in the vectors is not the order in Params: the passes' blend sits third in the
    // first one and m_combineD last in the second. At the defaults they are (1, 1, 0, 1) and (1,
    // 1, 1, 0.5).
    SetVector(shader, kHashFinalCombineVals, m_params.m_saturation, m_params.m_combineB, result.m_blend,
              m_params.m_combineC);
    SetVector(shader, kHashFinalCombineVals2, m_params.m_combineE, m_params.m_combineF, m_params.m_combineG,
              m_params.m_combineD);
    // Without a secondary image the default texture fills slot 1, so the shader has something
    // bound there whatever the blend.
    context->SetTexture(1, result.m_secondary.Get() != nullptr ? result.m_secondary.Get() : m_defaultTexture.Get());
    // Null stands for the back buffer. With FXAA the combine goes to main2, which ApplyFxaa reads
    // in EndFrame.
    KyRenderTarget* target = renderer->GetAntialiasingKind() == 2 ? m_main2.Get() : nullptr;
    KyPostProcessUtils::DrawFullScreen(renderer, context, result.m_primary.Get(), target, {0.0f, 0.0f}, {1.0f, 1.0f},
                                       m_camera.get(), m_depthStateIndex, m_stencilStateIndex);
    // Unbound again, so that the blur target or default texture does not stay in slot 1 for later
    // draws.
    context->SetTexture(1, nullptr);
    if (pushed)
        context->PopShader();
    context->PopScissorState();
    m_began = false;
}

// Filters main2 into the back buffer. EndFrame calls it once main2 has been popped from the
// contexts, so the texture is no longer being drawn to when it is sampled.
void KyPostProcessManager::ApplyFxaa(KyRenderer* renderer, float a, float b, float c)
{
    KyRenderContext* context = MainContext(renderer);
    if (!m_active || m_main.Get() == nullptr || m_main2.Get() == nullptr || !m_cameraReady || context == nullptr)
        return;
    context->DrawObject(m_main2.Get());
    context->PushScissorState(ScreenScissor(renderer));
    const bool pushed = context->PushShader(kFxaaShader);
    KyShader* shader = context->GetCurrentShader();
    const float width = float(renderer->GetBackBufferWidth());
    const float height = float(renderer->GetBackBufferHeight());
    // The size of one pixel in texture coordinates, about (0.00078, 0.00139) at 1280x720; a zero
    // size gives 0 instead of a division by zero.
    SetVector(shader, kHashFxaaVals, width > 0.0f ? 1.0f / width : 0.0f, height > 0.0f ? 1.0f / height : 0.0f, 0.0f,
              0.0f);
    // The three values go in reversed: EndFrame's 0.124, 0.24, 0.1 arrive as (0.1, 0.24, 0.124,
    // 0).
    SetVector(shader, kHashFxaaVals2, c, b, a, 0.0f);
    KyPostProcessUtils::DrawFullScreen(renderer, context, m_main2->GetTexture(), nullptr, {0.0f, 0.0f}, {1.0f, 1.0f},
                                       m_camera.get(), m_depthStateIndex, m_stencilStateIndex);
    if (pushed)
        context->PopShader();
    context->PopScissorState();
    m_began = false;
}
