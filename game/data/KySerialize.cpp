/*
 * Reads numbers, texts, ranges and lists from tinyxml2 elements, and writes float ranges back. The
 * overloads with a child name go through RequiredChild, which logs a missing tag, and then hand
 * the child to the overload for a single element. Ranges all pass through ReadValueRange and lists
 * through ReadList, so a change in either template reaches every value type it serves. Values are
 * built in locals and stored at the end, which keeps a range target unchanged when its read fails.
 */
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/core/KyXMLUtils.h"

namespace
{
// The overload is chosen by T. Because the call is qualified, it sees just the FromXML overloads
// declared above this point, so a new value type needs its reader declared in an included header.
template <typename T>
bool ReadRangeValue(const tinyxml2::XMLElement* element, T& value)
{
    return KySerialize::FromXML(element, value);
}

// Accepts two forms: "min" 2 with "max" 5 gives base 2 and span 3, while the plain text 7 gives
// base 7 and span 0.
template <typename T>
bool ReadValueRange(const tinyxml2::XMLElement* element, KyValueRange<T>& range)
{
    if (element == nullptr)
        return false;
    T minValue{};
    if (ReadRangeValue(element->FirstChildElement("min"), minValue))
    {
        // Once "min" has read, there is no way back to the plain form: a missing or unreadable
        // "max" fails the whole range.
        const tinyxml2::XMLElement* maxElement = element->FirstChildElement("max");
        if (maxElement == nullptr)
        {
            KySerialize::LogMissingTag("max");
            return false;
        }
        T maxValue{};
        if (!ReadRangeValue(maxElement, maxValue))
            return false;
        T span{};
        // The subtraction is done in double so that the span is still a finite number when
        // StoreFinite tests it: -3e38 to 3e38 spans 6e38, above the float limit of about 3.4e38,
        // and is refused.
        if constexpr (std::is_same_v<T, float>)
        {
            // Two finite bounds can still be too far apart for a float span.
            if (!KySerialize::StoreFinite(KySerialize::TextOf(maxElement), double(maxValue) - double(minValue), span))
                return false;
        }
        else
            span = T(maxValue - minValue);
        // The target is first touched here, after both bounds and the span are known to be good.
        range.base = minValue;
        range.span = span;
        return true;
    }
    T base{};
    if (!ReadRangeValue(element, base))
        return false;
    range.base = base;
    range.span = T(0);
    return true;
}

// Null has two causes: a null parent, which stays silent, and a missing child, which is logged
// here so that callers need not do it.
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
    // An absent list counts as success and keeps the values the vector had, which lets callers set
    // defaults beforehand.
    const tinyxml2::XMLElement* list = parent != nullptr ? parent->FirstChildElement(listName) : nullptr;
    if (list == nullptr)
        return true;
    values.clear();
    // The count sizes the vector in one step and later tells an empty list from one whose items
    // all failed.
    size_t count = 0;
    for (const tinyxml2::XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
        ++count;
    values.reserve(count);
    for (const tinyxml2::XMLElement* item = list->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        // A fresh value for each item, so nothing carries over from the one before.
        T value{};
        if (read(item, value))
            values.push_back(value);
    }
    // Three items with one unreadable give two values and true; three unreadable items give an
    // empty vector and false.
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

// Never returns null. The text belongs to the document, so the pointer must not outlive the
// element or a change of its text.
const char* TextOf(const tinyxml2::XMLElement* element)
{
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

bool FloatFromText(const char* text, float& field)
{
    // A null text counts as 0, which is finite and therefore stored. The text itself is passed
    // along with the number for the refusal message.
    return StoreFinite(text, text != nullptr ? KyStringUtils::ToFloat(text) : 0.0, field);
}

bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<int32_t>& value) { return ReadValueRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<uint32_t>& value) { return ReadValueRange(element, value); }
bool FromXML(const tinyxml2::XMLElement* element, KyValueRange<float>& value) { return ReadValueRange(element, value); }
// This and the overloads below are for required children; for an optional child ReadChild does the
// same without logging.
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

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, uint32_t& value)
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

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyValueRange<uint32_t>& value)
{
    const tinyxml2::XMLElement* child = RequiredChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* childName, KyValueRange<float>& value)
{
    const tinyxml2::XMLElement* child = RequiredChild(parent, childName);
    return child != nullptr && FromXML(child, value);
}

// The inverse of ReadValueRange: base 7 with span 0 is written as the text 7, base 2 with span 3
// as "min" 2 and "max" 5.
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
        // The file holds the upper end, not the span, because the reader subtracts "min" from
        // "max" again.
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
    // Deleting the child also removes a "min" already written below it, so the parent is as it was
    // before the call.
    if (!written)
        parent->DeleteChild(child);
    return written;
}
}  // namespace KySerialize
