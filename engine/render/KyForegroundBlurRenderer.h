#pragma once

#include <cstdint>

#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyGamePostProcessManager.h"

// The node on top of layer 1 that lays the blurred foreground (the image in
// "postprocess.offscreena" that EndBlurredLayer left there) over the scene,
// across the whole screen, while the owner's blur amount is above 0.
class KyGamePostProcessManager::ForegroundBlurRenderer : public KyDisplayNodeObject
{
public:
    ForegroundBlurRenderer(KyGamePostProcessManager* owner, int32_t stencilStateIndex)
        : m_owner(owner), m_stencilStateIndex(stencilStateIndex)
    {
    }
    ~ForegroundBlurRenderer() override = default;

    void Render(KyRenderer* renderer, KyRenderContext* context) override;

    // The owner is going away; a layer that still holds the node draws nothing.
    void Detach() { m_owner = nullptr; }
    int32_t GetStencilStateIndex() const { return m_stencilStateIndex; }

private:
    KyGamePostProcessManager* m_owner;
    int32_t m_stencilStateIndex;
};
