// Turning one particle template into a live particle: placement, every drawn
// quantity and the effect's modifiers.
#include <algorithm>
#include <cmath>

#include "engine/anim/IKyParticleClip.h"
#include "engine/anim/KyParticle.h"
#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleRandom.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"

Math::KyVector2 KyParticleEffect::GetRandomVector2(const KyVarianceRange& x, const KyVarianceRange& y)
{
    // Drawn into two locals because C++ leaves the evaluation order of function arguments open;
    // this keeps x drawn before y.
    KyParticleRandom random;
    const float vx = random.Varied(x);
    const float vy = random.Varied(y);
    return Math::KyVector2(vx, vy);
}

bool KyParticleEffect::RollChance(float p)
{
    KyParticleRandom random;
    return random.Chance(p);
}

// Takes a particle from the manager, which on a full pool is the oldest live one, and fills it
// from t and the effect's modifiers. Later steps overwrite some earlier ones, so the order of the
// lines matters.
void KyParticleEffect::SpawnNewParticle(const KyCameraBase* camera, const KyParticleTemplate& t)
{
    if (m_manager == nullptr)
        return;
    KyParticle* particle = m_manager->GetFreeParticle();
    if (particle == nullptr)
        return;
    KyParticleRandom random;

    const int32_t depth = m_depth + int32_t(t.zOffset.m_base) + int32_t(random.UpTo(t.zOffset.m_spread));
    KyDisplayNodeObject* entity = ResolveAttachment();
    // Layer -1 selects screen space only together with an entity that resolves; otherwise the
    // particle is set up in world space with the layer as given.
    if (t.layer == -1 && entity != nullptr)
        particle->InitScreenSpaceParticle(t, t.frameLabel.CStr(), t.frame, t.playback, t.instanceClip.CStr(),
                                          t.instanceClipPlayback, entity, m_position, t.occluder, depth);
    else
    {
        // The layer takes room for the whole pool at once, not particle by particle.
        if (KyLayer* layer = m_layers != nullptr ? m_layers->GetLayer(t.layer) : nullptr)
            layer->MakeChildRoom(int32_t(m_manager->GetParticlePool().GetCapacity()));
        particle->InitWorldSpaceParticle(m_layers, t, t.frameLabel.CStr(), t.frame, t.playback,
                                         t.instanceClip.CStr(), t.instanceClipPlayback, t.layer, m_position,
                                         t.occluder, depth);
    }
    if (!particle->IsAlive())
        return;  // no layer manager: nothing was set up, the pool takes it back

    if (!t.subClip.IsEmpty())
        particle->SetSubClip(t.subClip.CStr(), t.subClipFrame, t.stopSubClip, t.subClipIsExportName);
    particle->SetColorTransform(m_colorMultiply, m_colorAdd);
    particle->SetFlag(KyParticle::kFlagUpdateWhilePaused, m_updateWhilePaused != 0);

    Math::KyVector2 p = particle->m_position;
    Math::KyVector2 v = GetRandomVector2(t.speed.m_axis[0], t.speed.m_axis[1]);
    // An edge spawn asks the clip for its bounds; nothing below changes the
    // clip, so a particle that checks the view caches that answer.
    const bool measured = t.spawnType != kParticleSpawnNormal;
    bool hadBounds = false;
    Math::KyAABB bounds;
    if (measured)
    {
        // A clip without bounds leaves both corners at 0, so the edge spawn works with a
        // zero-sized extent.
        Math::KyVector2 lo(0.0f, 0.0f), hi(0.0f, 0.0f);
        hadBounds = particle->GetClip() != nullptr && particle->GetClip()->GetBounds(bounds);
        if (hadBounds)
        {
            lo = Math::KyVector2(bounds.m_minX, bounds.m_minY);
            hi = Math::KyVector2(bounds.m_maxX, bounds.m_maxY);
        }
        KyParticleUtil::BuildSpawnPosAndVel(camera, t.spawnType, t.spawnOffsetX, t.spawnOffsetY, t.retainX,
                                            t.retainY, lo, hi, p, v);
    }

    // A factor of 0 means no impact, not a standstill. With v = (10, 3), factor 2 and direction
    // (0.6, 0.8) the result is (10 * 2 * 0.6, 10 * 2 * 0.8 + 3) = (12, 19). The boost comes after,
    // so the factor does not scale it.
    if (m_impactFactor != 0.0f)
        v = Math::KyVector2(v.x * m_impactFactor * m_impactDirection.x,
                            v.x * m_impactFactor * m_impactDirection.y + v.y);
    v = v + m_velocityBoost;

    Math::KyVector2 offset = GetRandomVector2(t.origin.m_axis[0], t.origin.m_axis[1]);
    if ((t.alignToParentRot || t.alignToParentFacing) && entity != nullptr)
    {
        // Mirrored before it is turned, so the flip works along the entity's own x axis: after a
        // quarter turn an offset of (5, 0) would have no x left to negate.
        if (t.alignToParentFacing && entity->GetScale().x < 0.0f)
            offset.x = -offset.x;
        if (t.alignToParentRot && std::fabs(entity->GetRotation()) > 1e-6f)
            offset.Rotate(entity->GetRotation());
    }
    particle->m_position = p + offset;
    particle->m_velocity = v;

    // A forced flip, or a template that cannot flip, makes no draw. For the horizontal flip this
    // is a first choice: the facing options further down overwrite it.
    const bool flipH = m_forceFlipHorizontal != 0 || t.forceFlipHorizontal || (t.canFlipHorizontal && RollChance(0.5f));
    const bool flipV = t.forceFlipVertical || (t.canFlipVertical && RollChance(0.5f));

    particle->m_life = random.Range(t.particleTime);
    particle->m_rotation = random.Range(t.rotation) + m_rotation;
    // Drawn in this order, as the spawns always drew them.
    const float rotationSpeed = random.Range(t.rotationSpeed);
    const float rotationAccel = random.Range(t.rotationAccel);
    const float radialSpeed = random.Range(t.radialSpeed);
    const float radialAccel = random.Range(t.radialAccel);
    const float tangentSpeed = random.Range(t.tangentSpeed);
    particle->m_drag = random.Range(t.drag);
    const float tangentAccel = random.Range(t.tangentAccel);
    particle->SetTurning(rotationSpeed, rotationAccel);
    particle->SetRadialMotion(radialSpeed, radialAccel);
    particle->SetTangentMotion(tangentSpeed, tangentAccel);
    particle->m_gravity = Math::KyVector2(t.gravity[0], t.gravity[1]);
    particle->m_bounciness = random.Range(t.bounciness);

    // The manager's kept names, looked up here only for a template it never took.
    particle->m_childEffect =
        t.keptChildEffect != nullptr ? t.keptChildEffect : m_manager->KeepName(t.childEffect.CStr());
    particle->SetChildDistance(t.childDistance);

    // The sum is taken in 64 bits so that a large spread cannot overflow before the clamp. A base
    // of 15 with a spread of 30 gives 15 to 45, passed on as 0.5 to 1.5; a range of 0 to 0 turns
    // the override off.
    const int64_t lo = std::clamp<int64_t>(int32_t(t.frameRateOverrideRange.m_base), 0, 65535);
    const int64_t hi = std::clamp<int64_t>(int64_t(int32_t(t.frameRateOverrideRange.m_base)) +
                                               int64_t(t.frameRateOverrideRange.m_spread),
                                           0, 65535);
    particle->SetFrameRateOverride(float(lo) / 30.0f, float(hi) / 30.0f, t.frameRateOverride,
                                   t.frameRateOverride != 0 && (lo != 0 || hi != 0));

    // A chance of 0 makes no draw. The names come from KeepName, whose texts last as long as the
    // manager, so the pointer outlives this effect's template copy. Assigning in both branches
    // leaves no name from the element's former use.
    if (t.collisionParticleChance > 0.0f && t.collisionParticleChance >= random.Unit())
        particle->m_collisionParticle = t.keptCollisionParticle != nullptr
                                            ? t.keptCollisionParticle
                                            : m_manager->KeepName(t.collisionParticle.CStr());
    else
        particle->m_collisionParticle = "";

    // The scale multiplies the time too, which keeps the ratio of growth to time: 1 to 3 in 2
    // becomes, at scale 2, 2 to 6 in 4, still 1 per unit of time.
    const float sizeTime = random.Range(t.sizeTime) * m_scale;
    const float finalSize = random.Range(t.finalSize) * m_scale;
    const float initSize = random.Range(t.initSize) * m_scale;
    particle->SetSize(initSize, finalSize, sizeTime);

    particle->SetFlag(KyParticle::kFlagFlipHorizontal, flipH);
    particle->SetFlag(KyParticle::kFlagFlipVertical, flipV);
    particle->SetFlag(KyParticle::kFlagRemoveWhenOffscreen, t.removeWhenOffscreen);
    if (measured)
        particle->CacheClipBounds(hadBounds, bounds);
    else
        particle->CacheClipBounds();
    particle->SetFlag(KyParticle::kFlagExcludeVelocity, t.excludeVelocity);
    particle->m_collisionType = t.collision;

    // Replaces the drawn rotation and the effect's own instead of adding to them.
    if (t.alignToParentRot && entity != nullptr)
        particle->m_rotation = entity->GetRotation();
    // Has to follow the flag set from flipH above, which it overwrites. The parent's facing wins
    // over the velocity's, and without an entity the flag is cleared. The velocity tested below
    // already includes impact and boost.
    if (t.alignToParentFacing)
        particle->SetFlag(KyParticle::kFlagFlipHorizontal, entity != nullptr && entity->GetScale().x < 0.0f);
    else if (t.alignFacingToVel)
        particle->SetFlag(KyParticle::kFlagFlipHorizontal, v.x < 0.0f);
    particle->SetFlag(KyParticle::kFlagOrientToPath, t.orientToPath);

    particle->m_parallax = GetRandomVector2(t.parallaxScroll[0], t.parallaxScroll[1]);
    particle->m_overrideBox = t.overrideBox;
    particle->m_overrideBoxType = t.overrideBoxType;

    if (m_stencilState >= 0)
        particle->SetStencilState(m_stencilState);
    // Comes after position, size, rotation and flags have their final values.
    particle->SyncMovieClip();
    particle->SetPalette(m_paletteGroupKey, m_paletteKey);
}
