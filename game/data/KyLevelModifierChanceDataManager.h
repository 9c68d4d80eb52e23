#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "game/data/KyLevelModifierDataManager.h"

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

class KyGameSessionIdRegistry;

// The generation data of the level modifiers, one entry per modifier, sorted
// by modifier id. Filled at start-up on the loader thread; read-only
// afterwards. No lock.
class KyLevelModifierChanceDataManager
{
public:
    static constexpr int32_t kIconIdCategory = 10;
    static constexpr int32_t kInstanceTextIdCategory = 11;

    // The next free one-byte ids of the icon and instance text categories.
    struct RegisteredIds
    {
        uint8_t icons = 1;
        uint8_t texts = 1;
    };

    // Refuses (false, logged) a second entry with the same id hash.
    bool AddLevelModifierGenerationData(const KyLevelModifierGenerationData& data);
    // Binary search; null when no entry has the id hash.
    const KyLevelModifierGenerationData* FindGenerationData(uint32_t idHash) const;
    // In the entry of the id, the first instance (lists in order, instances
    // in order) whose type text equals name; null when there is none.
    const KyLevelModifierChanceInstance* FindInstance(uint32_t idHash, const KyStringFixed<64>& name) const;
    const std::vector<KyLevelModifierGenerationData>& GetGenerationData() const { return m_data; }

    // Logs every entry whose modifier has no level modifier metadata; keeps them all.
    void Validate(const KyLevelModifierDataManager& levelModifiers) const;
    // Gives the metadata icons, then the instance icons, one-byte ids in
    // category 10 and the instance type and amount texts ids in category 11,
    // skipping texts already registered; answers the next free ids of both
    // (1 and 1 when either argument is null).
    RegisteredIds RegisterSessionIds(const KyLevelModifierDataManager* levelModifiers,
                                     KyGameSessionIdRegistry* registry) const;

    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    std::vector<KyLevelModifierGenerationData> m_data;
    uint8_t m_loading = 1;
};
