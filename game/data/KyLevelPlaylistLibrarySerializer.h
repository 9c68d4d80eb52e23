#pragma once

class KyLevelPlaylistLibrary;
class KyResourceManager;

// Fills the level playlist library from a folder: the default playlist
// "<folder>\levels.xml", then "<folder>\levels_1.xml" up to "levels_9.xml",
// stopping at the first numbered file that does not load.
namespace KyLevelPlaylistLibrarySerializer
{
void LoadPlaylistLibrary(KyResourceManager* resources, const char* folder, KyLevelPlaylistLibrary* library);
}
