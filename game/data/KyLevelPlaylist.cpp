/*
 * Reads a levels XML file into a KyLevelPlaylist, answers lookups on the result and computes a
 * fingerprint of its content. LoadPlaylistFile drives the reading: it loads the document, runs the
 * section parsers, adds the levels, then validates and stores the id. That order matters, because
 * Validate compares the levels with the rich presence entries and ComputeId hashes what the
 * earlier steps stored. Many of the small readers write into objects that already hold defaults,
 * so an absent element often leaves the default in place. A busy flag shared by all loads refuses
 * a nested one.
 */
#include "game/data/KyLevelPlaylist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyHashUtils.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
// Shared by modifier sets and hazards. The names of the disabling rules are read in either case
// and then cleared unless wanted, which also keeps them out of PlaylistModifierHash everywhere but
// in modifier placement rules.
void ReadPlaylistModifier(const XMLElement* element, KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier,
                          bool keepDisablingRules)
{
    ReadChild(element, "name", modifier.name);
    ReadChild(element, "instance", modifier.instance);
    ReadChild(element, "instancelist", modifier.instancelist);
    KySerialize::FromXML(element, "disabledbyprogressiverules", "name", modifier.disabledByProgressiveRules);
    // Only modifier placement rules keep the names of the rules that disable them.
    if (!keepDisablingRules)
        modifier.disabledByProgressiveRules.clear();
}
}  // namespace

// The fingerprint chains lookup3 over the content field by field, in a fixed
// order and in little-endian bytes, so that it does not depend on the
// machine. A range enters by its maximum alone, except a patrol's, which
// enters whole.
class KyLevelPlaylistIdHasher
{
public:
    // The start value lets a first field act as the seed of the chain, which is how most of the
    // hash functions below begin.
    explicit KyLevelPlaylistIdHasher(uint32_t start = 0) : m_hash(start) {}
    // Each call seeds the next with the running hash, so swapping two calls changes the result
    // even when the data is the same.
    void Bytes(const void* data, size_t length) { m_hash = KyHashUtils::HashBytesSeeded(m_hash, data, length); }
    void Value(uint32_t value)
    {
        // Lowest byte first: 0x01020304 enters as 04 03 02 01 on any machine.
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        Bytes(bytes, sizeof(bytes));
    }
    // The conversion keeps the bit pattern, so -1 enters as four FF bytes.
    void Value(int32_t value) { Value(uint32_t(value)); }
    void Byte(uint8_t value) { Bytes(&value, 1); }
    // Neither the length nor the terminator is chained with the text.
    void Text(const KyStringFixed<64>& text) { Bytes(text.CStr(), text.Length()); }
    void Float(float value) { m_hash = KyHashUtils::HashFloatSeeded(m_hash, value); }
    // The maximum is hashed alone first and that hash is chained, so the result differs from
    // chaining the maximum directly with Value.
    void RangeMax(const KyLevelPlaylistRange& range) { Value(HashOf(range.max)); }
    void RangePair(const KyLevelPlaylistRange& range)
    {
        // The minimum seeds a separate chain that takes the maximum, and only its final hash
        // enters this one. A range of 2 to 5 therefore differs from one of 5 to 2 or of 0 to 5.
        KyLevelPlaylistIdHasher pair(HashOf(range.min));
        pair.Value(range.max);
        Value(pair.Get());
    }
    uint32_t Get() const { return m_hash; }

    // The hash of a value's four bytes alone.
    static uint32_t HashOf(int32_t value)
    {
        KyLevelPlaylistIdHasher alone;
        alone.Value(value);
        return alone.Get();
    }

private:
    uint32_t m_hash;
};

namespace
{
// The name seeds the chain, and empty optional texts are left out altogether. A modifier with only
// a name thus hashes to exactly the HashBytes value of that name.
uint32_t PlaylistModifierHash(const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier)
{
    KyLevelPlaylistIdHasher h(KyHashUtils::HashBytes(modifier.name.CStr(), modifier.name.Length()));
    if (!modifier.instance.IsEmpty())
        h.Text(modifier.instance);
    if (!modifier.instancelist.IsEmpty())
        h.Text(modifier.instancelist);
    for (const KyStringFixed<64>& rule : modifier.disabledByProgressiveRules)
        h.Text(rule);
    return h.Get();
}

// Each set: its number of references, then each reference's hash (the number
// of sets itself is chained by the callers that count it).
void PlaylistChainSets(KyLevelPlaylistIdHasher& h, const KyLevelModifierSets& sets)
{
    for (const KyGameObjectiveDataTypes::KyLevelModifierSet& set : sets)
    {
        h.Value(uint32_t(set.size()));
        for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier : set)
            h.Value(PlaylistModifierHash(modifier));
    }
}

// Folds one rule into a single value that ComputeId chains. Adding, removing or moving a line here
// changes the id of each playlist that has such a rule.
uint32_t PlaylistModRuleHash(const KyModPlacementRule& rule)
{
    KyLevelPlaylistIdHasher h(KyLevelPlaylistIdHasher::HashOf(int32_t(rule.generationPerfMin)));
    h.Value(rule.generationPerfMax);
    h.Value(rule.maxAcceptedModifiers);
    h.Value(rule.lockboxSpace);
    h.Value(rule.ruleSpace);
    h.Byte(rule.requiresMothershipCoins ? 1 : 0);
    if (!rule.id.IsEmpty())
        h.Text(rule.id);
    // The order of this list is part of the fingerprint, and a change to a minimum alone does not
    // show in it. The guard range counts even where ReadModPlacementRule derived it from the row
    // range.
    for (const KyLevelPlaylistRange* range : {&rule.maxAllowed, &rule.rowRange, &rule.guardRange, &rule.missionRange})
        h.RangeMax(*range);
    h.Value(uint32_t(rule.modifierSets.size()));
    PlaylistChainSets(h, rule.modifierSets);
    h.Value(uint32_t(rule.guardSets.size()));
    PlaylistChainSets(h, rule.guardSets);
    h.Value(uint32_t(rule.skipNodes.size()));
    // These are already hashes of frame names, so they are chained as plain numbers after their
    // count.
    for (uint32_t node : rule.skipNodes)
        h.Value(node);
    return h.Get();
}

