/*
 * Offers its entity to the gameplay camera as a target by sending add and remove requests to
 * whoever subscribes to them. One table of settings drives XML reading, XML writing and access by
 * property name, so these share the same names and members. The active flag decides when requests
 * go out: PostInitialize adds a target that starts active, the activate message adds or removes on
 * a change, and RemoveEntity withdraws one that is still active.
 */
#include "game/level/KyCameraTargetComponent.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/camera/KyGameplayCameraRecords.h"

namespace
{
// The first three messages are received by this component; the last is the one it sends.
constexpr uint32_t kCamTargetMsgActivate = KyHash::Compute("CameraTarget.Activate");
constexpr uint32_t kCamTargetMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kCamTargetMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kCamTargetMsgRequest = KyHash::Compute("RequestSetCameraTarget");
}  // namespace

// One setting: its XML element, property name, default and where it lives.
struct KyCameraTargetComponent::Setting
{
    // Exactly one of the two member pointers is set in each real row, and isBool tells which. A
    // row whose isBool disagrees with its pointers would make the readers go through a null member
    // pointer.
    const char* element;
    uint32_t property;
    bool isBool;
    float defaultValue;
    bool KyCameraTargetComponent::* flag;
    float KyCameraTargetComponent::* number;
};

namespace
{
using Target = KyCameraTargetComponent;
}

const KyCameraTargetComponent::Setting* KyCameraTargetComponent::FindSetting(uint32_t propertyHash)
{
    // The last row has a null element name and ends every loop over the table. A new setting goes
    // before it and also needs its line in Clone, which does not use the table.
    static const Setting kSettings[] = {
        {"active", KyHash::Compute("Active"), true, 0.0f, &Target::m_targetActive, nullptr},
        {"localoffsetx", KyHash::Compute("LocalOffsetX"), false, 0.0f, nullptr, &Target::m_localOffsetX},
        {"localoffsety", KyHash::Compute("LocalOffsetY"), false, 0.0f, nullptr, &Target::m_localOffsetY},
        {"maxweight", KyHash::Compute("MaxWeight"), false, 0.0f, nullptr, &Target::m_maxWeight},
        {"dropoffstartdist", KyHash::Compute("DropOffStartDist"), false, 1.0f, nullptr, &Target::m_dropOffStart},
        {"dropoffenddist", KyHash::Compute("DropOffEndDist"), false, 1.0f, nullptr, &Target::m_dropOffEnd},
        {"enabledragplayerdetection", KyHash::Compute("EnableDragPlayerDetection"), true, 1.0f,
         &Target::m_dragPlayerDetection, nullptr},
        {"enablelerpweight", KyHash::Compute("EnableLerpWeight"), true, 0.0f, &Target::m_lerpWeight, nullptr},
        {nullptr, 0, false, 0.0f, nullptr, nullptr},
    };
    for (const Setting* setting = kSettings; setting->element != nullptr; ++setting)
        if (propertyHash == 0 || setting->property == propertyHash)
            return setting;
    return nullptr;
}

KY_DEFINE_TYPE_RECORD(KyCameraTargetComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyCameraTargetComponent::Create() { return new (std::nothrow) KyCameraTargetComponent(); }

KyComponentBase* KyCameraTargetComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    auto* target = static_cast<KyCameraTargetComponent*>(copy);
    const auto* from = static_cast<const KyCameraTargetComponent*>(source);
    target->m_targetActive = from->m_targetActive;
    target->m_localOffsetX = from->m_localOffsetX;
    target->m_localOffsetY = from->m_localOffsetY;
    target->m_maxWeight = from->m_maxWeight;
    target->m_dropOffStart = from->m_dropOffStart;
    target->m_dropOffEnd = from->m_dropOffEnd;
    target->m_dragPlayerDetection = from->m_dragPlayerDetection;
    target->m_lerpWeight = from->m_lerpWeight;
    return copy;
}

