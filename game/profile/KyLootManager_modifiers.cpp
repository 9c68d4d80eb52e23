// Modifier values, tier choices and the classification of modifiers.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager_local.h"

namespace
{
// Cut from the outer end of each tier but the last, so neighbouring tiers do not meet. Over 0 to
// 10 in five tiers, tier 0 is 0 to 1.95 and tier 1 starts at 2. A float of 1.97 then fails
// IsModifierInTier for both, while LootTierOfValue still counts it as tier 0.
constexpr float kLootTierGap = 0.05f;

float LootClamp(float value, float low, float high) { return value < low ? low : std::min(value, high); }

// The ends of a signed range, smaller first.
KyLootManager::tValueRange LootEnds(const KyValueRange<float>& range)
{
    // The span may be negative: base -2 with span -8 gives the ends -10 and -2.
    const float a = range.base;
    const float b = range.base + range.span;
    return {std::min(a, b), std::max(a, b)};
}

bool LootContains(const KyValueRange<float>* range, float v)
{
    // A missing range contains nothing, so callers can pass the result of FindRange without
    // testing it first.
    if (range == nullptr)
        return false;
    const KyLootManager::tValueRange ends = LootEnds(*range);
    return ends.low <= v && v <= ends.high;
}

// How far into the range v lies, counted from the end nearer zero, as a tier.
int32_t LootTierOfValue(const KyValueRange<float>& range, float v, int32_t count)
{
    const KyLootManager::tValueRange ends = LootEnds(range);
    // A range that is a single point has no width to divide by, and all of it counts as tier 0.
    if (ends.low == ends.high)
        return 0;
    // This must pick the same end as GetTierValueRange. When both ends are equally far from zero,
    // both functions count from the high end.
    const float from = std::fabs(ends.high) > std::fabs(ends.low) ? v - ends.low : ends.high - v;
    const float x = std::min(std::max(from / (ends.high - ends.low), 0.0f), 1.0f);
    // For 0 to 10 with five tiers, 7 gives 0.7 * 5 = 3.5, so tier 3. The far end itself gives 5,
    // which is brought back to tier 4. The count has to be above zero.
    return std::min(static_cast<int32_t>(x * static_cast<float>(count)), count - 1);
}

float LootValueOf(const KyStatModifier& modifier, int32_t paramType)
{
    // Any type other than float is read as an integer, so callers test the metadata with
    // LootHasParamType first.
    return paramType == kStatParamFloat ? modifier.GetFloat() : static_cast<float>(modifier.GetInt());
}

bool LootHasParamType(const KyStatModifierMetadata* metadata)
{
    return metadata != nullptr && (metadata->paramType == kStatParamFloat || metadata->paramType == kStatParamInt);
}
}  // namespace

// Cuts the range into equal parts, with tier 0 at the end nearer zero and higher tiers further
// out. Base -2 with span -8 in four tiers has a step of 2: tier 0 is -3.95 to -2 and tier 3 is -10
// to -8. The tier is used as given, so one outside 0 to tierCount - 1 yields a part outside the
// range.
KyLootManager::tValueRange KyLootManager::GetTierValueRange(int32_t tier, int32_t tierCount,
                                                            const KyValueRange<float>& range)
{
    if (tierCount <= 0)
        return {};
    const tValueRange ends = LootEnds(range);
    const float step = std::fabs(range.span) / static_cast<float>(tierCount);
    const bool last = tier == tierCount - 1;
    tValueRange out;
    if (std::fabs(ends.low) < std::fabs(ends.high))
    {
        out.low = ends.low + static_cast<float>(tier) * step;
        out.high = out.low + step;
        // The last tier keeps its full width so that the far end of the range can be reached. With
        // a step smaller than the gap, the max shrinks the part to a point instead of turning its
        // ends around.
        if (!last)
            out.high = std::max(out.low, out.high - kLootTierGap);
    }
    else
    {
        out.high = ends.high - static_cast<float>(tier) * step;
        out.low = out.high - step;
        if (!last)
            out.low = std::min(out.high, out.low + kLootTierGap);
    }
    return out;
}

