// What a projectile leaves when it touches or ends: decals, deflection and
// reflection looks, the impact of an "impactonremove" projectile, its end
// animation and the entity it spawns on removal.
#include "game/actors/KyProjectileComponent.h"

#include <cmath>

#include "engine/anim/KyParticleEffect.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyExplodePushComponent.h"
#include "game/components/KyGraphicComponent.h"

namespace KyProjectileRemovalLocal
{
constexpr float kPi = 3.14159265f;
// The reflector component hashes the same text for the id it answers in HandleMessage. Both texts
// have to change together, or the question asked in Reflect gets no answer from it.
constexpr uint32_t kQueryReflectParams = KyHash::Compute("QueryReflectParams");
constexpr const char* kDefaultDeflectAsset = "fx.deflect";
constexpr const char* kDefaultDeflectSound = "sb_deflect";
constexpr float kDecalHalfSize = 0.25f;
// The span searched for level geometry around an "onremovecalcpoint" impact.
constexpr float kCalcPointSpan = 0.00390625f;
constexpr uint16_t kGeometryCategories = 1 | 2 | 4;

// Takes radians, while the function of the same name beside the deflector components takes
// degrees. (1, 0) turned by kPi / 2 gives (0, 1), up to rounding.
Math::KyVector2 Rotated(const Math::KyVector2& v, float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return Math::KyVector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// A null or empty name means silence, so callers can pass an optional sound without testing it.
// The play handle is local, so a caller gets nothing back to stop the sound with.
void PlaySoundOn(const KyEntityHandle& emitter, const char* sound)
{
    if (sound == nullptr || sound[0] == '\0')
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, emitter, emitter, sound, true, false, false);
}
}  // namespace KyProjectileRemovalLocal

namespace PRem = KyProjectileRemovalLocal;

void KyProjectileComponent::RequestDecals(const Math::KyVector2& point) const
{
    KyBounds2D area;
    // The area is a square half a unit wide around the point, with the top at the smaller y: (3,
    // 2) gives left 2.75, right 3.25, top 1.75 and bottom 2.25.
    area.m_left = point.x - PRem::kDecalHalfSize;
    area.m_right = point.x + PRem::kDecalHalfSize;
    area.m_top = point.y - PRem::kDecalHalfSize;
    area.m_bottom = point.y + PRem::kDecalHalfSize;
    area.m_valid = true;
    // Wall and floor decals are requested over the same area, and an unset name skips its decal.
    // Neither depends on which surface was hit.
    for (const KyStringFixed<64>* decal : {&m_wallDecal, &m_floorDecal})
        if (!decal->IsEmpty())
            KyDecalMessageDefs::CreateDecal(area, decal->CStr(), false);
}

void KyProjectileComponent::ShowDeflect(const KyCollisionHitRecord& contact)
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const KyEntity* deflector = contact.m_entity.Get();
    // The look is layered by the deflector's depth, and by the projectile's own once the deflector
    // can no longer be resolved. A deflector at depth 40 with a zOffset of 2 puts it at 42.
    const int32_t depth = (deflector != nullptr ? deflector->GetDepth() : entity->GetDepth()) + m_impact.zOffset;
    const bool facingLeft = entity->GetScale().x < 0.0f;
    // The x scale is negative when the projectile faces left, so its magnitude is compared: a
    // scale of (-1.5, 1.2) gives 1.5.
    const float scale = std::max(std::fabs(entity->GetScale().x), entity->GetScale().y);
    const char* asset = m_deflectAsset.IsEmpty() ? PRem::kDefaultDeflectAsset : m_deflectAsset.CStr();
    const KyEntityHandle graphic = KyProjectileUtil::CreateImpactGraphic(contact.m_point, contact.m_normal, facingLeft,
                                                                         depth, asset, 1, nullptr, 1, m_deflectOccluder);
    // Multiplies the scale the graphic was created with instead of replacing it, so a mirrored
    // axis stays mirrored.
    if (KyEntity* shown = graphic.Get())
        shown->SetScale(shown->GetScale().x * scale, shown->GetScale().y * scale);
    if (KyParticleEffect* effect = KyProjectileUtil::CreateParticleEffect(
            m_deflectParticle.CStr(), contact.m_point, depth, uint32_t(GetEntityHandle().GetIndex())))
        effect->m_scale = scale;
    // The name carried by the contact comes first, then the projectile's own deflect sound, then
    // the default, so this path has a sound even with nothing configured.
    const char* sound = !contact.m_deflectionName.IsEmpty() ? contact.m_deflectionName.CStr()
                        : !m_deflectSound.IsEmpty()         ? m_deflectSound.CStr()
                                                            : PRem::kDefaultDeflectSound;
    PRem::PlaySoundOn(GetEntityHandle(), sound);
}

