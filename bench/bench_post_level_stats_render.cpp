// The results screen's statistics panel drawn on the null device with the
// game's font: a frame of the shown panel (the card at its statistics frame
// with the comparison texts, the list rows with the stolen life in two
// colours, the title, and the panel's own prompt, name and ready button)
// beside a reference: the bare card drawn at the same frame without a text.
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchWidgetRig.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyPostLevelV2UserStatsMenuItem.h"

namespace
{
constexpr float kStatsFrame = 1.0f / 60.0f;

// The renderer and font first, then the menus' clips (torn down first).
struct StatsRenderRig
{
    WidgetRig widgets;
    KyBenchMenuClips clips{8192};
    KyRenderContext* context = widgets.renderer->GetRenderContext();

    // The draw calls alone (the frame's present is the same for both).
    void Draw(KyMenuItem& item, KyMenuItem* over)
    {
        item.Render(widgets.renderer.get(), context);
        if (over != nullptr)
            over->Render(widgets.renderer.get(), context);
    }
};

void BM_BareStatisticsCardDrawReference(benchmark::State& state)
{
    StatsRenderRig rig;
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    card->GetClip()->GotoAndStopLabel("postgameb", true);
    card->Tick(kStatsFrame);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        rig.Draw(*card, nullptr);
    KyBenchRatio::RecordReference("statistics render", state, clock);
    card->Destroy();
}
BENCHMARK(BM_BareStatisticsCardDrawReference);

void BM_StatisticsPanelRender(benchmark::State& state)
{
    StatsRenderRig rig;
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KySmartPointer<KyPostLevelV2UserStatsMenuItem> panel = new KyPostLevelV2UserStatsMenuItem(nullptr, card.Get());
    KyPostLevelUserStats stats;
    stats.kills = 42;
    stats.damageDealt = 12345.0f;
    stats.damageReceived = 321.0f;
    stats.lifesteal = 10.0f;
    stats.lifestealPotential = 40.0f;
    stats.damageDefended = stats.damageDeflected = stats.healthRegenerated = 10.0f;
    KyPostLevelUserGrades grades;
    grades.grades[0] = grades.grades[1] = grades.grades[2] = 50;
    panel->SetStats(0, {}, stats, grades);
    panel->SetShown(1);
    panel->Tick(kStatsFrame);
    card->Tick(kStatsFrame);
    if (panel->GetRowCount() != 4)
        state.SkipWithError("the list rows were not filled");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        rig.Draw(*card, panel.Get());
    KyBenchRatio::ReportRatio("statistics render", state, clock);
    panel->Destroy();
    card->Destroy();
}
BENCHMARK(BM_StatisticsPanelRender);
}  // namespace
