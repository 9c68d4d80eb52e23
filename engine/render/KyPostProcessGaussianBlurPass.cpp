/*
 * Blurs the chain's current image in two full-screen draws, across into target A and then down
 * into target B, and hands B on as the secondary image for the final combine. The primary image
 * goes along as it came in, so the blur is only mixed in at the end. When the blend is 0 or a
 * target or the source is unusable, the input is returned and the chain carries on.
 */
#include "engine/render/KyPostProcessGaussianBlurPass.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyPostProcessUtils.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShader.h"

namespace
{
constexpr uint32_t kHashGaussianBlurVals = KyHash::Compute("gGaussianBlurVals");
}  // namespace

void KyPostProcessGaussianBlurPass::SetStep(KyRenderContext* context, float step)
{
    // The value goes to whichever shader is current on the context, so the blur shader has to be
    // pushed before this call.
    if (KyShader* shader = context->GetCurrentShader())
    {
        const float values[4] = {step, 0.0f, 0.0f, 0.0f};
        shader->SetVector(kHashGaussianBlurVals, values);
    }
}

bool KyPostProcessGaussianBlurPass::LeavesImage(const KyPostProcessManager& manager) const
{
    // This has to stay the same test as the one at the top of Render, because the manager relies
    // on it to skip the whole chain.
    return manager.GetParams().m_blurBlend == 0.0f;
}

KyPostProcessPassResult KyPostProcessGaussianBlurPass::Render(KyPostProcessManager* manager, KyRenderer* renderer,
                                                              KyRenderContext* context,
                                                              const KyPostProcessPassResult& input)
{
    if (manager == nullptr || context == nullptr || manager->GetParams().m_blurBlend == 0.0f)
        return input;
    KySmartPointer<KyRenderTarget> a = manager->GetOffscreenTargetA();
    KySmartPointer<KyRenderTarget> b = manager->GetOffscreenTargetB();
    KyTexture* source = input.m_primary.Get();
    if (a.Get() == nullptr || b.Get() == nullptr || a->GetTexture() == nullptr || b->GetTexture() == nullptr ||
        source == nullptr || source->GetWidth() == 0 || source->GetHeight() == 0 || a->GetHeight() == 0)
        return input;
    const float blurSize = manager->GetParams().m_blurSize;
    // The full-size image is shrunk into A and the final combine enlarges B, hence linear
    // filtering for both; A is read at its own size, so point sampling is enough.
    source->SetFilter(KyTexture::kFilterLinear);
    b->GetTexture()->SetFilter(KyTexture::kFilterLinear);
    a->GetTexture()->SetFilter(KyTexture::kFilterPoint);
    const float width = float(source->GetWidth());
    const float height = float(source->GetHeight());

    bool pushed = context->PushShader(kHorizontalShader);
    SetStep(context, blurSize / width);
    KyPostProcessUtils::DrawFullScreen(renderer, context, source, a.Get(), {0.5f / width, 0.5f / height},
                                       {1.0f + 0.5f / width, 1.0f + 0.5f / height}, manager->GetCamera(),
                                       m_depthStateIndex, m_stencilStateIndex);
    if (pushed)
        context->PopShader();

    pushed = context->PushShader(kVerticalShader);
    // The step is a fraction of the texture being read. With blur size 1 and a 1280x720 back
    // buffer it is 1/1280 for the first draw and 1/360 here, since A is 360 high.
    SetStep(context, blurSize / float(a->GetHeight()));
    KyPostProcessUtils::DrawFullScreen(renderer, context, a->GetTexture(), b.Get(), {0.0f, 0.0f}, {1.0f, 1.0f},
                                       manager->GetCamera(), m_depthStateIndex, m_stencilStateIndex);
    if (pushed)
        context->PopShader();

    KyPostProcessPassResult result;
    result.m_primary = input.m_primary;
    result.m_secondary = b->GetTexture();
    // The larger blend wins: 0.2 from an earlier pass and 0.5 here give 0.5.
    result.m_blend = std::max(input.m_blend, manager->GetParams().m_blurBlend);
    return result;
}
