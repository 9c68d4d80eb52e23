// The level HUD's numbers on the shipped digit clips (digit d on frame d, 0 on
// the last frame, frame 10).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyGameServices.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
const char* const kScoreNames[] = {"ones",          "tens",           "hundreds",        "onethousands",
                                   "tenthousands",  "hundredthousands", "onemillions",   "tenmillions",
                                   "hundredmillions", "onebillions",  "tenbillions",     "hundredbillions",
                                   "onetrillions",  "tentrillions",   "hundredtrillions"};
const char* const kCommas[] = {"commathousands", "commamillions", "commabillions", "commatrillions"};

class LevelHudCountersTest : public HudFixture
{
protected:
    // The digits shown, most significant first ('0' for frame 10), and "," for
    // each separator shown.
    std::string Score() const
    {
        std::string shown;
        for (int i = 14; i >= 0; --i)
        {
            KyMovieClipRef digit = BarChild(kScoreNames[i]);
            if (digit.IsVisible())
                shown += char('0' + digit.GetCurrentFrame() % 10);
            if (i > 0 && i % 3 == 0 && BarChild(kCommas[i / 3 - 1]).IsVisible())
                shown += ',';
        }
        return shown;
    }
    std::string Timer() const
    {
        std::string shown;
        for (const char* name : {"hourtens", "hourones", "mintens", "minones", "millitens", "milliones"})
        {
            KyMovieClipRef digit = BarChild(name);
            shown += digit.IsVisible() ? char('0' + digit.GetCurrentFrame() % 10) : '-';
        }
        return shown.substr(0, 2) + ":" + shown.substr(2, 2) + "." + shown.substr(4);
    }
    std::string Counter(KyMovieClipRef counter) const
    {
        std::string shown;
        for (const char* name : {"tenthousands", "thousands", "hundreds", "tens", "ones"})
        {
            KyMovieClipRef digit = counter.GetChild(name);
            if (digit.IsVisible())
                shown += char('0' + digit.GetCurrentFrame() % 10);
        }
        return shown + (counter.GetChild("max").IsVisible() ? " max" : "");
    }
    void StartTimer(float seconds)
    {
        uint8_t fresh[1] = {0};
        KyEntityMessage start(KyHash::Compute("LevelStart"));
        start.SetArgument<uint8_t*>(fresh);
        Send(start);
        m_hud->SetPlayTime(seconds);
        m_hud->UpdateLevelTimer();
    }
};
}  // namespace

TEST_F(LevelHudCountersTest, ANewHudShowsAScoreAndCoinsOfZero)
{
    EXPECT_EQ(Score(), "0");
    EXPECT_EQ(Counter(BarChild("currency")), "0");
}

TEST_F(LevelHudCountersTest, ScoreShowsThousandsSeparatorsUpTo15Digits)
{
    const struct
    {
        uint64_t score;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {1000, "1,000"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567890123ull, "1,234,567,890,123"},
        {1000000000000000ull, "999,999,999,999,999"},
        {UINT64_MAX, "999,999,999,999,999"},
    };
    for (const auto& c : cases)
    {
        m_hud->SetScore(c.score);
        EXPECT_EQ(Score(), c.shown) << c.score;
        EXPECT_EQ(m_hud->GetScore(), c.score) << "kept uncapped";
    }
    m_hud->SetScore(1000);
    EXPECT_TRUE(BarChild("onethousands").IsVisible());
    EXPECT_EQ(BarChild("ones").GetCurrentFrame(), 10) << "0 is the last frame";
}

TEST_F(LevelHudCountersTest, TimerShowsMinutesSecondsAndHundredths)
{
    const struct
    {
        float seconds;
        const char* shown;
    } cases[] = {
        {0.0f, "00:00.00"},   {-3.0f, "00:00.00"},   {59.994f, "00:59.99"}, {61.25f, "01:01.25"},
        {754.5f, "12:34.50"}, {5999.5f, "99:59.50"}, {6000.0f, "99:59.99"}, {1e12f, "99:59.99"},
    };
    for (const auto& c : cases)
    {
        StartTimer(c.seconds);
        EXPECT_EQ(Timer(), c.shown) << c.seconds;
    }
    EXPECT_TRUE(BarChild("timer_format").IsVisible());
    // Every update sets each digit the time needs, also one that something
    // else moved or set playing since the last update.
    StartTimer(754.5f);
    BarChild("minones").GotoFrame(9, true);
    BarChild("hourtens").Play();
    m_hud->UpdateLevelTimer();
    EXPECT_EQ(Timer(), "12:34.50") << "set back";
    EXPECT_FALSE(BarChild("hourtens").IsPlaying());
    Send("PushHideHud");
    m_hud->UpdateLevelTimer();
    EXPECT_EQ(Timer(), "--:--.--") << "hidden while the HUD is";
    EXPECT_FALSE(BarChild("timer_format").IsVisible());
}

