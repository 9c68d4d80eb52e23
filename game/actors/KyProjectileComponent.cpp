/*
 * Flies a shot from launch to removal: it steers the shot, collects what it strikes and turns
 * strikes into damage, a deflection, a ricochet or the end of the shot. The setters come first,
 * then PostInitialize hooks the shot to its collision body and to messages. From then on Tick
 * handles flight, BookContact queues contacts, ResolveContacts applies the queue, and the PostTick
 * message keeps targets up to date. Ending just sets m_ended; the PostTick that finds it set plays
 * the closing effects and destroys the entity. Bits in m_optional let a plain shot skip steps it
 * has no set-up for.
 */
#include "game/actors/KyProjectileComponent.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "engine/anim/KyParticleEffect.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyProjectileDetonateComponent.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyExplodePushComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyProjectileData.h"
#include "game/online/KyReplicationRecords.h"

KY_DEFINE_TYPE_RECORD(KyProjectileComponent, KyComponentBase::GetStaticType())

namespace KyProjectileMessages
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kRequestRemove = KyHash::Compute("Projectile.RequestRemove");
constexpr uint32_t kQueryDeflectProjectile = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kSetTarget = KyHash::Compute("Projectile.SetTarget");
constexpr uint32_t kSkipDodgeRegen = KyHash::Compute("Projectile.SkipDodgeRegen");
constexpr uint32_t kReportProjectileEnd = KyHash::Compute("ReportProjectileEnd");
constexpr uint32_t kInformDeflectProjectile = KyHash::Compute("InformDeflectProjectile");
constexpr uint32_t kQueryDeflectorOwner = KyHash::Compute("QueryDeflectorOwner");
constexpr uint32_t kRequestCachedVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr uint32_t kIsInvalidHomingTarget = KyHash::Compute("Weapon.IsInvalidHomingTarget");
constexpr uint32_t kStatsDeflectTriggered = KyHash::Compute("PlayerStatsDeflectTriggered");
// Level geometry: terrain, platform, dig-through.
constexpr uint32_t kShouldImpactOnPoint = KyHash::Compute("Projectile.ShouldBulletImpactHappenOnPointOfImpact");
constexpr uint32_t kCharacterIsAi = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kDetonateProcess = KyHash::Compute("ProjectileDetonate.Process");
constexpr uint32_t kUpdateInheritMotion = KyHash::Compute("Projectile.UpdateInheritMotion");
constexpr uint32_t kFlipOrientOnCommand = KyHash::Compute("Projectile.FlipOrientOnCommand");
constexpr uint32_t kGeometryCategories = 1 | 2 | 4;
constexpr uint16_t kPropCategory = 8192;
constexpr float kFinalPropRadius = 0.8f;

// Atomic, so the count stays right when projectiles are created, destroyed or counted on different
// threads.
std::atomic<int32_t> g_liveProjectiles{0};
}  // namespace KyProjectileMessages

namespace PMsg = KyProjectileMessages;

