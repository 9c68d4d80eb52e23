// The sound side of the audio back end: the asset pool, the 32-slot table of
// playing sounds with their handles, fades, pending stops, game pause and the
// ends of sounds that the mixer reports.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/audio/PlatformAudioDecode.h"
#include "platform/audio/PlatformMixer.h"

namespace
{
constexpr uint8_t kFlagDucks = 0x01;
constexpr uint8_t kFlagPausesWithGame = 0x02;

// Compares the first seven characters without regard to ASCII case, so "Event:/ui/click" passes.
// The length test keeps the loop inside the string and also turns away a bare "event:/", which
// names no event.
bool StartsWithEvent(const char* name)
{
    static const char kPrefix[] = "event:/";
    if (name == nullptr || std::strlen(name) <= 7)
        return false;
    for (size_t i = 0; i < 7; ++i)
    {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kPrefix[i])
            return false;
    }
    return true;
}
}  // namespace

// Registration

bool PlatformAudio::RegisterAsset(uint32_t& id, const char* fileName, int32_t channel, bool stream, bool subtitles,
                                  bool ducksOthers, bool pausesWithGame)
{
    // Cleared first, so that each failing path below leaves the caller with kNoSound.
    id = kNoSound;
    if (m_mixer == nullptr || fileName == nullptr)
        return false;
    // A name in event form that the mixer does not know falls through to the low-level path and is
    // tried as a resource file.
    if (StartsWithEvent(fileName) && m_mixer->FindEventDescription(fileName) != PlatformMixer::kInvalid)
        return RegisterHighLevelAsset(id, fileName, channel, stream, subtitles, ducksOthers, pausesWithGame);
    return RegisterLowLevelAsset(id, fileName, channel, stream, subtitles, ducksOthers, pausesWithGame);
}

bool PlatformAudio::RegisterHighLevelAsset(uint32_t& id, const char* fileName, int32_t channel, bool stream,
                                           bool subtitles, bool ducksOthers, bool pausesWithGame)
{
    const char* function = "PlatformAudio::RegisterHighLevelAsset";
    if (stream)
        KyLog(kLogError, g_logChannelDefault, function,
              "high-level audio assets cannot specify streaming in code - streaming is controlled by event definition "
              "in FMOD Studio");
    const int32_t index = FindFreeAssetSlot(function);
    if (index < 0)
        return false;
    const uint32_t description = m_mixer->FindEventDescription(fileName);
    if (description == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find id for %s", fileName);
        return false;
    }
    // The id packs the pool index low and the kind high: index 5 on channel 2, not streamed, gives
    // (2 | 8) << 24 | 5 = 0x0A000005. Lookups mask out the index and then compare the whole id
    // with the one stored, so an id whose slot now holds a different one is refused.
    id = uint32_t(index) | ((uint32_t(channel & 7) | 8u) << 24) | (stream ? kSoundStreamBit : 0u);
    StoreAsset(id, fileName, subtitles, ducksOthers, pausesWithGame, description);
    return true;
}

// Finds a slot but does not reserve it; the slot counts as taken only once StoreAsset writes its
// id. A registration that fails in between therefore has no slot to give back, and two
// registrations must not overlap, or both could pick the same index.
int32_t PlatformAudio::FindFreeAssetSlot(const char* function) const
{
    for (int32_t i = 0; i < kMaxAssets; ++i)
    {
        if (m_assets[size_t(i)].m_id == kNoSound)
            return i;
    }
    KyLog(kLogError, g_logChannelDefault, function, "no free slots in sound asset pool");
    return -1;
}

void PlatformAudio::StoreAsset(uint32_t id, const char* fileName, bool subtitles, bool ducksOthers,
                               bool pausesWithGame, uint32_t object)
{
    Asset& asset = m_assets[id & kSoundIndexMask];
    asset.m_id = id;
    asset.m_subtitle = subtitles ? MakeSubtitleFileName(fileName) : KyStringFixed<64>();
    asset.m_flags = uint8_t((ducksOthers ? kFlagDucks : 0) | (pausesWithGame ? kFlagPausesWithGame : 0));
    asset.m_group = 0;
    asset.m_object = object;
}

