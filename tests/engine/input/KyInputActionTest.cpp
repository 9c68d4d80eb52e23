/*
 * Steps input actions and an analog stick with fixed time steps and checks the flags after each
 * Update. An action receives the raw button level and derives its edges, hold or repeats from the
 * levels and times it has seen, so the sequence of calls matters in each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/input/KyInputAction.h"

TEST(KyInputActionTest, PlainActionTurnsLevelsIntoEdges)
{
    KyInputAction action;
    const bool levels[] = {true, true, false, false};
    const bool pressed[] = {true, false, false, false};
    const bool released[] = {false, false, true, false};
    for (int i = 0; i < 4; ++i)
    {
        action.Update(0.1f, levels[i]);
        EXPECT_EQ(action.m_pressed, pressed[i]) << i;
        EXPECT_EQ(action.m_released, released[i]) << i;
        EXPECT_EQ(action.m_down, levels[i]) << i;
    }

    // ClearTransitions drops the edge but keeps the level, so a button still held does not count
    // as a new press.
    action.Update(0.1f, true);
    action.ClearTransitions();
    EXPECT_TRUE(action.m_down);
    EXPECT_FALSE(action.m_pressed);
    action.Update(0.1f, true);
    EXPECT_FALSE(action.m_pressed);
    action.Reset();
    EXPECT_FALSE(action.m_down);
}

TEST(KyInputActionTest, HoldCompletesAfterItsTimeAndReportsProgress)
{
    KyInputActionHold hold;
    hold.SetHoldTime(1.0f);
    // The first Update registers the press and adds no time, so progress starts at 0 despite the
    // 0.25 s step.
    hold.Update(0.25f, true);
    EXPECT_FLOAT_EQ(hold.GetHoldProgress(), 0.0f);
    const float progress[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        hold.Update(0.25f, true);
        EXPECT_FLOAT_EQ(hold.GetHoldProgress(), progress[i]) << i;
        EXPECT_EQ(hold.m_holdComplete, i == 3) << i;
    }
    // Completion lasts for one update, and the release after a completed hold is not a short
    // press.
    hold.Update(0.25f, true);
    EXPECT_FALSE(hold.m_holdComplete);
    hold.Update(0.25f, false);
    EXPECT_FALSE(hold.m_shortPress);
    // The base flags stay untouched on a hold.
    EXPECT_FALSE(hold.m_down);
    EXPECT_FALSE(hold.m_pressed);
}

TEST(KyInputActionTest, HoldEdgeCases)
{
    KyInputActionHold shortHold;
    shortHold.SetHoldTime(1.0f);
    shortHold.Update(0.25f, true);
    shortHold.Update(0.25f, true);
    shortHold.Update(0.25f, true);
    shortHold.Update(0.25f, false);
    EXPECT_TRUE(shortHold.m_shortPress);
    EXPECT_FALSE(shortHold.m_holdComplete);
    shortHold.Update(0.25f, false);
    EXPECT_FALSE(shortHold.m_shortPress);

    // With its hold time left at the default, the hold completes on the press itself.
    KyInputActionHold zero;
    zero.Update(0.1f, true);
    EXPECT_TRUE(zero.m_holdComplete);
    zero.Update(0.1f, false);
    EXPECT_FALSE(zero.m_shortPress);

    KyInputActionHold cleared;
    cleared.SetHoldTime(1.0f);
    cleared.Update(0.25f, true);
    cleared.Update(0.25f, true);
    // Clearing in mid-hold spoils this press: it can neither complete nor end as a short press,
    // although progress still climbs to its limit of 1.
    cleared.ClearTransitions();
    for (int i = 0; i < 8; ++i)
    {
        cleared.Update(0.25f, true);
        EXPECT_FALSE(cleared.m_holdComplete);
    }
    EXPECT_FLOAT_EQ(cleared.GetHoldProgress(), 1.0f);
    cleared.Update(0.25f, false);
    EXPECT_FALSE(cleared.m_shortPress);

    KyInputActionHold blocked;
    blocked.SetHoldTime(1.0f);
    // Unlike ClearTransitions, a block still allows a short press at the release, which also lifts
    // the block.
    blocked.BlockUntilRelease();
    for (int i = 0; i < 8; ++i)
    {
        blocked.Update(0.25f, true);
        EXPECT_FALSE(blocked.m_holdComplete);
    }
    blocked.Update(0.25f, false);
    EXPECT_TRUE(blocked.m_shortPress);
    EXPECT_FALSE(blocked.m_blocked);

    KyInputActionHold negative;
    negative.SetHoldTime(-1.0f);
    EXPECT_EQ(negative.m_holdTime, 0.0f);
}

TEST(KyInputActionTest, RepeatFiresOnPressThenAfterDelayAndEachInterval)
{
    KyInputActionRepeat repeat;
    // Binary-exact times, so that the steps land on the boundaries exactly.
    repeat.SetRepeatTimes(0.25f, 0.125f);
    repeat.Reset();
    repeat.Update(0.0625f, true);
    EXPECT_TRUE(repeat.m_fired);
    EXPECT_FALSE(repeat.m_repeated);
    // The press at step 0, then repeats when the held time reaches 0.25, 0.375 and 0.5 and 0.625.
    int repeats = 0;
    std::vector<int> repeatSteps;
    // Held time is step * 0.0625: step 4 reaches the 0.25 delay, then every second step adds
    // 0.125. Step 11 stops at 0.6875, short of the next repeat at 0.75.
    for (int step = 1; step <= 11; ++step)
    {
        repeat.Update(0.0625f, true);
        EXPECT_FALSE(repeat.m_fired);
        if (repeat.m_repeated)
        {
            ++repeats;
            repeatSteps.push_back(step);
        }
    }
    EXPECT_EQ(repeatSteps, (std::vector<int>{4, 6, 8, 10}));
    EXPECT_EQ(repeats, 4);
    repeat.Update(0.0625f, false);
    EXPECT_FALSE(repeat.IsActivated());
    EXPECT_FALSE(repeat.m_repeating);

    KyInputActionRepeat even;
    // An interval of zero falls back to the delay.
    even.SetRepeatTimes(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(even.m_repeatInterval, 0.5f);

    KyInputActionRepeat never;
    // A delay of zero turns repeating off, whatever the interval; the press still fires.
    never.SetRepeatTimes(0.0f, 0.1f);
    never.Update(0.1f, true);
    EXPECT_TRUE(never.m_fired);
    for (int i = 0; i < 20; ++i)
    {
        never.Update(0.1f, true);
        EXPECT_FALSE(never.IsActivated());
    }
}

TEST(KyInputActionTest, AnalogStickDeadZoneRescalesRadially)
{
    struct Case
    {
        float m_x, m_y, m_outX, m_outY;
    };
    // The values fit a dead zone of 0.25: (0.625 - 0.25) / 0.75 = 0.5, and (0.2, 0.1) has length
    // 0.224, so it gives zero. A corner stays at (1, 1) and is not pulled in to the unit circle.
    const Case cases[] = {
        {0.2f, 0.1f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.0f}, {0.625f, 0.0f, 0.5f, 0.0f},
        {1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f, -1.0f}, {0.0f, -0.625f, 0.0f, -0.5f},
    };
    for (const Case& c : cases)
    {
        KyAnalogStick stick;
        stick.Update(0.016f, c.m_x, c.m_y);
        EXPECT_FLOAT_EQ(stick.m_x, c.m_outX) << c.m_x << "," << c.m_y;
        EXPECT_FLOAT_EQ(stick.m_y, c.m_outY) << c.m_x << "," << c.m_y;
    }
}
