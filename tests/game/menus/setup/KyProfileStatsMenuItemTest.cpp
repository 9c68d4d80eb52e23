// The lifetime statistics panel, its list row and the players' ready button
// on the shipped clips.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyProfileStatTable.h"
#include "game/menus/setup/KyProfileStatMenuItem.h"
#include "game/menus/setup/KyProfileStatsMenuItem.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
KyMovieClipRef StatsRootOf(KyMenuItemImage* image)
{
    KyMovieClipObject* clip = image != nullptr ? image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

void SettleStatsScroll(KyProfileStatsMenuItem& stats)
{
    for (int i = 0; i < 200 && stats.GetScrollPosition() != stats.GetScrollTarget(); ++i)
        stats.Tick(1.0f / 60.0f);
}
}  // namespace

// Each kind writes its value in its own form; kind 3 cuts, kinds 2 and 4 round.
TEST(KyProfileStatTableTest, TheValueKindsTruncateOrRoundAsTheirFormSays)
{
    KyProfileStatTable::Figures figures;
    figures.figures[12] = 12.9f;  // life steal (kind 3)
    figures.figures[0] = 12.5f;   // kills per level (kind 2)
    figures.figures[9] = 49.5f;   // guns unlocked (kind 4)
    figures.figures[8] = 0.25f;   // deaths per level (kind 1)
    figures.counters[2] = 4000000000u;
    const struct
    {
        int32_t row;
        const char* text;
    } kCases[] = {{23, "12"}, {1, "13"}, {16, "50%"}, {28, "0.2"}, {0, "4000000000"}, {7, ""}};
    for (const auto& c : kCases)
    {
        char text[32];
        KyProfileStatTable::FormatValue(figures, *KyProfileStatTable::GetEntry(c.row), text);
        EXPECT_STREQ(text, c.text) << c.row;
    }
}

class KyProfileStatsMenuItemTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_profile.SetValid(true);
        m_profile.m_lifetimeStats.nonTutorialKills[0] = 42;
        m_profile.m_lifetimeStats.rolls = 7;
        m_users.m_users[0]->m_profile = &m_profile;
    }
    void TearDown() override
    {
        m_users.m_users[0]->m_profile = nullptr;
        KyGlyphDataFixture::TearDown();
    }

    KyGameUserProfile m_profile;
    KyMenuTest::TestUsers m_users{2};
};

// The scroll target moves a row per step and stops at 0 and 156; sideways
// steps change nothing but are taken; the position eases by a fifth of the
// way per frame and snaps once it is within 0.1.
TEST_F(KyProfileStatsMenuItemTest, TheScrollStopsAtBothEndsAndEasesAFifthOfTheWayEachFrame)
{
    KySmartPointer<KyProfileStatsMenuItem> stats = new KyProfileStatsMenuItem(&m_users, nullptr, nullptr);
    EXPECT_TRUE(stats->OnNavigate(0, 0));
    EXPECT_FLOAT_EQ(stats->GetScrollTarget(), 0.0f) << "stops at the top";
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(stats->OnNavigate(0, 1));
    EXPECT_FLOAT_EQ(stats->GetScrollTarget(), KyProfileStatsMenuItem::kMaxScroll) << "stops at 156";
    EXPECT_TRUE(stats->OnNavigate(0, 2));
    EXPECT_TRUE(stats->OnNavigate(0, 3));
    EXPECT_FLOAT_EQ(stats->GetScrollTarget(), 156.0f) << "sideways changes nothing";
    EXPECT_TRUE(stats->OnScroll(0, 1.0f));
    EXPECT_FLOAT_EQ(stats->GetScrollTarget(), 140.0f) << "a wheel notch up is one row";
    EXPECT_TRUE(stats->OnScroll(0, -30.0f));
    EXPECT_FLOAT_EQ(stats->GetScrollTarget(), 156.0f);
    stats->Tick(10.0f);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), 156.0f * 0.2f) << "per frame, whatever the time step";
    SettleStatsScroll(*stats);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), 156.0f);
    stats->Destroy();
}

