#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/resource/KyBlobReader.h"

// Readers of outside files (fonts, animation files) rely on reads being
// all-or-nothing: a field that runs past the end must leave nothing behind.
TEST(KyBlobReaderTest, ReadsInSequenceAndRefusesReadsPastTheEnd)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    KyBlobReader reader(bytes, sizeof(bytes));

    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(reader.Read(out, 4), 4u);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    EXPECT_EQ(reader.GetPosition(), 4u);
    EXPECT_EQ(reader.GetRemaining(), 2u);

    // Three bytes asked, two left: nothing is copied and the position stays.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(reader.Read(out, 3), 0u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(reader.GetPosition(), 4u);

    // A count that would wrap the position around 32 bits is refused too.
    EXPECT_EQ(reader.Read(out, UINT32_MAX), 0u);
    EXPECT_EQ(reader.GetPosition(), 4u);

    EXPECT_EQ(reader.Read(out, 2), 2u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(reader.Read(out, 0), 0u);
    EXPECT_EQ(reader.Read(out, 1), 0u);
}

TEST(KyBlobReaderTest, InitRewindsAndNullDataReadsNothing)
{
    const uint8_t bytes[2] = {7, 8};
    KyBlobReader reader(bytes, sizeof(bytes));
    uint8_t out[2] = {};
    ASSERT_EQ(reader.Read(out, 2), 2u);

    reader.Init(bytes, sizeof(bytes));
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_EQ(reader.Read(out, 1), 1u);
    EXPECT_EQ(out[0], 7);

    // A null buffer with a size claims nothing to read.
    reader.Init(nullptr, 100);
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_EQ(reader.Read(out, 1), 0u);
}
