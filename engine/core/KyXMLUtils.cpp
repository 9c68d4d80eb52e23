/*
 * Finds, reads, adds and copies nodes of tinyxml2 trees through stateless functions that report a
 * null argument or a failed lookup by their return value. New nodes are created by the target's
 * own document, which owns their memory.
 */
#include "engine/core/KyXMLUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <tinyxml2.h>

namespace KyXMLUtils
{
tinyxml2::XMLElement* FindElementByPath(tinyxml2::XMLNode* node, const char* path)
{
    if (node == nullptr || path == nullptr)
        return nullptr;
    tinyxml2::XMLNode* current = node;
    const char* cursor = path;
    while (*cursor != '\0')
    {
        // Leading, doubled and trailing slashes are skipped, so "/a//b/" finds the same element as
        // "a/b".
        while (*cursor == '/')
            ++cursor;
        if (*cursor == '\0')
            break;
        const char* end = std::strchr(cursor, '/');
        const size_t length = end != nullptr ? size_t(end - cursor) : std::strlen(cursor);
        const std::string name(cursor, length);
        // Takes the first child of that name without backtracking: if only a second "a" holds "b",
        // "a/b" gives null.
        current = current->FirstChildElement(name.c_str());
        if (current == nullptr)
            return nullptr;
        cursor += length;
    }
    // An empty path ends at the start node itself, which gives null when that is a document.
    return current->ToElement();
}

const tinyxml2::XMLElement* FindElementByPath(const tinyxml2::XMLNode* node, const char* path)
{
    return FindElementByPath(const_cast<tinyxml2::XMLNode*>(node), path);
}

const char* GetAttribute(const tinyxml2::XMLElement* element, const char* name, const char* defaultText)
{
    const char* value = element != nullptr && name != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : defaultText;
}

int32_t GetIntAttribute(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue)
{
    const char* value = element != nullptr && name != nullptr ? element->Attribute(name) : nullptr;
    if (value == nullptr)
        return defaultValue;
    int parsed = 0;
    // The default covers only a missing attribute: "12px" reads as 12, but "abc" or empty text
    // gives 0.
    if (std::sscanf(value, "%d", &parsed) != 1)
        return 0;
    return parsed;
}

tinyxml2::XMLElement* AddChildElement(tinyxml2::XMLNode* node, const char* name)
{
    if (node == nullptr || node->GetDocument() == nullptr || name == nullptr)
        return nullptr;
    tinyxml2::XMLElement* child = node->GetDocument()->NewElement(name);
    if (child == nullptr)
        return nullptr;
    node->InsertEndChild(child);
    return child;
}

bool CopyNodeDeep(const tinyxml2::XMLNode* source, tinyxml2::XMLNode* parent)
{
    if (source == nullptr || parent == nullptr || parent->GetDocument() == nullptr)
        return false;
    // A document cannot be cloned this way and gives null, so copy its children one by one.
    tinyxml2::XMLNode* clone = source->ShallowClone(parent->GetDocument());
    if (clone == nullptr)
        return false;
    parent->InsertEndChild(clone);
    for (const tinyxml2::XMLNode* child = source->FirstChild(); child != nullptr; child = child->NextSibling())
        if (!CopyNodeDeep(child, clone))
            return false;
    return true;
}
}  // namespace KyXMLUtils
