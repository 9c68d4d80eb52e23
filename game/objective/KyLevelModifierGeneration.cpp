// Drawing level modifiers from the design data's generation data, comparing
// them, their text and network forms, and their apply and remove broadcasts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/objective/KyLevelModifierUtils.h"
#include "game/data/KyLevelModifierChanceDataManager.h"
#include "game/objective/KyObjectiveLevel_local.h"

namespace
{
// For this stat the parameter text names an AI spawn rule. That is why only "spawnhorde" goes
// through the category blacklist and the performance check.
constexpr uint32_t kGenSpawnHorde = KyHash::Compute("spawnhorde");
constexpr uint32_t kGenMsgApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
// Registry categories for the one-byte string ids. ToNetRecord and FromNetRecord must use the same
// category for the same field, or an id resolves to a different string.
constexpr int32_t kGenNameCategory = 10;
constexpr int32_t kGenTextCategory = 11;

using Instance = KyLevelModifierChanceInstance;
// The working list: the chosen list's instances by pointer, filtered in place.
using InstanceList = std::vector<const KyLevelModifierChanceInstance*>;

// Null when the design data doesn't exist yet or holds no such store. Callers test the result
// before use, as they do for the two getters below.
const KyLevelModifierDataManager* GenMetadataStore()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetLevelModifierDataManager() : nullptr;
}

const KyLevelModifierChanceDataManager* GenChanceStore()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetLevelModifierChanceDataManager() : nullptr;
}

const KyAiDirectorSettings* GenAiSettings()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetAiDirectorSettings() : nullptr;
}

// Linear search in which the first rule with the hash wins. Null means either no settings or no
// such rule, and callers can't tell the two apart.
const KyAiSpawnRule* GenFindRule(uint32_t nameHash)
{
    const KyAiDirectorSettings* settings = GenAiSettings();
    if (settings == nullptr)
        return nullptr;
    for (const KyAiSpawnRule& rule : settings->spawnrules)
        if (rule.nameHash == nameHash)
            return &rule;
    return nullptr;
}

bool GenTextEquals(const KyStringFixed<64>& a, const KyStringFixed<64>& b)
{
    return a.Length() == b.Length() && std::memcmp(a.CStr(), b.CStr(), size_t(a.Length())) == 0;
}

// The bounds may come in either order and both belong to the range: from 5 to 2 accepts 2, 3.5 and
// 5. A NaN value matches nothing.
bool GenInRangeFloat(float value, const KyFromToRange<KyLevelModifier::Value>& range)
{
    const float lo = std::min(range.m_from.f, range.m_to.f);
    const float hi = std::max(range.m_from.f, range.m_to.f);
    return value >= lo && value <= hi;
}

bool GenInRangeInt(int32_t value, const KyFromToRange<KyLevelModifier::Value>& range)
{
    const int32_t lo = std::min(range.m_from.i, range.m_to.i);
    const int32_t hi = std::max(range.m_from.i, range.m_to.i);
    return value >= lo && value <= hi;
}

// Null or unreadable text gives 0, which is then matched against the ranges like any other number.
float GenReadFloat(const char* text) { return text != nullptr ? float(std::strtod(text, nullptr)) : 0.0f; }

int32_t GenReadInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // Parsed in 64 bits and then clamped, so "3000000000" gives 2147483647 instead of a wrapped
    // value. Parsing stops at the first character that isn't a digit: "12abc" gives 12.
    const long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Removes, from the back, every "spawnhorde" instance whose rule uses a blacklisted category.
void GenFilterCategories(InstanceList& work, uint32_t stat, const std::vector<uint32_t>& blacklist)
{
    if (stat != kGenSpawnHorde || blacklist.empty() || GenAiSettings() == nullptr)
        return;
    // Going from the back, an erase only shifts entries that were already tested, so the index
    // stays right. A rule that can't be found counts as in no category and stays in the list.
    for (size_t i = work.size(); i-- > 0;)
        if (KyLevelModifierUtils::IsSpawnRuleInCategories(blacklist, KyHash::Compute(work[i]->typeText.CStr())))
            work.erase(work.begin() + std::ptrdiff_t(i));
}

