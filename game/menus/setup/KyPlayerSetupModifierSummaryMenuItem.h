#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/entity/messages/KyStatModifier.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyLootManager;
class KyMenuItemLabel;
class KyStatModifierDataManager;

// The stat modifiers a user's equipment grants, one row each (at most 16):
// a bar of how near the value is to the best the loot can give, the name of
// the stat and its number ("Damage " and "+10%"). The rows live in the
// owner's clip as "bar%u", "summary%u" and "summarynum%u" (the
// "ui.modifiersummary" clip of the ui_playersetup animation); the labels are
// children of this item. Rebuilt every frame from the user's loadout, so it
// follows equipment changes at once. Game thread only.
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
    };

    explicit KyPlayerSetupModifierSummaryMenuItem(const Setup& setup);
    ~KyPlayerSetupModifierSummaryMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The rows are children of this child of the panel clip (empty: of the panel clip).
    void SetContainerName(const char* name) { m_containerName = name != nullptr ? name : ""; }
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
    KyMenuItemLabel* GetNameLabel(int32_t row) const;
    KyMenuItemLabel* GetNumberLabel(int32_t row) const;
    // The bar frame of a value against the best reachable one: 1 at the
    // best, 99 at nothing.
    static uint16_t BarFrame(float value, float best);
    // Splits a description at its trailing number ("Damage +10%" into
    // "Damage " and "+10%"); a text with no such tail, or only such
    // characters, stays whole as the name.
    static void SplitDescription(const char* text, std::string& name, std::string& number);

    void Tick(float dt) override;
    void Destroy() override;

private:
    KyMovieClipRef Container() const;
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
    std::vector<uint32_t> m_alwaysHiddenStats;
    std::vector<uint32_t> m_negativeHiddenStats;
    std::vector<KyStatModifier> m_gathered;
    int32_t m_source = 0;
    int32_t m_rowsInUse = 0;
};
