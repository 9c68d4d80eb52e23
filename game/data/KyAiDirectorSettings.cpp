/*
 * Turns the director's XML design document into a KyAiDirectorSettings object that the caller
 * owns. Control runs from LoadSettings, which loads and checks the document, into the FromXML
 * overload for the whole settings, and from there through one list helper into a small reader per
 * record type. A reader's bool decides whether its record is kept, while a false from the settings
 * overload ends the load. Values are written straight into the target as they are read, so a load
 * that fails part way leaves the earlier fields already changed. The range checks come last
 * because they judge the final values, defaults included.
 */
#include "game/data/KyAiDirectorSettings.h"

#include <strings.h>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kLoadFunction = "KyAiDirectorReader::LoadSettings";

// The list rule: a missing list keeps the vector; a present one is refilled
// with the items that read, each from the record's defaults. False when there
// were items and none read.
template <typename T, typename Reader>
bool ReadDirectorList(const XMLElement* parent, const char* listName, const char* itemName, std::vector<T>& values,
              Reader read)
{
    const XMLElement* list = FindChild(parent, listName);
    if (list == nullptr)
        return true;
    values.clear();
    size_t count = 0;
    for (const XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        ++count;
        // A fresh record for each item keeps values from leaking between neighbours: a field
        // absent in the second item gets the type's default, not what the first item held.
        T value;
        if (read(item, value))
            values.push_back(std::move(value));
    }
    // An empty list element is valid and leaves an empty vector. With three items of which one is
    // rejected, two are kept and the result is true; with all three rejected, count is 3, the
    // vector is empty and the result is false.
    return count == 0 || !values.empty();
}

// "intelmode" 1, "objectivemode" 2, "cooldownmode" 3 of a four-entry table.
template <typename T>
void ResizeTable(KyAiGameModeTable<T>& table)
{
    // Must run before any entry is indexed, since the tables start as empty vectors. Entries added
    // here are value-initialised, so a float table starts as four zeros; a table that already has
    // four entries keeps its values.
    table.resize(4);
}

// Both texts are required, and a false return makes ReadDirectorList drop this one item and go on
// with the next. The hash is taken only after the name has been read, so the two agree for every
// record kept.
bool ReadNamedCharacter(const XMLElement* element, KyAiNamedCharacter& character)
{
    if (!KySerialize::FromXML(element, "name", character.name) ||
        !KySerialize::FromXML(element, "character", character.character))
        return false;
    character.nameHash = KyHash::Compute(character.name.CStr());
    return true;
}

// Nothing is required here, so an item is never dropped: an empty element still yields a level
// with no modifiers and all three thresholds at -1.
bool ReadAggressionLevel(const XMLElement* element, KyAiAggressionLevel& level)
{
    KySerialize::FromXML(element, "modifiers", "modifier", level.modifiers);
    ReadChild(element, "scorethreshold", level.scorethreshold);
    ReadChild(element, "timethreshold", level.timethreshold);
    ReadChild(element, "tradeshowtimethreshold", level.tradeshowtimethreshold);
    return true;
}

// Accepts every item. Without "minperflevel" the range keeps the default of -1.
bool ReadPerfLevelRange(const XMLElement* element, KyAiPerfLevelRange& range)
{
    ReadChild(element, "minperflevel", range.minperflevel);
    KySerialize::FromXML(element, "modifiers", "modifier", range.modifiers);
    return true;
}

// Needs both the buff and its exclusion list. If either fails to read, the whole entry is dropped
// instead of being kept half filled.
bool ReadIncompatibleBuff(const XMLElement* element, KyAiIncompatibleBuff& buff)
{
    if (!KySerialize::FromXML(element, "buff", buff.buff))
        return false;
    return KySerialize::FromXML(element, "excludebuffs", "buff", buff.excludebuffs);
}

// Every item is kept; one without a "weight" counts with the default weight of 1.
bool ReadPowerupSpawn(const XMLElement* element, KyAiPowerupSpawn& spawn)
{
    ReadChild(element, "entity", spawn.entity);
    ReadChild(element, "weight", spawn.weight);
    return true;
}

