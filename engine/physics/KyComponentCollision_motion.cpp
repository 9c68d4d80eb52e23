// Character motion of the collision component: the velocity computed before
// each step, the classification of the step's contacts into ground, wall and
// ceiling, one-way contact filtering, and the ground follow after the step.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyCornerContactAngle.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyRayCastRequest.h"
#include "engine/physics/KySweptCircleRequest.h"

namespace
{
// Message ids are hashes of these texts computed at compile time, so changing one letter gives a
// different id and whoever handles the message must hash the same text.
constexpr uint32_t kMsgTurbineMoveComplete = KyHash::Compute("Collision.NotifyCharMotionTurbineMoveComplete");
constexpr uint32_t kMsgCharacterQueryIsJumping = KyHash::Compute("CharacterQueryIsJumping");
constexpr uint32_t kMsgCharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kMsgCollisionMaterialTrigger = KyHash::Compute("CollisionMaterialTrigger");
constexpr uint32_t kMsgInheritMotionSetCarrier = KyHash::Compute("InheritMotion.SetCarrier");
// Slightly negative, so a foot up to 1/256 behind the surface still counts as being on it and
// small position errors do not drop a character through.
constexpr float kFootPlaneTolerance = -1.0f / 256.0f;
// The ground ray starts this far above the entity's position, so a surface the position has sunk
// into slightly is still in front of the ray.
constexpr float kGroundProbeRaise = 0.0625f;

float Dot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }

// A zero vector comes back as zero rather than as a division by zero, and callers use IsZero on
// such results to mean "no contact".
Math::KyVector2 Normalised(const Math::KyVector2& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Math::KyVector2(0.0f, 0.0f);
}

bool IsZero(const Math::KyVector2& v) { return v.x == 0.0f && v.y == 0.0f; }

// With a step that is not negative the result stops at the target instead of passing it: from 3
// towards 5 by 4 gives 5, and from 3 towards -5 by 4 gives -1.
float Approach(float value, float target, float step)
{
    if (value < target)
        return std::min(value + step, target);
    if (value > target)
        return std::max(value - step, target);
    return value;
}

// A missing volume, fixture or shape counts as "not a circle", so callers can pass the result of
// GetVolume without checking it first.
bool IsCircle(const KyCollisionVolume* volume)
{
    const b2Fixture* fixture = volume != nullptr ? volume->GetFixture() : nullptr;
    return fixture != nullptr && fixture->GetShape() != nullptr && fixture->GetShape()->GetType() == b2Shape::e_circle;
}

// The normalised sum of the list's normals (zero when it nearly cancels), and
// the list emptied.
Math::KyVector2 Resolve(std::vector<KyCollisionContactEntry>& list, uint32_t* flags)
{
    // Normals of (0.6, -0.8) and (-0.6, -0.8) add up to (0, -1.6) and resolve to (0, -1), so a
    // character in a V-shaped dip stands upright. The flags of the entries are combined, so one
    // flagged contact is enough to set a flag.
    Math::KyVector2 sum;
    for (const KyCollisionContactEntry& entry : list)
    {
        sum += entry.m_normal;
        if (flags != nullptr)
            *flags |= entry.m_flags;
    }
    // Clearing keeps the vector's capacity, so the next step's contacts normally need no new
    // allocation.
    list.clear();
    return sum.LengthSquared() > 1e-6f ? Normalised(sum) : Math::KyVector2(0.0f, 0.0f);
}

// Without a manager or an owner the answer is "not handled", which the callers read as "no": the
// character is then taken to be neither an AI nor jumping.
int32_t SendToOwn(const KyEntityHandle& owner, KyEntityMessage& message)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || owner.GetIndex() == 0)
        return kMsgResultNotHandled;
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return manager->SendMsg(owner, message);
}
}  // namespace

// --- Motion values -----------------------------------------------------------------

void KyComponentCollision::SetMoveVelocity(const Math::KyVector2& velocity)
{
    // The move speed runs along the ground and the vertical speed is positive downwards.
    // PreStepMotion turns the two into a world velocity, so nothing reaches the body until then.
    m_moveSpeed = velocity.x;
    m_verticalSpeed = velocity.y;
}

// With capUpward an upward boost does not stack on a rise already under way. For a delta of -5, a
// speed of -8 stays -8, -3 becomes -5, and a falling 2 becomes -3. Downward deltas are added as
// they are.
void KyComponentCollision::AddVerticalSpeed(float delta, bool capUpward)
{
    if (!capUpward || delta >= 0.0f)
        m_verticalSpeed += delta;
    else if (m_verticalSpeed < delta)
        return;
    else if (m_verticalSpeed < 0.0f)
        m_verticalSpeed = delta;
    else
        m_verticalSpeed += delta;
}

void KyComponentCollision::ApproachMoveSpeed(float target, float step)
{
    m_moveSpeed = Approach(m_moveSpeed, target, step);
}

void KyComponentCollision::ApproachVerticalSpeed(float target, float step)
{
    m_verticalSpeed = Approach(m_verticalSpeed, target, step);
}

