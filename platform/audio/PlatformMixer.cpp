#include "platform/audio/PlatformMixer.h"

#include "platform/audio/PlatformAudioMemory.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kVoiceIndexBits = 8;
constexpr uint32_t kEventIndexBits = 12;
constexpr uint32_t kMaxEvents = 256;
constexpr float kMaxReverbDelaySeconds = 0.5f;

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

bool IsFinite(float value) { return std::isfinite(value); }

// Clears a filter's memory once it holds no number: a block that overflowed
// (or any undefined sample) must not keep the filter silent for good.
void ResetIfUndefined(float* state, size_t count)
{
    if (!std::all_of(state, state + count, IsFinite))
        std::fill(state, state + count, 0.0f);
}

// An event description from a bank: every number in it must be finite.
bool IsDescriptionFinite(const PlatformMixer::EventDescription& description)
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
float FadeLevel(const FadePoint* fades, int32_t count, uint64_t clock)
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
void FadeLevels(const FadePoint* fades, int32_t count, uint64_t clock, int32_t frames, float* levels)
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
void InsertFadePoint(FadePoint* fades, int32_t& count, int32_t capacity, uint64_t clock, float volume)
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
}  // namespace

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
    FadePoint m_fades[kMaxFadePoints] = {};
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
    FadePoint m_fades[kMaxFadePoints] = {};
    int32_t m_fadeCount = 0;
    uint64_t m_stopAt = UINT64_MAX;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    uint32_t m_event = kInvalid;

    uint32_t Handle(uint32_t index) const { return index | (m_generation << kVoiceIndexBits); }
    float FadeAt(uint64_t clock) const { return FadeLevel(m_fades, m_fadeCount, clock); }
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

    uint32_t Handle(uint32_t index) const { return index | (m_generation << kEventIndexBits); }
};

struct PlatformMixer::Pending
{
    Callback m_callback;
    void* m_user;
    uint32_t m_handle;
    int32_t m_type;
};

PlatformMixer::PlatformMixer(int32_t rate, int32_t blockFrames)
    : m_rate(rate > 0 ? rate : 48000), m_blockFrames(blockFrames > 0 ? blockFrames : 512)
{
    m_voices.resize(kMaxVoices);
    // An ending and a stop for every voice, and a start for every event that waits, before an update.
    m_pending.reserve(4 * kMaxVoices);
    m_delivering.reserve(4 * kMaxVoices);
    m_groups.reserve(kMaxVoices);
    m_fadeLevels.resize(size_t(m_blockFrames));
    CreateGroup("master", -1);
}

PlatformMixer::~PlatformMixer() { CloseDevice(); }

PlatformMixer::Guard::Guard(const PlatformMixer& mixer) : m_mixer(mixer)
{
    if (mixer.m_lock.try_lock())
        return;
    // Counted before the wait, so that a watcher sees the stall while it lasts.
    mixer.m_stallCount.fetch_add(1);
    const auto start = std::chrono::steady_clock::now();
    mixer.m_lock.lock();
    const auto waited = std::chrono::steady_clock::now() - start;
    mixer.m_stallNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count());
}

PlatformMixer::Guard::~Guard() { m_mixer.m_lock.unlock(); }

void PlatformMixer::GetBufferUsage(int32_t& stallCount, double& stallSeconds) const
{
    stallCount = m_stallCount.load();
    stallSeconds = double(m_stallNanoseconds.load()) / 1e9;
}

void PlatformMixer::ResetBufferUsage()
{
    m_stallCount.store(0);
    m_stallNanoseconds.store(0);
}

bool PlatformMixer::SetSoftwareChannels(int32_t count)
{
    if (count < 1 || count > kMaxVoices)
        return false;
    Guard lock(*this);
    m_softwareChannels = count;
    return true;
}

int32_t PlatformMixer::GetSoftwareChannels() const
{
    Guard lock(*this);
    return m_softwareChannels;
}

// Device

