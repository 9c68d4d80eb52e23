/*
 * Attaches one movie clip to its entity and switches the clip's visibility from a subscribed
 * message. PostInitialize creates the clip hidden and subscribes the owner. HandleMessage filters
 * the reports by player before it touches the clip. RemoveEntity ends the subscription and drops
 * the clip before the base class runs its own removal.
 */
#include "game/mission/hud/KyReloadWeaponHudComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"

namespace
{
constexpr uint32_t kReloadMsgDisplayReload = KyHash::Compute("HudDisplayReload");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyReloadWeaponHudComponent, KyComponentBase::GetStaticType())

KyReloadWeaponHudComponent::~KyReloadWeaponHudComponent() { m_clip.RemoveFromParentAndRelease(); }

KyComponentBase* KyReloadWeaponHudComponent::Create() { return new (std::nothrow) KyReloadWeaponHudComponent(); }

KyComponentBase* KyReloadWeaponHudComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

KyMovieClipObject* KyReloadWeaponHudComponent::GetClip() const
{
    // Id 0 means no clip is held, so the handle is not resolved and callers get null.
    return m_clip.GetId() != 0 ? m_clip.Get() : nullptr;
}

void KyReloadWeaponHudComponent::PostInitialize()
{
    if (KyEntity* entity = GetEntity())
    {
        // Drops a clip kept from an earlier call, so a repeated initialization does not leave two
        // prompts on the entity.
        m_clip.RemoveFromParentAndRelease();
        KyMovieClipHandle::NewMovieClip(m_clip, kClipName);
        if (KyMovieClipObject* clip = GetClip())
        {
            // The prompt's pixels follow the interface scale of the world it is drawn in.
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            clip->SetVisible(false);
            entity->AddChild(clip, 0);
        }
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid())
        entities->SubscribeToMsg(m_owner, kReloadMsgDisplayReload);
}

int32_t KyReloadWeaponHudComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kReloadMsgDisplayReload)
        return KyComponentBase::HandleMessage(message);
    const KyEntityHandle* player = message.GetPointerArgument<KyEntityHandle>();
    KyMovieClipObject* clip = GetClip();
    // The handles are compared by index alone. A report for another player, or one without a
    // handle, changes nothing here but is still answered as handled.
    if (player != nullptr && m_owner.IsValid() && player->GetIndex() == m_owner.GetIndex() && clip != nullptr)
        clip->SetVisible(message.GetResult<bool>());
    return kMsgResultHandled;
}

KY_DEFINE_HANDLED_MESSAGES(KyReloadWeaponHudComponent, kReloadMsgDisplayReload)

void KyReloadWeaponHudComponent::RemoveEntity()
{
    // The manager may already be gone at shutdown; the clip is released either way.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, kReloadMsgDisplayReload);
    m_clip.RemoveFromParentAndRelease();
    KyComponentBase::RemoveEntity();
}
