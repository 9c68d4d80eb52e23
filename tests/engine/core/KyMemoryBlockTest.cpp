/*
 * These tests check a heap that cuts blocks out of one contiguous area, each with a header in
 * front and a payload rounded up to the alignment. Free blocks form a list that ends with the
 * tail, the unused rest of the area; a released block goes to the front of the list unless it
 * merges with a free neighbour. At alignment 32 the header and the smallest payload take 32 bytes
 * each, which many expected figures build on. The fixture gives each of its tests a 1 MiB heap and
 * ends with a consistency check. Other tests set up small heaps to reach exhaustion, odd start
 * addresses and random sequences.
 */
#include "engine/core/KyMemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyHeapTestLog.h"

using namespace KyMemoryBlockDefs;

namespace
{
constexpr int32_t kBlockMiB = 1 << 20;

// Turns an offset from the start of the area into a pointer, so tests can name positions such as a
// header, the end or a place beyond it. A payload lies one header past its block's offset: the
// first is at 32.
char* At(const KyMemoryBlock& heap, int64_t offset)
{
    return const_cast<char*>(static_cast<const char*>(heap.GetStart())) + offset;
}

class KyMemoryBlockTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_heap.Init(kBlockMiB, nullptr, 32)); }
    void TearDown() override { EXPECT_TRUE(m_heap.CheckConsistency()); }

    KyMemoryBlock m_heap;
};
}

TEST_F(KyMemoryBlockTest, FirstAllocationFromAFreshHeap)
{
    EXPECT_EQ(m_heap.GetHeaderSize(), 32);
    EXPECT_EQ(m_heap.GetTailSize(), kBlockMiB - 32);
    EXPECT_EQ(m_heap.GetSmallestTail(), uint32_t(kBlockMiB - 32));

    // 100 bytes round up to 128, and the 32-byte header brings the used bytes to 160. The tail
    // then pays for its own header as well: 1,048,576 - 160 - 32 = 1,048,384.
    void* p = m_heap.Alloc(100);
    EXPECT_EQ(p, At(m_heap, 32));
    EXPECT_EQ(m_heap.GetAllocationSize(p), 128);
    EXPECT_EQ(m_heap.GetUsedBytes(), 160u);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 1);
    EXPECT_EQ(m_heap.GetTailSize(), kBlockMiB - 32 - 128 - 32);
    EXPECT_EQ(m_heap.GetFreeBytes(), kBlockMiB - 32 - 128 - 32);
    EXPECT_EQ(m_heap.GetLargestFreeBlock(), kBlockMiB - 32 - 128 - 32);
    EXPECT_EQ(m_heap.GetSmallestTail(), uint32_t(kBlockMiB - 32 - 128 - 32));

    m_heap.Free(p);
    EXPECT_EQ(m_heap.GetUsedBytes(), 0u);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 1);
    EXPECT_EQ(m_heap.GetTailSize(), kBlockMiB - 32);
    EXPECT_EQ(m_heap.GetPeakUsedBytes(), 160u);
}

TEST_F(KyMemoryBlockTest, TinyRequestsTakeOneUnitPlusAHeader)
{
    for (int32_t bytes : {0, 1, 32})
    {
        uint32_t before = m_heap.GetUsedBytes();
        void* p = m_heap.Alloc(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ(m_heap.GetUsedBytes() - before, 64u) << bytes;
        EXPECT_EQ(m_heap.GetAllocationSize(p), 32) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    }
    EXPECT_EQ(m_heap.Alloc(33), At(m_heap, 3 * 64 + 32));
    EXPECT_EQ(m_heap.GetUsedBytes(), 3 * 64u + 96u);
}

TEST_F(KyMemoryBlockTest, RemainderSmallerThanAHeaderIsHandedOutWhole)
{
    void* a = m_heap.Alloc(64);
    m_heap.Alloc(32);  // keeps a away from the tail
    m_heap.Free(a);
    ASSERT_EQ(m_heap.GetFreeBlockCount(), 2);

    // 64 - 32 - header leaves nothing: the whole block goes out.
    EXPECT_EQ(m_heap.Alloc(32), a);
    EXPECT_EQ(m_heap.GetAllocationSize(a), 64);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 1);
    EXPECT_EQ(m_heap.GetTagStats(kDefaultTag).bytes, 64u + 32u);
}

