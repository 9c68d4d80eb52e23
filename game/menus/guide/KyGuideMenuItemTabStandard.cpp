/*
 * Holds what the grid tabs share and two of those tabs, the achievements and the boosts. Both fill
 * two lists in step, one of items with state and hash and one of entries with the display data, so
 * one index serves both. A page turn runs as a small state machine on the frames of the "itempage"
 * clip, and the page number changes partway through it. An update steps the turn first and then
 * redraws the grid and the details from the current page and selection.
 */
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyMatrix44.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/services/KyAchievementManager.h"

namespace
{
constexpr uint32_t kTabWhite = 0xFFFFFFFFu;
constexpr uint32_t kTabYellow = 0xFFFD4FFFu;
constexpr uint32_t kTabBlack = 0x000000FFu;

KyScreenFontRenderDelegate* TabText(KyGuideTextSlot& slot, uint32_t colour, float scale, int32_t alignment,
                                    uint32_t edge, float edgeWidth, float boxWidth)
{
    KyScreenFontRenderDelegate* text = slot.Create();
    text->SetStyle(0, colour, 1.0f, alignment, edge, edgeWidth);
    text->SetUniformScale(scale);
    text->SetMaxWidth(boxWidth);
    return text;
}

// 0.75 x the line height of screen font 0 (0.75 without the font).
float TabLineOffset()
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    const KyScreenFont* font = fonts != nullptr ? fonts->GetFont(0) : nullptr;
    return font != nullptr ? 0.75f * static_cast<float>(font->GetLineHeight()) : 0.75f;
}

// Moves a description of n >= 2 lines down by (n - 1) x 0.5 x the offset.
void TabShiftDescription(KyGuideTextSlot& slot, uint32_t key, float lineOffset)
{
    if (slot.Get() == nullptr)
        return;
    float shift = 0.0f;
    const KyLocalizationManager* texts = KyLocalizationManager::PeekInstance();
    if (const char* text = texts != nullptr ? texts->GetString(key) : nullptr)
    {
        // Only explicit line breaks count, not lines made by wrapping at the maximum width. Three
        // lines with an offset of 18 give (3 - 1) x 0.5 x 18 = 18 down.
        int32_t lines = 1;
        for (const char* c = text; *c != '\0'; ++c)
            lines += *c == '\n' ? 1 : 0;
        if (lines >= 2)
            shift = static_cast<float>(lines - 1) * 0.5f * lineOffset;
    }
    // Set even for a shift of 0, because the slot is reused and may still carry the shift of a
    // longer description.
    Math::KyMatrix44 transform;
    transform.MakeTranslation(0.0f, shift, 0.0f);
    slot.Get()->SetTransform(transform);
}

// Passes an invalid clip on as an invalid child, so nested lookups need just one test at the end.
KyMovieClipRef TabChild(KyMovieClipRef clip, const char* name)
{
    return clip.IsValid() ? clip.GetChild(name) : KyMovieClipRef();
}
}  // namespace

// --- KyGuideMenuItemTabStandard ---

KyMovieClipRef KyGuideMenuItemTabStandard::GetItemClip(int32_t index, KyMovieClipRef page)
{
    // The index is the cell on the page, not the item: with fifteen cells a page, item 17 is drawn
    // in "item2" of the second page.
    char name[16];
    std::snprintf(name, sizeof(name), "item%d", int(index));
    return TabChild(page, name);
}

void KyGuideMenuItemTabStandard::HideItemClip(int32_t index, KyMovieClipRef page)
{
    if (KyMovieClipRef cell = GetItemClip(index, page); cell.IsValid())
        cell.SetVisible(false);
}

KyMovieClipRef KyGuideMenuItemTabStandard::GetPageClip(KyMovieClipRef guide)
{
    return TabChild(TabChild(guide, "itempage"), "page");
}

void KyGuideMenuItemTabStandard::HideTab()
{
    KyGuideMenuItemTabBase::HideTab();
    ReleaseDetailTexts();
}

