/*
 * Keeps the playlists in an ordered map keyed by the id each one reports when it is added, so a
 * playlist needs its final id before it comes in. The default is held as an id plus a flag, not as
 * a pointer, and is looked up in the same map on request.
 */
#include "game/data/KyLevelPlaylistLibrary.h"

#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyLevelPlaylist.h"

KyLevelPlaylistLibrary::KyLevelPlaylistLibrary() = default;

KyLevelPlaylistLibrary::~KyLevelPlaylistLibrary() { SetOwnerCheck(true); }

bool KyLevelPlaylistLibrary::AddPlaylist(KyLevelPlaylist* playlist)
{
    if (playlist == nullptr || m_playlists.count(playlist->GetId()) != 0)
        return false;
    // The id was found free above, so this insert takes effect and the raw pointer gains its one
    // owner here; on the false path the caller still owns it.
    m_playlists.emplace(playlist->GetId(), std::unique_ptr<KyLevelPlaylist>(playlist));
    m_lastAddedId = playlist->GetId();
    return true;
}

bool KyLevelPlaylistLibrary::SetDefaultPlaylist(KyLevelPlaylist* playlist)
{
    if (playlist == nullptr)
        return false;
    m_defaultId = playlist->GetId();
    m_hasDefault = true;
    return AddPlaylist(playlist);
}

const KyLevelPlaylist* KyLevelPlaylistLibrary::GetPlaylistById(uint32_t id) const
{
    auto it = m_playlists.find(id);
    if (it == m_playlists.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistLibrary::GetPlaylistById",
              "Failed to find level playlist with id %u", id);
        return nullptr;
    }
    return it->second.get();
}

const KyLevelPlaylist* KyLevelPlaylistLibrary::GetDefaultPlaylist() const
{
    if (!m_hasDefault)
        return nullptr;
    auto it = m_playlists.find(m_defaultId);
    return it != m_playlists.end() ? it->second.get() : nullptr;
}

void KyLevelPlaylistLibrary::Clear()
{
    m_playlists.clear();
    m_hasDefault = false;
}

void KyLevelPlaylistLibrary::RegisterPatrolIds(KyGameSessionIdRegistry& registry) const
{
    uint32_t position = 0;
    for (const auto& entry : m_playlists)
    {
        for (const KyPatrolRule& patrol : entry.second->GetPatrols())
        {
            // Skipped patrols do not advance position, so the numbers stay dense: patrols A, B in
            // one playlist and B, C in the next use positions 0, 1 and 2.
            if (patrol.id.IsEmpty() || registry.IsStringRegistered(kPatrolIdCategory, patrol.id.CStr()))
                continue;
            registry.RegisterSequentialId(kPatrolIdCategory, position++, patrol.id.CStr());
        }
    }
}
