#include "engine/anim/KyFlashObjectAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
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

// A pool's objects start on their class's alignment (a clip's a cache line)
// wherever the pool's storage came from: the engine heap's blocks are
// aligned to less.
TEST_F(FlashObjectAllocatorTest, PooledObjectsStartOnTheirClassesAlignment)
{
    std::vector<KyFlashCharacter*> claimed;
    for (int i = 0; i < 5; ++i)
    {
        KyFlashRenderableGraphic* graphic = Pools()->AcquireGraphic();
        KyFlashRenderableMovieClip* clip = Pools()->AcquireMovieClip(nullptr, 0);
        ASSERT_NE(graphic, nullptr);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(graphic) % alignof(KyFlashRenderableGraphic), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(clip) % alignof(KyFlashRenderableMovieClip), 0u);
        claimed.push_back(graphic);
        claimed.push_back(clip);
    }
    for (KyFlashCharacter* c : claimed)
        c->Release();
}

// The walks over a clip's members read the second line of a pooled graphic
// or clip (the matrix terms and their cached copies) and its third (the link
// and flags) and nothing of its first: a graphic starts a line too, wherever
// it lies in its pool.
TEST_F(FlashObjectAllocatorTest, TheWalksReadTheSecondAndThirdLinesOfEveryPooledCharacter)
{
    const auto line = [](const void* p) { return reinterpret_cast<uintptr_t>(p) / 64; };
    std::vector<KyFlashCharacter*> claimed;
    for (int i = 0; i < 5; ++i)
    {
        claimed.push_back(Pools()->AcquireGraphic());
        claimed.push_back(Pools()->AcquireMovieClip(nullptr, 0));
    }
    for (KyFlashCharacter* c : claimed)
    {
        ASSERT_NE(c, nullptr);
        const char* kind = c->IsMovieClip() ? "clip" : "graphic";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u) << kind;
        EXPECT_EQ(line(c->GetStateLine()), line(c) + 1) << kind;
        EXPECT_EQ(line(c->GetWalkLine()), line(c) + 2) << kind;
        EXPECT_EQ(line(&c->m_flags), line(c) + 2) << kind;
    }
    for (KyFlashCharacter* c : claimed)
        c->Release();
}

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
// share an object, and between them take the whole pool: none is told the
// pool is full while another makes its last objects. (Several fresh pools in
// a row, as one claim missing the last chunk is a matter of timing.)
TEST_F(FlashObjectAllocatorTest, ThreadsClaimingWhileThePoolIsMadeNeverShareAnObject)
{
    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE(round);
        if (round > 0)
            SetUp();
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
        ASSERT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
        EXPECT_EQ(Pools()->CountUsedMovieClips(), kClips);
        EXPECT_EQ(Pools()->AcquireMovieClip(nullptr, 0), nullptr);
        for (KyFlashRenderableMovieClip* clip : all)
            clip->Release();
        EXPECT_EQ(Pools()->CountUsedMovieClips(), 0u);
    }
}

// Clips that stay (a level's art, claimed first and held) and clips that come
// and go beside them (effects: a few live at any time, each released a while
// after it was claimed) are served from the objects already made: the pool
// makes no chunk past its first (1,024 objects) and so touches no new pages.
TEST_F(FlashObjectAllocatorTest, ClipsThatComeAndGoReuseTheObjectsAlreadyMade)
{
    constexpr size_t kStaying = 1000;
    constexpr size_t kLive = 8;
    std::vector<KyFlashRenderableMovieClip*> staying;
    for (size_t i = 0; i < kStaying; ++i)
        staying.push_back(Pools()->AcquireMovieClip(nullptr, 0));
    ASSERT_EQ(std::count(staying.begin(), staying.end(), nullptr), 0);
    KyFlashRenderableMovieClip* const first = staying.front();

    std::vector<KyFlashRenderableMovieClip*> live;
    ptrdiff_t furthest = 0;
    for (int claim = 0; claim < 5000; ++claim)
    {
        KyFlashRenderableMovieClip* clip = Pools()->AcquireMovieClip(nullptr, 0);
        ASSERT_NE(clip, nullptr);
        furthest = std::max(furthest, clip - first);
        live.push_back(clip);
        if (live.size() == kLive)
        {
            live.front()->Release();
            live.erase(live.begin());
        }
    }
    EXPECT_LT(furthest, 1024) << "a chunk was made while made objects were free";
    EXPECT_EQ(Pools()->CountUsedMovieClips(), kStaying + kLive - 1);
    for (KyFlashRenderableMovieClip* clip : live)
        clip->Release();
    for (KyFlashRenderableMovieClip* clip : staying)
        clip->Release();
    EXPECT_EQ(Pools()->CountUsedMovieClips(), 0u);
}
