// The grid entry on the shipped clips of anim/ui_playersetup.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyArmorySerializer.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
// Holds one grid entry built on the real animation data, so frame numbers and labels are those of
// the shipped clips. The loot world supplies the design data behind the items and is made before
// the entry and dropped after it. The tests set an item and marks, call Tick, and then read the
// clip back.
class GridEntryTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The animation file has to be in place before the entry is made, because the entry's icon
        // clip is checked right after construction.
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyLootTestWorld>();
        m_entry = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
        ASSERT_TRUE(m_entry->GetIconClip().IsValid()) << "ui.loot.icons ships in anim/ui_playersetup";
    }
    void TearDown() override
    {
        // Destroy comes before the pointer is released, and the entry goes before the world and
        // the base fixture that it was built on.
        m_entry->Destroy();
        m_entry = nullptr;
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    KyMovieClipRef Icon() const { return m_entry->GetIconClip(); }
    // Names the frame on which the nested "icon" clip stands, which tells which picture a cell
    // without a model shows.
    std::string PictureLabel() const
    {
        KyStringFixed<64> label;
        Icon().GetChild("icon").GetCurrentFrameLabel(label);
        return label.CStr();
    }
    // Builds a gun whose loot tier is the hash of "t" and the number: Gun(2) carries the hash of
    // "t2". Tiers count from 0, so that is the third tier.
    KyInventoryItem Gun(uint32_t tier) const
    {
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, "popper");
        gun.AsGun()->lootTier = KyHash::Compute(("t" + std::to_string(tier)).c_str());
        return gun;
    }

    std::unique_ptr<KyLootTestWorld> m_world;
    KySmartPointer<KyPlayerSetupGridEntryMenuItem> m_entry;
};
}  // namespace

