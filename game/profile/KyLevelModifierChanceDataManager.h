#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "game/profile/KyLevelModifierDataManager.h"

// One weighted way a level modifier can be generated. The ranges hold floats
// or integers, and the texts are set, as the modifier's metadata types say.
struct KyLevelModifierChanceInstance
{
    float weight = 0.0f;
    bool noAdjacent = false;
    KyStringFixed<64> icon;
    int32_t iconPriority = 0;
    KyStringFixed<64> metricsKey;
    KyStringFixed<64> typeText;
    KyStringFixed<64> amountText;
    KyFromToRange<KyLevelModifier::Value> amount;
    KyFromToRange<KyLevelModifier::Value> type;
};

// A named list of weighted instances.
struct KyLevelModifierChanceList
{
    uint32_t nameHash = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    std::vector<KyLevelModifierChanceInstance> instances;
};

// How one level modifier may be generated for a level.
struct KyLevelModifierGenerationData
{
    uint32_t idHash = 0xFFFFFFFFu;
    int32_t nodeLimit = -1;
    KyStringFixed<64> referenceName;
    std::vector<KyLevelModifierChanceList> lists;
};

// The generation data of the level modifiers, one entry per modifier. Filled
// at start-up on the loader thread; read-only afterwards. No lock.
class KyLevelModifierChanceDataManager
{
public:
    // Refuses (false, logged) a second entry with the same id hash.
    bool AddLevelModifierGenerationData(const KyLevelModifierGenerationData& data);
    // Null when no entry has the id hash.
    const KyLevelModifierGenerationData* FindLevelModifierGenerationData(uint32_t idHash) const;
    const std::vector<KyLevelModifierGenerationData>& GetGenerationData() const { return m_data; }

private:
    std::vector<KyLevelModifierGenerationData> m_data;
};
