/*
 * Draws the clearance levels as a stack of cards on one timeline and turns the cards by moving
 * that timeline. The constructor creates the texts, each load recomputes the levels and the
 * portraits from the profile, and showing the tab records the frame of each card's label. An
 * update first steps a running turn, since this can change the current page, and then redraws the
 * cards from the items. Drawing attaches the texts and portraits to the clips and hiding detaches
 * them, ready for the next showing.
 */
#include "game/menus/guide/KyGuideMenuItemTabSecurity.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "game/data/KyProgressFormat.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/menus/guide/KyGuidePreviewSlot.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"

namespace
{
constexpr float kBackStepSeconds = 1.0f / 30.0f;

KyMovieClipRef SecurityChild(KyMovieClipRef clip, const char* name)
{
    return clip.IsValid() ? clip.GetChild(name) : KyMovieClipRef();
}

KyMovieClipRef SecurityNumbered(KyMovieClipRef clip, const char* format, int32_t n)
{
    char name[24];
    std::snprintf(name, sizeof(name), format, int(n));
    return SecurityChild(clip, name);
}

void SecurityText(KyGuideTextSlot& slot, float scale, int32_t alignment, float width)
{
    KyScreenFontRenderDelegate* text = slot.Create();
    text->SetStyle(0, 0xFFFFFFFFu, 1.0f, alignment, 0x000000FFu, 0.0f);
    text->SetUniformScale(scale);
    if (width > 0.0f)
        text->SetMaxWidth(width);
}
}  // namespace

// SetupGrid has to run before BuildCards, which makes one card for each page of the grid: 20
// levels in rows of five give four. The portraits follow with the first UnlockItems.
KyGuideMenuItemTabSecurity::KyGuideMenuItemTabSecurity(const KyArmoryLibrary* armory)
    : KyGuideMenuItemTabBase(kKindSecurity), m_armory(armory)
{
    m_items.resize(kLevelCount);
    SetupGrid(1, kLevelsPerCard, kLevelCount);
    BuildCards();
}

KyGuideMenuItemTabSecurity::~KyGuideMenuItemTabSecurity() { DestroyCards(); }

// Frees the cards and the portraits, which the two vectors own through plain pointers. Clearing
// the vectors makes a second call do nothing, as when the destructor follows Destroy.
void KyGuideMenuItemTabSecurity::DestroyCards()
{
    for (Card* card : m_cards)
        delete card;
    m_cards.clear();
    for (KyGuidePreviewSlot* portrait : m_portraits)
        delete portrait;
    m_portraits.clear();
}

// The hat item of the portrait is made from the equipped hat's id (the hat's
// frame alone names no item); without a hat the portrait shows nothing.
KyGuideMenuItemTabSecurity::HeadLook KyGuideMenuItemTabSecurity::GetUserHeadLook(const KyGameUserProfile* profile,
                                                                                const KyArmoryLibrary* armory)
{
    HeadLook look;
    if (profile == nullptr)
        return look;
    const KyInventoryItem* hat = KyGameUserProfileUtils::FindEquippedHat(*profile);
    if (const KyHatItemData* data = hat != nullptr ? hat->AsHat() : nullptr)
        look.hatId = data->hatId;
    const KyInventoryItem* equipped = KyGameUserProfileUtils::FindEquippedPalette(*profile);
    const KyPaletteItemData* palette = equipped != nullptr ? equipped->AsPalette() : nullptr;
    KyPaletteData data;
    // Both palette hashes are set together or not at all: without an equipped palette, without the
    // armory or with a name the armory does not find, they stay {0, 0}.
    if (palette != nullptr && armory != nullptr && armory->GetPaletteData(palette->name, data))
    {
        look.group = KyHash::Compute(data.group.CStr());
        look.palette = KyHash::Compute(data.palette.CStr());
    }
    return look;
}

