#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// Loot helpers shared by the profile and the loot code.
// Only the tier and relic names that the stored inventories use are here yet;
// sell values, random items and reward choices come with the loot utilities.
namespace KyLootUtils
{
// The hash of the name when the loot data has such a tier, else the first
// tier's id; the invalid hash without loot data or tiers.
uint32_t GetTierIdByName(const char* name);
// The id name of the tier; empty when no tier has that id.
KyStringFixed<64> GetTierName(uint32_t tierId);
// The name of the relic in the relic library; empty when it has none.
KyStringFixed<64> GetRelicName(uint32_t relicId);
}  // namespace KyLootUtils
