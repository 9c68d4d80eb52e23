/*
 * Takes back a carried checkpoint pickup once a living player character holding it stands in this
 * entity's trigger. Trigger events fill the occupant list and try a return at once; PostTick tries
 * the listed occupants again when the block after a pickup runs out. TryReturn asks the candidate
 * by message whether it has the object, and AcceptReturn does the announcing, both for local finds
 * and for those reported by another machine. m_returned marks a fresh return or a mode change, and
 * tick processing turns it into the lasting m_done.
 */
#include "game/level/KyCheckpointPickupReceiverComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyPickupUtils.h"

namespace KyCheckpointReceiverLocal
{
constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgGameModeChanged = KyHash::Compute("GameModeChanged");
constexpr uint32_t kMsgRemotePickup = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kMsgAcquired = KyHash::Compute("CheckpointPickupAcquired");
constexpr uint32_t kMsgHasObject = KyHash::Compute("HasCheckpointPickupObject");
constexpr uint32_t kMsgReturned = KyHash::Compute("CheckpointPickupReturned");
constexpr uint32_t kMsgDrop = KyHash::Compute("DropCheckpointPickupObject");
// Only these three are subscribed to; Trigger and RemotePickupItem are handled too, but have to be
// sent to this entity. PostInitialize and RemoveEntity walk the same array, so an id added here is
// also unsubscribed.
constexpr uint32_t kSubscriptions[] = {kMsgPostTick, kMsgGameModeChanged, kMsgAcquired};
// The mode in which the pickup may still be brought home.
constexpr uint32_t kCarryGameMode = 2;
// The answer to an entry that is not a living player character or a ridden mount.
constexpr int32_t kIgnored = 0;
}  // namespace KyCheckpointReceiverLocal

KY_DEFINE_TYPE_RECORD(KyCheckpointPickupReceiverComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyCheckpointPickupReceiverComponent::Create()
{
    return new (std::nothrow) KyCheckpointPickupReceiverComponent();
}

// Copies the two XML settings alone; occupants, start time, timer and flags are run-time state and
// are not carried over here.
KyComponentBase* KyCheckpointPickupReceiverComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    auto* to = static_cast<KyCheckpointPickupReceiverComponent*>(copy);
    const auto* from = static_cast<const KyCheckpointPickupReceiverComponent*>(source);
    to->m_pickupSound = from->m_pickupSound;
    to->m_initialDisableReceiveTime = from->m_initialDisableReceiveTime;
    return copy;
}

bool KyCheckpointPickupReceiverComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
    {
        KySerialize::FromXML(element, "pickupsound", m_pickupSound);
        KySerialize::FromXML(element, "initialdisablereceivetime", m_initialDisableReceiveTime);
    }
    return true;
}

bool KyCheckpointPickupReceiverComponent::ToSnapshot(KyOutputStream&, int32_t mode) { return mode == 2; }

void KyCheckpointPickupReceiverComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyCheckpointReceiverLocal::kSubscriptions)
            entities->SubscribeToMsg(GetEntityHandle(), id);
    m_startTime = KyPickupUtils::GetLevelPlayTime();
}

void KyCheckpointPickupReceiverComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyCheckpointReceiverLocal::kSubscriptions)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}

// Shared end of both return paths, TryReturn and RemotePickupItem. It tests nothing about the
// carrier, so callers settle that beforehand. Without an entity manager nothing is announced, yet
// the return still counts.
void KyCheckpointPickupReceiverComponent::AcceptReturn()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyCheckpointPickupReceiverComponent::AcceptReturn",
          "the booth takes the keycard back");
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage returned(KyCheckpointReceiverLocal::kMsgReturned);
        entities->SendMsgToSubscribers(returned);
        KyEntityMessage drop(KyCheckpointReceiverLocal::kMsgDrop);
        entities->SendMsgToSubscribers(drop);
    }
    if (!m_pickupSound.IsEmpty())
    {
        KySoundPlayHandle ignored;
        KySoundMessage::RequestPlaySound(ignored, GetEntityHandle(), GetEntityHandle(), m_pickupSound.CStr(), true,
                                         false, false);
    }
    m_returned = true;
}

bool KyCheckpointPickupReceiverComponent::HasOccupant(const KyEntityHandle& handle) const
{
    for (const KyEntityHandle& occupant : m_occupants)
        if (occupant.GetIndex() == handle.GetIndex())
            return true;
    return false;
}

