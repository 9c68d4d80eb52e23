#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"

class KyMenuItemImage;
class KyMenuManager;
class KyPlayerSetupGridEntryMenuItem;

// The scrolling grid of item cells in a player's panel: the gear editor's
// lists and a lockbox's rewards. The owner hands over a clip whose
// "boxshapes" hold numbered boxes "b00", "b01", ... (their spacing gives the
// columns and rows), a "scissorrect" that clips the grid and a "color" that
// shows the selected item's rarity. The owner's entries (filtered and
// sorted) are laid out in rows with a line break and a header at each change
// of rarity tier and shown through a fixed pool of cells; the grid scrolls
// smoothly, keeps the selection in view, moves it by directions and pages,
// and can reveal a lockbox's entries one after another. It never changes an
// inventory: the flag setters mark its copies. Game thread only.
class KyPlayerSetupGridMenuItem : public KyMenuItem
{
public:
    // Entry flag bits.
    static constexpr uint8_t kEntryForbidden = 0x01;
    static constexpr uint8_t kEntryMisc = 0x02;
    static constexpr uint8_t kEntrySelectable = 0x04;
    static constexpr uint8_t kEntryVisible = 0x08;
    static constexpr uint8_t kEntryRareReveal = 0x10;
    static constexpr int32_t kTierHeaders = 10;
    static constexpr int32_t kMaxBoxes = 200;
    static constexpr float kTierBreakStep = 35.0f;
    static constexpr float kScrollEase = 0.25f;
    static constexpr float kSelectionMargin = 8.0f;
    static constexpr float kMinScroll = -8.0f;
    static constexpr float kRevealDelay = 1.5f;
    static constexpr float kRevealStep = 0.125f;
    static constexpr int32_t kAllRevealed = 0x7FFFFFFF;

    struct Entry
    {
        KyInventoryItem item;
        int32_t tag = -1;
        uint8_t flags = kEntrySelectable | kEntryVisible;
        float x = 0.0f;
        float y = 0.0f;
    };
    struct Selection
    {
        int32_t tag = -1;
        const Entry* entry = nullptr;
    };
    using SelectionCallback = void (*)(void* userData, uint32_t itemId);

    explicit KyPlayerSetupGridMenuItem(KyMenuManager* menus);
    ~KyPlayerSetupGridMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Reads the geometry of the clip, builds the pool of cells and the tier headers.
    void Attach(const KyMovieClipRef& clip, bool scrollable);
    void SetEntries(const std::vector<Entry>& entries);
    void SetSelectedIndex(int32_t index, bool immediate);
    // 0 up, 1 down, 2 left, 3 right; false without a grid.
    bool Navigate(int32_t direction, bool playSound);
    bool PageDown() { return Page(true); }
    bool PageUp() { return Page(false); }
    void SetRevealMode(bool on);
    bool IsRevealComplete() const;
    // The selected entry is in the last row that holds entries.
    bool IsSelectionOnLastUsedRow() const;
    bool IsSelectionOnLastRow() const;
    int32_t GetSelectedIndex() const { return m_selected; }
    Selection GetSelectedEntry() const;
    const Entry* GetEntry(int32_t index) const;
    int32_t GetEntryCount() const { return int32_t(m_entries.size()); }
    void CollectItemIds(std::vector<uint32_t>& out) const;
    void SetItemFavorite(uint32_t itemId, bool on);
    void SetItemForSale(uint32_t itemId, bool on);
    void SetItemNew(uint32_t itemId, bool on);
    // A sold entry can no longer be selected; the selection moves off it.
    void SetItemSold(uint32_t itemId, bool on);
    void ReplaceEntryItem(int32_t oldTag, uint32_t oldItemId, int32_t newTag, uint32_t newItemId);
    void SetEquippedIndex(int32_t index) { m_equippedIndex = index; }
    void SetPreviewPalette(uint32_t group, uint32_t palette);
    void AddSelectionListener(SelectionCallback callback, void* userData);
    void Reset();
    bool OnScroll(int32_t user, float amount) override;
    // True over a selectable entry inside the view (4 below its top, 8
    // above its bottom).
    bool HitTestPointer(const Math::KyVector2& point) override;
    // Selects the selectable entry under the pointer; true when the point
    // is over an entry inside the view.
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    // The entry under a screen point (-1 none), whatever its view window.
    int32_t FindEntryAtPoint(float x, float y);

