// The mission synopsis through the real menu and its panels: accepts wait
// 4 s and the continue buttons show on the tick that crosses it, play mode 1
// readies everybody 6 s into the run, the host's 120 alone moves a peer, the
// playlist of each mode, and the panels' times, per-level rows and total.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyArmoryUtils.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyEndStoryMenu.h"
#include "game/menus/KyEndStoryUserMenuItem.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/online/KyBuildMode.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"
#include "engine/input/KyInputDispatcher.h"

namespace
{
class KyMissionSynopsisMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", KyMissionSynopsisMenu::kAnimFile);
        // The shipped multipliers of the numbers over the characters: the
        // screen's damage figures stay in health points whatever they are.
        KyArmoryUtils::SetDuvevVisibleMultiplier(150.0f);
        KyArmoryUtils::SetEnemyVisibleMultiplier(15.0f);
        m_users = std::make_unique<KyProfileTestUsers>(2);
        m_menu = new KyMissionSynopsisMenu(&m_users->m_users, nullptr);
        ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(KyMissionSynopsisMenu::kMenuName, m_menu, 0));
        m_menu->GetDoneEvent().Add([](void* self) { ++static_cast<KyMissionSynopsisMenuTest*>(self)->m_exits; },
                                   this);
    }
    void TearDown() override
    {
        KyBuildMode::Set(0);
        KyMenuManager::GetInstance()->UnRegisterMenu(KyMissionSynopsisMenu::kMenuName);
        KyMenuManager::GetInstance()->Tick(0.0f);
        m_users.reset();
        KyArmoryUtils::SetDuvevVisibleMultiplier(1.0f);
        KyArmoryUtils::SetEnemyVisibleMultiplier(1.0f);
        KyGlyphDataFixture::TearDown();
    }
    // Pushes the menu and runs it into its run state.
    void Enter(int32_t mode)
    {
        m_menu->SetMode(mode);
        KyMenuManager::GetInstance()->PushMenu(KyMissionSynopsisMenu::kMenuName);
        for (int i = 0; i < 4 && m_menu->GetState() != KyMissionSynopsisMenu::kRunState; ++i)
            KyMenuManager::GetInstance()->Tick(0.0f);
        ASSERT_EQ(m_menu->GetState(), KyMissionSynopsisMenu::kRunState);
    }
    // Steps of a quarter second add up exactly.
    void Run(float seconds, float step = 0.25f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            m_menu->Tick(step);
    }
    // The time shown on a clip's six digit clips, as "hh:mm:ss".
    static std::string ShownTime(KyMovieClipObject* clip)
    {
        std::string text;
        const char* names[] = {"daytens", "dayones", "hourtens", "hourones", "tens", "ones"};
        for (int i = 0; i < 6; ++i)
        {
            if (i == 2 || i == 4)
                text += ':';
            text += char('0' + clip->GetChildByPath(names[i]).GetCurrentFrame() % 10);
        }
        return text;
    }

    std::unique_ptr<KyProfileTestUsers> m_users;
    KyMissionSynopsisMenu* m_menu = nullptr;
    int32_t m_exits = 0;
};

TEST_F(KyMissionSynopsisMenuTest, AcceptsWaitFourSecondsAndTheContinueButtonsShowOnTheTickThatCrossesThem)
{
    Enter(1);
    KySynopsisUserMenuItem* panel = m_menu->GetPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetUser(), 0);
    EXPECT_EQ(m_menu->GetPanel(2)->GetUser(), -1) << "a slot without a playing user shows nobody";
    Run(3.75f);
    EXPECT_FALSE(panel->IsReadyButtonShown());
    ASSERT_NE(panel->GetContinueKey(), nullptr);
    EXPECT_FALSE(panel->GetContinueKey()->IsVisible()) << "the key's glyph comes with the button";
    EXPECT_FALSE(m_menu->OnAcceptSelection(0)) << "refused before 4 s";
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 0);
    m_menu->Tick(0.25f);
    EXPECT_TRUE(panel->IsReadyButtonShown()) << "shown on the tick that crosses 4 s";
    EXPECT_TRUE(panel->GetContinueKey()->IsVisible()) << "the glyph of the key that continues beside it";
    EXPECT_FALSE(m_menu->GetPanel(1)->IsReady());
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_TRUE(panel->IsReady());
    EXPECT_FALSE(panel->GetContinueKey()->IsVisible()) << "a ready user has no key left to press";
    EXPECT_TRUE(m_menu->GetPanel(1)->GetContinueKey()->IsVisible());
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 1);
    EXPECT_EQ(m_exits, 0) << "the second user is not ready yet";
    EXPECT_TRUE(m_menu->GetPanel(1)->Accept()) << "the continue button accepts for its own user";
    Run(1.0f);
    EXPECT_EQ(m_exits, 1) << "everybody ready: without a loading screen the host leaves at once";
    Run(1.0f);
    EXPECT_EQ(m_exits, 1) << "the listeners are called once per pass";
}

