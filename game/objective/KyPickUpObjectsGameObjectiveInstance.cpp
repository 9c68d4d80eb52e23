/*
 * Runs an objective in which players collect a randomly drawn number of objects, of which a
 * limited number are out at once. The host requests spawns through SpawnObjects, and each object
 * that arrives is bound to a slot by RegisterSpawnedObject, which is where the spawned count
 * rises. A touch reaches HandleTrigger either from the local trigger message or, on the host, from
 * another machine's report, and a pick-up there may request the next objects. The host decides
 * success and failure, and ToSnapshot and FromSnapshot carry time, counts and slots to the other
 * machines. Slot positions therefore have to stay the same on all machines, and a slot keeps its
 * handle after its object is collected.
 */
#include "game/objective/KyPickUpObjectsGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"

using namespace KyCarryObjectLocal;

namespace
{
constexpr uint32_t kPickupMsgQueryStationary = KyHash::Compute("QueryStationary");
constexpr uint32_t kPickupMsgSetCameraTarget = KyHash::Compute("RequestSetCameraTarget");
constexpr uint32_t kPickupMsgInformPickedUp = KyHash::Compute("InformPickedUp");
constexpr uint32_t kPickupMsgOverrideCompass = KyHash::Compute("QueryOverrideCompassTargetWorldPosition");
constexpr uint32_t kPickupMsgGetRider = KyHash::Compute("GetDuvevRider");
constexpr uint32_t kPickupMsgFindFbiTargets = KyHash::Compute("FindFbiTargetEntities");
// These bits live in m_flags. Begin sets the pending bit and the first suitable post-tick message
// clears it, while the triggered bit stays set for the life of the instance, so a second Begin
// does not start the ambient rules again.
constexpr uint8_t kPickupFlagEntrance = 0x01;
constexpr uint8_t kPickupFlagRulesPending = 0x02;
constexpr uint8_t kPickupFlagRulesTriggered = 0x04;
// Top bit of the snapshot's list byte, with the slot count in the lower seven bits: 5 slots give
// 0x85. A byte without this bit means that no slot list follows.
constexpr uint8_t kPickupSnapList = 0x80;
// The side shares one byte with the total, which leaves six bits for the total. A total of 12 with
// m_side at 1 is sent as 0x8C, and with m_side at -1 as 0x4C.
constexpr uint8_t kPickupSideRight = 0x80;
constexpr uint8_t kPickupSideLeft = 0x40;
constexpr uint8_t kPickupTotalMask = 0x3F;
constexpr float kPickupEntranceMargin = 1.5f;
constexpr uint32_t kPickupFbiWeight = 500;

// Adds or withdraws an object as a camera target with the same message; the message's result value
// tells the two apart. HidePicked sends the withdrawal that matches the one add in
// RegisterSpawnedObject.
void PickupCameraTarget(const KyEntityHandle& handle, bool add)
{
    KyCameraTargetData data;
    data.entity = handle;
    data.weight = add ? 0.25f : 0.0f;
    data.dropOffStart = add ? 8.0f : 0.0f;
    data.dropOffEnd = add ? 9.0f : 0.0f;
    data.latchAllowed = 1;
    data.smooth = 0;
    data.presence = add ? 0.5f : 1.0f;
    KyEntityMessage message(kPickupMsgSetCameraTarget);
    message.SetArgument(&data);
    message.SetResult(add);
    CarryBroadcast(message);
}

// Fills the camera centre and the view rectangle, ordered as smallest x, largest x, smallest y,
// largest y. On false the outputs must not be used, and the callers here give up on their work.
bool PickupCamera(float& cx, float& cy, float (&view)[4])
{
    return KyObjectiveServices::Get().getActiveCameraView(cx, cy, view[0], view[1], view[2], view[3]);
}

const KyLevelPoiTrackerComponent* PickupPoiTracker()
{
    KyEntityMessage query(kMsgQueryLevelPoiTracker);
    // The argument is preset to null so that a query nobody answers yields null and not an unset
    // value. Callers have to test the result.
    query.SetArgument(static_cast<KyLevelPoiTrackerComponent*>(nullptr));
    CarryBroadcast(query);
    return query.GetArgument<KyLevelPoiTrackerComponent*>();
}

// Turns seconds into fixed point with 1/256 s steps, which FromSnapshot undoes by dividing by 256:
// 90.5 s becomes 23168. Values beyond the 32-bit range are clamped before the cast, because
// converting an out-of-range double to an integer is undefined.
int32_t PickupEncodeTime(float seconds)
{
    const double scaled = std::trunc(double(seconds) * 256.0);
    // NaN is the one value that differs from itself, so this comparison sends it to 0; clamp would
    // pass it on to the cast.
    return scaled == scaled ? int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0)) : 0;
}
}  // namespace

KyGameObjectiveInstance* KyPickupObjectsGameObjectiveInstance::Create(
    const KyGameObjectiveTemplate& objectiveTemplate, const KyGameObjectiveDataTypes::KyObjectiveConfig& config,
    float delta)
{
    return new KyPickupObjectsGameObjectiveInstance(objectiveTemplate, config, delta);
}

