/*
 * Converts the name and text properties of an objective into the typed fields of its template
 * class, and answers later questions about the finished template. Each constructor hands
 * ReadProperties a callback that offers every property to all the names its kind knows; a property
 * that nothing takes is logged unless it is a common element. Properties shared by several kinds
 * are read by two helpers, one for enemy targets and one for placed objects. Properties are
 * handled in document order, which matters where one value depends on another. After construction,
 * templates list the entity names a level has to load and tell whether their spawn rules bring in
 * a given enemy category.
 */
#include "game/data/KyGameObjectiveTemplates.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyHash.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KySerialize.h"

namespace
{
using KyGameObjectiveDataTypes::KyObjectiveProperty;

// Matches one property against the names a kind reads, converting its text
// into the field on a match.
class PropertyMatch
{
public:
    // Keeps bare pointers into the property and the function name, so a matcher must not outlive
    // either. ReadProperties makes one for each property and discards it within the same loop
    // pass.
    PropertyMatch(const KyObjectiveProperty& property, const char* function)
        : m_name(property.name.CStr()), m_text(property.value.CStr()), m_function(function)
    {
    }

    // The gate behind every reader below. Once a name has matched, all further calls return false,
    // so one property fills at most one reader's field and the first reader to ask for a name gets
    // it. The match counts even if the text later proves unusable, which keeps Finish from also
    // calling the property unknown.
    bool Is(const char* name)
    {
        if (m_matched || std::strcmp(m_name, name) != 0)
            return false;
        m_matched = true;
        return true;
    }
    void Text(const char* name, KyStringFixed<64>& field)
    {
        if (Is(name))
            field = m_text;
    }
    // The conversion result is not looked at, so a text that is not a number raises no message
    // here.
    void Float(const char* name, float& field)
    {
        if (Is(name))
            KySerialize::FloatFromText(m_text, field);
    }
    void UInt(const char* name, uint32_t& field)
    {
        if (Is(name))
            field = KyStringUtils::ToUInt(m_text);
    }
    // Reads the text as unsigned and then reinterprets it, so a parsed value above the signed
    // range turns negative: 4294967295 becomes -1.
    void SIntFromUInt(const char* name, int32_t& field)
    {
        if (Is(name))
            field = static_cast<int32_t>(KyStringUtils::ToUInt(m_text));
    }
    void Flag(const char* name, bool& field)
    {
        // Only the exact text "true" sets the flag; "1" or "True" clear it. Since the field is
        // always assigned on a match, any other text also turns off a flag that starts out true.
        if (Is(name))
            field = std::strcmp(m_text, "true") == 0;
    }
    // Adds one name for each property, so a list in the file is written by repeating the element,
    // and the names keep their document order. The scalar readers overwrite instead, so there the
    // last repetition wins.
    void List(const char* name, KyObjectiveNameList& field)
    {
        if (Is(name))
            field.emplace_back(m_text);
    }
    void Compass(const char* name, int32_t& field)
    {
        // An unknown word stores -1 over the field's initial value, unlike EndBehavior, which
        // keeps the field when it does not know the word.
        if (Is(name))
            field = KyGameObjectiveTemplate::ParseCompassMode(m_text);
    }
    // Stores 1 for "remove" and 2 for "retreat". Any other text is logged and the field keeps its
    // value, so its initial value stands for the case where no end behavior was given.
    void EndBehavior(const char* name, int32_t& field)
    {
        if (!Is(name))
            return;
        if (std::strcmp(m_text, "remove") == 0)
            field = 1;
        else if (std::strcmp(m_text, "retreat") == 0)
            field = 2;
        else
            KyLog(kLogError, g_logChannelDefault, m_function, "Unknown endbehavior value: %s", m_text);
    }
    void SpawnRuleSetAction(const char* name, int32_t& field)
    {
        // The name is tested first so that the property counts as matched whatever its text is. A
        // text other than "random" leaves the field alone and logs nothing.
        if (Is(name) && std::strcmp(m_text, "random") == 0)
            field = 0;
    }
    // "offsetfromlastobjectdynamic" is refused (set to 0) where it is not supported.
    void Distribution(const char* name, int32_t& field, bool dynamicSupported)
    {
        if (!Is(name))
            return;
        // The stored numbers are 0, 1 and 2 in the order of these tests, and MaxDist depends on
        // them. An unknown text is logged and keeps the previous distribution.
        if (std::strcmp(m_text, "offsetfromlastobject") == 0)
            field = 0;
        else if (std::strcmp(m_text, "offsetfromlastobjectdynamic") == 0)
        {
            if (dynamicSupported)
                field = 1;
            else
            {
                // Falls back to the plain offset form rather than leaving the field alone, so a
                // maxdist that follows is still accepted.
                KyLog(kLogError, g_logChannelDefault, m_function,
                      "kOffsetFromLastObjectDynamic is not supported for this objectivt type");
                field = 0;
            }
        }
        else if (std::strcmp(m_text, "spreadthroughlevel") == 0)
            field = 2;
        else
            KyLog(kLogError, g_logChannelDefault, m_function, "Invalid distribution type %s", m_text);
    }
    // "maxdist" counts only after a distribution of 0 or 1.
    void MaxDist(int32_t distribution, float& field)
    {
        // The name is claimed before the distribution is judged. A maxdist that is refused thus
        // gets the specific message only, and Finish does not report it again as unknown.
        if (!Is("maxdist"))
            return;
        if (distribution == 0 || distribution == 1)
            KySerialize::FloatFromText(m_text, field);
        else
            KyLog(kLogError, g_logChannelDefault, m_function,
                  "maxdist ignored since distribution type is not offsetfromlastobject");
    }
    // Logs an unknown property unless it is one of the common elements.
    void Finish(const char* unknownFormat, const char* templateId)
    {
        // Must come after all readers had their turn, since m_matched is the only sign that a
        // property was used. Common elements are let through because the definition reader has
        // already stored them in the params.
        if (!m_matched && !KyGameObjectiveReader::IsCommonProperty(m_name))
            KyLog(kLogError, g_logChannelDefault, m_function, unknownFormat, m_name, templateId);
    }

private:
    const char* m_name;
    const char* m_text;
    const char* m_function;
    // Set by Is and never reset, which is why every property needs a matcher of its own.
    bool m_matched = false;
};

// Runs read over every property with a matcher of its own, then reports the
// property if nothing matched it.
template <typename Read>
void ReadProperties(const KyObjectiveProperties& properties, const char* function, const char* unknownFormat,
                    const char* templateId, Read read)
{
    // The order of the list is the order in the file. Passing the properties one by one lets
    // repeated elements fill lists, and lets a later property see fields set by an earlier one.
    for (const KyObjectiveProperty& property : properties)
    {
        PropertyMatch m(property, function);
        read(m, property);
        m.Finish(unknownFormat, templateId);
    }
}

// The part of the vocabulary shared by the enemy group, wave, survival and enemy item kinds. Their
// callbacks run it first, so a name taken here can no longer be claimed by the kind itself.
void ReadEnemyTarget(PropertyMatch& m, KyEnemyTargetGameObjectiveTemplate& t)
{
    m.Text("targetobject", t.targetObject);
    m.Compass("compassmode", t.compassMode);
    m.Float("time", t.time);
    m.Float("minobjectdist", t.minObjectDist);
    m.Float("maxobjectdist", t.maxObjectDist);
    m.Float("mintargetdist", t.minTargetDist);
    m.Float("maxtargetdist", t.maxTargetDist);
    m.Flag("overridetimer", t.overrideTimer);
    m.EndBehavior("endbehavior", t.endBehavior);
    m.List("relevantspawnrule", t.relevantSpawnRules);
    m.List("ambientspawnrulewithtimer", t.ambientSpawnRulesWithTimer);
    m.Float("catchupdistance", t.catchUpDistance);
}

// Shared by the pickup and destroy prop kinds. The last argument says whether the kind can follow
// the last object dynamically; pickups pass true and destroyed props false.
void ReadPlacedObjects(PropertyMatch& m, KyPlacedObjectsGameObjectiveTemplate& t, bool dynamicDistribution)
{
    m.Flag("compasswaitforlanding", t.compassWaitForLanding);
    m.Compass("compassmode", t.compassMode);
    m.SIntFromUInt("concurrent", t.concurrent);
    m.Distribution("distribution", t.distribution, dynamicDistribution);
    m.Float("mindist", t.minDist);
    // Judges maxdist by the distribution known at this moment, so in the file the distribution
    // element should come first. With "spreadthroughlevel" before it, maxdist is ignored with a
    // log; placed ahead of the distribution, it is judged by the field's initial value.
    m.MaxDist(t.distribution, t.maxDist);
}
}  // namespace

