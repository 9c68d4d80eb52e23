// The guide's heads and palettes tabs: which hats and palettes of the armory
// they list and in which order, and how the profile's inventory unlocks them.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "game/profile/KyLootManager_local.h"
#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGameDesignData.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
using Tab = KyGuideMenuItemTabBase;

TEST(KyGuideHeadsTabTest, OnlyHatsOneTo511AreListedAndSeenHatsUnlockWithoutLoweringStoredStates)
{
    KyArmoryLibrary armory;
    // The ids are out of order and include both ends of the listed range, 1 and 511, plus 0 and
    // 600 outside it. Each frame is its id + 10, so the frame check below shows that every frame
    // stayed with its hat through the sorting.
    for (uint32_t id : {511u, 0u, 3u, 1u, 2u, 600u})
    {
        KyHatData hat;
        hat.id = id;
        hat.frame = id + 10;
        armory.AddHatData(hat);
    }
    KySmartPointer<KyGuideMenuItemTabHeads> tab = new KyGuideMenuItemTabHeads(&armory);
    ASSERT_EQ(tab->GetItemCount(), 4) << "hat 0 and hats of 512 and above are never listed";
    const uint32_t expected[] = {1, 2, 3, 511};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(tab->GetEntries()[size_t(i)].hatId, expected[i]);
        EXPECT_EQ(tab->GetEntries()[size_t(i)].frame, int32_t(expected[i] + 10));
    }

    KyGameUserProfile profile;
    // Hat 7 is seen but not in the armory, so it must neither add an entry nor raise the badge
    // count.
    for (uint32_t seen : {1u, 3u, 7u})
        profile.GetInventory().GetSeenHats().Set(seen);
    const uint32_t head = KyHash::Compute("head");
    // Hats are stored under their plain id. Hat 1 is claimed, hat 2 is unlocked and already viewed
    // though never marked as seen in the inventory, and hat 40 has an entry without being in the
    // armory.
    profile.GetGuideProgress().SetItemState(head, 1u, 3);
    profile.GetGuideProgress().SetItemState(head, 2u, 2);
    profile.GetGuideProgress().SetItemState(head, 40u, 3);
    tab->LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab->GetItem(0)->state, Tab::kStateClaimed) << "a seen hat stored as claimed stays claimed";
    EXPECT_EQ(tab->GetItem(1)->state, Tab::kStateUnlocked) << "stored as unlocked, though never seen";
    EXPECT_FALSE(tab->GetItem(1)->isNew);
    EXPECT_EQ(tab->GetItem(2)->state, Tab::kStateUnlocked);
    EXPECT_TRUE(tab->GetItem(2)->isNew);
    EXPECT_EQ(tab->GetItem(3)->state, Tab::kStateLocked);
    // Only hat 3 counts: it is seen without a stored state and so is new. Hat 1 is claimed and hat
    // 2 is no longer new.
    EXPECT_EQ(tab->GetBadgeCount(), 1);
    EXPECT_TRUE(tab->ClaimItem(2));
    // Saving touches only the listed items that are unlocked or claimed. The entry of hat 40 is
    // left alone, so its claim would still be there if the hat came back to the armory.
    tab->SavePageProgress(&profile);
    EXPECT_EQ(profile.GetGuideProgress().GetItemState(head, 3u), 3);
    EXPECT_EQ(profile.GetGuideProgress().GetItemState(head, 511u), 0) << "locked hats are not written";
    EXPECT_EQ(profile.GetGuideProgress().GetItemState(head, 40u), 3) << "a hat no longer defined stays stored";

    // Without an armory the tab is empty but usable: one page and a progress of 0 of 0.
    KySmartPointer<KyGuideMenuItemTabHeads> empty = new KyGuideMenuItemTabHeads(nullptr);
    EXPECT_EQ(empty->GetItemCount(), 0);
    EXPECT_EQ(empty->GetPageCount(), 1);
    EXPECT_EQ(empty->GetProgressCounts(), (std::pair<int32_t, int32_t>{0, 0}));
    tab->Destroy();
    empty->Destroy();
}