// Only the category is required. The other fields keep their struct defaults, which for
// "performancerequired" and "maxcount" is 0.
bool ReadInstance(const XMLElement* element, KyAiSpawnRuleInstance& instance)
{
    if (!KySerialize::FromXML(element, "category", instance.category))
        return false;
    ReadChild(element, "performancerequired", instance.performancerequired);
    ReadChild(element, "maxcount", instance.maxcount);
    ReadChild(element, "numenemies", instance.numenemies);
    return true;
}

// This wrapper and the next three give ReadDirectorList one plain function to take. The name
// FromXML is overloaded, so passing it directly would leave the compiler unable to deduce the
// Reader type.
bool ReadGoreEntity(const XMLElement* element, KyStringFixed<64>& entity) { return KySerialize::FromXML(element, entity); }

bool ReadCategory(const XMLElement* element, KyAiEnemyCategory& category) { return KySerialize::FromXML(element, category); }

bool ReadRule(const XMLElement* element, KyAiSpawnRule& rule) { return KySerialize::FromXML(element, rule); }

bool ReadCapSet(const XMLElement* element, KyAiCapSet& capSet) { return KySerialize::FromXML(element, capSet); }

// Each cap is optional by itself: a "caps" element holding just "insane" changes that one and
// leaves the other two as they were, 4.0 unless set earlier.
void ParseCaps(const XMLElement* aggression, KyAiAggressionCaps& caps)
{
    const XMLElement* element = FindChild(aggression, "caps");
    if (element == nullptr)
        return;
    ReadChild(element, "friendly", caps.friendly);
    ReadChild(element, "normal", caps.normal);
    ReadChild(element, "insane", caps.insane);
}
}  // namespace

void KyAiDirectorSettings::RegisterCategoryIds(KyGameSessionIdRegistry& registry) const
{
    // The index is the category's place among those kept, not among those in the document. If the
    // second of three categories is dropped while loading, the third registers with index 1, so
    // peers that share these ids need the same list in the same order.
    for (size_t i = 0; i < categories.size(); ++i)
        registry.RegisterSequentialId(kCategoryIdCategory, static_cast<uint32_t>(i), categories[i].name.CStr());
}

namespace KyAiDirectorReader
{
bool LoadSettings(const char* path, KyResourceManager* resources, KyAiDirectorSettings* settings)
{
    // Runs before the argument checks, so each call starts by giving up the previous registration,
    // even a call that then fails.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || settings == nullptr)
        return false;
    // The path is also printed with %s in the messages below, which needs a real string, so null
    // becomes an empty one.
    const char* filePath = path != nullptr ? path : "";
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, filePath, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFunction, "Failed to load AI settings file %s.", filePath);
        return false;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFunction, "Failed to parse XML document for %s.", filePath);
        return false;
    }
    const XMLElement* ai = document.FirstChildElement("ai");
    if (ai == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFunction, "Failed to find AI tag in %s.", filePath);
        return false;
    }
    // Done once the "ai" tag is found and before any setting is read. The returns above therefore
    // leave the key without a new registration, while the failures below come after it.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    const XMLElement* element = ai->FirstChildElement("settings");
    if (element == nullptr)
    {
        KySerialize::LogMissingTag("settings");
        return false;
    }
    // Missing optional elements do not fail this call, but a missing required one does, and by
    // then the fields read before it have already been overwritten.
    if (!KySerialize::FromXML(element, *settings))
        return false;
    // The slot cap needs a cap set, and the spawn-interval pacing divides by
    // its range and step time and would make no steps from a zero lerp time.
    if (settings->maxenemies.capsets.empty())
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFunction, "AI settings in %s have no cap set.", filePath);
        return false;
    }
    // The tests are written as negated "greater than" so that a NaN is rejected too, because every
    // comparison with NaN is false. Equal ends also fail: a range from 2 to 2 gives 2 > 2, which
    // is false, and its width of zero could not be divided by.
    if (!(settings->spawnintervaltotallerptime > 0.0f) || !(settings->spawnintervalsteptime > 0.0f) ||
        !(settings->spawnintervaltime.m_to > settings->spawnintervaltime.m_from))
    {
        KyLog(kLogError, g_logChannelDefault, kLoadFunction,
              "AI settings in %s need positive spawn interval lerp and step times and a spawn interval time maximum "
              "above its minimum.",
              filePath);
        return false;
    }
    return true;
}
}  // namespace KyAiDirectorReader

