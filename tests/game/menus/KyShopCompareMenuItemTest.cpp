// The in-level shop's item card on the shipped clip "ui.playersetup".
#include <gtest/gtest.h>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// The menu fixture with data/anim/ui loaded.
class ShopCardTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        // The base is set up before the card is made, because the card's constructor looks up its
        // clip in the animation data that the base has loaded.
        KyGlyphDataFixture::SetUp();
        m_card = new KyShopCompareMenuItem(nullptr);
    }
    void TearDown() override
    {
        // The card is destroyed and the pointer cleared before the base is torn down, so the test
        // holds no reference to a card whose clip data is gone.
        m_card->Destroy();
        m_card = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    // Searches the card's direct children only and returns the clip of the first image among them,
    // or null when the card has no image child.
    KyMovieClipObject* Clip() const
    {
        for (KyDisplayNodeObject* node = m_card->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
            if (auto* image = KyDynamicCast<KyMenuItemImage>(node))
                return image->GetClip();
        return nullptr;
    }
    // Needs a card whose clip was found, since the result of Clip() is used without a check. That
    // is why the first test asserts on Clip() before it asks for a child.
    KyMovieClipRef Child(const char* name) const { return Clip()->GetChildByName(name); }

    KySmartPointer<KyShopCompareMenuItem> m_card;
};
}  // namespace

TEST_F(ShopCardTest, ShowsTheOfferItsPriceAndWhyItCannotBeBought)
{
    ASSERT_NE(Clip(), nullptr) << "the shipped clip is found";
    for (const char* child : {"kind", "reason", "username", "price", "currency"})
        EXPECT_TRUE(Child(child).IsValid()) << child;

    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "popper");
    m_card->ShowOffer(gun, 120);
    EXPECT_TRUE(Child("kind").IsVisible());
    EXPECT_EQ(Child("kind").GetCurrentFrame(), 2) << "the gun's frame";
    EXPECT_STREQ(m_card->GetPriceLabel()->GetText(), "120");
    EXPECT_EQ(Child("reason").GetCurrentFrame(), 1) << "no refusal";

    const struct
    {
        // Reasons 2 and 3 have frames of their own. 7 and 0 both land on frame 1, the frame an
        // offer without refusal shows, and because they follow 3 they also prove that a sign is
        // taken down again.
        int32_t reason;
        int32_t frame;
    } reasons[] = {{2, 2}, {3, 3}, {7, 1}, {0, 1}};
    for (const auto& row : reasons)
    {
        m_card->ShowReason(row.reason);
        EXPECT_EQ(Child("reason").GetCurrentFrame(), row.frame) << row.reason;
    }

    // 1 << 33 is 8589934592, which does not fit in 32 bits. An amount cut to 32 bits on its way to
    // the label would read 0.
    m_card->ShowCurrency(uint64_t(1) << 33);
    EXPECT_STREQ(m_card->GetCurrencyLabel()->GetText(), "8589934592");
    m_card->SetUserName("Zed");
    // The name label is compared with the clip's "username" child only after a tick has run on the
    // card.
    m_card->Tick(1.0f / 30.0f);
    float x = 0.0f, y = 0.0f;
    Child("username").GetPosition(x, y);
    EXPECT_FLOAT_EQ(m_card->GetNameLabel()->GetPosition().x, x);
    EXPECT_FLOAT_EQ(m_card->GetNameLabel()->GetPosition().y, y);
    EXPECT_STREQ(m_card->GetNameLabel()->GetText(), "Zed");

    m_card->ShowOffer(gun, -1);
    const char* price = m_card->GetPriceLabel()->GetText();
    // A label without text may hold null or an empty string, and both count as no price.
    EXPECT_TRUE(price == nullptr || price[0] == '\0') << "a negative price shows none";
    m_card->HideCards();
    EXPECT_FALSE(Child("kind").IsVisible());
}

