/*
 * Checks the menu helpers for text width and truncation, sound names, the pointer's user and
 * scissor rectangles. Most tests call a static helper directly and compare the result with worked
 * values, including null, empty, cut-off and out-of-range input. The pointer test builds its own
 * users and mouse, and the scissor test reads the state back from a null render context.
 */
#include "engine/ui/KyMenuUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/render/KyNullRenderContext.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::MenuFixture;
using KyMenuTest::TestUsers;

struct KyMenuUtilsWidthCase
{
    const char* m_name;
    // An owning string, because one case builds its text at run time.
    std::string m_text;
    uint32_t m_units;
};
}  // namespace

TEST(KyMenuUtilsTest, WidthUnitsCountNarrowWideAndCodedCharacters)
{
    // Widths add up in eighths and the sum is rounded down: a plain letter is 8, a katakana 16, an
    // emoji 11. One emoji and a letter give 19 / 8 = 2. A colour code adds nothing, while "^Z"
    // counts as two letters. The literal "a" after the emoji is split off because it would
    // otherwise be read as part of the hex escape.
    const KyMenuUtilsWidthCase cases[] = {
        {"plain", "abc", 3},
        {"three katakana", "\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xA6", 6},
        {"colour code and two letters", "^C1ab", 2},
        {"a caret that is no code", "^Zab", 4},
        {"two-byte characters", "\xC3\xA9\xC3\xA9", 2},
        // Other three-byte characters count 11 eighths: 3 x 11 = 33 -> 4.
        {"three CJK ideographs", "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80", 4},
        // A four-byte character is one character of 11 eighths, not 11 + 8.
        {"one emoji and a letter", "\xF0\x9F\x98\x80" "a", 2},
        {"eight emoji", [] { std::string t; for (int i = 0; i < 8; ++i) t += "\xF0\x9F\x98\x80"; return t; }(), 11},
        {"empty", "", 0},
    };
    for (const KyMenuUtilsWidthCase& c : cases)
        EXPECT_EQ(KyMenuUtils::GetTextWidthUnits(c.m_text.c_str()), c.m_units) << c.m_name;
    EXPECT_EQ(KyMenuUtils::GetTextWidthUnits(nullptr), 0u);
}

TEST(KyMenuUtilsTest, WalkersStopAtTheTerminatorOfACutSequence)
{
    // A lead byte of three and of four bytes at the very end: the walk must not
    // read past the terminator into the bytes behind it.
    const char cutThree[] = {'a', char(0xE3), '\0', 'z', 'z', 'z', 'z', '\0'};
    const char cutFour[] = {char(0xF0), char(0x9F), '\0', 'z', 'z', 'z', 'z', '\0'};
    // The cut character still counts in full, as 11 eighths beside the letter's 8. Reading on into
    // the z bytes would raise these numbers.
    EXPECT_EQ(KyMenuUtils::GetTextWidthUnits(cutThree), (8u + 11u) / 8u);
    EXPECT_EQ(KyMenuUtils::CountVisibleCharacters(cutThree), 2);
    EXPECT_EQ(KyMenuUtils::CountVisibleCharacters(cutFour), 1);
    char out[16];
    // Five characters are asked for, but only the two bytes before the terminator are copied.
    EXPECT_EQ(KyMenuUtils::TruncateVisibleCharacters(out, sizeof(out), cutFour, 5), 2u);
}