// One portrait per card, all of the same look.
void KyGuideMenuItemTabSecurity::BuildPortraits()
{
    // Slots are added only while there are fewer portraits than cards; later loads reuse them and
    // just give them the new look.
    while (m_portraits.size() < m_cards.size())
    {
        m_portraits.push_back(new KyGuidePreviewSlot());
        m_portraits.back()->Create();
    }
    for (KyGuidePreviewSlot* portrait : m_portraits)
    {
        KyPlayerSetupEquipmentPreviewMenuItem& preview = *portrait->GetPreview();
        // Reset comes first because the slot may still hold the look of an earlier load, and
        // without a hat id no Initialize follows to replace the old hat.
        preview.Reset();
        preview.SetPalette(m_look.group, m_look.palette);
        if (m_look.hatId != 0)
        {
            KyInventoryItem hat;
            hat.InitHat(KyInventoryItem::kHat, m_look.hatId);
            preview.Initialize(&hat);
        }
        preview.SetVisible(true);
    }
}

bool KyGuideMenuItemTabSecurity::IsPortraitDrawnIn(int32_t card, KyMovieClipRef clip) const
{
    if (card < 0 || card >= static_cast<int32_t>(m_portraits.size()) || !clip.IsValid())
        return false;
    const KyFlashRenderDelegate* delegate = m_portraits[static_cast<size_t>(card)]->GetDelegate();
    return delegate != nullptr && delegate->GetOwnerClip() == clip.GetClip();
}

const KyPlayerSetupEquipmentPreviewMenuItem* KyGuideMenuItemTabSecurity::GetPortrait(int32_t card) const
{
    return card >= 0 && card < static_cast<int32_t>(m_portraits.size())
               ? m_portraits[static_cast<size_t>(card)]->GetPreview()
               : nullptr;
}

void KyGuideMenuItemTabSecurity::Destroy()
{
    DestroyCards();
    KyGuideMenuItemTabBase::Destroy();
}

void KyGuideMenuItemTabSecurity::BuildCards()
{
    DestroyCards();
    const KyLocalizationManager* texts = KyLocalizationManager::PeekInstance();
    const char* format = texts != nullptr ? texts->GetString("ksiGuideSecurityLevelDisplay") : nullptr;
    // The localized string serves as a printf format for one integer, so it must pass this check
    // first. If it is absent or fails, the level texts are created but stay unset.
    if (!KyProgressFormat::IsCountFormat(format))
        format = nullptr;
    for (int32_t c = 0; c < GetPageCount(); ++c)
    {
        Card* card = new Card();
        SecurityText(card->title, 0.875f, 1, 415.0f);
        char key[40];
        std::snprintf(key, sizeof(key), "ksiGuideSecurityCard%d", int(c));
        card->title.Get()->SetText(key, true);
        for (int32_t j = 0; j < kLevelsPerCard; ++j)
        {
            SecurityText(card->levels[j], 0.625f, 2, 0.0f);
            // Levels count on across the cards: card 2, slot 3 is level 13, whose text shows the
            // threshold 30. The bound below keeps the table access inside its 20 values.
            const int32_t level = c * kLevelsPerCard + j;
            if (format != nullptr && level < kLevelCount)
            {
                char text[64];
                std::snprintf(text, sizeof(text), format, int(kLevelThresholds[level]));
                card->levels[j].SetText(text);
            }
        }
        m_cards.push_back(card);
    }
}

const char* KyGuideMenuItemTabSecurity::GetLevelText(int32_t level) const
{
    // Division rounds towards zero, so level -3 also gives card 0; the separate test for a
    // negative level is what rejects it.
    const size_t card = static_cast<size_t>(level / kLevelsPerCard);
    if (level < 0 || card >= m_cards.size())
        return "";
    const KyScreenFontRenderDelegate* text = m_cards[card]->levels[level % kLevelsPerCard].Get();
    return text != nullptr ? text->GetLiteralText() : "";
}

