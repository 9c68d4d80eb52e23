/*
 * Runs the part shared by objectives whose enemies head for a target object: it keeps the enemy
 * list and the target handle, and tears both down at the end. Messages come in through the
 * receiver and HandleMessage sorts them into kills, spawns, despawns and triggers. The host
 * creates the target and decides success, while other peers fill the same list and handle from
 * replicated network ids. m_enemyLock guards the enemy list across ticks, messages and
 * replication. Succeed, Fail and Cancel all finish in OnEnd, which deals with the enemies, the
 * target, the compass and the walls.
 */
#include "game/objective/KyEnemyTargetGameObjectiveInstance.h"

#include <algorithm>

#include "engine/entity/KyEntityMessageReceiver.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyKillWaveGameObjectiveInstance_local.h"
#include "game/components/KyTriggerComponent.h"

using namespace KyKillWaveLocal;

KyEnemyTargetGameObjectiveInstance::KyEnemyTargetGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, uint8_t levelStartedBit)
    : KyGameObjectiveInstance(objectiveTemplate), m_levelStartedBit(levelStartedBit)
{
    // The reference added here is the objective's own and keeps the receiver's memory valid until
    // the matching Release in the destructor, even if the receiver is destroyed as an entity
    // before that.
    m_receiver = new KyEntityMessageReceiver<KyEnemyTargetGameObjectiveInstance>(this);
    m_receiver->AddRef();
}

KyEnemyTargetGameObjectiveInstance::~KyEnemyTargetGameObjectiveInstance()
{
    // The kind's part is gone by now: stop hearing of removals (the
    // receiver's own included) before the receiver goes.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_removalListener)
        entities->RemoveRemovalListener<&KyEnemyTargetGameObjectiveInstance::OnEntityRemoved>(this);
    // The owner is cleared first so that nothing reaching the receiver during Destroy is passed on
    // to a half-destroyed objective. Destroy is skipped for a receiver that is already dead, but
    // the reference is given back either way.
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
}

// Copies the template's values into members. With unreachableTarget both target distances become 0
// whatever the template says; the object distances are not affected.
void KyEnemyTargetGameObjectiveInstance::ReadEnemyTarget(const KyEnemyTargetGameObjectiveTemplate& source,
                                                         bool unreachableTarget)
{
    const auto& params = source.GetParams();
    m_relevantRules = source.relevantSpawnRules;
    m_targetTemplate = source.targetObject;
    m_leftWall = params.arenaLeftWallEntity;
    m_rightWall = params.arenaRightWallEntity;
    m_minObjectDistance = source.minObjectDist;
    m_maxObjectDistance = source.maxObjectDist;
    m_minTargetDistance = unreachableTarget ? 0.0f : source.minTargetDist;
    m_maxTargetDistance = unreachableTarget ? 0.0f : source.maxTargetDist;
    m_catchUpDistance = source.catchUpDistance;
    m_wallOffsetX = params.arenaWallOffsetX;
    m_highPoiPercent = params.highPoiPercent;
    m_hudStyle = params.hudStyle;
    m_enemyCompassMode = source.compassMode;
    m_overrideTimer = source.overrideTimer;
    m_arenaWalls = params.arenaWalls;
    m_borderAdjustment = params.enableHorizontalBorderAdjustment;
    m_endBehavior = source.endBehavior;
    m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
}

void KyEnemyTargetGameObjectiveInstance::ListenForRemovals()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->AddRemovalListener<&KyEnemyTargetGameObjectiveInstance::OnEntityRemoved>(this);
        // Remembered so that the destructor unregisters just when a registration was really made;
        // without an entity manager nothing is registered and the flag stays unset.
        m_removalListener = true;
    }
}

void KyEnemyTargetGameObjectiveInstance::ForgetRemovedTarget(const KyEntity& entity)
{
    if (!m_targetObject.IsNull() && m_targetObject.GetIndex() == entity.GetHandle().GetIndex())
        m_targetObject = KyEntityHandle();
}

KyEntityHandle KyEnemyTargetGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

// Returns the position in m_enemies, or -1 for a null or unknown handle. Handles are matched by
// index, and emptied entries are skipped so that they can't match. The position holds until the
// list next changes, as PurgeGoneEnemies shifts later entries down.
int32_t KyEnemyTargetGameObjectiveInstance::FindEnemy(const KyEntityHandle& handle) const
{
    if (handle.IsNull())
        return -1;
    for (size_t i = 0; i < m_enemies.size(); ++i)
        if (!m_enemies[i].IsNull() && m_enemies[i].GetIndex() == handle.GetIndex())
            return int32_t(i);
    return -1;
}