TEST_F(KyMemoryBlockTest, RemainderOfOneHeaderIsSplitOff)
{
    void* a = m_heap.Alloc(96);
    m_heap.Alloc(32);
    m_heap.Free(a);

    // Of the 96 bytes, 32 go out, 32 become the header of the rest and 32 stay usable. That rest
    // starts at a + 32, so its payload is at a + 64.
    EXPECT_EQ(m_heap.Alloc(32), a);
    EXPECT_EQ(m_heap.GetAllocationSize(a), 32);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 2);
    // The split-off free block (32 usable bytes) is used before the tail.
    EXPECT_EQ(m_heap.Alloc(1), static_cast<char*>(a) + 64);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 1);
}

TEST_F(KyMemoryBlockTest, FreedBlocksAreReusedLastInFirstOutBeforeTheTail)
{
    void* a = m_heap.Alloc(64);
    m_heap.Alloc(32);
    void* b = m_heap.Alloc(64);
    m_heap.Alloc(32);
    m_heap.Free(a);
    m_heap.Free(b);

    EXPECT_EQ(m_heap.Alloc(64), b);
    EXPECT_EQ(m_heap.Alloc(64), a);
    void* fromTail = m_heap.Alloc(64);
    EXPECT_EQ(fromTail, At(m_heap, 4 * 32 + 2 * 64 + 2 * 32 + 32));
    // A request too large for any freed block comes from the tail as well.
    m_heap.Free(a);
    EXPECT_GT(m_heap.Alloc(65), fromTail);
}

TEST_F(KyMemoryBlockTest, FreeingBetweenTwoFreeBlocksLeavesOneBlock)
{
    void* a = m_heap.Alloc(64);
    void* b = m_heap.Alloc(64);
    void* c = m_heap.Alloc(64);
    m_heap.Alloc(64);
    m_heap.Free(a);
    m_heap.Free(c);
    ASSERT_EQ(m_heap.GetFreeBlockCount(), 3);

    m_heap.Free(b);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 2);
    // One block over a, b and c with two of the three headers turned into space.
    EXPECT_EQ(m_heap.Alloc(3 * 64 + 2 * 32), a);
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 1);
}

TEST_F(KyMemoryBlockTest, MergingWithTheTailMakesTheMergedBlockTheTail)
{
    void* a = m_heap.Alloc(64);
    void* b = m_heap.Alloc(64);
    m_heap.Free(a);
    m_heap.Free(b);  // absorbed into a, then absorbs the tail
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 1);
    EXPECT_EQ(m_heap.GetTailSize(), kBlockMiB - 32);
    EXPECT_EQ(m_heap.GetUsedBytes(), 0u);
}

TEST_F(KyMemoryBlockTest, BlockThatAbsorbsTheTailMovesToTheEndOfTheFreeList)
{
    void* a = m_heap.Alloc(64);
    m_heap.Alloc(32);
    void* b = m_heap.Alloc(64);
    m_heap.Alloc(32);
    void* c = m_heap.Alloc(64);
    m_heap.Free(a);
    m_heap.Free(b);
    m_heap.Free(c);  // pushed at the head, then merged with the tail: goes last
    EXPECT_EQ(m_heap.GetFreeBlockCount(), 3);
    EXPECT_EQ(m_heap.GetTailSize(), int32_t(At(m_heap, kBlockMiB) - static_cast<char*>(c)));

    // The list now runs b, a, tail. Had c stayed at the head after the merge, the first request
    // would cut into the tail while freed blocks still fit.
    EXPECT_EQ(m_heap.Alloc(64), b);
    EXPECT_EQ(m_heap.Alloc(64), a);
    EXPECT_EQ(m_heap.Alloc(64), c);
}

