/*
 * Runs an objective in which enemies carrying an item are spawned, a keycard is thrown after a
 * carrier dies, and picking it up or returning it brings success. The host drives the sub-states
 * from the PostTick message: waiting for carriers, carriers alive, item dropped, and acquired at a
 * checkpoint; other peers follow through snapshots. Begin only raises a spawn request, which the
 * next post tick carries out, and the enemies are reported back later by message. The carrier list
 * is shared between ticks, messages and snapshots under m_itemLock. Success, failure and
 * cancellation end in the same cleanup.
 */
#include "game/objective/KyObtainEnemyItemGameObjectiveInstance.h"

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
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyHealthUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveServices.h"

namespace
{
// Computed at compile time, which allows the ids to be used as case labels in HandleMessage.
constexpr uint32_t kItemMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kItemMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kItemMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kItemMsgAddEntity = KyHash::Compute("AddEntityToObjective");
constexpr uint32_t kItemMsgSpawnReport = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kItemMsgAcquired = KyHash::Compute("CheckpointPickupAcquired");
constexpr uint32_t kItemMsgReturned = KyHash::Compute("CheckpointPickupReturned");
constexpr uint32_t kItemMsgNumEnemies = KyHash::Compute("CalculateSpawnRuleNumEnemies");
constexpr uint32_t kItemMsgClearBank = KyHash::Compute("ClearBonusLevelBank");
constexpr uint32_t kItemMsgTimerRule = KyHash::Compute("RequestTriggerSpawnRuleTimer");
constexpr uint32_t kItemMsgSpecialRule = KyHash::Compute("RequestTriggerSpecialEnemySpawnRule");
constexpr uint32_t kItemMsgSafeDestination = KyHash::Compute("RequestFlagForExtractionBeamSafeDestination");
constexpr uint32_t kItemMsgAllowRetreat = KyHash::Compute("SetAllowedToRetreat");
constexpr uint32_t kItemMsgRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t kItemMsgEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t kItemMsgOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kItemMsgPickupPresent = KyHash::Compute("IsCheckpointPickupPresentInLevel");
constexpr uint32_t kItemMsgLull = KyHash::Compute("Ai.EngageLull");
constexpr uint32_t kItemMsgRemove = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kItemMsgClearTarget = KyHash::Compute("ClearObjectiveTarget");
constexpr uint32_t kItemMsgDefaultPalette = KyHash::Compute("SetDefaultPaletteForCurrentGroup");
constexpr uint32_t kItemMsgRemoveInstance = KyHash::Compute("RemoveSpawnRuleInstance");
constexpr uint32_t kItemMsgCleanQueue = KyHash::Compute("CleanSpawnQueue");
constexpr uint32_t kItemMsgTimer = KyHash::Compute("OverrideObjectiveTimer");
constexpr const char* kItemKeycard = "checkpoint_keycard";
// Bits of m_flags. kItemFlagSpawn is a one-shot request that HandlePostTick consumes;
// kItemFlagTimersStarted records that SpawnEnemies has already sent its timed rules.
constexpr uint8_t kItemFlagSpawn = 0x01;
constexpr uint8_t kItemFlagWalls = 0x02;
constexpr uint8_t kItemFlagLevelRunning = 0x04;
constexpr uint8_t kItemFlagTimersStarted = 0x08;
constexpr int32_t kItemLullReason = 2;
constexpr float kItemFarAway = 10000000.0f;

// The message is passed by reference because callers read its result afterwards. Without an entity
// manager it comes back unchanged, so the default a caller put in is what it then reads.
void ItemToSubscribers(KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}

template <class T>
int32_t ItemToEntity(const KyEntityHandle& target, uint32_t id, const T& argument)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return kMsgResultNotHandled;
    KyEntityMessage message(id);
    message.SetArgument(argument);
    return entities->SendMsg(target, message);
}

// For messages without an argument. The return value can itself be the answer, as with
// kItemMsgOnGround, where kMsgResultHandled means the entity has landed.
int32_t ItemToEntity(const KyEntityHandle& target, uint32_t id)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return kMsgResultNotHandled;
    KyEntityMessage message(id);
    return entities->SendMsg(target, message);
}

void ItemEngageLull(bool engage)
{
    KyEntityMessage lull(kItemMsgLull);
    lull.SetArgument(engage);
    lull.SetResult(kItemLullReason);
    ItemToSubscribers(lull);
}

bool ItemIsCheckpointLevel()
{
    return KyLevelUtils::GetLevelType() == KyObtainEnemyItemGameObjectiveInstance::kCheckpointLevelType;
}
}  // namespace

