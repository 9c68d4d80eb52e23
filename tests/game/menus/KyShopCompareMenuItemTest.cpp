// The in-level shop's item card on the shipped clip "ui.playersetup".
#include <gtest/gtest.h>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyShopCompareMenuItem.h"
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
        KyGlyphDataFixture::SetUp();
        m_card = new KyShopCompareMenuItem(nullptr);
    }
    void TearDown() override
    {
        m_card->Destroy();
        m_card = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    KyMovieClipObject* Clip() const
    {
        for (KyDisplayNodeObject* node = m_card->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
            if (auto* image = KyDynamicCast<KyMenuItemImage>(node))
                return image->GetClip();
        return nullptr;
    }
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
        int32_t reason;
        int32_t frame;
    } reasons[] = {{2, 2}, {3, 3}, {7, 1}, {0, 1}};
    for (const auto& row : reasons)
    {
        m_card->ShowReason(row.reason);
        EXPECT_EQ(Child("reason").GetCurrentFrame(), row.frame) << row.reason;
    }

    m_card->ShowCurrency(uint64_t(1) << 33);
    EXPECT_STREQ(m_card->GetCurrencyLabel()->GetText(), "8589934592");
    m_card->SetUserName("Zed");
    m_card->Tick(1.0f / 30.0f);
    float x = 0.0f, y = 0.0f;
    Child("username").GetPosition(x, y);
    EXPECT_FLOAT_EQ(m_card->GetNameLabel()->GetPosition().x, x);
    EXPECT_FLOAT_EQ(m_card->GetNameLabel()->GetPosition().y, y);
    EXPECT_STREQ(m_card->GetNameLabel()->GetText(), "Zed");

    m_card->ShowOffer(gun, -1);
    const char* price = m_card->GetPriceLabel()->GetText();
    EXPECT_TRUE(price == nullptr || price[0] == '\0') << "a negative price shows none";
    m_card->HideCards();
    EXPECT_FALSE(Child("kind").IsVisible());
}
