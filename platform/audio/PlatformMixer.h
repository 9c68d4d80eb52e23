#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/PlatformAudioDecode.h"

// The game's software mixer: a tree of channel groups (volume, pause, an
// optional low-pass and reverb each), sounds decoded into memory, user
// streams of 16-bit samples, playing voices with volume, pan, pitch, loop and
// fade points on a sample clock, and an event layer of named events with
// parameters and sustain points. It mixes stereo float on SDL's audio device,
// or into a caller's buffer through Mix (tests and headless runs).
//
// Every setter refuses a value that is no finite number (false) and keeps the
// value it had; an event description with such a number is refused whole.
//
// Every operation takes the mixer lock; Mix takes it too. End and event
// callbacks are called from Update on the caller's thread, never under the
// lock, so they may call the mixer. Stream read hooks run inside Mix (the
// audio thread) under the lock and must not call the mixer.
class PlatformMixer
{
public:
    static constexpr int32_t kMasterGroup = 0;
    static constexpr uint32_t kInvalid = 0xFFFFFFFFu;
    static constexpr int32_t kMaxVoices = 128;
    // Voices that may play at once unless SetSoftwareChannels says otherwise.
    static constexpr int32_t kDefaultSoftwareChannels = 64;
    static constexpr int32_t kMaxFadePoints = 4;
    // Reverb parameters: the twelve preset values, then the dry level (dB).
    static constexpr int32_t kReverbParameterCount = 13;

    enum CallbackType : int32_t
    {
        kCallbackEnded = 0,       // a voice ended (by itself or stopped)
        kCallbackStarted = 8,     // an event instance started
        kCallbackStopped = 32,    // an event instance stopped
        kCallbackStartFailed = 64 // an event instance could not start
    };
    enum PlaybackState : int32_t
    {
        kStatePlaying = 0,
        kStateSustaining = 1,
        kStateStopped = 2,
        kStateStarting = 3,
        kStateStopping = 4,
    };

    // (user data, the voice or instance handle, the callback type)
    using Callback = void (*)(void* user, uint32_t handle, int32_t type);
    // Fills bytes of 16-bit samples; runs on the audio thread under the mixer lock.
    using StreamRead = void (*)(void* user, uint32_t sound, uint8_t* destination, uint32_t bytes);

    struct EventParameter
    {
        std::string m_name;
        float m_minimum = 0.0f;
        float m_maximum = 1.0f;
        float m_default = 0.0f;
        // True when the parameter scales the event's volume.
        bool m_volume = false;
    };
    struct EventDescription
    {
        std::string m_name;
        uint32_t m_sound = kInvalid;
        bool m_loop = false;
        bool m_sustain = false;
        float m_fadeOut = 0.0f;
        std::vector<EventParameter> m_parameters;
    };

    explicit PlatformMixer(int32_t rate = 48000, int32_t blockFrames = 512);
    ~PlatformMixer();
    PlatformMixer(const PlatformMixer&) = delete;
    PlatformMixer& operator=(const PlatformMixer&) = delete;

    // SDL's audio device (the driver SDL chose, e.g. "dummy" in tests).
    bool OpenDevice(std::string& error);
    void CloseDevice();
    bool IsDeviceOpen() const { return m_device != 0; }
    static int32_t GetDeviceCount();
    static std::string GetDeviceName(int32_t index);
    static std::string GetDriverName();

    int32_t GetSampleRate() const { return m_rate; }
    int32_t GetBlockFrames() const { return m_blockFrames; }
    // Frames mixed so far.
    uint64_t GetClock() const;
    // Mixes frames of interleaved stereo float into out (overwrites).
    void Mix(float* out, int32_t frames);
    // Runs the callbacks of voices and events that ended or started since the
    // last call. A started event begins to sound after its started callback
    // has run, so that the callback's pan, pitch and fades apply from its
    // first sample.
    void Update();