TEST_F(KyMissionSynopsisMenuTest, WithNobodyPlayingTheScreenIsLeftOnceItWouldTakeAccepts)
{
    m_users->User(0)->SetPlatformUser(nullptr);
    m_users->User(1)->SetPlatformUser(nullptr);
    Enter(1);
    Run(3.75f);
    EXPECT_EQ(m_exits, 0);
    Run(1.0f);
    EXPECT_EQ(m_exits, 1);
}

TEST_F(KyMissionSynopsisMenuTest, InPlayModeOneEveryPlayingUserIsReadiedSixSecondsIntoTheRun)
{
    KyBuildMode::Set(1);
    Enter(0);
    Run(5.75f);
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 0);
    Run(0.25f);
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(0), 1);
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(1), 1);
    EXPECT_EQ(m_menu->GetReadyTimer()->GetReadyFlag(2), 0);
}

TEST_F(KyMissionSynopsisMenuTest, OnlyTheHostsTransitionMessageMovesAPeer)
{
    Enter(2);
    uint8_t message[KyMissionSynopsisMenu::kTransitionSize] = {0, 0, KyMissionSynopsisMenu::kTransitionSize,
                                                               KyMissionSynopsisMenu::kMsgTransition, 0};
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host(&sent, 1, false, true), peer(&sent, 2, false, false);
    EXPECT_FALSE(m_menu->OnTransitionMessage(message, &host, nullptr)) << "the host ignores it";
    m_users->m_users.m_host = false;
    EXPECT_TRUE(m_menu->OnTransitionMessage(message, &peer, nullptr));
    Run(0.5f);
    EXPECT_EQ(m_exits, 0) << "a peer that is not the host is not followed";
    EXPECT_TRUE(m_menu->OnTransitionMessage(message, &host, nullptr));
    Run(0.5f);
    EXPECT_EQ(m_exits, 1) << "the host's message moves the peer without its own timer";
}

TEST_F(KyMissionSynopsisMenuTest, EachModePlaysItsPlaylist)
{
    const struct
    {
        int32_t mode;
        const char* playlist;
    } rows[] = {{0, "completemission"}, {1, "fail"}, {2, "quitmissionstats"}, {3, ""}, {-1, ""}};
    for (const auto& row : rows)
        EXPECT_STREQ(KyMissionSynopsisMenu::PlaylistOf(row.mode), row.playlist) << row.mode;
}

// The title says how the mission ended: a mission that ended on a lost
// level says it failed, in red; a completed one keeps its title in white.
void ExpectTheTitle(const KyMissionSynopsisMenu& menu, const char* key, uint32_t colour)
{
    const KyScreenFontRenderDelegate* title = menu.GetTitleText();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetTextKey(), KyHash(key));
    EXPECT_EQ(title->GetColor(), colour);
}

TEST_F(KyMissionSynopsisMenuTest, AFailedMissionsTitleSaysItFailedInRed)
{
    Enter(1);
    ExpectTheTitle(*m_menu, "ksiTotalResultsMissionFailed", 0xFF4C4CFFu);
}

TEST_F(KyMissionSynopsisMenuTest, ACompletedMissionsTitleStaysTheMissionsResults)
{
    Enter(0);
    ExpectTheTitle(*m_menu, "ksiTotalResultsMission", 0xFFFFFFFFu);
}

// A best of nothing earns no star: a figure flagged best but 0 leaves its
// badge off (the score's too), one above 0 shows it.
TEST_F(KyMissionSynopsisMenuTest, ABestOfNothingHasNoStar)
{
    KySmartPointer<KySynopsisUserMenuItem> panel = new KySynopsisUserMenuItem(&m_users->m_users);
    KyMovieClipObject* card = panel->GetCard()->GetClip();
    ASSERT_NE(card, nullptr);
    KyMissionStats stats;
    stats.kills = 4;
    KySynopsisRecordFlags flags;
    for (uint8_t& best : flags.best)
        best = 1;
    panel->SetStats(stats, flags);
    EXPECT_TRUE(card->GetChildByPath("bestkills").IsVisible()) << "4 kills, a best";
    for (const char* none : {"bestobj", "bestloot", "bestmoney", "bestdmg", "score.best"})
        EXPECT_FALSE(card->GetChildByPath(none).IsVisible()) << none << ": a best of nothing";
    panel->Destroy();
}

