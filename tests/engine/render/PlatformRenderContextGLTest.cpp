/*
 * Draws through the render context on a real OpenGL device and reads single pixels back to check
 * texturing, tinting, stencil masks and blending. The fixture opens a frame before each test and
 * closes it afterwards. Each test queues quads, flushes the batch and then compares pixels chosen
 * inside and outside the drawn shapes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KySmartPointer.h"

#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/KyGLRendererTestSupport.h"

namespace
{
// Alpha is in the top byte, followed by red, green and blue, the order in which ReadPixel results
// are compared.
constexpr uint32_t kContextBlack = 0xFF000000u;
constexpr uint32_t kContextRed = 0xFFFF0000u;
constexpr uint32_t kContextGreen = 0xFF00FF00u;

// The render context drawing with the game's shaders on OpenGL; the engine's
// screen is the back buffer, pixel for pixel.
class PlatformRenderContextGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        // If the renderer does not start, no frame is opened. gtest still runs TearDown, which
        // therefore tests m_renderer first.
        if (!StartPixelRenderer())
            return;
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        if (m_renderer)
            m_renderer->EndFrame(1.0f / 60.0f);
        // The texture is let go while the renderer still exists.
        m_white.Reset();
        StopRenderer();
    }
    // A 1 x 1 white texture on stage 0.
    void UseWhite()
    {
        // White leaves the tint as the drawn colour. The member keeps the texture alive until the
        // batch that samples it has been drawn.
        m_white = new PlatformTexture(1, 1);
        const uint8_t white[4] = {255, 255, 255, 255};
        ASSERT_TRUE(m_white->CreateTexture2d(white));
        ASSERT_TRUE(m_context->SetTexture(0, m_white.Get()));
    }
    void Quad(float left, float top, float right, float bottom)
    {
        // The corners run round the quad from the top left, and the coordinates 0 to 1 stretch the
        // whole texture over it.
        m_context->DrawQuad({left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}, {0, 0}, {1, 0},
                            {1, 1}, {0, 1});
    }
    void Tint(float r, float g, float b, float a)
    {
        KyColorTransform tint;
        tint.m_multiply[0] = r;
        tint.m_multiply[1] = g;
        tint.m_multiply[2] = b;
        tint.m_multiply[3] = a;
        // The tint stays in force until the test calls PopColorTransform.
        m_context->PushColorTransform(tint, true);
    }

    KySmartPointer<PlatformTexture> m_white;
};

TEST_F(PlatformRenderContextGLTest, BatchedQuadsSampleTheirTextureUnderTheirColour)
{
    KySmartPointer<PlatformTexture> texture(new PlatformTexture(2, 1));
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(texture->CreateTexture2d(pixels));
    texture->SetFilter(KyTexture::kFilterPoint);
    ASSERT_TRUE(m_context->SetTexture(0, texture.Get()));
    Quad(4, 4, 20, 12);
    // A tint does not split the batch: the first quad takes 4 vertices and the second 6, two of
    // them to join the strips.
    Tint(0.5f, 1.0f, 1.0f, 1.0f);
    Quad(30, 20, 46, 28);
    m_context->PopColorTransform();
    EXPECT_EQ(m_context->GetBatchVertexCount(), 10u);  // both quads in one strip
    // Pixels can only be compared once the pending quads have reached the device.
    m_context->FlushBatch();

    // The first quad spans x 4 to 20, so its two texels meet at x = 12, and point filtering keeps
    // them from mixing.
    EXPECT_EQ(ReadPixel(*m_device, 6, 8), kContextRed);      // left texel
    EXPECT_EQ(ReadPixel(*m_device, 18, 8), kContextGreen);   // right texel
    EXPECT_EQ(ReadPixel(*m_device, 25, 8), kContextBlack);   // between the quads
    EXPECT_EQ(ReadPixel(*m_device, 32, 24), 0xFF800000u);  // red at half
    EXPECT_EQ(ReadPixel(*m_device, 44, 24), kContextGreen);
}

TEST_F(PlatformRenderContextGLTest, AStencilMaskKeepsContentInsideItsShape)
{
    UseWhite();
    // Quads drawn up to EndMaskDefinition shape the mask; those from there to PopMask are cut to
    // it.
    m_context->PushMask(10);
    Quad(10, 10, 30, 30);  // the mask shape: stencil only
    m_context->EndMaskDefinition();
    Tint(1.0f, 0.0f, 0.0f, 1.0f);
    Quad(0, 0, 64, 48);  // the content, cut to the mask
    m_context->PopColorTransform();
    m_context->PopMask();
    Tint(0.0f, 1.0f, 0.0f, 1.0f);
    Quad(40, 0, 64, 8);  // after the mask: drawn everywhere again
    m_context->PopColorTransform();
    m_context->FlushBatch();

    EXPECT_EQ(ReadPixel(*m_device, 20, 20), kContextRed);
    // This point and (35, 20) lie under the red content but outside the mask, which spans 10 to 30
    // both ways.
    EXPECT_EQ(ReadPixel(*m_device, 5, 5), kContextBlack);
    EXPECT_EQ(ReadPixel(*m_device, 35, 20), kContextBlack);
    EXPECT_EQ(ReadPixel(*m_device, 50, 4), kContextGreen);
}

TEST_F(PlatformRenderContextGLTest, BlendModesCombineWithWhatIsDrawn)
{
    UseWhite();
    Tint(0.0f, 1.0f, 0.0f, 1.0f);
    Quad(0, 0, 64, 48);
    m_context->PopColorTransform();
    // Mode 2 adds the source weighted by its alpha; mode 6 keeps the larger value.
    m_context->PushColorBlendMode(2);
    // Half of red, 0x80, is added to the green already there: 0x80FF00.
    Tint(1.0f, 0.0f, 0.0f, 0.5f);
    Quad(0, 0, 32, 48);
    m_context->PopColorTransform();
    m_context->PopColorBlendMode();
    m_context->PushColorBlendMode(6);
    // Channel by channel, the larger of (0, 0.25, 1) and the green (0, 1, 0) gives (0, 1, 1).
    Tint(0.0f, 0.25f, 1.0f, 1.0f);
    Quad(32, 0, 64, 48);
    m_context->PopColorTransform();
    m_context->PopColorBlendMode();
    m_context->FlushBatch();

    // The alpha byte is masked off, so only the colour is compared.
    EXPECT_EQ(ReadPixel(*m_device, 10, 10) & 0x00FFFFFFu, 0x0080FF00u);
    EXPECT_EQ(ReadPixel(*m_device, 50, 10) & 0x00FFFFFFu, 0x0000FFFFu);
}
}  // namespace
