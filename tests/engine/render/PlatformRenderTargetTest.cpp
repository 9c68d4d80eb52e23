/*
 * Checks how vertex buffers, index buffers and render targets create, replace and release their
 * device resources, using a null graphics device that counts them. The fixture sets up a 32 x 32
 * device through the static PlatformDirectX and keeps a plain pointer to it for resource counts
 * and injected failures. The tests compare counts, surface ids and captured log lines around an
 * operation. Buffers and targets are locals of the test bodies, so they give back their resources
 * before TearDown destroys the device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderTarget.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformVertexBuffer.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
class PlatformRenderTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(32, 32, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        m_device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
    }
    void TearDown() override { PlatformDirectX::Destroy(); }
    uint32_t Count(PlatformGfxDeviceBase::ResourceKind kind) const { return m_device->GetResourceCount(kind); }

    // Captures from the fixture's construction on, so the counts expected below are totals for the
    // whole test.
    KyShaderLogCapture m_log;
    // Borrowed from PlatformDirectX; not valid after Destroy.
    PlatformGfxNullDevice* m_device = nullptr;
};

TEST_F(PlatformRenderTargetTest, BuffersHoldTheirDataAndReportFailures)
{
    const float vertices[6] = {1, 2, 3, 4, 5, 6};
    PlatformVertexBuffer vb;
    ASSERT_TRUE(vb.Create(2, vertices));
    EXPECT_EQ(vb.GetCount(), 2u);
    // Two vertices of three floats each: 2 x 12 = 24 bytes.
    EXPECT_EQ(m_device->GetResourceData(vb.GetBuffer())->size(), 24u);
    EXPECT_EQ(std::memcmp(m_device->GetResourceData(vb.GetBuffer())->data(), vertices, 24), 0);
    const PlatformGfxId first = vb.GetBuffer();
    // A second Create replaces the buffer, and the old id must be gone from the device or
    // refilling would leak.
    ASSERT_TRUE(vb.Create(1, vertices));
    EXPECT_FALSE(m_device->HasResource(first));

    // Zero vertices counts as a failure and also resets the count; zero indices, below, succeeds
    // without a device buffer.
    EXPECT_FALSE(vb.Create(0, vertices));
    EXPECT_EQ(vb.GetCount(), 0u);
    EXPECT_EQ(m_log.Count("Failed to allocate vertex buffer for 0 vertices (hresult 0x8876086c)"), 1);

    PlatformIndexBuffer ib;
    EXPECT_TRUE(ib.Create(0, nullptr));
    EXPECT_EQ(ib.GetBuffer(), 0u);
    // One creation fails, so repeating the same call afterwards succeeds. The device then holds
    // one index buffer, with nothing left from the failed try.
    m_device->FailNextBufferCreations(1, kGfxErrOutOfVideoMemory);
    const uint16_t indices[3] = {0, 1, 2};
    EXPECT_FALSE(ib.Create(3, indices));
    EXPECT_EQ(m_log.Count("Failed to allocate index buffer for 3 indices (hresult 0x8876017c)"), 1);
    ASSERT_TRUE(ib.Create(3, indices));
    EXPECT_EQ(Count(PlatformGfxDeviceBase::kIndexBuffer), 1u);
    {
        PlatformIndexBuffer temporary;
        temporary.Create(3, indices);
    }
    EXPECT_EQ(Count(PlatformGfxDeviceBase::kIndexBuffer), 1u);
}

TEST_F(PlatformRenderTargetTest, TargetsMakeTheirSurfacesAndReleaseThemAll)
{
    // Taken first because the device has surfaces of its own, such as the back buffer.
    const uint32_t textures = Count(PlatformGfxDeviceBase::kTexture);
    const uint32_t surfaces = Count(PlatformGfxDeviceBase::kSurface);
    {
        KySmartPointer<PlatformRenderTarget> target(PlatformRenderTarget::Create());
        // Level 2 stands for 2^2 = 4 samples, hence type 4 on both the colour and the depth
        // surface.
        ASSERT_TRUE(target->Init(16, 8, 2, {1.0f, 0.5f, 0.0f, 1.0f}, 1.0f, 3));
        ASSERT_TRUE(target->CreateDepthStencil());
        EXPECT_NE(target->GetRenderSurface(), target->GetTextureSurface());
        PlatformGfxSurfaceDesc desc;
        ASSERT_EQ(m_device->GetSurfaceDesc(target->GetRenderSurface(), desc), kGfxOk);
        EXPECT_EQ(desc.m_multisampleType, 4u);
        ASSERT_EQ(m_device->GetSurfaceDesc(target->GetDepthStencilSurface(), desc), kGfxOk);
        EXPECT_EQ(desc.m_multisampleType, 4u);
        EXPECT_EQ(target->GetTexture()->GetWidth(), 16u);
        EXPECT_EQ(Count(PlatformGfxDeviceBase::kTexture), textures + 1);

        target->Bind(nullptr, nullptr, true);
        EXPECT_EQ(m_device->GetBoundRenderTarget(), target->GetRenderSurface());
        EXPECT_EQ(m_device->GetBoundDepthStencil(), target->GetDepthStencilSurface());
        // A multisampled target draws into its own surface, so its texture gets the picture
        // through this one stretch.
        target->DownsampleMsaa();
        EXPECT_EQ(m_device->GetStretchCount(), 1u);

        EXPECT_FALSE(target->Init(16, 8, 0, {}, 1.0f, 0));
        EXPECT_EQ(m_log.Count("Render target is already initialized"), 1);
    }
    EXPECT_EQ(Count(PlatformGfxDeviceBase::kTexture), textures);
    EXPECT_EQ(Count(PlatformGfxDeviceBase::kSurface), surfaces);
    // The target was still bound when it died; the device must fall back to the back buffer.
    EXPECT_EQ(m_device->GetBoundRenderTarget(), m_device->GetBackBufferSurface());
    EXPECT_EQ(m_log.Count("Releasing "), 3 + 1);  // three surfaces and the texture's device image
}

TEST_F(PlatformRenderTargetTest, SingleSampleTargetsDrawIntoTheirTexture)
{
    KySmartPointer<PlatformRenderTarget> target(PlatformRenderTarget::Create());
    ASSERT_TRUE(target->Init(4, 4, 0, {}, 1.0f, 0));
    EXPECT_EQ(target->GetRenderSurface(), target->GetTextureSurface());
    // With one surface for both roles there is nothing to resolve, so no stretch may happen.
    target->DownsampleMsaa();
    EXPECT_EQ(m_device->GetStretchCount(), 0u);

    KySmartPointer<PlatformRenderTarget> noTexture(PlatformRenderTarget::Create());
    EXPECT_FALSE(noTexture->CreateDepthStencil());
    EXPECT_EQ(m_log.Count("Cannot create depth stencil buffer without render target texture"), 1);
}

TEST_F(PlatformRenderTargetTest, FailedTargetsLogAndStayInitialised)
{
    // Caps the device at 4 samples, so level 3 (2^3 = 8) cannot be created.
    m_device->SetMaxMultisampleType(4);
    KySmartPointer<PlatformRenderTarget> eight(PlatformRenderTarget::Create());
    EXPECT_FALSE(eight->Init(16, 16, 3, {}, 1.0f, 0));
    EXPECT_EQ(m_log.Count("Unable to create msaa 8x render target (0x8876086a) ()"), 1);
    EXPECT_EQ(eight->GetTextureSurface(), 0u);
    // A failed Init uses the object up: even valid arguments are refused, and another try needs a
    // new target.
    EXPECT_FALSE(eight->Init(16, 16, 0, {}, 1.0f, 0));
    EXPECT_EQ(m_log.Count("Render target is already initialized"), 1);

    m_device->FailNextTextureCreations(1, kGfxErrOutOfVideoMemory);
    KySmartPointer<PlatformRenderTarget> failed(PlatformRenderTarget::Create());
    EXPECT_FALSE(failed->Init(16, 16, 0, {}, 1.0f, 0));
    EXPECT_EQ(m_log.Count("Failed to create render target texture (0x8876017c) ()"), 1);
}

TEST_F(PlatformRenderTargetTest, SavedFilesFollowTheExtension)
{
    KySmartPointer<PlatformRenderTarget> target(PlatformRenderTarget::Create());
    ASSERT_TRUE(target->Init(4, 2, 0, {}, 1.0f, 0));
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ky_target_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* name;
        const char* magic;
    } cases[] = {{"shot.PNG", "\x89PNG"}, {"shot.tga", "BM"}, {"shot", "BM"}, {"shot.Dds", "DDS "}};
    for (const auto& c : cases)
    {
        const std::string path = (folder / c.name).string();
        target->SaveToFile(path.c_str());
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << c.name;
        char magic[4] = {};
        // Reads as many bytes as the expected signature has, so a file that is too short compares
        // unequal.
        const size_t read = std::fread(magic, 1, std::strlen(c.magic), file);
        std::fclose(file);
        EXPECT_EQ(std::string(magic, read), c.magic) << c.name;
    }
    // A null path must be tolerated; there is no file to check.
    target->SaveToFile(nullptr);
    std::filesystem::remove_all(folder);
}
}  // namespace
