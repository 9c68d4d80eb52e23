#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

// Typed "param" elements of the engine's data files: "type" names the
// parameter, "value" holds it ("valuelong" the upper half of 64-bit values,
// "min"/"max" the bounds of ranges). Readers answer false and leave their
// outputs alone when they fail; a missing attribute is reported only when the
// parameter is required, a malformed one always.
namespace KyEngineXMLParsingUtils
{
tinyxml2::XMLElement* CreateParamOfType(tinyxml2::XMLNode* parent, const char* typeName);
const tinyxml2::XMLElement* FindParamOfType(const tinyxml2::XMLElement* element, const char* typeName);
const char* GetParamType(const tinyxml2::XMLElement* element);
bool ExtractParamType(KyHash& type, const tinyxml2::XMLElement* element);

bool ExtractParamData(uint32_t& value, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(float& value, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(bool& value, const tinyxml2::XMLElement* element, const char* attribute, bool required);
bool ExtractParamData(KyStringFixed<64>& value, const tinyxml2::XMLElement* element, const char* attribute,
                      bool required);
bool ExtractParamData(int32_t& value, const tinyxml2::XMLElement* element, bool required);
bool ExtractParamData(uint32_t& value, const tinyxml2::XMLElement* element, bool required);
bool ExtractParamData(float& value, const tinyxml2::XMLElement* element, bool required);
bool ExtractParamData(bool& value, const tinyxml2::XMLElement* element, bool required);
bool ExtractParamData(KyStringFixed<64>& value, const tinyxml2::XMLElement* element, bool required);

// "value" is the low 32 bits, "valuelong" (when present) the high 32 bits.
bool ExtractParamValue(int64_t& value, const tinyxml2::XMLElement* element, bool required);
bool ExtractParamValue(uint64_t& value, const tinyxml2::XMLElement* element, bool required);

// "value" alone, or "min" and "max" (swapped when min > max).
bool ExtractParamRangeValue(const tinyxml2::XMLElement* element, bool required, float& low, float& high);
bool ExtractParamRangeValue(const tinyxml2::XMLElement* element, bool required, KyBaseSpread<uint32_t>& range);
bool ExtractParamRangeValue(const tinyxml2::XMLElement* element, bool required, KyRandomRange& range);

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, const char* value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, int32_t value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, uint32_t value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, float value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, bool value);
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, uint64_t value);
template <int N>
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, const KyStringFixed<N>& value)
{
    return WriteParamValue(parent, typeName, value.CStr());
}
}  // namespace KyEngineXMLParsingUtils
