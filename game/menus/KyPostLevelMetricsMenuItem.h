#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyScreenFontRenderDelegate;

// One user's panel on the metrics screen ("ui.metrics.card"): three bars
// comparing the user's kills, damage dealt and damage received with the
// team's (the bonus-wave bar in place of the third on bonus-wave missions),
// each with its figure and a personal-best star, then one row per defence
// figure the user has (life stolen, defended, deflected, regenerated,
// absorbed) and the total the defences nullified. Damage is shown scaled by
// the visibility multipliers. Game thread only.
class KyPostLevelMetricsMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kCardClip = "ui.metrics.card";
    static constexpr int32_t kCompareCount = 3;
    static constexpr int32_t kSummaryRows = 6;
    // The user's defence figures: fourteen words (1 kills; 3 to 13 float
    // damage figures), and the comparison record: words 1-3 the bars'
    // grades, bytes 100-111 the personal-best flags.
    using DefenseStats = uint32_t[14];
    using Comparison = uint8_t[112];

    // A shown defence row: its icon label, label text id and number text.
    struct SummaryRow
    {
        const char* icon = "";
        const char* label = "";
        KyStringFixed<48> number;
    };

    explicit KyPostLevelMetricsMenuItem(KyGameUserManagerBase* users);
    ~KyPostLevelMetricsMenuItem() override;
    void Destroy() override;

    void SetUser(int32_t user);
    int32_t GetUser() const { return m_user; }
    // The mission kind: a headquarters mission, a bonus wave, a third kind
    // (only its best-flag group differs).
    bool m_hqMission = false;
    bool m_bonusWave = false;
    bool m_thirdKind = false;
    // Chooses the comparison labels for the mission kind.
    void RefreshLabels();
    void SetDefenseStats(const DefenseStats& stats);
    void SetComparison(const Comparison& comparison);

    // A bar's frame for a grade: 1..100.
    static uint16_t BarFrame(int32_t value);
    // The label a format is checked against: one %d (kills) or one float
    // conversion (damage); anything else in a dictionary text shows the
    // figure alone.
    static KyStringFixed<96> FormatFigure(const char* format, bool integer, double value);

    const char* GetLabelKey(int32_t index) const { return m_labelKeys[index < 0 || index > 2 ? 0 : index]; }
    const char* GetComparisonText(int32_t index) const { return m_compareTexts[index < 0 || index > 2 ? 0 : index].CStr(); }
    int32_t GetSummaryCount() const { return m_summaryCount; }
    const SummaryRow& GetSummaryRow(int32_t index) const { return m_summary[index < 0 || index > 5 ? 0 : index]; }
    const char* GetTotalText() const { return m_total.CStr(); }
    KyMenuItemImage* GetCard() const { return m_card.Get(); }

private:
    void BuildTexts();
    void AttachTexts();
    void ReleaseTexts();

    KyGameUserManagerBase* m_users = nullptr;
    KySmartPointer<KyMenuItemImage> m_card;
    DefenseStats m_defense = {};
    Comparison m_comparison = {};
    const char* m_labelKeys[kCompareCount] = {"ksiTotalKills", "ksiDmg", "ksiDmgReceived"};
    KyStringFixed<96> m_compareTexts[kCompareCount];
    SummaryRow m_summary[kSummaryRows];
    int32_t m_summaryCount = 0;
    KyStringFixed<48> m_total;
    KyScreenFontRenderDelegate* m_name = nullptr;
    KyScreenFontRenderDelegate* m_compare[kCompareCount] = {};
    KyScreenFontRenderDelegate* m_rowLabels[kSummaryRows] = {};
    KyScreenFontRenderDelegate* m_rowNumbers[kSummaryRows] = {};
    KyScreenFontRenderDelegate* m_totalLabel = nullptr;
    KyScreenFontRenderDelegate* m_totalNumber = nullptr;
    int32_t m_user = -1;
};
