/*
 * Turns the bytes of a WAV or Ogg Vorbis file into interleaved floats. Decode looks at the first
 * four bytes and hands the buffer to DecodeOgg or DecodeWav. The WAV path walks the chunks and
 * converts the samples itself, while the Ogg path lets libvorbisfile pull bytes through ReadOgg
 * and gathers its 16-bit output in ReadOggFrames. Both fill a local sample and move it to the
 * caller only after the last check has passed, so a half-decoded sound never gets out.
 */
#include "platform/audio/PlatformAudioDecode.h"

#include <algorithm>
#include <cstring>

#include <vorbis/vorbisfile.h>

namespace
{
constexpr uint32_t kMaxRate = 384000;
// No single sound of the game comes near this; a larger claim is a corrupt header.
constexpr size_t kMaxFrames = size_t(1) << 28;

// Built byte by byte, so neither the alignment of p nor the host's byte order matters. The bytes
// 44 AC 00 00 give 44100.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// An Ogg file in memory, read front to back by libvorbisfile.
struct OggSource
{
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
};

size_t ReadOgg(void* out, size_t itemSize, size_t items, void* context)
{
    auto* source = static_cast<OggSource*>(context);
    if (itemSize == 0)
        return 0;
    // Whole items only, as with fread: with 10 bytes left and five 4-byte items wanted, 2 items
    // are copied and the offset moves by 8. m_offset therefore never passes m_size, and an answer
    // of 0 tells the library that the data has ended.
    const size_t count = std::min(items, (source->m_size - source->m_offset) / itemSize);
    std::memcpy(out, source->m_bytes + source->m_offset, count * itemSize);
    source->m_offset += count * itemSize;
    return count;
}

// Decodes an opened stream to the end into sample; false with a reason.
bool ReadOggFrames(OggVorbis_File& file, PlatformAudioSample& sample, std::string& error)
{
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0 || info->rate > long(kMaxRate))
    {
        error = "unsupported channel count or sample rate";
        return false;
    }
    sample.m_channels = info->channels;
    sample.m_rate = int32_t(info->rate);
    int16_t buffer[4096];
    for (;;)
    {
        int section = 0;
        // The arguments ask for little-endian, 2-byte, signed samples. The answer counts bytes,
        // with 0 at the end of the stream and a negative number for an error.
        const long bytes = ov_read(&file, reinterpret_cast<char*>(buffer), int(sizeof(buffer)), 0, 2, 1, &section);
        if (bytes == 0)
            return true;
        if (bytes < 0)
        {
            error = bytes == OV_HOLE ? "a gap in the Ogg Vorbis stream" : "corrupt Ogg Vorbis stream";
            return false;
        }
        // A chained stream's later parts must keep the first part's format.
        info = ov_info(&file, -1);
        if (info == nullptr || info->channels != sample.m_channels || info->rate != sample.m_rate)
        {
            error = "the Ogg Vorbis stream changes its channel count or sample rate";
            return false;
        }
        const size_t count = size_t(bytes) / sizeof(int16_t);
        // count covers all channels, so 4096 bytes of stereo are 2048 values or 1024 frames.
        // Testing before the append keeps the vector from growing past the limit.
        if ((sample.m_data.size() + count) / size_t(sample.m_channels) > kMaxFrames)
        {
            error = "sound too long";
            return false;
        }
        for (size_t i = 0; i < count; ++i)
            sample.m_data.push_back(float(buffer[i]) / 32768.0f);
    }
}
}  // namespace

