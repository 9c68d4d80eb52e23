/*
 * Turns hazard templates into placed slots and keeps entities alive just for slots near the
 * camera. HandleMessage drives it: modifiers append templates, the level start runs PlaceHazards
 * to fill the slots from one random generator, and later ticks pass the camera rectangle to
 * Stream, which creates and destroys slot entities. m_placed gates that streaming. Clear zones,
 * keyed by id, hold back the slots inside them, and sounds shared between hazards are counted by
 * name hash. Configure has to come before the modifiers and the level start, since it supplies the
 * library and the seed.
 */
#include "game/level/KyHazardManagerComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHazardSoundMessage.h"
#include "game/level/KyHazardPlacement.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyReplicationRecords.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace
{
constexpr uint32_t kHazardMgrMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kHazardMgrMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kHazardMgrMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kHazardMgrMsgApplyModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kHazardMgrMsgGlobalSound = KyHash::Compute("Hazard.TriggerGlobalSound");
constexpr uint32_t kHazardMgrMsgPlaceClearZone = KyHash::Compute("Hazard.PlaceClearZone");
constexpr uint32_t kHazardMgrMsgRegister = KyHash::Compute("Hazard.RegisterHazard");
constexpr uint32_t kHazardMgrMsgIsZoneValid = KyHash::Compute("Hazard.IsClearZoneValid");
constexpr uint32_t kHazardMgrMsgSendStates = KyHash::Compute("SendLevelEntityStates");
constexpr uint32_t kHazardMgrMsgDestroy = KyHash::Compute("Destroy");
constexpr uint32_t kHazardMgrModifierType = KyHash::Compute("hazard");
// Nine ids, each with its own branch in HandleMessage. Subscribe walks this list in both
// directions, so an id added here is also unsubscribed on removal. The destroy id is absent
// because this component sends it and does not listen for it.
constexpr uint32_t kHazardMgrSubscriptions[] = {
    kHazardMgrMsgPostTick,       kHazardMgrMsgLevelStart, kHazardMgrMsgLevelEnd,
    kHazardMgrMsgApplyModifier,  kHazardMgrMsgGlobalSound, kHazardMgrMsgPlaceClearZone,
    kHazardMgrMsgRegister,       kHazardMgrMsgIsZoneValid, kHazardMgrMsgSendStates};
constexpr uint32_t kHazardMgrGeneratorStart = 1234567u;

// The buffers as placement and streaming use them: spawn at least 1/8 unit,
// despawn at least 1/8 beyond spawn, so a hazard never flickers at the edge.
float SpawnBuffer(const KyHazardTemplate& hazard) { return std::max(hazard.spawnBuffer, 0.125f); }
// The minimum builds on the clamped spawn buffer, not the raw one: a spawn buffer of 2 with a
// despawn buffer of 1 gives 2.125, and two zeros give 0.25.
float DespawnBuffer(const KyHazardTemplate& hazard)
{
    return std::max(hazard.despawnBuffer, SpawnBuffer(hazard) + 0.125f);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyHazardManagerComponent, KyComponentBase::GetStaticType())

KyHazardManagerComponent::KyHazardManagerComponent(int32_t priority) : KyComponentBase(priority)
{
    // A fixed start value makes placement repeatable even when Configure is not called.
    m_generator.Reseed(kHazardMgrGeneratorStart);
}

// Releases no entities or sounds; RemoveEntity does that and has to run before the object is
// deleted.
KyHazardManagerComponent::~KyHazardManagerComponent() = default;

KyComponentBase* KyHazardManagerComponent::Create() { return new (std::nothrow) KyHazardManagerComponent(); }

KyComponentBase* KyHazardManagerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Stores the pointers without owning them, so the library has to outlive the lookups by name.
// Reseeding restarts the random sequence that PlaceTemplate draws from. Templates and clear zones
// already present are kept.
void KyHazardManagerComponent::Configure(const KyHazardLibrary* library, KyGameCameraManager* cameras,
                                         KyGameUserManagerBase* users, float globalValue, uint32_t seed)
{
    m_library = library;
    m_cameras = cameras;
    m_users = users;
    m_globalValue = globalValue;
    m_seed = seed;
    m_generator.Reseed(seed);
    m_zoneCounter = 0;
    m_placed = false;
}

void KyHazardManagerComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (uint32_t id : kHazardMgrSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
}

void KyHazardManagerComponent::PostInitialize() { Subscribe(true); }

// The slot entities go first, while the slots still hold their handles. Shared sounds are stopped
// whatever their count, and the base class comes last.
void KyHazardManagerComponent::RemoveEntity()
{
    RemoveAllHazards();
    Subscribe(false);
    for (auto& entry : m_globalSounds)
        KyAudioUtils::StopSoundHandle(entry.second.handle);
    m_globalSounds.clear();
    KyComponentBase::RemoveEntity();
}

bool KyHazardManagerComponent::AddTemplate(const char* name)
{
    if (m_library == nullptr || name == nullptr)
        return false;
    const auto& templates = m_library->GetTemplates();
    auto it = templates.find(KyHash::Compute(name));
    if (it == templates.end())
        return false;
    AddTemplate(it->second);
    return true;
}

// Does not look for duplicates: adding a template twice gives two records with separate slots. A
// new record has no slots, so Stream finds nothing in it until the next placement. Growing the
// vector invalidates references to records, so this must not be called while Stream or
// PlaceTemplate holds one.
void KyHazardManagerComponent::AddTemplate(const KyHazardTemplate& hazard) { m_templates.push_back({hazard, {}}); }

// The context lives just for this call; its surfaces, marks and occupied rectangles are dropped
// once the slots are stored. Without a level range it has no columns, so the templates end up
// without slots, yet m_placed still becomes true.
void KyHazardManagerComponent::PlaceHazards()
{
    KyHazardPlacementContext context;
    context.Build(m_defaultSurfaceDepth, KyLevelUtils::GetLevelRange());
    PlaceHazards(context);
}

void KyHazardManagerComponent::PlaceHazards(KyHazardPlacementContext& context)
{
    // Template order matters twice: the templates draw from one generator in turn, and the space
    // one occupies is closed to those after it.
    for (uint32_t t = 0; t < m_templates.size(); ++t)
        PlaceTemplate(context, t);
    m_placed = true;
}

void KyHazardManagerComponent::PlaceTemplate(KyHazardPlacementContext& context, uint32_t index)
{
    KyHazardTemplateRecord& record = m_templates[index];
    // Has to precede the clear, because the slots hold the handles needed to reach the old
    // entities.
    for (KyHazardSlot& slot : record.slots)
        DestroySlotEntity(slot);
    record.slots.clear();
    const KyHazardTemplate& hazard = record.hazard;
    // With no items there is no valid index for slot.item. The template gets no slots and draws
    // nothing from the generator.
    if (hazard.items.empty())
        return;
    std::vector<KyHazardCandidate> candidates;
    // The whole candidate list is built before any rectangle is recorded below, so the space taken
    // here restricts later templates and not this one's own candidates.
    context.FindCandidates(hazard, m_generator, candidates);
    record.slots.reserve(candidates.size());
    for (const KyHazardCandidate& candidate : candidates)
    {
        KyHazardSlot slot;
        slot.x = candidate.x;
        slot.y = candidate.y;
        slot.angle = candidate.angle;
        slot.depth = candidate.depth;
        // Item draws follow all the placement draws of this template. An extra draw or another
        // order would shift every later result, and peers on different builds of it would no
        // longer agree on the slots.
        slot.item = m_generator.RandIndex(int32_t(hazard.items.size()));
        record.slots.push_back(slot);
        // The rectangle stands on the candidate, with y growing downwards: a hazard 4 wide and 2
        // high at (10, 3) takes x 8 to 12 and y 1 to 3.
        if (hazard.occupyWidth > 0.0f && hazard.occupyHeight > 0.0f)
            context.AddOccupied({candidate.x - hazard.occupyWidth * 0.5f, candidate.x + hazard.occupyWidth * 0.5f,
                                 candidate.y - hazard.occupyHeight, candidate.y});
    }
}

// The handle is reset even when no message goes out, so an entity that is already gone leaves the
// slot free to be filled again.
void KyHazardManagerComponent::DestroySlotEntity(KyHazardSlot& slot)
{
    if (slot.entity.Get() != nullptr)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage destroy(kHazardMgrMsgDestroy);
            entities->SendMsg(slot.entity, destroy);
        }
    slot.entity = KyEntityHandle();
}

