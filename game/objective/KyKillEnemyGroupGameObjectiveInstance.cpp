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
#include "game/components/KyTriggerComponent.h"

using namespace KyKillWaveLocal;

namespace
{
constexpr uint32_t kGroupMsgSpecialRule = KyHash::Compute("RequestTriggerSpecialEnemySpawnRule");

int32_t KillGroupAskCount(const KyStringFixed<64>& rule)
{
    KyEntityMessage message(kWaveMsgNumEnemies);
    message.SetArgument(rule);
    message.SetResult<int32_t>(-1);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
    return message.GetResult<int32_t>();
}
}  // namespace

KyGameObjectiveInstance* KyKillEnemyGroupGameObjectiveInstance::Create(
    const KyGameObjectiveTemplate& objectiveTemplate, const KyGameObjectiveDataTypes::KyObjectiveConfig&, float delta)
{
    return new KyKillEnemyGroupGameObjectiveInstance(objectiveTemplate, delta);
}

KyKillEnemyGroupGameObjectiveInstance::KyKillEnemyGroupGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    m_receiver = new KyEntityMessageReceiver<KyKillEnemyGroupGameObjectiveInstance>(this);
    m_receiver->AddRef();
    const auto& params = objectiveTemplate.GetParams();
    if (const auto* group = dynamic_cast<const KyKillEnemyGroupGameObjectiveTemplate*>(&objectiveTemplate))
    {
        m_relevantRules = group->relevantSpawnRules;
        m_ambientRules = group->ambientSpawnRules;
        m_ambientTimerRules = group->ambientSpawnRulesWithTimer;
        m_buffs = params.buffs;
        m_endBuffs = params.removeBuffsOnEnd;
        m_targetTemplate = group->targetObject;
        m_singularLabel = group->singularLabel;
        m_pluralLabel = group->pluralLabel;
        m_leftWall = params.arenaLeftWallEntity;
        m_rightWall = params.arenaRightWallEntity;
        m_overridePalette = params.overridePalette;
        m_spawnAtEntity = group->spawnAtEntity;
        m_spawnAtClip = group->spawnAtEntityClip;
        m_killBossAchievementId = group->killBossAchievementId;
        m_time = group->time + (timePercent / 100.0f) * group->time;
        m_minObjectDistance = group->minObjectDist;
        m_maxObjectDistance = group->maxObjectDist;
        m_inaccessibleTarget = group->inaccessibleTarget;
        m_minTargetDistance = m_inaccessibleTarget != -1 ? 0.0f : group->minTargetDist;
        m_maxTargetDistance = m_inaccessibleTarget != -1 ? 0.0f : group->maxTargetDist;
        m_catchUpDistance = group->catchUpDistance;
        m_wallOffsetX = params.arenaWallOffsetX;
        m_highPoiPercent = params.highPoiPercent;
        m_inaccessibleDelay = std::max(group->inaccessibleTargetDelay, kMinInaccessibleDelay);
        m_spawnAtOffsetX = group->spawnAtEntityOffsetX;
        m_spawnAtOffsetY = group->spawnAtEntityOffsetY;
        m_hudStyle = params.hudStyle;
        m_groupCompassMode = group->compassMode;
        m_allowRecycle = group->allowRecycle;
        m_allowObjectiveRecycle = group->allowObjectiveRecycle;
        m_allowDespawn = group->allowDespawn;
        m_overrideTimer = group->overrideTimer;
        m_arenaWalls = params.arenaWalls;
        m_borderAdjustment = params.enableHorizontalBorderAdjustment;
        m_endBehavior = group->endBehavior;
        m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->AddRemovalListener<&KyKillEnemyGroupGameObjectiveInstance::OnEntityRemoved>(this);
        m_removalListener = true;
    }
    for (const KyStringFixed<64>& rule : m_relevantRules)
        m_expectedCounts.push_back(KillGroupAskCount(rule));
    SetCompassMode(1, params.reminderMode);
}