namespace KyAiDirectorReaderDefs
{
// Entries 1 and 2 are required. With "intelmode" 0.3, "objectivemode" 0.5 and no "cooldownmode"
// the table becomes 0, 0.3, 0.5, 0.3. The resize comes before the reads, so even a failed parse
// leaves a table of four entries.
bool ParseSpawnChance(const XMLElement* element, KyAiGameModeTable<float>& table)
{
    if (element == nullptr)
        return false;
    ResizeTable(table);
    if (!KySerialize::FromXML(element, "objectivemode", table[2]) ||
        !KySerialize::FromXML(element, "intelmode", table[1]))
        return false;
    // Set before the optional read, so that an absent "cooldownmode" falls back to the intel mode
    // chance instead of zero.
    table[3] = table[1];
    ReadChild(element, "cooldownmode", table[3]);
    return true;
}

bool ParseSpawnRules(const XMLElement* settings, const char* listName, const char* itemName,
                     std::vector<KyAiSpawnRule>& rules)
{
    return ReadDirectorList(settings, listName, itemName, rules, &ReadRule);
}

// Takes the list element itself, where ReadDirectorList takes the parent and looks the list up.
// The null case differs as well: here the vector is emptied, there it is left alone. The result
// follows the same rule, false only when there were items and none could be read.
bool ParseSpawnRuleInstances(const XMLElement* categories, const char* itemName,
                             std::vector<KyAiSpawnRuleInstance>& instances)
{
    instances.clear();
    if (categories == nullptr)
        return true;
    size_t count = 0;
    for (const XMLElement* item = categories->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        ++count;
        KyAiSpawnRuleInstance instance;
        if (ReadInstance(item, instance))
            instances.push_back(instance);
    }
    return count == 0 || !instances.empty();
}
}  // namespace KyAiDirectorReaderDefs

