// The clock by which a boss copy plays its host's commands: the host's
// spacing between two commands is kept however the playback frame jumps,
// and the clock catches up only at the copy's first tick, where the boss
// waits for a command, or by a bounded step once it lags too far.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBossPacedPlayback.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

namespace
{
struct PacedRun
{
    KyFakeNetChannel channel;
    KyBossPacedPlayback playback;
    int tick = 0;
    // (tick, first byte) of every event played.
    std::vector<std::pair<int, int>> played;

    static void Apply(void* context, const uint8_t* data, size_t size)
    {
        auto* run = static_cast<PacedRun*>(context);
        run->played.push_back({run->tick, size > 0 ? int(data[0]) : -1});
    }
    // One tick of the copy at the given playback frame.
    void Tick(uint32_t frame, bool settled = false)
    {
        ++tick;
        channel.m_playback = frame;
        playback.Tick(channel, KyEntityHandle(), 6, settled, &Apply, this);
    }
};
}  // namespace

TEST(BossPacedPlaybackTest, TwoCommandsKeepTheHostsSpacingWhenThePlaybackFrameJumps)
{
    PacedRun run;
    run.Tick(5);  // the first tick: the clock starts at the playback frame
    EXPECT_EQ(run.playback.GetClock(), 5u);
    run.channel.Store(10, 6, {1});
    run.channel.Store(16, 6, {2});
    for (uint32_t frame = 6; frame <= 10; ++frame)
        run.Tick(frame);
    ASSERT_EQ(run.played.size(), 1u);
    EXPECT_EQ(run.played[0], std::make_pair(6, 1));
    // The playback frame jumps past the second command: it still waits its
    // six ticks after the first.
    run.Tick(20);
    EXPECT_EQ(run.played.size(), 1u);
    for (uint32_t frame = 21; run.played.size() < 2 && frame < 60; ++frame)
        run.Tick(frame);
    ASSERT_EQ(run.played.size(), 2u);
    EXPECT_EQ(run.played[1], std::make_pair(12, 2));
    // Nothing waits and the boss waits for a command: the clock is back at
    // the playback frame.
    run.Tick(27, true);
    EXPECT_EQ(run.playback.GetClock(), 27u);
}

TEST(BossPacedPlaybackTest, AWaitingBossTakesItsNextCommandAtOnceAndALaggingClockCatchesUpInBoundedSteps)
{
    PacedRun run;
    run.Tick(100);
    run.channel.Store(101, 6, {1});
    run.channel.Store(150, 6, {2});
    // The boss waits for a command: the clock goes straight to the first
    // one (and the bounded step beyond), not on to the second.
    run.Tick(200, true);
    ASSERT_EQ(run.played.size(), 1u);
    EXPECT_EQ(run.playback.GetClock(), 103u);
    // Busy (not waiting) and 97 frames behind: one frame and at most two
    // more a tick while it lags over the limit.
    run.Tick(200);
    EXPECT_EQ(run.playback.GetClock(), 106u);
    uint32_t frame = 200;
    while (run.played.size() < 2 && frame < 400)
        run.Tick(++frame);
    ASSERT_EQ(run.played.size(), 2u);
    // Sooner than the host's 49 frames, but by at most three frames a tick.
    const int spacing = run.played[1].first - run.played[0].first;
    EXPECT_LT(spacing, 49);
    EXPECT_GE(spacing, 49 / int(1 + KyBossPacedPlayback::kMaxCatchUpPerTick));
    // Busy for long: the clock keeps to the limit behind the playback frame.
    for (int i = 0; i < 100; ++i)
        run.Tick(++frame);
    EXPECT_EQ(run.playback.GetTakenFrame() - run.playback.GetClock(), KyBossPacedPlayback::kMaxLagFrames);
}

TEST(BossPacedPlaybackTest, EventsThatCameDueTogetherArePlayedInFrameOrderAndNoneIsLost)
{
    PacedRun run;
    run.Tick(1);
    for (uint8_t i = 1; i <= 12; ++i)
        run.channel.Store(10, 6, {i});
    run.channel.Store(11, 6, {13});
    run.Tick(30, true);
    run.Tick(31, true);
    run.Tick(32, true);
    ASSERT_EQ(run.played.size(), 13u);
    for (size_t i = 0; i < run.played.size(); ++i)
        EXPECT_EQ(run.played[i].second, int(i + 1));
    // The twelve of one frame in one tick (a frame is never split), the
    // next frame's one tick later.
    EXPECT_EQ(run.played[11].first, 2);
    EXPECT_EQ(run.played[12].first, 3);
    EXPECT_EQ(run.playback.GetWaitingCount(), 0u);
}
