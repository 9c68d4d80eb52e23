// The mixer: its device, the mixing of a block through the group tree and
// the update that delivers the voices' and events' callbacks.
#include "platform/audio/PlatformMixer.h"

#include "platform/audio/PlatformMixer_local.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace PlatformMixerLocal;

// A rate or block size of 0 or less falls back to 48000 or 512. The buffers are sized from the
// block here: m_fadeLevels holds one gain per frame and each group buffer two floats per frame.
PlatformMixer::PlatformMixer(int32_t rate, int32_t blockFrames)
    : m_rate(rate > 0 ? rate : 48000), m_blockFrames(blockFrames > 0 ? blockFrames : 512)
{
    m_voices.resize(kMaxVoices);
    // An ending and a stop for every voice, and a start for every event that waits, before an update.
    m_pending.reserve(4 * kMaxVoices);
    m_delivering.reserve(4 * kMaxVoices);
    m_groups.reserve(kMaxVoices);
    m_fadeLevels.resize(size_t(m_blockFrames));
    // Made before the loop below so that the master group gets the first slot; that loop starts at
    // 1 and adds the unused ones.
    CreateGroup("master", -1);
    // Every voice's event and group made up front, unused, with their room: a
    // crowd of sounds larger than any before it takes a free slot instead of
    // allocating while the game plays. Slots are handed out lowest first, so
    // the indices are those a mixer that grew one slot at a time would give.
    m_events.reserve(kMaxEvents);
    for (int32_t i = 0; i < kMaxVoices; ++i)
    {
        m_events.push_back(std::make_unique<Event>());
        m_events.back()->m_values.reserve(kReservedEventParameters);
    }
    for (int32_t g = 1; g < kMaxVoices; ++g)
    {
        m_groups.push_back(std::make_unique<Group>());
        Group& group = *m_groups.back();
        group.m_used = false;
        group.m_name.reserve(kReservedGroupName);
        group.m_buffer.assign(size_t(m_blockFrames) * 2, 0.0f);
    }
}

// SDL waits for a running callback when it closes a device, so DeviceCallback cannot reach members
// that are being destroyed.
PlatformMixer::~PlatformMixer() { CloseDevice(); }

PlatformMixer::Guard::Guard(const PlatformMixer& mixer) : m_mixer(mixer)
{
    // A free lock is taken without reading the clock and counts as no stall.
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

// Reads the counters without the lock, so asking never causes a stall. The count rises before a
// wait and the time after it, so a stall in progress shows only in the count. A total of 2,500,000
// nanoseconds is reported as 0.0025 seconds.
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
    // With 0 as the allowed changes, SDL converts for the hardware itself, so the callback can
    // rely on stereo floats at m_rate.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0)
    {
        error = SDL_GetError();
        return false;
    }
    m_device = device;
    // SDL opens a device paused, so the callback does not run before this call.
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
    // SDL can answer a negative number when it has no explicit list of devices; that is reported
    // as 0.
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
    // SDL counts bytes and a stereo float frame has 8 of them, so 4096 bytes are 512 frames.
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
    // Held for the whole request, so guarded changes from other threads fall between two Mix
    // calls. With 512-frame blocks, 1200 frames are mixed as 512, 512 and 176, because the group
    // buffers have no room for a longer block.
    Guard lock(*this);
    while (frames > 0)
    {
        const int32_t block = std::min(frames, m_blockFrames);
        MixBlock(out, block);
        out += size_t(block) * 2;
        frames -= block;
    }
}

// Works in three passes: each group's depth, pause and pitch, then the voices into their groups'
// buffers, then the buffers up the tree into out. The caller holds the lock and keeps frames at or
// below m_blockFrames.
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
        // Pause and pitch are gathered on the way up to the root: a pitch of 2.0 under a parent's
        // 0.5 gives 1.0. Volume is left out because each ancestor applies its own as the sound
        // passes through its buffer. The limit of 64 ends the walk even if the parents formed a
        // ring.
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
        // A voice with m_waitStart set stays silent until Update has delivered the start callback
        // of its event.
        if (!voice.m_active || voice.m_ended || voice.m_paused || voice.m_waitStart)
            continue;
        // A voice whose group cannot be found still sounds, through the master group.
        Group* group = GetGroup(voice.m_group);
        if (group == nullptr)
            group = m_groups[kMasterGroup].get();
        if (group->m_effectivePaused)
            continue;
        // Tested once per block, so a stop takes effect at a block's start. With blocks starting
        // at 512 and 1024, a stop at 600 lets the first of them sound in full and ends the voice
        // at 1024.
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
            // Share of the distance to the input that the output covers per sample. A cutoff of
            // 1000 Hz at 48000 gives about 0.123. The floor of 1 Hz keeps it above 0, so the
            // filter cannot freeze.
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
            // Chosen so that the echo falls by 60 dB over the decay time. A delay of 50 ms and a
            // decay of 1500 ms give about 0.79 per pass, and 30 such passes leave a thousandth. It
            // stays below 1, so the echo dies away.
            const float feedback = std::pow(10.0f, -3.0f * delayMs / decayMs);
            const float wet = DbToGain(group.m_reverb[11]);
            const float dry = DbToGain(group.m_reverb[12]);
            const size_t length = group.m_delay.Size() / 2;
            bool defined = true;
            for (int32_t f = 0; f < frames; ++f)
            {
                // Adding length first keeps the unsigned subtraction from wrapping for a delay
                // that fits the line. With a length of 1000, position 10 and a delay of 100, it
                // reads frame 910.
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
        // A parent is less deep and so comes later in m_order, which means its buffer has received
        // all its children before it is processed itself. A group without a parent adds straight
        // to out.
        float* target = group.m_parent >= 0 && GetGroup(group.m_parent) ? GetGroup(group.m_parent)->m_buffer.data() : out;
        const float pan = std::clamp(group.m_pan, -1.0f, 1.0f);
        // Panning only lowers the far side: 0.25 gives 0.75 on the left and leaves the right at
        // full volume.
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
    // Moved last, because the stop times and fades above are measured from the block's first
    // frame.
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
            // Mode 0 averages both channels before placing them; other modes keep the channels
            // apart and only lower the side away from the position.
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
        // With +6 dB for the low band and +2 for the middle one, the low shelf adds 4 and this
        // gain the other 2.
        const float gain = DbToGain(group.m_eqGain[1]);
        for (int32_t f = 0; f < frames; ++f)
        {
            for (int32_t c = 0; c < 2; ++c)
            {
                float x = buffer[f * 2 + c];
                // The shelves are rebuilt for each block, but their memory, four floats per
                // channel and shelf, carries over so that the signal continues across block
                // borders.
                for (int32_t s = 0; s < 2; ++s)
                    x = shelves[s].Run(&group.m_eqState[c][s * 4], x);
                buffer[f * 2 + c] = x * gain;
            }
        }
        ResetIfUndefined(&group.m_eqState[0][0], 16);
    }
}

