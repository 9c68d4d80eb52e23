/*
 * Keeps the level's shop slots: what each shop offers, its price and how often it has sold, plus
 * the card and prompt shown to the controlling player. The control tracker calls back through
 * OnControlChanged, GetPurchaseCount and OnInformPurchase, while PostTick drives PerFramePass,
 * which places the cards and turns an Interact press into a purchase request. Offers are
 * recomputed rather than sent: the seed comes from the shop id, the purchase count and the host's
 * map, so a changed count means a new offer. The stored base item is shared, and
 * GenerateInventoryItem fits a copy to one buyer. A negative shop id marks a free slot or display.
 */
#include "game/pickups/KyLevelShopUtilityComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyPowerupMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/components/KyLevelQueries.h"
#include "game/pickups/KyShopOffers.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/level/KyPickupUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyInventory.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager.h"
#include "game/profile/KyLootUtils.h"
#include "game/data/KyPowerupDataManager.h"

namespace
{
// These ids are compile-time constants because HandleMessage uses several of them as case labels.
// Two names with the same hash there would stop the build as duplicate labels.
constexpr uint32_t kShopUtilMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kShopUtilMsgCurrency = KyHash::Compute("InformCurrency");
constexpr uint32_t kShopUtilMsgCanAdd = KyHash::Compute("QueryCanAddLevelShop");
constexpr uint32_t kShopUtilMsgVisual = KyHash::Compute("LevelShop.QueryCurrentItemVisualData");
constexpr uint32_t kShopUtilMsgReset = KyHash::Compute("LevelShop.ResetItem");
constexpr uint32_t kShopUtilMsgPowerupId = KyHash::Compute("QueryPowerupIdHash");
constexpr uint32_t kShopUtilMsgInside = KyHash::Compute("QueryEntityInside");
constexpr uint32_t kShopUtilMsgCanPurchase = KyHash::Compute("QueryCanPurchaseShopItem");
constexpr uint32_t kShopUtilMsgWeaponId = KyHash::Compute("QueryCurrentWeaponInventoryUniqueId");
constexpr uint32_t kShopUtilMsgChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kShopUtilMsgNewGunId = KyHash::Compute("InformNewEquipmentGunId");
// The Interact action's place among the gameplay pad's actions.
constexpr int32_t kShopUtilInteractAction = 11;
// The cards and prompts sit on the HUD layer; a card's x stays on screen.
constexpr int32_t kShopUtilLayer = 3;  // the game's HUD layer
constexpr int32_t kShopUtilDepth = 200;
constexpr float kShopUtilCardMinX = 180.0f;
constexpr float kShopUtilCardMaxX = 1140.0f;
// The compare panel sits mid-screen, the offer card above it and the equipped
// one below: from y 72 to 602, clear of the HUD's labels above and its
// player panels along the bottom edge.
constexpr float kShopUtilCardY = 352.0f;
// The cards stand beside the player who looks at them, never over him: the
// card's half width (125), the alien's (45) and a margin apart from his x,
// on the side of the screen with more room.
constexpr float kShopUtilCardBeside = 190.0f;
// CardX counts a card as clear of a player when their x positions are at least 125 + 45 = 170
// apart. The wanted offset of 190 therefore leaves 20 to spare.
constexpr float kShopUtilCardHalfWidth = 125.0f;
constexpr float kShopUtilAlienHalfWidth = 45.0f;
// The card is as tall as the view between the HUD's top row and its player
// panels, so it stands beside what the HUD shows below that row: the
// objective panel and its counter (x 440 to 840, down to y 200) and the loot
// counters at the top left (to x 140, down to y 100), a gap apart.
constexpr float kShopUtilHudGap = 8.0f;
// With the gap of 8 and the half width of 125, these edges give CardX two ranges for the card's
// centre: 140 + 8 + 125 = 273 to 440 - 8 - 125 = 307 on the left, and 840 + 8 + 125 = 973 to 1140
// on the right.
constexpr float kShopUtilObjectiveLeft = 440.0f;
constexpr float kShopUtilObjectiveRight = 840.0f;
constexpr float kShopUtilLootRight = 140.0f;
constexpr float kShopUtilPromptRise = 20.0f;
// PostInitialize and RemoveEntity both walk this one list, so an id added here is subscribed and
// unsubscribed together. A new case in HandleMessage that arrives by subscription needs its id
// here too.
constexpr uint32_t kShopUtilSubscriptions[] = {kShopUtilMsgPostTick, kShopUtilMsgCurrency, kShopUtilMsgCanAdd,
                                               kShopUtilMsgVisual, kShopUtilMsgReset};
// Bytes per shop in a snapshot: shop id, controlling user and purchase count, four bytes each.
// ToSnapshot writes the fields one by one, so a field added there must be matched here and in the
// offsets FromSnapshot reads.
constexpr uint32_t kShopUtilSnapshotTriple = 12;

// Returns null for a user outside 0 to kMaxUsers - 1 before the manager is asked, so callers can
// pass the -1 of a free shop without testing it first.
KyGameUserProfile* ShopProfileOf(KyGameUserManagerBase* users, int32_t user)
{
    if (users == nullptr || user < 0 || user >= KyGameUserManagerBase::kMaxUsers)
        return nullptr;
    return KyProfileEconomy::ProfileOf(users->GetActiveGameUser(user));
}

// Asks the shop entity itself which powerup it sells. The result is set to 0 before sending, so a
// shop that gives no answer reads as 0, the same as having no entity manager.
uint32_t ShopQueryPowerupId(int32_t shopId)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return 0;
    KyEntityMessage query(kShopUtilMsgPowerupId);
    query.SetResult(uint32_t(0));
    entities->SendMsg(KyEntityHandle::FromNetworkId(shopId), query);
    return query.GetResult<uint32_t>();
}

KyGameDesignData* ShopDesign() { return KyGameDesignData::PeekInstance(); }

// The design data may not exist yet, so the lookups here and in ShopPowerup pass a null on instead
// of assuming it; GenerateBaseItemAndCost then fails and the shop has no offer.
KyLootManager* ShopLoot()
{
    KyGameDesignData* design = ShopDesign();
    return design != nullptr ? design->GetLootManager() : nullptr;
}