// Resets a turn left from an earlier showing, then works out the frames StepPageTurn waits for,
// and draws the first page state with a time step of 0.
void KyGuideMenuItemTabStandard::ShowTab(KyMovieClipRef guide)
{
    m_pageTurn = kTurnIdle;
    m_wrap = false;
    KyMovieClipRef itemPage = TabChild(guide, "itempage");
    uint16_t total = 1;
    uint16_t labels[4] = {};
    if (itemPage.IsValid())
    {
        itemPage.GotoFrame(1, true);
        total = std::max<uint16_t>(1, itemPage.GetTotalFrames());
        const char* names[4] = {"nextpage_oldout", "nextpage_newin", "previouspage_oldout", "previouspage_newin"};
        for (int32_t i = 0; i < 4; ++i)
            labels[i] = itemPage.HasFrameLabel(names[i]) ? itemPage.GetFrameNumberFromLabel(names[i]) : 0;
    }
    // Frames 0 to 2 are start, page change and end of a forward turn, 3 to 5 those of a backward
    // one. With labels on 2, 10, 20 and 28 and 36 frames in total they become 2, 10, 19, 20, 28
    // and 36. Missing labels fall back to frame 1, the total or the start of the turn, and
    // std::max keeps the page change from coming before the start.
    m_turnFrames[0] = labels[0] != 0 ? labels[0] : 1;
    m_turnFrames[1] = std::max(m_turnFrames[0], labels[1]);
    m_turnFrames[2] = labels[2] != 0 ? static_cast<uint16_t>(labels[2] - 1) : total;
    m_turnFrames[3] = labels[2] != 0 ? labels[2] : 1;
    m_turnFrames[4] = std::max(m_turnFrames[3], labels[3]);
    m_turnFrames[5] = total;
    RefreshPage(guide);
    DrawPageControls(GetKind(), guide);
    DrawItemGrid(GetKind(), 0.0f, guide);
    if (KyMovieClipRef details = TabChild(guide, "details"); details.IsValid())
    {
        details.SetVisible(true);
        details.GotoLabel(GetProgressKeyName(), false);
        if (KyMovieClipRef check = details.GetChild("check"); check.IsValid())
            check.GotoFrame(2, true);
    }
    RequestRefresh();
    for (const char* hidden : {"pagerewardanim", "rewardprogress"})
        if (KyMovieClipRef clip = TabChild(guide, hidden); clip.IsValid())
            clip.SetVisible(false);
}

// Takes at most one step of the turn a call: requested, old page out, new page in, idle. The page
// number changes between out and in. Without the clip no frame is waited for, so a turn takes
// three calls.
void KyGuideMenuItemTabStandard::StepPageTurn(KyMovieClipRef itemPage, KyMovieClipRef guide)
{
    const bool clip = itemPage.IsValid();
    const uint16_t frame = clip ? itemPage.GetCurrentFrame() : 0;
    switch (m_pageTurn)
    {
    case kTurnNextRequested:
        if (clip)
            itemPage.GotoAndPlay(m_turnFrames[0]);
        m_pageTurn = kTurnNextOut;
        break;
    case kTurnNextOut:
        if (!clip || frame >= m_turnFrames[1])
        {
            // A wrap puts the selection on the first cell of the new page. The clamp follows the
            // page change because the last page may hold fewer items than cells.
            if (m_wrap)
                m_selectedRow = m_selectedColumn = 0;
            ++m_currentPage;
            m_pageTurn = kTurnNextIn;
            ClampSelectionToLastPage();
            RefreshPage(guide);
        }
        break;
    case kTurnNextIn:
        if (!clip || frame >= m_turnFrames[2])
        {
            if (clip)
                itemPage.GotoFrame(1, true);
            m_pageTurn = kTurnIdle;
        }
        break;
    case kTurnPreviousRequested:
        if (clip)
            itemPage.GotoAndPlay(m_turnFrames[3]);
        m_pageTurn = kTurnPreviousOut;
        break;
    case kTurnPreviousOut:
        if (!clip || frame >= m_turnFrames[4])
        {
            // A wrap backwards selects the last cell. No clamp is needed, since a page with
            // another one after it is full.
            if (m_wrap)
            {
                m_selectedRow = GetRows() - 1;
                m_selectedColumn = GetColumns() - 1;
            }
            --m_currentPage;
            m_pageTurn = kTurnPreviousIn;
            RefreshPage(guide);
        }
        break;
    case kTurnPreviousIn:
        if (!clip || frame >= m_turnFrames[5])
        {
            if (clip)
                itemPage.GotoFrame(1, true);
            m_pageTurn = kTurnIdle;
        }
        break;
    default:
        break;
    }
}

