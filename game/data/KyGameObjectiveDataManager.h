#pragma once

#include <memory>
#include <vector>

#include "game/data/KyGameObjectiveDataTypes.h"

class KyGameObjectiveTemplate;

// The store of objective data: templates (owned, in the order added), the
// objective configuration and the objective playlists by name. Filled at
// start-up on the loader thread. No lock.
// Stand-in for the objective manager's data manager: storage and lookup only.
class KyGameObjectiveDataManager
{
public:
    struct PlaylistEntry
    {
        KyStringFixed<64> name;
        KyGameObjectiveDataTypes::KyObjectivePlaylist playlist;
    };

    KyGameObjectiveDataManager();
    ~KyGameObjectiveDataManager();

    // Deletes every template; the configuration and the playlists stay.
    void Clear();
    // Takes ownership and answers true; false (logged, ownership stays with
    // the caller) for null or an id already held.
    bool AddTemplate(KyGameObjectiveTemplate* objectiveTemplate);
    void SetConfig(const KyGameObjectiveDataTypes::KyObjectiveConfig& config) { m_config = config; }
    const KyGameObjectiveDataTypes::KyObjectiveConfig& GetConfig() const { return m_config; }
    void ClearPlaylists() { m_playlists.clear(); }
    // Appends the playlist under the name, moving its lists; no check for an equal name.
    void AddPlaylist(const char* name, KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist);

    const KyGameObjectiveTemplate* FindTemplate(const char* id) const;
    uint32_t GetTemplateCount() const { return static_cast<uint32_t>(m_templates.size()); }
    const KyGameObjectiveTemplate* GetTemplate(uint32_t index) const { return m_templates[index].get(); }
    const std::vector<PlaylistEntry>& GetPlaylists() const { return m_playlists; }

private:
    std::vector<std::unique_ptr<KyGameObjectiveTemplate>> m_templates;
    KyGameObjectiveDataTypes::KyObjectiveConfig m_config;
    std::vector<PlaylistEntry> m_playlists;
};