bool PlatformAudio::RegisterLowLevelAsset(uint32_t& id, const char* fileName, int32_t channel, bool stream,
                                          bool subtitles, bool ducksOthers, bool pausesWithGame)
{
    const char* function = "PlatformAudio::RegisterLowLevelAsset";
    const int32_t index = FindFreeAssetSlot(function);
    if (index < 0)
        return false;
    // Sounds of the music channel live under "music", all others under "sounds".
    const KyHash hash =
        KyResourceManager::CalculateResourceNameHash((channel & 7) == 1 ? "music" : "sounds", fileName, nullptr);
    // The file is loaded and decoded whole whether or not stream is set; stream only changes the
    // log text and a bit of the id.
    KyResourceBlob data;
    if (!hash.IsValid() || !KyResourceManager::GetInstance()->LoadResourceAsBinary(hash, data))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load resource %s", fileName);
        return false;
    }
    PlatformAudioSample sample;
    std::string error;
    if (!PlatformAudioDecode::Decode(data.GetData(), data.GetSize(), sample, error))
    {
        KyLog(kLogError, g_logChannelDefault, function, stream ? "Failed to stream sound %s (%s)" : "Failed to load sound %s (%s)",
              fileName, error.c_str());
        return false;
    }
    // The mixer refuses a layout it cannot play, or frames the audio memory cannot hold.
    const bool playable = sample.m_channels >= 1 && sample.m_channels <= 2 && sample.m_rate > 0;
    // playable has to be worked out before this call, because the move hands the sample over and
    // its fields cannot be relied on afterwards. It only picks the wording of the error.
    const uint32_t sound = m_mixer->CreateSound(std::move(sample));
    if (sound == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load sound %s (%s)", fileName,
              playable ? "out of audio memory" : "unsupported format");
        return false;
    }
    // Streamed sounds add 0x10 to the top byte: index 5 on channel 1 becomes 0x11000005, or
    // 0x01000005 when not streamed. The 8 that the high-level path sets stays clear.
    const uint32_t bits = stream ? (uint32_t(channel & 7) | 0x10u) : uint32_t(channel & 7);
    id = uint32_t(index) | bits << 24;
    StoreAsset(id, fileName, subtitles, ducksOthers, pausesWithGame, sound);
    return true;
}

// Cuts at the first ".wav" and puts ".xml" there, so "vo/hello.wav" becomes
// "subtitles\vo/hello.xml". The search is case-sensitive and what follows the match is dropped; a
// name without ".wav" keeps its own ending.
KyStringFixed<64> PlatformAudio::MakeSubtitleFileName(const char* fileName)
{
    std::string name = fileName ? fileName : "";
    const size_t at = name.find(".wav");
    if (at != std::string::npos)
        name = name.substr(0, at) + ".xml";
    return KyStringFixed<64>(("subtitles\\" + name).c_str());
}

KyStringFixed<64> PlatformAudio::GetSubtitleFileName(uint32_t id) const
{
    if (KyIsNoSound(id) || m_assets[id & kSoundIndexMask].m_id != id)
        return KyStringFixed<64>();
    return m_assets[id & kSoundIndexMask].m_subtitle;
}

// Frees an asset's pool slot after stopping what still plays from it. The order matters: voices
// are stopped before ReleaseSound, so that none is left playing from sample data that is gone.
void PlatformAudio::UnregisterAsset(uint32_t id)
{
    if (KyIsNoSound(id) || (id & kSoundIndexMask) >= uint32_t(kMaxAssets) || m_mixer == nullptr)
        return;
    Asset& asset = m_assets[id & kSoundIndexMask];
    const bool event = (id & kSoundEventBit) != 0;
    if (asset.m_id != id)
    {
        KyLog(kLogError, g_logChannelDefault,
              event ? "PlatformAudio::UnregisterHighLevelAudio" : "PlatformAudio::UnregisterLowLevelAudio",
              "file already freed");
        return;
    }
    for (PlayingSound& slot : m_playing)
    {
        // The kind is compared as well as the number, so that an event description and a low-level
        // sound with the same number are not taken for each other.
        if (!slot.m_active || slot.m_object != asset.m_object || ((slot.m_id & kSoundEventBit) != 0) != event)
            continue;
        if (event)
        {
            m_mixer->StopEvent(slot.m_playing, false);
            m_mixer->ReleaseEvent(slot.m_playing);
        }
        else
            m_mixer->Stop(slot.m_playing);
        slot.m_object = PlatformMixer::kInvalid;
        slot.m_playing = PlatformMixer::kInvalid;
    }
    // An event description was only looked up at registration, not created, so there is nothing of
    // it to release.
    if (!event)
        m_mixer->ReleaseSound(asset.m_object);
    // Writing kNoSound is what returns the slot to FindFreeAssetSlot. m_subtitle may keep its old
    // text, since GetSubtitleFileName checks m_id before reading it.
    asset.m_id = kNoSound;
    asset.m_flags = 0;
    asset.m_group = 0;
    asset.m_object = PlatformMixer::kInvalid;
}

