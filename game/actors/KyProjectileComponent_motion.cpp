// The motion a projectile adds to its flight: weaves (sine wave, rotation and
// perpendicular motion), orbiting a target, camera-edge ricochets, facing and
// the trail graphic.
#include "game/actors/KyProjectileComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/data/KyProjectileData.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/online/KyHealthUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/camera/KyCameraUtils.h"

namespace KyProjectileMotionLocal
{
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
// An entity that answers this message as handled rules itself out as a target in PickTarget, so
// staying silent means it can be chosen.
constexpr uint32_t kIsInvalidHomingTarget = KyHash::Compute("Weapon.IsInvalidHomingTarget");
constexpr uint32_t kRequestCachedVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
// Orbit target choice: the angle and distance weights and the bias ahead.
constexpr float kOrbitAngleWeight = 2.0f;
// With these weights heading outranks nearness: a target dead ahead earns up to 2.0 for its angle,
// while the closest one earns at most 0.5 for its distance.
constexpr float kOrbitDistWeight = 0.5f;
constexpr float kOrbitDistBias = 2.0f;
// The camera ricochet turns, walked one entry per bounce.
constexpr float kRicochetTurns[8] = {-1.0f, 0.25f, -0.5f, 0.75f, -0.25f, 0.5f, -0.75f, 1.0f};

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float LengthOf(const Math::KyVector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// A vector too short to normalise comes back unchanged instead of being divided by almost zero, so
// callers that need a real direction test for that themselves.
Math::KyVector2 Normalised(const Math::KyVector2& v)
{
    const float length = LengthOf(v);
    return length > 1e-6f ? Math::KyVector2(v.x / length, v.y / length) : v;
}
Math::KyVector2 Rotated(const Math::KyVector2& v, float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return Math::KyVector2(v.x * c - v.y * s, v.x * s + v.y * c);
}
}  // namespace KyProjectileMotionLocal

namespace PMotion = KyProjectileMotionLocal;

// Starts from a fresh state, so no phase, blend or drift of an earlier weave survives. A radius or
// time that is not positive and finite returns early with just the perpendicular flag set on top
// of the defaults.
void KyProjectileComponent::tWaveMotion::Set(bool isPerpendicular, float startAngle, float radius, float time,
                                             float offsetValue, float lerpFrames)
{
    *this = tWaveMotion();
    perpendicular = isPerpendicular;
    if (!(radius > 0.0f && time > 0.0f) || !std::isfinite(radius) || !std::isfinite(time))
        return;
    amplitude = radius;
    angularSpeed = PMotion::kTwoPi / time;
    offset = std::isfinite(offsetValue) ? offsetValue : 0.0f;
    angle = std::isfinite(startAngle) ? startAngle : 0.0f;
    // The blend length is given in frames at 60 per second and turned into a rate per second: 30
    // frames give 2.0, so the blend reaches 1 after half a second. Zero or less gives 60, which is
    // whole after a single frame.
    blendRate = lerpFrames > 0.0f ? 60.0f / lerpFrames : 60.0f;
}

// A perpendicular weave may hold a negative amplitude, since Start negates it for a shot facing
// left, so there its size is tested and not its sign.
bool KyProjectileComponent::tWaveMotion::IsActive() const
{
    if (perpendicular)
        return std::fabs(amplitude) > 1e-6f && std::fabs(angularSpeed) > 1e-6f;
    return amplitude > 0.0f && std::fabs(angularSpeed) > 1e-6f;
}

// Run this once after Set and before the first Advance. It changes the angle and the offset in
// place, so a second call would shift the phase and add the starting displacement again.
void KyProjectileComponent::tWaveMotion::Start(bool facingLeft)
{
    if (!IsActive())
        return;
    if (!perpendicular)
    {
        angle += PMotion::kPi;
        if (facingLeft)
        {
            angularSpeed = -angularSpeed;
            angle = -angle;
            offset = -offset;
        }
    }
    else if (facingLeft)
    {
        amplitude = -amplitude;
        angularSpeed = -angularSpeed;
        offset = -offset;
        angle += PMotion::kPi;
    }
    // Advance yields only differences of the sine, so the value at the starting angle would be
    // missing from the path. Folding it into the offset eases it in: a perpendicular weave with
    // amplitude 10, a starting angle of a quarter turn and no offset begins with an offset of 10.
    offset += std::sin(angle) * amplitude;
}

// Returns the velocity to add for this step, not a position: the displacement wanted over the step
// is divided by dt, so that the body covers it while moving. A perpendicular sine going from 0 to
// 1 with amplitude 10 and dt 0.1 gives 100 units per second, which is 10 units in that step.
Math::KyVector2 KyProjectileComponent::tWaveMotion::Advance(const Math::KyVector2& v, float dt)
{
    if (!(dt > 0.0f) || !IsActive())
        return Math::KyVector2();
    // The angle is kept within one turn either way, so it does not grow and lose float precision
    // on a long flight; sine and cosine are unaffected by the wrap.
    const auto advanceAngle = [this, dt] {
        angle += angularSpeed * dt;
        if (angle > PMotion::kTwoPi)
            angle -= PMotion::kTwoPi;
        else if (angle < -PMotion::kTwoPi)
            angle += PMotion::kTwoPi;
    };
    Math::KyVector2 n = PMotion::Normalised(Math::KyVector2(-v.y, v.x));
    Math::KyVector2 delta;  // rotation: a vector; perpendicular: delta.x along n
    // The rotation moves around a circle whose angle is measured from the current heading. The
    // step is the chord between the point before and the point after the angle advances, so the
    // order of these lines matters.
    if (!perpendicular)
    {
        const float heading = std::atan2(v.y, v.x);
        const Math::KyVector2 p0(std::cos(heading + angle), std::sin(heading + angle));
        advanceAngle();
        delta = Math::KyVector2(std::cos(heading + angle) - p0.x, std::sin(heading + angle) - p0.y);
    }
    else
    {
        // A shot with no speed has no side direction of its own, so a fixed one along negative y
        // stands in and the weave still shows.
        if (n.x * n.x + n.y * n.y <= 1e-6f)
            n = Math::KyVector2(0.0f, -1.0f);
        const float s0 = std::sin(angle);
        advanceAngle();
        delta = Math::KyVector2(std::sin(angle) - s0, 0.0f);
    }
    // The blend runs from 0 to 2. Its first unit fades in the weave and the offset, its second
    // pays back what the fade held back, and at 2 both corrections have ended.
    const float nextBlend = std::min(blend + dt * blendRate, 2.0f);
    const float shown = PMotion::Clamp01(nextBlend);
    Math::KyVector2 out = perpendicular ? Math::KyVector2(n.x * amplitude * shown * delta.x / dt,
                                                          n.y * amplitude * shown * delta.x / dt)
                                        : Math::KyVector2(amplitude * shown * delta.x / dt,
                                                          amplitude * shown * delta.y / dt);
    // The share of the offset due in this step. The shares add up to 1 over the first unit of the
    // blend, so the offset is applied exactly once however many steps it takes.
    const float eased = shown - PMotion::Clamp01(blend);
    if (eased > 0.0f)
    {
        out.x += n.x * eased * offset / dt;
        out.y += n.y * eased * offset / dt;
        // What the blend held back is released once the weave is whole.
        const float held = amplitude * (1.0f - shown) / dt;
        // With shown at 0.25, three quarters of this step's movement is withheld and remembered
        // here. The rotation keeps just the part along the side direction n, as the release below
        // pushes along n alone.
        drift += perpendicular ? held * delta.x : n.x * held * delta.x + n.y * held * delta.y;
    }
    // A step that crosses 1 does both jobs: a blend going from 0.9 to 1.1 eases in the last 0.1 of
    // the offset and releases the first 0.1 of the drift.
    const float release = PMotion::Clamp01(nextBlend - 1.0f) - PMotion::Clamp01(blend - 1.0f);
    if (release > 0.0f)
    {
        out.x += n.x * release * drift;
        out.y += n.y * release * drift;
    }
    blend = nextBlend;
    return out;
}

// Mirrors a velocity component only while it still points outward. A shot that is already outside
// but on its way back is left alone, otherwise it would flip at each step and stick to the edge.
// In a corner both components turn. There is no upper y limit, so that side stays open.
bool KyProjectileComponent::RicochetOffRect(const Math::KyVector2& position, Math::KyVector2& velocity, float minX,
                                            float minY, float maxX)
{
    bool bounced = false;
    if (position.y < minY && velocity.y < 0.0f)
    {
        velocity.y = -velocity.y;
        bounced = true;
    }
    if ((position.x < minX && velocity.x < 0.0f) || (position.x > maxX && velocity.x > 0.0f))
    {
        velocity.x = -velocity.x;
        bounced = true;
    }
    return bounced;
}

// The double remainder also maps negative indices into the table: -1 becomes 7 and gives 1.0. The
// eight factors add up to zero, so the extra turns cancel over a full cycle.
float KyProjectileComponent::RicochetTurn(int32_t index) { return PMotion::kRicochetTurns[((index % 8) + 8) % 8]; }

// Both directions must be unit vectors, because their dot product is compared with a cosine, and
// maxTurn is in radians between 0 and pi.
Math::KyVector2 KyProjectileComponent::TurnDirection(const Math::KyVector2& from, const Math::KyVector2& to,
                                                     float maxTurn)
{
    if (from.x * to.x + from.y * to.y >= std::cos(maxTurn))
        return to;
    // The sign of the cross product picks the shorter way round. From (1, 0) to (0, 1) with
    // maxTurn 0.5 the cross product is 1, so the result is turned by +0.5. For exactly opposite
    // directions it is zero and the positive turn wins.
    const float turn = (from.x * to.y - from.y * to.x) >= 0.0f ? maxTurn : -maxTurn;
    return PMotion::Rotated(from, turn);
}

void KyProjectileComponent::SetRotMotion(float startAngle, float radius, float time, float offset, float lerpFrames)
{
    m_rotMotion.Set(false, startAngle, radius, time, offset, lerpFrames);
    NoteOptionalSteps();
}

void KyProjectileComponent::SetPerpMotion(float startAngle, float dist, float time, float offset, float lerpFrames)
{
    m_perpMotion.Set(true, startAngle, dist, time, offset, lerpFrames);
    NoteOptionalSteps();
}

namespace
{
// A shot's names are empty when it is made and most definitions leave most
// of them out: an empty name over an empty one is not copied.
void CopyName(KyStringFixed<64>& to, const KyStringFixed<64>& from)
{
    if (!from.IsEmpty() || !to.IsEmpty())
        to = from;
}

// An empty list clears the name, so that nothing set earlier remains in use.
void CopyNameAt(KyStringFixed<64>& to, const KyShotNameList& names, int32_t pick)
{
    if (!names.empty())
        KyShotRandom::GetNameAt(to, names, pick);
    else if (!to.IsEmpty())
        to.Clear();
}
}  // namespace

void KyProjectileComponent::SetTrailGraphic(const KyStringFixed<64>& asset, float offsetX, float offsetY,
                                            float refWidth, float maxDist)
{
    CopyName(m_trailAsset, asset);
    m_trail[0] = offsetX;
    m_trail[1] = offsetY;
    m_trail[2] = refWidth;
    m_trail[3] = maxDist;
    NoteOptionalSteps();
}

void KyProjectileComponent::SetRicochet(bool onCamera, float randomAngle, int32_t startIndex)
{
    m_ricochetOnCamera = onCamera;
    m_ricochetRandAngle = std::isfinite(randomAngle) ? randomAngle : 0.0f;
    // The mask keeps the index between 0 and 7 for any start value, negative ones included.
    m_ricochetIndex = startIndex & 7;
    NoteOptionalSteps();
}

void KyProjectileComponent::SetDeflectVisuals(const KyStringFixed<64>& asset, const KyStringFixed<64>& particle,
                                              const KyStringFixed<64>& sound, bool occluder)
{
    m_deflectAsset = asset;
    m_deflectParticle = particle;
    m_deflectSound = sound;
    m_deflectOccluder = occluder;
}

// Applying a definition replaces the whole set of visuals: a name it leaves empty also empties the
// one held here. The picks are passed in, so the choice among several names is made by the caller.
void KyProjectileComponent::SetVisualsFromDefinition(const KyProjectileData& data, int32_t impactAssetPick,
                                                     int32_t impactFloorAssetPick, int32_t wallDecalPick,
                                                     int32_t floorDecalPick, int32_t deflectAssetPick)
{
    CopyNameAt(m_impact.asset, data.impactassets, impactAssetPick);
    CopyNameAt(m_impact.floorAsset, data.impactfloorassets, impactFloorAssetPick);
    CopyName(m_impact.particle, data.impactparticle);
    CopyName(m_impact.sound, data.sound.impact);
    CopyName(m_impact.enemySound, data.sound.impactenemy);
    m_impact.zOffset = data.impactzoffset;
    m_impact.canFlip = data.impactcanfliphorz;
    m_impact.occluder = data.impactisoccluder;
    m_impact.floorOccluder = data.floorimpactisoccluder;
    CopyNameAt(m_wallDecal, data.impactwalldecals, wallDecalPick);
    CopyNameAt(m_floorDecal, data.impactfloordecals, floorDecalPick);
    CopyNameAt(m_deflectAsset, data.deflectassets, deflectAssetPick);
    CopyName(m_deflectParticle, data.deflectparticle);
    CopyName(m_deflectSound, data.sound.deflect);
    m_deflectOccluder = data.deflectimpactisoccluder;
}

// Left and right are shown by mirroring the x scale, and the rotation covers just the slope
// between -90 and 90 degrees. A direction of (-1, 1) gives a negative x scale and a rotation of
// -45.
void KyProjectileComponent::Face(const Math::KyVector2& direction)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr || !std::isfinite(direction.x) || !std::isfinite(direction.y))
        return;
    const Math::KyVector3& scale = entity->GetScale();
    // A purely vertical direction says nothing about left or right, so the present mirroring is
    // kept.
    if ((direction.x < 0.0f) != (scale.x < 0.0f) && direction.x != 0.0f)
        entity->SetScale(-scale.x, scale.y);
    if (std::fabs(direction.x) <= 1e-6f)
        entity->SetRotation(direction.y < 0.0f ? -90.0f : 90.0f);
    else
        entity->SetRotation(std::atan(direction.y / direction.x) * 57.29578f);
}

