/*
 * Runs an objective in which the players kill enemies that arrive in waves. The constructor fixes
 * which spawn rules and head counts the waves use, Begin turns them into wave records, and
 * HandlePostTick has the host send a due wave through TriggerWave. HandleSpawnReport adds the
 * spawned handles to m_enemies, and MarkEntityKilled lowers the remaining total, makes the next
 * wave due or ends the objective. The calls pass work on through m_stateBits: a handler sets a bit
 * and a later HandlePostTick acts on it. m_enemyLock guards the member list and the counts.
 */
#include "game/objective/KyKillWaveGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance_local.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyKillWaveGameObjectiveInstance_local.h"
#include "game/objective/KyObjectiveServices.h"

using namespace KyKillWaveLocal;

namespace
{
constexpr const char* kKillWaveNoRules =
    "Kill wave objective had random spawn rule set action set, but had no relevant spawn rules defined";

// A float that the entity writes into the argument; false when it did not answer.
bool KillWaveAskFloat(const KyEntityHandle& target, uint32_t id, float& value)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage message(id);
    message.SetArgument(0.0f);
    // Without an answer the caller's value stays as it was, which SlotValue uses to keep its
    // default of 1.
    if (entities->SendMsg(target, message) != kMsgResultHandled)
        return false;
    value = message.GetArgument<float>();
    return true;
}
}  // namespace

KyGameObjectiveInstance* KyKillWaveGameObjectiveInstance::Create(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                 const KyGameObjectiveDataTypes::KyObjectiveConfig&,
                                                                 float delta)
{
    return new KyKillWaveGameObjectiveInstance(objectiveTemplate, delta);
}

KyKillWaveGameObjectiveInstance::KyKillWaveGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                 float timePercent)
    : KyEnemyTargetGameObjectiveInstance(objectiveTemplate, kBitLevelStarted)
{
    const auto& params = objectiveTemplate.GetParams();
    // A template of another type yields null here; the wave settings then keep their defaults and
    // just the compass mode is set.
    if (const auto* wave = dynamic_cast<const KyKillWaveGameObjectiveTemplate*>(&objectiveTemplate))
    {
        ReadEnemyTarget(*wave, wave->inaccessibleTarget);
        m_ambientRules = wave->ambientSpawnRulesWithTimer;
        m_spawnRuleSetAction = wave->spawnRuleSetAction;
        m_singularLabel = wave->singularLabel;
        m_pluralLabel = wave->pluralLabel;
        // timePercent is a change, not a share: 60 seconds with 50 become 90, and with -25 become
        // 45.
        m_time = wave->time + wave->time * timePercent / 100.0f;
        m_inaccessibleTarget = wave->inaccessibleTarget;
        m_triggerInterval = wave->spawnRuleTriggerInterval;
        m_waveCount = wave->count;
        m_triggerOnSpawnedEnemyDeath = wave->triggerOnSpawnedEnemyDeath;
        m_countNormalEnemies = wave->countNormalEnemies;
        // Action 0 draws one rule per wave. The draw happens here and not in Begin, so Begin works
        // from choices that are already fixed.
        if (m_spawnRuleSetAction == 0)
        {
            m_randomMode = true;
            if (KyRandNumManager* random = KyRandNumManager::PeekInstance())
            {
                const uint32_t n = uint32_t(m_relevantRules.size());
                if (n == 0)
                    KyLog(kLogWarning, g_logChannelDefault,
                          "KyKillWaveGameObjectiveInstance::KyKillWaveGameObjectiveInstance", kKillWaveNoRules);
                for (uint32_t i = 0; n != 0 && i < m_waveCount; ++i)
                {
                    // Two waves in a row never use the same rule (when there is a choice).
                    int32_t index = 0;
                    // With a single rule the redraw loop could never find a different index, hence
                    // the check for more than one.
                    if (n > 1)
                        do
                            index = int32_t(random->Draw() % n);
                        while (!m_chosenRules.empty() && index == m_chosenRules.back());
                    m_chosenRules.push_back(index);
                    // Kept parallel to m_chosenRules: entry i of both lists describes wave i.
                    m_waveEnemyCounts.push_back(RuleEnemyCount(m_relevantRules[size_t(index)]));
                }
            }
        }
        else
            for (uint32_t i = 0; i < m_waveCount; ++i)
                for (const KyStringFixed<64>& rule : m_relevantRules)
                    m_waveEnemyCounts.push_back(RuleEnemyCount(rule));
        ListenForRemovals();
    }
    SetCompassMode(1, params.reminderMode);
}

