/*
 * Builds the entities of a prefab instance from XML, first merging the prefab's data with the
 * instance's override. CreateEntityFromXML drives the work for one entity: it skips deleted ones,
 * lets MergeEntity write a merged element into a temporary document, and then configures a new
 * KyLevelPrefabEntity from it. The merge descends from entity to component to property to
 * collection item, each level copying nodes into the output and leaving both inputs untouched.
 * Serials tie the two sides together: 0 means none, a positive one must exist in the prefab, and a
 * negative one marks something the instance adds itself.
 */
#include "game/level/KyLevelXMLUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyXMLUtils.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "game/level/KyLevelPrefabEntity.h"

using tinyxml2::XMLElement;

namespace
{
constexpr const char* kMergeEntityFunction = "KyLevelXMLUtilsDefs::MergeEntity";
constexpr const char* kMergeCollectionFunction = "KyLevelXMLUtilsDefs::MergeCollectionProperty";

// A null element, a missing attribute, a value that isn't an integer and a literal 0 all give 0,
// so callers can treat 0 as having no usable serial.
int32_t LevelXmlSerial(const XMLElement* element)
{
    int value = 0;
    if (element == nullptr || element->QueryIntAttribute("serial", &value) != tinyxml2::XML_SUCCESS)
        return 0;
    return value;
}

// Appends a deep copy of the element as the last child of parent.
void LevelXmlCopy(const XMLElement* element, XMLElement* parent)
{
    KyXMLUtils::CopyNodeDeep(element, parent);
}

// A new element of that name appended to parent, carrying the attributes of
// source that have a name.
XMLElement* LevelXmlAppendWithAttributes(const char* name, const XMLElement* source, XMLElement* parent)
{
    // The element is made by the parent's own document because tinyxml2 nodes belong to the
    // document that created them and can't be inserted into another one.
    XMLElement* element = parent->GetDocument()->NewElement(name);
    for (const tinyxml2::XMLAttribute* attribute = source != nullptr ? source->FirstAttribute() : nullptr;
         attribute != nullptr; attribute = attribute->Next())
        if (attribute->Name()[0] != '\0')
            element->SetAttribute(attribute->Name(), attribute->Value());
    parent->InsertEndChild(element);
    return element;
}

// The serials of a comma-separated text, each read as an unsigned decimal number.
void LevelXmlParseSerials(const char* text, std::vector<uint32_t>& serials)
{
    // Empty pieces are dropped, so "12,,15" gives 12 and 15, and null text gives nothing. A
    // negative number wraps: "-5" becomes 4294967291.
    while (text != nullptr && *text != '\0')
    {
        const char* end = std::strchr(text, ',');
        std::string piece = end != nullptr ? std::string(text, end) : std::string(text);
        if (!piece.empty())
            serials.push_back(uint32_t(std::strtoul(piece.c_str(), nullptr, 10)));
        text = end != nullptr ? end + 1 : nullptr;
    }
}

bool LevelXmlContains(const std::vector<uint32_t>& serials, int32_t serial)
{
    // The comparison is made unsigned to match how the list was parsed: serial -5 casts to
    // 4294967291, the same value that the text "-5" produced.
    for (uint32_t value : serials)
        if (value == uint32_t(serial))
            return true;
    return false;
}

// A collection: the first child element has child elements of its own and a serial.
bool LevelXmlIsCollection(const XMLElement* property)
{
    // Only the first child decides the shape; later children are not looked at here, which is why
    // the collection merge checks each item's name and serial again.
    const XMLElement* first = property->FirstChildElement();
    return first != nullptr && first->FirstChildElement() != nullptr && first->Attribute("serial") != nullptr;
}

// No override, an override without an element and an element without "entities" all give null, so
// callers need a single test.
const XMLElement* LevelXmlOverrideEntities(const KyLevelEntityOverride* entityOverride)
{
    return entityOverride != nullptr && entityOverride->element != nullptr
               ? entityOverride->element->FirstChildElement("entities")
               : nullptr;
}

const char* LevelXmlOverrideName(const KyLevelEntityOverride* entityOverride)
{
    return entityOverride != nullptr ? entityOverride->id.CStr() : "<unknown>";
}
}  // namespace

