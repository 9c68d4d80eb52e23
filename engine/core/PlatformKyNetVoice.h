#pragma once

// The voice chat system's process-wide switches and its recording decision.
// The options code sets "voice enabled" and "push to talk"; the menu manager
// sets the talk key every frame. The switches exist without a voice instance;
// recording needs one. Does not capture or send audio yet: the recording state
// is what the capture will follow. Game thread only.
class PlatformKyNetVoice
{
public:
    static constexpr float kSpeakingTime = 1.25f;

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

    // Starts or stops recording from the switches; without an instance only
    // logs "voice not instantiated".
    static void RunFrame(float dt);

    bool IsRecording() const { return m_recording; }
    float GetSpeakingTimer() const { return m_speakingTimer; }

private:
    PlatformKyNetVoice() = default;
    void Update();

    bool m_recording = false;
    float m_speakingTimer = 0.0f;
};
