// The in-level shop: control and purchases decided on the host (game message
// 172), seeded items, room for sixteen shops, refusal reasons, payment, and
// snapshots from outside.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/entity/messages/KyStatModifier.h"
#include "engine/input/KyDuvevGamePad.h"
#include "game/data/KyGunData.h"
#include "game/pickups/KyShopOffers.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/pickups/KyLevelShopUtilityComponent.h"
#include "game/pickups/KyPowerupItemComponent.h"
#include "game/actors/KyPlayerControlComponent_local.h"  // the player index a touch reports
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyInventory.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyPowerupDataManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/pickups/KyPickupTestSupport.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
using Tracker = KyLevelShopControlTracker;

struct Wire
{
    std::vector<Tracker::Message> sent;
    std::vector<int32_t> targets;
    Tracker* deliverTo = nullptr;  // the host's own tracker takes what it sends
};

bool WireSend(void* context, const uint8_t* bytes, int32_t target, uint8_t flags)
{
    auto* wire = static_cast<Wire*>(context);
    EXPECT_EQ(flags, 3);
    Tracker::Message message;
    EXPECT_TRUE(Tracker::Decode(bytes, Tracker::kMessageSize, message));
    wire->sent.push_back(message);
    wire->targets.push_back(target);
    if (wire->deliverTo != nullptr)
        wire->deliverTo->HandleReceived(bytes, Tracker::kMessageSize, nullptr);
    return true;
}

class LevelShopTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        // Each shop utility's four cards and prompts are menu items, a dozen
        // entities each.
        m_slots = 256;
        Fixture::SetUp();
        AddUsersWithProfiles();
        // The loot world: hats 0-3 (1 unlocked by the armory), the guns
        // "duvev_blaster" and "popper", three palettes.
        m_world = std::make_unique<KyLootTestWorld>();
        // User 0 has unlocked both guns and hats 2 and 3; user 1 nothing.
        for (const char* gun : {"duvev_blaster", "popper"})
            m_profiles[0]->AddUnlock(Unlock(kPerformanceRewardGun, gun, 0));
        for (uint32_t hat : {2u, 3u})
            m_profiles[0]->AddUnlock(Unlock(kPerformanceRewardHat, "hat", hat));
        KyGameEntityUtils::SetPlayerCharacterSlot(m_player->GetHandle(), 0);
        // Guns weigh 3 and cost 100-149, hats weigh 1 and cost 40-49.
        const KyPowerupData shop = ShopOf("shop.test", {Row(KyInventoryItem::kGun, 100, 50, 3),
                                                        Row(KyInventoryItem::kHat, 40, 10, 1)});
        m_world->Design().GetPowerupDataManager()->ResetPowerups(1);
        m_world->Design().GetPowerupDataManager()->AddPowerupData(shop);

        m_entity = new KyEntity();
        m_shop = new KyLevelShopUtilityComponent();
        m_shop->SetSerial(7);
        m_entity->AddComponent(m_shop);
        m_entity->InitializeComponents();
        m_wire.deliverTo = &m_shop->GetControl();
        m_shop->GetControl().SetSender(&m_wire, &WireSend);
        // Shop entities answer their power-up.
        for (int i = 0; i < 3; ++i)
        {
            m_shops[i] = new KyEntity();
            auto* answer = new KyEntityTest::RecordingComponent("shop", 0);
            answer->m_onMessage = [this, i](KyEntityMessage& m) -> int32_t {
                if (m.GetId() == KyHash::Compute("QueryPowerupIdHash"))
                    m.SetResult(uint32_t(KyHash::Compute(m_shopPowerup)));
                if (m.GetId() == KyHash::Compute("QueryEntityInside"))
                    m.SetResult(m_inside);
                if (m.GetId() == KyHash::Compute("InformPurchasedLevelShopItem"))
                    ++m_purchasedAt[i];
                return kMsgResultHandled;
            };
            m_shops[i]->AddComponent(answer);
            // Shops are named by their network id, the same on every machine.
            Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", m_shops[i]);
        }
    }
    void TearDown() override
    {
        m_world.reset();
        Fixture::TearDown();
    }
    int32_t ShopId(int i) const { return m_shops[i]->GetHandle().GetNetworkId(); }
    void Receive(const Tracker::Message& message, IKyNetPlayer* from = nullptr)
    {
        uint8_t bytes[Tracker::kMessageSize];
        Tracker::Encode(message, bytes);
        m_shop->GetControl().HandleReceived(bytes, sizeof(bytes), from);
    }
    void RequestControl(int32_t shop, int32_t requesting, int32_t wanted)
    {
        Receive({Tracker::kRequestControl, int8_t(requesting), int8_t(wanted), shop, 0, 0});
    }
    void RequestPurchase(int32_t shop, int32_t buyer)
    {
        Receive({Tracker::kRequestPurchase, int8_t(buyer), 0, shop, 0, KyHash::Compute("shop.test")});
    }
    const Tracker::Message& Last() const { return m_wire.sent.back(); }

    static bool Named(const KyStringFixed<64>& text, const char* name) { return std::strcmp(text.CStr(), name) == 0; }
    static KyPerformanceRewardItem Unlock(int32_t type, const char* id, uint32_t number)
    {
        KyPerformanceRewardItem item;
        item.type = type, item.id = id, item.numberId = number, item.unlock = true;
        return item;
    }
    static KyLevelShopItemData Row(int32_t kind, uint32_t base, uint32_t span, uint32_t weight)
    {
        KyLevelShopItemData row;
        row.itemType = kind, row.cost.base = base, row.cost.span = span, row.weight = weight;
        return row;
    }
    static KyPowerupData ShopOf(const char* id, std::vector<KyLevelShopItemData> rows)
    {
        KyPowerupData shop;
        shop.type = kPowerupTypeLevelShop, shop.id = KyHash::Compute(id), shop.levelShopItems = std::move(rows);
        return shop;
    }

    // A shop that sells guns only.
    void AddGunShop()
    {
        m_world->Design().GetPowerupDataManager()->AddPowerupData(
            ShopOf("shop.guns", {Row(KyInventoryItem::kGun, 20, 5, 2)}));
        m_shopPowerup = "shop.guns";
    }
    // A gun shop whose only offer is the gun "zapper", shown by that clip and frame.
    void AddDisplayedGun(const char* clip, int32_t frame)
    {
        AddGunShop();
        KyGunData zapper;
        zapper.id = "zapper";
        zapper.weapondisplay.clip = clip;
        zapper.weapondisplay.frame = frame;
        m_world->Armory()->SetLoading(1);
        m_world->Armory()->AddGunData(zapper);
        m_world->Armory()->SetLoading(0);
        m_profiles[0]->ClearUnlocks();
        m_profiles[0]->AddUnlock(Unlock(kPerformanceRewardGun, "zapper", 0));
    }
    void Answer(const char* name, std::function<void(KyEntityMessage&)> answer)
    {
        m_answers[KyHash::Compute(name)] = std::move(answer);
        m_playerRecorder->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            m_playerMessages.push_back(m.GetId());
            auto found = m_answers.find(m.GetId());
            if (found == m_answers.end())
                return kMsgResultNotHandled;
            found->second(m);
            return kMsgResultHandled;
        };
    }

    std::unique_ptr<KyLootTestWorld> m_world;
    const char* m_shopPowerup = "shop.test";
    bool m_inside = false;
    std::map<uint32_t, std::function<void(KyEntityMessage&)>> m_answers;
    KyEntity* m_entity = nullptr;
    KyLevelShopUtilityComponent* m_shop = nullptr;
    KyEntity* m_shops[3] = {};
    int m_purchasedAt[3] = {};
    Wire m_wire;
};

