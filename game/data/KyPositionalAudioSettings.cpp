/*
 * Reads and writes the positional audio values through one table of child names and member
 * pointers, so both directions use the same names and a new member needs only one more row.
 */
#include "game/data/KyPositionalAudioSettings.h"

#include <tinyxml2.h>

#include "game/data/KySerialize.h"
#include "engine/core/KyXMLUtils.h"

namespace
{
struct Field
{
    const char* name;
    float KyPositionalAudioSettings::*member;
};

const Field kFields[] = {
    {"minvolume", &KyPositionalAudioSettings::m_minVolume},
    {"maxvolume", &KyPositionalAudioSettings::m_maxVolume},
    {"attenuationstart", &KyPositionalAudioSettings::m_attenuationStart},
    {"attenuationend", &KyPositionalAudioSettings::m_attenuationEnd},
    {"panstart", &KyPositionalAudioSettings::m_panStart},
    {"panend", &KyPositionalAudioSettings::m_panEnd},
};
}  // namespace

bool KyPositionalAudioSettings::FromXML(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    // An absent child leaves its member untouched, so a record written against a reference must be
    // read into a copy of that reference.
    for (const Field& field : kFields)
        KySerialize::ReadChild(element, field.name, this->*field.member);
    return true;
}

bool KyPositionalAudioSettings::ToXML(const KyPositionalAudioSettings& reference, tinyxml2::XMLElement* parent) const
{
    if (parent == nullptr)
        return false;
    for (const Field& field : kFields)
    {
        const float value = this->*field.member;
        // The comparison is exact: with m_panEnd 20 against 18 and the rest equal, only "panend"
        // is written.
        if (value == reference.*field.member)
            continue;
        tinyxml2::XMLElement* child = KyXMLUtils::AddChildElement(parent, field.name);
        if (child == nullptr)
            return false;
        if (!KySerialize::ToXML(value, child))
        {
            // Takes back the child that got no value; children written earlier stay.
            parent->DeleteChild(child);
            return false;
        }
    }
    return true;
}
