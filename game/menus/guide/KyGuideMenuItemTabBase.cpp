/*
 * Keeps the shared state behind a guide tab: its items, grid of pages, selection, reward popup and
 * the texts drawn over the movie clips. Progress is loaded from a user profile into the items,
 * then changed by claiming and by drawing, and goes back to the profile through SavePageProgress.
 * A successful claim leads to CheckPageComplete, which sets the page's bit and starts the popup
 * that UpdateRewardPopup steps through. While a page turns or the popup is up, navigation and
 * claiming are refused. Drawing tolerates missing clips, so the logic also runs without the art.
 */
#include "game/menus/guide/KyGuideMenuItemTabBase.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/data/KyProgressFormat.h"
#include "game/menus/guide/KyGuideMenu_local.h"

namespace
{
// These names are hashed into the key under which the profile stores a tab's progress, and
// DrawItemCells also uses them as frame label and child clip name. Changing one therefore cuts the
// tab off from saved progress and from its icons.
const char* const kGuideProgressKeys[KyGuideMenuItemTabBase::kKindCount] = {
    "weapon", "boost", "security", "enemy", "achievement", "head", "palette"};
// Frame labels of the tab icons, mostly plural and so spelled differently from the progress names.
// The two tables share the order of the kinds but can't stand in for each other.
const char* const kGuideTabLabels[KyGuideMenuItemTabBase::kKindCount] = {
    "weapons", "boosts", "security", "enemies", "achievements", "heads", "palettes"};
const char* const kGuideTitleKeys[KyGuideMenuItemTabBase::kKindCount] = {
    "ksiGuideTitleWeapons",      "ksiGuideTitleBoosts", "ksiGuideTitleSecurity", "ksiGuideTitleEnemies",
    "ksiGuideTitleAchievements", "ksiGuideTitleHeads",  "ksiGuideTitlePalettes"};
constexpr uint32_t kGuideWhite = 0xFFFFFFFFu;
constexpr uint32_t kGuideYellow = 0xFFFD4FFFu;
constexpr uint32_t kGuideBlack = 0x000000FFu;
constexpr uint32_t kGuidePopupEdge = 0x281C2AFFu;

// Keeps table lookups in bounds: a kind of -1 reads entry 0, and one past the end reads the last
// entry.
int32_t GuideClampKind(int32_t kind) { return std::clamp(kind, 0, KyGuideMenuItemTabBase::kKindCount - 1); }

// Any kind other than 1 gets the "lunchmoney" label, including kind 0 of the built-in fallback
// reward.
const char* GuideRewardLabel(int32_t kind) { return kind == 1 ? "boxes" : "lunchmoney"; }

// Replaces whatever text the slot held, so a pointer from an earlier call is dead afterwards. The
// slot owns the returned text, which still needs its content and a target clip.
KyScreenFontRenderDelegate* GuideStyledText(KyGuideTextSlot& slot, uint32_t colour, float scale, int32_t alignment,
                                            uint32_t edge, float edgeWidth)
{
    KyScreenFontRenderDelegate* text = slot.Create();
    text->SetStyle(0, colour, 1.0f, alignment, edge, edgeWidth);
    text->SetUniformScale(scale);
    return text;
}

void GuideGoto(KyMovieClipRef clip, uint16_t frame)
{
    if (clip.IsValid())
        clip.GotoFrame(frame, true);
}

// A dictionary text of two whole-number fields filled with a and b; empty
// when the text is missing or of another form.
KyStringFixed<128> GuideFormatTwo(const char* key, int32_t a, int32_t b)
{
    KyLocalizationManager* texts = KyLocalizationManager::PeekInstance();
    const char* format = texts != nullptr ? texts->GetString(key) : nullptr;
    // The format string comes from the dictionary, not from code, so it is checked before snprintf
    // gets it. Fields that don't match the two int arguments would be undefined behaviour.
    if (format == nullptr || !KyProgressFormat::IsProgressFormat(format))
        return "";
    char out[128];
    // A result longer than 127 characters is cut, and the buffer stays terminated.
    std::snprintf(out, sizeof(out), format, a, b);
    return out;
}
}  // namespace

// --- KyGuideTextSlot ---

KyScreenFontRenderDelegate* KyGuideTextSlot::Create()
{
    // Frees the previous text first, so a slot owns at most one and repeated calls don't leak.
    Destroy();
    m_text = new KyScreenFontRenderDelegate();
    return m_text;
}

void KyGuideTextSlot::Destroy()
{
    if (m_text == nullptr)
        return;
    // The target is cleared while the text still exists, so it leaves its clip before its memory
    // goes.
    m_text->SetTarget(nullptr);
    delete m_text;
    m_text = nullptr;
}

