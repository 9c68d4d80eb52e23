#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/media/KySoundTypes.h"
#include "engine/resource/KyResourceBlob.h"

class PlatformMixer;

// The audio back end: the mixer with its channel groups and effects, the
// registered sound assets, the 32-slot table of playing sounds, the six
// voice-chat channels and the banks of events. Owned by KyAudioManager;
// the mixer's callbacks reach it through the one instance pointer.
class PlatformAudio
{
public:
    static constexpr int32_t kMaxAssets = 4096;
    static constexpr int32_t kMaxPlaying = 32;
    static constexpr int32_t kMaxPendingStops = 32;
    static constexpr int32_t kMaxEventStarts = 32;
    static constexpr int32_t kMaxBanks = 32;
    static constexpr int32_t kMaxVoiceChannels = 6;
    static constexpr uint32_t kVoiceRingBytes = 22050;
    static constexpr uint32_t kVoiceStreamBytes = 22000;
    static constexpr uint32_t kVoiceRate = 11000;
    static constexpr uint32_t kVoiceStartBytes = 4096;
    static constexpr int32_t kReverbPresetCount = 23;
    static constexpr int32_t kSoftwareChannels = 64;

    using VoiceShutdownCallback = void (*)();

    // With openDevice false the mixer only mixes when asked (tests, headless runs).
    explicit PlatformAudio(bool openDevice = true, int32_t rate = 48000);
    // Lockstep (scripted runs): no device is opened, and each Tick mixes its
    // dt of sound on the caller's thread, so that a sound ends after as many
    // frames in every run, not when the audio thread has played it.
    static void SetLockstep(bool lockstep);
    static bool IsLockstep();
    ~PlatformAudio();
    PlatformAudio(const PlatformAudio&) = delete;
    PlatformAudio& operator=(const PlatformAudio&) = delete;

    static PlatformAudio* GetInstance() { return s_instance; }

    // Values from outside the audio system that are no finite number are
    // refused: true, with an error line naming what under function.
    static bool RefuseNonFinite(float value, const char* function, const char* what);
    // Each play parameter that is no finite number is logged and takes its default.
    static void RefuseNonFiniteParams(KySoundParams& params, const char* function);

