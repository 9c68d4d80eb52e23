/*
 * Answers game-wide weapon questions: a gun's power rating, conversions between names and network
 * ids, and lookups of weapon records, death triggers and projectiles. Library and id registry are
 * fetched from the KyGameDesignData instance on each call and tested for null, so callers may ask
 * before the design data exists. The gun rating adds status effect damage to what a registered
 * rate function reports, so SetGunRateFunction has to run before ratings mean anything. That
 * function pointer and the two visible multipliers are the only state held here, with no locking.
 */
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyDesignGunLookup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyArmoryLibrary.h"

namespace
{
float g_enemyVisibleMultiplier = 1.0f;
float g_duvevVisibleMultiplier = 1.0f;
// Null until SetGunRateFunction is called; CalculateGunRating returns 0 for as long as it is.
KyGunRateFunction g_gunRateFunction = nullptr;

const KyArmoryLibrary* GetLibrary()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetArmoryLibrary() : nullptr;
}

KyGameSessionIdRegistry* GetIdRegistry()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetIdRegistry() : nullptr;
}

// The damage one hit of an "initdamage" or "timedamage" section is worth.
float SectionDamage(const KyStatusEffectDamage& damage)
{
    // Averages the range, then adds 0.03 per point of curHealthPct and 0.04 per point of
    // maxHealthPct. With min 10, max 20, curHealthPct 10 and maxHealthPct 5 this is 15 + 0.3 + 0.2
    // = 15.5.
    return (damage.min + damage.max) * 0.5f + damage.curHealthPct * 3.0f / 100.0f +
           damage.maxHealthPct * 4.0f / 100.0f;
}

bool HasDamageSection(const KyStatusEffectDamage& damage)
{
    // A positive interval alone is enough for the section to count, even when DealsDamage() says
    // no.
    return damage.DealsDamage() || damage.interval > 0.0f;
}

bool HasMenuDisplayEntry(const std::vector<KyApplyStatusEffect>& effects, const KyStatusEffectLibrary& library)
{
    // One template is reused for all entries, so menuDisplay may be read only after FindTemplate
    // succeeded for the current entry.
    KyStatusEffectTemplate effect;
    for (const KyApplyStatusEffect& entry : effects)
        if (library.FindTemplate(entry.type.CStr(), effect) && effect.menuDisplay)
            return true;
    return false;
}
}  // namespace

