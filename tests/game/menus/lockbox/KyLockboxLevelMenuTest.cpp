// The lockbox level's shops: seeds and seeded offers that two machines make
// alike, and the protocol through which the host decides who controls a slot
// and whether a purchase goes through (messages 144-147, 151).
#include <gtest/gtest.h>
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/core/KyDictionary.h"
#include "engine/render/KyScreenFontMgr.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include <iterator>
#include <fstream>
#include <filesystem>

#include <tinyxml2.h>

#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"

#include <deque>
#include "tests/engine/core/KyShippedDictionaries.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include <cstdio>
#include "engine/core/KyBounds2D.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/core/KyLocalizedText.h"
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/entity/KyComponentFactory.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyPickupUtils.h"
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"
#include "game/profile/KyInventory.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/media/KyAudioManager.h"
#include "game/data/KyLootDataManager.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyMothershipLicenseStatusMenuItem.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/game/level/camera/KyGameplayCameraTestSupport.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/IKyProfileQueries.h"
#include "game/profile/KyProfileQueries.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/menus/lockbox/KyShopMenuItem.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/profile/KyEconomyTestWorld.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/input/KyInputDeviceData.h"
#include "tests/engine/input/InputTestFakes.h"
#include "engine/ui/KyMenuManager.h"
#include "tests/engine/ui/KyMenuTestSupport.h"  // the menu pad
#include "engine/input/KyDuvevGamePad.h"

namespace
{
using namespace KyLockboxLevelMenuDefs;
namespace MsgDefs = KyGameSessionMessageDefs;

TEST(KyLockboxShopSeedsTest, SeedsAndSlotBytesFollowTheirFormulas)
{
    struct Case
    {
        uint32_t mainSeed;
        int32_t x, y;
        uint32_t expected;
    };
    for (const Case& c : {Case{5, 2, 3, 60}, Case{0, 2, 3, 0x87654321u}, Case{7, -1, 4, 0x87654321u},
                          Case{7, 4, -1, 0x87654321u}, Case{0x80000001u, 1, 0, 2u}})
        EXPECT_EQ(NodeShopSeed(c.mainSeed, c.x, c.y), c.expected) << c.mainSeed << " at " << c.x << "," << c.y;
    EXPECT_EQ(ItemSeed(10, 1, 2), 380u * 3u * 10u);
    EXPECT_EQ(ItemSeed(0xFFFFFFFFu, 0, 0), 0xFFFFFFFFu * 379u);
    EXPECT_EQ(CostSeed(10, 2, 3), 10u + 300000u + 2000u);

    struct Byte
    {
        uint8_t b;
        bool soldOut, bought;
        uint32_t generation;
        uint8_t next, step;
    };
    for (const Byte& c : {Byte{0, false, false, 0, 2, 1}, Byte{3, false, true, 1, 4, 4},
                          Byte{0x0A, false, false, 5, 0x0C, 0x0B}, Byte{0xFE, false, false, 127, 0xFF, 0xFF},
                          Byte{0xFF, true, false, 127, 0xFF, 0xFF}})
    {
        EXPECT_EQ(IsSlotSoldOut(c.b), c.soldOut) << int(c.b);
        EXPECT_EQ(IsSlotBought(c.b), c.bought) << int(c.b);
        EXPECT_EQ(SlotGeneration(c.b), c.generation) << int(c.b);
        EXPECT_EQ(NextSlotGeneration(c.b), c.next) << int(c.b);
        EXPECT_EQ(StepSlotState(c.b), c.step) << int(c.b);
    }
}

// Two of the game's four users on this machine (0 and 1, with profiles
// unlocking two hats and both guns for the shop), a third user (2) playing on
// the peer of machine 7, and a loot world whose random buys cost 100-149,
// restocks 20 and rerolls 30-39. The menu's messages go round a wire: the
// host's own messages with local delivery come back to it.
class KyLockboxLevelMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shop's menu items release each other only through their
        // entity slots.
        KyEntityMgr::GetInstance()->InitializeEntityTable(8192);
        // Each player's three setup panels hold many clip instances (the
        // game's table holds 100,000).
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(16384);
        m_world = std::make_unique<KyEconomyTestWorld>(2);
        KyLootDataManager* loot = m_world->Loot().Design().GetLootDataManager();
        KyItemCategoryCurrencyData random;
        random.buyValue = {100, 50};
        random.weights = {{KyInventoryItem::kHat, 1}, {KyInventoryItem::kGun, 3}};
        loot->SetRandomCurrencyData(random);
        KyItemCategoryCurrencyData restock;
        restock.buyValue = {20, 0};
        loot->SetRestockCurrencyData(restock);
        KyItemCategoryCurrencyData reroll;
        reroll.buyValue = {30, 10};
        loot->SetRerollCurrencyData(reroll);
        for (int32_t i = 0; i < 2; ++i)
        {
            KyGameUserProfile& profile = m_world->Profile(i);
            profile.m_shopUnlocks.hats = {2, 3};
            profile.m_shopUnlocks.guns = {KyHash::Compute("duvev_blaster"), KyHash::Compute("popper")};
            profile.m_shopUnlocks.maxShopHearts = 1;
            profile.m_lockboxLevelData.seed = 4242;
            profile.m_currency = 1000;
        }
        m_remoteProfile.SetValid(true);
        m_remote.m_local = false;
        m_remote.m_peerId.value = 7;
        m_remote.SetHasPlatformUser(false);
        m_remote.SetSessionPlayerIndex(2);
        m_remote.m_profile = &m_remoteProfile;
        m_world->Users().m_users[2] = &m_remote;
        m_menu = std::make_unique<KyLockboxLevelMenu>(&m_world->Users(), nullptr);
        m_menu->SetSender(this, &Wire);
        m_menu->CreateMothershipShopData();
        m_menu->OnEnterLevelSetupStates();
        // Purchases wait until 2.5 s have passed since the last reroll.
        m_menu->Tick(1.0f / 30.0f);
    }
    void TearDown() override
    {
        m_menu.reset();
        m_world->Users().m_users[2] = nullptr;
        m_world.reset();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }

    static bool Wire(void* context, const uint8_t* message, int32_t target, uint8_t flags)
    {
        auto* self = static_cast<KyLockboxLevelMenuTest*>(context);
        EXPECT_EQ(flags, 3);
        std::vector<uint8_t> bytes(message, message + MsgDefs::ReadSize(message));
        self->m_sent.push_back({bytes, target});
        if (MsgDefs::HasLocalDelivery(message))
            self->m_loopback.push_back(bytes);
        return self->m_sendWorks;
    }
    // Hands the looped-back messages to the menu until none is left.
    void Pump()
    {
        while (!m_loopback.empty())
        {
            const std::vector<uint8_t> bytes = m_loopback.front();
            m_loopback.pop_front();
            m_menu->OnSessionMessage(MsgDefs::ReadType(bytes.data()), bytes.data(), nullptr);
        }
    }
    // A message as it arrives from another machine.
    void Receive(uint8_t type, std::vector<uint8_t> body, IKyNetPlayer* from)
    {
        std::vector<uint8_t> bytes(4 + body.size());
        MsgDefs::WriteHeader(bytes.data(), type, uint32_t(bytes.size()), true);
        std::copy(body.begin(), body.end(), bytes.begin() + 4);
        m_menu->OnSessionMessage(type, bytes.data(), from);
        Pump();
    }
    void Control(int32_t user, int32_t slot)
    {
        ASSERT_TRUE(m_menu->RequestControlShopItem(user, slot));
        Pump();
    }
    void Buy(int32_t user, int32_t slot)
    {
        ASSERT_TRUE(m_menu->OnRequestBuyItemFromShop(user, slot));
        Pump();
    }
    std::vector<std::vector<uint8_t>> SentOfType(uint8_t type) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& [bytes, target] : m_sent)
            if (MsgDefs::ReadType(bytes.data()) == type)
                out.push_back(bytes);
        return out;
    }
    // The last inform of control: {user, slot}.
    std::pair<int32_t, int32_t> LastControlAnswer() const
    {
        const auto informs = SentOfType(kMsgInformControl);
        if (informs.empty())
            return {-9, -9};
        return {informs.back()[4], int8_t(informs.back()[7])};
    }
    int32_t Controller(int32_t user)
    {
        const ShopControlState* state = m_menu->FindShopControlState(-1, -1);
        return state != nullptr ? state->controller[user] : -9;
    }
    uint8_t SlotByte(int32_t user, int32_t slot)
    {
        KyGameUserNodeMapInfo::tShopState* state = m_world->Profile(user).GetNodeMapInfo().FindShopState(-1, -1);
        return state != nullptr ? state->itemStates[size_t(slot)] : 0;
    }
    void Tick(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f)
        {
            m_menu->Tick(1.0f / 30.0f);
            Pump();
        }
    }

    std::unique_ptr<KyEconomyTestWorld> m_world;
    KyGameUserBase m_remote;
    KyGameUserProfile m_remoteProfile;
    std::unique_ptr<KyLockboxLevelMenu> m_menu;
    std::vector<std::pair<std::vector<uint8_t>, int32_t>> m_sent;
    std::deque<std::vector<uint8_t>> m_loopback;
    std::vector<KyFakeSend> m_fakeSent;
    bool m_sendWorks = true;
};

// Two machines that share the seed, the lists and the slot bytes make the
// same offer: kinds, items, slot ids and prices.
TEST_F(KyLockboxLevelMenuTest, TwoMachinesMakeTheSameOfferFromTheSameSeedAndBytes)
{
    const KyGameUserProfile& profile = m_world->Profile(0);
    KyBitArray<512> hats;
    hats.SetFromList(profile.m_shopUnlocks.hats);
    std::vector<KyLockboxLevelMenu::ShopItem> offers[2];
    for (auto& offer : offers)
    {
        KyGameUserNodeMapInfo::tShopState state;
        bool changed = false;
        ASSERT_TRUE(KyLockboxLevelMenu::GenerateShopItems(&m_world->Loot().Loot(),
                                                          m_world->Loot().Design().GetLootDataManager(), hats,
                                                          profile.m_shopUnlocks.guns, {}, 1, 777, 4, state, changed,
                                                          offer));
    }
    ASSERT_EQ(offers[0].size(), 4u);
    ASSERT_EQ(offers[1].size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(offers[0][i].item.GetKind(), offers[1][i].item.GetKind());
        EXPECT_TRUE(offers[0][i].item == offers[1][i].item) << "slot " << i;
        EXPECT_EQ(offers[0][i].item.GetUniqueId(), int32_t(i));
        EXPECT_EQ(offers[0][i].cost, offers[1][i].cost);
        EXPECT_GE(offers[0][i].cost, 100u);
        EXPECT_LT(offers[0][i].cost, 150u);
    }
    // Another seed makes another offer.
    KyGameUserNodeMapInfo::tShopState state;
    bool changed = false;
    std::vector<KyLockboxLevelMenu::ShopItem> other;
    KyLockboxLevelMenu::GenerateShopItems(&m_world->Loot().Loot(), m_world->Loot().Design().GetLootDataManager(),
                                          hats, profile.m_shopUnlocks.guns, {}, 1, 778, 4, state, changed, other);
    bool differs = false;
    for (size_t i = 0; i < 4; ++i)
        differs = differs || !(other[i].item == offers[0][i].item) || other[i].cost != offers[0][i].cost;
    EXPECT_TRUE(differs);
}

// Sold-out and bought slots hold placeholders in their places; a generator
// without loot data makes nothing.
TEST_F(KyLockboxLevelMenuTest, SoldOutAndBoughtSlotsKeepTheirPlacesAsPlaceholders)
{
    KyBitArray<512> hats;
    hats.SetFromList(std::vector<uint32_t>{2, 3});
    KyGameUserNodeMapInfo::tShopState state;
    state.itemStates = {0xFF, 3, 0, 0};
    bool changed = false;
    std::vector<KyLockboxLevelMenu::ShopItem> offer;
    ASSERT_TRUE(KyLockboxLevelMenu::GenerateShopItems(&m_world->Loot().Loot(),
                                                      m_world->Loot().Design().GetLootDataManager(), hats,
                                                      m_world->Profile().m_shopUnlocks.guns, {}, 1, 99, 4, state,
                                                      changed, offer));
    ASSERT_EQ(offer.size(), 4u);
    EXPECT_TRUE(offer[0].IsSoldOut());
    EXPECT_EQ(offer[0].cost, 0u);
    EXPECT_TRUE(offer[1].IsPlaceholder());
    EXPECT_FALSE(offer[1].IsSoldOut());
    EXPECT_EQ(offer[1].cost, 20u) << "the restock price";
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(offer[size_t(i)].item.GetUniqueId(), i);
    EXPECT_FALSE(offer[2].IsPlaceholder());

    EXPECT_FALSE(KyLockboxLevelMenu::GenerateShopItems(&m_world->Loot().Loot(), nullptr, hats, {}, {}, 1, 99, 4,
                                                       state, changed, offer));
    EXPECT_TRUE(offer.empty());
}

// The mothership shop takes the profile's lockbox seed (100 when it is 0),
// and its state reaches every user.
TEST_F(KyLockboxLevelMenuTest, TheMothershipShopTakesTheProfileSeedOrOneHundred)
{
    EXPECT_EQ(m_menu->GetMothershipSeed(), 4242u);
    const KyLockboxLevelMenu::ShopData* shop = m_menu->FindShopData(-1, -1);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->items.size(), 4u);
    EXPECT_GE(shop->rerollCost, 30u);
    EXPECT_LT(shop->rerollCost, 40u);
    EXPECT_NE(m_world->Profile(1).GetNodeMapInfo().FindShopState(-1, -1), nullptr);

    m_world->Profile(0).m_lockboxLevelData.seed = 0;
    m_menu->PreCreatePostMissionLockboxLevel();
    EXPECT_EQ(m_menu->GetMothershipSeed(), 100u);
}

// The first request for a slot wins; a repeat is granted again; a move to
// another slot is granted; giving up frees the slot.
TEST_F(KyLockboxLevelMenuTest, TheHostGrantsASlotToTheFirstUserWhoAsks)
{
    Control(0, 2);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(0, 2));
    EXPECT_EQ(m_menu->GetUserRecord(0).controlledSlot, 2);
    EXPECT_TRUE(m_menu->GetUserRecord(0).controlsShopItem);
    Control(1, 2);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(1, -1)) << "the slot is taken";
    EXPECT_EQ(Controller(1), -1);
    Control(0, 2);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(0, 2)) << "a repeat is granted";
    Control(0, 1);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(0, 1));
    EXPECT_EQ(Controller(0), 1);
    Control(1, 2);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(1, 2)) << "slot 2 is free again";
    Control(1, -1);
    EXPECT_EQ(Controller(1), -1);
    EXPECT_FALSE(m_menu->GetUserRecord(1).controlsShopItem);
    for (const auto& bytes : SentOfType(kMsgRequestControl))
    {
        EXPECT_EQ(bytes.size(), size_t(kControlSize));
        EXPECT_TRUE(MsgDefs::HasLocalDelivery(bytes.data()));
    }
}

