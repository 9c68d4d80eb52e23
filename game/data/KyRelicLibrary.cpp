/*
 * Loads relic definitions and the pools that offer them from an XML design file. Load parses the
 * document, then fills the library in two passes: ParseRelics stores the relics, and ParsePools
 * turns pool names into ids, keeping those FindRelic can resolve. That makes the order binding,
 * since pools read first would be checked against the previous relics. The KySerialize::FromXML
 * overloads fill one relic and its ability settings, and fields whose elements are absent keep
 * what they held. Each pass collects into local vectors and writes to the library at its end, so a
 * pass that fails changes nothing.
 */
#include "game/data/KyRelicLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "game/data/KyStatusEffectSerializer.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

const KyRelicData* KyRelicLibrary::FindRelic(uint32_t id) const
{
    // Ids need not be unique: of two relics with the same name the earlier one is returned. The
    // pointer aims into m_relics, so a later SetRelics invalidates it.
    for (const KyRelicData& relic : m_relics)
        if (relic.m_id == id)
            return &relic;
    return nullptr;
}

namespace KyRelicLibraryReader
{
bool Load(const char* path, KyResourceManager* resources, KyRelicLibrary* library)
{
    constexpr const char* kFunction = "KyRelicLibraryReader::Load";
    // Dropped before any check, so a load that fails early leaves no entry under this key from a
    // previous load.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || library == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, path, document, kFunction, "Failed to relics file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    const XMLElement* root = document.FirstChildElement("reliclibrary");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find reliclibrary XML node in %s.",
              path != nullptr ? path : "");
        return false;
    }
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    // A failure here returns before the pools are touched, so the old relics and old pools stay
    // together.
    if (!KyRelicLibraryReaderDefs::ParseRelics(root, *library))
        return false;
    return KyRelicLibraryReaderDefs::ParsePools(root, *library);
}
}  // namespace KyRelicLibraryReader

namespace KyRelicLibraryReaderDefs
{
bool ParseRelics(const XMLElement* root, KyRelicLibrary& library)
{
    const XMLElement* list = FindChild(root, "relics");
    if (list == nullptr)
    {
        library.SetRelics({});
        return true;
    }
    // Counted apart from the read so that an empty list can be told from one whose entries were
    // all rejected. Three relic elements with no name among them give count 3 and no relics, which
    // fails; three with one named store that one; no elements at all store an empty list and
    // succeed.
    const size_t count = KyDesignReadUtils::CountChildren(list, "relic");
    const std::vector<KyRelicData> relics = KyDesignReadUtils::ReadEntries<KyRelicData>(
        list, "relic", [](const XMLElement* item, KyRelicData& relic) { return KySerialize::FromXML(item, relic); });
    if (count != 0 && relics.empty())
        return false;
    library.SetRelics(relics);
    return true;
}

bool ParsePools(const XMLElement* root, KyRelicLibrary& library)
{
    const XMLElement* list = FindChild(root, "pools");
    // Pools are optional, and without the element the library keeps the pools it had; a missing
    // relics element, by contrast, empties the relics.
    if (list == nullptr)
        return true;
    std::vector<KyRelicLibrary::Pool> pools;
    for (const XMLElement* item = list->FirstChildElement("pool"); item != nullptr;
         item = item->NextSiblingElement("pool"))
    {
        std::vector<KyStringFixed<64>> names;
        // One failing pool abandons them all, including those already collected, because SetPools
        // comes after the loop.
        if (!KySerialize::FromXML(item, "names", "name", names))
            return false;
        KyRelicLibrary::Pool pool;
        for (const KyStringFixed<64>& name : names)
        {
            const uint32_t id = KyHash::Compute(name.CStr());
            // Unknown names are dropped without a log: names A, B and C with no relic B give the
            // ids of A and C. A name listed twice stays twice.
            if (library.FindRelic(id) != nullptr)
                pool.push_back(id);
        }
        // Added even when no name was known, so the pools after it keep the index that GetPool
        // uses.
        pools.push_back(std::move(pool));
    }
    library.SetPools(pools);
    return true;
}

bool ParseMelee(const XMLElement* element, const char* childName, KyRelicAbilityMelee& melee)
{
    const XMLElement* child = FindChild(element, childName);
    // The name decides whether the melee counts; without one, a minspeed or frequency in the child
    // is ignored.
    if (child == nullptr || !KySerialize::FromXML(child, "name", melee.name))
        return false;
    ReadChild(child, "minspeed", melee.minSpeed);
    ReadChild(child, "frequency", melee.frequency);
    return true;
}

void ParseBuffGroups(const XMLElement* element, const char* listName, const char* itemName,
                     std::vector<KyRelicBuffGroup>& groups)
{
    const XMLElement* list = FindChild(element, listName);
    if (list == nullptr)
        return;
    groups.clear();
    groups.reserve(KyDesignReadUtils::CountChildren(list, itemName));
    KyDesignReadUtils::ForEachChild(list, itemName, [&](const XMLElement* item) {
        KyRelicBuffGroup group;
        // The result is not needed: a group without buffs is stored empty, so groups holding one
        // buff, none and two give three slots, with the last still at index 2.
        KySerialize::FromXML(item, "bufflist", "buff", group);
        groups.push_back(std::move(group));
    });
}

void ParseGroundEffects(const XMLElement* element, const char* itemName, std::vector<KyRelicGroundEffect>& effects)
{
    effects = KyDesignReadUtils::ReadEntries<KyRelicGroundEffect>(
        element, itemName, [](const XMLElement* item, KyRelicGroundEffect& effect) {
            return KySerialize::FromXML(item, "name", effect.name) &&
                   KySerialize::FromXML(item, "distance", effect.distance);
        });
}
}  // namespace KyRelicLibraryReaderDefs

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyRelicAbilitySettings& settings)
{
    if (element == nullptr)
        return true;
    ReadChild(element, "graphic", settings.graphic);
    ReadChild(element, "radius", settings.radius);
    ReadChild(element, "time", settings.time);
    ReadChild(element, "timetillmaxspeed", settings.timeTillMaxSpeed);
    ReadChild(element, "minactivationtime", settings.minActivationTime);
    ReadChild(element, "minactivationtimespeed", settings.minActivationTimeSpeed);
    ReadChild(element, "minjuicepctforactivation", settings.minJuicePctForActivation);
    ReadChild(element, "initialmomentuminfluencetime", settings.initialMomentumInfluenceTime);
    ReadChild(element, "groundimpactgrenade", settings.groundImpactGrenade);
    // Checked here because ParseGroundEffects overwrites the list even when it finds no items.
    if (const XMLElement* effects = FindChild(element, "groundeffects"))
        KyRelicLibraryReaderDefs::ParseGroundEffects(effects, "effect", settings.groundEffects);
    KyRelicLibraryReaderDefs::ParseMelee(element, "melee", settings.melee);
    KyRelicLibraryReaderDefs::ParseMelee(element, "airmelee", settings.airMelee);
    if (const XMLElement* sound = FindChild(element, "sound"))
        FromXML(sound, "mainsound", settings.mainSound);
    if (const XMLElement* headLand = FindChild(element, "headland"))
    {
        // A headland element replaces the statuses, so earlier ones do not survive even when it
        // lists none.
        settings.headLandStatuses.clear();
        FromXML(headLand, "applystatus", settings.headLandStatuses);
        ReadChild(headLand, "particleeffect", settings.headLandParticleEffect);
    }
    if (const XMLElement* gravity = FindChild(element, "lowergravity"))
    {
        // The value switches the whole block on: a lowergravity element holding only a timeafter
        // of 2 changes nothing, and exitonground stays true by default.
        if (FromXML(gravity, "value", settings.lowerGravityValue))
        {
            ReadChild(gravity, "timeafter", settings.lowerGravityTimeAfter);
            ReadChild(gravity, "decaytime", settings.lowerGravityDecayTime);
            ReadChild(gravity, "exitonground", settings.lowerGravityExitOnGround);
        }
    }
    ReadChild(element, "speed", settings.speed);
    ReadChild(element, "initialspeed", settings.initialSpeed);
    ReadChild(element, "turnspeed", settings.turnSpeed);
    ReadChild(element, "invulnerabletime", settings.invulnerableTime);
    ReadChild(element, "grenade", settings.grenade);
    ReadChild(element, "activateonhold", settings.activateOnHold);
    ReadChild(element, "forcedismount", settings.forceDismount);
    if (const XMLElement* particle = FindChild(element, "particleeffect"))
    {
        if (FromXML(particle, "name", settings.particleEffectName))
            ReadChild(particle, "postabilitytime", settings.particleEffectPostAbilityTime);
    }
    if (const XMLElement* burst = FindChild(element, "burstspeed"))
    {
        // The time counts only together with a percentage.
        if (FromXML(burst, "deltaspeedpercent", settings.burstSpeedDeltaPercent))
            FromXML(burst, "time", settings.burstSpeedTime);
    }
    ReadChild(element, "ignoremelee", settings.ignoreMelee);
    FromXML(element, "abilitycollision", "collision", settings.abilityCollision);
    ReadChild(element, "entityname", settings.entityName);
    ReadChild(element, "activateparticle", settings.activateParticle);
    ReadChild(element, "offset", settings.offset);
    return true;
}

