// The train shop's slot items over the shipped "trigger_shop_icons" clip:
// rows, prices, sold and restock looks, focus, purchase flash and accept.
#include <gtest/gtest.h>

#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/menus/lockbox/KyReplaceClipRenderDelegate.h"
#include "game/menus/lockbox/KyShopItemMenuItem.h"
#include "game/menus/lockbox/KyShopMenuItem.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"

namespace
{
using ShopItem = KyLockboxLevelMenuDefs::ShopItem;

// Fixture for a shop with four kinds of entry: slot 0 sells a hat for 7, slot 1 a gun for 1234,
// slot 2 has no goods but a restock cost of 20, and slot 3 is flagged sold with no cost. The
// reroll row answers to slot 100 and starts at a price of 35. The tests count on these exact
// numbers.
class KyShopMenuItemTest : public ::testing::Test
{
protected:
    // The order matters: the entity table exists before any menu item is made, and the clip
    // library is loaded before the handle asks for a clip from it.
    void SetUp() override
    {
        // Menu items release each other only through their entity slots.
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyNodeMapClips::Load();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership", "mothership");
        KyMovieClipHandle::NewMovieClip(m_handle, "trigger_shop_icons");
        KyMovieClipObject* node = m_handle.Get();
        ASSERT_NE(node, nullptr) << "the shop's clip ships";
        m_clip = KyMovieClipRef(node->GetClip(), node);
        ShopItem hat;
        hat.item.InitHat(KyInventoryItem::kHat, 3);
        hat.cost = 7;
        ShopItem gun;
        gun.item.InitGun(KyInventoryItem::kGun, "duvev_blaster");
        gun.cost = 1234;
        ShopItem restock;
        // No item is set here, only a cost. The slot counts as sold, and the cost becomes the
        // price of restocking it.
        restock.cost = 20;
        ShopItem soldOut;
        soldOut.item.SetFlag(KyInventoryItem::kFlagSold, true);
        m_entries = {hat, gun, restock, soldOut};
        m_shop = new KyShopMenuItem();
        m_shop->AddRef();
        // The entries go in before the clip, because SetShopClip lays out the slots.
        m_shop->SetShopData(35, m_entries);
        m_shop->SetShopClip(m_clip);
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp returns before the shop is made, and gtest still runs TearDown,
        // so the pointer can be null here.
        if (m_shop != nullptr)
        {
            m_shop->Clear();
            m_shop->Destroy();
            // Balances the AddRef in SetUp. The pending entities are then released while the clips
            // are still loaded, and the entity manager goes last.
            m_shop->Release();
        }
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_handle.Release();
        KyNodeMapClips::Unload();
        KyEntityMgr::DestroyInstance();
    }
    static KyMovieClipRef Price(const KyShopItemMenuItem* item) { return item->GetSlotClip().GetChild("item_price"); }
    static bool Shown(const KyMovieClipRef& clip, const char* name) { return clip.GetChild(name).IsVisible(); }

