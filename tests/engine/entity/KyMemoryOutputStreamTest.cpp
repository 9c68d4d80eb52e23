/*
 * Checks two byte writers: one that grows from its own inline room to the heap, and one that fills
 * a buffer owned by the caller and counts what does not fit. Written values are compared as raw
 * bytes, which pins down the little-endian layout, or read back through the input stream.
 */
#include "engine/entity/KyMemoryOutputStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/KyMemoryInputStream.h"

namespace
{
std::vector<uint8_t> Bytes(const KyMemoryOutputStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

TEST(MemoryOutputStreamTest, WritesLittleEndian)
{
    KyMemoryOutputStream stream;
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetCapacity(), KyMemoryOutputStream::kInlineBytes);
    stream.WriteU16(0x1234);
    stream.WriteU32(0x12345678u);
    stream.WriteU64(1);
    stream.WriteU8(0xFF);
    // The values follow each other without padding, lowest byte first: 2 + 4 + 8 + 1 = 15 bytes,
    // with the 64-bit 1 stored as a 1 and seven zeros.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF}));
}

TEST(MemoryOutputStreamTest, GrowsPastAReservationKeepingEveryByte)
{
    KyMemoryOutputStream stream;
    // 255 bytes are reserved and 256 written, so the last write finds the buffer full and every
    // earlier byte has to be carried over.
    stream.Reserve(255);
    EXPECT_EQ(stream.GetCapacity(), 255u);
    for (int i = 0; i < 256; ++i)
        stream.WriteU8(static_cast<uint8_t>(i));
    ASSERT_EQ(stream.GetSize(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(stream.GetData()[i], i);
}

// From the stream's own room to the heap, and on past a doubling: no byte lost.
TEST(MemoryOutputStreamTest, LeavesItsOwnRoomKeepingEveryByte)
{
    for (const size_t count : {KyMemoryOutputStream::kInlineBytes, KyMemoryOutputStream::kInlineBytes + 1,
                               3 * KyMemoryOutputStream::kInlineBytes})
    {
        KyMemoryOutputStream stream;
        // Multiplying by 7 runs through all 256 byte values before repeating, so a byte that lands
        // in a wrong place nearby is noticed.
        for (size_t i = 0; i < count; ++i)
            stream.WriteU8(static_cast<uint8_t>(i * 7));
        ASSERT_EQ(stream.GetSize(), count);
        EXPECT_GE(stream.GetCapacity(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(stream.GetData()[i], static_cast<uint8_t>(i * 7)) << "byte " << i << " of " << count;
    }
}

TEST(MemoryOutputStreamTest, ReadsBackWhatWasWritten)
{
    KyMemoryOutputStream out;
    out.WriteU8(0xAB);
    out.WriteU16(0xFFFE);
    out.WriteU32(0xDEADBEEFu);
    out.WriteU64(0x0102030405060708ull);
    KyMemoryInputStream in(out.GetData(), static_cast<uint32_t>(out.GetSize()));
    EXPECT_EQ(in.ReadU8(), 0xAB);
    EXPECT_EQ(in.ReadU16(), 0xFFFE);
    EXPECT_EQ(in.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(in.ReadU64(), 0x0102030405060708ull);
    // 1 + 2 + 4 + 8 = 15 bytes were written and the same widths read, so the reader must stand
    // exactly at the end.
    EXPECT_TRUE(in.IsEndOfStream());
}
}  // namespace

#include "engine/entity/KyMemoryBufferOutputStream.h"

namespace
{
TEST(MemoryBufferOutputStreamTest, KeepsWhatFitsAndSaysItDroppedTheRest)
{
    // The array is one byte longer than the stream is told, and the spare 0xEE must survive to
    // show that nothing is written past the given length.
    uint8_t buffer[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    KyMemoryBufferOutputStream stream(buffer, 5);
    stream.WriteU16(0x1234);
    EXPECT_FALSE(stream.HasOverflowed());
    stream.WriteU32(0x12345678u);  // only its two low bytes fit
    // The first value takes two bytes and the second fills the other three with 0x78, 0x56 and
    // 0x34; only its high byte 0x12 is dropped.
    EXPECT_EQ(stream.GetLength(), 5u);
    EXPECT_TRUE(stream.HasOverflowed());
    EXPECT_EQ(stream.GetDroppedCount(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0x34, 0xEE}));

    // The same value through the growable stream keeps every byte.
    KyMemoryOutputStream grown;
    grown.WriteU16(0x1234);
    grown.WriteU32(0x12345678u);
    EXPECT_EQ(grown.GetSize(), 6u);
}

TEST(MemoryBufferOutputStreamTest, WithoutABufferNothingIsWritten)
{
    // Without a buffer the stated capacity of 16 does not count: all 8 bytes are dropped and the
    // length stays 0.
    KyMemoryBufferOutputStream stream(nullptr, 16);
    stream.WriteU64(1);
    EXPECT_EQ(stream.GetLength(), 0u);
    EXPECT_EQ(stream.GetDroppedCount(), 8u);
}
}  // namespace
