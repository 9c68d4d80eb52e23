#include "engine/core/PlatformKyNetVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/online/PlatformOnlineVoice.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
class PlatformKyNetVoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Switches(true, false, false);
        // No microphone in tests: capture comes from Silence or a tone.
        PlatformOnlineVoice::SetCaptureSource(&Silence, nullptr);
    }
    void TearDown() override
    {
        PlatformKyNetVoice::DestroyInstance();
        PlatformKyNetVoice::SetPlayback(PlatformKyNetVoice::Playback());
        PlatformOnlineVoice::Reset();
        Switches(true, false, false);
    }
    static uint32_t Silence(void*, int16_t*, uint32_t) { return 0; }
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
    PlatformKyNetVoice::RunFrame(0.016f);
    EXPECT_FALSE(voice->IsRecording());  // nothing before voice is begun
    voice->RequestBeginVoice(1);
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

// What the local user (id 1) was last reported as.
bool LocalTalking()
{
    for (auto it = PlatformKyNetVoiceRecorder::Talking().rbegin(); it != PlatformKyNetVoiceRecorder::Talking().rend(); ++it)
        if (it->first == 1)
            return it->second;
    return false;
}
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

namespace
{
// A 440 Hz tone at 11000 samples per second, handed out as the microphone.
struct VoiceTone
{
    uint32_t next = 0;
    uint32_t ready = 0;  // what the microphone has heard since the last read
    static int16_t At(uint32_t i) { return int16_t(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 11000.0)); }
    static uint32_t Capture(void* self, int16_t* out, uint32_t capacity)
    {
        VoiceTone& tone = *static_cast<VoiceTone*>(self);
        const uint32_t count = capacity < tone.ready ? capacity : tone.ready;
        tone.ready -= count;
        for (uint32_t i = 0; i < count; ++i)
            out[i] = At(tone.next++);
        return count;
    }
};

struct VoicePlaybackRecorder
{
    static std::vector<int16_t>& Played()
    {
        static std::vector<int16_t> played;
        return played;
    }
    static uint32_t& Channels()
    {
        static uint32_t channels = 0;
        return channels;
    }
    static uint32_t Create() { return 0x34000000u + Channels()++; }
    static void Add(uint32_t, const uint8_t* bytes, uint32_t count)
    {
        for (uint32_t i = 0; i + 1 < count; i += 2)
            Played().push_back(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8))));
    }
    static void Destroy(uint32_t) {}
    static void Install()
    {
        Played().clear();
        Channels() = 0;
        PlatformKyNetVoice::Playback playback;
        playback.create = &Create;
        playback.add = &Add;
        playback.destroy = &Destroy;
        PlatformKyNetVoice::SetPlayback(playback);
    }
};
}  // namespace

// Push to talk records from the frame the key goes down and holds (state 2)
// on the first frame it is up; the next capture that finds no recording goes
// back to idle.
TEST_F(PlatformKyNetVoiceTest, PushToTalkRecordsWhileTheKeyIsHeld)
{
    PlatformKyNetVoice* voice = PlatformKyNetVoice::CreateInstance();
    voice->RequestBeginVoice(1);
    Switches(true, true, false);
    PlatformKyNetVoice::RunFrame(0.016f);
    EXPECT_EQ(voice->GetState(), PlatformKyNetVoice::kStateIdle);
    Switches(true, true, true);
    PlatformKyNetVoice::RunFrame(0.016f);
    EXPECT_EQ(voice->GetState(), PlatformKyNetVoice::kStateRecording);
    EXPECT_TRUE(PlatformOnlineVoice::IsRecording());
    Switches(true, true, false);
    PlatformKyNetVoice::RunFrame(0.016f);
    EXPECT_FALSE(PlatformOnlineVoice::IsRecording());
    // Held and, in the same frame's capture, back to idle.
    EXPECT_EQ(voice->GetState(), PlatformKyNetVoice::kStateIdle);
    voice->RequestEndVoice();
    EXPECT_EQ(voice->GetState(), PlatformKyNetVoice::kStateEnded);
}