// Drops instances that are marked noAdjacent and cover a value used by a neighbour; unmarked
// instances stay whatever the neighbours hold.
void GenRemoveAdjacent(InstanceList& work, int32_t paramType, const KyLevelModifierUtils::TextList& adjacent)
{
    // The size is tested once, before the removal. A list of one or two instances is left as it
    // is, even when a neighbour uses the same value.
    if (adjacent.empty() || work.size() <= 2)
        return;
    work.erase(std::remove_if(work.begin(), work.end(),
                              [&](const Instance* instance) {
                                  return instance->noAdjacent &&
                                         !KyLevelModifierUtils::IsInstanceAllowed(paramType, *instance, adjacent);
                              }),
               work.end());
}

// Weighted pick among the instances that are not in use; null when there are none. If all
// candidates weigh 0, each gets the same chance.
const Instance* GenChooseInstance(int32_t paramType, const InstanceList& work,
                                  const KyLevelModifierUtils::TextList& inUse, KyLevelModifier::Generator& generator)
{
    // Two walks over the working list instead of a list of candidates: nothing is allocated.
    auto candidate = [&](const Instance* instance) {
        // Both walks must apply this same test, or the total would not match the weights that are
        // subtracted later. A negative or NaN weight fails it, which takes the instance out of the
        // draw.
        return instance->weight >= 0.0f && KyLevelModifierUtils::IsInstanceAllowed(paramType, *instance, inUse);
    };
    uint32_t count = 0;
    float total = 0.0f;
    for (const Instance* instance : work)
        if (candidate(instance))
        {
            ++count;
            total += instance->weight;
        }
    if (count == 0)
        return nullptr;
    if (total > 0.0f)
    {
        // Weights 1 and 3 with a unit draw of 0.5 give r = 2. The first weight is below 2, so r
        // drops to 1, and the second weight of 3 reaches it and is chosen.
        float r = total * generator.RandUnit();
        for (const Instance* instance : work)
        {
            // Skips zero weights as well: with r at 0 the comparison below would otherwise accept
            // one of them.
            if (!candidate(instance) || !(instance->weight > 0.0f))
                continue;
            if (instance->weight >= r)
                return instance;
            r -= instance->weight;
        }
        return nullptr;
    }
    // A single candidate takes no draw, so the generator doesn't advance. Code that relies on a
    // repeatable sequence from a seed depends on this.
    uint32_t pick = count == 1 ? 0u : generator.Draw() % count;
    for (const Instance* instance : work)
        if (candidate(instance) && pick-- == 0)
            return instance;
    return nullptr;
}

// Numbers are drawn from the range, while a string is copied as it stands and uses no draw. For
// any other type both outputs keep what they held.
void GenDrawValue(int32_t type, const KyFromToRange<KyLevelModifier::Value>& range, const KyStringFixed<64>& text,
                  KyLevelModifier::Value& value, KyStringFixed<64>& outText, KyLevelModifier::Generator& generator)
{
    if (type == kLevelModifierParamFloat)
        value.f = KyLevelModifierUtils::RandomFloatInRange(range.m_from.f, range.m_to.f, generator);
    else if (type == kLevelModifierParamInt)
        value.i = KyLevelModifierUtils::RandomIntInRange(range.m_from.i, range.m_to.i, generator);
    else if (type == kLevelModifierParamString)
        outText = text;
}

void GenFinish(KyLevelModifier& out, const Instance& instance, const KyLevelModifierMetadata& metadata,
               KyLevelModifier::Generator& generator)
{
    GenDrawValue(metadata.amountType, instance.amount, instance.amountText, out.amountValue, out.amountText,
                 generator);
    // The instance's own icon and priority win. An empty icon or a priority of 0 means "not set"
    // and falls back to the metadata.
    out.instanceName = instance.icon.Length() > 0 ? instance.icon : metadata.icon;
    out.priority = instance.iconPriority != 0 ? instance.iconPriority : metadata.iconPriority;
}

