#pragma once

// Seeded mutations of valid files for the decoder fuzz tests: bit flips,
// boundary values, large sizes, cuts, repeated and removed spans. The
// sequence depends only on the seed, so a failing case replays exactly.
// Checksums of PNG chunks and Ogg pages are recomputed after a mutation on
// request, so that mutated sizes and fields reach the decoders behind them
// instead of failing at the checksum.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <ogg/ogg.h>
#include <zlib.h>

class PlatformFileMutator
{
public:
    enum Checksums
    {
        kNone,
        kPngChunks,
        kOggPages,
    };

    explicit PlatformFileMutator(uint32_t seed) : m_random(seed) {}

    // A copy of the file with one to four mutations.
    std::vector<uint8_t> Mutate(const std::vector<uint8_t>& file, Checksums checksums)
    {
        std::vector<uint8_t> out = file;
        const uint32_t count = 1 + Below(4);
        for (uint32_t i = 0; i < count && !out.empty(); ++i)
            MutateOnce(out);
        if (checksums == kPngChunks)
            RepairPngChunks(out);
        else if (checksums == kOggPages)
            RepairOggPages(out);
        return out;
    }

private:
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(m_random() % n); }

    void MutateOnce(std::vector<uint8_t>& out)
    {
        static const uint32_t kValues[] = {0,          1,          0x7F,       0x80,       0xFF,      0x100,
                                           0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000u,
                                           0xFFFFFFFFu, 0x40000000u, 0x00002001u, 0x0000FFFEu};
        const size_t at = Below(uint32_t(out.size()));
        switch (Below(7))
        {
        case 0:
            out[at] ^= uint8_t(1u << Below(8));
            break;
        case 1:
            out[at] = uint8_t(kValues[Below(16)]);
            break;
        case 2:
        case 3:
        {
            // A 16- or 32-bit value, either byte order: sizes and counts.
            const uint32_t value = kValues[Below(16)];
            const uint32_t width = Below(2) != 0 ? 4 : 2;
            const bool bigEndian = Below(2) != 0;
            for (uint32_t b = 0; b < width && at + b < out.size(); ++b)
            {
                const uint32_t shift = bigEndian ? 8 * (width - 1 - b) : 8 * b;
                out[at + b] = uint8_t(value >> shift);
            }
            break;
        }
        case 4:
            out.resize(at);
            break;
        case 5:
        {
            const size_t length = 1 + Below(uint32_t(std::min<size_t>(64, out.size() - at)));
            const std::vector<uint8_t> span(out.begin() + long(at), out.begin() + long(at + length));
            const size_t where = Below(uint32_t(out.size() + 1));
            out.insert(out.begin() + long(where), span.begin(), span.end());
            break;
        }
        default:
        {
            const size_t length = 1 + Below(uint32_t(std::min<size_t>(64, out.size() - at)));
            out.erase(out.begin() + long(at), out.begin() + long(at + length));
            break;
        }
        }
    }

    static uint32_t ReadBE32(const uint8_t* p)
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    // Every whole chunk after the signature gets the CRC of its type and data.
    static void RepairPngChunks(std::vector<uint8_t>& out)
    {
        size_t at = 8;
        while (at + 12 <= out.size())
        {
            const uint32_t length = ReadBE32(&out[at]);
            if (length > out.size() - at - 12)
                return;
            const uint32_t crc = uint32_t(crc32(0, &out[at + 4], uInt(length + 4)));
            for (int i = 0; i < 4; ++i)
                out[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
            at += 12 + size_t(length);
        }
    }

    // Every whole page gets the checksum of its header and body.
    static void RepairOggPages(std::vector<uint8_t>& out)
    {
        size_t at = 0;
        while (at + 27 <= out.size() && std::memcmp(&out[at], "OggS", 4) == 0)
        {
            const size_t segments = out[at + 26];
            if (at + 27 + segments > out.size())
                return;
            size_t body = 0;
            for (size_t i = 0; i < segments; ++i)
                body += out[at + 27 + i];
            const size_t headerLength = 27 + segments;
            if (at + headerLength + body > out.size())
                return;
            ogg_page page;
            page.header = &out[at];
            page.header_len = long(headerLength);
            page.body = &out[at + headerLength];
            page.body_len = long(body);
            ogg_page_checksum_set(&page);
            at += headerLength + body;
        }
    }

    std::mt19937 m_random;
};
