// The options pages: one tick of a page of 14 rows (the list easing towards
// its scroll target, the tooltip timer, the rows' own ticks) beside the same
// rows ticked bare in a view; and the pointer's hit test over a list of 200
// option rows (each row's clip bounds) beside a flat array of row rectangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/options/KyOptionsMenuBase.h"
#include "game/menus/options/KyOptionsWidgets.h"

namespace
{
constexpr int kPageRows = 14;
constexpr int kListRows = 200;
constexpr float kDt = 1.0f / 60.0f;

class BenchPage : public KyOptionsMenuBase
{
public:
    explicit BenchPage(const KyOptionsServices& services) : KyOptionsMenuBase(nullptr, nullptr, services)
    {
        for (int i = 0; i < kPageRows / 2; ++i)
        {
            AddToggle("ksiGore", "default");
            AddSlider("ksiMusicVol", "audio", true);
        }
    }
};

void BM_BareRowsTick(benchmark::State& state)
{
    KyBenchMenuClips clips;
    KySmartPointer<KyMenuItemViewGrid> view(new KyMenuItemViewGrid(1280.0f, 720.0f));
    for (int i = 0; i < kPageRows / 2; ++i)
    {
        view->AddItem(new KyOptionsToggleButtonMenuItem());
        view->AddItem(new KyOptionsSliderMenuItem(0, true));
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        view->Tick(kDt);
    KyBenchRatio::RecordReference("page", state, clock);
    view->Destroy();
}
BENCHMARK(BM_BareRowsTick);

void BM_OptionsPageTick(benchmark::State& state)
{
    KyBenchMenuClips clips;
    KyGamePreferencesManager preferences;
    KyOptionsServices services;
    services.m_menus = KyMenuManager::GetInstance();
    services.m_preferences = &preferences;
    auto* page = new BenchPage(services);
    page->OnEnter(nullptr);
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Every 40 frames the focus moves: the list eases and the tooltip timer restarts.
        if (++frame % 40 == 0)
            page->OnNavigate(0, frame % 80 == 0 ? 0 : 1);
        page->Tick(kDt);
    }
    KyBenchRatio::ReportRatio("page", state, clock);
    page->OnExit(nullptr);
    delete page;
}
BENCHMARK(BM_OptionsPageTick);

// Reference: the rows' rectangles in a flat array.
void BM_FlatRowHitTest(benchmark::State& state)
{
    std::vector<float> tops(kListRows);
    for (int i = 0; i < kListRows; ++i)
        tops[size_t(i)] = float(i) * 48.0f;
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const float y = float((frame++ * 53) % (kListRows * 48));
        int hit = -1;
        for (int i = 0; i < kListRows && hit < 0; ++i)
            if (y >= tops[size_t(i)] - 24.0f && y <= tops[size_t(i)] + 24.0f && 640.0f >= 340.0f && 640.0f <= 940.0f)
                hit = i;
        benchmark::DoNotOptimize(hit);
    }
    KyBenchRatio::RecordReference("hits", state, clock);
}
BENCHMARK(BM_FlatRowHitTest);

void BM_OptionsRowsHitTest(benchmark::State& state)
{
    KyBenchMenuClips clips(4096);
    KySmartPointer<KyMenuItemViewGrid> view(new KyMenuItemViewGrid(1280.0f, 720.0f));
    std::vector<KyOptionsButtonMenuItem*> rows;
    for (int i = 0; i < kListRows; ++i)
    {
        rows.push_back(new KyOptionsButtonMenuItem());
        view->AddItem(rows.back());
    }
    view->Tick(kDt);
    const float rowHeight = rows.front()->GetHeight();
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const Math::KyVector2 point(640.0f, float((frame++ * 53) % int(kListRows * rowHeight)));
        int hit = -1;
        for (int i = 0; i < kListRows && hit < 0; ++i)
            if (rows[size_t(i)]->ContainsPoint(point))
                hit = i;
        benchmark::DoNotOptimize(hit);
    }
    KyBenchRatio::ReportRatio("hits", state, clock);
    view->Destroy();
}
BENCHMARK(BM_OptionsRowsHitTest);
}  // namespace