const KyPowerupData* ShopPowerup(uint32_t powerupIdHash)
{
    KyGameDesignData* design = ShopDesign();
    const KyPowerupDataManager* powerups = design != nullptr ? design->GetPowerupDataManager() : nullptr;
    return powerups != nullptr ? powerups->FindPowerupData(powerupIdHash) : nullptr;
}

// The tracker holds plain function pointers and an untyped owner, so these three functions lead
// back to the member functions. The cast is valid because PostInitialize registers `this` of
// exactly this type as the owner.
void ShopOnControlChanged(void* owner, int32_t shopId, int32_t user)
{
    static_cast<KyLevelShopUtilityComponent*>(owner)->OnControlChanged(shopId, user);
}
int32_t ShopGetPurchaseCount(void* owner, int32_t shopId)
{
    return static_cast<KyLevelShopUtilityComponent*>(owner)->GetPurchaseCount(shopId);
}
void ShopOnPurchase(void* owner, int32_t shopId, int32_t buyer, uint32_t powerupIdHash, int32_t count)
{
    static_cast<KyLevelShopUtilityComponent*>(owner)->OnInformPurchase(shopId, buyer, powerupIdHash, count);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelShopUtilityComponent, KyComponentBase::GetStaticType())

KyLevelShopUtilityComponent::~KyLevelShopUtilityComponent() { DestroyDisplays(); }

// Returns null when memory runs out instead of throwing, so the result has to be tested.
KyComponentBase* KyLevelShopUtilityComponent::Create() { return new (std::nothrow) KyLevelShopUtilityComponent(); }

KyComponentBase* KyLevelShopUtilityComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Mixes shop, purchase count and map position into one number, then adds the map's own seed. With
// shop 3, count 2, a = 4, b = 5 and s = 7 it gives 30000 + 400 + 400 + 5 + 7 = 30812. The next
// purchase at that shop moves it by 200, to 31012. Changing a factor changes the offers, and
// machines using different factors would compute different ones.
uint32_t KyLevelShopUtilityComponent::ItemSeed(int32_t shopId, int32_t purchaseCount, int32_t a, int32_t b, uint32_t s)
{
    return uint32_t(10000 * shopId + 200 * purchaseCount + 100 * a + b) + s;
}

void KyLevelShopUtilityComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    for (uint32_t id : kShopUtilSubscriptions)
        KyPickupUtils::Subscribe(*this, id, true);
    m_levelCurrency = 0;
    // A user manager that was set beforehand is kept. This has to come before
    // m_control.Initialize, which is handed the same pointer.
    if (m_gameUsers == nullptr)
        m_gameUsers = KyGameServices::Get().m_userManager;
    // The callbacks go in before Initialize, so the tracker already has its way back to this
    // component when it starts to work.
    m_control.SetCallbacks(this, &ShopOnControlChanged, &ShopGetPurchaseCount, &ShopOnPurchase);
    m_control.Initialize(GetEntityHandle(), m_gameUsers);
}

void KyLevelShopUtilityComponent::RemoveEntity()
{
    // The tracker is shut down first, while the slots and displays its callbacks use still exist.
    // The base class is told last, after the displays and subscriptions are gone.
    m_control.Shutdown(GetEntityHandle());
    DestroyDisplays();
    for (uint32_t id : kShopUtilSubscriptions)
        KyPickupUtils::Subscribe(*this, id, false);
    KyComponentBase::RemoveEntity();
}

// Computes what a shop offers after a given number of sales. The buyer plays no part: the seed
// uses the host profile's map, and the lists cover the users known to the manager. On failure the
// cost is 0, and the callers reset the item themselves. It changes no slot, so it can be repeated
// with the same count to rebuild the same offer while the map and unlocks stay as they are.
bool KyLevelShopUtilityComponent::GenerateBaseItemAndCost(uint32_t powerupIdHash, int32_t shopId,
                                                          int32_t purchaseCount, KyInventoryItem& item,
                                                          uint64_t& cost) const
{
    cost = 0;
    KyLootManager* loot = ShopLoot();
    const KyPowerupData* powerup = ShopPowerup(powerupIdHash);
    const KyGameUserProfile* host = KyGameUserProfileUtils::GetHostGameUserProfile();
    if (loot == nullptr || powerup == nullptr || powerup->type != kPowerupTypeLevelShop || host == nullptr)
        return false;
    const KyGameUserNodeMapInfo& map = host->GetNodeMapInfo();
    // Seeds both the item and its price, so neither has to be stored with the snapshot.
    const uint32_t seed = ItemSeed(shopId, purchaseCount, map.m_startX, map.m_startY, map.m_randSeed);
    // What the current users may still be offered, gathered for each row of
    // its kind; a kind without a row is left to the loot manager.
    KyBitArray<512> hats;
    std::vector<KyStringFixed<64>> guns;
    std::vector<uint32_t> palettes;
    // These flags tell "no row of this kind" from "a row whose list came out empty". The first
    // passes null to GenerateShopItem, the second passes the empty list, and the two must not be
    // merged into a test for emptiness.
    bool haveHats = false, haveGuns = false, havePalettes = false;
    std::vector<KyShopOffers::ShopKindWeight> weights;
    for (const KyLevelShopItemData& row : powerup->levelShopItems)
    {
        // A row of weight 0 can't be drawn, so its list is not gathered and no weight is passed on
        // for it.
        if (row.weight == 0)
            continue;
        if (row.itemType == KyInventoryItem::kHat)
        {
            KyGameUserProfileUtils::CollectUnlockedShopHats(m_gameUsers, hats);
            haveHats = true;
        }
        else if (row.itemType == KyInventoryItem::kGun)
        {
            KyGameUserProfileUtils::CollectGunUnlockNames(m_gameUsers, guns);
            haveGuns = true;
        }
        else if (row.itemType == KyInventoryItem::kPalette)
        {
            KyGameUserProfileUtils::CollectMissingDuvevPalettes(m_gameUsers, palettes);
            havePalettes = true;
        }
        weights.push_back({row.itemType, row.weight});
    }
    const int32_t tiers[KyLootManager::kTierSlots] = {0, 0, 0};
    if (!KyShopOffers::GenerateShopItem(loot, nullptr, haveHats ? &hats : nullptr, haveGuns ? &guns : nullptr,
                                        havePalettes ? &palettes : nullptr, weights, seed, tiers, false, item))
        return false;
    // The price comes from the first row of the kind that was drawn, so with two rows of one kind
    // the order in the data decides which price range applies.
    for (const KyLevelShopItemData& row : powerup->levelShopItems)
        if (row.itemType == item.GetKind())
        {
            KyRandNumGenerator<KyRandomSeed> random;
            // A fresh generator with the same seed keeps the price independent of how many draws
            // the item took. The result is the row's base plus one draw over its span.
            random.Reseed(seed);
            cost = uint64_t(uint32_t(random.RandIndex(int32_t(row.cost.span))) + row.cost.base);
            break;
        }
    return true;
}

