// The lockbox level's shop build at its worst: four slots that never find an
// offer that fits, each drawn 50 times (every draw seeds its own generator),
// beside the bare reference of seeding that many generators.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyLootDataManager.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
constexpr int32_t kSlots = KyLockboxLevelMenuDefs::kSlotCount;
constexpr int32_t kAttempts = KyLockboxLevelMenuDefs::kMaxAttempts;

void BM_LockboxShopReseeds(benchmark::State& state)
{
    KyRandNumGenerator<KyRandomSeed> random;
    uint32_t seed = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int32_t i = 0; i < kSlots * kAttempts; ++i)
        {
            random.Reseed(++seed);
            benchmark::DoNotOptimize(random.Draw());
        }
    KyBenchRatio::RecordReference("shop reseeds", state, clock);
}
BENCHMARK(BM_LockboxShopReseeds);

// A shop whose buyer has unlocked nothing: every kind drawn has no item to
// offer, so each slot runs through all its attempts and ends sold out.
void BM_LockboxShopWorstCase(benchmark::State& state)
{
    KyLootTestWorld world;
    KyLootDataManager* loot = world.Design().GetLootDataManager();
    KyItemCategoryCurrencyData random;
    random.buyValue = {100, 50};
    // Only hats and guns are drawn, and the buyer has neither.
    random.weights = {{KyInventoryItem::kHat, 1},
                      {KyInventoryItem::kGun, 3},
                      {KyInventoryItem::kPalette, 0},
                      {KyInventoryItem::kBoost, 0}};
    loot->SetRandomCurrencyData(random);
    const KyBitArray<512> hats;
    const std::vector<uint32_t> none;
    uint32_t seed = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameUserNodeMapInfo::tShopState shop;
        shop.itemStates = {0, 0, 0, 0};
        bool changed = false;
        std::vector<KyLockboxLevelMenuDefs::ShopItem> items;
        KyLockboxLevelMenu::GenerateShopItems(world.Design().GetLootManager(), loot, hats, none, none, 0, ++seed,
                                              kSlots, shop, changed, items);
        if (items.size() != size_t(kSlots) || !items[kSlots - 1].IsSoldOut() || shop.itemStates[0] != 2 * kAttempts)
        {
            state.SkipWithError("the shop found an offer");
            break;
        }
        benchmark::DoNotOptimize(items.data());
    }
    KyBenchRatio::ReportRatio("shop reseeds", state, clock);
}
BENCHMARK(BM_LockboxShopWorstCase);
}  // namespace
