#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

struct KyLevelModifierChanceInstance;
struct KyLevelModifierChanceList;
struct KyLevelModifierGenerationData;
template <class T>
class KyRandNumGenerator;
struct KyRandomSeed;

// The pieces of level-modifier generation that the world map and the level
// playlists also use, over the installed design data's stores.
namespace KyLevelModifierUtils
{
using Generator = KyRandNumGenerator<KyRandomSeed>;
using TextList = std::vector<KyStringFixed<64>>;

// The stat's node limit; -1 when the design data, its stores or the stat's entries are missing.
int32_t GetNodeLimit(uint32_t stat);
bool GetMinimapIcon(uint32_t index, KyStringFixed<64>& first, KyStringFixed<64>& second);
bool FindMinimapIcon(const KyStringFixed<64>& first, const KyStringFixed<64>& second, uint8_t& index);

// low + draw mod (high - low + 1) over the sorted pair; low without a draw for one value.
int32_t RandomIntInRange(int32_t a, int32_t b, Generator& generator);
// first + (second - first) x unit draw; the pair is not sorted.
float RandomFloatInRange(float first, float second, Generator& generator);
// False when a value of the list falls in the instance's type range (numbers)
// or equals its type text (strings); an empty list allows everything.
bool IsInstanceAllowed(int32_t paramType, const KyLevelModifierChanceInstance& instance, const TextList& values);
// The first list holding an instance whose type text is the text; null when none does.
const KyLevelModifierChanceList* FindListForType(const KyLevelModifierGenerationData& data, const char* typeText);
// Whether performance a + b reaches the named spawn rule's requirement.
bool IsHordeAllowed(uint32_t performanceA, uint32_t performanceB, uint32_t ruleNameHash);
// Whether the named spawn rule uses one of the categories.
bool IsSpawnRuleInCategories(const std::vector<uint32_t>& categories, uint32_t ruleNameHash);
}  // namespace KyLevelModifierUtils