bool FromXML(const XMLElement* element, KyRelicData& relic)
{
    if (element == nullptr || !FromXML(element, "name", relic.m_name))
        return false;
    // ParsePools hashes its names from the same string type with the same function, which is what
    // lets a pool entry find this relic.
    relic.m_id = KyHash::Compute(relic.m_name.CStr());
    ReadChild(element, "tieramount", relic.m_tierAmount);
    ReadChild(element, "icon", relic.m_icon);
    ReadChild(element, "video", relic.m_video);
    FromXML(element, "guidedescriptions", "desc", relic.m_guideDescriptions);
    ReadChild(element, "displayname", relic.m_displayName);
    ReadChild(element, "description0", relic.m_description0);
    ReadChild(element, "description1", relic.m_description1);
    ReadChild(element, "deltaabilitycapacity", relic.m_deltaAbilityCapacity);
    if (const XMLElement* passive = FindChild(element, "passive"))
    {
        if (const XMLElement* modifiers = FindChild(passive, "levelmodifiers"))
            relic.m_passiveLevelModifiers = KyDesignReadUtils::ReadEntries<KyLevelModifier>(
                modifiers, "modifier",
                [](const XMLElement* item, KyLevelModifier& modifier) { return FromXML(item, modifier); });
        KyRelicLibraryReaderDefs::ParseBuffGroups(passive, "buffs", "group", relic.m_passiveBuffGroups);
    }
    if (const XMLElement* active = FindChild(element, "activeability"))
    {
        // A relic without an ability type still counts; its ability is not read.
        KyStringFixed<64> type;
        if (!FromXML(active, "type", type))
            return true;
        // An unknown word leaves the type as it was, yet the settings and buff groups below are
        // still read.
        KyRelicUtils::GetAbilityTypeFromString(type.CStr(), relic.m_activeAbilityType);
        if (const XMLElement* settings = FindChild(active, "settings"))
            FromXML(settings, relic.m_activeAbilitySettings);
        KyRelicLibraryReaderDefs::ParseBuffGroups(active, "buffs", "group", relic.m_activeAbilityBuffGroups);
    }
    return true;
}
}  // namespace KySerialize
