#include "engine/anim/KyMultiLineScreenFontRenderDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/anim/KyRenderDelegateTestSupport.h"
#include "engine/render/KyScreenFont.h"

namespace
{
using MultiLineRenderDelegateTest = KyRenderDelegateTest;

// The top of the first quad of each drawn line, in drawing order; lines of
// the tests hold one glyph each.
std::vector<float> QuadTops(const std::vector<KyRecordingRenderContext::Quad>& quads)
{
    std::vector<float> tops;
    for (const KyRecordingRenderContext::Quad& quad : quads)
        tops.push_back(quad.m_p[0].y);
    return tops;
}

TEST_F(MultiLineRenderDelegateTest, LineCountsAndTheRangeOfLineSetters)
{
    struct Case
    {
        uint32_t built;
        uint32_t lines;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}})
    {
        KyMultiLineScreenFontRenderDelegate delegate(c.built);
        EXPECT_EQ(delegate.GetLineCount(), c.lines) << c.built;
        EXPECT_FLOAT_EQ(delegate.GetLineHeight(), -1.0f);
        for (uint32_t line = 0; line < c.lines; ++line)
            EXPECT_STREQ(delegate.ResolveLine(line), "") << c.built << " line " << line;
        EXPECT_FALSE(delegate.SetLineText(c.lines, "A", false)) << c.built;
        EXPECT_FALSE(delegate.SetLineTextKey(c.lines, KyHash("ksiTitle"))) << c.built;
        EXPECT_EQ(delegate.ResolveLine(c.lines), nullptr);
    }
    KyMultiLineScreenFontRenderDelegate delegate(2);
    ASSERT_TRUE(delegate.SetLineText(0, "A", false));
    ASSERT_TRUE(delegate.SetLineText(1, "B", false));
    EXPECT_FALSE(delegate.SetLineText(2, "AB", false));
    EXPECT_STREQ(delegate.ResolveLine(0), "A");
    EXPECT_STREQ(delegate.ResolveLine(1), "B");
    // Line 0 is the base delegate's text.
    EXPECT_STREQ(delegate.GetLiteralText(), "A");
}

