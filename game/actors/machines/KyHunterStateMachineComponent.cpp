/*
 * Turns hover and dash goals into a move velocity for the collision body. MoveTo, CheckEvade and
 * FromSnapshot only record what is wanted in members; the states on the stack read it and call the
 * motion methods. Tick runs the state stack and then the tilt, while the PostTick message runs the
 * top state's late step and then settles the trail effect. A hit leaves a direction behind, which
 * a tumble status effect turns into a knock that the motion code adds and decays. Y grows
 * downwards here, so a negative y velocity climbs.
 */
#include "game/actors/machines/KyHunterStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyHunterStates_local.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyPlayerCharacterQueries.h"

KY_DEFINE_TYPE_RECORD(KyHunterStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace HunterMsg
{
// These hashes are compared with incoming message ids, so the strings must stay exactly as the
// senders spell them.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t StatusEffectRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
}  // namespace HunterMsg

constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kMaxPlayers = 4;

// Snapshot floats travel as raw bit patterns, so a value arrives exactly as sent, NaN and infinity
// included. That is why FromSnapshot tests them before use.
uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }
float BitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
bool Finite(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

void ReadRamp(const tinyxml2::XMLElement* element, KyHunterStateMachineComponent::Ramp& ramp)
{
    KyStateMachineUtils::ReadXmlFloat(element, "speed", ramp.speed);
    KyStateMachineUtils::ReadXmlFloat(element, "minspeed", ramp.minSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "slowmaxdist", ramp.slowMaxDist);
    KyStateMachineUtils::ReadXmlFloat(element, "slowmindist", ramp.slowMinDist);
}
}  // namespace

// The near test comes first, and the second line catches equal or swapped distances before the
// division. With both distances at 1 the ramp is a plain step from minSpeed to speed. With speed
// 8, minSpeed 2 and distances 1 and 5, a distance of 3 gives t = 0.5 and a speed of 5.
float KyHunterStateMachineComponent::Ramp::At(float distance) const
{
    if (distance <= slowMinDist)
        return minSpeed;
    if (slowMinDist >= slowMaxDist || distance >= slowMaxDist)
        return speed;
    const float t = (distance - slowMinDist) / (slowMaxDist - slowMinDist);
    return minSpeed + (speed - minSpeed) * t;
}

KyHunterStateMachineComponent::KyHunterStateMachineComponent() = default;

KyHunterStateMachineComponent::~KyHunterStateMachineComponent() = default;

KyComponentBase* KyHunterStateMachineComponent::Create() { return CreateBody<KyHunterStateMachineComponent>(); }

KyComponentBase* KyHunterStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyHunterStateMachineComponent>(source);
}

// Copies what ReadXml fills in and leaves out running state such as the anchor, the tumble and
// pending moves. A setting added to ReadXml needs a line here too, or a copy keeps its default.
void KyHunterStateMachineComponent::CopySettings(const KyHunterStateMachineComponent& from)
{
    m_hover = from.m_hover;
    m_trailParticle = from.m_trailParticle;
    m_dashSound = from.m_dashSound;
    m_dash = from.m_dash;
    m_evade = from.m_evade;
    m_ceiling = from.m_ceiling;
    m_floor = from.m_floor;
    m_tumbleSettings = from.m_tumbleSettings;
    m_deathGrenade = from.m_deathGrenade;
    m_skipTurnAnim = from.m_skipTurnAnim;
}