// Unlike Destroy, this keeps the text with its style and content, so a later AttachTo can show it
// again.
void KyGuideTextSlot::Detach()
{
    if (m_text != nullptr)
        m_text->SetTarget(nullptr);
}

void KyGuideTextSlot::SetText(const char* text)
{
    if (m_text != nullptr)
        m_text->SetText(text, false);
}

// Takes a hash that is already computed, such as KyHash::Compute("ksiGuidePageReward"), not the
// key's text.
void KyGuideTextSlot::SetTextFromString(uint32_t keyHash)
{
    if (m_text != nullptr)
        m_text->SetTextKey(KyHash::FromValue(keyHash));
}

void KyGuideTextSlot::AttachTo(KyMovieClipRef clip)
{
    if (m_text != nullptr)
        m_text->SetTarget(clip.GetClip());
}

// --- KyGuideMenuItemTabBase ---

KyGuideMenuItemTabBase::KyGuideMenuItemTabBase(int32_t kind) : m_kind(kind)
{
    // The tab itself takes no menu focus; the selected cell is tracked here as a row and a column
    // instead.
    SetItemFlag(kItemFocusable, false);
}

KyGuideMenuItemTabBase::~KyGuideMenuItemTabBase() = default;

void KyGuideMenuItemTabBase::Destroy()
{
    // The tab's own texts are released before the base class tears the item down.
    DestroyPopupTexts();
    m_progressText.Destroy();
    KyMenuItem::Destroy();
}

void KyGuideMenuItemTabBase::DestroyPopupTexts()
{
    m_popupTitle.Destroy();
    m_popupReward.Destroy();
    m_popupAmountText.Destroy();
}

const char* KyGuideMenuItemTabBase::GetProgressKeyName(int32_t kind) { return kGuideProgressKeys[GuideClampKind(kind)]; }

uint32_t KyGuideMenuItemTabBase::GetProgressKeyHash() const { return KyHash::Compute(GetProgressKeyName()); }

const char* KyGuideMenuItemTabBase::GetTitleKey() const { return kGuideTitleKeys[GuideClampKind(m_kind)]; }

// --- items and states ---

void KyGuideMenuItemTabBase::FromStoredItemState(int32_t stored, int32_t& state, bool& isNew)
{
    // Stored values are 0 locked, 1 unlocked and new, 2 unlocked and seen, 3 claimed. An unknown
    // value such as 7 reads as locked and not new.
    isNew = stored == 1;
    state = stored == 3 ? kStateClaimed : (stored == 1 || stored == 2) ? kStateUnlocked : kStateLocked;
}

// The inverse of FromStoredItemState. Newness survives only for unlocked items: a claimed item is
// stored as 3 even if isNew is still set, so it loads back as not new.
int32_t KyGuideMenuItemTabBase::ToStoredItemState(int32_t state, bool isNew)
{
    if (state == kStateClaimed)
        return 3;
    if (state == kStateUnlocked)
        return isNew ? 1 : 2;
    return 0;
}

const KyGuideMenuItemTabBase::Item* KyGuideMenuItemTabBase::GetItem(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
}

// Only an unlocked item can be claimed. Locked, already claimed and out-of-range items return
// false, which keeps callers from running the page check again for the same item. isNew is left
// alone.
bool KyGuideMenuItemTabBase::ClaimItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || m_items[static_cast<size_t>(index)].state != kStateUnlocked)
        return false;
    m_items[static_cast<size_t>(index)].state = kStateClaimed;
    return true;
}

bool KyGuideMenuItemTabBase::IsItemClaimed(int32_t index) const
{
    const Item* item = GetItem(index);
    return item != nullptr && item->state == kStateClaimed;
}

// Acts on locked items only, so repeating an unlock neither takes back a claim nor marks a seen
// item as new again. The badge count isn't raised here; LoadPageProgress counts it afresh after
// its unlock step.
void KyGuideMenuItemTabBase::UnlockItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || m_items[static_cast<size_t>(index)].state != kStateLocked)
        return;
    m_items[static_cast<size_t>(index)].state = kStateUnlocked;
    m_items[static_cast<size_t>(index)].isNew = true;
}

void KyGuideMenuItemTabBase::NoteItemShown(int32_t index)
{
    // Where editing isn't allowed, looking at an item doesn't use up its new mark. Otherwise the
    // mark and the badge count go down together, once per item, because a second call finds isNew
    // already false.
    if (!m_editingAllowed || index < 0 || index >= GetItemCount() || !m_items[static_cast<size_t>(index)].isNew)
        return;
    m_items[static_cast<size_t>(index)].isNew = false;
    m_badgeCount = std::max(0, m_badgeCount - 1);
}

