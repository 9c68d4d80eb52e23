/*
 * Supplies the rows of a list box: a base row that marks itself pointer-selectable, and a text row
 * that draws its string as a shadow and then in its selection colour.
 */
#include "engine/ui/KyMenuItemListBoxItem.h"

#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemListBoxItem, KyMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyMenuItemTextListBoxItem, KyMenuItemListBoxItem::GetStaticType())

KyMenuItemListBoxItem::KyMenuItemListBoxItem() { SetItemFlag(kItemPointerSelectable, true); }

void KyMenuItemListBoxItem::SetListViewBounds(const KyBounds2D&) {}

KyMenuItemTextListBoxItem::KyMenuItemTextListBoxItem()
{
    // The height is fixed at construction: one line of font 0 and a margin above and below.
    SetWidth(0.0f);
    // m_verticalMargin already holds its default of 8 here, so a line height of 20 gives 36.
    SetHeight(KyMenuUtils::GetFontLineHeight(m_font) + 2.0f * float(m_verticalMargin));
}

void KyMenuItemTextListBoxItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuItemListBoxItem::Render(renderer, context);
    if (m_text.Length() == 0 || context == nullptr)
        return;
    const Math::KyVector3& position = GetWorldPosition();
    // The shadow goes first, offset by one unit on both axes, so the coloured text lands on top.
    KyMenuUtils::DrawText(renderer, context, position.x + 1.0f, position.y + 1.0f, 1.0f, 1.0f, m_font,
                          kShadowColour, m_text.CStr(), 2);
    KyMenuUtils::DrawText(renderer, context, position.x, position.y, 1.0f, 1.0f, m_font, GetTextColour(),
                          m_text.CStr(), 2);
}
