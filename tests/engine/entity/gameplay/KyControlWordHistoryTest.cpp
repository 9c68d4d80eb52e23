#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"

namespace
{
// The words of frames first .. last, 0xFFFF for a frame Get refuses.
std::vector<uint16_t> Words(const KyControlWordHistory& history, uint32_t first, uint32_t last)
{
    std::vector<uint16_t> words;
    for (uint32_t frame = first; frame <= last; ++frame)
    {
        uint16_t word = 0xFFFF;
        if (!history.Get(frame, word))
            word = 0xFFFF;
        words.push_back(word);
    }
    return words;
}

KyControlWordHistory Filled(uint32_t firstFrame, std::initializer_list<uint16_t> words)
{
    KyControlWordHistory history;
    uint32_t frame = firstFrame;
    for (uint16_t word : words)
        history.Add(frame++, word);
    return history;
}
}  // namespace

TEST(ControlWordHistory, AddIgnoresOldFramesAndDuplicatesAndFillsGaps)
{
    KyControlWordHistory history = Filled(10, {0xA, 0xB, 0xC});
    history.Add(11, 0x77);
    history.Add(9, 0x77);
    EXPECT_EQ(history.m_count, 3u);
    EXPECT_EQ(Words(history, 9, 13), (std::vector<uint16_t>{0xFFFF, 0xA, 0xB, 0xC, 0xFFFF}));

    KyControlWordHistory gap;
    gap.Add(10, 0x00FF);
    gap.Add(13, 0x0040);
    EXPECT_EQ(gap.m_latestFrame, 13u);
    EXPECT_EQ(gap.m_count, 4u);
    EXPECT_EQ(Words(gap, 10, 13), (std::vector<uint16_t>{0x00FF, 0x007F, 0x007F, 0x0040}));

    // A jump of 64 frames or more starts over with the one word.
    KyControlWordHistory jump = Filled(10, {1, 2, 3});
    jump.Add(100, 9);
    EXPECT_EQ(jump.m_count, 1u);
    EXPECT_EQ(Words(jump, 99, 100), (std::vector<uint16_t>{0xFFFF, 9}));
}

TEST(ControlWordHistory, GapWordsCopyAndJoinTheirBitGroups)
{
    struct Case
    {
        uint16_t previous, next, expected;
    };
    const Case cases[] = {
        {0x00FF, 0x0040, 0x007F},  // bit 6 on both sides stays, bit 7 only before is dropped
        {0x603F, 0x0000, 0x603F},  // the copied group comes from the word before the gap
        {0x0000, 0xFFFF, 0x0000},  // nothing comes from the word after the gap alone
        {0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0x0000, 0x603F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KyControlWordHistory::MakeGapWord(c.previous, c.next), c.expected) << std::hex << c.previous;
}

TEST(ControlWordHistory, FullWindowSlidesAndDiscardKeepsLaterFrames)
{
    KyControlWordHistory history;
    for (uint32_t frame = 1; frame <= 64; ++frame)
        history.Add(frame, static_cast<uint16_t>(frame));
    ASSERT_EQ(history.m_count, 64u);
    history.Add(65, 65);
    EXPECT_EQ(history.m_count, 64u);
    EXPECT_EQ(Words(history, 1, 2), (std::vector<uint16_t>{0xFFFF, 2}));
    EXPECT_EQ(Words(history, 65, 65), (std::vector<uint16_t>{65}));
    // A gap over a full window drops as many old words as it adds.
    history.Add(68, 0);
    EXPECT_EQ(history.m_count, 64u);
    EXPECT_EQ(Words(history, 4, 5), (std::vector<uint16_t>{0xFFFF, 5}));

    history.DiscardBefore(60);
    EXPECT_EQ(history.m_count, 9u);
    EXPECT_EQ(Words(history, 59, 60), (std::vector<uint16_t>{0xFFFF, 60}));
    history.DiscardBefore(70);
    EXPECT_EQ(history.m_count, 0u);
    EXPECT_EQ(history.m_latestFrame, 71u);
}

TEST(ControlWordHistory, RunsRoundTripAndTheLatestRunsCarryTheirFirstFrame)
{
    const KyControlWordHistory history = Filled(20, {0xA, 0xA, 0xB, 0xB, 0xB, 0xA});
    KyMemoryOutputStream stream;
    uint32_t first = 0;
    ASSERT_TRUE(history.WriteRuns(2, first, stream));
    EXPECT_EQ(first, 22u);
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0B, 0x00, 3, 0x0A, 0x00, 1}));

    KyControlWordHistory received;
    KyMemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(received.ReadRuns(first, input));
    EXPECT_EQ(received.m_latestFrame, 25u);
    EXPECT_EQ(Words(received, 21, 25), (std::vector<uint16_t>{0xFFFF, 0xB, 0xB, 0xB, 0xA}));

    // All runs, into the 192-byte buffer the session uses.
    uint8_t buffer[192];
    KyMemoryBufferOutputStream all(buffer, sizeof(buffer));
    ASSERT_TRUE(history.WriteRuns(0, first, all));
    EXPECT_EQ(first, 20u);
    EXPECT_EQ(all.GetLength(), 9u);

    KyControlWordHistory empty;
    KyMemoryOutputStream nothing;
    EXPECT_FALSE(empty.WriteRuns(4, first, nothing));
    EXPECT_EQ(nothing.GetSize(), 0u);
}

