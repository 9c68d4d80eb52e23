#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class KyCameraBase;
class KyRenderContext;
class KyRenderTarget;
class KyRenderer;
class KyTexture;
struct KyViewport;

// Full-screen drawing for the post-process passes. Each pushes the camera,
// colour blend mode 8, the target (or keeps the one in force), the viewport
// and the depth and stencil state indices, draws one quad and pops it all in
// reverse order. Corners are texture coordinates.
namespace KyPostProcessUtils
{
constexpr uint32_t kCopyShader = 3;
constexpr int32_t kBlendModeOpaque = 8;

// One quad of w x h pixels, offset by half a pixel so that texels meet pixels.
void DrawScreenQuad(KyRenderer* renderer, KyRenderContext* context, float width, float height,
                    const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, uint32_t colour);
// The source over the whole target (its own size) or back buffer, not cleared.
void DrawFullScreen(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target,
                    const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, KyCameraBase* camera,
                    int32_t depthStateIndex, int32_t stencilStateIndex);
// As DrawFullScreen into a target bound first (cleared when asked), with the
// given viewport.
void DrawToTarget(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target,
                  bool clear, const KyViewport& viewport, const Math::KyVector2& uvMin, const Math::KyVector2& uvMax,
                  KyCameraBase* camera, int32_t depthStateIndex, int32_t stencilStateIndex);
// The source's texture rectangle copied to a rectangle in pixels with the
// copy shader.
void DrawCopyQuad(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target,
                  const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, const Math::KyVector2& positionMin,
                  const Math::KyVector2& positionMax, KyCameraBase* camera, int32_t depthStateIndex,
                  int32_t stencilStateIndex);
}  // namespace KyPostProcessUtils
