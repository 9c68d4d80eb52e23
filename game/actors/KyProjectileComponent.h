#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyCollisionHitList.h"
#include "game/data/KyStatusEffectTypes.h"

class KyComponentCollision;
struct KyCollisionHitRecord;
struct KyProjectileData;

// The flying part of every shot and thrown grenade ("projectile"). Built by
// KyProjectileUtil::CreateProjectile, it counts down its life, accelerates,
// homes on targets, books the contacts of its attack volume during each
// physics step and resolves them after it: deflection, reflection, or a hit
// that damages its target (alone or in an area) until its pierce count is
// spent or it meets level geometry. It ends at the next "PostTick" after it
// finished. Projectiles have no snapshot; only a homing projectile's target
// crosses the network (game message 77). Orbit, sine-wave, rotation and
// perpendicular motion, ricochets and trails are not built yet: their
// settings are kept and do nothing. Each impact shows the shot's impact
// graphic (the floor one on a floor), its particle and its sound.
class KyProjectileComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "projectile";
    // The shortest life a projectile gets.
    static constexpr float kMinLifetime = 0.015625f;
    static constexpr float kTargetMessageInterval = 0.125f;

    // Deflection states of a booked contact.
    enum eDeflect : int32_t
    {
        kNotDeflected = 0,
        kDeflected = 1,
        kDeflectedClean = 2,
        kReflected = 3,
    };

    // What an impact shows: the asset names the shot picked, the particle and
    // the two sounds of its definition.
    struct tImpactVisuals
    {
        KyStringFixed<64> asset;
        KyStringFixed<64> floorAsset;
        KyStringFixed<64> particle;
        KyStringFixed<64> sound;
        KyStringFixed<64> enemySound;
        int32_t zOffset = 2;
        bool canFlip = false;
        bool occluder = true;
        bool floorOccluder = true;
    };

    explicit KyProjectileComponent(int32_t priority = 0);
    ~KyProjectileComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Set-up, between construction and PostInitialize.
    void SetMotion(const Math::KyVector2& velocity, float lifetime, bool rangeLimited, float deflectRangeMult);
    void SetFromDefinition(const KyProjectileData& data);
    void SetSource(const KyEntityHandle& source) { m_source = source; }
    void SetShooter(const KyEntityHandle& shooter) { m_shooter = shooter; }
    void SetDamage(float damage, float radius, float lossPerHit) { m_damage = damage, m_damageRadius = radius, m_lossPerHit = lossPerHit; }
    void SetAttackValues(float lifeSteal, float replenishLife, float armorDamage, float roboticBonus);
    void SetShot(int32_t shotKind, uint32_t weaponId, bool critical, bool charged, int32_t reportId);
    void SetHitCategory(uint16_t category, uint16_t restrictedMask) { m_hitCategory = category, m_hitMask = restrictedMask; }
    void SetPierce(int32_t count, float expire);
    void SetAcceleration(float angle, float magnitude, float duration, float delay);
    void SetDeflectNegation(float negation) { m_deflectNegation = negation; }
    void SetImpactVisuals(const tImpactVisuals& visuals) { m_impact = visuals; }

    // The contact hooks of the collision component (also driven directly by tests).
    void BookContact(const KyCollisionHitRecord& contact);
    void ResolveContacts();

    float GetLifetime() const { return m_lifetime; }
    float GetDeflectLifetime() const { return m_deflectLifetime; }
    float GetDamage() const { return m_damage; }
    bool IsEnded() const { return m_ended; }
    bool IsAttackEnabled() const { return m_attackEnabled; }
    const KyEntityHandle& GetShooter() const { return m_shooter; }
    const KyEntityHandle& GetHomingTarget() const { return m_homingTarget; }
    const KyCollisionHitList& GetPierce() const { return m_pierce; }
    int32_t GetShotKind() const { return m_shotKind; }
    // Whether the flying PostTick step should run (tests drive it directly).
    void PostTickStep(float dt);

    // The count of live projectile components in the process.
    static int32_t GetLiveCount();

private:
    void End(bool silent);
    void Impact(const KyCollisionHitRecord& contact);
    void HitTarget(const KyEntityHandle& target, const Math::KyVector2& point, const Math::KyVector2& direction,
                   uint32_t categories, bool skipArea);
    bool AreaHit(uint16_t categories, const KyEntityHandle& alsoExclude, float radius,
                 const Math::KyVector2& centre);
    void ApplyHit(const KyEntityHandle& target, const Math::KyVector2& point, const Math::KyVector2& direction,
                  uint32_t categories);
    void Deflect(const KyCollisionHitRecord& contact);
    void ShowImpact(const KyCollisionHitRecord& contact);
    void RefreshDeflectLifetime();
    void KeepHomingTarget(float dt);
    void SearchHomingTarget();
    void SendTargetMessage();
    void TurnTowardsTarget(float dt);
    void EndedPostTick();
    Math::KyVector2 GetPosition() const;
    KyComponentCollision* GetCollision() const;

    Math::KyVector2 m_startPosition;
    Math::KyVector2 m_velocity;
    float m_lifetime = kMinLifetime;
    float m_deflectLifetime = -1.0f;
    float m_damage = 0.0f;
    float m_attackValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_bonusPropDamage = 0.0f;
    float m_damageRadius = 0.0f;
    float m_lossPerHit = 0.0f;
    float m_minSpeedToAttackImpact = -1.0f;
    float m_deflectMult = 0.0f;
    float m_deflectNegation = 0.0f;
    bool m_deflectHitsEnemies = false;
    bool m_skipDodgeRegen = false;
    uint16_t m_hitCategory = 32;
    uint16_t m_hitMask = 0;
    int32_t m_shotKind = 0;
    bool m_ended = false;
    bool m_attackEnabled = true;
    bool m_impactOnRemove = false;
    bool m_orientToVel = true;
    bool m_critical = false;
    bool m_chargedShot = false;
    bool m_areaAffectsInactiveHitShapes = false;
    bool m_areaAffectsAttacker = false;
    bool m_unmovedByDeflection = false;
    bool m_stoppedOnGeometry = false;
    uint8_t m_goreType = 0;
    uint32_t m_weaponTag = 0;
    KyEntityHandle m_source;
    int32_t m_reportId = 0;
    KyEntityHandle m_shooter;
    KyEntityHandle m_pendingShooter;
    KyEntityHandle m_ignoreEntity;
    KyStringFixed<64> m_spawnOnRemove;
    tImpactVisuals m_impact;
    KyCollisionHitList m_pierce;
    std::vector<KyApplyStatusEffect> m_statusList;
    Math::KyVector2 m_accelVector;
    float m_accelMagnitude = 0.0f;
    float m_accelDuration = 0.0f;
    float m_accelTimer = 0.0f;
    // Homing: "maxrange", "turnrate", "acquiretime", "refreshtime",
    // "angleweight", "distweight", "distbias".
    float m_homing[7] = {0.0f, 0.0f, 0.125f, 0.0f, 4.0f, 2.0f, 0.5f};
    KyEntityHandle m_homingTarget;
    Math::KyVector2 m_homingPoint;
    bool m_homingKnown = false;
    float m_retargetTimer = 0.0f;
    float m_searchTimer = kTargetMessageInterval;
    std::vector<KyEntityHandle> m_ignoreList;
    Math::KyVector2 m_lastContactPoint;
    KyEntityHandle m_lastTarget;
    bool m_subscribed = false;
};
