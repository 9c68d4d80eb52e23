/*
 * Tests the bitmap font reader, the font registry and text drawing without a GPU. Font bytes are
 * built in memory or read from files, and their pages come from a loader that makes textures
 * without a device. Drawing goes into m_context, which records quads, texture changes, shader
 * pushes and shader vectors; the tests compare these records with numbers worked out from the
 * small font's glyph sizes, offsets and advances. The page loader, inline glyph callback, resource
 * list and texture table are shared by the process, so TearDown puts them back or clears them
 * after each test.
 */
#include "engine/render/KyScreenFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyFlashTextColors.h"
#include "engine/core/KyStringUtils.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyScreenFontTestSupport.h"
#include "engine/render/KyTextCodes.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tools/KyGameTexts.h"

namespace
{
// GoogleTest builds a new fixture object for each test, so m_context starts with no quads, shaders
// or pushed effects. Fonts are locals of the test bodies and are gone before TearDown destroys the
// texture table that their page handles came from.
class KyScreenFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before a font is read: pages are loaded while the file is parsed, and
        // their count is final when CreateFromMemory returns.
        KyScreenFont::SetPageLoader(&KyTestPageLoader);
        // Starts from an empty table. KyTestPageLoader hands out an already registered texture of
        // the same name, so entries left by an earlier test would be reused instead of made anew.
        KyTextureReferenceTable::DestroyInstance();
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        m_savedCallback = KyScreenFont::GetInlineGlyphCallback();
    }
    void TearDown() override
    {
        // The callback can hold the address of a test's local object, as in the inline glyph test,
        // so it must not stay installed once that test is over.
        KyScreenFont::SetInlineGlyphCallback(m_savedCallback);
        KyScreenFont::SetPageLoader(nullptr);
        KyResourceManager::GetInstance()->ClearResources();
        KyTextureReferenceTable::DestroyInstance();
    }
    // Callers often pass a temporary that dies with the calling statement while the font is used
    // further, so the font must not point into the bytes. The check is non-fatal and the result is
    // never null, which lets a test look at a font that failed to load.
    std::unique_ptr<KyScreenFont> Load(const std::vector<uint8_t>& bytes, bool expectLoaded = true)
    {
        std::unique_ptr<KyScreenFont> font(new KyScreenFont());
        EXPECT_EQ(font->CreateFromMemory("test", bytes.data(), uint32_t(bytes.size())), expectLoaded);
        return font;
    }
    std::unique_ptr<KyScreenFont> TestFont(bool withQuestionMark = true)
    {
        return Load(KyTestFontWriter(withQuestionMark).Build());
    }
    // Clears the resource list first, so that font names resolve to files of this folder and not
    // to those of an earlier scan.
    void ScanFolder(const KyTempFolder& folder)
    {
        KyResourceManager* resources = KyResourceManager::GetInstance();
        resources->ClearResources();
        resources->ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
    }
    // Shortens DrawText to what the tests vary: no renderer, a matrix that moves nothing, and zero
    // outline colour and width. The default alignment 1 starts the line at x, so a glyph's left
    // edge is expected at x plus the pen's advance plus the glyph's own offset.
    bool Draw(KyScreenFont& font, const char16_t* text, float x, float y, int32_t alignment = 1,
              uint32_t colour = 0xFFFFFFFFu, float sx = 1.0f, float sy = 1.0f)
    {
        return font.DrawText(nullptr, &m_context, x, y, colour, text, sx, sy, alignment, Math::KyMatrix44(), 0, 0.0f);
    }

    KyRecordingRenderContext m_context;
    KyInlineGlyphCallback m_savedCallback;
};

// --- Reading the file ------------------------------------------------------

