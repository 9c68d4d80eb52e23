#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyPowerupDataManager.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\global\powerups.xml" into the power-up data manager, which it
// empties first.
namespace KyPowerupDataSerializer
{
constexpr const char* kVerificationKey = "powerupdata";

// False on every path; the loader ignores it.
bool LoadPowerupData(const char* fileName, KyResourceManager* resources, KyPowerupDataManager* manager);
// False only without a manager.
bool ParsePowerups(const tinyxml2::XMLElement* section, KyPowerupDataManager* manager);
// "modifiers" 0, "levelshop" 1 (exact); anything else -1.
int32_t ParsePowerupType(const char* text);
}  // namespace KyPowerupDataSerializer

namespace KySerialize
{
// Component XML: an "id" the library holds copies that power-up first; the
// children present then override its fields. Always true.
bool FromXML(const tinyxml2::XMLElement* element, KyPowerupData& powerup);
// Refills the items from the list's children, each keeping its slot.
bool FromXML(const tinyxml2::XMLElement* list, const char* itemName, std::vector<KyLevelShopItemData>& items);
}  // namespace KySerialize
