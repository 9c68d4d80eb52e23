/*
 * Lets entities ride on moving ones. A traveler stores one carrier and its offset to it, and a
 * carrier lists its travelers; SetTraveler messages keep the two sides in step. On the update
 * message a carrier that rides nothing sends its motion to its travelers, which add it to their
 * own and pass it on, so a stack is handled from the bottom up. PostTick records the offset, which
 * places remote copies on the carrier at the next update. The machine with authority announces
 * changes of carrier, and snapshots carry the current one.
 */
#include "game/level/KyInheritMotionComponent.h"

#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/core/KyAssert.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "game/level/KyLevelUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KySerialize.h"

namespace
{
using KyInheritMotionComponentDefs::tAddCarrierVelInfo;

constexpr uint32_t kImMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kImMsgUpdateTravelers = KyHash::Compute("InheritMotion.UpdateTravelerMovement");
constexpr uint32_t kImMsgAddCarrierVelocity = KyHash::Compute("InheritMotion.AddCarrierVelocity");
constexpr uint32_t kImMsgSetTraveler = KyHash::Compute("InheritMotion.SetTraveler");
constexpr uint32_t kImMsgSetCarrier = KyHash::Compute("InheritMotion.SetCarrier");
constexpr uint32_t kImMsgClearCarrier = KyHash::Compute("InheritMotion.ClearCarrier");
constexpr uint32_t kImMsgQueryTravelerList = KyHash::Compute("InheritMotion.QueryTravelerList");
constexpr uint32_t kImMsgQueryCarrier = KyHash::Compute("InheritMotion.QueryCarrier");
constexpr uint32_t kImMsgRemoteChangeCarrier = KyHash::Compute("InheritMotion.RemoteChangeCarrier");
constexpr float kImMinAngularVelocity = 1e-6f;

// Compares the index only, so two empty handles (index 0) count as the same; callers that need a
// real carrier test the index as well.
bool ImSame(const KyEntityHandle& a, const KyEntityHandle& b) { return a.GetIndex() == b.GetIndex(); }

// A pending request counts as local, so this machine already acts as the owner while it waits.
bool ImIsLocal(const KyEntity* entity)
{
    return entity != nullptr && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                 entity->GetAuthorityState() == kEntityAuthorityRequested);
}

Math::KyVector2 ImPosition(KyEntity* entity)
{
    const Math::KyVector3& at = entity->GetWorldPosition();
    return Math::KyVector2(at.x, at.y);
}

bool ImFinite(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

void ImFill(tAddCarrierVelInfo& info, KyEntity* entity, const KyComponentCollision* collision)
{
    info.position = ImPosition(entity);
    info.velocity = KyLevelBodyUtils::GetLinearVelocity(collision);
    info.carrier = entity->GetHandle();
    info.angularVelocity = KyLevelBodyUtils::GetAngularVelocity(collision);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyInheritMotionComponent, KyComponentBase::GetStaticType())

KyInheritMotionComponent::KyInheritMotionComponent(int32_t priority) : KyComponentBase(priority)
{
    // The component does no work in a Tick of its own; the PostTick and UpdateTravelers messages
    // start it.
    SetTickEnabled(false);
}

KyInheritMotionComponent::~KyInheritMotionComponent() = default;

KyComponentBase* KyInheritMotionComponent::Create() { return new (std::nothrow) KyInheritMotionComponent(); }

KyComponentBase* KyInheritMotionComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyInheritMotionComponent*>(created)->m_role =
            static_cast<const KyInheritMotionComponent*>(source)->m_role;
    return created;
}

bool KyInheritMotionComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    bool carrier = false;
    bool traveler = false;
    const bool hasCarrier = KySerialize::ReadChild(element, "carrier", carrier);
    const bool hasTraveler = KySerialize::ReadChild(element, "traveler", traveler);
    // With neither tag the role stays as it was. Once one is present the role is set anew, and
    // whatever is not a traveler becomes kRoleCarrier.
    if (KySerialize::FindChild(element, "carrier") == nullptr && KySerialize::FindChild(element, "traveler") == nullptr)
        return true;
    carrier = hasCarrier && carrier;
    traveler = hasTraveler && traveler;
    m_role = carrier && traveler ? kRoleBoth : traveler ? kRoleTraveler : kRoleCarrier;
    return true;
}

