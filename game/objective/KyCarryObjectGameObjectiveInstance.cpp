/*
 * Runs a carry objective: it draws level points, requests one carry object (or kMaxObjects of them
 * when all players get one) and a target, and fills m_objects and m_target from the spawn answers.
 * After that m_state selects what Tick does, while HandleMessage records zone entry, pick-ups,
 * deaths and damage between ticks. CalculateInterestPoints has to run before Begin, because
 * SpawnEntities does nothing without two points. Only the host turns a timeout into a failure.
 * m_lock guards the shared lists and is taken again by nested calls on the same thread, so it has
 * to be recursive.
 */
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/render/KyLayer.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"

using namespace KyCarryObjectLocal;

namespace
{
// The two tags travel as user data with the spawn requests and come back with the answers, which
// is how HandleInformSpawnEntityDeferredMessage tells an object from the target.
constexpr uint32_t kCarryTagObject = 0;
constexpr uint32_t kCarryTagTarget = 1;
constexpr float kCarrySpawnY = -20.0f;
// Half the width of the search window: a drawn x of 50 searches from 40 to 60 for the highest
// point.
constexpr float kCarryPoiSearch = 10.0f;
constexpr int32_t kCarryFindObjectivesWeight = 500;
constexpr int32_t kCarryDropLayer = 1;

// Handles match by index alone, here and in CarryEraseHandle, so both agree on which entries are
// the same entity.
bool CarryHasHandle(const std::vector<KyEntityHandle>& list, const KyEntityHandle& handle)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const KyEntityHandle& h) { return h.GetIndex() == handle.GetIndex(); });
}

void CarryEraseHandle(std::vector<KyEntityHandle>& list, const KyEntityHandle& handle)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const KyEntityHandle& h) { return h.GetIndex() == handle.GetIndex(); }),
               list.end());
}

// An x for the objective's next point: a random distance from base, moved onto
// the highest surface near it when the POI draw allows.
float CarryPointX(float base, float minDist, float maxDist, const KyLevelRange& range,
                  const KyLevelPoiTrackerComponent* tracker, float highPoiPercent, bool& usedPoi)
{
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    float x = KyLevelUtils::GenerateRandomLevelX(base, minDist, maxDist, range.m_left, range.m_right, random);
    usedPoi = false;
    if (tracker != nullptr)
    {
        // The draw is a percentage: with highPoiPercent 25, a unit draw of 0.2 gives r = 20 and
        // the search runs, while 0.3 gives 30 and the random x stays. The comparison is strict, so
        // a percentage of 0 never searches.
        const float r = random.RandUnit() * 100.0f;
        float hx = 0.0f, hy = 0.0f;
        if (highPoiPercent > r && tracker->FindHighestPoint(x - kCarryPoiSearch, x + kCarryPoiSearch, hx, hy))
        {
            // The search window is not cut at the level's edges, so the point found can lie
            // outside the range and has to be wrapped back into it.
            x = KyMathUtils::Wrap(hx, range.m_left, range.m_right);
            usedPoi = true;
        }
    }
    return x;
}
}  // namespace

KyGameObjectiveInstance* KyCarryObjectGameObjectiveInstance::Create(
    const KyGameObjectiveTemplate& objectiveTemplate, const KyGameObjectiveDataTypes::KyObjectiveConfig& config,
    float delta)
{
    return new KyCarryObjectGameObjectiveInstance(objectiveTemplate, config, delta);
}

// Copies the template's settings, so later code reads members and not the template. Spawning waits
// for Begin; only the receiver and the removal listener are set up here.
KyCarryObjectGameObjectiveInstance::KyCarryObjectGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, const KyGameObjectiveDataTypes::KyObjectiveConfig&,
    float timeDeltaPercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    m_queuedDamage.reserve(kMaxObjects);
    m_sessions = KyGameServices::Get().m_sessionManager;
    // With a template of another type the constructor stops before it creates a receiver or a
    // listener. SpawnEntities checks for the missing receiver and the destructor checks
    // m_listening, so such an instance spawns nothing.
    const auto* carry = dynamic_cast<const KyCarryObjectGameObjectiveTemplate*>(&objectiveTemplate);
    if (carry == nullptr)
        return;
    const auto& params = objectiveTemplate.GetParams();
    m_pickupParticle = carry->pickupParticle;
    m_explodeGrenade = carry->explodeGrenade;
    m_carryObject = carry->carryObject;
    m_targetObject = carry->targetObject;
    m_defendLabel = carry->defendLabel;
    m_carryLabel = carry->carryLabel;
    // The delta is a percentage of the template value: a time of 120 with a delta of -25 gives 120
    // - 30 = 90. The two defend times are scaled in the same way.
    m_time = carry->time + carry->time * timeDeltaPercent / 100.0f;
    m_defendTime = carry->defendTime + carry->defendTime * timeDeltaPercent / 100.0f;
    m_defendFailTime = carry->defendFailTime + carry->defendFailTime * timeDeltaPercent / 100.0f;
    m_defendRadius = carry->defendRadius;
    m_minObjectDist = carry->minObjectDist;
    m_maxObjectDist = carry->maxObjectDist;
    m_minTargetDist = carry->minTargetDist;
    m_maxTargetDist = carry->maxTargetDist;
    m_highPoiPercent = params.highPoiPercent;
    m_applyDamageOnDrop = carry->applyDamageOnDrop;
    m_resetTimeOnFirstPickup = carry->resetTimeOnFirstPickup ? 1 : 0;
    m_resetTimeOnPickup = carry->resetTimeOnPickup ? 1 : 0;
    m_spawnOnAllPlayers = carry->spawnOnAllPlayers ? 1 : 0;
    m_borderAdjustment = params.enableHorizontalBorderAdjustment ? 1 : 0;
    m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
    m_compassWaitForLanding = carry->compassWaitForLanding ? 1 : 0;
    m_hideOnDropAtTarget = carry->hideOnDropAtTarget ? 1 : 0;
    m_hideOnDrop = carry->hideOnDrop ? 1 : 0;
    m_hudStyle = params.hudStyle;
    m_timerSpawnRules = carry->ambientSpawnRulesWithTimer;
    m_carryCompassMode = carry->compassMode;
    m_receiver = new KyEntityMessageReceiver<KyCarryObjectGameObjectiveInstance>(this);
    // This reference belongs to the instance and is given up in the destructor through
    // CarryReleaseReceiver.
    m_receiver->AddRef();
    SetCompassMode(1, params.reminderMode);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->AddRemovalListener<&KyCarryObjectGameObjectiveInstance::OnEntityRemoved>(this);
        // Remembers that the listener was really added, so the destructor removes it only in that
        // case.
        m_listening = 1;
    }
}

