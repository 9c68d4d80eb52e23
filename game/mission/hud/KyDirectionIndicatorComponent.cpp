/*
 * Sets a child clip of the entity's graphic to one of two frames, depending on whether the entity
 * faces its spawner. The spawner arrives by message and is kept as a handle, the graphic is looked
 * up in PostInitialize, and Tick combines the two. Until both are there the component stays idle
 * or shows the "away" frame.
 */
#include "game/mission/hud/KyDirectionIndicatorComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"

namespace
{
constexpr uint32_t kIndicatorMsgInformSpawner = KyHash::Compute("InformSpawner");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyDirectionIndicatorComponent, KyComponentBase::GetStaticType())

KyDirectionIndicatorComponent::KyDirectionIndicatorComponent(int32_t priority) : KyComponentBase(priority)
{
    // The frame is updated from Tick alone, so without this the indicator would never change.
    SetTickEnabled(true);
}

KyDirectionIndicatorComponent::~KyDirectionIndicatorComponent() = default;

KyComponentBase* KyDirectionIndicatorComponent::Create() { return new (std::nothrow) KyDirectionIndicatorComponent(); }

KyComponentBase* KyDirectionIndicatorComponent::Clone(const KyComponentBase* source)
{
    // Of this class's own data just the clip path is carried over here: the graphic belongs to one
    // entity and is found in PostInitialize, and the spawner comes by message.
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyDirectionIndicatorComponent*>(created)->m_clipPath =
            static_cast<const KyDirectionIndicatorComponent*>(source)->m_clipPath;
    return created;
}

bool KyDirectionIndicatorComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    KySerialize::FromXML(element, "clip", m_clipPath);
    return true;
}

void KyDirectionIndicatorComponent::PostInitialize()
{
    KyEntity* entity = GetEntity();
    // Looked up once and kept, so a graphic component added later is not noticed; with null, Tick
    // returns at once.
    m_graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
}

uint16_t KyDirectionIndicatorComponent::ChooseFrame() const
{
    KyEntity* owner = GetEntity();
    // The handle is resolved on each call, so a spawner that dies or disappears switches the
    // indicator to the away frame by the next update.
    KyEntity* spawner = m_spawner.IsValid() ? m_spawner.Get() : nullptr;
    if (owner == nullptr || spawner == nullptr || !spawner->IsAlive())
        return kFrameAway;
    // The sign of the x scale gives the facing. An owner at x 10 with scale 1 faces a spawner at x
    // 25; with scale -1 he does not. A scale of 0 counts as left, as does a spawner at the same x.
    const bool facesRight = owner->GetScale().x > 0.0f;
    const bool spawnerRight = spawner->GetPosition().x > owner->GetPosition().x;
    return spawnerRight == facesRight ? kFrameFacing : kFrameAway;
}

void KyDirectionIndicatorComponent::Tick(float /*dt*/)
{
    KyMovieClipObject* clip = m_graphic != nullptr ? m_graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // Resolved anew every tick, so the path may lead to a child that is not there yet; such ticks
    // change nothing.
    KyMovieClipRef indicator = clip->GetChildByPath(m_clipPath.CStr());
    if (indicator.IsValid())
        indicator.GotoFrame(ChooseFrame(), false);
}

int32_t KyDirectionIndicatorComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kIndicatorMsgInformSpawner)
    {
        // The handle can be sent by pointer or by value. The pointer form is tried first and its
        // handle copied, so nothing here depends on the sender's memory afterwards.
        if (const KyEntityHandle* spawner = message.GetPointerArgument<KyEntityHandle>())
            m_spawner = *spawner;
        else
            m_spawner = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