// A peer speaks only for its own users, and only of slots -1, 0-3 and 100;
// anything else is dropped without an answer.
TEST_F(KyLockboxLevelMenuTest, APeersRequestsAreTakenOnlyForItsUsersAndKnownSlots)
{
    KyFakeNetPlayer peer(&m_fakeSent, 7, false);
    KyFakeNetPlayer stranger(&m_fakeSent, 9, false);
    struct Case
    {
        uint8_t user;
        int8_t slot;
        IKyNetPlayer* from;
        bool answered;
    };
    for (const Case& c : {Case{2, 1, &peer, true}, Case{2, 100, &peer, true}, Case{2, -1, &peer, true},
                          Case{0, 1, &peer, false}, Case{2, 1, &stranger, false}, Case{2, 4, &peer, false},
                          Case{2, 99, &peer, false}, Case{5, 1, &peer, false}, Case{2, -2, &peer, false}})
    {
        m_sent.clear();
        Receive(kMsgRequestControl, {c.user, uint8_t(-1), uint8_t(-1), uint8_t(c.slot)}, c.from);
        EXPECT_EQ(SentOfType(kMsgInformControl).size(), c.answered ? 1u : 0u)
            << "user " << int(c.user) << " slot " << int(c.slot);
    }
    // The same rule for purchases.
    m_sent.clear();
    Receive(kMsgRequestBuy, {0, uint8_t(-1), uint8_t(-1), 0}, &peer);
    Receive(kMsgRequestBuy, {2, uint8_t(-1), uint8_t(-1), 7}, &peer);
    EXPECT_TRUE(SentOfType(kMsgInformBuy).empty());
    Receive(kMsgRequestBuy, {2, uint8_t(-1), uint8_t(-1), 0}, &peer);
    ASSERT_EQ(SentOfType(kMsgInformBuy).size(), 1u);
    EXPECT_EQ(SentOfType(kMsgInformBuy)[0][4], 0) << "user 2 does not control slot 0";
}

// A user who left is released on the host's next tick, and the slot can be
// taken by another.
TEST_F(KyLockboxLevelMenuTest, ADepartedUsersSlotIsReleased)
{
    KyFakeNetPlayer peer(&m_fakeSent, 7, false);
    Receive(kMsgRequestControl, {2, uint8_t(-1), uint8_t(-1), 3}, &peer);
    EXPECT_EQ(Controller(2), 3);
    Control(0, 3);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(0, -1));
    m_world->Users().m_users[2] = nullptr;
    m_sent.clear();
    m_menu->Tick(1.0f / 30.0f);
    Pump();
    EXPECT_EQ(Controller(2), -1);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(2, -1));
    Control(0, 3);
    EXPECT_EQ(LastControlAnswer(), std::make_pair(0, 3));
}

// Only the slot's controller buys; the buyer pays and takes the item, the
// slot's byte steps to bought on every user and offers a restock.
TEST_F(KyLockboxLevelMenuTest, TheControllerBuysAndPays)
{
    const KyLockboxLevelMenu::ShopData* shop = m_menu->FindShopData(-1, -1);
    ASSERT_NE(shop, nullptr);
    const uint64_t price = shop->items[0].cost;
    const int32_t kind = shop->items[0].item.GetKind();
    ASSERT_NE(kind, KyInventoryItem::kNone);
    const int32_t before = m_world->Profile(0).GetInventory().GetItemCount();

    Buy(0, 0);
    ASSERT_EQ(SentOfType(kMsgInformBuy).size(), 1u);
    EXPECT_EQ(SentOfType(kMsgInformBuy)[0][4], 0) << "user 0 does not control slot 0";
    EXPECT_EQ(m_world->Profile(0).m_currency, 1000u);

    Control(0, 0);
    Control(1, 1);
    Buy(0, 0);
    const auto informs = SentOfType(kMsgInformBuy);
    ASSERT_EQ(informs.size(), 2u);
    EXPECT_EQ(informs[1].size(), size_t(kBuyInformSize));
    EXPECT_EQ(informs[1][4], 1);
    EXPECT_EQ(m_world->Profile(0).m_currency, 1000u - price);
    EXPECT_EQ(m_world->Profile(1).m_currency, 1000u) << "only the buyer pays";
    EXPECT_EQ(m_world->Profile(0).GetInventory().GetItemCount(), before + 1);
    EXPECT_EQ(SlotByte(0, 0), 1) << "bought";
    EXPECT_EQ(SlotByte(1, 0), 1) << "on every user";
    EXPECT_TRUE(shop->items[0].IsPlaceholder());
    EXPECT_EQ(shop->items[0].cost, 20u) << "a restock is offered";

    // The restock brings a new item at the next generation.
    Buy(0, 0);
    EXPECT_EQ(m_world->Profile(0).m_currency, 1000u - price - 20u);
    EXPECT_EQ(SlotByte(0, 0) & 1, 0) << "offered again";
    EXPECT_EQ(SlotGeneration(SlotByte(0, 0)), 1u);
    EXPECT_FALSE(shop->items[0].IsPlaceholder());
}

// A reroll purchase rerolls the shop 0.43333334 + 0.5 s later; purchases are
// refused for 2.5 s after it.
TEST_F(KyLockboxLevelMenuTest, ARerollAppliesLaterAndHoldsPurchasesOff)
{
    const KyLockboxLevelMenu::ShopData* shop = m_menu->FindShopData(-1, -1);
    ASSERT_NE(shop, nullptr);
    const uint64_t rerollCost = shop->rerollCost;
    Control(0, kRerollSlot);
    Control(1, 2);
    Buy(0, kRerollSlot);
    EXPECT_EQ(m_world->Profile(0).m_currency, 1000u - rerollCost);
    EXPECT_TRUE(m_menu->IsRerollPending());
    Tick(0.9f);
    EXPECT_EQ(SlotGeneration(SlotByte(0, 2)), 0u) << "not yet";
    Tick(0.1f);
    EXPECT_FALSE(m_menu->IsRerollPending());
    // Every slot moved on at least one generation (more when a draw did not
    // fit), on every user.
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        EXPECT_GE(SlotGeneration(SlotByte(0, slot)), 1u) << slot;
        EXPECT_EQ(SlotByte(1, slot), SlotByte(0, slot)) << slot;
    }

    m_sent.clear();
    Buy(1, 2);
    ASSERT_EQ(SentOfType(kMsgInformBuy).size(), 1u);
    EXPECT_EQ(SentOfType(kMsgInformBuy)[0][4], 0) << "within 2.5 s of the reroll";
    Tick(1.6f);
    m_sent.clear();
    Buy(1, 2);
    EXPECT_EQ(SentOfType(kMsgInformBuy)[0][4], 1);
}

// Every message of the shop has its size in the session's table, and the
// host's control states (151) fill its eight entries in the host's order;
// the entries past them stand where no shop is.
TEST_F(KyLockboxLevelMenuTest, MessageSizesAndTheControlStateBroadcast)
{
    struct Size
    {
        uint8_t type;
        uint32_t size;
    };
    for (const Size& c : {Size{140, 8}, Size{141, 8}, Size{144, 8}, Size{145, 8}, Size{146, 8}, Size{147, 9},
                          Size{150, 5}, Size{151, 52}, Size{154, 6}, Size{155, 980}, Size{160, 6},
                          Size{kMsgInformLicenseRowChoice, kLicenseRowChoiceSize}})
        EXPECT_EQ(MsgDefs::GetMessageSize(c.type), c.size) << int(c.type);
    Control(0, 1);
    m_sent.clear();
    Tick(2.05f);
    const auto states = SentOfType(kMsgInformControlStates);
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(states[0].size(), size_t(kControlStatesSize));
    EXPECT_FALSE(MsgDefs::HasLocalDelivery(states[0].data()));
    const std::vector<int8_t> first = {-1, -1, 1, -1, -1, -1};
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(int8_t(states[0][4 + i]), first[i]) << "the mothership's entry, byte " << i;
    for (size_t entry = 1; entry < 8; ++entry)
    {
        const uint8_t* bytes = states[0].data() + 4 + 6 * entry;
        EXPECT_EQ(int8_t(bytes[0]), kNoShopCoordinate) << entry;
        EXPECT_EQ(int8_t(bytes[1]), kNoShopCoordinate) << entry;
        for (int32_t j = 2; j < 6; ++j)
            EXPECT_EQ(int8_t(bytes[j]), -1) << entry;
    }
}

// With eight shops (the mothership's and seven on the map) the host's 151
// carries every one: a client's copy of each shop takes the host's
// controllers, the eighth as the first. An entry at a position no shop of the
// client's has changes nothing.
TEST_F(KyLockboxLevelMenuTest, AClientsCopyOfAllEightShopsHoldsTheHostsControllers)
{
    // Seven map shops on the host's first user's map, plus the mothership's.
    KyGameUserNodeMapInfo& map = m_world->Profile(0).GetNodeMapInfo();
    for (int32_t i = 0; i < 7; ++i)
        ASSERT_NE(map.FindOrAddShopState(i, 2 * i, true), nullptr);
    m_menu->OnEnterLevelSetupStates();
    ASSERT_EQ(m_menu->GetControlStates().size(), 8u);
    // The host's controllers: each shop's users hold slots by the shop's order.
    std::vector<std::vector<uint8_t>> broadcasts;
    {
        auto hostStates = m_menu->GetControlStates();
        m_sent.clear();
        Tick(2.05f);
        broadcasts = SentOfType(kMsgInformControlStates);
        ASSERT_EQ(broadcasts.size(), 1u);
        for (size_t n = 0; n < 8; ++n)
        {
            const uint8_t* entry = broadcasts[0].data() + 4 + 6 * n;
            EXPECT_EQ(int8_t(entry[0]), hostStates[n].position.x) << n;
            EXPECT_EQ(int8_t(entry[1]), hostStates[n].position.y) << n;
        }
    }
    // Write controllers into the host's message as the host would hold them:
    // user 0 at slot n % 4 of shop n, user 1 at slot 3 of the eighth.
    std::vector<uint8_t> message = broadcasts[0];
    for (size_t n = 0; n < 8; ++n)
    {
        uint8_t* entry = message.data() + 4 + 6 * n;
        entry[2] = uint8_t(n % 4);
        entry[3] = uint8_t(n == 7 ? 3 : -1);
    }

    // The same machine as a client, told by the host.
    m_world->Users().m_host = false;
    KyFakeNetPlayer host(&m_fakeSent, 1, false, true);
    m_menu->OnSessionMessage(kMsgInformControlStates, message.data(), &host);
    const auto& copy = m_menu->GetControlStates();
    ASSERT_EQ(copy.size(), 8u);
    for (size_t n = 0; n < 8; ++n)
    {
        EXPECT_EQ(copy[n].controller[0], int32_t(n % 4)) << "shop " << n;
        EXPECT_EQ(copy[n].controller[1], n == 7 ? 3 : -1) << "shop " << n;
    }

    // An entry for a shop the client does not have, and the unfilled marker
    // with controllers in it, change nothing.
    std::vector<uint8_t> stray = message;
    for (size_t n = 0; n < 8; ++n)
    {
        uint8_t* entry = stray.data() + 4 + 6 * n;
        entry[0] = uint8_t(n < 4 ? 100 + n : uint8_t(kNoShopCoordinate));
        entry[1] = uint8_t(n < 4 ? 100 : uint8_t(kNoShopCoordinate));
        entry[2] = 0;
    }
    m_menu->OnSessionMessage(kMsgInformControlStates, stray.data(), &host);
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ(copy[n].controller[0], int32_t(n % 4)) << "shop " << n;
    m_world->Users().m_host = true;
}

// Only the host's answers count: a peer's forged control or purchase answer
// and its first mothership coin change nothing here. The host's coin, sent
// when a mothership coin pickup is taken, comes back to it and every user
// it holds gains one.
TEST_F(KyLockboxLevelMenuTest, OnlyTheHostsAnswersAndCoinCountAndTheHostsCoinReachesEveryUser)
{
    KyFakeNetPlayer peer(&m_fakeSent, 7, false);
    Receive(kMsgInformControl, {2, uint8_t(-1), uint8_t(-1), 1}, &peer);
    EXPECT_EQ(m_menu->GetUserRecord(2).controlledSlot, -1) << "a peer cannot hand out slots";
    const uint64_t currency = m_world->Profile(0).m_currency;
    Receive(kMsgInformBuy, {1, 0, uint8_t(-1), uint8_t(-1), 0}, &peer);
    EXPECT_EQ(m_world->Profile(0).m_currency, currency) << "nor grant purchases";
    Receive(kMsgAddFirstCoin, {0}, &peer);
    EXPECT_EQ(m_world->Profile(0).m_mothershipCoins, 0u) << "nor coins";

    m_sent.clear();
    KyPickupTakenInfo other{nullptr, 4, 1};
    KyEntityMessage taken(KyHash::Compute("InformPickupTaken"));
    taken.SetArgument(other);
    m_menu->HandleMessage(taken);
    EXPECT_TRUE(SentOfType(kMsgAddFirstCoin).empty()) << "another kind of pickup";
    KyPickupTakenInfo coin{nullptr, kMothershipCoinPickupKind, 1};
    KyEntityMessage coinTaken(KyHash::Compute("InformPickupTaken"));
    coinTaken.SetArgument(coin);
    m_menu->HandleMessage(coinTaken);
    const auto coins = SentOfType(kMsgAddFirstCoin);
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].size(), size_t(kAddFirstCoinSize));
    EXPECT_TRUE(MsgDefs::HasLocalDelivery(coins[0].data()));
    EXPECT_EQ(m_sent.back().second, 1) << "to every machine";
    Pump();
    EXPECT_EQ(m_world->Profile(0).m_mothershipCoins, 1u);
    EXPECT_EQ(m_world->Profile(1).m_mothershipCoins, 1u);
    EXPECT_EQ(m_remoteProfile.m_mothershipCoins, 1u) << "the host's copy of the peer's profile too";
}

// The mothership deck's first coin as the level ships it: the player who
// walks into it makes the host send 150 once, and every user of every
// machine (the peer's profile copy here too) gains one coin.
TEST_F(KyLockboxLevelMenuTest, TheDecksShippedFirstCoinSendsOneHundredFiftyOnceAndEveryUserGainsIt)
{
    KyGameComponentUtils::RegisterComponentTypes();
    tinyxml2::XMLDocument prefabs;
    const std::string path = std::string(KY_SOURCE_DIR) + "/data/design/level/prefabs_lockbox.xml";
    ASSERT_EQ(prefabs.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* shipped = nullptr;
    for (const tinyxml2::XMLElement* prefab = prefabs.RootElement()->FirstChildElement("levelprefab");
         prefab != nullptr && shipped == nullptr; prefab = prefab->NextSiblingElement("levelprefab"))
        if (std::string(prefab->FirstChildElement("id")->GetText()) == "firstmothershipcoinpickup")
            shipped = prefab->FirstChildElement("entities")->FirstChildElement("entity");
    ASSERT_NE(shipped, nullptr) << "the deck's coin prefab";
    auto* coin = new KyEntity();
    ASSERT_TRUE(coin->ReadXml(shipped));
    coin->InitializeComponents();
    ASSERT_NE(coin->GetComponent<KyMothershipCoinPickupItemComponent>(), nullptr);
    auto* player = new KyEntity();
    player->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
    player->InitializeComponents();
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());

    m_menu->OnEnter(nullptr);
    m_sent.clear();
    KyPickupUtils::SetLevelPlayTime(10.0f);
    for (int touch = 0; touch < 2; ++touch)
        KyTriggerMessage::Send(coin->GetHandle(), coin->GetHandle(), player->GetHandle(), KyTriggerMessage::kFlagEntered);
    const auto coins = SentOfType(kMsgAddFirstCoin);
    ASSERT_EQ(coins.size(), 1u) << "once";
    EXPECT_EQ(m_sent.back().second, 1) << "to every machine";
    Pump();
    EXPECT_EQ(m_world->Profile(0).m_mothershipCoins, 1u);
    EXPECT_EQ(m_world->Profile(1).m_mothershipCoins, 1u);
    EXPECT_EQ(m_remoteProfile.m_mothershipCoins, 1u);
    EXPECT_EQ(m_world->Profile(0).GetCollectedItemInventory().GetMothershipCoinCount(), 0)
        << "the deck's coin is no find of a level";
    m_menu->OnExit(nullptr);
    KyGameEntityUtils::ClearPlayerCharacters();
    KyPickupUtils::SetLevelPlayTime(0.0f);
    KyComponentFactory::Shutdown();
}

