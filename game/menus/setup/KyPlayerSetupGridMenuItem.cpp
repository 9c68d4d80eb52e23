/*
 * Turns a list of item entries into a scrolling grid drawn with a fixed set of reusable cells.
 * Attach measures the numbered boxes of a clip and builds the cells, then SetEntries gives each
 * entry a position from those measurements, so Attach has to come first. Navigation, paging,
 * pointer and scroll input change only the selection and the target scroll. Tick eases the real
 * scroll towards that target, binds the cells to the entries from the first visible row on and
 * advances the reveal. Render then draws inside the rectangle that the latest Tick read from the
 * clip.
 */
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupGridMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr float kSecondRowThreshold = 4.0f;
constexpr const char* kTierHeaderClip = "ui.linebreak.tiers";
constexpr const char* kRevealTick = "sound_ui_lockbox_loot_tick";
// Stands for an item without a tier, and in LayoutEntries also for "no entry before this one".
// Neither case may start a new tier section.
constexpr uint32_t kNoTier = 0xFFFFFFFFu;
constexpr int32_t kHeaderDepth = -100;

// Relics report no tier, so they never cause a line break, neither before nor after themselves.
uint32_t GridTierOf(const KyInventoryItem& item)
{
    return item.GetKind() == KyInventoryItem::kRelic ? kNoTier : KyInventoryUtils::GetItemTierId(item);
}

KyMovieClipRef GridBox(const KyMovieClipRef& container, int32_t index)
{
    char name[8];
    std::snprintf(name, sizeof(name), "b%02d", index);
    return container.GetChild(name);
}
}  // namespace

KyPlayerSetupGridMenuItem::KyPlayerSetupGridMenuItem(KyMenuManager* menus) : m_menuManager(menus)
{
    SetItemFlag(kItemFocusable, false);
}

KyPlayerSetupGridMenuItem::~KyPlayerSetupGridMenuItem() = default;

// Falls back to the grid clip itself when it has no "boxshapes" child, so the boxes may also sit
// directly in the clip.
KyMovieClipRef KyPlayerSetupGridMenuItem::GetBoxContainer() const
{
    KyMovieClipRef boxes = m_gridClip.GetChild("boxshapes");
    return boxes.IsValid() ? boxes : m_gridClip;
}

// Fails on a missing clip and on empty or reversed bounds. out is written only on success, so the
// caller's rectangle keeps its old value after a failure.
bool KyPlayerSetupGridMenuItem::ReadRect(const KyMovieClipRef& clip, Rect& out)
{
    if (!clip.IsValid())
        return false;
    KyBounds2D bounds;
    clip.GetClip()->GetWorldBounds(bounds);
    if (!bounds.m_valid || bounds.m_right <= bounds.m_left || bounds.m_bottom <= bounds.m_top)
        return false;
    out.x = int32_t(bounds.m_left);
    out.y = int32_t(bounds.m_top);
    out.width = int32_t(bounds.m_right - bounds.m_left);
    out.height = int32_t(bounds.m_bottom) - int32_t(bounds.m_top);
    return true;
}

void KyPlayerSetupGridMenuItem::Attach(const KyMovieClipRef& clip, bool scrollable)
{
    m_gridClip = clip;
    m_scrollable = scrollable;
    // The measuring has to precede CreateEntryItems, which sizes the pool from m_columns and
    // m_rows. Entries placed earlier keep their old positions, so a new clip needs SetEntries
    // again.
    ExtractGridLayout();
    CreateEntryItems();
    for (int32_t i = 0; i < kTierHeaders; ++i)
    {
        Header& header = m_tierHeaders[i];
        // A second Attach replaces the headers, so the old image is destroyed before its pointer
        // is overwritten.
        if (header.image != nullptr)
            header.image->Destroy();
        header.image = new KyMenuItemImage(kTierHeaderClip, uint16_t(i + 1));
        header.image->SetVisible(false);
        header.placed = false;
        AddChild(header.image, 0);
    }
}

