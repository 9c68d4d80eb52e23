/*
 * Checks a random stream whose whole state is a seed and a counter: each draw hashes the counter
 * with the seed and then moves the counter on by one. Any draw can therefore be rebuilt from those
 * two numbers without replaying the ones before it.
 */
#include <gtest/gtest.h>

#include <xxhash.h>

#include "engine/core/KyRandomStream.h"

TEST(KyRandomStreamTest, DrawIsLow31BitsOfXxh32OfTheLittleEndianCounter)
{
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu})
    {
        for (uint32_t counter : {0u, 1u, 0x01020304u, 0xFFFFFFFEu})
        {
            KyRandomStream stream(seed, counter);
            // Shifts put the low byte first on any host, and 0x01020304 has four different bytes,
            // so a wrong order would change the hash.
            const unsigned char bytes[4] = {static_cast<unsigned char>(counter),
                                            static_cast<unsigned char>(counter >> 8),
                                            static_cast<unsigned char>(counter >> 16),
                                            static_cast<unsigned char>(counter >> 24)};
            EXPECT_EQ(stream.Next(), XXH32(bytes, 4, seed) & 0x7FFFFFFFu) << seed << " " << counter;
            EXPECT_EQ(stream.m_counter, counter + 1u);
        }
    }
}

// Peers rebuild shots from {seed, counter}: these values must never change.
TEST(KyRandomStreamTest, KnownDraws)
{
    KyRandomStream stream(0, 0);
    const uint32_t first[] = {0x08D6D969u, 0x73BB7693u, 0x1F748196u, 0x00AEAC77u};
    for (uint32_t expected : first)
        EXPECT_EQ(stream.Next(), expected);
    KyRandomStream seeded(0x12345678u, 1000);
    EXPECT_EQ(seeded.Next(), 0x0EBB238Eu);
}

TEST(KyRandomStreamTest, DrawDependsOnlyOnSeedAndCounter)
{
    KyRandomStream walked(77);
    uint32_t draws[8];
    for (uint32_t& draw : draws)
        draw = walked.Next();
    // A stream built directly at counter i gives what the walked one gave at its step i, which
    // also shows that the counter starts at 0 by default.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(KyRandomStream(77, i).Next(), draws[i]);
    EXPECT_NE(KyRandomStream(78, 0).Next(), draws[0]);

    // The counter wraps from 0xFFFFFFFF to 0 and the sequence starts over.
    KyRandomStream wrapping(5, 0xFFFFFFFFu);
    wrapping.Next();
    EXPECT_EQ(wrapping.m_counter, 0u);
    EXPECT_EQ(wrapping.Next(), KyRandomStream(5, 0).Next());
}

TEST(KyRandomStreamTest, CallsThatNeedNoDrawLeaveTheCounter)
{
    KyRandomStream stream(9, 40);
    EXPECT_EQ(stream.NextInt(1), 0);
    EXPECT_EQ(stream.NextInt(0), 0);
    EXPECT_EQ(stream.NextInt(-3), 0);
    EXPECT_EQ(stream.RangeFloat(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(stream.m_counter, 40u);

    // The twin makes the same draws in the same order, so each result can be recomputed from its
    // raw draw.
    KyRandomStream twin(9, 40);
    EXPECT_EQ(stream.NextInt(7), static_cast<int32_t>(twin.Next() % 7));
    const float unit = KyRandomStream::UnitFromDraw(twin.Next());
    EXPECT_EQ(stream.RangeFloat(-2.0f, 6.0f), unit * 8.0f - 2.0f);
    EXPECT_EQ(stream.NextUnit(), KyRandomStream::UnitFromDraw(twin.Next()));
    // Three calls drew once each, from 40 to 43.
    EXPECT_EQ(stream.m_counter, 43u);
}

TEST(KyRandomStreamTest, UnitRoundsToNearestSinglePrecision)
{
    struct Case
    {
        uint32_t draw;
        float unit;
    };
    // Floats just below 2^31 are 128 apart. 0x7FFFFFBF is 2^31 - 65, nearer to 2^31 - 128 than to
    // 2^31, so it is the largest draw that stays below 1.
    const Case cases[] = {
        {0, 0.0f},
        {0x40000000u, 0.5f},
        {0x7FFFFFFFu, 1.0f},  // rounds up to 2^31
        {0x7FFFFFC0u, 1.0f},  // half-way between 2^31 - 128 and 2^31: to even
        {0x7FFFFFBFu, 0.99999994f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KyRandomStream::UnitFromDraw(c.draw), c.unit) << c.draw;
}
