// The state machine runs every frame for every AI and character: an update
// with nothing to change, and updates that carry out a change each frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"

namespace
{
class CountingState : public KyBaseEmptyState
{
public:
    void Tick(float dt) override { m_time += dt; }
    float m_time = 0.0f;
};

const char* const kNames[] = {"idle", "patrol", "chase", "attack"};

// One stack per character: every state registered, root plus one pushed.
std::vector<std::unique_ptr<KyStateStack>> MakeStacks(int64_t count)
{
    std::vector<std::unique_ptr<KyStateStack>> stacks;
    for (int64_t i = 0; i < count; ++i)
    {
        auto stack = std::make_unique<KyStateStack>();
        for (const char* name : kNames)
            stack->AddState(name, new CountingState);
        stack->PushState("patrol");
        stack->Update(0.0f);
        stacks.push_back(std::move(stack));
    }
    return stacks;
}

void BM_StateStackIdleUpdate(benchmark::State& state)
{
    auto stacks = MakeStacks(state.range(0));
    for (auto _ : state)
    {
        for (auto& stack : stacks)
            stack->Update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StateStackIdleUpdate)->Arg(1)->Arg(1000);

// Every character asks for a change each frame, carried out by the next update.
void BM_StateStackQueuedChange(benchmark::State& state)
{
    auto stacks = MakeStacks(state.range(0));
    int frame = 0;
    for (auto _ : state)
    {
        const char* next = (++frame & 1) != 0 ? "chase" : "attack";
        for (auto& stack : stacks)
        {
            stack->ChangeState(next);
            stack->Update(1.0f / 60.0f);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StateStackQueuedChange)->Arg(1)->Arg(1000);

void BM_StateStackImmediatePushPop(benchmark::State& state)
{
    auto stacks = MakeStacks(1);
    KyStateStack& stack = *stacks.front();
    for (auto _ : state)
    {
        stack.PushState("attack", 0.0f, true);
        stack.PopStates(1, 0.0f, true);
    }
    benchmark::DoNotOptimize(stack.GetTopState());
}
BENCHMARK(BM_StateStackImmediatePushPop);

void BM_StateStackIsTopState(benchmark::State& state)
{
    auto stacks = MakeStacks(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(stacks.front()->IsTopState("PATROL"));
}
BENCHMARK(BM_StateStackIsTopState);
} // namespace
