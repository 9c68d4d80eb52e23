/*
 * Pins an entity to the active camera by moving it once for every per-frame message it receives.
 * PostInitialize subscribes to that message and measures the graphics once, storing the box as
 * offsets from the entity. From then on HandleMessage passes each message to Follow, which
 * combines the camera position, the level range and those offsets into a new position.
 * RemoveEntity ends the subscription.
 */
#include "game/level/KyAttachToCameraComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyLevelRange.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyCameraUtils.h"

namespace
{
// Subscribing, unsubscribing and matching in HandleMessage all use this one hash, so the three
// have to change together.
constexpr uint32_t kAttachMsgPostTick = KyHash::Compute("PostTick");
}

KY_DEFINE_TYPE_RECORD(KyAttachToCameraComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyAttachToCameraComponent::Create() { return new (std::nothrow) KyAttachToCameraComponent(); }

KyComponentBase* KyAttachToCameraComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyAttachToCameraComponent*>(source);
        auto* to = static_cast<KyAttachToCameraComponent*>(copy);
        // Only the settings read from XML are copied. The measured box is left out because
        // PostInitialize measures it for the copy's own entity.
        to->m_depth = from->m_depth;
        to->m_horizontalMode = from->m_horizontalMode;
        to->m_verticalMode = from->m_verticalMode;
    }
    return copy;
}

bool KyAttachToCameraComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("entityz"), m_depth);
    // The comparison is exact and case-sensitive, and text that matches no mode leaves the current
    // mode as it is.
    if (const char* text = KySerialize::GetElementText(element->FirstChildElement("horizontalmode")))
        if (std::strcmp(text, "attachtocamera") == 0)
            m_horizontalMode = kModeAttach;
    if (const char* text = KySerialize::GetElementText(element->FirstChildElement("verticalmode")))
    {
        if (std::strcmp(text, "attachtocamera") == 0)
            m_verticalMode = kModeAttach;
        else if (std::strcmp(text, "anchorminy") == 0)
            m_verticalMode = kModeAnchorMinY;
        else if (std::strcmp(text, "anchormaxy") == 0)
            m_verticalMode = kModeAnchorMaxY;
    }
    return true;
}

void KyAttachToCameraComponent::PostInitialize()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kAttachMsgPostTick);
    // The world box of the graphics, kept relative to the entity so that the
    // anchors work wherever the entity stood when it was measured.
    KyEntityUtils::GetGraphicBounds(entity, m_bounds);
    if (m_bounds.m_valid)
    {
        // With the entity at y 10 and its graphics' top at 13, the stored top becomes 3. An
        // invalid box is not shifted.
        const Math::KyVector3& position = entity->GetPosition();
        m_bounds.m_left -= position.x;
        m_bounds.m_right -= position.x;
        m_bounds.m_top -= position.y;
        m_bounds.m_bottom -= position.y;
    }
}

void KyAttachToCameraComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kAttachMsgPostTick);
    KyComponentBase::RemoveEntity();
}

int32_t KyAttachToCameraComponent::Follow()
{
    KyEntity* entity = GetEntity();
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    // The level range is required even in the plain attach mode, so nothing moves until a camera
    // and a level both exist.
    if (entity == nullptr || camera == nullptr || range == nullptr)
        return 0;
    float y = camera->GetPositionY();
    // Subtracting the stored offset puts the edge itself on the level's limit: a level top of 20
    // and a stored top of 3 give y 17, and 17 + 3 is 20 again.
    if (m_verticalMode == kModeAnchorMinY)
        y = range->m_top - m_bounds.m_top;
    else if (m_verticalMode == kModeAnchorMaxY)
        y = range->m_bottom - m_bounds.m_bottom;
    entity->SetPositionXYZ(Math::KyVector3(camera->GetPositionX(), y, 0.0f));
    entity->SetDepth(m_depth);
    return kMsgResultHandled;
}

int32_t KyAttachToCameraComponent::HandleMessage(KyEntityMessage& message)
{
    return message.GetId() == kAttachMsgPostTick ? Follow() : 0;
}
