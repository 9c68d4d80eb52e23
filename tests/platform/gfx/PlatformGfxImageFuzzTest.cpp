#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/PlatformGfxImage.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "tests/platform/PlatformDecoderFixtures.h"
#include "tests/platform/PlatformFileMutator.h"

namespace
{
using namespace PlatformDecoderFixtures;

// Seeded mutations of small valid images of every format the texture loader
// reads, through the loader onto the null device. The sanitizers watch every
// read and write; each file must become a texture of a power-of-two size
// within the limit, or be refused and leave no texture behind.
TEST(PlatformGfxImageFuzzTest, MutatedImagesLoadSanelyOrAreRefused)
{
    PlatformGfxPresentParams params;
    params.m_backBufferWidth = 8;
    params.m_backBufferHeight = 8;
    PlatformGfxNullDevice device(params);
    const PngLayout palette = {.m_width = 5, .m_height = 3, .m_colorType = PNG_COLOR_TYPE_PALETTE,
                             .m_palette = {255, 0, 0, 0, 255, 0, 0, 0, 255}, .m_transparency = {0, 128},
                             .m_rows = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 1, 1, 2, 0}};
    const PngLayout interlaced = {.m_width = 6, .m_height = 5, .m_interlaced = true, .m_rows = Pattern(6, 5)};
    const struct
    {
        const char* m_name;
        std::vector<uint8_t> m_file;
        PlatformFileMutator::Checksums m_checksums;
    } fixtures[] = {
        {"PNG", MakePng(7, 5), PlatformFileMutator::kPngChunks},
        {"palette PNG", MakePng(palette), PlatformFileMutator::kPngChunks},
        {"interlaced PNG", MakePng(interlaced), PlatformFileMutator::kPngChunks},
        {"JPEG", MakeJpeg(12, 10), PlatformFileMutator::kNone},
        {"progressive JPEG", MakeJpeg(12, 10, 3, true), PlatformFileMutator::kNone},
        {"grey JPEG", MakeJpeg(9, 9, 1), PlatformFileMutator::kNone},
        {"BMP", MakeBmp(5, 3), PlatformFileMutator::kNone},
        {"TGA", MakeTga(5, 3), PlatformFileMutator::kNone},
        {"DDS", MakeDds(5, 3), PlatformFileMutator::kNone},
    };
    const uint32_t kIterations = 1000;
    PlatformFileMutator mutator(20240602);
    for (const auto& f : fixtures)
    {
        ASSERT_FALSE(f.m_file.empty()) << f.m_name;
        uint32_t loaded = 0;
        for (uint32_t i = 0; i < kIterations; ++i)
        {
            const std::vector<uint8_t> file = mutator.Mutate(f.m_file, f.m_checksums);
            PlatformGfxId texture = 0;
            const PlatformGfxResult result =
                PlatformGfxCreateTextureFromFileInMemory(&device, file.data(), uint32_t(file.size()), texture);
            if (result != kGfxOk)
            {
                ASSERT_EQ(texture, 0u) << f.m_name << " iteration " << i;
                ASSERT_EQ(device.GetResourceCount(PlatformGfxDeviceBase::kTexture), 0u) << f.m_name << " iteration " << i;
                continue;
            }
            ++loaded;
            PlatformGfxSurfaceDesc desc;
            ASSERT_EQ(device.GetLevelDesc(texture, 0, desc), kGfxOk);
            for (uint32_t side : {desc.m_width, desc.m_height})
            {
                EXPECT_GE(side, 1u) << f.m_name << " iteration " << i;
                EXPECT_LE(side, 8192u) << f.m_name << " iteration " << i;
                EXPECT_EQ(side & (side - 1), 0u) << f.m_name << " iteration " << i;
            }
            device.ReleaseResource(texture);
        }
        // Some mutations leave the file readable: the decoding itself runs, not only the refusals.
        EXPECT_GT(loaded, kIterations / 100) << f.m_name;
    }
}
}  // namespace
