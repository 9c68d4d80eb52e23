/*
 * Has a set group of enemies spawned and is won when as many members have died as were reported
 * spawned. Begin only marks the group as due; the host's next HandlePostTick requests it through
 * SpawnGroup, and the enemies come back through HandleSpawnReport, which fills m_enemies and
 * raises m_groupSize. Removed members go to RecordMemberKilled, which compares m_killCount with
 * that size. A lost member's slot is emptied at once and the list is purged in a later
 * HandlePostTick. m_stateBits carries such pending steps between calls, and m_enemyLock guards the
 * group's data.
 */
#include "game/objective/KyKillEnemyGroupGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance_local.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyKillWaveGameObjectiveInstance_local.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/profile/KyGameUserProfileObjectives.h"

using namespace KyKillWaveLocal;

namespace
{
constexpr uint32_t kGroupMsgSpecialRule = KyHash::Compute("RequestTriggerSpecialEnemySpawnRule");
}  // namespace

KyGameObjectiveInstance* KyKillEnemyGroupGameObjectiveInstance::Create(
    const KyGameObjectiveTemplate& objectiveTemplate, const KyGameObjectiveDataTypes::KyObjectiveConfig&, float delta)
{
    return new KyKillEnemyGroupGameObjectiveInstance(objectiveTemplate, delta);
}

// With a template of another type, the group's own settings keep their defaults, while the removal
// listener and compass mode are still set up.
KyKillEnemyGroupGameObjectiveInstance::KyKillEnemyGroupGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, float timePercent)
    : KyEnemyTargetGameObjectiveInstance(objectiveTemplate, kBitLevelStarted)
{
    const auto& params = objectiveTemplate.GetParams();
    if (const auto* group = dynamic_cast<const KyKillEnemyGroupGameObjectiveTemplate*>(&objectiveTemplate))
    {
        ReadEnemyTarget(*group, group->inaccessibleTarget != -1);
        m_ambientRules = group->ambientSpawnRules;
        m_ambientTimerRules = group->ambientSpawnRulesWithTimer;
        m_buffs = params.buffs;
        m_endBuffs = params.removeBuffsOnEnd;
        m_singularLabel = group->singularLabel;
        m_pluralLabel = group->pluralLabel;
        m_overridePalette = params.overridePalette;
        m_spawnAtEntity = group->spawnAtEntity;
        m_spawnAtClip = group->spawnAtEntityClip;
        m_killBossAchievementId = group->killBossAchievementId;
        // A time of 80 with a percentage of 50 becomes 80 + 0.5 * 80 = 120. A time of 0 stays 0,
        // which Begin takes as untimed.
        m_time = group->time + (timePercent / 100.0f) * group->time;
        m_inaccessibleTarget = group->inaccessibleTarget;
        // This value is later loaded into a timer that UpdateInaccessibleTarget ignores at 0 or
        // below. A delay of 0 would therefore mean the orders are never sent, hence the lower
        // limit.
        m_inaccessibleDelay = std::max(group->inaccessibleTargetDelay, kMinInaccessibleDelay);
        m_spawnAtOffsetX = group->spawnAtEntityOffsetX;
        m_spawnAtOffsetY = group->spawnAtEntityOffsetY;
        m_allowRecycle = group->allowRecycle;
        m_allowObjectiveRecycle = group->allowObjectiveRecycle;
        m_allowDespawn = group->allowDespawn;
    }
    ListenForRemovals();
    // Entry k of m_expectedCounts belongs to rule k of m_relevantRules. SpawnGroup pairs them by
    // index, so the two lists must keep the same order.
    for (const KyStringFixed<64>& rule : m_relevantRules)
        m_expectedCounts.push_back(RuleEnemyCount(rule));
    SetCompassMode(1, params.reminderMode);
}

void KyKillEnemyGroupGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    // On the host, a member still listed when its entity is removed counts as killed. One whose
    // slot was already emptied is not found and does not count again.
    if (IsHost())
        RecordMemberKilled(entity->GetHandle());
    KyScopedLock lock(m_enemyLock);
    ForgetRemovedTarget(*entity);
}

// All members share one box that grows to fit each of them; CountMembersOffScreen tests every
// member with it.
void KyKillEnemyGroupGameObjectiveInstance::MergeBounds(KyEntity* entity)
{
    if (entity != nullptr)
        KyDefendObjectiveKinds::MergeGraphicBounds(entity, m_groupBounds);
}

void KyKillEnemyGroupGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    ResetBeginValues();
    KyScopedLock lock(m_enemyLock);
    m_killCount = 0;
    m_enemies.clear();
    m_targetObject = KyEntityHandle();
    m_timeSinceLocalKill = kTimeSinceCap;
    m_groupSize = 0;
    m_proximityTime = 0.0f;
    // A negative value means that no override timer has been read yet; Tick checks for it.
    m_overrideTimerValue = -1.0f;
    m_remainingTime = m_time;
    // Nothing is spawned here. The due bit leaves that to the next HandlePostTick that is not on
    // hold.
    m_stateBits |= uint8_t(kBitGroupDue | kBitLevelStarted);
    m_timed = m_time > 0.0f ? 1 : 0;
}

void KyKillEnemyGroupGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (m_result == kResultActive && (m_timed != 0 || m_overrideTimer) && IsAllowedToTick())
    {
        // An override timer replaces the objective's own clock: m_remainingTime then stands still,
        // and this branch cannot fail the objective.
        if (!m_overrideTimer)
        {
            if (CountDown(m_remainingTime, dt) && IsHost())
                Fail();
        }
        else if (float remaining = 0.0f, total = 0.0f; QueryOverrideTimer(remaining, total))
        {
            // The sounds need the previous and the current reading. On the first one there is no
            // previous, so the total stands in: with 30 in total and 29 left, the step is 30 to
            // 29. The new reading is stored only afterwards.
            PlayCountdownSounds(m_overrideTimerValue < 0.0f ? total : m_overrideTimerValue, remaining);
            m_overrideTimerValue = remaining;
        }
    }
    UpdateCompass();
    UpdateFullScreenCompass();
    UpdateInaccessibleTarget(dt);
    if (m_hudStyle == 6)
        UpdateHealthShare();
    KyScopedLock lock(m_enemyLock);
    m_timeSinceLocalKill = std::min(m_timeSinceLocalKill + dt, kTimeSinceCap);
}

// The share is total health over total maximum, not an average of shares. Members at 50 of 100 and
// 100 of 300 give 150 / 400 = 0.375.
void KyKillEnemyGroupGameObjectiveInstance::UpdateHealthShare()
{
    KyScopedLock lock(m_enemyLock);
    float health = 0.0f, maxHealth = 0.0f;
    for (const KyEntityHandle& handle : m_enemies)
    {
        float current = 0.0f, most = 0.0f;
        // A member that gives no health is left out of both sums, so it does not pull the share
        // down.
        if (handle.IsNull() || !KyDamageMessage::QueryHealth(KyEntityHandle(), handle, current, most) || most <= 0.0f)
            continue;
        health += current;
        maxHealth += most;
    }
    if (maxHealth > 0.0f)
    {
        // The share never rises while the objective runs (healing shows nothing).
        m_healthShare = std::min(health / maxHealth, m_minHealthShare);
        // Keeping the minimum also covers deaths. When a weak member drops out of both sums, the
        // quotient of the others may be higher, but the shown share stays where it was.
        m_minHealthShare = m_healthShare;
    }
    else
        m_healthShare = 0.0f;
}

bool KyKillEnemyGroupGameObjectiveInstance::QueryOverrideTimer(float& remaining, float& total)
{
    return m_overrideTimer && KyDefendObjectiveKinds::QueryOverrideTimer(m_enemies, remaining, total);
}

