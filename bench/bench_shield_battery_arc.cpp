// The shield battery arc redrawn every post-tick: 33 segment clips of 8
// pixels laid along a 256-pixel line that turns a little each frame. Beside it
// the floor: the same clips given the same kind of placement straight through
// the node setters, without the layout.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "engine/render/KyLayerManager.h"
#include "game/actors/KyShieldBatteryArc.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Times the arc's Draw against setting the same clips' nodes by hand. ArcFixture builds the clips,
// the layers and the arc for both benchmarks, and its End function gives both loops the same
// moving line end. The direct version borrows the segments that the arc created in Setup, records
// its time under "placement" and is registered first, so that Draw can report against it.
constexpr float kLength = 256.0f;

struct ArcFixture
{
    ArcFixture()
    {
        // The clip exported as "arc" and the layers have to be in place before Setup, which is
        // given that name and the layers.
        clips.Init();
        clips.Sprite(1, 1);
        clips.Sprite(2, 1, {{1, "right", 8.0f, 0.0f}});
        clips.Export("arc", 2);
        layers.CreateLayers(3);
        KyShieldBatteryArcData data;
        data.asset = "arc";
        data.maxLength = kLength;
        arc.Setup(data, &layers);
    }
    ~ArcFixture()
    {
        // The arc lets go first, while the layers and the clips it uses still exist.
        arc.Release();
        layers.CreateLayers(0);
        clips.Shutdown();
    }
    static Math::KyVector2 End(int frame)
    {
        // 628 steps of 0.01 radian come to 6.28, just under a full turn, so the wrap to 0 makes no
        // visible jump. Frame 157 gives 1.57, an end near (0.2, 256).
        const float angle = 0.01f * float(frame % 628);
        return Math::KyVector2(kLength * std::cos(angle), kLength * std::sin(angle));
    }

    KyClipTestBuilder clips;
    KyLayerManager layers;
    KyShieldBatteryArc arc;
};

void BM_DirectSegmentPlacement(benchmark::State& state)
{
    ArcFixture fixture;
    const std::vector<KyMovieClipHandle>& segments = fixture.arc.GetSegments();
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const Math::KyVector2 end = ArcFixture::End(frame++);
        // 8 / 256 = 0.03125 of the line per segment: k = 16 lies halfway and k = 32 on the end
        // itself.
        const float step = 8.0f / kLength;
        for (size_t k = 0; k < segments.size(); ++k)
        {
            KyMovieClipObject* node = segments[k].Get();
            node->SetVisible(true);
            node->SetPosition(end.x * step * float(k), end.y * step * float(k));
            node->SetDepth(10);
            // 0.57 is about 0.01 radian in degrees, the angle the line turns per frame.
            node->SetRotation(0.57f * float(frame % 628));
            node->SetScaleX(1.0f);
        }
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("placement", state, clock);
    state.counters["segments"] = double(segments.size());
}
BENCHMARK(BM_DirectSegmentPlacement);

void BM_ShieldBatteryArcDraw(benchmark::State& state)
{
    ArcFixture fixture;
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        fixture.arc.Draw(Math::KyVector2(0.0f, 0.0f), ArcFixture::End(frame++), 10);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::ReportRatio("placement", state, clock);
    state.counters["segments"] = double(fixture.arc.GetSegments().size());
}
BENCHMARK(BM_ShieldBatteryArcDraw);
}  // namespace
