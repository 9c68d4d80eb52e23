/*
 * Turns the power-up section of a design XML file into KyPowerupData records, and also reads
 * power-ups embedded in component XML. LoadPowerupData opens the section, registers the document
 * for verification and passes the section to ParsePowerups, which builds the complete list through
 * ReadEntry before it refills the manager. The component reader starts instead from a record it
 * looks up in the manager by id, then overlays the children present, so the manager has to be
 * filled before such a copy can be found. Both paths share ReadLevelShopItems and
 * ParsePowerupType.
 */
#include "game/data/KyPowerupDataSerializer.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatModifier.h"
#include "game/data/KyInventoryItemKinds.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using KySerialize::TextOf;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kPowerupLoadFunction = "KyPowerupDataSerializer::LoadPowerupData";

// Without a "levelshopitems" child the vector stays as it was, which lets a library copy keep its
// items. A list that is present but empty clears them.
void ReadLevelShopItems(const XMLElement* element, std::vector<KyLevelShopItemData>& items)
{
    if (const XMLElement* list = FindChild(element, "levelshopitems"))
        KySerialize::FromXML(list, "levelshopitem", items);
}

// One "powerup" of the file; false drops it.
bool ReadEntry(const XMLElement* element, KyPowerupData& powerup)
{
    KyStringFixed<64> id;
    if (!KySerialize::FromXML(element, "id", id))
        return false;
    // Only the hash of the id text is kept; lookups through FindPowerupData use that number.
    powerup.id = KyHash::Compute(id.CStr());
    ReadChild(element, "pickupsound", powerup.pickupsound);
    ReadChild(element, "display", powerup.display);
    if (!KySerialize::FromXML(element, "frame", powerup.frame))
        return false;
    ReadChild(element, "graphic", powerup.graphic);
    ReadChild(element, "particle", powerup.particle);
    if (!KySerialize::FromXML(element, "lifetime", powerup.lifetime))
        return false;
    ReadLevelShopItems(element, powerup.levelShopItems);
    // An unknown type word does not drop the entry: it is stored with kPowerupTypeInvalid. Only
    // id, frame, lifetime and the modifier list can reject it.
    powerup.type = KyPowerupDataSerializer::ParsePowerupType(TextOf(FindChild(element, "type")));
    return KySerialize::FromXML(element, "modifierlist", "modifier", powerup.modifiers);
}
}  // namespace

namespace KyPowerupDataSerializer
{
bool LoadPowerupData(const char* fileName, KyResourceManager* resources, KyPowerupDataManager* manager)
{
    // Comes before the load, so a failed load leaves no earlier document registered under the key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    // Owns the nodes that section points to, so it has to live until ParsePowerups returns.
    tinyxml2::XMLDocument document;
    const XMLElement* section =
        KyDesignFile::LoadSection(resources, manager, fileName, document, kPowerupLoadFunction, "powerups");
    if (section == nullptr)
        return false;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    ParsePowerups(section, manager);
    return false;
}

bool ParsePowerups(const XMLElement* section, KyPowerupDataManager* manager)
{
    if (manager == nullptr)
        return false;
    // All entries are read before the reset, and dropped ones are not in the count passed to
    // ResetPowerups.
    const std::vector<KyPowerupData> powerups =
        KyDesignReadUtils::ReadEntries<KyPowerupData>(FindChild(section, "metadata"), "powerup", &ReadEntry);
    manager->ResetPowerups(static_cast<uint32_t>(powerups.size()));
    for (const KyPowerupData& powerup : powerups)
        manager->AddPowerupData(powerup);
    return true;
}

int32_t ParsePowerupType(const char* text)
{
    if (text == nullptr)
        return kPowerupTypeInvalid;
    if (std::strcmp(text, "modifiers") == 0)
        return kPowerupTypeModifiers;
    if (std::strcmp(text, "levelshop") == 0)
        return kPowerupTypeLevelShop;
    return kPowerupTypeInvalid;
}
}  // namespace KyPowerupDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* list, const char* itemName, std::vector<KyLevelShopItemData>& items)
{
    items.clear();
    items.reserve(KyDesignReadUtils::CountChildren(list, itemName));
    KyDesignReadUtils::ForEachChild(list, itemName, [&](const XMLElement* item) {
        KyLevelShopItemData data;
        data.itemType = KyInventoryUtils::ParseItemKindName(TextOf(FindChild(item, "type")));
        ReadChild(item, "cost", data.cost);
        ReadChild(item, "weight", data.weight);
        items.push_back(data);
    });
    return true;
}

bool FromXML(const XMLElement* element, KyPowerupData& powerup)
{
    if (element == nullptr)
        return true;
    // The copy comes first because it would overwrite fields read earlier. The lookup gives null
    // while the design data or its power-up manager does not exist yet.
    KyDesignReadUtils::ReadLibraryCopy(element, powerup, [](uint32_t id) {
        KyGameDesignData* data = KyGameDesignData::PeekInstance();
        const KyPowerupDataManager* manager = data != nullptr ? data->GetPowerupDataManager() : nullptr;
        return manager != nullptr ? manager->FindPowerupData(id) : nullptr;
    });
    // Parsed only when the child is present, since parsing an absent type would replace the copied
    // one with kPowerupTypeInvalid.
    KyStringFixed<64> type;
    if (ReadChild(element, "type", type))
        powerup.type = KyPowerupDataSerializer::ParsePowerupType(type.CStr());
    KyDesignReadUtils::ReadPickupTexts(element, powerup);
    FromXML(element, "modifierlist", "modifier", powerup.modifiers);
    ReadChild(element, "lifetime", powerup.lifetime);
    ReadChild(element, "frame", powerup.frame);
    ReadLevelShopItems(element, powerup.levelShopItems);
    return true;
}
}  // namespace KySerialize