TEST_F(KyScreenFontTest, ReadsCommonCharsKerningAndPages)
{
    KyResourceLogCapture log;
    KyScreenFontWriter writer = KyTestFontWriter();
    writer.AddGlyph('A', 99, 99, 1, 1, 0, 0, 99, 0);   // a second 'A': the first stays
    writer.AddGlyph(-1, 5, 6, 7, 8, 0, 0, 9, 0);       // the invalid glyph
    writer.AddGlyph(-2, 0, 0, 1, 1, 0, 0, 1, 0);       // ignored
    writer.AddKerning('Z', 'A', 2);                    // 'Z' has no record
    // A negative first index has its own message, unlike 'Z' (90), which is a valid index that has
    // no glyph.
    writer.AddKerning(-5, 'A', 2);
    // Entry 0 is the first 'A', the record that is kept. Its channel 2 has to come back as mask
    // 0x100.
    writer.m_glyphs[0].m_channel = 2;
    std::unique_ptr<KyScreenFont> font = Load(writer.Build());
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(font->GetLineHeight(), 32);
    EXPECT_EQ(font->GetBase(), 26);
    EXPECT_EQ(font->GetScaleW(), 256);
    // These are the writer's own six: 'A', 'B', '?', space, U+00A0 and U+3000. The second 'A', -1
    // and -2 add nothing to the count.
    EXPECT_EQ(font->GetCharCount(), 6u);
    ASSERT_NE(font->FindChar('A'), nullptr);
    // 22 comes from the first 'A' record; the duplicate carried 99.
    EXPECT_EQ(font->FindChar('A')->m_xadvance, 22);
    EXPECT_EQ(font->FindChar('A')->m_channelMask, 0x00000100u);
    EXPECT_EQ(font->FindChar('A')->FindKerning('B'), -3);
    EXPECT_EQ(font->FindChar('B')->m_page, 1);
    EXPECT_EQ(font->GetInvalidGlyph().m_xadvance, 9);
    EXPECT_EQ(font->FindChar(-2), nullptr);
    EXPECT_TRUE(log.Has(kLogError, "index 90 not found in map for 'test'"));
    EXPECT_TRUE(log.Has(kLogError, "invalid first index -5 for 'test'"));
    ASSERT_EQ(font->GetPageCount(), 2u);
    EXPECT_STREQ(font->GetPage(1).Get()->GetName(), "fonts\\page1.png");
}

// 0.03 is the default for a file that gives no usable value: the field may be absent, zero or
// negative. The positive 0.05 is passed through as stored.
TEST_F(KyScreenFontTest, SoftnessComesFromTheExtendedCommonBlock)
{
    const struct
    {
        bool write;
        float stored;
        float expected;
    } kCases[] = {{true, 0.0f, 0.03f}, {true, -1.0f, 0.03f}, {true, 0.05f, 0.05f}, {false, 0.0f, 0.03f}};
    for (const auto& c : kCases)
    {
        KyScreenFontWriter writer = KyTestFontWriter();
        writer.m_writeSoftness = c.write;
        writer.m_softness = c.stored;
        EXPECT_FLOAT_EQ(Load(writer.Build())->GetSoftness(), c.expected) << c.stored;
    }
}

TEST_F(KyScreenFontTest, HeadersBlocksAndFailingPages)
{
    KyResourceLogCapture log;
    std::vector<uint8_t> bytes = KyTestFontWriter().Build();
    bytes[3] = 77;  // any version byte
    EXPECT_TRUE(Load(bytes)->IsLoaded());
    // The same buffer has just loaded with an odd version byte, so the refusal can come from
    // nothing but the damaged signature.
    bytes[2] = 'X';
    Load(bytes, false);
    EXPECT_TRUE(log.Has(kLogError, "File 'test' is not BMF binary"));

    // Only a header: a font without characters or pages.
    std::unique_ptr<KyScreenFont> empty = Load({'B', 'M', 'F', 3});
    EXPECT_EQ(empty->GetCharCount(), 0u);

    std::vector<uint8_t> unknown = {'B', 'M', 'F', 3};
    // The block's size matches its three bytes, so the load fails because of the type and not
    // because of a bad length.
    KyScreenFontWriter::Block(unknown, 9, {1, 2, 3});
    Load(unknown, false);
    EXPECT_TRUE(log.Has(kLogError, "unrecognized block type 9 in file 'test'"));

    KyScreenFontWriter writer = KyTestFontWriter();
    // A page that fails is logged but does not fail the font. It also leaves no gap in the list:
    // page2.png moves from index 2 to index 1. 'B' refers to page 1, so both letters still give a
    // quad.
    writer.m_pages = {"page0.png", "missing.png", "page2.png"};
    std::unique_ptr<KyScreenFont> font = Load(writer.Build());
    EXPECT_TRUE(log.Has(kLogError, "CreateTextureFromFile on 'missing.png' failed"));
    ASSERT_EQ(font->GetPageCount(), 2u);
    EXPECT_STREQ(font->GetPage(1).Get()->GetName(), "fonts\\page2.png");
    EXPECT_TRUE(Draw(*font, u"AB", 0, 0));
    EXPECT_EQ(m_context.m_quads.size(), 2u);
}