// Derives the cell size, columns and rows from the positions of the boxes. The clip is moved to
// another frame for the measurements, and its frame and playing state are put back at the end.
// Every result is cleared first, so a missing container leaves an empty grid instead of the
// figures of an earlier clip.
void KyPlayerSetupGridMenuItem::ExtractGridLayout()
{
    m_columns = 0;
    m_rows = 0;
    m_cellWidth = 0.0f;
    m_rowSpacing = 0.0f;
    m_firstBoxOffset = 0.0f;
    m_layoutRectValid = false;
    KyMovieClipRef container = GetBoxContainer();
    if (!container.IsValid())
        return;
    const uint16_t savedFrame = container.GetCurrentFrame();
    const bool wasPlaying = container.IsPlaying();
    container.GotoFrame(0, false);  // the last frame holds every box

    Math::KyVector3 first;
    Math::KyVector3 second;
    GridBox(container, 0).GetWorldPosition(first);
    GridBox(container, 1).GetWorldPosition(second);
    int32_t last = -1;
    int32_t columns = 0;
    Math::KyVector3 rowStart;
    for (int32_t i = 0; i < kMaxBoxes; ++i)
    {
        KyMovieClipRef box = GridBox(container, i);
        // The boxes must be numbered without a gap: the first missing number ends the count,
        // whatever comes after it.
        if (!box.IsValid())
            break;
        last = i;
        Math::KyVector3 at;
        box.GetWorldPosition(at);
        // The first box clearly lower than b00 starts the second row, and its index is the number
        // of columns. With b00 to b04 at y 100 and b05 at y 190 this gives 5 columns and a row
        // spacing of 90. The threshold keeps boxes that are a few units out of line in the first
        // row.
        if (columns == 0 && at.y > first.y + kSecondRowThreshold)
        {
            columns = i;
            rowStart = at;
        }
    }
    // Whole numbers keep the sums in LayoutEntries exact, so x reaches the row width after exactly
    // m_columns cells.
    m_cellWidth = std::floor(second.x - first.x);
    m_rowSpacing = std::floor(rowStart.y - first.y);
    // A single row of boxes gives no grid (and nothing to divide by).
    m_columns = columns;
    // Gives one row more than the full rows of boxes: 15 boxes in 5 columns make 15 / 5 + 1 = 4
    // rows and so a pool of 20 cells. While the grid is scrolled between two rows, the extra cells
    // fill the row coming in at the bottom.
    m_rows = columns > 0 ? (last + 1) / columns + 1 : 0;

    // This rectangle is measured once per Attach and serves the scroll limits. The one for
    // clipping and pointer tests, m_viewRect, is read again in each Tick.
    m_layoutRectValid = ReadRect(container.GetChild("scissorrect"), m_layoutRect);
    if (!m_layoutRectValid)
        KyLog(kLogError, g_logChannelDefault, "KyPlayerSetupGridMenuItem::ExtractGridLayout",
              "Failed to extract final scissor rect from grid container. Scrolling will be incorrect");
    KyMovieClipRef b00 = GridBox(container, 0);
    // The distance from the top of the view down to the first box, which turns an entry's y into a
    // place in the view. It has to be taken before the clip goes back to its saved frame.
    if (b00.IsValid())
        m_firstBoxOffset = b00.GetClip()->GetWorldMatrix(false).m_translateY - float(m_layoutRect.y);

    if (wasPlaying)
        container.GotoAndPlay(savedFrame);
    else
        container.GotoFrame(savedFrame, false);
}

void KyPlayerSetupGridMenuItem::DestroyEntryItems()
{
    for (KyPlayerSetupGridEntryMenuItem* cell : m_pool)
        cell->Destroy();
    m_pool.clear();
}

// Builds one hidden cell for each place in the grid. Cells belong to places, not to entries:
// LayoutEntryItems gives them new entries as the grid scrolls. Without columns the count is 0 and
// the pool stays empty.
void KyPlayerSetupGridMenuItem::CreateEntryItems()
{
    DestroyEntryItems();
    const int32_t count = m_columns * m_rows;
    m_pool.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k)
    {
        auto* cell = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
        cell->SetVisible(false);
        AddChild(cell, k);
        m_pool.push_back(cell);
    }
}

// Gives every entry a position relative to b00 and records in m_rowStarts the index at which each
// row begins. Rows can be shorter than m_columns because a tier change ends them early, so rows
// must be looked up in m_rowStarts and not computed by division.
void KyPlayerSetupGridMenuItem::LayoutEntries()
{
    const float rowWidth = float(m_columns) * m_cellWidth;
    const float headerX = rowWidth / 2.0f - m_cellWidth / 2.0f;
    m_rowStarts.clear();
    if (m_columns > 0)
        m_rowStarts.reserve(m_entries.size() / size_t(m_columns) + 10);
    for (Header& header : m_tierHeaders)
        header.placed = false;
    if (m_columns <= 0)
        return;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t previous = kNoTier;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        Entry& entry = m_entries[i];
        const uint32_t tier = GridTierOf(entry.item);
        // A break needs two neighbours that both have a tier, so the first entry never gets one.
        // The entries should arrive grouped by tier: there is one header per tier index, and if a
        // tier comes up again its header moves to the later place.
        if (previous != kNoTier && tier != kNoTier && previous != tier)
        {
            // Makes the gap the same whether or not the last row was full. With a spacing of 90
            // and a last row at y 0, a full row has already moved y to 90; going back to 0 puts
            // the header at 35 and the next row at 70, just as after a half-filled row.
            if (x == 0.0f)
                y -= m_rowSpacing;  // a completed row already moved down
            y += kTierBreakStep;
            x = 0.0f;
            const int32_t index = KyLootUtils::GetTierIndex(tier);
            // Only the ten headers there are: a tier beyond them breaks the
            // line without a header.
            if (index >= 0 && index < kTierHeaders)
            {
                m_tierHeaders[index].x = headerX;
                m_tierHeaders[index].y = y;
                m_tierHeaders[index].placed = true;
            }
            y += kTierBreakStep;
            m_rowStarts.push_back(int32_t(i));
        }
        else if (x == 0.0f)
            m_rowStarts.push_back(int32_t(i));
        entry.x = x;
        entry.y = y;
        x += m_cellWidth;
        if (x >= rowWidth)
        {
            y += m_rowSpacing;
            x = 0.0f;
        }
        previous = tier;
    }
}