TEST_F(GridEntryTest, TheIconFrameFollowsRarityThenSoldThenUnusable)
{
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev.red");
    KyInventoryItem sold = Gun(2);
    sold.SetFlag(KyInventoryItem::kFlagSold, true);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    // The expected frame of a tiered item is its tier number plus one: Gun(2) stands on frame 3.
    // An item without a tier falls back to frame 1.
    struct Case
    {
        const char* name;
        KyInventoryItem item;
        uint16_t frame;
        bool previewAttached;
        bool previewShown;
    } cases[] = {
        {"a gun of the third tier", Gun(2), 3, true, true},
        {"a hat without a tier", hat, 1, true, true},
        // A palette cannot be worn from a grid: the unusable look, its swatch still drawn.
        {"a palette", palette, KyPlayerSetupGridEntryMenuItem::kFrameUnusable, true, true},
        // A sold item shows the sold look and no preview.
        {"a sold gun", sold, KyPlayerSetupGridEntryMenuItem::kFrameSold, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_entry->SetItem(&c.item);
        // Set for all the cases, so that the sold gun shows that being sold wins over being
        // forbidden.
        m_entry->SetForbidden(true);
        m_entry->Tick(0.016f);
        EXPECT_EQ(Icon().GetCurrentFrame(), c.frame);
        EXPECT_EQ(m_entry->IsPreviewAttached(), c.previewAttached);
        EXPECT_EQ(m_entry->GetPreview()->IsVisible(), c.previewShown);
        // The "cannot have" sign never stands over a sold item.
        EXPECT_EQ(m_entry->GetForbiddenImage()->IsVisible(), c.frame != KyPlayerSetupGridEntryMenuItem::kFrameSold);
        // Both marks belong to the entry, so they are cleared here to keep one case from
        // influencing the next.
        m_entry->SetForbidden(false);
        m_entry->SetSold(false);
    }
    // An override makes an item usable whatever its kind.
    m_entry->SetItem(&palette);
    // The same palette stood on the unusable frame above. With the override it gets frame 1, like
    // the hat, since it has no tier either.
    m_entry->SetUsableOverride(true);
    m_entry->Tick(0.016f);
    EXPECT_EQ(Icon().GetCurrentFrame(), 1);
}

TEST_F(GridEntryTest, TheEmptyCellStaysEmptyWhateverItsMarks)
{
    KyInventoryItem gun = Gun(1);
    m_entry->SetItem(&gun);
    m_entry->ClearToEmpty();
    // The marks are set after clearing on purpose: either would change the frame of a cell with an
    // item, and the empty frame has to win over both.
    m_entry->SetSold(true);
    m_entry->SetUsableOverride(false);
    m_entry->Tick(0.016f);
    EXPECT_EQ(Icon().GetCurrentFrame(), KyPlayerSetupGridEntryMenuItem::kFrameEmpty);
    EXPECT_FALSE(m_entry->HasItem());
    EXPECT_FALSE(m_entry->IsPreviewAttached());
}

TEST_F(GridEntryTest, MarksFollowTheItemsFlagsAndTheEntrysSetters)
{
    KyInventoryItem gun = Gun(1);
    gun.SetFlag(KyInventoryItem::kFlagFavorite, true);
    gun.SetFlag(KyInventoryItem::kFlagNew, true);
    gun.SetFlag(KyInventoryItem::kFlagSell, true);
    m_entry->SetItem(&gun);
    // Secondary is a setter on the entry, while favourite, new and sell come from flags on the
    // item. One tick has to show both sorts together.
    m_entry->SetSecondary(true);
    m_entry->Tick(0.016f);
    EXPECT_TRUE(m_entry->GetFavoriteImage()->IsVisible());
    EXPECT_TRUE(m_entry->GetSaleImage()->IsVisible());
    EXPECT_TRUE(Icon().GetChild("newloot").IsVisible());
    EXPECT_FALSE(Icon().GetChild("fav").IsVisible()) << "the anchors stay hidden";
    EXPECT_FALSE(Icon().GetChild("trash").IsVisible());
    // The marks sit on their anchors in the cell.
    float x = 0.0f, y = 0.0f;
    // The hidden anchor still supplies the position: the entry draws its own image where the
    // clip's "fav" child stands.
    Icon().GetChild("fav").GetPosition(x, y);
    EXPECT_FLOAT_EQ(m_entry->GetFavoriteImage()->GetPosition().x, x);
    EXPECT_FLOAT_EQ(m_entry->GetFavoriteImage()->GetPosition().y, y);
    KyMovieClipRef equipped = Icon().GetChild("equipped");
    EXPECT_TRUE(equipped.IsVisible());
    // The frame is looked up by label, so the check holds even if the clip's frames are
    // renumbered.
    EXPECT_EQ(equipped.GetCurrentFrame(), equipped.GetFrameNumberFromLabel("secondary"));

    KyInventoryItem plain = Gun(1);
    // An item without flags has to switch off what the previous item left visible, because the
    // cell is reused and not rebuilt.
    m_entry->SetItem(&plain);
    m_entry->SetSecondary(false);
    m_entry->Tick(0.016f);
    EXPECT_FALSE(m_entry->GetFavoriteImage()->IsVisible());
    EXPECT_FALSE(m_entry->GetSaleImage()->IsVisible());
    EXPECT_FALSE(Icon().GetChild("newloot").IsVisible());
    EXPECT_FALSE(equipped.IsVisible());
    // One child clip serves both marks: it is hidden when neither is set, and its label tells
    // equipped from secondary.
    m_entry->SetEquipped(true);
    m_entry->Tick(0.016f);
    EXPECT_TRUE(equipped.IsVisible());
    EXPECT_EQ(equipped.GetCurrentFrame(), equipped.GetFrameNumberFromLabel("equipped"));
}

TEST_F(GridEntryTest, RelicsAndBoostsShowTheirPictureAndOthersTheirPreview)
{
    KyInventoryItem relic;
    // The id is a hash of a made-up name, so there is no icon name to find and the picture falls
    // back to "empty".
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("nosuchrelic"));
    m_entry->SetItem(&relic);
    m_entry->Tick(0.016f);
    EXPECT_FALSE(m_entry->IsPreviewAttached());
    EXPECT_EQ(PictureLabel(), "empty") << "a relic without an icon name";
    m_entry->SetMisc(true);
    m_entry->Tick(0.016f);
    EXPECT_EQ(PictureLabel(), "misc");
    // The shop's restock sign shows over a picture's kind as over a model's.
    m_entry->GetPreview()->SetRestockIcon();
    m_entry->Tick(0.016f);
    EXPECT_TRUE(m_entry->IsPreviewAttached());
    EXPECT_STREQ(m_entry->GetPreview()->GetModelName(), "ui.shop.restock");
    m_entry->SetItem(&relic);
    KyInventoryItem other;
    other.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("otherrelic"));
    // A different relic is set so that the restock sign has to give way. If it stayed attached, it
    // would cover the pictures of later items.
    m_entry->SetItem(&other);
    m_entry->Tick(0.016f);
    EXPECT_FALSE(m_entry->IsPreviewAttached()) << "the next item shows its own picture";

    KyInventoryItem gun = Gun(0);
    // No tick is needed here: SetItem itself attaches the preview.
    m_entry->SetItem(&gun);
    EXPECT_TRUE(m_entry->IsPreviewAttached());
    EXPECT_EQ(m_entry->GetPreview()->GetItemKind(), KyInventoryItem::kGun);
    // Clearing to blank keeps the preview in place, without an item.
    m_entry->ClearToBlank();
    EXPECT_TRUE(m_entry->IsPreviewAttached());
    EXPECT_EQ(m_entry->GetPreview()->GetItemKind(), KyInventoryItem::kNone);
}

