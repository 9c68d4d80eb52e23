#pragma once

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// How an enemy's AI drives its own armory and state machine. Every sender but
// Spawn takes the sender's handle and the target's; both naming the same slot
// marks the message as from the receiving entity. A target with index 0, or a
// call before the entity manager exists, yields the default without sending.
namespace KyControlEnemyMessage
{
struct tShootData
{
    tShootData() = default;
    // A null gun name gives the empty name (the armory's current gun).
    tShootData(const char* gunName_, float aimAngle_, bool hold_)
        : gunName(gunName_ != nullptr ? gunName_ : ""), aimAngle(aimAngle_), hold(hold_)
    {
    }

    KyStringFixed<64> gunName;  // empty: the armory's current gun
    float aimAngle = 0.0f;      // degrees
    bool hold = false;          // the gun's held or charged form where it has one
};

struct tSpawnData
{
    KyStringFixed<64> spawnName;
};

struct tMoveData
{
    Math::KyVector2 position;
};

// The payload readers, for the handlers of "EnemyControlMoveTo" (sent by
// pointer), "EnemyControlShoot" and "EnemyControlSpawn" (sent by value): a copy
// of the record, or the default record when the message carries another type.
tMoveData GetMoveData(const KyEntityMessage& message);
tShootData GetShootData(const KyEntityMessage& message);
tSpawnData GetSpawnData(const KyEntityMessage& message);

// The entity the target (a sniper) has chosen to shoot; null unless handled.
KyEntityHandle RequestShootTargetEntity(const KyEntityHandle& sender, const KyEntityHandle& target);
void CheckMelee(const KyEntityHandle& sender, const KyEntityHandle& target);
void EndBeamShoot(const KyEntityHandle& sender, const KyEntityHandle& target);
bool MoveTo(const KyEntityHandle& sender, const KyEntityHandle& target, const Math::KyVector2& position);
void Shoot(const KyEntityHandle& sender, const KyEntityHandle& target, float aimAngle, const char* gunName,
           bool hold);
// Posted: the armory sees its own copy of the shot at the end of the frame.
void PostShoot(const KyEntityHandle& sender, const KyEntityHandle& target, float aimAngle, const char* gunName,
               bool hold);
bool Spawn(const KyEntityHandle& target, const char* spawnName);
bool StartShoot(const KyEntityHandle& sender, const KyEntityHandle& target);
void TrackHeld(const KyEntityHandle& sender, const KyEntityHandle& target, const char* gunName);
}  // namespace KyControlEnemyMessage
