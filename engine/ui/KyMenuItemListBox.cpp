/*
 * Lays rows out in one or more columns and scrolls, selects and draws them inside a view
 * rectangle. LayoutRows gives the rows positions in content space; scrolling changes m_target,
 * Tick eases m_displayed towards it, and Render subtracts the blended offset to place the row
 * nodes, which pointer tests then read back. Navigation and pointer input change the selection,
 * while a scroll-only list keeps m_selected at -1 and just scrolls. The scroll bar calls back into
 * the list through plain functions that take it as a void pointer. A change to the rows must be
 * followed by LayoutRows, which also brings the scroll offset back into range.
 */
#include "engine/ui/KyMenuItemListBox.h"

#include <algorithm>
#include <cmath>

#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuItemVerticalScrollBar.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemListBox, KyMenuItem::GetStaticType())

namespace
{
// Changes of the scroll target smaller than this do not notify the listener.
constexpr float kListBoxNotifyThreshold = 0.1f;

// Edges count as inside; bounds not marked valid contain nothing.
bool KyListBoxBoundsContain(const KyBounds2D& bounds, const Math::KyVector2& point)
{
    return bounds.m_valid && point.x >= bounds.m_left && point.x <= bounds.m_right && point.y >= bounds.m_top &&
           point.y <= bounds.m_bottom;
}

// Sorts the two corners, so a transform that mirrors an axis still yields left <= right and top <=
// bottom.
KyBounds2D KyListBoxSpan(const Math::KyVector3& a, const Math::KyVector3& b)
{
    KyBounds2D out;
    out.m_left = std::min(a.x, b.x);
    out.m_right = std::max(a.x, b.x);
    out.m_top = std::min(a.y, b.y);
    out.m_bottom = std::max(a.y, b.y);
    out.m_valid = true;
    return out;
}

// The scroll bar's callbacks, bound to the list box.
KyMenuItemListBox::ScrollExtent KyListBoxExtent(void* self)
{
    return static_cast<KyMenuItemListBox*>(self)->GetScrollBarExtent();
}
void KyListBoxStepUp(void* self) { static_cast<KyMenuItemListBox*>(self)->ScrollStepUp(); }
void KyListBoxStepDown(void* self) { static_cast<KyMenuItemListBox*>(self)->ScrollStepDown(); }
void KyListBoxDrag(void* self, float fraction) { static_cast<KyMenuItemListBox*>(self)->SetScrollFromBar(fraction); }
}  // namespace

KyMenuItemListBox::KyMenuItemListBox(const KyBounds2D& view) : m_view(view)
{
    SetWidth(view.m_right - view.m_left);
    SetHeight(view.m_bottom - view.m_top);
}

KyMenuItemListBox::~KyMenuItemListBox() = default;

bool KyMenuItemListBox::AddItem(KyMenuItemListBoxItem* row)
{
    if (row == nullptr)
        return false;
    m_rows.push_back({row, 0.0f, 0.0f});
    AddChild(row, 0);
    LayoutRows();
    if (!m_scrollOnly && m_selected == -1)
    {
        m_selected = 0;
        if (m_rows.size() == 1)
            row->SetSelected(true);
    }
    row->SetListViewBounds(GetViewBoundsWorld());
    return true;
}

void KyMenuItemListBox::RemoveItemAt(uint32_t index)
{
    if (index >= m_rows.size())
        return;
    // Holds the row through the erase and RemoveChild, so it can still be destroyed afterwards.
    KySmartPointer<KyMenuItemListBoxItem> row(m_rows[index].m_item);
    m_rows.erase(m_rows.begin() + index);
    if (row)
    {
        RemoveChild(row.Get());
        row->Destroy();
    }
    LayoutRows();
    // The selection follows its row: a removal before it moves the index up
    // with the row; removing the selected row selects the row that takes its
    // place (or the new last row).
    if (m_scrollOnly || m_selected < 0)
        return;
    if (int32_t(index) < m_selected)
    {
        --m_selected;
        return;
    }
    if (int32_t(index) != m_selected)
        return;
    // Removing row 4 of rows 0 to 4 gives min(4, 3) = 3; removing the last remaining row gives -1,
    // which means no selection.
    m_selected = std::min(m_selected, int32_t(m_rows.size()) - 1);
    if (KyMenuItemListBoxItem* next = GetSelectedItem())
        next->SetSelected(true);
}