KyKillEnemyGroupGameObjectiveInstance::~KyKillEnemyGroupGameObjectiveInstance()
{
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_removalListener)
        entities->RemoveRemovalListener<&KyKillEnemyGroupGameObjectiveInstance::OnEntityRemoved>(this);
}

KyEntityHandle KyKillEnemyGroupGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

void KyKillEnemyGroupGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    if (IsHost())
        RecordMemberKilled(entity->GetHandle());
    KyScopedLock lock(m_groupLock);
    if (!m_targetObject.IsNull() && m_targetObject.GetIndex() == entity->GetHandle().GetIndex())
        m_targetObject = KyEntityHandle();
}

int32_t KyKillEnemyGroupGameObjectiveInstance::FindMember(const KyEntityHandle& handle) const
{
    if (handle.IsNull())
        return -1;
    for (size_t i = 0; i < m_members.size(); ++i)
        if (!m_members[i].IsNull() && m_members[i].GetIndex() == handle.GetIndex())
            return int32_t(i);
    return -1;
}

void KyKillEnemyGroupGameObjectiveInstance::MergeBounds(KyEntity* entity)
{
    if (entity != nullptr)
        KyDefendObjectiveKinds::MergeGraphicBounds(entity, m_groupBounds);
}

void KyKillEnemyGroupGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    ResetBeginValues();
    KyScopedLock lock(m_groupLock);
    m_killCount = 0;
    m_members.clear();
    m_targetObject = KyEntityHandle();
    m_timeSinceLocalKill = kTimeSinceCap;
    m_groupSize = 0;
    m_proximityTime = 0.0f;
    m_overrideTimerValue = -1.0f;
    m_remainingTime = m_time;
    m_stateBits |= uint8_t(kBitGroupDue | kBitLevelStarted);
    m_timed = m_time > 0.0f ? 1 : 0;
}

void KyKillEnemyGroupGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (m_result == kResultActive && (m_timed != 0 || m_overrideTimer) && IsAllowedToTick())
    {
        if (!m_overrideTimer)
        {
            if (CountDown(m_remainingTime, dt) && IsHost())
                Fail();
        }
        else if (float remaining = 0.0f, total = 0.0f; QueryOverrideTimer(remaining, total))
        {
            PlayCountdownSounds(m_overrideTimerValue < 0.0f ? total : m_overrideTimerValue, remaining);
            m_overrideTimerValue = remaining;
        }
    }
    UpdateCompass();
    UpdateFullScreenCompass();
    UpdateInaccessibleTarget(dt);
    if (m_hudStyle == 6)
        UpdateHealthShare();
    KyScopedLock lock(m_groupLock);
    m_timeSinceLocalKill = std::min(m_timeSinceLocalKill + dt, kTimeSinceCap);
}

void KyKillEnemyGroupGameObjectiveInstance::UpdateHealthShare()
{
    KyScopedLock lock(m_groupLock);
    float health = 0.0f, maxHealth = 0.0f;
    for (const KyEntityHandle& handle : m_members)
    {
        float current = 0.0f, most = 0.0f;
        if (handle.IsNull() || !KyDamageMessage::QueryHealth(KyEntityHandle(), handle, current, most) || most <= 0.0f)
            continue;
        health += current;
        maxHealth += most;
    }
    if (maxHealth > 0.0f)
    {
        // The share never rises while the objective runs (healing shows nothing).
        m_healthShare = std::min(health / maxHealth, m_minHealthShare);
        m_minHealthShare = m_healthShare;
    }
    else
        m_healthShare = 0.0f;
}

bool KyKillEnemyGroupGameObjectiveInstance::QueryOverrideTimer(float& remaining, float& total)
{
    return m_overrideTimer && KyDefendObjectiveKinds::QueryOverrideTimer(m_members, remaining, total);
}

