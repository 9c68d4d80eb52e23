/*
 * Switches a named buff on and off for other entities as trigger messages report them entering and
 * leaving. HandleMessage hands each "Trigger" to Share, which records in m_inside the entities
 * that accepted the buff, and InvokeBuff sends the request itself. That list decides who is sent
 * the switch-off, so RemoveEntity works through it before the base class takes over. The list's
 * storage comes from a spare pool in the constructor and goes back to it in the destructor.
 */
#include "game/actors/KyBuffShareComponent.h"

#include <algorithm>
#include <new>
#include <utility>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"

KY_DEFINE_TYPE_RECORD(KyBuffShareComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kBuffShareMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kBuffShareMsgInvokeBuff = KyHash::Compute("Player.InvokeBuff");
// The lists of deleted components, for the next ones (shots that share a
// buff come and go by the volley).
using InsideLists = KySpareVectors<KyEntityHandle, 256>;
}  // namespace

KyBuffShareComponent::KyBuffShareComponent(int32_t priority)
    : KyComponentBase(priority), m_inside(InsideLists::Take())
{
    // The component acts only on messages, so it has no use for a tick.
    SetTickEnabled(false);
    m_inside.reserve(8);
}

KyBuffShareComponent::~KyBuffShareComponent() { InsideLists::Give(std::move(m_inside)); }

KyComponentBase* KyBuffShareComponent::Create() { return new (std::nothrow) KyBuffShareComponent(); }

KyComponentBase* KyBuffShareComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // Only the name is carried over here: the entities inside belong to the source, and the copy
    // has switched nothing on for them.
    if (copy != nullptr)
        static_cast<KyBuffShareComponent*>(copy)->m_buffName =
            static_cast<const KyBuffShareComponent*>(source)->m_buffName;
    return copy;
}

bool KyBuffShareComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    // An empty element has null text and stores "", which makes InvokeBuff refuse; a missing
    // element leaves the name as it was.
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("buffname"))
        m_buffName = child->GetText() != nullptr ? child->GetText() : "";
    return true;
}

// True only when the receiver handled the request. The message carries a pointer to m_buffName,
// not a copy of the name.
bool KyBuffShareComponent::InvokeBuff(const KyEntityHandle& entity, bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_buffName.IsEmpty() || !entity.IsValid() || entities == nullptr)
        return false;
    KyEntityMessage message(kBuffShareMsgInvokeBuff);
    message.SetArgument<const KyStringFixed<64>*>(&m_buffName);
    message.SetResult(on);
    return entities->SendMsg(entity, message) == kMsgResultHandled;
}

void KyBuffShareComponent::Share(const KyEntityHandle& other, bool leaving)
{
    // Entities are matched by handle index alone.
    auto found = std::find_if(m_inside.begin(), m_inside.end(),
                              [&](const KyEntityHandle& h) { return h.GetIndex() == other.GetIndex(); });
    if (leaving)
    {
        // An entity that never accepted the buff gets no switch-off.
        if (found == m_inside.end())
            return;
        InvokeBuff(other, false);
        // The entry goes whatever InvokeBuff returned, so an entity that no longer answers does
        // not stay listed.
        m_inside.erase(found);
        return;
    }
    // A second enter message for a listed entity sends nothing. One that refused is not listed, so
    // its next enter message tries again.
    if (found == m_inside.end() && InvokeBuff(other, true))
        m_inside.push_back(other);
}

int32_t KyBuffShareComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kBuffShareMsgTrigger)
    {
        // A non-zero flag means the other entity is leaving.
        Share(KyTriggerMessage::GetOtherHandle(message), KyTriggerMessage::GetFlag(message) != 0);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyBuffShareComponent::RemoveEntity()
{
    for (const KyEntityHandle& entity : m_inside)
        InvokeBuff(entity, false);
    m_inside.clear();
    KyComponentBase::RemoveEntity();
}
