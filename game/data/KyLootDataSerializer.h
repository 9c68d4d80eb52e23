#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}
class KyLootDataManager;
class KyResourceManager;
struct KyModifierGenerationData;
struct KyModifierGenerationRange;

// Reads "design\global\loot.xml" into the loot data manager: the loot
// settings, rarity tiers, loot categories, modifier generation data and
// currency data.
namespace KyLootDataSerializer
{
constexpr const char* kVerificationKey = "lootdata";

// True when the "loot" section was found and read, whatever its entries held.
bool LoadLootData(const char* fileName, KyResourceManager* resources, KyLootDataManager* manager);
bool ParseLootSettings(const tinyxml2::XMLElement* loot, KyLootDataManager* manager);
bool ParseTiers(const tinyxml2::XMLElement* loot, KyLootDataManager* manager);
bool ParseTier(const tinyxml2::XMLElement* tier, KyLootDataManager* manager);
bool ParseLootItemCategories(const tinyxml2::XMLElement* loot, KyLootDataManager* manager);
bool ParseLootItemCategory(const tinyxml2::XMLElement* category, KyLootDataManager* manager);
bool ParseModifierGenerationDataList(const tinyxml2::XMLElement* loot, KyLootDataManager* manager);
bool ParseLootCurrency(const tinyxml2::XMLElement* loot, KyLootDataManager* manager);
bool ParseLootCurrencyItemCategory(const tinyxml2::XMLElement* category, KyLootDataManager* manager);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyModifierGenerationData& data);
// One item type's ranges of a generation entry.
bool FillRange(KyModifierGenerationRange& range, const tinyxml2::XMLElement* element, int32_t itemType);
}
