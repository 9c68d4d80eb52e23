/*
 * Drags the worm's body segments behind its head. Spawn info seeds the rolls of speed and angles
 * and builds hidden clips; each unpaused post tick then adds the head's movement to a ring of path
 * entries and puts every segment at an entry a fixed number of samples back. The settings must be
 * in place before the spawn info arrives, and the speed must be rolled before the clips are built,
 * because the sample spacing comes from it. Moving the head is left to the states.
 */
#include "game/actors/machines/KyInchwormStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyInchwormStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyInchwormStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace WormMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t StatusEffectRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t RequestExplodePush = KyHash::Compute("RequestExplodePush");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
}  // namespace WormMsg

// The segments go to the layer the characters' effects are drawn in.
constexpr int32_t kSegmentLayer = 1;
}  // namespace

// --- the path history ---------------------------------------------------------------------

void KyInchwormStateMachineComponent::PathHistory::Reset(uint32_t capacity)
{
    // A capacity of 0 turns recording off: Record then returns early and the count stays 0.
    m_entries.assign(capacity, PathEntry());
    m_count = 0;
    m_latest = 0;
}

void KyInchwormStateMachineComponent::PathHistory::Record(const PathEntry& entry)
{
    if (m_entries.empty())
        return;
    // The first entry goes to slot 0; later ones advance and, once the ring is full, overwrite the
    // oldest. With 4 slots, slot 3 is followed by slot 0.
    m_latest = m_count == 0 ? 0 : (m_latest + 1) % uint32_t(m_entries.size());
    m_entries[m_latest] = entry;
    m_count = std::min<uint32_t>(m_count + 1, uint32_t(m_entries.size()));
}

// Needs a ring with capacity, as it divides by the size, and a step back below GetCount() to reach
// a recorded entry. Adding the size first keeps the unsigned difference from wrapping: size 4,
// latest 1 and back 3 give slot 2.
const KyInchwormStateMachineComponent::PathEntry& KyInchwormStateMachineComponent::PathHistory::Back(
    uint32_t back) const
{
    const uint32_t size = uint32_t(m_entries.size());
    return m_entries[(m_latest + size - (back % size)) % size];
}

// Counts in samples of 1/60 second of travel. With a spacing time of 0.25 each segment lies 15
// samples behind the one before, so index 2 gives 30 and index 0 the latest entry. The 1e-9 keeps
// a product a hair above a whole number from costing an extra sample.
uint32_t KyInchwormStateMachineComponent::SegmentOffset(int32_t index, float spacingTime)
{
    return uint32_t(std::ceil(double(index) * double(spacingTime) * 60.0 - 1e-9));
}

// Counts one segment gap beyond the last index: 4 segments at 0.25 get 60 entries, while the last
// one reads 45 back. The negated comparison also turns away a spacing time that is not a number.
uint32_t KyInchwormStateMachineComponent::HistoryCapacity(int32_t segments, float spacingTime)
{
    if (!(spacingTime > 0.0f) || segments <= 0)
        return 0;
    return uint32_t(std::ceil(double(segments) * double(spacingTime) * 60.0 - 1e-9));
}

// --- component ----------------------------------------------------------------------------

KyInchwormStateMachineComponent::KyInchwormStateMachineComponent() = default;

KyInchwormStateMachineComponent::~KyInchwormStateMachineComponent() { DestroySegments(); }

KyComponentBase* KyInchwormStateMachineComponent::Create() { return CreateBody<KyInchwormStateMachineComponent>(); }

KyComponentBase* KyInchwormStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyInchwormStateMachineComponent>(source);
}

// Copies the values ReadXml fills, not the rolled values, directions, history or clips, which
// belong to one worm. A setting added to ReadXml has to be added here too, or clones keep its
// default.
void KyInchwormStateMachineComponent::CopySettings(const KyInchwormStateMachineComponent& from)
{
    m_cameraBufferHorz = from.m_cameraBufferHorz;
    m_cameraBufferVert = from.m_cameraBufferVert;
    m_avoidDistance = from.m_avoidDistance;
    m_rideChangeDirTime = from.m_rideChangeDirTime;
    m_rideChangeDelay = from.m_rideChangeDelay;
    m_rideChangeDecay = from.m_rideChangeDecay;
    m_travelSpeedRange = from.m_travelSpeedRange;
    m_upTravelAngleRange = from.m_upTravelAngleRange;
    m_downTravelAngleRange = from.m_downTravelAngleRange;
    m_segmentCount = from.m_segmentCount;
    m_segmentGraphic = from.m_segmentGraphic;
    m_segmentWeapon = from.m_segmentWeapon;
    m_attackExpire = from.m_attackExpire;
    m_posOffset = from.m_posOffset;
}

