/*
 * Defines the records that describe one projectile: its collision shapes, its physics body, the
 * raw damage values and the KyProjectileData that gathers them all. The member initialisers matter
 * for loading, because the readers leave most fields untouched when the data does not give them.
 * Many of these defaults are -1, a value that marks a setting as never read.
 * KyProjectileDamageValues is only a stopover, from which ParseDamage copies the values that count
 * as given.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyWeaponRecords.h"

// One collision shape of a projectile.
struct KyShapeData
{
    // A projectile's own shapes start at -1 instead, set by the KyProjectileData constructor.
    int32_t type = 0;
    uint8_t flags = 0;  // bit 0: the shape is a sensor-style hit shape
    // Extents and offsets are replaced only by non-zero values from the data.
    float extentx = 0.0f;
    float extenty = 0.0f;
    uint32_t reserved[4] = {0, 0, 0, 0};
    float offsetx = 0.0f;
    float offsety = 0.0f;
    // Friction, density and restitution stay at -1 until the data gives them, which keeps an
    // explicit 0 distinct from no value.
    float friction = -1.0f;
    float density = -1.0f;
    float restitution = -1.0f;
    // Both are bit sets made from category words by ParseCategoryBits, and both are overwritten
    // each time a shape is read.
    uint16_t category = 0;
    uint16_t mask = 0;
};

// A projectile's physics body.
struct KyProjectileBodyData
{
    // The one bit of flags that the "fixrotation" child switches.
    static constexpr uint8_t kFixRotation = 0x04;

    uint32_t reserved[3] = {0, 0, 0};
    float gravityscale = 0.0f;
    float angledampen = -1.0f;
    float lineardampen = -1.0f;
    // Adds up to 0x17, so rotation is fixed unless the data turns it off.
    uint8_t flags = 0x01 | 0x02 | kFixRotation | 0x10;
};

// The damage record of a gun or projectile definition, filled by
// KyArmorySerializer::ParseDamageData.
struct KyProjectileDamageValues
{
    // The lower and the upper damage are each a from-to pair, and each pair is applied on its own
    // once either of its ends is positive.
    KyFromToRange<float> min;
    KyFromToRange<float> max;
    float radius = 0.0f;
    // In percent here; ParseDamage divides it by 100 and limits it to 0-1 for the projectile.
    float lossperhit = 0.0f;
    float critchance = 0.0f;
    float lifesteal = 0.0f;
    float replenishlife = 0.0f;
    float bonuspropdamage = 0.0f;
};

// What one shot puts into the world: looks, sounds, motion, damage, body and
// shapes. Read from the "projectile" child of a shot element.
struct KyProjectileData
{
    KyStringFixed<64> asset;
    KyStringFixed<64> muzzleparticle;
    KyStringFixed<64> trailparticle;
    KyStringFixed<64> impactparticle;
    KyStringFixed<64> deflectparticle;
    KyStringFixed<64> deathtrigger;
    KyStringFixed<64> sharebuff;
    KyStringFixed<64> hittrail;
    float hittrailposttime = 0.0f;
    std::vector<KyStringFixed<64>> assetframes;
    std::vector<KyStringFixed<64>> impactassets;
    std::vector<KyStringFixed<64>> impactfloorassets;
    std::vector<KyStringFixed<64>> deflectassets;
    std::vector<KyStringFixed<64>> impactwalldecals;
    std::vector<KyStringFixed<64>> impactfloordecals;
    KyStringFixed<64> spawnonremove;
    KyProjectileSoundData sound;
    KyExplodePushData explodepush;
    KyProjectileDetonateData detonate;
    KyImpactTint impacttint;
    KyProjectileTrailGraphicData trailgraphic;
    KyProjectileBodyData body;
    KyShapeData physicalshape;
    KyShapeData attackshape;
    KyShapeData triggershape;
    KyProjectileTriggerData triggerdata;
    KyShapeData deflectshape;
    KyProjectileHomingData homing;
    KyProjectileOrbitData orbit;
    KyProjectileSinWaveData sinwave;
    KyProjectileRotMotionData rotmotion;
    KyProjectilePerpMotionData perpmotion;
    KyProjectileFollowData follow;
    // The two search settings come from the "impactsearch" children of the physical and attack
    // shape elements.
    uint16_t physicalImpactSearch = 0;
    uint16_t attackImpactSearch = 0;
    uint16_t overrideAttackFlag = 0;
    int32_t impactzoffset = 2;
    int32_t zoffset = 0;
    int32_t zinfrequentstart = 3;
    int32_t pierce = 0;
    float pierceexpire = -1.0f;
    // Only a positive distance replaces this default.
    float groundsearchdist = 1.0f;
    // The angles from here to inaccuracyDownGround stay at -1 when their group or the single child
    // is absent.
    float shootAngleUp = -1.0f;
    float shootAngleDown = -1.0f;
    float aimUp = -1.0f;
    float aimDown = -1.0f;
    float inaccuracyUp = -1.0f;
    float inaccuracyDown = -1.0f;
    float inaccuracyDownGround = -1.0f;
    KyProjectileSpeedData speedMin{0.0f};
    KyProjectileSpeedData speedMax{0.0f};
    // Stays at -1 unless the data gives a range with a positive end; the same holds for rangeMax.
    KyFromToRange<float> rangeMin{-1.0f, -1.0f};
    KyFromToRange<float> rangeMax{-1.0f, -1.0f};
    float life = -1.0f;
    // A factor of 0 is accepted for either axis, while a negative one leaves the 1.
    Math::KyVector2 velfactor{1.0f, 1.0f};
    float shootervellimit = 0.0f;
    float shootupextraspeedy = 0.0f;
    std::vector<KyApplyStatusEffect> applystatus;
    KyFromToRange<float> damageMin;
    KyFromToRange<float> damageMax;
    // The alternative effects and damage are read only when altHitCategory is not zero.
    std::vector<KyApplyStatusEffect> altApplystatus;
    KyFromToRange<float> altDamageMin;
    KyFromToRange<float> altDamageMax;
    float bonuspropdamage = 0.0f;
    // Remains -1 unless a positive radius is read.
    float damageRadius = -1.0f;
    float lossperhit = 0.0f;  // a fraction 0-1
    float critchance = 0.0f;
    float lifesteal = 0.0f;
    float replenishlife = 0.0f;
    float minspeedtoattackimpact = -1.0f;
    float deflectmult = 0.0f;
    float deflectnegation = 0.0f;
    float armordamagepercent = 0.0f;
    float onremovecalcpoint = 0.0f;
    float ricochetoncamerarandangle = 0.0f;
    bool deflecthitsenemies = false;
    bool skipdodgeregen = false;
    bool impactcanfliphorz = false;
    bool orienttovel = true;
    bool orienttovelcontinuous = false;
    bool fliporientoncommand = false;
    bool impactonremove = false;
    bool reservedFlag = false;
    bool hitalldamagerestricted = false;
    bool areadamageaffectsinactivehitshapes = false;
    bool areadamageaffectsattacker = false;
    bool skipfootheightcalc = false;
    bool allowgreateraimangle = false;
    bool ricochetontargets = false;
    bool ricochetoncamera = false;
    bool unmovedbydeflection = false;
    // The three occluder switches start true, so the data has to say false to turn one off.
    bool impactisoccluder = true;
    bool floorimpactisoccluder = true;
    bool deflectimpactisoccluder = true;
    // Zero means no alternative hit is set, and then the alt fields keep their defaults.
    uint16_t altHitCategory = 0;
    // The gore library's projectile default at construction.
    KyGoreFlags goretype = KyGoreFlags::kNone;

    // Sets what the initialisers cannot express: the shape types, their sensor bits and the gore
    // default.
    KyProjectileData();
};

namespace KySerialize
{
// Reads the shot element's "projectile" child; false (nothing changed) when
// there is none.
bool FromXML(const tinyxml2::XMLElement* shotElement, KyProjectileData& projectile);
// A shape with a known "type" word; false (shape unchanged) for any other type.
bool FromXML(const tinyxml2::XMLElement* element, KyShapeData& shape);
}

namespace KyProjectileDataDefs
{
// Applies the element's "damage" values on top of those the projectile already has.
void ParseDamage(const tinyxml2::XMLElement* projectileElement, KyProjectileData& projectile);
}