    // System
    bool Initialize();
    bool BuildGameAudioSystem();
    void Shutdown();
    bool SetupMixingBuffer();
    void Tick(float dt);
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume; }
    void SetChannelVolume(int32_t channel, float volume);
    void SetChannelPaused(int32_t channel, bool paused);
    // The mixer group of a channel, -1 for none (channel 7).
    int32_t GetChannelGroup(int32_t channel) const;
    int32_t GetMainGroup() const { return m_mainGroup; }
    bool AddChannelLowPass(int32_t channel);
    bool SetChannelLowPassCutoff(int32_t channel, float hz);
    void SetReverbEnvironment(int32_t preset);
    void SetReverbMix(float mix);
    static const char* GetReverbPresetName(int32_t preset);
    static void GetReverbProperties(int32_t preset, float out[12]);
    bool ListDrivers(std::vector<KyAudioDriverInfo>& drivers);
    bool SelectDriver(const KyStringFixed<64>& guid);
    void GetDriverInfo();
    void* GetPlatformAudioSystem();
    void GetChannelCounts(int32_t counts[2]) const;
    static const char* GetErrorText(int32_t result);
    bool LoadHighLevelSoundGroup(const char* fileName);
    void UnloadBanks();
    int32_t GetState() const { return m_state; }
    PlatformMixer* GetMixer() const { return m_mixer; }

    // Assets
    bool RegisterAsset(uint32_t& id, const char* fileName, int32_t channel, bool stream, bool subtitles,
                       bool ducksOthers, bool pausesWithGame);
    bool RegisterHighLevelAsset(uint32_t& id, const char* fileName, int32_t channel, bool stream, bool subtitles,
                                bool ducksOthers, bool pausesWithGame);
    bool RegisterLowLevelAsset(uint32_t& id, const char* fileName, int32_t channel, bool stream, bool subtitles,
                               bool ducksOthers, bool pausesWithGame);
    void UnregisterAsset(uint32_t id);
    bool ShouldSoundDuckOthers(uint32_t id) const;
    uint32_t GetSoundInstanceGroup(uint32_t id) const;
    void SetSoundInstanceGroup(uint32_t group, uint32_t id);
    static KyStringFixed<64> MakeSubtitleFileName(const char* fileName);
    KyStringFixed<64> GetSubtitleFileName(uint32_t id) const;

    // Playing (every value that is no finite number is refused, see RefuseNonFinite)
    void PlaySound(KySoundPlayHandle& handle, uint32_t id, float volume, float pan, bool loop, int32_t channel,
                   float fadeIn, float pitch, int32_t reverbPreset, float reverbMix);
    bool IsSoundPlaying(const KySoundPlayHandle& handle) const;
    void StopSound(const KySoundPlayHandle& handle, float fade);
    void StopSoundNow(const KySoundPlayHandle& handle);
    void StopChannel(int32_t channel);
    void SetSoundVolumeAndPan(const KySoundPlayHandle& handle, float volume, float pan);
    bool SetSoundParameter(const KySoundPlayHandle& handle, const char* name, float value);
    bool GetSoundParameter(const KySoundPlayHandle& handle, const char* name, float& value) const;
    bool KeyOff(const KySoundPlayHandle& handle);
    void PauseGameSounds();
    void ResumeGameSounds();
    void SetGamePaused(bool paused) { m_gamePaused = paused; }
    uint64_t SecondsToDspClock(float seconds) const;
    int32_t GetPendingStopCount() const;
    int32_t GetPausedCount() const;
    // The mixer voice or event instance a slot plays (tests and diagnostics).
    uint32_t GetSlotVoice(int32_t slot) const;

    // Voice chat
    uint32_t CreateVoiceChatChannel(uint32_t sampleRate = 0, uint32_t sampleSize = 0);
    bool AddVoiceChatData(uint32_t channelId, const uint8_t* bytes, uint32_t count);
    bool DestroyVoiceChatChannel(uint32_t& channelId);
    void SetVoiceShutdownCallback(VoiceShutdownCallback callback) { m_voiceShutdownCallback = callback; }
    bool IsVoiceChatChannelPlaying(uint32_t channelId) const;
    uint32_t GetVoiceChatBuffered(uint32_t channelId) const;

