#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <thread>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
// A class that keeps up to four blocks, and one derived from it that is larger.
struct Kept
{
    KY_RECYCLED_BLOCKS(Kept, 4)

    Kept() = default;
    virtual ~Kept() = default;
    uint64_t payload[8] = {};
};

struct LargerKept : Kept
{
    uint64_t more[8] = {};
};

// Empties this thread's stack, so that each case starts from the heap.
void DrainKept()
{
    std::vector<Kept*> taken;
    while (Kept::RecycledBlocksKept() > 0)
        taken.push_back(new Kept());
    for (Kept* kept : taken)
    {
        kept->~Kept();
        ::operator delete(static_cast<void*>(kept));
    }
}

TEST(KyRecycledBlocksTest, ADeletedObjectsMemoryServesTheNextOneOfItsClass)
{
    DrainKept();
    Kept* first = new Kept();
    first->payload[0] = 7;
    void* const block = first;
    delete first;
    EXPECT_EQ(Kept::RecycledBlocksKept(), 1u);
    Kept* second = new (std::nothrow) Kept();
    EXPECT_EQ(static_cast<void*>(second), block);
    EXPECT_EQ(second->payload[0], 0u) << "the object is built anew in the kept block";
    EXPECT_EQ(Kept::RecycledBlocksKept(), 0u);
    delete second;
    DrainKept();
}

// Blocks reserved ahead serve the next objects without the heap, up to the
// count asked for and never past what the class keeps.
TEST(KyRecycledBlocksTest, ReservedBlocksServeTheNextObjectsUpToWhatTheClassKeeps)
{
    for (const size_t asked : {size_t(0), size_t(3), size_t(4), size_t(9)})
    {
        DrainKept();
        EXPECT_TRUE(Kept::ReserveRecycledBlocks(asked));
        const size_t kept = std::min<size_t>(asked, 4);
        EXPECT_EQ(Kept::RecycledBlocksKept(), kept) << asked;
        std::vector<Kept*> objects;
        objects.reserve(kept);
        {
            PlatformAllocationProbe probe;
            for (size_t i = 0; i < kept; ++i)
                objects.push_back(new Kept());
            if (PlatformAllocationProbe::IsAvailable())
            {
                EXPECT_EQ(probe.GetCount(), 0u) << asked << " reserved, yet the objects came from the heap";
            }
        }
        EXPECT_EQ(Kept::RecycledBlocksKept(), 0u) << asked;
        // A second reserve over blocks already kept adds only the missing ones.
        for (Kept* object : objects)
            delete object;
        EXPECT_TRUE(Kept::ReserveRecycledBlocks(2));
        EXPECT_EQ(Kept::RecycledBlocksKept(), std::max<size_t>(kept, 2)) << asked;
    }
    DrainKept();
}

// Deleting more objects than the class keeps: the rest go back to the heap;
// a derived class of another size is never kept (its block would be too
// small for it, or too large for the class).
TEST(KyRecycledBlocksTest, KeepsAtMostItsCountAndOnlyBlocksOfTheClasssSize)
{
    struct Case
    {
        int plain;
        int larger;
        size_t kept;
    };
    const Case cases[] = {{0, 3, 0}, {3, 0, 3}, {4, 2, 4}, {9, 0, 4}, {2, 5, 2}};
    for (const Case& c : cases)
    {
        DrainKept();
        std::vector<Kept*> objects;
        for (int i = 0; i < c.plain; ++i)
            objects.push_back(new Kept());
        for (int i = 0; i < c.larger; ++i)
            objects.push_back(new LargerKept());
        for (Kept* object : objects)
            delete object;
        EXPECT_EQ(Kept::RecycledBlocksKept(), c.kept) << c.plain << " plain, " << c.larger << " larger";
        // A larger object never gets a kept block.
        LargerKept* larger = new LargerKept();
        EXPECT_EQ(Kept::RecycledBlocksKept(), c.kept);
        delete larger;
    }
    DrainKept();
}

// Each thread keeps its own blocks: one thread's deletes never serve another
// thread's objects, and a thread's blocks go back to the heap when it ends.
TEST(KyRecycledBlocksTest, EachThreadKeepsItsOwnBlocks)
{
    DrainKept();
    delete new Kept();
    ASSERT_EQ(Kept::RecycledBlocksKept(), 1u);
    size_t keptAtStart = 99;
    size_t keptThere = 99;
    std::thread other([&keptAtStart, &keptThere] {
        keptAtStart = Kept::RecycledBlocksKept();
        Kept* a = new Kept();
        Kept* b = new Kept();
        delete a;
        delete b;
        keptThere = Kept::RecycledBlocksKept();
    });
    other.join();
    EXPECT_EQ(keptAtStart, 0u);
    EXPECT_EQ(keptThere, 2u);
    EXPECT_EQ(Kept::RecycledBlocksKept(), 1u);
    DrainKept();
}