bool PlatformMixer::OpenDevice(std::string& error)
{
    if (m_device != 0)
        return true;
    if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = m_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = uint16_t(m_blockFrames);
    wanted.callback = &PlatformMixer::DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained = {};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0)
    {
        error = SDL_GetError();
        return false;
    }
    m_device = device;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void PlatformMixer::CloseDevice()
{
    if (m_device != 0)
    {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
}

int32_t PlatformMixer::GetDeviceCount()
{
    if ((SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) == 0)
        return 0;
    const int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}

std::string PlatformMixer::GetDeviceName(int32_t index)
{
    const char* name = SDL_GetAudioDeviceName(index, 0);
    return name ? name : "";
}

std::string PlatformMixer::GetDriverName()
{
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void PlatformMixer::DeviceCallback(void* self, uint8_t* stream, int bytes)
{
    static_cast<PlatformMixer*>(self)->Mix(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * 2));
}

uint64_t PlatformMixer::GetClock() const
{
    Guard lock(*this);
    return m_clock;
}

// Mixing

void PlatformMixer::Mix(float* out, int32_t frames)
{
    Guard lock(*this);
    while (frames > 0)
    {
        const int32_t block = std::min(frames, m_blockFrames);
        MixBlock(out, block);
        out += size_t(block) * 2;
        frames -= block;
    }
}

void PlatformMixer::MixBlock(float* out, int32_t frames)
{
    const size_t samples = size_t(frames) * 2;
    // Depth and pause of every group, then children before their parents.
    m_order.clear();
    for (size_t g = 0; g < m_groups.size(); ++g)
    {
        Group& group = *m_groups[g];
        if (!group.m_used)
            continue;
        group.m_depth = 0;
        group.m_effectivePaused = group.m_paused;
        group.m_effectivePitch = group.m_pitch;
        for (int32_t p = group.m_parent; p >= 0 && group.m_depth < 64; p = m_groups[size_t(p)]->m_parent)
        {
            ++group.m_depth;
            group.m_effectivePaused = group.m_effectivePaused || m_groups[size_t(p)]->m_paused;
            group.m_effectivePitch *= m_groups[size_t(p)]->m_pitch;
        }
        std::fill(group.m_buffer.begin(), group.m_buffer.begin() + ptrdiff_t(samples), 0.0f);
        m_order.push_back(int32_t(g));
    }
    // Deepest first, groups of one depth in index order. The index breaks ties
    // so that the sort needs no buffer (a stable sort allocates one per block).
    std::sort(m_order.begin(), m_order.end(), [this](int32_t a, int32_t b) {
        const int32_t depthA = m_groups[size_t(a)]->m_depth;
        const int32_t depthB = m_groups[size_t(b)]->m_depth;
        return depthA != depthB ? depthA > depthB : a < b;
    });

    for (uint32_t i = 0; i < m_voices.size(); ++i)
    {
        Voice& voice = m_voices[i];
        if (!voice.m_active || voice.m_ended || voice.m_paused || voice.m_waitStart)
            continue;
        Group* group = GetGroup(voice.m_group);
        if (group == nullptr)
            group = m_groups[kMasterGroup].get();
        if (group->m_effectivePaused)
            continue;
        if (voice.m_stopAt <= m_clock)
        {
            EndVoiceLocked(i, true);
            continue;
        }
        if (!MixVoice(voice, group->m_buffer.data(), frames, group->m_effectivePitch))
            EndVoiceLocked(i, false);
    }

    std::fill(out, out + samples, 0.0f);
    for (int32_t index : m_order)
    {
        Group& group = *m_groups[size_t(index)];
        float* buffer = group.m_buffer.data();
        if (group.m_hasLowPass && !group.m_lowPassBypass)
        {
            const float a = 1.0f - std::exp(-2.0f * kPi * std::max(group.m_cutoff, 1.0f) / float(m_rate));
            for (int32_t f = 0; f < frames; ++f)
            {
                for (int32_t c = 0; c < 2; ++c)
                {
                    float& y = group.m_lowPassState[c];
                    y += a * (buffer[f * 2 + c] - y);
                    buffer[f * 2 + c] = y;
                }
            }
            ResetIfUndefined(group.m_lowPassState, 2);
        }
        if (group.m_hasReverb && !group.m_reverbBypass && !group.m_delay.Empty())
        {
            const float decayMs = std::max(group.m_reverb[0], 1.0f);
            const float delayMs = std::clamp(group.m_reverb[1] + group.m_reverb[2], 1.0f, kMaxReverbDelaySeconds * 1000.0f);
            const size_t delayFrames = std::max<size_t>(1, size_t(delayMs * float(m_rate) / 1000.0f));
            const float feedback = std::pow(10.0f, -3.0f * delayMs / decayMs);
            const float wet = DbToGain(group.m_reverb[11]);
            const float dry = DbToGain(group.m_reverb[12]);
            const size_t length = group.m_delay.Size() / 2;
            bool defined = true;
            for (int32_t f = 0; f < frames; ++f)
            {
                const size_t read = (group.m_delayPos + length - delayFrames) % length;
                for (int32_t c = 0; c < 2; ++c)
                {
                    const float in = buffer[f * 2 + c];
                    const float delayed = group.m_delay[read * 2 + size_t(c)];
                    const float fed = in + feedback * delayed;
                    defined = defined && IsFinite(fed);
                    group.m_delay[group.m_delayPos * 2 + size_t(c)] = fed;
                    buffer[f * 2 + c] = dry * in + wet * delayed;
                }
                group.m_delayPos = (group.m_delayPos + 1) % length;
            }
            // What is fed back would stay in the delay line for good.
            if (!defined)
                std::fill(group.m_delay.Data(), group.m_delay.Data() + group.m_delay.Size(), 0.0f);
        }
        ApplyGroupEffects(group, buffer, frames);
        float* target = group.m_parent >= 0 && GetGroup(group.m_parent) ? GetGroup(group.m_parent)->m_buffer.data() : out;
        const float pan = std::clamp(group.m_pan, -1.0f, 1.0f);
        const float left = group.m_volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
        const float right = group.m_volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
        float* fade = m_fadeLevels.data();
        FadeLevels(group.m_fades, group.m_fadeCount, m_clock, frames, fade);
        for (int32_t f = 0; f < frames; ++f)
        {
            const float gain = fade[f];
            target[f * 2] += buffer[f * 2] * left * gain;
            target[f * 2 + 1] += buffer[f * 2 + 1] * right * gain;
        }
    }
    m_clock += uint64_t(frames);
}

void PlatformMixer::ApplyGroupEffects(Group& group, float* buffer, int32_t frames)
{
    if (group.m_hasPan && !group.m_panBypass)
    {
        const float position = std::clamp(group.m_panPosition / 100.0f, -1.0f, 1.0f);
        const float left = position > 0.0f ? 1.0f - position : 1.0f;
        const float right = position < 0.0f ? 1.0f + position : 1.0f;
        for (int32_t f = 0; f < frames; ++f)
        {
            float l = buffer[f * 2], r = buffer[f * 2 + 1];
            if (group.m_panMode == 0)
                l = r = 0.5f * (l + r);
            buffer[f * 2] = l * left;
            buffer[f * 2 + 1] = r * right;
        }
    }
    if (group.m_hasEq && !group.m_eqBypass)
    {
        // The middle band's gain over everything, a low shelf below the low
        // crossover and a high shelf above the high one carrying the other
        // bands' gains relative to it. All gains 0 dB leave the signal as it is.
        Biquad shelves[2] = {Biquad::Shelf(false, kEqLowCrossover, group.m_eqGain[0] - group.m_eqGain[1], m_rate),
                             Biquad::Shelf(true, kEqHighCrossover, group.m_eqGain[2] - group.m_eqGain[1], m_rate)};
        const float gain = DbToGain(group.m_eqGain[1]);
        for (int32_t f = 0; f < frames; ++f)
        {
            for (int32_t c = 0; c < 2; ++c)
            {
                float x = buffer[f * 2 + c];
                for (int32_t s = 0; s < 2; ++s)
                    x = shelves[s].Run(&group.m_eqState[c][s * 4], x);
                buffer[f * 2 + c] = x * gain;
            }
        }
        ResetIfUndefined(&group.m_eqState[0][0], 16);
    }
}

bool PlatformMixer::MixVoice(Voice& voice, float* target, int32_t frames, float pitchScale)
{
    if (voice.m_sound >= m_sounds.size() || !m_sounds[voice.m_sound])
        return false;
    Sound& sound = *m_sounds[voice.m_sound];
    const PlatformAudioSample& sample = sound.m_sample;
    const int32_t channels = sample.m_channels;
    const double step = double(sample.m_rate) / double(m_rate) * double(std::max(voice.m_pitch * pitchScale, 0.0f));
    const float pan = std::clamp(voice.m_pan, -1.0f, 1.0f);
    const float left = voice.m_volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = voice.m_volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
    float* fade = m_fadeLevels.data();
    FadeLevels(voice.m_fades, voice.m_fadeCount, m_clock, frames, fade);

    if (sound.m_stream)
    {
        for (int32_t f = 0; f < frames; ++f)
        {
            size_t index = size_t(voice.m_position);
            while (index >= sound.m_streamCount)
            {
                // Pull the next block of 16-bit samples from the stream's owner.
                voice.m_position -= double(sound.m_streamCount);
                std::fill(sound.m_raw.begin(), sound.m_raw.end(), uint8_t(0));
                if (sound.m_read != nullptr)
                    sound.m_read(sound.m_user, voice.m_sound, sound.m_raw.data(), uint32_t(sound.m_raw.size()));
                const size_t count = sound.m_raw.size() / 2;
                for (size_t s = 0; s < count; ++s)
                    sound.m_streamFrames[s] = float(int16_t(uint16_t(sound.m_raw[s * 2] | sound.m_raw[s * 2 + 1] << 8))) / 32768.0f;
                sound.m_streamCount = count / size_t(channels);
                if (voice.m_position < 0.0)
                    voice.m_position = 0.0;
                index = size_t(voice.m_position);
            }
            const float gain = fade[f];
            const float l = sound.m_streamFrames[index * size_t(channels)];
            const float r = channels == 2 ? sound.m_streamFrames[index * 2 + 1] : l;
            target[f * 2] += l * left * gain;
            target[f * 2 + 1] += r * right * gain;
            voice.m_position += step;
        }
        return true;
    }

    const size_t count = sound.m_frames.Size() / size_t(channels);
    if (count == 0)
        return false;
    const float* data = sound.m_frames.Data();
    for (int32_t f = 0; f < frames; ++f)
    {
        size_t index = size_t(voice.m_position);
        if (index >= count)
        {
            if (!voice.m_loop)
                return false;
            voice.m_position = std::fmod(voice.m_position, double(count));
            index = size_t(voice.m_position);
        }
        const float frac = float(voice.m_position - double(index));
        const size_t next = index + 1 < count ? index + 1 : (voice.m_loop ? 0 : index);
        float l, r;
        if (channels == 2)
        {
            l = data[index * 2] + (data[next * 2] - data[index * 2]) * frac;
            r = data[index * 2 + 1] + (data[next * 2 + 1] - data[index * 2 + 1]) * frac;
        }
        else
        {
            l = r = data[index] + (data[next] - data[index]) * frac;
        }
        const float gain = fade[f];
        target[f * 2] += l * left * gain;
        target[f * 2 + 1] += r * right * gain;
        voice.m_position += step;
    }
    if (!voice.m_loop && size_t(voice.m_position) >= count)
        return false;
    return true;
}

void PlatformMixer::EndVoiceLocked(uint32_t index, bool)
{
    Voice& voice = m_voices[index];
    if (!voice.m_active || voice.m_ended)
        return;
    // The slot is reused only after Update has told its owner.
    voice.m_ended = true;
    if (voice.m_callback != nullptr)
        m_pending.push_back({voice.m_callback, voice.m_user, voice.Handle(index), kCallbackEnded});
    if (voice.m_event != kInvalid)
    {
        Event* event = FindEvent(voice.m_event);
        if (event != nullptr && event->m_voice == voice.Handle(index))
        {
            event->m_state = kStateStopped;
            event->m_voice = kInvalid;
            if (event->m_callback != nullptr)
                m_pending.push_back({event->m_callback, event->m_callbackUser, voice.m_event, kCallbackStopped});
        }
    }
}

void PlatformMixer::Update()
{
    std::vector<Pending>& pending = m_delivering;
    pending.clear();
    {
        Guard lock(*this);
        pending.swap(m_pending);
        for (Voice& voice : m_voices)
        {
            if (voice.m_active && voice.m_ended)
            {
                voice.m_active = false;
                voice.m_ended = false;
                ++voice.m_generation;
            }
        }
        for (uint32_t i = 0; i < m_events.size(); ++i)
        {
            Event* event = m_events[i].get();
            if (event != nullptr && event->m_active && event->m_released && event->m_state == kStateStopped)
            {
                if (event->m_group > kMasterGroup)
                    ReleaseGroupLocked(event->m_group);
                event->m_active = false;
                event->m_group = -1;
                ++event->m_generation;
            }
        }
    }
    for (const Pending& p : pending)
    {
        if (p.m_callback != nullptr)
            p.m_callback(p.m_user, p.m_handle, p.m_type);
    }
    // Started events sound from here on, with what their callbacks set.
    Guard lock(*this);
    for (const Pending& p : pending)
    {
        if (p.m_type != kCallbackStarted)
            continue;
        const Event* event = FindEvent(p.m_handle);
        if (event == nullptr)
            continue;
        if (Voice* voice = FindVoice(event->m_voice))
            voice->m_waitStart = false;
    }
}

// Groups

PlatformMixer::Group* PlatformMixer::GetGroup(int32_t group)
{
    if (group < 0 || size_t(group) >= m_groups.size() || !m_groups[size_t(group)]->m_used)
        return nullptr;
    return m_groups[size_t(group)].get();
}

const PlatformMixer::Group* PlatformMixer::GetGroupConst(int32_t group) const
{
    if (group < 0 || size_t(group) >= m_groups.size() || !m_groups[size_t(group)]->m_used)
        return nullptr;
    return m_groups[size_t(group)].get();
}

int32_t PlatformMixer::CreateGroup(const char* name, int32_t parent)
{
    Guard lock(*this);
    if (!m_groups.empty() && GetGroup(parent) == nullptr)
        parent = kMasterGroup;
    size_t index = m_groups.size();
    for (size_t g = 1; g < m_groups.size(); ++g)
    {
        if (!m_groups[g]->m_used)
        {
            index = g;
            break;
        }
    }
    if (index == m_groups.size())
        m_groups.push_back(std::make_unique<Group>());
    // A released group's slot is set up afresh, its name and buffer keeping
    // their room: events make and release a group each.
    Group& group = *m_groups[index];
    std::string groupName = std::move(group.m_name);
    std::vector<float> buffer = std::move(group.m_buffer);
    group = Group();
    group.m_name = std::move(groupName);
    group.m_name.assign(name ? name : "");
    group.m_parent = m_groups.size() == 1 ? -1 : parent;
    group.m_buffer = std::move(buffer);
    group.m_buffer.assign(size_t(m_blockFrames) * 2, 0.0f);
    return int32_t(index);
}

void PlatformMixer::ReleaseGroupLocked(int32_t group)
{
    Group* target = GetGroup(group);
    if (target == nullptr || group == kMasterGroup)
        return;
    for (auto& other : m_groups)
    {
        if (other->m_used && other->m_parent == group)
            other->m_parent = target->m_parent;
    }
    for (Voice& voice : m_voices)
    {
        if (voice.m_active && voice.m_group == group)
            voice.m_group = target->m_parent >= 0 ? target->m_parent : kMasterGroup;
    }
    target->m_used = false;
}

void PlatformMixer::ReleaseGroup(int32_t group)
{
    Guard lock(*this);
    ReleaseGroupLocked(group);
}

bool PlatformMixer::SetGroupParent(int32_t group, int32_t parent)
{
    Guard lock(*this);
    Group* child = GetGroup(group);
    if (child == nullptr || GetGroup(parent) == nullptr || group == kMasterGroup || group == parent)
        return false;
    // No cycles: the new parent must not lie below the child.
    for (int32_t p = parent; p >= 0; p = m_groups[size_t(p)]->m_parent)
    {
        if (p == group)
            return false;
    }
    child->m_parent = parent;
    return true;
}

int32_t PlatformMixer::GetGroupParent(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g ? g->m_parent : -1;
}

int32_t PlatformMixer::FindGroup(const char* name) const
{
    Guard lock(*this);
    for (size_t g = 0; g < m_groups.size(); ++g)
    {
        if (m_groups[g]->m_used && name != nullptr && m_groups[g]->m_name == name)
            return int32_t(g);
    }
    return -1;
}

#define KY_MIXER_GROUP_OP(body)                         \
    Guard lock(*this); \
    Group* g = GetGroup(group);                         \
    if (g == nullptr)                                   \
        return false;                                   \
    body;                                               \
    return true

// Values that are no number are refused: the group keeps the one it had.
bool PlatformMixer::SetGroupVolume(int32_t group, float volume)
{
    KY_MIXER_GROUP_OP(if (!IsFinite(volume)) return false; g->m_volume = std::max(volume, 0.0f));
}
bool PlatformMixer::SetGroupPaused(int32_t group, bool paused) { KY_MIXER_GROUP_OP(g->m_paused = paused); }
bool PlatformMixer::SetLowPassCutoff(int32_t group, float hz)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasLowPass || !IsFinite(hz)) return false; g->m_cutoff = hz);
}
bool PlatformMixer::SetLowPassBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasLowPass) return false; g->m_lowPassBypass = bypass);
}
bool PlatformMixer::AddLowPass(int32_t group)
{
    KY_MIXER_GROUP_OP(if (g->m_hasLowPass) return false; g->m_hasLowPass = true; g->m_lowPassBypass = true;
                      g->m_lowPassState[0] = g->m_lowPassState[1] = 0.0f);
}
bool PlatformMixer::RemoveLowPass(int32_t group)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasLowPass) return false; g->m_hasLowPass = false);
}
bool PlatformMixer::AddReverb(int32_t group)
{
    // Without room for the delay line the group gets no reverb at all.
    KY_MIXER_GROUP_OP(if (g->m_hasReverb) return false;
                      if (!g->m_delay.Allocate(size_t(float(m_rate) * kMaxReverbDelaySeconds + 1.0f) * 2)) return false;
                      g->m_hasReverb = true; g->m_reverbBypass = true; g->m_delayPos = 0);
}
bool PlatformMixer::RemoveReverb(int32_t group)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasReverb) return false; g->m_hasReverb = false; g->m_delay.Reset());
}
bool PlatformMixer::SetReverbParameter(int32_t group, int32_t index, float value)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasReverb || index < 0 || index >= kReverbParameterCount || !IsFinite(value)) return false;
                      g->m_reverb[index] = value);
}
bool PlatformMixer::SetReverbBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasReverb) return false; g->m_reverbBypass = bypass);
}
bool PlatformMixer::SetGroupPan(int32_t group, float pan) { KY_MIXER_GROUP_OP(if (!IsFinite(pan)) return false; g->m_pan = pan); }
bool PlatformMixer::SetGroupPitch(int32_t group, float pitch)
{
    KY_MIXER_GROUP_OP(if (!IsFinite(pitch)) return false; g->m_pitch = std::max(pitch, 0.0f));
}
bool PlatformMixer::AddGroupFadePoint(int32_t group, uint64_t clock, float volume)
{
    KY_MIXER_GROUP_OP(if (!IsFinite(volume)) return false;
                      InsertFadePoint(g->m_fades, g->m_fadeCount, kMaxFadePoints, clock, volume));
}
bool PlatformMixer::AddEq(int32_t group)
{
    KY_MIXER_GROUP_OP(if (g->m_hasEq) return false; g->m_hasEq = true; g->m_eqBypass = true;
                      std::fill(&g->m_eqGain[0], &g->m_eqGain[0] + 3, 0.0f);
                      std::fill(&g->m_eqState[0][0], &g->m_eqState[0][0] + 16, 0.0f));
}
bool PlatformMixer::RemoveEq(int32_t group) { KY_MIXER_GROUP_OP(if (!g->m_hasEq) return false; g->m_hasEq = false); }
bool PlatformMixer::SetEqGain(int32_t group, int32_t band, float db)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasEq || band < 0 || band > 2 || !IsFinite(db)) return false; g->m_eqGain[band] = db);
}
bool PlatformMixer::SetEqBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasEq) return false; g->m_eqBypass = bypass);
}
bool PlatformMixer::AddPanEffect(int32_t group)
{
    KY_MIXER_GROUP_OP(if (g->m_hasPan) return false; g->m_hasPan = true; g->m_panBypass = true; g->m_panMode = 0;
                      g->m_panPosition = 0.0f);
}
bool PlatformMixer::SetPanEffectMode(int32_t group, int32_t mode)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasPan || mode < 0 || mode > 1) return false; g->m_panMode = mode);
}
bool PlatformMixer::SetPanEffectPosition(int32_t group, float position)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasPan || !IsFinite(position)) return false;
                      g->m_panPosition = std::clamp(position, -100.0f, 100.0f));
}
bool PlatformMixer::SetPanEffectBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasPan) return false; g->m_panBypass = bypass);
}
#undef KY_MIXER_GROUP_OP