void KyComponentCollision::SetPushVelocity(const Math::KyVector2& velocity, const KyImpactDirectionSettings* settings)
{
    // Just the horizontal part is kept as a push that wears off in PreStepMotion. The vertical
    // part becomes ordinary vertical speed and is then subject to gravity and the speed limits.
    m_pushVelocity = velocity.x;
    m_moveSpeed = 0.0f;
    m_verticalSpeed = velocity.y;
    m_impactSettings = settings != nullptr ? *settings : KyImpactDirectionSettings();
}

void KyComponentCollision::AddPushVelocity(const Math::KyVector2& velocity, const KyImpactDirectionSettings* settings)
{
    // The settings are replaced only when no push is running. A push added to a running one keeps
    // wearing off at the rates of the first, and unlike SetPushVelocity this leaves the move speed
    // alone.
    if (std::fabs(m_pushVelocity) <= 1e-6f)
        m_impactSettings = settings != nullptr ? *settings : KyImpactDirectionSettings();
    m_pushVelocity += velocity.x;
    m_verticalSpeed += velocity.y;
}

float KyComponentCollision::GetEffectiveGravityScale() const
{
    if (!m_gravityEnabled)
        return 0.0f;
    // A scale at or below the unset marker means the body info gave none, and 1 is used.
    float scale = m_bodyInfo.m_gravityScale <= KyCollisionBodyInfo::kUnsetGravityScale ? 1.0f : m_bodyInfo.m_gravityScale;
    // Negative multipliers are skipped and larger ones are capped at 1, so with a body scale that
    // is not negative this loop can only weaken gravity. A scale of 2 with multipliers 0.5, -1 and
    // 3 gives 2 * 0.5 * 1 = 1.
    for (float multiplier : m_gravityMultipliers)
    {
        if (multiplier >= 0.0f)
            scale *= std::min(multiplier, 1.0f);
    }
    return scale;
}

void KyComponentCollision::UpdateGravityScale()
{
    // Character motion adds gravity to its own vertical speed in PreStepMotion, so Box2D's gravity
    // is switched off for it; otherwise it would be applied twice. Call this again after changing
    // the switches or multipliers it reads, since the body keeps the last scale it was given.
    m_interface.SetGravityScale(m_characterMotion || !m_gravityEnabled ? 0.0f : GetEffectiveGravityScale());
}

// --- Probes of the primary volume ------------------------------------------------------

void KyComponentCollision::GetMainQueryFilter(uint16_t (&filter)[2]) const
{
    // Element 0 holds the categories to look for, cut down to the solid ones, and element 1 holds
    // the volume's own categories.
    const KyCollisionVolume* primary = m_interface.GetVolume(kCollisionVolumePhysical);
    const b2Fixture* fixture = primary != nullptr ? primary->GetFixture() : nullptr;
    if (fixture != nullptr)
    {
        filter[0] = uint16_t(fixture->GetFilterData().maskBits & KyGameCollisionUtil::kCategorySolid);
        filter[1] = fixture->GetFilterData().categoryBits;
        return;
    }
    // Without a fixture the filter is rebuilt from the volume's mask bits: category 1 is always
    // included, 2 and 4 only when the volume asks for them, and its own categories are left at 0.
    filter[0] = 1;
    if (m_interface.VolumeHasMaskBits(kCollisionVolumePhysical, 0x2))
        filter[0] |= 2;
    if (m_interface.VolumeHasMaskBits(kCollisionVolumePhysical, 0x4))
        filter[0] |= 4;
    filter[1] = 0;
}

bool KyComponentCollision::GetMainCircleShape(float& radius, uint16_t (&filter)[2]) const
{
    const KyCollisionVolume* primary = m_interface.GetVolume(kCollisionVolumePhysical);
    // Written as a negated "greater than" so that a radius that is not a number is refused as
    // well. On failure neither output is touched.
    if (!IsCircle(primary) || !(primary->GetFixture()->GetShape()->m_radius > 1e-6f))
        return false;
    radius = primary->GetFixture()->GetShape()->m_radius;
    GetMainQueryFilter(filter);
    return true;
}

// Shortens motion in place to the distance the circle can travel and returns true only when what
// it hit is ground. A hit on a wall or ceiling returns false with motion already shortened, so
// callers must not read false as "nothing hit".
bool KyComponentCollision::SweepMainCircle(const Math::KyVector2& offset, const Math::KyVector2* footPoint,
                                           Math::KyVector2& motion)
{
    // This compares a squared length, so motions shorter than about 0.001 are not swept and stay
    // unchanged.
    if (motion.LengthSquared() < 1e-6f)
        return false;
    const KyCollisionVolume* primary = m_interface.GetVolume(kCollisionVolumePhysical);
    if (!IsCircle(primary) || !(primary->GetFixture()->GetShape()->m_radius > 1e-6f))
        return false;
    Math::KyVector2 centre;
    if (!primary->GetCenter(centre))
        return false;
    const b2Filter& filter = primary->GetFixture()->GetFilterData();
    KySweptCircleRequest request;
    request.m_ignoreDropDownEdges = m_dropDownFlags != 0;
    request.m_travellingByInheritedMotion = m_travellingByInheritedMotion;
    const Math::KyVector2 start = centre + offset;
    if (!request.Sweep(start, start + motion, footPoint, primary->GetFixture()->GetShape()->m_radius,
                       filter.maskBits, 0, m_interface.GetBody()))
        return false;
    // A hit at fraction 0.25 of a motion of (4, 0) leaves (1, 0). The clamp keeps the result from
    // reversing or lengthening the motion.
    motion = motion * std::clamp(request.m_bestFraction, 0.0f, 1.0f);
    return request.m_hitNormal.y <= KyGameCollisionUtil::GetGroundLimit();
}