// Asks the entity first through a message whose handler writes into the local vector. If nobody
// handles it, the collision body's own velocity is used, and without a body the default vector is
// returned.
Math::KyVector2 KyProjectileComponent::CachedVelocity() const
{
    Math::KyVector2 velocity;
    KyEntityMessage query(PMotion::kRequestCachedVelocity);
    query.SetArgument(&velocity);
    if (const_cast<KyProjectileComponent*>(this)->SendMsgToEntity(query) == kMsgResultHandled)
        return velocity;
    if (const KyComponentCollision* collision = GetCollision())
        return collision->GetLinearVelocity();
    return velocity;
}

void KyProjectileComponent::ResetTargets()
{
    m_homingTarget = KyEntityHandle();
    m_homingKnown = false;
    m_searchTimer = kTargetMessageInterval;
    m_orbitTarget = KyEntityHandle();
    m_orbitKnown = false;
    m_orbitRadiusFactor = 1.0f;
}

// Scores the living candidates in range by how well they line up with the flight and how near they
// are. The highest score wins, the first one found wins a tie, and an invalid handle is returned
// when none qualifies.
KyEntityHandle KyProjectileComponent::PickTarget(float range, float angleWeight, float distWeight,
                                                 float distBias) const
{
    const Math::KyVector2 position = GetPosition();
    KyAreaHitQuery query;
    KyEntityHandle best;
    if (!query.FindAllInRange(position, range, m_hitCategory, 0, m_ignoreEntity))
        return best;
    Math::KyVector2 direction = CachedVelocity();
    if (direction.x * direction.x + direction.y * direction.y <= 1e-12f)
        if (const KyComponentCollision* collision = GetCollision())
            direction = collision->GetLinearVelocity();
    // The flight direction falls back in steps, from the cached velocity to the body's velocity to
    // the side the entity faces, so that a shot at rest can still rank its targets.
    if (direction.x * direction.x + direction.y * direction.y <= 1e-12f)
    {
        const KyEntity* entity = GetEntity();
        direction = Math::KyVector2(entity != nullptr && entity->GetScale().x < 0.0f ? -1.0f : 1.0f, 0.0f);
    }
    direction = PMotion::Normalised(direction);
    float bestScore = -1024.0f;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    for (const KyEntityHandle& candidate : query.GetEntities())
    {
        KyEntityMessage invalid(PMotion::kIsInvalidHomingTarget);
        if (manager != nullptr && manager->SendMsg(candidate, invalid) == kMsgResultHandled)
            continue;
        Math::KyVector2 centre;
        if (!KyHealthUtils::IsAlive(candidate) || !KyCollisionMessage::QueryVolumeShapeCenter(candidate, centre))
            continue;
        const Math::KyVector2 to = PMotion::Normalised(Math::KyVector2(centre.x - position.x, centre.y - position.y));
        // Maps the alignment from -1..1 to 0..angleWeight: with a weight of 2, a target straight
        // ahead scores 2, one at 60 degrees 1.5 and one directly behind 0.
        const float angleScore = (to.x * direction.x + to.y * direction.y + 1.0f) * angleWeight * 0.5f;
        // Distance is measured from a point distBias ahead of the shot, which favours targets in
        // front. The score fades to zero at one and a half times the range: with range 100, a
        // distance of 75 earns half of distWeight.
        const Math::KyVector2 biased(position.x + distBias * direction.x, position.y + distBias * direction.y);
        const float distance = PMotion::LengthOf(Math::KyVector2(centre.x - biased.x, centre.y - biased.y));
        const float distanceScore = (1.0f - PMotion::Clamp01(distance / (range * 1.5f))) * distWeight;
        if (angleScore + distanceScore > bestScore)
        {
            bestScore = angleScore + distanceScore;
            best = candidate;
        }
    }
    return best;
}