// The entities go first, while the receiver and the handlers still exist. The removal listener
// goes last and must not outlive the instance, since the entity manager would then call into a
// destroyed object.
KyCarryObjectGameObjectiveInstance::~KyCarryObjectGameObjectiveInstance()
{
    RemoveEntities();
    m_interestPoints.clear();
    ResetCompass();
    SetPeerHandlers(false);
    CarryRemoveRuleInstances(m_spawnRuleInstances);
    CarryReleaseReceiver(m_receiver);
    if (m_listening != 0)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->RemoveRemovalListener<&KyCarryObjectGameObjectiveInstance::OnEntityRemoved>(this);
}

const KyEntityHandle& KyCarryObjectGameObjectiveInstance::GetReceiverHandle() const
{
    // The return type is a reference, so the null handle has to be a static that outlives the
    // call.
    static const KyEntityHandle none;
    return m_receiver != nullptr ? m_receiver->GetHandle() : none;
}

// --- Interest points, Begin and spawning -------------------------------------------

void KyCarryObjectGameObjectiveInstance::CalculateInterestPoints()
{
    // Fills m_interestPoints with exactly two entries, the object's at index 0 and the target's at
    // index 1, which SpawnEntities relies on. Without a level range or a camera view the list
    // stays empty and nothing can be spawned from it.
    constexpr const char* kFunction = "KyCarryObjectGameObjectiveInstance::CalculateInterestPoints";
    m_interestPoints.clear();
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "level plane info data missing. Interest points could not be generated for carry object");
        return;
    }
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "default layer camera data missing. Interest points could not be generated for carry object");
        return;
    }
    KyEntityMessage query(kMsgQueryLevelPoiTracker);
    // The argument starts as null, so if nobody answers the broadcast the tracker reads as null.
    // That is only logged: CarryPointX then keeps its plain random positions.
    query.SetArgument(static_cast<KyLevelPoiTrackerComponent*>(nullptr));
    CarryBroadcast(query);
    const KyLevelPoiTrackerComponent* tracker = query.GetArgument<KyLevelPoiTrackerComponent*>();
    if (tracker == nullptr)
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "failed to find level poi tracker");
    bool usedPoi = false;
    const float objectX = CarryPointX(cx, m_minObjectDist, m_maxObjectDist, *range, tracker, m_highPoiPercent, usedPoi);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "carry object at x=%f, used poi tracker=%u", double(objectX),
          unsigned(usedPoi ? 1 : 0));
    m_interestPoints.push_back({objectX, kCarrySpawnY});
    // With a single object the target's distance is measured from that object: an object at 40 and
    // a target distance of 60 puts the target 60 away from 40, not from the camera. When all
    // players get an object there is no common start point, so the camera centre serves as the
    // base.
    const float base = m_spawnOnAllPlayers != 0 ? cx : objectX;
    const float targetX = CarryPointX(base, m_minTargetDist, m_maxTargetDist, *range, tracker, m_highPoiPercent, usedPoi);
    m_interestPoints.push_back({targetX, kCarrySpawnY});
}

// Resets the progress of a run, then requests the entities. The lists are cleared first because
// the spawn answers append to them.
void KyCarryObjectGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    SetPeerHandlers(true);
    KyScopedLock lock(m_lock);
    m_playersInZone.clear();
    m_objects.clear();
    // Starting at the cap makes both clocks read as "long ago", so a new run does not look as if a
    // pick-up or delivery had just happened.
    m_timeSinceLocalPickUp = kTimeSinceCap;
    m_timeSinceLocalDelivery = kTimeSinceCap;
    // Only the all-served and grenade flags are cleared. kFlagTimerRulesTriggered survives, so
    // TriggerTimerSpawnRules does its work once per instance even if Begin runs again.
    m_flags = uint8_t((m_flags & ~(kFlagAllServed | kFlagGrenadeThrown)) | kFlagTimerRulesPending);
    m_state = kStateFree;
    m_droppedOnce = 0;
    m_defendProgress = 0.0f;
    m_deliveredCount = 0;
    m_removedCount = 0;
    m_remainingTime = m_time;
    // A time of zero or less means no limit: CountDown returns at once while m_timed is 0.
    m_timed = m_time > 0.0f ? 1 : 0;
    SpawnEntities();
}

void KyCarryObjectGameObjectiveInstance::SpawnEntities()
{
    if (KyEntityMgr::PeekInstance() == nullptr || m_interestPoints.size() < 2 || m_receiver == nullptr)
        return;
    const KyEntityHandle owner = m_receiver->GetHandle();
    const KyInterestPoint& objectPoint = m_interestPoints[0];
    const KyInterestPoint& targetPoint = m_interestPoints[1];
    const uint32_t objectCount = m_spawnOnAllPlayers != 0 ? kMaxObjects : 1;
    // The objects are requested before the target because the target's answer cancels the
    // objective if no object has been recorded by then.
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        // Objects meant for all players are requested at the origin. Their position does not
        // matter yet, as they are hidden on arrival and handed out by AssignObjectsToParticipants.
        const Math::KyVector3 at = m_spawnOnAllPlayers != 0 ? Math::KyVector3(0.0f, 0.0f, 0.0f)
                                                             : Math::KyVector3(objectPoint.x, objectPoint.y, 0.0f);
        KyRequestSpawnEntityDeferredMessageDefs::Send(m_carryObject.CStr(), at, 0, owner, true, true,
                                                      KyAnyValue(kCarryTagObject));
    }
    KyRequestSpawnEntityDeferredMessageDefs::Send(m_targetObject.CStr(),
                                                  Math::KyVector3(targetPoint.x, targetPoint.y, 0.0f), 0, owner, true,
                                                  true, KyAnyValue(kCarryTagTarget));
}

