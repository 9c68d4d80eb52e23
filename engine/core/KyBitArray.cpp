/*
 * Moves flag words to and from XML children and counts their bits.
 */
#include "engine/core/KyBitArray.h"

#include <bit>
#include <tinyxml2.h>

#include "engine/core/KySerialize.h"

namespace KyBitArrayXml
{
bool Read(const tinyxml2::XMLElement* element, uint32_t* words, int32_t count)
{
    if (element == nullptr)
        return false;
    int32_t index = 0;
    // The index advances even when a child does not read, so an unreadable second child leaves
    // words[1] alone and the third still fills words[2].
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("set"); child != nullptr && index < count;
         child = child->NextSiblingElement("set"), ++index)
    {
        // A word that does not read as a number keeps its value.
        KySerialize::FromXML(child, words[index]);
    }
    return true;
}

bool Write(tinyxml2::XMLElement* element, const uint32_t* words, int32_t count)
{
    if (element == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        // Words written before a failure stay in the element, so false can leave a partial set.
        if (!KySerialize::ToXMLChild(words[i], element, "set"))
            return false;
    }
    return true;
}

int32_t CountBits(const uint32_t* words, int32_t count)
{
    int32_t bits = 0;
    for (int32_t i = 0; i < count; ++i)
        bits += std::popcount(words[i]);
    return bits;
}
}  // namespace KyBitArrayXml