// Holds on to one target while it lives and can report its centre, and searches only when there is
// none. On failure the handle is dropped, so the next call searches again, and the spiral starts
// over at full radius.
void KyProjectileComponent::KeepOrbitTarget()
{
    if (!m_orbitTarget.IsValid())
        m_orbitTarget = PickTarget(m_orbit[1], PMotion::kOrbitAngleWeight, PMotion::kOrbitDistWeight,
                                   PMotion::kOrbitDistBias);
    Math::KyVector2 centre;
    m_orbitKnown = KyHealthUtils::IsAlive(m_orbitTarget) &&
                   KyCollisionMessage::QueryVolumeShapeCenter(m_orbitTarget, centre);
    if (m_orbitKnown)
        m_orbitPoint = centre;
    else
    {
        m_orbitTarget = KyEntityHandle();
        m_orbitFollow = 0.0f;
        m_orbitRadiusFactor = 1.0f;
    }
}

// Steers toward a point a little further along the circle around the target. Only the direction of
// the velocity changes, its speed is kept. m_orbitPoint comes from KeepOrbitTarget, which has to
// run first for the centre to be current.
void KyProjectileComponent::TurnAroundOrbitTarget(float dt)
{
    KyComponentCollision* collision = GetCollision();
    if (!IsOrbiting() || !m_orbitKnown || collision == nullptr)
        return;
    const float radius = m_orbit[0];
    const float seekDist = m_orbit[1];
    const float fallTime = m_orbit[2];
    const float buffer = m_orbit[6];
    const Math::KyVector2 position = GetPosition();
    const Math::KyVector2 d(m_orbitPoint.x - position.x, m_orbitPoint.y - position.y);
    const float distance = PMotion::LengthOf(d);
    // Targets are sought within seekDist but let go only beyond seekDist plus the buffer, so one
    // hovering at the limit is not gained and lost in turn.
    if (distance > seekDist + buffer)
    {
        m_orbitTarget = KyEntityHandle();
        m_orbitKnown = false;
        m_orbitFollow = 0.0f;
        m_orbitRadiusFactor = 1.0f;
        return;
    }
    const Math::KyVector2 velocity = collision->GetLinearVelocity();
    const float speed = PMotion::LengthOf(velocity);
    if (speed < 1e-6f)
        return;
    const float outer = radius + buffer;
    const bool inside = outer >= distance;
    float circling = radius;
    if (inside && fallTime > 0.0f)
    {
        circling = radius * m_orbitRadiusFactor;
        // The circle shrinks evenly to nothing over fallTime seconds spent inside: with a fall
        // time of 2 and steps of 0.5 the factor goes 1, 0.75, 0.5 and so on, drawing the shot into
        // its target.
        m_orbitRadiusFactor = std::max(0.0f, m_orbitRadiusFactor - dt / fallTime);
    }
    // Around the target the way the projectile already goes.
    const float around = (-d.x) * velocity.y - (-d.y) * velocity.x;
    // Arc length over radius gives the angle covered in this step: speed 200, dt 0.1 and radius
    // 100 make 0.2 radians, signed by the sense of rotation.
    const float step = speed * dt / radius * (around >= 0.0f ? 1.0f : -1.0f);
    const float goalAngle = std::atan2(-d.y, -d.x) + step;
    const Math::KyVector2 goal(m_orbitPoint.x + std::cos(goalAngle) * circling,
                               m_orbitPoint.y + std::sin(goalAngle) * circling);
    const Math::KyVector2 toGoal(goal.x - position.x, goal.y - position.y);
    if (PMotion::LengthOf(toGoal) >= 1e-6f)
    {
        // The turn rates are in degrees per second, one for inside the circle and its buffer and
        // one for the approach. A rate of 180 with dt 0.1 allows 18 degrees in this step.
        const float rate = inside ? m_orbit[3] : m_orbit[4];
        const Math::KyVector2 direction = TurnDirection(Math::KyVector2(velocity.x / speed, velocity.y / speed),
                                                        PMotion::Normalised(toGoal), rate * PMotion::kPi / 180.0f * dt);
        collision->SetLinearVelocity(Math::KyVector2(direction.x * speed, direction.y * speed));
        if (m_orientToVel)
            Face(direction);
    }
    if (m_orbit[5] > 0.0f)
    {
        // The share of the target's motion grows with the square of the closeness. With radius 100
        // and buffer 20, a distance of 170 gives t = 0.5 and a quarter of the full share; at 120
        // or less the share is full.
        const float t = PMotion::Clamp01(1.0f - (distance - outer) / radius);
        m_orbitFollow = t * t * m_orbit[5];
    }
}