bool PlatformAudio::ShouldSoundDuckOthers(uint32_t id) const
{
    if (KyIsNoSound(id))
        return false;
    const Asset& asset = m_assets[id & kSoundIndexMask];
    if (asset.m_id != id)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformAudio::ShouldSoundDuckOthers", "sound not found");
        return false;
    }
    return (asset.m_flags & kFlagDucks) != 0;
}

uint32_t PlatformAudio::GetSoundInstanceGroup(uint32_t id) const
{
    if (KyIsNoSound(id) || m_assets[id & kSoundIndexMask].m_id != id)
        return 0;
    return m_assets[id & kSoundIndexMask].m_group;
}

void PlatformAudio::SetSoundInstanceGroup(uint32_t group, uint32_t id)
{
    if (!KyIsNoSound(id) && m_assets[id & kSoundIndexMask].m_id == id)
        m_assets[id & kSoundIndexMask].m_group = group;
}

// Playing

int32_t PlatformAudio::AcquirePlayingSlot()
{
    // The slot is claimed by setting m_active under the table lock, before any voice exists, so
    // that two threads starting sounds cannot get the same one. From here the caller must either
    // fill it through RecordPlaying or clear m_active again. A full table answers kMaxPlaying,
    // which is not a valid index.
    KyScopedLock lock(&m_tableLock);
    for (int32_t i = 0; i < kMaxPlaying; ++i)
    {
        if (!m_playing[i].m_active)
        {
            m_playing[i] = PlayingSound();
            m_playing[i].m_active = true;
            return i;
        }
    }
    return kMaxPlaying;
}

uint64_t PlatformAudio::SecondsToDspClock(float seconds) const
{
    // Far beyond any fade, yet far from wrapping the mixer clock when added to it.
    constexpr double kLongest = double(uint64_t(1) << 62);
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (m_sampleRate == 0 || !(seconds > 0.0f))
        return 0;
    // Half a second at 48000 Hz gives 24000 ticks. The cap is applied while the value is still a
    // double, because converting one beyond the range of uint64_t is undefined behaviour.
    return uint64_t(std::min(double(m_sampleRate) * double(seconds), kLongest));
}

// Any channel outside 0 to 7 counts as channel 0, and a channel without a group of its own plays
// into the master group.
int32_t PlatformAudio::ChannelGroupOrDefault(int32_t channel) const
{
    if (channel > 7 || channel < 0)
        channel = 0;
    const int32_t group = m_channelGroups[channel];
    return group >= 0 ? group : PlatformMixer::kMasterGroup;
}

void PlatformAudio::PlaySound(KySoundPlayHandle& handle, uint32_t id, float volume, float pan, bool loop,
                              int32_t channel, float fadeIn, float pitch, int32_t reverbPreset, float reverbMix)
{
    // Reset first, so that an early return here or in the two play functions leaves the caller
    // with a default handle and not with that of an earlier sound.
    handle = KySoundPlayHandle();
    if (m_state != 1 || m_mixer == nullptr || KyIsNoSound(id))
        return;
    KySoundParams p;
    p.m_volume = volume;
    p.m_pan = pan;
    p.m_fadeIn = fadeIn;
    p.m_pitch = pitch;
    p.m_reverbMix = reverbMix;
    RefuseNonFiniteParams(p, "PlatformAudio::PlaySound");
    if ((id & kSoundEventBit) != 0)
        PlayHighLevelSound(handle, id, p.m_volume, p.m_pan, channel, p.m_fadeIn, p.m_pitch, reverbPreset, p.m_reverbMix);
    else
        PlayLowLevelSound(handle, id, p.m_volume, p.m_pan, loop, channel, p.m_fadeIn, p.m_pitch, reverbPreset,
                          p.m_reverbMix);
}

