#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/gfx/PlatformGfxImageDecode.h"

namespace
{
struct JpegErrors
{
    jpeg_error_mgr m_manager;
    jmp_buf m_jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->m_jump, 1); }

// Warnings are damaged data (a cut scan, a marker inside the entropy-coded
// data, a bad progression): the file is refused as on an error, and no damaged
// file decodes rows of filler.
void OnMessage(j_common_ptr info, int level)
{
    if (level < 0)
        OnError(info);
}
void OnOutput(j_common_ptr) {}

// Everything libjpeg may jump over lives outside ReadImage, whose own frame
// holds nothing with a destructor: the jump back skips no clean-up.
struct JpegJob
{
    jpeg_decompress_struct m_info;
    JpegErrors m_errors;
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    PlatformGfxDecodedImage m_image;
};

// Adobe CMYK (stored inverted, as libjpeg hands it out) to RGB, in place.
void CmykToRgba(uint8_t* pixels, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t* p = pixels + size_t(i) * 4;
        const uint32_t k = p[3];
        p[0] = uint8_t((p[0] * k + 127) / 255);
        p[1] = uint8_t((p[1] * k + 127) / 255);
        p[2] = uint8_t((p[2] * k + 127) / 255);
        p[3] = 0xFF;
    }
}

bool ReadImage(JpegJob& job)
{
    jpeg_decompress_struct* info = &job.m_info;
    info->err = jpeg_std_error(&job.m_errors.m_manager);
    job.m_errors.m_manager.error_exit = &OnError;
    job.m_errors.m_manager.emit_message = &OnMessage;
    job.m_errors.m_manager.output_message = &OnOutput;
    if (setjmp(job.m_errors.m_jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, job.m_bytes, static_cast<unsigned long>(job.m_size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!PlatformGfxIsImageSizeValid(info->image_width, info->image_height))
        return false;
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(info);
    const uint32_t width = info->output_width;
    const uint32_t height = info->output_height;
    if (info->output_components != 4 || !PlatformGfxIsImageSizeValid(width, height))
        return false;
    // Rows are added as they decode: the file, not its header, decides how
    // much memory the pixels take.
    const size_t rowBytes = size_t(width) * 4;
    while (info->output_scanline < height)
    {
        const size_t at = size_t(info->output_scanline) * rowBytes;
        job.m_image.m_rgba.resize(at + rowBytes);
        JSAMPROW row = job.m_image.m_rgba.data() + at;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        if (cmyk)
            CmykToRgba(row, width);
    }
    job.m_image.m_width = width;
    job.m_image.m_height = height;
    job.m_image.m_alpha = false;
    return true;
}
}  // namespace

bool PlatformGfxDecodeJpeg(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out)
{
    if (bytes == nullptr || size == 0 || size > 0x7FFFFFFFu)
        return false;
    JpegJob job{};
    job.m_bytes = bytes;
    job.m_size = size;
    const bool read = ReadImage(job);
    // Also after a failed creation: the structure is zeroed, and a missing memory manager is skipped.
    jpeg_destroy_decompress(&job.m_info);
    if (read)
        out = std::move(job.m_image);
    return read;
}
