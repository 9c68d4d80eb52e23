#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class KyEntity;
class KyLevelPrefabEntity;
struct KyLevelEntityOverride;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// Creates the entities of one prefab instance from the prefab's entity XML
// merged with the instance's override XML. Base and override are matched by
// "serial" attributes (entities, components within an entity, collection
// items within a property); the override wins where it says something, the
// base stays where it says nothing; negative override serials add. Ill-formed
// XML is logged and copied from the base or skipped, never fatal.
namespace KyLevelXMLUtils
{
// Where and as what the entities of one prefab instance are made.
struct tInstance
{
    KyEntity* parent = nullptr;
    const char* prefabId = "";
    uint32_t instanceIndex = 0;
    const KyLevelEntityOverride* entityOverride = nullptr;
    Math::KyVector2 position;
    Math::KyVector2 scale{1.0f, 1.0f};
    float rotation = 0.0f;
    int32_t z = 0;
};

// One KyLevelPrefabEntity per "entity" child, in order (failures logged and
// skipped). False only without the element.
bool CreatePrefabEntitiesFromXML(const tinyxml2::XMLElement* entities, const tInstance& instance);
// The override's own entities (negative serials). False without a parent, an
// override or its "entities".
bool CreateInstanceEntitiesFromXML(const tInstance& instance);
bool CreateEntityFromXML(const tinyxml2::XMLElement* entity, const tInstance& instance);

// "entityproperties": "zoffset", "ignoretint", "levelentityname".
bool ApplyEntityProperties(const tinyxml2::XMLElement* entity, KyLevelPrefabEntity& prefabEntity);
bool WriteEntityProperties(const KyLevelPrefabEntity& prefabEntity, tinyxml2::XMLElement* entity);
}  // namespace KyLevelXMLUtils

namespace KyLevelXMLUtilsDefs
{
// The merged "entity" element, appended to the output document; null when an
// input is missing or the serials differ.
tinyxml2::XMLElement* MergeEntity(const tinyxml2::XMLElement* base, const tinyxml2::XMLElement* override,
                                  tinyxml2::XMLDocument& output, const char* overrideName);
bool MergeProperties(const tinyxml2::XMLElement* base, const tinyxml2::XMLElement* override,
                     tinyxml2::XMLElement* output, const char* overrideName, uint32_t entitySerial);
bool MergeProperty(const tinyxml2::XMLElement* base, const tinyxml2::XMLElement* override,
                   tinyxml2::XMLElement* output, const char* overrideName, uint32_t entitySerial);
bool MergeCollectionProperty(const tinyxml2::XMLElement* base, const tinyxml2::XMLElement* override,
                             tinyxml2::XMLElement* output, const char* overrideName, uint32_t entitySerial);
void MergeChildren(const tinyxml2::XMLElement* base, const tinyxml2::XMLElement* override,
                   tinyxml2::XMLElement* output);
// The first child (any name) whose "serial" attribute equals serial.
const tinyxml2::XMLElement* FindChildBySerial(const tinyxml2::XMLElement* element, int32_t serial);
}  // namespace KyLevelXMLUtilsDefs
