// The HUD's objective panel: countdown digits, counter panels and the end
// animations of the running objective.
#include <gtest/gtest.h>

#include <string>

#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
// Feeds the objective component messages and display records and reads the result off its movie
// clips. The fixture adds the component to the HUD's entity and begins an objective, so each
// fixture test starts with one running. Messages reach the component directly through
// HandleMessage, or through the base fixture's Send where a count is told to the HUD. ShowDisplay
// draws a state without an objective behind it, which lets a test set the time, counters and
// progress freely. The needle test needs no fixture, as it calls a static function.
class LevelHudObjectiveTest : public HudFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it makes m_entity. PostInitialize is called by hand for the
        // component added afterwards, and has to run before the first message.
        HudFixture::SetUp();
        m_objective = new KyLevelHudObjectiveComponent();
        m_entity->AddComponent(m_objective);
        m_objective->PostInitialize();
        Tell("InformBeginObjective");
    }
    void Tell(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        m_objective->HandleMessage(message);
    }
    // Reads the countdown as text: a hidden digit gives '-', and the dot is added here, not read
    // from a clip. For 2.5 seconds the tens are hidden and the others stand on frames 2, 5 and 10,
    // which gives "-2.50".
    std::string Digits()
    {
        std::string shown;
        for (const char* name : {"sectens", "secones", "milltens", "millones"})
        {
            KyMovieClipRef digit = m_objective->GetPanel()->GetChildByName(name);
            // A digit's frame is its value, except that 0 stands on frame 10; the remainder turns
            // that back into '0'.
            shown += digit.IsVisible() ? char('0' + digit.GetCurrentFrame() % 10) : '-';
            if (std::string(name) == "secones")
                shown += '.';
        }
        return shown;
    }
    // A result of 2 is a success and 3 a failure. The message carries only a pointer to the local
    // record, which is enough because HandleMessage is called before the record goes out of scope.
    void End(int32_t result, bool animation)
    {
        KyInformEndObjectiveMessageData data;
        data.result = result;
        data.playEndAnimation = animation ? 1 : 0;
        KyEntityMessage message(KyHash::Compute("InformEndCurrentObjective"));
        message.SetArgument<KyInformEndObjectiveMessageData*>(&data);
        m_objective->HandleMessage(message);
    }
    // The reply comes twice: the return value is 1 while the animation waits or plays and 0
    // otherwise, and the same answer is written through the pointer.
    int32_t Pending(bool& answer)
    {
        KyEntityMessage query(KyHash::Compute("QueryObjectiveCompleteAnimPlayingOrPending"));
        query.SetArgument<bool*>(&answer);
        return m_objective->HandleMessage(query);
    }

    KyLevelHudObjectiveComponent* m_objective = nullptr;
};
}  // namespace

TEST_F(LevelHudObjectiveTest, CountdownShowsSecondsWithTwoDecimalsUpTo99_99)
{
    ASSERT_NE(m_objective->GetPanel(), nullptr);
    KyLevelHudObjectiveComponent::Display display;
    // Times past the two digits stop at 99.99 and negative ones at zero. Below ten seconds the
    // leading digit is hidden, but the zero before the dot stays.
    const struct
    {
        float seconds;
        const char* shown;
    } cases[] = {{2.5f, "-2.50"}, {123.4f, "99.99"}, {0.0f, "-0.00"}, {12.34f, "12.34"}, {-4.0f, "-0.00"}};
    for (const auto& c : cases)
    {
        display.timeLeft = c.seconds;
        m_objective->ShowDisplay(display, true);
        EXPECT_EQ(Digits(), c.shown) << c.seconds;
    }
    // The time left is still -4 from the last case, so it is the missing timer alone that hides
    // the digits.
    display.hasTimer = false;
    m_objective->ShowDisplay(display, true);
    EXPECT_EQ(Digits(), "--.--") << "no time limit";
}

// The completion markers: the one of the count of objectives done shows on
// the current objective's panel, none while the HUD is asked to hide it.
TEST_F(LevelHudObjectiveTest, TheMarkerOfTheObjectivesDoneShowsAlone)
{
    ASSERT_NE(m_objective->GetPanel(), nullptr);
    // One character for each marker in order, so "010" means that only marker1 shows.
    const auto shownMarkers = [this] {
        std::string shown;
        for (const char* name : {"marker0", "marker1", "marker2"})
        {
            const KyMovieClipRef marker = m_objective->GetPanel()->GetChildByName(name);
            EXPECT_TRUE(marker.IsValid()) << name;
            shown += marker.IsVisible() ? '1' : '0';
        }
        return shown;
    };
    // A count of 3 is past the last marker and shows none. The closing row repeats the first one
    // to check that a marker comes back after a panel that was not current.
    const struct
    {
        uint32_t done;
        bool current;
        const char* shown;
    } cases[] = {{0, true, "100"}, {1, true, "010"}, {2, true, "001"}, {3, true, "000"},
                 {1, false, "000"}, {0, true, "100"}};
    KyLevelHudObjectiveComponent::Display display;
    for (const auto& c : cases)
    {
        KyEntityMessage done(KyHash::Compute("InformNumCompleteObjectives"));
        done.SetArgument<uint32_t>(c.done);
        m_objective->HandleMessage(done);
        m_objective->ShowDisplay(display, c.current);
        EXPECT_EQ(shownMarkers(), c.shown) << c.done << (c.current ? " current" : " not current");
    }
    // The last count was 0 on a current panel, which would read "100" without this request.
    Tell("RequestHideObjectiveHud");
    m_objective->ShowDisplay(display, true);
    EXPECT_EQ(shownMarkers(), "000") << "hidden";
}