TEST_F(GridEntryTest, ARevealHidesTheIconUnderTheLootBoxUntilShown)
{
    KyInventoryItem gun = Gun(1);
    m_entry->SetItem(&gun);
    m_entry->SetDisplayType(KyPlayerSetupGridEntryMenuItem::kRevealRare);
    // Not shown means that the loot box covers the cell: the overlay is visible and the preview
    // hidden. SetShown(true) swaps the two.
    m_entry->SetShown(false);
    m_entry->Tick(0.016f);
    ASSERT_TRUE(m_entry->GetOverlayClip().IsValid()) << "ui.looticon ships in anim/ui_playersetup";
    KyMenuItem* overlay = nullptr;
    // The overlay is found by its depth of 100 among the entry's children. The cast relies on the
    // node at that depth being a KyMenuItem, so another kind of node placed there would break this
    // search.
    for (KyDisplayNodeObject* node = m_entry->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (node->GetDepth() == 100)
            overlay = static_cast<KyMenuItem*>(node);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->IsVisible());
    // The rare reveal stands on frame 2 of the overlay clip.
    EXPECT_EQ(m_entry->GetOverlayClip().GetCurrentFrame(), 2);
    EXPECT_FALSE(m_entry->GetPreview()->IsVisible());

    m_entry->SetShown(true);
    m_entry->Tick(0.016f);
    EXPECT_FALSE(overlay->IsVisible());
    EXPECT_TRUE(m_entry->GetPreview()->IsVisible());

    // Leaving the reveal drops the box and shows the cell.
    m_entry->SetShown(false);
    m_entry->SetDisplayType(0);
    EXPECT_FALSE(m_entry->GetOverlayClip().IsValid());
    EXPECT_TRUE(m_entry->IsShown());
}

// The preview's look by the item's kind: a hat on the head at 0.425 shifted
// (-4, -8), a gun at 0.75 turned -67.2 degrees, a palette swatch that keeps
// its own palette (none for an item without an id), and a pickup item that
// cannot be shown and says so.
TEST_F(GridEntryTest, ThePreviewTakesItsKindsScaleTurnAndPaletteAndRefusesAPickup)
{
    KyMenuAnimData::AddFile("anim/hud", "hud");
    // Has to exist before the pickup item is tried, since it counts the log lines written during
    // its lifetime.
    KyCapturingLogListener log;
    KySmartPointer<KyPlayerSetupEquipmentPreviewMenuItem> preview = new KyPlayerSetupEquipmentPreviewMenuItem();
    // Set before the first Initialize. The hat then reports 9, the second argument, so a palette
    // given early survives the choice of an item.
    preview->SetPalette(7, 9);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    preview->Initialize(&hat);
    EXPECT_STREQ(preview->GetModelName(), "duvev.head0.clip");
    EXPECT_FLOAT_EQ(preview->GetPreviewScale(), 0.425f);
    EXPECT_FLOAT_EQ(preview->GetPreviewOffsetX(), -4.0f);
    EXPECT_FLOAT_EQ(preview->GetPreviewOffsetY(), -8.0f);
    EXPECT_EQ(preview->GetPaletteKey(), 9u) << "the owner's palette";
    ASSERT_TRUE(preview->GetClipBounds().m_valid);
    float x = 0.0f, y = 0.0f;
    preview->GetPlacement(x, y);
    const KyBounds2D& b = preview->GetClipBounds();
    // The middle of the clip's bounds is moved onto the origin before the shift. With bounds from
    // -10 to 30 the middle is 10, so x would be -4 - 10 = -14.
    EXPECT_FLOAT_EQ(x, -4.0f - (b.m_left + b.m_right) / 2.0f) << "centred on its place, then shifted";
    EXPECT_FLOAT_EQ(y, -8.0f - (b.m_top + b.m_bottom) / 2.0f);

    KyInventoryItem gun = Gun(0);
    // The same preview is initialised again without being destroyed, so the gun's scale and turn
    // must replace the hat's.
    preview->Initialize(&gun);
    EXPECT_FLOAT_EQ(preview->GetPreviewScale(), 0.75f);
    EXPECT_FLOAT_EQ(preview->GetPreviewRotation(), -67.2f);

    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev.red");
    // Takes the id away, which leaves the swatch without a palette of its own: no model, and a key
    // of 0 that the owner's SetPalette may not change.
    palette.SetUniqueId(-1);
    preview->Initialize(&palette);
    EXPECT_FALSE(preview->HasModel());
    EXPECT_TRUE(preview->IsPaletteLocked());
    preview->SetPalette(3, 4);
    EXPECT_EQ(preview->GetPaletteKey(), 0u) << "a locked palette stays none";

    KyInventoryItem pickup;
    pickup.InitPickupItem(KyLootPickupItemData(), 0);
    preview->Initialize(&pickup);
    EXPECT_FALSE(preview->HasModel());
    // The lock left by the palette has to be released even though this item is refused.
    EXPECT_FALSE(preview->IsPaletteLocked());
    EXPECT_EQ(log.Count("Cannot initialize a preview item from a pickup item."), 1);
    preview->Destroy();
}

