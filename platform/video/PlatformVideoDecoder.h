#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PlatformMixer;

// One open video, decoded with FFmpeg's libraries: the first picture stream
// into BGRA pictures (rows of width x 4 bytes: B, G, R, A) one frame at a
// time, and the first sound stream, resampled to 16-bit stereo, into a stream
// of the software mixer on the group the caller names.
//
// Frames are numbered from 1. The current frame is the one the next
// DecodeFrame decodes and the one whose time Wait compares with the play
// clock; NextFrame moves on, and after the last frame goes back to the first.
// The play clock is advanced by the caller (AdvanceClock) and stands still
// while paused, so playback follows the game's frame time.
//
// The bytes are outside input: a file that is not a video, has no picture
// stream or no frames is refused by Open with a reason in GetError; a damaged
// frame makes DecodeFrame answer false and leaves the previous picture.
//
// Game thread only, except the mixer's stream hook, which reads the sound
// queue under a lock of its own.
class PlatformVideoDecoder
{
public:
    PlatformVideoDecoder();
    ~PlatformVideoDecoder();
    PlatformVideoDecoder(const PlatformVideoDecoder&) = delete;
    PlatformVideoDecoder& operator=(const PlatformVideoDecoder&) = delete;

    // The video lying in bytes [offset, offset + size) of the file at path;
    // size 0 reads to the end of the file.
    bool OpenFile(const char* path, uint64_t offset, uint64_t size);
    // A video held in memory (copied).
    bool OpenMemory(const uint8_t* bytes, size_t size);
    void Close();
    bool IsOpen() const;
    const std::string& GetError() const { return m_error; }

    uint32_t GetFrameCount() const { return m_frameCount; }
    uint32_t GetFrameNum() const { return m_frameNum; }
    // The frame rate as a fraction.
    uint32_t GetFrameRate() const { return m_rateNum; }
    uint32_t GetFrameRateDiv() const { return m_rateDen; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    int32_t GetSoundTrackCount() const { return m_soundIndex >= 0 ? 1 : 0; }

    // Decodes the current frame into the picture. A frame already decoded is
    // kept as it is. False for a damaged frame (the previous picture stays).
    bool DecodeFrame();
    const uint8_t* GetPicture() const { return m_picture.get(); }
    // Frames decoded since the video was opened (rewinds included).
    uint64_t GetDecodedFrameTotal() const { return m_decodedTotal; }

    void NextFrame();
    // True while the current frame's time has not come yet.
    bool Wait() const;
    // True when the clock has passed the next frame's time as well (playback
    // is late); never for the last frame, so the end is always reached.
    bool ShouldSkip() const;
    void AdvanceClock(float seconds);
    void Pause(bool on);
    bool IsPaused() const { return m_paused; }

    // Plays the sound track through a stream of the mixer on group. False
    // when the video has no sound or the mixer refuses the stream.
    bool StartSound(PlatformMixer* mixer, int32_t group);
    void SetVolume(float volume);
    float GetVolume() const { return m_volume; }
    // Off silences the sound for good (the held last frame of a video).
    void SetSoundOn(bool on);
    bool IsSoundOn() const { return m_soundOn; }
    uint32_t GetSoundVoice() const { return m_voice; }

private:
    struct Source;
    struct Codec;
    struct SoundQueue;

    bool Open();
    bool OpenContainer();
    void CloseContainer();
    bool ReadPicture();
    void DecodeSound(const void* packet);
    void StopSound();
    void ApplyVolume();
    double FrameSeconds() const;
    static void ReadSound(void* user, uint32_t sound, uint8_t* destination, uint32_t bytes);

    std::unique_ptr<Source> m_source;
    std::unique_ptr<Codec> m_codec;
    std::unique_ptr<SoundQueue> m_sound;
    std::unique_ptr<uint8_t[]> m_picture;
    std::string m_error;
    uint32_t m_frameCount = 0;
    uint32_t m_frameNum = 1;
    // Frames of the current pass through the file that have been decoded.
    uint32_t m_decoded = 0;
    uint64_t m_decodedTotal = 0;
    uint32_t m_rateNum = 0;
    uint32_t m_rateDen = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_videoIndex = -1;
    int32_t m_soundIndex = -1;
    double m_clock = 0.0;
    bool m_paused = false;
    bool m_flushed = false;
    PlatformMixer* m_mixer = nullptr;
    uint32_t m_soundId = 0xFFFFFFFFu;
    uint32_t m_voice = 0xFFFFFFFFu;
    float m_volume = 1.0f;
    bool m_soundOn = true;
};