std::pair<int32_t, int32_t> KyGuideMenuItemTabBase::GetProgressCounts() const
{
    int32_t unlocked = 0;
    // Claimed items count as unlocked here, unlike in GetPageCounts, which counts claimed ones
    // only.
    for (const Item& item : m_items)
        unlocked += item.state != kStateLocked ? 1 : 0;
    int32_t total = GetItemCount();
    // Both numbers are scaled, so the tab's own ratio stays the same but it weighs more in a sum
    // over tabs. With weight 3, 4 of 10 becomes 12 of 30. Weights below 2 change nothing.
    if (m_progressWeight >= 2)
    {
        unlocked *= m_progressWeight;
        total *= m_progressWeight;
    }
    return {unlocked, total};
}

// --- progress in the profile ---

void KyGuideMenuItemTabBase::ClearPageProgress()
{
    m_completedPages.clear();
    m_inventoryCount = 0;
    for (Item& item : m_items)
    {
        item.state = kStateLocked;
        item.isNew = false;
    }
}

void KyGuideMenuItemTabBase::LoadPageProgress(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics)
{
    // With a null profile the items keep the states they have, and UnlockItems below is still
    // called with that null.
    if (profile != nullptr)
    {
        const KyGameUserGuideProgress& guide = profile->GetGuideProgress();
        const uint32_t key = GetProgressKeyHash();
        m_completedPages = guide.GetPageMask(key);
        m_inventoryCount = profile->GetInventory().GetItemCount();
        for (Item& item : m_items)
            FromStoredItemState(guide.GetItemState(key, item.hash), item.state, item.isNew);
    }
    // Must follow the loop above, which overwrites the state of each item and would undo earlier
    // unlocks. The badge is counted last so that it includes items that have just become new.
    UnlockItems(userIndex, profile, metrics);
    m_badgeCount = 0;
    for (const Item& item : m_items)
        m_badgeCount += item.isNew ? 1 : 0;
}

// Writes the tab's state into the profile and returns whether anything there changed. A null
// profile returns false.
bool KyGuideMenuItemTabBase::SavePageProgress(KyGameUserProfile* profile)
{
    if (profile == nullptr)
        return false;
    KyGameUserGuideProgress& guide = profile->GetGuideProgress();
    const uint32_t key = GetProgressKeyHash();
    std::vector<uint32_t> words = m_completedPages;
    // Trailing empty words carry no completed page, so they are dropped before comparing;
    // otherwise {5, 0} would differ from a stored {5} and report a change.
    while (!words.empty() && words.back() == 0)
        words.pop_back();
    bool changed = guide.GetPageMask(key) != words && guide.SetPageMask(key, words);
    // Locked items are skipped, so this never writes state 0 over a stored one. SetItemState
    // stands left of the || on purpose: the other way round, the first change would short-circuit
    // the rest and they would not be saved.
    for (const Item& item : m_items)
        if (item.state != kStateLocked)
            changed = guide.SetItemState(key, item.hash, ToStoredItemState(item.state, item.isNew)) || changed;
    return changed;
}

// GetPageReward works from this cached count, so it must be refreshed after the inventory changes
// or the capacity test uses an old number.
void KyGuideMenuItemTabBase::RefreshInventoryCount(KyGameUserProfile* profile)
{
    if (profile != nullptr)
        m_inventoryCount = profile->GetInventory().GetItemCount();
}

// --- grid and pages ---

void KyGuideMenuItemTabBase::SetupGrid(int32_t rows, int32_t columns, int32_t count)
{
    // Rows and columns are raised to at least 1, which keeps the divisions by page size and column
    // count valid. Page and selection start again at the first cell.
    m_rows = std::max(1, rows);
    m_columns = std::max(1, columns);
    m_itemsPerPage = m_rows * m_columns;
    m_currentPage = 0;
    m_selectedRow = 0;
    m_selectedColumn = 0;
    // Rounds up, with at least one page even when there are no items. In a 3 by 4 grid, 18 items
    // give (17 + 12) / 12 = 2 pages. The last page then holds 6 items, so its last cell is row 5 /
    // 4 = 1, column 5 % 4 = 1.
    m_pageCount = std::max(1, (count - 1 + m_itemsPerPage) / m_itemsPerPage);
    const int32_t last = count - (m_pageCount - 1) * m_itemsPerPage;
    if (last <= 0)
        m_lastRow = m_lastColumn = 0;
    else if (last < m_itemsPerPage)
    {
        m_lastRow = (last - 1) / m_columns;
        m_lastColumn = (last - 1) % m_columns;
    }
    else
    {
        m_lastRow = m_rows - 1;
        m_lastColumn = m_columns - 1;
    }
}