// The offer is set against the user's current item of its kind, stat by stat:
// the summed difference picks the "compare" frame; an item of another kind,
// none at all or a refusal sign shows nothing to compare.
TEST_F(ShopCardTest, TheOfferIsComparedWithTheCurrentItemOfItsKind)
{
    ASSERT_TRUE(Child("compare").IsValid());
    constexpr uint32_t kDamage = 0x1001u;
    constexpr uint32_t kSpeed = 0x1002u;
    // Builds a hat with its first two modifier slots filled. The slot order is the caller's, so
    // two hats can carry the same stats in different slots.
    auto hat = [](uint32_t stat0, float value0, uint32_t stat1, float value1) {
        KyInventoryItem item;
        item.InitHat(KyInventoryItem::kHat, 7);
        KyHatItemData* data = item.AsHat();
        data->modifiers[0].stat = stat0;
        data->modifiers[0].SetFloat(value0);
        data->modifiers[1].stat = stat1;
        data->modifiers[1].SetFloat(value1);
        return item;
    };
    const KyInventoryItem current = hat(kDamage, 0.5f, kSpeed, 0.25f);
    struct Case
    {
        KyInventoryItem offer;
        int32_t verdict;
    };
    // In the first case damage gives +0.5 and the missing speed -0.25, so the sum is +0.25 and the
    // offer is higher; the stat 0xFFFFFFFF gets no row. In the second, damage gives -0.25 and
    // speed 0, so it is lower. The third has the same stats in swapped slots, and both differences
    // are 0.
    const Case cases[] = {
        {hat(kDamage, 1.0f, 0xFFFFFFFFu, 0.0f), KyShopCompareMenuItem::kVerdictHigher},  // +0.5 - 0.25
        {hat(kDamage, 0.25f, kSpeed, 0.25f), KyShopCompareMenuItem::kVerdictLower},
        {hat(kSpeed, 0.25f, kDamage, 0.5f), KyShopCompareMenuItem::kVerdictSame},
    };
    m_card->SetCurrentItem(&current);
    for (const Case& c : cases)
    {
        m_card->ShowOffer(c.offer, 50);
        EXPECT_EQ(m_card->GetShownVerdict(), c.verdict);
        // The verdict constants double as frame numbers of the "compare" child, so one value
        // checks both.
        EXPECT_EQ(Child("compare").GetCurrentFrame(), c.verdict);
        // Two rows in the third case show that stats are paired by their id and not by slot:
        // unpaired they would make four rows, with a sum that is still 0.
        ASSERT_EQ(m_card->GetCompareRowCount(), 2);
    }
    // The rows of the first offer: the damage both have, the speed only the current one has.
    m_card->ShowOffer(cases[0].offer, 50);
    EXPECT_EQ(m_card->GetCompareRow(0).stat, kDamage);
    EXPECT_FLOAT_EQ(m_card->GetCompareRow(0).offered, 1.0f);
    EXPECT_FLOAT_EQ(m_card->GetCompareRow(0).current, 0.5f);
    EXPECT_EQ(m_card->GetCompareRow(1).stat, kSpeed);
    // A stat the offer lacks counts as 0, so this row stands at 0 against 0.25 and pulls the sum
    // down.
    EXPECT_FLOAT_EQ(m_card->GetCompareRow(1).offered, 0.0f);
    EXPECT_FLOAT_EQ(m_card->GetCompareRow(1).current, 0.25f);

    m_card->ShowReason(2);
    EXPECT_EQ(Child("compare").GetCurrentFrame(), KyShopCompareMenuItem::kVerdictNone) << "the sign takes its place";
    // Showing the same offer again brings the verdict back, so a refusal sign lasts only until the
    // next offer.
    m_card->ShowOffer(cases[0].offer, 50);
    EXPECT_EQ(Child("compare").GetCurrentFrame(), KyShopCompareMenuItem::kVerdictHigher);

    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "popper");
    m_card->ShowOffer(gun, 50);
    EXPECT_EQ(m_card->GetShownVerdict(), KyShopCompareMenuItem::kVerdictNone) << "another kind";
    // The rows of the hat offer shown just before must be gone, not merely hidden behind the empty
    // verdict.
    EXPECT_EQ(m_card->GetCompareRowCount(), 0);
    m_card->SetCurrentItem(nullptr);
    m_card->ShowOffer(cases[0].offer, 50);
    EXPECT_EQ(Child("compare").GetCurrentFrame(), KyShopCompareMenuItem::kVerdictNone) << "nothing to compare with";
}