// Handles the answers to the requests of SpawnEntities. An object is recorded and prepared; the
// target completes the setup, and if it or all the objects failed to appear, the objective is
// cancelled.
int32_t KyCarryObjectGameObjectiveInstance::HandleInformSpawnEntityDeferredMessage(KyEntityMessage& message)
{
    // The result holds a pointer to a KyAnyValue, and the cast returns a pointer to that pointer,
    // so both levels are checked before the tag is read. A message without a tag is not one of
    // ours.
    const KyAnyValue* const* userData = message.Result().Cast<const KyAnyValue*>();
    const uint32_t* tag = userData != nullptr && *userData != nullptr ? (*userData)->Cast<uint32_t>() : nullptr;
    if (tag == nullptr)
        return kMsgResultNoMatch;
    const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
    KyEntity* entity = handle.Get();
    KyScopedLock lock(m_lock);
    if (*tag == kCarryTagObject)
    {
        // A failed object is not an error yet. It is just left out of m_objects, and the target's
        // answer cancels only if the list is empty.
        if (entity == nullptr || !entity->IsAlive())
            return kMsgResultHandled;
        m_objects.push_back({entity->GetHandle(), m_spawnOnAllPlayers});
        CarryRegisterWithEntity(entity, m_objectBox.left, m_objectBox.top, m_objectBox.right, m_objectBox.bottom,
                                nullptr);
        KyCarryObjectComponent* carry = entity->GetComponent<KyCarryObjectComponent>();
        if (carry != nullptr)
            carry->SetPickupParticle(m_pickupParticle.CStr());
        // The object cannot be hit while it lies free or is carried. EnterDefendMode switches the
        // hit box on again once the object is at the target.
        KyCollisionMessage::SetHitBoxEnabled(entity->GetHandle(), entity->GetHandle(), false);
        // An object meant for a certain player must not be seen or taken by someone else first, so
        // it stays hidden and closed to normal pick-up.
        if (m_spawnOnAllPlayers != 0)
        {
            if (carry != nullptr)
                carry->SetPickupEnabled(false);
            entity->SetVisible(false);
        }
        // One object with a health component is enough to turn on the damage handling: damage on
        // drop, damage passed on from the carrier, and the check for a destroyed object.
        if (entity->GetComponent<KyHealthComponent>() != nullptr)
            m_flags |= kFlagHasHealth;
        return kMsgResultHandled;
    }
    if (*tag != kCarryTagTarget)
        return kMsgResultNoMatch;
    if (m_objects.empty())
    {
        Cancel();
        return kMsgResultNoMatch;
    }
    if (entity == nullptr || !entity->IsAlive())
    {
        for (const ObjectRecord& object : m_objects)
            if (KyEntity* e = object.handle.Get())
                e->Destroy();
        // The list is emptied before Cancel, whose DropAllObjects would otherwise walk over
        // objects that were just destroyed.
        m_objects.clear();
        Cancel();
        return kMsgResultNoMatch;
    }
    if (KyEntity* first = m_objects.front().handle.Get())
    {
        const Math::KyVector3& a = first->GetPosition();
        const Math::KyVector3& b = entity->GetPosition();
        // The straight-line distance from the first object to the target: offsets of 3 and 4 with
        // equal z give 5.
        m_startDistance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    m_target = entity->GetHandle();
    KyEntityMessage palette(kMsgQueryPaletteHandle);
    palette.SetArgument(0xFFFFFFFFu);
    // The query carries the address of m_targetPalette as the place for its answer, so the array
    // has to stay put while the message is sent.
    palette.SetResult(static_cast<uint32_t*>(m_targetPalette));
    CarrySend(m_target, palette);
    m_targetLanded = 0;
    CarryRegisterWithEntity(entity, m_targetBox.left, m_targetBox.top, m_targetBox.right, m_targetBox.bottom,
                            m_receiver);
    KyResetCompassMessageDefs::Send(kCompassList, 0);
    KyUpdateCompassMessage::ShowFullScreenCompass();
    m_started = 1;
    // Nobody has to pick anything up in this mode, so the free state is skipped. The participants
    // are collected first because TickCarried compares the delivered count with their number.
    if (m_spawnOnAllPlayers != 0)
    {
        CollectParticipants();
        m_state = kStateCarried;
    }
    m_deliveredCount = 0;
    m_removedCount = 0;
    return kMsgResultHandled;
}

// Players already extracted are left out, as they could never deliver and would keep the objective
// from completing.
void KyCarryObjectGameObjectiveInstance::CollectParticipants()
{
    KyScopedLock lock(m_lock);
    m_participants.reserve(kMaxParticipants);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        if (!CarryAsk(players.handles[i], kMsgQueryExtracted) && !CarryHasHandle(m_participants, players.handles[i]))
            m_participants.push_back(players.handles[i]);
}

void KyCarryObjectGameObjectiveInstance::TriggerTimerSpawnRules()
{
    if (KyEntityMgr::PeekInstance() == nullptr || m_receiver == nullptr || (m_flags & kFlagTimerRulesTriggered) != 0)
        return;
    m_flags |= kFlagTimerRulesTriggered;
    CarryTriggerTimerRules(m_timerSpawnRules, m_spawnRuleInstances);
}

// The host removes all the entities; another machine removes only those it controls, so a client
// does not delete what somebody else is simulating.
void KyCarryObjectGameObjectiveInstance::RemoveEntities()
{
    KyScopedLock lock(m_lock);
    const bool host = IsHost();
    bool targetSent = false;
    const auto remove = &CarryRemoveObjectiveEntity;
    for (const ObjectRecord& object : m_objects)
        if (host || IsControlledHere(object.handle.Get()))
            remove(object.handle);
    // A client keeps its object list, since it may still hold entries for objects whose removal is
    // up to the host.
    if (host)
        m_objects.clear();
    if (!m_target.IsNull() && (host || IsControlledHere(m_target.Get())))
    {
        remove(m_target);
        targetSent = true;
    }
    // The target's handle and the state derived from it are dropped together, and only when the
    // removal was requested here.
    if (targetSent)
    {
        m_target = KyEntityHandle();
        m_targetPalette[0] = m_targetPalette[1] = 0;
        m_targetLanded = 0;
    }
}

// --- Queries ----------------------------------------------------------------------

KyEntity* KyCarryObjectGameObjectiveInstance::GetHolder(const KyEntity* object)
{
    // The carrier is found through the scene tree: a carried object is a child of the entity that
    // holds it. Null is accepted, so callers can pass the result of a handle lookup directly.
    if (object == nullptr)
        return nullptr;
    KyDisplayNodeObject* parent = object->GetParent();
    return KyIsKindOf<KyLevelPrefabEntity>(parent) ? static_cast<KyEntity*>(parent) : nullptr;
}

// Wider than GetHolder: a parent of any type other than a layer counts as carrying. An object
// without a parent is neither carried nor held.
bool KyCarryObjectGameObjectiveInstance::IsCarried(const KyEntity* object)
{
    if (object == nullptr)
        return false;
    KyDisplayNodeObject* parent = object->GetParent();
    return parent != nullptr && !KyIsKindOf<KyLayer>(parent);
}

// Authority that has been requested but not yet granted already counts as ours, so the local
// machine acts without waiting for the answer.
bool KyCarryObjectGameObjectiveInstance::IsControlledHere(const KyEntity* entity)
{
    return entity != nullptr && (entity->GetAuthorityState() == kEntityAuthorityLocal ||
                                 entity->GetAuthorityState() == kEntityAuthorityRequested);
}

bool KyCarryObjectGameObjectiveInstance::IsCarrying(const KyEntityHandle& player, const KyEntityHandle& object) const
{
    if (player.IsNull() || object.IsNull() || KyEntityMgr::PeekInstance() == nullptr)
        return false;
    KyEntityMessage query(kMsgQueryCarryingEntity);
    query.SetArgument(object);
    // The false set beforehand is what remains if a receiver handles the message without writing
    // an answer, and it then counts as not carrying.
    query.SetResult(false);
    return CarrySend(player, query) == kMsgResultHandled && query.GetResult<bool>();
}

// A player who is down but can still be revived is not gone and keeps the object; only extraction
// or a death without revival counts.
bool KyCarryObjectGameObjectiveInstance::IsPlayerGone(const KyEntityHandle& player) const
{
    return CarryAsk(player, kMsgQueryExtracted) || CarryAsk(player, kMsgQueryInDeathNoRevive);
}

// Counts pairs of player and object, so the result can be compared with m_objects.size(). One
// object and two players in the zone, one of them carrying it, give 1, which is a full delivery.
uint32_t KyCarryObjectGameObjectiveInstance::CountCarriedInTargetZone() const
{
    // The cast is needed only because the method is const while taking the lock changes it.
    KyScopedLock lock(const_cast<KyCriticalSection&>(m_lock));
    uint32_t count = 0;
    for (const KyEntityHandle& player : m_playersInZone)
        for (const ObjectRecord& object : m_objects)
        {
            KyEntityMessage query(kMsgQueryCarryingEntity);
            query.SetArgument(object.handle);
            count += CarrySend(player, query) == kMsgResultHandled ? 1 : 0;
        }
    return count;
}

bool KyCarryObjectGameObjectiveInstance::IsLocalPlayer(const KyEntityHandle& handle) const
{
    // Looks in the list that Tick refreshes, so a player who has just joined locally is recognised
    // only after the next tick.
    return CarryHasHandle(m_localPlayers, handle);
}

// --- Drops ------------------------------------------------------------------------

void KyCarryObjectGameObjectiveInstance::DropObjectAt(KyEntity* object, float x, float y, bool blockPickUp, bool hide)
{
    if (object == nullptr || !object->IsAlive())
        return;
    // The carrier has to be looked up before the drop. Afterwards the object is no longer its
    // child, and the code below still needs to know who held it.
    KyEntity* carrier = GetHolder(object);
    if (carrier != nullptr)
    {
        KyEntityMessage drop(kMsgRequestDropMe);
        drop.SetArgument(object->GetHandle());
        drop.SetResult(blockPickUp);
        CarrySend(carrier->GetHandle(), drop);
    }
    // The parent is read again after the drop request, as the carrier may already have let go of
    // the object. It has to leave its old parent before it is placed in the game layer.
    if (KyDisplayNodeObject* parent = object->GetParent())
        parent->RemoveChild(object);
    object->SetVisible(!hide);
    object->Teleport(Math::KyVector2(x, y), true);
    KyLevelUtils::AddToGameLayer(object, kCarryDropLayer, object->GetDepth());
    // Whoever loses an object in this mode counts as served and is not given another. The check
    // keeps a player from being listed twice.
    if (m_spawnOnAllPlayers != 0 && carrier != nullptr)
    {
        KyScopedLock lock(m_lock);
        if (!CarryHasHandle(m_servedPlayers, carrier->GetHandle()))
            m_servedPlayers.push_back(carrier->GetHandle());
    }
}

// Drops an object back into the world at the entity's position, for a carrier who can no longer
// hold it. The entity must not be null, as its position is read without a check.
void KyCarryObjectGameObjectiveInstance::DropToFree(KyEntity* object, const KyEntity* at)
{
    const Math::KyVector3& p = at->GetPosition();
    DropObjectAt(object, p.x, p.y, true, m_hideOnDrop != 0);
    KyUpdateCompassMessage::ShowFullScreenCompass();
    m_state = kStateFree;
    // From now on a pick-up no longer counts as the first one in TakePickUp.
    m_droppedOnce = 1;
}

// Clears the scene when the objective ends: carried objects are taken from their carriers, then
// the objects and the target are hidden. The entities themselves stay until RemoveEntities.
void KyCarryObjectGameObjectiveInstance::DropAllObjects()
{
    KyScopedLock lock(m_lock);
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        if (KyEntity* carrier = GetHolder(object))
        {
            const Math::KyVector3 p = carrier->GetPosition();
            DropObjectAt(object, p.x, p.y, false, true);
        }
        if (object != nullptr)
            object->SetVisible(false);
    }
    if (KyEntity* target = m_target.Get())
        target->SetVisible(false);
}

