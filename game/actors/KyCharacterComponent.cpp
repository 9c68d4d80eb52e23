/*
 * Keeps a character's riding links, its timed invulnerability and the wait before it can be ridden
 * again. Messages arrive in HandleMessage, while the KyCharacterUtils functions change the same
 * fields from outside. A ride is stored twice, as m_rider on the mount and m_mount on the rider,
 * and Mount and Dismount keep the two sides in step. The code that changes links or timers holds
 * the m_lock of one component at a time and releases it before calling UpdateHitBox, which turns
 * invulnerability into a disabled hit box. Snapshots carry the links so that a receiver can notice
 * when its own differ.
 */
#include "game/actors/KyCharacterComponent.h"

#include <cmath>
#include <new>
#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyCharacterComponent, KyComponentBase::GetStaticType())

namespace KyCharacterComponentLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgSpawnInvulnerability = KyHash::Compute("SetSpawnInvulnerability");
constexpr uint32_t kMsgGetRider = KyHash::Compute("GetDuvevRider");
constexpr uint32_t kMsgCanRide = KyHash::Compute("CanDuvevRide");
constexpr uint32_t kMsgCanContinueRide = KyHash::Compute("CanDuvevContinueRide");
constexpr uint32_t kMsgCannotRideTimer = KyHash::Compute("SetDuvevCannotRideTimer");
constexpr uint32_t kMsgMountRideInfo = KyHash::Compute("QueryMountRideInfo");
constexpr uint32_t kMsgRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kMsgRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kMsgAllowRide = KyHash::Compute("SetStateMachineAllowRide");
constexpr uint32_t kMsgCorpseName = KyHash::Compute("GetCorpseEntityName");
constexpr uint32_t kMsgStateInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
constexpr uint32_t kMsgRemoteRiding = KyHash::Compute("InformRemoteEntityIsRiding");

// Null while there is no design data; callers then grant no invulnerability but still report the
// message as handled.
const KyAiDirectorSettings* AiSettings()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetAiDirectorSettings() : nullptr;
}

// The flag is set for a "no" as well, so the sender can tell a refusal from a question nobody
// answered. The answer itself is the return value.
int32_t Answer(KyEntityMessage& message, bool yes)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
    return yes ? kMsgResultHandled : kMsgResultNoMatch;
}
}  // namespace KyCharacterComponentLocal

using namespace KyCharacterComponentLocal;

KyCharacterComponent::KyCharacterComponent(int32_t priority)
    : KyComponentBase(priority), m_mountClip("duvev.ride.invisclip"), m_lock(new KyCriticalSection())
{
}

KyCharacterComponent::~KyCharacterComponent() = default;

KyComponentBase* KyCharacterComponent::Create() { return new (std::nothrow) KyCharacterComponent(); }

// Copies the settings read from XML and none of the running state: a copied link would make the
// clone claim a ride that the other side knows nothing of.
KyComponentBase* KyCharacterComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyCharacterComponent*>(base);
    const auto* from = static_cast<const KyCharacterComponent*>(source);
    copy->m_mountClip = from->m_mountClip;
    copy->m_corpseEntity = from->m_corpseEntity;
    copy->m_checkStateForContinueRide = from->m_checkStateForContinueRide;
    copy->m_triggerInvulnerableWhenMounted = from->m_triggerInvulnerableWhenMounted;
    copy->m_updateRiderFacing = from->m_updateRiderFacing;
    copy->m_rideable = from->m_rideable;
    return copy;
}

bool KyCharacterComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::FromXMLOptional(element, "mountclip", m_mountClip);
    KySerialize::FromXMLOptional(element, "corpseentity", m_corpseEntity);
    KySerialize::FromXMLOptional(element, "checkstateforcontinueride", m_checkStateForContinueRide);
    KySerialize::FromXMLOptional(element, "triggerinvulnerablewhenmounted", m_triggerInvulnerableWhenMounted);
    KySerialize::FromXMLOptional(element, "updateriderfacing", m_updateRiderFacing);
    KySerialize::FromXMLOptional(element, "rideable", m_rideable);
    return true;
}

float KyCharacterComponent::GetInvulnerableTime() const
{
    KyScopedLock lock(*m_lock);
    return m_invulnerableTime;
}

