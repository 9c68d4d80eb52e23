/*
 * Holds the description of one decal surface and keeps its local bounding box up to date. The
 * values arrive from XML, from property messages or from the direct setters, and the geometry
 * paths end in RecomputeBounds, since the box is derived from size, centre and rotation. Other
 * systems learn of the surface through messages that carry a pointer to this component: one on
 * initialisation, one after a teleport and one on removal. The material hash is derived in the
 * same way and has to follow the material text.
 */
#include "game/level/KyDecalReceiverComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kReceiverMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kReceiverMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kReceiverMsgTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t kReceiverMsgRegister = KyHash::Compute("RegisterDecalReceiver");
constexpr uint32_t kReceiverMsgUnregister = KyHash::Compute("UnregisterDecalReceiver");
constexpr uint32_t kReceiverMsgTeleported = KyHash::Compute("InformDecalReceiverTeleported");

constexpr uint32_t kReceiverPropWidth = KyHash::Compute("width");
constexpr uint32_t kReceiverPropHeight = KyHash::Compute("height");
constexpr uint32_t kReceiverPropCenterX = KyHash::Compute("centerx");
constexpr uint32_t kReceiverPropCenterY = KyHash::Compute("centery");
constexpr uint32_t kReceiverPropRot = KyHash::Compute("rot");
constexpr uint32_t kReceiverPropAbsZ = KyHash::Compute("absz");
constexpr uint32_t kReceiverPropZ = KyHash::Compute("z");
constexpr uint32_t kReceiverPropZAbs = KyHash::Compute("zabs");
// The property is called "usegraphicmask", while the XML tag for the same field is "graphicmask".
constexpr uint32_t kReceiverPropGraphicMask = KyHash::Compute("usegraphicmask");
constexpr uint32_t kReceiverPropType = KyHash::Compute("receivertype");
constexpr uint32_t kReceiverPropMaterial = KyHash::Compute("material");
constexpr uint32_t kReceiverPropFlags = KyHash::Compute("flags");

// Only the exact text "true" counts; "True", "1" and null all give false.
bool ReceiverIsTrue(const char* text) { return text != nullptr && std::strcmp(text, "true") == 0; }

// Sends the receiver as the message argument and, for a teleport, the positions in the result
// slot. Without an entity manager the message is dropped and not sent later.
void ReceiverSend(uint32_t id, KyDecalReceiverComponent* receiver, const float* positions)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument<KyDecalReceiverComponent*>(receiver);
    if (positions != nullptr)
        message.SetResult<const float*>(positions);
    entities->SendMsgToSubscribers(message);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyDecalReceiverComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyDecalReceiverComponent::Create() { return new (std::nothrow) KyDecalReceiverComponent(); }

KyComponentBase* KyDecalReceiverComponent::Clone(const KyComponentBase* source)
{
    // CloneBase supplies the new object and the fields of this class are copied by hand below, so
    // a field added to the class needs a line here too. The bounds are copied as well, which saves
    // recomputing them.
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyDecalReceiverComponent*>(source);
        auto* to = static_cast<KyDecalReceiverComponent*>(copy);
        to->m_receiverType = from->m_receiverType;
        to->m_material = from->m_material;
        to->m_materialHash = from->m_materialHash;
        std::copy(from->m_size, from->m_size + 2, to->m_size);
        std::copy(from->m_center, from->m_center + 2, to->m_center);
        to->m_z = from->m_z;
        to->m_zAbsolute = from->m_zAbsolute;
        to->m_useGraphicMask = from->m_useGraphicMask;
        to->m_edgeMask = from->m_edgeMask;
        to->m_rotation = from->m_rotation;
        to->m_bounds = from->m_bounds;
    }
    return copy;
}

void KyDecalReceiverComponent::SetRect(float width, float height, float centerX, float centerY, float rotation)
{
    m_size[0] = width;
    m_size[1] = height;
    m_center[0] = centerX;
    m_center[1] = centerY;
    m_rotation = rotation;
    RecomputeBounds();
}

void KyDecalReceiverComponent::SetMaterial(const char* material)
{
    m_material = material != nullptr ? material : "";
    // Hashes the stored text, not the argument, so the hash agrees with what GetMaterial returns.
    m_materialHash = KyHash::Compute(m_material.CStr());
}

