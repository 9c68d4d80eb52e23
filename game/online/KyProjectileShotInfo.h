#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

// The shot description every shooter fills and KyProjectileUtil turns into a
// projectile entity; kept apart from KyProjectileUtil.h so that code that only
// passes shots on (the replication, its forwarders) stays light.
namespace KyProjectileUtil
{
// Bits of tShotInfo::shotFlags.
constexpr uint8_t kShotCritical = 0x01;
constexpr uint8_t kShotCharged = 0x02;
constexpr uint8_t kShotCopyPalettes = 0x04;
constexpr uint8_t kShotBullet = 0x08;
constexpr uint8_t kShotAreaInactiveShapes = 0x10;
constexpr uint8_t kShotRelativePosition = 0x20;
constexpr uint8_t kShotAreaAffectsAttacker = 0x40;
constexpr uint8_t kShotPlaySound = 0x80;

// The pierce loss a shot carries when it pierces nothing.
constexpr float kDefaultPierceLoss = 0.6f;
// The lifetime of a shot whose definition gives neither a life nor a range.
constexpr float kFallbackLifetime = 4.0f;

// One shot, built on the shooter's stack and passed by pointer.
struct tShotInfo
{
    Math::KyVector2 position;
    Math::KyVector2 velocity;
    Math::KyVector2 direction;
    Math::KyVector2 facingScale{1.0f, 1.0f};
    KyEntityHandle reporter;
    KyEntityHandle owner;
    uint32_t weaponId = 0;
    uint16_t attackCategory = 0;
    uint8_t shotKind = 0;  // 1 basic, 2 charged gun shot, 3 grenade
    uint8_t reportId = 0;
    uint8_t shotFlags = 0;
    uint8_t assetFramePick = 0;
    uint8_t impactAssetPick = 0;
    uint8_t impactFloorAssetPick = 0;
    uint8_t deflectAssetPick = 0;
    uint8_t motionPhasePicks = 0;
    uint8_t impactWallDecalPick = 0;
    uint8_t impactFloorDecalPick = 0;
    uint8_t headingFlags = 0;
    uint8_t ricochetAnglePick = 0;
    float lifetime = 0.0f;
    float damage = 0.0f;
    float altHitDamage = 0.0f;
    float detonateDamage = 0.0f;
    float spin = 0.0f;
    float reflectDamageScale = 0.0f;
    float accelAngle = 0.0f;
    float accel = 0.0f;
    float accelTime = 0.0f;
    float accelDelay = 0.0f;
    // The key the replication registered for a homing shot, so that its copies
    // on the other machines take the same network id (0: none).
    uint32_t spawnKey = 0;
    float statusPowerPercent = 0.0f;
    float radius = 0.0f;
    float pierceLoss = 0.0f;
    float lifeSteal = 0.0f;
    float replenishLife = 0.0f;
    float armorDamagePercent = 0.0f;
    float roboticBonusPercent = 0.0f;
    int32_t pierceCount = 0;
    float gravityScale = -1.0f;
    float deflectNegationBonus = 0.0f;
};
}  // namespace KyProjectileUtil