namespace
{
float LengthOf(const Math::KyVector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Math::KyVector2 Normalised(const Math::KyVector2& v)
{
    // A vector shorter than 1e-6 comes back unchanged rather than divided by almost zero, so
    // callers must be ready for a result that is not of unit length.
    const float length = LengthOf(v);
    return length > 1e-6f ? Math::KyVector2(v.x / length, v.y / length) : v;
}
}  // namespace

// The status lists of the shots come from and go back to the thread's
// spares, so that a burst of shots with statuses allocates no list for them;
// a list is taken when it is first filled (most shots carry no statuses).
using ShotStatusLists = KySpareVectors<KyApplyStatusEffect, 512>;
// The same for the list of the shooter's riders and mounts, filled each tick.
using ShotIgnoreLists = KySpareVectors<KyEntityHandle, 512>;

namespace
{
template <class Lists, class List>
void TakeSpareIfNone(List& list)
{
    // Capacity is tested, not size: a list that was filled and then cleared still owns its storage
    // and must keep it, or that storage would be lost to the spares.
    if (list.capacity() == 0)
        list = Lists::Take();
}
}  // namespace

namespace
{
// The live count goes up before the component's two kilobytes of members are
// written: a locked add behind them waits for all those stores to land.
int32_t CountedLive(int32_t priority)
{
    PMsg::g_liveProjectiles.fetch_add(1);
    return priority;
}
}  // namespace

KyProjectileComponent::KyProjectileComponent(int32_t priority)
    : KyComponentBase(CountedLive(priority))
{
}

KyProjectileComponent::~KyProjectileComponent()
{
    // Balances the increment made while the base class was being constructed; the lists' storage
    // then goes back to the spares for later shots.
    PMsg::g_liveProjectiles.fetch_sub(1);
    ShotStatusLists::Give(std::move(m_statusList));
    ShotStatusLists::Give(std::move(m_altStatusList));
    ShotIgnoreLists::Give(std::move(m_ignoreList));
}

int32_t KyProjectileComponent::GetLiveCount() { return PMsg::g_liveProjectiles.load(); }

void KyProjectileComponent::ReserveRideChainLists(size_t count)
{
    std::vector<std::vector<KyEntityHandle>> lists;
    lists.reserve(count);
    // The lists are all taken before the first is given back. Giving each one back at once could
    // hand out the same spare again and again, leaving one list in reserve instead of count.
    for (size_t i = 0; i < count; ++i)
        lists.push_back(ShotIgnoreLists::Take(KyProjectileUtil::kRideChainRoom));
    for (std::vector<KyEntityHandle>& list : lists)
        ShotIgnoreLists::Give(std::move(list));
}

// A failed allocation yields a null pointer here, not an exception, so the caller has to check the
// result.
KyComponentBase* KyProjectileComponent::Create() { return new (std::nothrow) KyProjectileComponent(); }

KyComponentBase* KyProjectileComponent::Clone(const KyComponentBase* source)
{
    // Projectiles are built by code; a template copy carries only the base values.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyProjectileComponent::SetMotion(const Math::KyVector2& velocity, float lifetime, bool rangeLimited,
                                      float deflectRangeMult)
{
    m_velocity = velocity;
    // Zero, negative, infinite and NaN lifetimes all become kMinLifetime; NaN fails the first
    // comparison. The countdown in Tick therefore starts from a finite value.
    m_lifetime = lifetime > 0.0f && std::isfinite(lifetime) ? lifetime : kMinLifetime;
    // A value of -1 marks a shot whose lifetime is not renewed by deflection. With a lifetime of 2
    // and a multiplier of 0.5, a range-limited shot stores 1 for its first renewal.
    m_deflectLifetime = rangeLimited ? m_lifetime * deflectRangeMult : -1.0f;
}

void KyProjectileComponent::SetFromDefinition(const KyProjectileData& data)
{
    m_bonusPropDamage = data.bonuspropdamage;
    m_minSpeedToAttackImpact = data.minspeedtoattackimpact;
    m_deflectMult = data.deflectmult;
    m_deflectNegation = data.deflectnegation;
    m_deflectHitsEnemies = data.deflecthitsenemies;
    m_skipDodgeRegen = data.skipdodgeregen;
    m_impactOnRemove = data.impactonremove;
    m_orientToVel = data.orienttovel;
    m_areaAffectsInactiveHitShapes = data.areadamageaffectsinactivehitshapes;
    m_areaAffectsAttacker = data.areadamageaffectsattacker;
    m_unmovedByDeflection = data.unmovedbydeflection;
    m_goreType = ToBits(data.goretype);
    // Most shots carry no statuses and spawn nothing: empty over empty is
    // left alone.
    if (!data.applystatus.empty())
    {
        // The spare has to be in place before the assignment, so that the copy can go into its
        // storage instead of allocating a new one.
        TakeSpareIfNone<ShotStatusLists>(m_statusList);
        m_statusList = data.applystatus;
    }
    else
        m_statusList.clear();
    if (!data.spawnonremove.IsEmpty() || !m_spawnOnRemove.IsEmpty())
        m_spawnOnRemove = data.spawnonremove;
    // The homing slots are read by index elsewhere: 0 is the range within which a target is kept,
    // 1 the turn rate in degrees per second, 2 the wait after a search that found nothing, 3 the
    // recheck interval, and 4 to 6 go to PickTarget as weights and bias.
    m_homing[0] = data.homing.maxrange;
    m_homing[1] = data.homing.turnrate;
    m_homing[2] = data.homing.acquiretime;
    m_homing[3] = data.homing.refreshtime;
    m_homing[4] = data.homing.angleweight;
    m_homing[5] = data.homing.distweight;
    m_homing[6] = data.homing.distbias;
    m_orbit[0] = data.orbit.radius;
    m_orbit[1] = data.orbit.seekdist;
    m_orbit[2] = data.orbit.falltime;
    m_orbit[3] = data.orbit.turnrate;
    m_orbit[4] = data.orbit.closerate;
    m_orbit[5] = data.orbit.followstrength;
    m_orbit[6] = data.orbit.followbuffer;
    m_sineDistance = data.sinwave.verticaldistance;
    m_orientToVelContinuous = data.orienttovelcontinuous;
    m_flipOrientOnCommand = data.fliporientoncommand;
    m_ricochetOnTargets = data.ricochetontargets;
    m_onRemoveCalcPoint = data.onremovecalcpoint;
    // Both switches must be set in the data. End(true) can still take the detonation away later.
    m_detonate = data.detonate.enabled && data.detonate.triggeronremove;
    // The homing, orbit, sine and facing values must be stored by now, because the bits are worked
    // out from them.
    NoteOptionalSteps();
}

void KyProjectileComponent::NoteOptionalSteps()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The per-frame fields lead the component: the Tick reads the first 20
    // bytes, the PostTick step 28 from m_ended to the hit list's head (one
    // line for most blocks, two at most), 44 in all.
    static_assert(offsetof(KyProjectileComponent, m_collision) == sizeof(KyComponentBase));
    static_assert(offsetof(KyProjectileComponent, m_optional) + sizeof(m_optional) -
                          offsetof(KyProjectileComponent, m_collision) <= 20 &&
                      offsetof(KyProjectileComponent, m_pierce) + KyCollisionHitList::kTickBytes -
                              offsetof(KyProjectileComponent, m_ended) <= 28,
                  "a field read every frame sits in the block at the top, anything else below it");
#pragma GCC diagnostic pop
    // A set bit means that a step may have work, not that it does; the steps test their own fields
    // as well. New bits are merged into the old ones, so calling this again can add a step but
    // does not take one away, and kOptionalPending survives.
    uint8_t bits = 0;
    if (IsHoming())
        bits |= kOptionalHoming;
    if (IsOrbiting())
        bits |= kOptionalOrbit;
    if (m_sineDistance > 0.0f)
        bits |= kOptionalSine;
    if (m_rotMotion.IsActive() || m_perpMotion.IsActive())
        bits |= kOptionalWave;
    if (!m_trailAsset.IsEmpty())
        bits |= kOptionalTrail;
    if (m_ricochetOnCamera)
        bits |= kOptionalRicochet;
    if (m_orientToVelContinuous)
        bits |= kOptionalFace;
    m_optional |= bits;
}

void KyProjectileComponent::SetAttackValues(float lifeSteal, float replenishLife, float armorDamage,
                                            float roboticBonus)
{
    // ApplyHit reads these slots by position, so their order here and there must stay the same.
    m_attackValues[0] = lifeSteal;
    m_attackValues[1] = replenishLife;
    m_attackValues[2] = armorDamage;
    m_attackValues[3] = roboticBonus;
}

// The kind is later cast to the damage source type, and kinds 1 and 2 count as gun shots when the
// projectile is deflected. A report id of 0 means that nobody is told when the projectile ends.
void KyProjectileComponent::SetShot(int32_t shotKind, uint32_t weaponId, bool critical, bool charged,
                                    int32_t reportId)
{
    m_shotKind = shotKind;
    m_weaponTag = weaponId;
    m_critical = critical;
    m_chargedShot = charged;
    m_reportId = reportId;
}

void KyProjectileComponent::SetPierce(int32_t count, float expire) { m_pierce.Reset(count, expire); }

void KyProjectileComponent::SetAcceleration(float angle, float magnitude, float duration, float delay)
{
    // The angle is in radians, as the standard cosine and sine take it.
    m_accelVector = Math::KyVector2(std::cos(angle) * magnitude, std::sin(angle) * magnitude);
    m_accelMagnitude = magnitude;
    m_accelDuration = duration;
    // The delay is counted on the same timer as the push. With a duration of 0.5 and a delay of
    // 0.2 it starts at 0.7, and Tick begins to accelerate once it has fallen to 0.5.
    m_accelTimer = duration + delay;
}

KyComponentCollision* KyProjectileComponent::GetCollision() const
{
    // The cached pointer is valid from PostInitialize until RemoveEntity clears it; outside that
    // span the component is looked up on the entity.
    if (m_collision != nullptr)
        return m_collision;
    KyEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

Math::KyVector2 KyProjectileComponent::GetPosition() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y) : Math::KyVector2();
}

