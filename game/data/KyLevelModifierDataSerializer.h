#pragma once

#include <cstdint>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class KyLevelModifierDataManager;
class KyResourceManager;
struct KyLevelModifierMetadata;
struct KyLevelModifierMinimapIcon;

// Reads "design\global\level_modifiers.xml": the metadata of every level
// modifier and the minimap icons. Read before the readers that check level
// modifiers against the metadata.
namespace KyLevelModifierDataSerializer
{
constexpr const char* kVerificationKey = "levelmodifierdata";

void LoadLevelModifierData(const char* fileName, KyResourceManager* resources, KyLevelModifierDataManager* manager);
bool ParseLevelModifierData(const tinyxml2::XMLElement* section, KyLevelModifierDataManager* manager);
// "float" 0, "int" 1, "string" 2 (exact), -1 otherwise.
int32_t ParamTypeFromString(const char* text);
}

namespace KySerialize
{
// "stat" is required; the other children overwrite their defaults.
bool FromXML(const tinyxml2::XMLElement* element, KyLevelModifierMetadata& metadata);
// Refills the list from the list element's entries that read.
bool FromXML(const tinyxml2::XMLElement* list, const char* entryName, std::vector<KyLevelModifierMinimapIcon>& icons);
}
