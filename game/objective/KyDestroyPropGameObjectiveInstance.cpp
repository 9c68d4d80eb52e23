/*
 * Runs an objective in which props must be destroyed, either props already in the level or props
 * that the host has spawned in batches. Tick drives it: it sets the props up once, sorts them into
 * alive, destroyed and missing, tops up the spawned ones, decides success or failure and refreshes
 * the compass. Damage done on one machine travels as a health event that the others queue and
 * apply once their playback frame reaches it, while snapshots carry the counters, the time and the
 * prop list. The prop lists, queue and pickup counter are shared under m_propLock, which is taken
 * again inside calls that already hold it and so has to be re-entrant. Success, failure and
 * cancelling all end in ReleaseProps, which empties the prop lists.
 */
#include "game/objective/KyDestroyPropGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyCameraMessages.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
constexpr uint32_t kPropMsgHealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t kPropMsgDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kPropMsgSpawned = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kPropMsgReminder = KyHash::Compute("ShowDestroyPropReminder");
constexpr uint32_t kPropMsgOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kPropMsgRefreshHealth = KyHash::Compute("RefreshHealth");
constexpr uint32_t kPropMsgRemove = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint8_t kPropSendReliableOncePerMachine = 3;
// How long after its own last hit a machine ignores the prop health values of incoming snapshots;
// FromSnapshot passes it through ClampToPlaybackDelay first.
constexpr float kPropHealthGrace = 1.5f;
constexpr const char* kPropConstructor = "KyDestroyPropGameObjectiveInstance::KyDestroyPropGameObjectiveInstance";

// Plain function for the session's handler table, which stores an untyped object pointer. The cast
// holds because RegisterHandler registers it with this class's own pointer.
bool PropDispatchHealthEvent(void* object, const uint8_t* message, uint32_t size, const KyNetPeerId*)
{
    return static_cast<KyDestroyPropGameObjectiveInstance*>(object)->OnPropHealthEventMessage(message, size);
}

// True when this machine has authority over the entity or has asked for it. A handle that no
// longer resolves counts as not controlled.
bool PropIsLocallyControlled(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.Get();
    return entity != nullptr && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                 entity->GetAuthorityState() == kEntityAuthorityRequested);
}

// Null both when the handle no longer resolves and when the entity has no health component, so
// callers need a single check.
KyHealthComponent* PropHealth(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    return entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr;
}

// The float's bit pattern, copied with memcpy because reading it through a cast pointer would
// break the aliasing rules. 1.0 gives 0x3F800000.
uint32_t PropFloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}  // namespace

KyDestroyPropGameObjectiveInstance::KyDestroyPropGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                       float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    (void)timePercent;  // this kind keeps its own time limit
    m_live.reserve(10);
    m_pending.reserve(10);
    // The receiver is a separate entity that takes messages for this object, such as the answers
    // to spawn requests. The reference added here is given back in the destructor.
    m_receiver = new KyEntityMessageReceiver<KyDestroyPropGameObjectiveInstance>(this);
    m_receiver->AddRef();
    m_sessions = KyGameServices::Get().m_sessionManager;
    const auto& params = objectiveTemplate.GetParams();
    const auto* destroy = dynamic_cast<const KyDestroyPropGameObjectiveTemplate*>(&objectiveTemplate);
    // A template of another kind ends the constructor early: no settings are copied and no removal
    // listener is added, which is why the destructor tests m_removalListener.
    if (destroy == nullptr)
        return;
    m_propId = destroy->propId;
    m_singularLabel = destroy->singularLabel;
    m_pluralLabel = destroy->pluralLabel;
    m_postDestroyPickup = destroy->postDestroyPickup;
    m_pickupOffsetX = destroy->postDestroyPickupOffsetX;
    m_pickupOffsetY = destroy->postDestroyPickupOffsetY;
    m_initialDamageReminder = destroy->initialDamageReminder;
    m_time = destroy->time;
    m_highPoiPercent = params.highPoiPercent;
    m_max = destroy->max;
    m_resetTimeOnDestroy = destroy->resetTimeOnDestroy;
    m_borderAdjustment = params.enableHorizontalBorderAdjustment;
    m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
    m_compassWaitForLanding = destroy->compassWaitForLanding;
    m_hudStyle = params.hudStyle;
    m_createProps = destroy->createProps;
    m_concurrent = uint32_t(destroy->concurrent);
    m_distribution = destroy->distribution;
    m_minDistance = destroy->minDist;
    m_maxDistance = destroy->maxDist;
    m_compassMode = destroy->compassMode;
    SetCompassMode(1, params.reminderMode);
    // The removal listener is how a collected pickup is noticed, see OnEntityRemoved. The flag
    // records that it was really added, since the entity manager may not exist.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->AddRemovalListener<&KyDestroyPropGameObjectiveInstance::OnEntityRemoved>(this);
        m_removalListener = true;
    }
    if (m_createProps.IsEmpty() && m_max != 0)
        KyLog(kLogError, g_logChannelDefault, kPropConstructor,
              "When destroy prop objective is set up to use existing props, max count needs to be 0");
}