Math::KyVector2 KyInheritMotionComponent::TangentialVelocity(const Math::KyVector2& offset, float angularVelocity)
{
    // Written as a negated test so that NaN also ends here, along with turns too slow to matter.
    if (!(std::fabs(angularVelocity) > kImMinAngularVelocity))
        return Math::KyVector2();
    // The velocity follows the chord of one step's turn, not the tangent, so one step lands on the
    // circle. With offset (2, 0) and half a turn per step, turned is (-2, 0) and the result (-4,
    // 0) x kStepsPerSecond, which moves (-4, 0) in that step.
    Math::KyVector2 turned = offset;
    turned.RotateRadians(angularVelocity / kStepsPerSecond);
    return (turned - offset) * kStepsPerSecond;
}

bool KyInheritMotionComponent::SendSetTraveler(const KyEntityHandle& target, bool add)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (target.GetIndex() == 0 || entities == nullptr)
        return false;
    KyEntityMessage message(kImMsgSetTraveler);
    message.SetArgument(GetEntityHandle());
    // The add flag travels in the result field and SetTraveler reads it from there; the return
    // value tells whether the carrier accepted.
    message.SetResult(add);
    return entities->SendMsg(target, message) == kMsgResultHandled;
}

void KyInheritMotionComponent::TellTraveling(bool traveling)
{
    KyEntityMessage message(0u);
    SendMsgToEntity(KyInheritMotionMessage::MakeSetTravelingByInheritedMotion(message, traveling));
}

void KyInheritMotionComponent::SetCarrier(const KyEntityHandle& carrier)
{
    // The carrier has to accept first: a full one refuses, and m_carrier then stays as it was,
    // which is why callers clear the old carrier before.
    if (carrier.GetIndex() != 0 && SendSetTraveler(carrier, true))
    {
        m_carrier = carrier;
        m_offset = Math::KyVector2();
    }
    // Reports the outcome, not the wish, so a refused or empty handle after ClearCarrier tells the
    // entity that it is not traveling.
    TellTraveling(m_carrier.GetIndex() != 0);
}

// Sends no TellTraveling itself: on a change of carrier SetCarrier follows and reports the new
// state.
void KyInheritMotionComponent::ClearCarrier()
{
    if (m_carrier.GetIndex() == 0)
        return;
    SendSetTraveler(m_carrier, false);
    m_carrier = KyEntityHandle();
    m_offset = Math::KyVector2();
}

bool KyInheritMotionComponent::ComputeOffset(const KyEntityHandle& carrier, Math::KyVector2& offset) const
{
    KyEntity* own = GetEntity();
    KyEntity* other = carrier.GetIndex() != 0 ? carrier.Get() : nullptr;
    if (own == nullptr || other == nullptr)
    {
        offset = Math::KyVector2();
        return false;
    }
    offset = ImPosition(own) - ImPosition(other);
    return true;
}

void KyInheritMotionComponent::ReplicateCarrierChange(const KyEntityHandle& oldCarrier,
                                                      const KyEntityHandle& newCarrier)
{
    if (!ImIsLocal(GetEntity()))
        return;
    if (newCarrier.GetIndex() != 0)
    {
        Math::KyVector2 offset;
        ComputeOffset(newCarrier, offset);
        KyGameEntityUtils::SendRemoteInheritMotionAttach(GetEntityHandle(), newCarrier, offset);  // 91
    }
    else
        KyGameEntityUtils::SendCarrierCleared(GetEntityHandle(), oldCarrier);  // 92
}

void KyInheritMotionComponent::SendToTravelers()
{
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = KyLevelBodyUtils::GetCollision(entity);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (collision == nullptr || entities == nullptr)
        return;
    // All travelers get a pointer to this one local, so a receiver must use it before SendMsg
    // returns and must not keep it.
    tAddCarrierVelInfo info;
    ImFill(info, entity, collision);
    for (uint32_t i = 0; i < m_travelerCount; ++i)
    {
        KyEntityMessage message(kImMsgAddCarrierVelocity);
        message.SetArgument(&info);
        entities->SendMsg(m_travelers[i], message);
    }
}