TEST_F(KyMemoryBlockTest, InvalidReleasesChangeNothing)
{
    KyMemoryBlock other;
    ASSERT_TRUE(other.Init(4096, nullptr, 32));
    void* foreign = other.Alloc(64);

    void* a = m_heap.Alloc(64);
    void* b = m_heap.Alloc(64);
    void* c = m_heap.Alloc(64);
    m_heap.Alloc(64);
    m_heap.Free(c);  // on the free list: its header carries a link now
    m_heap.Free(a);
    m_heap.Free(b);  // absorbed into a: its old header is stale

    const uint32_t used = m_heap.GetUsedBytes();
    const int32_t freeBlocks = m_heap.GetFreeBlockCount();
    const int32_t freeBytes = m_heap.GetFreeBytes();
    // The list covers null, another heap's block, the area's first byte, its end and beyond,
    // blocks already free, and positions inside a block, one of them misaligned. Each has to be
    // told apart from a live block, since acting on it would corrupt the list or the counts.
    std::vector<void*> invalid = {nullptr, foreign, At(m_heap, 0), At(m_heap, kBlockMiB), At(m_heap, kBlockMiB + 64),
                                  c, b, a, static_cast<char*>(a) + 32, static_cast<char*>(a) + 1};
    for (void* p : invalid)
    {
        m_heap.Free(p);
        EXPECT_EQ(m_heap.GetUsedBytes(), used);
        EXPECT_EQ(m_heap.GetFreeBlockCount(), freeBlocks);
        EXPECT_EQ(m_heap.GetFreeBytes(), freeBytes);
        EXPECT_TRUE(m_heap.CheckConsistency());
        EXPECT_EQ(m_heap.GetAllocationSize(p), 0);
    }

    // The heap still hands out distinct blocks over the merged space.
    void* x = m_heap.Alloc(64);
    // The merged block holds 256 bytes. Taking 64 leaves a rest whose payload begins at a + 96,
    // which is where b was.
    void* y = m_heap.Alloc(64);
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, b);
    EXPECT_EQ(other.GetUsedBytes(), 96u);
}

TEST(KyMemoryBlockExhaustion, ReportsTheFiguresAndStaysUsable)
{
    KyMemoryBlock heap;
    ASSERT_TRUE(heap.Init(1024, nullptr, 32));
    ASSERT_NE(heap.Alloc(500), nullptr);  // 512 + header, leaving a tail of 448

    AllocFailure failure;
    // The record holds the request after rounding, 1000 to 1024. Used is 512 + 32 = 544, and the
    // 480 bytes left lose a header: 448.
    EXPECT_EQ(heap.Alloc(1000, &failure), nullptr);
    EXPECT_EQ(failure.usedBytes, 544);
    EXPECT_EQ(failure.size, 1024);
    EXPECT_EQ(failure.requested, 1024);
    EXPECT_EQ(failure.largestFreeBlock, 448);
    EXPECT_EQ(failure.freeBlockCount, 1);

    // Requests beyond the area and negative ones fail the same way.
    EXPECT_EQ(heap.Alloc(INT32_MAX, &failure), nullptr);
    EXPECT_EQ(failure.requested, INT32_MAX);
    EXPECT_EQ(heap.Alloc(-5, &failure), nullptr);

    // 448 takes the tail whole. No free block remains, GetTailSize reports -1 rather than 0, and
    // even a request for 0 bytes fails because it still needs a header and one unit.
    EXPECT_NE(heap.Alloc(448), nullptr);
    EXPECT_EQ(heap.GetFreeBlockCount(), 0);
    EXPECT_EQ(heap.GetTailSize(), -1);
    EXPECT_EQ(heap.Alloc(0, &failure), nullptr);
    EXPECT_EQ(failure.freeBlockCount, 0);
    EXPECT_EQ(failure.largestFreeBlock, 0);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyMemoryBlockExhaustion, LogsTheMessageWhenTheCallerTakesNoRecord)
{
    KyMemoryBlock heap;
    ASSERT_TRUE(heap.Init(1024, nullptr, 32));
    ASSERT_NE(heap.Alloc(500), nullptr);

    KyHeapTestLog log;
    // Only this call logs. Passing a record to the next one moves the reporting to the caller, so
    // the log holds one message after two failures.
    EXPECT_EQ(heap.Alloc(1000), nullptr);
    AllocFailure failure;
    EXPECT_EQ(heap.Alloc(1000, &failure), nullptr);  // the caller logs: nothing here

    std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "KyMemoryBlock::Alloc|OUT OF MEMORY!!\n Current Usage 544 out of 1024\n Attempted to allocate: 1024\n"
              " Largest Free Block: 448\n Number of free blocks: 1");
}

