#pragma once

#include <cstdint>

// Voice on the online platform: the local user's microphone captured through
// SDL2 (or a source that tests install) as 16-bit mono samples at
// kSampleRate, and the voice codec of the project: a chunk is one codec byte,
// a 16-bit sample count and the payload, either raw PCM or 4-bit adaptive
// differential PCM (a 16-bit first sample, a step index, then two samples a
// byte). Decoding checks every size before it reads. Game thread only.
namespace PlatformOnlineVoice
{
constexpr uint32_t kSampleRate = 11000;
constexpr uint8_t kCodecRaw = 0;
constexpr uint8_t kCodecAdpcm = 1;
constexpr uint32_t kChunkHeaderSize = 3;
constexpr uint32_t kAdpcmHeaderSize = 3;
// Most samples one chunk may claim (one second).
constexpr uint32_t kMaxChunkSamples = kSampleRate;

// Results of GetAvailableVoice, GetVoice and DecompressVoice.
constexpr int32_t kVoiceOK = 0;
constexpr int32_t kVoiceNotRecording = 2;
constexpr int32_t kVoiceNoData = 3;
constexpr int32_t kVoiceBufferTooSmall = 4;
constexpr int32_t kVoiceDataCorrupted = 5;

// Where captured samples come from instead of the microphone: writes up to
// capacity samples and answers how many.
using CaptureSource = uint32_t (*)(void* userData, int16_t* out, uint32_t capacity);
void SetCaptureSource(CaptureSource source, void* userData);
// Chooses the codec of GetVoice (kCodecAdpcm unless set).
void SetCodec(uint8_t codec);

void StartRecording();
void StopRecording();
bool IsRecording();
// Takes what was captured so far; outBytes: the compressed size it makes.
int32_t GetAvailableVoice(uint32_t* outBytes);
// Compresses the captured samples into dest (as many as fit).
int32_t GetVoice(uint8_t* dest, uint32_t capacity, uint32_t* outWritten);
// Decodes a chunk of exactly size bytes into dest (16-bit samples, bytes).
int32_t DecompressVoice(const uint8_t* chunk, uint32_t size, uint8_t* dest, uint32_t capacity,
                        uint32_t* outWritten);

// The codec alone (benchmarks and tests): encoded size, or 0 when dest is too small.
uint32_t Encode(uint8_t codec, const int16_t* samples, uint32_t count, uint8_t* dest, uint32_t capacity);
// Forgets the capture source, closes the device and empties the buffer.
void Reset();
}  // namespace PlatformOnlineVoice