KyMenuItemListBoxItem* KyMenuItemListBox::GetItemAt(uint32_t index) const
{
    return index < m_rows.size() ? m_rows[index].m_item : nullptr;
}

KyMenuItemListBoxItem* KyMenuItemListBox::GetSelectedItem() const
{
    return m_selected >= 0 ? GetItemAt(uint32_t(m_selected)) : nullptr;
}

bool KyMenuItemListBox::GetRowContentPosition(uint32_t index, float& x, float& y) const
{
    if (index >= m_rows.size())
        return false;
    x = m_rows[index].m_x;
    y = m_rows[index].m_y;
    return true;
}

void KyMenuItemListBox::SetBounds(const KyBounds2D& view)
{
    m_view = view;
    SetWidth(view.m_right - view.m_left);
    SetHeight(view.m_bottom - view.m_top);
    const KyBounds2D world = GetViewBoundsWorld();
    for (const Row& row : m_rows)
        if (row.m_item != nullptr)
            row.m_item->SetListViewBounds(world);
}

void KyMenuItemListBox::SetColumns(uint32_t count, float width)
{
    // At least 1, since LayoutRows and NavigateGrid divide by it, and at most kMaxColumns, the
    // size of the per-column array in LayoutRows. Rows already added move the next time LayoutRows
    // runs.
    m_columns = std::clamp<uint32_t>(count, 1, kMaxColumns);
    m_columnWidth = width;
}

void KyMenuItemListBox::SetScrollOnly(bool scrollOnly)
{
    if (scrollOnly == m_scrollOnly)
        return;
    m_scrollOnly = scrollOnly;
    if (scrollOnly)
    {
        for (const Row& row : m_rows)
            if (row.m_item != nullptr)
                row.m_item->SetSelected(false);
        m_selected = -1;
        return;
    }
    if (!m_rows.empty() && m_rows[0].m_item != nullptr)
    {
        m_rows[0].m_item->SetSelected(true);
        m_selected = 0;
    }
}

void KyMenuItemListBox::SetUpArrowClip(uint32_t column, const KyMovieClipRef& clip)
{
    if (column < kMaxColumns)
        m_upArrows[column] = clip;
}

void KyMenuItemListBox::SetDownArrowClip(uint32_t column, const KyMovieClipRef& clip)
{
    if (column < kMaxColumns)
        m_downArrows[column] = clip;
}

// Rows fill the columns in turn, index i going to column i % m_columns. A null row keeps its index
// but takes no height.
void KyMenuItemListBox::LayoutRows()
{
    float bottom[kMaxColumns] = {};
    const float half = m_columnWidth * 0.5f;
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        Row& row = m_rows[i];
        if (row.m_item == nullptr)
            continue;
        const uint32_t column = uint32_t(i % m_columns);
        const Math::KyVector3& offset = row.m_item->GetLayoutOffset();
        // The columns are centred on x 0: two columns of width 100 put their rows at -50 and 50.
        // Rows 40 high then sit at y 20, 60 and so on down their column. The layout offset shifts
        // its own row alone, as it is not added to the column's bottom edge.
        row.m_x = -(float(m_columns) * half) + float(column) * m_columnWidth + half + offset.x;
        row.m_y = bottom[column] + row.m_item->GetHalfHeight() + offset.y;
        bottom[column] += row.m_item->GetHeight();
    }
    ClampScroll();
}