// Velocity, homing, orbit and flip settings are read here to set up the body and the
// subscriptions, so the setters have to run first.
void KyProjectileComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    m_startPosition = GetPosition();
    m_collision = entity->GetComponent<KyComponentCollision>();
    if (KyComponentCollision* collision = m_collision)
    {
        // The body's callbacks are bound to this object by raw pointer. RemoveEntity has to undo
        // each binding, or the body could call into a component that is gone.
        collision->m_snapshotEnabled = false;
        collision->SetLinearVelocity(m_velocity);
        collision->m_attackContactHandler.Set<&KyProjectileComponent::BookContact>(this);
        KyComponentCollision::Delegate resolve;
        resolve.Set<&KyProjectileComponent::ResolveContacts>(this);
        collision->m_postStepDelegates.push_back(resolve);
        // The contacts to resolve are booked through the attack contact
        // handler alone, and each resolution leaves none booked.
        collision->m_attackContactsDelegate = resolve;
    }
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
    {
        manager->SubscribeToMsg(GetEntityHandle(), PMsg::kPostTick);
        // What was subscribed is remembered in flags instead of being asked again at removal, so
        // the unsubscribing matches even if the settings change during flight.
        m_subscribedInheritMotion = IsOrbiting();
        if (m_subscribedInheritMotion)
            manager->SubscribeToMsg(GetEntityHandle(), PMsg::kUpdateInheritMotion);
        m_subscribedFlipOrient = m_flipOrientOnCommand;
        if (m_subscribedFlipOrient)
            manager->SubscribeToMsg(GetEntityHandle(), PMsg::kFlipOrientOnCommand);
        m_subscribed = true;
    }
    if (IsHoming())
        m_retargetTimer = m_homing[2];
    // A negative x scale means that the entity is mirrored to face left; both wave motions are
    // told so at their start.
    const bool facingLeft = entity->GetScale().x < 0.0f;
    m_rotMotion.Start(facingLeft);
    m_perpMotion.Start(facingLeft);
    // Repeated after the waves have been started, since their IsActive is one of the things the
    // bits depend on.
    NoteOptionalSteps();
}

void KyProjectileComponent::Initialize()
{
    KyComponentBase::Initialize();
    // Paired with the Leave at the top of RemoveEntity.
    m_deflectAnswerer.EnterOwnerOf(*this);
}

void KyProjectileComponent::RemoveEntity()
{
    m_deflectAnswerer.Leave();
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // The shooter's side is told of the end just when it gave a report id and still exists. The
    // argument carries this entity's index and the result slot carries the report id.
    if (manager != nullptr && m_reportId != 0 && m_source.IsValid())
    {
        KyEntityMessage report(PMsg::kReportProjectileEnd);
        report.SetArgument(GetEntityHandle().GetIndex());
        report.SetResult(m_reportId);
        manager->SendMsg(m_source, report);
    }
    if (manager != nullptr && m_subscribed)
    {
        manager->UnSubscribeToMsg(GetEntityHandle(), PMsg::kPostTick);
        if (m_subscribedInheritMotion)
            manager->UnSubscribeToMsg(GetEntityHandle(), PMsg::kUpdateInheritMotion);
        if (m_subscribedFlipOrient)
            manager->UnSubscribeToMsg(GetEntityHandle(), PMsg::kFlipOrientOnCommand);
    }
    m_subscribed = false;
    m_subscribedInheritMotion = false;
    m_subscribedFlipOrient = false;
    ReleaseTrail(false);
    // This runs while the cached pointer is still set; m_collision is cleared after the callbacks
    // have been unbound.
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_attackContactHandler.Clear();
        if (collision->m_attackContactsDelegate.IsBoundTo(this))
            collision->m_attackContactsDelegate.Clear();
        auto& delegates = collision->m_postStepDelegates;
        // The body's list may hold delegates of other owners, so just the entries bound to this
        // object are taken out.
        delegates.erase(std::remove_if(delegates.begin(), delegates.end(),
                                       [this](const KyComponentCollision::Delegate& d) { return d.IsBoundTo(this); }),
                        delegates.end());
    }
    m_collision = nullptr;
    KyComponentBase::RemoveEntity();
}

// Marks the shot as finished without destroying it; the next PostTick does that. A silent end also
// drops the impact, the detonation and the spawned entity, while a plain one leaves them as they
// were set.
void KyProjectileComponent::End(bool silent)
{
    m_ended = true;
    m_playEndAnimation = false;
    if (silent)
    {
        m_impactOnRemove = false;
        m_detonate = false;
        m_spawnOnRemove = KyStringFixed<64>();
    }
}

// A hit that finishes the projectile shows its impact where it hit: no
// impact on removal and no end animation, but it still detonates and leaves
// its spawn-on-remove entity.
void KyProjectileComponent::EndOnHit()
{
    m_ended = true;
    m_playEndAnimation = false;
    m_impactOnRemove = false;
}

// The frames of the graphic's "bullet" child clip (0 without one).
int32_t KyProjectileComponent::BulletFrames() const
{
    const KyEntity* entity = GetEntity();
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    return clip != nullptr ? int32_t(clip->GetChildByName(kBulletClip).GetTotalFrames()) : 0;
}

// Names the flights that Tick tries to leave to the game thread: a shooter waiting to be taken
// over, a ricochet off a known camera rectangle, and a live shot with an explode push component,
// whose warning Tick updates.
bool KyProjectileComponent::FlightNeedsGameThread() const
{
    if (MayDo(kOptionalPending) && !m_pendingShooter.IsNull())
        return true;
    if (MayDo(kOptionalRicochet) && m_ricochetOnCamera && m_cameraRectValid)
        return true;
    const KyEntity* entity = GetEntity();
    return m_lifetime > 0.0f && !m_ended && entity != nullptr &&
           entity->GetComponent<KyExplodePushComponent>() != nullptr;
}