void KyGuideMenuItemTabStandard::DrawSelectedCheck(KyMovieClipRef details) const
{
    const Item* item = GetItem(GetSelectedIndex());
    DrawCheck(item != nullptr ? item->state : kStateLocked, details);
}

// Empty lines are left out and later ones move up: a text, an empty line and a text give two keys,
// shown in "desc0" and "desc1".
std::vector<uint32_t> KyGuideMenuItemTabStandard::DescriptionKeys(const std::vector<KyStringFixed<64>>& lines)
{
    std::vector<uint32_t> keys;
    for (const KyStringFixed<64>& line : lines)
        if (!line.IsEmpty())
            keys.push_back(KyHash::Compute(line.CStr()));
    return keys;
}

void KyGuideMenuItemTabStandard::DrawDescriptionLines(KyGuideTextSlot (&slots)[3], const std::vector<uint32_t>& keys,
                                                      KyMovieClipRef details)
{
    // Slots without a key are detached so that lines of the previously selected item do not
    // remain; keys past the third are ignored.
    for (size_t k = 0; k < 3; ++k)
    {
        if (k >= keys.size())
        {
            slots[k].Detach();
            continue;
        }
        char child[8];
        std::snprintf(child, sizeof(child), "desc%d", int(k));
        slots[k].SetTextFromString(keys[k]);
        slots[k].AttachTo(TabChild(details, child));
    }
}

// The turn comes first because it may change the page and selection that the later calls draw.
void KyGuideMenuItemTabStandard::UpdateTab(float dt, KyMovieClipRef guide)
{
    StepPageTurn(TabChild(guide, "itempage"), guide);
    UpdateRewardPopup(dt, TabChild(guide, "pagerewardanim"));
    UpdateProgressIndicator(TabChild(guide, "rewardprogress"));
    const int32_t kind = GetKind();
    DrawPageDots(kind, guide);
    DrawTabBadge(kind, guide);
    DrawPageControls(kind, guide);
    DrawItemGrid(kind, dt, guide);
    DrawItemDetail(kind, dt, TabChild(guide, "details"));
}

// --- KyGuideMenuItemTabAchievements ---

KyGuideMenuItemTabAchievements::KyGuideMenuItemTabAchievements(const KyAchievementManager* achievements)
    : KyGuideMenuItemTabStandard(kKindAchievements), m_achievements(achievements)
{
    // Both lists get one element per achievement in the same order, which lets UnlockItems and the
    // drawing use one index for both. Without a manager they stay empty, but the grid and the
    // texts are still set up.
    if (m_achievements != nullptr)
    {
        std::vector<KyAchievementGuideEntry> list;
        m_achievements->GetGuideEntries(list);
        for (const KyAchievementGuideEntry& source : list)
        {
            Entry entry;
            entry.id = source.codeName;
            entry.nameKey = KyLocalizationUtils::GetStringKey(static_cast<uint32_t>(source.guideNameId));
            entry.descriptionKey = KyLocalizationUtils::GetStringKey(static_cast<uint32_t>(source.guideDescriptionId));
            m_entries.push_back(entry);
            Item item;
            item.hash = KyHash::Compute(source.codeName.CStr());
            m_items.push_back(item);
        }
    }
    SetupGrid(3, 5, GetItemCount());
    TabText(m_label, kTabYellow, 0.875f, 1, 0x00000080u, 0.25f, 212.0f);
    TabText(m_description, kTabWhite, 0.75f, 1, kTabBlack, 0.0f, 242.0f);
    m_lineOffset = TabLineOffset();
    TabText(m_progressLabel, kTabWhite, 0.625f, 1, kTabBlack, 0.0f, 212.0f);
    TabText(m_progressValue, kTabWhite, 0.75f, 1, kTabBlack, 0.0f, 212.0f);
}

