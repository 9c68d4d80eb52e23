/*
 * Delivers the push of an explosion and scales a warning clip ahead of the burst. Explode takes
 * either the one given target or whatever a range query reports, and both paths end in PushTarget,
 * which filters the entity, sends it the request and announces accepted pushes of locally
 * controlled entities. SetSource supplies the shooter for that filter and the details for the
 * announcement, so it has to be called before Explode. Ticking is switched off, so a caller must
 * drive UpdateWarning with the time left.
 */
#include "game/actors/KyExplodePushComponent.h"

#include <new>

#include "engine/entity/KyComponentFactory.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"

namespace
{
constexpr uint32_t kEpMsgRequestExplodePush = KyHash::Compute("RequestExplodePush");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyExplodePushComponent, KyComponentBase::GetStaticType())

KyExplodePushComponent::KyExplodePushComponent(int32_t priority) : KyComponentBase(priority)
{
    SetTickEnabled(false);
}

KyExplodePushComponent::~KyExplodePushComponent() { m_warningClip.RemoveFromParentAndRelease(); }

KyComponentBase* KyExplodePushComponent::Create() { return new (std::nothrow) KyExplodePushComponent(); }

KyComponentBase* KyExplodePushComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // Only the push record is copied here. The source and the query categories belong to a single
    // shot and have to be set on the clone.
    if (created != nullptr)
        static_cast<KyExplodePushComponent*>(created)->m_push = static_cast<const KyExplodePushComponent*>(source)->m_push;
    return created;
}

bool KyExplodePushComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // The element is the push record itself; the base attributes are not read.
    return m_push.FromXML(element);
}

void KyExplodePushComponent::SetSource(const KyEntityHandle& shooter, KyHash id, int32_t kind, bool alternate)
{
    // The shooter is used when PushTarget filters targets; the other three values are only passed
    // along in the announcement.
    m_source = shooter;
    m_sourceId = id;
    m_sourceKind = kind;
    m_sourceAlternate = alternate;
}

void KyExplodePushComponent::RemoveEntity()
{
    // Takes the clip off the display when the entity is removed, without waiting for the
    // destructor.
    m_warningClip.RemoveFromParentAndRelease();
    KyComponentBase::RemoveEntity();
}

void KyExplodePushComponent::Explode(const KyEntityHandle& target, const Math::KyVector2& point)
{
    if (!m_push.IsEnabled())
        return;
    // This path goes straight to the given target: neither the range nor the query categories are
    // applied to it.
    if (m_push.singletarget)
    {
        PushTarget(target, nullptr, point);
        return;
    }
    KyCollisionQueryShapesInRange query(point, m_push.range);
    query.m_categoryFilter = m_queryCategories;
    query.m_maskFilter = 0;
    // Leaves the carrier's own body out, so that a burst does not push the entity it comes from.
    query.m_excludedBody = GetEntity() != nullptr ? KyCollisionMessage::QueryPhysicsBody(GetEntityHandle()) : nullptr;
    // The query callback is not given the centre of the burst, so it is stored here for OnFixture
    // and must be set before the query runs.
    m_burstPoint = point;
    query.m_callback.Set<&KyExplodePushComponent::OnFixture>(this);
    query.RunQuery();
}

bool KyExplodePushComponent::OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep&)
{
    return PushTarget(owner, fixture, m_burstPoint);
}

bool KyExplodePushComponent::PushTarget(const KyEntityHandle& entity, b2Fixture*, const Math::KyVector2& point)
{
    // Targets without a network id skip the restriction and authority checks.
    if (entity.HasNetworkId())
    {
        KyControlCharacterMessage::tRestrictExplodePush answer;
        KyControlCharacterMessage::QueryRestrictExplodePush(answer, entity, m_source);
        if (answer.answered != 0)
        {
            if (answer.restricted == 0)
                return true;
        }
        else if (const KyEntity* source = m_source.IsValid() ? m_source.Get() : nullptr)
        {
            // A shot fired on another machine is pushed there.
            if (source->GetAuthorityState() == kEntityAuthorityRemote)
                return true;
        }
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity.GetIndex() == 0 || entities == nullptr)
        return true;
    bool hitBox = false;
    const bool answered = KyCollisionMessage::RequestHitBoxEnabled(GetEntityHandle(), entity, hitBox);
    // A living entity needs a confirmed, enabled hit box, while one that is not alive is pushed
    // regardless: a corpse with its hit box off still flies, a living character with it off does
    // not.
    if (!(answered && hitBox) && KyHealthUtils::IsAlive(entity))
        return true;
    // The message carries a pointer to m_push, not a copy, so a receiver must not keep it beyond
    // the lifetime of this component.
    KyEntityMessage push(kEpMsgRequestExplodePush);
    // The receivers (character state machines, the replication manager) take the record first, the centre second.
    push.SetArgument<const KyExplodePushData*>(&m_push);
    push.SetResult<Math::KyVector2>(point);
    if (entities->SendMsg(entity, push) == kMsgResultHandled)
    {
        // The handle is resolved only after the send and may then give null, so the entity is
        // tested before its authority is read.
        const KyEntity* pushed = entity.Get();
        if (pushed != nullptr && pushed->GetAuthorityState() == kEntityAuthorityLocal)
            KyGameEntityUtils::SendExplodePush(entity, point, m_sourceId, m_sourceKind, m_sourceAlternate);  // 73
    }
    return true;
}

void KyExplodePushComponent::UpdateWarning(float timeLeft)
{
    // The tests below are written as negated comparisons so that a NaN time or duration also
    // returns early. Past them the warning is positive, which WarningScale needs for its division.
    const float warning = m_push.warning;
    if (!(warning > 0.0f) || !(timeLeft <= warning))
        return;
    KyEntity* entity = GetEntity();
    // The clip is made on the first call within the warning time and reused after that; if none
    // could be made, the next call tries again.
    if (m_warningClip.Get() == nullptr && !m_push.warningclip.IsEmpty() && entity != nullptr)
    {
        KyMovieClipHandle::NewMovieClip(m_warningClip, m_push.warningclip.CStr());
        if (KyMovieClipObject* clip = m_warningClip.Get())
        {
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            clip->SetLinkFlags(KyDisplayNodeObject::kLinkNoInheritScale | KyDisplayNodeObject::kLinkNoInheritRotation |
                                   KyDisplayNodeObject::kLinkAbsoluteColor,
                               true);
            entity->AddChild(clip, kWarningDepth);
        }
    }
    if (KyMovieClipObject* clip = m_warningClip.Get())
    {
        // With a warning of 2 seconds the scale is 0.75 at 2 seconds left, 0.5 at 1 second and
        // 0.25 at the burst.
        const float scale = WarningScale(timeLeft, warning);
        clip->SetScale(scale, scale);
    }
}