    KyMovieClipHandle m_handle;
    KyMovieClipRef m_clip;
    std::vector<ShopItem> m_entries;
    KyShopMenuItem* m_shop = nullptr;
};

TEST_F(KyShopMenuItemTest, EachSignBecomesASlotWhoseRowReachesTheFloorBelowIt)
{
    // Slot 100 is the reroll row's id, not an index. It sits on sign shop_item0, while entries 0
    // to 3 sit on shop_item1 to shop_item4, so an entry's sign number is its slot plus one.
    for (int32_t slot : {0, 1, 2, 3, 100})
    {
        KyShopItemMenuItem* item = m_shop->GetSlotItem(slot);
        ASSERT_NE(item, nullptr) << slot;
        ASSERT_NE(item->GetDelegate(), nullptr) << slot;
        const char* name = slot == 100 ? "shop_item0" : (const char*[]){"shop_item1", "shop_item2", "shop_item3", "shop_item4"}[slot];
        EXPECT_EQ(item->GetDelegate()->GetOwnerClip(), m_clip.GetChild(name).GetClip())
            << "the copy draws in the sign's place";
    }
    // A point in the shop clip's space and the slot expected under it, with -1 for a miss. Y grows
    // downward: (85, 10) is just below the deck and still hits slot 3, while (0, 120) is too low
    // and (0, -400) too high.
    struct Case
    {
        float x, y;
        int32_t slot;
    };
    // The deck is y 0; the signs hang above it.
    for (const Case& c : {Case{-170, 0, 0}, Case{-85, -40, 1}, Case{0, 0, 2}, Case{85, 10, 3}, Case{170, 0, 100},
                          Case{-230, 0, -1}, Case{300, 0, -1}, Case{0, -400, -1}, Case{0, 120, -1}})
        EXPECT_EQ(m_shop->HitTestSlot(Math::KyVector2(c.x, c.y)), c.slot) << c.x << ", " << c.y;
}

TEST_F(KyShopMenuItemTest, PricesShowOnlyTheDigitsTheyNeedAndSoldSlotsTheirRestock)
{
    const KyMovieClipRef seven = Price(m_shop->GetSlotItem(0));
    // A digit's frame number is the digit itself, so a price of 7 puts "ones" on frame 7 and hides
    // the three higher digits.
    EXPECT_EQ(seven.GetChild("ones").GetCurrentFrame(), 7);
    for (const char* digit : {"tens", "hundreds", "thousands"})
        EXPECT_FALSE(Shown(seven, digit)) << digit;
    EXPECT_FALSE(Shown(seven, "strikethru"));
    const KyMovieClipRef many = Price(m_shop->GetSlotItem(1));
    const char* digits[] = {"thousands", "hundreds", "tens", "ones"};
    // 1234 read from the left: thousands on frame 1, hundreds on 2, tens on 3 and ones on 4, which
    // is i + 1 each time.
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Shown(many, digits[i])) << digits[i];
        EXPECT_EQ(many.GetChild(digits[i]).GetCurrentFrame(), i + 1) << digits[i];
    }
    // Above what four digits hold the price shows its most, not 0000.
    KyShopItemMenuItem::SetPriceDigits(many, 10000);
    for (const char* digit : digits)
        EXPECT_EQ(many.GetChild(digit).GetCurrentFrame(), 9) << digit;

    KyShopItemMenuItem* restock = m_shop->GetSlotItem(2);
    // This entry never had the sold flag set; having no goods is enough to count as sold.
    EXPECT_TRUE(restock->IsSold());
    EXPECT_TRUE(restock->GetSlotClip().GetChild("restock").IsVisible());
    EXPECT_EQ(restock->GetPrice(), 20u);
    KyShopItemMenuItem* gone = m_shop->GetSlotItem(3);
    EXPECT_TRUE(gone->IsSold());
    EXPECT_FALSE(gone->GetSlotClip().GetChild("item_price").IsVisible()) << "a sold-out slot shows no price";
    EXPECT_EQ(gone->GetPrice(), 0u);
    EXPECT_EQ(m_shop->GetSlotItem(0)->GetLootIcon() != nullptr, true);
    EXPECT_EQ(m_shop->GetSlotItem(100)->GetLootIcon(), nullptr) << "the reroll row never has goods";
    EXPECT_EQ(m_shop->GetSlotItem(100)->GetPrice(), 35u);

    // The hat is bought: its slot offers a restock; then new goods come.
    std::vector<ShopItem> after = m_entries;
    after[0] = ShopItem();
    after[0].cost = 15;
    // The second argument is the reroll row's new price, which moves from 35 to 40.
    m_shop->ShowEntries(after, 40);
    EXPECT_TRUE(m_shop->GetSlotItem(0)->IsSold());
    EXPECT_EQ(m_shop->GetSlotItem(0)->GetLootIcon(), nullptr);
    EXPECT_EQ(m_shop->GetSlotItem(0)->GetPrice(), 15u);
    EXPECT_EQ(m_shop->GetSlotItem(100)->GetPrice(), 40u);
    m_shop->ShowEntries(m_entries, 40);
    EXPECT_FALSE(m_shop->GetSlotItem(0)->IsSold());
    EXPECT_NE(m_shop->GetSlotItem(0)->GetLootIcon(), nullptr);
}

