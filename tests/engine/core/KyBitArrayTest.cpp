#include <gtest/gtest.h>

#include "engine/core/KyBitArray.h"

#include <vector>

TEST(KyBitArrayTest, BitsMapToWordsAndStayInRange)
{
    KyBitArray<512> bits;
    for (uint32_t word : bits.m_words)
        EXPECT_EQ(word, 0u);

    bits.Set(0);
    bits.Set(33);
    bits.Set(511);
    EXPECT_EQ(bits.m_words[0], 1u);
    EXPECT_EQ(bits.m_words[1], 2u);
    EXPECT_EQ(bits.m_words[15], 0x80000000u);
    EXPECT_TRUE(bits.Test(33));
    EXPECT_FALSE(bits.Test(32));

    KyBitArray<512> before = bits;
    bits.Set(512);
    bits.Set(600);
    bits.Set(static_cast<uint32_t>(-1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bits.m_words[i], before.m_words[i]);

    for (uint32_t bit = 0; bit < 512; ++bit)
        bits.Set(bit);
    EXPECT_TRUE(bits.Test(511));
    EXPECT_FALSE(bits.Test(512));
    EXPECT_FALSE(bits.Test(static_cast<uint32_t>(-1)));

    bits.Clear();
    for (uint32_t bit = 0; bit < 512; ++bit)
        ASSERT_FALSE(bits.Test(bit));
}

TEST(KyBitArrayTest, SetFromListReplacesTheSet)
{
    KyBitArray<512> bits;
    bits.Set(7);
    bits.SetFromList(std::vector<uint32_t>{0, 31, 32, 511, 512, 9000, 31});
    for (uint32_t bit : {0u, 31u, 32u, 511u})
        EXPECT_TRUE(bits.Test(bit)) << bit;
    EXPECT_FALSE(bits.Test(7));  // cleared first
    int count = 0;
    for (uint32_t bit = 0; bit < 512; ++bit)
        count += bits.Test(bit) ? 1 : 0;
    EXPECT_EQ(count, 4);
    bits.SetFromList(std::vector<int32_t>{});
    EXPECT_EQ(bits.m_words[0], 0u);
    EXPECT_EQ(bits.m_words[15], 0u);
}