KyDestroyPropGameObjectiveInstance::~KyDestroyPropGameObjectiveInstance()
{
    // The type, object and function have to be the same three that RegisterHandler passed,
    // otherwise the session would keep a handler that points at a destroyed object.
    if (m_handlerRegistered != 0 && m_sessions != nullptr)
        m_sessions->RemoveMessageHandler(kPropHealthEventType, this, &PropDispatchHealthEvent);
    // The owner is cleared before anything else, because the receiver may live on through other
    // references and must not lead back to this object. Release comes last, as the receiver may be
    // gone after it.
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_removalListener)
        entities->RemoveRemovalListener<&KyDestroyPropGameObjectiveInstance::OnEntityRemoved>(this);
}

KyEntityHandle KyDestroyPropGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

void KyDestroyPropGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    m_remainingTime = m_time;
    m_destroyedPosition[0] = m_destroyedPosition[1] = 0.0f;
    m_destroyedPositionRecorded = 0;
    m_createdCount = 0;
    m_damageSeen = 0;
    m_timed = m_time > 0.0f ? 1 : 0;
    KyScopedLock lock(m_propLock);
    // Starts far beyond the 1.5 grace, so the health values of the first snapshot are taken;
    // starting at 0 would look as if this machine had just damaged a prop.
    m_timeSincePropDamage = 64.0f;
    UpdateBackpackProgress();
}

// Does nothing when already registered or while the session has no dispatcher. It is called after
// the prop lists are set up, since an incoming event names its prop by position in m_existing.
void KyDestroyPropGameObjectiveInstance::RegisterHandler()
{
    if (m_handlerRegistered == 0 && m_sessions != nullptr && m_sessions->GetDispatcher() != nullptr)
    {
        m_sessions->AddMessageHandler(kPropHealthEventType, this, &PropDispatchHealthEvent);
        m_handlerRegistered = 1;
    }
}

void KyDestroyPropGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    KyScopedLock lock(m_propLock);
    // Set by CreateProps when it sent at least one spawn request. It keeps the tick that asks for
    // props from succeeding, because m_live can still be empty then.
    bool requested = false;
    if (m_setUp == 0)
    {
        // Existing props are looked for again on each tick until some are found. Until then the
        // method returns here, so neither the timer nor the success check runs.
        if (!IsCreatedMode())
        {
            if (!SetUpExistingProps())
            {
                // A level without such props would keep the objective forever.
                if (++m_setUpAttempts >= kMaxSetUpAttempts && IsHost() && m_result == kResultActive)
                {
                    KyLog(kLogWarning, g_logChannelDefault, "KyDestroyPropGameObjectiveInstance::Tick",
                          "no prop with id %s found, objective cancelled", m_propId.CStr());
                    Cancel();
                }
                return;
            }
        }
        else
        {
            // At the first set-up a false result cancels the objective. The later call below
            // ignores the result, because there false can simply mean that no slot is free.
            if (!CreateProps(requested))
            {
                Cancel();
                return;
            }
            RegisterHandler();
            m_setUp = 1;
        }
    }
    // Has to come before the top-up and the success check: it removes dead props from m_live and
    // books collected pickups, and both decisions rest on those values.
    UpdateProps();
    UpdateBackpackProgress();
    // Tops up while fewer than m_concurrent props live and fewer than m_max were created. With max
    // 10 and concurrent 3, one destroyed prop leaves 2 live and 3 created, so a replacement is
    // requested.
    if (!requested && m_result == kResultActive && IsCreatedMode() && m_createdCount < m_max && m_live.size() < m_concurrent)
        CreateProps(requested);
    // Only a running objective can succeed: one that failed or was cancelled stays so.
    if (!requested && m_live.empty() && m_droppedPickups.empty() && m_result == kResultActive && IsHost())
        Succeed();
    UpdateCompass();
    UpdateFullScreenCompass();
    // Events are stamped with network frames, so they can be applied only where a replication
    // manager provides a playback frame to compare with.
    if (KyGameEntityUtils::GetReplicationManager() != nullptr)
        ApplyPendingPropDamage(KyGameEntityUtils::GetPlaybackFrame());
    // The time is counted on every machine, but only the host turns its end into a failure.
    if (CountDown(m_remainingTime, dt))
    {
        if (IsHost())
            Fail();
    }
    m_timeSincePropDamage += dt;
}

