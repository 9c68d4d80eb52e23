#include "platform/online/PlatformOnlineVoice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace PlatformOnlineVoiceDetail
{
// The standard step table of 4-bit adaptive differential PCM.
constexpr int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexChange[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct AdpcmState
{
    int32_t predictor = 0;
    int32_t index = 0;
};

uint8_t EncodeSample(AdpcmState& state, int32_t sample)
{
    const int32_t step = kSteps[state.index];
    int32_t diff = sample - state.predictor;
    uint8_t code = 0;
    if (diff < 0)
    {
        code = 8;
        diff = -diff;
    }
    int32_t delta = step >> 3;
    if (diff >= step)
    {
        code |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= step >> 1)
    {
        code |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= step >> 2)
    {
        code |= 1;
        delta += step >> 2;
    }
    state.predictor = std::clamp(state.predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    state.index = std::clamp(state.index + kIndexChange[code], 0, 88);
    return code;
}

int16_t DecodeSample(AdpcmState& state, uint8_t code)
{
    const int32_t step = kSteps[state.index];
    int32_t delta = step >> 3;
    if (code & 4)
        delta += step;
    if (code & 2)
        delta += step >> 1;
    if (code & 1)
        delta += step >> 2;
    state.predictor = std::clamp(state.predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    state.index = std::clamp(state.index + kIndexChange[code], 0, 88);
    return int16_t(state.predictor);
}

uint32_t EncodedSize(uint8_t codec, uint32_t count)
{
    if (count == 0)
        return 0;
    if (codec == PlatformOnlineVoice::kCodecRaw)
        return PlatformOnlineVoice::kChunkHeaderSize + 2 * count;
    return PlatformOnlineVoice::kChunkHeaderSize + PlatformOnlineVoice::kAdpcmHeaderSize + count / 2;
}

// Captured samples waiting for GetVoice: one second at most, oldest dropped.
constexpr uint32_t kCaptureCapacity = PlatformOnlineVoice::kSampleRate;
int16_t g_captured[kCaptureCapacity];
uint32_t g_capturedCount = 0;
bool g_recording = false;
uint8_t g_codec = PlatformOnlineVoice::kCodecAdpcm;
PlatformOnlineVoice::CaptureSource g_source = nullptr;
void* g_sourceData = nullptr;
SDL_AudioDeviceID g_device = 0;
bool g_sdlAudioStarted = false;

void OpenDevice()
{
    if (g_device != 0 || g_source != nullptr)
        return;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return;
        g_sdlAudioStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = int(PlatformOnlineVoice::kSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 256;
    SDL_AudioSpec have{};
    g_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (g_device != 0)
        SDL_PauseAudioDevice(g_device, 0);
}

void CloseDevice()
{
    if (g_device != 0)
        SDL_CloseAudioDevice(g_device);
    g_device = 0;
    if (g_sdlAudioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudioStarted = false;
}

void Keep(const int16_t* samples, uint32_t count)
{
    if (count >= kCaptureCapacity)
    {
        samples += count - kCaptureCapacity;
        count = kCaptureCapacity;
    }
    if (g_capturedCount + count > kCaptureCapacity)
    {
        const uint32_t drop = g_capturedCount + count - kCaptureCapacity;
        std::memmove(g_captured, g_captured + drop, (g_capturedCount - drop) * sizeof(int16_t));
        g_capturedCount -= drop;
    }
    std::memcpy(g_captured + g_capturedCount, samples, count * sizeof(int16_t));
    g_capturedCount += count;
}

// Moves what the device or the source captured into the buffer.
void Pull()
{
    if (!g_recording)
        return;
    int16_t block[1024];
    for (int round = 0; round < 16; ++round)
    {
        uint32_t got = 0;
        if (g_source)
            got = std::min<uint32_t>(g_source(g_sourceData, block, 1024), 1024);
        else if (g_device != 0)
            got = SDL_DequeueAudio(g_device, block, sizeof(block)) / sizeof(int16_t);
        if (got == 0)
            return;
        Keep(block, got);
    }
}
}  // namespace PlatformOnlineVoiceDetail

using namespace PlatformOnlineVoiceDetail;

void PlatformOnlineVoice::SetCaptureSource(CaptureSource source, void* userData)
{
    g_source = source;
    g_sourceData = userData;
    if (source)
        CloseDevice();
}

void PlatformOnlineVoice::SetCodec(uint8_t codec) { g_codec = codec == kCodecRaw ? kCodecRaw : kCodecAdpcm; }

void PlatformOnlineVoice::StartRecording()
{
    g_recording = true;
    g_capturedCount = 0;
    OpenDevice();
}

void PlatformOnlineVoice::StopRecording()
{
    g_recording = false;
    g_capturedCount = 0;
    CloseDevice();
}

bool PlatformOnlineVoice::IsRecording() { return g_recording; }

int32_t PlatformOnlineVoice::GetAvailableVoice(uint32_t* outBytes)
{
    if (outBytes)
        *outBytes = 0;
    if (!g_recording)
        return kVoiceNotRecording;
    Pull();
    if (g_capturedCount == 0)
        return kVoiceNoData;
    if (outBytes)
        *outBytes = EncodedSize(g_codec, g_capturedCount);
    return kVoiceOK;
}

uint32_t PlatformOnlineVoice::Encode(uint8_t codec, const int16_t* samples, uint32_t count, uint8_t* dest,
                                     uint32_t capacity)
{
    if (count == 0 || count > kMaxChunkSamples || samples == nullptr || dest == nullptr)
        return 0;
    const uint32_t size = EncodedSize(codec, count);
    if (size > capacity)
        return 0;
    dest[0] = codec;
    dest[1] = uint8_t(count);
    dest[2] = uint8_t(count >> 8);
    uint8_t* out = dest + kChunkHeaderSize;
    if (codec == kCodecRaw)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            out[2 * i] = uint8_t(uint16_t(samples[i]));
            out[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
        return size;
    }
    // The first sample travels whole; the others as codes, two a byte.
    AdpcmState state;
    state.predictor = samples[0];
    out[0] = uint8_t(uint16_t(samples[0]));
    out[1] = uint8_t(uint16_t(samples[0]) >> 8);
    out[2] = 0;
    uint8_t* codes = out + kAdpcmHeaderSize;
    for (uint32_t i = 1; i < count; ++i)
    {
        const uint8_t code = EncodeSample(state, samples[i]);
        const uint32_t slot = i - 1;
        if ((slot & 1) == 0)
            codes[slot / 2] = code;
        else
            codes[slot / 2] |= uint8_t(code << 4);
    }
    return size;
}

int32_t PlatformOnlineVoice::GetVoice(uint8_t* dest, uint32_t capacity, uint32_t* outWritten)
{
    if (outWritten)
        *outWritten = 0;
    if (!g_recording)
        return kVoiceNotRecording;
    Pull();
    if (g_capturedCount == 0)
        return kVoiceNoData;
    // As many of the oldest samples as fit.
    uint32_t count = std::min(g_capturedCount, kMaxChunkSamples);
    while (count > 0 && EncodedSize(g_codec, count) > capacity)
        count = g_codec == kCodecRaw ? (capacity > kChunkHeaderSize ? (capacity - kChunkHeaderSize) / 2 : 0)
                                     : (capacity > kChunkHeaderSize + kAdpcmHeaderSize
                                            ? std::min(count - 1, (capacity - kChunkHeaderSize - kAdpcmHeaderSize) * 2)
                                            : 0);
    if (count == 0)
        return kVoiceBufferTooSmall;
    const uint32_t written = Encode(g_codec, g_captured, count, dest, capacity);
    if (written == 0)
        return kVoiceBufferTooSmall;
    std::memmove(g_captured, g_captured + count, (g_capturedCount - count) * sizeof(int16_t));
    g_capturedCount -= count;
    if (outWritten)
        *outWritten = written;
    return kVoiceOK;
}

int32_t PlatformOnlineVoice::DecompressVoice(const uint8_t* chunk, uint32_t size, uint8_t* dest, uint32_t capacity,
                                             uint32_t* outWritten)
{
    if (outWritten)
        *outWritten = 0;
    if (chunk == nullptr || dest == nullptr || size < kChunkHeaderSize)
        return kVoiceDataCorrupted;
    const uint8_t codec = chunk[0];
    const uint32_t count = uint32_t(chunk[1]) | (uint32_t(chunk[2]) << 8);
    if ((codec != kCodecRaw && codec != kCodecAdpcm) || count == 0 || count > kMaxChunkSamples ||
        EncodedSize(codec, count) != size)
        return kVoiceDataCorrupted;
    if (uint64_t(count) * 2 > capacity)
        return kVoiceBufferTooSmall;
    const uint8_t* in = chunk + kChunkHeaderSize;
    if (codec == kCodecRaw)
        std::memcpy(dest, in, count * 2);
    else
    {
        AdpcmState state;
        state.predictor = int16_t(uint16_t(in[0] | (in[1] << 8)));
        state.index = in[2];
        if (state.index > 88)
            return kVoiceDataCorrupted;
        const uint8_t* codes = in + kAdpcmHeaderSize;
        auto put = [dest](uint32_t i, int16_t sample)
        {
            dest[2 * i] = uint8_t(uint16_t(sample));
            dest[2 * i + 1] = uint8_t(uint16_t(sample) >> 8);
        };
        put(0, int16_t(state.predictor));
        for (uint32_t i = 1; i < count; ++i)
        {
            const uint32_t slot = i - 1;
            const uint8_t code = (slot & 1) == 0 ? (codes[slot / 2] & 0x0F) : (codes[slot / 2] >> 4);
            put(i, DecodeSample(state, code));
        }
    }
    if (outWritten)
        *outWritten = count * 2;
    return kVoiceOK;
}

void PlatformOnlineVoice::Reset()
{
    StopRecording();
    g_source = nullptr;
    g_sourceData = nullptr;
    g_codec = kCodecAdpcm;
}