int32_t KyComponentCollision::GetGroundDepth()
{
    // In absolute mode the offset is itself the depth and the entity is not consulted, so this
    // works even when the owner is gone.
    if (m_useAbsoluteZOrder)
        return m_zOffset;
    KyEntity* entity = m_owner.Get();
    if (entity == nullptr)
        return 0;
    const bool dynamic = m_interface.GetBody() != nullptr && m_interface.GetBody()->GetType() == b2_dynamicBody;
    return entity->GetDepth() + (dynamic || m_useStandOffsetAlways ? m_zStandOffset : m_zOffset);
}

// --- Before the step ------------------------------------------------------------------

void KyComponentCollision::PreStepMotion()
{
    // The motion's fields sit together (the header says why): from the
    // public switches to the turbine move within two lines' worth.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(KyComponentCollision, m_turbineMove) + sizeof(tCharMotionTurbineMove) -
                          offsetof(KyComponentCollision, m_gravityEnabled) <=
                      128,
                  "what the character motion reads before every step sits together");
#pragma GCC diagnostic pop
    // Bodies without character motion keep the velocity Box2D gives them; from here on the
    // velocity is rebuilt from the motion values and overwrites the body's.
    if (!m_characterMotion)
        return;
    const float dt = m_stepTime;
    // In the air the normal is taken as straight up (y grows downwards), so the formulas below
    // serve both cases.
    const Math::KyVector2 n = IsZero(m_contacts.m_groundNormal) ? Math::KyVector2(0.0f, -1.0f) : m_contacts.m_groundNormal;
    // A limit of 0 or less means no limit, here and for the fall and rise speeds below.
    if (m_maxMoveSpeed > 0.0f)
        m_moveSpeed = std::clamp(m_moveSpeed, -m_maxMoveSpeed, m_maxMoveSpeed);
    // The ground normal turned by a quarter, so the move speed follows the slope at full length.
    // With normal (0.6, -0.8) and speed 10 this is (8, 6), downhill to the right; on flat ground
    // it is (10, 0).
    Math::KyVector2 v(-n.y * m_moveSpeed, n.x * m_moveSpeed);

    float a = m_gravity * GetEffectiveGravityScale();
    if (m_lowerFallGravity != 0.0f)
    {
        // The value works like a percentage with a third of its effect while rising: -50 gives a
        // factor of 0.5 when falling and about 0.83 when rising. The floor of -98 keeps the
        // falling factor at 0.02 or more, so gravity cannot vanish or reverse.
        const float m = std::max(m_lowerFallGravity, -98.0f);
        a *= m_verticalSpeed < 0.0f ? 1.0f + m / 300.0f : 1.0f + m / 100.0f;
    }
    // Gravity pauses during a forced move, so the fall does not build up speed behind it and
    // resumes from the old vertical speed.
    if (m_forcedMove.time > 0.0f)
        a = 0.0f;
    m_verticalSpeed += dt * a;
    if (m_maxFallSpeed > 0.0f)
        m_verticalSpeed = std::min(m_verticalSpeed, m_maxFallSpeed);
    if (m_maxRiseSpeed > 0.0f)
        m_verticalSpeed = std::max(m_verticalSpeed, -m_maxRiseSpeed);
    // Set by UpdateGroundFollow when the character stood on ground. It has to come after gravity
    // is added, so that this step's gravity is removed too; a jump, being negative, passes
    // through. The flag lasts one step and must be set again by the next ground follow.
    if (m_stopFallingNextStep)
    {
        m_verticalSpeed = std::min(m_verticalSpeed, 0.0f);
        m_stopFallingNextStep = false;
    }
    const float s = m_verticalSpeed;
    // Downward speed presses along the ground normal into the surface, which avoids sliding down a
    // slope. Upward speed goes straight up, so a jump from a slope does not lean with it.
    if (s >= 0.0f)
        v -= n * s;
    else
        v.y += s;

    if (std::fabs(m_pushVelocity) > 1e-6f)
    {
        const float p = m_pushVelocity;
        v.x += p;
        // True while the character steers opposite to the push, which selects the separate
        // "against" rates.
        const bool against = std::fabs(m_moveSpeed) > 1e-6f && m_moveSpeed * p < 0.0f;
        const KyImpactDirectionSettings& k = m_impactSettings;
        float deceleration = 0.0f;
        if (m_contacts.m_onGround)
            deceleration = against ? k.m_groundAgainst : k.m_groundStandard;
        else if (v.y >= 0.0f)
            deceleration = against ? k.m_airAgainst : k.m_airStandard;
        else
        {
            // While rising, the rate blends from the air value at m_minUp to the air-up value at
            // m_maxUp. With limits 0 and -10 and v.y at -5, t is 0.5; signs cancel in the
            // division. Equal limits would divide by zero, so they select the air-up value
            // outright.
            const float range = k.m_maxUp - k.m_minUp;
            const float t = range != 0.0f ? std::clamp((v.y - k.m_minUp) / range, 0.0f, 1.0f) : 1.0f;
            deceleration = against ? k.m_airAgainst + (k.m_airUpAgainst - k.m_airAgainst) * t
                                   : k.m_airStandard + (k.m_airUpStandard - k.m_airStandard) * t;
        }
        // The velocity above already used the full push; the decay counts from the next step. The
        // clamp at 0 stops a push from turning round when the change is larger than what is left.
        const float change = dt * deceleration;
        m_pushVelocity = p > 0.0f ? std::max(p - change, 0.0f) : std::min(p + change, 0.0f);
    }

    // When the time runs out in this step the move is still applied once more in full, while its
    // drop-down flag is cleared at once so that drop-down edges can hold the character again.
    if (m_forcedMove.time > 0.0f)
    {
        m_forcedMove.time -= dt;
        if (m_forcedMove.time <= 0.0f)
            m_dropDownFlags &= ~kDropDownForcedMove;
        v.x += m_forcedMove.x;
        // A downward forced move adds to the vertical velocity, but one of zero or upwards
        // replaces it, so a purely horizontal forced move also holds the height. m_verticalSpeed
        // itself is left unchanged.
        if (m_forcedMove.y > 0.0f)
            v.y += m_forcedMove.y;
        else
            v.y = m_forcedMove.y;
    }

    if (m_turbineMove.strength > 0.0f)
    {
        const float k = m_turbineMove.strength * m_turbineMove.scale;
        v += Math::KyVector2(m_turbineMove.directionX, m_turbineMove.directionY) * k;
        // Strength is used before it decays, so the last step still pushes. Once it reaches 0 or
        // less this block is not entered again, which makes the completion message go out once per
        // move.
        m_turbineMove.strength -= m_turbineMove.decay * dt;
        if (m_turbineMove.strength <= 0.0f)
        {
            KyEntityMessage message(kMsgTurbineMoveComplete);
            SendToOwn(m_owner, message);
        }
    }

    // Wall and ceiling come last so that they also act on the push, forced move and turbine parts.
    // Only the part heading into the surface is removed: (5, 3) against a wall with normal (-1, 0)
    // becomes (0, 3).
    const Math::KyVector2 w = m_contacts.m_wallNormal;
    if (!IsZero(w))
    {
        const float d = Dot(v, w);
        if (d < 0.0f)
            v -= w * d;
    }
    const Math::KyVector2 c = m_contacts.m_ceilingNormal;
    if (!IsZero(c))
    {
        const float d = Dot(v, c);
        if (d < 0.0f)
        {
            v -= c * d;
            // The stored rise is reduced as well; changing just v would let the character press
            // against the ceiling until gravity used the rise up.
            if (m_verticalSpeed < 0.0f)
            {
                const float cosCeiling = KyGameCollisionUtil::GetCeilingLimit();
                const float range = 1.0f - cosCeiling;
                // Runs from 0 for a surface just steep enough to be a ceiling to 1 for a flat one,
                // choosing between the two retained-speed factors. With a limit of 0.5 and a
                // normal y of 0.75 it is 0.5. A limit near 1 leaves no range to divide by.
                const float t = range <= 1e-6f ? 1.0f : std::clamp((c.y - cosCeiling) / range, 0.0f, 1.0f);
                m_verticalSpeed *= (1.0f - t) * KyGameCollisionUtil::GetCeilingMinRetainedSpeed() +
                                   t * KyGameCollisionUtil::GetCeilingMaxRetainedSpeed();
            }
        }
    }
    m_interface.SetLinearVelocity(v);
}

