#pragma once

#include <cstdint>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

// One stat modifier: a stat (the KyHash of its name) changed by a value that
// is a float or a signed integer, as the stat's metadata says. The entry
// operations look the stat up in the stat modifier data manager of the game's
// design data and fail when there is none.
struct KyStatModifier
{
    uint32_t stat = 0xFFFFFFFFu;
    union
    {
        float f;
        int32_t i;
    } value{0.0f};

    float GetFloat() const { return value.f; }
    int32_t GetInt() const { return value.i; }
    void SetFloat(float v) { value.f = v; }
    void SetInt(int32_t v) { value.i = v; }

    // out = from blended towards to by factor (clamped to [0, 1]); integers
    // round half away from zero. False for different or unknown stats and for
    // stats that are neither float nor integer.
    static bool Interpolate(const KyStatModifier& from, const KyStatModifier& to, KyStatModifier& out, float factor);
    // Sets the value to 0 for a known float or integer stat.
    static bool ClearValue(KyStatModifier& entry);
};

namespace KySerialize
{
// Reads "stat" (a name) or "stathash" (a number) and the required "value".
bool FromXML(const tinyxml2::XMLElement* element, KyStatModifier& modifier);
// Appends "stat" (the stat's name) and "value" to the parent.
bool ToXML(const KyStatModifier& modifier, tinyxml2::XMLElement* parent);
// The list element's item children, each a stat modifier; a missing list
// element leaves the list. True when there are no items or one read.
bool FromXML(const tinyxml2::XMLElement* element, const char* listName, const char* itemName,
             std::vector<KyStatModifier>& list);
}