// Runs a one-shot timer started by HandleSpawnReport and, when it expires, tells the waiting
// members which side to take. A timer of 0 is idle.
void KyKillEnemyGroupGameObjectiveInstance::UpdateInaccessibleTarget(float dt)
{
    KyScopedLock lock(m_enemyLock);
    if (m_inaccessibleTimer <= 0.0f)
        return;
    m_inaccessibleTimer -= dt;
    if (m_inaccessibleTimer > 0.0f)
        return;
    m_inaccessibleTimer = 0.0f;
    float cx = 0.0f, cy = 0.0f, view[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Each member gets its own side here: with the camera at x 500, a member at 300 gets 2 and one
    // at 700 gets 1. Without a camera view, the common side below is used instead.
    if (m_inaccessibleTarget == 1 &&
        KyObjectiveServices::Get().getActiveCameraView(cx, cy, view[0], view[1], view[2], view[3]))
    {
        // Cross view: each member faces the camera's side.
        for (const KyEntityHandle& handle : m_awaitingTarget)
            if (const KyEntity* entity = handle.Get())
                WaveToEntity(handle, kWaveMsgInaccessible, int32_t(cx > entity->GetPosition().x ? 2 : 1));
        m_awaitingTarget.clear();
        return;
    }
    // Draws 0 to 49 give side 1 and 50 to 99 side 2. The side is drawn only while it is 0, so the
    // whole batch gets the same one and later batches keep it.
    if (m_inaccessibleSide == 0)
        m_inaccessibleSide = KyRandNumManager::GetInstance()->Draw() % 100 < 50 ? 1 : 2;
    for (const KyEntityHandle& handle : m_awaitingTarget)
        WaveToEntity(handle, kWaveMsgInaccessible, int32_t(m_inaccessibleSide));
    m_awaitingTarget.clear();
}

void KyKillEnemyGroupGameObjectiveInstance::HandlePostTick(float dt, bool hold)
{
    // While on hold nothing is consumed, so the pending bits wait for a later call.
    if (hold)
        return;
    PurgeGoneEnemies(kBitPurge);
    if ((m_stateBits & kBitGroupDue) != 0)
    {
        // Every machine clears the due bit, but only the host goes on to spawn. kBitRequested
        // keeps it from asking for a second group.
        m_stateBits = uint8_t(m_stateBits & ~kBitGroupDue);
        if (IsHost() && (m_stateBits & kBitRequested) == 0)
        {
            if (!SpawnGroup())
                Cancel();
            if (m_arenaWalls)
                CreateArenaWalls(m_leftWall.CStr(), m_rightWall.CStr(), m_wallOffsetX);
            m_stateBits |= kBitRequested;
        }
    }
    else if ((m_stateBits & kBitTargetOrderDue) != 0)
    {
        // Being the else branch, this never runs in the same call as the spawn request. The bit is
        // cleared even if there is no target distance, so the order is tried once.
        if (HasTargetDistance())
            SendTargetOrders();
        m_stateBits = uint8_t(m_stateBits & ~kBitTargetOrderDue);
    }
    // Runs once, after the first spawn report. kBitAnnounced stops it from repeating when later
    // reports arrive.
    if ((m_stateBits & kBitArrived) != 0 && (m_stateBits & kBitAnnounced) == 0)
    {
        if (!HasTargetDistance() && m_inaccessibleTarget == -1 && GetCompassMode() != 1)
            KyUpdateCompassMessage::ShowFullScreenCompass();
        m_started = 1;
        m_stateBits |= kBitAnnounced;
    }
    // Until a report has given the group a size, there is nobody to catch up.
    if (HasTargetDistance() && m_groupSize != 0 && m_result == kResultActive)
        UpdateCatchUp(dt);
}

void KyKillEnemyGroupGameObjectiveInstance::SendTargetOrders()
{
    KyScopedLock lock(m_enemyLock);
    OrderEnemiesToTarget();
}

// Returns false when no position can be given, and the spawn request then goes out without one.
// With an object distance only the first interest point counts; there is no fallback to the named
// entity.
bool KyKillEnemyGroupGameObjectiveInstance::GetGroupSpawnPosition(float& x, float& y)
{
    x = 0.0f;
    y = 0.0f;
    if (HasObjectDistance())
    {
        if (m_interestPoints.empty())
            return false;
        x = m_interestPoints[0].x;
        y = m_interestPoints[0].y;
        return true;
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_spawnAtEntity.CStr()[0] == 0 || entities == nullptr)
        return false;
    KyEntity* entity = entities->GetEntityByName(m_spawnAtEntity.CStr()).Get();
    if (entity == nullptr)
        return false;
    Math::KyVector3 at = entity->GetPosition();
    if (m_spawnAtClip.CStr()[0] != 0)
    {
        const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
        KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        const KyMovieClipRef child = clip != nullptr ? clip->GetChildByName(m_spawnAtClip.CStr()) : KyMovieClipRef();
        // If the clip or its child cannot be found, the entity's own position stays in use.
        if (child.IsValid())
            child.GetWorldPosition(at);
    }
    // The offset applies to the entity and to its clip alike: (100, 50) with an offset of (20, -5)
    // gives (120, 45). Interest points are used without it.
    x = at.x + m_spawnAtOffsetX;
    y = at.y + m_spawnAtOffsetY;
    return true;
}

bool KyKillEnemyGroupGameObjectiveInstance::SpawnGroup()
{
    // True here means there is nothing to do, not that a group was spawned. False makes
    // HandlePostTick cancel the objective.
    if (!IsHost())
        return true;
    KyScopedLock lock(m_enemyLock);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_receiver == nullptr)
        return false;
    float x = 0.0f, y = 0.0f;
    const bool placed = GetGroupSpawnPosition(x, y);
    for (size_t k = 0; k < m_relevantRules.size(); ++k)
    {
        KyAiDirectorComponent::RequestSpawnInfo info;
        info.ruleName = m_relevantRules[k];
        info.requester = m_receiver->GetHandle();
        // A rule without an expected count is requested with -1.
        info.count = k < m_expectedCounts.size() ? m_expectedCounts[k] : -1;
        info.buffNames = m_buffs;
        info.palette = m_overridePalette;
        if (placed)
        {
            info.positionX = x;
            info.positionY = y;
            info.positionMode = 1;
        }
        KyEntityMessage message(kGroupMsgSpecialRule);
        // The info is passed by pointer and lives only for this pass of the loop, so a receiver
        // must copy what it keeps.
        message.SetArgument(&info);
        entities->SendMsgToSubscribers(message);
    }
    KyDefendObjectiveKinds::TriggerAmbientRules(m_ambientRules, m_ambientTimerRules, m_ruleTimerIds);
    return true;
}

