/*
 * Runs a timed hold-out whose host decides the end while peers follow its snapshots. Begin only
 * arms state bits; the post-tick message works them off in order: prune, arena walls, spawn rules,
 * and on a later post tick the targets for reported enemies. Tick counts the time down to success,
 * an enemy's arrival at the target also succeeds, and a level end with time left fails. Succeed,
 * Fail and Cancel share ReleaseObjectiveEntities, which gives back enemies, target, rule
 * instances, markers and walls. The handles in m_tracked tie these steps together.
 */
#include "game/objective/KySurvivalGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/components/KyTriggerComponent.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveServices.h"

namespace
{
// Message ids are hashes of the message names, so each string must match the sender's spelling
// exactly. They are constexpr because HandleMessage uses several of them as case labels.
constexpr uint32_t kSurvivalMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSurvivalMsgDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kSurvivalMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kSurvivalMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kSurvivalMsgAddEntity = KyHash::Compute("AddEntityToObjective");
constexpr uint32_t kSurvivalMsgSpawnReport = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kSurvivalMsgApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kSurvivalMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kSurvivalMsgTriggerRule = KyHash::Compute("RequestTriggerSpecialEnemySpawnRule");
constexpr uint32_t kSurvivalMsgTimerRule = KyHash::Compute("RequestTriggerSpawnRuleTimer");
constexpr uint32_t kSurvivalMsgSafeDestination = KyHash::Compute("RequestFlagForExtractionBeamSafeDestination");
constexpr uint32_t kSurvivalMsgSetTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t kSurvivalMsgInaccessible = KyHash::Compute("RequestSetInaccessibleTarget");
constexpr uint32_t kSurvivalMsgWait = KyHash::Compute("RequestWait");
constexpr uint32_t kSurvivalMsgTimer = KyHash::Compute("OverrideObjectiveTimer");
constexpr uint32_t kSurvivalMsgEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t kSurvivalMsgAllowRetreat = KyHash::Compute("SetAllowedToRetreat");
constexpr uint32_t kSurvivalMsgRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t kSurvivalMsgRemove = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kSurvivalMsgRemoveInstance = KyHash::Compute("RemoveSpawnRuleInstance");
constexpr uint32_t kSurvivalMsgRemoveStagger = KyHash::Compute("AiDirector.RemoveEnemiesFromStaggerList");
constexpr uint32_t kSurvivalMsgCleanQueue = KyHash::Compute("CleanSpawnQueue");
// The two end behaviours that get special treatment in ReleaseObjectiveEntities. With another
// value the enemies are only allowed to despawn and lose their end buffs.
constexpr int32_t kSurvivalEndRemove = 1;
constexpr int32_t kSurvivalEndRetreat = 2;

// Sends one argument to whoever subscribed to the message id. Without an entity manager the
// message is dropped silently, so callers need no check of their own.
template <class T>
void SurvivalToSubscribers(uint32_t id, const T& argument)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument(argument);
        entities->SendMsgToSubscribers(message);
    }
}

// The same for a single receiver: the message goes to the entity behind the handle, not to the
// subscribers.
template <class T>
void SurvivalToEntity(const KyEntityHandle& target, uint32_t id, const T& argument)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument(argument);
        entities->SendMsg(target, message);
    }
}

// A random x between the two distances left or right of the camera, wrapped into the level.
float SurvivalRandomLevelX(float cameraX, float minDistance, float maxDistance, const KyLevelRange& range)
{
    // Distance and side are drawn separately, so both sides are equally likely. For example, with
    // the camera at 90, a distance of 30 and a level from -100 to 100, the right side gives 120,
    // which wraps to -80.
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const float distance = random->RandRange(minDistance, maxDistance);
    const float x = random->RandUnit() < 0.5f ? cameraX - distance : cameraX + distance;
    return KyMathUtils::Wrap(x, range.m_left, range.m_right);
}
}  // namespace

