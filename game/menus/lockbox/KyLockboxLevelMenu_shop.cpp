// The lockbox level's shops: seeds, prices and the seeded offers that every
// machine derives alike.
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyLootDataManager.h"
#include "game/pickups/KyShopOffers.h"
#include "game/profile/KyLootManager.h"

namespace KyLockboxLevelMenuDefs
{
// Turns a shop's seed and its saved slot states into offers and prices, and sends altered states
// back to the users. Seeds are plain arithmetic on shop seed, slot and generation, so equal inputs
// lead to equal draws. CreateMothershipShopData and OnInformRebuiltNodeMap fetch the states, have
// GenerateShopItems fill m_shops and then publish what changed. An item that does not fit raises
// its slot's generation, which moves both the item and its price to new seeds.
// GenerateShopItemForUser later adapts an offered item to one user's level.
uint32_t NodeShopSeed(uint32_t mainSeed, int32_t x, int32_t y)
{
    const uint32_t seed = mainSeed * uint32_t(x + 1) * uint32_t(y + 1);
    // The product wraps at 32 bits and is zero for a zero main seed or an x or y of -1. A zero
    // shop seed would make every ItemSeed zero too, so a fixed one is used instead. Main seed 10
    // at 2,4 gives 10 * 3 * 5 = 150.
    return seed != 0 ? seed : kZeroShopSeed;
}

uint32_t ItemSeed(uint32_t shopSeed, int32_t slot, uint32_t generation)
{
    // One is added to the generation so that generation 0 does not zero the product. Shop seed
    // 150, slot 1 and generation 2 give 380 * 3 * 150 = 171000; larger products wrap.
    return uint32_t(slot + 379) * (generation + 1u) * shopSeed;
}

uint32_t CostSeed(uint32_t shopSeed, int32_t slot, uint32_t generation)
{
    // Slots lie 1000 apart and generations 100000 apart: shop seed 150, slot 1 and generation 2
    // give 150 + 200000 + 1000 = 201150. With fewer than 100 slots, no two pairs of slot and
    // generation in a shop share a price seed.
    return shopSeed + generation * 100000u + uint32_t(slot) * 1000u;
}
}  // namespace KyLockboxLevelMenuDefs

namespace
{
using namespace KyLockboxLevelMenuDefs;
using Generator = KyRandNumGenerator<KyRandomSeed>;

// {base, span}: base + draw mod span when span > 1; a span of 1 seeds a
// generator without drawing, a span of 0 seeds none.
uint64_t DrawRange(const KyItemCategoryCurrencyData* category, uint32_t seed)
{
    // A missing category gives a price of 0, not a default price.
    if (category == nullptr)
        return 0;
    const uint32_t base = category->buyValue.base;
    const uint32_t span = category->buyValue.span;
    if (span == 0)
        return base;
    Generator random;
    random.SetSeed(seed);
    if (span == 1)
        return base;
    // The mask drops the top bit before the remainder is taken. Base 50 and span 20 give prices
    // from 50 to 69; a masked draw of 45 leaves 5 and gives 55.
    return uint64_t(base + ((random.NextUInt32() & 0x7FFFFFFFu) % span));
}

const KyLootDataManager* LootData() { return LootDataOfDesign(); }
KyLootManager* LootManager() { return LootManagerOfDesign(); }

// A kind missing from the table, or no loot data at all, weighs 1 rather than 0, so the kind is
// not shut out of the offer.
uint32_t RandomWeightOf(const KyLootDataManager* lootData, int32_t kind)
{
    if (lootData == nullptr)
        return 1;
    for (const KyItemCategoryWeight& weight : lootData->GetRandomCurrencyData().weights)
        if (weight.itemType == kind)
            return weight.weight;
    return 1;
}

// Compares the stats and their order, not the amounts: two boosts with the same three stats in the
// same places count as equal however strong they are.
bool SameModifiers(const KyStatModifier (&a)[3], const KyStatModifier (&b)[3])
{
    for (int32_t i = 0; i < 3; ++i)
        if (a[i].stat != b[i].stat)
            return false;
    return true;
}

// An equal hat (same hat), gun (same gun) or boost (same stats) among the items.
bool HasEqualItem(const KyInventoryItem& candidate, const std::vector<ShopItem>& items)
{
    for (const ShopItem& entry : items)
    {
        const KyInventoryItem& item = entry.item;
        // The kinds have to match first: below, the item's own data is used without a null check,
        // on the strength of the candidate being of that kind.
        if (item.GetKind() != candidate.GetKind())
            continue;
        if (candidate.AsHat() != nullptr && item.AsHat()->hatId == candidate.AsHat()->hatId)
            return true;
        if (candidate.AsGun() != nullptr && item.AsGun()->name == candidate.AsGun()->name)
            return true;
        if (candidate.AsBoost() != nullptr && SameModifiers(item.AsBoost()->modifiers, candidate.AsBoost()->modifiers))
            return true;
    }
    return false;
}

// Holds a slot's place in the offer without an item. A sold-out slot costs 0 whatever is passed
// in; a bought one carries the price of restocking it.
ShopItem Placeholder(int32_t slot, bool soldOut, uint64_t cost)
{
    ShopItem entry;
    entry.item.Reset();
    entry.item.SetUniqueId(slot);
    entry.item.SetFlag(KyInventoryItem::kFlagSold, soldOut);
    entry.cost = soldOut ? 0 : cost;
    return entry;
}
}  // namespace

