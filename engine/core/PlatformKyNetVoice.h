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
// only) and 21 (header, 16-bit length, compressed bytes). Capture and
// playback are not wired to a device yet: SendVoice takes what capture will
// deliver, and received voice is only counted. Game thread only.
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
        bool active = false;
        bool muted = false;
    };

    PlatformKyNetVoice() = default;
    void Update(float dt);
    Remote* FindRemote(uint64_t id);
    const Remote* FindRemote(uint64_t id) const;
    void Tell(uint64_t id, bool talking) const;

    bool m_recording = false;
    bool m_started = false;
    float m_speakingTimer = 0.0f;
    uint64_t m_localId = 0;
    SendFunction m_send = nullptr;
    SpeakingFunction m_speaking = nullptr;
    HearFunction m_hear = nullptr;
    Remote m_remotes[kMaxRemotePlayers];
    uint32_t m_remoteCount = 0;
};