// The result is the position of the word in the table, so "show" is 0 and "carryobject" is 3. Null
// or unknown text gives -1. Reordering the words changes the meaning of stored modes.
int32_t KyGameObjectiveTemplate::ParseCompassMode(const char* text)
{
    static constexpr const char* kModes[] = {"show", "hide", "hideonscreen", "carryobject"};
    for (int32_t i = 0; i < 4; ++i)
        if (text != nullptr && std::strcmp(text, kModes[i]) == 0)
            return i;
    return -1;
}

// Here 0 does not mean off: "random", "true" and "1" give 0, "crossview" gives 1, and everything
// else, "false" included, gives -1. The spelling "true" is the one the other enemy kinds use for
// their plain inaccessibletarget flag.
int32_t KyGameObjectiveTemplate::ParseInaccessibleTarget(const KyStringFixed<64>& text)
{
    const char* t = text.CStr();
    if (std::strcmp(t, "crossview") == 0)
        return 1;
    if (std::strcmp(t, "random") == 0 || std::strcmp(t, "true") == 0 || std::strcmp(t, "1") == 0)
        return 0;
    return -1;
}

// Looks through the whole list regardless of order, so a constructor can learn what is present
// before it starts reading values.
bool KyGameObjectiveTemplate::HasProperty(const char* name, const KyObjectiveProperties& properties)
{
    for (const KyObjectiveProperty& property : properties)
        if (std::strcmp(property.name.CStr(), name) == 0)
            return true;
    return false;
}