void KyKillEnemyGroupGameObjectiveInstance::UpdateInaccessibleTarget(float dt)
{
    KyScopedLock lock(m_groupLock);
    if (m_inaccessibleTimer <= 0.0f)
        return;
    m_inaccessibleTimer -= dt;
    if (m_inaccessibleTimer > 0.0f)
        return;
    m_inaccessibleTimer = 0.0f;
    float cx = 0.0f, cy = 0.0f, view[4] = {0.0f, 0.0f, 0.0f, 0.0f};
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
    if (m_inaccessibleSide == 0)
        m_inaccessibleSide = KyRandNumManager::GetInstance()->Draw() % 100 < 50 ? 1 : 2;
    for (const KyEntityHandle& handle : m_awaitingTarget)
        WaveToEntity(handle, kWaveMsgInaccessible, int32_t(m_inaccessibleSide));
    m_awaitingTarget.clear();
}

void KyKillEnemyGroupGameObjectiveInstance::HandlePostTick(float dt, bool hold)
{
    if (hold)
        return;
    if ((m_stateBits & kBitPurge) != 0)
    {
        KyScopedLock lock(m_groupLock);
        std::erase_if(m_members, [](const KyEntityHandle& handle) { return handle.Get() == nullptr; });
        m_stateBits = uint8_t(m_stateBits & ~kBitPurge);
    }
    if ((m_stateBits & kBitGroupDue) != 0)
    {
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
        if (HasTargetDistance())
            SendTargetOrders();
        m_stateBits = uint8_t(m_stateBits & ~kBitTargetOrderDue);
    }
    if ((m_stateBits & kBitArrived) != 0 && (m_stateBits & kBitAnnounced) == 0)
    {
        if (!HasTargetDistance() && m_inaccessibleTarget == -1 && GetCompassMode() != 1)
            KyUpdateCompassMessage::ShowFullScreenCompass();
        m_started = 1;
        m_stateBits |= kBitAnnounced;
    }
    if (HasTargetDistance())
        UpdateCatchUp(dt);
}

void KyKillEnemyGroupGameObjectiveInstance::SendTargetOrders()
{
    KyScopedLock lock(m_groupLock);
    if (m_targetObject.IsNull() && IsHost() && m_interestPoints.size() >= 2)
    {
        const float at[2] = {m_interestPoints[1].x, m_interestPoints[1].y};
        if (KyEntity* target = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 0, m_targetTemplate.CStr(), 0,
                                                                                 true, true, KyAnyValue()))
        {
            if (KyTriggerComponent* trigger = target->GetComponent<KyTriggerComponent>())
                trigger->AddListener(m_receiver->GetHandle());
            m_targetObject = target->GetHandle();
        }
    }
    if (!m_targetObject.IsNull())
        for (const KyEntityHandle& handle : m_members)
            WaveToEntity(handle, kWaveMsgSetTarget, m_targetObject);
}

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
        if (child.IsValid())
            child.GetWorldPosition(at);
    }
    x = at.x + m_spawnAtOffsetX;
    y = at.y + m_spawnAtOffsetY;
    return true;
}

bool KyKillEnemyGroupGameObjectiveInstance::SpawnGroup()
{
    if (!IsHost())
        return true;
    KyScopedLock lock(m_groupLock);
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
        message.SetArgument(&info);
        entities->SendMsgToSubscribers(message);
    }
    KyDefendObjectiveKinds::TriggerAmbientRules(m_ambientRules, m_ambientTimerRules, m_ruleTimerIds);
    return true;
}