TEST(KyMenuUtilsTest, FitSizeShrinksOnlyTextsOverTheBudget)
{
    const std::string twenty(20, 'x');
    // 20 units into a budget of 10 halve the size. A budget of 0 means no limit, and a text
    // exactly on budget keeps its size.
    EXPECT_FLOAT_EQ(KyMenuUtils::FitSizeToTextWidth(twenty.c_str(), 10, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(KyMenuUtils::FitSizeToTextWidth(twenty.c_str(), 0, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(KyMenuUtils::FitSizeToTextWidth(twenty.c_str(), 20, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(KyMenuUtils::FitSizeToTextWidth(nullptr, 10, 3.0f), 3.0f);
}

TEST(KyMenuUtilsTest, VisibleCharactersSkipCodesAndTruncationKeepsThem)
{
    EXPECT_EQ(KyMenuUtils::CountVisibleCharacters("^C2ab\xE3\x82\xA2"), 3);
    EXPECT_EQ(KyMenuUtils::CountVisibleCharacters(""), 0);
    char out[32];
    // The result is the bytes written without the terminator: 3 for the code and 1 for the letter.
    EXPECT_EQ(KyMenuUtils::TruncateVisibleCharacters(out, sizeof(out), "^C2abc", 1), 4u);
    EXPECT_STREQ(out, "^C2a");
    EXPECT_EQ(KyMenuUtils::TruncateVisibleCharacters(out, sizeof(out), "abc", 0), 0u);
    EXPECT_STREQ(out, "");
    // A small buffer cuts and terminates.
    char tiny[3];
    // Three bytes leave room for two letters and the terminator, and the result reports what was
    // written, not what was asked for.
    EXPECT_EQ(KyMenuUtils::TruncateVisibleCharacters(tiny, sizeof(tiny), "abcdef", 5), 2u);
    EXPECT_STREQ(tiny, "ab");
}

TEST(KyMenuUtilsTest, MenuSoundTable)
{
    const char* expected[] = {"sound_ui_navigate", "sound_ui_navigate", "sound_ui_navigate", "sound_ui_navigate",
                              "sound_ui_navigate", "sound_ui_select",   "sound_ui_go_back",  "sound_ui_cannot"};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_STREQ(KyMenuUtils::GetMenuSoundName(i), expected[i]) << i;
    EXPECT_EQ(KyMenuUtils::GetMenuSoundName(8), nullptr);
    EXPECT_EQ(KyMenuUtils::GetMenuSoundName(-1), nullptr);
    // Without an audio manager playing does nothing (and does not crash).
    KyMenuUtils::PlayMenuSound(5);
    // 99 is outside the table, so there is no name to play either.
    KyMenuUtils::PlayMenuSound(99);
}

TEST(KyMenuUtilsTest, PointerUserIsTheMouseOwnerOrTheOnlyUser)
{
    struct MouseDevice : public KyInputDevice
    {
        // The mouse data attached here is what marks the device as a mouse.
        MouseDevice() { m_data = &m_mouse; }
        void Poll(bool) override {}
        void SetRumble(const KyRumbleRequest&) override {}
        KyMouseInputDeviceData m_mouse;
    };
    EXPECT_EQ(KyMenuUtils::GetPointerUserIndex(nullptr), -1);
    TestUsers two(2);
    // With two users and no mouse there is no single candidate, so the answer is -1.
    EXPECT_EQ(KyMenuUtils::GetPointerUserIndex(&two), -1);
    MouseDevice mouse;
    two.GetLocalUser(1)->AddInputDevice(&mouse);
    EXPECT_EQ(KyMenuUtils::GetPointerUserIndex(&two), 1);
    // The mouse is declared after the users and so destroyed before them; it is detached first so
    // that no user is left holding a dead device.
    two.GetLocalUser(1)->RemoveInputDevice(&mouse);

    TestUsers one(1);
    EXPECT_EQ(KyMenuUtils::GetPointerUserIndex(&one), 0);
}

// The marquee and the text field clip their contents through this one scissor.
TEST(KyMenuUtilsTest, AWorldRectScissorIsCutToWholePixelsAndNeverNegative)
{
    struct Case
    {
        const char* m_name;
        float m_x0, m_y0, m_x1, m_y1, m_padW, m_padH;
        int32_t m_x, m_y, m_width, m_height;
    } const cases[] = {
        {"plain", 10.7f, 20.2f, 50.9f, 60.1f, 0.0f, 0.0f, 10, 20, 40, 39},
        {"under a pixel", 0.0f, 0.0f, 0.9f, 0.5f, 0.0f, 0.0f, 0, 0, 0, 0},
        {"inverted", 50.0f, 50.0f, 10.0f, 10.0f, 0.0f, 0.0f, 50, 50, 0, 0},
        {"inverted with pads", 50.0f, 50.0f, 40.0f, 40.0f, 1.5f, 0.5f, 50, 50, 0, 0},
        {"text field pads", 0.0f, 0.0f, 100.0f, 20.0f, 1.5f, 0.5f, 0, 0, 101, 20},
    };
    // The size is cut from the exact difference, not from the cut corners: in the first case 60.1
    // - 20.2 = 39.9 gives 39, where 60 - 20 would give 40. Pads are added before the cut, so 100 +
    // 1.5 gives 101, and 40 - 50 + 1.5 = -8.5 becomes 0.
    for (const Case& c : cases)
    {
        KyNullRenderContext context;
        KyMenuUtils::PushWorldRectScissor(&context, c.m_x0, c.m_y0, c.m_x1, c.m_y1, c.m_padW, c.m_padH);
        const KyScissorState& scissor = context.GetScissorState();
        // Clipping stays on even for an empty rectangle, which hides everything instead of leaving
        // the drawing unclipped.
        EXPECT_EQ(scissor.m_enable, 1) << c.m_name;
        EXPECT_EQ(scissor.m_x, c.m_x) << c.m_name;
        EXPECT_EQ(scissor.m_y, c.m_y) << c.m_name;
        EXPECT_EQ(scissor.m_width, c.m_width) << c.m_name;
        EXPECT_EQ(scissor.m_height, c.m_height) << c.m_name;
        context.PopScissorState();
    }
    KyMenuUtils::PushWorldRectScissor(nullptr, 0.0f, 0.0f, 1.0f, 1.0f);  // no context: nothing to clip
}
