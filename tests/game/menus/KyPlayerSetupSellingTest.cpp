// Selling from a player's panel: the confirm-sell item on the shipped clip
// "ui.sell", the sell button in "ui.sellpanel" and the currency counter on
// "ui.currencycounter" (anim/ui_playersetup).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/data/KyLootDataManager.h"
#include "game/menus/setup/KyConfirmSellMenuItem.h"
#include "game/menus/setup/KyCurrencyCounter.h"
#include "game/menus/setup/KyPlayerSetupSellButton.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyEconomyTestWorld.h"

namespace
{
class SellingTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyEconomyTestWorld>(1);
        KyLootDataManager* loot = m_world->Loot().Design().GetLootDataManager();
        // A hat and a gun fetch 12 whatever their tier; a boost 10 plus 10 a tier.
        for (const auto& [kind, base, perTier] : {std::tuple{0, 12.0f, 0.0f}, {1, 12.0f, 0.0f}, {3, 10.0f, 10.0f}})
        {
            // A price is the base plus the tier times the amount per tier: a t3 boost comes to 10
            // + 3 x 10 = 40. With a hat and a gun at 12 each, the three marked items total 64.
            KyItemCategoryCurrencyData data;
            data.itemType = kind;
            data.sellBase = base;
            data.sellPerTier = perTier;
            loot->AddItemCategoryCurrencyData(data);
        }
    }
    void TearDown() override
    {
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    KyInventory& Inventory() { return m_world->Profile().GetInventory(); }
    // A hat (12), a gun (12) and a boost of tier t3 (40), all marked for sale.
    std::vector<uint32_t> AddMarkedItems()
    {
        KyInventoryItem hat, gun, boost;
        hat.InitHat(KyInventoryItem::kHat, 1);
        gun.InitGun(KyInventoryItem::kGun, "popper");
        boost.InitKind(KyInventoryItem::kBoost);
        boost.AsBoost()->lootTier = KyHash::Compute("t3");
        // The ids come back in the order hat, gun, boost. Tests index them by that order: ids[0]
        // is the hat, ids[1] the gun and ids[2] the boost.
        std::vector<uint32_t> ids;
        for (KyInventoryItem* item : {&hat, &gun, &boost})
        {
            item->SetFlag(KyInventoryItem::kFlagSell, true);
            ids.push_back(uint32_t(KyEconomyTestWorld::Add(Inventory(), *item)));
        }
        return ids;
    }

    std::unique_ptr<KyEconomyTestWorld> m_world;
};

// Counts the "PlayerStatsItemSold" messages and the owner's callbacks.
struct SaleWitness
{
    int32_t messages = 0;
    int32_t itemsSold = 0;
    // The values reported through the hold progress list, in order. It stays empty until a sale
    // completes, which is what ends the tick loop in the first test.
    std::vector<int32_t> progress;
};
}  // namespace

TEST_F(SellingTest, TheCoinAnimationsEndSellsTheMarkedItemsAndCreditsTheTotal)
{
    const std::vector<uint32_t> ids = AddMarkedItems();
    // 99990 + 64 would be 100054, so the credit has to stop at the cap of 99999.
    m_world->Profile().m_currency = 99990;
    SaleWitness witness;
    KyEntity* listener = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("metrics", 0);
    // The handler holds the witness by reference, so the listener is destroyed at the end of the
    // test, while the witness still exists.
    recorder->m_onMessage = [&](KyEntityMessage&) {
        ++witness.messages;
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(recorder);
    // The subscription names the entity by its handle; the message then reaches the recorder as
    // one of that entity's components.
    KyEntityMgr::GetInstance()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("PlayerStatsItemSold"));

    KySmartPointer<KyConfirmSellMenuItem> sell = new KyConfirmSellMenuItem(&m_world->Users());
    sell->SetUserSlot(0);
    // The callbacks capture nothing and get the witness through the context pointer, so it has to
    // outlive the calls made by the ticks below.
    sell->GetItemSoldList().Add([](void* w) { ++static_cast<SaleWitness*>(w)->itemsSold; }, &witness);
    sell->GetHoldProgressList().Add(
        [](void* w, int32_t value) { static_cast<SaleWitness*>(w)->progress.push_back(value); }, &witness);
    // Without a list of ids the sale gathers the marked items itself; their ids come out in the
    // order they were added.
    sell->StartSale(nullptr, true);
    EXPECT_EQ(sell->GetTotalValue(), 64u) << "12 + 12 + 40";
    EXPECT_EQ(sell->GetItemIds(), ids);
    // The step mode is set through a static call and so isn't tied to this item; it is set back to
    // none straight after the loop. The loop is limited to 30 ticks, so a sale that doesn't
    // complete fails the expectations below instead of hanging the test.
    KyMovieClipObject::SetClipStepAdvance();  // the coins play as they tick
    // The item's tick plays its clip, one frame a tick.
    for (int32_t frame = 0; frame < 30 && witness.progress.empty(); ++frame)
        sell->Tick(1.0f / 30.0f);
    KyMovieClipObject::SetClipStepNone();
    EXPECT_EQ(witness.progress, std::vector<int32_t>{0}) << "the sale completed once";
    EXPECT_EQ(m_world->Profile().m_currency, 99999u) << "capped";
    EXPECT_EQ(Inventory().GetItemCount(), 0);
    // The profile's counter, the messages and the callbacks each count items and not sales, so one
    // sale of three items gives 3 in all of them.
    EXPECT_EQ(m_world->Profile().m_itemsSold, 3u);
    EXPECT_EQ(witness.messages, 3);
    EXPECT_EQ(witness.itemsSold, 3);
    listener->Destroy();
    sell->Destroy();
}

