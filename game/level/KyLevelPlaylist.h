#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyGameObjectiveDataTypes.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// One campaign of missions for the node map, read from a level playlist file,
// known by an id that is a fingerprint of its content.
// Stand-in for the level playlist: it keeps the levels' files and frames, the
// objective playlist names and the patrol ids only; the rest of the setup
// rules, bosses and the HQ are not read yet.
class KyLevelPlaylist
{
public:
    struct Level
    {
        KyStringFixed<64> file;
        KyStringFixed<64> frame;
    };

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    // Adds a non-empty name unless an equal name (exact) is held.
    void AddObjectivePlaylist(const char* name);
    void ClearObjectivePlaylists() { m_objectivePlaylists.clear(); }
    const std::vector<KyStringFixed<64>>& GetObjectivePlaylists() const { return m_objectivePlaylists; }
    void AddLevel(const Level& level) { m_levels.push_back(level); }
    const std::vector<Level>& GetLevels() const { return m_levels; }
    // The ids of the setup rules' patrols in file order (network messages
    // carry them as one-byte ids).
    void SetPatrolIds(std::vector<KyStringFixed<64>> ids) { m_patrolIds = std::move(ids); }
    const std::vector<KyStringFixed<64>>& GetPatrolIds() const { return m_patrolIds; }

private:
    uint32_t m_id = 0;
    std::vector<KyStringFixed<64>> m_objectivePlaylists;
    std::vector<Level> m_levels;
    std::vector<KyStringFixed<64>> m_patrolIds;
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
