/*
 * Combines the game's saturation, pixelation and blur settings into the post-process chain's
 * parameters, and produces the blurred images for the layers. BeginBlurredLayer redirects the
 * render contexts into the quarter target; EndBlurredLayer restores them, blurs that image through
 * B into A and copies it to the main target. It then reuses the same targets for the listed
 * foreground entities, leaving their blurred image in A for the renderer node to draw.
 * UpdateLayerNodes keeps that node and a marker node in the foreground layer, and device callbacks
 * rebuild the quarter target.
 */
#include "engine/render/KyGamePostProcessManager.h"

#include <algorithm>

#include "engine/core/KyAABB.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyCallbackList.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyForegroundBlurRenderer.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyPostProcessGaussianBlurPass.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyPostProcessUtils.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformRenderTarget.h"

KyGamePostProcessManager::KyGamePostProcessManager(KyRenderer* renderer, KyLayerManager* layers)
    : m_renderer(renderer), m_layers(layers)
{
    if (m_renderer != nullptr)
    {
        // The lists keep a raw pointer to this object, so the destructor has to remove the same
        // function and pointer pairs.
        m_renderer->GetDeviceLostListeners().Add(&OnDeviceLost, this);
        m_renderer->GetDeviceRestoredListeners().Add(&OnDeviceRestored, this);
    }
    // The result is ignored: without a target, BeginBlurredLayer redirects nothing and
    // EndBlurredLayer blurs nothing.
    CreateQuarterTarget();
}

KyGamePostProcessManager::~KyGamePostProcessManager()
{
    // Unregistering comes first, so that no device callback can reach the object while it is being
    // torn down.
    if (m_renderer != nullptr)
    {
        m_renderer->GetDeviceLostListeners().Remove(&OnDeviceLost, this);
        m_renderer->GetDeviceRestoredListeners().Remove(&OnDeviceRestored, this);
    }
    m_quarterTarget = nullptr;
    ReleaseLayerNodes();
}

KyDisplayNodeObject* KyGamePostProcessManager::GetRendererNode() const { return m_rendererNode.Get(); }

void KyGamePostProcessManager::ReleaseLayerNodes()
{
    if (m_markerNode)
    {
        // m_markerNode still refers to the node here, so it outlives its removal from the parent
        // and is let go only by the assignment below.
        if (KyDisplayNodeObject* parent = m_markerNode->GetParent())
            parent->RemoveChild(m_markerNode.Get());
        m_markerNode = nullptr;
    }
    if (m_rendererNode)
    {
        // Something else may still hold the node after this, so its pointer back to this manager
        // is cleared before it is let go.
        m_rendererNode->Detach();
        if (KyDisplayNodeObject* parent = m_rendererNode->GetParent())
            parent->RemoveChild(m_rendererNode.Get());
        m_rendererNode = nullptr;
    }
}

// Can be called repeatedly: nodes that exist are kept, and one that has lost its parent is added
// to the layer again. Turning the manager off or losing the foreground layer drops both nodes, and
// a later call creates new ones.
void KyGamePostProcessManager::UpdateLayerNodes()
{
    KY_ASSERT_GAME_THREAD();
    if (!m_enabled || m_layers == nullptr || m_layers->GetLayer(kForegroundLayer) == nullptr)
    {
        ReleaseLayerNodes();
        return;
    }
    if (!m_markerNode)
        m_markerNode = new KyDisplayNodeObject();
    if (m_markerNode->GetParent() == nullptr)
        m_layers->AddToLayer(kForegroundLayer, m_markerNode.Get(), kMarkerDepth);
    if (!m_rendererNode)
    {
        KyPostProcessManager* chain = Chain();
        // The stencil index is fixed when the node is created. A node made while there is no chain
        // keeps -1 until ReleaseLayerNodes drops it and a new one is made.
        m_rendererNode = new ForegroundBlurRenderer(this, chain != nullptr ? chain->GetStencilStateIndex() : -1);
    }
    if (m_rendererNode->GetParent() == nullptr)
        m_layers->AddToLayer(kForegroundLayer, m_rendererNode.Get(), kRendererDepth);
}

bool KyGamePostProcessManager::AttachForegroundBlurComponent(KyDisplayNodeObject* entity)
{
    // Only entities strictly above the marker's depth qualify; one at exactly kMarkerDepth is
    // refused. The last argument below tells the component whether blur is on at this moment.
    if (entity == nullptr || entity->GetDepth() <= kMarkerDepth || m_entities == nullptr)
        return false;
    return m_entities->AttachComponent(*this, entity, m_blurAmount > 0.0f);
}