// Rolls a value for the stat inside the tier's part of the range and stores it in the type its
// metadata names. On failure out is left as it was, which RerollModifierToTier relies on when it
// passes the modifier being changed as out.
bool KyLootManager::GenerateModifier(const KyValueRange<float>& range, uint32_t stat, int32_t tier,
                                     KyStatModifier& out)
{
    const int32_t count = GetTierCount();
    if (count == 0 || m_statModifiers == nullptr)
        return false;
    const KyStatModifierMetadata* metadata = m_statModifiers->FindStatModifierMetadata(stat);
    if (metadata == nullptr)
        return false;
    tValueRange part;
    float c = 0.0f;
    // A tier above the top one rolls over the whole of the last tier.
    if (tier > count - 1)
    {
        part = GetTierValueRange(count - 1, count, range);
        c = RandomFloat("KyLootManager::GenerateModifier", 0.0f, 1.0f);
    }
    else
    {
        part = GetTierValueRange(tier, count, range);
        if (tier == count - 1)
            c = RandomFloat("KyLootManager::GenerateModifier", 0.0f, 1.0f);
        else
        {
            // Below the last tier only the half nearer zero is rolled: for a part of 2 to 3.95, c
            // up to 0.5 gives at most 2.975. In a part wholly below zero the nearer end is the
            // high one, so c is mirrored: -3.95 to -2 gives -2.975 to -2.
            c = RandomFloat("KyLootManager::GenerateModifier", 0.0f, 0.5f);
            if (part.high < 0.0f)
                c = 1.0f - c;
        }
    }
    const float value = (part.high - part.low) * c + part.low;
    if (metadata->paramType == kStatParamFloat)
    {
        out.stat = stat;
        out.SetFloat(value);
        return true;
    }
    if (metadata->paramType == kStatParamInt)
    {
        out.stat = stat;
        // Rounding can carry the value past the end of its part, which is why IsModifierInTier
        // rounds the ends too before it compares integers.
        SetModifierValue(out, kStatParamInt, std::round(value));
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, "KyLootManager::GenerateModifier", "Unknown stat param type.");
    return false;
}

// Appends the entries that have a range for this kind and side and whose stat is not excluded.
// With a null out it only answers whether there is one, and stops at the first. It reads
// m_lootData unchecked, so callers must have tested it.
bool KyLootManager::CollectModifierCandidates(int32_t kind, bool disadvantage, const std::vector<uint32_t>& excluded,
                                             std::vector<const KyModifierGenerationData*>* out) const
{
    bool any = false;
    for (uint32_t i = 0; i < m_lootData->GetModifierGenerationDataCount(); ++i)
    {
        const KyModifierGenerationData* data = m_lootData->GetModifierGenerationData(i);
        if (std::find(excluded.begin(), excluded.end(), data->statHash) != excluded.end() ||
            KyModifierGenerationData::FindRange(*data, disadvantage, kind) == nullptr)
            continue;
        any = true;
        if (out == nullptr)
            break;
        out->push_back(data);
    }
    return any;
}

// Picks one of the eligible stats at random and rolls it at the given tier. The excluded list is
// only read here; adding the new stat to it is left to the caller.
bool KyLootManager::GenerateModifierOfTier(int32_t tier, int32_t kind, bool disadvantage,
                                           std::vector<uint32_t>& excluded, KyStatModifier& out, int32_t& tierUsed)
{
    tierUsed = 0;
    if (m_lootData == nullptr || m_statModifiers == nullptr || GetTierCount() == 0 ||
        m_lootData->GetModifierGenerationDataCount() == 0)
        return false;
    std::vector<const KyModifierGenerationData*> candidates;
    CollectModifierCandidates(kind, disadvantage, excluded, &candidates);
    if (candidates.empty())
        return false;
    // A single candidate is taken without a draw, so the number of draws depends on how many stats
    // are left.
    size_t pick = 0;
    if (candidates.size() > 1)
        pick = GetCurrentGenerator().Draw() % candidates.size();
    // The first entry of the stat is the one its lookups give.
    const KyModifierGenerationData* data = m_lootData->FindModifierGenerationData(candidates[pick]->statHash);
    // The entry looked up by stat can differ from the candidate when a stat has several entries,
    // so its range is looked up and tested again. If it has none, the call fails without trying
    // another candidate.
    const KyValueRange<float>* range = KyModifierGenerationData::FindRange(*data, disadvantage, kind);
    if (range == nullptr || !GenerateModifier(*range, data->statHash, tier, out))
        return false;
    tierUsed = tier;
    return true;
}