TEST_F(LevelShopTest, MessageOneSeventyTwoIsTwentyBytesAndRefusedWhenShortOrForeign)
{
    uint8_t bytes[Tracker::kMessageSize];
    Tracker::Encode({Tracker::kInformPurchase, 1, -1, 77, 5, 0xABCDEF01u}, bytes);
    EXPECT_EQ(bytes[3], 172);
    EXPECT_EQ(bytes[0], 20);
    Tracker::Message out;
    ASSERT_TRUE(Tracker::Decode(bytes, sizeof(bytes), out));
    EXPECT_EQ(out.user, -1);
    EXPECT_EQ(out.shopId, 77);
    EXPECT_EQ(out.purchaseCount, 5);
    EXPECT_EQ(out.powerupIdHash, 0xABCDEF01u);
    EXPECT_FALSE(Tracker::Decode(bytes, 19, out));
    bytes[0] = 21;  // a size the type does not have
    EXPECT_FALSE(Tracker::Decode(bytes, sizeof(bytes), out));
    bytes[0] = 20;
    bytes[3] = 171;
    EXPECT_FALSE(Tracker::Decode(bytes, sizeof(bytes), out));
}

TEST_F(LevelShopTest, TheFirstRequestWinsAndOnlyTheControllerFreesTheShop)
{
    const int32_t shop = ShopId(0);
    RequestControl(shop, 1, -1);  // giving up a free shop is ignored
    EXPECT_TRUE(m_wire.sent.empty());
    RequestControl(shop, 0, 0);
    ASSERT_EQ(m_wire.sent.size(), 1u);
    EXPECT_EQ(Last().kind, Tracker::kInformControl);
    EXPECT_EQ(Last().user, 0);
    EXPECT_EQ(m_wire.targets.back(), int32_t(kSendTargetAllIfHost));
    RequestControl(shop, 1, 1);   // second asker: ignored, unanswered
    RequestControl(shop, 1, -1);  // not the controller
    EXPECT_EQ(m_wire.sent.size(), 1u);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), 0);
    ASSERT_NE(m_shop->FindDisplay(shop), nullptr);
    EXPECT_EQ(m_shop->FindDisplay(shop)->user, 0);
    RequestControl(shop, 0, -1);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);
    EXPECT_EQ(Last().user, -1);
}

TEST_F(LevelShopTest, APurchaseByAnyoneButTheControllerIsRefusedAndTheShopIsFreeAfterEveryOutcome)
{
    const int32_t shop = ShopId(0);
    m_profiles[0]->m_currency = 1000;
    m_profiles[1]->m_currency = 1000;
    RequestControl(shop, 0, 0);
    RequestPurchase(shop, 1);
    const Tracker::Message* inform = nullptr;
    for (const auto& m : m_wire.sent)
        if (m.kind == Tracker::kInformPurchase)
            inform = &m;
    ASSERT_NE(inform, nullptr);
    EXPECT_EQ(inform->user, -1);
    EXPECT_EQ(inform->purchaseCount, 0);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);
    EXPECT_EQ(m_profiles[1]->m_currency, 1000u);

    RequestControl(shop, 0, 0);
    RequestPurchase(shop, 0);
    EXPECT_EQ(Last().kind, Tracker::kInformControl);
    EXPECT_EQ(Last().user, -1);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);
    EXPECT_EQ(m_shop->GetPurchaseCount(shop), 1);
    EXPECT_EQ(m_purchasedAt[0], 1);
    EXPECT_LT(m_profiles[0]->m_currency, 1000u);
    EXPECT_EQ(m_profiles[0]->GetInventory().GetItemCount(), 1);
}

TEST_F(LevelShopTest, OutcomesComeOnlyFromTheHostAndRequestsOnlyForTheSendersUsers)
{
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer peer(&sent, 2, false, false);
    KyFakeNetPlayer host(&sent, 1, false, true);
    const int32_t shop = ShopId(0);
    Receive({Tracker::kInformControl, 0, 1, shop, 0, 0}, &peer);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);
    Receive({Tracker::kInformControl, 0, 1, shop, 0, 0}, &host);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), 1);
    // A peer cannot ask for a user of this machine.
    Receive({Tracker::kRequestControl, 0, 0, ShopId(1), 0, 0}, &peer);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(ShopId(1)), -1);
    // Off the host nothing is decided.
    m_users.m_host = false;
    RequestControl(ShopId(2), 0, 0);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(ShopId(2)), -1);
}

TEST_F(LevelShopTest, TheSameShopCountAndHostMapGiveTheSameItemAndPrice)
{
    m_profiles[0]->GetNodeMapInfo().m_randSeed = 1234;
    m_profiles[0]->GetNodeMapInfo().m_startX = 3;
    m_profiles[0]->GetNodeMapInfo().m_startY = 5;
    EXPECT_EQ(KyLevelShopUtilityComponent::ItemSeed(2, 3, 3, 5, 1234), 10000u * 2 + 200 * 3 + 300 + 5 + 1234);
    KyInventoryItem a, b;
    uint64_t costA = 0, costB = 0;
    const uint32_t id = KyHash::Compute("shop.test");
    ASSERT_TRUE(m_shop->GenerateBaseItemAndCost(id, 4, 2, a, costA));
    ASSERT_TRUE(m_shop->GenerateBaseItemAndCost(id, 4, 2, b, costB));
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(costA, costB);
    EXPECT_GE(costA, a.GetKind() == KyInventoryItem::kGun ? 100u : 40u);
    // Across shops the kinds follow the weights and prices their rows.
    int guns = 0;
    for (int32_t shop = 0; shop < 200; ++shop)
    {
        KyInventoryItem item;
        uint64_t cost = 0;
        ASSERT_TRUE(m_shop->GenerateBaseItemAndCost(id, shop, 0, item, cost));
        if (item.GetKind() == KyInventoryItem::kGun)
        {
            ++guns;
            EXPECT_GE(cost, 100u);
            EXPECT_LT(cost, 150u);
        }
        else
        {
            EXPECT_GE(cost, 40u);
            EXPECT_LT(cost, 50u);
        }
    }
    EXPECT_GT(guns, 100);
    EXPECT_LT(guns, 190);
    EXPECT_FALSE(m_shop->GenerateBaseItemAndCost(KyHash::Compute("other"), 4, 2, a, costA));
}

