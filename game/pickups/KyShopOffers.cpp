/*
 * Makes shop items from a seed and works out what a comparison card shows for an offer.
 * GenerateShopItem draws a kind by weight, then lets the loot manager build the item with the same
 * generator. FillShopComparison resolves the user's loadout as it is and again with the offer put
 * in, and gives the card the stats and gun values of both. No state is kept here between calls,
 * and the overrides pushed on the loot manager are popped within the same call.
 */
#include "game/pickups/KyShopOffers.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyLootManager.h"
#include "game/profile/KyGameUserProfileSession_local.h"

namespace KyShopOffers
{
// A null list sets no limit on its kind, while an empty one takes the kind out of the draw; boosts
// and heart items depend on their weights alone. The result is written to out only on success, so
// it is untouched when false is returned.
bool GenerateShopItem(KyLootManager* loot, KyGameUserProfile* profile, const KyBitArray<512>* hatIds,
                      const std::vector<KyStringFixed<64>>* gunIds, const std::vector<uint32_t>* paletteIdHashes,
                      const std::vector<ShopKindWeight>& kindWeights, uint32_t seed, const int32_t (&tiers)[3],
                      bool newProfile, KyInventoryItem& out)
{
    if (loot == nullptr)
        return false;
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(seed);

    // The candidates in the fixed kind order; a kind takes the weight of its
    // first row only.
    const bool offered[] = {hatIds == nullptr || hatIds->Any(), gunIds == nullptr || !gunIds->empty(),
                            paletteIdHashes == nullptr || !paletteIdHashes->empty(), true, true};
    // Runs parallel to offered, index by index. The order also decides which kind a given seed
    // draws, so changing it changes the shops.
    const int32_t kinds[] = {KyInventoryItem::kHat, KyInventoryItem::kGun, KyInventoryItem::kPalette,
                             KyInventoryItem::kBoost, KyInventoryItem::kHeartItem};
    int32_t candidateKinds[5];
    uint32_t candidateWeights[5];
    int32_t count = 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        if (!offered[i])
            continue;
        for (const ShopKindWeight& row : kindWeights)
            if (row.kind == kinds[i])
            {
                // A first row of weight 0 shuts the kind out, because the break below still ends
                // the search: with rows hat 0 and hat 5, no hat is drawn.
                if (row.weight != 0)
                {
                    candidateKinds[count] = kinds[i];
                    candidateWeights[count++] = row.weight;
                }
                break;
            }
    }
    if (count == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyShopOffers::GenerateShopItem",
              "Failed to get an inventory item type when generating choices");
        return false;
    }
    const int32_t kind = candidateKinds[random.RandWeightedIndex(candidateWeights, count)];
    // Heart items need no loot roll. Returning here, before the first push, leaves no override to
    // pop.
    if (kind == KyInventoryItem::kHeartItem)
    {
        KyInventoryItem heart;
        heart.InitKind(KyInventoryItem::kHeartItem);
        out = heart;
        return true;
    }

    // The item continues the sequence of the kind draw.
    loot->PushOverrideGenerator(random);
    // Each push has a pop below under the same test, in reverse order. A return between them would
    // leave the overrides in force for later loot.
    if (gunIds != nullptr)
        loot->PushOverrideGunIds(*gunIds);
    if (hatIds != nullptr)
        loot->PushOverrideHatIds(*hatIds);
    if (paletteIdHashes != nullptr)
        loot->PushOverridePaletteIdHashes(*paletteIdHashes);
    KyInventoryItem item;
    item.Reset();
    loot->GenerateItem(profile, kind, tiers, newProfile, item);
    if (paletteIdHashes != nullptr)
        loot->PopOverridePaletteIdHashes();
    if (hatIds != nullptr)
        loot->PopOverrideHatIds();
    if (gunIds != nullptr)
        loot->PopOverrideGunIds();
    loot->PopOverrideGenerator();
    if (item.GetKind() == -1)
        return false;
    out = item;
    return true;
}

