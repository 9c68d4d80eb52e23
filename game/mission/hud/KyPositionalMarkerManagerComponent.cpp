/*
 * Two lists are kept apart: requested positions, which are only data, and spawned marker entities,
 * which occupy slots of a fixed pool. The copy that owns the entity rolls the positions and sends
 * them as net events; other copies rebuild the list by replaying those events in the post tick. A
 * spawn message looks up a requested position by id and puts an entity there. Clear messages only
 * leave a note, and the post tick carries them out.
 */
#include "game/mission/hud/KyPositionalMarkerManagerComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <new>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"

namespace
{
constexpr uint32_t kMarkerMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMarkerMsgRequest = KyHash::Compute("RequestMarkers");
constexpr uint32_t kMarkerMsgClearAll = KyHash::Compute("ClearAllMarkers");
constexpr uint32_t kMarkerMsgClear = KyHash::Compute("ClearMarker");
constexpr uint32_t kMarkerMsgGet = KyHash::Compute("GetPositionalMarkers");
constexpr uint32_t kMarkerMsgGetRequested = KyHash::Compute("GetRequestedPositionalMarkers");
constexpr uint32_t kMarkerMsgSpawn = KyHash::Compute("RequestSpawnMarker");

// A copy whose authority is still only requested counts as owner too. The same test decides who
// rolls and sends positions and who replays them, so a copy never applies its own events on top of
// its list.
bool OwnedHere(const KyEntity* owner)
{
    return owner != nullptr && (owner->GetAuthorityState() == kEntityAuthorityLocal ||
                                owner->GetAuthorityState() == kEntityAuthorityRequested);
}

// The entity may already be gone, in which case the handle resolves to null and is just emptied.
void DestroyMarker(KyEntityHandle& handle)
{
    if (KyEntity* entity = handle.Get())
        entity->Destroy();
    handle = KyEntityHandle();
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyPositionalMarkerManagerComponent, KyComponentBase::GetStaticType())

KyPositionalMarkerManagerComponent::KyPositionalMarkerManagerComponent(int32_t priority) : KyComponentBase(priority) {}

KyPositionalMarkerManagerComponent::~KyPositionalMarkerManagerComponent() = default;

KyComponentBase* KyPositionalMarkerManagerComponent::Create()
{
    return new (std::nothrow) KyPositionalMarkerManagerComponent();
}

// The clip name is the only setting copied by hand. Slots and lists belong to the instance, and
// PostInitialize fills the pool.
KyComponentBase* KyPositionalMarkerManagerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    static_cast<KyPositionalMarkerManagerComponent*>(created)->m_markerClip =
        static_cast<const KyPositionalMarkerManagerComponent*>(source)->m_markerClip;
    return created;
}

bool KyPositionalMarkerManagerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // The clip may be left out: SpawnMarker then makes an entity with a position but no graphic.
    KySerialize::FromXMLOptional(element, "markerclip", m_markerClip);
    return true;
}

void KyPositionalMarkerManagerComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    if (subscribe)
        entities->SubscribeToMsg(GetEntityHandle(), kMarkerMsgPostTick);
    else
        entities->UnSubscribeToMsg(GetEntityHandle(), kMarkerMsgPostTick);
}

void KyPositionalMarkerManagerComponent::PostInitialize()
{
    m_layerManager = KyGameServices::Get().m_layerManager;
    Subscribe(true);
    m_freeSlots.clear();
    m_freeSlots.reserve(kMaxMarkers);
    m_usedSlots.reserve(kMaxMarkers);
    // Slot numbers are stored as uint8_t, so kMaxMarkers must not go above 256. SpawnMarker takes
    // from the back, so the highest slot is used first.
    for (int32_t i = 0; i < kMaxMarkers; ++i)
        m_freeSlots.push_back(uint8_t(i));
}

// The markers are separate entities and wouldn't go with this one. They are destroyed directly
// rather than through m_clearAll, because no post tick can be counted on once the subscription is
// gone.
void KyPositionalMarkerManagerComponent::RemoveEntity()
{
    Subscribe(false);
    ClearAllMarkerEntities();
    KyComponentBase::RemoveEntity();
}

int32_t KyPositionalMarkerManagerComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMarkerMsgPostTick: return HandlePostTick() ? kMsgResultHandled : kMsgResultNotHandled;
    case kMarkerMsgRequest:
    {
        const auto* request = message.GetPointerArgument<KyRequestPositionalMarkersData>();
        return request != nullptr && HandleRequestMarkers(*request) ? kMsgResultHandled : kMsgResultNotHandled;
    }
    case kMarkerMsgClearAll:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Takes effect in the next post tick. Until then the markers are still reported by
        // kMarkerMsgGet, and one spawned in the meantime is destroyed along with the others.
        m_clearAll = true;
        return kMsgResultHandled;
    case kMarkerMsgClear:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
        if (handle.IsValid())
            m_pendingClears.push_back(handle);
        return kMsgResultHandled;
    }
    case kMarkerMsgGet:
        // Records are appended, so whatever the caller already has in the vector stays there. A
        // null pointer is accepted and answers nothing.
        if (auto* out = message.GetArgument<std::vector<KyPositionalMarkerInstanceData>*>())
            for (uint8_t slot : m_usedSlots)
                out->push_back(m_markers[slot]);
        return kMsgResultHandled;
    case kMarkerMsgGetRequested:
        if (auto* out = message.GetArgument<std::vector<KyPositionalMarkerInstanceData>*>())
            for (const RequestedMarker& requested : m_requested)
            {
                // These records describe requests, not entities, so the handle is left at its
                // default.
                KyPositionalMarkerInstanceData record;
                record.id = int32_t(requested.id);
                record.x = requested.x;
                record.y = requested.y;
                out->push_back(record);
            }
        return kMsgResultHandled;
    case kMarkerMsgSpawn:
    {
        // The request id is the argument; the handle to fill, when wanted, the result.
        const int32_t id = message.GetInt32Argument(-1);
        KyEntityHandle* out = message.GetResult<KyEntityHandle*>();
        // Ids are handed out from 0 without gaps, so one at or above the list size can't match.
        // *out is left untouched then, while a full pool writes an empty handle into it.
        if (id < 0 || size_t(id) >= m_requested.size())
            return kMsgResultHandled;
        for (const RequestedMarker& requested : m_requested)
            if (requested.id == uint32_t(id))
            {
                // The request stays in the list after the spawn, so asking again for the same id
                // makes another marker at the same place.
                const KyEntityHandle spawned = SpawnMarker(requested.x, requested.y, 0.0f, 0);
                if (out != nullptr)
                    *out = spawned;
                break;
            }
        return kMsgResultHandled;
    }
    default: return KyComponentBase::HandleMessage(message);
    }
}

// Replaces the whole list of requested positions; markers already spawned are not affected.
// Answers false, with nothing changed, on a copy that doesn't own the entity.
bool KyPositionalMarkerManagerComponent::HandleRequestMarkers(const KyRequestPositionalMarkersData& request)
{
    KyEntity* owner = GetEntity();
    if (!GetEntityHandle().IsValid() || !OwnedHere(owner))
        return false;
    const Math::KyVector3& origin = owner->GetWorldPosition();
    const float direction = request.leftward ? -1.0f : 1.0f;
    float x = origin.x + direction * request.firstOffset.Roll("KyPositionalMarkerManagerComponent");
    // The clear has to go out before the new positions. Otherwise replaying copies would add the
    // new entries behind the old ones and hold the same ids twice.
    const uint8_t clear = kEventClearRequested;
    if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
        channel->Send(*owner, uint8_t(GetSerial()), &clear, 1);
    m_requested.clear();
    uint32_t count = request.count;
    // Too large a count is cut down, not refused, and the request still succeeds.
    if (count > kMaxRequested)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPositionalMarkerManagerComponent::HandleRequestMarkers",
              "%u markers requested, %u chosen", count, kMaxRequested);
        count = kMaxRequested;
    }
    m_requested.reserve(count);
    for (uint32_t id = 0; id < count; ++id)
    {
        // The spacing is added before the first marker as well. With the owner at x 1000, facing
        // left, a first offset of 200 and spacings of 150, the markers stand at 650, 500 and 350.
        x += direction * request.spacing.Roll("KyPositionalMarkerManagerComponent");
        m_requested.push_back({id, x, KyGameCollisionUtil::CastVerticalRayFromTop(x)});
    }
    SendRequestedMarkers();
    return true;
}

// Sends finished positions, one event per marker, so the other copies need neither the random
// rolls nor the ray cast. Without a channel the local list still stands and nothing is sent.
void KyPositionalMarkerManagerComponent::SendRequestedMarkers()
{
    KyEntity* owner = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (!GetEntityHandle().IsValid() || !OwnedHere(owner) || channel == nullptr)
        return;
    for (const RequestedMarker& requested : m_requested)
    {
        // One byte of type and three 4-byte values make 13. ApplyNetEvent reads them in this order
        // and checks for this size, so the two must change together. The floats travel as their
        // raw bits and arrive exactly as rolled.
        uint8_t body[13];
        KyMemoryBufferOutputStream payload(body, sizeof(body));
        payload.WriteU8(kEventAddRequested);
        payload.WriteU32(requested.id);
        payload.WriteU32(std::bit_cast<uint32_t>(requested.x));
        payload.WriteU32(std::bit_cast<uint32_t>(requested.y));
        channel->Send(*owner, uint8_t(GetSerial()), body, payload.GetLength());
    }
}

