#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyBenchData.h"
#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyMultiLineScreenFontRenderDelegate.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyShader.h"
#include "engine/render/KyTexture.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyTextureReferenceTable.h"

// Text drawn by render delegates inside a clip, once per clip per frame, beside
// the same text drawn straight through the font manager: the ratio is what the
// delegate adds (text resolution, colour through the clip's colour transform,
// the matrix conversion and the state pushes). The device is left out: the
// context takes the glyph quads and drops them.
namespace
{
class NullShader : public KyShader
{
public:
    bool SetMatrix(uint32_t, const float*) override { return true; }
    bool SetVector(uint32_t, const float*) override { return true; }
    bool SetVectorArray(uint32_t, uint32_t, const float*) override { return true; }
};

// A context without a device that has a shader bound, so that text lays out.
class ShaderContext : public KyNullRenderContext
{
public:
    KyShader* GetCurrentShader() const override { return const_cast<NullShader*>(&m_shader); }

private:
    NullShader m_shader;
};

bool BlankPage(const char* fileName, const char* folder, KyTextureHandle& handle)
{
    const std::string name = std::string(folder) + "\\" + fileName;
    KyTextureReferenceTable* table = KyTextureReferenceTable::GetInstance();
    if (table->Contains(name.c_str()))
    {
        handle = table->FindHandle(name.c_str());
        return true;
    }
    KyTexture* texture = new KyTexture(256, 256);
    texture->SetName(name.c_str());
    return table->Register(name.c_str(), texture, handle);
}

const char* const kLabel = "Press ^C5A^C0 to join: Hold the line!";

// "gamefont" and a clip placed and tinted as a menu would place a label.
struct Scene
{
    Scene()
    {
        const std::string data = KyBenchData::FindDataFolder("fonts/gamefont.fnt");
        KyResourceManager::GetInstance()->ScanForResources(data.c_str(), data.c_str(), 0);
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        KyScreenFont::SetPageLoader(&BlankPage);
        font = KyScreenFontMgr::GetInstance()->AddFont("gamefont", true);
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 8;
        sizes.m_graphics = 8;
        sizes.m_colorTransforms = 8;
        sizes.m_bitmaps = 1;
        sizes.m_plainObjects = 1;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        root = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        KyFlashRenderableMovieClip* holder = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        holder->m_depth = 1;
        holder->m_matrix = KyFlashMatrixOps::Identity();
        holder->m_matrix.m_translateX = 640.0f;
        holder->m_matrix.m_translateY = 360.0f;
        KyFlashCXformTerms terms;
        terms.m_alphaMul = 200;
        holder->SetCXform(terms);
        holder->SetParent(root);
        root->GetDisplayList().Insert(holder, false);
        holder->Release();
        target = holder;
        context.SetActive(true);
        reference.SetActive(true);
        // The reference draws under the same matrix the delegate computes.
        reference.PushWorldMatrix(Math::KyMatrix44().MakeTranslation(640.0f, 360.0f, 0.0f));
    }
    ~Scene()
    {
        root->Release();
        KyFlashObjectAllocator::DestroyInstance();
        KyScreenFontMgr::DestroyInstance();
        KyScreenFont::SetPageLoader(nullptr);
        KyTextureReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
    }
    // False, with the run marked as failed, when the font did not load (the
    // data folder was not found from where the program runs): drawing
    // without it would time nothing worth comparing.
    bool Ready(benchmark::State& state) const
    {
        if (font >= 0)
            return true;
        state.SkipWithError("font \"gamefont\" not found: run from the repository or the build folder");
        return false;
    }

    int32_t font = -1;
    KyFlashRenderableMovieClip* root = nullptr;
    KyFlashRenderableMovieClip* target = nullptr;
    ShaderContext context;
    ShaderContext reference;
};

// Glyph quads per iteration, so that a font that failed to load shows as 0.
void ReportQuads(benchmark::State& state, const ShaderContext& context)
{
    if (state.iterations() > 0)
        state.counters["quads"] = double(context.GetDrawCount()) / double(state.iterations());
}

// The scene's clip drawn once per iteration, against the direct reference.
void DrawClipAgainstDirect(benchmark::State& state, Scene& scene)
{
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.root->Draw(nullptr, &scene.context));
    KyBenchRatio::ReportRatio("label", state, clock);
    ReportQuads(state, scene.context);
}