// A box of its own (the setup card's statistics page) stops the scroll where
// the last row meets its bottom; with auto-scroll the list waits 2 s at the
// top, scrolls 16 a second to that end, waits there and starts again at the
// top, the input's steps aside.
TEST_F(KyProfileStatsMenuItemTest, AGivenBoxBoundsTheScrollAndAutoScrollRunsToItsEndAndBack)
{
    KySmartPointer<KyProfileStatsMenuItem> stats = new KyProfileStatsMenuItem(&m_users, nullptr, nullptr);
    stats->SetPosition(160.0f, 360.0f);
    stats->SetBox(-130.0f, -159.0f, 130.0f, 32.0f);
    float left = 0, top = 0, right = 0, bottom = 0;
    stats->GetBox(left, top, right, bottom);
    EXPECT_FLOAT_EQ(left, 30.0f);
    EXPECT_FLOAT_EQ(top, 201.0f);
    EXPECT_FLOAT_EQ(bottom, 392.0f);
    const float end = 31.0f * 16.0f - 191.0f;
    EXPECT_FLOAT_EQ(stats->GetMaxScroll(), end);
    for (int i = 0; i < 40; ++i)
        stats->OnNavigate(0, 1);
    EXPECT_FLOAT_EQ(stats->GetScrollTarget(), end) << "the input stops at the box's own end";

    stats->SetAutoScroll(true);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), 0.0f) << "a new visit starts at the top";
    for (int i = 0; i < 19; ++i)
        stats->Tick(0.1f);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), 0.0f) << "waits at the top";
    for (int i = 0; i < 11; ++i)
        stats->Tick(0.1f);
    EXPECT_GT(stats->GetScrollPosition(), 0.0f);
    EXPECT_LE(stats->GetScrollPosition(), 16.5f) << "16 a second";
    for (int i = 0; i < 390; ++i)
        stats->Tick(0.05f);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), end) << "rests at the end";
    for (int i = 0; i < 10; ++i)
        stats->Tick(0.1f);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), 0.0f) << "and jumps back to the top";
    // A box taller than every row never scrolls.
    stats->SetBox(-130.0f, -600.0f, 130.0f, 0.0f);
    EXPECT_FLOAT_EQ(stats->GetMaxScroll(), 0.0f);
    for (int i = 0; i < 100; ++i)
        stats->Tick(0.1f);
    EXPECT_FLOAT_EQ(stats->GetScrollPosition(), 0.0f);
    stats->Destroy();
}

// At a scroll of 24 the panel draws from row 1 on the box's top edge; the
// separators take their height without a line; without a profile it draws
// the invalid-profile line instead.
TEST_F(KyProfileStatsMenuItemTest, TheRowsStartAtTheFirstRowTheScrollReachesAndSkipSeparators)
{
    const bool hadLocalization = KyLocalizationManager::PeekInstance() != nullptr;
    KySmartPointer<KyProfileStatsMenuItem> stats =
        new KyProfileStatsMenuItem(&m_users, nullptr, KyLocalizationManager::GetInstance());
    KyProfileStatsMenuItem::Line lines[31];
    EXPECT_EQ(stats->CollectLines(100.0f, lines), -1) << "no user";
    stats->SetUserIndex(0);
    ASSERT_EQ(stats->CollectLines(100.0f, lines), 27) << "31 rows, 4 separators";
    EXPECT_EQ(lines[0].row, 0);
    EXPECT_FLOAT_EQ(lines[0].y, 108.0f);
    EXPECT_STREQ(lines[0].value, "42");
    EXPECT_FLOAT_EQ(lines[7].y, 108.0f + 8 * 16.0f) << "row 8 follows the separator";
    const char* label = KyLocalizationManager::GetInstance()->GetString("ksiProfileStatLifetimeKills");
    EXPECT_STREQ(lines[0].label, label != nullptr ? label : "ksiProfileStatLifetimeKills");
    EXPECT_TRUE(stats->OnScroll(0, -1.5f));
    SettleStatsScroll(*stats);
    ASSERT_FLOAT_EQ(stats->GetScrollPosition(), 24.0f);
    ASSERT_EQ(stats->CollectLines(100.0f, lines), 26);
    EXPECT_EQ(lines[0].row, 1);
    EXPECT_FLOAT_EQ(lines[0].y, 100.0f) << "on the box's top edge";
    m_users.m_users[0]->m_profile = nullptr;
    EXPECT_EQ(stats->CollectLines(100.0f, lines), -1) << "no profile";
    stats->SetUserIndex(1);
    EXPECT_EQ(stats->CollectLines(100.0f, lines), -1);
    float left = 0, top = 0, right = 0, bottom = 0;
    stats->SetPosition(200.0f, 700.0f);
    stats->GetBox(left, top, right, bottom);
    EXPECT_FLOAT_EQ(right - left, 250.0f);
    EXPECT_FLOAT_EQ(bottom - top, 340.0f);
    EXPECT_FLOAT_EQ(top, 80.0f);
    stats->Destroy();
    if (!hadLocalization)
        KyLocalizationManager::DestroyInstance();
}

