/*
 * Parses a free-form XML tree into nested tables of typed values and looks values up by the hash
 * of their dotted name. FromXML sorts each element into one of five lists by its shape and text,
 * names it through SetName, recurses for inner elements and sorts the lists at the end. The Find
 * methods share two templates that search one list by halves and then go down the child tables.
 * They depend on that sorting, so code that adds entries must keep the order or call SortAll.
 */
#include "game/components/KyTunableVarTable.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"

namespace
{
template <class T>
void SortByHash(std::vector<T>& entries)
{
    // Entries with equal hashes end up next to each other but in no guaranteed order, because
    // std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const T& a, const T& b) { return a.hash < b.hash; });
}

template <class T>
typename std::vector<T>::const_iterator LowerBound(const std::vector<T>& entries, uint32_t nameHash)
{
    // Gives the first entry whose hash is not below nameHash, which may be the end or a different
    // name, so callers compare the hash before using it.
    return std::lower_bound(entries.begin(), entries.end(), nameHash,
                            [](const T& entry, uint32_t h) { return entry.hash < h; });
}

// One value of a name in a table or, failing that, its subtree.
template <class T, class Out, class Copy>
bool FindOne(const KyTunableVarTable& table, std::vector<T> KyTunableVarTable::*list, uint32_t nameHash, Out& out,
             Copy copy)
{
    // The member pointer selects the same list at every level of the recursion, so one body serves
    // all the value kinds.
    const std::vector<T>& entries = table.*list;
    auto found = LowerBound(entries, nameHash);
    if (found != entries.end() && found->hash == nameHash)
    {
        copy(*found, out);
        return true;
    }
    // A child is asked after the table's own list has missed, so an entry nearer the root hides
    // one of the same name further down. The first child that answers ends the search.
    for (const KyTunableVarTable& child : table.tables)
        if (FindOne(child, list, nameHash, out, copy))
            return true;
    return false;
}

// Every value of a name in the first table of the subtree that holds any.
template <class T, class Out, class Copy>
bool FindAll(const KyTunableVarTable& table, std::vector<T> KyTunableVarTable::*list, uint32_t nameHash,
             std::vector<Out>& out, Copy copy)
{
    const std::vector<T>& entries = table.*list;
    auto found = LowerBound(entries, nameHash);
    if (found != entries.end() && found->hash == nameHash)
    {
        // All entries of the name in this one list are taken, and the search stops at this table:
        // matches deeper down are not added.
        for (const T& entry : entries)
            if (entry.hash == nameHash)
                out.push_back(copy(entry));
        return true;
    }
    for (const KyTunableVarTable& child : table.tables)
        if (FindAll(child, list, nameHash, out, copy))
            return true;
    return false;
}

// The first child element of parent named name (the element itself unless an
// earlier sibling bears its name).
const tinyxml2::XMLElement* FirstChildNamed(const tinyxml2::XMLElement* parent, const char* name)
{
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
        if (std::strcmp(e->Name(), name) == 0)
            return e;
    return nullptr;
}
}  // namespace

bool KyTunableVarTable::FindScalar(uint32_t nameHash, float& out) const
{
    return FindOne(*this, &KyTunableVarTable::scalars, nameHash, out,
                   [](const KyTunableVarScalar& e, float& o) { o = e.value; });
}

bool KyTunableVarTable::FindRange(uint32_t nameHash, KyRandomRange& out) const
{
    return FindOne(*this, &KyTunableVarTable::ranges, nameHash, out,
                   [](const KyTunableVarRange& e, KyRandomRange& o) { o = e.value; });
}

bool KyTunableVarTable::FindString(uint32_t nameHash, KyStringFixed<64>& out) const
{
    return FindOne(*this, &KyTunableVarTable::strings, nameHash, out,
                   [](const KyTunableVarString& e, KyStringFixed<64>& o) { o = e.value; });
}

bool KyTunableVarTable::FindBool(uint32_t nameHash, bool& out) const
{
    return FindOne(*this, &KyTunableVarTable::bools, nameHash, out,
                   [](const KyTunableVarBool& e, bool& o) { o = e.value != 0; });
}

