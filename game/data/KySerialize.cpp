#include "game/data/KySerialize.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "game/data/KyXMLUtils.h"

namespace
{
const char* TextOf(const tinyxml2::XMLElement* element)
{
    return element != nullptr ? element->GetText() : nullptr;
}

// True when the text, after leading blanks, starts with an optional sign and a digit.
bool StartsWithInteger(const char* text)
{
    if (text == nullptr)
        return false;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    return *text >= '0' && *text <= '9';
}

bool ReadInt32(const tinyxml2::XMLElement* element, int32_t& value)
{
    const char* text = TextOf(element);
    if (!StartsWithInteger(text))
        return false;
    value = KyStringUtils::ToInt(text);
    return true;
}

template <typename T>
bool ReadFloatingText(const char* text, T& value)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const T read = sizeof(T) == sizeof(float) ? T(std::strtof(text, &end)) : T(std::strtod(text, &end));
    if (end == text)
        return false;
    value = read;
    return true;
}

template <typename T>
bool ReadRangeValue(const tinyxml2::XMLElement* element, T& value)
{
    return KySerialize::FromXML(element, value);
}

template <typename T>
bool ReadValueRange(const tinyxml2::XMLElement* element, KyValueRange<T>& range)
{
    if (element == nullptr)
        return false;
    T minValue{};
    if (ReadRangeValue(element->FirstChildElement("min"), minValue))
    {
        const tinyxml2::XMLElement* maxElement = element->FirstChildElement("max");
        if (maxElement == nullptr)
        {
            KySerialize::LogMissingTag("max");
            return false;
        }
        T maxValue{};
        if (!ReadRangeValue(maxElement, maxValue))
            return false;
        range.base = minValue;
        range.span = T(maxValue - minValue);
        return true;
    }
    T base{};
    if (!ReadRangeValue(element, base))
        return false;
    range.base = base;
    range.span = T(0);
    return true;
}

template <typename T>
bool ReadFromToRange(const tinyxml2::XMLElement* element, KyFromToRange<T>& range)
{
    if (element == nullptr)
        return false;
    T value{};
    if (ReadRangeValue(element, value))
    {
        range.from = value;
        range.to = value;
        return true;
    }
    bool read = false;
    if (ReadRangeValue(element->FirstChildElement("from"), value))
    {
        range.from = value;
        read = true;
    }
    if (ReadRangeValue(element->FirstChildElement("to"), value))
    {
        range.to = value;
        read = true;
    }
    return read;
}

const tinyxml2::XMLElement* RequiredChild(const tinyxml2::XMLElement* parent, const char* childName)
{
    if (parent == nullptr)
        return nullptr;
    const tinyxml2::XMLElement* child = parent->FirstChildElement(childName);
    if (child == nullptr)
        KySerialize::LogMissingTag(childName);
    return child;
}

// The list rule: refill the vector with the items that read, in document order.
template <typename T, typename Reader>
bool ReadList(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName, std::vector<T>& values,
              Reader read)
{
    const tinyxml2::XMLElement* list = parent != nullptr ? parent->FirstChildElement(listName) : nullptr;
    if (list == nullptr)
        return true;
    values.clear();
    size_t count = 0;
    for (const tinyxml2::XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
        ++count;
    values.reserve(count);
    for (const tinyxml2::XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        T value{};
        if (read(item, value))
            values.push_back(value);
    }
    return count == 0 || !values.empty();
}
}  // namespace

namespace KySerialize
{
void LogMissingTag(const char* tagName)
{
    KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", tagName ? tagName : "");
}

const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLElement* parent, const char* childName)
{
    return parent != nullptr ? parent->FirstChildElement(childName) : nullptr;
}

bool FromXML(const tinyxml2::XMLElement* element, int8_t& value)
{
    int32_t read = 0;
    if (!ReadInt32(element, read))
        return false;
    value = static_cast<int8_t>(read);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, int16_t& value)
{
    int32_t read = 0;
    if (!ReadInt32(element, read))
        return false;
    value = static_cast<int16_t>(read);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, int32_t& value) { return ReadInt32(element, value); }

