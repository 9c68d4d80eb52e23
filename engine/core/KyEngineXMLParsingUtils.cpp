#include "engine/core/KyEngineXMLParsingUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"

namespace
{
const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    return text;
}

bool OnlyBlanksLeft(const char* text) { return *SkipBlanks(text) == '\0'; }

bool ParseSigned(const char* text, int64_t low, int64_t high, int64_t& out)
{
    text = SkipBlanks(text);
    if (*text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || !OnlyBlanksLeft(end) || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseUnsigned(const char* text, uint64_t high, uint64_t& out)
{
    text = SkipBlanks(text);
    // strtoull accepts a minus sign and wraps; an unsigned setting never has one.
    if (*text == '\0' || *text == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE || !OnlyBlanksLeft(end) || value > high)
        return false;
    out = value;
    return true;
}

bool ParseFloat(const char* text, float& out)
{
    text = SkipBlanks(text);
    if (*text == '\0')
        return false;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || !OnlyBlanksLeft(end) || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool ParseBool(const char* text, bool& out)
{
    text = SkipBlanks(text);
    const char* end = text;
    while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
        ++end;
    if (!OnlyBlanksLeft(end))
        return false;
    const size_t length = size_t(end - text);
    if ((length == 1 && *text == '1') || (length == 4 && strncasecmp(text, "true", 4) == 0))
        out = true;
    else if ((length == 1 && *text == '0') || (length == 5 && strncasecmp(text, "false", 5) == 0))
        out = false;
    else
        return false;
    return true;
}

void ReportMissing(const char* function, const char* typeName, const char* attribute)
{
    KyLog(kLogError, g_logChannelDefault, function, "failed to find param(%s) \"%s\"", typeName, attribute);
}

// Reads the attribute with the parser; logs a malformed value always and a
// missing one when required.
template <class Parse>
bool ExtractWith(const tinyxml2::XMLElement* element, const char* attribute, bool required, const char* typeName,
                 Parse parse)
{
    const char* text = element ? element->Attribute(attribute) : nullptr;
    if (text == nullptr)
    {
        if (required)
            ReportMissing("KyEngineXMLParsingUtils::ExtractParamData", typeName, attribute);
        return false;
    }
    if (!parse(text))
    {
        ReportMissing("KyEngineXMLParsingUtils::ExtractParamData", typeName, attribute);
        return false;
    }
    return true;
}

tinyxml2::XMLElement* MakeParam(tinyxml2::XMLElement* parent, const char* typeName)
{
    tinyxml2::XMLElement* param = KyEngineXMLParsingUtils::CreateParamOfType(parent, typeName);
    if (param == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyEngineXMLParsingUtils::WriteParamValue",
              "failed to build attribute '%s'", typeName ? typeName : "");
    return param;
}
}  // namespace

namespace KyEngineXMLParsingUtils
{
tinyxml2::XMLElement* CreateParamOfType(tinyxml2::XMLElement* parent, const char* typeName)
{
    if (typeName == nullptr || typeName[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KyEngineXMLParsingUtils::CreateParamOfType", "empty type string");
        return nullptr;
    }
    if (parent == nullptr || parent->GetDocument() == nullptr)
        return nullptr;
    tinyxml2::XMLElement* param = parent->GetDocument()->NewElement("param");
    if (param == nullptr)
        return nullptr;
    param->SetAttribute("type", typeName);
    parent->InsertEndChild(param);
    return param;
}

const tinyxml2::XMLElement* FindParamOfType(const tinyxml2::XMLElement* element, const char* typeName)
{
    if (element == nullptr || typeName == nullptr)
        return nullptr;
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param;
         param = param->NextSiblingElement("param"))
    {
        const char* type = param->Attribute("type");
        if (type && std::strcmp(type, typeName) == 0)
            return param;
    }
    return nullptr;
}

const char* GetParamType(const tinyxml2::XMLElement* element) { return element ? element->Attribute("type") : nullptr; }

bool ExtractParamType(KyHash& out, const tinyxml2::XMLElement* element)
{
    const char* type = GetParamType(element);
    if (type == nullptr)
    {
        ReportMissing("KyEngineXMLParsingUtils::ExtractParamType", "hash", "type");
        return false;
    }
    out = KyHash(type);
    return true;
}

bool ExtractParamData(int32_t& out, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractWith(element, attribute, required, "s32", [&](const char* text) {
        int64_t value = 0;
        if (!ParseSigned(text, INT32_MIN, INT32_MAX, value))
            return false;
        out = int32_t(value);
        return true;
    });
}

bool ExtractParamData(uint32_t& out, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractWith(element, attribute, required, "u32", [&](const char* text) {
        uint64_t value = 0;
        if (!ParseUnsigned(text, UINT32_MAX, value))
            return false;
        out = uint32_t(value);
        return true;
    });
}

bool ExtractParamData(float& out, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractWith(element, attribute, required, "Scalar", [&](const char* text) { return ParseFloat(text, out); });
}

bool ExtractParamData(bool& out, const tinyxml2::XMLElement* element, const char* attribute, bool required)
{
    return ExtractWith(element, attribute, required, "bool", [&](const char* text) { return ParseBool(text, out); });
}

bool ExtractParamData(KyStringFixed<64>& out, const tinyxml2::XMLElement* element, const char* attribute,
                      bool required)
{
    return ExtractWith(element, attribute, required, "string", [&](const char* text) {
        out = text;
        return true;
    });
}

namespace
{
bool ExtractParam64(uint64_t& out, const tinyxml2::XMLElement* element, bool required, const char* typeName)
{
    const char* low = element ? element->Attribute("value") : nullptr;
    uint64_t lowValue = 0;
    if (low == nullptr || !ParseUnsigned(low, UINT32_MAX, lowValue))
    {
        if (low != nullptr || required)
            ReportMissing("KyEngineXMLParsingUtils::ExtractParamValue", typeName, "value");
        return false;
    }
    uint64_t highValue = 0;
    const char* high = element->Attribute("valuelong");
    if (high == nullptr || !ParseUnsigned(high, UINT32_MAX, highValue))
        highValue = 0;
    out = (highValue << 32) | lowValue;
    return true;
}
}  // namespace

bool ExtractParamValue(uint64_t& out, const tinyxml2::XMLElement* element, bool required)
{
    return ExtractParam64(out, element, required, "u64");
}

bool ExtractParamValue(int64_t& out, const tinyxml2::XMLElement* element, bool required)
{
    uint64_t value = 0;
    if (!ExtractParam64(value, element, required, "s64"))
        return false;
    out = int64_t(value);
    return true;
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, const char* value)
{
    tinyxml2::XMLElement* param = MakeParam(parent, typeName);
    if (param)
        param->SetAttribute("value", value ? value : "");
    return param;
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return WriteParamValue(parent, typeName, text);
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    return WriteParamValue(parent, typeName, text);
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    return WriteParamValue(parent, typeName, text);
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, bool value)
{
    return WriteParamValue(parent, typeName, value ? "1" : "0");
}

tinyxml2::XMLElement* WriteParamValue(tinyxml2::XMLElement* parent, const char* typeName, uint64_t value)
{
    tinyxml2::XMLElement* param = MakeParam(parent, typeName);
    if (param)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%u", uint32_t(value & 0xFFFFFFFFu));
        param->SetAttribute("value", text);
        std::snprintf(text, sizeof(text), "%u", uint32_t(value >> 32));
        param->SetAttribute("valuelong", text);
    }
    return param;
}
}  // namespace KyEngineXMLParsingUtils