// The timer as the ticks show it, a sixtieth of a second on each, over a
// minute's end: each digit changes on the tick its time does.
TEST_F(LevelHudCountersTest, TimerDigitsFollowTheTimeTickByTick)
{
    StartTimer(0.0f);
    char shown[16];
    for (int32_t tick = 0; tick < 150; ++tick)
    {
        const float seconds = 58.9f + float(tick) / 60.0f;
        m_hud->SetPlayTime(seconds);
        m_hud->UpdateLevelTimer();
        const int32_t whole = int32_t(seconds);
        const int32_t hundredths = int32_t(seconds * 100.0f) - 100 * whole;
        std::snprintf(shown, sizeof(shown), "%02d:%02d.%02d", whole / 60, whole % 60, hundredths);
        ASSERT_EQ(Timer(), shown) << "tick " << tick;
    }
}

TEST_F(LevelHudCountersTest, CurrencyStopsAt99999AndShowsMax)
{
    const struct
    {
        uint64_t value;
        const char* shown;
    } cases[] = {{0, "0"}, {42, "42"}, {10000, "10000"}, {99998, "99998"}, {99999, "99999 max"}, {123456, "99999 max"},
                 {UINT64_MAX, "99999 max"}};
    for (const auto& c : cases)
    {
        uint64_t value = c.value;
        KyEntityMessage message(KyHash::Compute("InformCurrency"));
        message.SetArgument<const uint64_t*>(&value);
        Send(message);
        PostTick(0.0f);
        EXPECT_EQ(Counter(BarChild("currency")), c.shown) << c.value;
        EXPECT_FALSE(BarChild("currency").GetChild("millions").IsVisible()) << "above the counter's digits";
    }
    Send("PushHideHud");
    PostTick(0.0f);
    EXPECT_FALSE(BarChild("currency").IsVisible());
}

TEST_F(LevelHudCountersTest, MultiplierPicksItsFrameAndTheBarItsShare)
{
    const struct
    {
        int32_t multiplier;
        float share;
        uint16_t frame;
        uint16_t barFrame;
    } cases[] = {{100, 1.0f, 2, 1}, {950, 0.0f, 9, 10}, {-50, 0.5f, 1, 6}, {2000, 0.25f, 9, 8}, {0, NAN, 1, 1}};
    for (const auto& c : cases)
    {
        m_hud->SetMultiplier(c.multiplier, c.share);
        EXPECT_EQ(BarChild("multi").GetCurrentFrame(), c.frame) << c.multiplier;
        EXPECT_EQ(BarChild("multi").GetChild("bar").GetCurrentFrame(), c.barFrame) << c.share;
    }
    Send("PushHideHud");
    m_hud->SetMultiplier(950, 0.0f);
    EXPECT_EQ(BarChild("multi").GetCurrentFrame(), 1) << "hidden: frame 1";
}

TEST(GameMenuCounterDigits, ConnectionFrames)
{
    const int32_t cases[][2] = {{0, 3}, {175, 3}, {176, 2}, {350, 2}, {351, 1}, {5000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(KyCounterClips::GetConnectionQualityFrame(c[0]), c[1]) << c[0];
}

namespace
{
// The HUD over a seated player with a profile (of user 0).
class LevelHudHeldCoinsTest : public LevelHudCountersTest
{
protected:
    void BeforeHud() override { KyGameServices::Get().m_userManager = &m_users.m_users; }
    void InformLevelCoins(uint64_t coins)
    {
        KyEntityMessage message(KyHash::Compute("InformCurrency"));
        message.SetArgument<const uint64_t*>(&coins);
        Send(message);
    }
    KyProfileTestUsers m_users{1};
};
}  // namespace

// The counter shows the coins the player holds, the profile's, which the
// street shop's card shows too: a profile that came into the level with
// coins shows them with the level's pickups (which paid the profile as they
// were taken), one with none the pickups alone, and a purchase (which tells
// the HUD nothing) takes its price off at the next tick.
TEST_F(LevelHudHeldCoinsTest, TheCounterShowsTheCoinsTheProfileHolds)
{
    const struct
    {
        const char* what;
        uint64_t profile;
        int64_t level;  // -1: no message
        const char* shown;
    } cases[] = {
        {"a fresh profile before a pickup", 0, 0, "0"},
        {"a fresh profile's pickups", 523, 523, "523"},
        {"a profile that came in with 595 coins", 595, 0, "595"},
        {"its pickups on top", 1118, 523, "1118"},
        {"after a purchase of 200 at the counter", 918, -1, "918"},
    };
    for (const auto& c : cases)
    {
        m_users.m_profiles[0]->m_currency = c.profile;
        if (c.level >= 0)
            InformLevelCoins(uint64_t(c.level));
        PostTick(0.0f);
        EXPECT_EQ(Counter(BarChild("currency")), c.shown) << c.what;
    }
    // Without a seated profile the counter shows the level's count.
    m_users.User(0)->m_profile = nullptr;
    PostTick(0.0f);
    EXPECT_EQ(Counter(BarChild("currency")), "523");
}
