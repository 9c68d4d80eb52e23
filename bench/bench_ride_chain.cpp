// The ride chain every shot collects of its shooter at every tick, for 200
// shots of four shooters: two on foot, one riding a mount and one carrying a
// rider. The reference: the chain as it was collected, the shooter's rider
// and its mount each found by a lookup of its own (the entity, its character
// component and its lock once for each). Each in a process of one thread
// (where a lock costs no atomic operation) and then, as in the game, with
// another thread alive.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchOtherThread.h"
#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyProjectileUtil.h"

namespace
{
constexpr int kShots = 200;

bool RideChainByTwoLookups(const KyEntityHandle& character, std::vector<KyEntityHandle>& out)
{
    out.clear();
    for (KyEntityHandle (*next)(const KyEntityHandle&) : {&KyCharacterUtils::GetRider, &KyCharacterUtils::GetMount})
    {
        KyEntityHandle link = next(character);
        for (int32_t steps = 0; link.IsValid() && !(link == character) && steps < 64; ++steps)
        {
            out.push_back(link);
            link = next(link);
        }
    }
    return !out.empty();
}

// The run's other thread, for the runs with threads.
std::unique_ptr<KyBenchOtherThread::Alive> OtherThreadFor(const benchmark::State& state)
{
    return state.range(0) != 0 ? std::make_unique<KyBenchOtherThread::Alive>() : nullptr;
}

std::string RatioName(const benchmark::State& state)
{
    return state.range(0) != 0 ? "ride_chain_threads" : "ride_chain";
}

struct Shooters
{
    Shooters()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        for (int i = 0; i < 6; ++i)
        {
            auto* entity = new KyEntity();
            entity->AddComponent(new KyCharacterComponent());
            entity->InitializeComponents();
            entities.push_back(entity);
        }
        // Shooter 2 rides entity 4; entity 5 rides shooter 3.
        KyCharacterUtils::Mount(entities[2]->GetHandle(), entities[4]->GetHandle());
        KyCharacterUtils::Mount(entities[5]->GetHandle(), entities[3]->GetHandle());
        for (int shot = 0; shot < kShots; ++shot)
            shooters.push_back(entities[size_t(shot % 4)]->GetHandle());
    }
    ~Shooters()
    {
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    std::vector<KyEntity*> entities;
    std::vector<KyEntityHandle> shooters;
    std::vector<KyEntityHandle> chain;
};

void BM_RideChainsByTwoLookups(benchmark::State& state)
{
    const std::unique_ptr<KyBenchOtherThread::Alive> other = OtherThreadFor(state);
    Shooters world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int links = 0;
        for (const KyEntityHandle& shooter : world.shooters)
        {
            RideChainByTwoLookups(shooter, world.chain);
            links += int(world.chain.size());
        }
        benchmark::DoNotOptimize(links);
    }
    KyBenchRatio::RecordReference(RatioName(state), state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots);
}

// The chain with the shooter's two links read in one lookup.
void BM_RideChains(benchmark::State& state)
{
    const std::unique_ptr<KyBenchOtherThread::Alive> other = OtherThreadFor(state);
    Shooters world;
    std::vector<KyEntityHandle> reference;
    for (const KyEntityHandle& shooter : world.shooters)
    {
        RideChainByTwoLookups(shooter, reference);
        KyProjectileUtil::CollectRideChain(shooter, world.chain);
        if (reference != world.chain)
            state.SkipWithError("the chains differ");
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int links = 0;
        for (const KyEntityHandle& shooter : world.shooters)
        {
            KyProjectileUtil::CollectRideChain(shooter, world.chain);
            links += int(world.chain.size());
        }
        benchmark::DoNotOptimize(links);
    }
    KyBenchRatio::ReportRatio(RatioName(state), state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kShots);
}
// One thread first: once another has run, the process stays threaded.
BENCHMARK(BM_RideChainsByTwoLookups)->ArgName("threads")->Arg(0);
BENCHMARK(BM_RideChains)->ArgName("threads")->Arg(0);
BENCHMARK(BM_RideChainsByTwoLookups)->ArgName("threads")->Arg(1);
BENCHMARK(BM_RideChains)->ArgName("threads")->Arg(1);
}  // namespace