// Takes a copy of the entries and overwrites their x and y. Pointers from GetEntry or
// GetSelectedEntry are no longer valid afterwards. The selection is cleared without a call to the
// listeners.
void KyPlayerSetupGridMenuItem::SetEntries(const std::vector<Entry>& entries)
{
    m_entries = entries;
    LayoutEntries();
    m_maxScroll = 0.0f;
    if (m_layoutRectValid && !m_entries.empty())
        m_maxScroll = std::max(m_entries.back().y + m_firstBoxOffset + m_rowSpacing * 0.5f + kSelectionMargin -
                                   float(m_layoutRect.height),
                               kMinScroll);
    m_selected = -1;
    m_targetScroll = m_scrollable ? m_minScroll : 0.0f;
    m_scroll = 0.0f;
}

// The view scrolls from its rest above the first row (m_minScroll) to m_maxScroll.
void KyPlayerSetupGridMenuItem::GetScrollMetrics(float& total, float& visible, float& offset) const
{
    visible = m_layoutRectValid ? float(m_layoutRect.height) : 0.0f;
    // Both ends count: limits of -8 and 158 give a range of 166, and a scroll of 0 is then
    // reported as an offset of 8. SetScrollOffset does the reverse.
    const float range = m_maxScroll > 0.0f ? m_maxScroll - m_minScroll : 0.0f;
    total = visible + range;
    offset = range > 0.0f ? std::clamp(m_scroll - m_minScroll, 0.0f, range) : 0.0f;
}

void KyPlayerSetupGridMenuItem::SetScrollOffset(float offset)
{
    if (m_scrollable)
        m_targetScroll = Clamp(offset + m_minScroll);
}

float KyPlayerSetupGridMenuItem::Clamp(float value) const
{
    return value < m_minScroll ? m_minScroll : (value > m_maxScroll ? m_maxScroll : value);
}

// Returns null for any index out of range, including the -1 of an empty selection, so callers test
// the pointer instead of the index. The pointer lasts until SetEntries replaces the list.
const KyPlayerSetupGridMenuItem::Entry* KyPlayerSetupGridMenuItem::GetEntry(int32_t index) const
{
    return index >= 0 && index < int32_t(m_entries.size()) ? &m_entries[size_t(index)] : nullptr;
}

KyPlayerSetupGridMenuItem::Selection KyPlayerSetupGridMenuItem::GetSelectedEntry() const
{
    const Entry* entry = GetEntry(m_selected);
    return entry != nullptr ? Selection{entry->tag, entry} : Selection{};
}

// A null callback is ignored. Adding the same pair twice makes it run twice, and the class has no
// way to remove it, so userData must stay usable for as long as the selection can change.
void KyPlayerSetupGridMenuItem::AddSelectionListener(SelectionCallback callback, void* userData)
{
    if (callback != nullptr)
        m_selectionChanged.push_back({callback, userData});
}

// Tells the listeners about a new selection, then scrolls so that it can be seen. Selecting the
// same index again skips the listeners but still brings the entry back into view.
void KyPlayerSetupGridMenuItem::SetSelectedIndex(int32_t index, bool immediate)
{
    if (index != m_selected)
    {
        const Entry* entry = GetEntry(index);
        const uint32_t id = entry != nullptr ? uint32_t(entry->item.GetUniqueId()) : 0;
        // Listeners run before m_selected changes, so GetSelectedIndex still gives them the old
        // index; the new item comes as the id, 0 for none. A callback must not add a listener,
        // since that could move the vector this loop walks.
        for (const Listener& listener : m_selectionChanged)
            listener.callback(listener.userData, id);
        m_selected = index;
    }
    const Entry* entry = GetEntry(m_selected);
    if (!m_scrollable || entry == nullptr)
        return;
    if (immediate)
    {
        // Setting both values leaves Tick nothing to ease, so the view jumps.
        m_targetScroll = m_scroll = Clamp(entry->y - kSelectionMargin);
        return;
    }
    const float bottom = m_firstBoxOffset + entry->y;
    const float half = m_rowSpacing * 0.5f;
    const float height = m_layoutRectValid ? float(m_layoutRect.height) : 0.0f;
    if (m_scroll > entry->y - half)
    {
        const float t = entry->y - kSelectionMargin;
        // The target is only ever lowered here and only raised in the branch below, so a scroll
        // already heading far enough is not pulled back.
        if (m_targetScroll > t)
            m_targetScroll = Clamp(t);
    }
    else if (bottom + half > m_scroll + height)
    {
        // Puts the entry's lower edge a margin above the bottom of the view. With y 270, an offset
        // of 45, a spacing of 90 and a height of 300 the target is 315 + 45 - 300 + 8 = 68.
        const float t = bottom + half - height + kSelectionMargin;
        if (m_targetScroll < t)
            m_targetScroll = Clamp(t);
    }
}