// Picks one modifier set of the category by weight, rolls its modifiers on distinct stats, then
// may add one disadvantage. False means the kind has no category or no sets; a run that produces
// fewer modifiers than the set asks for still returns true.
bool KyLootManager::GenerateModifiers(const int32_t (&tiers)[kTierSlots], int32_t kind,
                                      const std::vector<uint32_t>& excluded, std::vector<KyStatModifier>& out,
                                      int32_t& highestTier)
{
    highestTier = 0;
    const KyLootItemCategoryData* category = m_lootData != nullptr ? m_lootData->FindItemCategory(kind) : nullptr;
    if (category == nullptr || category->modifierSets.empty())
        return false;

    // Every choice of this item comes from a generator of its own, seeded from
    // the pushed generator (or the global one), so that one item costs its
    // seed source one draw whatever it draws itself.
    Generator& source = GetOverrideOrGlobalGenerator();
    Generator local;
    local.Reseed(source.Draw());

    // The weighted order of the sets; its first place is the set used.
    const uint32_t setCount =
        std::min(static_cast<uint32_t>(category->modifierSets.size()), KyLootDataManager::kMaxModifierSets);
    uint32_t weights[KyLootDataManager::kMaxModifierSets];
    for (uint32_t i = 0; i < setCount; ++i)
        weights[i] = category->modifierSets[i].weight;
    uint32_t chosen = 0;
    // Only the first place is used, but the later places also take draws from local. Stopping
    // early would shift the disadvantage roll below and change the items a given seed produces.
    for (uint32_t position = 0; position < setCount; ++position)
    {
        uint32_t total = 0;
        for (uint32_t i = 0; i < setCount; ++i)
            total += weights[i];
        // With weights 3 and 1 the total is 4: r of 0 to 2 takes set 0 and r of 3 takes set 1. A
        // total of 0 or 1 leaves nothing to decide and costs no draw. If all weights are zero, no
        // set matches and taken stays 0.
        uint32_t r = total > 1 ? local.Draw() % total : 0;
        uint32_t taken = 0;
        for (uint32_t i = 0; i < setCount; ++i)
        {
            if (r < weights[i])
            {
                taken = i;
                break;
            }
            r -= weights[i];
        }
        if (position == 0)
            chosen = taken;
        // A zero weight keeps a placed set from being taken again while other weight remains.
        weights[taken] = 0;
    }

    const KyLootModifierSet& set = category->modifierSets[chosen];
    // A set without modifiers also skips the disadvantage roll.
    if (set.count == 0)
    {
        out.clear();
        return true;
    }
    // Each modifier takes a stat of its own, so no more can come out than
    // there are generation entries, whatever count the data asks for.
    std::vector<uint32_t> work = excluded;
    work.reserve(work.size() + std::min(set.count, m_lootData->GetModifierGenerationDataCount()));
    for (uint32_t j = 0; j < set.count; ++j)
    {
        KyStatModifier modifier;
        int32_t used = 0;
        // Modifiers beyond the number of tier slots reuse the last slot. A failed try still uses
        // up its j, so the next try moves on to the next slot's tier.
        if (!GenerateModifierOfTier(tiers[std::min<uint32_t>(j, kTierSlots - 1)], kind, false, work, modifier, used))
        {
            // Once no stat is left, every further try fails the same way without a draw.
            if (!CollectModifierCandidates(kind, false, work, nullptr))
                break;
            continue;
        }
        out.push_back(modifier);
        // Excludes the stat from the tries that follow, including the disadvantage, so an item
        // cannot gain and lose on the same stat.
        work.push_back(modifier.stat);
        highestTier = std::max(highestTier, used);
    }
    if (set.disadvantagePct > 0.0f)
    {
        // The fraction is dropped: 12.7 becomes 12, and 12 * 100 = 1200 out of 10000 is a 12
        // percent chance. A value between 0 and 1 never succeeds but still takes its draw.
        const uint32_t percent = static_cast<uint32_t>(set.disadvantagePct);
        if (local.Draw() % 10000u < percent * 100u)
        {
            // The disadvantage takes the tier slot after the modifiers already in out, or the last
            // slot when there are at least as many modifiers as slots.
            const size_t k = std::min<size_t>(out.size(), kTierSlots - 1);
            KyStatModifier modifier;
            int32_t used = 0;
            if (GenerateModifierOfTier(tiers[k], kind, true, work, modifier, used))
            {
                out.push_back(modifier);
                highestTier = std::max(highestTier, used);
            }
        }
    }
    return true;
}

