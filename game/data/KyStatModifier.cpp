/*
 * Blends and clears stat modifiers and converts them to and from XML. Whether a value is a float
 * or an integer is decided by the stat's metadata, so each operation looks that up first and fails
 * for a stat without it. The lookup goes through KyGameDesignData on every call, which means the
 * stat metadata must be loaded before any modifier is read, written or blended. The list reader
 * builds on the reader for one modifier and drops the items that it refuses.
 */
#include "game/data/KyStatModifier.h"

#include <cmath>
#include <cstdio>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KySerialize.h"
#include "engine/core/KyXMLUtils.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// A missing manager and an unknown stat both give null, so callers have one case to handle.
const KyStatModifierMetadata* FindMetadata(uint32_t stat)
{
    KyStatModifierDataManager* manager = KyGameDesignData::FindStatModifierDataManager();
    return manager != nullptr ? manager->FindStatModifierMetadata(stat) : nullptr;
}
}  // namespace

bool KyStatModifier::Interpolate(const KyStatModifier& from, const KyStatModifier& to, KyStatModifier& out,
                                 float factor)
{
    // Modifiers of different stats cannot be blended. Failing here leaves out untouched, whereas
    // the failures further down have already set out.stat.
    if (KyGameDesignData::FindStatModifierDataManager() == nullptr || from.stat != to.stat)
        return false;
    out.stat = from.stat;
    const KyStatModifierMetadata* metadata = FindMetadata(from.stat);
    if (metadata == nullptr)
        return false;
    // Clamped so that the result stays between the two values: a factor of 1.5 gives to, -0.5
    // gives from.
    const float t = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    if (metadata->paramType == kStatParamFloat)
    {
        out.SetFloat((to.GetFloat() - from.GetFloat()) * t + from.GetFloat());
        return true;
    }
    if (metadata->paramType == kStatParamInt)
    {
        // Calculated in double, since the difference of two int32 values can exceed the int32
        // range and a float cannot hold every int32 exactly.
        const double a = from.GetInt();
        const double b = to.GetInt();
        const double blended = (b - a) * static_cast<double>(t) + a;
        // The cast cuts toward zero, so half is added away from zero first: from 2 to 5 at 0.5
        // gives 3.5, then 4; from -2 to -5 gives -3.5, then -4.
        out.SetInt(static_cast<int32_t>(blended >= 0.0 ? blended + 0.5 : blended - 0.5));
        return true;
    }
    return false;
}

bool KyStatModifier::ClearValue(KyStatModifier& entry)
{
    const KyStatModifierMetadata* metadata = FindMetadata(entry.stat);
    // A stat whose type is neither float nor integer is refused and keeps its value.
    if (metadata == nullptr || (metadata->paramType != kStatParamFloat && metadata->paramType != kStatParamInt))
        return false;
    entry.SetInt(0);
    return true;
}

int32_t KyStatModifier::GetParamType(uint32_t stat)
{
    const KyStatModifierMetadata* metadata = FindMetadata(stat);
    // An unknown stat gives the same answer as a stat of an invalid type.
    return metadata != nullptr ? metadata->paramType : kStatParamInvalid;
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyStatModifier& modifier)
{
    KyStatModifierDataManager* manager = KyGameDesignData::FindStatModifierDataManager();
    if (manager == nullptr || element == nullptr)
        return false;
    KyStringFixed<64> statName;
    uint32_t statId = 0xFFFFFFFFu;
    bool fromHash = false;
    // The name wins when both tags are present. ReadChild does not log a missing "stat", as
    // "stathash" may still supply the id.
    if (ReadChild(element, "stat", statName))
    {
        statId = KyHash::Compute(statName.CStr());
    }
    else
    {
        const tinyxml2::XMLElement* hashElement = element->FirstChildElement("stathash");
        if (hashElement == nullptr)
        {
            LogMissingTag("stathash");
            return false;
        }
        if (!FromXML(hashElement, statId))
            return false;
        // Remembered for the warning below, which has no name to print when the id came from a
        // number.
        fromHash = true;
    }
    modifier.stat = statId;
    // Must come before the value is read, because the metadata selects the float or the integer
    // reader.
    const KyStatModifierMetadata* metadata = manager->FindStatModifierMetadata(statId);
    if (metadata == nullptr)
    {
        if (fromHash)
            KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FromXML", "Ignoring unknown stat modifier %u.", statId);
        else
            KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FromXML", "Ignoring unknown stat modifier %s.",
                  statName.CStr());
        // The unknown id is taken out again, so the modifier does not name a stat that has no
        // metadata.
        modifier.stat = 0xFFFFFFFFu;
        return false;
    }
    const tinyxml2::XMLElement* valueElement = element->FirstChildElement("value");
    if (valueElement == nullptr)
    {
        LogMissingTag("value");
        return false;
    }
    if (metadata->paramType == kStatParamFloat)
        return FromXML(valueElement, modifier.value.f);
    // Every type other than float is read as an integer; ToXML makes the same split.
    return FromXML(valueElement, modifier.value.i);
}

// Both elements go directly below the parent, without a wrapper of their own, so the caller
// supplies one parent element for each modifier.
bool ToXML(const KyStatModifier& modifier, tinyxml2::XMLElement* parent)
{
    if (parent == nullptr || parent->GetDocument() == nullptr)
        return false;
    KyStatModifierDataManager* manager = KyGameDesignData::FindStatModifierDataManager();
    const KyStatModifierMetadata* metadata = manager != nullptr ? manager->FindStatModifierMetadata(modifier.stat) : nullptr;
    // Without metadata there is neither a name to write nor a type to choose the number format by.
    if (metadata == nullptr)
        return false;
    tinyxml2::XMLElement* stat = KyXMLUtils::AddChildElement(parent, "stat");
    if (stat == nullptr)
        return false;
    // The name is written rather than the hash, so reading the result back takes the "stat" path.
    if (!ToXML(metadata->statName.CStr(), stat))
    {
        parent->DeleteChild(stat);
        return false;
    }
    tinyxml2::XMLElement* value = KyXMLUtils::AddChildElement(parent, "value");
    if (value == nullptr)
        return false;
    const bool written = metadata->paramType == kStatParamFloat ? ToXML(modifier.GetFloat(), value)
                                                                : ToXML(modifier.GetInt(), value);
    if (!written)
    {
        parent->DeleteChild(value);
        return false;
    }
    return true;
}

// Follows the same rule as ReadList in KySerialize.cpp. Unknown stats only shorten the list: three
// items with one unknown give two modifiers and true.
bool FromXML(const tinyxml2::XMLElement* element, const char* listName, const char* itemName,
             std::vector<KyStatModifier>& list)
{
    const tinyxml2::XMLElement* listElement = FindChild(element, listName);
    if (listElement == nullptr)
        return true;
    list.clear();
    size_t count = 0;
    for (const tinyxml2::XMLElement* item = listElement->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
        ++count;
    list.reserve(count);
    for (const tinyxml2::XMLElement* item = listElement->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        KyStatModifier modifier;
        if (FromXML(item, modifier))
            list.push_back(modifier);
    }
    return count == 0 || !list.empty();
}
}  // namespace KySerialize
