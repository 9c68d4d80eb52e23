#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded sound: interleaved float frames of 1 or 2 channels.
struct PlatformAudioSample
{
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    std::vector<float> m_data;

    size_t GetFrameCount() const { return m_channels > 0 ? m_data.size() / size_t(m_channels) : 0; }
};

// Sound files of the game: RIFF WAV (PCM 8/16/24/32-bit or 32-bit float, 1
// or 2 channels) by our own reader and Ogg Vorbis (1 or 2 channels) through
// libvorbisfile. Bytes come from outside (resource files), so every size is
// checked; a refusal leaves out untouched and says why.
namespace PlatformAudioDecode
{
bool DecodeWav(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error);
bool DecodeOgg(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error);
// Chooses by the file's magic.
bool Decode(const uint8_t* bytes, size_t size, PlatformAudioSample& out, std::string& error);
}  // namespace PlatformAudioDecode
