#pragma once

#include "game/data/KyMissionObjectiveDataManager.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\global\missionobjectives.xml" into the mission objective data
// manager, which it empties first (a failed load leaves it empty).
namespace KyMissionObjectiveDataReader
{
constexpr const char* kVerificationKey = "missionobjective";

// False when the file fails or none of its templates reads.
bool Load(const char* fileName, KyResourceManager* resources, KyMissionObjectiveDataManager* manager);
}  // namespace KyMissionObjectiveDataReader

namespace KySerialize
{
// False without an id, or when requirements are listed and none reads.
bool FromXML(const tinyxml2::XMLElement* element, KyMissionObjectiveTemplate& objective);
// False without a stat, or with a target lacking one of its four numbers.
bool FromXML(const tinyxml2::XMLElement* element, KyMissionObjectiveRequirement& requirement);
}  // namespace KySerialize