// Copies the template's settings into the instance, so later code does not go back to the template
// for them. With a template of another kind it returns early, which leaves m_receiver unset; that
// is why other methods test it for null.
KyPickupObjectsGameObjectiveInstance::KyPickupObjectsGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, const KyGameObjectiveDataTypes::KyObjectiveConfig&,
    float timeDeltaPercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    m_sessions = KyGameServices::Get().m_sessionManager;
    const auto* pickup = dynamic_cast<const KyPickupObjectsGameObjectiveTemplate*>(&objectiveTemplate);
    if (pickup == nullptr)
        return;
    const auto& params = objectiveTemplate.GetParams();
    m_pickupParticle = pickup->pickupParticle;
    m_pickupSound = pickup->pickupSound;
    m_pickupObject = pickup->pickupObject;
    m_spawnOnPickup = pickup->spawnOnPickupCharId;
    m_singularLabel = pickup->singularLabel;
    m_pluralLabel = pickup->pluralLabel;
    // timeDeltaPercent stretches or shortens the limit: a time of 60 with a delta of 50 gives 90,
    // and with -50 gives 30.
    m_timeLimit = pickup->time + timeDeltaPercent / 100.0f * pickup->time;
    m_highPoiPercent = params.highPoiPercent;
    m_minCount = pickup->minCount;
    m_maxCount = pickup->maxCount;
    m_concurrent = uint32_t(pickup->concurrent);
    m_resetTimeOnPickup = pickup->resetTimeOnPickup ? 1 : 0;
    m_showReminderOnPickup = pickup->showReminderOnPickup ? 1 : 0;
    m_borderAdjustment = params.enableHorizontalBorderAdjustment ? 1 : 0;
    m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
    m_multiplayerPlaceBias = pickup->multiplayerPlaceBias ? 1 : 0;
    m_compassWaitForLanding = pickup->compassWaitForLanding ? 1 : 0;
    m_pickupCompassMode = pickup->compassMode;
    m_distribution = pickup->distribution;
    m_minDist = pickup->minDist;
    m_maxDist = pickup->maxDist;
    m_hudStyle = params.hudStyle;
    m_ambientRules = pickup->ambientSpawnRulesWithTimer;
    m_flags = pickup->initialEntrance ? kPickupFlagEntrance : 0;
    // One draw picks the total between mincount and maxcount.
    if (int32_t(m_maxCount - m_minCount) <= 0)
        m_total = m_minCount;
    else
    {
        KyRandNumManager& random = *KyRandNumManager::GetInstance();
        // The + 1 makes the maximum reachable: with 3 and 5 the remainder is 0 to 2, so the total
        // is 3, 4 or 5.
        m_total = m_minCount + random.Draw() % (m_maxCount - m_minCount + 1);
    }
    m_receiver = new KyEntityMessageReceiver<KyPickupObjectsGameObjectiveInstance>(this);
    // This reference is held for the life of the instance and given back through
    // CarryReleaseReceiver in the destructor.
    m_receiver->AddRef();
    SetCompassMode(1, params.reminderMode);
}

KyPickupObjectsGameObjectiveInstance::~KyPickupObjectsGameObjectiveInstance()
{
    // The session manager holds a raw pointer to this instance as handler context, so it has to be
    // unregistered before the members go away.
    SetHandler(false);
    for (Slot& slot : m_slots)
        if (!slot.handle.IsNull())
        {
            CarryRemoveObjectiveEntity(slot.handle);
            slot = Slot();
        }
    ClearCompass();
    m_interestPoints.clear();
    CarryRemoveRuleInstances(m_spawnRuleInstances);
    CarryReleaseReceiver(m_receiver);
}

const KyEntityHandle& KyPickupObjectsGameObjectiveInstance::GetReceiverHandle() const
{
    static const KyEntityHandle none;
    return m_receiver != nullptr ? m_receiver->GetHandle() : none;
}

// Adds or removes the handler for pick-up reports. m_handlerAdded makes repeated calls harmless,
// so a second Begin does not register twice and the destructor may call this even if Begin never
// ran.
void KyPickupObjectsGameObjectiveInstance::SetHandler(bool add)
{
    if (m_sessions == nullptr || add == (m_handlerAdded != 0))
        return;
    IKySessionPauseHost& host = *m_sessions;
    if (add)
        host.AddMessageHandler(kMsgPickUpRequest, this, &OnRemotePickup);
    else
        host.RemoveMessageHandler(kMsgPickUpRequest, this, &OnRemotePickup);
    m_handlerAdded = add ? 1 : 0;
}

bool KyPickupObjectsGameObjectiveInstance::OnRemotePickup(void* self, const uint8_t* message, uint32_t size,
                                                          const KyNetPeerId* sender)
{
    return static_cast<KyPickupObjectsGameObjectiveInstance*>(self)->HandleRemotePickupMessage(message, size, sender);
}

// Takes the smaller of the ceiling height and -20, so the result is at most -20: a ceiling of 5
// gives -20, a ceiling of -32 gives -32.
float KyPickupObjectsGameObjectiveInstance::SpawnY() const { return std::min(KyLevelUtils::GetCeilingHeight(), -20.0f); }

// --- Interest points and spawning ----------------------------------------------------

