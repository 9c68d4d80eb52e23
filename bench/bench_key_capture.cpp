// A key captured on the key bindings page, round trip: the Jump row takes the
// pressed key into the player's control table, and the table is turned into
// the bindings of the player's menu and game pads. Beside it, the key written
// straight into the table's slot and the same pads rebuilt from the table
// (the path without the row's capture).
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "game/menus/options/KyKeyBindingMenuItem.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
constexpr uint32_t kJump = KyHash::Compute("Jump");
// K and J in turn, so that every capture changes the table.
constexpr uint32_t kKeys[2] = {0x4B, 0x4A};

struct CaptureSeat
{
    CaptureSeat()
    {
        user.AddGamePad("menu", new KyMenuGamePad());
        user.AddGamePad("DuvevGamePad", new KyDuvevGamePad());
        KyGameUserProfileUtils::ApplyControlPreferences(&user, &record);
    }
    static KyControlBindingTable* Table(void* self) { return &static_cast<CaptureSeat*>(self)->record.m_controls; }
    static void Changed(void* self, const KyControlBindingSlot&, int32_t)
    {
        auto* seat = static_cast<CaptureSeat*>(self);
        KyGameUserProfileUtils::ApplyControlPreferences(&seat->user, &seat->record);
    }
    KyGameUserBase user;
    KyGamePreferences record;
};

void BM_KeyWrittenAndPadsRebuilt(benchmark::State& state)
{
    CaptureSeat seat;
    KyControlBindingRow* jump = seat.record.m_controls.FindRowForAction(kJump);
    uint32_t turn = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        jump->SetKey(0, int32_t(kKeys[turn++ & 1]));
        KyGameUserProfileUtils::ApplyControlPreferences(&seat.user, &seat.record);
    }
    KyBenchRatio::RecordReference("capture", state, clock);
}
BENCHMARK(BM_KeyWrittenAndPadsRebuilt);

void BM_KeyCapturedOnTheBindingRow(benchmark::State& state)
{
    KyBenchMenuClips clips;
    CaptureSeat seat;
    auto* row = new KyKeyBindingMenuItem(KyHash::Compute("ksiJump"), kJump);
    row->SetTableSource(&CaptureSeat::Table, &seat);
    row->SetBindingChanged(&CaptureSeat::Changed, &seat);
    row->RefreshColumns();
    uint32_t turn = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        row->BeginCapture(0);
        bool consumed = false;
        row->OnRawKey(kKeys[turn++ & 1], &consumed);
        benchmark::DoNotOptimize(consumed);
    }
    KyBenchRatio::ReportRatio("capture", state, clock);
    row->Destroy();
}
BENCHMARK(BM_KeyCapturedOnTheBindingRow);
}  // namespace
