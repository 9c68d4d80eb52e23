#pragma once

#include <utility>
#include <vector>

#include "game/data/KyDesignReadUtils.h"

// The design readers' list staging, apart from the other loops so that the
// readers that build no lists stay free of <vector>.
namespace KyDesignReadUtils
{
// The staging rule of the design lists: every item child is read into a fresh
// record in document order, and only the records that read are kept.
template <typename T, typename Reader>
std::vector<T> ReadEntries(const tinyxml2::XMLElement* list, const char* itemName, Reader read)
{
    std::vector<T> entries;
    entries.reserve(CountChildren(list, itemName));
    ForEachChild(list, itemName, [&](const tinyxml2::XMLElement* item) {
        T entry{};
        if (read(item, entry))
            entries.push_back(std::move(entry));
    });
    return entries;
}
}
