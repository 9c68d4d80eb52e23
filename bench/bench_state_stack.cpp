// The state machine runs every frame for every AI and character: an update
// with nothing to change, and updates that carry out a change each frame.
// Then the name lookups the characters' states make as they go: FindState
// on stacks holding an agent's forty-odd states, beside the name-ordered map
// of the same states it searched before, and IsTopState beside the plain
// case-blind comparison it made before.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringUtils.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyNameLess.h"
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

// The agents' machines: one state on each stack, nothing waiting, an update
// every frame. Beside it the layout and update the stack had before, which
// read the queue, the stack's entry and the exiting list on every update.
struct ListReadingStack
{
    struct Entry
    {
        KyStringFixed<64> m_name;
        IBaseState* m_state;
    };
    struct Indexed
    {
        uint32_t m_hash;
        IBaseState* m_state;
        const char* m_name;
    };

    explicit ListReadingStack(IBaseState* state)
    {
        m_stack.reserve(8);
        m_index.reserve(8);
        m_queue.reserve(8);
        m_exiting.reserve(8);
        m_stack.push_back(Entry{KyStringFixed<64>("idle"), state});
    }

    // Out of line, as the stack's own update is called.
    [[gnu::noinline]] void Update(float dt)
    {
        m_clock += static_cast<double>(dt);
        if (m_enterPending)
        {
            m_enterPending = false;
            m_stack.back().m_state->OnEnter(KyStateStack::kInvalidStateName);
        }
        while (m_queueHead < m_queue.size() && m_clock >= m_queue[m_queueHead].m_dueTime)
            ++m_queueHead; // never reached: nothing is queued
        for (size_t i = m_stack.size(); i-- > 0;)
        {
            if (i >= m_stack.size())
                continue;
            if (IBaseState* state = m_stack[i].m_state)
                state->Tick(dt);
        }
        if (!m_exiting.empty())
            m_exiting.clear(); // never reached: nothing exits
    }

    std::vector<Entry> m_stack;
    std::map<KyStringFixed<64>, IBaseState*, KyNameLess> m_states;
    std::vector<Indexed> m_index;
    std::vector<KyStateStack::Transition> m_queue;
    size_t m_queueHead = 0;
    std::vector<Entry> m_exiting;
    bool m_enterPending = true;
    bool m_open = true;
    double m_clock = 0.0;
    void* m_watcher = nullptr;
    void* m_watcherContext = nullptr;
    uint64_t m_changes = 0;
};

void BM_StateStackLoneUpdateListReading(benchmark::State& state)
{
    std::vector<std::unique_ptr<CountingState>> states;
    std::vector<std::unique_ptr<ListReadingStack>> stacks;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        states.push_back(std::make_unique<CountingState>());
        stacks.push_back(std::make_unique<ListReadingStack>(states.back().get()));
        stacks.back()->Update(0.0f);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (auto& stack : stacks)
            stack->Update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    KyBenchRatio::RecordReference("list reading " + std::to_string(state.range(0)), state, clock);
}
BENCHMARK(BM_StateStackLoneUpdateListReading)->Arg(64)->Arg(4096);

void BM_StateStackLoneUpdate(benchmark::State& state)
{
    std::vector<std::unique_ptr<KyStateStack>> stacks;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        auto stack = std::make_unique<KyStateStack>();
        for (const char* name : kNames)
            stack->AddState(name, new CountingState);
        stack->Update(0.0f);
        stacks.push_back(std::move(stack));
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (auto& stack : stacks)
            stack->Update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    KyBenchRatio::ReportRatio("list reading " + std::to_string(state.range(0)), state, clock);
}
BENCHMARK(BM_StateStackLoneUpdate)->Arg(64)->Arg(4096);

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

// An agent's states, as many as the game's agents register.
const char* const kAgentStates[] = {
    "spawn", "idle", "sniperidle", "death", "run", "jump", "fall", "dive", "land", "shoot", "snipershoot",
    "sniperflee", "shieldguychargetell", "shieldguycharge", "shieldguychargeend", "shieldguymelee",
    "shieldguyalienride", "shieldguyalienridethrow", "frozen", "firefreakout", "flinch", "explodepush", "tumble",
    "juggle", "recover", "dodge", "hopback", "meleeattack", "alienride", "resistride", "faceplant", "getflipped",
    "turn", "assemble", "ride", "parachute", "parachuteshoot", "parachutealienride", "parachuteresistalienride",
    "jetpackspawn", "jetpackidle", "jetpackmove", "jetpackboostmove", "jetpackshoot", "jetpackalienride",
    "jetpackresistalienride"};
// What an agent's states look up in a frame: where to go next, a state asked
// about, a name that is not registered.
const char* const kLookedUp[] = {"idle", "turn", "shoot", "juggle", "death", "ride", "none"};
constexpr int64_t kAgents = 64;

using NameMap = std::map<KyStringFixed<64>, IBaseState*, KyNameLess,
                         KyRecycledAllocator<std::pair<const KyStringFixed<64>, IBaseState*>>>;

void BM_StateStackFindStateInNameMap(benchmark::State& state)
{
    std::vector<std::unique_ptr<CountingState>> owned;
    std::vector<NameMap> maps(kAgents);
    for (NameMap& map : maps)
    {
        for (const char* name : kAgentStates)
        {
            owned.push_back(std::make_unique<CountingState>());
            map.emplace(name, owned.back().get());
        }
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const NameMap& map : maps)
        {
            for (const char* name : kLookedUp)
            {
                auto it = map.find(name);
                benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
            }
        }
    }
    KyBenchRatio::RecordReference("name map", state, clock);
}
BENCHMARK(BM_StateStackFindStateInNameMap);

void BM_StateStackFindState(benchmark::State& state)
{
    std::vector<std::unique_ptr<KyStateStack>> stacks;
    for (int64_t i = 0; i < kAgents; ++i)
    {
        stacks.push_back(std::make_unique<KyStateStack>());
        for (const char* name : kAgentStates)
            stacks.back()->AddState(name, new CountingState);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const auto& stack : stacks)
        {
            for (const char* name : kLookedUp)
                benchmark::DoNotOptimize(stack->FindState(name));
        }
    }
    KyBenchRatio::ReportRatio("name map", state, clock);
}
BENCHMARK(BM_StateStackFindState);

// The top asked about by the names of the lookups above (one of them on top).
std::unique_ptr<KyStateStack> MakeAgentStack()
{
    auto stack = std::make_unique<KyStateStack>();
    for (const char* name : kAgentStates)
        stack->AddState(name, new CountingState);
    stack->PushState("shoot");
    stack->Update(0.0f);
    return stack;
}

void BM_StateStackIsTopStateCompared(benchmark::State& state)
{
    auto stack = MakeAgentStack();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const char* name : kLookedUp)
            benchmark::DoNotOptimize(KyStringUtils::CompareNoCase(stack->GetTopStateName(), name) == 0);
    }
    KyBenchRatio::RecordReference("compared", state, clock);
}
BENCHMARK(BM_StateStackIsTopStateCompared);

void BM_StateStackIsTopStateNames(benchmark::State& state)
{
    auto stack = MakeAgentStack();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const char* name : kLookedUp)
            benchmark::DoNotOptimize(stack->IsTopState(name));
    }
    KyBenchRatio::ReportRatio("compared", state, clock);
}
BENCHMARK(BM_StateStackIsTopStateNames);
} // namespace