// A file cut anywhere reads nothing past its end; only cuts at block ends load.
TEST_F(KyScreenFontTest, CutFilesNeverReadPastTheirEnd)
{
    const std::vector<uint8_t> whole = KyTestFontWriter().Build();
    // Offset 4 is the end of the signature and version. A file cut there is the header-only font
    // that loads without characters, so it counts as a block end.
    std::vector<size_t> blockEnds = {4};
    for (size_t at = 4; at < whole.size();)
    {
        // A block is one type byte, a four-byte little-endian payload size and the payload, so the
        // next block starts 5 + size bytes on: a block at offset 4 with 10 payload bytes is
        // followed by one at 19. The top byte is widened to size_t before its shift, because 128
        // or more shifted by 24 does not fit an int.
        at += 5 + (whole[at + 1] | whole[at + 2] << 8 | whole[at + 3] << 16 | size_t(whole[at + 4]) << 24);
        blockEnds.push_back(at);
    }
    // Confirms that the walk followed the writer's real block layout; the expected results of the
    // cuts below rest on it.
    ASSERT_EQ(blockEnds.back(), whole.size());
    KyResourceLogCapture log;
    for (size_t cut = 4; cut < whole.size(); ++cut)
    {
        // Each cut in its own allocation so that the sanitizer sees any overread.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[cut]);
        std::copy(whole.begin(), whole.begin() + std::ptrdiff_t(cut), bytes.get());
        KyScreenFont font;
        const bool atBlockEnd = std::find(blockEnds.begin(), blockEnds.end(), cut) != blockEnds.end();
        EXPECT_EQ(font.CreateFromMemory("cut", bytes.get(), uint32_t(cut)), atBlockEnd) << cut;
    }
    // An oversized block size.
    std::vector<uint8_t> huge = {'B', 'M', 'F', 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    // The block claims 0xFFFFFFFF bytes but two follow. Its payload starts at offset 9, and 9 +
    // 0xFFFFFFFF wraps to 8 in 32 bits, which would seem to lie inside the 11-byte file. The
    // bounds check has to hold without being fooled by that wrap.
    KyScreenFont font;
    EXPECT_FALSE(font.CreateFromMemory("huge", huge.data(), uint32_t(huge.size())));
    // The text includes the file name, so errors logged for the many reads named 'cut' are not
    // counted.
    EXPECT_GT(log.Count("runs past the end of file 'huge'"), 0);
}

// --- The registry ------------------------------------------------------------

TEST_F(KyScreenFontTest, TheRegistryListsFontsByIndex)
{
    KyResourceLogCapture log;
    KyTempFolder data;
    data.Write("fonts/gamefont.fnt", KyTestFontWriter().Build());
    data.Write("fonts/debugfont.fnt", KyTestFontWriter(false).Build());
    ScanFolder(data);
    KyScreenFontMgr manager;
    EXPECT_EQ(manager.AddFont("gamefont", false), 0);
    // A font that is not found returns -1 and uses up no index, so debugfont still gets 1.
    EXPECT_EQ(manager.AddFont("nofont", true), -1);
    EXPECT_TRUE(log.Has(kLogError, "File 'nofont' not found"));
    EXPECT_EQ(manager.AddFont("debugfont.old", true), 1);  // the extension becomes "fnt"
    EXPECT_EQ(manager.GetFontCount(), 2);
    EXPECT_TRUE(manager.FinalizeFont("gamefont"));
    // 'game' is the start of a listed name; names have to match in full.
    EXPECT_FALSE(manager.FinalizeFont("game"));
    EXPECT_TRUE(manager.HasGlyph(0, "?"));
    // Font 1 was written without a '?' glyph. HasGlyph reports what the font itself holds and not
    // the '?' that drawing falls back on.
    EXPECT_FALSE(manager.HasGlyph(1, "?"));
    EXPECT_TRUE(manager.HasGlyph(0, "\xE3\x80\x80"));  // U+3000
    // Indices 0 and 1 exist at this point. One past the end and a negative one both answer false,
    // and the line height of an unknown index is 0.
    EXPECT_FALSE(manager.HasGlyph(2, "A"));
    EXPECT_FALSE(manager.HasGlyph(-1, "A"));
    EXPECT_FLOAT_EQ(manager.GetFontLineHeight(0), 32.0f);
    EXPECT_FLOAT_EQ(manager.GetFontLineHeight(7), 0.0f);

    // Drawing: null text and an index past the end.
    EXPECT_EQ(manager.DrawFontText(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFFFFu, nullptr, 1), 0);
    EXPECT_TRUE(log.Has(kLogError, "NULL string"));
    // While fonts may still be loading, an index past the end draws nothing
    // quietly; once they are listed it is logged once, with the text it was to draw.
    EXPECT_EQ(manager.DrawFontText(nullptr, &m_context, 0, 0, 1, 1, 5, 0xFFFFFFFFu, u"Early", 1), 0);
    // The quiet draw must not use up the log line of index 5 either, since that line is expected
    // after MarkFontsListed.
    EXPECT_EQ(log.Count("'Early'"), 0);
    manager.MarkFontsListed();
    EXPECT_EQ(manager.DrawFontText(nullptr, &m_context, 0, 0, 1, 1, 5, 0xFFFFFFFFu, u"Play", 1), 0);
    // The UTF-8 form shares the record of reported indices: 5 was logged for 'Play', so this text
    // is not logged. Index 900 then gets a line of its own, which shows that the limit holds per
    // index.
    EXPECT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 5, 0xFFFFFFFFu, "Play again", 1), 0);
    EXPECT_EQ(log.Count("font index 5 names no font (2 listed): 'Play' is not drawn"), 1);
    EXPECT_EQ(log.Count("'Play again'"), 0);
    EXPECT_EQ(manager.DrawFontText(nullptr, &m_context, 0, 0, 1, 1, 900, 0xFFFFFFFFu, u"Far", 1), 0);
    EXPECT_EQ(log.Count("font index 900 names no font (2 listed): 'Far' is not drawn"), 1);
    EXPECT_TRUE(m_context.m_quads.empty());
    EXPECT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFFFFu, nullptr, 1), 0);
    EXPECT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFFFFu, "AB", 1), 1);
    // Quads add up in m_context through the whole test: two here, four once the alias has drawn
    // "AB" again.
    EXPECT_EQ(m_context.m_quads.size(), 2u);

    // An alias lists the font of that name at a new index; the registry still
    // deletes the font once (the sanitizer build sees a second delete).
    EXPECT_EQ(manager.AddFontAlias("nofont"), -1);
    EXPECT_EQ(manager.AddFontAlias(nullptr), -1);
    // The alias takes the next free index, 2. It therefore has to come after the checks above that
    // expect "2 listed" and no font at index 2.
    ASSERT_EQ(manager.AddFontAlias("gamefont"), 2);
    EXPECT_EQ(manager.GetFont(2), manager.GetFont(0));
    EXPECT_TRUE(manager.HasGlyph(2, "?"));
    EXPECT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 2, 0xFFFFFFFFu, "AB", 1), 1);
    EXPECT_EQ(m_context.m_quads.size(), 4u);
}

