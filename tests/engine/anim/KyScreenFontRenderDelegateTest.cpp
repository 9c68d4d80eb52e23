/*
 * Checks, through recorded quads, that a text attached to a clip holder is drawn where and how the
 * clip itself is drawn. A typical test sets up the delegate, hooks it to the fixture's m_holder
 * with SetTarget, runs DrawScene and compares m_context.m_quads with what Reference gives for the
 * same text, matrix, scales, alignment and colour. Positions worked out by hand back up that
 * comparison. The delegate borrows the context's matrix, softness, outline and glyph callback
 * state while it draws, so several tests read that state afterwards, with the stacks empty, in use
 * or full. Fitting, colour and matrix results are also asked for directly, without a draw.
 */
#include "engine/anim/KyScreenFontRenderDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/KyHash.h"
#include "tests/engine/anim/KyRenderDelegateTestSupport.h"
#include "engine/render/KyScreenFont.h"

namespace
{
using ScreenFontRenderDelegateTest = KyRenderDelegateTest;

// "AB" measures 22 - 3 (kerning) + 20 = 39 at scale 1; 'A' sits 1 unit right
// of its pen.
constexpr float kWidthAB = 39.0f;

TEST_F(ScreenFontRenderDelegateTest, DrawsItsTextWhereTheClipIsWhenTheClipDraws)
{
    // Clip at (100, 50) with scale 2, the same placement as the matrix built by hand below.
    PlaceHolder(100.0f, 50.0f, 2.0f);
    KyScreenFontRenderDelegate delegate;
    // Defaults before any setter ran: centred, opaque black (the low byte is alpha), first font.
    // Other tests in this file leave them unset and pass the same values to Reference.
    EXPECT_EQ(delegate.GetAlignment(), 2);
    EXPECT_EQ(delegate.GetColor(), 0x000000FFu);
    EXPECT_EQ(delegate.GetFontIndex(), 0);
    delegate.SetText("AB", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));

    // Nothing draws until the clip does.
    EXPECT_TRUE(m_context.m_quads.empty());
    DrawScene();
    Math::KyMatrix44 clip;
    // Scale on the diagonal and translation in row 3: points are row vectors multiplied from the
    // left.
    clip.MakeDiagonal(2.0f, 2.0f, 1.0f, 1.0f);
    clip.m[3][0] = 100.0f;
    clip.m[3][1] = 50.0f;
    ExpectSameQuads(m_context.m_quads, Reference("AB", clip, 0, 0, 1, 1, 2, 0x000000FFu));
    // Centred on the clip's origin: 'A' starts at 2 x (floor(-19.5) + 1) right of it.
    ASSERT_EQ(m_context.m_quads.size(), 2u);
    // floor(-19.5) is -20, plus 1 gives -19 in text units; the clip doubles that to -38, so the
    // edge lies at 62.
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 100.0f + 2.0f * -19.0f);
    // Every stack is back where it was.
    EXPECT_EQ(m_context.GetWorldMatrixDepth(), 0);
    // The colour transform and text stacks are checked apart from the matrix depth, since a
    // missing pop on one of them would not show on the others.
    EXPECT_EQ(m_context.GetTransformTop(), 0);
    EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), 1.0f);
    EXPECT_FLOAT_EQ(m_context.GetTextEffect().m_outlineWidth, 0.0f);
}

