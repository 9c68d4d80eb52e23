#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/messages/KyStatModifier.h"

namespace tinyxml2
{
class XMLElement;
}

namespace KySerialize
{
// Reads "stat" (a name) or "stathash" (a number) and the required "value".
bool FromXML(const tinyxml2::XMLElement* element, KyStatModifier& modifier);
// Appends "stat" (the stat's name) and "value" to the parent.
bool ToXML(const KyStatModifier& modifier, tinyxml2::XMLElement* parent);
// The list element's item children, each a stat modifier; a missing list
// element leaves the list. True when there are no items or one read.
bool FromXML(const tinyxml2::XMLElement* element, const char* listName, const char* itemName,
             std::vector<KyStatModifier>& list);
}
