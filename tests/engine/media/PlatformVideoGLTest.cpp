/*
 * Plays a small test video through PlatformVideo and reads pixels back from the OpenGL back buffer
 * to check when and where its frames appear. The data goes from a file in a temporary folder
 * through the resource scan, the metadata and PlayVideo to Update and RenderVideo. SetUp begins a
 * render frame that stays open for the whole test body, so the test draws straight into it, and
 * TearDown ends it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/media/KyVideoTestSupport.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/KyGLRendererTestSupport.h"

namespace
{
// A decoded video frame drawn by the render context on OpenGL; the engine's
// screen is the back buffer, pixel for pixel.
class PlatformVideoGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        if (!StartPixelRenderer())
            return;
        WriteTestVideo(m_data, "video/clip.bk2");
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        m_video = std::make_unique<PlatformVideo>();
        ASSERT_TRUE(m_video->Initialize(nullptr));
        ASSERT_TRUE(m_video->AddVideoMetadata("clip", "video\\clip.bk2", false));
    }
    void TearDown() override
    {
        // The video goes while the renderer still exists. SetUp can return early, so the renderer
        // is tested before its open frame is ended.
        m_video.reset();
        if (m_renderer)
            m_renderer->EndFrame(1.0f / 60.0f);
        StopRenderer();
        KyResourceManager::DestroyInstance();
    }

    KyTempFolder m_data;
    std::unique_ptr<PlatformVideo> m_video;
};
}  // namespace

TEST_F(PlatformVideoGLTest, TheDecodedFrameIsDrawnWhereAsked)
{
    const int32_t slot = m_video->PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    ASSERT_EQ(slot, 0);
    m_video->RenderVideo(m_renderer.get(), m_context, slot, {8, 8}, {32, 16});
    EXPECT_EQ(ReadPixel(*m_device, 12, 12), 0xFF000000u) << "nothing before the first frame";

    m_video->Update(1.0f / 30.0f);
    m_video->Update(1.0f / 30.0f);
    m_video->RenderVideo(m_renderer.get(), m_context, slot, {8, 8}, {32, 16});
    // The rectangle covers x 8 to 40 and y 8 to 24: (12, 12) lies 4 pixels inside its top-left
    // corner, and x = 44 is past its right edge.
    EXPECT_EQ(ReadPixel(*m_device, 12, 12), 0xFFFF0000u);  // top-left red
    EXPECT_EQ(ReadPixel(*m_device, 36, 12), 0xFF00FF00u);  // top-right green
    EXPECT_EQ(ReadPixel(*m_device, 12, 20), 0xFF0000FFu);  // bottom-left blue
    EXPECT_EQ(ReadPixel(*m_device, 36, 20), GreyPixel(1)) << "the second frame";
    EXPECT_EQ(ReadPixel(*m_device, 4, 4), 0xFF000000u) << "outside the rectangle";
    EXPECT_EQ(ReadPixel(*m_device, 44, 12), 0xFF000000u);
}