// Covers the percentages, flags, ranges, exclusions and variants. The rule's name, icon and list
// of disabling rules do not enter, so editing only those leaves the fingerprint as it was.
uint32_t PlaylistProgressiveHash(const KyProgressiveModPlacementRule& rule)
{
    KyLevelPlaylistIdHasher h(KyHashUtils::HashFloat(rule.initialPercent));
    h.Float(rule.deltaPercent);
    h.Byte(rule.applyOnce ? 1 : 0);
    h.Byte(rule.forceApplyToTopRow ? 1 : 0);
    h.Byte(rule.percentCarriesOver ? 1 : 0);
    h.Value(rule.generationPerfMin);
    h.Value(rule.generationPerfMax);
    h.Value(rule.currentPerfMin);
    h.Value(rule.currentPerfMax);
    for (const KyLevelPlaylistRange* range : {&rule.triggerRowRange, &rule.spawnRowRange, &rule.spawnDistance})
        h.RangeMax(*range);
    h.Value(uint32_t(rule.exclusions.size()));
    for (const KyModifierExclusion& exclusion : rule.exclusions)
    {
        // Each exclusion gets a chain of its own, seeded by its kind; an unknown type enters as
        // -1. Only the finished hash joins the rule's chain.
        KyLevelPlaylistIdHasher e(KyLevelPlaylistIdHasher::HashOf(exclusion.kind));
        e.Text(exclusion.levelModifierType);
        e.Value(exclusion.levelModifier);
        h.Value(e.Get());
    }
    h.Value(uint32_t(rule.variants.size()));
    PlaylistChainSets(h, rule.variants);
    return h.Get();
}

// The frame and the objective playlists do not enter, so two levels that differ only there hash
// alike. The modifier sets are chained without their number, unlike those of a placement rule.
uint32_t PlaylistLevelHash(const KyLevelPlaylistLevel& level)
{
    KyLevelPlaylistIdHasher h(KyHashUtils::HashBytes(level.file.CStr(), level.file.Length()));
    h.Value(level.weight);
    h.Value(level.span);
    h.Byte(level.lockbox ? 1 : 0);
    h.Value(level.placeGroup);
    h.RangeMax(level.rowRange);
    PlaylistChainSets(h, level.modifierSets);
    for (uint32_t entry : level.enemyCategoryBlacklist)
        h.Value(entry);
    return h.Get();
}

// Takes the three chances and both ends of each range. The id, modifier sets, exclusions and
// disabling rules of the patrol are not part of it.
uint32_t PlaylistPatrolHash(const KyPatrolRule& patrol)
{
    KyLevelPlaylistIdHasher h(KyHashUtils::HashFloat(patrol.adjacentPercentChance));
    h.Float(patrol.mainPercentChance);
    h.Float(patrol.percentChance);
    for (const KyLevelPlaylistRange* range : {&patrol.count, &patrol.startRow, &patrol.startColumn, &patrol.rowRange,
                                              &patrol.columnRange, &patrol.moveRange, &patrol.missionRange})
        h.RangePair(*range);
    return h.Get();
}

// Null, empty and "lettergrade" give 0, "passnopass" gives 1 and other text gives -1. The
// comparison is exact, so a different letter case also yields -1.
int8_t PlaylistGradeMode(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    if (std::strcmp(text, "lettergrade") == 0)
        return 0;
    return std::strcmp(text, "passnopass") == 0 ? 1 : -1;
}
}  // namespace

// Chains the playlist's fields in the order below, which has to stay fixed for equal content to
// give an equal id. It reads members that the section parsers and AddLevel fill, so it is only
// meaningful once loading has got that far.
uint32_t KyLevelPlaylist::ComputeId() const
{
    KyLevelPlaylistIdHasher h;
    h.Value(m_startRow);
    h.Value(m_newUserPerformanceLevel);
    h.Value(m_lockboxSpace);
    for (const KyLevelPlaylistRange* range :
         {&m_lockboxCount, &m_lockboxRange, &m_newUserLockboxRange, &m_emptyNodeCount, &m_emptyNodeRowRange})
        h.RangeMax(*range);
    for (const Level& level : m_levels)
        if (!level.frame.IsEmpty() && level.span != 0)
            h.Value(PlaylistLevelHash(level));
    for (const KyStringFixed<64>& frame : m_newUserStartFrames)
        h.Text(frame);
    for (const auto& group : m_placementGroups)
    {
        h.Value(group.first);
        h.Value(group.second);
    }
    for (const KyModPlacementRule& rule : m_modPlacementRules)
        h.Value(PlaylistModRuleHash(rule));
    for (const KyProgressiveModPlacementRule& rule : m_progressiveRules)
        h.Value(PlaylistProgressiveHash(rule));
    for (const KyPatrolRule& patrol : m_patrols)
        h.Value(PlaylistPatrolHash(patrol));
    // The bosses have a chain of their own, seeded by their number. It joins the main chain even
    // when there are none, in which case it is just the hash of 0.
    KyLevelPlaylistIdHasher bosses(KyLevelPlaylistIdHasher::HashOf(int32_t(m_bosses.size())));
    for (const KyLevelPlaylistBossSettings& boss : m_bosses)
    {
        KyLevelPlaylistIdHasher t(KyHashUtils::HashString(boss.objectivePlaylist.CStr()));
        t.Value(KyHashUtils::HashString(boss.miniBossObjective.CStr()));
        t.Value(KyHashUtils::HashString(boss.previewObjective.CStr()));
        // The cast turns the -1 of an unknown mode into 255, so it stays distinct from 0 and 1.
        t.Byte(uint8_t(boss.firstCycleKillStatGradeMode));
        bosses.Value(t.Get());
    }
    h.Value(bosses.Get());
    for (const KyRichPresenceLevel& entry : m_richPresence)
    {
        KyLevelPlaylistIdHasher e(KyHashUtils::HashString(entry.levelFile.CStr()));
        e.Value(KyHashUtils::HashString(entry.richPresenceId.CStr()));
        h.Value(e.Get());
    }
    return h.Get();
}