// Gives the portraits the current look, then rebuilds every item from scratch. With a performance
// level of 10 the thresholds 1 to 9 are reached, so levels 0 to 6 are unlocked and level 7, at 12,
// stays a default item.
void KyGuideMenuItemTabSecurity::UnlockItems(int32_t, KyGameUserProfile* profile, KyMetricsManager*)
{
    // The portraits follow the player's current look at every load.
    m_look = GetUserHeadLook(profile, m_armory);
    BuildPortraits();
    // The levels are rebuilt from the performance level: a stored state only
    // claims (or keeps the new flag of) a level that level unlocks.
    const uint32_t performance =
        profile != nullptr ? static_cast<uint32_t>(std::max(0, profile->m_lifetimeScoreLevel)) : 0u;
    for (int32_t i = 0; i < kLevelCount; ++i)
    {
        Item& item = m_items[static_cast<size_t>(i)];
        item = Item();
        if (performance < kLevelThresholds[i])
            continue;
        // The level index itself is the item's hash, so stored progress is tied to the position in
        // kLevelThresholds; moving a level would give it another level's stored state.
        item.hash = static_cast<uint32_t>(i);
        item.state = kStateUnlocked;
        item.isNew = true;
        int32_t stored = kStateLocked;
        bool storedNew = false;
        if (profile != nullptr)
            FromStoredItemState(profile->GetGuideProgress().GetItemState(GetProgressKeyHash(), item.hash), stored,
                                storedNew);
        // The comparison uses the numeric order of the states: a stored value above kStateUnlocked
        // is ignored and the level stays unlocked and new, while one up to it replaces both the
        // state and the new flag.
        if (stored <= item.state)
            item.state = stored, item.isNew = storedNew;
    }
}

// 0 also stands for a card whose label the stack lacks and for the time before ShowTab; code that
// moves the stack replaces it by frame 1 or the last frame.
uint16_t KyGuideMenuItemTabSecurity::GetCardFrame(int32_t card) const
{
    return card >= 0 && card < static_cast<int32_t>(m_cardFrames.size()) ? m_cardFrames[static_cast<size_t>(card)]
                                                                         : 0;
}

KyMovieClipRef KyGuideMenuItemTabSecurity::GetPageClip(KyMovieClipRef guide)
{
    return SecurityNumbered(SecurityChild(guide, "clearancecards"), "card%d", m_currentPage);
}

// Drops a turn left running and reads the label frames before anything asks GetCardFrame for them.
// AnimateCards relies on these frames for the start and the end of each turn.
void KyGuideMenuItemTabSecurity::ShowTab(KyMovieClipRef guide)
{
    m_pageTurn = kTurnIdle;
    m_wrap = false;
    KyMovieClipRef stack = SecurityChild(guide, "clearancecards");
    m_cardFrames.assign(static_cast<size_t>(GetPageCount()), 0);
    for (int32_t c = 0; c < GetPageCount(); ++c)
    {
        char label[16];
        std::snprintf(label, sizeof(label), "card%d", int(c));
        if (stack.IsValid() && stack.HasFrameLabel(label))
            m_cardFrames[static_cast<size_t>(c)] = stack.GetFrameNumberFromLabel(label);
    }
    DrawPageControls(GetKind(), guide);
    if (stack.IsValid())
    {
        const uint16_t frame = GetCardFrame(m_currentPage);
        stack.GotoFrame(frame != 0 ? frame : stack.GetTotalFrames(), true);
    }
    RequestRefresh();
    for (int32_t c = 0; c < GetPageCount(); ++c)
        for (const char* hidden : {"pagerewardanim", "rewardprogress"})
            if (KyMovieClipRef clip = SecurityChild(SecurityNumbered(stack, "card%d", c), hidden); clip.IsValid())
                clip.SetVisible(false);
    DrawCards(0.0f, stack);
    if (KyMovieClipRef details = SecurityChild(guide, "details"); details.IsValid())
    {
        details.GotoLabel(GetProgressKeyName(), false);
        if (KyMovieClipRef check = details.GetChild("check"); check.IsValid())
            check.GotoFrame(2, true);
    }
}

