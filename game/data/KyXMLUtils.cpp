/*
 * Wraps tinyxml2 calls with null checks and defaults, so that callers can look up elements and
 * attributes without testing each pointer first. The functions keep no state; the elements and
 * attribute texts they return belong to the document, which must outlive them.
 */
#include "game/data/KyXMLUtils.h"

#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "engine/core/KyStringUtils.h"

namespace KyXMLUtils
{
tinyxml2::XMLElement* FindElementByPath(tinyxml2::XMLNode* node, const char* path)
{
    if (node == nullptr || path == nullptr)
        return nullptr;
    // Stays null if the path holds no names at all, so an empty path or one made only of slashes
    // finds nothing rather than the starting node.
    tinyxml2::XMLElement* current = nullptr;
    std::string step;
    const char* p = path;
    while (*p != '\0')
    {
        while (*p == '/')
            ++p;
        // Reached after a trailing slash: for "a/b/" the loop ends here with the element of "b" as
        // the result.
        if (*p == '\0')
            break;
        const char* end = std::strchr(p, '/');
        // The last name has no slash after it and runs to the end of the text. For "a/bc" the
        // lengths are 1 and then 2.
        const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        // FirstChildElement needs a terminated name, so the piece is copied out of the path.
        step.assign(p, length);
        // Leaves p on the slash or on the terminator; the next pass skips the slash.
        p += length;
        tinyxml2::XMLNode* parent = current != nullptr ? static_cast<tinyxml2::XMLNode*>(current) : node;
        current = parent->FirstChildElement(step.c_str());
    }
    return current;
}

const tinyxml2::XMLElement* FindElementByPath(const tinyxml2::XMLNode* node, const char* path)
{
    // The cast only selects the overload above, which searches without changing the tree. The
    // result becomes const again on return.
    return FindElementByPath(const_cast<tinyxml2::XMLNode*>(node), path);
}

tinyxml2::XMLElement* AddChildElement(tinyxml2::XMLNode* node, const char* name)
{
    if (node == nullptr || node->GetDocument() == nullptr || name == nullptr)
        return nullptr;
    // The document allocates the element and owns it, so callers must not delete it. It only
    // becomes part of the tree once it is inserted below.
    tinyxml2::XMLElement* element = node->GetDocument()->NewElement(name);
    if (element == nullptr)
        return nullptr;
    node->InsertEndChild(element);
    return element;
}

const char* GetAttribute(const tinyxml2::XMLElement* element, const char* name, const char* defaultText)
{
    if (element == nullptr || name == nullptr)
        return defaultText;
    const char* value = element->Attribute(name);
    // An attribute that is present but empty counts as found, so the default is not used for it.
    return value != nullptr ? value : defaultText;
}

int32_t GetAttributeInt(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue)
{
    const char* value = element != nullptr && name != nullptr ? element->Attribute(name) : nullptr;
    // The default covers only a null argument or a missing attribute. Text that is present goes to
    // the conversion, whatever it holds.
    if (value == nullptr)
        return defaultValue;
    return KyStringUtils::ToInt(value);
}
}
