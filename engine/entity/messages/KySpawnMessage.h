#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// Where enemies and power-ups may appear, spawn requests to the AI director,
// drop events for the entity creators and the lightning rods' replicated
// state. The power-ups handed from dispensers to characters carry the game's
// power-up definition and travel with KyPowerupMessageDefs in the game layer.
//
// Senders to a target do nothing (false, nothing) when the target handle is
// empty or there is no entity manager. FindEnemySpawns, RequestSpawnEnemy and
// TriggerDropEvent create the entity manager when it is missing.
namespace KyFindEnemySpawnsMessage
{
// Room reserved for answers before the search goes out.
constexpr size_t kReservedResults = 16;
// Movement values up to this magnitude favour nearer spawn points.
constexpr float kMovementThreshold = 4.5f;

struct tFoundSpawn
{
    Math::KyVector2 position;
    int32_t kind = 0;
    int32_t entityValue = 0;
    KyStringFixed<64> name;
    int32_t reserved = 0;
    float weight = 0.0f;
};

// First value of "FindEnemySpawns"; the second is the float movement value.
struct tFindEnemySpawnsInfo
{
    // Each search takes its lists from the thread's spares and hands them back.
    tFindEnemySpawnsInfo(const Math::KyVector2& searchCentre, float searchRadius);
    ~tFindEnemySpawnsInfo();
    tFindEnemySpawnsInfo(const tFindEnemySpawnsInfo&) = delete;
    tFindEnemySpawnsInfo& operator=(const tFindEnemySpawnsInfo&) = delete;

    Math::KyVector2 centre;
    float radius = 0.0f;
    Math::KyVector2 avoidPoint;
    bool flag = false;  // read by nobody
    std::vector<KyEntityHandle> referenceEntities;
    std::vector<tFoundSpawn> results;
};

void Send(tFindEnemySpawnsInfo& info, float movement);

// The weight a spawn point at the position gives itself; negative when it lies
// beyond the search radius and must not answer. referenceXs are the horizontal
// positions of those of the search's reference entities that still exist.
float ComputeSpawnWeight(const tFindEnemySpawnsInfo& info, float movement, const Math::KyVector2& position,
                         const float* referenceXs, size_t referenceCount);
// A spawn point's answer: appends itself with its weight when it lies within
// the radius. False when it does not answer (out of range, not this message).
bool AddEnemySpawn(KyEntityMessage& message, const Math::KyVector2& position, int32_t kind, int32_t entityValue,
                   const char* name);
}  // namespace KyFindEnemySpawnsMessage

namespace KyRequestSpawnEnemyMessageDefs
{
struct MessageData
{
    KyStringFixed<64> categoryName;
    int32_t count = 0;
    KyStringFixed<64> secondName;
    bool respectCategoryLimit = false;
    bool hostOnly = false;
    Math::KyVector2 position;
    uint32_t options = 0;
    KyEntityHandle spawnedEnemy;
};

// The spawned enemy, or the null handle when nobody spawned one.
KyEntityHandle Send(const char* categoryName, int32_t count, bool respectCategoryLimit, bool hostOnly,
                    const Math::KyVector2& position, uint32_t options, const char* secondName);
void SetSpawnedEnemy(const KyEntityHandle& enemy, KyEntityMessage& message);
// The director refuses a request that was sent while the world ticked, with
// an error: spawning inside another entity's tick is not safe.
bool RefuseInWorldTick(const KyEntityMessage& message);

const char* GetCategoryName(const KyEntityMessage& message);
const char* GetSecondName(const KyEntityMessage& message);
int32_t GetCount(const KyEntityMessage& message);
bool GetRespectCategoryLimit(const KyEntityMessage& message);
bool GetHostOnly(const KyEntityMessage& message);
Math::KyVector2 GetPosition(const KyEntityMessage& message);
uint32_t GetOptions(const KyEntityMessage& message);
}  // namespace KyRequestSpawnEnemyMessageDefs

namespace KyPowerupSpawnMessage
{
struct tSpawnInfo
{
    Math::KyVector2 position;
    uint32_t weight = 0;
};

// Empties the list, asks every power-up spawn point and returns the sum of
// the weights of those that answered.
uint32_t FindPowerupSpawns(std::vector<tSpawnInfo>& spawns);
void AddPowerupSpawn(KyEntityMessage& message, const Math::KyVector2& position, uint32_t weight);
}  // namespace KyPowerupSpawnMessage

namespace KyTriggerDropEventMessageDefs
{
struct TriggerDropEventData
{
    KyEntityHandle source;
    int32_t dropType = -1;
    float amountFactor = 1.0f;
    bool honourPickupSuppression = false;
};

void Send(const KyEntityHandle& source, int32_t dropType, float amountFactor, bool honourPickupSuppression);
}  // namespace KyTriggerDropEventMessageDefs

namespace KyInformLightningRodStateMessage
{
enum eRodState : int32_t
{
    kRodOff = 0,
    kRodActive = 1,
    kRodStrike = 2,
};

struct tInformInfo
{
    KyEntityHandle target;
    KyHash rodId;
    int32_t state = kRodOff;
};

void Send(const KyEntityHandle& target, KyHash rodId, int32_t state);
}  // namespace KyInformLightningRodStateMessage
