/*
 * Video entries are read from an XML resource and registered one by one. Each goes to the metadata
 * target if one is set, and otherwise to the video manager or, for logo entries, to that manager's
 * platform video. Nothing is stored here, so one of these receivers has to exist before loading.
 */
#include "engine/media/KyVideoLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/media/KyVideoListTypes.h"
#include "engine/media/KyVideoManager.h"
#include "engine/media/PlatformVideo.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

void KyVideoLibrary::LoadVideoMetadata(const char* fileName, KyResourceManager* resources)
{
    static const char* const kFunction = "KyVideoLibrary::LoadVideoMetadata";
    // A null argument falls back to the shared resource manager.
    KyResourceManager* manager = resources != nullptr ? resources : KyResourceManager::GetInstance();
    KyXMLDocument document;
    if (document.LoadFromResource(*manager, KyResourceManager::CalculateResourceNameHash(fileName)) !=
        tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to load file '%s'", fileName ? fileName : "");
        return;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("videos");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "could not find '%s' in file '%s'", "video", fileName);
        return;
    }
    for (const tinyxml2::XMLElement* video = root->FirstChildElement("video"); video != nullptr;
         video = video->NextSiblingElement("video"))
        ParseVideo(video);
}

bool KyVideoLibrary::ParseVideo(const tinyxml2::XMLElement* element)
{
    static const char* const kFunction = "KyVideoLibrary::ParseVideo";
    const char* id = element != nullptr ? element->Attribute("id") : nullptr;
    if (id == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Video metadata missing an ID");
        return false;
    }
    // QueryBoolAttribute leaves its output alone when the attribute is missing or is not a
    // boolean, so these defaults then stand.
    bool subtitles = false;
    bool logo = false;
    element->QueryBoolAttribute("subtitles", &subtitles);
    element->QueryBoolAttribute("binklogo", &logo);
    const char* fileName = element->Attribute("filename");
    // Logo entries are registered by id alone, so only the others need a file name.
    if (fileName == nullptr && !logo)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Video metadata missing a filename");
        return false;
    }
    // A target takes precedence, and with one set the video manager need not exist.
    if (KyVideoMetadataTarget* target = KyVideoMetadataTargets::Get())
    {
        if (logo)
            target->AddInternalBinkVideoMetadata(id, subtitles);
        else
            target->AddVideoMetadata(id, fileName, subtitles);
        return true;
    }
    KyVideoManager* manager = KyVideoManager::PeekInstance();
    if (manager == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "KyVideoManager does not exist. Cannot parse metadata.");
        return false;
    }
    if (logo)
    {
        // Without a platform video the logo entry is skipped, and the result is still true.
        if (PlatformVideo* video = manager->GetPlatformVideo())
            video->AddInternalBinkVideoMetadata(id, subtitles);
        return true;
    }
    manager->AddVideoMetadata(id, fileName, subtitles);
    return true;
}