TEST_F(ScreenFontRenderDelegateTest, AlignmentsPlaceEachLineOnTheOrigin)
{
    struct Case
    {
        int32_t alignment;
        // In text units relative to the origin; the holder's x of 10 is added in the check.
        float firstLeft;  // left edge of 'A'
    };
    // The edges come out as -38, 1 and -19. Centring rounds the half width down to a whole unit,
    // so an odd width such as 39 sits half a unit further left than its exact centre.
    const Case cases[] = {
        {0, -kWidthAB + 1.0f},                   // the line ends at the origin
        {1, 1.0f},                               // the line starts at it
        {2, std::floor(-0.5f * kWidthAB) + 1.0f},  // centred on it
    };
    PlaceHolder(10.0f, 0.0f, 1.0f);
    KyScreenFontRenderDelegate delegate;
    delegate.SetText("AB", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    // The delegate stays attached throughout: a changed alignment has to show on the next draw
    // without a new SetTarget.
    for (const Case& c : cases)
    {
        delegate.SetAlignment(c.alignment);
        DrawScene();
        ASSERT_EQ(m_context.m_quads.size(), 2u) << c.alignment;
        EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 10.0f + c.firstLeft) << c.alignment;
        ExpectSameQuads(m_context.m_quads, Reference("AB", Translation(10, 0), 0, 0, 1, 1, c.alignment, 0x000000FFu));
    }
}

TEST_F(ScreenFontRenderDelegateTest, TheColourIsSeenThroughTheClipsColourTransform)
{
    struct Case
    {
        uint32_t colour;
        // Applied per channel as colour x multiply + add, with add in units of 255; the result is
        // clamped to 0..255 and truncated.
        KyColorTransform transform;
        uint32_t expected;
    };
    KyColorTransform half;
    for (float& m : half.m_multiply)
        m = 0.5f;
    // On 0x00FFFFFF this gives red 0 + 63.75 = 63 (3F), green 255 - 127.5 = 127 (7F), blue 510
    // clamped to FF and alpha unchanged at FF.
    KyColorTransform offset;
    offset.m_add[0] = 0.25f;   // + 63.75
    offset.m_add[1] = -0.5f;   // below 0: clamped
    offset.m_multiply[2] = 2.0f;  // above 255: clamped
    const Case cases[] = {
        {0xFF00FF80u, KyColorTransform(), 0xFF00FF80u},
        {0xFFFFFFFFu, half, 0x7F7F7F7Fu},  // 127.5 truncates
        {0x00FFFFFFu, offset, 0x3F7FFFFFu},
        {0x00000000u, offset, 0x3F000000u},
    };
    KyScreenFontRenderDelegate delegate;
    for (const Case& c : cases)
    {
        delegate.SetStyle(0, c.colour, 1.0f, 2, 0, 0.0f);
        // A new context per case keeps one case's transform from combining with the next, so no
        // pop is needed.
        KyNullRenderContext context;
        context.PushColorTransform(c.transform, true);
        EXPECT_EQ(delegate.GetTransformedColor(context), c.expected) << std::hex << c.colour;
    }
}

