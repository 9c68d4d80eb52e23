/*
 * Turns the "droprates" section of a design XML file into records and adds them to the manager.
 * LoadDropRateData opens the document, ParseDropRates walks its three groups, and Stage reads each
 * group into a vector through the FromXML overload for its record type before the entries are
 * added one by one. An entry needs its event or name; nearly everything else is optional and keeps
 * a start value when absent.
 */
#include "game/data/KyDropRateDataSerializer.h"

#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "game/data/KyDropRateUtils.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/data/KyInventoryItemKinds.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
constexpr const char* kDropRateLoadFunction = "KyDropRateDataSerializer::LoadDropRateData";

// "event" is required and must not be empty.
bool ReadEvent(const XMLElement* element, KyStringFixed<64>& name, uint32_t& id, int32_t& event)
{
    // Only a missing or empty name fails. A name that ParseDropEvent does not know is still
    // accepted, with event -1 and a normal hash in id, so it can be found by id but not by its own
    // event number.
    if (!KySerialize::FromXML(element, "event", name))
        return false;
    id = KyHash::Compute(name.CStr());
    event = KyDropRateUtils::ParseDropEvent(name.CStr());
    return true;
}

// A count given as its own text (both ends) and/or "min" and "max" children.
void ReadCount(const XMLElement* count, int32_t& min, int32_t& max)
{
    if (count == nullptr)
        return;
    int32_t value = 0;
    // The element's own text is applied first so that the children can refine it: a text of 3
    // gives 3 and 3, and a "max" child of 5 beside it then gives 3 and 5. An end that is given
    // nowhere keeps the caller's value.
    if (KySerialize::FromXML(count, value))
        min = max = value;
    ReadChild(count, "min", min);
    ReadChild(count, "max", max);
}

// Each weight is set to its start value, then read where present.
template <typename T>
void ReadWeights(const XMLElement* element, T& data, float start)
{
    // Pointers and names are paired by position, so a new weight has to go at the same place in
    // both arrays and the loop bound of 6 has to grow with them. T can be either record type
    // because both use the same six field names.
    float* weights[] = {&data.lootWeight,  &data.specialLootWeight, &data.powerupWeight,
                        &data.heartWeight, &data.coinWeight,        &data.coinGeneratorWeight};
    static constexpr const char* kNames[] = {"lootweight",  "speciallootweight", "powerupweight",
                                             "heartweight", "coinweight",        "coingeneratorweight"};
    for (int i = 0; i < 6; ++i)
    {
        *weights[i] = start;
        ReadChild(element, kNames[i], *weights[i]);
    }
}

// A required child: missing is logged, and the child is handed back.
const XMLElement* Required(const XMLElement* parent, const char* name)
{
    // The null result tells the caller to give up on the entry, so one entry logs at most one
    // missing tag.
    const XMLElement* child = FindChild(parent, name);
    if (child == nullptr)
        KySerialize::LogMissingTag(name);
    return child;
}

bool ReadItemWeight(const XMLElement* item, KyDropItemWeight& weight)
{
    const XMLElement* type = Required(item, "type");
    if (type == nullptr)
        return false;
    const XMLElement* value = Required(item, "weight");
    if (value == nullptr)
        return false;
    if (!KySerialize::FromXML(type, weight.type) || !KySerialize::FromXML(value, weight.weight))
        return false;
    // The name is resolved to its kind once, at load, and both are kept in the record.
    weight.itemKind = KyInventoryUtils::ParseItemKindName(weight.type.CStr());
    return true;
}

bool ReadPowerupWeight(const XMLElement* item, KyDropPowerupWeight& weight)
{
    const XMLElement* id = Required(item, "id");
    if (id == nullptr)
        return false;
    const XMLElement* value = Required(item, "weight");
    if (value == nullptr)
        return false;
    return KySerialize::FromXML(id, weight.id) && KySerialize::FromXML(value, weight.weight);
}

