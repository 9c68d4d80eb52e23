/*
 * Keeps an entity at a remembered base place plus a shift that grows with the distance between
 * that base and the active camera. The base is taken from the entity's position at the first
 * update after PostInitialize, and each tick then writes the position anew from it, so a plain
 * move made elsewhere is overwritten by the next update. A move that should last has to be
 * followed by "InformTeleport", which works out a new base. The scales come from XML or from
 * "SetProperty" and take effect at the next update.
 */
#include "game/level/KyParallaxComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyCameraUtils.h"

namespace
{
constexpr uint32_t kParallaxMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kParallaxMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kParallaxMsgTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t kParallaxPropX = KyHash::Compute("movescalex");
constexpr uint32_t kParallaxPropY = KyHash::Compute("movescaley");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyParallaxComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyParallaxComponent::Create() { return new (std::nothrow) KyParallaxComponent(); }

KyComponentBase* KyParallaxComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyParallaxComponent*>(source);
        auto* to = static_cast<KyParallaxComponent*>(copy);
        to->m_scaleX = from->m_scaleX;
        to->m_scaleY = from->m_scaleY;
        to->m_offsetX = from->m_offsetX;
        to->m_offsetY = from->m_offsetY;
        to->m_baseX = from->m_baseX;
        to->m_baseY = from->m_baseY;
        to->m_initialised = from->m_initialised;
    }
    return copy;
}

bool KyParallaxComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A scale of 0 leaves the axis at its base, so both start there before the elements are read.
    m_scaleX = 0.0f;
    m_scaleY = 0.0f;
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("movescalex"), m_scaleX);
    KySerialize::FromXML(element->FirstChildElement("movescaley"), m_scaleY);
    return true;
}

bool KyParallaxComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // Zero scales are left out because ReadXml starts from 0 anyway; the first failed write makes
    // the answer false.
    return (m_scaleX == 0.0f || KySerialize::ToXML(m_scaleX, own, "movescalex")) &&
           (m_scaleY == 0.0f || KySerialize::ToXML(m_scaleY, own, "movescaley"));
}

// Clone copies the source's base together with this flag. Clearing it makes the next update take
// the base from this entity's own position.
void KyParallaxComponent::PostInitialize() { m_initialised = false; }

void KyParallaxComponent::Tick(float) { UpdateParallax(); }

void KyParallaxComponent::UpdateParallax()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    if (!m_initialised)
    {
        // Taken once, before a shift is written: reading the position again on later ticks would
        // add the previous shift to the base each time.
        m_baseX = entity->GetPosition().x;
        m_baseY = entity->GetPosition().y;
        m_initialised = true;
    }
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
        return;
    // With base 10, camera 4 and scale 0.5 the shift is 3 and the entity stands at 13. With the
    // camera at -10 the shift would be 10, is cut to 4, and the entity stands at 14.
    m_offsetX = std::clamp((m_baseX - camera->GetPositionX()) * m_scaleX, -kMaxShift, kMaxShift);
    m_offsetY = std::clamp((m_baseY - camera->GetPositionY()) * m_scaleY, -kMaxShift, kMaxShift);
    entity->SetPositionXYZ(Math::KyVector3(m_baseX + m_offsetX, m_baseY + m_offsetY, 0.0f));
}

int32_t KyParallaxComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kParallaxMsgSetProperty || id == kParallaxMsgGetProperty)
    {
        const uint32_t property = message.GetArgument<uint32_t>();
        float* scale = property == kParallaxPropX ? &m_scaleX : property == kParallaxPropY ? &m_scaleY : nullptr;
        if (scale == nullptr)
            return kMsgResultNotHandled;
        if (id == kParallaxMsgSetProperty)
        {
            const char* text = message.GetResult<const char*>();
            *scale = float(std::strtod(text != nullptr ? text : "", nullptr));
            return kMsgResultHandled;
        }
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        out->Format("%f", double(*scale));
        return kMsgResultHandled;
    }
    if (id == kParallaxMsgTeleport)
    {
        KyEntity* entity = GetEntity();
        if (m_initialised && entity != nullptr)
        {
            // The position still counts as containing the last shift, so that is taken off first:
            // an entity now at 50 with a shift of 3 gets base 47. Before the first update there is
            // nothing to correct, since the base will be read from the new place.
            m_baseX = entity->GetPosition().x - m_offsetX;
            m_baseY = entity->GetPosition().y - m_offsetY;
            UpdateParallax();
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
