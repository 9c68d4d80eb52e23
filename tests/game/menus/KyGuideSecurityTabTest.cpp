// The guide's security clearance tab: which of its 20 levels the profile's
// performance level unlocks, how stored claims count, and its cards with the
// player's portrait.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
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
    // A level opens when the performance level reaches its threshold. Levels 5 and 6, counted from
    // 0, open at 6 and 9, so 7 unlocks levels 0 to 5, six in all, and exactly 9 adds the seventh.
    // The last one opens at 48, and anything beyond, such as 300, stays at 20.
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
    // Performance 7 unlocks levels 0 to 5. Stored states are kept under the plain level number,
    // not under a hash: level 2 is claimed, level 3 is unlocked and already seen, and level 6 is
    // claimed although its threshold of 9 is not reached.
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
    // Of the six unlocked levels, 2 is claimed and 3 has been seen, which leaves 0, 1, 4 and 5 as
    // new.
    EXPECT_EQ(tab->GetBadgeCount(), 4);
    EXPECT_TRUE(tab->ClaimItem(0));
    EXPECT_FALSE(tab->ClaimItem(7));
    // Writes the claim of level 0 made just above as stored value 3. Level 7 refused its claim and
    // so leaves no entry, which reads as 0.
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
    // Moves the selection to column 1, so that the check after the turn can tell a kept column
    // from one reset to 0.
    ASSERT_TRUE(tab->Navigate(3)) << "right";
    ASSERT_TRUE(tab->RequestNextPage());
    // One update completes the whole turn here, while the plain grid tab needs two without a clip.
    tab->UpdateTab(0.0f, KyMovieClipRef());
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    EXPECT_EQ(tab->GetSelectedColumn(), 1);
    EXPECT_FALSE(tab->IsTurning());
    ASSERT_TRUE(tab->RequestPreviousPage());
    tab->UpdateTab(0.0f, KyMovieClipRef());
    EXPECT_EQ(tab->GetCurrentPage(), 0);
    tab->Destroy();
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class KyGuideSecurityTabClipTest : public KyGlyphDataFixture
{
};

TEST_F(KyGuideSecurityTabClipTest, TheShippedCardStackTurnsForwardsAndStepsBack)
{
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    // The guide has to stand on this label before ShowTab, because the card stack the tab looks
    // for belongs to this part of the guide.
    guide.GotoLabel("security", false);
    KySmartPointer<KyGuideMenuItemTabSecurity> tab = new KyGuideMenuItemTabSecurity();
    KyGameUserProfile profile;
    profile.m_lifetimeScoreLevel = 7;
    tab->LoadPageProgress(0, &profile, nullptr);
    tab->ShowTab(guide);
    // The cards rest 8 frames apart in the stack: card c stands on frame 1 + 8 * c.
    const uint16_t frames[] = {1, 9, 17, 25};
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(tab->GetCardFrame(c), frames[c]);
    KyMovieClipRef stack = guide.GetChild("clearancecards");
    ASSERT_TRUE(stack.IsValid());
    KyMovieClipRef card1 = stack.GetChild("card1");
    ASSERT_TRUE(card1.IsValid());
    // Cells are filled by an update, not by ShowTab alone. Card 1 starts at level 1 * 5 + 0 = 5,
    // and performance 7 lies between the thresholds of its first two cells. The state value
    // doubles as the frame number of the cell's clip, so renumbering the states would show wrong
    // pictures.
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(card1.GetChild("item0").GetCurrentFrame(), Tab::kStateUnlocked) << "level 5 (threshold 6)";
    EXPECT_EQ(card1.GetChild("item1").GetCurrentFrame(), Tab::kStateLocked) << "level 6 (threshold 9)";
    EXPECT_EQ(card1.GetChild("header").GetCurrentFrame(), 2);

    ASSERT_TRUE(tab->RequestNextPage());
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(tab->GetCurrentPage(), 0);
    // Turning forwards, the tab waits for the stack to arrive at the next card's frame, 9 for card
    // 1. The page changes and the turn ends in the same update.
    stack.GotoFrame(9, true);
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    EXPECT_FALSE(tab->IsTurning());

    ASSERT_TRUE(tab->RequestPreviousPage());
    // Turning back, the tab moves the stack itself by elapsed time. The first update only starts
    // the turn; 0.11 seconds at 30 frames a second are 3.3 frames, of which 3 whole ones count, so
    // 9 becomes 6.
    tab->UpdateTab(0.0f, guide);
    tab->UpdateTab(0.11f, guide);
    EXPECT_EQ(stack.GetCurrentFrame(), 6) << "three frames back at 30 a second";
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    // A full second would be 30 frames, far more than the 5 left. The stack stops at card 0's
    // frame 1, and only on arrival does the page change.
    tab->UpdateTab(1.0f, guide);
    EXPECT_EQ(tab->GetCurrentPage(), 0);
    EXPECT_EQ(stack.GetCurrentFrame(), 1);
    // The tab is hidden and destroyed before the image, since it draws into that image's clip.
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
}

