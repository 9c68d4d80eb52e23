// Per-entity math: display-tree matrix products and inverses, point transforms,
// bounds growth and the 2-D vector steps of movement code.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KyPolygonUtils.h"
#include "engine/core/KyVector2.h"

namespace
{
using Math::KyAABB;
using Math::KyMatrix44;
using Math::KyVector2;
using Math::KyVector3;

// Times small math operations in isolation, each benchmark preparing its own inputs before the
// loop and sharing no state with the others. SampleTransform turns a seed into a repeatable matrix
// for the multiply, inverse and point benchmarks. Results go to DoNotOptimize so that the compiler
// cannot drop the work. The loops over 256 elements also report items processed, which gives a
// rate per element.
KyMatrix44 SampleTransform(float seed)
{
    KyMatrix44 m;
    m.MakeTransform2D(KyVector2(seed * 3.0f, -seed), KyVector2(1.5f, 0.75f), seed * 0.1f);
    return m;
}

void BM_MatrixMultiply(benchmark::State& state)
{
    const KyMatrix44 parent = SampleTransform(1.0f);
    const KyMatrix44 local = SampleTransform(2.0f);
    KyMatrix44 world;
    for (auto _ : state)
    {
        // The product is written to the first argument, so world is overwritten on each pass while
        // both inputs stay constant.
        local.Multiply(world, parent);
        benchmark::DoNotOptimize(world);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state)
{
    const KyMatrix44 source = SampleTransform(3.0f);
    for (auto _ : state)
    {
        KyMatrix44 m = source;
        // Marking the fresh copy as used before the call keeps the compiler from working out the
        // inverse of a known matrix ahead of time.
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.Inverse());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_MatrixMakeTransform2D(benchmark::State& state)
{
    KyMatrix44 m;
    float angle = 0.0f;
    for (auto _ : state)
    {
        m.MakeTransform2D(KyVector2(10.0f, 20.0f), KyVector2(2.0f, 2.0f), angle);
        // A changing angle keeps the call from being treated as a constant expression.
        angle += 0.001f;
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MatrixMakeTransform2D);

void BM_MatrixTransformPoints(benchmark::State& state)
{
    const KyMatrix44 m = SampleTransform(4.0f);
    std::vector<KyVector3> points(256);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = KyVector3(float(i), float(i) * 0.5f, 0.0f);
    for (auto _ : state)
    {
        // Results are written back in place, so each pass transforms the output of the one before.
        for (KyVector3& p : points)
            p = m.TransformPoint(p);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_MatrixTransformPoints);

void BM_AABBAddPointAndMerge(benchmark::State& state)
{
    std::vector<KyVector2> points(256);
    // The points cover -8 to 8 by -6 to 6; for example, i = 20 gives (3 - 8, 7 - 6) = (-5, 1).
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = KyVector2(float(i % 17) - 8.0f, float(i % 13) - 6.0f);
    const KyAABB other(-3.0f, -3.0f, 12.0f, 2.0f);
    for (auto _ : state)
    {
        // A new box per pass makes the points grow it again; a box kept from the last pass would
        // already contain them all.
        KyAABB box;
        for (const KyVector2& p : points)
            box.AddPoint(p);
        box.Merge(other);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_AABBAddPointAndMerge);

void BM_AABBIntersects(benchmark::State& state)
{
    std::vector<KyAABB> boxes;
    // The 4 by 2 boxes are spread so that some meet the view and some miss: i = 10 gives (10, 3)
    // to (14, 5), inside it, while i = 0 ends at x = 4, left of its edge at 8.
    for (int i = 0; i < 256; ++i)
        boxes.emplace_back(float(i % 31), float(i % 7), float(i % 31) + 4.0f, float(i % 7) + 2.0f);
    const KyAABB view(8.0f, 1.0f, 20.0f, 5.0f);
    for (auto _ : state)
    {
        int hits = 0;
        for (const KyAABB& box : boxes)
            hits += view.Intersects(box) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(boxes.size()));
}
BENCHMARK(BM_AABBIntersects);

void BM_Vector2Normalize(benchmark::State& state)
{
    KyVector2 v(3.0f, 4.0f);
    for (auto _ : state)
    {
        // Normalizing a copy leaves v to grow slowly from length 5, and its y of 4 keeps it from
        // ever being zero.
        KyVector2 w = v;
        benchmark::DoNotOptimize(w.Normalize());
        benchmark::DoNotOptimize(w);
        v.x += 0.001f;
    }
}
BENCHMARK(BM_Vector2Normalize);

void BM_Vector2MoveTowards(benchmark::State& state)
{
    const KyVector2 target(1000.0f, -500.0f);
    KyVector2 position;
    for (auto _ : state)
    {
        // The position carries over between passes, and a true result puts it back to the default
        // vector to begin another walk.
        if (position.MoveTowards(target, 0.5f))
            position = KyVector2();
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_Vector2MoveTowards);

void BM_Vector2RotateAndAngle(benchmark::State& state)
{
    KyVector2 v(1.0f, 0.0f);
    for (auto _ : state)
    {
        v.Rotate(1.5f);
        benchmark::DoNotOptimize(v.GetAngleDegrees());
    }
}
BENCHMARK(BM_Vector2RotateAndAngle);

void BM_PolygonContainsPoint(benchmark::State& state)
{
    // A concave U shape: the notch lies between x = 1 and x = 2 above y = 1. The count of 8 passed
    // below must match this array.
    const KyVector2 corners[] = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    KyVector2 point(0.1f, 0.1f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(KyPolygonUtils::ContainsPoint(corners, 8, point));
        // The point slides along y = 0.1, under the notch, until one test falls just past the
        // right edge at 3, then returns to 0.1.
        point.x = point.x > 3.0f ? 0.1f : point.x + 0.01f;
    }
}
BENCHMARK(BM_PolygonContainsPoint);
}  // namespace
