/*
 * Shows one named movie clip under an entity's node and drives its animation by frame label.
 * CreateGraphic fills the clip handle and attaches the clip; PlayAnim, StopAnim and HasLabel then
 * reach it through GetClip and do nothing, or return false, while there is none. DestroyGraphic
 * undoes the creation and runs both from RemoveEntity and from the destructor.
 */
#include "game/level/KyGraphicComponent.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"

namespace
{
const KyHash kMsgAnimationChanged("AnimationChanged");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyGraphicComponent, KyComponentBase::GetStaticType())

KyGraphicComponent::~KyGraphicComponent() { DestroyGraphic(); }

KyComponentBase* KyGraphicComponent::Create() { return new (std::nothrow) KyGraphicComponent(); }

KyComponentBase* KyGraphicComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyPlaceholderComponent::CloneAs<KyGraphicComponent>(source);
    if (copy != nullptr)
        static_cast<KyGraphicComponent*>(copy)->m_graphicName = static_cast<const KyGraphicComponent*>(source)->m_graphicName;
    return copy;
}

void KyGraphicComponent::RemoveEntity()
{
    DestroyGraphic();
    KyPlaceholderComponent::RemoveEntity();
}

void KyGraphicComponent::CreateGraphic()
{
    KyEntity* entity = GetEntity();
    if (m_graphicName.Length() == 0 || entity == nullptr)
        return;
    KyMovieClipHandle::NewMovieClip(m_clip, m_graphicName.CStr());
    // The handle may fail to resolve after the request, and then nothing is attached.
    if (KyMovieClipObject* clip = m_clip.Get())
        entity->AddChild(clip, 0);
}

void KyGraphicComponent::DestroyGraphic()
{
    m_clip.RemoveFromParentAndRelease();
}

KyMovieClipObject* KyGraphicComponent::GetClip() const { return m_clip.GetId() != 0 ? m_clip.Get() : nullptr; }

void KyGraphicComponent::PlayAnim(const char* label, bool restart)
{
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    if (restart)
    {
        const uint16_t frame = clip->GetFrameNumberFromLabel(label);
        // Going to the frame the clip already shows would not restart it, so it steps away first:
        // a label on frame 5 goes by way of frame 1, a label on frame 1 by way of frame 2.
        if (frame == clip->GetCurrentFrame())
            clip->GotoAndStop(frame == 1 ? 2 : 1, false);
    }
    clip->GotoAndStopLabel(label, false);
    // Sent on each call that has a clip and an entity, even if the frame stayed the same.
    if (KyEntity* entity = GetEntity())
    {
        KyEntityMessage changed(kMsgAnimationChanged);
        changed.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        entity->HandleMessage(changed);
    }
}

void KyGraphicComponent::StopAnim()
{
    if (KyMovieClipObject* clip = GetClip())
        clip->Stop();
}

bool KyGraphicComponent::HasLabel(const char* label) const
{
    const KyMovieClipObject* clip = GetClip();
    return clip != nullptr && label != nullptr && clip->HasFrameLabel(label);
}
