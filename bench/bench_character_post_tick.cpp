// The characters' post tick (their invulnerability and ride-ban timers
// counted down), for 64 characters with another thread alive as in the game
// (so that every lock takes its atomic operations). The reference: the post
// tick of characters whose ride ban runs, which takes the component's lock
// twice, as every character's post tick did; beside it the post tick of
// characters whose timers rest (most of them, most ticks), which takes none.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchOtherThread.h"
#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterComponent.h"

namespace
{
constexpr int kCharacters = 64;
constexpr float kDt = 1.0f / 60.0f;

struct Characters
{
    Characters()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        for (int i = 0; i < kCharacters; ++i)
        {
            auto* entity = new KyEntity();
            auto* component = new KyCharacterComponent();
            entity->AddComponent(component);
            entity->InitializeComponents();
            entities.push_back(entity);
            components.push_back(component);
        }
    }
    ~Characters()
    {
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    // A ride ban far longer than any run, on every character.
    void BanRiding()
    {
        KyEntityMessage ban(KyHash::Compute("SetDuvevCannotRideTimer"));
        ban.SetArgument(1.0e9f);
        for (KyCharacterComponent* component : components)
            component->HandleMessage(ban);
    }
    void PostTick()
    {
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kDt);
        post.SetResult(false);
        for (KyCharacterComponent* component : components)
            component->HandleMessage(post);
    }
    std::vector<KyEntity*> entities;
    std::vector<KyCharacterComponent*> components;
};

void BM_CharacterPostTicksCounting(benchmark::State& state)
{
    KyBenchOtherThread::Alive other;
    Characters characters;
    characters.BanRiding();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        characters.PostTick();
    KyBenchRatio::RecordReference("post_tick", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_CharacterPostTicksCounting);

void BM_CharacterPostTicksAtRest(benchmark::State& state)
{
    KyBenchOtherThread::Alive other;
    Characters characters;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        characters.PostTick();
    KyBenchRatio::ReportRatio("post_tick", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_CharacterPostTicksAtRest);
}  // namespace
