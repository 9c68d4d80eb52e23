#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyProjectileData.h"

// Wave shot styles.
enum KyWaveShotStyle : int32_t
{
    kWaveShotNone = 0,
    kWaveShotBounce = 1,
    kWaveShotLoop = 2,
};

struct KyWaveShotData
{
    float startangle = 0.0f;
    float endangle = 0.0f;
    float time = 0.0f;
    int32_t style = kWaveShotNone;
};

// How one trigger pull turns into shots.
struct KyShotStyleData
{
    uint32_t burstExtrashot = 0;
    float burstTime = 0.0f;
    uint32_t reloadClip = 0;
    uint32_t reloadExpend = 0;
    float reloadTime = 0.0f;
    uint32_t spreadExtrashot = 0;
    float spreadAngle = 0.0f;
    uint32_t parallelExtrashot = 0;
    float parallelDist = 0.0f;
    float lobAngle = 0.0f;
    float pressureDecay = 0.0f;
    float pressureRecharge = 1.0f;
    float pressureDelay = 0.0009765625f;
    float pressureDownShootLimit = 0.0f;
    bool pressureAffectsDownShoot = false;
    KyWaveShotData wave;
    float cycleHeight = 0.0f;
    int32_t cycleDivision = 0;  // stored as division x 2 - 2
    float beamGraphicWidth = 0.0f;
    float beamPressureScaleY = 0.0f;
    bool beamRetainImpactGraphic = false;
    bool beamRetainImpactParticle = false;
    bool beamForceHorizontalImpactDir = false;
    bool gunArmSkipBurst = false;
    uint32_t gunArmSkewSkipStep = 0;
    float deflectorTime = 0.0f;
    float deflectorRadius = 0.0f;
    KyStringFixed<64> deflectorSound;
    float forceMoveSpeed = 0.0f;
    float forceMoveRange = 0.0f;
    KyStringFixed<64> activateBuffName;
    float activateBuffDuration = 0.0f;

    bool IsPressureShot() const { return pressureDecay > 0.0f; }
    bool IsBeamShot() const { return beamGraphicWidth > 0.0f; }
    bool IsDeflectorShot() const { return deflectorTime > 0.0f && deflectorRadius > 0.0f; }
};

class KyStatModifierDataManager;

// Percent bonuses of an item's modifiers on a gun's rate of fire, clip and reload.
struct KyGunRateBonuses
{
    float fireRate = 0.0f;
    float capacity = 0.0f;
    float reload = 0.0f;
};

// Bonuses of an item's modifiers on a gun's damage.
struct KyGunDamageBonuses
{
    float damagePercent = 0.0f;
    float critChance = 0.0f;
    float critPerHit = 0.0f;
    float bonusDamageA = 0.0f;  // percent of the hit damage
    float bonusDamageB = 0.0f;  // percent of the hit damage
    float accuracyA = 0.0f;
    float accuracyB = 0.0f;
    float unused = 0.0f;
    int32_t pierce = 0;
};

// Everything the game knows about one gun before a player picks it up.
struct KyGunData
{
    // Estimates for display (KyGunData_estimates.cpp): shots and damage per
    // second with an item's bonuses, in single precision.
    float GetShotsPerSecond(const KyGunRateBonuses& rate) const;
    float GetDamagePerSecond(const KyGunDamageBonuses& damage, const KyGunRateBonuses& rate,
                             const KyStatModifierDataManager* store) const;

    KyStringFixed<64> id;
    KyStringFixed<64> name;
    KyStringFixed<64> chargingsound;
    std::vector<KyStringFixed<64>> guidedescriptions;
    std::vector<KyStringFixed<64>> muzzleclips;
    KyWeaponDisplayData weapondisplay;
    KyGunStatDisplayData statdisplay;
    KyProjectileData basicProjectile;
    KyProjectileData chargeProjectile;
    KyKickbackData kickback;
    KyShotStyleData basicShot;
    KyShotStyleData chargeShot;
    KyFromToRange<float> firerate{0.2f, 0.2f};
    float aiminshootdistance = 0.0f;
    float doublebasicshotpct = 0.0f;
    float triplebasicshotpercent = 0.0f;
    KyValueRange<float> autoshootfirerate{0.125f, 0.3125f};
    KyValueRange<float> autoshootfirecooldown;
    KyValueRange<float> spin;
    float chargeTime = -1.0f;
    float chargeTap = 0.2f;
    float chargeDistMult = 1.0f;
    float recoilUpInc = 0.0f;
    float recoilUpIncMax = 0.0f;
    float recoilDownInc = 0.0f;
    float recoilDownIncMax = 0.0f;
    float recoilDecay = 0.25f;
    float recoilDecayExpTime = 0.75f;
    float recoilDecayLinTime = 0.25f;
    float recoilDelay = 0.0f;
    uint32_t enemyguidegroup = 0xFFFFFFFFu;
    std::vector<KyStringFixed<64>> icons;
    bool disablepiercemodifier = false;
    bool disablebulletmodifiers = false;
    bool disablefireratemodifier = false;
    bool disableaccuracymodifier = false;
    bool disabledoublebulletmodifier = false;
    bool disabletriplebulletmodifier = false;
    bool disablechargeddamagemodifier = false;
    bool disableruntimemodadjustments = false;
    bool waterfall = false;
};

namespace KySerialize
{
// True when the gun has an id.
bool FromXML(const tinyxml2::XMLElement* element, KyGunData& gun);
// Always true.
bool FromXML(const tinyxml2::XMLElement* element, KyShotStyleData& shot);
}

namespace KyGunDataTypesDefs
{
bool ParseWaveShotStyle(const tinyxml2::XMLElement* element, KyWaveShotData& wave);
// Every gun read from a file gets its recoil decay from the file (0 when not given).
void ParseRecoil(const tinyxml2::XMLElement* element, KyGunData& gun);
// Always empties the icons first.
void ParseIcons(const tinyxml2::XMLElement* element, KyGunData& gun);
}
