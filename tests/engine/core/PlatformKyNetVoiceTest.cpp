#include "engine/core/PlatformKyNetVoice.h"

#include <gtest/gtest.h>

#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
class PlatformKyNetVoiceTest : public ::testing::Test
{
protected:
    void SetUp() override { Switches(true, false, false); }
    void TearDown() override
    {
        PlatformKyNetVoice::DestroyInstance();
        Switches(true, false, false);
    }
    static void Switches(bool enabled, bool pushToTalk, bool keyDown)
    {
        PlatformKyNetVoice::SetVoiceEnabled(enabled);
        PlatformKyNetVoice::SetPushToTalk(pushToTalk);
        PlatformKyNetVoice::SetTalkKeyDown(keyDown);
    }
};

TEST_F(PlatformKyNetVoiceTest, RecordingFollowsTheSwitches)
{
    PlatformKyNetVoice* voice = PlatformKyNetVoice::CreateInstance();
    // {enabled, push to talk, key down} -> recording after the frame, applied in sequence.
    struct Step
    {
        bool enabled, pushToTalk, keyDown, recording;
    };
    const Step steps[] = {
        {true, false, false, true},    // open microphone
        {false, false, false, false},  // voice switched off
        {true, true, false, false},    // push to talk, key up
        {true, true, true, true},      // key pressed
        {true, false, false, true},    // push to talk switched off keeps recording
        {true, true, false, false},    // back on with the key up stops
    };
    for (const Step& step : steps)
    {
        Switches(step.enabled, step.pushToTalk, step.keyDown);
        PlatformKyNetVoice::RunFrame(1.0f / 60.0f);
        EXPECT_EQ(voice->IsRecording(), step.recording)
            << step.enabled << step.pushToTalk << step.keyDown;
    }
    Switches(true, false, false);
    PlatformKyNetVoice::RunFrame(0.0f);
    EXPECT_FLOAT_EQ(voice->GetSpeakingTimer(), PlatformKyNetVoice::kSpeakingTime);
}

TEST_F(PlatformKyNetVoiceTest, WithoutAnInstanceOnlyLogs)
{
    KyCapturingLogListener log;
    EXPECT_TRUE(PlatformKyNetVoice::IsVoiceEnabled());
    EXPECT_FALSE(PlatformKyNetVoice::IsPushToTalk());
    PlatformKyNetVoice::RunFrame(0.016f);
    EXPECT_EQ(log.Count("voice not instantiated"), 1);
    PlatformKyNetVoice::CreateInstance();
    PlatformKyNetVoice::DestroyInstance();
    EXPECT_EQ(PlatformKyNetVoice::GetInstance(), nullptr);
}
}  // namespace
