/*
 * Attaches small clips to an entity and keeps them at fixed offsets from an anchor clip in its
 * graphic. Messages drive it: an add request puts a new clip into the next slot of its key's ring
 * and picks an offset towards the hit point, and each PostTick turns the stored offsets into world
 * positions through the anchor. Removal walks the same ring with a second cursor and can spawn a
 * particle effect where each item was. The map of rings is the shared state, and the two cursors
 * of a ring have to stay in step for removal to find the items.
 */
#include "game/actors/KyStickyItemContainerComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/IKyGameFlow.h"
#include "engine/anim/KyParticleUtil.h"

KY_DEFINE_TYPE_RECORD(KyStickyItemContainerComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kSticMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSticMsgAdd = KyHash::Compute("StickyItemMessage.Add");
constexpr uint32_t kSticMsgRemove = KyHash::Compute("StickyItemMessage.Remove");
constexpr uint32_t kSticMsgRemoveAll = KyHash::Compute("StickyItemMessage.RemoveAll");
// The one key that AddStickyItem refuses.
constexpr uint32_t kSticNoName = 0xFFFFFFFFu;
constexpr float kSticPi = 3.1415927f;

float SticUniform(float low, float high)
{
    if (low == high)
        return low;
    const float u = float(KyRandNonDetNumManager::GetInstance()->NextUInt32()) / 4294967296.0f;
    return low + (high - low) * u;
}

// The inverse of the engine's pixel-to-world factor: 0.02 units per pixel gives 50 pixels per
// unit. A factor of 0 or less falls back to 1 instead of dividing by it.
float SticPixelsPerUnit()
{
    const float pixelToWorld = KyEngine::GetPixelToWorld();
    return pixelToWorld > 0.0f ? 1.0f / pixelToWorld : 1.0f;
}
}  // namespace

KyStickyItemContainerComponent::~KyStickyItemContainerComponent() = default;

KyComponentBase* KyStickyItemContainerComponent::Create() { return new (std::nothrow) KyStickyItemContainerComponent(); }

// The subscription flag is not copied either, so the copy subscribes only through its own
// PostInitialize.
KyComponentBase* KyStickyItemContainerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyStickyItemContainerComponent*>(source);
        auto* to = static_cast<KyStickyItemContainerComponent*>(copy);
        to->m_placeClip = from->m_placeClip;
        to->m_placeMinRadius = from->m_placeMinRadius;
        to->m_placeMaxRadius = from->m_placeMaxRadius;
        to->m_placeAngleVariance = from->m_placeAngleVariance;
    }
    return copy;
}

// The three numbers are optional and keep their defaults when absent, but without the anchor's
// name FindAnchor always fails and no item would ever be positioned, so a missing "placeclip"
// fails the read.
bool KyStickyItemContainerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    const tinyxml2::XMLElement* place = element->FirstChildElement("placeclip");
    if (place == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "placeclip");
        return false;
    }
    if (!KySerialize::FromXML(place, m_placeClip))
        return false;
    const std::pair<const char*, float*> floats[] = {{"placeminradius", &m_placeMinRadius},
                                                     {"placemaxradius", &m_placeMaxRadius},
                                                     {"placeanglevariance", &m_placeAngleVariance}};
    for (const auto& value : floats)
        if (const tinyxml2::XMLElement* child = element->FirstChildElement(value.first))
            KySerialize::FromXML(child, *value.second);
    return true;
}

void KyStickyItemContainerComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, kSticMsgPostTick);
        // Set only when a manager took the subscription, so that RemoveEntity undoes just what was
        // done here.
        m_subscribed = true;
    }
}

