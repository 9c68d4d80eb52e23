#pragma once

#include <cstddef>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "game/data/KySerialize.h"

// Loops shared by the design readers that include tinyxml2 anyway. The list
// staging rule (ReadEntries) is in game/data/KyDesignReadEntries.h.
namespace KyDesignReadUtils
{
inline size_t CountChildren(const tinyxml2::XMLElement* parent, const char* itemName)
{
    size_t count = 0;
    if (parent == nullptr)
        return 0;
    for (const tinyxml2::XMLElement* item = parent->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
        ++count;
    return count;
}

template <typename Fn>
void ForEachChild(const tinyxml2::XMLElement* parent, const char* itemName, Fn fn)
{
    if (parent == nullptr)
        return;
    for (const tinyxml2::XMLElement* item = parent->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
        fn(item);
}

// Component XML that names a library entry: an "id" that reads sets the
// record's id to its hash, and when the library knows that id (find returns
// the entry) the record becomes a copy of it before the overrides are read.
template <typename Record, typename Find>
void ReadLibraryCopy(const tinyxml2::XMLElement* element, Record& record, Find find)
{
    KyStringFixed<64> id;
    if (!KySerialize::ReadChild(element, "id", id))
        return;
    record.id = KyHash::Compute(id.CStr());
    if (const Record* library = find(record.id))
        record = *library;
}

// The display text, pickup sound, graphic and particle of a pickup record;
// each child present replaces its field (one without text empties it).
template <typename Record>
void ReadPickupTexts(const tinyxml2::XMLElement* element, Record& record)
{
    KySerialize::ReadChild(element, "display", record.display);
    KySerialize::ReadChild(element, "pickupsound", record.pickupsound);
    KySerialize::ReadChild(element, "graphic", record.graphic);
    KySerialize::ReadChild(element, "particle", record.particle);
}
}
