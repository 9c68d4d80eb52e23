// The level HUD's mission displays: objective icons and the extraction
// marker, the wave HUD of bonus levels, the intel meter, the horde alarm, the
// extraction reminder and the connection indicator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/KyGameUser.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

using KyLevelHudTest::HudFixture;

namespace
{
// The helpers reach the bar's objective icons by name, so icon 3 is the child "obj3" of
// "objectiveicons". An icon's state is read from its frame label, its extraction marker from the
// frame number of its "extract" child.
class LevelHudDisplaysTest : public HudFixture
{
protected:
    // The count travels as a uint32_t. A sender that uses another type, as the signed case in the
    // first test does, has to build its own message.
    void SendCount(const char* name, uint32_t value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        Send(message);
    }
    std::string IconLabel(int32_t index)
    {
        KyStringFixed<64> label;
        BarChild("objectiveicons").GetChild(("obj" + std::to_string(index)).c_str()).GetCurrentFrameLabel(label);
        return label.CStr();
    }
    // Frame 1 of "extract" shows the marker and frame 2 hides it, so exactly one icon should
    // answer 1.
    uint16_t ExtractFrame(int32_t index)
    {
        return BarChild("objectiveicons")
            .GetChild(("obj" + std::to_string(index)).c_str())
            .GetChild("extract")
            .GetCurrentFrame();
    }
};
}  // namespace

TEST_F(LevelHudDisplaysTest, IconsAfterTheExtractionObjectiveShowTheBonus)
{
    EXPECT_EQ(m_hud->GetNumObjectiveIcons(), 10u) << "obj0 to obj9 of the shipped bar";
    // The message carries a count and the HUD keeps a zero-based index: 5 objectives put the
    // marker on index 4, the fifth icon.
    SendCount("InformNumObjectivesBeforeExtractEnabled", 5);
    EXPECT_EQ(m_hud->GetExtractIconIndex(), 4);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(ExtractFrame(i), i == 4 ? 1 : 2) << "the fifth icon carries the marker: " << i;
    // With the marker on index 4, 7 completed objectives split in two: icons 0 to 4 are
    // "complete", 5 and 6 are "completebonus", and 7 to 9 stay "idle".
    SendCount("InformNumCompleteObjectives", 7);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(IconLabel(i), i <= 4 ? "complete" : i < 7 ? "completebonus" : "idle") << i;
    // The earlier count of 5 is not withdrawn. The multiplayer count of 3 still moves the marker
    // to index 2.
    SendCount("SetMultiplayerDeltaRequiredObjectives", 3);
    EXPECT_EQ(m_hud->GetExtractIconIndex(), 2) << "a multiplayer index takes precedence";
    EXPECT_EQ(ExtractFrame(2), 1);
    KyEntityMessage tuning(KyHash::Compute("SetMultiplayerDeltaRequiredObjectives"));
    tuning.SetArgument<int32_t>(4);  // the multiplayer tuning sends the count signed
    Send(tuning);
    EXPECT_EQ(m_hud->GetExtractIconIndex(), 3);

    // The icons' visibility is checked after a tick, even one of zero seconds, because the tick is
    // what applies the hide requests to the bar.
    Send("RequestHideObjectiveHud");
    m_hud->Tick(0.0f);
    EXPECT_FALSE(BarChild("objectiveicons").IsVisible());
}

