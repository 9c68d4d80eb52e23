// The prompt box's per-frame layout: the shown prompt item (its buttons,
// labels and hit boxes placed from the box's anchors, its vote sides and
// ready-up marks updated) on the shipped "ui.prompt.large" clip, beside a
// reference: the same clip in a plain image item that only ticks.
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyGameMenuItemPrompt.h"

namespace
{
void BM_PromptClipTickReference(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("ui.prompt.large");
    if (image->GetClip() == nullptr)
    {
        state.SkipWithError("ui.prompt.large did not load");
        return;
    }
    image->SetVisible(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        image->Tick(1.0f / 60.0f);
        KyBenchMenuClips::EndTick();
    }
    KyBenchRatio::RecordReference("prompt", state, clock);
    image->Destroy();
}
BENCHMARK(BM_PromptClipTickReference);

void BM_PromptLayoutEachFrame(benchmark::State& state)
{
    KyBenchMenuClips rig(2048);
    KySmartPointer<KyGameMenuItemPrompt> item = new KyGameMenuItemPrompt(nullptr, nullptr, nullptr, 0.0f, 0.0f);
    KyMovieClipObject* root = item->GetRootClipItem()->GetClip();
    if (root == nullptr)
    {
        state.SkipWithError("ui.prompt.large did not load");
        return;
    }
    const char* lines[] = {"Leave the game?", "Your progress is kept."};
    item->Setup(2, lines, false, nullptr, nullptr, KyGameMenuItemPrompt::kButtonsYesNoCancel, false, false);
    item->ApplySettings(nullptr);
    item->OnShow();
    // Past the box's intro: the buttons are shown and placed every frame.
    root->GotoAndStop(root->GetFrameCount(), false);
    for (int frame = 0; frame < 10; ++frame)
        item->Tick(1.0f / 60.0f);
    if (!item->AreButtonsShown())
    {
        state.SkipWithError("the prompt's buttons never showed");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        item->Tick(1.0f / 60.0f);
        KyBenchMenuClips::EndTick();
    }
    KyBenchRatio::ReportRatio("prompt", state, clock);
    item->Destroy();
}
BENCHMARK(BM_PromptLayoutEachFrame);
}  // namespace
