#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyPostProcessTestSupport.h"
#include "engine/render/KyStencilState.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/KyGLRendererTestSupport.h"

namespace
{
// The post-process chain on OpenGL: the layers are a white rectangle over the
// left half of a black screen, drawn between BeginLayers and EndLayers; the
// screen is the back buffer, pixel for pixel.
class KyPostProcessManagerGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        if (!StartPixelRenderer())
            return;
        m_chain = m_renderer->GetPostProcessManager();
        ASSERT_TRUE(m_chain->IsInitialized());
        m_white = new PlatformTexture(1, 1);
        const uint8_t white[4] = {255, 255, 255, 255};
        ASSERT_TRUE(m_white->CreateTexture2d(white));
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        if (m_renderer)
            m_renderer->EndFrame(1.0f / 60.0f);
        m_white.Reset();
        StopRenderer();
    }
    // The layers: white over x 0 .. right, the rest black; with a game
    // manager the white is the blurred first layer.
    void DrawLayers(float right, KyGamePostProcessManager* game = nullptr)
    {
        m_chain->BeginFrame(m_renderer.get());
        m_chain->BeginLayers(m_renderer.get());
        if (game != nullptr)
            game->BeginBlurredLayer(m_renderer.get());
        m_context->SetTexture(0, m_white.Get());
        m_context->DrawQuad({0, 0, 0}, {right, 0, 0}, {right, float(kHeight), 0}, {0, float(kHeight), 0}, {0, 0},
                            {1, 0}, {1, 1}, {0, 1});
        if (game != nullptr)
            game->EndBlurredLayer(m_renderer.get());
        if (m_chain->HasBegun())
            m_chain->EndLayers(m_renderer.get());
        m_chain->EndFrame(m_renderer.get());
        m_context->FlushBatch();
    }
    // The red channel of a pixel on the middle row.
    uint32_t Red(int32_t x) { return (ReadPixel(*m_device, x, kHeight / 2) >> 16) & 0xFFu; }

    KyPostProcessManager* m_chain = nullptr;
    KySmartPointer<PlatformTexture> m_white;
};

TEST_F(KyPostProcessManagerGLTest, WithTheChainOffTheLayersReachTheScreenUnchanged)
{
    m_chain->SetEnabled(false);
    DrawLayers(32.0f);
    EXPECT_EQ(Red(31), 255u);
    EXPECT_EQ(Red(32), 0u);
    EXPECT_EQ(Red(0), 255u);
    EXPECT_EQ(Red(63), 0u);
}

TEST_F(KyPostProcessManagerGLTest, WithNoPassSwitchedOnTheChainPassesTheImageThrough)
{
    DrawLayers(32.0f);
    EXPECT_EQ(Red(31), 255u);
    EXPECT_EQ(Red(32), 0u);
    EXPECT_EQ(Red(0), 255u);
    EXPECT_EQ(Red(63), 0u);
}