KySurvivalGameObjectiveInstance::KySurvivalGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                 float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    // The receiver gives this object, which is no entity itself, a handle that others can send to.
    // The reference taken here is given back in the destructor.
    m_receiver = new KyEntityMessageReceiver<KySurvivalGameObjectiveInstance>(this);
    m_receiver->AddRef();
    const auto& params = objectiveTemplate.GetParams();
    // A template of another type skips the whole block: the members keep their defaults, m_time
    // stays 0 and no removal listener is added.
    if (const auto* survival = dynamic_cast<const KySurvivalGameObjectiveTemplate*>(&objectiveTemplate))
    {
        m_relevantRules = survival->relevantSpawnRules;
        m_timerRules = survival->ambientSpawnRulesWithTimer;
        m_targetObject = survival->targetObject;
        m_label = survival->label;
        m_leftWall = params.arenaLeftWallEntity;
        m_rightWall = params.arenaRightWallEntity;
        // timePercent is a change, not a share: a time of 60 with 50 gives 90, with -50 it gives
        // 30, and with 0 it stays 60.
        m_time = survival->time + survival->time * (timePercent / 100.0f);
        m_minObjectDistance = survival->minObjectDist;
        m_maxObjectDistance = survival->maxObjectDist;
        m_inaccessibleTarget = survival->inaccessibleTarget;
        // An inaccessible target drops the target distances, which makes HasTargetDistance false.
        // That keeps SendTargets from creating a target entity and sends it to its side-choosing
        // branch instead.
        m_minTargetDistance = m_inaccessibleTarget ? 0.0f : survival->minTargetDist;
        m_maxTargetDistance = m_inaccessibleTarget ? 0.0f : survival->maxTargetDist;
        m_catchUpDistance = survival->catchUpDistance;
        m_wallOffsetX = params.arenaWallOffsetX;
        m_highPoiPercent = params.highPoiPercent;
        m_triggerInterval = survival->spawnRuleTriggerInterval;
        m_compassMode = survival->compassMode;
        m_hudStyle = params.hudStyle;
        m_overrideTimer = survival->overrideTimer;
        m_arenaWalls = params.arenaWalls;
        m_utilizeEntityTimer = survival->utilizeEntityTimer;
        m_borderAdjustment = params.enableHorizontalBorderAdjustment;
        m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
        m_endBuffs = params.removeBuffsOnEnd;
        m_endBehavior = survival->endBehavior;
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            // The flag records that the listener was really added, so that the destructor takes
            // off only what was put on.
            entities->AddRemovalListener<&KySurvivalGameObjectiveInstance::OnEntityRemoved>(this);
            m_removalListener = true;
        }
    }
    SetCompassMode(1, params.reminderMode);
}

KySurvivalGameObjectiveInstance::~KySurvivalGameObjectiveInstance()
{
    // The owner is cleared first because the receiver is reference counted: someone else's
    // reference can keep it past this destructor, and it must not go on pointing at this object.
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_removalListener)
        entities->RemoveRemovalListener<&KySurvivalGameObjectiveInstance::OnEntityRemoved>(this);
}

KyEntityHandle KySurvivalGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

// Catches enemies that leave the level without a death message. One that was already emptied by
// its death is simply not found again.
void KySurvivalGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    if (entity != nullptr)
        RemoveTrackedEntity(entity->GetHandle());
}

void KySurvivalGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    // The run state is set anew, so a second Begin does not inherit enemies, target or arrival
    // time from an earlier run. Walls and spawn rules are only requested through bits here; the
    // next post tick carries them out.
    ResetBeginValues();
    KyScopedLock lock(m_survivalLock);
    m_tracked.clear();
    m_target = KyEntityHandle();
    m_arrivalTime = 0.0f;
    m_spawnedCount = 0;
    m_remainingTime = m_time;
    m_stateBits = uint8_t(m_stateBits | kBitTriggerRules | kBitCreateWalls | kBitLevelRunning);
    // A time of 0 or less makes the objective untimed.
    m_timed = m_time > 0.0f ? 1 : 0;
}

void KySurvivalGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (CountDown(m_remainingTime, dt))
    {
        // Only the host turns the elapsed time into a success. A peer does nothing here and takes
        // the end from the host's snapshot.
        if (IsHost())
        {
            KyPlayerHandleArray players;
            KyGameEntityUtils::GetPlayerCharacters(players);
            for (int32_t i = 0; i < players.count; ++i)
                if (const KyEntity* player = players.handles[i].Get())
                {
                    // The first player whose handle still resolves gives the end position, with 2
                    // taken off its y. If none resolves, the objective succeeds without setting
                    // one.
                    SetEndPosition(player->GetPosition().x, player->GetPosition().y - 2.0f,
                                   float(player->GetDepth()));
                    break;
                }
            Succeed();
        }
    }
    UpdateCompass();
    UpdateFullScreenCompass();
}