void KyProjectileComponent::InheritOrbitMotion()
{
    KyComponentCollision* collision = GetCollision();
    const KyEntity* target = m_orbitTarget.Get();
    if (!IsOrbiting() || !(m_orbitFollow > 0.0f) || collision == nullptr || target == nullptr)
        return;
    const KyComponentCollision* carrier = target->GetComponent<KyComponentCollision>();
    if (carrier == nullptr)
        return;
    const Math::KyVector2 motion = carrier->GetLinearVelocity();
    // The added part is remembered so that RemoveAdditiveVelocities can take it off again. Calling
    // this twice without that in between would overwrite the record and leave the first part in
    // the body.
    m_inheritedVelocity = Math::KyVector2(motion.x * m_orbitFollow, motion.y * m_orbitFollow);
    const Math::KyVector2 velocity = collision->GetLinearVelocity();
    collision->SetLinearVelocity(
        Math::KyVector2(velocity.x + m_inheritedVelocity.x, velocity.y + m_inheritedVelocity.y));
}

// The facing is forced, not toggled, but the position is reflected on each call. The new x is
// mirror minus the old x, so mirror is twice the x of the axis: 100 mirrors around 50 and moves a
// shot from 30 to 70.
void KyProjectileComponent::FlipOrient(bool faceLeft, float mirror)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const float sign = faceLeft ? -1.0f : 1.0f;
    entity->SetScale(std::fabs(entity->GetScale().x) * sign, entity->GetScale().y);
    const Math::KyVector2 at(mirror - entity->GetPosition().x, entity->GetPosition().y);
    entity->SetPosition(at.x, at.y);
    m_velocity.x = std::fabs(m_velocity.x) * sign;
    if (KyComponentCollision* collision = GetCollision())
    {
        // The body is moved along with the entity and its velocity turned too, so that the two do
        // not disagree about where the shot is and where it goes.
        collision->SetBodyPosition(at);
        const Math::KyVector2 velocity = collision->GetLinearVelocity();
        collision->SetLinearVelocity(Math::KyVector2(std::fabs(velocity.x) * sign, velocity.y));
    }
}
void KyProjectileComponent::RemoveAdditiveVelocities(KyComponentCollision& collision)
{
    // Most shots carry no velocity on top of their flight, and a shot that
    // touched something keeps what it has: the body's velocity is read (and
    // written back) only when a part of it comes off.
    Math::KyVector2* const parts[] = {&m_inheritedVelocity, &m_rotVelocity, &m_perpVelocity};
    const auto counts = [](const Math::KyVector2& added) { return added.x * added.x + added.y * added.y > 1e-6f; };
    if ((counts(m_inheritedVelocity) || counts(m_rotVelocity) || counts(m_perpVelocity)) &&
        !collision.GetContacts().m_hadContact)
    {
        Math::KyVector2 velocity = collision.GetLinearVelocity();
        for (const Math::KyVector2* added : parts)
            if (counts(*added))
                velocity = Math::KyVector2(velocity.x - added->x, velocity.y - added->y);
        collision.SetLinearVelocity(velocity);
    }
    // The records are cleared even when a contact kept the velocity as it is, so a part that has
    // become flight is not subtracted in a later step.
    for (Math::KyVector2* added : parts)
        *added = Math::KyVector2();
}

