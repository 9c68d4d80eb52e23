#pragma once

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyMenuItemButtonHelp.h"

// Draws a whole button-help item (glyph and label) inside a movie clip: the
// delegate sits in a placeholder clip of a menu animation and, when the clip
// draws, renders the item under the clip's transform. It keeps the item alive
// while it holds it.
class KyButtonHelpRenderDelegate : public KyFlashRenderDelegate
{
public:
    // The item's glyph places its key text in clip space from now on;
    // textInClipSpace also sets the glyph's text-scale option.
    KyButtonHelpRenderDelegate(KyMenuItemButtonHelp* item, bool textInClipSpace);
    ~KyButtonHelpRenderDelegate() override;

    KyMenuItemButtonHelp* GetItem() const { return m_item.Get(); }

private:
    static void DrawItem(void* item, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate* delegate);

    KySmartPointer<KyMenuItemButtonHelp> m_item;
};
