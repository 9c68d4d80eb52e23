/*
 * Hooks a button-help item into a movie clip by registering the item itself as the callback's
 * context, so the clip's draw ends in the item's Render.
 */
#include "engine/ui/KyButtonHelpRenderDelegate.h"

#include "engine/ui/KyButtonHelp.h"

KyButtonHelpRenderDelegate::KyButtonHelpRenderDelegate(KyMenuItemButtonHelp* item, bool textInClipSpace)
    : m_item(item)
{
    if (item != nullptr)
    {
        if (KyButtonHelp* glyph = item->GetGlyph())
        {
            glyph->SetOption(KyButtonHelp::kOptionTextInClipSpace, true);
            glyph->SetOption(KyButtonHelp::kOptionTextScale, textInClipSpace);
        }
    }
    SetRenderCallback(item, &KyButtonHelpRenderDelegate::DrawItem);
}

// The callback holds a raw item pointer, so it is cleared here, before m_item drops its reference.
KyButtonHelpRenderDelegate::~KyButtonHelpRenderDelegate() { SetRenderCallback(nullptr, nullptr); }

void KyButtonHelpRenderDelegate::DrawItem(void* item, KyRenderer* renderer, KyRenderContext* context,
                                          KyFlashRenderDelegate*)
{
    if (item != nullptr)
        static_cast<KyMenuItemButtonHelp*>(item)->Render(renderer, context);
}