// The kind's own price range is used unless it is missing or has both base and span at zero; then
// the random category's range applies. A base of 0 with a span above 0 still counts as filled in.
// Without loot data the cost is 0.
uint64_t KyLockboxLevelMenu::CalculateShopItemCost(int32_t kind, uint32_t shopSeed, int32_t slot, uint32_t generation)
{
    const KyLootDataManager* lootData = LootData();
    if (lootData == nullptr)
        return 0;
    const KyItemCategoryCurrencyData* category = lootData->FindCurrencyData(kind);
    if (category == nullptr || (category->buyValue.base == 0 && category->buyValue.span == 0))
        category = &lootData->GetRandomCurrencyData();
    return DrawRange(category, CostSeed(shopSeed, slot, generation));
}

// Seeded like the item's price for the same slot and generation but drawn from the restock range,
// so it stays the same until the generation changes.
uint64_t KyLockboxLevelMenu::CalculateRestockCost(uint32_t shopSeed, int32_t slot, uint32_t generation)
{
    const KyLootDataManager* lootData = LootData();
    return lootData != nullptr ? DrawRange(&lootData->GetRestockCurrencyData(), CostSeed(shopSeed, slot, generation))
                               : 0;
}

// The seed equals CostSeed for slot 0 at the highest generation, so the price can change once a
// slot goes beyond that generation.
uint64_t KyLockboxLevelMenu::CalculateRerollCost(uint32_t shopSeed, uint32_t highestGeneration)
{
    const KyLootDataManager* lootData = LootData();
    return lootData != nullptr
               ? DrawRange(&lootData->GetRerollCurrencyData(), shopSeed + highestGeneration * 100000u)
               : 0;
}

// A state byte holds the bought and sold-out marks as well as the generation, so the generation is
// taken out before comparing. A shop without saved states gives 0.
uint32_t KyLockboxLevelMenu::HighestGeneration(const ShopState& state)
{
    uint32_t highest = 0;
    for (uint8_t b : state.itemStates)
        highest = std::max(highest, SlotGeneration(b));
    return highest;
}

