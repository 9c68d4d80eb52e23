/*
 * Checks colour conversion, packed colours, rectangles and screen text against numbers that can be
 * worked out by hand. Drawing goes to a recording context that keeps the quads in order with their
 * corners and colour, so geometry and draw order are compared rather than pixels. Text also needs
 * a font, which a fixture builds in memory and registers with the global managers before each
 * test.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/render/KyColorUtils.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyTextCodes.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"

namespace
{
struct Rgb
{
    float r, g, b;
};

// Multiples of 60 degrees are the sector edges and the steps of 30 between them the middles. For
// 330, 0.5, 0.8 the lowest channel is 0.8 * (1 - 0.5) = 0.4 and the falling one, halfway down, is
// 0.8 * (1 - 0.25) = 0.6.
TEST(ColorUtils, HsvToRgbBySector)
{
    struct Case
    {
        float h, s, v;
        Rgb rgb;
    };
    const Case cases[] = {
        {360.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},  // 360 is taken as 0
        {0.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},
        {60.0f, 1.0f, 1.0f, {1.0f, 1.0f, 0.0f}},
        {120.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f}},
        {180.0f, 1.0f, 1.0f, {0.0f, 1.0f, 1.0f}},
        {240.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f}},
        {300.0f, 1.0f, 1.0f, {1.0f, 0.0f, 1.0f}},
        {30.0f, 1.0f, 1.0f, {1.0f, 0.5f, 0.0f}},
        {90.0f, 1.0f, 1.0f, {0.5f, 1.0f, 0.0f}},
        {150.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.5f}},
        {210.0f, 1.0f, 1.0f, {0.0f, 0.5f, 1.0f}},
        {270.0f, 1.0f, 1.0f, {0.5f, 0.0f, 1.0f}},
        {330.0f, 0.5f, 0.8f, {0.8f, 0.4f, 0.6f}},
        {0.0f, 0.0f, 0.5f, {0.5f, 0.5f, 0.5f}},  // no saturation: grey
        {200.0f, -1.0f, 2.0f, {1.0f, 1.0f, 1.0f}},  // s and v clamped
    };
    for (const Case& c : cases)
    {
        // Starts outside the valid range, so a channel that is never written fails.
        Rgb out{-1.0f, -1.0f, -1.0f};
        KyColorUtils::HsvToRgb(c.h, c.s, c.v, out.r, out.g, out.b);
        EXPECT_NEAR(out.r, c.rgb.r, 1e-5f) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(out.g, c.rgb.g, 1e-5f) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(out.b, c.rgb.b, 1e-5f) << c.h << " " << c.s << " " << c.v;
    }
}

// With red highest, hue is 60 * (green - blue) / (max - min): (1, 0, 0.5) gives -30, which becomes
// 330. For grey max equals min, so hue must come out as 0 without that division.
TEST(ColorUtils, RgbToHsvAndBack)
{
    struct Case
    {
        Rgb rgb;
        float h, s, v;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0.0f, 0.0f, 0.5f},
        {{0.0f, 0.0f, 1.0f}, 240.0f, 1.0f, 1.0f},
        {{1.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f},
        {{0.0f, 1.0f, 0.0f}, 120.0f, 1.0f, 1.0f},
        {{1.0f, 0.0f, 0.5f}, 330.0f, 1.0f, 1.0f},  // negative hue wraps
        {{2.0f, -1.0f, 0.0f}, 0.0f, 1.0f, 1.0f},   // channels clamped
        {{0.8f, 0.4f, 0.6f}, 330.0f, 0.5f, 0.8f},
    };
    for (const Case& c : cases)
    {
        float h = -1.0f, s = -1.0f, v = -1.0f;
        KyColorUtils::RgbToHsv(c.rgb.r, c.rgb.g, c.rgb.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-3f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
    }
}

// Red is the top byte and alpha the lowest. Channels are clamped, multiplied by 255 and cut off
// rather than rounded: 0.5 gives 127.5 and so 0x7F, 0.25 gives 63.75 and so 0x3F.
TEST(RenderUtils, PackRGBA32ClampsAndTruncates)
{
    const float colour[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    EXPECT_EQ(KyRenderUtils::PackRGBA32(colour), 0xFF7F00FFu);
    const float low[4] = {-1.0f, 0.999f, 0.004f, 0.25f};
    EXPECT_EQ(KyRenderUtils::PackRGBA32(low), 0x00FE013Fu);
}

// Blue tells the two modes apart: the first colour has none, so combining keeps it at 0, while the
// absolute push brings it to 128 / 255.
TEST(RenderUtils, PushColorCombinesUnlessAbsolute)
{
    KyRecordingRenderContext context;
    ASSERT_TRUE(KyRenderUtils::PushColorRGBA32(&context, 0x80FF00FFu, false));
    ASSERT_TRUE(KyRenderUtils::PushColorRGBA32(&context, 0x80808080u, false));
    EXPECT_NEAR(context.GetColorTransform().m_multiply[0], (128.0f / 255.0f) * (128.0f / 255.0f), 1e-5f);
    EXPECT_NEAR(context.GetColorTransform().m_multiply[1], 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(context.GetColorTransform().m_multiply[2], 0.0f, 1e-5f);
    EXPECT_EQ(context.GetColorTransform().m_add[0], 0.0f);
    ASSERT_TRUE(KyRenderUtils::PushColorRGBA32(&context, 0x80808080u, true));
    EXPECT_NEAR(context.GetColorTransform().m_multiply[2], 128.0f / 255.0f, 1e-5f);
    EXPECT_EQ(context.GetColorTransformDepth(), 3);
    EXPECT_FALSE(KyRenderUtils::PushColorRGBA32(nullptr, 0xFFFFFFFFu, true));
}

TEST(RenderUtils, DrawRectIsOneUntexturedQuadInItsColour)
{
    KyRecordingRenderContext context;
    // Half transparent on purpose, so the alpha check can tell combining, about 0.25, from
    // replacing, about 0.5.
    ASSERT_TRUE(KyRenderUtils::PushColorRGBA32(&context, 0xFFFFFF80u, true));
    KyRenderUtils::DrawRect(&context, 10.0f, 20.0f, 30.0f, 40.0f, 0xFF000080u);
    ASSERT_EQ(context.m_quads.size(), 1u);
    const KyRecordingRenderContext::Quad& quad = context.m_quads[0];
    // Corners run round from the top left, so corner 2 is (10 + 30, 20 + 40) = (40, 60).
    EXPECT_EQ(quad.m_p[0].x, 10.0f);
    EXPECT_EQ(quad.m_p[0].y, 20.0f);
    EXPECT_EQ(quad.m_p[2].x, 40.0f);
    EXPECT_EQ(quad.m_p[2].y, 60.0f);
    EXPECT_EQ(quad.m_p[1].x, 40.0f);
    EXPECT_EQ(quad.m_p[3].y, 60.0f);
    EXPECT_EQ(quad.m_uv[2].x, 1.0f);
    EXPECT_EQ(quad.m_uv[2].y, 1.0f);
    EXPECT_NEAR(quad.m_colour.m_multiply[0], 1.0f, 1e-5f);
    EXPECT_NEAR(quad.m_colour.m_multiply[1], 0.0f, 1e-5f);
    EXPECT_NEAR(quad.m_colour.m_multiply[3], (128.0f / 255.0f) * (128.0f / 255.0f), 1e-5f);  // combined
    // The stacks are back as they were.
    EXPECT_EQ(context.GetColorTransformDepth(), 1);
    EXPECT_TRUE(context.m_shaders.empty());
}

class RenderUtilsTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyScreenFont::SetPageLoader(&KyTestPageLoader);
        KyTextureReferenceTable::DestroyInstance();
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        // A fresh manager makes the test font its first, which the index 0 expected below relies
        // on.
        KyScreenFontMgr::DestroyInstance();
        const std::vector<uint8_t> bytes = KyTestFontWriter().Build();
        std::unique_ptr<KyScreenFont> font(new KyScreenFont());
        ASSERT_TRUE(font->CreateFromMemory("test", bytes.data(), uint32_t(bytes.size())));
        ASSERT_EQ(KyScreenFontMgr::GetInstance()->AddLoadedFont(std::move(font)), 0);
    }
    void TearDown() override
    {
        // The flag is static and a test switches it off; TearDown also runs after a failed ASSERT,
        // so it is always restored.
        KyTextCodes::SetColourCodesEnabled(true);
        KyScreenFontMgr::DestroyInstance();
        KyScreenFont::SetPageLoader(nullptr);
        KyResourceManager::GetInstance()->ClearResources();
        KyTextureReferenceTable::DestroyInstance();
    }
    KyRecordingRenderContext m_context;
};

// Each letter is one quad, so "AB" gives two, or four with a shadow. Only the lowest byte decides:
// 0xFFFFFF00 draws no shadow, 0x00000001 does.
TEST_F(RenderUtilsTextTest, ScreenTextDrawsAShadowFirstOnlyWhenItsAlphaIsSet)
{
    KyRenderUtils::DrawScreenText(nullptr, &m_context, 50.0f, 60.0f, "AB", 1, 0xFFFFFFFFu, 0xFFFFFF00u, 1.0f);  // a shadow colour without alpha
    ASSERT_EQ(m_context.m_quads.size(), 2u);  // no shadow
    const std::vector<KyRecordingRenderContext::Quad> plain = m_context.m_quads;

    m_context.m_quads.clear();
    KyRenderUtils::DrawScreenText(nullptr, &m_context, 50.0f, 60.0f, "AB", 1, 0xFFFFFFFFu, 0x00000001u, 1.0f);
    ASSERT_EQ(m_context.m_quads.size(), 4u);
    for (size_t i = 0; i < 2; ++i)
    {
        // Quads 0 and 1 are the shadow, moved by 1 both ways; 2 and 3 are the text, drawn over it.
        EXPECT_FLOAT_EQ(m_context.m_quads[i].m_p[0].x, plain[i].m_p[0].x + 1.0f);  // the shadow, first
        EXPECT_FLOAT_EQ(m_context.m_quads[i].m_p[0].y, plain[i].m_p[0].y + 1.0f);
        EXPECT_FLOAT_EQ(m_context.m_quads[i + 2].m_p[0].x, plain[i].m_p[0].x);
    }
    EXPECT_TRUE(KyTextCodes::AreColourCodesEnabled());
    EXPECT_EQ(m_context.GetColorTransformDepth(), 0);

    // The scale applies both ways.
    m_context.m_quads.clear();
    KyRenderUtils::DrawScreenText(nullptr, &m_context, 50.0f, 60.0f, "A", 1, 0xFFFFFFFFu, 0u, 2.0f);
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    EXPECT_NEAR(m_context.m_quads[0].m_p[2].x - m_context.m_quads[0].m_p[0].x,
                2.0f * (plain[0].m_p[2].x - plain[0].m_p[0].x), 1e-3f);
    EXPECT_NEAR(m_context.m_quads[0].m_p[2].y - m_context.m_quads[0].m_p[0].y,
                2.0f * (plain[0].m_p[2].y - plain[0].m_p[0].y), 1e-3f);

    // Colour codes switched off by the caller stay off.
    KyTextCodes::SetColourCodesEnabled(false);
    // Drawn with a shadow, so the call has to leave the flag as it found it and not simply switch
    // codes on.
    KyRenderUtils::DrawScreenText(nullptr, &m_context, 0.0f, 0.0f, "A", 1, 0xFFFFFFFFu, 0x000000FFu, 1.0f);
    EXPECT_FALSE(KyTextCodes::AreColourCodesEnabled());

    // Nothing to draw.
    m_context.m_quads.clear();
    KyRenderUtils::DrawScreenText(nullptr, &m_context, 0.0f, 0.0f, nullptr, 1, 0xFFFFFFFFu, 0x000000FFu, 1.0f);
    // A null context cannot add to m_context, so this call only has to return without failing.
    KyRenderUtils::DrawScreenText(nullptr, nullptr, 0.0f, 0.0f, "A", 1, 0xFFFFFFFFu, 0x000000FFu, 1.0f);
    EXPECT_TRUE(m_context.m_quads.empty());
}
}  // namespace
