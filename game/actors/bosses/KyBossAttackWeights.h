#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"

class KyEntity;
namespace tinyxml2
{
class XMLElement;
}

// One attack of a boss's weighted table.
struct KyBossAttackWeight
{
    KyStringFixed<64> name;
    KyHash nameHash;
    float weight = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = -1.0f;  // not above 0: no maximum
    float uninterruptTime = 0.0f;
    bool allowed = true;
    bool targetMustBeInFront = false;
    bool canTargetBeOnHigherPlatform = true;
};

// The question a boss AI puts when it wants an attack: where its target is
// and which attacks it rules out.
struct KyBossAttackSelectionStruct
{
    float distance = 0.0f;  // 0 or less: no distance test
    bool targetInFront = false;
    bool targetOnHigherPlatform = false;
    bool desperationAllowed = false;
    std::vector<KyHash> excludedAttacks;

    // Sets the distance from own to target and gives the target's x offset
    // (target minus own) in dx; false, and nothing set, when either is missing.
    bool MeasureTarget(const KyEntity* own, const KyEntity* target, float& dx);
};

// A boss's weighted attack table ("standardattacks", "desperationattacks"):
// the entries in table order and the sum of the weights read.
struct KyBossAttackWeights
{
    // Only this many leading entries take part in a choice.
    static constexpr size_t kMaxChoices = 16;

    std::vector<KyBossAttackWeight> entries;
    float totalWeight = 0.0f;

    bool IsEmpty() const { return entries.empty(); }
    // The first entry with the name hash, or null.
    KyBossAttackWeight* Find(KyHash nameHash);
    const KyBossAttackWeight* Find(KyHash nameHash) const;

    // Whether the entry may be chosen for the question: allowed, not
    // excluded, the target where the entry needs it, within its distances
    // (when the question gives one) and a weight above 0.
    static bool IsCandidate(const KyBossAttackWeight& entry, const KyBossAttackSelectionStruct& selection);
    // The weighted choice among the candidates of the first kMaxChoices
    // entries with the unit draw u (taken only when there is a candidate):
    // the chosen entry, or null without candidates. drawUnit is called at most
    // once.
    const KyBossAttackWeight* Choose(const KyBossAttackSelectionStruct& selection, float (*drawUnit)()) const;

    // Reads the table's "attack" children (each needs "name" and "weight").
    // The table is emptied first; a faulty entry stops the reading with a log
    // and the entries before it stay. False without the element (the table
    // kept) or after a fault.
    bool FromXML(const tinyxml2::XMLElement* element);
};
