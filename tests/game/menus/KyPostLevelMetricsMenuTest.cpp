// The metrics screen through the real menu and its panels on the shipped
// cards: the mission time, which users fill which panels, the skip flag,
// accepts from 1 s, play mode 1, the host's 47, and a panel's bars, best
// stars, bonus-wave and headquarters variants, defence rows and total, and
// the dictionary formats it accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyArmoryUtils.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelMetricsMenuItem.h"
#include "game/online/KyBuildMode.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
using MetricsPanel = KyPostLevelMetricsMenuItem;

// Copies the float's bits into one word of the mixed integer and float record. Taking the array by
// reference fixes its length at 14 words.
void SetFloat(uint32_t (&words)[14], int32_t index, float value) { std::memcpy(&words[index], &value, 4); }
// The index counts 32-bit words, so grade 1 lies in bytes 4 to 7. The flags from byte 100 on are
// single bytes, which the tests set directly.
void SetGrade(uint8_t (&bytes)[112], int32_t index, uint32_t value) { std::memcpy(bytes + 4 * index, &value, 4); }

// Each test fills m_results, enters the menu through the manager, then drives its clock with Run.
// The panel tests skip the menu's run and feed records to a panel of their own.
class KyPostLevelMetricsMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", KyPostLevelMetricsMenu::kAnimFile);
        // The shipped multipliers of the numbers over the characters: the
        // screen's damage figures stay in health points whatever they are.
        KyArmoryUtils::SetDuvevVisibleMultiplier(150.0f);
        KyArmoryUtils::SetEnemyVisibleMultiplier(15.0f);
        // The menu gets a pointer into this object, so it is made before the menu and released
        // only after the menu is unregistered.
        m_users = std::make_unique<KyProfileTestUsers>(4);
        m_menu = new KyPostLevelMetricsMenu(&m_users->m_users, nullptr);
        ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(KyPostLevelMetricsMenu::kMenuName, m_menu, 0));
        // The callback takes no captures, so the fixture itself travels as the self argument.
        // Counting the calls lets a test tell one exit from a repeated one.
        m_menu->GetDoneEvent().Add([](void* self) { ++static_cast<KyPostLevelMetricsMenuTest*>(self)->m_exits; },
                                   this);
        // The menu fetches its results through this callback, so a test has to change m_results
        // before it enters the menu.
        m_menu->SetFillStats(this, [](void* self, KyPostLevelMetricsResults& out) {
            out = static_cast<KyPostLevelMetricsMenuTest*>(self)->m_results;
        });
        // One record for each of the four users; a test lowers this to leave users without one.
        m_results.recordCount = 4;
    }
    void TearDown() override
    {
        // The play mode and the multipliers are global, so they are put back here to keep one
        // test's values out of the next.
        KyBuildMode::Set(0);
        KyMenuManager::GetInstance()->UnRegisterMenu(KyPostLevelMetricsMenu::kMenuName);
        // This tick runs after the unregistration and before the users go, while the pointer the
        // menu was given still points at live data.
        KyMenuManager::GetInstance()->Tick(0.0f);
        m_users.reset();
        KyArmoryUtils::SetDuvevVisibleMultiplier(1.0f);
        KyArmoryUtils::SetEnemyVisibleMultiplier(1.0f);
        KyGlyphDataFixture::TearDown();
    }
    void Enter()
    {
        KyMenuManager::GetInstance()->PushMenu(KyPostLevelMetricsMenu::kMenuName);
        // The ticks last zero seconds, so reaching the run state uses up none of the time that the
        // one and two second tests measure. The loop gives up after four ticks, which is why tests
        // check the state afterwards.
        for (int i = 0; i < 4 && m_menu->GetState() != KyPostLevelMetricsMenu::kRunState; ++i)
            KyMenuManager::GetInstance()->Tick(0.0f);
    }
    void Run(float seconds, float step = 0.25f)
    {
        // Ticks the menu directly, not the manager. The small margin stops a rounding error in the
        // summed time from adding a tick: 0.5 s in steps of 0.25 s gives exactly two.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            m_menu->Tick(step);
    }
    // Rebuilds the time as text from the frames of six digit clips.
    static std::string ShownTime(KyMovieClipObject* clip)
    {
        std::string text;
        // The names are one unit off from what they show here: the day digits hold the hours, the
        // hour digits the minutes and the last pair the seconds.
        const char* names[] = {"daytens", "dayones", "hourtens", "hourones", "tens", "ones"};
        for (int i = 0; i < 6; ++i)
        {
            if (i == 2 || i == 4)
                text += ':';
            // Frames 1 to 9 show their own digit and frame 10 stands for 0, hence the remainder.
            text += char('0' + clip->GetChildByPath(names[i]).GetCurrentFrame() % 10);
        }
        return text;
    }

    std::unique_ptr<KyProfileTestUsers> m_users;
    KyPostLevelMetricsMenu* m_menu = nullptr;
    KyPostLevelMetricsResults m_results;
    int32_t m_exits = 0;
};

