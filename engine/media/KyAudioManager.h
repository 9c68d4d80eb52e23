#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"
#include "engine/media/KySoundTypes.h"

class KyCriticalSection;
class PlatformAudio;

// The game's single entry to sound: sounds and music registered under keys
// and played by key, hash or id; two music slots with cross-fades; master,
// channel and focus volumes; the game pause; music parameters; instance
// limits; voice chat; the per-frame audio update. A volume, pan, pitch, fade,
// cutoff or parameter that is no finite number is refused with a log line:
// the earlier value stays, or a start takes the default.
class KyAudioManager : public KySingleton<KyAudioManager>
{
public:
    using SoundStarted = void (*)(void* object, uint32_t id, KySoundPlayHandle handle, bool music);
    using MusicAlreadyPlaying = void (*)(void* object, uint32_t id, int32_t slot);

    KyAudioManager();
    virtual ~KyAudioManager();
    KyAudioManager(const KyAudioManager&) = delete;
    KyAudioManager& operator=(const KyAudioManager&) = delete;

    // Without an output device the mixer runs and can be read through Mix (tests, headless).
    bool Initialize(bool openDevice = true);
    void Update(float dt);
    PlatformAudio* GetPlatformAudio() const { return m_audio; }
    bool IsInitialised() const { return m_audio != nullptr; }

    uint32_t RegisterSound(const char* key, const char* fileName, int32_t channel, bool stream, bool subtitles,
                           bool ducksOthers, bool pausesWithGame);
    uint32_t RegisterMusic(const char* key, const char* fileName, int32_t channel, bool stream, bool subtitles,
                           bool ducksOthers, bool pausesWithGame);
    uint32_t RequestMusicById(const char* key) const;

    KySoundPlayHandle PlaySnd(const char* key, const KySoundParams* params = nullptr);
    KySoundPlayHandle PlaySnd(uint32_t keyHash, const KySoundParams* params = nullptr);
    KySoundPlayHandle PlayAsset(uint32_t id, const KySoundParams* params = nullptr);
    void StopSound(const KySoundPlayHandle& handle);
    void StopAllSounds();
    void StopChannel(int32_t channel);
    void StopAllChannels();
    bool IsSoundPlaying(const KySoundPlayHandle& handle) const;
    // True while a playing sound that ducks the others is listed.
    bool HasDuckingSource() const;
    void SetSoundVolumeAndPan(const KySoundPlayHandle& handle, float volume, float pan);
    bool SetSoundParameter(const KySoundPlayHandle& handle, const char* name, float value);
    // The named parameter of a playing event sound (as its bank keeps it, within the bank's range).
    bool GetSoundParameter(const KySoundPlayHandle& handle, const char* name, float& value) const;
    bool KeyOffSound(const KySoundPlayHandle& handle);

    bool PlayMusic(uint32_t id, float fade = -1.0f, bool loop = true, int32_t channel = -1);
    KySoundPlayHandle GetMusicHandle(uint32_t id);
    void StopAllMusic(float fade);
    bool KeyOffMusic();
    bool SetMusicParameter(const char* name, float value, bool remember);
    void ClearMusicParameters();
    size_t GetMusicParameterCount() const;

    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume; }
    void SetChannelVolume(int32_t channel, float volume);
    float GetChannelVolume(int32_t channel) const;
    void SetPauseOnFocusLoss(bool pause) { m_pauseOnFocusLoss = pause; }
    void PauseWindowFocus(bool focusLost);
    // The last focus change: true while the window has no focus.
    bool IsFocusMuted() const { return m_focusLost; }
    float GetFocusFactor() const { return m_focusFactor; }
    void SetGamePaused(bool paused);
    bool IsGamePaused() const { return m_gamePaused; }

    bool AddChannelLowPass(int32_t channel);
    bool SetChannelLowPassCutoff(int32_t channel, float hz);
    // The eight effect units are the channels' low-pass filters (unit i on
    // channel i): sets the unit's parameter 0 (its cutoff) and switches its
    // bypass off. False without audio, without that unit or above 7.
    bool SetDspParameter(int32_t index, float value);
    // The unit's parameter 0; false when it cannot be read.
    bool GetDspParameter(int32_t index, float& out) const;
    bool LoadHighLevelSoundGroup(const char* fileName);
    bool SelectOutputDriver(const char* guid);
    // Hands each output driver to add, in the platform's order; false (none
    // handed) without audio or when the platform cannot list them.
    using DriverFunction = void (*)(void* out, const KyAudioDriverInfo& driver);
    bool ListOutputDrivers(DriverFunction add, void* out);
    void* GetPlatformAudioSystem();
    // The engine's names for the last two.
    void SetOutputDevice(const char* guid) { SelectOutputDriver(guid); }
    void* GetOutputHandle() { return GetPlatformAudioSystem(); }

    void SetInstanceLimit(const char* groupName, int32_t maximum, const char* const* labels, uint32_t labelCount);
    void SetInstanceLimit(const char* groupName, int32_t maximum, std::initializer_list<const char*> labels)
    {
        SetInstanceLimit(groupName, maximum, labels.begin(), uint32_t(labels.size()));
    }

    uint32_t CreateVoiceChatChannel();
    bool DestroyVoiceChatChannel(uint32_t& channelId);
    bool AddVoiceChatData(uint32_t channelId, const uint8_t* bytes, uint32_t count);
    void SetVoiceShutdownCallback(void (*callback)());

    void AddSoundStartedObserver(void* object, SoundStarted callback);
    void AddMusicAlreadyPlayingObserver(void* object, MusicAlreadyPlaying callback);
    const int32_t* GetChannelCounts() const { return m_channelCounts; }
    size_t GetPlayingListSize() const;

private:
    struct MusicSlot
    {
        KySoundPlayHandle m_handle;
        uint32_t m_id = kNoSound;
    };
    struct PlayingEntry;
    struct InstanceGroup;
    struct MusicParameter;
    // The registry, the playing, ducking and instance-group lists, the music
    // parameters and the observers, defined in KyAudioManager.cpp so that this
    // header, included by many files, needs no standard containers.
    struct Lists;

    uint32_t Register(const char* function, const char* key, const char* fileName, int32_t channel, bool stream,
                      bool subtitles, bool ducksOthers, bool pausesWithGame);
    void PruneMusicSlots();
    void PruneFinished();
    void AddToInstanceGroup(uint32_t group, const KySoundPlayHandle& handle);
    void ClearInstanceGroups();
    void ApplyMusicParameters(const KySoundPlayHandle& handle);

    PlatformAudio* m_audio = nullptr;
    int32_t m_channelCounts[2] = {0, 64};
    float m_masterVolume = 1.0f;
    float m_focusFactor = 1.0f;
    bool m_focusLost = false;
    bool m_pauseOnFocusLoss = false;
    float m_channelVolumes[kAudioChannelCount] = {0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    MusicSlot m_musicSlots[2];
    float m_defaultMusicFade = 2.0f;
    bool m_gamePaused = false;
    Lists* m_lists;  // owned
    KyCriticalSection* m_groupLock = nullptr;
    int32_t m_reverbEnvironment = 0;
    float m_reverbMix = 0.0f;
};