TEST_F(KyMissionSynopsisMenuTest, EachCardShowsItsUsersTimeAndTimesStopAtTheLargestShown)
{
    const int64_t times[] = {100, 3725};
    for (int32_t i = 0; i < 2; ++i)
    {
        KySynopsisEntry entry;
        entry.stats.totalLevelTime = times[i];
        m_menu->SetUserEntry(i, entry, KySynopsisRecordFlags());
    }
    Enter(0);
    KyMovieClipObject* time = m_menu->GetCompletionTime()->GetClip();
    ASSERT_NE(time, nullptr) << "ui_playersetup.completiontime ships";
    EXPECT_EQ(ShownTime(time), "00:00:00") << "offline no user has a local network player";
    const char* shown[] = {"00:01:40", "01:02:05"};
    for (int32_t i = 0; i < 2; ++i)
    {
        KyMovieClipObject* card = m_menu->GetPanel(i)->GetCard()->GetClip();
        ASSERT_NE(card, nullptr) << "ui.synopsis.card ships";
        EXPECT_EQ(ShownTime(card), shown[i]);
    }
    const struct
    {
        int32_t seconds;
        const char* shown;
    } rows[] = {{0, "00:00:00"}, {3725, "01:02:05"}, {359998, "99:59:58"}, {359999, "99:59:59"},
                {500000, "99:59:59"}, {-5, "00:00:00"}};
    for (const auto& row : rows)
    {
        KySynopsisUserMenuItem::ShowTime(time, row.seconds);
        EXPECT_EQ(ShownTime(time), row.shown) << row.seconds;
    }
}

// Each figure line reads inside its column of the card: the label starts at
// its anchor and is drawn no wider than the room left before its value, which
// ends at its own anchor; a long value takes room from the label. The list of
// per-level rows clips to its box on the card, and a score of 0 is one digit.
TEST_F(KyMissionSynopsisMenuTest, EachFigureLineAndTheRowsListStayInsideTheCard)
{
    // The test font: 'A' 22, 'B' 20 and every other character 18 wide (9 at the lines' scale).
    ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    KySmartPointer<KySynopsisUserMenuItem> item = new KySynopsisUserMenuItem(&m_users->m_users);
    KySynopsisUserMenuItem& panel = *item;
    KyMovieClipObject* card = panel.GetCard()->GetClip();
    ASSERT_NE(card, nullptr);
    KyMissionStats stats;
    stats.damageDealt = 123456.0f;  // six digits: 54 wide
    stats.kills = 3;
    panel.SetStats(stats, KySynopsisRecordFlags());
    const char* lines[][2] = {{"ldmgtaken", "dmgtaken"},     {"ldeaths", "deaths"},   {"llootlost", "lootlost"},
                              {"lobjfailed", "objfailed"},   {"lmoneylost", "moneylost"},
                              {"ldmgdealt", "dmgdealt"},     {"lkills", "kills"},     {"llootgained", "lootgained"},
                              {"lobjcompleted", "objcompleted"}, {"lmoney", "money"}};
    for (int32_t i = 0; i < 10; ++i)
    {
        const float labelX = card->GetChildByPath(lines[i][0]).GetX();
        const float valueX = card->GetChildByPath(lines[i][1]).GetX();
        const float valueWidth = i == 5 ? 54.0f : 9.0f;
        EXPECT_GE(labelX, -140.0f) << lines[i][0] << ": the label starts inside the card";
        EXPECT_LE(valueX, 140.0f) << lines[i][1] << ": the value ends inside the card";
        EXPECT_LE(labelX + panel.GetLabelMaxWidth(i), valueX - valueWidth - 4.0f)
            << lines[i][0] << ": the label reaches its value";
        EXPECT_GT(panel.GetLabelMaxWidth(i), 40.0f) << lines[i][0] << ": the label keeps room to read";
    }
    EXPECT_LT(panel.GetLabelMaxWidth(5), panel.GetLabelMaxWidth(6)) << "a longer value leaves its label less room";

    // The rows' box is the card's "scrollbounds" area, inside the card.
    KyBounds2D inside;
    ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(KyMovieClipRef(card->GetClip(), card), inside));
    panel.UpdateTransform();
    const KyBounds2D box = panel.GetStatList()->GetViewBoundsWorld();
    EXPECT_GE(box.m_left, inside.m_left);
    EXPECT_LE(box.m_right, inside.m_right);
    EXPECT_GT(box.m_right - box.m_left, 200.0f) << "the rows are drawn across the card";
    const KyMovieClipRef score = card->GetChildByPath("score");
    EXPECT_TRUE(score.GetChild("ones").IsVisible());
    EXPECT_FALSE(score.GetChild("tens").IsVisible()) << "a score of 0 is one digit";
    stats.score = 10;
    panel.SetStats(stats, KySynopsisRecordFlags());
    EXPECT_TRUE(score.GetChild("tens").IsVisible());
    EXPECT_EQ(score.GetChild("tens").GetCurrentFrame(), 1) << "the tens show a 1";
    EXPECT_FALSE(score.GetChild("hundreds").IsVisible());
    panel.Destroy();
    KyMenuTestFonts::Release();
}

