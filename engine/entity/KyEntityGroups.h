#pragma once

#include <cstdint>

class KyEntityMgr;

// The network id ranges ("entity groups") that the game declares at start-up,
// before any entity exists: which kind of entity takes its id from where.
namespace KyEntityGroups
{
struct NetworkIdRange
{
    const char* m_name;
    int32_t m_first;
    int32_t m_last;
};

inline constexpr NetworkIdRange kNetworkIdRanges[] = {
    {"LevelEntities", 1, 4990},                // entities built from the level's chunks
    {"LevelGlobalEntities", 4991, 5000},       // the level's HUD and utility entities
    {"DynamicEntities", 5001, 10000},          // created during play and replicated
    {"InitialPlayerEntities", 10001, 10010},   // players created when a mission starts
    {"LocalCreateRemovePlayers", 10011, 10020},  // players of the level's create and run states
    {"LocalCreateRemoveEntities", 10021, 10030},  // other entities of those states
};

// Declares every range above with the entity manager.
void DeclareNetworkIdRanges(KyEntityMgr* manager);
}  // namespace KyEntityGroups
