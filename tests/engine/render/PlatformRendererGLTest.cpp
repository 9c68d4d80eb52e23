/*
 * Draws with the game's shaders on a real OpenGL device in an offscreen window and reads back
 * pixels to prove the result. The fixture starts a device and a renderer for the first three
 * tests, while the last one starts a whole engine and renders from a second thread. Blue border,
 * green game area and red quad make each region recognisable, and a 2:1 target aspect puts border
 * bars above and below the picture at the sizes used. Expected rows follow from that: game height
 * is width / 2, centred in the back buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformGpuTimer.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "engine/render/KyGLRendererTestSupport.h"
#include "platform/gfx/PlatformGfxTestSupport.h"

namespace
{
// Packed as alpha, red, green, blue: opaque blue, then opaque green and opaque red.
constexpr uint32_t kBorder = 0xFF0000FFu;
constexpr uint32_t kGame = 0xFF00FF00u;
constexpr uint32_t kQuad = 0xFFFF0000u;

// The float colours run red, green, blue, alpha and must match kBorder and kGame, which the pixel
// checks compare against.
KyEngineParams GLGameParams(uint32_t width, uint32_t height)
{
    const float border[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float game[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    KyEngineParams params = GameShaderParams(width, height, border, game);
    params.m_targetAspectRatio = 2.0f;
    return params;
}

// The batched sprite vertex (28 bytes) and the vector-mesh vertex (12 bytes).
struct SpriteVertex
{
    // The size of this struct must equal the stride of the sprite shaders, as the stride decides
    // which vertices a shader is drawn with.
    float m_x, m_y, m_z;
    uint32_t m_colorMul;
    float m_u, m_v;
    uint32_t m_colorAdd;
};
struct MeshVertex
{
    float m_x, m_y, m_index;
};

// The game's own shaders on OpenGL in an offscreen window.
class PlatformRendererGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        // The renderer is built on the device, so it starts only once the device is up.
        if (StartDevice())
            StartRenderer(GLGameParams(kWidth, kHeight));
    }
    void TearDown() override
    {
        StopRenderer();
    }
    // Vertex registers 0-3 := the matrix from game-viewport pixels to clip space.
    void UseViewportPixels()
    {
        // Positions count from the letterbox's corner, not the back buffer's: at 64 x 48 the
        // viewport is 64 x 32 and its row 4 is back buffer row 12.
        const PlatformGfxViewport& viewport = m_renderer->GetGameViewport();
        const std::vector<float> rows = PixelToClipRows(viewport.m_width, viewport.m_height);
        m_device->SetVertexShaderConstantF(0, rows.data(), 4);
    }

};
}  // namespace

TEST_F(PlatformRendererGLTest, EveryGameShaderBuildsAndDrawsAndAFrameComesOutRight)
{
    // Every program of the table compiles (an error would have been logged)
    // and links with its vertex shader: each draws without complaint.
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    // Set once for all draws of this frame, including the quad after the loop, so applying a
    // shader must leave these four registers alone.
    UseViewportPixels();
    // These triangles lie left of and above the viewport. They exercise compiling and linking
    // without touching a pixel checked later.
    const SpriteVertex sprites[3] = {{-10, -10, 0.5f, 0xFFFFFFFFu, 0, 0, 0x80808080u},
                                     {-9, -10, 0.5f, 0xFFFFFFFFu, 1, 0, 0x80808080u},
                                     {-10, -9, 0.5f, 0xFFFFFFFFu, 0, 1, 0x80808080u}};
    const MeshVertex meshes[3] = {{-10, -10, 0}, {-9, -10, 1}, {-10, -9, 2}};
    for (uint32_t i = 0; i < m_renderer->GetShaderCount(); ++i)
    {
        PlatformShader* shader = m_renderer->GetShader(i);
        shader->Apply(m_device);
        const bool mesh = shader->GetVertexStride() == sizeof(MeshVertex);
        const PlatformGfxResult result =
            mesh ? m_device->DrawPrimitiveUP(kGfxPrimTriangleList, 1, meshes, sizeof(MeshVertex))
                 : m_device->DrawPrimitiveUP(kGfxPrimTriangleList, 1, sprites, sizeof(SpriteVertex));
        EXPECT_EQ(result, kGfxOk) << i << ": " << m_device->GetLastErrorText();
    }

    // A red quad through the untextured shader, inside the letterboxed game area.
    m_renderer->GetShader(1)->Apply(m_device);
    // Strip order: top left, top right, bottom left, bottom right. It covers viewport columns 8-23
    // and rows 4-11, which are back buffer rows 12-19.
    const SpriteVertex quad[4] = {{8, 4, 0.5f, 0xFFFF0000u, 0, 0, 0x80808080u},
                                  {24, 4, 0.5f, 0xFFFF0000u, 0, 0, 0x80808080u},
                                  {8, 12, 0.5f, 0xFFFF0000u, 0, 0, 0x80808080u},
                                  {24, 12, 0.5f, 0xFFFF0000u, 0, 0, 0x80808080u}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(kGfxPrimTriangleStrip, 2, quad, sizeof(SpriteVertex)), kGfxOk);
    m_renderer->EndFrame(1.0f / 60.0f);
    ASSERT_TRUE(m_renderer->IsActive());

    // The 64 x 48 back buffer letter-boxed at 2:1: game rows 8-39.
    EXPECT_EQ(ReadPixel(*m_device, 30, 3), kBorder);
    EXPECT_EQ(ReadPixel(*m_device, 30, 44), kBorder);
    EXPECT_EQ(ReadPixel(*m_device, 40, 30), kGame);
    EXPECT_EQ(ReadPixel(*m_device, 10, 14), kQuad);   // viewport (10, 6)
    EXPECT_EQ(ReadPixel(*m_device, 23, 19), kQuad);   // viewport (23, 11)
    // Column 24 is the first one right of the quad, and row 11 below is the last one above it.
    EXPECT_EQ(ReadPixel(*m_device, 24, 19), kGame);
    EXPECT_EQ(ReadPixel(*m_device, 10, 11), kGame);
}

TEST_F(PlatformRendererGLTest, FramesKeepComingThroughResetsAndMeasureTheirGpuTime)
{
    // Results come five frames late, once the GPU has answered.
    int frames = 0;
    // Runs at least six frames so a first result can arrive, then waits for the driver. The limit
    // of 200 turns a GPU that does not answer into a failed check instead of an endless loop.
    while (frames < 200 && (frames < 6 || m_renderer->GetFrameGpuTimer()->GetFrequency() == 0))
    {
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        m_renderer->EndFrame(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_TRUE(m_renderer->GetFrameGpuTimer()->IsValid());
    EXPECT_EQ(m_renderer->GetFrameGpuTimer()->GetFrameCount(), uint32_t(frames));
    // Timestamps in nanoseconds: 10^9 ticks a second.
    EXPECT_EQ(m_renderer->GetFrameGpuTimer()->GetFrequency(), 1000000000u);
    // The frame's clears took some GPU time, and far less than a second of it.
    EXPECT_GT(m_renderer->GetFrameStatistics().GetGpuFrameTimeMs(), 0.0f);
    EXPECT_LT(m_renderer->GetFrameStatistics().GetGpuFrameTimeMs(), 1000.0f);

    KyDisplayChangeRequest request;
    request.m_width = 48;
    request.m_height = 48;
    ASSERT_TRUE(m_renderer->ResetDevice(request));
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    m_renderer->EndFrame(1.0f / 60.0f);
    EXPECT_TRUE(m_renderer->GetFrameGpuTimer()->IsValid());  // queries made anew
    // The frame count carries on across the reset, although the queries are new.
    EXPECT_EQ(m_renderer->GetFrameGpuTimer()->GetFrameCount(), uint32_t(frames + 1));
    // 48 x 48 at 2:1: game rows 12-35.
    EXPECT_EQ(ReadPixel(*m_device, 47, 11), kBorder);
    EXPECT_EQ(ReadPixel(*m_device, 47, 12), kGame);
}

TEST_F(PlatformRendererGLTest, VerticalSyncTheDriverRefusesIsNotReportedToPacing)
{
    KyDisplayChangeRequest request;
    request.m_width = kWidth;
    request.m_height = kHeight;
    request.SetFlag(KyDisplayChangeRequest::kWindowMode, true);
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, true);
    ASSERT_TRUE(m_renderer->ResetDevice(request));
    EXPECT_TRUE(m_renderer->IsVerticalSyncEnabled());

    // Turned off first, so that the refused request below is a real change from off to on.
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, false);
    ASSERT_TRUE(m_renderer->ResetDevice(request));
    PlatformWindow::SetWaitingSwapIntervalsRefused(true);
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, true);
    const bool reset = m_renderer->ResetDevice(request);
    // The switch is static and would reach later tests, so it is undone before an assertion can
    // leave the test.
    PlatformWindow::SetWaitingSwapIntervalsRefused(false);
    ASSERT_TRUE(reset);
    // The reset itself succeeds; the renderer must report the state in force rather than the one
    // requested, or frame pacing would count on a wait that does not happen.
    EXPECT_FALSE(m_renderer->IsVerticalSyncEnabled());
}

TEST(PlatformRendererGLEngineTest, TheEngineDrawsInItsWindowOnTheGameThread)
{
    std::string reason;
    if (!UseOffscreenVideo(reason))
        GTEST_SKIP() << reason;
    ScanProgramData();
    PlatformKyEngine::SetHeadless(false);
    // With a back buffer of 0 x 0 the size comes from the window set below.
    KyEngineParams params = GLGameParams(0, 0);
    params.m_flags = kEngineParamWindowMode;
    params.m_windowWidth = 320;
    params.m_windowHeight = 200;  // letter-boxed at 2:1: game rows 20-179
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    params.m_dataFolders.push_back({data.c_str(), data.c_str()});
    // Has to be in place before Create, which builds the shaders.
    PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
    PlatformKyEngine* engine = PlatformKyEngine::Create(params);
    ASSERT_NE(engine, nullptr);
    if (engine->GetWindow() == nullptr || !engine->GetWindow()->HasOpenGL() ||
        dynamic_cast<PlatformGfxGLSystem*>(PlatformDirectX::GetSystem()) == nullptr)
    {
        PlatformKyEngine::Destroy();
        GTEST_SKIP() << "the engine's window has no OpenGL here";
    }
    ASSERT_NE(dynamic_cast<PlatformRenderer*>(engine->GetRenderer()), nullptr);

    // The game thread draws, the window thread changes the display in between.
    std::thread game([engine] { engine->Render(1.0f / 60.0f); });
    game.join();
    EXPECT_EQ(ReadPixel(*PlatformDirectX::GetDevice(), 160, 80), kGame);
    EXPECT_EQ(ReadPixel(*PlatformDirectX::GetDevice(), 160, 2), kBorder);
    // 256 wide at 2:1 is 128 rows, so the game area moves to rows 36-163 and row 2 stays border.
    EXPECT_EQ(engine->ApplyDisplayChange(256, 200, false, true, false, 0, false, 0, 0),
              PlatformKyEngine::kDisplayChangeApplied);
    game = std::thread([engine] { engine->Render(1.0f / 60.0f); });
    game.join();
    EXPECT_EQ(PlatformDirectX::GetDevice()->GetPresentParams().m_backBufferWidth, 256u);
    EXPECT_EQ(ReadPixel(*PlatformDirectX::GetDevice(), 128, 100), kGame);
    EXPECT_EQ(ReadPixel(*PlatformDirectX::GetDevice(), 128, 2), kBorder);

    PlatformKyEngine::Destroy();
    PlatformShader::SetConstantRegistrationCallback(nullptr);
}