void KyPickupObjectsGameObjectiveInstance::CalculateInterestPoints()
{
    constexpr const char* kFunction = "KyPickupObjectsGameObjectiveInstance::CalculateInterestPoints";
    m_interestPoints.clear();
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "level plane info data missing. Interest points could not be generated for pickup objects");
        return;
    }
    float cx = 0.0f, cy = 0.0f, view[4] = {};
    if (!PickupCamera(cx, cy, view))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "default layer camera data missing. Interest points could not be generated for pickup objects");
        return;
    }
    const KyLevelPoiTrackerComponent* tracker = PickupPoiTracker();
    if (tracker == nullptr)
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "failed to find level poi tracker");
    const float y = SpawnY();
    // The larger value is needed because SpawnObjects asks for m_concurrent objects when the total
    // is smaller than that.
    const uint32_t count = std::max(m_total, m_concurrent);
    switch (m_distribution)
    {
    case 2:
        m_interestPoints = KyGameObjectiveUtils::FindInterestPoints(count, range->m_left, range->m_right, y, m_minDist);
        break;
    case 0:
        m_interestPoints = KyGameObjectiveUtils::ScatterPoints(count, cx, y, m_minDist, m_maxDist, tracker,
                                                               m_highPoiPercent, range->m_left, range->m_right, m_side);
        break;
    // Only the first batch is placed here. SpawnObjects scatters later batches around the camera
    // position of that moment, so new objects follow the players through the level.
    case 1:
        m_interestPoints = KyGameObjectiveUtils::ScatterPoints(m_concurrent, cx, y, m_minDist, m_maxDist, tracker,
                                                               m_highPoiPercent, range->m_left, range->m_right, m_side);
        m_interestPoints.reserve(m_total);
        break;
    default:
        break;
    }
}

// Resets the run and starts the first spawn. The side is drawn before SpawnObjects because both
// the entrance and the scattering of points use it.
void KyPickupObjectsGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    for (Slot& slot : m_slots)
        slot = Slot();
    ResetBeginValues();
    m_flags |= kPickupFlagRulesPending;
    m_spawned = 0;
    // Starting at the cap makes the last local pick-up look long past, so the first snapshots are
    // not held back by the grace period in FromSnapshot.
    m_timeSinceLocalPickUp = kTimeSinceCap;
    m_remainingTime = m_timeLimit;
    m_timed = m_timeLimit > 0.0f ? 1 : 0;
    m_side = 0;
    if (m_multiplayerPlaceBias != 0)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        // With at least two players one side is drawn for the whole run; a single player keeps 0,
        // which means no preference.
        if (players.count > 1)
            m_side = KyRandNumManager::GetInstance()->RandUnit() >= 0.5f ? 1 : -1;
    }
    float cx = 0.0f, cy = 0.0f, view[4] = {};
    if (PickupCamera(cx, cy, view))
    {
        if (SpawnObjects())
            KyUpdateCompassMessage::ShowFullScreenCompass();
        else
            Cancel();
    }
    SetHandler(true);
}

// Asks for an object without waiting for it. The entity arrives later as a message to the
// receiver, and RegisterSpawnedObject does the counting then. A direction is passed along as user
// data just for the entrance object.
void KyPickupObjectsGameObjectiveInstance::RequestObject(float x, float y, const int32_t* direction)
{
    const KyAnyValue userData = direction != nullptr ? KyAnyValue(*direction) : KyAnyValue();
    KyRequestSpawnEntityDeferredMessageDefs::Send(m_pickupObject.CStr(), Math::KyVector3(x, y, 0.0f), 0,
                                                  GetReceiverHandle(), true, true, userData);
}

// Tops the level up to m_concurrent objects without going beyond the total. False means that
// nothing could be requested, on which Begin cancels the objective.
bool KyPickupObjectsGameObjectiveInstance::SpawnObjects()
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    float cx = 0.0f, cy = 0.0f, view[4] = {};
    if (KyEntityMgr::PeekInstance() == nullptr || range == nullptr || !PickupCamera(cx, cy, view))
        return false;
    // Spawning belongs to the host. Other machines report true so that Begin does not cancel
    // there, and they learn of the objects from snapshots.
    if (!IsHost())
        return true;
    const int32_t present = int32_t(m_spawned - m_collected);
    // With a total of 10, 3 concurrent, 3 spawned and 1 collected, this gives min(3, 7) = 3. Two
    // objects are still present, so the check below cuts the number to 1.
    int32_t n = m_total < m_concurrent ? int32_t(m_concurrent)
                                       : std::min(int32_t(m_concurrent), int32_t(m_total - m_spawned));
    if (present + n > int32_t(m_concurrent))
        n = int32_t(m_concurrent) - present;
    if (n <= 0)
        return false;
    const float y = SpawnY();
    // May request one object itself and lower n, so the loop below can run zero times.
    CheckSpawnInitialEntrance(n, y);
    for (int32_t i = 0; i < n; ++i)
    {
        const size_t index = m_spawned + uint32_t(i);
        // The stored points have run out, so another batch of m_concurrent is appended. Appending
        // keeps earlier indices valid; if there is still no point for this index, the object is
        // skipped.
        if (index >= m_interestPoints.size())
            if (const KyLevelPoiTrackerComponent* tracker = PickupPoiTracker())
            {
                const auto more = KyGameObjectiveUtils::ScatterPoints(m_concurrent, cx, y, m_minDist, m_maxDist, tracker,
                                                                      m_highPoiPercent, range->m_left, range->m_right,
                                                                      m_side);
                m_interestPoints.insert(m_interestPoints.end(), more.begin(), more.end());
            }
        if (index >= m_interestPoints.size())
            continue;
        RequestObject(m_interestPoints[index].x, m_interestPoints[index].y, nullptr);
    }
    m_started = 1;
    return true;
}