// Fits the shared base item to one profile's level. The generator is seeded from the profile's map
// and not from the moment of the call, so the preview in OnControlChanged and the item handed over
// in OnInformPurchase draw the same tier offset. On false the output is still a plain copy of the
// base item.
bool KyLevelShopUtilityComponent::GenerateInventoryItem(const KyGameUserProfile& profile, const KyInventoryItem& base,
                                                        KyInventoryItem& out) const
{
    out = base;
    KyLootManager* loot = ShopLoot();
    KyGameDesignData* design = ShopDesign();
    const KyLootDataManager* lootData = design != nullptr ? design->GetLootDataManager() : nullptr;
    if (loot == nullptr || lootData == nullptr)
        return false;
    KyLootManager::Generator random;
    random.Reseed(profile.GetNodeMapInfo().m_randSeed & 0x7FFFFFFFu);
    // The loot manager is given a generator that lives on this stack frame, so it must be popped
    // before the function returns. An early return added between the push and the pop would leave
    // the manager with a dead object.
    loot->PushOverrideGenerator(random);
    // The level shop's tier offset from the buyer's own loot tier.
    const KyFromToRange<int32_t> range = lootData->GetLevelShopDeltaTier();
    // The upper end of the range is excluded. From -1 to 2 the span is 3, so the draw gives -1, 0
    // or 1. A span of 1, such as 1 to 2, gives the lower end, 1, without using a draw, as does a
    // span of 0.
    int32_t delta = range.m_from;
    if (range.m_from == 0 && range.m_to == 0)
        delta = 0;
    else if (range.m_to - range.m_from >= 2)
        delta = range.m_from + int32_t(loot->GetCurrentGenerator().Draw() % uint32_t(range.m_to - range.m_from));
    // A negative score level counts as 0, since the cast to unsigned would otherwise turn it into
    // a huge level.
    const uint32_t level = uint32_t(profile.m_levelScoreLevel > 0 ? profile.m_levelScoreLevel : 0);
    KyLootUtils::UpdateInventoryItemModifiersToNewStandardLootTier(out, level, level, false, delta);
    loot->PopOverrideGenerator();
    return true;
}

// The test for a negative id matters because free slots carry one: without it, a lookup of -1
// would return a free slot as if it were a shop.
const KyLevelShopUtilityComponent::LevelShopItem* KyLevelShopUtilityComponent::FindShopItem(int32_t shopId) const
{
    for (const LevelShopItem& item : m_items)
        if (shopId >= 0 && item.shopId == shopId)
            return &item;
    return nullptr;
}

// Finds the shop's slot or takes the first free one. Null means a negative id or a full table, and
// callers must expect it. The pointer refers into m_items, so it goes stale in meaning once
// FreeItem clears that slot.
KyLevelShopUtilityComponent::LevelShopItem* KyLevelShopUtilityComponent::GetOrCreateShopItem(int32_t shopId)
{
    if (shopId < 0)
        return nullptr;
    // Dropping the const is sound here because this method is not const and the slot belongs to
    // its own m_items.
    if (const LevelShopItem* found = FindShopItem(shopId))
        return const_cast<LevelShopItem*>(found);
    for (LevelShopItem& item : m_items)
        if (item.shopId < 0)
        {
            item.shopId = shopId;
            item.purchaseCount = 0;
            // A failed offer doesn't give the slot back: the shop stays listed with an empty item
            // and cost 0, and a later visual query or reset can fill it in.
            if (!GenerateBaseItemAndCost(ShopQueryPowerupId(shopId), shopId, 0, item.baseItem, item.cost))
            {
                item.baseItem.Reset();
                item.cost = 0;
            }
            return &item;
        }
    return nullptr;
}

// Relies on a default LevelShopItem having a negative shopId, since that is how
// GetOrCreateShopItem and the capacity query recognise a free slot.
void KyLevelShopUtilityComponent::FreeItem(LevelShopItem& item) { item = LevelShopItem(); }

// Slots are searched in order, so for a user who controls two shops the one in the earlier slot is
// returned. The result is -1 when the user controls none or is negative.
int32_t KyLevelShopUtilityComponent::FindShopControlledBy(int32_t user) const
{
    for (const LevelShopItem& item : m_items)
        if (user >= 0 && item.shopId >= 0 && m_control.GetControllingUser(item.shopId) == user)
            return item.shopId;
    return -1;
}

// The -1 for an unlisted shop is distinct from 0, which means a listed shop that has sold nothing
// yet.
int32_t KyLevelShopUtilityComponent::GetPurchaseCount(int32_t shopId) const
{
    const LevelShopItem* item = FindShopItem(shopId);
    return item != nullptr ? item->purchaseCount : -1;
}

bool KyLevelShopUtilityComponent::CanAfford(const KyGameUserProfile& profile, uint64_t cost) const
{
    // A coin pickup pays every profile at once, so the level's currency is
    // already part of the profile's: counted again it would buy with coins
    // the player does not have.
    return profile.m_currency >= cost;
}

// Returns 0 when the purchase may go ahead. The currency test comes second and overwrites the
// first, so a player with a full inventory and too few coins is told about the coins. Having
// exactly the price is enough: 500 coins buy an item that costs 500.
int32_t KyLevelShopUtilityComponent::PurchaseRefusal(const KyGameUserProfile& profile, uint64_t cost) const
{
    int32_t reason = 0;
    if (profile.GetInventory().GetItemCount() >= KyInventory::GetMaxItemCapacity())
        reason = kReasonInventoryFull;
    if (!CanAfford(profile, cost))
        reason = kReasonCurrency;
    return reason;
}