// Must run after each change to size, centre or rotation. Size 4 by 2 centred on (10, 0) without
// rotation gives x from 8 to 12 and y from -1 to 1; "top" is the smaller y.
void KyDecalReceiverComponent::RecomputeBounds()
{
    const float left = m_center[0] - m_size[0] * 0.5f;
    const float top = m_center[1] - m_size[1] * 0.5f;
    const float right = m_center[0] + m_size[0] * 0.5f;
    const float bottom = m_center[1] + m_size[1] * 0.5f;
    if (m_rotation == 0.0f)
    {
        m_bounds = {left, top, left + m_size[0], top + m_size[1], true};
        return;
    }
    // Rotated about the entity origin, not about the rectangle's centre.
    Math::KyMatrix44 rotation;
    // The rotation is held in degrees, the matrix takes radians. Turning the example above by 180
    // degrees moves the box to x from -12 to -8, where a turn about its own centre would have left
    // it in place.
    rotation.MakeRotationZ(m_rotation * 3.1415927f / 180.0f);
    const Math::KyVector2 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    KyBounds2D bounds{0.0f, 0.0f, 0.0f, 0.0f, true};
    for (int i = 0; i < 4; ++i)
    {
        const Math::KyVector2 p = rotation.TransformPoint2D(corners[i]);
        // The first corner seeds all four sides. Starting from the zeros instead would pull the
        // entity origin into the box: in the 180 degree case the right side would stay at 0, not
        // -8.
        bounds.m_left = i == 0 ? p.x : std::min(bounds.m_left, p.x);
        bounds.m_right = i == 0 ? p.x : std::max(bounds.m_right, p.x);
        bounds.m_top = i == 0 ? p.y : std::min(bounds.m_top, p.y);
        bounds.m_bottom = i == 0 ? p.y : std::max(bounds.m_bottom, p.y);
    }
    m_bounds = bounds;
}

bool KyDecalReceiverComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // The base class reads first and its result is ignored. Loading fails only for a null element
    // or an "absz" tag that cannot be read; the results of the other reads are not checked.
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("width"), m_size[0]);
    KySerialize::FromXML(element->FirstChildElement("height"), m_size[1]);
    KySerialize::FromXML(element->FirstChildElement("centerx"), m_center[0]);
    KySerialize::FromXML(element->FirstChildElement("centery"), m_center[1]);
    KySerialize::FromXML(element->FirstChildElement("rot"), m_rotation);
    if (const tinyxml2::XMLElement* type = element->FirstChildElement("receivertype"))
        KySerialize::FromXML(type, m_receiverType);
    if (const tinyxml2::XMLElement* material = element->FirstChildElement("material"))
        KySerialize::FromXML(material, m_material);
    m_useGraphicMask = false;
    KySerialize::FromXML(element->FirstChildElement("graphicmask"), m_useGraphicMask);
    // The text was read straight into m_material without SetMaterial, so the hash has to be
    // refreshed here.
    m_materialHash = KyHash::Compute(m_material.CStr());
    uint32_t flags = m_edgeMask;
    KySerialize::FromXML(element->FirstChildElement("flags"), flags);
    // The tag is read as a 32-bit number and cut to its low byte: 259 (0x103) becomes 3, which is
    // kEdgeMinY with kEdgeMaxX.
    m_edgeMask = uint8_t(flags & 0xFFu);
    // Depth has two spellings. "z" wins when both are present and takes its meaning from "zabs",
    // being relative unless that says otherwise; "absz" is absolute by itself. With neither tag,
    // depth and mode keep their values.
    if (const tinyxml2::XMLElement* z = element->FirstChildElement("z"))
    {
        KySerialize::FromXML(z, m_z);
        m_zAbsolute = false;
        KySerialize::FromXML(element->FirstChildElement("zabs"), m_zAbsolute);
    }
    else if (const tinyxml2::XMLElement* absZ = element->FirstChildElement("absz"))
    {
        if (!KySerialize::FromXML(absZ, m_z))
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "absz");
            return false;
        }
        m_zAbsolute = true;
    }
    RecomputeBounds();
    return true;
}

bool KyDecalReceiverComponent::WriteXml(tinyxml2::XMLElement* element)
{
    // The values go into a child element named after the component type, not into the element
    // passed in.
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // The chain stops at the first write that fails, leaving the child partly filled. Depth is
    // written as "z" with "zabs", never as "absz", so an absolute depth of 5 becomes z 5 and zabs
    // true, which ReadXml takes through its "z" branch.
    return KySerialize::ToXML(m_size[0], own, "width") && KySerialize::ToXML(m_size[1], own, "height") &&
           KySerialize::ToXML(m_center[0], own, "centerx") && KySerialize::ToXML(m_center[1], own, "centery") &&
           KySerialize::ToXML(m_rotation, own, "rot") && KySerialize::ToXML(m_z, own, "z") &&
           KySerialize::ToXML(m_zAbsolute, own, "zabs") && KySerialize::ToXML(m_useGraphicMask, own, "graphicmask") &&
           KySerialize::ToXML(m_receiverType, own, "receivertype") &&
           KySerialize::ToXML(m_material, own, "material") &&
           KySerialize::ToXML(uint32_t(m_edgeMask), own, "flags");
}