// A missing child element leaves its group of settings as it was. A null element counts as success
// and skips the base class reading as well.
bool KyHunterStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* hover = element->FirstChildElement("hover"))
    {
        KyStateMachineUtils::ReadXmlFloat(hover, "range", m_hover.range);
        KyStateMachineUtils::ReadXmlFloat(hover, "speed", m_hover.speed);
        KyStateMachineUtils::ReadXmlFloat(hover, "cycletime", m_hover.cycleTime);
    }
    if (const tinyxml2::XMLElement* dash = element->FirstChildElement("dash"))
    {
        KyStateMachineUtils::ReadXmlName(dash, "trailparticle", m_trailParticle);
        KyStateMachineUtils::ReadXmlName(dash, "sound", m_dashSound);
        ReadRamp(dash, m_dash);
    }
    if (const tinyxml2::XMLElement* evade = element->FirstChildElement("evade"))
    {
        KyStateMachineUtils::ReadXmlFloat(evade, "sprint", m_evade.sprint);
        ReadRamp(evade, m_evade.ramp);
        KyStateMachineUtils::ReadXmlFloat(evade, "checkdeltax", m_evade.checkDeltaX);
        KyStateMachineUtils::ReadXmlFloat(evade, "checkclosedeltay", m_evade.checkCloseDeltaY);
        KyStateMachineUtils::ReadXmlFloat(evade, "checkfardeltay", m_evade.checkFarDeltaY);
        KyStateMachineUtils::ReadXmlFloat(evade, "checkfall", m_evade.checkFall);
    }
    if (const tinyxml2::XMLElement* limit = element->FirstChildElement("targetlimit"))
    {
        KyStateMachineUtils::ReadXmlFloat(limit, "ceiling", m_ceiling);
        KyStateMachineUtils::ReadXmlFloat(limit, "floor", m_floor);
    }
    m_tumbleSettings.ReadXml(element);
    KyStateMachineUtils::ReadXmlName(element, "explodedeathgrenade", m_deathGrenade);
    KyStateMachineUtils::ReadXmlBool(element, "skipturnanim", m_skipTurnAnim);
    KyComponentBase::ReadXml(element);
    return true;
}

// --- small rules --------------------------------------------------------------------------

Math::KyVector2 KyHunterStateMachineComponent::FigureEight(const Math::KyVector2& anchor, float range, float phase)
{
    // The x term runs once per loop and the y term twice, which crosses the path at the anchor.
    // With range 0.5, phase 0 lies 1 to the right at anchor height, and a quarter of pi lies about
    // 0.71 right and 0.5 lower.
    return {anchor.x + std::cos(phase) * 2.0f * range, anchor.y + std::sin(2.0f * phase) * range};
}

Math::KyVector2 KyHunterStateMachineComponent::UnitOrZero(const Math::KyVector2& v, float& length)
{
    length = std::sqrt(v.x * v.x + v.y * v.y);
    // The negated test also catches NaN, which fails every comparison. Callers can test length
    // alone, since it is set to 0 whenever the direction is dropped.
    if (!(length > 0.0f) || !std::isfinite(length))
    {
        length = 0.0f;
        return {};
    }
    return {v.x / length, v.y / length};
}

// --- owner parts --------------------------------------------------------------------------

KyHunterStateMachineComponent::StateBase* KyHunterStateMachineComponent::GetTopState() const
{
    return TopStateAs<StateBase>();
}

bool KyHunterStateMachineComponent::IsInHoverState() const { return m_states->IsTopState("hover"); }

// Facing is the sign of the entity's x scale; without an entity the answer is false, the same as
// facing right.
bool KyHunterStateMachineComponent::FacesLeft() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr && entity->GetScale().x < 0.0f;
}

void KyHunterStateMachineComponent::FlipFacing()
{
    if (KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
        entity->SetScaleX(-entity->GetScale().x);
}

// Only stores the order; a later order replaces one that is still pending. Dead owners and
// non-finite points are refused, so neither the steering nor the snapshot gets such a point from
// here.
void KyHunterStateMachineComponent::MoveTo(const KyEntityHandle& target, const Math::KyVector2& point)
{
    if (!KyHealthUtils::IsAlive(m_owner) || !Finite(point))
        return;
    m_moveTarget = point;
    m_moveRequested = true;
    m_moveTargetEntity = target;
}

void KyHunterStateMachineComponent::SetAnchor(const Math::KyVector2& point)
{
    m_anchor = point;
    // Hover blends from its last velocity, so starting with the body's present one avoids a jerk
    // when a dash ends.
    if (const KyComponentCollision* collision = GetCollision())
        m_hoverVelocity = collision->GetLinearVelocity();
    // Starts the loop at the end the hunter faces: phase pi puts the goal 2 x range left of the
    // anchor, phase 0 the same distance right.
    m_hoverPhase = FacesLeft() ? kTwoPi * 0.5f : 0.0f;
}

void KyHunterStateMachineComponent::SetTiltTarget(float degrees)
{
    m_tiltTarget = KyStateMachineUtils::WrapDegrees(degrees);
}

// Has a side effect despite being const: the call that finds the animation at its end also stops
// it. With the skip setting the animation is not touched.
bool KyHunterStateMachineComponent::IsTurnAnimDone() const
{
    if (m_skipTurnAnim)
        return true;
    if (!KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner))
        return false;
    KyGameEntityUtils::StopEntityAnimation(m_owner);
    return true;
}

