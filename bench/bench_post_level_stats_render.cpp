// The results screen's statistics panel on the null device with the game's
// font, two ways:
// - a frame of the whole card: the shown panel's update, then the card at
//   its statistics frame with the panel's texts and list, and the panel's
//   own prompt, name and ready button; beside it the same picture without
//   the panel (the bare card, its own rows shown as the panel shows them,
//   drawn without a text, a copy or a window). The card's other clips are
//   most of that frame.
// - the panel's own part: its update and the two clips it draws into (the
//   list's place "content", which it fills with the scrolled copy inside the
//   card's window in the user's palette, with the comparison texts and the
//   stolen life in two colours, and the title's "statstxt"); beside it the
//   same two clips of the bare card drawn as they are.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchWidgetRig.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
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
    // The card's clips the panel draws into, each with what it holds.
    void DrawPanelPlaces(KyMenuItemImage& card)
    {
        for (const char* place : {"content", "statstxt"})
            if (KyFlashMovieClip* clip = card.GetClip()->GetChildByPath(place).GetClip())
                clip->Draw(widgets.renderer.get(), context);
    }
};

// The panel shown on a card of its own with a user's figures that fill the
// three comparison rows and four list rows.
struct ShownPanel
{
    ShownPanel()
    {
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
    }
    ~ShownPanel()
    {
        panel->Destroy();
        card->Destroy();
    }
    ShownPanel(const ShownPanel&) = delete;
    ShownPanel& operator=(const ShownPanel&) = delete;
    bool Filled(benchmark::State& state) const
    {
        if (panel->GetRowCount() == 4)
            return true;
        state.SkipWithError("the list rows were not filled");
        return false;
    }
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KySmartPointer<KyPostLevelV2UserStatsMenuItem> panel = new KyPostLevelV2UserStatsMenuItem(nullptr, card.Get());
};

// The card's own content put in the picture of the panel's copy: each row on
// the copy's frame, shown exactly when the copy shows it.
void MatchContent(KyMenuItemImage& card, const KyMovieClipRef& copy)
{
    const KyMovieClipRef own = card.GetClip()->GetChildByPath("content");
    const auto match = [&](const char* name) {
        KyMovieClipRef to = own.GetChild(name);
        const KyMovieClipRef from = copy.GetChild(name);
        if (!to.IsValid() || !from.IsValid())
            return false;
        to.GotoFrame(from.GetCurrentFrame(), true);
        to.SetVisible(from.IsVisible());
        return true;
    };
    for (const char* row : {"compare1", "compare2", "compare3", "wave"})
        match(row);
    char name[24];
    for (int32_t r = 0; r < KyPostLevelV2UserStatsMenuItem::kMaxRows; ++r)
    {
        std::snprintf(name, sizeof(name), "summrow%d", int(r));
        if (!match(name))
            break;
    }
}

// The bare card at the statistics frame in the picture the shown panel gives
// its own card.
struct BareCard
{
    explicit BareCard(StatsRenderRig&)
    {
        const ShownPanel shown;
        card->GetClip()->GotoAndStopLabel("postgameb", true);
        MatchContent(*card, shown.panel->GetContent());
        card->Tick(kStatsFrame);
    }
    ~BareCard() { card->Destroy(); }
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
};

void BM_StatisticsCardWithoutThePanelReference(benchmark::State& state)
{
    StatsRenderRig rig;
    BareCard bare(rig);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bare.card->Tick(kStatsFrame);
        rig.Draw(*bare.card, nullptr);
    }
    KyBenchRatio::RecordReference("statistics card frame", state, clock);
}
BENCHMARK(BM_StatisticsCardWithoutThePanelReference);

void BM_StatisticsPlacesOfTheBareCardReference(benchmark::State& state)
{
    StatsRenderRig rig;
    BareCard bare(rig);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        rig.DrawPanelPlaces(*bare.card);
    KyBenchRatio::RecordReference("statistics panel's part", state, clock);
}
BENCHMARK(BM_StatisticsPlacesOfTheBareCardReference);

void BM_StatisticsPanelFrame(benchmark::State& state)
{
    StatsRenderRig rig;
    const ShownPanel shown;
    if (!shown.Filled(state))
        return;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        shown.card->Tick(kStatsFrame);
        shown.panel->Tick(kStatsFrame);
        rig.Draw(*shown.card, shown.panel.Get());
    }
    KyBenchRatio::ReportRatio("statistics card frame", state, clock);
}
BENCHMARK(BM_StatisticsPanelFrame);

void BM_StatisticsPanelsOwnPart(benchmark::State& state)
{
    StatsRenderRig rig;
    const ShownPanel shown;
    if (!shown.Filled(state))
        return;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        shown.panel->Tick(kStatsFrame);
        rig.DrawPanelPlaces(*shown.card);
        shown.panel->Render(rig.widgets.renderer.get(), rig.context);
    }
    KyBenchRatio::ReportRatio("statistics panel's part", state, clock);
}
BENCHMARK(BM_StatisticsPanelsOwnPart);
}  // namespace