// Finds the display serving a shop, and with claim set takes a free one if there is none. The id
// must not be negative, as it would match a free display. Null means not found, or that all
// displays are taken.
KyLevelShopUtilityComponent::LevelShopUserDisplay* KyLevelShopUtilityComponent::DisplayFor(int32_t shopId, bool claim)
{
    for (LevelShopUserDisplay& display : m_displays)
        if (display.shopId == shopId)
            return &display;
    if (!claim)
        return nullptr;
    for (LevelShopUserDisplay& display : m_displays)
        if (display.shopId < 0)
        {
            // A display's card and prompt are made when it first serves a
            // shop: a level without shops makes none.
            display.shopId = shopId;
            CreateDisplayItems(display);
            return &display;
        }
    return nullptr;
}

const KyLevelShopUtilityComponent::LevelShopUserDisplay* KyLevelShopUtilityComponent::FindDisplay(int32_t shopId) const
{
    for (const LevelShopUserDisplay& display : m_displays)
        if (shopId >= 0 && display.shopId == shopId)
            return &display;
    return nullptr;
}

// Called by the tracker when a shop gains or loses its controller. A display is claimed for a new
// controller, while a release merely looks for an existing one, so releasing a shop without a
// display does nothing.
void KyLevelShopUtilityComponent::OnControlChanged(int32_t shopId, int32_t user)
{
    if (shopId < 0)
        return;
    LevelShopUserDisplay* display = DisplayFor(shopId, user >= 0);
    if (display == nullptr)
        return;
    if (user < 0)
    {
        // A released shop frees its display: four displays serve every shop in turn.
        FreeDisplay(*display);
        return;
    }
    const LevelShopItem* item = GetOrCreateShopItem(shopId);
    KyGameUserBase* gameUser = m_gameUsers != nullptr ? m_gameUsers->GetActiveGameUser(user) : nullptr;
    const KyGameUserProfile* profile = gameUser != nullptr ? KyProfileEconomy::ProfileOf(gameUser) : nullptr;
    // The offer is filled in just for a player on this machine. For a remote controller the
    // display stays claimed for the shop, but no preview is put on it.
    if (item == nullptr || profile == nullptr || !gameUser->IsNetPlayerLocal() ||
        ShopPowerup(ShopQueryPowerupId(shopId)) == nullptr)
        return;
    KyInventoryItem preview;
    GenerateInventoryItem(*profile, item->baseItem, preview);
    ShowOnDisplay(*display, user, &preview, item->cost);
}

// Carries out a granted purchase. The checks come first, the item is stored next, and the coins
// are spent after that, so each early return leaves the currency and the purchase count untouched
// and a buyer is not charged for an item that could not be stored. The count carried by the
// message is not read; the slot's own count is advanced.
void KyLevelShopUtilityComponent::OnInformPurchase(int32_t shopId, int32_t buyer, uint32_t powerupIdHash, int32_t)
{
    KyGameUserProfile* profile = ShopProfileOf(m_gameUsers, buyer);
    LevelShopItem* item = profile != nullptr ? GetOrCreateShopItem(shopId) : nullptr;
    if (item == nullptr)
        return;
    if (!KyGameEntityUtils::GetPlayerEntityHandle(buyer).IsValid())
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelShopUtilityComponent::OnInformPurchase",
              "Player entity is invalid");
        return;
    }
    KyInventoryItem bought;
    if (!GenerateInventoryItem(*profile, item->baseItem, bought))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelShopUtilityComponent::OnInformPurchase",
              "Failed to generate inventory item for level shop purchase");
        return;
    }
    if (!CanAfford(*profile, item->cost))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelShopUtilityComponent::OnInformPurchase",
              "User does not have sufficient currency for purchase ");
        return;
    }
    KyInventory& inventory = profile->GetInventory();
    // The copy needs its own id before it is stored, because EquipBoughtGun later records the gun
    // as equipped by that id.
    bought.SetUniqueId(int32_t(inventory.NextItemId()));
    bought.SetFlag(KyInventoryItem::kFlagReceivedInLevel, true);
    if (!KyInventoryUtils::AddItemToInventory(bought, inventory))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelShopUtilityComponent::OnInformPurchase",
              "Failed to add inventory item after shop purchase");
        return;
    }
    KyGameUserProfileUtils::RecordGuideBoostsOfItem(bought, *profile);
    KyGameUserProfileUtils::SpendCurrency(*profile, item->cost, true);
    ++profile->m_itemsBought;
    // This has to follow the storing of the item, since the equipped gun is recorded as an id that
    // refers to an inventory entry.
    if (bought.GetKind() == KyInventoryItem::kGun)
        EquipBoughtGun(*profile, buyer, bought);
    // Empties the display but leaves it bound to the shop. It becomes free for another shop when
    // the release of control reaches OnControlChanged.
    if (LevelShopUserDisplay* display = DisplayFor(shopId, false))
        ShowOnDisplay(*display, -1, nullptr, 0);
    // The count goes up before the next offer is generated. In the other order the seed would not
    // move, and the shop would offer the item it has just sold.
    ++item->purchaseCount;
    if (!GenerateBaseItemAndCost(powerupIdHash, shopId, item->purchaseCount, item->baseItem, item->cost))
        item->baseItem.Reset();
    // Sent last, so a shop that responds by asking for its visual finds the new offer and count in
    // place.
    KyPowerupMessageDefs::InformPurchasedLevelShopItem(KyEntityHandle::FromNetworkId(shopId));
}

