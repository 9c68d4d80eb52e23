#pragma once

// What the mixer's sources share: the fade envelopes, the shelving filter,
// the mixer's internal records (groups, sounds, voices, events) and the
// handle layout. Included only by PlatformMixer*.cpp.
#include "platform/audio/PlatformMixer.h"

#include "platform/audio/PlatformAudioMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PlatformMixerLocal
{
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kVoiceIndexBits = 8;
constexpr uint32_t kEventIndexBits = 12;
constexpr uint32_t kMaxEvents = 256;
// The room each event slot keeps for its parameters' values and each group
// slot for its name, made when the mixer is.
constexpr size_t kReservedEventParameters = 8;
constexpr size_t kReservedGroupName = 64;
constexpr float kMaxReverbDelaySeconds = 0.5f;

inline float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

inline bool IsFinite(float value) { return std::isfinite(value); }

// Clears a filter's memory once it holds no number: a block that overflowed
// (or any undefined sample) must not keep the filter silent for good.
inline void ResetIfUndefined(float* state, size_t count)
{
    if (!std::all_of(state, state + count, IsFinite))
        std::fill(state, state + count, 0.0f);
}

// An event description from a bank: every number in it must be finite.
inline bool IsDescriptionFinite(const PlatformMixer::EventDescription& description)
{
    if (!IsFinite(description.m_fadeOut))
        return false;
    for (const PlatformMixer::EventParameter& parameter : description.m_parameters)
    {
        if (!IsFinite(parameter.m_minimum) || !IsFinite(parameter.m_maximum) || !IsFinite(parameter.m_default))
            return false;
    }
    return true;
}

struct FadePoint
{
    uint64_t m_clock;
    float m_volume;
};

// The level of a list of fade points (in clock order) at a clock: 1 without
// points, the first point's level before it, the last one's after it, and a
// straight line between.
inline float FadeLevel(const FadePoint* fades, int32_t count, uint64_t clock)
{
    if (count == 0)
        return 1.0f;
    if (clock <= fades[0].m_clock)
        return fades[0].m_volume;
    for (int32_t i = 1; i < count; ++i)
    {
        if (clock <= fades[i].m_clock)
        {
            const FadePoint& a = fades[i - 1];
            const FadePoint& b = fades[i];
            const double t = double(clock - a.m_clock) / double(b.m_clock - a.m_clock);
            return float(a.m_volume + (b.m_volume - a.m_volume) * t);
        }
    }
    return fades[count - 1].m_volume;
}

// The level of the fade points at each of frames frames from clock on: fades
// follow their points frame by frame, so a fade ends on its frame whatever
// the mix block.
inline void FadeLevels(const FadePoint* fades, int32_t count, uint64_t clock, int32_t frames, float* levels)
{
    if (count == 0)
    {
        std::fill(levels, levels + frames, 1.0f);
        return;
    }
    for (int32_t f = 0; f < frames; ++f)
        levels[f] = FadeLevel(fades, count, clock + uint64_t(f));
}

// Inserts a point in clock order; a full list drops its oldest point.
inline void InsertFadePoint(FadePoint* fades, int32_t& count, int32_t capacity, uint64_t clock, float volume)
{
    if (count == capacity)
    {
        std::memmove(&fades[0], &fades[1], sizeof(fades[0]) * size_t(capacity - 1));
        --count;
    }
    int32_t at = count;
    while (at > 0 && fades[at - 1].m_clock > clock)
    {
        fades[at] = fades[at - 1];
        --at;
    }
    fades[at] = {clock, volume};
    ++count;
}

// A second-order shelving filter (the usual audio-cookbook form, slope 1).
struct Biquad
{
    float m_b0, m_b1, m_b2, m_a1, m_a2;

    static Biquad Shelf(bool high, float hz, float db, int32_t rate)
    {
        const double a = std::pow(10.0, double(db) / 40.0);
        const double w0 = 2.0 * double(kPi) * double(hz) / double(rate);
        const double cosine = std::cos(w0);
        const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
        const double root = 2.0 * std::sqrt(a) * alpha;
        const double sign = high ? -1.0 : 1.0;
        const double b0 = a * ((a + 1.0) - sign * (a - 1.0) * cosine + root);
        const double b1 = sign * 2.0 * a * ((a - 1.0) - sign * (a + 1.0) * cosine);
        const double b2 = a * ((a + 1.0) - sign * (a - 1.0) * cosine - root);
        const double a0 = (a + 1.0) + sign * (a - 1.0) * cosine + root;
        const double a1 = -sign * 2.0 * ((a - 1.0) + sign * (a + 1.0) * cosine);
        const double a2 = (a + 1.0) + sign * (a - 1.0) * cosine - root;
        return {float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
    }
    // state: x1, x2, y1, y2.
    float Run(float* state, float x) const
    {
        const float y = m_b0 * x + m_b1 * state[0] + m_b2 * state[1] - m_a1 * state[2] - m_a2 * state[3];
        state[1] = state[0];
        state[0] = x;
        state[3] = state[2];
        state[2] = y;
        return y;
    }
};
constexpr float kEqLowCrossover = 400.0f;
constexpr float kEqHighCrossover = 4000.0f;
}  // namespace PlatformMixerLocal

struct PlatformMixer::Group
{
    std::string m_name;
    int32_t m_parent = -1;
    bool m_used = true;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_hasLowPass = false;
    bool m_lowPassBypass = true;
    float m_cutoff = 5000.0f;
    float m_lowPassState[2] = {0.0f, 0.0f};
    bool m_hasReverb = false;
    bool m_reverbBypass = true;
    float m_reverb[kReverbParameterCount] = {};
    float m_pan = 0.0f;
    float m_pitch = 1.0f;
    PlatformMixerLocal::FadePoint m_fades[kMaxFadePoints] = {};
    int32_t m_fadeCount = 0;
    bool m_hasEq = false;
    bool m_eqBypass = true;
    float m_eqGain[3] = {0.0f, 0.0f, 0.0f};
    // Per side, the low shelf's and the high shelf's x1, x2, y1, y2.
    float m_eqState[2][8] = {};
    bool m_hasPan = false;
    bool m_panBypass = true;
    int32_t m_panMode = 0;
    float m_panPosition = 0.0f;
    PlatformAudioBuffer m_delay;
    size_t m_delayPos = 0;
    std::vector<float> m_buffer;
    // Filled per block.
    bool m_effectivePaused = false;
    float m_effectivePitch = 1.0f;
    int32_t m_depth = 0;
};

struct PlatformMixer::Sound
{
    // Format only: the decoded frames move into m_frames, which the audio
    // allocator holds.
    PlatformAudioSample m_sample;
    PlatformAudioBuffer m_frames;
    bool m_stream = false;
    StreamRead m_read = nullptr;
    void* m_user = nullptr;
    uint32_t m_decodeBytes = 0;
    std::vector<uint8_t> m_raw;
    PlatformAudioBuffer m_streamFrames;
    size_t m_streamCount = 0;
};

struct PlatformMixer::Voice
{
    bool m_active = false;
    bool m_ended = false;
    uint32_t m_generation = 0;
    uint32_t m_sound = kInvalid;
    int32_t m_group = kMasterGroup;
    float m_volume = 1.0f;
    float m_pan = 0.0f;
    float m_pitch = 1.0f;
    bool m_loop = false;
    bool m_paused = false;
    double m_position = 0.0;
    PlatformMixerLocal::FadePoint m_fades[kMaxFadePoints] = {};
    int32_t m_fadeCount = 0;
    uint64_t m_stopAt = UINT64_MAX;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    uint32_t m_event = kInvalid;

    uint32_t Handle(uint32_t index) const { return index | (m_generation << PlatformMixerLocal::kVoiceIndexBits); }
    float FadeAt(uint64_t clock) const { return PlatformMixerLocal::FadeLevel(m_fades, m_fadeCount, clock); }
    // Started events wait for their started callback before they sound.
    bool m_waitStart = false;
};

struct PlatformMixer::Event
{
    bool m_active = false;
    uint32_t m_generation = 0;
    uint32_t m_description = kInvalid;
    int32_t m_state = kStateStopped;
    bool m_started = false;
    bool m_released = false;
    bool m_keyedOff = false;
    int32_t m_group = -1;
    uint32_t m_voice = kInvalid;
    float m_volume = 1.0f;
    bool m_paused = false;
    std::vector<float> m_values;
    Callback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    void* m_userData = nullptr;

    uint32_t Handle(uint32_t index) const { return index | (m_generation << PlatformMixerLocal::kEventIndexBits); }
};

struct PlatformMixer::Pending
{
    Callback m_callback;
    void* m_user;
    uint32_t m_handle;
    int32_t m_type;
};