void KyHazardManagerComponent::RemoveAllHazards()
{
    for (KyHazardTemplateRecord& record : m_templates)
        for (KyHazardSlot& slot : record.slots)
            DestroySlotEntity(slot);
}

// Zones waiting to expire count too, as their flag is not consulted. The margin widens a circle in
// all directions but a box just sideways. With a first size of 5 and a margin of 1, a point 6 to
// the side at the same height is still inside either shape.
bool KyHazardManagerComponent::IsInClearZone(float x, float y, float margin) const
{
    for (const auto& entry : m_clearZones)
    {
        const tHazardClearZone& zone = entry.second;
        if (zone.shape == tHazardClearZone::kShapeCircle)
        {
            const float reach = zone.size[0] + margin;
            const float dx = x - zone.position.x;
            const float dy = y - zone.position.y;
            // A reach of zero matches nothing, not even a point exactly on the centre.
            if (reach * reach > 0.0f && reach * reach >= dx * dx + dy * dy)
                return true;
        }
        else if (std::fabs(x - zone.position.x) <= zone.size[0] + margin &&
                 std::fabs(y - zone.position.y) <= zone.size[1])
            return true;
    }
    return false;
}

// Invalid zones go at once. Released zones go when the view has moved past them sideways; height
// plays no part. A valid zone still held under its own id stays, however far away it is.
void KyHazardManagerComponent::RetireExpiredZones(const Math::KyAABB& view)
{
    for (auto it = m_clearZones.begin(); it != m_clearZones.end();)
    {
        const tHazardClearZone& zone = it->second;
        bool erase = !zone.IsValid();
        if (!erase && zone.flag)
        {
            const bool circle = zone.shape == tHazardClearZone::kShapeCircle;
            const float growX = circle ? (zone.size[0] + 4.0f) * 0.5f : zone.size[0] + 2.0f;
            erase = zone.position.x < view.m_minX - growX || zone.position.x > view.m_maxX + growX;
        }
        // Erasing from the map hands back the next iterator, which keeps the walk going after a
        // removal.
        it = erase ? m_clearZones.erase(it) : std::next(it);
    }
}