TEST_F(KyPostLevelMetricsMenuTest, ThePlayingUsersFillThePanelsInOrderAtTheirOwnPlaces)
{
    // Without a platform user, user 1 does not count as playing, so users 0, 2 and 3 move up into
    // the first three panels.
    m_users->User(1)->SetPlatformUser(nullptr);
    // 3725 s is 1 x 3600 + 2 x 60 + 5, shown as 01:02:05.
    m_results.missionTime = 3725;
    Enter();
    ASSERT_EQ(m_menu->GetState(), KyPostLevelMetricsMenu::kRunState);
    KyMovieClipObject* header = m_menu->GetResultsItem()->GetClip();
    ASSERT_NE(header, nullptr) << "ui.playersetup.postgameb ships";
    EXPECT_EQ(ShownTime(header), "01:02:05");
    // Indexed by panel, with the user as the value; -1 is a panel that exists but is hidden and
    // has no user.
    const int32_t expected[] = {0, 2, 3, -1};
    for (int32_t i = 0; i < 4; ++i)
    {
        MetricsPanel* panel = m_menu->GetPanel(i);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetUser(), expected[i]) << "panel " << i;
        EXPECT_EQ(panel->IsVisible(), expected[i] >= 0) << "panel " << i;
        if (expected[i] < 0)
            continue;
        float place[3] = {};
        // The place is looked up by user, not by panel: panel 1 stands where user 2 belongs.
        KyGameMenuUtils::GetPlayerSetupClipPosition(expected[i], place);
        EXPECT_FLOAT_EQ(panel->GetPosition().x, place[0]) << "panel " << i << " stands at its user's place";
    }
}

// The header's title says how the level ended: a lost level's "Level
// failed" in red, a won one's "Level complete" in green, on its anchor.
TEST_F(KyPostLevelMetricsMenuTest, TheHeaderSaysWhetherTheLevelFailed)
{
    m_results.levelFailed = true;
    Enter();
    ASSERT_EQ(m_menu->GetState(), KyPostLevelMetricsMenu::kRunState);
    const KyScreenFontRenderDelegate* outcome = m_menu->GetOutcomeText();
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->GetOwnerClip(), m_menu->GetResultsItem()->GetClip()->GetChildByPath("totalresults").GetClip());
    EXPECT_EQ(outcome->GetTextKey(), KyHash("ksiPostGameLevelFailed"));
    // The colour has red in its highest byte, then green and blue.
    EXPECT_EQ(outcome->GetColor(), 0xFF4C4CFFu);
}

TEST_F(KyPostLevelMetricsMenuTest, TheHeaderOfAWonLevelSaysItIsComplete)
{
    // The results keep their default outcome here, so this also checks that a level counts as won
    // unless it is marked as failed.
    Enter();
    ASSERT_EQ(m_menu->GetState(), KyPostLevelMetricsMenu::kRunState);
    const KyScreenFontRenderDelegate* outcome = m_menu->GetOutcomeText();
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->GetTextKey(), KyHash("ksiPostGameLevelComplete"));
    EXPECT_EQ(outcome->GetColor(), 0x5CE65CFFu);
}

// The panels are bounded by both lists: the per-user records and the four
// panels. Users whose index has no record get no panel.
TEST_F(KyPostLevelMetricsMenuTest, OnlyUsersWithARecordGetAPanel)
{
    m_results.recordCount = 2;  // four users play
    Enter();
    ASSERT_EQ(m_menu->GetState(), KyPostLevelMetricsMenu::kRunState);
    const int32_t expected[] = {0, 1, -1, -1};
    for (int32_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(m_menu->GetPanel(i), nullptr);
        EXPECT_EQ(m_menu->GetPanel(i)->GetUser(), expected[i]) << "panel " << i;
    }
}

