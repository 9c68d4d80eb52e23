/*
 * Ticks and draws a held clip in the place of the delegate's target, with an optional palette
 * around the draw.
 */
#include "game/menus/lockbox/KyReplaceClipRenderDelegate.h"

#include "engine/render/KyMovieClipObject.h"

KyReplaceClipRenderDelegate::KyReplaceClipRenderDelegate(KyMovieClipObject* clip) : m_clip(clip) {}

KyReplaceClipRenderDelegate::~KyReplaceClipRenderDelegate()
{
    // The target is left before the copy is let go.
    SetTarget(nullptr);
    m_clip = nullptr;
}

void KyReplaceClipRenderDelegate::Tick(float dt)
{
    if (m_clip.Get() != nullptr)
        m_clip->Tick(dt);
}

bool KyReplaceClipRenderDelegate::Draw(KyRenderer* renderer, KyRenderContext* context)
{
    if (renderer == nullptr || context == nullptr || m_clip.Get() == nullptr || m_clip->GetClip() == nullptr)
        return true;
    // Push and pop hang on the same flag, which keeps the palette stack balanced; group key 0
    // means neither happens.
    const bool palette = m_palette.m_groupKey != 0;
    if (palette)
        context->PushPalette(m_palette.m_groupKey, m_palette.m_paletteKey);
    m_clip->DrawClipInPlace(renderer, context);
    if (palette)
        context->PopPalette();
    return false;
}
