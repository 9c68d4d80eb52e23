/*
 * Pulls entities toward turbine zones and throws them out again. An active zone broadcasts its
 * tuning, its centre and the frame time on each unpaused PostTick; every subscribed target then
 * works out its own distance, direction, speed and acceleration. The target sends the resulting
 * move to its own entity and, for some moves, to other machines. A target goes from free to pulled
 * to expelled, and the message that the turbine move is complete sets it free again. Zones and
 * targets know each other only through these messages.
 */
#include "game/level/KyTurbineComponents.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/data/KySerialize.h"

namespace
{
constexpr uint32_t kTurbinePostTick = KyHash::Compute("PostTick");
constexpr uint32_t kTurbineActivate = KyHash::Compute("TurbineZone.Activate");
constexpr uint32_t kTurbineAffect = KyHash::Compute("TurbineZone.AffectTargets");
constexpr uint32_t kTurbineMoveComplete = KyHash::Compute("Collision.NotifyCharMotionTurbineMoveComplete");
constexpr uint32_t kTurbineSetMove = KyHash::Compute("Collision.SetCharMotionTurbineMove");
constexpr uint32_t kTurbineUnderground = KyHash::Compute("QueryCharacterUnderground");
// The collision volumes of this key give the zone's centre.
constexpr int32_t kTurbineCentreVolume = 0;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
}  // namespace

// --- Tuning and messages ----------------------------------------------------

bool KyTurbineZoneTuning::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KySerialize::ReadChild(element, "innerrange", innerRange);
    KySerialize::ReadChild(element, "innerpower", innerPower);
    KySerialize::ReadChild(element, "innertime", innerTime);
    KySerialize::ReadChild(element, "outerrange", outerRange);
    KySerialize::ReadChild(element, "outerpower", outerPower);
    KySerialize::ReadChild(element, "outertime", outerTime);
    KySerialize::ReadChild(element, "expulsionrange", expulsionRange);
    KySerialize::ReadChild(element, "expulsionpower", expulsionPower);
    KySerialize::ReadChild(element, "expulsionangle", expulsionAngle);
    KySerialize::ReadChild(element, "expulsiontime", expulsionTime);
    KySerialize::ReadChild(element, "useinvsquaredist", useInvSquareDist);
    KySerialize::ReadChild(element, "pulloffground", pullOffGround);
    return true;
}

// Gives the pull power and time at a distance. Between the ranges both are blended linearly, or by
// the squared fraction when useInvSquareDist is set. With ranges 100 and 300, powers 50 and 10 and
// times 1 and 2, distance 200 gives t = 0.5, so power 30 and time 1.5; squared, t = 0.25 gives
// power 20 and time 1.75.
bool KyTurbineZoneTuning::Evaluate(float distance, float& power, float& time) const
{
    if (innerRange <= 0.0f)
        return false;
    const float band = outerRange - innerRange;
    if (band > 0.0f && outerTime > 0.0f)
    {
        // Beyond the outer range the outer values still come back with true, so the caller has to
        // do the range cut itself, as OnAffect does.
        if (distance >= outerRange)
        {
            power = outerPower;
            time = outerTime;
            return true;
        }
        if (distance <= innerRange)
        {
            power = innerPower;
            time = innerTime;
            return true;
        }
        float t = 1.0f - (distance - innerRange) / band;
        if (useInvSquareDist)
            t *= t;
        power = outerPower + (innerPower - outerPower) * t;
        time = outerTime + (innerTime - outerTime) * t;
        return true;
    }
    // Without a usable outer band the zone is a flat disc: full inner values up to the inner
    // range, and false beyond it with power and time left untouched.
    if (distance > innerRange)
        return false;
    power = innerPower;
    time = innerTime;
    return true;
}

namespace KyTurbineZoneMessage
{
void SendAffectTargets(const KyTurbineZoneTuning& tuning, const Math::KyVector2& centre, bool flipped, float dt)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // The message carries only the address of this local, so a receiver must use it during the
    // call and not keep it. The frame time travels in the result slot.
    const KyTurbineZoneAffectInfo info(tuning, centre, flipped);
    KyEntityMessage message(kTurbineAffect);
    message.SetArgument<const KyTurbineZoneAffectInfo*>(&info);
    message.SetResult<float>(dt);
    entities->SendMsgToSubscribers(message);
}

void MakeActivate(KyEntityMessage& message, bool active)
{
    message = KyEntityMessage(kTurbineActivate);
    message.SetArgument<bool>(active);
}

const KyTurbineZoneAffectInfo* GetAffectInfo(const KyEntityMessage& message)
{
    // The argument is an untyped pointer to the receiver; the id is what shows that it points to
    // an affect info.
    if (message.GetId() != kTurbineAffect)
        return nullptr;
    return message.GetPointerArgument<KyTurbineZoneAffectInfo>();
}
}  // namespace KyTurbineZoneMessage

// --- Zone -------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyTurbineZoneComponent, KyComponentBase::GetStaticType())

KyTurbineZoneComponent::KyTurbineZoneComponent(int32_t priority) : KyComponentBase(priority)
{
    // The zone needs no tick of its own, since its work is done in the PostTick message.
    SetTickEnabled(false);
}