// Finds the level's props by id and builds m_existing from them. False, with the counters at 0,
// when there are none yet, so that Tick can try again.
bool KyDestroyPropGameObjectiveInstance::SetUpExistingProps()
{
    m_live.clear();
    KyPropMessage::FindPropsByPropId(m_propId.CStr(), m_live);
    if (m_live.empty())
    {
        m_existingTotal = 0;
        m_destroyedCount = 0;
        m_missingCount = 0;
        return false;
    }
    m_existingTotal = int32_t(m_live.size());
    KyUpdateCompassMessage::ShowFullScreenCompass();
    m_existing.clear();
    // The order of m_existing is part of the network protocol: health events and snapshots refer
    // to a prop by its position here, so entries are not removed or reordered while the objective
    // runs.
    for (const KyEntityHandle& handle : m_live)
    {
        m_existing.push_back({handle, 0, 0});
        if (KyEntity* prop = handle.Get())
            MergePropBox(prop);
    }
    ResetBeginValues();
    RegisterHandler();
    m_setUp = 1;
    return true;
}

// Asks for as many props as there are free slots and sets requested when a request went out. Other
// machines than the host answer true without asking; they learn of the props through snapshots.
// False means that the level or camera is missing, no slot is free or no place was found at all.
bool KyDestroyPropGameObjectiveInstance::CreateProps(bool& requested)
{
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (KyEntityMgr::PeekInstance() == nullptr || KyLevelUtils::GetLevelRange() == nullptr ||
        !KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return false;
    if (!IsHost())
        return true;
    // Requests not answered yet count as alive, so a prop is never asked for twice.
    const int64_t live = int64_t(m_createdCount) + m_pendingRequests - m_missingCount - m_destroyedCount;
    const int64_t batch = m_max < m_concurrent ? int64_t(m_concurrent)
                                               : std::min<int64_t>(m_concurrent, int64_t(m_max) - m_createdCount);
    // Cuts the batch to the free slots. With max 10, concurrent 3, 3 created and 1 destroyed, live
    // is 2 and batch is min(3, 7) = 3; 2 + 3 exceeds 3, so count is 1.
    const int64_t count = live + batch > int64_t(m_concurrent) ? int64_t(m_concurrent) - live : batch;
    if (count <= 0)
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        // Props use the interest points in order, and requests under way count as well, so two
        // props do not get the same point. With 3 created and 1 pending the next one takes point
        // 4.
        const size_t k = size_t(m_createdCount) + size_t(m_pendingRequests);
        if (k >= m_interestPoints.size())
            continue;
        // The spawn is deferred: the prop is reported later to the receiver, and HandleMessage
        // then moves it from m_pendingRequests to m_createdCount.
        KyRequestSpawnEntityDeferredMessageDefs::Send(
            m_createProps.CStr(), Math::KyVector3(m_interestPoints[k].x, m_interestPoints[k].y, 0.0f), 0,
            m_receiver->GetHandle(), true, true, KyAnyValue());
        ++m_pendingRequests;
        requested = true;
    }
    // With no place to put a single prop there is nothing to destroy: the
    // objective is cancelled rather than won at once.
    if (!requested && m_createdCount == 0 && m_pendingRequests == 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyDestroyPropGameObjectiveInstance::CreateProps",
              "no place found for prop %s, objective cancelled", m_createProps.CStr());
        return false;
    }
    return true;
}

// One box is shared by all props of the objective and grows to cover the bounds of each;
// IsTargetOnScreen places it at every live prop.
void KyDestroyPropGameObjectiveInstance::MergePropBox(KyEntity* prop) { KyDefendObjectiveKinds::MergeGraphicBounds(prop, m_propBox); }