bool KyCameraTargetComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    // The walk relies on FindSetting(0) returning the start of the table, so the pointer can
    // simply be advanced to the closing row.
    for (const Setting* setting = FindSetting(0); setting->element != nullptr; ++setting)
    {
        const tinyxml2::XMLElement* child = element->FirstChildElement(setting->element);
        if (setting->isBool)
            KySerialize::FromXML(child, this->*(setting->flag));
        else
            KySerialize::FromXML(child, this->*(setting->number));
    }
    return true;
}

bool KyCameraTargetComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    bool written = true;
    for (const Setting* setting = FindSetting(0); setting->element != nullptr; ++setting)
    {
        if (setting->isBool)
        {
            const bool value = this->*(setting->flag);
            // Only values that differ from the default are written: a maxweight of 0 is left out,
            // while a false enabledragplayerdetection is written because its default is true. The
            // table's defaults must therefore agree with what a component holds when the element
            // is absent.
            if (value != (setting->defaultValue != 0.0f))
                written = KySerialize::ToXML(value, own, setting->element) && written;
        }
        else if (this->*(setting->number) != setting->defaultValue)
        {
            // The write stands before the && so that it still runs after an earlier failure; the
            // result only remembers that something failed.
            written = KySerialize::ToXML(this->*(setting->number), own, setting->element) && written;
        }
    }
    return written;
}

void KyCameraTargetComponent::Request(bool add)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // The request describes the target completely for adding and removing alike, and only the
    // result flag tells the two apart.
    KyCameraTargetData data;
    data.entity = m_owner;
    data.offsetX = m_localOffsetX;
    data.offsetY = m_localOffsetY;
    data.weight = m_maxWeight;
    data.dropOffStart = m_dropOffStart;
    data.dropOffEnd = m_dropOffEnd;
    data.latchAllowed = m_dragPlayerDetection ? 1 : 0;
    data.smooth = m_lerpWeight ? 1 : 0;
    data.presence = 1.0f;
    KyEntityMessage message(kCamTargetMsgRequest);
    // Receivers get a pointer to this local struct, so they have to copy what they need before the
    // send returns.
    message.SetArgument<KyCameraTargetData*>(&data);
    message.SetResult(add);
    entities->SendMsgToSubscribers(message);
}

int32_t KyCameraTargetComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kCamTargetMsgActivate)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const bool active = message.GetArgument<bool>();
        // Acting only on a change keeps a repeated activation from adding the same target twice,
        // or a repeated deactivation from removing it twice.
        if (active != m_targetActive)
        {
            m_targetActive = active;
            Request(active);
        }
        return kMsgResultHandled;
    }
    if (id == kCamTargetMsgSetProperty || id == kCamTargetMsgGetProperty)
    {
        const uint32_t property = message.GetArgument<uint32_t>();
        // Property 0 is refused here because FindSetting would take it as a request for the first
        // row and hand out the active flag.
        const Setting* setting = property != 0 ? FindSetting(property) : nullptr;
        if (setting == nullptr)
            return kMsgResultNotHandled;
        if (id == kCamTargetMsgSetProperty)
        {
            const char* text = message.GetResult<const char*>();
            if (text == nullptr)
                text = "";
            if (setting->isBool)
                this->*(setting->flag) = KyStringUtils::ParseBool(text);
            else
                this->*(setting->number) = float(std::strtod(text, nullptr));
            return kMsgResultHandled;
        }
        // For a read, the result field holds the caller's string to fill in; without one the
        // message counts as not handled.
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        if (setting->isBool)
            *out = (this->*(setting->flag)) ? "true" : "false";
        else
            out->Format("%f", double(this->*(setting->number)));
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyCameraTargetComponent::PostInitialize()
{
    // A target made active by its XML sees no change of the flag, so its first request has to be
    // sent from here.
    if (m_targetActive)
        Request(true);
}

void KyCameraTargetComponent::RemoveEntity()
{
    if (m_targetActive)
    {
        // Clearing the flag along with the removal means a second call sends nothing. An inactive
        // target has no request to withdraw and goes straight to the base class.
        m_targetActive = false;
        Request(false);
    }
    KyComponentBase::RemoveEntity();
}