#define KY_MIXER_GROUP_GET(fallback, expression)  \
    Guard lock(*this);                          \
    const Group* g = GetGroupConst(group);      \
    return g ? (expression) : (fallback)

float PlatformMixer::GetGroupPan(int32_t group) const { KY_MIXER_GROUP_GET(0.0f, g->m_pan); }
float PlatformMixer::GetGroupPitch(int32_t group) const { KY_MIXER_GROUP_GET(1.0f, g->m_pitch); }
bool PlatformMixer::HasEq(int32_t group) const { KY_MIXER_GROUP_GET(false, g->m_hasEq); }
float PlatformMixer::GetEqGain(int32_t group, int32_t band) const
{
    KY_MIXER_GROUP_GET(0.0f, band >= 0 && band <= 2 ? g->m_eqGain[band] : 0.0f);
}
bool PlatformMixer::IsEqBypassed(int32_t group) const { KY_MIXER_GROUP_GET(true, !g->m_hasEq || g->m_eqBypass); }
bool PlatformMixer::HasPanEffect(int32_t group) const { KY_MIXER_GROUP_GET(false, g->m_hasPan); }
bool PlatformMixer::IsPanEffectBypassed(int32_t group) const { KY_MIXER_GROUP_GET(true, !g->m_hasPan || g->m_panBypass); }
int32_t PlatformMixer::GetPanEffectMode(int32_t group) const { KY_MIXER_GROUP_GET(-1, g->m_hasPan ? g->m_panMode : -1); }
#undef KY_MIXER_GROUP_GET