void KyKillWaveGameObjectiveInstance::OnEntityRemoved(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    KyScopedLock lock(m_enemyLock);
    const int32_t index = FindEnemy(entity->GetHandle());
    if (index >= 0)
    {
        // The slot is emptied, not erased, so indices into m_enemies stay valid; the purge bit
        // leaves the erasing to PurgeGoneEnemies in HandlePostTick.
        m_enemies[size_t(index)] = KyEntityHandle();
        m_stateBits |= kBitPurge;
    }
    ForgetRemovedTarget(*entity);
}

void KyKillWaveGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    ResetBeginValues();
    WaveToSubscribers(kWaveMsgClearBank, 0);
    KyScopedLock lock(m_enemyLock);
    m_killCount = 0.0f;
    m_enemiesRemaining = 0.0f;
    m_enemies.clear();
    m_targetObject = KyEntityHandle();
    m_stateBits = uint8_t(m_stateBits & ~kBitHasEntities);
    // Starts at the cap, so a fresh objective does not look as if a local kill had just happened.
    m_timeSinceLocalKill = kTimeSinceCap;
    m_enemiesToKill = 0.0f;
    m_remainingTime = m_time;
    m_timed = m_time > 0.0f ? 1 : 0;
    m_waveRecords.clear();
    if (m_spawnRuleSetAction == 0)
    {
        m_randomMode = true;
        if (m_relevantRules.empty())
            KyLog(kLogWarning, g_logChannelDefault, "KyKillWaveGameObjectiveInstance::Begin", kKillWaveNoRules);
        for (size_t i = 0; !m_relevantRules.empty() && i < m_chosenRules.size() && i < m_waveEnemyCounts.size(); ++i)
        {
            const KyStringFixed<64>& rule = m_relevantRules[size_t(m_chosenRules[i])];
            // A negative count must become 0 before the unsigned cast, or it would turn into
            // billions of enemies.
            const uint32_t n = uint32_t(std::max(m_waveEnemyCounts[i], 0));
            KyEntityMessage slots(kWaveMsgSlotAmount);
            slots.SetArgument(rule);
            // The preset -1 stands for "no answer"; anything not above zero falls back to one slot
            // per enemy.
            slots.SetResult(-1.0f);
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
                entities->SendMsgToSubscribers(slots);
            const float slot = slots.GetResult<float>() > 0.0f ? slots.GetResult<float>() : 1.0f;
            // Random waves are totalled in slots, not heads: 4 enemies at 2.5 slots add 10.
            // MarkEntityKilled subtracts SlotValue in the same unit.
            m_enemiesRemaining += float(n) * slot;
            m_enemiesToKill += float(n) * slot;
            m_waveRecords.push_back({rule, n, slot});
        }
        // Sent after the loop because the maximum is the sum over all waves.
        WaveToSubscribers(kWaveMsgMaxBank, m_enemiesToKill);
    }
    else
    {
        m_randomMode = false;
        size_t k = 0;
        for (uint32_t wave = 0; wave < m_waveCount; ++wave)
            for (const KyStringFixed<64>& rule : m_relevantRules)
            {
                // k moves on even when the entry is skipped, so it stays in step with
                // m_waveEnemyCounts, which the constructor filled with the same nesting of waves
                // and rules. A missing entry counts as -1.
                const int32_t n = k < m_waveEnemyCounts.size() ? m_waveEnemyCounts[k] : -1;
                ++k;
                // Negative counts leave no record, while a count of 0 still gets one.
                if (n < 0)
                    continue;
                m_enemiesRemaining += float(n);
                m_enemiesToKill += float(n);
                m_waveRecords.push_back({rule, uint32_t(n), 1.0f});
            }
    }
    // Makes the first HandlePostTick without a hold build the walls and send the first wave.
    // Without kBitLevelStarted, MarkEntityKilled would not let the last kill end the objective.
    m_stateBits |= uint8_t(kBitWaveDue | kBitCreateWalls | kBitLevelStarted);
    m_proximityTime = 0.0f;
}

void KyKillWaveGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (CountDown(m_remainingTime, dt))
    {
        // Running out of time ends the objective on the host alone; other machines do not decide
        // the result here.
        if (IsHost())
            Fail();
    }
    UpdateCompass();
    UpdateFullScreenCompass();
    // Taken this late because UpdateCompass locks m_enemyLock on its own.
    KyScopedLock lock(m_enemyLock);
    m_timeSinceLocalKill = std::min(m_timeSinceLocalKill + dt, kTimeSinceCap);
}

void KyKillWaveGameObjectiveInstance::HandlePostTick(float dt, bool hold)
{
    // A hold stops everything below, the wave timer included, and the state bits keep their work
    // for later.
    if (hold)
        return;
    PurgeGoneEnemies(kBitPurge);
    // The timer runs only while waves are left and none is due. An interval of 0 never starts it,
    // so further waves then depend on kills.
    if ((m_stateBits & kBitWaveDue) == 0 && m_wavesTriggered < m_waveCount && m_waveTimer > 0.0f)
    {
        m_waveTimer -= dt;
        if (m_waveTimer < 0.0f)
            m_stateBits |= kBitWaveDue;
    }
    if ((m_stateBits & kBitCreateWalls) != 0)
    {
        if (m_arenaWalls)
            CreateArenaWalls(m_leftWall.CStr(), m_rightWall.CStr(), m_wallOffsetX);
        m_stateBits = uint8_t(m_stateBits & ~kBitCreateWalls);
    }
    // Orders wait for a tick in which no wave is due. If both bits are set, the wave goes out
    // first and the orders follow on a later tick.
    if ((m_stateBits & kBitWaveDue) == 0)
    {
        if ((m_stateBits & kBitNewWaveOrders) != 0)
        {
            m_stateBits = uint8_t(m_stateBits & ~kBitNewWaveOrders);
            m_started = 1;
            GiveOrders();
        }
    }
    else
    {
        m_stateBits = uint8_t(m_stateBits & ~kBitWaveDue);
        // Must come before TriggerWave, which overwrites the timer with kRetryDelay when no
        // request was accepted.
        m_waveTimer = m_triggerInterval;
        // False means that the entity manager or the receiver is gone, which no retry here would
        // cure. A refused spawn request returns true and does not cancel.
        if (IsHost() && !TriggerWave())
            Cancel();
    }
    if (HasTargetDistance() && (m_stateBits & kBitHasEntities) != 0 && m_result == kResultActive)
        UpdateCatchUp(dt);
}

void KyKillWaveGameObjectiveInstance::GiveOrders()
{
    KyScopedLock lock(m_enemyLock);
    if (HasTargetDistance())
        OrderEnemiesToTarget();  // later waves walk to the target that exists already
    else if (m_inaccessibleTarget)
    {
        KyRandNumManager* random = KyRandNumManager::GetInstance();
        // Drawn once before the loop, so all enemies get the same side: draws 0 to 49 give 1, and
        // 50 to 99 give 2. Members left from earlier waves are told again too.
        const int32_t side = random->Draw() % 100 < 50 ? 1 : 2;
        for (const KyEntityHandle& handle : m_enemies)
            WaveToEntity(handle, kWaveMsgInaccessible, side);
    }
    else if (GetCompassMode() != 1)
        KyUpdateCompassMessage::ShowFullScreenCompass();
}

