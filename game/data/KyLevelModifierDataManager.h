#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// The value type of a level modifier's "type" and amount: "float" 0, "int" 1,
// "string" 2, -1 anything else.
enum KyLevelModifierParamType : int32_t
{
    kLevelModifierParamInvalid = -1,
    kLevelModifierParamFloat = 0,
    kLevelModifierParamInt = 1,
    kLevelModifierParamString = 2,
};

// What the game knows about one level modifier.
struct KyLevelModifierMetadata
{
    uint32_t statHash = 0xFFFFFFFFu;
    KyStringFixed<64> statName;
    KyStringFixed<64> icon;
    int32_t paramType = kLevelModifierParamFloat;
    int32_t amountType = kLevelModifierParamFloat;
    int32_t iconPriority = 0;
    // The instance name is made at run time.
    bool dynamicInstanceName = false;
};

struct KyLevelModifierMinimapIcon
{
    KyStringFixed<64> main;
    KyStringFixed<64> sub;
};

// The level modifier metadata, sorted by stat hash, and the minimap icons.
// Filled at start-up on the loader thread; read-only afterwards. No lock.
class KyLevelModifierDataManager
{
public:
    // Refuses (false, logged) a second entry of a stat; an entry with a
    // dynamic instance name whose param type is not string is added after a message.
    bool AddLevelModifierMetadata(const KyLevelModifierMetadata& metadata);
    // Binary search by stat hash; null when unknown.
    const KyLevelModifierMetadata* FindLevelModifierMetadata(uint32_t statHash) const;
    uint32_t GetMetadataCount() const { return static_cast<uint32_t>(m_metadata.size()); }
    // In stat hash order; null past the end.
    const KyLevelModifierMetadata* GetMetadataAt(uint32_t index) const
    {
        return index < m_metadata.size() ? &m_metadata[index] : nullptr;
    }

    // Replaces the icons with a copy of the list, in its order.
    void SetMinimapIcons(const std::vector<KyLevelModifierMinimapIcon>& icons);
    // False when the index is past the end.
    bool GetMinimapIcon(uint32_t index, KyStringFixed<64>& main, KyStringFixed<64>& sub) const;
    // The first icon whose main equals main and whose sub is empty or equals sub.
    bool FindMinimapIcon(const KyStringFixed<64>& main, const KyStringFixed<64>& sub, int32_t& index) const;

    const std::vector<KyLevelModifierMetadata>& GetMetadata() const { return m_metadata; }
    const std::vector<KyLevelModifierMinimapIcon>& GetMinimapIcons() const { return m_minimapIcons; }

    // Set from construction until the start-up loader has committed the data.
    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    std::vector<KyLevelModifierMetadata> m_metadata;
    std::vector<KyLevelModifierMinimapIcon> m_minimapIcons;
    uint8_t m_loading = 1;
};

// One level modifier a mission's level carries: a stat with a parameter and an
// amount, each a float, an integer or a text as the stat's metadata says.
// The instance name and priority say which generation instance it came from
// (or the metadata's defaults). Generation, comparison and the network form
// live in game/objective/KyLevelModifierGeneration.cpp.
struct KyLevelModifierNetRecord;
class KyGameSessionIdRegistry;
template <class T>
class KyRandNumGenerator;
struct KyRandomSeed;

struct KyLevelModifier
{
    union Value
    {
        float f;
        int32_t i;
    };
    using Generator = KyRandNumGenerator<KyRandomSeed>;
    using TextList = std::vector<KyStringFixed<64>>;

    uint32_t statId = 0xFFFFFFFFu;
    KyStringFixed<64> paramText;
    KyStringFixed<64> amountText;
    Value paramValue{0.0f};
    Value amountValue{0.0f};
    KyStringFixed<64> instanceName;
    int32_t priority = 0;

    // Draws a modifier of the stat from the design data's generation data
    // (the type value given as text, or drawn when typeText is empty). False
    // when the data is missing, the node limit is reached or nothing may be
    // chosen; out is then unusable.
    static bool GenerateLevelModifier(KyLevelModifier& out, Generator& generator,
                                      const std::vector<uint32_t>& blacklistedCategories, uint32_t stat,
                                      const char* typeText, uint32_t listKey, int32_t currentCount,
                                      const TextList& inUse, const TextList& adjacent, bool checkPerformance,
                                      uint32_t performanceA, uint32_t performanceB);
    // The same, drawing again while the result's stat and type text equal one
    // of the existing modifiers'; gives up after kMaxUniqueAttempts draws.
    static constexpr int32_t kMaxUniqueAttempts = 64;
    static bool GenerateUniqueLevelModifier(KyLevelModifier& out, Generator& generator,
                                            const std::vector<KyLevelModifier>& existing,
                                            const std::vector<uint32_t>& blacklistedCategories, uint32_t stat,
                                            const char* typeText, uint32_t listKey, int32_t currentCount,
                                            const TextList& inUse, const TextList& adjacent, bool checkPerformance,
                                            uint32_t performanceA, uint32_t performanceB);
    // Same stat, type and amount by the stat's metadata; name and priority are not compared.
    static bool IsSame(const KyLevelModifier& modifier, const KyLevelModifier& other);
    static bool GetTypeText(const KyLevelModifier& modifier, KyStringFixed<64>& out);
    static KyLevelModifierNetRecord ToNetRecord(const KyLevelModifier& modifier,
                                                const KyLevelModifierDataManager* metadata,
                                                const KyGameSessionIdRegistry* registry);
    static bool FromNetRecord(KyLevelModifier& modifier, const KyLevelModifierNetRecord& record,
                              const KyLevelModifierDataManager* metadata, const KyGameSessionIdRegistry* registry);
    // "ApplyLevelModifier" to every subscriber, with true to apply and false to remove.
    static void SendApply(const KyLevelModifier& modifier);
    static void SendRemove(const KyLevelModifier& modifier);
};

// The compact form network messages carry: stat, instance name id (category
// 10), type and amount as numbers or text ids (category 11).
struct KyLevelModifierNetRecord
{
    uint32_t stat = 0xFFFFFFFFu;
    uint32_t nameId = 0;
    uint32_t typeValue = 0;
    uint32_t amountValue = 0;
};
