#pragma once

#include <memory>
#include <vector>

#include "game/data/KyGameObjectiveDataTypes.h"

class KyGameObjectiveTemplate;

// The objective template store: templates (owned, in the order added), the
// objective configuration and the objective playlists by name. Filled at
// start-up on the loader thread, read on the game thread afterwards; no lock.
// The load-pending flags are the only fields written by atomic exchange.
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
    void ClearTemplates();
    // Takes ownership and answers true; false (logged, ownership stays with
    // the caller) for null or an id text already held (byte comparison).
    bool AddTemplate(KyGameObjectiveTemplate* objectiveTemplate);
    void SetConfig(const KyGameObjectiveDataTypes::KyObjectiveConfig& config) { m_config = config; }
    const KyGameObjectiveDataTypes::KyObjectiveConfig& GetConfig() const { return m_config; }
    void ClearPlaylists() { m_playlists.clear(); }
    // Appends the playlist under the name, moving its lists; no check for an equal name.
    void AddPlaylist(const char* name, KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist);

    // The first template whose id text hashes to the value; null when none does.
    const KyGameObjectiveTemplate* FindTemplate(uint32_t idHash) const;
    const KyGameObjectiveTemplate* FindTemplate(const char* id) const;
    // The first playlist of exactly that name (case-sensitive); null when none.
    const KyGameObjectiveDataTypes::KyObjectivePlaylist* FindPlaylist(const char* name) const;
    uint32_t GetTemplateCount() const { return static_cast<uint32_t>(m_templates.size()); }
    // The id text of the template at the index; null past the end.
    const char* GetTemplateId(uint32_t index) const;
    // Adds the hash of every kill-enemy-group template's non-empty
    // "killbossachievementid" to the set unless it is there; true.
    bool CollectKillBossAchievementIds(std::vector<uint32_t>& ids) const;
    void SetObjectiveLoadPending(bool pending) { __atomic_exchange_n(&m_objectiveLoadPending, uint8_t(pending), __ATOMIC_SEQ_CST); }
    void SetPlaylistLoadPending(bool pending) { __atomic_exchange_n(&m_playlistLoadPending, uint8_t(pending), __ATOMIC_SEQ_CST); }
    bool IsObjectiveLoadPending() const { return __atomic_load_n(&m_objectiveLoadPending, __ATOMIC_SEQ_CST) != 0; }
    bool IsPlaylistLoadPending() const { return __atomic_load_n(&m_playlistLoadPending, __ATOMIC_SEQ_CST) != 0; }
    const KyGameObjectiveTemplate* GetTemplate(uint32_t index) const { return m_templates[index].get(); }
    const std::vector<PlaylistEntry>& GetPlaylists() const { return m_playlists; }

private:
    const KyGameObjectiveTemplate* FindTemplateByText(const char* id) const;

    uint8_t m_objectiveLoadPending = 0;
    uint8_t m_playlistLoadPending = 0;
    std::vector<std::unique_ptr<KyGameObjectiveTemplate>> m_templates;
    KyGameObjectiveDataTypes::KyObjectiveConfig m_config;
    std::vector<PlaylistEntry> m_playlists;
};
