/*
 * Turns the chance section of a design XML file into generation entries and hands them to the
 * chance data manager. Control runs from the load function to ParseInstanceData, then down through
 * nested list readers: entry, list, instance. The instance reader climbs back up to its entry to
 * find the modifier, because the modifier's metadata decides whether values are floats, integers
 * or texts. That metadata must therefore be in place before this code runs.
 */
#include "game/data/KyLevelModifierChanceDataSerializer.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KySerialize.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kModifierChanceLoadFunction = "KyLevelModifierChanceDataSerializer::LoadLevelModifierChanceData";

// Reads a value of the level modifier's type: a float or integer range, or a text.
void ReadTypedValue(const XMLElement* element, int32_t type, KyFromToRange<KyLevelModifier::Value>& range,
                    KyStringFixed<64>& text)
{
    // An absent element leaves range and text as they were, and does not make the instance fail.
    if (element == nullptr)
        return;
    switch (type)
    {
    case kLevelModifierParamFloat: {
        KyFromToRange<float> value;
        // The typed local is copied over only after a successful read, so a failed one leaves the
        // range untouched. The union does not record which member was set; users of the range must
        // choose f or i by the same metadata type.
        if (KySerialize::FromXML(element, value))
        {
            range.m_from.f = value.m_from;
            range.m_to.f = value.m_to;
        }
        break;
    }
    case kLevelModifierParamInt: {
        KyFromToRange<int32_t> value;
        if (KySerialize::FromXML(element, value))
        {
            range.m_from.i = value.m_from;
            range.m_to.i = value.m_to;
        }
        break;
    }
    case kLevelModifierParamString:
        KySerialize::FromXML(element, text);
        break;
    // kLevelModifierParamInvalid ends here: the value is ignored, but the instance is still kept.
    default:
        break;
    }
}

template <typename T, typename Reader>
bool ReadEntryList(const XMLElement* list, const char* itemName, std::vector<T>& entries, Reader read)
{
    // An empty result alone is ambiguous, so the items are counted to tell an empty list from one
    // where everything failed. Three items with one failing give two entries and true; three
    // failing give false; no items give true.
    entries = KyDesignReadUtils::ReadEntries<T>(list, itemName, read);
    return !entries.empty() || KyDesignReadUtils::CountChildren(list, itemName) == 0;
}

bool ReadGenerationEntry(const XMLElement* element, KyLevelModifierGenerationData& entry)
{
    // The reference name is required because its hash becomes the entry's key.
    if (!KySerialize::FromXML(element, "referencename", entry.referenceName))
        return false;
    ReadChild(element, "nodelimit", entry.nodeLimit);
    // Failure travels upwards: if every instance of the only list fails, that list fails, the list
    // reader has items but no results, and the whole entry is dropped. An entry without "lists" is
    // kept.
    if (const XMLElement* lists = FindChild(element, "lists"))
        return KySerialize::FromXML(lists, "instancelist", entry.lists);
    return true;
}

bool ReadChanceList(const XMLElement* element, KyLevelModifierChanceList& list)
{
    // The read result is ignored, so a missing name does not drop the list. The matching nameHash
    // is filled in later by ParseInstanceData.
    ReadChild(element, "name", list.name);
    if (const XMLElement* instances = FindChild(element, "instances"))
        return KySerialize::FromXML(instances, "instance", list.instances);
    return true;
}
}  // namespace