void KyProjectileComponent::AddWeave(KyComponentCollision& collision, float dt)
{
    if (m_sineDistance > 0.0f)
    {
        const KyEntity* entity = GetEntity();
        const bool right = entity == nullptr || entity->GetScale().x > 0.0f;
        // The side direction is taken from m_velocity, the flight without its weaves, and swapped
        // by facing so that shots flying right and left swing to the same vertical side first.
        const Math::KyVector2 reference = PMotion::Normalised(
            right ? Math::KyVector2(m_velocity.y, -m_velocity.x) : Math::KyVector2(-m_velocity.y, m_velocity.x));
        m_sinePhase += 5.0f * dt;
        const float s = std::sin(m_sinePhase + (m_sinePhaseFlip ? PMotion::kPi : 0.0f));
        const Math::KyVector2 velocity = collision.GetLinearVelocity();
        // Only the change of the sine is added, because the earlier pushes are still in the body's
        // velocity. A sine going from 0.25 to 0.75 with a distance of 40 adds 20.
        const float push = (s - m_sineLast) * m_sineDistance;
        collision.SetLinearVelocity(
            Math::KyVector2(velocity.x + reference.x * push, velocity.y + reference.y * push));
        m_sineLast = s;
    }
    if (dt > 0.0f && (m_rotMotion.IsActive() || m_perpMotion.IsActive()))
    {
        const Math::KyVector2 velocity = collision.GetLinearVelocity();
        // Both weaves advance from the same velocity, read before either is added, so neither
        // bends the heading that the other works from.
        m_rotVelocity = m_rotMotion.Advance(velocity, dt);
        m_perpVelocity = m_perpMotion.Advance(velocity, dt);
        collision.SetLinearVelocity(Math::KyVector2(velocity.x + m_rotVelocity.x + m_perpVelocity.x,
                                                    velocity.y + m_rotVelocity.y + m_perpVelocity.y));
    }
}