void KyProjectileComponent::Tick(float dt)
{
    if (FlightNeedsGameThread() && LeaveTickToGameThread())
        return;
    // A null handle names no entity: only a handed-over shooter is looked up.
    if (MayDo(kOptionalPending) && !m_pendingShooter.IsNull() && m_pendingShooter.IsValid())
    {
        // The handover prepared by Deflect takes effect here, at the start of a tick. The pending
        // handle and its bit are cleared together, so it happens once.
        m_shooter = m_pendingShooter;
        m_pendingShooter = KyEntityHandle();
        m_optional &= uint8_t(~kOptionalPending);
        // The attack volume changes sides: a player's attack strikes enemies'
        // hit volumes, an enemy's attack players'.
        if (KyComponentCollision* collision = GetCollision())
        {
            // Category and mask are switched in pairs, so one side's bits go off as the other's go
            // on. With m_playerSide true the volume ends up with category 64 and mask bit 256 set,
            // and with 512 and 32 cleared.
            KyCollisionInterface& volumes = collision->GetInterface();
            volumes.SetVolumeCategoryBits(kCollisionVolumeAttack, 64, m_playerSide);
            volumes.SetVolumeCategoryBits(kCollisionVolumeAttack, 512, !m_playerSide);
            volumes.SetVolumeMaskBits(kCollisionVolumeAttack, 256, m_playerSide);
            volumes.SetVolumeMaskBits(kCollisionVolumeAttack, 32, !m_playerSide);
        }
        m_playerSide = false;
    }
    if (m_lifetime > 0.0f && !m_ended)
    {
        m_lifetime -= dt;
        if (m_lifetime <= 0.0f)
        {
            // End clears m_playEndAnimation, so the flag has to be set after the call. A bullet
            // clip of one frame or none has nothing to play.
            End(false);
            m_playEndAnimation = BulletFrames() > 1;
        }
        else if (KyExplodePushComponent* push = GetEntity() != nullptr
                                                    ? GetEntity()->GetComponent<KyExplodePushComponent>()
                                                    : nullptr)
            push->UpdateWarning(m_lifetime);
    }
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    // The steps below each start by asking whether they have anything to do;
    // a shot without the matching set-up skips them without reading their
    // fields (which lie on lines of their own).
    if (MayDo(kOptionalOrbit | kOptionalWave))
        RemoveAdditiveVelocities(*collision);
    if (m_accelTimer > 0.0f)
    {
        m_accelTimer -= dt;
        // While the timer is above the duration the delay is still running and the velocity is
        // left alone.
        if (m_accelTimer <= m_accelDuration)
        {
            Math::KyVector2 velocity = collision->GetLinearVelocity();
            // A steered shot gains speed along its present heading, because a fixed direction
            // would pull against the steering. Other shots get the stored vector added.
            const bool steering = IsHoming() || IsOrbiting();
            if (!steering)
                velocity = Math::KyVector2(velocity.x + m_accelVector.x * dt, velocity.y + m_accelVector.y * dt);
            else
            {
                const float speed = LengthOf(velocity);
                if (speed > 1e-6f)
                {
                    // At speed 10 with a magnitude of 20 and a dt of 0.1, the new speed is 12 and
                    // the scale 1.2. A shot that stands still has no heading and is not sped up.
                    const float scale = (speed + m_accelMagnitude * dt) / speed;
                    velocity = Math::KyVector2(velocity.x * scale, velocity.y * scale);
                }
            }
            collision->SetLinearVelocity(velocity);
        }
    }
    if (MayDo(kOptionalHoming))
        TurnTowardsTarget(dt);
    if (MayDo(kOptionalOrbit))
        TurnAroundOrbitTarget(dt);
    if (MayDo(kOptionalSine | kOptionalWave))
        AddWeave(*collision, dt);
    if (MayDo(kOptionalRicochet))
        RicochetOffCamera(*collision);
    // Comes last, so that the shot faces along the velocity left by acceleration, steering, weave
    // and ricochet.
    if (MayDo(kOptionalFace) && m_orientToVelContinuous)
        Face(collision->GetLinearVelocity());
}

// Steers towards the point that KeepHomingTarget stored in an earlier PostTick, changing the
// heading but not the speed. It does nothing without a known point, at almost no speed, or when
// the shot already sits on the point.
void KyProjectileComponent::TurnTowardsTarget(float dt)
{
    KyComponentCollision* collision = GetCollision();
    if (!IsHoming() || !m_homingKnown || collision == nullptr)
        return;
    const Math::KyVector2 velocity = collision->GetLinearVelocity();
    const float speed = LengthOf(velocity);
    if (speed < 1e-6f)
        return;
    const Math::KyVector2 position = GetPosition();
    const Math::KyVector2 toTarget(m_homingPoint.x - position.x, m_homingPoint.y - position.y);
    const float distance = LengthOf(toTarget);
    if (distance < 1e-6f)
        return;
    // Turns degrees per second into radians for this tick: a rate of 180 at a dt of 1/60 allows 3
    // degrees, about 0.052 radians.
    const float maxTurn = m_homing[1] * 3.14159265f / 180.0f * dt;
    const Math::KyVector2 direction =
        TurnDirection(Math::KyVector2(velocity.x / speed, velocity.y / speed),
                      Math::KyVector2(toTarget.x / distance, toTarget.y / distance), maxTurn);
    if (m_orientToVel)
        Face(direction);
    collision->SetLinearVelocity(Math::KyVector2(direction.x * speed, direction.y * speed));
}

int32_t KyProjectileComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == PMsg::kPostTick)
    {
        // A PostTick that arrives with a true result is passed over, for a flying shot as well as
        // for an ended one.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        const float dt = message.GetArgument<float>();
        // A shot that ended during Tick or contact resolution gets its closing effects here
        // instead of another step.
        if (m_ended)
            EndedPostTick();
        else
            PostTickStep(dt);
        return kMsgResultHandled;
    }
    if (id == PMsg::kRequestRemove)
    {
        // Refusing a second request keeps a silent end from wiping the impact or spawn of a shot
        // that has already finished.
        if (m_ended)
            return kMsgResultNotHandled;
        End(true);
        return kMsgResultHandled;
    }
    if (id == PMsg::kQueryDeflectProjectile)
    {
        const KyDeflectData* data = message.GetPointerArgument<KyDeflectData>();
        if (data == nullptr)
            return kMsgResultNotHandled;
        // The slot holds a float stored as raw bits, the deflect negation in the layout
        // BookContact uses. The query is accepted below 256; a NaN fails the comparison and is
        // refused.
        return std::bit_cast<float>(data->values[1]) < 256.0f ? kMsgResultHandled : kMsgResultNotHandled;
    }
    if (id == PMsg::kSetTarget)
    {
        const KyRemoteRequest* request = message.GetPointerArgument<KyRemoteRequest>();
        if (request == nullptr || !IsHoming())
            return kMsgResultNotHandled;
        if (!(request->other == m_homingTarget))
        {
            m_homingTarget = request->other;
            // The stored point belongs to the old target, so steering pauses until
            // KeepHomingTarget has found the new one's centre.
            m_homingKnown = false;
        }
        if (KyComponentCollision* collision = GetCollision();
            collision != nullptr && std::isfinite(request->point.x) && std::isfinite(request->point.y))
        {
            const Math::KyVector2 current = collision->GetLinearVelocity();
            const Math::KyVector2 given = request->point;
            const Math::KyVector2 a = Normalised(current);
            const Math::KyVector2 b = Normalised(given);
            // 0.7071 is the cosine of 45 degrees. Within that angle the shot keeps its own heading
            // and takes over the speed alone, which avoids a visible jerk: flying (10, 0) and
            // given (12, 5), it becomes (13, 0). Given (6, 8), the cosine is 0.6 and the velocity
            // is taken as it is.
            if (m_homingTarget.IsValid() && a.x * b.x + a.y * b.y > 0.7071f)
            {
                const float speed = LengthOf(given);
                collision->SetLinearVelocity(Math::KyVector2(a.x * speed, a.y * speed));
            }
            else
                collision->SetLinearVelocity(given);
        }
        return kMsgResultHandled;
    }
    if (id == PMsg::kUpdateInheritMotion)
    {
        InheritOrbitMotion();
        return kMsgResultHandled;
    }
    if (id == PMsg::kFlipOrientOnCommand)
    {
        const auto* flip = message.GetPointerArgument<KyProjectileMessage::tFlipOrientOnCommand>();
        // The command is obeyed only when it names this shot's source as owner, so other shooters'
        // flips leave the shot alone.
        if (flip == nullptr || !m_flipOrientOnCommand || !(flip->owner == m_source) || !std::isfinite(flip->mirror))
            return kMsgResultNotHandled;
        FlipOrient(flip->facing == 1, flip->mirror);
        return kMsgResultHandled;
    }
    if (id == PMsg::kSkipDodgeRegen)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        message.SetResult(m_skipDodgeRegen ? 1 : 0);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the same seven ids that HandleMessage tests. Keep the two in step when adding or
