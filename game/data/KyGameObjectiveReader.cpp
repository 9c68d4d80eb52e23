/*
 * Turns the objective XML and the playlist XML into templates and playlists held by the objective
 * data manager. A template travels from its element to a KyObjectiveDefinition, then through
 * ParamsFrom into a params block plus a raw name and text list, and CreateObjectiveTemplate picks
 * the class by the hash of the type word. The config element is read before the templates, because
 * a definition takes one of its defaults from the manager's configuration. Playlists take a
 * separate path with one document per name, and a bad document costs only that playlist. Both
 * loaders drop the old data first, so a reload starts from nothing.
 */
#include "game/data/KyGameObjectiveReader.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "game/data/KyLevelPlaylist.h"

using namespace KyGameObjectiveDataTypes;
using KySerialize::FindChild;
using KySerialize::ReadChild;
using KySerialize::TextOf;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kObjectiveLoadFunction = "KyGameObjectiveReader::LoadObjectiveData";
constexpr const char* kPlaylistFunction = "KyGameObjectiveReader::LoadObjectivePlaylists";

// Converts a text by a level modifier value type into the value or the text.
void ConvertLevelModifierValue(int32_t type, const KyStringFixed<64>& text, KyLevelModifier::Value& value,
                               KyStringFixed<64>& textField)
{
    // At most one of the two outputs is written: numbers go to value and strings to textField. A
    // type outside the three cases writes neither, so the caller's initial contents stay. With the
    // text "3" an int type sets value.i to 3, while a string type stores the characters in
    // textField.
    switch (type)
    {
    case kLevelModifierParamFloat:
        KySerialize::FloatFromText(text.CStr(), value.f);
        break;
    case kLevelModifierParamInt:
        value.i = KyStringUtils::ToInt(text.CStr());
        break;
    case kLevelModifierParamString:
        textField = text;
        break;
    default:
        break;
    }
}

// Gives every kind's constructor the same plain function signature, so that its address can sit in
// kKinds. The object comes from new and nothing here keeps a pointer to it, so whoever receives
// the result must delete it or hand it on.
template <typename Kind>
KyGameObjectiveTemplate* Make(const KyObjectiveTemplateParams& params, const KyObjectivePropertyList& properties)
{
    return new Kind(params, properties);
}

// One row of the kind table: the hash of a type word and the function that builds the matching
// template. A new kind needs a row in kKinds, otherwise its elements end in the "unhandled type"
// log of LoadObjectiveData.
struct KindEntry
{
    uint32_t hash;
    KyGameObjectiveTemplate* (*make)(const KyObjectiveTemplateParams&, const KyObjectivePropertyList&);
};

// The kind words, hashed once, in the order they are compared.
const KindEntry kKinds[] = {
    {KyHash::Compute("killenemies"), &Make<KyKillEnemiesGameObjectiveTemplate>},
    {KyHash::Compute("carryobject"), &Make<KyCarryObjectGameObjectiveTemplate>},
    {KyHash::Compute("pickupobjects"), &Make<KyPickupObjectsGameObjectiveTemplate>},
    {KyHash::Compute("killenemygroup"), &Make<KyKillEnemyGroupGameObjectiveTemplate>},
    {KyHash::Compute("killwave"), &Make<KyKillWaveGameObjectiveTemplate>},
    {KyHash::Compute("survival"), &Make<KySurvivalGameObjectiveTemplate>},
    {KyHash::Compute("defendobject"), &Make<KyDefendObjectGameObjectiveTemplate>},
    {KyHash::Compute("defendcharacter"), &Make<KyDefendCharacterGameObjectiveTemplate>},
    {KyHash::Compute("destroyprop"), &Make<KyDestroyPropGameObjectiveTemplate>},
    {KyHash::Compute("obtainenemyitem"), &Make<KyObtainEnemyItemGameObjectiveTemplate>},
};

