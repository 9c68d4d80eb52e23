/*
 * Reads and writes typed settings held as attributes of XML elements, mostly "param" elements with
 * a "type" and a "value". The public readers pass through a few shared helpers that find the
 * attribute, parse it into a local and store it only on success, so a failed read leaves the
 * caller's default in place. Ranges accept either one value or a min and max pair. The writers all
 * create their element through CreateParamOfType and then set the value on it, returning null when
 * no element could be made.
 */
#include "engine/core/KyEngineXMLParsingUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"

namespace KyEngineXMLParsingUtils
{
namespace
{
// Passed down to the shared helpers, so that a log line names the public function that was called
// and not the helper that failed.
const char* const kExtractData = "KyEngineXMLParsingUtils::ExtractParamData";
const char* const kExtractValue = "KyEngineXMLParsingUtils::ExtractParamValue";
const char* const kExtractRange = "KyEngineXMLParsingUtils::ExtractParamRangeValue";

// Serves missing and malformed attributes alike, so "failed to find" in the log can also mean that
// the text did not parse. A null attribute name is printed as an empty string, because %s must not
// be given null.
void ReportMissing(const char* function, const char* typeName, const char* attribute)
{
    KyLog(kLogError, g_logChannelDefault, function, "failed to find param(%s) \"%s\"", typeName,
          attribute != nullptr ? attribute : "");
}

// One typed attribute: stored when it parses; a malformed attribute is
// always reported, a missing one only when required.
template <class T, class Query>
bool ExtractTyped(T& value, const tinyxml2::XMLElement* element, const char* attribute, bool required,
                  const char* typeName, const char* function, Query query)
{
    // A null element or attribute name counts as a missing attribute, so callers can pass the
    // result of FindParamOfType on without testing it.
    const tinyxml2::XMLAttribute* found =
        element != nullptr && attribute != nullptr ? element->FindAttribute(attribute) : nullptr;
    if (found == nullptr)
    {
        if (required)
            ReportMissing(function, typeName, attribute);
        return false;
    }
    // Parsed into a local first: the query may write to its output before it fails, and value must
    // keep the caller's default then.
    T parsed{};
    if (query(found, parsed) != tinyxml2::XML_SUCCESS)
    {
        ReportMissing(function, typeName, attribute);
        return false;
    }
    value = parsed;
    return true;
}

// Values parse as tinyxml2 parses them, except where its scanf conversion
// would store a wrapped or non-finite number: integers beyond their type
// (a minus sign on an unsigned value among them) and NaN or infinite floats
// count as malformed, so such a file keeps the setting's default.
const char* SkipBlanks(const char* text)
{
    // The terminating zero is not a blank, so the loop stops at the end of an empty or all-blank
    // text.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    return text;
}

tinyxml2::XMLError QueryU32(const tinyxml2::XMLAttribute* a, uint32_t& v)
{
    const char* text = SkipBlanks(a->Value());
    uint32_t parsed = 0;
    // The sign is tested by hand, since an unsigned scanf accepts "-1" and stores 4294967295. The
    // blanks are skipped beforehand so that " -1" is caught too.
    if (*text == '-' || a->QueryUnsignedValue(&parsed) != tinyxml2::XML_SUCCESS)
        return tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    // A 32-bit result cannot show that it overflowed, so decimal text is read again in 64 bits:
    // "4294967296" is one above UINT32_MAX and is refused. Digits beyond 64 bits saturate at the
    // largest value and are refused as well. Text starting with 0x is left out, because a base 10
    // read would stop at the x and give 0.
    if (std::strncmp(text, "0x", 2) != 0 && std::strncmp(text, "0X", 2) != 0 &&
        std::strtoull(text, nullptr, 10) > UINT32_MAX)
        return tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    v = parsed;
    return tinyxml2::XML_SUCCESS;
}

tinyxml2::XMLError QueryS32(const tinyxml2::XMLAttribute* a, int32_t& v)
{
    const char* text = SkipBlanks(a->Value());
    int32_t parsed = 0;
    if (a->QueryIntValue(&parsed) != tinyxml2::XML_SUCCESS)
        return tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    if (std::strncmp(text, "0x", 2) != 0 && std::strncmp(text, "0X", 2) != 0)
    {
        // The same second reading as in QueryU32, now with a sign: "2147483648" is one above
        // INT32_MAX and is refused, while "-2147483648" is just in range. strtoll saturates at
        // either end, so still longer numbers fail the test too.
        const long long wide = std::strtoll(text, nullptr, 10);
        if (wide < INT32_MIN || wide > INT32_MAX)
            return tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    }
    v = parsed;
    return tinyxml2::XML_SUCCESS;
}

tinyxml2::XMLError QueryF32(const tinyxml2::XMLAttribute* a, float& v)
{
    float parsed = 0.0f;
    // The conversion accepts texts such as "nan" and "inf" as floats, so success alone is not
    // enough. A NaN would also defeat the minimum > maximum test in ExtractRange.
    if (a->QueryFloatValue(&parsed) != tinyxml2::XML_SUCCESS || !std::isfinite(parsed))
        return tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    v = parsed;
    return tinyxml2::XML_SUCCESS;
}

// Writes straight into v; ExtractTyped hands it a local, which protects the caller's value.
auto QueryBool = [](const tinyxml2::XMLAttribute* a, bool& v) { return a->QueryBoolValue(&v); };

// Joins a 64-bit number from two unsigned 32-bit halves: "value" holds the low half and
// "valuelong" the high one. With value="2" and valuelong="1" the result is (1 << 32) | 2 =
// 4294967298. A signed -1 is stored as 4294967295 in both halves, since QueryU32 refuses a minus
// sign.
template <class T>
bool ExtractWide(T& value, const tinyxml2::XMLElement* element, bool required, const char* typeName)
{
    uint32_t low = 0;
    if (!ExtractTyped(low, element, "value", required, typeName, kExtractValue, QueryU32))
        return false;
    uint32_t high = 0;
    // The element cannot be null here, as ExtractTyped has found an attribute on it. The upper
    // half is optional: when it is absent or does not parse it counts as 0, without a report, so a
    // file with only "value" reads as a small number.
    const tinyxml2::XMLAttribute* upper = element->FindAttribute("valuelong");
    if (upper == nullptr || QueryU32(upper, high) != tinyxml2::XML_SUCCESS)
        high = 0;
    // Widened before the shift: shifting a 32-bit value by 32 is undefined.
    value = T((uint64_t(high) << 32) | low);
    return true;
}

// A bound of a range: reported when required or present but malformed.
bool ExtractBound(float& value, const tinyxml2::XMLElement* element, const char* name, bool required,
                  const char* message)
{
    const tinyxml2::XMLAttribute* found = element != nullptr ? element->FindAttribute(name) : nullptr;
    if (found != nullptr && QueryF32(found, value) == tinyxml2::XML_SUCCESS)
        return true;
    // An optional bound that is simply absent fails silently; one that is present but unreadable
    // is logged even when the range is optional.
    if (required || found != nullptr)
        KyLog(kLogError, g_logChannelDefault, kExtractRange, "%s", message);
    return false;
}

// low <= high on success; the outputs of the callers are written after.
bool ExtractRange(const tinyxml2::XMLElement* element, bool required, float& low, float& high, bool& single)
{
    float value = 0.0f;
    const tinyxml2::XMLAttribute* found = element != nullptr ? element->FindAttribute("value") : nullptr;
    // A readable "value" wins over "min" and "max", which are then not looked at. One that does
    // not parse falls through to the pair.
    if (found != nullptr && QueryF32(found, value) == tinyxml2::XML_SUCCESS)
    {
        low = high = value;
        single = true;
        return true;
    }
    single = false;
    float minimum = 0.0f, maximum = 0.0f;
    // Both bounds are needed. The first failure returns at once, so a range lacking both logs one
    // message, not two.
    if (!ExtractBound(minimum, element, "min", required, "failed to find param 'min'"))
        return false;
    if (!ExtractBound(maximum, element, "max", required, "failed to find param 'max"))
        return false;
    // Bounds given in the wrong order are accepted and exchanged: min="5" max="2" gives low 2 and
    // high 5.
    if (minimum > maximum)
    {
        const float swap = minimum;
        minimum = maximum;
        maximum = swap;
    }
    low = minimum;
    high = maximum;
    return true;
}

// Adds a log line of its own on failure, so an empty type name is logged twice, once by
// CreateParamOfType and once here.
tinyxml2::XMLElement* CreateForWrite(tinyxml2::XMLNode* parent, const char* typeName)
{
    tinyxml2::XMLElement* param = CreateParamOfType(parent, typeName);
    if (param == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyEngineXMLParsingUtils::WriteParamValue",
              "failed to build attribute '%s'", typeName != nullptr ? typeName : "");
    return param;
}

// A param element of the type with the value in its "value" attribute.
template <typename T>
tinyxml2::XMLElement* WriteValueAttribute(tinyxml2::XMLNode* parent, const char* typeName, T value)
{
    tinyxml2::XMLElement* param = CreateForWrite(parent, typeName);
    if (param != nullptr)
        param->SetAttribute("value", value);
    return param;
}
}  // namespace

// Returns the new element, already linked as the parent's last child, or null. The document owns
// it, so the caller must not delete it.
tinyxml2::XMLElement* CreateParamOfType(tinyxml2::XMLNode* parent, const char* typeName)
{
    if (typeName == nullptr || typeName[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KyEngineXMLParsingUtils::CreateParamOfType", "empty type string");
        return nullptr;
    }
    if (parent == nullptr || parent->GetDocument() == nullptr)
        return nullptr;
    // tinyxml2 only links nodes made by the same document, so the element is created by the
    // parent's own one.
    tinyxml2::XMLElement* param = parent->GetDocument()->NewElement("param");
    if (param == nullptr)
        return nullptr;
    param->SetAttribute("type", typeName);
    parent->InsertEndChild(param);
    return param;
}

// Looks only at direct children named "param" and returns the first whose type matches exactly,
// case included. Later duplicates are not reached, and a param without a type is passed over.
const tinyxml2::XMLElement* FindParamOfType(const tinyxml2::XMLElement* element, const char* typeName)
{
    if (element == nullptr || typeName == nullptr)
        return nullptr;
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param != nullptr;
         param = param->NextSiblingElement("param"))
    {
        const char* type = param->Attribute("type");
        if (type != nullptr && std::strcmp(type, typeName) == 0)
            return param;
    }
    return nullptr;
}

const char* GetParamType(const tinyxml2::XMLElement* element)
{
    return element != nullptr ? element->Attribute("type") : nullptr;
}

// There is no required flag: a missing type is logged on each call, and type is then left
// unchanged.
bool ExtractParamType(KyHash& type, const tinyxml2::XMLElement* element)
{
    const char* text = GetParamType(element);
    if (text == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEngineXMLParsingUtils::ExtractParamType",
              "failed to find param(hash) \"%s\"", "type");
        return false;
    }
    type = KyHash(text);
    return true;
}