// Starts from the tier of levelA, optionally shifts it by a weighted roll, then caps it by the
// tier of levelB and the data's limits. The caps come after the roll, so an upward shift cannot
// get past them.
int32_t KyLootManager::ChooseStandardLootTierIndex(uint32_t levelA, uint32_t levelB, bool adjust, int32_t extra)
{
    const int32_t count = GetTierCount();
    if (count <= 1)
        return 0;
    // The natural limit applies before extra is added: a level in tier 6 with a limit of 4 and an
    // extra of 1 starts at tier 5, if there are that many tiers.
    int32_t t = extra + std::min(GetTierIndexForPerformanceLevel(levelA),
                                 static_cast<int32_t>(m_lootData->GetStandardLootMaxNaturalTier()));
    t = std::min(std::max(t, 0), count - 1);
    const int32_t levelBTier = GetTierIndexForPerformanceLevel(levelB);
    if (adjust)
    {
        const KyLootTier* tier = m_lootData->GetTier(static_cast<uint32_t>(levelBTier));
        // A tier of one level has no span to place the level in: it counts as
        // its bottom rather than dividing by zero.
        float f = 0.0f;
        if (tier->performanceLevelMax > tier->performanceLevelMin)
            f = (static_cast<float>(levelB) - static_cast<float>(tier->performanceLevelMin)) /
                (static_cast<float>(tier->performanceLevelMax) - static_cast<float>(tier->performanceLevelMin));
        // Keeps the blend between the bottom and top weights even if levelB lies outside the level
        // span of its tier.
        f = std::min(std::max(f, 0.0f), 1.0f);
        float bottom[3];
        float top[3];
        m_lootData->GetTierAdjustmentWeights(bottom, top);
        uint32_t adjustment[3];
        // Each weight slides from its bottom to its top value as f grows: 10 and 30 at f = 0.5
        // give 20. Negative results are raised to zero first, because converting a negative float
        // to unsigned is undefined.
        for (int k = 0; k < 3; ++k)
            adjustment[k] = static_cast<uint32_t>(std::max(bottom[k] + (top[k] - bottom[k]) * f, 0.0f));
        const int32_t tiersOf[4] = {t - 1, t, t + 1, t + 2};
        // The places stand for one tier down, no change, one up and two up. A move that would
        // leave the tier list gets no weight.
        uint32_t weights[4] = {t - 1 >= 0 ? adjustment[0] : 0u, 0u, t + 1 < count ? adjustment[1] : 0u,
                               t + 2 < count ? adjustment[2] : 0u};
        const uint32_t used = weights[0] + weights[2] + weights[3];
        // Staying put takes what the moves leave of 100: moves of 10, 20 and 5 leave 65. If the
        // moves reach 100 or more, staying gets nothing and the total may exceed 100.
        weights[1] = used < 100 ? 100 - used : 0;
        const uint32_t total = weights[0] + weights[1] + weights[2] + weights[3];
        uint32_t r = total > 1 ? GetOverrideOrGlobalGenerator().Draw() % total : 0;
        int32_t taken = 0;
        for (int32_t i = 0; i < 4; ++i)
        {
            if (r < weights[i])
            {
                taken = i;
                break;
            }
            r -= weights[i];
        }
        t = tiersOf[taken];
    }
    // With levelB in tier 3 and an allowance of 2, a chosen tier 7 comes down to 5. The standard
    // maximum and the last tier can lower it further.
    t = std::min(t, levelBTier + static_cast<int32_t>(m_lootData->GetSpecialLootMaxTiersAbovePerfLevel()));
    t = std::min(t, static_cast<int32_t>(m_lootData->GetStandardLootMaxTier()));
    return std::min(t, count - 1);
}

