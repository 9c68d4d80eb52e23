/*
 * Turns drawing into counters and render-target changes into stack entries with a dirty flag. The
 * draw methods end in CountDraw, which counts only while the context is active, whereas blend
 * modes and cameras are recorded regardless. A push or pop that succeeds raises the dirty flag,
 * and ApplyRenderTarget lowers it.
 */
#include "engine/render/KyNullRenderContext.h"

#include "engine/core/KyLog.h"

void KyNullRenderContext::DrawMesh(PlatformVertexBuffer*, PlatformIndexBuffer*) { CountDraw(); }

void KyNullRenderContext::DrawQuad(const Math::KyVector3&, const Math::KyVector3&, const Math::KyVector3&,
                                   const Math::KyVector3&, const Math::KyVector2&, const Math::KyVector2&,
                                   const Math::KyVector2&, const Math::KyVector2&)
{ CountDraw(); }

void KyNullRenderContext::DrawLine(const Math::KyVector2&, const Math::KyVector2&, uint32_t) { CountDraw(); }

void KyNullRenderContext::DrawPolygon(const Math::KyVector2*, uint32_t count, uint32_t)
{
    // Fewer than three points enclose no area, so they do not count as a draw.
    if (count >= 3)
        CountDraw();
}

void KyNullRenderContext::DrawCircle(const Math::KyVector2&, float, uint32_t) { CountDraw(); }

// Binds nothing; the answer only tells whether the context is active.
bool KyNullRenderContext::SetTexture(uint32_t, KyTexture*) { return m_active; }

void KyNullRenderContext::ApplyColorBlendMode(int32_t mode)
{
    ++m_appliedBlendModes;
    m_lastBlendMode = mode;
}

void KyNullRenderContext::ApplyCamera(const Math::KyMatrix44& matrix)
{
    ++m_appliedCameras;
    m_lastCamera = matrix;
}

void KyNullRenderContext::PushRenderTarget(KyRenderTarget* target, bool clear)
{
    // A null target adds no entry, so a pop after it would take off an earlier one.
    if (target == nullptr || !m_active)
        return;
    KyRenderTargetEntry entry;
    entry.m_target = target;
    entry.m_clear = clear ? 1 : 0;
    // On a full stack the entries and the dirty flag stay unchanged.
    if (!m_renderTargets.Push(entry))
    {
        KyLog(kLogError, g_logChannelDefault, "KyNullRenderContext::PushRenderTarget", "Stack overflow");
        return;
    }
    m_renderTargetDirty = true;
}

void KyNullRenderContext::PopRenderTarget()
{
    if (!m_active)
        return;
    if (!m_renderTargets.Pop())
    {
        KyLog(kLogError, g_logChannelDefault, "KyNullRenderContext::PopRenderTarget", "Stack underflow");
        return;
    }
    m_renderTargetDirty = true;
}
