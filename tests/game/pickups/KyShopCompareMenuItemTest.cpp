// The shops' compare panel on the shipped clips "ui.playersetup" (label
// "shopcompare") and "ui.itemcard".
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/pickups/KyShopOffers.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"
#include "engine/ui/KyMenuItemLabel.h"

namespace
{
// Builds the panel on real clip data inside a loot world. The panel comes up last and goes down
// first, since it is made while both the clips and the world are present.
class ShopCompareTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyLootTestWorld>();
        m_item = new KyShopCompareMenuItem(nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the item is destroyed and its pointer
        // cleared while the world and the glyph data still exist.
        m_item->Destroy();
        m_item = nullptr;
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    // A missing child gives an invalid reference instead of a null pointer, so callers test it
    // with IsValid().
    KyMovieClipRef Panel(const char* name) const { return m_item->GetPanelClip()->GetChildByName(name); }
    // The label of the frame on which the card's clip stands. It shows which form the card has
    // taken, such as "disabled" or "restock".
    static std::string Label(const KyItemCardMenuItem* card)
    {
        KyStringFixed<64> label;
        card->GetClip().GetCurrentFrameLabel(label);
        return label.CStr();
    }

    std::unique_ptr<KyLootTestWorld> m_world;
    KySmartPointer<KyShopCompareMenuItem> m_item;
};
}  // namespace

TEST_F(ShopCompareTest, TheOfferStandsOverTheEquippedItemWithAVsSign)
{
    // Asserted, not just expected, because Panel() calls through this pointer.
    ASSERT_NE(m_item->GetPanelClip(), nullptr) << "ui.playersetup ships";
    for (const char* child : {"username", "currency", "lives", "topitem", "bottomitem", "wifi"})
        EXPECT_TRUE(Panel(child).IsValid()) << child;
    // The panel's connection mark belongs to nobody: hidden on its first frame.
    EXPECT_FALSE(Panel("wifi").IsVisible());
    EXPECT_EQ(Panel("wifi").GetCurrentFrame(), 1);
    KyItemCardMenuItem* offer = m_item->GetOfferCard();
    KyItemCardMenuItem* current = m_item->GetCurrentCard();
    ASSERT_TRUE(offer->GetClip().IsValid()) << "ui.itemcard ships";
    ASSERT_TRUE(current->GetClip().IsValid());

    KyInventoryItem offered, equipped;
    offered.InitGun(KyInventoryItem::kGun, "popper");
    equipped.InitGun(KyInventoryItem::kGun, "duvev_blaster");
    // The arguments run in two groups: the offered gun with its damage figure 30 and its price
    // 120, then the equipped gun with its figure 37. The equipped group has no price.
    m_item->ShowOffer(offered, {}, {}, 30, 120, &equipped, {}, {}, 37);
    EXPECT_TRUE(offer->IsVisible());
    EXPECT_TRUE(current->IsVisible());
    EXPECT_TRUE(offer->IsVsVisible());
    EXPECT_TRUE(offer->GetClip().GetChild("vs").IsVisible());
    EXPECT_EQ(offer->GetPrice(), 120);
    EXPECT_TRUE(offer->GetClip().GetChild("item_price").IsVisible());
    // -1 stands for no price, which is what the equipped card holds. The same value passed as the
    // offer's price below hides its price clip.
    EXPECT_EQ(current->GetPrice(), -1);
    // The offer shows its change against the equipped gun: 30 - 37.
    KyMovieClipRef change = offer->GetClip().GetChild("dps2");
    EXPECT_TRUE(change.IsVisible());
    // The difference is 30 - 37 = -7. The digit clip shows the bare 7, while the arrow's frame 2
    // carries the direction.
    EXPECT_EQ(change.GetChild("dpsarrow").GetCurrentFrame(), 2);
    EXPECT_EQ(change.GetChild("ones").GetCurrentFrame(), 7);
    EXPECT_FALSE(current->GetClip().GetChild("dps2").IsVisible());

    // Nothing equipped to compare with: the bottom card and the sign go; a
    // negative price shows none.
    m_item->ShowOffer(offered, {}, {}, 30, -1, nullptr, {}, {}, 0);
    EXPECT_FALSE(current->IsVisible());
    EXPECT_FALSE(offer->IsVsVisible());
    EXPECT_FALSE(offer->GetClip().GetChild("item_price").IsVisible());

    m_item->ShowDisabled(offered, false, 2);
    EXPECT_EQ(Label(offer), "disabled");
    EXPECT_EQ(offer->GetLineKey(1).GetValue(), KyHash::Compute("ksiErrorInsufficientCurrency"));
    // The restock form reuses the offer card and its price field, so the 40 is read back from the
    // same place as an offer's price.
    m_item->ShowRestock(40);
    EXPECT_EQ(Label(offer), "restock");
    EXPECT_EQ(offer->GetPrice(), 40);
    m_item->HideCards();
    EXPECT_FALSE(offer->IsVisible());
    EXPECT_FALSE(current->IsVisible());
}

