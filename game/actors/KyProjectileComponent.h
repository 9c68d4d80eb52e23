#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyCollisionHitList.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyStatusEffectTypes.h"

class KyComponentCollision;
class KyMovieClipObject;
struct KyCollisionHitRecord;
struct KyProjectileData;

// The flying part of every shot and thrown grenade ("projectile"). Built by
// KyProjectileUtil::CreateProjectile, it counts down its life, accelerates,
// homes on targets, books the contacts of its attack volume during each
// physics step and resolves them after it: deflection, reflection, or a hit
// that damages its target (alone or in an area) until its pierce count is
// spent or it meets level geometry. It ends at the next "PostTick" after it
// finished. Projectiles have no snapshot; only a homing projectile's target
// crosses the network (game message 77). On top of its flight it may weave
// (sine wave, rotation and perpendicular motion, each added for one physics
// step), orbit a target, bounce off the camera's edges or off its targets,
// and drag a trail graphic. Each impact shows the shot's impact graphic (the
// floor one on a floor), its decals, particle and sound; an ended projectile
// plays its end animation or impact, and may leave an entity behind.
class KyProjectileComponent : public KyComponentBase
{
public:
    // Made and deleted in bursts (a burst of fire): the memory of the last
    // ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyProjectileComponent, 2048)

    static constexpr const char* kTypeName = "projectile";
    // The shortest life a projectile gets.
    static constexpr float kMinLifetime = 0.015625f;
    static constexpr float kTargetMessageInterval = 0.125f;
    // The child clip of the graphic that holds the flying bullet.
    static constexpr const char* kBulletClip = "bullet";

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

    // Rotation ("rotmotion") or perpendicular ("perpmotion") motion: a
    // weave added to the flight one physics step at a time, eased in over
    // its lerp frames.
    struct tWaveMotion
    {
        float amplitude = 0.0f;
        float angularSpeed = 0.0f;
        float offset = 0.0f;
        float angle = 0.0f;
        float blendRate = 0.0f;
        float blend = 0.0f;
        float drift = 0.0f;
        bool perpendicular = false;

        // From a start angle and the record's radius (or distance), time,
        // offset and lerp frames; all zero unless the first two are positive.
        void Set(bool isPerpendicular, float startAngle, float radius, float time, float offsetValue,
                 float lerpFrames);
        bool IsActive() const;
        // The start angle and offset of a projectile facing left or right.
        void Start(bool facingLeft);
        // This tick's additive velocity for the current velocity.
        Math::KyVector2 Advance(const Math::KyVector2& velocity, float dt);
    };

    // The camera edges a "ricochetoncamera" projectile bounces off: the
    // velocity with the offending components negated; false (velocity
    // unchanged) when no edge is crossed. The bottom edge never reflects.
    static bool RicochetOffRect(const Math::KyVector2& position, Math::KyVector2& velocity, float minX, float minY,
                                float maxX);
    // The rotation table of camera ricochets.
    static float RicochetTurn(int32_t index);
    // The unit direction `from` turned towards the unit direction `to` by at
    // most `maxTurn` radians.
    static Math::KyVector2 TurnDirection(const Math::KyVector2& from, const Math::KyVector2& to, float maxTurn);