TEST_F(LevelHudDisplaysTest, ABonusLevelShowsItsWavesInsteadOfObjectives)
{
    // Level type 1 switches the HUD to wave mode. The checks on the wave clip below depend on this
    // having been sent first.
    KyEntityMessage type(KyHash::Compute("OnLevelTypeChanged"));
    type.SetArgument<int32_t>(1);
    Send(type);
    ASSERT_TRUE(m_hud->IsWaveMode());
    ASSERT_NE(m_hud->GetWaveProgressClip(), nullptr);
    // The answer is written through the pointer. Starting from 0 makes a query that nobody answers
    // fail the check.
    uint32_t icons = 0;
    KyEntityMessage query(KyHash::Compute("QueryNumHudObjectiveIcons"));
    query.SetArgument<uint32_t*>(&icons);
    Send(query);
    EXPECT_EQ(icons, 7u) << "c0 to c6";
    EXPECT_EQ(m_hud->GetIntelClip(), nullptr) << "the intel meter goes";
    EXPECT_FALSE(BarChild("objectiveicons").IsVisible());

    // One message carries two values: the wave's progress as the argument and the wave number as
    // an int8_t result.
    KyEntityMessage progress(KyHash::Compute("InformPercentageAssassinationComplete"));
    progress.SetArgument(0.5f);
    progress.SetResult<int8_t>(2);
    Send(progress);
    EXPECT_EQ(m_hud->GetWaveNumber(), 2);
    KyMovieClipObject* wave = m_hud->GetWaveProgressClip();
    EXPECT_EQ(wave->GetChildByName("meter").GetCurrentFrame(), 23);
    EXPECT_EQ(wave->GetChildByName("tens").GetCurrentFrame(), 2) << "wave 2";
    // One completed objective means one finished wave, so zero-based w0 is marked done and c1
    // becomes the current one. Only the current wave shows its ring.
    SendCount("InformNumCompleteObjectives", 1);
    PostTick(0.0f);
    EXPECT_EQ(wave->GetChildByName("w0").GetCurrentFrame(), 2) << "the first wave is done";
    EXPECT_TRUE(wave->GetChildByPath("c1.ringbg").IsVisible()) << "the second is current";
    EXPECT_FALSE(wave->GetChildByPath("c2.ringbg").IsVisible());

    // The position starts at -1, so the check on x fails if the HUD leaves the vector untouched.
    Math::KyVector3 at(-1.0f, -1.0f, 0.0f);
    KyEntityMessage text(KyHash::Compute("GetObjectiveTextPosFromAssassinationHud"));
    text.SetArgument<Math::KyVector3*>(&at);
    Send(text);
    EXPECT_GT(at.x, 0.0f) << "the wave HUD's left text";
}

TEST_F(LevelHudDisplaysTest, IntelMeterWaitsHalfASecondThenFills)
{
    KyEntityMessage mode(KyHash::Compute("GameModeChanged"));
    mode.SetArgument<int32_t>(1);
    Send(mode);
    KyEntityMessage intel(KyHash::Compute("InformPercentageIntelAcquired"));
    intel.SetArgument(0.5f);
    Send(intel);
    // Five ticks of 0.1 s use up the half-second wait. The limit of 0.01 instead of 0 leaves room
    // for rounding in that sum.
    for (int i = 0; i < 5; ++i)
        m_hud->Tick(0.1f);
    EXPECT_LT(m_hud->GetIntelShown(), 0.01f) << "still waiting";
    float elapsed = 0.0f;
    // Filling to 0.5 at 0.8 a second takes 0.5 / 0.8 = 0.625 s, which is 25 ticks of 0.025 s. One
    // more tick may go to the end of the wait, and the tolerance of 0.03 covers a tick either way.
    // The 2 s limit ends the loop if the meter never fills.
    while (m_hud->GetIntelShown() < 0.5f && elapsed < 2.0f)
    {
        m_hud->Tick(0.025f);
        elapsed += 0.025f;
    }
    EXPECT_NEAR(elapsed, 0.625f + 0.025f, 0.03f) << "0.8 of the bar a second";
    EXPECT_FLOAT_EQ(m_hud->GetIntelShown(), 0.5f);
    EXPECT_EQ(m_hud->GetIntelClip()->GetChildByName("meter").GetCurrentFrame(), 10);

    // A completed objective switches meters: the new one shows the fraction at once.
    SendCount("InformNumCompleteObjectives", 1);
    // A refill from zero could reach only 0.8 * 0.025 = 0.02 in this tick. Frame 10, the frame the
    // old meter had at one half, therefore proves that the fraction was carried over.
    m_hud->Tick(0.025f);
    EXPECT_EQ(m_hud->GetIntelClip()->GetChildByName("meter1").GetCurrentFrame(), 10);
    EXPECT_TRUE(m_hud->GetIntelClip()->GetChildByName("meter1").IsVisible());
    EXPECT_FALSE(m_hud->GetIntelClip()->GetChildByName("meter").IsVisible());
}

