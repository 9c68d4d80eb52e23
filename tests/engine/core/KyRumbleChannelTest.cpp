/*
 * Plays short key tracks through a rumble channel and reads the motors back after each step. Play
 * only starts a track: the first Update shows its first key, and later ones advance by their dt.
 * Most tests therefore call Update with 0 before the step they measure.
 */
#include "engine/core/KyRumbleChannel.h"

#include <gtest/gtest.h>

namespace
{
// Gives every motor the same value, so that one expected number covers them all.
KyRumbleKey Key(float time, float value) { return KyRumbleKey{time, {value, value, value, value}}; }

void ExpectMotors(const KyRumbleChannel& channel, float value)
{
    for (int32_t i = 0; i < KyRumbleChannel::kMotorCount; ++i)
        EXPECT_FLOAT_EQ(channel.GetMotorValue(i), value) << "motor " << i;
}

TEST(KyRumbleChannelTest, InterpolatesAcrossTheSegmentAndEndsPastTheLastKey)
{
    const KyRumbleKey keys[] = {Key(0.0f, 0.0f), Key(1.0f, 1.0f)};
    const KyRumbleTrack track{keys, 2};
    KyRumbleChannel channel;
    channel.Play(&track);
    channel.Update(0.0f);
    ExpectMotors(channel, 0.0f);
    channel.Update(0.25f);
    ExpectMotors(channel, 0.25f);
    EXPECT_TRUE(channel.IsPlaying());
    // 0.25 + 1.0 passes the last key at 1.0, so the motors fall to 0 and do not hold that key's 1.
    channel.Update(1.0f);
    ExpectMotors(channel, 0.0f);
    EXPECT_FALSE(channel.IsPlaying());
}

TEST(KyRumbleChannelTest, FirstUpdateAfterPlayShowsTheFirstKeyWhateverItsDt)
{
    const KyRumbleKey keys[] = {Key(0.0f, 0.8f), Key(2.0f, 0.0f)};
    const KyRumbleTrack track{keys, 2};
    KyRumbleChannel channel;
    channel.Play(&track);
    // The 1.5 is not applied; if it were, the motors would read 0.2.
    channel.Update(1.5f);
    ExpectMotors(channel, 0.8f);
    // Started with an offset the way the manager does it: Update (0), Update (offset).
    channel.Play(&track);
    channel.Update(0.0f);
    channel.Update(1.0f);
    ExpectMotors(channel, 0.4f);
}

TEST(KyRumbleChannelTest, LargeStepsWalkSeveralSegmentsAndZeroLengthSegmentsPassAtOnce)
{
    // Two keys share time 0.5, so the value jumps from 1.0 to 0.2 with no duration to divide by.
    KyRumbleKey keys[] = {Key(0.0f, 0.0f), Key(0.5f, 1.0f), Key(0.5f, 0.2f), Key(1.5f, 0.6f)};
    keys[2].m_motors[3] = 0.0f;
    const KyRumbleTrack track{keys, 4};
    KyRumbleChannel channel;
    channel.Play(&track);
    channel.Update(0.0f);
    channel.Update(1.0f);  // 0.5 into the last segment
    // Halfway from 0.2 to 0.6 is 0.4; motor 3 starts from 0 and gives 0.3.
    EXPECT_FLOAT_EQ(channel.GetMotorValue(0), 0.4f);
    EXPECT_FLOAT_EQ(channel.GetMotorValue(3), 0.3f);
}

TEST(KyRumbleChannelTest, TracksWithFewerThanTwoKeysAreNoTrack)
{
    const KyRumbleKey one[] = {Key(0.0f, 0.7f)};
    // The last case claims three keys but has no array.
    const KyRumbleTrack cases[] = {{one, 1}, {one, 0}, {nullptr, 3}};
    for (const KyRumbleTrack& track : cases)
    {
        KyRumbleChannel channel;
        channel.Play(&track);
        EXPECT_FALSE(channel.IsPlaying());
        channel.Update(0.0f);
        channel.Update(0.1f);
        ExpectMotors(channel, 0.0f);
    }
    KyRumbleChannel channel;
    channel.Play(nullptr);
    channel.Update(0.0f);
    ExpectMotors(channel, 0.0f);
}

TEST(KyRumbleChannelTest, StopSilencesAndDropsTheTrack)
{
    const KyRumbleKey keys[] = {Key(0.0f, 1.0f), Key(1.0f, 1.0f)};
    const KyRumbleTrack track{keys, 2};
    KyRumbleChannel channel;
    channel.Play(&track);
    channel.Update(0.0f);
    ExpectMotors(channel, 1.0f);
    channel.Stop();
    EXPECT_FALSE(channel.IsPlaying());
    ExpectMotors(channel, 0.0f);
    channel.Update(0.1f);
    ExpectMotors(channel, 0.0f);
}
}  // namespace