void KyLevelShopUtilityComponent::EquipBoughtGun(KyGameUserProfile& profile, int32_t buyer,
                                                 const KyInventoryItem& gun)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(buyer);
    // Read before SetGunId overwrites it: the old id decides whether the gun in hand may be
    // swapped, and finds the modifier to remove.
    const int32_t previous = profile.GetEquippedItems().GetGunId();
    int32_t current = -1;
    if (entities != nullptr)
    {
        KyEntityMessage ask(kShopUtilMsgWeaponId);
        ask.SetResult(int32_t(-1));
        entities->SendMsg(player, ask);
        // The relic container answers the id as an unsigned number; read as
        // a signed one only, every answer read 0, which no equipped gun
        // matches, so a bought gun never went into the player's hands.
        current = ask.GetResult<int32_t>();
        if (current == 0)
            current = static_cast<int32_t>(ask.GetResult<uint32_t>());
    }
    // The profile is updated whatever the player holds. With gun 12 equipped and in hand, a bought
    // gun 20 is recorded and also put in hand. With gun 15 in hand it is recorded, but 15 stays in
    // hand.
    profile.GetEquippedItems().SetGunId(gun.GetUniqueId());
    profile.SetDirty(true);
    // A player holding some other gun than the equipped one keeps it in hand;
    // otherwise the bought gun goes straight into the player's hands.
    if (entities != nullptr && (current == -1 || current == previous))
    {
        const KyGunItemData* data = gun.AsGun();
        KyGunData definition;
        // Without a definition there is no weapon id to send, so the hand and both stat modifiers
        // are left alone; removing the old modifier first would leave the player with a gun that
        // lacks its own.
        if (data != nullptr && KyGameEntityUtils::FindGunData(data->name.CStr(), definition))
        {
            // The gun in hand changes, so its stat modifier goes with it.
            const KyInventoryItem* old = profile.GetInventory().FindGun(previous);
            // The old gun is looked up in the inventory, where it may be absent. A stat of
            // 0xFFFFFFFF is treated as no modifier, here and for the new gun.
            const KyGunItemData* oldGun = old != nullptr ? old->AsGun() : nullptr;
            if (oldGun != nullptr && oldGun->modifier.stat != 0xFFFFFFFFu)
                KyStatModifierMessage::Remove(player, oldGun->modifier);
            if (data->modifier.stat != 0xFFFFFFFFu)
                KyStatModifierMessage::Add(player, data->modifier);
            // The armory changes weapon by the gun's id (a gun record here
            // would read as no gun and leave the player empty-handed).
            KyEntityMessage change(kShopUtilMsgChangeWeapon);
            change.SetArgument<const char*>(definition.id.CStr());
            entities->SendMsg(player, change);
        }
    }
    if (entities != nullptr)
    {
        // The message carries a pointer to this local pair, so a receiver must copy the ids while
        // handling the message and not keep the pointer.
        const KyLevelShopMessage::NewEquipmentGunId ids{previous, gun.GetUniqueId()};
        KyEntityMessage inform(kShopUtilMsgNewGunId);
        inform.SetArgument(&ids);
        entities->SendMsg(player, inform);
    }
}

// Rebuilds the offer from the key in the query and answers with how it looks. The purchase count
// is unchanged, so asking again does not advance the shop. When the armory library is not loaded
// it returns before taking a slot.
void KyLevelShopUtilityComponent::AnswerVisualData(KyEntityMessage& message)
{
    using Query = KyLevelShopMessageDefs::QueryCurrentItemVisualDataMessageData;
    const Query* query = message.GetPointerArgument<Query>();
    KyGameDesignData* design = ShopDesign();
    const bool armory = design != nullptr && design->GetArmoryLibrary() != nullptr;
    LevelShopItem* item = query != nullptr && armory ? GetOrCreateShopItem(query->shop) : nullptr;
    if (item == nullptr)
        return;
    if (!GenerateBaseItemAndCost(query->itemKey.GetValue(), query->shop, item->purchaseCount, item->baseItem,
                                 item->cost))
        item->baseItem.Reset();
    KyLevelShopMessage::ItemVisualData visual;
    KyGunData gun;
    // An item that is not a gun, or a gun without a definition, still gets an answer: the default
    // visual.
    if (const KyGunItemData* data = item->baseItem.AsGun();
        data != nullptr && KyGameEntityUtils::FindGunData(data->name.CStr(), gun))
    {
        visual.visualName = gun.weapondisplay.clip;
        visual.visualValue = int32_t(gun.weapondisplay.frame);
    }
    KyLevelShopMessage::SetItemVisualData(visual, message);
}

// Runs when a display first serves a shop. A card that already exists means the display has been
// used before, and its card and prompt are kept for the next shop.
void KyLevelShopUtilityComponent::CreateDisplayItems(LevelShopUserDisplay& display)
{
    if (display.card != nullptr)
        return;
    display.card = new KyShopCompareMenuItem(m_gameUsers);
    // The display holds its own reference to both items, which DestroyDisplays gives back with
    // Release.
    display.card->AddRef();
    display.prompt = new KyMenuItemButtonHelp(KyInputActionNames::kInteract, 0, nullptr, nullptr);
    display.prompt->AddRef();
    display.prompt->SetScale(1.0f, 1.0f);
    // A starting place while hidden; UpdateDisplay moves the prompt to the player before it shows
    // it.
    display.prompt->SetPosition(200.0f, 200.0f);
    for (KyMenuItem* item : {static_cast<KyMenuItem*>(display.card), static_cast<KyMenuItem*>(display.prompt)})
    {
        item->SetVisible(false);
        KyLevelUtils::AddToGameLayer(item, kShopUtilLayer, kShopUtilDepth);
    }
}

void KyLevelShopUtilityComponent::DestroyDisplays()
{
    // Destroying a menu item takes it off its layer and hands it back to the
    // entity manager; without a manager only the reference is dropped.
    const bool alive = KyEntityMgr::PeekInstance() != nullptr;
    for (LevelShopUserDisplay& display : m_displays)
    {
        for (KyMenuItem* item : {static_cast<KyMenuItem*>(display.card), static_cast<KyMenuItem*>(display.prompt)})
        {
            if (item == nullptr)
                continue;
            if (alive)
                item->Destroy();
            item->Release();
        }
        // Clearing the pointers lets this run twice: RemoveEntity calls it and the destructor
        // calls it again, and the second pass must find nothing to release.
        display = LevelShopUserDisplay();
    }
}

// Makes the display free for another shop without destroying its menu items. The two pointers are
// saved around the reset, because losing them would leak the references and CreateDisplayItems
// would build a second pair.
void KyLevelShopUtilityComponent::FreeDisplay(LevelShopUserDisplay& display)
{
    KyShopCompareMenuItem* card = display.card;
    KyMenuItemButtonHelp* prompt = display.prompt;
    display = LevelShopUserDisplay();
    display.card = card;
    display.prompt = prompt;
    display.dirty = 2;
    if (card != nullptr)
    {
        card->HideCards();
        card->SetUser(-1);
        card->SetVisible(false);
    }
    if (prompt != nullptr)
        prompt->SetVisible(false);
}

