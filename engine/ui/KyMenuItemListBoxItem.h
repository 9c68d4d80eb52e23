#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"
#include "engine/ui/KyMenuItem.h"

// A row of a list box: an item that knows whether it is the list's selected
// row and carries an offset added to the position the list box lays it out at.
// The row itself is hit-testable by the pointer.
class KyMenuItemListBoxItem : public KyMenuItem
{
public:
    KyMenuItemListBoxItem();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    virtual void SetSelected(bool selected) { m_selected = selected; }
    virtual bool IsSelected() const { return m_selected; }
    // The list's visible window in world space; rows that clip their own content use it.
    virtual void SetListViewBounds(const KyBounds2D& bounds);
    // Separator rows answer false: scroll-only navigation skips them.
    virtual bool IsScrollStop() const { return true; }

    const Math::KyVector3& GetLayoutOffset() const { return m_layoutOffset; }
    void SetLayoutOffset(const Math::KyVector3& offset) { m_layoutOffset = offset; }

private:
    bool m_selected = false;
    Math::KyVector3 m_layoutOffset;
};

// The ready-made row: one line of text in a screen font with a drop shadow,
// yellow while selected and white otherwise.
class KyMenuItemTextListBoxItem : public KyMenuItemListBoxItem
{
public:
    static constexpr uint32_t kSelectedColour = 0xFFFF00FFu;
    static constexpr uint32_t kNormalColour = 0xFFFFFFFFu;
    static constexpr uint32_t kShadowColour = 0x000000FFu;

    KyMenuItemTextListBoxItem();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Render(KyRenderer* renderer, KyRenderContext* context) override;

    void SetText(const char* text) { m_text = text != nullptr ? text : ""; }
    const char* GetText() const { return m_text.CStr(); }
    // The colour the text is drawn in for the current selection state.
    uint32_t GetTextColour() const { return IsSelected() ? kSelectedColour : kNormalColour; }

private:
    KyStringFixed<0> m_text;
    int32_t m_font = 0;
    int32_t m_verticalMargin = 8;
};
