/*
 * Feeds the sound decoder Ogg streams built in memory and checks what comes back. Tones from
 * MakeOgg must keep their frame count, rate, level and pitch, while streams made of bare header
 * packets, cut short or with three channels must be refused. The codec is lossy, so samples are
 * not compared one by one: Rms and ZeroCrossings reduce them to a level and a pitch with a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/PlatformAudioDecode.h"
#include "tests/platform/PlatformDecoderFixtures.h"

namespace
{
using namespace PlatformDecoderFixtures;

// Sign changes of one channel: twice the tone's frequency times its length.
size_t ZeroCrossings(const PlatformAudioSample& sample, int32_t channel)
{
    size_t count = 0;
    // Starts at 1 because each step looks back one frame; a sample of no frames or one frame gives
    // 0.
    for (size_t i = 1; i < sample.GetFrameCount(); ++i)
    {
        // Channels are interleaved: in stereo, frame 3 of channel 1 sits at 3 * 2 + 1 = 7.
        const float a = sample.m_data[(i - 1) * sample.m_channels + channel];
        const float b = sample.m_data[i * sample.m_channels + channel];
        // Zero counts as positive, so -0.1, 0, 0.1 is one crossing and not two.
        count += (a < 0.0f) != (b < 0.0f);
    }
    return count;
}

double Rms(const PlatformAudioSample& sample)
{
    double sum = 0.0;
    for (float v : sample.m_data)
        sum += double(v) * v;
    // The divisor is at least 1, so an empty sample gives 0 instead of NaN.
    return std::sqrt(sum / double(std::max<size_t>(1, sample.m_data.size())));
}

TEST(PlatformAudioDecodeOggTest, AMonoAndAStereoToneDecodeToTheirFramesRateAndPitch)
{
    const struct
    {
        uint32_t m_frames;
        uint32_t m_rate;
        int m_channels;
    } cases[] = {{4800, 48000, 1}, {11025, 22050, 2}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> ogg = MakeOgg(c.m_frames, c.m_rate, c.m_channels);
        ASSERT_FALSE(ogg.empty());
        PlatformAudioSample sample;
        std::string error;
        ASSERT_TRUE(PlatformAudioDecode::Decode(ogg.data(), ogg.size(), sample, error)) << error;
        EXPECT_EQ(sample.m_channels, c.m_channels);
        EXPECT_EQ(sample.m_rate, int32_t(c.m_rate));
        EXPECT_EQ(sample.GetFrameCount(), c.m_frames);
        EXPECT_NEAR(Rms(sample), 0.5 / std::sqrt(2.0), 0.05);  // a sine of amplitude 0.5
        const double seconds = double(c.m_frames) / c.m_rate;
        // Channel 0 carries 440 Hz and channel 1 carries 880 Hz. The stereo case lasts 11025 /
        // 22050 = 0.5 s, so 440 and 880 crossings are expected, and swapped channels would fail.
        for (int32_t channel = 0; channel < c.m_channels; ++channel)
            EXPECT_NEAR(double(ZeroCrossings(sample, channel)), 2.0 * 440.0 * (channel + 1) * seconds, 6.0)
                << "channel " << channel;
    }
}

TEST(PlatformAudioDecodeOggTest, HostileAndDamagedStreamsAreRefusedAndTheSampleKept)
{
    const std::vector<uint8_t> good = MakeOgg(2000, 44100, 1);
    const struct
    {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
    } cases[] = {
        // The comment header claims 2^29 comments in a packet of 16 bytes.
        {"huge comment count", MakeOggPages({VorbisIdentification(1, 44100), VorbisComments(0x20000000u)})},
        {"no channels", MakeOggPages({VorbisIdentification(0, 44100), VorbisComments(0)})},
        {"rate 0", MakeOggPages({VorbisIdentification(1, 0), VorbisComments(0)})},
        {"headers only", MakeOggPages({VorbisIdentification(1, 44100), VorbisComments(0)})},
        {"three channels", MakeOgg(2000, 44100, 3)},
        {"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + 80)},
        {"page signature only", {'O', 'g', 'g', 'S'}},
    };
    for (const auto& c : cases)
    {
        PlatformAudioSample kept;
        kept.m_channels = 1;
        kept.m_rate = 8000;
        // A recognisable old value, so that a refused decode that had already written to the
        // sample shows up.
        kept.m_data = {0.25f};
        std::string error;
        EXPECT_FALSE(PlatformAudioDecode::Decode(c.m_bytes.data(), c.m_bytes.size(), kept, error)) << c.m_name;
        EXPECT_FALSE(error.empty()) << c.m_name;
        EXPECT_EQ(kept.m_data, std::vector<float>{0.25f}) << c.m_name;
    }
}

TEST(PlatformAudioDecodeOggTest, AStreamCutInItsAudioGivesTheFramesBeforeTheCut)
{
    // Four seconds take more than one page of audio; the cut falls in the last one.
    const std::vector<uint8_t> ogg = MakeOgg(4 * 44100, 44100, 1);
    const std::vector<uint8_t> cut(ogg.begin(), ogg.end() - 200);
    PlatformAudioSample sample;
    std::string error;
    ASSERT_TRUE(PlatformAudioDecode::Decode(cut.data(), cut.size(), sample, error)) << error;
    EXPECT_GT(sample.GetFrameCount(), 0u);
    EXPECT_LT(sample.GetFrameCount(), 4 * 44100u);
}
}  // namespace