// Binds a user and an offer to a display; a user of -1 or a null item clears it. It hides the card
// when the user goes, but doesn't show it for a new one: UpdateDisplay does that once the player
// stands inside the shop.
void KyLevelShopUtilityComponent::ShowOnDisplay(LevelShopUserDisplay& display, int32_t user,
                                                const KyInventoryItem* item, uint64_t cost)
{
    // Compared before display.user is overwritten below, so the name is looked up again just when
    // the user changes.
    if (display.card != nullptr && display.user != user)
    {
        if (user < 0)
            display.card->SetVisible(false);
        else
        {
            // The name the user's card shows; empty when the user has none.
            char name[256] = "";
            auto* users = dynamic_cast<KyGameUserManager*>(m_gameUsers);
            auto* gameUser = users != nullptr ? dynamic_cast<KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
            KyGameUserProfileUtils::GetCardName(users, gameUser, name, sizeof(name));
            display.card->SetUserName(name);
            display.card->SetUser(user);
        }
        display.dirty = 2;
    }
    if (item != nullptr)
        display.previewItem = *item;
    else
        display.previewItem.Reset();
    display.cost = cost;
    display.user = user;
    // The comparison filled in below replaces a card shown as disabled. Clearing this flag makes
    // UpdateDisplay show the refusal again if it still applies.
    display.reasonShown = false;
    if (display.card != nullptr)
    {
        if (user >= 0 && item != nullptr)
        {
            KyShopOffers::FillShopComparison(m_gameUsers, user, *display.card, item, int64_t(cost));
            const KyItemCardMenuItem* worn = display.card->GetCurrentCard();
            // The coins the HUD's counter shows beside the card's own count.
            uint64_t hud = 0;
            // The HUD's count is used just for the log line and stays 0 when no subscriber writes
            // to the pointer.
            KyEntityMessage hudCoins(KyHash::Compute("QueryHudCoins"));
            hudCoins.SetArgument<uint64_t*>(&hud);
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
                entities->SendMsgToSubscribers(hudCoins);
            KyLog(kLogStatus, g_logChannelDefault, "KyLevelShopUtilityComponent::ShowOnDisplay",
                  "Shop %d offers user %d an item of kind %d (%s) for %llu %s; the card counts %llu coins, the HUD %llu",
                  display.shopId, user, item->GetKind(), KyInventoryUtils::GetItemName(*item).CStr(),
                  static_cast<unsigned long long>(cost),
                  worn != nullptr && worn->IsVisible() ? "over the worn item's card" : "with no worn item's card",
                  static_cast<unsigned long long>(display.card->ShownCurrency()), static_cast<unsigned long long>(hud));
        }
        else
            display.card->HideCards();
    }
}

// Picks the x of the card's centre by listing candidate places in both columns and ranking them.
// The rank is: clear of the viewing player, then fewest other players covered, then nearest to the
// wanted place. If no place is clear, the best of the rest is still returned.
float KyLevelShopUtilityComponent::CardX(float shopX, bool hasPlayer, float playerX, const std::vector<float>& others)
{
    // The stacked cards reach from near the top of the view to the player's
    // feet: beside the player at the counter, not over him.
    const float middle = 0.5f * (kShopUtilCardMinX + kShopUtilCardMaxX);
    // The middle is 0.5 * (180 + 1140) = 660. A player at 400 wants the card at 590, to his right,
    // and a player at 800 wants it at 610, to his left. Without a player the shop's own x is used.
    const float wanted = !hasPlayer             ? shopX
                         : playerX < middle     ? playerX + kShopUtilCardBeside
                                                : playerX - kShopUtilCardBeside;
    // The two columns the card may stand in: between the loot counters and
    // the objective panel, and between the objective panel and the right edge.
    const float columns[2][2] = {
        {kShopUtilLootRight + kShopUtilHudGap + kShopUtilCardHalfWidth,
         kShopUtilObjectiveLeft - kShopUtilHudGap - kShopUtilCardHalfWidth},
        {kShopUtilObjectiveRight + kShopUtilHudGap + kShopUtilCardHalfWidth, kShopUtilCardMaxX}};
    const float clear = kShopUtilCardHalfWidth + kShopUtilAlienHalfWidth;
    // Where the card may stand in each column: as wanted, or just off one
    // side of a player who stands in the way.
    std::vector<float> places;
    for (const auto& column : columns)
    {
        // std::clamp needs the lower bound not to exceed the upper. The left column is just 34
        // wide, so a larger card, gap or loot counter can turn its bounds around, which would make
        // this call undefined.
        places.push_back(std::clamp(wanted, column[0], column[1]));
        for (size_t i = 0; i <= others.size(); ++i)
        {
            // The index one past the others stands for the viewing player, so it is skipped when
            // there is none.
            if (i == others.size() && !hasPlayer)
                break;
            const float x = i < others.size() ? others[i] : playerX;
            places.push_back(std::clamp(x - clear, column[0], column[1]));
            places.push_back(std::clamp(x + clear, column[0], column[1]));
        }
    }
    // Clear of the player who looks at it first, then of as many of the
    // others as it can be, then nearest where it is wanted.
    float best = places.front();
    // For a lone player at 400 the left column offers 307 and 273, which are 93 and 127 away and
    // not clear, so 973 wins although it lies farther from the wanted 590. For a player at 800
    // both 307 and 973 are clear, and 307 wins as nearer to 610. Add another player at 300 and the
    // left places are covered, so 973 wins.
    bool bestClear = false;
    size_t bestCovered = 0;
    // A negative miss marks that nothing has been chosen yet, so the first place is taken without
    // comparison. Later ties keep the earlier place.
    float bestMiss = -1.0f;
    for (const float x : places)
    {
        const bool isClear = !hasPlayer || std::fabs(x - playerX) >= clear;
        const size_t covered = size_t(
            std::count_if(others.begin(), others.end(), [&](float other) { return std::fabs(x - other) < clear; }));
        const float miss = std::fabs(x - wanted);
        const bool better = bestMiss < 0.0f || (isClear != bestClear ? isClear
                                                : covered != bestCovered ? covered < bestCovered
                                                                         : miss < bestMiss);
        if (better)
        {
            best = x;
            bestClear = isClear;
            bestCovered = covered;
            bestMiss = miss;
        }
    }
    return best;
}

