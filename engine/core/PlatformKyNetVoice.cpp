#include "engine/core/PlatformKyNetVoice.h"

#include <atomic>

#include "engine/core/KyLog.h"

namespace
{
std::atomic<bool> g_voiceEnabled{true};
std::atomic<bool> g_pushToTalk{false};
std::atomic<bool> g_talkKeyDown{false};
PlatformKyNetVoice* g_instance = nullptr;
}  // namespace

void PlatformKyNetVoice::SetVoiceEnabled(bool enabled) { g_voiceEnabled.store(enabled); }
void PlatformKyNetVoice::SetPushToTalk(bool pushToTalk) { g_pushToTalk.store(pushToTalk); }
void PlatformKyNetVoice::SetTalkKeyDown(bool down) { g_talkKeyDown.store(down); }
bool PlatformKyNetVoice::IsVoiceEnabled() { return g_voiceEnabled.load(); }
bool PlatformKyNetVoice::IsPushToTalk() { return g_pushToTalk.load(); }
bool PlatformKyNetVoice::IsTalkKeyDown() { return g_talkKeyDown.load(); }

PlatformKyNetVoice* PlatformKyNetVoice::CreateInstance()
{
    if (g_instance == nullptr)
        g_instance = new PlatformKyNetVoice();
    return g_instance;
}

PlatformKyNetVoice* PlatformKyNetVoice::GetInstance() { return g_instance; }

void PlatformKyNetVoice::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void PlatformKyNetVoice::RunFrame(float)
{
    if (g_instance == nullptr)
    {
        KyLog(kLogDebug, g_logChannelNetwork, "PlatformKyNetVoice::RunFrame", "voice not instantiated");
        return;
    }
    g_instance->Update();
}

void PlatformKyNetVoice::Update()
{
    const bool enabled = IsVoiceEnabled();
    const bool pushToTalk = IsPushToTalk();
    const bool keyDown = IsTalkKeyDown();
    if (!m_recording)
    {
        if (enabled && (!pushToTalk || keyDown))
        {
            m_recording = true;
            m_speakingTimer = kSpeakingTime;
        }
    }
    else if (!enabled || (pushToTalk && !keyDown))
    {
        m_recording = false;
    }
}