void KyProjectileComponent::RicochetOffCamera(KyComponentCollision& collision)
{
    if (!m_ricochetOnCamera || !m_cameraRectValid)
        return;
    Math::KyVector2 velocity = CachedVelocity();
    if (!RicochetOffRect(GetPosition(), velocity, m_cameraRect[0], m_cameraRect[1], m_cameraRect[2]))
        return;
    // After a bounce the shot starts afresh: the entity it ignored can be found by PickTarget
    // again, and the homing and orbit targets from before the turn are dropped.
    m_ignoreEntity = KyEntityHandle();
    ResetTargets();
    // The index moves on before it is used, so a start index of 0 makes the first bounce use entry
    // 1, which is 0.25: a random angle of 20 degrees then turns the shot by 5.
    m_ricochetIndex = (m_ricochetIndex + 1) & 7;
    if (std::fabs(m_ricochetRandAngle) > 1e-6f)
        velocity = PMotion::Rotated(velocity, m_ricochetRandAngle * RicochetTurn(m_ricochetIndex) * PMotion::kPi / 180.0f);
    collision.SetLinearVelocity(velocity);
    if (m_orientToVel)
        Face(velocity);
}

// The first call creates the clip, hangs it on the entity and records where the trail begins.
// Stretching starts with the next call.
void KyProjectileComponent::UpdateTrail()
{
    KyEntity* entity = GetEntity();
    if (m_trailAsset.IsEmpty() || entity == nullptr)
        return;
    const Math::KyVector2 position = GetPosition();
    if (m_trailClip.GetId() == 0)
    {
        KyMovieClipHandle::NewMovieClip(m_trailClip, m_trailAsset.CStr());
        KyMovieClipObject* clip = GetTrailClip();
        if (clip == nullptr)
        {
            // An asset the library lacks gives no trail, and is not asked for again.
            m_trailAsset = KyStringFixed<64>();
            return;
        }
        KyGraphicComponent::ApplyClipDrawSettings(clip, true, true);
        clip->SetPosition(m_trail[0], m_trail[1]);
        entity->AddChild(clip, -1);
        m_trailStart = position;
        return;
    }
    KyMovieClipObject* clip = GetTrailClip();
    if (clip == nullptr || !(m_trail[2] > 0.0f && m_trail[3] > 0.0f))
        return;
    const float travelled =
        PMotion::LengthOf(Math::KyVector2(position.x - m_trailStart.x, position.y - m_trailStart.y));
    // The trail grows from its natural size with the distance flown, up to the maximum. With a
    // reference width of 50 and a maximum of 200, 100 units flown give a scale of 3, and it stops
    // at 5.
    const float scale = std::min(travelled, m_trail[3]) / m_trail[2] + 1.0f;
    const float signed_ = clip->GetScale().x < 0.0f ? -scale : scale;
    clip->SetScaleX(signed_);
    // The x offset is scaled with the clip, so its anchor keeps the same place relative to the
    // stretched graphic.
    clip->SetPosition(signed_ * m_trail[0], m_trail[1]);
}

