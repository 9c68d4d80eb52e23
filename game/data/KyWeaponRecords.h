#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyGoreFlags.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyValueRange.h"

struct KyColorTransform;

namespace tinyxml2
{
class XMLElement;
}

// Small records shared by weapons and the combat components. Each reader
// changes only the fields whose elements are present, unless its comment says
// it rewrites the whole record; readers answer true unless said otherwise.

// What an explosion pushes.
struct KyExplodePushData
{
    float range = -1.0f;
    float rangemaxpower = 0.0f;
    float minpower = 10.0f;
    float maxpower = 10.0f;
    float mingroundangle = 0.0f;  // degrees
    float minairangle = 0.0f;     // degrees
    float warning = -1.0f;
    float particleposttime = 0.0f;
    uint8_t reserved = 0;
    bool singletarget = false;
    bool hazardpush = false;
    KyStringFixed<64> warningclip;
    KyStringFixed<64> pushparticle;

    // Rewrites every numeric field from the element over fixed presets, with
    // negative ranges and angles brought back into range.
    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const { return range >= 0.0f; }
    // The push on a target: full power up to rangemaxpower, falling linearly
    // to minpower at range, leaving at least at the ground or air angle above
    // the horizontal (y grows downwards).
    Math::KyVector2 ComputePush(const Math::KyVector2& target, const Math::KyVector2& centre, bool onGround) const;
};

// The colour flash of a hit target.
struct KyImpactTint
{
    float duration = 0.0f;
    uint8_t decay = 25;  // percent
    uint8_t mulred = 255;
    uint8_t mulgreen = 255;
    uint8_t mulblue = 255;
    int16_t addred = 0;
    int16_t addgreen = 0;
    int16_t addblue = 0;

    // Rewrites the whole record (presets for missing elements), clamping the
    // values into their ranges.
    bool FromXML(const tinyxml2::XMLElement* element);
    // 100 / decay, or 1000 for no decay.
    float GetDecaySteps() const;

    // The hit flash as a colour transform: multipliers = the bytes / 255 in
    // [0, 1], alpha 1; additive terms = the values / 255 in [-1, 1], alpha 0.
    static void ToColorTransform(const KyImpactTint& tint, KyColorTransform& out);
    // The same faded toward the identity: t = 1 is the full tint, t = 0 none.
    static void ToColorTransformFaded(const KyImpactTint& tint, float t, KyColorTransform& out);
};

// A projectile's detonation.
struct KyProjectileDetonateData
{
    bool enabled = false;
    bool triggeronremove = false;
    uint16_t overrideAttackFlag = 0;
    KyGoreFlags goretype = KyGoreFlags::kNone;
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    float damageradius = 0.0f;
    float tumbleforce = 0.0f;
    std::vector<KyApplyStatusEffect> applystatus;
    KyStringFixed<64> weapontag;
    KyStringFixed<64> explodegraphic;
    KyStringFixed<64> explodeparticle;
    KyStringFixed<64> explodesound;
    KyStringFixed<64> walldecal;
    KyStringFixed<64> floordecal;

    // Enabled when there is a radius and damage or statuses to apply.
    bool FromXML(const tinyxml2::XMLElement* element);
};

struct KyProjectileHomingData
{
    float maxrange = 0.0f;
    float turnrate = 0.0f;
    float acquiretime = 0.125f;
    float refreshtime = 0.0f;
    float angleweight = 4.0f;
    float distweight = 2.0f;
    float distbias = 0.5f;

    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const { return maxrange > 0.0f; }
};

struct KyProjectileOrbitData
{
    float radius = 0.0f;
    float seekdist = 0.0f;
    float falltime = 0.0f;
    float turnrate = 720.0f;
    float closerate = 720.0f;
    float followstrength = 1.0f;
    float followbuffer = 0.125f;

    // "radius" and "seekdist" are required: false (logged when missing) stops
    // the read there.
    bool FromXML(const tinyxml2::XMLElement* element);
    float GetOuterRadius() const { return radius + followbuffer; }
    bool IsEnabled() const { return radius > 0.0f; }
};

struct KyProjectileSinWaveData
{
    float reserved0 = 0.0f;
    float reserved1 = 0.0f;
    float verticaldistance = 0.0f;

    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const { return verticaldistance > 0.0f; }
};

struct KyProjectileRotMotionData
{
    float radius = 0.0f;
    float time = 0.0f;
    float offset = 0.0f;
    float lerpframes = 6.0f;

    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const;
};

struct KyProjectilePerpMotionData
{
    float dist = 0.0f;
    float time = 0.0f;
    float offset = 0.0f;
    float lerpframes = 4.0f;

    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const;
};

struct KyProjectileFollowData
{
    uint32_t count = 0;
    float time = 0.0f;

    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const { return count != 0; }
};

