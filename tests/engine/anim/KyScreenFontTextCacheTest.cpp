#include "engine/anim/KyScreenFontTextCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/KyStringUtils.h"

namespace
{
// What the font manager's UTF-8 drawing makes of a text: the whole conversion.
std::u16string TextCacheExpected(const char* text)
{
    std::u16string out(std::strlen(text) + 1, u'\0');
    const int32_t written =
        KyStringUtils::Utf8ToUtf16(text, int32_t(std::strlen(text)), out.data(), int32_t(out.size()));
    out.resize(size_t(written));
    return out;
}
}  // namespace

// The cached form is the conversion of the text asked for, whatever was asked
// before: texts of other lengths, of the same length, in the same buffer.
TEST(KyScreenFontTextCacheTest, GivesTheConversionOfTheTextAskedFor)
{
    const char* const kTexts[] = {
        "Press A",
        "Press B",                       // same length, other bytes
        "",
        "Gr\xC3\xBC\xC3\x9F" "e",        // two-byte sequences
        "\xE2\x82\xAC 5",                // a three-byte sequence
        "\xF0\x9F\x8E\xAE play",         // a surrogate pair
        "\x80 lead continuation",        // becomes '*'
        "Press A",
    };
    KyScreenFontTextCache cache;
    for (const char* text : kTexts)
    {
        SCOPED_TRACE(text);
        const char16_t* converted = cache.Get(text);
        ASSERT_NE(converted, nullptr);
        const std::u16string expected = TextCacheExpected(text);
        EXPECT_EQ(std::u16string(converted), expected);
        EXPECT_EQ(cache.GetLength(), int32_t(expected.size()));
    }
    EXPECT_EQ(cache.Get(nullptr), nullptr);

    // A text changed in place (as a reloaded dictionary may hand out the same
    // address with other bytes) converts again.
    char buffer[] = "Hold the line!";
    EXPECT_EQ(std::u16string(cache.Get(buffer)), u"Hold the line!");
    buffer[0] = 'F';
    EXPECT_EQ(std::u16string(cache.Get(buffer)), u"Fold the line!");
    buffer[4] = '\0';
    EXPECT_EQ(std::u16string(cache.Get(buffer)), u"Fold");
    EXPECT_EQ(cache.GetLength(), 4);

    // A long text after a short one, and a copy that starts empty.
    const std::string longText(3000, 'W');
    EXPECT_EQ(cache.GetLength(), 4);
    EXPECT_EQ(std::u16string(cache.Get(longText.c_str())), std::u16string(3000, u'W'));
    KyScreenFontTextCache copy(cache);
    EXPECT_EQ(std::u16string(copy.Get("AB")), u"AB");
    EXPECT_EQ(std::u16string(cache.Get("AB")), u"AB");
}

// A width is kept for the text, font and scales it was measured with, until
// the text changes; a text with a button code keeps none.
TEST(KyScreenFontTextCacheTest, KeepsAWidthForItsTextFontAndScalesOnly)
{
    const int fontA = 0;
    const int fontB = 0;
    float width = 0.0f;
    KyScreenFontTextCache cache;
    EXPECT_FALSE(cache.FindWidth(&fontA, 1.0f, 1.0f, width));  // nothing converted yet
    ASSERT_NE(cache.Get("AB"), nullptr);
    EXPECT_FALSE(cache.FindWidth(&fontA, 1.0f, 1.0f, width));
    cache.KeepWidth(&fontA, 1.0f, 1.0f, 39.0f);
    ASSERT_TRUE(cache.FindWidth(&fontA, 1.0f, 1.0f, width));
    EXPECT_FLOAT_EQ(width, 39.0f);
    const struct
    {
        const char* label;
        const void* font;
        float scaleX;
        float scaleY;
    } kOthers[] = {
        {"another font", &fontB, 1.0f, 1.0f},
        {"another horizontal scale", &fontA, 2.0f, 1.0f},
        {"another vertical scale", &fontA, 1.0f, 0.5f},
    };
    for (const auto& other : kOthers)
    {
        EXPECT_FALSE(cache.FindWidth(other.font, other.scaleX, other.scaleY, width)) << other.label;
    }
    ASSERT_NE(cache.Get("AB"), nullptr);  // the same text: the width stays
    EXPECT_TRUE(cache.FindWidth(&fontA, 1.0f, 1.0f, width));
    KyScreenFontTextCache copy(cache);
    EXPECT_FALSE(copy.FindWidth(&fontA, 1.0f, 1.0f, width));

    for (const char* text : {"BA", "A^B(key,1)A", "a^b(key)", "^C1A^b(key)"})
    {
        SCOPED_TRACE(text);
        ASSERT_NE(cache.Get(text), nullptr);
        EXPECT_FALSE(cache.FindWidth(&fontA, 1.0f, 1.0f, width));
        cache.KeepWidth(&fontA, 1.0f, 1.0f, 10.0f);
        EXPECT_EQ(cache.FindWidth(&fontA, 1.0f, 1.0f, width), std::strchr(text, '^') == nullptr);
    }
    // Colour codes keep their width.
    ASSERT_NE(cache.Get("^C5A^C0B"), nullptr);
    cache.KeepWidth(&fontA, 1.0f, 1.0f, 12.0f);
    EXPECT_TRUE(cache.FindWidth(&fontA, 1.0f, 1.0f, width));
}
