/*
 * Checks that a worker thread can load and release textures through PlatformTextureLoader while
 * the game thread draws frames on the OpenGL device. The worker loads the same small PNG six times
 * from memory and releases half of the results, and the game thread keeps drawing until it is
 * done. The two signal each other through atomics, and after the join the game thread inspects the
 * pixels, the device's texture count and the log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image_write.h>

#include "engine/render/KyGLRendererTestSupport.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "platform/gfx/PlatformGfxDeviceBase.h"

namespace
{
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A 4 x 4 PNG of one colour (R, G, B, A bytes).
std::vector<uint8_t> SolidPng(uint8_t r, uint8_t g, uint8_t b)
{
    // Sixteen pixels of 4 bytes; the stride of 16 passed below is one row, 4 pixels x 4 bytes.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    std::vector<uint8_t> png;
    stbi_write_png_to_func(&AppendBytes, &png, 4, 4, 4, rgba.data(), 16);
    return png;
}

bool ApplicationActive() { return true; }

// The texture loader on a worker thread while the game thread draws on the
// OpenGL device: the application counts as active, so every failed attempt
// would count towards giving up.
class PlatformTextureLoaderGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        KyTextureReferenceTable::DestroyInstance();
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        PlatformTextureLoader::SetActiveQuery(&ApplicationActive);
        if (StartDevice())
        {
            const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
            KyEngineParams params = PixelParams();
            std::memcpy(params.m_clearColor, green, sizeof(green));
            StartRenderer(params);
        }
    }
    void TearDown() override
    {
        // The table goes before the renderer stops, so whatever it lets go of still has a device.
        KyTextureReferenceTable::DestroyInstance();
        PlatformTextureLoader::SetActiveQuery(nullptr);
        StopRenderer();
    }
    void DrawFrame()
    {
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        m_renderer->EndFrame(1.0f / 60.0f);
        ++m_frames;
    }

    KyShaderLogCapture m_log;
    // Written by the game thread and polled by the worker, hence atomic.
    std::atomic<uint32_t> m_frames{0};
};
}  // namespace

TEST_F(PlatformTextureLoaderGLTest, AWorkerLoadsAndReleasesTexturesWhileFramesAreDrawn)
{
    if (m_renderer == nullptr)
        return;  // skipped without OpenGL
    // Counted before any load, so textures that already exist drop out of the final check: 6
    // loaded - 3 released leaves 3 more than this.
    const uint32_t texturesBefore =
        static_cast<PlatformGfxDeviceBase*>(m_device)->GetResourceCount(PlatformGfxDeviceBase::kTexture);
    constexpr int kTextures = 6;
    const std::vector<uint8_t> png = SolidPng(200, 40, 10);
    PlatformTextureLoader loader(m_renderer.get());
    std::vector<KyTextureHandle> handles(kTextures);
    // One int per load, since neighbouring vector<bool> elements can share storage. Only the
    // worker touches these and the handles until the join.
    std::vector<int> loaded(kTextures, 0);
    std::atomic<bool> done{false};

    // The worker starts once the game thread is inside its first frame.
    std::thread worker([&] {
        while (m_frames.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < kTextures; ++i)
        {
            const std::string name = "worker_" + std::to_string(i) + ".png";
            loaded[size_t(i)] = loader.LoadTextureFromMemory(name.c_str(), png.data(), uint32_t(png.size()),
                                                             handles[size_t(i)]) ? 1 : 0;
        }
        // Released here too, while the game thread goes on drawing.
        for (int i = 0; i < kTextures / 2; ++i)
            handles[size_t(i)].Release();
        done = true;
    });
    // Written out because DrawFrame counts a frame only after EndFrame. Here the count rises
    // between the two calls, so the worker can begin its first load with the frame still open.
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    ++m_frames;
    m_renderer->EndFrame(1.0f / 60.0f);
    while (!done.load())
        DrawFrame();
    worker.join();
    DrawFrame();

    EXPECT_EQ(loaded, std::vector<int>(kTextures, 1));
    EXPECT_EQ(m_log.Count("retry loading"), 0) << "a load waits for the frame instead of failing";
    EXPECT_EQ(m_log.Count("BeginScene failed"), 0) << "a frame waits for a load instead of failing";
    for (int i = kTextures / 2; i < kTextures; ++i)
    {
        const PlatformTexture* texture = dynamic_cast<PlatformTexture*>(handles[size_t(i)].Get());
        ASSERT_NE(texture, nullptr);
        std::vector<uint32_t> pixels(16, 0);
        ASSERT_EQ(m_device->ReadTexturePixels(texture->GetD3DTexture(), pixels.data()), kGfxOk);
        // Alpha is the top byte, then red, green and blue: 200 = C8, 40 = 28, 10 = 0A.
        EXPECT_EQ(pixels, std::vector<uint32_t>(16, 0xFFC8280Au)) << i;
    }
    // The released textures are gone from the device; the frame drew.
    EXPECT_EQ(static_cast<PlatformGfxDeviceBase*>(m_device)->GetResourceCount(PlatformGfxDeviceBase::kTexture),
              texturesBefore + kTextures - kTextures / 2);
    EXPECT_EQ(ReadPixel(*m_device, kWidth / 2, kHeight / 2), 0xFF00FF00u);
    for (KyTextureHandle& handle : handles)
        handle.Release();
}
