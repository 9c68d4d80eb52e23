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
struct KyLevelModifier
{
    union Value
    {
        float f;
        int32_t i;
    };

    uint32_t statId = 0xFFFFFFFFu;
    KyStringFixed<64> paramText;
    KyStringFixed<64> amountText;
    Value paramValue{0.0f};
    Value amountValue{0.0f};
};