// The list is swept just when purgeBit was set beforehand, so an ordinary call costs one test.
// Clearing touches that bit alone: with state 0x07 and purgeBit 0x02, 0x05 remains.
void KyEnemyTargetGameObjectiveInstance::PurgeGoneEnemies(uint8_t purgeBit)
{
    if ((m_stateBits & purgeBit) == 0)
        return;
    KyScopedLock lock(m_enemyLock);
    std::erase_if(m_enemies, [](const KyEntityHandle& handle) { return handle.Get() == nullptr; });
    m_stateBits = uint8_t(m_stateBits & ~purgeBit);
}

const char* KyEnemyTargetGameObjectiveInstance::AskEnemyName(KyEntityMgr& entities, const KyEntityHandle& handle)
{
    KyEntityMessage name(kWaveMsgEnemyName);
    // The argument starts as null and the receiver of the message writes the name into it, so a
    // handler that leaves it alone also yields null.
    name.SetArgument<const char*>(nullptr);
    if (entities.SendMsg(handle, name) != kMsgResultHandled)
        return nullptr;
    return name.GetArgument<const char*>();
}

void KyEnemyTargetGameObjectiveInstance::RequestReplacement(KyEntityMgr& entities,
                                                            const spawnEnemyCategoryWithBuffAndPalette& category)
{
    KyEntityMessage request(kWaveMsgSpawnCategory);
    request.SetArgument(category);
    // The result slot carries the receiver's handle, telling subscribers which objective is
    // asking. A replacement comes back as kWaveMsgAddEntity.
    request.SetResult(m_receiver->GetHandle());
    entities.SendMsgToSubscribers(request);
}

void KyEnemyTargetGameObjectiveInstance::OrderEnemiesToTarget()
{
    // Needs two interest points because the target stands at the second one. Once the handle is
    // set, later calls skip creation and just send the order again, which also reaches enemies
    // added since.
    if (m_targetObject.IsNull() && IsHost() && m_interestPoints.size() >= 2)
    {
        const float at[2] = {m_interestPoints[1].x, m_interestPoints[1].y};
        if (KyEntity* target = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 0, m_targetTemplate.CStr(), 0,
                                                                                 true, true, KyAnyValue()))
        {
            // Makes the objective's receiver a listener of the target's trigger; a target without
            // that component is still used as a destination.
            if (KyTriggerComponent* trigger = target->GetComponent<KyTriggerComponent>())
                trigger->AddListener(m_receiver->GetHandle());
            m_targetObject = target->GetHandle();
        }
    }
    if (!m_targetObject.IsNull())
        for (const KyEntityHandle& handle : m_enemies)
            WaveToEntity(handle, kWaveMsgSetTarget, m_targetObject);
}

int32_t KyEnemyTargetGameObjectiveInstance::FailOnTargetTrigger(KyEntityMessage& message)
{
    KyScopedLock lock(m_enemyLock);
    return KyDefendObjectiveKinds::FailOnTargetTrigger(*this, message, m_targetObject, m_enemies);
}

void KyEnemyTargetGameObjectiveInstance::UpdateCatchUp(float dt)
{
    KyScopedLock lock(m_enemyLock);
    const KyEntity* target = m_targetObject.Get();
    // The null test comes first, so without a live target neither the approach check nor
    // m_proximityTime is touched.
    if (target == nullptr ||
        !KyDefendObjectiveKinds::ApproachTarget(m_enemies, *target, m_catchUpDistance, dt, m_proximityTime))
        return;
    // The end position is set on every peer, and before Succeed, because OnEnd asks for the
    // target's removal. Succeed also takes m_enemyLock again through OnEnd while it is held here,
    // so the lock has to be re-entrant.
    SetEndPosition(target->GetPosition().x, target->GetPosition().y, float(target->GetDepth()));
    if (IsHost())
        Succeed();
}

void KyEnemyTargetGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    KyScopedLock lock(m_enemyLock);
    networkIds.clear();
    networkIds.reserve(m_enemies.size() + 2);
    AppendArenaWalls(networkIds);
    for (const KyEntityHandle& handle : m_enemies)
        networkIds.push_back(uint32_t(handle.GetNetworkId()));
}

void KyEnemyTargetGameObjectiveInstance::WriteEnemies(KyOutputStream& stream)
{
    // The count travels as one byte, so at most 255 enemies are written: of 300, the first 255 go
    // out. Three enemies take 1 + 3 * 4 + 4 = 17 bytes, the last four being the target's id. A
    // reader must follow the same order.
    const size_t count = std::min<size_t>(m_enemies.size(), 255);
    stream.WriteU8(uint8_t(count));
    for (size_t i = 0; i < count; ++i)
        stream.WriteU32(uint32_t(m_enemies[i].GetNetworkId()));
    stream.WriteU32(uint32_t(m_targetObject.GetNetworkId()));
}

