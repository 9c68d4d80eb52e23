#pragma once

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\video\video.xml" and hands each video's metadata to the video
// manager; keeps nothing itself and takes no part in the design data hash.
namespace KyVideoLibrary
{
// Reads through the given resource manager, or the game's one when null.
void LoadVideoMetadata(const char* path, KyResourceManager* resources = nullptr);
// One "video" element: its "id", "filename", "subtitles" and "binklogo"
// attributes; false (logged) when it is refused.
bool ParseVideo(const tinyxml2::XMLElement* element);
}  // namespace KyVideoLibrary
