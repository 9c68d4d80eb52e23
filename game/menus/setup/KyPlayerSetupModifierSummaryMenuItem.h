#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/messages/KyStatModifier.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyLootManager;
class KyFlashRenderDelegate;
class KyMenuItemLabel;
class KyMovieClipObject;
class KyRenderContext;
class KyRenderer;
class KyStatModifierDataManager;

// The stat modifiers a user's equipment grants, one row each (at most 16):
// a bar of how near the value is to the best the loot can give, the name of
// the stat and its number ("Damage " and "+10%"). The rows live in the
// owner's clip as "bar%u", "summary%u" and "summarynum%u" (the
// "ui.modifiersummary" clip of the ui_playersetup animation); the labels are
// children of this item. Rebuilt every frame from the user's loadout, so it
// follows equipment changes at once.
//
// In list mode (the player information card) the rows are drawn by a render
// delegate that takes the place of "bar0": only the rows inside the clip
// "scrollbounds" show, and when they do not fit the list waits 2 s at the
// top, scrolls up at 16 pixels a second to its last row, waits 2 s there and
// jumps back. Row 0's bar is then drawn from a copy of "bar0". Game thread
// only.
class KyPlayerSetupModifierSummaryMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kRows = 16;
    static constexpr uint16_t kBarNone = 100;
    static constexpr uint32_t kBeneficialColour = 0xD0D0D0FFu;
    static constexpr uint32_t kHarmfulColour = 0xFF5544FFu;

    struct Setup
    {
        KyGameUserManagerBase* users = nullptr;
        const KyLootManager* loot = nullptr;
        const KyStatModifierDataManager* definitions = nullptr;
        KyMovieClipRef panel;
        // A negative scale means the default, 0.5.
        float labelScale = -1.0f;
        // The widest a stat's name is drawn, before its label's scale: a
        // longer name is squeezed to it. 0 means the default, 358.
        float nameWidth = 0.0f;
        bool listMode = false;
    };

    // The list mode's scrolling: phase 0 waits at the top, 1 scrolls, 2 waits
    // at the bottom; the offset is 0 or negative (pixels).
    struct AutoScroll
    {
        static constexpr float kWait = 2.0f;
        static constexpr float kSpeed = 16.0f;
        int32_t phase = 0;
        float timer = 0.0f;
        float offset = 0.0f;
        // One frame: nothing unless overflow (the rows' height beyond the window) is positive.
        void Step(float overflow, float dt);
    };

    explicit KyPlayerSetupModifierSummaryMenuItem(const Setup& setup);
    ~KyPlayerSetupModifierSummaryMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The rows are children of this child of the panel clip (empty: of the
    // panel clip); in list mode the list is set up again in it.
    void SetContainerName(const char* name);
    void ShowUserModifiers() { m_source = 0; }
    void SetUser(int32_t userIndex);
    // The stats never listed (those the held gun's modifiers may change) and
    // those listed only when beneficial (no equipped item improves them).
    void RecomputeHiddenStats();
    // Gathers the user's entries and shows them.
    void Refresh();
    // Shows these entries: improving ones first, hidden stats skipped, 16 rows at most.
    void ShowEntries(const std::vector<KyStatModifier>& entries);

    int32_t GetRowsInUse() const { return m_rowsInUse; }
    // At most this many rows are filled (1 to 16; the rest stay hidden).
    void SetRowLimit(int32_t rows) { m_rowLimit = rows < 1 ? 1 : (rows > kRows ? kRows : rows); }
    int32_t GetRowLimit() const { return m_rowLimit; }
    KyMenuItemLabel* GetNameLabel(int32_t row) const;
    KyMenuItemLabel* GetNumberLabel(int32_t row) const;
    // The bar frame of a value against the best reachable one: 1 at the
    // best, 99 at nothing.
    static uint16_t BarFrame(float value, float best);
    // Splits a description at its trailing number ("Damage +10%" into
    // "Damage " and "+10%"); a text with no such tail, or only such
    // characters, stays whole as the name.
    static void SplitDescription(const char* text, std::string& name, std::string& number);

    bool IsListMode() const { return m_listMode; }
    // List mode: the delegate on "bar0", its copy of "bar0" (row 0's bar),
    // the row height, the scroll window's height and the scrolling.
    KyFlashRenderDelegate* GetListDelegate() const;
    KyMovieClipObject* GetListBarCopy() const;
    float GetRowHeight() const;
    float GetWindowHeight() const;
    const AutoScroll& GetAutoScroll() const;
    // The list mode's step after a refresh (part of Tick).
    void UpdateAutoScroll(float dt);

    void Tick(float dt) override;
    void Destroy() override;

private:
    struct ListRenderDelegate;

    KyMovieClipRef Container() const;
    // Row's bar: in list mode row 0's is the delegate's copy.
    KyMovieClipRef RowBar(const KyMovieClipRef& container, int32_t row) const;
    void SetUpList();
    void ReleaseList();
    static void DrawList(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate* delegate);
    bool Improves(const KyStatModifier& entry) const;
    uint16_t BarFrameOf(const KyStatModifier& entry) const;
    void HideRow(int32_t row);

    KyGameUserManagerBase* m_userManager = nullptr;
    const KyLootManager* m_lootManager = nullptr;
    const KyStatModifierDataManager* m_definitions = nullptr;
    int32_t m_userIndex = -1;
    KyMovieClipRef m_panelClip;
    std::string m_containerName;
    KyMenuItemLabel* m_nameLabels[kRows] = {};
    KyMenuItemLabel* m_numberLabels[kRows] = {};
    float m_labelScale = 0.5f;
    float m_nameWidth = 358.0f;
    bool m_listMode = false;
    std::unique_ptr<ListRenderDelegate> m_listDelegate;
    std::vector<uint32_t> m_alwaysHiddenStats;
    std::vector<uint32_t> m_negativeHiddenStats;
    std::vector<KyStatModifier> m_gathered;
    int32_t m_source = 0;
    int32_t m_rowsInUse = 0;
    int32_t m_rowLimit = kRows;
};
