/*
 * Shows pop-up numbers from a fixed pool of slots, driven by three messages. PostInitialize
 * subscribes and fills the free list. A spawn message takes a slot from that list, gives it a clip
 * and hands back an id, and an update message finds the slot again through that id. The post-tick
 * message moves the shown clips and returns finished slots to the free list. Once PostInitialize
 * has run, m_free and m_active divide the slot indices between them, so an index has to leave one
 * list when it enters the other.
 */
#include "game/level/KyDamageNumberManagerComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyLevelUtils.h"

namespace
{
constexpr uint32_t kDnmMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kDnmMsgSpawn = KyHash::Compute("SpawnDamageNumber");
constexpr uint32_t kDnmMsgUpdate = KyHash::Compute("UpdateDamageNumber");
// The game's layer above the default one ("layerabovedefault").
constexpr int32_t kDnmLayer = 2;

// The followed entity while it lives; a number whose entity went stays where it was.
KyEntity* DnmResolveTarget(const KyEntityHandle& handle)
{
    return handle.IsValid() ? handle.Get() : nullptr;
}

// Reports no result: callers learn of a failure by testing handle.Get() for null afterwards.
void DnmMakeClip(KyMovieClipHandle& handle, bool critical)
{
    KyMovieClipHandle::NewMovieClip(handle, critical ? KyDamageNumberManagerComponent::kCriticalClipName
                                                     : KyDamageNumberManagerComponent::kClipName);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyDamageNumberManagerComponent, KyComponentBase::GetStaticType())

KyDamageNumberManagerComponent::KyDamageNumberManagerComponent(int32_t priority) : KyComponentBase(priority)
{
    // The numbers are moved from the "PostTick" message, not from the component's own tick.
    SetTickEnabled(false);
}

KyDamageNumberManagerComponent::~KyDamageNumberManagerComponent()
{
    for (Slot& slot : m_slots)
        slot.clip.RemoveFromParentAndRelease();
}

KyComponentBase* KyDamageNumberManagerComponent::Create()
{
    return new (std::nothrow) KyDamageNumberManagerComponent();
}

// No slot, list or layer manager is copied here; the copy sets up its own in PostInitialize.
KyComponentBase* KyDamageNumberManagerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

uint32_t KyDamageNumberManagerComponent::ShownValue(float damage)
{
    // The clamp has to come before the cast: -5 cast straight to unsigned would show as
    // 4294967291.
    return uint32_t(std::max(0, KyDamageNumberMessageDefs::GetShownValue(damage)));
}

void KyDamageNumberManagerComponent::PostInitialize()
{
    // A layer manager given earlier through SetLayerManager is kept.
    if (m_layers == nullptr)
        m_layers = KyGameServices::Get().m_layerManager;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && GetEntityHandle().IsValid())
    {
        entities->SubscribeToMsg(GetEntityHandle(), kDnmMsgSpawn);
        entities->SubscribeToMsg(GetEntityHandle(), kDnmMsgUpdate);
        entities->SubscribeToMsg(GetEntityHandle(), kDnmMsgPostTick);
    }
    // Rebuilds both lists from nothing. SpawnNumber takes from the back, so the first number uses
    // slot 127, the next one 126.
    m_active.clear();
    m_free.clear();
    m_active.reserve(kSlotCount);
    m_free.reserve(kSlotCount);
    for (int32_t i = 0; i < kSlotCount; ++i)
        m_free.push_back(uint8_t(i));
}

// Empties a slot but leaves its id and the two index lists alone; the callers look after the
// lists. The old id has to stay, because SpawnNumber derives the slot's next generation from it.
void KyDamageNumberManagerComponent::FreeSlotClip(Slot& slot)
{
    KyMovieClipObject* node = slot.clip.Get();
    // The clip must leave the layer while the handle still holds it, so this comes before the
    // release.
    if (node != nullptr && m_layers != nullptr && node->GetParent() != nullptr)
        KyLevelUtils::RemoveFromLayer(m_layers, kDnmLayer, node);
    slot.clip.RemoveFromParentAndRelease();
    slot.target = KyEntityHandle();
    slot.offsetX = 0.0f;
    slot.offsetY = 0.0f;
}

void KyDamageNumberManagerComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->UnSubscribeToMsg(GetEntityHandle(), kDnmMsgSpawn);
        entities->UnSubscribeToMsg(GetEntityHandle(), kDnmMsgUpdate);
        entities->UnSubscribeToMsg(GetEntityHandle(), kDnmMsgPostTick);
    }
    // Only active slots are visited, as slots on the free list have already given up their clips.
    for (uint8_t index : m_active)
    {
        FreeSlotClip(m_slots[index]);
        m_slots[index].critical = false;
    }
    KyComponentBase::RemoveEntity();
}

void KyDamageNumberManagerComponent::SetDigits(KyMovieClipObject* clip, uint32_t value)
{
    if (clip == nullptr)
        return;
    // The digit count doubles as the frame number of the "digits" clip. For 507 that is frame 3,
    // with ones on 7, tens on 0 and hundreds on 5.
    const uint16_t places = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
    KyMovieClipRef digits = clip->GetChildByName("digits");
    digits.GotoFrame(places, false);
    // Frame 0 is the digit clip's last frame, which shows 0.
    digits.GetChild("ones").GotoFrame(uint16_t(value % 10), false);
    digits.GetChild("tens").GotoFrame(uint16_t(value / 10 % 10), false);
    digits.GetChild("hundreds").GotoFrame(uint16_t(value / 100 % 10), false);
    digits.GetChild("thousands").GotoFrame(uint16_t(value / 1000 % 10), false);
}

uint16_t KyDamageNumberManagerComponent::SpawnNumber(uint32_t value, const Math::KyVector3& position, int32_t depth,
                                                     bool critical, const KyEntityHandle& target,
                                                     const KyColorTransform& colour)
{
    if (m_free.empty())
        return 0;
    // The index is only read here and popped near the end, so the early return for a missing clip
    // leaves the slot free.
    const uint8_t index = m_free.back();
    Slot& slot = m_slots[index];
    if (slot.clip.Get() == nullptr)
        DnmMakeClip(slot.clip, critical);
    KyMovieClipObject* clip = slot.clip.Get();
    if (clip == nullptr)
        return 0;
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    clip->SetPositionXYZ(position);
    clip->GotoAndPlay(1);
    clip->SetColorTransform(colour);
    SetDigits(clip, value);
    // Adds one to the generation in the high byte and puts the index in the low byte. Slot 127
    // first gives 0x017F, then 0x027F, so an id from the first use no longer matches during the
    // second.
    slot.id = uint16_t(((slot.id + 256) & 0xFF00) | index);
    slot.target = target;
    slot.offsetX = 0.0f;
    slot.offsetY = 0.0f;
    slot.critical = critical;
    // Remembers where the number stands relative to its entity. Spawned at x 10 over an entity at
    // x 8, it keeps an offset of 2 and is drawn at x 11 once the entity reaches x 9. Without a
    // live entity the offsets stay 0 and go unused.
    if (KyEntity* entity = DnmResolveTarget(target))
    {
        const Math::KyVector3& at = entity->GetWorldPosition();
        slot.offsetX = position.x - at.x;
        slot.offsetY = position.y - at.y;
    }
    if (m_layers != nullptr)
        KyLevelUtils::AddToLayer(m_layers, kDnmLayer, clip, depth);
    m_free.pop_back();
    m_active.push_back(index);
    // Keeps the active list in slot order, whatever the order of spawning.
    std::sort(m_active.begin(), m_active.end());
    return slot.id;
}

