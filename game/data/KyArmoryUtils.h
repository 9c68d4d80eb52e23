#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "game/data/KyArmoryLookups.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyWeaponRecords.h"

struct KyGunData;
struct KyMeleeData;
struct KyGrenadeData;
struct KyShotStyleData;
struct KyProjectileData;
class KyStatusEffectLibrary;

// The modifier bonuses of an item that the ratings read. Placeholder: only the
// two bonuses read here; the inventory issue brings the whole record.
struct KyItemStatDelta
{
    float statusChanceBonus = 0.0f;  // percent
    int32_t piercingBonus = 0;       // count
};
// The fire-rate modifiers of an item, read only by the gun's rate operations.
struct KyItemRateDelta;

// A gun's damage and shots per second for an item's deltas: the gun
// operations of the inventory, registered by it.
struct KyGunRates
{
    float damagePerSecond = 0.0f;
    float shotsPerSecond = 0.0f;
};
using KyGunRateFunction = KyGunRates (*)(const KyGunData& gun, const KyItemStatDelta& stats,
                                         const KyItemRateDelta* rates);

// Weapon utilities used game-wide. Each gives its neutral value (empty, 0,
// false) when the design data or the library it needs does not exist.
namespace KyArmoryUtils
{
constexpr float kMaxGunRating = 999.0f;

// Item cards' power rating of a gun, in [0, 999]; 0 for an empty or unknown
// name, without the library or without the registered rate operations.
float CalculateGunRating(KyStringFixed<64> gunName, const KyItemStatDelta& stats, const KyItemRateDelta* rates);
// The summed status damage per second of the entries; 0 without a library or
// for shots per second not above 0.
float CalculateStatusEffectRating(const std::vector<KyApplyStatusEffect>& effects, const KyStatusEffectLibrary* library,
                                  const KyItemStatDelta& stats, float shotsPerSecond);
void SetGunRateFunction(KyGunRateFunction function);

// Gun names by their one-byte network id (id category 8); empty / 0 for
// id 0, an empty name or an unregistered one.
KyStringFixed<64> GunNameFromNetId(uint8_t id);
uint8_t GunNetIdFromName(const KyStringFixed<64>& name);

// 1 plus the burst, spread and parallel extra shots.
uint32_t GetProjectilesPerShot(const KyShotStyleData& shot);
// Clears the list, then all guns, all grenades, all melee weapons.
void GetAllWeaponNames(std::vector<KyStringFixed<64>>& out);
// An "applystatus" entry of either shot names a template shown in menus.
bool HasMenuDisplayStatusEffect(const KyGunData& gun);
bool GetMeleeData(KyHash meleeId, KyMeleeData& out);
// A copy of the library's gun definition; false, out untouched, for an
// unknown id or without a library (grenades and death triggers: KyArmoryLookups.h).
bool GetGunData(KyHash gunId, KyGunData& out);
// Case-sensitive; 0 for an unknown name.
eKyDamageSourceType DamageSourceTypeFromString(const char* name);

// The process-wide damage display multipliers, from the global settings.
void SetEnemyVisibleMultiplier(float multiplier);
void SetDuvevVisibleMultiplier(float multiplier);
float GetEnemyVisibleMultiplier();
float GetDuvevVisibleMultiplier();
}  // namespace KyArmoryUtils

// Weapon definitions for rebuilding a hit or an explode push that another
// machine announced by weapon id and kind (1, 2 a gun's first or second
// shot, 3 a grenade).
namespace KyProjectileUtil
{
// A copy of the selected projectile data (the second shot for kinds 1 and 2
// when alternate is set); false, out untouched, when the library or the
// weapon is missing or the kind is another.
bool GetWeaponProjectileData(KyHash weaponId, int32_t kind, bool alternate, KyProjectileData& out);
// The same definition read in place in the armory library (no copy); null
// when it is missing. Valid until the library is next cleared.
const KyProjectileData* FindWeaponProjectileData(KyHash weaponId, int32_t kind, bool alternate);
// The "maxpower" of the selected explode push; 0 when missing.
float GetWeaponShotValue(KyHash weaponId, int32_t kind);
}  // namespace KyProjectileUtil
