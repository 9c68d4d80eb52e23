/*
 * Converts between the text of tinyxml2 elements and engine values. Numbers go through Scan, which
 * hands integers to ScanInteger and floating-point text to sscanf and then StoreFiniteValue;
 * compound readers look up children by name and send each through the same path. Writers format
 * with WriteFormat and append with WriteText, and compound writers make one child per component
 * through WriteChildFormat. The layouts have to stay in step: a shape that a writer produces, such
 * as bare text or a min and max pair, is recognised by a matching branch in the reader.
 */
#include "engine/core/KySerialize.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyXMLUtils.h"

namespace KySerialize
{
namespace
{
const char* const kFunction = "KySerialize::FromXML";

// True when the text, after leading blanks, starts with an optional sign and a digit.
bool StartsWithInteger(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    return *text >= '0' && *text <= '9';
}

// Integers beyond the type's range give its nearest limit (a scanf conversion
// would be undefined there); an unsigned text with a minus sign is negated
// modulo the type's range, as the C conversions do.
template <class T>
bool ScanInteger(const char* text, T& out)
{
    // strtoll and strtoull return 0 when they find no digits, so without this test "abc" would be
    // stored as 0 instead of failing.
    if (!StartsWithInteger(text))
        return false;
    if constexpr (std::is_signed_v<T>)
    {
        // Reading at 64 bits leaves room to see the overflow: "3000000000" into an int32_t gives
        // 2147483647. For int64_t neither comparison can hold, and strtoll itself stops at the
        // limits.
        const long long read = std::strtoll(text, nullptr, 10);
        out = read < (long long)std::numeric_limits<T>::min()   ? std::numeric_limits<T>::min()
              : read > (long long)std::numeric_limits<T>::max() ? std::numeric_limits<T>::max()
                                                                : T(read);
    }
    else
    {
        // strtoull accepts a minus sign and hides it in its result, so the sign is looked up in
        // the text. For uint32_t, "-1" reads as the largest 64-bit value and narrows to
        // 4294967295, while "5000000000" is clamped to that same number.
        const char* first = text;
        while (std::isspace(static_cast<unsigned char>(*first)))
            ++first;
        const unsigned long long read = std::strtoull(text, nullptr, 10);
        out = (*first != '-' && read > (unsigned long long)std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                                          : T(read);
    }
    return true;
}

// A number that is NaN or infinite, or beyond the target's range ("nan",
// "inf", "1e999"), is refused with a message: the target keeps its value.
template <class T>
bool StoreFiniteValue(const char* text, double value, T& target)
{
    // The range test matters where value is wider than T: 1e39 is a finite double but exceeds the
    // largest float, about 3.4e38. The text serves the message alone.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<T>::max()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refusing the non-finite value '%s'",
              text != nullptr ? text : "");
        return false;
    }
    target = T(value);
    return true;
}

// The format is used for floating-point types only and must match T, since sscanf writes through
// the pointer by it. Parsing goes to a local first, so a failed or refused read never touches out.
template <class T>
bool Scan(const tinyxml2::XMLElement* element, const char* format, T& out)
{
    const char* text = GetElementText(element);
    if (text == nullptr)
        return false;
    if constexpr (std::is_integral_v<T>)
    {
        (void)format;
        return ScanInteger(text, out);
    }
    else
    {
        T parsed{};
        if (std::sscanf(text, format, &parsed) != 1)
            return false;
        return StoreFiniteValue(text, double(parsed), out);
    }
}

bool WriteText(tinyxml2::XMLElement* element, const char* text)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    return element->InsertNewText(text) != nullptr;
}

// The format must suit value as it is after argument promotion. 64 bytes hold the longest case
// here: the largest float under "%f" takes 39 digits, a point, six decimals and perhaps a sign, 47
// characters.
template <class T>
bool WriteFormat(tinyxml2::XMLElement* element, const char* format, T value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return WriteText(element, text);
}

// Reads a child that may be missing, without a message.
template <class T>
bool ScanChild(const tinyxml2::XMLElement* element, const char* name, const char* format, T& out)
{
    // element is dereferenced unchecked, so callers test it for null first.
    return Scan(element->FirstChildElement(name), format, out);
}

// Bare text sets both ends: "5" gives 5 to 5. Otherwise the children are read straight into the
// range, and one that is missing keeps its old end: a lone "from" of 2 over the range 0 to 5 gives
// 2 to 5.
template <class T>
bool ReadFromTo(const tinyxml2::XMLElement* element, const char* format, KyFromToRange<T>& value)
{
    if (element == nullptr)
        return false;
    T single{};
    if (Scan(element, format, single))
    {
        value.m_from = single;
        value.m_to = single;
        return true;
    }
    const bool from = ScanChild(element, "from", format, value.m_from);
    const bool to = ScanChild(element, "to", format, value.m_to);
    return from || to;
}