void KyStickyItemContainerComponent::RemoveEntity()
{
    // The clips leave their parent before the map is cleared, since the slots hold this
    // component's only handles to them.
    for (auto& entry : m_rings)
        for (Slot& slot : entry.second.slots)
            slot.clip.RemoveFromParentAndRelease();
    m_rings.clear();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, kSticMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// Null for a key that was never added. The pointer survives additions under other keys, as
// std::map does not move its elements, but not RemoveEntity, which clears the map.
const KyStickyItemContainerComponent::Ring* KyStickyItemContainerComponent::FindRing(uint32_t key) const
{
    const auto found = m_rings.find(key);
    return found != m_rings.end() ? &found->second : nullptr;
}

// Looks the anchor up afresh on each call and keeps no reference between ticks. Callers must check
// the return value, since the reference can be unset or invalid on false.
bool KyStickyItemContainerComponent::FindAnchor(KyMovieClipRef& anchor) const
{
    if (m_placeClip.IsEmpty())
        return false;
    KyMovieClipRef graphic;
    if (!KyGameEntityUtils::GetEntityMovieClip(graphic, m_owner))
        return false;
    anchor = graphic.FindDescendantByExportName(m_placeClip.CStr());
    return anchor.IsValid();
}

void KyStickyItemContainerComponent::AddStickyItem(uint32_t key, const char* clipName, const Math::KyVector2& point,
                                                   uint32_t count)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (key == kSticNoName || clipName == nullptr || clipName[0] == '\0' || count == 0 || entity == nullptr)
        return;
    // The first request for a key fixes the size of its ring: after a first count of 3, a later
    // count of 5 still works with three slots. The check for a count of 0 above keeps the ring
    // from being empty, which the modulo below relies on.
    Ring& ring = m_rings[key];
    if (ring.slots.empty())
        ring.slots.resize(count);
    // Once the ring is full the slot is reused: with three slots, the fourth item replaces the
    // clip in slot 0.
    Slot& slot = ring.slots[ring.addCursor % ring.slots.size()];
    slot.clip.RemoveFromParentAndRelease();
    KyMovieClipHandle::NewMovieClip(slot.clip, clipName);
    KyMovieClipObject* clip = slot.clip.Get();
    // A clip that cannot be created leaves the slot empty and the cursor where it was, so the next
    // request tries the same slot again.
    if (clip == nullptr)
        return;
    clip->SetDepth(2);
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    entity->AddChild(clip, 0);
    // The entity's own position stands in for the anchor when none is found, so that the item
    // still gets a direction.
    const Math::KyVector3& own = entity->GetWorldPosition();
    Math::KyVector2 anchorPosition(own.x, own.y);
    KyMovieClipRef anchor;
    if (FindAnchor(anchor))
    {
        Math::KyVector3 world;
        anchor.GetWorldPosition(world);
        anchorPosition = Math::KyVector2(world.x, world.y);
    }
    float angle = Math::KyVector2(point.x - anchorPosition.x, point.y - anchorPosition.y).GetAngleDegrees();
    if (m_placeAngleVariance > 0.0f)
        angle += SticUniform(-m_placeAngleVariance, m_placeAngleVariance);
    // Set from the direction as seen in the world, before the mirroring below changes the angle.
    clip->SetRotation(angle + 90.0f);
    // The offset is later transformed by the anchor, and a graphic flipped in x would put it on
    // the wrong side. Mirroring beforehand cancels this: 30 degrees becomes 150, which turns the
    // sign of the cosine and keeps the sine.
    if (entity->GetScale().x < 0.0f)
        angle = 180.0f - angle;
    const float radius = SticUniform(m_placeMinRadius, m_placeMaxRadius);
    const float radians = angle * kSticPi / 180.0f;
    // With an angle of 150 degrees and a radius of 0.5 the offset is about (-0.433, 0.25). The
    // clip itself is not placed here; the next UpdatePositions does that.
    slot.offset = Math::KyVector2(std::cos(radians) * radius, std::sin(radians) * radius);
    ring.addCursor = (ring.addCursor + 1) % uint32_t(ring.slots.size());
}