// Every shipped gun's picture and every shipped hat on its head is drawn in a
// cell inside the cell's dark fill (50 on a side around the picture's place),
// with nothing of it past the fill for the grid's clip to cut: a picture that
// its kind's scale makes larger (the blaster's long barrel) is drawn smaller,
// one too small to make out there (a hat on its head) larger, each at least
// seven tenths of the fill across.
TEST_F(GridEntryTest, EveryShippedGunAndHatPictureIsDrawnInsideItsCell)
{
    KyMenuAnimData::AddFile("anim/hud", "hud");
    KyMenuAnimData::AddFile("anim/pickups", "pickups");
    KyGameDesignData shipped;
    // The last argument limits loading to guns and hats, the two kinds that this test draws.
    KyArmorySerializer().Load("design\\global\\armory.xml", KyResourceManager::GetInstance(),
                              shipped.GetArmoryLibrary(), kArmoryGuns | kArmoryHats);
    // The item calls and the preview work from the global design data, so the shipped set takes
    // its place for the length of the loop.
    KyGameDesignData::SetInstance(&shipped);
    const KyArmoryLibrary& armory = *shipped.GetArmoryLibrary();
    // Filled completely before the loop takes addresses of its elements, because growing a vector
    // can move them.
    std::vector<KyInventoryItem> items;
    KyArmoryLibrary::IdList guns;
    armory.GetGunNames(guns);
    for (const KyStringFixed<64>& id : guns)
    {
        items.emplace_back();
        items.back().InitGun(KyInventoryItem::kGun, id.CStr());
    }
    KyArmoryLibrary::HatSet hats;
    armory.GetAllHatIds(hats);
    // Hat ids are positions in a bit set, so the loop walks the whole range and takes the ones
    // that are set.
    for (uint32_t id = 0; id < KyArmoryLibrary::kHatBits; ++id)
        if (hats.Test(id))
        {
            items.emplace_back();
            items.back().InitHat(KyInventoryItem::kHat, id);
        }
    int32_t pictures = 0, fitted = 0, grown = 0;
    for (const KyInventoryItem& item : items)
    {
        m_entry->SetItem(&item);
        const KyPlayerSetupEquipmentPreviewMenuItem* preview = m_entry->GetPreview();
        // Items without a model have nothing to measure. They are left out of the count, which is
        // why a minimum number of pictures is checked at the end.
        if (!preview->HasModel())
            continue;
        ++pictures;
        const KyBounds2D drawn = preview->GetDrawnBounds();
        ASSERT_TRUE(drawn.m_valid) << preview->GetModelName();
        // The fill is 50 across and centred on the picture's place, so each edge has to stay
        // within 25 of the origin.
        EXPECT_TRUE(drawn.m_left >= -25.0f && drawn.m_right <= 25.0f && drawn.m_top >= -25.0f && drawn.m_bottom <= 25.0f)
            << KyInventoryUtils::GetItemName(item).CStr() << " (" << preview->GetModelName() << ") drawn from ("
            << drawn.m_left << ", " << drawn.m_top << ") to (" << drawn.m_right << ", " << drawn.m_bottom << ")";
        // Readable: its longer side spans seven tenths of the fill's 46 or more.
        EXPECT_GE(std::max(drawn.m_right - drawn.m_left, drawn.m_bottom - drawn.m_top), 46.0f * 0.7f - 0.01f)
            << KyInventoryUtils::GetItemName(item).CStr() << " (" << preview->GetModelName() << ") drawn too small";
        // Below 1 the picture was shrunk to fit and above 1 it was enlarged; exactly 1 counts as
        // neither.
        const float fit = preview->GetFitScale();
        fitted += fit < 1.0f ? 1 : 0;
        grown += fit > 1.0f ? 1 : 0;
    }
    // Puts the world's design data back before the local set goes out of scope, because the
    // fixture's teardown still follows.
    KyGameDesignData::SetInstance(&m_world->Design());
    // These minimums keep the test from passing on nothing: without them, an armory that loaded
    // empty would skip the loop and succeed.
    EXPECT_GE(pictures, 10) << "the shipped guns and hats draw pictures";
    EXPECT_GE(fitted, 1) << "the blaster is drawn smaller";
    EXPECT_GE(grown, 1) << "a hat on its small head is drawn larger";
}
