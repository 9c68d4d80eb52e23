#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}
class KyResourceManager;

// The first steps of every design reader: find the file by its path (the
// KyHash of the path, so case and slash direction do not matter), load it as
// text and parse it with entity processing on. Each reader logs its own wording
// for the two failures.
namespace KyDesignFile
{
enum class Result : int32_t
{
    kOk,
    kLoadFailed,
    kParseFailed,
};

Result Load(KyResourceManager& resources, const char* path, tinyxml2::XMLDocument& document);
// Load, logging the reader's own wording (ERROR on "Default" under the
// function name, the path as the one argument) for the failure; true when the
// document is parsed.
bool LoadLogged(KyResourceManager& resources, const char* path, tinyxml2::XMLDocument& document,
                const char* function, const char* loadFailedFormat, const char* parseFailedFormat);

// The opening of the readers that fill a data manager or library: the
// missing-target message ("Missing required manager" unless the reader words
// it otherwise) without the resource manager or the target, then "Failed to
// load file '%s'", "failed to parse file '%s'" (the path) and "failed to find
// '%s' section" (the section name), each ERROR on "Default" under the function
// name. The section element, or null after one of those messages.
const tinyxml2::XMLElement* LoadSection(KyResourceManager* resources, const void* target, const char* path,
                                        tinyxml2::XMLDocument& document, const char* function,
                                        const char* sectionName,
                                        const char* missingTargetMessage = "Missing required manager");
}