TEST_F(KyMissionSynopsisMenuTest, PanelRowsArePerLevelAndTheTotalSumsWhatTheModifiersNullified)
{
    KySmartPointer<KySynopsisUserMenuItem> item = new KySynopsisUserMenuItem(&m_users->m_users);
    KySynopsisUserMenuItem& panel = *item;
    KyMissionStats stats;
    stats.currency = 300;
    stats.rolls = 7;
    stats.digTime = 125.0f;
    panel.SetStats(stats, KySynopsisRecordFlags());
    ASSERT_EQ(panel.GetRowCount(), 7) << "no modifier rows";
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(panel.GetRow(i).value.CStr(), "0") << panel.GetRow(i).label.CStr() << ": no level ended";
    EXPECT_STREQ(panel.GetRow(6).value.CStr(), "00:00");
    EXPECT_STREQ(panel.GetTotalText(), "");

    stats.levelsCompleted = 2;
    stats.levelsFailed = 1;
    stats.damageTaken = 100.0f;
    stats.modifierDamageDefended = 20.0f;
    stats.modifierDamageDeflected = 2.7f;
    stats.standardLevelTime = 0;
    stats.damageDealt = 5000.0f;
    panel.SetStats(stats, KySynopsisRecordFlags());
    EXPECT_STREQ(panel.GetRow(0).value.CStr(), "3");
    EXPECT_STREQ(panel.GetRow(1).value.CStr(), "0") << "no standard time: no damage a minute";
    EXPECT_STREQ(panel.GetRow(2).value.CStr(), "100");
    EXPECT_STREQ(panel.GetRow(6).value.CStr(), "00:41");
    ASSERT_EQ(panel.GetRowCount(), 9);
    EXPECT_STREQ(panel.GetRow(7).label.CStr(), "ksiDamageDefended");
    EXPECT_STREQ(panel.GetRow(8).value.CStr(), "2") << "deflected damage is truncated";
    EXPECT_STREQ(panel.GetTotalText(), "23 / 123");

    stats.modifierDamageDeflected = 0.0f;
    panel.SetStats(stats, KySynopsisRecordFlags());
    EXPECT_STREQ(panel.GetTotalText(), "20 / 120");
    panel.Destroy();
}
}  // namespace

// The end-of-story screen beside the synopsis, on the same users and clips.
namespace
{
class KyEndStoryMenuTest : public KyMissionSynopsisMenuTest
{
protected:
    void SetUp() override
    {
        KyMissionSynopsisMenuTest::SetUp();
        m_story = new KyEndStoryMenu(&m_users->m_users, nullptr);
        ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(KyEndStoryMenu::kMenuName, m_story, 0));
        m_story->GetDoneEvent().Add([](void* self) { ++static_cast<KyEndStoryMenuTest*>(self)->m_storyExits; }, this);
        KyMenuManager::GetInstance()->PushMenu(KyEndStoryMenu::kMenuName);
        KyMenuManager::GetInstance()->Tick(0.0f);
    }
    void TearDown() override
    {
        KyMenuManager::GetInstance()->UnRegisterMenu(KyEndStoryMenu::kMenuName);
        KyMissionSynopsisMenuTest::TearDown();
    }
    void RunStory(float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.25f)
            m_story->Tick(0.25f);
    }

    KyEndStoryMenu* m_story = nullptr;
    int32_t m_storyExits = 0;
};