// The game's fonts, baked from DejaVu into data/fonts.
TEST_F(KyScreenFontTest, TheGameHasItsGameFontAndDebugFont)
{
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    KyResourceManager* resources = KyResourceManager::GetInstance();
    resources->ClearResources();
    resources->ScanForResources(data.c_str(), data.c_str(), 0);
    KyScreenFontMgr manager;
    ASSERT_EQ(manager.AddFont("gamefont", true), 0);
    ASSERT_EQ(manager.AddFont("debugfont", true), 1);
    for (int32_t index : {0, 1})
    {
        const KyScreenFont* font = manager.GetFont(index);
        EXPECT_GT(font->GetPageCount(), 0u);
        // The escaped strings are the UTF-8 forms of é, Д and €, so two-byte and three-byte
        // sequences are decoded as well as plain ASCII.
        for (const char* text : {"A", "z", "?", " ", "\xC3\xA9", "\xD0\x94", "\xE2\x82\xAC"})
            EXPECT_TRUE(manager.HasGlyph(index, text)) << index << " " << text;
        // Every glyph lies inside its page.
        for (int32_t code = 32; code < 0x460; ++code)
            if (const KyScreenFontChar* glyph = font->FindChar(code))
            {
                // Codes without a glyph are passed over. m_page is an index and must stay below
                // the count, while right and bottom edges are exclusive and may equal the page
                // size.
                EXPECT_LT(glyph->m_page, font->GetPageCount());
                EXPECT_LE(glyph->m_x + glyph->m_width, font->GetScaleW());
                EXPECT_LE(glyph->m_y + glyph->m_height, font->GetScaleH());
            }
    }
    // Every character of every shipped dictionary can be drawn in the game's
    // font, Japanese, Korean and Chinese included.
    const KyScreenFont* game = manager.GetFont(0);
    for (const std::string& text : KyGameTexts::TranslatedTexts())
    {
        // UTF-16 never needs more units than UTF-8 needs bytes: one to three bytes give one unit,
        // four bytes give two. The extra element keeps the array non-empty for an empty text.
        std::vector<char16_t> units(text.size() + 1);
        const int32_t count =
            KyStringUtils::Utf8ToUtf16(text.c_str(), int32_t(text.size()), units.data(), int32_t(units.size()));
        for (int32_t i = 0; i < count; ++i)
            EXPECT_NE(game->FindChar(units[size_t(i)]), nullptr) << text << " U+" << std::hex << int(units[size_t(i)]);
    }
    KyScreenFontBounds bounds;
    ASSERT_TRUE(manager.GetTextWidth(0, "AVA", 1.0f, 1.0f, false, bounds));
    KyScreenFontBounds apart;
    ASSERT_TRUE(manager.GetTextWidth(0, "A", 1.0f, 1.0f, false, apart));
    EXPECT_LT(bounds.m_width, 3.0f * apart.m_width + 1.0f);  // "AV" and "VA" are kerned
}

