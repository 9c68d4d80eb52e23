#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBitArray.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyValueRange.h"

class KyArmoryLibrary;
class KyDropRateDataManager;
struct KyDropItemWeight;
struct KyGameUserProfile;
class KyInventory;
class KyInventoryItem;
class KyLootDataManager;
struct KyModifierGenerationData;
class KyStatModifierDataManager;

// Turns loot data into the rarity and the stat modifiers of items: how many
// modifiers an item gets, which stats and values they take for a tier index,
// which tier indices standard and special loot get from the performance
// levels, which tier an existing modifier belongs to, and how a modifier is
// re-rolled or pulled back into its ranges. Draws come from the current
// generator (the top of a stack of pushed generators, else the manager's
// own), so a caller that needs the same result on every machine pushes a
// generator with a shared seed around the generation. Game thread only.
// The item generators make hats, guns, boosts, palettes and mothership coins
// for a profile (filtered by what it has unlocked and owns); three more
// stacks restrict which guns, hats and palettes may come out.
class KyLootManager
{
public:
    using Generator = KyRandNumGenerator<KyRandomSeed>;

    static constexpr int32_t kStackSize = 4;
    static constexpr uint32_t kDefaultSeed = 1234567;
    static constexpr int32_t kTierSlots = 3;
    // The most candidates one pick chooses among.
    static constexpr int32_t kMaxCandidates = 1024;
    static constexpr int32_t kUniqueAttempts = 10;
    using HatSet = KyBitArray<512>;
    using IdList = std::vector<KyStringFixed<64>>;

    // Which tier a modifier's value lies in, and whether in the advantage (0)
    // or the disadvantage (1) range; -1 where unknown.
    struct tModifierTier
    {
        int32_t tier = -1;
        int32_t disadvantage = -1;
    };

    struct tValueRange
    {
        float low = 0.0f;
        float high = 0.0f;
    };

    // The stores are not owned; the armory is read through the slot at every
    // use, since it may be made after the manager. The base generator is
    // seeded from one draw of the global generator.
    KyLootManager(const KyLootDataManager* lootData, KyArmoryLibrary* const* armorySlot,
                  const KyStatModifierDataManager* statModifiers, const KyDropRateDataManager* dropRates);

    // A copy of the generator (its state too) goes on the stack, so the
    // caller's own generator does not advance; at most kStackSize deep.
    void PushOverrideGenerator(const Generator& generator);
    void PopOverrideGenerator();
    Generator& GetCurrentGenerator();
    int32_t GetOverrideGeneratorDepth() const { return m_overrideTop + 1; }
    // The restriction stacks, each at most kStackSize deep; an empty top list
    // (or set) admits nothing while it is pushed.
    void PushOverrideGunIds(const IdList& ids);
    void PopOverrideGunIds();
    void PushOverrideHatIds(const HatSet& hats);
    void PopOverrideHatIds();
    void PushOverridePaletteIdHashes(const std::vector<uint32_t>& hashes);
    void PopOverridePaletteIdHashes();

    // Item generation. The profile may be null: nothing is then filtered by
    // what it owns or has unlocked. False (out unchanged) when there is no
    // candidate. Hats, guns and boosts try ten times for an item the profile
    // does not own yet; when every try gives an owned item, the error is
    // logged and the answer is false, so that no caller hands out the empty
    // item it passed in.
    bool GenerateItem(KyGameUserProfile* profile, int32_t kind, const int32_t (&tiers)[kTierSlots], bool newProfile,
                      KyInventoryItem& out);
    bool GenerateHat(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                     KyInventoryItem& out);
    bool GenerateGun(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                     KyInventoryItem& out);
    bool GenerateBoost(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                       KyInventoryItem& out);
    bool GeneratePalette(KyGameUserProfile* profile, bool newProfile, KyInventoryItem& out);
    bool GeneratePaletteExcluding(KyGameUserProfile* profile, bool newProfile, const IdList& excluded,
                                  KyInventoryItem& out);
    // An item for a pickup of the drop event: its kind chosen by the event's
    // weights, unique in the profile's inventory and in the second one.
    bool GenerateItemForPickup(KyGameUserProfile* profile, KyInventory* secondInventory, int32_t dropEvent,
                               const int32_t (&tiers)[kTierSlots], float boostWeightPercent, KyInventoryItem& out);
    void BuildPickupCandidates(const KyGameUserProfile* profile, const std::vector<KyDropItemWeight>& table,
                               float boostWeightPercent, std::vector<KyDropItemWeight>& out) const;
    // The stats the item may not carry: for a gun those its shots cannot use;
    // for every kind the status chance while lootFlag is clear.
    bool GetExcludedModifierStats(const KyInventoryItem& item, bool lootFlag, std::vector<uint32_t>& out) const;
    void GetGunTierModifiers(const KyInventoryItem& item, std::vector<KyStatModifier>& out) const;
    void GetGunTierDamageModifier(const KyInventoryItem& item, std::vector<KyStatModifier>& out) const;
    Generator& GetBaseGenerator() { return m_baseGenerator; }

