#pragma once

#include <vector>

#include "game/data/KyLevelModifierChanceDataManager.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\global\level_modifier_chances.xml" into the chance data
// manager. Needs the level modifier metadata of the installed design data:
// an entry or instance whose modifier has no metadata is left out.
namespace KyLevelModifierChanceDataSerializer
{
constexpr const char* kVerificationKey = "levelmodifierchancedata";

void LoadLevelModifierChanceData(const char* fileName, KyResourceManager* resources,
                                 KyLevelModifierChanceDataManager* manager);
void ParseInstanceData(const tinyxml2::XMLElement* section, KyLevelModifierChanceDataManager* manager);
}  // namespace KyLevelModifierChanceDataSerializer

namespace KySerialize
{
// The list readers: the children of the item name are read in document
// order and those that read are kept; false when there were items and none read.
bool FromXML(const tinyxml2::XMLElement* list, const char* itemName,
             std::vector<KyLevelModifierGenerationData>& entries);
bool FromXML(const tinyxml2::XMLElement* list, const char* itemName, std::vector<KyLevelModifierChanceList>& lists);
bool FromXML(const tinyxml2::XMLElement* list, const char* itemName,
             std::vector<KyLevelModifierChanceInstance>& instances);
// One instance, its values read by the types of the modifier named by the
// "referencename" four levels up; false without that modifier's metadata.
bool FromXML(const tinyxml2::XMLElement* element, KyLevelModifierChanceInstance& instance);
}  // namespace KySerialize
