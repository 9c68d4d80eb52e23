/*
 * Checks how a chat row lays out a sender prefix and a message that share the first line. The row
 * indents the message with spaces to clear the prefix, then breaks it to the given width. The
 * tests install a small font with known glyph widths and work out the expected indent, width and
 * height by measuring text at the row's scale. The font has to be loaded before SetMessage, since
 * the layout depends on it.
 */
#include "engine/ui/KyGameMenuItemChatMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
class KyGameMenuItemChatMessageTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
    }
    void TearDown() override
    {
        // The row is destroyed while the fonts still exist; only then are the fonts released and
        // the base fixture taken down.
        if (m_row)
            m_row->Destroy();
        m_row = nullptr;
        KyMenuTestFonts::Release();
        MenuFixture::TearDown();
    }
    // The small test font as font 0 ('A' 22, 'B' 20, ':' 10 and, unless
    // left out, the space 10 units wide and the '?' that stands in for
    // missing characters).
    void LoadFont(bool withSpace = true)
    {
        KyScreenFontWriter writer = KyMenuTestFonts::Writer(withSpace);
        writer.AddGlyph(':', 0, 0, 4, 24, 0, 4, 10, 0);
        ASSERT_TRUE(KyMenuTestFonts::Install(writer));
    }
    // The 0.55 has to match the scale at which the row draws its text, or the expected indents and
    // breaks no longer agree with it.
    static float Width(const std::string& text) { return KyMenuTestFonts::Measure(text, 0.55f).m_width; }
    static float Height(const std::string& text)
    {
        const KyScreenFontBounds bounds = KyMenuTestFonts::Measure(text, 0.55f);
        return bounds.m_bottom - bounds.m_top;
    }
    // Each call replaces the row that TearDown destroys. A test that needs a second row therefore
    // creates it directly and destroys it itself.
    KyGameMenuItemChatMessage* Row()
    {
        m_row = new KyGameMenuItemChatMessage();
        return m_row.Get();
    }
    KySmartPointer<KyGameMenuItemChatMessage> m_row;
};