// --- Measuring ---------------------------------------------------------------

TEST_F(KyScreenFontTest, MeasuringLinesKerningAndBounds)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    KyScreenFontBounds bounds;
    ASSERT_TRUE(font->MeasureText(u"AB", 1.0f, 1.0f, false, bounds));
    // 'A' advances 22, the kerning takes 3 back and 'B' advances 20, which makes 39. Width sums
    // the advances; the right edge of the 'B' box would be 19 + 1 + 18 = 38.
    EXPECT_FLOAT_EQ(bounds.m_width, 22.0f - 3.0f + 20.0f);
    // advance 33; the glyph box 4..28 below y = 33, moved by floor(-16.5) - 33.
    EXPECT_FLOAT_EQ(bounds.m_lastLineY, 33.0f);
    // floor(-16.5) is -17, and -17 - 33 = -50. The top is thus 33 + 4 - 50 = -13 and the bottom 33
    // + 28 - 50 = 11, a box 24 high like the glyph itself.
    EXPECT_FLOAT_EQ(bounds.m_top, 37.0f - 50.0f);
    EXPECT_FLOAT_EQ(bounds.m_bottom, 61.0f - 50.0f);

    // With the flag set the first line alone counts: 'A' is 22 x 2 = 44. Without it the widest
    // line wins: "BB" is (20 + 20) x 2 = 80. The x scale of 2 does not touch y, so two lines end
    // at 2 x 33 = 66.
    ASSERT_TRUE(font->MeasureText(u"A\nBB", 2.0f, 1.0f, true, bounds));
    EXPECT_FLOAT_EQ(bounds.m_width, 44.0f);
    ASSERT_TRUE(font->MeasureText(u"A\nBB", 2.0f, 1.0f, false, bounds));
    EXPECT_FLOAT_EQ(bounds.m_width, 80.0f);
    EXPECT_FLOAT_EQ(bounds.m_lastLineY, 66.0f);

    // A character the font lacks measures as '?'.
    ASSERT_TRUE(font->MeasureText(u"Z", 1.0f, 1.0f, false, bounds));
    EXPECT_FLOAT_EQ(bounds.m_width, 18.0f);
    // Codes take no room.
    ASSERT_TRUE(font->MeasureText(u"^C3A^E", 1.0f, 1.0f, false, bounds));
    EXPECT_FLOAT_EQ(bounds.m_width, 22.0f);

    KyScreenFont unloaded;
    // A marker value: both failing calls below have to leave the caller's bounds as they were.
    bounds.m_width = 123.0f;
    EXPECT_FALSE(unloaded.MeasureText(u"A", 1.0f, 1.0f, false, bounds));
    EXPECT_FALSE(font->MeasureText(nullptr, 1.0f, 1.0f, false, bounds));
    EXPECT_FLOAT_EQ(bounds.m_width, 123.0f);
}

// Filled by CountingGlyph through the object pointer that is registered along with the function.
struct GlyphCalls
{
    int m_measures = 0;
    int m_draws = 0;
    std::string m_last;
};

// One function serves both passes: a null context means that the text is being measured, a real
// one that it is being drawn. Advancing penX is how an inline glyph takes up room, 30 here, and it
// must be the same in both passes for the layout to agree.
void CountingGlyph(void* object, KyRenderer*, KyRenderContext* context, const char* name, const char* argument,
                   float& penX, float&, float)
{
    GlyphCalls* calls = static_cast<GlyphCalls*>(object);
    ++(context != nullptr ? calls->m_draws : calls->m_measures);
    calls->m_last = std::string(name) + "," + argument;
    penX += 30.0f;
}

TEST_F(KyScreenFontTest, InlineGlyphsAreMeasuredAndDrawnThroughTheCallback)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    KyScreenFontBounds bounds;
    // Without a callback a button code takes no room and draws nothing.
    ASSERT_TRUE(font->MeasureText(u"^B(key,1)A", 1.0f, 1.0f, false, bounds));
    EXPECT_FLOAT_EQ(bounds.m_width, 22.0f);
    ASSERT_TRUE(Draw(*font, u"^B(key,1)A", 0, 0));
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    // The code left the pen at 0, so 'A' sits at its own x offset of 1.
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 1.0f);

    GlyphCalls calls;
    KyScreenFont::SetInlineGlyphCallback({&calls, &CountingGlyph});
    ASSERT_TRUE(font->MeasureText(u"^B(a,b)A^I", 1.0f, 1.0f, false, bounds));
    EXPECT_EQ(calls.m_measures, 1);
    EXPECT_EQ(calls.m_last, "a,b");
    EXPECT_FLOAT_EQ(bounds.m_width, 52.0f);

    m_context.m_quads.clear();
    ASSERT_TRUE(Draw(*font, u"^B(pad,x)A", 0, 0));
    EXPECT_EQ(calls.m_draws, 1);
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    // Pen 0, plus 30 from the callback, plus the offset 1 of 'A'. CountingGlyph draws no quad
    // itself, so the letter's quad is the one recorded.
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 31.0f);
}