// Can run several times for one group: each report appends its members and adds to the size.
void KyKillEnemyGroupGameObjectiveInstance::HandleSpawnReport(const std::vector<KyEntityHandle>* spawned,
                                                              int32_t number)
{
    if (spawned == nullptr)
        return;
    KyScopedLock lock(m_enemyLock);
    for (const KyEntityHandle& handle : *spawned)
        WaveToEntity(handle, kWaveMsgSafeDestination, true);
    for (const KyEntityHandle& handle : *spawned)
        MergeBounds(handle.Get());
    m_stateBits |= kBitArrived;
    if (HasTargetDistance())
    {
        // With a known target object the new members are sent to it right away. Otherwise the
        // order is left to a later HandlePostTick.
        if (!m_targetObject.IsNull())
            for (const KyEntityHandle& handle : *spawned)
                WaveToEntity(handle, kWaveMsgSetTarget, m_targetObject);
        else
            m_stateBits |= kBitTargetOrderDue;
    }
    else if (m_inaccessibleTarget != -1)
    {
        // The order is delayed: the members wait in m_awaitingTarget until
        // UpdateInaccessibleTarget finds the timer expired.
        m_inaccessibleTimer = m_inaccessibleDelay;
        m_awaitingTarget = *spawned;
    }
    m_enemies.insert(m_enemies.end(), spawned->begin(), spawned->end());
    // The goal grows by the reported number, not by the length of the list. Reports of 3 and 2
    // make a goal of 5, while a report of 0 adds members without raising it.
    if (number > 0)
        m_groupSize += number;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    for (const KyEntityHandle& handle : *spawned)
    {
        // Members may not despawn or be recycled unless the template allows it. ReleaseEnemy lifts
        // the despawn ban again.
        if (!m_allowDespawn)
            WaveToEntity(handle, kWaveMsgEnableDespawn, false);
        if (!m_allowRecycle)
            WaveToEntity(handle, kWaveMsgRecycle, false);
        KyDefendObjectiveKinds::HoldSpawnedEnemy(handle, m_endBehavior == kWaveEndRetreat,
                         "KyKillEnemyGroupGameObjectiveInstance::HandleInformTriggeredRequestedSpawnRuleMessage");
    }
}

bool KyKillEnemyGroupGameObjectiveInstance::RecordMemberKilled(const KyEntityHandle& dead)
{
    KyScopedLock lock(m_enemyLock);
    const int32_t index = FindEnemy(dead);
    if (index < 0)
        return false;
    if (m_result == kResultActive)
    {
        ++m_killCount;
        // With a group of 5, the fifth recorded death ends the objective. The end position is set
        // first, while the dead member can still be looked up.
        if (m_killCount >= m_groupSize && (m_stateBits & kBitLevelStarted) != 0)
        {
            if (const KyEntity* entity = dead.Get())
                SetEndPosition(entity->GetPosition().x, entity->GetPosition().y, float(entity->GetDepth()));
            if (IsHost())
                Succeed();
        }
        m_stateBits |= kBitPurge;
    }
    // The slot is emptied rather than erased, which keeps the other indices valid until the purge.
    // This happens even when the objective is no longer active.
    m_enemies[size_t(index)] = KyEntityHandle();
    return true;
}

