/*
 * Checks how the parser reads caret codes from narrow and wide strings and what each code does to
 * a text style. The fixture hands a string to the parser and gets back the number of characters
 * the code took, or -1, while the effects gather in one style that carries over from call to call
 * within a test. The parser also depends on process-wide state, the colour table and the switch
 * for colour codes, so both are set before each test and reset after it.
 */
#include "engine/render/KyTextCodes.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyFlashTextColors.h"

namespace
{
class KyTextCodesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entries 3 and 12 get known values, so the expected colours do not depend on the table's
        // contents. One is bright and one dark, which brings out both outline colours.
        m_saved3 = KyFlashTextColors::GetColor(3);
        m_saved12 = KyFlashTextColors::GetColor(12);
        KyFlashTextColors::SetColor(3, 0x00FF00FFu);
        KyFlashTextColors::SetColor(12, 0x102030FFu);
        KyTextCodes::SetColourCodesEnabled(true);
        // Alpha 0x80 differs from the 0xFF of the two table entries, so a result shows which alpha
        // was taken.
        m_style.m_defaultColor = m_style.m_currentColor = 0xFFFFFF80u;
    }
    void TearDown() override
    {
        KyFlashTextColors::SetColor(3, m_saved3);
        KyFlashTextColors::SetColor(12, m_saved12);
        // The emphasis test turns this switch off, and later tests in the same process would see
        // it.
        KyTextCodes::SetColourCodesEnabled(true);
    }
    // The code's length in characters, or -1 when it is not a code.
    int Parse(const char* text)
    {
        const char* end = nullptr;
        return KyTextCodes::Parse(text, &end, m_style) ? int(end - text) : -1;
    }
    int Parse16(const char16_t* text)
    {
        const char16_t* end = nullptr;
        return KyTextCodes::Parse(text, &end, m_style) ? int(end - text) : -1;
    }

    // gtest builds a new fixture for each test, so flags and colours do not reach the next one.
    KyTextStyle m_style;
    uint32_t m_saved3 = 0;
    uint32_t m_saved12 = 0;
};

TEST_F(KyTextCodesTest, ColourCodesTakeTheTableColourWithTheDefaultAlpha)
{
    // Only the code is counted, not the text after it. Entry 0x00FF00FF gives red, green and blue,
    // the default 0xFFFFFF80 gives the alpha: 0x00FF0080.
    EXPECT_EQ(Parse("^C3Hello"), 3);
    EXPECT_EQ(m_style.m_currentColor, 0x00FF0080u);
    EXPECT_EQ(m_style.m_outlineColor, 0x222222FFu);
    EXPECT_TRUE(m_style.m_flags & KyTextStyle::kFlagExplicitColor);

    EXPECT_EQ(Parse("^C(12)x"), 6);
    EXPECT_EQ(m_style.m_currentColor, 0x10203080u);
    EXPECT_EQ(m_style.m_outlineColor, 0xCCCCCCFFu);  // a dark colour gets a light outline

    EXPECT_EQ(Parse("^c0"), 3);
    EXPECT_EQ(m_style.m_currentColor, 0xFFFFFF80u);
    EXPECT_EQ(m_style.m_outlineColor, 0u);
    EXPECT_FALSE(m_style.m_flags & KyTextStyle::kFlagExplicitColor);
}

TEST_F(KyTextCodesTest, TextsThatAreNoCodes)
{
    // A rejected text must leave the current colour alone, whether its number is out of range, its
    // bracket is left open or its caret does not come first.
    for (const char* text : {"^C(40)", "^C(12", "^C()", "^C(1234)", "^C", "^X", "^", "x^C1", "^C~", "^B", "^B(a,b",
                             "^Bx"})
    {
        SCOPED_TRACE(text);
        const KyTextStyle before = m_style;
        EXPECT_EQ(Parse(text), -1);
        EXPECT_EQ(m_style.m_currentColor, before.m_currentColor);
    }
    // The 22 characters after the digits are colours 10 to 31.
    EXPECT_EQ(Parse("^C:"), 3);
    // ':' follows '9' in ASCII and means 10; 'O' is 21 places further on and means 31, so 'P' is
    // the first one refused.
    EXPECT_EQ(Parse("^CO"), 3);
    EXPECT_EQ(Parse("^CP"), -1);
}

