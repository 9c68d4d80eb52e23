/*
 * Checks that the glyph texture cache starts one asynchronous load for a path, however often the
 * path is asked for and whether the load succeeds or fails. The fixture puts a counting loader in
 * place of the default one, and the tests let the resource creator go idle before they read the
 * count or the final texture. The last test calls the default file loader directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "engine/input/steam/PlatformSteamGlyphTextures.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceTestSupport.h"

namespace
{
std::atomic<int> s_loads{0};

// Loads "good" paths as texture slot 7 and fails every other path.
bool FakeLoad(const char* path, KyTextureHandle& handle)
{
    ++s_loads;
    if (std::strstr(path, "good") == nullptr)
        return false;
    handle = KyTextureHandle(7);
    return true;
}

class PlatformSteamGlyphTexturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_loads = 0;
        m_glyphs.SetLoadFunction(&FakeLoad);
    }
    void TearDown() override
    {
        // Waiting first means that no load is still running when the creator goes, nor when the
        // members are destroyed after TearDown.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
    }

    KyResourceLogCapture m_log;
    PlatformSteamGlyphTextures m_glyphs;
};
}  // namespace

TEST_F(PlatformSteamGlyphTexturesTest, OneLoadPerPathAndTheTextureOnceLoaded)
{
    EXPECT_EQ(m_glyphs.GetGlyphTexture("/glyphs/good_a.png").GetId(), 0u);
    EXPECT_EQ(m_glyphs.GetGlyphTexture("/glyphs/good_a.png").GetId(), 0u);  // still loading
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    EXPECT_EQ(s_loads.load(), 1);
    EXPECT_EQ(m_glyphs.GetGlyphTexture("/glyphs/good_a.png").GetId(), 7u);
    EXPECT_EQ(m_glyphs.GetEntryCount(), 1u);
}

TEST_F(PlatformSteamGlyphTexturesTest, FailedLoadLogsOnceAndIsNotRetried)
{
    m_glyphs.GetGlyphTexture("/glyphs/broken.png");
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    // The failure is known by now, so a retry would raise the count above 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_glyphs.GetGlyphTexture("/glyphs/broken.png").GetId(), 0u);
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    EXPECT_EQ(s_loads.load(), 1);
    EXPECT_EQ(m_log.Count("Unable to load glyph texture /glyphs/broken.png"), 1);
}

TEST_F(PlatformSteamGlyphTexturesTest, WithoutARendererTheDefaultLoaderFails)
{
    KyTextureHandle handle;
    EXPECT_FALSE(PlatformSteamGlyphTextures::LoadFromFile("/no/such/glyph.png", handle));
    EXPECT_EQ(handle.GetId(), 0u);
}
