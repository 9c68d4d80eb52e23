#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyMetricsManager;
class KyScreenFontRenderDelegate;
struct KyGameUserProfile;

// A guide page's reward: kind 0 currency, kind 1 special loot.
struct KyGuideReward
{
    int32_t kind = 0;
    int32_t amount = 0;
};

// An owned screen text that draws inside one clip of the guide; empty until
// created.
class KyGuideTextSlot
{
public:
    KyGuideTextSlot() = default;
    KyGuideTextSlot(const KyGuideTextSlot&) = delete;
    KyGuideTextSlot& operator=(const KyGuideTextSlot&) = delete;
    ~KyGuideTextSlot() { Destroy(); }

    // Replaces any text by a new default one and answers it.
    KyScreenFontRenderDelegate* Create();
    void Destroy();
    void Detach();
    void SetText(const char* text);
    // A dictionary text by its key hash.
    void SetTextFromString(uint32_t keyHash);
    // An empty reference detaches the text.
    void AttachTo(KyMovieClipRef clip);
    KyScreenFontRenderDelegate* Get() const { return m_text; }

private:
    KyScreenFontRenderDelegate* m_text = nullptr;
};

// One tab of the guide: a paged grid of items, each locked (3), unlocked (2)
// or claimed (1) with a new flag. The player claims unlocked items; a page
// whose items are all claimed is complete once, plays the reward popup and
// hands its reward to the owner. Item states and the completed pages live in
// the profile's guide progress under the tab's progress key. Game thread only.
class KyGuideMenuItemTabBase : public KyMenuItem
{
public:
    enum Kind : int32_t
    {
        kKindWeapons = 0,
        kKindBoosts,
        kKindSecurity,
        kKindEnemies,
        kKindAchievements,
        kKindHeads,
        kKindPalettes,
        kKindCount,
    };
    enum ItemState : int32_t
    {
        kStateClaimed = 1,
        kStateUnlocked = 2,
        kStateLocked = 3,
    };
    enum PageTurn : int32_t
    {
        kTurnIdle = 0,
        kTurnNextRequested,
        kTurnNextOut,
        kTurnNextIn,
        kTurnPreviousRequested,
        kTurnPreviousOut,
        kTurnPreviousIn,
    };
    static constexpr float kPopupSeconds = 3.0f;
    static constexpr float kPopupEarliestAccept = 0.375f;
    static constexpr int32_t kSoundNavigate = 0;
    static constexpr int32_t kSoundSelect = 5;

    using ClaimPromptFn = void (*)(void* owner, KyMovieClipRef itemClip, bool selected);
    using PageCompleteFn = void (*)(void* owner, const KyGuideReward& reward);
    using FallbackRewardFn = KyGuideReward (*)(void* owner);

    // One listed item: its name hash in the profile, state and new flag.
    struct Item
    {
        uint32_t hash = 0xFFFFFFFFu;
        int32_t state = kStateLocked;
        bool isNew = false;
    };

    explicit KyGuideMenuItemTabBase(int32_t kind);
    ~KyGuideMenuItemTabBase() override;
    void Destroy() override;

    // --- set up by the owner ---
    void SetClaimPromptCallback(void* owner, ClaimPromptFn fn) { m_promptOwner = owner, m_prompt = fn; }
    void SetPageCompleteCallback(void* owner, PageCompleteFn fn) { m_completeOwner = owner, m_complete = fn; }
    void SetFallbackRewardCallback(void* owner, FallbackRewardFn fn) { m_fallbackOwner = owner, m_fallback = fn; }
    void SetPageReward(int32_t kind, int32_t amount, int32_t weight)
    {
        m_rewardKind = kind, m_rewardAmount = amount, m_progressWeight = weight;
    }
    void SetEditingAllowed(bool allowed) { m_editingAllowed = allowed; }

    // --- progress ---
    // The completed pages and inventory count go; every item locked, not new.
    virtual void ClearPageProgress();
    // Reads the completed pages and the item states (user index: the guide
    // user's game user index; metrics may be null), then the tab's own
    // unlock rules (UnlockItems); the new count becomes the badge count.
    virtual void LoadPageProgress(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics);
    // Writes the completed pages and every item that is not locked; true
    // when the stored data changed.
    virtual bool SavePageProgress(KyGameUserProfile* profile);
    void RefreshInventoryCount(KyGameUserProfile* profile);
    // {items not locked, all items}, each x the progress weight when it is 2 or more.
    std::pair<int32_t, int32_t> GetProgressCounts() const;

    // --- drawing, called by the owner ---
    virtual void ShowTab(KyMovieClipRef guide) { (void)guide; }
    virtual void UpdateTab(float dt, KyMovieClipRef guide) { (void)dt, (void)guide; }
    virtual KyMovieClipRef GetPageClip(KyMovieClipRef guide) { (void)guide; return {}; }
    // Destroys the page-progress and popup texts.
    virtual void HideTab();
    void DrawTabButton(int32_t selectedKind, KyMovieClipRef guide);
    KyStringFixed<128> GetPageCountText() const;
    const char* GetTitleKey() const;
    int32_t GetLastPageIndex() const { return m_pageCount - 1; }

    // --- input; each answers whether it changed something ---
    bool Navigate(int32_t direction);
    bool Accept();
    bool RequestNextPage();
    bool RequestPreviousPage();
    bool SelectItemAt(int32_t index);
    bool ClickItemAt(int32_t index);
    bool IsPopupIdle() const { return m_popupState == 0; }
    bool IsTurning() const { return m_pageTurn != kTurnIdle; }

