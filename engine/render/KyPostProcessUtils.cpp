/*
 * Draws a source texture as a single quad, over the full screen area or a rectangle in pixels, and
 * takes its entries off the context's stacks again. DrawFullScreen, DrawToTarget and DrawCopyQuad
 * only choose arguments for Draw, which binds the target, camera, blend mode and optional copy
 * shader and leaves the texture, the remaining state and the quad to DrawWithState. The batch is
 * flushed before the shader, target and blend mode are popped. Nothing is kept here between calls;
 * the state lives in the context.
 */
#include "engine/render/KyPostProcessUtils.h"

#include "engine/render/KyColorTransform.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderTarget.h"
#include "engine/render/KyRenderer.h"

namespace
{
// The depth range has to be set because a KyViewport starts with both depths at 0, which would map
// every depth to 0. The origin keeps its default of 0, 0.
KyViewport FullViewport(uint32_t width, uint32_t height)
{
    KyViewport viewport;
    viewport.m_width = width;
    viewport.m_height = height;
    viewport.m_minDepth = 0.0f;
    viewport.m_maxDepth = 1.0f;
    return viewport;
}

// Pushes the state every full-screen draw shares, draws the quad and pops.
void DrawWithState(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, const KyViewport& viewport,
                   const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, int32_t depthStateIndex,
                   int32_t stencilStateIndex, const Math::KyVector2* positionMin, const Math::KyVector2* positionMax)
{
    // Texture stage 0 is not a stack, so the source stays set there after the draw.
    context->SetTexture(0, source);
    context->PushViewport(viewport);
    context->PushDepthStateIndex(depthStateIndex);
    context->PushStencilStateIndex(stencilStateIndex);
    if (positionMin != nullptr && positionMax != nullptr)
    {
        // Opaque white replaces the colour in force, so that a tint pushed further out does not
        // reach the copy.
        const bool pushed = context->PushColorTransform(KyColorTransform::FromRGBA32(0xFFFFFFFFu), true);
        // The shift moves both edges alike and keeps the size: corners at 0 and 256 become -0.5
        // and 255.5.
        const float l = positionMin->x - 0.5f;
        const float t = positionMin->y - 0.5f;
        const float r = positionMax->x - 0.5f;
        const float b = positionMax->y - 0.5f;
        context->DrawQuad({l, t, 0.0f}, {r, t, 0.0f}, {r, b, 0.0f}, {l, b, 0.0f}, {uvMin.x, uvMin.y},
                          {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y});
        // A refused push added no entry, so an unconditional pop would take off the caller's
        // colour.
        if (pushed)
            context->PopColorTransform();
    }
    else
    {
        // The quad has the back buffer's size even for a target of another size: with a camera
        // that spans the back buffer it fills the view either way.
        KyPostProcessUtils::DrawScreenQuad(renderer, context, float(renderer->GetBackBufferWidth()),
                                           float(renderer->GetBackBufferHeight()), uvMin, uvMax, 0xFFFFFFFFu);
    }
    context->PopStencilStateIndex();
    context->PopDepthStateIndex();
    context->PopViewport();
}

void Draw(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target, bool clear,
          const KyViewport* viewport, const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, KyCameraBase* camera,
          int32_t depthStateIndex, int32_t stencilStateIndex, const Math::KyVector2* positionMin,
          const Math::KyVector2* positionMax, bool copyShader)
{
    // The renderer is needed for the back buffer's size, so neither pointer can be done without.
    if (renderer == nullptr || context == nullptr)
        return;
    // The target goes first when its viewport is given, so that clearing
    // happens before anything else changes.
    if (viewport != nullptr && target != nullptr)
        context->PushRenderTarget(target, clear);
    // A null camera leaves the matrix already applied in force for the quad.
    context->PushCamera(camera);
    context->PushColorBlendMode(KyPostProcessUtils::kBlendModeOpaque);
    KyViewport used;
    if (viewport != nullptr)
        used = *viewport;
    else if (target != nullptr)
    {
        context->PushRenderTarget(target, false);
        used = FullViewport(target->GetWidth(), target->GetHeight());
    }
    else
        used = FullViewport(renderer->GetBackBufferWidth(), renderer->GetBackBufferHeight());
    // The shader stack is touched only when the copy shader is wanted, and the result records
    // whether a pop is due.
    const bool shaderPushed = copyShader && context->PushShader(KyPostProcessUtils::kCopyShader);
    DrawWithState(renderer, context, source, used, uvMin, uvMax, depthStateIndex, stencilStateIndex, positionMin,
                  positionMax);
    // The quad reaches the target before the target changes.
    context->FlushBatch();
    if (shaderPushed)
        context->PopShader();
    // Each target pop repeats the condition of its push. This one undoes the bind made after the
    // blend mode; the one at the end undoes the bind made before the camera.
    if (viewport == nullptr && target != nullptr)
        context->PopRenderTarget();
    context->PopColorBlendMode();
    context->PopCamera();
    if (viewport != nullptr && target != nullptr)
        context->PopRenderTarget();
}
}  // namespace

namespace KyPostProcessUtils
{
// Needs texture, camera and target already in force, and does not read the renderer. The colour
// replaces the one in force. A width of 640 spans x from -0.5 to 639.5.
void DrawScreenQuad(KyRenderer*, KyRenderContext* context, float width, float height, const Math::KyVector2& uvMin,
                    const Math::KyVector2& uvMax, uint32_t colour)
{
    if (context == nullptr)
        return;
    const bool pushed = context->PushColorTransform(KyColorTransform::FromRGBA32(colour), true);
    context->DrawQuad({-0.5f, -0.5f, 0.0f}, {width - 0.5f, -0.5f, 0.0f}, {width - 0.5f, height - 0.5f, 0.0f},
                      {-0.5f, height - 0.5f, 0.0f}, {uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y},
                      {uvMin.x, uvMax.y});
    if (pushed)
        context->PopColorTransform();
}

// The null viewport makes Draw take the size from the target or back buffer. No shader is pushed,
// so the caller's shader stays in force.
void DrawFullScreen(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target,
                    const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, KyCameraBase* camera,
                    int32_t depthStateIndex, int32_t stencilStateIndex)
{
    Draw(renderer, context, source, target, false, nullptr, uvMin, uvMax, camera, depthStateIndex, stencilStateIndex,
         nullptr, nullptr, false);
}

// Passing the viewport's address selects the path that binds the target first. With a null target
// the one in force is kept and the clear flag has no effect.
void DrawToTarget(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target,
                  bool clear, const KyViewport& viewport, const Math::KyVector2& uvMin, const Math::KyVector2& uvMax,
                  KyCameraBase* camera, int32_t depthStateIndex, int32_t stencilStateIndex)
{
    Draw(renderer, context, source, target, clear, &viewport, uvMin, uvMax, camera, depthStateIndex,
         stencilStateIndex, nullptr, nullptr, false);
}

void DrawCopyQuad(KyRenderer* renderer, KyRenderContext* context, KyTexture* source, KyRenderTarget* target,
                  const Math::KyVector2& uvMin, const Math::KyVector2& uvMax, const Math::KyVector2& positionMin,
                  const Math::KyVector2& positionMax, KyCameraBase* camera, int32_t depthStateIndex,
                  int32_t stencilStateIndex)
{
    Draw(renderer, context, source, target, false, nullptr, uvMin, uvMax, camera, depthStateIndex, stencilStateIndex,
         &positionMin, &positionMax, true);
}
}  // namespace KyPostProcessUtils
