#pragma once

#include <cstring>

// The XML type names of the enemies' AI components ("brains"), in the order
// of their one-byte network ids (1 for the first). An enemy category names
// the brain its enemies get; a character template may carry its brain itself.
namespace KyAiBrainNames
{
inline constexpr const char* kNames[] = {
    "fbiai",          "fbihackerai",   "turretai",       "fbijetpackai", "fbisniperai",     "fbivanai",
    "fbiskyvanai",    "fbishieldguyai", "flybotai",      "keybotai",     "fbibulldogzerai", "frogbotai",
    "hunterai",       "inchwormai",    "installballai",  "waspai",       "miniwaspai",      "bustletronai",
    "juicemanai",     "mothershipmainai", "storyai",     "mothershipprobeai", "alienai"};

// The brains that only a character template carries, never an enemy
// category: they travel with their template and need no network id.
inline constexpr const char* kTemplateOnlyNames[] = {"digestorai", "spiderbotai", "droneai", "kidai",
                                                     "kidwhispersai"};

// Whether the component type name is one of the brains (with or without a
// network id): a template that carries one gets no second from its category.
inline bool IsBrain(const char* typeName)
{
    if (typeName == nullptr)
        return false;
    for (const char* name : kNames)
        if (std::strcmp(name, typeName) == 0)
            return true;
    for (const char* name : kTemplateOnlyNames)
        if (std::strcmp(name, typeName) == 0)
            return true;
    return false;
}
}  // namespace KyAiBrainNames