// --- Drawing -----------------------------------------------------------------

TEST_F(KyScreenFontTest, GlyphQuadsSitOnThePenCentredOnY)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    ASSERT_TRUE(Draw(*font, u"A", 100.0f, 0.0f));
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    const KyRecordingRenderContext::Quad& quad = m_context.m_quads[0];
    // The pen starts at floor(-16.5) + 0.5 = -16.5; 'A' sits 1 right and 4 down.
    EXPECT_FLOAT_EQ(quad.m_p[0].x, 101.0f);
    EXPECT_FLOAT_EQ(quad.m_p[0].y, -12.5f);
    // Corner 0 is the upper left and corner 2 the lower right, 20 to the right and 24 below: 101 +
    // 20 and -12.5 + 24.
    EXPECT_FLOAT_EQ(quad.m_p[2].x, 121.0f);
    EXPECT_FLOAT_EQ(quad.m_p[2].y, 11.5f);
    // 'A' lies at (0, 0) on its page and is 20 x 24 texels, so its far uv corner is that size
    // divided by the 256 x 256 page size of the font.
    EXPECT_FLOAT_EQ(quad.m_uv[2].x, 20.0f / 256.0f);
    EXPECT_FLOAT_EQ(quad.m_uv[2].y, 24.0f / 256.0f);
    EXPECT_EQ(quad.m_texture, font->GetPage(0).Get());
    EXPECT_TRUE(m_context.m_shaders.empty());  // the font shader was pushed and popped
    

    // The world matrix moves every corner.
    m_context.m_quads.clear();
    Math::KyMatrix44 moved;
    moved.MakeTranslation(5.0f, 7.0f, 0.0f);
    ASSERT_TRUE(font->DrawText(nullptr, &m_context, 100.0f, 0.0f, 0xFFFFFFFFu, u"A", 1, 1, 1, moved, 0, 0));
    // The translation is added to the finished layout: 101 + 5 and -12.5 + 7.
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 106.0f);
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].y, -5.5f);
}

TEST_F(KyScreenFontTest, EachLineIsAlignedOnX)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    const struct
    {
        // 0 ends each line at x, 1 starts it there and 2 centres it, with every line shifted by
        // its own width. "AB" is 39 wide, so centring gives floor(-19.5) = -20, while 'A' with 22
        // gives -11.
        int32_t alignment;
        float firstLine;   // where the first line's pen starts
        float secondLine;
    } kCases[] = {{0, -39.0f, -22.0f}, {1, 0.0f, 0.0f}, {2, -20.0f, -11.0f}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.alignment);
        m_context.m_quads.clear();
        ASSERT_TRUE(Draw(*font, u"AB\nA", 200.0f, 0.0f, c.alignment));
        ASSERT_EQ(m_context.m_quads.size(), 3u);
        // Quads 0 and 1 are the first line's 'A' and 'B', quad 2 is the second line's 'A'. The
        // added 1 is the glyph's x offset.
        EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 200.0f + c.firstLine + 1.0f);
        EXPECT_FLOAT_EQ(m_context.m_quads[2].m_p[0].x, 200.0f + c.secondLine + 1.0f);
        // Two lines: pen y = floor(-33) + 0.5; the second line 32 further down.
        EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].y, -32.5f + 4.0f);
        // Centring counts 33 per line, so two lines move up by 66 / 2 = 33, but drawing steps down
        // by the line height of 32.
        EXPECT_FLOAT_EQ(m_context.m_quads[2].m_p[0].y, -32.5f + 32.0f + 4.0f);
    }
}

TEST_F(KyScreenFontTest, MissingGlyphsBlanksAndPages)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    ASSERT_TRUE(Draw(*font, u"Z", 0, 0));
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_uv[0].x, 40.0f / 256.0f);  // the '?' glyph

    std::unique_ptr<KyScreenFont> noQuestion = TestFont(false);
    m_context.m_quads.clear();
    ASSERT_TRUE(Draw(*noQuestion, u"ZA", 0, 0));
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 1.0f);  // Z neither drawn nor advanced

    m_context.m_quads.clear();
    // Blanks move the pen without giving a quad: 10 for the space, 10 for U+00A0 and 32 for
    // U+3000. 'A' therefore starts at 52 and its left edge is at 53.
    ASSERT_TRUE(Draw(*font, u" \u00a0\u3000A", 0, 0));
    ASSERT_EQ(m_context.m_quads.size(), 1u);
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 10.0f + 10.0f + 32.0f + 1.0f);

    // Stage 0 changes only with the page.
    m_context.m_textureSets = 0;
    ASSERT_TRUE(Draw(*font, u"AAAB", 0, 0));
    EXPECT_EQ(m_context.m_textureSets, 2);
    EXPECT_EQ(m_context.m_texture, font->GetPage(1).Get());

    // Without the font shader nothing is drawn and the shader stack is balanced.
    m_context.m_hasShader = false;
    m_context.m_quads.clear();
    EXPECT_FALSE(Draw(*font, u"A", 0, 0));
    EXPECT_TRUE(m_context.m_quads.empty());
    EXPECT_TRUE(m_context.m_shaders.empty());
}