    // One draw of the current generator scaled to low .. high; low without a draw when equal.
    float RandomFloat(const char* caller, float low, float high);
    // A permutation of 0 .. count-1 from the current generator (count-1 draws).
    void RandomPermutation(uint32_t* out, int32_t count);

    // Modifiers for an item of the kind: a modifier set of the kind's
    // category chosen by weight, as many advantage modifiers as it says, on
    // tiers[min(j, 2)], and perhaps one disadvantage modifier. Stats in
    // excluded and stats already drawn are not drawn again.
    bool GenerateModifiers(const int32_t (&tiers)[kTierSlots], int32_t kind, const std::vector<uint32_t>& excluded,
                           std::vector<KyStatModifier>& out, int32_t& highestTier);
    // One modifier of a stat that is not in excluded and has a range of that
    // side for the kind.
    bool GenerateModifierOfTier(int32_t tier, int32_t kind, bool disadvantage, std::vector<uint32_t>& excluded,
                                KyStatModifier& out, int32_t& tierUsed);
    // A value of the tier's part of the range; below the top tier, in the
    // half of that part nearer zero. Integer stats round half away from zero.
    bool GenerateModifier(const KyValueRange<float>& range, uint32_t stat, int32_t tier, KyStatModifier& out);
    // The part of the range of tier a out of count: tier 0 at the end nearer
    // zero, non-top neighbours 0.05 apart.
    static tValueRange GetTierValueRange(int32_t tier, int32_t tierCount, const KyValueRange<float>& range);

    int32_t ChooseStandardLootTierIndex(uint32_t levelA, uint32_t levelB, bool adjust, int32_t extra);
    void ChooseStandardLootTierIndices(int32_t (&out)[kTierSlots], uint32_t levelA, uint32_t levelB, bool adjust,
                                       int32_t extra);
    void ChooseSpecialLootTierIndices(int32_t (&out)[kTierSlots], uint32_t levelA, uint32_t levelB, int32_t minDelta,
                                      int32_t maxDelta);

    tModifierTier GetModifierTierIndex(int32_t kind, const KyStatModifier& modifier) const;
    bool IsModifierInTier(int32_t kind, const KyStatModifier& modifier, int32_t tier) const;
    bool RerollModifierToTier(KyStatModifier& modifier, int32_t kind, int32_t tier);
    // Pulls a value outside the kind's ranges to the nearest allowed value; a
    // stat without a range for the kind clears the modifier.
    void ClampModifierToRanges(int32_t kind, KyStatModifier& modifier) const;
    float GetMaxModifierTotal(uint32_t stat, bool advantage, float cap) const;

    // The id of the tier at the index; 0xFFFFFFFF when there is none.
    uint32_t GetTierId(int32_t tier) const;
    // The index of the tier with the id; 0 when there is none.
    int32_t GetTierIndex(uint32_t tierId) const;
    int32_t GetTierIndexForPerformanceLevel(uint32_t level) const;

    // Type 0 stores the float, type 1 the value truncated to an integer;
    // other types change nothing.
    static void SetModifierValue(KyStatModifier& modifier, int32_t paramType, float value);

    KyArmoryLibrary* GetArmoryLibrary() const { return m_armorySlot != nullptr ? *m_armorySlot : nullptr; }
    const KyDropRateDataManager* GetDropRateDataManager() const { return m_dropRates; }

    // Modifiers for a hat already chosen, new to the profile, with the tier
    // they give; false (logged) when every try gave a hat the profile owns.
    bool GenerateUniqueModifiersForHat(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots],
                                       KyInventoryItem& hat);

private:
    // Picks one candidate with a permutation of the current generator.
    uint32_t PickIndex(int32_t count);
    // Fills the modifier slots of a hat, gun or boost up to ten times until
    // the item is new to the profile; false when every try gave an owned item.
    bool GenerateUniqueModifiers(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                                 bool lootFlag, KyInventoryItem& item, const char* function, const char* message);
    void AppendGunTierModifiers(const KyInventoryItem& item, bool statusChance, std::vector<KyStatModifier>& out) const;

    // The top pushed generator, else the engine's global generator: the
    // source of seeds and tier choices that must not disturb the base generator.
    Generator& GetOverrideOrGlobalGenerator();
    int32_t GetTierCount() const;
    // Whether a generation entry whose stat is not excluded has a range of
    // that side for the kind; with out, every such entry in list order.
    bool CollectModifierCandidates(int32_t kind, bool disadvantage, const std::vector<uint32_t>& excluded,
                                   std::vector<const KyModifierGenerationData*>* out) const;

    const KyLootDataManager* m_lootData;
    KyArmoryLibrary* const* m_armorySlot;
    const KyStatModifierDataManager* m_statModifiers;
    const KyDropRateDataManager* m_dropRates;
    Generator m_baseGenerator;
    Generator m_overrideGenerators[kStackSize];
    int32_t m_overrideTop = -1;
    HatSet m_overrideHats[kStackSize];
    int32_t m_overrideHatTop = -1;
    IdList m_overrideGuns[kStackSize];
    int32_t m_overrideGunTop = -1;
    std::vector<uint32_t> m_overridePalettes[kStackSize];
    int32_t m_overridePaletteTop = -1;
};
