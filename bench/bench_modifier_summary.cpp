// The player setup modifier summary shown with 32 entries (sorted, the
// improving ones first, 16 rows filled with their text, colour, bar and
// place), beside a reference: the 32 entries' descriptions formatted alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchLootWorld.h"
#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"

namespace
{
// Twice the 16 rows the panel fills, so an update has to choose which entries to show.
constexpr int kSummaryEntries = 32;

// The bench world's 20 stats, every other entry harmful.
std::vector<KyStatModifier> SummaryEntries()
{
    std::vector<KyStatModifier> entries;
    for (int i = 0; i < kSummaryEntries; ++i)
    {
        KyStatModifier entry;
        // The names repeat after 20, so entries 20 to 31 name stats 0 to 11 a second time. Since
        // 20 is even, both entries of a stat share a sign: stat 0 gets 5 and 25, stat 1 gets -3
        // and -23.
        entry.stat = KyHash::Compute(("deltabench" + std::to_string(i % 20)).c_str());
        entry.SetFloat(i % 2 == 0 ? 5.0f + float(i) : -2.0f - float(i));
        entries.push_back(entry);
    }
    return entries;
}

void BM_ModifierDescriptionsReference(benchmark::State& state)
{
    // Built before the entries and kept to the end of the function; only what its construction
    // sets up is used here.
    KyBenchLootWorld world;
    const std::vector<KyStatModifier> entries = SummaryEntries();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const KyStatModifier& entry : entries)
        {
            KyInventoryUtils::Text text = KyInventoryUtils::FormatModifierDescription(entry);
            benchmark::DoNotOptimize(text.CStr());
        }
    // The string is the key that pairs this reference with the ReportRatio call below, so both
    // must spell it the same.
    KyBenchRatio::RecordReference("modifier summary", state, clock);
}
// Benchmarks run in the order they are registered, so the reference is recorded before the summary
// asks for its ratio.
BENCHMARK(BM_ModifierDescriptionsReference);

void BM_ModifierSummaryThirtyTwoEntries(benchmark::State& state)
{
    KyBenchLootWorld world;
    KyBenchMenuClips clips(4096);
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui_playersetup", "ui_playersetup");
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("ui.modifiersummary");
    // Checked before the panel is set up, because the lines below dereference the clip.
    if (image->GetClip() == nullptr)
    {
        state.SkipWithError("ui.modifiersummary is missing");
        return;
    }
    KyPlayerSetupModifierSummaryMenuItem::Setup setup;
    setup.loot = &world.Loot();
    setup.definitions = KyGameDesignData::PeekInstance()->GetStatModifierDataManager();
    // The panel refers to a clip held by the image, so the image has to stay alive as long as the
    // summary uses it.
    setup.panel = KyMovieClipRef(image->GetClip()->GetClip(), image->GetClip());
    KySmartPointer<KyPlayerSetupModifierSummaryMenuItem> summary = new KyPlayerSetupModifierSummaryMenuItem(setup);
    const std::vector<KyStatModifier> entries = SummaryEntries();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        summary->ShowEntries(entries);
        benchmark::DoNotOptimize(summary->GetRowsInUse());
    }
    KyBenchRatio::ReportRatio("modifier summary", state, clock);
    // Destroyed in the reverse order of creation: the summary goes before the image whose clip it
    // draws into.
    summary->Destroy();
    image->Destroy();
}
BENCHMARK(BM_ModifierSummaryThirtyTwoEntries);
}  // namespace