TEST_F(KyEndStoryMenuTest, AcceptsWaitFourSecondsThenEveryoneReadyLeavesTheStory)
{
    ASSERT_TRUE(m_story->IsActive());
    KyEndStoryUserMenuItem* first = m_story->GetPanelOfUser(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(m_story->GetPanelOfUser(1), nullptr);
    EXPECT_EQ(m_story->GetPanelOfUser(2), nullptr) << "only playing users get a panel";
    RunStory(3.75f);
    EXPECT_FALSE(m_story->OnAcceptSelection(0)) << "refused before 4 s";
    EXPECT_FALSE(first->IsReadyButtonShown());
    RunStory(0.25f);
    EXPECT_TRUE(first->IsReadyButtonShown());
    EXPECT_TRUE(m_story->OnAcceptSelection(0));
    EXPECT_TRUE(m_story->OnAcceptSelection(1));
    EXPECT_TRUE(first->IsReady());
    RunStory(0.5f);
    EXPECT_EQ(m_storyExits, 1) << "offline the host's own copy of 52 leaves at once";
}

TEST_F(KyEndStoryMenuTest, OnlyTheHostsLeaveMessageEndsTheStory)
{
    uint8_t message[KyEndStoryMenu::kLeaveSize] = {0, 0, KyEndStoryMenu::kLeaveSize, KyEndStoryMenu::kMsgLeave, 0};
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host(&sent, 1, false, true), peer(&sent, 2, false, false);
    m_story->OnLeaveMessage(message, &peer, nullptr);
    EXPECT_EQ(m_storyExits, 0);
    m_story->OnLeaveMessage(message, &host, nullptr);
    EXPECT_EQ(m_storyExits, 1);
}

TEST_F(KyEndStoryMenuTest, ProgressBarsAndNumbersFollowThePercentage)
{
    const struct
    {
        float percentage;
        uint16_t frame;
        const char* number;
    } rows[] = {{0.0f, 1, "0"}, {50.0f, 50, "50"}, {99.6f, 98, "100"}, {100.0f, 100, ""}, {250.0f, 100, ""}};
    KyEndStoryUserMenuItem* panel = m_story->GetPanelOfUser(0);
    ASSERT_NE(panel, nullptr);
    KyMovieClipObject* card = panel->GetCard()->GetClip();
    ASSERT_NE(card, nullptr) << "ui.endstory.card ships";
    for (const auto& row : rows)
    {
        EXPECT_EQ(KyEndStoryUserMenuItem::ProgressFrame(row.percentage), row.frame) << row.percentage;
        EXPECT_STREQ(KyEndStoryUserMenuItem::FormatPercent(row.percentage).CStr(), row.number) << row.percentage;
        KyEndStoryUserMenuItem::Figure figures[4];
        figures[2].percentage = row.percentage;
        panel->SetFigures(figures);
        EXPECT_EQ(card->GetChildByPath("cat3").GetCurrentFrame(), row.frame) << "hats, " << row.percentage;
        EXPECT_EQ(card->GetChildByPath("cat1").GetCurrentFrame(), 1);
    }
    EXPECT_FALSE(card->GetChildByPath("cat0").IsVisible());
    EXPECT_FALSE(card->GetChildByPath("cat5").IsVisible());
}

// Each panel carries its user's name-tag card (the player information item
// in its "nametag" mode), with the user's name, above the progress card:
// the tag's statistics band and setup button are not shown on this screen.
TEST_F(KyEndStoryMenuTest, EachPanelShowsItsUsersNameTagCardAboveTheProgressCard)
{
    for (int32_t user : {0, 1})
    {
        KyEndStoryUserMenuItem* panel = m_story->GetPanelOfUser(user);
        ASSERT_NE(panel, nullptr) << user;
        KyPlayerInfoMenuItem* tag = panel->GetPlayerPanel();
        ASSERT_NE(tag, nullptr) << user;
        EXPECT_EQ(tag->GetMode(), KyPlayerInfoMenuItem::kModeNameTag);
        EXPECT_EQ(tag->GetUserIndex(), user);
        KyMovieClipRef clip = tag->GetPanelClip();
        ASSERT_TRUE(clip.IsValid()) << "ui.playersetup ships";
        EXPECT_EQ(tag->GetImage()->GetClip()->GetCurrentFrame(), 18) << "the \"nametag\" frame";
        EXPECT_FALSE(clip.GetChild("statsbg").IsVisible());
        EXPECT_FALSE(clip.GetChild("setupbutton").IsVisible());
        Math::KyVector3 name, title;
        clip.GetChild("username").GetWorldPosition(name);
        panel->GetCard()->GetClip()->GetChildByPath("progress_title").GetWorldPosition(title);
        EXPECT_LT(name.y, title.y - 30.0f) << "the name stands above the progress card's title";
        char expected[256] = {};
        ASSERT_TRUE(m_users->m_users.GetUserName(m_users->m_users.GetGameUser(user), expected, sizeof(expected)));
        const char* shown = tag->GetName();
        EXPECT_EQ(std::string(shown != nullptr ? shown : ""), expected) << user;
    }
}
// A tap at the centre of a ready button's "button" (no menu camera: screen
// and menu points are the same), or well beside it.
KyInputEvent TapOn(const KyReadyButtonMenuItem* button, float beside = 0.0f)
{
    KyBounds2D bounds;
    button->GetButtonBounds(bounds);
    KyInputEvent event{};
    event.m_x = (bounds.m_left + bounds.m_right) * 0.5f + beside;
    event.m_y = (bounds.m_top + bounds.m_bottom) * 0.5f;
    return event;
}

// The synopsis and the end of the story carry a continue button on each
// card: hidden until the screen takes accepts, then lit (not ready) for a
// local user only; a tap beside it does nothing, a tap on it is the user's
// accept through the screen (refused before 4 s) and turns it green.
// User 0 plays on this machine, user 1 on another (session players 0 and
// 1), for the scope.
struct LocalAndRemotePlayers
{
    explicit LocalAndRemotePlayers(KyProfileTestUsers& users) : m_users(users)
    {
        for (int32_t i : {0, 1})
        {
            m_users.User(i)->SetNetworkPlayer(i == 0 ? &m_local : &m_remote);
            m_users.User(i)->SetSessionPlayerIndex(i);
        }
    }
    ~LocalAndRemotePlayers()
    {
        m_users.User(0)->SetNetworkPlayer(nullptr);
        m_users.User(1)->SetNetworkPlayer(nullptr);
    }
    KyProfileTestUsers& m_users;
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_local{&m_sent, 1, true, true};
    KyFakeNetPlayer m_remote{&m_sent, 2, false, false};
};

struct ContinueButtonScreen
{
    std::function<KyReadyButtonMenuItem*(int32_t)> button;
    std::function<bool(int32_t, const KyInputEvent&)> tap;
    std::function<void(float)> run;
    std::function<int32_t(int32_t)> readyFlag;
};

void CheckContinueButtons(const ContinueButtonScreen& screen)
{
    KyReadyButtonMenuItem* button = screen.button(0);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->GetButtonClip().IsValid()) << "the card's button ships";
    ASSERT_TRUE(button->GetButtonClip().GetChild("selected").IsValid());
    screen.run(3.75f);
    EXPECT_FALSE(button->GetButtonClip().IsVisible()) << "hidden before 4 s";
    EXPECT_FALSE(screen.tap(0, TapOn(button)));
    EXPECT_EQ(screen.readyFlag(0), 0) << "no accept before 4 s";
    screen.run(0.25f);
    EXPECT_TRUE(button->IsShown());
    EXPECT_TRUE(button->GetButtonClip().IsVisible());
    EXPECT_EQ(button->GetButtonClip().GetCurrentFrame(), 1);
    EXPECT_EQ(button->GetButtonClip().GetChild("selected").GetCurrentFrame(), 1) << "lit while not ready";
    screen.button(1)->Refresh();
    EXPECT_FALSE(screen.button(1)->GetButtonClip().IsVisible()) << "a remote user's button stays hidden";
    EXPECT_FALSE(screen.tap(0, TapOn(button, 400.0f))) << "a tap beside the button";
    EXPECT_EQ(screen.readyFlag(0), 0);
    EXPECT_FALSE(screen.tap(5, TapOn(button))) << "no panel for that user";
    EXPECT_TRUE(screen.tap(0, TapOn(button)));
    EXPECT_EQ(screen.readyFlag(0), 1);
    EXPECT_EQ(button->GetButtonClip().GetCurrentFrame(), 2) << "ready: the green tick";
    EXPECT_EQ(button->GetButtonClip().GetChild("selected").GetCurrentFrame(), 2);
}