// Sorts m_live into props still alive, props destroyed since the last pass and handles that no
// longer resolve, then updates the counters. It also sends the first damage reminder and notes
// which props have landed.
void KyDestroyPropGameObjectiveInstance::UpdateProps()
{
    KyScopedLock lock(m_propLock);
    std::vector<KyEntity*> destroyed;
    uint32_t missing = 0;
    std::vector<KyEntityHandle> kept;
    kept.reserve(m_live.size());
    for (const KyEntityHandle& handle : m_live)
    {
        KyEntity* prop = handle.Get();
        if (prop == nullptr)
        {
            // An entity that vanished without being seen dead counts as missing. It still adds to
            // the progress, but drops no pickup and does not restart the time.
            ++missing;
            continue;
        }
        if (KyHealthUtils::IsAlive(handle))
            kept.push_back(handle);
        else
            destroyed.push_back(prop);
    }
    m_live.swap(kept);
    uint32_t pickups = 0;
    if (!destroyed.empty())
    {
        // Only the last destroyed prop of this pass is remembered. Succeed uses the place, 1.5
        // less in y than the prop, as the end position.
        const KyEntity* last = destroyed.back();
        m_destroyedPosition[0] = last->GetPosition().x;
        m_destroyedPosition[1] = last->GetPosition().y - 1.5f;
        m_destroyedPositionRecorded = 1;
        // Only the host drops pickups. On other machines the prop counts as destroyed at once,
        // until the next snapshot brings the host's count.
        if (!m_postDestroyPickup.IsEmpty() && IsHost())
            for (const KyEntity* prop : destroyed)
            {
                // A full array drops nothing: the prop then counts at once.
                if (m_droppedPickups.size() >= kMaxDroppedPickups)
                    break;
                const float at[2] = {prop->GetPosition().x + m_pickupOffsetX, prop->GetPosition().y + m_pickupOffsetY};
                if (KyEntity* pickup = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(
                        at, prop->GetDepth(), m_postDestroyPickup.CStr(), 0, true, true, KyAnyValue()))
                {
                    m_droppedPickups.push_back(pickup->GetHandle());
                    ++pickups;
                }
            }
    }
    // A prop that left a pickup is counted when the pickup goes, not now. With 3 destroyed and 2
    // pickups dropped, 1 counts here and the other 2 arrive later through m_collectedPickups.
    uint32_t newlyDestroyed = uint32_t(destroyed.size()) - pickups;
    if (newlyDestroyed != 0 && m_resetTimeOnDestroy)
    {
        m_remainingTime = m_time;
        m_timed = m_time > 0.0f ? 1 : 0;
    }
    // Added after the time reset above, so collecting a pickup raises the count without restarting
    // the time.
    newlyDestroyed += uint32_t(m_collectedPickups);
    m_collectedPickups = 0;
    m_destroyedCount += newlyDestroyed;
    m_missingCount += missing;
    // Looks for the first prop below its maximum health, once per run. The flag is also part of
    // the snapshot, so a machine that receives it already set does not send the reminder again.
    if (m_damageSeen == 0)
        for (const KyEntityHandle& handle : m_live)
        {
            float health = 0.0f, maximum = 0.0f;
            if (KyDamageMessage::QueryHealth(m_receiver->GetHandle(), handle, health, maximum) && maximum > health)
            {
                if (m_initialDamageReminder)
                    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
                    {
                        KyEntityMessage reminder(kPropMsgReminder);
                        reminder.SetArgument(true);
                        entities->SendMsgToSubscribers(reminder);
                    }
                m_damageSeen = 1;
                break;
            }
        }
    // Each prop is asked until it first answers that it is on the ground; the flag then stays set.
    // UpdateCompass uses it to hide markers of props that are still falling.
    for (std::vector<PropEntry>* list : {&m_existing, &m_created})
        for (PropEntry& entry : *list)
            if (entry.onGround == 0)
                if (KyEntity* prop = entry.handle.Get())
                {
                    KyEntityMessage onGround(kPropMsgOnGround);
                    if (prop->HandleMessage(onGround) == kMsgResultHandled)
                    {
                        entry.onGround = 1;
                        KyLog(kLogStatus, g_logChannelDefault, "KyDestroyPropGameObjectiveInstance::UpdateProps",
                              "prop %s landed at %.2f, %.2f", IsCreatedMode() ? m_createProps.CStr() : m_propId.CStr(),
                              prop->GetPosition().x, prop->GetPosition().y);
                    }
                }
}

// Called for every entity that is removed; those that are not one of the dropped pickups are
// ignored. Whatever the cause of the removal, the pickup counts as collected, and the next
// UpdateProps adds it to the destroyed props.
void KyDestroyPropGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    KyScopedLock lock(m_propLock);
    const int32_t index = entity->GetHandle().GetIndex();
    const auto found = std::find_if(m_droppedPickups.begin(), m_droppedPickups.end(),
                                    [&](const KyEntityHandle& pickup) { return pickup.GetIndex() == index; });
    if (found == m_droppedPickups.end())
        return;
    m_droppedPickups.erase(found);
    ++m_collectedPickups;
}

// Layout after the header: prop index in byte 4, frame in bytes 8 to 11, the float's bits in bytes
// 12 to 15, both lowest byte first whatever the machine's own order. Frame 0x0102 is written as 02
// 01 00 00.
void KyDestroyPropGameObjectiveInstance::WritePropHealthEvent(uint8_t* out, uint8_t propIndex, uint32_t frame,
                                                              float value)
{
    // Clears the unused bytes 5 to 7 too; the caller's buffer is uninitialised, and its old stack
    // content would be sent otherwise.
    std::memset(out, 0, kPropHealthEventSize);
    KyGameSessionMessageDefs::WriteHeader(out, kPropHealthEventType, kPropHealthEventSize);
    out[4] = propIndex;
    const uint32_t bits = PropFloatBits(value);
    for (int32_t i = 0; i < 4; ++i)
    {
        out[8 + i] = uint8_t(frame >> (8 * i));
        out[12 + i] = uint8_t(bits >> (8 * i));
    }
}

