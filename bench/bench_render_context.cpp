#include <benchmark/benchmark.h>

#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"

namespace
{
// The state a masked movie clip pushes and pops around one draw: blend mode,
// depth, alpha-test and stencil indices and a colour transform.
void BM_StatePushPopPerDraw(benchmark::State& state)
{
    KyNullRenderContext context;
    KyColorTransform tint;
    tint.m_multiply[3] = 0.5f;
    for (auto _ : state)
    {
        context.PushColorBlendMode(1);
        context.PushDepthStateIndex(1);
        context.PushAlphaTestStateIndex(1);
        context.PushStencilStateIndex(-1);
        context.PushColorTransform(tint, false);
        benchmark::DoNotOptimize(context.GetStencilStateIndex());
        context.PopColorTransform();
        context.PopStencilStateIndex();
        context.PopAlphaTestStateIndex();
        context.PopDepthStateIndex();
        context.PopColorBlendMode();
    }
}
BENCHMARK(BM_StatePushPopPerDraw);

// A mask around one draw, numbered by the renderer's counter.
void BM_MaskPushPop(benchmark::State& state)
{
    KyRenderer renderer;
    KyRenderContext* context = renderer.GetRenderContext();
    for (auto _ : state)
    {
        context->PushMask(3);
        context->EndMaskDefinition();
        benchmark::DoNotOptimize(context->GetMaskState());
        context->PopMask();
    }
}
BENCHMARK(BM_MaskPushPop);

// What the flush reads for each draw: the state in force looked up in the registries.
void BM_RegistryLookupPerDraw(benchmark::State& state)
{
    KyRenderer renderer;
    KyRenderContext* context = renderer.GetRenderContext();
    KyStencilState stencil;
    stencil.m_enable = 1;
    stencil.m_passOperation = kStencilOpReplace;
    stencil.m_writeMask = 3;
    context->PushStencilStateIndex(renderer.RegisterStencilState(7, stencil));
    context->PushMask(1);
    context->EndMaskDefinition();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(renderer.GetDepthState(context->GetDepthStateIndex()));
        benchmark::DoNotOptimize(renderer.GetAlphaTestState(context->GetAlphaTestStateIndex()));
        benchmark::DoNotOptimize(renderer.GetStencilState(context->GetStencilStateIndex(), context->GetMaskState()));
        benchmark::DoNotOptimize(renderer.GetColorWriteState(context->GetColorWriteStateIndex()));
    }
}
BENCHMARK(BM_RegistryLookupPerDraw);

// A camera pushed and popped around a layer.
void BM_CameraPushPop(benchmark::State& state)
{
    KyNullRenderContext context;
    context.InitScreenCamera(1280, 720);
    KyCameraOrthographic camera;
    camera.SetSize(1280.0f, 720.0f);
    for (auto _ : state)
    {
        context.PushCamera(&camera);
        context.PopCamera();
    }
}
BENCHMARK(BM_CameraPushPop);
}  // namespace
