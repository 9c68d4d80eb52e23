#include "engine/anim/KyFlashObjectAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/anim/KyFlashCXform.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
// Pools larger than the chunk their objects are made in, so that claims
// cross from made objects into ones not made yet.
class FlashObjectAllocatorTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kGraphics = 2500;
    static constexpr uint32_t kClips = 2600;

    void SetUp() override
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = kClips;
        sizes.m_graphics = kGraphics;
        sizes.m_colorTransforms = 3000;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        Pools()->Init(sizes);
    }
    void TearDown() override { KyFlashObjectAllocator::DestroyInstance(); }

    static KyFlashObjectAllocator* Pools() { return KyFlashObjectAllocator::GetInstance(); }

    KyCapturingLogListener m_log;
};
}  // namespace

// Every object of a pool is given out once, in pool order, before the pool is
// full; a released one is given out again; only claimed graphics are visited.
TEST_F(FlashObjectAllocatorTest, AWholePoolIsGivenOutOnceAcrossItsChunks)
{
    std::vector<KyFlashRenderableGraphic*> graphics;
    while (KyFlashRenderableGraphic* graphic = Pools()->AcquireGraphic())
    {
        EXPECT_EQ(graphic->GetRefCount(), 1);
        EXPECT_TRUE(graphic->IsPooled());
        graphics.push_back(graphic);
    }
    ASSERT_EQ(graphics.size(), size_t(kGraphics));
    EXPECT_TRUE(std::is_sorted(graphics.begin(), graphics.end()));
    EXPECT_EQ(std::adjacent_find(graphics.begin(), graphics.end()), graphics.end());
    EXPECT_EQ(graphics.back() - graphics.front(), ptrdiff_t(kGraphics) - 1);  // one array
    EXPECT_EQ(m_log.Count("The graphic pool is full (2500 objects)"), 1);
    EXPECT_EQ(Pools()->CountUsedGraphics(), kGraphics);

    KyFlashRenderableGraphic* freed = graphics[2100];
    freed->Release();
    EXPECT_EQ(Pools()->CountUsedGraphics(), kGraphics - 1);
    EXPECT_EQ(Pools()->AcquireGraphic(), freed);

    uint32_t visited = 0;
    Pools()->ForEachGraphic(
        [](KyFlashRenderableGraphic*, void* user) {
            ++*static_cast<uint32_t*>(user);
            return true;
        },
        &visited);
    EXPECT_EQ(visited, kGraphics);
    for (KyFlashRenderableGraphic* graphic : graphics)
        graphic->Release();
    EXPECT_EQ(Pools()->CountUsedGraphics(), 0u);

    // A pool of which only a part was ever made goes with the allocator.
    KyFlashCXform* record = Pools()->AcquireColorTransform(nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Pools()->CountUsedColorTransforms(), 1u);
    record->Release();
}

// Threads that claim together while the pool is still being made never
// share an object, and between them take the whole pool.
TEST_F(FlashObjectAllocatorTest, ThreadsClaimingWhileThePoolIsMadeNeverShareAnObject)
{
    std::vector<KyFlashRenderableMovieClip*> got[4];
    std::vector<std::thread> threads;
    for (auto& list : got)
        threads.emplace_back([&list] {
            for (uint32_t i = 0; i < kClips / 4; ++i)
                list.push_back(Pools()->AcquireMovieClip(nullptr, 0));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<KyFlashRenderableMovieClip*> all;
    for (auto& list : got)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(Pools()->CountUsedMovieClips(), kClips);
    EXPECT_EQ(Pools()->AcquireMovieClip(nullptr, 0), nullptr);
    for (KyFlashRenderableMovieClip* clip : all)
        clip->Release();
    EXPECT_EQ(Pools()->CountUsedMovieClips(), 0u);
}
