/*
 * Turns an activation message into a request for the cinematic camera, aimed at the entity's world
 * position plus an offset. Five float settings shape the request; XML reading, XML writing and the
 * property messages all reach them through FindProperty, by name hash. RequestCamera builds the
 * data afresh on each activation, so a changed property takes effect only with the next one.
 */
#include "game/level/KyCinematicCatalystComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/camera/KyGameplayCameraRecords.h"

namespace KyCinematicCatalystLocal
{
constexpr uint32_t kMsgActivate = KyHash::Compute("CinematicCatalyst.Activate");
constexpr uint32_t kMsgRequest = KyHash::Compute("RequestCinematicCamera");
constexpr uint32_t kMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kMsgGetProperty = KyHash::Compute("GetProperty");
// The order is shared with the fields array in FindProperty, and WriteXml treats the first three
// entries differently, so a new name must fit both.
constexpr const char* kNames[] = {"speed", "zoom", "zoomalign", "offsetx", "offsety"};
constexpr float kDefaultSpeed = 8.0f;
}  // namespace KyCinematicCatalystLocal

KY_DEFINE_TYPE_RECORD(KyCinematicCatalystComponent, KyComponentBase::GetStaticType())

KyCinematicCatalystComponent::KyCinematicCatalystComponent(int32_t priority) : KyComponentBase(priority)
{
    SetTickEnabled(false);
}

KyComponentBase* KyCinematicCatalystComponent::Create() { return new (std::nothrow) KyCinematicCatalystComponent(); }

KyComponentBase* KyCinematicCatalystComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    auto* to = static_cast<KyCinematicCatalystComponent*>(copy);
    const auto* from = static_cast<const KyCinematicCatalystComponent*>(source);
    to->m_speed = from->m_speed;
    to->m_zoom = from->m_zoom;
    to->m_zoomAlign = from->m_zoomAlign;
    to->m_offsetX = from->m_offsetX;
    to->m_offsetY = from->m_offsetY;
    return copy;
}

// Returns a pointer into this object, or null for an unknown hash. The index links both arrays:
// "zoomalign" is entry 2 and yields m_zoomAlign.
float* KyCinematicCatalystComponent::FindProperty(uint32_t name)
{
    float* fields[] = {&m_speed, &m_zoom, &m_zoomAlign, &m_offsetX, &m_offsetY};
    for (size_t i = 0; i < std::size(fields); ++i)
        if (KyHash::Compute(KyCinematicCatalystLocal::kNames[i]) == name)
            return fields[i];
    return nullptr;
}

bool KyCinematicCatalystComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    // Every name comes from kNames, so FindProperty finds a field and its result can be
    // dereferenced without a test.
    for (const char* name : KyCinematicCatalystLocal::kNames)
        KySerialize::FromXML(element, name, *FindProperty(KyHash::Compute(name)));
    return true;
}

// Leaves out values that have no effect: a speed of -2 is skipped, because RequestCamera would use
// the default instead, while an offset of -2 is written. One failed child does not stop the rest,
// but makes the result false.
bool KyCinematicCatalystComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    bool ok = true;
    for (size_t i = 0; i < std::size(KyCinematicCatalystLocal::kNames); ++i)
    {
        const char* name = KyCinematicCatalystLocal::kNames[i];
        const float value = *FindProperty(KyHash::Compute(name));
        // Speed, zoom and alignment count only when positive; offsets when set.
        if (i < 3 ? value <= 0.0f : value == 0.0f)
            continue;
        tinyxml2::XMLElement* child = KySerialize::AddNamedChild(own, name);
        if (child == nullptr || !KySerialize::ToXML(value, child))
        {
            if (child != nullptr)
                own->DeleteChild(child);
            ok = false;
        }
    }
    return ok;
}

// The data starts out as a release with mode none, and only an activation with an entity
// overwrites it, so off needs no branch of its own.
void KyCinematicCatalystComponent::RequestCamera(bool on)
{
    KyCinematicCameraData data;
    data.mode = KyCinematicCameraData::kModeNone;
    data.speed = KyCinematicCatalystLocal::kDefaultSpeed;
    data.zoom = 0.0f;
    data.zoomBlend = 0.0f;
    KyEntity* entity = GetEntity();
    if (on && entity != nullptr)
    {
        data.mode = KyCinematicCameraData::kModeMoveToPoint;
        if (m_speed > 0.0f)
            data.speed = m_speed;
        if (m_zoom > 0.0f)
            data.zoom = m_zoom;
        // Caps the blend at 1: a setting of 1.5 gives 1, while 0.25 passes unchanged.
        if (m_zoomAlign > 0.0f)
            data.zoomBlend = std::min(m_zoomAlign, 1.0f);
        // The target is fixed at request time: with the entity at (100, 50) and offsets (0, -20)
        // it is (100, 30), and this request does not track later movement.
        const Math::KyVector3& position = entity->GetWorldPosition();
        data.x = position.x + m_offsetX;
        data.y = position.y + m_offsetY;
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    bool accepted = false;
    KyEntityMessage request(KyCinematicCatalystLocal::kMsgRequest);
    // Both pointers refer to locals of this call, so a receiver must not keep them past the send.
    request.SetArgument<KyCinematicCameraData*>(&data);
    request.SetResult<bool*>(&accepted);
    entities->SendMsgToSubscribers(request);
}

int32_t KyCinematicCatalystComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == KyCinematicCatalystLocal::kMsgActivate)
    {
        RequestCamera(message.GetArgument<bool>());
        return kMsgResultHandled;
    }
    // The argument is the name hash in both cases, but the result slot differs: set reads the new
    // value from it as text, get finds in it the string to fill.
    if (id == KyCinematicCatalystLocal::kMsgSetProperty || id == KyCinematicCatalystLocal::kMsgGetProperty)
    {
        float* value = FindProperty(message.GetArgument<uint32_t>());
        if (value == nullptr)
            return kMsgResultNotHandled;
        if (id == KyCinematicCatalystLocal::kMsgSetProperty)
        {
            const char* text = message.GetResult<const char*>();
            *value = static_cast<float>(KyStringUtils::ToFloat(text != nullptr ? text : ""));
            return kMsgResultHandled;
        }
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        out->Format("%f", double(*value));
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