bool ExtractParamData(uint32_t& value, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractTyped(value, element, attribute, required, "u32", kExtractData, QueryU32);
}

bool ExtractParamData(float& value, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractTyped(value, element, attribute, required, "Scalar", kExtractData, QueryF32);
}

bool ExtractParamData(bool& value, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractTyped(value, element, attribute, required, "bool", kExtractData, QueryBool);
}

bool ExtractParamData(KyStringFixed<64>& value, const tinyxml2::XMLElement* element, const char* attribute,
                      bool required)
{
    // The text is taken as it stands, so an attribute that is present but empty counts as found.
    const char* text = element != nullptr && attribute != nullptr ? element->Attribute(attribute) : nullptr;
    if (text == nullptr)
    {
        if (required)
            ReportMissing(kExtractData, "string", attribute);
        return false;
    }
    value = text;
    return true;
}

// Calls ExtractTyped directly, while the overloads below forward to the versions that take an
// attribute name.
bool ExtractParamData(int32_t& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractTyped(value, element, "value", required, "s32", kExtractData, QueryS32);
}
bool ExtractParamData(uint32_t& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(value, element, "value", required);
}
bool ExtractParamData(float& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(value, element, "value", required);
}
bool ExtractParamData(bool& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(value, element, "value", required);
}
bool ExtractParamData(KyStringFixed<64>& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParamData(value, element, "value", required);
}