// The wanted drop by a local player, as opposed to a death or an extraction. It works only with
// exactly one object, and only if that player really carries it; otherwise nothing changes and
// false is returned.
bool KyCarryObjectGameObjectiveInstance::DropCarriedObject(const KyEntityHandle& player, const KyEntityHandle& object)
{
    KyScopedLock lock(m_lock);
    if (m_objects.size() != 1 || m_objects.front().handle.GetIndex() != object.GetIndex() || object.IsNull() ||
        !IsCarrying(player, object))
        return false;
    KyEntity* playerEntity = player.Get();
    KyEntity* objectEntity = object.Get();
    if (playerEntity == nullptr)
        return false;
    const Math::KyVector3 p = playerEntity->GetPosition();
    DropObjectAt(objectEntity, p.x, p.y, true, m_hideOnDrop != 0);
    // The damage is not applied here but by ApplyQueuedDamage later in Tick. With
    // m_applyDamageOnDrop at 25, one record of 25 at the player's position is queued; when the
    // queue holds kMaxObjects records, further damage is left out.
    if ((m_flags & kFlagHasHealth) != 0 && m_applyDamageOnDrop > 0.0f && m_queuedDamage.size() < kMaxObjects)
        m_queuedDamage.push_back({object, m_applyDamageOnDrop, p.x, p.y});
    KyUpdateCompassMessage::ShowFullScreenCompass();
    m_state = kStateFree;
    m_droppedOnce = 1;
    m_started = 1;
    // The other machines are told last, once the local drop is complete, and only if the object
    // still exists.
    if (objectEntity != nullptr && objectEntity->IsAlive())
        SendPeerRequest(kMsgDropRequest, object, player);
    return true;
}