// Every card shows the player's head wearing the equipped hat, made from the
// hat's id, in the equipped palette; a player without a hat shows no hat.
TEST_F(KyGuideSecurityTabClipTest, EveryCardShowsThePlayersHeadWithTheEquippedHatInTheirPalette)
{
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KyGameDesignData design;
    // Makes the local design data the global one for this test. It lives on the stack, which is
    // why the last line of the test clears the pointer again.
    KyGameDesignData::SetInstance(&design);
    KyHatData hatData;
    hatData.id = 7;
    hatData.frame = 3;
    design.GetArmoryLibrary()->AddHatData(hatData);
    KyPaletteData paletteData;
    paletteData.id = "duvev_red";
    paletteData.palette = "duvev_red";
    design.GetArmoryLibrary()->AddPaletteData(paletteData);
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel("security", false);

    KyGameUserProfile profile;
    KyInventoryItem hat;
    // Two ids are in play: 7 names the hat in the armory, while 11 is this one piece in the
    // inventory. Equipping uses the inventory id, and the look has to lead back from 11 to 7. The
    // palette works likewise, with 12 as its inventory id.
    hat.InitHat(KyInventoryItem::kHat, 7);
    hat.SetUniqueId(11);
    ASSERT_TRUE(profile.GetInventory().AddHat(hat));
    profile.GetEquippedItems().SetHatId(11);
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev_red");
    palette.SetUniqueId(12);
    ASSERT_TRUE(profile.GetInventory().AddPalette(palette));
    profile.GetEquippedItems().SetPaletteId(12);
    const KyGuideMenuItemTabSecurity::HeadLook look =
        KyGuideMenuItemTabSecurity::GetUserHeadLook(&profile, design.GetArmoryLibrary());
    EXPECT_EQ(look.hatId, 7u);
    // The palette's look has two parts: the group "duvev" and the full palette name, both kept as
    // hashes.
    EXPECT_EQ(look.group, KyHash::Compute("duvev"));
    EXPECT_EQ(look.palette, KyHash::Compute("duvev_red"));

    KySmartPointer<KyGuideMenuItemTabSecurity> tab = new KyGuideMenuItemTabSecurity(design.GetArmoryLibrary());
    tab->LoadPageProgress(0, &profile, nullptr);
    tab->ShowTab(guide);
    tab->UpdateTab(0.0f, guide);
    KyMovieClipRef stack = guide.GetChild("clearancecards");
    for (int32_t c = 0; c < 4; ++c)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "card%d", int(c));
        // Each card has its own place for the head, so a portrait is checked against the place on
        // its own card and not merely for being drawn somewhere.
        KyMovieClipRef place = stack.GetChild(name).GetChild("duvev");
        ASSERT_TRUE(place.IsValid()) << c;
        EXPECT_TRUE(tab->IsPortraitDrawnIn(c, place)) << "card " << c;
        ASSERT_NE(tab->GetPortrait(c), nullptr);
        EXPECT_EQ(tab->GetPortrait(c)->GetItemKind(), KyInventoryItem::kHat) << "the equipped hat, by its id";
        EXPECT_EQ(tab->GetPortrait(c)->GetPaletteKey(), KyHash::Compute("duvev_red"));
        EXPECT_TRUE(tab->GetPortrait(c)->IsVisible());
    }
    tab->HideTab();
    // Hiding the tab must take the portraits out of the cards, or they would go on drawing in a
    // clip the tab no longer shows.
    EXPECT_FALSE(tab->IsPortraitDrawnIn(0, stack.GetChild("card0").GetChild("duvev")));

    // Without a hat the look is bare and the cards show no head.
    profile.GetEquippedItems().SetHatId(0);
    EXPECT_EQ(KyGuideMenuItemTabSecurity::GetUserHeadLook(&profile, design.GetArmoryLibrary()).hatId, 0u);
    tab->LoadPageProgress(0, &profile, nullptr);
    tab->ShowTab(guide);
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(tab->GetPortrait(0)->GetItemKind(), KyInventoryItem::kNone);
    EXPECT_EQ(tab->GetPortraitLook().palette, KyHash::Compute("duvev_red")) << "the palette stays";
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
    KyGameDesignData::SetInstance(nullptr);
}
}  // namespace
