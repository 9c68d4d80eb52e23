/*
 * Draws a movie clip and its members. Draw pushes the clip's own render states, runs DrawChildren
 * once, or once per filter pass, and pops the states in reverse order. DrawChildren walks the
 * display list and wraps each drawn member in its matrix, colour transform and mask. Members draw
 * through the same context, so its stacks must be balanced again when either method returns.
 */
#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyRenderContext.h"

bool KyFlashRenderableMovieClip::Draw(KyRenderer* renderer, KyRenderContext* context)
{
    m_flags &= uint8_t(~kFlagDrawn);
    if (context == nullptr)
        return false;
    if (m_blendMode != 0)
        context->PushColorBlendMode(int32_t(m_blendMode));
    if (m_shader != 0)
        context->PushShader(m_shader);
    if (m_depthState >= 0)
        context->PushDepthStateIndex(m_depthState);
    if (m_alphaTestState >= 0)
        context->PushAlphaTestStateIndex(m_alphaTestState);
    if (m_stencilState >= 0)
        context->PushStencilStateIndex(m_stencilState);
    bool result = false;
    if (m_filter != nullptr)
    {
        // Each pass draws the whole display list again under that pass's shader; a filter with no
        // shaders draws nothing and the result stays false.
        for (uint32_t i = 0; i < m_filter->GetShaderCount(); ++i)
        {
            context->PushShader(m_filter->GetShader(i));
            m_filter->BeginPass(renderer, context, i);
            // The call stands left of the || so that it still runs once the result is true.
            result = DrawChildren(renderer, context) || result;
            m_filter->EndPass(renderer, context, i);
            context->PopShader();
        }
    }
    else
    {
        result = DrawChildren(renderer, context);
    }
    if (m_stencilState >= 0)
        context->PopStencilStateIndex();
    if (m_alphaTestState >= 0)
        context->PopAlphaTestStateIndex();
    if (m_depthState >= 0)
        context->PopDepthStateIndex();
    if (m_shader != 0)
        context->PopShader();
    if (m_blendMode != 0)
        context->PopColorBlendMode();
    return result;
}

bool KyFlashRenderableMovieClip::DrawChildren(KyRenderer* renderer, KyRenderContext* context)
{
    if ((m_flags & kFlagNoCaching) == 0)
        CacheState();
    const float t = context->GetAnimationInterpolationFactor();
    int32_t openMasks[KyRenderContext::kMaxMaskDepth + 1];
    uint32_t maskCount = 0;
    bool result = false;
    for (KyFlashCharacter* m = m_displayList.GetFirst(); m != nullptr; m = m->m_next)
    {
        // A mask covers members up to and including its clip depth: with one open to depth 5, a
        // member at 5 is still masked, while one at 6 closes it first.
        while (maskCount > 0 && openMasks[maskCount - 1] < m->m_depth)
        {
            context->PopMask();
            --maskCount;
        }
        bool drawn = (m->m_flags & kFlagDrawable) != 0;
        if (drawn && m->IsMovieClip())
        {
            const KyFlashMovieClip* clip = static_cast<const KyFlashMovieClip*>(m);
            drawn = (clip->GetClipFlags() & kClipEnabled) != 0 && clip->IsVisible();
        }
        if (!drawn)
            continue;

        const KyFlashMatrix matrix = m->GetInterpolatedMatrix(t);
        if (!KyFlashMatrixOps::Push(*context, matrix, true))
            continue;  // nested deeper than the transform stack: not drawn
        bool pushedColor = false;
        if (m->GetCXform() != nullptr)
        {
            // Without a cached state both ends of the interpolation are the current terms.
            const KyFlashCXformTerms& previous =
                (m->m_flags & kFlagStateCached) != 0 ? m->GetCachedCXformTerms() : m->GetCXformTerms();
            const KyFlashCXformTerms terms = KyFlashCXformTerms::Interpolate(previous, m->GetCXformTerms(), t);
            // A refused push leaves this false, and the pop below is then skipped.
            pushedColor = context->PushColorTransform(terms.ToColorTransform(), false);
        }
        // Once kMaxMaskDepth masks are open, a further mask member is drawn as an ordinary one,
        // which keeps openMasks within its bounds.
        if (m->m_clipDepth != 0 && maskCount < KyRenderContext::kMaxMaskDepth)
        {
            context->PushMask(m->m_clipDepth);
            result = m->Draw(renderer, context) || result;
            context->EndMaskDefinition();
            openMasks[maskCount++] = m->m_clipDepth;
        }
        else
        {
            result = m->Draw(renderer, context) || result;
        }
        if (pushedColor)
            context->PopColorTransform();
        KyFlashMatrixOps::Pop(*context);
    }
    // Masks that reach past the last member are still open here.
    while (maskCount > 0)
    {
        context->PopMask();
        --maskCount;
    }
    return result;
}
