// A world layer's per-tick work: 5,000 display nodes ticked every frame, first
// one after another on the game thread (the reference), then in slices on the
// job threads as the world layers tick when they hold enough children, then
// as the engine runs them, slicing when that has lately been the cheaper way.
// And a layer's churn: a particle's sprite joining and leaving the middle of a
// layer of 2,000 children, beside the reference of the same entries moved in a
// plain array of pointers (what the layer's own array costs at the least);
// and a tick's worth of a pool's churn in a layer of 3,000 particles' nodes
// (48 leave from anywhere, 48 join at the end, the layer ticks), which leaves holes where children left and closes them once
// a tick, beside the reference of the array closed up behind every child
// that leaves; and a pool's churn in the order of a level's tick, the
// children joining at every depth (as particles go in among a level's
// entities, at the depths of what made them) before others leave, where a
// child joining fills the hole nearest its place, left a tick before, beside
// the reference that closes the holes first and moves every entry after the
// place; and depth changes among that churn (as characters change depth as
// they move), where the child moves across the holes to its new place,
// beside the reference that closes the holes first, as depth changes did.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/render/KyLayer.h"

namespace
{
constexpr int kNodes = 5000;

// Stands in for an entity: moves a little each tick and brings its world
// transform and its two parts' up to date, as drawing and gameplay would.
class MovingNode : public KyDisplayNodeObject
{
public:
    explicit MovingNode(int index) : m_phase(float(index) * 0.01f)
    {
        for (int c = 0; c < 2; ++c)
        {
            KyDisplayNodeObject* part = new KyDisplayNodeObject();
            AddChild(part, c);
            part->SetPosition(float(c) * 8.0f, 4.0f);
        }
    }
    void Tick(float dt) override
    {
        m_phase += dt;
        SetPosition(std::sin(m_phase) * 100.0f, std::cos(m_phase * 0.5f) * 50.0f);
        SetRotation(m_phase * 30.0f);
        KyDisplayNodeObject::Tick(dt);
        for (KyDisplayNodeObject* part = GetFirstChild(); part != nullptr; part = part->GetNextSibling())
            benchmark::DoNotOptimize(part->GetWorldPosition());
    }

private:
    float m_phase;
};

// CPU time of every thread of the process: beside the wall clock it shows
// how much work the slices add over the serial walk (waking, waiting and
// cache traffic between the cores), a figure a loaded machine disturbs far
// less than the wall-clock ratio.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void ReportCpuPerTick(benchmark::State& state, double cpuStart)
{
    if (state.iterations() > 0)
        state.counters["process_cpu_us_per_tick"] = (ProcessCpuSeconds() - cpuStart) * 1e6 / double(state.iterations());
}

struct World
{
    // Parallel: the layer's split tick, slicing whenever it may, or (by
    // cost) when slices have lately been the cheaper way.
    explicit World(bool parallel, bool byCost = false) : slicesByCost(KyLayer::AreSlicesByCost())
    {
        KyLayer::SetSlicesByCost(byCost);
        jobs.Initialize(-1);
        jobs.PauseWorkers();
        KyJobThreadManager::SetInstance(&jobs);
        layer = new KyLayer(1);
        layer->SetParallelTick(parallel);
        for (int i = 0; i < kNodes; ++i)
            layer->AddChild(new MovingNode(i), i % 13);
    }
    ~World()
    {
        layer->RemoveAllChildren(true);
        layer = nullptr;
        KyJobThreadManager::SetInstance(nullptr);
        jobs.Shutdown();
        KyLayer::SetSlicesByCost(slicesByCost);
    }
    bool slicesByCost;
    KyJobThreadManager jobs;
    KySmartPointer<KyLayer> layer;
};

void BM_LayerTickSerial(benchmark::State& state)
{
    World world(false);
    const double cpuStart = ProcessCpuSeconds();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.layer->Tick(1.0f / 60.0f);
    KyBenchRatio::RecordReference("serial", state, clock);
    ReportCpuPerTick(state, cpuStart);
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_LayerTickSerial)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The split tick, slicing whenever it may or by cost (then with
// sliced_share: the share of the ticks that sliced).
void TickSplitWorld(benchmark::State& state, bool byCost)
{
    World world(true, byCost);
    const uint64_t slicedBefore = KyLayer::GetSliceTickCount();
    const double cpuStart = ProcessCpuSeconds();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.layer->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("serial", state, clock);
    ReportCpuPerTick(state, cpuStart);
    state.counters["contexts"] = double(world.jobs.GetContextCount());
    if (byCost && state.iterations() > 0)
        state.counters["sliced_share"] = double(KyLayer::GetSliceTickCount() - slicedBefore) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_LayerTickParallelSlices(benchmark::State& state) { TickSplitWorld(state, false); }
BENCHMARK(BM_LayerTickParallelSlices)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The split tick as the engine runs it: the layer slices while slices have
// lately cost its children less than the step in order.
void BM_LayerTickSlicesByCost(benchmark::State& state) { TickSplitWorld(state, true); }
BENCHMARK(BM_LayerTickSlicesByCost)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int kChurnChildren = 2000;
constexpr int32_t kChurnDepth = 7;

void BM_PlainArrayMiddleEraseInsert(benchmark::State& state)
{
    std::vector<void*> entries(kChurnChildren);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = &entries[i];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        void* const entry = entries[kChurnChildren / 2];
        entries.erase(entries.begin() + kChurnChildren / 2);
        entries.insert(entries.begin() + kChurnChildren / 2, entry);
        benchmark::DoNotOptimize(entries.data());
    }
    KyBenchRatio::RecordReference("plain_array", state, clock);
}
BENCHMARK(BM_PlainArrayMiddleEraseInsert);

void BM_LayerMiddleChildLeavesAndRejoins(benchmark::State& state)
{
    KySmartPointer<KyLayer> layer(new KyLayer(1));
    std::vector<KySmartPointer<KyDisplayNodeObject>> nodes;
    for (int i = 0; i < kChurnChildren; ++i)
    {
        nodes.emplace_back(new KyDisplayNodeObject());
        layer->AddChild(nodes.back().Get(), kChurnDepth);
    }
    // The child in the middle of the layer's order.
    KyDisplayNodeObject* const middle = layer->GetChild(kChurnChildren / 2);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        layer->RemoveChild(middle);
        layer->AddChild(middle, kChurnDepth);
    }
    KyBenchRatio::ReportRatio("plain_array", state, clock);
    layer->RemoveAllChildren(true);
}
BENCHMARK(BM_LayerMiddleChildLeavesAndRejoins);

constexpr int kPoolChildren = 3000;
constexpr int kPoolChurn = 48;
constexpr int32_t kPoolDepths = 4;

// A tick's worth of a pool's churn in a layer: the removals' places picked
// the same way for every run.
struct PoolChurn
{
    PoolChurn()
    {
        uint32_t seed = 7;
        for (int i = 0; i < 4096; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            picks.push_back(seed >> 8);
        }
    }
    uint32_t Pick(size_t turn) const { return picks[turn % picks.size()]; }
    std::vector<uint32_t> picks;
};

// A layer of a pool's 3,000 nodes, node i at depthOf(i), inactive so that
// the walk passes them by and the array's work shows; and the children, kept
// beside the layer as a pool keeps its particles.
struct PoolLayer
{
    template <typename DepthOf>
    explicit PoolLayer(DepthOf depthOf) : layer(new KyLayer(1))
    {
        layer->MakeChildRoom(kPoolChildren + kPoolChurn);
        for (int i = 0; i < kPoolChildren; ++i)
        {
            nodes.emplace_back(new KyDisplayNodeObject());
            nodes.back()->SetActive(false);
            layer->AddChild(nodes.back().Get(), depthOf(i));
        }
        for (KyDisplayNodeObject* c = layer->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
            order.push_back(c);
    }
    ~PoolLayer() { layer->RemoveAllChildren(true); }

    // 48 children picked by the churn leave from anywhere, kept in left.
    void LeaveFromAnywhere(const PoolChurn& churn, size_t& turn, std::vector<KyDisplayNodeObject*>& left)
    {
        for (int i = 0; i < kPoolChurn; ++i)
        {
            const size_t at = churn.Pick(turn++) % order.size();
            left.push_back(order[at]);
            order[at] = order.back();
            order.pop_back();
            layer->RemoveChild(left.back());
        }
    }

    KySmartPointer<KyLayer> layer;
    std::vector<KySmartPointer<KyDisplayNodeObject>> nodes;
    std::vector<KyDisplayNodeObject*> order;
};

// 48 of the layer's 3,000 children leave from anywhere and join again at the
// end of the top depth's run (as new particles go in above a level's
// entities), and the layer ticks; closeEach: the array is closed
// up behind every child that leaves (an index asked of the layer closes its
// holes), as the layer's array did before it left holes.
void PoolChurnInALayer(benchmark::State& state, bool closeEach)
{
    const PoolChurn churn;
    PoolLayer pool([](int i) { return int32_t(i % kPoolDepths); });
    KyLayer* const layer = pool.layer.Get();
    std::vector<KyDisplayNodeObject*>& order = pool.order;
    std::vector<KyDisplayNodeObject*> left(kPoolChurn);
    size_t turn = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kPoolChurn; ++i)
        {
            const size_t at = churn.Pick(turn++) % order.size();
            left[size_t(i)] = order[at];
            order[at] = order.back();
            order.pop_back();
            layer->RemoveChild(left[size_t(i)]);
            if (closeEach)
                benchmark::DoNotOptimize(layer->GetChild(0));
        }
        for (int i = 0; i < kPoolChurn; ++i)
        {
            layer->AddChild(left[size_t(i)], kPoolDepths - 1);
            order.push_back(left[size_t(i)]);
        }
        layer->Tick(1.0f / 60.0f);
    }
    if (closeEach)
        KyBenchRatio::RecordReference("closing_each", state, clock);
    else
        KyBenchRatio::ReportRatio("closing_each", state, clock);
}