// The base class takes the common params, and the body then overwrites only fields whose property
// appears. An absent property therefore leaves the member's initial value, which holds for the
// other constructors here too.
KyKillEnemiesGameObjectiveTemplate::KyKillEnemiesGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                       const KyObjectiveProperties& properties)
    : KyGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyKillEnemiesGameObjectiveTemplate::KyKillEnemiesGameObjectiveTemplate",
                   "Unknown property for kill enemies template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       m.UInt("count", count);
                       m.Float("time", time);
                       m.Flag("tagenemies", tagEnemies);
                       m.Float("tagchance", tagChance);
                       m.Text("singularlabel", singularLabel);
                       m.Text("plurallabel", pluralLabel);
                       // Untimed and timed ambient rules go to separate lists, and SpawnsEnemyType
                       // searches both.
                       m.List("ambientspawnrule", ambientSpawnRules);
                       m.List("ambientspawnrulewithtimer", ambientSpawnRulesWithTimer);
                   });
}

// Reads both ends of the trip, the carried object and its target, each with its own distance
// range. The kind does not use the placed objects helper, so it reads its compass properties
// itself, and distribution or concurrent would be logged as unknown.
KyCarryObjectGameObjectiveTemplate::KyCarryObjectGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                       const KyObjectiveProperties& properties)
    : KyGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyCarryObjectGameObjectiveTemplate::KyCarryObjectGameObjectiveTemplate",
                   "Unknown property for carry object template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       m.Text("pickupparticle", pickupParticle);
                       m.Text("explodegrenade", explodeGrenade);
                       m.Text("carryobject", carryObject);
                       m.Text("targetobject", targetObject);
                       m.Text("carrylabel", carryLabel);
                       m.Text("defendlabel", defendLabel);
                       m.Float("time", time);
                       m.Float("defendtime", defendTime);
                       m.Float("defendfailtime", defendFailTime);
                       m.Float("defendradius", defendRadius);
                       m.Float("minobjectdist", minObjectDist);
                       m.Float("maxobjectdist", maxObjectDist);
                       m.Float("mintargetdist", minTargetDist);
                       m.Float("maxtargetdist", maxTargetDist);
                       m.Float("applydamageondrop", applyDamageOnDrop);
                       m.List("ambientspawnrulewithtimer", ambientSpawnRulesWithTimer);
                       m.Flag("resettimeonfirstpickup", resetTimeOnFirstPickup);
                       m.Flag("resettimeonpickup", resetTimeOnPickup);
                       m.Flag("spawnonallplayers", spawnOnAllPlayers);
                       m.Flag("compasswaitforlanding", compassWaitForLanding);
                       m.Flag("hideondropattarget", hideOnDropAtTarget);
                       m.Flag("hideondrop", hideOnDrop);
                       m.Compass("compassmode", compassMode);
                   });
}