// Fits the caller's value to an instance instead of drawing one. The parameter comes from the
// text, and the matching instance supplies the amount, icon and priority. Weights play no part, so
// an instance of weight 0 can match.
bool GenTake(KyLevelModifier& out, InstanceList& work, const KyLevelModifierMetadata& metadata, uint32_t stat,
             const char* typeText, const std::vector<uint32_t>& blacklist,
             const KyLevelModifierUtils::TextList& inUse, const KyLevelModifierUtils::TextList& adjacent,
             bool checkPerformance, uint32_t perfA, uint32_t perfB, KyLevelModifier::Generator& generator)
{
    const int32_t paramType = metadata.paramType;
    // Only string parameters can be dynamic. For them a text that matches no instance is still
    // accepted, which is why the exits without a match return this flag instead of false.
    const bool dynamic = metadata.dynamicInstanceName && paramType == kLevelModifierParamString;
    GenFilterCategories(work, stat, blacklist);
    GenRemoveAdjacent(work, paramType, adjacent);
    if (stat == kGenSpawnHorde && checkPerformance &&
        !KyLevelModifierUtils::IsHordeAllowed(perfA, perfB, KyHash::Compute(typeText)))
        return dynamic;
    const KyStringFixed<64> given(typeText);
    const Instance* match = nullptr;
    if (paramType == kLevelModifierParamFloat)
        out.paramValue.f = GenReadFloat(typeText);
    else if (paramType == kLevelModifierParamInt)
        out.paramValue.i = GenReadInt(typeText);
    else if (paramType == kLevelModifierParamString)
        out.paramText = given;
    // The first instance that covers the value and is not in use wins. One that is in use is
    // passed over, so a later instance with an overlapping range can still match.
    for (const Instance* instance : work)
    {
        bool matches = false;
        if (paramType == kLevelModifierParamFloat)
            matches = GenInRangeFloat(out.paramValue.f, instance->type);
        else if (paramType == kLevelModifierParamInt)
            matches = GenInRangeInt(out.paramValue.i, instance->type);
        else if (paramType == kLevelModifierParamString)
            matches = GenTextEquals(instance->typeText, given);
        if (matches && KyLevelModifierUtils::IsInstanceAllowed(paramType, *instance, inUse))
        {
            match = instance;
            break;
        }
    }
    // On a dynamic success without a match only the parameter text is set here; amount, icon and
    // priority stay as the caller passed them in.
    if (match == nullptr)
        return dynamic;
    GenFinish(out, *match, metadata, generator);
    return true;
}
}  // namespace

