#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"

namespace tinyxml2
{
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

// The anti-aliasing choice of the settings files: mode 0 none, 1 multisampling,
// 2 FXAA; multisample level 0 none, 1 two samples, 2 four, 3 eight, 4 sixteen.
struct KyAntiAliasingSetting
{
    uint32_t m_mode = 0;
    uint32_t m_level = 0;
};

// A placement read from design data: position, scale and rotation in degrees.
struct KyXMLTransform
{
    Math::KyVector2 m_position{0.0f, 0.0f};
    Math::KyVector2 m_scale{1.0f, 1.0f};
    float m_rotation = 0.0f;
};

// Values as the text of one element (or a few child elements for compound
// values). Readers answer true when they stored a value and leave the target
// alone otherwise; numbers skip leading blanks and ignore what follows them
// ("12abc" reads 12). Design files are outside input: a float or double that
// reads as NaN or infinite, or beyond its type ("nan", "inf", "1e999"), or a
// range whose span is, is refused with the message "Refusing the non-finite
// value '%s'" and the target keeps its value. Writers append the value's text
// (or children) and answer false without an element or document. Neither kind
// logs otherwise, except the named-child readers of a required tag (a missing
// child) and the two missing-tag cases of the compound readers.
namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, int8_t& value);
bool FromXML(const tinyxml2::XMLElement* element, int16_t& value);
bool FromXML(const tinyxml2::XMLElement* element, int32_t& value);
bool FromXML(const tinyxml2::XMLElement* element, uint32_t& value);
bool FromXML(const tinyxml2::XMLElement* element, float& value);
bool FromXML(const tinyxml2::XMLElement* element, double& value);
bool FromXML(const tinyxml2::XMLElement* element, int64_t& value);
bool FromXML(const tinyxml2::XMLElement* element, uint64_t& value);
// 1 (any number above 0) and "true" are true; 0 and "false" are false.
bool FromXML(const tinyxml2::XMLElement* element, bool& value);
// The number is the hash value itself.
bool FromXML(const tinyxml2::XMLElement* element, KyHash& value);
bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector2& value);
bool FromXML(const tinyxml2::XMLElement* element, Math::KyVector3& value);
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<int32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<uint32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyFromToRange<float>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyBaseSpread<int32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyBaseSpread<uint32_t>& value);
bool FromXML(const tinyxml2::XMLElement* element, KyRandomRange& value);
bool FromXML(const tinyxml2::XMLElement* element, KyAntiAliasingSetting& value);
bool FromXML(const tinyxml2::XMLElement* element, KyXMLTransform& value);

// The element's text, or null.
const char* GetElementText(const tinyxml2::XMLElement* element);
// Stores a number read from text (for readers with a conversion of their own)
// when it is a finite float, else logs the text as the readers above do and
// leaves the target alone.
bool StoreFinite(const char* text, double value, float& target);
// The first child element named tag; logs "Failed to find tag %s" without one.
const tinyxml2::XMLElement* FindTag(const tinyxml2::XMLElement* parent, const char* tag);
// The first child element named tag, or null without a word: for a tag that
// its writer leaves out at its default.
const tinyxml2::XMLElement* FindOptionalTag(const tinyxml2::XMLElement* parent, const char* tag);

// Copies the text; false (and the target emptied) when there is none.
template <int N>
bool FromXML(const tinyxml2::XMLElement* element, KyStringFixed<N>& value)
{
    if (element == nullptr)
        return false;
    const char* text = GetElementText(element);
    value = text != nullptr ? text : "";
    return value.Length() > 0;
}

// Reads the first child named tag with the reader of the target's type.
template <class T>
bool FromXML(const tinyxml2::XMLElement* parent, const char* tag, T& value)
{
    const tinyxml2::XMLElement* child = FindTag(parent, tag);
    return child != nullptr && FromXML(child, value);
}

// The same for a tag that may be left out: without the child the target keeps
// its value (the default) and nothing is logged.
template <class T>
bool FromXMLOptional(const tinyxml2::XMLElement* parent, const char* tag, T& value)
{
    const tinyxml2::XMLElement* child = FindOptionalTag(parent, tag);
    return child != nullptr && FromXML(child, value);
}

bool ToXML(int8_t value, tinyxml2::XMLElement* element);
bool ToXML(uint8_t value, tinyxml2::XMLElement* element);
bool ToXML(uint16_t value, tinyxml2::XMLElement* element);
bool ToXML(int32_t value, tinyxml2::XMLElement* element);
bool ToXML(uint32_t value, tinyxml2::XMLElement* element);
bool ToXML(float value, tinyxml2::XMLElement* element);
bool ToXML(double value, tinyxml2::XMLElement* element);
bool ToXML(int64_t value, tinyxml2::XMLElement* element);
bool ToXML(uint64_t value, tinyxml2::XMLElement* element);
bool ToXML(bool value, tinyxml2::XMLElement* element);
bool ToXML(const char* value, tinyxml2::XMLElement* element);
bool ToXML(const Math::KyVector2& value, tinyxml2::XMLElement* element);
bool ToXML(const Math::KyVector3& value, tinyxml2::XMLElement* element);
bool ToXML(const KyRandomRange& value, tinyxml2::XMLElement* element);
bool ToXML(const KyAntiAliasingSetting& value, tinyxml2::XMLElement* element);
// A new, unattached element "transform" with its children; null when the
// parent, its document or an element cannot be made.
tinyxml2::XMLElement* ToXML(const KyXMLTransform& value, tinyxml2::XMLNode* parent);

template <int N>
bool ToXML(const KyStringFixed<N>& value, tinyxml2::XMLElement* element)
{
    return ToXML(value.CStr(), element);
}

// Adds a child named name and writes the value into it; the child is removed
// again when writing fails.
bool RemoveFailedChild(tinyxml2::XMLElement* child, bool written);
tinyxml2::XMLElement* AddNamedChild(tinyxml2::XMLElement* parent, const char* name);

template <class T>
bool ToXML(const T& value, tinyxml2::XMLElement* parent, const char* name)
{
    tinyxml2::XMLElement* child = AddNamedChild(parent, name);
    if (child == nullptr)
        return false;
    return RemoveFailedChild(child, ToXML(value, child));
}

// An unsigned value as the "%u" text of a new child named name; false for a
// parent without a document, and the child is removed when writing fails.
inline bool ToXMLChild(uint32_t value, tinyxml2::XMLElement* parent, const char* name)
{
    return ToXML(value, parent, name);
}
}  // namespace KySerialize