bool ReadSpawn(const XMLElement* element, KyLevelStartSpawnData& spawn)
{
    KyStringFixed<64> name;
    if (!KySerialize::FromXML(element, "event", name))
        return false;
    // Only the event number is kept here, not the name or its hash; an unknown name leaves -1 and
    // the spawn still counts as read.
    spawn.event = KyDropRateUtils::ParseDropEvent(name.CStr());
    ReadChild(element, "mindistance", spawn.minDistance);
    KySerialize::FromXML(element, "chances", "chance", spawn.chances);
    return true;
}

// KySerialize::FromXML is a qualified name, so its overloads are looked up here and not where the
// template is used: a new record type needs its overload declared in a header included above.
template <typename T>
std::vector<T> Stage(const XMLElement* list, const char* itemName)
{
    return KyDesignReadUtils::ReadEntries<T>(list, itemName,
                                             [](const XMLElement* item, T& entry) { return KySerialize::FromXML(item, entry); });
}
}  // namespace

namespace KyDropRateDataSerializer
{
bool LoadDropRateData(const char* fileName, KyResourceManager* resources, KyDropRateDataManager* manager)
{
    // The old registration goes first, so a load that stops at a missing section leaves nothing
    // registered under the key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    tinyxml2::XMLDocument document;
    const XMLElement* section =
        KyDesignFile::LoadSection(resources, manager, fileName, document, kDropRateLoadFunction, "droprates");
    if (section == nullptr)
        return false;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    // The section points into the local document, so it has to be parsed before this function
    // returns and the document is destroyed.
    ParseDropRates(section, manager);
    return false;
}

bool ParseDropRates(const XMLElement* section, KyDropRateDataManager* manager)
{
    if (manager == nullptr)
        return false;
    // Each group may be absent, and the order of the groups does not matter because adding to one
    // never looks at another. The results of the add calls are ignored: a duplicate is refused and
    // logged by the manager, the first entry stays, and the loop goes on.
    if (const XMLElement* overrides = FindChild(section, "overrides"))
        for (const KyDropRateOverrideData& data : Stage<KyDropRateOverrideData>(overrides, "droprate"))
            manager->AddDropRateOverrideData(data);
    if (const XMLElement* metadata = FindChild(section, "metadata"))
        for (const KyDropRateData& data : Stage<KyDropRateData>(metadata, "droprate"))
            manager->AddDropRateData(data);
    if (const XMLElement* templates = FindChild(section, "levelstarttemplates"))
        for (const KyLevelStartTemplateData& data : Stage<KyLevelStartTemplateData>(templates, "levelstarttemplate"))
            manager->AddLevelStartTemplate(data);
    return true;
}
}  // namespace KyDropRateDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyDropRateData& data)
{
    if (element == nullptr || !ReadEvent(element, data.eventName, data.eventId, data.event))
        return false;
    data.applyDirectlyToProfiles = false;
    ReadChild(element, "applydirectlytoprofiles", data.applyDirectlyToProfiles);
    // The start value -1 marks "chance" as absent. A single chance of 25 gives the list {25}, and
    // an explicit 0 also counts as given; only without it, or with a negative value, is the
    // "chances" list read.
    float single = -1.0f;
    ReadChild(element, "chance", single);
    if (single < 0.0f)
        FromXML(element, "chances", "chance", data.chances);
    else
        data.chances.push_back(single);
    FromXML(element, "additionalhearts", "chance", data.additionalHearts);
    if (const XMLElement* special = FindChild(element, "additionalspecialloot"))
    {
        // Emptied only when the element is present, so the entries read here replace the earlier
        // ones instead of adding to them.
        data.additionalSpecialLoot.clear();
        KyDesignReadUtils::ForEachChild(special, "specialloot", [&](const XMLElement* item) {
            KySpecialLootChance chance;
            ReadChild(item, "chance", chance.chance);
            ReadChild(item, "deltatier", chance.deltaTier);
            data.additionalSpecialLoot.push_back(chance);
        });
    }
    if (const XMLElement* coins = FindChild(element, "additionalcoins"))
    {
        ReadChild(coins, "chance", data.additionalCoinsChance);
        FromXML(FindChild(coins, "coingenerator"), data.additionalCoinsGenerator);
    }
    // Without this element the juice chance keeps its start value of -1, as the mothership coins
    // chance does below, while the additional coins chance above starts at 0.
    if (const XMLElement* juice = FindChild(element, "additionaljuice"))
    {
        ReadChild(juice, "chance", data.additionalJuiceChance);
        ReadChild(juice, "fullchanceadjust", data.fullChanceAdjust);
        ReadChild(juice, "emptychanceadjust", data.emptyChanceAdjust);
        // FindChild may return null here; ReadCount then leaves both ends as they are.
        ReadCount(FindChild(juice, "count"), data.juiceCountMin, data.juiceCountMax);
    }
    if (const XMLElement* coins = FindChild(element, "additionalmothershipcoins"))
    {
        ReadChild(coins, "chance", data.additionalMothershipCoinsChance);
        ReadCount(FindChild(coins, "count"), data.mothershipCoinsCountMin, data.mothershipCoinsCountMax);
        ReadChild(coins, "autovacuumonextract", data.autoVacuumOnExtract);
        ReadChild(coins, "entity", data.mothershipCoinEntity);
    }
    // An absent weight becomes 0 in a drop rate, while the override below starts at -1, its mark
    // for "not overridden".
    ReadWeights(element, data, 0.0f);
    if (const XMLElement* loot = FindChild(element, "loot"))
        if (const XMLElement* weights = FindChild(loot, "weights"))
            data.lootItemWeights = KyDesignReadUtils::ReadEntries<KyDropItemWeight>(weights, "item", &ReadItemWeight);
    if (const XMLElement* powerup = FindChild(element, "powerup"))
        if (const XMLElement* weights = FindChild(powerup, "weights"))
            data.powerupWeights =
                KyDesignReadUtils::ReadEntries<KyDropPowerupWeight>(weights, "powerup", &ReadPowerupWeight);
    FromXML(FindChild(element, "coingenerator"), data.coinGenerator);
    return true;
}