// Copies the template's settings and settles the spawn rules and enemy counts up front, so that
// later spawn requests use the same choice and the same numbers.
KyObtainEnemyItemGameObjectiveInstance::KyObtainEnemyItemGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    m_receiver = new KyEntityMessageReceiver<KyObtainEnemyItemGameObjectiveInstance>(this);
    // This reference is the objective's own and is given back by Release in the destructor.
    m_receiver->AddRef();
    const auto* item = dynamic_cast<const KyObtainEnemyItemGameObjectiveTemplate*>(&objectiveTemplate);
    // With a template of another kind only the receiver is set up; the rule lists and settings are
    // not taken over.
    if (item == nullptr)
        return;
    const auto& params = objectiveTemplate.GetParams();
    m_relevantRules = item->relevantSpawnRules;
    m_timerRules = item->ambientSpawnRulesWithTimer;
    m_buffs = params.buffs;
    m_spawnRuleSetAction = item->spawnRuleSetAction;
    m_singularLabel = item->singularLabel;
    m_leftWall = params.arenaLeftWallEntity;
    m_rightWall = params.arenaRightWallEntity;
    m_palette = params.overridePalette;
    // The percentage adjusts the template's time: 60 with 25 percent becomes 75, and with -50
    // percent it becomes 30.
    m_time = item->time + item->time * timePercent / 100.0f;
    m_minObjectDistance = item->minObjectDist;
    m_maxObjectDistance = item->maxObjectDist;
    m_wallOffsetX = params.arenaWallOffsetX;
    m_highPoiPercent = params.highPoiPercent;
    m_hudStyle = params.hudStyle;
    m_compassMode = item->compassMode;
    m_overrideTimer = item->overrideTimer;
    m_arenaWalls = params.arenaWalls;
    m_borderAdjustment = params.enableHorizontalBorderAdjustment;
    m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
    m_endBuffs = params.removeBuffsOnEnd;
    m_compassWaitForLanding = item->compassWaitForLanding;
    m_endBehavior = item->endBehavior;
    if (m_relevantRules.empty())
        KyLog(kLogError, g_logChannelDefault,
              "KyObtainEnemyItemGameObjectiveInstance::KyObtainEnemyItemGameObjectiveInstance",
              "Obtain enemy item game objective has no relevant spawn rules defined");
    // Asks how many enemies a rule stands for and appends the answer. If nobody answers, the -1
    // stays in the list, the same value SpawnEnemies uses when it has no count at all.
    auto askCount = [this](const KyStringFixed<64>& rule) {
        KyEntityMessage query(kItemMsgNumEnemies);
        query.SetArgument(rule);
        query.SetResult<int32_t>(-1);
        ItemToSubscribers(query);
        m_spawnCounts.push_back(query.GetResult<int32_t>());
    };
    // With action 0 a single rule is chosen and m_spawnCounts gets one entry, at position 0. With
    // action -1 it gets one entry per rule, in rule order. SpawnEnemies relies on this difference
    // when it looks a count up.
    if (m_spawnRuleSetAction == 0 && !m_relevantRules.empty())
    {
        const size_t count = m_relevantRules.size();
        // The rule is drawn once: every request of this objective uses it.
        m_chosenRule = count == 1 ? 0 : KyRandNumManager::GetInstance()->RandIndex(int32_t(count));
        askCount(m_relevantRules[size_t(m_chosenRule)]);
    }
    else if (m_spawnRuleSetAction == -1)
    {
        m_spawnCounts.reserve(m_relevantRules.size());
        for (const KyStringFixed<64>& rule : m_relevantRules)
            askCount(rule);
    }
    SetCompassMode(1, params.reminderMode);
}

KyObtainEnemyItemGameObjectiveInstance::~KyObtainEnemyItemGameObjectiveInstance()
{
    // The receiver is reference counted and may outlive this object, so its link back is cut
    // first. Release comes last, because the lines before it still use the receiver.
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
}

KyEntityHandle KyObtainEnemyItemGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

// Centre of the active camera view, or the origin when there is no view.
Math::KyVector2 KyObtainEnemyItemGameObjectiveInstance::CameraPosition() const
{
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return Math::KyVector2(0.0f, 0.0f);
    return Math::KyVector2(cx, cy);
}

// Resets the run and raises the spawn request; nothing is spawned here. The host sends the first
// request from the next HandlePostTick that is not skipped.
void KyObtainEnemyItemGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    ResetBeginValues();
    KyEntityMessage clearBank(kItemMsgClearBank);
    ItemToSubscribers(clearBank);
    KyScopedLock lock(m_itemLock);
    m_tracked.clear();
    m_trackedCount = 0;
    m_subState = kWaitingForCarriers;
    m_subStateTimer = kSpawnRetryTime;
    m_remainingTime = m_time;
    // A time of zero or less makes the objective untimed.
    m_timed = m_time > 0.0f ? 1 : 0;
    // This assignment leaves kItemFlagTimersStarted as it was, so timed rules that have been
    // requested are not requested again.
    m_flags = uint8_t((m_flags & ~kItemFlagWalls) | kItemFlagSpawn | kItemFlagLevelRunning);
}

// Counts the time down and keeps the compass current. An expired timer fails the objective only on
// the host; other peers follow the host's result from the snapshot.
void KyObtainEnemyItemGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (CountDown(m_remainingTime, dt))
    {
        if (IsHost())
            Fail();
    }
    // Stays held through UpdateCompass, which walks m_tracked without taking the lock itself.
    KyScopedLock lock(m_itemLock);
    // Landing is latched: once a carrier has reported ground contact it is not asked again, and a
    // later jump does not hide its compass marker.
    for (Tracked& carrier : m_tracked)
        if (!carrier.landed && carrier.handle.IsValid() &&
            ItemToEntity(carrier.handle, kItemMsgOnGround) == kMsgResultHandled)
            carrier.landed = true;
    UpdateCompass();
    UpdateFullScreenCompass();
}

