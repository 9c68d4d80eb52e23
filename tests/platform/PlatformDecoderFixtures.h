#pragma once

// Small valid image and sound files for the decoder tests, made by the
// encoders of the libraries (libpng, libjpeg, libvorbisenc, stb_image_write),
// by our sound writer (WAV) and by hand (DDS headers), plus the Vorbis header
// packets and Ogg page framing that hostile files need.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <ogg/ogg.h>
#include <png.h>
#include <stb/stb_image_write.h>
#include <vorbis/vorbisenc.h>

#include "tools/KySoundWriter.h"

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
struct PngLayout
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

inline bool WritePngRows(png_structp png, png_infop info, const PngLayout& layout, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, layout.m_width, layout.m_height, layout.m_bitDepth, layout.m_colorType,
                 layout.m_interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.m_palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(layout.m_palette.data()),
                     int(layout.m_palette.size() / 3));
    if (!layout.m_transparency.empty())
    {
        if (layout.m_colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, layout.m_transparency.data(), int(layout.m_transparency.size()), nullptr);
        else
        {
            png_color_16 key{};
            key.gray = key.red = uint16_t(layout.m_transparency[0]);
            key.green = uint16_t(layout.m_transparency.size() > 1 ? layout.m_transparency[1] : 0);
            key.blue = uint16_t(layout.m_transparency.size() > 2 ? layout.m_transparency[2] : 0);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

inline std::vector<uint8_t> MakePng(const PngLayout& layout)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendPng, nullptr);
    const size_t rowBytes = layout.m_rows.size() / layout.m_height;
    std::vector<png_bytep> rows(layout.m_height);
    for (uint32_t y = 0; y < layout.m_height; ++y)
        rows[y] = const_cast<png_bytep>(layout.m_rows.data() + y * rowBytes);
    if (!WritePngRows(png, info, layout, rows))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of the pattern.
inline std::vector<uint8_t> MakePng(uint32_t width, uint32_t height)
{
    PngLayout layout;
    layout.m_width = width;
    layout.m_height = height;
    layout.m_rows = Pattern(width, height);
    return MakePng(layout);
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

// Ogg pages of the packets: the first page opens the stream, each packet
// ends its own page.
inline std::vector<uint8_t> MakeOggPages(const std::vector<std::vector<uint8_t>>& packets, int serial = 7)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(packets[i].data());
        packet.bytes = long(packets[i].size());
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        packet.packetno = ogg_int64_t(i);
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0)
        {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    }
    ogg_stream_clear(&stream);
    return out;
}

// A Vorbis identification header packet.
inline std::vector<uint8_t> VorbisIdentification(uint8_t channels, uint32_t rate)
{
    std::vector<uint8_t> p(30, 0);
    p[0] = 1;
    std::memcpy(&p[1], "vorbis", 6);
    p[11] = channels;
    Put32(p, 12, rate);
    Put32(p, 20, 64000);          // nominal bit rate
    p[28] = uint8_t((11 << 4) | 8);  // log2 of the block sizes: 256 and 2048
    p[29] = 1;  // framing
    return p;
}

// A Vorbis comment header packet with the vendor text and a claimed comment count.
inline std::vector<uint8_t> VorbisComments(uint32_t claimedCount)
{
    std::vector<uint8_t> p = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const char vendor[] = "ky";
    p.resize(p.size() + 4);
    Put32(p, 7, uint32_t(std::strlen(vendor)));
    p.insert(p.end(), vendor, vendor + std::strlen(vendor));
    const size_t at = p.size();
    p.resize(at + 4);
    Put32(p, at, claimedCount);
    p.push_back(1);  // framing
    return p;
}

// An Ogg Vorbis file of a tone, encoded by libvorbisenc: frames per channel
// at the rate, channel c at 440 * (c + 1) Hz and half amplitude.
inline std::vector<uint8_t> MakeOgg(uint32_t frames, uint32_t rate, int channels)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, long(rate), 0.1f) != 0)
    {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "ky tests");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 11);
    std::vector<uint8_t> out;
    auto appendPage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    const uint32_t chunk = 1024;
    for (uint32_t done = 0; done <= frames;)
    {
        const uint32_t count = std::min(chunk, frames - done);
        if (count == 0)
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (int c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < count; ++i)
                    buffer[c][i] = 0.5f * float(std::sin(2.0 * 3.14159265358979 * 440.0 * (c + 1) * double(done + i) / rate));
            vorbis_analysis_wrote(&dsp, int(count));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(page);
            }
        }
        if (count == 0)
            break;
        done += count;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A WAV of a 440 Hz tone at half amplitude.
inline std::vector<uint8_t> MakeWav(uint32_t frames, uint32_t rate)
{
    return KySoundWriter::MakeWav(KySoundWriter::Sine(frames, rate, 440.0f, 0.5f), rate);
}
}  // namespace PlatformDecoderFixtures
