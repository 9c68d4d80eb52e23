#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"

class KyEntityHandle;
class KyEntityMessage;

namespace KyControlEnemyMessage
{
struct tShootData;
}

// Facing of a vehicle or character.
enum KyFaceDirection : int32_t
{
    kFaceNone = 0,
    kFaceLeft = 1,
    kFaceRight = 2,
};

// The messages between vehicles and the characters that ride or drive them.
// Senders need an entity manager (RequestVehicleCount creates one) and a
// target handle that is not empty; senders that go to a character's mount do
// nothing when it rides nothing.
namespace KyVehicleMessage
{
// Filled by the vehicle for its AI driver; the sender zeroes it first.
struct tAiDrivingInfo
{
    Math::KyVector2 point;
    bool pointSet = false;
    float speed = 0.0f;
    float minShootDistance = 0.0f;
    float flipSideBaseChance = 0.0f;
    float flipSideChanceIncrease = 0.0f;
};

// The entity a character rides. The player character's subsystem installs the
// lookup; without one no character rides anything.
using MountResolver = bool (*)(const KyEntityHandle& character, KyEntityHandle& mount);
void SetMountResolver(MountResolver resolver);

KyEntityMessage MakeSetDrivingState(bool driving);
void ForwardPlayerShoot(const KyEntityHandle& player, const KyControlCharacterMessage::tShootData& shoot);
void ForwardEnemyShoot(const KyEntityHandle& vehicle, const KyEntityHandle& shooter,
                       const KyControlEnemyMessage::tShootData* shoot);
bool QueryAiDrivingInfo(const KyEntityHandle& vehicle, tAiDrivingInfo& info);
// Whether the character rides a vehicle.
bool RequestIsVehicle(const KyEntityHandle& character);
// Whether the entity is a vehicle.
bool RequestIsVehicle(const KyEntityHandle& entity, bool entityItself);
void PostRequestRemove(const KyEntityHandle& character);
void PostRequestSetFacing(const KyEntityHandle& vehicle, KyFaceDirection facing);
// The number of vehicles that subscribe: each adds 1.
int32_t RequestVehicleCount();
// Tells a new driver it starts out driving the vehicle; both handles must be valid.
void SpawnDrivingVehicle(const KyEntityHandle& driver, const KyEntityHandle& vehicle);
}  // namespace KyVehicleMessage