TEST_F(KyPostLevelMetricsMenuTest, AcceptsCountFromOneSecondAndEveryoneReadyLeaves)
{
    Enter();
    Run(0.5f);
    EXPECT_FALSE(m_menu->OnAcceptSelection(0)) << "refused during the first second";
    // Two more quarter-second steps bring the clock to exactly 1.0, so the limit itself already
    // accepts.
    Run(0.5f);
    for (int32_t user = 0; user < 4; ++user)
        EXPECT_TRUE(m_menu->OnAcceptSelection(user));
    Run(1.0f);
    EXPECT_EQ(m_exits, 1) << "without a loading screen the host leaves at once";
    // A further second shows that the exit event is not raised again.
    Run(1.0f);
    EXPECT_EQ(m_exits, 1);
    EXPECT_FALSE(m_menu->OnAcceptSelection(0)) << "refused outside the run state";
}

TEST_F(KyPostLevelMetricsMenuTest, TheSkipFlagLeavesStraightAfterLoading)
{
    m_menu->SetSkipToExit(true);
    // Enter is not used because it stops ticking at the run state; here all four ticks are wanted
    // whichever state the menu is in.
    KyMenuManager::GetInstance()->PushMenu(KyPostLevelMetricsMenu::kMenuName);
    for (int i = 0; i < 4; ++i)
        KyMenuManager::GetInstance()->Tick(0.0f);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(m_menu->GetPanel(0), nullptr) << "no panels were shown";
}

TEST_F(KyPostLevelMetricsMenuTest, InPlayModeOneEveryPlayingUserIsReadiedTwoSecondsIn)
{
    KyBuildMode::Set(1);
    Enter();
    // Seven steps stop one short of the limit; the eighth, below, reaches 2.0 s.
    Run(1.75f);
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 0);
    Run(0.25f);
    for (int32_t user = 0; user < 4; ++user)
        EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(user), 1) << user;
}

TEST_F(KyPostLevelMetricsMenuTest, OnlyTheHostsLeaveMessageMovesAPeer)
{
    Enter();
    // Byte 2 carries the message's size and byte 3 its kind.
    uint8_t message[KyPostLevelMetricsMenu::kLeaveSize] = {0, 0, KyPostLevelMetricsMenu::kLeaveSize,
                                                           KyPostLevelMetricsMenu::kMsgLeave, 0};
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host(&sent, 1, false, true), peer(&sent, 2, false, false);
    EXPECT_FALSE(m_menu->OnLeaveMessage(message, &host, nullptr)) << "the host ignores it";
    // The local side was the host until now; from here on it is a peer, and the sender decides
    // whether the message counts.
    m_users->m_users.m_host = false;
    m_menu->OnLeaveMessage(message, &peer, nullptr);
    Run(0.5f);
    EXPECT_EQ(m_exits, 0);
    m_menu->OnLeaveMessage(message, &host, nullptr);
    Run(0.5f);
    EXPECT_EQ(m_exits, 1) << "the peer leaves without its own timer";
}

TEST_F(KyPostLevelMetricsMenuTest, BarsAreClampedAndTheBonusWaveTakesTheThirdPlace)
{
    KySmartPointer<MetricsPanel> panel = new MetricsPanel(&m_users->m_users);
    KyMovieClipObject* card = panel->GetCard()->GetClip();
    ASSERT_NE(card, nullptr) << "ui.metrics.card ships";
    // Grades are 32-bit words from word 1 on. The best flags are bytes counted from 0: byte 100 +
    // i belongs to bar i + 1, and the bonus wave has its own group from byte 106.
    uint8_t record[112] = {};
    SetGrade(record, 1, 0);
    SetGrade(record, 2, 150);
    SetGrade(record, 3, 42);
    // Byte 101 is the flag of the second bar, compare2.
    record[100 + 1] = 1;
    panel->SetComparison(record);
    EXPECT_EQ(card->GetChildByPath("compare1").GetCurrentFrame(), 1) << "0 or below shows frame 1";
    EXPECT_EQ(card->GetChildByPath("compare2").GetCurrentFrame(), 100) << "above 100 shows frame 100";
    EXPECT_EQ(card->GetChildByPath("compare3").GetCurrentFrame(), 42);
    EXPECT_TRUE(card->GetChildByPath("compare2").GetChild("best").IsVisible());
    EXPECT_FALSE(card->GetChildByPath("compare1").GetChild("best").IsVisible());
    EXPECT_FALSE(card->GetChildByPath("wave").IsVisible());

    panel->m_bonusWave = true;
    panel->RefreshLabels();
    // Byte 108 is the third place of the bonus-wave group. Byte 101 stays set, so the star leaving
    // compare2 proves that the other group is now read.
    record[100 + 6 + 2] = 1;
    panel->SetComparison(record);
    EXPECT_FALSE(card->GetChildByPath("compare3").IsVisible());
    EXPECT_TRUE(card->GetChildByPath("wave").IsVisible());
    EXPECT_EQ(card->GetChildByPath("wave").GetCurrentFrame(), 42);
    EXPECT_STREQ(panel->GetLabelKey(2), "ksiBonusWaveHeader");
    EXPECT_FALSE(card->GetChildByPath("compare2").GetChild("best").IsVisible()) << "the bonus-wave flag group";

    panel->m_bonusWave = false;
    panel->m_hqMission = true;
    panel->RefreshLabels();
    EXPECT_STREQ(panel->GetLabelKey(0), "ksiTotalKillsHq");
    EXPECT_STREQ(panel->GetLabelKey(1), "ksiDmgToBoss");
    // The panel belongs to no menu here, so the test destroys it itself.
    panel->Destroy();
}