TEST_F(KyEndStoryMenuTest, EachCardsContinueButtonShowsToItsLocalUserAndATapOnItAccepts)
{
    LocalAndRemotePlayers players(*m_users);
    CheckContinueButtons({[&](int32_t u) { return m_story->GetPanelOfUser(u)->GetReadyButton(); },
                          [&](int32_t u, const KyInputEvent& e) { return m_story->OnGestureTapLeft(u, e); },
                          [&](float s) { RunStory(s); },
                          [&](int32_t u) { return int32_t(m_story->GetReadyTimer()->GetReadyFlag(u)); }});
}

TEST_F(KyMissionSynopsisMenuTest, EachCardsContinueButtonShowsToItsLocalUserAndATapOnItAccepts)
{
    Enter(1);
    LocalAndRemotePlayers players(*m_users);
    CheckContinueButtons({[&](int32_t u) { return m_menu->GetPanel(u)->GetReadyButton(); },
                          [&](int32_t u, const KyInputEvent& e) { return m_menu->OnGestureTapLeft(u, e); },
                          [&](float s) { Run(s); },
                          [&](int32_t u) { return int32_t(m_menu->GetReadyTimer()->GetReadyFlag(u)); }});
}

// Online, the card of a player of another machine starts from this machine's
// copy of his profile, which holds none of what his level added there. His
// machine sends his profile as its own synopsis opens; as it arrives, his
// card shows its mission figures (the seconds played, the kills, the deaths),
// wherever the screen stands. A local player's card keeps its own figures.
TEST_F(KyMissionSynopsisMenuTest, ARemotePlayersCardShowsTheFiguresOfTheProfileHisMachineSends)
{
    LocalAndRemotePlayers players(*m_users);
    KySynopsisEntry local;
    local.stats.totalLevelTime = 100;
    local.stats.kills = 3;
    m_menu->SetUserEntry(0, local, KySynopsisRecordFlags());
    m_menu->SetUserEntry(1, KySynopsisEntry(), KySynopsisRecordFlags());
    Enter(1);
    Run(1.0f);
    KyMissionStats& sent = m_users->User(1)->m_profile->m_currentMissionStats;
    sent.totalLevelTime = 206;
    sent.kills = 12;
    sent.deaths = 2;
    sent.damageDealt = 840.0f;
    m_users->m_users.GetProfileReceivedListeners().Invoke(m_users->User(1));
    EXPECT_EQ(m_menu->GetEntry(1).stats.totalLevelTime, 206);
    EXPECT_EQ(m_menu->GetEntry(1).stats.kills, 12u);
    EXPECT_EQ(m_menu->GetEntry(1).stats.deaths, 2u);
    EXPECT_FLOAT_EQ(m_menu->GetEntry(1).stats.damageDealt, 840.0f);
    KyMovieClipObject* card = m_menu->GetPanel(1)->GetCard()->GetClip();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(ShownTime(card), "00:03:26") << "the remote player's card shows his time";

    m_users->User(0)->m_profile->m_currentMissionStats.totalLevelTime = 999;
    m_users->m_users.GetProfileReceivedListeners().Invoke(m_users->User(0));
    EXPECT_EQ(m_menu->GetEntry(0).stats.totalLevelTime, 100) << "a local player's card keeps its figures";
    EXPECT_EQ(ShownTime(m_menu->GetPanel(0)->GetCard()->GetClip()), "00:01:40");
}
}  // namespace

