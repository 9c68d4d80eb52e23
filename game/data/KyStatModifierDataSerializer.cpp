/*
 * Loads the stat modifier design file and hands its contents to the stat modifier data manager.
 * LoadModifierData opens the document, registers it for verification and passes its "modifiers"
 * section to ParseModifierData, which adds the tunables first and the metadata second. Each item
 * goes through a FromXML overload by way of ReadItems, and an item that does not read is left out
 * without stopping the rest. ClearStatLists comes before the file is opened and BuildStatLists
 * after the last entry is added, so a load that fails in between has cleared but not rebuilt.
 */
#include "game/data/KyStatModifierDataSerializer.h"

#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
constexpr const char* kStatModifierLoadFunction = "KyStatModifierDataSerializer::LoadModifierData";

// The comparison is exact and case-sensitive: "Float" gives kStatParamInvalid. The caller stores
// that result and still accepts the entry.
int32_t ParamTypeFromString(const KyStringFixed<64>& text)
{
    if (std::strcmp(text.CStr(), "float") == 0)
        return kStatParamFloat;
    if (std::strcmp(text.CStr(), "int") == 0)
        return kStatParamInt;
    return kStatParamInvalid;
}

// The list rule: every item that reads, in document order.
template <typename T>
std::vector<T> ReadItems(const tinyxml2::XMLElement* list, const char* itemName)
{
    std::vector<T> items;
    // An absent list counts as an empty one, so a file may leave out either section.
    if (list == nullptr)
        return items;
    for (const tinyxml2::XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        // A new entry for each item keeps values of one item from showing up in the next.
        T entry;
        if (KySerialize::FromXML(item, entry))
            items.push_back(entry);
    }
    return items;
}
}  // namespace

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyStatModifierTunableVar& var)
{
    if (!FromXML(element, "name", var.name))
        return false;
    // Set before the read so that a reused var cannot keep an old value when "value" is absent.
    // The name hash is not set here; ParseModifierData fills it in.
    var.value = 0.0f;
    ReadChild(element, "value", var.value);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, KyStatModifierMetadata& metadata)
{
    // The name goes into a local first: when "stat" is missing, the function returns before the
    // reset below and the caller's metadata is untouched.
    KyStringFixed<64> statName;
    if (!FromXML(element, "stat", statName))
        return false;
    metadata = KyStatModifierMetadata();
    metadata.statName = statName;
    // Only a missing "paramtype" means float; an unknown word becomes kStatParamInvalid.
    KyStringFixed<64> paramType("float");
    ReadChild(element, "paramtype", paramType);
    metadata.paramType = ParamTypeFromString(paramType);
    ReadChild(element, "display", metadata.display);
    ReadChild(element, "icon", metadata.icon);
    ReadChild(element, "negative", metadata.negative);
    ReadChild(element, "displaynegative", metadata.displayNegative);
    ReadChild(element, "displaymultiplier", metadata.displayMultiplier);
    ReadChild(element, "isenemydamagenumber", metadata.isEnemyDamageNumber);
    ReadChild(element, "isaliendamagenumber", metadata.isDuvevDamageNumber);
    ReadChild(element, "newprofile", metadata.newProfile);
    ReadChild(element, "ineffectivedisadvantage", metadata.ineffectiveDisadvantage);
    ReadChild(element, "hideaspassiverelicmodifier", metadata.hideAsPassiveRelicModifier);
    ReadChild(element, "special", metadata.special);
    ReadChild(element, "negativepercentdisplaylimit", metadata.negativePercentDisplayLimit);
    ReadChild(element, "displaymaxcumulative", metadata.displayMaxCumulative);
    metadata.statHash = KyHash::Compute(metadata.statName.CStr());
    return true;
}
}  // namespace KySerialize

namespace KyStatModifierDataSerializer
{
void LoadModifierData(const char* fileName, KyResourceManager* resources, KyStatModifierDataManager* manager)
{
    // Done ahead of every early return, so a failed load does not leave the previous document
    // registered under this key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || manager == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kStatModifierLoadFunction, "Missing required manager");
        return;
    }
    manager->ClearStatLists();
    // The path is also printed with %s below, which must not receive a null pointer.
    const char* path = fileName != nullptr ? fileName : "";
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, path, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kStatModifierLoadFunction, "Failed to load file '%s'", path);
        return;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kStatModifierLoadFunction, "failed to parse file '%s'", path);
        return;
    }
    const tinyxml2::XMLElement* section = document.FirstChildElement("modifiers");
    if (section == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kStatModifierLoadFunction, "failed to find 'modifiers' section");
        return;
    }
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    ParseModifierData(section, manager);
    // Must follow the parse, because the entries it works from are added there.
    manager->BuildStatLists();
}

bool ParseModifierData(const tinyxml2::XMLElement* section, KyStatModifierDataManager* manager)
{
    if (manager == nullptr)
        return false;
    // The returned vector lives until the loop ends, and the non-const reference lets the hash be
    // filled in before the entry is handed over.
    for (KyStatModifierTunableVar& var :
         ReadItems<KyStatModifierTunableVar>(KySerialize::FindChild(section, "tunables"), "tunevar"))
    {
        var.nameHash = KyHash::Compute(var.name.CStr());
        manager->AddStatModifierTunableVar(var);
    }
    for (const KyStatModifierMetadata& metadata :
         ReadItems<KyStatModifierMetadata>(KySerialize::FindChild(section, "metadata"), "modifier"))
        manager->AddStatModifierMetadata(metadata);
    return true;
}
}  // namespace KyStatModifierDataSerializer