bool FromXML(const XMLElement* element, KyDropRateOverrideData& data)
{
    if (element == nullptr || !ReadEvent(element, data.eventName, data.eventId, data.event))
        return false;
    data.chance = -1.0f;
    ReadChild(element, "chance", data.chance);
    // An override that gives only "heartweight" 20 ends with 20 there and -1 in the other five.
    ReadWeights(element, data, -1.0f);
    // Without "index" the override is for index 1, so two entries for the same event that both
    // omit it collide in the manager and the second is refused.
    data.index = 1;
    ReadChild(element, "index", data.index);
    data.rollCount = 1;
    ReadChild(element, "rollcount", data.rollCount);
    FromXML(FindChild(element, "coingenerator"), data.coinGenerator);
    return true;
}

bool FromXML(const XMLElement* element, KyLevelStartTemplateData& data)
{
    if (element == nullptr || !FromXML(element, "name", data.name))
        return false;
    // This hash is what FindLevelStartTemplate compares, so callers have to search with a KyHash
    // of the same name.
    data.nameId = KyHash::Compute(data.name.CStr());
    if (const XMLElement* spawns = FindChild(element, "spawns"))
        data.spawns = KyDesignReadUtils::ReadEntries<KyLevelStartSpawnData>(spawns, "spawn", &ReadSpawn);
    return true;
}

bool FromXML(const XMLElement* element, KyCoinGeneratorData& data)
{
    if (element == nullptr)
        return false;
    // The two ends are read separately and not checked against each other. Unlike ReadCount, a
    // plain text in "count" is not used here, only its "min" and "max" children.
    if (const XMLElement* count = FindChild(element, "count"))
    {
        ReadChild(count, "min", data.countMin);
        ReadChild(count, "max", data.countMax);
    }
    if (const XMLElement* duration = FindChild(element, "duration"))
    {
        ReadChild(duration, "min", data.durationMin);
        ReadChild(duration, "max", data.durationMax);
    }
    return true;
}
}  // namespace KySerialize
