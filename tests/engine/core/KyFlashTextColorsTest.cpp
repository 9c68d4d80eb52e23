/*
 * The tests pin a table of 32 text colors held in static state, with zero meaning that an entry is
 * not set. The count is computed by UpdateCount and not by SetColor, so each change is followed by
 * an update before the count is read.
 */
#include <gtest/gtest.h>

#include "engine/core/KyFlashTextColors.h"

namespace
{
class KyFlashTextColorsTest : public ::testing::Test
{
protected:
    // The table outlives each test, so it is cleared on both sides.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        for (uint32_t i = 0; i < 32; ++i)
            KyFlashTextColors::SetColor(i, 0);
        KyFlashTextColors::UpdateCount();
    }
};
}

TEST_F(KyFlashTextColorsTest, CountStopsAtTheFirstGapAfterIndexOne)
{
    KyFlashTextColors::SetColor(0, 0x111111FFu);
    KyFlashTextColors::SetColor(1, 0xFF0000FFu);
    KyFlashTextColors::SetColor(2, 0x00FF00FFu);
    // Index 3 is still zero, so counting stops there and this color is left out: only 1 and 2
    // count, and index 0 does not.
    KyFlashTextColors::SetColor(4, 0x0000FFFFu);
    KyFlashTextColors::UpdateCount();
    EXPECT_EQ(KyFlashTextColors::GetCount(), 2u);

    KyFlashTextColors::SetColor(1, 0);
    KyFlashTextColors::UpdateCount();
    EXPECT_EQ(KyFlashTextColors::GetCount(), 0u);

    // Every entry is nonzero here, so the count runs to the end of the table: 32 entries less
    // index 0 gives 31.
    for (uint32_t i = 0; i < 32; ++i)
        KyFlashTextColors::SetColor(i, 0x10u + i);
    KyFlashTextColors::UpdateCount();
    EXPECT_EQ(KyFlashTextColors::GetCount(), 31u);
}

TEST_F(KyFlashTextColorsTest, IndicesOutOfRange)
{
    KyFlashTextColors::SetColor(0, 0xABCDEFFFu);
    KyFlashTextColors::SetColor(31, 0x12345678u);
    KyFlashTextColors::SetColor(32, 0x55555555u);  // ignored
    EXPECT_EQ(KyFlashTextColors::GetColor(31), 0x12345678u);
    // Reading beyond the table falls back to the color at index 0. That this still is 0xABCDEFFF
    // also shows that the write to index 32 did not land there.
    EXPECT_EQ(KyFlashTextColors::GetColor(32), 0xABCDEFFFu);
    EXPECT_EQ(KyFlashTextColors::GetColor(40), 0xABCDEFFFu);
    EXPECT_EQ(KyFlashTextColors::GetColor(0xFFFFFFFFu), 0xABCDEFFFu);
}