bool FromXML(const tinyxml2::XMLElement* element, uint32_t& value)
{
    const char* text = TextOf(element);
    if (!StartsWithInteger(text))
        return false;
    value = KyStringUtils::ToUInt(text);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, int64_t& value)
{
    const char* text = TextOf(element);
    if (!StartsWithInteger(text))
        return false;
    value = static_cast<int64_t>(std::strtoll(text, nullptr, 10));
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, uint64_t& value)
{
    const char* text = TextOf(element);
    if (!StartsWithInteger(text))
        return false;
    value = static_cast<uint64_t>(std::strtoull(text, nullptr, 10));
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, float& value) { return ReadFloatingText(TextOf(element), value); }

bool FromXML(const tinyxml2::XMLElement* element, double& value) { return ReadFloatingText(TextOf(element), value); }

bool FromXML(const tinyxml2::XMLElement* element, KyStringFixed<64>& value)
{
    if (element == nullptr)
        return false;
    const char* text = element->GetText();
    value = text != nullptr ? text : "";
    return !value.IsEmpty();
}

bool FromXML(const tinyxml2::XMLElement* element, bool& value)
{
    const char* text = TextOf(element);
    if (text == nullptr)
        return false;
    if (StartsWithInteger(text))
    {
        const int32_t number = KyStringUtils::ToInt(text);
        if (number > 0)
        {
            value = true;
            return true;
        }
        if (number == 0)
        {
            value = false;
            return true;
        }
    }
    if (std::strcmp(text, "true") == 0)
    {
        value = true;
        return true;
    }
    if (std::strcmp(text, "false") == 0)
    {
        value = false;
        return true;
    }
    return false;
}

bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector2& value)
{
    if (element == nullptr)
        return false;
    float x = 0.0f;
    float y = 0.0f;
    const bool readX = ReadChild(element, "x", x);
    const bool readY = ReadChild(element, "y", y);
    if (!readX && !readY)
        return false;
    value = Math::KyVector2(readX ? x : 0.0f, readY ? y : 0.0f);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector3& value)
{
    if (element == nullptr)
        return false;
    value = Math::KyVector3();
    ReadChild(element, "x", value.x);
    ReadChild(element, "y", value.y);
    ReadChild(element, "z", value.z);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, KyHash& value)
{
    uint32_t number = 0;
    if (!FromXML(element, number))
        return false;
    value = KyHash::FromValue(number);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<int32_t>& value) { return ReadValueRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<uint32_t>& value) { return ReadValueRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<float>& value) { return ReadValueRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<int32_t>& value) { return ReadFromToRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<uint32_t>& value) { return ReadFromToRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<float>& value) { return ReadFromToRange(element, value); }

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyStringFixed<64>& value)
{
    const tinyxml2::XMLElement* child = RequiredChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, int32_t& value)
{
    const tinyxml2::XMLElement* child = RequiredChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, float& value)
{
    const tinyxml2::XMLElement* child = RequiredChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<float>& values)
{
    return ReadList(parent, listName, itemName, values,
                    [](const tinyxml2::XMLElement* item, float& value) { return FromXML(item, value); });
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<KyStringFixed<64>>& values)
{
    return ReadList(parent, listName, itemName, values,
                    [](const tinyxml2::XMLElement* item, KyStringFixed<64>& value) { return FromXML(item, value); });
}

bool ToXML(float value, tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    char text[48];
    std::snprintf(text, sizeof(text), "%.12g", static_cast<double>(value));
    element->SetText(text);
    return true;
}

bool ToXML(int32_t value, tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    element->SetText(text);
    return true;
}

bool ToXML(const char* text, tinyxml2::XMLElement* element)
{
    if (element == nullptr || text == nullptr)
        return false;
    element->SetText(text);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyValueRange<float>& value)
{
    const tinyxml2::XMLElement* child = RequiredChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

bool ToXML(const KyValueRange<float>& value, tinyxml2::XMLElement* parent, const char* childName)
{
    if (parent == nullptr || parent->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLElement* child = KyXMLUtils::AddChildElement(parent, childName);
    if (child == nullptr)
        return false;
    bool written = true;
    if (value.span == 0.0f)
        ToXML(value.base, child);
    else
    {
        const float ends[2] = {value.base, value.base + value.span};
        const char* names[2] = {"min", "max"};
        for (int i = 0; i < 2 && written; ++i)
        {
            tinyxml2::XMLElement* end = KyXMLUtils::AddChildElement(child, names[i]);
            if (end == nullptr)
                written = false;
            else if (!ToXML(ends[i], end))
            {
                child->DeleteChild(end);
                written = false;
            }
        }
    }
    if (!written)
        parent->DeleteChild(child);
    return written;
}
}  // namespace KySerialize