// Sends the has-object query to the candidate itself, and only a handled result counts as yes.
// Nothing changes before that answer, so a failed attempt can be repeated. Life is tested here as
// well as on entry because a retry may reach a player who has died since being listed.
bool KyCheckpointPickupReceiverComponent::TryReturn(const KyEntityHandle& handle)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (!handle.IsValid() || entities == nullptr || !KyHealthUtils::IsAlive(handle) || !HasOccupant(handle))
        return false;
    KyEntityMessage query(KyCheckpointReceiverLocal::kMsgHasObject);
    if (entities->SendMsg(handle, query) != kMsgResultHandled)
        return false;
    AcceptReturn();
    // The carrier's own machine tells the others' receivers: the object may
    // be carried there only (it may belong to another machine that never
    // learnt who took it), and the host decides the objective.
    const KyEntity* carrier = handle.Get();
    // A carrier controlled elsewhere is still accepted on this machine but not reported from it.
    if (carrier != nullptr && (carrier->GetAuthorityState() == kEntityAuthorityLocal ||
                               carrier->GetAuthorityState() == kEntityAuthorityRequested))
        KyPickupUtils::ReplicatePickup(GetEntityHandle(), handle);
    return true;
}

int32_t KyCheckpointPickupReceiverComponent::HandleTrigger(const KyEntityMessage& message)
{
    if (m_returned || m_done || (m_initialDisableReceiveTime > 0.0f && m_disableTimer > 0.0f))
        return kMsgResultNotHandled;
    // Play time counts from PostInitialize: with a start at 5 and a delay of 2, triggers are
    // refused until 7, and 7 itself passes because the test is strict.
    if (m_startTime + KyLevelUtils::GetPickupDelay() > KyPickupUtils::GetLevelPlayTime())
        return kMsgResultNotHandled;
    KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered)
    {
        // Left: forget it; the others keep their order.
        for (size_t i = m_occupants.size(); i-- > 0;)
            if (m_occupants[i].GetIndex() == other.GetIndex())
            {
                m_occupants.erase(m_occupants.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        return kMsgResultNotHandled;
    }
    if (!other.IsValid() || KyEntityMgr::PeekInstance() == nullptr)
        return kMsgResultNotHandled;
    if (KyGameEntityUtils::IsPlayerEntity(other))
    {
        if (!KyHealthUtils::IsAlive(other))
            return KyCheckpointReceiverLocal::kIgnored;
    }
    else
    {
        // A mount counts as the player character riding it.
        other = KyDuvevRideMessage::GetDuvevRider(other);
        if (!other.IsValid() || !KyGameEntityUtils::IsPlayerEntity(other))
            return KyCheckpointReceiverLocal::kIgnored;
    }
    // A repeated entry adds no second element but still runs TryReturn, so a player already listed
    // can succeed on a later event.
    if (!HasOccupant(other))
        m_occupants.push_back(other);
    return TryReturn(other) ? kMsgResultHandled : kMsgResultNotHandled;
}

// Runs the block down, then offers the return to the listed occupants in order, since someone
// already inside may cause no new entry event. With a setting of 1 and ticks of 0.25, the fourth
// tick brings the timer to 0 and makes the attempt.
void KyCheckpointPickupReceiverComponent::HandlePostTick(float dt)
{
    if (m_disableTimer > 0.0f)
    {
        m_disableTimer -= dt;
        // Each handle is copied before the call, so TryReturn's argument stays intact if the
        // messages it sends lead to a change in m_occupants. The first success ends the loop.
        if (m_disableTimer <= 0.0f)
            for (size_t i = 0; i < m_occupants.size(); ++i)
                if (TryReturn(KyEntityHandle(m_occupants[i])))
                    break;
    }
    // Comes after the retry, so a return accepted there becomes m_done within the same tick. Both
    // flags refuse triggers, which leaves no gap between them.
    if (m_returned)
    {
        m_returned = false;
        m_done = true;
    }
}

int32_t KyCheckpointPickupReceiverComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == KyCheckpointReceiverLocal::kMsgTrigger)
        return HandleTrigger(message);
    if (id == KyCheckpointReceiverLocal::kMsgPostTick)
    {
        // The result slot is the flag that KyContinuePlatformComponent takes as paused; while it
        // is set the block timer stands still.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        HandlePostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == KyCheckpointReceiverLocal::kMsgGameModeChanged)
    {
        // Leaving the carry mode closes the receiver with no announcement, drop or sound, because
        // AcceptReturn is not involved.
        if (message.GetArgument<uint32_t>() != KyCheckpointReceiverLocal::kCarryGameMode)
            m_returned = true;
        return kMsgResultHandled;
    }
    if (id == KyCheckpointReceiverLocal::kMsgRemotePickup)
    {
        // The return another machine found: its carrier, as the network
        // delivers it or as a handle.
        if (m_returned || m_done || !KyPickupUtils::ReadRemoteCollector(message).IsValid())
            return kMsgResultNotHandled;
        // Calling AcceptReturn directly bypasses the occupant and has-object tests of TryReturn,
        // and also its ReplicatePickup call, so a received report is not sent on again.
        AcceptReturn();
        return kMsgResultHandled;
    }
    if (id == KyCheckpointReceiverLocal::kMsgAcquired)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Each acquisition restarts the block at its full length. A setting of 0 leaves the timer
        // at 0, so HandlePostTick makes no retry.
        m_disableTimer = m_initialDisableReceiveTime;
        return kMsgResultNotHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
