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
