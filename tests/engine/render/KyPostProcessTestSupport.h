#pragma once

#include "engine/render/KyPostProcessPass.h"

// A pass the post-process chain cannot see through: it gives its input back,
// but does not say beforehand that it will (LeavesImage stays false), so the
// chain keeps the layers in its main target.
class KyPassGivingBackUnsaid : public KyPostProcessPass
{
public:
    KyPassGivingBackUnsaid() : KyPostProcessPass(-1, -1) {}
    KyPostProcessPassResult Render(KyPostProcessManager*, KyRenderer*, KyRenderContext*,
                                   const KyPostProcessPassResult& input) override
    {
        return input;
    }
};
