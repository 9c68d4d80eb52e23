#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyValueRange.h"
#include "game/data/KyLevelModifierDataManager.h"

// The active abilities a relic can carry, as the design files name them.
enum KyRelicAbilityType : int32_t
{
    kRelicAbilityNone = -1,
    kRelicAbilityGrenade = 0,
    kRelicAbilityFly = 1,
    kRelicAbilityPose = 2,
    kRelicAbilityLeapKill = 3,
    kRelicAbilityWeaponSwap = 4,
    kRelicAbilityModApplication = 5,
    kRelicAbilitySpawnAssist = 6,
};

namespace KyRelicUtils
{
// Sets the type of the matching word ("grenade" ... "spawnassist", letter case
// included); an unknown word or null leaves the type unchanged.
void GetAbilityTypeFromString(const char* text, int32_t& type);
}

// A named effect the ability leaves on the ground within a distance range.
struct KyRelicGroundEffect
{
    KyStringFixed<64> name;
    KyValueRange<float> distance;
};

// The melee a relic ability swings, on the ground or in the air.
struct KyRelicAbilityMelee
{
    KyStringFixed<64> name;
    float minSpeed = -1.0f;
    float frequency = 0.0f;
};

// The tuning of a relic's active ability; which fields matter depends on the
// ability type.
struct KyRelicAbilitySettings
{
    KyStringFixed<64> graphic;
    float radius = 0.0f;
    float time = 0.0f;
    float timeTillMaxSpeed = 0.0f;
    float minActivationTime = 0.0f;
    float minActivationTimeSpeed = 1.0f;
    float minJuicePctForActivation = 0.0f;
    float initialMomentumInfluenceTime = 0.0f;
    float speed = 0.0f;
    float initialSpeed = -1.0f;
    float turnSpeed = 0.0f;
    float invulnerableTime = 0.0f;
    bool ignoreMelee = false;
    bool activateOnHold = false;
    bool forceDismount = false;
    float burstSpeedDeltaPercent = 0.0f;
    float burstSpeedTime = 0.0f;
    KyStringFixed<64> particleEffectName;
    float particleEffectPostAbilityTime = -1.0f;
    KyRelicAbilityMelee melee;
    KyRelicAbilityMelee airMelee;
    KyStringFixed<64> mainSound;
    std::vector<KyApplyStatusEffect> headLandStatuses;
    KyStringFixed<64> headLandParticleEffect;
    float lowerGravityValue = 0.0f;
    float lowerGravityTimeAfter = 0.0f;
    float lowerGravityDecayTime = 0.0f;
    bool lowerGravityExitOnGround = true;
    KyStringFixed<64> grenade;
    KyStringFixed<64> groundImpactGrenade;
    KyStringFixed<64> entityName;
    KyStringFixed<64> activateParticle;
    Math::KyVector2 offset{0.0f, 0.0f};
    std::vector<KyRelicGroundEffect> groundEffects;
    std::vector<KyStringFixed<64>> abilityCollision;
};

// A list of buff names applied together.
using KyRelicBuffGroup = std::vector<KyStringFixed<64>>;

// A relic's definition: passive level modifiers and buffs, and an active
// ability fed by the relic's juice. Its id is the hash of its name.
struct KyRelicData
{
    // Kept for the entity layer's older spelling of the ability types.
    enum ActiveAbilityType : int32_t
    {
        kAbilityNone = kRelicAbilityNone,
        kAbilityGrenade = kRelicAbilityGrenade,
        kAbilityFly = kRelicAbilityFly,
        kAbilityPose = kRelicAbilityPose,
        kAbilityLeapKill = kRelicAbilityLeapKill,
        kAbilityWeaponSwap = kRelicAbilityWeaponSwap,
        kAbilityModApplication = kRelicAbilityModApplication,
        kAbilitySpawnAssist = kRelicAbilitySpawnAssist,
    };

    KyStringFixed<64> m_name;
    KyStringFixed<64> m_displayName;
    KyStringFixed<64> m_description0;
    KyStringFixed<64> m_description1;
    KyStringFixed<64> m_icon;
    KyStringFixed<64> m_video;
    std::vector<KyStringFixed<64>> m_guideDescriptions;
    uint32_t m_id = 0xFFFFFFFFu;
    uint32_t m_tierAmount = 1;
    uint32_t m_deltaAbilityCapacity = 0;
    int32_t m_activeAbilityType = kRelicAbilityNone;
    KyRelicAbilitySettings m_activeAbilitySettings;
    std::vector<KyRelicBuffGroup> m_activeAbilityBuffGroups;
    std::vector<KyLevelModifier> m_passiveLevelModifiers;
    std::vector<KyRelicBuffGroup> m_passiveBuffGroups;

    // The type of the matching name (case-sensitive); an unknown name leaves
    // the type unchanged.
    void SetActiveAbilityTypeFromString(const char* text);
};