    // Voices that may play at once (1 to kMaxVoices); a start beyond it is
    // refused. False for a count outside that range.
    bool SetSoftwareChannels(int32_t count);
    int32_t GetSoftwareChannels() const;
    // Times a caller found the mixer busy (the audio thread mixing, or the game
    // thread in a call) and waited for it, and the seconds waited, since the
    // last reset. Read without the lock.
    void GetBufferUsage(int32_t& stallCount, double& stallSeconds) const;
    void ResetBufferUsage();

    // Channel groups. -1 for no group.
    int32_t CreateGroup(const char* name, int32_t parent);
    void ReleaseGroup(int32_t group);
    bool SetGroupParent(int32_t group, int32_t parent);
    int32_t GetGroupParent(int32_t group) const;
    int32_t FindGroup(const char* name) const;
    bool SetGroupVolume(int32_t group, float volume);
    float GetGroupVolume(int32_t group) const;
    bool SetGroupPaused(int32_t group, bool paused);
    bool IsGroupPaused(int32_t group) const;
    bool AddLowPass(int32_t group);
    bool RemoveLowPass(int32_t group);
    bool HasLowPass(int32_t group) const;
    bool SetLowPassCutoff(int32_t group, float hz);
    bool SetLowPassBypass(int32_t group, bool bypass);
    float GetLowPassCutoff(int32_t group) const;
    bool IsLowPassBypassed(int32_t group) const;
    bool AddReverb(int32_t group);
    bool RemoveReverb(int32_t group);
    bool HasReverb(int32_t group) const;
    bool SetReverbParameter(int32_t group, int32_t index, float value);
    float GetReverbParameter(int32_t group, int32_t index) const;
    bool SetReverbBypass(int32_t group, bool bypass);
    bool IsReverbBypassed(int32_t group) const;
    // Pan (-1 left .. 1 right) and pitch of everything under the group, and
    // fade points on the mixer clock (as a voice's).
    bool SetGroupPan(int32_t group, float pan);
    bool SetGroupPitch(int32_t group, float pitch);
    bool AddGroupFadePoint(int32_t group, uint64_t clock, float volume);
    float GetGroupPan(int32_t group) const;
    float GetGroupPitch(int32_t group) const;
    // Three-band EQ: gains in dB of the band below 400 Hz, between, and above
    // 4 kHz (bands 0-2). Added bypassed with all gains 0.
    bool AddEq(int32_t group);
    bool RemoveEq(int32_t group);
    bool HasEq(int32_t group) const;
    bool SetEqGain(int32_t group, int32_t band, float db);
    float GetEqGain(int32_t group, int32_t band) const;
    bool SetEqBypass(int32_t group, bool bypass);
    bool IsEqBypassed(int32_t group) const;
    // Pan effect: mode 0 folds the signal to mono before placing it, mode 1
    // keeps stereo; position -100 (left) .. 100 (right). Added bypassed, mode 0, centred.
    bool AddPanEffect(int32_t group);
    bool HasPanEffect(int32_t group) const;
    bool SetPanEffectMode(int32_t group, int32_t mode);
    bool SetPanEffectPosition(int32_t group, float position);
    bool SetPanEffectBypass(int32_t group, bool bypass);
    bool IsPanEffectBypassed(int32_t group) const;
    int32_t GetPanEffectMode(int32_t group) const;

    // Sounds: decoded samples and 16-bit user streams.
    uint32_t CreateSound(PlatformAudioSample&& sample);
    uint32_t CreateStream(int32_t rate, int32_t channels, uint32_t decodeBytes, StreamRead read, void* user);
    void ReleaseSound(uint32_t sound);
    size_t GetSoundFrames(uint32_t sound) const;

