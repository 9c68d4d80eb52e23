#include "engine/core/PlatformKyNetVoice.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

namespace
{
struct PlatformKyNetVoiceRecorder
{
    static std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& Sent()
    {
        static std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sent;
        return sent;
    }
    static std::vector<std::pair<uint64_t, bool>>& Talking()
    {
        static std::vector<std::pair<uint64_t, bool>> talking;
        return talking;
    }
    static void Send(uint64_t id, const uint8_t* data, uint32_t size)
    {
        Sent().emplace_back(id, std::vector<uint8_t>(data, data + size));
    }
    static void Speaking(uint64_t id, bool talking) { Talking().emplace_back(id, talking); }
};
}  // namespace

// Remote players get a keep-alive after 10 s without voice, are reported
// silent when muted, and are forgotten the frame after they went inactive.
TEST_F(PlatformKyNetVoiceTest, RemotePlayersKeepAliveMuteAndGo)
{
    PlatformKyNetVoiceRecorder::Sent().clear();
    PlatformKyNetVoiceRecorder::Talking().clear();
    PlatformKyNetVoice* voice = PlatformKyNetVoice::CreateInstance();
    voice->SetSendCallback(&PlatformKyNetVoiceRecorder::Send);
    voice->SetSpeakingCallback(&PlatformKyNetVoiceRecorder::Speaking);
    voice->MarkPlayerAsActive(7);
    EXPECT_FALSE(voice->IsPlayerActive(7));  // voice not begun
    voice->RequestBeginVoice(1);
    voice->MarkPlayerAsActive(1);  // the local user is no remote player
    voice->MarkPlayerAsActive(7);
    EXPECT_FALSE(voice->IsPlayerActive(1));
    EXPECT_TRUE(voice->IsPlayerActive(7));
    for (int i = 0; i < 10; ++i)
        PlatformKyNetVoice::RunFrame(1.0f);
    EXPECT_TRUE(PlatformKyNetVoiceRecorder::Sent().empty());
    PlatformKyNetVoice::RunFrame(0.5f);
    ASSERT_EQ(PlatformKyNetVoiceRecorder::Sent().size(), 1u);
    EXPECT_EQ(PlatformKyNetVoiceRecorder::Sent()[0].second, (std::vector<uint8_t>{4, 0, 0, 20}));

    // Voice data makes the player talk; muting reports it silent at once.
    const uint8_t msg[8] = {6, 0, 0, 21, 2, 0, 9, 9};
    EXPECT_TRUE(voice->ReceiveVoiceMessage(7, msg, sizeof(msg)));
    EXPECT_EQ(voice->GetReceivedVoiceBytes(7), 2u);
    PlatformKyNetVoice::RunFrame(0.1f);
    EXPECT_EQ(PlatformKyNetVoiceRecorder::Talking().back(), std::make_pair(uint64_t(7), true));
    voice->SetPlayerMuting(7, true);
    EXPECT_EQ(PlatformKyNetVoiceRecorder::Talking().back(), std::make_pair(uint64_t(7), false));
    EXPECT_TRUE(voice->ReceiveVoiceMessage(7, msg, sizeof(msg)));
    EXPECT_EQ(voice->GetReceivedVoiceBytes(7), 2u);
    const uint8_t other[4] = {4, 0, 0, 12};
    EXPECT_FALSE(voice->ReceiveVoiceMessage(7, other, sizeof(other)));

    voice->MarkPlayerAsInactive(7);
    EXPECT_FALSE(voice->IsPlayerActive(7));
    PlatformKyNetVoice::RunFrame(0.1f);
    EXPECT_FALSE(voice->GetPlayerMuting(7));  // forgotten
    voice->RequestEndVoice();
    EXPECT_FALSE(voice->IsStarted());
}