bool KyDamageNumberManagerComponent::UpdateNumber(uint16_t id, float damage, bool critical)
{
    const uint32_t index = id & 0xFFu;
    if (index >= uint32_t(kSlotCount))
        return false;
    const uint32_t value = ShownValue(damage);
    Slot& slot = m_slots[index];
    // An unused slot 0 also holds id 0, so comparing ids is not enough and 0 has to be refused by
    // itself.
    if (slot.id != id || id == 0)
        return false;
    // A number can turn critical but not back: a later non-critical hit changes the digits and
    // keeps the critical clip.
    if (critical && !slot.critical)
    {
        if (KyMovieClipObject* old = slot.clip.Get())
        {
            // Position, colour, frame and depth are copied out first, because the old clip is
            // released before its replacement is made.
            const Math::KyVector3 at = old->GetWorldPosition();
            const KyColorTransform colour = old->GetColorTransform();
            const uint16_t frame = old->GetCurrentFrame();
            const int32_t depth = old->GetDepth();
            if (m_layers != nullptr && old->GetParent() != nullptr)
                KyLevelUtils::RemoveFromLayer(m_layers, kDnmLayer, old);
            slot.clip.RemoveFromParentAndRelease();
            DnmMakeClip(slot.clip, true);
            if (KyMovieClipObject* clip = slot.clip.Get())
            {
                clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
                clip->SetPositionXYZ(at);
                clip->SetColorTransform(colour);
                // Resumes at the old clip's frame, so the upgrade does not restart the animation
                // or prolong the number by a full run.
                clip->GotoAndPlay(frame);
                if (m_layers != nullptr)
                    KyLevelUtils::AddToLayer(m_layers, kDnmLayer, clip, depth);
                slot.critical = true;
            }
        }
    }
    // Fetched again because the clip may just have been replaced. It is null for a number that has
    // finished, since a freed slot keeps its id; this is what rejects such an id until the slot is
    // reused.
    KyMovieClipObject* clip = slot.clip.Get();
    if (clip == nullptr)
        return false;
    SetDigits(clip, value);
    return true;
}

void KyDamageNumberManagerComponent::UpdateNumbers()
{
    // Runs backwards so that erasing entry i shifts only entries already visited.
    for (size_t i = m_active.size(); i-- > 0;)
    {
        const uint8_t index = m_active[i];
        Slot& slot = m_slots[index];
        KyMovieClipObject* clip = slot.clip.Get();
        if (clip == nullptr)
            continue;
        if (clip->GetCurrentFrame() >= clip->GetFrameCount())
        {
            FreeSlotClip(slot);
            m_active.erase(m_active.begin() + std::ptrdiff_t(i));
            m_free.push_back(index);
            continue;
        }
        if (KyEntity* entity = DnmResolveTarget(slot.target))
        {
            const Math::KyVector3& at = entity->GetWorldPosition();
            // Height comes straight from the entity; only x and y carry an offset.
            clip->SetPositionXYZ(Math::KyVector3(at.x + slot.offsetX, at.y + slot.offsetY, at.z));
        }
    }
}

int32_t KyDamageNumberManagerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kDnmMsgPostTick)
    {
        UpdateNumbers();
        return kMsgResultHandled;
    }
    if (id == kDnmMsgSpawn)
    {
        const uint16_t spawned =
            SpawnNumber(ShownValue(KyDamageNumberMessageDefs::GetAmount(message)),
                        KyDamageNumberMessageDefs::GetPosition(message), KyDamageNumberMessageDefs::GetDepth(message),
                        KyDamageNumberMessageDefs::GetCritical(message), KyDamageNumberMessageDefs::GetOwner(message),
                        KyDamageNumberMessageDefs::GetColor(message));
        // The id travels back in the message itself. The result is "handled" even when nothing was
        // spawned, so a sender has to check for id 0.
        KyDamageNumberMessageDefs::SetSpawnedId(spawned, message);
        return kMsgResultHandled;
    }
    if (id == kDnmMsgUpdate)
        return UpdateNumber(KyDamageNumberMessageDefs::GetId(message), KyDamageNumberMessageDefs::GetAmount(message),
                            KyDamageNumberMessageDefs::GetCritical(message))
                   ? kMsgResultHandled
                   : kMsgResultNoMatch;
    return KyComponentBase::HandleMessage(message);
}