// Needs at least one row, as front and back are read unchecked. With content 500 and view 200 the
// range is 0 to 300; margins of 10 and 20, when they extend the range, make it -10 to 320. Content
// shorter than the view would put max below min, so max is raised to min.
void KyMenuItemListBox::GetScrollRange(float& min, float& max) const
{
    const Row& first = m_rows.front();
    const Row& last = m_rows.back();
    const float lastHalf = last.m_item != nullptr ? last.m_item->GetHalfHeight() : 0.0f;
    const float firstHalf = first.m_item != nullptr ? first.m_item->GetHalfHeight() : 0.0f;
    const float content = (lastHalf + last.m_y) - (first.m_y - firstHalf);
    min = 0.0f;
    max = content;
    if (HasFlag(kFlagMarginsExtendRange))
    {
        min = -m_topMargin;
        max += m_bottomMargin;
    }
    max -= GetViewHeight();
    max = std::max(max, min);
}

void KyMenuItemListBox::NotifyScroll()
{
    if (m_scrollListener != nullptr)
        m_scrollListener(m_scrollTarget);
}

void KyMenuItemListBox::NotifyScrollIfMoved(float oldTarget)
{
    if (std::fabs(m_target - oldTarget) > kListBoxNotifyThreshold)
        NotifyScroll();
}

// Brings both offsets into range after the rows or the target have changed. The old target is
// taken on entry, so the notification here covers just the clamp's own correction; a caller that
// moved m_target must report that move itself.
void KyMenuItemListBox::ClampScroll()
{
    const float old = m_target;
    if (GetViewHeight() == 0.0f || m_rows.empty())
    {
        m_target = 0.0f;
        m_displayed = 0.0f;
        NotifyScrollIfMoved(old);
        return;
    }
    float min = 0.0f;
    float max = 0.0f;
    GetScrollRange(min, max);
    if (min == max)
    {
        if (HasFlag(kFlagCentreWhenFits))
        {
            const Row& first = m_rows.front();
            const Row& last = m_rows.back();
            const float lastHalf = last.m_item != nullptr ? last.m_item->GetHalfHeight() : 0.0f;
            const float firstHalf = first.m_item != nullptr ? first.m_item->GetHalfHeight() : 0.0f;
            const float content = (lastHalf + last.m_y) - (first.m_y - firstHalf);
            // View 200 and content 150 give -25, which draws the content 25 lower and leaves equal
            // space above and below.
            m_target = -(GetViewHeight() - content) * 0.5f;
            NotifyScrollIfMoved(old);
            m_displayed = m_target;
        }
        else
        {
            m_target = 0.0f;
            m_displayed = 0.0f;
            NotifyScrollIfMoved(old);
        }
        return;
    }
    m_target = std::clamp(m_target, min, max);
    m_displayed = std::clamp(m_displayed, min, max);
    NotifyScrollIfMoved(old);
}

void KyMenuItemListBox::SetScrollOffset(float offset)
{
    const float old = m_target;
    m_target = offset;
    ClampScroll();
    m_displayed = offset;
    m_previousDisplayed = offset;
    Tick(0.0f);
    NotifyScrollIfMoved(old);
}

// 0 is the start of the range and 1 its end: a range of -10 to 320 with 0.5 scrolls to 155. An
// empty list has no range to ask for and uses 0.
void KyMenuItemListBox::SetScrollFraction(float fraction)
{
    float min = 0.0f;
    float max = 0.0f;
    if (!m_rows.empty())
        GetScrollRange(min, max);
    SetScrollOffset(min + (max - min) * fraction);
}

void KyMenuItemListBox::SetScrollBar(const KyMovieClipRef& clip)
{
    // The earlier bar goes first, so an empty clip simply takes the bar away. A new bar is handed
    // this list as a plain pointer for its callbacks.
    ReleaseScrollBar();
    if (clip.IsEmpty())
        return;
    m_scrollBar = new KyMenuItemVerticalScrollBar();
    m_scrollBar->Bind(clip);
    m_scrollBar->SetCallbacks(this, &KyListBoxExtent, &KyListBoxStepUp, &KyListBoxStepDown, &KyListBoxDrag);
    AddChild(m_scrollBar.Get(), 0);
}

