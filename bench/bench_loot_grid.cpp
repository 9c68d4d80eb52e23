// The player setup loot grid given 500 items (laid out in rows with tier
// breaks) and run for 60 frames (scrolling to the last item, its 16 cells
// filled from the visible rows), beside a reference: a plain copy of the same
// 500 entries and the 16 cells ticking alone for 60 frames.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchLootWorld.h"
#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"

namespace
{
constexpr int kGridItems = 500;
constexpr int kGridFrames = 60;

// Hats of the four tiers in runs of 40, so the grid breaks its lines.
std::vector<KyPlayerSetupGridMenuItem::Entry> GridEntries()
{
    std::vector<KyPlayerSetupGridMenuItem::Entry> entries(kGridItems);
    for (int i = 0; i < kGridItems; ++i)
    {
        KyInventoryItem& item = entries[size_t(i)].item;
        item.InitHat(KyInventoryItem::kHat, uint32_t(1 + i % 50));
        KyInventoryUtils::SetLootTierId(item, KyHash::Compute(("bench" + std::to_string((i / 40) % 4)).c_str()));
        item.SetUniqueId(i + 1);
    }
    return entries;
}

struct GridRig
{
    GridRig() : clips(4096)
    {
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui_playersetup", "ui_playersetup");
        image = new KyMenuItemImage("ui.lootgrid");
        grid = new KyPlayerSetupGridMenuItem(nullptr);
        if (KyMovieClipObject* clip = image->GetClip())
            grid->Attach(KyMovieClipRef(clip->GetClip(), clip), true);
    }
    ~GridRig()
    {
        grid->Destroy();
        image->Destroy();
    }
    KyBenchLootWorld world;
    KyBenchMenuClips clips;
    KySmartPointer<KyMenuItemImage> image;
    KySmartPointer<KyPlayerSetupGridMenuItem> grid;
};

void BM_LootGridCellsAndCopyReference(benchmark::State& state)
{
    GridRig rig;
    const std::vector<KyPlayerSetupGridMenuItem::Entry> entries = GridEntries();
    std::vector<KyPlayerSetupGridEntryMenuItem*> cells;
    for (int32_t k = 0; k < rig.grid->GetPoolSize(); ++k)
        cells.push_back(rig.grid->GetPoolItem(k));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::vector<KyPlayerSetupGridMenuItem::Entry> copy = entries;
        benchmark::DoNotOptimize(copy.data());
        for (int frame = 0; frame < kGridFrames; ++frame)
            for (KyPlayerSetupGridEntryMenuItem* cell : cells)
                cell->Tick(1.0f / 60.0f);
    }
    KyBenchRatio::RecordReference("loot grid", state, clock);
}
BENCHMARK(BM_LootGridCellsAndCopyReference);

void BM_LootGridSetEntriesAndSixtyFrames(benchmark::State& state)
{
    GridRig rig;
    if (rig.grid->GetPoolSize() == 0)
    {
        state.SkipWithError("ui.lootgrid gave no cells");
        return;
    }
    const std::vector<KyPlayerSetupGridMenuItem::Entry> entries = GridEntries();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        rig.grid->SetEntries(entries);
        rig.grid->SetSelectedIndex(kGridItems - 1, false);
        for (int frame = 0; frame < kGridFrames; ++frame)
            rig.grid->Tick(1.0f / 60.0f);
    }
    KyBenchRatio::ReportRatio("loot grid", state, clock);
}
BENCHMARK(BM_LootGridSetEntriesAndSixtyFrames);
}  // namespace
