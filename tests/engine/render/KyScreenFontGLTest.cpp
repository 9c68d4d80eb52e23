#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <stb/stb_image_write.h>

#include "engine/core/KyMatrix44.h"
#include "engine/render/KyGLRendererTestSupport.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "tools/KyScreenFontWriter.h"

namespace
{
PlatformRenderer* g_pageRenderer = nullptr;
std::vector<uint8_t> g_pagePng;

void AppendPngBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A 16 x 16 page holding one round glyph as a distance field in its alpha:
// 0.5 on a circle of radius 4 round the centre, falling by 1/8 a pixel
// outwards (0 in the corners); the colour is white throughout.
std::vector<uint8_t> RoundGlyphPage()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const float r = std::hypot(float(x) + 0.5f - 8.0f, float(y) + 0.5f - 8.0f);
            const float distance = std::clamp(0.5f + (4.0f - r) / 8.0f, 0.0f, 1.0f);
            rgba.insert(rgba.end(), {255, 255, 255, uint8_t(distance * 255.0f + 0.5f)});
        }
    std::vector<uint8_t> png;
    stbi_write_png_to_func(&AppendPngBytes, &png, 16, 16, 4, rgba.data(), 16 * 4);
    return png;
}

bool LoadRoundGlyphPage(const char* fileName, const char*, KyTextureHandle& handle)
{
    PlatformTextureLoader loader(g_pageRenderer);
    return loader.LoadTextureFromMemory(fileName, g_pagePng.data(), uint32_t(g_pagePng.size()), handle);
}

// Screen-font text drawn with the game's font shader on an OpenGL device,
// blended over the black screen the way the game draws it.
class KyScreenFontGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        if (!StartPixelRenderer())
            return;
        g_pageRenderer = m_renderer.get();
        g_pagePng = RoundGlyphPage();
        KyTextureReferenceTable::GetInstance()->SetCapacity(16);
        KyScreenFont::SetPageLoader(&LoadRoundGlyphPage);
        KyScreenFontWriter writer;
        writer.m_scaleW = 16;
        writer.m_scaleH = 16;
        writer.m_lineHeight = 16;
        writer.m_pages.push_back("round.png");
        writer.AddGlyph('o', 0, 0, 16, 16, 0, 0, 16);
        const std::vector<uint8_t> bytes = writer.Build();
        ASSERT_TRUE(m_font.CreateFromMemory("round", bytes.data(), uint32_t(bytes.size())));
    }
    void TearDown() override
    {
        m_font.ReleasePages();
        KyScreenFont::SetPageLoader(nullptr);
        KyTextureReferenceTable::DestroyInstance();
        g_pageRenderer = nullptr;
        StopRenderer();
    }

    KyScreenFont m_font;
};

TEST_F(KyScreenFontGLTest, AnOutlinedGlyphLeavesTheRestOfItsQuadUntouched)
{
    // A black glyph with a white outline, as the start-up screen prints its
    // texts: only the ring between the outline's edge and the glyph's may
    // light up; the quad's corners, where the field is 0, keep the screen.
    ASSERT_EQ(m_font.GetPageCount(), 1u);
    ASSERT_NE(m_font.GetPage(0).Get(), nullptr);
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    ASSERT_TRUE(m_font.DrawText(m_renderer.get(), m_context, 40.0f, 40.0f, 255u, u"o", 1.0f, 1.0f, 1,
                                Math::KyMatrix44(), 0xFFFFFFFFu, 0.4f));
    m_context->FlushBatch();
    int32_t lit = 0;
    int32_t white = 0;
    for (int32_t y = 16; y < 72; ++y)
        for (int32_t x = 24; x < 72; ++x)
        {
            const uint32_t pixel = ReadPixel(*m_device, x, y) & 0xFFFFFFu;
            lit += pixel != 0 ? 1 : 0;
            white += pixel == 0xFFFFFFu ? 1 : 0;
        }
    m_renderer->EndFrame(1.0f / 60.0f);
    // The ring from radius 4 to 5.6 holds about 50 pixels; the whole quad 256.
    EXPECT_GT(white, 10) << "the outline is drawn";
    EXPECT_LT(lit, 120) << "pixels outside the outline were drawn";
}
}  // namespace