void KyLootManager::ChooseStandardLootTierIndices(int32_t (&out)[kTierSlots], uint32_t levelA, uint32_t levelB,
                                                  bool adjust, int32_t extra)
{
    // Each slot makes its own roll, so slots can differ when adjust is set. Without it nothing is
    // drawn and they come out equal.
    for (int32_t& tier : out)
        tier = ChooseStandardLootTierIndex(levelA, levelB, adjust, extra);
}

void KyLootManager::ChooseSpecialLootTierIndices(int32_t (&out)[kTierSlots], uint32_t levelA, uint32_t levelB,
                                                 int32_t minDelta, int32_t maxDelta)
{
    const int32_t count = GetTierCount();
    for (int32_t& tier : out)
    {
        if (count <= 1)
        {
            tier = 0;
            continue;
        }
        int32_t delta = minDelta;
        // maxDelta is exclusive: 1 and 4 give 1 + (0 to 2), so 1 to 3. A gap of one leaves only
        // minDelta, hence no draw.
        if (minDelta < maxDelta && maxDelta - minDelta > 1)
            delta = minDelta + static_cast<int32_t>(GetOverrideOrGlobalGenerator().Draw() %
                                                    static_cast<uint32_t>(maxDelta - minDelta));
        tier = std::min(std::min(GetTierIndexForPerformanceLevel(levelA) + delta, count - 1),
                        GetTierIndexForPerformanceLevel(levelB) +
                            static_cast<int32_t>(m_lootData->GetSpecialLootMaxTiersAbovePerfLevel()));
    }
}

// Finds the tier of a modifier's value and the side it belongs to: 0 for the advantage range, 1
// for the disadvantage range. Values outside both ranges are still placed when they lie beyond an
// end of a range on their own side of zero.
KyLootManager::tModifierTier KyLootManager::GetModifierTierIndex(int32_t kind, const KyStatModifier& modifier) const
{
    const tModifierTier none;
    if (m_lootData == nullptr || m_statModifiers == nullptr || modifier.stat == 0xFFFFFFFFu)
        return none;
    const KyStatModifierMetadata* metadata = m_statModifiers->FindStatModifierMetadata(modifier.stat);
    const int32_t count = GetTierCount();
    if (!LootHasParamType(metadata) || count == 0)
        return none;
    const float v = LootValueOf(modifier, metadata->paramType);
    const KyModifierGenerationData* data = m_lootData->FindModifierGenerationData(modifier.stat);
    if (data == nullptr || KyModifierGenerationData::FindRangeEntry(*data, kind) == nullptr)
        return none;
    const KyValueRange<float>* advantage = KyModifierGenerationData::FindRange(*data, false, kind);
    const KyValueRange<float>* disadvantage = KyModifierGenerationData::FindRange(*data, true, kind);
    // The advantage range is tested first, so a value inside both ranges counts as an advantage.
    if (LootContains(advantage, v))
        return {LootTierOfValue(*advantage, v, count), 0};
    if (LootContains(disadvantage, v))
        return {LootTierOfValue(*disadvantage, v, count), 1};
    // Outside both ranges: beyond an end of a range on the value's side of zero.
    const KyValueRange<float>* sides[2] = {advantage, disadvantage};
    for (int32_t side = 0; side < 2; ++side)
    {
        if (sides[side] == nullptr)
            continue;
        const tValueRange ends = LootEnds(*sides[side]);
        // The end further from zero is the strong one. A range with ends equally far from zero, or
        // a single point, points neither way and places no outside value.
        const bool growsUp = std::fabs(ends.low) < std::fabs(ends.high);
        const bool growsDown = std::fabs(ends.low) > std::fabs(ends.high);
        if (v >= 0.0f && growsUp)
        {
            // For a range of 2 to 10 with five tiers, 1 gives tier 0 and 12 gives tier 4.
            if (v <= ends.low)
                return {0, side};
            if (v >= ends.high)
                return {count - 1, side};
        }
        if (v < 0.0f && growsDown)
        {
            // Mirrored below zero: for -10 to -2, a value of -12 is past the strong end and gets
            // the last tier, while -1 gets tier 0.
            if (v <= ends.low)
                return {count - 1, side};
            if (v >= ends.high)
                return {0, side};
        }
    }
    // A zero that no range claimed gets tier 0 but no side, so RerollModifierToTier will refuse
    // it.
    return v == 0.0f ? tModifierTier{0, -1} : none;
}

