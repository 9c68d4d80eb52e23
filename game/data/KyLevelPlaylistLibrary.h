#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class KyGameSessionIdRegistry;
class KyLevelPlaylist;

// Owns every level playlist by its id and remembers the default playlist.
class KyLevelPlaylistLibrary
{
public:
    KyLevelPlaylistLibrary();
    ~KyLevelPlaylistLibrary();

    KyLevelPlaylistLibrary(const KyLevelPlaylistLibrary&) = delete;
    KyLevelPlaylistLibrary& operator=(const KyLevelPlaylistLibrary&) = delete;

    // Takes ownership and answers true; false (the caller keeps the playlist)
    // for null or an id already held.
    bool AddPlaylist(KyLevelPlaylist* playlist);
    // Records the playlist's id as the default, then adds it as AddPlaylist does.
    bool SetDefaultPlaylist(KyLevelPlaylist* playlist);
    // The playlist, or null after a message.
    const KyLevelPlaylist* GetPlaylistById(uint32_t id) const;
    // The default playlist, or null when none was set (no message).
    const KyLevelPlaylist* GetDefaultPlaylist() const;
    // The id of the playlist added last (the current one); 0 before any.
    uint32_t GetCurrentPlaylistId() const { return m_lastAddedId; }
    uint32_t GetPlaylistCount() const { return static_cast<uint32_t>(m_playlists.size()); }
    // Every playlist by id, in ascending id order.
    const std::map<uint32_t, std::unique_ptr<KyLevelPlaylist>>& GetPlaylists() const { return m_playlists; }
    void Clear();
    // Gives the patrol ids of every playlist, in library order, the one-byte
    // ids 1, 2, 3, ... of kPatrolIdCategory; an id already registered there
    // (a patrol in two playlists) keeps its id, an empty one gets none.
    void RegisterPatrolIds(KyGameSessionIdRegistry& registry) const;

    static constexpr int32_t kPatrolIdCategory = 7;

    // Set while a start-up job fills the library and before it is destroyed.
    void SetOwnerCheck(bool on) { m_ownerCheck.store(on ? 1 : 0); }
    bool IsOwnerCheckSet() const { return m_ownerCheck.load() != 0; }

private:
    std::map<uint32_t, std::unique_ptr<KyLevelPlaylist>> m_playlists;
    uint32_t m_defaultId = 0;
    uint32_t m_lastAddedId = 0;
    bool m_hasDefault = false;
    std::atomic<uint8_t> m_ownerCheck{1};
};