// Makes one candidate from the slot's item seed; whether it suits the rest of the offer is for
// DoesShopItemFit to say. GenerateShopItems treats a false result like an item that does not fit
// and moves on to the next generation.
bool KyLockboxLevelMenu::GenerateShopItem(KyLootManager* loot, const KyLootDataManager* lootData,
                                          const KyBitArray<512>& hatIds, const std::vector<KyStringFixed<64>>& gunIds,
                                          const std::vector<uint32_t>& palettes, bool allowHearts, uint32_t shopSeed,
                                          int32_t slot, uint32_t generation, KyInventoryItem& out)
{
    if (loot == nullptr)
        return false;
    const uint32_t seed = ItemSeed(shopSeed, slot, generation);
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::GenerateShopItem",
          "Generating shop item index %u with shop seed %u generation %u, item seed=%u", uint32_t(slot), shopSeed,
          generation, seed);
    std::vector<KyShopOffers::ShopKindWeight> weights;
    for (int32_t kind : {int32_t(KyInventoryItem::kHat), int32_t(KyInventoryItem::kGun),
                         int32_t(KyInventoryItem::kPalette), int32_t(KyInventoryItem::kBoost)})
        weights.push_back({kind, RandomWeightOf(lootData, kind)});
    // When hearts are not allowed they are left out of the list altogether, not entered with a
    // weight of 0.
    if (allowHearts)
        weights.push_back({KyInventoryItem::kHeartItem, RandomWeightOf(lootData, KyInventoryItem::kHeartItem)});
    const int32_t tiers[3] = {0, 0, 0};
    if (!KyShopOffers::GenerateShopItem(loot, nullptr, &hatIds, &gunIds, &palettes, weights, seed, tiers, false, out))
        return false;
    // The slot number serves as the item's id, and GetOfferedItemIds later hands out these
    // numbers.
    out.SetUniqueId(slot);
    return true;
}

// The list holds the slots filled so far, so a candidate is checked against earlier slots alone
// and the first of two equal items keeps its place.
bool KyLockboxLevelMenu::DoesShopItemFit(const KyInventoryItem& candidate, const std::vector<ShopItem>& items,
                                         int32_t heartsBought, uint32_t heartLimit)
{
    // Palettes are matched by name here, because HasEqualItem compares only hats, guns and boosts.
    if (const KyPaletteItemData* palette = candidate.AsPalette())
        for (const ShopItem& entry : items)
            if (entry.item.AsPalette() != nullptr && entry.item.AsPalette()->name == palette->name)
                return false;
    if (!items.empty() && HasEqualItem(candidate, items))
        return false;
    if (candidate.GetKind() == KyInventoryItem::kHeartItem)
    {
        // Hearts bought and hearts already on offer count together. With a limit of 3, two bought
        // and one on offer, the sum of 3 reaches the limit and the candidate is turned down. The
        // 64-bit sum keeps signed and unsigned values from being mixed in the comparison.
        int64_t hearts = heartsBought;
        for (const ShopItem& entry : items)
            hearts += entry.item.GetKind() == KyInventoryItem::kHeartItem ? 1 : 0;
        if (hearts >= int64_t(heartLimit))
            return false;
    }
    return true;
}

void KyLockboxLevelMenu::RemoveBoughtPalettes(std::vector<uint32_t>& out, const std::vector<uint32_t>& profilePalettes,
                                              const std::vector<uint32_t>& bought)
{
    // The output is emptied before the inputs are read, so it must be a different vector from
    // both. The remaining palettes keep their order.
    out.clear();
    for (uint32_t hash : profilePalettes)
        if (std::find(bought.begin(), bought.end(), hash) == bought.end())
            out.push_back(hash);
}