// Accepts the number of objects either as one count or as a mincount and maxcount pair. Which form
// applies has to be known before the first property is read, since the elements may come in any
// order.
KyPickupObjectsGameObjectiveTemplate::KyPickupObjectsGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                           const KyObjectiveProperties& properties)
    : KyPlacedObjectsGameObjectiveTemplate(params)
{
    constexpr const char* kFunction = "KyPickupObjectsGameObjectiveTemplate::KyPickupObjectsGameObjectiveTemplate";
    const bool hasMin = HasProperty("mincount", properties);
    const bool hasMax = HasProperty("maxcount", properties);
    // Half a pair is an error. The constructor cannot report failure to its caller, so it logs and
    // stops before reading any property: the template then holds the common params and otherwise
    // its initial values.
    if (hasMin != hasMax)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "mincount and maxcount must appear together. %s is an invalid template.", GetId());
        return;
    }
    ReadProperties(properties, kFunction, "Unknown property for pickup objects template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty& property) {
                       // Runs ahead of the kind's own names. Passing true lets
                       // "offsetfromlastobjectdynamic" be stored as 1.
                       ReadPlacedObjects(m, *this, true);
                       m.Text("pickupparticle", pickupParticle);
                       m.Text("pickupsound", pickupSound);
                       m.Text("pickupobject", pickupObject);
                       m.Text("spawnonpickupcharid", spawnOnPickupCharId);
                       m.Text("singularlabel", singularLabel);
                       m.Text("plurallabel", pluralLabel);
                       m.List("ambientspawnrulewithtimer", ambientSpawnRulesWithTimer);
                       m.UInt("mincount", minCount);
                       m.UInt("maxcount", maxCount);
                       // A single count fills both ends, so count 5 gives 5 to 5. With the pair 2
                       // and 4 present, count is not even asked for, the pair stands, and Finish
                       // logs count as unknown. A second UInt call could not do this, because the
                       // property is already taken after the first match.
                       if (!hasMin && m.Is("count"))
                           minCount = maxCount = KyStringUtils::ToUInt(property.value.CStr());
                       m.Float("time", time);
                       m.Flag("resettimeonpickup", resetTimeOnPickup);
                       m.Flag("showreminderonpickup", showReminderOnPickup);
                       m.Flag("initialentrance", initialEntrance);
                       m.Flag("multiplayerplacebias", multiplayerPlaceBias);
                   });
}

namespace
{
// The one entity template an objective kind puts into the level, so that the
// level loads it with the others.
void AppendPreloadName(std::vector<KyStringFixed<64>>& names, const KyStringFixed<64>& name)
{
    // A vector without any storage gets room for exactly one name; in every other case growth is
    // left to push_back.
    if (names.capacity() == 0)
        names.reserve(1);
    names.push_back(name);
}
}  // namespace

// Appends to what other templates may have put in the list already and removes nothing. The name
// goes in as it stands, even if it is empty or listed before.
void KyPickupObjectsGameObjectiveTemplate::CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const
{
    AppendPreloadName(names, pickupObject);
}

// The carried object and the place it is carried to.
void KyCarryObjectGameObjectiveTemplate::CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const
{
    // Asks for room once instead of growing twice. With capacity 4 and size 3 only one place is
    // free, so the vector is reserved to 5. The subtraction cannot wrap, since capacity is never
    // below size.
    if (names.capacity() - names.size() < 2)
        names.reserve(names.size() + 2);
    names.push_back(carryObject);
    names.push_back(targetObject);
}