// Checks that each level naming a file has a rich presence entry for the same file. It goes on
// after a miss so that one run logs all of them, and levels without a file are passed over.
bool KyLevelPlaylist::Validate() const
{
    bool valid = true;
    for (const Level& level : m_levels)
    {
        if (level.file.IsEmpty() || FindLevel(level.file.CStr()) != nullptr)
            continue;
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylist::Validate",
              "Failed to find rich presence id for level filename %s", level.file.CStr());
        valid = false;
    }
    return valid;
}

// Returns the first match, so a later level with the same file is not reachable this way. The
// pointer refers into m_levels and must not be kept across a change to that list.
const KyLevelPlaylistLevel* KyLevelPlaylist::FindLevelByFile(const char* file) const
{
    // Without this check an empty name would match a level whose file was left empty.
    if (file == nullptr || *file == '\0')
        return nullptr;
    for (const Level& level : m_levels)
        if (std::strcmp(level.file.CStr(), file) == 0)
            return &level;
    return nullptr;
}

// Gives the position of the first level with this exact frame, or -1 when there is none. Empty
// input is refused because levels may have an empty frame.
int32_t KyLevelPlaylist::FindLevelIndexByFrame(const char* frame) const
{
    if (frame == nullptr || *frame == '\0')
        return -1;
    for (size_t i = 0; i < m_levels.size(); ++i)
        if (std::strcmp(m_levels[i].frame.CStr(), frame) == 0)
            return int32_t(i);
    return -1;
}

// All bounds are inclusive and all three tests must hold. With trigger rows 3 to 5, row 5 can be
// active and row 6 cannot, whatever the performance levels are.
bool KyProgressiveModPlacementRule::IsActive(int32_t row, uint32_t generationPerfLevel, uint32_t currentPerfLevel) const
{
    return row >= triggerRowRange.min && row <= triggerRowRange.max && generationPerfLevel >= generationPerfMin &&
           generationPerfLevel <= generationPerfMax && currentPerfLevel >= currentPerfMin &&
           currentPerfLevel <= currentPerfMax;
}

// Tries every reference of every set in stored order; no single set is picked. The results are
// appended, so what out already holds stays, and a reference that cannot be generated is left out
// without ending the loop.
void KyLevelPlaylist::GenerateLevelModifiers(const Level& level, KyRandNumGenerator<KyRandomSeed>& generator,
                                             std::vector<KyLevelModifier>& out)
{
    const std::vector<uint32_t> blacklist;
    // One list serves all the calls below, as does the one generator, so the references are not
    // handled in isolation and their order can matter.
    KyLevelModifier::TextList inUse;
    for (const KyGameObjectiveDataTypes::KyLevelModifierSet& set : level.modifierSets)
        for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& reference : set)
        {
            KyLevelModifier modifier;
            if (KyLevelModifier::GenerateLevelModifier(modifier, generator, blacklist,
                                                       KyHash::Compute(reference.name.CStr()),
                                                       reference.instance.CStr(),
                                                       KyHash::Compute(reference.instancelist.CStr()), -1, inUse, {},
                                                       false, 0, 0))
                out.push_back(modifier);
        }
}

// Expects the KyHash value of the id, not the text. The ids are hashed anew on each call, and the
// first rule that matches wins.
const KyModPlacementRule* KyLevelPlaylist::FindModPlacementRuleById(uint32_t hash) const
{
    for (const KyModPlacementRule& rule : m_modPlacementRules)
        if (KyHash(rule.id.CStr()).GetValue() == hash)
            return &rule;
    return nullptr;
}

// Compares the whole name exactly. A null name finds nothing, and an empty one can match a patrol
// read without an id.
const KyPatrolRule* KyLevelPlaylist::FindPatrolByName(const char* name) const
{
    for (const KyPatrolRule& patrol : m_patrols)
        if (name != nullptr && std::strcmp(patrol.id.CStr(), name) == 0)
            return &patrol;
    return nullptr;
}

// Looks among the rich presence entries, not the playlist's levels; Validate uses it to join the
// two by file name. FindLevelByFile is the search over the levels.
const KyRichPresenceLevel* KyLevelPlaylist::FindLevel(const char* file) const
{
    for (const KyRichPresenceLevel& entry : m_richPresence)
        if (file != nullptr && std::strcmp(entry.levelFile.CStr(), file) == 0)
            return &entry;
    return nullptr;
}

// Stores the limit under the hash of the id, the same form in which ReadPlaylistLevel keeps a
// level's group, so both must go on using KyHash.
void KyLevelPlaylist::AddPlacementGroup(const char* id, int32_t limit)
{
    const KyHash hash(id != nullptr ? id : "");
    if (!hash.IsValid())
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylist::AddPlacementGroup", "Invalid id for placement group '%s'",
              id != nullptr ? id : "");
        return;
    }
    // emplace does not overwrite, so the first limit stays: adding an id with 2 and again with 3
    // leaves 2 and logs the second. Two ids whose hashes collide would be reported in the same
    // way.
    if (!m_placementGroups.emplace(hash.GetValue(), limit).second)
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylist::AddPlacementGroup",
              "Found duplicate placement group id '%s'", id);
}

