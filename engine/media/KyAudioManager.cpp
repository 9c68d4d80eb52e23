/*
 * Keeps the game's audio state and forwards the work to one PlatformAudio, which is null until
 * Initialize succeeds. Sounds are registered under a key's hash, and playing one looks up its
 * asset id, starts it and files the handle in the lists that need it. Music uses two slots so that
 * one track can fade out as the next fades in. Update must run regularly, because it ticks the
 * device and prunes handles of finished sounds. Volumes, pause and remembered music parameters are
 * held here, and most calls do nothing without a device.
 */
#include "engine/media/KyAudioManager.h"
#include "engine/media/KyAudioControl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/media/PlatformAudio.h"
#include "platform/audio/PlatformMixer.h"

namespace
{
// The engine's fast time-step mode plays no sounds.
constexpr uint32_t kTimeStepModeFast = 2;
}  // namespace

// A sound StopAllSounds has to reach, with the values it was started with. Later volume or pan
// changes go to the device only and are not written back here.
struct KyAudioManager::PlayingEntry
{
    KySoundPlayHandle m_handle;
    uint32_t m_id;
    float m_volume;
    float m_pan;
    float m_pitch;
};

// Sounds that share one instance limit. Handles are kept in starting order, oldest first, which
// decides which sound is stopped when the limit is passed. The lock is created by SetInstanceLimit
// and deleted by the manager's destructor, not by the group itself.
struct KyAudioManager::InstanceGroup
{
    int32_t m_maximum = 0;
    std::vector<KySoundPlayHandle> m_handles;
    KyCriticalSection* m_lock = nullptr;
};

// A parameter value that is applied again to each music track as it starts.
struct KyAudioManager::MusicParameter
{
    KyStringFixed<64> m_name;
    float m_value;
};

struct KyAudioManager::Lists
{
    // Hash of the sound's key to the asset id given by PlatformAudio. The key's text is not kept,
    // which is why the lookup by hash cannot name a missing sound.
    std::map<uint32_t, uint32_t> m_registry;
    std::vector<PlayingEntry> m_playingList;
    // Handles of sounds that duck others. HasDuckingSource only tests whether this is empty, so
    // its answer is as fresh as the last PruneFinished.
    std::vector<KySoundPlayHandle> m_duckingList;
    std::map<uint32_t, InstanceGroup> m_instanceGroups;
    std::vector<MusicParameter> m_musicParameters;
    // As a set of pairs, adding the same object and callback twice still gives one call per sound.
    std::set<std::pair<void*, SoundStarted>> m_soundStarted;
    std::set<std::pair<void*, MusicAlreadyPlaying>> m_musicAlreadyPlaying;
};

KyAudioManager::KyAudioManager() : m_lists(new Lists()), m_groupLock(new KyCriticalSection()) {}