std::pair<int32_t, int32_t> KyGuideMenuItemTabBase::GetPageCounts(int32_t page) const
{
    const int32_t count = GetItemCount();
    // A last page that is more than half empty reports {0, 0} and so asks for no claims. With 12
    // cells and 2 pages, 17 items leave 7 empty and the page is exempt; 18 leave 6 and it counts.
    // A tab's sole page is never exempt.
    if (m_pageCount > 1 && page == m_pageCount - 1 && m_itemsPerPage * m_pageCount - count > m_itemsPerPage / 2)
        return {0, 0};
    const int32_t start = page * m_itemsPerPage;
    const int32_t total = std::clamp(count - start, 0, m_itemsPerPage);
    int32_t claimed = 0;
    for (int32_t i = start; i < start + total; ++i)
        claimed += IsItemClaimed(i) ? 1 : 0;
    return {claimed, total};
}

KyGuideReward KyGuideMenuItemTabBase::GetPageReward() const
{
    // Kind 1 needs room in the inventory. If the amount would pass the capacity, the fallback
    // callback chooses the reward, or kind 0 with amount 200 is used when none is set. With a
    // capacity of 50, for example, 49 held plus 2 makes 51 and falls back, while 48 plus 2 still
    // fits.
    if (m_rewardKind == 1 && static_cast<uint32_t>(m_inventoryCount) + static_cast<uint32_t>(m_rewardAmount) >
                                 static_cast<uint32_t>(KyInventory::GetMaxItemCapacity()))
        return m_fallback != nullptr ? m_fallback(m_fallbackOwner) : KyGuideReward{0, 200};
    return {m_rewardKind, m_rewardAmount};
}

// One bit per page, 32 to a word: page 35 is bit 3 of word 1. Words that were never allocated mean
// not complete.
bool KyGuideMenuItemTabBase::IsPageComplete(int32_t page) const
{
    if (page < 0)
        return false;
    const size_t word = static_cast<size_t>(page) / 32u;
    return word < m_completedPages.size() && (m_completedPages[word] & (1u << (page % 32))) != 0;
}

void KyGuideMenuItemTabBase::CheckPageComplete()
{
    // The stored bit makes this a one-time event, so a page can't pay its reward twice.
    if (IsPageComplete(m_currentPage))
        return;
    const auto [claimed, total] = GetPageCounts(m_currentPage);
    if (claimed < total)
    {
        // The page stays open, but its claimed count has changed, so the progress line has to be
        // drawn again.
        m_refresh = true;
        return;
    }
    const size_t word = static_cast<size_t>(m_currentPage) / 32u;
    if (m_completedPages.size() <= word)
        m_completedPages.resize(word + 1, 0u);
    m_completedPages[word] |= 1u << (m_currentPage % 32);
    if (total == 0)
        return;  // a sparse last page counts as complete without a reward
    // The reward is fixed once, before the callback runs. The callback may alter the inventory,
    // and asking again afterwards could make the popup show something other than what was granted.
    const KyGuideReward reward = GetPageReward();
    m_popupState = 1;
    m_popupTimer = 0.0f;
    m_popupKind = reward.kind;
    m_popupAmount = reward.amount;
    if (m_complete != nullptr)
        m_complete(m_completeOwner, reward);
}

int32_t KyGuideMenuItemTabBase::GetSelectedIndex() const
{
    // With 12 items per page and 4 columns, page 1, row 2, column 3 is item 12 + 8 + 3 = 23.
    return m_currentPage * m_itemsPerPage + m_selectedRow * m_columns + m_selectedColumn;
}

void KyGuideMenuItemTabBase::ClampSelectionToLastPage()
{
    // Matters only on the last page, which may be partly filled. Rows above its last one are full,
    // so the column is limited only on that last row.
    if (m_currentPage != m_pageCount - 1)
        return;
    m_selectedRow = std::min(m_selectedRow, m_lastRow);
    if (m_selectedRow == m_lastRow)
        m_selectedColumn = std::min(m_selectedColumn, m_lastColumn);
}

// --- input ---

bool KyGuideMenuItemTabBase::PopupRefusesInput()
{
    // Any state but 0 blocks input, from the moment CheckPageComplete asks for the popup until
    // UpdateRewardPopup has closed it.
    return m_popupState != 0;
}

