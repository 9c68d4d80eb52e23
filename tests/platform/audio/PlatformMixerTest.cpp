/*
 * Plays known sounds through the mixer and checks the stereo frames it returns. Most tests build a
 * WAV in memory, decode it, hand it to CreateSound, start voices in groups and call Mix; constants
 * and ramps let gain, pan and pitch be read straight from the output. Mix advances the clock that
 * fade points refer to, and Update delivers event callbacks, so the order of these calls matters.
 * One test uses threads to make a caller wait for the mixer's lock, and the last one covers the
 * decoder's refusal of damaged files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "platform/audio/PlatformAudioDecode.h"
#include "platform/audio/PlatformMixer.h"
#include "tools/KySoundWriter.h"

namespace
{
PlatformAudioSample Decode(const std::vector<uint8_t>& bytes)
{
    PlatformAudioSample sample;
    std::string error;
    // Not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(PlatformAudioDecode::Decode(bytes.data(), bytes.size(), sample, error)) << error;
    return sample;
}

// Both bounds index floats, not frames: frame n starts at 2 * n. An end past the buffer is cut to
// its size, and an empty range gives 0.
float Peak(const std::vector<float>& buffer, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to && i < buffer.size(); ++i)
        peak = std::max(peak, std::fabs(buffer[i]));
    return peak;
}
}  // namespace

TEST(PlatformMixerTest, AKnownSampleMixesAtItsLevelForItsLength)
{
    PlatformMixer mixer(48000, 256);
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(1000, 16384), 48000)));
    const int32_t group = mixer.CreateGroup("sound", PlatformMixer::kMasterGroup);
    mixer.SetGroupVolume(group, 0.5f);
    const uint32_t voice = mixer.Play(sound, group, false);
    ASSERT_NE(voice, PlatformMixer::kInvalid);
    std::vector<float> out(2 * 2000);
    mixer.Mix(out.data(), 2000);
    // 16384 / 32768 = 0.5, times the group's 0.5, on both sides of a centred mono sound.
    for (size_t frame = 0; frame < 1000; ++frame)
    {
        ASSERT_NEAR(out[frame * 2], 0.25f, 1e-5f) << frame;
        ASSERT_NEAR(out[frame * 2 + 1], 0.25f, 1e-5f) << frame;
    }
    // Index 2000 is the left side of frame 1000, the first one after the sound.
    EXPECT_EQ(Peak(out, 2000, out.size()), 0.0f) << "silence after the 1000 frames";
    EXPECT_FALSE(mixer.IsPlaying(voice));
    // The clock counts mixed frames, silent ones included: 1000 with sound and 1000 without.
    EXPECT_EQ(mixer.GetClock(), 2000u);
}

TEST(PlatformMixerTest, GroupsPauseMuteAndPanAndFadePointsRampOnTheClock)
{
    PlatformMixer mixer(48000, 128);
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(48000, 32767), 48000)));
    const int32_t main = mixer.CreateGroup("main", PlatformMixer::kMasterGroup);
    const int32_t sfx = mixer.CreateGroup("sound", main);
    // Hangs from the master group and not from main, so silencing or pausing main must leave it
    // audible.
    const int32_t voice = mixer.CreateGroup("voicechat", PlatformMixer::kMasterGroup);
    const uint32_t a = mixer.Play(sound, sfx, false);
    const uint32_t b = mixer.Play(sound, voice, false);
    mixer.SetPan(b, 1.0f);
    mixer.SetGroupVolume(main, 0.0f);
    std::vector<float> out(2 * 100);
    mixer.Mix(out.data(), 100);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f) << "main silenced; the voice is panned right";
    // Full right keeps the whole level on one side: 32767 / 32768 is about 0.99997.
    EXPECT_NEAR(out[1], 1.0f, 1e-3f);

    mixer.SetGroupVolume(main, 1.0f);
    // This voice is outside main, so it would still sound during the pause and break the check for
    // silence.
    mixer.Stop(b);
    mixer.SetGroupPaused(main, true);
    mixer.Mix(out.data(), 100);
    EXPECT_EQ(Peak(out, 0, out.size()), 0.0f);
    mixer.SetGroupPaused(main, false);

    // Fade points take absolute clock values, and the mixes above have already moved the clock on.
    const uint64_t now = mixer.GetClock();
    mixer.AddFadePoint(a, now, 0.0f);
    mixer.AddFadePoint(a, now + 1000, 1.0f);
    std::vector<float> ramp(2 * 1000);
    mixer.Mix(ramp.data(), 1000);
    // Frame 0 falls on the first point with gain 0, frame 500 is halfway at 0.5, and frame 999 has
    // reached 0.999.
    EXPECT_LT(ramp[0], 0.01f);
    EXPECT_NEAR(ramp[2 * 500], 0.5f, 0.01f);
    EXPECT_GT(ramp[2 * 999], 0.98f);
    mixer.Update();
    // The sound has 48000 frames and far fewer have been mixed, so this voice cannot have ended by
    // itself.
    EXPECT_TRUE(mixer.IsPlaying(a));
    EXPECT_FALSE(mixer.IsPlaying(b)) << "a stopped voice's handle is stale";
}

TEST(PlatformMixerTest, LowPassAndReverbChangeTheSignalOnlyWhenEnabled)
{
    PlatformMixer mixer(48000, 256);
    // 4800 frames last exactly for the two mixes of 2400 below.
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Sine(4800, 48000, 8000.0f, 0.5f), 48000)));
    const int32_t group = mixer.CreateGroup("music", PlatformMixer::kMasterGroup);
    ASSERT_TRUE(mixer.AddLowPass(group));
    EXPECT_FALSE(mixer.AddLowPass(group)) << "one low-pass per group";
    mixer.Play(sound, group, false);
    std::vector<float> out(2 * 2400);
    mixer.Mix(out.data(), 2400);
    // Skips the first 500 frames (1000 floats). The filtered mix is measured over the same window,
    // which leaves out the filter's onset.
    const float bypassed = Peak(out, 1000, out.size());
    mixer.SetLowPassCutoff(group, 200.0f);
    mixer.SetLowPassBypass(group, false);
    mixer.Mix(out.data(), 2400);
    EXPECT_LT(Peak(out, 1000, out.size()), bypassed * 0.2f) << "an 8 kHz tone through a 200 Hz low-pass";

    EXPECT_FALSE(mixer.SetReverbParameter(group, 0, 1.0f)) << "no reverb yet";
    ASSERT_TRUE(mixer.AddReverb(group));
    // A new reverb starts bypassed, so adding one does not change the sound until the bypass is
    // lifted.
    EXPECT_TRUE(mixer.IsReverbBypassed(group));
}

TEST(PlatformMixerTest, EventsPlayWithParametersSustainAndCallbacks)
{
    PlatformMixer mixer(48000, 256);
    PlatformMixer::EventDescription description;
    description.m_name = "event:/ui/hum";
    description.m_sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(100, 16384), 48000)));
    description.m_sustain = true;
    // The default equals the upper end of the range, 1.0, so the parameter leaves the level alone
    // until it is set lower.
    description.m_parameters.push_back({"intensity", 0.0f, 1.0f, 1.0f, true});
    const uint32_t id = mixer.AddEventDescription(description);
    ASSERT_NE(id, PlatformMixer::kInvalid);
    // Event names match without regard to case, and so do the parameter names below.
    EXPECT_EQ(mixer.FindEventDescription("EVENT:/UI/HUM"), id);
    EXPECT_EQ(mixer.AddEventDescription(description), PlatformMixer::kInvalid) << "one event per name";

    std::vector<int32_t> calls;
    const uint32_t instance = mixer.CreateEventInstance(id);
    // A lambda without captures can serve as a plain function pointer; the vector therefore
    // travels as the user pointer.
    mixer.SetEventCallback(instance, [](void* user, uint32_t, int32_t type) { static_cast<std::vector<int32_t>*>(user)->push_back(type); },
                           &calls);
    ASSERT_TRUE(mixer.StartEvent(instance));
    EXPECT_TRUE(mixer.SetEventParameter(instance, "Intensity", 5.0f));
    float value = 0.0f;
    EXPECT_TRUE(mixer.GetEventParameter(instance, "intensity", value));
    EXPECT_EQ(value, 1.0f) << "clamped to the parameter's range";
    EXPECT_FALSE(mixer.SetEventParameter(instance, "missing", 1.0f));
    mixer.SetEventParameter(instance, "intensity", 0.5f);
    std::vector<float> out(2 * 1000);
    // The event has been started, but no Update has run, so its started callback is still pending
    // and these 100 frames stay silent.
    mixer.Mix(out.data(), 100);
    EXPECT_EQ(Peak(out, 0, 200), 0.0f) << "silent until its started callback has run";
    mixer.Update();
    mixer.Mix(out.data(), 1000);
    // The sound is only 100 frames long, so frame 700 is its sustained level: 0.5 times the
    // parameter's 0.5 gives 0.25.
    EXPECT_NEAR(out[2 * 700], 0.25f, 1e-4f) << "sustained past the sample's end, at the parameter's volume";
    EXPECT_EQ(mixer.GetEventPlaybackState(instance), PlatformMixer::kStateSustaining);
    // Key-off ends the sustain and lets the event run out. The second call finds nothing left to
    // release and answers false.
    EXPECT_TRUE(mixer.KeyOffEvent(instance));
    EXPECT_FALSE(mixer.KeyOffEvent(instance));
    // Mix first, then Update: the mix brings the event to its end, and the update delivers the
    // stopped callback.
    mixer.Mix(out.data(), 1000);
    mixer.Update();
    // The whole list is compared, so a callback that is repeated or out of order fails too.
    EXPECT_EQ(calls, (std::vector<int32_t>{PlatformMixer::kCallbackStarted, PlatformMixer::kCallbackStopped}));
    EXPECT_EQ(mixer.GetEventPlaybackState(instance), PlatformMixer::kStateStopped);
}

TEST(PlatformMixerTest, GroupPanPitchAndFadesReachTheVoicesBelow)
{
    PlatformMixer mixer(48000, 128);
    // A ramp 0, 1, 2, ... / 32768 shows the read speed.
    std::vector<int16_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i);
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(ramp, 48000)));
    const int32_t outer = mixer.CreateGroup("outer", PlatformMixer::kMasterGroup);
    const int32_t inner = mixer.CreateGroup("inner", outer);
    mixer.SetGroupPitch(outer, 2.0f);
    // Pitches multiply down the chain of groups and then with the voice's own, so a slower inner
    // group still counts.
    mixer.SetGroupPitch(inner, 0.75f);
    mixer.SetGroupPan(inner, -1.0f);
    const uint32_t voice = mixer.Play(sound, inner, false);
    mixer.SetPitch(voice, 2.0f);
    std::vector<float> out(2 * 500);
    mixer.Mix(out.data(), 500);
    // 2 x 0.75 x 2 = three samples a frame, all on the left.
    EXPECT_NEAR(out[2 * 100] * 32768.0f, 300.0f, 0.01f);
    // A rising ramp peaks in its last frame: frame 499 reads sample 3 * 499 = 1497, well inside
    // the 4000 samples.
    EXPECT_EQ(Peak(out, 0, out.size()) , std::fabs(out[2 * 499]));
    for (size_t f = 0; f < 500; ++f)
        ASSERT_EQ(out[f * 2 + 1], 0.0f) << f;

    // Fade points on a group ramp everything under it on the mixer clock.
    const uint32_t flat = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(48000, 16384), 48000)));
    const int32_t fading = mixer.CreateGroup("fading", PlatformMixer::kMasterGroup);
    mixer.Play(flat, fading, false);
    // The clock already stands at 500 here, so points placed at 0 and 1000 would start the fade
    // halfway through.
    const uint64_t now = mixer.GetClock();
    mixer.AddGroupFadePoint(fading, now, 1.0f);
    mixer.AddGroupFadePoint(fading, now + 1000, 0.0f);
    std::vector<float> fade(2 * 1200);
    // The ramp voice has 2500 samples left and would add itself to the left side that is measured
    // below.
    mixer.Stop(voice);
    mixer.Mix(fade.data(), 1200);
    EXPECT_NEAR(fade[0], 0.5f, 0.01f);
    EXPECT_NEAR(fade[2 * 500], 0.25f, 0.01f);
    // Past the last point its value holds: frame 1100 is 100 frames after the fade reached 0.
    EXPECT_NEAR(fade[2 * 1100], 0.0f, 1e-6f);
}

TEST(PlatformMixerTest, FadesFollowTheirPointsFrameByFrameAcrossMixBlocks)
{
    // Blocks of 512 frames and a fade that ends at frame 800, inside the second block.
    for (const bool onGroup : {false, true})
    {
        // A new mixer for each pass starts its clock at 0, which lets the points below use plain
        // frame numbers.
        PlatformMixer mixer(48000, 512);
        const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), 48000)));
        const int32_t group = mixer.CreateGroup("fading", PlatformMixer::kMasterGroup);
        const uint32_t voice = mixer.Play(sound, group, false);
        if (onGroup)
        {
            mixer.AddGroupFadePoint(group, 0, 1.0f);
            mixer.AddGroupFadePoint(group, 800, 0.0f);
        }
        else
        {
            mixer.AddFadePoint(voice, 0, 1.0f);
            mixer.AddFadePoint(voice, 800, 0.0f);
        }
        std::vector<float> out(2 * 1200);
        mixer.Mix(out.data(), 1200);
        for (size_t frame = 0; frame < 1200; ++frame)
        {
            // Frame 400 expects 0.5 * (1 - 0.5) = 0.25 and frame 600 expects 0.125. A gain worked
            // out once per block, or interpolated only to the block's end, would miss the bend at
            // frame 800.
            const float expected = frame < 800 ? 0.5f * (1.0f - float(frame) / 800.0f) : 0.0f;
            ASSERT_NEAR(out[frame * 2], expected, 1e-5f) << (onGroup ? "group" : "voice") << " fade, frame " << frame;
        }
    }
}

TEST(PlatformMixerTest, AVoiceMovesToAnotherGroupAndItsEffects)
{
    PlatformMixer mixer(48000, 256);
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), 48000)));
    const int32_t channel = mixer.CreateGroup("sound", PlatformMixer::kMasterGroup);
    const int32_t own = mixer.CreateGroup("own", channel);
    // Tells the two groups apart by level: the voice mixes at 0.5 in its first group and at 0.5 *
    // 0.5 = 0.25 in this one.
    mixer.SetGroupVolume(own, 0.5f);
    const uint32_t voice = mixer.Play(sound, channel, false);
    EXPECT_FALSE(mixer.SetVoiceGroup(voice, 99)) << "no such group";
    EXPECT_FALSE(mixer.SetVoiceGroup(PlatformMixer::kInvalid, own));
    ASSERT_TRUE(mixer.SetVoiceGroup(voice, own));
    EXPECT_EQ(mixer.GetVoiceGroup(voice), own);
    std::vector<float> out(2 * 64);
    mixer.Mix(out.data(), 64);
    EXPECT_NEAR(out[2 * 10], 0.25f, 1e-6f) << "the new group's volume applies";
    // Releasing the group hands its voices to its parent.
    mixer.ReleaseGroup(own);
    EXPECT_EQ(mixer.GetVoiceGroup(voice), channel);
}

TEST(PlatformMixerTest, NonFiniteValuesAreRefusedAndTheEarlierOnesKept)
{
    PlatformMixer mixer(48000, 256);
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(48000, 16384), 48000)));
    const int32_t group = mixer.CreateGroup("music", PlatformMixer::kMasterGroup);
    // The low-pass is switched on so that a bad value would reach running filter state. The other
    // effects are added so that each setter below has a target and cannot answer false merely
    // because the effect is absent.
    ASSERT_TRUE(mixer.AddLowPass(group));
    ASSERT_TRUE(mixer.SetLowPassCutoff(group, 5000.0f));
    ASSERT_TRUE(mixer.SetLowPassBypass(group, false));
    ASSERT_TRUE(mixer.AddReverb(group));
    ASSERT_TRUE(mixer.AddEq(group));
    ASSERT_TRUE(mixer.AddPanEffect(group));
    const uint32_t voice = mixer.Play(sound, group, false);
    PlatformMixer::EventDescription description;
    description.m_name = "event:/fx/hum";
    description.m_sound = sound;
    description.m_parameters.push_back({"intensity", 0.0f, 1.0f, 1.0f, true});
    const uint32_t instance = mixer.CreateEventInstance(mixer.AddEventDescription(description));
    ASSERT_NE(instance, PlatformMixer::kInvalid);
    std::vector<float> out(2 * 2400);
    // A filter starts from rest, so the constant needs some frames to reach its level; the check
    // reads the left side of the last frame.
    mixer.Mix(out.data(), 2400);
    ASSERT_NEAR(out[out.size() - 2], 0.5f, 1e-3f) << "a constant passes the low-pass once it has settled";

    struct Setter
    {
        const char* m_name;
        std::function<bool(float)> m_set;
    };
    // A valid time for the fade points, so that only their value can be the reason for the
    // refusal.
    const uint64_t now = mixer.GetClock();
    const Setter setters[] = {
        {"voice volume", [&](float v) { return mixer.SetVolume(voice, v); }},
        {"voice pan", [&](float v) { return mixer.SetPan(voice, v); }},
        {"voice pitch", [&](float v) { return mixer.SetPitch(voice, v); }},
        {"voice fade point", [&](float v) { return mixer.AddFadePoint(voice, now, v); }},
        {"group volume", [&](float v) { return mixer.SetGroupVolume(group, v); }},
        {"group pan", [&](float v) { return mixer.SetGroupPan(group, v); }},
        {"group pitch", [&](float v) { return mixer.SetGroupPitch(group, v); }},
        {"group fade point", [&](float v) { return mixer.AddGroupFadePoint(group, now, v); }},
        {"low-pass cutoff", [&](float v) { return mixer.SetLowPassCutoff(group, v); }},
        {"reverb parameter", [&](float v) { return mixer.SetReverbParameter(group, 0, v); }},
        {"EQ gain", [&](float v) { return mixer.SetEqGain(group, 1, v); }},
        {"pan effect position", [&](float v) { return mixer.SetPanEffectPosition(group, v); }},
        {"event volume", [&](float v) { return mixer.SetEventVolume(instance, v); }},
        {"event parameter", [&](float v) { return mixer.SetEventParameter(instance, "intensity", v); }},
    };
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const Setter& setter : setters)
    {
        for (const float value : bad)
            EXPECT_FALSE(setter.m_set(value)) << setter.m_name << " took " << value;
    }
    // The getters must give the values from before the loop: the cutoff set above, and for the
    // rest the neutral defaults of volume 1, pan 0, pitch 1 and gain 0.
    EXPECT_EQ(mixer.GetLowPassCutoff(group), 5000.0f);
    EXPECT_EQ(mixer.GetGroupVolume(group), 1.0f);
    EXPECT_EQ(mixer.GetGroupPan(group), 0.0f);
    EXPECT_EQ(mixer.GetGroupPitch(group), 1.0f);
    EXPECT_EQ(mixer.GetEqGain(group, 1), 0.0f);
    float intensity = 0.0f;
    EXPECT_TRUE(mixer.GetEventParameter(instance, "intensity", intensity));
    EXPECT_EQ(intensity, 1.0f);
    // A new name, so that neither refusal below can come from the rule of one event per name.
    description.m_name = "event:/fx/broken";
    description.m_fadeOut = std::numeric_limits<float>::infinity();
    EXPECT_EQ(mixer.AddEventDescription(description), PlatformMixer::kInvalid) << "an endless fade-out";
    // Made finite again, which leaves the parameter's default as the only bad value in the second
    // attempt.
    description.m_fadeOut = 0.0f;
    description.m_parameters[0].m_default = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(mixer.AddEventDescription(description), PlatformMixer::kInvalid) << "an undefined default";

    // The voice still plays where it was, through a filter whose state stayed sound.
    mixer.Mix(out.data(), 2400);
    // Checks the whole buffer because a recursive filter feeds its state back: one NaN taken in
    // would spread to the samples after it.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << i;
    EXPECT_NEAR(out[out.size() - 2], 0.5f, 1e-3f);
    EXPECT_NEAR(out[out.size() - 1], 0.5f, 1e-3f);

    // A mix that overflowed once (three voices far beyond full scale) does
    // not leave the filters undefined for good.
    const uint32_t loud[2] = {mixer.Play(sound, group, false), mixer.Play(sound, group, false)};
    // The EQ and the reverb now run as well, so the overflow passes through their state and not
    // only through the low-pass.
    ASSERT_TRUE(mixer.SetEqBypass(group, false));
    // The reverb is active in the final check, which still expects 0.5 within 1e-3, so with this
    // setting its own sound has to stay below that.
    ASSERT_TRUE(mixer.SetReverbParameter(group, 11, -80.0f));
    ASSERT_TRUE(mixer.SetReverbBypass(group, false));
    for (const uint32_t v : {voice, loud[0], loud[1]})
        ASSERT_TRUE(mixer.SetVolume(v, 3e38f));
    mixer.Mix(out.data(), 256);
    // Only the first voice remains, back at volume 1, so the expected level is 0.5 again once the
    // filters have recovered.
    mixer.Stop(loud[0]);
    mixer.Stop(loud[1]);
    ASSERT_TRUE(mixer.SetVolume(voice, 1.0f));
    mixer.Mix(out.data(), 2400);
    EXPECT_NEAR(out[out.size() - 2], 0.5f, 1e-3f);
}

TEST(PlatformMixerTest, EqBandsAndThePanEffectChangeLevelsOnlyWhenEnabled)
{
    // Builds a new mixer for each case, so filter state and gains do not carry over, and returns
    // the peak once the sound has settled.
    const auto level = [](int32_t toneHz, float low, float mid, float high, bool bypass) {
        PlatformMixer mixer(48000, 256);
        const uint32_t sound = mixer.CreateSound(
            Decode(KySoundWriter::MakeWav(KySoundWriter::Sine(48000, 48000, float(toneHz), 0.25f), 48000)));
        EXPECT_TRUE(mixer.AddEq(PlatformMixer::kMasterGroup));
        EXPECT_FALSE(mixer.AddEq(PlatformMixer::kMasterGroup)) << "one EQ per group";
        mixer.SetEqGain(PlatformMixer::kMasterGroup, 0, low);
        mixer.SetEqGain(PlatformMixer::kMasterGroup, 1, mid);
        mixer.SetEqGain(PlatformMixer::kMasterGroup, 2, high);
        mixer.SetEqBypass(PlatformMixer::kMasterGroup, bypass);
        mixer.Play(sound, PlatformMixer::kMasterGroup, false);
        std::vector<float> out(2 * 9600);
        mixer.Mix(out.data(), 9600);
        // Leaves out the first 4800 frames, a tenth of a second, in which the filters are still
        // settling.
        return Peak(out, 2 * 4800, out.size());
    };
    struct Case
    {
        int32_t m_hz;
        // Band gains in decibels. With the input's peak of 0.25, -20 dB is a factor of 0.1 and
        // gives 0.025, and +10 dB is about 3.16 and gives at most 0.79.
        float m_low, m_mid, m_high;
        bool m_bypass;
        // Bounds for the output's peak. They are wide where neighbouring bands overlap, since a
        // tone is not shaped by one band alone.
        float m_minimum, m_maximum;
    };
    const Case cases[] = {
        {40, -20.0f, 10.0f, 10.0f, true, 0.24f, 0.26f},    // bypassed: untouched
        {40, 0.0f, 0.0f, 0.0f, false, 0.24f, 0.26f},       // flat: the bands add up to the input
        {40, -20.0f, 10.0f, 10.0f, false, 0.02f, 0.05f},   // the low band at -20 dB
        {12000, -20.0f, 0.0f, 0.0f, false, 0.23f, 0.27f},  // a high tone ignores the low band
        {12000, 0.0f, 0.0f, -20.0f, false, 0.0f, 0.06f},   // the high band cut
        {1265, -20.0f, 10.0f, -20.0f, false, 0.4f, 0.9f},  // the middle band raised
    };
    for (const Case& c : cases)
    {
        const float peak = level(c.m_hz, c.m_low, c.m_mid, c.m_high, c.m_bypass);
        EXPECT_GE(peak, c.m_minimum) << c.m_hz << " Hz, " << c.m_low << "/" << c.m_mid << "/" << c.m_high;
        EXPECT_LE(peak, c.m_maximum) << c.m_hz << " Hz, " << c.m_low << "/" << c.m_mid << "/" << c.m_high;
    }

    PlatformMixer mixer(48000, 128);
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), 48000)));
    ASSERT_TRUE(mixer.AddPanEffect(PlatformMixer::kMasterGroup));
    const uint32_t voice = mixer.Play(sound, PlatformMixer::kMasterGroup, false);
    // Puts the whole sound on the left, which is what lets the two modes of the pan effect be told
    // apart below.
    mixer.SetPan(voice, -1.0f);
    std::vector<float> out(2 * 100);
    mixer.Mix(out.data(), 100);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f) << "bypassed";
    EXPECT_EQ(out[1], 0.0f);
    mixer.SetPanEffectPosition(PlatformMixer::kMasterGroup, 100.0f);
    mixer.SetPanEffectBypass(PlatformMixer::kMasterGroup, false);
    mixer.Mix(out.data(), 100);
    EXPECT_EQ(out[0], 0.0f) << "mono mode folds the left-only sound and places it right";
    // Mono mode averages both sides, (0.5 + 0) / 2 = 0.25, and position 100 sends the result fully
    // right.
    EXPECT_NEAR(out[1], 0.25f, 1e-5f);
    EXPECT_TRUE(mixer.SetPanEffectMode(PlatformMixer::kMasterGroup, 1));
    EXPECT_FALSE(mixer.SetPanEffectMode(PlatformMixer::kMasterGroup, 2));
    mixer.Mix(out.data(), 100);
    // In stereo mode the sides are not mixed: position 100 silences the left, which held the
    // sound, and the right had nothing to begin with.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f) << "stereo mode keeps the sound on the silenced left";
}

TEST(PlatformMixerTest, TheChannelLimitRefusesTheStartBeyondIt)
{
    PlatformMixer mixer(48000, 128);
    EXPECT_EQ(mixer.GetSoftwareChannels(), 64);
    EXPECT_FALSE(mixer.SetSoftwareChannels(0));
    // The limit runs from 1 to kMaxVoices: the value just past the end is refused here, and
    // kMaxVoices itself is accepted further down.
    EXPECT_FALSE(mixer.SetSoftwareChannels(PlatformMixer::kMaxVoices + 1));
    const uint32_t sound = mixer.CreateSound(Decode(KySoundWriter::MakeWav(KySoundWriter::Constant(100, 100), 48000)));
    std::vector<uint32_t> voices;
    // No Mix runs in this test, so the 100-frame voices cannot end and free their places while
    // they are being counted.
    for (int i = 0; i < 64; ++i)
    {
        voices.push_back(mixer.Play(sound, PlatformMixer::kMasterGroup, false));
        ASSERT_NE(voices.back(), PlatformMixer::kInvalid) << i;
    }
    EXPECT_EQ(mixer.Play(sound, PlatformMixer::kMasterGroup, false), PlatformMixer::kInvalid) << "the 65th";
    EXPECT_EQ(mixer.GetPlayingCount(), 64);
    for (uint32_t voice : voices)
        EXPECT_TRUE(mixer.IsPlaying(voice)) << "nothing was stolen";
    // Stop frees the place at once; neither Mix nor Update is needed before the next Play.
    mixer.Stop(voices[10]);
    EXPECT_NE(mixer.Play(sound, PlatformMixer::kMasterGroup, false), PlatformMixer::kInvalid) << "a place came free";
    // The limit can rise while voices are playing: 64 places are taken at this point, and one more
    // start now succeeds.
    ASSERT_TRUE(mixer.SetSoftwareChannels(PlatformMixer::kMaxVoices));
    EXPECT_NE(mixer.Play(sound, PlatformMixer::kMasterGroup, false), PlatformMixer::kInvalid);
}

TEST(PlatformMixerTest, ACallerThatWaitsForTheMixCountsAsAStall)
{
    PlatformMixer mixer(11000, 64);
    struct Gate
    {
        // Atomic because the audio thread and the test thread both use these flags without a lock
        // of their own.
        std::atomic<bool> m_inside{false};
        std::atomic<bool> m_release{false};
    } gate;
    // The stream's read hook runs inside the mix, under the mixer lock, and holds it until released.
    const uint32_t stream = mixer.CreateStream(11000, 1, 64,
                                               [](void* user, uint32_t, uint8_t*, uint32_t) {
                                                   Gate& g = *static_cast<Gate*>(user);
                                                   g.m_inside = true;
                                                   while (!g.m_release)
                                                       std::this_thread::yield();
                                               },
                                               &gate);
    mixer.Play(stream, PlatformMixer::kMasterGroup, false);
    // Starts at -1 so that the 0 below proves the call wrote its result.
    int32_t count = -1;
    double seconds = -1.0;
    mixer.GetBufferUsage(count, seconds);
    EXPECT_EQ(count, 0);
    std::thread audio([&] {
        std::vector<float> out(2 * 16);
        mixer.Mix(out.data(), 16);
    });
    // The second thread may start only when the mix holds the lock. Otherwise GetClock could get
    // in first and return without waiting.
    while (!gate.m_inside)
        std::this_thread::yield();
    // GetClock needs the mixer lock, so it blocks here until the gate opens.
    std::thread game([&] { mixer.GetClock(); });
    // Polls until the waiting call has been counted, while the gate is still shut. This works only
    // because a stall is counted when the wait begins and GetBufferUsage does not take the mixer
    // lock; otherwise the loop would never reach the release below.
    do
        mixer.GetBufferUsage(count, seconds);
    while (count == 0);
    gate.m_release = true;
    audio.join();
    game.join();
    // Read again after both threads have joined, since the length of the wait is known only once
    // it is over.
    mixer.GetBufferUsage(count, seconds);
    // Just the one GetClock call counts: the polling above adds no stalls of its own.
    EXPECT_EQ(count, 1);
    EXPECT_GT(seconds, 0.0);
    mixer.ResetBufferUsage();
    mixer.GetBufferUsage(count, seconds);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(seconds, 0.0);
    mixer.GetClock();
    mixer.GetBufferUsage(count, seconds);
    EXPECT_EQ(count, 0) << "an uncontended call is no stall";
}

TEST(PlatformMixerTest, StreamsPullSixteenBitSamplesFromTheirOwner)
{
    PlatformMixer mixer(11000, 256);
    struct Feed
    {
        uint32_t m_reads = 0;
    } feed;
    const uint32_t stream = mixer.CreateStream(11000, 1, 64,
                                               [](void* user, uint32_t, uint8_t* destination, uint32_t bytes) {
                                                   ++static_cast<Feed*>(user)->m_reads;
                                                   // Writes two bytes per sample, low byte first:
                                                   // 0x4000 is 16384, or 0.5 once divided by 32768. The
                                                   // i + 1 keeps the second byte inside the buffer if
                                                   // the size is odd.
                                                   for (uint32_t i = 0; i + 1 < bytes; i += 2)
                                                   {
                                                       destination[i] = 0x00;
                                                       destination[i + 1] = 0x40;  // 16384
                                                   }
                                               },
                                               &feed);
    const uint32_t voice = mixer.Play(stream, PlatformMixer::kMasterGroup, false);
    std::vector<float> out(2 * 320);
    mixer.Mix(out.data(), 320);
    // The stream runs at the mixer's own rate, so 320 output frames use 320 stream frames: 320 /
    // 32 = 10 reads, with none made ahead of need.
    EXPECT_EQ(feed.m_reads, 10u) << "32 frames per read";
    EXPECT_NEAR(out[2 * 100], 0.5f, 1e-6f);
    EXPECT_TRUE(mixer.IsPlaying(voice)) << "a stream never ends by itself";
}

TEST(PlatformAudioDecodeTest, TruncatedCorruptAndOversizedFilesAreRefusedWithAReason)
{
    // 64 samples over two channels make 32 frames, or 128 bytes of 16-bit data behind a 44-byte
    // header.
    const std::vector<uint8_t> good = KySoundWriter::MakeWav(KySoundWriter::Constant(64, 100), 22050, 2);
    PlatformAudioSample sample;
    std::string error;
    ASSERT_TRUE(PlatformAudioDecode::Decode(good.data(), good.size(), sample, error));
    EXPECT_EQ(sample.GetFrameCount(), 32u);
    EXPECT_EQ(sample.m_channels, 2);

    struct Case
    {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    // The header still announces 128 bytes of data, but only 118 are left.
    cases.push_back({"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 10)});
    std::vector<uint8_t> huge = good;
    huge[40] = huge[41] = huge[42] = huge[43] = 0xFF;  // data chunk claims 4 GiB
    cases.push_back({"oversized chunk", huge});
    std::vector<uint8_t> channels = good;
    // Byte 22 is the low byte of the channel count in the WAV header.
    channels[22] = 7;
    cases.push_back({"seven channels", channels});
    std::vector<uint8_t> format = good;
    // Byte 20 is the low byte of the format tag, where 1 stands for plain PCM.
    format[20] = 2;  // ADPCM
    cases.push_back({"compressed format", format});
    // Begins with the page signature, so it is told apart as Ogg, but its 10 bytes are too few for
    // a page header of 27.
    cases.push_back({"garbage Ogg", {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6}});
    for (const Case& c : cases)
    {
        // A new copy of the good sample for each case, so that damage done by one case cannot show
        // up in the next.
        PlatformAudioSample kept = sample;
        // Cleared so that the reason from an earlier case cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(PlatformAudioDecode::Decode(c.m_bytes.data(), c.m_bytes.size(), kept, error)) << c.m_name;
        EXPECT_FALSE(error.empty()) << c.m_name;
        EXPECT_EQ(kept.GetFrameCount(), 32u) << c.m_name << ": the caller's sample is untouched";
    }
}
