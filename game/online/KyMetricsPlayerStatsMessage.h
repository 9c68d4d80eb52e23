#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyWeaponRecords.h"

class KyGameUserBase;
namespace KyDamageMessage
{
struct tApplyDamageInfo;
}

// What each player does, reported at once to the subscribers of each report
// (metrics, achievements, performance tracking, tutorial tasks). Reports about
// a player carry its player index (-1 for an entity without a player control
// component; receivers ignore indices outside 0-3). Game thread only.
namespace KyMetricsPlayerStatsMessage
{
struct tPlayerHealthData
{
    float time = 0.0f;  // seconds since the previous report
    float health = 0.0f;
    float maximumHealth = 0.0f;
};

struct tAbilityHealInfo
{
    float healed = 0.0f;     // health actually gained
    float requested = 0.0f;  // the heal amount asked for
};

struct tJuiceValues
{
    float previousTotal = 0.0f;
    float gained = 0.0f;  // rate times time step
    float timeStep = 0.0f;
};

struct tDeathInfo
{
    KyHash attackName;
    uint32_t cause = 0;  // what the killing hit left in the victim's health component
    KyEntityHandle victim;
    KyEntityHandle killer;
    eKyDamageSourceType sourceType = kDamageSourceUnknown;
    KyHash enemyType;  // the name of the dead entity's enemy type
};

struct tNonStandardDeathInfo
{
    int32_t breaker = -1;   // player index of the breaking player
    uint32_t damagers = 0;  // bit i: player index i did damage
    KyHash shieldName;  // counted as the enemy type that was killed
    KyHash attackName;
    eKyDamageSourceType sourceType = kDamageSourceUnknown;
};

// Filled by the mothership shop; the texts stay the sender's.
struct tMothershipPurchaseInfo
{
    KyUuid itemUuid;
    const char* licenceName = "";
    int32_t flag = 0;
    const char* itemName = "";
    int32_t value = 0;
};

// Reports sent only for a set player handle and an existing entity manager.
void ArmorBreak(const KyEntityHandle& player);
void BulletDodged(const KyEntityHandle& player, unsigned int count);
void Dig(const KyEntityHandle& player);
void DigTime(const KyEntityHandle& player, float seconds);
void Dive(const KyEntityHandle& player);
void HeartCollected(const KyEntityHandle& player);
void Jump(const KyEntityHandle& player, bool flag);
void LootCollected(const KyEntityHandle& player);
void MoveAction(const KyEntityHandle& player);
void ObjectiveCompleted(const KyEntityHandle& player);
void PlayerExtracted(const KyEntityHandle& player);
void Revived(const KyEntityHandle& player);
void Roll(const KyEntityHandle& player);
void Torpedo(const KyEntityHandle& player);
void PlayerHealthReported(const KyEntityHandle& player, float time, float health, float maximumHealth);
// The damagers list stays the caller's; the info is copied.
void Death(const KyEntityHandle& player, const tDeathInfo& info, const KyEntityHandle* damagers, int32_t count);

// In addition, only for an entity with a player index.
void BasicShot(const KyEntityHandle& player, bool flag);
void ChargeShot(const KyEntityHandle& player);
void ModifierDamageDefendedTriggered(const KyEntityHandle& player, float amount);
void DamageShielded(const KyEntityHandle& player, float amount);
void DeflectTriggered(const KyEntityHandle& player, float value);

// In addition, only for an amount (the requested heal) above 0.
void ModifierRegenTriggered(const KyEntityHandle& player, float amount);
void RegenMedicGrenadeTriggered(const KyEntityHandle& player, float amount);
void RegenTriggered(const KyEntityHandle& player, float amount);
void LifestealTriggered(const KyEntityHandle& player, float healed, float requested);
void ReplenishLifeTriggered(const KyEntityHandle& player, float healed, float requested);

// Only for a time step above 0 and an entity with a player index.
void JuiceAcquired(const KyEntityHandle& player, float previousTotal, float gained, float timeStep);

// Only when the entity manager exists.
void InformControlStyle(int32_t playerIndex, uint8_t value1, uint8_t value2);
void InformBossSpawned();

// Always sent; the entity manager is created when missing.
void AchievementUnlocked(int32_t playerIndex, const char* name);
void ItemSold(int32_t playerIndex, uint64_t amount);
void MothershipItemPurchased(int32_t playerIndex, const tMothershipPurchaseInfo& purchase);
// A null shield name counts as none.
void NonStandardDeath(int32_t breaker, uint32_t damagers, const KyHash* shieldName, KyHash attackName);
// Sends a copy of the hit carrying the damage taken; the caller's hit is left alone.
void DamageTaken(float damageTaken, const KyDamageMessage::tApplyDamageInfo& hit);
void DuvevRidingOtherDuvevReported(const KyEntityHandle& mount, const KyEntityHandle& rider, float time);
void PlayerDroppedDuringLevel(const KyGameUserBase* user);
void PlayerJoinedDuringLevel(KyGameUserBase* user);
void GuideMenuOpened();
// The AI director's current aggression level; 0 when nobody answers.
float RequestAggressionLevel();
}  // namespace KyMetricsPlayerStatsMessage

namespace KyMetricsPlayerStatsMessageDefs
{
// The result of "PlayerStatsDeath": the victim's damagers, or null.
struct DeathData
{
    const KyEntityHandle* damagers = nullptr;
    int32_t count = 0;
};

struct DuvevRidingOtherDuvevData
{
    KyEntityHandle mount;
    KyEntityHandle rider;
    float time = 0.0f;  // the rider's frame time
};

// Reports of other senders that the metrics manager also takes: values in
// the order (argument, result). "CharacterChangeWeaponMetrics": gun name
// (const char*), player entity; "InformIntelAcquired": amount (float),
// entity; "PlayerStatsRobotDeathHappened", "PlayerStatsFlyerDeathHappened",
// "PlayerStatsPropDeathHappened", "InformAbilityActivated": entity;
// "PlayerStatsCoinsCollected": entity, count (uint32_t);
// "InformEndCurrentObjective": const ObjectiveEndData*.
// "InformEndCurrentObjective": the objective's name and its result (2
// succeeded, 3 failed, others still running).
struct ObjectiveEndData
{
    const char* name = "";
    int32_t result = 0;
};

// Stored per player by the metrics manager when the player control goes away.
struct InformControlStyleData
{
    uint8_t value1 = 0;
    uint8_t value2 = 0;
};
}  // namespace KyMetricsPlayerStatsMessageDefs
