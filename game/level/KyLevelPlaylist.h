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

// Two bounds read from a file, stored with min <= max.
struct KyLevelPlaylistRange
{
    int32_t min = 0;
    int32_t max = 0;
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
};

// One boss of the boss cycle (the texts the id and the start-up read).
struct KyLevelPlaylistBossSettings
{
    KyStringFixed<64> objectivePlaylist;
    KyStringFixed<64> miniBossObjective;
    KyStringFixed<64> previewObjective;
    int8_t firstCycleKillStatGradeMode = 0;  // 0 letter grade, 1 pass or no pass, -1 other
};

// The rich presence id of a level file.
struct KyRichPresenceLevel
{
    KyStringFixed<64> levelFile;
    KyStringFixed<64> richPresenceId;
};

// One campaign of missions for the node map, read from a level playlist file
// and known by its id: a fingerprint of the content that makes the map, the
// same for the same file on every machine and in every version. The setup
// rules' level-modifier placements and the HQ are not read yet.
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

    // The setup rules' numbers that make the map.
    int32_t m_startRow = 0;
    int32_t m_newUserPerformanceLevel = 1;
    int32_t m_lockboxSpace = 0;
    KyLevelPlaylistRange m_lockboxCount, m_lockboxRange, m_newUserLockboxRange, m_emptyNodeCount, m_emptyNodeRowRange;
    std::vector<KyStringFixed<64>> m_newUserStartFrames;

private:
    uint32_t m_id = 0;
    std::vector<KyStringFixed<64>> m_objectivePlaylists;
    std::vector<Level> m_levels;
    std::map<uint32_t, int32_t> m_placementGroups;
    std::vector<KyPatrolRule> m_patrols;
    std::vector<KyLevelPlaylistBossSettings> m_bosses;
    std::vector<KyRichPresenceLevel> m_richPresence;
};

namespace KyLevelPlaylistSerializer
{
// Reads one playlist file (root "levels") and registers it for verification
// as "levelplaylist" followed by the index; false when the file does not
// load, parse or has no root. A file that is not there is no message (the
// numbered files end at the first one missing); one that does not parse or
// has no root is.
bool LoadPlaylistFile(KyResourceManager* resources, const char* path, int32_t index, KyLevelPlaylist* playlist);
// Replaces the sets with the "set" children of a modifier set list element,
// each the list of its "levelmodifier" entries. Outside a modifier placement
// rule (the only place it is read yet) the progressive rule names of an entry
// are dropped. Nothing happens for a null element.
bool ParseModifierSets(const tinyxml2::XMLElement* modifierSet,
                       std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet>& sets);
}
