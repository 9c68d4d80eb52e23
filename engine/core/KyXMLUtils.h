#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

// Element helpers shared by the XML readers and writers of the engine and game.
namespace KyXMLUtils
{
// Follows a "/"-separated path of child element names from the node, an
// element or a whole document (runs of "/" count as one, a trailing "/" ends
// the path); null as soon as a name is missing. Paths are relative to the node.
tinyxml2::XMLElement* FindElementByPath(tinyxml2::XMLNode* node, const char* path);
const tinyxml2::XMLElement* FindElementByPath(const tinyxml2::XMLNode* node, const char* path);
// The attribute's text, or the default when the element or attribute is absent.
const char* GetAttribute(const tinyxml2::XMLElement* element, const char* name, const char* defaultText);
// The attribute parsed as an integer (0 when it does not parse), or the
// default when it is absent.
int32_t GetIntAttribute(const tinyxml2::XMLElement* element, const char* name, int32_t defaultValue);
// A new element appended as the node's last child; null without a node or document.
tinyxml2::XMLElement* AddChildElement(tinyxml2::XMLNode* node, const char* name);
// Appends a copy of the source and its whole subtree, in order, as the
// parent's last child; the copy belongs to the parent's document (an element
// or a document), so the source's may be released afterwards. The source is
// never changed. False without a source or parent, or when a node cannot be
// cloned; what was copied before that stays.
bool CopyNodeDeep(const tinyxml2::XMLNode* source, tinyxml2::XMLNode* parent);
}  // namespace KyXMLUtils