void KyInheritMotionComponent::UpdateTravelerMovement()
{
    KyScopedLock lock(m_lock);
    // Only the bottom of a stack starts here. With a player on a crate on a platform, the crate
    // skips this and passes its motion on from AddCarrierVelocity, after the platform's velocity
    // has been added to it; starting here too would move the player twice.
    if (m_carrier.GetIndex() != 0 || m_travelerCount == 0)
        return;
    SendToTravelers();
}

void KyInheritMotionComponent::AddCarrierVelocity(const tAddCarrierVelInfo* info)
{
    KyScopedLock lock(m_lock);
    KyEntity* entity = GetEntity();
    // Drops messages from a carrier that has been left in the meantime. The index test is needed
    // because two empty handles compare equal.
    if (info == nullptr || !ImSame(info->carrier, m_carrier) || m_carrier.GetIndex() == 0 || entity == nullptr)
        return;
    KyComponentCollision* collision = KyLevelBodyUtils::GetCollision(entity);
    if (collision == nullptr)
        return;
    // A remote copy is put back at its recorded place on the carrier, so that small errors do not
    // add up. This comes before the turn is computed below, which reads the entity's position.
    if (entity->GetAuthorityState() == kEntityAuthorityRemote)
        entity->Teleport(info->position + m_offset, false);
    Math::KyVector2 velocity = info->velocity;
    velocity += TangentialVelocity(ImPosition(entity) - info->position, info->angularVelocity);
    KyLevelBodyUtils::AddVelocityAndRecord(collision, velocity);
    // Sent last, since SendToTravelers reads this body's velocity, which by now includes the
    // carrier's.
    if (m_travelerCount > 0)
        SendToTravelers();
}

int32_t KyInheritMotionComponent::SetTraveler(const KyEntityHandle& traveler, bool add)
{
    KyScopedLock lock(m_lock);
    if (!add)
    {
        for (uint32_t i = 0; traveler.GetIndex() != 0 && i < m_travelerCount; ++i)
            if (ImSame(m_travelers[i], traveler))
            {
                // The last entry fills the gap, so order is not kept: removing the first of p, q,
                // r leaves r, q.
                m_travelers[i] = m_travelers[m_travelerCount - 1];
                m_travelers[m_travelerCount - 1] = KyEntityHandle();
                --m_travelerCount;
                break;
            }
        return kMsgResultHandled;
    }
    // A refusal here makes SendSetTraveler return false, and the traveler stays without this
    // carrier.
    if (traveler.GetIndex() == 0 || m_travelerCount >= kMaxTravelers)
        return kMsgResultNoMatch;
    bool known = false;
    for (uint32_t i = 0; i < m_travelerCount; ++i)
        known = known || ImSame(m_travelers[i], traveler);
    if (!known)
        m_travelers[m_travelerCount++] = traveler;
    // A remote carrier that a local traveller boards moves better when this
    // machine steps it: ask for it.
    KyEntity* own = GetEntity();
    // Asked for only while there is a single traveler, so later ones do not repeat the request.
    if (m_travelerCount == 1 && own != nullptr && own->GetAuthorityState() == kEntityAuthorityRemote &&
        ImIsLocal(traveler.Get()))
        KyGameEntityUtils::RequestAuthorityChange(GetEntityHandle());
    return kMsgResultHandled;
}

