#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyWeaponRecords.h"
#include "game/online/KyDamageFlags.h"

class KyEntityMessage;

using KyApplyStatusEffectList = std::vector<KyApplyStatusEffect>;

// Every hit of the game, from whatever causes it to the health component of
// the entity that takes it. Senders build the payload on their stack: a
// receiver's pointer is valid only while it handles the message. Senders
// addressed to one entity do nothing (false, zero) without an entity manager
// or when the target handle is empty or does not resolve; the "own" senders
// flag the message as from the receiver's own entity when both handles name
// the same slot. The records sit with the session's messages (hits travel
// between machines); the senders are defined with the health code.
namespace KyDamageMessage
{
// One hit. Owns its list of status effects.
struct tApplyDamageInfo
{
    KyEntityHandle attacker;  // credited with the hit; "OnHitEnemy" goes to it
    KyEntityHandle victim;
    KyHash attackName = KyHash();
    eKyDamageSourceType sourceType = kDamageSourceUnknown;
    KyApplyStatusEffectList statusEffects;
    KyDamageFlags damageFlags;
    Math::KyVector2 direction;
    Math::KyVector2 hitPoint;
    float damage = 0.0f;  // zero or less applies only the status effects
    float lifesteal = 0.0f;
    float replenishLife = 0.0f;
    float extraModifier = 0.0f;
    float bonusAgainstRobots = 0.0f;
    float bonusAgainstProps = 0.0f;
    float knockback = 0.0f;
    bool showDamageNumber = false;
    bool goreAllowed = false;
    bool critical = false;
    bool bypassDamageLimiter = false;  // chunk armour does not reduce this hit
    uint8_t goreTypes = 0;              // gore type bits of the weapon ("goretype")
    KyImpactTint impactTint;            // colour flash of the victim
};

// A hit offered to the victim's own shields and armour ("ApplyShieldDamage",
// "EstimateShieldDamage"): they lower `damage` and may clear the two flags.
struct KyShieldDamageDataStruct
{
    Math::KyVector2 hitPoint;
    Math::KyVector2 hitDirection;
    float damage = 0.0f;
    float armorDamagePercent = 0.0f;
    int32_t sourceType = 0;
    uint8_t showAbsorbed = 1;
    uint8_t reportArmor = 1;
};

// The status effects of a hit that a shield deflected.
struct tApplyStatusForDeflectHit
{
    KyEntityHandle attacker;
    KyEntityHandle victim;
    Math::KyVector2 hitPoint;
    KyHash attackName = KyHash();
    KyApplyStatusEffectList statusEffects;
};

// What a weapon entity that deals damage on its own (a proximity mine) credits
// its hits to.
struct tConfigureAttackInfo
{
    KyEntityHandle owner;
    float lifesteal = 0.0f;
    float replenishLife = 0.0f;
};

// Answer bits of "Damage.InformHurt".
constexpr uint32_t kInformHurtApplied = 0x1;
constexpr uint32_t kInformHurtAlive = 0x2;

// "DamageApplyDamage" to the victim. In order: the victim's health before,
// the hit, the health after; a hit that took effect on something alive
// before or after goes on to the objective manager and, with "OnHitEnemy",
// to a valid attacker. Nothing after a hit the victim does not handle.
void ApplyDamage(const KyEntityHandle& victim, const KyEntityHandle& attacker, KyHash attackName,
                 eKyDamageSourceType sourceType, float damage, const KyApplyStatusEffectList& statusEffects,
                 const KyDamageFlags& damageFlags, const Math::KyVector2& direction, const Math::KyVector2& hitPoint,
                 float knockback, float lifesteal, float replenishLife, float extraModifier,
                 float bonusAgainstRobots, float bonusAgainstProps, bool showDamageNumber, bool goreAllowed,
                 bool critical, bool bypassDamageLimiter);
// The same for a hit built whole by the sender (victim and attacker from it).
void ApplyDamage(const tApplyDamageInfo& info);
// A hit that another machine dealt: only "DamageApplyDamageFromRemotePeer",
// never critical.
void ApplyDamageFromRemotePeer(const KyEntityHandle& victim, const KyEntityHandle& attacker, KyHash attackName,
                               eKyDamageSourceType sourceType, float damage,
                               const KyApplyStatusEffectList& statusEffects, const KyDamageFlags& damageFlags,
                               const Math::KyVector2& direction, const Math::KyVector2& hitPoint, float knockback,
                               float lifesteal, float replenishLife, float extraModifier, float bonusAgainstRobots,
                               float bonusAgainstProps, bool goreAllowed, bool showDamageNumber,
                               bool bypassDamageLimiter);
// Not sent for an empty list.
void ApplyStatusForDeflectHit(const KyEntityHandle& victim, const KyEntityHandle& attacker,
                              const Math::KyVector2& hitPoint, KyHash attackName,
                              const KyApplyStatusEffectList& statusEffects);
void ApplyStatusForDeflectHitFromRemotePeer(const KyEntityHandle& victim, const KyEntityHandle& attacker,
                                            const Math::KyVector2& hitPoint, KyHash attackName,
                                            const KyApplyStatusEffectList& statusEffects);
// Builds "Damage.InformHurt" into the message without sending it.
void MakeInformHurt(KyEntityMessage& message, const tApplyDamageInfo* hit, bool applied, bool alive);
void ConfigureAttackInfo(const KyEntityHandle& target, const KyEntityHandle& owner, float lifesteal,
                         float replenishLife);
// True and both outputs written when answered; outputs untouched otherwise.
bool QueryHealth(const KyEntityHandle& sender, const KyEntityHandle& target, float& health, float& maxHealth);
// The health component's answer to "DamageQueryHealth".
void SetQueryHealthAnswer(KyEntityMessage& message, float health, float maxHealth);
bool QueryInvincibility(const KyEntityHandle& sender, const KyEntityHandle& target);
void SetInvincibility(const KyEntityHandle& sender, const KyEntityHandle& target, float seconds);
void ClearInvincibility(const KyEntityHandle& sender, const KyEntityHandle& target);
void SetNoDamageInitialDrop(const KyEntityHandle& sender, const KyEntityHandle& target, bool value);
void SetNoDamagePromptActive(const KyEntityHandle& sender, const KyEntityHandle& target, bool value);
}  // namespace KyDamageMessage

using KyShieldDamageDataStruct = KyDamageMessage::KyShieldDamageDataStruct;