void KyDestroyPropGameObjectiveInstance::SendPropHealthEvent(uint32_t index, float value)
{
    // The index travels in one byte, so a prop beyond position 255 is not reported. Without a
    // replication manager there is no network frame to stamp.
    if (KyGameEntityUtils::GetReplicationManager() == nullptr || index > 0xFF)
        return;
    uint8_t message[kPropHealthEventSize];
    WritePropHealthEvent(message, uint8_t(index), KyGameEntityUtils::GetNetworkFrame(), value);
    KyGameSessionUtils::SendMessage(message, 0, kPropSendReliableOncePerMachine, nullptr, nullptr);
}

// Checks an incoming event and queues it; the damage is dealt later by ApplyPendingPropDamage.
// False means that the event was dropped, with a warning.
bool KyDestroyPropGameObjectiveInstance::OnPropHealthEventMessage(const uint8_t* message, uint32_t size)
{
    constexpr const char* kFunction = "KyDestroyPropGameObjectiveInstance::OnPropHealthEventMessage";
    // The real length is tested before the type and size fields are read, so a short message is
    // not read past its end. The size field has to match as well.
    if (message == nullptr || size < kPropHealthEventSize ||
        KyGameSessionMessageDefs::ReadType(message) != kPropHealthEventType ||
        KyGameSessionMessageDefs::ReadSize(message) != kPropHealthEventSize)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "malformed prop health event dropped");
        return false;
    }
    HealthEvent event;
    event.propIndex = message[4];
    uint32_t bits = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        event.frame |= uint32_t(message[8 + i]) << (8 * i);
        bits |= uint32_t(message[12 + i]) << (8 * i);
    }
    std::memcpy(&event.value, &bits, sizeof(bits));
    // The lock is needed from here on because the checks read m_existing and m_pending, and the
    // event must be queued against the same state that was checked.
    KyScopedLock lock(m_propLock);
    // Only a finite, bounded change to a prop of this objective is believed.
    if (!std::isfinite(event.value) || std::fabs(event.value) > kMaxEventValue || IsCreatedMode() ||
        event.propIndex >= m_existing.size() || m_pending.size() >= kMaxPendingEvents)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "prop health event for prop %u (%f) dropped",
              uint32_t(event.propIndex), double(event.value));
        return false;
    }
    m_pending.push_back(event);
    return true;
}

// Deals the damage of each queued event whose frame playback has reached, so a hit takes effect in
// step with the rest of the replayed action. At playback frame 100, events of frames 98 and 100
// are applied and one of frame 103 stays queued.
void KyDestroyPropGameObjectiveInstance::ApplyPendingPropDamage(uint32_t playbackFrame)
{
    KyScopedLock lock(m_propLock);
    std::vector<HealthEvent> due;
    for (const HealthEvent& event : m_pending)
        if (event.frame <= playbackFrame)
            due.push_back(event);
    if (due.empty())
        return;
    // Due events leave the queue before any damage is dealt, so none is applied twice even if
    // ApplyDamage leads back into this object.
    std::erase_if(m_pending, [&](const HealthEvent& event) { return event.frame <= playbackFrame; });
    for (const HealthEvent& event : due)
        if (event.propIndex < m_existing.size())
        {
            KyDamageMessage::tApplyDamageInfo hit;
            hit.victim = m_existing[event.propIndex].handle;
            // The event holds the change in health, which is negative for a hit, while damage is
            // positive: a fall from 100 to 70 arrives as -30 and is applied as 30.
            hit.damage = -event.value;
            KyDamageMessage::ApplyDamage(hit);
        }
}

// Sends every player character the share of props gone, in percent. Missing props count like
// destroyed ones: with 2 destroyed and 1 missing of 8 the value is 37.5. A total of 0 gives 0.
void KyDestroyPropGameObjectiveInstance::UpdateBackpackProgress()
{
    const uint32_t total = GetTotal();
    const float share =
        total > 0 ? std::clamp(float(m_missingCount + m_destroyedCount) / float(total), 0.0f, 1.0f) : 0.0f;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count && i < KyPlayerHandleArray::kCapacity; ++i)
        KyDestroyPropBackpackMessageDefs::Send(players.handles[i], share * 100.0f);
}