bool KyPositionalMarkerManagerComponent::HandlePostTick()
{
    if (!GetEntityHandle().IsValid())
        return false;
    // Clearing everything comes first. A single clear noted for one of those markers then finds no
    // used slot and is simply dropped.
    if (m_clearAll)
    {
        ClearAllMarkerEntities();
        m_clearAll = false;
    }
    ClearPendingMarkers();
    if (!OwnedHere(GetEntity()))
        ApplyNetEvents();
    return true;
}

void KyPositionalMarkerManagerComponent::ClearPendingMarkers()
{
    for (const KyEntityHandle& pending : m_pendingClears)
    {
        if (!pending.IsValid())
            continue;
        // The loop leaves right after the erase, so the shifted indices are never used. A handle
        // noted twice finds nothing the second time, and its slot can't enter the free list twice.
        for (size_t i = m_usedSlots.size(); i-- > 0;)
        {
            const uint8_t slot = m_usedSlots[i];
            if (m_markers[slot].handle.GetIndex() != pending.GetIndex())
                continue;
            DestroyMarker(m_markers[slot].handle);
            m_usedSlots.erase(m_usedSlots.begin() + std::ptrdiff_t(i));
            m_freeSlots.push_back(slot);
            break;
        }
    }
    m_pendingClears.clear();
}

void KyPositionalMarkerManagerComponent::ApplyNetEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetEntity() == nullptr)
        return;
    // Replay takes at most a tick's share of events, whole frames at a time,
    // and answers the frame to continue after: what is left waits for the next
    // tick instead of being skipped.
    const uint32_t last = m_nextEventFrame > 0 ? m_nextEventFrame - 1 : 0;
    const uint32_t done = KyComponentNetEvents::Replay(
        *channel, GetEntityHandle(), uint8_t(GetSerial()), last,
        [](void* context, const uint8_t* data, size_t size) {
            static_cast<KyPositionalMarkerManagerComponent*>(context)->ApplyNetEvent(data, size);
        },
        this);
    m_nextEventFrame = done + 1;
}

void KyPositionalMarkerManagerComponent::ApplyNetEvent(const uint8_t* data, size_t size)
{
    KyMemoryInputStream stream(data, uint32_t(size));
    const uint8_t type = stream.ReadU8();
    if (size == 0)
        return;
    // Event types not listed here, and add events shorter than 13 bytes, are ignored and leave the
    // list as it is.
    if (type == kEventClearRequested)
        m_requested.clear();
    else if (type == kEventAddRequested && size >= 13)
    {
        RequestedMarker requested;
        requested.id = stream.ReadU32();
        requested.x = std::bit_cast<float>(stream.ReadU32());
        requested.y = std::bit_cast<float>(stream.ReadU32());
        m_requested.push_back(requested);
    }
}

KyEntityHandle KyPositionalMarkerManagerComponent::SpawnMarker(float x, float y, float z, int32_t depth)
{
    if (m_freeSlots.empty())
        return KyEntityHandle();
    // The slot is only looked at here and leaves the free list further down, once the entity
    // exists. A failed allocation therefore costs the pool nothing.
    const uint8_t slot = m_freeSlots.back();
    auto* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
        return KyEntityHandle();
    if (!m_markerClip.IsEmpty())
    {
        auto* graphic = new KyGraphicComponent();
        graphic->SetGraphicName(m_markerClip.CStr());
        graphic->SetProperty(KyHash::Compute("frame"), "1");
        graphic->SetProperty(KyHash::Compute("playback"), KyGraphicComponent::GetPlayModeName(KyGraphicComponent::kPlayLoop));
        entity->AddComponent(graphic);
    }
    KyPositionalMarkerInstanceData& marker = m_markers[slot];
    marker.x = x;
    marker.y = y;
    entity->SetPositionXYZ(Math::KyVector3(x, y, z));
    // The graphic and the position must be in place by now, so that the components start up with
    // both. The layer gets the entity only after that.
    entity->InitializeComponents();
    KyLevelUtils::AddToLayer(m_layerManager, kMarkerLayer, entity, depth);
    m_freeSlots.pop_back();
    m_usedSlots.push_back(slot);
    marker.handle = entity->GetHandle();
    return marker.handle;
}

// The free list is rebuilt from scratch instead of appending the used slots, so each slot is in it
// exactly once. The requested positions are kept, and markers can be spawned from them again.
void KyPositionalMarkerManagerComponent::ClearAllMarkerEntities()
{
    for (uint8_t slot : m_usedSlots)
        DestroyMarker(m_markers[slot].handle);
    m_usedSlots.clear();
    m_freeSlots.clear();
    for (int32_t i = 0; i < kMaxMarkers; ++i)
        m_freeSlots.push_back(uint8_t(i));
}