namespace KyLevelXMLUtilsDefs
{
// Asking for serial 0 would match the first child without a serial, so the callers in this file
// sort out 0 before they search.
const XMLElement* FindChildBySerial(const XMLElement* element, int32_t serial)
{
    for (const XMLElement* child = element != nullptr ? element->FirstChildElement() : nullptr; child != nullptr;
         child = child->NextSiblingElement())
        if (LevelXmlSerial(child) == serial)
            return child;
    return nullptr;
}

// Merges by element name and one level deep: a replacement is copied whole and its own children
// are not combined with those of the base. With base children a and b and override children b and
// c, the output holds a, the override's b, then c.
void MergeChildren(const XMLElement* base, const XMLElement* override, XMLElement* output)
{
    if (base == nullptr || override == nullptr || output == nullptr)
        return;
    for (const XMLElement* child = base->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        const XMLElement* replacement = override->FirstChildElement(child->Name());
        LevelXmlCopy(replacement != nullptr ? replacement : child, output);
    }
    // The test looks at the output, not the base, so a new name that occurs twice in the override
    // is added once. This relies on the output being empty at the start, as the callers here
    // ensure by passing a fresh element.
    for (const XMLElement* child = override->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        if (output->FirstChildElement(child->Name()) == nullptr)
            LevelXmlCopy(child, output);
}

// Merges item by item through serials, in two passes. The first walks the base and keeps its
// order; the second appends what only the override has. With base serials 1 and 2 and override
// serials 2, 7 and -3, the result is 1 unchanged, 2 merged and -3 added, while 7 is logged and
// dropped.
bool MergeCollectionProperty(const XMLElement* base, const XMLElement* override, XMLElement* output,
                             const char* overrideName, uint32_t entitySerial)
{
    if (base == nullptr || override == nullptr || output == nullptr)
        return false;
    XMLElement* collection = output->GetDocument()->NewElement(base->Name());
    output->InsertEndChild(collection);
    const XMLElement* first = base->FirstChildElement();
    const char* itemName = first != nullptr ? first->Name() : "";
    // Serials of the base items already handled, so that the second pass can tell overrides of
    // existing items from additions.
    std::vector<int32_t> merged;
    for (const XMLElement* item = first; item != nullptr; item = item->NextSiblingElement())
    {
        // The first base item sets the name the others must have. A base item that breaks the rule
        // is still copied, so the prefab's data isn't lost, but it takes no part in matching.
        if (std::strcmp(item->Name(), itemName) != 0)
        {
            KyLog(kLogError, g_logChannelDefault, kMergeCollectionFunction,
                  "Ill-formed collection in base XML: expected %s, got %s.", itemName, item->Name());
            LevelXmlCopy(item, collection);
            continue;
        }
        const int32_t serial = LevelXmlSerial(item);
        if (serial == 0)
        {
            KyLog(kLogError, g_logChannelDefault, kMergeCollectionFunction,
                  "Ill-formed collection in base XML: serial is 0.");
            LevelXmlCopy(item, collection);
            continue;
        }
        // Recorded before the lookup so that items with and without a replacement both count as
        // present in the base.
        merged.push_back(serial);
        const XMLElement* replacement = FindChildBySerial(override, serial);
        if (replacement == nullptr)
        {
            LevelXmlCopy(item, collection);
            continue;
        }
        // The item's attributes, its serial among them, come from the base; the override only
        // contributes child elements.
        MergeChildren(item, replacement, LevelXmlAppendWithAttributes(itemName, item, collection));
    }
    for (const XMLElement* item = override->FirstChildElement(); item != nullptr; item = item->NextSiblingElement())
    {
        if (std::strcmp(item->Name(), itemName) != 0)
        {
            // Unlike in the base pass, an ill-formed item is dropped here: without a proper name
            // and serial there is nothing to match it against.
            KyLog(kLogError, g_logChannelDefault, kMergeCollectionFunction,
                  "Ill-formed collection in override XML: expected %s, got %s.", itemName, item->Name());
            continue;
        }
        const int32_t serial = LevelXmlSerial(item);
        if (serial == 0)
        {
            KyLog(kLogError, g_logChannelDefault, kMergeCollectionFunction,
                  "Ill-formed collection in override XML: serial is 0.");
            continue;
        }
        bool seen = false;
        for (int32_t value : merged)
            seen = seen || value == serial;
        if (seen)
            continue;
        // A negative serial marks an item the instance added itself, so its absence from the base
        // is expected and it is copied as it stands.
        if (serial < 0)
        {
            LevelXmlCopy(item, collection);
            continue;
        }
        // A positive serial unknown to the base refers to an item the prefab doesn't hold, so the
        // data has nothing to apply to. The output passed in is the component element, which is
        // why its serial and name identify the component in the log.
        KyLog(kLogStatus, g_logChannelDefault, kMergeCollectionFunction,
              "Ignoring override data %s entity serial %u component serial %u (%s) item serial %u because item "
              "doesn't appear in prefab",
              overrideName, entitySerial, uint32_t(LevelXmlSerial(output)), output->Name(), uint32_t(serial));
    }
    return true;
}

// Chooses the merge by the shape of both sides: plain value, collection, or structure with named
// children. Where one side is a collection and the other isn't, the base is kept, since their
// children can't be matched up.
bool MergeProperty(const XMLElement* base, const XMLElement* override, XMLElement* output, const char* overrideName,
                   uint32_t entitySerial)
{
    if (base == nullptr || override == nullptr || output == nullptr)
        return false;
    // A base without child elements is a plain value, so the override replaces it entirely,
    // attributes included.
    if (base->FirstChildElement() == nullptr)
    {
        LevelXmlCopy(override, output);
        return true;
    }
    const bool baseCollection = LevelXmlIsCollection(base);
    const bool overrideCollection = LevelXmlIsCollection(override);
    if (baseCollection && overrideCollection)
        return MergeCollectionProperty(base, override, output, overrideName, entitySerial);
    if (baseCollection)
    {
        // The warning is limited to an override that has no children or whose first child has
        // none; the base is copied whether or not it is logged.
        const XMLElement* first = override->FirstChildElement();
        if (first == nullptr || first->FirstChildElement() == nullptr)
            KyLog(kLogWarning, g_logChannelDefault, "KyLevelXMLUtilsDefs::MergeProperty",
                  "A collection entry has an empty override - ignoring.");
        LevelXmlCopy(base, output);
        return true;
    }
    if (overrideCollection)
    {
        LevelXmlCopy(base, output);
        return true;
    }
    // Both sides are structures here, so their children are merged by name under a new element.
    XMLElement* structured = output->GetDocument()->NewElement(base->Name());
    output->InsertEndChild(structured);
    MergeChildren(base, override, structured);
    return true;
}

// Combines two versions of one component, property by property and matched by name. The output
// must already be the component's element, since the properties are appended directly to it.
bool MergeProperties(const XMLElement* base, const XMLElement* override, XMLElement* output, const char* overrideName,
                     uint32_t entitySerial)
{
    if (base == nullptr || override == nullptr || output == nullptr)
        return false;
    for (const XMLElement* property = base->FirstChildElement(); property != nullptr;
         property = property->NextSiblingElement())
    {
        if (property->Name()[0] == '\0')
            continue;
        // Only the first override property of that name is used.
        const XMLElement* replacement = override->FirstChildElement(property->Name());
        if (replacement == nullptr)
            LevelXmlCopy(property, output);
        else if (!MergeProperty(property, replacement, output, overrideName, entitySerial))
            KyLog(kLogError, g_logChannelDefault, "KyLevelXMLUtilsDefs::MergeProperties",
                  "Failed to merge property type %s.", property->Name());
    }
    // Properties the base lacks are appended without any serial check, in contrast to components
    // and collection items, where an unknown positive serial is refused.
    for (const XMLElement* property = override->FirstChildElement(); property != nullptr;
         property = property->NextSiblingElement())
        if (base->FirstChildElement(property->Name()) == nullptr)
            LevelXmlCopy(property, output);
    return true;
}

// The returned element belongs to the output document, so the caller must keep that document alive
// while using it. Components come out in base order, followed by the instance's own additions and
// finally the entity properties.
XMLElement* MergeEntity(const XMLElement* base, const XMLElement* override, tinyxml2::XMLDocument& output,
                        const char* overrideName)
{
    if (base == nullptr || override == nullptr)
        return nullptr;
    // Two entities that both lack a serial compare as 0 and 0 and are accepted as a match.
    const int32_t serial = LevelXmlSerial(base);
    if (serial != LevelXmlSerial(override))
        return nullptr;
    if (overrideName == nullptr)
        overrideName = "<unknown>";
    XMLElement* entity = output.NewElement("entity");
    entity->SetAttribute("serial", serial);
    output.InsertEndChild(entity);

    // All the deletion lists are gathered before any component is copied, because both passes
    // below consult them.
    std::vector<uint32_t> deleted;
    for (const XMLElement* list = override->FirstChildElement("deletedcomponents"); list != nullptr;
         list = list->NextSiblingElement("deletedcomponents"))
        LevelXmlParseSerials(list->GetText(), deleted);

    for (const XMLElement* component = base->FirstChildElement(); component != nullptr;
         component = component->NextSiblingElement())
    {
        // Entity properties are held back for the end of the function: they are merged by child
        // name, not treated as a component with a serial.
        if (std::strcmp(component->Name(), "entityproperties") == 0)
            continue;
        const int32_t componentSerial = LevelXmlSerial(component);
        // Without a serial the component can be neither deleted nor overridden, so the prefab's
        // version is taken unchanged.
        if (componentSerial == 0)
        {
            LevelXmlCopy(component, entity);
            continue;
        }
        // Deletion wins over an override: a component listed as deleted is left out even if the
        // override also carries data for it.
        if (LevelXmlContains(deleted, componentSerial))
            continue;
        const XMLElement* replacement = nullptr;
        // Name and serial must both agree, so an override of another component type with the same
        // serial is not applied.
        for (const XMLElement* candidate = override->FirstChildElement(component->Name()); candidate != nullptr;
             candidate = candidate->NextSiblingElement(component->Name()))
            if (LevelXmlSerial(candidate) == componentSerial)
            {
                replacement = candidate;
                break;
            }
        if (replacement == nullptr)
        {
            LevelXmlCopy(component, entity);
            continue;
        }
        // The new component starts with the base's attributes; the override only affects the
        // properties inside it.
        MergeProperties(component, replacement,
                        LevelXmlAppendWithAttributes(component->Name(), component, entity), overrideName,
                        uint32_t(serial));
    }
    for (const XMLElement* component = override->FirstChildElement(); component != nullptr;
         component = component->NextSiblingElement())
    {
        const char* name = component->Name();
        if (std::strcmp(name, "deletedcomponents") == 0 || std::strcmp(name, "entityproperties") == 0)
            continue;
        const int32_t componentSerial = LevelXmlSerial(component);
        if (componentSerial == 0)
        {
            KyLog(kLogError, g_logChannelDefault, kMergeEntityFunction,
                  "Override component does not have a serial number.");
            continue;
        }
        // The search covers the components already written, whatever their name. It filters out
        // overrides that were merged above and also keeps a serial from appearing twice in the
        // entity.
        if (LevelXmlContains(deleted, componentSerial) || FindChildBySerial(entity, componentSerial) != nullptr)
            continue;
        // As with collection items, a negative serial is the instance's own addition, and a
        // positive one that wasn't found above is only logged.
        if (componentSerial < 0)
        {
            LevelXmlCopy(component, entity);
            continue;
        }
        KyLog(kLogStatus, g_logChannelDefault, kMergeEntityFunction,
              "Ignoring override data %s entity serial %u component serial %u (%s) because component doesn't appear "
              "in prefab",
              overrideName, uint32_t(serial), uint32_t(componentSerial), name);
    }

    const XMLElement* baseProperties = base->FirstChildElement("entityproperties");
    const XMLElement* overrideProperties = override->FirstChildElement("entityproperties");
    // With both sides present the children are merged by name; with only one, that one is copied
    // whole; with neither, the entity gets no such element.
    if (baseProperties != nullptr && overrideProperties != nullptr)
    {
        XMLElement* properties = output.NewElement("entityproperties");
        entity->InsertEndChild(properties);
        MergeChildren(baseProperties, overrideProperties, properties);
    }
    else if (baseProperties != nullptr || overrideProperties != nullptr)
        LevelXmlCopy(baseProperties != nullptr ? baseProperties : overrideProperties, entity);
    return entity;
}
}  // namespace KyLevelXMLUtilsDefs

namespace KyLevelXMLUtils
{
// Settings without a child element are left as they are on the entity, and so is everything when
// "entityproperties" is missing. The result is true in each of these cases.
bool ApplyEntityProperties(const XMLElement* entity, KyLevelPrefabEntity& prefabEntity)
{
    const XMLElement* properties = entity != nullptr ? entity->FirstChildElement("entityproperties") : nullptr;
    for (const XMLElement* child = properties != nullptr ? properties->FirstChildElement() : nullptr; child != nullptr;
         child = child->NextSiblingElement())
    {
        // GetText gives null for an element without text. As an empty string it sets the offset to
        // 0, the tint flag to false and the name to empty.
        const char* text = child->GetText() != nullptr ? child->GetText() : "";
        if (std::strcmp(child->Name(), "zoffset") == 0)
            prefabEntity.SetZOffset(int32_t(std::strtol(text, nullptr, 10)));
        else if (std::strcmp(child->Name(), "ignoretint") == 0)
            prefabEntity.SetIgnoreTint(std::strcmp(text, "1") == 0 || strcasecmp(text, "true") == 0);
        else if (std::strcmp(child->Name(), "levelentityname") == 0)
            prefabEntity.SetLevelEntityName(text);
    }
    return true;
}

// Appends a new element on each call, while ApplyEntityProperties reads only the first one, so
// write once to a given entity element. The offset is always written, the tint flag and the name
// only when set.
bool WriteEntityProperties(const KyLevelPrefabEntity& prefabEntity, XMLElement* entity)
{
    if (entity == nullptr)
        return false;
    XMLElement* properties = entity->InsertNewChildElement("entityproperties");
    properties->InsertNewChildElement("zoffset")->SetText(prefabEntity.GetZOffset());
    if (prefabEntity.GetIgnoreTint())
        properties->InsertNewChildElement("ignoretint")->SetText(1u);
    if (!prefabEntity.GetLevelEntityName().IsEmpty())
        properties->InsertNewChildElement("levelentityname")->SetText(prefabEntity.GetLevelEntityName().CStr());
    return true;
}

// Deletion is checked first, then the merge, then the entity is filled from the XML, placed and
// handed to the parent. An entity that fails to read or to be added is destroyed here, so the
// caller has nothing to clean up.
bool CreateEntityFromXML(const XMLElement* entityXml, const tInstance& instance)
{
    if (entityXml == nullptr || instance.parent == nullptr)
        return false;
    const int32_t serial = LevelXmlSerial(entityXml);
    const XMLElement* overrideEntities = LevelXmlOverrideEntities(instance.entityOverride);
    if (serial != 0 && overrideEntities != nullptr)
    {
        std::vector<uint32_t> deleted;
        const XMLElement* list = overrideEntities->FirstChildElement("deletedentities");
        LevelXmlParseSerials(list != nullptr ? list->GetText() : nullptr, deleted);
        // A deleted entity counts as success, otherwise the caller would log an error for
        // something the instance asked for.
        if (LevelXmlContains(deleted, serial))
            return true;
    }

    KyLevelPrefabEntity* entity = new KyLevelPrefabEntity();
    const XMLElement* overrideEntity = nullptr;
    for (const XMLElement* candidate = overrideEntities != nullptr ? overrideEntities->FirstChildElement("entity")
                                                                   : nullptr;
         candidate != nullptr; candidate = candidate->NextSiblingElement("entity"))
        if (LevelXmlSerial(candidate) == serial)
        {
            overrideEntity = candidate;
            break;
        }
    // The document must outlive the reads below, because source may point at an element inside it.
    tinyxml2::XMLDocument merged;
    // The prefab's own XML is the fallback whenever there is no override for this entity or the
    // merge returns null.
    const XMLElement* source = entityXml;
    if (overrideEntity != nullptr)
        if (const XMLElement* result = KyLevelXMLUtilsDefs::MergeEntity(
                entityXml, overrideEntity, merged, LevelXmlOverrideName(instance.entityOverride)))
            source = result;
    ApplyEntityProperties(source, *entity);
    if (!entity->ReadXml(source))
    {
        entity->Destroy();
        return false;
    }
    // The instance's placement is applied after the XML has been read, so it is the last to set
    // these values, and the transform is updated once all three are in place.
    entity->SetPosition(instance.position.x, instance.position.y);
    entity->SetScale(instance.scale.x, instance.scale.y);
    entity->SetRotation(instance.rotation);
    entity->UpdateTransform();
    entity->SetPrefabZOrder(instance.z);
    entity->SetPrefabFlag(1);
    // A null prefab id is hashed as empty text.
    entity->SetPrefabIdHash(KyHash::Compute(instance.prefabId != nullptr ? instance.prefabId : ""));
    entity->SetPrefabInstanceIndex(instance.instanceIndex);
    if (!instance.parent->AddChild(entity, instance.z))
    {
        entity->Destroy();
        return false;
    }
    // The teleport comes only after the parent has accepted the entity.
    entity->Teleport(instance.position, true);
    return true;
}

// Each entity receives the same instance, so the same position, scale, rotation and z; whatever
// sets them apart has to come from their own XML.
bool CreatePrefabEntitiesFromXML(const XMLElement* entities, const tInstance& instance)
{
    if (entities == nullptr)
        return false;
    for (const XMLElement* entity = entities->FirstChildElement("entity"); entity != nullptr;
         entity = entity->NextSiblingElement("entity"))
        if (!CreateEntityFromXML(entity, instance))
            KyLog(kLogError, g_logChannelDefault, "KyLevelXMLUtils::CreatePrefabEntitiesFromXML",
                  "Failed to create entity from XML.");
    return true;
}

bool CreateInstanceEntitiesFromXML(const tInstance& instance)
{
    const XMLElement* entities = LevelXmlOverrideEntities(instance.entityOverride);
    if (instance.parent == nullptr || entities == nullptr)
        return false;
    // The copy drops the override because these entities come from it. If it stayed,
    // CreateEntityFromXML would find each one as its own override and merge it with itself, and
    // would also apply the deletion list.
    tInstance own = instance;
    own.entityOverride = nullptr;
    for (const XMLElement* entity = entities->FirstChildElement("entity"); entity != nullptr;
         entity = entity->NextSiblingElement("entity"))
        if (LevelXmlSerial(entity) < 0 && !CreateEntityFromXML(entity, own))
            KyLog(kLogError, g_logChannelDefault, "KyLevelXMLUtils::CreateInstanceEntitiesFromXML",
                  "Failed to create entity from XML.");
    return true;
}
}  // namespace KyLevelXMLUtils
