/*
 * Keeps a separate movie clip in a game layer in step with an entity. PostInitialize creates the
 * clip and subscribes the owner to "PostTick"; from then on that message leads to Follow, which
 * copies the entity's position and depth to the clip. RemoveEntity ends the subscription and
 * releases the clip, and the destructor releases it too, for a component destroyed without that
 * call.
 */
#include "game/level/KySiblingGraphicComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"

namespace
{
constexpr uint32_t kSiblingMsgPostTick = KyHash::Compute("PostTick");
}  // namespace

KY_DEFINE_TYPE_RECORD(KySiblingGraphicComponent, KyComponentBase::GetStaticType())

KySiblingGraphicComponent::~KySiblingGraphicComponent() { m_clip.RemoveFromParentAndRelease(); }

KyComponentBase* KySiblingGraphicComponent::Create() { return new (std::nothrow) KySiblingGraphicComponent(); }

KyComponentBase* KySiblingGraphicComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    // Only the settings read from XML are copied. The clip handle stays out, because the copy
    // creates a clip for its own entity in PostInitialize.
    auto* copy = static_cast<KySiblingGraphicComponent*>(created);
    const auto* from = static_cast<const KySiblingGraphicComponent*>(source);
    copy->m_asset = from->m_asset;
    copy->m_depthOffset = from->m_depthOffset;
    copy->m_playMode = from->m_playMode;
    copy->m_worldSpace = from->m_worldSpace;
    copy->m_occluder = from->m_occluder;
    return copy;
}

bool KySiblingGraphicComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    KySerialize::FromXML(element, "asset", m_asset);
    KySerialize::FromXML(element, "zoffset", m_depthOffset);
    // Without a "playback" child the mode keeps its present value, which is 4 on a new component.
    if (const tinyxml2::XMLElement* playback = element->FirstChildElement("playback"))
        m_playMode = KyGraphicComponent::ParsePlayMode(playback->GetText());
    KySerialize::FromXML(element, "worldspace", m_worldSpace);
    KySerialize::FromXML(element, "occluder", m_occluder);
    return true;
}

KyMovieClipObject* KySiblingGraphicComponent::GetClip() const
{
    // Id 0 marks a handle that holds no clip, so Get is not called on it.
    return m_clip.GetId() != 0 ? m_clip.Get() : nullptr;
}

void KySiblingGraphicComponent::CreateGraphic()
{
    KyEntity* entity = GetEntity();
    if (m_asset.IsEmpty() || m_owner.IsNull() || entity == nullptr)
        return;
    m_clip.RemoveFromParentAndRelease();  // a second creation replaces the clip
    KyMovieClipHandle::NewMovieClip(m_clip, m_asset.CStr());
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    clip->SetPlayMode(m_playMode);
    KyGraphicComponent::ApplyClipDrawSettings(clip, m_worldSpace, m_occluder);
    if (m_playMode == KyGraphicComponent::kPlayRandomStop || m_playMode == KyGraphicComponent::kPlayRandomPlay)
    {
        // Cosmetic: the non-deterministic generator, so peers may differ.
        const int32_t count = clip->GetFrameCount();
        // The index counts from 0 and frames from 1, hence the + 1: with 10 frames, index 0 gives
        // frame 1 and index 9 gives frame 10.
        const int32_t r = KyRandNonDetNumManager::GetInstance()->RandIndex(count) + 1;
        clip->GotoAndPlay(uint16_t(r < 1 ? 1 : (r < count ? r : count)));
    }
    KyLevelUtils::AddToGameLayer(clip, kDefaultLayer, m_depthOffset + entity->GetDepth());
}

void KySiblingGraphicComponent::PostInitialize()
{
    CreateGraphic();
    // The subscription is made even when no clip could be created; Follow then finds no clip and
    // returns.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid())
        entities->SubscribeToMsg(m_owner, kSiblingMsgPostTick);
}

void KySiblingGraphicComponent::Follow()
{
    KyEntity* entity = GetEntity();
    KyMovieClipObject* clip = GetClip();
    if (entity == nullptr || clip == nullptr)
        return;
    // The transform is brought up to date first, since the world position read next depends on it.
    entity->UpdateTransform();
    clip->SetPositionXYZ(entity->GetWorldPosition());
    // Depth is set again on each follow because the entity's own depth may have changed: offset -1
    // with entity depth 40 draws the clip at 39.
    clip->SetDepth(m_depthOffset + entity->GetDepth());
}

int32_t KySiblingGraphicComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kSiblingMsgPostTick)
    {
        // A true result already in the message suppresses the follow for this tick; the message
        // still counts as handled.
        if (!message.GetResult<bool>())
            Follow();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KySiblingGraphicComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, kSiblingMsgPostTick);
    m_clip.RemoveFromParentAndRelease();
    KyComponentBase::RemoveEntity();
}
