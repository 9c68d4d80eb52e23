/*
 * Times one paragraph laid out and batched through the font manager against a plain copy of
 * ready-made glyph quads. The copy benchmark is registered first and records its time under
 * "glyphs"; the layout benchmark then reports its ratio under that same name, so the names and
 * their order must stay matched. Each builds its own TextRenderer, which points the font page
 * loader and the shared s_renderer at its null-device renderer and undoes both when it ends.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KyStringUtils.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyTextureReferenceTable.h"

namespace
{
// The page loader callback has no argument for a renderer, so LoadPage takes it from here. Set
// only while a TextRenderer lives.
PlatformRenderer* s_renderer = nullptr;

bool LoadPage(const char* fileName, const char* folder, KyTextureHandle& handle)
{
    PlatformTextureLoader loader(s_renderer);
    return loader.LoadTextureFromFile(fileName, folder, handle);
}

// A paragraph of the game's kind: six lines with colour and emphasis codes.
const char* const kParagraph =
    "Wave 3 incoming! ^C2Hold the line^C0 until the drop ship lands.\n"
    "Pick up the ^Ebattery^E and carry it to the generator;\n"
    "agents drop coins, hearts and the occasional boost.\n"
    "Press ^C5A^C0 to jump, hold it to jump higher, and roll to dodge.\n"
    "Your friends can join at any time from the pause menu.\n"
    "AVAST, WAVY TYPEFACES KERN: To, Ty, Wa, Yo, LT, AV, VA.";

// A renderer on the null device with the game's shaders and "gamefont".
struct TextRenderer : KyBenchNullRenderer
{
    TextRenderer() : KyBenchNullRenderer("fonts/gamefont.fnt")
    {
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        // Renderer and loader are in place before AddFont, so a page loaded from there finds both.
        s_renderer = renderer.get();
        KyScreenFont::SetPageLoader(&LoadPage);
        fonts = std::make_unique<KyScreenFontMgr>();
        font = fonts->AddFont("gamefont", true);
    }
    ~TextRenderer()
    {
        // The fonts go first, while the texture table and the renderer still stand; left to member
        // destruction they would outlive the table.
        fonts.reset();
        KyScreenFont::SetPageLoader(nullptr);
        KyTextureReferenceTable::DestroyInstance();
        s_renderer = nullptr;
    }
    std::unique_ptr<KyScreenFontMgr> fonts;
    int32_t font = -1;
};

// Reference: the same glyph quads copied from a table built beforehand, one
// per printable character, with no codes, kerning, alignment or state.
void BM_RawGlyphQuadCopy(benchmark::State& state)
{
    TextRenderer text;
    const KyScreenFont* font = text.fonts->GetFont(text.font);
    // Four vertices per 7-bit code, so 'A' (65) starts at entry 260. Codes below 32 or without a
    // glyph keep their initial values.
    std::vector<PlatformRenderContext::BatchVertex> table(128 * 4);
    // Bit 0 of the corner adds the width and bit 1 the height: corner 2 is the left edge, one
    // height down.
    for (int32_t c = 32; c < 128; ++c)
        if (const KyScreenFontChar* glyph = font ? font->FindChar(c) : nullptr)
            for (int corner = 0; corner < 4; ++corner)
                table[size_t(c) * 4 + size_t(corner)] = {float(glyph->m_xoffset + (corner & 1) * glyph->m_width),
                                                         float(glyph->m_yoffset + (corner >> 1) * glyph->m_height),
                                                         0.0f, ~0u, float(glyph->m_x), float(glyph->m_y), 0x80808080u};
    std::vector<PlatformRenderContext::BatchVertex> vertices(std::strlen(kParagraph) * 4);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        size_t n = 0;
        float penX = 0.0f;
        for (const char* p = kParagraph; *p != 0; ++p)
        {
            const unsigned char c = static_cast<unsigned char>(*p);
            // The mask keeps the index inside the 128-code table whatever the byte.
            std::memcpy(&vertices[n], &table[size_t(c & 0x7F) * 4], 4 * sizeof(vertices[0]));
            for (int corner = 0; corner < 4; ++corner)
                vertices[n + size_t(corner)].m_x += penX;
            penX += 16.0f;
            n += 4;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("glyphs", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(std::strlen(kParagraph)));
}
BENCHMARK(BM_RawGlyphQuadCopy);

// One frame's paragraph: UTF-8 conversion, inline codes, per-line centring,
// kerning and batching through the render context.
void BM_LayOutAndBatchParagraph(benchmark::State& state)
{
    TextRenderer text;
    PlatformRenderContext* context = text.renderer->GetPlatformContext();
    // One frame spans all iterations, so beginning and ending it stay out of the loop.
    text.renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        text.fonts->DrawFontTextUtf8(text.renderer.get(), context, 640.0f, 360.0f, 0.75f, 0.75f, text.font,
                                     0xFFFFFFFFu, kParagraph, 2);
        // Flushing in each pass keeps quads from piling up across iterations and counts the
        // submission in the time.
        context->FlushBatch();
    }
    KyBenchRatio::ReportRatio("glyphs", state, clock);
    text.renderer->EndFrame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * int64_t(std::strlen(kParagraph)));
}
BENCHMARK(BM_LayOutAndBatchParagraph);
}  // namespace