// Brings the very first object in from the edge of the view and takes it off the caller's count.
// It applies when the template asks for an entrance and nothing has been registered yet.
void KyPickupObjectsGameObjectiveInstance::CheckSpawnInitialEntrance(int32_t& count, float)
{
    float cx = 0.0f, cy = 0.0f, view[4] = {};
    if ((m_flags & kPickupFlagEntrance) == 0 || m_spawned != 0 || !PickupCamera(cx, cy, view))
        return;
    // A positive side enters at the left and a negative one at the right; without a side a draw
    // decides.
    const bool left = m_side > 0 || (m_side == 0 && KyRandNumManager::GetInstance()->RandUnit() < 0.5f);
    const float middleY = (view[2] + view[3]) * 0.5f;
    const int32_t direction = left ? 1 : -1;
    // The object starts 1.5 units outside the view and gets the direction that leads inward. For a
    // view from -10 to 10 that is x = -11.5 with direction 1, or x = 11.5 with direction -1.
    RequestObject(left ? view[0] - kPickupEntranceMargin : view[1] + kPickupEntranceMargin, middleY, &direction);
    --count;
}

// Binds an arrived entity to the first slot without a handle and counts it. A dead entity, or one
// that finds no free slot, is refused before m_spawned rises.
int32_t KyPickupObjectsGameObjectiveInstance::RegisterSpawnedObject(KyEntityMessage& message)
{
    KyEntity* entity = message.GetArgument<KyEntityHandle>().Get();
    if (entity == nullptr || !entity->IsAlive())
        return kMsgResultNoMatch;
    Slot* slot = std::find_if(std::begin(m_slots), std::end(m_slots), [](const Slot& s) { return s.handle.IsNull(); });
    if (slot == std::end(m_slots))
        return kMsgResultNoMatch;  // slots are never reused: a 31st object is not tracked
    slot->handle = entity->GetHandle();
    slot->isNew = 1;
    slot->present = 1;
    slot->landed = 0;
    KyEntityMessage stationary(kPickupMsgQueryStationary);
    // The argument doubles as the default answer: an entity that does not reply to the query
    // counts as stationary, and Tick then moves it out of the extraction zone once.
    stationary.SetArgument(true);
    CarrySend(slot->handle, stationary);
    slot->stationary = stationary.GetArgument<bool>() ? 1 : 0;
    CarryRegisterWithEntity(entity, m_bounds[0], m_bounds[1], m_bounds[2], m_bounds[3], m_receiver);
    PickupCameraTarget(slot->handle, true);
    ++m_spawned;
    return kMsgResultHandled;
}

// Starts the timer-driven spawn rules at most once per instance, guarded by the triggered bit
// under the lock. The created instances are kept in m_spawnRuleInstances for the destructor to
// remove.
void KyPickupObjectsGameObjectiveInstance::TriggerAmbientSpawnRules()
{
    KyScopedLock lock(m_lock);
    if (KyEntityMgr::PeekInstance() == nullptr || m_receiver == nullptr || (m_flags & kPickupFlagRulesTriggered) != 0)
        return;
    CarryTriggerTimerRules(m_ambientRules, m_spawnRuleInstances);
    m_flags |= kPickupFlagRulesTriggered;
}

// --- Pick-ups --------------------------------------------------------------------------

void KyPickupObjectsGameObjectiveInstance::PlayPickupEffects(float x, float y, float z)
{
    KyObjectiveServices& services = KyObjectiveServices::Get();
    if (!m_pickupSound.IsEmpty())
        services.playSoundByName(m_pickupSound.CStr());
    if (!m_pickupParticle.IsEmpty())
        services.spawnParticleEffect(m_pickupParticle.CStr(), x, y, z);
}

// Makes a collected object disappear without destroying it: the entity is hidden, told about the
// pick-up and dropped as a camera target. It has to stay alive because its slot, and with it the
// snapshot order, still refers to it.
void KyPickupObjectsGameObjectiveInstance::HidePicked(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    entity->SetVisible(false);
    CarrySend(entity->GetHandle(), kPickupMsgInformPickedUp);
    PickupCameraTarget(entity->GetHandle(), false);
}

