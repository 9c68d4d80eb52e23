#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyValueRange.h"

class KyArmoryLibrary;
class KyDropRateDataManager;
class KyInventory;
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
// Not yet here: the item generators (hats, guns, boosts, palettes, coins,
// pickups) and the gun, hat and palette restriction stacks.
class KyLootManager
{
public:
    using Generator = KyRandNumGenerator<KyRandomSeed>;

    static constexpr int32_t kStackSize = 4;
    static constexpr uint32_t kDefaultSeed = 1234567;
    static constexpr int32_t kTierSlots = 3;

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
    // Up to ten tries for modifiers that make a hat of the id unique in the inventory.
    bool GenerateUniqueModifiersForHat(KyInventory& inventory, uint32_t hatId, const int32_t (&tiers)[kTierSlots],
                                       const std::vector<uint32_t>& excluded, std::vector<KyStatModifier>& out,
                                       int32_t& highestTier);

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

private:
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
};