TEST_F(ScreenFontRenderDelegateTest, AClipFadedToHalfDrawsTheTextAtHalfItsAlpha)
{
    // An alpha byte of 128 is about 0.502 of 255, which is why the check below allows 0.005.
    PlaceHolder(0.0f, 0.0f, 1.0f, 128);
    KyScreenFontRenderDelegate delegate;
    delegate.SetStyle(0, 0xFFFFFFFFu, 1.0f, 1, 0, 0.0f);
    delegate.SetText("AB", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    DrawScene();
    ASSERT_EQ(m_context.m_quads.size(), 2u);
    for (const KyRecordingRenderContext::Quad& quad : m_context.m_quads)
    {
        // The fade travels in the colour transform recorded with the quad; the red multiplier
        // stays 1, so the text gets more transparent but not darker.
        EXPECT_NEAR(quad.m_colour.m_multiply[3], 0.5f, 0.005f);
        EXPECT_FLOAT_EQ(quad.m_colour.m_multiply[0], 1.0f);
    }
}

TEST_F(ScreenFontRenderDelegateTest, TheDelegatesTransformAppliesBeforeTheClipsMatrix)
{
    KyScreenFontRenderDelegate delegate;
    Math::KyMatrix44 own;
    // Unequal scales here and a skewed, mirrored clip below make the two orders of multiplication
    // give different points. With plain translations a swapped order would go unnoticed.
    own.MakeTransform2D(Math::KyVector2{5.0f, -3.0f}, Math::KyVector2{2.0f, 0.5f}, 0.3f);
    delegate.SetTransform(own);
    KyFlashMatrix clip = KyFlashMatrixOps::Identity();
    clip.m_scaleX = 150.0f;
    clip.m_scaleY = -80.0f;
    clip.m_rotateSkew0 = 4.0f;
    clip.m_rotateSkew1 = -6.0f;
    clip.m_translateX = 70.0f;
    clip.m_translateY = 20.0f;
    KyNullRenderContext context;
    // GetTextMatrix takes the clip's part from the context, so the clip has to be pushed before it
    // is asked.
    ASSERT_TRUE(KyFlashMatrixOps::Push(context, clip, false));
    const Math::KyMatrix44 text = delegate.GetTextMatrix(context);
    // Three points that are not on one line determine a 2D affine map, so agreement on them covers
    // the whole matrix.
    for (const Math::KyVector2& p : {Math::KyVector2{0, 0}, Math::KyVector2{10, 0}, Math::KyVector2{-4, 7}})
    {
        // The expected point is worked out in two steps, first the delegate's own transform and
        // then the clip, without using the combined matrix under test.
        const Math::KyVector2 inClip = own.TransformPoint2D(p);
        float x = 0.0f, y = 0.0f;
        KyFlashMatrixOps::TransformPoint(clip, inClip.x, inClip.y, x, y);
        const Math::KyVector2 got = text.TransformPoint2D(p);
        EXPECT_NEAR(got.x, x, 1e-4f);
        EXPECT_NEAR(got.y, y, 1e-4f);
    }
}

TEST_F(ScreenFontRenderDelegateTest, TextsComeFromTheDictionaryOrTheLiteral)
{
    LoadDictionary({{"ksiTitle", "BA"}, {"ksiOther", "A"}});
    KyScreenFontRenderDelegate delegate;
    // Left-starting white text at scale 1; the Reference calls below repeat these values.
    delegate.SetStyle(0, 0xFFFFFFFFu, 1.0f, 1, 0, 0.0f);
    ASSERT_TRUE(delegate.SetTarget(m_holder));

    // With true the string is a dictionary key: its hash is stored and the literal stays empty.
    // The text is looked up when it is needed.
    delegate.SetText("ksiTitle", true);
    EXPECT_EQ(delegate.GetTextKey(), KyHash("ksiTitle"));
    EXPECT_STREQ(delegate.GetLiteralText(), "");
    DrawScene();
    ExpectSameQuads(m_context.m_quads, Reference("BA", Math::KyMatrix44(), 0, 0, 1, 1, 1, 0xFFFFFFFFu));

    // A literal after a key clears the key.
    delegate.SetText("AB", false);
    EXPECT_FALSE(delegate.GetTextKey().IsValid());
    DrawScene();
    ExpectSameQuads(m_context.m_quads, Reference("AB", Math::KyMatrix44(), 0, 0, 1, 1, 1, 0xFFFFFFFFu));

    // A key by its hash clears the literal.
    delegate.SetTextKey(KyHash("KSIOTHER"));
    EXPECT_STREQ(delegate.GetLiteralText(), "");
    EXPECT_STREQ(delegate.ResolveText(), "A");
    DrawScene();
    EXPECT_EQ(m_context.m_quads.size(), 1u);

    // A long literal is kept whole.
    const std::string longText(100, 'A');
    delegate.SetText(longText.c_str(), false);
    EXPECT_EQ(delegate.ResolveText(), longText);
    // A null literal clears the text to an empty string; ResolveText still returns a string and
    // not null.
    delegate.SetText(nullptr, false);
    EXPECT_STREQ(delegate.ResolveText(), "");
}

// The text drawn follows every change: a reloaded dictionary that gives the
// key other texts (of the same length too), and a literal longer than the
// manager's UTF-8 drawing takes, which is cut as that drawing cuts it.
TEST_F(ScreenFontRenderDelegateTest, EachDrawShowsTheTextAsItIsNow)
{
    KyScreenFontRenderDelegate delegate;
    delegate.SetStyle(0, 0xFFFFFFFFu, 1.0f, 1, 0, 0.0f);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    delegate.SetText("ksiTitle", true);
    // "BA" to "AB" changes the text but not its length, "ABA" changes the length, and the last
    // entry returns to a text drawn before. A check by length or by key alone would leave an old
    // text on screen.
    const char* const kTitles[] = {"BA", "AB", "ABA", "BA"};
    for (const char* title : kTitles)
    {
        SCOPED_TRACE(title);
        LoadDictionary({{"ksiTitle", title}});
        DrawScene();
        ExpectSameQuads(m_context.m_quads, Reference(title, Math::KyMatrix44(), 0, 0, 1, 1, 1, 0xFFFFFFFFu));
        DrawScene();  // again, unchanged
        ExpectSameQuads(m_context.m_quads, Reference(title, Math::KyMatrix44(), 0, 0, 1, 1, 1, 0xFFFFFFFFu));
    }

    // Lengths around the cut and well past it, as an off-by-one would show at one length and not
    // at the others.
    for (const size_t length : {size_t(510), size_t(511), size_t(600)})
    {
        SCOPED_TRACE(length);
        const std::string text(length, 'A');
        delegate.SetText(text.c_str(), false);
        DrawScene();
        const auto expected = Reference(text.c_str(), Math::KyMatrix44(), 0, 0, 1, 1, 1, 0xFFFFFFFFu);
        // Every 'A' makes one quad, so the count is the number of characters drawn. Reference is
        // checked against the limit first, since two drawings cut at the same wrong place would
        // still match each other.
        EXPECT_EQ(expected.size(), std::min(length, size_t(KyScreenFontMgr::kCutTextChars - 1)));
        ExpectSameQuads(m_context.m_quads, expected);
    }
}

TEST_F(ScreenFontRenderDelegateTest, MissingStringsAndFontsDrawNothingAndKeepTheStacks)
{
    struct Case
    {
        const char* name;
        bool loadDictionary;
        const char* key;  // null: the literal "AB"
        int32_t font;
        const char* message;  // logged once, or null for none
    };
    // An index outside the font list is passed over in silence, while a listed slot that holds no
    // font logs "Invalid Font".
    const Case cases[] = {
        {"no dictionary loaded", false, "ksiTitle", kTestFont, nullptr},
        {"key the dictionary lacks", true, "ksiMissing", kTestFont, nullptr},
        {"font index past the list", true, nullptr, 7, nullptr},
        {"negative font index", true, nullptr, -1, nullptr},
        {"listed font slot without a font", true, nullptr, kEmptyFontSlot, "Invalid Font"},
    };
    KyScreenFontRenderDelegate delegate;
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    for (const Case& c : cases)
    {
        // Dropped before each case so that a dictionary loaded by an earlier one cannot supply the
        // text; the first case depends on there being none.
        KyLocalizationManager::DestroyInstance();
        if (c.loadDictionary)
            LoadDictionary({{"ksiTitle", "AB"}});
        if (c.key != nullptr)
            delegate.SetText(c.key, true);
        else
            delegate.SetText("AB", false);
        // An outline wider than 0 makes a forgotten pop visible below, because the width would
        // then not be back at 0.
        delegate.SetStyle(c.font, 0xFFFFFFFFu, 1.0f, 2, 0x00FF00FFu, 0.5f);
        // A width limit brings fitting into the draw too, so missing texts and fonts have to be
        // handled there as well as in the drawing.
        delegate.SetMaxWidth(10.0f);
        // Cleared after the setters, so the counts below cover this one draw.
        m_log.m_lines.clear();
        DrawScene();
        EXPECT_TRUE(m_context.m_quads.empty()) << c.name;
        EXPECT_EQ(m_log.Count("NULL string"), 0) << c.name;
        // One message per draw, even though both fitting and drawing need the font.
        EXPECT_EQ(m_log.Count("Invalid Font"), c.message != nullptr ? 1 : 0) << c.name;
        EXPECT_EQ(m_context.GetWorldMatrixDepth(), 0) << c.name;
        EXPECT_FLOAT_EQ(m_context.GetTextEffect().m_outlineWidth, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), 1.0f) << c.name;
    }
}