namespace KyArmoryUtils
{
// Treats each entry as a repeating cycle, divides the damage of one cycle by its length and sums
// the results. Entries that are invalid, name no known template or have no chance to apply are
// skipped without affecting the others.
float CalculateStatusEffectRating(const std::vector<KyApplyStatusEffect>& effects, const KyStatusEffectLibrary* library,
                                  const KyItemStatDelta& stats, float shotsPerSecond)
{
    // Negated comparison, so a NaN rate is rejected along with zero and negative ones.
    if (library == nullptr || !(shotsPerSecond > 0.0f))
        return 0.0f;
    float rating = 0.0f;
    KyStatusEffectTemplate effect;
    for (const KyApplyStatusEffect& entry : effects)
    {
        if (!entry.IsValid() || !library->FindTemplate(entry.type.CStr(), effect))
            continue;
        // The chance is a percentage and the bonus scales it instead of adding to it: 20 with a
        // bonus of 50 becomes 30.
        float chance = entry.value;
        if (stats.statusChanceBonus != 0.0f)
            chance *= stats.statusChanceBonus / 100.0f + 1.0f;
        if (chance <= 0.0f)
            continue;
        // Capped after the bonus, so a bonus that lifts the chance past 100 gains nothing more.
        chance = std::min(chance, 100.0f);
        // One cycle is the effect's duration plus the average wait for a shot that applies it. A
        // chance of 25 at 4 shots per second waits 100 / (25 * 4) = 1 second, so a 3 second effect
        // repeats every 4 seconds.
        const float period = effect.duration + 100.0f / (chance * shotsPerSecond);
        if (period <= 0.0f)
            continue;
        if (HasDamageSection(effect.initDamage))
            rating += SectionDamage(effect.initDamage) / period;
        // Only whole ticks count: a duration of 3 with an interval of 0.8 gives 3 ticks. The
        // interval test also keeps the division from running on zero.
        if (HasDamageSection(effect.timeDamage) && effect.duration > 0.0f && effect.timeDamage.interval > 0.0f)
            rating += std::floor(effect.duration / effect.timeDamage.interval) * SectionDamage(effect.timeDamage) /
                      period;
        const KyLightningRodData& rod = effect.lightningRod;
        // A rod adds nothing unless the effect outlasts the rod's delay.
        if (rod.IsValid() && effect.duration > rod.delay)
        {
            const float damage = (rod.damageMin + rod.damageMax) * 0.5f;
            float hits = 1.0f;
            // Whole time-plus-delay rounds that fit the duration, times the hits in a round, where
            // the extra 1 is the hit at its start. Duration 10, time 1.5, delay 0.5 and
            // damageInterval 0.5 give 5 * 4 = 20 hits. The lower bound of 1 covers an effect too
            // short for a full round.
            if (rod.damageInterval > 0.0f && rod.time > 0.0f)
                hits = std::max(1.0f, std::floor(effect.duration / (rod.time + rod.delay)) *
                                          (std::floor(rod.time / rod.damageInterval) + 1.0f));
            rating += hits * damage / period;
        }
    }
    return rating;
}

float CalculateGunRating(KyStringFixed<64> gunName, const KyItemStatDelta& stats, const KyItemRateDelta* rates)
{
    const KyArmoryLibrary* library = GetLibrary();
    if (gunName.IsEmpty() || library == nullptr || g_gunRateFunction == nullptr)
        return 0.0f;
    KyGunData gun;
    if (!library->GetGunData(KyHash::Compute(gunName.CStr()), gun))
        return 0.0f;
    const KyGunRates gunRates = g_gunRateFunction(gun, stats, rates);
    // This stays the whole rating for a gun whose basic shot applies no status effects; the charge
    // shot's effects are not rated.
    float rating = gunRates.damagePerSecond;
    const std::vector<KyApplyStatusEffect>& effects = gun.basicProjectile.applystatus;
    if (!effects.empty())
    {
        const KyShotStyleData& shot = gun.basicShot;
        // Parallel and burst extras raise the rate at which effects get a chance to apply, and
        // they multiply: 4 shots per second with 2 parallel extras become 12, and 1 burst extra
        // makes that 24. Burst counts only when burstassinglepull is set.
        float shotsPerSecond = gunRates.shotsPerSecond;
        if (shot.parallelExtrashot != 0)
            shotsPerSecond *= 1.0f + static_cast<float>(shot.parallelExtrashot);
        if (gun.statdisplay.burstassinglepull && shot.burstExtrashot != 0)
            shotsPerSecond += shotsPerSecond * static_cast<float>(shot.burstExtrashot);
        KyGameDesignData* data = KyGameDesignData::PeekInstance();
        float status = CalculateStatusEffectRating(effects, data != nullptr ? data->GetStatusEffectLibrary() : nullptr,
                                                   stats, shotsPerSecond);
        if (gun.statdisplay.forcestatusadjust > 0.0f)
            status *= gun.statdisplay.forcestatusadjust;
        // Spread extras scale the finished status damage instead of the shot rate, each worth 75
        // percent: 2 extras multiply it by 2.5.
        if (shot.spreadExtrashot != 0)
            status += status * 0.75f * static_cast<float>(shot.spreadExtrashot);
        if (gun.basicProjectile.damageRadius > 0.0f && gun.statdisplay.radiusmult > 0.0f)
            status *= gun.statdisplay.radiusmult * 0.75f;
        // The item's bonus and the projectile's own pierce are summed first. A total of 1 doubles
        // the status damage, 2 makes it 2.5 times; zero or less leaves it alone.
        const int32_t pierce = stats.piercingBonus + gun.basicProjectile.pierce;
        if (pierce >= 1)
            status += status * 0.5f * static_cast<float>(pierce + 1);
        rating = status + gunRates.damagePerSecond;
    }
    // Both branches pass through this clamp, so a negative result from the rate function is also
    // raised to 0.
    if (rating < 0.0f)
        return 0.0f;
    return std::min(rating, kMaxGunRating);
}

void SetGunRateFunction(KyGunRateFunction function) { g_gunRateFunction = function; }

KyStringFixed<64> GunNameFromNetId(uint8_t id)
{
    const KyGameSessionIdRegistry* registry = GetIdRegistry();
    if (id == 0 || registry == nullptr)
        return KyStringFixed<64>();
    const char* name = registry->GetStringFromU8Id(KyArmoryLibrary::kGunIdCategory, id);
    return name != nullptr ? KyStringFixed<64>(name) : KyStringFixed<64>();
}

uint8_t GunNetIdFromName(const KyStringFixed<64>& name)
{
    if (name.IsEmpty())
        return 0;
    const KyGameSessionIdRegistry* registry = GetIdRegistry();
    return registry != nullptr ? registry->GetU8IdFromString(KyArmoryLibrary::kGunIdCategory, name.CStr()) : 0;
}

uint32_t GetProjectilesPerShot(const KyShotStyleData& shot)
{
    // A plain sum, unlike the rating above where the extras multiply: 2 burst and 4 spread extras
    // give 7.
    return 1 + shot.burstExtrashot + shot.spreadExtrashot + shot.parallelExtrashot;
}

void GetAllWeaponNames(std::vector<KyStringFixed<64>>& out)
{
    out.clear();
    const KyArmoryLibrary* library = GetLibrary();
    if (library == nullptr)
        return;
    library->GetGunNames(out);
    library->GetGrenadeNames(out);
    library->GetMeleeNames(out);
}

bool HasMenuDisplayStatusEffect(const KyGunData& gun)
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    const KyStatusEffectLibrary* library = data != nullptr ? data->GetStatusEffectLibrary() : nullptr;
    if (library == nullptr)
        return false;
    return HasMenuDisplayEntry(gun.basicProjectile.applystatus, *library) ||
           HasMenuDisplayEntry(gun.chargeProjectile.applystatus, *library);
}

