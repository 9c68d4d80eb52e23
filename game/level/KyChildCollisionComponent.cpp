/*
 * Carries an extra physics body on a child entity that the component creates itself, and switches
 * that body on request. ReadXml and Clone set up the child, PostInitialize attaches it to the
 * owner, and RemoveEntity detaches and destroys it. Activation messages only store a request in
 * m_request; OnPostTick consumes it, probes for free space before switching on, and then moves the
 * body to the child's world position.
 */
#include "game/level/KyChildCollisionComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/level/KyLevelCollision_local.h"

namespace KyChildCollisionLocal
{
constexpr uint32_t kMsgActivate = KyHash::Compute("ChildCollision.Activate");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
}  // namespace KyChildCollisionLocal

KY_DEFINE_TYPE_RECORD(KyChildCollisionComponent, KyComponentBase::GetStaticType())

KyChildCollisionComponent::KyChildCollisionComponent(int32_t priority) : KyComponentBase(priority)
{
    // Either allocation can fail and leave its pointer null, so the other methods test m_child and
    // m_collision before use.
    m_child = new (std::nothrow) KyEntity();
    if (m_child == nullptr)
        return;
    m_collision = new (std::nothrow) KyComponentCollision();
    if (m_collision == nullptr)
        return;
    ConfigureBody();
    m_child->AddComponent(m_collision);
}

void KyChildCollisionComponent::ConfigureBody()
{
    // A body that hangs under its owner: no gravity, placed by this component
    // each tick rather than handed the entity position by the step, and off
    // until asked for (the "collision" XML's body element cannot change that).
    KyCollisionBodyInfo body = m_collision->GetBodyInfo();
    body.m_gravityScale = 0.0f;
    // Clears one bit and keeps the other flags, which may come from the XML.
    body.m_flags = static_cast<uint8_t>(body.m_flags & ~KyCollisionBodyInfo::kFlagStartActive);
    m_collision->SetBodyInfo(body);
    m_collision->SetStepSyncEnabled(false);
}

// RemoveEntity nulls m_child after destroying it, so the child is not destroyed a second time
// here.
KyChildCollisionComponent::~KyChildCollisionComponent()
{
    // A component dropped before it joined an entity still owns its child.
    if (m_child != nullptr)
        m_child->Destroy();
}

KyComponentBase* KyChildCollisionComponent::Create() { return new (std::nothrow) KyChildCollisionComponent(); }

KyComponentBase* KyChildCollisionComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    auto* to = static_cast<KyChildCollisionComponent*>(copy);
    const auto* from = static_cast<const KyChildCollisionComponent*>(source);
    // Values are copied into the child that the copy already has; the pointers stay separate, so
    // each component destroys its own child.
    if (to->m_child != nullptr && from->m_child != nullptr)
    {
        const Math::KyVector3& position = from->m_child->GetPosition();
        to->m_child->SetPosition(position.x, position.y);
    }
    if (to->m_collision != nullptr && from->m_collision != nullptr)
        to->m_collision->CopyData(*from->m_collision);
    to->m_startActive = from->m_startActive;
    return copy;
}

bool KyChildCollisionComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    Math::KyVector2 offset;
    KySerialize::FromXML(element, "offset", offset);
    if (m_child != nullptr)
        m_child->SetPosition(offset.x, offset.y);
    if (m_collision != nullptr)
        if (const tinyxml2::XMLElement* collision = element->FirstChildElement("collision"))
        {
            m_collision->ReadXml(collision);
            ConfigureBody();
        }
    KySerialize::FromXML(element, "startactive", m_startActive);
    return true;
}

int32_t KyChildCollisionComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == KyChildCollisionLocal::kMsgActivate)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The slot keeps only the latest request: on followed by off before the next tick leaves
        // just off.
        m_request.exchange(message.GetArgument<bool>() ? kRequestOn : kRequestOff);
        return kMsgResultHandled;
    }
    if (message.GetId() == KyChildCollisionLocal::kMsgPostTick)
    {
        OnPostTick();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyChildCollisionComponent::OnProbeHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
{
    m_probeHit = true;
    return false;
}

// Casts a ray from the child along +y: from a child at (10, 4) it runs to (10, 7). OnProbeHit
// reports through m_probeHit, which has to be cleared before each query or an old hit would count
// again. m_child must not be null.
bool KyChildCollisionComponent::IsSpaceBelowOccupied()
{
    const Math::KyVector3& world = m_child->GetWorldPosition();
    const Math::KyVector2 start(world.x, world.y);
    KyCollisionQueryRayCast query;
    query.m_categoryFilter = kProbeCategory;
    query.m_callback.Set<&KyChildCollisionComponent::OnProbeHit>(this);
    m_probeHit = false;
    query.RunQuery(start, Math::KyVector2(start.x, start.y + kProbeLength));
    return m_probeHit;
}

void KyChildCollisionComponent::OnPostTick()
{
    int32_t request = m_request.exchange(kRequestNone);
    if (m_collision == nullptr || m_child == nullptr)
        return;
    if (request == kRequestOn)
    {
        if (IsSpaceBelowOccupied())
        {
            // Occupied: try again next tick unless a newer request came in.
            int32_t expected = kRequestNone;
            // If off arrived during the probe, the slot holds 2 instead of the expected 0, so the
            // exchange fails and off stays for the next tick.
            m_request.compare_exchange_strong(expected, kRequestOn);
        }
        else
            m_collision->GetInterface().SetBodyActive(true);
    }
    else if (request == kRequestOff)
        m_collision->GetInterface().SetBodyActive(false);

    // Done whether the body is active or not, because step sync is off and nothing else here moves
    // the body along with the owner.
    const Math::KyVector3& world = m_child->GetWorldPosition();
    m_collision->SetBodyPosition(Math::KyVector2(world.x, world.y));
}

void KyChildCollisionComponent::PostInitialize()
{
    KyEntity* owner = GetEntity();
    if (m_child != nullptr)
    {
        m_child->InitializeComponents();
        if (owner != nullptr)
            owner->AddChild(m_child, 0);
        // ConfigureBody cleared the body's own start flag, so a start-active body is switched on
        // here, without the probe that a later request goes through.
        if (m_startActive && m_collision != nullptr)
            m_collision->GetInterface().SetBodyActive(true);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), KyChildCollisionLocal::kMsgPostTick);
}

void KyChildCollisionComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), KyChildCollisionLocal::kMsgPostTick);
    if (m_child != nullptr)
    {
        // Detached before Destroy so the parent does not keep a pointer to a destroyed child.
        // m_collision is a component of that child, so it is cleared along with m_child.
        if (KyDisplayNodeObject* parent = m_child->GetParent())
            parent->RemoveChild(m_child);
        m_child->Destroy();
    }
    m_child = nullptr;
    m_collision = nullptr;
    KyComponentBase::RemoveEntity();
}
