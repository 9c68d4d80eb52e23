/*
 * Draws one screen-sized quad textured with offscreen target A, or nothing when the owner, a
 * positive blur amount, the chain or a usable target is missing. It only samples A:
 * KyGamePostProcessManager writes the image in EndBlurredLayer and switches this node's visibility
 * there. The context state pushed for the quad is popped in reverse order before returning.
 */
#include "engine/render/KyForegroundBlurRenderer.h"

#include "engine/render/KyColorTransform.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyTexture.h"

namespace
{
// The game's logical screen, used when the renderer has no screen size.
constexpr float kDefaultScreenWidth = 1280.0f;
constexpr float kDefaultScreenHeight = 720.0f;
}  // namespace

void KyGamePostProcessManager::ForegroundBlurRenderer::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // m_owner is null once Detach has run. The negated comparison also turns away a NaN amount,
    // which a test for <= 0 would let through.
    if (m_owner == nullptr || renderer == nullptr || context == nullptr || !(m_owner->GetBlurAmount() > 0.0f))
        return;
    KyPostProcessManager* chain = renderer->GetPostProcessManager();
    if (chain == nullptr)
        return;
    KySmartPointer<KyRenderTarget> a = chain->GetOffscreenTargetA();
    KyTexture* texture = a.Get() != nullptr ? a->GetTexture() : nullptr;
    if (texture == nullptr || a->GetWidth() == 0 || a->GetHeight() == 0)
        return;
    texture->SetFilter(KyTexture::kFilterLinear);
    // The quad spans the screen camera's whole view: the logical screen.
    const float width = renderer->GetScreenWidth() != 0 ? float(renderer->GetScreenWidth()) : kDefaultScreenWidth;
    const float height = renderer->GetScreenHeight() != 0 ? float(renderer->GetScreenHeight()) : kDefaultScreenHeight;
    // Half a texel of A: with A 320 wide, du is 0.5 / 320 = 0.0015625 and u runs from 0.0015625 to
    // 1.0015625.
    const float du = 0.5f / float(a->GetWidth());
    const float dv = 0.5f / float(a->GetHeight());

    context->PushStencilStateIndex(m_stencilStateIndex);
    context->PushColorBlendMode(0);
    const bool pushedColor = context->PushColorTransform(KyColorTransform::Identity(), false);
    context->PushCamera();
    context->SetTexture(0, texture);
    context->DrawQuad({0.0f, 0.0f, 0.0f}, {width, 0.0f, 0.0f}, {width, height, 0.0f}, {0.0f, height, 0.0f},
                      {du, dv}, {1.0f + du, dv}, {1.0f + du, 1.0f + dv}, {du, 1.0f + dv});
    // The quad has to leave the batch while its camera, blend mode and stencil state are still
    // pushed.
    context->FlushBatch();
    context->PopCamera();
    if (pushedColor)
        context->PopColorTransform();
    context->PopColorBlendMode();
    context->PopStencilStateIndex();
}