void PlatformAudio::PlayHighLevelSound(KySoundPlayHandle& handle, uint32_t id, float volume, float pan,
                                       int32_t channel, float fadeIn, float pitch, int32_t reverbPreset, float reverbMix)
{
    const char* function = "PlatformAudio::PlayHighLevelSound";
    const Asset& asset = m_assets[id & kSoundIndexMask];
    if (asset.m_id != id)
    {
        KyLog(kLogError, g_logChannelDefault, function, "sound not found");
        return;
    }
    if (asset.m_object == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "event description not found");
        return;
    }
    const int32_t slot = AcquirePlayingSlot();
    if (slot >= kMaxPlaying)
        return;
    const uint32_t instance = m_mixer->CreateEventInstance(asset.m_object);
    if (instance == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to create event instance");
        // The slot was claimed before the instance existed, so a failure must give it back, or it
        // would stay taken with no sound in it to end.
        m_playing[slot].m_active = false;
        return;
    }
    m_mixer->SetEventVolume(instance, volume);
    m_mixer->SetEventCallback(instance, &PlatformAudio::OnEventCallback, this);
    {
        // Pan, pitch, fade-in and channel act on the event's mixer group and are applied when
        // OnEventCallback hears of the start. They travel in an EventStartData record, which must
        // be attached before StartEvent, or the callback could find none.
        KyScopedLock lock(&m_eventDataLock);
        for (EventStartData& data : m_eventStarts)
        {
            if (data.m_inUse)
                continue;
            data = {true, channel, id, pan, fadeIn, pitch};
            m_mixer->SetEventUserData(instance, &data);
            break;
        }
    }
    if (!m_mixer->StartEvent(instance))
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to start event instance");
        m_mixer->ReleaseEvent(instance);
        m_playing[slot].m_active = false;
        return;
    }
    const PlayingSound& sound = RecordPlaying(slot, id, asset.m_object, instance, reverbPreset, reverbMix);
    // A sound started while the game is paused is listed like those PauseGameSounds has paused, so
    // that ResumeGameSounds lets it go too.
    if (m_gamePaused && (asset.m_flags & kFlagPausesWithGame) != 0)
    {
        KyScopedLock lock(&m_pausedLock);
        if (m_pausedCount < kMaxPlaying)
            m_paused[m_pausedCount++] = {slot, sound.m_serial};
        m_mixer->SetEventPaused(instance, true);
    }
    handle = {slot, sound.m_serial};
}

void PlatformAudio::PlayLowLevelSound(KySoundPlayHandle& handle, uint32_t id, float volume, float pan, bool loop,
                                      int32_t channel, float fadeIn, float pitch, int32_t reverbPreset, float reverbMix)
{
    const char* function = "PlatformAudio::PlayLowLevelSound";
    const Asset& asset = m_assets[id & kSoundIndexMask];
    if (asset.m_id != id || asset.m_object == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "sound not found");
        return;
    }
    const int32_t slot = AcquirePlayingSlot();
    if (slot >= kMaxPlaying)
        return;
    // -1 takes the channel that KySoundChannel reads from the id; another value overrides it for
    // this one play.
    const int32_t group = channel == -1 ? ChannelGroupOrDefault(KySoundChannel(id)) : ChannelGroupOrDefault(channel);
    // The voice starts paused, so nothing is heard before volume, pan, pitch, reverb and fade are
    // set. Recording it in the table also comes before the release, so that even a very short
    // sound is known there when its end is reported.
    const uint32_t voice = m_mixer->Play(asset.m_object, group, true);
    if (voice == PlatformMixer::kInvalid)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to play sound");
        m_playing[slot].m_active = false;
        return;
    }
    m_mixer->SetVolume(voice, volume);
    m_mixer->SetPan(voice, pan);
    m_mixer->SetLoop(voice, loop);
    m_mixer->SetPitch(voice, pitch);
    m_mixer->SetCallback(voice, &PlatformAudio::OnChannelCallback, this);
    const PlayingSound& sound = RecordPlaying(slot, id, asset.m_object, voice, reverbPreset, reverbMix);
    if (fadeIn > 0.0f)
    {
        const uint64_t now = m_mixer->GetClock();
        // The gain runs from 0 at the present clock to 1 at the end of the fade: 2 seconds at
        // 48000 Hz end 96000 ticks from now.
        m_mixer->AddFadePoint(voice, now, 0.0f);
        m_mixer->AddFadePoint(voice, now + SecondsToDspClock(fadeIn), 1.0f);
    }
    if (m_gamePaused && (asset.m_flags & kFlagPausesWithGame) != 0)
    {
        KyScopedLock lock(&m_pausedLock);
        if (m_pausedCount < kMaxPlaying)
            m_paused[m_pausedCount++] = {slot, sound.m_serial};
    }
    else
        m_mixer->SetPaused(voice, false);
    handle = {slot, sound.m_serial};
}

PlatformAudio::PlayingSound& PlatformAudio::RecordPlaying(int32_t slot, uint32_t id, uint32_t object, uint32_t playing,
                                                          int32_t reverbPreset, float reverbMix)
{
    PlayingSound& sound = m_playing[slot];
    sound.m_id = id;
    // The serial tells apart the sounds that pass through one slot. A handle {4, 17} stops
    // matching once slot 4 is reused with serial 18, so an old handle cannot stop or change the
    // newer sound.
    sound.m_serial = m_serialCounter.fetch_add(1);
    sound.m_object = object;
    sound.m_playing = playing;
    ApplySoundReverb(slot, reverbPreset, reverbMix);
    return sound;
}