TEST_F(ScreenFontRenderDelegateTest, AMaximumWidthShrinksTheTextToFit)
{
    // With ratio = maxWidth / measured width, capped at 1, sx is scale x ratio and sy is scale x
    // (1 - (1 - ratio) x share). A maxWidth of 0 means no limit. Share 0 keeps the full height and
    // share 1 shrinks both axes alike.
    struct Case
    {
        float scale;
        float maxWidth;
        float share;
        float sx;
        float sy;
    };
    // "WWWW" measures 200 at scale 1.
    const Case cases[] = {
        {1.0f, 0.0f, 0.5f, 1.0f, 1.0f},      // no limit
        {1.0f, 100.0f, 0.5f, 0.5f, 0.75f},   // 1 x (1 - 0.5 x 0.5)
        {1.0f, 100.0f, 0.0f, 0.5f, 1.0f},    // no vertical share
        {1.0f, 100.0f, 1.0f, 0.5f, 0.5f},
        {1.0f, 300.0f, 1.0f, 1.0f, 1.0f},    // fits already
        {1.0f, 200.0f, 1.0f, 1.0f, 1.0f},    // exactly
        {2.0f, 100.0f, 0.5f, 0.5f, 1.25f},   // measured 400 at scale 2: 2 x (1 - 0.75 x 0.5)
    };
    KyScreenFontRenderDelegate delegate;
    delegate.SetText("WWWW", false);
    delegate.SetAlignment(1);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    for (const Case& c : cases)
    {
        // Scale, limit and share are all set again in every round, so no case depends on the one
        // before it.
        delegate.SetUniformScale(c.scale);
        delegate.SetMaxWidth(c.maxWidth);
        delegate.SetFitVerticalShare(c.share);
        DrawScene();
        ExpectSameQuads(m_context.m_quads, Reference("WWWW", Math::KyMatrix44(), 0, 0, c.sx, c.sy, 1, 0x000000FFu));
        ASSERT_EQ(m_context.m_quads.size(), 4u);
        // Glyph size taken from the quad's corners, independent of Reference: 'W' is 48 wide and
        // 24 high at scale 1. Corner 0 to 1 runs along the width, 1 to 2 along the height.
        EXPECT_NEAR(m_context.m_quads[0].m_p[1].x - m_context.m_quads[0].m_p[0].x, 48.0f * c.sx, 1e-4f)
            << c.maxWidth << " " << c.share;
        EXPECT_NEAR(m_context.m_quads[0].m_p[2].y - m_context.m_quads[0].m_p[1].y, 24.0f * c.sy, 1e-4f)
            << c.maxWidth << " " << c.share;
    }
    // Separate scales: the horizontal one is fitted, the vertical one shrinks by its share.
    delegate.SetScaleXY(1.0f, 3.0f);
    delegate.SetMaxWidth(100.0f);
    delegate.SetFitVerticalShare(0.5f);
    DrawScene();
    // The ratio is 100 / 200 = 0.5, so sx = 1 x 0.5 and sy = 3 x (1 - 0.5 x 0.5) = 2.25.
    ExpectSameQuads(m_context.m_quads, Reference("WWWW", Math::KyMatrix44(), 0, 0, 0.5f, 2.25f, 1, 0x000000FFu));
}

