#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}
namespace Math
{
class KyVector2;
class KyVector3;
}
class KyHash;

// The value readers of the design files. Each reads the text of one element
// into a value and answers whether it did; a reader that answers false leaves
// its target as it was, unless its comment says otherwise. Design files are
// outside input: no text makes a reader fail in any other way.
namespace KySerialize
{
// Integers: leading blanks are skipped and the text must then start with a
// number (an optional sign and a digit); trailing characters are ignored, so
// "12abc" reads 12. 8- and 16-bit values are read as 32-bit and truncated;
// 32-bit values beyond the range give the nearest limit, and an unsigned text
// with a minus sign is negated modulo 2^32.
bool FromXML(const tinyxml2::XMLElement* element, int8_t& value);
bool FromXML(const tinyxml2::XMLElement* element, int16_t& value);
bool FromXML(const tinyxml2::XMLElement* element, int32_t& value);
bool FromXML(const tinyxml2::XMLElement* element, uint32_t& value);
bool FromXML(const tinyxml2::XMLElement* element, int64_t& value);
bool FromXML(const tinyxml2::XMLElement* element, uint64_t& value);
// Floats: the longest prefix that forms a number.
bool FromXML(const tinyxml2::XMLElement* element, float& value);
bool FromXML(const tinyxml2::XMLElement* element, double& value);
// Copies the text (an element without text gives the empty string); true when
// the result is not empty; false with the target unchanged for a null element.
bool FromXML(const tinyxml2::XMLElement* element, KyStringFixed<64>& value);
// An integer above 0 or the exact word "true" reads true; 0 or the exact word
// "false" reads false; anything else (negative numbers, "True", "yes", no
// text) is not read.
bool FromXML(const tinyxml2::XMLElement* element, bool& value);
// Children "x" and "y": when at least one reads, both components are written,
// a missing one as 0.
bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector2& value);
// Sets (0, 0, 0) and reads the children "x", "y", "z" that are present; true
// for any element.
bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector3& value);
// The hash as an unsigned decimal number.
bool FromXML(const tinyxml2::XMLElement* element, KyHash& value);

// A child "min" that reads needs a readable "max" (base = min, span = max -
// min); a missing "max" is logged. Without a readable "min" the element's own
// text is the base with span 0.
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<int32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<uint32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<float>& value);
// The element's own text sets both ends; otherwise each of the children
// "from" and "to" that reads sets its end.
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<int32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<uint32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<float>& value);

// A named child that must be present: a missing child logs "Failed to find
// tag %s"; a null parent answers false silently.
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyStringFixed<64>& value);
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, int32_t& value);
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, float& value);
// A float range in a named child: the child's "min" and "max", or its own text.
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyValueRange<float>& value);

// Lists: a missing list element leaves the vector as it is; otherwise the
// vector is refilled with the items that read, in document order. True when
// there were no items or at least one read. Text items with empty text are dropped.
bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<float>& values);
bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<KyStringFixed<64>>& values);

// Writes the value as the element's text with "%.12g".
bool ToXML(float value, tinyxml2::XMLElement* element);
bool ToXML(int32_t value, tinyxml2::XMLElement* element);
bool ToXML(const char* text, tinyxml2::XMLElement* element);
// Appends a child of that name holding the range: a range without span as the
// child's text, any other as "min" and "max" children. Nothing is left behind
// when the write fails.
bool ToXML(const KyValueRange<float>& value, tinyxml2::XMLElement* parent, const char* childName);

// Reads the named child when it is present; a missing child is no error and
// leaves the value as it is. The readers use it for their optional values.
const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLElement* parent, const char* childName);
template <typename T>
bool ReadChild(const tinyxml2::XMLElement* parent, const char* childName, T& value)
{
    const tinyxml2::XMLElement* child = FindChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

// The logged "Failed to find tag %s" line of the readers above, for readers
// with required children of their own.
void LogMissingTag(const char* tagName);
}
