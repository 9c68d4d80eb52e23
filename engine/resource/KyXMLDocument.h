#pragma once

#include <tinyxml2.h>

#include "engine/core/KyHash.h"

class KyResourceManager;

// A tinyxml2 document whose text comes from the resource manager by name hash.
// Callers walk it with tinyxml2's own element and attribute functions.
class KyXMLDocument : public tinyxml2::XMLDocument
{
public:
    explicit KyXMLDocument(bool processEntities = true,
                           tinyxml2::Whitespace whitespaceMode = tinyxml2::PRESERVE_WHITESPACE)
        : tinyxml2::XMLDocument(processEntities, whitespaceMode)
    {
    }
    ~KyXMLDocument() = default;

    // Replaces the document's content with the parsed resource. Returns
    // tinyxml2's error id: XML_SUCCESS (0) when loaded and parsed,
    // XML_ERROR_FILE_NOT_FOUND when no resource could be loaded,
    // XML_ERROR_EMPTY_DOCUMENT for nothing but white space and a byte-order
    // mark, or the parse error. Failures log "Failed to load resource 0x%x" and
    // tinyxml2's own error line.
    int LoadFromResource(KyHash nameHash);
    // The same through the given resource manager.
    int LoadFromResource(KyResourceManager& resources, KyHash nameHash);
};