// Adds to the shared enemy target properties where and how the group appears and whether its
// members may be recycled or despawn. It is the one enemy target kind that also reads plain
// ambientspawnrule elements.
KyKillEnemyGroupGameObjectiveTemplate::KyKillEnemyGroupGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                             const KyObjectiveProperties& properties)
    : KyEnemyTargetGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyKillEnemyGroupGameObjectiveTemplate::KyKillEnemyGroupGameObjectiveTemplate",
                   "Unknown property for kill enemy group template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty& property) {
                       ReadEnemyTarget(m, *this);
                       m.Text("singularlabel", singularLabel);
                       m.Text("plurallabel", pluralLabel);
                       m.Text("spawnatentity", spawnAtEntity);
                       m.Text("spawnatentityclip", spawnAtEntityClip);
                       m.Float("spawnatentityoffsetx", spawnAtEntityOffsetX);
                       m.Float("spawnatentityoffsety", spawnAtEntityOffsetY);
                       m.Text("killbossachievementid", killBossAchievementId);
                       m.Float("inaccessibletargetdelay", inaccessibleTargetDelay);
                       // Converted by words to a number here, while the wave, survival and enemy
                       // item kinds read the same element as a flag. That is why the raw property
                       // is needed next to the matcher.
                       if (m.Is("inaccessibletarget"))
                           inaccessibleTarget = ParseInaccessibleTarget(property.value);
                       m.Flag("allowrecycle", allowRecycle);
                       m.Flag("allowobjectiverecycle", allowObjectiveRecycle);
                       m.Flag("allowdespawn", allowDespawn);
                       m.List("ambientspawnrule", ambientSpawnRules);
                   });
}

// Spawn rules for the wave come from the shared reader, as relevant rules and timed ambient ones;
// the properties below add the count and the conditions for triggering them. SpawnsEnemyType
// searches those same two lists.
KyKillWaveGameObjectiveTemplate::KyKillWaveGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                 const KyObjectiveProperties& properties)
    : KyEnemyTargetGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyKillWaveGameObjectiveTemplate::KyKillWaveGameObjectiveTemplate",
                   "Unknown property for kill wave template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       ReadEnemyTarget(m, *this);
                       m.Text("singularlabel", singularLabel);
                       m.Text("plurallabel", pluralLabel);
                       m.Float("spawnruletriggerinterval", spawnRuleTriggerInterval);
                       m.UInt("count", count);
                       m.Flag("inaccessibletarget", inaccessibleTarget);
                       m.Flag("triggeronspawnedenemydeath", triggerOnSpawnedEnemyDeath);
                       m.Flag("countnormalenemies", countNormalEnemies);
                       m.SpawnRuleSetAction("spawnrulesetaction", spawnRuleSetAction);
                   });
}

// Three is the most this can add: the target and two walls. The room is reserved for all three
// even when the walls are off.
void KyEnemyTargetGameObjectiveTemplate::CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const
{
    if (names.capacity() - names.size() < 3)
        names.reserve(names.size() + 3);
    names.push_back(targetObject);
    // The wall names are common params, filled by the definition reader whether or not walls are
    // wanted. The flag therefore decides, not whether the names are empty.
    if (m_params.arenaWalls)
    {
        names.push_back(m_params.arenaLeftWallEntity);
        names.push_back(m_params.arenaRightWallEntity);
    }
}