// Keeps names in the order of their first appearance. Empty names and repeats are dropped
// silently, so callers need not check for them.
void KyLevelPlaylist::AddObjectivePlaylist(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    const KyStringFixed<64> text(name);
    if (std::find(m_objectivePlaylists.begin(), m_objectivePlaylists.end(), text) == m_objectivePlaylists.end())
        m_objectivePlaylists.push_back(text);
}

namespace
{
// The range passed in supplies the defaults: a missing end keeps its former value, and a missing
// element changes nothing.
void ReadPlaylistRange(const XMLElement* parent, const char* name, KyLevelPlaylistRange& range)
{
    const XMLElement* element = FindChild(parent, name);
    if (element == nullptr)
        return;
    ReadChild(element, "min", range.min);
    ReadChild(element, "max", range.max);
    // Ordering comes after both reads because a single new end can pass the other. From 0 to 10, a
    // "min" of 12 alone gives 12 and 10, stored as 10 to 12.
    if (range.min > range.max)
        std::swap(range.min, range.max);
}

// Objective playlist references: under "hq" and "level" the weight defaults
// to 1 and every entry stays; in placement rules it defaults to 0 and an entry
// that is neither a boss entry nor names a file is dropped.
void ReadWeightedPlaylists(const XMLElement* list, bool placementRule, std::vector<KyWeightedObjectivePlaylist>& out)
{
    KyDesignReadUtils::ForEachChild(list, "objectiveplaylist", [&](const XMLElement* element) {
        KyWeightedObjectivePlaylist entry;
        entry.weight = placementRule ? 0 : 1;
        // The mere presence of the child marks a boss entry. Its file is then not read and stays
        // empty, but its weight still counts.
        entry.boss = FindChild(element, "bossobjectiveplaylist") != nullptr;
        if (!entry.boss)
            ReadChild(element, "file", entry.file);
        ReadChild(element, "weight", entry.weight);
        if (placementRule && !entry.boss && entry.file.IsEmpty())
            return;
        out.push_back(entry);
    });
}

// Clears the list first, so a missing "excludes" leaves no exclusions behind.
void ReadExclusions(const XMLElement* parent, std::vector<KyModifierExclusion>& out)
{
    out.clear();
    KyDesignReadUtils::ForEachChild(FindChild(parent, "excludes"), "exclude", [&](const XMLElement* element) {
        KyModifierExclusion exclusion;
        KyStringFixed<64> type;
        KyStringFixed<64> modifier;
        ReadChild(element, "type", type);
        ReadChild(element, "levelmodifier", modifier);
        ReadChild(element, "levelmodifiertype", exclusion.levelModifierType);
        // Only the exact word "levelmodifier" gives kind 0. Anything else, a missing type
        // included, gives -1, and the entry is kept all the same.
        exclusion.kind = std::strcmp(type.CStr(), "levelmodifier") == 0 ? 0 : -1;
        exclusion.levelModifier = KyHash(modifier.CStr()).GetValue();
        out.push_back(exclusion);
    });
}

// An element without text is kept as an empty name, so the result has as many names as there are
// elements. With a null list it ends up empty.
void ReadNames(const XMLElement* list, const char* name, std::vector<KyStringFixed<64>>& out)
{
    out.clear();
    KyDesignReadUtils::ForEachChild(list, name, [&](const XMLElement* element) {
        out.emplace_back(element->GetText() != nullptr ? element->GetText() : "");
    });
}

// Follows the rules of ReadPlaylistRange for bounds that live in two unsigned fields: missing ends
// keep their values, and reversed ends are swapped.
void ReadPerfRange(const XMLElement* parent, const char* name, uint32_t& min, uint32_t& max)
{
    const XMLElement* element = FindChild(parent, name);
    if (element == nullptr)
        return;
    ReadChild(element, "min", min);
    ReadChild(element, "max", max);
    if (min > max)
        std::swap(min, max);
}

// Expects a newly made rule, since skip nodes are appended and absent children keep the values the
// rule came with.
void ReadModPlacementRule(const XMLElement* element, KyModPlacementRule& rule)
{
    ReadChild(element, "id", rule.id);
    // The names of the progressive rules that disable a modifier are kept only here.
    KyLevelPlaylistSerializer::ParseModifierSets(FindChild(element, "modifierset"), rule.modifierSets, true);
    KyLevelPlaylistSerializer::ParseModifierSets(FindChild(element, "guardset"), rule.guardSets, true);
    ReadPlaylistRange(element, "maxallowed", rule.maxAllowed);
    ReadPlaylistRange(element, "rowrange", rule.rowRange);
    ReadPlaylistRange(element, "missionrange", rule.missionRange);
    ReadChild(element, "maxacceptedmodifiers", rule.maxAcceptedModifiers);
    ReadChild(element, "lockboxspace", rule.lockboxSpace);
    ReadChild(element, "rulespace", rule.ruleSpace);
    ReadChild(element, "requiremcenabled", rule.requiresMothershipCoins);
    // The default guard range starts one row before the row range: rows 3 to 5 give 2 to 5, and a
    // minimum of 0 stays 0. It must stand after the "rowrange" read, which it uses, and before the
    // "guardrange" read, which may replace either end.
    rule.guardRange = {std::max(0, rule.rowRange.min - 1), rule.rowRange.max};
    ReadPlaylistRange(element, "guardrange", rule.guardRange);
    ReadPerfRange(element, "genperflevelrange", rule.generationPerfMin, rule.generationPerfMax);
    // The range is only reported here. The rule itself is kept and works as if the element were
    // absent.
    if (FindChild(element, "currentperflevelrange") != nullptr)
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML",
              "currentperflevelrange is specified in a modplacementrule but is only supported for "
              "progressivemodplacementrule");
    // Nodes are kept as hashes of their frame names, and the text itself is not stored. A hash of
    // 0xFFFFFFFF is left out.
    KyDesignReadUtils::ForEachChild(FindChild(element, "skipnodes"), "nodeframe", [&](const XMLElement* node) {
        const uint32_t hash = KyHash(node->GetText() != nullptr ? node->GetText() : "").GetValue();
        if (hash != 0xFFFFFFFFu)
            rule.skipNodes.push_back(hash);
    });
}