TEST(KyMemoryBlockInit, CallerAreaIsNeverOverrun)
{
    // Exactly 1001 bytes so that AddressSanitizer catches a block past the end.
    std::vector<char> buffer(1001);
    KyMemoryBlock heap;
    // The odd start forces the heap to align it. Up to 31 bytes go at the front and up to 31 at
    // the end, so at least 1000 - 62 = 938 remain.
    ASSERT_TRUE(heap.Init(1000, buffer.data() + 1, 32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.GetStart()) % 32, 0u);
    EXPECT_GE(heap.GetStart(), buffer.data() + 1);
    EXPECT_LE(heap.GetEnd(), buffer.data() + buffer.size());
    EXPECT_EQ(heap.GetSize() % 32, 0);
    EXPECT_GE(heap.GetSize(), 1000 - 31 - 31);

    int32_t blocks = 0;
    AllocFailure failure;
    while (void* p = heap.Alloc(1, &failure))
    {
        // Fills the whole usable size, not the one byte asked for, so a block that reaches past
        // the buffer is written there and detected.
        std::memset(p, 0xAB, size_t(heap.GetAllocationSize(p)));
        ++blocks;
    }
    // Each block takes 64 bytes. If the size leaves 32 over, they cannot form a block and go out
    // with the last one, so the integer division still matches.
    EXPECT_EQ(blocks, heap.GetSize() / 64);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyMemoryBlockInit, RejectsAreasTooSmallForOneBlock)
{
    KyMemoryBlock heap;
    // One header and one unit need 64 bytes; 63 are too few. The calls on the heap without an area
    // must return a plain failure, and a later Init on the same object can still succeed.
    EXPECT_FALSE(heap.Init(63, nullptr, 32));
    EXPECT_FALSE(heap.IsInitialised());
    AllocFailure failure;
    EXPECT_EQ(heap.Alloc(1, &failure), nullptr);
    heap.Free(&failure);
    EXPECT_EQ(heap.PrintStatistics(0), 0);

    EXPECT_TRUE(heap.Init(64, nullptr, 32));
    EXPECT_NE(heap.Alloc(32), nullptr);
    EXPECT_EQ(heap.Alloc(1, &failure), nullptr);
}

TEST(KyMemoryBlockInit, HeaderIsTwentyBytesRoundedUpToTheAlignment)
{
    struct Case
    {
        int32_t alignment;
        int32_t header;
    };
    // 20 bytes round up to 24 at alignment 8 and to 64 at 64. An alignment of 3 gives the same
    // header as 4, so the unit is read back from the heap instead of taken from the table.
    for (Case c : {Case{4, 20}, Case{8, 24}, Case{16, 32}, Case{32, 32}, Case{64, 64}, Case{3, 20}})
    {
        KyMemoryBlock heap;
        ASSERT_TRUE(heap.Init(64 * 1024, nullptr, c.alignment));
        EXPECT_EQ(heap.GetHeaderSize(), c.header) << c.alignment;
        const int32_t unit = heap.GetAlignment();
        void* p = heap.Alloc(0);
        void* q = heap.Alloc(1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(unit), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % uintptr_t(unit), 0u);
        EXPECT_EQ(heap.GetUsedBytes(), uint32_t(2 * (c.header + unit))) << c.alignment;
        heap.Free(p);
        heap.Free(q);
        EXPECT_EQ(heap.GetFreeBlockCount(), 1);
        EXPECT_TRUE(heap.CheckConsistency());
    }
}