TEST_F(LevelShopTest, OffersComeFromWhatTheUsersHaveUnlockedAndNotYetGot)
{
    const uint32_t id = KyHash::Compute("shop.test");
    int guns = 0, hats = 0;
    for (int32_t shop = 0; shop < 120; ++shop)
    {
        KyInventoryItem item;
        uint64_t cost = 0;
        ASSERT_TRUE(m_shop->GenerateBaseItemAndCost(id, shop, 0, item, cost)) << shop;
        if (const KyGunItemData* gun = item.AsGun())
        {
            ++guns;
            EXPECT_TRUE(Named(gun->name, "duvev_blaster") || Named(gun->name, "popper")) << gun->name.CStr();
        }
        else
        {
            const KyHatItemData* hat = item.AsHat();
            ASSERT_NE(hat, nullptr);
            ++hats;
            // Hat 1 is everyone's from the start; only the unlocked 2 and 3 are sold.
            EXPECT_TRUE(hat->hatId == 2 || hat->hatId == 3) << hat->hatId;
        }
    }
    EXPECT_GT(guns, 0);
    EXPECT_GT(hats, 0);
    // Nobody has unlocked a gun or a hat: nothing of those kinds is offered.
    m_profiles[0]->ClearUnlocks();
    KyInventoryItem item;
    uint64_t cost = 0;
    EXPECT_FALSE(m_shop->GenerateBaseItemAndCost(id, 4, 0, item, cost));
}

TEST_F(LevelShopTest, ShopItemGenerationDrawsTheKindThenTheItemFromOneSeed)
{
    KyLootManager& loot = m_world->Loot();
    const int32_t tiers[3] = {0, 0, 0};
    using Row = KyShopOffers::ShopKindWeight;
    const std::vector<KyStringFixed<64>> popper = {KyStringFixed<64>("popper")};
    const std::vector<KyStringFixed<64>> none;
    KyInventoryItem out;
    out.InitKind(KyInventoryItem::kBoost);
    struct Case
    {
        const char* what;
        std::vector<Row> weights;
        const std::vector<KyStringFixed<64>>* guns;
        KyGameUserProfile* profile;
        bool made;
        int32_t kind;
    };
    const Case cases[] = {
        {"a heart item needs no generation", {{KyInventoryItem::kHeartItem, 1}}, nullptr, nullptr, true,
         KyInventoryItem::kHeartItem},
        {"only the first row of a kind counts", {{KyInventoryItem::kGun, 0}, {KyInventoryItem::kGun, 5}}, nullptr,
         nullptr, false, -1},
        {"an empty gun list takes guns out", {{KyInventoryItem::kGun, 5}}, &none, nullptr, false, -1},
        {"a gun list restricts the guns", {{KyInventoryItem::kGun, 5}}, &popper, nullptr, true, KyInventoryItem::kGun},
        {"a null gun list leaves the choice to the loot manager (the profile's unlocks)",
         {{KyInventoryItem::kGun, 5}}, nullptr, m_profiles[0].get(), true, KyInventoryItem::kGun},
    };
    for (const Case& c : cases)
    {
        KyCapturingLogListener log;
        KyInventoryItem item;
        const bool made =
            KyShopOffers::GenerateShopItem(&loot, c.profile, nullptr, c.guns, nullptr, c.weights, 77, tiers, false, item);
        // Only a table with no kind to offer is an error worth a line.
        EXPECT_EQ(log.Count("Failed to get an inventory item type when generating choices"),
                  c.weights.front().weight == 0 || c.guns == &none ? 1 : 0)
            << c.what;
        EXPECT_EQ(made, c.made) << c.what;
        if (made)
        {
            EXPECT_EQ(item.GetKind(), c.kind) << c.what;
        }
        else
        {
            EXPECT_EQ(item.GetKind(), -1) << c.what << ": the out item stays as it was";
        }
        if (c.guns == &popper)
        {
            EXPECT_TRUE(item.AsGun() != nullptr && Named(item.AsGun()->name, "popper")) << c.what;
        }
    }
    EXPECT_FALSE(KyShopOffers::GenerateShopItem(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                {{KyInventoryItem::kGun, 1}}, 1, tiers, false, out));
    EXPECT_EQ(loot.GetOverrideGeneratorDepth(), 0) << "the override stacks are left as found";
    // The same seed gives the same gun and modifier on every machine.
    KyInventoryItem a, b;
    ASSERT_TRUE(KyShopOffers::GenerateShopItem(&loot, nullptr, nullptr, nullptr, nullptr,
                                               {{KyInventoryItem::kGun, 3}, {KyInventoryItem::kHat, 2}}, 991,
                                               tiers, false, a));
    ASSERT_TRUE(KyShopOffers::GenerateShopItem(&loot, nullptr, nullptr, nullptr, nullptr,
                                               {{KyInventoryItem::kGun, 3}, {KyInventoryItem::kHat, 2}}, 991,
                                               tiers, false, b));
    ASSERT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(KyLootTestWorld::StatsOf(a), KyLootTestWorld::StatsOf(b));
    if (a.AsGun() != nullptr)
    {
        EXPECT_STREQ(a.AsGun()->name.CStr(), b.AsGun()->name.CStr());
    }
}

TEST_F(LevelShopTest, TheBuyersItemFollowsTheBuyersSeedAndTier)
{
    KyLootDataManager* lootData = m_world->Design().GetLootDataManager();
    lootData->SetLevelShopDeltaTier(1, 3);
    lootData->SetStandardLootMaxTier(3);
    lootData->SetSpecialLootMaxTiersAbovePerfLevel(3);
    KyInventoryItem base;
    uint64_t cost = 0;
    AddGunShop();
    ASSERT_TRUE(m_shop->GenerateBaseItemAndCost(KyHash::Compute("shop.guns"), 3, 0, base, cost));
    m_profiles[0]->GetNodeMapInfo().m_randSeed = 4321;
    m_profiles[0]->m_levelScoreLevel = 0;
    KyInventoryItem first, again;
    ASSERT_TRUE(m_shop->GenerateInventoryItem(*m_profiles[0], base, first));
    ASSERT_TRUE(m_shop->GenerateInventoryItem(*m_profiles[0], base, again));
    ASSERT_NE(first.AsGun(), nullptr);
    EXPECT_STREQ(first.AsGun()->name.CStr(), base.AsGun()->name.CStr());
    EXPECT_EQ(first.AsGun()->lootTier, again.AsGun()->lootTier);
    // A tier offset of 1 or 2 above the buyer's tier 0.
    const KyLootTier* tier = m_world->Design().GetLootDataManager()->FindTier(first.AsGun()->lootTier);
    ASSERT_NE(tier, nullptr);
    EXPECT_TRUE(Named(tier->id, "t1") || Named(tier->id, "t2")) << tier->id.CStr();
    EXPECT_EQ(m_world->Loot().GetOverrideGeneratorDepth(), 0);
}