TEST_F(KyPostLevelMetricsMenuTest, DefenceRowsFollowTheFiguresAndTheTotalSumsThem)
{
    KySmartPointer<MetricsPanel> panel = new MetricsPanel(&m_users->m_users);
    // All figures start at zero, which has to give no rows and an empty total.
    uint32_t words[14] = {};
    panel->SetDefenseStats(words);
    EXPECT_EQ(panel->GetSummaryCount(), 0);
    EXPECT_STREQ(panel->GetTotalText(), "") << "no defence figure: no total";
    EXPECT_FALSE(panel->GetCard()->GetClip()->GetChildByPath("summ0").IsVisible());

    // Word 1 is an integer, the kills; the words set below hold floats.
    words[1] = 17;
    SetFloat(words, 3, 1234.4f);
    SetFloat(words, 4, 100.0f);
    // Word 5 is the boss damage. It stays out of sight until the panel is switched to a
    // headquarters mission.
    SetFloat(words, 5, 77.0f);
    SetFloat(words, 7, 20.0f);
    SetFloat(words, 8, 2.7f);
    SetFloat(words, 10, 5.9f);
    SetFloat(words, 11, 1.5f);
    panel->SetDefenseStats(words);
    ASSERT_EQ(panel->GetSummaryCount(), 3);
    EXPECT_STREQ(panel->GetSummaryRow(0).icon, "lifesteal");
    EXPECT_STREQ(panel->GetSummaryRow(0).number.CStr(), "5 / 1") << "life stolen is truncated";
    EXPECT_STREQ(panel->GetSummaryRow(1).icon, "resistance");
    EXPECT_STREQ(panel->GetSummaryRow(2).number.CStr(), "2") << "deflected damage is truncated";
    // The total is rounded while the rows are cut off: 20 + 2.7 + 5.9 = 28.6 shows as 29, and 123
    // fits 100 + 20 + 2.7 = 122.7.
    EXPECT_STREQ(panel->GetTotalText(), "29 / 123");
    EXPECT_TRUE(panel->GetCard()->GetClip()->GetChildByPath("summ2").IsVisible());
    EXPECT_FALSE(panel->GetCard()->GetClip()->GetChildByPath("summ3").IsVisible());
    EXPECT_STREQ(panel->GetComparisonText(0), "17") << "no dictionary here: the figure alone";
    EXPECT_STREQ(panel->GetComparisonText(1), "1234");
    // The figures are not set again: the refresh alone has to change the text from word 3 to word
    // 5, so the panel must keep what it was given.
    panel->m_hqMission = true;
    panel->RefreshLabels();
    EXPECT_STREQ(panel->GetComparisonText(1), "77") << "the boss damage on headquarters missions";
    panel->Destroy();
}

TEST_F(KyPostLevelMetricsMenuTest, ADictionaryTextWithTheWrongConversionsShowsTheFigureAlone)
{
    // A format is used only if it has exactly one conversion and that one fits the integer flag;
    // %% is plain text and does not count. The refused rows matter because %s would read the
    // number as a pointer, %n would write to memory, and a second %d would read an argument that
    // was not passed.
    const struct
    {
        const char* format;
        bool integer;
        // A double carries both kinds of figure; the integer flag tells which kind the format has
        // to take.
        double value;
        const char* shown;
    } rows[] = {{"Kills: %d", true, 5, "Kills: 5"},   {"%d%%", true, 5, "5%"},
                {"Damage %.0f", false, 12, "Damage 12"}, {"%s", true, 5, "5"},
                {"%d %d", true, 5, "5"},               {"%n", false, 3, "3"},
                {"%d", false, 3, "3"},                 {"no figure", true, 4, "4"}};
    for (const auto& row : rows)
        EXPECT_STREQ(MetricsPanel::FormatFigure(row.format, row.integer, row.value).CStr(), row.shown) << row.format;
}
}  // namespace
