// Menu widgets: a list box of 1,000 text rows ticked and rendered each frame
// (the rows outside its window are culled) beside the hand-written form, a
// flat array of row extents tested against the window; and a chat row set up
// from a 200-character message, which measures the growing text once per
// character ("measures" counts them), beside one measurement of the whole text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchWidgetRig.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/ui/KyGameMenuItemChatMessage.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"

namespace
{
constexpr int kRows = 1000;
constexpr float kViewHeight = 400.0f;

// Reference: the rows' extents in a flat array, the visible ones counted for
// a window that moves like the list's scroll.
void BM_FlatRowCulling(benchmark::State& state)
{
    std::vector<float> tops(kRows);
    for (int i = 0; i < kRows; ++i)
        tops[size_t(i)] = float(i) * 48.0f;
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const float offset = float((frame++ * 37) % (kRows * 48));
        int visible = 0;
        for (float top : tops)
            visible += (top < offset + kViewHeight && top + 48.0f > offset) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    KyBenchRatio::RecordReference("rows", state, clock);
}
BENCHMARK(BM_FlatRowCulling);

void BM_ListBoxTickAndRender(benchmark::State& state)
{
    WidgetRig rig;
    KyBounds2D view;
    view.m_right = 600.0f;
    view.m_bottom = kViewHeight;
    view.m_valid = true;
    KySmartPointer<KyMenuItemListBox> list(new KyMenuItemListBox(view));
    list->SetPosition(640.0f, 360.0f);
    for (int i = 0; i < kRows; ++i)
    {
        KyMenuItemTextListBoxItem* row = new KyMenuItemTextListBoxItem();
        row->SetText(("Row number " + std::to_string(i)).c_str());
        list->AddItem(row);
    }
    PlatformRenderContext* context = rig.renderer->GetPlatformContext();
    rig.renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        list->SetScrollOffset(float((frame++ * 37) % (kRows * 48)));
        list->Tick(1.0f / 60.0f);
        list->Render(rig.renderer.get(), context);
        context->FlushBatch();
    }
    KyBenchRatio::ReportRatio("rows", state, clock);
    rig.renderer->EndFrame(1.0f / 60.0f);
    list->Destroy();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListBoxTickAndRender);

std::string ChatText()
{
    std::string text;
    while (text.size() < 200)
        text += "the quick brown fox jumps over ";
    text.resize(200);
    return text;
}

// Reference: one measurement of the whole message.
void BM_MeasureChatTextOnce(benchmark::State& state)
{
    WidgetRig rig;
    const std::string text = ChatText();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyScreenFontBounds bounds;
        rig.fonts->GetTextWidth(0, text.c_str(), uint32_t(text.size()), 0.55f, 0.55f, false, bounds);
        benchmark::DoNotOptimize(bounds.m_width);
    }
    KyBenchRatio::RecordReference("measure", state, clock);
}
BENCHMARK(BM_MeasureChatTextOnce);

void BM_ChatRowFrom200Characters(benchmark::State& state)
{
    WidgetRig rig;
    const std::string text = ChatText();
    uint32_t measures = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KySmartPointer<KyGameMenuItemChatMessage> row(new KyGameMenuItemChatMessage());
        row->SetMessage(300.0f, "Player", 0xFF8000FFu, "TAG", text.c_str());
        measures = row->GetMeasureCount();
        row->Destroy();
        state.PauseTiming();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        state.ResumeTiming();
    }
    KyBenchRatio::ReportRatio("measure", state, clock);
    state.counters["measures"] = double(measures);
}
BENCHMARK(BM_ChatRowFrom200Characters);
}  // namespace
