#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyGameObjectiveDataTypes.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;
struct KyLevelModifier;
struct KyRandomSeed;
template <class T>
class KyRandNumGenerator;

// Two bounds read from a file, stored with min <= max.
struct KyLevelPlaylistRange
{
    int32_t min = 0;
    int32_t max = 0;
};

using KyLevelModifierSets = std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet>;

// An objective playlist file with its draw weight; a boss entry names no file.
struct KyWeightedObjectivePlaylist
{
    KyStringFixed<64> file;
    int32_t weight = 1;
    bool boss = false;
};

// A level modifier (or its type) that keeps a rule from placing.
struct KyModifierExclusion
{
    int32_t kind = -1;  // 0: "levelmodifier", -1 any other type
    uint32_t levelModifier = 0;
    KyStringFixed<64> levelModifierType;
};

// How the node map places one group of level modifiers.
struct KyModPlacementRule
{
    KyStringFixed<64> id;
    KyLevelModifierSets modifierSets;
    KyLevelModifierSets guardSets;
    std::vector<uint32_t> skipNodes;  // hashes of the node frames left out
    KyLevelPlaylistRange maxAllowed;
    KyLevelPlaylistRange rowRange;
    KyLevelPlaylistRange guardRange;  // without one: {max(0, row min - 1), row max}
    uint32_t generationPerfMin = 0;
    uint32_t generationPerfMax = 2147483647u;
    KyLevelPlaylistRange missionRange{0, 2147483647};
    int32_t maxAcceptedModifiers = 0;
    int32_t lockboxSpace = 0;
    int32_t ruleSpace = 0;
    bool requiresMothershipCoins = false;
};

// A modifier whose chance grows from row to row once its trigger rows are reached.
struct KyProgressiveModPlacementRule
{
    KyStringFixed<64> name;
    KyStringFixed<64> icon;
    float initialPercent = 0.0f;
    float deltaPercent = 0.0f;
    KyLevelPlaylistRange triggerRowRange, spawnRowRange, spawnDistance;
    uint32_t generationPerfMin = 0;
    uint32_t generationPerfMax = 4294967295u;
    uint32_t currentPerfMin = 0;
    uint32_t currentPerfMax = 4294967295u;
    bool applyOnce = false;
    bool forceApplyToTopRow = false;
    bool percentCarriesOver = false;
    std::vector<KyModifierExclusion> exclusions;
    std::vector<KyStringFixed<64>> disabledByRules;
    KyLevelModifierSets variants;

    // The row in the trigger rows and both performance levels in their ranges (inclusive).
    bool IsActive(int32_t row, uint32_t generationPerfLevel, uint32_t currentPerfLevel) const;
};

// A hazard the node map may put on a level, with its modifiers.
struct KyLevelPlaylistHazard
{
    uint32_t id = 0;  // hash of "id"
    KyGameObjectiveDataTypes::KyLevelModifierSet modifiers;
};

// One level the node map may place.
struct KyLevelPlaylistLevel
{
    KyStringFixed<64> file;
    KyStringFixed<64> frame;
    uint32_t placeGroup = 0xFFFFFFFFu;  // the hash of "placegroup"; that of an empty text when absent
    int32_t weight = 100;               // 0 or less: never placed at random
    int32_t span = 0;                   // 0: never placed
    bool lockbox = false;
    KyLevelPlaylistRange rowRange{-1024, -1024};
    std::vector<KyWeightedObjectivePlaylist> objectivePlaylists;
    KyLevelModifierSets modifierSets;
    std::vector<uint32_t> enemyCategoryBlacklist;  // hashes of the category names
};

// A patrol of the setup rules; its id travels as a one-byte id.
struct KyPatrolRule
{
    KyStringFixed<64> id;
    float adjacentPercentChance = 0.0f;
    float mainPercentChance = 100.0f;
    float percentChance = 0.0f;
    KyLevelPlaylistRange missionRange{0, 2147483647};
    KyLevelPlaylistRange count, startRow, startColumn, rowRange, columnRange, moveRange;
    // Not in the fingerprint.
    std::vector<KyModifierExclusion> exclusions;
    std::vector<KyStringFixed<64>> disabledByRules;
    KyLevelModifierSets modifierSets;
};

