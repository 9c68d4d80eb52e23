#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}

// A 16-byte identifier with its valid flag, as the game's profile keeps it.
struct KyNetId16
{
    uint8_t bytes[16] = {};
    uint8_t valid = 0;
};

// The identifier as 32 lower-case hexadecimal digits in an element's text.
namespace KyNetHexUtils
{
bool ReadId16FromXml(const tinyxml2::XMLElement* element, KyNetId16& out);
bool WriteId16ToXml(const KyNetId16& id, tinyxml2::XMLElement* element);
}