void KyGamePostProcessManager::AddForegroundBlurEntity(const KyReferenceId<KyEntity*>& handle)
{
    // fetch_add gives each caller its own slot, so two callers cannot write the same entry. Once
    // the list is full the count still grows but no id is stored, which is why the reader clamps
    // the count to kMaxForegroundBlurEntities.
    const uint32_t slot = m_foregroundCount.fetch_add(1);
    if (slot < kMaxForegroundBlurEntities)
        m_foregroundIds[slot] = handle.GetId();
}

void KyGamePostProcessManager::OnDeviceLost(void* self) { static_cast<KyGamePostProcessManager*>(self)->ReleaseQuarterTarget(); }

// Creating the target anew also reads the sizes and antialiasing level again, so it follows a back
// buffer that changed with the device.
void KyGamePostProcessManager::OnDeviceRestored(void* self)
{
    static_cast<KyGamePostProcessManager*>(self)->CreateQuarterTarget();
}

KyPostProcessManager* KyGamePostProcessManager::Chain() const
{
    return m_renderer != nullptr ? m_renderer->GetPostProcessManager() : nullptr;
}

bool KyGamePostProcessManager::CreateQuarterTarget()
{
    if (m_renderer == nullptr || m_renderer->GetBackBufferWidth() == 0 || m_renderer->GetBackBufferHeight() == 0)
        return false;
    uint32_t width = m_renderer->GetBackBufferWidth();
    uint32_t height = m_renderer->GetBackBufferHeight();
    // Target A's size wins over the back buffer's when the chain has one, so the blur passes read
    // and write images of equal size.
    if (KyPostProcessManager* chain = Chain())
    {
        KySmartPointer<KyRenderTarget> a = chain->GetOffscreenTargetA();
        if (a.Get() != nullptr)
        {
            width = a->GetWidth();
            height = a->GetHeight();
        }
    }
    // The antialiasing level counts only for kind 1; with any other kind the target is created
    // with level 0.
    const uint32_t level = m_renderer->GetAntialiasingKind() == 1 ? m_renderer->GetAntialiasingLevel() : 0;
    PlatformRenderTarget* target =
        PlatformRenderTarget::Create(width, height, level, KyRenderTarget::ClearColor(), 0.0f, 0);
    if (target == nullptr)
        return false;
    target->SetName("postprocess.msaaquarter");
    m_quarterTarget = target;
    return target->CreateDepthStencil();
}

void KyGamePostProcessManager::SetSaturation(float saturation)
{
    m_saturation = saturation;
    ApplyParams();
}

void KyGamePostProcessManager::SetPixelation(float blockSize)
{
    m_pixelation = blockSize;
    ApplyParams();
}

void KyGamePostProcessManager::SetBlurParams(float blend, float size)
{
    m_blurBlend = blend;
    m_blurSize = size;
    ApplyParams();
}

void KyGamePostProcessManager::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    ApplyParams();
}

// The listener hears only of crossings of zero: 0 to 0.5 reports true, 0.5 to 2 reports nothing, 2
// to 0 reports false. The new amount is stored first, so a listener that reads it back sees the
// current value.
void KyGamePostProcessManager::SetBlurAmount(float amount)
{
    const bool wasOn = m_blurAmount > 0.0f;
    const bool isOn = amount > 0.0f;
    m_blurAmount = amount;
    if (wasOn != isOn && m_blurEnabledListener != nullptr)
        m_blurEnabledListener(m_blurEnabledUser, isOn);
    ApplyParams();
}

// Only stores the values; they reach the chain the next time ApplyParams runs.
void KyGamePostProcessManager::SetEffectValues(float saturationFactor, float blurBlendFloor, float blurSizeFloor)
{
    m_saturationFactor = saturationFactor;
    m_blurBlendFloor = blurBlendFloor;
    m_blurSizeFloor = blurSizeFloor;
}

void KyGamePostProcessManager::SetBlurEnabledListener(BlurEnabledListener listener, void* userData)
{
    m_blurEnabledListener = listener;
    m_blurEnabledUser = userData;
}

void KyGamePostProcessManager::ApplyParams()
{
    KyPostProcessManager* chain = Chain();
    if (chain == nullptr)
        return;
    KyPostProcessManager::Params& params = chain->GetParams();
    params.m_saturation = m_saturation * m_saturationFactor;
    params.m_combineB = m_combineB;
    params.m_combineC = 1.0f;
    params.m_combineD = 0.5f;
    // The blend floor switches both floors: at 0 or below, the size floor is ignored too. With
    // blend 0.2 and size 3 against floors 0.5 and 2, the chain gets blend 0.5 and size 3.
    if (m_blurBlendFloor > 0.0f)
    {
        params.m_blurBlend = std::max(m_blurBlend, m_blurBlendFloor);
        params.m_blurSize = std::max(m_blurSize, m_blurSizeFloor);
    }
    else
    {
        params.m_blurBlend = m_blurBlend;
        params.m_blurSize = m_blurSize;
    }
    params.m_pixelation = m_pixelation;
    params.m_combineE = params.m_combineF = params.m_combineG = 1.0f;
}