bool KyInchwormStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyStateMachineUtils::ReadXmlFloat(element, "camerabufferhorz", m_cameraBufferHorz);
    KyStateMachineUtils::ReadXmlFloat(element, "camerabuffervert", m_cameraBufferVert);
    KyStateMachineUtils::ReadXmlFloat(element, "avoiddist", m_avoidDistance);
    KyStateMachineUtils::ReadXmlFloat(element, "ridechangedirtime", m_rideChangeDirTime);
    KyStateMachineUtils::ReadXmlFloat(element, "ridechangedelay", m_rideChangeDelay);
    KyStateMachineUtils::ReadXmlFloat(element, "ridechangedecay", m_rideChangeDecay);
    KyStateMachineUtils::ReadXmlRange(element, "travelspeed", m_travelSpeedRange);
    KyStateMachineUtils::ReadXmlRange(element, "uptravelangle", m_upTravelAngleRange);
    KyStateMachineUtils::ReadXmlRange(element, "downtravelangle", m_downTravelAngleRange);
    if (const tinyxml2::XMLElement* segment = element->FirstChildElement("segment"))
    {
        // If either tag is missing the whole segment block is ignored and the earlier segment
        // settings stay; the load still succeeds.
        const char* missing = segment->FirstChildElement("num") == nullptr       ? "num"
                              : segment->FirstChildElement("graphic") == nullptr ? "graphic"
                                                                                 : nullptr;
        if (missing != nullptr)
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", missing);
        else
        {
            int32_t count = 0;
            KyStateMachineUtils::ReadXmlInt(segment, "num", count);
            // A negative count builds nothing; a huge one is capped (each
            // segment is a clip and a share of the path history).
            if (count < 0)
                KyLog(kLogWarning, g_logChannelDefault, "KyInchwormStateMachineComponent::ReadXml",
                      "segment num %d refused", count);
            m_segmentCount = std::clamp(count, 0, kMaxSegments);
            KyStateMachineUtils::ReadXmlName(segment, "graphic", m_segmentGraphic);
            KyStateMachineUtils::ReadXmlName(segment, "weapon", m_segmentWeapon);
            KyStateMachineUtils::ReadXmlFloat(segment, "attackexpire", m_attackExpire);
            KyStateMachineUtils::ReadXmlFloat(segment, "posoffset", m_posOffset);
        }
    }
    KyComponentBase::ReadXml(element);
    return true;
}

KyMovieClipObject* KyInchwormStateMachineComponent::GetSegmentClip(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_segments.size()) || m_segments[size_t(index)].GetId() == 0)
        return nullptr;
    return m_segments[size_t(index)].Get();
}

void KyInchwormStateMachineComponent::PostInitialize()
{
    m_states->AddState("travel", new (std::nothrow) StateTravel(*this));
    m_states->AddState("death", new (std::nothrow) StateDeath(*this));
    m_states->ChangeState("travel", 0.0f, true);
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    SubscribePostTick(true);
}

void KyInchwormStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    DestroySegments();
    KyComponentBase::RemoveEntity();
}

// One generator serves the three rolls, so their order is part of the result: swapping them would
// give other worms for the same seed. A speed base of 2 with spread 0.5 gives n = int(5.5) = 5 and
// a speed from 2.0 to 2.5. A range with n of 1 or less uses no draw, so peers agree only while
// their settings agree.
void KyInchwormStateMachineComponent::OnSetSpawnInfo(uint32_t seed)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(seed);
    m_travelSpeed = RollStepped(0.1f, m_travelSpeedRange, generator);
    m_upTravelAngle = RollStepped(0.5f, m_upTravelAngleRange, generator);
    m_downTravelAngle = RollStepped(0.5f, m_downTravelAngleRange, generator);
    BuildSegments();
}

void KyInchwormStateMachineComponent::DestroySegments()
{
    m_history.Reset(0);
    for (KyMovieClipHandle& clip : m_segments)
        if (clip.GetId() != 0)
            clip.RemoveFromParentAndRelease();
    m_segments.clear();
    m_segmentLast.clear();
}