TEST_F(ScreenFontRenderDelegateTest, FittingMeasuresTheWholeTextAtTheScale)
{
    struct Case
    {
        const char* name;
        std::string text;
        int32_t font;
        float scale;
        float maxWidth;
        float expected;
    };
    // The result is the scale to draw with, not a ratio: at scale 2 "WWWW" measures 400, and 2 x
    // 100 / 400 = 0.5. In the three-line text the widths are 50, 200 and 100, and the 200 decides.
    // 300 'W's measure 15000, so 150 / 15000 = 0.01; measuring just a first part would give a
    // larger scale. Where nothing can be measured the scale comes back unchanged.
    const Case cases[] = {
        {"wider", "WWWW", kTestFont, 1.0f, 100.0f, 0.5f},
        {"measured at the scale", "WWWW", kTestFont, 2.0f, 100.0f, 0.5f},
        {"narrower", "WW", kTestFont, 1.0f, 100.0f, 1.0f},
        {"the widest of its lines", "W\nWWWW\nWW", kTestFont, 1.0f, 100.0f, 0.5f},
        {"longer than the measuring buffer", std::string(300, 'W'), kTestFont, 1.0f, 150.0f, 0.01f},
        {"empty", "", kTestFont, 1.5f, 100.0f, 1.5f},
        {"font out of range", "WWWW", 9, 1.5f, 100.0f, 1.5f},
        {"empty font slot", "WWWW", kEmptyFontSlot, 1.5f, 100.0f, 1.5f},
    };
    // A static function of its arguments: it needs no delegate, target or draw.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KyScreenFontRenderDelegate::FitScaleToWidth(c.font, c.text.c_str(), c.scale, c.maxWidth),
                        c.expected)
            << c.name;
    EXPECT_FLOAT_EQ(KyScreenFontRenderDelegate::FitScaleToWidth(kTestFont, nullptr, 1.5f, 100.0f), 1.5f);
}