TEST_F(LevelShopTest, ABoughtGunIsEquippedAndPutInTheBuyersHands)
{
    AddGunShop();
    const int32_t shop = ShopId(0);
    m_profiles[0]->m_currency = 500;
    int32_t newIds[2] = {-2, -2};
    // The armory changes weapon by the gun's armory id, as text.
    const char* changed = nullptr;
    KyStringFixed<64> changedTo;
    Answer("CharacterChangeWeapon", [&](KyEntityMessage& m) {
        changed = m.GetArgument<const char*>();
        if (changed != nullptr)
            changedTo = changed;
    });
    Answer("InformNewEquipmentGunId", [&](KyEntityMessage& m) {
        if (const auto* ids = m.GetArgument<const KyLevelShopMessage::NewEquipmentGunId*>())
        {
            newIds[0] = ids->previousId;
            newIds[1] = ids->newId;
        }
    });
    m_profiles[0]->GetEquippedItems().SetGunId(55);
    RequestControl(shop, 0, 0);
    const KyLevelShopUtilityComponent::LevelShopItem* item = m_shop->GetOrCreateShopItem(shop);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->baseItem.AsGun(), nullptr);
    const KyStringFixed<64> gunName = item->baseItem.AsGun()->name;
    RequestPurchase(shop, 0);
    ASSERT_EQ(m_profiles[0]->GetInventory().GetGunCount(), 1);
    const KyInventoryItem* bought = m_profiles[0]->GetInventory().GetGunItem(0);
    EXPECT_TRUE(bought->HasFlag(KyInventoryItem::kFlagReceivedInLevel));
    EXPECT_EQ(m_profiles[0]->GetEquippedItems().GetGunId(), bought->GetUniqueId());
    EXPECT_NE(changed, nullptr);
    EXPECT_STREQ(changedTo.CStr(), gunName.CStr());
    EXPECT_EQ(newIds[0], 55);
    EXPECT_EQ(newIds[1], bought->GetUniqueId());

    // A player holding a gun other than the equipped one keeps it in hand;
    // the profile still equips the new gun.
    changed = nullptr;
    Answer("QueryCurrentWeaponInventoryUniqueId", [](KyEntityMessage& m) { m.SetResult(int32_t(9999)); });
    RequestControl(shop, 0, 0);
    RequestPurchase(shop, 0);
    ASSERT_EQ(m_profiles[0]->GetInventory().GetGunCount(), 2);
    EXPECT_EQ(changed, nullptr);
    EXPECT_EQ(m_profiles[0]->GetEquippedItems().GetGunId(), m_profiles[0]->GetInventory().GetGunItem(1)->GetUniqueId());
    EXPECT_EQ(newIds[1], m_profiles[0]->GetInventory().GetGunItem(1)->GetUniqueId());
}

TEST_F(LevelShopTest, ABoughtGunInHandTradesTheOldGunsStatModifierForItsOwn)
{
    AddGunShop();
    const int32_t shop = ShopId(0);
    m_profiles[0]->m_currency = 500;
    KyInventoryItem old;
    old.InitGun(KyInventoryItem::kGun, "pistol");
    old.AsGun()->modifier.stat = KyHash::Compute("deltadamage");
    old.AsGun()->modifier.SetInt(7);
    ASSERT_TRUE(m_profiles[0]->GetInventory().AddGun(old));
    const int32_t oldId = m_profiles[0]->GetInventory().GetGunItem(0)->GetUniqueId();
    m_profiles[0]->GetEquippedItems().SetGunId(oldId);
    std::vector<std::pair<uint32_t, bool>> applied;  // stat, apply
    std::vector<uint32_t> order;
    Answer("ApplyStatModifier", [&](KyEntityMessage& m) {
        if (const auto* modifier = m.GetPointerArgument<KyStatModifier>())
            applied.emplace_back(modifier->stat, m.GetResult<bool>());
        order.push_back(m.GetId());
    });
    Answer("CharacterChangeWeapon", [&](KyEntityMessage& m) { order.push_back(m.GetId()); });
    RequestControl(shop, 0, 0);
    RequestPurchase(shop, 0);
    ASSERT_EQ(m_profiles[0]->GetInventory().GetGunCount(), 2);
    const KyGunItemData* bought = m_profiles[0]->GetInventory().GetGunItem(1)->AsGun();
    ASSERT_NE(bought, nullptr);
    std::vector<std::pair<uint32_t, bool>> expected{{KyHash::Compute("deltadamage"), false}};
    if (bought->modifier.stat != 0xFFFFFFFFu)
        expected.emplace_back(bought->modifier.stat, true);
    EXPECT_EQ(applied, expected);
    // The bought gun's stat is recorded for the guide.
    ASSERT_NE(bought->modifier.stat, 0xFFFFFFFFu);
    const std::vector<uint32_t>& guide = m_profiles[0]->m_lifetimeStats.guideBoosts;
    EXPECT_NE(std::find(guide.begin(), guide.end(), bought->modifier.stat), guide.end());
    // Both go before the gun changes hands.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), KyHash::Compute("CharacterChangeWeapon"));

    // A player holding another gun keeps it, and its stats stay as they are.
    applied.clear();
    Answer("QueryCurrentWeaponInventoryUniqueId", [](KyEntityMessage& m) { m.SetResult(int32_t(9999)); });
    RequestControl(shop, 0, 0);
    RequestPurchase(shop, 0);
    EXPECT_TRUE(applied.empty());
}

TEST_F(LevelShopTest, InteractBuysWhereTheLocalControllerStandsAndCanBuy)
{
    AddGunShop();
    const int32_t shop = ShopId(0);
    m_profiles[0]->m_currency = 500;
    auto* pad = new KyDuvevGamePad();
    ASSERT_TRUE(m_gameUsers[0]->AddGamePad("DuvevGamePad", pad));
    bool canPurchase = true;
    // Answered in the argument slot, as the character's state machine does.
    Answer("QueryCanPurchaseShopItem", [&](KyEntityMessage& m) { m.SetArgument(canPurchase); });
    RequestControl(shop, 0, 0);
    struct Step
    {
        const char* what;
        bool pressed;
        bool inside;
        bool canPurchase;
        bool local;
        int32_t bought;
    };
    const Step steps[] = {
        {"Interact not pressed", false, true, true, true, 0},
        {"standing outside", true, false, true, true, 0},
        {"busy (the player cannot buy now)", true, true, false, true, 0},
        {"a remote controller's pad", true, true, true, false, 0},
        {"inside and able to buy", true, true, true, true, 1},
    };
    for (const Step& step : steps)
    {
        pad->GetAction(11).m_pressed = step.pressed;
        m_inside = step.inside;
        canPurchase = step.canPurchase;
        m_gameUsers[0]->m_local = step.local;
        PostTick(false);
        EXPECT_EQ(m_profiles[0]->GetInventory().GetGunCount(), step.bought) << step.what;
    }
    EXPECT_EQ(m_purchasedAt[0], 1);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);
}

