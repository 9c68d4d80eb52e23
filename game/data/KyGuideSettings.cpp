/*
 * Loads the guide's design data into KyGuideSettings, one optional section at a time. Load
 * registers the parsed document for verification once its root is found, then hands the sections
 * to the FromXML readers below. Tabs pass through a temporary list and end up in a map keyed by id
 * hash, while the other lists are stored as read. A section that is absent leaves its part of the
 * record unchanged.
 */
#include "game/data/KyGuideSettings.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using KySerialize::TextOf;
using tinyxml2::XMLElement;

namespace KyGuideSettingsDefs
{
int32_t GetRewardTypeFromString(const char* text)
{
    // Null is treated as an empty word, which matches neither type and so is logged and becomes
    // lunch money.
    const char* word = text != nullptr ? text : "";
    if (std::strcmp(word, "lunchmoney") == 0)
        return kGuideRewardLunchMoney;
    if (std::strcmp(word, "specialloot") == 0)
        return kGuideRewardSpecialLoot;
    KyLog(kLogError, g_logChannelDefault, "KyGuideSettingsDefs::GetRewardTypeFromString",
          "Failed to resolve guide reward type '%s'", word);
    return kGuideRewardLunchMoney;
}
}  // namespace KyGuideSettingsDefs

void KyGuideSettings::Load(KyResourceManager* resources, const char* path)
{
    constexpr const char* kFunction = "KyGuideSettings::Load";
    // Runs before any check, so after a failed load the key no longer stands for an earlier
    // document.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || path == nullptr)
        return;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, path, document, kFunction, "Failed to load settings file '%s'",
                                  "Failed to parse settings file '%s"))
        return;
    const XMLElement* root = document.FirstChildElement("guide");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find 'guide' tag in settings file '%s'", path);
        return;
    }
    // The whole document is registered before its sections are read; tabs or groups refused
    // further down do not undo this.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);

    if (const XMLElement* tabs = FindChild(root, "tabinfo"))
    {
        const std::vector<KyGuideSettingsDefs::TabInfo> read =
            KyDesignReadUtils::ReadEntries<KyGuideSettingsDefs::TabInfo>(
                tabs, "tab", [](const XMLElement* item, KyGuideSettingsDefs::TabInfo& tab) {
                    return KySerialize::FromXML(item, tab);
                });
        // TabReward is filled by position, so a change in the order of its fields must be matched
        // here. Entries are added without clearing the map, so an id already present from before
        // also keeps its values.
        for (const KyGuideSettingsDefs::TabInfo& tab : read)
        {
            const uint32_t hash = KyHash::Compute(tab.id.CStr());
            // kInvalid cannot serve as a key, so a tab whose id hashes to it gets no reward entry.
            if (hash == KyHash::kInvalid)
                continue;
            // The first tab of an id wins.
            m_tabRewards.emplace(hash,
                                 KyGuideSettingsDefs::TabReward{hash, tab.rewardType, tab.amount, tab.progressWeight});
        }
    }
    // The list is replaced as a whole, but only when the section exists; an "enemygroups" element
    // without usable groups empties it.
    if (const XMLElement* groups = FindChild(root, "enemygroups"))
        m_enemyGroups = KyDesignReadUtils::ReadEntries<KyGuideSettingsDefs::EnemyGroup>(
            groups, "group", [](const XMLElement* item, KyGuideSettingsDefs::EnemyGroup& group) {
                return KySerialize::FromXML(item, group);
            });
    if (const XMLElement* boosts = FindChild(root, "boosts"))
        KySerialize::FromXML(boosts, "boost", m_boosts);
    if (const XMLElement* modifiers = FindChild(root, "nodemapmodifiers"))
        KySerialize::FromXML(modifiers, "mod", m_nodeMapModifiers);
    if (const XMLElement* reward = FindChild(root, "defaultreward"))
    {
        // An empty or unknown type is logged and gives lunch money, and the amount is still read.
        m_defaultRewardType = KyGuideSettingsDefs::GetRewardTypeFromString(TextOf(FindChild(reward, "type")));
        ReadChild(reward, "amount", m_defaultRewardAmount);
    }
}

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyGuideSettingsDefs::TabInfo& tab)
{
    if (element == nullptr || !FromXML(element, "id", tab.id))
        return false;
    if (const XMLElement* reward = FindChild(element, "reward"))
    {
        KyStringFixed<64> type;
        // A reward element without a type refuses the whole tab, whereas a tab with no reward
        // element is accepted with its initial lunch money and amount 0. An unknown type does not
        // refuse the tab: it is logged and read as lunch money.
        if (!FromXML(reward, "type", type))
            return false;
        tab.rewardType = KyGuideSettingsDefs::GetRewardTypeFromString(type.CStr());
        ReadChild(reward, "amount", tab.amount);
    }
    ReadChild(element, "progressweight", tab.progressWeight);
    return true;
}

bool FromXML(const XMLElement* element, KyGuideSettingsDefs::EnemyGroup& group)
{
    if (element == nullptr || !FromXML(element, "id", group.id))
        return false;
    ReadChild(element, "name", group.name);
    ReadChild(element, "asset", group.asset);
    ReadChild(element, "anim", group.anim);
    FromXML(element, "descriptions", "desc", group.descriptions);
    if (const XMLElement* equipment = FindChild(element, "equipment"))
    {
        // Cleared only when an "equipment" element exists, so items replace the earlier list
        // instead of adding to it.
        group.equipment.clear();
        KyDesignReadUtils::ForEachChild(equipment, "item", [&](const XMLElement* item) {
            KyWeaponDisplayData display;
            // The result is not checked, so each "item" child adds one display, in file order,
            // whatever could be read from it.
            display.FromXML(item);
            group.equipment.push_back(display);
        });
    }
    ReadChild(element, "scale", group.scale);
    ReadChild(element, "offsetx", group.offsetX);
    ReadChild(element, "offsety", group.offsetY);
    ReadChild(element, "viewseen", group.viewSeen);
    KyStringFixed<64> paletteGroup;
    KyStringFixed<64> paletteId;
    ReadChild(element, "palettegroup", paletteGroup);
    ReadChild(element, "paletteid", paletteId);
    // A palette key needs both parts. With only the group or only the id given, the group keeps
    // the palette it had.
    if (!paletteGroup.IsEmpty() && !paletteId.IsEmpty())
        group.palette = KyVxaPaletteKey(paletteGroup.CStr(), paletteId.CStr());
    return true;
}

bool FromXML(const XMLElement* parent, const char* itemName, std::vector<KyGuideSettingsDefs::GuideEntry>& entries)
{
    // The assignment drops the earlier entries even when nothing new could be read.
    entries = KyDesignReadUtils::ReadEntries<KyGuideSettingsDefs::GuideEntry>(
        parent, itemName, [](const XMLElement* item, KyGuideSettingsDefs::GuideEntry& entry) {
            // The id is the only required field; icon, name and desc may be missing.
            if (!FromXML(item, "id", entry.id))
                return false;
            ReadChild(item, "icon", entry.icon);
            ReadChild(item, "name", entry.name);
            ReadChild(item, "desc", entry.desc);
            return true;
        });
    // Tells an empty section from a bad one: no children gives true, two children that both lack
    // an id give false, and one good entry out of two gives true. Load does not use the result.
    return !entries.empty() || KyDesignReadUtils::CountChildren(parent, itemName) == 0;
}
}  // namespace KySerialize