namespace KyLevelModifierUtils
{
// The result -1 stands for missing stores, an unknown stat or a stat without generation data.
// GenerateLevelModifier reads a negative nodeLimit as no limit, so callers should not take -1 as a
// count.
int32_t GetNodeLimit(uint32_t stat)
{
    const KyLevelModifierDataManager* metadata = GenMetadataStore();
    const KyLevelModifierChanceDataManager* chances = GenChanceStore();
    if (metadata == nullptr || chances == nullptr || metadata->FindLevelModifierMetadata(stat) == nullptr)
        return -1;
    const KyLevelModifierGenerationData* data = chances->FindGenerationData(stat);
    return data != nullptr ? data->nodeLimit : -1;
}

bool GetMinimapIcon(uint32_t index, KyStringFixed<64>& first, KyStringFixed<64>& second)
{
    const KyLevelModifierDataManager* metadata = GenMetadataStore();
    return metadata != nullptr && metadata->GetMinimapIcon(index, first, second);
}

bool FindMinimapIcon(const KyStringFixed<64>& first, const KyStringFixed<64>& second, uint8_t& index)
{
    const KyLevelModifierDataManager* metadata = GenMetadataStore();
    int32_t found = -1;
    // The store reports an int32_t, so it goes through a local first; index is written only on
    // success and otherwise keeps the caller's value.
    if (metadata == nullptr || !metadata->FindMinimapIcon(first, second, found))
        return false;
    index = uint8_t(found);
    return true;
}

// Both ends can be drawn and may come in either order. For 5 and 2, low is 2 and n is 4, so a draw
// of 10 leaves remainder 2 and gives 4.
int32_t RandomIntInRange(int32_t a, int32_t b, Generator& generator)
{
    const int32_t low = std::min(a, b);
    const int32_t high = std::max(a, b);
    // Unsigned arithmetic, because high - low can exceed int32_t, for example from -2000000000 to
    // 2000000000. Equal bounds give 1. The full 32-bit span wraps to 0 and also returns low, which
    // keeps the modulo below from dividing by zero.
    const uint32_t n = uint32_t(high) - uint32_t(low) + 1u;
    if (n <= 1u)
        return low;
    return int32_t(uint32_t(low) + generator.Draw() % n);
}

// The ends are not sorted, since interpolation works in both directions: from 10 to 20 a draw of
// 0.25 gives 12.5, and from 20 to 10 it gives 17.5.
float RandomFloatInRange(float first, float second, Generator& generator)
{
    const float u = std::clamp(generator.RandUnit(), 0.0f, 1.0f);
    return first + (second - first) * u;
}

// Numbers are compared by range, not by single value: with 3 in use an instance covering 1 to 5 is
// refused as a whole. Strings must be equal. An empty list of values allows every instance.
bool IsInstanceAllowed(int32_t paramType, const KyLevelModifierChanceInstance& instance, const TextList& values)
{
    for (const KyStringFixed<64>& value : values)
    {
        if (paramType == kLevelModifierParamFloat && GenInRangeFloat(GenReadFloat(value.CStr()), instance.type))
            return false;
        if (paramType == kLevelModifierParamInt && GenInRangeInt(GenReadInt(value.CStr()), instance.type))
            return false;
        if (paramType == kLevelModifierParamString && GenTextEquals(instance.typeText, value))
            return false;
    }
    return true;
}

// Returns the first list with an instance whose text equals the given one, whatever the parameter
// type. The pointer leads into data and lives no longer than it.
const KyLevelModifierChanceList* FindListForType(const KyLevelModifierGenerationData& data, const char* typeText)
{
    const KyStringFixed<64> given(typeText);
    for (const KyLevelModifierChanceList& list : data.lists)
        for (const KyLevelModifierChanceInstance& instance : list.instances)
            if (GenTextEquals(instance.typeText, given))
                return &list;
    return nullptr;
}

// The two performance values are added and must reach what the rule requires: 30 and 20 satisfy
// 50. An unknown rule is refused, unlike in the category filter, where it stays.
bool IsHordeAllowed(uint32_t performanceA, uint32_t performanceB, uint32_t ruleNameHash)
{
    const KyAiSpawnRule* rule = GenFindRule(ruleNameHash);
    return rule != nullptr && uint32_t(performanceA + performanceB) >= rule->performancerequired;
}

// A rule belongs to a category through its own entry or through any one of its instances, so a
// single listed enemy type is enough to exclude a mixed horde.
bool IsSpawnRuleInCategories(const std::vector<uint32_t>& categories, uint32_t ruleNameHash)
{
    const KyAiSpawnRule* rule = GenFindRule(ruleNameHash);
    if (rule == nullptr)
        return false;
    auto listed = [&](const KyStringFixed<64>& name) {
        return name.Length() > 0 &&
               std::find(categories.begin(), categories.end(), KyHash::Compute(name.CStr())) != categories.end();
    };
    if (listed(rule->category))
        return true;
    for (const KyAiSpawnRuleInstance& instance : rule->instances)
        if (listed(instance.category))
            return true;
    return false;
}
}  // namespace KyLevelModifierUtils