float KyCharacterComponent::GetCannotRideTime() const
{
    KyScopedLock lock(*m_lock);
    return m_cannotRideTime;
}

uint32_t KyCharacterComponent::GetRideId() const
{
    KyScopedLock lock(*m_lock);
    return m_rideId;
}

// The hit box is on only when the timer has run out and the state machine does not claim
// invulnerability either. With the timer at 0 but the query answered as handled, it stays off. The
// timer is copied under the lock and the lock dropped before any message goes out, as a receiver
// may call back into this component.
void KyCharacterComponent::UpdateHitBox()
{
    float time = 0.0f;
    {
        KyScopedLock lock(*m_lock);
        time = m_invulnerableTime;
    }
    KyEntityMessage query(kMsgStateInvulnerability);
    const int32_t stateInvulnerable = SendMsgToEntity(query);
    KyCollisionMessage::SetHitBoxEnabled(GetEntityHandle(), GetEntityHandle(),
                                         time <= 0.0f && stateInvulnerable != kMsgResultHandled);
}

// Raises the timer to at least the given time and never adds to it: with 2 seconds left, a call
// with 1.5 leaves 2 and a call with 3 gives 3. Zero or less is ignored and does not touch the hit
// box.
void KyCharacterComponent::RaiseInvulnerabilityTo(float seconds)
{
    if (seconds <= 0.0f)
        return;
    {
        KyScopedLock lock(*m_lock);
        m_invulnerableTime = std::fmax(m_invulnerableTime, seconds);
        // NoteTimers follows each change of a timer while the lock is still held; HandlePostTick
        // relies on m_timing to know whether there is anything to count down.
        NoteTimers();
    }
    UpdateHitBox();
}

void KyCharacterComponent::HandlePostTick(float dt)
{
    // Both timers at rest (most characters, most ticks): nothing counts down.
    if (!m_timing.load(std::memory_order_acquire))
        return;
    // The expiry is only noted under the lock and acted on after it, because UpdateHitBox takes
    // the lock itself. With 0.01 left and a tick of 0.016 the timer reaches -0.006, is set to 0,
    // and the hit box is worked out once.
    bool expired = false;
    {
        KyScopedLock lock(*m_lock);
        if (m_invulnerableTime > 0.0f)
        {
            m_invulnerableTime -= dt;
            if (m_invulnerableTime <= 0.0f)
            {
                m_invulnerableTime = 0.0f;
                expired = true;
            }
        }
        NoteTimers();
    }
    if (expired)
        UpdateHitBox();
    KyScopedLock lock(*m_lock);
    // This timer is not clamped and may rest slightly below zero, which the "<= 0" test for a new
    // ride accepts.
    if (m_cannotRideTime > 0.0f)
        m_cannotRideTime -= dt;
    NoteTimers();
}

// Tells a rider where to sit, by filling the struct the message points to. Without that struct or
// a clip nothing is written and the answer is no match.
int32_t KyCharacterComponent::HandleQueryMountRideInfo(KyEntityMessage& message)
{
    auto* info = message.GetArgument<KyDuvevRideMessage::tMountRideInfo*>();
    KyEntity* owner = GetEntity();
    const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (info == nullptr || clip == nullptr)
        return kMsgResultNoMatch;
    // A clip can only have come from an existing owner, so owner needs no null check from here on.
    // The transform is brought up to date before positions are read from it.
    owner->UpdateTransform();
    Math::KyVector3 point(0.0f, 0.0f, 0.0f);
    const KyMovieClipRef mountPoint = clip->GetChildByName("guy").FindDescendantByExportName(m_mountClip.CStr());
    if (mountPoint.IsValid())
    {
        mountPoint.LocalToWorld(point, true);
        // The point is mirrored for a negative x scale, then rotated, then moved to the entity's
        // position; another order would give another place. For point (2, 1), scale x -1, rotation
        // 90 and position (10, 5): x becomes -2, the rotation gives (-1, -2), and the anchor is
        // (9, 3).
        float x = owner->GetScale().x < 0.0f ? -point.x : point.x;
        const float radians = owner->GetRotation() * 3.14159265f / 180.0f;
        const float rx = x * std::cos(radians) - point.y * std::sin(radians);
        const float ry = x * std::sin(radians) + point.y * std::cos(radians);
        info->anchorX = rx + owner->GetPosition().x;
        info->anchorY = ry + owner->GetPosition().y;
    }
    else
    {
        // Without the mount clip the anchor is the point (0, -1) of the character's own clip. The
        // conversion already yields the world position used, so no rotation or offset is added.
        const Math::KyVector3 world = clip->LocalToWorld(Math::KyVector3(0.0f, -1.0f, 0.0f));
        info->anchorX = world.x;
        info->anchorY = world.y;
    }
    info->rotation = owner->GetRotation();
    info->scaleX = owner->GetScale().x;
    info->depth = owner->GetDepth();
    info->updateRiderFacing = m_updateRiderFacing;
    return kMsgResultHandled;
}