// --- Contacts during and after the step -----------------------------------------------------

bool KyComponentCollision::ContactIsSkipped(const KyCollisionVolume* other) const
{
    // Only drop-down surfaces can be skipped here. Any drop-down flag lets the character through
    // all of them, while inherited motion passes those that are not transporters.
    if (!other->HasFlag(KyCollisionVolume::kFlagDropDown))
        return false;
    return m_dropDownFlags != 0 ||
           (m_travellingByInheritedMotion && !other->HasFlag(KyCollisionVolume::kFlagTransporter));
}

// Returning true lets the body pass through this contact. The tests run from one-way side to foot
// plane, edge and direction of travel, and a surface without a closest point stays solid.
bool KyComponentCollision::ShouldIgnoreContact(const Math::KyVector2& point, KyCollisionVolume* own,
                                               KyCollisionVolume* other, int32_t childIndex)
{
    if (ContactIsSkipped(other))
        return true;
    // The answers of the step's last collision pass are kept for the
    // contact's classification in the step sync.
    const KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    const bool keep = physics != nullptr && physics->IsInFinalCollisionPass();
    KyClosestPointResult closest;
    const int32_t flags = int32_t(other->GetFlags());
    m_closestPointsKept = m_closestPointsKept || keep;
    if (keep ? !m_closestPoints.Compute(childIndex, flags, other->GetFixture(), other->GetShapeType(), point, closest)
             : !KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, flags, other->GetFixture(),
                                                               other->GetShapeType(), point, closest))
        return false;
    // A point on or behind the surface is let through, which makes edges solid from their normal's
    // side only.
    if (Dot(point - closest.m_point, closest.m_normal) <= 0.0f)
        return true;
    // The same foot test as FootIsBelow in the ground probe. The two must agree, or the probe
    // would put a character on a platform that its contacts let it fall through.
    if (other->HasFlag(KyCollisionVolume::kFlagCheckFootPlane) && !m_travellingByInheritedMotion &&
        Dot(m_footPosition - closest.m_point, closest.m_normal) < kFootPlaneTolerance)
        return true;
    if (other->HasFlag(KyCollisionVolume::kFlagStrictlyEnforceGround) && IsCircle(own) &&
        !(point.x == closest.m_point.x && point.y == closest.m_point.y))
    {
        // For a circle touching a corner, the direction from corner to circle is compared with the
        // middle between the surface normal and straight up. A circle hanging too far past the
        // edge is let through and slides off.
        const Math::KyVector2 d = Normalised(point - closest.m_point);
        const Math::KyVector2 g = Normalised(closest.m_normal + Math::KyVector2(0.0f, -1.0f));
        if (Dot(d, g) < KyGameCollisionUtil::GetGroundEdgeLimit())
            return true;
    }
    if (other->IsBodyDynamic() || other->HasFlag(KyCollisionVolume::kFlagSkipVelocityEdgeCheck))
        return false;
    // Moving away from the surface drops the contact, so a jump up through an edge does not catch
    // on it. A standstill has no direction and keeps the contact.
    const Math::KyVector2 u = m_stepVelocity[0];
    return u.LengthSquared() > 1e-6f && Dot(Normalised(u), closest.m_normal) > 1e-6f;
}

