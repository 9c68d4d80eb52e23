#pragma once

class KyResourceManager;
class KyStoryLibrary;

// Reads the HQ door levels of "design\playlists\story\story.xml" into the
// story library, replacing what it held. The file takes no part in the
// design data hash.
namespace KyStoryLibraryReader
{
// True when the file was read or has no "story" element (the library then
// unchanged); false without an argument or when the file does not load or parse.
bool LoadPlaylist(const char* path, KyResourceManager* resources, KyStoryLibrary* library);
}  // namespace KyStoryLibraryReader
