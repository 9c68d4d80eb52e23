#pragma once

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;
class KyStatModifierDataManager;
struct KyStatModifierTunableVar;
struct KyStatModifierMetadata;

// Reads "design\global\modifiers.xml": the stat modifiers' tunable variables
// and the metadata of every stat.
namespace KyStatModifierDataSerializer
{
constexpr const char* kVerificationKey = "statmodifierdata";

void LoadModifierData(const char* fileName, KyResourceManager* resources, KyStatModifierDataManager* manager);
bool ParseModifierData(const tinyxml2::XMLElement* section, KyStatModifierDataManager* manager);
}

namespace KySerialize
{
// "name" is required; "value" 0 unless given.
bool FromXML(const tinyxml2::XMLElement* element, KyStatModifierTunableVar& var);
// "stat" is required; every other child overwrites its default.
bool FromXML(const tinyxml2::XMLElement* element, KyStatModifierMetadata& metadata);
}