bool ExtractParamValue(int64_t& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractWide(value, element, required, "s64");
}

bool ExtractParamValue(uint64_t& value, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractWide(value, element, required, "u64");
}

// A single value comes back as low and high both equal to it. On failure neither output is
// written.
bool ExtractParamRangeValue(const tinyxml2::XMLElement* element, bool required, float& low, float& high)
{
    float a = 0.0f, b = 0.0f;
    bool single = false;
    if (!ExtractRange(element, required, a, b, single))
        return false;
    low = a;
    high = b;
    return true;
}

bool ExtractParamRangeValue(const tinyxml2::XMLElement* element, bool required, KyBaseSpread<uint32_t>& range)
{
    // Read as unsigned numbers so that large values keep every bit.
    uint32_t value = 0;
    const tinyxml2::XMLAttribute* found = element != nullptr ? element->FindAttribute("value") : nullptr;
    if (found != nullptr && QueryU32(found, value) == tinyxml2::XML_SUCCESS)
    {
        // A single value is a range of width 0 that starts at it.
        range.m_base = value;
        range.m_spread = 0;
        return true;
    }
    // The integer counterpart of ExtractBound, with the same rule for what gets logged.
    auto bound = [&](const char* name, uint32_t& out, const char* message) {
        const tinyxml2::XMLAttribute* attribute = element != nullptr ? element->FindAttribute(name) : nullptr;
        if (attribute != nullptr && QueryU32(attribute, out) == tinyxml2::XML_SUCCESS)
            return true;
        if (required || attribute != nullptr)
            KyLog(kLogError, g_logChannelDefault, kExtractRange, "%s", message);
        return false;
    };
    uint32_t minimum = 0, maximum = 0;
    if (!bound("min", minimum, "failed to find param 'min'") || !bound("max", maximum, "failed to find param 'max"))
        return false;
    // The order must be put right before the subtraction, which is unsigned: min="10" max="4"
    // would wrap to a spread of 4294967290. After the exchange the base is 4 and the spread 6.
    if (minimum > maximum)
    {
        const uint32_t swap = minimum;
        minimum = maximum;
        maximum = swap;
    }
    range.m_base = minimum;
    range.m_spread = maximum - minimum;
    return true;
}

