#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}
class KyHash;

// Typed settings stored as "param" elements: "type" names the setting and
// "value" holds it ("valuelong" the upper half of a 64-bit value). Readers take
// a required flag: a missing attribute is reported only when required, a
// present but malformed one always. A reader that answers false leaves its
// output unchanged. Values read strictly: the whole attribute (blanks around
// it aside) must be a number of the type, within its range; floats must be
// finite. Range params ("min", "max") are not read here yet.
namespace KyEngineXMLParsingUtils
{
// Appends a "param" with its "type" to the parent; null (and "empty type
// string") for an empty name, null without a line for a null parent.
tinyxml2::XMLElement* CreateParamOfType(tinyxml2::XMLElement* parent, const char* typeName);
// The first child "param" whose "type" equals the name (case counts), or null.
const tinyxml2::XMLElement* FindParamOfType(const tinyxml2::XMLElement* element, const char* typeName);
// The "type" text, or null.
const char* GetParamType(const tinyxml2::XMLElement* element);
// The hash of "type"; false and a line when it is missing.
bool ExtractParamType(KyHash& out, const tinyxml2::XMLElement* element);

bool ExtractParamData(int32_t& out, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(uint32_t& out, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(float& out, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(bool& out, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(KyStringFixed<64>& out, const tinyxml2::XMLElement* element, const char* attribute,
                      bool required);
// The same, reading "value".
inline bool ExtractParamData(int32_t& out, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(out, element, "value", required);
}
inline bool ExtractParamData(uint32_t& out, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(out, element, "value", required);
}
inline bool ExtractParamData(float& out, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(out, element, "value", required);
}
inline bool ExtractParamData(bool& out, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(out, element, "value", required);
}
inline bool ExtractParamData(KyStringFixed<64>& out, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(out, element, "value", required);
}
// A 64-bit value: "value" the low half, "valuelong" (when present and readable) the high half.
bool ExtractParamValue(uint64_t& out, const tinyxml2::XMLElement* element, bool required);
bool ExtractParamValue(int64_t& out, const tinyxml2::XMLElement* element, bool required);

// Append a param with its value written as "%d", "%u", "%f", 1 or 0, or the
// text; 64-bit values split into "value" and "valuelong". Null (and "failed to
// build attribute '%s'") when the param cannot be made.
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, const char* value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, int32_t value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, uint32_t value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, float value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, bool value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, uint64_t value);
}  // namespace KyEngineXMLParsingUtils