void KyCarryObjectGameObjectiveInstance::DropFromGoneCarriers()
{
    KyScopedLock lock(m_lock);
    for (size_t i = 0; i < m_objects.size(); ++i)
    {
        KyEntity* object = m_objects[i].handle.Get();
        KyEntity* carrier = GetHolder(object);
        if (carrier == nullptr || !IsPlayerGone(carrier->GetHandle()))
            continue;
        // When each player has an own object, nobody else needs the one of a lost player, so it is
        // removed. A single object has to stay in play and goes back to the free state.
        if (m_spawnOnAllPlayers != 0)
        {
            CarryRemoveObjectiveEntity(m_objects[i].handle);
            ++m_removedCount;
        }
        else
            DropToFree(object, carrier);
    }
}

// --- Tick and the states -------------------------------------------------------------

void KyCarryObjectGameObjectiveInstance::Tick(float dt)
{
    // The state runs first, then deliveries are checked. In the all-players mode a delivery
    // counted below is therefore seen by TickCarried one tick later. Queued damage comes after
    // both, so damage from a drop in this tick is applied in the same tick.
    KyGameObjectiveInstance::Tick(dt);
    switch (m_state)
    {
    case kStateFree:
        TickFree(dt);
        break;
    case kStateCarried:
        TickCarried(dt);
        break;
    case kStateDefend:
        TickDefend(dt);
        break;
    case kStateDestroyed:
        // CheckObjectDestroyed sets this delay, so the failure follows some time after the object
        // was destroyed.
        m_destroyedDelay -= dt;
        if (m_destroyedDelay <= 0.0f)
        {
            m_destroyedDelay = 0.0f;
            Fail();
        }
        break;
    default:
        break;
    }
    CheckDelivery();
    {
        KyScopedLock lock(m_lock);
        KyPlayerHandleArray local;
        KyGameEntityUtils::GetLocalPlayerCharacters(local);
        // The count is limited to the capacity, so the copy never reads past the end of the fixed
        // array.
        m_localPlayers.assign(local.handles, local.handles + std::min(local.count, KyPlayerHandleArray::kCapacity));
    }
    UpdateCompass();
    UpdateFullScreenCompass();
    ApplyQueuedDamage();
    KyScopedLock lock(m_lock);
    // The cap keeps the clocks from growing without limit over a long objective.
    m_timeSinceLocalPickUp = std::min(m_timeSinceLocalPickUp + dt, kTimeSinceCap);
    m_timeSinceLocalDelivery = std::min(m_timeSinceLocalDelivery + dt, kTimeSinceCap);
    if (m_defendGrace > 0.0f)
        m_defendGrace -= dt;
}

// Reports a timeout through timedOut and leaves the consequence to the caller. With 0.01 left and
// a dt of 0.033 the time becomes -0.023, is set to 0 and timedOut is true. It stays true on later
// ticks while the objective is active, so callers need their own guard for one-off effects.
void KyCarryObjectGameObjectiveInstance::CountDown(float dt, bool& timedOut)
{
    timedOut = false;
    if (m_result != kResultActive || m_timed == 0 || !IsAllowedToTick())
        return;
    if (m_remainingTime > 0.0f)
        PlayCountdownSounds(m_remainingTime, m_remainingTime - dt);
    m_remainingTime -= dt;
    if (m_remainingTime <= 0.0f)
    {
        m_remainingTime = 0.0f;
        timedOut = true;
    }
}

void KyCarryObjectGameObjectiveInstance::TickFree(float dt)
{
    bool timedOut = false;
    CountDown(dt, timedOut);
    // A client may reach zero too, but it only stops its clock there and waits for the host's
    // decision.
    if (timedOut && IsHost())
        Fail();
    KyScopedLock lock(m_lock);
    for (ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        if (object == nullptr)
            continue;
        // A carried object moves with its player and must not be pushed out of the extraction zone
        // on its own.
        if (!IsCarried(object))
            KyGameObjectiveUtils::MoveOutOfExtractionZone(object, 2);
        // Once set, the landed mark stays and the ground query is no longer sent for this object.
        if (record.landed == 0 && CarrySend(record.handle, kMsgRequestIsOnGround) == kMsgResultHandled)
            record.landed = 1;
    }
}

// Sets only the end position, slightly off the target's own y. It does not end the objective, so
// callers follow it with Succeed or with the start of that decision on the host.
void KyCarryObjectGameObjectiveInstance::SucceedAtTarget()
{
    if (KyEntity* target = m_target.Get())
    {
        const Math::KyVector3& p = target->GetPosition();
        SetEndPosition(p.x, p.y - kEndPositionLift, float(target->GetDepth()));
    }
}

void KyCarryObjectGameObjectiveInstance::TickCarried(float dt)
{
    KyScopedLock lock(m_lock);
    bool timedOut = false;
    CountDown(dt, timedOut);
    const bool host = IsHost();
    if (timedOut && host)
    {
        // At the timeout one delivery is enough in the all-players mode: with four participants
        // and one delivered object the objective still succeeds, and all four get a contribution
        // of 1. With a single object a timeout in this state fails.
        const bool success = m_spawnOnAllPlayers != 0 && m_deliveredCount > 0;
        if (success)
            SucceedAtTarget();
        // The grenades have to come before Succeed or Fail. Both end in DropAllObjects, after
        // which the objects are no longer carried and ExplodeCarriedObjects would skip them.
        if (!m_explodeGrenade.IsEmpty() && (m_flags & kFlagGrenadeThrown) == 0)
        {
            ExplodeCarriedObjects();
            m_flags |= kFlagGrenadeThrown;
        }
        if (success)
        {
            for (const KyEntityHandle& participant : m_participants)
                AddContribution(participant, 1.0f);
            Succeed();
        }
        else
            Fail();
    }
    if (host)
    {
        // Before the timeout every participant has to be covered: with four participants the
        // fourth delivery succeeds. The result check keeps a success from the timeout branch above
        // from being counted twice.
        if (m_spawnOnAllPlayers != 0 && m_deliveredCount >= m_participants.size() && m_result != kResultSucceeded)
        {
            SucceedAtTarget();
            for (const KyEntityHandle& participant : m_participants)
                AddContribution(participant, 1.0f);
            Succeed();
        }
        if ((m_flags & kFlagHasHealth) != 0)
            CheckObjectDestroyed();
        if (m_spawnOnAllPlayers != 0 && (m_flags & kFlagAllServed) == 0)
        {
            // Lost players are taken out while objects are still being handed out, so they are not
            // given one and the number of deliveries needed falls.
            m_participants.erase(std::remove_if(m_participants.begin(), m_participants.end(),
                                                [&](const KyEntityHandle& p) { return IsPlayerGone(p); }),
                                 m_participants.end());
            AssignObjectsToParticipants();
        }
    }
    // This runs on clients too, unlike the block above, so each machine releases the objects of
    // lost players itself.
    DropFromGoneCarriers();
    if (KyEntity* target = m_target.Get())
    {
        KyGameObjectiveUtils::MoveOutOfExtractionZone(target, 1);
        if (m_targetLanded == 0 && CarrySend(m_target, kMsgRequestIsOnGround) == kMsgResultHandled)
            m_targetLanded = 1;
    }
}