bool KyTunableVarTable::FindStrings(uint32_t nameHash, std::vector<KyStringFixed<64>>& out) const
{
    return FindAll(*this, &KyTunableVarTable::strings, nameHash, out,
                   [](const KyTunableVarString& e) { return e.value; });
}

bool KyTunableVarTable::FindTables(uint32_t nameHash, std::vector<KyTunableVarTable>& out) const
{
    // Each table found is copied with its whole subtree, so the results stay valid when this table
    // changes. The tables inside a match are not searched for further matches.
    return FindAll(*this, &KyTunableVarTable::tables, nameHash, out, [](const KyTunableVarTable& e) { return e; });
}

namespace
{
template <class T>
void SetFullName(const KyTunableVarTable& parent, T& target, const char* elementName)
{
    // Inside the unnamed root, element "a" is simply "a"; inside table "a.b", element "c" becomes
    // "a.b.c".
    if (parent.name.IsEmpty())
        target.name = elementName;
    else
        target.name.Format("%s.%s", parent.name.CStr(), elementName);
    // The hash is taken from the stored full name, so lookups must hash the whole path and not the
    // last part.
    target.hash = KyHash::Compute(target.name.CStr());
}
}  // namespace

void KyTunableVarTable::SetName(KyTunableVarHead& entry, const char* elementName) const
{
    SetFullName(*this, entry, elementName);
}

void KyTunableVarTable::SetName(KyTunableVarTable& table, const char* elementName) const
{
    // A table carries its own hash and name instead of deriving from the entry head, so it needs
    // this second overload.
    SetFullName(*this, table, elementName);
}

void KyTunableVarTable::SortAll()
{
    // Covers this table's own lists without going down; each child table is sorted by its own
    // FromXML call.
    SortByHash(scalars);
    SortByHash(ranges);
    SortByHash(strings);
    SortByHash(bools);
    SortByHash(tables);
}

bool KySerialize::FromXML(const tinyxml2::XMLElement* element, KyTunableVarTable& table)
{
    if (element == nullptr)
        return false;
    for (const tinyxml2::XMLElement* e = element->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
    {
        if (e->FirstChildElement() != nullptr)
        {
            // An element with children is a range when it has both "min" and "max"; with just one
            // of them it becomes a child table holding a scalar such as "delay.min".
            if (e->FirstChildElement("min") != nullptr && e->FirstChildElement("max") != nullptr)
            {
                KyTunableVarRange range;
                table.SetName(range, e->Name());
                const tinyxml2::XMLElement* source = FirstChildNamed(element, e->Name());
                if (source == nullptr)
                {
                    KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", e->Name());
                    return false;
                }
                if (!KySerialize::FromXML(source, range.value))
                    return false;
                table.ranges.push_back(range);
            }
            else
            {
                KyTunableVarTable child;
                // The child must be named before it is read, because the names of everything below
                // it are built from this one.
                table.SetName(child, e->Name());
                // A child's own failure keeps what it read; the parent goes on.
                KySerialize::FromXML(e, child);
                table.tables.push_back(std::move(child));
            }
            continue;
        }
        const char* text = e->GetText();
        // An element with neither text nor children adds no entry, so looking up its name misses.
        if (text == nullptr)
            continue;
        float scalar = 0.0f;
        // Numbers are tried first and a leading number is enough: "12 bars" is stored as the
        // scalar 12.
        if (std::sscanf(text, "%f", &scalar) == 1)
        {
            KyTunableVarScalar entry;
            table.SetName(entry, e->Name());
            entry.value = scalar;
            table.scalars.push_back(entry);
        }
        else if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0)
        {
            KyTunableVarBool entry;
            table.SetName(entry, e->Name());
            entry.value = text[0] == 't' ? 1 : 0;
            table.bools.push_back(entry);
        }
        else
        {
            KyTunableVarString entry;
            table.SetName(entry, e->Name());
            entry.value = text;
            table.strings.push_back(entry);
        }
    }
    // Sorting once after the loop restores the order that the binary searches need.
    table.SortAll();
    return true;
}