// Splits what is common to all kinds from the kind-specific properties, which travel beside the
// result as an unparsed list. A field added to the definition must be copied here as well, or the
// templates never see it.
KyObjectiveTemplateParams ParamsFrom(const KyObjectiveDefinition& d)
{
    KyObjectiveTemplateParams p;
    // CreateObjectiveTemplate compares this hash with the table, so both sides have to use
    // KyHash::Compute. The type word itself is not carried into the params.
    p.typeHash = KyHash::Compute(d.type.CStr());
    p.scoreEventHash = KyHash::Compute(d.scoreEvent.CStr());
    p.id = d.id;
    p.soundtrack = d.soundtrack;
    p.arenaLeftWallEntity = d.arenaLeftWallEntity;
    p.arenaRightWallEntity = d.arenaRightWallEntity;
    p.overridePalette = d.overridePalette;
    p.richPresenceId = d.richPresenceId;
    p.performanceScore = d.performanceScore;
    p.weight = d.weight;
    p.arenaWallOffsetX = d.arenaWallOffsetX;
    p.highPoiPercent = d.highPoiPercent;
    p.minHeartsOnCompletion = d.minHeartsOnCompletion;
    p.autoExtract = d.autoExtract;
    p.createVictoryExplosion = d.createVictoryExplosion;
    p.arenaWalls = d.arenaWalls;
    p.usePositiveCountdown = d.usePositiveCountdown;
    p.isBoss = d.isBoss;
    p.finalBoss = d.finalBoss;
    p.showIncomingBossUi = d.showIncomingBossUi;
    p.playObjectiveEndAnim = d.playObjectiveEndAnim;
    p.enableHorizontalBorderAdjustment = d.enableHorizontalBorderAdjustment;
    p.spawnLevelShopOnComplete = d.spawnLevelShopOnComplete;
    p.hudStyle = d.hudStyle;
    p.performanceRequired = d.performanceRequired;
    p.levelModifiers = d.levelModifiers;
    p.buffs = d.buffs;
    p.removeBuffsOnEnd = d.removeBuffsOnEnd;
    // The slot order is the one given by kClips in the definition reader, and the count of 4 has
    // to match in both places.
    for (int i = 0; i < 4; ++i)
        p.compassClips[i] = d.compassClips[i];
    p.compassBorderPixelsH = d.compassBorderPixelsH;
    p.compassBorderPixelsV = d.compassBorderPixelsV;
    p.reminderMode = d.reminderMode;
    return p;
}

// The result is the word's position plus one, which leaves 0 for an empty or unknown text:
// "timeronly" gives 1, "kills" 3 and "health" 6. Reordering the words changes the stored numbers,
// and a seventh word also needs a higher loop bound.
int32_t HudStyleFromText(const char* text)
{
    static constexpr const char* kStyles[] = {"timeronly", "pickups", "kills", "cages", "hidden", "health"};
    for (int32_t i = 0; i < 6; ++i)
        if (std::strcmp(text, kStyles[i]) == 0)
            return i + 1;
    return 0;
}

}  // namespace

