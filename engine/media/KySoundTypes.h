#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// Sound ids: bits 0-23 the asset's pool index (0xFFFFFF no sound), bits 24-26
// the default channel, bit 27 an event, bit 28 streamed, bit 29 a voice-chat channel.
inline constexpr uint32_t kNoSound = 0x00FFFFFFu;
inline constexpr uint32_t kSoundIndexMask = 0x00FFFFFFu;
inline constexpr uint32_t kSoundEventBit = 0x08000000u;
inline constexpr uint32_t kSoundStreamBit = 0x10000000u;
inline constexpr uint32_t kSoundVoiceBit = 0x20000000u;

inline bool KyIsNoSound(uint32_t id) { return (id & kSoundIndexMask) == kNoSound; }
inline int32_t KySoundChannel(uint32_t id) { return int32_t((id >> 24) & 7u); }

// Audio channels: 0 "sfx", 1 "music", 2 "dialog", 3 "ui", 4 "voicechat",
// 5 "narrator", 6 "video", 7 "engine7".
inline constexpr int32_t kAudioChannelCount = 8;

// A playing sound: a slot of the 32-slot table and the serial of the start.
struct KySoundPlayHandle
{
    int32_t m_slot = -1;
    int32_t m_serial = -1;

    bool IsEmpty() const { return m_slot == -1; }
    bool operator==(const KySoundPlayHandle&) const = default;
};

// How a sound starts.
struct KySoundParams
{
    float m_volume = 1.0f;
    float m_pan = 0.0f;
    bool m_loop = false;
    int32_t m_channel = -1;
    float m_fadeIn = 0.0f;
    float m_pitch = 1.0f;
    int32_t m_reverbPreset = 0;
    float m_reverbMix = 0.0f;
    // Kept in the manager's list of playing sounds (as loops and events are),
    // so that StopAllSounds stops it and its handle is followed until it ends.
    bool m_managed = false;
};

struct KyAudioDriverInfo
{
    KyStringFixed<64> m_name;
    KyStringFixed<64> m_guid;
};