void KyEnemyTargetGameObjectiveInstance::TakeReplicatedEnemies(const std::vector<int32_t>& networkIds,
                                                               int32_t target, bool graceOver)
{
    // Each entity reported by the callback goes through OnEnemyAdded, but the despawn and retreat
    // settings are sent just for those that were unknown before.
    ApplyReplicatedHandles(m_enemies, networkIds, graceOver, [&](KyEntity* entity, bool wasUnknown) {
        OnEnemyAdded(entity->GetHandle());
        if (wasUnknown)
            SetupReplicatedEntity(entity->GetHandle());
    });
    // A target already held is never replaced. If the id doesn't resolve to an entity yet, the
    // handle stays null and the next call tries again.
    if (m_targetObject.IsNull())
        if (const KyEntity* entity = KyEntityHandle::FromNetworkId(target).Get())
            m_targetObject = entity->GetHandle();
}

void KyEnemyTargetGameObjectiveInstance::SetupReplicatedEntity(const KyEntityHandle& handle)
{
    if (handle.GetIndex() == 0 || KyEntityMgr::PeekInstance() == nullptr)
        return;
    WaveToEntity(handle, kWaveMsgEnableDespawn, false);
    WaveToEntity(handle, kWaveMsgAllowRetreat, false);
}

// With kWaveEndRemove the enemies are asked to be removed; with any other behaviour they are
// released and stay in the world, and kWaveEndRetreat then sends them off as well. The target is
// removed in every case.
void KyEnemyTargetGameObjectiveInstance::OnEnd()
{
    KyScopedLock lock(m_enemyLock);
    if (m_endBehavior == kWaveEndRemove)
        for (const KyEntityHandle& handle : m_enemies)
            WaveToSubscribers(kWaveMsgRemove, handle);
    else
    {
        for (const KyEntityHandle& handle : m_enemies)
            ReleaseEnemy(handle);
        if (m_endBehavior == kWaveEndRetreat)
            KyDefendObjectiveKinds::SendEndRetreat(m_enemies);
    }
    if (!m_targetObject.IsNull())
        WaveToSubscribers(kWaveMsgRemove, m_targetObject);
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
    KyUpdateCompassMessage::HideFullScreenCompass();
    KyDefendObjectiveKinds::RemoveRuleInstances(m_ruleTimerIds);
    DestroyArenaWalls();
}

void KyEnemyTargetGameObjectiveInstance::Succeed()
{
    // The base class records the outcome before the clean-up runs; Fail and Cancel keep the same
    // order.
    KyGameObjectiveInstance::Succeed();
    OnEnd();
}

void KyEnemyTargetGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    OnEnd();
}

void KyEnemyTargetGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    OnEnd();
}

int32_t KyEnemyTargetGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kWaveMsgPostTick:
        HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kWaveMsgApplyDamage:
    {
        KyScopedLock lock(m_enemyLock);
        return KyDefendObjectiveKinds::AddDamageContribution(*this, message, m_enemies);
    }
    case kWaveMsgDeath:
    {
        // Deaths after the objective has ended are left unhandled and no longer change the kill
        // count.
        if (m_result != kResultActive)
            return kMsgResultNotHandled;
        // The health component sends the record as a non-const pointer; take
        // it in either form so that a death is never missed.
        const auto* death = message.GetPointerArgument<KyUpdateStatsMessage::tDeathInfo>();
        // CountKill runs for every death with a record, whoever the killer is. The killer matters
        // just for the timer, which restarts when the killer still exists and isn't under remote
        // authority.
        if (death != nullptr && CountKill(death->dying))
            if (const KyEntity* killer = death->killer.Get();
                killer != nullptr && killer->GetAuthorityState() != kEntityAuthorityRemote)
            {
                KyScopedLock lock(m_enemyLock);
                m_timeSinceLocalKill = 0.0f;
            }
        return kMsgResultHandled;
    }
    case kWaveMsgLevelStart:
        m_stateBits |= m_levelStartedBit;
        return kMsgResultHandled;
    case kWaveMsgLevelEnd:
        m_stateBits = uint8_t(m_stateBits & ~m_levelStartedBit);
        return kMsgResultHandled;
    case kWaveMsgTrigger:
        return HandleTrigger(message);
    case kWaveMsgAddEntity:
    {
        // A replacement for a despawned enemy: the one it replaces was never
        // counted as killed, so the kill count stays as it is.
        KyScopedLock lock(m_enemyLock);
        const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
        m_enemies.push_back(handle);
        OnEnemyAdded(handle);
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
