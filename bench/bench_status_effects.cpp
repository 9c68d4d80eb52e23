// The per-frame path of status effects and the shield battery's search, each
// beside the plain work it costs on top of: a frame of 50 characters with 3
// decaying build-up meters and 4 running effects each (beside counting the
// same meters and timers down in flat arrays), and a battery search among 100
// shieldable characters (beside picking the two nearest of 100 points).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "game/actors/KyShieldBatteryComponent.h"
#include "game/actors/KyStatusEffectContainerComponent.h"
#include "game/actors/KyStatusEffectLibraryComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyStatusEffectLibrary.h"

namespace
{
// One frame at 60 per second, used by the effect update and by the flat reference alike.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kCharacters = 50;
// Four types give four effects per character; the first three also get their decay rate set in
// StatusWorld.
constexpr const char* kTypes[] = {"fire", "ice", "acid", "goo"};

// 50 characters, each with three meters half full (decaying) and four
// long-running effects, through the level's library component.
struct StatusWorld
{
    StatusWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        for (const char* type : kTypes)
        {
            KyStatusEffectTemplate effect;
            effect.name = type;
            // Long enough that no effect runs out while the benchmark runs, so the number of
            // running effects stays the same from first pass to last.
            effect.duration = 1e9f;
            library.AddTemplate(effect);
        }
        level = new KyEntity();
        auto* component = new KyStatusEffectLibraryComponent();
        // The component gets a pointer to the member library, which therefore has to outlive the
        // level entity; the destructor body destroys the level before the members go.
        component->SetLibrary(&library);
        level->AddComponent(component);
        level->InitializeComponents();
        // Characters come after the level entity, so the library component is in place when the
        // first status is applied.
        for (int i = 0; i < kCharacters; ++i)
        {
            auto* character = new KyEntity();
            auto* container = new KyStatusEffectContainerComponent();
            character->AddComponent(container);
            character->InitializeComponents();
            for (const char* type : kTypes)
            {
                const KyApplyStatusEffectList hit{KyApplyStatusEffect{KyStringFixed<64>(type), 100.0f}};
                KyStatusEffectMessage::ApplyStatus(character->GetHandle(), KyEntityHandle(), KyHash(), &hit, 0, 0);
            }
            // Covers fire, ice and acid and leaves goo at its own rate: three meters for 50
            // characters, the 150 floats of the reference.
            for (int t = 0; t < 3; ++t)
            {
                KyEntityMessage set(KyHash::Compute("SetProperty"));
                const char* names[] = {"fire.inactivedecayvaluepersec", "ice.inactivedecayvaluepersec",
                                       "acid.inactivedecayvaluepersec"};
                set.SetArgument(KyHash::Compute(names[t]));
                // The value travels as text. A rate this close to zero keeps the meters from
                // draining during the run while their decay still has to be worked out.
                set.SetResult("1e-9");
                container->HandleMessage(set);
            }
            characters.push_back(character);
            // Kept beside the entity so that the benchmark can call Update on the container
            // directly, without a message per frame.
            containers.push_back(container);
        }
    }
    ~StatusWorld()
    {
        // Characters go first, then the level with the library component, then the pending
        // entities are released, and the manager goes last because the steps before it still need
        // it.
        for (KyEntity* character : characters)
            character->Destroy();
        level->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }

    KyStatusEffectLibrary library;
    KyEntity* level = nullptr;
    std::vector<KyEntity*> characters;
    std::vector<KyStatusEffectContainerComponent*> containers;
};

void BM_StatusFrameReference(benchmark::State& state)
{
    // Same counts as StatusWorld: 50 * 3 = 150 meters and 50 * 4 = 200 timers.
    std::vector<float> meters(kCharacters * 3, 50.0f);
    std::vector<float> timers(kCharacters * 4, 1e9f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The subtraction is far below a float's precision here: 50 - 1e-9 / 60 rounds back to 50,
        // and 1e9 - 1/60 to 1e9. The values stand still, so a late pass does the same work as the
        // first.
        for (float& meter : meters)
            meter = std::max(0.0f, meter - 1e-9f * kDt);
        for (float& timer : timers)
            timer -= kDt;
        benchmark::DoNotOptimize(meters.data());
        benchmark::DoNotOptimize(timers.data());
    }
    KyBenchRatio::RecordReference("status", state, clock);
}
BENCHMARK(BM_StatusFrameReference);