// Fills the fields that IsActive tests from "triggerrowrange", "genperflevelrange" and
// "currentperflevelrange". The last of these is read for this kind of rule alone; the other rule
// readers only log it.
void ReadProgressiveRule(const XMLElement* element, KyProgressiveModPlacementRule& rule)
{
    ReadChild(element, "name", rule.name);
    ReadChild(element, "icon", rule.icon);
    ReadChild(element, "initialpercent", rule.initialPercent);
    ReadChild(element, "deltapercent", rule.deltaPercent);
    ReadChild(element, "percentcarriesover", rule.percentCarriesOver);
    ReadPlaylistRange(element, "triggerrowrange", rule.triggerRowRange);
    ReadPlaylistRange(element, "spawnrowrange", rule.spawnRowRange);
    ReadPlaylistRange(element, "spawndistance", rule.spawnDistance);
    ReadChild(element, "applyonce", rule.applyOnce);
    ReadChild(element, "forceapplytoprow", rule.forceApplyToTopRow);
    ReadExclusions(element, rule.exclusions);
    ReadNames(FindChild(element, "disabledbyprogressiverules"), "name", rule.disabledByRules);
    KyLevelPlaylistSerializer::ParseModifierSets(FindChild(element, "variants"), rule.variants);
    ReadPerfRange(element, "genperflevelrange", rule.generationPerfMin, rule.generationPerfMax);
    ReadPerfRange(element, "currentperflevelrange", rule.currentPerfMin, rule.currentPerfMax);
}

// Appends to the level's lists, so it needs a newly made level, such as the one LoadPlaylistFile
// creates for each element.
void ReadPlaylistLevel(const XMLElement* element, KyLevelPlaylistLevel& level)
{
    ReadWeightedPlaylists(FindChild(element, "objectiveplaylists"), false, level.objectivePlaylists);
    KyLevelPlaylistSerializer::ParseModifierSets(FindChild(element, "modifierset"), level.modifierSets);
    ReadChild(element, "file", level.file);
    ReadChild(element, "frame", level.frame);
    KyStringFixed<64> group;
    ReadChild(element, "placegroup", group);
    // Hashed in the same way as the ids in AddPlacementGroup, so the value can serve as a key
    // there. A level without "placegroup" gets the hash of the empty text.
    level.placeGroup = KyHash(group.CStr()).GetValue();
    ReadChild(element, "weight", level.weight);
    ReadChild(element, "span", level.span);
    ReadChild(element, "lockbox", level.lockbox);
    ReadPlaylistRange(element, "rowrange", level.rowRange);
    KyDesignReadUtils::ForEachChild(FindChild(element, "enemycategoryblacklist"), "entry",
                                    [&](const XMLElement* entry) {
                                        const char* text = entry->GetText();
                                        level.enemyCategoryBlacklist.push_back(KyHash(text != nullptr ? text : "").GetValue());
                                    });
}

// Declared ahead because ReadPlaylistPatrol calls it before its definition.
void ReadBaseSpreadRange(const XMLElement* parent, const char* name, KyLevelPlaylistRange& range);

// Patrol ranges go through ReadBaseSpreadRange, so they may be written as the element's own text,
// which ReadPlaylistRange does not accept. The column range is stored under the tag
// "patrolcolumnrange".
void ReadPlaylistPatrol(const XMLElement* element, KyPatrolRule& patrol)
{
    ReadChild(element, "id", patrol.id);
    ReadChild(element, "adjacentpercentchance", patrol.adjacentPercentChance);
    ReadChild(element, "mainpercentchance", patrol.mainPercentChance);
    ReadChild(element, "percentchance", patrol.percentChance);
    ReadBaseSpreadRange(element, "missionrange", patrol.missionRange);
    ReadBaseSpreadRange(element, "count", patrol.count);
    ReadBaseSpreadRange(element, "startrow", patrol.startRow);
    ReadBaseSpreadRange(element, "startcolumn", patrol.startColumn);
    ReadBaseSpreadRange(element, "rowrange", patrol.rowRange);
    ReadBaseSpreadRange(element, "patrolcolumnrange", patrol.columnRange);
    ReadBaseSpreadRange(element, "moverange", patrol.moveRange);
    KyLevelPlaylistSerializer::ParseModifierSets(FindChild(element, "modifierset"), patrol.modifierSets);
    ReadExclusions(element, patrol.exclusions);
    ReadNames(FindChild(element, "disabledbyprogressiverules"), "name", patrol.disabledByRules);
}

// A pair read from "min" and "max" that starts at 0, 0 and is stored (in
// order) only when one of them is not 0.
void ReadNonZeroPair(const XMLElement* parent, const char* name, KyLevelPlaylistRange& range)
{
    const XMLElement* element = FindChild(parent, name);
    if (element == nullptr)
        return;
    uint32_t min = 0;
    uint32_t max = 0;
    ReadChild(element, "min", min);
    ReadChild(element, "max", max);
    if (min == 0 && max == 0)
        return;
    if (min > max)
        std::swap(min, max);
    range = {int32_t(min), int32_t(max)};
}

// A base-and-spread range (the element's own text, or "min" with its "max"),
// kept as its two ends; a "min" without "max" is logged and changes nothing.
void ReadBaseSpreadRange(const XMLElement* parent, const char* name, KyLevelPlaylistRange& range)
{
    const XMLElement* element = FindChild(parent, name);
    // Converts the stored ends to base and spread for the reader, so the present range is its
    // default: 2 to 5 goes in as base 2 with spread 3. The ends are written back only when the
    // read succeeds.
    KyValueRange<int32_t> value{range.min, range.max - range.min};
    if (element != nullptr && KySerialize::FromXML(element, value))
        range = {value.Min(), value.Max()};
}