// The synopsis, the metrics and the end of the story with none of their
// clips in the animation data (none is loaded): each missing clip is logged
// by name, and the screens run as ever, so the players' accepts still end
// them instead of leaving the mission waiting on a screen nobody sees.
namespace
{
class KyEndScreensWithoutClipsTest : public KyMenuTest::MenuFixture
{
protected:
    void TearDown() override
    {
        KyMenuManager::GetInstance()->UnRegisterMenu(KyMissionSynopsisMenu::kMenuName);
        KyMenuManager::GetInstance()->UnRegisterMenu(KyEndStoryMenu::kMenuName);
        KyMenuManager::GetInstance()->UnRegisterMenu(KyPostLevelMetricsMenu::kMenuName);
        KyMenuManager::GetInstance()->UnRegisterMenu(kResultsMenu);
        KyMenuManager::GetInstance()->UnRegisterMenu(KyChooseRelicMenu::kMenuName);
        KyMenuManager::GetInstance()->Tick(0.0f);
        KyGameDesignData::SetInstance(nullptr);
        KyMenuAnimData::ReleaseClips();
        MenuFixture::TearDown();
    }
    template <class Menu>
    Menu* Show(Menu* menu, const char* name)
    {
        EXPECT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(name, menu, 0));
        menu->GetDoneEvent().Add([](void* self) { ++*static_cast<int32_t*>(self); }, &m_exits);
        KyMenuManager::GetInstance()->PushMenu(name);
        for (int i = 0; i < 4; ++i)
            KyMenuManager::GetInstance()->Tick(0.0f);
        return menu;
    }
    // Runs the screen 4 s, both players accept, then a second more.
    template <class Menu>
    void AcceptAfterFourSeconds(Menu* menu)
    {
        for (int i = 0; i < 16; ++i)
            menu->Tick(0.25f);
        EXPECT_TRUE(menu->OnAcceptSelection(0));
        EXPECT_TRUE(menu->OnAcceptSelection(1));
        for (int i = 0; i < 4; ++i)
            menu->Tick(0.25f);
    }

    static constexpr const char* kResultsMenu = "PostLevelV2Menu";
    KyCapturingLogListener m_log;
    KyProfileTestUsers m_users{2};
    int32_t m_exits = 0;
    KyGameDesignData m_design;  // the relic chooser's offer
};

TEST_F(KyEndScreensWithoutClipsTest, TheSynopsisTheMetricsAndTheEndOfTheStoryLogTheirMissingClipsAndStillEnd)
{
    auto* synopsis = Show(new KyMissionSynopsisMenu(&m_users.m_users, nullptr), KyMissionSynopsisMenu::kMenuName);
    synopsis->SetMode(1);
    EXPECT_EQ(synopsis->GetState(), KyMissionSynopsisMenu::kRunState);
    EXPECT_GE(m_log.Count("Unknown exported clip. Cannot find by name"), 1);
    AcceptAfterFourSeconds(synopsis);
    EXPECT_EQ(m_exits, 1);

    int32_t before = m_log.Count("Unknown exported clip. Cannot find by name");
    auto* metrics =
        Show(new KyPostLevelMetricsMenu(&m_users.m_users, nullptr), KyPostLevelMetricsMenu::kMenuName);
    EXPECT_GT(m_log.Count("Unknown exported clip. Cannot find by name"), before);
    AcceptAfterFourSeconds(metrics);
    EXPECT_EQ(m_exits, 2);

    before = m_log.Count("Unknown exported clip. Cannot find by name");
    auto* story = Show(new KyEndStoryMenu(&m_users.m_users, nullptr), KyEndStoryMenu::kMenuName);
    EXPECT_GT(m_log.Count("Unknown exported clip. Cannot find by name"), before);
    AcceptAfterFourSeconds(story);
    EXPECT_EQ(m_exits, 3);
}