// A projectile's speed over time.
struct KyProjectileSpeedData
{
    KyFromToRange<float> start;
    KyFromToRange<float> end;
    KyFromToRange<float> delay;
    KyFromToRange<float> time;

    explicit KyProjectileSpeedData(float value = 0.0f);
    // A number (or from/to) on the element itself sets start and end; then the
    // children "start", "end", "delay", "time".
    bool FromXML(const tinyxml2::XMLElement* element);
    bool operator==(const KyProjectileSpeedData& other) const;
    bool operator!=(const KyProjectileSpeedData& other) const { return !(*this == other); }
};

struct KyProjectileSoundData
{
    KyStringFixed<64> fire;
    KyStringFixed<64> shootpress;
    KyStringFixed<64> shootheld;
    KyStringFixed<64> shootheldrelease;
    KyStringFixed<64> reload;
    KyStringFixed<64> reloadempty;
    KyStringFixed<64> impact;
    KyStringFixed<64> impactenemy;
    KyStringFixed<64> deflect;
    bool shootpressrestart = false;

    bool FromXML(const tinyxml2::XMLElement* element);
};

struct KyProjectileTrailGraphicData
{
    KyStringFixed<64> asset;
    float posoffsetx = 0.0f;
    float posoffsety = 0.0f;
    float refwidth = 0.0f;
    float maxdist = 0.0f;

    // The element's own text is the asset unless a child "asset" names one.
    bool FromXML(const tinyxml2::XMLElement* element);
};

struct KyProjectileTriggerData
{
    KyStringFixed<64> message;
    KyStringFixed<64> param;

    bool FromXML(const tinyxml2::XMLElement* element);
};

// How a weapon's clip is shown on a character and in menus.
struct KyWeaponDisplayData
{
    KyStringFixed<64> clip;
    bool exportclip = false;  // exported clip (true) or instance clip (false)
    bool hide = false;
    bool hasperpetualanim = false;
    uint32_t frame = 0;

    bool FromXML(const tinyxml2::XMLElement* element);
    bool HasFrame() const { return frame != 0; }
};

// How a gun's statistics are shown.
struct KyGunStatDisplayData
{
    float pressurelerp = 0.5f;
    float pierceworth = 0.375f;
    float radiusmult = 2.0f;
    float firerateadjust = 0.0f;
    float forcedamageadjust = 0.0f;
    float forcestatusadjust = 0.0f;
    float critperhitadjust = 0.5f;
    bool burstassinglepull = false;

    bool FromXML(const tinyxml2::XMLElement* element);
};

// The kick of a shot on its shooter.
struct KyKickbackData
{
    Math::KyVector2 velocity;
    float decay = 0.0f;
    float hangtime = -1.0f;
    float chargespeedmult = 0.0f;
    float groundspeedmult = 0.0f;
    bool holdanimforgunarm = false;

    // Decay always ends clamped to [0, 1].
    bool FromXML(const tinyxml2::XMLElement* element);
    bool IsEnabled() const { return hangtime >= 0.0f; }
};

// How a reflector sends a projectile back.
struct KyProjectileReflectParams
{
    KyStringFixed<64> weaponid;
    KyStringFixed<64> sound;
    Math::KyVector2 offset;
    float radius = 0.0f;
    float inaccuracy = 0.0f;
    float speedmult = 1.0f;

    bool FromXML(const tinyxml2::XMLElement* element);
};

// The question of "QueryDeflectProjectile": filled by the asker.
struct KyDeflectData
{
    KyEntityHandle attacker;
    uint32_t values[3] = {0, 0, 0};
};

// The answer of "QueryDeflectProjectile".
struct KyDeflectResponseData
{
    KyStringFixed<64> text;
    float value = 0.0f;
    bool firstFlag = false;
    bool secondFlag = false;

    KyDeflectResponseData() = default;
    explicit KyDeflectResponseData(float v) : value(v) {}
    // 3 when the first is set, else 2 when the second is set, else 1.
    static int32_t Classify(bool first, bool second);
};

// What kind of thing dealt a hit; the value is the index of its name in the
// design data ("unknown", "basicshot", ... "propdeath"). The one definition:
// the damage messages take it from here.
enum eKyDamageSourceType : int32_t
{
    kDamageSourceUnknown = 0,
    kDamageSourceBasicShot = 1,
    kDamageSourceChargeShot = 2,
    kDamageSourceGrenade = 3,
    kDamageSourceMelee = 4,
    kDamageSourceStatusEffect = 5,
    kDamageSourceHazard = 6,
    kDamageSourceDeathImpact = 7,
    kDamageSourceCreatedDead = 8,
    kDamageSourceVampireInstaKill = 9,
    kDamageSourcePropDeath = 10,
    kDamageSourceCount
};

namespace KyDamageMessage
{
// The name of a damage source; "unknown" for anything out of the table.
const char* GetDamageSourceTypeName(int32_t source);
}