// Asks the subscribers to spawn one record. The caller must have checked the entity manager and
// m_receiver, as both are used here unchecked.
bool KyKillWaveGameObjectiveInstance::RequestWave(const WaveRecord& record)
{
    KyAiDirectorComponent::RequestSpawnInfo info;
    info.ruleName = record.rule;
    info.requester = m_receiver->GetHandle();
    info.count = int32_t(record.count);
    // The first interest point becomes the spawn position only when an object distance is set and
    // points exist; otherwise the request keeps its default position mode.
    if (HasObjectDistance() && !m_interestPoints.empty())
    {
        info.positionX = m_interestPoints[0].x;
        info.positionY = m_interestPoints[0].y;
        info.positionMode = 1;
    }
    KyEntityMessage message(kWaveMsgTriggerRule);
    // The argument points to a local, so a receiver must not keep the pointer after the send
    // returns.
    message.SetArgument(&info);
    // Preset to false so that a rule nobody answers counts as refused.
    message.SetResult(false);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetResult<bool>();
}

bool KyKillWaveGameObjectiveInstance::TriggerWave()
{
    // Other machines report success without doing anything, since spawning belongs to the host.
    if (!IsHost())
        return true;
    KyScopedLock lock(m_enemyLock);
    if (KyEntityMgr::PeekInstance() == nullptr || m_receiver == nullptr)
        return false;
    // A wave without a record (no rules, or the director's count was
    // negative) is skipped rather than read past the list.
    bool sent = false;
    if (m_randomMode)
    {
        if (m_wavesTriggered < m_waveRecords.size())
            sent = RequestWave(m_waveRecords[m_wavesTriggered]);
    }
    else
    {
        // A fixed wave requests all its rules at once, and one accepted request is enough to count
        // the wave as sent. With 2 rules, m_wavesTriggered of 1 reads records 2 and 3.
        const size_t rules = m_relevantRules.size();
        for (size_t k = 0; k < rules; ++k)
        {
            const size_t index = size_t(m_wavesTriggered) * rules + k;
            if (index < m_waveRecords.size() && RequestWave(m_waveRecords[index]))
                sent = true;
        }
    }
    // The wave number advances only after an accepted request, so a refused wave is tried again
    // once the retry delay has passed.
    if (sent)
        ++m_wavesTriggered;
    else
        m_waveTimer = kRetryDelay;
    // The ambient rules start with the first attempt, even a refused one, and the bit keeps
    // retries and later waves from starting them twice.
    if ((m_stateBits & kBitAmbientStarted) == 0)
    {
        KyDefendObjectiveKinds::TriggerAmbientRules({}, m_ambientRules, m_ruleTimerIds);
        m_stateBits |= kBitAmbientStarted;
    }
    return true;
}

void KyKillWaveGameObjectiveInstance::HandleSpawnReport(const std::vector<KyEntityHandle>* spawned, int32_t)
{
    if (spawned == nullptr)
        return;
    KyScopedLock lock(m_enemyLock);
    for (const KyEntityHandle& handle : *spawned)
        WaveToEntity(handle, kWaveMsgSafeDestination, true);
    // Appended, because survivors of earlier waves are still members.
    m_enemies.insert(m_enemies.end(), spawned->begin(), spawned->end());
    // An empty report does not set this bit, so the target trigger and the catch-up stay off until
    // a real enemy has arrived. The order bit below is set either way.
    if (!spawned->empty())
        m_stateBits |= kBitHasEntities;
    m_stateBits |= kBitNewWaveOrders;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    for (const KyEntityHandle& handle : *spawned)
    {
        // Members are kept from being recycled, since an enemy taken away this way could no longer
        // be killed for the count.
        WaveToEntity(handle, kWaveMsgRecycle, false);
        KyDefendObjectiveKinds::HoldSpawnedEnemy(handle, m_endBehavior == kWaveEndRetreat,
                         "KyKillWaveGameObjectiveInstance::HandleInformTriggeredRequestedSpawnRuleMessage");
    }
}


// What one dead enemy is worth in a random wave. The wave-specific value is asked first, then the
// general one, and 1 is used when neither is answered.
float KyKillWaveGameObjectiveInstance::SlotValue(const KyEntityHandle& dead) const
{
    float value = 0.0f;
    if (!KillWaveAskFloat(dead, kWaveMsgWaveSlots, value) || value <= 0.0f)
    {
        // Reset first, because the earlier question may have left a zero or negative number in
        // value.
        value = 1.0f;
        KillWaveAskFloat(dead, kWaveMsgSlots, value);
    }
    const float factor = KyKillWaveLocal::EnemySlotRequirement();
    // Scales by the slot requirement: 3 slots at a factor of 1.5 count as 2. Factors of zero or
    // below are ignored, which also rules out a division by zero.
    if (factor != 1.0f && factor > 0.0f)
        value /= factor;
    return value;
}