int32_t KyPlayerSetupGridMenuItem::GetRowOfIndex(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_entries.size()) || m_rowStarts.empty())
        return -1;
    // Finds the first row that starts after index; the row before it holds the entry. With starts
    // 0, 4 and 6, index 5 stops at the 6 in position 2 and gives row 1. The first start is always
    // 0, so a valid index never falls before it.
    const auto it = std::upper_bound(m_rowStarts.begin(), m_rowStarts.end(), index);
    return int32_t(it - m_rowStarts.begin()) - 1;
}

// Does no range check, so row must lie within m_rowStarts. The callers get theirs from
// GetRowOfIndex or from loops bounded by the number of rows.
int32_t KyPlayerSetupGridMenuItem::RowStart(int32_t row) const { return m_rowStarts[size_t(row)]; }

int32_t KyPlayerSetupGridMenuItem::RowEnd(int32_t row) const
{
    return row + 1 < int32_t(m_rowStarts.size()) ? m_rowStarts[size_t(row) + 1] : int32_t(m_entries.size());
}

// Picks the last row whose y is not past the scroll. With rows at 0, 90 and 180 and a scroll of
// 100 that is the row at 90. The result is an entry index, and pool cell k shows the entry k
// places after it; hit tests and item marks rely on the same rule.
int32_t KyPlayerSetupGridMenuItem::GetFirstVisibleIndex() const
{
    if (m_rowSpacing == 0.0f || m_columns == 0 || m_rowStarts.empty())
        return -1;
    // At rest the scroll is negative (kMinScroll), which would put even the first row past the
    // top.
    const float top = std::max(m_scroll, 0.0f);
    int32_t first = m_rowStarts.front();
    for (int32_t start : m_rowStarts)
    {
        if (m_entries[size_t(start)].y > top)
            break;
        first = start;
    }
    return first;
}

bool KyPlayerSetupGridMenuItem::IsSelectable(int32_t index) const
{
    const Entry* entry = GetEntry(index);
    return entry != nullptr && (entry->flags & kEntrySelectable) != 0;
}

