#pragma once

#include <vector>

#include "game/data/KySerialize.h"

// The design files' list readers, apart from the value readers so that the
// files that read no lists stay free of <vector>.
namespace KySerialize
{
// Lists: a missing list element leaves the vector as it is; otherwise the
// vector is refilled with the items that read, in document order. True when
// there were no items or at least one read. Text items with empty text are dropped.
bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<float>& values);
bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<KyStringFixed<64>>& values);
}
