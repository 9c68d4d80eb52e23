/*
 * Turns message names and stat names into 32-bit ids while compiling, so the armory's code can
 * tell one from another by comparing integers. The text inside each Compute call is what counts:
 * sender and reader meet when both hash the same characters, and the compiler cannot notice when
 * they differ. Being constexpr at namespace scope, the constants have internal linkage, so each
 * including source gets its own without a clash at link time. Beside them stand two functions for
 * a grenade record, one filling it from an id and returning a bool, the other emptying it.
 */
#pragma once

// What the armory's sources share: the ids of the messages it answers and
// sends, the stat names of the modifiers it reads, the grenade record's loan
// of list room, and the headers they read, taken in here once rather than by
// each source. Included only by KyArmoryComponent*.cpp.
#include "game/actors/KyArmoryComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/media/KySoundTypes.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KySerialize.h"
#include "game/actors/KyArmory_local.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KySoundMessage.h"

namespace KyArmoryLocal
{
// A 32-bit hash can give two names the same value, and nothing here compares the ids. Check a new
// name against the ids it is tested beside: in a chain of ifs a clash sends the message to the
// first match, while a switch with both as cases fails to compile.
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kShoot = KyHash::Compute("CharacterControlShoot");
// The constant's name is often shorter than the string. To find who else uses a message, search
// for the hashed text, here "CharacterControlReload", as well as for the constant.
constexpr uint32_t kReload = KyHash::Compute("CharacterControlReload");
constexpr uint32_t kGenerateRand = KyHash::Compute("ArmoryGenerateRand");
constexpr uint32_t kInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kCancelShoot = KyHash::Compute("Armory.CancelShoot");
constexpr uint32_t kChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kReceiveShootState = KyHash::Compute("ArmoryReceiveRemoteUpdateShootState");
constexpr uint32_t kApplyStat = KyHash::Compute("ApplyStatModifier");
// Shares its opening words with kApplyStat, but a hash keeps no trace of a common prefix. Code
// meant for both messages has to name both ids.
constexpr uint32_t kApplyStatNotTracked = KyHash::Compute("ApplyStatModifierNotTracked");
constexpr uint32_t kSetNoShoot = KyHash::Compute("Armory.SetNoShoot");
constexpr uint32_t kQueryDeflectChance = KyHash::Compute("QueryDeflectChance");
constexpr uint32_t kQueryDeflectProjectile = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kClearDeflector = KyHash::Compute("Armory.ClearDeflector");
constexpr uint32_t kRefreshDeflector = KyHash::Compute("RefreshDeflector");
constexpr uint32_t kWeaponDataChanged = KyHash::Compute("Armory.InformWeaponDataChanged");
constexpr uint32_t kInvokeBuff = KyHash::Compute("Player.InvokeBuff");
constexpr uint32_t kQueryAttackFlag = KyHash::Compute("ArmoryQueryAttackFlag");
constexpr uint32_t kSetAttackFlag = KyHash::Compute("ArmorySetAttackFlag");
constexpr uint32_t kCanRequestShoot = KyHash::Compute("CanRequestShoot");
constexpr uint32_t kApplySlowSpeed = KyHash::Compute("ApplySlowSpeed");
constexpr uint32_t kRequestAmmoInfo = KyHash::Compute("RequestAmmoInfoToHud");
constexpr uint32_t kStopBurstFire = KyHash::Compute("RequestStopBurstFire");
constexpr uint32_t kGetCurrentWeaponId = KyHash::Compute("Armory.GetCurrentWeaponId");
constexpr uint32_t kQueryKickback = KyHash::Compute("QueryDownShootKickback");
constexpr uint32_t kEndGunArmHold = KyHash::Compute("EndGunArmHold");
constexpr uint32_t kActivateGunArm = KyHash::Compute("ActivateGunArm");
constexpr uint32_t kSetHidden = KyHash::Compute("EquipmentDisplay.SetHidden");
constexpr uint32_t kForceMove = KyHash::Compute("Collison.SetCharMotionForceMove");
constexpr uint32_t kEnemyShoot = KyHash::Compute("EnemyControlShoot");
constexpr uint32_t kGrenade = KyHash::Compute("CharacterControlGrenade");
constexpr uint32_t kGenerateGrenadeAttack = KyHash::Compute("ArmoryGenerateGrenadeAttack");
constexpr uint32_t kReportEnd = KyHash::Compute("ReportProjectileEnd");
constexpr uint32_t kChangeGrenade = KyHash::Compute("Armory.ChangeGrenade");
// A plain signed number, not a hash, so it has no place in a comparison with the message ids
// around it.
constexpr int32_t kGrenadeReportCategory = 64;
// Multiply degrees by this before std::sin or std::cos, which take radians: 90 x kDegToRad is
// about 1.5708.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// A single bit, so test it with & and not with ==, which fails once another bit is set beside it:
// 0x05 & 0x04 gives 4, though 0x05 == 0x04 is false.
constexpr uint8_t kMessageFromOwnComponent = 0x04;

// Stat names of the modifiers the armory reads.
constexpr uint32_t kStatStatusChance = KyHash::Compute("deltastatuschance");
// Stat ids and message ids are both uint32_t, so the compiler accepts one where the other is
// meant. The kStat prefix is what tells them apart.
constexpr uint32_t kStatDamage = KyHash::Compute("deltadamage");
constexpr uint32_t kStatChargeDamage = KyHash::Compute("deltachargedamage");
constexpr uint32_t kStatGrenadeDamage = KyHash::Compute("deltagrenadedamage");
constexpr uint32_t kStatRange = KyHash::Compute("deltarange");
constexpr uint32_t kStatGrenadeArea = KyHash::Compute("deltagrenadearea");
constexpr uint32_t kStatVelocity = KyHash::Compute("deltabulletvelocity");
constexpr uint32_t kStatCritical = KyHash::Compute("deltacriticalchance");
constexpr uint32_t kStatShotsPerSecond = KyHash::Compute("deltashotspersecond");
constexpr uint32_t kStatPiercing = KyHash::Compute("deltapiercing");
constexpr uint32_t kStatAccuracy = KyHash::Compute("deltaaccuracy");
constexpr uint32_t kStatAim = KyHash::Compute("deltaaim");
constexpr uint32_t kStatCapacity = KyHash::Compute("deltacapacity");
constexpr uint32_t kStatDouble = KyHash::Compute("deltadoublebulletchance");
constexpr uint32_t kStatTriple = KyHash::Compute("deltatriplebulletchance");
constexpr uint32_t kStatReload = KyHash::Compute("deltareloadspeed");
constexpr uint32_t kStatRobot = KyHash::Compute("deltabonusrobotdamage");
// From here the strings follow no single pattern: some begin with "delta", some do not. A name
// written from habit, such as "deltalifesteal", would compile and miss this stat.
constexpr uint32_t kStatLifeSteal = KyHash::Compute("lifesteal");
constexpr uint32_t kStatReplenish = KyHash::Compute("replenishlife");
constexpr uint32_t kStatDeflectNegation = KyHash::Compute("deflectnegation");
constexpr uint32_t kStatDeflectChance = KyHash::Compute("deltadeflectchance");
constexpr uint32_t kStatBasicDeflect = KyHash::Compute("deltabasicshotdeflectchance");
constexpr uint32_t kStatDeflector = KyHash::Compute("enabledeflector");
constexpr uint32_t kStatCritPerHit = KyHash::Compute("criticalchanceperhit");
constexpr uint32_t kStatCoinPickup = KyHash::Compute("coinpickupdeltadmg");

// Agents arm as they come: the grenade's record lists take their room from
// the spares the guns share, through a copy of the thread's that keeps its own.
bool LoadGrenade(KyHash id, KyGrenadeData& grenade);

// Empties the record, its lists' room back to the spares.
void ClearGrenade(KyGrenadeData& grenade);
}  // namespace KyArmoryLocal

namespace ArmL = KyArmoryLocal;
