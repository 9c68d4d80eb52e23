#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// "UpdateStatsDeath": a death, told to every statistics subscriber; the
// argument points to this record on the sender's stack.
namespace KyUpdateStatsMessage
{
struct tDeathInfo
{
    KyEntityHandle killer;
    const KyEntityHandle* assists = nullptr;
    int32_t assistCount = 0;
    uint32_t damageName = 0;
    int32_t deathKind = 0;
    KyEntityHandle dying;
};

void Death(const KyEntityHandle& killer, const KyEntityHandle* assists, int32_t assistCount, uint32_t damageName,
           int32_t deathKind, const KyEntityHandle& dying);

// "UpdateStatsHealthChange": the health component's report of one change of
// health, to its subscribers (the argument points to this record).
struct tHealthChangeInfo
{
    KyEntityHandle source;
    KyEntityHandle changed;
    float oldHealth = 0.0f;
    float newHealth = 0.0f;
    float maxHealth = 0.0f;
};
// Sent by the health code when health changes.
void HealthChange(const KyEntityHandle& source, const KyEntityHandle& changed, float oldHealth, float newHealth,
                  float maxHealth);

// "UpdateStatsArmorDamage": armour took damage (the argument points to this record).
struct tArmorDamageInfo
{
    KyEntityHandle first;
    KyEntityHandle second;
    float amount = 0.0f;
    bool flag = false;
};
void ArmorDamage(const KyEntityHandle& first, const KyEntityHandle& second, float amount, bool flag);

// Handler side: the payload of each statistics message (null for another message).
const tDeathInfo* ReadDeath(const KyEntityMessage& message);
const tHealthChangeInfo* ReadHealthChange(const KyEntityMessage& message);
const tArmorDamageInfo* ReadArmorDamage(const KyEntityMessage& message);
}  // namespace KyUpdateStatsMessage