// removing one.
KY_DEFINE_HANDLED_MESSAGES(KyProjectileComponent, PMsg::kPostTick, PMsg::kRequestRemove, PMsg::kQueryDeflectProjectile, PMsg::kSetTarget, PMsg::kUpdateInheritMotion, PMsg::kFlipOrientOnCommand, PMsg::kSkipDodgeRegen)

void KyProjectileComponent::PostTickStep(float dt)
{
    // The shooter's riders and mounts are never hit by its shots. Most
    // shooters ride nothing and carry nobody: their shots' empty lists stay
    // as they are, unread.
    if (m_ignoring || KyProjectileUtil::HasRideLinks(m_shooter))
    {
        TakeSpareIfNone<ShotIgnoreLists>(m_ignoreList);
        KyProjectileUtil::CollectRideChain(m_shooter, m_ignoreList);
        m_ignoring = !m_ignoreList.empty();
    }
    m_pierce.UpdateCooldowns(dt);
    // A negative minimum speed turns this check off.
    if (m_attackEnabled && m_minSpeedToAttackImpact >= 0.0f)
    {
        Math::KyVector2 velocity;
        KyEntityMessage query(PMsg::kRequestCachedVelocity);
        query.SetArgument(&velocity);
        if (SendMsgToEntity(query) == kMsgResultHandled)
        {
            const float squared = velocity.x * velocity.x + velocity.y * velocity.y;
            // A velocity of practically zero does not disarm the shot, but a slow one does. With a
            // minimum of 5, a velocity of (3, 4) gives 25 <= 25 and the attack is switched off.
            if (squared > 1e-12f && squared <= m_minSpeedToAttackImpact * m_minSpeedToAttackImpact)
                m_attackEnabled = false;
        }
    }
    if (MayDo(kOptionalHoming) && IsHoming())
        KeepHomingTarget(dt);
    if (MayDo(kOptionalOrbit) && IsOrbiting())
        KeepOrbitTarget();
    if (MayDo(kOptionalTrail))
        UpdateTrail();
    if (MayDo(kOptionalRicochet) && m_ricochetOnCamera)
        RefreshCameraRect();
}

void KyProjectileComponent::KeepHomingTarget(float dt)
{
    const KyEntity* entity = GetEntity();
    // A shot without an entity counts as having authority. The side with authority chooses
    // targets; a remote copy searches for none and waits for Projectile.SetTarget.
    const bool authority = entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote;
    bool searched = false;
    if (authority)
    {
        bool search = false;
        // With a refresh interval, the target is checked when the timer runs out and kept if it is
        // alive and within range. Without one, a new search starts as soon as the handle stops
        // being valid.
        if (m_homing[3] > 0.0f)
        {
            m_retargetTimer -= dt;
            if (m_retargetTimer <= 0.0f)
            {
                Math::KyVector2 centre;
                const bool keep = KyHealthUtils::IsAlive(m_homingTarget) &&
                                  KyCollisionMessage::QueryVolumeShapeCenter(m_homingTarget, centre);
                const Math::KyVector2 position = GetPosition();
                const float dx = centre.x - position.x;
                const float dy = centre.y - position.y;
                // The centre is filled in when keep is true; the test of keep comes first, so a
                // distance worked out from an unfilled centre does not count.
                if (keep && dx * dx + dy * dy <= m_homing[0] * m_homing[0])
                    m_retargetTimer = m_homing[3];
                else
                    search = true;
            }
        }
        else
            search = !m_homingTarget.IsValid();
        if (search)
        {
            SearchHomingTarget();
            searched = true;
        }
    }
    else if (!m_homingTarget.IsValid())
    {
        m_homingTarget = KyEntityHandle();
        m_retargetTimer = 0.0f;
    }
    // A search sends its own target message and restarts the timer, so the periodic one is left
    // out in that step to avoid sending twice.
    if (!searched)
    {
        m_searchTimer -= dt;
        if (m_searchTimer <= 0.0f)
        {
            m_searchTimer = kTargetMessageInterval;
            if (authority)
                SendTargetMessage();
        }
    }
    Math::KyVector2 centre;
    // Worked out anew in each step on both sides, so Tick stops steering as soon as the target
    // dies or has no centre to give.
    m_homingKnown = KyHealthUtils::IsAlive(m_homingTarget) &&
                    KyCollisionMessage::QueryVolumeShapeCenter(m_homingTarget, centre);
    if (m_homingKnown)
        m_homingPoint = centre;
}

void KyProjectileComponent::SearchHomingTarget()
{
    const KyEntityHandle best = PickTarget(m_homing[0], m_homing[4], m_homing[5], m_homing[6]);
    m_homingTarget = best;
    // A target found is looked at again after the refresh time; after an empty search the next one
    // waits for the acquire time.
    m_retargetTimer = best.IsValid() ? m_homing[3] : m_homing[2];
    m_searchTimer = kTargetMessageInterval;
    // Sent even when nothing was found, so that the loss of a target is passed on as well.
    SendTargetMessage();
}

void KyProjectileComponent::SendTargetMessage()
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr || entity->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    Math::KyVector2 velocity;
    if (KyComponentCollision* collision = GetCollision())
        velocity = collision->GetLinearVelocity();
    KyGameEntityUtils::SendRemoteProjectileTarget(GetEntityHandle(), m_homingTarget, velocity);
}

// Chooses one closing effect in order of rank: the impact, then the detonation, then the end
// animation. Destroying the entity has to stay last, because the steps before it still use the
// entity.
void KyProjectileComponent::EndedPostTick()
{
    KyEntity* entity = GetEntity();
    bool detonated = false;
    if (m_impactOnRemove)
        ImpactOnRemove();
    else if (m_detonate && entity != nullptr)
    {
        // An armed detonate add-on goes off instead of the end animation.
        const KyProjectileDetonateComponent* detonate = entity->GetComponent<KyProjectileDetonateComponent>();
        // An add-on that has already exploded does not go off twice; the shot then falls back to
        // its end animation and its spawn.
        if (detonate != nullptr && !detonate->HasExploded())
        {
            KyEntityMessage process(PMsg::kDetonateProcess);
            SendMsgToEntity(process);
            detonated = true;
        }
    }
    if (!detonated && !m_impactOnRemove && m_playEndAnimation)
        PlayEndAnimation();
    // A detonation takes the place of the spawn-on-remove entity; the other endings leave it.
    if (!detonated)
        SpawnOnRemove();
    ReleaseTrail(true);
    if (entity != nullptr)
        entity->Destroy();
}