// A local user holding the reroll row tells the peers (160, not to itself);
// a peer's hold is kept only for its own users of the four.
TEST_F(KyLockboxLevelMenuTest, RerollHoldsAreToldToThePeersAndKeptOnlyForTheSendersUsers)
{
    m_menu->SetHeldRerollUser(1);
    m_menu->SetHeldRerollUser(1);
    m_menu->SetHeldRerollUser(-1);
    const auto holds = SentOfType(kMsgInformHoldingReroll);
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[0].size(), size_t(kHoldingRerollSize));
    EXPECT_FALSE(MsgDefs::HasLocalDelivery(holds[0].data()));
    EXPECT_EQ(holds[0][4], 1);
    EXPECT_EQ(holds[0][5], 1);
    EXPECT_EQ(holds[1][4], 1);
    EXPECT_EQ(holds[1][5], 0);

    KyFakeNetPlayer peer(&m_fakeSent, 7, false);
    KyFakeNetPlayer stranger(&m_fakeSent, 9, false);
    Receive(kMsgInformHoldingReroll, {2, 1}, &peer);
    EXPECT_EQ(m_menu->GetRemoteRerollHoldMask(), 4u);
    for (const auto& [user, from] : {std::pair<uint8_t, IKyNetPlayer*>{0, &peer}, {2, &stranger}, {5, &peer}})
    {
        Receive(kMsgInformHoldingReroll, {user, 1}, from);
        EXPECT_EQ(m_menu->GetRemoteRerollHoldMask(), 4u) << int(user);
    }
    Receive(kMsgInformHoldingReroll, {2, 0}, &peer);
    EXPECT_EQ(m_menu->GetRemoteRerollHoldMask(), 0u);
}
}  // namespace

// What a lockbox level's game-flow state tells the menu of the visit.
class VisitOwner : public IKyLockboxLevelMenuOwner
{
public:
    explicit VisitOwner(bool postMission) : m_postMission(postMission) {}
    bool QueryStateVisibility(int32_t) override { return true; }
    bool IsPostMission() const override { return m_postMission; }
    KyEntity* CreatePlayerCharacter(KyGameUserBase*) override { return nullptr; }
    bool m_postMission;
};

// Inside its level the menu muffles the music (effect unit 1, the music
// channel's low-pass, at 500 Hz) and clears it (22000 Hz) when it is left.
TEST_F(KyLockboxLevelMenuTest, TheLevelMufflesTheMusicUntilItIsLeft)
{
    KyAudioManager audio;
    ASSERT_TRUE(audio.Initialize(false));
    ASSERT_TRUE(audio.AddChannelLowPass(1));
    KyAudioManager* before = KyAudioManager::PeekInstance();
    KyAudioManager::SetInstance(&audio);
    float cutoff = 0.0f;
    m_menu->OnEnter(nullptr);
    EXPECT_TRUE(m_menu->IsLoaded());
    EXPECT_TRUE(audio.GetDspParameter(1, cutoff));
    EXPECT_FLOAT_EQ(cutoff, 500.0f);
    m_menu->OnExit(nullptr);
    EXPECT_FALSE(m_menu->IsLoaded());
    EXPECT_TRUE(audio.GetDspParameter(1, cutoff));
    EXPECT_FLOAT_EQ(cutoff, 22000.0f);
    KyAudioManager::SetInstance(before);
}

// A level without a floor to open still lets the group go, 1.5 s after the
// request; Back meanwhile is swallowed and a second request changes nothing.
// Outside its level the menu goes at once. Only the host of a visit after a
// mission tells the peers (message 45, 5 bytes, to everybody).
TEST_F(KyLockboxLevelMenuTest, TheExitWaitsForTheFloorAndOnlyTheHostAfterAMissionSendsFortyFive)
{
    int32_t exits = 0;
    m_menu->GetExitEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &exits);
    VisitOwner afterMission(true);
    m_menu->SetOwner(&afterMission);

    m_menu->RequestExit();
    EXPECT_EQ(exits, 1) << "outside the level at once";
    ASSERT_EQ(SentOfType(kMsgExitToNodeMap).size(), 1u);
    EXPECT_EQ(SentOfType(kMsgExitToNodeMap)[0].size(), 5u);
    EXPECT_EQ(m_sent.back().second, 1) << "to everybody";

    m_menu->OnEnter(nullptr);
    m_menu->RequestExit();
    EXPECT_FLOAT_EQ(m_menu->GetLocalExitCountdown(), 1.5f);
    EXPECT_TRUE(m_menu->OnBack(0)) << "swallowed while the floor opens";
    m_menu->RequestExit();
    EXPECT_EQ(m_menu->GetExitRequestCount(), 2) << "a running exit is not asked again";
    Tick(1.4f);
    EXPECT_EQ(exits, 1);
    Tick(0.2f);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(SentOfType(kMsgExitToNodeMap).size(), 2u);
    EXPECT_FALSE(m_menu->OnBack(0)) << "nothing to take back any more";
    m_menu->OnExit(nullptr);

    // Between two levels of a mission nobody is told; a client never tells.
    VisitOwner midMission(false);
    m_menu->SetOwner(&midMission);
    m_menu->RequestExit();
    m_menu->SetOwner(&afterMission);
    m_world->Users().m_host = false;
    m_menu->RequestExit();
    EXPECT_EQ(exits, 4);
    EXPECT_EQ(SentOfType(kMsgExitToNodeMap).size(), 2u);
    m_menu->SetOwner(nullptr);
}

// Interact counts only for users 0-3; a user without an alien may use the
// level's items and has no alien to stop, so it is not ready to leave.
TEST_F(KyLockboxLevelMenuTest, AUserWithoutAnAlienCanInteractButIsNotStopped)
{
    m_menu->OnEnter(nullptr);
    EXPECT_TRUE(m_menu->CanActivateLockboxLevelItem(0));
    EXPECT_FALSE(m_menu->OnInteract(4));
    EXPECT_TRUE(m_menu->OnInteract(0));
    EXPECT_FALSE(m_menu->PushOverridePlayerControl(0, 0));
    EXPECT_EQ(m_menu->GetExitReadyUsers(), 0u);
    m_menu->OnExit(nullptr);
}

namespace
{
// The peer's machine (7) beside the host of the fixture: its own menu, its
// own users (user 2 plays here, 0 and 1 are the host's) and its player's
// profile with the same shop unlocks and seed. What either menu sends goes
// to the other as sent by that machine's player.
class KyLockboxTwoMachinesTest : public KyLockboxLevelMenuTest
{
protected:
    void SetUp() override
    {
        KyLockboxLevelMenuTest::SetUp();
        m_joinerUsers.m_host = false;
        for (int32_t i = 0; i < 2; ++i)
        {
            m_hostCopies[i].SetValid(true);
            m_hostSeats[i].m_local = false;
            m_hostSeats[i].m_peerId.value = 1;
            m_hostSeats[i].SetHasPlatformUser(false);
            m_hostSeats[i].SetSessionPlayerIndex(i);
            m_hostSeats[i].m_profile = &m_hostCopies[i];
            m_joinerUsers.m_users[i] = &m_hostSeats[i];
        }
        m_player.SetValid(true);
        m_player.m_shopUnlocks = m_world->Profile(0).m_shopUnlocks;
        m_player.m_lockboxLevelData.seed = 4242;
        m_player.m_currency = 1000;
        m_seat.m_peerId.value = 7;
        m_seat.m_profile = &m_player;
        m_joinerUsers.m_users[2] = &m_seat;
        m_remoteProfile.m_currency = 1000;
        AsJoiner([&] {
            m_joiner = std::make_unique<KyLockboxLevelMenu>(&m_joinerUsers, nullptr);
            m_joiner->SetSender(this, &JoinerWire);
            m_joiner->CreateMothershipShopData();
            m_joiner->OnEnterLevelSetupStates();
        });
        m_toJoiner.clear();
    }
    void TearDown() override
    {
        AsJoiner([&] { m_joiner.reset(); });
        for (KyGameUserBase*& user : m_joinerUsers.m_users)
            user = nullptr;
        KyLockboxLevelMenuTest::TearDown();
    }
    template <class Call>
    void AsJoiner(Call call)
    {
        KyGameServices::Get().m_userManager = &m_joinerUsers;
        call();
        KyGameServices::Get().m_userManager = &m_world->Users();
    }
    // The host's broadcasts go to the joiner too.
    static bool JoinerWire(void* context, const uint8_t* message, int32_t target, uint8_t)
    {
        auto* self = static_cast<KyLockboxTwoMachinesTest*>(context);
        std::vector<uint8_t> bytes(message, message + MsgDefs::ReadSize(message));
        self->m_toHost.push_back(bytes);
        if (MsgDefs::HasLocalDelivery(message) && target != 2)
            self->m_joinerLoopback.push_back(bytes);
        return true;
    }
    // Delivers both ways until nothing is left in flight.
    void Exchange()
    {
        for (int32_t round = 0; round < 20; ++round)
        {
            Pump();
            for (size_t i = m_forwarded; i < m_sent.size(); ++i)
                if (m_sent[i].second != 2)
                    m_toJoiner.push_back(m_sent[i].first);
            m_forwarded = m_sent.size();
            std::vector<std::vector<uint8_t>> toJoiner, toHost, loop;
            toJoiner.swap(m_toJoiner);
            toHost.swap(m_toHost);
            loop.swap(m_joinerLoopback);
            if (toJoiner.empty() && toHost.empty() && loop.empty())
                return;
            AsJoiner([&] {
                for (const auto& bytes : loop)
                    m_joiner->OnSessionMessage(MsgDefs::ReadType(bytes.data()), bytes.data(), nullptr);
                for (const auto& bytes : toJoiner)
                    m_joiner->OnSessionMessage(MsgDefs::ReadType(bytes.data()), bytes.data(), &m_hostPlayer);
            });
            for (const auto& bytes : toHost)
                m_menu->OnSessionMessage(MsgDefs::ReadType(bytes.data()), bytes.data(), &m_joinerPlayer);
        }
    }

    KyGameUserManagerBase m_joinerUsers;
    KyGameUserBase m_hostSeats[2];
    KyGameUserProfile m_hostCopies[2];
    KyGameUserBase m_seat;
    KyGameUserProfile m_player;
    std::unique_ptr<KyLockboxLevelMenu> m_joiner;
    std::vector<std::vector<uint8_t>> m_toJoiner;
    std::vector<std::vector<uint8_t>> m_toHost;
    std::vector<std::vector<uint8_t>> m_joinerLoopback;
    size_t m_forwarded = 0;
    KyFakeNetPlayer m_hostPlayer{&m_fakeSent, 1, false, true};
    KyFakeNetPlayer m_joinerPlayer{&m_fakeSent, 7, false};
};

// One slot, two buyers on two machines, one sale: both players ask for the
// same slot; the host's player asks first and holds it, the joiner's player
// is refused it and cannot buy it; the host's player buys it and pays on the
// host; on both machines the slot is bought, and the joiner's player keeps
// his money.
TEST_F(KyLockboxTwoMachinesTest, OneSlotTwoBuyersOneSale)
{
    const KyLockboxLevelMenu::ShopData* hostShop = m_menu->FindShopData(-1, -1);
    const KyLockboxLevelMenu::ShopData* joinerShop = nullptr;
    AsJoiner([&] { joinerShop = m_joiner->FindShopData(-1, -1); });
    ASSERT_NE(hostShop, nullptr);
    ASSERT_NE(joinerShop, nullptr);
    ASSERT_EQ(hostShop->items.size(), joinerShop->items.size());
    for (size_t i = 0; i < hostShop->items.size(); ++i)
    {
        EXPECT_EQ(hostShop->items[i].item.GetKind(), joinerShop->items[i].item.GetKind()) << i;
        EXPECT_EQ(hostShop->items[i].cost, joinerShop->items[i].cost) << i;
    }
    const uint64_t price = hostShop->items[1].cost;
    ASSERT_FALSE(hostShop->items[1].IsPlaceholder());

    ASSERT_TRUE(m_menu->RequestControlShopItem(0, 1));
    AsJoiner([&] { ASSERT_TRUE(m_joiner->RequestControlShopItem(2, 1)); });
    Exchange();
    EXPECT_EQ(m_menu->GetUserRecord(0).controlledSlot, 1);
    AsJoiner([&] {
        EXPECT_EQ(m_joiner->GetUserRecord(0).controlledSlot, 1) << "the joiner learns who holds it";
        EXPECT_EQ(m_joiner->GetUserRecord(2).controlledSlot, -1) << "its own player was refused";
    });

    Tick(2.6f);  // past the purchase cool-down
    Exchange();
    AsJoiner([&] { ASSERT_TRUE(m_joiner->OnRequestBuyItemFromShop(2, 1)); });
    ASSERT_TRUE(m_menu->OnRequestBuyItemFromShop(0, 1));
    Exchange();
    EXPECT_EQ(m_world->Profile(0).m_currency, 1000u - price) << "the host's player bought it";
    EXPECT_EQ(m_player.m_currency, 1000u) << "the joiner's player did not";
    EXPECT_TRUE(hostShop->items[1].IsPlaceholder());
    AsJoiner([&] {
        const KyLockboxLevelMenu::ShopData* shop = m_joiner->FindShopData(-1, -1);
        ASSERT_NE(shop, nullptr);
        EXPECT_TRUE(shop->items[1].IsPlaceholder()) << "the joiner's shop shows the sale";
        const KyGameUserNodeMapInfo::tShopState* state = m_player.GetNodeMapInfo().FindShopState(-1, -1);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(IsSlotBought(state->itemStates[1])) << "bought, in the joiner's profile too";
        EXPECT_EQ(state->itemStates, m_world->Profile(0).GetNodeMapInfo().FindShopState(-1, -1)->itemStates)
            << "the same bytes as the host's";
    });
}

// The hideout with its licence terminal for both machines: a level whose
// "trigger_license" zone the menus find, and two licences on offer (money,
// then an extra lockbox). The host's two players hold a coin each, the
// joiner's player one (the host's copy of his profile too).
class KyLockboxLicenseTest : public KyLockboxTwoMachinesTest
{
protected:
    void SetUp() override
    {
        KyLockboxTwoMachinesTest::SetUp();
        KyMothershipCoinSettings* settings = m_world->Loot().Design().GetMothershipCoinSettings();
        for (const char* name : {"money", "lockbox"})
        {
            KyMothershipPurchaseItemV3 item;
            item.id = KyHash::Compute(name);
            item.idName = name;
            KyMothershipPurchaseEffect effect;
            effect.type = KyHash::Compute(name == std::string("money") ? "addcurrency" : "nodemapmodifier");
            effect.amount = 100;
            effect.modifierId = KyHash::Compute("deltalockboxcount");
            effect.param0 = 1;
            item.effects.push_back(effect);
            settings->m_purchaseItemsV3.push_back(item);
        }
        const std::vector<uint32_t> offer = {KyHash::Compute("money"), KyHash::Compute("lockbox")};
        for (KyGameUserProfile* profile : {&m_world->Profile(0), &m_world->Profile(1), &m_player})
        {
            profile->m_lockboxLevelData.itemsV3 = offer;
            profile->m_mothershipCoins = 1;
            profile->m_currency = 0;
        }
        m_remoteProfile.m_mothershipCoins = 1;
        m_remoteProfile.m_currency = 0;
        m_zone = new KyEntity();
        m_setupZone = new KyEntity();
        m_purchaseZone = new KyEntity();
        m_missionZone = new KyEntity();
        m_kiosk = new KyEntity();
        m_level = new KyEntity();
        auto* finder = new KyEntityTest::RecordingComponent("finder", 0);
        finder->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != KyHash::Compute("FindEntityByLevelEntityName"))
                return kMsgResultNotHandled;
            const std::string name = m.GetArgument<const char*>();
            m.SetResult<KyEntity*>(name == "trigger_license"           ? m_zone
                                   : name == "trigger_setup"           ? m_setupZone
                                   : name == "trigger_purchase_mc"     ? m_purchaseZone
                                   : name == "trigger_exit_to_mission" ? m_missionZone
                                   : name == "licensev3"               ? m_kiosk
                                                                       : nullptr);
            return kMsgResultHandled;
        };
        m_level->AddComponent(finder);
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
        m_menu->OnEnter(nullptr);
        AsJoiner([&] { m_joiner->OnEnter(nullptr); });
        m_sent.clear();
        m_toHost.clear();
    }
    void TearDown() override
    {
        m_menu->OnExit(nullptr);
        AsJoiner([&] { m_joiner->OnExit(nullptr); });
        m_level->Destroy();
        m_zone->Destroy();
        m_setupZone->Destroy();
        m_purchaseZone->Destroy();
        m_missionZone->Destroy();
        m_kiosk->Destroy();
        KyLockboxTwoMachinesTest::TearDown();
    }
    KyMothershipLicenseV3MenuItem* Licence() const { return m_menu->GetLicenseItem(); }
    KyMothershipLicenseV3MenuItem* JoinerLicence() const { return m_joiner->GetLicenseItem(); }
    std::vector<uint8_t> LastOfType(uint8_t type) const
    {
        const auto all = SentOfType(type);
        return all.empty() ? std::vector<uint8_t>() : all.back();
    }

    KyEntity* m_zone = nullptr;
    KyEntity* m_setupZone = nullptr;
    KyEntity* m_purchaseZone = nullptr;
    KyEntity* m_missionZone = nullptr;
    KyEntity* m_kiosk = nullptr;  // the terminal's kiosk, its panel about its origin
    KyEntity* m_level = nullptr;
};

