#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyValueRange.h"

// "modifiers" 0: applies its stat modifiers for a while; "levelshop" 1: stands
// for a level shop; -1 anything else.
enum KyPowerupType : int32_t
{
    kPowerupTypeInvalid = -1,
    kPowerupTypeModifiers = 0,
    kPowerupTypeLevelShop = 1,
};

// One item a level shop can offer, with its cost range and draw weight.
struct KyLevelShopItemData
{
    int32_t itemType = -1;
    KyValueRange<uint32_t> cost;
    uint32_t weight = 1;
};

// A pickup that changes a player for a while, or stands for a level shop.
struct KyPowerupData
{
    int32_t type = kPowerupTypeInvalid;
    uint32_t id = 0xFFFFFFFFu;
    uint32_t frame = 0;
    float lifetime = 0.0f;
    KyStringFixed<64> display;
    KyStringFixed<64> pickupsound;
    KyStringFixed<64> graphic;
    KyStringFixed<64> particle;
    std::vector<KyStatModifier> modifiers;
    std::vector<KyLevelShopItemData> levelShopItems;
};

// The power-ups sorted by id hash. Filled at start-up; read-only afterwards. No lock.
class KyPowerupDataManager
{
public:
    // Destroys every power-up and makes room for count.
    void ResetPowerups(uint32_t count);
    void Clear() { ResetPowerups(0); }
    // Refuses (false, logged with its display text) a second power-up with the same id.
    bool AddPowerupData(const KyPowerupData& powerup);
    // Binary search; null when no power-up has the id.
    const KyPowerupData* FindPowerupData(uint32_t id) const;
    const std::vector<KyPowerupData>& GetPowerups() const { return m_powerups; }

    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    std::vector<KyPowerupData> m_powerups;
    uint8_t m_loading = 1;
};