// A null handle means nothing was created; Stream then leaves the slot empty and tries again on a
// later frame.
KyEntityHandle KyHazardManagerComponent::CreateSlotEntity(const KyHazardTemplateRecord& record,
                                                          const KyHazardSlot& slot)
{
    // A replaced creator is asked before any network check, so it is also called for networked
    // templates on peers that are not the host.
    if (m_create != nullptr)
        return m_create(record.hazard, slot, m_createUserData);
    const float position[2] = {slot.x, slot.y};
    const int32_t depth = slot.depth + record.hazard.zOffset;
    const char* name = record.hazard.items[size_t(slot.item)].CStr();
    KyEntity* entity = nullptr;
    // A hazard outside the network system is made by each peer for itself. A networked one is made
    // by the host alone; elsewhere the slot stays empty until a register message fills it.
    if (!record.hazard.networkSystem)
        entity = KyGameEntityUtils::CreateGenericEntityNonNetworked(position, depth, name, 0, false);
    else if (KyGameEntityUtils::IsHost())
    {
        entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, depth, name, 0, false,
                                                                              KyAnyValue());
        if (entity != nullptr)
            KyGameEntityUtils::ReplicateLocalEntity(entity, position, depth, name, 0);
    }
    return entity != nullptr ? entity->GetHandle() : KyEntityHandle();
}