TEST_F(LevelHudDisplaysTest, HordeAlarmRingsFiveSeconds)
{
    Send("InformHordeSpawn");
    EXPECT_EQ(BarChild("horde1").GetCurrentFrame(), 2);
    EXPECT_FLOAT_EQ(m_hud->GetHordeTimer(), 5.0f);
    // After 4.9 of the 5 seconds the alarm still rings on frame 2. The next 0.2 s pass the end and
    // put it back on frame 1.
    m_hud->Tick(4.9f);
    EXPECT_EQ(BarChild("horde1").GetCurrentFrame(), 2);
    m_hud->Tick(0.2f);
    EXPECT_EQ(BarChild("horde1").GetCurrentFrame(), 1);
}

// What each tick shows of the bar: the objective icons, the horde alarm and
// the aggression meter with the HUD's hide requests; a rise in aggression
// plays the meter's level to its end once.
TEST_F(LevelHudDisplaysTest, EachTickShowsTheAlarmsAndTheMeterAsTheHudIsAskedTo)
{
    KyMovieClipRef aggression = BarChild("aggression1");
    ASSERT_TRUE(aggression.IsValid());
    const auto shown = [&] {
        std::string out;
        for (const KyMovieClipRef& clip : {BarChild("objectiveicons"), BarChild("horde1"), aggression})
        {
            EXPECT_TRUE(clip.IsValid());
            out += clip.IsVisible() ? '1' : '0';
        }
        return out;
    };
    // The second step without a message checks that a hide lasts over later ticks until its
    // matching pop.
    const struct
    {
        const char* message;  // sent before the tick, if any
        const char* shown;    // icons, horde, aggression
    } steps[] = {{nullptr, "111"}, {"PushHideHud", "000"}, {nullptr, "000"}, {"PopHideHud", "111"}};
    for (const auto& step : steps)
    {
        if (step.message != nullptr)
            Send(step.message);
        m_hud->Tick(0.016f);
        EXPECT_EQ(shown(), step.shown) << (step.message != nullptr ? step.message : "a plain tick");
    }

    KyMovieClipRef level = aggression.GetChild("agglevel");
    ASSERT_GT(level.GetTotalFrames(), 2);
    Send("InformAggressionLevelChange");
    // The level is stopped by hand after the request, so only the tick can set it playing again.
    level.Stop();
    m_hud->Tick(0.016f);
    EXPECT_TRUE(level.IsPlaying()) << "a level stopped before its end plays on";
    // On the last frame the tick stops the level and uses up the request. Otherwise the tick after
    // it would start the level again.
    level.GotoAndPlay(uint16_t(level.GetTotalFrames()));
    m_hud->Tick(0.016f);
    EXPECT_FALSE(level.IsPlaying()) << "at its end it stops";
    m_hud->Tick(0.016f);
    EXPECT_FALSE(level.IsPlaying()) << "and stays stopped";
}

TEST_F(LevelHudDisplaysTest, TheExtractionReminderAskedTwiceIsMadeOnce)
{
    KyEntityMessage reminder(KyHash::Compute("ShowExtractReminder"));
    reminder.SetArgument(false);
    Send(reminder);
    KyMovieClipObject* first = m_hud->GetExtractReminderClip();
    ASSERT_NE(first, nullptr);
    reminder.SetArgument(true);
    Send(reminder);
    EXPECT_EQ(m_hud->GetExtractReminderClip(), first);
    // The reminder is released by PostTick once its clip has reached the end, so a later request
    // has to make a new clip.
    first->GotoAndStop(0, true);
    PostTick(0.0f);
    EXPECT_EQ(m_hud->GetExtractReminderClip(), nullptr) << "released on its last frame";
    Send(reminder);
    EXPECT_NE(m_hud->GetExtractReminderClip(), nullptr);
}