TEST_F(LevelShopTest, AShopShowsItsGunsDisplayClip)
{
    AddDisplayedGun("guns.zapper", 7);
    KyLevelShopMessage::ItemVisualData visual;
    KyLevelShopMessage::QueryCurrentItemVisualData(ShopId(1), KyHash("shop.guns"), visual);
    EXPECT_STREQ(visual.visualName.CStr(), "guns.zapper");
    EXPECT_EQ(visual.visualValue, 7);
    // A shop with nothing to sell answers an empty clip.
    m_profiles[0]->ClearUnlocks();
    KyLevelShopMessage::ItemVisualData empty;
    KyLevelShopMessage::QueryCurrentItemVisualData(ShopId(1), KyHash("shop.guns"), empty);
    EXPECT_STREQ(empty.visualName.CStr(), "");
}

TEST_F(LevelShopTest, TheControllersCardAndPromptFollowWhereTheyStandAndWhatTheyCanPay)
{
    AddGunShop();
    const int32_t shop = ShopId(0);
    m_profiles[0]->m_currency = 500;
    bool canPurchase = true;
    Answer("QueryCanPurchaseShopItem", [&](KyEntityMessage& m) { m.SetResult(canPurchase); });
    RequestControl(shop, 0, 0);
    const KyLevelShopUtilityComponent::LevelShopUserDisplay* display = m_shop->FindDisplay(shop);
    ASSERT_NE(display, nullptr);
    KyShopCompareMenuItem* card = display->card;
    KyMenuItemButtonHelp* prompt = display->prompt;
    ASSERT_NE(card, nullptr);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(card->GetUser(), 0);
    EXPECT_TRUE(card->GetOfferCard()->IsVisible());
    EXPECT_EQ(card->GetOfferCard()->GetPrice(), int64_t(m_shop->FindShopItem(shop)->cost));

    struct Step
    {
        const char* what;
        bool inside;
        bool canPurchase;
        uint64_t currency;
        bool cardVisible;
        float promptAlpha;
        int32_t reason;
    };
    const Step steps[] = {
        {"outside: the card waits, the prompt is dimmed", false, true, 500, false, 0.25f, 0},
        {"inside and able to buy", true, true, 500, true, 1.0f, 0},
        {"busy: the prompt is dimmed", true, false, 500, true, 0.25f, 0},
        {"too poor: the card shows why", true, true, 0, true, 0.25f, KyLevelShopUtilityComponent::kReasonCurrency},
        {"paid up again: the offer comes back", true, true, 500, true, 1.0f, 0},
    };
    for (const Step& step : steps)
    {
        m_inside = step.inside;
        canPurchase = step.canPurchase;
        m_profiles[0]->m_currency = step.currency;
        PostTick(false);
        EXPECT_EQ(card->IsVisible(), step.cardVisible) << step.what;
        EXPECT_TRUE(prompt->IsVisible()) << step.what;
        EXPECT_FLOAT_EQ(display->promptAlpha, step.promptAlpha) << step.what;
        // A refusal shows on the offer card's disabled face, with its reason.
        const bool refused = card->GetOfferCard()->GetLineKey(1).GetValue() ==
                             KyHash::Compute(KyItemCardMenuItem::GetReasonKey(step.reason));
        EXPECT_EQ(refused, step.reason != 0) << step.what;
    }
    // Without a camera the shop and the player project to x 0: the card
    // stands beside the player, on the side with more room, as near him as
    // the loot counters at the top left let it.
    EXPECT_FLOAT_EQ(card->GetPosition().x, 273.0f);
    // Giving the shop up hides both.
    RequestControl(shop, 0, -1);
    EXPECT_FALSE(card->IsVisible());
    EXPECT_FALSE(prompt->IsVisible());
    EXPECT_FALSE(card->GetOfferCard()->IsVisible());
    EXPECT_EQ(card->GetOfferCard()->GetPrice(), -1);
}

// Wherever the player at the counter stands in the view (and with no player,
// wherever the shop stands), the card (250 wide, from y 72 to 602) keeps a
// gap from the objective panel with its counter (x 440 to 840, to y 200), the
// loot counters (to x 140, to y 100) and the view's edges, and does not cover
// the player's alien (90 wide).
TEST(LevelShopCardTest, TheCardClearsTheObjectivePanelTheLootAndThePlayerWhereverHeStands)
{
    const auto apart = [](float left, float right, float otherLeft, float otherRight) {
        return right <= otherLeft || otherRight <= left;
    };
    for (int32_t at = -100; at <= 1380; at += 5)
    {
        for (const bool hasPlayer : {true, false})
        {
            const float x = KyLevelShopUtilityComponent::CardX(float(at), hasPlayer, float(at));
            const float left = x - 125.0f, right = x + 125.0f;
            SCOPED_TRACE(std::to_string(at) + (hasPlayer ? ": the player there" : ": the shop there, no player"));
            EXPECT_TRUE(apart(left, right, 440.0f - 8.0f, 840.0f + 8.0f)) << "the card at " << x << " covers the objective panel";
            EXPECT_TRUE(apart(left, right, 0.0f, 140.0f + 8.0f)) << "the card at " << x << " covers the loot counters";
            EXPECT_LE(right, 1280.0f - 8.0f) << "the card at " << x << " leaves the view";
            if (hasPlayer)
                EXPECT_TRUE(apart(left, right, float(at) - 45.0f, float(at) + 45.0f))
                    << "the card at " << x << " covers the player";
        }
    }
    // Beside the player on the side with more room where the HUD leaves
    // that place free; else in the other column.
    EXPECT_FLOAT_EQ(KyLevelShopUtilityComponent::CardX(0.0f, true, 1200.0f), 1010.0f);
    EXPECT_FLOAT_EQ(KyLevelShopUtilityComponent::CardX(0.0f, true, 200.0f), 973.0f);
    EXPECT_FLOAT_EQ(KyLevelShopUtilityComponent::CardX(0.0f, true, 1000.0f), 307.0f);
    // A second player where the card would go: it goes where it covers
    // neither; with no such place it keeps off the player who looks at it.
    const struct
    {
        float looker;
        std::vector<float> others;
        float x;
    } withOthers[] = {
        {1200.0f, {1010.0f}, 307.0f},
        {1200.0f, {1010.0f, 300.0f}, 1010.0f},
        {200.0f, {980.0f}, 973.0f},
    };
    for (const auto& c : withOthers)
    {
        const float x = KyLevelShopUtilityComponent::CardX(0.0f, true, c.looker, c.others);
        EXPECT_FLOAT_EQ(x, c.x) << "the looker at " << c.looker << ", another at " << c.others[0];
        EXPECT_GE(std::abs(x - c.looker), 170.0f);
    }
}

