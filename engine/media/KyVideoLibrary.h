#pragma once

namespace tinyxml2
{
class XMLElement;
}

// Reads the video list file ("design\video\video.xml": root "videos", one
// "video" element per entry with "id", "filename", "subtitles" and
// "binklogo") and hands each entry to the video manager.
namespace KyVideoLibrary
{
void LoadVideoMetadata(const char* fileName);
void ParseVideo(const tinyxml2::XMLElement* element);
}  // namespace KyVideoLibrary