void KyMenuItemListBox::ReleaseScrollBar()
{
    if (!m_scrollBar)
        return;
    // The local pointer keeps the bar alive while the member is cleared, so code reached from its
    // Destroy finds no bar on the list.
    KySmartPointer<KyMenuItemVerticalScrollBar> bar = m_scrollBar;
    m_scrollBar = nullptr;
    bar->Destroy();
}

void KyMenuItemListBox::ResetSelection()
{
    if (m_scrollOnly)
        return;
    int32_t first = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        if (m_rows[i].m_item != nullptr && m_rows[i].m_item->IsEnabled())
        {
            first = int32_t(i);
            break;
        }
    }
    if (first != m_selected)
    {
        if (KyMenuItemListBoxItem* old = GetSelectedItem())
            old->SetSelected(false);
        m_selected = first;
        if (KyMenuItemListBoxItem* row = GetSelectedItem())
            row->SetSelected(true);
    }
    ScrollToRow(uint32_t(m_selected));
}

// The old row is deselected before m_selected changes, because GetSelectedItem reads that index.
// The caller must pass a valid index, as it is stored unchecked. The user's focus follows the
// selection when rows take input.
void KyMenuItemListBox::MoveSelection(int32_t user, int32_t index)
{
    if (KyMenuItemListBoxItem* old = GetSelectedItem())
    {
        old->SetSelected(false);
        if (HasFlag(kFlagRowsTakeInput))
            old->RemoveFocusUser(user);
    }
    m_selected = index;
    if (KyMenuItemListBoxItem* row = GetSelectedItem())
    {
        row->SetSelected(true);
        if (HasFlag(kFlagRowsTakeInput))
            row->AddFocusUser(user, 0);
    }
}

// Returns true just when the selection changed: a null, disabled, unknown or already selected row
// gives false, with no sound and no scroll.
bool KyMenuItemListBox::SelectItem(KyMenuItemListBoxItem* row, bool scroll)
{
    if (m_scrollOnly || m_rows.empty() || row == nullptr)
        return false;
    int32_t index = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        if (m_rows[i].m_item == row && row->IsEnabled())
        {
            index = int32_t(i);
            break;
        }
    }
    if (index < 0 || index == m_selected)
        return false;
    // Pointer selections always move the focus of user 0.
    MoveSelection(0, index);
    if (scroll)
        ScrollToRow(uint32_t(index));
    PlayNavigateSound();
    return true;
}

void KyMenuItemListBox::PlayNavigateSound() const
{
    if (HasFlag(kFlagNavigateSound))
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundPointer);
}

float KyMenuItemListBox::GetContentBottom() const
{
    if (m_rows.empty() || m_rows.back().m_item == nullptr)
        return 0.0f;
    return m_rows.back().m_item->GetHalfHeight() + m_rows.back().m_y;
}

// Scrolls by the least needed to show the row between the margins. With view 200, no margins and
// m_displayed 0, a row from 250 to 300 gives a target of 100. A row already inside leaves the
// target alone, apart from the clamp. The window is taken from m_displayed, what is on screen now,
// not from the target still being approached.
void KyMenuItemListBox::ScrollToRow(uint32_t index)
{
    if (!HasFlag(kFlagScrollEnabled) || m_rows.empty())
        return;
    if (index >= m_rows.size())
        index = uint32_t(m_rows.size() - 1);
    const Row& row = m_rows[index];
    if (row.m_item == nullptr)
        return;
    const float half = row.m_item->GetHalfHeight();
    const float top = row.m_y - half;
    const float bottom = row.m_y + half;
    const float windowTop = m_displayed + m_topMargin;
    const float windowBottom = m_displayed + GetViewHeight() - m_bottomMargin;
    const float old = m_target;
    if (bottom > windowBottom)
        m_target = m_displayed + (bottom - windowBottom);
    else if (windowTop > top)
        m_target = m_displayed - (windowTop - top);
    NotifyScrollIfMoved(old);
    ClampScroll();
}

