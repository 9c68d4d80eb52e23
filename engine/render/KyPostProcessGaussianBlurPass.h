#pragma once

#include "engine/render/KyPostProcessPass.h"

// A blurred copy of the scene for the final combine to blend in: a horizontal
// then a vertical Gaussian pass through the chain's half-size targets. Runs
// while the chain's blur blend is not 0.
class KyPostProcessGaussianBlurPass : public KyPostProcessPass
{
public:
    static constexpr uint32_t kHorizontalShader = 4;
    static constexpr uint32_t kVerticalShader = 5;

    using KyPostProcessPass::KyPostProcessPass;

    // Hands the current blur shader its texel step along the pass's axis.
    static void SetStep(KyRenderContext* context, float step);

    KyPostProcessPassResult Render(KyPostProcessManager* manager, KyRenderer* renderer, KyRenderContext* context,
                                   const KyPostProcessPassResult& input) override;
    bool LeavesImage(const KyPostProcessManager& manager) const override;
};