// Turns bounds into a base and a width: min 3 and max 10 are stored as base 3 and spread 7. A
// readable "min" makes "max" required; without a readable "min" the element's own text is taken as
// a single value with no spread. The target is written after everything has been read, so a
// failure halfway leaves it whole.
template <class T>
bool ReadMinMax(const tinyxml2::XMLElement* element, const char* format, KyBaseSpread<T>& value)
{
    if (element == nullptr)
        return false;
    T low{};
    if (ScanChild(element, "min", format, low))
    {
        const tinyxml2::XMLElement* maxElement = FindTag(element, "max");
        T high{};
        if (maxElement == nullptr || !Scan(maxElement, format, high))
            return false;
        T spread{};
        // The subtraction is done in double so that the excess can be seen: -3e38 and 3e38 are
        // valid floats, but their span of 6e38 is not.
        if constexpr (std::is_floating_point_v<T>)
        {
            // Two finite bounds can still be too far apart for the type.
            if (!StoreFiniteValue(GetElementText(maxElement), double(high) - double(low), spread))
                return false;
        }
        else
            spread = T(high - low);
        value.m_base = low;
        value.m_spread = spread;
        return true;
    }
    T single{};
    if (!Scan(element, format, single))
        return false;
    value.m_base = single;
    value.m_spread = T();
    return true;
}

// Takes a double, so the format has to be a floating-point one. A false result can leave the new
// child behind in the parent; cleaning up is left to the callers.
bool WriteChildFormat(tinyxml2::XMLElement* parent, const char* name, const char* format, double value)
{
    tinyxml2::XMLElement* child = KyXMLUtils::AddChildElement(parent, name);
    return child != nullptr && WriteFormat(child, format, value);
}
}  // namespace

bool StoreFinite(const char* text, double value, float& target) { return StoreFiniteValue(text, value, target); }

// Accepting null lets a lookup be nested directly, as in GetElementText(FindTag(element, "type")).
const char* GetElementText(const tinyxml2::XMLElement* element)
{
    return element != nullptr ? element->GetText() : nullptr;
}

// A null parent is reported like a missing child. A null tag matches the first child element of
// any name, as tinyxml2 treats a null name as no filter.
const tinyxml2::XMLElement* FindTag(const tinyxml2::XMLElement* parent, const char* tag)
{
    const tinyxml2::XMLElement* child = parent != nullptr ? parent->FirstChildElement(tag) : nullptr;
    if (child == nullptr)
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find tag %s", tag != nullptr ? tag : "");
    return child;
}

// The test on tag keeps a null name from matching whichever child element comes first.
const tinyxml2::XMLElement* FindOptionalTag(const tinyxml2::XMLElement* parent, const char* tag)
{
    return parent != nullptr && tag != nullptr ? parent->FirstChildElement(tag) : nullptr;
}

// Keeps the low 8 bits instead of clamping: "200" becomes -56 and "300" becomes 44. The text is
// first read as an int, so clamping happens only at that type's limits.
bool FromXML(const tinyxml2::XMLElement* element, int8_t& value)
{
    int parsed = 0;
    if (!Scan(element, "%d", parsed))
        return false;
    value = int8_t(uint8_t(uint32_t(parsed) & 0xFFu));
    return true;
}

// Wraps in the same way at 16 bits: "40000" becomes -25536.
bool FromXML(const tinyxml2::XMLElement* element, int16_t& value)
{
    int parsed = 0;
    if (!Scan(element, "%d", parsed))
        return false;
    value = int16_t(uint16_t(uint32_t(parsed) & 0xFFFFu));
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, int32_t& value) { return Scan(element, "%d", value); }
bool FromXML(const tinyxml2::XMLElement* element, uint32_t& value) { return Scan(element, "%u", value); }
// "%g" makes sscanf store a float and "%lg" a double; swapping the two would write the wrong
// number of bytes.
bool FromXML(const tinyxml2::XMLElement* element, float& value) { return Scan(element, "%g", value); }
bool FromXML(const tinyxml2::XMLElement* element, double& value) { return Scan(element, "%lg", value); }
bool FromXML(const tinyxml2::XMLElement* element, int64_t& value) { return Scan(element, "%" SCNd64, value); }
bool FromXML(const tinyxml2::XMLElement* element, uint64_t& value) { return Scan(element, "%" SCNu64, value); }