// A local player with a coin asks the host (140, 8 bytes, to the host with
// local delivery); the host reserves the first row and tells everybody
// (141); the purchase applies: the coin is spent, the licence's money paid
// out. Without a coin, or while his request is pending, nothing is sent.
TEST_F(KyLockboxLicenseTest, TheHostReservesTheNextLicenceForAPlayerWithACoin)
{
    ASSERT_TRUE(m_menu->IsLicenseTerminalEnabled());
    ASSERT_NE(Licence(), nullptr);
    EXPECT_EQ(Licence()->GetRow(0).itemId, KyHash::Compute("money")) << "the offer of the first local profile";
    m_world->Profile(1).m_mothershipCoins = 0;
    EXPECT_FALSE(m_menu->OnPurchaseLicenseV3Item(1));
    EXPECT_TRUE(SentOfType(kMsgRequestPurchaseLicense).empty()) << "no coin, no request";

    ASSERT_TRUE(m_menu->OnPurchaseLicenseV3Item(0));
    EXPECT_TRUE(m_menu->HasPendingLicensePurchase(0));
    EXPECT_FALSE(m_menu->OnPurchaseLicenseV3Item(0)) << "one request at a time";
    const auto requests = SentOfType(kMsgRequestPurchaseLicense);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].size(), size_t(kLicenseRequestSize));
    EXPECT_TRUE(MsgDefs::HasLocalDelivery(requests[0].data()));
    EXPECT_EQ(m_sent.back().second, 2) << "to the host";
    EXPECT_EQ(requests[0][4], 0);
    Pump();
    const auto inform = LastOfType(kMsgInformPurchaseLicense);
    ASSERT_EQ(inform.size(), size_t(kLicenseInformSize));
    EXPECT_TRUE(MsgDefs::HasLocalDelivery(inform.data()));
    EXPECT_EQ(inform[4], 0);
    EXPECT_EQ(inform[5], 1) << "granted";
    EXPECT_EQ(int8_t(inform[6]), 0) << "the first row";
    EXPECT_FALSE(m_menu->HasPendingLicensePurchase(0));
    EXPECT_TRUE(Licence()->GetRow(0).purchased);
    EXPECT_EQ(m_world->Profile(0).m_mothershipCoins, 0u);
    EXPECT_EQ(m_world->Profile(1).m_currency, 100u) << "the licence's money for every player";
}

// What a peer says counts only as its roles allow: it asks for its own
// players only, and only with a coin in the host's copy of the profile; only
// the host grants purchases and tells the node map; a peer tells who of its
// own players uses the terminal, and the terminal is entered together.
TEST_F(KyLockboxLicenseTest, APeersLicenceMessagesCountOnlyForItsPlayersAndTheHostsOnlyFromTheHost)
{
    KyFakeNetPlayer peer(&m_fakeSent, 7, false);
    Receive(kMsgRequestPurchaseLicense, {0, 0, 0, 0}, &peer);
    EXPECT_TRUE(SentOfType(kMsgInformPurchaseLicense).empty()) << "user 0 plays here, not on the peer";
    m_remoteProfile.m_mothershipCoins = 0;
    Receive(kMsgRequestPurchaseLicense, {2, 0, 0, 0}, &peer);
    auto inform = LastOfType(kMsgInformPurchaseLicense);
    ASSERT_FALSE(inform.empty());
    EXPECT_EQ(inform[5], 0) << "no coin in the host's copy";
    EXPECT_EQ(int8_t(inform[6]), -1);
    EXPECT_FALSE(Licence()->GetRow(0).purchased);
    m_remoteProfile.m_mothershipCoins = 1;
    Receive(kMsgRequestPurchaseLicense, {2, 0, 0, 0}, &peer);
    inform = LastOfType(kMsgInformPurchaseLicense);
    EXPECT_EQ(inform[5], 1);
    EXPECT_TRUE(Licence()->GetRow(0).purchased);
    EXPECT_EQ(m_remoteProfile.m_mothershipCoins, 0u) << "the host's copy pays too";

    Receive(kMsgInformPurchaseLicense, {0, 1, 1, 0}, &peer);
    EXPECT_FALSE(Licence()->GetRow(1).purchased) << "a peer grants nothing";
    std::vector<uint8_t> block(kFirstHostNodeMapSize - 4, 0);
    Licence()->StartMission();
    Receive(kMsgInformFirstHostNodeMap, block, &peer);
    EXPECT_FALSE(Licence()->HasNodeMapInfo()) << "nor tells the node map";
    Receive(kMsgInformFirstHostNodeMap, block, nullptr);
    EXPECT_TRUE(Licence()->HasNodeMapInfo());

    KyFakeNetPlayer stranger(&m_fakeSent, 9, false);
    Receive(kMsgInformLicenseUser, {2, 1}, &stranger);
    EXPECT_FALSE(m_menu->IsInLicenseTerminal(0)) << "user 2 does not play on machine 9";
    Receive(kMsgInformLicenseUser, {2, 1}, &peer);
    for (int32_t user : {0, 1, 2})
        EXPECT_TRUE(m_menu->IsInLicenseTerminal(user)) << user;
    EXPECT_TRUE(Licence()->IsFocusedBy(0));
    Receive(kMsgInformLicenseUser, {0, 0}, &peer);
    EXPECT_TRUE(m_menu->IsInLicenseTerminal(0)) << "nor user 0 on the peer";
    Receive(kMsgInformLicenseUser, {2, 0}, &peer);
    EXPECT_FALSE(m_menu->IsInLicenseTerminal(2));
    EXPECT_TRUE(m_menu->IsInLicenseTerminal(1));
}

// Every machine tells the others every 2 s which of its own players use the
// terminal (154, 6 bytes, to the others, no local delivery).
TEST_F(KyLockboxLicenseTest, EachMachineTellsTheOthersWhoOfItsPlayersUsesTheTerminal)
{
    Tick(2.1f);
    auto told = SentOfType(kMsgInformLicenseUser);
    ASSERT_EQ(told.size(), 2u) << "the host's two players";
    EXPECT_EQ(told[0].size(), size_t(kLicenseTerminalUserSize));
    EXPECT_FALSE(MsgDefs::HasLocalDelivery(told[0].data()));
    EXPECT_EQ(told[0][4], 0);
    EXPECT_EQ(told[0][5], 0);
    m_sent.clear();
    m_menu->EnterLicenseTerminal(1);
    EXPECT_TRUE(m_menu->IsInLicenseTerminal(1));
    Tick(2.1f);
    told = SentOfType(kMsgInformLicenseUser);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1][4], 1);
    EXPECT_EQ(told[1][5], 1);
}

// The card a player chooses at the terminal with Up and Down is lit on the
// other machine too (179, 7 bytes, to the others, no local delivery): sent
// when it changes and again with every 154 while he uses the terminal. A
// machine takes the word only from the machine the user plays on, only for
// a card of the four, only while he uses the terminal there and not once
// the mission starts.
TEST_F(KyLockboxLicenseTest, ACardChosenAtTheTerminalIsLitOnTheOtherMachineAndOnlyItsMachineMovesIt)
{
    for (int32_t user : {0, 1, 2})
    {
        m_menu->EnterLicenseTerminal(user);
        AsJoiner([&] { m_joiner->EnterLicenseTerminal(user); });
    }
    Exchange();
    m_sent.clear();
    m_forwarded = 0;
    ASSERT_TRUE(m_menu->OnNavigate(0, 1));
    auto told = SentOfType(kMsgInformLicenseRowChoice);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].size(), size_t(kLicenseRowChoiceSize));
    EXPECT_FALSE(MsgDefs::HasLocalDelivery(told[0].data()));
    EXPECT_EQ(m_sent.back().second, 0) << "to the others";
    EXPECT_EQ(told[0][4], 0);
    EXPECT_EQ(told[0][5], 1);
    Exchange();
    EXPECT_EQ(JoinerLicence()->GetChosenRow(0), 1) << "the host's player's card on the joiner";
    EXPECT_EQ(JoinerLicence()->GetChosenRow(1), 0);
    AsJoiner([&] { ASSERT_TRUE(m_joiner->OnNavigate(2, 1)); });
    Exchange();
    EXPECT_EQ(Licence()->GetChosenRow(2), 1) << "the joiner's player's card on the host";
    AsJoiner([&] { ASSERT_TRUE(m_joiner->OnNavigate(2, 0)); });
    Exchange();
    EXPECT_EQ(Licence()->GetChosenRow(2), 0) << "and back up";

    KyFakeNetPlayer peer(&m_fakeSent, 7, false);
    KyFakeNetPlayer stranger(&m_fakeSent, 9, false);
    KyFakeNetPlayer self(&m_fakeSent, 1, true);
    const struct
    {
        const char* what;
        std::vector<uint8_t> body;
        IKyNetPlayer* from;
    } refused[] = {
        {"a machine user 2 does not play on", {2, 1, 0}, &stranger},
        {"the host's own player", {0, 3, 0}, &peer},
        {"this machine's own word", {2, 1, 0}, &self},
        {"no sender", {2, 1, 0}, nullptr},
        {"a fifth card", {2, 4, 0}, &peer},
        {"no card", {2, 0xFF, 0}, &peer},
        {"a fifth user", {4, 1, 0}, &peer},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        Receive(kMsgInformLicenseRowChoice, c.body, c.from);
        EXPECT_EQ(Licence()->GetChosenRow(0), 1);
        EXPECT_EQ(Licence()->GetChosenRow(2), 0);
    }
    Receive(kMsgInformLicenseRowChoice, {2, 3, 0}, &peer);
    EXPECT_EQ(Licence()->GetChosenRow(2), 3) << "the peer's word on its own player";

    // Every broadcast repeats the choices of the players using the terminal.
    m_sent.clear();
    m_forwarded = 0;
    m_menu->LeaveLicenseTerminal(1);
    Tick(2.1f);
    told = SentOfType(kMsgInformLicenseRowChoice);
    ASSERT_EQ(told.size(), 1u) << "only user 0 of the host's two uses the terminal";
    EXPECT_EQ(told[0][4], 0);
    EXPECT_EQ(told[0][5], 1);
    // A player who does not use the terminal here has no card to light.
    m_menu->LeaveLicenseTerminal(2);
    Receive(kMsgInformLicenseRowChoice, {2, 2, 0}, &peer);
    EXPECT_EQ(Licence()->GetChosenRow(2), -1);
    m_menu->EnterLicenseTerminal(2);
    Licence()->StartMission();
    Receive(kMsgInformLicenseRowChoice, {2, 2, 0}, &peer);
    EXPECT_EQ(Licence()->GetChosenRow(2), 0) << "the cards stay while the mission starts";
}

// The joiner's player buys a licence: the host reserves it and both machines
// apply it; he pays his coin on both. Then the group votes at the mission
// exit point; the mission starts on both machines, the host tells its node
// map (155), the countdown runs and every player is ready to leave: the
// machines leave for the node map.
TEST_F(KyLockboxLicenseTest, AJoinersLicenceAppliesOnBothMachinesAndTheGroupsVoteStartsTheMission)
{
    ASSERT_NE(JoinerLicence(), nullptr);
    AsJoiner([&] { ASSERT_TRUE(m_joiner->OnPurchaseLicenseV3Item(2)); });
    Exchange();
    EXPECT_TRUE(Licence()->GetRow(0).purchased);
    EXPECT_TRUE(JoinerLicence()->GetRow(0).purchased);
    EXPECT_EQ(m_player.m_mothershipCoins, 0u);
    EXPECT_EQ(m_remoteProfile.m_mothershipCoins, 0u);
    AsJoiner([&] { EXPECT_FALSE(m_joiner->HasPendingLicensePurchase(2)); });
    EXPECT_EQ(m_world->Profile(0).m_currency, 100u);
    EXPECT_EQ(m_player.m_currency, 100u);

    int32_t hostExits = 0;
    m_menu->GetExitEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &hostExits);
    int32_t joinerExits = 0;
    m_joiner->GetExitEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &joinerExits);
    m_menu->EnterLicenseTerminal(0);
    m_menu->EnterLicenseTerminal(1);
    AsJoiner([&] { m_joiner->EnterLicenseTerminal(2); });
    EXPECT_FALSE(m_menu->OnLicenseTerminalAccept(2)) << "not at the terminal on the host yet";
    EXPECT_TRUE(m_menu->OnLicenseTerminalAccept(0));
    EXPECT_TRUE(m_menu->OnLicenseTerminalAccept(1));
    EXPECT_FALSE(m_menu->IsLicenseMissionStartReady()) << "the joiner's player has not voted here";
    // Without a session monitor to carry the votes, each machine takes
    // them as it is told.
    AsJoiner([&] {
        EXPECT_TRUE(m_joiner->OnLicenseTerminalAccept(2));
        for (int32_t user : {0, 1})
        {
            m_joiner->EnterLicenseTerminal(user);
            m_joiner->OnLicenseTerminalAccept(user);
        }
    });
    m_menu->EnterLicenseTerminal(2);
    m_menu->OnLicenseTerminalAccept(2);
    for (int32_t i = 0; i < 200 && (hostExits == 0 || joinerExits == 0); ++i)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(1.0f / 30.0f);
        tick.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
        m_menu->Tick(1.0f / 30.0f);
        AsJoiner([&] { m_joiner->Tick(1.0f / 30.0f); });
        Exchange();
    }
    EXPECT_TRUE(Licence()->IsMissionStarting());
    EXPECT_TRUE(JoinerLicence()->IsMissionStarting());
    EXPECT_TRUE(JoinerLicence()->HasNodeMapInfo()) << "the host's node map reached the joiner";
    EXPECT_FALSE(SentOfType(kMsgInformFirstHostNodeMap).empty());
    EXPECT_EQ(SentOfType(kMsgInformFirstHostNodeMap)[0].size(), size_t(kFirstHostNodeMapSize));
    EXPECT_EQ(hostExits, 1);
    EXPECT_EQ(joinerExits, 1);
    EXPECT_FALSE(m_menu->IsInLicenseTerminal(0)) << "the players left the terminal to leave";
}
// The terminal's shipped screen and the cards' clips loaded, the screen bound
// to the host's licence item; a recorder hears the HUD mask.
class KyLockboxLicensePanelsTest : public KyLockboxLicenseTest
{
protected:
    void SetUp() override
    {
        // Both machines' menus hold four players' setup panels.
        KyNodeMapClips::Load(65536, 131072);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership", "mothership");
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
        // The panel places of the shipped placement clip: slot 0 at x 800,
        // 1 at 160, 2 at 480, 3 at 1120.
        KyGameMenuUtils::InitializePlayerSetupClipPositions();
        KyLockboxLicenseTest::SetUp();
        KyMovieClipHandle::NewMovieClip(m_screen, "licensev3");
        ASSERT_NE(m_screen.Get(), nullptr);
        Licence()->BindScreenClip(KyMovieClipRef(m_screen.Get()->GetClip(), m_screen.Get()));
        m_hud = MakeHud(m_hudMasks);
    }
    // Takes the mask as the level's HUD does (marking the message handled).
    static KyEntity* MakeHud(std::vector<uint32_t>& masks)
    {
        auto* hud = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("hud", 0);
        recorder->m_onMessage = [&masks](KyEntityMessage& m) -> int32_t {
            m.SetFlag(KyEntityMessage::kFlagHandled);
            masks.push_back(m.GetArgument<uint32_t>());
            return kMsgResultHandled;
        };
        hud->AddComponent(recorder);
        KyEntityMgr::GetInstance()->SubscribeToMsg(hud->GetHandle(), KyHash::Compute("SetHiddenUserHuds"));
        return hud;
    }
    void TearDown() override
    {
        m_hud->Destroy();
        Licence()->UnbindScene();
        KyLockboxLicenseTest::TearDown();
        m_screen.Release();
        KyNodeMapClips::Unload();
    }
    const KyLockboxLevelMenu::PanelRecord* Panels(int32_t user) const { return m_menu->FindPanelRecord(user); }