// Works out which player touched the object and passes the touch on only if this machine controls
// that player. A touch by another machine's player is left to that machine, which reports it to
// the host.
int32_t KyPickupObjectsGameObjectiveInstance::HandleTriggerMessage(KyEntityMessage& message)
{
    const auto* data = message.GetPointerArgument<KyTriggerMessageDefs::MessageData>();
    if (data == nullptr)
        return kMsgResultNoMatch;
    KyEntityHandle other = data->other;
    if (KyGameEntityUtils::IsPlayerEntity(other))
    {
        if (!KyHealthUtils::IsAlive(other))
            return kMsgResultNoMatch;
    }
    else
    {
        // The toucher is not a player, so it is asked for its rider. The empty handle set
        // beforehand means that an entity without an answer counts as having none, and the pick-up
        // is credited to the rider.
        KyEntityMessage rider(kPickupMsgGetRider);
        rider.SetArgument(KyEntityHandle());
        CarrySend(other, rider);
        const KyEntityHandle riderHandle = rider.GetArgument<KyEntityHandle>();
        if (!riderHandle.IsValid() || !KyGameEntityUtils::IsPlayerEntity(riderHandle))
            return kMsgResultNoMatch;
        other = riderHandle;
    }
    KyEntity* player = other.Get();
    if (player == nullptr || (player->GetAuthorityState() != kEntityAuthorityLocal &&
                              player->GetAuthorityState() != kEntityAuthorityRequested))
        return kMsgResultNotHandled;
    return HandleTrigger(data->flag, data->source, other) ? kMsgResultHandled : kMsgResultNotHandled;
}

// Carries out one pick-up, for local touches and for reports from other machines alike. It returns
// false when the touch does not apply, and true when it was dealt with, including touches of
// objects that are unknown or already taken.
bool KyPickupObjectsGameObjectiveInstance::HandleTrigger(uint8_t flag, const KyEntityHandle& object,
                                                         const KyEntityHandle& player)
{
    if (flag != 0 || m_result != kResultActive)
        return false;
    Slot* slot = std::find_if(std::begin(m_slots), std::end(m_slots), [&](const Slot& s) {
        return !s.handle.IsNull() && s.handle.GetIndex() == object.GetIndex();
    });
    // Clearing present below makes this test stop duplicates: if two players claim the same
    // object, the first claim counts and the second changes nothing.
    if (slot == std::end(m_slots) || slot->present == 0)
        return true;
    KyEntity* objectEntity = object.Get();
    Math::KyVector3 p(0.0f, 0.0f, 0.0f);
    // The position is read before anything hides the object, since the effects, the follow-up
    // spawn and the end position all use it.
    if (objectEntity != nullptr)
        p = objectEntity->GetWorldPosition();
    PlayPickupEffects(p.x, p.y, p.z);
    slot->present = 0;
    HidePicked(slot->handle.Get());
    if (!m_spawnOnPickup.IsEmpty())
        KyRequestSpawnEntityImmediateMessageDefs::Send(m_spawnOnPickup.CStr(), p.x, p.y, 0.0f);
    // Keeps this increment from lifting the collected count above the number of registered
    // objects, because SpawnObjects subtracts one from the other to find how many are present.
    if (m_collected < m_spawned)
        ++m_collected;
    m_started = 1;
    if (player.GetIndex() != 0)
        AddContribution(player, 1.0f);
    KyEntity* playerEntity = player.Get();
    if (playerEntity != nullptr && (playerEntity->GetAuthorityState() == kEntityAuthorityLocal ||
                                    playerEntity->GetAuthorityState() == kEntityAuthorityRequested))
    {
        // Opens the grace period in which FromSnapshot ignores the host's count and presence bits,
        // which may have been sent before the host heard of this pick-up.
        m_timeSinceLocalPickUp = 0.0f;
        if (objectEntity != nullptr && !IsHost())
        {
            uint8_t report[KyCarryObjectGameObjectiveInstance::kPeerRequestSize];
            // The host receives the object and player ids and repeats the pick-up there through
            // HandleRemotePickupMessage. Until then this machine has already applied it locally.
            KyCarryObjectGameObjectiveInstance::WritePeerRequest(kMsgPickUpRequest, objectEntity->GetHandle(), player,
                                                                 report);
            KyGameSessionUtils::SendMessage(report, kSendTargetHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                            nullptr, nullptr);
        }
    }
    if (m_collected >= m_total)
    {
        SetEndPosition(p.x, p.y - kEndPositionLift, p.z);
        // Other machines do not end the objective here even when their own count is full; that
        // decision is left to the host.
        if (IsHost())
            Succeed();
        return true;
    }
    if (m_resetTimeOnPickup != 0)
    {
        m_remainingTime = m_timeLimit;
        m_timed = m_timeLimit > 0.0f ? 1 : 0;
    }
    if (m_showReminderOnPickup != 0 && GetCompassMode() != 1)
        KyUpdateCompassMessage::ShowFullScreenCompass();
    // One object has gone, so there is room for the next. On machines other than the host the call
    // requests nothing.
    if (m_spawned < m_total)
        SpawnObjects();
    return true;
}

