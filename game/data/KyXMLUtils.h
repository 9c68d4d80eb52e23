#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
}

// Element and attribute helpers shared by the design data readers.
namespace KyXMLUtils
{
// Follows a "/"-separated path of element names (runs of slashes count as one,
// a trailing slash is ignored), taking the first child element of each name.
// A step that finds nothing leaves no current element, so the next step
// searches under the starting node again. Null for a null node or path, or
// when the last step finds nothing.
tinyxml2::XMLElement* FindElementByPath(tinyxml2::XMLNode* node, const char* path);
const tinyxml2::XMLElement* FindElementByPath(const tinyxml2::XMLNode* node, const char* path);

// Appends a new element as the node's last child; null when the node belongs
// to no document.
tinyxml2::XMLElement* AddChildElement(tinyxml2::XMLNode* node, const char* name);

// The attribute's text, or the default when the element or the attribute is missing.
const char* GetAttribute(const tinyxml2::XMLElement* element, const char* name, const char* defaultText);
// The default when the attribute is missing; otherwise its text as a signed
// decimal integer, 0 when it does not scan.
int32_t GetAttributeInt(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue);
}