// Called by the collision body for a contact. It drops those that must not count, asks the struck
// entity whether it deflects the shot, and queues the answer with the contact; damage and movement
// wait for ResolveContacts.
void KyProjectileComponent::BookContact(const KyCollisionHitRecord& contact)
{
    if (m_ended || !m_attackEnabled)
        return;
    const KyEntityHandle& entity = contact.m_entity;
    // The ignored entity is normally the last deflector. Without this test, a shot that still
    // overlaps it would be deflected again at once.
    if (entity.GetIndex() == 0 || entity.GetIndex() == m_shooter.GetIndex() ||
        entity.GetIndex() == m_ignoreEntity.GetIndex())
        return;
    for (const KyEntityHandle& ignored : m_ignoreList)
        if (ignored.GetIndex() == entity.GetIndex())
            return;
    KyCollisionHitRecord record = contact;
    record.m_deflectionKind = kNotDeflected;
    // The alternative hit is never deflected.
    KyEntityMgr* manager = IsAltHit(contact.m_categoryBits) ? nullptr : KyEntityMgr::PeekInstance();
    if (manager != nullptr)
    {
        KyDeflectData data;
        // The floats travel as raw bits in integer slots; the reader has to turn them back with a
        // bit cast, not a numeric conversion.
        data.values[0] = std::bit_cast<uint32_t>(m_deflectMult);
        data.values[1] = std::bit_cast<uint32_t>(m_deflectNegation);
        data.values[2] = m_chargedShot ? 1u : 0u;
        KyDeflectResponseData response(m_damage);
        KyEntityMessage query(PMsg::kQueryDeflectProjectile);
        query.SetArgument(static_cast<const KyDeflectData*>(&data));
        // The response sits on this stack frame and is filled in through the pointer while the
        // message is being sent.
        query.SetResult(&response);
        if (manager->SendMsg(entity, query) == kMsgResultHandled)
        {
            const bool gunShot = m_shotKind == 1 || m_shotKind == 2;
            // The second flag reflects gun shots alone. For another kind of shot with both flags
            // set, the first flag decides and the result is a clean deflection.
            record.m_deflectionKind = (response.secondFlag && gunShot) ? kReflected
                                      : response.firstFlag             ? kDeflectedClean
                                                                       : kDeflected;
            record.m_deflectionValue = response.value;
            record.m_deflectionName = response.text;
        }
    }
    m_pierce.AddHit(record);
}

void KyProjectileComponent::ResolveContacts()
{
    if (m_ended || !m_attackEnabled)
    {
        // The queue is emptied here too, so contacts booked just before the end are not applied
        // later.
        m_pierce.ClearHits();
        return;
    }
    bool stopped = false;
    bool any = false;
    for (int32_t i = 0; i < m_pierce.GetHitCount(); ++i)
    {
        // Copied by value, so the record stays usable whatever the impact or ricochet does to the
        // hit list.
        const KyCollisionHitRecord contact = *m_pierce.GetHit(i);
        if (contact.IsOrdinary())
        {
            any = true;
            Impact(contact);
            m_lastContactPoint = contact.m_point;
            m_lastContactDirection = contact.m_direction;
            m_lastTarget = contact.m_entity;
            // Level geometry stops the shot whatever its pierce count, and the contacts queued
            // behind it are not applied.
            if ((contact.m_categoryBits & PMsg::kGeometryCategories) != 0)
            {
                stopped = true;
                break;
            }
            if (m_ricochetOnTargets && contact.m_blockPierce >= 0)
                RicochetOffTarget(contact);
            continue;
        }
        // Such a shot flies on through a deflector, which takes no damage from this contact.
        if (m_unmovedByDeflection)
            continue;
        // The first deflection ends the resolution: contacts before it have done their damage, and
        // those after it are dropped because the shot now flies another way.
        Deflect(contact);
        m_pierce.ClearHits();
        return;
    }
    // A pierce count of 2 allows three targets. With two used up and one pending, 2 + 1 >= 3 ends
    // the shot.
    const int32_t budget = m_pierce.GetMaxPierce() + 1;
    if (any && (stopped || m_pierce.GetPendingPierce() + m_pierce.GetUsedPierce() >= budget))
    {
        // A shot without a damage radius makes one small area hit as it ends, against props alone,
        // around the last contact and leaving out the target it has just struck.
        if (!(m_damageRadius > 0.0f))
            AreaHit(PMsg::kPropCategory, m_lastTarget, PMsg::kFinalPropRadius, m_lastContactPoint);
        EndOnHit();
    }
    // Comes after the budget test, which needs this step's hits still counted as pending.
    m_pierce.CommitHits();
}

// Damage is dealt before the loss is taken off, so the first target gets the full amount. A
// contact with a negative block pierce gets a direct hit without area damage, and causes neither a
// loss nor an impact effect.
void KyProjectileComponent::Impact(const KyCollisionHitRecord& contact)
{
    HitTarget(contact.m_entity, contact.m_point, contact.m_direction, contact.m_categoryBits,
              contact.m_blockPierce < 0);
    if (contact.m_blockPierce < 0)
        return;
    if (std::fabs(m_lossPerHit) > 1e-6f)
    {
        // The loss multiplies: with 0.25 per hit, a damage of 100 becomes 75 and then 56.25. A
        // loss of 1 or more leaves nothing and ends the shot.
        m_damage *= 1.0f - m_lossPerHit;
        if (m_damage <= 0.0f)
        {
            m_damage = 0.0f;
            EndOnHit();
        }
    }
    ShowImpact(contact);
}

void KyProjectileComponent::RicochetOffTarget(const KyCollisionHitRecord& contact)
{
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = GetCollision();
    const Math::KyVector2 velocity = CachedVelocity();
    // The dot product is negative when the shot moves into the surface. Otherwise it is already
    // leaving, and a bounce could send it back in.
    if (entity == nullptr || collision == nullptr ||
        !(contact.m_normal.x * velocity.x + contact.m_normal.y * velocity.y < 0.0f))
        return;
    // The entity and its body are both moved to the contact point so that they agree on where the
    // bounce starts.
    entity->SetPosition(contact.m_point.x, contact.m_point.y);
    collision->SetBodyPosition(contact.m_point);
    m_ignoreEntity = KyEntityHandle();
    ResetTargets();
    const float speed = LengthOf(velocity);
    // The shot leaves straight along the normal, not at a mirrored angle: a velocity of (6, 8) on
    // a normal of (0, -1) becomes (0, -10).
    const Math::KyVector2 bounced(contact.m_normal.x * speed, contact.m_normal.y * speed);
    collision->SetLinearVelocity(bounced);
    if (m_orientToVel)
        Face(bounced);
}

