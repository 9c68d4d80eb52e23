#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/KyBenchNullRenderer.h"
#include "engine/render/PlatformRenderContext.h"

namespace
{
// One frame of N sprites under one state: the quads join into strips of 6000
// vertices, each drawn by one device call.
void BM_BatchQuadsPerFrame(benchmark::State& state)
{
    KyBenchNullRenderer null("shaders/VertexGeneric.xvu");
    PlatformRenderContext* context = null.renderer->GetPlatformContext();
    const int64_t quads = state.range(0);
    // One frame around all iterations: the frame's clears are not what is measured.
    null.renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < quads; ++i)
        {
            const float x = float(i % 64) * 20.0f;
            const float y = float(i / 64) * 20.0f;
            context->DrawQuad({x, y, 0}, {x + 16, y, 0}, {x + 16, y + 16, 0}, {x, y + 16, 0}, {0, 0}, {1, 0}, {1, 1},
                              {0, 1});
        }
        context->FlushBatch();
    }
    null.renderer->EndFrame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_BatchQuadsPerFrame)->Arg(1000)->Arg(10000);

// Reference: writing the same vertices straight into an array, no state checks.
void BM_RawVertexCopy(benchmark::State& state)
{
    const int64_t quads = state.range(0);
    std::vector<PlatformRenderContext::BatchVertex> vertices(size_t(quads) * 6);
    for (auto _ : state)
    {
        size_t n = 0;
        for (int64_t i = 0; i < quads; ++i)
        {
            const float x = float(i % 64) * 20.0f;
            const float y = float(i / 64) * 20.0f;
            const PlatformRenderContext::BatchVertex corner[4] = {{x, y, 100, ~0u, 0, 0, 0x80808080u},
                                                                 {x + 16, y, 100, ~0u, 1, 0, 0x80808080u},
                                                                 {x, y + 16, 100, ~0u, 0, 1, 0x80808080u},
                                                                 {x + 16, y + 16, 100, ~0u, 1, 1, 0x80808080u}};
            std::memcpy(&vertices[n], corner, sizeof(corner));
            n += 4;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_RawVertexCopy)->Arg(1000)->Arg(10000);
}  // namespace