// Removes up to count items and stops at the first empty slot: with two items in a ring of three,
// a count of 5 removes two and returns. A missing effect name, anchor or particle manager only
// drops the effect; the item still goes.
void KyStickyItemContainerComponent::RemoveStickyItems(uint32_t key, const char* particleName, uint32_t count)
{
    const auto found = m_rings.find(key);
    if (found == m_rings.end() || found->second.slots.empty())
        return;
    Ring& ring = found->second;
    KyMovieClipRef anchor;
    const bool hasAnchor = FindAnchor(anchor);
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyParticleManager* particles = game != nullptr ? game->GetParticleManager() : nullptr;
    const KyEntity* entity = GetEntity();
    for (uint32_t i = 0; i < count; ++i)
    {
        Slot& slot = ring.slots[ring.removeCursor];
        if (slot.clip.Get() == nullptr)
            return;
        slot.clip.RemoveFromParentAndRelease();
        ring.removeCursor = (ring.removeCursor + 1) % uint32_t(ring.slots.size());
        if (particleName == nullptr || particleName[0] == '\0' || !hasAnchor || particles == nullptr)
            continue;
        const float ppu = SticPixelsPerUnit();
        Math::KyVector3 where(slot.offset.x * ppu, slot.offset.y * ppu, 0.0f);
        anchor.LocalToWorld(where, true);
        // Through the particle code's current manager, which is the game's.
        KyParticleUtil::SpawnEffect(particleName, where.x, where.y, entity != nullptr ? entity->GetDepth() : 0,
                                    "KyStickyItemContainerComponent::RemoveStickyItems");
    }
}

// Empties the slots but keeps the ring and its size. Both cursors return to 0 together: if the add
// cursor stayed at 2 and the remove cursor at 0, the next item would go to slot 2 while removal
// stopped at the empty slot 0.
void KyStickyItemContainerComponent::RemoveAll(uint32_t key)
{
    const auto found = m_rings.find(key);
    if (found == m_rings.end())
        return;
    for (Slot& slot : found->second.slots)
        slot.clip.RemoveFromParentAndRelease();
    found->second.addCursor = 0;
    found->second.removeCursor = 0;
}

// Without an anchor the items stay where they were last put.
void KyStickyItemContainerComponent::UpdatePositions()
{
    KyMovieClipRef anchor;
    if (m_rings.empty() || !FindAnchor(anchor))
        return;
    const float ppu = SticPixelsPerUnit();
    for (auto& entry : m_rings)
        for (Slot& slot : entry.second.slots)
        {
            KyMovieClipObject* clip = slot.clip.Get();
            if (clip == nullptr)
                continue;
            // Offsets are kept in world units while the anchor's local space is in pixels: at 50
            // pixels per unit, 0.5 becomes 25.
            Math::KyVector3 where(slot.offset.x * ppu, slot.offset.y * ppu, 0.0f);
            anchor.LocalToWorld(where, false);
            clip->SetPositionXYZ(where);
            clip->SyncClipTransform(1.0f);
        }
}

int32_t KyStickyItemContainerComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSticMsgPostTick:
        // A true result marks a tick to be skipped; the message still counts as handled.
        if (!message.GetResult<bool>())
            UpdatePositions();
        return kMsgResultHandled;
    case kSticMsgAdd:
        // A negative slot count becomes 0, which AddStickyItem ignores. Cast directly, -1 would
        // ask for 4294967295 slots.
        if (const auto* info = KyStickyItemMessage::GetAddInfo(message))
            AddStickyItem(message.GetArgument<unsigned int>(), info->clipName.CStr(), info->point,
                          uint32_t(std::max(info->slotCount, 0)));
        return kMsgResultHandled;
    case kSticMsgRemove:
        if (const auto* info = KyStickyItemMessage::GetRemoveInfo(message))
            RemoveStickyItems(message.GetArgument<unsigned int>(), info->effectName.CStr(),
                              uint32_t(std::max(info->count, 0)));
        return kMsgResultHandled;
    case kSticMsgRemoveAll:
        RemoveAll(message.GetArgument<unsigned int>());
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

KY_DEFINE_HANDLED_MESSAGES(KyStickyItemContainerComponent, kSticMsgPostTick, kSticMsgAdd, kSticMsgRemove, kSticMsgRemoveAll)