// Checks a report from another machine and replays it as a pick-up. It returns true on every path,
// including those that drop the report.
bool KyPickupObjectsGameObjectiveInstance::HandleRemotePickupMessage(const uint8_t* message, uint32_t size,
                                                                     const KyNetPeerId* sender)
{
    constexpr const char* kFunction = "KyPickupObjectsGameObjectiveInstance::HandleRemotePickupMessage";
    // Both the received length and the length stated in the message must cover the request, as the
    // reads below go up to byte 11.
    if (message == nullptr || size < KyCarryObjectGameObjectiveInstance::kPeerRequestSize ||
        KyGameSessionMessageDefs::ReadSize(message) < KyCarryObjectGameObjectiveInstance::kPeerRequestSize)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "short pick-up report dropped");
        return true;
    }
    // Reads four bytes with the lowest first: 2C 01 00 00 gives 300. The casts to unsigned come
    // before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
    const auto read = [message](uint32_t at) {
        return int32_t(uint32_t(message[at]) | uint32_t(message[at + 1]) << 8 | uint32_t(message[at + 2]) << 16 |
                       uint32_t(message[at + 3]) << 24);
    };
    KyEntity* object = KyEntityHandle::FromNetworkId(read(4)).Get();
    KyEntity* player = KyEntityHandle::FromNetworkId(read(8)).Get();
    if (object == nullptr || player == nullptr || !object->IsAlive() || !player->IsAlive() ||
        object->GetParent() == player)
        return true;
    // A machine reports only its own players' pick-ups.
    if (!KyCarryObjectGameObjectiveInstance::IsPlayerOfSender(player->GetHandle(), sender))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "pick-up report for a player of another machine dropped");
        return true;
    }
    HandleTrigger(0, object->GetHandle(), player->GetHandle());
    return true;
}

// --- Tick, compass and end --------------------------------------------------------------

void KyPickupObjectsGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (CountDown(m_remainingTime, dt))
    {
        if (IsHost())
        {
            Fail();
            ReleaseObjects();
        }
    }
    for (Slot& slot : m_slots)
    {
        KyEntity* entity = slot.present != 0 ? slot.handle.Get() : nullptr;
        if (entity == nullptr)
            continue;
        // One-time step for objects registered as stationary. Slots filled from a snapshot have
        // this cleared, so a machine that merely mirrors the object does not move it.
        if (slot.stationary != 0)
        {
            slot.stationary = 0;
            KyGameObjectiveUtils::MoveOutOfExtractionZone(entity, 2);
        }
        // landed is latched: once the entity has confirmed ground contact it is not asked again,
        // and a later bounce does not hide its compass arrow.
        if (slot.landed == 0 && CarrySend(slot.handle, kMsgRequestIsOnGround) == kMsgResultHandled)
            slot.landed = 1;
    }
    UpdateCompass();
    UpdateFullScreenCompass();
    m_timeSinceLocalPickUp = std::min(m_timeSinceLocalPickUp + dt, kTimeSinceCap);
}

// Returns up to count present objects together with their slot indices, which the compass needs to
// update slot state. The result is sorted by distance only when there are more objects than asked
// for; otherwise it stays in slot order, so arrows do not swap as the camera moves.
std::vector<std::pair<KyEntity*, uint32_t>> KyPickupObjectsGameObjectiveInstance::FindNearestObjects(
    const float (&point)[3], uint32_t count) const
{
    struct Found
    {
        KyEntity* entity;
        uint32_t slot;
        float distance;
    };
    std::vector<Found> found;
    found.reserve(kSlotCount);
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        KyEntity* entity = m_slots[i].present != 0 ? m_slots[i].handle.Get() : nullptr;
        if (entity == nullptr)
            continue;
        const Math::KyVector3& p = entity->GetPosition();
        const float dx = p.x - point[0], dy = p.y - point[1], dz = p.z - point[2];
        found.push_back({entity, i, std::sqrt(dx * dx + dy * dy + dz * dz)});
    }
    if (found.size() > count)
    {
        // A stable sort leaves objects at equal distance in slot order, so ties do not flicker
        // between frames.
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.distance < b.distance; });
        found.resize(count);
    }
    std::vector<std::pair<KyEntity*, uint32_t>> result;
    result.reserve(found.size());
    for (const Found& f : found)
        result.emplace_back(f.entity, f.slot);
    return result;
}

// Gives the four objects nearest the camera centre one arrow each, numbered from 0. It stops once
// the result is no longer active, so arrows hidden by ClearCompass are not drawn again.
void KyPickupObjectsGameObjectiveInstance::UpdateCompass()
{
    float cx = 0.0f, cy = 0.0f, view[4] = {};
    if (m_result != kResultActive || !PickupCamera(cx, cy, view))
        return;
    const float point[3] = {cx, cy, 0.0f};
    const auto nearest = FindNearestObjects(point, 4);
    const int32_t mode = m_pickupCompassMode == 1 || m_pickupCompassMode == 2 ? m_pickupCompassMode : 0;
    const uint32_t none[2] = {0, 0};
    uint32_t arrow = 0;
    for (const auto& [entity, index] : nearest)
    {
        Slot& slot = m_slots[index];
        if (slot.isNew != 0)
        {
            // The arrow may still carry the state of an earlier object, so it is reset once when a
            // new object first takes it.
            KyResetCompassMessageDefs::Send(kCompassList, int32_t(arrow));
            slot.isNew = 0;
        }
        // An object that has not landed still takes up its arrow number; the arrow is just sent as
        // not shown.
        const bool shown = !(m_compassWaitForLanding != 0 && slot.landed == 0);
        Math::KyVector3 position = entity->GetWorldPosition();
        KyEntityMessage overridePosition(kPickupMsgOverrideCompass);
        // The entity gets a pointer to the local position and may write another target into it.
        // Without an answer the entity's world position stands.
        overridePosition.SetArgument(&position);
        CarrySend(slot.handle, overridePosition);
        KyUpdateCompassMessage::Broadcast(kCompassList, arrow, entity, shown, false, mode, m_borderAdjustment != 0,
                                          position, KyBounds2D(), Math::KyVector3(0, 0, 0), none, -1, &m_compassOverride);
        ++arrow;
    }
    // Hides the arrows not used in this update: with three objects, 0 to 2 were sent and hiding
    // starts at 3.
    CarryHideArrows(arrow, m_borderAdjustment != 0);
}