// One boss of the boss cycle.
struct KyLevelPlaylistBossSettings
{
    KyStringFixed<64> objectivePlaylist;
    KyStringFixed<64> bossOutroVideo;
    KyStringFixed<64> miniBossObjective;
    KyStringFixed<64> miniBossIcon;
    KyStringFixed<64> deadMiniBossIcon;
    KyStringFixed<64> minimapBossIcon;
    KyStringFixed<64> previewObjective;
    KyStringFixed<64> hqLevel;
    KyStringFixed<64> storyHqLevel;
    KyStringFixed<64> lockboxLevel;
    KyStringFixed<64> postLockboxLevel;  // used only for the last boss
    KyStringFixed<64> animFile;
    bool onlyFirstCycle = false;
    int8_t firstCycleKillStatGradeMode = 0;  // 0 letter grade, 1 pass or no pass, -1 other
};

// Which objective playlists the node map may give a level by its row, the
// mission number and the performance level at generation (bounds inclusive).
struct KyObjectivePlaylistPlacementRule
{
    KyLevelPlaylistRange rowRange{0, 2147483647};
    KyLevelPlaylistRange missionRange{0, 2147483647};
    uint32_t generationPerfMin = 0;
    uint32_t generationPerfMax = 4294967295u;
    std::vector<KyWeightedObjectivePlaylist> objectivePlaylists;
};

// The rich presence id of a level file.
struct KyRichPresenceLevel
{
    KyStringFixed<64> levelFile;
    KyStringFixed<64> richPresenceId;
};

// One campaign of missions for the node map, read from a level playlist file
// and known by its id: a fingerprint of the content that makes the map, the
// same for the same file on every machine and in every version.
class KyLevelPlaylist
{
public:
    using Level = KyLevelPlaylistLevel;

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    // The fingerprint of the content (the id the library files it under).
    uint32_t ComputeId() const;
    // Every level with a file has a rich presence entry; each one missing is
    // logged and makes the answer false (nothing is removed).
    bool Validate() const;

    // Adds a non-empty name unless an equal name (exact) is held.
    void AddObjectivePlaylist(const char* name);
    void ClearObjectivePlaylists() { m_objectivePlaylists.clear(); }
    const std::vector<KyStringFixed<64>>& GetObjectivePlaylists() const { return m_objectivePlaylists; }
    void AddLevel(const Level& level) { m_levels.push_back(level); }
    void ClearLevels() { m_levels.clear(); }
    const std::vector<Level>& GetLevels() const { return m_levels; }
    // The first level of exactly that file; null for an empty text or none.
    const Level* FindLevelByFile(const char* file) const;
    // The index of the first level of exactly that frame; -1 for an empty text or none.
    int32_t FindLevelIndexByFrame(const char* frame) const;

    void AddPatrol(const KyPatrolRule& patrol) { m_patrols.push_back(patrol); }
    void ClearPatrols() { m_patrols.clear(); }
    const std::vector<KyPatrolRule>& GetPatrols() const { return m_patrols; }
    const KyPatrolRule* FindPatrolByName(const char* name) const;
    void SetBossSettings(const std::vector<KyLevelPlaylistBossSettings>& bosses) { m_bosses = bosses; }
    const std::vector<KyLevelPlaylistBossSettings>& GetBossSettings() const { return m_bosses; }
    void AddRichPresenceEntry(const KyRichPresenceLevel& entry) { m_richPresence.push_back(entry); }
    void ClearRichPresenceEntries() { m_richPresence.clear(); }
    // The rich presence entry of a level file; null when none.
    const KyRichPresenceLevel* FindLevel(const char* file) const;
    // An empty id is refused and a repeated one keeps the first limit; each logged.
    void AddPlacementGroup(const char* id, int32_t limit);
    const std::map<uint32_t, int32_t>& GetPlacementGroups() const { return m_placementGroups; }