KyTurbineZoneComponent::~KyTurbineZoneComponent() = default;

KyComponentBase* KyTurbineZoneComponent::Create() { return new (std::nothrow) KyTurbineZoneComponent(); }

KyComponentBase* KyTurbineZoneComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    // Only the tuning is taken over here; whether the source was switched on is not.
    static_cast<KyTurbineZoneComponent*>(created)->m_tuning =
        static_cast<const KyTurbineZoneComponent*>(source)->m_tuning;
    return created;
}

bool KyTurbineZoneComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A missing element fails here, although the tuning's own ReadXml would accept it and keep its
    // present values.
    if (element == nullptr)
        return false;
    return m_tuning.ReadXml(element);
}

void KyTurbineZoneComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kTurbinePostTick);
}

void KyTurbineZoneComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kTurbinePostTick);
    KyComponentBase::RemoveEntity();
}

void KyTurbineZoneComponent::OnPostTick(float dt, bool paused)
{
    if (m_active.load() == 0 || paused || !m_tuning.IsValid())
        return;
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // The centre of the body's main volume; the entity's own position when it
    // has none.
    const Math::KyVector3& world = entity->GetWorldPosition();
    Math::KyVector2 centre(world.x, world.y);
    if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
    {
        Math::KyVector2 volumeCentre;
        if (collision->GetInterface().GetVolumeCenter(true, kTurbineCentreVolume, volumeCentre))
            centre = volumeCentre;
    }
    // A negative x scale means the entity is mirrored, and this is passed on as the flipped flag.
    KyTurbineZoneMessage::SendAffectTargets(m_tuning, centre, entity->GetScale().x < 0.0f, dt);
}

int32_t KyTurbineZoneComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kTurbinePostTick)
    {
        OnPostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (message.GetId() == kTurbineActivate)
    {
        m_active.exchange(message.GetArgument<bool>() ? 1 : 0);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- Target -----------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyTurbineTargetComponent, KyComponentBase::GetStaticType())

KyTurbineTargetComponent::KyTurbineTargetComponent(int32_t priority) : KyComponentBase(priority)
{
    SetTickEnabled(false);
}

KyTurbineTargetComponent::~KyTurbineTargetComponent() = default;

KyComponentBase* KyTurbineTargetComponent::Create() { return new (std::nothrow) KyTurbineTargetComponent(); }

KyComponentBase* KyTurbineTargetComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    static_cast<KyTurbineTargetComponent*>(created)->m_rampRate =
        static_cast<const KyTurbineTargetComponent*>(source)->m_rampRate;
    return created;
}

bool KyTurbineTargetComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    float rampTime = 0.0f;
    // Stores the inverse of the ramp time: 0.5 gives a rate of 2, so frames of 0.1 add 0.2 each
    // and the ramp is full after about five. Zero or a negative time gives rate 0, which OnAffect
    // takes as no ramp, meaning full strength at once.
    if (KySerialize::ReadChild(element, "pullramptime", rampTime))
        m_rampRate = rampTime > 0.0f ? 1.0f / rampTime : 0.0f;
    return true;
}

void KyTurbineTargetComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kTurbineAffect);
}

void KyTurbineTargetComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kTurbineAffect);
    KyComponentBase::RemoveEntity();
}

// Called when the turbine move is complete. This is the only way out of the expelled state, and it
// also starts the next pull's ramp from zero.
void KyTurbineTargetComponent::Reset()
{
    m_state = kStateFree;
    m_pulledNegativeX = false;
    // A cleared toggle makes the first pull after a reset go to the other machines; the second
    // stays local, the third goes out again.
    m_replicationToggle = false;
    m_ramp = 0.0f;
}

void KyTurbineTargetComponent::SendMove(float dx, float dy, float speed, float acceleration, bool expulsion)
{
    // The current ramp goes along with each move, so callers must update m_ramp before they call
    // this.
    const tCharMotionTurbineMove move(dx, dy, speed, acceleration, m_ramp);
    KyEntityMessage message(kTurbineSetMove);
    message.SetArgument<const tCharMotionTurbineMove*>(&move);
    message.SetResult<bool>(expulsion);
    SendMsgToEntity(message);
    // Pulls go to the other machines every second time, throws always.
    if (expulsion || !m_replicationToggle)
        KyGameEntityUtils::SendRemoteTurbineMove(GetEntityHandle(), move, expulsion);
    m_replicationToggle = !m_replicationToggle;
}