namespace KySerialize
{
// Collects everything in a local config and hands it over in one step at the end. A failure
// halfway, such as an unreadable extractobjectdistance, therefore leaves the manager's present
// configuration untouched.
bool FromXML(const XMLElement* element, KyGameObjectiveDataManager* manager)
{
    if (manager == nullptr || element == nullptr)
        return false;
    KyObjectiveConfig config;
    KyValueRange<uint32_t> before;
    // The two ranges are required and end the read on failure, whereas the results of the
    // ReadChild calls are ignored, which makes those elements optional.
    if (!FromXML(element, "objectivesbeforeextract", before))
        return false;
    config.objectivesBeforeExtractMin = before.base;
    // A range is held as a base and a span, not as two ends, so the maximum is their sum: base 2
    // with span 3 gives 2 to 5.
    config.objectivesBeforeExtractMax = before.base + before.span;
    ReadChild(element, "extractareatime", config.extractAreaTime);
    ReadChild(element, "extractareafallbackwidth", config.extractAreaFallbackWidth);
    ReadChild(element, "intelperobjective", config.intelPerObjective);
    ReadChild(element, "chanceofintel", config.chanceOfIntel);
    ReadChild(element, "defaulthighpoipercent", config.defaultHighPoiPercent);
    KyValueRange<float> distance;
    if (!FromXML(element, "extractobjectdistance", distance))
        return false;
    config.extractObjectDistanceMin = distance.base;
    config.extractObjectDistanceMax = distance.base + distance.span;
    ReadChild(element, "afterextractdeltatimepercent", config.afterExtractDeltaTimePercent);
    ReadChild(element, "minafterextractdeltatimepercent", config.minAfterExtractDeltaTimePercent);
    ReadChild(element, "fullscreencompassverticalanglethreshold", config.fullScreenCompassVerticalAngleThreshold);
    manager->SetConfig(config);
    return true;
}

// Fills a definition from one template element. Properties and level modifiers are appended rather
// than replaced, so the caller passes a freshly made definition for each element. Only a null
// element or an unreadable id or type makes it fail; trouble with the reminder mode is logged and
// the definition still counts.
bool FromXML(const XMLElement* element, KyObjectiveDefinition& d)
{
    const KyGameObjectiveDataManager* objectives = KyGameDesignData::FindObjectiveDataManager();
    if (element == nullptr)
        return false;
    if (!FromXML(element, "id", d.id) || !FromXML(element, "type", d.type))
        return false;
    // From here on most optional fields get their default just before the read, so the default has
    // to stay ahead of its ReadChild call. Swapping the two would wipe out the value from the
    // file.
    d.scoreEvent.Clear();
    ReadChild(element, "scoreevent", d.scoreEvent);
    d.performanceScore = 0.0;
    ReadChild(element, "performancescore", d.performanceScore);
    d.soundtrack.Clear();
    ReadChild(element, "soundtrack", d.soundtrack);
    // No presence check is needed for hudstyle: a missing element ends up as style 0, the same as
    // an unknown word.
    d.hudStyle = HudStyleFromText(TextOf(FindChild(element, "hudstyle")));
    d.createVictoryExplosion = false;
    ReadChild(element, "createvictoryexplosion", d.createVictoryExplosion);
    // This flag and enableHorizontalBorderAdjustment start out true, unlike the other flags here,
    // so a file has to switch them off explicitly.
    d.playObjectiveEndAnim = true;
    ReadChild(element, "playobjectiveendanim", d.playObjectiveEndAnim);
    d.isBoss = false;
    ReadChild(element, "isboss", d.isBoss);
    d.finalBoss = false;
    ReadChild(element, "finalboss", d.finalBoss);
    d.showIncomingBossUi = false;
    ReadChild(element, "showincomingbossui", d.showIncomingBossUi);
    d.arenaWalls = false;
    ReadChild(element, "arenawalls", d.arenaWalls);
    d.arenaLeftWallEntity.Clear();
    d.arenaRightWallEntity.Clear();
    ReadChild(element, "arenaleftwallentity", d.arenaLeftWallEntity);
    ReadChild(element, "arenarightwallentity", d.arenaRightWallEntity);
    d.weight = 1.0f;
    ReadChild(element, "weight", d.weight);
    d.arenaWallOffsetX = 0.0f;
    ReadChild(element, "arenawalloffsetx", d.arenaWallOffsetX);
    // The fallback comes from the configuration, which is why LoadObjectiveData handles the config
    // element before any template. Without an objective manager in the design data the fallback is
    // 100.
    d.highPoiPercent = objectives != nullptr ? objectives->GetConfig().defaultHighPoiPercent : 100.0f;
    ReadChild(element, "highpoipercent", d.highPoiPercent);
    d.minHeartsOnCompletion = 0;
    ReadChild(element, "minheartsoncompletion", d.minHeartsOnCompletion);
    d.autoExtract = false;
    ReadChild(element, "autoextract", d.autoExtract);
    d.performanceRequired = 0.0;
    ReadChild(element, "performancerequired", d.performanceRequired);
    d.usePositiveCountdown = false;
    ReadChild(element, "usepositivecountdown", d.usePositiveCountdown);
    ReadChild(element, "overridepalette", d.overridePalette);
    d.enableHorizontalBorderAdjustment = true;
    ReadChild(element, "enablehorizontalborderadjustment", d.enableHorizontalBorderAdjustment);
    FromXML(element, "buffs", "buff", d.buffs);
    FromXML(element, "removebuffonend", "buff", d.removeBuffsOnEnd);
    // The entries are gathered as plain text first, because how "type" and "amount" convert
    // depends on the metadata of the stat, which is looked up afterwards. The parse result is not
    // needed: a failed list simply leaves no entries to loop over.
    std::vector<KyLevelModifierListEntry> entries;
    if (const XMLElement* list = FindChild(element, "levelmodifierlist"))
        KyGameObjectiveReader::ParseLevelModifierList(list, "modifier", entries);
    d.spawnLevelShopOnComplete = false;
    ReadChild(element, "spawnlevelshoponcomplete", d.spawnLevelShopOnComplete);
    // Without level modifier metadata the texts cannot be converted, so the definition is kept but
    // gets no modifiers from this list.
    if (const KyLevelModifierDataManager* levelModifiers = KyGameDesignData::FindLevelModifierDataManager())
    {
        for (const KyLevelModifierListEntry& entry : entries)
        {
            if (entry.id.IsEmpty())
                continue;
            const uint32_t stat = KyHash::Compute(entry.id.CStr());
            const KyLevelModifierMetadata* metadata = levelModifiers->FindLevelModifierMetadata(stat);
            // A stat without metadata is passed over silently here and the remaining entries still
            // count. The KyLevelModifier reader further down logs the same case.
            if (metadata == nullptr)
                continue;
            KyLevelModifier modifier;
            modifier.statId = stat;
            // An entry's "type" text is the modifier's parameter and is converted by paramType;
            // "amount" has its own type. One modifier can thus pair a string parameter with a
            // float amount.
            ConvertLevelModifierValue(metadata->paramType, entry.type, modifier.paramValue, modifier.paramText);
            ConvertLevelModifierValue(metadata->amountType, entry.amount, modifier.amountValue, modifier.amountText);
            d.levelModifiers.push_back(modifier);
        }
    }
    // Every child that has text is kept in document order, duplicates included, since the template
    // constructors build their lists from repeated elements. Common elements such as "weight" go
    // in too and are sorted out later through IsCommonProperty.
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        const char* text = child->GetText();
        // GetText gives null when an element does not begin with text, which drops nested blocks
        // such as a compassoverride holding child elements. "type" is dropped by name because it
        // is not among the common names, and the template constructors would report it as unknown.
        if (text == nullptr || std::strcmp(child->Name(), "type") == 0)
            continue;
        d.properties.push_back(KyObjectiveProperty{KyStringFixed<64>(child->Name()), KyStringFixed<64>(text)});
    }
    if (const XMLElement* compass = FindChild(element, "compassoverride"))
    {
        const XMLElement* both = compass->FirstChildElement("borderpixels");
        // The shared value must be applied before the two specific ones so that they can override
        // it. With borderpixels 40 and borderpixelsv 60 the result is 40 horizontally and 60
        // vertically. If the shared text does not read as a number, the vertical value is not
        // touched.
        if (both != nullptr && KySerialize::FloatFromText(TextOf(both), d.compassBorderPixelsH))
            d.compassBorderPixelsV = d.compassBorderPixelsH;
        if (const XMLElement* h = compass->FirstChildElement("borderpixelsh"))
            KySerialize::FloatFromText(TextOf(h), d.compassBorderPixelsH);
        if (const XMLElement* v = compass->FirstChildElement("borderpixelsv"))
            KySerialize::FloatFromText(TextOf(v), d.compassBorderPixelsV);
        // The position in this array is the index into compassClips. A clip element that is absent
        // leaves its slot as it was.
        static constexpr const char* kClips[4] = {"needleoffscreenlocal", "needleonscreenlocal",
                                                  "needleoffscreenremote", "needleonscreenremote"};
        for (int i = 0; i < 4; ++i)
            if (const XMLElement* clip = compass->FirstChildElement(kClips[i]))
                d.compassClips[i] = TextOf(clip);
    }
    // TextOf is relied on to return a readable string even for a missing element, since its first
    // character is examined without a check. A missing or unknown mode leaves reminderMode at its
    // initial value and does not reject the definition.
    const char* reminder = TextOf(FindChild(element, "remindermode"));
    if (reminder[0] == '\0')
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Reminder mode was not specified for %s",
              d.id.CStr());
    else if (std::strcmp(reminder, "default") == 0)
        d.reminderMode = 0;
    else if (std::strcmp(reminder, "hide") == 0)
        d.reminderMode = 1;
    else
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "invalid reminder mode %s (id %s)", reminder,
              d.id.CStr());
    ReadChild(element, "richpresenceid", d.richPresenceId);
    return true;
}
}  // namespace KySerialize