void KyProjectileComponent::ReleaseTrail(bool leaveGraphic)
{
    KyMovieClipObject* clip = GetTrailClip();
    if (clip == nullptr)
    {
        m_trailClip.Release();
        return;
    }
    if (leaveGraphic)
    {
        // The trail stays behind for one play where it was last drawn.
        const KyEntity* entity = GetEntity();
        // The clip is a child of the entity, so its own position is relative; the graphic left
        // behind needs the world position. It and the scale are read before the clip is released
        // below.
        const Math::KyVector3 at = clip->GetWorldPosition();
        const float rotation = (entity != nullptr ? entity->GetRotation() : 0.0f) * PMotion::kPi / 180.0f;
        const int32_t depth = entity != nullptr ? entity->GetDepth() - 1 : 100;
        const bool flip = entity != nullptr && entity->GetScale().x < 0.0f;
        const KyEntityHandle left =
            KyProjectileUtil::CreateImpactGraphic(Math::KyVector2(at.x, at.y), Math::KyVector2(std::cos(rotation), std::sin(rotation)),
                                                  flip, depth, m_trailAsset.CStr(), 1, nullptr, 2, true);
        if (KyEntity* graphic = left.Get())
            graphic->SetScale(std::fabs(clip->GetScale().x) * (flip ? -1.0f : 1.0f), graphic->GetScale().y);
    }
    m_trailClip.RemoveFromParentAndRelease();
}

// Sorting the edges means the rectangle has its minimum first whichever way the view's axes run,
// as RicochetOffRect expects. Without a valid view the old numbers stay, and the flag keeps
// RicochetOffCamera from using them.
void KyProjectileComponent::RefreshCameraRect()
{
    KyBounds2D view;
    m_cameraRectValid = KyCameraUtils::GetActiveCameraView(view) && view.m_valid;
    if (!m_cameraRectValid)
        return;
    m_cameraRect[0] = std::min(view.m_left, view.m_right);
    m_cameraRect[1] = std::min(view.m_top, view.m_bottom);
    m_cameraRect[2] = std::max(view.m_left, view.m_right);
    m_cameraRect[3] = std::max(view.m_top, view.m_bottom);
}