float PlatformMixer::GetGroupVolume(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g ? g->m_volume : 0.0f;
}

bool PlatformMixer::IsGroupPaused(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && g->m_paused;
}

bool PlatformMixer::HasLowPass(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && g->m_hasLowPass;
}

float PlatformMixer::GetLowPassCutoff(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g ? g->m_cutoff : 0.0f;
}

bool PlatformMixer::IsLowPassBypassed(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return !g || g->m_lowPassBypass;
}

bool PlatformMixer::HasReverb(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && g->m_hasReverb;
}

float PlatformMixer::GetReverbParameter(int32_t group, int32_t index) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && index >= 0 && index < kReverbParameterCount ? g->m_reverb[index] : 0.0f;
}

bool PlatformMixer::IsReverbBypassed(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return !g || g->m_reverbBypass;
}

// Sounds

uint32_t PlatformMixer::CreateSound(PlatformAudioSample&& sample)
{
    if (sample.m_channels < 1 || sample.m_channels > 2 || sample.m_rate <= 0)
        return kInvalid;
    // The frames are copied into the audio allocator before anything else
    // changes: a refusal leaves the mixer as it was and the sound unmade.
    auto sound = std::make_unique<Sound>();
    if (!sound->m_frames.Allocate(sample.m_data.size()))
        return kInvalid;
    if (!sample.m_data.empty())
        std::memcpy(sound->m_frames.Data(), sample.m_data.data(), sample.m_data.size() * sizeof(float));
    sound->m_sample.m_channels = sample.m_channels;
    sound->m_sample.m_rate = sample.m_rate;
    std::vector<float>().swap(sample.m_data);
    Guard lock(*this);
    for (size_t i = 0; i < m_sounds.size(); ++i)
    {
        if (!m_sounds[i])
        {
            m_sounds[i] = std::move(sound);
            return uint32_t(i);
        }
    }
    m_sounds.push_back(std::move(sound));
    return uint32_t(m_sounds.size() - 1);
}