TEST_F(ScreenFontRenderDelegateTest, OutlineAndSoftnessAreTheDelegatesOnlyWhileItDraws)
{
    KyScreenFontRenderDelegate delegate;
    delegate.SetText("A", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    // Stands for an outline that surrounding code has in force when the clip draws: blue, 0.2
    // wide.
    KyTextEffect around;
    around.m_outlineColor = 0x0000FFFFu;
    around.m_outlineWidth = 0.2f;
    m_context.PushTextEffect(around);

    // No outline width: the outline in force around the clip.
    delegate.SetOutline(0xFF0000FFu, 0.0f);
    delegate.SetSoftness(2.0f);
    DrawScene();
    // The recorded shader keeps the values last set, so they can still be read after the delegate
    // has restored the context.
    std::vector<float> outline = m_context.m_shader.Get("gScreenFontOutlineColor");
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_FLOAT_EQ(outline[2], 1.0f);
    EXPECT_FLOAT_EQ(outline[3], 0.1f);  // half the width
    // Softness: the delegate's factor x the font's 0.5 / sy.
    EXPECT_FLOAT_EQ(m_context.m_shader.Get("gScreenFontVals").at(0), 1.0f);

    // A width above 0 replaces the surrounding outline completely: red goes to 1, blue to 0, and
    // the shader gets 0.4 / 2 = 0.2.
    delegate.SetOutline(0xFF0000FFu, 0.4f);
    DrawScene();
    outline = m_context.m_shader.Get("gScreenFontOutlineColor");
    EXPECT_FLOAT_EQ(outline[0], 1.0f);
    EXPECT_FLOAT_EQ(outline[2], 0.0f);
    EXPECT_FLOAT_EQ(outline[3], 0.2f);

    // After both draws the surrounding outline is on top again, and the softness is back at 1
    // although the delegate used 2.
    EXPECT_EQ(m_context.GetTextEffect().m_outlineColor, around.m_outlineColor);
    EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), 1.0f);
    m_context.PopTextEffect();
}

