// The display tree's walk of a layer's children at a tick: 2,000 nodes
// scattered over the heap (as a level's entities and particles lie), ticked
// by the layer, whose walk takes no reference on the children (a child that
// leaves in its turn is held by its removal) and names the next one without
// one either; beside the reference walks that held the next child too (a
// reference taken on the next node before the current one ticks) and that
// held each ticking child. And a layer of moving particles, whose ticks
// leave the world transforms to their readers, beside the reference whose
// ticks make them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchReferencePaths.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyLayer.h"

namespace
{
constexpr int kChildren = 2000;

// A node that does a little of its own each tick, as an entity's would.
class CountingNode final : public KyDisplayNodeObject
{
public:
    void Tick(float) override { ++m_ticks; }
    int m_ticks = 0;
};

struct ScatteredLayer
{
    ScatteredLayer() : layer(new KyLayer(0))
    {
        // Blocks between the nodes, so that they lie apart as the heap puts
        // a level's nodes.
        for (int i = 0; i < kChildren; ++i)
        {
            gaps.emplace_back(new char[256 + (i * 97) % 512]);
            KyDisplayNodeObject* node = new CountingNode();
            layer->AddChild(node, i % 7);
        }
    }
    ~ScatteredLayer() { layer->RemoveAllChildren(false); }
    KySmartPointer<KyLayer> layer;
    std::vector<std::unique_ptr<char[]>> gaps;
};

void BM_LayerWalk_HoldingTheNextChild(benchmark::State& state)
{
    ScatteredLayer scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KySmartPointer<KyDisplayNodeObject> child(scene.layer->GetFirstChild());
        while (child)
        {
            KySmartPointer<KyDisplayNodeObject> next(child->GetNextSibling());
            __builtin_prefetch(next.Get());
            if (child->IsActive())
                child->Tick(1.0f / 60.0f);
            child = std::move(next);
        }
    }
    KyBenchRatio::RecordReference("layer_walk", state, clock);
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_LayerWalk_HoldingTheNextChild);

void BM_LayerWalk_HoldingTheTickingChild(benchmark::State& state)
{
    ScatteredLayer scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyDisplayNodeObject* child = scene.layer->GetFirstChild();
        while (child != nullptr)
        {
            KyDisplayNodeObject* next = child->GetNextSibling();
            __builtin_prefetch(next);
            if (child->IsActive())
            {
                const KySmartPointer<KyDisplayNodeObject> hold(child);
                child->Tick(1.0f / 60.0f);
            }
            child = next;
        }
    }
    KyBenchRatio::RecordReference("layer_walk_holding_each", state, clock);
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_LayerWalk_HoldingTheTickingChild);

void BM_LayerWalk(benchmark::State& state)
{
    ScatteredLayer scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        scene.layer->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("layer_walk", state, clock);
    KyBenchRatio::ReportRatio("layer_walk_holding_each", state, clock, "vs_holding_each");
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_LayerWalk);

// A layer's tick in a fight: 1,500 entities scattered over the heap, each
// with two parts (the second turned), two in three moved since the last tick
// and one in four of those turned as well, so that most of the nodes walked
// have a world transform to compute (the parts through their moved parent).
// The nodes take some 1.8 MB, more than a core's own cache holds, as a
// level's entities, their clips and particles do. The reference ticks the
// same layer with its walk following the links alone.
struct MovingEntities
{
    static constexpr int kEntities = 1500;
    explicit MovingEntities(bool fetchAhead)
        : layer(fetchAhead ? new KyLayer(0) : new KyBenchReferencePaths::KyLayerFetchingNothingAhead(0))
    {
        for (int i = 0; i < kEntities; ++i)
        {
            gaps.emplace_back(new char[256 + (i * 97) % 512]);
            KyDisplayNodeObject* entity = new KyDisplayNodeObject();
            layer->AddChild(entity, i % 7);
            entity->SetPosition(float(i), float(i % 13));
            entities.push_back(entity);
            for (int p = 0; p < 2; ++p)
            {
                gaps.emplace_back(new char[128 + (i * 31 + p * 57) % 256]);
                KyDisplayNodeObject* part = new KyDisplayNodeObject();
                entity->AddChild(part, p);
                part->SetPosition(4.0f * float(p), -2.0f);
                part->SetRotation(p == 1 ? 30.0f : 0.0f);
            }
        }
        layer->Tick(1.0f / 60.0f);
    }
    ~MovingEntities()
    {
        for (KyDisplayNodeObject* entity : entities)
            entity->RemoveAllChildren(false);
        layer->RemoveAllChildren(false);
    }
    void Step()
    {
        ++frame;
        for (int i = 0; i < kEntities; ++i)
        {
            if ((i + frame) % 3 == 0)
                continue;
            KyDisplayNodeObject* entity = entities[size_t(i)];
            entity->SetPosition(entity->GetPosition().x + 0.5f, entity->GetPosition().y);
            if (i % 4 == 0)
                entity->SetRotation(float((i + frame) % 360));
        }
        layer->Tick(1.0f / 60.0f);
    }
    KySmartPointer<KyLayer> layer;
    std::vector<KyDisplayNodeObject*> entities;
    std::vector<std::unique_ptr<char[]>> gaps;
    int frame = 0;
};