uint32_t PlatformMixer::CreateStream(int32_t rate, int32_t channels, uint32_t decodeBytes, StreamRead read, void* user)
{
    if (channels < 1 || channels > 2 || rate <= 0 || decodeBytes < uint32_t(2 * channels))
        return kInvalid;
    PlatformAudioSample format;
    format.m_channels = channels;
    format.m_rate = rate;
    const uint32_t id = CreateSound(std::move(format));
    if (id == kInvalid)
        return kInvalid;
    Guard lock(*this);
    Sound& sound = *m_sounds[id];
    sound.m_stream = true;
    sound.m_read = read;
    sound.m_user = user;
    sound.m_decodeBytes = decodeBytes - decodeBytes % uint32_t(2 * channels);
    sound.m_raw.assign(sound.m_decodeBytes, 0);
    if (!sound.m_streamFrames.Allocate(sound.m_decodeBytes / 2))
    {
        m_sounds[id].reset();
        return kInvalid;
    }
    sound.m_streamCount = 0;
    return id;
}

void PlatformMixer::ReleaseSound(uint32_t sound)
{
    Guard lock(*this);
    if (sound >= m_sounds.size() || !m_sounds[sound])
        return;
    for (uint32_t i = 0; i < m_voices.size(); ++i)
    {
        if (m_voices[i].m_active && m_voices[i].m_sound == sound)
            EndVoiceLocked(i, true);
    }
    m_sounds[sound].reset();
}

