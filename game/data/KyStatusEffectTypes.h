#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyColorTransform.h"
#include "game/data/KyGoreFlags.h"
#include "game/data/KyStatModifier.h"

// A text with overrides per victim classification (the "classify" text of the
// victim's status effect container); users fall back to the default text.
struct KyClassifiedString
{
    std::map<uint32_t, KyStringFixed<64>> overrides;
    KyStringFixed<64> defaultText;

    // The override of the classification, else the default text.
    const KyStringFixed<64>& Get(const char* classification) const;
};

// Damage that a status effect deals when it starts or over time.
struct KyStatusEffectDamage
{
    float min = 0.0f;
    float max = 0.0f;
    float curHealthPct = 0.0f;
    float maxHealthPct = 0.0f;
    float interval = 0.0f;
    // The gore defaults' status damage flags at construction.
    KyGoreFlags goreFlags;

    KyStatusEffectDamage();

    bool DealsDamage() const { return (min > 0.0f && max > 0.0f) || curHealthPct > 0.0f || maxHealthPct > 0.0f; }
    bool IsPeriodic() const { return DealsDamage() && interval > 0.0f; }
    // Scales the amounts; the interval and the gore flags stay.
    void Scale(float factor);
};

// The state a status effect asks of its victim.
struct KyStatusEffectStateChange
{
    KyStringFixed<64> stateName;
    KyStringFixed<64> anim;
    float chance = 100.0f;
    float tumbleForce = 0.0f;
    float minMagnitude = 0.0f;
    bool skipDeactivate = false;
    bool allowExitAfterExpire = false;
    bool alwaysUpward = false;
    bool heavyImpact = false;
    bool faceAway = false;
    // Not from the file: the knock the status effect gives with its request,
    // away from the attacker (up when there is none), at the larger of
    // tumbleForce and minMagnitude; alwaysUpward turns it upwards.
    float pushX = 0.0f;
    float pushY = 0.0f;

    bool IsValid() const { return !stateName.IsEmpty() && chance > 0.0f; }
};

// One status effect to apply: a template name and an amount.
struct KyApplyStatusEffect
{
    KyStringFixed<64> type;
    float value = 0.0f;

    bool IsValid() const { return !type.IsEmpty() && value > 0.0f; }
};

// Lightning arcs that jump from the holder to targets in range.
struct KyLightningRodData
{
    enum AttackType : int32_t
    {
        kAttackFriend = 0,
        kAttackFoe = 1,
        kAttackAll = 2,
    };

    KyStringFixed<64> asset;
    KyStringFixed<64> impact;
    float damageMin = 0.0f;
    float damageMax = 0.0f;
    float damageInterval = 0.0f;
    float range = 0.0f;
    float delay = 0.0f;
    float time = 0.0f;
    int32_t zOffset = 0;
    int32_t attackType = kAttackFriend;
    KyGoreFlags goreFlags;
    bool disableWhenRidden = true;
    bool disableWhenUnderground = false;
    float arcDelayInc = 0.0f;
    float arcSourceDelay = 0.0f;
    float arcLifetime = 0.0f;
    float arcMinAngle = 0.0f;
    float arcMaxAngle = 0.0f;
    float arcPushOffset = 0.0f;
    float arcMinScale = 0.0f;
    uint32_t arcNumPerSpawn = 0;
    std::vector<KyApplyStatusEffect> applyStatus;

    KyLightningRodData();

    bool IsValid() const { return !asset.IsEmpty() && range > 0.0f; }
};

// One resistance entry of a status effect container.
struct KyStatusEffectResistance
{
    static constexpr float kImmuneThreshold = 1048576.0f;

    KyStringFixed<64> type;
    float threshold = 100.0f;
    float inactiveDecayValuePerSec = 0.0f;
    float inactiveDecayDelay = 0.0f;
    // Run-time state of the container; never read from or written to XML.
    float accumulated = 0.0f;
    float inactiveTime = 0.0f;

    static float DefaultThreshold() { return 100.0f; }
    bool IsImmune() const { return !type.IsEmpty() && threshold >= kImmuneThreshold; }
    void MakeImmune() { threshold = kImmuneThreshold; }
    bool IsDefault() const
    {
        return threshold == 100.0f && inactiveDecayValuePerSec == 0.0f && inactiveDecayDelay == 0.0f &&
               accumulated == 0.0f;
    }
    bool IsValid() const { return !type.IsEmpty() && threshold > 0.0f; }
};

// One status effect as the design file describes it; users copy it out of the library.
struct KyStatusEffectTemplate
{
    KyStringFixed<64> name;
    KyStringFixed<64> graphic;
    KyClassifiedString frame;
    KyStringFixed<64> particle;
    KyClassifiedString endParticle;
    KyStringFixed<64> deathTrigger;
    KyStringFixed<64> soundTag;
    KyStringFixed<64> stickyGraphic;
    KyStringFixed<64> stickyRemoveParticle;
    KyStatusEffectDamage initDamage;
    KyStatusEffectDamage timeDamage;
    KyStatusEffectStateChange stateChange;
    KyLightningRodData lightningRod;
    std::vector<KyStatModifier> modifiers;
    KyColorTransform tint;
    float duration = 0.0f;
    int32_t zOffset = 0;
    int32_t slowSpeed = 0;
    int32_t slowMove = 0;
    float slowEase = 0.0f;
    int32_t blockPierce = 0;
    uint32_t accumulateSticky = 0;
    bool lockGaze = false;
    bool menuDisplay = true;
    bool allowRefresh = false;
    bool applyOnDeflect = false;
    bool harmful = true;
    bool deactivateOnDeath = false;

    bool IsValid() const { return !name.IsEmpty() && duration > 0.0f; }
};