// Advances the host's sub-state and then carries out pending requests. Requests come last, so a
// spawn request raised by the retry timer is served in the same call.
void KyObtainEnemyItemGameObjectiveInstance::HandlePostTick(float dt, bool skip)
{
    if (skip)
        return;
    if (m_result == kResultActive && IsHost())
    {
        switch (m_subState)
        {
        case kWaitingForCarriers:
            // No carrier has been reported yet. When the retry time runs out, spawning is
            // requested again and the timer restarts, so requests repeat until a report changes
            // the sub-state.
            m_subStateTimer -= dt;
            if (m_subStateTimer <= 0.0f)
            {
                m_flags |= kItemFlagSpawn;
                m_subStateTimer = kSpawnRetryTime;
            }
            break;
        case kCarriersAlive:
        {
            // The camera position is the fallback for when no carrier entity is left to take a
            // position from.
            Math::KyVector2 drop = CameraPosition();
            bool alive = false;
            {
                // Covers the scan alone; it is released before ThrowKeycard creates and replicates
                // an entity.
                KyScopedLock lock(m_itemLock);
                for (const Tracked& carrier : m_tracked)
                {
                    if (KyHealthUtils::IsAlive(carrier.handle))
                    {
                        alive = true;
                        break;
                    }
                    if (const KyEntity* entity = carrier.handle.Get())
                    {
                        drop = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
                        break;
                    }
                }
            }
            if (!alive)
            {
                ThrowKeycard(drop, KyGameEntityUtils::kDynamicEntityDepth);
                OnItemDropped(drop);
                m_subState = kItemDropped;
                // The first replacement keycard waits for kFirstRethrowTime; later ones follow at
                // intervals of kRethrowTime.
                m_subStateTimer = kFirstRethrowTime;
            }
            break;
        }
        case kItemDropped:
            m_subStateTimer -= dt;
            if (m_subStateTimer <= 0.0f)
            {
                // Nobody has brought it back: another one comes from the camera.
                m_subStateTimer = kRethrowTime;
                ThrowKeycard(CameraPosition(), KyGameEntityUtils::kDynamicEntityDepth);
            }
            break;
        case kItemAcquiredAtCheckpoint:
        {
            // The handler writes into this local through the pointer while the message is sent. No
            // reply leaves it false, which counts as no pickup in the level.
            bool present = false;
            KyEntityMessage query(kItemMsgPickupPresent);
            query.SetArgument(&present);
            ItemToSubscribers(query);
            if (!present)
            {
                // Time runs only while no pickup is present. One that is present pauses the timer
                // without resetting it, so success comes after kAcquiredTime of absence in total.
                m_subStateTimer -= dt;
                if (m_subStateTimer <= 0.0f)
                    Succeed();
            }
            break;
        }
        default:
            break;
        }
    }
    if ((m_flags & kItemFlagWalls) != 0)
    {
        m_flags = uint8_t(m_flags & ~kItemFlagWalls);
        if (m_arenaWalls)
            CreateArenaWalls(m_leftWall.CStr(), m_rightWall.CStr(), m_wallOffsetX);
    }
    if ((m_flags & kItemFlagSpawn) != 0)
    {
        // Cleared before the attempt, so one request leads to one attempt. SpawnEnemies returns
        // false when there is no entity manager or no receiver, and the objective is then
        // cancelled.
        m_flags = uint8_t(m_flags & ~kItemFlagSpawn);
        if (IsHost() && !SpawnEnemies())
            Cancel();
    }
}