void BM_StatusFrame(benchmark::State& state)
{
    StatusWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyStatusEffectContainerComponent* container : world.containers)
            container->Update(kDt);
    KyBenchRatio::ReportRatio("status", state, clock);
    // Takes the first container as typical and multiplies by the number of containers: four
    // effects each give 4 * 50 = 200. Another figure means that not all effects took hold.
    state.counters["effects"] = double(world.containers[0]->GetEffects().size() * world.containers.size());
}
BENCHMARK(BM_StatusFrame);

// 100 shieldable characters on a line, a battery asking for two.
struct BatteryWorld
{
    BatteryWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        for (int i = 0; i < 100; ++i)
        {
            auto* entity = new KyEntity();
            // 37 and 100 share no factor, so i * 37 % 100 hits each of 0 to 99 once in mixed
            // order: i = 1, 2, 3 land at 3.7, 7.4 and 1.1. The positions run from 0.0 to 9.9
            // without ties, and the search meets them unsorted.
            entity->SetPosition(float((i * 37) % 100) * 0.1f, 0.0f);
            entity->AddComponent(new KyShieldBatteryTargetComponent());
            entity->InitializeComponents();
            targets.push_back(entity);
            // The plain copy of the position that the reference scans, in the same order as the
            // entities.
            points.push_back(Math::KyVector2(entity->GetPosition().x, 0.0f));
        }
    }
    ~BatteryWorld() { KyEntityMgr::DestroyInstance(); }

    std::vector<KyEntity*> targets;
    std::vector<Math::KyVector2> points;
};

void BM_BatterySearchReference(benchmark::State& state)
{
    BatteryWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Starts beyond any distance in range, with -1 for no pick, so the first two points within
        // range always fill the slots.
        float best[2] = {1e30f, 1e30f};
        int index[2] = {-1, -1};
        for (int i = 0; i < int(world.points.size()); ++i)
        {
            const float d = std::sqrt(world.points[i].x * world.points[i].x + world.points[i].y * world.points[i].y);
            // The same limit as the battery's search range; a point at exactly 5.0 still counts.
            if (d > 5.0f)
                continue;
            if (d < best[0])
            {
                // The old nearest moves to second place before it is overwritten. Traced: point 0
                // at distance 0 takes first place, point 1 at 3.7 takes second, point 2 at 7.4 is
                // out of range, point 3 at 1.1 replaces point 1. The scan ends with points 0 and
                // 73, at 0.0 and 0.1.
                best[1] = best[0];
                index[1] = index[0];
                best[0] = d;
                index[0] = i;
            }
            else if (d < best[1])
            {
                best[1] = d;
                index[1] = i;
            }
        }
        benchmark::DoNotOptimize(index);
    }
    KyBenchRatio::RecordReference("battery", state, clock);
}
BENCHMARK(BM_BatterySearchReference);

void BM_BatterySearch(benchmark::State& state)
{
    BatteryWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyShieldBatteryMessage::tTargetSearch search;
        search.range = 5.0f;
        // Two empty slots ask for two targets. The search is built afresh in each pass, so earlier
        // finds cannot fill the slots, and the cost of the slot vector is part of the time.
        search.slots.resize(2, KyShieldBatteryMessage::tSearchSlot{KyEntityHandle(), -1.0f});
        KyShieldBatteryMessage::SearchForTargets(search);
        benchmark::DoNotOptimize(search.slots.data());
    }
    KyBenchRatio::ReportRatio("battery", state, clock);
}
BENCHMARK(BM_BatterySearch);
}  // namespace