namespace KySerialize
{
// Reads a single modifier on its own, outside an objective's levelmodifierlist. The stat must be
// resolved before anything else, because its metadata decides how both texts are converted.
bool FromXML(const XMLElement* element, KyLevelModifier& modifier)
{
    const KyLevelModifierDataManager* levelModifiers = KyGameDesignData::FindLevelModifierDataManager();
    if (levelModifiers == nullptr || element == nullptr)
        return false;
    KyStringFixed<64> stat;
    if (!FromXML(element, "modifier", stat))
        return false;
    // The id goes into the caller's modifier ahead of the lookup, so after a false result the
    // modifier may already be partly written and should not be used.
    modifier.statId = KyHash::Compute(stat.CStr());
    const KyLevelModifierMetadata* metadata = levelModifiers->FindLevelModifierMetadata(modifier.statId);
    if (metadata == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Ignoring unknown stat modifier %s.",
              stat.CStr());
        return false;
    }
    // Both elements are optional. When one is absent its conversion is skipped, and the modifier
    // keeps the value the caller gave it.
    if (const XMLElement* type = FindChild(element, "type"))
        ConvertLevelModifierValue(metadata->paramType, KyStringFixed<64>(TextOf(type)), modifier.paramValue,
                                  modifier.paramText);
    if (const XMLElement* amount = FindChild(element, "amount"))
        ConvertLevelModifierValue(metadata->amountType, KyStringFixed<64>(TextOf(amount)), modifier.amountValue,
                                  modifier.amountText);
    return true;
}
}  // namespace KySerialize