bool GetMeleeData(KyHash meleeId, KyMeleeData& out)
{
    const KyArmoryLibrary* library = GetLibrary();
    return meleeId.IsValid() && library != nullptr && library->GetMeleeData(meleeId.GetValue(), out);
}

bool GetGunData(KyHash gunId, KyGunData& out)
{
    const KyArmoryLibrary* library = GetLibrary();
    return gunId.IsValid() && library != nullptr && library->GetGunData(gunId.GetValue(), out);
}

const KyGunData* FindDesignGun(const char* name)
{
    const KyArmoryLibrary* library = GetLibrary();
    // Hands on the pointer from FindGun without copying the record.
    return name != nullptr && name[0] != '\0' && library != nullptr ? library->FindGun(name) : nullptr;
}

bool FindDesignGunDisplay(const char* name, KyStringFixed<64>& clip, uint32_t& frame)
{
    const KyGunData* gun = FindDesignGun(name);
    // Both outputs are written together or not at all; a gun without a display clip counts as not
    // found.
    if (gun == nullptr || gun->weapondisplay.clip.IsEmpty())
        return false;
    clip = gun->weapondisplay.clip;
    frame = gun->weapondisplay.frame;
    return true;
}

bool GetGrenadeData(KyHash grenadeId, KyGrenadeData& out)
{
    const KyArmoryLibrary* library = GetLibrary();
    return grenadeId.IsValid() && library != nullptr && library->GetGrenadeData(grenadeId.GetValue(), out);
}

const KyGrenadeData* FindGrenadeData(KyHash grenadeId)
{
    const KyArmoryLibrary* library = GetLibrary();
    return grenadeId.IsValid() && library != nullptr ? library->FindGrenadeByHash(grenadeId.GetValue()) : nullptr;
}

