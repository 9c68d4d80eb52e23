/*
 * Walks the "video" children of a design file and registers each accepted one with the current
 * metadata target. LoadVideoMetadata handles the file and its root; ParseVideo checks one element
 * and forwards it. The target must exist before the load, since entries are not kept for later.
 */
#include "game/data/KyVideoLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/media/KyVideoListTypes.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"

namespace KyVideoLibrary
{
void LoadVideoMetadata(const char* path, KyResourceManager* resources)
{
    constexpr const char* kFunction = "KyVideoLibrary::LoadVideoMetadata";
    const char* shown = path != nullptr ? path : "";
    KyResourceManager* manager = resources != nullptr ? resources : KyResourceManager::GetInstance();
    tinyxml2::XMLDocument document;
    // A file that does not load and one that does not parse end here alike, under the same
    // message.
    if (KyDesignFile::Load(*manager, path, document) != KyDesignFile::Result::kOk)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to load file '%s'", shown);
        return;
    }
    const tinyxml2::XMLElement* videos = document.FirstChildElement("videos");
    if (videos == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "could not find '%s' in file '%s'", "video", shown);
        return;
    }
    // ParseVideo's answer is dropped, so a refused video does not stop the ones after it.
    KyDesignReadUtils::ForEachChild(videos, "video", [](const tinyxml2::XMLElement* video) { ParseVideo(video); });
}

bool ParseVideo(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyVideoLibrary::ParseVideo";
    // A null element takes the same path as one without an "id".
    const char* id = element != nullptr ? element->Attribute("id") : nullptr;
    if (id == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Video metadata missing an ID");
        return false;
    }
    const bool subtitles = element->BoolAttribute("subtitles", false);
    const bool internal = element->BoolAttribute("binklogo", false);
    const char* fileName = element->Attribute("filename");
    // A video marked "binklogo" needs no file name; if it has one, the name is not passed on.
    if (fileName == nullptr && !internal)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Video metadata missing a filename");
        return false;
    }
    // Looked up after the attribute checks, so a malformed element is reported for its own fault
    // even when there is no target.
    KyVideoMetadataTarget* target = KyVideoMetadataTargets::Get();
    if (target == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "KyVideoManager does not exist. Cannot parse metadata.");
        return false;
    }
    if (internal)
        target->AddInternalBinkVideoMetadata(id, subtitles);
    else
        target->AddVideoMetadata(id, fileName, subtitles);
    return true;
}
}  // namespace KyVideoLibrary