// An inline glyph 100 units wide that counts its calls.
struct WideGlyph
{
    int measured = 0;
    int drawn = 0;
    static void Call(void* object, KyRenderer*, KyRenderContext* context, const char*, const char*, float& penX,
                     float&, float scaleX)
    {
        WideGlyph* self = static_cast<WideGlyph*>(object);
        // A null context marks a measuring call, in which nothing may be drawn; with a context the
        // glyph is really drawn.
        ++(context != nullptr ? self->drawn : self->measured);
        // The advance has to be the same for measuring and drawing, or the text would be fitted to
        // a width it does not take up.
        penX += 100.0f * scaleX;
    }
};

TEST_F(ScreenFontRenderDelegateTest, TheDelegatesGlyphCallbackServesItsTextOnly)
{
    WideGlyph outer;
    WideGlyph own;
    const KyInlineGlyphCallback outerCallback{&outer, &WideGlyph::Call};
    // This setting is static, shared by all text, so the delegate has to put it back after using
    // its own.
    KyScreenFont::SetInlineGlyphCallback(outerCallback);

    KyScreenFontRenderDelegate delegate;
    // "^B(key,1)" is the button code that text drawing hands to the callback between the two
    // letters.
    delegate.SetText("A^B(key,1)A", false);
    delegate.SetAlignment(1);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    // Without a callback of its own the one in force draws the glyph.
    DrawScene();
    EXPECT_EQ(outer.drawn, 1);

    delegate.SetInlineGlyphCallback(KyInlineGlyphCallback{&own, &WideGlyph::Call});
    // 22 + 100 + 22 = 144 wide: fitting into 72 halves it, counting the glyph.
    delegate.SetMaxWidth(72.0f);
    // Assigned in place: the counts return to 0 while the address held by outerCallback stays
    // valid.
    outer = WideGlyph();
    DrawScene();
    // Neither measuring nor drawing may reach the outer callback once the delegate has its own.
    EXPECT_EQ(outer.drawn + outer.measured, 0);
    EXPECT_EQ(own.drawn, 1);
    // How often the text is measured is left open; that the glyph is measured at all is what makes
    // the fitted width right.
    EXPECT_GE(own.measured, 1);
    // The callback emits no quads, so the two recorded ones are the letters and index 1 is the 'A'
    // after the glyph.
    ASSERT_EQ(m_context.m_quads.size(), 2u);
    EXPECT_FLOAT_EQ(m_context.m_quads[1].m_p[0].x, 0.5f * (22.0f + 100.0f + 1.0f));
    EXPECT_EQ(KyScreenFont::GetInlineGlyphCallback().m_object, &outer);
}

// A fitted text is measured again after its text changed (a new literal, a
// new dictionary text of its key), and on every draw while it holds a button
// glyph, whose width the callback may give otherwise from one draw to the next.
TEST_F(ScreenFontRenderDelegateTest, AFittedTextFollowsItsTextAndItsGlyphsWidth)
{
    KyScreenFontRenderDelegate delegate;
    delegate.SetAlignment(1);
    delegate.SetMaxWidth(100.0f);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    // "WW" measures 100 and fits; "WWWW" is fitted at half.
    const struct
    {
        const char* text;
        bool key;  // the text comes from the dictionary under one key
        float sx;
    } kCases[] = {
        {"WWWW", false, 0.5f}, {"WW", false, 1.0f}, {"WWWW", false, 0.5f},
        {"WW", true, 1.0f},    {"WWWW", true, 0.5f}, {"WW", true, 1.0f},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.text) + (c.key ? " from the dictionary" : ""));
        if (c.key)
        {
            // The key stays the same and its text changes, so a width kept per key would be out of
            // date here.
            LoadDictionary({{"ksiTitle", c.text}});
            delegate.SetText("ksiTitle", true);
        }
        else
        {
            delegate.SetText(c.text, false);
        }
        // The first draw may measure and the second may reuse that result; both have to give the
        // same quads.
        for (int draw = 0; draw < 2; ++draw)
        {
            DrawScene();
            // The vertical scale stays 1 even where the text is fitted, as no vertical share was
            // set.
            ExpectSameQuads(m_context.m_quads, Reference(c.text, Math::KyMatrix44(), 0, 0, c.sx, 1, 1, 0x000000FFu));
        }
    }

    struct GrowingGlyph
    {
        float width = 0.0f;
        static void Call(void* object, KyRenderer*, KyRenderContext*, const char*, const char*, float& penX, float&,
                         float scaleX)
        {
            penX += static_cast<GrowingGlyph*>(object)->width * scaleX;
        }
    } glyph;
    delegate.SetText("A^B(key,1)A", false);
    delegate.SetMaxWidth(72.0f);
    delegate.SetInlineGlyphCallback(KyInlineGlyphCallback{&glyph, &GrowingGlyph::Call});
    // Total widths of 144, 72 and 144 give factors 0.5, 1 and 0.5. The text is the same in all
    // three draws, so a width kept from an earlier draw would give a wrong factor.
    for (const float width : {100.0f, 28.0f, 100.0f})
    {
        SCOPED_TRACE(width);
        glyph.width = width;
        DrawScene();
        // 22 + width + 22 fitted into 72; the second 'A' sits 1 right of its pen.
        const float sx = std::min(1.0f, 72.0f / (44.0f + width));
        ASSERT_EQ(m_context.m_quads.size(), 2u);
        // For width 100 this is 0.5 x 123 = 61.5, for width 28 it is 1 x 51 = 51.
        EXPECT_FLOAT_EQ(m_context.m_quads[1].m_p[0].x, sx * (22.0f + width + 1.0f));
    }
}

