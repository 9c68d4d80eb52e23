#include "game/level/KyLevelXMLUtils.h"

#include <tinyxml2.h>

#include "game/level/KyLevelPrefabEntity.h"

namespace KyLevelXMLUtils
{
bool CreatePrefabEntitiesFromXML(const tinyxml2::XMLElement* entities, const tInstance&) { return entities != nullptr; }
bool CreateInstanceEntitiesFromXML(const tInstance&) { return false; }
bool CreateEntityFromXML(const tinyxml2::XMLElement*, const tInstance&) { return false; }
bool ApplyEntityProperties(const tinyxml2::XMLElement*, KyLevelPrefabEntity&) { return true; }
bool WriteEntityProperties(const KyLevelPrefabEntity&, tinyxml2::XMLElement*) { return false; }
}  // namespace KyLevelXMLUtils
