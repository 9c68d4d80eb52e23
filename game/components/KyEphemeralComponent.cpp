/*
 * Lets a single broadcast remove a whole set of disposable entities. Each component subscribes its
 * entity's handle to one message once initialised, and HandleMessage answers that message by
 * destroying the entity. DestroyEphemeral sends it through the entity manager, so the sender needs
 * no list of what is alive.
 */
#include "game/components/KyEphemeralComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kEphemeralMsgDestroy = KyHash::Compute("DestroyEphemeral");
}

KY_DEFINE_TYPE_RECORD(KyEphemeralComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyEphemeralComponent::Create() { return new (std::nothrow) KyEphemeralComponent(); }

KyComponentBase* KyEphemeralComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

int32_t KyEphemeralComponent::HandleMessage(KyEntityMessage& message)
{
    // Other messages go to the base class, so its own handling still works for this component.
    if (message.GetId() != kEphemeralMsgDestroy)
        return KyComponentBase::HandleMessage(message);
    // A component without an entity has nothing to destroy and reports the message as not handled.
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return kMsgResultNotHandled;
    entity->Destroy();
    return kMsgResultHandled;
}

void KyEphemeralComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kEphemeralMsgDestroy);
}

// Undoes PostInitialize's subscription with the same handle and message id. It does so before the
// base class runs its part of the removal, while the component still has its entity handle to
// read.
void KyEphemeralComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kEphemeralMsgDestroy);
    KyComponentBase::RemoveEntity();
}

namespace KyEphemeralMessage
{
void DestroyEphemeral()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kEphemeralMsgDestroy);
    entities->SendMsgToSubscribers(message);
}
}  // namespace KyEphemeralMessage