// A player standing in two shops' fields at once, controlling both, sees one
// card, the nearer shop's: as he walks from one to the other the card moves
// over; a shop he stands in alone shows its card whatever its distance.
TEST_F(LevelShopTest, APlayerInTwoShopsFieldsSeesTheNearerShopsCardAlone)
{
    AddGunShop();
    m_profiles[0]->m_currency = 500;
    Answer("QueryCanPurchaseShopItem", [&](KyEntityMessage& m) { m.SetResult(true); });
    m_shops[0]->SetPosition(0.0f, 0.0f);
    m_shops[1]->SetPosition(2.0f, 0.0f);
    RequestControl(ShopId(0), 0, 0);
    RequestControl(ShopId(1), 0, 0);
    const auto* first = m_shop->FindDisplay(ShopId(0));
    const auto* second = m_shop->FindDisplay(ShopId(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->card, second->card);
    m_inside = true;
    const struct
    {
        float playerX;
        bool firstShown;
        bool secondShown;
    } kSteps[] = {{0.2f, true, false}, {1.8f, false, true}, {0.9f, true, false}, {5.0f, false, true}};
    for (const auto& step : kSteps)
    {
        m_player->SetPosition(step.playerX, 0.0f);
        PostTick(false);
        EXPECT_EQ(first->card->IsVisible(), step.firstShown) << "the player at " << step.playerX;
        EXPECT_EQ(second->card->IsVisible(), step.secondShown) << "the player at " << step.playerX;
    }
    // Given up, the second shop leaves the first one's card to show alone.
    RequestControl(ShopId(1), 0, -1);
    PostTick(false);
    EXPECT_TRUE(first->card->IsVisible());
}

// The controller's card sets the offer against the gun the user has equipped.
TEST_F(LevelShopTest, TheCardComparesTheOfferWithTheUsersEquippedItemOfItsKind)
{
    AddGunShop();
    const int32_t shop = ShopId(0);
    KyInventoryItem held;
    held.InitGun(KyInventoryItem::kGun, "pistol");
    held.AsGun()->modifier.stat = KyHash::Compute("shopcomparedstat");
    held.AsGun()->modifier.SetFloat(0.5f);
    ASSERT_TRUE(m_profiles[0]->GetInventory().AddGun(held));
    m_profiles[0]->GetEquippedItems().SetGunId(m_profiles[0]->GetInventory().GetGunItem(0)->GetUniqueId());
    RequestControl(shop, 0, 0);
    const KyLevelShopUtilityComponent::LevelShopUserDisplay* display = m_shop->FindDisplay(shop);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->card, nullptr);
    // The offer stands over the equipped gun, with the sign between them.
    EXPECT_TRUE(display->card->GetOfferCard()->IsVisible());
    EXPECT_TRUE(display->card->GetCurrentCard()->IsVisible());
    EXPECT_TRUE(display->card->GetOfferCard()->IsVsVisible());
    // Without an equipped gun there is nothing to set it against.
    ASSERT_TRUE(m_profiles[0]->GetInventory().RemoveItemById(
        uint32_t(m_profiles[0]->GetInventory().GetGunItem(0)->GetUniqueId())));
    RequestControl(shop, 0, -1);
    RequestControl(shop, 0, 0);
    EXPECT_TRUE(display->card->GetOfferCard()->IsVisible());
    EXPECT_FALSE(display->card->GetCurrentCard()->IsVisible());
    EXPECT_FALSE(display->card->GetOfferCard()->IsVsVisible());
}

TEST_F(LevelShopTest, ASeventeenthShopIsRefused)
{
    bool free = false;
    KyEntityMessage ask(KyHash::Compute("QueryCanAddLevelShop"));
    ask.SetArgument(&free);
    for (int32_t shop = 100; shop < 116; ++shop)
    {
        m_shop->HandleMessage(ask);
        EXPECT_TRUE(free);
        EXPECT_NE(m_shop->GetOrCreateShopItem(shop), nullptr);
    }
    m_shop->HandleMessage(ask);
    EXPECT_FALSE(free);
    EXPECT_EQ(m_shop->GetOrCreateShopItem(116), nullptr);
    EXPECT_NE(m_shop->GetOrCreateShopItem(105), nullptr);
}

TEST_F(LevelShopTest, AFullInventoryWithTooLittleCurrencyShowsReasonTwoAndOnlyTheProfilePays)
{
    KyGameUserProfile& profile = *m_profiles[0];
    profile.m_currency = 10;
    EXPECT_EQ(m_shop->PurchaseRefusal(profile, 50), KyLevelShopUtilityComponent::kReasonCurrency);
    for (int i = 0; i < KyInventory::GetMaxItemCapacity(); ++i)
    {
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, uint32_t(i));
        hat.SetUniqueId(int32_t(profile.GetInventory().NextItemId()));
        KyInventoryUtils::AddItemToInventory(hat, profile.GetInventory());
    }
    EXPECT_EQ(m_shop->PurchaseRefusal(profile, 5), KyLevelShopUtilityComponent::kReasonInventoryFull);
    EXPECT_EQ(m_shop->PurchaseRefusal(profile, 50), KyLevelShopUtilityComponent::kReasonCurrency);
    // The level's currency is already in the profile (its pickups paid it):
    // it makes up nothing the profile lacks.
    Listen("QueryCurrentLevelCurrency");
    m_onHeard = [](KyEntityMessage& m) {
        if (int64_t* out = m.GetArgument<int64_t*>())
            *out = 45;
        return kMsgResultHandled;
    };
    EXPECT_TRUE(m_shop->CanAfford(profile, 10));
    EXPECT_FALSE(m_shop->CanAfford(profile, 11));
    EXPECT_FALSE(m_shop->CanAfford(profile, 55));
}

// The profile holds the level's coins already: a price above it is refused
// however much the level has collected, and a purchase takes nothing from
// the level's tracker.
TEST_F(LevelShopTest, APurchaseIsPaidByTheProfileAloneAndLeavesTheLevelsCurrency)
{
    const int32_t shop = ShopId(0);
    const KyLevelShopUtilityComponent::LevelShopItem* item = m_shop->GetOrCreateShopItem(shop);
    ASSERT_NE(item, nullptr);
    ASSERT_GT(item->cost, 30u);
    const uint64_t cost = item->cost;
    m_profiles[0]->m_currency = 30;
    uint64_t subtracted = 0;
    Listen("QueryCurrentLevelCurrency");
    Listen("SubtractCurrentLevelCurrency");
    m_onHeard = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("QueryCurrentLevelCurrency"))
            *m.GetArgument<int64_t*>() = 1000;
        else
            subtracted += uint64_t(m.GetArgument<int64_t>());
        return kMsgResultHandled;
    };
    RequestControl(shop, 0, 0);
    RequestPurchase(shop, 0);
    EXPECT_EQ(m_shop->GetPurchaseCount(shop), 0);
    EXPECT_EQ(m_profiles[0]->m_currency, 30u);
    EXPECT_EQ(m_profiles[0]->GetInventory().GetItemCount(), 0);

    m_profiles[0]->m_currency = cost + 5;
    RequestControl(shop, 0, 0);  // every outcome frees the shop
    RequestPurchase(shop, 0);
    EXPECT_EQ(m_shop->GetPurchaseCount(shop), 1);
    EXPECT_EQ(m_profiles[0]->m_currency, 5u);
    EXPECT_EQ(m_profiles[0]->m_lifetimeStats.currencySpent, cost);
    EXPECT_EQ(subtracted, 0u);
    // The tracker's announcement reaches the cards.
    const uint64_t announced = 321;
    KyEntityMessage inform(KyHash::Compute("InformCurrency"));
    inform.SetArgument<const uint64_t*>(&announced);
    Mgr()->SendMsgToSubscribers(inform);
    EXPECT_EQ(m_shop->GetLevelCurrency(), 321u);
}