// The bar's row of objective icons reads on its own: the done ones filled,
// the one after them with a small fill while its objective waits to begin and
// the running fill from its begin to its end ("activebonus" past the
// extraction's icon), and empty again once it ends or goes.
TEST_F(LevelHudObjectiveTest, TheIconAfterTheDoneOnesShowsItsObjectivesStage)
{
    // Icons are numbered from 0, so with N objectives done the running one is icon N. The frame's
    // label is compared instead of its number.
    const auto icon = [this](int32_t index) {
        KyStringFixed<64> label;
        BarChild("objectiveicons").GetChild(("obj" + std::to_string(index)).c_str()).GetCurrentFrameLabel(label);
        return std::string(label.CStr());
    };
    const auto count = [this](const char* name, uint32_t value) {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        Send(message);
    };
    // With a count of 2, icons 0 and 1 belong to the objectives before the extraction and icon 2
    // is the first to use "activebonus".
    count("InformNumObjectivesBeforeExtractEnabled", 2);  // the second icon opens the extraction
    EXPECT_EQ(icon(0), "active") << "begun as the fixture starts";
    EXPECT_EQ(icon(1), "idle");
    // Ending alone does not fill the icon: it goes empty and turns "complete" only when the new
    // count arrives.
    End(2, false);
    EXPECT_EQ(icon(0), "idle");
    count("InformNumCompleteObjectives", 1);
    EXPECT_EQ(icon(0), "complete");
    Tell("InformObjectiveCreated");
    EXPECT_EQ(icon(1), "prep");
    Tell("InformBeginObjective");
    EXPECT_EQ(icon(1), "active");
    EXPECT_EQ(icon(2), "idle");
    // The count stays at 1 after a failure, so icon 1 remains the one after those done.
    End(3, true);
    EXPECT_EQ(icon(1), "idle") << "failed: the next objective takes the same icon";
    count("InformNumCompleteObjectives", 2);
    Tell("InformObjectiveCreated");
    Tell("InformBeginObjective");
    EXPECT_EQ(icon(2), "activebonus") << "past the extraction's icon";
    // The objective stays running while the done count arrives.
    count("InformNumCompleteObjectives", 2);
    EXPECT_EQ(icon(2), "activebonus");
    Tell("InformDestroyCurrentObjective");
    EXPECT_EQ(icon(2), "idle");
}

