/*
 * Pins how integer reads assemble little-endian bytes and fill in zeros once the data runs out.
 */
#include "engine/anim/KyMemoryInputStream.h"

#include <gtest/gtest.h>

namespace
{
TEST(MemoryInputStreamTest, EmptyStreamReadsZeros)
{
    // The null buffer overrides the stated size of 16, so reads give zero and leave the position
    // at 0.
    KyMemoryInputStream stream(nullptr, 16);
    EXPECT_TRUE(stream.IsEndOfStream());
    EXPECT_EQ(stream.ReadU8(), 0);
    EXPECT_EQ(stream.ReadU32(), 0u);
    EXPECT_EQ(stream.ReadU64(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(MemoryInputStreamTest, ShortReadKeepsWhatRemainedInTheLowBytes)
{
    const uint8_t bytes[] = {1, 2, 3};
    KyMemoryInputStream stream(bytes, sizeof(bytes));
    // Three bytes remain of the four wanted: the top byte stays zero and the position stops at 3,
    // not 4.
    EXPECT_EQ(stream.ReadU32(), 0x00030201u);
    EXPECT_TRUE(stream.IsEndOfStream());
    EXPECT_EQ(stream.GetPosition(), 3u);
}

TEST(MemoryInputStreamTest, WideReadsAreLittleEndian)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0x7F};
    KyMemoryInputStream whole(bytes, sizeof(bytes));
    EXPECT_EQ(whole.ReadU64(), 0x0807060504030201ull);
    EXPECT_EQ(whole.ReadU16(), 0x7FFF);
    KyMemoryInputStream halves(bytes, 8);
    EXPECT_EQ(halves.ReadU32(), 0x04030201u);
    EXPECT_EQ(halves.ReadU32(), 0x08070605u);
}
}  // namespace
