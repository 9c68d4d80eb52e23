/*
 * Answers two queries sent as entity messages: whether gore is on, and which gore item fits a
 * lifeform name and type. PostInitialize subscribes the entity to both message ids, HandleMessage
 * answers them from the two pointers set by Configure, and RemoveEntity takes the subscriptions
 * back. Either pointer may be null.
 */
#include "game/level/KyGoreUtilityComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGoreMessage.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
constexpr uint32_t kGoreMsgQueryEnabled = KyHash::Compute("Gore.QueryGoreEnabled");
constexpr uint32_t kGoreMsgQueryItem = KyHash::Compute("Gore.QueryGoreItemByLifeformType");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyGoreUtilityComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyGoreUtilityComponent::Create() { return new (std::nothrow) KyGoreUtilityComponent(); }

KyComponentBase* KyGoreUtilityComponent::Clone(const KyComponentBase* source)
{
    // The preferences and lifeform pointers are not copied here, so a clone needs its own
    // Configure call before it can find an item.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyGoreUtilityComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(GetEntityHandle(), kGoreMsgQueryEnabled);
        entities->SubscribeToMsg(GetEntityHandle(), kGoreMsgQueryItem);
    }
}

void KyGoreUtilityComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Mirrors PostInitialize with the same handle and ids, ahead of the base removal.
        entities->UnSubscribeToMsg(GetEntityHandle(), kGoreMsgQueryEnabled);
        entities->UnSubscribeToMsg(GetEntityHandle(), kGoreMsgQueryItem);
    }
    KyComponentBase::RemoveEntity();
}

bool KyGoreUtilityComponent::IsGoreEnabled() const
{
    return KyGameUserProfileUtils::IsGoreEnabled(m_preferences);
}

int32_t KyGoreUtilityComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kGoreMsgQueryEnabled)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer travels back in the message itself, replacing its argument.
        message.SetArgument(IsGoreEnabled());
        return kMsgResultHandled;
    }
    if (id == kGoreMsgQueryItem)
    {
        const auto* query = message.GetArgument<const KyGoreMessage::tGoreQuery*>();
        // A missing query, library, template or item each ends as null, so the chain falls through
        // without touching the message.
        const KyLifeformTemplate* lifeform =
            query != nullptr && m_lifeforms != nullptr ? m_lifeforms->FindTemplate(query->goreName.CStr()) : nullptr;
        // Without an item the answer stays as the sender set it.
        if (const KyGoreMessage::tGoreItem* item =
                lifeform != nullptr ? lifeform->FindGoreItem(uint32_t(query->lifeformType)) : nullptr)
            KyGoreMessage::SetGoreItemResult(*item, message);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