TEST(LevelHudConnection, AverageRoundTripsPickTheFrame)
{
    // The frames fit half of the average round trip, with limits at 175 and 350: 350 / 2 = 175
    // gives frame 3, 352 / 2 = 176 gives 2, and 702 / 2 = 351 gives 1. The case 1404 over 2
    // averages 702 and so lands on 1 as well.
    const struct
    {
        uint64_t sum;
        int32_t count;
        int32_t frame;
    } cases[] = {{350, 1, 3}, {352, 1, 2}, {700, 1, 2}, {702, 1, 1}, {1404, 2, 1}, {0, 1, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(KyLevelHudComponent::ConnectionFrame(c.sum, c.count), c.frame) << c.sum << "/" << c.count;
}

namespace
{
// A remote player whose round trip the test sets.
class LevelHudRemotePlayer : public KyFakeNetPlayer
{
public:
    // The base receives the address of m_sent before that vector is constructed. Its constructor
    // may store the pointer but must not use the vector yet.
    explicit LevelHudRemotePlayer(bool host) : KyFakeNetPlayer(&m_sent, 7, false, host) {}
    uint32_t GetRoundTripTime() const override { return m_roundTrip; }
    uint32_t m_roundTrip = 0;

private:
    std::vector<KyFakeSend> m_sent;
};

// One local user and one remote one (the host, whose link counts twice).
class LevelHudConnectionTest : public HudFixture
{
protected:
    void BeforeHud() override
    {
        m_users[1].SetNetworkPlayer(&m_remote);
        for (int32_t i = 0; i < 2; ++i)
            m_manager.m_users[i] = &m_users[i];
        KyGameServices::Get().m_userManager = &m_manager;
    }
    // The fixture is torn down while the users are still in place. The manager is declared before
    // the users and so destroyed after them, and emptying its slots keeps it from holding pointers
    // to destroyed users.
    void TearDown() override
    {
        HudFixture::TearDown();
        m_users[1].SetNetworkPlayer(nullptr);
        for (auto*& user : m_manager.m_users)
            user = nullptr;
    }
    KyGameUserManagerBase m_manager;
    LevelHudRemotePlayer m_remote{true};
    KyGameUser m_users[2];
};
}  // namespace

// The bar's connection indicator follows the remote players' round trips
// each tick, and is set back after something else moved it.
TEST_F(LevelHudConnectionTest, TheIndicatorFollowsTheRoundTripsEachTick)
{
    KyMovieClipRef connection = BarChild("connection");
    ASSERT_TRUE(connection.IsValid());
    // With a single remote player the average is its own round trip: 500 lies between the limits
    // of 350 and 700 and gives frame 2, 800 gives 1. Repeated values check that an unchanged round
    // trip keeps its frame.
    const struct
    {
        uint32_t roundTrip;
        uint16_t frame;
    } steps[] = {{100, 3}, {100, 3}, {500, 2}, {800, 1}, {800, 1}, {200, 3}};
    for (const auto& step : steps)
    {
        m_remote.m_roundTrip = step.roundTrip;
        PostTick(0.0f);
        EXPECT_TRUE(connection.IsVisible()) << step.roundTrip;
        EXPECT_EQ(connection.GetCurrentFrame(), step.frame) << step.roundTrip;
    }
    // The round trip is still 200 here, so the HUD can't skip the update just because its own
    // value is unchanged.
    connection.GotoFrame(1, true);
    PostTick(0.0f);
    EXPECT_EQ(connection.GetCurrentFrame(), 3) << "set back";
    m_users[1].SetNetworkPlayer(nullptr);
    PostTick(0.0f);
    EXPECT_FALSE(connection.IsVisible()) << "no remote player";
}
