/*
 * Checks the video back end without a real graphics card or sound output: starting and stopping
 * slots, end modes, pause, clock, subtitles, volume and device loss. The fixture writes small
 * videos to a temporary folder, scans them as resources, creates a null device and registers the
 * videos by ID. Tests then start a video with PlayVideo, drive time by hand through Update and
 * look at the slot's state, its decoder and the pixels of its texture. In steady play the
 * decoder's frame number counts from 1 and runs one ahead of the frame in the texture, which many
 * expected numbers rest on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/media/KyVideoTestSupport.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformTexture.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "platform/audio/PlatformMixer.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "platform/video/PlatformVideoDecoder.h"

namespace
{
constexpr float kFrame = 1.0f / 30.0f;

// The back end on the null graphics device, with videos in a data folder and
// the mixer's "video" group for their sound.
class PlatformVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyVideoWriter::Options clip;  // 8 frames of 32 x 16 at 30 frames a second
        WriteTestVideo(m_data, "video/clip.bk2", clip);
        // Two frames at half a frame a second, so each frame lasts 2 seconds and the rate cut to a
        // whole number would be 0.
        KyVideoWriter::Options slow = clip;
        slow.m_frames = 2;
        slow.m_rateNum = 1;
        slow.m_rateDen = 2;
        WriteTestVideo(m_data, "video/slow.bk2", slow);
        KyVideoWriter::Options sound = clip;
        sound.m_soundRate = 48000;
        WriteTestVideo(m_data, "video/sound.bk2", sound);
        WriteTestVideo(m_data, "video/builtinlogo.bk2", clip);
        // The scan can find this file but it cannot be played, while "missing" below is registered
        // without any file. Registration accepts both, so the two failures show up in PlayVideo.
        m_data.Write("video/broken.bk2", std::string("this is no video at all, just text"));
        m_data.Write("subtitles/video/clip.xml",
                     std::string("<subtitles><line><starttime>0</starttime><text>hello</text></line></subtitles>"));
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);

        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(320, 200, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        // The sound test compares the group of the video's voice with this index.
        m_group = m_mixer.CreateGroup("video", PlatformMixer::kMasterGroup);
        ASSERT_TRUE(m_video.Initialize(&m_mixer));
        ASSERT_TRUE(m_video.AddVideoMetadata("clip", "video\\clip.bk2", true));
        ASSERT_TRUE(m_video.AddVideoMetadata("slow", "video\\slow.bk2", false));
        ASSERT_TRUE(m_video.AddVideoMetadata("sound", "video\\sound.bk2", false));
        ASSERT_TRUE(m_video.AddVideoMetadata("broken", "video\\broken.bk2", false));
        ASSERT_TRUE(m_video.AddVideoMetadata("missing", "video\\missing.bk2", false));
        ASSERT_TRUE(m_video.AddInternalBinkVideoMetadata("logo", false));
    }
    void TearDown() override
    {
        // The slots hold textures of the device and may have subtitle work under way, so the video
        // shuts down before the device and the managers go.
        m_video.Shutdown();
        PlatformDirectX::Destroy();
        KyAsyncResourceCreator::DestroyInstance();
        KyResourceManager::DestroyInstance();
    }
    // The pixel of the slot's texture at (x, y), 0xAARRGGBB.
    uint32_t TexturePixel(int32_t slot, uint32_t x, uint32_t y)
    {
        PlatformTexture* texture = m_video.GetSlotTexture(slot);
        // 0 means that there is nothing to read. The corner colours of the test picture have alpha
        // 0xFF, so they cannot be confused with it.
        if (texture == nullptr || texture->GetD3DTexture() == 0)
            return 0;
        std::vector<uint32_t> pixels(size_t(texture->GetWidth()) * texture->GetHeight());
        PlatformDirectX::GetDevice()->ReadTexturePixels(texture->GetD3DTexture(), pixels.data());
        return pixels[size_t(y) * texture->GetWidth() + x];
    }
    // The bottom-right pixel of the 32 x 16 picture is a grey that depends on the frame index,
    // counted from 0, so it tells which frame is in the texture.
    uint32_t Marker(int32_t slot) { return TexturePixel(slot, 31, 15); }
    void Run(int32_t updates, float dt = kFrame)
    {
        for (int32_t i = 0; i < updates; ++i)
            m_video.Update(dt);
    }
    const PlatformVideoDecoder* Decoder(int32_t slot) { return m_video.GetSlot(slot).m_handle.get(); }

    KyResourceLogCapture m_log;
    KyTempFolder m_data;
    PlatformMixer m_mixer{48000, 512};
    int32_t m_group = -1;
    // Declared after the mixer it is given a pointer to, so it is destroyed before it.
    PlatformVideo m_video;
};
}  // namespace

TEST_F(PlatformVideoTest, FiveSlotsAndTheMessagesOfFailedStarts)
{
    EXPECT_FALSE(m_video.AddVideoMetadata("clip", "video\\other.bk2", false));
    EXPECT_TRUE(m_log.Has(kLogError, "Trying to add video metadata with same ID"));
    EXPECT_STREQ(m_video.FindMetadata("clip")->m_fileName.CStr(), "video\\clip.bk2") << "the first entry stays";
    EXPECT_FALSE(m_video.AddInternalBinkVideoMetadata("logo", true));

    EXPECT_EQ(m_video.PlayVideo("nope", nullptr, 1.0f, kVideoEndClose), -1);
    EXPECT_TRUE(m_log.Has(kLogError, "Could not find video metadata from ID = nope"));
    EXPECT_EQ(m_video.PlayVideo("missing", nullptr, 1.0f, kVideoEndClose), -1);
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find resource missing"));
    EXPECT_EQ(m_video.PlayVideo("broken", nullptr, 1.0f, kVideoEndClose), -1);
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to open bink file: not a video file"));
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(m_video.GetVideoState(slot), -1) << "failed starts leave their slot free";

    // Slots are handed out from the lowest free index, so the loop index is also the expected
    // slot. The fifth start uses the ID that was registered without a file name.
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(m_video.PlayVideo(slot == 4 ? "logo" : "clip", nullptr, 1.0f, kVideoEndLoop), slot);
    EXPECT_EQ(m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop), -1);
    EXPECT_TRUE(m_log.Has(kLogError, "failed to find free video play slot"));
    m_video.StopVideo(2);
    EXPECT_EQ(m_video.GetVideoState(2), -1);
    EXPECT_EQ(m_video.GetSlotTexture(2), nullptr);
    // The freed slot 2 is the one free place, so the new video must land there.
    EXPECT_EQ(m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop), 2);
    EXPECT_EQ(m_video.GetOpenUpdateCount(), 5) << "each slot decodes its next frame ahead";

    // A folder is joined before the file name.
    m_video.StopVideo(0);
    ASSERT_TRUE(m_video.AddVideoMetadata("bare", "clip.bk2", false));
    EXPECT_EQ(m_video.PlayVideo("bare", "video", 1.0f, kVideoEndLoop), 0);
}

TEST_F(PlatformVideoTest, EndModesCloseLoopOrHoldTheLastFrame)
{
    const int32_t closing = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndClose);
    const int32_t looping = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    const int32_t holding = m_video.PlayVideo("sound", nullptr, 1.0f, kVideoEndHold);
    EXPECT_EQ(Marker(holding), 0u) << "nothing is drawable before the first update";
    // After n updates of one frame time the texture shows index n - 1 and the decoder stands at
    // frame n + 1. So one update shows index 0, and six show index 5.
    Run(1);
    EXPECT_EQ(Marker(holding), GreyPixel(0));
    EXPECT_EQ(TexturePixel(holding, 0, 0), 0xFFFF0000u);
    Run(5);
    EXPECT_EQ(Marker(closing), GreyPixel(5));
    EXPECT_EQ(m_video.GetVideoState(closing), 0);
    Run(1);
    // The seventh update brings the decoder to frame 8 of 8, which counts as the end although the
    // texture has shown just seven frames. The holding video ends on the same update, and its
    // sound goes off.
    EXPECT_EQ(m_video.GetVideoState(closing), -1) << "closed when the last frame is reached";
    EXPECT_EQ(m_video.GetVideoState(holding), 2);
    EXPECT_FALSE(Decoder(holding)->IsSoundOn());
    Run(5);
    EXPECT_EQ(m_video.GetVideoState(holding), 2);
    EXPECT_EQ(Marker(holding), GreyPixel(7)) << "the last frame is held";
    EXPECT_EQ(Decoder(holding)->GetFrameNum(), 8u);
    EXPECT_EQ(m_video.GetVideoState(looping), 0);
    // Twelve updates would put the decoder at frame 13; less the 8 frames of the clip that is
    // frame 5. The texture is one behind at frame 4, which is index 3.
    EXPECT_EQ(Decoder(looping)->GetFrameNum(), 5u) << "twelve frames: past the end and on from the start";
    EXPECT_EQ(Marker(looping), GreyPixel(3));

    m_video.PauseVideo(holding, true);
    EXPECT_EQ(m_video.GetVideoState(holding), 1) << "paused wins over ended";
}

TEST_F(PlatformVideoTest, PauseStopsTheClockAndFramesUntilResumed)
{
    const int32_t slot = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    Run(2);
    const uint32_t time = m_video.GetVideoTimeMs(slot);
    // Two updates bring the decoder to frame 3, and 3 * 1000 / 30 = 100 ms. The clock follows the
    // decoder's frame, not the one shown.
    EXPECT_EQ(time, 100u) << "frame 3 at 30 frames a second";
    m_video.PauseVideo(slot, true);
    EXPECT_EQ(m_video.GetVideoState(slot), 1);
    Run(10);
    EXPECT_EQ(m_video.GetVideoTimeMs(slot), time);
    m_video.PauseVideo(slot, false);
    EXPECT_EQ(m_video.GetVideoState(slot), 0);
    Run(1);
    EXPECT_EQ(m_video.GetVideoTimeMs(slot), 133u);
    // A late update: the next one catches up by skipping frames.
    Run(1, 3 * kFrame);
    // The late update itself moves on by one frame, from 4 to 5. The lost time is made up in the
    // following update, which goes from 5 to 8 and shows frame 7, index 6.
    EXPECT_EQ(Decoder(slot)->GetFrameNum(), 5u);
    Run(1);
    EXPECT_EQ(Decoder(slot)->GetFrameNum(), 8u);
    EXPECT_EQ(Marker(slot), GreyPixel(6)) << "frames 5 and 6 were skipped";
}

TEST_F(PlatformVideoTest, TheClockCountsWholeFramesASecondAndQueriesAnswerNone)
{
    struct Case
    {
        uint32_t frame, num, den, ms;
    };
    // At one frame a second or more the rate is cut to a whole number: 30000/1001 becomes 29, so
    // frame 29 is at 1000 ms rather than about 967. Below that the fraction is kept: frame 3 at
    // 2/3 gives 3 * 3 * 1000 / 2 = 4500 ms. A zero in either part of the rate gives 0.
    const Case cases[] = {{29, 30000, 1001, 1000}, {3, 30, 1, 100}, {1, 1, 2, 2000}, {3, 2, 3, 4500},
                          {5, 0, 1, 0},           {5, 30, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PlatformVideoBase::VideoClockMs(c.frame, c.num, c.den), c.ms) << c.num << "/" << c.den;

    // An index outside the slots answers 0, but a valid slot with no video answers 0xFFFFFFFF, so
    // callers can tell the two apart. The state is -1 in both cases.
    EXPECT_EQ(m_video.GetVideoTimeMs(7), 0u);
    EXPECT_EQ(m_video.GetVideoTimeMs(-1), 0u);
    EXPECT_EQ(m_video.GetVideoTimeMs(1), 0xFFFFFFFFu);
    EXPECT_EQ(m_video.GetVideoState(7), -1);

    // Half a frame a second plays without dividing by zero.
    const int32_t slow = m_video.PlayVideo("slow", nullptr, 1.0f, kVideoEndHold);
    ASSERT_NE(slow, -1);
    EXPECT_EQ(m_video.GetVideoTimeMs(slow), 2000u);
    // One update takes the decoder to frame 2, the last of this video, so it is already held, and
    // the clock reads 2 * 2000 ms.
    Run(1, 1.0f);
    EXPECT_EQ(m_video.GetVideoState(slow), 2);
    EXPECT_EQ(m_video.GetVideoTimeMs(slow), 4000u);
}

TEST_F(PlatformVideoTest, SubtitlePathsComeFromTheVideoName)
{
    struct Case
    {
        const char* file;
        const char* path;
    };
    // The name is cut at the first ".bk2" and gets ".xml", so whatever follows is dropped:
    // "a.bk2b.bk2" becomes "a.xml". A name without ".bk2" keeps its own extension.
    const Case cases[] = {{"video\\clip.bk2", "subtitles\\video\\clip.xml"},
                          {"intro.bk2.bak", "subtitles\\intro.xml"},
                          {"intro.avi", "subtitles\\intro.avi"},
                          {"a.bk2b.bk2", "subtitles\\a.xml"}};
    for (const Case& c : cases)
        EXPECT_STREQ(PlatformVideoBase::MakeSubtitlePath(c.file).CStr(), c.path) << c.file;

    KySubtitleManager subtitles;
    m_video.SetSubtitleManager(&subtitles);
    const int32_t withSubtitles = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    const int32_t without = m_video.PlayVideo("slow", nullptr, 1.0f, kVideoEndLoop);
    // The track is loaded in the background, so it is looked up after the loader has become idle.
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    const KySubtitleHandle handle = m_video.GetSlot(withSubtitles).m_subtitles;
    ASSERT_NE(subtitles.FindTrack(handle), nullptr);
    EXPECT_EQ(subtitles.FindTrack(handle)->m_name, KyStringFixed<64>("subtitles\\video\\clip.xml"));
    EXPECT_TRUE(m_video.GetSlot(without).m_subtitles.IsNone());
    Run(3);
    // Three updates put the decoder at frame 4, and 4000 / 30 is 133 in whole milliseconds.
    EXPECT_EQ(subtitles.FindTrack(handle)->m_time, 133u) << "the track follows the video clock";
    m_video.StopVideo(withSubtitles);
    EXPECT_EQ(subtitles.FindTrack(handle), nullptr) << "released with the video";
    // The manager is a local of this test while m_video lives on until TearDown, so the pointer
    // must be cleared before the manager is destroyed.
    m_video.SetSubtitleManager(nullptr);
}

TEST_F(PlatformVideoTest, SoundPlaysOnTheVideoGroupAtTheCombinedVolume)
{
    m_video.SetVolume(0.5f);
    const int32_t slot = m_video.PlayVideo("sound", nullptr, 0.5f, kVideoEndLoop);
    ASSERT_NE(slot, -1);
    EXPECT_EQ(m_mixer.GetVoiceGroup(Decoder(slot)->GetSoundVoice()), m_group);
    // The volume set for all videos and the one given to PlayVideo are multiplied: 0.5 * 0.5 =
    // 0.25. The focus volume is a further factor, so 0 silences the video without losing the other
    // two.
    EXPECT_FLOAT_EQ(Decoder(slot)->GetVolume(), 0.25f);
    m_video.SetFocusVolume(0.0f);
    EXPECT_FLOAT_EQ(Decoder(slot)->GetVolume(), 0.0f);
    m_video.SetFocusVolume(1.0f);
    m_video.SetVolume(0.3f);
    // The decoder keeps the volume in steps of 1/32768, rounded down: 0.3 * 0.5 * 32768 is 4915.2,
    // so 4915 / 32768 is expected instead of 0.15.
    EXPECT_FLOAT_EQ(Decoder(slot)->GetVolume(), float(int32_t(0.3f * 0.5f * 32768.0f)) / 32768.0f);
    Run(3);
    std::vector<float> out(512);
    m_mixer.Mix(out.data(), 256);
    EXPECT_NEAR(out[300], 0.5f * Decoder(slot)->GetVolume(), 0.01f) << "the track's samples reach the mixer";
    m_video.StopVideo(slot);
    EXPECT_EQ(m_mixer.GetPlayingCount(), 0);
}

TEST_F(PlatformVideoTest, RenderingWarnsForFreeSlotsAndIsSilentBeforeTheFirstFrame)
{
    // A null renderer will do here, as none of the three calls has a picture to draw: a free slot,
    // a slot with no frame yet and an index out of range. Just the free slot logs, so the count
    // stays at 1.
    m_video.RenderVideo(nullptr, nullptr, 1, {0, 0}, {32, 16});
    EXPECT_EQ(m_log.Count("Failed to render video inuse=0"), 1);
    const int32_t slot = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    m_video.RenderVideo(nullptr, nullptr, slot, {0, 0}, {32, 16});
    EXPECT_EQ(m_log.Count("Failed to render video"), 1) << "frame 1 not ready yet: no message";
    m_video.RenderVideo(nullptr, nullptr, 9, {0, 0}, {32, 16});
    EXPECT_EQ(m_log.Count("Failed to render video"), 1);
}

TEST_F(PlatformVideoTest, ADeviceLossReleasesAndRefillsTheTextures)
{
    const int32_t playing = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    const int32_t paused = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
    // Three updates show index 2, with index 3 already decoded ahead. The reset uploads that
    // decoded frame, so the texture afterwards holds index 3 and not the picture seen before the
    // loss.
    Run(3);
    m_video.PauseVideo(paused, true);
    const uint32_t shown = Marker(playing);
    m_video.OnDeviceReset();
    EXPECT_FALSE(m_video.IsDeviceLost()) << "a reset without a loss does nothing";
    m_video.OnDeviceLost();
    EXPECT_TRUE(m_video.IsDeviceLost());
    EXPECT_EQ(m_video.GetSlotTexture(playing)->GetD3DTexture(), 0u);
    // A repeated loss must not count twice: the single reset below has to end it.
    m_video.OnDeviceLost();
    m_video.OnDeviceReset();
    EXPECT_FALSE(m_video.IsDeviceLost());
    EXPECT_NE(m_video.GetSlotTexture(playing)->GetD3DTexture(), 0u);
    EXPECT_EQ(Marker(playing), GreyPixel(3)) << "the decoded frame is uploaded again";
    EXPECT_NE(shown, 0u);
    Run(1);
    EXPECT_EQ(m_video.GetVideoState(paused), 1) << "a video paused by the user stays paused";
    EXPECT_EQ(m_video.GetVideoState(playing), 0);
}

TEST_F(PlatformVideoTest, ALossHeardOnAnotherThreadWaitsForTheUpdateThread)
{
    std::atomic<int32_t> slot{-1};
    std::atomic<bool> stop{false};
    std::atomic<int> updates{0};
    // The update thread starts the video and updates it; the notifications come from here.
    std::thread updater([&] {
        // The slot is stored before the first update is counted, so once the test thread has seen
        // two updates it can use the slot.
        slot = m_video.PlayVideo("clip", nullptr, 1.0f, kVideoEndLoop);
        while (!stop)
        {
            m_video.Update(0.0f);
            ++updates;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    while (updates < 2)
        std::this_thread::yield();
    // This call returns after the update thread has closed its texture updates, so that thread
    // must still be running its loop here.
    m_video.OnDeviceLost();
    EXPECT_EQ(m_video.GetOpenUpdateCount(), 0) << "every texture update was closed before the release";
    EXPECT_TRUE(Decoder(slot)->IsPaused());
    m_video.OnDeviceReset();
    const int before = updates;
    // An update may be under way when the counter is read, so the first count can belong to it.
    // Waiting for three leaves at least two updates that began after the reset, enough to serve
    // the resume request.
    while (updates < before + 3)
        std::this_thread::yield();
    stop = true;
    // Joining first means that nothing changes the slot while the last two checks read it.
    updater.join();
    EXPECT_FALSE(Decoder(slot)->IsPaused()) << "the resume request was served";
    EXPECT_EQ(m_video.GetOpenUpdateCount(), 1);
}
