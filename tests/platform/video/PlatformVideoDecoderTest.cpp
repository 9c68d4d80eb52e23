#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/PlatformMixer.h"
#include "platform/video/PlatformVideoDecoder.h"
#include "tools/KyVideoWriter.h"

namespace
{
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class PlatformVideoDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("ky_video_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Make(const std::string& name, const KyVideoWriter::Options& options)
    {
        const std::string path = (m_folder / name).string();
        std::string error;
        EXPECT_TRUE(KyVideoWriter::Write(path, options, error)) << error;
        return path;
    }
    // The grey level of the bottom-right quadrant says which frame is shown.
    static uint8_t Marker(const PlatformVideoDecoder& decoder)
    {
        const uint32_t x = decoder.GetWidth() - 1, y = decoder.GetHeight() - 1;
        return decoder.GetPicture()[(size_t(y) * decoder.GetWidth() + x) * 4];
    }

    std::filesystem::path m_folder;
};
}  // namespace

TEST_F(PlatformVideoDecoderTest, DecodesEveryFrameInOrderAndWrapsToTheFirst)
{
    KyVideoWriter::Options options;
    const std::string path = Make("a.bk2", options);
    PlatformVideoDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(path.c_str(), 0, 0)) << decoder.GetError();
    EXPECT_EQ(decoder.GetFrameCount(), 8u);
    EXPECT_EQ(decoder.GetFrameRate(), 30u);
    EXPECT_EQ(decoder.GetFrameRateDiv(), 1u);
    EXPECT_EQ(decoder.GetWidth(), 32u);
    EXPECT_EQ(decoder.GetHeight(), 16u);
    EXPECT_EQ(decoder.GetSoundTrackCount(), 0);
    for (int32_t frame = 0; frame < 8; ++frame)
    {
        EXPECT_EQ(decoder.GetFrameNum(), uint32_t(frame + 1));
        ASSERT_TRUE(decoder.DecodeFrame());
        EXPECT_EQ(Marker(decoder), KyVideoWriter::FrameGrey(frame)) << frame;
        decoder.NextFrame();
    }
    EXPECT_EQ(decoder.GetFrameNum(), 1u) << "after the last frame comes the first";
    ASSERT_TRUE(decoder.DecodeFrame());
    EXPECT_EQ(Marker(decoder), KyVideoWriter::FrameGrey(0));
    // Top-left red, top-right green, bottom-left blue (B, G, R, A).
    const uint8_t* p = decoder.GetPicture();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    p += 31 * 4;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    p = decoder.GetPicture() + 15 * 32 * 4;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Decoding the same frame again decodes nothing.
    const uint64_t total = decoder.GetDecodedFrameTotal();
    EXPECT_TRUE(decoder.DecodeFrame());
    EXPECT_EQ(decoder.GetDecodedFrameTotal(), total);
}

TEST_F(PlatformVideoDecoderTest, TheClockDecidesWhenFramesAreDueAndWhenToSkip)
{
    KyVideoWriter::Options options;
    options.m_frames = 3;
    options.m_rateNum = 10;
    const std::string path = Make("b.bk2", options);
    PlatformVideoDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(path.c_str(), 0, 0));
    EXPECT_FALSE(decoder.Wait()) << "the first frame is due at once";
    decoder.NextFrame();
    EXPECT_TRUE(decoder.Wait());
    decoder.AdvanceClock(0.1f);
    EXPECT_FALSE(decoder.Wait());
    EXPECT_FALSE(decoder.ShouldSkip());
    decoder.Pause(true);
    decoder.AdvanceClock(5.0f);
    EXPECT_FALSE(decoder.ShouldSkip()) << "the clock stands still while paused";
    decoder.Pause(false);
    decoder.AdvanceClock(0.15f);
    EXPECT_TRUE(decoder.ShouldSkip()) << "frame 2 is late: frame 3 is due too";
    decoder.NextFrame();
    decoder.AdvanceClock(10.0f);
    EXPECT_FALSE(decoder.ShouldSkip()) << "the last frame is never skipped";
}