size_t PlatformMixer::GetSoundFrames(uint32_t sound) const
{
    Guard lock(*this);
    return sound < m_sounds.size() && m_sounds[sound] ? m_sounds[sound]->m_frames.Size() / size_t(m_sounds[sound]->m_sample.m_channels) : 0;
}

// Voices

PlatformMixer::Voice* PlatformMixer::FindVoice(uint32_t handle)
{
    const uint32_t index = handle & ((1u << kVoiceIndexBits) - 1);
    if (handle == kInvalid || index >= m_voices.size())
        return nullptr;
    Voice& voice = m_voices[index];
    if (!voice.m_active || voice.m_ended || voice.m_generation != (handle >> kVoiceIndexBits))
        return nullptr;
    return &voice;
}

const PlatformMixer::Voice* PlatformMixer::FindVoice(uint32_t handle) const
{
    return const_cast<PlatformMixer*>(this)->FindVoice(handle);
}

uint32_t PlatformMixer::Play(uint32_t sound, int32_t group, bool paused)
{
    Guard lock(*this);
    if (sound >= m_sounds.size() || !m_sounds[sound])
        return kInvalid;
    // A start beyond the channel limit is refused.
    int32_t busy = 0;
    for (const Voice& voice : m_voices)
        busy += voice.m_active && !voice.m_ended ? 1 : 0;
    if (busy >= m_softwareChannels)
        return kInvalid;
    for (uint32_t i = 0; i < m_voices.size(); ++i)
    {
        Voice& voice = m_voices[i];
        if (voice.m_active)
            continue;
        const uint32_t generation = voice.m_generation & 0xFFFFFFu;
        voice = Voice();
        voice.m_generation = generation;
        voice.m_active = true;
        voice.m_sound = sound;
        voice.m_group = GetGroup(group) ? group : kMasterGroup;
        voice.m_paused = paused;
        Sound& s = *m_sounds[sound];
        if (s.m_stream)
        {
            s.m_streamCount = 0;
            voice.m_loop = true;
        }
        return voice.Handle(i);
    }
    return kInvalid;
}

bool PlatformMixer::IsPlaying(uint32_t voice) const
{
    Guard lock(*this);
    return FindVoice(voice) != nullptr;
}

bool PlatformMixer::Stop(uint32_t voice)
{
    Guard lock(*this);
    if (FindVoice(voice) == nullptr)
        return false;
    EndVoiceLocked(voice & ((1u << kVoiceIndexBits) - 1), true);
    return true;
}

#define KY_MIXER_VOICE_OP(body)                         \
    Guard lock(*this); \
    Voice* v = FindVoice(voice);                        \
    if (v == nullptr)                                   \
        return false;                                   \
    body;                                               \
    return true

