#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyComponentBase;
class KyEntityMessage;

// The messages that ask a character's armory (guns, grenade, melee) to shoot,
// stop, switch grenades, report its guns and run melee attacks, and the
// payload functions with which the armory reads them and answers. Unless
// stated, a sender takes the sender's handle and the target's (both naming the
// same slot marks the message as from the receiving entity) and does nothing
// (answering its default) when the target's index is 0 or there is no entity
// manager. Make functions fill a message that the calling component delivers
// to its own entity.
namespace KyArmoryMessage
{
struct tMeleeSweepAttackInfo
{
    const char* attackName = nullptr;  // never null in a sent message
    Math::KyVector2 start;
    Math::KyVector2 end;
    float extraDamage = 0.0f;
    bool blockTest = false;
    // 0: not hit again until the sweeps end; > 0: not again for this many seconds.
    float expiry = 0.0f;
};

// Credits the hits to another entity when its index is not 0; the low 16 bits
// of a non-zero attack flag then replace the armory's attack flag word.
struct tMeleeSweepAttackProxyInfo
{
    KyEntityHandle attacker;
    int32_t attackFlag = 0;
};

struct tMeleeDirectAttackInfo
{
    KyEntityHandle victim;
    uint32_t attackName = 0;  // hash of the melee attack's name
    float extraDamage = 0.0f;
};

struct tQueryMuzzleInfo
{
    uint32_t gunName = 0;  // hash of the gun's name
    int32_t muzzleIndex = 0;
};

constexpr uint32_t kInvalidGunNameHash = 0xFFFFFFFFu;

KyEntityMessage& MakeChangeGrenade(KyEntityMessage& message, const KyStringFixed<64>* grenadeName);
void ChangeGrenade(const KyEntityHandle& target, const KyStringFixed<64>* grenadeName);
KyEntityMessage& MakeQueryAttackFlag(KyEntityMessage& message);
KyEntityMessage& MakeQueryRecoverHealthModifiers(KyEntityMessage& message);
// The two answers create the entity manager when it is missing.
bool CanRequestShoot(const KyEntityHandle& sender, const KyEntityHandle& target);
float GetAiFireDistance(const KyEntityHandle& sender, const KyEntityHandle& target);
float GetMaxFireCooldown(const KyEntityHandle& sender, const KyEntityHandle& target);
// Posted while the world ticks, sent at once otherwise; valid targets only.
void CancelShoot(const KyEntityHandle& target);
void EndMeleeSweepAttack(const KyEntityHandle& sender, const KyEntityHandle& target);
void EndExpirationMeleeSweepAttack(const KyEntityHandle& sender, const KyEntityHandle& target);
// Ends the expiring sweeps for an expiry above 0, the others otherwise.
void EndMeleeSweepAttack(const KyEntityHandle& sender, const KyEntityHandle& target, float expiry);
bool QueryMuzzlePosition(const KyEntityHandle& target, uint32_t gunNameHash, int32_t muzzleIndex,
                         Math::KyVector2* position);
void PostGenerateDirectMeleeAttack(const KyEntityHandle& target, const KyEntityHandle& victim,
                                   uint32_t attackNameHash, float extraDamage);
void RequestMeleeSweepAttack(const KyEntityHandle& target, const char* attackName, const Math::KyVector2& start,
                             const Math::KyVector2& end, float extraDamage, bool blockTest, float expiry);
void RequestMeleeSweepAttack(const KyEntityHandle& target, const char* attackName, const Math::KyVector2& start,
                             const Math::KyVector2& end, float extraDamage, bool blockTest, float expiry,
                             const KyEntityHandle& proxyAttacker, int32_t attackFlag);

// Weapon state queries; sent at once, creating the entity manager when it is
// missing. The component's owner being the target marks the message as its own.
void RequestStopBurstFire(const KyComponentBase* component, const KyEntityHandle& target);
bool IsCooldownReady(const KyComponentBase* component, const KyEntityHandle& target,
                     const KyStringFixed<64>& weaponName);
bool IsFiringComplete(const KyComponentBase* component, const KyEntityHandle& target);
bool IsFiringComplete(const KyComponentBase* component, const KyEntityHandle& target,
                      const KyStringFixed<64>& weaponName);

// Payloads.
uint16_t GetAttackFlag(const KyEntityMessage& message);
uint16_t GetAttackCollisionCategory(const KyEntityMessage& message);
void SetAttackFlagAnswer(uint16_t flag, uint16_t category, KyEntityMessage& message);
std::pair<float, float> GetRecoverHealthModifiers(const KyEntityMessage& message);
KyStringFixed<64> GetChangeGrenadeName(const KyEntityMessage& message);
tMeleeDirectAttackInfo GetMeleeDirectAttackInfo(const KyEntityMessage& message);
tMeleeSweepAttackInfo* GetMeleeSweepAttackInfo(const KyEntityMessage& message);
tMeleeSweepAttackProxyInfo* GetMeleeSweepAttackProxyInfo(const KyEntityMessage& message);
tQueryMuzzleInfo* GetQueryMuzzleInfo(const KyEntityMessage& message);
void SetMuzzlePositionAnswer(const Math::KyVector2& position, KyEntityMessage& message);
// "ArmoryQueryWeaponId": the damage source kind (an eKyDamageSourceType of the
// game) whose weapon id is asked for, held as a 32-bit integer.
int32_t GetWeaponSourceType(const KyEntityMessage& message);
// Copies the id into the name the result points to, unless that is null or the id itself.
void SetWeaponIdAnswer(const KyStringFixed<64>& weaponId, KyEntityMessage& message);
}  // namespace KyArmoryMessage