bool FromXML(const tinyxml2::XMLElement* element, bool& value)
{
    const char* text = GetElementText(element);
    if (text == nullptr)
        return false;
    // -1 marks text that is not a number, so that only the exact words can still match. A negative
    // number such as "-5" takes the same route and is refused; "True" fails as well, because the
    // comparison is case-sensitive.
    int32_t number = -1;
    if (!ScanInteger(text, number))
        number = -1;
    if (number > 0 || std::strcmp(text, "true") == 0)
    {
        value = true;
        return true;
    }
    if (number == 0 || std::strcmp(text, "false") == 0)
    {
        value = false;
        return true;
    }
    return false;
}

bool FromXML(const tinyxml2::XMLElement* element, KyHash& value)
{
    uint32_t number = 0;
    if (!Scan(element, "%u", number))
        return false;
    value = KyHash::FromValue(number);
    return true;
}

// One readable coordinate is enough, and the other becomes 0 instead of keeping its old value: a
// lone "x" of 3 gives (3, 0). With neither, the target is untouched.
bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector2& value)
{
    if (element == nullptr)
        return false;
    float x = 0.0f, y = 0.0f;
    const bool hasX = ScanChild(element, "x", "%g", x);
    const bool hasY = ScanChild(element, "y", "%g", y);
    if (!hasX && !hasY)
        return false;
    value = Math::KyVector2(x, y);
    return true;
}

// Unlike the two-component reader, this succeeds for any element: the target is zeroed first, and
// coordinates that are missing or refused stay 0.
bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector3& value)
{
    if (element == nullptr)
        return false;
    value = Math::KyVector3(0.0f, 0.0f, 0.0f);
    ScanChild(element, "x", "%f", value.x);
    ScanChild(element, "y", "%f", value.y);
    ScanChild(element, "z", "%f", value.z);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<int32_t>& value)
{
    return ReadFromTo(element, "%d", value);
}
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<uint32_t>& value)
{
    return ReadFromTo(element, "%u", value);
}
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<float>& value)
{
    return ReadFromTo(element, "%g", value);
}
bool FromXML(const tinyxml2::XMLElement* element, KyBaseSpread<int32_t>& value)
{
    return ReadMinMax(element, "%d", value);
}
bool FromXML(const tinyxml2::XMLElement* element, KyBaseSpread<uint32_t>& value)
{
    return ReadMinMax(element, "%u", value);
}
bool FromXML(const tinyxml2::XMLElement* element, KyRandomRange& value) { return ReadMinMax(element, "%g", value); }

// "type" is required and its absence is logged; an unknown type fails with the target unchanged.
// The sample count is optional and looked up without a message.
bool FromXML(const tinyxml2::XMLElement* element, KyAntiAliasingSetting& value)
{
    if (element == nullptr)
        return false;
    const char* type = GetElementText(FindTag(element, "type"));
    if (type == nullptr)
        return false;
    if (std::strcmp(type, "none") == 0)
    {
        value = {0, 0};
        return true;
    }
    if (std::strcmp(type, "fxaa") == 0)
    {
        value = {2, 0};
        return true;
    }
    if (std::strcmp(type, "msaa") != 0)
        return false;
    const char* samples = GetElementText(element->FirstChildElement("samplecount"));
    uint32_t level = 0;
    if (samples != nullptr)
    {
        // The index in this table is the stored level, so "8" gives level 3. ToXML for this type
        // has the same table, and the two must keep the same order.
        static const char* const kCounts[] = {"0", "2", "4", "8", "16"};
        for (uint32_t i = 0; i < 5; ++i)
        {
            if (std::strcmp(samples, kCounts[i]) == 0)
                level = i;
        }
    }
    // A missing or unlisted count leaves level 0, which also turns the mode to 0: "msaa" with "3"
    // reads as no anti-aliasing and still succeeds.
    value.m_level = level;
    value.m_mode = level != 0 ? 1u : 0u;
    return true;
}

// Starts from a default transform, so a missing child gives position 0, scale 1 or rotation 0, not
// the target's former value. A null element therefore stores the defaults and answers true.
bool FromXML(const tinyxml2::XMLElement* element, KyXMLTransform& value)
{
    KyXMLTransform result;
    if (element != nullptr)
    {
        ScanChild(element, "x", "%f", result.m_position.x);
        ScanChild(element, "y", "%f", result.m_position.y);
        ScanChild(element, "scalex", "%f", result.m_scale.x);
        ScanChild(element, "scaley", "%f", result.m_scale.y);
        ScanChild(element, "rotation", "%f", result.m_rotation);
    }
    value = result;
    return true;
}