TEST_F(KyTextCodesTest, EmphasisTogglesColourAndOutline)
{
    // The emphasis colour brings its own alpha 0xFF instead of the default's 0x80.
    EXPECT_EQ(Parse("^E"), 2);
    EXPECT_EQ(m_style.m_currentColor, 0xDCDCDCFFu);
    EXPECT_EQ(m_style.m_outlineColor, 0x222222FFu);
    EXPECT_EQ(Parse("^e"), 2);
    EXPECT_EQ(m_style.m_currentColor, 0xFFFFFF80u);
    EXPECT_EQ(m_style.m_outlineColor, 0u);

    // An explicit colour stays through emphasis; the default colour brings it back.
    Parse("^C3");
    Parse("^E");
    EXPECT_EQ(m_style.m_currentColor, 0x00FF0080u);
    Parse("^C0");
    EXPECT_EQ(m_style.m_currentColor, 0xDCDCDCFFu);

    // Wide strings toggle emphasis only while colour codes are enabled.
    KyTextStyle fresh;
    // Emphasis is still on here and another "^E" would switch it off, so the style starts afresh.
    m_style = fresh;
    KyTextCodes::SetColourCodesEnabled(false);
    EXPECT_EQ(Parse16(u"^E"), 2);
    EXPECT_FALSE(m_style.m_flags & KyTextStyle::kFlagEmphasis);
    EXPECT_EQ(Parse("^E"), 2);
    EXPECT_TRUE(m_style.m_flags & KyTextStyle::kFlagEmphasis);
    // Colour codes are consumed but change nothing.
    EXPECT_EQ(Parse16(u"^C3"), 3);
    EXPECT_EQ(m_style.m_currentColor, 0xDCDCDCFFu);
}

TEST_F(KyTextCodesTest, StyleTogglesAndButtonCodes)
{
    EXPECT_EQ(Parse16(u"^Iab"), 2);
    EXPECT_EQ(Parse16(u"^s"), 2);
    EXPECT_EQ(Parse16(u"^W"), 2);
    EXPECT_EQ(m_style.m_flags, KyTextStyle::kFlagItalic | KyTextStyle::kFlagShake | KyTextStyle::kFlagWave);
    EXPECT_EQ(Parse16(u"^i"), 2);
    EXPECT_EQ(m_style.m_flags, KyTextStyle::kFlagShake | KyTextStyle::kFlagWave);

    EXPECT_EQ(Parse("^B(key,1) jump"), 9);
    EXPECT_STREQ(m_style.m_glyphName.CStr(), "key");
    EXPECT_STREQ(m_style.m_glyphArgument.CStr(), "1");
    // The length counts UTF-16 units, but the name is stored as UTF-8, where the accented letter
    // takes two bytes. Without a comma the argument "1" of the code before is cleared.
    EXPECT_EQ(Parse16(u"^b(pad\u00e9)"), 8);
    EXPECT_STREQ(m_style.m_glyphName.CStr(), "pad\xC3\xA9");
    EXPECT_STREQ(m_style.m_glyphArgument.CStr(), "");
    // Long parameters are cut so that the style never leaves its inline storage.
    const std::string longName = "^B(" + std::string(200, 'n') + ")";
    // All 204 characters are consumed even though the name is cut, so its tail is not left over as
    // text.
    EXPECT_EQ(Parse(longName.c_str()), int(longName.size()));
    EXPECT_EQ(m_style.m_glyphName.Length(), KyTextCodes::kMaxParameterLength);
    // Without a position a button code is only recognised.
    KyTextStyle other;
    EXPECT_TRUE(KyTextCodes::Parse("^B(x)", static_cast<const char**>(nullptr), other));
    EXPECT_TRUE(other.m_glyphName.IsEmpty());
}
}  // namespace