bool KyGuideMenuItemTabBase::Accept()
{
    // Once the popup has stood long enough, accepting moves its timer to the end, and the next
    // UpdateRewardPopup closes it. The press counts as handled and claims nothing.
    if (m_popupState == 4 && m_popupTimer >= kPopupEarliestAccept)
    {
        m_popupTimer = kPopupSeconds;
        return true;
    }
    // ClaimItem comes last because it changes state; the tests before it stop a claim during a
    // popup or a page turn.
    if (PopupRefusesInput() || IsTurning() || !ClaimItem(GetSelectedIndex()))
        return false;
    CheckPageComplete();
    return true;
}

// index is a cell of the current page, not an item index. While the popup can be dismissed, a
// click closes it whatever the index. Otherwise the cell is selected even when it can't be
// claimed, and the result is true only if a claim succeeded.
bool KyGuideMenuItemTabBase::ClickItemAt(int32_t index)
{
    if (m_popupState == 4 && m_popupTimer >= kPopupEarliestAccept)
    {
        m_popupTimer = kPopupSeconds;
        return true;
    }
    if (PopupRefusesInput() || IsTurning() || index < 0 || index >= m_itemsPerPage ||
        m_currentPage * m_itemsPerPage + index >= GetItemCount())
        return false;
    m_selectedRow = index / m_columns;
    m_selectedColumn = index % m_columns;
    if (ClaimItem(GetSelectedIndex()))
    {
        CheckPageComplete();
        KyMenuUtils::PlayMenuSound(kSoundSelect);
        return true;
    }
    KyMenuUtils::PlayMenuSound(kSoundNavigate);
    return false;
}

bool KyGuideMenuItemTabBase::SelectItemAt(int32_t index)
{
    if (IsTurning() || PopupRefusesInput() || index < 0 || index >= m_itemsPerPage ||
        m_currentPage * m_itemsPerPage + index >= GetItemCount())
        return false;
    // The cell already selected returns false without a sound, so a pointer resting on it doesn't
    // repeat the navigation sound.
    if (m_selectedRow == index / m_columns && m_selectedColumn == index % m_columns)
        return false;
    m_selectedRow = index / m_columns;
    m_selectedColumn = index % m_columns;
    KyMenuUtils::PlayMenuSound(kSoundNavigate);
    return true;
}

void KyGuideMenuItemTabBase::TurnToNextPage(bool wrap)
{
    // Only records the request; m_currentPage stays as it is. wrap is true when the selection ran
    // off the grid's edge in Navigate, and false when a page was asked for directly.
    m_pageTurn = kTurnNextRequested;
    m_wrap = wrap;
}

void KyGuideMenuItemTabBase::TurnToPreviousPage(bool wrap)
{
    m_pageTurn = kTurnPreviousRequested;
    m_wrap = wrap;
}

// Directions are 0 up, 1 down, 2 left and 3 right. The return value tells whether the move was
// used, and a move that starts a page turn counts as used.
bool KyGuideMenuItemTabBase::Navigate(int32_t direction)
{
    if (IsTurning() || PopupRefusesInput())
        return false;
    const bool lastPage = m_currentPage == m_pageCount - 1;
    switch (direction)
    {
    case 0:
        if (m_selectedRow <= 0)
            return false;
        --m_selectedRow;
        return true;
    case 1:
    {
        // On the last page, down needs an item in the cell below. If that page ends at row 2,
        // column 1, moving down from row 1 works in columns 0 and 1 but not in column 2, while row
        // 0 can always move down.
        const bool allowed = lastPage ? (m_selectedRow < m_lastRow - 1 ||
                                         (m_selectedRow == m_lastRow - 1 && m_selectedColumn <= m_lastColumn))
                                      : m_selectedRow < m_rows - 1;
        if (!allowed)
            return false;
        ++m_selectedRow;
        return true;
    }
    // Left runs in reading order: to the end of the row above, then to the previous page. It stops
    // at the first cell of the first page.
    case 2:
        if (m_selectedColumn > 0)
            --m_selectedColumn;
        else if (m_selectedRow > 0)
        {
            --m_selectedRow;
            m_selectedColumn = m_columns - 1;
        }
        else if (m_currentPage > 0)
            TurnToPreviousPage(true);
        else
            return false;
        return true;
    case 3:
        if (m_selectedColumn < m_columns - 1)
        {
            // The last row may end early, so right stops at its last item instead of entering an
            // empty cell.
            if (lastPage && m_selectedRow == m_lastRow && m_selectedColumn >= m_lastColumn)
                return false;
            ++m_selectedColumn;
            return true;
        }
        // Reached from the final column. On the last page the selection drops to the next row if
        // there is one, since no page follows to turn to.
        if (lastPage)
        {
            if (m_selectedRow >= m_lastRow)
                return false;
            ++m_selectedRow;
            m_selectedColumn = 0;
            return true;
        }
        if (m_selectedRow < m_rows - 1)
        {
            ++m_selectedRow;
            m_selectedColumn = 0;
        }
        else
            TurnToNextPage(true);
        return true;
    default:
        return false;
    }
}