// Compares x positions, because rows of different length have no common column numbers with the
// index. On a tie the entry further left wins, and -1 means that nothing in the row qualifies.
int32_t KyPlayerSetupGridMenuItem::NearestInRow(int32_t row, float x, bool revealedOnly) const
{
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = RowStart(row); i < RowEnd(row); ++i)
    {
        if (!IsSelectable(i) || (revealedOnly && i > m_revealed))
            continue;
        const float distance = std::fabs(m_entries[size_t(i)].x - x);
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t KyPlayerSetupGridMenuItem::FindIndexInNextRow(int32_t index) const
{
    const int32_t row = GetRowOfIndex(index);
    if (row < 0)
        return index;
    // Rows without a selectable, revealed entry are passed over. If none is left, the index comes
    // back unchanged, which Navigate reads as no move.
    for (int32_t r = row + 1; r < int32_t(m_rowStarts.size()); ++r)
        if (const int32_t found = NearestInRow(r, m_entries[size_t(index)].x, true); found >= 0)
            return found;
    return index;
}

int32_t KyPlayerSetupGridMenuItem::FindIndexInPreviousRow(int32_t index) const
{
    const int32_t row = GetRowOfIndex(index);
    if (row < 0)
        return index;
    // Entries are revealed in index order, so those before a revealed selection are revealed too
    // and need no check.
    for (int32_t r = row - 1; r >= 0; --r)
        if (const int32_t found = NearestInRow(r, m_entries[size_t(index)].x, false); found >= 0)
            return found;
    return index;
}

// True means that there is a grid to handle the direction, not that the selection moved. The sound
// plays only on a real move.
bool KyPlayerSetupGridMenuItem::Navigate(int32_t direction, bool playSound)
{
    if (m_columns == 0 || m_rows == 0)
        return false;
    if (GetEntry(m_selected) == nullptr)
        return true;
    int32_t candidate = m_selected;
    switch (direction)
    {
    case 3:
        // Right and left walk the entries in index order, so they run on from the end of one row
        // to the start of the next and skip entries that cannot be selected.
        for (int32_t i = m_selected + 1; i < GetEntryCount() && i <= m_revealed; ++i)
            if (IsSelectable(i))
            {
                candidate = i;
                break;
            }
        break;
    case 2:
        for (int32_t i = m_selected - 1; i >= 0; --i)
            if (IsSelectable(i))
            {
                candidate = i;
                break;
            }
        break;
    case 1: candidate = FindIndexInNextRow(m_selected); break;
    case 0: candidate = FindIndexInPreviousRow(m_selected); break;
    default: break;
    }
    if (candidate < 0 || candidate == m_selected)
        return true;
    SetSelectedIndex(candidate, false);
    if (playSound)
        KyMenuUtils::PlayMenuSound(0);
    return true;
}

// Pages of max(rows - 3, 1) rows: from that far on (down) or back (up), the
// first row with a selectable entry gives the one nearest in x.
bool KyPlayerSetupGridMenuItem::Page(bool down)
{
    const int32_t row = GetRowOfIndex(m_selected);
    if (row < 0 || (!down && row == 0))
        return false;
    // With 6 grid rows the step is 3, so paging down from row 1 starts looking at row 4. Near the
    // ends the start is held to the first or last row.
    const int32_t step = std::max(m_rows - 3, 1);
    const int32_t lastRow = int32_t(m_rowStarts.size()) - 1;
    const int32_t from = down ? std::min(row + step, lastRow) : std::max(row - step, 0);
    for (int32_t r = from; down ? r <= lastRow : r >= 0; r += down ? 1 : -1)
        if (const int32_t found = NearestInRow(r, m_entries[size_t(m_selected)].x, down); found >= 0)
        {
            // Paging down from the last row searches that same row, where the selection is the
            // nearest to itself. Unlike Navigate, this reports false when nothing moved.
            if (found == m_selected)
                return false;
            SetSelectedIndex(found, false);
            KyMenuUtils::PlayMenuSound(0);
            return true;
        }
    return false;
}

// Turning it on hides every entry and restarts the opening delay; Tick then raises m_revealed one
// entry at a time. Turning it off shows them all at once.
void KyPlayerSetupGridMenuItem::SetRevealMode(bool on)
{
    m_revealMode = on;
    m_revealed = on ? -1 : kAllRevealed;
    m_revealDelay = on ? kRevealDelay : 0.0f;
    m_revealTimer = 0.0f;
    for (KyPlayerSetupGridEntryMenuItem* cell : m_pool)
        cell->SetShown(!on);
}

bool KyPlayerSetupGridMenuItem::IsRevealComplete() const
{
    // An empty list is complete as soon as the delay has run out, since -1 >= 0 - 1 holds.
    return m_revealDelay <= 0.0f && m_revealed >= GetEntryCount() - 1;
}

bool KyPlayerSetupGridMenuItem::IsSelectionOnLastRow() const
{
    // Measures against the rows of the grid, not those of the entries: with m_rows at 4, every
    // selection from row 3 on counts, even if more rows follow.
    return m_columns != 0 && GetRowOfIndex(m_selected) >= m_rows - 1;
}

bool KyPlayerSetupGridMenuItem::IsSelectionOnLastUsedRow() const
{
    const int32_t row = GetRowOfIndex(m_selected);
    return row >= 0 && row == int32_t(m_rowStarts.size()) - 1;
}

void KyPlayerSetupGridMenuItem::CollectItemIds(std::vector<uint32_t>& out) const
{
    for (const Entry& entry : m_entries)
        out.push_back(uint32_t(entry.item.GetUniqueId()));
}

// Returns the first entry with this id, and through cell the pool cell that stands for it at the
// current scroll. The cell is null when the entry lies outside the range of the pool, so it has to
// be tested separately from the entry.
KyPlayerSetupGridMenuItem::Entry* KyPlayerSetupGridMenuItem::FindEntryById(uint32_t itemId,
                                                                          KyPlayerSetupGridEntryMenuItem** cell)
{
    *cell = nullptr;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (uint32_t(m_entries[i].item.GetUniqueId()) != itemId)
            continue;
        const int32_t first = GetFirstVisibleIndex();
        const int32_t k = first >= 0 ? int32_t(i) - first : -1;
        if (k >= 0 && k < int32_t(m_pool.size()))
            *cell = m_pool[size_t(k)];
        return &m_entries[i];
    }
    return nullptr;
}

// Marks the entry's own copy of the item and, if a cell stands for it, that cell as well. The
// member pointer selects the cell's setter that matches the flag.
void KyPlayerSetupGridMenuItem::SetItemMark(uint32_t itemId, uint8_t flag, bool on,
                                            void (KyPlayerSetupGridEntryMenuItem::*mark)(bool))
{
    KyPlayerSetupGridEntryMenuItem* cell = nullptr;
    if (Entry* entry = FindEntryById(itemId, &cell))
    {
        entry->item.SetFlag(flag, on);
        if (cell != nullptr)
            (cell->*mark)(on);
    }
}

void KyPlayerSetupGridMenuItem::SetItemFavorite(uint32_t itemId, bool on)
{
    SetItemMark(itemId, KyInventoryItem::kFlagFavorite, on, &KyPlayerSetupGridEntryMenuItem::SetFavorite);
}