TEST_F(ScreenFontRenderDelegateTest, AFullWorldMatrixStackKeepsTheEntriesOfTheCodeAround)
{
    KyScreenFontRenderDelegate delegate;
    delegate.SetText("A", false);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    // Fills the stack to its last slot, so the delegate finds no room for its own matrix.
    while (m_context.GetWorldMatrixDepth() + 1 < KyRenderContext::kWorldMatrixStackSize)
        m_context.PushWorldMatrix(Translation(1.0f, 2.0f));
    const int32_t depth = m_context.GetWorldMatrixDepth();
    DrawScene();
    // A pop after a push that found no room would remove an entry of the surrounding code, and the
    // depth would drop by one.
    EXPECT_EQ(m_context.GetWorldMatrixDepth(), depth);
    EXPECT_FLOAT_EQ(m_context.GetWorldMatrix().m[3][1], 2.0f);
}

TEST_F(ScreenFontRenderDelegateTest, FullSoftnessAndOutlineStacksKeepTheEntriesOfTheCodeAround)
{
    KyScreenFontRenderDelegate delegate;
    delegate.SetText("A", false);
    // Softness and outline both differ from the defaults, so the delegate has a reason to push on
    // both stacks.
    delegate.SetSoftness(0.25f);
    delegate.SetOutline(0x112233FFu, 2.0f);
    ASSERT_TRUE(delegate.SetTarget(m_holder));
    // Each level holds its own value, so a pop of a level the delegate did not
    // push shows as a different top.
    for (int level = 1; level < KyRenderContext::kTextValueStackSize; ++level)
        ASSERT_TRUE(m_context.PushTextSoftness(1.0f + float(level)));
    // Starts at 1 because the stack already holds its base entry; the asserted pushes show that
    // the remaining levels all fit and leave it full.
    for (int level = 1; level < KyRenderContext::kTextEffectStackSize; ++level)
        ASSERT_TRUE(m_context.PushTextEffect(KyTextEffect{uint32_t(level), float(level)}));
    const float softness = m_context.GetTextSoftness();
    const KyTextEffect effect = m_context.GetTextEffect();
    // The pushes have no room here, and the values read before the draw have to be on top again
    // after it.
    DrawScene();
    EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), softness);
    EXPECT_EQ(m_context.GetTextEffect().m_outlineColor, effect.m_outlineColor);
    EXPECT_FLOAT_EQ(m_context.GetTextEffect().m_outlineWidth, effect.m_outlineWidth);
}
}  // namespace