bool KyGuideMenuItemTabBase::RequestNextPage()
{
    // Paging stops at the ends: the last page doesn't lead round to the first.
    if (IsTurning() || PopupRefusesInput() || m_currentPage >= m_pageCount - 1)
        return false;
    TurnToNextPage(false);
    return true;
}

bool KyGuideMenuItemTabBase::RequestPreviousPage()
{
    if (IsTurning() || PopupRefusesInput() || m_currentPage <= 0)
        return false;
    TurnToPreviousPage(false);
    return true;
}

// --- drawing ---

void KyGuideMenuItemTabBase::HideTab()
{
    m_progressText.Destroy();
    DestroyPopupTexts();
}

// The popup goes through states: 1 requested, 2 waiting for the inner clip, 3 playing in, 4
// standing until the timer ends, then 0. The separate ifs let one call pass from 1 to 3 and even
// 4, but the timer starts to run on the following call. dt must be in the same unit as
// kPopupSeconds.
void KyGuideMenuItemTabBase::UpdateRewardPopup(float dt, KyMovieClipRef popup)
{
    if (m_popupState == 1)
    {
        m_popupState = 2;
        m_popupTimer = 0.0f;
        // Clears the amount left by an earlier reward as well. The new one creates that text only
        // when above 1, so an old number could otherwise stay.
        DestroyPopupTexts();
        GuideStyledText(m_popupTitle, kGuideYellow, 1.25f, 2, kGuidePopupEdge, 0.25f);
        m_popupTitle.SetTextFromString(KyHash::Compute("ksiGuidePageComplete"));
        GuideStyledText(m_popupReward, kGuideWhite, 0.875f, 2, kGuideBlack, 0.125f);
        m_popupReward.SetTextFromString(KyHash::Compute("ksiGuidePageReward"));
        if (m_popupAmount > 1)
        {
            char amount[16];
            std::snprintf(amount, sizeof(amount), "%d", int(m_popupAmount));
            GuideStyledText(m_popupAmountText, kGuideWhite, 1.25f, 2, kGuidePopupEdge, 0.25f);
            m_popupAmountText.SetText(amount);
        }
        if (popup.IsValid())
        {
            popup.SetVisible(true);
            popup.GotoAndPlay(1);
        }
    }
    if (m_popupState == 2)
    {
        // The inner clip may not exist until the timeline has played far enough. With no popup
        // clip at all there is nothing to wait for.
        if (!popup.IsValid() || popup.GetChild("rewardpopup").IsValid())
        {
            m_popupState = 3;
            m_refresh = true;
        }
    }
    if (m_popupState == 3)
    {
        if (!popup.IsValid() || popup.GetCurrentFrame() >= popup.GetTotalFrames())
        {
            if (popup.IsValid())
                popup.GotoFrame(popup.GetTotalFrames(), true);
            m_popupState = 4;
            m_refresh = true;
            // Without a clip nothing is shown, so the timer starts at its end and the next call
            // returns to state 0. Input isn't blocked for an invisible popup.
            m_popupTimer = popup.IsValid() ? 0.0f : kPopupSeconds;
        }
    }
    else if (m_popupState == 4)
    {
        m_popupTimer += dt;
        if (m_popupTimer >= kPopupSeconds)
        {
            m_popupState = 0;
            m_popupTimer = 0.0f;
            m_popupKind = 0;
            m_popupAmount = 0;
            DestroyPopupTexts();
            if (popup.IsValid())
            {
                popup.GotoFrame(1, true);
                popup.SetVisible(false);
            }
        }
    }
    else if (m_popupState == 0 && popup.IsValid())
        popup.SetVisible(false);
    // The inner clip is looked up and the texts are attached on each call while the popup is
    // visible. Slots without a text ignore AttachTo, which covers the amount that wasn't created.
    if (popup.IsValid() && popup.IsVisible())
    {
        KyMovieClipRef inner = popup.GetChild("rewardpopup");
        if (inner.IsValid())
        {
            inner.GotoLabel(GuideRewardLabel(m_popupKind), true);
            m_popupTitle.AttachTo(inner.GetChild("pagecompletetxt"));
            m_popupReward.AttachTo(inner.GetChild("rewardtxt"));
            m_popupAmountText.AttachTo(inner.GetChild("cointxt"));
        }
    }
}