// Gives each participant who has neither delivered nor holds an object one of the free objects.
// With participants A to D, where A is served and B is holding one, C and D get the first two free
// objects.
void KyCarryObjectGameObjectiveInstance::AssignObjectsToParticipants()
{
    KyScopedLock lock(m_lock);
    std::vector<KyEntityHandle> candidates;
    std::vector<KyEntityHandle> freeObjects;
    for (const KyEntityHandle& participant : m_participants)
        if (!CarryHasHandle(m_servedPlayers, participant))
            candidates.push_back(participant);
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* holder = GetHolder(record.handle.Get());
        // A held object does two things: it takes its holder out of the candidates, and it is not
        // free for others.
        if (holder != nullptr)
            CarryEraseHandle(candidates, holder->GetHandle());
        else if (freeObjects.size() < kMaxObjects && record.handle.IsValid())
            freeObjects.push_back(record.handle);
    }
    if (candidates.empty())
    {
        // Nobody is waiting any more, so TickCarried stops calling this method. Begin clears the
        // flag for the next run.
        m_flags |= kFlagAllServed;
        return;
    }
    // The shorter list sets the limit. A player left without an object is still a candidate next
    // tick, and so is one whose request was not carried out.
    for (size_t i = 0; i < candidates.size() && i < freeObjects.size(); ++i)
    {
        KyEntityMessage pickUp(kMsgRequestPickUp);
        pickUp.SetArgument(candidates[i]);
        CarrySend(freeObjects[i], pickUp);
    }
}

// Enters the carried state and may refill the clock. With a time of 60, 12 left and only the
// first-pickup reset on, the first pick-up gives 60 again; after a drop, later pick-ups leave the
// remaining time alone.
void KyCarryObjectGameObjectiveInstance::TakePickUp()
{
    if (m_resetTimeOnPickup != 0 || (m_resetTimeOnFirstPickup != 0 && m_droppedOnce == 0))
    {
        m_remainingTime = m_time;
        m_timed = m_time > 0.0f ? 1 : 0;
    }
    KyResetCompassMessageDefs::Send(kCompassList, 0);
    KyUpdateCompassMessage::ShowFullScreenCompass();
    m_state = kStateCarried;
}

// Decides what reaching the target means: with a defend time it starts the defence, with an object
// for every player it counts single deliveries, and otherwise it succeeds once all the objects are
// in the zone.
void KyCarryObjectGameObjectiveInstance::CheckDelivery()
{
    KyScopedLock lock(m_lock);
    if (m_result != kResultActive || m_state == kStateDestroyed || m_state == kStateNone || m_objects.empty())
        return;
    if (m_defendTime > 0.0f)
    {
        // The state check lets the defence start only once; without it, the clock would be set
        // anew while it runs.
        if (m_state != kStateDefend && CountCarriedInTargetZone() >= m_objects.size())
        {
            EnterDefendMode();
            m_started = 1;
            m_defendGrace = KyGameEntityUtils::ClampToPlaybackDelay(kCarriedGrace);
        }
        return;
    }
    if (m_spawnOnAllPlayers != 0)
    {
        for (const KyEntityHandle& player : m_playersInZone)
        {
            KyEntity* playerEntity = player.Get();
            if (playerEntity == nullptr)
                continue;
            for (const ObjectRecord& record : m_objects)
            {
                KyEntityMessage query(kMsgQueryCarryingEntity);
                query.SetArgument(record.handle);
                if (CarrySend(player, query) != kMsgResultHandled)
                    continue;
                const Math::KyVector3 p = playerEntity->GetPosition();
                DropObjectAt(record.handle.Get(), p.x, p.y, false, m_hideOnDropAtTarget != 0);
                if (IsControlledHere(playerEntity))
                    m_timeSinceLocalDelivery = 0.0f;
                ++m_deliveredCount;
                // A player hands over at most one object per tick, so the count rises by one per
                // carrier.
                break;
            }
        }
        return;
    }
    if (CountCarriedInTargetZone() < m_objects.size())
        return;
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        KyEntity* carrier = GetHolder(object);
        // Each machine drops only what its own players carry; drops by other players are left to
        // the machines that control them.
        if (carrier == nullptr || !IsControlledHere(carrier))
            continue;
        const Math::KyVector3 p = carrier->GetPosition();
        DropObjectAt(object, p.x, p.y, false, m_hideOnDropAtTarget != 0);
        m_timeSinceLocalDelivery = 0.0f;
    }
    m_deliveredCount = uint32_t(m_objects.size());
    SucceedAtTarget();
    // All machines have recorded the delivery and the end position by now, but only the host
    // declares the success.
    if (IsHost())
        Succeed();
}

// Puts the objects on the target and replaces the carry clock with the fail clock. If
// m_defendFailTime is zero or less, m_timed becomes 0 and the defence cannot time out.
void KyCarryObjectGameObjectiveInstance::EnterDefendMode()
{
    KyScopedLock lock(m_lock);
    m_state = kStateDefend;
    m_remainingTime = m_defendFailTime;
    m_timed = m_defendFailTime > 0.0f ? 1 : 0;
    KyEntity* target = m_target.Get();
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        if (target == nullptr || object == nullptr)
            continue;
        // The holder has to be checked before the drop below, which separates the object from its
        // carrier.
        if (IsControlledHere(GetHolder(object)))
            m_timeSinceLocalDelivery = 0.0f;
        const Math::KyVector3 p = target->GetPosition();
        DropObjectAt(object, p.x, p.y, false, m_hideOnDropAtTarget != 0);
        ++m_deliveredCount;
        KyCollisionMessage::SetHitBoxEnabled(record.handle, record.handle, true);
    }
    if (target != nullptr)
    {
        KyEntityMessage inform(kMsgInformEnterDefendMode);
        target->HandleMessage(inform);
    }
}