void KyPlayerSetupGridMenuItem::SetItemForSale(uint32_t itemId, bool on)
{
    SetItemMark(itemId, KyInventoryItem::kFlagSell, on, &KyPlayerSetupGridEntryMenuItem::SetForSale);
}

void KyPlayerSetupGridMenuItem::SetItemNew(uint32_t itemId, bool on)
{
    SetItemMark(itemId, KyInventoryItem::kFlagNew, on, &KyPlayerSetupGridEntryMenuItem::SetNew);
}

void KyPlayerSetupGridMenuItem::SetItemSold(uint32_t itemId, bool on)
{
    KyPlayerSetupGridEntryMenuItem* cell = nullptr;
    Entry* entry = FindEntryById(itemId, &cell);
    if (entry == nullptr)
        return;
    entry->item.SetFlag(KyInventoryItem::kFlagSold, on);
    if (on)
        entry->flags &= uint8_t(~kEntrySelectable);
    else
        entry->flags |= kEntrySelectable;
    if (cell != nullptr)
        cell->SetSold(on);
    const int32_t index = int32_t(entry - m_entries.data());
    if (index != m_selected)
        return;
    // The nearest selectable entry, one step back then one forward.
    for (int32_t d = 1; d < GetEntryCount(); ++d)
    {
        if (IsSelectable(index - d))
        {
            SetSelectedIndex(index - d, false);
            return;
        }
        if (IsSelectable(index + d))
        {
            SetSelectedIndex(index + d, false);
            return;
        }
    }
    if (entry->item.HasFlag(KyInventoryItem::kFlagSold))
        SetSelectedIndex(-1, false);
}

// Tag and id must both match. Only those two change, so the entry keeps its position, its flags
// and its selection, and the listeners are not called.
void KyPlayerSetupGridMenuItem::ReplaceEntryItem(int32_t oldTag, uint32_t oldItemId, int32_t newTag,
                                                 uint32_t newItemId)
{
    for (Entry& entry : m_entries)
        if (entry.tag == oldTag && uint32_t(entry.item.GetUniqueId()) == oldItemId)
        {
            entry.tag = newTag;
            entry.item.SetUniqueId(int32_t(newItemId));
            return;
        }
}

void KyPlayerSetupGridMenuItem::SetPreviewPalette(uint32_t group, uint32_t palette)
{
    m_previewPalette[0] = group;
    m_previewPalette[1] = palette;
}

// Lets go of the clip and clears the selection without telling the listeners. The entries and the
// pool stay as they are.
void KyPlayerSetupGridMenuItem::Reset()
{
    m_gridClip = KyMovieClipRef();
    m_selected = -1;
    m_equippedIndex = -1;
    m_revealed = kAllRevealed;
}

bool KyPlayerSetupGridMenuItem::OnScroll(int32_t, float amount)
{
    // A positive amount scrolls towards the top, by half a row per unit: with a spacing of 90, an
    // amount of 1 lowers the target by 45.
    if (m_scrollable)
        m_targetScroll = Clamp(m_targetScroll - m_rowSpacing * 0.5f * amount);
    return true;
}

// The pointer counts only inside the view, shifted by where the menu camera looks.
bool KyPlayerSetupGridMenuItem::IsInPointerWindow(float y) const
{
    if (!m_viewRectValid)
        return false;
    float d = 0.0f;
    if (const KyCameraOrthographic* camera = m_menuManager != nullptr ? m_menuManager->GetCamera() : nullptr)
    {
        float width = 0.0f, height = 0.0f;
        KyCameraOrthographic::GetScreenSize(width, height);
        // Shifts the view rectangle from world to screen coordinates. With a screen height of 720
        // and the camera at y 400, d is -40, so a world y of 500 is compared as 460.
        d = height * 0.5f - camera->GetPositionY();
    }
    const float top = float(m_viewRect.y) + d + 4.0f;
    const float bottom = float(m_viewRect.y + m_viewRect.height) + d - 8.0f;
    return y >= top && y <= bottom;
}

int32_t KyPlayerSetupGridMenuItem::FindEntryAtPoint(float x, float y)
{
    KyMovieClipRef b00 = GridBox(GetBoxContainer(), 0);
    const int32_t first = GetFirstVisibleIndex();
    if (!b00.IsValid() || first < 0)
        return -1;
    if (const KyCameraOrthographic* camera = m_menuManager != nullptr ? m_menuManager->GetCamera() : nullptr)
    {
        float width = 0.0f, height = 0.0f;
        KyCameraOrthographic::GetScreenSize(width, height);
        // The opposite shift to the one in IsInPointerWindow: here the point goes from screen to
        // world, where the boxes are. Screen y 460 becomes 460 + 400 - 360 = 500.
        x += camera->GetPositionX() - width * 0.5f;
        y += camera->GetPositionY() - height * 0.5f;
    }
    Math::KyVector3 origin;
    b00.GetWorldPosition(origin);
    for (size_t k = 0; k < m_pool.size(); ++k)
    {
        const Entry* entry = GetEntry(first + int32_t(k));
        if (entry == nullptr)
            break;
        // Positions mark the middle of a cell, so a hit lies within half a cell to each side. Only
        // entries that the pool can show at this scroll are tested.
        if (std::fabs(x - (origin.x + entry->x)) <= m_cellWidth * 0.5f &&
            std::fabs(y - (origin.y + entry->y - m_scroll)) <= m_rowSpacing * 0.5f)
            return first + int32_t(k);
    }
    return -1;
}