TEST(KyMemoryBlockStress, RandomAllocationsNeverOverlap)
{
    KyMemoryBlock heap;
    ASSERT_TRUE(heap.Init(64 * 1024, nullptr, 32));
    std::mt19937 random(12345);
    std::map<char*, std::pair<int32_t, uint8_t>> live;  // pointer -> (requested bytes, fill byte)
    uint8_t nextFill = 1;

    auto check = [&](char* p, int32_t bytes, uint8_t fill) {
        for (int32_t i = 0; i < bytes; ++i)
            if (uint8_t(p[i]) != fill)
                return false;
        return true;
    };

    for (int step = 0; step < 3000; ++step)
    {
        // An empty map forces an allocation, as there is nothing to free and the modulo by
        // live.size() below would divide by zero.
        bool allocate = live.empty() || random() % 100 < 55;
        if (allocate)
        {
            int32_t bytes = int32_t(random() % 700);
            AllocFailure failure;
            char* p = static_cast<char*>(heap.Alloc(bytes, &failure));
            if (p == nullptr)
            {
                EXPECT_LT(failure.largestFreeBlock, failure.requested);
                continue;
            }
            EXPECT_GE(heap.GetAllocationSize(p), bytes);
            std::memset(p, nextFill, size_t(bytes));
            live[p] = {bytes, nextFill};
            // Runs from 1 to 250 and back to 1, leaving out 0, so blocks filled one after the
            // other carry different bytes: a write over a live block shows when that block is
            // checked.
            nextFill = uint8_t(nextFill % 250 + 1);
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            ASSERT_TRUE(check(it->first, it->second.first, it->second.second)) << "block overwritten";
            heap.Free(it->first);
            live.erase(it);
        }
        ASSERT_TRUE(heap.CheckConsistency()) << "step " << step;
    }

    // The map keeps its entries while the blocks are freed, so the loop's iterator stays valid.
    // With everything released the blocks must merge into one tail of 65,536 - 32 bytes.
    for (auto& [p, record] : live)
    {
        ASSERT_TRUE(check(p, record.first, record.second));
        heap.Free(p);
    }
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetFreeBlockCount(), 1);
    EXPECT_EQ(heap.GetTailSize(), 64 * 1024 - 32);
    EXPECT_EQ(heap.GetTagStats(kDefaultTag).blockCount, 0u);
    EXPECT_EQ(heap.GetTagStats(kDefaultTag).bytes, 0u);
}

TEST_F(KyMemoryBlockTest, TagStatisticsFollowAllocationsAndKeepThePeak)
{
    void* a = m_heap.Alloc(100);
    void* b = m_heap.Alloc(0);
    // The reference follows the heap's own record, so later checks see each change without asking
    // again. Bytes count payload without headers: 128 + 32 = 160.
    const TagStats& stats = m_heap.GetTagStats(kDefaultTag);
    EXPECT_EQ(stats.blockCount, 2u);
    EXPECT_EQ(stats.bytes, 160u);
    m_heap.Free(a);
    EXPECT_EQ(stats.blockCount, 1u);
    EXPECT_EQ(stats.bytes, 32u);
    EXPECT_EQ(stats.peakBytes, 160u);
    m_heap.Free(b);
    EXPECT_EQ(m_heap.GetTagStats(-1).blockCount, 0u);
    EXPECT_EQ(m_heap.GetTagStats(kTagCount).blockCount, 0u);
}