// With a stack, m_currentPage changes only when the frame of the new card is reached, so until
// then selection and reward clips belong to the old card. A forward turn lets the clip play and
// watches its frame; a backward turn sets each frame itself.
void KyGuideMenuItemTabSecurity::AnimateCards(float dt, KyMovieClipRef stack)
{
    if (!stack.IsValid())
    {
        // Without the stack a turn ends at once.
        if (m_pageTurn == kTurnNextRequested)
        {
            if (m_wrap)
                m_selectedColumn = 0;
            ++m_currentPage;
            ClampSelectionToLastPage();
        }
        else if (m_pageTurn == kTurnPreviousRequested)
        {
            if (m_wrap)
                m_selectedColumn = GetColumns() - 1;
            --m_currentPage;
        }
        if (m_pageTurn != kTurnIdle)
            RequestRefresh();
        m_pageTurn = kTurnIdle;
        return;
    }
    const uint16_t current = stack.GetCurrentFrame();
    switch (m_pageTurn)
    {
    case kTurnNextRequested:
        stack.GotoAndPlay(std::max<uint16_t>(1, GetCardFrame(m_currentPage)));
        m_pageTurn = kTurnNextOut;
        break;
    case kTurnNextOut:
    case kTurnNextIn:
    {
        // The out phase ends more than three frames past the card's own label: with the label on
        // frame 10, frame 14 starts the in phase. Both phases share the test for the end of the
        // turn.
        if (m_pageTurn == kTurnNextOut && current > GetCardFrame(m_currentPage) + 3)
            m_pageTurn = kTurnNextIn;
        const uint16_t target = GetCardFrame(m_currentPage + 1);
        // A missing label for the next card makes the target 0, so the test holds at once and the
        // stack goes to its last frame.
        if (current >= target)
        {
            if (m_wrap)
                m_selectedColumn = 0;
            ++m_currentPage;
            m_pageTurn = kTurnIdle;
            ClampSelectionToLastPage();
            stack.GotoFrame(target != 0 ? target : stack.GetTotalFrames(), true);
            RequestRefresh();
        }
        break;
    }
    case kTurnPreviousRequested:
        stack.GotoFrame(std::max<uint16_t>(1, GetCardFrame(m_currentPage)), true);
        m_pageTurn = kTurnPreviousOut;
        // Time left over from an earlier backward turn must not count towards this one.
        m_backStepTimer = 0.0f;
        break;
    case kTurnPreviousOut:
    case kTurnPreviousIn:
    {
        if (m_pageTurn == kTurnPreviousOut && current + 3 < GetCardFrame(m_currentPage))
            m_pageTurn = kTurnPreviousIn;
        // Turns elapsed time into whole steps and keeps the rest: from an empty timer, an update
        // of 0.08 s goes back two frames and leaves about 0.013 s. The frame never falls below 1.
        m_backStepTimer += dt;
        uint16_t frame = current;
        while (m_backStepTimer >= kBackStepSeconds && frame > 1)
        {
            m_backStepTimer -= kBackStepSeconds;
            --frame;
        }
        stack.GotoFrame(frame, true);
        const uint16_t previous = GetCardFrame(m_currentPage - 1);
        const uint16_t target = previous > 1 ? previous : 1;
        // The test uses the frame just set, not the one read at the start, so a long update that
        // steps past the label is put back on it at once.
        if (frame <= target)
        {
            if (m_wrap)
                m_selectedColumn = GetColumns() - 1;
            m_pageTurn = kTurnIdle;
            --m_currentPage;
            stack.GotoFrame(target, true);
            RequestRefresh();
        }
        break;
    }
    default:
        break;
    }
}

void KyGuideMenuItemTabSecurity::DrawCard(int32_t c, float dt, KyMovieClipRef cardClip)
{
    if (c < 0 || c >= static_cast<int32_t>(m_cards.size()))
        return;
    Card& card = *m_cards[static_cast<size_t>(c)];
    card.title.AttachTo(SecurityChild(cardClip, "cardtext"));
    if (static_cast<size_t>(c) < m_portraits.size())
        m_portraits[static_cast<size_t>(c)]->Update(dt, "duvev", cardClip);
    for (int32_t j = 0; j < kLevelsPerCard; ++j)
        card.levels[j].AttachTo(c * kLevelsPerCard + j < kLevelCount
                                    ? SecurityNumbered(cardClip, "leveltext%d", j)
                                    : KyMovieClipRef());
}

