/*
 * Drives the audio manager, its platform layer and the mixer together, with the test in the role
 * of the audio device. A test starts sounds through the manager, mixes a chosen number of frames
 * and then runs an update, so time is counted in frames, 48000 to the second, and levels can be
 * checked on single samples. A stopped or finished sound keeps its slot until a mix has reported
 * the end and an update has handled it, which is why short extra runs stand before many checks.
 * The lockstep test at the end leaves the mixing to the update itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "engine/media/KyAudioManager.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "platform/audio/PlatformMixer.h"
#include "tools/KySoundWriter.h"

namespace
{
// The test waves have the mixer's own rate, so at normal pitch one sample of a wave is one frame
// of output.
constexpr uint32_t kRate = 48000;

// The loudest sample of a stereo mix from a frame on (a reverb's tail).
float PeakAfter(const std::vector<float>& out, size_t frame)
{
    float peak = 0.0f;
    // The samples are interleaved left and right, so frame f begins at index 2 * f, and the peak
    // covers both sides.
    for (size_t i = 2 * frame; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

// The manager is a plain member here and not the shared instance. Each test therefore begins with
// empty pools, slots and serials, and exact ids and slot numbers can be expected.
class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The levels and lengths return in the expected values: beep is one second at 0.5 of full
        // scale, short is 480 frames (10 ms) at 0.5, theme is one second at 0.25, and hum is 4800
        // frames (100 ms) at 0.5.
        m_data.Write("sounds/beep.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(kRate, 16384), kRate));
        m_data.Write("sounds/short.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(480, 16384), kRate));
        m_data.Write("sounds/broken.wav", std::string("RIFF\x10\0\0\0WAVEfmt "));
        m_data.Write("music/theme.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(kRate, 8192), kRate));
        m_data.Write("sounds/hum.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), kRate));
        // The three events differ in how they end: hum holds at a sustain point until it is keyed
        // off, loop repeats until it is stopped, and blip is over after its 480 frames.
        KySoundWriter::BankEvent hum{"event:/ui/hum", "sounds/hum.wav", false, true, 0.0f,
                                     "<parameter name=\"intensity\" min=\"0\" max=\"1\" default=\"1\" volume=\"1\"/>"};
        KySoundWriter::BankEvent loop{"event:/fx/loop", "sounds/beep.wav", true, false, 0.0f, ""};
        KySoundWriter::BankEvent blip{"event:/fx/blip", "sounds/short.wav", false, false, 0.0f, ""};
        m_data.Write("highlevelsounds/ui.bank", KySoundWriter::MakeBank({hum, loop, blip}));
        m_data.Write("highlevelsounds/bad.bank", std::string("<bank><event name=\"event:/x\" sample=\"sounds/missing.wav\"/></bank>"));
        m_data.Write("highlevelsounds/cut.bank", std::string("<bank><event name="));
        // The scan covers what has been written so far. A test that adds a file later has to scan
        // again, as the one with odd.bank does.
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        // A fatal failure in SetUp keeps the test body from running, which would otherwise use
        // null pointers for the platform layer and the mixer.
        ASSERT_TRUE(m_manager.Initialize(false));
        m_audio = m_manager.GetPlatformAudio();
        m_mixer = m_audio->GetMixer();
        // The order of these three calls gives the pool indexes 0, 1 and 2 found in the ids. Only
        // beep is registered to pause with the game, through its last argument.
        m_beep = m_manager.RegisterSound("beep", "beep.wav", 0, false, false, false, true);
        m_short = m_manager.RegisterSound("short", "short.wav", 3, false, false, false, false);
        m_theme = m_manager.RegisterMusic("theme", "theme.wav", 1, false, false, false, false);
    }
    void TearDown() override { KyResourceManager::DestroyInstance(); }

    // Mixes frames and runs the frame update, as the audio device and the game loop would.
    std::vector<float> Run(int32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        m_mixer->Mix(out.data(), frames);
        // Updating after the mix lets the update handle the ends which that mix has reported, so
        // one call is enough to free the slot of a sound stopped before it.
        m_manager.Update(0.016f);
        return out;
    }

    KyTempFolder m_data;
    KyAudioManager m_manager;
    PlatformAudio* m_audio = nullptr;
    PlatformMixer* m_mixer = nullptr;
    uint32_t m_beep = kNoSound;
    uint32_t m_short = kNoSound;
    uint32_t m_theme = kNoSound;
};
}  // namespace

// An id has the pool index in its low part and the channel in the top byte: 0x03000001 is index 1
// on channel 3. Index 0 on channel 0 makes the id 0, so 0 is a valid sound and must not be read as
// "none"; kNoSound stands for that.
TEST_F(AudioTest, RegistrationIdsCarryPoolIndexAndChannelAndKeysAreUnique)
{
    EXPECT_EQ(m_beep, 0x00000000u);
    EXPECT_EQ(m_short, 0x03000001u);
    EXPECT_EQ(m_theme, 0x01000002u) << "found under music";
    // A key that is already taken returns the existing id. The other file and channel 2 of this
    // call are ignored, as the unchanged id shows.
    EXPECT_EQ(m_manager.RegisterSound("beep", "short.wav", 2, false, false, false, false), m_beep)
        << "the first registration stays";
    EXPECT_EQ(m_manager.RegisterSound("", "short.wav", 2, false, false, false, false), kNoSound);
    EXPECT_EQ(m_manager.RegisterSound("broken", "broken.wav", 0, false, false, false, false), kNoSound)
        << "a corrupt file is refused";
    EXPECT_EQ(m_manager.RegisterSound("missing", "theme.wav", 0, false, false, false, false), kNoSound)
        << "channel 0 looks under sounds";
    EXPECT_EQ(m_manager.RequestMusicById("theme"), m_theme);
    EXPECT_EQ(m_manager.RequestMusicById("nothing"), kNoSound);
    EXPECT_TRUE(m_manager.PlaySnd("nothing").IsEmpty());
}

TEST_F(AudioTest, ThirtyTwoSlotsWithHandlesAndStaleHandlesIgnored)
{
    std::vector<KySoundPlayHandle> handles;
    for (int i = 0; i < 32; ++i)
    {
        handles.push_back(m_manager.PlaySnd("beep"));
        ASSERT_FALSE(handles.back().IsEmpty());
        EXPECT_EQ(handles.back().m_slot, i);
        EXPECT_EQ(handles.back().m_serial, i);
    }
    EXPECT_TRUE(m_manager.PlaySnd("beep").IsEmpty()) << "the 33rd start";
    m_manager.StopSound(handles[5]);
    EXPECT_TRUE(m_manager.IsSoundPlaying(handles[5])) << "the slot is freed by the end event";
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(handles[5]));
    // Slot 5 is the only free one. The serial keeps counting across slots: 0 to 31 are used and
    // the refused start took none, so this sound gets 32.
    const KySoundPlayHandle reused = m_manager.PlaySnd("short");
    EXPECT_EQ(reused.m_slot, 5);
    EXPECT_EQ(reused.m_serial, 32);
    // The old handle names the slot but not the sound in it now.
    m_manager.StopSound(handles[5]);
    m_manager.SetSoundVolumeAndPan(handles[5], 0.0f, 0.0f);
    EXPECT_FALSE(m_manager.KeyOffSound(handles[5]));
    Run(16);
    // Only 16 of its 480 frames have been mixed, so nothing but a stop that hit the wrong sound
    // could have ended it.
    EXPECT_TRUE(m_manager.IsSoundPlaying(reused));
}

TEST_F(AudioTest, FadesRunOnTheMixerClock)
{
    KySoundParams params;
    params.m_fadeIn = 0.5f;
    const KySoundPlayHandle fading = m_manager.PlaySnd("beep", &params);
    // 12000 frames are half of the 24000-frame fade, so the gain reaches 0.5; times the wave's
    // level of 0.5 that is 0.25. Index size - 2 is the left sample of the last frame.
    std::vector<float> out = Run(int32_t(kRate / 4));
    EXPECT_LT(std::fabs(out[0]), 0.01f);
    EXPECT_NEAR(out[out.size() - 2], 0.5f * 0.5f, 0.01f)
        << "half way up after a quarter second (the stored channel volumes reach the mixer only when changed)";

    // The stop is due 4800 frames ahead. The first 2400 leave the sound playing, the next 2400 and
    // a margin of 64 pass the due time, and the last short run lets the end be handled.
    m_audio->StopSound(fading, 0.1f);
    EXPECT_EQ(m_audio->GetPendingStopCount(), 1);
    Run(int32_t(kRate / 20));
    EXPECT_TRUE(m_manager.IsSoundPlaying(fading));
    Run(int32_t(kRate / 20) + 64);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(fading));
    EXPECT_EQ(m_audio->GetPendingStopCount(), 0);

    // A sound that ends before its stop time leaves no pending record behind.
    const KySoundPlayHandle shortSound = m_manager.PlaySnd("short");
    m_audio->StopSound(shortSound, 1.0f);
    // The sound is over after 480 frames, long before its stop would be due at 48000, so the
    // record has to go with the sound and not with the time.
    Run(960);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(shortSound));
    EXPECT_EQ(m_audio->GetPendingStopCount(), 0);
}

TEST_F(AudioTest, AManagedOneShotSoundIsFollowedInThePlayingList)
{
    ASSERT_FALSE(m_manager.PlaySnd("short").IsEmpty());
    EXPECT_EQ(m_manager.GetPlayingListSize(), 0u) << "a plain one-shot sound is not followed";
    KySoundParams params;
    params.m_managed = true;
    const KySoundPlayHandle managed = m_manager.PlaySnd("short", &params);
    ASSERT_FALSE(managed.IsEmpty());
    EXPECT_EQ(m_manager.GetPlayingListSize(), 1u);
    // The list is emptied by the call itself, before any mixing.
    m_manager.StopAllSounds();
    EXPECT_EQ(m_manager.GetPlayingListSize(), 0u);
    // 64 frames are far fewer than the 480 of the sound, so it is the stop that ends it and not
    // its length.
    Run(64);
    EXPECT_FALSE(m_manager.IsSoundPlaying(managed)) << "stopped with the others";
}

TEST_F(AudioTest, InstanceLimitsStopTheOldestAtOnce)
{
    // A label that is not registered may stand in the list; it does no harm to the limit of the
    // others.
    m_manager.SetInstanceLimit("beeps", 2, {"beep", "unregistered"});
    const KySoundPlayHandle a = m_manager.PlaySnd("beep");
    const KySoundPlayHandle b = m_manager.PlaySnd("beep");
    // The third start goes over the maximum of 2, so the oldest, a, has to make room while b and c
    // go on.
    const KySoundPlayHandle c = m_manager.PlaySnd("beep");
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(a));
    EXPECT_TRUE(m_manager.IsSoundPlaying(b));
    EXPECT_TRUE(m_manager.IsSoundPlaying(c));
    const KySoundPlayHandle other = m_manager.PlaySnd("short");
    Run(16);
    EXPECT_TRUE(m_manager.IsSoundPlaying(other)) << "not in the group";

    // This puts short into a group too, so the same start that was left alone a moment ago is now
    // stopped. The group needs no name.
    m_manager.SetInstanceLimit(nullptr, 0, {"short"});
    const KySoundPlayHandle none = m_manager.PlaySnd("short");
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(none)) << "a group of maximum 0 stops each sound as it starts";
}

TEST_F(AudioTest, SoundsThatPauseWithTheGamePauseAndResume)
{
    const KySoundPlayHandle paused = m_manager.PlaySnd("beep");
    const KySoundPlayHandle free = m_manager.PlaySnd("short");
    m_manager.SetGamePaused(true);
    // Repeating the state changes nothing: the paused count stays at 1, and a single resume later
    // undoes both calls.
    m_manager.SetGamePaused(true);
    EXPECT_EQ(m_audio->GetPausedCount(), 1);
    bool isPaused = false;
    ASSERT_TRUE(m_mixer->GetPaused(m_audio->GetSlotVoice(paused.m_slot), isPaused));
    EXPECT_TRUE(isPaused);
    ASSERT_TRUE(m_mixer->GetPaused(m_audio->GetSlotVoice(free.m_slot), isPaused));
    EXPECT_FALSE(isPaused);
    // Channels 2 and 5, dialogue and narrator, are paused as whole groups, in addition to the
    // single sounds registered to pause.
    EXPECT_TRUE(m_mixer->IsGroupPaused(m_audio->GetChannelGroup(2)));
    EXPECT_TRUE(m_mixer->IsGroupPaused(m_audio->GetChannelGroup(5)));

    // A start during the pause is not refused. The sound gets its slot and voice at once, but
    // waits until the game goes on.
    const KySoundPlayHandle startedPaused = m_manager.PlaySnd("beep");
    ASSERT_TRUE(m_mixer->GetPaused(m_audio->GetSlotVoice(startedPaused.m_slot), isPaused));
    EXPECT_TRUE(isPaused);
    m_manager.SetGamePaused(false);
    ASSERT_TRUE(m_mixer->GetPaused(m_audio->GetSlotVoice(startedPaused.m_slot), isPaused));
    EXPECT_FALSE(isPaused);
    EXPECT_EQ(m_audio->GetPausedCount(), 0);
    EXPECT_FALSE(m_mixer->IsGroupPaused(m_audio->GetChannelGroup(2)));
}

TEST_F(AudioTest, TwoMusicSlotsCrossFadeAndTheSameMusicIsNotRestarted)
{
    int alreadyPlaying = 0;
    // The callback is a plain function without captures, so the counter travels as the object
    // pointer.
    m_manager.AddMusicAlreadyPlayingObserver(&alreadyPlaying, [](void* object, uint32_t, int32_t) { ++*static_cast<int*>(object); });
    ASSERT_TRUE(m_manager.PlayMusic(m_theme, 0.0f));
    const KySoundPlayHandle first = m_manager.GetMusicHandle(m_theme);
    ASSERT_FALSE(first.IsEmpty());
    // Asking for the music that is already playing succeeds without a new start: the observer is
    // told and the handle stays the same.
    EXPECT_TRUE(m_manager.PlayMusic(m_theme));
    EXPECT_EQ(alreadyPlaying, 1);
    EXPECT_EQ(m_manager.GetMusicHandle(m_theme), first);
    EXPECT_EQ(m_manager.GetPlayingListSize(), 0u) << "music stays out of the playing list";

    const uint32_t other = m_manager.RegisterMusic("other", "theme.wav", 1, false, false, false, false);
    // A negative fade selects the default of two seconds. GetMusicHandle now answers for the new
    // music only, so the old one can be followed just by the handle taken earlier.
    ASSERT_TRUE(m_manager.PlayMusic(other, -1.0f));
    EXPECT_TRUE(m_manager.GetMusicHandle(m_theme).IsEmpty()) << "one slot occupied after a start";
    EXPECT_TRUE(m_manager.IsSoundPlaying(first)) << "the old music fades out over two seconds";
    Run(int32_t(kRate) * 2 + 600);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(first));
    m_manager.StopAllMusic(0.0f);
    Run(16);
    EXPECT_TRUE(m_manager.GetMusicHandle(other).IsEmpty());
}

TEST_F(AudioTest, VolumesClampAndFocusLossMutesMainButNotVoiceChat)
{
    m_manager.SetMasterVolume(1.5f);
    EXPECT_EQ(m_manager.GetMasterVolume(), 1.0f);
    m_manager.SetMasterVolume(-1.0f);
    EXPECT_EQ(m_manager.GetMasterVolume(), 0.0f);
    m_manager.SetMasterVolume(1.0f);
    // Channel 8 is out of range: the value is dropped and reading it back gives 0, not 0.1. A
    // valid channel that was not set reads 0.8.
    m_manager.SetChannelVolume(8, 0.1f);
    EXPECT_EQ(m_manager.GetChannelVolume(8), 0.0f);
    EXPECT_EQ(m_manager.GetChannelVolume(0), 0.8f);
    m_manager.SetChannelVolume(0, 1.0f);

    const uint32_t voice = m_manager.CreateVoiceChatChannel();
    std::vector<uint8_t> samples(8000);
    // Samples are 16 bits with the low byte first, so 0x00 0x40 is 0x4000, half of full scale.
    for (size_t i = 0; i < samples.size(); i += 2)
        samples[i + 1] = 0x40;  // 16384
    ASSERT_TRUE(m_manager.AddVoiceChatData(voice, samples.data(), uint32_t(samples.size())));
    const KySoundPlayHandle sound = m_manager.PlaySnd("beep");
    ASSERT_FALSE(sound.IsEmpty());
    std::vector<float> out = Run(256);
    // Index 200 is the left sample of frame 100, where the beep's 0.5 and the voice's 0.5 add up
    // to 1.0.
    EXPECT_NEAR(out[200], 1.0f, 1e-3f) << "the sound and the voice";

    m_manager.SetPauseOnFocusLoss(true);
    m_manager.PauseWindowFocus(true);
    // The mute sets the volume of the main group to 0. Voice chat is not mixed under that group,
    // so its 0.5 remains.
    EXPECT_EQ(m_mixer->GetGroupVolume(m_audio->GetMainGroup()), 0.0f);
    out = Run(256);
    EXPECT_NEAR(out[200], 0.5f, 1e-3f) << "only the voice";
    m_manager.PauseWindowFocus(false);
    out = Run(256);
    EXPECT_NEAR(out[200], 1.0f, 1e-3f);
    EXPECT_TRUE(m_manager.IsSoundPlaying(sound)) << "nothing was paused";
}

TEST_F(AudioTest, VoiceChatBuffersPerRemotePlayerWithinItsLimits)
{
    const uint32_t id = m_manager.CreateVoiceChatChannel();
    EXPECT_EQ(id, 0x34000000u);
    // A packet without bytes adds nothing.
    EXPECT_TRUE(m_manager.AddVoiceChatData(id, nullptr, 100));
    EXPECT_TRUE(m_manager.AddVoiceChatData(id, nullptr, 0));
    EXPECT_EQ(m_audio->GetVoiceChatBuffered(id), 0u);
    std::vector<uint8_t> packet(2200, 0x11);
    m_manager.AddVoiceChatData(id, packet.data(), 2200);
    // Playback waits for a reserve: one packet of 2200 bytes is too little, while the second one
    // starts it.
    EXPECT_FALSE(m_audio->IsVoiceChatChannelPlaying(id));
    m_manager.AddVoiceChatData(id, packet.data(), 2200);
    EXPECT_TRUE(m_audio->IsVoiceChatChannelPlaying(id)) << "4400 bytes buffered";

    // A packet that does not fit drops what waits; one beyond the ring keeps its first 22050 bytes.
    std::vector<uint8_t> big(20000, 0x22);
    // 4400 bytes are waiting, and 20000 more would make 24400, beyond the 22050 of the ring. The
    // old bytes go and exactly the new 20000 stay.
    m_manager.AddVoiceChatData(id, big.data(), 20000);
    EXPECT_EQ(m_audio->GetVoiceChatBuffered(id), 20000u);
    std::vector<uint8_t> huge(30000, 0x33);
    m_manager.AddVoiceChatData(id, huge.data(), 30000);
    EXPECT_EQ(m_audio->GetVoiceChatBuffered(id), 22050u);

    // A read of 2048 bytes with 1000 buffered plays them, then silence.
    uint32_t small = m_manager.CreateVoiceChatChannel();
    std::vector<uint8_t> level(5000);
    for (size_t i = 0; i < level.size(); i += 2)
        level[i + 1] = 0x40;
    m_manager.AddVoiceChatData(small, level.data(), 5000);
    // 9600 frames at 48 kHz are 2200 frames of voice: three reads of 2048 bytes.
    std::vector<float> out(2 * 9600);
    // 2200 frames of voice are 4400 bytes, more than the 4096 of two reads, so a third read takes
    // the remaining 904 and empties the buffer.
    m_mixer->Mix(out.data(), 9600);
    EXPECT_EQ(m_audio->GetVoiceChatBuffered(small), 0u);

    std::vector<uint32_t> ids = {id, small};
    // Two talkers exist already, and four more make six, the most there can be at once.
    for (int i = 0; i < 4; ++i)
        ids.push_back(m_manager.CreateVoiceChatChannel());
    EXPECT_EQ(m_manager.CreateVoiceChatChannel(), kNoSound) << "a seventh talker";
    EXPECT_FALSE(m_manager.AddVoiceChatData(kNoSound, packet.data(), 10));

    // Destroying a channel overwrites the variable passed in with kNoSound, so a copy goes in and
    // ids[1] keeps the old number for the checks below.
    uint32_t destroyed = ids[1];
    EXPECT_TRUE(m_manager.DestroyVoiceChatChannel(destroyed));
    EXPECT_EQ(destroyed, kNoSound);
    EXPECT_FALSE(m_manager.AddVoiceChatData(ids[1], packet.data(), 10)) << "refused after destruction";
    // An old copy of an id addresses the new talker, unlike a sound handle, whose serial would
    // give it away. Code that destroys a channel has to drop its other copies of the id.
    const uint32_t again = m_manager.CreateVoiceChatChannel();
    EXPECT_EQ(again, ids[1]) << "ids carry no serial";
    EXPECT_TRUE(m_manager.AddVoiceChatData(ids[1], packet.data(), 10));
}

TEST_F(AudioTest, BanksRegisterEventsAndBadBanksAreRefused)
{
    EXPECT_FALSE(m_manager.LoadHighLevelSoundGroup("missing.bank"));
    EXPECT_FALSE(m_manager.LoadHighLevelSoundGroup("cut.bank")) << "truncated XML";
    EXPECT_FALSE(m_manager.LoadHighLevelSoundGroup("bad.bank")) << "a sample that is not there";
    ASSERT_TRUE(m_manager.LoadHighLevelSoundGroup("ui.bank"));
    const uint32_t hum = m_manager.RegisterSound("hum", "event:/ui/hum", 3, false, false, false, false);
    // The top byte 0x0B is the event bit 0x08 together with channel 3.
    EXPECT_EQ(hum & 0xFF000000u, 0x0B000000u) << "an event on channel 3";
    EXPECT_EQ(m_manager.RegisterSound("x", "event:/", 0, false, false, false, false), kNoSound)
        << "exactly the prefix is a file name, and there is no such file";

    const KySoundPlayHandle handle = m_manager.PlaySnd("hum");
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_EQ(m_manager.GetPlayingListSize(), 1u) << "events are tracked";
    Run(64);
    // An event has a mixer group of its own, and it is this group that hangs under the channel's.
    EXPECT_EQ(m_mixer->GetGroupParent(m_mixer->GetEventGroup(m_audio->GetSlotVoice(handle.m_slot))),
              m_audio->GetChannelGroup(3))
        << "routed under its channel when it started";
    EXPECT_TRUE(m_manager.SetSoundParameter(handle, "intensity", 0.5f));
    EXPECT_FALSE(m_manager.SetSoundParameter(handle, "nothing", 0.5f));
    // 9600 frames are twice the length of the sample, so without the sustain point the event would
    // have ended by now. After the key-off the same number of frames is enough for it to finish.
    Run(9600);
    EXPECT_TRUE(m_manager.IsSoundPlaying(handle)) << "held at its sustain point";
    EXPECT_TRUE(m_manager.KeyOffSound(handle));
    Run(9600);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(handle));
}

TEST_F(AudioTest, EventsTakePanPitchFadeInReverbAndFadeOut)
{
    ASSERT_TRUE(m_manager.LoadHighLevelSoundGroup("ui.bank"));
    m_manager.RegisterSound("loop", "event:/fx/loop", 0, false, false, false, false);
    m_manager.RegisterSound("blip", "event:/fx/blip", 0, false, false, false, false);

    // Panned right, fading in over half a second of mixer time.
    KySoundParams params;
    params.m_pan = 1.0f;
    params.m_fadeIn = 0.5f;
    const KySoundPlayHandle loop = m_manager.PlaySnd("loop", &params);
    ASSERT_FALSE(loop.IsEmpty());
    // The fade does not begin within these 16 frames, which is why the next mix starts from
    // silence and is exactly 12000 frames into the fade at its end. Index 2 * 15 + 1 is the right
    // sample of the last frame.
    std::vector<float> out = Run(16);
    EXPECT_EQ(out[2 * 15 + 1], 0.0f) << "silent until the start is reported";
    out = Run(int32_t(kRate / 4));
    EXPECT_LT(out[1], 0.01f);
    EXPECT_NEAR(out[out.size() - 1], 0.5f * 0.5f, 0.01f) << "half way up after a quarter second";
    for (size_t f = 0; f < out.size() / 2; ++f)
        ASSERT_EQ(out[f * 2], 0.0f) << "nothing on the left at frame " << f;

    // A fade-out fades the event over its time, then stops it.
    Run(int32_t(kRate / 4));
    // The fade-out takes 24000 frames from the full level of 0.5, so 12000 frames bring it to
    // 0.25. The event and its pending record last until the other 12000 and a small margin are
    // mixed.
    m_audio->StopSound(loop, 0.5f);
    EXPECT_EQ(m_audio->GetPendingStopCount(), 1);
    out = Run(int32_t(kRate / 4));
    EXPECT_NEAR(out[1], 0.5f, 0.01f);
    EXPECT_NEAR(out[out.size() - 1], 0.25f, 0.01f) << "half way down";
    EXPECT_TRUE(m_manager.IsSoundPlaying(loop));
    Run(int32_t(kRate / 4) + 64);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(loop));
    EXPECT_EQ(m_audio->GetPendingStopCount(), 0);

    // Pitch 2 plays the 480-frame blip in 240 frames.
    KySoundParams fast;
    fast.m_pitch = 2.0f;
    const KySoundPlayHandle blip = m_manager.PlaySnd("blip", &fast);
    Run(16);
    out = Run(1000);
    // Frame 230 lies just inside the 240 frames and frame 250 just behind them, so a wrong speed
    // shows on one side or the other.
    EXPECT_NEAR(out[2 * 230], 0.5f, 1e-4f);
    EXPECT_EQ(out[2 * 250], 0.0f);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(blip));

    // The event's own reverb leaves a tail after the blip; without it there is none.
    for (const float mix : {0.0f, 1.0f})
    {
        KySoundParams wet;
        wet.m_reverbMix = mix;
        const KySoundPlayHandle handle = m_manager.PlaySnd("blip", &wet);
        ASSERT_FALSE(handle.IsEmpty());
        Run(16);
        const int32_t group = m_mixer->GetEventGroup(m_audio->GetSlotVoice(handle.m_slot));
        // No reverb at all and a reverb that is bypassed both count as dry, so the test does not
        // depend on which of them a mix of 0 leaves.
        EXPECT_EQ(m_mixer->HasReverb(group) && !m_mixer->IsReverbBypassed(group), mix > 0.0f);
        // The blip's 480 frames are over before frame 600, so whatever is heard from there on is
        // reverb.
        const float tail = PeakAfter(Run(2400), 600);
        if (mix > 0.0f)
            EXPECT_GT(tail, 0.01f) << "reverb tail";
        else
            EXPECT_EQ(tail, 0.0f);
        Run(16);
    }
}

TEST_F(AudioTest, APlainSoundWithItsOwnReverbPlaysThroughItsReverbGroup)
{
    const int32_t channel = m_audio->GetChannelGroup(3);
    for (const float mix : {0.0f, 1.0f})
    {
        KySoundParams wet;
        wet.m_reverbMix = mix;
        const KySoundPlayHandle handle = m_manager.PlaySnd("short", &wet);
        ASSERT_FALSE(handle.IsEmpty());
        // A plain sound is in its group as soon as it is started, so no mixing is needed before
        // this check.
        const int32_t group = m_mixer->GetVoiceGroup(m_audio->GetSlotVoice(handle.m_slot));
        if (mix > 0.0f)
        {
            EXPECT_EQ(group, m_mixer->FindGroup("reverb"));
            EXPECT_EQ(m_mixer->GetGroupParent(group), channel) << "between the sound and its channel";
            EXPECT_TRUE(m_mixer->HasReverb(group) && !m_mixer->IsReverbBypassed(group));
        }
        else
            EXPECT_EQ(group, channel);
        // The 480-frame sound comes back through the 18 ms delay of the Generic room.
        const float tail = PeakAfter(Run(2400), 600);
        if (mix > 0.0f)
            EXPECT_GT(tail, 0.1f) << "reverb tail";
        else
            EXPECT_EQ(tail, 0.0f);
        Run(16);
        EXPECT_FALSE(m_manager.IsSoundPlaying(handle));
        EXPECT_EQ(m_mixer->FindGroup("reverb"), -1) << "the sound's own group ends with it";
    }
    // A sound with its own reverb still belongs to its channel.
    KySoundParams wet;
    wet.m_reverbMix = 0.5f;
    const KySoundPlayHandle beep = m_manager.PlaySnd("beep", &wet);
    ASSERT_FALSE(beep.IsEmpty());
    // The voice sits in the reverb group and not directly in the channel's, yet stopping the
    // channel has to reach it.
    m_manager.StopChannel(0);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(beep));
}

TEST_F(AudioTest, MasterEffectsChannelLimitAndStallLines)
{
    const int32_t master = PlatformMixer::kMasterGroup;
    ASSERT_TRUE(m_mixer->HasEq(master));
    // Equaliser and pan effect are in place on the master group from the start, with their values
    // set but bypassed, so they do not colour the levels the other tests expect.
    EXPECT_TRUE(m_mixer->IsEqBypassed(master));
    EXPECT_EQ(m_mixer->GetEqGain(master, 0), -20.0f);
    EXPECT_EQ(m_mixer->GetEqGain(master, 1), 10.0f);
    EXPECT_EQ(m_mixer->GetEqGain(master, 2), 10.0f);
    ASSERT_TRUE(m_mixer->HasPanEffect(master));
    EXPECT_TRUE(m_mixer->IsPanEffectBypassed(master));
    EXPECT_EQ(m_mixer->GetPanEffectMode(master), 0);
    EXPECT_EQ(m_mixer->GetSoftwareChannels(), 64);
    int32_t counts[2] = {};
    m_manager.PlaySnd("beep");
    // The first number is the channels in use, here the one beep, and the second is the limit of
    // the mixer.
    m_audio->GetChannelCounts(counts);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 64);

    KyResourceLogCapture log;
    m_manager.Update(0.016f);
    EXPECT_EQ(log.Count("stall count"), 0) << "no stall, no line";
    // The mix holds the mixer while another caller waits for it.
    struct Gate
    {
        std::atomic<bool> m_inside{false};
        std::atomic<bool> m_release{false};
    } gate;
    // The callback runs inside Mix and spins there, which keeps the mixer occupied for as long as
    // the test wants.
    const uint32_t stream = m_mixer->CreateStream(kRate, 1, 64,
                                                  [](void* user, uint32_t, uint8_t*, uint32_t) {
                                                      Gate& g = *static_cast<Gate*>(user);
                                                      g.m_inside = true;
                                                      while (!g.m_release)
                                                          std::this_thread::yield();
                                                  },
                                                  &gate);
    m_mixer->Play(stream, master, false);
    std::thread audio([&] {
        std::vector<float> block(2 * 16);
        m_mixer->Mix(block.data(), 16);
    });
    while (!gate.m_inside)
        std::this_thread::yield();
    // Asking for the clock needs the mixer, so this thread has to wait, and that wait is what gets
    // counted as a stall.
    std::thread game([&] { m_mixer->GetClock(); });
    int32_t stalls = 0;
    double seconds = 0.0;
    // Reading the usage must not wait for the mixer itself, or this loop would hang while the
    // callback holds it. It goes on until the waiting thread has been counted, and only then is
    // the gate opened.
    do
        m_mixer->GetBufferUsage(stalls, seconds);
    while (stalls == 0);
    // Has to come before the joins: neither thread can finish while the callback is spinning.
    gate.m_release = true;
    audio.join();
    game.join();
    m_manager.Update(0.016f);
    ASSERT_EQ(log.Count("fmod studio stall count 1 stall time "), 1);
    m_manager.Update(0.016f);
    EXPECT_EQ(log.Count("stall count"), 1) << "the count was reset";
    // The stream keeps a pointer to the local gate, so it is released before the gate goes out of
    // scope.
    m_mixer->ReleaseSound(stream);
}

TEST_F(AudioTest, ReverbPresetsAndLowPass)
{
    float values[12];
    // Index 23 still yields a set of values although it has no name; the names end at 22.
    PlatformAudio::GetReverbProperties(23, values);
    EXPECT_EQ(values[0], 1500.0f);
    EXPECT_EQ(values[11], -8.0f);
    EXPECT_STREQ(PlatformAudio::GetReverbPresetName(22), "Underwater");
    EXPECT_EQ(PlatformAudio::GetReverbPresetName(23), nullptr);
    const int32_t sfx = m_audio->GetChannelGroup(0);
    EXPECT_TRUE(m_mixer->IsReverbBypassed(sfx));
    EXPECT_EQ(m_mixer->GetReverbParameter(sfx, 11), -80.0f);
    m_audio->SetReverbMix(0.5f);
    EXPECT_FALSE(m_mixer->IsReverbBypassed(sfx));
    // Parameter 11 moves in a straight line from -80 at a mix of 0 to the preset's -8 at a mix of
    // 1, so 0.5 gives 72 * 0.5 - 80 = -44.
    EXPECT_FLOAT_EQ(m_mixer->GetReverbParameter(sfx, 11), (-8.0f + 80.0f) * 0.5f - 80.0f);

    EXPECT_FALSE(m_manager.AddChannelLowPass(7)) << "channel 7 has no group";
    // A cutoff needs a filter to act on: the same call is refused here and accepted once
    // AddChannelLowPass has run. The new filter is bypassed until that first cutoff.
    EXPECT_FALSE(m_manager.SetChannelLowPassCutoff(1, 500.0f));
    EXPECT_TRUE(m_manager.AddChannelLowPass(1));
    EXPECT_FALSE(m_manager.AddChannelLowPass(1));
    EXPECT_TRUE(m_mixer->IsLowPassBypassed(m_audio->GetChannelGroup(1)));
    EXPECT_TRUE(m_manager.SetChannelLowPassCutoff(1, 500.0f));
    EXPECT_FALSE(m_mixer->IsLowPassBypassed(m_audio->GetChannelGroup(1)));
}

// The effect units are the channels' low-pass filters: a unit's parameter is
// its cutoff, and setting it switches the unit on; a channel without the
// filter, or an index outside 0-7, has no unit.
TEST_F(AudioTest, EffectUnitsAreTheChannelsLowPassFilters)
{
    ASSERT_TRUE(m_manager.AddChannelLowPass(1));
    const int32_t music = m_audio->GetChannelGroup(1);
    float value = 0.0f;
    struct Case
    {
        int32_t index;
        bool set;
    };
    // Channel 1 comes first and reads 750 into the shared value. The three refused reads after it
    // must leave the value alone, or the check behind the loop fails.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{8, false}, Case{-1, false}})
    {
        EXPECT_EQ(m_manager.SetDspParameter(c.index, 750.0f), c.set) << c.index;
        EXPECT_EQ(m_manager.GetDspParameter(c.index, value), c.set) << c.index;
    }
    EXPECT_FLOAT_EQ(value, 750.0f);
    EXPECT_FLOAT_EQ(m_mixer->GetLowPassCutoff(music), 750.0f);
    EXPECT_FALSE(m_mixer->IsLowPassBypassed(music));
}

TEST(KyAudioManagerWithoutAudioTest, EveryOperationIsANoOp)
{
    KyAudioManager manager;
    EXPECT_TRUE(manager.PlaySnd("beep").IsEmpty());
    EXPECT_FALSE(manager.PlayMusic(1));
    EXPECT_EQ(manager.CreateVoiceChatChannel(), kNoSound);
    // The manager was not initialised, so there is no mixer, but it still clamps and keeps the
    // volume, and likewise the state of the window focus.
    manager.SetMasterVolume(2.0f);
    EXPECT_EQ(manager.GetMasterVolume(), 1.0f);
    manager.PauseWindowFocus(true);
    EXPECT_TRUE(manager.IsFocusMuted());
}

TEST_F(AudioTest, NonFiniteValuesAreRefusedWithALineAndTheEarlierValuesKept)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    KyResourceLogCapture log;

    // Volumes and the reverb mix keep what they had.
    m_manager.SetMasterVolume(0.5f);
    for (const float bad : {nan, inf, -inf})
    {
        m_manager.SetMasterVolume(bad);
        m_manager.SetChannelVolume(0, bad);
        m_audio->SetChannelVolume(3, bad);
        m_audio->SetReverbMix(bad);
    }
    EXPECT_EQ(m_manager.GetMasterVolume(), 0.5f);
    // The main group in the mixer carries the master volume, so the refusal is checked both in the
    // manager and where it is heard.
    EXPECT_EQ(m_mixer->GetGroupVolume(m_audio->GetMainGroup()), 0.5f);
    EXPECT_EQ(m_manager.GetChannelVolume(0), 0.8f);
    EXPECT_EQ(m_mixer->GetGroupVolume(m_audio->GetChannelGroup(3)), 1.0f);
    EXPECT_EQ(m_mixer->GetReverbParameter(m_audio->GetChannelGroup(0), 11), -80.0f);
    EXPECT_TRUE(m_mixer->IsReverbBypassed(m_audio->GetChannelGroup(0)));
    // Back to full volume, or the sample checks below would find half the level.
    m_manager.SetMasterVolume(1.0f);

    // Play parameters that are no number take their defaults; a later change
    // that is no number is refused whole.
    KySoundParams params;
    params.m_volume = nan;
    params.m_pan = inf;
    params.m_fadeIn = nan;
    params.m_pitch = -inf;
    params.m_reverbMix = nan;
    const KySoundPlayHandle handle = m_manager.PlaySnd("short", &params);
    ASSERT_FALSE(handle.IsEmpty());
    m_manager.SetSoundVolumeAndPan(handle, nan, 0.0f);
    // The volume of 0.1 is valid on its own, but it must not be applied when the pan beside it is
    // refused.
    m_manager.SetSoundVolumeAndPan(handle, 0.1f, inf);
    std::vector<float> out = Run(400);
    // 400 frames stay inside the 480 of the sound, so the whole buffer has to hold the wave's own
    // 0.5, without a fade-in at its start.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.5f) << "centred at full volume and normal speed, sample " << i;

    // Music: a fade that is no number is the default fade; such a parameter is not remembered.
    EXPECT_FALSE(m_manager.SetMusicParameter("intensity", nan, true));
    EXPECT_EQ(m_manager.GetMusicParameterCount(), 0u);
    ASSERT_TRUE(m_manager.PlayMusic(m_theme, nan));
    out = Run(int32_t(kRate / 4));
    // 12000 of the default 96000 frames are 0.125 of the fade, and with the theme's level of 0.25
    // that is about 0.031. The short sound had 80 frames left and is silent by the last frame.
    EXPECT_NEAR(out[out.size() - 2], 0.25f * 0.125f, 1e-3f) << "an eighth of the way up the default two seconds";
    // A stop whose fade is no number stops at once.
    m_audio->StopSound(m_manager.GetMusicHandle(m_theme), nan);
    EXPECT_EQ(m_audio->GetPendingStopCount(), 0);
    Run(16);
    EXPECT_TRUE(m_manager.GetMusicHandle(m_theme).IsEmpty());

    // The music's low-pass keeps its cutoff.
    ASSERT_TRUE(m_manager.AddChannelLowPass(1));
    ASSERT_TRUE(m_manager.SetChannelLowPassCutoff(1, 500.0f));
    EXPECT_FALSE(m_manager.SetChannelLowPassCutoff(1, nan));
    EXPECT_FALSE(m_manager.SetChannelLowPassCutoff(1, inf));
    EXPECT_EQ(m_mixer->GetLowPassCutoff(m_audio->GetChannelGroup(1)), 500.0f);

    // A bank's numbers that are no number take their defaults: the event
    // plays at its parameter's minimum and stops without a fade-out.
    m_data.Write("highlevelsounds/odd.bank",
                 std::string("<bank><event name=\"event:/fx/odd\" sample=\"sounds/beep.wav\" loop=\"1\" fadeout=\"inf\">"
                             "<parameter name=\"level\" min=\"0.5\" max=\"1\" default=\"nan\" volume=\"1\"/></event></bank>"));
    // The file was written after the scan in SetUp, so the folder is scanned again before the bank
    // is loaded.
    KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
    ASSERT_TRUE(m_manager.LoadHighLevelSoundGroup("odd.bank"));
    EXPECT_NE(m_manager.RegisterSound("odd", "event:/fx/odd", 3, false, false, false, false) & kSoundEventBit, 0u);
    const KySoundPlayHandle odd = m_manager.PlaySnd("odd");
    ASSERT_FALSE(odd.IsEmpty());
    // Gives the event time to start, as an event is still silent in its first short mix.
    Run(16);
    out = Run(256);
    // The parameter scales the volume and stands at its minimum of 0.5, so the wave's 0.5 comes
    // out as 0.25.
    EXPECT_EQ(out[2 * 100], 0.5f * 0.5f);
    m_manager.StopSound(odd);
    Run(16);
    EXPECT_FALSE(m_manager.IsSoundPlaying(odd));

    // The loop of setters makes 12 refusals (four calls with three values), the play parameters 5,
    // the later volume and pan changes 2 and the music parameter 1, which is 20 at one line each;
    // the fades, cutoffs and bank values come on top.
    EXPECT_GE(log.Count("refused non-finite"), 20);
}

// In lockstep nobody but the frame mixes: each update mixes its dt of sound,
// so a one-second sound ends after one second of updates, whatever the frame
// rate and however fast the frames come.
TEST_F(AudioTest, InLockstepASoundEndsAfterItsLengthInUpdates)
{
    // Lockstep is a static switch. The destructor turns it off on every way out, so a failed
    // ASSERT does not leave it on for the tests that follow.
    struct LockstepOn
    {
        LockstepOn() { PlatformAudio::SetLockstep(true); }
        ~LockstepOn() { PlatformAudio::SetLockstep(false); }
    } lockstep;
    struct Case
    {
        float dt;
        int32_t updatesInASecond;
    };
    for (const Case& c : {Case{1.0f / 60.0f, 60}, Case{0.1f, 10}, Case{1.0f / 7.0f, 7}})
    {
        SCOPED_TRACE(c.dt);
        const KySoundPlayHandle beep = m_manager.PlaySnd("beep");  // 1 s
        ASSERT_FALSE(beep.IsEmpty());
        // No Run here: the updates do the mixing, and extra frames would end the sound early. At
        // 0.1 s an update mixes 4800 frames, so nine of them reach 43200 of the 48000; at 1/7 s it
        // is 6857.14, not a whole number of frames.
        for (int32_t i = 0; i < c.updatesInASecond - 1; ++i)
            m_manager.Update(c.dt);
        EXPECT_TRUE(m_manager.IsSoundPlaying(beep)) << "a frame short of its end";
        m_manager.Update(c.dt);
        // The update before this one brings the sound to its end, and one more leaves room for
        // that end to be handled.
        m_manager.Update(c.dt);
        EXPECT_FALSE(m_manager.IsSoundPlaying(beep)) << "a second of updates has played it";
    }
    EXPECT_FALSE(m_mixer->IsDeviceOpen());
}