namespace KySerialize
{
// All three modes are optional and the result is always true, so a set is never dropped. A mode
// that is absent keeps the default range from the resize.
bool FromXML(const XMLElement* element, KyAiCapSet& capSet)
{
    ReadChild(element, "performancerequired", capSet.performancerequired);
    ResizeTable(capSet.caps);
    ReadChild(element, "objectivemode", capSet.caps[2]);
    ReadChild(element, "intelmode", capSet.caps[1]);
    ReadChild(element, "cooldownmode", capSet.caps[3]);
    return true;
}

bool FromXML(const XMLElement* element, KyAiMaxEnemies& maxEnemies)
{
    if (element == nullptr)
        return false;
    ReadChild(element, "hardmax", maxEnemies.hardmax);
    ReadChild(element, "scoreformaxspawns", maxEnemies.scoreformaxspawns);
    // The result can be ignored because ReadCapSet accepts every item, so this list cannot report
    // failure. LoadSettings makes the separate check that at least one set exists.
    ReadDirectorList(element, "capsets", "set", maxEnemies.capsets, &ReadCapSet);
    return true;
}

bool FromXML(const XMLElement* element, KyAiSpawnScheme& scheme)
{
    KyStringFixed<64> type;
    if (!FromXML(element, "type", type))
        return false;
    // The position in this array is the number stored in the scheme, so reordering it changes the
    // meaning of existing values. The loop bound below must match its length.
    static constexpr const char* kTypes[] = {"spawnpoints", "sky", "ground", "sidehazard", "custom"};
    // Stays -1 for a word that is not in the table, and the scheme still counts as read. Case is
    // ignored, so "Sky" gives 1.
    scheme.type = -1;
    for (int32_t i = 0; i < 5; ++i)
    {
        if (strcasecmp(type.CStr(), kTypes[i]) == 0)
            scheme.type = i;
    }
    ReadChild(element, "allowedinxview", scheme.allowedinxview);
    ReadChild(element, "allowedinyview", scheme.allowedinyview);
    ReadChild(element, "withinarenawalls", scheme.withinarenawalls);
    ReadChild(element, "further", scheme.further);
    if (const XMLElement* range = FindChild(element, "range"))
    {
        ReadChild(range, "min", scheme.rangeMin);
        ReadChild(range, "max", scheme.rangeMax);
    }
    ReadChild(element, "normalizedcameraposx", scheme.normalizedcameraposx);
    KyStringFixed<64> side;
    // An absent "sidechoice" keeps the current value, while one that is present but unknown sets
    // 0.
    if (ReadChild(element, "sidechoice", side))
    {
        if (strcasecmp(side.CStr(), "levelpick") == 0)
            scheme.sidechoice = 3;
        else if (strcasecmp(side.CStr(), "left") == 0)
            scheme.sidechoice = 1;
        else if (strcasecmp(side.CStr(), "right") == 0)
            scheme.sidechoice = 2;
        else
            scheme.sidechoice = 0;
    }
    return true;
}

// Name, character and the gun list are required; a category lacking one of them is dropped from
// the list. The other reads have their results ignored, so a bad spawn chance or spawn scheme does
// not cost the category its place.
bool FromXML(const XMLElement* element, KyAiEnemyCategory& c)
{
    if (!FromXML(element, "name", c.name))
        return false;
    c.nameHash = KyHash::Compute(c.name.CStr());
    if (!FromXML(element, "character", c.character))
        return false;
    ReadChild(element, "alias", c.alias);
    // Computed whether or not an alias was read, so the initial value of the field does not
    // survive a load.
    c.aliasHash = KyHash::Compute(c.alias.CStr());
    ReadChild(element, "brain", c.brain);
    ReadChild(element, "lifeform", c.lifeform);
    ReadChild(element, "vehicle", c.vehicle);
    // Without this element the table stays empty instead of getting four entries, so code that
    // indexes it has to allow for size zero.
    if (const XMLElement* chance = FindChild(element, "spawnchance"))
        KyAiDirectorReaderDefs::ParseSpawnChance(chance, c.spawnchance);
    if (const XMLElement* scheme = FindChild(element, "spawnscheme"))
        FromXML(scheme, c.spawnscheme);
    c.performancerequired = 0;
    ReadChild(element, "performancerequired", c.performancerequired);
    // Must sit between the two reads: the trade show value starts as a copy of the normal one and
    // is then replaced if it has its own element. With "performancerequired" 12 and nothing else,
    // both end up as 12.
    c.tradeshowperformancerequired = c.performancerequired;
    ReadChild(element, "tradeshowperformancerequired", c.tradeshowperformancerequired);
    ReadChild(element, "buff", c.buff);
    ReadChild(element, "maxcount", c.maxcount);
    // This check comes late, but returning false here is harmless to the list, as the half-filled
    // category is a local of ReadDirectorList and is discarded.
    if (!FromXML(element, "guns", "gun", c.guns))
        return false;
    FromXML(element, "palettes", "palette", c.palettes);
    ReadChild(element, "headframe", c.headframe);
    ReadChild(element, "shoulderframe", c.shoulderframe);
    ReadChild(element, "backpackframe", c.backpackframe);
    ReadChild(element, "intelcarryamount", c.intelcarryamount);
    ReadChild(element, "objectivetarget", c.objectivetarget);
    ReadChild(element, "despawndistance", c.despawndistance);
    ReadChild(element, "allowedretreat", c.allowedretreat);
    ReadChild(element, "gangeduponenemy", c.gangeduponenemy);
    ReadChild(element, "allowedparachute", c.allowedparachute);
    ReadChild(element, "disabletripping", c.disabletripping);
    ReadChild(element, "isflyer", c.isflyer);
    ReadChild(element, "isboss", c.isboss);
    ReadChild(element, "acceptaggressionmodifiers", c.acceptaggressionmodifiers);
    ReadChild(element, "priorityspawn", c.priorityspawn);
    ReadChild(element, "slotstaken", c.slotstaken);
    ReadChild(element, "killwaveslots", c.killwaveslots);
    ReadChild(element, "zoningdistance", c.zoningdistance);
    FromXML(element, "modifiers", "modifier", c.modifiers);
    ReadChild(element, "paletteoverridesbuffs", c.paletteoverridesbuffs);
    return true;
}

// Only the name is required. The remaining fields keep the defaults of KyAiSpawnRule when absent,
// for example -1 for "slotoverride" and "staggertimeinterval".
bool FromXML(const XMLElement* element, KyAiSpawnRule& r)
{
    if (!FromXML(element, "name", r.name))
        return false;
    r.nameHash = KyHash::Compute(r.name.CStr());
    ReadChild(element, "category", r.category);
    // The result is ignored, so a rule whose instances all fail to read is still kept, with an
    // empty instance list.
    if (const XMLElement* categories = FindChild(element, "categories"))
        KyAiDirectorReaderDefs::ParseSpawnRuleInstances(categories, "instance", r.instances);
    ReadChild(element, "performancerequired", r.performancerequired);
    ReadChild(element, "minspawnchance", r.minspawnchance);
    ReadChild(element, "initialspawnchance", r.initialspawnchance);
    ReadChild(element, "rollinterval", r.rollinterval);
    ReadChild(element, "isobjective", r.isobjective);
    ReadChild(element, "buff", r.buff);
    ReadChild(element, "deltachanceonfailure", r.deltachanceonfailure);
    ReadChild(element, "deltachanceonsuccess", r.deltachanceonsuccess);
    ReadChild(element, "initialcooldown", r.initialcooldown);
    ReadChild(element, "cooldownonsuccess", r.cooldownonsuccess);
    ReadChild(element, "numenemies", r.numenemies);
    ReadChild(element, "respectmaxenemiescount", r.respectmaxenemiescount);
    ReadChild(element, "respectspawnintervaltime", r.respectspawnintervaltime);
    ReadChild(element, "triggerhordetracker", r.triggerhordetracker);
    ReadChild(element, "staggertimeinterval", r.staggertimeinterval);
    ReadChild(element, "slotoverride", r.slotoverride);
    ReadChild(element, "postspawnlulltime", r.postspawnlulltime);
    ReadChild(element, "triggergeneralcliponspawn", r.triggergeneralcliponspawn);
    ReadChild(element, "isambush", r.isambush);
    ReadChild(element, "soundtrack", r.soundtrack);
    ReadChild(element, "pickcategoryeachspawn", r.pickcategoryeachspawn);
    ReadChild(element, "signalactivate", r.signalactivate);
    ReadChild(element, "spawnmethod", r.spawnmethod);
    // Has to follow the read of "spawnmethod", and is recomputed even when that element is absent,
    // so text and hash stay in step.
    r.spawnmethodHash = KyHash::Compute(r.spawnmethod.CStr());
    ReadChild(element, "spawnrulelifetime", r.spawnrulelifetime);
    if (const XMLElement* restrictions = FindChild(element, "restrictions"))
        ReadChild(restrictions, "bosscount", r.bosscount);
    return true;
}

// Required elements are read through FromXML with the result tested, optional ones through
// ReadChild with the result ignored. Moving a field from one group to the other changes which
// documents load at all.
bool FromXML(const XMLElement* e, KyAiDirectorSettings& s)
{
    if (e == nullptr)
        return false;
    const XMLElement* maxEnemies = e->FirstChildElement("maxenemies");
    if (maxEnemies == nullptr)
    {
        LogMissingTag("maxenemies");
        return false;
    }
    FromXML(maxEnemies, s.maxenemies);
    // The chain stops at the first element that fails, so later ones are not read. Since all ten
    // must be present, the struct defaults of these fields, such as 5.0 for "spawnradius", never
    // stand in for a missing element.
    if (!KySerialize::FromXML(e, "spawnradius", s.spawnradius) ||
        !KySerialize::FromXML(e, "initspawndelay", s.initspawndelay) ||
        !KySerialize::FromXML(e, "spawninterval", s.spawninterval) ||
        !KySerialize::FromXML(e, "spawnpeektime", s.spawnpeektime) ||
        !KySerialize::FromXML(e, "spawninvulnerabilitytime", s.spawninvulnerabilitytime) ||
        !KySerialize::FromXML(e, "spawncannotberiddentime", s.spawncannotberiddentime) ||
        !KySerialize::FromXML(e, "idletime", s.idletime) || !KySerialize::FromXML(e, "shootchance", s.shootchance) ||
        !KySerialize::FromXML(e, "aimtime", s.aimtime) || !KySerialize::FromXML(e, "aimcooldown", s.aimcooldown))
        return false;
    ReadChild(e, "jumpchance", s.jumpchance);
    ReadChild(e, "jumpthreshold", s.jumpthreshold);
    ReadChild(e, "rollcheckrange", s.rollcheckrange);
    ReadChild(e, "rollcheckinterval", s.rollcheckinterval);
    ReadChild(e, "rollchance", s.rollchance);
    ReadChild(e, "rollcooldown", s.rollcooldown);
    ReadChild(e, "hopbackchance", s.hopbackchance);
    ReadChild(e, "hopbackspeedx", s.hopbackspeedx);
    ReadChild(e, "hopbackspeedy", s.hopbackspeedy);
    // Required as well, although it sits among optional values; so is "inteltemplatehiteffect"
    // further down.
    if (!KySerialize::FromXML(e, "headrideinvulnerabilitytime", s.headrideinvulnerabilitytime))
        return false;
    ReadChild(e, "defaultstaggertime", s.defaultstaggertime);
    ReadChild(e, "initialaggressiondelay", s.initialaggressiondelay);
    ReadChild(e, "headridetumblechance", s.headridetumblechance);
    ReadChild(e, "headridetumblechancetime", s.headridetumblechancetime);
    ReadChild(e, "headridetumblechancestart", s.headridetumblechancestart);
    ReadChild(e, "parachutechance", s.parachutechance);
    ReadChild(e, "parachuteplatformlandchance", s.parachuteplatformlandchance);
    ReadChild(e, "parachutespeedx", s.parachutespeedx);
    ReadChild(e, "parachutespeedy", s.parachutespeedy);
    ReadChild(e, "parachuteridespeedmultiplier", s.parachuteridespeedmultiplier);
    ReadChild(e, "parachutetumbleridetime", s.parachutetumbleridetime);
    if (!FromXML(e, "inteltemplatehiteffect", s.inteltemplatehiteffect))
        return false;
    ReadChild(e, "postobjectivecooldown", s.postobjectivecooldown);
    ReadChild(e, "ambientfauxalienspawntime", s.ambientfauxalienspawntime);
    ReadChild(e, "ambientfauxalienspawnchance", s.ambientfauxalienspawnchance);
    ReadChild(e, "ambientfauxalienfleetime", s.ambientfauxalienfleetime);
    ReadChild(e, "initbootfauxaliens", s.initbootfauxaliens);
    ReadChild(e, "totalactivealiens", s.totalactivealiens);
    // Optional here, but this range and the next two times must pass the checks at the end of
    // LoadSettings. The defaults of 2.0 and 0.5 for the lerp and step times satisfy them.
    ReadChild(e, "spawnintervaltime", s.spawnintervaltime);
    ReadChild(e, "spawnintervaltotallerptime", s.spawnintervaltotallerptime);
    ReadChild(e, "spawnintervalsteptime", s.spawnintervalsteptime);
    ReadChild(e, "spawnintervalrefreshtime", s.spawnintervalrefreshtime);
    ReadChild(e, "spawnintervaltimeminslotforreset", s.spawnintervaltimeminslotforreset);
    ReadChild(e, "distanceawayfromextractionpoint", s.distanceawayfromextractionpoint);
    ReadChild(e, "intelparticlecooldowntime", s.intelparticlecooldowntime);
    ReadChild(e, "recyclechance", s.recyclechance);
    ReadChild(e, "recycledelay", s.recycledelay);
    ReadChild(e, "initialspawns", s.initialspawns);
    ReadChild(e, "initialpowerupspawns", s.initialpowerupspawns);
    // This group and "tumble" are nested elements whose short child names map to prefixed fields,
    // so "expirationtime" fills mementoexpirationtime. A missing group leaves all its fields
    // unchanged.
    if (const XMLElement* mementos = e->FirstChildElement("mementos"))
    {
        ReadChild(mementos, "expirationtime", s.mementoexpirationtime);
        ReadChild(mementos, "respawndist", s.mementorespawndist);
    }
    if (const XMLElement* tumble = e->FirstChildElement("tumble"))
    {
        ReadChild(tumble, "basedecel", s.tumblebasedecel);
        ReadChild(tumble, "rolldecel", s.tumblerolldecel);
        ReadChild(tumble, "rollthreshold", s.tumblerollthreshold);
        ReadChild(tumble, "restthreshold", s.tumblerestthreshold);
        ReadChild(tumble, "horizonpushmult", s.tumblehorizonpushmult);
        ReadChild(tumble, "horizonpushmin", s.tumblehorizonpushmin);
    }
    // A missing or empty list passes. One bad entry among good ones is just dropped, but a
    // "vehicles" list whose only vehicle lacks its "character" makes the whole load fail, and the
    // lists after it are not read.
    if (!ReadDirectorList(e, "enemies", "category", s.categories, &ReadCategory) ||
        !ReadDirectorList(e, "helpfulai", "ai", s.helpfulai, &ReadNamedCharacter) ||
        !ReadDirectorList(e, "vehicles", "vehicle", s.vehicles, &ReadNamedCharacter) ||
        !ReadDirectorList(e, "goreentities", "goreentity", s.goreentities, &ReadGoreEntity) ||
        !KyAiDirectorReaderDefs::ParseSpawnRules(e, "spawnrules", "spawnrule", s.spawnrules) ||
        !ReadDirectorList(e, "powerupspawns", "powerupspawn", s.powerupspawns, &ReadPowerupSpawn))
        return false;
    // The same element serves twice: its single values and caps are read here, and its
    // "aggressionlevel" children are collected as a list in the return statement.
    const XMLElement* aggression = e->FirstChildElement("aggression");
    if (aggression != nullptr)
    {
        ReadChild(aggression, "initialaggressiontime", s.initialaggressiontime);
        ReadChild(aggression, "addedtimepernode", s.addedtimepernode);
        ReadChild(aggression, "addedtimepernodecompletedquickly", s.addedtimepernodecompletedquickly);
        ReadChild(aggression, "completedquicklythresholdmin", s.completedquicklythresholdmin);
        ReadChild(aggression, "completedquicklythresholdmax", s.completedquicklythresholdmax);
        ReadChild(aggression, "addedtimepermissionvictory", s.addedtimepermissionvictory);
        ReadChild(aggression, "decaytimepermissionfailure", s.decaytimepermissionfailure);
        ParseCaps(aggression, s.aggressioncaps);
        ReadChild(aggression, "missionstartcap", s.missionstartcap);
    }
    // The readers for aggression levels and performance ranges accept every item, so only the
    // incompatible buffs can turn this result false, when entries exist and none of them reads.
    return ReadDirectorList(e, "aggression", "aggressionlevel", s.aggressionlevels, &ReadAggressionLevel) &&
           ReadDirectorList(e, "perflevelranges", "perflevelrange", s.perflevelranges, &ReadPerfLevelRange) &&
           ReadDirectorList(e, "incompatiblebuffs", "incompatiblebuff", s.incompatiblebuffs, &ReadIncompatibleBuff);
}
}  // namespace KySerialize