    KyMovieClipHandle m_screen;
    KyEntity* m_hud = nullptr;
    std::vector<uint32_t> m_hudMasks;
};

// Walking up to the terminal opens each local player's card (mode
// "nametag") with his licence status, at a slot of its own; a remote
// player's open on his own machine. The cards slide a quarter of the way to
// their slot's place each tick, and every player at the terminal has his
// HUD hidden. Leaving closes the player's panels and frees his slot.
TEST_F(KyLockboxLicensePanelsTest, TheTerminalOpensEachLocalPlayersCardAndLicenceStatusAtASlotOfItsOwn)
{
    for (int32_t user : {0, 1, 2})
        m_menu->EnterLicenseTerminal(user);
    EXPECT_EQ(Panels(2), nullptr) << "user 2 plays on the peer";
    ASSERT_NE(Panels(0), nullptr);
    ASSERT_NE(Panels(1), nullptr);
    // No aliens: the slots nearest the screen's middle (640), the tie of 0
    // and 2 to the lower.
    EXPECT_EQ(Panels(0)->slot, 0);
    EXPECT_EQ(Panels(1)->slot, 2);
    int32_t placements[4];
    m_menu->GetUserPanelPlacements(placements);
    for (int32_t user : {0, 1})
    {
        const KyLockboxLevelMenu::PanelRecord& record = *Panels(user);
        ASSERT_GE(record.slot, 0);
        EXPECT_EQ(placements[user], KyGameMenuUtils::GetPanelOrder(record.slot));
        ASSERT_NE(record.playerInfo, nullptr);
        EXPECT_TRUE(record.playerInfo->IsVisible());
        EXPECT_EQ(record.playerInfo->GetUserIndex(), user);
        EXPECT_EQ(record.playerInfo->GetMode(), KyPlayerInfoMenuItem::kModeNameTag);
        ASSERT_NE(record.licenseStatus, nullptr);
        EXPECT_TRUE(record.licenseStatus->IsVisible());
        EXPECT_EQ(record.licenseStatus->GetUser(), user);
    }
    EXPECT_EQ(placements[2], -1);
    const float start = Panels(0)->playerInfo->GetPosition().x;
    float place[3] = {};
    KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(Panels(0)->slot, place);
    m_menu->Tick(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(Panels(0)->playerInfo->GetPosition().x, start + (place[0] - start) * 0.25f);
    EXPECT_FLOAT_EQ(Panels(0)->licenseStatus->GetPosition().x, Panels(0)->playerInfo->GetPosition().x);
    ASSERT_FALSE(m_hudMasks.empty());
    EXPECT_EQ(m_hudMasks.back(), 0x7u) << "the peer's player stands at the terminal too";

    const int32_t freed = Panels(0)->slot;
    KyPlayerInfoMenuItem* card = Panels(0)->playerInfo;
    KyMothershipLicenseStatusMenuItem* status = Panels(0)->licenseStatus;
    m_menu->LeaveLicenseTerminal(0);
    EXPECT_EQ(Panels(0), nullptr);
    EXPECT_FALSE(card->IsVisible());
    EXPECT_FALSE(status->IsVisible());
    m_menu->Tick(1.0f / 30.0f);
    EXPECT_EQ(m_hudMasks.back(), 0x6u);
    m_menu->EnterLicenseTerminal(0);
    ASSERT_NE(Panels(0), nullptr);
    EXPECT_EQ(Panels(0)->slot, freed);

    // A player who leaves the session has his card closed on the next tick.
    KyGameUserBase* second = m_world->Users().m_users[1];
    m_world->Users().m_users[1] = nullptr;
    m_menu->Tick(1.0f / 30.0f);
    m_world->Users().m_users[1] = second;
    EXPECT_EQ(Panels(1), nullptr);
    EXPECT_FALSE(m_menu->IsInLicenseTerminal(1));
}

// The HUD mask goes out when it changes, not every frame; while no HUD has
// taken it, it goes out again each frame, so a HUD made after the change
// (and a level built anew) still hides the right players.
TEST_F(KyLockboxLicensePanelsTest, TheHudMaskGoesOutOnAChangeAndReachesAHudMadeLater)
{
    m_menu->Tick(1.0f / 30.0f);
    const size_t first = m_hudMasks.size();
    for (int32_t i = 0; i < 3; ++i)
        m_menu->Tick(1.0f / 30.0f);
    EXPECT_EQ(m_hudMasks.size(), first) << "nothing changed";
    m_menu->EnterLicenseTerminal(0);
    m_menu->EnterLicenseTerminal(1);
    for (int32_t i = 0; i < 3; ++i)
        m_menu->Tick(1.0f / 30.0f);
    ASSERT_EQ(m_hudMasks.size(), first + 1);
    EXPECT_EQ(m_hudMasks.back(), 0x3u);

    // Without a HUD the new mask finds nobody; the HUD made two frames
    // later gets it once, and the frames after send nothing.
    m_hud->Destroy();
    m_hud = nullptr;
    KyEntityMgr::GetInstance()->PurgeSubscriptions();
    m_menu->LeaveLicenseTerminal(0);
    m_menu->Tick(1.0f / 30.0f);
    m_menu->Tick(1.0f / 30.0f);
    m_hudMasks.clear();
    m_hud = MakeHud(m_hudMasks);
    for (int32_t i = 0; i < 3; ++i)
        m_menu->Tick(1.0f / 30.0f);
    EXPECT_EQ(m_hudMasks, std::vector<uint32_t>{0x2u});
    EXPECT_EQ(m_menu->GetHiddenUserHuds(), 0x2u);

    // A level attached anew: its HUD learns the mask again.
    m_menu->Refresh();
    m_menu->Tick(1.0f / 30.0f);
    EXPECT_EQ(m_hudMasks, (std::vector<uint32_t>{0x2u, 0x2u}));
}

// A slot bought and offered again shows the restock sign on its offer card
// (drawn unclipped); before the purchase the card shows the item itself.
TEST_F(KyLockboxLicensePanelsTest, ABoughtSlotOfferedAgainShowsTheRestockSignOnItsCard)
{
    const KyLockboxLevelMenu::ShopData* shop = m_menu->FindShopData(-1, -1);
    ASSERT_NE(shop, nullptr);
    m_world->Profile(0).m_currency = 1000;
    const auto preview = [this]() -> const KyPlayerSetupEquipmentPreviewMenuItem* {
        const KyLockboxLevelMenu::PanelRecord* record = Panels(0);
        const KyItemCardMenuItem* card = record != nullptr && record->compare != nullptr ? record->compare->GetOfferCard()
                                                                                         : nullptr;
        return card != nullptr && card->GetPreview() != nullptr ? card->GetPreview()->GetPreview() : nullptr;
    };
    Control(0, 1);
    ASSERT_NE(preview(), nullptr);
    EXPECT_STRNE(preview()->GetModelName(), "ui.shop.restock") << "the item on offer";
    Buy(0, 1);
    ASSERT_TRUE(shop->items[1].IsPlaceholder());
    Control(0, -1);
    Control(0, 1);
    ASSERT_NE(preview(), nullptr);
    EXPECT_STREQ(preview()->GetModelName(), "ui.shop.restock");
    EXPECT_TRUE(preview()->IsScissorOff());
}

// The host's grant of a slot opens the controller's offer card beside him
// when he may buy it and it offers something: the reroll row its price, an
// item the item made for him; a slot he cannot pay for, or letting go,
// closes it and frees his panel record unless another of his panels is open.
TEST_F(KyLockboxLicensePanelsTest, TheControllersOfferCardOpensOnTheGrantWhenHeMayBuyAndClosesWhenHeLetsGo)
{
    ASSERT_NE(m_menu->GetShopMenuItem(), nullptr);
    const KyLockboxLevelMenu::ShopData* shop = m_menu->FindShopData(-1, -1);
    ASSERT_NE(shop, nullptr);
    ASSERT_FALSE(shop->items[1].IsPlaceholder());
    struct Case
    {
        uint64_t currency;
        int32_t slot;
        bool shown;
        int64_t price;
    };
    for (const Case& c : {Case{1000, 1, true, int64_t(shop->items[1].cost)}, Case{0, 1, false, 0},
                          Case{1000, kRerollSlot, true, int64_t(shop->rerollCost)}, Case{0, kRerollSlot, false, 0}})
    {
        m_world->Profile(0).m_currency = c.currency;
        Control(0, c.slot);
        const KyLockboxLevelMenu::PanelRecord* record = Panels(0);
        ASSERT_EQ(record != nullptr, c.shown) << c.slot << " " << c.currency;
        if (record != nullptr)
        {
            ASSERT_NE(record->compare, nullptr);
            EXPECT_TRUE(record->compare->IsVisible());
            EXPECT_EQ(record->compare->GetUser(), 0);
            EXPECT_GE(record->slot, 0) << "a panel slot of his own";
            EXPECT_TRUE(record->compare->GetOfferCard()->IsVisible());
            EXPECT_EQ(record->compare->GetOfferCard()->GetPrice(), c.price);
            EXPECT_FALSE(record->secondCompare->IsVisible());
        }
        Control(0, -1);
        EXPECT_EQ(Panels(0), nullptr) << "letting go closes the card and frees the record";
    }

    // With his player card open at the terminal the record stays his.
    m_world->Profile(0).m_currency = 1000;
    m_menu->EnterLicenseTerminal(0);
    const int32_t slot = Panels(0)->slot;
    Control(0, 1);
    EXPECT_EQ(Panels(0)->slot, slot) << "the card joins his panels";
    EXPECT_TRUE(Panels(0)->compare->IsVisible());
    Control(0, -1);
    ASSERT_NE(Panels(0), nullptr);
    EXPECT_FALSE(Panels(0)->compare->IsVisible());
    EXPECT_TRUE(Panels(0)->playerInfo->IsVisible());
}

// A slot the player may not buy shows on his second card, disabled with
// the reason; closing it frees the record. An open offer card takes its
// record down into a free slot below when another panel opens.
TEST_F(KyLockboxLicensePanelsTest, TheSecondCardShowsWhyASlotCannotBeBoughtAndOfferCardsCloseUpGaps)
{
    m_menu->OpenSecondShopComparePanel(0, 1, 2);
    ASSERT_NE(Panels(0), nullptr);
    KyShopCompareMenuItem* second = Panels(0)->secondCompare;
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(second->GetUser(), 0);
    EXPECT_TRUE(second->GetOfferCard()->IsVisible());
    EXPECT_EQ(second->GetOfferCard()->GetPrice(), -1) << "a disabled card shows no price";
    m_menu->OpenSecondShopComparePanel(2, 1, 2);
    EXPECT_EQ(Panels(2), nullptr) << "a player of the peer has his card there";
    m_menu->CloseSecondShopComparePanel(0);
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(Panels(0), nullptr);

    // At the terminal user 0 takes slot 0 (nearest the middle), user 1
    // slot 2. A record without an offer card is not moved down; one with
    // it takes the free slot below when a panel opens.
    m_world->Profile(1).m_currency = 1000;
    m_menu->EnterLicenseTerminal(0);
    m_menu->EnterLicenseTerminal(1);
    ASSERT_EQ(Panels(0)->slot, 0);
    ASSERT_EQ(Panels(1)->slot, 2);
    m_menu->LeaveLicenseTerminal(0);
    m_menu->EnterLicenseTerminal(0);
    EXPECT_EQ(Panels(0)->slot, 0);
    EXPECT_EQ(Panels(1)->slot, 2) << "no offer card: he stays";
    Control(1, kRerollSlot);
    ASSERT_TRUE(Panels(1)->compare->IsVisible());
    EXPECT_EQ(Panels(1)->slot, 1) << "his offer card takes him down into the free slot";
    m_menu->LeaveLicenseTerminal(0);
    m_menu->EnterLicenseTerminal(0);
    EXPECT_EQ(Panels(1)->slot, 0);
    EXPECT_EQ(Panels(0)->slot, 2) << "the free slot nearest the middle";
    m_menu->LeaveLicenseTerminal(1);
    ASSERT_NE(Panels(1), nullptr) << "his offer card keeps the record";
}

// The nearest place wins; on a tie the earlier candidate; no candidate, no slot.
TEST_F(KyLockboxLicensePanelsTest, ThePanelSlotNearestAnXWinsWithTiesToTheEarlierCandidate)
{
    struct Case
    {
        float x;
        std::vector<int32_t> candidates;
        int32_t expected;
    };
    for (const Case& c : {Case{640.0f, {0, 1, 2, 3}, 0}, Case{640.0f, {2, 0}, 2}, Case{100.0f, {0, 1, 2, 3}, 1},
                          Case{1200.0f, {0, 1, 2}, 0}, Case{1200.0f, {0, 1, 2, 3}, 3}, Case{500.0f, {}, -1}})
        EXPECT_EQ(KyLockboxLevelMenu::FindNearestPanelSlot(c.x, c.candidates), c.expected) << c.x;
}

// The reward the first licence earns (a second boost slot at the first coin
// of the track) shows on the buyer's licence status panel for 4 s and plays
// the reward state on his monitor; a second reward waits for the first.
TEST_F(KyLockboxLicensePanelsTest, AnEarnedRewardShowsOnTheStatusPanelAndTheMonitor)
{
    KyMothershipCoinSettings* settings = m_world->Loot().Design().GetMothershipCoinSettings();
    settings->m_customRewards = {{1, KyMothershipCoinCustomReward::kSecondBoostSlot}};
    m_menu->EnterLicenseTerminal(0);
    const int32_t monitor = Licence()->FindMonitor(0);
    ASSERT_GE(monitor, 0);
    // The host alone (the peer's menu would hear this process's rewards too).
    AsJoiner([&] { m_joiner->OnExit(nullptr); });
    ASSERT_TRUE(m_menu->OnPurchaseLicenseV3Item(0));
    Pump();
    ASSERT_TRUE(Licence()->GetRow(0).purchased);
    const KyMothershipLicenseStatusMenuItem* status = Panels(0)->licenseStatus;
    ASSERT_EQ(status->GetEarnedRewards().size(), 1u);
    EXPECT_EQ(status->GetEarnedRewards().front().kind, KyMothershipLicenseStatusMenuItem::kRewardBoostSlot);
    EXPECT_EQ(status->GetEarnedRewardItem(), nullptr) << "a boost slot is no item";
    EXPECT_EQ(Licence()->GetMonitor(monitor).state, KyMothershipLicenseV3MenuItem::kMonitorReward);
    EXPECT_EQ(Licence()->GetMonitor(Licence()->FindMonitor(1)).state, KyMothershipLicenseV3MenuItem::kMonitorReward)
        << "every current player earned it";

    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 3);
    KyEntityMessage again(KyHash::Compute("InformMothershipCoinRewardGiven"));
    again.SetArgument(KyGameUserProfileUtils::tMothershipCoinRewardInfo{0, 0, &hat});
    Tick(1.0f);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(again);
    ASSERT_EQ(status->GetEarnedRewards().size(), 2u);
    EXPECT_NE(status->GetEarnedRewardItem(), nullptr);
    Tick(3.2f);
    ASSERT_EQ(status->GetEarnedRewards().size(), 1u) << "the first after its 4 s";
    EXPECT_EQ(status->GetEarnedRewards().front().kind, 0);
    Tick(3.5f);
    EXPECT_EQ(status->GetEarnedRewards().size(), 1u) << "the second has its own full 4 s";
    Tick(0.7f);
    EXPECT_TRUE(status->GetEarnedRewards().empty());
}

