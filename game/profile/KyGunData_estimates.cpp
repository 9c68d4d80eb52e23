/*
 * Turns a gun's raw numbers into one damage-per-second figure. GetShotsPerSecond works out the
 * rate from the firing interval, the clip and the reload, and GetDamagePerSecond multiplies it by
 * the damage of an average shot, with extra shots, pierce, crits and accuracy worked in.
 * Percentage bonuses of 0 mean no change. Neither method stores anything in the gun.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"

// How strong a gun is, for the menus that compare guns: shots and damage per
// second with the bonuses of an item's modifiers.

namespace
{
float GunLerp(const KyFromToRange<float>& range, float t) { return (range.m_to - range.m_from) * t + range.m_from; }

// The clip with a capacity bonus, rounded half away from zero.
float GunClip(uint32_t reloadClip, float capacity)
{
    // Clip 10 with capacity 25 gives 12.5 and so 13.
    float clip = static_cast<float>(reloadClip);
    if (capacity != 0.0f)
        clip = std::round((1.0f + capacity / 100.0f) * clip);
    return clip;
}

float GunReload(float reloadTime, float bonus)
{
    // A bonus of -25 turns 2 seconds into 1.5; below -100 the time stays at 0 instead of turning
    // negative.
    return bonus != 0.0f ? std::max(0.0f, reloadTime * (1.0f + bonus / 100.0f)) : reloadTime;
}

float GunCritMultiplier()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyGlobalSettings* settings = design != nullptr ? design->GetGlobalSettings() : nullptr;
    return settings != nullptr ? settings->m_critMult : 1.0f;
}

float GunTunable(const KyStatModifierDataManager* store, const char* name)
{
    const KyStatModifierTunableVar* var = store->FindStatModifierTunableVar(KyHash::Compute(name));
    return var != nullptr ? var->value : 0.0f;
}
}  // namespace

float KyGunData::GetShotsPerSecond(const KyGunRateBonuses& rate) const
{
    float t0 = firerate.m_from;
    float t1 = firerate.m_to;
    if (statdisplay.firerateadjust > 0.0f)
    {
        t0 *= statdisplay.firerateadjust;
        t1 *= statdisplay.firerateadjust;
    }
    if (rate.fireRate != 0.0f)
    {
        // The values are times between shots, so a negative bonus speeds the gun up: -20 turns 0.5
        // into 0.4.
        t0 *= 1.0f + rate.fireRate / 100.0f;
        t1 *= 1.0f + rate.fireRate / 100.0f;
    }
    const KyShotStyleData& shot = basicShot;
    const float n = static_cast<float>(shot.burstExtrashot + 1);
    // When pressure changes the interval, the rate is worked out at both ends and blended
    // afterwards. Without bursts, clip 10, reload 1 and intervals 0.1 and 0.4 give 5 and 2 shots
    // per second, so 3.5 at a lerp of 0.5; blending the intervals first would give about 2.86.
    if (shot.pressureDecay > 0.0f && shot.reloadClip != 0 && t0 != t1)
    {
        const float clip = GunClip(shot.reloadClip, rate.capacity);
        const float reload = GunReload(shot.reloadTime, rate.reload);
        const float pulls = clip / n;
        const float shots = statdisplay.burstassinglepull ? pulls : clip;
        const float s0 = shots / (pulls * t0 + reload);
        const float s1 = shots / (pulls * t1 + reload);
        return (s1 - s0) * statdisplay.pressurelerp + s0;
    }
    const float t = (t1 - t0) * statdisplay.pressurelerp + t0;
    // Written as a negation so that an interval that is no number also returns 0.
    if (!(t > 0.0f))
        return 0.0f;
    if (shot.reloadClip == 0)
        return n / t;
    const float clip = GunClip(shot.reloadClip, rate.capacity);
    const float reload = GunReload(shot.reloadTime, rate.reload);
    // A clip of 12 in bursts of 3 at an interval of 0.5 takes 2 seconds to empty; with a reload of
    // 1 that is 4 shots per second, or 1.33 if a burst counts as one.
    return (statdisplay.burstassinglepull ? clip / n : clip) / (clip * t / n + reload);
}

float KyGunData::GetDamagePerSecond(const KyGunDamageBonuses& damage, const KyGunRateBonuses& rate,
                                    const KyStatModifierDataManager* store) const
{
    const KyProjectileData& projectile = basicProjectile;
    const KyShotStyleData& shot = basicShot;
    const float lerp = statdisplay.pressurelerp;
    const float percent = damage.damagePercent != 0.0f ? 1.0f + damage.damagePercent / 100.0f : 1.0f;
    const float lo = GunLerp(projectile.damageMin, lerp) * percent;
    const float hi = GunLerp(projectile.damageMax, lerp) * percent;
    // hit stays the damage of one plain hit, while total gathers the multipliers; the bonus
    // damages further down are taken from hit.
    float hit = (lo + hi) / 2.0f;
    float total = hit;
    if (projectile.damageRadius > 0.0f && statdisplay.radiusmult > 0.0f)
        total = statdisplay.radiusmult * hit;
    if (projectile.detonate.enabled && statdisplay.radiusmult > 0.0f)
    {
        const float detonation =
            (projectile.detonate.damageMin + projectile.detonate.damageMax) / 2.0f * statdisplay.radiusmult * percent;
        total += detonation;
        hit += detonation;
    }
    if (shot.parallelExtrashot != 0)
        total *= static_cast<float>(shot.parallelExtrashot + 1);
    if (shot.spreadExtrashot != 0)
        total *= static_cast<float>(shot.spreadExtrashot + 1);
    if (statdisplay.burstassinglepull && shot.burstExtrashot != 0)
        total *= static_cast<float>(shot.burstExtrashot + 1);
    const int32_t pierce = projectile.pierce + damage.pierce;
    if (pierce > 0 && statdisplay.pierceworth > 0.0f)
    {
        // Each further target is worth less: a loss of 0.5 with a worth of 1 and pierce 2 adds 0.5
        // and 0.25, so total grows by the factor 1.75.
        const float g = (1.0f - projectile.lossperhit) * statdisplay.pierceworth;
        float sum = 0.0f;
        float power = 1.0f;
        for (int32_t i = 0; i < pierce; ++i)
        {
            power *= g;
            sum += power;
        }
        if (sum > 0.0f)
            total *= 1.0f + sum;
    }
    if (damage.bonusDamageA > 0.0f)
        total += damage.bonusDamageA * hit / 100.0f;
    if (damage.bonusDamageB > 0.0f)
        total += damage.bonusDamageB * (damage.bonusDamageA > 0.0f ? hit : 2.0f * hit) / 100.0f;
    const float shotsPerSecond = GetShotsPerSecond(rate);
    float crit = projectile.critchance + damage.critChance;
    if (damage.critPerHit > 0.0f && store != nullptr)
    {
        const float time = GunTunable(store, "critperhittime");
        const float stackMax = GunTunable(store, "critperhitstackmax");
        // Both tunables must be above 0, which also keeps the clamp's bounds in order.
        if (time > 0.0f && stackMax > 0.0f)
            crit += std::clamp(time * statdisplay.critperhitadjust * damage.critPerHit * shotsPerSecond, 0.0f, stackMax);
    }
    // With a multiplier of 2 and a chance of 25 the factor is 1.25; chances above 100 count as
    // 100.
    if (crit > 0.0f)
        total *= (GunCritMultiplier() - 1.0f) * std::min(crit, 100.0f) / 100.0f + 1.0f;
    if (statdisplay.forcedamageadjust > 0.0f)
        total *= statdisplay.forcedamageadjust;
    const float accuracy = projectile.inaccuracyUp + projectile.inaccuracyDown + recoilUpIncMax + recoilDownIncMax -
                           damage.accuracyA - damage.accuracyB - projectile.aimUp - projectile.aimDown;
    float factor = 1.0f;
    // A sum of up to 10 costs nothing, 50 gives 0.98, and from 90 on the factor stays at 0.96.
    if (accuracy > 10.0f)
        factor = 1.0f - 0.04000002f * std::clamp((accuracy - 10.0f) / 80.0f, 0.0f, 1.0f);
    return total * factor * shotsPerSecond;
}
