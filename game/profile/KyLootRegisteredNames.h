#pragma once

#include <cstdint>

// The names the loot-and-pickup sources and the profile utilities compare
// messages, properties, modifier ids and input actions by, hashed once at
// program start into globals of their own, grouped by the source they
// belong to in registration order. A name registered twice in a group has
// two globals with the same hash.
namespace KyLootRegisteredNames
{
struct tGroup
{
    const char* source;       // the class whose source registers the names
    const char* parent;       // the parent of its type record, or null
    const char* const* names;
    const uint32_t* hashes;   // one global per name, filled at start-up
    int32_t count;
};

int32_t GetGroupCount();
const tGroup& GetGroup(int32_t index);
// The group of that source, or null.
const tGroup* FindGroup(const char* source);
}  // namespace KyLootRegisteredNames