// Picks a chance list, copies its instances to a working list, filters that and then either fits
// the caller's text or draws by weight. After a false return out may be partly written, since the
// stat id and a given parameter are stored before the last checks; use it only after true.
bool KyLevelModifier::GenerateLevelModifier(KyLevelModifier& out, Generator& generator,
                                            const std::vector<uint32_t>& blacklist, uint32_t stat,
                                            const char* typeText, uint32_t listKey, int32_t currentCount,
                                            const TextList& inUse, const TextList& adjacent, bool checkPerformance,
                                            uint32_t performanceA, uint32_t performanceB)
{
    const KyLevelModifierDataManager* metadataStore = GenMetadataStore();
    const KyLevelModifierChanceDataManager* chances = GenChanceStore();
    if (metadataStore == nullptr || chances == nullptr)
        return false;
    out.statId = stat;
    const KyLevelModifierMetadata* metadata = metadataStore->FindLevelModifierMetadata(stat);
    const KyLevelModifierGenerationData* data = chances->FindGenerationData(stat);
    if (metadata == nullptr || data == nullptr || data->lists.empty())
        return false;
    // currentCount is the number already placed, so a limit of 2 lets counts 0 and 1 through and
    // stops at 2. A limit of 0 blocks the stat, and a negative one never does.
    if (data->nodeLimit >= 0 && currentCount >= data->nodeLimit)
        return false;
    // Null and "" both ask for a random draw.
    const bool given = typeText != nullptr && typeText[0] != '\0';
    // The first list is the default and also stays chosen when listKey matches none. A key takes
    // precedence over the search by text.
    const KyLevelModifierChanceList* list = &data->lists.front();
    if (listKey != KyHash::kInvalid)
    {
        for (const KyLevelModifierChanceList& candidate : data->lists)
            if (candidate.nameHash == listKey)
            {
                list = &candidate;
                break;
            }
    }
    else if (given)
    {
        // With no key, a text found in no list ends here. A dynamic name that the data doesn't
        // list therefore needs a valid listKey to reach GenTake.
        list = KyLevelModifierUtils::FindListForType(*data, typeText);
        if (list == nullptr)
            return false;
    }
    // One working list per thread, reused: generation allocates nothing once it has grown.
    thread_local InstanceList work;
    // The vector still holds pointers from the thread's previous call, perhaps for another stat,
    // so it must be emptied before use. The new pointers lead into list->instances and are used
    // only within this call.
    work.clear();
    for (const Instance& instance : list->instances)
        work.push_back(&instance);
    if (given)
        return GenTake(out, work, *metadata, stat, typeText, blacklist, inUse, adjacent, checkPerformance,
                       performanceA, performanceB, generator);

    // Hordes beyond the available performance leave the list before the draw, so their weight
    // doesn't count towards the totals below.
    if (checkPerformance && stat == kGenSpawnHorde)
    {
        work.clear();
        for (const Instance& instance : list->instances)
            if (KyLevelModifierUtils::IsHordeAllowed(performanceA, performanceB,
                                                     KyHash::Compute(instance.typeText.CStr())))
                work.push_back(&instance);
    }
    // The order matters: GenRemoveAdjacent acts only on more than two instances, and it has to
    // count those the blacklist left over.
    GenFilterCategories(work, stat, blacklist);
    GenRemoveAdjacent(work, metadata->paramType, adjacent);
    const Instance* chosen = GenChooseInstance(metadata->paramType, work, inUse, generator);
    if (chosen == nullptr)
        return false;
    // Sums the whole working list, including instances the draw skipped because they are in use.
    float totalWeight = 0.0f;
    for (const Instance* instance : work)
        totalWeight += instance->weight;
    // A zero weight is chosen only when no usable candidate weighs more. If a weighted instance is
    // merely in use, the draw fails instead of falling back: with weight 5 in use and weight 0
    // free, the total is 5 and the result is false.
    if (chosen->weight == 0.0f && totalWeight > 0.0f)
        return false;
    // The parameter is drawn before the amount that GenFinish draws. Swapping the two would give
    // other modifiers for the same generator state.
    GenDrawValue(metadata->paramType, chosen->type, chosen->typeText, out.paramValue, out.paramText, generator);
    GenFinish(out, *chosen, *metadata, generator);
    return true;
}