// An object deleted at thread exit after the thread's stack is gone (by a
// thread-local made before it, so destroyed after it) goes to the heap: the
// dead stack keeps nothing.
struct DeletesAtThreadExit
{
    Kept* object = nullptr;
    static inline size_t s_keptAfter = 99;
    ~DeletesAtThreadExit()
    {
        delete object;
        s_keptAfter = Kept::RecycledBlocksKept();
    }
};

TEST(KyRecycledBlocksTest, ADeleteAfterTheThreadsStackIsGoneGoesToTheHeap)
{
    std::thread([] {
        thread_local DeletesAtThreadExit late;
        late.object = new Kept();
        delete new Kept();  // the thread's stack, made after the thread-local above
        ASSERT_EQ(Kept::RecycledBlocksKept(), 1u);
    }).join();
    EXPECT_EQ(DeletesAtThreadExit::s_keptAfter, 0u);
}

// A family of many sizes: a given block serves the next request of its
// rounded size and no other; each size keeps at most its count.
using SmallFamily = KyRecycledSizes<256, 4>;

void DrainSmallFamily(size_t bytes)
{
    while (SmallFamily::KeptOnThisThread(bytes) > 0)
        ::operator delete(SmallFamily::Take(bytes, true));
}

TEST(KyRecycledSizesTest, ABlockServesTheNextRequestOfItsRoundedSizeOnly)
{
    struct Case
    {
        size_t given;
        size_t asked;
        bool served;
    };
    const Case cases[] = {{40, 40, true},   {40, 48, true},   {40, 33, true},  {40, 32, false},
                          {40, 49, false},  {1, 16, true},    {256, 256, true}};
    for (const Case& c : cases)
    {
        DrainSmallFamily(c.given);
        DrainSmallFamily(c.asked);
        void* block = SmallFamily::Take(c.given, true);
        SmallFamily::Give(block, c.given);
        void* next = SmallFamily::Take(c.asked, true);
        EXPECT_EQ(next == block, c.served) << c.given << " given, " << c.asked << " asked";
        SmallFamily::Give(next, c.asked);
        DrainSmallFamily(c.given);
        DrainSmallFamily(c.asked);
    }
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(SmallFamily::Take(64, true));
    for (void* block : blocks)
        SmallFamily::Give(block, 64);
    EXPECT_EQ(SmallFamily::KeptOnThisThread(64), 4u);
    DrainSmallFamily(64);
}

// Classes of one family (a base that takes it) share the blocks by size, and
// a container with the family's allocator takes its nodes from them.
struct FamilyBase
{
    KY_RECYCLED_FAMILY()
    virtual ~FamilyBase() = default;
    uint64_t payload[3] = {};
};
struct FamilyMember : FamilyBase
{
    uint64_t more[5] = {};
};

TEST(KyRecycledSizesTest, AFamilysObjectsAndAContainersNodesReuseTheBlocksOfTheirSize)
{
    FamilyMember* first = new FamilyMember();
    void* const block = first;
    delete static_cast<FamilyBase*>(first);  // the member's size, through the base
    FamilyMember* second = new FamilyMember();
    EXPECT_EQ(static_cast<void*>(second), block);
    delete second;
    FamilyBase* other = new FamilyBase();
    EXPECT_NE(static_cast<void*>(other), block) << "a smaller object does not take the member's block";
    delete other;

    using Map = std::map<int, int, std::less<int>, KyRecycledAllocator<std::pair<const int, int>>>;
    const int* node = nullptr;
    {
        Map map;
        node = &map.emplace(1, 2).first->second;
    }
    Map again;
    EXPECT_EQ(&again.emplace(3, 4).first->second, node) << "the next map's node takes the last one's block";
}
// The blocks of a wave of objects deleted at once (the agents of a wave, a
// volley's shots) all serve the next wave: a thread keeps hundreds of a size.
TEST(KyRecycledSizesTest, AWaveOfBlocksHandedBackTogetherServesTheNextWaveWhole)
{
    constexpr size_t kBytes = 1992;  // a size nothing else in this program asks the family for
    constexpr size_t kWave = 1000;
    std::vector<void*> wave;
    wave.reserve(kWave);
    for (size_t i = 0; i < kWave; ++i)
        wave.push_back(KyRecycledFamily::Take(kBytes, true));
    for (void* block : wave)
        KyRecycledFamily::Give(block, kBytes);
    EXPECT_GE(KyRecycledFamily::KeptOnThisThread(kBytes), kWave);
    std::vector<void*> next;
    next.reserve(kWave);
    {
        PlatformAllocationProbe probe;
        for (size_t i = 0; i < kWave; ++i)
            next.push_back(KyRecycledFamily::Take(kBytes, true));
        if (PlatformAllocationProbe::IsAvailable())
        {
            EXPECT_EQ(probe.GetCount(), 0u) << "the next wave came from the heap";
        }
    }
    std::sort(wave.begin(), wave.end());
    std::sort(next.begin(), next.end());
    EXPECT_EQ(next, wave) << "the next wave holds the blocks of the first";
    for (void* block : next)
        ::operator delete(block);
}
}  // namespace