    // Geometry and state, for the owner's scroll bar and tests.
    int32_t GetColumns() const { return m_columns; }
    int32_t GetRows() const { return m_rows; }
    int32_t GetPoolSize() const { return int32_t(m_pool.size()); }
    float GetRowSpacing() const { return m_rowSpacing; }
    float GetScroll() const { return m_scroll; }
    float GetTargetScroll() const { return m_targetScroll; }
    float GetMaxScroll() const { return m_maxScroll; }
    // The scroll bar's figures: the content's extent, the view's height and
    // how far the view is scrolled into the content (all 0 without a view).
    void GetScrollMetrics(float& total, float& visible, float& offset) const;
    // Scrolls (eased) so that the view starts that far into the content.
    void SetScrollOffset(float offset);
    int32_t GetRevealedIndex() const { return m_revealed; }
    // Where the header of a tier index sits relative to "b00"; false when not placed.
    bool GetTierHeaderPosition(int32_t tierIndex, float& x, float& y) const;
    KyMenuItemImage* GetTierHeader(int32_t tierIndex) const;
    KyPlayerSetupGridEntryMenuItem* GetPoolItem(int32_t k) const;
    int32_t GetFirstVisibleIndex() const;
    int32_t GetRowOfIndex(int32_t index) const;
    bool HasViewRect() const { return m_viewRectValid; }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

private:
    struct Rect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    struct Header
    {
        KyMenuItemImage* image = nullptr;
        float x = 0.0f;
        float y = 0.0f;
        bool placed = false;
    };

    KyMovieClipRef GetBoxContainer() const;
    void ExtractGridLayout();
    void CreateEntryItems();
    void DestroyEntryItems();
    void LayoutEntries();
    void LayoutEntryItems();
    static bool ReadRect(const KyMovieClipRef& clip, Rect& out);
    float Clamp(float value) const;
    bool IsInPointerWindow(float y) const;
    int32_t RowStart(int32_t row) const;
    int32_t RowEnd(int32_t row) const;
    bool IsSelectable(int32_t index) const;
    int32_t NearestInRow(int32_t row, float x, bool revealedOnly) const;
    bool Page(bool down);
    int32_t FindIndexInNextRow(int32_t index) const;
    int32_t FindIndexInPreviousRow(int32_t index) const;
    Entry* FindEntryById(uint32_t itemId, KyPlayerSetupGridEntryMenuItem** cell);
    void SetItemMark(uint32_t itemId, uint8_t flag, bool on, void (KyPlayerSetupGridEntryMenuItem::*mark)(bool));

    struct Listener
    {
        SelectionCallback callback;
        void* userData;
    };
    std::vector<Listener> m_selectionChanged;
    KyMenuManager* m_menuManager = nullptr;
    KyMovieClipRef m_gridClip;
    std::vector<KyPlayerSetupGridEntryMenuItem*> m_pool;
    Header m_tierHeaders[kTierHeaders];
    std::vector<Entry> m_entries;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    float m_cellWidth = 0.0f;
    float m_rowSpacing = 0.0f;
    float m_firstBoxOffset = 0.0f;
    float m_targetScroll = 0.0f;
    float m_scroll = 0.0f;
    float m_maxScroll = 0.0f;
    float m_minScroll = kMinScroll;
    bool m_viewRectValid = false;
    Rect m_viewRect;
    bool m_layoutRectValid = false;
    Rect m_layoutRect;
    uint32_t m_previewPalette[2] = {};
    float m_revealTimer = 0.0f;
    float m_revealDelay = 0.0f;
    int32_t m_selected = -1;
    int32_t m_equippedIndex = -1;
    int32_t m_revealed = kAllRevealed;
    std::vector<int32_t> m_rowStarts;
    bool m_scrollable = true;
    bool m_revealMode = false;
};
