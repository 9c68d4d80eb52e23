#pragma once

#include <cstdint>
#include <vector>

class KyEntityMessage;

// The query by which level code collects the level's player spawn points:
// "FindPlayerSpawns" goes to its subscribers with a list, and every spawn
// component of category "player" adds itself with AddSpawn.
namespace KyPlayerSpawnMessage
{
struct tSpawnInfo
{
    float x = 0.0f;
    float y = 0.0f;
    uint32_t weight = 1;          // the component's weight plus one
    int32_t entryAnimation = 5;   // the spawn's own value; 5: "none"
};

// Sends "FindPlayerSpawns" to its subscribers with the emptied list; answers
// the sum of the weights they added (0 without an entity manager).
uint32_t FindPlayerSpawns(std::vector<tSpawnInfo>& spawns);
// The responding side: when the message carries a list, appends the spawn to
// it and adds its weight to the message's answer.
void AddSpawn(uint32_t weight, const float (&position)[2], int32_t value, KyEntityMessage& message);
}  // namespace KyPlayerSpawnMessage