// Works in two stages. The first call sends just the timed rules and returns; later calls, made by
// the retry timer while no carrier has turned up, send direct spawn requests. True means the
// requests went out, not that enemies exist: those arrive through HandleSpawnReport or an
// AddEntityToObjective message.
bool KyObtainEnemyItemGameObjectiveInstance::SpawnEnemies()
{
    if (!IsHost())
        return true;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_receiver == nullptr)
        return false;
    KyScopedLock lock(m_itemLock);
    // Holds indexes instead of names, because the index is also needed to find the matching entry
    // in m_spawnCounts.
    std::vector<size_t> rules;
    if (m_spawnRuleSetAction == 0)
    {
        if (!m_relevantRules.empty())
            rules.push_back(size_t(m_chosenRule));
    }
    else
        for (size_t i = 0; i < m_relevantRules.size(); ++i)
            rules.push_back(i);
    if ((m_flags & kItemFlagTimersStarted) == 0)
    {
        auto sendTimer = [&](KyRequestTriggerSpawnRuleWithTimerData data) {
            KyEntityMessage message(kItemMsgTimerRule);
            message.SetArgument(data);
            // Carries the address of m_ruleInstances so that the handler can add the hashes of the
            // instances it starts. EndObjective uses that list to remove them again.
            message.SetResult<std::vector<KyHash>*>(&m_ruleInstances);
            entities->SendMsgToSubscribers(message);
        };
        for (const KyStringFixed<64>& rule : m_timerRules)
        {
            KyRequestTriggerSpawnRuleWithTimerData data;
            data.ruleName = rule;
            sendTimer(data);
        }
        for (size_t index : rules)
        {
            KyRequestTriggerSpawnRuleWithTimerData data;
            data.ruleName = m_relevantRules[index];
            // Names this objective's receiver as the requester. The ambient rules above are sent
            // without a requester or buffs.
            data.requester = m_receiver->GetHandle();
            data.buffNames = m_buffs;
            sendTimer(data);
        }
        m_flags |= kItemFlagTimersStarted;
        return true;
    }
    for (size_t i = 0; i < rules.size(); ++i)
    {
        const size_t index = rules[i];
        KyAiDirectorComponent::RequestSpawnInfo info;
        info.ruleName = m_relevantRules[index];
        info.requester = m_receiver->GetHandle();
        // With action 0 the list has one count, whichever rule was drawn: for three rules with
        // rule 2 chosen, index is 2 but the count is at 0. Otherwise the count sits at the rule's
        // own index, and -1 stands in for one that is missing.
        const size_t countIndex = m_spawnRuleSetAction == 0 ? 0 : index;
        info.count = countIndex < m_spawnCounts.size() ? m_spawnCounts[countIndex] : -1;
        info.buffNames = m_buffs;
        info.palette = m_palette;
        // When neither distance is positive, CalculateInterestPoints stores a placeholder at the
        // origin. Testing the distances here keeps that point from being sent as a real spawn
        // position.
        if ((m_minObjectDistance > 0.0f || m_maxObjectDistance > 0.0f) && !m_interestPoints.empty())
        {
            info.positionX = m_interestPoints[0].x;
            info.positionY = m_interestPoints[0].y;
            info.positionMode = 1;
        }
        KyLog(kLogWarning, g_logChannelDefault, "KyObtainEnemyItemGameObjectiveInstance::SpawnEnemies",
              "sending request to spawn %i enemies from %s", info.count, info.ruleName.CStr());
        KyEntityMessage message(kItemMsgSpecialRule);
        // The argument points to a local, so a handler must copy what it needs before the call
        // returns.
        message.SetArgument(&info);
        entities->SendMsgToSubscribers(message);
    }
    return true;
}

void KyObtainEnemyItemGameObjectiveInstance::MergeCarrierBounds(KyEntity* carrier) { KyDefendObjectiveKinds::MergeGraphicBounds(carrier, m_carrierBox); }

// Prepares a new carrier for the fight: it is flagged for the extraction beam, barred from
// retreating and told to hold. EndObjective lifts the ban when the carriers are to retreat.
void KyObtainEnemyItemGameObjectiveInstance::ConfigureSpawnedEntity(const KyEntityHandle& handle)
{
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    ItemToEntity(handle, kItemMsgSafeDestination);
    ItemToEntity(handle, kItemMsgAllowRetreat, false);
    KyRetreatRequestData hold;
    hold.reason = 7;
    hold.side = -1;
    hold.retreat = false;
    ItemToEntity(handle, kItemMsgRetreat, hold);
    if (KyEntity* carrier = handle.Get())
    {
        // End behaviour 2 sends the carriers away through retreat messages, so a carrier without
        // the component for them is logged as soon as it appears.
        if (m_endBehavior == 2 && carrier->GetComponent<KyRetreatMessageReceiverComponent>() == nullptr)
            KyLog(kLogError, g_logChannelDefault,
                  "KyObtainEnemyItemGameObjectiveInstance::HandleInformTriggeredRequestedSpawnRuleMessage",
                  "Objective entity does not have retreatreceiver component");
        KyScopedLock lock(m_itemLock);
        MergeCarrierBounds(carrier);
    }
}

// Expects the caller to hold m_itemLock. The first report moves the objective from waiting to
// kCarriersAlive; further reports in that sub-state change nothing, and one in a later sub-state
// is logged.
void KyObtainEnemyItemGameObjectiveInstance::UpdateInfoBecauseEnemiesSpawned()
{
    m_started = 1;
    if (m_trackedCount > 0)
    {
        if (m_subState == kWaitingForCarriers)
            m_subState = kCarriersAlive;
        else if (m_subState != kCarriersAlive)
            KyLog(kLogError, g_logChannelDefault,
                  "KyObtainEnemyItemGameObjectiveInstance::UpdateInfoBecauseEnemiesSpawned", "Unexpected sub-state(%d)",
                  m_subState);
    }
    if (m_compassMode != 1)
        KyUpdateCompassMessage::ShowFullScreenCompass();
}

// A null or empty report is ignored, so the sub-state stays at waiting and the retry timer keeps
// running.
void KyObtainEnemyItemGameObjectiveInstance::HandleSpawnReport(const std::vector<KyEntityHandle>* spawned)
{
    if (spawned == nullptr || spawned->empty())
        return;
    KyScopedLock lock(m_itemLock);
    for (const KyEntityHandle& handle : *spawned)
        m_tracked.push_back({handle, false});
    // Refreshed before the call below, which switches to kCarriersAlive only for a positive count.
    m_trackedCount = int32_t(m_tracked.size());
    UpdateInfoBecauseEnemiesSpawned();
    for (const KyEntityHandle& handle : *spawned)
        ConfigureSpawnedEntity(handle);
}