// --- motion -------------------------------------------------------------------------------

void KyHunterStateMachineComponent::UpdateHoverMotion(float dt)
{
    KyComponentCollision* collision = GetCollision();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Written as a negation so that a NaN dt is refused too; dt is a divisor further down.
    if (!(dt > 0.0f) || collision == nullptr || entity == nullptr)
        return;
    // Radians per second: a cycle time of 2 gives pi. Zero or negative times fall back to one loop
    // per second instead of dividing by zero.
    const float w = m_hover.cycleTime > 0.0f ? kTwoPi / m_hover.cycleTime : kTwoPi;
    m_hoverPhase = std::fmod(m_hoverPhase + w * dt, kTwoPi);
    // fmod keeps the sign of its input, and a phase taken from a snapshot may be negative, so it
    // is brought back into 0 to two pi.
    if (m_hoverPhase < 0.0f)
        m_hoverPhase += kTwoPi;
    const Math::KyVector2 position(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 goal = FigureEight(m_anchor, m_hover.range, m_hoverPhase);
    float dist = 0.0f;
    const Math::KyVector2 u = UnitOrZero({goal.x - position.x, goal.y - position.y}, dist);
    // Caps the speed at what closes the gap in this tick. At speed 1 and dt 0.1 a goal 0.05 away
    // asks for 0.5 rather than 1, which would overshoot.
    const float s = dist <= m_hover.speed * dt ? dist / dt : m_hover.speed;
    // Half the wanted velocity and half the last one, to round off changes. From rest towards a
    // steady 1 it gives 0.5, 0.75, 0.875.
    m_hoverVelocity = Math::KyVector2(0.5f * u.x * s + 0.5f * m_hoverVelocity.x, 0.5f * u.y * s + 0.5f * m_hoverVelocity.y);
    if (collision->IsOnGround())
    {
        m_liftTimer = kLiftTime;
        // The lowest point of the figure eight is anchor.y + range, so this lifts the anchor until
        // that point is no lower than the body is now. The min keeps an anchor that is already
        // higher.
        m_anchor.y = std::min(m_anchor.y, position.y - m_hover.range);
    }
    // Lift and tumble go into a copy. m_hoverVelocity stays free of them, so they do not build up
    // through the blend, and ApplyTumble has no earlier share to brake out.
    Math::KyVector2 v = m_hoverVelocity;
    if (m_liftTimer > 0.0f)
        v.y = std::min(v.y - kLiftSpeed, -kLiftSpeed);
    ApplyTumble(false, dt, v);
    collision->SetMoveVelocity(v);
}

// Without a body or an entity this returns false, which a caller can't tell from still being under
// way. The distance is measured before the move, so arrival shows on the call after the body gets
// there.
bool KyHunterStateMachineComponent::UpdateDashMotion(float dt, const Math::KyVector2& goal, bool evade)
{
    KyComponentCollision* collision = GetCollision();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (collision == nullptr || entity == nullptr)
        return false;
    (void)dt;
    const Math::KyVector2 position(entity->GetPosition().x, entity->GetPosition().y);
    Math::KyVector2 target = goal;
    float dist = 0.0f;
    Math::KyVector2 u = UnitOrZero({target.x - position.x, target.y - position.y}, dist);
    const float s = (evade ? m_evade.ramp : m_dash).At(dist);
    const Math::KyVector2 body = collision->GetLinearVelocity();
    // Seven eighths of the wanted velocity plus an eighth of the body's own. From rest with a
    // wanted speed of 8 the first call gives 7, and the next 7.875 if the body took it up.
    Math::KyVector2 v(0.875f * s * u.x + 0.125f * body.x, 0.875f * s * u.y + 0.125f * body.y);
    if (!evade)
    {
        if (collision->IsOnGround())
        {
            m_liftTimer = kLiftTime;
            // A goal below a grounded body can't be reached, so the stored order is raised to the
            // body's height. This call still steers by its own copy of the goal.
            if (target.y > position.y)
                m_moveTarget.y = position.y;
        }
        if (m_liftTimer > 0.0f)
        {
            // Takes out the part of v that points into the ground and keeps the slide along it.
            // With normal (0, -1) and v (3, 2), along is -2 and v becomes (3, 0). The lift timer
            // can outlast the contact, hence the test for a zero normal.
            const Math::KyVector2 n = collision->GetContacts().m_groundNormal;
            const float along = v.x * n.x + v.y * n.y;
            if (n.x * n.x + n.y * n.y > 0.0f && along < 0.0f)
                v = Math::KyVector2(v.x - n.x * along, v.y - n.y * along);
            // Guarantees at least kLiftSpeed upwards: a y velocity of 3 becomes -8, and -2 becomes
            // -10.
            v.y = std::min(v.y - kLiftSpeed, -kLiftSpeed);
        }
    }
    collision->SetMoveVelocity(v);
    // Four degrees of tilt per unit of horizontal speed, so 5 to the right leans the body by 20.
    SetTiltTarget(4.0f * v.x);
    if (dist < kArriveDistance)
    {
        // Overrides the velocity set above, so the body does not coast past its goal.
        collision->SetMoveVelocity(Math::KyVector2());
        return true;
    }
    return false;
}

// Changes both v and the stored tumble, so a second call in the same tick would add and decay the
// knock twice. Below a length of about 0.001 the knock counts as over and v is left alone.
void KyHunterStateMachineComponent::ApplyTumble(bool brake, float dt, Math::KyVector2& v)
{
    Math::KyVector2& tumble = m_tumble;
    if (tumble.x * tumble.x + tumble.y * tumble.y <= 1e-6f)
        return;
    // For a v that still carries the knock added last time: its share along the direction of
    // travel is removed before the new one goes in. With v (5, 0) and a previous tumble of (2, 0),
    // v drops to (3, 0). The loss is capped at the speed, so braking can't reverse the motion.
    if (brake && m_previousTumble.x * m_previousTumble.x + m_previousTumble.y * m_previousTumble.y > 1e-6f)
    {
        float speed = 0.0f;
        const Math::KyVector2 along = UnitOrZero(v, speed);
        const float e = along.x * m_previousTumble.x + along.y * m_previousTumble.y;
        if (e > 0.0f)
        {
            const float loss = std::min(speed, e);
            v = Math::KyVector2(v.x - along.x * loss, v.y - along.y * loss);
        }
    }
    v = Math::KyVector2(v.x + tumble.x, v.y + tumble.y);
    m_previousTumble = tumble;
    float k = std::sqrt(tumble.x * tumble.x + tumble.y * tumble.y);
    // Above the limit the strength shrinks by a factor per call, whatever dt is; at or below it,
    // it falls linearly with time down to 0. With limit 10 and retainPct 0.9, 20 becomes 18; with
    // decayStep 5 and dt 0.1, 4 becomes 3.5.
    k = k > m_tumbleSettings.limit ? k * m_tumbleSettings.retainPct : std::max(0.0f, k - dt * m_tumbleSettings.decayStep);
    // Gravity only bends the direction downwards, because the vector is scaled back to length k
    // below.
    tumble.y += dt * m_tumbleSettings.gravityStep;
    float length = 0.0f;
    const Math::KyVector2 unit = UnitOrZero(tumble, length);
    tumble = Math::KyVector2(unit.x * k, unit.y * k);
}

void KyHunterStateMachineComponent::ApplyTilt(float dt) { KyStateMachineUtils::RotateTowardsAngle(m_owner, dt, m_tiltTarget); }

void KyHunterStateMachineComponent::CheckEvade()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // A zero sprint or ramp speed turns evading off. Only the peer with authority decides; the
    // others receive the offset through the snapshot.
    if (!(m_evade.sprint > 0.0f) || !(m_evade.ramp.speed > 0.0f) || entity == nullptr ||
        !KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    for (int32_t slot = 0; slot < kMaxPlayers; ++slot)
    {
        const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(slot);
        Math::KyVector2 position, motion;
        if (!player.IsValid() || !KyCollisionMessage::QueryPosCharMotion(player, position, motion))
            continue;
        const float dx = position.x - entity->GetPosition().x;
        const float dy = position.y - entity->GetPosition().y;
        // The player must be moving down faster than checkFall, and dy must lie between the far
        // and the close limit. Players above have a negative dy, so far is the smaller number:
        // with far -6 and close -1, a player 3 above passes.
        if (motion.y > m_evade.checkFall && std::fabs(dx) < m_evade.checkDeltaX && dy > m_evade.checkFarDeltaY &&
            dy < m_evade.checkCloseDeltaY && KyHealthUtils::IsAlive(player))
        {
            // Jumps away from the player's side: one to the left (dx below 0) gives a positive
            // offset, to the right. The first match in slot order wins, not the nearest, and
            // without a match the old offset stays.
            m_evadeOffset = dx < 0.0f ? m_evade.sprint : -m_evade.sprint;
            return;
        }
    }
}

// --- life cycle ---------------------------------------------------------------------------

void KyHunterStateMachineComponent::PostInitialize()
{
    // The states must exist before ChangeState names one, and the anchor is set first so that
    // hover starts round the spawn position.
    BuildStates();
    if (const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
        SetAnchor(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
    m_states->ChangeState("hover", 0.0f, true);
    // The states move the body through its move velocity; no gravity while
    // it flies.
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    SubscribePostTick(true);
}

void KyHunterStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

void KyHunterStateMachineComponent::Tick(float dt)
{
    // Counted down before the states run, so a lift started in this update keeps its full time
    // until the next tick.
    if (m_liftTimer > 0.0f)
        m_liftTimer -= dt;
    m_states->Update(dt);
    ApplyTilt(dt);
}

// A request lasts for one pass: 1 starts the trail, 0 leaves it as it is, any other value ends it.
// Starting is skipped while a trail exists, so repeated requests don't stack effects.
void KyHunterStateMachineComponent::UpdateDashTrailRequest()
{
    if (m_trailRequest == 1 && m_trail == nullptr && !m_trailParticle.IsEmpty())
        m_trail = KyParticleMessageDefs::AddEffect(m_owner, m_owner, m_trailParticle,
                                                   "KyHunterStateMachineComponent::UpdateDashTrailRequest");
    else if (m_trailRequest != 0 && m_trailRequest != 1 && m_trail != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_trail);
        m_trail = nullptr;
    }
    m_trailRequest = 0;
}

// --- messages -----------------------------------------------------------------------------

int32_t KyHunterStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == HunterMsg::PostTick)
    {
        if (message.GetResult<bool>() || !m_owner.IsValid())
            return kMsgResultNotHandled;
        if (StateBase* top = GetTopState())
            top->PostTick(message.GetArgument<float>());
        UpdateDashTrailRequest();
        return kMsgResultHandled;
    }
    if (id == HunterMsg::InformHurt)
    {
        if (const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
        {
            float length = 0.0f;
            // A direction from another peer that is not a number is not kept.
            const Math::KyVector2 direction = UnitOrZero(info->direction, length);
            // A zero direction is dropped too, so the last usable one remains for a tumble that
            // follows.
            if (length > 0.0f)
                m_hurtDirection = direction;
        }
        return kMsgResultHandled;
    }
    if (id == HunterMsg::StatusEffectRequestState)
        return HandleStatusEffect(message);
    if (id == HunterMsg::SetSpawnInfo)
        return kMsgResultHandled;
    if (id == HunterMsg::InformDeath)
    {
        const KyEntityHandle killer = message.GetArgument<KyEntityHandle>();
        // A null killer does not wipe out one already known.
        if (!killer.IsNull())
            m_killer = killer;
        // A repeated death message must not start the death state over.
        if (!m_states->IsTopState("death"))
            m_states->ChangeState("death", 0.0f, false);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the same five ids that HandleMessage tests; change both together.
KY_DEFINE_HANDLED_MESSAGES(KyHunterStateMachineComponent, HunterMsg::PostTick, HunterMsg::InformHurt,
                           HunterMsg::StatusEffectRequestState, HunterMsg::SetSpawnInfo, HunterMsg::InformDeath)

int32_t KyHunterStateMachineComponent::HandleStatusEffect(KyEntityMessage& message)
{
    if (!KyStateMachineUtils::IsOwnerAlive(*this))
        return kMsgResultNotHandled;
    bool on = false;
    const KyStatusEffectStateChange* change = ReadStatusChange(message, on);
    // The shared status handling goes first; tumble is looked at only when it returns false.
    if (change == nullptr || ApplyStatusState(*change, on, "hover", false))
        return kMsgResultHandled;
    if (on && KyHash::Compute(change->stateName.CStr()) == KyHash::Compute("tumble") && change->tumbleForce > 0.0f &&
        change->minMagnitude > 0.0f)
    {
        // The push acts along the last hurt direction, so the hurt message has to come before the
        // status effect. SetTumble replaces a running knock instead of adding to it, and clears
        // the share kept for braking.
        const float push = m_tumbleSettings.Push(change->tumbleForce, change->minMagnitude);
        SetTumble(Math::KyVector2(m_hurtDirection.x * push, m_hurtDirection.y * push));
    }
    return kMsgResultHandled;
}

// --- snapshots ----------------------------------------------------------------------------

bool KyHunterStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    if (GetSerial() == 0 || !m_owner.IsValid())
        return false;
    // The flags tell the reader which optional fields follow, so their bits and the write order
    // must match FromSnapshot. The fixed part is 14 bytes; all three options bring it to 30.
    uint8_t flags = 0;
    flags |= m_moveRequested ? 0x1 : 0;
    flags |= m_moveTargetEntity.IsValid() ? 0x2 : 0;
    flags |= m_evadeOffset != 0.0f ? 0x4 : 0;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(flags);
    stream.WriteU32(FloatBits(m_anchor.x));
    stream.WriteU32(FloatBits(m_anchor.y));
    stream.WriteU32(FloatBits(m_hoverPhase));
    if ((flags & 0x1) != 0)
    {
        stream.WriteU32(FloatBits(m_moveTarget.x));
        stream.WriteU32(FloatBits(m_moveTarget.y));
    }
    if ((flags & 0x2) != 0)
        stream.WriteU32(uint32_t(m_moveTargetEntity.GetNetworkId()));
    if ((flags & 0x4) != 0)
        stream.WriteU32(FloatBits(m_evadeOffset));
    return true;
}

// Reading starts at the flags, so the serial byte written first must already be consumed. Every
// field is read before anything is checked, so a refused snapshot still leaves the stream past its
// own data, and either all values are taken or none.
bool KyHunterStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    // One read per statement: the fields come in the order written.
    const uint8_t flags = stream.ReadU8();
    Math::KyVector2 anchor;
    anchor.x = BitsFloat(stream.ReadU32());
    anchor.y = BitsFloat(stream.ReadU32());
    const float phase = BitsFloat(stream.ReadU32());
    Math::KyVector2 target = m_moveTarget;
    if ((flags & 0x1) != 0)
    {
        target.x = BitsFloat(stream.ReadU32());
        target.y = BitsFloat(stream.ReadU32());
    }
    const int32_t targetId = (flags & 0x2) != 0 ? int32_t(stream.ReadU32()) : -1;
    const float evade = (flags & 0x4) != 0 ? BitsFloat(stream.ReadU32()) : 0.0f;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote)
        return false;
    // Values from another peer that are not numbers are not taken.
    if (!Finite(anchor) || !std::isfinite(phase) || !Finite(target) || !std::isfinite(evade))
        return false;
    m_anchor = anchor;
    m_hoverPhase = phase;
    // A snapshot without a move leaves a pending request alone, whereas a missing evade field
    // resets the offset to 0.
    if ((flags & 0x1) != 0)
    {
        m_moveTarget = target;
        m_moveRequested = true;
    }
    m_evadeOffset = evade;
    m_moveTargetEntity = KyEntityHandle::FromNetworkId(targetId);
    return true;
}