// A counter panel's row holds one slot for each thing to do and fills one
// for each done (a pick-ups objective of 5 with 3 picked up).
TEST_F(LevelHudObjectiveTest, CounterPanelsFillTheirSlots)
{
    KyLevelHudObjectiveComponent::Display display;
    // The style picks the counter panel: 2 the pick-ups, 3 the kills, 4 the cages.
    display.hudStyle = 2;
    display.pickupTotal = 5;
    display.pickupDone = 3;
    m_objective->ShowDisplay(display, true);
    KyMovieClipObject* pickups = m_objective->GetPickupsPanel();
    ASSERT_NE(pickups, nullptr);
    EXPECT_TRUE(pickups->IsVisible());
    // The meter's frame is the number of slots it offers, here 5. Within it a slot on frame 2 is
    // filled and one on frame 1 is empty.
    EXPECT_EQ(pickups->GetChildByName("meter").GetCurrentFrame(), 5);
    for (int32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(pickups->GetChildByPath(("meter.o" + std::to_string(i)).c_str()).GetCurrentFrame(), i <= 3 ? 2 : 1)
            << i;
    for (int32_t i = 6; i <= 10; ++i)
        EXPECT_FALSE(pickups->GetChildByPath(("meter.o" + std::to_string(i)).c_str()).IsVisible())
            << "no slot past the count: " << i;
    // More to do than the row's ten slots: they fill in proportion.
    display.hudStyle = 3;
    // 12 of 40 over ten slots is 10 * 12 / 40 = 3 filled ones, and all ten stay visible.
    display.killTotal = 40;
    display.killDone = 12;
    m_objective->ShowDisplay(display, true);
    KyMovieClipObject* kills = m_objective->GetKillPanel();
    for (int32_t i = 1; i <= 10; ++i)
    {
        const KyMovieClipRef slot = kills->GetChildByPath(("meter.o" + std::to_string(i)).c_str());
        EXPECT_TRUE(slot.IsVisible()) << i;
        EXPECT_EQ(slot.GetCurrentFrame(), i <= 3 ? 2 : 1) << i;
    }
    EXPECT_FALSE(m_objective->GetCagesPanel()->IsVisible());
    display.hudStyle = 4;  // cages read the same pair of counters
    m_objective->ShowDisplay(display, true);
    EXPECT_TRUE(m_objective->GetCagesPanel()->IsVisible());
    EXPECT_FALSE(pickups->IsVisible());
    // The panel runs backwards: full progress is frame 1 and no progress the last frame but one.
    display.progress = 1.0f;
    m_objective->ShowDisplay(display, true);
    EXPECT_EQ(m_objective->GetPanel()->GetCurrentFrame(), 1) << "done";
    display.progress = 0.0f;
    m_objective->ShowDisplay(display, true);
    EXPECT_EQ(m_objective->GetPanel()->GetCurrentFrame(), m_objective->GetPanel()->GetFrameCount() - 1);
}

TEST_F(LevelHudObjectiveTest, SuccessPlaysTheCompleteAnimationTwoSecondsLater)
{
    End(2, true);
    EXPECT_FALSE(m_objective->IsPanelShown());
    // Starts as false and is used again below, so each check sees a value that the query really
    // wrote.
    bool answer = false;
    EXPECT_EQ(Pending(answer), 1);
    EXPECT_TRUE(answer) << "pending";
    // One message is sent twice with different times: after 1.0 second the two-second wait is
    // still on, after 1.0 + 1.5 = 2.5 it is over.
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument(1.0f);
    tick.SetResult(false);
    m_objective->HandleMessage(tick);
    EXPECT_TRUE(m_objective->GetLastSound()[0] == 0) << "not yet";
    tick.SetArgument(1.5f);
    m_objective->HandleMessage(tick);
    // The wait ends at exactly 0 and does not keep the half second it overran.
    EXPECT_EQ(m_objective->GetCompleteDelay(), 0.0f);
    EXPECT_STREQ(m_objective->GetLastSound(), "sb_objective_complete");
    EXPECT_TRUE(m_objective->GetPanel()->GetChildByName("complete").IsVisible());
    EXPECT_EQ(Pending(answer), 1);
    EXPECT_TRUE(answer) << "playing";
    // Moved by hand to frame 0, the clip no longer counts as playing, and the query must then
    // write false over the earlier true.
    m_objective->GetPanel()->GetChildByName("complete").GotoFrame(0, true);
    EXPECT_EQ(Pending(answer), 0);
    EXPECT_FALSE(answer);
}

TEST_F(LevelHudObjectiveTest, AFailureWithoutItsAnimationStillSounds)
{
    // A failure has no wait: its sound is there without a tick, even with the animation turned
    // off.
    End(3, false);
    EXPECT_STREQ(m_objective->GetLastSound(), "sb_objective_fail");
    EXPECT_FALSE(m_objective->GetPanel()->GetChildByName("fail").IsVisible());
    // A new objective begins so that the next end has one to act on. The last sound still being
    // the failure's shows that the success played none.
    Tell("InformBeginObjective");
    End(2, false);
    EXPECT_EQ(m_objective->GetCompleteDelay(), 0.0f) << "a success without the animation plays nothing";
    EXPECT_STREQ(m_objective->GetLastSound(), "sb_objective_fail");
}

TEST_F(LevelHudObjectiveTest, ABossPreviewSilencesTheIncomingBossBannerUntilAMiniboss)
{
    KyLevelModifier modifier;
    modifier.statId = KyHash::Compute("enablebosspreview");
    modifier.amountValue.i = 1;
    // The message holds a pointer to modifier, so changing statId further down is enough to send a
    // different modifier with the same message.
    KyEntityMessage apply(KyHash::Compute("ApplyLevelModifier"));
    apply.SetArgument<const KyLevelModifier*>(&modifier);
    apply.SetResult(true);
    m_objective->HandleMessage(apply);
    Tell("ShowIncomingBoss");
    ASSERT_NE(m_objective->GetIncomingBossClip(), nullptr);
    // The clip exists but stays hidden: the preview stops the banner from showing, not from being
    // made.
    EXPECT_FALSE(m_objective->GetIncomingBossClip()->IsVisible());
    modifier.statId = KyHash::Compute("enableminiboss");
    m_objective->HandleMessage(apply);
    Tell("ShowIncomingBoss");
    ASSERT_NE(m_objective->GetIncomingBossClip(), nullptr) << "made again";
    EXPECT_TRUE(m_objective->GetIncomingBossClip()->IsVisible());
}

TEST(LevelHudObjectiveNeedle, TheNeedleTurnsClockwiseFromUp)
{
    // Screen y grows downwards, so (0, -1) is up and gives frame 1. With 100 frames a quarter turn
    // is 25 of them: right 26, down 51, left 76. The last case lies just short of a full turn and
    // must give 100, neither 101 nor a jump back to 1.
    const struct
    {
        float dx;
        float dy;
        uint16_t frame;
    } cases[] = {{0.0f, -1.0f, 1}, {1.0f, 0.0f, 26}, {0.0f, 1.0f, 51}, {-1.0f, 0.0f, 76}, {-1.0f, -1000.0f, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(KyLevelHudObjectiveComponent::NeedleFrame(c.dx, c.dy, 100), c.frame) << c.dx << ", " << c.dy;
}