// Sets one field from text, the property being the hash of its name. Null text counts as empty,
// and text without a number sets a numeric field to 0. Returns false only for an unknown property.
bool KyDecalReceiverComponent::SetPropertyString(uint32_t property, const char* text)
{
    const char* value = text != nullptr ? text : "";
    // GeometryField is const so that the getter can share it. Casting the const away is allowed
    // because this method is itself non-const, so the field belongs to a modifiable object.
    float* geometry = const_cast<float*>(GeometryField(property));
    if (geometry != nullptr)
    {
        *geometry = std::strtof(value, nullptr);
        RecomputeBounds();
        return true;
    }
    if (property == kReceiverPropAbsZ || property == kReceiverPropZ)
    {
        m_z = int32_t(std::strtol(value, nullptr, 10));
        // "absz" also switches the mode to absolute, while "z" changes the number and leaves the
        // mode as it was.
        if (property == kReceiverPropAbsZ)
            m_zAbsolute = true;
        return true;
    }
    if (property == kReceiverPropZAbs)
        m_zAbsolute = ReceiverIsTrue(value);
    else if (property == kReceiverPropGraphicMask)
        m_useGraphicMask = ReceiverIsTrue(value);
    else if (property == kReceiverPropType)
        m_receiverType = value;
    else if (property == kReceiverPropMaterial)
        SetMaterial(value);
    else if (property == kReceiverPropFlags)
        m_edgeMask = uint8_t(std::strtoul(value, nullptr, 10) & 0xFFu);
    else
        return false;
    return true;
}

const float* KyDecalReceiverComponent::GeometryField(uint32_t property) const
{
    return property == kReceiverPropWidth     ? &m_size[0]
           : property == kReceiverPropHeight  ? &m_size[1]
           : property == kReceiverPropCenterX ? &m_center[0]
           : property == kReceiverPropCenterY ? &m_center[1]
           : property == kReceiverPropRot     ? &m_rotation
                                              : nullptr;
}

bool KyDecalReceiverComponent::GetPropertyString(uint32_t property, KyStringFixed<64>& text) const
{
    const float* geometry = GeometryField(property);
    // "%g" keeps six significant digits, so 1234.567 reads back as 1234.57; a get followed by a
    // set can therefore round the value.
    if (geometry != nullptr)
        text.Format("%g", double(*geometry));
    else if (property == kReceiverPropAbsZ)
        text.Format("%d", m_z);
    else if (property == kReceiverPropZAbs)
        text = m_zAbsolute ? "true" : "false";
    else if (property == kReceiverPropGraphicMask)
        text = m_useGraphicMask ? "true" : "false";
    else if (property == kReceiverPropType)
        text = m_receiverType.CStr();
    else if (property == kReceiverPropMaterial)
        text = m_material.CStr();
    else if (property == kReceiverPropFlags)
        text.Format("%u", unsigned(m_edgeMask));
    else
        return false;
    return true;
}

int32_t KyDecalReceiverComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // The argument holds the property hash. The result slot serves as a second input here and
    // carries the new text.
    if (id == kReceiverMsgSetProperty)
        return SetPropertyString(message.GetArgument<uint32_t>(), message.GetResult<const char*>())
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    if (id == kReceiverMsgGetProperty)
    {
        // The sender supplies the buffer through the result slot; without one the request counts
        // as not handled.
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetPropertyString(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                          : kMsgResultNotHandled;
    }
    if (id == kReceiverMsgTeleport)
    {
        const Math::KyVector2* newPosition = message.GetPointerArgument<Math::KyVector2>();
        const Math::KyVector2* oldPosition = message.GetResult<const Math::KyVector2*>();
        // A teleport lacking either position is still reported as handled, but nothing is
        // announced.
        if (newPosition == nullptr || oldPosition == nullptr)
            return kMsgResultHandled;
        // The order is new x, new y, old x, old y. The array lives on this stack frame, so a
        // subscriber that needs the positions later must copy them.
        const float positions[4] = {newPosition->x, newPosition->y, oldPosition->x, oldPosition->y};
        ReceiverSend(kReceiverMsgTeleported, this, positions);
        return kMsgResultHandled;
    }
    return kMsgResultNotHandled;
}

// Subscribers get a raw pointer to this component, so the registration has to be paired with the
// withdrawal in RemoveEntity.
void KyDecalReceiverComponent::PostInitialize() { ReceiverSend(kReceiverMsgRegister, this, nullptr); }

void KyDecalReceiverComponent::RemoveEntity()
{
    ReceiverSend(kReceiverMsgUnregister, this, nullptr);
    KyComponentBase::RemoveEntity();
}