bool KyLootManager::IsModifierInTier(int32_t kind, const KyStatModifier& modifier, int32_t tier) const
{
    if (m_lootData == nullptr || m_statModifiers == nullptr || modifier.stat == 0xFFFFFFFFu)
        return false;
    const KyStatModifierMetadata* metadata = m_statModifiers->FindStatModifierMetadata(modifier.stat);
    if (!LootHasParamType(metadata))
        return false;
    const int32_t count = GetTierCount();
    // Without tiers there is nothing to violate, so a modifier with a known stat type passes.
    if (count == 0)
        return true;
    if (m_lootData->GetModifierGenerationDataCount() == 0)
        return false;
    const KyModifierGenerationData* data = m_lootData->FindModifierGenerationData(modifier.stat);
    if (data == nullptr)
        return false;
    // The modifier passes if its value fits the tier's part of either range; it need not say which
    // side it came from.
    for (const bool disadvantage : {false, true})
    {
        const KyValueRange<float>* range = KyModifierGenerationData::FindRange(*data, disadvantage, kind);
        if (range == nullptr)
            continue;
        const tValueRange part = GetTierValueRange(tier, count, *range);
        if (metadata->paramType == kStatParamInt)
        {
            const float v = static_cast<float>(modifier.GetInt());
            // Rounded ends of neighbouring tiers can meet: 2 to 3.95 becomes 2 to 4 and the next
            // tier starts at 4, so an integer 4 belongs to both.
            if (std::round(part.low) <= v && v <= std::round(part.high))
                return true;
        }
        else if (part.low <= modifier.GetFloat() && modifier.GetFloat() <= part.high)
            return true;
    }
    return false;
}

// Rolls a new value at the given tier, keeping the stat and the side the current value is on. When
// it returns false the modifier is unchanged.
bool KyLootManager::RerollModifierToTier(KyStatModifier& modifier, int32_t kind, int32_t tier)
{
    const KyModifierGenerationData* data =
        m_lootData != nullptr ? m_lootData->FindModifierGenerationData(modifier.stat) : nullptr;
    if (data == nullptr)
        return false;
    const tModifierTier current = GetModifierTierIndex(kind, modifier);
    // Without a side it is unknown which of the two ranges to roll in.
    if (current.disadvantage == -1)
        return false;
    const KyValueRange<float>* range = KyModifierGenerationData::FindRange(*data, current.disadvantage == 1, kind);
    return range != nullptr && GenerateModifier(*range, modifier.stat, tier, modifier);
}