// Runs each frame for a shop with a display. The prompt follows the player and the card follows
// CardX. The prompt shows whenever there is a player and a user, while the card also needs the
// player to be the one inside this shop.
void KyLevelShopUtilityComponent::UpdateDisplay(LevelShopUserDisplay& display, const KyEntityHandle& shop,
                                                const KyEntityHandle& player, bool canShow, bool inside,
                                                int32_t reason)
{
    display.canShow = canShow;
    display.reason = reason;
    KyMenuItemButtonHelp* prompt = display.prompt;
    KyEntity* playerEntity = player.IsValid() ? player.Get() : nullptr;
    if (prompt != nullptr)
    {
        if (playerEntity != nullptr && display.user >= 0)
        {
            Math::KyVector3 screen;
            KyGameEntityUtils::ProjectToScreen(screen, playerEntity->GetWorldPosition());
            prompt->SetPosition(screen.x, screen.y - kShopUtilPromptRise);
            prompt->SetVisible(true);
            // A faded prompt tells the player that Interact will not buy at the moment, either for
            // lack of coins or room, or because he is not inside.
            display.promptAlpha = canShow ? 1.0f : 0.25f;
            prompt->SetAlpha(display.promptAlpha);
        }
        else
        {
            prompt->SetVisible(false);
            display.promptAlpha = 0.0f;
        }
        if (KyButtonHelp* glyph = prompt->GetGlyph())
            glyph->SetUser(display.user);
    }
    display.visible = display.user >= 0 && inside;
    KyShopCompareMenuItem* card = display.card;
    // When the shop entity is gone, the card is neither moved nor has its visibility changed here.
    if (KyEntity* shopEntity = shop.IsValid() ? shop.Get() : nullptr; shopEntity != nullptr && card != nullptr)
    {
        Math::KyVector3 screen;
        KyGameEntityUtils::ProjectToScreen(screen, shopEntity->GetWorldPosition());
        Math::KyVector3 at(0.0f, 0.0f, 0.0f);
        if (playerEntity != nullptr)
            KyGameEntityUtils::ProjectToScreen(at, playerEntity->GetWorldPosition());
        // The other players' aliens, which the card keeps off where it can.
        std::vector<float> others;
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        for (int32_t i = 0; i < players.count; ++i)
        {
            KyEntity* other = players.handles[i].Get();
            // The viewing player is left out because CardX treats him separately and ranks him
            // above the others. Hidden players don't count as being in the way.
            if (other == nullptr || other == playerEntity || !other->IsVisible())
                continue;
            Math::KyVector3 seen;
            KyGameEntityUtils::ProjectToScreen(seen, other->GetWorldPosition());
            others.push_back(seen.x);
        }
        card->SetPosition(CardX(screen.x, playerEntity != nullptr, at.x, others), kShopUtilCardY);
        card->SetVisible(display.visible);
    }
    if (display.user >= 0)
    {
        // The card is changed when a refusal begins or ends, not on each frame; reasonShown
        // remembers which state it shows. When the refusal ends, the comparison is built again
        // from the stored preview and cost.
        if (reason != 0 && !display.reasonShown)
        {
            display.reasonShown = true;
            if (card != nullptr)
                card->ShowDisabled(display.previewItem, false, reason);
        }
        else if (reason == 0 && display.reasonShown)
        {
            display.reasonShown = false;
            if (card != nullptr)
                KyShopOffers::FillShopComparison(m_gameUsers, display.user, *card, &display.previewItem,
                                                 int64_t(display.cost));
        }
    }
    // The coins a user can spend here are the profile's: the level's pickups
    // paid it as they were taken, so the level's count (the HUD's) is in it
    // already and is not added again.
    if (card != nullptr)
        card->SetCurrencyDelta(0);
}

// Works in three passes over the slots: find which shops the controlling players stand in, keep
// one shop per player, then update the displays and read the button. The second pass needs the
// answers for all slots, so it can't be merged into the first.
void KyLevelShopUtilityComponent::PerFramePass(float)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Which shops' fields each controlling player stands in, and how far from
    // each: a player standing in two shops' fields at once (two counters side
    // by side, or a counter's item beside the counter) sees the offer of the
    // nearer one alone, never two cards with two name tags.
    bool inShop[kMaxShops] = {};
    float distance[kMaxShops] = {};
    for (int32_t i = 0; i < kMaxShops; ++i)
    {
        const LevelShopItem& item = m_items[i];
        if (item.shopId < 0 || entities == nullptr || DisplayFor(item.shopId, false) == nullptr)
            continue;
        const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(m_control.GetControllingUser(item.shopId));
        const KyEntityHandle shop = KyEntityHandle::FromNetworkId(item.shopId);
        if (!player.IsValid())
            continue;
        KyEntityMessage ask(kShopUtilMsgInside);
        ask.SetArgument(player);
        ask.SetResult(false);
        entities->SendMsg(shop, ask);
        inShop[i] = ask.GetResult<bool>();
        KyEntity* playerEntity = player.Get();
        KyEntity* shopEntity = shop.IsValid() ? shop.Get() : nullptr;
        if (playerEntity != nullptr && shopEntity != nullptr)
        {
            const Math::KyVector3 apart = shopEntity->GetWorldPosition() - playerEntity->GetWorldPosition();
            // The squared distance is enough, as it is just compared with other squared distances.
            // Depth is left out.
            distance[i] = apart.x * apart.x + apart.y * apart.y;
        }
    }
    // With one player in slots 0, 1 and 2 at squared distances 9, 4 and 4, slot 0 loses to slot 1,
    // slot 1 survives the tie because 2 comes after it, and slot 2 loses the tie to slot 1. The
    // nearest shop can't lose, so clearing entries while looping still leaves exactly one.
    for (int32_t i = 0; i < kMaxShops; ++i)
        for (int32_t j = 0; j < kMaxShops && inShop[i]; ++j)
        {
            if (j == i || !inShop[j] ||
                m_control.GetControllingUser(m_items[j].shopId) != m_control.GetControllingUser(m_items[i].shopId))
                continue;
            // The nearer shop keeps the card; of two as near, the first.
            if (distance[j] < distance[i] || (distance[j] == distance[i] && j < i))
                inShop[i] = false;
        }
    for (int32_t i = 0; i < kMaxShops; ++i)
    {
        LevelShopItem& item = m_items[i];
        LevelShopUserDisplay* display = item.shopId >= 0 ? DisplayFor(item.shopId, false) : nullptr;
        if (display == nullptr || entities == nullptr)
            continue;
        const int32_t user = m_control.GetControllingUser(item.shopId);
        const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(user);
        // Stays false when there is no player entity, which also keeps the purchase request below
        // from being sent.
        bool canPurchase = false;
        if (player.IsValid())
        {
            // The character's state machine answers in the argument slot;
            // an answer in the result slot counts as well.
            KyEntityMessage ask(kShopUtilMsgCanPurchase);
            ask.SetArgument(false);
            ask.SetResult(false);
            entities->SendMsg(player, ask);
            canPurchase = ask.GetArgument<bool>() || ask.GetResult<bool>();
        }
        int32_t reason = 0;
        if (const KyGameUserProfile* profile = ShopProfileOf(m_gameUsers, user))
            reason = PurchaseRefusal(*profile, item.cost);
        // The character must be able to buy and the profile must have both coins and room.
        // OnInformPurchase checks the coins again, since they can change before the outcome
        // arrives.
        canPurchase = canPurchase && reason == 0;
        const bool inside = inShop[i];
        const bool canShow = inside && canPurchase;
        UpdateDisplay(*display, KyEntityHandle::FromNetworkId(item.shopId), player, canShow, inside, reason);
        // A local controlling player who can buy asks for the purchase.
        KyGameUserBase* gameUser = m_gameUsers != nullptr && user >= 0 ? m_gameUsers->GetActiveGameUser(user) : nullptr;
        if (!player.IsValid() || !canShow || gameUser == nullptr || !gameUser->IsNetPlayerLocal())
            continue;
        auto* pad = KyDynamicCast<KyDuvevGamePad>(gameUser->FindGamePad("DuvevGamePad"));
        // This sends a request and changes nothing here. The coins, the item and the count change
        // when the granted purchase comes back through OnInformPurchase.
        if (pad != nullptr && pad->GetAction(kShopUtilInteractAction).m_pressed)
            KyLevelShopMessage::RequestPurchase(item.shopId, user, KyHash::FromValue(ShopQueryPowerupId(item.shopId)));
    }
    // The cards and prompts tick with the HUD layer they stand in.
}