// Bodies come and go with the agents, shots and pickups that own them.
using ContactLists = KySpareVectors<KyCollisionContactEntry, 2048>;
constexpr size_t kFirstContacts = 8;

void KyComponentCollision::PushContact(std::vector<KyCollisionContactEntry>& list,
                                       const KyCollisionContactEntry& entry)
{
    // Growth is done by hand so that new storage comes through ContactLists instead of from
    // push_back. Capacities go 8, 16, 32 and so on; an empty list gets here only with no capacity
    // at all.
    if (list.size() == list.capacity())
        ContactLists::MakeRoom(list, list.empty() ? kFirstContacts : 2 * list.size());
    list.push_back(entry);
}

// Moves the three buffers out for reuse by other components, so any contacts still in them are
// given up.
void KyComponentCollision::ReturnContactLists()
{
    ContactLists::Give(std::move(m_contacts.m_ground));
    ContactLists::Give(std::move(m_contacts.m_wall));
    ContactLists::Give(std::move(m_contacts.m_ceiling));
}

void KyComponentCollision::AddClassifiedContact(int32_t kind, const Math::KyVector2& normal,
                                                const Math::KyVector2& point, const Math::KyVector2& closest,
                                                bool ownIsCircle, uint32_t userValue, const b2Fixture* otherFixture)
{
    if (ownIsCircle)
    {
        // Corners met at a shallow angle give no contact, so characters slide off edges.
        Math::KyVector2 bent;
        // The bent normal lies between the surface normal and the straight direction of its kind:
        // up for ground, down for ceilings, sideways for walls. Walls use a different limit
        // depending on whether the character is on the ground.
        float limit = KyGameCollisionUtil::GetGroundEdgeLimit();
        if (kind == 0)
            bent = normal + Math::KyVector2(0.0f, -1.0f);
        else if (kind == 2)
            bent = normal + Math::KyVector2(0.0f, 1.0f);
        else
        {
            bent = normal + Math::KyVector2(normal.x < 0.0f ? -1.0f : 1.0f, 0.0f);
            limit = m_contacts.m_onGround ? KyGameCollisionUtil::GetWallEdgeLimit()
                                          : KyGameCollisionUtil::GetWallEdgeNoGroundLimit();
        }
        if (KyCornerContactAngle::IsShallow(point - closest, bent, limit))
            return;
    }
    KyCollisionContactEntry entry;
    entry.m_normal = normal;
    if (kind == 1)
    {
        PushContact(m_contacts.m_wall, entry);
        return;
    }
    if (kind == 2)
    {
        PushContact(m_contacts.m_ceiling, entry);
        return;
    }
    // Only ground entries carry flags, because ResolveContacts reads flags from the ground list
    // alone.
    entry.m_flags = userValue;
    PushContact(m_contacts.m_ground, entry);
    const KyCollisionInterface* other = KyCollisionInterface::FromFixture(otherFixture);
    if (other == nullptr)
        return;
    auto& otherInterface = const_cast<KyCollisionInterface&>(*other);
    // With several ground contacts the last one with a depth hook sets the depth, while the
    // material and carrier below stay with the first that qualifies.
    if (otherInterface.GetDepthHook().IsSet())
        m_contacts.m_groundDepth = otherInterface.GetDepthHook()();
    // Material and fixture are set together, so the trigger message in UpdateGroundFollow goes to
    // the owner of the surface whose material asked for it.
    if (m_contacts.m_groundMaterial == nullptr && other->GetMaterial() != nullptr)
    {
        m_contacts.m_groundMaterial = static_cast<const KyCollisionMaterial*>(other->GetMaterial());
        m_contacts.m_groundFixture = otherFixture;
    }
    // Only a transporter on a dynamic body can carry the character; a static surface with the flag
    // is ordinary ground.
    if ((userValue & KyCollisionVolume::kFlagTransporter) != 0 && m_contacts.m_carrier.GetIndex() == 0 &&
        other->GetBody() != nullptr && other->GetBody()->GetType() == b2_dynamicBody)
        m_contacts.m_carrier = other->GetOwner();
}