// The card counts the coins the user holds: the profile's, which the
// level's pickups paid as they were taken. A profile that came into the
// level without coins shows on the card what the HUD's level count shows,
// not that count twice.
TEST_F(LevelShopTest, TheCardShowsTheCoinsTheHudCountsOnce)
{
    const int32_t shop = ShopId(0);
    ASSERT_NE(m_shop->GetOrCreateShopItem(shop), nullptr);
    const uint64_t picked = 523;
    m_profiles[0]->m_currency = picked;
    KyEntityMessage inform(KyHash::Compute("InformCurrency"));
    inform.SetArgument<const uint64_t*>(&picked);
    Mgr()->SendMsgToSubscribers(inform);
    RequestControl(shop, 0, 0);
    m_inside = true;
    PostTick(false);
    const KyLevelShopUtilityComponent::LevelShopUserDisplay* display = m_shop->FindDisplay(shop);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->card, nullptr);
    EXPECT_EQ(m_shop->GetLevelCurrency(), picked);
    EXPECT_EQ(uint64_t(int64_t(m_profiles[0]->m_currency) + display->card->GetCurrencyDelta()), picked)
        << "the card adds the level's coins to a profile that holds them";
}

TEST_F(LevelShopTest, SnapshotsAreCheckedAndAFifthShopStillGetsADisplay)
{
    for (int i = 0; i < 3; ++i)
    {
        RequestControl(ShopId(i), 0, 0);
        RequestControl(ShopId(i), 0, -1);
    }
    // Displays are freed with their shop's controller, so others can use them.
    RequestControl(200, 1, 1);
    RequestControl(201, 0, 0);
    EXPECT_NE(m_shop->FindDisplay(200), nullptr);
    EXPECT_NE(m_shop->FindDisplay(201), nullptr);

    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(m_shop->ToSnapshot(snapshot.out, 0));
    EXPECT_FALSE(m_shop->ToSnapshot(snapshot.out, 2));
    // serial, count, then (shop, controller, count) per shop
    const uint32_t used = snapshot.bytes[1];
    EXPECT_EQ(snapshot.out.GetLength(), 2u + used * 12u);

    KyEntity* other = new KyEntity();
    auto* copy = new KyLevelShopUtilityComponent();
    copy->SetSerial(7);
    other->AddComponent(copy);
    other->InitializeComponents();
    KyMemoryInputStream truncated(snapshot.bytes + 1, snapshot.out.GetLength() - 2);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
    EXPECT_EQ(copy->GetControl().GetControllingUser(201), -1);
    KyMemoryInputStream in(snapshot.bytes + 1, snapshot.out.GetLength() - 1);
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_EQ(copy->GetControl().GetControllingUser(201), 0);
    EXPECT_EQ(copy->GetControl().GetControllingUser(200), 1);
    // A count above the sixteen shops is refused.
    uint8_t oversized[2] = {17, 0};
    KyMemoryInputStream bad(oversized, sizeof(oversized));
    EXPECT_FALSE(copy->FromSnapshot(bad));
    other->Destroy();
    EndFrame();
}

// --- The offer's card on the shipped clips ----------------------------------------

// The shop's cards drawn from the shipped player setup clips ("ui.playersetup"
// and "ui.itemcard").
class ShopCardClipsTest : public LevelShopTest
{
protected:
    void SetUp() override
    {
        LevelShopTest::SetUp();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("ui.itemcard"));
        m_profiles[0]->m_currency = 500;
        Answer("QueryCanPurchaseShopItem", [](KyEntityMessage& m) { m.SetResult(true); });
    }
    void TearDown() override
    {
        LevelShopTest::TearDown();
        KyMenuAnimData::ReleaseClips();
        KyFlashObjectAllocator::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
    }
    KyShopCompareMenuItem* ControlledCard()
    {
        RequestControl(ShopId(0), 0, 0);
        const KyLevelShopUtilityComponent::LevelShopUserDisplay* display = m_shop->FindDisplay(ShopId(0));
        return display != nullptr ? display->card : nullptr;
    }
};

// The price under an offer the user can pay is its coin and digits alone:
// the struck-out bar over them is a part of its own, hidden, through the
// frames the card goes on to tick.
TEST_F(ShopCardClipsTest, TheOffersPriceShowsWithoutTheStruckOutBar)
{
    AddGunShop();
    KyShopCompareMenuItem* card = ControlledCard();
    ASSERT_NE(card, nullptr);
    KyItemCardMenuItem* offer = card->GetOfferCard();
    ASSERT_GE(offer->GetPrice(), 0);
    for (int frame = 0; frame < 3; ++frame)
    {
        m_inside = true;
        PostTick(false);
        card->Tick(1.0f / 30.0f);
        const KyMovieClipRef price = offer->GetClip().GetChild("item_price");
        ASSERT_TRUE(price.IsVisible()) << frame;
        const KyMovieClipRef bar = price.GetChild("strikethru");
        ASSERT_TRUE(bar.IsValid()) << "the bar is no part the card can hide";
        EXPECT_FALSE(bar.IsVisible()) << frame;
    }
}

// A boost whose stat names no picture of the icons shows the boosts' own sign
// in the card's icon cell, on the face of an offer the user can buy and on
// the disabled face of one he cannot: never an empty cell.
TEST_F(ShopCardClipsTest, ABoostOnEitherFaceOfTheCardShowsTheBoostsPicture)
{
    KyShopCompareMenuItem* card = ControlledCard();
    ASSERT_NE(card, nullptr);
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    boost.AsBoost()->lootTier = 1;
    boost.AsBoost()->modifiers[0].stat = KyHash::Compute("statwithnopicture");
    boost.AsBoost()->modifiers[0].SetFloat(5.0f);
    const struct
    {
        const char* face;
        bool disabled;
    } kFaces[] = {{"offered", false}, {"disabled", true}, {"offered again", false}};
    for (const auto& face : kFaces)
    {
        if (face.disabled)
            card->ShowDisabled(boost, false, KyLevelShopUtilityComponent::kReasonCurrency);
        else
            card->ShowOffer(boost, {}, {}, 0, 30, nullptr, {}, {}, 0);
        card->Tick(1.0f / 30.0f);
        const KyPlayerSetupGridEntryMenuItem* cell = card->GetOfferCard()->GetPreview();
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->IsVisible()) << face.face;
        const KyMovieClipRef picture = cell->GetIconClip().GetChild("icon");
        ASSERT_TRUE(picture.IsValid()) << face.face;
        EXPECT_EQ(picture.GetCurrentFrame(), picture.GetFrameNumberFromLabel("boost")) << face.face;
    }
}