// The local user's tone goes out as voice data to every remote player, and
// coming back as another player's voice it is decoded into that player's
// channel, close to what was captured. Talking lasts 0.25 s after the last chunk.
TEST_F(PlatformKyNetVoiceTest, CapturedVoiceIsSentDecodedAndPlayed)
{
    VoiceTone tone;
    PlatformOnlineVoice::SetCaptureSource(&VoiceTone::Capture, &tone);
    VoicePlaybackRecorder::Install();
    PlatformKyNetVoiceRecorder::Sent().clear();
    PlatformKyNetVoiceRecorder::Talking().clear();
    PlatformKyNetVoice* voice = PlatformKyNetVoice::CreateInstance();
    voice->SetSendCallback(&PlatformKyNetVoiceRecorder::Send);
    voice->SetSpeakingCallback(&PlatformKyNetVoiceRecorder::Speaking);
    voice->RequestBeginVoice(1);
    voice->MarkPlayerAsActive(7);
    voice->MarkPlayerAsActive(8);
    for (int i = 0; i < 50; ++i)
    {
        tone.ready = 220;  // 20 ms a frame
        PlatformKyNetVoice::RunFrame(0.02f);
    }
    ASSERT_GE(PlatformKyNetVoiceRecorder::Sent().size(), 90u);  // each frame's chunk to both players
    EXPECT_TRUE(LocalTalking());

    // Everything sent to player 7 comes back as player 8's voice.
    for (const auto& sent : PlatformKyNetVoiceRecorder::Sent())
    {
        ASSERT_GE(sent.second.size(), 6u);
        EXPECT_EQ(sent.second[3], PlatformKyNetVoice::kMsgVoiceData);
        EXPECT_EQ(6u + (sent.second[4] | (sent.second[5] << 8)), sent.second.size());
        if (sent.first == 7)
        {
            EXPECT_TRUE(voice->ReceiveVoiceMessage(8, sent.second.data(), uint32_t(sent.second.size())));
        }
    }
    const std::vector<int16_t>& played = VoicePlaybackRecorder::Played();
    ASSERT_GE(played.size(), 10000u);
    EXPECT_EQ(VoicePlaybackRecorder::Channels(), 1u);  // one channel for the player
    EXPECT_NE(voice->GetPlayerChannel(8), PlatformKyNetVoice::kNoChannel);
    double error = 0.0, signal = 0.0;
    for (size_t i = 0; i < played.size(); ++i)
    {
        const double want = VoiceTone::At(uint32_t(i));
        error += (played[i] - want) * (played[i] - want);
        signal += want * want;
    }
    EXPECT_LT(error / signal, 0.05);  // the codec keeps the tone

    // An audio reset forgets the channels; the next voice makes a new one.
    PlatformKyNetVoice::OnAudioReset();
    EXPECT_EQ(voice->GetPlayerChannel(8), PlatformKyNetVoice::kNoChannel);
    const auto& first = PlatformKyNetVoiceRecorder::Sent()[0].second;
    voice->ReceiveVoiceMessage(8, first.data(), uint32_t(first.size()));
    EXPECT_EQ(VoicePlaybackRecorder::Channels(), 2u);

    // Unknown and muted players are taken and dropped.
    const size_t before = played.size();
    EXPECT_TRUE(voice->ReceiveVoiceMessage(99, first.data(), uint32_t(first.size())));
    voice->SetPlayerMuting(8, true);
    EXPECT_TRUE(voice->ReceiveVoiceMessage(8, first.data(), uint32_t(first.size())));
    EXPECT_EQ(played.size(), before);
    // Talking stops 0.25 s after the last chunk.
    PlatformOnlineVoice::SetCaptureSource(&Silence, nullptr);
    PlatformKyNetVoice::RunFrame(0.2f);
    EXPECT_TRUE(LocalTalking());
    PlatformKyNetVoice::RunFrame(0.1f);
    EXPECT_FALSE(LocalTalking());
}

// Voice data is decoded only when 6 + n fits the message and the chunk holds
// together.
TEST(PlatformOnlineVoiceCodec, BrokenChunksAreRefused)
{
    int16_t samples[220];
    for (uint32_t i = 0; i < 220; ++i)
        samples[i] = VoiceTone::At(i);
    uint8_t chunk[512];
    const uint32_t size = PlatformOnlineVoice::Encode(PlatformOnlineVoice::kCodecAdpcm, samples, 220, chunk, sizeof(chunk));
    ASSERT_EQ(size, 3u + 3u + 110u);
    uint8_t out[PlatformKyNetVoice::kDecodeBytes];
    uint32_t written = 0;
    EXPECT_EQ(PlatformOnlineVoice::DecompressVoice(chunk, size, out, sizeof(out), &written), PlatformOnlineVoice::kVoiceOK);
    EXPECT_EQ(written, 440u);
    EXPECT_EQ(PlatformOnlineVoice::DecompressVoice(chunk, size - 1, out, sizeof(out), &written),
              PlatformOnlineVoice::kVoiceDataCorrupted);
    EXPECT_EQ(PlatformOnlineVoice::DecompressVoice(chunk, size, out, 439, &written), PlatformOnlineVoice::kVoiceBufferTooSmall);
    chunk[5] = 89;  // step index out of the table
    EXPECT_EQ(PlatformOnlineVoice::DecompressVoice(chunk, size, out, sizeof(out), &written),
              PlatformOnlineVoice::kVoiceDataCorrupted);
    chunk[0] = 7;  // unknown codec
    EXPECT_EQ(PlatformOnlineVoice::DecompressVoice(chunk, size, out, sizeof(out), &written),
              PlatformOnlineVoice::kVoiceDataCorrupted);
    const uint8_t claimsTooMuch[3] = {0, 0xFF, 0xFF};
    EXPECT_EQ(PlatformOnlineVoice::DecompressVoice(claimsTooMuch, 3, out, sizeof(out), &written),
              PlatformOnlineVoice::kVoiceDataCorrupted);
    // Raw PCM round trip.
    const uint32_t raw = PlatformOnlineVoice::Encode(PlatformOnlineVoice::kCodecRaw, samples, 220, chunk, sizeof(chunk));
    ASSERT_EQ(raw, 443u);
    ASSERT_EQ(PlatformOnlineVoice::DecompressVoice(chunk, raw, out, sizeof(out), &written), PlatformOnlineVoice::kVoiceOK);
    EXPECT_EQ(std::memcmp(out, samples, 440), 0);
}