void KyComponentCollision::OnPhysicalVolumeContact(const Math::KyVector2& point, KyCollisionVolume* own,
                                                   KyCollisionVolume* other, int32_t childIndex)
{
    if (ContactIsSkipped(other))
        return;
    // The pre-solve of the step's last collision pass found this point
    // already, when nothing has moved since.
    KyClosestPointResult closest;
    m_closestPointsKept = true;
    if (!m_closestPoints.Find(childIndex, int32_t(other->GetFlags()), other->GetFixture(), other->GetShapeType(), point,
                              closest))
        return;
    // What this and the classification below write, the after-sync resets.
    m_contacts.m_hadContact = true;
    m_contactsReset = false;
    const float groundLimit = KyGameCollisionUtil::GetGroundLimit();
    const float cosCeiling = KyGameCollisionUtil::GetCeilingLimit();
    const bool circle = IsCircle(own);
    const uint32_t userValue = uint32_t(closest.m_userValue);
    // Up is negative y, so the smallest y is ground (0), the largest is ceiling (2) and what lies
    // between is wall (1). With limits of -0.5 and 0.5, a normal y of -0.8 is ground and 0.1 is
    // wall.
    const int32_t kind = closest.m_normal.y <= groundLimit ? 0 : (closest.m_normal.y >= cosCeiling ? 2 : 1);
    AddClassifiedContact(kind, closest.m_normal, point, closest.m_point, circle, userValue, other->GetFixture());
    // At a corner the point can belong to two edges, so one contact may count as both ground and
    // wall. A second normal that faces like a ceiling is not recorded.
    if (closest.m_hasSecondNormal)
    {
        const Math::KyVector2& second = closest.m_secondNormal;
        if (second.y <= groundLimit)
            AddClassifiedContact(0, second, point, closest.m_point, circle, userValue, other->GetFixture());
        else if (second.y < cosCeiling)
            AddClassifiedContact(1, second, point, closest.m_point, circle, userValue, other->GetFixture());
    }
}

void KyComponentCollision::ResolveContacts()
{
    uint32_t flags = 0;
    const Math::KyVector2 ground = Resolve(m_contacts.m_ground, &flags);
    // Last step's ground normal and ground state must be saved before they are overwritten; the
    // ground follow uses m_wasOnGround to decide how far down it may keep hold of the ground.
    m_contacts.m_previousGroundNormal = m_contacts.m_groundNormal;
    m_contacts.m_wasOnGround = m_contacts.m_onGround;
    m_contacts.m_groundNormal = ground;
    m_contacts.m_onDropDownEdge = (flags & KyCollisionVolume::kFlagDropDown) != 0;
    m_contacts.m_onDiggableGround = (flags & KyCollisionVolume::kFlagDiggable) != 0;
    // With the ground probe switched off the character does not count as standing, even though the
    // ground normal is still stored and still steers the movement.
    m_contacts.m_onGround = m_groundProbe && !IsZero(ground);
    // Read before the new wall normal is stored. A normal found by SearchWall counts here too, so
    // the wall search can carry on from step to step without a real contact.
    m_contacts.m_hadWallLastStep = !IsZero(m_contacts.m_wallNormal);
    m_contacts.m_wallNormal = Resolve(m_contacts.m_wall, nullptr);
    m_contacts.m_ceilingNormal = Resolve(m_contacts.m_ceiling, nullptr);
}

// --- Ground follow -------------------------------------------------------------------------