// Stops everything, lets the device wind down, then frees in dependency order. The lists and
// m_groupLock go last, because the wait loop calls PruneFinished, which uses both.
KyAudioManager::~KyAudioManager()
{
    for (int32_t channel = 0; channel < kAudioChannelCount; ++channel)
        StopChannel(channel);
    ClearInstanceGroups();
    if (m_audio != nullptr)
    {
        // Let the mixer run the stops and their end events before everything goes.
        for (int32_t pass = 0; pass < 60 && m_audio->GetMixer() != nullptr; ++pass)
        {
            if (m_audio->GetPlatformAudioSystem() == nullptr)
                break;
            PruneFinished();
            m_audio->Tick(0.016f);
            m_audio->GetChannelCounts(m_channelCounts);
            // Entry 0 of the counts serves as the sign that nothing is left to wait for.
            if (m_channelCounts[0] == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // Assets are unregistered while the device still exists, and before its banks are
        // unloaded.
        for (const auto& [hash, id] : m_lists->m_registry)
            m_audio->UnregisterAsset(id);
        m_lists->m_registry.clear();
        m_audio->UnloadBanks();
        delete m_audio;
        m_audio = nullptr;
    }
    for (auto& [id, group] : m_lists->m_instanceGroups)
        delete group.m_lock;
    delete m_groupLock;
    delete m_lists;
}

// Calling it again after success does nothing and reports true. After a failure m_audio stays
// null, so the manager keeps working silently and a later call can try again.
bool KyAudioManager::Initialize(bool openDevice)
{
    if (m_audio != nullptr)
        return true;
    PlatformAudio* audio = new PlatformAudio(openDevice);
    if (!audio->Initialize())
    {
        delete audio;
        KyLog(kLogError, g_logChannelStartup, "KyAudioManager::Initialize", "PlatformAudio failed to initialize");
        return false;
    }
    m_audio = audio;
    // These may have been set while there was no device, so the new one is given the stored
    // values.
    m_audio->SetReverbEnvironment(m_reverbEnvironment);
    m_audio->SetReverbMix(m_reverbMix);
    return true;
}

// Drops the handles of sounds that have ended from the playing list, the ducking list and the
// instance groups. Music slots are not handled here; PruneMusicSlots does that.
void KyAudioManager::PruneFinished()
{
    if (m_audio == nullptr)
        return;
    std::erase_if(m_lists->m_playingList,
                  [this](const PlayingEntry& e) { return !m_audio->IsSoundPlaying(e.m_handle); });
    std::erase_if(m_lists->m_duckingList, [this](const KySoundPlayHandle& h) { return !m_audio->IsSoundPlaying(h); });
    // The outer lock is taken first and a group's own lock second. AddToInstanceGroup and
    // ClearInstanceGroups use the same order, and reversing it in one place could deadlock.
    KyScopedLock lock(m_groupLock);
    for (auto& [id, group] : m_lists->m_instanceGroups)
    {
        KyScopedLock groupLock(group.m_lock);
        std::erase_if(group.m_handles, [this](const KySoundPlayHandle& h) { return !m_audio->IsSoundPlaying(h); });
    }
}

void KyAudioManager::Update(float dt)
{
    if (m_audio == nullptr)
        return;
    // Pruning comes before the tick, so a sound that ends during this tick stays in the lists
    // until the next Update.
    PruneFinished();
    m_audio->Tick(dt);
    m_audio->GetChannelCounts(m_channelCounts);
}

// Registry

uint32_t KyAudioManager::Register(const char* function, const char* key, const char* fileName, int32_t channel,
                                  bool stream, bool subtitles, bool ducksOthers, bool pausesWithGame)
{
    if (m_audio == nullptr)
        return kNoSound;
    if (key == nullptr || key[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, function, "invalid key");
        return kNoSound;
    }
    const uint32_t hash = KyHash::Compute(key);
    auto it = m_lists->m_registry.find(hash);
    // A repeated key is logged, but the caller still gets the first registration's id; the new
    // file name and flags are ignored.
    if (it != m_lists->m_registry.end())
    {
        KyLog(kLogError, g_logChannelDefault, function, "already registered '%s'", key);
        return it->second;
    }
    uint32_t id = kNoSound;
    if (!m_audio->RegisterAsset(id, fileName, channel, stream, subtitles, ducksOthers, pausesWithGame))
        return kNoSound;
    // Written only after the device has accepted the asset, so a key whose registration failed can
    // be registered again.
    m_lists->m_registry[hash] = id;
    return id;
}

uint32_t KyAudioManager::RegisterSound(const char* key, const char* fileName, int32_t channel, bool stream,
                                       bool subtitles, bool ducksOthers, bool pausesWithGame)
{
    return Register("KyAudioManager::RegisterSound", key, fileName, channel, stream, subtitles, ducksOthers,
                    pausesWithGame);
}

uint32_t KyAudioManager::RegisterMusic(const char* key, const char* fileName, int32_t channel, bool stream,
                                       bool subtitles, bool ducksOthers, bool pausesWithGame)
{
    return Register("KyAudioManager::RegisterMusic", key, fileName, channel, stream, subtitles, ducksOthers,
                    pausesWithGame);
}

// Only looks the id up, for a later PlayMusic or GetMusicHandle; nothing starts here.
uint32_t KyAudioManager::RequestMusicById(const char* key) const
{
    if (m_audio == nullptr)
        return kNoSound;
    if (key == nullptr || key[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KyAudioManager::RequestMusicById", "invalid key");
        return kNoSound;
    }
    auto it = m_lists->m_registry.find(KyHash::Compute(key));
    if (it == m_lists->m_registry.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyAudioManager::RequestMusicById", "musicId '%s' not registered", key);
        return kNoSound;
    }
    return it->second;
}

// Sounds

KySoundPlayHandle KyAudioManager::PlaySnd(const char* key, const KySoundParams* params)
{
    if (m_audio == nullptr)
        return {};
    auto it = m_lists->m_registry.find(KyHash::Compute(key));
    if (it == m_lists->m_registry.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyAudioManager::PlaySnd", "sound not registered '%s'", key ? key : "");
        return {};
    }
    return PlayAsset(it->second, params);
}

// For callers that hold only the hash. It must come from KyHash::Compute on the registered key, as
// the registry is indexed that way.
KySoundPlayHandle KyAudioManager::PlaySnd(uint32_t keyHash, const KySoundParams* params)
{
    if (m_audio == nullptr)
        return {};
    auto it = m_lists->m_registry.find(keyHash);
    if (it == m_lists->m_registry.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyAudioManager::PlaySnd", "sound(hash) not registered");
        return {};
    }
    return PlayAsset(it->second, params);
}

// The common end of both PlaySnd forms: starts the asset, then enters the handle in each list that
// applies. The observers are told last, when the bookkeeping is complete.
KySoundPlayHandle KyAudioManager::PlayAsset(uint32_t id, const KySoundParams* params)
{
    if (m_audio == nullptr)
        return {};
    KyEngine* engine = KyEngine::GetInstance();
    if (engine != nullptr && engine->GetTimeStepMode() == kTimeStepModeFast)
        return {};
    // Works on a copy, so that refusing a non-finite value does not alter the caller's parameters.
    KySoundParams p = params ? *params : KySoundParams();
    PlatformAudio::RefuseNonFiniteParams(p, "KyAudioManager::PlayAsset");
    KySoundPlayHandle handle;
    m_audio->PlaySound(handle, id, p.m_volume, p.m_pan, p.m_loop, p.m_channel, p.m_fadeIn, p.m_pitch, p.m_reverbPreset,
                       p.m_reverbMix);
    // Nothing started, so no list gets an entry and no observer is called.
    if (handle.IsEmpty())
        return handle;
    // Plain one-shots stay off the playing list; looping, managed and event sounds go on it.
    if (p.m_loop || p.m_managed || (id & kSoundEventBit) != 0)
        m_lists->m_playingList.push_back({handle, id, p.m_volume, p.m_pan, p.m_pitch});
    if (m_audio->ShouldSoundDuckOthers(id))
        m_lists->m_duckingList.push_back(handle);
    // Group 0 means no limit. For a limited sound this call may stop the oldest of its group at
    // once.
    if (const uint32_t group = m_audio->GetSoundInstanceGroup(id); group != 0)
        AddToInstanceGroup(group, handle);
    // The last argument tells sounds (false) from music (true, passed by PlayMusic).
    for (const auto& [object, callback] : m_lists->m_soundStarted)
        callback(object, id, handle, false);
    return handle;
}

void KyAudioManager::StopSound(const KySoundPlayHandle& handle)
{
    if (m_audio != nullptr)
        m_audio->StopSound(handle, 0.0f);
}

// Reaches only what the playing list holds. Music started by PlayMusic is not on that list and
// needs StopAllMusic.
void KyAudioManager::StopAllSounds()
{
    if (m_audio == nullptr)
        return;
    for (const PlayingEntry& entry : m_lists->m_playingList)
        m_audio->StopSound(entry.m_handle, 0.0f);
    m_lists->m_playingList.clear();
}

void KyAudioManager::StopChannel(int32_t channel)
{
    if (m_audio == nullptr)
        return;
    m_audio->StopChannel(channel);
    // The channel may have carried music; a slot whose music no longer plays is freed right away
    // instead of at the next music call.
    PruneMusicSlots();
}

void KyAudioManager::StopAllChannels()
{
    for (int32_t channel = 0; channel < kAudioChannelCount; ++channel)
        StopChannel(channel);
    // The groups would otherwise go on counting the stopped sounds until the next prune.
    ClearInstanceGroups();
}

bool KyAudioManager::IsSoundPlaying(const KySoundPlayHandle& handle) const
{
    return m_audio != nullptr && m_audio->IsSoundPlaying(handle);
}

void KyAudioManager::SetSoundVolumeAndPan(const KySoundPlayHandle& handle, float volume, float pan)
{
    if (m_audio != nullptr)
        m_audio->SetSoundVolumeAndPan(handle, volume, pan);
}

bool KyAudioManager::SetSoundParameter(const KySoundPlayHandle& handle, const char* name, float value)
{
    return m_audio != nullptr && m_audio->SetSoundParameter(handle, name, value);
}

bool KyAudioManager::GetSoundParameter(const KySoundPlayHandle& handle, const char* name, float& value) const
{
    return m_audio != nullptr && m_audio->GetSoundParameter(handle, name, value);
}

bool KyAudioManager::KeyOffSound(const KySoundPlayHandle& handle)
{
    return m_audio != nullptr && m_audio->KeyOff(handle);
}

// Music

void KyAudioManager::PruneMusicSlots()
{
    if (m_audio == nullptr)
        return;
    for (MusicSlot& slot : m_musicSlots)
    {
        // Frees a slot only if it has both an id and a real handle and the device says that handle
        // has ended. A handle slot of -1 stands for no playing sound, so there is nothing to ask
        // about.
        if (!KyIsNoSound(slot.m_id) && slot.m_handle.m_slot != -1 && !m_audio->IsSoundPlaying(slot.m_handle))
            slot = MusicSlot();
    }
}

void KyAudioManager::ApplyMusicParameters(const KySoundPlayHandle& handle)
{
    for (const MusicParameter& parameter : m_lists->m_musicParameters)
        m_audio->SetSoundParameter(handle, parameter.m_name.CStr(), parameter.m_value);
}

// Starts a track and fades out the current one over the same time. Example: A is in slot 0 and B
// is played with fade 2. Slot 1 is free, B starts with a fade-in of 2, A is stopped with a fade of
// 2 and slot 0 is emptied, then B is entered in slot 1.
bool KyAudioManager::PlayMusic(uint32_t id, float fade, bool loop, int32_t channel)
{
    if (m_audio == nullptr)
        return false;
    // Must come before the search below, or a track that has already ended would count as playing
    // and could not be started again.
    PruneMusicSlots();
    for (int32_t i = 0; i < 2; ++i)
    {
        // The track keeps playing untouched, without a restart or a new fade, and the request
        // counts as a success.
        if (m_musicSlots[i].m_id == id)
        {
            for (const auto& [object, callback] : m_lists->m_musicAlreadyPlaying)
                callback(object, id, i);
            return true;
        }
    }
    int32_t free = -1;
    for (int32_t i = 0; i < 2; ++i)
    {
        if (KyIsNoSound(m_musicSlots[i].m_id))
        {
            free = i;
            break;
        }
    }
    if (free < 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyAudioManager::PlayMusic", "Failed to play music - no empty slots.");
        return false;
    }
    // A fade of -1 asks for the default, and a non-finite one is replaced by it too.
    if (fade == -1.0f || PlatformAudio::RefuseNonFinite(fade, "KyAudioManager::PlayMusic", "fade"))
        fade = m_defaultMusicFade;
    KySoundPlayHandle handle;
    m_audio->PlaySound(handle, id, 1.0f, 0.0f, loop, channel, fade, 1.0f, 0, 0.0f);
    // Returns before the slots are touched, so a failed start leaves the current music playing.
    if (handle.IsEmpty())
        return false;
    ApplyMusicParameters(handle);
    // Clears each occupied slot even though its sound is still fading, since a fading track no
    // longer counts as current. The new handle is not in a slot yet; were it entered before this
    // loop, it would be stopped along with the old one.
    for (MusicSlot& slot : m_musicSlots)
    {
        if (KyIsNoSound(slot.m_id))
            continue;
        if (slot.m_handle.m_slot != -1)
            m_audio->StopSound(slot.m_handle, fade);
        slot = MusicSlot();
    }
    m_musicSlots[free] = {handle, id};
    for (const auto& [object, callback] : m_lists->m_soundStarted)
        callback(object, id, handle, true);
    return true;
}

// Gives an empty handle when the track is not in a slot, which includes one that is fading out
// after being replaced.
KySoundPlayHandle KyAudioManager::GetMusicHandle(uint32_t id)
{
    PruneMusicSlots();
    for (const MusicSlot& slot : m_musicSlots)
    {
        if (slot.m_id == id)
            return slot.m_handle;
    }
    return {};
}

void KyAudioManager::StopAllMusic(float fade)
{
    if (m_audio == nullptr)
        return;
    for (MusicSlot& slot : m_musicSlots)
    {
        if (slot.m_handle.m_slot != -1)
            m_audio->StopSound(slot.m_handle, fade);
        // Emptied at once, not when the fade ends. A PlayMusic of the same id during the fade
        // therefore starts the track afresh.
        slot = MusicSlot();
    }
}

// The result tells only that there is a device, not that some music was playing.
bool KyAudioManager::KeyOffMusic()
{
    if (m_audio == nullptr)
        return false;
    for (const MusicSlot& slot : m_musicSlots)
    {
        if (slot.m_handle.m_slot != -1)
            m_audio->KeyOff(slot.m_handle);
    }
    return true;
}

bool KyAudioManager::SetMusicParameter(const char* name, float value, bool remember)
{
    if (m_audio == nullptr || name == nullptr ||
        PlatformAudio::RefuseNonFinite(value, "KyAudioManager::SetMusicParameter", "parameter value"))
        return false;
    auto it = std::find_if(m_lists->m_musicParameters.begin(), m_lists->m_musicParameters.end(),
                           [name](const MusicParameter& p) { return std::strcmp(p.m_name.CStr(), name) == 0; });
    if (remember)
    {
        if (it != m_lists->m_musicParameters.end())
            it->m_value = value;
        else
            m_lists->m_musicParameters.push_back({KyStringFixed<64>(name), value});
    }
    else if (it != m_lists->m_musicParameters.end())
        m_lists->m_musicParameters.erase(it);
    for (const MusicSlot& slot : m_musicSlots)
    {
        if (slot.m_handle.m_slot != -1)
            m_audio->SetSoundParameter(slot.m_handle, name, value);
    }
    return true;
}

// Volumes and pause

void KyAudioManager::SetMasterVolume(float volume)
{
    // A NaN has to be turned away here: it passes both clamp comparisons below unchanged and would
    // reach the device.
    if (PlatformAudio::RefuseNonFinite(volume, "KyAudioManager::SetMasterVolume", "volume"))
        return;
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    if (volume == m_masterVolume)
        return;
    m_masterVolume = volume;
    // m_masterVolume holds the player's setting, and the focus factor is multiplied in only for
    // the device. Setting 0.8 while focus has silenced the game sends 0, and regaining focus then
    // sends 0.8.
    if (m_audio != nullptr)
        m_audio->SetMasterVolume(volume * m_focusFactor);
}

void KyAudioManager::SetChannelVolume(int32_t channel, float volume)
{
    // The range check also guards the index into m_channelVolumes below.
    if (channel < 0 || channel >= kAudioChannelCount ||
        PlatformAudio::RefuseNonFinite(volume, "KyAudioManager::SetChannelVolume", "volume"))
        return;
    // Clamped to 0..1 before the comparison, so a request for 1.4 on a channel already at 1
    // changes nothing.
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    if (volume == m_channelVolumes[channel])
        return;
    m_channelVolumes[channel] = volume;
    if (m_audio != nullptr)
        m_audio->SetChannelVolume(channel, volume);
}

float KyAudioManager::GetChannelVolume(int32_t channel) const
{
    return channel >= 0 && channel < kAudioChannelCount ? m_channelVolumes[channel] : 0.0f;
}

void KyAudioManager::PauseWindowFocus(bool focusLost)
{
    // Kept even without a device, ahead of the check that returns.
    m_focusLost = focusLost;
    if (m_audio == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyAudioManager::PauseWindowFocus", "System not initialized");
        return;
    }
    // Losing focus silences the game only if m_pauseOnFocusLoss is set; otherwise the factor stays
    // 1 and the call ends below.
    const float factor = focusLost && m_pauseOnFocusLoss ? 0.0f : 1.0f;
    if (factor == m_focusFactor)
        return;
    m_focusFactor = factor;
    // Nothing pauses: everything under "main" falls silent; voice chat is not under it.
    m_audio->SetMasterVolume(factor * m_masterVolume);
}

void KyAudioManager::SetGamePaused(bool paused)
{
    // Without a device the state is still kept: it is the game's, not the device's.
    if (m_audio == nullptr)
    {
        m_gamePaused = paused;
        return;
    }
    // Channels and game sounds are paused or resumed only on a real change, so a repeated call
    // does not pause them twice.
    if (paused != m_gamePaused)
    {
        m_gamePaused = paused;
        m_audio->SetMasterVolume(m_focusFactor * m_masterVolume);
        // Channels 2 and 5 are dialog and narrator in the audio library's channel order; they are
        // paused as whole channels, apart from the sounds that PauseGameSounds handles.
        m_audio->SetChannelPaused(2, paused);
        m_audio->SetChannelPaused(5, paused);
        if (paused)
            m_audio->PauseGameSounds();
        else
            m_audio->ResumeGameSounds();
    }
    // Reached on every call with a device, whether or not the state changed.
    m_audio->SetGamePaused(paused);
}

// Filters, banks, drivers

bool KyAudioManager::AddChannelLowPass(int32_t channel) { return m_audio != nullptr && m_audio->AddChannelLowPass(channel); }

bool KyAudioManager::SetChannelLowPassCutoff(int32_t channel, float hz)
{
    return m_audio != nullptr && m_audio->SetChannelLowPassCutoff(channel, hz);
}

// The index is a channel number from 0 to 7, and the one parameter it can set is that channel's
// low-pass cutoff in hertz.
bool KyAudioManager::SetDspParameter(int32_t index, float value)
{
    return index >= 0 && index <= 7 && SetChannelLowPassCutoff(index, value);
}

// Reads the cutoff from the mixer, going from channel to mixer group. It is false, with out left
// untouched, when there is no mixer, no group for the channel or no low-pass filter on that group.
bool KyAudioManager::GetDspParameter(int32_t index, float& out) const
{
    PlatformMixer* mixer = m_audio != nullptr ? m_audio->GetMixer() : nullptr;
    const int32_t group = m_audio != nullptr && index >= 0 && index <= 7 ? m_audio->GetChannelGroup(index) : -1;
    if (mixer == nullptr || group < 0 || !mixer->HasLowPass(group))
        return false;
    out = mixer->GetLowPassCutoff(group);
    return true;
}

bool KyAudioManager::LoadHighLevelSoundGroup(const char* fileName)
{
    return m_audio != nullptr && m_audio->LoadHighLevelSoundGroup(fileName);
}

bool KyAudioManager::SelectOutputDriver(const char* guid)
{
    return m_audio != nullptr && m_audio->SelectDriver(KyStringFixed<64>(guid ? guid : ""));
}

// Calls add once per driver, passing the caller's out pointer through. The list is fetched
// completely first, so a failure makes no calls at all.
bool KyAudioManager::ListOutputDrivers(DriverFunction add, void* out)
{
    std::vector<KyAudioDriverInfo> drivers;
    if (m_audio == nullptr || !m_audio->ListDrivers(drivers))
        return false;
    for (const KyAudioDriverInfo& driver : drivers)
        add(out, driver);
    return true;
}

void* KyAudioManager::GetPlatformAudioSystem() { return m_audio ? m_audio->GetPlatformAudioSystem() : nullptr; }

bool KyAudioManager::HasDuckingSource() const { return !m_lists->m_duckingList.empty(); }

void KyAudioManager::ClearMusicParameters() { m_lists->m_musicParameters.clear(); }

size_t KyAudioManager::GetMusicParameterCount() const { return m_lists->m_musicParameters.size(); }

size_t KyAudioManager::GetPlayingListSize() const { return m_lists->m_playingList.size(); }

void KyAudioManager::AddSoundStartedObserver(void* object, SoundStarted callback)
{
    m_lists->m_soundStarted.insert({object, callback});
}

void KyAudioManager::AddMusicAlreadyPlayingObserver(void* object, MusicAlreadyPlaying callback)
{
    m_lists->m_musicAlreadyPlaying.insert({object, callback});
}

// Instance limits

void KyAudioManager::SetInstanceLimit(const char* groupName, int32_t maximum, const char* const* labels,
                                      uint32_t labelCount)
{
    uint32_t id = KyHash::Compute(groupName);
    {
        KyScopedLock lock(m_groupLock);
        // The name gave no usable hash, so the first unused id from 1 upwards is taken. Such a
        // group is separate from those already there: with 1 and 2 in use it becomes 3.
        if (id == KyHash::kInvalid)
        {
            id = 1;
            while (m_lists->m_instanceGroups.count(id) != 0)
                ++id;
        }
        InstanceGroup& group = m_lists->m_instanceGroups[id];
        if (group.m_lock == nullptr)
            group.m_lock = new KyCriticalSection();
        // The larger maximum wins when several banks share a name. Limits 3 and 5 give 5 in either
        // order, and a bank that passes 0 leaves an existing limit as it is.
        group.m_maximum = std::max(group.m_maximum, maximum);
    }
    if (m_audio == nullptr)
        return;
    for (uint32_t i = 0; i < labelCount; ++i)
    {
        const char* label = labels[i];
        auto it = m_lists->m_registry.find(KyHash::Compute(label));
        // A label that is not registered yet is passed over without a message and stays unlimited,
        // so registration has to come first.
        if (it != m_lists->m_registry.end())
            m_audio->SetSoundInstanceGroup(id, it->second);
    }
}

// Adds a just started sound and stops the oldest ones beyond the limit. With a maximum of 2 and A,
// B playing, adding C makes three, so A is stopped and B, C remain. Sounds that ended since the
// last prune still count here.
void KyAudioManager::AddToInstanceGroup(uint32_t groupId, const KySoundPlayHandle& handle)
{
    KyScopedLock lock(m_groupLock);
    auto it = m_lists->m_instanceGroups.find(groupId);
    if (it == m_lists->m_instanceGroups.end())
        return;
    InstanceGroup& group = it->second;
    KyScopedLock groupLock(group.m_lock);
    group.m_handles.push_back(handle);
    while (int32_t(group.m_handles.size()) > group.m_maximum)
    {
        m_audio->StopSound(group.m_handles.front(), 0.0f);
        group.m_handles.erase(group.m_handles.begin());
    }
}

// Forgets the handles without stopping any sound. The groups, their maximums and locks stay, so
// the limits apply to sounds played afterwards.
void KyAudioManager::ClearInstanceGroups()
{
    KyScopedLock lock(m_groupLock);
    for (auto& [id, group] : m_lists->m_instanceGroups)
    {
        KyScopedLock groupLock(group.m_lock);
        group.m_handles.clear();
    }
}

// Voice chat

uint32_t KyAudioManager::CreateVoiceChatChannel() { return m_audio ? m_audio->CreateVoiceChatChannel() : kNoSound; }

bool KyAudioManager::DestroyVoiceChatChannel(uint32_t& channelId)
{
    return m_audio != nullptr && m_audio->DestroyVoiceChatChannel(channelId);
}

bool KyAudioManager::AddVoiceChatData(uint32_t channelId, const uint8_t* bytes, uint32_t count)
{
    return m_audio != nullptr && m_audio->AddVoiceChatData(channelId, bytes, count);
}

void KyAudioManager::SetVoiceShutdownCallback(void (*callback)())
{
    if (m_audio != nullptr)
        m_audio->SetVoiceShutdownCallback(callback);
}

namespace KyAudioControl
{
// True as soon as the manager exists, even if its device failed to open.
bool HasAudio() { return KyAudioManager::PeekInstance() != nullptr; }

bool IsSoundPlaying(const KySoundPlayHandle& handle)
{
    const KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && audio->IsSoundPlaying(handle);
}

void StopSound(const KySoundPlayHandle& handle)
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->StopSound(handle);
}

bool SetSoundParameter(const KySoundPlayHandle& handle, const char* name, float value)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && audio->SetSoundParameter(handle, name, value);
}

bool KeyOffSound(const KySoundPlayHandle& handle)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && audio->KeyOffSound(handle);
}

bool KeyOffMusic()
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && audio->KeyOffMusic();
}

// Two calls are needed because music lives in the slots, not on the playing list. Only the music
// gets the fade; the listed sounds stop with a fade of 0.
void StopAllSoundsAndMusic(float musicFade)
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
    {
        audio->StopAllSounds();
        audio->StopAllMusic(musicFade);
    }
}
}  // namespace KyAudioControl