// Runs the defence with two clocks of which at most one moves per tick: the fail clock while no
// player is in the radius, the progress while someone is. The fail clock is not refilled when
// players return.
void KyCarryObjectGameObjectiveInstance::TickDefend(float dt)
{
    if (m_result != kResultActive)
        return;
    KyScopedLock lock(m_lock);
    KyEntity* target = m_target.Get();
    if (target == nullptr)
        return;
    const Math::KyVector3 targetPosition = target->GetPosition();
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        if (object == nullptr || GetHolder(object) != nullptr)
            continue;
        const Math::KyVector3& p = object->GetPosition();
        // The tolerance grows with the coordinate: 0.000001 up to a value of 1, but 0.005 at 5000,
        // where a float cannot hold finer steps anyway. It saves a teleport every tick for an
        // object already in place.
        const auto differs = [](float a, float b) { return std::fabs(a - b) > 1e-6f * std::max(1.0f, std::fabs(a)); };
        if (differs(p.x, targetPosition.x) || differs(p.y, targetPosition.y))
            object->Teleport(Math::KyVector2(targetPosition.x, targetPosition.y), true);
    }
    const float point[3] = {targetPosition.x, targetPosition.y, targetPosition.z};
    const std::vector<KyEntityHandle> players = KyGameObjectiveUtils::GetPlayersInRange(point, m_defendRadius);
    // The target is half transparent while the defence makes no progress and becomes opaque in a
    // tick that counts.
    float alpha = 0.5f;
    if (players.empty())
    {
        bool timedOut = false;
        CountDown(dt, timedOut);
        if (timedOut)
        {
            m_defendProgress = 0.0f;
            if (IsHost())
                Fail();
        }
    }
    else if (m_defendProgress < m_defendTime && IsAllowedToTick())
    {
        alpha = 1.0f;
        m_defendProgress += dt;
        if (m_defendProgress >= m_defendTime)
        {
            // The progress is held at the full time: 29.99 of 30 plus a dt of 0.033 becomes 30,
            // not 30.023.
            m_defendProgress = m_defendTime;
            SucceedAtTarget();
            Succeed();
        }
        else
            for (const KyEntityHandle& player : players)
                AddContribution(player, dt);
    }
    target->SetAlpha(alpha);
    if (IsHost() && KyHealthUtils::IsDead(m_target))
        Fail();
    KyGameObjectiveUtils::MoveOutOfExtractionZone(target, 1);
}

// One dead object is enough to lose. The failure itself is left to Tick, which first waits for the
// delay set here.
void KyCarryObjectGameObjectiveInstance::CheckObjectDestroyed()
{
    if (!IsHost())
        return;
    KyScopedLock lock(m_lock);
    for (const ObjectRecord& record : m_objects)
        if (KyHealthUtils::IsDead(record.handle))
        {
            m_state = kStateDestroyed;
            m_destroyedDelay = kDestroyedDelay;
            return;
        }
}

// Applies the damage gathered by drops and by hits on carriers. It is collected first and applied
// at one point in the tick, not in the middle of message handling.
void KyCarryObjectGameObjectiveInstance::ApplyQueuedDamage()
{
    KyScopedLock lock(m_lock);
    if (m_queuedDamage.empty())
        return;
    // The queue is moved out before the loop. If applying damage leads to new records, they go
    // into the emptied member and wait for the next tick, instead of changing the list being
    // walked.
    const std::vector<QueuedDamage> queued = std::move(m_queuedDamage);
    m_queuedDamage.clear();
    for (const QueuedDamage& record : queued)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = record.object;
        hit.damage = record.amount;
        hit.hitPoint = Math::KyVector2(record.x, record.y);
        KyDamageMessage::ApplyDamage(hit);
        if (KyEntity* carrier = GetHolder(record.object.Get()))
            SyncBackpackDamageFrame(record.object, carrier->GetHandle());
        // TickCarried makes this check for the carried state; TickFree does not, so an object
        // destroyed by the damage of its own drop is noticed here.
        if ((m_flags & kFlagHasHealth) != 0 && m_state == kStateFree && m_remainingTime > 0.0f &&
            m_result == kResultActive)
            CheckObjectDestroyed();
        m_started = 1;
    }
}

// Copies the object's damage frame to the one shown on its carrier's back. The answer comes back
// in the argument, so an object that does not answer leaves the frame at 1.
void KyCarryObjectGameObjectiveInstance::SyncBackpackDamageFrame(const KyEntityHandle& object,
                                                                 const KyEntityHandle& carrier)
{
    KyEntityMessage query(kMsgQueryDamageFrame);
    query.SetArgument(uint16_t(1));
    CarrySend(object, query);
    KyEntityMessage set(kMsgSetBackpackDamageFrame);
    set.SetArgument(query.GetArgument<uint16_t>());
    CarrySend(carrier, set);
}

void KyCarryObjectGameObjectiveInstance::ExplodeCarriedObjects()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    const KyEntityHandle utility = entities->GetEntityByName("Level.UtilEntity", true);
    KyScopedLock lock(m_lock);
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        if (!IsCarried(object))
            continue;
        // A carried object's own position is relative to its carrier, so the world position is
        // needed to place the grenade.
        const Math::KyVector3& p = object->GetWorldPosition();
        KyProjectileUtil::ThrowGrenade(KyHash::Compute(m_explodeGrenade.CStr()), 0, utility, utility, nullptr,
                                       Math::KyVector2(p.x, p.y), 0.0f, false, false);
    }
}

// The common end of Succeed, Fail and Cancel. Each calls its base version first, so the result is
// dealt with before the objects are dropped.
void KyCarryObjectGameObjectiveInstance::EndEffects()
{
    DropAllObjects();
    ResetCompass();
}

void KyCarryObjectGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    EndEffects();
}

void KyCarryObjectGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    EndEffects();
}

void KyCarryObjectGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    EndEffects();
}

// --- Messages ---------------------------------------------------------------------

void KyCarryObjectGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    // Any entity of the level can arrive here, so it is checked in every role: as a participant,
    // as a player in the zone, as an object and as a carrier.
    if (entity == nullptr)
        return;
    KyScopedLock lock(m_lock);
    const KyEntityHandle handle = entity->GetHandle();
    CarryEraseHandle(m_participants, handle);
    CarryEraseHandle(m_playersInZone, handle);
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(),
                                   [&](const ObjectRecord& r) { return r.handle.GetIndex() == handle.GetIndex(); }),
                    m_objects.end());
    for (const ObjectRecord& record : m_objects)
    {
        KyEntity* object = record.handle.Get();
        if (GetHolder(object) != entity)
            continue;
        // As in DropFromGoneCarriers, a personal object disappears with its player, while the
        // single object falls at the carrier's last position and can be fetched.
        if (m_spawnOnAllPlayers != 0)
        {
            CarryRemoveObjectiveEntity(record.handle);
        }
        else
            DropToFree(object, entity);
    }
}

