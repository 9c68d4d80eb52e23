/*
 * Checks how text lines are revealed over time, at twenty visible characters a second. Lines are
 * added first, SetupTiming then works out the total time, and each Update advances the clock and
 * returns true once everything is shown.
 */
#include "engine/ui/KyMenuTextReveal.h"

#include <gtest/gtest.h>

#include "tests/engine/ui/KyMenuFontTestSupport.h"

namespace
{
class KyMenuTextRevealTest : public ::testing::Test
{
protected:
    void TearDown() override { KyMenuTestFonts::Release(); }
    KyMenuTextReveal m_reveal;
};

TEST_F(KyMenuTextRevealTest, NotRevealingShowsEverythingAtOnce)
{
    m_reveal.AddLine("hello", 0);
    m_reveal.SetupTiming();
    EXPECT_TRUE(m_reveal.Update(0.0f));
    EXPECT_STREQ(m_reveal.GetShownText(0), "hello");
}

// SetupTiming is left out on purpose: with no total time to wait for, the first Update finishes.
TEST_F(KyMenuTextRevealTest, RevealingWithoutTimingIsDoneAtOnce)
{
    m_reveal.SetRevealing(true);
    m_reveal.AddLine("hello", 0);
    EXPECT_TRUE(m_reveal.Update(0.01f));
    EXPECT_STREQ(m_reveal.GetShownText(0), "hello");
}

TEST_F(KyMenuTextRevealTest, TwentyCharactersASecondLineByLine)
{
    m_reveal.SetRevealing(true);
    m_reveal.AddLine("0123456789", 0);
    m_reveal.AddLine("abcdefghij", 0);
    m_reveal.SetupTiming();
    // 20 characters / 20 a second = 1 second. After 0.25 s, 5 are shown; after 0.75 s, 15, which
    // is the whole first line and 5 of the second.
    EXPECT_FLOAT_EQ(m_reveal.GetTotalTime(), 1.0f);
    EXPECT_FALSE(m_reveal.Update(0.25f));
    EXPECT_STREQ(m_reveal.GetShownText(0), "01234");
    EXPECT_STREQ(m_reveal.GetShownText(1), "");
    EXPECT_FALSE(m_reveal.Update(0.5f));
    EXPECT_STREQ(m_reveal.GetShownText(0), "0123456789");
    EXPECT_STREQ(m_reveal.GetShownText(1), "abcde");
    EXPECT_TRUE(m_reveal.Update(0.25f));
    EXPECT_STREQ(m_reveal.GetShownText(1), "abcdefghij");
}

TEST_F(KyMenuTextRevealTest, MarkupIsNeverSplitAndCountsNothing)
{
    m_reveal.SetRevealing(true);
    m_reveal.AddLine("^C2abcd", 0);  // four visible characters
    m_reveal.SetupTiming();
    EXPECT_FLOAT_EQ(m_reveal.GetTotalTime(), 0.2f);
    // 0.05 s buys one visible character, and the code before it comes along whole.
    EXPECT_FALSE(m_reveal.Update(0.05f));
    EXPECT_STREQ(m_reveal.GetShownText(0), "^C2a");
}

TEST_F(KyMenuTextRevealTest, ClearStartsAfresh)
{
    m_reveal.SetRevealing(true);
    m_reveal.AddLine("first line", 0);
    m_reveal.SetupTiming();
    // Runs well past the 0.5 s these ten characters need, so Clear has finished state to reset.
    m_reveal.Update(2.0f);
    m_reveal.Clear();
    EXPECT_FALSE(m_reveal.IsRevealing());
    m_reveal.AddLine("x", 0);
    EXPECT_EQ(m_reveal.GetLineCount(), 1u);
    // A newly added line shows nothing until an Update.
    EXPECT_STREQ(m_reveal.GetShownText(0), "");
    EXPECT_FLOAT_EQ(m_reveal.GetMaxWidth(), 0.0f);
}
}  // namespace