// Gives the sound a reverb of its own, or leaves it dry when mix is 0 or less or a group cannot be
// had. The sound plays on either way.
void PlatformAudio::ApplySoundReverb(int32_t slot, int32_t preset, float mix)
{
    if (mix <= 0.0f)
        return;
    PlayingSound& sound = m_playing[slot];
    const bool event = (sound.m_id & kSoundEventBit) != 0;
    // The sound's own reverb: a group of its own between the sound and where it played.
    const int32_t parent = event ? m_mixer->GetEventGroup(sound.m_playing) : m_mixer->GetVoiceGroup(sound.m_playing);
    if (parent < 0)
        return;
    float values[12];
    GetReverbProperties(preset, values);
    // An event already has a group to itself, so the reverb goes straight onto it. A voice shares
    // its group with other sounds, which a reverb there would colour too, so it needs a new one.
    if (event)
    {
        m_mixer->AddReverb(parent);
        for (int32_t i = 0; i < 11; ++i)
            m_mixer->SetReverbParameter(parent, i, values[i]);
        // Blends between -80 and the preset's value: mix 1 keeps the preset, and a preset value of
        // -10 with mix 0.5 gives 70 * 0.5 - 80 = -45.
        m_mixer->SetReverbParameter(parent, 11, (values[11] + 80.0f) * mix - 80.0f);
        m_mixer->SetReverbParameter(parent, 12, 0.0f);
        m_mixer->SetReverbBypass(parent, false);
        sound.m_reverbGroup = parent;
        return;
    }
    const int32_t group = m_mixer->CreateGroup("reverb", parent);
    if (group < 0)
        return;
    // The sound plays into its reverb group, which mixes into where it played.
    if (!m_mixer->AddReverb(group) || !m_mixer->SetVoiceGroup(sound.m_playing, group))
    {
        m_mixer->ReleaseGroup(group);
        return;
    }
    for (int32_t i = 0; i < 11; ++i)
        m_mixer->SetReverbParameter(group, i, values[i]);
    m_mixer->SetReverbParameter(group, 11, (values[11] + 80.0f) * mix - 80.0f);
    m_mixer->SetReverbParameter(group, 12, 0.0f);
    m_mixer->SetReverbBypass(group, false);
    sound.m_reverbGroup = group;
}

void PlatformAudio::RemoveSoundReverb(int32_t slot)
{
    PlayingSound& sound = m_playing[slot];
    if (sound.m_reverbGroup < 0 || m_mixer == nullptr)
        return;
    // Undoes what ApplySoundReverb built: an event's group belongs to the event, so only the
    // effect comes off, while a voice's reverb group was created for it and goes as a whole.
    if ((sound.m_id & kSoundEventBit) != 0)
        m_mixer->RemoveReverb(sound.m_reverbGroup);
    else
        m_mixer->ReleaseGroup(sound.m_reverbGroup);
    sound.m_reverbGroup = -1;
}

const PlatformAudio::PlayingSound* PlatformAudio::FindPlaying(const KySoundPlayHandle& handle) const
{
    if (handle.m_slot < 0 || handle.m_slot >= kMaxPlaying)
        return nullptr;
    const PlayingSound& sound = m_playing[handle.m_slot];
    return sound.m_active && sound.m_serial == handle.m_serial ? &sound : nullptr;
}

// Stays true after StopSoundNow until the mixer has reported the end and HandleEndEvents has
// cleared the slot.
bool PlatformAudio::IsSoundPlaying(const KySoundPlayHandle& handle) const { return FindPlaying(handle) != nullptr; }

uint32_t PlatformAudio::GetSlotVoice(int32_t slot) const
{
    return slot >= 0 && slot < kMaxPlaying && m_playing[slot].m_active ? m_playing[slot].m_playing : PlatformMixer::kInvalid;
}