TEST_F(KyScreenFontTest, ColourCodesAndEmphasisChangeColourAndOutline)
{
    // The colour table is static, so entry 3 is saved here and put back after the draw. Red is in
    // the top byte and alpha in the lowest, which makes 0xFF000000 red with alpha 0.
    const uint32_t saved = KyFlashTextColors::GetColor(3);
    KyFlashTextColors::SetColor(3, 0xFF000000u);
    std::unique_ptr<KyScreenFont> font = TestFont();
    // Green with an outline width of 0.6. DrawFontText has no outline parameters, so the effect
    // reaches the font by way of the context.
    m_context.PushTextEffect({0x00FF00FFu, 0.6f});
    KyScreenFontMgr manager;
    // The registry takes the font over, so the local pointer must not be used from here on; the
    // font is index 0 of this manager.
    manager.AddLoadedFont(std::move(font));
    ASSERT_EQ(manager.DrawFontText(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFF80u, u"^C3A^C0B", 1), 1);
    KyFlashTextColors::SetColor(3, saved);
    ASSERT_EQ(m_context.m_quads.size(), 2u);
    const KyColorTransform& red = m_context.m_quads[0].m_colour;
    EXPECT_FLOAT_EQ(red.m_multiply[0], 1.0f);
    EXPECT_FLOAT_EQ(red.m_multiply[1], 0.0f);
    // A colour code replaces red, green and blue but keeps the alpha of the call, 0x80 = 128. With
    // the table's own alpha of 0 the letter would be invisible. ^C0 goes back to the call's white.
    EXPECT_FLOAT_EQ(red.m_multiply[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(m_context.m_quads[1].m_colour.m_multiply[1], 1.0f);
    // The outline of the call, the code's outline, then the call's again.
    const std::vector<std::vector<float>>& outlines =
        m_context.m_shader.m_history[KyHash::Compute("gScreenFontOutlineColor")];
    ASSERT_EQ(outlines.size(), 3u);
    // The fourth component is half the outline width, 0.6 / 2 = 0.3, and not the colour's alpha of
    // 0xFF.
    EXPECT_EQ(outlines[0], (std::vector<float>{0.0f, 1.0f, 0.0f, 0.3f}));
    EXPECT_FLOAT_EQ(outlines[1][0], float(0x22) / 255.0f);
    EXPECT_FLOAT_EQ(outlines[1][3], 0.1f);
    EXPECT_EQ(outlines[2], outlines[0]);
    // The colour transform stack is back where it was.
    EXPECT_EQ(m_context.GetColorTransformDepth(), 0);
}

TEST_F(KyScreenFontTest, SoftnessAndOutlineWidthReachTheShader)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    m_context.PushTextSoftness(2.0f);
    ASSERT_TRUE(font->DrawText(nullptr, &m_context, 0, 0, 0xFFFFFFFFu, u"A", 1.0f, 0.5f, 1, Math::KyMatrix44(),
                               0xFF0000FFu, 3.0f));
    // The context's softness is multiplied by the font's and divided by the scale: 2 x 0.03 / 0.5
    // = 0.12. Text at half the height gets twice the value.
    EXPECT_FLOAT_EQ(m_context.m_shader.Get("gScreenFontVals")[0], 2.0f * 0.03f / 0.5f);
    // A width of 3 arrives as 0.5 instead of 1.5, and -1 further down as 0: the halved width is
    // held between 0 and 0.5.
    EXPECT_EQ(m_context.m_shader.Get("gScreenFontOutlineColor"), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
    ASSERT_TRUE(font->DrawText(nullptr, &m_context, 0, 0, 0xFFFFFFFFu, u"A", 1.0f, 1.0f, 1, Math::KyMatrix44(),
                               0xFF0000FFu, -1.0f));
    EXPECT_FLOAT_EQ(m_context.m_shader.Get("gScreenFontOutlineColor")[3], 0.0f);
}

TEST_F(KyScreenFontTest, ItalicShakeAndWaveMoveTheCorners)
{
    std::unique_ptr<KyScreenFont> font = TestFont();
    ASSERT_TRUE(Draw(*font, u"^IAB^IA", 0, 0));
    ASSERT_EQ(m_context.m_quads.size(), 3u);
    const KyRecordingRenderContext::Quad& slanted = m_context.m_quads[0];
    const float top = -12.5f;
    // The upper left corner moves by -0.5 times its y, so -12.5 gives 6.25 and x becomes 7.25. The
    // lower left corner, index 3, stays at 1.
    EXPECT_FLOAT_EQ(slanted.m_p[0].x, 1.0f + top * -0.5f);
    EXPECT_FLOAT_EQ(slanted.m_p[3].x, 1.0f);
    // After italic ends the pen moves on by 2.
    EXPECT_FLOAT_EQ(m_context.m_quads[2].m_p[0].x, 22.0f - 3.0f + 20.0f + 2.0f + 1.0f);
    // An upright glyph has both left corners at the same x.
    EXPECT_FLOAT_EQ(m_context.m_quads[2].m_p[0].x, m_context.m_quads[2].m_p[3].x);

    m_context.m_quads.clear();
    ASSERT_TRUE(Draw(*font, u"^WAA", 0, 0));
    ASSERT_EQ(m_context.m_quads.size(), 2u);
    // The wave adds 3 x cos(phase) to x and 3 x sin(phase) to y, with the phase growing by 1/6 per
    // glyph. The first glyph, at phase 0, moves right by 3; the second moves by about 0.5 on y.
    EXPECT_FLOAT_EQ(m_context.m_quads[0].m_p[0].x, 1.0f + 3.0f);  // cos 0
    EXPECT_FLOAT_EQ(m_context.m_quads[1].m_p[0].y, top + 3.0f * std::sin(1.0f / 6.0f));

    m_context.m_quads.clear();
    ASSERT_TRUE(Draw(*font, u"^SA", 0, 0));
    const KyRecordingRenderContext::Quad& shaken = m_context.m_quads[0];
    // The shake has no fixed value to compare with, so the test bounds it: at most 1 either way on
    // each axis.
    EXPECT_LE(std::fabs(shaken.m_p[0].x - 1.0f), 1.0f);
    EXPECT_LE(std::fabs(shaken.m_p[0].y - top), 1.0f);
    EXPECT_FLOAT_EQ(shaken.m_p[2].x - shaken.m_p[0].x, 20.0f);  // all corners move together
}

// Long multi-line texts: the cut form stops at its buffer, the whole form draws all.
TEST_F(KyScreenFontTest, LongTextsStayWithinTheirBuffers)
{
    KyScreenFontMgr manager;
    manager.AddLoadedFont(TestFont());
    std::string text;
    for (int line = 0; line < 100; ++line)
        text += std::string(40, 'A') + "\n";
    ASSERT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFFFFu, text.c_str(), 2), 1);
    // The cut form takes the first 511 characters. A line is 40 letters and a break, so 511 / 41 =
    // 12 of them are breaks, which draw nothing. That leaves 499 quads: twelve full lines and 19
    // letters of the next.
    EXPECT_EQ(m_context.m_quads.size(), 511u - 511u / 41u);
    m_context.m_quads.clear();
    ASSERT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFFFFu, text.c_str(), 2,
                                       KyScreenFontMgr::WholeText()),
              1);
    // 100 lines of 40 letters; the 100 breaks give no quads.
    EXPECT_EQ(m_context.m_quads.size(), 4000u);
    m_context.m_quads.clear();
    ASSERT_EQ(manager.DrawFontTextUtf8(nullptr, &m_context, 0, 0, 1, 1, 0, 0xFFFFFFFFu, "AB\nA", 2,
                                       KyScreenFontMgr::WholeText()),
              1);
    EXPECT_EQ(m_context.m_quads.size(), 3u);

    KyScreenFontBounds bounds;
    ASSERT_TRUE(manager.GetTextWidth(0, text.c_str(), 1.0f, 1.0f, false, bounds));
    // 255 / 41 = 6 breaks make 7 lines, and 7 x 33 = 231.
    EXPECT_FLOAT_EQ(bounds.m_lastLineY, 33.0f * 7.0f);  // 255 characters: 6 line breaks
    ASSERT_TRUE(manager.GetTextWidth(0, text.c_str(), uint32_t(text.size()), 1.0f, 1.0f, false, bounds));
    // With the length given, all 4100 characters are measured. The break at the very end opens one
    // more, empty line, so 101 lines are counted and not 100.
    EXPECT_FLOAT_EQ(bounds.m_lastLineY, 33.0f * 101.0f);
    EXPECT_FALSE(manager.GetTextWidth(3, "A", 1.0f, 1.0f, false, bounds));
}
}  // namespace
