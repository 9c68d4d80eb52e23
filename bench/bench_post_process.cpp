// A frame's fixed cost in the post-process chain on OpenGL (on a machine
// without a GPU, Mesa's llvmpipe draws the pixels): the layers of a 1280 x 720
// frame (an opaque sky over the whole screen and forty sprites) drawn between
// the chain's BeginLayers and EndLayers, then presented. The reference keeps
// the layers in the chain's main target and combines it onto the screen, as
// every frame did before (a pass that cannot say it leaves the image keeps
// the copy); the path draws them straight into the back buffer, as the chain
// does when nothing would change their image. Each frame is read back one
// pixel after its present, so that the rows include the drawing. Skipped
// where no OpenGL 3.3 device can be made.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/KyBenchGLRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyPostProcessPass.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformTexture.h"
#include "platform/gfx/PlatformGfxDevice.h"

namespace
{
constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;
constexpr int kSprites = 40;

// Gives its input back without saying beforehand that it will.
class KeepsTheCopy : public KyPostProcessPass
{
public:
    KeepsTheCopy() : KyPostProcessPass(-1, -1) {}
    KyPostProcessPassResult Render(KyPostProcessManager*, KyRenderer*, KyRenderContext*,
                                   const KyPostProcessPassResult& input) override
    {
        return input;
    }
};

void DrawFrame(benchmark::State& state, bool copied, const char* reference)
{
    auto gl = std::make_unique<KyBenchGLRenderer>("shaders/PixelFinalCombine.xpu", "bench_post_process");
    if (gl->renderer == nullptr)
    {
        state.SkipWithError(gl->error.c_str());
        for (auto _ : state)
        {
        }
        return;
    }
    PlatformRenderer* renderer = gl->renderer.get();
    PlatformRenderContext* context = renderer->GetPlatformContext();
    KyPostProcessManager* chain = renderer->GetPostProcessManager();
    KySmartPointer<PlatformTexture> sky = new PlatformTexture(1, 1);
    const uint8_t skyTexel[4] = {90, 40, 20, 255};
    sky->CreateTexture2d(skyTexel);
    KySmartPointer<PlatformTexture> sprite = new PlatformTexture(2, 2);
    const uint8_t spriteTexels[16] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    sprite->CreateTexture2d(spriteTexels);
    KeepsTheCopy keep;
    if (copied)
        chain->AddPass(&keep, 30);
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    uint32_t pixel = 0;
    const PlatformGfxRect corner{0, 0, 1, 1};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        chain->BeginFrame(renderer);
        chain->BeginLayers(renderer);
        context->SetTexture(0, sky.Get());
        context->DrawQuad({0, 0, 0}, {kWidth, 0, 0}, {kWidth, kHeight, 0}, {0, kHeight, 0}, {0, 0}, {1, 0}, {1, 1},
                          {0, 1});
        context->SetTexture(0, sprite.Get());
        for (int i = 0; i < kSprites; ++i)
        {
            const float x = float(i % 10) * 120.0f + 20.0f;
            const float y = float(i / 10) * 160.0f + 40.0f;
            context->DrawQuad({x, y, 0}, {x + 96, y, 0}, {x + 96, y + 128, 0}, {x, y + 128, 0}, {0, 0}, {1, 0},
                              {1, 1}, {0, 1});
        }
        if (chain->HasBegun())
            chain->EndLayers(renderer);
        chain->EndFrame(renderer);
        renderer->SwapBuffers(1.0f / 60.0f);
        device->ReadRenderTargetPixels(0, corner, &pixel);
        benchmark::DoNotOptimize(pixel);
    }
    if (copied)
    {
        chain->RemovePass(&keep);
        KyBenchRatio::RecordReference(reference, state, clock);
    }
    else
        KyBenchRatio::ReportRatio(reference, state, clock, "vs_copied");
}

// The reference: the layers in the main target, combined onto the screen.
void BM_LayersCopiedThroughTheMainTarget(benchmark::State& state)
{
    DrawFrame(state, true, "copied");
}
BENCHMARK(BM_LayersCopiedThroughTheMainTarget)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The path: the layers drawn straight into the back buffer.
void BM_LayersOnTheBackBuffer(benchmark::State& state) { DrawFrame(state, false, "copied"); }
BENCHMARK(BM_LayersOnTheBackBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}  // namespace