// A despawn is not a kill: neither the kill count nor the group size changes. The host asks for a
// replacement instead, so that the goal stays within reach.
int32_t KyKillEnemyGroupGameObjectiveInstance::HandleEnemyDespawned(const KyEntityHandle& handle)
{
    if (!m_allowObjectiveRecycle)
        return kMsgResultNoMatch;
    KyScopedLock lock(m_enemyLock);
    const int32_t index = handle.IsValid() ? FindEnemy(handle) : -1;
    if (index < 0)
        return kMsgResultNoMatch;
    // Emptying the slot now keeps the later removal of this entity from being counted as a kill in
    // OnEntityRemoved.
    m_enemies[size_t(index)] = KyEntityHandle();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (IsHost() && entities != nullptr)
        if (const char* enemy = AskEnemyName(*entities, handle))
        {
            spawnEnemyCategoryWithBuffAndPalette category;
            // The replacement is asked for by the hash of the lost enemy's name, with the buffs
            // and palette the first group was given.
            category.categoryHash = KyHash::Compute(enemy);
            category.buffNames = m_buffs;
            category.palette = m_overridePalette;
            RequestReplacement(*entities, category);
        }
    m_stateBits |= kBitPurge;
    return kMsgResultHandled;
}

int32_t KyKillEnemyGroupGameObjectiveInstance::HandleTrigger(KyEntityMessage& message)
{
    // A trigger matters only when the enemies have a target to reach and a group has been
    // reported; before that it is ignored.
    if (m_result != kResultActive || !HasTargetDistance() || m_groupSize == 0)
        return kMsgResultNotHandled;
    return FailOnTargetTrigger(message);
}

void KyKillEnemyGroupGameObjectiveInstance::UpdateCompass()
{
    if (m_result != kResultActive)
        return;
    KyScopedLock lock(m_enemyLock);
    // Modes other than 1 and 2 are treated as 0.
    const int32_t mode = m_enemyCompassMode == 1 || m_enemyCompassMode == 2 ? m_enemyCompassMode : 0;
    KyDefendObjectiveKinds::ShowCompassMarkers(m_enemies, mode, m_borderAdjustment, &m_compassOverride);
}

void KyKillEnemyGroupGameObjectiveInstance::CountMembersOffScreen(int32_t& offScreen, int32_t& counted)
{
    offScreen = 0;
    counted = 0;
    float cx = 0.0f, cy = 0.0f, view[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Without a camera view both counts stay 0, which IsTargetOnScreen turns into false.
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, view[0], view[1], view[2], view[3]))
        return;
    KyScopedLock lock(m_enemyLock);
    for (const KyEntityHandle& handle : m_enemies)
        if (const KyEntity* entity = handle.Get())
        {
            ++counted;
            if (!KyDefendObjectiveKinds::IsBoxOnScreen(entity, m_groupBounds))
                ++offScreen;
        }
}

bool KyKillEnemyGroupGameObjectiveInstance::IsTargetOnScreen()
{
    int32_t offScreen = 0, counted = 0;
    CountMembersOffScreen(offScreen, counted);
    // One visible member is enough: 2 of 3 off screen gives true, 3 of 3 gives false. With no
    // members, 0 < 0 is false as well.
    return offScreen < counted;
}

// Takes back what the objective put on a member. The palette is reset only if the template
// overrode it, and of the buffs only those listed for removal at the end are taken off.
void KyKillEnemyGroupGameObjectiveInstance::ReleaseEnemy(const KyEntityHandle& handle)
{
    if (handle.IsNull())
        return;
    WaveToEntity(handle, kWaveMsgEnableDespawn, true);
    if (m_overridePalette.CStr()[0] != 0)
        WaveToEntity(handle, kWaveMsgDefaultPalette, 0);
    KyDefendObjectiveKinds::RemoveEndBuffs(handle, m_endBuffs);
}

void KyKillEnemyGroupGameObjectiveInstance::Succeed()
{
    KyEnemyTargetGameObjectiveInstance::Succeed();
    // The kill is recorded under the hash of the template's id, and only if the template names
    // one. There is no host check here, so it applies on any machine where Succeed runs.
    if (m_killBossAchievementId.CStr()[0] != 0)
        KyGameUserProfileUtils::RecordKilledBoss(KyGameServices::Get().m_userManager,
                                                 KyHash::Compute(m_killBossAchievementId.CStr()));
}