// Books one death. It returns false when the death does not concern the objective and true when it
// was taken, even if the objective is no longer active and no count changes.
bool KyKillWaveGameObjectiveInstance::MarkEntityKilled(const KyEntityHandle& dead)
{
    KyScopedLock lock(m_enemyLock);
    if (m_wavesTriggered == 0)
        return false;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage isAi(kWaveMsgIsAi);
    // What matters is that the entity handles the message; the answer itself is not read.
    if (entities->SendMsg(dead, isAi) != kMsgResultHandled)
        return false;
    const int32_t index = FindEnemy(dead);
    const bool wave = index >= 0;
    // An enemy from outside the waves counts only if the template allows it and it is really dead.
    if (!wave && !(m_countNormalEnemies && !KyHealthUtils::IsAlive(dead)))
        return false;
    if (m_result != kResultActive)
    {
        // Outside the active state the member is just dropped; the totals stay as they are.
        if (wave)
            m_enemies[size_t(index)] = KyEntityHandle();
        return true;
    }
    float value = 1.0f;
    float banked = 1.0f;
    if (m_randomMode)
    {
        value = SlotValue(dead);
        // An outside enemy worth nothing is turned away, while a wave member is booked at whatever
        // value it has.
        if (!wave && value <= 0.0f)
            return false;
        banked = value;
    }
    else if (!wave)
        banked = 0.0f;
    // In fixed mode each kill is worth 1. An outside enemy also lowers the remaining count there,
    // but reports 0 as bank progress.
    m_killCount += value;
    m_enemiesRemaining -= value;
    if (wave)
        m_stateBits |= kBitPurge;
    KyLog(kLogDebug, g_logChannelDefault, "KyKillWaveGameObjectiveInstance::MarkEntityKilled",
          "kill count: %f, enemies to kill: %f", double(m_killCount), double(m_enemiesRemaining));
    WaveToSubscribers(kWaveMsgBankProgress, banked);
    if (m_wavesTriggered < m_waveCount || m_enemiesRemaining > 0.0f)
    {
        if (m_wavesTriggered < m_waveCount)
        {
            float sent = 0.0f;
            for (size_t i = 0; i < m_wavesTriggered && i < m_waveRecords.size(); ++i)
                sent += float(m_waveRecords[i].count) * m_waveRecords[i].slot;
            // Clearing everything sent so far calls the next wave before its timer runs out. With
            // waves of 4 enemies at 1 slot and 3 at 2 slots, the second is due at a kill count of
            // 4, and 10 covers both.
            if (m_killCount >= sent)
                m_stateBits |= kBitWaveDue;
        }
    }
    else if ((m_stateBits & kBitLevelStarted) != 0)
    {
        // The end position is taken from the last victim before Succeed, and only if its handle
        // still resolves.
        if (const KyEntity* entity = dead.Get())
            SetEndPosition(entity->GetPosition().x, entity->GetPosition().y, float(entity->GetDepth()));
        if (IsHost())
            Succeed();
    }
    if (wave)
        m_enemies[size_t(index)] = KyEntityHandle();
    return true;
}

// Replaces a member that vanished without being killed. The kill totals are left alone, so the
// replacement has to be killed in its place.
int32_t KyKillWaveGameObjectiveInstance::HandleEnemyDespawned(const KyEntityHandle& handle)
{
    if (!handle.IsValid())
        return kMsgResultNoMatch;
    KyScopedLock lock(m_enemyLock);
    const int32_t index = FindEnemy(handle);
    // An enemy that is not a member still counts as handled, but nothing changes.
    if (index < 0)
        return kMsgResultHandled;
    m_enemies[size_t(index)] = KyEntityHandle();
    constexpr const char* kFunction = "KyKillWaveGameObjectiveInstance::HandleEnemyDespawnedMessage";
    if (m_result == kResultSucceeded || m_result == kResultFailed || m_result == kResultCancelled)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Skipping spawn request because objective is not active");
    else if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Without a name there is nothing to ask for, so the member is dropped without a
        // replacement.
        if (const char* enemy = AskEnemyName(*entities, handle))
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Replacing spawned entity %s (netid %d)", enemy,
                  handle.GetNetworkId());
            spawnEnemyCategoryWithBuffAndPalette category;
            // The name's hash selects the category, so the request is for the same kind of enemy.
            category.categoryHash = KyHash::Compute(enemy);
            category.useSpawnPoints = true;
            RequestReplacement(*entities, category);
        }
    }
    m_stateBits |= kBitPurge;
    return kMsgResultHandled;
}