int32_t KyInheritMotionComponent::RemoteChangeCarrier(KyEntityMessage& message)
{
    const auto* info = message.GetPointerArgument<KyInheritMotionMessage::tRemoteChangeCarrierInfo>();
    KyEntity* own = GetEntity();
    // The machine with authority decides on its own carrier and ignores what others report.
    if (info == nullptr || own == nullptr || ImIsLocal(own))
        return kMsgResultNotHandled;
    if (info->attach)
    {
        if (!ImFinite(info->offset))
        {
            KyLog(kLogError, g_logChannelNetwork, "KyInheritMotionComponent::RemoteChangeCarrier",
                  "Refused a carrier offset that is not a number");
            return kMsgResultNotHandled;
        }
        if (!ImSame(info->carrier, m_carrier))
        {
            ClearCarrier();
            SetCarrier(info->carrier);
        }
        // Has to follow SetCarrier, which resets the offset.
        m_offset = info->offset;
        return kMsgResultHandled;
    }
    // A detach from a carrier that is no longer the current one is late news and changes nothing.
    if (!ImSame(info->carrier, m_carrier))
        return kMsgResultHandled;
    if (m_carrier.GetIndex() != 0)
    {
        SendSetTraveler(m_carrier, false);
        m_carrier = KyEntityHandle();
        TellTraveling(false);
    }
    m_offset = Math::KyVector2();
    return kMsgResultHandled;
}

int32_t KyInheritMotionComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kImMsgPostTick)
    {
        if (m_carrier.GetIndex() != 0)
        {
            Math::KyVector2 offset;
            if (ComputeOffset(m_carrier, offset))
                m_offset = offset;
        }
        return kMsgResultHandled;
    }
    if (id == kImMsgUpdateTravelers)
    {
        UpdateTravelerMovement();
        return kMsgResultHandled;
    }
    if (id == kImMsgAddCarrierVelocity)
    {
        AddCarrierVelocity(message.GetPointerArgument<tAddCarrierVelInfo>());
        return kMsgResultHandled;
    }
    if (id == kImMsgSetTraveler)
        return SetTraveler(message.GetArgument<KyEntityHandle>(), message.GetResult<bool>());
    if (id == kImMsgSetCarrier)
    {
        KyScopedLock lock(m_lock);
        const KyEntityHandle* wanted = message.GetPointerArgument<KyEntityHandle>();
        const KyEntityHandle next = wanted != nullptr ? *wanted : KyEntityHandle();
        if (!ImSame(next, m_carrier))
        {
            // Kept because ClearCarrier wipes m_carrier, and the announcement of a detach names
            // the old one.
            const KyEntityHandle old = m_carrier;
            ClearCarrier();
            SetCarrier(next);
            // Passes m_carrier, not next: if the new carrier refused, the other machines are told
            // of a detach.
            ReplicateCarrierChange(old, m_carrier);
        }
        return kMsgResultHandled;
    }
    if (id == kImMsgClearCarrier)
    {
        KyScopedLock lock(m_lock);
        const KyEntityHandle departing = message.GetArgument<KyEntityHandle>();
        if (m_carrier.GetIndex() != 0 && ImSame(departing, m_carrier))
        {
            // The handle is dropped without a SetTraveler message back. The carrier sends this
            // while RemoveEntity walks its list by index, and a removal during the walk would move
            // the last entry into a slot already passed.
            m_carrier = KyEntityHandle();
            m_offset = Math::KyVector2();
            TellTraveling(false);
            ReplicateCarrierChange(departing, KyEntityHandle());
        }
        return kMsgResultHandled;
    }
    if (id == kImMsgQueryTravelerList)
    {
        KyScopedLock lock(m_lock);
        if (auto* list = message.GetArgument<std::vector<KyEntityHandle>*>())
        {
            list->clear();
            list->reserve(m_travelerCount);
            for (uint32_t i = 0; i < m_travelerCount; ++i)
                if (m_travelers[i].GetIndex() != 0)
                    list->push_back(m_travelers[i]);
        }
        return kMsgResultHandled;
    }
    if (id == kImMsgQueryCarrier)
    {
        KyScopedLock lock(m_lock);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (m_carrier.GetIndex() == 0)
            return kMsgResultNoMatch;
        // The argument doubles as the answer, the carrier's network id; without a carrier the
        // result is kMsgResultNoMatch.
        message.SetArgument<int>(m_carrier.GetNetworkId());
        return kMsgResultHandled;
    }
    if (id == kImMsgRemoteChangeCarrier)
        return RemoteChangeCarrier(message);
    return KyComponentBase::HandleMessage(message);
}

