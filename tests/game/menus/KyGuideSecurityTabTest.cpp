// The guide's security clearance tab: which of its 20 levels the profile's
// performance level unlocks, how stored claims count, and its cards.
#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "game/menus/guide/KyGuideMenuItemTabSecurity.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "engine/ui/KyMenuItemImage.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
using Tab = KyGuideMenuItemTabBase;

TEST(KyGuideSecurityTabTest, ThePerformanceLevelUnlocksLevelsAndStoredClaimsCountOnlyBelowIt)
{
    struct Case
    {
        int32_t performance;
        int32_t unlocked;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {7, 6}, {9, 7}, {47, 19}, {48, 20}, {300, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.performance);
        KySmartPointer<KyGuideMenuItemTabSecurity> tab = new KyGuideMenuItemTabSecurity();
        EXPECT_EQ(tab->GetPageCount(), 4);
        EXPECT_EQ(tab->GetItemsPerPage(), 5);
        KyGameUserProfile profile;
        profile.m_lifetimeScoreLevel = c.performance;
        tab->LoadPageProgress(0, &profile, nullptr);
        EXPECT_EQ(tab->GetProgressCounts(), (std::pair<int32_t, int32_t>{c.unlocked, 20}));
        EXPECT_EQ(tab->GetBadgeCount(), c.unlocked) << "nothing stored: unlocked levels are new";
        tab->Destroy();
    }

    KySmartPointer<KyGuideMenuItemTabSecurity> tab = new KyGuideMenuItemTabSecurity();
    KyGameUserProfile profile;
    profile.m_lifetimeScoreLevel = 7;
    const uint32_t key = KyHash::Compute("security");
    profile.GetGuideProgress().SetItemState(key, 2u, 3);
    profile.GetGuideProgress().SetItemState(key, 3u, 2);
    profile.GetGuideProgress().SetItemState(key, 6u, 3);
    tab->LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab->GetItem(2)->state, Tab::kStateClaimed);
    EXPECT_EQ(tab->GetItem(3)->state, Tab::kStateUnlocked);
    EXPECT_FALSE(tab->GetItem(3)->isNew) << "the stored flag";
    EXPECT_EQ(tab->GetItem(6)->state, Tab::kStateLocked) << "a claim above the performance level shows locked";
    EXPECT_EQ(tab->GetBadgeCount(), 4);
    EXPECT_TRUE(tab->ClaimItem(0));
    EXPECT_FALSE(tab->ClaimItem(7));
    tab->SavePageProgress(&profile);
    EXPECT_EQ(profile.GetGuideProgress().GetItemState(key, 0u), 3);
    EXPECT_EQ(profile.GetGuideProgress().GetItemState(key, 7u), 0) << "locked levels are not written";
    EXPECT_EQ(tab->GetCardFrame(0), 0) << "no stack shown yet";
    tab->Destroy();
}

TEST(KyGuideSecurityTabTest, WithoutTheCardStackTheCardTurnsAtOnceAndKeepsTheColumn)
{
    KySmartPointer<KyGuideMenuItemTabSecurity> tab = new KyGuideMenuItemTabSecurity();
    KyGameUserProfile profile;
    profile.m_lifetimeScoreLevel = 48;
    tab->LoadPageProgress(0, &profile, nullptr);
    ASSERT_TRUE(tab->Navigate(3)) << "right";
    ASSERT_TRUE(tab->RequestNextPage());
    tab->UpdateTab(0.0f, KyMovieClipRef());
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    EXPECT_EQ(tab->GetSelectedColumn(), 1);
    EXPECT_FALSE(tab->IsTurning());
    ASSERT_TRUE(tab->RequestPreviousPage());
    tab->UpdateTab(0.0f, KyMovieClipRef());
    EXPECT_EQ(tab->GetCurrentPage(), 0);
    tab->Destroy();
}

class KyGuideSecurityTabClipTest : public KyGlyphDataFixture
{
};

TEST_F(KyGuideSecurityTabClipTest, TheShippedCardStackTurnsForwardsAndStepsBack)
{
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel("security", false);
    KySmartPointer<KyGuideMenuItemTabSecurity> tab = new KyGuideMenuItemTabSecurity();
    KyGameUserProfile profile;
    profile.m_lifetimeScoreLevel = 7;
    tab->LoadPageProgress(0, &profile, nullptr);
    tab->ShowTab(guide);
    const uint16_t frames[] = {1, 9, 17, 25};
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(tab->GetCardFrame(c), frames[c]);
    KyMovieClipRef stack = guide.GetChild("clearancecards");
    ASSERT_TRUE(stack.IsValid());
    KyMovieClipRef card1 = stack.GetChild("card1");
    ASSERT_TRUE(card1.IsValid());
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(card1.GetChild("item0").GetCurrentFrame(), Tab::kStateUnlocked) << "level 5 (threshold 6)";
    EXPECT_EQ(card1.GetChild("item1").GetCurrentFrame(), Tab::kStateLocked) << "level 6 (threshold 9)";
    EXPECT_EQ(card1.GetChild("header").GetCurrentFrame(), 2);

    ASSERT_TRUE(tab->RequestNextPage());
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(tab->GetCurrentPage(), 0);
    stack.GotoFrame(9, true);
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    EXPECT_FALSE(tab->IsTurning());

    ASSERT_TRUE(tab->RequestPreviousPage());
    tab->UpdateTab(0.0f, guide);
    tab->UpdateTab(0.11f, guide);
    EXPECT_EQ(stack.GetCurrentFrame(), 6) << "three frames back at 30 a second";
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    tab->UpdateTab(1.0f, guide);
    EXPECT_EQ(tab->GetCurrentPage(), 0);
    EXPECT_EQ(stack.GetCurrentFrame(), 1);
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
}
}  // namespace
