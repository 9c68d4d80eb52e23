/*
 * Plays a heart pickup's part in the message flow: touches and remote reports go to the base
 * class's collecting methods, and Collect tells the collector, plays the sound and marks the heart
 * as collected. PostTick then either removes a collected heart or refreshes the cached answer of
 * the heart test. The vacuum target reads that cache through a registered condition, while a touch
 * runs the test afresh. PostInitialize and RemoveEntity must subscribe and unsubscribe the same
 * message ids.
 */
#include "game/pickups/KyHeartPickupComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/level/KyPickupUtils.h"
#include "game/pickups/KyVacuumTargetComponent.h"
#include "game/profile/KyGameUserProfileEconomy.h"

namespace
{
constexpr uint32_t kHeartMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kHeartMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kHeartMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kHeartMsgAnimActive = KyHash::Compute("RequestHeartPickupAnimActive");
constexpr uint32_t kHeartMsgSetData = KyHash::Compute("PickupItemData.SetData");
constexpr uint32_t kHeartMsgQueryData = KyHash::Compute("PickupItemData.QueryData");
constexpr uint32_t kHeartMsgCollided = KyHash::Compute("InformHeartPickupCollided");

// One hook serves all hearts. A change counts at once for touches, but reaches a heart's cached
// answer only at its next PostTick.
KyHeartPickupComponent::HeartTest g_heartTest = nullptr;

// The untyped pointer is the component that PostInitialize registered with the vacuum target, so
// the cast holds only for this type. The handle is ignored: the answer does not depend on who is
// pulling.
bool HeartVacuumCondition(void* object, const KyEntityHandle&)
{
    return static_cast<const KyHeartPickupComponent*>(object)->IsCollectible();
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyHeartPickupComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHeartPickupComponent::Create() { return new (std::nothrow) KyHeartPickupComponent(); }

// Only the two sound names are copied here. Item data comes later through the SetData message or a
// snapshot, and PostInitialize works out the flags.
KyComponentBase* KyHeartPickupComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
    {
        auto* copy = static_cast<KyHeartPickupComponent*>(created);
        const auto* from = static_cast<const KyHeartPickupComponent*>(source);
        copy->m_spawnSound = from->m_spawnSound;
        copy->m_pickupSound = from->m_pickupSound;
    }
    return created;
}

void KyHeartPickupComponent::SetHeartTest(HeartTest test) { g_heartTest = test; }

bool KyHeartPickupComponent::CanAnyUserCollectHeart()
{
    return g_heartTest != nullptr ? g_heartTest() : KyGameUserProfileUtils::AnyCurrentUserCanTakeHeart();
}

bool KyHeartPickupComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // An absent element or child keeps the sound name already set and still counts as success.
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("pickupsound"))
        KySerialize::FromXML(child, m_pickupSound);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("spawnsound"))
        KySerialize::FromXML(child, m_spawnSound);
    return true;
}

void KyHeartPickupComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kHeartMsgPostTick, true);
    KyPickupUtils::Subscribe(*this, kHeartMsgAnimActive, true);
    KyPickupUtils::PlayPickupSound(*this, m_spawnSound.CStr());
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
    // Filled before the condition is registered, since the default of false would have the vacuum
    // refused until the first PostTick.
    m_collectible = CanAnyUserCollectHeart();
    if (KyEntity* owner = GetEntity())
        if (KyVacuumTargetComponent* vacuum = owner->GetComponent<KyVacuumTargetComponent>())
            vacuum->SetCondition(this, &HeartVacuumCondition);
    // m_animActive starts as false, so this first call passes the early return in SetAnimActive
    // and really reaches the clip.
    SetAnimActive(true);
}

void KyHeartPickupComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kHeartMsgPostTick, false);
    KyPickupUtils::Subscribe(*this, kHeartMsgAnimActive, false);
    KyComponentBase::RemoveEntity();
}

void KyHeartPickupComponent::SetAnimActive(bool active)
{
    if (active == m_animActive)
        return;
    m_animActive = active;
    KyPickupUtils::SetPickupAnimActive(*this, active);
}

// The position is a local passed by pointer in the result slot, so it is valid only until SendMsg
// returns. Without an entity or a manager the message is skipped, but the heart is still marked
// and its sound still requested.
void KyHeartPickupComponent::Collect(const KyEntityHandle& collector)
{
    if (GetEntity() != nullptr)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            Math::KyVector3 position;
            KyPickupUtils::GetOwnerWorldPosition(*this, position);
            KyEntityMessage inform(kHeartMsgCollided);
            inform.SetArgument(GetEntityHandle());
            inform.SetResult(&position);
            entities->SendMsg(collector, inform);
        }
    m_collected = true;
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
}

// A refusal answers "not handled" and changes nothing, so the heart stays and a later touch can
// succeed.
int32_t KyHeartPickupComponent::OnTrigger(const KyEntityMessage& message)
{
    // Touches ask at once; the vacuum's cached answer is a frame behind.
    if (!IsCollectingTouch(message) || !CanAnyUserCollectHeart() || KyEntityMgr::PeekInstance() == nullptr)
        return kMsgResultNotHandled;
    return CollectOnTouch(message);
}

int32_t KyHeartPickupComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kHeartMsgTrigger:
        return OnTrigger(message);
    // Remote reports do not pass through OnTrigger or the heart test it makes.
    case kHeartMsgRemote:
        return CollectOnRemoteReport(message);
    case kHeartMsgPostTick:
        // Removal waits for PostTick instead of happening inside Collect; a heart that goes now
        // needs no fresh answer.
        if (!RemoveIfCollected())
            m_collectible = CanAnyUserCollectHeart();
        return kMsgResultHandled;
    case kHeartMsgAnimActive:
        SetAnimActive(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kHeartMsgSetData:
        // A null argument keeps the old data, yet the message still counts as handled.
        if (const KyPickupItemData* data = message.GetPointerArgument<KyPickupItemData>())
        {
            m_data = *data;
            KyPickupUtils::RequestVacuumIfAsked(*this, m_data);
        }
        return kMsgResultHandled;
    case kHeartMsgQueryData:
        KyPickupUtils::AnswerDataQuery(message, m_data);
        return kMsgResultHandled;
    default:
        return KyCollectablePickupComponent::HandleMessage(message);
    }
}

bool KyHeartPickupComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Data is written for mode 2 only; for other modes false is returned with the stream
    // untouched.
    if (mode != 2)
        return false;
    KyPickupUtils::WriteItemData(stream, m_data);
    return true;
}

bool KyHeartPickupComponent::FromSnapshot(KyInputStream& stream)
{
    if (!KyPickupUtils::ReadItemData(stream, m_data))
        return false;
    // As with SetData, newly arrived data may ask for the vacuum, so the request follows a
    // successful read only.
    KyPickupUtils::RequestVacuumIfAsked(*this, m_data);
    return true;
}