// Repeats GenerateLevelModifier until the result differs from the existing modifiers or the
// attempts run out. Each attempt advances the generator by the draws it makes.
bool KyLevelModifier::GenerateUniqueLevelModifier(KyLevelModifier& out, Generator& generator,
                                                  const std::vector<KyLevelModifier>& existing,
                                                  const std::vector<uint32_t>& blacklist, uint32_t stat,
                                                  const char* typeText, uint32_t listKey, int32_t currentCount,
                                                  const TextList& inUse, const TextList& adjacent,
                                                  bool checkPerformance, uint32_t performanceA, uint32_t performanceB)
{
    KyLevelModifier fresh;
    bool succeeded = false;
    bool duplicate = false;
    // Every possible result may already be present: the draws are bounded.
    for (int32_t attempt = 0; attempt < kMaxUniqueAttempts; ++attempt)
    {
        succeeded = GenerateLevelModifier(fresh, generator, blacklist, stat, typeText, listKey, currentCount, inUse,
                                          adjacent, checkPerformance, performanceA, performanceB);
        // Tested only after a success, because a failed attempt leaves no complete modifier to
        // compare.
        if (succeeded)
            duplicate = std::any_of(existing.begin(), existing.end(), [&](const KyLevelModifier& held) {
                return held.statId == stat && GenTextEquals(held.paramText, fresh.paramText);
            });
        // A failed first attempt ends the loop as well, since duplicate is still false: only
        // duplicates are worth another draw.
        if (!duplicate)
            break;
    }
    // Written in every case, even with a duplicate or a failed attempt, so the return value
    // decides whether out may be used.
    out = fresh;
    return succeeded && !duplicate;
}