// Turns the projectile into a shot of the reflector's owner: new hit filter and rolled damage
// first, then reversed motion, then the move to the contact point. The motion members and the
// body's velocity are changed separately and must get the same factor and turn, or steering and
// actual flight drift apart.
void KyProjectileComponent::Reflect(const KyCollisionHitRecord& contact, const KyEntityHandle& owner)
{
    // The reflector says how the shot goes back; without an answer it keeps
    // its damage and statuses and returns at the same speed.
    KyProjectileReflectParams params;
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(PRem::kQueryReflectParams);
        query.SetResult(&params);
        manager->SendMsg(contact.m_entity, query);
    }
    // The new owner waits in m_pendingShooter behind the kOptionalPending flag; m_shooter is left
    // as it is here.
    m_pendingShooter = owner;
    m_optional |= kOptionalPending;
    m_hitCategory = 32;
    m_hitMask = 0;
    SetAltHit({}, 0, 0, 0.0f);
    m_weaponTag = KyHash::Compute(params.weaponid.CStr());
    // The roll takes the weapon tag set just above and works on the damage and status list in
    // place. It has to come before the multiplier, which scales what was rolled: 20 damage at a
    // multiplier of 1.5 becomes 30. A multiplier of zero or less leaves the roll unscaled.
    KyProjectileUtil::RollMeleeHitValues(m_weaponTag, owner, m_damage, m_statusList);
    if (m_reflectDamageMult > 0.0f)
    {
        m_damage *= m_reflectDamageMult;
        for (KyApplyStatusEffect& status : m_statusList)
            status.value *= m_reflectDamageMult;
    }
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = GetCollision();
    // An infinite or NaN multiplier would spread into every motion value below, so it counts as 1.
    // With 0.5, a velocity of (8, -2) becomes (-4, 1).
    const float factor = std::isfinite(params.speedmult) ? params.speedmult : 1.0f;
    const Math::KyVector2 before = CachedVelocity();
    Math::KyVector2 velocity(-before.x * factor, -before.y * factor);
    m_velocity = Math::KyVector2(-m_velocity.x * factor, -m_velocity.y * factor);
    m_accelVector = Math::KyVector2(-m_accelVector.x * factor, -m_accelVector.y * factor);
    m_accelMagnitude *= factor;
    m_rotMotion.angularSpeed *= factor;
    m_perpMotion.angularSpeed *= factor;
    NoteOptionalSteps();
    // NaN fails the first test and infinity the second, so the turn below is finite. With no
    // inaccuracy no random number is drawn.
    if (std::fabs(params.inaccuracy) > 1e-6f && std::isfinite(params.inaccuracy))
    {
        const float range = std::fabs(params.inaccuracy);
        // One draw serves all three vectors, which keeps velocity and acceleration at the same
        // angle to each other. An inaccuracy of 5 turns them by up to 5 degrees, about 0.087
        // radians, to either side.
        const float turn = KyShotRandom::RangeFloat(-range, range, owner, KyShotRandom::GetStreamMessageId()) *
                           PRem::kPi / 180.0f;
        velocity = PRem::Rotated(velocity, turn);
        m_velocity = PRem::Rotated(m_velocity, turn);
        m_accelVector = PRem::Rotated(m_accelVector, turn);
    }
    // Ownership, damage and motion members are already changed by now; without an entity or a body
    // just the placement and the new body velocity are skipped.
    if (entity == nullptr || collision == nullptr)
        return;
    // Entity and physics body hold their own positions, so both are moved to the contact.
    entity->SetPosition(contact.m_point.x, contact.m_point.y);
    collision->SetBodyPosition(contact.m_point);
    collision->SetLinearVelocity(velocity);
    if (m_orientToVel)
        Face(velocity);
}

