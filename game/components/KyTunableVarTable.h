#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}

// One named design value: the hash and full dotted name shared by every kind.
struct KyTunableVarHead
{
    uint32_t hash = 0;
    KyStringFixed<64> name;
};

struct KyTunableVarScalar : KyTunableVarHead
{
    float value = 0.0f;
};

struct KyTunableVarBool : KyTunableVarHead
{
    uint8_t value = 0;
};

struct KyTunableVarString : KyTunableVarHead
{
    KyStringFixed<64> value;
};

struct KyTunableVarRange : KyTunableVarHead
{
    KyRandomRange value;
};

// A table of design values read from a free-form XML tree: every leaf element
// becomes a scalar, bool, string or range entry and every inner element a child
// table. Names are full dotted paths from the root ("a.b.c"), looked up by their
// hash, so lookups ignore the letter case. Each vector stays sorted by hash;
// child tables are owned by value, so copying a table copies its subtree.
class KyTunableVarTable
{
public:
    // The hash of the root table, which has no name.
    static constexpr uint32_t kNoNameHash = 0xFFFFFFFFu;

    uint32_t hash = kNoNameHash;
    KyStringFixed<64> name;
    std::vector<KyTunableVarScalar> scalars;
    std::vector<KyTunableVarString> strings;
    std::vector<KyTunableVarBool> bools;
    std::vector<KyTunableVarRange> ranges;
    std::vector<KyTunableVarTable> tables;

    // One value of the name: this table's own entry first, then the child
    // tables depth first in ascending hash order. Out is untouched on a miss.
    bool FindScalar(uint32_t nameHash, float& out) const;
    bool FindRange(uint32_t nameHash, KyRandomRange& out) const;
    bool FindString(uint32_t nameHash, KyStringFixed<64>& out) const;
    bool FindBool(uint32_t nameHash, bool& out) const;
    // Every value of the name in the first table (this one, else the first
    // child subtree) that holds any; appended to out.
    bool FindStrings(uint32_t nameHash, std::vector<KyStringFixed<64>>& out) const;
    bool FindTables(uint32_t nameHash, std::vector<KyTunableVarTable>& out) const;
    // Name and hash of an entry or table named elementName inside this table.
    void SetName(KyTunableVarHead& entry, const char* elementName) const;
    void SetName(KyTunableVarTable& table, const char* elementName) const;

    // Sorts the five vectors by hash, as reading and adding leave them.
    void SortAll();
};

namespace KySerialize
{
// Reads the children of element into table (see KyTunableVarTable). A range
// whose element or value cannot be read stops the reading: false, with what was
// read so far left unsorted.
bool FromXML(const tinyxml2::XMLElement* element, KyTunableVarTable& table);
}  // namespace KySerialize