bool KyComponentCollision::SearchGround(const Math::KyVector2& start, float length, const uint16_t (&filter)[2],
                                        KyGroundSearchResult& out)
{
    KyRayCastRequest request;
    request.AddIgnoredBody(m_interface.GetBody());
    request.m_ignoreDropDownEdges = m_dropDownFlags != 0;
    request.m_travellingByInheritedMotion = m_travellingByInheritedMotion;
    int32_t depthAdjustment = 0;
    // The character's own entity is excluded, so the van does not look for itself.
    const KyEntityHandle van = s_activeVanQuery != nullptr ? s_activeVanQuery() : KyEntityHandle();
    KyEntity* vanEntity = van.GetIndex() != 0 && van.GetIndex() != m_owner.GetIndex() ? van.Get() : nullptr;
    if (vanEntity != nullptr)
    {
        const KyComponentCollision* vanCollision = vanEntity->GetComponent<KyComponentCollision>();
        b2Body* vanBody = vanCollision != nullptr ? vanCollision->m_interface.GetBody() : nullptr;
        KyEntityMessage isAi(kMsgCharacterIsAI);
        if (SendToOwn(m_owner, isAi) == kMsgResultHandled)
            request.AddIgnoredBody(vanBody);
        else
        {
            const Math::KyVector3& vanPosition = vanEntity->GetWorldPosition();
            // Characters to the left of the van and no higher than 1 above its position look
            // through it and are sorted 2 behind. With the van at (10, 5), a start of (8, 4.5)
            // ignores it, while (8, 3) can still land on it.
            if (start.y >= vanPosition.y - 1.0f && start.x < vanPosition.x)
            {
                request.AddIgnoredBody(vanBody);
                depthAdjustment = -2;
            }
        }
    }
    if (!request.Cast(filter[0], filter[1], start, start + Math::KyVector2(0.0f, length)))
        return false;
    KyCollisionInterface* hitInterface = KyCollisionInterface::FromFixture(request.m_hitFixture);
    if (hitInterface == nullptr)
        return false;
    out = KyGroundSearchResult();
    out.m_normal = request.m_hitNormal;
    out.m_fixture = request.m_hitFixture;
    out.m_material = static_cast<const KyCollisionMaterial*>(hitInterface->GetMaterial());
    // The ray is vertical, so the fraction gives the height directly: start 10, length 2 and
    // fraction 0.25 give 10.5.
    out.m_hitY = start.y + request.m_bestFraction * length;
    if (hitInterface->GetDepthHook().IsSet())
    {
        // The adjustment is applied only when the surface supplies a depth; otherwise the caller
        // keeps the depth it had.
        out.m_depth = hitInterface->GetDepthHook()() + depthAdjustment;
        out.m_hasDepth = true;
    }
    if (const KyCollisionVolume* volume = hitInterface->FindVolumeRecord(request.m_hitFixture))
    {
        out.m_dropDown = volume->HasFlag(KyCollisionVolume::kFlagDropDown);
        out.m_diggable = volume->HasFlag(KyCollisionVolume::kFlagDiggable);
        out.m_transporter = volume->HasFlag(KyCollisionVolume::kFlagTransporter);
        out.m_checkFootPlane = volume->HasFlag(KyCollisionVolume::kFlagCheckFootPlane);
    }
    return true;
}

// The contacts let a body through a foot-plane surface (a one-way platform)
// while its foot is below the surface; the probe takes no ground there either.
// A body whose position is its middle reaches such a platform with its middle
// while it drops through it, and would otherwise stop there.
bool KyComponentCollision::FootIsBelow(const KyGroundSearchResult& hit) const
{
    KyEntity* entity = m_owner.Get();
    if (!hit.m_checkFootPlane || m_travellingByInheritedMotion || entity == nullptr)
        return false;
    // The position is read afresh and moved to the foot, unless the foot height is to be skipped.
    // With the foot 0.1 below a flat platform the product is -0.1, under the tolerance, and the
    // hit is refused.
    const Math::KyVector3& world = entity->GetWorldPosition();
    Math::KyVector2 foot(world.x, world.y);
    if (!m_skipFootHeight)
        m_interface.AddFootOffset(foot);
    return Dot(foot - Math::KyVector2(world.x, hit.m_hitY), hit.m_normal) < kFootPlaneTolerance;
}

