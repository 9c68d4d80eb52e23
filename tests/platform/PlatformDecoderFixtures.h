#pragma once

// Small valid image files for the decoder tests, made by the encoders of the
// libraries (libpng, libjpeg, stb_image_write) and by hand (DDS headers).

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <stb/stb_image_write.h>

namespace PlatformDecoderFixtures
{
inline void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}
inline void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The R, G, B, A pattern of the fixtures: every pixel differs from its neighbours.
inline void PatternPixel(uint32_t x, uint32_t y, uint8_t* rgba)
{
    rgba[0] = uint8_t(x * 40 + 10);
    rgba[1] = uint8_t(y * 40 + 20);
    rgba[2] = uint8_t(200 - x * 8 - y * 8);
    rgba[3] = uint8_t(255 - x * 16 - y);
}
inline std::vector<uint8_t> Pattern(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            PatternPixel(x, y, &rgba[(size_t(y) * width + x) * 4]);
    return rgba;
}

inline void AppendTo(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A PNG written by libpng from rows of samples: colour type and bit depth as
// libpng numbers them, optionally Adam7-interlaced, with an optional palette
// (R, G, B triples) and tRNS chunk bytes.
struct PngSpec
{
    uint32_t m_width = 4;
    uint32_t m_height = 4;
    int m_colorType = PNG_COLOR_TYPE_RGBA;
    int m_bitDepth = 8;
    bool m_interlaced = false;
    std::vector<uint8_t> m_palette = {};
    std::vector<uint8_t> m_transparency = {};
    std::vector<uint8_t> m_rows = {};  // packed rows as libpng expects them
};

inline void AppendPng(png_structp png, png_bytep data, size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

inline bool WritePngRows(png_structp png, png_infop info, const PngSpec& spec, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, spec.m_width, spec.m_height, spec.m_bitDepth, spec.m_colorType,
                 spec.m_interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.m_palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(spec.m_palette.data()),
                     int(spec.m_palette.size() / 3));
    if (!spec.m_transparency.empty())
    {
        if (spec.m_colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, spec.m_transparency.data(), int(spec.m_transparency.size()), nullptr);
        else
        {
            png_color_16 key{};
            key.gray = key.red = uint16_t(spec.m_transparency[0]);
            key.green = uint16_t(spec.m_transparency.size() > 1 ? spec.m_transparency[1] : 0);
            key.blue = uint16_t(spec.m_transparency.size() > 2 ? spec.m_transparency[2] : 0);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

inline std::vector<uint8_t> MakePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendPng, nullptr);
    const size_t rowBytes = spec.m_rows.size() / spec.m_height;
    std::vector<png_bytep> rows(spec.m_height);
    for (uint32_t y = 0; y < spec.m_height; ++y)
        rows[y] = const_cast<png_bytep>(spec.m_rows.data() + y * rowBytes);
    if (!WritePngRows(png, info, spec, rows))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of the pattern.
inline std::vector<uint8_t> MakePng(uint32_t width, uint32_t height)
{
    PngSpec spec;
    spec.m_width = width;
    spec.m_height = height;
    spec.m_rows = Pattern(width, height);
    return MakePng(spec);
}

// A baseline JPEG of the pattern's colours (3 components) or of its red
// channel (1 component), written by libjpeg; progressive on request.
inline std::vector<uint8_t> MakeJpeg(uint32_t width, uint32_t height, int components = 3, bool progressive = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // Full-resolution colour: the pattern changes colour from pixel to pixel.
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::vector<uint8_t> rgba = Pattern(width, height);
    std::vector<uint8_t> row(size_t(width) * components);
    while (info.next_scanline < height)
    {
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x) * components + c] = rgba[(size_t(info.next_scanline) * width + x) * 4 + c];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A BMP (32-bit, bottom-up) and a run-length TGA of the pattern, by stb_image_write.
inline std::vector<uint8_t> MakeBmp(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> rgba = Pattern(width, height);
    stbi_write_bmp_to_func(&AppendTo, &out, int(width), int(height), 4, rgba.data());
    return out;
}
inline std::vector<uint8_t> MakeTga(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> rgba = Pattern(width, height);
    stbi_write_tga_to_func(&AppendTo, &out, int(width), int(height), 4, rgba.data());
    return out;
}

// A DDS of uncompressed A8R8G8B8 pixels of the pattern.
inline std::vector<uint8_t> MakeDds(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(out, 4, 124);
    Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000);
    Put32(out, 12, height);
    Put32(out, 16, width);
    Put32(out, 76, 32);
    Put32(out, 80, 0x40 | 0x1);
    Put32(out, 88, 32);
    Put32(out, 92, 0x00FF0000u);
    Put32(out, 96, 0x0000FF00u);
    Put32(out, 100, 0x000000FFu);
    Put32(out, 104, 0xFF000000u);
    const std::vector<uint8_t> rgba = Pattern(width, height);
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    return out;
}
}  // namespace PlatformDecoderFixtures