// Gets the launch velocity of an arc with a fixed apex height from start to target. Its length is
// then capped at kKeycardMaxImpulse, so a throw at a distant target can fall short.
Math::KyVector2 KyObtainEnemyItemGameObjectiveInstance::ComputeKeycardImpulse(const Math::KyVector2& start,
                                                                              const Math::KyVector2& target)
{
    KyLaunchDataTypes::LaunchDataForLaunchCalculation launch;
    launch.startX = start.x;
    launch.startY = start.y;
    launch.targetX = target.x;
    launch.targetY = target.y;
    launch.apexHeight = kKeycardApex;
    const KyLaunchDataTypes::LaunchDataCalculationResults result = KyLaunchDataTypes::CalcLaunch(launch);
    Math::KyVector2 impulse(result.velocityX, result.velocityY);
    impulse.ClampLength(kKeycardMaxImpulse);
    return impulse;
}

// Throws a keycard from start towards a place where players can reach it. The aim is the middle
// between the checkpoint walls, else the camera centre, else start itself. With walls at -10 and
// 30 the target x is 10.
void KyObtainEnemyItemGameObjectiveInstance::ThrowKeycard(Math::KyVector2 start, int32_t depth)
{
    Math::KyVector2 target = start;
    float left = 0.0f, right = 0.0f;
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    bool aimed = false;
    if (KyArenaWallMessage::GetCheckpointWallLeftTargetX(left) && KyArenaWallMessage::GetCheckpointWallRightTargetX(right))
    {
        target = Math::KyVector2((left + right) * 0.5f, 0.0f);
        aimed = true;
    }
    else if (KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
    {
        target = Math::KyVector2(cx, cy);
        aimed = true;
    }
    if (aimed)
        if (const KyLevelRange* range = KyLevelUtils::GetLevelRange())
        {
            // The ray needs an x inside the level's range, so a wrapped copy is used. target.x
            // keeps its unwrapped value, which leaves the direction of the throw unchanged. If no
            // ground is found, the earlier y stands.
            const float ground = KyGameCollisionUtil::CastVerticalRayFromBottom(KyMathUtils::WrapRange(target.x, range));
            if (ground != KyGameCollisionUtil::kNoHeight)
                target.y = ground;
        }
    ++m_keycardsThrown;
    const float at[2] = {start.x, start.y};
    // Created on this peer only, then pushed, then replicated. In this order the impulse has been
    // applied before the other peers are told about the keycard.
    KyEntity* keycard =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, kItemKeycard, 1, true, KyAnyValue());
    if (keycard == nullptr)
        return;
    if (auto* collision = keycard->GetComponent<KyComponentCollision>())
        collision->ApplyLinearImpulse(ComputeKeycardImpulse(start, target));
    KyGameEntityUtils::ReplicateLocalEntity(keycard, at, depth, kItemKeycard, 1);
}

// The host calls this at the moment of the drop, other peers when a snapshot first reports it. On
// checkpoint levels it also engages a lull, which EndObjective ends under the same level test.
void KyObtainEnemyItemGameObjectiveInstance::OnItemDropped(const Math::KyVector2& point)
{
    if (!ItemIsCheckpointLevel())
        return;
    KyDefendObjectiveKinds::PlayVictoryExplosion(point.x, point.y);
    ItemEngageLull(true);
}

// Points one marker at the nearest carrier outside the camera view and shows none while a carrier
// is inside it. The caller must hold m_itemLock.
void KyObtainEnemyItemGameObjectiveInstance::UpdateCompass()
{
    if (m_result != kResultActive)
        return;
    const uint32_t palette[2] = {0, 0};
    // Hides the entries from the given one up to 3. This objective uses entry 0 alone, so 1 to 3
    // are hidden even when the marker is shown.
    auto clear = [&](uint32_t from) {
        for (uint32_t entry = from; entry < 4; ++entry)
            KyUpdateCompassMessage::Broadcast(1, entry, nullptr, false, false, 1, m_borderAdjustment,
                                              Math::KyVector3(), KyBounds2D(), Math::KyVector3(), palette, -1, nullptr);
    };
    if (m_tracked.empty())
    {
        clear(0);
        return;
    }
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    const bool camera = KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY);
    // Compared with squared distances, so it limits the search to roughly 3162 units from the
    // view; a carrier 4000 units out gives 16000000 and is not picked.
    float best = kItemFarAway;
    const Tracked* candidate = nullptr;
    Math::KyVector3 target(kItemFarAway, kItemFarAway, kItemFarAway);
    if (camera)
        for (const Tracked& carrier : m_tracked)
        {
            const KyEntity* entity = carrier.handle.Get();
            if (entity == nullptr)
                continue;
            const Math::KyVector3& at = entity->GetPosition();
            if (at.x >= minX && at.x <= maxX && at.y >= minY && at.y <= maxY)
            {
                clear(0);
                return;
            }
            // Measures to the nearest edge of the view, not its centre. With a view from 0 to 20,
            // a carrier at x 26 is 6 away; along an axis where it lies within the view the
            // distance is 0.
            const float dx = at.x - std::clamp(at.x, minX, maxX);
            const float dy = at.y - std::clamp(at.y, minY, maxY);
            if (dx * dx + dy * dy <= best)
            {
                best = dx * dx + dy * dy;
                candidate = &carrier;
                target = Math::KyVector3(at.x, at.y, 0.0f);
            }
        }
    // Without a camera or a living handle there is no candidate, so the marker is sent as hidden.
    // With m_compassWaitForLanding it also stays hidden until Tick has seen the carrier on the
    // ground.
    const bool visible = candidate != nullptr && (!m_compassWaitForLanding || candidate->landed);
    // Modes 1 and 2 are passed on as they are; other values become 0.
    const int32_t mode = m_compassMode == 1 || m_compassMode == 2 ? m_compassMode : 0;
    KyUpdateCompassMessage::Broadcast(1, 0, nullptr, visible, false, mode, m_borderAdjustment, target, KyBounds2D(),
                                      Math::KyVector3(), palette, -1, &m_compassOverride);
    clear(1);
}