bool KyMenuItemListBox::NavigateGrid(int32_t user, int32_t direction)
{
    const uint32_t n = uint32_t(m_rows.size());
    const uint32_t k = m_columns;
    const uint32_t lines = n / k;
    const uint32_t s = uint32_t(m_selected);
    if (direction == 0 || direction == 1)
    {
        const bool wrap = HasFlag(kFlagWrap);
        const uint32_t modulus = k * lines;
        uint32_t candidate = s;
        int32_t found = -1;
        // Steps a whole line at a time, passing over null and disabled rows, for at most as many
        // steps as there are lines. With 2 columns and 6 rows, up from row 1 with wrap goes to (1
        // + 4) % 6 = 5, and down from row 5 goes to 1. Adding k * (lines - 1) stands for
        // subtracting k without going below zero in unsigned arithmetic.
        for (uint32_t step = 0; step < lines; ++step)
        {
            if (direction == 1)
                candidate = wrap ? (candidate + k) % modulus : candidate + k;
            else
                candidate = wrap ? (candidate + k * (lines - 1)) % modulus : candidate - k;
            // Unsigned: a step up past the first line wraps to a huge index.
            if (candidate >= n)
            {
                if (direction == 1 || !wrap)
                    break;
                continue;
            }
            KyMenuItemListBoxItem* row = m_rows[candidate].m_item;
            if (row != nullptr && row->IsEnabled())
            {
                found = int32_t(candidate);
                break;
            }
        }
        if (found >= 0 && found != m_selected)
            MoveSelection(user, found);
        ScrollToRow(uint32_t(m_selected));
        PlayNavigateSound();
        return true;
    }
    if (direction == 2)
    {
        // Left stops at the first column instead of going to the line above, and the press still
        // counts as handled. With 3 columns, row 4 can go to 3, and row 3 stays put.
        if (s % k == 0)
            return true;
        MoveSelection(user, int32_t(s - 1));
        PlayNavigateSound();
        return true;
    }
    if (direction == 3)
    {
        if ((s % k) + 1 >= k || s + 1 >= n)
            return true;
        MoveSelection(user, int32_t(s + 1));
        PlayNavigateSound();
    }
    return true;
}

bool KyMenuItemListBox::NavigateScrollOnly(int32_t, int32_t direction)
{
    if (direction == 0)
    {
        if (m_rows.size() < 2)
            return true;
        // Searches from the last row upwards for a scroll stop whose top lies above the target;
        // rows that are not stops are passed over.
        for (size_t i = m_rows.size(); i-- > 0;)
        {
            const Row& row = m_rows[i];
            if (row.m_item != nullptr && row.m_item->IsScrollStop() &&
                m_target > row.m_y - row.m_item->GetHalfHeight())
            {
                ScrollToRow(uint32_t(i));
                PlayNavigateSound();
                break;
            }
        }
        return true;
    }
    if (direction == 1)
    {
        for (size_t i = 0; i < m_rows.size(); ++i)
        {
            const Row& row = m_rows[i];
            // Takes the first scroll stop that ends more than 16 below the window: with view 200
            // and target 0, a stop ending at 210 is skipped and one ending at 260 is scrolled to.
            if (row.m_item != nullptr && row.m_item->IsScrollStop() &&
                row.m_y + row.m_item->GetHalfHeight() > m_target + GetViewHeight() + 16.0f)
            {
                ScrollToRow(uint32_t(i));
                PlayNavigateSound();
                break;
            }
        }
    }
    return true;
}

bool KyMenuItemListBox::OnNavigate(int32_t user, int32_t direction)
{
    // The selected row gets the first try; when it handles the press, the list does not move and
    // sends nothing to its peers.
    if (HasFlag(kFlagRowsTakeInput))
        if (KyMenuItemListBoxItem* row = GetSelectedItem())
            if (row->OnNavigate(user, direction))
                return true;
    const bool handled = m_scrollOnly ? NavigateScrollOnly(user, direction) : NavigateGrid(user, direction);
    SendInteractionToPeers(user, kInteractNavigate, uint8_t(direction), nullptr);
    return handled;
}