void PlatformAudio::StopSound(const KySoundPlayHandle& handle, float fade)
{
    // A fade that is no number stops at once, as one of 0 does.
    if (RefuseNonFinite(fade, "PlatformAudio::StopSound", "fade") || fade <= 0.0f)
    {
        StopSoundNow(handle);
        return;
    }
    const PlayingSound* sound = FindPlaying(handle);
    if (sound == nullptr || m_mixer == nullptr)
        return;
    // The fade only silences the sound; HandlePendingStops is what ends it, at the same now +
    // ticks at which the gain reaches 0. A fade of 1.5 seconds at 48000 Hz gives 72000 ticks.
    const uint64_t ticks = SecondsToDspClock(fade);
    const uint64_t now = m_mixer->GetClock();
    if ((sound->m_id & kSoundEventBit) != 0)
    {
        // An event fades on its own group; without one it stops at once.
        const int32_t group = m_mixer->GetEventGroup(sound->m_playing);
        if (group < 0)
        {
            StopSoundNow(handle);
            return;
        }
        m_mixer->AddGroupFadePoint(group, now, 1.0f);
        m_mixer->AddGroupFadePoint(group, now + ticks, 0.0f);
    }
    else
    {
        m_mixer->AddFadePoint(sound->m_playing, now, 1.0f);
        m_mixer->AddFadePoint(sound->m_playing, now + ticks, 0.0f);
    }
    for (PendingStop& stop : m_pendingStops)
    {
        // A slot of -1 marks a free entry. The whole handle is kept besides the slot, so that its
        // serial can show later whether the sound is still the same.
        if (stop.m_slot == -1)
        {
            stop = {now + ticks, handle.m_slot, handle};
            return;
        }
    }
}

void PlatformAudio::StopSoundNow(const KySoundPlayHandle& handle)
{
    const PlayingSound* sound = FindPlaying(handle);
    if (sound == nullptr || m_mixer == nullptr)
        return;
    if ((sound->m_id & kSoundEventBit) != 0)
    {
        const int32_t state = m_mixer->GetEventPlaybackState(sound->m_playing);
        m_mixer->StopEvent(sound->m_playing, state == PlatformMixer::kStatePlaying || state == PlatformMixer::kStateSustaining);
    }
    else
        m_mixer->Stop(sound->m_playing);
}

void PlatformAudio::StopChannel(int32_t channel)
{
    if (m_mixer == nullptr)
        return;
    if (channel > 7 || channel < 0)
        channel = 0;
    const int32_t group = m_channelGroups[channel];
    if (group < 0)
        return;
    for (int32_t slot = 0; slot < kMaxPlaying; ++slot)
    {
        const PlayingSound& sound = m_playing[slot];
        if (!sound.m_active)
            continue;
        // OnEventCallback hangs an event's own group under its channel's group, so for events the
        // parent is compared; a voice without reverb sits in the channel's group directly.
        const int32_t holder = (sound.m_id & kSoundEventBit) != 0
                                   ? m_mixer->GetGroupParent(m_mixer->GetEventGroup(sound.m_playing))
                                   : m_mixer->GetVoiceGroup(sound.m_playing);
        // A sound with its own reverb group sits one level lower.
        const int32_t effective = holder >= 0 && holder == sound.m_reverbGroup ? m_mixer->GetGroupParent(holder) : holder;
        // With channel group 3 and a voice in its reverb group 9, holder is 9, which equals
        // m_reverbGroup, so its parent 3 is compared and matches. An event's reverb sits on its
        // own group, so its holder needs no such step.
        if (effective == group)
            StopSoundNow({slot, sound.m_serial});
    }
}

void PlatformAudio::SetSoundVolumeAndPan(const KySoundPlayHandle& handle, float volume, float pan)
{
    const PlayingSound* sound = FindPlaying(handle);
    if (sound == nullptr || m_mixer == nullptr)
        return;
    const char* function = "PlatformAudio::SetSoundVolumeAndPan";
    if (RefuseNonFinite(volume, function, "volume") || RefuseNonFinite(pan, function, "pan"))
        return;
    if ((sound->m_id & kSoundEventBit) != 0)
    {
        m_mixer->SetEventVolume(sound->m_playing, volume);
        const int32_t group = m_mixer->GetEventGroup(sound->m_playing);
        if (group >= 0)
            m_mixer->SetGroupPan(group, pan);
    }
    else
    {
        m_mixer->SetVolume(sound->m_playing, volume);
        m_mixer->SetPan(sound->m_playing, pan);
    }
}

bool PlatformAudio::SetSoundParameter(const KySoundPlayHandle& handle, const char* name, float value)
{
    const PlayingSound* sound = FindPlaying(handle);
    if (sound == nullptr || m_mixer == nullptr || (sound->m_id & kSoundEventBit) == 0 ||
        RefuseNonFinite(value, "PlatformAudio::SetSoundParameter", "parameter value"))
        return false;
    return m_mixer->SetEventParameter(sound->m_playing, name, value);
}

bool PlatformAudio::GetSoundParameter(const KySoundPlayHandle& handle, const char* name, float& value) const
{
    const PlayingSound* sound = FindPlaying(handle);
    if (sound == nullptr || m_mixer == nullptr || (sound->m_id & kSoundEventBit) == 0)
        return false;
    return m_mixer->GetEventParameter(sound->m_playing, name, value);
}

