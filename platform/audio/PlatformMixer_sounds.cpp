// The mixer's sounds (samples and streams) and the voices that play them.
#include "platform/audio/PlatformMixer.h"

#include "platform/audio/PlatformMixer_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PlatformMixerLocal;

// Returns the slot index as the sound's id. Only mono and stereo with a positive rate are
// accepted. On refusal the caller's sample keeps its data; on success it is emptied.
uint32_t PlatformMixer::CreateSound(PlatformAudioSample&& sample)
{
    if (sample.m_channels < 1 || sample.m_channels > 2 || sample.m_rate <= 0)
        return kInvalid;
    // The frames are copied into the audio allocator before anything else
    // changes: a refusal leaves the mixer as it was and the sound unmade.
    auto sound = std::make_unique<Sound>();
    if (!sound->m_frames.Allocate(sample.m_data.size()))
        return kInvalid;
    // Streams arrive here without frames, and an empty vector's data pointer may be null, which
    // memcpy must not be given.
    if (!sample.m_data.empty())
        std::memcpy(sound->m_frames.Data(), sample.m_data.data(), sample.m_data.size() * sizeof(float));
    sound->m_sample.m_channels = sample.m_channels;
    sound->m_sample.m_rate = sample.m_rate;
    // Swapping with an empty vector gives the memory back at once; clear would keep the capacity.
    std::vector<float>().swap(sample.m_data);
    Guard lock(*this);
    // Freed slots are reused and the id carries no generation, so after ReleaseSound an old id may
    // name a different sound.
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

// Makes an empty sound through CreateSound to get a slot, then turns it into a stream. decodeBytes
// must cover at least one frame of 16-bit samples, that is 2 bytes mono or 4 bytes stereo.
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
    // Rounded down to whole frames: 4098 bytes in stereo become 4096, which gives 2048 floats in
    // m_streamFrames, one for each 16-bit sample.
    sound.m_decodeBytes = decodeBytes - decodeBytes % uint32_t(2 * channels);
    sound.m_raw.assign(sound.m_decodeBytes, 0);
    if (!sound.m_streamFrames.Allocate(sound.m_decodeBytes / 2))
    {
        // The sound is already in the list, so a failed allocation has to empty its slot again.
        m_sounds[id].reset();
        return kInvalid;
    }
    sound.m_streamCount = 0;
    return id;
}

// Voices refer to their sound by id only, so those still playing it are ended before the slot is
// emptied. An unknown id does nothing.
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

// Samples divided by channels: 96000 floats in stereo are 48000 frames. Creation lets in only 1 or
// 2 channels, so the divisor is never zero.
size_t PlatformMixer::GetSoundFrames(uint32_t sound) const
{
    Guard lock(*this);
    return sound < m_sounds.size() && m_sounds[sound] ? m_sounds[sound]->m_frames.Size() / size_t(m_sounds[sound]->m_sample.m_channels) : 0;
}

// Voices

PlatformMixer::Voice* PlatformMixer::FindVoice(uint32_t handle)
{
    // The low 8 bits are the slot and the rest is the generation: 0x305 means slot 5, generation
    // 3. The caller must hold the lock.
    const uint32_t index = handle & ((1u << kVoiceIndexBits) - 1);
    if (handle == kInvalid || index >= m_voices.size())
        return nullptr;
    Voice& voice = m_voices[index];
    // An ended voice may still hold its slot but no longer answers to its handle. The generation
    // check turns away handles from an earlier use of the slot.
    if (!voice.m_active || voice.m_ended || voice.m_generation != (handle >> kVoiceIndexBits))
        return nullptr;
    return &voice;
}

const PlatformMixer::Voice* PlatformMixer::FindVoice(uint32_t handle) const
{
    return const_cast<PlatformMixer*>(this)->FindVoice(handle);
}

// Returns a handle, or kInvalid for an unknown sound, a reached channel limit or no free slot.
// Ended voices do not count towards the limit but do occupy slots until m_active is cleared, so
// both checks are needed.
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
        // The generation must outlive the reset, or old handles would match again. It is cut to 24
        // bits because Handle shifts it up by 8: an uncut 0x1000000 would lose its top bit there
        // and never match in FindVoice.
        const uint32_t generation = voice.m_generation & 0xFFFFFFu;
        voice = Voice();
        voice.m_generation = generation;
        voice.m_active = true;
        voice.m_sound = sound;
        // An unknown group does not stop the sound; it plays on the master group.
        voice.m_group = GetGroup(group) ? group : kMasterGroup;
        voice.m_paused = paused;
        Sound& s = *m_sounds[sound];
        if (s.m_stream)
        {
            // The decoded frames belong to the sound, not to the voice, so a new start drops what
            // an earlier one left there.
            s.m_streamCount = 0;
            voice.m_loop = true;
        }
        return voice.Handle(i);
    }
    return kInvalid;
}

// A paused voice still counts as playing.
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

// Works like the group macro, but relies on a parameter named voice and offers the body v. A stale
// handle makes the setter return false.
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
// Only finiteness is checked; unlike a group's pitch, a negative value is stored as it is.
bool PlatformMixer::SetPitch(uint32_t voice, float pitch)
{
    KY_MIXER_VOICE_OP(if (!IsFinite(pitch)) return false; v->m_pitch = pitch);
}
bool PlatformMixer::SetLoop(uint32_t voice, bool loop) { KY_MIXER_VOICE_OP(v->m_loop = loop); }
bool PlatformMixer::SetPaused(uint32_t voice, bool paused) { KY_MIXER_VOICE_OP(v->m_paused = paused); }
// On false, paused is left untouched.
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

// Unlike Play, an unknown group is refused here and the voice stays where it was.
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

// Counts by the same test as the limit in Play, so paused voices are included.
int32_t PlatformMixer::GetPlayingCount() const
{
    Guard lock(*this);
    int32_t count = 0;
    for (const Voice& voice : m_voices)
        count += voice.m_active && !voice.m_ended ? 1 : 0;
    return count;
}