void BM_PoolChurnInALayer_ClosingBehindEachChild(benchmark::State& state) { PoolChurnInALayer(state, true); }
BENCHMARK(BM_PoolChurnInALayer_ClosingBehindEachChild);

void BM_PoolChurnInALayer(benchmark::State& state) { PoolChurnInALayer(state, false); }
BENCHMARK(BM_PoolChurnInALayer);

constexpr int32_t kAnyDepths = 16;

// 48 of the layer's 3,000 children, of 16 depths, join again at a depth
// picked among all of them, 48 leave from anywhere, and the layer ticks (as
// a pool's new objects are made before the tick's finished ones leave, the
// joins fill the holes left a tick before); closeFirst: the layer's holes
// are closed before each join (an index asked of the layer closes them), so
// that the child goes in by moving every entry after its place, as joins
// did before they filled the nearest hole.
void PoolChurnAtAnyDepth(benchmark::State& state, bool closeFirst)
{
    const PoolChurn churn;
    PoolLayer pool([&churn](int i) { return int32_t(churn.Pick(size_t(i)) % kAnyDepths); });
    KyLayer* const layer = pool.layer.Get();
    std::vector<KyDisplayNodeObject*>& order = pool.order;
    size_t turn = 0;
    std::vector<KyDisplayNodeObject*> left;
    pool.LeaveFromAnywhere(churn, turn, left);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyDisplayNodeObject* node : left)
        {
            if (closeFirst)
                benchmark::DoNotOptimize(layer->GetChild(0));
            layer->AddChild(node, int32_t(churn.Pick(turn++) % kAnyDepths));
            order.push_back(node);
        }
        left.clear();
        pool.LeaveFromAnywhere(churn, turn, left);
        layer->Tick(1.0f / 60.0f);
    }
    if (closeFirst)
        KyBenchRatio::RecordReference("closing_first", state, clock);
    else
        KyBenchRatio::ReportRatio("closing_first", state, clock);
}