// The coins of a fresh confirm-sale item play by themselves: without a sale
// started their end sells nothing and reports nothing; a cancelled sale
// neither.
TEST_F(SellingTest, CoinsRunningWithoutAStartedSaleSellNothing)
{
    AddMarkedItems();
    SaleWitness witness;
    KySmartPointer<KyConfirmSellMenuItem> sell = new KyConfirmSellMenuItem(&m_world->Users());
    sell->SetUserSlot(0);
    sell->GetHoldProgressList().Add(
        [](void* w, int32_t value) { static_cast<SaleWitness*>(w)->progress.push_back(value); }, &witness);
    // The started sale in the test above has to complete within 30 ticks, so the same number here
    // lets the coins reach their end with no sale behind them.
    KyMovieClipObject::SetClipStepAdvance();
    for (int32_t frame = 0; frame < 30; ++frame)
        sell->Tick(1.0f / 30.0f);
    // The sale is cancelled before a single tick. The second run of 30 ticks then shows that the
    // end of the animation doesn't complete a sale that was called off.
    sell->StartSale(nullptr, false);
    sell->Cancel();
    for (int32_t frame = 0; frame < 30; ++frame)
        sell->Tick(1.0f / 30.0f);
    KyMovieClipObject::SetClipStepNone();
    EXPECT_TRUE(witness.progress.empty());
    EXPECT_EQ(Inventory().GetItemCount(), 3);
    EXPECT_EQ(m_world->Profile().m_itemsSold, 0u);
    sell->Destroy();
}

// Only items still marked, not equipped and not favourites are sold, and the
// credit is exactly the total shown.
TEST_F(SellingTest, ASaleSellsOnlyWhatItsTotalCounted)
{
    std::vector<uint32_t> ids = AddMarkedItems();
    KyInventoryItem unmarked;
    unmarked.InitHat(KyInventoryItem::kHat, 2);
    ids.push_back(uint32_t(KyEconomyTestWorld::Add(Inventory(), unmarked)));
    // The items are in the inventory by now, so the flag is set on the one that FindItem returns
    // and not on a local item.
    Inventory().FindItem(int32_t(ids[0]))->SetFlag(KyInventoryItem::kFlagFavorite, true);
    m_world->Profile().GetEquippedItems().SetGunId(int32_t(ids[1]));
    m_world->Profile().m_currency = 0;
    KySmartPointer<KyConfirmSellMenuItem> sell = new KyConfirmSellMenuItem(&m_world->Users());
    sell->SetUserSlot(0);
    // The list names all four items, and three are turned away: the hat is a favourite, the gun is
    // equipped and the second hat isn't marked. Naming an item in the list doesn't override these
    // checks, which leaves 40 from the boost.
    sell->StartSale(&ids, false);
    EXPECT_EQ(sell->GetTotalValue(), 40u) << "the boost alone";
    // Committing directly completes the sale without playing the coins. The currency started at 0,
    // so it must now equal the total shown.
    sell->CommitSale();
    EXPECT_EQ(m_world->Profile().m_currency, 40u);
    EXPECT_EQ(Inventory().GetItemCount(), 3) << "the favourite, the equipped gun and the unmarked hat stay";
    EXPECT_EQ(Inventory().FindItem(int32_t(ids[2])), nullptr);
    sell->Destroy();
}