// --- The shop's dispenser -------------------------------------------------------

// A dispenser standing for the shop, with the shipped pickups animation loaded
// so that the shop's item can be shown above it.
class ShopDispenserTest : public LevelShopTest
{
protected:
    void SetUp() override
    {
        LevelShopTest::SetUp();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::LoadFile("anim/pickups", "pickups");
        ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("powerup"));
        m_player->GetComponent<KyPlayerControlComponent>()->SetPlayerIndex(0);
    }
    void TearDown() override
    {
        LevelShopTest::TearDown();
        KyMenuAnimData::ReleaseClips();
        KyFlashObjectAllocator::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
    }
    KyPowerupDispenserComponent* MakeShopDispenser(KyEntity*& entity)
    {
        auto* dispenser = new KyPowerupDispenserComponent();
        const KyPowerupData* shop = m_world->Design().GetPowerupDataManager()->FindPowerupData(
            KyHash::Compute(m_shopPowerup));
        dispenser->SetPowerupList({*shop});
        dispenser->SetSerial(4);
        entity = new KyEntity();
        entity->AddComponent(dispenser);
        Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", entity);
        entity->InitializeComponents();
        KyPickupUtils::SetLevelPlayTime(5.0f);  // past the dispenser's start grace
        dispenser->SetState(KyPowerupDispenserComponent::kStateHold);
        return dispenser;
    }
};

TEST_F(ShopDispenserTest, ALocalPlayerTouchingAFreeShopTakesItAndLeavingGivesItUp)
{
    KyEntity* entity = nullptr;
    KyPowerupDispenserComponent* dispenser = MakeShopDispenser(entity);
    const int32_t shop = dispenser->GetShopId();
    ASSERT_GE(shop, 0);
    EXPECT_EQ(shop, entity->GetNetworkId());
    const KyEntityHandle player = m_player->GetHandle();

    // A player of another machine asks for nothing here.
    m_player->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_EQ(TouchDirect(dispenser, player), kMsgResultHandled);
    EXPECT_TRUE(m_wire.sent.empty());
    TouchDirect(dispenser, player, KyTriggerMessage::kFlagLeft);
    EXPECT_TRUE(m_wire.sent.empty());
    m_player->SetAuthorityState(kEntityAuthorityLocal);

    // The local player takes the free shop; the dispenser keeps offering.
    EXPECT_EQ(TouchDirect(dispenser, player), kMsgResultHandled);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), 0);
    EXPECT_EQ(dispenser->GetState(), KyPowerupDispenserComponent::kStateHold);
    TouchDirect(dispenser, player, KyTriggerMessage::kFlagLeft);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);

    // A shop someone else controls is not asked for; leaving it gives up
    // nothing, since the host frees a shop only for its controller.
    RequestControl(shop, 1, 1);
    const size_t sent = m_wire.sent.size();
    EXPECT_EQ(TouchDirect(dispenser, player), kMsgResultHandled);
    EXPECT_EQ(m_wire.sent.size(), sent);
    TouchDirect(dispenser, player, KyTriggerMessage::kFlagLeft);
    for (size_t i = sent; i < m_wire.sent.size(); ++i)
    {
        EXPECT_EQ(int(m_wire.sent[i].kind), int(Tracker::kRequestControl));
        EXPECT_EQ(int(m_wire.sent[i].user), -1);
    }
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), 1);
}

TEST_F(ShopDispenserTest, APlayerWhoCameInWhileNothingWasOfferedGetsTheShopWhenItOpens)
{
    KyEntity* entity = nullptr;
    KyPowerupDispenserComponent* dispenser = MakeShopDispenser(entity);
    const int32_t shop = dispenser->GetShopId();
    dispenser->SetState(KyPowerupDispenserComponent::kStateIdle);
    PostTick(false);
    // Touching an idle counter only makes the guy shrug.
    TouchDirect(dispenser, m_player->GetHandle());
    EXPECT_EQ(dispenser->GetState(), KyPowerupDispenserComponent::kStateShrug);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), -1);
    // The shop opens with the player still inside: it is the player's.
    dispenser->SetState(KyPowerupDispenserComponent::kStateHold);
    PostTick(false);
    EXPECT_EQ(m_shop->GetControl().GetControllingUser(shop), 0);
    // Once it is taken, a reopening asks for nothing.
    auto requests = [this] {
        return std::count_if(m_wire.sent.begin(), m_wire.sent.end(),
                             [](const auto& sent) { return sent.kind == Tracker::kRequestControl; });
    };
    const auto before = requests();
    dispenser->SetState(KyPowerupDispenserComponent::kStateIdle);
    dispenser->SetState(KyPowerupDispenserComponent::kStateHold);
    PostTick(false);
    EXPECT_EQ(requests(), before);
}

TEST_F(ShopDispenserTest, OfferingRollsTheShopsItemAndShowsItsClipUntilTheOfferEnds)
{
    AddDisplayedGun("powerup", 3);  // the shipped power-up icons
    KyEntity* entity = nullptr;
    KyPowerupDispenserComponent* dispenser = MakeShopDispenser(entity);
    const int32_t shop = dispenser->GetShopId();
    EXPECT_EQ(m_shop->FindShopItem(shop), nullptr);
    PostTick(false);
    // The hold asked the shop to roll its item, and the gun's display stands above the dispenser.
    const KyLevelShopUtilityComponent::LevelShopItem* item = m_shop->FindShopItem(shop);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->baseItem.GetKind(), int32_t(KyInventoryItem::kGun));
    KyMovieClipObject* clip = dispenser->GetShopItemClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetCurrentFrame(), 3);
    EXPECT_EQ(clip->GetRotation(), -90.0f);
    // It pulses between 1.0 and 1.5 times its size.
    for (int i = 0; i < 30; ++i)
    {
        dispenser->Tick(0.05f);
        EXPECT_GE(clip->GetScale().x, 1.0f - 1e-5f);
        EXPECT_LE(clip->GetScale().x, 1.5f + 1e-5f);
    }
    // A purchase ends the offer: the clip goes at the end of the frame.
    KyPowerupMessageDefs::InformPurchasedLevelShopItem(entity->GetHandle());
    EXPECT_NE(dispenser->GetShopItemClip(), nullptr);
    PostTick(false);
    EXPECT_EQ(dispenser->GetShopItemClip(), nullptr);
    EXPECT_EQ(dispenser->GetState(), KyPowerupDispenserComponent::kStateIdle);
}

TEST_F(ShopDispenserTest, AShopWithNothingToShowMakesNoClip)
{
    // Guns are displayed; hats and the rest are not.
    KyEntity* entity = nullptr;
    m_profiles[0]->ClearUnlocks();
    KyPowerupDispenserComponent* dispenser = MakeShopDispenser(entity);
    PostTick(false);
    EXPECT_NE(m_shop->FindShopItem(dispenser->GetShopId()), nullptr);
    EXPECT_EQ(dispenser->GetShopItemClip(), nullptr);
}
}  // namespace