void BM_PoolChurnAtAnyDepth_ClosingFirst(benchmark::State& state) { PoolChurnAtAnyDepth(state, true); }
BENCHMARK(BM_PoolChurnAtAnyDepth_ClosingFirst);

void BM_PoolChurnAtAnyDepth(benchmark::State& state) { PoolChurnAtAnyDepth(state, false); }
BENCHMARK(BM_PoolChurnAtAnyDepth);

constexpr int kDepthChanges = 8;

// Of the layer's 3,000 children of 16 depths, 48 leave from anywhere, 8 of
// those still in it change depth by one up or down, and the 48 join again at any
// depth (filling the holes); closeFirst: the holes are closed before each
// depth change (an index asked of the layer closes them), as depth changes
// did before they moved the child across the holes.
void DepthChangesAmongChurn(benchmark::State& state, bool closeFirst)
{
    const PoolChurn churn;
    PoolLayer pool([&churn](int i) { return int32_t(churn.Pick(size_t(i)) % kAnyDepths); });
    KyLayer* const layer = pool.layer.Get();
    std::vector<KyDisplayNodeObject*>& order = pool.order;
    std::vector<KyDisplayNodeObject*> left;
    size_t turn = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        pool.LeaveFromAnywhere(churn, turn, left);
        for (int i = 0; i < kDepthChanges; ++i)
        {
            KyDisplayNodeObject* const node = order[churn.Pick(turn++) % order.size()];
            if (closeFirst)
                benchmark::DoNotOptimize(layer->GetChild(0));
            const int32_t depth = node->GetDepth();
            node->SetDepth(churn.Pick(turn++) % 2 == 0 ? depth + 1 : depth - 1);
        }
        for (KyDisplayNodeObject* node : left)
        {
            layer->AddChild(node, int32_t(churn.Pick(turn++) % kAnyDepths));
            order.push_back(node);
        }
        left.clear();
    }
    if (closeFirst)
        KyBenchRatio::RecordReference("depth_closing_first", state, clock);
    else
        KyBenchRatio::ReportRatio("depth_closing_first", state, clock);
}

void BM_DepthChangesAmongChurn_ClosingFirst(benchmark::State& state) { DepthChangesAmongChurn(state, true); }
BENCHMARK(BM_DepthChangesAmongChurn_ClosingFirst);

void BM_DepthChangesAmongChurn(benchmark::State& state) { DepthChangesAmongChurn(state, false); }
BENCHMARK(BM_DepthChangesAmongChurn);
}  // namespace