void KyLootManager::ClampModifierToRanges(int32_t kind, KyStatModifier& modifier) const
{
    if (m_lootData == nullptr || m_statModifiers == nullptr || modifier.stat == 0xFFFFFFFFu)
        return;
    const KyStatModifierMetadata* metadata = m_statModifiers->FindStatModifierMetadata(modifier.stat);
    if (!LootHasParamType(metadata))
        return;
    const KyModifierGenerationData* data = m_lootData->FindModifierGenerationData(modifier.stat);
    if (data == nullptr || KyModifierGenerationData::FindRangeEntry(*data, kind) == nullptr)
    {
        // A stat with no ranges for this kind is blanked: 0xFFFFFFFF is the value the methods here
        // treat as no stat.
        modifier.stat = 0xFFFFFFFFu;
        modifier.SetInt(0);
        return;
    }
    const KyValueRange<float>* advantage = KyModifierGenerationData::FindRange(*data, false, kind);
    const KyValueRange<float>* disadvantage = KyModifierGenerationData::FindRange(*data, true, kind);
    float v = LootValueOf(modifier, metadata->paramType);
    if (LootContains(advantage, v) || LootContains(disadvantage, v))
        return;
    // Only a range on the value's side of zero pulls it: the advantage range
    // first, then the disadvantage range.
    const bool positive = v >= 0.0f;
    bool changed = false;
    for (const KyValueRange<float>* range : {advantage, disadvantage})
    {
        if (range == nullptr)
            continue;
        const tValueRange ends = LootEnds(*range);
        const bool onSide = positive ? std::fabs(ends.low) < std::fabs(ends.high)
                                     : std::fabs(ends.low) > std::fabs(ends.high);
        // A point range fails both magnitude comparisons, so its own sign decides. A point at zero
        // pulls nothing.
        const bool pointOnSide = ends.low == ends.high && (positive ? ends.low > 0.0f : ends.low < 0.0f);
        if (onSide)
            v = LootClamp(v, ends.low, ends.high);
        else if (pointOnSide)
            v = ends.low;
        else
            continue;
        changed = true;
        // An advantage range that applied settles the value; going on would let the disadvantage
        // range pull it away again.
        if (range == advantage)
            break;
    }
    // If no range lies on the value's side of zero, the modifier keeps its value even though it is
    // outside both ranges.
    if (changed)
        SetModifierValue(modifier, metadata->paramType, v);
}

// Adds up the range ends of one stat over several item kinds, as a bound on its total, and limits
// the sum to cap. A stat without generation data adds nothing from this part.
float KyLootManager::GetMaxModifierTotal(uint32_t stat, bool advantage, float cap) const
{
    if (m_lootData == nullptr)
        return 0.0f;
    float sum = 0.0f;
    if (const KyModifierGenerationData* data = m_lootData->FindModifierGenerationData(stat))
    {
        struct KindShare
        {
            int32_t kind;
            float times;
        };
        // Kind 3 counts twice and kind 2 is left out. A kind without a range on the wanted side is
        // skipped.
        for (const KindShare share : {KindShare{0, 1.0f}, KindShare{1, 1.0f}, KindShare{3, 2.0f}, KindShare{4, 1.0f}})
        {
            const KyValueRange<float>* range = KyModifierGenerationData::FindRange(*data, !advantage, share.kind);
            // Advantages count with the end of the span, disadvantages with the base. An advantage
            // of base 1 and span 4 on kinds 0 and 3 gives 5 + 2 * 5 = 15.
            if (range != nullptr)
                sum += share.times * (advantage ? range->base + range->span : range->base);
        }
    }
    const int32_t count = GetTierCount();
    // This stat also gains a fixed amount for each tier above the first: 0.5 with five tiers adds
    // 2. It is added before the cap, and even when the stat has no generation entry.
    if (advantage && count > 0 && stat == KyHash::Compute("deltadamage"))
        sum += m_lootData->GetGunTierDeltaDamage() * static_cast<float>(count - 1);
    return std::min(sum, cap);
}