TEST(ControlWordHistory, TruncatedOrOversizedRunsAreRefused)
{
    KyControlWordHistory history;
    const uint8_t truncated[] = {0x01, 0x00, 2, 0x05, 0x00};
    KyMemoryInputStream cut(truncated, sizeof(truncated));
    EXPECT_FALSE(history.ReadRuns(5, cut));
    EXPECT_EQ(history.m_count, 0u);

    // Two runs of 40 words name more frames than the window holds.
    const uint8_t oversized[] = {0x01, 0x00, 40, 0x02, 0x00, 40};
    KyMemoryInputStream big(oversized, sizeof(oversized));
    EXPECT_FALSE(history.ReadRuns(5, big));
    EXPECT_EQ(history.m_count, 0u);

    KyMemoryInputStream none(nullptr, 0);
    EXPECT_TRUE(history.ReadRuns(0, none));
    EXPECT_EQ(history.m_latestFrame, 0u);
}

// Runs name the frames from their first frame on; frames past the last 32-bit
// frame would wrap round to the oldest frames, so such a body is refused.
TEST(ControlWordHistory, RunsPastTheLastFrameAreRefused)
{
    struct Case
    {
        uint32_t firstFrame;
        uint8_t repeat;
        bool accepted;
        uint32_t latest;
    };
    const Case cases[] = {
        {0xFFFFFFF0u, 16, true, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 1, true, 0xFFFFFFFFu},
        {0xFFFFFFF0u, 17, false, 0},
        {0xFFFFFFFFu, 2, false, 0},
        {0xFFFFFFC0u, 63, true, 0xFFFFFFFEu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstFrame);
        // The words split over two runs: the second one crosses the end.
        const uint8_t first = uint8_t(c.repeat / 2);
        const uint8_t second = uint8_t(c.repeat - first);
        const uint8_t body[] = {0x01, 0x00, first, 0x02, 0x00, second};
        KyMemoryInputStream input(body, sizeof(body));
        KyControlWordHistory history;
        EXPECT_EQ(history.ReadRuns(c.firstFrame, input), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(history.m_count, 0u);
            continue;
        }
        EXPECT_EQ(history.m_count, c.repeat);
        EXPECT_EQ(history.m_latestFrame, c.latest);
        EXPECT_EQ(history.GetOldestFrame(), c.firstFrame);
        uint16_t word = 0;
        ASSERT_TRUE(history.Get(c.latest, word));
        EXPECT_EQ(word, 2);
    }
}

TEST(ControlWordHistory, MergeReplacesOverlapAndAppendsNewerWords)
{
    KyControlWordHistory local = Filled(10, {1, 2, 3, 4});
    local.MergeReceived(Filled(12, {30, 40, 50, 60}));
    EXPECT_EQ(local.m_latestFrame, 15u);
    EXPECT_EQ(Words(local, 10, 15), (std::vector<uint16_t>{1, 2, 30, 40, 50, 60}));

    // Older than everything held: nothing changes.
    local.MergeReceived(Filled(2, {7, 7}));
    EXPECT_EQ(Words(local, 10, 15), (std::vector<uint16_t>{1, 2, 30, 40, 50, 60}));

    // Received words that start later leave zero words for the frames between.
    local.MergeReceived(Filled(18, {80}));
    EXPECT_EQ(local.m_latestFrame, 18u);
    EXPECT_EQ(Words(local, 15, 18), (std::vector<uint16_t>{60, 0, 0, 80}));

    // Into an empty window the received words arrive as they are.
    KyControlWordHistory empty;
    empty.MergeReceived(Filled(40, {5, 6}));
    EXPECT_EQ(Words(empty, 39, 41), (std::vector<uint16_t>{0xFFFF, 5, 6}));
}