// Undoes what the objective set up in the level. End behaviour 1 has the carriers removed, 2 sends
// them off in retreat, and other values just release them; after that the compass, spawn rules,
// queued spawns, walls and lull are dealt with.
void KyObtainEnemyItemGameObjectiveInstance::EndObjective()
{
    KyScopedLock lock(m_itemLock);
    for (const Tracked& carrier : m_tracked)
    {
        if (!carrier.handle.IsValid())
            continue;
        if (m_endBehavior == 1)
        {
            KyEntityMessage remove(kItemMsgRemove);
            remove.SetArgument(carrier.handle);
            ItemToSubscribers(remove);
            // A carrier being removed needs none of the release messages below.
            continue;
        }
        ItemToEntity(carrier.handle, kItemMsgEnableDespawn, true);
        ItemToEntity(carrier.handle, kItemMsgClearTarget);
        ItemToEntity(carrier.handle, kItemMsgDefaultPalette);
        KyDefendObjectiveKinds::RemoveEndBuffs(carrier.handle, m_endBuffs);
    }
    if (m_endBehavior == 2)
        for (const Tracked& carrier : m_tracked)
            if (carrier.handle.IsValid())
            {
                // ConfigureSpawnedEntity barred the carrier from retreating, so permission has to
                // come before the request that follows.
                ItemToEntity(carrier.handle, kItemMsgAllowRetreat, true);
                KyRetreatRequestData retreat;
                retreat.reason = 5;
                retreat.side = 0;
                retreat.retreat = true;
                ItemToEntity(carrier.handle, kItemMsgRetreat, retreat);
            }
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
    KyUpdateCompassMessage::HideFullScreenCompass();
    for (const KyHash& instance : m_ruleInstances)
    {
        KyEntityMessage remove(kItemMsgRemoveInstance);
        remove.SetArgument(instance);
        ItemToSubscribers(remove);
    }
    KyEntityMessage clean(kItemMsgCleanQueue);
    // The receiver's handle is the requester given in SpawnEnemies, so it identifies the queued
    // spawns that belong to this objective.
    clean.SetArgument(m_receiver->GetHandle());
    ItemToSubscribers(clean);
    DestroyArenaWalls();
    if (ItemIsCheckpointLevel())
        ItemEngageLull(false);
}

// Like Fail and Cancel, runs the base class first and then EndObjective, so the cleanup happens
// whichever way the objective ends.
void KyObtainEnemyItemGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    EndObjective();
}

void KyObtainEnemyItemGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    EndObjective();
}

void KyObtainEnemyItemGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    EndObjective();
}

// Fills the HUD data from the carriers' health and the timer, reading the carrier list under the
// lock.
void KyObtainEnemyItemGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    KyScopedLock lock(m_itemLock);
    display.label = KyDefendObjectiveKinds::LocalisedLabel(m_singularLabel.CStr());
    display.progress = 0.0f;
    if (m_result == kResultSucceeded)
        display.progress = 1.0f;
    else if (m_trackedCount > 0)
    {
        float health = 0.0f, maximum = 0.0f;
        for (const Tracked& carrier : m_tracked)
        {
            float h = 0.0f, m = 0.0f;
            // A carrier whose health cannot be queried is left out of both sums, so it does not
            // distort the ratio.
            if (KyDamageMessage::QueryHealth(m_receiver->GetHandle(), carrier.handle, h, m))
            {
                health += h;
                maximum += m;
            }
        }
        if (maximum > 0.0f)
        {
            // Keeps the lowest ratio seen, so healing or a fresh carrier does not move the bar
            // back up. Carriers at 50 of 100 and 100 of 100 give 150 / 200 = 0.75. The bar is
            // capped at 0.95 here; the full 1.0 is kept for success.
            m_healthRatio = std::min(m_healthRatio, health / maximum);
            display.progress = m_healthRatio < 0.0f ? 0.0f : std::min(0.95f, m_healthRatio);
        }
    }
    float remaining = m_remainingTime;
    float total = m_time;
    if (m_overrideTimer && KyEntityMgr::PeekInstance() != nullptr)
    {
        // Lets a carrier supply the timer: the argument holds the time left and the result the
        // total, both starting at -1. The same message visits the carriers in turn, so a later one
        // can overwrite an earlier answer. Both values must be non-negative to be used.
        KyEntityMessage timer(kItemMsgTimer);
        timer.SetArgument(-1.0f);
        timer.SetResult(-1.0f);
        for (const Tracked& carrier : m_tracked)
            if (carrier.handle.IsValid())
                KyEntityMgr::GetInstance()->SendMsg(carrier.handle, timer);
        if (timer.GetArgument<float>() >= 0.0f && timer.GetResult<float>() >= 0.0f)
        {
            remaining = timer.GetArgument<float>();
            total = timer.GetResult<float>();
        }
    }
    display.displayStyle = m_hudStyle;
    display.value = remaining;
    // An untimed objective has a total of 0 and gets a ratio of 0 instead of a division by zero.
    display.ratio = total > 0.0f ? remaining / total : 0.0f;
    display.hasValue = total > 0.0f ? 1 : 0;
    // The field is one byte, so the count is limited first: 300 is shown as 255 and does not wrap
    // to 44.
    display.killTarget = uint8_t(std::clamp(m_trackedCount, 0, 255));
}