KyGuideMenuItemTabAchievements::~KyGuideMenuItemTabAchievements() = default;

void KyGuideMenuItemTabAchievements::Destroy()
{
    m_label.Destroy();
    m_description.Destroy();
    m_progressLabel.Destroy();
    m_progressValue.Destroy();
    KyGuideMenuItemTabStandard::Destroy();
}

// Keeps a locked achievement between frames 1 and 99: -1 gives 1, 40 gives 40 and 100 gives 99.
// For completed ones DrawProgress goes to the clip's last frame instead.
uint16_t KyGuideMenuItemTabAchievements::ProgressFrame(int32_t percent)
{
    return static_cast<uint16_t>(std::clamp(percent, 1, 99));
}

// Progress is copied for locked achievements as well, as the details show it. When the lookup
// fails, the entry keeps the text and percentage it had.
void KyGuideMenuItemTabAchievements::UnlockItems(int32_t userIndex, KyGameUserProfile*, KyMetricsManager*)
{
    if (m_achievements == nullptr)
        return;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        KyAchievementProgress progress;
        if (!m_achievements->GetAchievementProgress(userIndex, m_entries[i].id.CStr(), progress))
            continue;
        m_entries[i].progressText = progress.text;
        m_entries[i].progressPercent = progress.percentage;
        if (progress.unlocked)
            UnlockItem(static_cast<int32_t>(i));
    }
}

void KyGuideMenuItemTabAchievements::DrawItemGrid(int32_t, float, KyMovieClipRef guide)
{
    // The callback captures nothing and gets the tab as an untyped pointer, so it casts it back to
    // reach m_entries.
    DrawItemCells(GetPageClip(guide), [](const void* tab, int32_t index) {
        const auto* self = static_cast<const KyGuideMenuItemTabAchievements*>(tab);
        return self->m_entries[static_cast<size_t>(index)].id.CStr();
    });
}

void KyGuideMenuItemTabAchievements::DrawItemDetail(int32_t, float, KyMovieClipRef details)
{
    const int32_t index = GetSelectedIndex();
    const Item* item = GetItem(index);
    if (item == nullptr)
    {
        // With no item at the selection, the texts and progress of the last one would stay on
        // screen, so they are all removed.
        ReleaseDetailTexts();
        DrawCheck(kStateLocked, details);
        if (KyMovieClipRef progress = TabChild(details, "progress"); progress.IsValid())
            progress.SetVisible(false);
        return;
    }
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    DrawCheck(item->state, details);
    m_label.SetTextFromString(entry.nameKey);
    m_label.AttachTo(TabChild(details, "label"));
    m_description.SetTextFromString(entry.descriptionKey);
    m_description.AttachTo(TabChild(details, "description"));
    TabShiftDescription(m_description, entry.descriptionKey, m_lineOffset);
    DrawProgress(entry, item->state, details);
}

