#pragma once

#include <cstdint>

// The voice chat system: its process-wide switches, its recording decision
// and the remote players it talks to. The options code sets "voice enabled"
// and "push to talk"; the menu manager sets the talk key every frame. The
// switches exist without a voice instance; everything else needs one.
//
// The lobby session drives it through hooks: it begins and ends voice with
// the session, marks remote players (by their machine's 64-bit id) active as
// they come and inactive as they go, and gives the three functions through
// which voice leaves (send), shows who talks (speaking) and is allowed to be
// heard (hear). Voice travels as system messages 20 (keep-alive, the header
// only) and 21 (header, 16-bit length, compressed bytes). While voice is
// begun the local user is recorded through the online platform (always, or
// while the talk key is held), each captured chunk goes to every remote
// player, players sent nothing get a keep-alive every 10 s, and received voice
// is decoded into one voice-chat channel per player through the playback
// functions the network system installs. State: 0 idle, 1 recording, 2 held
// (switched off or talk key released), 3 ended. Game thread only.
class PlatformKyNetVoice
{
public:
    static constexpr float kSpeakingTime = 1.25f;
    static constexpr float kTalkingWindow = 0.25f;
    static constexpr float kKeepAliveSeconds = 10.0f;
    static constexpr uint32_t kMaxRemotePlayers = 16;
    static constexpr uint32_t kMaxVoiceBytes = 1024;
    static constexpr uint8_t kMsgKeepAlive = 20;
    static constexpr uint8_t kMsgVoiceData = 21;
    static constexpr uint32_t kVoiceDataHeaderSize = 6;
    static constexpr uint32_t kDecodeBytes = 22000;
    static constexpr uint32_t kNoChannel = 0xffffff;
    static constexpr uint32_t kStateIdle = 0;
    static constexpr uint32_t kStateRecording = 1;
    static constexpr uint32_t kStateHeld = 2;
    static constexpr uint32_t kStateEnded = 3;

    // Where decoded voice plays: one channel per remote player (create
    // answers kNoChannel when none is free). Installed by the network system,
    // which may reach the audio system; none by default (voice is decoded and
    // dropped).
    struct Playback
    {
        uint32_t (*create)() = nullptr;
        void (*add)(uint32_t channel, const uint8_t* bytes, uint32_t count) = nullptr;
        void (*destroy)(uint32_t channel) = nullptr;
        // Registers (or, with null, removes) the function the audio system
        // calls after its device was reset.
        void (*setResetCallback)(void (*callback)()) = nullptr;
    };
    static void SetPlayback(const Playback& playback);

    using SendFunction = void (*)(uint64_t memberId, const uint8_t* data, uint32_t size);
    using SpeakingFunction = void (*)(uint64_t memberId, bool talking);
    using HearFunction = bool (*)(uint64_t memberId);

    static void SetVoiceEnabled(bool enabled);
    static void SetPushToTalk(bool pushToTalk);
    static void SetTalkKeyDown(bool down);
    static bool IsVoiceEnabled();
    static bool IsPushToTalk();
    static bool IsTalkKeyDown();

    static PlatformKyNetVoice* CreateInstance();
    static PlatformKyNetVoice* GetInstance();
    // Destroys the instance (stopping any recording) and forgets it.
    static void DestroyInstance();

    // Starts or stops recording from the switches, keeps remote players alive
    // and reports who talks; without an instance only logs "voice not
    // instantiated".
    static void RunFrame(float dt);

    bool IsRecording() const { return m_recording; }
    uint32_t GetState() const { return m_state; }
    // The audio system was reset: every channel is gone (new ones come with
    // the next voice data).
    static void OnAudioReset();
    uint32_t GetPlayerChannel(uint64_t id) const;
    float GetSpeakingTimer() const { return m_speakingTimer; }

    // The session's hooks.
    void SetSendCallback(SendFunction send) { m_send = send; }
    void SetSpeakingCallback(SpeakingFunction speaking) { m_speaking = speaking; }
    void SetHearCallback(HearFunction hear) { m_hear = hear; }
    SendFunction GetSendCallback() const { return m_send; }
    // Begins voice for the local user (id kept to tell the local talking).
    void RequestBeginVoice(uint64_t localId);
    // Ends voice: every remote player is reported silent and forgotten.
    void RequestEndVoice();
    bool IsStarted() const { return m_started; }

    // Remote players. Marking active needs voice begun; the local id is
    // never a remote player. Inactive players are removed by the next frame.
    void MarkPlayerAsActive(uint64_t id);
    void MarkPlayerAsInactive(uint64_t id);
    void MarkAllPlayersInactive();
    bool IsPlayerActive(uint64_t id) const;
    bool GetPlayerMuting(uint64_t id) const;
    void SetPlayerMuting(uint64_t id, bool muted);

    // Sends one chunk of compressed voice (at most kMaxVoiceBytes) to every
    // active remote player; answers how many it went to.
    int32_t SendVoice(const uint8_t* data, uint32_t size);
    // Takes a system message from a remote machine: false when it is not a
    // voice message; voice data counts only from an active, unmuted player
    // the session allows to be heard, and only when it holds together.
    bool ReceiveVoiceMessage(uint64_t sender, const uint8_t* msg, uint32_t size);
    // Bytes of voice taken from a player (what playback will be handed).
    uint32_t GetReceivedVoiceBytes(uint64_t id) const;

private:
    struct Remote
    {
        uint64_t id = 0;
        float talkTimer = kSpeakingTime;
        float keepAliveTimer = 0.0f;
        uint32_t receivedBytes = 0;
        uint32_t channel = kNoChannel;
        bool active = false;
        bool muted = false;
    };

    PlatformKyNetVoice() = default;
    void Update(float dt);
    void StepState();
    void CaptureVoice(float dt);
    void SetRecording(bool recording);
    void Play(Remote& remote, const uint8_t* chunk, uint32_t size);
    void DropChannel(Remote& remote);
    Remote* FindRemote(uint64_t id);
    const Remote* FindRemote(uint64_t id) const;
    void Tell(uint64_t id, bool talking) const;

    bool m_recording = false;
    bool m_started = false;
    uint32_t m_state = kStateIdle;
    float m_speakingTimer = 0.0f;
    uint64_t m_localId = 0;
    SendFunction m_send = nullptr;
    SpeakingFunction m_speaking = nullptr;
    HearFunction m_hear = nullptr;
    Remote m_remotes[kMaxRemotePlayers];
    uint32_t m_remoteCount = 0;
    // One capture and one decoding buffer for the process: no allocation per chunk.
    uint8_t m_capture[kMaxVoiceBytes];
    uint8_t m_decoded[kDecodeBytes];
};