void ReadBossSetting(const XMLElement* element, KyLevelPlaylistBossSettings& boss)
{
    ReadChild(element, "objectiveplaylist", boss.objectivePlaylist);
    ReadChild(element, "bossoutrovideo", boss.bossOutroVideo);
    ReadChild(element, "minibossobjective", boss.miniBossObjective);
    ReadChild(element, "minibossicon", boss.miniBossIcon);
    ReadChild(element, "deadminibossicon", boss.deadMiniBossIcon);
    ReadChild(element, "minimapbossicon", boss.minimapBossIcon);
    ReadChild(element, "previewobjective", boss.previewObjective);
    ReadChild(element, "hqlevel", boss.hqLevel);
    ReadChild(element, "storyhqlevel", boss.storyHqLevel);
    ReadChild(element, "lockboxlevel", boss.lockboxLevel);
    ReadChild(element, "postlockboxlevel", boss.postLockboxLevel);
    ReadChild(element, "animfile", boss.animFile);
    ReadChild(element, "onlyfirstcycle", boss.onlyFirstCycle);
    // The word goes through a local text because the field holds a code. Without the element the
    // text is empty and the mode becomes 0.
    KyStringFixed<64> mode;
    ReadChild(element, "firstcyclekillstatgrademode", mode);
    boss.firstCycleKillStatGradeMode = PlaylistGradeMode(mode.CStr());
}

// A start row or performance level of 0 counts as not given and leaves the playlist's value alone.
// The frame lists are replaced only when their parent element exists.
void ReadStartRows(const XMLElement* rules, KyLevelPlaylist& playlist)
{
    int32_t value = 0;
    if (ReadChild(rules, "startrow", value) && value != 0)
        playlist.m_startRow = value;
    if (const XMLElement* newUser = FindChild(rules, "startrow_newuser"))
    {
        // Reset because the start row read above may have left its number here.
        value = 0;
        if (ReadChild(newUser, "perflevel", value) && value != 0)
            playlist.m_newUserPerformanceLevel = value;
        ReadNames(newUser, "frame", playlist.m_newUserStartFrames);
    }
    if (const XMLElement* tradeshow = FindChild(rules, "startrow_tradeshow"))
    {
        ReadNames(tradeshow, "frame", playlist.m_tradeshowStartFrames);
        ReadChild(tradeshow, "firstlevel", playlist.m_tradeshowFirstLevel);
        // Zeroed first so that a tradeshow element without "count" gives 0 to 0 and not the count
        // of an earlier read.
        playlist.m_tradeshowLevelCount = {0, 0};
        ReadPlaylistRange(tradeshow, "count", playlist.m_tradeshowLevelCount);
    }
}

// Without "hq" nothing changes. With it, an empty or missing file keeps the former one, while the
// objective playlists and modifier sets are replaced even if the element has none.
void ReadHq(const XMLElement* root, KyLevelPlaylist& playlist)
{
    const XMLElement* hq = FindChild(root, "hq");
    if (hq == nullptr)
        return;
    KyStringFixed<64> file;
    if (ReadChild(hq, "file", file) && !file.IsEmpty())
        playlist.m_hqFile = file;
    // ReadWeightedPlaylists appends, so the former entries have to go first.
    playlist.m_hqObjectivePlaylists.clear();
    ReadWeightedPlaylists(FindChild(hq, "objectiveplaylists"), false, playlist.m_hqObjectivePlaylists);
    KyLevelModifierSets sets;
    KyLevelPlaylistSerializer::ParseModifierSets(FindChild(hq, "modifierset"), sets);
    playlist.SetHqModifierSets(sets);
}

// Has to run before Validate, which looks the level files up in these entries. The old entries are
// cleared even if the file has no "richpresence" part.
void ReadRichPresence(const XMLElement* root, KyLevelPlaylist& playlist)
{
    playlist.ClearRichPresenceEntries();
    KyDesignReadUtils::ForEachChild(FindChild(FindChild(root, "richpresence"), "levels"), "level",
                                    [&](const XMLElement* element) {
                                        KyRichPresenceLevel entry;
                                        ReadChild(element, "file", entry.levelFile);
                                        ReadChild(element, "id", entry.richPresenceId);
                                        playlist.AddRichPresenceEntry(entry);
                                    });
}

// Set while a file is read: a second call in that time is refused rather
// than interleaved (the reader and its callers run on one thread).
bool g_levelPlaylistReaderBusy = false;
}  // namespace