bool KyMenuItemListBox::OnAcceptSelection(int32_t user)
{
    if (!HasFlag(kFlagRowsTakeInput))
        return false;
    KyMenuItemListBoxItem* row = GetSelectedItem();
    if (row == nullptr)
        return false;
    ScrollToRow(uint32_t(m_selected));
    return row->OnAcceptSelection(user);
}

bool KyMenuItemListBox::OnScroll(int32_t, float amount)
{
    if (HasFlag(kFlagScrollEnabled))
    {
        // A positive amount scrolls towards the top. ClampScroll measures from the target as
        // already moved, so the explicit NotifyScroll is what reports this step, even when the
        // clamp cancels it.
        m_target -= amount * m_scrollStep;
        ClampScroll();
        NotifyScroll();
    }
    return true;
}

void KyMenuItemListBox::ScrollStepUp()
{
    if (!HasFlag(kFlagScrollEnabled))
        return;
    m_target -= m_scrollStep;
    ClampScroll();
    NotifyScroll();
}

void KyMenuItemListBox::ScrollStepDown()
{
    if (!HasFlag(kFlagScrollEnabled))
        return;
    m_target += m_scrollStep;
    ClampScroll();
    NotifyScroll();
}

void KyMenuItemListBox::SetScrollFromBar(float fraction)
{
    if (m_rows.empty())
        return;
    float min = 0.0f;
    float max = 0.0f;
    GetScrollRange(min, max);
    const float old = m_target;
    // Both offsets are set, so the list follows the dragged bar at once instead of easing after
    // it.
    m_target = min + (max - min) * fraction;
    m_displayed = m_target;
    NotifyScrollIfMoved(old);
}

KyMenuItemListBox::ScrollExtent KyMenuItemListBox::GetScrollBarExtent() const
{
    ScrollExtent extent;
    if (m_rows.empty() || !HasFlag(kFlagClip) || !HasFlag(kFlagScrollEnabled))
        return extent;
    extent.m_total = GetContentBottom();
    extent.m_visible = std::min(GetViewHeight(), extent.m_total);
    // The position is the centre of the visible part in content space. With 500 in total and 200
    // visible, m_displayed 100 gives 200; at 350 the visible part would end past 500, so the
    // centre is held at 400.
    extent.m_position = m_displayed + extent.m_visible * 0.5f;
    if (m_displayed + extent.m_visible > extent.m_total)
        extent.m_position = extent.m_total - extent.m_visible * 0.5f;
    return extent;
}

bool KyMenuItemListBox::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    return m_scrollBar ? m_scrollBar->OnPointer(user, pointer) : false;
}

// The box reaches the clip's full width and height to each side of its position: a 20 by 10 clip
// at (100, 50) answers from 80 to 120 across and from 40 to 60 down.
bool KyMenuItemListBox::HitTestArrowClip(const KyMovieClipRef& clip, const Math::KyVector2& point) const
{
    Math::KyVector3 position;
    clip.GetWorldPosition(position);
    const float w = clip.GetWidth();
    const float h = clip.GetHeight();
    return point.x >= position.x - w && point.x <= position.x + w && point.y >= position.y - h &&
           point.y <= position.y + h;
}

bool KyMenuItemListBox::HitTestPointer(const Math::KyVector2& screenPoint)
{
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(screenPoint);
    if (!m_scrollOnly && KyListBoxBoundsContain(GetViewBoundsWorld(), point))
        return true;
    for (uint32_t c = 0; c < m_columns; ++c)
    {
        if (m_upArrows[c].IsValid() && HitTestArrowClip(m_upArrows[c], point))
            return true;
        if (m_downArrows[c].IsValid() && HitTestArrowClip(m_downArrows[c], point))
            return true;
    }
    return m_scrollBar && m_scrollBar->HitTestPointer(screenPoint);
}