TEST_F(MultiLineRenderDelegateTest, LinesStackByTheFontsLineHeightWhateverTheVerticalScale)
{
    PlaceHolder(0.0f, 100.0f, 1.0f);
    KyMultiLineScreenFontRenderDelegate delegate(3);
    delegate.SetLineText(0, "A", false);
    delegate.SetLineText(1, "B", false);
    delegate.SetLineText(2, "A", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    for (float sy : {1.0f, 2.0f, 0.5f})
    {
        delegate.SetScaleXY(1.0f, sy);
        DrawScene();
        const std::vector<float> tops = QuadTops(m_context.m_quads);
        ASSERT_EQ(tops.size(), 3u) << sy;
        EXPECT_FLOAT_EQ(tops[1] - tops[0], 32.0f) << sy;  // the test font's line height
        EXPECT_FLOAT_EQ(tops[2] - tops[1], 32.0f) << sy;
        // Each line is the font's own layout of that text at its y.
        ExpectSameQuads({m_context.m_quads[1]}, Reference("B", Translation(0, 100), 0, 32, 1, sy, 2, 0x000000FFu));
    }
    delegate.SetLineHeight(50.0f);
    DrawScene();
    EXPECT_FLOAT_EQ(QuadTops(m_context.m_quads)[2] - QuadTops(m_context.m_quads)[0], 100.0f);
    delegate.SetLineHeight(0.0f);  // 0 is a height, not the font's
    DrawScene();
    EXPECT_FLOAT_EQ(QuadTops(m_context.m_quads)[2] - QuadTops(m_context.m_quads)[0], 0.0f);
}

TEST_F(MultiLineRenderDelegateTest, TheWidestLineSetsOneHorizontalScale)
{
    struct Case
    {
        float maxWidth;
        const char* second;  // line 1, a literal
        float sx;
    };
    const Case cases[] = {
        {0.0f, "WWWW", 1.0f},      // no limit
        {100.0f, "WWWW", 0.5f},    // 200 wide: 100 x 1 / 200
        {100.0f, "W", 1.0f},       // the widest line fits
        {25.0f, "W", 0.5f},        // 50 wide
    };
    KyMultiLineScreenFontRenderDelegate delegate(2);
    delegate.SetLineText(0, "A", false);
    delegate.SetAlignment(1);
    delegate.SetFitVerticalShare(1.0f);  // not used by several lines
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    for (const Case& c : cases)
    {
        delegate.SetLineText(1, c.second, false);
        delegate.SetMaxWidth(c.maxWidth);
        DrawScene();
        std::vector<KyRecordingRenderContext::Quad> expected =
            Reference("A", Math::KyMatrix44(), 0, 0, c.sx, 1.0f, 1, 0x000000FFu);
        const std::vector<KyRecordingRenderContext::Quad> second =
            Reference(c.second, Math::KyMatrix44(), 0, 32, c.sx, 1.0f, 1, 0x000000FFu);
        expected.insert(expected.end(), second.begin(), second.end());
        ExpectSameQuads(m_context.m_quads, expected);
    }
}

TEST_F(MultiLineRenderDelegateTest, KeysResolvePerLineAndAMissingOneLeavesItsLineEmpty)
{
    LoadDictionary({{"ksiFirst", "A"}, {"ksiSecond", "WWWW"}});
    KyMultiLineScreenFontRenderDelegate delegate(3);
    ASSERT_TRUE(delegate.SetLineText(0, "ksiFirst", true));
    ASSERT_TRUE(delegate.SetLineTextKey(1, KyHash("ksiMissing")));
    ASSERT_TRUE(delegate.SetLineText(2, "ksiSecond", true));
    delegate.SetMaxWidth(100.0f);
    delegate.SetAlignment(1);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    DrawScene();
    // Line 1 draws nothing and is not measured; line 2 keeps its place.
    std::vector<KyRecordingRenderContext::Quad> expected =
        Reference("A", Math::KyMatrix44(), 0, 0, 0.5f, 1.0f, 1, 0x000000FFu);
    const std::vector<KyRecordingRenderContext::Quad> third =
        Reference("WWWW", Math::KyMatrix44(), 0, 64, 0.5f, 1.0f, 1, 0x000000FFu);
    expected.insert(expected.end(), third.begin(), third.end());
    ExpectSameQuads(m_context.m_quads, expected);
    EXPECT_EQ(m_log.Count("NULL string"), 0);

    // A literal on a keyed line replaces the key.
    ASSERT_TRUE(delegate.SetLineText(2, "B", false));
    EXPECT_STREQ(delegate.ResolveLine(2), "B");
    delegate.ClearLines();
    for (uint32_t line = 0; line < 3; ++line)
        EXPECT_STREQ(delegate.ResolveLine(line), "") << line;
    EXPECT_FALSE(delegate.GetTextKey().IsValid());
    DrawScene();
    EXPECT_TRUE(m_context.m_quads.empty());
}

// Each line draws and measures its text as it is at the draw: lines that
// trade texts, and a keyed line whose dictionary text grows and sets the fit.
TEST_F(MultiLineRenderDelegateTest, EachLineFollowsItsTextBetweenDraws)
{
    KyMultiLineScreenFontRenderDelegate delegate(2);
    delegate.SetAlignment(1);
    delegate.SetMaxWidth(100.0f);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    const struct
    {
        const char* first;   // literal
        const char* second;  // the dictionary's text of the second line's key
        float sx;
    } kCases[] = {{"A", "W", 1.0f}, {"W", "A", 1.0f}, {"A", "WWWW", 0.5f}, {"WW", "W", 1.0f}};
    ASSERT_TRUE(delegate.SetLineText(1, "ksiSecond", true));
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        LoadDictionary({{"ksiSecond", c.second}});
        ASSERT_TRUE(delegate.SetLineText(0, c.first, false));
        DrawScene();
        std::vector<KyRecordingRenderContext::Quad> expected =
            Reference(c.first, Math::KyMatrix44(), 0, 0, c.sx, 1.0f, 1, 0x000000FFu);
        const std::vector<KyRecordingRenderContext::Quad> second =
            Reference(c.second, Math::KyMatrix44(), 0, 32, c.sx, 1.0f, 1, 0x000000FFu);
        expected.insert(expected.end(), second.begin(), second.end());
        ExpectSameQuads(m_context.m_quads, expected);
    }
}

