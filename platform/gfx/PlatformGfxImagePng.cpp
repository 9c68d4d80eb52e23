#include <cstring>
#include <vector>

#include <png.h>

#include "platform/gfx/PlatformGfxImageDecode.h"

namespace
{
// A deflate stream grows its data at most 1032 times (a 258-byte match in
// two bits): a file cannot hold more raw image data than that.
constexpr uint64_t kMaxInflation = 1032;
// Text, profiles and other chunks we do not use: fewer than this many are kept.
constexpr png_uint_32 kMaxCachedChunks = 64;

struct PngSource
{
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->m_size - source->m_offset)
        png_error(png, "the file ends inside a chunk");
    std::memcpy(out, source->m_bytes + source->m_offset, count);
    source->m_offset += count;
}

// Every chunk's data and CRC lie inside the file: libpng would reserve a
// text or profile chunk's claimed size before reading a byte of it.
bool ChunksFitTheFile(const uint8_t* bytes, size_t size)
{
    size_t at = 8;
    while (size - at >= 8)
    {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > size - at - 8 || size - at - 8 - length < 4)
            return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + size_t(length);
    }
    return true;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Everything libpng may jump over lives outside ReadImage, whose own frame
// holds nothing with a destructor: the jump back skips no clean-up.
struct PngJob
{
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    PngSource m_source;
    PlatformGfxDecodedImage m_image;
    std::vector<png_bytep> m_rows;
};

bool ReadImage(PngJob& job)
{
    png_structp png = job.m_png;
    png_infop info = job.m_info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &job.m_source, &ReadFromMemory);
    // Sides beyond the limit fail in the header; compressed text and profiles
    // may not inflate beyond the file's size (they are dropped with a warning).
    png_set_user_limits(png, kGfxMaxImageDimension, kGfxMaxImageDimension);
    png_set_chunk_malloc_max(png, job.m_source.m_size);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (!PlatformGfxIsImageSizeValid(width, height))
        return false;
    const uint64_t rawRow = (uint64_t(width) * png_get_channels(png, info) * bitDepth + 7) / 8 + 1;
    if (rawRow * height > uint64_t(job.m_source.m_size) * kMaxInflation)
        return false;

    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
    {
        png_set_tRNS_to_alpha(png);
        alpha = true;
    }
    if (bitDepth == 16)
        png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;

    job.m_image.m_width = width;
    job.m_image.m_height = height;
    job.m_image.m_alpha = alpha;
    job.m_image.m_rgba.resize(size_t(width) * height * 4);
    job.m_rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job.m_rows[y] = job.m_image.m_rgba.data() + size_t(y) * width * 4;
    png_read_image(png, job.m_rows.data());
    return true;
}
}  // namespace

bool PlatformGfxDecodePng(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out)
{
    if (bytes == nullptr || size < 8 || !ChunksFitTheFile(bytes, size))
        return false;
    PngJob job;
    job.m_source.m_bytes = bytes;
    job.m_source.m_size = size;
    job.m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
    if (job.m_png == nullptr)
        return false;
    job.m_info = png_create_info_struct(job.m_png);
    const bool read = job.m_info != nullptr && ReadImage(job);
    png_destroy_read_struct(&job.m_png, &job.m_info, nullptr);
    if (read)
        out = std::move(job.m_image);
    return read;
}