uint32_t GetGunCardValue(const KyInventoryItem* gun)
{
    // A null gun, an item without gun data and a name with no design entry all end in the value 0.
    const KyGunItemData* data = gun != nullptr ? gun->AsGun() : nullptr;
    const KyGunData* definition = data != nullptr ? KyArmoryUtils::FindDesignGun(data->name.CStr()) : nullptr;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (definition == nullptr || design == nullptr)
        return 0;
    // The bonuses are default-constructed, so nothing from the user's loadout is passed into the
    // figure.
    const float dps = definition->GetDamagePerSecond(KyGunDamageBonuses(), KyGunRateBonuses(),
                                                     design->GetStatModifierDataManager());
    // The fraction is cut off, so 37.9 becomes 37. The bounds keep the cast within 32 bits, and
    // NaN fails the comparisons and gives 0.
    return dps > 0.0f && dps < 4.0e9f ? uint32_t(dps) : 0;
}

bool FillShopComparison(KyGameUserManagerBase* users, int32_t user,
                        KyShopCompareMenuItem& card, const KyInventoryItem* offered, int64_t price)
{
    // Without a profile the offer is still shown, with empty stat lists, zero values and nothing
    // to compare it with.
    const KyGameUserProfile* profile = users != nullptr ? KyGameUserProfileUtils::GetProfile(users, user) : nullptr;
    if (offered == nullptr)
    {
        card.HideCards();
        return true;
    }
    std::vector<uint32_t> equippedGunStats, equippedModified, offeredGunStats, offeredModified;
    const KyInventoryItem* current = nullptr;
    uint32_t equippedValue = 0, offeredValue = 0;
    if (profile != nullptr)
    {
        KyGameUserProfileUtils::tResolvedLoadout set;
        KyGameUserProfileUtils::FindEquippedItems(profile->GetEquippedItems(), profile->GetInventory(), set);
        KyGameUserProfileUtils::GetEquippedGunModifierStats(*profile, equippedGunStats);
        KyGameUserProfileUtils::GetLoadoutModifiedStats(profile->GetEquippedItems(), profile->GetInventory(), 1, -1,
                                                        equippedModified);
        // Read before the offer is put into the set, since set.gun may be the offer afterwards.
        // The same holds for current, chosen below.
        equippedValue = GetGunCardValue(set.gun);
        switch (offered->GetKind())
        {
        case KyInventoryItem::kHat: current = set.hat; break;
        case KyInventoryItem::kGun: current = set.gun; break;
        case KyInventoryItem::kBoost: current = set.boosts[0]; break;
        // Other kinds, such as palettes and heart items, leave current null, so the card shows no
        // equipped item.
        default: break;
        }
        // The loadout as it would be with the offer in its kind's place.
        if (offered->GetKind() != KyInventoryItem::kNone)
            KyGameUserProfileUtils::SetResolvedEquippedItem(offered, 0, set);
        // With a gun on offer, set.gun is now that gun: 55 against 40 equipped shows a gain of 15.
        // With a hat on offer it is still the equipped gun, both values are 40 and the difference
        // is 0.
        KyGameUserProfileUtils::GetItemGunModifierStats(set.gun, profile->GetLootFlag(), offeredGunStats);
        KyGameUserProfileUtils::GetResolvedLoadoutModifiedStats(set, 1, offeredModified);
        offeredValue = GetGunCardValue(set.gun);
    }
    // An offer of kind none is an empty place in the shop: a sold one hides the cards, another
    // offers a restock at this price.
    if (offered->GetKind() != KyInventoryItem::kNone)
        card.ShowOffer(*offered, offeredGunStats, offeredModified, offeredValue, price, current, equippedGunStats,
                       equippedModified, equippedValue);
    else if (offered->HasFlag(KyInventoryItem::kFlagSold))
        card.HideCards();
    else
        card.ShowRestock(price);
    return true;
}
}  // namespace KyShopOffers