namespace
{
bool GenValuesEqual(int32_t type, const KyLevelModifier::Value& a, const KyStringFixed<64>& aText,
                    const KyLevelModifier::Value& b, const KyStringFixed<64>& bText)
{
    // Exact comparison is enough for values that were copied or sent as raw bits. A value that
    // went through GetTypeText and back may differ in its last digits.
    if (type == kLevelModifierParamFloat)
        return a.f == b.f;
    if (type == kLevelModifierParamInt)
        return a.i == b.i;
    if (type == kLevelModifierParamString)
        return GenTextEquals(aText, bText);
    return false;
}

// Packs a value into the 32 bits of the record. Numbers keep their bit pattern, so 1.5f travels as
// 0x3FC00000 without rounding; strings travel as a registry id, or as 0 without a registry.
uint32_t GenValueWord(int32_t type, const KyLevelModifier::Value& value, const KyStringFixed<64>& text,
                      const KyGameSessionIdRegistry* registry)
{
    if (type == kLevelModifierParamString)
        return registry != nullptr ? registry->GetU8IdFromString(kGenTextCategory, text.CStr()) : 0u;
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// Counterpart of GenValueWord. The word carries no type, so the type passed in must be the one
// used for packing, or a float's bits would be read as a string id.
void GenReadWord(int32_t type, uint32_t word, const KyGameSessionIdRegistry* registry, KyLevelModifier::Value& value,
                 KyStringFixed<64>& text)
{
    if (type == kLevelModifierParamString)
    {
        const char* found = registry != nullptr ? registry->GetStringFromU8Id(kGenTextCategory, uint8_t(word))
                                                : nullptr;
        // An id the registry doesn't know gives an empty text, not a failure; FromNetRecord still
        // returns true then.
        text = found != nullptr ? found : "";
        return;
    }
    std::memcpy(&value, &word, sizeof(word));
}

void GenBroadcast(const KyLevelModifier& modifier, bool apply)
{
    KyEntityMessage message(kGenMsgApplyLevelModifier);
    message.SetArgument<const KyLevelModifier*>(&modifier);
    // The result slot is filled before sending and tells subscribers which way to go: true to
    // apply, false to remove. The argument is a pointer to the caller's modifier, which has to
    // stay alive during the send.
    message.SetResult<bool>(apply);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}
}  // namespace

// Different stats are settled without any design data. For equal stats the metadata says which
// member of each value is valid, so parameter and amount are compared by their types.
bool KyLevelModifier::IsSame(const KyLevelModifier& modifier, const KyLevelModifier& other)
{
    if (modifier.statId != other.statId)
        return false;
    const KyLevelModifierDataManager* store = GenMetadataStore();
    if (store == nullptr)
        return false;
    const KyLevelModifierMetadata* metadata = store->FindLevelModifierMetadata(modifier.statId);
    // With no metadata there are no types to compare by, so equal stats alone count as the same.
    if (metadata == nullptr)
        return true;
    return GenValuesEqual(metadata->paramType, modifier.paramValue, modifier.paramText, other.paramValue,
                          other.paramText) &&
           GenValuesEqual(metadata->amountType, modifier.amountValue, modifier.amountText, other.amountValue,
                          other.amountText);
}

// Turns the parameter into the text form that GenReadFloat and GenReadInt parse again. A float
// gets six decimals: 1.5 becomes "1.500000", and smaller differences are lost.
bool KyLevelModifier::GetTypeText(const KyLevelModifier& modifier, KyStringFixed<64>& out)
{
    out.Clear();
    const KyLevelModifierDataManager* store = GenMetadataStore();
    const KyLevelModifierMetadata* metadata =
        store != nullptr ? store->FindLevelModifierMetadata(modifier.statId) : nullptr;
    if (metadata == nullptr)
        return false;
    if (metadata->paramType == kLevelModifierParamFloat)
        out.Format("%f", double(modifier.paramValue.f));
    else if (metadata->paramType == kLevelModifierParamInt)
        out.Format("%d", modifier.paramValue.i);
    else if (metadata->paramType == kLevelModifierParamString)
        out = modifier.paramText;
    // False for an empty string parameter and for a type outside the three, so true means there is
    // text to use.
    return out.Length() > 0;
}

KyLevelModifierNetRecord KyLevelModifier::ToNetRecord(const KyLevelModifier& modifier,
                                                      const KyLevelModifierDataManager* metadataStore,
                                                      const KyGameSessionIdRegistry* registry)
{
    KyLevelModifierNetRecord record;
    record.stat = modifier.statId;
    if (registry != nullptr)
        record.nameId = registry->GetU8IdFromString(kGenNameCategory, modifier.instanceName.CStr());
    const KyLevelModifierMetadata* metadata =
        metadataStore != nullptr ? metadataStore->FindLevelModifierMetadata(modifier.statId) : nullptr;
    // Without metadata the value types are unknown. The record then carries the stat, the name id
    // if there is a registry, and the default values.
    if (metadata == nullptr)
        return record;
    record.typeValue = GenValueWord(metadata->paramType, modifier.paramValue, modifier.paramText, registry);
    record.amountValue = GenValueWord(metadata->amountType, modifier.amountValue, modifier.amountText, registry);
    return record;
}

// Rebuilds a modifier from its record. Sender and receiver need matching metadata and registry
// contents, because the record holds neither types nor strings.
bool KyLevelModifier::FromNetRecord(KyLevelModifier& modifier, const KyLevelModifierNetRecord& record,
                                    const KyLevelModifierDataManager* metadataStore,
                                    const KyGameSessionIdRegistry* registry)
{
    // Everything is reset first, so a reused modifier keeps no text or number from before when a
    // later step returns early or fills only one member.
    modifier.instanceName.Clear();
    modifier.paramText.Clear();
    modifier.amountText.Clear();
    modifier.priority = 0;
    modifier.paramValue.i = 0;
    modifier.amountValue.i = 0;
    modifier.statId = record.stat;
    // An invalid stat marks a record without a modifier, and this is the only case that returns
    // false.
    if (record.stat == KyHash::kInvalid)
        return false;
    const char* name = registry != nullptr ? registry->GetStringFromU8Id(kGenNameCategory, uint8_t(record.nameId))
                                           : nullptr;
    modifier.instanceName = name != nullptr ? name : "";
    const KyLevelModifierMetadata* metadata =
        metadataStore != nullptr ? metadataStore->FindLevelModifierMetadata(record.stat) : nullptr;
    // The stat is valid but its types are unknown here, so the modifier is accepted with its name
    // and with values of zero.
    if (metadata == nullptr)
        return true;
    GenReadWord(metadata->paramType, record.typeValue, registry, modifier.paramValue, modifier.paramText);
    GenReadWord(metadata->amountType, record.amountValue, registry, modifier.amountValue, modifier.amountText);
    return true;
}

// Both directions use the same message and differ only in the flag, so a subscriber to
// "ApplyLevelModifier" has to read the flag before it acts.
void KyLevelModifier::SendApply(const KyLevelModifier& modifier) { GenBroadcast(modifier, true); }
void KyLevelModifier::SendRemove(const KyLevelModifier& modifier) { GenBroadcast(modifier, false); }