void KyGamePostProcessManager::BeginBlurredLayer(KyRenderer* renderer)
{
    if (!m_enabled || !(m_blurAmount > 0.0f) || m_quarterTarget.Get() == nullptr || renderer == nullptr)
        return;
    KyViewport viewport;
    viewport.m_width = m_quarterTarget->GetWidth();
    viewport.m_height = m_quarterTarget->GetHeight();
    // Every context gets the same target and viewport, since each may record part of the layer.
    // The flag passed with the target is true for context 0 alone.
    for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
        if (KyRenderContext* context = renderer->GetRenderContext(i))
        {
            context->PushRenderTarget(m_quarterTarget.Get(), i == 0);
            context->PushViewport(viewport);
        }
    // Remembers that there are pushes to undo, whatever happens to the settings before
    // EndBlurredLayer.
    m_began = true;
}

void KyGamePostProcessManager::EndBlurredLayer(KyRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    // Depends on m_began rather than the current settings: if blur was switched off since
    // BeginBlurredLayer, the stacks must still be popped, and without a begin there is nothing to
    // pop.
    if (m_began)
    {
        for (uint32_t i = 0; i < renderer->GetRenderContextCount(); ++i)
            if (KyRenderContext* context = renderer->GetRenderContext(i))
            {
                // Batched geometry belongs to the quarter target, so it is flushed before that
                // target is popped.
                context->FlushBatch();
                context->PopRenderTarget();
                context->PopViewport();
            }
        m_began = false;
    }
    KyPostProcessManager* chain = Chain();
    KyRenderContext* context = renderer->GetRenderContext(0);
    if (!m_enabled || !(m_blurAmount > 0.0f) || chain == nullptr || context == nullptr ||
        m_quarterTarget.Get() == nullptr)
        return;
    KySmartPointer<KyRenderTarget> a = chain->GetOffscreenTargetA();
    KySmartPointer<KyRenderTarget> b = chain->GetOffscreenTargetB();
    KySmartPointer<KyRenderTarget> main = chain->GetMainTarget();
    KyCameraOrthographic* camera = chain->GetCamera();
    // Both widths are used as divisors in the blur step and texture coordinates, hence the zero
    // checks along with the null checks.
    if (a.Get() == nullptr || b.Get() == nullptr || main.Get() == nullptr || camera == nullptr ||
        a->GetWidth() == 0 || a->GetHeight() == 0 || renderer->GetScreenWidth() == 0)
        return;
    context->DrawObject(m_quarterTarget.Get());
    // Converts the blur amount from screen pixels to texels of A: with A 320 wide, a 1280 wide
    // screen and an amount of 4, the step is 320 * 4 / 1280 = 1 texel.
    BlurQuarterIntoA(renderer, context, float(a->GetWidth()) * m_blurAmount / float(renderer->GetScreenWidth()));

    const int32_t depth = chain->GetDepthStateIndex();
    const int32_t stencil = chain->GetStencilStateIndex();
    const Math::KyAABB safe = renderer->GetSafeAreaRect();
    // This copy has to come before DrawForegroundBlurEntities, which overwrites A with the
    // entities' image.
    KyPostProcessUtils::DrawCopyQuad(renderer, context, a->GetTexture(), main.Get(), {0.0f, 0.0f}, {1.0f, 1.0f},
                                     {safe.m_minX, safe.m_minY}, {safe.m_maxX, safe.m_maxY}, camera, depth, stencil);

    DrawForegroundBlurEntities(renderer, context);
}