// The status panel's lines are the dictionary's texts, each starting inside
// the card's band under its setup button, clear of the card's name tag and
// figures, in any language's length; an earned reward's lines go into the
// box under the band. The panel draws no copy of the card over the card.
TEST_F(KyLockboxLicensePanelsTest, TheStatusPanelsLinesAreTheDictionarysAndSitInTheCardsBandUnderItsNameTag)
{
    using Status = KyMothershipLicenseStatusMenuItem;
    KyShippedDictionaries dictionaries;
    m_menu->EnterLicenseTerminal(0);
    Tick(1.0f / 30.0f);
    const KyLockboxLevelMenu::PanelRecord* record = Panels(0);
    ASSERT_NE(record, nullptr);
    Status* status = record->licenseStatus;
    ASSERT_TRUE(status->IsVisible());
    EXPECT_FALSE(status->GetNameTag()->IsVisible()) << "the card shows the name";
    EXPECT_FALSE(status->GetNameLabel()->IsVisible());
    std::vector<Status::TextLine> lines;
    // English, French, German, Japanese and Russian.
    for (const uint32_t language : {0u, 1u, 2u, 3u, 16u})
    {
        SCOPED_TRACE(language);
        dictionaries.Load(language);
        const char* progress = KyGetLocalizedText("ksiMothershipLicenseRewardProgress");
        const char* next = KyGetLocalizedText("ksiMothershipLicenseNextRewardAt");
        ASSERT_NE(progress, nullptr) << "the text ships";
        ASSERT_NE(next, nullptr) << "the text ships";
        EXPECT_TRUE(language == 0 || std::string(progress) != "Reward progress: %u") << "translated";
        status->GetTextLines(lines);
        ASSERT_EQ(lines.size(), 2u);
        char expected[128];
        std::snprintf(expected, sizeof(expected), progress, 0u);
        EXPECT_EQ(lines[0].text, expected);
        std::snprintf(expected, sizeof(expected), next, unsigned(status->GetNextThreshold()));
        EXPECT_EQ(lines[1].text, expected);
    }
    dictionaries.Load(0);

    // The lowest of the card's name tag and figures, where the card stands.
    float above = -1.0e9f;
    for (const char* part : {"nametag", "currency", "lives"})
    {
        KyBounds2D box;
        ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(record->playerInfo->GetPanelClip().GetChild(part), box)) << part;
        above = std::max(above, box.m_bottom);
    }
    const Math::KyVector3 at = status->GetPosition();
    for (const Status::TextLine& line : lines)
    {
        SCOPED_TRACE(line.text);
        EXPECT_GT(line.y - Status::kLineStep * 0.5f, above) << "under the name tag and the figures";
        EXPECT_GE(line.y - Status::kLineStep * 0.5f, at.y + Status::kBoxTop);
        EXPECT_LE(line.y + Status::kLineStep * 0.5f, at.y + Status::kBoxTop + Status::kBoxHeight);
        EXPECT_GE(line.x, at.x + Status::kBoxLeft);
        EXPECT_LE(line.scale, Status::kTextScale);
    }
    EXPECT_LT(lines[0].y, lines[1].y) << "one under the other";

    m_world->Loot().Design().GetMothershipCoinSettings()->m_customRewards = {
        {1, KyMothershipCoinCustomReward::kSecondBoostSlot}};
    AsJoiner([&] { m_joiner->OnExit(nullptr); });
    ASSERT_TRUE(m_menu->OnPurchaseLicenseV3Item(0));
    Pump();
    ASSERT_EQ(status->GetEarnedRewards().size(), 1u);
    status->GetTextLines(lines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 2].text, KyGetLocalizedText("ksiMothershipLicenseRewardEarned"));
    EXPECT_EQ(lines.back().text, KyGetLocalizedText("ksiMothershipLicenseBoostSlotUnlocked"));
    for (size_t i = lines.size() - 2; i < lines.size(); ++i)
    {
        EXPECT_GE(lines[i].y - Status::kLineStep * 0.5f, at.y + Status::kEarnedTop) << lines[i].text;
        EXPECT_LE(lines[i].y + Status::kLineStep * 0.5f, at.y + Status::kEarnedTop + Status::kEarnedHeight)
            << lines[i].text;
    }
}

// A status panel shows earned rewards only to a player of this machine; a
// panel without a profile hides. Leaving the level setup states releases
// the terminal's screen.
TEST_F(KyLockboxLicensePanelsTest, OnlyALocalPlayersStatusPanelShowsHisRewardAndTheScreenGoesWithTheSetupStates)
{
    KyMothershipCoinSettings* settings = m_world->Loot().Design().GetMothershipCoinSettings();
    struct Case
    {
        int32_t user;
        bool shown;
        size_t earned;
    };
    for (const Case& c : {Case{0, true, 1}, Case{2, true, 0}, Case{3, false, 0}})
    {
        auto* status = new KyMothershipLicenseStatusMenuItem(&m_world->Users(), settings);
        status->AddRef();
        status->SetUser(c.user);
        EXPECT_EQ(status->IsVisible(), c.shown) << c.user;
        status->OnRewardGiven(KyMothershipLicenseStatusMenuItem::kRewardBoostSlot, nullptr);
        EXPECT_EQ(status->GetEarnedRewards().size(), c.earned) << c.user;
        status->Destroy();
        status->Release();
    }
    EXPECT_FALSE(Licence()->GetScreenClip().IsEmpty());
    m_menu->OnExitLevelSetupStates();
    EXPECT_TRUE(Licence()->GetScreenClip().IsEmpty());
}

// A licence paying money: the coins fly to the cards of the players (their
// places answer the HUD's query; a player without a card answers (0, 0)),
// and each card counts its balance up from before the payment.
TEST_F(KyLockboxLicensePanelsTest, ALicencesCoinsFlyToThePlayersCardsWhichCountThePaymentUp)
{
    AsJoiner([&] { m_joiner->OnExit(nullptr); });
    m_menu->EnterLicenseTerminal(0);
    ASSERT_TRUE(m_menu->OnPurchaseLicenseV3Item(0));
    Pump();
    ASSERT_TRUE(Licence()->GetRow(0).purchased);
    EXPECT_EQ(m_menu->GetLicenseCoinsInFlight(), 1);
    ASSERT_NE(Panels(1), nullptr) << "the burst opens the cards of the players without one";
    m_menu->Tick(1.0f / 30.0f);
    for (int32_t user : {0, 1})
    {
        const KyCurrencyCounter& counter = Panels(user)->playerInfo->GetCurrencyCounter();
        EXPECT_TRUE(counter.IsCounting()) << user;
        EXPECT_EQ(counter.GetShownValue(), 0u) << "from the balance before the payment";
    }
    Math::KyVector2 targets[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    KyEntityMessage query(KyHash::Compute("QueryLockboxLevelCoinPositions"));
    query.SetArgument<Math::KyVector2*>(targets);
    query.SetResult<uint32_t>(4);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(query);
    // The coins land on the card's turning coin, which turns while the
    // balance counts and rests once it has arrived.
    Math::KyVector3 coin;
    const KyMovieClipRef coinClip = Panels(0)->playerInfo->GetPanelClip().FindByPath("currency.coinanim");
    ASSERT_FALSE(coinClip.IsEmpty());
    coinClip.GetWorldPosition(coin);
    EXPECT_FLOAT_EQ(targets[0].x, coin.x);
    EXPECT_FLOAT_EQ(targets[0].y, coin.y);
    EXPECT_FALSE(targets[0].x == 0.0f && targets[0].y == 0.0f);
    EXPECT_EQ(targets[2].x, 0.0f);
    EXPECT_EQ(targets[3].y, 0.0f);
    bool turned = false;
    for (int32_t i = 0; i < 200 && m_menu->GetLicenseCoinsInFlight() > 0; ++i)
    {
        turned = turned || coinClip.GetCurrentFrame() > 1;
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(1.0f / 30.0f);
        tick.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
        m_menu->Tick(1.0f / 30.0f);
    }
    EXPECT_EQ(m_menu->GetLicenseCoinsInFlight(), 0);
    EXPECT_EQ(Panels(1), nullptr) << "the burst over, a card of a player away from the terminal closes";
    ASSERT_NE(Panels(0), nullptr);
    EXPECT_TRUE(turned) << "the coin turned while the balance counted";
    for (int32_t i = 0; i < 60 && Panels(0)->playerInfo->GetCurrencyCounter().IsCounting(); ++i)
        m_menu->Tick(1.0f / 30.0f);
    EXPECT_FALSE(Panels(0)->playerInfo->GetCurrencyCounter().IsCounting());
    EXPECT_EQ(coinClip.GetCurrentFrame(), 1) << "at rest on its still frame";
    EXPECT_FALSE(coinClip.IsPlaying());
}

// A remote player's profile arriving in the level has the hearts counted
// again; a local player's, or one after the level, does not.
TEST_F(KyLockboxLicenseTest, ARemotePlayersProfileInTheLevelHasTheHeartsCountedAgain)
{
    int32_t requests = 0;
    KyEntity* hud = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("hearts", 0);
    recorder->m_onMessage = [&](KyEntityMessage&) -> int32_t {
        ++requests;
        return kMsgResultHandled;
    };
    hud->AddComponent(recorder);
    KyEntityMgr::GetInstance()->SubscribeToMsg(hud->GetHandle(), KyHash::Compute("RequestUpdateCollectedHearts"));
    m_menu->OnUserProfileReceived(m_world->Users().GetActiveGameUser(0));
    EXPECT_EQ(requests, 0) << "a local player";
    m_menu->OnUserProfileReceived(&m_remote);
    EXPECT_EQ(requests, 1);
    m_menu->OnExit(nullptr);
    m_menu->OnUserProfileReceived(&m_remote);
    EXPECT_EQ(requests, 1) << "the level is over";
    hud->Destroy();
}

// Every activation gives each active user a fresh valid session id; an
// index without a user has none.
TEST_F(KyLockboxLicenseTest, EachActivationNamesEveryActiveUserByAFreshSessionId)
{
    KyUuid first[3];
    for (int32_t user = 0; user < 3; ++user)
        EXPECT_TRUE(m_menu->GetPositionTableEntry(user, first[user])) << user;
    EXPECT_FALSE(first[0] == first[1]);
    KyUuid none;
    none.Create();
    EXPECT_FALSE(m_menu->GetPositionTableEntry(3, none));
    EXPECT_FALSE(none.IsValid());
    m_menu->OnExit(nullptr);
    m_menu->OnEnter(nullptr);
    KyUuid again;
    ASSERT_TRUE(m_menu->GetPositionTableEntry(0, again));
    EXPECT_FALSE(again == first[0]);
}

// The session manager tells the menu when its users change: the group's
// performance is set again from the players' profiles, and when its level is
// not the one the coming mission was made for, every player's map takes the
// new level and keeps its seed and its shop bytes. Once the mission starts
// a change does nothing.
TEST_F(KyLockboxLicenseTest, TheSessionsUsersChangingSetsThePerformanceAndTheComingMissionsLevel)
{
    KyPerformanceScoreData levels;
    levels.performanceLevelCaps = {100.0f, 200.0f};  // level 1: 0-100, 2: 100-300, 3: 300-500
    m_world->Loot().Design().GetPerformanceScoreDataManager()->SetData(levels);
    KyMiniMapTestGame game;
    KyGamePerformance performance(nullptr);
    game.m_performance = &performance;
    KyFakeNet net;
    KyGameSessionManagerBase session(&m_world->Users());
    ASSERT_TRUE(session.Initialize(&net));
    // The session manager and the game's profile queries, for this test.
    struct Services
    {
        explicit Services(KyGameSessionManagerBase* s) : queries(IKyProfileQueries::Peek())
        {
            KyGameServices::Get().m_sessionManager = s;
            IKyProfileQueries::Install(&KyProfileQueries::Get());
        }
        ~Services()
        {
            KyGameServices::Get().m_sessionManager = nullptr;
            IKyProfileQueries::Install(queries);
        }
        const IKyProfileQueries* queries;
    } services(&session);
    m_menu->OnExit(nullptr);
    m_menu->OnEnter(nullptr);

    // Two players of 50 and one of 400: (50^2 + 50^2 + 400^2) / 500 = 330, level 3.
    KyGameUserProfile* profiles[] = {&m_world->Profile(0), &m_world->Profile(1), &m_remoteProfile};
    for (KyGameUserProfile* profile : profiles)
    {
        profile->m_bestRunScore = 50.0;
        profile->GetNodeMapInfo().m_randSeed = 77;
        profile->GetNodeMapInfo().m_genDiff = 3;
        profile->GetNodeMapInfo().m_cinematic = 2;
    }
    m_remoteProfile.m_bestRunScore = 400.0;
    KyGameUserNodeMapInfo::tShopState* shop = m_world->Profile(0).GetNodeMapInfo().FindShopState(-1, -1);
    ASSERT_NE(shop, nullptr) << "the mothership shop's bytes";
    shop->itemStates[1] = 0xFF;
    performance.SetPerformance(330.0);
    session.Update(0.1f);
    EXPECT_EQ(performance.GetPerformance(), 330.0) << "the group the mission was made for";
    EXPECT_EQ(m_world->Profile(0).GetNodeMapInfo().m_genDiff, 3);

    m_world->Users().m_users[2] = nullptr;  // the strong player leaves
    session.Update(0.1f);
    EXPECT_EQ(performance.GetPerformance(), 50.0);
    for (int32_t i = 0; i < 2; ++i)
    {
        const KyGameUserNodeMapInfo& info = m_world->Profile(i).GetNodeMapInfo();
        EXPECT_EQ(info.m_genDiff, 1) << i;
        EXPECT_EQ(info.m_cinematic, 1u) << i;
        EXPECT_EQ(info.m_randSeed, 77u) << "the same map";
    }
    EXPECT_EQ(m_remoteProfile.GetNodeMapInfo().m_genDiff, 3) << "he is gone";
    shop = m_world->Profile(0).GetNodeMapInfo().FindShopState(-1, -1);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->itemStates[1], 0xFF) << "the shop's bytes in use here stay";

    Licence()->StartMission();
    m_world->Users().m_users[2] = &m_remote;
    session.Update(0.1f);
    EXPECT_EQ(performance.GetPerformance(), 50.0) << "the mission has started";
    EXPECT_EQ(m_world->Profile(0).GetNodeMapInfo().m_genDiff, 1);
}