void KyProjectileComponent::ShowImpact(const KyCollisionHitRecord& contact)
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // Bullets mostly strike between the point of contact and the reported
    // point, unless what they touch wants the exact point.
    Math::KyVector2 point = contact.m_point;
    bool exact = false;
    if (manager != nullptr)
    {
        KyEntityMessage ask(PMsg::kShouldImpactOnPoint);
        ask.SetResult(false);
        exact = manager->SendMsg(contact.m_entity, ask) == kMsgResultHandled && ask.GetResult<bool>();
    }
    // Two draws out of three move the effect to the midpoint: a contact at x = 10 with a reported
    // position of 14 shows at 12. The draw affects the effect's place and not the damage.
    if (!exact && KyRandNonDetNumManager::GetInstance()->Draw() % 3u != 0u)
        point = Math::KyVector2((contact.m_point.x + contact.m_position.x) * 0.5f,
                                (contact.m_point.y + contact.m_position.y) * 0.5f);
    const bool geometry = (contact.m_categoryBits & PMsg::kGeometryCategories) != 0;
    // With y growing downwards, a surface facing up has a negative normal y, so floors lie below
    // the limit. Without a floor asset the ordinary one is used, but it is still aligned to the
    // normal.
    const bool floor = geometry && contact.m_normal.y < KyGameCollisionUtil::GetGroundLimit();
    const bool useFloor = floor && !m_impact.floorAsset.IsEmpty();
    const KyStringFixed<64>& asset = useFloor ? m_impact.floorAsset : m_impact.asset;
    const int32_t depth = entity->GetDepth() + m_impact.zOffset;
    const bool facingLeft = entity->GetScale().x < 0.0f;
    if (!asset.IsEmpty())
    {
        bool flip = facingLeft;
        if (m_impact.canFlip && KyRandNonDetNumManager::GetInstance()->RandUnit() > 0.5f)
            flip = !flip;
        KyProjectileUtil::CreateImpactGraphic(point, floor ? contact.m_normal : contact.m_direction, flip, depth,
                                              asset.CStr(), 1, nullptr, floor ? 1 : 0,
                                              useFloor ? m_impact.floorOccluder : m_impact.occluder);
    }
    RequestDecals(point);
    // The effect may be null. Its scale uses the absolute x because a shot facing left has a
    // negative one.
    if (KyParticleEffect* effect = KyProjectileUtil::CreateParticleEffect(m_impact.particle.CStr(), point, depth,
                                                                          uint32_t(GetEntityHandle().GetIndex())))
        effect->m_scale = std::max(std::fabs(entity->GetScale().x), entity->GetScale().y);
    // The struck entity is asked only when an enemy sound exists; otherwise the message is saved
    // and the ordinary sound is used.
    const bool enemy = !m_impact.enemySound.IsEmpty() && manager != nullptr && [&] {
        KyEntityMessage ask(PMsg::kCharacterIsAi);
        ask.SetResult(false);
        return manager->SendMsg(contact.m_entity, ask) == kMsgResultHandled && ask.GetResult<bool>();
    }();
    const KyStringFixed<64>& sound = enemy ? m_impact.enemySound : m_impact.sound;
    if (!sound.IsEmpty())
    {
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), sound.CStr(), true, false,
                                         false);
    }
}

void KyProjectileComponent::HitTarget(const KyEntityHandle& target, const Math::KyVector2& point,
                                      const Math::KyVector2& direction, uint32_t categories, bool skipArea)
{
    // An area hit that strikes something replaces the direct hit, so the target is not damaged
    // twice. If it strikes nothing, the direct hit below still goes ahead. The area is centred on
    // the shot, not on the contact point.
    if (m_damageRadius > 0.0f && !skipArea &&
        AreaHit(static_cast<uint16_t>(m_hitCategory | PMsg::kPropCategory), KyEntityHandle(), m_damageRadius,
                GetPosition()))
        return;
    if (!target.IsValid())
        return;
    // A mask of 0 lets the hit through for all categories.
    if (m_hitMask != 0 && (categories & m_hitMask) == 0)
        return;
    Math::KyVector2 hitDirection = direction;
    // A contact without a direction gets one from the shot to the target. It stays zero if the
    // target is gone or both are at the same place.
    if (hitDirection.x == 0.0f && hitDirection.y == 0.0f)
    {
        const Math::KyVector2 position = GetPosition();
        if (const KyEntity* entity = target.Get())
            hitDirection = Normalised(
                Math::KyVector2(entity->GetPosition().x - position.x, entity->GetPosition().y - position.y));
    }
    KyProjectileUtil::CheckDisplayCriticalHit(m_critical, target, point);
    ApplyHit(target, point, hitDirection, categories);
}

// Damages what lies within the radius, leaving out the shooter's ride chain and one more entity if
// given. False means that the query struck nothing, which HitTarget uses to fall back on a direct
// hit.
bool KyProjectileComponent::AreaHit(uint16_t categories, const KyEntityHandle& alsoExclude, float radius,
                                    const Math::KyVector2& centre)
{
    KyAreaDamageQuery::tParams params;
    params.anyVolume = m_areaAffectsInactiveHitShapes;
    params.includeSource = m_areaAffectsAttacker;
    params.source = m_shooter;
    // A spare list, handed back by the query when it ends.
    params.excluded = KyCombatQueryBuffers<KyEntityHandle>::Take();
    params.excluded.assign(m_ignoreList.begin(), m_ignoreList.end());
    if (alsoExclude.IsValid())
        params.excluded.push_back(alsoExclude);
    KyAreaDamageQuery query(std::move(params));
    if (!query.Run(centre, radius, categories, 0))
        return false;
    for (const KyAreaDamageQuery::tHit& hit : query.GetHits())
    {
        const Math::KyVector2 direction = Normalised(
            Math::KyVector2(hit.hitPosition.x - hit.queryPoint.x, hit.hitPosition.y - hit.queryPoint.y));
        KyProjectileUtil::CheckDisplayCriticalHit(m_critical, hit.entity, hit.hitPosition);
        ApplyHit(hit.entity, hit.queryPoint, direction, hit.category);
    }
    return true;
}

void KyProjectileComponent::SetAltHit(const std::vector<KyApplyStatusEffect>& statuses, uint16_t category,
                                      uint16_t mask, float damage)
{
    if (!statuses.empty())
        TakeSpareIfNone<ShotStatusLists>(m_altStatusList);
    m_altStatusList = statuses;
    // A category of 0 switches the alternative hit off, whatever the mask holds.
    m_altHitCategory = category;
    m_altHitMask = mask;
    m_altHitDamage = damage;
}