    void AddObjectivePlacementRule(const KyObjectivePlaylistPlacementRule& rule) { m_objectivePlacementRules.push_back(rule); }
    void ClearObjectivePlacementRules() { m_objectivePlacementRules.clear(); }
    const std::vector<KyObjectivePlaylistPlacementRule>& GetObjectivePlacementRules() const
    {
        return m_objectivePlacementRules;
    }
    void ReserveLevels(size_t count) { m_levels.reserve(count); }

    // The level modifiers of a level's modifier sets, one drawn from the
    // design data's generation data for each entry of every set (entries
    // whose draw fails are left out), appended to out.
    static void GenerateLevelModifiers(const Level& level, KyRandNumGenerator<KyRandomSeed>& generator,
                                       std::vector<KyLevelModifier>& out);

    const KyModPlacementRule* FindModPlacementRuleById(uint32_t hash) const;
    const KyLevelModifierSets& GetHqModifierSets() const { return m_hqModifierSets; }
    void SetHqModifierSets(const KyLevelModifierSets& sets) { m_hqModifierSets = sets; }

    // The setup rules' numbers that make the map.
    int32_t m_startRow = 0;
    int32_t m_newUserPerformanceLevel = 1;
    int32_t m_lockboxSpace = 0;
    KyLevelPlaylistRange m_lockboxCount, m_lockboxRange, m_newUserLockboxRange, m_emptyNodeCount, m_emptyNodeRowRange;
    std::vector<KyStringFixed<64>> m_newUserStartFrames;
    std::vector<KyModPlacementRule> m_modPlacementRules;
    std::vector<KyProgressiveModPlacementRule> m_progressiveRules;
    std::vector<KyLevelPlaylistHazard> m_hazards;
    // The headquarters level (not in the fingerprint).
    KyStringFixed<64> m_hqFile;
    std::vector<KyWeightedObjectivePlaylist> m_hqObjectivePlaylists;
    // The extra icon put on nodes of a range (not in the fingerprint).
    int32_t m_extraIconRange = 0;
    int32_t m_extraIconCount = 0;
    KyStringFixed<64> m_extraIcon;
    std::vector<uint32_t> m_extraIconModifiers;
    // The trade-show start (not in the fingerprint).
    std::vector<KyStringFixed<64>> m_tradeshowStartFrames;
    KyStringFixed<64> m_tradeshowFirstLevel;
    KyLevelPlaylistRange m_tradeshowLevelCount;

private:
    KyLevelModifierSets m_hqModifierSets;
    uint32_t m_id = 0;
    std::vector<KyStringFixed<64>> m_objectivePlaylists;
    std::vector<Level> m_levels;
    std::map<uint32_t, int32_t> m_placementGroups;
    std::vector<KyPatrolRule> m_patrols;
    std::vector<KyLevelPlaylistBossSettings> m_bosses;
    std::vector<KyRichPresenceLevel> m_richPresence;
    std::vector<KyObjectivePlaylistPlacementRule> m_objectivePlacementRules;
};

namespace KyLevelPlaylistSerializer
{
// Reads one playlist file (root "levels") and registers it for verification
// as "levelplaylist" followed by the index; false when an argument is null,
// another file is being read, or the file does not load, parse or has no
// root. A file that is not there is no message (the numbered files end at the
// first one missing); one that does not parse or has no root is.
bool LoadPlaylistFile(KyResourceManager* resources, const char* path, int32_t index, KyLevelPlaylist* playlist);
// Replaces the sets with the "set" children of a modifier set list element,
// each the list of its "levelmodifier" entries. Outside a modifier placement
// rule (keepDisablingRules) the progressive rule names of an entry are
// dropped. Nothing happens for a null element.
bool ParseModifierSets(const tinyxml2::XMLElement* modifierSet,
                       std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet>& sets,
                       bool keepDisablingRules = false);
// The sections, in the order LoadPlaylistFile reads them after the root.
void ParseSetupRules(const tinyxml2::XMLElement* root, KyLevelPlaylist& playlist);
void ParseObjectivePlaylists(const tinyxml2::XMLElement* root, KyLevelPlaylist& playlist);
void ParseObjectivePlacementRules(const tinyxml2::XMLElement* root, KyLevelPlaylist& playlist);
void ParseBossSettingsData(const tinyxml2::XMLElement* root, KyLevelPlaylist& playlist);
}