bool PlatformAudioDecode::DecodeWav(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error)
{
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF WAVE file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t offset = 12;
    while (offset + 8 <= size)
    {
        const uint8_t* chunk = bytes + offset;
        const uint32_t chunkSize = Read32(chunk + 4);
        // The loop condition leaves at least 8 bytes, so the subtraction cannot wrap. In a
        // 100-byte file with a chunk at 36, a size above 56 is refused.
        if (chunkSize > size - offset - 8)
        {
            error = "truncated chunk";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16)
            {
                error = "format chunk too short";
                return false;
            }
            format = Read16(chunk + 8);
            channels = Read16(chunk + 10);
            rate = Read32(chunk + 12);
            bits = Read16(chunk + 22);
            if (format == 0xFFFE && chunkSize >= 40)
                format = Read16(chunk + 32);  // the sub-format of an extensible header
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = chunkSize;
        }
        // An odd-sized chunk is followed by a pad byte: a size of 5 moves on by 14. If the pad is
        // missing at the end of the file, offset passes size by one and the loop simply ends.
        offset += 8 + size_t(chunkSize) + (chunkSize & 1u);
    }
    // Judged after the walk, so the two chunks may come in either order; of repeated ones the last
    // counts.
    if (!haveFormat || data == nullptr)
    {
        error = haveFormat ? "no data chunk" : "no format chunk";
        return false;
    }
    if (channels < 1 || channels > 2 || rate == 0 || rate > kMaxRate)
    {
        error = "unsupported channel count or sample rate";
        return false;
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;
    if (!pcm && !ieee)
    {
        error = "unsupported sample format";
        return false;
    }
    const size_t frameBytes = size_t(channels) * (bits / 8);
    // The format checks above rule out a divisor of 0. An incomplete last frame is dropped: 4002
    // bytes of 16-bit stereo give 1000 frames.
    const size_t frames = dataSize / frameBytes;
    if (frames > kMaxFrames)
    {
        error = "sound too long";
        return false;
    }
    PlatformAudioSample sample;
    sample.m_channels = channels;
    sample.m_rate = int32_t(rate);
    sample.m_data.resize(frames * channels);
    const uint8_t* p = data;
    for (float& value : sample.m_data)
    {
        // Each branch moves p by exactly one sample, so the loop stays within the frames counted
        // above. 8-bit samples are unsigned around 128: 0 gives -1.0 and 128 gives 0.0.
        if (ieee)
        {
            std::memcpy(&value, p, 4);
            p += 4;
        }
        else if (bits == 8)
            value = (float(*p++) - 128.0f) / 128.0f;
        else if (bits == 16)
        {
            value = float(int16_t(Read16(p))) / 32768.0f;
            p += 2;
        }
        else if (bits == 24)
        {
            // The three bytes go to the top of the word so that their sign lands in bit 31, and
            // the shift back spreads it. The bytes 00 00 80 become -8388608, which is -1.0.
            const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            value = float(v) / 8388608.0f;
            p += 3;
        }
        else
        {
            value = float(int32_t(Read32(p))) / 2147483648.0f;
            p += 4;
        }
    }
    out = std::move(sample);
    return true;
}

bool PlatformAudioDecode::DecodeOgg(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error)
{
    if (bytes == nullptr || size < 4 || std::memcmp(bytes, "OggS", 4) != 0)
    {
        error = "not an Ogg file";
        return false;
    }
    // No seeking: the whole file is wanted anyway, and reading straight
    // through is the path the library's own fuzzing covers.
    OggSource source;
    source.m_bytes = bytes;
    source.m_size = size;
    // Without a close callback the bytes stay the caller's. The library keeps the pointer to
    // source, which must therefore live as long as file.
    const ov_callbacks callbacks = {&ReadOgg, nullptr, nullptr, nullptr};
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
    {
        error = "corrupt Ogg Vorbis stream";
        return false;
    }
    PlatformAudioSample sample;
    const bool read = ReadOggFrames(file, sample, error);
    // Needed whether or not reading worked, as an opened file holds decoder memory.
    ov_clear(&file);
    if (read)
        out = std::move(sample);
    return read;
}

bool PlatformAudioDecode::Decode(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error)
{
    if (bytes != nullptr && size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
        return DecodeOgg(bytes, size, out, error);
    // Null, short and unknown input also goes this way, so DecodeWav supplies the reason for the
    // refusal.
    return DecodeWav(bytes, size, out, error);
}