// The goods' icon draws inside the slot's copy, where its "lootitem"
// stands: drawing the level's shop clip draws the copy and the icon in it;
// once the goods are bought the icon and its place are gone.
TEST_F(KyShopMenuItemTest, TheGoodsIconDrawsInsideTheSlotsCopyUntilTheGoodsAreBought)
{
    // The icons' own clips, and the slots laid out anew with them.
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui_playersetup", "ui_playersetup");
    m_shop->SetShopClip(m_clip);
    KyShopItemMenuItem* hat = m_shop->GetSlotItem(0);
    ASSERT_NE(hat->GetLootIcon(), nullptr);
    KyDisplayNodeRenderDelegate* icon = hat->GetLootIconDelegate();
    ASSERT_NE(icon, nullptr) << "the icon is drawn by the copy";
    const KyMovieClipRef loot = hat->GetSlotClip().GetChild("lootitem");
    EXPECT_EQ(icon->GetOwnerClip(), loot.GetClip());
    EXPECT_TRUE(loot.IsVisible());
    EXPECT_EQ(icon->GetDisplayNode(), hat->GetLootIcon());

    KyRenderer renderer;
    KyNullRenderContext context;
    context.SetActive(true);
    // Draw returns false when it drew and true when there was nothing to draw, as the last test
    // also relies on.
    EXPECT_FALSE(icon->Draw(&renderer, &context)) << "the icon drew";
    // Nothing else has drawn into this context yet, so the count is the icon's alone.
    const uint32_t iconDraws = context.GetDrawCount();
    EXPECT_GT(iconDraws, 0u);
    // The whole shop as the level draws it: the copies, and the icon in its
    // copy (the shop's draws without it are fewer by the icon's).
    const auto shopDraws = [&] {
        // The context keeps a running total, so one pass is measured as a difference.
        const uint32_t before = context.GetDrawCount();
        m_clip.GetOwner()->Render(&renderer, &context);
        return context.GetDrawCount() - before;
    };
    const uint32_t withIcon = shopDraws();
    // With the icon hidden, the shop's draws must fall by exactly the icon's own count, which
    // shows that the icon is drawn once, through its slot's copy.
    hat->GetLootIcon()->SetVisible(false);
    EXPECT_EQ(withIcon - shopDraws(), iconDraws);
    hat->GetLootIcon()->SetVisible(true);

    std::vector<ShopItem> after = m_entries;
    after[0] = ShopItem();
    after[0].cost = 15;
    m_shop->ShowEntries(after, 40);
    // The item fetched before ShowEntries is asked again here, so the update has to change the
    // slot items in place.
    EXPECT_EQ(hat->GetLootIconDelegate(), nullptr);
    EXPECT_FALSE(hat->GetSlotClip().GetChild("lootitem").IsVisible()) << "the icon's place is gone with it";
}