int32_t KyCarryObjectGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgPostTick)
    {
        // The timer rules wait for the first post-tick message whose result is false. The pending
        // flag is then cleared on clients as well, though only the host triggers the rules.
        if (!message.GetResult<bool>() && (m_flags & kFlagTimerRulesPending) != 0)
        {
            if (IsHost())
                TriggerTimerSpawnRules();
            m_flags &= uint8_t(~kFlagTimerRulesPending);
        }
        return kMsgResultHandled;
    }
    if (id == kMsgInformSpawnEntityDeferred)
        return HandleInformSpawnEntityDeferredMessage(message);
    if (id == kMsgTrigger)
    {
        const KyTriggerMessageDefs::MessageData* data = message.GetPointerArgument<KyTriggerMessageDefs::MessageData>();
        if (data == nullptr)
            return kMsgResultNotHandled;
        const KyTriggerMessageDefs::MessageData value = *data;
        if (m_result != kResultActive)
            return kMsgResultNotHandled;
        KyScopedLock lock(m_lock);
        // Only players touching this objective's own target count; other triggers and other
        // entities are left to other handlers.
        if (value.source.IsNull() || value.source.GetIndex() != m_target.GetIndex() ||
            !KyGameEntityUtils::IsPlayerEntity(value.other))
            return kMsgResultNotHandled;
        // Flag 0 means entering and 1 leaving. A repeated enter is ignored, as a second entry
        // would make CountCarriedInTargetZone count the same carrier twice.
        if (value.flag == 0 && !CarryHasHandle(m_playersInZone, value.other))
            m_playersInZone.push_back(value.other);
        else if (value.flag == 1)
            CarryEraseHandle(m_playersInZone, value.other);
        return kMsgResultHandled;
    }
    if (id == kMsgUpdateStatsDeath)
    {
        // In this mode the death needs no answer here, since DropFromGoneCarriers removes the
        // object once the player cannot be revived.
        if (m_spawnOnAllPlayers != 0)
            return kMsgResultHandled;
        const KyUpdateStatsMessage::tDeathInfo* death = message.GetPointerArgument<KyUpdateStatsMessage::tDeathInfo>();
        KyScopedLock lock(m_lock);
        if (death != nullptr && m_objects.size() == 1 && IsCarrying(death->dying, m_objects.front().handle))
            if (KyEntity* dying = death->dying.Get())
                DropToFree(m_objects.front().handle.Get(), dying);
        return kMsgResultHandled;
    }
    if (id == kMsgUpdateStatsHealthChange)
    {
        if ((m_flags & kFlagHasHealth) == 0)
            return kMsgResultNotHandled;
        const KyUpdateStatsMessage::tHealthChangeInfo* change = message.GetPointerArgument<KyUpdateStatsMessage::tHealthChangeInfo>();
        if (change == nullptr)
            return kMsgResultHandled;
        // What the carrier loses, the carried object loses too: a drop from 100 to 85 queues 15 at
        // the carrier's position. Healing gives a negative value and is ignored.
        const float lost = change->oldHealth - change->newHealth;
        if (lost <= 0.0f)
            return kMsgResultHandled;
        KyScopedLock lock(m_lock);
        for (const ObjectRecord& record : m_objects)
        {
            KyEntity* carrier = GetHolder(record.handle.Get());
            if (carrier == nullptr || carrier->GetHandle().GetIndex() != change->changed.GetIndex())
                continue;
            const Math::KyVector3& p = carrier->GetPosition();
            if (m_queuedDamage.size() < kMaxObjects)
                m_queuedDamage.push_back({record.handle, lost, p.x, p.y});
        }
        return kMsgResultHandled;
    }
    if (id == kMsgFindObjectives)
    {
        KyScopedLock lock(m_lock);
        if (m_result != kResultActive)
            return kMsgResultHandled;
        // Offers an entity only if it has health and matters now: the target during the defence,
        // or the single object while it lies free. A carried object is not offered.
        if (m_state == kStateDefend && m_target.Get() != nullptr &&
            m_target.Get()->GetComponent<KyHealthComponent>() != nullptr)
            KyFindObjectiveEntitiesMessage::AddEntity(message, m_target, kCarryFindObjectivesWeight);
        else if (m_state == kStateFree && m_spawnOnAllPlayers == 0 && m_objects.size() == 1 &&
                 m_objects.front().handle.Get() != nullptr &&
                 m_objects.front().handle.Get()->GetComponent<KyHealthComponent>() != nullptr)
            KyFindObjectiveEntitiesMessage::AddEntity(message, m_objects.front().handle, kCarryFindObjectivesWeight);
        return kMsgResultHandled;
    }
    if (id == kMsgInformPlayerPickUpEntity)
    {
        // The player is in the argument and the object in the result. kMsgRequestDropCarryObject
        // has them the other way round.
        const KyEntityHandle player = message.GetArgument<KyEntityHandle>();
        const KyEntityHandle object = message.GetResult<KyEntityHandle>();
        KyScopedLock lock(m_lock);
        const bool listed = std::any_of(m_objects.begin(), m_objects.end(), [&](const ObjectRecord& r) {
            return !object.IsNull() && r.handle.GetIndex() == object.GetIndex();
        });
        if (!listed)
            return kMsgResultNotHandled;
        // For a player of another machine only the damage frame on the back is updated. That
        // player's own machine starts the clocks and informs the others.
        if (!IsLocalPlayer(player))
        {
            if (player.IsValid() && object.IsValid())
                SyncBackpackDamageFrame(object, player);
            return kMsgResultNotHandled;
        }
        KyEntity* objectEntity = object.Get();
        // The host takes over an object that another machine still controls when one of its own
        // players picks it up.
        if (objectEntity != nullptr && !IsControlledHere(objectEntity) && IsHost())
            RequestObjectAuthority(object);
        if (player.IsValid() && object.IsValid())
        {
            SendPeerRequest(kMsgPickUpRequest, object, player);
            SyncBackpackDamageFrame(object, player);
        }
        m_timeSinceLocalPickUp = 0.0f;
        m_started = 1;
        return kMsgResultHandled;
    }
    if (id == kMsgRequestDropCarryObject)
    {
        if (m_spawnOnAllPlayers != 0)
            return kMsgResultNotHandled;
        const KyEntityHandle object = message.GetArgument<KyEntityHandle>();
        const KyEntityHandle player = message.GetResult<KyEntityHandle>();
        if (!IsLocalPlayer(player))
            return kMsgResultNotHandled;
        // A refused drop is reported as no match, which differs from the not-handled answer for a
        // player of another machine.
        return DropCarriedObject(player, object) ? kMsgResultHandled : kMsgResultNoMatch;
    }
    return KyGameObjectiveInstance::HandleMessage(message);
}
