/*
 * Narrows a caller's box from its left or right side, so that the box ends at a wall placed
 * relative to the owning entity. Tick works out the wall's x and stores it; a "QueryPushWalls"
 * message later applies that stored value to the box it points to, so a query sees the wall as of
 * the last tick. The active flag and the message subscription work together: initialization
 * subscribes an active wall, "SetPushWallActive" switches both, and removal ends the subscription.
 */
#include "game/actors/KyPlayerPushWallComponent.h"

#include <cstdlib>
#include <new>
#include <tinyxml2.h>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterCombat_local.h"

KY_DEFINE_TYPE_RECORD(KyPlayerPushWallComponent, KyComponentBase::GetStaticType())

namespace KyPushWallLocal
{
constexpr uint32_t kWallMsgQueryPushWalls = KyHash::Compute("QueryPushWalls");
constexpr uint32_t kWallMsgSetActive = KyHash::Compute("SetPushWallActive");
constexpr uint32_t kWallMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kWallMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kWallPropStartActive = KyHash::Compute("StartActive");
constexpr uint32_t kWallPropLeftWall = KyHash::Compute("LeftWall");
constexpr uint32_t kWallPropUseCollisionCenter = KyHash::Compute("UseCollisionCenter");
constexpr uint32_t kWallPropOffsetX = KyHash::Compute("OffsetX");
// The key of the collision volumes whose centre the wall may measure from.
constexpr int32_t kWallMainVolumeKind = 1;
}  // namespace KyPushWallLocal

using namespace KyPushWallLocal;

KyComponentBase* KyPlayerPushWallComponent::Create() { return new (std::nothrow) KyPlayerPushWallComponent(); }

// Copies just the four settings. The wall's x is left for the copy's own Tick to work out, and the
// subscription for its PostInitialize.
KyComponentBase* KyPlayerPushWallComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyPlayerPushWallComponent*>(base);
    const auto* from = static_cast<const KyPlayerPushWallComponent*>(source);
    copy->m_active = from->m_active;
    copy->m_leftWall = from->m_leftWall;
    copy->m_useCollisionCenter = from->m_useCollisionCenter;
    copy->m_offsetX = from->m_offsetX;
    return copy;
}

bool KyPlayerPushWallComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::FromXMLOptional(element, "startactive", m_active);
    KySerialize::FromXMLOptional(element, "leftwall", m_leftWall);
    KySerialize::FromXMLOptional(element, "usecollisioncenter", m_useCollisionCenter);
    KySerialize::FromXMLOptional(element, "offsetx", m_offsetX);
    return true;
}

bool KyPlayerPushWallComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    const struct
    {
        bool value;
        const char* name;
    } flags[] = {{m_active, "startactive"}, {m_leftWall, "leftwall"}, {m_useCollisionCenter, "usecollisioncenter"}};
    // Only true flags are written, and the first failed write ends the function with false.
    for (const auto& flag : flags)
        if (flag.value && !KySerialize::ToXML(true, own, flag.name))
            return false;
    // A zero offset is left out of the XML and still counts as success.
    return m_offsetX == 0.0f || KySerialize::ToXML(m_offsetX, own, "offsetx");
}

void KyPlayerPushWallComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    if (subscribe)
        entities->SubscribeToMsg(GetEntityHandle(), kWallMsgQueryPushWalls);
    else
        entities->UnSubscribeToMsg(GetEntityHandle(), kWallMsgQueryPushWalls);
}

void KyPlayerPushWallComponent::PostInitialize()
{
    // An inactive wall stays unsubscribed until "SetPushWallActive" turns it on.
    if (m_active)
        Subscribe(true);
}