// Stores the range as a start and a width: min="1.5" max="4" gives base 1.5 and spread 2.5.
bool ExtractParamRangeValue(const tinyxml2::XMLElement* element, bool required, KyRandomRange& range)
{
    float a = 0.0f, b = 0.0f;
    bool single = false;
    if (!ExtractRange(element, required, a, b, single))
        return false;
    range.m_base = a;
    range.m_spread = single ? 0.0f : b - a;
    return true;
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, const char* value)
{
    // A null value is written as an empty string, so the attribute is there for a reader to find.
    return WriteValueAttribute(parent, typeName, value != nullptr ? value : "");
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, int32_t value)
{
    return WriteValueAttribute(parent, typeName, value);
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, uint32_t value)
{
    return WriteValueAttribute(parent, typeName, value);
}

// Floats as "%f" and flags as 1 or 0, the forms every reader of the settings
// files accepts (the readers also take "true", "false" and exponent forms).
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, float value)
{
    // Large enough for any float: the longest has a sign, 39 digits, the point and 6 decimals, 47
    // characters and the terminator. SetAttribute copies the text, so a local buffer will do. Six
    // decimals also bound the precision: 0.0000001 is written as 0.000000.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    return WriteValueAttribute(parent, typeName, static_cast<const char*>(text));
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, bool value)
{
    // Turned into an integer on purpose, as SetAttribute's bool overload would write "true" or
    // "false".
    return WriteValueAttribute(parent, typeName, value ? int32_t(1) : int32_t(0));
}

// Splits the number into the two halves that ExtractWide joins again: 4294967298 becomes value="2"
// and valuelong="1". Both are written even when the upper half is 0.
tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLNode* parent, const char* typeName, uint64_t value)
{
    tinyxml2::XMLElement* param = CreateForWrite(parent, typeName);
    if (param != nullptr)
    {
        param->SetAttribute("value", uint32_t(value & 0xFFFFFFFFu));
        param->SetAttribute("valuelong", uint32_t(value >> 32));
    }
    return param;
}
}  // namespace KyEngineXMLParsingUtils