    explicit KyProjectileComponent(int32_t priority = 0);
    ~KyProjectileComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // A shot's flight, on any thread; a tick that resolves a handed-over
    // shooter, may ricochet off the camera's edges (which asks its entity for
    // the cached velocity) or may show an explosive's warning clip is left to
    // the game thread.
    void Tick(float dt) override;
    bool TicksOnAnyThread() const override { return true; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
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
    void SetDecals(const KyStringFixed<64>& wall, const KyStringFixed<64>& floor) { m_wallDecal = wall, m_floorDecal = floor; }
    void SetRotMotion(float startAngle, float radius, float time, float offset, float lerpFrames);
    void SetPerpMotion(float startAngle, float dist, float time, float offset, float lerpFrames);
    void SetTrailGraphic(const KyStringFixed<64>& asset, float offsetX, float offsetY, float refWidth, float maxDist);
    void SetRicochet(bool onCamera, float randomAngle, int32_t startIndex);
    void SetRicochetOnTargets(bool ricochet) { m_ricochetOnTargets = ricochet; }
    void SetUnmovedByDeflection(bool unmoved) { m_unmovedByDeflection = unmoved; }
    void SetSinePhaseFlip(bool headingBit) { m_sinePhaseFlip = !headingBit; }
    void SetReflectDamageMult(float mult) { m_reflectDamageMult = mult; }
    // The alternative hit ("althit"): what a contact whose categories meet
    // `mask` takes instead of the shot's own damage and statuses.
    void SetAltHit(const std::vector<KyApplyStatusEffect>& statuses, uint16_t category, uint16_t mask, float damage);
    void SetDeflectVisuals(const KyStringFixed<64>& asset, const KyStringFixed<64>& particle,
                           const KyStringFixed<64>& sound, bool occluder);
    // The impact, decal and deflection visuals of the definition, the names
    // of its lists taken at the shot's picks, written in place (what
    // SetImpactVisuals, SetDecals and SetDeflectVisuals set, without the copies
    // of a record in between).
    void SetVisualsFromDefinition(const KyProjectileData& data, int32_t impactAssetPick, int32_t impactFloorAssetPick,
                                  int32_t wallDecalPick, int32_t floorDecalPick, int32_t deflectAssetPick);
    // Raises the power of the statuses the shot took from its definition (its
    // own and the alternative hit's) by the percent of a status bonus; after
    // SetFromDefinition and SetAltHit.
    void ScaleStatusPower(float percent);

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
    uint32_t GetWeaponTag() const { return m_weaponTag; }
    const KyEntityHandle& GetOrbitTarget() const { return m_orbitTarget; }
    const tWaveMotion& GetRotMotion() const { return m_rotMotion; }
    const tWaveMotion& GetPerpMotion() const { return m_perpMotion; }
    const std::vector<KyApplyStatusEffect>& GetStatusList() const { return m_statusList; }
    const std::vector<KyApplyStatusEffect>& GetAltStatusList() const { return m_altStatusList; }
    KyMovieClipObject* GetTrailClip() const { return m_trailClip.GetId() != 0 ? m_trailClip.Get() : nullptr; }
    // Whether the flying PostTick step should run (tests drive it directly).
    void PostTickStep(float dt);

    // The count of live projectile components in the process.
    static int32_t GetLiveCount();
    // Keeps `count` spare lists with a ride chain's room on the calling
    // thread, so that the shots in flight at once (up to that many) take
    // their lists of the shooter's riders and mounts without allocating.
    static void ReserveRideChainLists(size_t count);

private:
    void End(bool silent);
    void EndOnHit();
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
    // Whether this tick does any of what Tick leaves to the game thread.
    bool FlightNeedsGameThread() const;
    void EndedPostTick();
    // Motion on top of the flight (KyProjectileComponent_motion.cpp).
    KyEntityHandle PickTarget(float range, float angleWeight, float distWeight, float distBias) const;
    void KeepOrbitTarget();
    void TurnAroundOrbitTarget(float dt);
    void ResetTargets();
    void RemoveAdditiveVelocities(KyComponentCollision& collision);
    void AddWeave(KyComponentCollision& collision, float dt);
    void RicochetOffCamera(KyComponentCollision& collision);
    void UpdateTrail();
    void RefreshCameraRect();
    void ReleaseTrail(bool leaveGraphic);
    void Face(const Math::KyVector2& direction);
    Math::KyVector2 CachedVelocity() const;
    enum eOptional : uint8_t
    {
        kOptionalHoming = 1,
        kOptionalOrbit = 2,
        kOptionalSine = 4,
        kOptionalWave = 8,   // rotation or perpendicular motion
        kOptionalTrail = 16,
        kOptionalRicochet = 32,  // off the camera's edges
        kOptionalFace = 64,      // facing the velocity every tick
        kOptionalPending = 128,  // m_pendingShooter may name a shooter
    };
    bool MayDo(uint8_t bits) const { return (m_optional & bits) != 0; }
    // Sets the bits of the optional steps the set-up so far gives something to do.
    void NoteOptionalSteps();
    bool IsHoming() const { return m_homing[0] > 0.0f && m_homing[1] > 0.0f; }
    bool IsOrbiting() const { return m_orbit[0] > 0.0f && m_orbit[1] > 0.0f; }
    // Removal effects (ended PostTick).
    void PlayEndAnimation();
    void SpawnOnRemove();
    void ImpactOnRemove();
    void Reflect(const KyCollisionHitRecord& contact, const KyEntityHandle& owner);
    void RequestDecals(const Math::KyVector2& point) const;
    void InheritOrbitMotion();
    bool IsAltHit(uint32_t categories) const;
    void FlipOrient(bool faceLeft, float mirror);
    void ShowDeflect(const KyCollisionHitRecord& contact);
    void RicochetOffTarget(const KyCollisionHitRecord& contact);
    int32_t BulletFrames() const;
    Math::KyVector2 GetPosition() const;
    // The entity's collision, found once when the projectile starts (its
    // steps ask for it every frame); looked up while it is not yet known.
    KyComponentCollision* GetCollision() const;

    // --- Read by the Tick and the flying PostTick step of every shot, every
    // frame: together right after the base, so that a plain shot (no homing,
    // orbit, weave, trail, rider) reads these 44 bytes of its two kilobytes,
    // the Tick the first 20 and the PostTick step the last 28. Each optional
    // step is asked of m_optional first. The static_assert in
    // KyProjectileComponent.cpp holds the spans: a field read every frame
    // goes here, anything else below.
    KyComponentCollision* m_collision = nullptr;
    float m_lifetime = kMinLifetime;
    float m_accelTimer = 0.0f;
    bool m_ended = false;
    bool m_attackEnabled = true;
    // kOptional* bits: the optional steps that may have something to do. A
    // bit is set by the set-up that makes its step do something and never
    // cleared (but kOptionalPending, cleared with the pending shooter), and
    // each step still asks its own fields: a clear bit only says the step
    // would do nothing.
    uint8_t m_optional = 0;
    // m_ignoreList is not empty.
    bool m_ignoring = false;
    float m_minSpeedToAttackImpact = -1.0f;
    KyEntityHandle m_shooter;
    // Its head (the cooling count, then what a physics step reads) follows
    // the shooter; the rest of it and the lists below are read only when
    // there is something in them.
    KyCollisionHitList m_pierce;
    std::vector<KyEntityHandle> m_ignoreList;
    // --- The rest: set-up, hits, and the optional steps' own fields.
    Math::KyVector2 m_startPosition;
    Math::KyVector2 m_velocity;
    float m_deflectLifetime = -1.0f;
    float m_damage = 0.0f;
    float m_attackValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_bonusPropDamage = 0.0f;
    float m_damageRadius = 0.0f;
    float m_lossPerHit = 0.0f;
    float m_deflectMult = 0.0f;
    float m_deflectNegation = 0.0f;
    bool m_deflectHitsEnemies = false;
    bool m_skipDodgeRegen = false;
    uint16_t m_hitCategory = 32;
    uint16_t m_hitMask = 0;
    int32_t m_shotKind = 0;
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
    KyEntityHandle m_pendingShooter;
    KyEntityHandle m_ignoreEntity;
    KyStringFixed<64> m_spawnOnRemove;
    tImpactVisuals m_impact;
    std::vector<KyApplyStatusEffect> m_statusList;
    Math::KyVector2 m_accelVector;
    float m_accelMagnitude = 0.0f;
    float m_accelDuration = 0.0f;
    // Homing: "maxrange", "turnrate", "acquiretime", "refreshtime",
    // "angleweight", "distweight", "distbias".
    float m_homing[7] = {0.0f, 0.0f, 0.125f, 0.0f, 4.0f, 2.0f, 0.5f};
    KyEntityHandle m_homingTarget;
    Math::KyVector2 m_homingPoint;
    bool m_homingKnown = false;
    float m_retargetTimer = 0.0f;
    float m_searchTimer = kTargetMessageInterval;
    Math::KyVector2 m_lastContactPoint;
    KyEntityHandle m_lastTarget;
    bool m_subscribed = false;
    // Which of the optional messages PostInitialize subscribed to.
    bool m_subscribedInheritMotion = false;
    bool m_subscribedFlipOrient = false;
    // Decals, deflection looks and the reflect multiplier.
    KyStringFixed<64> m_wallDecal;
    KyStringFixed<64> m_floorDecal;
    KyStringFixed<64> m_deflectAsset;
    KyStringFixed<64> m_deflectParticle;
    KyStringFixed<64> m_deflectSound;
    bool m_deflectOccluder = true;
    float m_reflectDamageMult = 0.0f;
    std::vector<KyApplyStatusEffect> m_altStatusList;
    uint16_t m_altHitCategory = 0;
    uint16_t m_altHitMask = 0;
    float m_altHitDamage = 0.0f;
    // Weaves: sine wave ("verticaldistance"), rotation and perpendicular motion.
    float m_sineDistance = 0.0f;
    float m_sinePhase = 0.0f;
    float m_sineLast = 0.0f;
    bool m_sinePhaseFlip = true;
    tWaveMotion m_rotMotion;
    tWaveMotion m_perpMotion;
    Math::KyVector2 m_rotVelocity;
    Math::KyVector2 m_perpVelocity;
    // Orbit: "radius", "seekdist", "falltime", "turnrate", "closerate",
    // "followstrength", "followbuffer"; its target and factors.
    float m_orbit[7] = {0.0f, 0.0f, 0.0f, 720.0f, 720.0f, 1.0f, 0.125f};
    KyEntityHandle m_orbitTarget;
    Math::KyVector2 m_orbitPoint;
    bool m_orbitKnown = false;
    float m_orbitFollow = 0.0f;
    float m_orbitRadiusFactor = 1.0f;
    // Ricochets.
    bool m_ricochetOnTargets = false;
    bool m_ricochetOnCamera = false;
    float m_ricochetRandAngle = 0.0f;
    int32_t m_ricochetIndex = 0;
    bool m_cameraRectValid = false;
    float m_cameraRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // min x, min y, max x, max y
    bool m_orientToVelContinuous = false;
    bool m_flipOrientOnCommand = false;
    // A deflection that switches the shot to the players' side (applied with
    // the pending shooter at the next tick).
    bool m_playerSide = false;
    // The share of the orbit target's motion added before the last physics step.
    Math::KyVector2 m_inheritedVelocity;
    // Removal.
    bool m_playEndAnimation = false;
    float m_onRemoveCalcPoint = -1.0f;
    bool m_detonate = false;
    Math::KyVector2 m_lastContactDirection;
    // Trail graphic: asset, offsets, reference width, maximum distance; its
    // clip and where it was made.
    KyStringFixed<64> m_trailAsset;
    float m_trail[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    KyMovieClipHandle m_trailClip;
    Math::KyVector2 m_trailStart;
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
};