namespace KyGameObjectiveReader
{
// Template constructors ask this before they log an unmatched property. The list has to follow the
// definition reader: a new text element handled there but missing here would be logged as unknown
// for each template that uses it. The comparison is exact, including case, and a null name counts
// as not common.
bool IsCommonProperty(const char* name)
{
    static constexpr const char* kCommon[] = {
        "id", "scoreevent", "soundtrack", "arenaleftwallentity", "arenarightwallentity", "performancescore", "weight",
        "arenawalloffsetx", "highpoipercent", "minheartsoncompletion", "autoextract", "createvictoryexplosion",
        "showincomingbossui", "arenawalls", "hudstyle", "performancerequired", "usepositivecountdown",
        "levelmodifierlist", "buffs", "overridepalette", "removebuffonend", "enablehorizontalborderadjustment",
        "remindermode", "playobjectiveendanim", "isboss", "finalboss", "spawnlevelshoponcomplete", "richpresenceid"};
    if (name == nullptr)
        return false;
    for (const char* common : kCommon)
        if (std::strcmp(name, common) == 0)
            return true;
    return false;
}

KyGameObjectiveTemplate* CreateObjectiveTemplate(const KyObjectiveTemplateParams& params,
                                                 const KyObjectivePropertyList& properties)
{
    // Only hashes are compared and the first matching row wins. The kind's constructor parses the
    // properties during this call, so a non-null result is already filled in.
    for (const KindEntry& kind : kKinds)
        if (kind.hash == params.typeHash)
            return kind.make(params, properties);
    return nullptr;
}

// A null list returns false and leaves entries alone; otherwise the old entries are cleared.
// Single bad items are skipped, and the call fails only if there were items and none could be
// used. No items gives true, two items with one bad gives true with one entry, and two bad items
// give false.
bool ParseLevelModifierList(const XMLElement* list, const char* itemName, std::vector<KyLevelModifierListEntry>& entries)
{
    if (list == nullptr)
        return false;
    entries.clear();
    size_t count = 0;
    for (const XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        ++count;
        KyLevelModifierListEntry entry;
        // The id is the one required part of an item. "type" and "amount" may be missing and are
        // stored as text, to be converted once the stat's metadata is known.
        if (!KySerialize::FromXML(item, "id", entry.id))
            continue;
        entry.type = TextOf(item->FirstChildElement("type"));
        entry.amount = TextOf(item->FirstChildElement("amount"));
        entries.push_back(entry);
    }
    return count == 0 || !entries.empty();
}

// Loads the whole objective file. False means null arguments, an unreadable or malformed file, a
// missing root, or template elements of which not one could be read. A template of unknown kind is
// only logged, so true does not promise that every element became a template.
bool LoadObjectiveData(const char* fileName, KyResourceManager* resources, KyGameObjectiveDataManager* manager)
{
    // The old registration goes before any check can return, so a failed load never leaves the
    // previous file registered under this key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || manager == nullptr)
        return false;
    // Runs before the file is opened, so a failure further down does not bring the earlier
    // templates back.
    manager->ClearTemplates();
    const char* path = fileName != nullptr ? fileName : "";
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, path, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kObjectiveLoadFunction, "Failed to load objectives file %s.", path);
        return false;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kObjectiveLoadFunction, "Failed to parse XML document for %s.", path);
        return false;
    }
    const XMLElement* root = document.FirstChildElement("objectives");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kObjectiveLoadFunction, "Failed to find objectives tag in %s.", path);
        return false;
    }
    // Registered only once the root is found, so a file of the wrong shape is not recorded as
    // loaded data.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    if (const XMLElement* config = root->FirstChildElement("config"))
        KySerialize::FromXML(config, manager);
    const XMLElement* templates = root->FirstChildElement("templates");
    if (templates == nullptr)
        return true;
    std::vector<KyObjectiveDefinition> definitions;
    size_t count = 0;
    for (const XMLElement* element = templates->FirstChildElement("template"); element != nullptr;
         element = element->NextSiblingElement("template"))
    {
        ++count;
        // A new object for each element is needed because the reader appends to the definition's
        // lists; a reused one would carry properties over from the template before it.
        KyObjectiveDefinition definition;
        if (KySerialize::FromXML(element, definition))
            definitions.push_back(std::move(definition));
    }
    // Tells a file whose templates are all unreadable from one with an empty templates block. Four
    // elements with none readable give false, four with one readable carry on with that one, and
    // zero elements give true.
    if (count > 0 && definitions.empty())
        return false;
    for (const KyObjectiveDefinition& definition : definitions)
    {
        KyGameObjectiveTemplate* created = CreateObjectiveTemplate(ParamsFrom(definition), definition.properties);
        if (created == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kObjectiveLoadFunction,
                  "Failed to create objective template for '%s' : unhandled type", definition.id.CStr());
            continue;
        }
        // Ownership passes to the manager only when it accepts the template. On refusal the
        // pointer is still held here and must be deleted, or it would leak.
        if (!manager->AddTemplate(created))
            delete created;
    }
    return true;
}