void KyKillEnemyGroupGameObjectiveInstance::HandleSpawnReport(const std::vector<KyEntityHandle>* spawned,
                                                              int32_t number)
{
    if (spawned == nullptr)
        return;
    KyScopedLock lock(m_groupLock);
    for (const KyEntityHandle& handle : *spawned)
        WaveToEntity(handle, kWaveMsgSafeDestination, true);
    for (const KyEntityHandle& handle : *spawned)
        MergeBounds(handle.Get());
    m_stateBits |= kBitArrived;
    if (HasTargetDistance())
    {
        if (!m_targetObject.IsNull())
            for (const KyEntityHandle& handle : *spawned)
                WaveToEntity(handle, kWaveMsgSetTarget, m_targetObject);
        else
            m_stateBits |= kBitTargetOrderDue;
    }
    else if (m_inaccessibleTarget != -1)
    {
        m_inaccessibleTimer = m_inaccessibleDelay;
        m_awaitingTarget = *spawned;
    }
    m_members.insert(m_members.end(), spawned->begin(), spawned->end());
    if (number > 0)
        m_groupSize += number;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    for (const KyEntityHandle& handle : *spawned)
    {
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
    KyScopedLock lock(m_groupLock);
    const int32_t index = FindMember(dead);
    if (index < 0)
        return false;
    if (m_result == kResultActive)
    {
        ++m_killCount;
        if (m_killCount >= m_groupSize && (m_stateBits & kBitLevelStarted) != 0)
        {
            if (const KyEntity* entity = dead.Get())
                SetEndPosition(entity->GetPosition().x, entity->GetPosition().y, float(entity->GetDepth()));
            if (IsHost())
                Succeed();
        }
        m_stateBits |= kBitPurge;
    }
    m_members[size_t(index)] = KyEntityHandle();
    return true;
}

int32_t KyKillEnemyGroupGameObjectiveInstance::HandleEnemyDespawned(const KyEntityHandle& handle)
{
    if (!m_allowObjectiveRecycle)
        return kMsgResultNoMatch;
    KyScopedLock lock(m_groupLock);
    const int32_t index = handle.IsValid() ? FindMember(handle) : -1;
    if (index < 0)
        return kMsgResultNoMatch;
    m_members[size_t(index)] = KyEntityHandle();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (IsHost() && entities != nullptr)
    {
        KyEntityMessage name(kWaveMsgEnemyName);
        name.SetArgument<const char*>(nullptr);
        if (entities->SendMsg(handle, name) == kMsgResultHandled && name.GetArgument<const char*>() != nullptr)
        {
            spawnEnemyCategoryWithBuffAndPalette category;
            category.categoryHash = KyHash::Compute(name.GetArgument<const char*>());
            category.buffNames = m_buffs;
            category.palette = m_overridePalette;
            KyEntityMessage request(kWaveMsgSpawnCategory);
            request.SetArgument(category);
            request.SetResult(m_receiver->GetHandle());
            entities->SendMsgToSubscribers(request);
        }
    }
    m_stateBits |= kBitPurge;
    return kMsgResultHandled;
}

int32_t KyKillEnemyGroupGameObjectiveInstance::HandleTrigger(KyEntityMessage& message)
{
    if (m_result != kResultActive || !HasTargetDistance() || m_groupSize == 0)
        return kMsgResultNotHandled;
    KyScopedLock lock(m_groupLock);
    return KyDefendObjectiveKinds::FailOnTargetTrigger(*this, message, m_targetObject, m_members);
}

void KyKillEnemyGroupGameObjectiveInstance::UpdateCatchUp(float dt)
{
    if (m_groupSize == 0 || m_result != kResultActive)
        return;
    KyScopedLock lock(m_groupLock);
    const KyEntity* target = m_targetObject.Get();
    if (target == nullptr || !KyDefendObjectiveKinds::ApproachTarget(m_members, *target, m_catchUpDistance, dt, m_proximityTime))
        return;
    SetEndPosition(target->GetPosition().x, target->GetPosition().y, float(target->GetDepth()));
    if (IsHost())
        Succeed();
}

void KyKillEnemyGroupGameObjectiveInstance::UpdateCompass()
{
    if (m_result != kResultActive)
        return;
    KyScopedLock lock(m_groupLock);
    const int32_t mode = m_groupCompassMode == 1 || m_groupCompassMode == 2 ? m_groupCompassMode : 0;
    KyDefendObjectiveKinds::ShowCompassMarkers(m_members, mode, m_borderAdjustment, &m_compassOverride);
}

void KyKillEnemyGroupGameObjectiveInstance::CountMembersOffScreen(int32_t& offScreen, int32_t& counted)
{
    offScreen = 0;
    counted = 0;
    float cx = 0.0f, cy = 0.0f, view[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, view[0], view[1], view[2], view[3]))
        return;
    KyScopedLock lock(m_groupLock);
    for (const KyEntityHandle& handle : m_members)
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
    return offScreen < counted;
}

