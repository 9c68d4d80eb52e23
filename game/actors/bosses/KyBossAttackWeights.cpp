/*
 * Holds a boss's weighted attack table, loads it from XML and picks an attack from it by a
 * filtered random draw. FromXML fills the entries in document order, MeasureTarget supplies the
 * distance of a selection, and Choose passes the leading entries through IsCandidate and draws
 * among those that pass. Pointers given out by Find and Choose point into the entries vector, so
 * they last only until the table is reloaded, replaced or grown.
 */
#include "game/actors/bosses/KyBossAttackWeights.h"

#include <cmath>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/entity/KyEntity.h"

KyBossAttackWeight* KyBossAttackWeights::Find(KyHash nameHash)
{
    for (KyBossAttackWeight& entry : entries)
        if (entry.nameHash == nameHash)
            return &entry;
    return nullptr;
}

const KyBossAttackWeight* KyBossAttackWeights::Find(KyHash nameHash) const
{
    return const_cast<KyBossAttackWeights*>(this)->Find(nameHash);
}

bool KyBossAttackWeights::IsCandidate(const KyBossAttackWeight& entry, const KyBossAttackSelectionStruct& selection)
{
    if (!entry.allowed)
        return false;
    for (const KyHash& excluded : selection.excludedAttacks)
        if (excluded == entry.nameHash)
            return false;
    if (entry.targetMustBeInFront && !selection.targetInFront)
        return false;
    if (!entry.canTargetBeOnHigherPlatform && selection.targetOnHigherPlatform)
        return false;
    // With minDistance 100 and the default maxDistance of -1, a target at 5000 passes and one at
    // 99 fails; both limits themselves are still in range.
    if (selection.distance > 0.0f)
    {
        if (selection.distance < entry.minDistance)
            return false;
        if (entry.maxDistance > 0.0f && selection.distance > entry.maxDistance)
            return false;
    }
    return entry.weight > 0.0f;
}

const KyBossAttackWeight* KyBossAttackWeights::Choose(const KyBossAttackSelectionStruct& selection,
                                                      float (*drawUnit)()) const
{
    // The candidates are tested once and kept as bits for the walk.
    const size_t count = entries.size() < kMaxChoices ? entries.size() : kMaxChoices;
    uint32_t candidates = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
        if (IsCandidate(entries[i], selection))
        {
            candidates |= 1u << i;
            sum += entries[i].weight;
        }
    if (candidates == 0)
        return nullptr;
    // With candidate weights 3 and 2 the sum is 5; a draw of 0.7 makes the roll 3.5, which is
    // above 3, leaves 0.5 and lands on the second. Weights count relative to the current
    // candidates, so totalWeight takes no part.
    float roll = sum * drawUnit();
    for (size_t i = 0; i < count; ++i)
    {
        if ((candidates & (1u << i)) == 0)
            continue;
        if (entries[i].weight >= roll)
            return &entries[i];
        roll -= entries[i].weight;
    }
    // Float rounding can leave the roll slightly above the last candidate's weight; the lowest set
    // bit, the first candidate, is then the answer. __builtin_ctz is undefined for 0, which the
    // early return rules out.
    return &entries[size_t(__builtin_ctz(candidates))];
}

bool KyBossAttackWeights::FromXML(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    entries.clear();
    totalWeight = 0.0f;
    for (const tinyxml2::XMLElement* attack = element->FirstChildElement("attack"); attack != nullptr;
         attack = attack->NextSiblingElement("attack"))
    {
        KyBossAttackWeight entry;
        const tinyxml2::XMLElement* name = KySerialize::FindTag(attack, "name");
        const tinyxml2::XMLElement* weight = name != nullptr ? KySerialize::FindTag(attack, "weight") : nullptr;
        if (name == nullptr || !KySerialize::FromXML(name, entry.name) || weight == nullptr ||
            !KySerialize::FromXML(weight, entry.weight))
        {
            KyLog(kLogError, g_logChannelDefault, "KyBossAttackWeights::FromXML",
                  "Error while parsing BossCommon attack weights");
            return false;
        }
        // The optional fields keep their defaults when missing (no log).
        auto optional = [attack](const char* tag, auto& value) {
            if (const tinyxml2::XMLElement* child = attack->FirstChildElement(tag))
                KySerialize::FromXML(child, value);
        };
        optional("mindistance", entry.minDistance);
        optional("maxdistance", entry.maxDistance);
        optional("targethastobeinfront", entry.targetMustBeInFront);
        optional("cantargetbeonhigherplatform", entry.canTargetBeOnHigherPlatform);
        optional("uninterrupttime", entry.uninterruptTime);
        entry.nameHash = KyHash(entry.name.CStr());
        totalWeight += entry.weight;
        entries.push_back(entry);
    }
    return true;
}

bool KyBossAttackSelectionStruct::MeasureTarget(const KyEntity* own, const KyEntity* target, float& dx)
{
    if (own == nullptr || target == nullptr)
        return false;
    dx = target->GetPosition().x - own->GetPosition().x;
    const float dy = target->GetPosition().y - own->GetPosition().y;
    // Measured in x and y alone: offsets of 3 and -4 give 5. The sign survives only in dx, which
    // tells the caller on which side the target stands.
    distance = std::sqrt(dx * dx + dy * dy);
    return true;
}