// Values that are no number are refused: the voice keeps the one it had.
bool PlatformMixer::SetVolume(uint32_t voice, float volume)
{
    KY_MIXER_VOICE_OP(if (!IsFinite(volume)) return false; v->m_volume = std::max(volume, 0.0f));
}
bool PlatformMixer::SetPan(uint32_t voice, float pan) { KY_MIXER_VOICE_OP(if (!IsFinite(pan)) return false; v->m_pan = pan); }
bool PlatformMixer::SetPitch(uint32_t voice, float pitch)
{
    KY_MIXER_VOICE_OP(if (!IsFinite(pitch)) return false; v->m_pitch = pitch);
}
bool PlatformMixer::SetLoop(uint32_t voice, bool loop) { KY_MIXER_VOICE_OP(v->m_loop = loop); }
bool PlatformMixer::SetPaused(uint32_t voice, bool paused) { KY_MIXER_VOICE_OP(v->m_paused = paused); }
bool PlatformMixer::GetPaused(uint32_t voice, bool& paused) const
{
    Guard lock(*this);
    const Voice* v = FindVoice(voice);
    if (v == nullptr)
        return false;
    paused = v->m_paused;
    return true;
}
bool PlatformMixer::SetCallback(uint32_t voice, Callback callback, void* user)
{
    KY_MIXER_VOICE_OP(v->m_callback = callback; v->m_user = user);
}
bool PlatformMixer::AddFadePoint(uint32_t voice, uint64_t clock, float volume)
{
    Guard lock(*this);
    Voice* v = FindVoice(voice);
    if (v == nullptr || !IsFinite(volume))
        return false;
    InsertFadePoint(v->m_fades, v->m_fadeCount, kMaxFadePoints, clock, volume);
    return true;
}
#undef KY_MIXER_VOICE_OP

bool PlatformMixer::SetVoiceGroup(uint32_t voice, int32_t group)
{
    Guard lock(*this);
    Voice* v = FindVoice(voice);
    if (v == nullptr || GetGroup(group) == nullptr)
        return false;
    v->m_group = group;
    return true;
}

int32_t PlatformMixer::GetVoiceGroup(uint32_t voice) const
{
    Guard lock(*this);
    const Voice* v = FindVoice(voice);
    return v ? v->m_group : -1;
}

uint32_t PlatformMixer::GetVoiceSound(uint32_t voice) const
{
    Guard lock(*this);
    const Voice* v = FindVoice(voice);
    return v ? v->m_sound : kInvalid;
}

int32_t PlatformMixer::GetPlayingCount() const
{
    Guard lock(*this);
    int32_t count = 0;
    for (const Voice& voice : m_voices)
        count += voice.m_active && !voice.m_ended ? 1 : 0;
    return count;
}

// Events: a description names a sound; an instance plays it on a group of its
// own under the master group until the owner routes that group elsewhere.

namespace
{
bool SameEventName(const std::string& a, const char* b)
{
    if (b == nullptr || a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

PlatformMixer::Event* PlatformMixer::FindEvent(uint32_t handle)
{
    const uint32_t index = handle & ((1u << kEventIndexBits) - 1);
    if (handle == kInvalid || index >= m_events.size() || !m_events[index])
        return nullptr;
    Event& event = *m_events[index];
    if (!event.m_active || event.m_generation != (handle >> kEventIndexBits))
        return nullptr;
    return &event;
}

const PlatformMixer::Event* PlatformMixer::FindEvent(uint32_t handle) const
{
    return const_cast<PlatformMixer*>(this)->FindEvent(handle);
}

uint32_t PlatformMixer::AddEventDescription(const EventDescription& description)
{
    Guard lock(*this);
    if (description.m_name.empty() || !IsDescriptionFinite(description) ||
        FindEventDescription(description.m_name.c_str()) != kInvalid)
        return kInvalid;
    m_descriptions.push_back(description);
    return uint32_t(m_descriptions.size() - 1);
}

uint32_t PlatformMixer::FindEventDescription(const char* name) const
{
    Guard lock(*this);
    for (size_t i = 0; i < m_descriptions.size(); ++i)
    {
        if (SameEventName(m_descriptions[i].m_name, name))
            return uint32_t(i);
    }
    return kInvalid;
}

bool PlatformMixer::HasSustainPoint(uint32_t description) const
{
    Guard lock(*this);
    return description < m_descriptions.size() && m_descriptions[description].m_sustain;
}

void PlatformMixer::ReleaseEventDescription(uint32_t description)
{
    Guard lock(*this);
    if (description >= m_descriptions.size())
        return;
    for (uint32_t i = 0; i < m_events.size(); ++i)
    {
        Event* event = m_events[i].get();
        if (event != nullptr && event->m_active && event->m_description == description)
        {
            StopEventVoiceLocked(*event);
            event->m_released = true;
        }
    }
    // Descriptions keep their index; a released one only loses its name.
    m_descriptions[description].m_name.clear();
    m_descriptions[description].m_sound = kInvalid;
}

uint32_t PlatformMixer::CreateEventInstance(uint32_t description)
{
    Guard lock(*this);
    if (description >= m_descriptions.size() || m_descriptions[description].m_name.empty())
        return kInvalid;
    size_t index = m_events.size();
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        if (!m_events[i] || !m_events[i]->m_active)
        {
            index = i;
            break;
        }
    }
    if (index >= kMaxEvents)
        return kInvalid;
    if (index == m_events.size())
        m_events.push_back(std::make_unique<Event>());
    else if (!m_events[index])
        m_events[index] = std::make_unique<Event>();
    Event& event = *m_events[index];
    const uint32_t generation = event.m_generation & 0xFFFFFu;
    // The slot's parameter values keep their room for its next instance.
    std::vector<float> values = std::move(event.m_values);
    values.clear();
    event = Event();
    event.m_values = std::move(values);
    event.m_generation = generation;
    event.m_active = true;
    event.m_description = description;
    for (const EventParameter& parameter : m_descriptions[description].m_parameters)
        event.m_values.push_back(parameter.m_default);
    return event.Handle(uint32_t(index));
}

float PlatformMixer::EventVolumeLocked(const Event& event) const
{
    float volume = event.m_volume;
    const EventDescription& description = m_descriptions[event.m_description];
    for (size_t i = 0; i < description.m_parameters.size() && i < event.m_values.size(); ++i)
    {
        if (description.m_parameters[i].m_volume)
            volume *= event.m_values[i];
    }
    return volume;
}

bool PlatformMixer::StartEvent(uint32_t instance)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || event->m_started)
        return false;
    const EventDescription& description = m_descriptions[event->m_description];
    event->m_started = true;
    if (event->m_group < 0)
        event->m_group = CreateGroup(description.m_name.c_str(), kMasterGroup);
    const uint32_t voice = Play(description.m_sound, event->m_group, false);
    if (voice == kInvalid)
    {
        event->m_state = kStateStopped;
        if (event->m_callback != nullptr)
            m_pending.push_back({event->m_callback, event->m_callbackUser, instance, kCallbackStartFailed});
        return true;
    }
    Voice& v = m_voices[voice & ((1u << kVoiceIndexBits) - 1)];
    v.m_loop = description.m_loop || description.m_sustain;
    v.m_event = instance;
    v.m_volume = EventVolumeLocked(*event);
    event->m_voice = voice;
    event->m_state = description.m_sustain ? kStateSustaining : kStatePlaying;
    if (event->m_paused)
        GetGroup(event->m_group)->m_paused = true;
    // Silent until Update has run the started callback.
    v.m_waitStart = true;
    m_pending.push_back({event->m_callback, event->m_callbackUser, instance, kCallbackStarted});
    return true;
}

