/*
 * Writes a prefab entity to XML and applies changes of its z order and z offset, skipping values
 * that are already set.
 */
#include "game/level/KyLevelPrefabEntity.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/level/KyLevelXMLUtils.h"

namespace
{
constexpr uint32_t kPrefabMsgSetZOrder = KyHash::Compute("InformSetPrefabZOrder");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelPrefabEntity, KyEntity::GetStaticType())

bool KyLevelPrefabEntity::ToXml(tinyxml2::XMLElement* element)
{
    if (!KyLevelXMLUtils::WriteEntityProperties(*this, element))
        return false;
    return KyEntity::ToXml(element);
}

void KyLevelPrefabEntity::SetPrefabZOrder(int32_t zOrder)
{
    if (zOrder == m_zOrder)
        return;
    KyEntityMessage message(kPrefabMsgSetZOrder);
    message.SetArgument<int32_t>(m_zOrder);
    message.SetResult<int32_t>(zOrder);
    // Sent while m_zOrder still holds the old value, so a handler that asks for it during a change
    // from 3 to 5 gets 3.
    HandleMessage(message);
    m_zOrder = zOrder;
}

void KyLevelPrefabEntity::SetZOffset(int32_t offset)
{
    if (offset == m_zOffset)
        return;
    m_zOffset = offset;
    // With z order 10 and offset -3 the depth becomes 7.
    SetDepth(m_zOrder + offset);
}