// Hides every object that has a slot and marks it absent, but keeps the handles for the destructor
// and for GetTrackedEntities.
void KyPickupObjectsGameObjectiveInstance::ReleaseObjects()
{
    for (Slot& slot : m_slots)
        if (!slot.handle.IsNull())
        {
            slot.present = 0;
            HidePicked(slot.handle.Get());
        }
}

void KyPickupObjectsGameObjectiveInstance::ClearCompass()
{
    CarryHideArrows(0, true);
    KyUpdateCompassMessage::HideFullScreenCompass();
}

// The base class goes first, then the objects and the compass are cleared; Fail and Cancel keep
// the same order.
void KyPickupObjectsGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    ReleaseObjects();
    ClearCompass();
}

void KyPickupObjectsGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    ReleaseObjects();
    ClearCompass();
}

void KyPickupObjectsGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    ReleaseObjects();
    ClearCompass();
}

// True as soon as one present object overlaps the camera view, with m_bounds holding the offsets
// for smallest x, smallest y, largest x and largest y. An object counts even if just its edge is
// inside: with the view starting at x = 0, an object at -0.3 reaching 0.5 to the right is on
// screen.
bool KyPickupObjectsGameObjectiveInstance::IsTargetOnScreen()
{
    float cx = 0.0f, cy = 0.0f, view[4] = {};
    if (!PickupCamera(cx, cy, view))
        return false;
    KyScopedLock lock(m_lock);
    for (const Slot& slot : m_slots)
    {
        KyEntity* entity = slot.present != 0 ? slot.handle.Get() : nullptr;
        if (entity == nullptr)
            continue;
        const Math::KyVector3& p = entity->GetWorldPosition();
        const bool off = p.x + m_bounds[2] < view[0] || p.x + m_bounds[0] > view[1] || p.y + m_bounds[3] < view[2] ||
                         p.y + m_bounds[1] > view[3];
        if (!off)
            return true;
    }
    return false;
}

// Lists the arena walls and every object with a slot, collected ones included, since those
// entities still exist.
void KyPickupObjectsGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    networkIds.clear();
    networkIds.reserve(2 + kSlotCount);
    AppendArenaWalls(networkIds);
    for (const Slot& slot : m_slots)
        if (!slot.handle.IsNull())
            networkIds.push_back(uint32_t(slot.handle.GetNetworkId()));
}

void KyPickupObjectsGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    // The comparison prevents an unsigned wrap when the collected count has passed the total, as
    // extra objects can be out when m_concurrent is larger.
    const uint32_t remaining = m_total > m_collected ? m_total - m_collected : 0;
    // A key without text leaves the label as it was.
    const KyStringFixed<64>& key = remaining == 1 ? m_singularLabel : m_pluralLabel;
    const KyStringFixed<64> text = KyGameObjectiveUtils::FormatCountLabel(key.CStr(), int32_t(remaining));
    if (!(text == key))
        display.label = text;
    display.displayStyle = m_hudStyle;
    display.hasValue = m_timeLimit > 0.0f ? 1 : 0;
    display.value = m_remainingTime;
    display.ratio = m_timeLimit > 0.0f ? m_remainingTime / m_timeLimit : 0.0f;
    const bool done = m_total == 0 || m_result == kResultSucceeded;
    // Progress stops at 0.95 until success is confirmed: 1 of 4 shows 0.25, while 4 of 4 still
    // shows 0.95 until the result changes. Treating a total of 0 as done also avoids dividing by
    // zero.
    display.progress = done ? 1.0f : std::clamp(float(m_collected) / float(m_total), 0.0f, 0.95f);
    display.pickupTarget = uint8_t(std::min<uint32_t>(m_total, 255));
    display.pickupDone = done ? display.pickupTarget : uint8_t(std::min<uint32_t>(m_collected, 255));
}

// --- Snapshot ----------------------------------------------------------------------------

void KyPickupObjectsGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    // The time goes in 32 bits: 16 would stop at 127.99 s.
    stream.WriteU32(uint32_t(PickupEncodeTime(m_remainingTime)));
    stream.WriteU8(uint8_t(m_collected));
    uint8_t total = uint8_t(std::min<uint32_t>(m_total, kPickupTotalMask));
    total |= m_side > 0 ? kPickupSideRight : (m_side < 0 ? kPickupSideLeft : 0);
    stream.WriteU8(total);
    if (flags != 0 && !HasStarted())
    {
        // A list byte of 0 has no top bit, so the receiver takes over time and counts but leaves
        // its slots alone.
        stream.WriteU8(0);
        return;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i].handle.IsValid())
            count = i + 1;
    stream.WriteU8(uint8_t(kPickupSnapList | count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const KyEntity* entity = m_slots[i].handle.Get();
        stream.WriteU32(entity != nullptr && entity->GetNetworkId() > 0 ? uint32_t(entity->GetNetworkId()) : 0u);
        stream.WriteU8(m_slots[i].present != 0 ? 1 : 0);
    }
    ResetStartTimer();
}

