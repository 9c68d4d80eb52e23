#pragma once

#include <cstdint>

#include "engine/core/KySerialize.h"
#include "engine/core/KyStringFixed.h"
#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}

enum class KyGoreFlags : uint8_t;

// The value readers the design files add to the engine's (engine/core/
// KySerialize.h: numbers, texts, flags, vectors, hashes, from-to ranges and
// the writers). Each reads the text of one element into a value and answers
// whether it did; a reader that answers false leaves its target as it was,
// unless its comment says otherwise. Design files are outside input: no text
// makes a reader fail in any other way.
namespace KySerialize
{
// A child "min" that reads needs a readable "max" (base = min, span = max -
// min); a missing "max" is logged. Without a readable "min" the element's own
// text is the base with span 0.
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<int32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<uint32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<float>& value);
// A named child that must be present: a missing child logs "Failed to find
// tag %s"; a null parent answers false silently.
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyStringFixed<64>& value);
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, int32_t& value);
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, uint32_t& value);
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, float& value);
// A range in a named child: the child's "min" and "max", or its own text.
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyValueRange<uint32_t>& value);
bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyValueRange<float>& value);

// The readers of lists into vectors are in game/data/KySerializeLists.h.

// Appends a child of that name holding the range: a range without span as the
// child's text, any other as "min" and "max" children. Nothing is left behind
// when the write fails.
bool ToXML(const KyValueRange<float>& value, tinyxml2::XMLElement* parent, const char* childName);

// A non-empty text becomes the gore library's parse of it as a list of flag
// names; otherwise (or without a gore library) the flags stay. Always true.
// Declared here, before ReadChild, so that ReadChild reads gore flags in every
// file whatever it included first (defined in KyGoreLibrary.cpp).
bool FromXML(const tinyxml2::XMLElement* element, KyGoreFlags& flags);

// Reads the named child when it is present; a missing child is no error and
// leaves the value as it is. The readers use it for their optional values.
const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLElement* parent, const char* childName);
template <typename T>
bool ReadChild(const tinyxml2::XMLElement* parent, const char* childName, T& value)
{
    const tinyxml2::XMLElement* child = FindChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

// The element's text; empty for a null element or one without text.
const char* TextOf(const tinyxml2::XMLElement* element);

// The readers that take a float with the decimal rule of KyStringUtils::ToFloat
// (0 for a text that is no number): a NaN or infinite result is refused with
// the value readers' message and the field keeps its value.
bool FloatFromText(const char* text, float& field);

// The logged "Failed to find tag %s" line of the readers above, for readers
// with required children of their own.
void LogMissingTag(const char* tagName);
}