// Points the four markers of list 1 at the live props nearest to the camera. Without a camera the
// markers stay as they are.
void KyDestroyPropGameObjectiveInstance::UpdateCompass()
{
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return;
    KyScopedLock lock(m_propLock);
    struct Near
    {
        const KyEntity* prop;
        float distance;
    };
    std::vector<Near> nearest;
    // At most the first 32 live props are considered. The camera has no depth here, so the prop's
    // own z adds to the distance.
    for (const KyEntityHandle& handle : m_live)
        if (const KyEntity* prop = handle.Get(); prop != nullptr && nearest.size() < 32)
        {
            const Math::KyVector3& at = prop->GetPosition();
            nearest.push_back({prop, std::sqrt((at.x - cx) * (at.x - cx) + (at.y - cy) * (at.y - cy) + at.z * at.z)});
        }
    // The stable sort keeps props at equal distance in the order of m_live, so their markers do
    // not trade places between ticks.
    std::stable_sort(nearest.begin(), nearest.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    if (nearest.size() > 4)
        nearest.resize(4);
    const int32_t mode = m_compassMode == 1 || m_compassMode == 2 ? m_compassMode : 0;
    const uint32_t palette[2] = {0, 0};
    uint32_t index = 0;
    for (const Near& near : nearest)
    {
        // A prop without an entry in either list stays visible; hiding needs an entry that has not
        // landed yet.
        bool visible = true;
        if (m_compassWaitForLanding)
            for (const std::vector<PropEntry>* list : {&m_created, &m_existing})
            {
                const auto entry = std::find_if(list->begin(), list->end(), [&](const PropEntry& e) {
                    return e.handle.GetIndex() == near.prop->GetHandle().GetIndex();
                });
                if (entry != list->end())
                {
                    visible = entry->onGround != 0;
                    break;
                }
            }
        KyUpdateCompassMessage::Broadcast(1, index++, nullptr, visible, false, mode, m_borderAdjustment,
                                          near.prop->GetPosition(), KyBounds2D(), Math::KyVector3(), palette, -1,
                                          &m_compassOverride);
    }
    // Markers left over are hidden explicitly, otherwise one would go on pointing at a prop that
    // is gone. This also clears all four after ReleaseProps has emptied m_live.
    for (; index < 4; ++index)
        KyUpdateCompassMessage::Broadcast(1, index, nullptr, false, false, 1, m_borderAdjustment, Math::KyVector3(),
                                          KyBounds2D(), Math::KyVector3(), palette, -1, nullptr);
}

// Common end of success, failure and cancelling. Props of the level are brought down by setting
// their health to 0, spawned ones are removed by message. The lists are emptied last, so these
// deaths are not counted as destroyed props by a later UpdateProps.
void KyDestroyPropGameObjectiveInstance::ReleaseProps()
{
    KyScopedLock lock(m_propLock);
    for (const PropEntry& entry : m_existing)
        if (KyHealthComponent* health = PropHealth(entry.handle))
            health->SetHealth(0.0f);
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
    KyUpdateCompassMessage::HideFullScreenCompass();
    if (IsCreatedMode())
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            for (const PropEntry& entry : m_created)
            {
                KyEntityMessage remove(kPropMsgRemove);
                remove.SetArgument(entry.handle);
                entities->SendMsgToSubscribers(remove);
            }
    m_live.clear();
    m_existing.clear();
    m_created.clear();
}

// Picks the end position first: the place of the last destroyed prop, else 2 less in y than the
// camera centre, else the origin. The existing z is kept in each case.
void KyDestroyPropGameObjectiveInstance::Succeed()
{
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (m_destroyedPositionRecorded != 0)
        SetEndPosition(m_destroyedPosition[0], m_destroyedPosition[1], m_endPosition[2]);
    else if (KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        SetEndPosition(cx, cy - 2.0f, m_endPosition[2]);
    else
        SetEndPosition(0.0f, 0.0f, m_endPosition[2]);
    KyGameObjectiveInstance::Succeed();
    ReleaseProps();
}

void KyDestroyPropGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    ReleaseProps();
}

void KyDestroyPropGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    ReleaseProps();
}

void KyDestroyPropGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    KyScopedLock lock(m_propLock);
    const uint32_t total = GetTotal();
    // Worked out in signed 64 bits, so counts above the total give 0 instead of wrapping. With 5
    // props, 3 destroyed and 1 missing, 1 remains, which selects the singular label, and the
    // progress is 0.8.
    const int64_t remaining = std::max<int64_t>(0, int64_t(total) - m_destroyedCount - m_missingCount);
    if (m_result == kResultSucceeded)
        display.progress = 1.0f;
    else if (m_result == kResultFailed || total == 0)
        display.progress = 0.0f;
    else
        display.progress = std::clamp(float(m_missingCount + m_destroyedCount) / float(total), 0.0f, 1.0f);
    display.label = KyGameObjectiveUtils::FormatCountLabel(
        remaining == 1 ? m_singularLabel.CStr() : m_pluralLabel.CStr(), int32_t(remaining));
    display.displayStyle = m_hudStyle;
    display.value = m_remainingTime;
    // The share of time left, 1 at the start and falling towards 0. An objective without a time
    // limit reports 0 and sets hasValue to 0.
    display.ratio = m_time > 0.0f ? m_remainingTime / m_time : 0.0f;
    display.hasValue = m_time > 0.0f ? 1 : 0;
}