int32_t KyCharacterComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMsgPostTick:
        // A tick whose result is already true counts nothing down, yet is still reported as
        // handled.
        if (!message.GetResult<bool>())
            HandlePostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    case kMsgSpawnInvulnerability:
        if (const KyAiDirectorSettings* settings = AiSettings())
            RaiseInvulnerabilityTo(settings->spawninvulnerabilitytime);
        return kMsgResultHandled;
    case kMsgGetRider:
    {
        // The rider is copied under the lock and handed out after it. The output pointer may be
        // null when the sender only wants the yes or no.
        KyEntityHandle rider;
        {
            KyScopedLock lock(*m_lock);
            rider = m_rider;
        }
        if (auto* out = message.GetArgument<KyEntityHandle*>())
            *out = rider;
        return Answer(message, !rider.IsNull());
    }
    case kMsgCanRide:
    {
        KyScopedLock lock(*m_lock);
        // All three conditions are needed: the character's setting, the state machine's leave, and
        // a wait that has run out.
        return Answer(message, m_rideable && m_stateMachineAllowRide && m_cannotRideTime <= 0.0f);
    }
    case kMsgCanContinueRide:
    {
        const KyEntityHandle asker = message.GetArgument<KyEntityHandle>();
        KyScopedLock lock(*m_lock);
        // The state machine's leave counts for a ride in progress only if the setting asks for it;
        // otherwise a state that refuses new riders keeps the one it has.
        if (m_checkStateForContinueRide && !m_stateMachineAllowRide)
            return Answer(message, false);
        // Only the current rider gets a yes, so a former one learns here that its ride is over.
        return Answer(message, !m_rider.IsNull() && m_rider.GetIndex() == asker.GetIndex());
    }
    case kMsgCannotRideTimer:
    {
        KyScopedLock lock(*m_lock);
        // The time is set outright, unlike invulnerability, so a later message can shorten the
        // wait or end it with 0.
        m_cannotRideTime = message.GetArgument<float>();
        NoteTimers();
        return Answer(message, true);
    }
    case kMsgMountRideInfo:
        return HandleQueryMountRideInfo(message);
    case kMsgRideStart:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The mounted character itself gets the protection, and only if set up for it; the message
        // counts as handled either way.
        if (m_triggerInvulnerableWhenMounted)
            if (const KyAiDirectorSettings* settings = AiSettings())
                RaiseInvulnerabilityTo(settings->headrideinvulnerabilitytime);
        return kMsgResultHandled;
    case kMsgRideEnd:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (m_triggerInvulnerableWhenMounted)
        {
            {
                KyScopedLock lock(*m_lock);
                // Zeroes the whole timer, whatever had raised it, and not just the share given at
                // the start of the ride.
                m_invulnerableTime = 0.0f;
                NoteTimers();
            }
            UpdateHitBox();
        }
        return kMsgResultHandled;
    case kMsgAllowRide:
    {
        KyScopedLock lock(*m_lock);
        m_stateMachineAllowRide = message.GetArgument<bool>();
        return Answer(message, true);
    }
    case kMsgCorpseName:
        // The name travels back in the message's own argument.
        message.SetArgument(m_corpseEntity);
        return Answer(message, true);
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// These ids repeat the cases of HandleMessage, and the two lists belong in step. The state
// invulnerability and remote riding ids are absent because this component only sends them.
KY_DEFINE_HANDLED_MESSAGES(KyCharacterComponent, kMsgPostTick, kMsgSpawnInvulnerability, kMsgGetRider, kMsgCanRide, kMsgCanContinueRide, kMsgCannotRideTimer, kMsgMountRideInfo, kMsgRideStart, kMsgRideEnd, kMsgAllowRide, kMsgCorpseName)

void KyCharacterComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kMsgPostTick);
}

// Breaks the ride on both sides before the entity goes, since in a stack of riders a character can
// be carrying one and riding another at once. The links are copied first because Dismount takes
// the locks itself.
void KyCharacterComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kMsgPostTick);
    const KyEntityHandle self = GetEntityHandle();
    KyEntityHandle rider;
    KyEntityHandle mount;
    {
        KyScopedLock lock(*m_lock);
        rider = m_rider;
        mount = m_mount;
    }
    if (!rider.IsNull())
    {
        KyCharacterUtils::Dismount(rider, self);
        KyScopedLock lock(*m_lock);
        // Dismount returns without doing anything when the rider is gone or its link names another
        // mount, so this side's link is cleared here in any case.
        m_rider = KyEntityHandle();
        NoteLinks();
    }
    if (!mount.IsNull())
    {
        KyCharacterUtils::Dismount(self, mount);
        KyScopedLock lock(*m_lock);
        // Cleared here too for the same reason: Dismount may have given up early.
        m_mount = KyEntityHandle();
        m_rideId = 0;
        NoteLinks();
    }
    KyComponentBase::RemoveEntity();
}

bool KyCharacterComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // Without a serial the component writes nothing at all and returns false.
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(static_cast<uint8_t>(GetSerial()));
    // Each of bits 1, 2 and 16 announces a field that follows, in the order mount, rider, ride id;
    // bits 4 and 8 are plain states. A character on a mount with a ride id and no rider writes 1 +
    // 16 = 17, then the mount's network id and the ride id.
    const uint8_t flags = static_cast<uint8_t>((m_mount.IsNull() ? 0 : 1) | (m_rider.IsNull() ? 0 : 2) |
                                               (m_flippingDuvev ? 4 : 0) | (m_gettingFlipped ? 8 : 0) |
                                               (m_rideId != 0 ? 16 : 0));
    stream.WriteU8(flags);
    if (flags & 1)
        stream.WriteU32(static_cast<uint32_t>(m_mount.GetNetworkId()));
    if (flags & 2)
        stream.WriteU32(static_cast<uint32_t>(m_rider.GetNetworkId()));
    if (flags & 16)
        stream.WriteU32(m_rideId);
    return true;
}

// Compares the sender's links with the local ones and reports a difference; it changes no link
// itself. Reading starts at the flags byte, after the serial, and all announced fields are read
// before the first return so that the stream stands behind this component's data whatever the
// outcome.
bool KyCharacterComponent::FromSnapshot(KyInputStream& stream)
{
    const uint8_t flags = stream.ReadU8();
    const int32_t remoteMount = (flags & 1) ? static_cast<int32_t>(stream.ReadU32()) : -1;
    const int32_t remoteRider = (flags & 2) ? static_cast<int32_t>(stream.ReadU32()) : -1;
    const uint32_t rideId = (flags & 16) ? stream.ReadU32() : 0;
    // -1 stands for "none" on both sides, so two characters without a mount compare as equal.
    const int32_t localMount = m_mount.IsNull() ? -1 : m_mount.GetNetworkId();
    const int32_t localRider = m_rider.IsNull() ? -1 : m_rider.GetNetworkId();
    if (localMount == remoteMount)
        return true;
    // During a flip rider and mount trade places, and the two machines may do so at different
    // times. If the local mount is 7 and the sender names 7 as its rider, the sides merely
    // disagree on how far the flip has got, so nothing is reported.
    if (((flags & 4) || m_gettingFlipped) && localMount == remoteRider)
        return true;
    // The same case seen from the other role: the local rider is already the sender's mount.
    if (((flags & 8) || m_flippingDuvev) && localRider == remoteMount)
        return true;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage riding(kMsgRemoteRiding);
        // The value is -1 when the sender is not riding, so the message can report the end of a
        // ride as well as a different mount.
        riding.SetArgument<int>(remoteMount);
        riding.SetResult<unsigned int>(rideId);
        entities->SendMsg(GetEntityHandle(), riding);
    }
    return true;
}