void MovingEntitiesRow(benchmark::State& state, bool fetchAhead)
{
    MovingEntities scene(fetchAhead);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        scene.Step();
    if (fetchAhead)
        KyBenchRatio::ReportRatio("moving_entities", state, clock);
    else
        KyBenchRatio::RecordReference("moving_entities", state, clock);
    state.SetItemsProcessed(state.iterations() * MovingEntities::kEntities * 3);
}

void BM_LayerOfMovingEntities_LinksAlone(benchmark::State& state) { MovingEntitiesRow(state, false); }
BENCHMARK(BM_LayerOfMovingEntities_LinksAlone);

void BM_LayerOfMovingEntities(benchmark::State& state) { MovingEntitiesRow(state, true); }
BENCHMARK(BM_LayerOfMovingEntities);

// A layer's tick of the particles of a fight: 6,000 clip-sized leaves
// scattered over the heap, each moved by its particle's pass (in the pool's
// order, away from the layer's walk) and then ticked by the layer. A tick
// leaves the world transforms to whoever reads them (no one here, as no one
// reads a particle's before drawing); the reference's leaves make theirs at
// each tick, as every tick did before.
class ClipSizedLeaf : public KyDisplayNodeObject
{
    char m_clipFields[160] = {};
};

class LeafMakingItsWorldAtTick final : public ClipSizedLeaf
{
public:
    void Tick(float dt) override
    {
        UpdateTransform();
        KyDisplayNodeObject::Tick(dt);
    }
};

template <typename Leaf>
struct MovingParticles
{
    static constexpr int kParticles = 6000;
    MovingParticles() : layer(new KyLayer(0))
    {
        for (int i = 0; i < kParticles; ++i)
        {
            gaps.emplace_back(new char[64 + (i * 97) % 384]);
            KyDisplayNodeObject* leaf = new Leaf();
            layer->AddChild(leaf, 0);
            leaf->SetPosition(float(i), float(i % 13));
            leaves.push_back(leaf);
        }
        layer->Tick(1.0f / 60.0f);
    }
    ~MovingParticles() { layer->RemoveAllChildren(false); }
    void Step()
    {
        // As a particle's pass does: the node moved, and its parent read to
        // tell whether it is still in its layer.
        for (KyDisplayNodeObject* leaf : leaves)
        {
            leaf->SetPosition(leaf->GetPosition().x + 0.25f, leaf->GetPosition().y - 0.5f);
            benchmark::DoNotOptimize(leaf->GetParent());
        }
        layer->Tick(1.0f / 60.0f);
    }
    KySmartPointer<KyLayer> layer;
    std::vector<KyDisplayNodeObject*> leaves;
    std::vector<std::unique_ptr<char[]>> gaps;
};

template <typename Leaf>
void MovingParticlesRow(benchmark::State& state, bool reference)
{
    MovingParticles<Leaf> scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        scene.Step();
    if (reference)
        KyBenchRatio::RecordReference("moving_particles", state, clock);
    else
        KyBenchRatio::ReportRatio("moving_particles", state, clock);
    state.SetItemsProcessed(state.iterations() * MovingParticles<Leaf>::kParticles);
}

void BM_LayerOfMovingParticles_WorldMadeAtTick(benchmark::State& state)
{
    MovingParticlesRow<LeafMakingItsWorldAtTick>(state, true);
}
BENCHMARK(BM_LayerOfMovingParticles_WorldMadeAtTick);

void BM_LayerOfMovingParticles(benchmark::State& state) { MovingParticlesRow<ClipSizedLeaf>(state, false); }
BENCHMARK(BM_LayerOfMovingParticles);
}  // namespace