bool PlatformAudio::KeyOff(const KySoundPlayHandle& handle)
{
    const PlayingSound* sound = FindPlaying(handle);
    if (sound == nullptr || m_mixer == nullptr || (sound->m_id & kSoundEventBit) == 0)
        return false;
    // The sustain point is looked up on the description in m_object, while the key-off goes to the
    // instance in m_playing.
    if (!m_mixer->HasSustainPoint(sound->m_object))
        return false;
    return m_mixer->KeyOffEvent(sound->m_playing);
}

void PlatformAudio::SetSoundPaused(PlayingSound& sound, bool paused)
{
    if ((sound.m_id & kSoundEventBit) != 0)
        m_mixer->SetEventPaused(sound.m_playing, paused);
    else
        m_mixer->SetPaused(sound.m_playing, paused);
}

void PlatformAudio::PauseGameSounds()
{
    if (m_mixer == nullptr)
        return;
    KyScopedLock lock(&m_pausedLock);
    for (int32_t slot = 0; slot < kMaxPlaying; ++slot)
    {
        PlayingSound& sound = m_playing[slot];
        if (!sound.m_active || KyIsNoSound(sound.m_id))
            continue;
        const Asset& asset = m_assets[sound.m_id & kSoundIndexMask];
        if (asset.m_id != sound.m_id)
        {
            KyLog(kLogError, g_logChannelDefault, "PlatformAudio::ShouldSoundPause", "sound not found");
            continue;
        }
        if ((asset.m_flags & kFlagPausesWithGame) == 0)
            continue;
        const KySoundPlayHandle pair{slot, sound.m_serial};
        // Makes a repeated pause harmless: a pair listed twice would inflate the count, and
        // RemovePausedSound takes out only one of them.
        if (std::find(m_paused, m_paused + m_pausedCount, pair) != m_paused + m_pausedCount)
            continue;
        if (m_pausedCount < kMaxPlaying)
            m_paused[m_pausedCount++] = pair;
        SetSoundPaused(sound, true);
    }
}

void PlatformAudio::ResumeGameSounds()
{
    if (m_mixer == nullptr)
        return;
    KyScopedLock lock(&m_pausedLock);
    for (int32_t i = 0; i < m_pausedCount; ++i)
    {
        PlayingSound& sound = m_playing[m_paused[i].m_slot];
        // A listed sound may be gone and its slot reused, so the serial is compared before the
        // slot is resumed.
        if (sound.m_active && sound.m_serial == m_paused[i].m_serial)
            SetSoundPaused(sound, false);
    }
    m_pausedCount = 0;
}

void PlatformAudio::RemovePausedSound(int32_t slot, int32_t serial)
{
    KyScopedLock lock(&m_pausedLock);
    for (int32_t i = 0; i < m_pausedCount; ++i)
    {
        if (m_paused[i].m_slot == slot && m_paused[i].m_serial == serial)
        {
            // Order does not matter in the list, so the last entry fills the gap: removing index 0
            // of 3 copies entry 2 there and leaves 2.
            m_paused[i] = m_paused[--m_pausedCount];
            return;
        }
    }
}

int32_t PlatformAudio::GetPausedCount() const
{
    KyScopedLock lock(&m_pausedLock);
    return m_pausedCount;
}

int32_t PlatformAudio::GetPendingStopCount() const
{
    int32_t count = 0;
    for (const PendingStop& stop : m_pendingStops)
        count += stop.m_slot != -1 ? 1 : 0;
    return count;
}

// Ends

void PlatformAudio::OnChannelCallback(void* self, uint32_t voice, int32_t type)
{
    PlatformAudio* audio = static_cast<PlatformAudio*>(self);
    // The pointer is compared with s_instance before anything is read through it, so a callback
    // for an instance that is no longer the current one is dropped.
    if (audio == nullptr || s_instance != audio || type != PlatformMixer::kCallbackEnded)
        return;
    // Only queues the end, as kind 0 with the voice; the table work waits for HandleEndEvents, so
    // this callback needs no lock but that of the queue.
    KyScopedLock lock(&audio->m_endQueueLock);
    audio->m_endQueue.emplace_back(0, voice);
}

