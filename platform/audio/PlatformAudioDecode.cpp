#include "platform/audio/PlatformAudioDecode.h"

#include <cstring>

#include "platform/audio/PlatformStbVorbis.h"

namespace
{
constexpr uint32_t kMaxRate = 384000;
// No single sound of the game comes near this; a larger claim is a corrupt header.
constexpr size_t kMaxFrames = size_t(1) << 28;

uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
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
        offset += 8 + size_t(chunkSize) + (chunkSize & 1u);
    }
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
    if (bytes == nullptr || size < 4 || std::memcmp(bytes, "OggS", 4) != 0 || size > size_t(0x7FFFFFFF))
    {
        error = "not an Ogg file";
        return false;
    }
    int channels = 0;
    int rate = 0;
    short* decoded = nullptr;
    const int frames = PlatformStbVorbis::DecodeMemory(bytes, int(size), &channels, &rate, &decoded);
    if (frames < 0 || decoded == nullptr)
    {
        error = "corrupt Ogg Vorbis stream";
        return false;
    }
    if (channels < 1 || channels > 2 || rate <= 0 || uint32_t(rate) > kMaxRate)
    {
        PlatformStbVorbis::Free(decoded);
        error = "unsupported channel count or sample rate";
        return false;
    }
    PlatformAudioSample sample;
    sample.m_channels = channels;
    sample.m_rate = rate;
    sample.m_data.resize(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < sample.m_data.size(); ++i)
        sample.m_data[i] = float(decoded[i]) / 32768.0f;
    PlatformStbVorbis::Free(decoded);
    out = std::move(sample);
    return true;
}

bool PlatformAudioDecode::Decode(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error)
{
    if (bytes != nullptr && size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
        return DecodeOgg(bytes, size, out, error);
    return DecodeWav(bytes, size, out, error);
}