// Fills the list with one entry per slot, so that entry i is slot i: an item, a bought slot with
// its restock price, or a sold-out placeholder. A slot depends on those before it through the
// items placed, the palettes left and the hearts offered, so the slots must be worked in order.
// The changed flag tells the caller that the state was altered and has to be published. False,
// with an empty list, means that the loot manager or its data is null.
bool KyLockboxLevelMenu::GenerateShopItems(KyLootManager* loot, const KyLootDataManager* lootData,
                                           const KyBitArray<512>& hatIds, const std::vector<uint32_t>& profileGuns,
                                           const std::vector<uint32_t>& profilePalettes, uint32_t heartLimit,
                                           uint32_t shopSeed, int32_t slotCount, ShopState& state, bool& changed,
                                           std::vector<ShopItem>& out)
{
    changed = false;
    out.clear();
    if (loot == nullptr || lootData == nullptr)
        return false;
    const std::vector<KyStringFixed<64>> guns = KyLootUtils::ConvertGunIdHashesToIds(profileGuns, "duvev");
    std::vector<uint32_t> palettes;
    // A pool of its own, since placed palettes are struck from it below while the profile's list
    // stays as it is.
    RemoveBoughtPalettes(palettes, profilePalettes, state.purchasedPalettes);
    int32_t heartsGenerated = 0;
    for (int32_t slot = 0; slot < slotCount; ++slot)
    {
        // The saved states may be fewer than the slots; a slot past their end reads as 0.
        const uint8_t b = slot < int32_t(state.itemStates.size()) ? state.itemStates[size_t(slot)] : 0;
        if (IsSlotSoldOut(b))
        {
            out.push_back(Placeholder(slot, true, 0));
            continue;
        }
        if (IsSlotBought(b))
        {
            out.push_back(Placeholder(slot, false, CalculateRestockCost(shopSeed, slot, SlotGeneration(b))));
            continue;
        }
        // At most one heart is placed per call, and none once the purchases have reached the
        // limit.
        const bool allowHearts = heartsGenerated == 0 && uint32_t(state.numPurchasedHearts) < heartLimit;
        bool placed = false;
        for (int32_t attempt = 0; attempt < kMaxAttempts && !placed; ++attempt)
        {
            // Read again on every try, because a failed try writes the slot's next generation; the
            // sold-out check is repeated on the new value as well.
            const uint8_t current = slot < int32_t(state.itemStates.size()) ? state.itemStates[size_t(slot)] : 0;
            if (IsSlotSoldOut(current))
                break;
            const uint32_t generation = SlotGeneration(current);
            KyInventoryItem candidate;
            if (GenerateShopItem(loot, lootData, hatIds, guns, palettes, allowHearts, shopSeed, slot, generation,
                                 candidate) &&
                DoesShopItemFit(candidate, out, state.numPurchasedHearts, heartLimit))
            {
                ShopItem entry;
                entry.item = candidate;
                entry.item.SetUniqueId(slot);
                entry.cost = CalculateShopItemCost(candidate.GetKind(), shopSeed, slot, generation);
                out.push_back(entry);
                heartsGenerated += candidate.GetKind() == KyInventoryItem::kHeartItem ? 1 : 0;
                if (const KyPaletteItemData* palette = candidate.AsPalette())
                {
                    // Struck from the pool so that later slots do not draw the same palette and
                    // waste tries on it. The pool holds hashes and the item a name, so the name is
                    // hashed to find it.
                    const auto it = std::find(palettes.begin(), palettes.end(), KyHash::Compute(palette->name.CStr()));
                    if (it != palettes.end())
                        palettes.erase(it);
                }
                placed = true;
                break;
            }
            KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::GenerateShopItems",
                  "Item doesn't fit so regenerate with next generation");
            // Grown only as far as this slot, with zeros for slots that had no saved state.
            if (slot >= int32_t(state.itemStates.size()))
                state.itemStates.resize(size_t(slot) + 1, 0);
            // The raised generation stays in the state. A later build with the same inputs then
            // starts at the generation that fitted and comes to the same item without repeating
            // the failed tries.
            state.itemStates[size_t(slot)] = NextSlotGeneration(current);
            changed = true;
        }
        // A slot that never fits keeps its place, sold out, so that the
        // later slots keep their indices in the shop's list.
        if (!placed)
            out.push_back(Placeholder(slot, true, 0));
    }
    return true;
}

bool KyLockboxLevelMenu::GetShopContext(const KyGameUserProfile& profile, ShopContext& out) const
{
    out = ShopContext();
    // The hat set has 512 bits; ids beyond it are passed over, so that no bit outside the set is
    // written.
    for (uint32_t hat : profile.m_shopUnlocks.hats)
        if (hat < 512)
            out.hats.Set(hat);
    out.guns = profile.m_shopUnlocks.guns;
    out.palettes = profile.m_shopUnlocks.palettes;
    out.heartLimit = profile.m_shopUnlocks.maxShopHearts;
    return true;
}

uint32_t KyLockboxLevelMenu::ShopSeedAt(int32_t x, int32_t y, uint32_t nodeMapSeed) const
{
    // The mothership shop's offer comes from its own seed: the run-time
    // operations use it there too, so prices match the generated offer.
    if (x == kMothershipPosition.x && y == kMothershipPosition.y)
        return m_mothershipSeed;
    return NodeShopSeed(nodeMapSeed, x, y);
}

