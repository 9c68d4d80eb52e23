#include <gtest/gtest.h>

#include <memory>

#include "engine/media/KyVideoTestSupport.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/gfx/PlatformGfxTestSupport.h"

namespace
{
// A decoded video frame drawn by the render context on OpenGL; the engine's
// screen is the back buffer, pixel for pixel.
class PlatformVideoGLTest : public PlatformGLWindowTest
{
protected:
    void SetUp() override
    {
        PlatformGLWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ScanProgramData();
        WriteTestVideo(m_data, "video/clip.bk2");
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        PlatformShader::SetConstantRegistrationCallback(&KyShaderTable::DeclareGameConstants);
        PlatformGfxGLSystem* system = new PlatformGfxGLSystem();
        PlatformDirectX::Create(system);
        PlatformDirectX::SetPresentParameters(kWidth, kHeight, true, 0, false, PlatformAntialiasingMode());
        if (!PlatformDirectX::CreateDevice(&m_window, 0, PlatformDirectX::GetPresentParameters()))
            GTEST_SKIP() << "no OpenGL 3.3 device: " << system->GetLastError();
        m_device = PlatformDirectX::GetDevice();
        const float black[4] = {0, 0, 0, 1};
        KyEngineParams params = GameShaderParams(kWidth, kHeight, black, black);
        params.m_gameViewWidth = kWidth;
        params.m_gameViewHeight = kHeight;
        params.m_targetAspectRatio = 0.0f;
        m_renderer = std::make_unique<PlatformRenderer>();
        ASSERT_TRUE(m_renderer->InitShaders(params));
        m_context = m_renderer->GetPlatformContext();
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        m_video = std::make_unique<PlatformVideo>();
        ASSERT_TRUE(m_video->Initialize(nullptr));
        ASSERT_TRUE(m_video->AddVideoMetadata("clip", "video\\clip.bk2", false));
    }
    void TearDown() override
    {
        m_video.reset();
        if (m_renderer)
            m_renderer->EndFrame(1.0f / 60.0f);
        m_renderer.reset();
        PlatformDirectX::Destroy();
        PlatformShader::SetConstantRegistrationCallback(nullptr);
        KyResourceManager::DestroyInstance();
        PlatformGLWindowTest::TearDown();
    }

    KyTempFolder m_data;
    std::unique_ptr<PlatformRenderer> m_renderer;
    PlatformRenderContext* m_context = nullptr;
    PlatformGfxDevice* m_device = nullptr;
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
    EXPECT_EQ(ReadPixel(*m_device, 12, 12), 0xFFFF0000u);  // top-left red
    EXPECT_EQ(ReadPixel(*m_device, 36, 12), 0xFF00FF00u);  // top-right green
    EXPECT_EQ(ReadPixel(*m_device, 12, 20), 0xFF0000FFu);  // bottom-left blue
    EXPECT_EQ(ReadPixel(*m_device, 36, 20), GreyPixel(1)) << "the second frame";
    EXPECT_EQ(ReadPixel(*m_device, 4, 4), 0xFF000000u) << "outside the rectangle";
    EXPECT_EQ(ReadPixel(*m_device, 44, 12), 0xFF000000u);
}