TEST_F(KyMemoryBlockTest, ThreadsBeyondTheThreadRecordsAllocateUnderTheLastTag)
{
    m_heap.Alloc(1);
    // An index is assigned at a thread's first allocation. Earlier tests may already have caused
    // that on this thread, so the test checks only that it is not negative.
    const int32_t mainIndex = KyMemoryBlock::GetThreadIndex();
    ASSERT_GE(mainIndex, 0);

    // Threads run one at a time: the heap has no lock of its own.
    int32_t lastIndex = mainIndex;
    uint32_t defaultBlocks = 1;
    // Each turn adds a thread with a higher index, and the loop ends with the first index outside
    // the records; its one block is the one expected under kOverflowTag.
    while (lastIndex < kThreadRecordCount)
    {
        int32_t before = -2;
        int32_t index = -2;
        std::thread worker([&] {
            before = KyMemoryBlock::GetThreadIndex();
            m_heap.Alloc(1);
            index = KyMemoryBlock::GetThreadIndex();
        });
        worker.join();
        EXPECT_EQ(before, -1);
        ASSERT_GT(index, lastIndex);
        lastIndex = index;
        if (index < kThreadRecordCount)
            ++defaultBlocks;
    }
    EXPECT_EQ(m_heap.GetTagStats(kDefaultTag).blockCount, defaultBlocks);
    EXPECT_EQ(m_heap.GetTagStats(kOverflowTag).blockCount, 1u);
    EXPECT_EQ(KyMemoryBlock::GetThreadIndex(), mainIndex);
}

TEST_F(KyMemoryBlockTest, StatisticsReport)
{
    m_heap.Alloc(100);
    // Payloads round to 128, 1024, 32 and 32, together 1,216 bytes or 1.19KB, the tag's peak.
    // Freeing c leaves 1,184, or 1.16KB. The overall peak counts four headers too: 1,344 bytes,
    // 1.31KB.
    void* b = m_heap.Alloc(1000);
    void* c = m_heap.Alloc(32);
    m_heap.Alloc(32);
    m_heap.Free(c);

    testing::internal::CaptureStdout();
    EXPECT_EQ(m_heap.PrintStatistics(0), 0);
    std::string all = testing::internal::GetCapturedStdout();

    char tagLine[512];
    std::snprintf(tagLine, sizeof(tagLine), "  Tag %36s:  %9s    %9d blocks    %9s Peak\n", "Default", "1.16KB", 3,
                  "1.19KB");
    EXPECT_NE(all.find("  MemoryBlock: total bytes:         1.00MB\n"), std::string::npos) << all;
    EXPECT_NE(all.find("  MemoryBlock: free blocks:         2\n"), std::string::npos) << all;
    EXPECT_NE(all.find("  MemoryBlock: used blocks:         3\n"), std::string::npos) << all;
    EXPECT_NE(all.find("  MemoryBlock: allocated bytes:     1.16KB\n"), std::string::npos) << all;
    EXPECT_NE(all.find("  Peak Usage:  allocated bytes:     1.31KB\n"), std::string::npos) << all;
    EXPECT_NE(all.find(tagLine), std::string::npos) << all;

    testing::internal::CaptureStdout();
    EXPECT_EQ(m_heap.PrintStatistics(7), 7);
    std::string other = testing::internal::GetCapturedStdout();
    EXPECT_NE(other.find("  MemoryBlock: used blocks:         3\n"), std::string::npos) << other;
    EXPECT_EQ(other.find("  Tag "), std::string::npos) << other;
    m_heap.Free(b);
}

TEST(KyMemoryBlockTagNames, StoresNamesForValidIndicesOnly)
{
    char name[kTagNameSize];
    KyMemoryBlock::SetTagName(57, "Textures");
    KyMemoryBlock::GetTagName(57, name);
    EXPECT_STREQ(name, "Textures");

    KyMemoryBlock::SetTagName(kTagCount, "Ignored");
    KyMemoryBlock::SetTagName(-1, "Ignored");
    KyMemoryBlock::GetTagName(kTagCount, name);
    EXPECT_STREQ(name, "");

    std::string longName(100, 'x');
    KyMemoryBlock::SetTagName(56, longName.c_str());
    KyMemoryBlock::GetTagName(56, name);
    EXPECT_EQ(std::string(name), std::string(kTagNameSize - 1, 'x'));
}