void KyGuideMenuItemTabBase::UpdateProgressIndicator(KyMovieClipRef indicator)
{
    // Counts and text are rebuilt only when something has asked for a refresh, while the text's
    // target is set on each call.
    if (m_refresh)
        UpdatePageProgress(m_currentPage, indicator);
    m_progressText.AttachTo(indicator.IsValid() ? indicator.GetChild("rewardtxt") : KyMovieClipRef());
}

void KyGuideMenuItemTabBase::UpdatePageProgress(int32_t page, KyMovieClipRef indicator)
{
    m_refresh = false;
    const auto [claimed, total] = GetPageCounts(page);
    // An empty tab or an exempt sparse last page has no progress to show, so the indicator is
    // hidden and its text freed.
    if (total == 0)
    {
        if (indicator.IsValid())
            indicator.SetVisible(false);
        m_progressText.Destroy();
        return;
    }
    if (indicator.IsValid())
        indicator.SetVisible(true);
    if (claimed < total)
    {
        GuideGoto(indicator, 1);
        // Uses the reward as it would be granted now, so the icon switches to the fallback's kind
        // when the inventory has no room.
        if (indicator.IsValid())
            if (KyMovieClipRef icon = indicator.GetChild("rewardicon"); icon.IsValid())
                icon.GotoLabel(GuideRewardLabel(GetPageReward().kind), true);
        if (m_progressText.Get() == nullptr)
        {
            GuideStyledText(m_progressText, kGuideWhite, 0.875f, 0, kGuideBlack, 0.0f)->SetMaxWidth(410.0f);
        }
        const KyStringFixed<128> text = GuideFormatTwo("ksiGuidePageProgress", claimed, total);
        if (!text.IsEmpty())
            m_progressText.SetText(text.CStr());
        return;
    }
    GuideGoto(indicator, 2);
    GuideStyledText(m_progressText, kGuideYellow, 1.0f, 2, kGuideBlack, 0.0f);
    m_progressText.SetTextFromString(KyHash::Compute("ksiGuidePageComplete"));
}

void KyGuideMenuItemTabBase::DrawPageDots(int32_t kind, KyMovieClipRef guide) const
{
    if (!guide.IsValid())
        return;
    char name[24];
    std::snprintf(name, sizeof(name), "pages_tab_%d", int(kind));
    KyMovieClipRef dots = guide.GetChild(name);
    if (!dots.IsValid())
        return;
    // The frame number is the page count, and it is set before the dots are looked up by name. In
    // the loop, frame 1 marks the current page and frame 2 the others.
    dots.GotoFrame(static_cast<uint16_t>(m_pageCount), true);
    for (int32_t page = 0; page < m_pageCount; ++page)
    {
        std::snprintf(name, sizeof(name), "page%d", int(page));
        GuideGoto(dots.GetChild(name), page == m_currentPage ? 1 : 2);
    }
}

void KyGuideMenuItemTabBase::DrawTabBadge(int32_t kind, KyMovieClipRef guide) const
{
    if (!guide.IsValid())
        return;
    char name[16];
    std::snprintf(name, sizeof(name), "tab%d", int(kind));
    KyMovieClipRef tab = guide.GetChild(name);
    KyMovieClipRef badge = tab.IsValid() ? tab.GetChild("badge") : KyMovieClipRef();
    if (!badge.IsValid())
        return;
    badge.SetVisible(m_badgeCount > 0);
    // The frame number is the count itself, capped because the cast to 16 bits would turn 65536
    // into frame 0.
    if (m_badgeCount > 0)
        badge.GotoFrame(static_cast<uint16_t>(std::min(m_badgeCount, 0xFFFF)), true);
}

// Draws this tab's own button, found by m_kind; selectedKind only decides between frame 1 for the
// open tab and frame 2 for the rest.
void KyGuideMenuItemTabBase::DrawTabButton(int32_t selectedKind, KyMovieClipRef guide)
{
    if (!guide.IsValid())
        return;
    char name[16];
    std::snprintf(name, sizeof(name), "tab%d", int(m_kind));
    KyMovieClipRef tab = guide.GetChild(name);
    if (tab.IsValid())
    {
        tab.GotoFrame(m_kind == selectedKind ? 1 : 2, false);
        if (KyMovieClipRef icon = tab.GetChild("icon"); icon.IsValid())
            icon.GotoLabel(kGuideTabLabels[GuideClampKind(m_kind)], true);
    }
    DrawPageDots(m_kind, guide);
    DrawTabBadge(m_kind, guide);
}