void KyInchwormStateMachineComponent::BuildSegments()
{
    // A repeated spawn info rebuilds the chain instead of adding a second one.
    DestroySegments();
    // The time the head needs for one segment gap, and the distance it covers in 1/60 second.
    // Offset 0.5 at speed 2 gives 0.25 s and 0.033 units. Without a positive offset and speed the
    // history keeps no capacity, so clips are still made but UpdateSegment leaves them hidden.
    m_spacingTime = m_posOffset > 0.0f && m_travelSpeed > 0.0f ? m_posOffset / m_travelSpeed : 0.0f;
    m_sampleSpacing = m_spacingTime > 0.0f ? m_travelSpeed / 60.0f : 1024.0f;
    if (m_segmentGraphic.IsEmpty() || m_segmentCount <= 0)
        return;
    if (m_spacingTime > 0.0f)
        m_history.Reset(HistoryCapacity(m_segmentCount, m_spacingTime));
    for (int32_t i = 0; i < m_segmentCount; ++i)
    {
        KyMovieClipHandle clip;
        KyMovieClipHandle::NewMovieClip(clip, m_segmentGraphic.CStr());
        KyMovieClipObject* node = clip.GetId() != 0 ? clip.Get() : nullptr;
        // A clip that cannot be made leaves no gap in the chain: spacing and depth go by the place
        // in m_segments, not by i.
        if (node == nullptr)
            continue;
        node->SetVisible(false);
        // Placed at the head's path in world units, as the head's own clip is
        // drawn: without the flag its pixels would count as metres.
        node->SetClipFlags(uint8_t(node->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
        // The segment holds its frame (1 alive, 2 dead) while its "anim"
        // child plays on: the clips carry no stop actions of their own.
        node->GotoAndStop(1, false);
        KyMovieClipRef anim = node->GetChildByName("anim");
        // Frames count from 1, hence the + 1. The random start frame does not draw from the spawn
        // generator, so the rolled values stay tied to the seed alone.
        if (anim.IsValid() && anim.GetTotalFrames() > 1)
            anim.GotoAndPlay(uint16_t(KyRandNonDetNumManager::GetInstance()->Draw() % anim.GetTotalFrames() + 1));
        if (!KyGameEntityUtils::AddNodeToGameLayer(kSegmentLayer, node, 0))
        {
            // Without the game's layers the clips have nowhere to show.
            clip.Release();
            DestroySegments();
            return;
        }
        m_segments.push_back(clip);
        m_segmentLast.emplace_back();
    }
}

// Turns the head's uneven movement into evenly spaced entries, so that a number of entries back
// stands for a distance along the path, also while the head slows for a turn or speeds up in
// retreat.
void KyInchwormStateMachineComponent::RecordPath()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr || m_history.GetCapacity() == 0)
        return;
    const Math::KyVector2 p(entity->GetPosition().x, entity->GetPosition().y);
    const float facing = entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
    const float spacing = m_sampleSpacing;
    if (m_history.GetCount() > 0)
    {
        const PathEntry& latest = m_history.Back(0);
        Math::KyVector2 d(p.x - latest.x, p.y - latest.y);
        const float dist = std::sqrt(d.x * d.x + d.y * d.y);
        if (dist > spacing && std::isfinite(dist))
        {
            float angle = d.GetAngleDegrees();
            // A left-facing segment is mirrored, so its angle is turned by half a circle: a
            // heading of 170 degrees becomes -10. A heading of -170 becomes -350, which
            // UpdateSegment passes through WrapDegrees.
            if (facing < 0.0f && std::fabs(angle) > 90.0f)
                angle -= 180.0f;
            const Math::KyVector2 u(d.x / dist, d.y / dist);
            // One entry a sample spacing while more than one spacing is
            // still to go; the remainder waits for the next tick. Counted
            // from the distance, so rounding cannot add a step.
            const int32_t steps = int32_t(std::min(std::ceil(dist / spacing - 1e-4f), 4096.0f)) - 1;
            // At 2.5 spacings the count is ceil(2.4999) - 1 = 2, which leaves half a spacing; at
            // exactly 2 it is 1. The cap limits one tick to 4095 entries.
            for (int32_t k = 1; k <= steps; ++k)
                m_history.Record({latest.x + u.x * spacing * float(k), latest.y + u.y * spacing * float(k), angle,
                                  facing});
            return;
        }
        if (dist <= spacing)
            return;
    }
    // Reached by the first sample, which has no movement to take an angle from and uses the head's
    // rotation, and by a distance that is not finite, which cannot be divided into steps.
    m_history.Record({p.x, p.y, entity->GetRotation(), facing});
}