namespace KyLevelPlaylistSerializer
{
// Reads the setup rules in one pass, each list replacing the playlist's former one except the
// placement groups, which are added through AddPlacementGroup. Missing setup rules are logged but
// do not stop the function: the steps after the first block run with a null element and so depend
// on FindChild, ReadChild and ForEachChild accepting null.
void ParseSetupRules(const XMLElement* root, KyLevelPlaylist& playlist)
{
    const XMLElement* rules = FindChild(root, "setuprules");
    if (rules != nullptr)
    {
        ReadStartRows(rules, playlist);
        ReadNonZeroPair(rules, "lockboxcount", playlist.m_lockboxCount);
        ReadNonZeroPair(rules, "lockboxrange", playlist.m_lockboxRange);
        ReadNonZeroPair(rules, "lockboxrange_newuser", playlist.m_newUserLockboxRange);
        // An absent "lockboxspace" must give 0. The pairs around it behave differently and keep
        // their former values when absent or zero.
        playlist.m_lockboxSpace = 0;
        ReadChild(rules, "lockboxspace", playlist.m_lockboxSpace);
        const XMLElement* empty = FindChild(rules, "placeempty");
        ReadNonZeroPair(empty, "count", playlist.m_emptyNodeCount);
        ReadNonZeroPair(empty, "rowrange", playlist.m_emptyNodeRowRange);
    }
    else
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::ParseSetupRules",
              "failed to find setup rules in levels.xml");
        playlist.m_lockboxSpace = 0;
    }
    KyDesignReadUtils::ForEachChild(FindChild(rules, "placelimit"), "group", [&](const XMLElement* group) {
        KyStringFixed<64> id;
        // A group with an id but no "limit" is therefore added with a limit of 0.
        uint32_t limit = 0;
        ReadChild(group, "id", id);
        ReadChild(group, "limit", limit);
        // Caught here because an absent id deserves its own message; the return leaves only this
        // group's callback, and the next group is still read.
        if (id.IsEmpty())
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to parse id for place limit group");
            return;
        }
        playlist.AddPlacementGroup(id.CStr(), int32_t(limit));
    });
    const XMLElement* placement = FindChild(rules, "modifierplacement");
    // Collected in a local list and moved in at the end, so the playlist holds either the old
    // rules or the complete new ones. With no such elements the old rules are replaced by an empty
    // list.
    std::vector<KyModPlacementRule> modRules;
    KyDesignReadUtils::ForEachChild(placement, "modplacementrule", [&](const XMLElement* element) {
        KyModPlacementRule rule;
        ReadModPlacementRule(element, rule);
        modRules.push_back(std::move(rule));
    });
    playlist.m_modPlacementRules = std::move(modRules);
    std::vector<KyProgressiveModPlacementRule> progressive;
    KyDesignReadUtils::ForEachChild(placement, "progressivemodplacementrule", [&](const XMLElement* element) {
        KyProgressiveModPlacementRule rule;
        ReadProgressiveRule(element, rule);
        progressive.push_back(std::move(rule));
    });
    playlist.m_progressiveRules = std::move(progressive);
    // Patrols are added one at a time, so the old ones have to be cleared beforehand.
    playlist.ClearPatrols();
    KyDesignReadUtils::ForEachChild(FindChild(rules, "patrols"), "patrol", [&](const XMLElement* element) {
        KyPatrolRule patrol;
        ReadPlaylistPatrol(element, patrol);
        playlist.AddPatrol(patrol);
    });
    std::vector<KyLevelPlaylistHazard> hazards;
    KyDesignReadUtils::ForEachChild(FindChild(rules, "hazards"), "hazard", [&](const XMLElement* element) {
        KyLevelPlaylistHazard hazard;
        KyStringFixed<64> id;
        ReadChild(element, "id", id);
        hazard.id = KyHash(id.CStr()).GetValue();
        KyDesignReadUtils::ForEachChild(element, "levelmodifier", [&](const XMLElement* item) {
            KyGameObjectiveDataTypes::KyLevelPlaylistModifier modifier;
            // Hazards do not keep the names of disabling rules, hence false.
            ReadPlaylistModifier(item, modifier, false);
            hazard.modifiers.push_back(std::move(modifier));
        });
        hazards.push_back(std::move(hazard));
    });
    playlist.m_hazards = std::move(hazards);
    // The extra icon: all four fields reset when the element is absent.
    const XMLElement* extra = FindChild(rules, "addextraicon");
    playlist.m_extraIconRange = 0;
    playlist.m_extraIconCount = 0;
    playlist.m_extraIcon = "";
    playlist.m_extraIconModifiers.clear();
    ReadChild(extra, "range", playlist.m_extraIconRange);
    ReadChild(extra, "count", playlist.m_extraIconCount);
    ReadChild(extra, "icon", playlist.m_extraIcon);
    KyDesignReadUtils::ForEachChild(FindChild(extra, "modifiers"), "name", [&](const XMLElement* name) {
        // A name without text adds nothing here, whereas ReadNames would keep it as an empty
        // entry.
        if (name->GetText() != nullptr && *name->GetText() != '\0')
            playlist.m_extraIconModifiers.push_back(KyHash(name->GetText()).GetValue());
    });
}

// Rebuilds the list from nothing. An entry without a file, or with one already listed, disappears
// in AddObjectivePlaylist.
void ParseObjectivePlaylists(const XMLElement* root, KyLevelPlaylist& playlist)
{
    playlist.ClearObjectivePlaylists();
    KyDesignReadUtils::ForEachChild(
        FindChild(root, "objectiveplaylists"), "objectiveplaylist", [&](const XMLElement* entry) {
            // This only reports the child; if the entry also names a file, that file is still
            // added.
            if (FindChild(entry, "bossobjectiveplaylist") != nullptr)
                KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::ParseObjectivePlaylists",
                      "bossobjectiveplaylist is not supported in the collection of objective playlists; it is only "
                      "supported under the <hq> or <level> objective playlists");
            KyStringFixed<64> file;
            ReadChild(entry, "file", file);
            playlist.AddObjectivePlaylist(file.CStr());
        });
}

// Keeps a rule only if at least one of its entries survives ReadWeightedPlaylists, which here
// drops those that are neither a boss entry nor name a file.
void ParseObjectivePlacementRules(const XMLElement* root, KyLevelPlaylist& playlist)
{
    playlist.ClearObjectivePlacementRules();
    KyDesignReadUtils::ForEachChild(
        FindChild(root, "objectiveplaylistplacementrules"), "objectiveplaylistplacementrule",
        [&](const XMLElement* element) {
            const XMLElement* list = FindChild(element, "objectiveplaylists");
            // Leaves before the other checks, so a rule without the list is dropped without a
            // message.
            if (list == nullptr)
                return;
            KyObjectivePlaylistPlacementRule rule;
            ReadPlaylistRange(element, "rowrange", rule.rowRange);
            ReadPlaylistRange(element, "missionrange", rule.missionRange);
            ReadPerfRange(element, "genperflevelrange", rule.generationPerfMin, rule.generationPerfMax);
            ReadWeightedPlaylists(list, true, rule.objectivePlaylists);
            if (FindChild(element, "currentperflevelrange") != nullptr)
                KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::ParseObjectivePlacementRules",
                      "currentperflevelrange is specified in a objectiveplaylistplacementrule but is only supported "
                      "for progressivemodplacementrule");
            if (!rule.objectivePlaylists.empty())
                playlist.AddObjectivePlacementRule(rule);
        });
}