bool KyPlayerSetupGridMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    return IsInPointerWindow(point.y) && IsSelectable(FindEntryAtPoint(point.x, point.y));
}

bool KyPlayerSetupGridMenuItem::OnPointer(int32_t, const KyMenuPointerState& pointer)
{
    if (!IsInPointerWindow(pointer.m_y))
        return false;
    const int32_t index = FindEntryAtPoint(pointer.m_x, pointer.m_y);
    if (IsSelectable(index))
        SetSelectedIndex(index, false);
    return index >= 0;
}

bool KyPlayerSetupGridMenuItem::GetTierHeaderPosition(int32_t tierIndex, float& x, float& y) const
{
    if (tierIndex < 0 || tierIndex >= kTierHeaders || !m_tierHeaders[tierIndex].placed)
        return false;
    x = m_tierHeaders[tierIndex].x;
    y = m_tierHeaders[tierIndex].y;
    return true;
}

KyMenuItemImage* KyPlayerSetupGridMenuItem::GetTierHeader(int32_t tierIndex) const
{
    return tierIndex >= 0 && tierIndex < kTierHeaders ? m_tierHeaders[tierIndex].image : nullptr;
}

KyPlayerSetupGridEntryMenuItem* KyPlayerSetupGridMenuItem::GetPoolItem(int32_t k) const
{
    return k >= 0 && k < int32_t(m_pool.size()) ? m_pool[size_t(k)] : nullptr;
}

void KyPlayerSetupGridMenuItem::Tick(float dt)
{
    if (m_scroll != m_targetScroll)
    {
        // Covers a quarter of the remaining distance in each Tick: from 0 to 100 it goes 25, 43.75
        // and so on. The snap below 1 ends the approach, which would otherwise go on in ever
        // smaller steps.
        m_scroll += (m_targetScroll - m_scroll) * kScrollEase;
        if (std::fabs(m_scroll - m_targetScroll) < 1.0f)
            m_scroll = m_targetScroll;
    }
    // Read anew each time so that the view follows the clip when it moves. If this stays false,
    // Render draws nothing and the pointer is ignored.
    m_viewRectValid = false;
    KyMovieClipRef container = GetBoxContainer();
    if (GridBox(container, 0).IsValid())
    {
        if (container.GetChild("color").IsValid())
            m_viewRectValid = ReadRect(container.GetChild("scissorrect"), m_viewRect);
        else
        {
            m_viewRect = Rect();
            m_viewRectValid = true;
            KyLog(kLogError, g_logChannelDefault, "KyPlayerSetupGridMenuItem::UpdateScissorState",
                  "Cannot get scissor rect for grid");
        }
    }
    // Runs after the easing so that the cells get this Tick's scroll, and before the reveal step,
    // so an entry revealed below appears with the next Tick.
    LayoutEntryItems();
    const Entry* selected = GetEntry(m_selected);
    container.GetChild("color").GotoFrame(
        uint16_t(selected != nullptr ? KyItemCardMenuItem::GetItemBoxFrame(&selected->item) : 1), false);
    bool revealing = true;
    if (m_revealDelay > 0.0f)
    {
        m_revealDelay -= dt;
        if (m_revealDelay > 0.0f)
            revealing = false;
        else
            m_revealDelay = 0.0f;
    }
    if (revealing && m_revealed < GetEntryCount() - 1)
    {
        m_revealTimer += dt;
        if (m_revealTimer >= kRevealStep)
        {
            // Starting again from zero limits the reveal to one entry per Tick. At 60 Ticks a
            // second, a step of 0.125 s is reached after 8 of them.
            m_revealTimer = 0.0f;
            ++m_revealed;
            if (KyAudioManager* audio = KyAudioManager::PeekInstance())
                audio->PlaySnd(kRevealTick);
        }
    }
    KyMenuItem::Tick(dt);
}