void KyHazardManagerComponent::Stream(const Math::KyAABB& view)
{
    const float cx = (view.m_minX + view.m_maxX) * 0.5f;
    const float cy = (view.m_minY + view.m_maxY) * 0.5f;
    // A view centred within 0.001 units of the world origin is ignored altogether: no zone expires
    // and no entity changes.
    if (cx * cx + cy * cy <= 1e-6f)
        return;
    // Runs before the slots are examined, so a zone dropped here no longer holds back hazards in
    // this frame.
    RetireExpiredZones(view);
    const float reach = std::max(view.m_maxX - view.m_minX, view.m_maxY - view.m_minY) * 0.5f;
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    const bool wraps = range != nullptr && range->m_width > 0.0f;
    for (uint32_t t = 0; t < m_templates.size(); ++t)
    {
        KyHazardTemplateRecord& record = m_templates[t];
        const KyHazardTemplate& hazard = record.hazard;
        // An xStep of 8, a view of 20 by 10 and zero buffers give a spawn distance of 14.125 and a
        // despawn distance of 18.25. Between the two, and outside clear zones, a slot keeps the
        // state it has. Distance is measured sideways from the view's centre.
        const float spawn = hazard.xStep * 0.5f + reach + SpawnBuffer(hazard);
        const float despawn = hazard.xStep + reach + DespawnBuffer(hazard);
        const float margin = hazard.xStep * 0.5f;
        const bool zones = !m_clearZones.empty();
        for (uint32_t s = 0; s < record.slots.size(); ++s)
        {
            KyHazardSlot& slot = record.slots[s];
            const float x = wraps ? KyMathUtils::WrapRange(slot.x, range) : slot.x;
            const float d = std::fabs(x - cx);
            const bool hasEntity = !slot.entity.IsNull();
            if (hasEntity)
            {
                // This case also ends in the continue below, so a replacement comes on the next
                // frame at the earliest.
                if (slot.entity.Get() == nullptr)
                    slot.entity = KyEntityHandle();  // gone by other means: may come back
                else if (d >= despawn || (zones && IsInClearZone(x, slot.y, margin)))
                    DestroySlotEntity(slot);
                continue;
            }
            if (d > spawn || (zones && IsInClearZone(x, slot.y, margin)))
                continue;
            // record and slot are references into vectors, so creating an entity must not lead to
            // templates being added or placed again.
            slot.entity = CreateSlotEntity(record, slot);
            if (!slot.entity.IsNull())
                KyHazardMessage::ConfigureHazard(slot.entity, hazard.alignToSurface ? slot.angle : 0.0f, int32_t(t),
                                                 int32_t(s));
        }
    }
}

// A non-null zone adds or replaces the entry for id, and null releases it. Releasing an unknown id
// does nothing; an invalid zone is left for RetireExpiredZones to drop.
void KyHazardManagerComponent::PlaceClearZone(const tHazardClearZone* zone, int32_t id)
{
    if (zone != nullptr)
    {
        m_clearZones[id] = *zone;
        return;
    }
    auto it = m_clearZones.find(id);
    if (it == m_clearZones.end() || !it->second.IsValid())
        return;
    // Kept under a new id until it has left the view, so hazards do not pop up under the camera.
    tHazardClearZone expiring = it->second;
    expiring.flag = true;
    m_clearZones.erase(it);
    // The growing counter gives repeated releases of one id separate keys: starting from a counter
    // of 0, id 3 moves to 13 and the next time to 23, while 3 itself is free for a new zone.
    const int32_t newId = id + m_zoneCounter + 10;
    m_zoneCounter += 10;
    m_clearZones[newId] = expiring;
}

int32_t KyHazardManagerComponent::GetGlobalSoundCount(const char* name) const
{
    auto it = m_globalSounds.find(KyHash::Compute(name));
    return it != m_globalSounds.end() ? it->second.count : 0;
}

