#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemListBoxItem;
class KyMenuItemVerticalScrollBar;

// A vertical list of rows, optionally in up to 32 columns, inside a fixed view
// rectangle. It scrolls smoothly towards a target offset, keeps one selected
// row (selection mode) or none (scroll-only mode), answers navigation, scroll
// input and pointer gestures, shows arrow clips per column while content lies
// beyond the view, and may own a vertical scroll bar that it drives.
//
// Content coordinates: the first row's top is y = 0, y grows downwards, x is
// measured from the list box's horizontal centre. Rows are display children
// of the list box; the list box destroys the rows it removes.
class KyMenuItemListBox : public KyMenuItem
{
public:
    static constexpr uint32_t kMaxColumns = 32;

    // Flags.
    static constexpr uint8_t kFlagNavigateSound = 0x01;
    static constexpr uint8_t kFlagClip = 0x02;
    static constexpr uint8_t kFlagRowsTakeInput = 0x04;
    static constexpr uint8_t kFlagScrollEnabled = 0x08;
    static constexpr uint8_t kFlagMarginsExtendRange = 0x10;
    static constexpr uint8_t kFlagCentreWhenFits = 0x20;
    static constexpr uint8_t kFlagWrap = 0x40;

    using RowTappedCallback = void (*)(void* target, int32_t user);
    using ScrollCallback = void (*)(void* target);

    struct ScrollExtent
    {
        float m_position = 0.0f;
        float m_visible = 0.0f;
        float m_total = 0.0f;
    };

    explicit KyMenuItemListBox(const KyBounds2D& view);
    ~KyMenuItemListBox() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // --- content ---
    bool AddItem(KyMenuItemListBoxItem* row);
    void RemoveItemAt(uint32_t index);
    KyMenuItemListBoxItem* GetItemAt(uint32_t index) const;
    uint32_t GetItemCount() const { return uint32_t(m_rows.size()); }
    int32_t GetSelectedIndex() const { return m_selected; }
    KyMenuItemListBoxItem* GetSelectedItem() const;
    float GetScrollOffset() const { return m_target; }
    float GetDisplayedOffset() const { return m_displayed; }
    // The row's content position (x from the centre, y of its centre).
    bool GetRowContentPosition(uint32_t index, float& x, float& y) const;

    void SetBounds(const KyBounds2D& view);
    const KyBounds2D& GetViewBounds() const { return m_view; }
    // The count is clamped to 1-32 (the per-column tables have 32 entries).
    void SetColumns(uint32_t count, float width);
    uint32_t GetColumnCount() const { return m_columns; }
    void SetCenterWhenFits(bool centre) { SetFlag(kFlagCentreWhenFits, centre); }
    void SetClipping(bool clip) { SetFlag(kFlagClip, clip); }
    void SetScrollOnly(bool scrollOnly);
    bool IsScrollOnly() const { return m_scrollOnly; }
    void SetScrollOffset(float offset);
    void SetScrollFraction(float fraction);
    void SetScrollBar(const KyMovieClipRef& clip);
    void ReleaseScrollBar();
    KyMenuItemVerticalScrollBar* GetScrollBar() const { return m_scrollBar.Get(); }
    void ResetSelection();
    bool SelectItem(KyMenuItemListBoxItem* row, bool scroll);

    void SetFlag(uint8_t flag, bool set) { m_flags = uint8_t(set ? (m_flags | flag) : (m_flags & ~flag)); }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetMargins(float top, float bottom)
    {
        m_topMargin = top;
        m_bottomMargin = bottom;
    }
    void SetScrollStep(float step) { m_scrollStep = step; }
    void SetUpArrowClip(uint32_t column, const KyMovieClipRef& clip);
    void SetDownArrowClip(uint32_t column, const KyMovieClipRef& clip);
    void SetRowTappedListener(void* target, RowTappedCallback method)
    {
        m_rowTappedTarget = target;
        m_rowTapped = method;
    }
    void SetScrollListener(void* target, ScrollCallback method)
    {
        m_scrollTarget = target;
        m_scrollListener = method;
    }

    // --- item operations ---
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureTap2(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;

    // --- scrolling (the scroll bar's callbacks too) ---
    // (min, max) of the target; only called with at least one row.
    void GetScrollRange(float& min, float& max) const;
    ScrollExtent GetScrollBarExtent() const;
    void ScrollStepUp();
    void ScrollStepDown();
    void SetScrollFromBar(float fraction);
    void ScrollToRow(uint32_t index);
    // Places the rows for a frame at the interpolation factor and culls those
    // outside the window.
    void PlaceRowsForRender(float alpha);
    // The row whose band contains the world point; -1 when none.
    int32_t FindRowAtPoint(const Math::KyVector2& point);
    KyBounds2D GetViewBoundsWorld();

private:
    struct Row
    {
        KyMenuItemListBoxItem* m_item = nullptr;
        float m_y = 0.0f;
        float m_x = 0.0f;
    };

    void LayoutRows();
    void ClampScroll();
    void NotifyScroll();
    void NotifyScrollIfMoved(float oldTarget);
    bool NavigateGrid(int32_t user, int32_t direction);
    bool NavigateScrollOnly(int32_t user, int32_t direction);
    bool OnTap(int32_t user, const KyInputEvent& event);
    // Moves the selection to the index: deselects the old row (and its focus
    // with kFlagRowsTakeInput), selects the new one.
    void MoveSelection(int32_t user, int32_t index);
    bool HitTestArrowClip(const KyMovieClipRef& clip, const Math::KyVector2& point) const;
    float GetContentBottom() const;
    float GetViewHeight() const { return m_view.m_bottom - m_view.m_top; }
    void PlayNavigateSound() const;

    RowTappedCallback m_rowTapped = nullptr;
    void* m_rowTappedTarget = nullptr;
    ScrollCallback m_scrollListener = nullptr;
    void* m_scrollTarget = nullptr;
    KyBounds2D m_view;
    std::vector<Row> m_rows;
    float m_displayed = 0.0f;
    float m_previousDisplayed = 0.0f;
    float m_target = 0.0f;
    float m_topMargin = 0.0f;
    float m_bottomMargin = 0.0f;
    int32_t m_selected = -1;
    bool m_scrollOnly = false;
    uint32_t m_columns = 1;
    float m_columnWidth = 0.0f;
    KyMovieClipRef m_upArrows[kMaxColumns];
    KyMovieClipRef m_downArrows[kMaxColumns];
    uint8_t m_flags = kFlagClip | kFlagScrollEnabled | kFlagCentreWhenFits;
    KySmartPointer<KyMenuItemVerticalScrollBar> m_scrollBar;
    float m_scrollStep = 100.0f;
};