    // --- items ---
    bool ClaimItem(int32_t index);
    bool IsItemClaimed(int32_t index) const;
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    const Item* GetItem(int32_t index) const;

    // --- grid and pages ---
    void SetupGrid(int32_t rows, int32_t columns, int32_t count);
    // {claimed, total} of a page; {0, 0} for a sparse last page (more than
    // half of its cells empty), which has no reward.
    std::pair<int32_t, int32_t> GetPageCounts(int32_t page) const;
    KyGuideReward GetPageReward() const;
    void CheckPageComplete();
    bool IsPageComplete(int32_t page) const;
    int32_t GetSelectedIndex() const;
    void ClampSelectionToLastPage();

    int32_t GetKind() const { return m_kind; }
    const char* GetProgressKeyName() const { return GetProgressKeyName(m_kind); }
    uint32_t GetProgressKeyHash() const;
    static const char* GetProgressKeyName(int32_t kind);
    int32_t GetRows() const { return m_rows; }
    int32_t GetColumns() const { return m_columns; }
    int32_t GetItemsPerPage() const { return m_itemsPerPage; }
    int32_t GetPageCount() const { return m_pageCount; }
    int32_t GetCurrentPage() const { return m_currentPage; }
    int32_t GetSelectedRow() const { return m_selectedRow; }
    int32_t GetSelectedColumn() const { return m_selectedColumn; }
    int32_t GetBadgeCount() const { return m_badgeCount; }
    int32_t GetPopupState() const { return m_popupState; }
    float GetPopupTimer() const { return m_popupTimer; }
    int32_t GetPageTurn() const { return m_pageTurn; }
    int32_t GetInventoryCount() const { return m_inventoryCount; }
    bool IsEditingAllowed() const { return m_editingAllowed; }
    bool HasPopupAmountText() const { return m_popupAmountText.Get() != nullptr; }

    // Stored value -> state and new flag: 3 claimed, 1 unlocked and new, 2
    // unlocked, anything else locked.
    static void FromStoredItemState(int32_t stored, int32_t& state, bool& isNew);
    static int32_t ToStoredItemState(int32_t state, bool isNew);

    // The reward popup and page-progress indicator steps (the standard tab
    // runs them every frame).
    void UpdateRewardPopup(float dt, KyMovieClipRef popup);
    void UpdateProgressIndicator(KyMovieClipRef indicator);
    void DrawPageDots(int32_t kind, KyMovieClipRef guide) const;
    void DrawTabBadge(int32_t kind, KyMovieClipRef guide) const;
    void DrawPageControls(int32_t kind, KyMovieClipRef guide) const;
    // "check" at frame 1 for a claimed item, else at its last frame.
    static void DrawCheck(int32_t state, KyMovieClipRef clip);

protected:
    // The tab's own unlock rules after the stored states were read: each
    // locked item it unlocks becomes unlocked and new (UnlockItem).
    virtual void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics)
    {
        (void)userIndex, (void)profile, (void)metrics;
    }
    void UnlockItem(int32_t index);
    // The cell routine of the plain tabs: each cell of the page at its state,
    // "selected" on the selected one, "icon" at the progress key's label and
    // its child of that name at the item's icon label; claim prompts; new
    // flags cleared while editing is allowed. Cells past the page's last item
    // are hidden.
    void DrawItemCells(KyMovieClipRef page, const char* (*iconOf)(const void* tab, int32_t index));
    // Clears a drawn item's new flag while editing is allowed.
    void NoteItemShown(int32_t index);
    void ShowClaimPrompt(KyMovieClipRef cell, bool selected);
    void RequestRefresh() { m_refresh = true; }
    bool NeedsRefresh() const { return m_refresh; }
    void TurnToNextPage(bool wrap);
    void TurnToPreviousPage(bool wrap);

    std::vector<Item> m_items;
    int32_t m_pageTurn = kTurnIdle;
    bool m_wrap = false;
    int32_t m_currentPage = 0;
    int32_t m_selectedRow = 0;
    int32_t m_selectedColumn = 0;
    int32_t m_lastRow = 0;
    int32_t m_lastColumn = 0;

private:
    void UpdatePageProgress(int32_t page, KyMovieClipRef indicator);
    void DestroyPopupTexts();
    bool PopupRefusesInput();

    void* m_promptOwner = nullptr;
    ClaimPromptFn m_prompt = nullptr;
    void* m_completeOwner = nullptr;
    PageCompleteFn m_complete = nullptr;
    void* m_fallbackOwner = nullptr;
    FallbackRewardFn m_fallback = nullptr;
    int32_t m_kind = 0;
    int32_t m_rewardKind = 0;
    int32_t m_rewardAmount = 0;
    int32_t m_progressWeight = 0;
    int32_t m_rows = 1;
    int32_t m_columns = 1;
    int32_t m_pageCount = 1;
    int32_t m_itemsPerPage = 1;
    int32_t m_popupState = 0;
    int32_t m_popupKind = 0;
    int32_t m_popupAmount = 0;
    float m_popupTimer = 0.0f;
    // One bit per page, as many words as the pages need: a tab of more than
    // 32 pages keeps each page's own bit.
    std::vector<uint32_t> m_completedPages;
    int32_t m_inventoryCount = 0;
    int32_t m_badgeCount = 0;
    bool m_refresh = false;
    bool m_editingAllowed = false;
    KyGuideTextSlot m_progressText;
    KyGuideTextSlot m_popupTitle;
    KyGuideTextSlot m_popupReward;
    KyGuideTextSlot m_popupAmountText;
};