TEST(KyGuidePalettesTabTest, PalettesMatchTheFilterCaseSensitivelyInByteOrderAndHeldOnesUnlock)
{
    KyArmoryLibrary armory;
    // An id is listed when "duvev" occurs anywhere in it, in exactly this case: "xduvev" and
    // "Zduvev" pass, "Duvev_caps" and "enemy_red" do not.
    for (const char* id : {"duvev_9", "xduvev", "Duvev_caps", "duvev_10", "Zduvev", "enemy_red"})
    {
        KyPaletteData palette;
        palette.id = id;
        palette.palette = id;
        armory.AddPaletteData(palette);
    }
    KySmartPointer<KyGuideMenuItemTabPalettes> tab = new KyGuideMenuItemTabPalettes(&armory);
    // The order compares bytes, not letters or numbers: capital Z comes before small d, and
    // "duvev_10" comes before "duvev_9" because 1 is less than 9.
    const char* expected[] = {"Zduvev", "duvev_10", "duvev_9", "xduvev"};
    ASSERT_EQ(tab->GetItemCount(), 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(tab->GetEntries()[i].id.CStr(), expected[i]);
        // The group is the same "duvev" for every entry, even where the id begins with another
        // letter, while the palette hash is taken from the full name.
        EXPECT_EQ(tab->GetEntries()[i].groupHash, KyHash::Compute("duvev"));
        EXPECT_EQ(tab->GetEntries()[i].paletteHash, KyHash::Compute(expected[i]));
    }

    KyGameUserProfile profile;
    // The held "duvev_9" unlocks item 2. The held "enemy_red" is not listed, so it changes nothing
    // in this tab.
    for (const char* held : {"duvev_9", "enemy_red"})
    {
        KyInventoryItem item;
        item.InitGun(KyInventoryItem::kPalette, held);
        ASSERT_TRUE(profile.GetInventory().AddPalette(item));
    }
    profile.GetGuideProgress().SetItemState(KyHash::Compute("palette"), KyHash::Compute("xduvev"), 1);
    tab->LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab->GetItem(2)->state, Tab::kStateUnlocked);
    EXPECT_EQ(tab->GetItem(3)->state, Tab::kStateUnlocked) << "stored unlocked though not held";
    EXPECT_EQ(tab->GetItem(0)->state, Tab::kStateLocked);
    // Both unlocked items are new: "duvev_9" because it is held with nothing stored, "xduvev"
    // because the stored value 1 means unlocked and not yet viewed.
    EXPECT_EQ(tab->GetBadgeCount(), 2);
    tab->Destroy();
}

// Adds nothing to the base fixture. Both the palettes test and the heads test below use it, as
// each needs the shipped guide clip.
class KyGuidePalettesTabClipTest : public KyGlyphDataFixture
{
};

TEST_F(KyGuidePalettesTabClipTest, EachCellDrawsThePaintBoxInItsOwnPaletteInsideItsIcon)
{
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel("palette", false);
    KyArmoryLibrary armory;
    // Two palettes on a page with more cells: cell 1 must show the second one, and cell 2 lies
    // past the end of the list.
    for (const char* id : {"duvev_blue", "duvev_red"})
    {
        KyPaletteData palette;
        palette.id = id;
        palette.palette = id;
        armory.AddPaletteData(palette);
    }
    KySmartPointer<KyGuideMenuItemTabPalettes> tab = new KyGuideMenuItemTabPalettes(&armory);
    // ShowTab ties the tab to the guide, which already stands on the "palette" label; the update
    // then draws the cells that are checked below.
    tab->ShowTab(guide);
    tab->UpdateTab(0.0f, guide);
    EXPECT_EQ(tab->GetCellPalette(1), (std::pair<uint32_t, uint32_t>{KyHash::Compute("duvev"),
                                                                     KyHash::Compute("duvev_red")}));
    EXPECT_EQ(tab->GetCellPalette(2), (std::pair<uint32_t, uint32_t>{0, 0})) << "past the list: nothing drawn";
    KyMovieClipRef swatch =
        guide.GetChild("itempage").GetChild("page").GetChild("item1").GetChild("icon").GetChild("palette");
    ASSERT_TRUE(swatch.IsValid());
    EXPECT_TRUE(tab->IsCellDrawnIn(1, swatch)) << "the cell's paint box draws there";
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("palette.icon.claimed"));
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
}

