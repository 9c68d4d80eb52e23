/*
 * Draws into, copies between and reads back GPU resources on a real OpenGL device, checking exact
 * pixel values. The fixture opens a scene after the base class has set up the device, and closes
 * and presents it on teardown, so test bodies run with a scene already open. Depth testing and
 * blending are off, so a drawn colour lands unchanged. Tests create their own resources by id,
 * draw through the inherited m_program, then compare pixels from the texture or the back buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/gfx/PlatformGfxTestSupport.h"

namespace
{
// Colours are packed as 0xAARRGGBB, the same layout the pixel reads are compared in: 0xFF0000FF
// has alpha FF, red 00, green 00, blue FF.
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kOpaqueGreen = 0xFF00FF00u;

// Textures, render targets and buffers on OpenGL in an offscreen window.
class PlatformGfxGLResourceTest : public PlatformGLDeviceTest
{
protected:
    void SetUp() override
    {
        PlatformGLDeviceTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(m_device->BeginScene(), kGfxOk);
        m_device->SetRenderState(kGfxRsZEnable, 0);
        m_device->SetRenderState(kGfxRsAlphaBlendEnable, 0);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skipped or failed SetUp, so the pointer is tested
        // before use.
        if (m_device)
        {
            m_device->EndScene();
            m_device->Present();
        }
        PlatformGLDeviceTest::TearDown();
    }
    std::vector<uint32_t> TexturePixels(PlatformGfxId texture, uint32_t count)
    {
        // The vector starts zeroed and a failed read is not fatal, so the caller then compares
        // zeros and reports its own mismatches too. The count must cover the whole texture, width
        // times height.
        std::vector<uint32_t> pixels(count);
        EXPECT_EQ(m_device->ReadTexturePixels(texture, pixels.data()), kGfxOk) << m_device->GetLastErrorText();
        return pixels;
    }
};

TEST_F(PlatformGfxGLResourceTest, AMultisampledTargetResolvesIntoItsTexture)
{
    PlatformGfxId texture = 0, textureSurface = 0, samples = 0, backBuffer = 0;
    ASSERT_EQ(m_device->CreateTexture(16, 8, 1, kGfxUsageRenderTarget, kGfxFormatA8R8G8B8, kGfxPoolDefault, texture),
              kGfxOk);
    ASSERT_EQ(m_device->GetSurfaceLevel(texture, 0, textureSurface), kGfxOk);
    ASSERT_EQ(m_device->CreateRenderTarget(16, 8, kGfxFormatA8R8G8B8, 4, samples), kGfxOk)
        << m_device->GetLastErrorText();
    // The back buffer's id is fetched before the target is replaced, since it is needed later to
    // bind the back buffer again.
    ASSERT_EQ(m_device->GetRenderTarget(0, backBuffer), kGfxOk);

    ASSERT_EQ(m_device->SetRenderTarget(0, samples), kGfxOk);
    // Binding a target also resets the viewport to that target's size, here 16 wide.
    EXPECT_EQ(m_device->GetViewport().m_width, 16u);
    m_device->Clear(kGfxClearTarget, kOpaqueBlue, 1.0f, 0);
    m_program.Bind(*m_device, 16, 8);
    m_program.DrawRectangle(*m_device, 8, 0, 16, 8, kOpaqueRed);
    ASSERT_EQ(m_device->StretchRect(samples, textureSurface, kGfxFilterLinear), kGfxOk) << m_device->GetLastErrorText();

    const std::vector<uint32_t> pixels = TexturePixels(texture, 16 * 8);
    // Pixel centres lie on whole coordinates, so the rectangle's top row and
    // left column keep part of their samples blue; inside it all are red.
    EXPECT_EQ(pixels[4 * 16 + 3], kOpaqueBlue);
    EXPECT_EQ(pixels[4 * 16 + 12], kOpaqueRed);
    // The corner pixel (15, 7) spans 14.5 to 15.5 and 6.5 to 7.5, wholly inside the rectangle that
    // ends at (16, 8).
    EXPECT_EQ(pixels[7 * 16 + 15], kOpaqueRed);
    EXPECT_NE(pixels[0 * 16 + 12], kOpaqueRed);
    EXPECT_NE(pixels[0 * 16 + 12], kOpaqueBlue);

    // The back buffer again: untouched by the target's drawing.
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), kGfxOk);
    m_device->Clear(kGfxClearTarget, kOpaqueGreen, 1.0f, 0);
    // Pixel (40, 40) lies outside 16 x 8, so it turns green only if the clear is no longer
    // confined to the small target's area.
    EXPECT_EQ(ReadPixel(*m_device, 40, 40), kOpaqueGreen);
    m_device->ReleaseResource(backBuffer);
    m_device->ReleaseResource(samples);
    m_device->ReleaseResource(textureSurface);
    m_device->ReleaseResource(texture);
}

TEST_F(PlatformGfxGLResourceTest, IndexedDrawsReadTheBoundBuffers)
{
    m_device->SetViewport(PlatformGfxViewport{0, 0, uint32_t(kWidth), uint32_t(kHeight), 0.0f, 1.0f});
    m_device->Clear(kGfxClearTarget, kOpaqueBlue, 1.0f, 0);
    m_program.Bind(*m_device, kWidth, kHeight);
    // Two unused vertices first, so that the base vertex matters.
    std::vector<PlatformTestVertex> vertices = {{0, 0, 0.5f, kOpaqueGreen}, {0, 0, 0.5f, kOpaqueGreen}};
    for (const PlatformTestVertex& v : RectangleStrip(0, 0, 32, 24, kOpaqueRed))
        vertices.push_back(v);
    // Two triangles cover the four strip corners; the second is written 2, 1, 3 so that both wind
    // the same way.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    PlatformGfxId vb = 0, ib = 0;
    ASSERT_EQ(m_device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(PlatformTestVertex)), kGfxPoolManaged, vb),
              kGfxOk);
    ASSERT_EQ(m_device->UpdateBuffer(vb, 0, vertices.data(), uint32_t(vertices.size() * sizeof(PlatformTestVertex))),
              kGfxOk);
    ASSERT_EQ(m_device->CreateIndexBuffer(sizeof(indices), kGfxPoolManaged, ib), kGfxOk);
    ASSERT_EQ(m_device->UpdateBuffer(ib, 0, indices, sizeof(indices)), kGfxOk);
    m_device->SetStreamSource(0, vb, sizeof(PlatformTestVertex));
    m_device->SetIndices(ib);
    // Base vertex 2 is added to each index, so 0 to 3 fetch vertices 2 to 5. Without it, the green
    // vertices at the origin would be fetched.
    ASSERT_EQ(m_device->DrawIndexedPrimitive(kGfxPrimTriangleList, 2, 0, 4, 0, 2), kGfxOk)
        << m_device->GetLastErrorText();
    EXPECT_EQ(ReadPixel(*m_device, 10, 10), kOpaqueRed);
    EXPECT_EQ(ReadPixel(*m_device, 40, 30), kOpaqueBlue);
    // An index past the buffer's vertices is refused before it reaches OpenGL.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(kGfxPrimTriangleList, 3, 0, 4, 0, 2), kGfxErrInvalidCall);
    m_device->ReleaseResource(vb);
    m_device->ReleaseResource(ib);
}

TEST_F(PlatformGfxGLResourceTest, TexturesKeepTheirPixelsAndBlockFormats)
{
    PlatformGfxId texture = 0;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, kGfxFormatA8R8G8B8, kGfxPoolManaged, texture), kGfxOk);
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(m_device->LockTexture(texture, 0, bits, pitch), kGfxOk);
    // Two pixels of four bytes make 8 bytes a row with no padding, which lets one 16-byte copy
    // fill both rows.
    EXPECT_EQ(pitch, 8u);
    const uint8_t bgra[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(bits, bgra, sizeof(bgra));
    ASSERT_EQ(m_device->UnlockTexture(texture, 0), kGfxOk);
    const std::vector<uint32_t> pixels = TexturePixels(texture, 4);
    // Bytes 1, 2, 3, 4 are blue, green, red, alpha; read as a little-endian word they give
    // 0x04030201.
    EXPECT_EQ(pixels[0], 0x04030201u);
    EXPECT_EQ(pixels[3], 0x100F0E0Du);

    PlatformGfxId blocks = 0;
    EXPECT_EQ(m_device->CreateTexture(8, 8, 1, 0, kGfxFormatDXT5, kGfxPoolManaged, blocks), kGfxOk)
        << m_device->GetLastErrorText();
    // Block-compressed formats can be sampled but not drawn into, so the render target usage must
    // be refused.
    EXPECT_EQ(m_device->CreateTexture(8, 8, 1, kGfxUsageRenderTarget, kGfxFormatDXT1, kGfxPoolDefault, blocks),
              kGfxErrInvalidCall);
    m_device->ReleaseResource(texture);
}
}  // namespace