// Decides what one zone does to this target in one frame. The early returns filter out targets
// that must not be moved; after them the distance selects the outer band, the throw or the inner
// pull. A target reached by several zones runs through this once for each, sharing one state and
// one ramp.
void KyTurbineTargetComponent::OnAffect(const KyTurbineZoneAffectInfo& info, float dt)
{
    const KyTurbineZoneTuning& tuning = info.tuning;
    KyEntity* entity = GetEntity();
    if (!tuning.IsValid() || entity == nullptr)
        return;
    // Only a machine that holds or has requested authority computes the move; SendMove passes it
    // on to the others.
    const KyEntityAuthorityState authority = entity->GetAuthorityState();
    if (authority != kEntityAuthorityLocal && authority != kEntityAuthorityRequested)
        return;
    if (!KyHealthUtils::IsAlive(GetEntityHandle()))
        return;
    KyEntityMessage underground(kTurbineUnderground);
    // Handled is the yes answer here: the character is underground and out of the zone's reach. An
    // entity that leaves the query unhandled is treated as above ground.
    if (entity->HandleMessage(underground) == kMsgResultHandled)
        return;

    const Math::KyVector3& position = entity->GetWorldPosition();
    Math::KyVector2 offset(info.centre.x - position.x, info.centre.y - position.y);
    const float distance = offset.Length();
    // Makes a unit direction toward the centre: an offset of (30, 40) has length 50 and becomes
    // (0.6, 0.8). Exactly on the centre it stays (0, 0), which avoids dividing by zero.
    if (distance > 0.0f)
        offset = Math::KyVector2(offset.x / distance, offset.y / distance);
    // Both ranges are tested because a flat zone may have an outer range smaller than its inner
    // one; the larger of the two is the limit.
    if (distance > tuning.outerRange && distance > tuning.innerRange)
        return;

    float dx = offset.x;
    float dy = offset.y;
    float speed = 0.0f;
    float acceleration = 0.0f;
    if (distance > tuning.innerRange)
    {
        float power = 0.0f;
        float time = 0.0f;
        if (!tuning.Evaluate(distance, power, time) || power <= 0.0f)
            return;
        speed = power;
        // Power 30 with time 1.5 gives an acceleration of 20, enough to reach the full speed in
        // that time.
        acceleration = power / time;
    }
    else if (tuning.HasExpulsion() && tuning.expulsionRange >= distance && m_state != kStateFree)
    {
        // Splits the throw by its angle. With power 100, 60 degrees and time 0.5, the speed is 50,
        // outY about 86.6 and the acceleration 100. Unlike a pull, which sends a unit direction, a
        // throw sends only a sign for x and the whole vertical speed for y.
        const float angle = tuning.expulsionAngle * kDegreesToRadians;
        const float vx = std::cos(angle);
        const float vy = std::sin(angle);
        speed = tuning.expulsionPower * std::fabs(vx);
        float outX = vx < 0.0f ? -1.0f : 1.0f;
        // The angle is relative to the last pull: below 90 degrees the target is carried on in the
        // direction it was moving, above 90 it is thrown back to the side it came from.
        if (m_pulledNegativeX)
            outX = -outX;
        const float outY = tuning.expulsionPower * vy;
        acceleration = speed / tuning.expulsionTime;
        // Only a target already being pulled is thrown out; one already
        // thrown is left to its move.
        if (m_state == kStatePulled)
        {
            m_ramp = m_rampRate == 0.0f ? 1.0f : std::min(1.0f, m_ramp + m_rampRate * dt);
            m_state = kStateExpelled;
            SendMove(outX, outY, speed, acceleration, true);
        }
        return;
    }
    else
    {
        // Within the inner range; a free target there (one the zone found
        // inside when it switched on) is pulled first, thrown on a later frame.
        speed = tuning.innerPower;
        acceleration = tuning.innerPower / tuning.innerTime;
    }

    // Standing on the ground (the collision component's contact flag), the
    // pull stays horizontal unless the zone pulls off the ground.
    const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
    // Only dy is dropped and dx is not rescaled, so a direction of (0.6, 0.8) is sent as (0.6, 0).
    if (!tuning.pullOffGround && collision != nullptr && collision->IsOnGround())
        dy = 0.0f;
    // A thrown target may still be inside the zone, beyond the expulsion range. Pulling it now
    // would replace the throw, so it is left alone until Reset.
    if (m_state == kStateExpelled)
        return;
    // Grows by the frame time and stops at 1. If it is still 0, as with a zero frame time at the
    // start, nothing is sent and the target stays free.
    m_ramp = m_rampRate == 0.0f ? 1.0f : std::min(1.0f, m_ramp + m_rampRate * dt);
    if (m_ramp > 0.0f)
    {
        m_state = kStatePulled;
        // Remembered for the throw, where the target may be so near the centre that its present
        // direction says little. A dx of exactly 0 counts as positive.
        m_pulledNegativeX = dx < 0.0f;
        SendMove(dx, dy, speed, acceleration, false);
    }
}

int32_t KyTurbineTargetComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kTurbineAffect)
    {
        if (const KyTurbineZoneAffectInfo* info = KyTurbineZoneMessage::GetAffectInfo(message))
            OnAffect(*info, message.GetResult<float>());
        return kMsgResultHandled;
    }
    if (message.GetId() == kTurbineMoveComplete)
    {
        // Frees a pulled target as well as a thrown one; if it is still in range, the next affect
        // message starts a new pull.
        Reset();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the same two ids that HandleMessage answers itself, so the two must be kept in step.
KY_DEFINE_HANDLED_MESSAGES(KyTurbineTargetComponent, kTurbineAffect, kTurbineMoveComplete)
