#include "game/actors/KyEyeSightComponent.h"

#include <cmath>
#include <new>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyCollisionVolumeLookup.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsQueryScope.h"

KY_DEFINE_TYPE_RECORD(KyEyeSightComponent, KyComponentBase::GetStaticType())

namespace KyEyeSightLocal
{
constexpr uint32_t kEyeMsgGrabFloors = KyHash::Compute("GrabFloorViewSamples");
constexpr float kEyePi = 3.14159265358979f;
// "terrain", "platform" and "digthrough".
constexpr uint16_t kEyeCategories = 0x0007;
// "enemycollide".
constexpr uint16_t kEyeMask = 0x0080;
constexpr float kEyeWallLimit = 0.45f;
constexpr float kEyeSteepLimit = 0.7071f;
}  // namespace KyEyeSightLocal

using namespace KyEyeSightLocal;

KyEyeSightComponent::KyEyeSightComponent(int32_t priority) : KyComponentBase(priority) { SetTickEnabled(true); }

KyComponentBase* KyEyeSightComponent::Create() { return new (std::nothrow) KyEyeSightComponent(); }

KyComponentBase* KyEyeSightComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KyEyeSightComponent*>(copy)->m_maxViewSamples =
            static_cast<const KyEyeSightComponent*>(source)->m_maxViewSamples;
    return copy;
}

bool KyEyeSightComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
        KySerialize::FromXML(element, "maxviewsamples", m_maxViewSamples);
    // A negative capacity would wrap to a huge ring; it stores nothing instead.
    if (m_maxViewSamples < 0)
        m_maxViewSamples = 0;
    return true;
}

namespace
{
// The rings come and go with the agents that see: each takes its list from
// the thread's spares and hands it back with its room.
using SampleLists = KySpareVectors<KyEyeSightComponent::Sample, 512>;
}  // namespace

KyEyeSightComponent::~KyEyeSightComponent()
{
    for (Ring& ring : m_rings)
        SampleLists::Give(std::move(ring.samples));
}

void KyEyeSightComponent::PostInitialize()
{
    for (Ring& ring : m_rings)
    {
        SampleLists::MakeRoom(ring.samples, size_t(m_maxViewSamples));
        ring.samples.assign(size_t(m_maxViewSamples), Sample());
        ring.capacity = uint32_t(m_maxViewSamples);
        ring.writePosition = 0;
    }
    // Seeded here, on the game thread: the ticks run on the job threads,
    // where drawing from a shared generator would race. Only the peer that
    // decides for the entity acts on what it sees, so the seed may differ
    // between peers and is taken from the non-deterministic generator.
    m_random = KyRandomStream(KyRandNonDetNumManager::GetInstance()->Draw(), 0);
}

void KyEyeSightComponent::RemoveEntity() { KyComponentBase::RemoveEntity(); }

void KyEyeSightComponent::Tick(float)
{
    if (GetEntityHandle().IsNull() || GetEntity() == nullptr)
        return;
    // Asked once for both rays: nothing a cast calls changes the body.
    b2Body* ownBody = FindOwnBody();
    const Aim upward = AimSample(kRingUpward, Math::KyVector2(0.0f, -1.0f), -kEyePi * 0.5f, -kEyePi * 0.25f, 4.0f);
    const Aim forward = AimSample(kRingForward, Math::KyVector2(0.0f, -0.5f), -kEyePi * 0.25f, kEyePi * 0.25f, 8.0f);
    // Both rays with one query, under one hold of the physics lock.
    KyCollisionQueryRayCast query;
    SetUpQuery(query, ownBody);
    const KyPhysicsQueryScope scope;
    m_facingFilter = false;
    CastAimedSample(scope, query, upward);
    const float s = GetEntity()->GetScale().x;
    m_facing = Math::KyVector2(s < 0.0f ? 1.0f : -1.0f, 0.0f);
    if (s == 0.0f)
        m_facing = Math::KyVector2(0.0f, 0.0f);
    m_facingFilter = true;
    CastAimedSample(scope, query, forward);
}

void KyEyeSightComponent::CastSample(int32_t ringIndex, const Math::KyVector2& offset, float a0, float a1,
                                     float length)
{
    b2Body* ownBody = FindOwnBody();
    const Aim aim = AimSample(ringIndex, offset, a0, a1, length);
    KyCollisionQueryRayCast query;
    SetUpQuery(query, ownBody);
    const KyPhysicsQueryScope scope;
    CastAimedSample(scope, query, aim);
}

b2Body* KyEyeSightComponent::FindOwnBody() const
{
    // The entity's collision component is read directly; the message asks
    // whatever else may answer for the body.
    if (const KyEntity* entity = GetEntity())
    {
        bool answered = false;
        b2Body* body = KyCollisionVolumeLookup::BodyFromCollisionComponents(*entity, answered);
        if (answered)
            return body;
    }
    return KyCollisionMessage::QueryPhysicsBody(GetEntityHandle());
}

