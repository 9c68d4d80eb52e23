/*
 * Turns the image into blocks by shrinking it into a corner of target A and enlarging that corner
 * into target B, with point sampling throughout. B then replaces the primary image for the passes
 * that follow and for the final combine. When the block size is below 2 or a texture is unusable,
 * the input is returned instead.
 */
#include "engine/render/KyPostProcessPixelationPass.h"

#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyPostProcessUtils.h"
#include "engine/render/KyRenderContext.h"

bool KyPostProcessPixelationPass::LeavesImage(const KyPostProcessManager& manager) const
{
    // Written as a negated comparison to match Render, so that a NaN block size also counts as
    // nothing to do.
    return !(manager.GetParams().m_pixelation >= 2.0f);
}

KyPostProcessPassResult KyPostProcessPixelationPass::Render(KyPostProcessManager* manager, KyRenderer* renderer,
                                                            KyRenderContext* context,
                                                            const KyPostProcessPassResult& input)
{
    if (manager == nullptr || context == nullptr || !(manager->GetParams().m_pixelation >= 2.0f))
        return input;
    KySmartPointer<KyRenderTarget> a = manager->GetOffscreenTargetA();
    KySmartPointer<KyRenderTarget> b = manager->GetOffscreenTargetB();
    KyTexture* source = input.m_primary.Get();
    if (a.Get() == nullptr || b.Get() == nullptr || a->GetTexture() == nullptr || b->GetTexture() == nullptr ||
        source == nullptr || source->GetWidth() == 0 || source->GetHeight() == 0 || a->GetWidth() == 0 ||
        a->GetHeight() == 0)
        return input;
    const float k = 1.0f / manager->GetParams().m_pixelation;
    // Point sampling keeps neighbouring texels from mixing; on B it also keeps the block edges
    // hard when the combine enlarges it.
    source->SetFilter(KyTexture::kFilterPoint);
    a->GetTexture()->SetFilter(KyTexture::kFilterPoint);
    b->GetTexture()->SetFilter(KyTexture::kFilterPoint);
    const KyViewport view = context->GetViewport();
    const float x = float(view.m_x);
    const float y = float(view.m_y);
    const float w = float(view.m_width);
    const float h = float(view.m_height);
    const float sourceW = float(source->GetWidth());
    const float sourceH = float(source->GetHeight());
    // The number of blocks, rounded down: a 1280x720 viewport with block size 4 gives 320x180. As
    // blocks are at least 2 wide, the count never exceeds half the viewport, which is what fits
    // into A when the viewport is no larger than the back buffer.
    const uint32_t e = uint32_t(w * k);
    const uint32_t f = uint32_t(h * k);
    // A viewport smaller than one block, such as 3 pixels with block size 4, gives 0, which would
    // be a divisor below.
    if (e == 0 || f == 0)
        return input;

    // One sample from the middle of each block into A's top-left e x f pixels.
    KyViewport down;
    down.m_width = e;
    down.m_height = f;
    down.m_maxDepth = 1.0f;
    // Half a block in source texels: 1280 / 320 * 0.5 = 2.
    const float halfBlockU = sourceW / float(e) * 0.5f;
    const float halfBlockV = sourceH / float(f) * 0.5f;
    bool pushed = context->PushShader(KyPostProcessUtils::kCopyShader);
    KyPostProcessUtils::DrawToTarget(renderer, context, source, a.Get(), false, down,
                                     {(x + halfBlockU) / sourceW, (y + halfBlockV) / sourceH},
                                     {(x + w + halfBlockU) / sourceW, (y + h + halfBlockV) / sourceH},
                                     manager->GetCamera(), m_depthStateIndex, m_stencilStateIndex);
    if (pushed)
        context->PopShader();

    // Each of those pixels blown up to a block in B.
    KyViewport up;
    // B is half the back buffer's size, so the viewport's position and size are halved to match.
    up.m_x = uint32_t(x * 0.5f);
    up.m_y = uint32_t(y * 0.5f);
    up.m_width = uint32_t(w * 0.5f);
    up.m_height = uint32_t(h * 0.5f);
    up.m_maxDepth = 1.0f;
    pushed = context->PushShader(KyPostProcessUtils::kCopyShader);
    // Only the part of A filled above is read: 320 of 640 columns gives 0.5 as the right edge.
    KyPostProcessUtils::DrawToTarget(renderer, context, a->GetTexture(), b.Get(), true, up, {0.0f, 0.0f},
                                     {float(e) / float(a->GetWidth()), float(f) / float(a->GetHeight())},
                                     manager->GetCamera(), m_depthStateIndex, m_stencilStateIndex);
    if (pushed)
        context->PopShader();

    KyPostProcessPassResult result;
    result.m_primary = b->GetTexture();
    result.m_blend = input.m_blend;
    return result;
}
