/*
 * Draws a pickup towards the nearest acceptable player. m_target tells the two states of Tick
 * apart: while it is null the pickup waits out its delay and then searches at intervals, and once
 * it is set Seek steers the body on every tick. Gaining a target switches collision with the world
 * off, and losing it switches collision on again and returns to searching. Messages can override
 * the search range or widen it when a player enters the extract beam. Ranges are held squared,
 * with a negative override meaning none.
 */
#include "game/pickups/KyVacuumTargetComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kVacuumMsgOverride = KyHash::Compute("InformOverrideVacuumRange");
constexpr uint32_t kVacuumMsgRequestExtract = KyHash::Compute("RequestVacuumOnPlayerEnterExtract");
constexpr uint32_t kVacuumMsgEnteredExtract = KyHash::Compute("InformPlayerEnteredExtractBeam");
constexpr uint32_t kVacuumMsgQueryOverride = KyHash::Compute("QueryOverrideVacuumRange");
constexpr int32_t kVacuumWorldVolume = 0;
constexpr int32_t kVacuumTouchVolume = 3;
constexpr uint16_t kVacuumWorldMaskBits = 0x3;
constexpr float kVacuumArriveDistance = 0.25f;
constexpr float kVacuumAimAbove = 0.25f;

float VacuumUnitDraw() { return KyRandNonDetNumManager::GetInstance()->RandUnit(); }

// Squares the range for comparison with squared distances and keeps -1 for "no override", which no
// square can equal: 3 gives 9, and -2 gives -1. A range of 0 counts as an override that only a
// player at the very same spot meets.
float VacuumSquareOrNone(float range) { return range >= 0.0f ? range * range : -1.0f; }

// Drops z, so the search measures distance in the x and y plane only.
Math::KyVector2 VacuumPosition2(KyEntity& entity)
{
    const Math::KyVector3 p = entity.GetWorldPosition();
    return Math::KyVector2(p.x, p.y);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyVacuumTargetComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyVacuumTargetComponent::Create() { return new (std::nothrow) KyVacuumTargetComponent(); }

KyComponentBase* KyVacuumTargetComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyVacuumTargetComponent*>(created);
    const auto* from = static_cast<const KyVacuumTargetComponent*>(source);
    // Only settings are copied. The target, the timers and the range override belong to one pickup
    // and are set up in PostInitialize.
    copy->m_rangeSq = from->m_rangeSq;
    copy->m_requireLive = from->m_requireLive;
    copy->m_delay = from->m_delay;
    copy->m_speedScale = from->m_speedScale;
    copy->m_minSpeed = from->m_minSpeed;
    copy->m_hasSeekVelocity = from->m_hasSeekVelocity;
    copy->m_seekVelocityMin = from->m_seekVelocityMin;
    copy->m_seekVelocityMax = from->m_seekVelocityMax;
    return copy;
}

bool KyVacuumTargetComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    float range = 2.0f;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("range"))
        KySerialize::FromXML(child, range);
    // An element without a "range" child gets 2, stored as 4. A null element returns earlier and
    // leaves m_rangeSq alone.
    m_rangeSq = range * range;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("requirelive"))
        KySerialize::FromXML(child, m_requireLive);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("delay"))
        KySerialize::FromXML(child, m_delay);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("speedscale"))
        KySerialize::FromXML(child, m_speedScale);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("minspeed"))
        KySerialize::FromXML(child, m_minSpeed);
    if (const tinyxml2::XMLElement* seek = element->FirstChildElement("velocityonseek"))
    {
        // The mere presence of the element turns on the starting velocity and the blending in
        // Seek.
        m_hasSeekVelocity = true;
        KyPickupUtils::ReadMinMax(seek->FirstChildElement("x"), m_seekVelocityMin.x, m_seekVelocityMax.x);
        KyPickupUtils::ReadMinMax(seek->FirstChildElement("y"), m_seekVelocityMin.y, m_seekVelocityMax.y);
    }
    return true;
}

void KyVacuumTargetComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // With a delay of zero the timer starts full, so the first Tick searches at once. Otherwise it
    // starts empty and counts only after the delay, so the first search comes one interval later.
    m_searchTimer = m_delay == 0.0f ? kSearchInterval : 0.0f;
    m_target = KyEntityHandle();
    // Subscribers can answer through this pointer; if none does, -1 remains and no override
    // applies. This is how a pickup created during an override learns of it, as the message for a
    // change reaches only pickups that already exist.
    float overrideRange = -1.0f;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kVacuumMsgQueryOverride);
        query.SetArgument(&overrideRange);
        entities->SendMsgToSubscribers(query);
    }
    m_rangeOverrideSq = VacuumSquareOrNone(overrideRange);
    m_startTime = KyPickupUtils::GetLevelPlayTime();
    m_hasOwnTouchVolume = false;
    if (KyEntity* owner = GetEntity())
        if (KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>())
        {
            Math::KyVector2 centre;
            // Remembered for Seek, which sends its own arrival trigger only for pickups without
            // this volume.
            m_hasOwnTouchVolume = collision->GetInterface().GetVolumeCenter(true, kVacuumTouchVolume, centre);
        }
    KyPickupUtils::Subscribe(*this, kVacuumMsgOverride, true);
}

void KyVacuumTargetComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kVacuumMsgOverride, false);
    // Dropped whether or not it was taken, since only a pickup that got the extract request has
    // it.
    KyPickupUtils::Subscribe(*this, kVacuumMsgEnteredExtract, false);
    KyComponentBase::RemoveEntity();
}

int32_t KyVacuumTargetComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kVacuumMsgOverride:
    {
        const float previous = m_rangeOverrideSq;
        // A negative argument ends the override, and the range from XML or the extract beam counts
        // again.
        m_rangeOverrideSq = VacuumSquareOrNone(message.GetArgument<float>());
        // The first search under a new override is spread over a quarter second.
        if (previous < 0.0f && m_rangeOverrideSq > 0.0f)
            m_searchTimer = -VacuumUnitDraw();
        return kMsgResultHandled;
    }
    case kVacuumMsgRequestExtract:
        // The request only arms the pickup; its range changes when the message about the beam
        // arrives.
        KyPickupUtils::Subscribe(*this, kVacuumMsgEnteredExtract, true);
        return kMsgResultHandled;
    case kVacuumMsgEnteredExtract:
        // Works once per request. The wider range replaces m_rangeSq for good, though an active
        // override still comes before it in SearchForTarget.
        KyPickupUtils::Subscribe(*this, kVacuumMsgEnteredExtract, false);
        m_rangeSq = kExtractRange * kExtractRange;
        // The timer starts up to one interval below zero, so pickups told at the same moment do
        // not all search on the same tick. A draw of 0.5 puts the next search one and a half
        // intervals away.
        m_searchTimer = -(VacuumUnitDraw() * kSearchInterval);
        return kMsgResultHandled;
    default:
        return kMsgResultNotHandled;
    }
}

void KyVacuumTargetComponent::Tick(float dt)
{
    if (!m_target.IsNull())
    {
        Seek(dt);
        return;
    }
    // A negative delay stands for the common pickup cooldown. With a start at 10 and a delay of
    // 0.5, the timer begins to run at 10.5.
    const float delay = m_delay < 0.0f ? KyPickupUtils::GetPickupCooldown() : m_delay;
    if (KyPickupUtils::GetLevelPlayTime() < m_startTime + delay)
        return;
    m_searchTimer += dt;
    if (m_searchTimer >= kSearchInterval)
    {
        SearchForTarget();
        // Reset whether or not a player was found, so a failed search waits a whole interval
        // before the next.
        m_searchTimer = 0.0f;
    }
}

// Asked both when choosing a target and on each tick of the chase, so a target that stops
// qualifies no longer and is let go. Without a condition function, only the live test counts.
bool KyVacuumTargetComponent::IsAcceptable(const KyEntityHandle& player) const
{
    if (m_requireLive && !KyPickupUtils::IsAlive(player))
        return false;
    return m_conditionFunction == nullptr || m_conditionFunction(m_conditionObject, player);
}

// The collision mask and the position sync are switched together: off for the chase, on when the
// pickup returns to the world.
void KyVacuumTargetComponent::SetWorldCollision(bool on)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>())
        collision->GetInterface().SetVolumeMaskBits(kVacuumWorldVolume, kVacuumWorldMaskBits, on);
    owner->SetAutoSyncPosition(on);
}

bool KyVacuumTargetComponent::SearchForTarget()
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return false;
    const Math::KyVector2 own = VacuumPosition2(*owner);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    KyEntityHandle nearest;
    float nearestSq = 0.0f;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle& player = players.handles[i];
        KyEntity* entity = player.IsValid() ? player.Get() : nullptr;
        if (entity == nullptr || !IsAcceptable(player))
            continue;
        const float distanceSq = Math::KyVector2::DistanceSquared(VacuumPosition2(*entity), own);
        // The null test lets the first candidate in, as nearestSq starts at 0 and no distance is
        // below that. Of two players equally far away, the earlier in the list is kept.
        if (nearest.IsNull() || distanceSq < nearestSq)
        {
            nearest = player;
            nearestSq = distanceSq;
        }
    }
    // An override replaces the range, even with a shorter one. A player 2.5 away has a square of
    // 6.25: out of reach with a range of 2 (4), within reach under an override of 3 (9).
    const float limit = m_rangeOverrideSq >= 0.0f ? m_rangeOverrideSq : m_rangeSq;
    if (nearest.IsNull() || nearestSq > limit)
        return false;
    m_target = nearest;
    // The speed grows with this time, so each chase starts slowly, also after an earlier target
    // was lost.
    m_seekTime = 0.0f;
    SetWorldCollision(false);
    if (m_hasSeekVelocity)
        if (KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>())
        {
            // Each axis is drawn separately between its bounds: from -2 to 2, a draw of 0.75 gives
            // 1. Equal bounds skip the draw.
            Math::KyVector2 velocity = m_seekVelocityMin;
            if (m_seekVelocityMax.x != m_seekVelocityMin.x)
                velocity.x += VacuumUnitDraw() * (m_seekVelocityMax.x - m_seekVelocityMin.x);
            if (m_seekVelocityMax.y != m_seekVelocityMin.y)
                velocity.y += VacuumUnitDraw() * (m_seekVelocityMax.y - m_seekVelocityMin.y);
            collision->SetLinearVelocity(velocity);
        }
    return true;
}