// Starts and stops of one name have to balance: three starts bring the count to 3 over a single
// playing sound, and the third stop ends it.
void KyHazardManagerComponent::TriggerGlobalSound(KyEntityMessage& message)
{
    const auto* info = message.GetArgument<const KyHazardMessage::tGlobalHazardSoundInfo*>();
    if (info == nullptr)
        return;
    const KyHash name(info->soundName.CStr());
    if (!name.IsValid())
        return;
    GlobalSound& sound = m_globalSounds[name.GetValue()];
    if (info->start)
    {
        // The empty handle, not the count, marks a sound as idle. If playing yields an empty
        // handle, the next start tries again and the count is set to 1, not raised.
        if (sound.handle.IsEmpty())
        {
            sound.handle = KyAudioUtils::PlaySoundByName(info->soundName.CStr());
            sound.count = 1;
        }
        else
            ++sound.count;
        if (KySoundPlayHandle* answer = message.GetResult<KySoundPlayHandle*>())
            *answer = sound.handle;
        return;
    }
    if (sound.handle.IsEmpty())
        return;
    if (--sound.count < 1)
    {
        KyAudioUtils::StopSoundHandle(sound.handle);
        // Clears the handle as well, so the next start plays the sound anew and a surplus stop
        // returns early.
        sound = GlobalSound();
    }
}

// Zones waiting to expire are sent too, with the flag telling them apart.
void KyHazardManagerComponent::SendClearZones(KyEntityMessage& message) const
{
    const KyGameUserBase* peer = message.GetArgument<const KyGameUserBase*>();
    for (const auto& entry : m_clearZones)
    {
        const tHazardClearZone& zone = entry.second;
        KyClearZone record;
        record.first = zone.position;
        record.second = Math::KyVector2(zone.size[0], zone.size[1]);
        record.value = zone.size[0];
        record.flag = zone.flag;
        record.zone = uint8_t(entry.first);
        KyGameEntityUtils::SendClearZone(zone.shape == tHazardClearZone::kShapeCircle ? 0 : 1, record, peer);
    }
}

// Several messages carry a second input in their result field: whether to apply the modifier,
// whether to skip the tick, the id of a clear zone, or the entity to register.
int32_t KyHazardManagerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kHazardMgrMsgApplyModifier)
    {
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        // Modifiers of other types are reported as not handled. A matching one counts as handled
        // even when the library has no template of that name.
        if (modifier == nullptr || modifier->statId != kHazardMgrModifierType)
            return kMsgResultNotHandled;
        if (message.GetResult<bool>())
            AddTemplate(modifier->amountText.CStr());
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgLevelStart)
    {
        PlaceHazards();
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgLevelEnd)
    {
        // Streaming is switched off first, since slots without entities would otherwise be filled
        // again, and the entities go before the templates that hold their handles. Clear zones and
        // shared sounds are left as they are.
        m_placed = false;
        RemoveAllHazards();
        m_templates.clear();
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgPostTick)
    {
        if (!message.GetResult<bool>() && m_placed)
            if (const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
                Stream(camera->GetViewRect());
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgPlaceClearZone)
    {
        PlaceClearZone(message.GetArgument<const tHazardClearZone*>(), int32_t(message.GetResult<uint32_t>()));
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgIsZoneValid)
    {
        // A released zone has moved to another id, so its old id is unknown here and the message
        // result stays untouched.
        auto it = m_clearZones.find(int32_t(message.GetArgument<uint32_t>()));
        if (it != m_clearZones.end())
            message.SetResult(it->second.IsValid());
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgRegister)
    {
        // The indices come from a peer's snapshot: both are checked before use.
        const auto* info = message.GetArgument<const KyHazardMessage::tConfigureInfo*>();
        if (info != nullptr && info->groupIndex >= 0 && size_t(info->groupIndex) < m_templates.size())
        {
            // A slot that already holds a handle keeps it, so a repeated registration changes
            // nothing.
            std::vector<KyHazardSlot>& slots = m_templates[size_t(info->groupIndex)].slots;
            if (info->variation >= 0 && size_t(info->variation) < slots.size() &&
                slots[size_t(info->variation)].entity.IsNull())
                slots[size_t(info->variation)].entity = message.GetResult<KyEntityHandle>();
        }
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgGlobalSound)
    {
        TriggerGlobalSound(message);
        return kMsgResultHandled;
    }
    if (id == kHazardMgrMsgSendStates)
    {
        SendClearZones(message);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
