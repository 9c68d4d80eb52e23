// The save-slot chooser's per-frame tick while its eight slot summaries load
// (one request at a time through the real profile manager over a storage that
// answers at once), beside a reference: the engine's list box of eight plain
// text rows ticking alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/KyBenchRatio.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// The entity table the items register in, and its end with the benchmark.
struct EntityTable
{
    EntityTable() { KyEntityMgr::GetInstance()->InitializeEntityTable(4096); }
    ~EntityTable()
    {
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
};

void BM_ListBoxOfEightRowsTickReference(benchmark::State& state)
{
    EntityTable entities;
    KyBounds2D box;
    box.m_right = 320.0f;
    box.m_bottom = 720.0f;
    box.m_valid = true;
    KySmartPointer<KyMenuItemListBox> list(new KyMenuItemListBox(box));
    for (int32_t i = 0; i < 8; ++i)
    {
        auto* row = new KyMenuItemTextListBoxItem();
        row->SetText("Slot");
        list->AddItem(row);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        list->Tick(1.0f / 60.0f);
    KyBenchRatio::RecordReference("list box", state, clock);
    list->Destroy();
    list = nullptr;
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
}
BENCHMARK(BM_ListBoxOfEightRowsTickReference);

void BM_SaveSlotListTickWhileSummariesLoad(benchmark::State& state)
{
    EntityTable entities;
    KyProfileTestUsers seats{1};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    KyGameUserProfile stored;
    stored.m_uuid.Create();
    stored.SetUserLabel("Bench");
    KyStringFixed<0> text;
    KyGameUserProfile::SaveToString(text, &stored, 0, 0);
    for (int32_t slot = 1; slot <= 8; slot += 2)
        storage.m_files["vykb_save/user" + std::to_string(slot) + ".dat"] = text.CStr();
    auto manager = std::make_unique<KyGameUserProfileManager>(&seats.m_users, &preferences, &storage);
    KySmartPointer<KyChooseSlotMenuItem> item(new KyChooseSlotMenuItem(&seats.m_users, nullptr, manager.get()));
    item->Start(&seats.m_platformUsers[0]);
    int64_t restarts = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        item->Tick(1.0f / 60.0f);
        manager->Update(1.0f / 60.0f);
        storage.Serve();
        // Loading again from the start once every slot has its summary; a
        // new manager each time, so that no summary comes from its cache.
        if (item->CountSlotsWithStatus(KyChooseSlotMenuItem::kLoadWanted) == 0 &&
            item->CountSlotsWithStatus(KyChooseSlotMenuItem::kLoading) == 0)
        {
            state.PauseTiming();
            item->Destroy();
            item = nullptr;
            KyEntityMgr::GetInstance()->ReleasePendingEntities();
            manager = std::make_unique<KyGameUserProfileManager>(&seats.m_users, &preferences, &storage);
            item = new KyChooseSlotMenuItem(&seats.m_users, nullptr, manager.get());
            item->Start(&seats.m_platformUsers[0]);
            ++restarts;
            state.ResumeTiming();
        }
    }
    KyBenchRatio::ReportRatio("list box", state, clock);
    state.counters["lists_loaded"] = double(restarts);
    item->Destroy();
    item = nullptr;
    manager.reset();
}
BENCHMARK(BM_SaveSlotListTickWhileSummariesLoad);
}  // namespace