void PlatformAudio::OnEventCallback(void* self, uint32_t instance, int32_t type)
{
    PlatformAudio* audio = static_cast<PlatformAudio*>(self);
    if (audio == nullptr || s_instance != audio || audio->m_mixer == nullptr)
        return;
    PlatformMixer* mixer = audio->m_mixer;
    if (type == PlatformMixer::kCallbackStarted)
    {
        KyScopedLock lock(&audio->m_eventDataLock);
        EventStartData* data = static_cast<EventStartData*>(mixer->GetEventUserData(instance));
        if (data == nullptr)
            return;
        const int32_t group = mixer->GetEventGroup(instance);
        int32_t channel = data->m_channel == -1 ? KySoundChannel(data->m_id) : data->m_channel;
        if (channel > 7)
            channel = 0;
        const int32_t target = audio->m_channelGroups[channel];
        // Under the channel's group its volume, pause and effects reach the event.
        if (target >= 0 && group >= 0)
            mixer->SetGroupParent(group, target);
        if (group >= 0)
        {
            mixer->SetGroupPan(group, data->m_pan);
            mixer->SetGroupPitch(group, data->m_pitch);
            if (data->m_fadeIn > 0.0f)
            {
                const uint64_t now = mixer->GetClock();
                mixer->AddGroupFadePoint(group, now, 0.0f);
                mixer->AddGroupFadePoint(group, now + audio->SecondsToDspClock(data->m_fadeIn), 1.0f);
            }
        }
        // The record is free for reuse from here, so the instance must let go of it in the same
        // step: the stop callback clears m_inUse through this pointer and would otherwise free a
        // record that a later event has taken.
        data->m_inUse = false;
        mixer->SetEventUserData(instance, nullptr);
        return;
    }
    if (type == PlatformMixer::kCallbackStopped || type == PlatformMixer::kCallbackStartFailed)
    {
        {
            KyScopedLock lock(&audio->m_eventDataLock);
            // A record is still attached only if the start callback has not dealt with it; it is
            // then released here.
            if (EventStartData* data = static_cast<EventStartData*>(mixer->GetEventUserData(instance)))
                data->m_inUse = false;
        }
        KyScopedLock lock(&audio->m_endQueueLock);
        audio->m_endQueue.emplace_back(1, instance);
    }
}

void PlatformAudio::HandlePendingStops()
{
    const uint64_t now = m_mixer->GetClock();
    for (PendingStop& stop : m_pendingStops)
    {
        if (stop.m_slot == -1)
            continue;
        // A sound that ended by itself during the fade, or whose slot has a new serial, just gives
        // its entry back.
        if (!IsSoundPlaying(stop.m_handle))
            stop.m_slot = -1;
        else if (now >= stop.m_time)
        {
            StopSoundNow(stop.m_handle);
            stop.m_slot = -1;
        }
    }
}

void PlatformAudio::HandleEndEvents()
{
    std::vector<std::pair<int32_t, uint32_t>>& queue = m_endQueueHandled;
    {
        KyScopedLock lock(&m_endQueueLock);
        if (m_endQueue.empty())
            return;
        // The swap empties the shared queue in one step, so callbacks can go on adding while this
        // batch is handled; what they add waits for the next call.
        queue.swap(m_endQueue);
    }
    for (const auto& [kind, object] : queue)
    {
        const bool event = kind == 1;
        // Taken before m_pausedLock, which RemovePausedSound enters below. Code that needs both
        // must keep this order, or two threads could block each other.
        KyScopedLock lock(&m_tableLock);
        int32_t found = -1;
        for (int32_t slot = 0; slot < kMaxPlaying; ++slot)
        {
            const PlayingSound& sound = m_playing[slot];
            if (sound.m_active && sound.m_playing == object && ((sound.m_id & kSoundEventBit) != 0) == event)
            {
                found = slot;
                break;
            }
        }
        if (found < 0)
        {
            if (event)
                KyLog(kLogWarning, g_logChannelDefault, "PlatformAudio::HandleEndStudioEvent",
                      "failed to find active studio event when channel ended");
            else
                KyLog(kLogWarning, g_logChannelDefault, "PlatformAudio::HandleEndChannelEvent",
                      "failed to find active sound when channel ended");
            if (event)
                m_mixer->ReleaseEvent(object);
            continue;
        }
        PlayingSound& sound = m_playing[found];
        RemovePausedSound(found, sound.m_serial);
        // Has to come before ReleaseEvent, because an event's reverb sits on a group that belongs
        // to the event, and before the slot is free, because AcquirePlayingSlot overwrites
        // m_reverbGroup.
        RemoveSoundReverb(found);
        if (event)
            m_mixer->ReleaseEvent(object);
        sound.m_active = false;
        sound.m_object = PlatformMixer::kInvalid;
        sound.m_playing = PlatformMixer::kInvalid;
    }
    // Emptied so that the next swap hands the callbacks an empty vector; old ends left here would
    // be handled again.
    queue.clear();
}