// --- KyCharacterUtils ------------------------------------------------------

struct KyCharacterUtilsAccess
{
    // The character component of a live entity (it exists and holds its own handle).
    static KyCharacterComponent* Live(const KyEntityHandle& handle)
    {
        KyEntity* entity = handle.Get();
        if (entity == nullptr || entity->GetHandle().IsNull())
            return nullptr;
        return entity->GetComponent<KyCharacterComponent>();
    }
    // The component of an entity that need only exist.
    static KyCharacterComponent* Existing(const KyEntityHandle& handle)
    {
        KyEntity* entity = handle.Get();
        return entity != nullptr ? entity->GetComponent<KyCharacterComponent>() : nullptr;
    }
};

namespace KyCharacterUtils
{
using Access = KyCharacterUtilsAccess;

KyEntityHandle GetMount(const KyEntityHandle& entity)
{
    // MayHaveLinks spares the lock for characters that are in no ride. The link is returned as a
    // copy taken under the lock.
    KyCharacterComponent* c = Access::Live(entity);
    if (c == nullptr || !c->MayHaveLinks())
        return KyEntityHandle();
    KyScopedLock lock(*c->m_lock);
    return c->m_mount;
}

KyEntityHandle GetRider(const KyEntityHandle& entity)
{
    KyCharacterComponent* c = Access::Live(entity);
    if (c == nullptr || !c->MayHaveLinks())
        return KyEntityHandle();
    KyScopedLock lock(*c->m_lock);
    return c->m_rider;
}

// Reads both links under one lock, so they belong to the same moment; separate calls to GetRider
// and GetMount could have a change fall between them. Both outputs are cleared when there is
// nothing to read.
void GetRideLinks(const KyEntityHandle& entity, KyEntityHandle& rider, KyEntityHandle& mount)
{
    KyCharacterComponent* c = Access::Live(entity);
    if (c == nullptr || !c->MayHaveLinks())
    {
        rider = KyEntityHandle();
        mount = KyEntityHandle();
        return;
    }
    KyScopedLock lock(*c->m_lock);
    rider = c->m_rider;
    mount = c->m_mount;
}

// Follows the mounts downwards: for A on B on C, asking for A gives C. The result is a null handle
// when the entity is not riding.
KyEntityHandle GetBottomMount(const KyEntityHandle& entity)
{
    KyEntityHandle result;
    KyEntityHandle m = GetMount(entity);
    while (m.IsValid())
    {
        // A chain that leads back to the starting entity ends here, with the last mount before it
        // as the result.
        if (m.GetIndex() == entity.GetIndex())
            break;
        result = m;
        m = GetMount(m);
    }
    return result;
}

// True when a rides b directly or through other mounts. With A on B on C, (A, C) is true and (C,
// A) is false, as the walk only goes from rider to mount.
bool IsInMountChain(const KyEntityHandle& a, const KyEntityHandle& b)
{
    if (!a.IsValid() || !b.IsValid())
        return false;
    KyEntityHandle m = GetMount(a);
    while (m.IsValid())
    {
        if (m.GetIndex() == b.GetIndex())
            return true;
        // Back at the start without meeting b, so going on would only repeat the circle.
        if (m.GetIndex() == a.GetIndex())
            return false;
        m = GetMount(m);
    }
    return false;
}

// Links the two only if the rider has no mount and the mount no rider. The sides are written one
// after the other, each under its own lock; never holding both avoids a deadlock between two calls
// that take the same pair in opposite order.
bool Mount(const KyEntityHandle& rider, const KyEntityHandle& mount)
{
    KyCharacterComponent* cr = Access::Live(rider);
    if (cr == nullptr)
        return false;
    {
        KyScopedLock lock(*cr->m_lock);
        if (!cr->m_mount.IsNull())
            return false;
    }
    KyCharacterComponent* cm = mount.IsNull() ? nullptr : Access::Live(mount);
    if (cm == nullptr)
        return false;
    {
        KyScopedLock lock(*cm->m_lock);
        // The test and the claim share one lock, so of two riders after the same mount the second
        // finds it taken.
        if (!cm->m_rider.IsNull())
            return false;
        cm->m_rider = rider;
        cm->NoteLinks();
    }
    {
        KyScopedLock lock(*cr->m_lock);
        // The rider is tested again because its lock was free in the meantime and another call may
        // have put it on a different mount.
        if (cr->m_mount.IsNull())
        {
            cr->m_mount = mount;
            // A new ride starts without an id; SetRideId supplies one afterwards.
            cr->m_rideId = 0;
            cr->NoteLinks();
            return true;
        }
    }
    // The rider was taken elsewhere in the meantime, so the claim on this mount is withdrawn.
    // Without this the mount would stay occupied by someone who is not riding it.
    DetachRider(mount, rider);
    return false;
}

void Dismount(const KyEntityHandle& rider, const KyEntityHandle& mount)
{
    KyCharacterComponent* cr = Access::Live(rider);
    if (cr == nullptr)
        return;
    {
        KyScopedLock lock(*cr->m_lock);
        // Only the mount the rider is really on is accepted, so a late request about an earlier
        // ride cannot end the present one.
        if (mount.IsNull() || mount.GetIndex() != cr->m_mount.GetIndex())
            return;
    }
    // Does nothing if the mount is already gone; the rider's own link is still cleared below,
    // which frees it for another ride.
    DetachRider(mount, rider);
    KyScopedLock lock(*cr->m_lock);
    cr->m_mount = KyEntityHandle();
    cr->m_rideId = 0;
    cr->NoteLinks();
}

void DetachRider(const KyEntityHandle& mount, const KyEntityHandle& rider)
{
    KyCharacterComponent* cm = Access::Live(mount);
    if (cm == nullptr || rider.IsNull())
        return;
    KyScopedLock lock(*cm->m_lock);
    // The link is cleared only while it still names this rider, so a newer rider is not thrown
    // off.
    if (cm->m_rider.GetIndex() == rider.GetIndex())
    {
        cm->m_rider = KyEntityHandle();
        cm->NoteLinks();
    }
}

void SetRideId(const KyEntityHandle& entity, uint32_t id)
{
    if (KyCharacterComponent* c = Access::Live(entity))
    {
        KyScopedLock lock(*c->m_lock);
        c->m_rideId = id;
    }
}

// Works the hit box out afresh, for use after calls that change the timer alone, such as
// AddInvulnerability without refresh or ClearInvulnerability.
void RefreshHitBox(const KyEntityHandle& entity)
{
    if (KyCharacterComponent* c = Access::Existing(entity))
        c->UpdateHitBox();
}

// Raises the timer by the same larger-of-two rule as RaiseInvulnerabilityTo. Without refresh the
// hit box keeps its present state until the next UpdateHitBox, which lets a caller make several
// changes first.
void AddInvulnerability(const KyEntityHandle& entity, float seconds, bool refresh)
{
    KyCharacterComponent* c = Access::Existing(entity);
    if (c == nullptr)
        return;
    {
        KyScopedLock lock(*c->m_lock);
        c->m_invulnerableTime = std::fmax(c->m_invulnerableTime, seconds);
        c->NoteTimers();
    }
    if (refresh)
        c->UpdateHitBox();
}

// Leaves the hit box alone. HandlePostTick will not see this as an expiry, because the timer is
// already at zero, so a caller who wants the character hittable at once follows up with
// RefreshHitBox.
void ClearInvulnerability(const KyEntityHandle& entity)
{
    if (KyCharacterComponent* c = Access::Existing(entity))
    {
        KyScopedLock lock(*c->m_lock);
        c->m_invulnerableTime = 0.0f;
        c->NoteTimers();
    }
}

// The flag goes out as bit 4 of the snapshot and also makes the local FromSnapshot accept swapped
// roles, so it has to be set back to false once the flip is over.
void SetFlippingDuvev(const KyEntityHandle& entity, bool value)
{
    if (KyCharacterComponent* c = Access::Live(entity))
        c->m_flippingDuvev = value;
}

// Counterpart for the other character in the flip, sent as bit 8.
void SetGettingFlipped(const KyEntityHandle& entity, bool value)
{
    if (KyCharacterComponent* c = Access::Live(entity))
        c->m_gettingFlipped = value;
}
}  // namespace KyCharacterUtils