void KyKillEnemyGroupGameObjectiveInstance::OnEnd()
{
    KyScopedLock lock(m_groupLock);
    if (m_endBehavior == kWaveEndRemove)
        for (const KyEntityHandle& handle : m_members)
            WaveToSubscribers(kWaveMsgRemove, handle);
    else
    {
        for (const KyEntityHandle& handle : m_members)
        {
            if (handle.IsNull())
                continue;
            WaveToEntity(handle, kWaveMsgEnableDespawn, true);
            if (m_overridePalette.CStr()[0] != 0)
                WaveToEntity(handle, kWaveMsgDefaultPalette, 0);
            KyDefendObjectiveKinds::RemoveEndBuffs(handle, m_endBuffs);
        }
        if (m_endBehavior == kWaveEndRetreat)
            KyDefendObjectiveKinds::SendEndRetreat(m_members);
    }
    if (!m_targetObject.IsNull())
        WaveToSubscribers(kWaveMsgRemove, m_targetObject);
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
    KyUpdateCompassMessage::HideFullScreenCompass();
    KyDefendObjectiveKinds::RemoveRuleInstances(m_ruleTimerIds);
    DestroyArenaWalls();
}

void KyKillEnemyGroupGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    OnEnd();
    if (m_killBossAchievementId.CStr()[0] != 0)
        KyGameUserProfileUtils::RecordKilledBoss(KyGameServices::Get().m_userManager,
                                                 KyHash::Compute(m_killBossAchievementId.CStr()));
}

void KyKillEnemyGroupGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    OnEnd();
}

void KyKillEnemyGroupGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    OnEnd();
}

int32_t KyKillEnemyGroupGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kWaveMsgPostTick:
        HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kWaveMsgApplyDamage:
    {
        KyScopedLock lock(m_groupLock);
        return KyDefendObjectiveKinds::AddDamageContribution(*this, message, m_members);
    }
    case kWaveMsgDeath:
    {
        if (m_result != kResultActive)
            return kMsgResultNotHandled;
        const auto* death = message.GetArgument<const KyUpdateStatsMessage::tDeathInfo*>();
        if (death != nullptr && RecordMemberKilled(death->dying))
            if (const KyEntity* killer = death->killer.Get();
                killer != nullptr && killer->GetAuthorityState() != kEntityAuthorityRemote)
            {
                KyScopedLock lock(m_groupLock);
                m_timeSinceLocalKill = 0.0f;
            }
        return kMsgResultHandled;
    }
    case kWaveMsgLevelStart:
        m_stateBits |= kBitLevelStarted;
        return kMsgResultHandled;
    case kWaveMsgLevelEnd:
        m_stateBits = uint8_t(m_stateBits & ~kBitLevelStarted);
        return kMsgResultHandled;
    case kWaveMsgTrigger:
        return HandleTrigger(message);
    case kWaveMsgAddEntity:
    {
        // A replacement for a despawned member: the one it replaces was never
        // counted as killed, so the kill count stays as it is.
        KyScopedLock lock(m_groupLock);
        const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
        m_members.push_back(handle);
        MergeBounds(handle.Get());
        return kMsgResultHandled;
    }
    case kWaveMsgSpawnReport:
        message.SetFlag(kMsgFlagAnswered);
        HandleSpawnReport(message.GetArgument<std::vector<KyEntityHandle>*>(), message.GetResult<int32_t>());
        return kMsgResultHandled;
    case kWaveMsgDespawned:
        return HandleEnemyDespawned(message.GetArgument<KyEntityHandle>());
    default:
        return KyGameObjectiveInstance::HandleMessage(message);
    }
}
