/*
 * Keeps an entity inside the level: past the left or right edge it reappears on the other side,
 * and below the bottom it is put back on the ground. PostInitialize subscribes the entity to the
 * "PostTick" message, each of which runs Wrap once, until RemoveEntity unsubscribes it. Two flags,
 * read from XML and copied by Clone, switch the checks separately.
 */
#include "game/level/KyWraparoundComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/online/KyLevelRange.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyCameraUtils.h"

namespace
{
constexpr uint32_t kWrapMsgPostTick = KyHash::Compute("PostTick");

// Puts the entity on the first ground found straight down its column from the
// level's top; it stays where it is when the column has none.
void WrapPlaceOnGround(KyEntity& entity, const KyLevelRange& range, float x)
{
    KyRayCastRequest request;
    const Math::KyVector2 from(x, range.m_top);
    const Math::KyVector2 to(x, range.m_bottom);
    if (!request.Cast(1, 0, from, to))
        return;
    // The hit is a fraction of the way down: from -100 to 300, a fraction of 0.75 gives y 200.
    const Math::KyVector2 ground = from + (to - from) * request.m_bestFraction;
    entity.Teleport(Math::KyVector2(x, ground.y), true);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyWraparoundComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyWraparoundComponent::Create() { return new (std::nothrow) KyWraparoundComponent(); }

KyComponentBase* KyWraparoundComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyWraparoundComponent*>(source);
        auto* to = static_cast<KyWraparoundComponent*>(copy);
        // Settings of this class are copied by hand, so a new one must be added here as well as in
        // ReadXml.
        to->m_detectBelowWorld = from->m_detectBelowWorld;
        to->m_detectHorizontal = from->m_detectHorizontal;
    }
    return copy;
}

bool KyWraparoundComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("detectbelowworld"), m_detectBelowWorld);
    KySerialize::FromXML(element->FirstChildElement("detecthorizontal"), m_detectHorizontal);
    return true;
}

void KyWraparoundComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kWrapMsgPostTick);
}

void KyWraparoundComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kWrapMsgPostTick);
    // Runs last, after the handle has been used to unsubscribe.
    KyComponentBase::RemoveEntity();
}

// Returns whether the checks could run, not whether the entity moved; without an entity, level
// range or active camera it does nothing.
bool KyWraparoundComponent::Wrap()
{
    KyEntity* entity = GetEntity();
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (entity == nullptr || range == nullptr || KyCameraUtils::GetActiveCamera() == nullptr)
        return false;
    const Math::KyVector3 world = entity->GetWorldPosition();
    const Math::KyVector3 local = entity->GetPosition();
    if (m_detectHorizontal)
    {
        // The edge test uses the world position, but the shift is applied to the local one. Moving
        // by the full width keeps the overshoot: in a level from 0 to 100, x -3 becomes 97.
        if (world.x < range->m_left)
            entity->Teleport(Math::KyVector2(local.x + range->m_width, local.y), true);
        else if (world.x > range->m_right)
            entity->Teleport(Math::KyVector2(local.x - range->m_width, local.y), true);
    }
    // The position is read again so that the ground is searched in the column reached after a
    // horizontal wrap. Larger y is lower.
    if (m_detectBelowWorld && world.y > range->m_bottom + kBelowWorldMargin)
        WrapPlaceOnGround(*entity, *range, entity->GetPosition().x);
    return true;
}

int32_t KyWraparoundComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kWrapMsgPostTick)
        return KyComponentBase::HandleMessage(message);
    Wrap();
    // Reported as handled even when Wrap could not run.
    return kMsgResultHandled;
}