int32_t ParsePlaylistType(const char* text)
{
    if (text != nullptr && std::strcmp(text, "random") == 0)
        return 0;
    if (text != nullptr && std::strcmp(text, "sequential") == 0)
        return 1;
    return -1;
}

// Flattens mixed children into separate lists while entryKinds keeps their order, 0 for a single
// objective and 1 for a set. Objective A, a set of B and C, then objective D give ids A and D, one
// set, and kinds 0, 1, 0. To find an entry's place in its own list, count the equal kinds before
// it. The lists are appended to, so they should start out empty.
bool ParseObjectiveList(const XMLElement* objectives, std::vector<KyStringFixed<64>>& ids,
                        std::vector<std::vector<KyObjectiveSetElement>>& sets, std::vector<uint32_t>& entryKinds)
{
    if (objectives == nullptr)
        return true;
    for (const XMLElement* child = objectives->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        if (std::strcmp(child->Name(), "objective") == 0)
        {
            ids.emplace_back(TextOf(child));
            entryKinds.push_back(0);
        }
        else if (std::strcmp(child->Name(), "objectiveset") == 0)
        {
            std::vector<KyObjectiveSetElement> set;
            for (const XMLElement* element = child->FirstChildElement("element"); element != nullptr;
                 element = element->NextSiblingElement("element"))
            {
                KyObjectiveSetElement entry;
                // Values are applied in document order and unknown names are ignored. The
                // difficulty and perflevel names write the same fields, so when an element has
                // both, the later one wins.
                for (const XMLElement* value = element->FirstChildElement(); value != nullptr;
                     value = value->NextSiblingElement())
                {
                    const char* name = value->Name();
                    const char* text = TextOf(value);
                    if (std::strcmp(name, "name") == 0)
                        entry.id = text;
                    else if (std::strcmp(name, "weight") == 0)
                        KySerialize::FloatFromText(text, entry.weight);
                    else if (std::strcmp(name, "mindifficulty") == 0)
                        entry.minPerfLevel = static_cast<int32_t>(static_cast<int64_t>(KyStringUtils::ToInt(text)) + 1);
                    else if (std::strcmp(name, "maxdifficulty") == 0)
                        entry.maxPerfLevel = static_cast<int32_t>(static_cast<int64_t>(KyStringUtils::ToInt(text)) + 1);
                    else if (std::strcmp(name, "minperflevel") == 0)
                        entry.minPerfLevel = KyStringUtils::ToInt(text);
                    else if (std::strcmp(name, "maxperflevel") == 0)
                        entry.maxPerfLevel = KyStringUtils::ToInt(text);
                }
                // An element without a name has nothing to refer to and is left out of the set.
                if (!entry.id.IsEmpty())
                    set.push_back(entry);
            }
            // An empty set adds neither a list nor a kind, which keeps the number of 1 entries
            // equal to the number of sets.
            if (!set.empty())
            {
                sets.push_back(std::move(set));
                entryKinds.push_back(1);
            }
        }
    }
    return true;
}

