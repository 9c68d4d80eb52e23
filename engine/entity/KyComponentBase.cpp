/*
 * Supplies the defaults that concrete components inherit: XML attributes, empty hooks, and the
 * link to the owning entity. SetEntity stores that link as a handle, HandleMessage can renew it
 * and RemoveEntity resets it. The handle is resolved at each use, so code that needs the entity
 * also handles the case where it yields none.
 */
#include "engine/entity/KyComponentBase.h"

#include <tinyxml2.h>

#include <cstddef>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyComponentBase, KyCoreObject::GetStaticType())

namespace
{
constexpr uint32_t kMsgComponentAcquireEntityHandle = KyHash::Compute("ComponentAcquireEntityHandle");
}

KyComponentBase::KyComponentBase(int32_t priority)
    : m_active(true), m_postInitialize(true), m_tick(true), m_serial(0), m_priority(priority)
{
}

// The check sits in a member body because the class is complete there and its members are
// accessible.
KyComponentBase::~KyComponentBase()
{
    // The flags share the first 16 bytes with the address of the table of
    // virtual functions (see the members' comment).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(KyComponentBase, m_active) < 16 && offsetof(KyComponentBase, m_tick) < 16 &&
                      offsetof(KyComponentBase, m_leavesTickToBase) < 16,
                  "the flags read before a component is called lie beside its table's address");
#pragma GCC diagnostic pop
}

bool KyComponentBase::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    m_name = element->Attribute("name");
    unsigned serial = 0;
    // A missing or malformed serial resets the field to 0, whereas a missing or malformed priority
    // keeps its present value: a component constructed with 5 stays at 5.
    m_serial = element->QueryUnsignedAttribute("serial", &serial) == tinyxml2::XML_SUCCESS ? serial : 0u;
    int priority = 0;
    if (element->QueryIntAttribute("priority", &priority) == tinyxml2::XML_SUCCESS)
        m_priority = priority;
    return true;
}

bool KyComponentBase::WriteXml(tinyxml2::XMLElement* element)
{
    // Serial 0 is left out because ReadXml turns a missing attribute back into 0. The result is
    // false whether or not the attribute was written.
    if (element != nullptr && m_serial != 0)
        element->SetAttribute("serial", static_cast<unsigned>(m_serial));
    return false;
}

// Runs when a class has no Tick of its own, but also when an override calls it, and either way the
// flag is set.
void KyComponentBase::Tick(float) { m_leavesTickToBase = true; }

bool KyComponentBase::LeaveTickToGameThread()
{
    // False means nothing was put off: no split tick is in progress, or the owner did not resolve.
    // True marks the whole entity, not just this component.
    KyEntity* entity = KyEntity::IsSplittingTick() ? GetEntity() : nullptr;
    if (entity == nullptr)
        return false;
    entity->m_tickLeftToGameThread = true;
    return true;
}

int32_t KyComponentBase::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kMsgComponentAcquireEntityHandle)
        return kMsgResultNotHandled;
    // Picks up a network id given to the entity after the component was attached.
    if (const KyEntity* entity = m_owner.Get())
        m_owner = entity->GetHandle();
    return kMsgResultHandled;
}

bool KyComponentBase::ReceivesPostTick() const
{
    return true;
}

KyHandledMessageIds KyComponentBase::HandledMessages() const
{
    return KyHandledMessageIds{};
}

void KyComponentBase::RemoveEntity()
{
    m_owner = KyEntityHandle();
}

void KyComponentBase::PreRender(KyRenderer*, KyRenderContext*) {}
void KyComponentBase::PostRender(KyRenderer*, KyRenderContext*) {}
void KyComponentBase::PreRenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t) {}
void KyComponentBase::PostRenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t) {}
void KyComponentBase::Initialize() {}
void KyComponentBase::PostInitialize() {}

void KyComponentBase::MakeStartUpBlocks() {}

bool KyComponentBase::HasCreationData() const
{
    return false;
}

// Writes nothing, just as FromSnapshot reads nothing, so the base pair stays in step. An override
// of one needs a matching override of the other.
bool KyComponentBase::ToSnapshot(KyOutputStream&, int32_t)
{
    return true;
}

bool KyComponentBase::FromSnapshot(KyInputStream&)
{
    return true;
}

void KyComponentBase::SetEntity(const KyEntityHandle& handle)
{
    m_owner = handle;
}

void KyComponentBase::CopyFrom(const KyComponentBase& other)
{
    // The owner handle is not copied, so the target stays attached to its own entity. Neither is
    // m_leavesTickToBase.
    if (&other != this)
        m_name = other.m_name;
    m_active = other.m_active;
    m_postInitialize = other.m_postInitialize;
    m_tick = other.m_tick;
    m_serial = other.m_serial;
    m_priority = other.m_priority;
}

int32_t KyComponentBase::SendMsgToEntity(KyEntityMessage& message)
{
    KyEntity* entity = m_owner.Get();
    if (entity == nullptr)
        return kMsgResultNotHandled;
    // Set only once the entity is found; the caller's own message object is changed, and nothing
    // here clears the flag afterwards.
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return entity->HandleMessage(message);
}
