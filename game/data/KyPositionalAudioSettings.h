#pragma once

namespace tinyxml2
{
class XMLElement;
}

// How a sound's volume and pan follow its distance from the listener. The
// global settings hold the game's defaults; sound emitters read and write
// their own copies.
struct KyPositionalAudioSettings
{
    float m_minVolume = 0.0f;
    float m_maxVolume = 1.0f;
    float m_attenuationStart = 12.0f;
    float m_attenuationEnd = 25.0f;
    float m_panStart = 8.0f;
    float m_panEnd = 18.0f;

    KyPositionalAudioSettings() = default;

    // Reads each child that is present; false for a null element.
    bool FromXML(const tinyxml2::XMLElement* element);
    // Writes one child per field that differs from the reference, in field
    // order; a record equal to its reference writes nothing.
    bool ToXML(const KyPositionalAudioSettings& reference, tinyxml2::XMLElement* parent) const;
};