// A miss is logged as an error with the seeds and the known shops, so this is for positions where
// a shop is expected; FirstLocalUsersShop searches without logging. The pointer leads into m_shops
// and must not be kept across CreateMothershipShopData or OnInformRebuiltNodeMap, which alter that
// collection.
KyLockboxLevelMenu::ShopData* KyLockboxLevelMenu::FindShopData(int32_t x, int32_t y)
{
    for (ShopData& shop : m_shops)
        if (shop.position.x == x && shop.position.y == y)
            return &shop;
    KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::FindShopData", "Failed to find shop data at %d,%d", x, y);
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::FindShopData", "  Shop collection main seed: %u",
          m_mainSeed);
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::FindShopData",
          "  Shop collection mothership shop seed: %u", m_mothershipSeed);
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::FindShopData", "  Number of shops: %u",
          uint32_t(m_shops.size()));
    for (size_t i = 0; i < m_shops.size(); ++i)
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::FindShopData", "  Shop %u at %d,%d", uint32_t(i),
              m_shops[i].position.x, m_shops[i].position.y);
    return nullptr;
}

// Returns null without a log line, since OnInformRebuiltNodeMap uses it just to ask whether a
// state exists.
KyLockboxLevelMenu::ShopControlState* KyLockboxLevelMenu::FindShopControlState(int32_t x, int32_t y)
{
    for (ShopControlState& state : m_controlStates)
        if (state.position.x == x && state.position.y == y)
            return &state;
    return nullptr;
}

// Listeners are told before the host, and there may be no host. Both callers write the states to
// the users first, so the signal comes after the profiles have been given them.
void KyLockboxLevelMenu::SignalShopStates(const std::vector<ShopState>& states)
{
    m_shopStatesChanged.Invoke(states);
    if (m_host != nullptr)
        m_host->OnLockboxShopStatesModified();
}

void KyLockboxLevelMenu::CreateMothershipShopData()
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::CreateMothershipShopData";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Creating mothership shop data");
    ShopData* shop = nullptr;
    for (ShopData& entry : m_shops)
        if (entry.position == kMothershipPosition)
            shop = &entry;
    if (shop != nullptr)
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Mothership shop data is already present in the shop collection. Updating it now.");
    else
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Mothership shop data is not present in the collection. Adding it now.");
        shop = &m_shops.emplace_back();
    }
    *shop = ShopData();
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUserBase* first = users != nullptr ? users->GetFirstSessionLocalUser() : nullptr;
    KyGameUserProfile* profile = first != nullptr ? first->m_profile : nullptr;
    if (profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find first local profile");
        return;
    }
    // A profile without a seed falls back to the default. PreCreatePostMissionLockboxLevel repeats
    // this choice to see whether the shop is out of date, so the two must stay alike.
    m_mothershipSeed = profile->m_lockboxLevelData.seed != 0 ? profile->m_lockboxLevelData.seed
                                                              : kDefaultMothershipSeed;
    // This is a copy, and the state pointer below leads into it. What generation changes therefore
    // reaches the users only through SetShopStateForCurrentUsers, and the copy has to live as long
    // as the pointer is used.
    KyGameUserNodeMapInfo info = profile->GetNodeMapInfo();
    ShopState* state = info.FindShopState(kMothershipPosition.x, kMothershipPosition.y);
    // A state added here is new to the users too.
    bool added = false;
    if (state == nullptr)
        added = (state = info.FindOrAddShopState(kMothershipPosition.x, kMothershipPosition.y, true)) != nullptr;
    if (state == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find node map info mothership shop state");
        return;
    }
    ShopContext context;
    GetShopContext(*profile, context);
    bool changed = false;
    GenerateShopItems(LootManager(), LootData(), context.hats, context.guns, context.palettes, context.heartLimit,
                      m_mothershipSeed, kSlotCount, *state, changed, shop->items);
    // Priced after the items are generated, because that may have raised a slot's generation and
    // with it the highest one.
    shop->rerollCost = CalculateRerollCost(m_mothershipSeed, HighestGeneration(*state));
    // Nothing is written or signalled when the offer came straight from the saved state.
    if (changed || added)
    {
        KyGameUserProfileUtils::SetShopStateForCurrentUsers(kMothershipPosition.x, kMothershipPosition.y, *state);
        SignalShopStates(info.GetShopStates());
    }
}