void KyGuideMenuItemTabBase::DrawPageControls(int32_t kind, KyMovieClipRef guide) const
{
    (void)kind;
    if (!guide.IsValid())
        return;
    KyMovieClipRef controls = guide.GetChild("page_controls");
    if (!controls.IsValid())
        return;
    controls.SetVisible(m_pageCount > 1);
    // An arrow shows frame 1 when it can be used, frame 2 while a turn its way is under way, and
    // its last frame when there is no page on that side.
    if (KyMovieClipRef previous = controls.GetChild("previouspage"); previous.IsValid())
        previous.GotoFrame(m_currentPage > 0 ? (m_pageTurn == kTurnPreviousOut ? 2 : 1) : previous.GetTotalFrames(),
                           true);
    if (KyMovieClipRef next = controls.GetChild("nextpage"); next.IsValid())
        next.GotoFrame(m_currentPage < m_pageCount - 1 ? (m_pageTurn == kTurnNextOut ? 2 : 1) : next.GetTotalFrames(),
                       true);
}

KyStringFixed<128> KyGuideMenuItemTabBase::GetPageCountText() const
{
    // A single page needs no count. Pages are numbered from 0 inside but shown from 1, so the
    // first of three gives 1 and 3.
    if (m_pageCount <= 1)
        return "";
    return GuideFormatTwo(m_kind == kKindSecurity ? "ksiGuideCardCount" : "ksiGuidePageCount", m_currentPage + 1,
                          m_pageCount);
}

void KyGuideMenuItemTabBase::DrawCheck(int32_t state, KyMovieClipRef clip)
{
    KyMovieClipRef check = clip.IsValid() ? clip.GetChild("check") : KyMovieClipRef();
    // Frame 1 shows the check for a claimed item; any other state goes to the clip's last frame.
    if (check.IsValid())
        check.GotoFrame(state == kStateClaimed ? 1 : check.GetTotalFrames(), true);
}

// The callback is also told when the prompt should not show, rather than being skipped, so it can
// react to a cell that loses the selection or to a turn or popup that begins.
void KyGuideMenuItemTabBase::ShowClaimPrompt(KyMovieClipRef cell, bool selected)
{
    if (m_prompt != nullptr)
        m_prompt(m_promptOwner, cell, selected && !IsTurning() && m_popupState == 0);
}

void KyGuideMenuItemTabBase::DrawItemCells(KyMovieClipRef page,
                                           const char* (*iconOf)(const void* tab, int32_t index))
{
    if (!page.IsValid())
        return;
    const char* key = GetProgressKeyName();
    // This is a cell number within the page, compared with i below, whereas index counts through
    // the whole tab.
    const int32_t selected = m_selectedRow * m_columns + m_selectedColumn;
    for (int32_t i = 0; i < m_itemsPerPage; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "item%d", int(i));
        KyMovieClipRef cell = page.GetChild(name);
        if (!cell.IsValid())
            continue;
        const int32_t index = m_currentPage * m_itemsPerPage + i;
        const Item* item = GetItem(index);
        // Cells past the last item are hidden, which happens on a partly filled last page.
        if (item == nullptr)
        {
            cell.SetVisible(false);
            continue;
        }
        // The state value doubles as the cell's frame number, so changing the kState values also
        // changes which art is shown.
        cell.GotoFrame(static_cast<uint16_t>(item->state), false);
        cell.SetVisible(true);
        if (KyMovieClipRef mark = cell.GetChild("selected"); mark.IsValid())
            mark.SetVisible(i == selected);
        if (KyMovieClipRef icon = cell.GetChild("icon"); icon.IsValid())
        {
            // The icon first goes to the tab's label, then the child of the same name is looked up
            // and sent to the item's own label. A null iconOf leaves that child as it is.
            icon.GotoLabel(key, false);
            if (KyMovieClipRef inner = icon.GetChild(key); inner.IsValid() && iconOf != nullptr)
                inner.GotoLabel(iconOf(this, index), true);
        }
        if (item->state == kStateUnlocked)
            ShowClaimPrompt(cell, i == selected);
        // Drawing counts as seeing: where editing is allowed, the new mark goes here, and the next
        // save stores the unlocked item as 2 instead of 1.
        NoteItemShown(index);
    }
}