void KyProjectileComponent::ImpactOnRemove()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector2 position = GetPosition();
    Math::KyVector2 point = position;
    const int32_t depth = entity->GetDepth() + m_impact.zOffset;
    // Above zero, this value turns the search on and also lengthens it. At y = 10 with a value of
    // 0.5 the vertical ray runs from 9.49609375 to 10.50390625. If it meets nothing, the point
    // stays at the projectile's position.
    if (m_onRemoveCalcPoint > 0.0f)
    {
        // Settle the burst on the level geometry it lies against.
        KyQueryAttackRayCast ray;
        const Math::KyVector2 from(point.x, point.y - PRem::kCalcPointSpan - m_onRemoveCalcPoint);
        const Math::KyVector2 to(point.x, point.y + PRem::kCalcPointSpan + m_onRemoveCalcPoint);
        if (ray.FindTargets(from, to, PRem::kGeometryCategories, KyEntityHandle()) && !ray.GetTargets().empty())
            point = ray.GetTargets().front().m_point;
    }
    if (!m_impact.asset.IsEmpty())
    {
        float scaleX = entity->GetScale().x;
        // The random number is drawn just for assets that may flip, and mirrors about half of
        // them. It comes from the non-deterministic generator, so machines may show different
        // sides.
        if (m_impact.canFlip &&
            KyRandNonDetNumManager::GetInstance()->RandUnit() > 0.5f)
            scaleX = -scaleX;
        const KyEntityHandle graphic = KyProjectileUtil::CreateImpactGraphic(
            point, Math::KyVector2(-1.0f, 0.0f), false, depth, m_impact.asset.CStr(), 1, nullptr, 0, m_impact.occluder);
        // Here the projectile's scale replaces the graphic's own, unlike in ShowDeflect, and the
        // sign of scaleX carries the flip.
        if (KyEntity* shown = graphic.Get())
            shown->SetScale(scaleX, entity->GetScale().y);
    }
    RequestDecals(point);
    if (KyParticleEffect* effect = KyProjectileUtil::CreateParticleEffect(m_impact.particle.CStr(), point, depth,
                                                                          uint32_t(GetEntityHandle().GetIndex())))
        effect->m_scale = std::max(std::fabs(entity->GetScale().x), entity->GetScale().y);
    // The burst is centred on the projectile itself, not on the settled point.
    HitTarget(KyEntityHandle(), position, Math::KyVector2(), 0, false);
    PRem::PlaySoundOn(GetEntityHandle(), m_impact.sound.CStr());
    if (KyExplodePushComponent* push = entity->GetComponent<KyExplodePushComponent>())
        push->Explode(KyEntityHandle(), position);
}

// Shows the ending on a separate entity with the same graphic, so it doesn't depend on the
// projectile's entity staying. The copy takes over frame, rotation and scale to continue the
// picture without a jump.
void KyProjectileComponent::PlayEndAnimation()
{
    KyEntity* entity = GetEntity();
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const uint16_t bulletFrame = clip->GetChildByName(kBulletClip).GetCurrentFrame();
    const KyEntityHandle shown =
        KyProjectileUtil::CreateImpactGraphic(GetPosition(), Math::KyVector2(1.0f, 0.0f), false, entity->GetDepth(),
                                              graphic->GetGraphicName().CStr(), clip->GetCurrentFrame(), nullptr, 0, true);
    KyEntity* copy = shown.Get();
    if (copy == nullptr)
        return;
    copy->SetRotation(entity->GetRotation());
    copy->SetScale(entity->GetScale().x, entity->GetScale().y);
    // The bullet inside plays its ending on from where the flight left it.
    const KyGraphicComponent* copyGraphic = copy->GetComponent<KyGraphicComponent>();
    // The copy's inner clip starts one frame after the one read from the projectile: frame 7 in
    // flight continues at 8.
    if (KyMovieClipObject* copyClip = copyGraphic != nullptr ? copyGraphic->GetClip() : nullptr)
        copyClip->GetChildByName(kBulletClip).GotoAndPlay(uint16_t(bulletFrame + 1));
}

void KyProjectileComponent::SpawnOnRemove()
{
    KyEntity* entity = GetEntity();
    if (m_spawnOnRemove.IsEmpty() || entity == nullptr)
        return;
    const KyEntity* shooter = m_shooter.Get();
    // A shooter under remote authority ends the method here. A local one spawns the entity and
    // also sends the request for the other machines; with no shooter the entity is spawned here
    // and nothing is sent.
    const bool localShooter = shooter != nullptr && shooter->GetAuthorityState() != kEntityAuthorityRemote;
    if (shooter != nullptr && !localShooter)
        return;
    const KyComponentCollision* collision = GetCollision();
    // Takes the collision's z offset back out of the entity's depth: depth 12 with an offset of 2
    // spawns at 10.
    const int32_t depth = entity->GetDepth() - (collision != nullptr ? collision->GetZOffset() : 0);
    const Math::KyVector2 position = GetPosition();
    const Math::KyVector2& impact = m_lastContactDirection;
    // A quarter turn is added to the contact direction, so (0, -1) gives 0 and (1, 0) gives kPi /
    // 2. A zero direction has no angle and uses 0.
    const float angle = (impact.x != 0.0f || impact.y != 0.0f) ? std::atan2(impact.y, impact.x) + PRem::kPi / 2.0f
                                                               : 0.0f;
    const float at[2] = {position.x, position.y};
    KyEntity* spawned = KyGameEntityUtils::CreateGenericEntityNonNetworked(at, depth, m_spawnOnRemove.CStr(),
                                                                           KyProjectileUtil::kSpawnOnRemoveLayer, true);
    if (spawned == nullptr)
        return;
    KyHazardMessage::ConfigureHazard(spawned->GetHandle(), angle, -1, 0);
    KyDamageMessage::ConfigureAttackInfo(spawned->GetHandle(), m_shooter, m_attackValues[0], m_attackValues[1]);
    if (localShooter)
        KyGameEntityUtils::RequestRemoteProjSpawnItem(m_shooter, m_spawnOnRemove.CStr(), position, uint32_t(depth),
                                                      angle, m_attackValues[0], m_attackValues[1]);
}