void KyProjectileComponent::ScaleStatusPower(float percent)
{
    KyProjectileUtil::ScaleStatusList(percent, m_statusList);
    KyProjectileUtil::ScaleStatusList(percent, m_altStatusList);
}

bool KyProjectileComponent::IsAltHit(uint32_t categories) const
{
    return m_altHitCategory != 0 && (categories & m_altHitMask) != 0;
}

void KyProjectileComponent::ApplyHit(const KyEntityHandle& target, const Math::KyVector2& point,
                                     const Math::KyVector2& direction, uint32_t categories)
{
    // Damage and statuses are switched together, so an alternative hit uses neither value of the
    // ordinary one.
    const bool alternative = IsAltHit(categories);
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = target;
    // The attacker is the current shooter, so after a handover the hit is credited to the one who
    // deflected the shot.
    info.attacker = m_shooter;
    info.attackName = KyHash::FromValue(m_weaponTag);
    info.sourceType = static_cast<eKyDamageSourceType>(m_shotKind);
    info.damage = alternative ? m_altHitDamage : m_damage;
    info.statusEffects = alternative ? m_altStatusList : m_statusList;
    info.direction = direction;
    info.hitPoint = point;
    info.lifesteal = m_attackValues[0];
    info.replenishLife = m_attackValues[1];
    info.extraModifier = m_attackValues[2];
    info.bonusAgainstRobots = m_attackValues[3];
    info.bonusAgainstProps = m_bonusPropDamage;
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_shooter);
    info.goreTypes = m_goreType;
    info.goreAllowed = m_goreType != 0;
    info.critical = m_critical;
    KyDamageMessage::ApplyDamage(info);
}

void KyProjectileComponent::RefreshDeflectLifetime()
{
    if (!(m_deflectLifetime > 0.0f))
        return;
    // Raises the lifetime to the stored value but does not shorten it, then shrinks the stored
    // value for next time. With 1.0 and a factor of 0.5, five deflections renew the flight with 1,
    // 0.5, 0.25, 0.125 and 0.0625; the next value, 0.03125, is under the limit and ends the
    // renewals.
    m_lifetime = std::max(m_lifetime, m_deflectLifetime);
    const float mult = KyGameServices::Get().m_damageSettings.deflectRangeMult;
    // A factor of 1 or more would let the shot be passed back and forth for ever, so it is
    // replaced by 0.5.
    m_deflectLifetime *= mult < 1.0f ? mult : 0.5f;
    if (m_deflectLifetime <= 0.05f)
        m_deflectLifetime = -1.0f;
}

void KyProjectileComponent::Deflect(const KyCollisionHitRecord& contact)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyEntityHandle& deflector = contact.m_entity;
    const bool reflect = contact.m_deflectionKind == kReflected;
    // An earlier handover that has not taken effect yet is cancelled; this deflection decides
    // anew.
    m_pendingShooter = KyEntityHandle();
    m_optional &= uint8_t(~kOptionalPending);
    m_playerSide = false;
    m_ignoreEntity = KyEntityHandle();
    ResetTargets();
    if (reflect)
    {
        // An expired timer makes a homing shot with a refresh interval check its target again in
        // the next step.
        m_retargetTimer = 0.0f;
        m_orbitFollow = 0.0f;
    }
    // An ordinary deflection still passes on the statuses left after pruning, if the hit mask
    // admits the deflector. A clean deflection or a reflection passes on none.
    if (contact.m_deflectionKind == kDeflected && !m_statusList.empty() &&
        (m_hitMask == 0 || (contact.m_categoryBits & m_hitMask) != 0))
    {
        KyApplyStatusEffectList remaining;
        KyStatusEffectMessage::PruneStatusListForDeflectHit(&m_statusList, &remaining);
        KyDamageMessage::ApplyStatusForDeflectHit(deflector, m_shooter, contact.m_point,
                                                  KyHash::FromValue(m_weaponTag), remaining);
    }
    ShowDeflect(contact);
    if (manager != nullptr)
    {
        KyEntityMessage inform(PMsg::kInformDeflectProjectile);
        inform.SetArgument(contact.m_direction);
        inform.SetResult(m_damage);
        manager->SendMsg(deflector, inform);
    }
    // Set after the clearing above, so that BookContact lets the shot leave the deflector without
    // striking it again.
    m_ignoreEntity = deflector;
    const bool gunShot = m_shotKind == 1 || m_shotKind == 2;
    if (gunShot)
        RefreshDeflectLifetime();
    // The deflector may answer with another entity as its owner; without a valid answer it stands
    // for itself.
    KyEntityHandle owner = deflector;
    if (manager != nullptr)
    {
        KyEntityMessage query(PMsg::kQueryDeflectorOwner);
        if (manager->SendMsg(deflector, query) == kMsgResultHandled)
            if (KyEntityHandle answered = query.GetResultHandle<int>(); answered.IsValid())
                owner = answered;
    }
    // A player's deflection of a shot not fired by a player can turn it against enemies. The
    // handover is merely noted here; Tick changes the shooter and the collision bits.
    if (!reflect && gunShot && m_deflectHitsEnemies && KyGameEntityUtils::IsPlayerEntity(owner) &&
        !KyGameEntityUtils::IsPlayerEntity(m_shooter))
    {
        m_pendingShooter = owner;
        m_optional |= kOptionalPending;
        m_playerSide = true;
    }
    if (contact.m_deflectionValue > 0.0f && manager != nullptr && KyGameEntityUtils::IsPlayerEntity(owner))
    {
        KyEntityMessage stats(PMsg::kStatsDeflectTriggered);
        stats.SetArgument(owner.GetIndex());
        manager->SendMsgToSubscribers(stats);
    }
    if (reflect)
    {
        // Reflect takes over the further flight, so the bounce below is left to the other kinds of
        // deflection.
        Reflect(contact, owner);
        return;
    }
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = GetCollision();
    if (entity == nullptr || collision == nullptr)
        return;
    entity->SetPosition(contact.m_point.x, contact.m_point.y);
    collision->SetBodyPosition(contact.m_point);
    const Math::KyVector2 velocity = CachedVelocity();
    // As with a ricochet, the shot turns onto the normal at its old speed if it was moving into
    // the surface; otherwise its velocity is left as it is.
    if (contact.m_normal.x * velocity.x + contact.m_normal.y * velocity.y < 0.0f)
    {
        const float speed = LengthOf(velocity);
        const Math::KyVector2 bounced(contact.m_normal.x * speed, contact.m_normal.y * speed);
        collision->SetLinearVelocity(bounced);
        if (m_orientToVel)
            Face(bounced);
    }
}
