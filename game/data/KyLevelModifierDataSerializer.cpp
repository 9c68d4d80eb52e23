/*
 * Turns the "levelmodifiers" section of a design XML file into modifier metadata and minimap icons
 * and hands both to the manager. LoadLevelModifierData opens the section and registers its
 * document for verification, lets ParseLevelModifierData add the metadata, then reads the icons
 * itself. The KySerialize overloads at the end read the entries; one that lacks a required child
 * is skipped and does not fail the load.
 */
#include "game/data/KyLevelModifierDataSerializer.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KyLevelModifierDataManager.h"

using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kModifierLoadFunction = "KyLevelModifierDataSerializer::LoadLevelModifierData";

// The metadata as read, with its value types still words.
struct MetadataEntry
{
    KyLevelModifierMetadata metadata;
    KyStringFixed<64> paramType;
    KyStringFixed<64> amountType;
};

bool ReadMetadataEntry(const XMLElement* element, MetadataEntry& entry)
{
    if (!KySerialize::FromXML(element, entry.metadata))
        return false;
    // Set before the reads, so an entry without these children counts as float. A word that is
    // present but unknown stays here and becomes -1 in ParamTypeFromString.
    entry.paramType = "float";
    entry.amountType = "float";
    ReadChild(element, "paramtype", entry.paramType);
    ReadChild(element, "amounttype", entry.amountType);
    return true;
}
}  // namespace

namespace KyLevelModifierDataSerializer
{
int32_t ParamTypeFromString(const char* text)
{
    if (text == nullptr)
        return kLevelModifierParamInvalid;
    if (std::strcmp(text, "float") == 0)
        return kLevelModifierParamFloat;
    if (std::strcmp(text, "int") == 0)
        return kLevelModifierParamInt;
    if (std::strcmp(text, "string") == 0)
        return kLevelModifierParamString;
    return kLevelModifierParamInvalid;
}

void LoadLevelModifierData(const char* fileName, KyResourceManager* resources, KyLevelModifierDataManager* manager)
{
    // Comes before loading, so a section that cannot be loaded leaves no earlier registration
    // under the key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    // Owns the nodes that section points into, so it has to outlive all the reading below.
    tinyxml2::XMLDocument document;
    const XMLElement* section =
        KyDesignFile::LoadSection(resources, manager, fileName, document, kModifierLoadFunction, "levelmodifiers");
    if (section == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    ParseLevelModifierData(section, manager);
    std::vector<KyLevelModifierMinimapIcon> icons;
    KySerialize::FromXML(KySerialize::FindChild(section, "minimapicons"), "icon", icons);
    manager->SetMinimapIcons(icons);
}

// Returns false only for a null manager. A section without "metadata" adds nothing and still
// returns true, and so does one whose entries were skipped.
bool ParseLevelModifierData(const XMLElement* section, KyLevelModifierDataManager* manager)
{
    if (manager == nullptr)
        return false;
    const XMLElement* list = KySerialize::FindChild(section, "metadata");
    if (list == nullptr)
        return true;
    std::vector<MetadataEntry> entries;
    for (const XMLElement* item = list->FirstChildElement("modifier"); item != nullptr;
         item = item->NextSiblingElement("modifier"))
    {
        MetadataEntry entry;
        if (ReadMetadataEntry(item, entry))
            entries.push_back(entry);
    }
    for (MetadataEntry& entry : entries)
    {
        entry.metadata.statHash = KyHash::Compute(entry.metadata.statName.CStr());
        // The words become codes only here: an amounttype of "int" is stored as 1.
        entry.metadata.paramType = ParamTypeFromString(entry.paramType.CStr());
        entry.metadata.amountType = ParamTypeFromString(entry.amountType.CStr());
        manager->AddLevelModifierMetadata(entry.metadata);
    }
    return true;
}
}  // namespace KyLevelModifierDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyLevelModifierMetadata& metadata)
{
    // Read into a local first, so a missing "stat" returns with the caller's metadata untouched.
    // After that the whole struct is reset, and no value from an earlier use survives.
    KyStringFixed<64> statName;
    if (!FromXML(element, "stat", statName))
        return false;
    metadata = KyLevelModifierMetadata();
    metadata.statName = statName;
    ReadChild(element, "icon", metadata.icon);
    ReadChild(element, "iconpriority", metadata.iconPriority);
    ReadChild(element, "dynamicinstancename", metadata.dynamicInstanceName);
    return true;
}

bool FromXML(const XMLElement* list, const char* entryName, std::vector<KyLevelModifierMinimapIcon>& icons)
{
    icons.clear();
    if (list == nullptr)
        return true;
    for (const XMLElement* item = list->FirstChildElement(entryName); item != nullptr;
         item = item->NextSiblingElement(entryName))
    {
        KyLevelModifierMinimapIcon icon;
        const char* text = item->GetText();
        // An entry has two forms: its own text is the main icon, or a "main" child is required
        // with an optional "sub". An entry with text never has its "sub" read.
        if (text != nullptr && text[0] != '\0')
            icon.main = text;
        else
        {
            if (!FromXML(item, "main", icon.main))
                continue;
            ReadChild(item, "sub", icon.sub);
        }
        icons.push_back(icon);
    }
    return true;
}
}  // namespace KySerialize