// Binds every pool cell to the entry that belongs in its place at the current scroll, and moves
// the headers along. It runs in each Tick, so a cell's item, marks and position are all set again
// and nothing from an earlier entry carries over.
void KyPlayerSetupGridMenuItem::LayoutEntryItems()
{
    if (m_pool.empty() || m_entries.empty())
        return;
    KyMovieClipRef container = GetBoxContainer();
    KyMovieClipRef b00 = GridBox(container, 0);
    if (m_columns == 0 || m_rows == 0 || !m_gridClip.IsValid() || !b00.IsValid())
    {
        for (KyPlayerSetupGridEntryMenuItem* cell : m_pool)
            cell->SetVisible(false);
        for (Header& header : m_tierHeaders)
            if (header.image != nullptr)
                header.image->SetVisible(false);
        return;
    }
    // Positions are in the grid's own space, from the first box.
    Math::KyVector3 origin;
    b00.GetWorldPosition(origin);
    const Math::KyVector3& self = GetWorldPosition();
    const float ox = origin.x - self.x;
    const float oy = origin.y - self.y;
    const int32_t first = GetFirstVisibleIndex();
    const bool focused = IsFocused();
    for (size_t k = 0; k < m_pool.size(); ++k)
    {
        KyPlayerSetupGridEntryMenuItem* cell = m_pool[k];
        const int32_t i = first + int32_t(k);
        cell->SetHighlighted(i == m_selected && focused);
        cell->SetEquipped(i == m_equippedIndex);
        int32_t type = 0;
        // The test on first matters: with first at -1, the cell with k = 1 would otherwise work
        // out index 0 and show an entry.
        const Entry* entry = first >= 0 ? GetEntry(i) : nullptr;
        if (entry != nullptr)
        {
            // 0 is the normal display, 1 an entry in reveal mode and 2 one in reveal mode that is
            // flagged as rare.
            type = m_revealMode ? ((entry->flags & kEntryRareReveal) != 0 ? 2 : 1) : 0;
            cell->SetItem(&entry->item);
            cell->SetPreviewContext(m_previewPalette[0], m_previewPalette[1]);
            cell->SetForbidden((entry->flags & kEntryForbidden) != 0);
            cell->SetMisc((entry->flags & kEntryMisc) != 0);
            const KyGunItemData* gun = entry->item.AsGun();
            cell->SetSecondary(gun != nullptr && gun->specialistAlternate != 0);
            cell->SetPosition(ox + entry->x, oy + entry->y - m_scroll);
            cell->SetVisible((entry->flags & kEntryVisible) != 0);
        }
        else
        {
            cell->SetItem(nullptr);
            cell->SetPosition(0.0f, 0.0f);
            cell->SetVisible(false);
        }
        cell->SetDisplayType(type);
        cell->SetShown(i <= m_revealed);
    }
    const float top = m_scroll - m_rowSpacing * 0.5f;
    const float bottom = float(m_rows) * m_rowSpacing + top;
    for (Header& header : m_tierHeaders)
    {
        if (header.image == nullptr)
            continue;
        // The extra 32 keeps a header visible while it slides out at the top. With a scroll of
        // 100, a spacing of 90 and 4 rows, headers with y from 23 to 415 are shown.
        const bool shown = header.placed && top - 32.0f <= header.y && header.y <= bottom;
        header.image->SetVisible(shown);
        if (shown)
        {
            header.image->SetPosition(ox + header.x, oy + header.y - m_scroll);
            header.image->SetDepth(kHeaderDepth);
        }
    }
}

void KyPlayerSetupGridMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!m_viewRectValid || context == nullptr)
        return;
    Math::KyVector3 topLeft(float(m_viewRect.x), float(m_viewRect.y), 0.0f);
    Math::KyVector3 bottomRight(float(m_viewRect.x + m_viewRect.width), float(m_viewRect.y + m_viewRect.height),
                                0.0f);
    if (const KyCameraOrthographic* camera = context->GetCurrentOrthographicCamera())
    {
        // The rectangle was read in world coordinates, while the scissor works on the screen.
        // Without an orthographic camera the values are used as they are.
        topLeft = camera->WorldToScreen(topLeft);
        bottomRight = camera->WorldToScreen(bottomRight);
    }
    KyScissorState scissor;
    scissor.m_enable = 1;
    // Adding 0.5 before floor rounds to the nearest pixel, for negative positions too, where a
    // plain cast would cut towards zero.
    scissor.m_x = int32_t(std::floor(topLeft.x + 0.5f));
    scissor.m_y = int32_t(std::floor(topLeft.y + 0.5f));
    scissor.m_width = int32_t(std::floor(bottomRight.x - topLeft.x + 0.5f));
    scissor.m_height = int32_t(std::floor(bottomRight.y - topLeft.y + 0.5f));
    // The push and the pop must stay paired around the base Render, or the clipping would carry
    // over to whatever is drawn next.
    context->PushScissorState(scissor);
    KyMenuItem::Render(renderer, context);
    context->PopScissorState();
}

void KyPlayerSetupGridMenuItem::Destroy()
{
    // The cells and headers were added as children, so this only drops the pointers and leaves
    // them to the base class. Its Destroy comes last, so no member is touched after it.
    m_pool.clear();
    for (Header& header : m_tierHeaders)
        header.image = nullptr;
    m_gridClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}