// Tells whether any rule named in the given lists can spawn the category, stopping at the first
// hit. Settings are fetched on every call, so the answer follows the design data of the moment;
// without it or its director settings the answer is false. Each listed name hashes the rules one
// after another until one fits, which makes this costly to call often. The list pointers must not
// be null.
bool KyEnemyTargetGameObjectiveTemplate::RulesSpawnEnemyType(std::initializer_list<const KyObjectiveNameList*> lists,
                                                             uint32_t categoryHash)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyAiDirectorSettings* settings = design != nullptr ? design->GetAiDirectorSettings() : nullptr;
    if (settings == nullptr)
        return false;
    for (const KyObjectiveNameList* list : lists)
        for (const KyStringFixed<64>& name : *list)
        {
            // The first rule of that name decides.
            const uint32_t nameHash = KyHash::Compute(name.CStr());
            const auto rule = std::find_if(settings->spawnrules.begin(), settings->spawnrules.end(),
                                           [&](const KyAiSpawnRule& r) { return KyHash::Compute(r.name.CStr()) == nameHash; });
            // A name that no rule carries is skipped without a log, and the remaining names can
            // still match.
            if (rule == settings->spawnrules.end())
                continue;
            // The rule's own category counts only when it has no instances. A rule of category A
            // with instances B and C answers true for B and C but false for A.
            if (rule->instances.empty())
            {
                if (KyHash::Compute(rule->category.CStr()) == categoryHash)
                    return true;
            }
            else
                for (const KyAiSpawnRuleInstance& instance : rule->instances)
                    if (KyHash::Compute(instance.category.CStr()) == categoryHash)
                        return true;
        }
    return false;
}

// This class does not derive from the enemy target template, so it borrows the search by its
// qualified name. The two lists are those its constructor fills.
bool KyKillEnemiesGameObjectiveTemplate::SpawnsEnemyType(uint32_t categoryHash) const
{
    return KyEnemyTargetGameObjectiveTemplate::RulesSpawnEnemyType({&ambientSpawnRules, &ambientSpawnRulesWithTimer},
                                                                   categoryHash);
}

// The lists passed here must match the rule properties the constructor reads; a new list that is
// not added would be missing from the answer.
bool KyKillWaveGameObjectiveTemplate::SpawnsEnemyType(uint32_t categoryHash) const
{
    return RulesSpawnEnemyType({&relevantSpawnRules, &ambientSpawnRulesWithTimer}, categoryHash);
}

bool KySurvivalGameObjectiveTemplate::SpawnsEnemyType(uint32_t categoryHash) const
{
    return RulesSpawnEnemyType({&relevantSpawnRules, &ambientSpawnRulesWithTimer}, categoryHash);
}

// Searches three lists, because this constructor reads plain ambient rules on top of the two lists
// from the shared enemy target reader.
bool KyKillEnemyGroupGameObjectiveTemplate::SpawnsEnemyType(uint32_t categoryHash) const
{
    return RulesSpawnEnemyType({&relevantSpawnRules, &ambientSpawnRules, &ambientSpawnRulesWithTimer}, categoryHash);
}

// Shares the enemy target properties and the trigger settings with the wave kind but has no count,
// so a count element in a survival objective is logged as unknown.
KySurvivalGameObjectiveTemplate::KySurvivalGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                 const KyObjectiveProperties& properties)
    : KyEnemyTargetGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KySurvivalGameObjectiveTemplate::KySurvivalGameObjectiveTemplate",
                   "Unknown property for survival template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       ReadEnemyTarget(m, *this);
                       m.Text("label", label);
                       m.Float("spawnruletriggerinterval", spawnRuleTriggerInterval);
                       m.Flag("inaccessibletarget", inaccessibleTarget);
                       m.Flag("triggeronspawnedenemydeath", triggerOnSpawnedEnemyDeath);
                       m.Flag("utilizeentitytimer", utilizeEntityTimer);
                   });
}

// Does not use the placed objects helper, so distribution, concurrent and the compass properties
// are unknown to this kind.
KyDefendObjectGameObjectiveTemplate::KyDefendObjectGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                         const KyObjectiveProperties& properties)
    : KyGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyDefendObjectGameObjectiveTemplate::KyDefendObjectGameObjectiveTemplate",
                   "Unknown property for defend object template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       m.Text("defendobject", defendObject);
                       m.Text("preactivatelabel", preActivateLabel);
                       m.Text("defendlabel", defendLabel);
                       m.Float("preactivatetime", preActivateTime);
                       m.Float("time", time);
                       m.Float("activatetime", activateTime);
                       m.Float("radius", radius);
                       m.Float("defendradius", defendRadius);
                       m.Float("mindist", minDist);
                       // Read without any condition, because there is no distribution to check it
                       // against. For the pickup and destroy prop kinds the same element goes
                       // through MaxDist.
                       m.Float("maxdist", maxDist);
                       m.Float("objecthealth", objectHealth);
                   });
}