// An alien of a local player: it logs the messages it gets and, when it
// may, says it can use the level's items. Its world x is its screen x
// under the fixture's camera.
class KyLockboxSetupPanelsTest : public KyLockboxLicensePanelsTest
{
protected:
    void SetUp() override
    {
        KyLockboxLicensePanelsTest::SetUp();
        m_camera.SetSize(1280.0f, 720.0f);
        m_camera.SetPosition(640.0f, 360.0f);
        m_cameraHolder = new KyEntity();
        auto* answer = new KyEntityTest::RecordingComponent("camera", 0);
        answer->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != KyHash::Compute("QueryActiveCamera"))
                return kMsgResultNotHandled;
            *m.GetResult<KyCameraOrthographic**>() = &m_camera;
            return kMsgResultHandled;
        };
        m_cameraHolder->AddComponent(answer);
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_cameraHolder->GetHandle(), KyHash::Compute("QueryActiveCamera"));
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        for (KyEntity* alien : m_aliens)
            alien->Destroy();
        m_cameraHolder->Destroy();
        KyLockboxLicensePanelsTest::TearDown();
    }
    KyEntity* MakeAlien(int32_t user, float screenX)
    {
        auto* alien = new KyEntity();
        auto* log = new KyEntityTest::RecordingComponent("alien", 0);
        log->m_onMessage = [this, user](KyEntityMessage& m) -> int32_t {
            m_alienLog[user].push_back(m.GetId());
            if (m.GetId() == KyHash::Compute("Character.CanActivateLockboxLevelItem"))
                return m_canActivate[user] ? kMsgResultHandled : kMsgResultNotHandled;
            return kMsgResultNotHandled;
        };
        alien->AddComponent(log);
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(user);
        alien->AddComponent(control);
        alien->SetPosition(screenX, 360.0f);
        KyGameEntityUtils::RegisterPlayerCharacter(alien->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(alien->GetHandle(), user);
        Math::KyVector3 screen;
        KyGameEntityUtils::ProjectToScreen(screen, alien->GetWorldPosition());
        EXPECT_NEAR(screen.x, screenX, 0.5f) << "the camera shows world x as screen x";
        m_aliens.push_back(alien);
        return alien;
    }
    int32_t Count(int32_t user, const char* message) const
    {
        return int32_t(std::count(m_alienLog[user].begin(), m_alienLog[user].end(), KyHash::Compute(message)));
    }
    void Walk(KyEntity* alien, KyEntity* zone, bool in)
    {
        KyTriggerMessageDefs::MessageData data;
        data.source = zone->GetHandle();
        data.other = alien->GetHandle();
        data.flag = in ? KyTriggerMessage::kFlagEntered : KyTriggerMessage::kFlagLeft;
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
        m_menu->HandleMessage(message);
    }

    KyCameraOrthographic m_camera;
    KyEntity* m_cameraHolder = nullptr;
    std::vector<KyEntity*> m_aliens;
    std::vector<uint32_t> m_alienLog[4];
    bool m_canActivate[4] = {true, true, true, true};
};

// Interact in the setup corner opens the player's gear page beside him: his
// alien stops and takes its menu pose, his HUD hides, his prompt goes and
// his pad's input goes to the page (nobody else's). Back on the gear page
// readies the page, which then closes: the alien walks on.
TEST_F(KyLockboxSetupPanelsTest, TheSetupCornerOpensTheGearPageWhichTakesThePlayersInputUntilHeIsReady)
{
    KyEntity* alien = MakeAlien(0, 480.0f);
    Walk(alien, m_setupZone, true);
    ASSERT_TRUE(m_menu->IsUserInZone(0, kZoneSetup));
    EXPECT_TRUE(m_menu->OnInteract(0));
    ASSERT_NE(Panels(0), nullptr);
    KyPlayerSetupMenuItem* page = Panels(0)->thirdSetup;
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsVisible());
    EXPECT_EQ(page->GetUserIndex(), 0);
    EXPECT_EQ(m_menu->GetShownSetupPanel(0), page);
    EXPECT_EQ(m_menu->GetOpenSetupPanelCount(), 1);
    EXPECT_EQ(Panels(0)->slot, 2) << "the slot at x 480, beside him";
    EXPECT_EQ(Count(0, "PushOverridePlayerControl"), 1);
    EXPECT_EQ(Count(0, "Character.RequestInteractWithMenuState"), 1);
    m_menu->OnInteract(0);
    EXPECT_EQ(m_menu->GetOpenSetupPanelCount(), 1) << "an open page is not opened twice";
    Tick(0.2f);
    EXPECT_EQ(m_hudMasks.back() & 1u, 1u) << "his HUD hides";
    EXPECT_FALSE(m_menu->GetInteractPrompt(0)->IsVisible());
    EXPECT_TRUE(page->IsInState(KyPlayerSetupMenuItem::kStateSelectEquipment));
    EXPECT_FALSE(m_menu->OnNavigate(1, 1)) << "user 1 has no page open";

    EXPECT_TRUE(m_menu->OnBack(0));
    Tick(0.2f);
    EXPECT_FALSE(page->IsVisible());
    EXPECT_EQ(Panels(0), nullptr) << "the record is free again";
    EXPECT_EQ(m_menu->GetOpenSetupPanelCount(), 0);
    EXPECT_EQ(Count(0, "PopOverridePlayerControl"), 1);
    EXPECT_EQ(Count(0, "Character.RequestInteractWithMenuState"), 2);
    EXPECT_EQ(m_hudMasks.back() & 1u, 0u);
    EXPECT_TRUE(m_menu->GetInteractPrompt(0)->IsVisible()) << "still in the corner";
}

// The prompt over a player says what Interact does where he stands: at the
// terminal, that it takes the group to it; using it, at its purchase point
// that it buys the next licence (while he holds a coin) and at its mission
// exit that it starts the mission; elsewhere the button stands alone.
TEST_F(KyLockboxSetupPanelsTest, TheTerminalsPromptSaysWhatInteractDoesWhereThePlayerStands)
{
    KyEntity* alien = MakeAlien(0, 480.0f);
    const auto key = [&]() {
        Tick(0.2f);
        const char* shown = m_menu->GetInteractPromptKey(0);
        return std::string(shown != nullptr ? shown : "");
    };
    EXPECT_EQ(key(), "");
    Walk(alien, m_zone, true);
    EXPECT_EQ(key(), "ksiMothershipLicenseV3UseTerminal");
    EXPECT_TRUE(m_menu->GetInteractPrompt(0)->IsVisible());
    ASSERT_TRUE(m_menu->OnInteract(0));
    ASSERT_TRUE(m_menu->IsInLicenseTerminal(0));
    EXPECT_EQ(key(), "") << "between the terminal's points";
    Walk(alien, m_purchaseZone, true);
    EXPECT_EQ(key(), "ksiMothershipLicenseV3BuyPrompt");
    m_world->Profile(0).m_mothershipCoins = 0;
    EXPECT_EQ(key(), "") << "no coin to buy with";
    Walk(alien, m_purchaseZone, false);
    Walk(alien, m_missionZone, true);
    EXPECT_EQ(key(), "ksiMothershipLicenseV3StartPrompt");
}

// At the terminal's points the prompt stands over the terminal's panel in
// every shipped language: the glyph and its label, measured with the shipped
// game font at the label's scale and fitted to its widest, stay within the
// panel's 260 about the kiosk's origin, wherever the player stands (a Russian prompt once ran out over the deck).
TEST_F(KyLockboxSetupPanelsTest, TheTerminalsPromptStaysOverItsPanelInEveryShippedLanguage)
{
    ASSERT_TRUE(KyMenuTestFonts::InstallShipped());

    constexpr float kPanelMiddle = 600.0f;
    constexpr float kPanelHalfWidth = 130.0f;
    m_kiosk->SetPosition(kPanelMiddle, 360.0f);
    KyEntity* alien = MakeAlien(0, 680.0f);
    Walk(alien, m_zone, true);
    ASSERT_TRUE(m_menu->OnInteract(0));
    Walk(alien, m_zone, false);
    KyMenuItemButtonHelp* prompt = m_menu->GetInteractPrompt(0);
    ASSERT_NE(prompt, nullptr);
    size_t languages = 0;
    for (const auto& [file, shipped] : KyMenuTestFonts::ShippedDictionaries())
    {
        ++languages;
        const KyDictionary& dictionary = *shipped;
        for (const auto& [zone, key] : {std::pair<KyEntity*, const char*>{m_purchaseZone, "ksiMothershipLicenseV3BuyPrompt"},
                                        {m_missionZone, "ksiMothershipLicenseV3StartPrompt"}})
        {
            SCOPED_TRACE(file + " " + key);
            Walk(alien, zone, true);
            Tick(0.2f);
            ASSERT_STREQ(m_menu->GetInteractPromptKey(0), key);
            ASSERT_TRUE(prompt->IsVisible());
            const char* text = dictionary.FindByName(key, nullptr, nullptr);
            ASSERT_NE(text, nullptr);
            prompt->SetText(text);
            Tick(1.0f / 30.0f);
            KyMenuItemLabel* label = prompt->GetLabel();
            const float width = label->GetDrawnWidth();
            ASSERT_GT(width, 0.0f) << text;
            const float glyphLeft = prompt->GetPosition().x + prompt->GetGlyph()->GetPosition().x - 30.0f;
            const float labelLeft = prompt->GetPosition().x + label->GetPosition().x;
            EXPECT_GE(std::min(glyphLeft, labelLeft), kPanelMiddle - kPanelHalfWidth) << text;
            EXPECT_LE(labelLeft + width, kPanelMiddle + kPanelHalfWidth) << text;
            Walk(alien, zone, false);
        }
    }
    EXPECT_EQ(languages, 11u);
    KyMenuTestFonts::Release();
}

// A pad's player at the terminal's purchase point, his pad read as the
// game reads it (its device on his user, the menu pad's steps dispatched by
// the menu manager, Interact read by the level): the D-pad chooses the card
// and Y, the pad's Interact, buys the chosen card when it is the next one
// (the host asked, the card bought, the choice moves on to the card it
// reveals).
TEST_F(KyLockboxSetupPanelsTest, APadsDPadChoosesTheCardAtTheTerminalAndItsInteractBuysTheNext)
{
    const bool hadMenus = KyMenuManager::PeekInstance() != nullptr;
    KyMenuManager* menus = KyMenuManager::GetInstance();
    KyGameUserBase* user = m_world->Users().GetActiveGameUser(0);
    ASSERT_NE(user, nullptr);
    auto* menuPad = new KyMenuGamePad();
    ASSERT_TRUE(user->AddGamePad("menu", menuPad));
    ASSERT_TRUE(user->AddGamePad("DuvevGamePad", new KyDuvevGamePad()));
    KyTestInputDevice<KyGamePadInputDeviceData> pad(kControllerTypeXboxOne);
    user->AddInputDevice(&pad);
    float clock = 0.0f;
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            clock += 1.0f / 30.0f;
            user->SetClock(clock);
            user->UpdateGamePads(1.0f / 30.0f);
            menus->DispatchPadInput(m_menu.get(), menuPad, 0);
            Tick(1.0f / 30.0f);
        }
    };
    const auto press = [&](uint32_t buttons) {
        pad.m_state.m_buttons = buttons;
        frames(2);
        pad.m_state.m_buttons = 0;
        frames(2);
    };
    KyEntity* alien = MakeAlien(0, 480.0f);
    Walk(alien, m_zone, true);
    ASSERT_TRUE(m_menu->OnInteract(0));
    Walk(alien, m_zone, false);
    Walk(alien, m_purchaseZone, true);
    frames(6);
    ASSERT_EQ(Licence()->GetChosenRow(0), 0);
    const struct
    {
        const char* what;
        uint32_t buttons;
        int32_t chosen;
        size_t requests;  // purchase requests sent so far
        const char* status;
    } steps[] = {
        {"D-pad down: the face-down card", kPadButtonDown, 1, 0, ""},
        {"Y on it: refused, in order", kPadButtonFaceTop, 1, 0, "ksiMothershipLicenseV3InOrder"},
        {"D-pad up: the next card", kPadButtonUp, 0, 0, "ksiMothershipLicenseV3InOrder"},
        {"Y on it: bought, the choice moves on", kPadButtonFaceTop, 1, 1, "ksiLicenseMenuAddingCurrency"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        press(step.buttons);
        EXPECT_EQ(Licence()->GetChosenRow(0), step.chosen);
        EXPECT_EQ(SentOfType(kMsgRequestPurchaseLicense).size(), step.requests);
        EXPECT_STREQ(Licence()->GetStatusText().CStr(), step.status);
    }
    EXPECT_TRUE(Licence()->GetRow(0).purchased) << "the host gave him the card";
    user->RemoveInputDevice(&pad);
    if (!hadMenus)
        KyMenuManager::DestroyInstance();
}

// A player may not pause while one of his setup panels is open, nor for
// 0.1 s after a Back the lockbox level took, nor once the terminal's
// mission starts; a user index above 3 never may.
TEST_F(KyLockboxSetupPanelsTest, APlayerMayNotPauseWhileHisPanelIsOpenNorRightAfterABackTheLevelTook)
{
    KyEntity* alien = MakeAlien(0, 480.0f);
    Tick(0.2f);
    EXPECT_TRUE(m_menu->CanUserPause(0));
    EXPECT_FALSE(m_menu->CanUserPause(4));
    Walk(alien, m_setupZone, true);
    ASSERT_TRUE(m_menu->OnInteract(0));
    Tick(0.2f);
    EXPECT_FALSE(m_menu->CanUserPause(0)) << "his gear page is open";
    EXPECT_TRUE(m_menu->CanUserPause(1));
    ASSERT_TRUE(m_menu->OnBack(0));
    Tick(0.3f);
    ASSERT_FALSE(m_menu->IsSetupPanelShown(0));
    EXPECT_TRUE(m_menu->CanUserPause(0));
    // Back that takes his vote at the terminal back.
    m_menu->EnterLicenseTerminal(0);
    ASSERT_TRUE(m_menu->OnLicenseTerminalAccept(0));
    Tick(0.2f);
    EXPECT_TRUE(m_menu->CanUserPause(0));
    ASSERT_TRUE(m_menu->OnBack(0));
    EXPECT_FALSE(m_menu->CanUserPause(0)) << "the press that was his Back";
    Tick(0.15f);
    EXPECT_TRUE(m_menu->CanUserPause(0));
    Licence()->StartMission();
    EXPECT_FALSE(m_menu->CanUserPause(1)) << "the mission starts";
}

