// The display tree's per-frame work: every entity moves, ticks and is drawn
// through its node each frame, and siblings are re-sorted when depths change;
// and a tick of entities that stand still, told the values they hold, beside
// the reference that marks their subtrees moved as the setters did. The world
// matrices of a tree's moved entities and their parts (a turn each, its parts
// unturned) made with the turn product, beside the reference that made each
// as the update did before: the node's own matrix copied in, then the full
// 3x3 product with the parent's. A tick of a tree whose parts all turn,
// beside the reference that makes every part's turn as a matrix, as each
// update did before the matrices were made only when read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyRotationMatrix.h"

namespace
{
// A layer-like root with `entities` children of four children each.
struct Tree
{
    explicit Tree(int entities)
    {
        root = new KyDisplayNodeObject();
        for (int i = 0; i < entities; ++i)
        {
            KyDisplayNodeObject* entity = new KyDisplayNodeObject();
            root->AddChild(entity, i % 7);
            entity->SetPosition(static_cast<float>(i), 0.0f);
            entity->SetRotation(static_cast<float>(i % 360));
            this->entities.push_back(entity);
            for (int c = 0; c < 4; ++c)
            {
                KyDisplayNodeObject* part = new KyDisplayNodeObject();
                entity->AddChild(part, c);
                part->SetPosition(static_cast<float>(c) * 8.0f, 4.0f);
                leaves.push_back(part);
            }
        }
        root->Tick(0.0f);
    }
    ~Tree() { root->RemoveAllChildren(true); }

    KySmartPointer<KyDisplayNodeObject> root;
    std::vector<KyDisplayNodeObject*> entities;
    std::vector<KyDisplayNodeObject*> leaves;
};

// Move every entity, then read every part's world position.
void BM_MoveAndUpdateTransforms(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)));
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset += 1.0f;
        for (KyDisplayNodeObject* entity : tree.entities)
        {
            entity->SetPosition(offset, offset * 0.5f);
            entity->SetRotation(offset);
        }
        for (KyDisplayNodeObject* leaf : tree.leaves)
            benchmark::DoNotOptimize(leaf->GetWorldPosition());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.leaves.size() + tree.entities.size()));
}
BENCHMARK(BM_MoveAndUpdateTransforms)->Arg(256)->Arg(2048);

// The world matrices of the entities of a layer (each turned by its own
// angle, the layer unturned) and of their four unturned parts each, the
// matrices as the nodes keep them.
struct WorldMatrices
{
    explicit WorldMatrices(int entities)
        : layer(1), own(size_t(entities)), world(size_t(entities)), partOwn(size_t(entities) * 4),
          parts(size_t(entities) * 4)
    {
        KyRotationMatrix::Build(0.0f, layer[0].m);
        for (int i = 0; i < entities; ++i)
            KyRotationMatrix::Build(float(i % 360) + 0.5f, own[size_t(i)].m);
        for (Matrix& part : partOwn)
            KyRotationMatrix::Build(0.0f, part.m);
    }
    template <void (*Product)(const KyRotationMatrix::Matrix3&, const KyRotationMatrix::Matrix3&,
                              KyRotationMatrix::Matrix3&)>
    void Update(bool copyFirst)
    {
        for (size_t i = 0; i < own.size(); ++i)
        {
            if (copyFirst)
                KyRotationMatrix::Copy(world[i].m, own[i].m);
            Product(own[i].m, layer[0].m, world[i].m);
            for (size_t p = i * 4; p < i * 4 + 4; ++p)
            {
                if (copyFirst)
                    KyRotationMatrix::Copy(parts[p].m, partOwn[p].m);
                Product(partOwn[p].m, world[i].m, parts[p].m);
            }
        }
        benchmark::ClobberMemory();
    }

    struct Matrix
    {
        KyRotationMatrix::Matrix3 m;
    };
    std::vector<Matrix> layer, own, world, partOwn, parts;
};

// The reference (the full product after the copy) records its time; the
// turn product reports against it.
void WorldMatricesRow(benchmark::State& state, bool reference)
{
    WorldMatrices matrices(int(state.range(0)));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        if (reference)
            matrices.Update<&KyRotationMatrix::MultiplyGeneral>(true);
        else
            matrices.Update<&KyRotationMatrix::Multiply>(false);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
    const std::string name = "world_matrices_" + std::to_string(state.range(0));
    if (reference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_WorldMatrices_FullProduct(benchmark::State& state) { WorldMatricesRow(state, true); }
BENCHMARK(BM_WorldMatrices_FullProduct)->Arg(256)->Arg(2048);

void BM_WorldMatrices(benchmark::State& state) { WorldMatricesRow(state, false); }
BENCHMARK(BM_WorldMatrices)->Arg(256)->Arg(2048);

// One game tick of the whole tree: previous transforms kept, children walked.
void BM_TickTree(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)));
    for (auto _ : state)
        tree.root->Tick(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * int64_t(tree.leaves.size() + tree.entities.size()));
}
BENCHMARK(BM_TickTree)->Arg(256)->Arg(2048);

