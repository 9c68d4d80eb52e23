/*
 * Turns the death of the owning entity into a score event credited to its killer. The event's hash
 * arrives from the XML, from a cloned component or by message, and a death message passes the
 * killer to SendDeathScore, which either drops the kill or sends the event with its multiplier.
 * Nothing remembers that a death was scored, so each death message can score again.
 */
#include "game/mission/hud/KyScoreComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"

namespace
{
constexpr uint32_t kScoreMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kScoreMsgSetDeathEvent = KyHash::Compute("Score.SetDeathEvent");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyScoreComponent, KyComponentBase::GetStaticType())

KyScoreComponent::~KyScoreComponent() = default;

KyComponentBase* KyScoreComponent::Create() { return new (std::nothrow) KyScoreComponent(); }

KyComponentBase* KyScoreComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // The event is the one piece of state copied here; a failed base clone is returned as null.
    if (created != nullptr)
        static_cast<KyScoreComponent*>(created)->m_deathEvent = static_cast<const KyScoreComponent*>(source)->m_deathEvent;
    return created;
}

bool KyScoreComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        // GetText gives null for an element without text, so an empty "death" child leaves the
        // event found before it in place.
        const char* text = child->GetText();
        if (text != nullptr && std::strcmp(child->Name(), "death") == 0)
            m_deathEvent = KyHash(text);
    }
    return true;
}

float KyScoreComponent::GetHealthScale() const { return KyGameEntityUtils::GetHealthScale(GetEntity()); }

void KyScoreComponent::SendDeathScore(const KyEntityHandle& killer)
{
    if (!HasDeathEvent() || !KyGameEntityUtils::IsPlayerEntity(killer))
        return;
    // The two parts are added, not multiplied: a health scale of 1.5 and a difficulty bonus of
    // 0.25 send 1.75.
    KyAddScoreMessage::Send(m_deathEvent, killer,
                            GetHealthScale() + KyGameEntityUtils::GetDifficultyScoreBonus(killer));
}

int32_t KyScoreComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kScoreMsgInformDeath:
        SendDeathScore(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    case kScoreMsgSetDeathEvent:
        // Senders pass the hash itself or its value.
        if (const KyHash* hash = message.Argument().Cast<KyHash>())
            m_deathEvent = *hash;
        else
            m_deathEvent = KyEntityMessage::GetHashValue(message);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

KY_DEFINE_HANDLED_MESSAGES(KyScoreComponent, kScoreMsgInformDeath, kScoreMsgSetDeathEvent)