void KySurvivalGameObjectiveInstance::HandlePostTick(float dt, bool flag)
{
    if (flag)
        return;
    // Emptied entries are dropped here, at a fixed point of the tick, rather than at the moment of
    // removal, when a loop over m_tracked may be running.
    if ((m_stateBits & kBitPrune) != 0)
    {
        KyScopedLock lock(m_survivalLock);
        m_tracked.erase(std::remove_if(m_tracked.begin(), m_tracked.end(),
                                       [](const KyEntityHandle& handle) { return handle.Get() == nullptr; }),
                        m_tracked.end());
        m_stateBits = uint8_t(m_stateBits & ~kBitPrune);
    }
    // The countdown runs only while no trigger is pending. With an interval of 10 the rules are
    // requested again about 10 seconds after the last request; with an interval of 0 the countdown
    // never starts.
    if ((m_stateBits & kBitTriggerRules) == 0 && m_retriggerCountdown > 0.0f)
    {
        m_retriggerCountdown -= dt;
        if (m_retriggerCountdown <= 0.0f)
            m_stateBits |= kBitTriggerRules;
    }
    if ((m_stateBits & kBitCreateWalls) != 0)
    {
        if (m_arenaWalls)
            CreateArenaWalls(m_leftWall.CStr(), m_rightWall.CStr(), m_wallOffsetX);
        m_stateBits = uint8_t(m_stateBits & ~kBitCreateWalls);
    }
    if ((m_stateBits & kBitTriggerRules) != 0)
    {
        m_stateBits = uint8_t(m_stateBits & ~kBitTriggerRules);
        // The countdown is reloaded on peers too, although only the host sends the rules. A host
        // that cannot send them cancels, since no enemies would come.
        m_retriggerCountdown = m_triggerInterval;
        if (IsHost() && !TriggerSpawnRules())
            Cancel();
    }
    else if ((m_stateBits & kBitSendTargets) != 0)
    {
        // This sits in the else branch, so a spawn report that arrives while the rules are being
        // triggered gets its targets on a later post tick, not in the same one.
        m_stateBits = uint8_t(m_stateBits & ~kBitSendTargets);
        m_started = 1;
        SendTargets();
    }
    if (HasTargetDistance())
        UpdateTargetApproach(dt);
    if (m_utilizeEntityTimer)
        ApplyEntityTimerOverride();
}

// Asks the AI director for the enemies; they come back through HandleSpawnReport because the
// receiver's handle is given as requester. Peers return true without sending, as false means
// failure and makes the caller cancel.
bool KySurvivalGameObjectiveInstance::TriggerSpawnRules()
{
    if (!IsHost())
        return true;
    KyScopedLock lock(m_survivalLock);
    if (KyEntityMgr::PeekInstance() == nullptr || m_receiver == nullptr)
        return false;
    for (const KyStringFixed<64>& rule : m_relevantRules)
    {
        KyAiDirectorComponent::RequestSpawnInfo info;
        info.ruleName = rule;
        info.requester = m_receiver->GetHandle();
        // The first interest point is the spawn place. Without object distances, or when no points
        // could be calculated, the request goes out with its default position.
        if (HasObjectDistance() && !m_interestPoints.empty())
        {
            info.positionX = m_interestPoints[0].x;
            info.positionY = m_interestPoints[0].y;
            info.positionMode = 1;
        }
        // The request travels by address and lives only for this pass of the loop, so a receiver
        // has to copy whatever it wants to keep.
        SurvivalToSubscribers(kSurvivalMsgTriggerRule, &info);
    }
    // Timer rules are started once, while the relevant rules above go out again on each trigger.
    // The bit also travels in the snapshot, so peers know that the timers are running.
    if ((m_stateBits & kBitTimerRulesStarted) == 0)
    {
        for (const KyStringFixed<64>& rule : m_timerRules)
        {
            KyRequestTriggerSpawnRuleWithTimerData data;
            data.ruleName = rule;
            data.requester = m_receiver->GetHandle();
            KyEntityMessage message(kSurvivalMsgTimerRule);
            message.SetArgument(data);
            // The receivers get m_ruleInstances as the place to put the instances they start.
            // ReleaseObjectiveEntities later asks for the removal of each one listed there.
            message.SetResult<std::vector<KyHash>*>(&m_ruleInstances);
            KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
        }
        m_stateBits |= kBitTimerRulesStarted;
    }
    return true;
}

