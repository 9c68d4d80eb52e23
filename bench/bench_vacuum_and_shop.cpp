// A frame of the level's vacuum targets and the in-level shop's item
// generation, each beside a plain reference: 500 pickups with vacuum targets
// and four players (beside the same number of empty component ticks, and the
// worst frame, when every pickup searches, beside the bare distance loop), and
// one shop item with its price (beside reseeding the generator it uses).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/pickups/KyLevelShopUtilityComponent.h"
#include "game/level/KyPickupUtils.h"
#include "game/pickups/KyVacuumTargetComponent.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyPowerupDataManager.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
constexpr int kBenchVacuumPickups = 500;
constexpr int kBenchVacuumPlayers = 4;

class BenchIdleComponent : public KyComponentBase
{
public:
    BenchIdleComponent() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "BenchIdleComponent"; }
    void Tick(float dt) override { m_time += dt; }
    float m_time = 0.0f;
};

// 500 pickups spread over a level, four players far from most of them.
struct VacuumWorld
{
    std::vector<KyComponentBase*> components;
    std::vector<KyVacuumTargetComponent*> vacuums;

    template <class Make>
    void Build(Make make)
    {
        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyGameEntityUtils::ClearPlayerCharacters();
        KyPickupUtils::SetLevelPlayTime(100.0f);
        for (int i = 0; i < kBenchVacuumPlayers; ++i)
        {
            auto* player = new KyEntity();
            player->InitializeComponents();
            player->Teleport(Math::KyVector2(float(i) * 40.0f, 0.0f), true);
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        }
        for (int i = 0; i < kBenchVacuumPickups; ++i)
        {
            auto* entity = new KyEntity();
            KyComponentBase* component = make();
            entity->AddComponent(component);
            entity->InitializeComponents();
            entity->Teleport(Math::KyVector2(float(i % 100) * 1.7f + 3.0f, float(i / 100) * 5.0f + 3.0f), true);
            components.push_back(component);
        }
    }
    ~VacuumWorld()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyEntityMgr::DestroyInstance();
    }
};

void BM_IdleComponentTicks(benchmark::State& state)
{
    VacuumWorld world;
    world.Build([] { return new BenchIdleComponent(); });
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyComponentBase* component : world.components)
            component->Tick(1.0f / 60.0f);
    KyBenchRatio::RecordReference("idle", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVacuumPickups);
}
BENCHMARK(BM_IdleComponentTicks);

// A frame at 60 Hz: each target counts towards its next search (a quarter of
// them search in any one frame of four, spread by their start).
void BM_VacuumTargetsFrame(benchmark::State& state)
{
    VacuumWorld world;
    world.Build([] { return KyVacuumTargetComponent::Create(); });
    int i = 0;
    for (KyComponentBase* component : world.components)
        for (int warm = 0; warm < (i++ % 15); ++warm)
            component->Tick(1.0f / 60.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyComponentBase* component : world.components)
            component->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("idle", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVacuumPickups);
}
BENCHMARK(BM_VacuumTargetsFrame);

// Reference for the worst frame: the squared distances of every pickup to
// every player, nothing else.
void BM_BareDistanceLoop(benchmark::State& state)
{
    std::vector<Math::KyVector2> pickups, players;
    for (int i = 0; i < kBenchVacuumPickups; ++i)
        pickups.emplace_back(float(i % 100) * 1.7f + 3.0f, float(i / 100) * 5.0f + 3.0f);
    for (int i = 0; i < kBenchVacuumPlayers; ++i)
        players.emplace_back(float(i) * 40.0f, 0.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int found = 0;
        for (const Math::KyVector2& p : pickups)
        {
            float best = 1e30f;
            for (const Math::KyVector2& q : players)
                best = std::min(best, Math::KyVector2::DistanceSquared(p, q));
            found += best <= 4.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::RecordReference("distances", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVacuumPickups);
}
BENCHMARK(BM_BareDistanceLoop);

void BM_VacuumEverySearch(benchmark::State& state)
{
    VacuumWorld world;
    world.Build([] { return KyVacuumTargetComponent::Create(); });
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int found = 0;
        for (KyComponentBase* component : world.components)
        {
            auto* vacuum = static_cast<KyVacuumTargetComponent*>(component);
            // Far from every player: the search runs whole and takes no target.
            found += vacuum->GetTarget().IsNull() && vacuum->SearchForTarget() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::ReportRatio("distances", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVacuumPickups);
}
BENCHMARK(BM_VacuumEverySearch);

// --- shop item generation --------------------------------------------------------

// The loot test world (hats, two guns, palettes, four tiers) and one user who
// has unlocked both guns and two hats, so that the offers are real items.
struct ShopWorld
{
    KyLootTestWorld loot;
    KyGameDesignData& design = loot.Design();
    KyGameUserManagerBase users;
    KyGameUserBase user;
    KyGameUserProfile profile;
    uint32_t id = KyHash::Compute("shop.bench");

    ShopWorld()
    {
        KyPowerupData shop;
        shop.type = kPowerupTypeLevelShop;
        shop.id = id;
        KyLevelShopItemData guns;
        guns.itemType = 1;
        guns.cost.base = 100;
        guns.cost.span = 50;
        guns.weight = 3;
        KyLevelShopItemData hats;
        hats.itemType = 0;
        hats.cost.base = 40;
        hats.cost.span = 10;
        shop.levelShopItems = {guns, hats};
        design.GetPowerupDataManager()->ResetPowerups(1);
        design.GetPowerupDataManager()->AddPowerupData(shop);
        profile.SetValid(true);
        profile.GetNodeMapInfo().m_randSeed = 99;
        user.m_profile = &profile;
        users.m_users[0] = &user;
        KyGameServices::Get().m_userManager = &users;
        for (const char* gun : {"duvev_blaster", "popper"})
            profile.AddUnlock(Unlock(kPerformanceRewardGun, gun, 0));
        for (uint32_t hat : {2u, 3u})
            profile.AddUnlock(Unlock(kPerformanceRewardHat, "hat", hat));
    }
    ~ShopWorld()
    {
        KyGameServices::Get().m_userManager = nullptr;
        users.m_users[0] = nullptr;
    }
    static KyPerformanceRewardItem Unlock(int32_t type, const char* id, uint32_t number)
    {
        KyPerformanceRewardItem item;
        item.type = type, item.id = id, item.numberId = number, item.unlock = true;
        return item;
    }
};

void BM_GeneratorReseed(benchmark::State& state)
{
    KyRandNumGenerator<KyRandomSeed> random;
    uint32_t seed = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        random.Reseed(++seed);
        benchmark::DoNotOptimize(random.Draw());
    }
    KyBenchRatio::RecordReference("reseed", state, clock);
}
BENCHMARK(BM_GeneratorReseed);

void BM_ShopItemGeneration(benchmark::State& state)
{
    ShopWorld world;
    KyLevelShopUtilityComponent shop;
    shop.SetGameUsers(&world.users);
    int32_t count = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyInventoryItem item;
        uint64_t cost = 0;
        if (!shop.GenerateBaseItemAndCost(world.id, 3, ++count & 63, item, cost))
        {
            state.SkipWithError("the shop made no item");
            break;
        }
        benchmark::DoNotOptimize(cost);
    }
    KyBenchRatio::ReportRatio("reseed", state, clock);
}
BENCHMARK(BM_ShopItemGeneration);
}  // namespace