// Blurs in two passes, horizontally from the quarter target into B, then vertically from B into A.
// The step is in texels of A. The chain, its camera, both targets and the quarter target must
// exist and A must not be empty; callers check this, as nothing here does.
void KyGamePostProcessManager::BlurQuarterIntoA(KyRenderer* renderer, KyRenderContext* context, float step)
{
    KyPostProcessManager* chain = Chain();
    KySmartPointer<KyRenderTarget> a = chain->GetOffscreenTargetA();
    KySmartPointer<KyRenderTarget> b = chain->GetOffscreenTargetB();
    KyTexture* quarter = m_quarterTarget->GetTexture();
    quarter->SetFilter(KyTexture::kFilterLinear);
    b->GetTexture()->SetFilter(KyTexture::kFilterLinear);
    const float width = float(a->GetWidth());
    const float height = float(a->GetHeight());
    // Shifts the coordinates by half a texel: for a 320 by 180 target, u runs from 0.0015625 to
    // 1.0015625 and v from about 0.0028 to 1.0028.
    const Math::KyVector2 uvMin(0.5f / width, 0.5f / height);
    const Math::KyVector2 uvMax(1.0f + 0.5f / width, 1.0f + 0.5f / height);
    KyCameraOrthographic* camera = chain->GetCamera();
    const int32_t depth = chain->GetDepthStateIndex();
    const int32_t stencil = chain->GetStencilStateIndex();

    bool pushed = context->PushShader(KyPostProcessGaussianBlurPass::kHorizontalShader);
    // The shader takes its step in texture coordinates, so texels are divided by the width here
    // and by the height in the second pass: 1 texel is 1/320 across and 1/180 down.
    KyPostProcessGaussianBlurPass::SetStep(context, step / width);
    KyPostProcessUtils::DrawFullScreen(renderer, context, quarter, b.Get(), uvMin, uvMax, camera, depth, stencil);
    if (pushed)
        context->PopShader();
    pushed = context->PushShader(KyPostProcessGaussianBlurPass::kVerticalShader);
    KyPostProcessGaussianBlurPass::SetStep(context, step / height);
    KyPostProcessUtils::DrawFullScreen(renderer, context, b->GetTexture(), a.Get(), uvMin, uvMax, camera, depth,
                                       stencil);
    if (pushed)
        context->PopShader();
}

void KyGamePostProcessManager::DrawForegroundBlurEntities(KyRenderer* renderer, KyRenderContext* context)
{
    // Hidden up front so that each early return below leaves the node off; otherwise it would draw
    // over the scene an A that holds no entity image from this call.
    if (m_rendererNode)
        m_rendererNode->SetVisible(false);
    KyPostProcessManager* chain = Chain();
    KyLayer* layer = m_layers != nullptr ? m_layers->GetLayer(kForegroundLayer) : nullptr;
    if (renderer == nullptr || context == nullptr || m_foregroundCount.load() == 0 || !m_markerNode ||
        m_markerNode->GetParent() == nullptr || layer == nullptr || chain == nullptr || m_entities == nullptr ||
        m_quarterTarget.Get() == nullptr || renderer->GetScreenWidth() == 0)
        return;
    KySmartPointer<KyRenderTarget> a = chain->GetOffscreenTargetA();
    KySmartPointer<KyRenderTarget> b = chain->GetOffscreenTargetB();
    if (a.Get() == nullptr || b.Get() == nullptr || chain->GetCamera() == nullptr || a->GetWidth() == 0 ||
        a->GetHeight() == 0)
        return;
    if (m_rendererNode)
        m_rendererNode->SetVisible(true);

    KyViewport viewport;
    viewport.m_width = m_quarterTarget->GetWidth();
    viewport.m_height = m_quarterTarget->GetHeight();
    // Entities are drawn with the foreground layer's own camera, so they land where they would on
    // screen.
    context->PushCamera(layer->GetCamera());
    context->PushRenderTarget(m_quarterTarget.Get(), true);
    context->PushViewport(viewport);

    KyDisplayNodeObject* entities[kMaxForegroundBlurEntities];
    // The count may exceed the array, because AddForegroundBlurEntity keeps counting after the
    // list is full.
    const uint32_t listed = std::min(m_foregroundCount.load(), kMaxForegroundBlurEntities);
    uint32_t count = 0;
    for (uint32_t i = 0; i < listed; ++i)
    {
        KyDisplayNodeObject* entity = m_entities->Resolve(m_foregroundIds[i]);
        // A hidden entity stays hidden in the blurred image too.
        if (entity != nullptr && entity->IsVisible())
            entities[count++] = entity;
    }
    // Ids are listed in the order they were added, so lower depths are sorted to the front to be
    // drawn first. Entities of equal depth may come out in either order.
    std::sort(entities, entities + count,
              [](const KyDisplayNodeObject* l, const KyDisplayNodeObject* r) { return l->GetDepth() < r->GetDepth(); });
    for (uint32_t i = 0; i < count; ++i)
    {
        // The mark is set only around the entity's own Render call and cleared right after it. An
        // entity that cannot be marked is skipped.
        if (!m_entities->SetDrawingForBlur(entities[i], true))
            continue;
        entities[i]->Render(renderer, context);
        m_entities->SetDrawingForBlur(entities[i], false);
    }
    // The entities must be drawn before the target, viewport and camera they were batched for are
    // popped.
    context->FlushBatch();
    context->PopViewport();
    context->PopRenderTarget();
    context->PopCamera();
    // The step passed below does not depend on the blur amount: with A 320 wide and a 1280 wide
    // screen it is 0.25 texel.
    context->DrawObject(m_quarterTarget.Get());
    // One screen pixel.
    BlurQuarterIntoA(renderer, context, float(a->GetWidth()) / float(renderer->GetScreenWidth()));
}