void KyInchwormStateMachineComponent::UpdateSegment(int32_t index, KyMovieClipHandle& clip, bool alive,
                                                    const KyEntity& head)
{
    KyMovieClipObject* node = clip.GetId() != 0 ? clip.Get() : nullptr;
    if (node == nullptr)
        return;
    const uint32_t back = SegmentOffset(index, m_spacingTime);
    if (back >= m_history.GetCount())
    {
        // The path is still too short for this segment; the chain comes out one segment after
        // another as the worm moves off.
        node->SetVisible(false);
        return;
    }
    const PathEntry& e = m_history.Back(back);
    Math::KyVector2& last = m_segmentLast[size_t(index)];
    // A clip that has just appeared has no earlier place; starting last at the entry makes its
    // first sweep a point instead of a line from the origin.
    if (!node->IsVisible())
    {
        node->SetVisible(true);
        last = Math::KyVector2(e.x, e.y);
    }
    const Math::KyVector2 previous = last;
    node->SetPosition(e.x, e.y);
    node->SetRotation(KyStateMachineUtils::WrapDegrees(e.angle));
    // The sign set in the tick before is still in the scale; without the absolute value a
    // left-facing segment would flip on each tick.
    node->SetScaleX(std::fabs(node->GetScale().x) * e.facing);
    node->SetDepth(head.GetDepth() - index - 1);
    last = Math::KyVector2(e.x, e.y);
    if (alive)
    {
        // Sweeping from the previous place to the new one covers the ground crossed since the last
        // update. An empty weapon name means no attack, and a negative expire time counts as 0.
        if (!m_segmentWeapon.IsEmpty())
            KyArmoryMessage::RequestMeleeSweepAttack(m_owner, m_segmentWeapon.CStr(), Math::KyVector2(e.x, e.y),
                                                     previous, 0.0f, false,
                                                     m_attackExpire > 0.0f ? m_attackExpire : 0.0f);
        return;
    }
    // The frame changes once after death; later ticks find frame 2 and let the child play on.
    if (node->GetCurrentFrame() != 2)
    {
        node->GotoAndStop(2, false);
        KyMovieClipRef anim = node->GetChildByName("anim");
        if (anim.IsValid() && anim.GetTotalFrames() > 1)
            anim.GotoAndPlay(uint16_t(KyRandNonDetNumManager::GetInstance()->RandIndex(anim.GetTotalFrames()) + 1));
    }
}

// Recording comes first so that the segments use this tick's path. It goes on after death, so the
// body follows the falling head.
void KyInchwormStateMachineComponent::OnPostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    RecordPath();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return;
    const bool alive = KyHealthUtils::IsAlive(m_owner);
    for (size_t i = 0; i < m_segments.size(); ++i)
        UpdateSegment(int32_t(i), m_segments[i], alive, *entity);
}

int32_t KyInchwormStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == WormMsg::PostTick)
    {
        if (!m_owner.IsValid())
            return kMsgResultNotHandled;
        OnPostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (id == WormMsg::StatusEffectRequestState)
    {
        if (!KyStateMachineUtils::IsOwnerAlive(*this))
            return kMsgResultNotHandled;
        const auto* change = message.GetResult<const KyStatusEffectStateChange*>();
        // Only a knockaway throws the rider off, without a push; other changes are answered as
        // handled with nothing done.
        if (message.GetArgument<bool>() && change != nullptr &&
            KyHash::Compute(change->stateName.CStr()) == KyHash::Compute("knockaway"))
            KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2());
        return kMsgResultHandled;
    }
    if (id == WormMsg::RequestExplodePush)
    {
        Math::KyVector2 push;
        if (!RiddenExplodePush(message, push))
            return kMsgResultNotHandled;
        // The rider gets half of the push: (4, -2) becomes (2, -1).
        KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2(push.x * 0.5f, push.y * 0.5f));
        return kMsgResultHandled;
    }
    if (id == WormMsg::InformDeath)
    {
        m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    }
    if (id == WormMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            OnSetSpawnInfo(info->spawnSeed);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyInchwormStateMachineComponent, WormMsg::PostTick, WormMsg::StatusEffectRequestState,
                           WormMsg::RequestExplodePush, WormMsg::InformDeath, WormMsg::SetSpawnInfo)