// Adds one voice to target and moves its position on; a false answer makes MixBlock end the voice.
bool PlatformMixer::MixVoice(Voice& voice, float* target, int32_t frames, float pitchScale)
{
    if (voice.m_sound >= m_sounds.size() || !m_sounds[voice.m_sound])
        return false;
    Sound& sound = *m_sounds[voice.m_sound];
    const PlatformAudioSample& sample = sound.m_sample;
    const int32_t channels = sample.m_channels;
    // Source frames to advance per output frame: a 44100 Hz sound in a 48000 Hz mix at pitch 1
    // moves by 0.91875. A negative pitch counts as 0 and holds the position still.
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
            // For a stream the position counts within the block now held in m_streamFrames. At
            // position 1000.5 with a block of 1000 frames, the next block is pulled and reading
            // goes on at 0.5. The count is 0 before the first block, so that one is pulled at
            // once.
            while (index >= sound.m_streamCount)
            {
                // Pull the next block of 16-bit samples from the stream's owner.
                voice.m_position -= double(sound.m_streamCount);
                // Zeroed first, so a missing reader, or one that fills only part of the buffer,
                // leaves silence instead of repeating old samples. The reader runs under the
                // mixer's lock, and a slow one holds up other users of Guard.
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
        // A stream has no end of its own, so it plays until something else ends the voice.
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
            // Keeps the overshoot, so a loop stays in time: position 2300.5 in a sound of 1000
            // frames becomes 300.5.
            voice.m_position = std::fmod(voice.m_position, double(count));
            index = size_t(voice.m_position);
        }
        const float frac = float(voice.m_position - double(index));
        // The last frame blends into the first one when looping, and otherwise into itself, so
        // nothing past the data is read.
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
    // Catches a sound that ran out exactly with the block, so that it ends now and not one block
    // later.
    if (!voice.m_loop && size_t(voice.m_position) >= count)
        return false;
    return true;
}

// Needs the lock held. It only marks the voice and queues the callbacks for Update, so no owner's
// code runs during mixing. A second call for the same ending does nothing, which keeps the
// callback from being queued twice.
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
        // The event may have moved on to another voice by now; only the voice it currently holds
        // may stop it.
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
        // Swapping trades the two vectors' storage, so neither loses its reserved room. Voices are
        // freed under the same lock, so the callback of every ending seen below is already in this
        // batch.
        pending.swap(m_pending);
        for (Voice& voice : m_voices)
        {
            if (voice.m_active && voice.m_ended)
            {
                voice.m_active = false;
                voice.m_ended = false;
                // The new generation sets the slot's next user apart from the one that just ended,
                // whose handle may still be held somewhere.
                ++voice.m_generation;
            }
        }
        for (uint32_t i = 0; i < m_events.size(); ++i)
        {
            Event* event = m_events[i].get();
            if (event != nullptr && event->m_active && event->m_released && event->m_state == kStateStopped)
            {
                // Only a group of the event's own is released; the master group and a missing one
                // are left alone.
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
        // Called without the lock, so a callback can use mixer methods that take it and a slow one
        // does not hold up Mix. It must not call Update, which would clear the list being walked
        // here.
        if (p.m_callback != nullptr)
            p.m_callback(p.m_user, p.m_handle, p.m_type);
    }
    // Started events sound from here on, with what their callbacks set.
    Guard lock(*this);
    for (const Pending& p : pending)
    {
        if (p.m_type != kCallbackStarted)
            continue;
        // Looked up afresh, because a callback or another thread may have done away with the event
        // since it was queued.
        const Event* event = FindEvent(p.m_handle);
        if (event == nullptr)
            continue;
        if (Voice* voice = FindVoice(event->m_voice))
            voice->m_waitStart = false;
    }
}