bool KyMenuItemListBox::OnTap(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint({event.m_x, event.m_y});
    // Arrows and the bar are tried before the rows, so a tap on one that overlaps the view does
    // not select a row behind it.
    for (const KyMovieClipRef& clip : m_downArrows)
    {
        if (clip.IsValid() && HitTestArrowClip(clip, point))
        {
            OnNavigate(user, 1);
            return true;
        }
    }
    for (const KyMovieClipRef& clip : m_upArrows)
    {
        if (clip.IsValid() && HitTestArrowClip(clip, point))
        {
            OnNavigate(user, 0);
            return true;
        }
    }
    if (m_scrollBar && m_scrollBar->OnGestureTapLeft(user, event))
        return true;
    if (m_scrollOnly || !KyListBoxBoundsContain(GetViewBoundsWorld(), point))
        return false;
    const int32_t index = FindRowAtPoint(point);
    KyMenuItemListBoxItem* row = index >= 0 ? m_rows[size_t(index)].m_item : nullptr;
    if (row == nullptr)
        return false;
    SelectItem(row, true);
    // Needed for a row that was already selected, where SelectItem returns before scrolling.
    ScrollToRow(uint32_t(index));
    if (m_rowTapped != nullptr)
        m_rowTapped(m_rowTappedTarget, user);
    if (HasFlag(kFlagRowsTakeInput))
        row->OnGestureTapLeft(user, event);
    return true;
}

bool KyMenuItemListBox::OnGestureTapLeft(int32_t user, const KyInputEvent& event) { return OnTap(user, event); }

bool KyMenuItemListBox::OnGestureTap2(int32_t user, const KyInputEvent& event) { return OnTap(user, event); }

bool KyMenuItemListBox::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint({event.m_x, event.m_y});
    if (m_scrollOnly || !KyListBoxBoundsContain(GetViewBoundsWorld(), point))
        return false;
    if (HasFlag(kFlagRowsTakeInput))
        if (KyMenuItemListBoxItem* selected = GetSelectedItem())
            if (selected->OnGestureMove(user, event))
                return true;
    const int32_t index = FindRowAtPoint(point);
    KyMenuItemListBoxItem* row = index >= 0 ? m_rows[size_t(index)].m_item : nullptr;
    // Selects without scrolling, so rows do not slide away under a moving pointer.
    return row != nullptr && SelectItem(row, false);
}

int32_t KyMenuItemListBox::FindRowAtPoint(const Math::KyVector2& point)
{
    const float halfWidth = GetHalfWidth();
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        KyMenuItemListBoxItem* row = m_rows[i].m_item;
        if (row == nullptr || !row->IsVisible())
            continue;
        // PlaceRowsForRender sets this position, so the test uses the places where rows were last
        // drawn, and rows scrolled out of view are skipped as invisible. The band spans the list's
        // whole width about the row, however narrow the row itself.
        const Math::KyVector3& position = row->GetPosition();
        const float half = row->GetHalfHeight();
        const KyBounds2D band = KyListBoxSpan(LocalToWorld({position.x - halfWidth, position.y - half, 0.0f}),
                                              LocalToWorld({position.x + halfWidth, position.y + half, 0.0f}));
        if (KyListBoxBoundsContain(band, point))
            return int32_t(i);
    }
    return -1;
}

KyBounds2D KyMenuItemListBox::GetViewBoundsWorld()
{
    const float halfWidth = GetHalfWidth();
    const float halfHeight = GetHalfHeight();
    // Local coordinates run from the centre of the list, so m_view is shifted by half the size: a
    // view from 0 to 300 becomes -150 to 150.
    return KyListBoxSpan(LocalToWorld({m_view.m_left - halfWidth, m_view.m_top - halfHeight, 0.0f}),
                         LocalToWorld({m_view.m_right - halfWidth, m_view.m_bottom - halfHeight, 0.0f}));
}