// Picks one of three looks: a locked achievement with neither percentage nor text hides the
// progress clip, a locked one with either shows the frame for its percentage, and one that is not
// locked shows the last frame as complete.
void KyGuideMenuItemTabAchievements::DrawProgress(const Entry& entry, int32_t state, KyMovieClipRef details)
{
    KyMovieClipRef progress = TabChild(details, "progress");
    if (state == kStateLocked && entry.progressPercent < 0 && entry.progressText.IsEmpty())
    {
        if (progress.IsValid())
            progress.SetVisible(false);
        m_progressLabel.Detach();
        m_progressValue.Detach();
        return;
    }
    if (progress.IsValid())
        progress.SetVisible(true);
    // One text slot serves both as the progress heading and as the complete line. Both branches
    // set scale and alignment, since the values of the other branch would otherwise remain when
    // the selection changes.
    KyScreenFontRenderDelegate* label = m_progressLabel.Get();
    if (state == kStateLocked)
    {
        if (progress.IsValid())
            progress.GotoFrame(ProgressFrame(entry.progressPercent), true);
        m_progressLabel.SetTextFromString(KyHash::Compute("ksiGuideProgress"));
        m_progressLabel.AttachTo(TabChild(progress, "progress_label"));
        if (label != nullptr)
        {
            label->SetUniformScale(0.625f);
            label->SetAlignment(1);
        }
        // A percentage without text still shows the clip, but the value slot must not keep the
        // text of another achievement.
        if (!entry.progressText.IsEmpty())
        {
            m_progressValue.SetText(entry.progressText.CStr());
            m_progressValue.AttachTo(TabChild(progress, "progress_stat"));
        }
        else
            m_progressValue.Detach();
        return;
    }
    if (progress.IsValid())
        progress.GotoFrame(progress.GetTotalFrames(), true);
    m_progressLabel.SetTextFromString(KyHash::Compute("ksiGuideComplete"));
    m_progressLabel.AttachTo(TabChild(progress, "complete"));
    if (label != nullptr)
    {
        label->SetUniformScale(0.875f);
        label->SetAlignment(2);
    }
    m_progressValue.Detach();
}

void KyGuideMenuItemTabAchievements::ReleaseDetailTexts()
{
    m_label.Detach();
    m_description.Detach();
    m_progressLabel.Detach();
    m_progressValue.Detach();
}

// --- KyGuideMenuItemTabBoosts ---

KyGuideMenuItemTabBoosts::KyGuideMenuItemTabBoosts(const KyGuideSettings* settings)
    : KyGuideMenuItemTabStandard(kKindBoosts)
{
    // Boosts come first and node map modifiers after them; the flag stored with each tells
    // UnlockItems which list of the profile to search.
    if (settings != nullptr)
    {
        auto add = [this](const KyGuideSettingsDefs::GuideEntry& source, bool modifier) {
            // An entry without an id is left out of both lists, so their indices stay equal.
            if (source.id.IsEmpty())
                return;
            m_entries.push_back({source.icon, KyHash::Compute(source.name.CStr()), KyHash::Compute(source.desc.CStr()),
                                 modifier});
            Item item;
            item.hash = KyHash::Compute(source.id.CStr());
            m_items.push_back(item);
        };
        for (const auto& boost : settings->m_boosts)
            add(boost, false);
        for (const auto& modifier : settings->m_nodeMapModifiers)
            add(modifier, true);
    }
    SetupGrid(2, 2, GetItemCount());
    // One cell for each place on the page, not for each entry: the four cells take the texts of
    // whichever page is current.
    for (int32_t i = 0; i < GetItemsPerPage(); ++i)
    {
        Cell* cell = new Cell();
        TabText(cell->name, kTabYellow, 0.625f, 1, kTabBlack, 0.0f, 400.0f)->SetUniformScale(0.7f);
        TabText(cell->description, kTabWhite, 0.75f, 1, kTabBlack, 0.0f, 285.0f)->SetUniformScale(0.7f);
        cell->lineOffset = TabLineOffset();
        m_cells.push_back(cell);
    }
}

KyGuideMenuItemTabBoosts::~KyGuideMenuItemTabBoosts() { DestroyCells(); }

// Clearing the list lets Destroy and the destructor both call this without deleting a cell twice.
void KyGuideMenuItemTabBoosts::DestroyCells()
{
    for (Cell* cell : m_cells)
        delete cell;
    m_cells.clear();
}

void KyGuideMenuItemTabBoosts::Destroy()
{
    DestroyCells();
    KyGuideMenuItemTabStandard::Destroy();
}

