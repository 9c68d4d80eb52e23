/*
 * Destroys an entity once its animation clip no longer has a parent node, and holds the post-tick
 * helpers that this needs. Subscribe turns the message on in PostInitialize and off in
 * RemoveEntity; in between, HandleMessage looks the clip up afresh through the entity's graphic
 * component on each uncovered post tick. No state is kept here, so cloning needs only the base
 * copy.
 */
#include "game/components/KyOneTimeComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"

namespace
{
constexpr uint32_t kOneTimeMsgPostTick = KyHash::Compute("PostTick");
}  // namespace

namespace KyPostTick
{
bool IsCovered(const KyEntityMessage& message) { return message.GetResult<bool>(); }

void Subscribe(const KyComponentBase& component, bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Handle index 0 is taken as no entity, so a component that is not attached changes no
    // subscription.
    if (entities == nullptr || component.GetEntityHandle().GetIndex() == 0)
        return;
    if (on)
        entities->SubscribeToMsg(component.GetEntityHandle(), kOneTimeMsgPostTick);
    else
        entities->UnSubscribeToMsg(component.GetEntityHandle(), kOneTimeMsgPostTick);
}
}  // namespace KyPostTick

KY_DEFINE_TYPE_RECORD(KyOneTimeComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyOneTimeComponent::Create() { return new (std::nothrow) KyOneTimeComponent(); }
KyComponentBase* KyOneTimeComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}
void KyOneTimeComponent::PostInitialize() { KyPostTick::Subscribe(*this, true); }
void KyOneTimeComponent::RemoveEntity()
{
    // The subscription is made under the entity's handle, so it is ended before the base removal
    // runs.
    KyPostTick::Subscribe(*this, false);
    KyComponentBase::RemoveEntity();
}

int32_t KyOneTimeComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kOneTimeMsgPostTick)
        return KyComponentBase::HandleMessage(message);
    if (KyPostTick::IsCovered(message))
        return kMsgResultNotHandled;
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    // A missing clip is not a detached one: an entity without a graphic component, or whose clip
    // does not resolve, stays alive.
    if (clip != nullptr && clip->GetParent() == nullptr)
        entity->Destroy();
    return kMsgResultHandled;
}