void KyMenuItemListBox::Tick(float dt)
{
    const float contentBottom = GetContentBottom();
    const bool upActive = (m_target + m_topMargin) > 0.0f;
    const bool downActive = (GetViewHeight() + m_target - m_topMargin - m_bottomMargin) < contentBottom;
    for (uint32_t c = 0; c < m_columns; ++c)
    {
        const KyMovieClipRef* clips[2] = {&m_upArrows[c], &m_downArrows[c]};
        const bool active[2] = {upActive, downActive};
        for (int32_t i = 0; i < 2; ++i)
        {
            KyMovieClipRef clip = *clips[i];
            if (clip.IsEmpty())
                continue;
            // A clip with a single frame is shown or hidden to mark its state; other clips use
            // frame 1 for active and frame 2 for inactive.
            if (clip.GetTotalFrames() == 1)
                clip.SetVisible(active[i]);
            else
                clip.GotoFrame(active[i] ? 1 : 2, false);
        }
    }
    KyMenuItem::Tick(dt);
    // Saved before the easing step, so Render can blend between the last two tick values. The step
    // covers a quarter of the gap per tick whatever dt is: from 0 towards 100 it goes to 25, then
    // 43.75, until the gap is 0.1 or less and the offset snaps to the target.
    m_previousDisplayed = m_displayed;
    if (std::fabs(m_displayed - m_target) > kListBoxNotifyThreshold)
        m_displayed += (m_target - m_displayed) * 0.25f;
    else
        m_displayed = m_target;
}

void KyMenuItemListBox::PlaceRowsForRender(float alpha)
{
    // Rounded to a whole number: from 10 to 14 at alpha 0.4 is 11.6, so 12. One rounded offset for
    // the whole list keeps the spacing between rows steady while it scrolls.
    const float offset = std::floor(m_previousDisplayed + (m_displayed - m_previousDisplayed) * alpha + 0.5f);
    const float windowBottom = GetViewHeight() + offset;
    const float halfHeight = GetHalfHeight();
    for (const Row& entry : m_rows)
    {
        KyMenuItemListBoxItem* row = entry.m_item;
        if (row == nullptr)
            continue;
        const float height = row->GetHeight();
        const float top = entry.m_y - height * 0.5f;
        const float bottom = top + height;
        const bool visible = !(top >= windowBottom || offset > bottom);
        if (visible != row->IsVisible())
        {
            row->SetVisible(visible);
            row->ClearPreviousTransform();
        }
        row->SetPosition(entry.m_x, entry.m_y - offset - halfHeight);
    }
}

void KyMenuItemListBox::Render(KyRenderer* renderer, KyRenderContext* context)
{
    PlaceRowsForRender(context != nullptr ? context->GetTickInterpolationFactor() : 1.0f);
    UpdateTransform();
    const bool clip = HasFlag(kFlagClip) && context != nullptr;
    if (clip)
    {
        const KyBounds2D world = GetViewBoundsWorld();
        KyScissorState scissor;
        scissor.m_enable = 1;
        scissor.m_x = int32_t(world.m_left);
        scissor.m_y = int32_t(world.m_top);
        scissor.m_width = int32_t(world.m_right - world.m_left);
        scissor.m_height = int32_t(world.m_bottom - world.m_top);
        if (const KyCameraOrthographic* camera = context->GetCurrentOrthographicCamera())
        {
            // Both corners are projected and the size is taken from their difference, so the
            // camera's scale reaches the width and height as well. Adding 0.5 before the cast
            // rounds positive values to the nearest pixel.
            const Math::KyVector3 s0 = camera->WorldToScreen({float(scissor.m_x), float(scissor.m_y), 0.0f});
            const Math::KyVector3 s1 = camera->WorldToScreen(
                {float(scissor.m_x + scissor.m_width), float(scissor.m_y + scissor.m_height), 0.0f});
            scissor.m_x = int32_t(s0.x + 0.5f);
            scissor.m_y = int32_t(s0.y + 0.5f);
            scissor.m_width = int32_t(s1.x - s0.x + 0.5f);
            scissor.m_height = int32_t(s1.y - s0.y + 0.5f);
        }
        context->PushScissorState(scissor);
    }
    KyMenuItem::Render(renderer, context);
    if (clip)
        context->PopScissorState();
}

void KyMenuItemListBox::Destroy()
{
    // The bar's callbacks point at this list, so the bar is released before the base class tears
    // the node down.
    ReleaseScrollBar();
    KyMenuItem::Destroy();
}
