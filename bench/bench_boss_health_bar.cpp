// The boss health bar's tick (the health asked of the boss by message, the
// "bar" child looked up by name and moved to its frame) beside the floor it
// stands on: the same frame computed from a health value held in hand and set
// on a bar child found once.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyBenchData.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
struct BossBarBench
{
    BossBarBench()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        const std::string data = KyBenchData::FindDataFolder("anim/hud/hud.vxa");
        KyResourceManager::GetInstance()->ScanForResources(data.c_str(), data.c_str(), 0);
        KyLevelHudTest::LoadHudAnimation();
        entity = new KyEntity();
        auto* health = new KyEntityTest::RecordingComponent("health", 0);
        health->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() != KyHash::Compute("DamageQueryHealth"))
                return int32_t(kMsgResultNotHandled);
            message.SetArgument(current);  // as the health component answers
            message.SetResult(1000.0f);
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(health);
        bar = new KyBossHealthBarComponent();
        entity->AddComponent(bar);
        entity->InitializeComponents();
    }
    ~BossBarBench()
    {
        entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyLevelHudTest::ReleaseHudAnimation();
        KyEntityMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }

    KyEntity* entity = nullptr;
    KyBossHealthBarComponent* bar = nullptr;
    float current = 1000.0f;
};

void BM_BossBarReference(benchmark::State& state)
{
    BossBarBench bench;
    KyMovieClipRef child = bench.bar->GetClip()->GetChildByName("bar");
    float shown = 1.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bench.current = bench.current > 1.0f ? bench.current - 1.0f : 1000.0f;
        shown = bench.current / 1000.0f < shown ? bench.current / 1000.0f : shown;
        child.GotoAndPlay(uint16_t((1.0f - shown) * float(child.GetTotalFrames()) + 1.0f));
        benchmark::DoNotOptimize(shown);
    }
    KyBenchRatio::RecordReference("bossbar", state, clock);
}
BENCHMARK(BM_BossBarReference);

void BM_BossBarTick(benchmark::State& state)
{
    BossBarBench bench;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bench.current = bench.current > 1.0f ? bench.current - 1.0f : 1000.0f;
        bench.bar->Tick(1.0f / 60.0f);
    }
    KyBenchRatio::ReportRatio("bossbar", state, clock);
}
BENCHMARK(BM_BossBarTick);
}  // namespace