void KyPlayerPushWallComponent::RemoveEntity()
{
    // Done for inactive walls too. Subscribe reads the entity handle, so it runs ahead of the base
    // class's removal.
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void KyPlayerPushWallComponent::Tick(float dt)
{
    (void)dt;
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
    {
        m_wallX = m_offsetX;
        return;
    }
    // The entity's position is set first as the fallback: it stands when there is no collision
    // component or no volume of the wanted kind. With the entity at 10, a volume centre at 10.5
    // and an offset of 2, the wall is at 12.5, or at 12 without the centre.
    m_wallX = owner->GetPosition().x + m_offsetX;
    if (!m_useCollisionCenter)
        return;
    Math::KyVector2 centre;
    if (const auto* collision = owner->GetComponent<KyComponentCollision>())
        if (collision->GetInterface().GetVolumeCenter(false, kWallMainVolumeKind, centre))
            m_wallX = centre.x + m_offsetX;
}

void KyPlayerPushWallComponent::NarrowArea(Math::KyAABB& area) const
{
    if (m_active && GetEntity() != nullptr)
        NarrowAreaAt(area, m_wallX, m_leftWall);
}

// A wall outside the area on its own side changes nothing. For an area from 0 to 10, a left wall
// at 4 gives 4 to 10; one at 12 gives 12 to 12 + kMinOpening, moving the far edge past its old
// place to keep the opening. When walls conflict, the one applied last wins.
void KyPlayerPushWallComponent::NarrowAreaAt(Math::KyAABB& area, float wallX, bool leftWall)
{
    if (leftWall)
    {
        if (wallX > area.m_minX)
        {
            area.m_minX = wallX;
            if (area.m_maxX < wallX + kMinOpening)
                area.m_maxX = wallX + kMinOpening;
        }
    }
    else if (wallX < area.m_maxX)
    {
        area.m_maxX = wallX;
        if (area.m_minX > wallX - kMinOpening)
            area.m_minX = wallX - kMinOpening;
    }
}

bool KyPlayerPushWallComponent::SetProperty(uint32_t name, const char* text)
{
    if (text == nullptr)
        text = "";
    switch (name)
    {
    case kWallPropStartActive: m_active = KyStringUtils::ParseBool(text); return true;
    case kWallPropLeftWall: m_leftWall = KyStringUtils::ParseBool(text); return true;
    case kWallPropUseCollisionCenter: m_useCollisionCenter = KyStringUtils::ParseBool(text); return true;
    // strtod reads the leading number and ignores the rest, so "1.5m" gives 1.5 and text without a
    // number gives 0. The wall itself moves at the next Tick.
    case kWallPropOffsetX: m_offsetX = float(std::strtod(text, nullptr)); return true;
    default: return false;
    }
}

bool KyPlayerPushWallComponent::GetProperty(uint32_t name, KyStringFixed<64>& out) const
{
    auto text = [](bool value) { return value ? "true" : "false"; };
    switch (name)
    {
    case kWallPropStartActive: out = text(m_active); return true;
    case kWallPropLeftWall: out = text(m_leftWall); return true;
    case kWallPropUseCollisionCenter: out = text(m_useCollisionCenter); return true;
    // Six decimals are kept, so 0.1 reads back as "0.100000".
    case kWallPropOffsetX: out.Format("%f", double(m_offsetX)); return true;
    default: return false;
    }
}

int32_t KyPlayerPushWallComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kWallMsgQueryPushWalls:
        // The box is changed in place, so several walls can narrow the same one in turn. A null
        // pointer is skipped and still answered as handled.
        if (auto* area = message.GetArgument<Math::KyAABB*>())
            NarrowArea(*area);
        return kMsgResultHandled;
    case kWallMsgSetActive:
    {
        const bool active = message.GetArgument<bool>();
        // Only a real change reaches Subscribe, so repeating the message does not subscribe twice.
        if (active != m_active)
        {
            m_active = active;
            Subscribe(active);
        }
        return kMsgResultHandled;
    }
    case kWallMsgGetProperty:
    {
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetProperty(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                    : kMsgResultNotHandled;
    }
    case kWallMsgSetProperty:
        // Here the result slot carries the new text in, whereas for "GetProperty" it points to the
        // string to fill.
        return SetProperty(message.GetArgument<uint32_t>(), message.GetResult<const char*>()) ? kMsgResultHandled
                                                                                              : kMsgResultNotHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}