// Applies the host's state on another machine. The fixed part is read completely before it is
// assigned, so a snapshot with too many slots changes none of the members below; the base class
// has already taken its own part by then.
void KyPickupObjectsGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    constexpr const char* kFunction = "KyPickupObjectsGameObjectiveInstance::FromSnapshot";
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    if (stream.IsEndOfStream())
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "pick-up snapshot without its tail dropped");
        return;
    }
    const float remaining = float(int32_t(stream.ReadU32())) / 256.0f;
    const uint8_t collected = stream.ReadU8();
    const uint8_t total = stream.ReadU8();
    const uint8_t list = stream.ReadU8();
    const uint32_t count = list & ~kPickupSnapList;
    if ((list & kPickupSnapList) != 0 && count > kSlotCount)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "pick-up snapshot with %u slots dropped", count);
        return;
    }
    m_remainingTime = remaining;
    m_total = total & kPickupTotalMask;
    // No side bit means 0. If both bits were set, the left one would win and give -1.
    m_side = (total & (kPickupSideLeft | kPickupSideRight)) == 0 ? 0 : ((total & kPickupSideLeft) != 0 ? -1 : 1);
    // Shortly after a local pick-up the host's numbers can be out of date. If this machine has
    // just counted its fourth object and a snapshot still says 3, the count stays at 4 until the
    // grace period ends.
    const bool graceOver = m_timeSinceLocalPickUp >= KyGameEntityUtils::ClampToPlaybackDelay(kCountGrace);
    if (graceOver)
        m_collected = collected;
    if ((list & kPickupSnapList) == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (stream.IsEndOfStream())
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "pick-up snapshot cut short");
            return;
        }
        const uint32_t id = stream.ReadU32();
        const uint8_t present = stream.ReadU8();
        Slot& slot = m_slots[i];
        // Id 0 marks an empty slot, and values above INT32_MAX would turn negative in the cast
        // below. Both clear the slot.
        if (id == 0 || id > uint32_t(INT32_MAX))
        {
            slot = Slot();
            continue;
        }
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(int32_t(id));
        KyEntity* entity = handle.Get();
        // Registers an object when its entity exists here and the slot held another one. Comparing
        // indices keeps repeated snapshots from registering it again or raising m_spawned; an
        // entity that is not there yet gets another chance with the next snapshot.
        if (entity != nullptr && slot.handle.GetIndex() != handle.GetIndex())
        {
            slot.handle = entity->GetHandle();
            slot.isNew = 1;
            slot.stationary = 0;
            CarryRegisterWithEntity(entity, m_bounds[0], m_bounds[1], m_bounds[2], m_bounds[3], m_receiver);
            ++m_spawned;
        }
        // The grace period holds back just the presence bit; new objects have already been
        // registered above.
        if (!graceOver)
            continue;
        const uint8_t was = slot.present;
        slot.present = present & 1;
        if (entity == nullptr)
            continue;
        // Effects play on the change from present to absent. For a pick-up made on this machine
        // HandleTrigger has already cleared present, so they are not played a second time.
        if (was != 0 && slot.present == 0)
        {
            const Math::KyVector3& p = entity->GetWorldPosition();
            PlayPickupEffects(p.x, p.y, p.z);
            HidePicked(entity);
        }
        else if (was == 0 && slot.present != 0)
            entity->SetVisible(true);
    }
    for (uint32_t i = count; i < kSlotCount; ++i)
        m_slots[i] = Slot();
    // Fills the indices of objects already spawned with placeholders. SpawnObjects starts reading
    // at m_spawned, so if this machine becomes host, newly scattered points land at the indices it
    // asks for: with 5 spawned, 0 to 4 are filler and the first real point is 5.
    while (m_interestPoints.size() < m_spawned)
        m_interestPoints.push_back({0.0f, 0.0f});
}

// --- Messages -----------------------------------------------------------------------------

int32_t KyPickupObjectsGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgPostTick)
    {
        // Waits for a post-tick message whose result is false before starting the ambient rules.
        // The pending bit is cleared on all machines, although only the host starts them.
        if (!message.GetResult<bool>() && (m_flags & kPickupFlagRulesPending) != 0)
        {
            if (IsHost())
                TriggerAmbientSpawnRules();
            m_flags &= uint8_t(~kPickupFlagRulesPending);
        }
        return kMsgResultHandled;
    }
    if (id == kMsgTrigger)
        return HandleTriggerMessage(message);
    if (id == kMsgInformSpawnEntityDeferred)
        return RegisterSpawnedObject(message);
    if (id == kPickupMsgFindFbiTargets)
    {
        if (m_result != kResultActive)
            return kMsgResultNotHandled;
        auto* targets = message.GetArgument<KyFbiTargetCandidateList*>();
        for (const Slot& slot : m_slots)
            if (!slot.handle.IsNull())
            {
                if (targets != nullptr)
                    targets->push_back({slot.handle, kPickupFbiWeight});
                // One candidate is enough: the first slot with a handle is offered and the search
                // ends.
                break;
            }
        return kMsgResultHandled;
    }
    return KyGameObjectiveInstance::HandleMessage(message);
}