private:
    struct Asset
    {
        uint32_t m_id = kNoSound;
        KyStringFixed<64> m_subtitle;
        uint8_t m_flags = 0;
        uint32_t m_group = 0;
        // A mixer sound, or for an event the mixer's event description.
        uint32_t m_object = 0xFFFFFFFFu;
    };
    // The first free asset slot, or -1 after logging under function that the pool is full.
    int32_t FindFreeAssetSlot(const char* function) const;
    // Fills the slot of a newly registered asset (its index is in the id).
    void StoreAsset(uint32_t id, const char* fileName, bool subtitles, bool ducksOthers, bool pausesWithGame,
                    uint32_t object);
    struct PlayingSound
    {
        bool m_active = false;
        uint32_t m_id = kNoSound;
        int32_t m_serial = -1;
        int32_t m_reverbGroup = -1;
        uint32_t m_object = 0xFFFFFFFFu;
        // The mixer voice of a sound, or the event instance.
        uint32_t m_playing = 0xFFFFFFFFu;
    };
    struct PendingStop
    {
        uint64_t m_time = 0;
        int32_t m_slot = -1;
        KySoundPlayHandle m_handle;
    };
    struct EventStartData
    {
        bool m_inUse = false;
        int32_t m_channel = -1;
        uint32_t m_id = kNoSound;
        float m_pan = 0.0f;
        float m_fadeIn = 0.0f;
        float m_pitch = 1.0f;
    };
    struct Bank
    {
        bool m_loaded = false;
        std::vector<uint32_t> m_descriptions;
        std::vector<uint32_t> m_sounds;
    };
    struct VoiceChannel
    {
        bool m_active = false;
        uint32_t m_voice = 0xFFFFFFFFu;
        int32_t m_stream = -1;
        uint32_t m_id = kNoSound;
        uint32_t m_buffered = 0;
        uint8_t m_ring[kVoiceRingBytes] = {};
        uint32_t m_read = 0;
        uint32_t m_write = 0;
    };
    struct VoiceStream
    {
        uint32_t m_sound = 0xFFFFFFFFu;
        bool m_inUse = false;
    };

    static void OnChannelCallback(void* self, uint32_t voice, int32_t type);
    static void OnEventCallback(void* self, uint32_t instance, int32_t type);
    static void OnVoiceStreamRead(void* self, uint32_t sound, uint8_t* destination, uint32_t bytes);

    int32_t AcquirePlayingSlot();
    void PlayHighLevelSound(KySoundPlayHandle& handle, uint32_t id, float volume, float pan, int32_t channel,
                            float fadeIn, float pitch, int32_t reverbPreset, float reverbMix);
    void PlayLowLevelSound(KySoundPlayHandle& handle, uint32_t id, float volume, float pan, bool loop, int32_t channel,
                           float fadeIn, float pitch, int32_t reverbPreset, float reverbMix);
    void ApplySoundReverb(int32_t slot, int32_t preset, float mix);
    // Records what now plays in an acquired slot under a new serial and gives
    // it its own reverb.
    PlayingSound& RecordPlaying(int32_t slot, uint32_t id, uint32_t object, uint32_t playing, int32_t reverbPreset,
                                float reverbMix);
    void RemoveSoundReverb(int32_t slot);
    void SetSoundPaused(PlayingSound& sound, bool paused);
    void RemovePausedSound(int32_t slot, int32_t serial);
    void HandlePendingStops();
    void HandleEndEvents();
    const PlayingSound* FindPlaying(const KySoundPlayHandle& handle) const;
    int32_t ChannelGroupOrDefault(int32_t channel) const;
    bool CreateVoiceSoundAssets();
    VoiceChannel* GetVoiceChatChannel(uint32_t channelId);
    const VoiceChannel* GetVoiceChatChannelConst(uint32_t channelId) const;
    void DestroyVoiceChannelsForShutdown();
    void DestroyHeap();

    static inline PlatformAudio* s_instance = nullptr;
    static inline std::atomic<bool> s_voiceShutdown{false};

    bool m_openDevice;
    int32_t m_rate;
    std::vector<float> m_lockstepBuffer;  // lockstep: the frames Tick mixes
    double m_lockstepCarry = 0.0;         // lockstep: the part of a frame not mixed yet
    PlatformMixer* m_mixer = nullptr;
    bool m_ownsHeap = false;  // this instance created the audio heap and destroys it
    int32_t m_state = -1;
    uint64_t m_sampleRate = 0;
    float m_masterVolume = 1.0f;
    float m_masterBusFactor = -1.0f;
    bool m_gamePaused = false;
    KyStringFixed<64> m_driverName;
    KyStringFixed<64> m_driverGuid;
    bool m_haveDriver = false;
    float m_reverbWet = -8.0f;
    float m_reverbMix = 0.0f;
    bool m_haveReverb = false;
    int32_t m_mainGroup = -1;
    int32_t m_masterEq = -1;
    int32_t m_channelGroups[kAudioChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    Bank m_banks[kMaxBanks];
    VoiceShutdownCallback m_voiceShutdownCallback = nullptr;

    std::vector<Asset> m_assets;
    PlayingSound m_playing[kMaxPlaying];
    PendingStop m_pendingStops[kMaxPendingStops];
    EventStartData m_eventStarts[kMaxEventStarts];
    KySoundPlayHandle m_paused[kMaxPlaying];
    int32_t m_pausedCount = 0;
    // Ends reported by the mixer (kind, object), in order, under m_endQueueLock.
    std::vector<std::pair<int32_t, uint32_t>> m_endQueue;
    // The game thread's copy of the queue while it handles it; both keep their
    // capacity, so steady play allocates nothing here.
    std::vector<std::pair<int32_t, uint32_t>> m_endQueueHandled;
    std::atomic<int32_t> m_serialCounter{0};

    VoiceStream m_voiceStreams[kMaxVoiceChannels];
    VoiceChannel* m_voiceChannels = nullptr;

    mutable KyCriticalSection m_tableLock;
    mutable KyCriticalSection m_pausedLock;
    KyCriticalSection m_endQueueLock;
    KyCriticalSection m_eventDataLock;
    mutable KyCriticalSection m_voiceLock;
};
