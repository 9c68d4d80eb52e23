/*
 * Builds one sound entry from a named child of an XML node. The sound name alone decides success;
 * the numbers are read only after it was accepted, through one shared helper, so an entry without
 * them keeps its defaults.
 */
#include "game/components/KyTimedSoundEntry.h"

#include <tinyxml2.h>

#include <cstdio>

#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"

namespace KyTimedSoundLocal
{
// Scans the element's text with the format; the value is left alone when the
// element is missing, empty or does not convert.
template <class T>
void ScanChild(const tinyxml2::XMLElement* parent, const char* name, const char* format, T& value)
{
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    const char* text = child != nullptr ? child->GetText() : nullptr;
    if (text == nullptr)
        return;
    // The format must match T (%g for float, %u for uint32_t), since sscanf cannot check it. A
    // leading number is enough: "0.5 s" gives 0.5.
    T scanned{};
    if (std::sscanf(text, format, &scanned) == 1)
        value = scanned;
}
}  // namespace KyTimedSoundLocal

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* node, const char* name, KyTimedSoundEntry& entry)
{
    if (node == nullptr || name == nullptr)
        return false;
    const tinyxml2::XMLElement* element = node->FirstChildElement(name);
    if (element == nullptr)
        return false;
    const tinyxml2::XMLElement* sound = element->FirstChildElement("sound");
    if (sound == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "sound");
        return false;
    }
    const char* text = sound->GetText();
    // The name is stored before it is tested, so an empty "sound" returns false with entry.sound
    // already emptied and the numbers untouched.
    entry.sound = text != nullptr ? text : "";
    if (entry.sound.IsEmpty())
        return false;
    KyTimedSoundLocal::ScanChild(element, "time", "%g", entry.time);
    KyTimedSoundLocal::ScanChild(element, "chance", "%g", entry.chance);
    KyTimedSoundLocal::ScanChild(element, "priority", "%u", entry.priority);
    return true;
}
}  // namespace KySerialize
