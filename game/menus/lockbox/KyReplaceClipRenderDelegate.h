#pragma once

#include <cstdint>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyRenderContext.h"

class KyMovieClipObject;

// Draws a clip of its own, in a palette of its own, in place of a
// placeholder clip: the owner copies the placeholder, animates the copy and
// puts this delegate into the placeholder's display list. The delegate keeps
// the copy alive until it is destroyed or the copy is released. Game thread
// only.
class KyReplaceClipRenderDelegate : public KyFlashRenderDelegate
{
public:
    explicit KyReplaceClipRenderDelegate(KyMovieClipObject* clip);
    ~KyReplaceClipRenderDelegate() override;

    KyMovieClipObject* GetClip() const { return m_clip.Get(); }
    void ReleaseClip() { m_clip = nullptr; }
    // The palette pushed while the copy draws ({0, 0}: none).
    void SetPalette(uint32_t groupKey, uint32_t paletteKey) { m_palette = {groupKey, paletteKey}; }
    const KyPalettePair& GetPalette() const { return m_palette; }
    void Tick(float dt);
    // True when nothing was drawn (no renderer or context, or the copy is gone).
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override;

private:
    KySmartPointer<KyMovieClipObject> m_clip;
    KyPalettePair m_palette;
};
