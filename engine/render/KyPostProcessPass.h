#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyTexture.h"

class KyPostProcessManager;
class KyRenderContext;
class KyRenderer;

// What a post-process pass hands to the next: the image (primary), an image
// blended over it by the final combine (secondary) and how much of it shows.
struct KyPostProcessPassResult
{
    KySmartPointer<KyTexture> m_primary;
    KySmartPointer<KyTexture> m_secondary;
    float m_blend = 0.0f;
};

// A pass of the post-process chain. It draws with the chain's "disabled"
// depth and stencil states, given at construction.
class KyPostProcessPass
{
public:
    KyPostProcessPass(int32_t depthStateIndex, int32_t stencilStateIndex)
        : m_depthStateIndex(depthStateIndex), m_stencilStateIndex(stencilStateIndex)
    {
    }
    virtual ~KyPostProcessPass() = default;

    KyPostProcessPass(const KyPostProcessPass&) = delete;
    KyPostProcessPass& operator=(const KyPostProcessPass&) = delete;

    // The pass's result for the input; a copy of the input when the pass has
    // nothing to do.
    virtual KyPostProcessPassResult Render(KyPostProcessManager* manager, KyRenderer* renderer,
                                           KyRenderContext* context, const KyPostProcessPassResult& input) = 0;
    // True when Render would give its input back untouched under the
    // chain's parameters as they stand (a pass that cannot tell says false).
    virtual bool LeavesImage(const KyPostProcessManager& manager) const
    {
        (void)manager;
        return false;
    }

protected:
    int32_t m_depthStateIndex;
    int32_t m_stencilStateIndex;
};