// Writes, after the base part, four bytes, a 16-bit time, a prop count and 8 bytes for each prop.
// FromSnapshot reads in exactly this order, so both have to change together.
void KyDestroyPropGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    stream.WriteU8(m_damageSeen);
    // The counters travel in one byte each and are exact up to 255.
    stream.WriteU8(uint8_t(m_destroyedCount & 0xFF));
    stream.WriteU8(uint8_t(m_missingCount & 0xFF));
    stream.WriteU8(uint8_t(m_createdCount & 0xFF));
    KyDefendObjectiveKinds::WriteTime(stream, m_remainingTime);
    KyScopedLock lock(m_propLock);
    std::vector<KyEntityHandle> listed;
    // Spawned props are identified by network id, so the live ones are enough. Existing props are
    // matched by position, so the whole list is written, including destroyed ones with health 0.
    if (IsCreatedMode())
        listed = m_live;
    else
        for (const PropEntry& entry : m_existing)
            listed.push_back(entry.handle);
    // The reader keeps at most 64: more are never written.
    if (listed.size() > kMaxSnapshotProps)
        listed.resize(kMaxSnapshotProps);
    stream.WriteU8(uint8_t(listed.size()));
    for (const KyEntityHandle& handle : listed)
    {
        const KyHealthComponent* health = PropHealth(handle);
        stream.WriteU32(uint32_t(handle.GetNetworkId()));
        stream.WriteU32(PropFloatBits(health != nullptr ? health->GetHealth() : 0.0f));
    }
}

// Reads all of its own fields into locals before storing any, so a snapshot cut short leaves the
// counters, time and props of this class as they were. The base part has been applied by then.
void KyDestroyPropGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    const uint8_t damageSeen = stream.ReadU8();
    const uint8_t destroyed = stream.ReadU8();
    const uint8_t missing = stream.ReadU8();
    const uint8_t created = stream.ReadU8();
    const float remaining = KyDefendObjectiveKinds::ReadTime(stream);
    const uint32_t count = std::min<uint32_t>(stream.ReadU8(), kMaxSnapshotProps);
    std::vector<std::pair<int32_t, float>> props;
    for (uint32_t i = 0; i < count && !stream.IsEndOfStream(); ++i)
    {
        const int32_t networkId = int32_t(stream.ReadU32());
        const uint32_t bits = stream.ReadU32();
        float health = 0.0f;
        std::memcpy(&health, &bits, sizeof(health));
        props.emplace_back(networkId, health);
    }
    if (props.size() != count)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyDestroyPropGameObjectiveInstance::FromSnapshot",
              "truncated destroy prop snapshot dropped (%u of %u props)", uint32_t(props.size()), count);
        return;
    }
    m_damageSeen = damageSeen;
    m_destroyedCount = destroyed;
    m_missingCount = missing;
    m_createdCount = created;
    m_remainingTime = remaining;
    KyScopedLock lock(m_propLock);
    if (IsCreatedMode())
    {
        // Adds the spawned props this machine does not know yet and leaves known ones alone. The
        // health values are not used here. Props are not taken out either; UpdateProps does that
        // once they are dead or gone.
        for (const auto& [networkId, health] : props)
        {
            const KyEntityHandle handle = KyEntityHandle::FromNetworkId(networkId);
            const auto sameIndex = [&](const KyEntityHandle& h) { return h.GetIndex() == handle.GetIndex(); };
            if (std::none_of(m_live.begin(), m_live.end(), sameIndex))
                m_live.push_back(handle);
            if (std::none_of(m_created.begin(), m_created.end(),
                             [&](const PropEntry& entry) { return sameIndex(entry.handle); }))
            {
                m_created.push_back({handle, 0, 0});
                if (KyEntity* prop = handle.Get())
                    MergePropBox(prop);
            }
        }
        return;
    }
    // A machine that damaged a prop lately keeps its own health values for the grace.
    if (m_timeSincePropDamage < KyGameEntityUtils::ClampToPlaybackDelay(kPropHealthGrace))
        return;
    // Entries are matched by position alone, and the shorter list sets the limit. A health value
    // that is not finite is skipped.
    for (size_t i = 0; i < props.size() && i < m_existing.size(); ++i)
        if (KyHealthComponent* health = PropHealth(m_existing[i].handle); health != nullptr && std::isfinite(props[i].second))
        {
            health->SetHealth(props[i].second);
            // The refresh is sent once per prop, with the first health value taken from a
            // snapshot. The handle is known to resolve here, since its health component was just
            // found.
            if (m_existing[i].healthRefreshed == 0)
            {
                m_existing[i].healthRefreshed = 1;
                KyEntityMessage refresh(kPropMsgRefreshHealth);
                m_existing[i].handle.Get()->HandleMessage(refresh);
            }
        }
}