TEST_F(KyShopMenuItemTest, AUserLooksAtOneSlotAndAcceptsItOnlyWhenTheMenuLetsItBuy)
{
    m_shop->SetUserSlot(1, 2);
    EXPECT_EQ(m_shop->GetUserSlot(1), 2);
    EXPECT_EQ(m_shop->GetSlotFocusUser(2), 1);
    // Two users may look at the same slot. The slot reports user 1 until that user moves to the
    // reroll row, and then user 2.
    m_shop->SetUserSlot(2, 2);
    EXPECT_EQ(m_shop->GetSlotFocusUser(2), 1) << "the first of its users";
    m_shop->SetUserSlot(1, 100);
    EXPECT_EQ(m_shop->GetUserSlot(1), 100);
    EXPECT_EQ(m_shop->GetSlotFocusUser(2), 2);
    // The reroll row's sign lights while looked at.
    m_shop->Tick(0.0f);
    KyMovieClipRef selected = m_shop->GetSlotItem(100)->GetSlotClip().GetChild("restock").GetChild("selected");
    // Frame 1 is the lit sign and frame 2 the unlit one. The sign is read after a Tick, and a step
    // of zero time is enough to update it.
    EXPECT_EQ(selected.GetCurrentFrame(), 1);
    m_shop->SetUserSlot(1, -1);
    EXPECT_EQ(m_shop->GetUserSlot(1), -1);
    m_shop->Tick(0.0f);
    EXPECT_EQ(selected.GetCurrentFrame(), 2);

    // Plays the menu's part: code is what canPurchase answers, and requests records each buy that
    // reaches requestBuy. The hooks capture nothing and find this state through the object
    // pointer.
    struct Answers
    {
        int32_t code = 0;
        std::vector<std::pair<int32_t, int32_t>> requests;
    } answers;
    KyShopMenuItem::Hooks hooks;
    hooks.object = &answers;
    hooks.canPurchase = [](void* o, int32_t, int32_t) { return static_cast<Answers*>(o)->code; };
    hooks.requestBuy = [](void* o, int32_t user, int32_t slot) {
        static_cast<Answers*>(o)->requests.emplace_back(user, slot);
        return true;
    };
    m_shop->SetHooks(hooks);
    EXPECT_FALSE(m_shop->OnAcceptSelection(1)) << "looking at nothing";
    m_shop->SetUserSlot(1, 100);
    // Any answer used here other than 0 stands for a refusal; 0 lets the purchase go on.
    answers.code = 2;
    EXPECT_FALSE(m_shop->OnAcceptSelection(1));
    answers.code = 0;
    EXPECT_TRUE(m_shop->OnAcceptSelection(1));
    // One request only: neither looking at nothing nor the refused accept got as far as
    // requestBuy.
    EXPECT_EQ(answers.requests, (std::vector<std::pair<int32_t, int32_t>>{{1, 100}}));
}

TEST_F(KyShopMenuItemTest, TheFlashPlaysOnceInTheBuyersPaletteAndACopyThatIsGoneDrawsNothing)
{
    KyShopItemMenuItem* item = m_shop->GetSlotItem(1);
    KyMovieClipRef flash = item->GetSlotClip().GetChild("purchased_flash");
    EXPECT_EQ(flash.GetCurrentFrame(), flash.GetTotalFrames()) << "at rest on its last frame";
    // The two keys differ, so a swap between group and palette would show.
    m_shop->PlaySlotPurchasedFlash(1, 11, 22);
    EXPECT_TRUE(item->IsFlashing());
    EXPECT_EQ(item->GetDelegate()->GetPalette().m_groupKey, 11u);
    EXPECT_EQ(item->GetDelegate()->GetPalette().m_paletteKey, 22u);
    // The step mode is static, shared by all clips, so it is switched back as soon as the loop
    // ends.
    KyMovieClipObject::SetClipStepAdvance();
    // At 1/30 second a tick, 40 ticks cover about 1.3 seconds. The limit makes a flash that never
    // ends fail the check below instead of hanging the test.
    for (int32_t i = 0; i < 40 && item->IsFlashing(); ++i)
        item->Tick(1.0f / 30.0f);
    KyMovieClipObject::SetClipStepNone();
    EXPECT_FALSE(item->IsFlashing());
    EXPECT_EQ(flash.GetCurrentFrame(), flash.GetTotalFrames());

    // An item with no clip or data given to it: the flash request must be ignored, leaving the
    // item at rest.
    auto* bare = new KyShopItemMenuItem();
    bare->AddRef();
    bare->PlayPurchasedFlash(1, 2);
    EXPECT_FALSE(bare->IsFlashing()) << "nothing set up, nothing flashes";
    bare->Destroy();
    bare->Release();

    KyReplaceClipRenderDelegate* delegate = item->GetDelegate();
    EXPECT_TRUE(delegate->Draw(nullptr, nullptr)) << "no renderer: nothing drawn";
    delegate->ReleaseClip();
    KyNullRenderContext context;
    EXPECT_TRUE(delegate->Draw(reinterpret_cast<KyRenderer*>(&context), &context)) << "the copy is gone";
}
}  // namespace