// After a failed mission each player's first panel waits until his alien
// can use the level's items; absent and remote players are dropped from
// the wait. A player with a mission reward to choose gets the relic choice,
// which once made leads on to the lockbox, in its lockbox state while the
// lockbox holds something; accept there closes it.
TEST_F(KyLockboxSetupPanelsTest, FirstPanelsWaitForTheAlienAfterAFailAndTheRelicChoiceLeadsOnToTheLockbox)
{
    m_menu->OnExit(nullptr);
    m_world->Profile(0).m_pendingMissionCompleteRewards = 1;
    m_menu->SetPostFail(true);
    m_menu->OnEnter(nullptr);
    EXPECT_EQ(m_menu->GetPendingFirstPanels(), 0xFu);
    Tick(0.1f);
    EXPECT_EQ(m_menu->GetPendingFirstPanels(), 0x3u) << "user 2 plays on the peer, user 3 is absent";
    EXPECT_EQ(Panels(0), nullptr) << "no alien yet";
    m_canActivate[0] = false;
    MakeAlien(0, 800.0f);
    Tick(0.1f);
    EXPECT_EQ(Panels(0), nullptr) << "still landing";
    m_canActivate[0] = true;
    Tick(1.0f / 30.0f);
    EXPECT_EQ(m_menu->GetPendingFirstPanels(), 0x2u);
    ASSERT_NE(Panels(0), nullptr);
    KyPlayerSetupMenuItem* choice = Panels(0)->secondSetup;
    EXPECT_TRUE(choice->IsVisible());
    EXPECT_FALSE(Panels(0)->firstSetup->IsVisible());
    EXPECT_EQ(Panels(0)->slot, 0) << "arranged at the slot of x 800";

    // The choice made (its state as the relic chooser leaves it), with a
    // hat waiting in the lockbox.
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 3);
    hat.SetUniqueId(77);
    ASSERT_TRUE(KyGameUserProfileUtils::GetCollectedItemList(&m_world->Profile(0), 0)->AddHat(hat));
    choice->ChangeState(KyPlayerSetupMenuItem::kStateEndChooseRelic);
    Tick(0.1f);
    EXPECT_FALSE(choice->IsVisible());
    KyPlayerSetupMenuItem* lockbox = Panels(0)->firstSetup;
    EXPECT_TRUE(lockbox->IsVisible());
    EXPECT_TRUE(lockbox->IsInState(KyPlayerSetupMenuItem::kStateLockbox));
    EXPECT_EQ(m_menu->GetOpenSetupPanelCount(), 1);
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_FALSE(lockbox->IsVisible());
    EXPECT_EQ(Panels(0), nullptr);
    EXPECT_EQ(m_menu->GetOpenSetupPanelCount(), 0);

    // Outside post-fail mode the first panels open at once: the reward is
    // chosen, the hat still waits in the lockbox.
    EXPECT_EQ(m_world->Profile(0).m_pendingMissionCompleteRewards, 0);
    m_menu->OnExit(nullptr);
    m_menu->OnEnter(nullptr);
    EXPECT_EQ(m_menu->GetPendingFirstPanels(), 0u);
    ASSERT_NE(Panels(0), nullptr);
    EXPECT_TRUE(Panels(0)->firstSetup->IsVisible());
    EXPECT_FALSE(Panels(0)->secondSetup->IsVisible());
    EXPECT_EQ(Panels(1), nullptr) << "user 1's lockbox is empty: it closes as it opens";
}

// The level rebuilt under the open menu (a restart): the players' panels
// are made anew and the first panels open again as on arrival, the lockbox
// with the loot that still waits; after a failed mission they wait for the
// new aliens again.
TEST_F(KyLockboxSetupPanelsTest, ARebuiltLevelOpensTheFirstPanelsAgain)
{
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 3);
    hat.SetUniqueId(77);
    ASSERT_TRUE(KyGameUserProfileUtils::GetCollectedItemList(&m_world->Profile(0), 0)->AddHat(hat));
    MakeAlien(0, 800.0f);
    m_menu->OnExit(nullptr);
    m_menu->OnEnter(nullptr);
    ASSERT_NE(Panels(0), nullptr);
    KyPlayerSetupMenuItem* before = Panels(0)->firstSetup;
    ASSERT_TRUE(before->IsVisible());
    m_menu->Refresh();
    ASSERT_NE(Panels(0), nullptr);
    EXPECT_NE(Panels(0)->firstSetup, before) << "made anew";
    EXPECT_TRUE(Panels(0)->firstSetup->IsVisible()) << "the loot still waits in the lockbox";
    EXPECT_EQ(m_menu->GetOpenSetupPanelCount(), 1);
    EXPECT_NE(m_menu->GetInteractPrompt(0), nullptr);

    m_menu->SetPostFail(true);
    m_canActivate[0] = false;
    m_menu->Refresh();
    EXPECT_EQ(m_menu->GetPendingFirstPanels(), 0xFu);
    EXPECT_EQ(Panels(0), nullptr) << "the new alien is still landing";
    m_canActivate[0] = true;
    Tick(1.0f / 30.0f);
    ASSERT_NE(Panels(0), nullptr);
    EXPECT_TRUE(Panels(0)->firstSetup->IsVisible());
}

// The records with an alien take the slots in the aliens' order across the
// screen (ties keep the user order), then each drifts a step at a time
// towards the slot nearest its alien while the next slot is free. Slot
// places: 0 at x 800, 1 at 160, 2 at 480, 3 at 1120.
TEST_F(KyLockboxSetupPanelsTest, PanelSlotsFollowTheAliensOrderThenDriftTowardsTheNearestFreeSlot)
{
    struct Case
    {
        float x0, x1;
        int32_t slot0, slot1;
    };
    for (const Case& c : {Case{1100.0f, 100.0f, 3, 1}, Case{500.0f, 790.0f, 0, 1}, Case{480.0f, 480.0f, 1, 2}})
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        MakeAlien(0, c.x0);
        MakeAlien(1, c.x1);
        m_world->Profile(1).m_currency = 1000;
        m_menu->OpenThirdSetupPanel(0);
        m_menu->OpenThirdSetupPanel(1);
        m_menu->ArrangePanelSlots();
        ASSERT_NE(Panels(0), nullptr);
        ASSERT_NE(Panels(1), nullptr);
        EXPECT_EQ(Panels(0)->slot, c.slot0) << c.x0 << " " << c.x1;
        EXPECT_EQ(Panels(1)->slot, c.slot1) << c.x0 << " " << c.x1;
        float place[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(Panels(0)->slot, place);
        EXPECT_FLOAT_EQ(Panels(0)->thirdSetup->GetPosition().x, place[0]);
        EXPECT_FLOAT_EQ(Panels(0)->compare->GetPosition().x, place[0]) << "all his panels stand together";
        m_menu->CloseThirdSetupPanel(0);
        m_menu->CloseThirdSetupPanel(1);
        ASSERT_EQ(Panels(0), nullptr);
    }
}

// Making room from the first held slot without an offer card: the run of
// held slots above it moves up one, each record once; a run that reaches
// the last slot moves nothing.
TEST_F(KyLockboxSetupPanelsTest, ShiftingPanelSlotsUpMovesTheRunAboveTheFirstFreeableSlotOnce)
{
    for (int32_t user : {0, 1})
        m_menu->OpenThirdSetupPanel(user);
    struct Case
    {
        int32_t before0, before1;
        int32_t after0, after1;
    };
    for (const Case& c : {Case{0, 1, 1, 2}, Case{1, 2, 1, 2}, Case{2, 3, 2, 3}, Case{1, 0, 2, 1}})
    {
        const_cast<KyLockboxLevelMenu::PanelRecord*>(Panels(0))->slot = c.before0;
        const_cast<KyLockboxLevelMenu::PanelRecord*>(Panels(1))->slot = c.before1;
        m_menu->ShiftPanelSlotsUp();
        EXPECT_EQ(Panels(0)->slot, c.after0) << c.before0 << " " << c.before1;
        EXPECT_EQ(Panels(1)->slot, c.after1) << c.before0 << " " << c.before1;
    }
}

// What the player changes on the gear page goes on his alien as he changes
// it: a new boost's modifiers on, the old one's off (hearts counted again
// when either touches the heart cap), a relic with its level counted from 1.
TEST_F(KyLockboxSetupPanelsTest, TheGearChosenOnThePageIsPutOnTheAlien)
{
    MakeAlien(0, 480.0f);
    KyGameUserProfile& profile = m_world->Profile(0);
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    boost.SetUniqueId(41);
    boost.AsBoost()->modifiers[0].stat = KyHash::Compute("deltaheartcap");
    boost.AsBoost()->modifiers[0].SetInt(1);
    ASSERT_TRUE(profile.GetInventory().AddBoost(boost));
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("speeddemon"));
    relic.SetUniqueId(42);
    relic.AsRelic()->level = 2;
    ASSERT_TRUE(profile.GetInventory().AddRelic(relic));
    std::vector<uint32_t> hearts;
    KyEntity* hud = MakeHud(hearts);
    KyEntityMgr::GetInstance()->SubscribeToMsg(hud->GetHandle(), KyHash::Compute("RequestUpdateCollectedHearts"));

    m_menu->OpenThirdSetupPanel(0);
    KyPlayerSetupMenuItem* page = Panels(0)->thirdSetup;
    m_alienLog[0].clear();
    profile.GetEquippedItems().SetBoostId(0, 41);
    page->GetBoostEquippedEvent().Invoke(page, 0);
    EXPECT_EQ(Count(0, "ApplyStatModifierNotTracked"), 1) << "the new boost's one modifier";
    EXPECT_EQ(hearts.size(), 1u) << "it changes the heart cap";
    profile.GetEquippedItems().SetRelicId(42);
    page->GetRelicEquippedEvent().Invoke(page);
    ASSERT_EQ(Count(0, "SetRelicInfo"), 1);
    EXPECT_EQ(Count(0, "ApplyStatModifierNotTracked"), 1) << "the boost is unchanged";
    page->GetRelicEquippedEvent().Invoke(page);
    EXPECT_EQ(Count(0, "SetRelicInfo"), 1) << "nothing changed";
    profile.GetEquippedItems().SetBoostId(0, -1);
    page->GetBoostEquippedEvent().Invoke(page, 0);
    EXPECT_EQ(Count(0, "ApplyStatModifierNotTracked"), 2) << "the old boost's modifier comes off";
    EXPECT_EQ(hearts.size(), 2u);

    // Hats and guns swap their stat modifiers too: a hat's three (here two
    // set, one of them the heart cap's), a gun's one; an item the armory
    // does not know changes nothing.
    struct Gear
    {
        int32_t id;
        bool hat;
        const char* gun;
        uint32_t hatId;
        int32_t modifiers;
        bool heartCap;
    };
    const Gear gear[] = {{51, true, nullptr, 2, 2, true}, {52, true, nullptr, 3, 1, false},
                         {53, true, nullptr, 9, 1, false}, {61, false, "popper", 0, 1, false},
                         {62, false, "duvev_blaster", 0, 1, false}, {63, false, "nosuchgun", 0, 1, false}};
    for (const Gear& g : gear)
    {
        KyInventoryItem item;
        if (g.hat)
        {
            item.InitHat(KyInventoryItem::kHat, g.hatId);
            for (int32_t m = 0; m < g.modifiers; ++m)
            {
                item.AsHat()->modifiers[m].stat = KyHash::Compute(m == 0 && g.heartCap ? "deltaheartcap" : "deltadamage");
                item.AsHat()->modifiers[m].SetInt(1);
            }
        }
        else
        {
            item.InitGun(KyInventoryItem::kGun, g.gun);
            item.AsGun()->modifier.stat = KyHash::Compute("deltadamage");
            item.AsGun()->modifier.SetInt(1);
        }
        item.SetUniqueId(g.id);
        ASSERT_TRUE(g.hat ? profile.GetInventory().AddHat(item) : profile.GetInventory().AddGun(item)) << g.id;
    }
    struct Step
    {
        bool hat;
        int32_t id;
        int32_t modifiers;  // taken off and put on
        size_t hearts;
    };
    for (const Step& step : {Step{true, 51, 2, 3}, Step{true, 52, 2 + 1, 4}, Step{true, 53, 0, 4},
                             Step{false, 61, 1, 4}, Step{false, 62, 2, 4}, Step{false, 63, 0, 4}})
    {
        m_alienLog[0].clear();
        if (step.hat)
        {
            profile.GetEquippedItems().SetHatId(step.id);
            page->GetHatEquippedEvent().Invoke(page);
        }
        else
        {
            profile.GetEquippedItems().SetGunId(step.id);
            page->GetGunEquippedEvent().Invoke(page);
        }
        EXPECT_EQ(Count(0, "ApplyStatModifierNotTracked"), step.modifiers) << step.id;
        EXPECT_EQ(hearts.size(), step.hearts) << step.id;
    }
    hud->Destroy();
}

// The gear the alien wears as a page opens is already on it: a page closed
// without a change puts nothing on it a second time, and gear taken off on
// the page comes off once.
TEST_F(KyLockboxSetupPanelsTest, GearWornAsThePageOpensIsNotPutOnTheAlienAgain)
{
    MakeAlien(0, 480.0f);
    KyGameUserProfile& profile = m_world->Profile(0);
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    boost.SetUniqueId(41);
    boost.AsBoost()->modifiers[0].stat = KyHash::Compute("deltadamage");
    boost.AsBoost()->modifiers[0].SetInt(1);
    ASSERT_TRUE(profile.GetInventory().AddBoost(boost));
    profile.GetEquippedItems().SetBoostId(0, 41);
    for (int32_t visit = 0; visit < 2; ++visit)
    {
        m_menu->OpenThirdSetupPanel(0);
        ASSERT_TRUE(m_menu->IsSetupPanelShown(0));
        m_alienLog[0].clear();
        m_menu->CloseThirdSetupPanel(0);
        ASSERT_FALSE(m_menu->IsSetupPanelShown(0));
        EXPECT_EQ(Count(0, "ApplyStatModifierNotTracked"), 0) << "visit " << visit;
    }
    m_menu->OpenThirdSetupPanel(0);
    m_alienLog[0].clear();
    profile.GetEquippedItems().SetBoostId(0, -1);
    m_menu->CloseThirdSetupPanel(0);
    EXPECT_EQ(Count(0, "ApplyStatModifierNotTracked"), 1) << "the worn boost's modifier comes off";
}


// The coins picked up in the level count on the offer card beside the
// player's balance: the level's tracker is asked when the level opens, and
// each change it reports comes in on the card.
TEST_F(KyLockboxSetupPanelsTest, TheOfferCardCountsTheCoinsPickedUpInTheLevel)
{
    auto* tracker = new KyEntity();
    auto* answer = new KyEntityTest::RecordingComponent("tracker", 0);
    answer->m_onMessage = [](KyEntityMessage& m) -> int32_t {
        if (m.GetId() != KyHash::Compute("QueryCurrentLevelCurrency"))
            return kMsgResultNotHandled;
        *m.GetArgument<int64_t*>() = 55;
        return kMsgResultHandled;
    };
    tracker->AddComponent(answer);
    KyEntityMgr::GetInstance()->SubscribeToMsg(tracker->GetHandle(), KyHash::Compute("QueryCurrentLevelCurrency"));
    m_menu->OnExit(nullptr);
    m_menu->OnEnter(nullptr);
    EXPECT_EQ(m_menu->GetLevelCurrency(), 55u);
    m_world->Profile(0).m_currency = 1000;
    Control(0, 1);
    ASSERT_NE(Panels(0), nullptr);
    Tick(1.0f / 30.0f);
    EXPECT_EQ(Panels(0)->compare->GetCurrencyDelta(), 55);
    const uint64_t picked = 70;
    KyEntityMessage inform(KyHash::Compute("InformCurrency"));
    inform.SetArgument<const uint64_t*>(&picked);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(inform);
    Tick(1.0f / 30.0f);
    EXPECT_EQ(Panels(0)->compare->GetCurrencyDelta(), 70);
    tracker->Destroy();
}

}  // namespace