TEST_F(KyGameMenuItemChatMessageTest, PrefixWithAndWithoutTagInTheSendersColour)
{
    LoadFont();
    KyGameMenuItemChatMessage* row = Row();
    // The colour's bytes map from the top down to multipliers 0 to 3: FF gives 1, 80 gives
    // 128/255, 00 gives 0 and 40 gives 64/255.
    row->SetMessage(400.0f, "AB", 0xFF800040u, "BA", "A");
    EXPECT_STREQ(row->GetPrefixText(), "AB BA: ");
    const KyColorTransform& colour = row->GetPrefixLabel()->GetColorTransform();
    EXPECT_FLOAT_EQ(colour.m_multiply[0], 1.0f);
    EXPECT_FLOAT_EQ(colour.m_multiply[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.m_multiply[2], 0.0f);
    EXPECT_FLOAT_EQ(colour.m_multiply[3], 64.0f / 255.0f);
    // The prefix starts at the left edge of a row centred on its origin: half of 400 to the left.
    EXPECT_FLOAT_EQ(row->GetPrefixLabel()->GetPosition().x, -200.0f);

    KyGameMenuItemChatMessage* plain = new KyGameMenuItemChatMessage();
    // Without a tag the prefix is just the name. The caret in the name turns into a space, and the
    // message must not keep its "^B(" sequence either.
    plain->SetMessage(400.0f, "^b(A,1)", 0xFFFFFFFFu, nullptr, "^B(x)A");
    EXPECT_STREQ(plain->GetPrefixText(), " b(A,1): ");
    EXPECT_EQ(std::string(plain->GetMessageText()).find("^B("), std::string::npos);
    plain->Destroy();
}

TEST_F(KyGameMenuItemChatMessageTest, ShortMessageStaysOnTheFirstLineAfterTheIndent)
{
    LoadFont();
    KyGameMenuItemChatMessage* row = Row();
    row->SetMessage(400.0f, "AB", 0xFFFFFFFFu, nullptr, "AB AB");
    // The indent is the prefix width in whole spaces, rounded up. By the glyph widths, "AB: "
    // takes 22 + 20 + 10 + 10 = 62 units, so 7 spaces of 10 clear it.
    const size_t indent = size_t(std::ceil(Width("AB: ") / Width(" ")));
    EXPECT_EQ(std::string(row->GetMessageText()), std::string(indent, ' ') + "AB AB");
    EXPECT_FLOAT_EQ(row->GetHeight(), Height(row->GetMessageText()));
    EXPECT_FLOAT_EQ(row->GetWidth(), 400.0f);
    EXPECT_FLOAT_EQ(row->GetPrefixLabel()->GetPosition().y, 0.0f);
}

TEST_F(KyGameMenuItemChatMessageTest, BreaksAtTheLastSpaceOrInsideALongWord)
{
    LoadFont();
    const size_t indent = size_t(std::ceil(Width("A: ") / Width(" ")));
    const std::string pad(indent, ' ');
    // Room for the indent and about five A's.
    const float width = Width(pad + "AAAAA") + 1.0f;
    // In font units the line holds about 50 for the indent plus 110 for five A's. "AA AAAA" needs
    // 142 after the indent, so it breaks at the space, which the line break replaces. The second
    // line has no indent.
    KyGameMenuItemChatMessage* spaced = Row();
    spaced->SetMessage(width, "A", 0xFFFFFFFFu, nullptr, "AA AAAA");
    EXPECT_EQ(std::string(spaced->GetMessageText()), pad + "AA\nAAAA");
    EXPECT_FLOAT_EQ(spaced->GetHeight(), Height(spaced->GetMessageText()));
    EXPECT_GT(spaced->GetHeight(), Height(pad + "AA") + 10.0f);

    KyGameMenuItemChatMessage* word = new KyGameMenuItemChatMessage();
    // There is no space to break at, so the word is cut after the fifth A, the last one that fits.
    word->SetMessage(width, "A", 0xFFFFFFFFu, nullptr, "AAAAAAA");
    EXPECT_EQ(std::string(word->GetMessageText()), pad + "AAAAA\nAA");
    word->Destroy();
}

TEST_F(KyGameMenuItemChatMessageTest, NeverSplitsACharacterAndNoSpaceMeansNoIndent)
{
    LoadFont(false);
    // An 'A' is about 12 wide at this scale, so two fit into 30 and the text has to break
    // repeatedly. The literal below is split in two because the A's after \xA9 would otherwise be
    // read as more hex digits of that escape.
    KyGameMenuItemChatMessage* row = Row();
    // Two-byte characters the font lacks, and a cut one at the end.
    row->SetMessage(30.0f, "A", 0xFFFFFFFFu, nullptr, "AAA\xC3\xA9\xC3\xA9" "AAAA\xC3");
    const std::string text = row->GetMessageText();
    EXPECT_EQ(text.find(' '), std::string::npos);
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            // In UTF-8 a byte of the form 10xxxxxx continues a character: 0xA9 & 0xC0 is 0x80,
            // while the lead byte 0xC3 gives 0xC0.
            EXPECT_NE(uint8_t(text[i + 1]) & 0xC0, 0x80) << "a line starts inside a character at " << i;
        }
    }
    // Makes sure the two-byte characters are still there; had they been dropped, the loop above
    // would prove nothing.
    EXPECT_NE(text.find("\xC3\xA9"), std::string::npos);
}

TEST_F(KyGameMenuItemChatMessageTest, GreyingKeepsThePrefixColourAndHiddenRowsDrawNothing)
{
    LoadFont();
    KyGameMenuItemChatMessage* row = Row();
    row->SetMessage(400.0f, "AB", 0xFF0000FFu, nullptr, "AB");
    row->SetMessageGrey(0.75f);
    EXPECT_FLOAT_EQ(row->GetMessageLabel()->GetColorTransform().m_multiply[0], 0.75f);
    EXPECT_FLOAT_EQ(row->GetMessageLabel()->GetColorTransform().m_multiply[3], 1.0f);
    // The prefix's green stays at 0 from 0xFF0000FF; had the grey reached it, this would read
    // 0.75.
    EXPECT_FLOAT_EQ(row->GetPrefixLabel()->GetColorTransform().m_multiply[1], 0.0f);

    KyRenderer renderer;
    KyRecordingRenderContext context;
    row->SetHidden(true);
    row->Render(&renderer, &context);
    EXPECT_TRUE(context.m_quads.empty());
    // Drawing the same row once it is shown proves that the empty list above came from hiding it,
    // not from a missing font or text.
    row->SetHidden(false);
    row->Render(&renderer, &context);
    EXPECT_FALSE(context.m_quads.empty());
}
}  // namespace