// Can be called repeatedly at little cost: the shop is built only when it is absent or when the
// profile's seed differs from the one last used.
void KyLockboxLevelMenu::PreCreatePostMissionLockboxLevel()
{
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUserBase* first = users != nullptr ? users->GetFirstSessionLocalUser() : nullptr;
    const KyGameUserProfile* profile = first != nullptr ? first->m_profile : nullptr;
    const uint32_t seed = profile != nullptr && profile->m_lockboxLevelData.seed != 0 ? profile->m_lockboxLevelData.seed
                                                                                      : kDefaultMothershipSeed;
    bool present = false;
    for (const ShopData& shop : m_shops)
        present = present || shop.position == kMothershipPosition;
    if (!present || seed != m_mothershipSeed)
        CreateMothershipShopData();
}

// Builds the shops at the given positions from the host user's profile, where
// CreateMothershipShopData takes the first local user's. When that profile is missing it returns
// before the old seed and shops are touched.
void KyLockboxLevelMenu::OnInformRebuiltNodeMap(uint32_t mainSeed, const std::vector<ShopPosition>& positions)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::OnInformRebuiltNodeMap";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Regenerating shop collection after node map was rebuilt");
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetHostGameUserProfile();
    if (profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find first host user's profile");
        return;
    }
    KyGameUserNodeMapInfo info = profile->GetNodeMapInfo();
    KyLog(kLogStatus, g_logChannelDefault, kFunction,
          "Setting shop collection main random seed to %u and regenerating shop collection", mainSeed);
    m_mainSeed = mainSeed;
    // All entries go, the mothership's too unless its position is among those given;
    // PreCreatePostMissionLockboxLevel builds that one again when it finds it absent.
    m_shops.clear();
    ShopContext context;
    GetShopContext(*profile, context);
    bool anyChanged = false;
    for (const ShopPosition& position : positions)
    {
        ShopState* state = info.FindShopState(position.x, position.y);
        // A state added for a new position counts as a change even if all its items fit at once,
        // so that the users receive it.
        if (state == nullptr)
        {
            state = info.FindOrAddShopState(position.x, position.y, true);
            anyChanged = anyChanged || state != nullptr;
        }
        // A position whose state cannot be had gets no shop, and the remaining positions are still
        // built.
        if (state == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find shop state for node map coords %d,%d",
                  position.x, position.y);
            continue;
        }
        const uint32_t seed = NodeShopSeed(mainSeed, position.x, position.y);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Generating shop items for %d,%d with shop seed %u",
              position.x, position.y, seed);
        ShopData shop;
        shop.position = position;
        bool changed = false;
        GenerateShopItems(LootManager(), LootData(), context.hats, context.guns, context.palettes, context.heartLimit,
                          seed, kSlotCount, *state, changed, shop.items);
        anyChanged = anyChanged || changed;
        shop.rerollCost = CalculateRerollCost(seed, HighestGeneration(*state));
        m_shops.push_back(std::move(shop));
        // Control states are not cleared along with the shops: a position seen before keeps its
        // state, and a new one starts with -1 in all four places.
        if (FindShopControlState(position.x, position.y) == nullptr)
            m_controlStates.push_back({position, {-1, -1, -1, -1}});
    }
    if (anyChanged)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Shop state was modified; signaling node map menu");
        // The users get every state in the copy, not just the altered ones, and one signal follows
        // for all of them.
        for (const ShopState& state : info.GetShopStates())
            KyGameUserProfileUtils::SetShopStateForCurrentUsers(state.x, state.y, state);
        SignalShopStates(info.GetShopStates());
    }
}