// Adds the reported enemies to those already tracked, so several reports add up. The new ones get
// their targets through kBitSendTargets on a post tick, together with the older ones.
void KySurvivalGameObjectiveInstance::HandleSpawnReport(const std::vector<KyEntityHandle>* spawned)
{
    if (spawned == nullptr)
        return;
    KyScopedLock lock(m_survivalLock);
    for (const KyEntityHandle& handle : *spawned)
        SurvivalToEntity(handle, kSurvivalMsgSafeDestination, true);
    m_tracked.insert(m_tracked.end(), spawned->begin(), spawned->end());
    m_stateBits |= kBitSendTargets;
    // Deaths do not lower this value. It serves as a sign that something was spawned, and the
    // target checks stay off while it is 0.
    m_spawnedCount = int32_t(m_tracked.size());
}

// Tells the tracked enemies where to go. The first call on the host creates the target entity;
// later calls, and peers that know the target, only pass its handle on.
void KySurvivalGameObjectiveInstance::SendTargets()
{
    KyScopedLock lock(m_survivalLock);
    if (HasTargetDistance())
    {
        if (!IsHost() || m_interestPoints.size() < 2 || !m_target.IsNull())
        {
            // Later reports reach the target that exists already.
            if (!m_target.IsNull())
                for (const KyEntityHandle& handle : m_tracked)
                    SurvivalToEntity(handle, kSurvivalMsgSetTarget, m_target);
            return;
        }
        // The second interest point is the target's place, the first being the spawn place. The
        // size check above covers the case in which CalculateInterestPoints found no view and left
        // the list empty.
        const float at[2] = {m_interestPoints[1].x, m_interestPoints[1].y};
        KyEntity* target =
            KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 0, m_targetObject.CStr(), 0, true, true, KyAnyValue());
        if (target == nullptr)
            return;
        // The objective hears who enters the target (an enemy there fails it).
        if (KyTriggerComponent* trigger = target->GetComponent<KyTriggerComponent>())
            trigger->AddListener(m_receiver->GetHandle());
        m_target = target->GetHandle();
        for (const KyEntityHandle& handle : m_tracked)
            SurvivalToEntity(handle, kSurvivalMsgSetTarget, m_target);
    }
    else if (m_inaccessibleTarget)
    {
        KyRandNumManager* random = KyRandNumManager::GetInstance();
        // A draw below 50 out of 100 picks side 1, otherwise side 2. It is drawn once per call, so
        // all enemies get the same side.
        const int32_t side = random->RandIndex(100) < 50 ? 1 : 2;
        for (const KyEntityHandle& handle : m_tracked)
            SurvivalToEntity(handle, kSurvivalMsgInaccessible, side);
    }
}

// Succeeds once ApproachTarget reports the arrival; m_arrivalTime is passed by reference to keep
// its progress between ticks. Peers also set the end position but leave the ending to the host.
void KySurvivalGameObjectiveInstance::UpdateTargetApproach(float dt)
{
    if (m_spawnedCount == 0 || m_result != kResultActive)
        return;
    KyScopedLock lock(m_survivalLock);
    const KyEntity* target = m_target.Get();
    if (target == nullptr || !KyDefendObjectiveKinds::ApproachTarget(m_tracked, *target, m_catchUpDistance, dt, m_arrivalTime))
        return;
    SetEndPosition(target->GetPosition().x, target->GetPosition().y, float(target->GetDepth()));
    if (IsHost())
        Succeed();
}

bool KySurvivalGameObjectiveInstance::QueryEntityTimer(float& remaining, float& total)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // -1 stands for no answer, in the outputs as well as in the message sent below. A timer of 0
    // is therefore a valid answer, and with no live enemy the function returns false.
    remaining = -1.0f;
    total = -1.0f;
    if (entities == nullptr || (m_stateBits & kBitPrune) != 0)
        return false;
    for (const KyEntityHandle& handle : m_tracked)
    {
        if (handle.Get() == nullptr)
            continue;
        KyEntityMessage message(kSurvivalMsgTimer);
        message.SetArgument(-1.0f);
        message.SetResult(-1.0f);
        entities->SendMsg(handle, message);
        remaining = message.GetArgument<float>();
        total = message.GetResult<float>();
    }
    return remaining >= 0.0f && total >= 0.0f;
}

