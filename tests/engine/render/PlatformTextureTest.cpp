/*
 * Tests creating, loading, reloading, releasing and saving textures on a null device, which lets a
 * test read resources back and order a number of creations to fail. The fixture writes image files
 * to a temporary folder, scans it so that they can be loaded by folder and name, and then builds
 * the renderer and the loader. Retry waits go to a fake clock, so tests add up the recorded
 * sleeps, and captured log lines show how many attempts a load made. The active flag and the
 * texture table are shared state, which the fixture sets up for each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "platform/gfx/PlatformGfxImage.h"
#include "platform/gfx/PlatformGfxImageDecode.h"
#include "platform/gfx/PlatformGfxNullDevice.h"

namespace
{
namespace fs = std::filesystem;

void AppendPng(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A width x height RGBA image whose pixel (x, y) is (x * 40, y * 40, 200, 255 - x).
std::vector<uint8_t> MakePng(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            // Products fit a byte up to 6 * 40 = 240; at 7 the value would wrap to 24. The images
            // made here stay below that.
            p[0] = uint8_t(x * 40);
            p[1] = uint8_t(y * 40);
            p[2] = 200;
            p[3] = uint8_t(255 - x);
        }
    std::vector<uint8_t> png;
    stbi_write_png_to_func(&AppendPng, &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

// A DDS file of DXT1 blocks (8 bytes per 4x4 block).
std::vector<uint8_t> MakeDxt1(uint32_t width, uint32_t height, uint32_t blockBytes)
{
    // The 128 bytes are the 4-byte magic and the 124-byte DDS header. Fields not set below stay
    // zero.
    std::vector<uint8_t> out(128, 0);
    // Stores a value low byte first, as DDS expects: a width of 8 becomes 08 00 00 00.
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[offset + i] = uint8_t(value >> (8 * i));
    };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, 0x4);
    put(84, kGfxFormatDXT1);
    // Each byte holds its own index, so a test can tell where it ended up. The count is
    // independent of width and height, which allows files with too little data.
    for (uint32_t i = 0; i < blockBytes; ++i)
        out.push_back(uint8_t(i));
    return out;
}

// Tests change this and leave it changed; SetUp puts it back to true.
bool s_active = true;
bool IsActive() { return s_active; }

class PlatformTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_folder = fs::temp_directory_path() / ("ky_texture_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "tex");
        // Neither side is a power of two, so loading has to enlarge it. Both files must exist
        // before the folder is scanned.
        Write("tex/a.png", MakePng(3, 5));
        // Begins like a PNG but ends after seven bytes, so it is found as a file yet can't be
        // decoded.
        Write("tex/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
        ScanProgramData();
        const std::string folder = m_folder.string() + "/";
        KyResourceManager::GetInstance()->ScanForResources(folder.c_str(), folder.c_str(), 0);
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        ASSERT_NO_FATAL_FAILURE(CreateNullDeviceRenderer(64, 64, m_renderer));
        m_device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
        m_loader = std::make_unique<PlatformTextureLoader>(m_renderer.get());
        s_active = true;
        PlatformTextureLoader::SetActiveQuery(&IsActive);
    }
    void TearDown() override
    {
        PlatformTextureLoader::SetActiveQuery(nullptr);
        // The order matters: the table goes while the device exists, the loader before the
        // renderer whose raw pointer it was given, and the device last.
        KyTextureReferenceTable::DestroyInstance();
        m_loader.reset();
        m_renderer.reset();
        PlatformDirectX::Destroy();
        fs::remove_all(m_folder);
        ScanProgramData();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(m_folder / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    uint32_t Textures() const { return m_device->GetResourceCount(PlatformGfxDeviceBase::kTexture); }
    std::vector<uint32_t> Pixels(PlatformGfxId texture)
    {
        // The size comes from the device because a loaded texture can be larger than its image.
        // The checks are EXPECT, as ASSERT can't be used in a function that returns a value.
        PlatformGfxSurfaceDesc desc;
        EXPECT_EQ(m_device->GetLevelDesc(texture, 0, desc), kGfxOk);
        std::vector<uint32_t> pixels(size_t(desc.m_width) * desc.m_height);
        EXPECT_EQ(m_device->ReadTexturePixels(texture, pixels.data()), kGfxOk);
        return pixels;
    }

    fs::path m_folder;
    KyShaderLogCapture m_log;
    KyScopedFakeClock m_clock;
    std::unique_ptr<PlatformRenderer> m_renderer;
    std::unique_ptr<PlatformTextureLoader> m_loader;
    PlatformGfxNullDevice* m_device = nullptr;
};

TEST_F(PlatformTextureTest, RgbaPixelsReachTheDeviceInItsByteOrder)
{
    KySmartPointer<PlatformTexture> texture(new PlatformTexture(2, 1));
    const uint8_t pixels[] = {10, 20, 30, 40, 1, 2, 3, 4};
    ASSERT_TRUE(texture->CreateTexture2d(pixels));
    // An A8R8G8B8 pixel lies in memory as blue, green, red, alpha, so 10, 20, 30, 40 arrives as
    // 30, 20, 10, 40.
    const std::vector<uint8_t>* bytes = m_device->GetResourceData(texture->GetD3DTexture());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), (std::vector<uint8_t>{30, 20, 10, 40, 3, 2, 1, 4}));
    EXPECT_EQ(texture->GetPlatformFormat(), uint32_t(kGfxFormatA8R8G8B8));

    KySmartPointer<PlatformTexture> wrong(new PlatformTexture(2, 1));
    wrong->SetFormat(3);
    EXPECT_FALSE(wrong->CreateTexture2d(pixels));
    EXPECT_EQ(m_log.Count("Invalid texture format (must be RGBA8)"), 1);
    EXPECT_EQ(wrong->GetPlatformFormat(), uint32_t(kGfxFormatR5G6B5));

    m_device->FailNextTextureCreations(1, kGfxErrOutOfVideoMemory);
    // The first call still has format 3 and is refused before it reaches the device, so the one
    // ordered failure remains for the second call, made with format 1. Had the first call used it
    // up, the second would succeed and the check would fail.
    EXPECT_FALSE(wrong->CreateTexture2d(pixels) || (wrong->SetFormat(1), wrong->CreateTexture2d(pixels)));
    EXPECT_EQ(m_log.Count("D3DXCreateTexture failed"), 1);
}

TEST_F(PlatformTextureTest, ReleasingATextureTellsItsListenersAndFreesTheDeviceImage)
{
    const uint32_t before = Textures();
    int heard = 0;
    {
        // The inner block ends the only reference, which is what triggers the release checked
        // after it.
        KySmartPointer<PlatformTexture> texture(new PlatformTexture(1, 1));
        const uint8_t pixel[] = {1, 2, 3, 4};
        ASSERT_TRUE(texture->CreateTexture2d(pixel));
        texture->AddReleaseListener(&heard, [&heard](PlatformTexture*) { ++heard; });
        EXPECT_EQ(Textures(), before + 1);
    }
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Textures(), before);
    EXPECT_EQ(m_log.Count("Releasing directx9 texture"), 1);
}

TEST_F(PlatformTextureTest, ImagesLoadEnlargedToPowersOfTwoAndAreFiledOnce)
{
    KyTextureHandle handle;
    ASSERT_TRUE(m_loader->LoadTextureFromFile("a.png", "tex", handle));
    KySmartPointer<KyTexture> texture(handle.Get());
    ASSERT_NE(texture.Get(), nullptr);
    EXPECT_STREQ(texture->GetName(), "tex\\a.png");
    // Each side grows to the next power of two: 3 to 4 and 5 to 8.
    EXPECT_EQ(texture->GetWidth(), 4u);
    EXPECT_EQ(texture->GetHeight(), 8u);
    EXPECT_TRUE(texture->IsLoaded());
    const PlatformGfxId image = static_cast<PlatformTexture*>(texture.Get())->GetD3DTexture();
    const std::vector<uint32_t> pixels = Pixels(image);
    EXPECT_EQ(pixels[0] & 0x00FFFFFFu, 0x000000C8u);  // red 0, green 0, blue 200 in the corner
    EXPECT_EQ(pixels[0] >> 24, 255u);

    // The same file again is found in the table under the same name.
    const uint32_t textures = Textures();
    KyTextureHandle again;
    EXPECT_TRUE(m_loader->LoadTextureFromFile("a.png", "tex", again));
    // An unchanged count shows that the second load created no device texture.
    EXPECT_EQ(Textures(), textures);
    EXPECT_EQ(again.Get(), texture.Get());

    KyTextureHandle missing;
    EXPECT_FALSE(m_loader->LoadTextureFromFile("none.png", "tex", missing));
    EXPECT_EQ(m_log.Count("failed to load file 'tex\\none.png'"), 1);
}

TEST_F(PlatformTextureTest, DdsBlocksLoadAsTheirFormatAndShortFilesAreRefused)
{
    const std::vector<uint8_t> dds = MakeDxt1(8, 4, 16);
    KyTextureHandle handle;
    ASSERT_TRUE(m_loader->LoadTextureFromMemory("blocks.dds", dds.data(), uint32_t(dds.size()), handle));
    PlatformTexture* texture = static_cast<PlatformTexture*>(handle.Get());
    PlatformGfxSurfaceDesc desc;
    ASSERT_EQ(m_device->GetLevelDesc(texture->GetD3DTexture(), 0, desc), kGfxOk);
    EXPECT_EQ(desc.m_format, uint32_t(kGfxFormatDXT1));
    EXPECT_EQ(desc.m_width, 8u);
    // 8 x 4 pixels are two blocks, 16 bytes. The last one still holds its index, so the blocks
    // were stored without being decoded.
    EXPECT_EQ(m_device->GetResourceData(texture->GetD3DTexture())->at(15), 15);

    // Two blocks' bytes short, a huge size, a bad pixel format: each is no image.
    const std::vector<std::vector<uint8_t>> broken = {MakeDxt1(8, 4, 15), MakeDxt1(65536, 4, 16),
                                                      std::vector<uint8_t>(dds.begin(), dds.begin() + 100)};
    // The first has 15 of the 16 bytes it needs, the second has 16 where 16384 blocks need 131072,
    // and the third stops at byte 100, inside the header.
    for (const auto& bytes : broken)
    {
        KyTextureHandle none;
        // Every round uses the same name, so old lines would add to the counts.
        m_log.m_lines.clear();
        EXPECT_FALSE(m_loader->LoadTextureFromMemory("bad.dds", bytes.data(), uint32_t(bytes.size()), none));
        EXPECT_EQ(m_log.Count("retry loading bad.dds after HRESULT 0x88760b59"), 10);
        EXPECT_EQ(m_log.Count("failed to load via D3DXCreateTextureFromFile for 'bad.dds' (HRESULT 0x88760b59)"), 1);
    }
    EXPECT_FALSE(KyTextureReferenceTable::GetInstance()->Contains("bad.dds"));
}

TEST_F(PlatformTextureTest, RetriesCountOnlyWhileActiveAndTheDeviceIsAvailable)
{
    const std::vector<uint8_t> png = MakePng(2, 2);
    struct Case
    {
        bool active;
        PlatformGfxResult error;
        uint32_t failures;
        bool loads;
        // Total wait over all attempts. A counted failure costs 250 ms (10 * 250 = 2500) and an
        // uncounted one 1000 ms (12 * 1000 = 12000). The uncounted cases fail more than ten times
        // and still load, which shows that the limit doesn't apply to them.
        uint32_t sleptMs;
    };
    const Case cases[] = {
        {true, kGfxErrOutOfVideoMemory, 10, false, 2500},  // ten counted failures give up
        {true, kGfxErrOutOfVideoMemory, 9, true, 2250},
        {true, kGfxErrNotAvailable, 12, true, 12000},      // never counted
        {false, kGfxErrOutOfVideoMemory, 11, true, 11000}, // inactive: never counted
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failures);
        s_active = c.active;
        m_clock.Get().m_sleeps.clear();
        m_device->FailNextTextureCreations(c.failures, c.error);
        KyTextureHandle handle;
        EXPECT_EQ(m_loader->LoadTextureFromMemory("retry.png", png.data(), uint32_t(png.size()), handle), c.loads);
        uint32_t slept = 0;
        for (uint32_t ms : m_clock.Get().m_sleeps)
            slept += ms;
        EXPECT_EQ(slept, c.sleptMs);
        // Cancels any failures still pending, so they can't spill into the next case.
        m_device->FailNextTextureCreations(0, kGfxOk);
    }
}

TEST_F(PlatformTextureTest, BrokenImagesFailEvenWhileInactive)
{
    s_active = false;
    KyTextureHandle handle;
    EXPECT_FALSE(m_loader->LoadTextureFromFile("broken.png", "tex", handle));
    // Unlike a device failure, a decoding failure counts even while inactive. The file stays
    // broken, so without a count the load would retry forever.
    EXPECT_EQ(m_log.Count("retry loading tex\\broken.png"), 10);
}

TEST_F(PlatformTextureTest, ReloadReplacesTheImageAndKeepsItOnFailure)
{
    const std::vector<uint8_t> small = MakePng(2, 2);
    KyTextureHandle handle;
    // Filed under the name the file itself would get, but 2 x 2, so a height of 8 after the reload
    // proves that the image came from the 3 x 5 file.
    ASSERT_TRUE(m_loader->LoadTextureFromMemory("tex\\a.png", small.data(), uint32_t(small.size()), handle));
    PlatformTexture* texture = static_cast<PlatformTexture*>(handle.Get());
    const PlatformGfxId old = texture->GetD3DTexture();
    ASSERT_TRUE(m_loader->ReloadTextureFromFile("a.png", "tex", handle));
    // The texture object stays the same and only its device image is swapped, so existing handles
    // see the new one.
    EXPECT_NE(texture->GetD3DTexture(), old);
    EXPECT_FALSE(m_device->HasResource(old));
    EXPECT_EQ(texture->GetHeight(), 8u);
    EXPECT_TRUE(texture->IsLoaded());

    const PlatformGfxId current = texture->GetD3DTexture();
    EXPECT_FALSE(m_loader->ReloadTextureFromFile("broken.png", "tex", handle));
    EXPECT_EQ(m_log.Count("failed to load via D3DXCreateTextureFromFile for 'tex\\broken.png' HRESULT=0x88760b59"), 1);
    EXPECT_EQ(texture->GetD3DTexture(), current);
    EXPECT_FALSE(m_loader->ReloadTextureFromFile("a.png", "tex", KyTextureHandle()));
}

TEST_F(PlatformTextureTest, TexturesSaveAsPngAndBmp)
{
    KySmartPointer<PlatformTexture> texture(new PlatformTexture(2, 2));
    // Four different pixels, two of them not opaque, so swapped channels, flipped rows or lost
    // alpha would show in the exact comparison after decoding.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 9, 8, 7, 6};
    ASSERT_TRUE(texture->CreateTexture2d(pixels));
    for (PlatformGfxImageFileFormat format : {kGfxImagePng, kGfxImageBmp})
    {
        const std::string path = (m_folder / (format == kGfxImagePng ? "out.png" : "out.bmp")).string();
        ASSERT_EQ(PlatformGfxSaveTextureToFile(m_device, texture->GetD3DTexture(), path.c_str(), format), kGfxOk);
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        PlatformGfxDecodedImage back;
        ASSERT_TRUE(PlatformGfxDecodeImage(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.m_width, 2u);
        EXPECT_EQ(back.m_rgba, std::vector<uint8_t>(pixels, pixels + 16));
    }
}
}  // namespace