// The results screen without its clips too: the missing clips are logged,
// and with both players accepting it still runs through both phases to its
// exit, once.
TEST_F(KyEndScreensWithoutClipsTest, TheResultsLogTheirMissingClipsAndStillRunBothPhasesToTheirExit)
{
    auto* results = new KyPostLevelV2Menu(&m_users.m_users, nullptr);
    KyPostLevelV2Results record;
    record.teamScore = 120;
    record.missionFailed = true;
    results->SetResults(record);
    results->GetExitListeners().Add([](void* self) { ++*static_cast<int32_t*>(self); }, &m_exits);
    ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(kResultsMenu, results, 0));
    KyMenuManager::GetInstance()->PushMenu(kResultsMenu);
    for (int i = 0; i < 4; ++i)
        KyMenuManager::GetInstance()->Tick(0.0f);
    EXPECT_GE(m_log.Count("Unknown exported clip. Cannot find by name"), 1);
    for (int i = 0; i < 240 && m_exits == 0; ++i)
    {
        results->Tick(0.25f);
        results->OnAcceptSelection(0);
        results->OnAcceptSelection(1);
    }
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(m_log.Count("Results phase 2"), 1);
    // Each player's accept readied each phase: the screen went on by them.
    for (const char* line : {"Ready on the results (phase 1): user 0", "Ready on the results (phase 1): user 1",
                             "Ready on the results (phase 2): user 0", "Ready on the results (phase 2): user 1"})
        EXPECT_EQ(m_log.Count(line), 1) << line;
    for (int i = 0; i < 8; ++i)
        results->Tick(0.25f);
    EXPECT_EQ(m_exits, 1) << "the exit listeners are called once";
}

// The relic chooser without its card: the missing clips are logged, each
// player still chooses a relic of the offer on an accept, and once both have
// chosen the screen is left, once.
TEST_F(KyEndScreensWithoutClipsTest, TheRelicChooserLogsItsMissingClipsAndBothPlayersStillChooseAndLeave)
{
    KyGameDesignData::SetInstance(&m_design);
    std::vector<uint32_t> offer;
    std::vector<KyRelicData> relics;
    for (const char* name : {"jetpack", "stomper", "medic"})
    {
        KyRelicData relic;
        relic.m_name = name;
        relic.m_id = KyHash::Compute(name);
        relics.push_back(relic);
        offer.push_back(relic.m_id);
    }
    m_design.GetRelicLibrary()->SetRelics(relics);
    m_design.GetRelicLibrary()->SetPools({offer});
    for (int32_t i = 0; i < 2; ++i)
    {
        m_users.User(i)->SetSessionPlayerIndex(i);
        m_users.m_profiles[i]->m_pendingRelicChoice = 1;
    }
    auto* chooser = new KyChooseRelicMenu(&m_users.m_users, nullptr);
    Show(chooser, KyChooseRelicMenu::kMenuName);
    ASSERT_TRUE(chooser->IsActive());
    EXPECT_GE(m_log.Count("Unknown exported clip. Cannot find by name"), 1);
    for (int32_t user = 0; user < 2 && m_exits == 0; ++user)
    {
        EXPECT_TRUE(chooser->OnAcceptSelection(user));
        for (int i = 0; i < 2; ++i)
            chooser->Tick(0.25f);
        EXPECT_TRUE(chooser->HasChosen(user)) << "user " << user;
    }
    EXPECT_EQ(m_exits, 1) << "both chose: the screen is left";
    for (int32_t i = 0; i < 2; ++i)
    {
        int32_t held = 0;
        for (uint32_t relic : offer)
            held += m_users.m_profiles[i]->GetInventory().HasRelic(relic) ? 1 : 0;
        EXPECT_EQ(held, 1) << "user " << i << " took one relic of the offer";
    }
    for (int i = 0; i < 8; ++i)
        chooser->Tick(0.25f);
    EXPECT_EQ(m_exits, 1) << "the done event is raised once";
    EXPECT_EQ(m_log.Count("Relic choice left"), 1);
}
}  // namespace
