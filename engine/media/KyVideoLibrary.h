#pragma once

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads the video list file ("design\video\video.xml": root "videos", one
// "video" element per entry with "id", "filename", "subtitles" and
// "binklogo") and hands each entry to the video manager, or to the target
// registered in KyVideoMetadataTargets when there is one. Keeps nothing itself
// and takes no part in the design data hash.
namespace KyVideoLibrary
{
// Reads through the given resource manager, or the program's one when null.
void LoadVideoMetadata(const char* fileName, KyResourceManager* resources = nullptr);
// One "video" element; false (logged) when it is refused.
bool ParseVideo(const tinyxml2::XMLElement* element);
}  // namespace KyVideoLibrary
