#pragma once

class KyResourceManager;
class KyStoryLibrary;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// Reads the HQ door levels of "design\playlists\story\story.xml" into the
// story library, replacing what it held. The file takes no part in the
// design data hash.
namespace KyStoryLibraryReader
{
// True when the file was read or has no "story" element (the library then
// unchanged); false without an argument or when the file does not load or parse.
bool LoadPlaylist(const char* path, KyResourceManager* resources, KyStoryLibrary* library);
// Loads a story playlist file into the document and finds its "story"
// element (null, with a warning, when there is none). False, logged under
// function, when the file does not load or parse.
bool OpenStory(const char* path, KyResourceManager& resources, tinyxml2::XMLDocument& document,
               const char* function, const tinyxml2::XMLElement*& story);
}  // namespace KyStoryLibraryReader