// A run of adjacent cached blocks at a multiple of the spacing: each block
// counts as one allocated alone, the bytes before and behind the run stay
// free blocks, and released blocks merge back as any others.
TEST_F(KyMemoryBlockTest, RunsOfCachedBlocksSitAtTheSpacingAndCountAsSingleBlocks)
{
    struct Case
    {
        int32_t before;   // bytes taken ahead of the run
        int32_t bytes;
        int32_t count;
        int32_t spacing;
        int64_t firstHeader;  // offset of the first block's header
        int32_t made;         // blocks in the run
    };
    // In the second case 100 bytes take 160 with their header, and the run's first header moves up
    // to 4096. In the third the block ahead ends at 32 + 4032 = 4064; the 32 bytes up to 4096
    // would hold a header and no payload, so the run starts at 8192.
    const Case cases[] = {
        {0, 32, 10, 4096, 0, 10},           // at the area's start: no free block before it
        {100, 64, 4, 4096, 4096, 4},        // the bytes before the next multiple stay free
        {4064 - 32, 32, 4, 4096, 8192, 4},  // a sliver before the multiple: the next one
        {0, 40, 3, 1024, 0, 3},             // sizes round up to the alignment
    };
    for (const Case& c : cases)
    {
        KyMemoryBlock heap;
        ASSERT_TRUE(heap.Init(kBlockMiB, nullptr, 32));
        void* ahead = c.before > 0 ? heap.Alloc(c.before) : nullptr;
        const uint32_t usedBefore = heap.GetUsedBytes();
        int32_t count = c.count;
        char* first = static_cast<char*>(heap.AllocRun(c.bytes, count, c.spacing));
        ASSERT_NE(first, nullptr) << c.before;
        EXPECT_EQ(count, c.made);
        EXPECT_EQ(first - 32, At(heap, c.firstHeader)) << c.before;
        const int32_t size = (c.bytes + 31) & ~31;
        EXPECT_EQ(heap.GetUsedBytes(), usedBefore + uint32_t(count * (32 + size)));
        EXPECT_EQ(heap.GetTagStats(kDefaultTag).blockCount, uint32_t(count + (ahead != nullptr ? 1 : 0)));
        EXPECT_TRUE(heap.CheckConsistency()) << c.before;
        // Cached: not in use until the holder clears the mark, and the link room is the holder's.
        EXPECT_EQ(heap.GetAllocationSize(first), 0);
        heap.SetCachedLink(first, first + 32 + size);
        EXPECT_EQ(heap.GetCachedLink(first), first + 32 + size);
        int32_t tag = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            char* block = first + i * (32 + size);
            heap.UnmarkCached(block);
            EXPECT_EQ(heap.GetCacheableSize(block, tag), size);
            EXPECT_EQ(heap.GetAllocationSize(block), size);
        }
        EXPECT_TRUE(heap.CheckConsistency()) << c.before;
        // Freeing from the last block down lets each one meet free space behind it. The block
        // ahead goes last and joins the rest; where it is null, Free changes nothing.
        for (int32_t i = count; i-- > 0;)
            heap.Free(first + i * (32 + size));
        heap.Free(ahead);
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
        EXPECT_EQ(heap.GetLargestFreeBlock(), kBlockMiB - 32) << c.before;
        EXPECT_TRUE(heap.CheckConsistency()) << c.before;
    }
}

TEST_F(KyMemoryBlockTest, ARunThatFitsNoFreeBlockIsRefusedAndChangesNothing)
{
    KyMemoryBlock small;
    ASSERT_TRUE(small.Init(8192, nullptr, 32));
    int32_t count = 100;
    EXPECT_EQ(small.AllocRun(32, count, 4096), nullptr);  // 6,400 bytes of blocks need two multiples of the spacing
    EXPECT_EQ(small.GetUsedBytes(), 0u);
    EXPECT_EQ(small.GetLargestFreeBlock(), 8192 - 32);
    EXPECT_TRUE(small.CheckConsistency());
    // Sets count again so that four blocks of 64 bytes, 256 in total, would fit; the refusals then
    // rest on the spacing and on the size of 0, which Alloc by contrast accepts.
    count = 4;
    EXPECT_EQ(small.AllocRun(32, count, 3000), nullptr);  // not a power of two
    EXPECT_EQ(small.AllocRun(0, count, 4096), nullptr);
    EXPECT_EQ(small.GetUsedBytes(), 0u);
    EXPECT_EQ(small.GetFreeBlockCount(), 1);
    EXPECT_TRUE(small.CheckConsistency());
}