// Dividing by the scale keeps cap times scale constant, so a larger scale reaches the same top
// factor sooner instead of a higher one. Scales of 0.001 or less use the plain cap, which avoids
// dividing by nearly zero.
float KyVacuumTargetComponent::SeekTimeCap(float speedScale)
{
    return speedScale > 0.001f ? kSeekTimeCap / speedScale : kSeekTimeCap;
}

void KyVacuumTargetComponent::Seek(float dt)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    KyEntity* target = m_target.IsValid() ? m_target.Get() : nullptr;
    if (target == nullptr || !IsAcceptable(m_target))
    {
        // Back into the world: the pickup falls and searches again.
        m_target = KyEntityHandle();
        SetWorldCollision(true);
        return;
    }
    KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
    if (collision == nullptr)
        return;
    const float cap = SeekTimeCap(m_speedScale);
    const Math::KyVector3 targetPosition = target->GetWorldPosition();
    Math::KyVector3 aim(targetPosition.x, targetPosition.y - kVacuumAimAbove, targetPosition.z);
    if (m_seekTime >= cap)
        if (KyComponentCollision* targetBody = target->GetComponent<KyComponentCollision>())
        {
            // Long chases lead the target by a few frames of its motion.
            const Math::KyVector2 v = targetBody->GetLinearVelocity();
            // With a target speed of 3 and a dt of 0.02, the aim moves 0.24 ahead. This aim starts
            // from the target's position itself, without the 0.25 offset in y used before the cap.
            aim.x = targetPosition.x + v.x * dt * 4.0f;
            aim.y = targetPosition.y + v.y * dt * 4.0f;
        }
    const Math::KyVector3 own = owner->GetWorldPosition();
    const Math::KyVector2 d(aim.x - own.x, aim.y - own.y);
    // The speed is proportional to distance, seek time and scale, so it rises the longer the chase
    // lasts and falls as the gap closes.
    Math::KyVector2 wanted(d.x * m_seekTime * m_speedScale, d.y * m_seekTime * m_speedScale);
    const float wantedLength = wanted.Length();
    // Raises the length and keeps the direction: (0.3, 0.4) has length 0.5, so a minimum of 2
    // multiplies it by 4 to (1.2, 1.6). The lower bound avoids dividing by almost zero, so on the
    // first tick, with a seek time of 0, the minimum does not apply.
    if (m_minSpeed > 0.0f && wantedLength > 0.0001f && wantedLength < m_minSpeed)
        wanted *= m_minSpeed / wantedLength;
    if (m_hasSeekVelocity)
    {
        // Two weights decide how far the chase replaces the starting velocity: a rises from 0 to 1
        // with the seek time, b with nearness, being 0 from a distance of 8, 0.5 at 5 and 1 from 2
        // inwards. The larger one counts.
        const float a = std::clamp(m_seekTime / cap, 0.0f, 1.0f);
        const float b = std::clamp((8.0f - d.Length()) / 6.0f, 0.0f, 1.0f);
        Math::KyVector2 towards = d;
        towards.Normalize();
        const Math::KyVector2 current = collision->GetLinearVelocity();
        // The current velocity with a push of 2.5 towards the aim. At blend 0 the pickup moves
        // with this, at blend 1 with the chase velocity alone.
        const Math::KyVector2 c(current.x + towards.x * 2.5f, current.y + towards.y * 2.5f);
        const float blend = std::max(a, b);
        wanted = Math::KyVector2(c.x + (wanted.x - c.x) * blend, c.y + (wanted.y - c.y) * blend);
    }
    collision->SetLinearVelocity(wanted);
    // Counts hundredths of a second, so a dt of 0.02 adds 2. It advances after the velocity is
    // set, so this tick has still used the earlier value.
    m_seekTime = std::min(m_seekTime + dt * 100.0f, cap);
    if (m_hasOwnTouchVolume)
        return;
    // Measured to the aim point, z included, from the position read before the new velocity was
    // set. Nothing records the arrival, so the trigger is sent on each tick that the pickup is
    // within 0.25.
    const float dx = own.x - aim.x, dy = own.y - aim.y, dz = own.z - aim.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= kVacuumArriveDistance)
        KyTriggerMessage::SendPostTick(GetEntityHandle(), GetEntityHandle(), m_target, KyTriggerMessage::kFlagEntered);
}