TEST_F(ShopCompareTest, TheNameSitsRightOfItsAnchorAndCoinsAddTheDelta)
{
    m_item->SetUserName("Zed");
    m_item->SetCurrencyDelta(345);
    // The setters above keep their values; the tick is what places the name and sets the digit
    // clips on a visible panel.
    m_item->Tick(1.0f / 30.0f);
    float x = 0.0f, y = 0.0f;
    Panel("username").GetPosition(x, y);
    // The label is not a child of the clip. It follows the "username" child's position, moved
    // sideways by the offset, with y unchanged.
    EXPECT_FLOAT_EQ(m_item->GetNameLabel()->GetPosition().x, x + KyShopCompareMenuItem::kNameOffsetX);
    EXPECT_FLOAT_EQ(m_item->GetNameLabel()->GetPosition().y, y);
    EXPECT_TRUE(m_item->GetNameLabel()->IsVisible());
    // No user: a balance of 0 plus the delta.
    KyMovieClipRef coins = Panel("currency");
    // 0 + 345 = 345 is split by digit, and each clip's frame number equals its digit: ones 5, tens
    // 4, hundreds 3. The thousands clip is hidden, so no leading zero shows.
    EXPECT_EQ(coins.GetChild("ones").GetCurrentFrame(), 5);
    EXPECT_EQ(coins.GetChild("tens").GetCurrentFrame(), 4);
    EXPECT_EQ(coins.GetChild("hundreds").GetCurrentFrame(), 3);
    EXPECT_FALSE(coins.GetChild("thousands").IsVisible());
}

// A level keeps a hidden panel for each player at each shop: hidden with its
// cards, it skips its ticks and is set up before it next draws; a card put up
// on it keeps it ticking.
TEST_F(ShopCompareTest, AHiddenPanelIsSetBeforeItDraws)
{
    // Hidden before any value is set and before the first tick, so nothing below can come from an
    // earlier set-up.
    m_item->SetVisible(false);
    m_item->SetUserName("Zed");
    m_item->SetCurrencyDelta(345);
    m_item->Tick(1.0f / 30.0f);
    EXPECT_FALSE(m_item->GetNameLabel()->IsVisible()) << "hidden: the tick leaves the panel alone";
    m_item->Render(nullptr, nullptr);
    EXPECT_FALSE(m_item->GetNameLabel()->IsVisible()) << "hidden: nothing draws, nothing is set";

    m_item->SetVisible(true);
    // No tick comes between showing the panel and this call, so the name and coins checked below
    // were set by the render itself. Without that step, a panel just shown would draw one frame
    // with old contents.
    m_item->Render(nullptr, nullptr);
    float x = 0.0f, y = 0.0f;
    Panel("username").GetPosition(x, y);
    EXPECT_TRUE(m_item->GetNameLabel()->IsVisible());
    EXPECT_FLOAT_EQ(m_item->GetNameLabel()->GetPosition().x, x + KyShopCompareMenuItem::kNameOffsetX);
    KyMovieClipRef coins = Panel("currency");
    EXPECT_EQ(coins.GetChild("ones").GetCurrentFrame(), 5);
    EXPECT_EQ(coins.GetChild("hundreds").GetCurrentFrame(), 3);

    m_item->SetVisible(false);
    m_item->SetUserName("Ann");
    KyInventoryItem offered;
    offered.InitGun(KyInventoryItem::kGun, "popper");
    // The panel itself stays hidden; the offer puts a visible card on it.
    m_item->ShowOffer(offered, {}, {}, 30, 120, nullptr, {}, {}, 0);
    m_item->Tick(1.0f / 30.0f);
    // The label's text is the proof here: the earlier render left it at "Zed", so reading "Ann"
    // means that the tick passed the new name on.
    EXPECT_STREQ(m_item->GetNameLabel()->GetLabel()->GetText(), "Ann") << "an offer on a hidden panel: it ticks";
}

// The comparison fills the cards from the user's profile; without users the
// offer stands alone.
TEST_F(ShopCompareTest, TheComparisonShowsAnOfferARestockOrNothing)
{
    KyInventoryItem offered;
    offered.InitGun(KyInventoryItem::kGun, "popper");
    // Null users must be accepted along with an index. The function also returns true below when
    // it hides the cards, so its result does not tell which form was shown.
    EXPECT_TRUE(KyShopOffers::FillShopComparison(nullptr, 0, *m_item, &offered, 55));
    EXPECT_TRUE(m_item->GetOfferCard()->IsVisible());
    EXPECT_FALSE(m_item->GetCurrentCard()->IsVisible()) << "no profile: nothing to compare with";
    EXPECT_EQ(m_item->GetOfferCard()->GetPrice(), 55);

    // An item that was never initialised stands for an empty shop slot. With a price it becomes a
    // restock offer.
    KyInventoryItem empty;
    EXPECT_TRUE(KyShopOffers::FillShopComparison(nullptr, 0, *m_item, &empty, 55));
    EXPECT_EQ(Label(m_item->GetOfferCard()), "restock");
    // The sold flag on the same empty item turns the restock offer into hidden cards, so the flag
    // outranks the empty slot.
    empty.SetFlag(KyInventoryItem::kFlagSold, true);
    EXPECT_TRUE(KyShopOffers::FillShopComparison(nullptr, 0, *m_item, &empty, 55));
    EXPECT_FALSE(m_item->GetOfferCard()->IsVisible()) << "sold out: the cards hide";
    EXPECT_TRUE(KyShopOffers::FillShopComparison(nullptr, 0, *m_item, nullptr, 55));
    EXPECT_FALSE(m_item->GetOfferCard()->IsVisible());
}