// Fills the places that CreateProps uses, so it has to run before the host's first Tick: with an
// empty list no request goes out and the objective is cancelled. A maximum of 0, as with existing
// props, needs no places.
void KyDestroyPropGameObjectiveInstance::CalculateInterestPoints()
{
    constexpr const char* kFunction = "KyDestroyPropGameObjectiveInstance::CalculateInterestPoints";
    m_interestPoints.clear();
    if (m_max == 0)
        return;
    KyDefendObjectiveKinds::PlacementView view;
    if (!KyDefendObjectiveKinds::GetPlacementView(kFunction, "destroy prop", view))
        return;
    const KyLevelRange* range = view.range;
    const float cx = view.cameraX;
    const KyLevelPoiTrackerComponent* tracker = KyDefendObjectiveKinds::FindPoiTracker(kFunction);
    // The height is the ceiling's but at most -20: a ceiling at -35 gives -35, one at -5 gives
    // -20.
    const float y = std::min(KyLevelUtils::GetCeilingHeight(), -20.0f);
    // Distribution 2 looks for places over the whole range of the level, 0 and 1 scatter them
    // around the camera's x between the two distances. Any other value leaves the list empty.
    if (m_distribution == 2)
        m_interestPoints = KyGameObjectiveUtils::FindInterestPoints(m_max, range->m_left, range->m_right, y, m_minDistance);
    else if (m_distribution == 0 || m_distribution == 1)
        m_interestPoints = KyGameObjectiveUtils::ScatterPoints(m_max, cx, y, m_minDistance, m_maxDistance, tracker,
                                                               m_highPoiPercent, range->m_left, range->m_right, 0);
}

// Lists the arena walls and the spawned props; props that were already in the level are not
// included.
void KyDestroyPropGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    KyScopedLock lock(m_propLock);
    networkIds.clear();
    networkIds.reserve(2 + m_created.size());
    AppendArenaWalls(networkIds);
    for (const PropEntry& entry : m_created)
        networkIds.push_back(uint32_t(entry.handle.GetNetworkId()));
}

bool KyDestroyPropGameObjectiveInstance::IsTargetOnScreen()
{
    KyScopedLock lock(m_propLock);
    return std::any_of(m_live.begin(), m_live.end(),
                       [&](const KyEntityHandle& handle) { return KyDefendObjectiveKinds::IsBoxOnScreen(handle.Get(), m_propBox); });
}

// Reports a change to a prop's health that was caused from this machine. Only the machine
// controlling the source goes on, so a hit seen by several machines is sent once. Spawned props
// are not in m_existing, so for them no event goes out and only the grace restarts.
int32_t KyDestroyPropGameObjectiveInstance::HandleStatsChange(const KyEntityHandle& source, const KyEntityHandle& prop,
                                                              float value)
{
    if (!PropIsLocallyControlled(source))
        return kMsgResultNotHandled;
    KyScopedLock lock(m_propLock);
    for (size_t i = 0; i < m_existing.size(); ++i)
        if (m_existing[i].handle.GetIndex() == prop.GetIndex())
        {
            SendPropHealthEvent(uint32_t(i), value);
            break;
        }
    // Restarts the grace in which FromSnapshot keeps this machine's own health values; an older
    // snapshot would otherwise undo the hit for a moment.
    m_timeSincePropDamage = 0.0f;
    return kMsgResultHandled;
}

int32_t KyDestroyPropGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kPropMsgHealthChange)
    {
        const auto* change = KyUpdateStatsMessage::ReadHealthChange(message);
        // The value is new minus old health, so damage is negative: 70 after 100 gives -30. A
        // death below has no such difference and sends kDeathValue instead.
        return change != nullptr ? HandleStatsChange(change->source, change->changed, change->newHealth - change->oldHealth)
                                 : int32_t(kMsgResultNotHandled);
    }
    if (id == kPropMsgDeath)
    {
        const auto* death = message.GetPointerArgument<KyUpdateStatsMessage::tDeathInfo>();
        return death != nullptr ? HandleStatsChange(death->killer, death->dying, kDeathValue)
                                : int32_t(kMsgResultNotHandled);
    }
    // The answer to a request from CreateProps: the prop joins both lists and moves from pending
    // to created, so the number of taken slots stays the same.
    if (id == kPropMsgSpawned)
    {
        KyEntity* prop = message.GetArgument<KyEntityHandle>().Get();
        if (prop == nullptr)
            return kMsgResultNoMatch;
        KyScopedLock lock(m_propLock);
        m_live.push_back(prop->GetHandle());
        MergePropBox(prop);
        m_created.push_back({prop->GetHandle(), 0, 0});
        ++m_createdCount;
        // The test keeps the counter from going below 0 when a prop is reported that was not
        // counted as pending.
        if (m_pendingRequests > 0)
            --m_pendingRequests;
        return kMsgResultHandled;
    }
    return KyGameObjectiveInstance::HandleMessage(message);
}