// A row built on the shipped row clip puts its label and value at the
// clip's text places and takes the clip's size, four units taller.
TEST_F(KyProfileStatsMenuItemTest, AStatRowStandsOnItsClipsTextPlaces)
{
    KySmartPointer<KyProfileStatMenuItem> row = new KyProfileStatMenuItem(nullptr);
    const KyMovieClipRef clip = StatsRootOf(row->GetRowImage());
    ASSERT_TRUE(clip.IsValid()) << "ui.categorypostgame ships";
    float x = 0, y = 0;
    clip.GetChild("summ0txt").GetPosition(x, y);
    EXPECT_FLOAT_EQ(row->GetLabel()->GetPosition().x, x);
    clip.GetChild("summ0num").GetPosition(x, y);
    EXPECT_FLOAT_EQ(row->GetValueLabel()->GetPosition().x, x);
    EXPECT_FLOAT_EQ(row->GetHeight(), 18.0f + 4.0f);
    EXPECT_FLOAT_EQ(row->GetWidth(), 236.0f);
    row->SetLabel("Kills");
    row->SetValue("42");
    row->SetLabelMaxWidth(358.0f);
    EXPECT_STREQ(row->GetLabel()->GetText(), "Kills");
    EXPECT_STREQ(row->GetValueLabel()->GetText(), "42");
    EXPECT_FLOAT_EQ(row->GetLabel()->GetMaxWidth(), 358.0f);
    row->Destroy();
}

// The button shows only for a local player; it goes to frame 2 when ready,
// and its "selected" part is lit only while selectable and not ready.
TEST_F(KyProfileStatsMenuItemTest, TheReadyButtonShowsForALocalPlayerAndMarksReadiness)
{
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    ASSERT_TRUE(card->GetClip()->GotoAndStopLabel("staging", true));
    const KyMovieClipRef root = StatsRootOf(card.Get());
    KySmartPointer<KyReadyButtonMenuItem> ready = new KyReadyButtonMenuItem(&m_users);
    ready->SetClips(root.GetChild("ready"), root.GetChild("readytxt"), true);
    ready->SetUserIndex(0);
    const KyMovieClipRef button = root.GetChild("ready");
    const KyMovieClipRef selected = button.GetChild("selected");
    ASSERT_TRUE(selected.IsValid());
    const struct
    {
        bool ready;
        bool selectable;
        uint16_t frame;
        uint16_t selectedFrame;
    } kCases[] = {{false, false, 1, 2}, {false, true, 1, 1}, {true, true, 2, 2}, {true, false, 2, 2}};
    for (const auto& c : kCases)
    {
        ready->SetReady(c.ready);
        ready->SetSelectable(c.selectable);
        ready->Tick(0.0f);
        EXPECT_TRUE(ready->IsShown());
        EXPECT_EQ(button.GetCurrentFrame(), c.frame) << c.ready << c.selectable;
        EXPECT_EQ(selected.GetCurrentFrame(), c.selectedFrame) << c.ready << c.selectable;
    }
    KyBounds2D bounds;
    ready->GetButtonBounds(bounds);
    ASSERT_TRUE(bounds.m_valid);
    EXPECT_GT(bounds.m_right - bounds.m_left, 100.0f);
    // A remote player's button stays hidden while the panel shows.
    m_users.m_users[0]->m_local = false;
    ready->Tick(0.0f);
    EXPECT_FALSE(ready->IsShown());
    EXPECT_FALSE(button.IsVisible());
    EXPECT_FALSE(root.GetChild("readytxt").IsVisible());
    m_users.m_users[0]->m_local = true;
    ready->SetUserIndex(1);
    m_users.m_users[1]->m_hasNetPlayer = false;
    ready->Tick(0.0f);
    EXPECT_FALSE(ready->IsShown()) << "no network player";
    // Without a button clip it has no bounds and never hits.
    KySmartPointer<KyReadyButtonMenuItem> bare = new KyReadyButtonMenuItem(&m_users);
    bare->SetClips(KyMovieClipRef(), KyMovieClipRef(), true);
    bare->GetButtonBounds(bounds);
    EXPECT_FALSE(bounds.m_valid);
    EXPECT_FALSE(bare->HitTestPointer(Math::KyVector2(0.0f, 0.0f)));
    bare->Destroy();
    ready->Destroy();
    card->Destroy();
}