void KyGuideMenuItemTabBoosts::UnlockItems(int32_t, KyGameUserProfile* profile, KyMetricsManager*)
{
    if (profile == nullptr)
        return;
    const std::vector<uint32_t>& boosts = profile->m_lifetimeStats.guideBoosts;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const uint32_t hash = m_items[i].hash;
        bool unlocked = false;
        if (m_entries[i].isModifier)
        {
            // The search ends at the first match. Widening the unsigned hash to int64_t keeps
            // values above 0x7FFFFFFF positive for the comparison.
            for (int32_t seen = 0; seen < profile->GetSeenNodeMapModifierCount() && !unlocked; ++seen)
                unlocked = profile->GetSeenNodeMapModifier(seen) == static_cast<int64_t>(hash);
        }
        else
            unlocked = std::find(boosts.begin(), boosts.end(), hash) != boosts.end();
        if (unlocked)
            UnlockItem(static_cast<int32_t>(i));
    }
}

// The cell is the place on the page and picks the clip and the texts; the index counts over all
// pages and picks the item and entry. On the second page, cell 1 is index 5.
void KyGuideMenuItemTabBoosts::DrawCell(int32_t cell, bool selected, int32_t index, KyMovieClipRef page)
{
    KyMovieClipRef clip = GetItemClip(cell, page);
    const Item* item = GetItem(index);
    if (!clip.IsValid() || item == nullptr)
        return;
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    clip.SetVisible(true);
    if (KyMovieClipRef mark = clip.GetChild("selected"); mark.IsValid())
        mark.SetVisible(selected);
    if (KyMovieClipRef card = clip.GetChild("item0"); card.IsValid())
    {
        // The card inside the cell has a selection mark of its own, which has to change together
        // with the outer one.
        if (KyMovieClipRef mark = card.GetChild("selected"); mark.IsValid())
            mark.SetVisible(selected);
        card.GotoLabel(item->state == kStateClaimed    ? "claimed"
                       : item->state == kStateUnlocked ? "claim"
                                                       : "disabled",
                       false);
        if (KyMovieClipRef icon = card.GetChild("icon"); icon.IsValid())
        {
            icon.GotoLabel("boost", false);
            if (KyMovieClipRef inner = icon.GetChild("boost"); inner.IsValid())
                inner.GotoLabel(entry.icon.CStr(), true);
        }
        if (item->state == kStateUnlocked)
            ShowClaimPrompt(card, selected);
    }
    Cell& texts = *m_cells[static_cast<size_t>(cell)];
    texts.name.AttachTo(clip.GetChild("label"));
    texts.description.AttachTo(clip.GetChild("description"));
    texts.name.SetTextFromString(entry.nameKey);
    texts.description.SetTextFromString(entry.descriptionKey);
    TabShiftDescription(texts.description, entry.descriptionKey, texts.lineOffset);
}

void KyGuideMenuItemTabBoosts::DrawItemGrid(int32_t, float, KyMovieClipRef guide)
{
    if (!guide.IsValid())
        return;
    KyMovieClipRef page = GetPageClip(guide);
    const int32_t first = GetCurrentPage() * GetItemsPerPage();
    // The last page may be partly filled: with 10 entries, page 2 starts at index 8 and holds 2.
    // The clamp gives 0 when there is nothing to draw.
    const int32_t onPage = std::clamp(GetItemCount() - first, 0, GetItemsPerPage());
    const int32_t selected = GetSelectedRow() * GetColumns() + GetSelectedColumn();
    for (int32_t i = 0; i < onPage; ++i)
    {
        DrawCell(i, i == selected, first + i, page);
        NoteItemShown(first + i);
    }
    // Cells left over on a short page are hidden, and their texts are attached to the children of
    // those hidden clips. The second bound ends the loop early once the cells are destroyed.
    for (int32_t i = onPage; i < GetItemsPerPage() && i < static_cast<int32_t>(m_cells.size()); ++i)
    {
        HideItemClip(i, page);
        KyMovieClipRef clip = GetItemClip(i, page);
        m_cells[static_cast<size_t>(i)]->name.AttachTo(TabChild(clip, "label"));
        m_cells[static_cast<size_t>(i)]->description.AttachTo(TabChild(clip, "description"));
    }
}

// Names and descriptions already stand in the grid, so the details only need the check.
void KyGuideMenuItemTabBoosts::DrawItemDetail(int32_t, float, KyMovieClipRef details) { DrawSelectedCheck(details); }