// Names the same nine ids that HandleMessage tests; a new branch there belongs in this list too.
KY_DEFINE_HANDLED_MESSAGES(KyInheritMotionComponent, kImMsgPostTick, kImMsgUpdateTravelers, kImMsgAddCarrierVelocity, kImMsgSetTraveler, kImMsgSetCarrier, kImMsgClearCarrier, kImMsgQueryTravelerList, kImMsgQueryCarrier, kImMsgRemoteChangeCarrier)

void KyInheritMotionComponent::MakeStartUpBlocks()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !KyGameThread::IsCurrent())
        return;
    if (IsTravelerRole())
        entities->ReserveSubscribers(kImMsgPostTick);
    if (IsCarrierRole())
        entities->ReserveSubscribers(kImMsgUpdateTravelers);
}

void KyInheritMotionComponent::PostInitialize()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (GetEntityHandle().GetIndex() != 0 && entities != nullptr)
    {
        if (IsTravelerRole())
            entities->SubscribeToMsg(GetEntityHandle(), kImMsgPostTick);
        if (IsCarrierRole())
            entities->SubscribeToMsg(GetEntityHandle(), kImMsgUpdateTravelers);
    }
    if (IsTravelerRole())
    {
        KyEntityMessage message(0u);
        SendMsgToEntity(KyInheritMotionMessage::MakeSetCollisionCanUseInheritMotionCarrier(message, true));
    }
}

void KyInheritMotionComponent::RemoveEntity()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const bool owned = GetEntityHandle().GetIndex() != 0 && entities != nullptr;
    if (owned)
    {
        if (IsTravelerRole())
            entities->UnSubscribeToMsg(GetEntityHandle(), kImMsgPostTick);
        if (IsCarrierRole())
            entities->UnSubscribeToMsg(GetEntityHandle(), kImMsgUpdateTravelers);
    }
    {
        // Both directions are undone: this entity leaves its carrier's list, then its travelers
        // are told to let go. That needs the own handle, so the base call comes last.
        KyScopedLock lock(m_lock);
        ClearCarrier();
        for (uint32_t i = 0; owned && i < m_travelerCount; ++i)
        {
            KyEntityMessage message(kImMsgClearCarrier);
            message.SetArgument(GetEntityHandle());
            entities->SendMsg(m_travelers[i], message);
        }
    }
    KyComponentBase::RemoveEntity();
}

bool KyInheritMotionComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    Math::KyVector2 offset;
    // An entity that rides nothing writes no record. The offset is computed fresh here, not taken
    // from m_offset.
    if (GetSerial() == 0 || m_carrier.GetIndex() == 0 || !ComputeOffset(m_carrier, offset))
        return false;
    // Thirteen bytes: serial, carrier network id, then x and y as raw float bits, so they arrive
    // exact. FromSnapshot reads the last twelve; the serial must be consumed before.
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU32(uint32_t(m_carrier.GetNetworkId()));
    stream.WriteU32(std::bit_cast<uint32_t>(offset.x));
    stream.WriteU32(std::bit_cast<uint32_t>(offset.y));
    return true;
}

bool KyInheritMotionComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[12];
    // All twelve bytes are read before any state changes, so a short stream leaves the carrier
    // alone.
    for (uint8_t& b : bytes)
    {
        if (stream.IsEndOfStream())
        {
            KyLog(kLogError, g_logChannelNetwork, "KyInheritMotionComponent::FromSnapshot", "Snapshot cut short");
            return false;
        }
        b = stream.ReadU8();
    }
    // Builds a word with the lowest byte first: 1, 2, 0, 0 gives 1 + 2 x 256 = 513.
    auto word = [&bytes](int32_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const Math::KyVector2 offset(std::bit_cast<float>(word(4)), std::bit_cast<float>(word(8)));
    if (!ImFinite(offset))
    {
        KyLog(kLogError, g_logChannelNetwork, "KyInheritMotionComponent::FromSnapshot",
              "Refused a carrier offset that is not a number");
        return false;
    }
    const KyEntityHandle carrier = KyEntityHandle::FromNetworkId(int32_t(word(0)));
    if (GetEntity() != nullptr)
    {
        if (!ImSame(carrier, m_carrier))
        {
            ClearCarrier();
            SetCarrier(carrier);
        }
        m_offset = offset;
    }
    return true;
}