void KyComponentCollision::UpdateGroundFollow()
{
    KyEntity* entity = m_owner.Get();
    if (entity == nullptr)
        return;
    int32_t depth = m_contacts.m_groundDepth;
    m_stopFallingNextStep = false;
    // The probe below may set the ground material, fixture and carrier.
    m_contactsReset = false;
    if (!IsZero(m_contacts.m_groundNormal) && m_characterMotion)
    {
        // Runs on every call, before the infrequent update may return, so landing ends the fall at
        // once. A character carried by inherited motion loses its fall speed too but does not get
        // the flag for the next step.
        if (m_verticalSpeed > 0.0f)
            m_verticalSpeed = 0.0f;
        if (!m_travellingByInheritedMotion)
            m_stopFallingNextStep = true;
    }
    if (m_updateZInfrequent)
    {
        ++m_zUpdateCounter;
        // In infrequent mode three of four calls end here, which also skips the probe, the depth,
        // the messages and the wall search, not just the depth update.
        if (m_zUpdateCounter % 4 != 0)
            return;
    }
    const float groundLimit = KyGameCollisionUtil::GetGroundLimit();
    // The probe fills in for missing contacts, for example when a character walks over a small
    // step down and is briefly clear of the ground.
    if (!m_contacts.m_onGround && m_groundProbe)
    {
        const Math::KyVector3& world = entity->GetWorldPosition();
        const Math::KyVector2 start(world.x, world.y - kGroundProbeRaise);
        uint16_t filter[2] = {0, 0};
        GetMainQueryFilter(filter);
        KyGroundSearchResult hit;
        if (SearchGround(start, m_groundSearchDistance + kGroundProbeRaise, filter, hit) && !FootIsBelow(hit))
        {
            // Positive when the ground is below the entity. A character that was grounded holds on
            // up to 0.1875, one in the air only up to 0.0625: at 0.1 a walker stays grounded while
            // a faller does not land yet.
            const float offset = hit.m_hitY - world.y;
            const float limit = m_contacts.m_wasOnGround ? 0.1875f : 0.0625f;
            const bool snap = offset > -0.03125f && offset <= limit;
            // Material, fixture and depth are taken even when the ground is too far to stand on,
            // so the entity already sorts by the surface below it. The trigger further down still
            // requires being on the ground.
            m_contacts.m_groundMaterial = hit.m_material;
            m_contacts.m_groundFixture = hit.m_fixture;
            if (hit.m_hasDepth)
                depth = hit.m_depth;
            KyEntityMessage jumping(kMsgCharacterQueryIsJumping);
            const bool isJumping = SendToOwn(m_owner, jumping) == kMsgResultHandled;
            // A jumping character, or one rising through a drop-down edge, must not be held by the
            // probe, or the jump would end as it starts.
            if (!isJumping && (!hit.m_dropDown || m_verticalSpeed >= 0.0f) && hit.m_normal.y <= groundLimit)
            {
                if (snap)
                {
                    m_contacts.m_onGround = true;
                    m_contacts.m_onDropDownEdge = hit.m_dropDown;
                    m_contacts.m_onDiggableGround = hit.m_diggable;
                    Math::KyVector2 normal = hit.m_normal;
                    // Adds straight up to the normal and so flattens the slope used for movement:
                    // (0.6, -0.8) becomes about (0.32, -0.95).
                    if (m_softenEnforcedGroundNormal)
                        normal = Normalised(Math::KyVector2(normal.x, normal.y - 1.0f));
                    if (IsZero(m_contacts.m_groundNormal))
                        m_contacts.m_groundNormal = normal;
                    if (IsZero(m_contacts.m_previousGroundNormal))
                        m_contacts.m_previousGroundNormal = normal;
                }
                // Narrower than the snap on purpose of the numbers: between 0.0625 and 0.1875 a
                // grounded character keeps its fall speed, which closes the gap, and loses it once
                // near the surface.
                if (m_characterMotion && offset > -0.03125f && offset <= 0.0625f && m_verticalSpeed > 0.0f)
                    m_verticalSpeed = 0.0f;
                if (hit.m_transporter && m_canUseInheritMotionCarrier && snap)
                {
                    const KyCollisionInterface* carrier = KyCollisionInterface::FromFixture(hit.m_fixture);
                    if (carrier != nullptr && carrier->GetBody() != nullptr &&
                        carrier->GetBody()->GetType() == b2_dynamicBody)
                        m_contacts.m_carrier = carrier->GetOwner();
                }
            }
        }
    }
    // Reached with or without ground; when the probe found nothing, the depth last stored in the
    // contacts is used.
    entity->SetDepth(m_zOffset + depth);

    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // Sent on each full update while the character stands on such a material, not just on landing,
    // so the receiver has to cope with repeats.
    if (m_contacts.m_onGround && m_contacts.m_groundMaterial != nullptr && m_contacts.m_groundMaterial->m_trigger &&
        manager != nullptr)
    {
        const KyCollisionInterface* ground = KyCollisionInterface::FromFixture(m_contacts.m_groundFixture);
        if (ground != nullptr && ground->GetOwner().GetIndex() != 0)
        {
            KyEntityMessage trigger(kMsgCollisionMaterialTrigger);
            trigger.SetArgument(m_owner);
            manager->SendMsg(ground->GetOwner(), trigger);
        }
    }
    if (m_canUseInheritMotionCarrier && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                         entity->GetAuthorityState() == kEntityAuthorityRequested))
    {
        // Sent even when the handle is empty, so the receiver also learns that there is no
        // carrier. The argument points to this local copy, which is gone when the block ends.
        const KyEntityHandle carrier = m_contacts.m_carrier;
        KyEntityMessage setCarrier(kMsgInheritMotionSetCarrier);
        setCarrier.SetArgument(&carrier);
        SendToOwn(m_owner, setCarrier);
    }
    // Searches only when a wall was there last step and has just been lost, so a short gap in
    // contact does not end it, while a character who touched no wall does not gain one from a
    // distance.
    if (m_wallSearchDistance > 0.0f && IsZero(m_contacts.m_wallNormal) && m_contacts.m_hadWallLastStep)
        SearchWall();
}

void KyComponentCollision::SearchWall()
{
    KyEntity* entity = m_owner.Get();
    Math::KyVector2 centre;
    if (entity == nullptr || !m_interface.GetVolumeCenter(false, kCollisionVolumePhysical, centre))
        return;
    // A negative horizontal scale means the entity is mirrored, so the ray goes left; a wall
    // behind the character is not found.
    const float facing = entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
    KyRayCastRequest request;
    request.AddIgnoredBody(m_interface.GetBody());
    request.m_ignoreDropDownEdges = m_dropDownFlags != 0;
    request.m_travellingByInheritedMotion = m_travellingByInheritedMotion;
    uint16_t filter[2] = {0, 0};
    GetMainQueryFilter(filter);
    if (!request.Cast(filter[0], filter[1], centre, centre + Math::KyVector2(facing * m_wallSearchDistance, 0.0f)))
        return;
    const float y = request.m_hitNormal.y;
    // Only a normal strictly between the two limits is a wall, matching the contact
    // classification. The stored normal makes the next PreStepMotion remove movement into this
    // wall.
    if (y > KyGameCollisionUtil::GetGroundLimit() && y < KyGameCollisionUtil::GetCeilingLimit())
        m_contacts.m_wallNormal = request.m_hitNormal;
}