namespace KyLevelModifierChanceDataSerializer
{
void LoadLevelModifierChanceData(const char* fileName, KyResourceManager* resources,
                                 KyLevelModifierChanceDataManager* manager)
{
    // Done before loading, so a load that fails does not leave an earlier document registered
    // under the key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    // The section points into this document, which must stay alive until ParseInstanceData
    // returns.
    tinyxml2::XMLDocument document;
    const XMLElement* section =
        KyDesignFile::LoadSection(resources, manager, fileName, document, kModifierChanceLoadFunction, "levelmodifierchances");
    if (section == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    ParseInstanceData(section, manager);
}

void ParseInstanceData(const XMLElement* section, KyLevelModifierChanceDataManager* manager)
{
    const KyLevelModifierDataManager* levelModifiers = KyGameDesignData::FindLevelModifierDataManager();
    if (manager == nullptr || levelModifiers == nullptr)
        return;
    std::vector<KyLevelModifierGenerationData> entries;
    // The result is not checked: if nothing reads, entries stays empty and the loop does nothing.
    if (const XMLElement* metadata = FindChild(section, "metadata"))
        KySerialize::FromXML(metadata, "modifiergenerationdata", entries);
    for (KyLevelModifierGenerationData& entry : entries)
    {
        // Must be the same hash of the same text that the instance reader uses, since both look up
        // the metadata by it.
        entry.idHash = KyHash::Compute(entry.referenceName.CStr());
        const KyLevelModifierMetadata* metadata = levelModifiers->FindLevelModifierMetadata(entry.idHash);
        // Instances without metadata have already failed in their reader. This catches entries
        // that still read because they have no lists, or a list without instances.
        if (metadata == nullptr)
            continue;
        for (KyLevelModifierChanceList& list : entry.lists)
        {
            // A dynamic instance name is made at run time, so listed instances are
            // suspicious; they are kept all the same.
            if (metadata->dynamicInstanceName && !list.instances.empty())
                KyLog(kLogWarning, g_logChannelDefault, "KyLevelModifierChanceDataSerializer::ParseInstanceData",
                      "Modifier generation data for %s specifies instances even though metadata indicates a dynamic "
                      "instance name",
                      entry.referenceName.CStr());
            list.nameHash = KyHash::Compute(list.name.CStr());
        }
        // Both hashes must be set by now, as the manager orders by idHash. Of two entries with the
        // same reference name the first in the file stays; the second is refused and the loop goes
        // on.
        manager->AddLevelModifierGenerationData(entry);
    }
}
}  // namespace KyLevelModifierChanceDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* list, const char* itemName, std::vector<KyLevelModifierGenerationData>& entries)
{
    return ReadEntryList(list, itemName, entries, &ReadGenerationEntry);
}

bool FromXML(const XMLElement* list, const char* itemName, std::vector<KyLevelModifierChanceList>& lists)
{
    return ReadEntryList(list, itemName, lists, &ReadChanceList);
}

bool FromXML(const XMLElement* list, const char* itemName, std::vector<KyLevelModifierChanceInstance>& instances)
{
    // FromXML is overloaded, so its bare name could not be deduced as Reader; the lambda selects
    // the single-element overload.
    return ReadEntryList(list, itemName, instances, [](const XMLElement* item, KyLevelModifierChanceInstance& instance) {
        return FromXML(item, instance);
    });
}

bool FromXML(const XMLElement* element, KyLevelModifierChanceInstance& instance)
{
    instance = KyLevelModifierChanceInstance();
    const KyLevelModifierDataManager* levelModifiers = KyGameDesignData::FindLevelModifierDataManager();
    if (levelModifiers == nullptr || element == nullptr)
        return false;
    ReadChild(element, "weight", instance.weight);
    ReadChild(element, "noadjacent", instance.noAdjacent);
    // The modifier's entry is fixed four levels up: instances, instancelist, lists, modifiergenerationdata.
    const XMLElement* entry = element;
    // The climb counts levels and does not check element names, so a change in the file's nesting
    // needs a change of the 4 here. An instance nested too shallowly reaches the document, which
    // is not an element, and ends with null.
    for (int level = 0; level < 4 && entry != nullptr; ++level)
        entry = entry->Parent() != nullptr ? entry->Parent()->ToElement() : nullptr;
    if (entry == nullptr)
        return false;
    KyStringFixed<64> reference;
    if (!FromXML(entry, "referencename", reference))
        return false;
    const KyLevelModifierMetadata* metadata =
        levelModifiers->FindLevelModifierMetadata(KyHash::Compute(reference.CStr()));
    if (metadata == nullptr)
        return false;
    // The two value types are independent. With a string paramType and a float amountType, "type"
    // fills typeText and "rangeamount" fills the f members of amount, while type and amountText
    // keep their defaults.
    ReadTypedValue(FindChild(element, "type"), metadata->paramType, instance.type, instance.typeText);
    ReadTypedValue(FindChild(element, "rangeamount"), metadata->amountType, instance.amount, instance.amountText);
    ReadChild(element, "icon", instance.icon);
    ReadChild(element, "iconpriority", instance.iconPriority);
    ReadChild(element, "metricskey", instance.metricsKey);
    return true;
}
}  // namespace KySerialize
