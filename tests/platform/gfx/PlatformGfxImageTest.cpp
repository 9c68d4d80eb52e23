/*
 * Feeds image files built in memory to the texture loader on a null device and checks either the
 * decoded pixels or the refusal. Load in the fixture carries the path: it creates the texture,
 * reads its format and pixels back, and releases it, so a texture count of zero afterwards shows
 * that nothing was left behind. Files come from the shared fixture makers or from the local header
 * builders, which can state sizes and lengths the data does not back up. Expected pixels are
 * derived from the same Pattern bytes that the makers encode.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/gfx/PlatformGfxImage.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "tests/platform/PlatformAllocationProbe.h"
#include "tests/platform/PlatformDecoderFixtures.h"

namespace
{
using namespace PlatformDecoderFixtures;

PlatformGfxPresentParams Params()
{
    PlatformGfxPresentParams params;
    params.m_backBufferWidth = 8;
    params.m_backBufferHeight = 8;
    return params;
}

// Reorders RGBA bytes into 0xAARRGGBB: the bytes 1, 2, 3, 4 become 0x04010203. Each byte is
// widened first so that shifting alpha by 24 stays in unsigned arithmetic.
uint32_t Argb(const uint8_t* rgba) { return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2]; }

// GoogleTest builds a new fixture for each test, so each starts with its own device and the
// texture counts do not carry over.
class PlatformGfxImageTest : public ::testing::Test
{
protected:
    // Loads the bytes as a texture; its pixels (0xAARRGGBB) and format, or the result on failure.
    PlatformGfxResult Load(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& pixels, uint32_t& format)
    {
        // Starts non-zero so that the check on failure proves the loader itself writes 0 to the
        // id.
        PlatformGfxId texture = 99;
        const PlatformGfxResult result =
            PlatformGfxCreateTextureFromFileInMemory(&m_device, bytes.data(), uint32_t(bytes.size()), texture);
        if (result != kGfxOk)
        {
            EXPECT_EQ(texture, 0u);
            return result;
        }
        PlatformGfxSurfaceDesc desc;
        EXPECT_EQ(m_device.GetLevelDesc(texture, 0, desc), kGfxOk);
        format = desc.m_format;
        // The read fills width times height words, so the vector must have its full size first.
        // The product is taken in size_t to keep it from wrapping at 32 bits.
        pixels.assign(size_t(desc.m_width) * desc.m_height, 0);
        EXPECT_EQ(m_device.ReadTexturePixels(texture, pixels.data()), kGfxOk);
        // Released only after the description and pixels are read, because both calls need the id.
        m_device.ReleaseResource(texture);
        return result;
    }
    // For refusal tests, where only the result matters; the pixels and format are dropped.
    PlatformGfxResult Load(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint32_t> pixels;
        uint32_t format = 0;
        return Load(bytes, pixels, format);
    }
    uint32_t Textures() const { return m_device.GetResourceCount(PlatformGfxDeviceBase::kTexture); }

    PlatformGfxNullDevice m_device{Params()};
};

// The 4 x 4 pattern as the texture holds it, with alpha or opaque.
std::vector<uint32_t> PatternArgb(bool alpha)
{
    const std::vector<uint8_t> rgba = Pattern(4, 4);
    std::vector<uint32_t> out;
    // Walks four bytes per pixel. For an opaque texture the OR forces the top byte to FF and
    // leaves the colour as it is.
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.push_back(Argb(&rgba[i]) | (alpha ? 0 : 0xFF000000u));
    return out;
}

TEST_F(PlatformGfxImageTest, EveryFormatGivesTheFilesPixelsAndSaysWhetherItHasAlpha)
{
    const struct
    {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
        bool m_alpha;
    } cases[] = {
        {"PNG", MakePng(4, 4), true},
        {"BMP", MakeBmp(4, 4), true},
        {"TGA", MakeTga(4, 4), true},
        {"DDS", MakeDds(4, 4), true},
    };
    for (const auto& c : cases)
    {
        std::vector<uint32_t> pixels;
        uint32_t format = 0;
        ASSERT_EQ(Load(c.m_bytes, pixels, format), kGfxOk) << c.m_name;
        // The texture format is how the loader reports alpha: A8R8G8B8 when the file carries it,
        // X8R8G8B8 when it does not.
        EXPECT_EQ(format, c.m_alpha ? kGfxFormatA8R8G8B8 : kGfxFormatX8R8G8B8) << c.m_name;
        EXPECT_EQ(pixels, PatternArgb(c.m_alpha)) << c.m_name;
    }
    EXPECT_EQ(Textures(), 0u);
}

TEST_F(PlatformGfxImageTest, JpegColourAndGreyFilesDecodeCloseToTheirPixels)
{
    // Covers both component counts, each in baseline and progressive form.
    for (int components : {3, 1})
        for (bool progressive : {false, true})
        {
            std::vector<uint32_t> pixels;
            uint32_t format = 0;
            ASSERT_EQ(Load(MakeJpeg(4, 4, components, progressive), pixels, format), kGfxOk) << components;
            EXPECT_EQ(format, kGfxFormatX8R8G8B8);
            const std::vector<uint8_t> rgba = Pattern(4, 4);
            for (size_t i = 0; i < pixels.size(); ++i)
            {
                // A grey file has one value per pixel, taken from the pattern's red byte, so all
                // three channels are expected to equal it.
                const uint8_t expected[3] = {rgba[i * 4], components == 3 ? rgba[i * 4 + 1] : rgba[i * 4],
                                             components == 3 ? rgba[i * 4 + 2] : rgba[i * 4]};
                const uint8_t got[3] = {uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8), uint8_t(pixels[i])};
                // JPEG is lossy, so each channel may differ by up to 12 from the source; exact
                // comparison would fail on correct decoding.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], expected[c], 12) << "pixel " << i << " channel " << c;
                // JPEG carries no alpha, so the unused top byte must read as fully opaque.
                EXPECT_EQ(pixels[i] >> 24, 0xFFu);
            }
        }
}

TEST_F(PlatformGfxImageTest, PngPalettesGreysSixteenBitsAndInterlacingBecomeEightBitRgba)
{
    // Every size is a power of two: the texture holds the image as it is.
    const std::vector<uint32_t> pattern = PatternArgb(true);
    // Each row pairs an encoder layout with the exact pixels expected. Transparency 128 becomes
    // alpha 0x80; the 16-bit sample 0x12, 0x34 keeps 0x12; grey 10 with alpha 20 gives 0x140A0A0A;
    // the bits of 0xA0 begin 1010, giving white, black, white, black.
    const struct
    {
        const char* m_name;
        PngLayout m_layout;
        bool m_alpha;
        std::vector<uint32_t> m_pixels;
    } cases[] = {
        // Entry 0 half transparent, the others opaque.
        {"palette",
         {.m_width = 4, .m_height = 1, .m_colorType = PNG_COLOR_TYPE_PALETTE,
          .m_palette = {255, 0, 0, 0, 255, 0, 0, 0, 255}, .m_transparency = {128}, .m_rows = {0, 1, 2, 0}},
         true,
         {0x80FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FF0000u}},
        // Big-endian samples: the high bytes remain.
        {"grey 16-bit",
         {.m_width = 2, .m_height = 1, .m_colorType = PNG_COLOR_TYPE_GRAY, .m_bitDepth = 16,
          .m_rows = {0x12, 0x34, 0xAB, 0xCD}},
         false,
         {0xFF121212u, 0xFFABABABu}},
        {"grey and alpha",
         {.m_width = 2, .m_height = 1, .m_colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .m_rows = {10, 20, 30, 40}},
         true,
         {0x140A0A0Au, 0x281E1E1Eu}},
        {"1-bit grey",
         {.m_width = 4, .m_height = 1, .m_colorType = PNG_COLOR_TYPE_GRAY, .m_bitDepth = 1, .m_rows = {0xA0}},
         false,
         {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u}},
        // The colour (1, 2, 3) is transparent.
        {"RGB with a transparent colour",
         {.m_width = 2, .m_height = 1, .m_colorType = PNG_COLOR_TYPE_RGB, .m_transparency = {1, 2, 3},
          .m_rows = {1, 2, 3, 4, 5, 6}},
         true,
         {0x00010203u, 0xFF040506u}},
        {"interlaced", {.m_interlaced = true, .m_rows = Pattern(4, 4)}, true, pattern},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> png = MakePng(c.m_layout);
        // Stops when the encoder produced nothing, so that its failure is not mistaken for one of
        // the loader.
        ASSERT_FALSE(png.empty()) << c.m_name;
        std::vector<uint32_t> pixels;
        uint32_t format = 0;
        ASSERT_EQ(Load(png, pixels, format), kGfxOk) << c.m_name;
        EXPECT_EQ(format, c.m_alpha ? kGfxFormatA8R8G8B8 : kGfxFormatX8R8G8B8) << c.m_name;
        EXPECT_EQ(pixels, c.m_pixels) << c.m_name;
    }
}

// A PNG chunk: length, type, data and the CRC over type and data.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data, uint32_t claimedLength)
{
    std::vector<uint8_t> out(8);
    // The claimed length is written as given and may differ from the size of the data, which lets
    // a test claim far more than it supplies. PNG integers are big-endian.
    PutBE32(out, 0, claimedLength);
    std::memcpy(&out[4], type, 4);
    out.insert(out.end(), data.begin(), data.end());
    // Taken before the vector grows, so size minus 4 spans just the type and data, skipping the
    // length field. The checksum therefore matches the bytes present even when the length is
    // false.
    uint32_t crc = uint32_t(crc32(0, out.data() + 4, uInt(out.size() - 4)));
    out.resize(out.size() + 4);
    PutBE32(out, out.size() - 4, crc);
    return out;
}

// Returns the signature and a header chunk only, with no image data or end chunk. Callers append
// their own chunks or test the header alone.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 13 bytes start at zero, which leaves compression, filter and interlace at their standard
    // values of 0.
    std::vector<uint8_t> ihdr(13, 0);
    PutBE32(ihdr, 0, width);
    PutBE32(ihdr, 4, height);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    const std::vector<uint8_t> chunk = PngChunk("IHDR", ihdr, 13);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// A 32-bit BMP header of the size (negative height: top-down) and its pixels.
std::vector<uint8_t> BmpWithSize(int32_t width, int32_t height, uint32_t pixelBytes = 64)
{
    // The first 54 bytes are the 14-byte file header and the 40-byte info header. The default of
    // 64 pixel bytes is exactly 4 x 4 pixels of four bytes, whatever size the header claims.
    std::vector<uint8_t> out(54 + pixelBytes, 0x5A);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, uint32_t(out.size()));
    Put32(out, 6, 0);
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, uint32_t(width));
    // The cast keeps the bit pattern, so a negative height reaches the file as two's complement.
    Put32(out, 22, uint32_t(height));
    Put16(out, 26, 1);
    Put16(out, 28, 32);
    Put32(out, 30, 0);
    Put32(out, 34, pixelBytes);
    // Clears the resolution and palette count fields, which would otherwise keep the 0x5A filler.
    for (size_t i = 38; i < 54; ++i)
        out[i] = 0;
    return out;
}

std::vector<uint8_t> TgaWithSize(uint16_t width, uint16_t height)
{
    // An 18-byte header and 64 bytes of pixels, enough for 4 x 4 at 32 bits. The header is then
    // zeroed, so fields not set below, such as the id length and colour map, are absent.
    std::vector<uint8_t> out(18 + 64, 0x33);
    for (size_t i = 0; i < 18; ++i)
        out[i] = 0;
    out[2] = 2;  // uncompressed true colour
    Put16(out, 12, width);
    Put16(out, 14, height);
    out[16] = 32;
    return out;
}

TEST_F(PlatformGfxImageTest, AZeroOrOversizedSideIsRefusedBeforeAnyPixelIsTouched)
{
    std::vector<uint8_t> wideJpeg = MakeJpeg(9000, 8);
    std::vector<uint8_t> wideDds = MakeDds(1, 1);
    // Offset 16 in a DDS file is the width, so a file with data for one pixel now claims 9000
    // columns.
    Put32(wideDds, 16, 9000);
    // The side of 9000 exceeds the 8192 limit. INT32_MIN is its own case because its magnitude,
    // 2147483648, does not fit an int32_t, so a plain negation would overflow.
    const struct
    {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
    } cases[] = {
        {"BMP of height 0", BmpWithSize(4, 0)},
        {"BMP of width 0", BmpWithSize(0, 4)},
        {"BMP 9000 wide", BmpWithSize(9000, 1)},
        {"top-down BMP 9000 high", BmpWithSize(1, -9000)},
        {"BMP of the most negative height", BmpWithSize(1, INT32_MIN)},
        {"TGA of width 0", TgaWithSize(0, 4)},
        {"TGA 9000 high", TgaWithSize(4, 9000)},
        {"PNG of width 0", PngHeader(0, 4)},
        {"PNG 9000 wide", MakePng(9000, 1)},
        {"JPEG 9000 wide", wideJpeg},
        {"DDS 9000 wide", wideDds},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Load(c.m_bytes), kGfxErrInvalidData) << c.m_name;
        EXPECT_EQ(Textures(), 0u) << c.m_name;
    }
}

TEST_F(PlatformGfxImageTest, HostileHeadersAreRefusedWithoutWritingPastATableOrReservingTheirClaims)
{
    // A JPEG huffman table whose code counts add up to 510: more codes than
    // any table holds (the counts after the file's end read as zero).
    const std::vector<uint8_t> huffman = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(Load(huffman), kGfxErrInvalidData);

    // A PNG whose image data chunk claims a gigabyte and holds eight bytes.
    std::vector<uint8_t> png = PngHeader(4, 4);
    // Begins with a valid zlib header, 0x78 0x9C, so the chunk looks like a compressed stream at
    // first.
    const std::vector<uint8_t> idat = {0x78, 0x9C, 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> claim = PngChunk("IDAT", idat, 1u << 30);
    png.insert(png.end(), claim.begin(), claim.end());
    {
        // The inner scope ties the probe to this one load. Where probing is unavailable the
        // refusal is still checked, but not the allocation size.
        PlatformAllocationProbe probe;
        EXPECT_EQ(Load(png), kGfxErrInvalidData);
        if (PlatformAllocationProbe::IsAvailable())
        {
            // Reserving the claimed 1 << 30 bytes up front would far exceed this bound of 1 << 20.
            EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
        }
    }
    // The same for a text chunk that claims 7 MB.
    std::vector<uint8_t> text = PngHeader(4, 4);
    // The data is a one-letter keyword, its zero terminator and one letter of text: three bytes
    // against a claim of 7000000, which is also above the bound.
    claim = PngChunk("tEXt", {'k', 0, 'v'}, 7000000);
    text.insert(text.end(), claim.begin(), claim.end());
    {
        PlatformAllocationProbe probe;
        EXPECT_EQ(Load(text), kGfxErrInvalidData);
        if (PlatformAllocationProbe::IsAvailable())
        {
            EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
        }
    }
    EXPECT_EQ(Textures(), 0u);
}

TEST_F(PlatformGfxImageTest, TruncatedAndCorruptFilesAreRefused)
{
    const std::vector<uint8_t> png = MakePng(16, 16);
    const std::vector<uint8_t> jpeg = MakeJpeg(16, 16);
    const std::vector<uint8_t> bmp = MakeBmp(4, 4);
    std::vector<uint8_t> badCrc = png;
    // The signature takes 8 bytes, the header chunk 25, and the next chunk's length and type 8, so
    // image data directly after the header starts at 41 and byte 45 falls within it.
    badCrc[45] ^= 0x01;  // inside the image data: the chunk's CRC no longer holds
    std::vector<uint8_t> badHuffman = jpeg;
    badHuffman[badHuffman.size() - 40] = 0xFF;  // a marker inside the entropy-coded data
    // FF D9 is the end-of-image marker, so the scan stops with pixels still undecoded; that must
    // be refused, not returned as a partly filled image.
    badHuffman[badHuffman.size() - 39] = 0xD9;
    // The cuts fall at different depths: right after a signature, midway through compressed data,
    // and at byte 20 of a BMP, inside its 54 bytes of headers. The last case matches no signature
    // at all.
    const struct
    {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
    } cases[] = {
        {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"PNG cut in its image data", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"PNG with a damaged chunk", badCrc},
        {"JPEG cut in its scan", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"JPEG scan cut short by a marker", badHuffman},
        {"BMP header only", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 20)},
        {"no known format", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Load(c.m_bytes), kGfxErrInvalidData) << c.m_name;
    // One count after the loop is enough, since a texture left by an earlier case would still be
    // held by the device.
    EXPECT_EQ(Textures(), 0u);
}
}  // namespace