// All bosses are read before any is checked, because which one is last is known only then. With
// three bosses, 0 and 1 are reported if they have a post-lockbox level and 2 is reported if it
// lacks one. The entries are stored unchanged in either case.
void ParseBossSettingsData(const XMLElement* root, KyLevelPlaylist& playlist)
{
    std::vector<KyLevelPlaylistBossSettings> bosses;
    KyDesignReadUtils::ForEachChild(FindChild(root, "bosses"), "boss", [&](const XMLElement* element) {
        KyLevelPlaylistBossSettings boss;
        ReadBossSetting(element, boss);
        bosses.push_back(boss);
    });
    const size_t count = bosses.size();
    for (size_t i = 0; i < count; ++i)
    {
        const bool last = i + 1 == count;
        if (!last && !bosses[i].postLockboxLevel.IsEmpty())
            KyLog(kLogWarning, g_logChannelDefault, "KyLevelPlaylistSerializer::ParseBossSettingsData",
                  "Boss %d setting has postlockboxlevel set, but it will be ignored (postlockboxlevel is only used "
                  "for the last boss)",
                  int32_t(i));
        if (last && bosses[i].postLockboxLevel.IsEmpty())
            KyLog(kLogWarning, g_logChannelDefault, "KyLevelPlaylistSerializer::ParseBossSettingsData",
                  "Boss %d setting does not have postlockboxlevel set (postlockboxlevel needs to be set for the last "
                  "boss)",
                  int32_t(i));
    }
    playlist.SetBossSettings(bosses);
}

// Returns false when the call is refused, the file does not load or the root is missing, and in
// those cases the playlist is untouched. Once parsing starts the result is true, even if the
// parsers or Validate log errors.
bool LoadPlaylistFile(KyResourceManager* resources, const char* path, int32_t index, KyLevelPlaylist* playlist)
{
    // The longest key has 13 letters, 11 characters for the lowest 32-bit number and the
    // terminator, 25 in all, so it fits.
    char key[32];
    std::snprintf(key, sizeof(key), "levelplaylist%d", index);
    // Runs ahead of the checks, so a refused or failed call also drops what was registered for
    // this index.
    KyEngineVerifyLoadData::Unregister(key);
    if (resources == nullptr || path == nullptr || playlist == nullptr || g_levelPlaylistReaderBusy)
        return false;
    g_levelPlaylistReaderBusy = true;
    // Clears the flag on each way out of the function. It has to be created after the busy check:
    // created earlier, a refused nested call would clear the flag of the load still running.
    struct BusyReset
    {
        ~BusyReset() { g_levelPlaylistReaderBusy = false; }
    } busyReset;
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result loaded = KyDesignFile::Load(*resources, path, document);
    if (loaded == KyDesignFile::Result::kParseFailed)
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::LoadPlaylistFile",
              "Failed to parse level playlist file %s.", path);
    // Only a parse failure is logged by this function; other load failures return without a
    // message from here.
    if (loaded != KyDesignFile::Result::kOk)
        return false;
    const XMLElement* root = document.FirstChildElement("levels");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::LoadPlaylistFile",
              "Failed to find levels root tag in %s.", path);
        return false;
    }
    // Registered only once the document has parsed and has the expected root, and before the
    // playlist is changed.
    KyEngineVerifyLoadData::RegisterXML(key, document);
    ParseSetupRules(root, *playlist);
    ParseObjectivePlaylists(root, *playlist);
    ParseObjectivePlacementRules(root, *playlist);
    ParseBossSettingsData(root, *playlist);
    ReadRichPresence(root, *playlist);
    ReadHq(root, *playlist);
    // The levels are counted in a pass of their own so that ReserveLevels knows the number before
    // the first AddLevel.
    size_t levelCount = 0;
    KyDesignReadUtils::ForEachChild(root, "level", [&](const XMLElement*) { ++levelCount; });
    playlist->ReserveLevels(levelCount);
    KyDesignReadUtils::ForEachChild(root, "level", [&](const XMLElement* element) {
        KyLevelPlaylistLevel level;
        ReadPlaylistLevel(element, level);
        playlist->AddLevel(level);
    });
    // Needs both the levels and the rich presence entries in place. Its result is not used, so a
    // missing entry is logged and the load still succeeds.
    playlist->Validate();
    // Comes last because the hash covers the levels as well as the fields set by the section
    // parsers. A later change to the playlist does not update the stored id.
    playlist->SetId(playlist->ComputeId());
    return true;
}

// A null element leaves the caller's sets as they are, whereas an element without any "set"
// replaces them with an empty list. The result is true in both cases.
bool ParseModifierSets(const XMLElement* modifierSet, std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet>& sets,
                       bool keepDisablingRules)
{
    if (modifierSet == nullptr)
        return true;
    std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet> read;
    KyDesignReadUtils::ForEachChild(modifierSet, "set", [&](const XMLElement* set) {
        KyGameObjectiveDataTypes::KyLevelModifierSet entries;
        KyDesignReadUtils::ForEachChild(set, "levelmodifier", [&](const XMLElement* item) {
            KyGameObjectiveDataTypes::KyLevelPlaylistModifier modifier;
            ReadPlaylistModifier(item, modifier, keepDisablingRules);
            entries.push_back(std::move(modifier));
        });
        // A set without modifiers is kept as an empty set, so positions match the file and
        // PlaylistChainSets chains a 0 for it.
        read.push_back(std::move(entries));
    });
    sets = std::move(read);
    return true;
}
}  // namespace KyLevelPlaylistSerializer
