/*
 * Translates trigger events into messages whose names and parameters are plain texts, set from
 * XML, by property messages or by cloning. HandleMessage picks the enter, inside or exit pair from
 * the event flag and the list of entities inside, and Send turns the pair into a message. The six
 * texts live in one array indexed by the Text enum, and reading, writing and property access all
 * walk it beside a table of names. The inside list borrows its memory from a pool for the life of
 * the component.
 */
#include "game/components/KyTriggerResponseComponent.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/data/KySerialize.h"

namespace
{
constexpr uint32_t kTriggerResponseMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kTriggerResponseMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kTriggerResponseMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kTriggerResponsePropBroadcast = KyHash::Compute("Broadcast");

// XML element and property name of each text, in field order.
struct TriggerResponseText
{
    const char* element;
    uint32_t property;
};
// Row i describes m_texts[i], so the rows must follow the Text enum and number kTextCount.
// Swapping two rows would load one text into another's slot.
constexpr TriggerResponseText kTriggerResponseTexts[] = {
    {"entermsg", KyHash::Compute("EnterMessage")},   {"enterparam", KyHash::Compute("EnterParam")},
    {"insidemsg", KyHash::Compute("InsideMessage")}, {"insideparam", KyHash::Compute("InsideParam")},
    {"exitmsg", KyHash::Compute("ExitMessage")},     {"exitparam", KyHash::Compute("ExitParam")},
};
// Who is inside: the room of a trigger gone serves the next one's.
using InsideLists = KySpareVectors<KyEntityHandle, 2048>;
constexpr size_t kInsideRoom = 4;
}  // namespace

// The list starts with pooled room for a few entities, so the first enters need not allocate.
KyTriggerResponseComponent::KyTriggerResponseComponent(int32_t priority)
    : KyComponentBase(priority), m_inside(InsideLists::Take(kInsideRoom))
{
}

// Hands the vector back to the pool that the constructor took it from.
KyTriggerResponseComponent::~KyTriggerResponseComponent() { InsideLists::Give(std::move(m_inside)); }

KY_DEFINE_TYPE_RECORD(KyTriggerResponseComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyTriggerResponseComponent::Create() { return new (std::nothrow) KyTriggerResponseComponent(); }

KyComponentBase* KyTriggerResponseComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyTriggerResponseComponent*>(created);
    // This cast is unchecked: the source must be a component of this same type.
    const auto* from = static_cast<const KyTriggerResponseComponent*>(source);
    for (uint32_t i = 0; i < kTextCount; ++i)
        copy->m_texts[i] = from->m_texts[i];
    copy->m_broadcast = from->m_broadcast;
    return copy;
}

bool KyTriggerResponseComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A text whose element is absent keeps its present value, so reading over a filled component
    // overrides just what the XML names.
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (const tinyxml2::XMLElement* child = KySerialize::FindChild(element, kTriggerResponseTexts[i].element))
            m_texts[i] = KySerialize::TextOf(child);
    KySerialize::ReadChild(element, "broadcast", m_broadcast);
    return true;
}

bool KyTriggerResponseComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // Empty texts leave no element behind and are no failure; the first text that cannot be
    // written ends the writing with false.
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (!m_texts[i].IsEmpty() && !KySerialize::ToXML(m_texts[i], own, kTriggerResponseTexts[i].element))
            return false;
    return !m_broadcast || KySerialize::ToXML(true, own, "broadcast");
}

bool KyTriggerResponseComponent::SetPropertyString(uint32_t property, const char* text)
{
    // Null counts as the empty text: it clears a message or parameter, and turns broadcast off.
    if (text == nullptr)
        text = "";
    if (property == kTriggerResponsePropBroadcast)
    {
        // The comparison is exact, so "true" alone switches broadcast on; "True" or "1" switches
        // it off, and the call still returns true.
        m_broadcast = std::strcmp(text, "true") == 0;
        return true;
    }
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (property == kTriggerResponseTexts[i].property)
        {
            m_texts[i] = text;
            return true;
        }
    return false;
}

int32_t KyTriggerResponseComponent::GetPropertyString(uint32_t property, KyStringFixed<64>& text) const
{
    if (property == kTriggerResponsePropBroadcast)
    {
        text = m_broadcast ? "true" : "false";
        return kMsgResultHandled;
    }
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (property == kTriggerResponseTexts[i].property)
        {
            text = m_texts[i];
            return kMsgResultHandled;
        }
    return kMsgResultNotHandled;
}

bool KyTriggerResponseComponent::IsInside(const KyEntityHandle& other) const
{
    for (const KyEntityHandle& inside : m_inside)
        if (inside.GetIndex() == other.GetIndex())
            return true;
    return false;
}

void KyTriggerResponseComponent::Send(const KyStringFixed<64>& name, const KyStringFixed<64>& param,
                                      const KyEntityHandle& other)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // An empty name is how a designer leaves an event unanswered, so nothing is sent for it.
    if (name.IsEmpty() || entities == nullptr)
        return;
    // The message id is the hash of the designer's text, so any message name can be used without
    // being listed in code.
    KyEntityMessage message{KyHash(name.CStr())};
    // The receiver keeps a copy of the text for as long as the message lives.
    message.SetResult(param);
    if (m_broadcast)
    {
        // Subscribers are not the entity concerned, so they are told which one it was. A directed
        // message below carries the trigger's own handle instead, since its receiver already is
        // that entity.
        message.SetArgument(other);
        entities->SendMsgToSubscribers(message);
        return;
    }
    const KyEntityHandle& own = GetEntityHandle();
    if (own.GetIndex() == 0 || other.GetIndex() == 0)
        return;
    message.SetArgument(own);
    // The flag is set when the trigger's own entity is the one that entered or left, so that the
    // message goes back to its sender.
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity, other.GetIndex() == own.GetIndex());
    entities->SendMsg(other, message);
}

int32_t KyTriggerResponseComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kTriggerResponseMsgTrigger)
    {
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        if (other.GetIndex() == 0)
            return kMsgResultNotHandled;
        const bool inside = IsInside(other);
        // For one entity, the events enter, enter, leave, leave send the enter message, the inside
        // message, the exit message and then nothing. The inside message thus depends on repeated
        // enter events, not on a timer.
        if (KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered)
        {
            if (inside)
                Send(m_texts[kInsideMessage], m_texts[kInsideParam], other);
            else
            {
                // The message goes out before the list changes, so the entity is not yet counted
                // as inside while the enter message is sent; on exit it is still counted.
                Send(m_texts[kEnterMessage], m_texts[kEnterParam], other);
                m_inside.push_back(other);
            }
        }
        else if (inside)
        {
            Send(m_texts[kExitMessage], m_texts[kExitParam], other);
            m_inside.erase(std::remove_if(m_inside.begin(), m_inside.end(),
                                          [&](const KyEntityHandle& h) { return h.GetIndex() == other.GetIndex(); }),
                           m_inside.end());
        }
        return kMsgResultHandled;
    }
    // The argument holds the property hash and the result slot carries the new text into the
    // component.
    if (id == kTriggerResponseMsgSetProperty)
        return SetPropertyString(message.GetArgument<uint32_t>(), message.GetResult<const char*>()) ? kMsgResultHandled
                                                                                                   : kMsgResultNotHandled;
    if (id == kTriggerResponseMsgGetProperty)
    {
        // Here the result slot holds a pointer to the caller's string, which is filled in place;
        // without one there is nowhere to write the answer.
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        return GetPropertyString(message.GetArgument<uint32_t>(), *out);
    }
    return KyComponentBase::HandleMessage(message);
}