bool GetDeathTriggerForDamageSource(KyHash weaponId, eKyDamageSourceType source, KyStringFixed<64>& out)
{
    // Cleared before any early return, because the result is simply whether a trigger was filled
    // in. A known weapon with no trigger therefore returns false, just like an unknown one.
    out.Clear();
    const KyArmoryLibrary* library = GetLibrary();
    if (!weaponId.IsValid() || library == nullptr)
        return false;
    const uint32_t id = weaponId.GetValue();
    switch (source)
    {
    case kDamageSourceBasicShot:
    case kDamageSourceChargeShot:
    {
        // Read in place: a kill asks for the trigger, and the gun's record is large.
        if (const KyGunData* gun = library->FindGunByHash(id))
            out = source == kDamageSourceBasicShot ? gun->basicProjectile.deathtrigger
                                                   : gun->chargeProjectile.deathtrigger;
        break;
    }
    case kDamageSourceGrenade:
    {
        if (const KyGrenadeData* grenade = library->FindGrenadeByHash(id))
            out = grenade->projectile.deathtrigger;
        break;
    }
    case kDamageSourceMelee:
    // An instant vampire kill uses the trigger of the melee weapon.
    case kDamageSourceVampireInstaKill:
    {
        KyMeleeData melee;
        if (library->GetMeleeData(id, melee))
            out = melee.deathtrigger;
        break;
    }
    case kDamageSourceHazard:
        // Here the id is looked up among the hazard triggers, not the weapons.
        library->GetHazardDeathTrigger(id, out);
        break;
    default:
        break;
    }
    return !out.IsEmpty();
}

eKyDamageSourceType DamageSourceTypeFromString(const char* name)
{
    if (name == nullptr)
        return kDamageSourceUnknown;
    // Relies on the source types being numbered from 0 up to kDamageSourceCount, with the index
    // cast straight to the enum.
    for (int32_t source = 0; source < kDamageSourceCount; ++source)
        if (std::strcmp(name, KyDamageMessage::GetDamageSourceTypeName(source)) == 0)
            return static_cast<eKyDamageSourceType>(source);
    return kDamageSourceUnknown;
}

void SetEnemyVisibleMultiplier(float multiplier) { g_enemyVisibleMultiplier = multiplier; }
void SetDuvevVisibleMultiplier(float multiplier) { g_duvevVisibleMultiplier = multiplier; }
float GetEnemyVisibleMultiplier() { return g_enemyVisibleMultiplier; }
float GetDuvevVisibleMultiplier() { return g_duvevVisibleMultiplier; }
}  // namespace KyArmoryUtils

namespace KyProjectileUtil
{
const KyProjectileData* FindWeaponProjectileData(KyHash weaponId, int32_t kind, bool alternate)
{
    const KyArmoryLibrary* library = GetLibrary();
    if (library == nullptr || !weaponId.IsValid())
        return nullptr;
    if (kind == kDamageSourceBasicShot || kind == kDamageSourceChargeShot)
    {
        const KyGunData* gun = library->FindGunByHash(weaponId.GetValue());
        if (gun == nullptr)
            return nullptr;
        // The flag alone picks the shot; kind only says that the weapon is a gun. A caller with
        // kDamageSourceChargeShot and no flag gets the basic projectile.
        return alternate ? &gun->chargeProjectile : &gun->basicProjectile;
    }
    // Grenades have one projectile, so alternate is ignored.
    if (kind == kDamageSourceGrenade)
        if (const KyGrenadeData* grenade = library->FindGrenadeByHash(weaponId.GetValue()))
            return &grenade->projectile;
    return nullptr;
}

bool GetWeaponProjectileData(KyHash weaponId, int32_t kind, bool alternate, KyProjectileData& out)
{
    const KyProjectileData* projectile = FindWeaponProjectileData(weaponId, kind, alternate);
    if (projectile == nullptr)
        return false;
    // The copy stays usable after the library is cleared, which the pointer does not.
    out = *projectile;
    return true;
}

float GetWeaponShotValue(KyHash weaponId, int32_t kind)
{
    // The flag is derived from the kind, so a charge shot reads the charge projectile's push.
    const KyProjectileData* projectile = FindWeaponProjectileData(weaponId, kind, kind == kDamageSourceChargeShot);
    return projectile != nullptr ? projectile->explodepush.maxpower : 0.0f;
}
}  // namespace KyProjectileUtil