// Each of the fifteen cells has its own preview: the alien's head wearing the
// cell's hat, in the player's palette, drawn in the icon's "head" place; a
// cell past the list shows nothing and its preview leaves the page.
TEST_F(KyGuidePalettesTabClipTest, EachHeadCellShowsTheAlienHeadWearingItsHatInThePlayersPalette)
{
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KyMenuAnimData::AddFile("anim/hud", "hud");
    // Stops here if the head model is not among the loaded clips, since the previews checked below
    // are all built on it.
    ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("duvev.head0.clip"));
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    KyArmoryLibrary& armory = *design.GetArmoryLibrary();
    // 16 hats are one more than the 15 cells, which gives a second page with a single hat. The
    // frame id % 4 + 1 lies between 1 and 4 and is never 0, the value that stands for a cell
    // without a head.
    for (uint32_t id = 1; id <= 16; ++id)
    {
        KyHatData hat;
        hat.id = id;
        hat.frame = id % 4 + 1;
        armory.AddHatData(hat);
    }
    // A palette of the shipped palette library.
    ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->LoadPaletteLibrary(KyResourceManager::GetInstance(),
                                                                       "design\\global\\palettes.xml"));
    KyPaletteData green;
    green.id = "duvev_green";
    green.palette = "duvev_green";
    armory.AddPaletteData(green);
    KyGameUserProfile profile;
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev_green");
    palette.SetUniqueId(12);
    ASSERT_TRUE(profile.GetInventory().AddPalette(palette));
    profile.GetEquippedItems().SetPaletteId(12);

    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel("head", false);
    KySmartPointer<KyGuideMenuItemTabHeads> tab = new KyGuideMenuItemTabHeads(&armory);
    tab->LoadPageProgress(0, &profile, nullptr);
    // The palette is known as soon as the profile is loaded, before the tab is shown. The pair
    // holds the group hash first, then the palette hash.
    EXPECT_EQ(tab->GetUserPalette(), (std::pair<uint32_t, uint32_t>{KyHash::Compute("duvev"),
                                                                    KyHash::Compute("duvev_green")}));
    tab->ShowTab(guide);
    tab->UpdateTab(0.0f, guide);
    KyMovieClipRef page = guide.GetChild("itempage").GetChild("page");
    for (int32_t cell = 0; cell < 15; ++cell)
    {
        const KyPlayerSetupEquipmentPreviewMenuItem* preview = tab->GetCellPreview(cell);
        ASSERT_NE(preview, nullptr) << cell;
        EXPECT_STREQ(preview->GetModelName(), "duvev.head0.clip") << cell;
        // Hats are listed by ascending id from 1, so cell 0 wears hat 1 and cell 14 wears hat 15.
        EXPECT_EQ(preview->GetItem().AsHat()->hatId, uint32_t(cell + 1)) << cell;
        EXPECT_EQ(preview->GetPaletteKey(), KyHash::Compute("duvev_green")) << "the player's palette";
        EXPECT_FLOAT_EQ(preview->GetScale().x, 1.5f);
        char name[8];
        // The longest name, "item14", takes 7 characters with its terminator and so fits the
        // buffer of 8.
        std::snprintf(name, sizeof(name), "item%d", int(cell));
        KyMovieClipRef place = page.GetChild(name).GetChild("icon").GetChild("head");
        ASSERT_TRUE(place.IsValid()) << cell;
        EXPECT_TRUE(tab->IsCellDrawnIn(cell, place)) << cell;
    }
    // Hat 1 gives frame 1 % 4 + 1 = 2, and hat 3 in cell 2 gives 3 % 4 + 1 = 4.
    EXPECT_EQ(tab->GetCellHatFrame(0), 2);
    EXPECT_EQ(tab->GetCellHatFrame(2), 4);
    ASSERT_TRUE(tab->RequestNextPage());
    // The item page is put on a late frame before every update, so the tab finds each frame it
    // waits for already reached and gets through the turn without playback. The limit of 40 rounds
    // keeps a stuck turn from hanging the test.
    for (int i = 0; i < 40 && tab->IsTurning(); ++i)
    {
        guide.GetChild("itempage").GotoFrame(24, true);
        tab->UpdateTab(0.0f, guide);
    }
    EXPECT_EQ(tab->GetCurrentPage(), 1);
    // The cells and their previews are used again for the new page: cell 0 now carries hat 16,
    // whose frame is 16 % 4 + 1 = 1.
    EXPECT_EQ(tab->GetCellHatFrame(0), 1) << "hat 16 on the second page";
    EXPECT_EQ(tab->GetCellPreview(0)->GetItem().AsHat()->hatId, 16u);
    EXPECT_EQ(tab->GetCellHatFrame(1), 0) << "past the list: no head";
    // Cell 1 showed hat 2 on the first page. Its preview has to lose the model and also leave the
    // place in the icon, or the old head would remain visible on the second page.
    EXPECT_FALSE(tab->GetCellPreview(1)->HasModel());
    EXPECT_FALSE(tab->IsCellDrawnIn(1, page.GetChild("item1").GetChild("icon").GetChild("head")));
    // The tab lets go of the guide before the image with the clip is destroyed. The global design
    // pointer is cleared last, because the design data ends with this test.
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
    KyGameDesignData::SetInstance(nullptr);
}
}  // namespace