void KyEyeSightComponent::SetUpQuery(KyCollisionQueryRayCast& query, b2Body* ownBody)
{
    query.m_categoryFilter = kEyeCategories;
    query.m_maskFilter = kEyeMask;
    query.AddExcludedBody(ownBody);
    query.m_callback.Set<&KyEyeSightComponent::OnRayHit>(this);
}

KyEyeSightComponent::Aim KyEyeSightComponent::AimSample(int32_t ringIndex, const Math::KyVector2& offset, float a0,
                                                        float a1, float length)
{
    Aim aim;
    KyEntity* entity = GetEntity();
    if (ringIndex < 0 || ringIndex >= kRingCount || entity == nullptr)
        return aim;
    aim.ring = ringIndex;
    const bool facesRight = entity->GetScale().x > 0.0f;
    float angle = a0;
    if (a0 != a1)
    {
        constexpr uint32_t kMask = 0x7FFFFFFFu;
        // Multiplying by the reciprocal gives, once rounded to float, the very
        // share that dividing by kMask gives, for every one of the 2^31 draws
        // (checked exhaustively), without the division's latency.
        constexpr double kInverseMask = 1.0 / double(kMask);
        angle = a0 + (a1 - a0) * float(double(m_random.Next() & kMask) * kInverseMask);
    }
    Math::KyVector2 direction(std::cos(angle) * length, std::sin(angle) * length);
    Math::KyVector2 shift = offset;
    if (!facesRight)
    {
        direction.x = -direction.x;
        shift.x = -shift.x;
    }
    const Math::KyVector3& world = entity->GetWorldPosition();
    aim.start = Math::KyVector2(world.x + shift.x, world.y + shift.y);
    aim.end = aim.start + direction;
    return aim;
}

void KyEyeSightComponent::CastAimedSample(const KyPhysicsQueryScope& scope, KyCollisionQueryRayCast& query,
                                          const Aim& aim)
{
    if (aim.ring < 0)
        return;
    m_bestFraction = 1.0f;
    m_hitCount = 0;
    // Each ray starts at its full length; its own hits shorten it.
    query.m_clipFraction = 1.0f;
    m_clip = &query.m_clipFraction;
    query.RunQuery(scope, aim.start, aim.end);
    m_clip = nullptr;

    Ring& ring = m_rings[aim.ring];
    if (ring.capacity == 0 || ring.samples.size() < ring.capacity)
        return;
    ring.writePosition = ring.writePosition + 1 >= ring.capacity ? 0 : ring.writePosition + 1;
    Sample& sample = ring.samples[ring.writePosition];
    sample.kind = m_hitCount == 0 ? kSampleNothing : ClassifyNormal(m_bestNormal);
    sample.point = m_bestPoint;
    sample.normal = m_bestNormal;
}

bool KyEyeSightComponent::OnRayHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2&,
                                   float fraction)
{
    // The surface's normal at the hit, as the closest point on it gives it.
    Math::KyVector2 normal;
    if (!KyGameCollisionUtil::GetSurfaceNormalOnFixture(0, fixture, point, normal))
        return true;
    if (m_facingFilter && normal.x * m_facing.x + normal.y * m_facing.y < -1e-6f)
        return true;
    if (fraction <= m_bestFraction)
    {
        m_bestPoint = point;
        m_bestNormal = normal;
        m_bestFraction = fraction;
        if (m_clip != nullptr)
            *m_clip = fraction;
    }
    ++m_hitCount;
    return true;
}

int32_t KyEyeSightComponent::ClassifyNormal(const Math::KyVector2& normal)
{
    const float ny = normal.y;
    if (ny >= -kEyeWallLimit && ny <= kEyeWallLimit)
        return kSampleWall;
    if (ny >= kEyeSteepLimit)
        return kSampleCeiling;
    if (ny <= -kEyeSteepLimit)
        return kSampleFloor;
    return kSampleNothing;
}

void KyEyeSightComponent::GrabFloorViewSamples(std::vector<Math::KyVector2>& out, float heightLimit) const
{
    for (const Ring& ring : m_rings)
        for (const Sample& sample : ring.samples)
            if (sample.kind == kSampleFloor && sample.point.y <= heightLimit)
                out.push_back(sample.point);
}

int32_t KyEyeSightComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kEyeMsgGrabFloors)
        return KyComponentBase::HandleMessage(message);
    auto* list = message.GetArgument<std::vector<Math::KyVector2>*>();
    if (list == nullptr)
        return kMsgResultNoMatch;
    GrabFloorViewSamples(*list, message.GetResult<float>());
    return kMsgResultHandled;
}