TEST_F(MultiLineRenderDelegateTest, ColourOutlineAndStacksAsTheSingleLineDelegate)
{
    PlaceHolder(0.0f, 0.0f, 1.0f, 128);
    KyMultiLineScreenFontRenderDelegate delegate(2);
    delegate.SetStyle(kTestFont, 0xFFFFFFFFu, 1.0f, 2, 0xFF0000FFu, 0.4f);
    delegate.SetLineText(0, "A", false);
    delegate.SetLineText(1, "B", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    DrawScene();
    ASSERT_EQ(m_context.m_quads.size(), 2u);
    for (const KyRecordingRenderContext::Quad& quad : m_context.m_quads)
        EXPECT_NEAR(quad.m_colour.m_multiply[3], 0.5f, 0.005f);
    EXPECT_FLOAT_EQ(m_context.m_shader.Get("gScreenFontOutlineColor").at(3), 0.2f);
    EXPECT_EQ(m_context.GetWorldMatrixDepth(), 0);
    EXPECT_FLOAT_EQ(m_context.GetTextEffect().m_outlineWidth, 0.0f);
    EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), 1.0f);

    // A font without a slot's font draws nothing and keeps the stacks.
    delegate.SetStyle(kEmptyFontSlot, 0xFFFFFFFFu, 1.0f, 2, 0xFF0000FFu, 0.4f);
    DrawScene();
    EXPECT_TRUE(m_context.m_quads.empty());
    EXPECT_EQ(m_log.Count("Invalid Font"), 2);  // once per line
    EXPECT_EQ(m_context.GetWorldMatrixDepth(), 0);
    EXPECT_FLOAT_EQ(m_context.GetTextEffect().m_outlineWidth, 0.0f);
}

// The lines draw with the font the delegate names at each draw, as the
// single-line delegate does: a font listed at the index after a draw that
// found none there, and the font index changed between draws, both show at
// the next draw, in the glyphs, the fitted width and the line spacing.
TEST_F(MultiLineRenderDelegateTest, LinesDrawWithTheFontTheSingleLineDelegateWouldUse)
{
    constexpr int32_t kWideFont = 2;  // listed during the test
    KyScreenFontWriter writer;
    writer.m_lineHeight = 48;
    writer.m_base = 40;
    writer.m_scaleW = 256;
    writer.m_scaleH = 256;
    writer.m_pages = {"page0.png"};
    writer.AddGlyph('A', 0, 0, 40, 30, 2, 6, 44, 0);  // twice the test font's 'A'
    const std::vector<uint8_t> bytes = writer.Build();
    std::unique_ptr<KyScreenFont> wide(new KyScreenFont());
    ASSERT_TRUE(wide->CreateFromMemory("wide", bytes.data(), uint32_t(bytes.size())));

    PlaceHolder(0.0f, 100.0f, 1.0f);
    KyScreenFontRenderDelegate single;
    KyMultiLineScreenFontRenderDelegate lines(2);
    for (KyScreenFontRenderDelegate* delegate : {&single, static_cast<KyScreenFontRenderDelegate*>(&lines)})
    {
        delegate->SetStyle(kWideFont, 0xFFFFFFFFu, 1.0f, 2, 0, 0.0f);
        delegate->SetText("A", false);
        delegate->SetMaxWidth(30.0f);  // shrinks the wide 'A' only
    }
    lines.SetLineText(1, "A", false);
    // What each delegate draws alone in the holder.
    auto draw = [&](KyScreenFontRenderDelegate& delegate) {
        EXPECT_TRUE(delegate.SetTarget(m_holder));
        DrawScene();
        delegate.SetTarget(nullptr);
        return m_context.m_quads;
    };

    EXPECT_TRUE(draw(single).empty());
    EXPECT_TRUE(draw(lines).empty());
    ASSERT_EQ(Fonts()->AddLoadedFont(std::move(wide)), kWideFont);
    const struct
    {
        int32_t font;
        float lineHeight;
    } kSteps[] = {{kWideFont, 48.0f}, {kTestFont, 32.0f}, {kWideFont, 48.0f}};
    for (const auto& step : kSteps)
    {
        SCOPED_TRACE(step.font);
        single.SetStyle(step.font, 0xFFFFFFFFu, 1.0f, 2, 0, 0.0f);
        lines.SetStyle(step.font, 0xFFFFFFFFu, 1.0f, 2, 0, 0.0f);
        const std::vector<KyRecordingRenderContext::Quad> alone = draw(single);
        const std::vector<KyRecordingRenderContext::Quad> drawn = draw(lines);
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(drawn.size(), 2u);
        ExpectSameQuads({drawn[0]}, alone);
        EXPECT_FLOAT_EQ(drawn[1].m_p[0].y - drawn[0].m_p[0].y, step.lineHeight);
        EXPECT_FLOAT_EQ(drawn[1].m_p[1].x - drawn[1].m_p[0].x, alone[0].m_p[1].x - alone[0].m_p[0].x);
    }
}

TEST_F(MultiLineRenderDelegateTest, AtMostEightLinesAreDrawn)
{
    KyMultiLineScreenFontRenderDelegate delegate(10);
    for (uint32_t line = 0; line < 10; ++line)
        ASSERT_TRUE(delegate.SetLineText(line, "A", false));
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    DrawScene();
    EXPECT_EQ(m_context.m_quads.size(), size_t(KyMultiLineScreenFontRenderDelegate::kMaxDrawnLines));
}
}  // namespace