// Writes the base data, then a fixed part and, in a full record, the carriers' network ids.
// FromSnapshot reads the same fields in the same order, so the two must be changed together.
void KyObtainEnemyItemGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    KyScopedLock lock(m_itemLock);
    const bool full = HasStarted() || flags == 0;
    stream.WriteU8(full ? 1 : 0);
    stream.WriteU8(uint8_t(m_subState));
    KyDefendObjectiveKinds::WriteTime(stream, m_remainingTime);
    stream.WriteU8(uint8_t(m_trackedCount));
    // The length is sent in one byte, so at most 255 entries follow. The loop uses the limited
    // number too, which keeps the length and the data in step.
    const size_t counts = std::min<size_t>(m_spawnCounts.size(), 255);
    stream.WriteU8(uint8_t(counts));
    // Counts travel as signed bytes, so the -1 for "unknown" survives: it is sent as 255 and read
    // back as -1. A count of 200 arrives as 127.
    for (size_t i = 0; i < counts; ++i)
        stream.WriteU8(uint8_t(int8_t(std::clamp(m_spawnCounts[i], -128, 127))));
    if (!full)
        return;
    const size_t listed = std::min<size_t>(m_tracked.size(), 255);
    stream.WriteU8(uint8_t(listed));
    for (size_t i = 0; i < listed; ++i)
        stream.WriteU32(uint32_t(m_tracked[i].handle.GetNetworkId()));
    ResetStartTimer();
}

// Applies the host's state on another peer: the tail is read into locals, checked as a whole and
// then taken over under the lock.
void KyObtainEnemyItemGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    // Followed before the tail is read, so a short tail does not cost this peer the host's result.
    FollowHostEnd(result);
    // The whole tail is read before any of it is taken: a cut one is dropped.
    uint8_t full = 0, subStateByte = 0, tracked = 0, counts = 0, listed = 0;
    float remaining = 0.0f;
    std::vector<int32_t> spawnCounts;
    std::vector<int32_t> networkIds;
    // The chain stops at the first failed read, and the loops below test the same flag, so nothing
    // more is read after a failure.
    bool whole = KyDefendObjectiveKinds::CheckedRead8(stream, full) &&
                 KyDefendObjectiveKinds::CheckedRead8(stream, subStateByte) &&
                 KyDefendObjectiveKinds::CheckedReadTime(stream, remaining) &&
                 KyDefendObjectiveKinds::CheckedRead8(stream, tracked) &&
                 KyDefendObjectiveKinds::CheckedRead8(stream, counts);
    for (uint32_t i = 0; whole && i < counts; ++i)
    {
        uint8_t count = 0;
        whole = KyDefendObjectiveKinds::CheckedRead8(stream, count);
        spawnCounts.push_back(int32_t(int8_t(count)));
    }
    if (whole && full != 0)
    {
        whole = KyDefendObjectiveKinds::CheckedRead8(stream, listed);
        for (uint32_t i = 0; whole && i < listed; ++i)
        {
            uint32_t id = 0;
            whole = KyDefendObjectiveKinds::CheckedRead32(stream, id);
            networkIds.push_back(int32_t(id));
        }
    }
    if (!whole)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyObtainEnemyItemGameObjectiveInstance::FromSnapshot",
              "obtain enemy item snapshot cut short; dropped");
        return;
    }
    KyScopedLock lock(m_itemLock);
    const int32_t subState = int32_t(subStateByte);
    // Effects run only when the sub-state moves forward, so repeated snapshots of the same drop
    // play them once. This relies on the sub-state values rising in the order in which the
    // objective passes through them.
    if (subState > m_subState)
    {
        if (subState == kItemDropped)
        {
            OnItemDropped(Math::KyVector2(0.0f, 0.0f));
            m_subStateTimer = kFirstRethrowTime;
        }
        else if (subState == kItemAcquiredAtCheckpoint)
            m_subStateTimer = kAcquiredTime;
    }
    // Only the sub-states there are: anything else from the wire is dropped.
    if (subState <= kItemAcquiredAtCheckpoint)
        m_subState = subState;
    m_remainingTime = remaining;
    m_trackedCount = int32_t(int8_t(tracked));
    m_spawnCounts = spawnCounts;
    // A short record carries no ids, so the carriers from the last full one are kept.
    if (full == 0)
        return;
    // Carriers are matched by position. A slot whose id has not changed is left alone below, which
    // also preserves its landed flag.
    m_tracked.resize(networkIds.size());
    for (size_t i = 0; i < networkIds.size(); ++i)
    {
        Tracked& carrier = m_tracked[i];
        const int32_t networkId = networkIds[i];
        if (networkId == carrier.handle.GetNetworkId())
            continue;
        // Has to be read before the slot is overwritten, because afterwards it holds the new
        // carrier's handle.
        const bool fresh = !carrier.handle.HasNetworkId();
        KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
        if (entity == nullptr)
        {
            // The entity is not known on this peer. The emptied slot no longer matches the id, so
            // the next full snapshot looks it up again.
            carrier = Tracked();
            continue;
        }
        carrier = {entity->GetHandle(), false};
        MergeCarrierBounds(entity);
        if (fresh)
        {
            ItemToEntity(carrier.handle, kItemMsgSafeDestination);
            // Keeps the carrier from despawning during the objective; EndObjective sends the same
            // message with true.
            ItemToEntity(carrier.handle, kItemMsgEnableDespawn, false);
            ItemToEntity(carrier.handle, kItemMsgAllowRetreat, false);
        }
    }
}