    // Voices: a sound playing on a group.
    uint32_t Play(uint32_t sound, int32_t group, bool paused);
    bool IsPlaying(uint32_t voice) const;
    bool Stop(uint32_t voice);
    bool SetVolume(uint32_t voice, float volume);
    bool SetPan(uint32_t voice, float pan);
    bool SetPitch(uint32_t voice, float pitch);
    bool SetLoop(uint32_t voice, bool loop);
    bool SetPaused(uint32_t voice, bool paused);
    bool GetPaused(uint32_t voice, bool& paused) const;
    bool SetCallback(uint32_t voice, Callback callback, void* user);
    bool AddFadePoint(uint32_t voice, uint64_t clock, float volume);
    // Moves a playing voice onto another group (and under that group's effects).
    bool SetVoiceGroup(uint32_t voice, int32_t group);
    int32_t GetVoiceGroup(uint32_t voice) const;
    uint32_t GetVoiceSound(uint32_t voice) const;
    int32_t GetPlayingCount() const;

    // Events.
    uint32_t AddEventDescription(const EventDescription& description);
    uint32_t FindEventDescription(const char* name) const;
    bool HasSustainPoint(uint32_t description) const;
    void ReleaseEventDescription(uint32_t description);
    uint32_t CreateEventInstance(uint32_t description);
    bool StartEvent(uint32_t instance);
    bool StopEvent(uint32_t instance, bool allowFadeOut);
    void ReleaseEvent(uint32_t instance);
    bool IsEventValid(uint32_t instance) const;
    bool SetEventCallback(uint32_t instance, Callback callback, void* user);
    bool SetEventUserData(uint32_t instance, void* user);
    void* GetEventUserData(uint32_t instance) const;
    bool SetEventVolume(uint32_t instance, float volume);
    bool SetEventPaused(uint32_t instance, bool paused);
    bool SetEventParameter(uint32_t instance, const char* name, float value);
    bool GetEventParameter(uint32_t instance, const char* name, float& value) const;
    bool KeyOffEvent(uint32_t instance);
    int32_t GetEventPlaybackState(uint32_t instance) const;
    // The instance's own group (-1 until it starts).
    int32_t GetEventGroup(uint32_t instance) const;
    uint32_t GetEventDescription(uint32_t instance) const;

private:
    struct Group;
    struct Sound;
    struct Voice;
    struct Event;
    struct Pending;

    // The mixer lock, counting the acquisitions that had to wait.
    class Guard
    {
    public:
        explicit Guard(const PlatformMixer& mixer);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        const PlatformMixer& m_mixer;
    };

    static void DeviceCallback(void* self, uint8_t* stream, int bytes);
    void ApplyGroupEffects(Group& group, float* buffer, int32_t frames);
    void MixBlock(float* out, int32_t frames);
    bool MixVoice(Voice& voice, float* target, int32_t frames, float pitchScale);
    void EndVoiceLocked(uint32_t index, bool stopped);
    Voice* FindVoice(uint32_t handle);
    const Voice* FindVoice(uint32_t handle) const;
    Event* FindEvent(uint32_t handle);
    const Event* FindEvent(uint32_t handle) const;
    Group* GetGroup(int32_t group);
    const Group* GetGroupConst(int32_t group) const;
    float EventVolumeLocked(const Event& event) const;
    void ReleaseGroupLocked(int32_t group);
    void StopEventVoiceLocked(Event& event);

    mutable std::recursive_mutex m_lock;
    mutable std::atomic<int32_t> m_stallCount{0};
    mutable std::atomic<int64_t> m_stallNanoseconds{0};
    int32_t m_softwareChannels = kDefaultSoftwareChannels;
    int32_t m_rate;
    int32_t m_blockFrames;
    uint32_t m_device = 0;
    uint64_t m_clock = 0;
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<std::unique_ptr<Sound>> m_sounds;
    std::vector<Voice> m_voices;
    std::vector<std::unique_ptr<Event>> m_events;
    std::vector<EventDescription> m_descriptions;
    std::vector<Pending> m_pending;
    // The callbacks Update is telling; it trades lists with m_pending, so
    // that both keep their room from update to update.
    std::vector<Pending> m_delivering;
    std::vector<int32_t> m_order;
    // The fade level of each frame of the block being mixed.
    std::vector<float> m_fadeLevels;
};