// A tick of a level whose entities stand still: each is told the position
// and turn it holds, then the tree ticks and every part's world position is
// read. The reference marks each entity's subtree moved as well (as the
// setters did when told the values the node held: a parent set again marks
// the same), so that its parts' transforms are computed again.
void StandingEntities(benchmark::State& state, bool markMoved)
{
    Tree tree(static_cast<int>(state.range(0)));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyDisplayNodeObject* entity : tree.entities)
        {
            entity->SetPosition(entity->GetPosition().x, entity->GetPosition().y);
            entity->SetRotation(entity->GetRotation());
            if (markMoved)
                entity->SetParent(entity->GetParent());
        }
        tree.root->Tick(1.0f / 60.0f);
        for (KyDisplayNodeObject* leaf : tree.leaves)
            benchmark::DoNotOptimize(leaf->GetWorldPosition());
    }
    const std::string name = "standing_" + std::to_string(state.range(0));
    if (markMoved)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(tree.leaves.size() + tree.entities.size()));
}

void BM_StandingEntities_MarkedAsMoved(benchmark::State& state) { StandingEntities(state, true); }
BENCHMARK(BM_StandingEntities_MarkedAsMoved)->Arg(256)->Arg(2048);

void BM_StandingEntities(benchmark::State& state) { StandingEntities(state, false); }
BENCHMARK(BM_StandingEntities)->Arg(256)->Arg(2048);

// The frame between two ticks: every part's interpolated transform.
void BM_InterpolatedTransforms(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)));
    for (KyDisplayNodeObject* entity : tree.entities)
        entity->SetPosition(entity->GetPosition().x + 10.0f, 3.0f);
    float factor = 0.0f;
    for (auto _ : state)
    {
        factor = factor >= 0.9f ? 0.05f : factor + 0.1f;
        for (KyDisplayNodeObject* leaf : tree.leaves)
            leaf->UpdateInterpolatedTransform(factor);
        benchmark::DoNotOptimize(tree.leaves.back()->GetInterpolatedPosition());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.leaves.size()));
}
BENCHMARK(BM_InterpolatedTransforms)->Arg(256)->Arg(2048);

// A tick of a tree whose parts all turn (as particles and a clip's parts
// do): each part is given a new angle and the tree ticks. The turns are made
// as matrices only when something reads them, and no part has children or
// is taken to the world here; the reference takes each part's origin to the
// world after the tick, which makes every part's matrix as each update did
// before (its sine and cosine, the product with its entity's).
void TurningParts(benchmark::State& state, bool makeTurns)
{
    Tree tree(static_cast<int>(state.range(0)));
    float angle = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        angle += 1.0f;
        for (size_t i = 0; i < tree.leaves.size(); ++i)
            tree.leaves[i]->SetRotation(angle + float(i % 90));
        tree.root->Tick(1.0f / 60.0f);
        if (makeTurns)
            for (KyDisplayNodeObject* leaf : tree.leaves)
                benchmark::DoNotOptimize(leaf->LocalToWorld(Math::KyVector3()));
    }
    const std::string name = "turning_parts_" + std::to_string(state.range(0));
    if (makeTurns)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(tree.leaves.size()));
}

void BM_TurningParts_TurnsMadeAtEachUpdate(benchmark::State& state) { TurningParts(state, true); }
BENCHMARK(BM_TurningParts_TurnsMadeAtEachUpdate)->Arg(256)->Arg(2048);

void BM_TurningParts(benchmark::State& state) { TurningParts(state, false); }
BENCHMARK(BM_TurningParts)->Arg(256)->Arg(2048);

// A full re-sort of shuffled sibling depths (insertion sort up to 32, merge
// sort above, heap scratch beyond 1,024).
void BM_SortShuffledChildren(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    KySmartPointer<KyDisplayNodeObject> root(new KyDisplayNodeObject());
    std::vector<KyDisplayNodeObject*> children;
    for (int i = 0; i < count; ++i)
    {
        children.push_back(new KyDisplayNodeObject());
        root->AddChild(children.back(), 0);
    }
    uint32_t random = 1;
    for (auto _ : state)
    {
        for (KyDisplayNodeObject* child : children)
        {
            random = random * 1664525u + 1013904223u;
            child->SetDepth(static_cast<int32_t>(random >> 20));
        }
        root->SortChildrenIfNeeded();
    }
    state.SetItemsProcessed(state.iterations() * count);
    root->RemoveAllChildren(true);
}
BENCHMARK(BM_SortShuffledChildren)->Arg(16)->Arg(256)->Arg(1024)->Arg(8192);

// The common case: a re-sort flagged by adds or depth writes with the order intact.
void BM_SortOrderedChildren(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    KySmartPointer<KyDisplayNodeObject> root(new KyDisplayNodeObject());
    for (int i = 0; i < count; ++i)
        root->AddChild(new KyDisplayNodeObject(), i);
    KyDisplayNodeObject* last = root->GetLastChild();
    int32_t depth = count;
    for (auto _ : state)
    {
        last->SetDepth(++depth);
        root->SortChildrenIfNeeded();
    }
    state.SetItemsProcessed(state.iterations() * count);
    root->RemoveAllChildren(true);
}
BENCHMARK(BM_SortOrderedChildren)->Arg(256)->Arg(1024);
}  // namespace
