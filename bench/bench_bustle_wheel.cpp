// The Bustletron wheel's spine: one update of a 16-segment chain swaying
// under a changing impulse (16 solver passes, each turning every segment
// toward the target and rebuilding the chain, then the inertia step), and the
// placements of its clips. Beside it the reference does the least any such
// solver must: 16 passes that set each of the 16 segments from an angle
// (one sine and cosine a segment), with no limits or target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/actors/bosses/KyBustleWheelSpine.h"
#include "KyBenchRatio.h"

namespace
{
constexpr int kSegments = 16;
constexpr float kDt = 1.0f / 60.0f;

KyBustleWheelSpine MakeSpine()
{
    KyBustleWheelSpine spine(16, kSegments);
    for (int i = 0; i < kSegments; ++i)
        spine.AddSegment({0.0f, -0.5f}, float(i % 3) * 4.0f - 4.0f, -20.0f, 20.0f, 0.5f);
    return spine;
}

void BM_SpineReference(benchmark::State& state)
{
    float angles[kSegments];
    float x[kSegments];
    float y[kSegments];
    for (int i = 0; i < kSegments; ++i)
        angles[i] = -90.0f + float(i);
    KyBenchRatio::LoopClock clock;
    int tick = 0;
    for (auto _ : state)
    {
        for (int pass = 0; pass < 16; ++pass)
        {
            float bx = 0.0f;
            float by = 0.0f;
            for (int i = 0; i < kSegments; ++i)
            {
                const float radians = (angles[i] + float(tick & 7)) * 0.017453292f;
                bx += 0.5f * std::cos(radians);
                by += 0.5f * std::sin(radians);
                x[i] = bx;
                y[i] = by;
            }
        }
        ++tick;
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    KyBenchRatio::RecordReference("16 segments set 16 times", state, clock);
}
BENCHMARK(BM_SpineReference);

void BM_SpineUpdate16(benchmark::State& state)
{
    KyBustleWheelSpine spine = MakeSpine();
    std::vector<KyBustleWheelSpine::Placement> placements;
    KyBenchRatio::LoopClock clock;
    int tick = 0;
    for (auto _ : state)
    {
        // The wheel speeds up and slows down: the impulse swings both ways.
        spine.AddImpulse((tick & 32) != 0 ? 40.0f : -40.0f);
        spine.Update(kDt);
        spine.GetPlacements(placements);
        ++tick;
        benchmark::DoNotOptimize(placements.data());
    }
    KyBenchRatio::ReportRatio("16 segments set 16 times", state, clock);
}
BENCHMARK(BM_SpineUpdate16);
}  // namespace