// Chooses the spawn position that SpawnEnemies reads from m_interestPoints, so it must run before
// the direct spawn requests to have an effect. The list is cleared first: if no placement view is
// available it stays empty, and no position is passed on.
void KyObtainEnemyItemGameObjectiveInstance::CalculateInterestPoints()
{
    constexpr const char* kFunction = "KyObtainEnemyItemGameObjectiveInstance::CalculateInterestPoints";
    m_interestPoints.clear();
    KyDefendObjectiveKinds::PlacementView view;
    if (!KyDefendObjectiveKinds::GetPlacementView(kFunction, "obtain enemy item objective", view))
        return;
    const KyLevelRange* range = view.range;
    const float cx = view.cameraX;
    if (m_minObjectDistance <= 0.0f && m_maxObjectDistance <= 0.0f)
    {
        m_interestPoints.push_back({0.0f, 0.0f});
        return;
    }
    const KyLevelPoiTrackerComponent* tracker = KyDefendObjectiveKinds::FindPoiTracker(kFunction);
    // Asks for a single point near the camera, between the two template distances and within the
    // level's left and right limits.
    m_interestPoints = KyGameObjectiveUtils::ScatterPoints(1, cx, -20.0f, m_minObjectDistance, m_maxObjectDistance,
                                                           tracker, m_highPoiPercent, range->m_left, range->m_right, 0);
}

// Replaces the contents of the caller's vector with the arena walls followed by the carriers. The
// extra two in the reserve are room for the walls; null carrier handles are skipped.
void KyObtainEnemyItemGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    KyScopedLock lock(m_itemLock);
    networkIds.clear();
    networkIds.reserve(m_tracked.size() + 2);
    AppendArenaWalls(networkIds);
    for (const Tracked& carrier : m_tracked)
        if (!carrier.handle.IsNull())
            networkIds.push_back(uint32_t(carrier.handle.GetNetworkId()));
}

// True if at least one carrier is on screen, false for an empty list. The carriers share
// m_carrierBox, which MergeCarrierBounds widens as they appear, so the test uses the merged size
// and not a single carrier's own.
bool KyObtainEnemyItemGameObjectiveInstance::IsTargetOnScreen()
{
    KyScopedLock lock(m_itemLock);
    return std::any_of(m_tracked.begin(), m_tracked.end(),
                       [&](const Tracked& carrier) { return KyDefendObjectiveKinds::IsBoxOnScreen(carrier.handle.Get(), m_carrierBox); });
}

// Receives the level's and the spawner's messages for this objective and passes ids it does not
// know to the base class.
int32_t KyObtainEnemyItemGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kItemMsgPostTick:
        // PostTick brings the time step in its argument and the skip flag in its result slot.
        HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kItemMsgLevelStart:
        m_flags |= kItemFlagLevelRunning;
        return kMsgResultHandled;
    case kItemMsgLevelEnd:
        m_flags = uint8_t(m_flags & ~kItemFlagLevelRunning);
        return kMsgResultHandled;
    case kItemMsgAddEntity:
    {
        const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
        {
            KyScopedLock lock(m_itemLock);
            m_tracked.push_back({handle, false});
            UpdateInfoBecauseEnemiesSpawned();
        }
        ConfigureSpawnedEntity(handle);
        return kMsgResultHandled;
    }
    case kItemMsgSpawnReport:
        HandleSpawnReport(message.GetArgument<std::vector<KyEntityHandle>*>());
        return kMsgResultHandled;
    case kItemMsgAcquired:
        // Only the host decides, though other peers also report the message as handled. On a
        // checkpoint level the pickup starts the kItemAcquiredAtCheckpoint wait, which
        // HandlePostTick completes; on other levels it is success at once.
        if (IsHost())
        {
            if (ItemIsCheckpointLevel())
            {
                m_subState = kItemAcquiredAtCheckpoint;
                m_subStateTimer = kAcquiredTime;
            }
            else
                Succeed();
        }
        return kMsgResultHandled;
    case kItemMsgReturned:
        // A returned pickup succeeds immediately, without the checkpoint wait that an acquired one
        // goes through.
        if (IsHost())
            Succeed();
        return kMsgResultHandled;
    default:
        return KyGameObjectiveInstance::HandleMessage(message);
    }
}