TEST_F(SellingTest, TheCounterCountsEitherWayAndEndsOnItsTarget)
{
    // The last two arguments of ValueAt are the end time, 2.0, and a delay of 0.5 during which the
    // start value holds. At 1.25 the count is (1.25 - 0.5) / (2.0 - 0.5) = half way: 150 between
    // 100 and 200 in either direction, and 49999 for 99999, the fraction dropped. The values are
    // unsigned, so counting down can't rest on a plain to - from, which would wrap.
    struct Case
    {
        uint64_t from, to;
        float elapsed;
        uint64_t shown;
    };
    const Case cases[] = {
        {100, 200, 0.4f, 100}, {100, 200, 1.25f, 150}, {100, 200, 2.0f, 200}, {100, 200, 9.0f, 200},
        {200, 100, 1.25f, 150}, {200, 100, 2.0f, 100}, {0, 99999, 1.25f, 49999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KyCurrencyCounter::ValueAt(c.from, c.to, c.elapsed, 2.0f, 0.5f), c.shown)
            << c.from << " to " << c.to << " at " << c.elapsed;

    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("ui.currencycounter");
    ASSERT_NE(image->GetClip(), nullptr) << "ui.currencycounter ships";
    KyCurrencyCounter counter;
    counter.Bind(KyMovieClipRef(image->GetClip()->GetClip(), image->GetClip()), "");
    counter.SetValue(321, 5);
    // A second reference to the clip the counter was bound to, used to read the digit clips it
    // drives. For 321 the ones stand at frame 1 and the hundreds at frame 3, and the unused
    // thousands digit is hidden.
    KyMovieClipRef digits(image->GetClip()->GetClip(), image->GetClip());
    EXPECT_EQ(digits.GetChild("ones").GetCurrentFrame(), 1);
    EXPECT_EQ(digits.GetChild("hundreds").GetCurrentFrame(), 3);
    EXPECT_FALSE(digits.GetChild("thousands").IsVisible());
    // Down from 200 to 100: it must stop on 100, not run on below it.
    counter.CountTo(200, 100, 2.0f, 0.5f);
    // The count ends at 2.0 seconds, about 40 updates of 0.05; the limit of 100 keeps a count that
    // runs past its target from looping forever.
    for (int32_t frame = 0; frame < 100 && counter.IsCounting(); ++frame)
        counter.Update(0.05f);
    EXPECT_FALSE(counter.IsCounting());
    EXPECT_EQ(counter.GetShownValue(), 100u);
    EXPECT_EQ(digits.GetChild("hundreds").GetCurrentFrame(), 1);
    image->Destroy();
}

TEST_F(SellingTest, TheSellButtonCountsTheMarkedItemsAndChecksItsFormat)
{
    KySmartPointer<KyMenuItemImage> panel = new KyMenuItemImage("ui.sellpanel");
    ASSERT_NE(panel->GetClip(), nullptr) << "ui.sellpanel ships";
    KySmartPointer<KyPlayerSetupSellButton> button = new KyPlayerSetupSellButton(&m_world->Users());
    button->SetPanelClip(KyMovieClipRef(panel->GetClip()->GetClip(), panel->GetClip()));
    button->SetUser(0);
    EXPECT_EQ(button->GetCount(), 0);
    AddMarkedItems();
    // SetUser counted the inventory while it was empty, so the button is told to count again now
    // that three items are marked.
    button->Refresh();
    EXPECT_EQ(button->GetCount(), 3);
    EXPECT_EQ(button->GetTotal(), 64u);
    // The label and the bounds are checked after a tick; one of zero length is enough for both.
    button->Tick(0.0f);
    EXPECT_TRUE(button->GetLabel()->IsVisible());
    EXPECT_TRUE(button->GetBounds().m_valid);

    // A usable format has exactly one %d and then one %u; %% is plain text and doesn't count. A
    // printf conversion that doesn't match its argument is undefined behaviour, so %s, a third
    // conversion, the longer %ld and %n, which writes through a pointer, are refused, as are a
    // missing %u and a null format.
    const struct
    {
        const char* format;
        bool usable;
    } formats[] = {{"Sell %d items for %u", true}, {"%d: %u %%", true},     {"Sell %d items", false},
                   {"Sell %s for %u", false},       {"%d %u %d", false},      {"%ld %u", false},
                   {"%d %n", false},                {nullptr, false}};
    for (const auto& row : formats)
        EXPECT_EQ(KyPlayerSetupSellButton::IsSaleFormat(row.format), row.usable)
            << (row.format != nullptr ? row.format : "null");
    // A user of -1 stands for nobody: the count and the total fall back to zero although the
    // marked items are still in the inventory.
    button->SetUser(-1);
    EXPECT_EQ(button->GetCount(), 0);
    EXPECT_EQ(button->GetTotal(), 0u);
    button->Destroy();
    panel->Destroy();
}