// Reference: the label drawn straight through the font manager.
void BM_DrawLabelDirect(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready(state))
        return;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(KyScreenFontMgr::GetInstance()->DrawFontTextUtf8(
            nullptr, &scene.reference, 0.0f, 0.0f, 1.0f, 1.0f, scene.font, 0xFFFFFFC8u, kLabel, 2));
    KyBenchRatio::RecordReference("label", state, clock);
    ReportQuads(state, scene.reference);
}
BENCHMARK(BM_DrawLabelDirect);

// The same label in a clip through a text render delegate.
void BM_DrawLabelDelegate(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready(state))
        return;
    KyScreenFontRenderDelegate delegate;
    delegate.SetStyle(scene.font, 0xFFFFFFFFu, 1.0f, 2, 0, 0.0f);
    delegate.SetText(kLabel, false);
    delegate.SetTarget(scene.target);
    DrawClipAgainstDirect(state, scene);
}
BENCHMARK(BM_DrawLabelDelegate);

// Fitted to a width it does not fit: measured, then drawn shrunk.
void BM_DrawLabelDelegateFitted(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready(state))
        return;
    KyScreenFontRenderDelegate delegate;
    delegate.SetStyle(scene.font, 0xFFFFFFFFu, 1.0f, 2, 0, 0.0f);
    delegate.SetText(kLabel, false);
    delegate.SetMaxWidth(120.0f);
    delegate.SetFitVerticalShare(0.5f);
    delegate.SetTarget(scene.target);
    DrawClipAgainstDirect(state, scene);
}
BENCHMARK(BM_DrawLabelDelegateFitted);

const char* const kLines[] = {"Press ^C5A^C0", "to join:", "Hold the line!"};
constexpr float kLinesMaxWidth = 120.0f;

// Reference of the three lines: each line drawn straight through the font
// manager one line height below the one before, shrunk together to the width
// as the delegate fits them (the widths measured once beforehand, as the
// delegate keeps them until its text changes). Three lines take three draws
// whoever draws them; the single label above takes one.
void BM_DrawThreeLinesDirect(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready(state))
        return;
    KyScreenFontMgr* fonts = KyScreenFontMgr::GetInstance();
    float widest = 0.0f;
    for (const char* line : kLines)
    {
        KyScreenFontBounds bounds;
        if (fonts->GetTextWidth(scene.font, line, 1.0f, 1.0f, false, bounds) && bounds.m_width > widest)
            widest = bounds.m_width;
    }
    const float scaleX = widest > kLinesMaxWidth ? kLinesMaxWidth / widest : 1.0f;
    const float lineHeight = fonts->GetFontLineHeight(scene.font);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
            benchmark::DoNotOptimize(fonts->DrawFontTextUtf8(nullptr, &scene.reference, 0.0f, float(i) * lineHeight,
                                                             scaleX, 1.0f, scene.font, 0xFFFFFFC8u, kLines[i], 2));
    }
    KyBenchRatio::RecordReference("three lines", state, clock);
    ReportQuads(state, scene.reference);
}
BENCHMARK(BM_DrawThreeLinesDirect);

// Three lines of a third of the label each, fitted together: against the
// three lines drawn directly ("vs_reference") and against the single label
// drawn in one call ("vs_label").
void BM_DrawThreeLinesDelegate(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready(state))
        return;
    KyMultiLineScreenFontRenderDelegate delegate(3);
    delegate.SetStyle(scene.font, 0xFFFFFFFFu, 1.0f, 2, 0, 0.0f);
    for (uint32_t i = 0; i < 3; ++i)
        delegate.SetLineText(i, kLines[i], false);
    delegate.SetMaxWidth(kLinesMaxWidth);
    delegate.SetTarget(scene.target);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.root->Draw(nullptr, &scene.context));
    KyBenchRatio::ReportRatio("three lines", state, clock);
    KyBenchRatio::ReportRatio("label", state, clock, "vs_label");
    ReportQuads(state, scene.context);
}
BENCHMARK(BM_DrawThreeLinesDelegate);
}  // namespace