// Updates this component's own state first, then hands each message to the tracker, whose answer
// is returned. The cases must therefore break and not return, or the tracker would miss the
// message.
int32_t KyLevelShopUtilityComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kShopUtilMsgPostTick:
        if (!message.GetResult<bool>())  // the skip flag of a paused frame
            PerFramePass(message.GetArgument<float>());
        break;
    case kShopUtilMsgCurrency:
        // The currency tracker announces its value by pointer.
        if (const uint64_t* value = message.GetPointerArgument<uint64_t>())
            m_levelCurrency = *value;
        break;
    case kShopUtilMsgCanAdd:
    {
        // Reports whether another shop fits. The answer goes through the pointer when the sender
        // supplied one, and into the result otherwise.
        bool free = false;
        for (const LevelShopItem& item : m_items)
            free = free || item.shopId < 0;
        if (bool* answer = message.GetArgument<bool*>())
            *answer = free;
        else
            message.SetResult(free);
        break;
    }
    case kShopUtilMsgReset:
        // Rebuilds the offer for the key in the message but keeps the purchase count, so a reset
        // does not take the shop back to its first item. With the same key, map and unlocks the
        // offer is the same.
        if (const auto* data = message.GetPointerArgument<KyLevelShopMessageDefs::ResetItemData>())
            if (LevelShopItem* item = GetOrCreateShopItem(data->shop))
                if (!GenerateBaseItemAndCost(data->itemKey.GetValue(), data->shop, item->purchaseCount,
                                             item->baseItem, item->cost))
                    item->baseItem.Reset();
        break;
    case kShopUtilMsgVisual:
        AnswerVisualData(message);
        break;
    default:
        break;
    }
    return m_control.HandleMessage(message);
}

// Writes the serial byte, a count byte and 12 bytes per used slot, so two shops take 1 + 1 + 24 =
// 26 bytes. Items and prices are left out, as they can be computed from the count. On false
// nothing has been written.
bool KyLevelShopUtilityComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 0 || GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    uint8_t used = 0;
    for (const LevelShopItem& item : m_items)
        used = uint8_t(used + (item.shopId >= 0 ? 1 : 0));
    stream.WriteU8(used);
    for (const LevelShopItem& item : m_items)
        if (item.shopId >= 0)
        {
            stream.WriteU32(uint32_t(item.shopId));
            // A negative user goes out as its unsigned bit pattern and is turned back by the cast
            // in FromSnapshot, so a shop without a controller survives the trip.
            stream.WriteU32(uint32_t(m_control.GetControllingUser(item.shopId)));
            stream.WriteU32(uint32_t(item.purchaseCount));
        }
    return true;
}

// Reading starts at the count, so the serial byte that ToSnapshot writes first must already have
// been consumed by the caller. Shops the snapshot doesn't list lose their slot, display and
// control.
bool KyLevelShopUtilityComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t countByte = 0;
    // The limit on the count is also what keeps the read below within the fixed buffer.
    if (!KyPickupUtils::ReadExact(stream, &countByte, 1) || countByte > kMaxShops)
        return false;
    // The whole snapshot is read before anything changes: a truncated one is refused.
    uint8_t bytes[kMaxShops * kShopUtilSnapshotTriple];
    if (!KyPickupUtils::ReadExact(stream, bytes, countByte * kShopUtilSnapshotTriple))
        return false;
    std::vector<int32_t> shops;
    for (uint32_t i = 0; i < countByte; ++i)
    {
        const uint8_t* triple = bytes + i * kShopUtilSnapshotTriple;
        const int32_t shopId = int32_t(KyPickupUtils::U32At(triple));
        LevelShopItem* item = GetOrCreateShopItem(shopId);
        if (item == nullptr)
            continue;  // no room (or a negative id): the triple is skipped
        // Skipped triples are not added, so the clean-up below works from the shops that really
        // got a slot.
        shops.push_back(shopId);
        m_control.SetControllingUser(shopId, int32_t(KyPickupUtils::U32At(triple + 4)));
        item->purchaseCount = int32_t(KyPickupUtils::U32At(triple + 8));
    }
    auto listed = [&](int32_t shopId) {
        for (int32_t id : shops)
            if (id == shopId)
                return true;
        return false;
    };
    // Runs after the whole list is known; freeing a slot earlier could drop a shop that a later
    // triple names. Slots, displays and the tracker's entries are cleared against the same list so
    // that they agree.
    for (LevelShopItem& item : m_items)
        if (item.shopId >= 0 && !listed(item.shopId))
            FreeItem(item);
    for (LevelShopUserDisplay& display : m_displays)
        if (display.shopId >= 0 && !listed(display.shopId))
            FreeDisplay(display);
    m_control.ReleaseShopsNotIn(shops);
    return true;
}
