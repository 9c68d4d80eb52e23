/*
 * Loads the default playlist first and gives up if that fails, then adds numbered playlists until
 * one does not load. Each playlist is held by a unique_ptr until the library accepts it, so every
 * early exit frees what was not handed over.
 */
#include "game/data/KyLevelPlaylistLibrarySerializer.h"

#include <cstdio>
#include <memory>
#include <new>

#include "engine/core/KyLog.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"

namespace KyLevelPlaylistLibrarySerializer
{
void LoadPlaylistLibrary(KyResourceManager* resources, const char* folder, KyLevelPlaylistLibrary* library)
{
    constexpr const char* kFunction = "KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary";
    if (resources == nullptr || folder == nullptr || library == nullptr)
        return;
    std::unique_ptr<KyLevelPlaylist> playlist(new (std::nothrow) KyLevelPlaylist());
    if (playlist == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to allocate level playlist");
        return;
    }
    char path[512];
    std::snprintf(path, sizeof(path), "%s\\levels.xml", folder);
    if (!KyLevelPlaylistSerializer::LoadPlaylistFile(resources, path, 0, playlist.get()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load default level playlist file");
        return;
    }
    if (!library->SetDefaultPlaylist(playlist.get()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to add default level playlist to library");
        return;
    }
    // The library owns the object from here on; without the release it would be deleted a second
    // time.
    playlist.release();
    for (int32_t index = 1; index <= 9; ++index)
    {
        std::unique_ptr<KyLevelPlaylist> numbered(new (std::nothrow) KyLevelPlaylist());
        if (numbered == nullptr)
            continue;
        std::snprintf(path, sizeof(path), "%s\\levels_%d.xml", folder, index);
        // A failed load ends the whole run, so with levels_1.xml and levels_3.xml present but no
        // levels_2.xml, the third is not read.
        if (!KyLevelPlaylistSerializer::LoadPlaylistFile(resources, path, index, numbered.get()))
            return;
        // A refusal, such as an id already held, drops just this playlist when numbered goes out
        // of scope, and the loop moves on to the next index.
        if (library->AddPlaylist(numbered.get()))
            numbered.release();
    }
}
}  // namespace KyLevelPlaylistLibrarySerializer