void KySurvivalGameObjectiveInstance::ApplyEntityTimerOverride()
{
    float remaining = 0.0f, total = 0.0f;
    if (!QueryEntityTimer(remaining, total))
        return;
    // The flag is cleared only after an answer, so the question is repeated each post tick until
    // an enemy answers, and the timer is then taken over once. From there Tick counts the adopted
    // time.
    m_utilizeEntityTimer = false;
    m_remainingTime = remaining;
    m_time = total;
    m_timed = remaining > 0.0f ? 1 : 0;
}

bool KySurvivalGameObjectiveInstance::IsTargetOnScreen()
{
    KyScopedLock lock(m_survivalLock);
    return KyDefendObjectiveKinds::IsAnyOnScreen(m_tracked);
}

void KySurvivalGameObjectiveInstance::UpdateCompass()
{
    // Without this check Tick would bring back the markers that ReleaseObjectiveEntities has just
    // hidden.
    if (m_result != kResultActive)
        return;
    KyScopedLock lock(m_survivalLock);
    const int32_t mode = m_compassMode == 1 || m_compassMode == 2 ? m_compassMode : 0;
    KyDefendObjectiveKinds::ShowCompassMarkers(m_tracked, mode, m_borderAdjustment, &m_compassOverride);
}

bool KySurvivalGameObjectiveInstance::RemoveTrackedEntity(const KyEntityHandle& handle)
{
    KyScopedLock lock(m_survivalLock);
    // Entries are matched by handle index alone. A null handle is rejected below, as emptied
    // entries could otherwise match it.
    const auto found = std::find_if(m_tracked.begin(), m_tracked.end(), [&](const KyEntityHandle& tracked) {
        return tracked.GetIndex() == handle.GetIndex();
    });
    if (found == m_tracked.end() || handle.IsNull())
        return false;
    // After the end or outside a running level the entry is still emptied, but no pruning or new
    // wave is requested.
    if (m_result == kResultActive && (m_stateBits & kBitLevelRunning) != 0)
    {
        m_stateBits |= kBitPrune;
        // Losing the last tracked enemy calls the next wave at once instead of waiting out the
        // countdown, but only if the objective repeats its rules at all. With an interval of 0
        // nothing is triggered again.
        if (m_tracked.size() <= 1 && m_triggerInterval > 0.0f)
            m_stateBits |= kBitTriggerRules;
    }
    *found = KyEntityHandle();
    return true;
}

// Common cleanup of all three endings. Retreat comes on top of the normal release: those enemies
// may despawn and lose their end buffs first, and are then sent away.
void KySurvivalGameObjectiveInstance::ReleaseObjectiveEntities()
{
    KyScopedLock lock(m_survivalLock);
    if (m_endBehavior == kSurvivalEndRemove)
    {
        for (const KyEntityHandle& handle : m_tracked)
            SurvivalToSubscribers(kSurvivalMsgRemove, handle);
    }
    else
    {
        for (const KyEntityHandle& handle : m_tracked)
            if (!handle.IsNull())
            {
                SurvivalToEntity(handle, kSurvivalMsgEnableDespawn, true);
                KyDefendObjectiveKinds::RemoveEndBuffs(handle, m_endBuffs);
            }
        if (m_endBehavior == kSurvivalEndRetreat)
            KyDefendObjectiveKinds::SendEndRetreat(m_tracked);
    }
    if (!m_target.IsNull())
        SurvivalToSubscribers(kSurvivalMsgRemove, m_target);
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
    KyUpdateCompassMessage::HideFullScreenCompass();
    // Besides the living enemies, pending spawns have to go: timer instances, stagger entries of
    // the rules, and queued requests, which are found by the receiver handle they were made with.
    for (const KyHash& instance : m_ruleInstances)
        SurvivalToSubscribers(kSurvivalMsgRemoveInstance, instance);
    for (const KyStringFixed<64>& rule : m_relevantRules)
        SurvivalToSubscribers(kSurvivalMsgRemoveStagger, rule);
    SurvivalToSubscribers(kSurvivalMsgCleanQueue, m_receiver->GetHandle());
    DestroyArenaWalls();
}

void KySurvivalGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    ReleaseObjectiveEntities();
}

void KySurvivalGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    ReleaseObjectiveEntities();
}

void KySurvivalGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    ReleaseObjectiveEntities();
}

void KySurvivalGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    KyScopedLock lock(m_survivalLock);
    display.label = KyDefendObjectiveKinds::LocalisedLabel(m_label.CStr());
    if (m_result == kResultSucceeded)
        display.progress = 1.0f;
    else if (m_remainingTime > 0.0f && m_time > 0.0f)
        display.progress = std::clamp(1.0f - m_remainingTime / m_time, 0.0f, 0.95f);
    else
        display.progress = 0.0f;
    float remaining = m_remainingTime;
    float total = m_time;
    float answeredRemaining = 0.0f, answeredTotal = 0.0f;
    // The enemies' timer replaces only the displayed numbers here; m_remainingTime still decides
    // the end. The ratio is the remaining share, so it falls while progress rises.
    if (m_overrideTimer && QueryEntityTimer(answeredRemaining, answeredTotal))
    {
        remaining = answeredRemaining;
        total = answeredTotal;
    }
    display.value = remaining;
    display.ratio = total > 0.0f ? remaining / total : 0.0f;
    display.hasValue = total > 0.0f ? 1 : 0;
    display.displayStyle = m_hudStyle;
}

// Writes, after the base part, a bit byte, the time, the spawn count and, if bit 1 is set, the
// target's network id. FromSnapshot reads in this same order, so both must change together.
void KySurvivalGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    KyScopedLock lock(m_survivalLock);
    const bool withTarget = HasStarted() || flags == 0;
    stream.WriteU8(uint8_t((withTarget ? 1 : 0) | ((m_stateBits & kBitTimerRulesStarted) != 0 ? 2 : 0)));
    KyDefendObjectiveKinds::WriteTime(stream, m_remainingTime);
    // The count only tells the peer whether any were spawned: a multiple of
    // 256 travels as 255 so that it is never taken for none.
    const int32_t count = m_spawnedCount != 0 && (m_spawnedCount & 0xFF) == 0 ? 255 : m_spawnedCount;
    stream.WriteU8(uint8_t(count & 0xFF));
    if (!withTarget)
        return;
    // All bits set means that there is no target yet, which keeps the field's size the same in
    // both cases.
    stream.WriteU32(m_target.IsNull() ? 0xFFFFFFFFu : uint32_t(m_target.GetNetworkId()));
    ResetStartTimer();
}

void KySurvivalGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    FollowHostEnd(result);
    // The whole tail is read before any of it is taken: a cut one is dropped.
    uint8_t bits = 0, spawned = 0;
    float remaining = 0.0f;
    uint32_t reference = 0;
    if (!KyDefendObjectiveKinds::CheckedRead8(stream, bits) ||
        !KyDefendObjectiveKinds::CheckedReadTime(stream, remaining) ||
        !KyDefendObjectiveKinds::CheckedRead8(stream, spawned) ||
        ((bits & 1) != 0 && !KyDefendObjectiveKinds::CheckedRead32(stream, reference)))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KySurvivalGameObjectiveInstance::FromSnapshot",
              "survival snapshot cut short; dropped");
        return;
    }
    KyScopedLock lock(m_survivalLock);
    m_stateBits = uint8_t((m_stateBits & ~kBitTimerRulesStarted) | ((bits & 2) != 0 ? kBitTimerRulesStarted : 0));
    m_remainingTime = remaining;
    // The sign is irrelevant, as the value is only compared with 0: a sent 255 becomes -1 and
    // still counts as spawned.
    m_spawnedCount = int32_t(int8_t(spawned));
    if ((bits & 1) == 0)
        return;
    // A known target is kept. If the entity does not exist on this machine yet, m_target stays
    // empty and a later snapshot tries again.
    if (m_target.IsNull())
        if (const KyEntity* entity = KyEntityHandle::FromNetworkId(int32_t(reference)).Get())
            m_target = entity->GetHandle();
}