// The character is given by id, and that id is also what the kind later offers for preloading.
// There is no general time property here: defendtime and defendfailtime are separate values, and a
// plain "time" is logged as unknown.
KyDefendCharacterGameObjectiveTemplate::KyDefendCharacterGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                               const KyObjectiveProperties& properties)
    : KyGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyDefendCharacterGameObjectiveTemplate::KyDefendCharacterGameObjectiveTemplate",
                   "Unknown property for defend character template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       m.Float("defendtime", defendTime);
                       m.Float("defendfailtime", defendFailTime);
                       m.Float("defendradius", defendRadius);
                       m.Text("charid", charId);
                       m.Text("label", label);
                       m.Compass("compassmode", compassMode);
                   });
}

void KyDefendObjectGameObjectiveTemplate::CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const
{
    AppendPreloadName(names, defendObject);
}

void KyDefendCharacterGameObjectiveTemplate::CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const
{
    // The character id goes into the same list as the object names, so whoever works through the
    // list has to accept both.
    AppendPreloadName(names, charId);
}

// Keeps propid and createprops as separate texts, and only createprops is collected for
// preloading. Each holds a single name, so repeating the element replaces the earlier value rather
// than adding to it.
KyDestroyPropGameObjectiveTemplate::KyDestroyPropGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                       const KyObjectiveProperties& properties)
    : KyPlacedObjectsGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyDestroyPropGameObjectiveTemplate::KyDestroyPropGameObjectiveTemplate",
                   "Unknown property for destroy prop template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       // Passing false refuses the dynamic distribution. If a file gives
                       // "offsetfromlastobjectdynamic" followed by maxdist 500, the distribution
                       // is logged and becomes 0, and the 500 is still stored.
                       ReadPlacedObjects(m, *this, false);
                       m.Text("propid", propId);
                       m.Text("singularlabel", singularLabel);
                       m.Text("plurallabel", pluralLabel);
                       m.Text("postdestroypickup", postDestroyPickup);
                       m.Float("postdestroypickupoffsetx", postDestroyPickupOffsetX);
                       m.Float("postdestroypickupoffsety", postDestroyPickupOffsetY);
                       m.Flag("initialdamagereminder", initialDamageReminder);
                       m.Float("time", time);
                       m.UInt("max", max);
                       m.Flag("resettimeondestroy", resetTimeOnDestroy);
                       m.Text("createprops", createProps);
                   });
}

// The prop the objective places, when it places one (an objective over the
// level's own props names none).
void KyDestroyPropGameObjectiveTemplate::CollectPreloadTemplateNames(std::vector<KyStringFixed<64>>& names) const
{
    // The test keeps an empty name out of the preload list, which the other kinds do not check for
    // their own names.
    if (!createProps.IsEmpty())
        AppendPreloadName(names, createProps);
}

// Combines the enemy target properties with a count of items. The item needs
// compasswaitforlanding, which belongs to the placed objects helper, so it is read here directly
// instead of calling that helper.
KyObtainEnemyItemGameObjectiveTemplate::KyObtainEnemyItemGameObjectiveTemplate(const KyObjectiveParams& params,
                                                                               const KyObjectiveProperties& properties)
    : KyEnemyTargetGameObjectiveTemplate(params)
{
    ReadProperties(properties, "KyObtainEnemyItemGameObjectiveTemplate::KyObtainEnemyItemGameObjectiveTemplate",
                   "Unknown property for obtain enemy item template: %s (id %s)", GetId(),
                   [&](PropertyMatch& m, const KyObjectiveProperty&) {
                       ReadEnemyTarget(m, *this);
                       m.Text("singularlabel", singularLabel);
                       m.Text("plurallabel", pluralLabel);
                       m.UInt("count", count);
                       m.Flag("inaccessibletarget", inaccessibleTarget);
                       m.Flag("compasswaitforlanding", compassWaitForLanding);
                       // Only "random" has an effect and stores 0; with another word the field
                       // keeps its initial value without a message, as in the wave kind.
                       m.SpawnRuleSetAction("spawnrulesetaction", spawnRuleSetAction);
                   });
}