// Fits an offered item to one user's level, with a seed made from his own node map seed, the slot
// and its generation. Without a loot manager the result is an unchanged copy of the source.
void KyLockboxLevelMenu::GenerateShopItemForUser(const KyGameUserProfile& profile, int32_t slot,
                                                 const KyInventoryItem& source, KyInventoryItem& out) const
{
    out = source;
    KyLootManager* loot = LootManager();
    if (loot == nullptr)
        return;
    const KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
    const ShopPosition position = LockboxMenuUserPosition(profile);
    // The cast is needed because the profile is const and FindShopState is called on a non-const
    // object; the state is only read here.
    const ShopState* state = const_cast<KyGameUserNodeMapInfo&>(info).FindShopState(position.x, position.y);
    uint32_t k = 1;
    if (state == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::GenerateShopItemForUser",
              "Failed to find shop state at %d,%d", position.x, position.y);
    else if (slot >= 0 && slot < int32_t(state->itemStates.size()))
        k = SlotGeneration(state->itemStates[size_t(slot)]) * 1000u + 1001u;
    // For slot 2 at generation 0, k is 1001 and the map seed is multiplied by 4000 + 2000 + 1001 =
    // 7001; at generation 1 the factor is 8001. Without a saved state k stays 1 and the factor is
    // 6001.
    const uint32_t seed = (uint32_t(slot) * 2000u + 2000u + k) * info.m_randSeed;
    KyLootManager::Generator random;
    random.SetSeed(seed);
    // The tier draw below takes its number from the manager's current generator, so the seeded one
    // is pushed first. The pop at the end has to match it; a return added in between would leave
    // the override in place.
    loot->PushOverrideGenerator(random);
    int32_t delta = 0;
    const KyLootDataManager* lootData = LootData();
    if (lootData != nullptr)
    {
        const KyFromToRange<int32_t> range = lootData->GetShopDeltaTier();
        const uint32_t span = uint32_t(range.m_to - range.m_from);
        // The upper end is not included: a range from -1 to 2 has a span of 3 and gives -1, 0 or
        // 1. A range of 0 to 0 draws nothing, and a span of 1 takes the lower end without a draw.
        if (!(range.m_from == 0 && range.m_to == 0))
            delta = span > 1 ? range.m_from + int32_t((loot->GetCurrentGenerator().NextUInt32() & 0x7FFFFFFFu) % span)
                             : range.m_from;
    }
    // A negative level would turn into a huge number as unsigned, so it is raised to 0 first.
    const uint32_t level = uint32_t(profile.m_levelScoreLevel > 0 ? profile.m_levelScoreLevel : 0);
    KyLootUtils::UpdateInventoryItemModifiersToNewStandardLootTier(out, level, level, true, delta);
    loot->PopOverrideGenerator();
}

// Finds the shop at the first local user's position; null when there is no such user, no profile
// or no shop there. The pointer leads into m_shops and lasts no longer than that entry.
const KyLockboxLevelMenu::ShopData* KyLockboxLevelMenu::FirstLocalUsersShop() const
{
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUserBase* first = users != nullptr ? users->GetFirstSessionLocalUser() : nullptr;
    const KyGameUserProfile* profile = first != nullptr ? first->m_profile : nullptr;
    if (profile == nullptr)
        return nullptr;
    const ShopPosition position = LockboxMenuUserPosition(*profile);
    for (const ShopData& shop : m_shops)
        if (shop.position == position)
            return &shop;
    return nullptr;
}

// The ids are slot numbers: with four slots and slot 1 sold out, the list is 0, 2, 3. True with an
// empty list means a shop with nothing on offer, while false means no shop was found.
bool KyLockboxLevelMenu::GetOfferedItemIds(std::vector<uint32_t>& out) const
{
    out.clear();
    const ShopData* shop = FirstLocalUsersShop();
    if (shop == nullptr)
        return false;
    for (const ShopItem& entry : shop->items)
        if (!entry.IsPlaceholder())
            out.push_back(uint32_t(entry.item.GetUniqueId()));
    return true;
}

// Adds to the list without clearing it, unlike GetOfferedItemIds, so hashes already gathered are
// kept. On false the list is unchanged.
bool KyLockboxLevelMenu::CollectOfferedPaletteHashes(std::vector<uint32_t>& out) const
{
    const ShopData* shop = FirstLocalUsersShop();
    if (shop == nullptr)
        return false;
    for (const ShopItem& entry : shop->items)
        if (const KyPaletteItemData* palette = entry.item.AsPalette())
            out.push_back(KyHash::Compute(palette->name.CStr()));
    return true;
}