int32_t KyKillWaveGameObjectiveInstance::HandleTrigger(KyEntityMessage& message)
{
    // The trigger can fail the objective only while it is active, has a target distance and has
    // received at least one enemy.
    if (m_result != kResultActive || !HasTargetDistance() || (m_stateBits & kBitHasEntities) == 0)
        return kMsgResultNotHandled;
    return FailOnTargetTrigger(message);
}

void KyKillWaveGameObjectiveInstance::UpdateCompass()
{
    if (m_result != kResultActive)
        return;
    KyScopedLock lock(m_enemyLock);
    // With no members there is nothing to point at, so the markers are hidden instead of keeping
    // their last direction.
    if (m_enemies.empty())
    {
        KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
        return;
    }
    float cx = 0.0f, cy = 0.0f, view[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The view is filled as min x, max x, min y, max y; the checks below rely on that order.
    const bool camera = KyObjectiveServices::Get().getActiveCameraView(cx, cy, view[0], view[1], view[2], view[3]);
    const KyEntity* candidate = nullptr;
    float best = 10000000.0f;
    for (const KyEntityHandle& handle : m_enemies)
    {
        const KyEntity* entity = handle.Get();
        if (entity == nullptr || !camera)
            continue;
        const Math::KyVector3& p = entity->GetPosition();
        if (p.x >= view[0] && p.x <= view[1] && p.y >= view[2] && p.y <= view[3])
        {
            // One enemy on screen is enough: no arrow.
            KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment);
            return;
        }
        // Measures to the edge of the view, not to its centre. In a view from 0 to 100 on both
        // axes, an enemy at (130, 140) is 30 and 40 outside, a distance of 50. The nearest enemy
        // wins, and on a tie the later one.
        const float dx = p.x - std::clamp(p.x, view[0], view[1]);
        const float dy = p.y - std::clamp(p.y, view[2], view[3]);
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= best)
        {
            best = distance;
            candidate = entity;
        }
    }
    // Modes other than 1 and 2 are shown as mode 0.
    const int32_t mode = m_enemyCompassMode == 1 || m_enemyCompassMode == 2 ? m_enemyCompassMode : 0;
    // If no handle resolves or there is no camera, a point far outside the level stands in for the
    // enemy.
    const Math::KyVector3 at = candidate != nullptr
                                   ? Math::KyVector3(candidate->GetPosition().x, candidate->GetPosition().y, 0.0f)
                                   : Math::KyVector3(10000000.0f, 10000000.0f, 10000000.0f);
    KyDefendObjectiveKinds::ShowCompassTarget(mode, m_borderAdjustment, at.x, at.y, at.z, &m_compassOverride);
}

bool KyKillWaveGameObjectiveInstance::IsTargetOnScreen()
{
    KyScopedLock lock(m_enemyLock);
    return KyDefendObjectiveKinds::IsAnyOnScreen(m_enemies);
}

void KyKillWaveGameObjectiveInstance::ReleaseEnemy(const KyEntityHandle& handle)
{
    // A handle that no longer resolves has nothing left to undo. The others may despawn again,
    // lose their target and return to the default palette.
    if (handle.Get() == nullptr)
        return;
    WaveToEntity(handle, kWaveMsgEnableDespawn, true);
    WaveToEntity(handle, kWaveMsgClearTarget, 0);
    WaveToEntity(handle, kWaveMsgDefaultPalette, 0);
}