// Fills the list with exactly two points in fixed order, spawn place and target, because the other
// methods read them by index. Both are added even when their distances are unused; without a
// placement view the list stays empty.
void KySurvivalGameObjectiveInstance::CalculateInterestPoints()
{
    constexpr const char* kFunction = "KySurvivalGameObjectiveInstance::CalculateInterestPoints";
    m_interestPoints.clear();
    KyDefendObjectiveKinds::PlacementView view;
    if (!KyDefendObjectiveKinds::GetPlacementView(kFunction, "survival", view))
        return;
    const KyLevelRange* range = view.range;
    const float cx = view.cameraX;
    KyInterestPoint object;
    if (HasObjectDistance())
    {
        const KyLevelPoiTrackerComponent* tracker = KyDefendObjectiveKinds::FindPoiTracker(kFunction);
        object.x = SurvivalRandomLevelX(cx, m_minObjectDistance, m_maxObjectDistance, *range);
        object.y = -20.0f;
        // The percentage is the chance of moving the spawn place to the highest point within 10
        // units on either side. At 0 it never happens; without a tracker or a point found, the
        // drawn x and -20 remain.
        if (tracker != nullptr && m_highPoiPercent > KyRandNumManager::GetInstance()->RandUnit() * 100.0f)
        {
            float highX = 0.0f, highY = 0.0f;
            if (tracker->FindHighestPoint(object.x - 10.0f, object.x + 10.0f, highX, highY))
            {
                object.x = KyMathUtils::Wrap(highX, range->m_left, range->m_right);
                object.y = highY;
            }
        }
    }
    m_interestPoints.push_back(object);
    // The stored distances of an inaccessible target are 0, so a fixed distance of 10 is used for
    // its point.
    const float minTarget = m_inaccessibleTarget ? 10.0f : m_minTargetDistance;
    const float maxTarget = m_inaccessibleTarget ? 10.0f : m_maxTargetDistance;
    KyInterestPoint target;
    target.x = SurvivalRandomLevelX(cx, minTarget, maxTarget, *range);
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(target.x);
    // The target stands on the ground found below it; where the ray finds none, -20 is used.
    target.y = ground == KyGameCollisionUtil::kNoHeight ? -20.0f : ground;
    m_interestPoints.push_back(target);
    if (m_minTargetDistance != 0.0f || m_maxTargetDistance != 0.0f)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Target point at x=%f distance from camera=%f",
              double(target.x), double(std::fabs(target.x - cx)));
}

void KySurvivalGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    KyScopedLock lock(m_survivalLock);
    networkIds.clear();
    // Room for two arena walls, the enemies and the target.
    networkIds.reserve(2 + m_tracked.size() + 1);
    AppendArenaWalls(networkIds);
    for (const KyEntityHandle& handle : m_tracked)
        networkIds.push_back(uint32_t(handle.GetNetworkId()));
    if (!m_target.IsNull())
        networkIds.push_back(uint32_t(m_target.GetNetworkId()));
}

int32_t KySurvivalGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSurvivalMsgPostTick:
        // The argument is the time step and the result slot carries the flag that makes
        // HandlePostTick skip the tick.
        HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kSurvivalMsgDeath:
    {
        if (m_result != kResultActive)
            return kMsgResultNotHandled;
        if (const auto* death = message.GetPointerArgument<KyUpdateStatsMessage::tDeathInfo>())
            RemoveTrackedEntity(death->dying);
        return kMsgResultHandled;
    }
    case kSurvivalMsgApplyDamage:
    {
        KyScopedLock lock(m_survivalLock);
        return KyDefendObjectiveKinds::AddDamageContribution(*this, message, m_tracked);
    }
    case kSurvivalMsgTrigger:
    {
        // Without a target distance or before the first spawn, a trigger message cannot concern
        // the target.
        if (m_result != kResultActive || !HasTargetDistance() || m_spawnedCount == 0)
            return kMsgResultNotHandled;
        KyScopedLock lock(m_survivalLock);
        return KyDefendObjectiveKinds::FailOnTargetTrigger(*this, message, m_target, m_tracked);
    }
    case kSurvivalMsgLevelStart:
        m_stateBits |= kBitLevelRunning;
        return kMsgResultHandled;
    case kSurvivalMsgLevelEnd:
        // The bit is cleared before Fail, so removals during the cleanup do not ask for a new
        // wave. An untimed objective has no time left and is not failed here.
        m_stateBits = uint8_t(m_stateBits & ~kBitLevelRunning);
        if (m_remainingTime > 0.0f)
            Fail();
        return kMsgResultHandled;
    case kSurvivalMsgAddEntity:
    {
        KyScopedLock lock(m_survivalLock);
        // An entity added this way is tracked like the spawned ones, but does not itself change
        // m_spawnedCount or request targets.
        m_tracked.push_back(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    case kSurvivalMsgSpawnReport:
        HandleSpawnReport(message.GetArgument<std::vector<KyEntityHandle>*>());
        message.SetFlag(kMsgFlagAnswered);
        return kMsgResultHandled;
    default:
        return KyGameObjectiveInstance::HandleMessage(message);
    }
}
