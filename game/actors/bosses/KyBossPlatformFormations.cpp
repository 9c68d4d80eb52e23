/*
 * Reads platform formations and turret sequences out of XML through a set of FromXML overloads
 * that call one another: a formation reads its platforms, a platform its pieces, a sequence list
 * its sequences. The named-list readers count the matching children, size the list to that count,
 * then fill the records in place in a second walk. Optional values go through ReadFormationChild,
 * so a record keeps its default for whatever the XML leaves out.
 */
#include "game/actors/bosses/KyBossPlatformFormations.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KySerialize.h"

namespace
{
// Counts by the same name-filtered walk that the callers then use to fill their lists, which is
// what keeps their running index inside the resized list. The parent must not be null.
size_t CountChildren(const tinyxml2::XMLElement* parent, const char* name)
{
    size_t count = 0;
    for (const tinyxml2::XMLElement* child = parent->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name))
        ++count;
    return count;
}

// An optional child read with its type's reader; the value stays when the
// child is missing or unreadable.
template <class T>
void ReadFormationChild(const tinyxml2::XMLElement* parent, const char* name, T& value)
{
    if (const tinyxml2::XMLElement* child = parent->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}

void ReadPieces(const tinyxml2::XMLElement* platform, std::vector<KyPlatformPieceDef>& pieces)
{
    // The weighted list takes precedence. A lone "piece" child is looked at only while the list is
    // empty, which also covers a "weightedpieces" element that holds no pieces.
    if (const tinyxml2::XMLElement* weighted = platform->FirstChildElement("weightedpieces"))
    {
        pieces.clear();
        pieces.resize(CountChildren(weighted, "piece"));
        size_t kept = 0;
        // The slot index moves on only after a successful read, so a failed one would be
        // overwritten by the next piece and the tail trimmed below.
        for (const tinyxml2::XMLElement* piece = weighted->FirstChildElement("piece"); piece != nullptr;
             piece = piece->NextSiblingElement("piece"))
            if (KySerialize::FromXML(piece, pieces[kept]))
                ++kept;
        pieces.resize(kept);
    }
    if (pieces.empty())
        if (const tinyxml2::XMLElement* single = platform->FirstChildElement("piece"))
        {
            KyPlatformPieceDef piece;
            KySerialize::FromXML(single, piece);
            pieces.push_back(piece);
        }
}
}  // namespace

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyPlatformPieceDef& value)
{
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* size = element->FirstChildElement("size"))
    {
        const char* text = size->GetText();
        static const char* const kSizes[] = {"small", "medium", "large"};
        // GetText returns null for an element without text, so the loop then never runs and the
        // class stays. The array index is the class itself: "medium" matches at i = 1 and stores
        // 1.
        for (int32_t i = 0; text != nullptr && i < 3; ++i)
            if (std::strcmp(text, kSizes[i]) == 0)
                value.sizeClass = i;
    }
    ReadFormationChild(element, "weight", value.weight);
    return true;
}

bool FromXML(const tinyxml2::XMLElement* element, KyTurretSequenceDef& value)
{
    if (element == nullptr)
        return true;
    ReadFormationChild(element, "firerate", value.fireRate);
    value.entries.clear();
    // Walks children of every name rather than one name at a time, so single guns and groups keep
    // their mixed order. Names that match neither, "firerate" among them, are passed over.
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const char* name = child->Name();
        if (std::strcmp(name, "gunid") == 0)
        {
            // The step is added before its text is looked at, so a "gunid" without text still
            // takes a place in the sequence, with an empty id and an empty group.
            KyTurretSequenceEntry& entry = value.entries.emplace_back();
            const char* text = child->GetText();
            entry.gunId = text != nullptr ? text : "";
        }
        else if (std::strcmp(name, "gungroup") == 0)
        {
            KyTurretSequenceEntry& entry = value.entries.emplace_back();
            for (const tinyxml2::XMLElement* gun = child->FirstChildElement("gunid"); gun != nullptr;
                 gun = gun->NextSiblingElement("gunid"))
                if (const char* text = gun->GetText(); text != nullptr && text[0] != '\0')
                    entry.group.emplace_back(text);
        }
    }
    return true;
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* name, std::vector<KyPlatformFormationDef>& list)
{
    if (parent == nullptr)
        return false;
    list.clear();
    // Clearing before the resize makes every record a fresh default one; a resize alone would
    // leave old values where the XML is silent.
    list.resize(CountChildren(parent, name));
    size_t index = 0;
    for (const tinyxml2::XMLElement* item = parent->FirstChildElement(name); item != nullptr;
         item = item->NextSiblingElement(name))
    {
        KyPlatformFormationDef& formation = list[index++];
        if (const tinyxml2::XMLElement* id = item->FirstChildElement("id"))
        {
            KyStringFixed<64> text;
            // The id is hashed only when its text was read; otherwise it stays
            // default-constructed.
            if (KySerialize::FromXML(id, text))
                formation.id = KyHash(text.CStr());
        }
        ReadFormationChild(item, "initialy", formation.initialY);
        ReadFormationChild(item, "endy", formation.endY);
        // The vector's element type selects the platform overload here, not a recursive call.
        FromXML(item, "platform", formation.platforms);
    }
    return true;
}

bool FromXML(const tinyxml2::XMLElement* formation, const char* name, std::vector<KyFloatPlatformDef>& list)
{
    if (formation == nullptr)
        return false;
    list.clear();
    list.resize(CountChildren(formation, name));
    size_t index = 0;
    for (const tinyxml2::XMLElement* item = formation->FirstChildElement(name); item != nullptr;
         item = item->NextSiblingElement(name))
    {
        KyFloatPlatformDef& platform = list[index++];
        if (const tinyxml2::XMLElement* position = item->FirstChildElement("relativepos"))
        {
            ReadFormationChild(position, "x", platform.relativePosition.x);
            ReadFormationChild(position, "y", platform.relativePosition.y);
        }
        ReadPieces(item, platform.pieces);
    }
    return true;
}

bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<KyTurretSequenceDef>& list)
{
    const tinyxml2::XMLElement* element = parent != nullptr ? parent->FirstChildElement(listName) : nullptr;
    // An absent list and an empty one differ: without the element the old list survives and the
    // result is true, while an element with no matching items empties the list and returns false.
    if (element == nullptr)
        return true;
    list.clear();
    list.resize(CountChildren(element, itemName));
    size_t read = 0;
    for (const tinyxml2::XMLElement* item = element->FirstChildElement(itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
        if (FromXML(item, list[read]))
            ++read;
    list.resize(read);
    return read > 0;
}
}  // namespace KySerialize