void PlatformMixer::StopEventVoiceLocked(Event& event)
{
    if (event.m_voice != kInvalid && FindVoice(event.m_voice) != nullptr)
        EndVoiceLocked(event.m_voice & ((1u << kVoiceIndexBits) - 1), true);
    event.m_voice = kInvalid;
    event.m_state = kStateStopped;
}

bool PlatformMixer::StopEvent(uint32_t instance, bool allowFadeOut)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    Voice* voice = FindVoice(event->m_voice);
    if (voice == nullptr)
        return true;
    const float fadeOut = m_descriptions[event->m_description].m_fadeOut;
    if (allowFadeOut && fadeOut > 0.0f)
    {
        const uint64_t end = m_clock + uint64_t(double(fadeOut) * double(m_rate));
        AddFadePoint(event->m_voice, m_clock, voice->FadeAt(m_clock));
        AddFadePoint(event->m_voice, end, 0.0f);
        voice->m_stopAt = end;
        event->m_state = kStateStopping;
        return true;
    }
    StopEventVoiceLocked(*event);
    return true;
}

void PlatformMixer::ReleaseEvent(uint32_t instance)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return;
    // Freed by the next Update once it has stopped.
    event->m_released = true;
    if (!event->m_started)
        event->m_state = kStateStopped;
}

bool PlatformMixer::IsEventValid(uint32_t instance) const
{
    Guard lock(*this);
    return FindEvent(instance) != nullptr;
}

bool PlatformMixer::SetEventCallback(uint32_t instance, Callback callback, void* user)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    event->m_callback = callback;
    event->m_callbackUser = user;
    return true;
}

bool PlatformMixer::SetEventUserData(uint32_t instance, void* user)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    event->m_userData = user;
    return true;
}

void* PlatformMixer::GetEventUserData(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_userData : nullptr;
}

bool PlatformMixer::SetEventVolume(uint32_t instance, float volume)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || !IsFinite(volume))
        return false;
    event->m_volume = std::max(volume, 0.0f);
    if (Voice* voice = FindVoice(event->m_voice))
        voice->m_volume = EventVolumeLocked(*event);
    return true;
}

bool PlatformMixer::SetEventPaused(uint32_t instance, bool paused)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    event->m_paused = paused;
    if (Group* group = GetGroup(event->m_group))
        group->m_paused = paused;
    return true;
}

bool PlatformMixer::SetEventParameter(uint32_t instance, const char* name, float value)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || !IsFinite(value))
        return false;
    const EventDescription& description = m_descriptions[event->m_description];
    for (size_t i = 0; i < description.m_parameters.size(); ++i)
    {
        const EventParameter& parameter = description.m_parameters[i];
        if (!SameEventName(parameter.m_name, name))
            continue;
        event->m_values[i] = std::clamp(value, parameter.m_minimum, parameter.m_maximum);
        if (Voice* voice = FindVoice(event->m_voice))
            voice->m_volume = EventVolumeLocked(*event);
        return true;
    }
    return false;
}

bool PlatformMixer::GetEventParameter(uint32_t instance, const char* name, float& value) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    const EventDescription& description = m_descriptions[event->m_description];
    for (size_t i = 0; i < description.m_parameters.size(); ++i)
    {
        if (SameEventName(description.m_parameters[i].m_name, name))
        {
            value = event->m_values[i];
            return true;
        }
    }
    return false;
}

bool PlatformMixer::KeyOffEvent(uint32_t instance)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || event->m_state != kStateSustaining)
        return false;
    event->m_keyedOff = true;
    event->m_state = kStatePlaying;
    // Past the sustain point the sound plays out to its end, unless it loops of itself.
    if (Voice* voice = FindVoice(event->m_voice))
        voice->m_loop = m_descriptions[event->m_description].m_loop;
    return true;
}

int32_t PlatformMixer::GetEventPlaybackState(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_state : kStateStopped;
}

int32_t PlatformMixer::GetEventGroup(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_group : -1;
}

uint32_t PlatformMixer::GetEventDescription(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_description : kInvalid;
}