bool ToXML(int8_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%d", int(value)); }
bool ToXML(uint8_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%u", unsigned(value)); }
bool ToXML(uint16_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%d", int(value)); }
bool ToXML(int32_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%d", value); }
bool ToXML(uint32_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%u", value); }
// Twelve significant digits are more than the nine a float needs to read back unchanged; the
// twenty used for double likewise exceed its seventeen.
bool ToXML(float value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%.12g", double(value)); }
bool ToXML(double value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%.20g", value); }
bool ToXML(int64_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%" PRId64, value); }
bool ToXML(uint64_t value, tinyxml2::XMLElement* element) { return WriteFormat(element, "%" PRIu64, value); }
bool ToXML(bool value, tinyxml2::XMLElement* element) { return WriteText(element, value ? "true" : "false"); }
bool ToXML(const char* value, tinyxml2::XMLElement* element) { return WriteText(element, value ? value : ""); }

// "%f" writes six decimals, so 0.1234567 goes out as 0.123457. The checks come first because this
// function appends children and no text of its own.
bool ToXML(const Math::KyVector2& value, tinyxml2::XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    WriteChildFormat(element, "x", "%f", double(value.x));
    WriteChildFormat(element, "y", "%f", double(value.y));
    return true;
}

bool ToXML(const Math::KyVector3& value, tinyxml2::XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    WriteChildFormat(element, "x", "%f", double(value.x));
    WriteChildFormat(element, "y", "%f", double(value.y));
    WriteChildFormat(element, "z", "%f", double(value.z));
    return true;
}

// A range without spread is written as bare text, which ReadMinMax takes as a single value.
// Otherwise the upper bound is rebuilt from the width: base 3 and spread 7 give min 3 and max 10.
bool ToXML(const KyRandomRange& value, tinyxml2::XMLElement* element)
{
    if (value.m_spread == 0.0f)
        return ToXML(value.m_base, element);
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    const bool low = WriteChildFormat(element, "min", "%.12g", double(value.m_base));
    const bool high = WriteChildFormat(element, "max", "%.12g", double(value.m_base + value.m_spread));
    return low && high;
}

bool ToXML(const KyAntiAliasingSetting& value, tinyxml2::XMLElement* element)
{
    const char* type = value.m_mode == 1 ? "msaa" : (value.m_mode == 2 ? "fxaa" : "none");
    // This three-argument call picks the header's template, which adds the "type" child and writes
    // the text into it.
    if (!ToXML(type, element, "type"))
        return false;
    if (value.m_mode != 1)
        return true;
    static const char* const kCounts[] = {"0", "2", "4", "8", "16"};
    // The check keeps the index inside the table. Level 3 writes "8"; level 0 or one above 4
    // writes "0", which reads back as mode 0.
    const char* samples = value.m_level >= 1 && value.m_level <= 4 ? kCounts[value.m_level] : "0";
    return ToXML(samples, element, "samplecount");
}

// The caller has to insert the returned element where it belongs; until then it is owned by the
// document but is not part of its tree.
tinyxml2::XMLElement* ToXML(const KyXMLTransform& value, tinyxml2::XMLNode* parent)
{
    if (parent == nullptr || parent->GetDocument() == nullptr)
        return nullptr;
    tinyxml2::XMLDocument* document = parent->GetDocument();
    tinyxml2::XMLElement* transform = document->NewElement("transform");
    if (transform == nullptr)
        return nullptr;
    const struct
    {
        const char* name;
        float value;
    } children[] = {{"x", value.m_position.x},
                    {"y", value.m_position.y},
                    {"scalex", value.m_scale.x},
                    {"scaley", value.m_scale.y},
                    {"rotation", value.m_rotation}};
    for (const auto& child : children)
    {
        if (!WriteChildFormat(transform, child.name, "%f", double(child.value)))
        {
            // The element has no parent yet, so it is freed through the document, along with the
            // children already added.
            document->DeleteNode(transform);
            return nullptr;
        }
    }
    return transform;
}

// With RemoveFailedChild, this lets the header's ToXML template work on elements while that header
// merely forward-declares XMLElement.
tinyxml2::XMLElement* AddNamedChild(tinyxml2::XMLElement* parent, const char* name)
{
    return KyXMLUtils::AddChildElement(parent, name);
}

// Passes written through so that the template can return it directly. On failure child is freed,
// and the caller must not use the pointer again.
bool RemoveFailedChild(tinyxml2::XMLElement* child, bool written)
{
    if (!written && child != nullptr && child->Parent() != nullptr)
        child->Parent()->DeleteChild(child);
    return written;
}
}  // namespace KySerialize