// With nothing to change the image the layers are drawn on the screen
// itself, not into the main target (whose texture stays as it was made),
// and the stencil they write stays in the main target's own depth-stencil
// surface: a screen-wide black quad drawn afterwards where the screen's
// stencil is still clear covers their white too.
TEST_F(KyPostProcessManagerGLTest, AnImageLeftAsItIsIsDrawnOnTheScreenUnderItsOwnStencil)
{
    KyStencilState write;
    write.m_enable = 1;
    write.m_compareFunction = kCompareAlways;
    write.m_passOperation = kStencilOpReplace;
    write.m_reference = 1;
    write.m_readMask = 0xFF;
    write.m_writeMask = 0xFF;
    KyStencilState clearOnly = write;
    clearOnly.m_compareFunction = kCompareEqual;
    clearOnly.m_passOperation = kStencilOpKeep;
    clearOnly.m_reference = 0;
    clearOnly.m_writeMask = 0;
    const int32_t writing = m_renderer->RegisterStencilState(KyHash::Compute("test.layers.write"), write);
    const int32_t testing = m_renderer->RegisterStencilState(KyHash::Compute("test.screen.clear"), clearOnly);
    KySmartPointer<PlatformTexture> black = new PlatformTexture(1, 1);
    const uint8_t opaqueBlack[4] = {0, 0, 0, 255};
    ASSERT_TRUE(black->CreateTexture2d(opaqueBlack));
    const float right = 32.0f, bottom = float(kHeight);

    m_chain->BeginFrame(m_renderer.get());
    m_chain->BeginLayers(m_renderer.get());
    EXPECT_TRUE(m_chain->IsDrawnOnBackBuffer());
    m_context->PushStencilStateIndex(writing);
    m_context->SetTexture(0, m_white.Get());
    m_context->DrawQuad({0, 0, 0}, {right, 0, 0}, {right, bottom, 0}, {0, bottom, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    m_context->FlushBatch();
    m_context->PopStencilStateIndex();
    m_chain->EndLayers(m_renderer.get());
    m_context->FlushBatch();
    EXPECT_EQ(Red(31), 255u);
    EXPECT_EQ(Red(32), 0u);

    auto* main = static_cast<PlatformTexture*>(m_chain->GetMainTarget()->GetTexture());
    std::vector<uint32_t> texels(size_t(main->GetWidth()) * main->GetHeight());
    ASSERT_EQ(m_device->ReadTexturePixels(main->GetD3DTexture(), texels.data()), kGfxOk);
    EXPECT_EQ((texels[size_t(kHeight / 2) * main->GetWidth()] >> 16) & 0xFFu, 0u) << "the main target is not drawn";

    const float wide = float(kWidth);
    m_context->PushStencilStateIndex(testing);
    m_context->SetTexture(0, black.Get());
    m_context->DrawQuad({0, 0, 0}, {wide, 0, 0}, {wide, bottom, 0}, {0, bottom, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    m_context->FlushBatch();
    m_context->PopStencilStateIndex();
    m_chain->EndFrame(m_renderer.get());
    EXPECT_EQ(Red(0), 0u) << "the layers' stencil reached the screen's";
    EXPECT_EQ(Red(31), 0u);
    EXPECT_EQ(Red(63), 0u);
    black.Reset();
}

// A pass the chain cannot see through has the image copied as before, and
// still unchanged.
TEST_F(KyPostProcessManagerGLTest, ACopiedImageReachesTheScreenUnchanged)
{
    KyPassGivingBackUnsaid pass;
    m_chain->AddPass(&pass, 30);
    DrawLayers(32.0f);
    m_chain->RemovePass(&pass);
    EXPECT_EQ(Red(31), 255u);
    EXPECT_EQ(Red(32), 0u);
    EXPECT_EQ(Red(0), 255u);
    EXPECT_EQ(Red(63), 0u);
}

TEST_F(KyPostProcessManagerGLTest, TheBlurSoftensTheEdge)
{
    m_chain->GetParams().m_blurBlend = 1.0f;
    m_chain->GetParams().m_blurSize = 2.0f;
    DrawLayers(32.0f);
    // Grey on both sides of the edge, falling from left to right...
    const uint32_t left = Red(31);
    const uint32_t right = Red(32);
    EXPECT_GT(left, 0x20u);
    EXPECT_LT(left, 0xF0u);
    EXPECT_GT(right, 0x10u);
    EXPECT_LT(right, 0xE0u);
    EXPECT_GE(left, right);
    EXPECT_GT(Red(28), Red(36));
    // ...while far from it the image keeps its levels.
    EXPECT_GT(Red(12), 0xF0u);
    EXPECT_LT(Red(52), 0x10u);
}

TEST_F(KyPostProcessManagerGLTest, PixelationDrawsOneSamplePerBlock)
{
    // Blocks of 8 pixels sampled at their middle: the block 16..23 takes the
    // black of pixel 20 although its first four pixels were white.
    m_chain->GetParams().m_pixelation = 8.0f;
    DrawLayers(20.0f);
    EXPECT_EQ(Red(1), 255u);
    EXPECT_EQ(Red(15), 255u);
    EXPECT_EQ(Red(16), 0u);
    EXPECT_EQ(Red(17), 0u);
    EXPECT_EQ(Red(40), 0u);
}
TEST_F(KyPostProcessManagerGLTest, TheFirstLayerReachesTheScreenBlurred)
{
    KyGamePostProcessManager game(m_renderer.get());
    game.SetBlurAmount(0.0f);
    DrawLayers(32.0f, &game);
    EXPECT_EQ(Red(31), 255u);  // no blur amount: drawn straight into the chain
    EXPECT_EQ(Red(32), 0u);

    game.SetBlurAmount(4.0f);
    m_renderer->EndFrame(1.0f / 60.0f);
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    DrawLayers(32.0f, &game);
    EXPECT_GT(Red(31), 0x20u);
    EXPECT_LT(Red(31), 0xF0u);
    EXPECT_GT(Red(33), 0x08u);
    EXPECT_LT(Red(33), 0xE0u);
    EXPECT_GT(Red(8), 0xF0u);
    EXPECT_LT(Red(56), 0x10u);
}
}  // namespace