TEST_F(PlatformVideoDecoderTest, AVideoInsideALargerFileOpensAtItsOffset)
{
    const std::vector<uint8_t> video = ReadAll(Make("c.bk2", KyVideoWriter::Options()));
    // 1000 bytes before the video and 500 after it.
    std::vector<uint8_t> package(1000 + video.size() + 500, 0xAB);
    std::copy(video.begin(), video.end(), package.begin() + 1000);
    std::fill(package.begin() + long(1000 + video.size()), package.end(), uint8_t(0xCD));
    const std::string path = (m_folder / "pack.pak").string();
    WriteAll(path, package);
    PlatformVideoDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(path.c_str(), 1000, video.size())) << decoder.GetError();
    EXPECT_EQ(decoder.GetFrameCount(), 8u);
    EXPECT_TRUE(decoder.DecodeFrame());
    EXPECT_EQ(Marker(decoder), KyVideoWriter::FrameGrey(0));

    PlatformVideoDecoder memory;
    ASSERT_TRUE(memory.OpenMemory(video.data(), video.size()));
    EXPECT_TRUE(memory.DecodeFrame());
}

TEST_F(PlatformVideoDecoderTest, DamagedFilesAreRefusedOrDecodeWithoutACrash)
{
    const std::vector<uint8_t> video = ReadAll(Make("d.bk2", KyVideoWriter::Options()));
    PlatformVideoDecoder decoder;
    EXPECT_FALSE(decoder.OpenFile((m_folder / "missing.bk2").string().c_str(), 0, 0));
    EXPECT_FALSE(decoder.OpenMemory(nullptr, 0));
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'};
    EXPECT_FALSE(decoder.OpenMemory(text.data(), text.size()));
    EXPECT_FALSE(decoder.GetError().empty());
    EXPECT_FALSE(decoder.OpenMemory(video.data(), 40)) << "only the start of the header";
    EXPECT_FALSE(decoder.OpenFile((m_folder / "d.bk2").string().c_str(), video.size() + 10, 0))
        << "an offset beyond the end";

    // Truncated after some frames, and overwritten in the middle: whatever is
    // left opens or is refused, and every frame decodes or fails cleanly.
    std::vector<std::vector<uint8_t>> damaged;
    damaged.emplace_back(video.begin(), video.begin() + long(video.size() / 2));
    damaged.push_back(video);
    for (size_t i = video.size() / 3; i < video.size() / 3 + 200 && i < video.size(); ++i)
        damaged.back()[i] ^= 0x5A;
    for (const std::vector<uint8_t>& bytes : damaged)
    {
        PlatformVideoDecoder broken;
        if (!broken.OpenMemory(bytes.data(), bytes.size()))
            continue;
        EXPECT_LE(broken.GetFrameCount(), 8u);
        for (uint32_t i = 0; i < broken.GetFrameCount() + 2; ++i)
        {
            broken.DecodeFrame();
            broken.NextFrame();
        }
    }
}

TEST_F(PlatformVideoDecoderTest, SoundPlaysThroughAMixerStreamAtTheVoiceVolume)
{
    KyVideoWriter::Options options;
    options.m_soundRate = 48000;
    options.m_soundValue = 16384;
    const std::string path = Make("e.bk2", options);
    PlatformMixer mixer(48000, 512);
    const int32_t group = mixer.CreateGroup("video", PlatformMixer::kMasterGroup);
    PlatformVideoDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(path.c_str(), 0, 0));
    EXPECT_EQ(decoder.GetSoundTrackCount(), 1);
    ASSERT_TRUE(decoder.StartSound(&mixer, group));
    EXPECT_EQ(mixer.GetVoiceGroup(decoder.GetSoundVoice()), group);
    decoder.SetVolume(0.5f);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(decoder.DecodeFrame());
        decoder.NextFrame();
    }
    std::vector<float> out(256 * 2);
    mixer.Mix(out.data(), 256);
    EXPECT_NEAR(out[400], 0.5f * 0.5f, 0.01f);
    mixer.SetGroupVolume(group, 0.0f);
    mixer.Mix(out.data(), 256);
    EXPECT_NEAR(out[400], 0.0f, 0.001f) << "the video group's volume applies";
    mixer.SetGroupVolume(group, 1.0f);
    decoder.SetSoundOn(false);
    mixer.Mix(out.data(), 256);
    EXPECT_NEAR(out[400], 0.0f, 0.001f);
    decoder.Close();
    EXPECT_EQ(mixer.GetPlayingCount(), 0) << "closing ends the stream";
}