// Loads each named playlist on its own, so one bad file does not stop the rest. The result is
// false only for null arguments, before anything has been cleared; a caller that needs to know
// about a single failed file has to look the playlist up.
bool LoadObjectivePlaylists(const std::vector<KyStringFixed<64>>& names, KyResourceManager* resources,
                            KyGameObjectiveDataManager* manager)
{
    if (resources == nullptr || manager == nullptr)
        return false;
    manager->ClearPlaylists();
    for (const KyStringFixed<64>& name : names)
    {
        // Playlists are registered under their own names, unlike the objective file with its fixed
        // key. Each is unregistered before its load, so a file that now fails does not keep its
        // earlier entry.
        KyEngineVerifyLoadData::Unregister(name.CStr());
        const KyStringFixed<64> path = KyGamePathUtils::GetObjectivePlaylistPath(name.CStr());
        tinyxml2::XMLDocument document;
        const KyDesignFile::Result result = KyDesignFile::Load(*resources, path.CStr(), document);
        if (result == KyDesignFile::Result::kLoadFailed)
        {
            KyLog(kLogError, g_logChannelDefault, kPlaylistFunction, "Failed to load objectives file %s.", path.CStr());
            continue;
        }
        if (result == KyDesignFile::Result::kParseFailed)
        {
            KyLog(kLogError, g_logChannelDefault, kPlaylistFunction, "Failed to parse XML document for %s.",
                  path.CStr());
            continue;
        }
        const XMLElement* root = document.FirstChildElement("objectiveplaylist");
        if (root == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kPlaylistFunction, "Failed to find objectiveplaylist tag in %s.",
                  path.CStr());
            continue;
        }
        KyEngineVerifyLoadData::RegisterXML(name.CStr(), document);
        KyObjectivePlaylist playlist;
        KyStringFixed<64> type;
        ReadChild(root, "type", type);
        const int32_t mode = ParsePlaylistType(type.CStr());
        ReadChild(root, "accepttunableobjectiveamount", playlist.acceptTunableObjectiveAmount);
        // The starting range gives -1 for both ends, which marks a playlist that sets no count of
        // its own.
        KyValueRange<int32_t> before{-1, 0};
        ReadChild(root, "objectivesbeforeextract", before);
        playlist.objectivesBeforeExtractMin = before.base;
        // The addition is done in 64 bits so that a large base and span cannot overflow a signed
        // int while being summed. Base 3 with span 2 gives a maximum of 5.
        playlist.objectivesBeforeExtractMax = static_cast<int32_t>(static_cast<int64_t>(before.base) + before.span);
        if (const XMLElement* modifierSet = root->FirstChildElement("modifierset"))
            KyLevelPlaylistSerializer::ParseModifierSets(modifierSet, playlist.modifierSets);
        ParseObjectiveList(root->FirstChildElement("objectives"), playlist.objectiveIds, playlist.objectiveSets,
                           playlist.entryKinds);
        KySerialize::FromXML(root, "awardevents", "eventid", playlist.awardEvents);
        // The two options belong to sequential playlists, so in any other mode their elements are
        // not read and the playlist's initial values stay.
        if (mode == 1)
        {
            ReadChild(root, "sequentialadvanceonfail", playlist.sequentialAdvanceOnFail);
            ReadChild(root, "sequentialloop", playlist.sequentialLoop);
        }
        // A missing or unknown type arrives as -1 and is stored as 0, so such a playlist behaves
        // like one marked "random".
        playlist.mode = mode == -1 ? 0 : mode;
        manager->AddPlaylist(name.CStr(), playlist);
    }
    return true;
}
}  // namespace KyGameObjectiveReader
