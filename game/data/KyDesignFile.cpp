/*
 * Turns a design file's path into parsed XML for the readers. Load fetches and parses the text,
 * LoadLogged reduces its result to a bool and logs a failure, and LoadSection checks its pointers
 * first, then picks out the named element. The caller supplies the document, which owns the parsed
 * nodes.
 */
#include "game/data/KyDesignFile.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"

namespace KyDesignFile
{
Result Load(KyResourceManager& resources, const char* path, tinyxml2::XMLDocument& document)
{
    // Cleared first so that a failed load cannot leave an earlier file's nodes in a reused
    // document.
    document.Clear();
    KyResourceBlob blob;
    // A size of zero must stop here because one is subtracted from it below. A blob holding just
    // the terminator passes, gives a length of 0 and ends as kParseFailed.
    if (path == nullptr || !resources.LoadResourceAsText(KyHash(path), blob) || blob.GetSize() == 0)
        return Result::kLoadFailed;
    // The blob's size counts the terminator that text loads append.
    const tinyxml2::XMLError error =
        document.Parse(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1);
    return error == tinyxml2::XML_SUCCESS ? Result::kOk : Result::kParseFailed;
}

bool LoadLogged(KyResourceManager& resources, const char* path, tinyxml2::XMLDocument& document,
                const char* function, const char* loadFailedFormat, const char* parseFailedFormat)
{
    // The formats print the path with %s, which must not receive a null pointer.
    const char* shown = path != nullptr ? path : "";
    switch (Load(resources, path, document))
    {
    case Result::kOk:
        return true;
    case Result::kLoadFailed:
        KyLog(kLogError, g_logChannelDefault, function, loadFailedFormat, shown);
        return false;
    case Result::kParseFailed:
        KyLog(kLogError, g_logChannelDefault, function, parseFailedFormat, shown);
        return false;
    }
    return false;
}

const tinyxml2::XMLElement* LoadSection(KyResourceManager* resources, const void* target, const char* path,
                                        tinyxml2::XMLDocument& document, const char* function,
                                        const char* sectionName, const char* missingTargetMessage)
{
    if (resources == nullptr || target == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "%s", missingTargetMessage);
        return nullptr;
    }
    if (!LoadLogged(*resources, path, document, function, "Failed to load file '%s'", "failed to parse file '%s'"))
        return nullptr;
    // Searches the top level only. The element belongs to the document, so it is valid only while
    // the caller keeps that document alive and uncleared.
    const tinyxml2::XMLElement* section = document.FirstChildElement(sectionName);
    if (section == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "failed to find '%s' section", sectionName);
    return section;
}
}