void KyGuideMenuItemTabSecurity::DrawCards(float dt, KyMovieClipRef stack)
{
    const int32_t selected = m_selectedRow * GetColumns() + m_selectedColumn;
    int32_t level = 0;
    for (int32_t c = 0; c < GetPageCount(); ++c)
    {
        KyMovieClipRef cardClip = SecurityNumbered(stack, "card%d", c);
        if (!cardClip.IsValid())
            continue;
        if (KyMovieClipRef header = cardClip.GetChild("header"); header.IsValid())
            header.GotoFrame(static_cast<uint16_t>(c + 1), true);
        DrawCard(c, dt, cardClip);
        for (int32_t s = 0; s < kLevelsPerCard; ++s, ++level)
        {
            KyMovieClipRef itemClip = SecurityNumbered(cardClip, "item%d", s);
            if (!itemClip.IsValid())
                continue;
            const Item* item = GetItem(level);
            if (item == nullptr)
            {
                itemClip.SetVisible(false);
                continue;
            }
            // The other cards of the stack are drawn too, but only levels on the current card are
            // reported as shown.
            if (c == m_currentPage)
                NoteItemShown(level);
            itemClip.SetVisible(true);
            // The state's number is used directly as a frame of the item clip, so changing the
            // state values also changes the picture they select.
            itemClip.GotoFrame(static_cast<uint16_t>(item->state), false);
            const bool isSelected = c == m_currentPage && s == selected;
            if (KyMovieClipRef mark = itemClip.GetChild("selected"); mark.IsValid())
                mark.SetVisible(isSelected);
            if (KyMovieClipRef icon = itemClip.GetChild("icon"); icon.IsValid())
                icon.GotoLabel(GetProgressKeyName(), false);
            if (item->state == kStateUnlocked)
                ShowClaimPrompt(itemClip, isSelected);
        }
    }
    // Hides cards the stack holds beyond the page count. The loop ends at the first number without
    // a clip, so the numbering must have no gap.
    for (int32_t c = GetPageCount();; ++c)
    {
        KyMovieClipRef cardClip = SecurityNumbered(stack, "card%d", c);
        if (!cardClip.IsValid())
            break;
        cardClip.SetVisible(false);
    }
}

void KyGuideMenuItemTabSecurity::UpdateTab(float dt, KyMovieClipRef guide)
{
    KyMovieClipRef stack = SecurityChild(guide, "clearancecards");
    // The turn is stepped first because it may change m_currentPage, which the lookups and drawing
    // calls below depend on.
    AnimateCards(dt, stack);
    KyMovieClipRef card = SecurityNumbered(stack, "card%d", m_currentPage);
    UpdateRewardPopup(dt, SecurityChild(card, "pagerewardanim"));
    UpdateProgressIndicator(SecurityChild(card, "rewardprogress"));
    DrawPageDots(GetKind(), guide);
    DrawTabBadge(GetKind(), guide);
    DrawPageControls(GetKind(), guide);
    DrawCards(dt, stack);
    const Item* item = GetItem(GetSelectedIndex());
    DrawCheck(item != nullptr ? item->state : kStateLocked, SecurityChild(guide, "details"));
}

// Only detaches: the texts and portraits stay alive, and the next DrawCard attaches them again.
void KyGuideMenuItemTabSecurity::HideTab()
{
    KyGuideMenuItemTabBase::HideTab();
    for (Card* card : m_cards)
    {
        card->title.Detach();
        for (KyGuideTextSlot& level : card->levels)
            level.Detach();
    }
    for (KyGuidePreviewSlot* portrait : m_portraits)
        portrait->Detach();
}
