#pragma once

#include "engine/render/KyPostProcessPass.h"

// Large square pixels: the scene sampled once per block into the first
// half-size target, then drawn back blown up with point sampling into the
// second. Runs while the chain's pixelation block size is 2 or more.
class KyPostProcessPixelationPass : public KyPostProcessPass
{
public:
    using KyPostProcessPass::KyPostProcessPass;

    KyPostProcessPassResult Render(KyPostProcessManager* manager, KyRenderer* renderer, KyRenderContext* context,
                                   const KyPostProcessPassResult& input) override;
    bool LeavesImage(const KyPostProcessManager& manager) const override;
};
