/*
 * Collects spawn points by lending the caller's list and a running total to a broadcast message.
 * Subscribers fill both through AddSpawn while the send runs, and the total is read straight after
 * it.
 */
#include "game/level/KyPlayerSpawnMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kPlayerSpawnMsgFind = KyHash::Compute("FindPlayerSpawns");
}  // namespace

namespace KyPlayerSpawnMessage
{
uint32_t FindPlayerSpawns(std::vector<tSpawnInfo>& spawns)
{
    spawns.clear();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return 0;
    uint32_t total = 0;
    KyEntityMessage message(kPlayerSpawnMsgFind);
    // Both pointers are good only during the send, as total is a local variable; a responder must
    // not keep them.
    message.SetArgument<std::vector<tSpawnInfo>*>(&spawns);
    message.SetResult<uint32_t*>(&total);
    entities->SendMsgToSubscribers(message);
    return total;
}

void AddSpawn(uint32_t weight, const float (&position)[2], int32_t value, KyEntityMessage& message)
{
    auto* list = message.GetArgument<std::vector<tSpawnInfo>*>();
    if (list == nullptr)
        return;
    // Spawns of weight 1 and 3 make a total of 4.
    if (uint32_t* total = message.GetResult<uint32_t*>())
        *total += weight;
    tSpawnInfo spawn;
    spawn.x = position[0];
    spawn.y = position[1];
    spawn.weight = weight;
    spawn.entryAnimation = value;
    list->push_back(spawn);
}
}  // namespace KyPlayerSpawnMessage
