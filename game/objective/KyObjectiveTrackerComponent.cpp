/*
 * Runs the flow of objectives in a level: a state stack decides when an objective is created,
 * played and finished, while this component keeps the counters, timers and entity handles the
 * states read. Input arrives through HandleMessage, which updates the shared fields or forwards to
 * the top state; PostTick then advances the states, the auto-extract countdown, the timeout and
 * the reminder. The host or an offline game makes the decisions and a state record carries them to
 * the peers, so much of the code branches on IsHostOrOffline. PostInitialize must have built the
 * states before messages come in, and RemoveEntity undoes that work in reverse.
 */
#include "game/objective/KyObjectiveTrackerComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyInformEnemyDeathMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/level/KyInsertBeamComponent.h"
#include "game/objective/KyExtractComponent.h"
#include "game/data/KyGameObjectiveDataTypes.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/objective/KyObjectiveTrackerComponent_local.h"
#include "game/profile/KyGameUserProfileObjectives.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/camera/KyCameraMessages.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace ObjectiveTracker
{
// Being constexpr, the hash serves both the subscription table and the case labels in
// HandleMessage and ApplyLevelModifier. Two names with the same hash in one switch would therefore
// fail to compile instead of being confused at run time.
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }

// The messages the owner entity subscribes to, in this order.
constexpr uint32_t kSubscriptions[] = {
    H("InformLevelLoaded"), H("InformDestroyLevelManager"), H("InformFailLevel"), H("InformEndCurrentObjective"),
    H("InformUserJoined"), H("QueryExtractAvailable"), H("PostTick"), H("InformIntelAcquired"),
    H("InformIntelBarFilled"), H("ApplyLevelModifier"), H("SetMultiplayerIntelRequiredPercentage"),
    H("SetMultiplayerDeltaRequiredObjectives"), H("QueryEnableInsertBeam"), H("QueryShowExtractCompass"),
    H("QueryOverrideVacuumRange"), H("AllIntelSubmittedToMothership"), H("InformAdvanceToLevelSection"),
    H("CompletedEnoughObjectivesToExtract"), H("SetMultiplayerPerformancePointMultiplier"),
    H("TriggerRoundCountdown"), H("InformNewPlayerDuringLevel"), H("SetBonusLevelMaxBankValue"),
    H("AddBonusLevelBankedProgress"), H("ClearBonusLevelBank"), H("NextObjectiveStarted"),
    H("QueryAutoExtractInProgress"), H("RoundCountdownFinished"), H("QueryArenaWallSpawnData"),
    H("IsObjectiveCurrentlyActive"), H("GetCheckpointWallLeftTargetX"), H("GetCheckpointWallRightTargetX"),
    H("QueryObjectiveCreatedInCurrentLevel"), H("QueryCurrentObjectiveIndex"), H("QueryNumObjectivesCompleted"),
    H("EnterTutorialExtractArea"), H("InformNumHudObjectiveIcons"), H("QueryLastObjectiveCompleted"),
    H("IncomingBossDone"), H("RequestMusicParametersUpdate"),
    // The level's frame and the game mode director's announcements are
    // broadcast: the entity listens for them itself rather than rely on
    // another component of the entity to have subscribed it.
    H("LevelStart"), H("LevelEnd"), H("GameModeChanged")};
constexpr uint32_t kEnemyDeath = H("InformEnemyDeath");

// Countdown between an objective that ends the level and the auto extract itself; the timeout uses
// the much shorter value below it.
constexpr float kPreAutoExtractSeconds = 7.0f;
constexpr float kTimeoutPreAutoExtractSeconds = 0.5f;
constexpr float kTimeoutSeconds = 540.0f;
constexpr float kTutorialTimeoutSeconds = 300.0f;
// One frame at 60 ticks per second. It has to be above zero because a reminder timer of zero means
// that no reminder is armed.
constexpr float kReminderDelay = 1.0f / 60.0f;
constexpr float kAutoExtractVacuumRange = 400.0f;
// Height used only when the ray in GroundHeightBelow meets nothing. Heights grow downward in this
// code, so a negative value lies above zero height.
constexpr float kExtractSpawnHeight = -20.0f;
constexpr uint32_t kTrackerPlayModeTradeShow = 1;

// Set by the constructor, so the component created last is the one GetInstance returns. It is a
// plain pointer without ownership.
KyObjectiveTrackerComponent* g_liveTracker = nullptr;

// Can be null, which is why the callers test the result before they use it.
KyGameObjectiveManager* Manager() { return KyGameServices::Get().m_objectiveManager; }

uint32_t PlayMode()
{
    // Without the queries service the mode reads as 0, which differs from the trade-show value, so
    // the trade-show rules stay off.
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    return queries != nullptr ? queries->GetPlayMode() : 0;
}

void Broadcast(uint32_t id)
{
    // Without an entity manager the announcement is dropped silently, so callers need no check of
    // their own.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}

// T is part of the contract with the receivers, since an argument is read back by type. Callers
// spell it out, as in Broadcast<uint32_t>, so that a literal or an expression of another type does
// not change what is sent.
template <class T>
void Broadcast(uint32_t id, const T& value)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument<T>(value);
        entities->SendMsgToSubscribers(message);
    }
}

// A yes/no query to the subscribers that keeps its initial answer when nobody answers.
bool AskBool(uint32_t id, bool initial)
{
    // The message carries the address of this local, so a subscriber may write through it only
    // while the send is running and must not keep the pointer.
    bool answer = initial;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument<bool*>(&answer);
        entities->SendMsgToSubscribers(message);
    }
    return answer;
}
// The first diggable surface a vertical probe meets: the extraction point is
// not placed over ground the players can dig away.
struct DiggableProbe
{
    // Returning true lets the ray go on to the next fixture, false ends it. Fixtures without the
    // diggable flag are passed over, and so is a diggable one whose edge cannot be extracted,
    // because found then stays false.
    bool OnFixture(b2Fixture* fixture, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        if ((KyGameCollisionUtil::GetFixtureVolumeFlags(fixture) & KyCollisionVolume::kFlagDiggable) == 0)
            return true;
        Math::KyVector2 normal;
        found = KyGameCollisionUtil::ExtractEdgeVerticesFromFixture(
            from, fixture, KyGameCollisionUtil::GetFixtureShapeType(fixture), first, second, normal);
        return !found;
    }
    // Must be set to the ray's start before the query runs, since OnFixture hands it to the edge
    // extraction.
    Math::KyVector2 from;
    Math::KyVector2 first;
    Math::KyVector2 second;
    bool found = false;
};
}  // namespace ObjectiveTracker

KY_DEFINE_TYPE_RECORD(KyObjectiveTrackerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyObjectiveTrackerComponent::Create() { return new (std::nothrow) KyObjectiveTrackerComponent(); }

KyComponentBase* KyObjectiveTrackerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

KyObjectiveTrackerComponent::KyObjectiveTrackerComponent(int32_t priority) : KyComponentBase(priority)
{
    ObjectiveTracker::g_liveTracker = this;
}

KyObjectiveTrackerComponent::~KyObjectiveTrackerComponent()
{
    // Another tracker may have been constructed before this one is destroyed; the test keeps this
    // destructor from clearing the newer one's registration.
    if (ObjectiveTracker::g_liveTracker == this)
        ObjectiveTracker::g_liveTracker = nullptr;
}

KyObjectiveTrackerComponent* KyObjectiveTrackerComponent::GetInstance() { return ObjectiveTracker::g_liveTracker; }

// Adds or removes the whole table with the same loop, so a message added to kSubscriptions is also
// unsubscribed without further work. Does nothing when there is no entity manager.
void KyObjectiveTrackerComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (uint32_t id : ObjectiveTracker::kSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
    // Enemy deaths matter only to the trade-show mode's early ending.
    if (subscribe && ObjectiveTracker::PlayMode() == ObjectiveTracker::kTrackerPlayModeTradeShow)
    {
        entities->SubscribeToMsg(GetEntityHandle(), ObjectiveTracker::kEnemyDeath);
        // Remembers that the extra subscription was made, so removal depends on what was done here
        // and not on the play mode at that later time.
        m_enemyDeathSubscribed = 1;
    }
    else if (!subscribe && m_enemyDeathSubscribed != 0)
    {
        entities->UnSubscribeToMsg(GetEntityHandle(), ObjectiveTracker::kEnemyDeath);
        m_enemyDeathSubscribed = 0;
    }
}

// The order matters: the stack is filled and put into StateIdle before Subscribe, so that the
// first message already finds a top state. The objective config is read last and its fields keep
// their earlier values if there is no manager or config.
void KyObjectiveTrackerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    m_requiredObjectives = m_multiplayerRequiredObjectives = 0;
    m_extractionPointExists = 0;
    m_levelStarted = 0;
    m_states = std::make_unique<KyStateStack>();
    // The lambda has no captures and gets the stack through the context pointer. A state the stack
    // refuses has not changed owner, so it is deleted here or it would leak.
    KyObjectiveTrackerStates::Build(this, [](void* context, const char* name, IBaseState* state) {
        if (!static_cast<KyStateStack*>(context)->AddState(name, state))
            delete state;
    }, m_states.get());
    m_states->ChangeState("StateIdle", 0.0f, false);
    Subscribe(true);
    m_sessions = KyGameServices::Get().m_sessionManager;
    RegisterNetHandlers(true);
    if (KyGameObjectiveManager* manager = ObjectiveTracker::Manager())
        if (const KyGameObjectiveDataTypes::KyObjectiveConfig* config = manager->GetObjectiveConfig())
        {
            m_intelRequired = config->intelPerObjective;
            m_extractDistanceMin = config->extractObjectDistanceMin;
            m_extractDistanceMax = config->extractObjectDistanceMax;
        }
    m_insertBeamDisabled = 0;
    m_extractBeamDisabled = 0;
    // Starts at one, unlike the other modifier counters reset here, so ShouldContinueObjectives
    // applies its limit until the counter has dropped to zero or below.
    m_endlessObjectivesDisabled = 1;
}

// Network handlers and subscriptions go first, so that no message or record reaches the component
// while its states are shut down. The base class comes last because the earlier steps still need
// the entity's handle.
void KyObjectiveTrackerComponent::RemoveEntity()
{
    RegisterNetHandlers(false);
    Subscribe(false);
    if (m_states)
    {
        m_states->Shutdown();
        m_states.reset();
    }
    // These entities are destroyed together with the tracker, while the extraction point below
    // only has its reference released. A handle whose entity has already gone is simply reset.
    for (KyEntityHandle* wall : {&m_leftWall, &m_rightGate, &m_checkpointBooth})
    {
        if (KyEntity* entity = wall->IsValid() ? wall->Get() : nullptr)
            entity->Destroy();
        *wall = KyEntityHandle();
    }
    m_extractionPoint = KySmartPointer<KyEntity>();
    KyComponentBase::RemoveEntity();
}

bool KyObjectiveTrackerComponent::IsHostOrOffline() const
{
    // Read live: a session can begin or change hosts during the level.
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    // No user manager counts as an offline game, which has the same authority as a host.
    return users == nullptr || users->IsHost();
}

KyObjectiveTrackerComponent::StateBase* KyObjectiveTrackerComponent::GetTopState() const
{
    // The unchecked cast relies on each state added by KyObjectiveTrackerStates::Build deriving
    // from StateBase. The result is null before PostInitialize and after RemoveEntity.
    return m_states ? static_cast<StateBase*>(m_states->GetTopState()) : nullptr;
}

const char* KyObjectiveTrackerComponent::GetCurrentStateName() const
{
    return m_states ? m_states->GetTopStateName() : nullptr;
}

// Use this for moves the peers have to follow. Code that calls ChangeState on the stack directly,
// such as HandleGameModeChanged, changes the state without sending a record from here.
void KyObjectiveTrackerComponent::RequestStateChange(const char* name)
{
    if (!m_states)
        return;
    m_states->ChangeState(name, 0.0f, true);
    // The peers follow the host's moves (a client's own moves stay local).
    SendStateRecord();
}

// Returns a fraction, not a number out of 100, and does not clamp it, so surplus intel gives more
// than 1. With 100 required, a multiplayer percentage of 50 and 75 acquired, the result is 75 /
// (100 + 50) = 0.5.
float KyObjectiveTrackerComponent::GetIntelPercentage() const
{
    // Guards the divisions below; a level that requires no intel reports 0 and not a full bar.
    if (m_intelRequired <= 0.0f)
        return 0.0f;
    if (m_multiplayerIntelRequiredPercentage != 0.0f)
        return m_intelAcquired /
               (m_intelRequired + m_intelRequired * m_multiplayerIntelRequiredPercentage / 100.0f);
    return m_intelAcquired / m_intelRequired;
}

// Both numbers are set together because the announced value is derived from the two. Setting the
// same pair again sends nothing, so callers can repeat the call freely.
void KyObjectiveTrackerComponent::SetRequiredObjectives(uint32_t required, uint32_t multiplayerRequired)
{
    if (required == m_requiredObjectives && multiplayerRequired == m_multiplayerRequiredObjectives)
        return;
    m_requiredObjectives = required;
    m_multiplayerRequiredObjectives = multiplayerRequired;
    ObjectiveTracker::Broadcast<uint32_t>(KyHash::Compute("InformNumObjectivesBeforeExtractEnabled"),
                                          GetEffectiveRequiredObjectives());
}

void KyObjectiveTrackerComponent::SetObjectiveSlotState(int32_t index, int32_t state)
{
    // The unsigned comparison rejects negative indexes too: -1 becomes 0xFFFFFFFF, which is far
    // above the slot count.
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kSlotCount))
        m_slotStates[index] = state;
    // Recounted from all slots each time instead of kept as a running total, so a slot that is set
    // twice or goes back from success cannot make the number drift. The announcement goes out even
    // if the index was out of range.
    uint32_t complete = 0;
    for (int32_t slot : m_slotStates)
        complete += slot == kSlotSucceeded || slot == kSlotSucceededRequiredDone ? 1 : 0;
    ObjectiveTracker::Broadcast<uint32_t>(KyHash::Compute("InformNumCompleteObjectives"), complete);
}

// Decides whether another objective follows. With endless objectives enabled the answer is yes
// without a look at the sequence; otherwise both the limit and the template sequence must leave
// room.
bool KyObjectiveTrackerComponent::ShouldContinueObjectives() const
{
    if (m_endlessObjectivesDisabled <= 0)
        return true;
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    if (manager == nullptr)
        return false;
    // The run's last level stops one objective after the required ones (its
    // boss); any other level at the HUD's objective icons.
    uint32_t limit = 0;
    // With 3 required objectives the limit is 4, so the fourth success ends the flow. The added
    // one also keeps the limit above zero, which means the fallback below does not apply on this
    // path.
    if (manager->IsLastLevelOfRun())
        limit = m_requiredObjectives + 1;
    else if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(KyHash::Compute("QueryNumHudObjectiveIcons"));
        // The subscriber writes straight into limit, which stays 0 if nobody answers or if there
        // are no icons yet.
        query.SetArgument<uint32_t*>(&limit);
        entities->SendMsgToSubscribers(query);
    }
    // Without an answer the required objectives are the limit.
    if (limit == 0)
        limit = GetEffectiveRequiredObjectives();
    // Failed objectives do not count toward the limit; only successes do.
    if (m_objectivesSucceeded >= static_cast<int32_t>(limit))
        return false;
    return !manager->IsSequenceExhausted();
}

bool KyObjectiveTrackerComponent::IsLastObjectiveCompleted() const
{
    // The HUD's icons can be none yet, or fewer than the level requires: the
    // level's last objective is done only once none of its required ones is
    // left as well.
    return m_levelStarted != 0 && AreRequiredObjectivesComplete() && m_objectivesSucceeded >= m_hudObjectiveIcons;
}

bool KyObjectiveTrackerComponent::CanStartNextObjective() const
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    return m_levelStarted != 0 && manager != nullptr && manager->HasObjectiveTemplates() &&
           !manager->IsSequenceExhausted();
}

// Makes objectives beyond the required ones progressively different in time. With 10 percent per
// step and a minimum of 15, zero remaining gives max(15, 1 * 10) = 15, and two beyond the
// requirement (remaining -2) gives max(15, 3 * 10) = 30.
float KyObjectiveTrackerComponent::GetNextObjectiveTimeDeltaPercent() const
{
    const int32_t remaining = GetObjectivesRemaining();
    if (remaining > 0)
        return 0.0f;
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    const KyGameObjectiveDataTypes::KyObjectiveConfig* config = manager != nullptr ? manager->GetObjectiveConfig()
                                                                                   : nullptr;
    if (config == nullptr)
        return 0.0f;
    return std::max(config->minAfterExtractDeltaTimePercent,
                    static_cast<float>(std::abs(remaining) + 1) * config->afterExtractDeltaTimePercent);
}

// Creates the objective without starting it; ActivateCurrentObjective does that as a separate
// step. False means nothing was created and nothing was announced.
bool KyObjectiveTrackerComponent::CreateNextObjective()
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    if (manager == nullptr)
        return false;
    const uint32_t templateId = manager->ChooseNextObjectiveTemplate();
    // Both 0 and the all-ones id stand for no template. They are tested first so that
    // CreateObjective is not called with either.
    if (templateId == 0 || templateId == 0xFFFFFFFFu ||
        !manager->CreateObjective(templateId, GetNextObjectiveTimeDeltaPercent()))
        return false;
    ObjectiveTracker::Broadcast(KyHash::Compute("InformObjectiveCreated"));
    return true;
}

bool KyObjectiveTrackerComponent::ActivateCurrentObjective()
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    return manager != nullptr && manager->ActivateObjective();
}

void KyObjectiveTrackerComponent::DestroyCurrentObjective()
{
    if (KyGameObjectiveManager* manager = ObjectiveTracker::Manager())
        manager->DestroyCurrentObjective();
}

void KyObjectiveTrackerComponent::IncrementObjectiveIndex()
{
    // On a client the call has no effect, so states can call it on each peer without counting
    // twice.
    if (IsHostOrOffline())
        ++m_objectiveIndex;
}

void KyObjectiveTrackerComponent::DecrementObjectiveIndex()
{
    // The lowest value is -1, meaning no objective yet: 0 becomes -1, and -1 stays as it is.
    if (IsHostOrOffline() && m_objectiveIndex >= 0)
        --m_objectiveIndex;
}

bool KyObjectiveTrackerComponent::RequestPreObjectiveAnimation()
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    return manager != nullptr && manager->RequestPreObjectiveAnimation();
}

int32_t KyObjectiveTrackerComponent::GetCurrentObjectiveResult() const
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    // The -1 for a missing manager is distinct from the results 2 and 3 that
    // HandleEndCurrentObjective treats as success and failure.
    return manager != nullptr ? manager->GetCurrentObjectiveResult() : -1;
}

bool KyObjectiveTrackerComponent::HasState(uint32_t nameHash) const
{
    // The argument is already a hash, so it is wrapped with FromValue; Compute would hash it again
    // and find nothing.
    return m_states && m_states->FindStateByNameHash(KyHash::FromValue(nameHash)) != nullptr;
}

const KyGameObjectiveDataTypes::KyObjectiveConfig* KyObjectiveTrackerComponent::FindObjectiveConfig()
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    return manager != nullptr ? manager->GetObjectiveConfig() : nullptr;
}

bool KyObjectiveTrackerComponent::NextObjectiveShowsIncomingBossUI() const
{
    KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
    return manager != nullptr && manager->IsCurrentTemplateIncomingBossShown();
}

// Derives the three music parameters afresh from the current state, so it can be called at any
// time. The starting values describe the time between objectives: level 0, wave 1, no beam.
void KyObjectiveTrackerComponent::UpdateMusicParameters()
{
    float level = 0.0f;
    float wave = 1.0f;
    float beam = 0.0f;
    // Once the extraction point exists the music stays at the level of the required objectives,
    // and the beam parameter remains 0 without asking. Level type 1 is left out and follows its
    // objectives to the end.
    if (m_extractionPointExists != 0 && KyLevelUtils::GetLevelType() != 1)
    {
        level = static_cast<float>(GetEffectiveRequiredObjectives());
        wave = 0.0f;
    }
    else
    {
        if (ObjectiveTracker::AskBool(KyHash::Compute("IsHugeYellowTractorBeamPresent"), false))
            beam = 1.0f;
        // Asked second so that red wins: if both beams are present the parameter ends up as 2, not
        // 1.
        if (ObjectiveTracker::AskBool(KyHash::Compute("IsHugeRedTractorBeamPresent"), false))
            beam = 2.0f;
        const bool active = std::any_of(std::begin(m_slotStates), std::end(m_slotStates), [](int32_t slot) {
            return slot == kSlotActive || slot == kSlotActiveRequiredDone;
        });
        if (active)
        {
            // The index starts at 0 and the parameter at 1, so the first objective plays as level
            // 1.
            level = static_cast<float>(m_objectiveIndex + 1);
            wave = 0.0f;
        }
    }
    KyAudioUtils::SetMusicParameter("ObjectiveLevel", level, true);
    KyAudioUtils::SetMusicParameter("Wave", wave, true);
    KyAudioUtils::SetMusicParameter("TractorBeam", beam, true);
}

// --- Extraction point -------------------------------------------------

void KyObjectiveTrackerComponent::CheckSpawnExtractionPoint()
{
    // A required count of zero is excluded explicitly; without that test, a level whose count is
    // not set yet could pass as one with nothing remaining and get its beam at once.
    if (!IsHostOrOffline() || m_extractBeamDisabled > 0 || m_extractionPointExists != 0 ||
        KyEntityMgr::PeekInstance() == nullptr || KyLevelUtils::GetLevelType() != 0 ||
        GetEffectiveRequiredObjectives() == 0 || GetObjectivesRemaining() > 0)
        return;
    // The flag is set as soon as the spawn is requested. The entity itself arrives later through
    // HandleSpawnEntityDeferred, and until then the flag keeps a repeated call from requesting a
    // second one.
    if (SpawnExtractionPoint(false, false))
        m_extractionPointExists = 1;
}

// Picks a place by level type, looks for ground that cannot be dug away, drops the point to the
// ground and requests the entity. True means the request went out, not that the entity exists. A
// missing range or camera view gives false before anything is sent, so the caller can try again
// later.
bool KyObjectiveTrackerComponent::SpawnExtractionPoint(bool spawnUserValue, bool reminderAutoExtract)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    float cameraX = 0.0f, cameraY = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    const KyObjectiveServices& services = KyObjectiveServices::Get();
    if (KyEntityMgr::PeekInstance() == nullptr || range == nullptr || services.getActiveCameraView == nullptr ||
        !services.getActiveCameraView(cameraX, cameraY, minX, maxX, minY, maxY))
        return false;
    float x = 0.0f;
    const int32_t levelType = KyLevelUtils::GetLevelType();
    // Type 1 places the point 4 units left of the camera. Type 2 uses 4 units to its right, unless
    // a left wall exists and the gate's position is known, in which case the point goes a
    // configured distance past the gate. Other levels draw a random position between the two
    // configured distances.
    if (levelType == 1)
        x = cameraX - 4.0f;
    else if (levelType == 2)
    {
        x = cameraX + 4.0f;
        float gate = 0.0f;
        const KyGlobalSettingsDefs::CheckpointLevel* settings = GetCheckpointSettings();
        if (m_leftWall.IsValid() && settings != nullptr && GetRightGateTargetX(gate))
            x = gate + settings->m_distPastRightGateToSpawnLeftWall;
    }
    else
        x = KyLevelUtils::GenerateRandomLevelX(cameraX, m_extractDistanceMin, m_extractDistanceMax, range->m_left,
                                               range->m_right, *KyRandNumManager::GetInstance());
    bool leftward = levelType == 1;
    // The search goes on in the direction that already leads away from the camera. The wrapped
    // difference is needed because the shorter way from the camera to x may cross the level's
    // seam.
    if (levelType != 1 && levelType != 2)
        leftward = KyMathUtils::WrappedDelta(cameraX, x, range->m_left, range->m_right) < 0.0f;
    float spot = 0.0f;
    // If the scan finds no gap, x keeps its first value: a point over diggable ground is preferred
    // to no point at all.
    if (FindExtractionSpot(x, 3.0f, leftward, spot))
        x = spot;
    // The scan walks on past the level's seam (a short boss street's width
    // is soon crossed): the spot lies where the street goes on, inside the
    // level's range, or no ground would be found under it and the beam would
    // hang at the fallback height, out of every player's reach.
    x = KyMathUtils::WrapRange(x, range);
    // The beam stands on its origin: it goes onto the ground below x, where
    // the players can walk into it (at the fixed spawn height its foot hung
    // far above a level's floor and nobody could ever extract).
    const Math::KyVector3 position(x, GroundHeightBelow(x, ObjectiveTracker::kExtractSpawnHeight), 0.0f);
    KyAnyValue userValue;
    userValue.Assign<bool>(spawnUserValue);
    KyRequestSpawnEntityDeferredMessageDefs::Send("extract", position, 0, GetEntityHandle(), true, true, userValue);
    // Level type 1 has already received these items in HandleLevelStart, so they are not dropped a
    // second time here.
    if (levelType != 1)
        SpawnExtractItems(x, position.y, std::max(0, m_mothershipCoins), false, m_hazards > 0, m_missionBoosts);
    m_extractReminderAutoExtract = reminderAutoExtract ? 1 : 0;
    m_extractReminderTimer = ObjectiveTracker::kReminderDelay;
    return true;
}

// Walks from x in one direction and looks for a stretch about twice the given width without
// diggable ground; the spot is its middle. The result is not wrapped and may lie outside the
// level's range, so the caller has to wrap it.
bool KyObjectiveTrackerComponent::FindExtractionSpot(float x, float width, bool leftward, float& spot)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
        return false;
    constexpr float kStep = 1.25f;
    constexpr float kScan = 128.0f;
    const float step = leftward ? -kStep : kStep;
    const float end = leftward ? x - kScan : x + kScan;
    // Adding 0.96875 before the cut rounds nearly any fraction up. For a width of 3 this is 6 /
    // 1.25 + 0.96875 = 5.77, cut to 5 steps; 5 steps of 1.25 span 6.25 units and so cover the 6
    // that are needed.
    const int32_t needed = static_cast<int32_t>(2.0f * width / kStep + 0.96875f);
    float runStart = 0.0f;
    int32_t runLength = -1;  // samples beyond the run's first; -1 without a run
    // The loop variable is not wrapped, so a free stretch that crosses the seam still counts as
    // one run and its middle is computed correctly. Only the sample used for the probe is wrapped.
    for (float at = x; leftward ? at >= end : at <= end; at += step)
    {
        const float sample = KyMathUtils::WrapRange(at, range);
        ObjectiveTracker::DiggableProbe probe;
        probe.from = Math::KyVector2(sample, -64.0f);
        KyCollisionQueryRayCast query;
        query.m_callback.Set<&ObjectiveTracker::DiggableProbe::OnFixture>(&probe);
        query.RunQuery(probe.from, Math::KyVector2(sample, 64.0f));
        if (probe.found)
        {
            // Skip to the surface's far end; an end that lies behind the scan
            // (a surface across the wrap seam) must not send it back, or the
            // scan would meet the same surface for ever.
            const float offset = (leftward ? probe.first.x : probe.second.x) - sample;
            // The loop adds one more step after this jump. Going right from sample 10 over a
            // surface that ends at 14, the next probe is at 15.25.
            if (leftward ? offset < 0.0f : offset > 0.0f)
                at += offset;
            // Diggable ground ends the current run, and free samples found before it do not count
            // toward the next.
            runLength = -1;
            continue;
        }
        if (runLength < 0)
        {
            runStart = at;
            runLength = 0;
        }
        else
            ++runLength;
        if (runLength >= needed)
        {
            // On free ground from x = 10 going right, the run covers 10 to 16.25 and the spot is
            // 13.125.
            spot = (runStart + at) * 0.5f;
            return true;
        }
    }
    return false;
}

// Takes over the spawned entity as the extraction point. Also sets the exists flag, which matters
// when the entity was not requested through CheckSpawnExtractionPoint.
void KyObjectiveTrackerComponent::HandleSpawnEntityDeferred(KyEntityMessage& message)
{
    const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
    KyEntity* entity = handle.Get();
    // A repeated notice for the entity already held is ignored, so it does not send the peers
    // another record.
    if (entity == nullptr || entity == m_extractionPoint.Get())
        return;
    m_extractionPoint = KySmartPointer<KyEntity>(entity);
    m_extractionPointExists = 1;
    // The peers learn the extraction point's id from the next record.
    SendStateRecord();
    // The beam sets its own depth every tick; a collision component with an
    // absolute z order would fight it, which is a fault of the template.
    if (KyExtractComponent::CollisionOverridesZOrder(entity))
        KyLog(kLogError, g_logChannelDefault, "KyObjectiveTrackerComponent::HandleInformSpawnEntityDeferredMessage",
              "Collision component will override extract component z order");
}

// Prepares the end of the level: a beam if there is none yet, then protected players, dead enemies
// and no new ones. It starts no countdown; callers do that with StartPreAutoExtract. With
// firstStepOnly the fight goes on and just the beam is provided.
void KyObjectiveTrackerComponent::RunAutoExtractSequence(bool spawnUserValue, bool firstStepOnly)
{
    if (m_extractionPointExists == 0 && SpawnExtractionPoint(spawnUserValue, true))
        m_extractionPointExists = 1;
    if (firstStepOnly)
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (int32_t i = 0; i < players.count; ++i)
        {
            // Sent to each player before the kill request goes out, so the protection is already
            // in place when the enemies are removed.
            KyEntityMessage invincible(KyHash::Compute("DamageSetInvincibility"));
            invincible.SetArgument<float>(100.0f);
            entities->SendMsg(players.handles[i], invincible);
        }
    ObjectiveTracker::Broadcast(KyHash::Compute("RequestKillAllEnemies"));
    // The director reads the flags as unsigned: any other type reads as no flag.
    ObjectiveTracker::Broadcast<uint32_t>(KyHash::Compute("RequestDisableSpawnEnemies"), 2u);
}

// A countdown that is already running is left alone, so a later trigger can neither extend nor
// shorten it.
void KyObjectiveTrackerComponent::StartPreAutoExtract(float seconds, const char* reason)
{
    if (m_preAutoExtractTimer > 0.0f)
        return;
    // The timer has three meanings: above zero it runs, zero is idle, and -1 marks a client that
    // waits for the host. PostTick turns the -1 into a real countdown if that client becomes host.
    m_preAutoExtractTimer = IsHostOrOffline() ? seconds : -1.0f;
    if (m_preAutoExtractTimer > 0.0f)
        KyLog(kLogStatus, g_logChannelDefault, "KyObjectiveTrackerComponent::StartPreAutoExtract", "%s", reason);
}

// --- Messages -----------------------------------------------------------

void KyObjectiveTrackerComponent::HandleLevelLoaded(KyEntityMessage& message)
{
    if (KyGameObjectiveManager* manager = ObjectiveTracker::Manager())
    {
        int32_t minimum = 0;
        int32_t maximum = 0;
        manager->GetObjectivesBeforeExtract(minimum, maximum);
        uint32_t required = static_cast<uint32_t>(std::max(minimum, 0));
        if (maximum > minimum)
        {
            KyRandNumManager* random = KyRandNumManager::GetInstance();
            // The remainder makes both ends possible: for 3 to 5 it is taken modulo 3, giving 0, 1
            // or 2, and so 3, 4 or 5 objectives.
            required += (random->NextUInt32() & random->GetMask()) % static_cast<uint32_t>(maximum - minimum + 1);
        }
        SetRequiredObjectives(required, m_multiplayerRequiredObjectives);
    }
    // The host (or an offline game) brings the players in by the insert beam;
    // the level loader flags a client's load.
    if (!message.GetArgument<bool>() && m_insertBeamDisabled <= 0)
        RequestInsertBeam();
}

void KyObjectiveTrackerComponent::RequestInsertBeam()
{
    // Stays set until PostTick manages to start the players' entry, which may take several ticks
    // after the entity was requested.
    m_insertBeamPending = 1;
    KyRequestSpawnEntityDeferredMessageDefs::Send("insertbeam", Math::KyVector3(0.0f, 0.0f, 0.0f), 0, KyEntityHandle(),
                                                  true, true, KyAnyValue());
}

void KyObjectiveTrackerComponent::SpawnExtractItems(float x, float y, int32_t coins, bool heart, bool hazard,
                                                    const std::vector<KyStringFixed<64>>& missionBoosts)
{
    // The items drop onto the ground below x.
    KySpawnPickupItemMessage::PostRequestExtractItems(Math::KyVector2(x, GroundHeightBelow(x, y)), coins, heart, hazard,
                                                      missionBoosts);
}

// Finds the ground by casting down from just below the ceiling, so x is the only part of the
// caller's position that matters. The fallback is returned unchanged if the ray meets nothing.
float KyObjectiveTrackerComponent::GroundHeightBelow(float x, float fallback)
{
    // The first surface under the level's ceiling, else the height given.
    const float top = KyLevelUtils::GetCeilingHeight() - 4.0f;
    KyRayCastRequest ray;
    // The hit fraction is scaled by the ray's length of 256, so a fraction of 0.25 means the
    // ground lies 64 units below the start.
    if (ray.Cast(1, 0, Math::KyVector2(x, top), Math::KyVector2(x, top + 256.0f)))
        return top + ray.m_bestFraction * 256.0f;
    return fallback;
}

void KyObjectiveTrackerComponent::HandleLevelStart()
{
    m_levelStarted = 1;
    // Restarts the clock that UpdateTimeout compares with its limit, so each level gets the full
    // time.
    m_levelPlayTime = 0.0f;
    if (!IsHostOrOffline())
    {
        // A client asks the host for the flow as it stands (on the next tick).
        m_stateRequestPending = 1;
        return;
    }
    // The level's opening items land among the players (the origin without any).
    float meanX = 0.0f, meanY = 0.0f;
    if (!KyInsertBeamComponent::GetAveragePlayerPosition(meanX, meanY))
        meanX = meanY = 0.0f;
    const bool heart = m_heartModifiers > 0;
    // In level type 1 coins, hazard and mission boosts are handed out now. Other levels drop only
    // the heart here and give the rest at the extraction point, which is why SpawnExtractItems
    // gets zero coins and no boosts below.
    if (KyLevelUtils::GetLevelType() == 1)
        SpawnExtractItems(meanX, meanY, std::max(0, m_mothershipCoins), heart, m_hazards > 0, m_missionBoosts);
    else
        SpawnExtractItems(meanX, meanY, 0, heart, false, {});
}

// Brings the players into the next section, by the insert beam or by direct placement. For the
// placement the random generator is seeded from the message, so the same seed leads to the same
// sequence of draws.
void KyObjectiveTrackerComponent::HandleAdvanceToLevelSection(uint32_t seed)
{
    // While the insert beam is on, it brings the players into the new section.
    if (m_insertBeamDisabled <= 0)
    {
        RequestInsertBeam();
        return;
    }
    if (KyGameServices::Get().m_userManager == nullptr)
        return;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(seed);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // Lift every player out of the way first, so that none blocks another's placement.
    for (int32_t i = 0; i < players.count; ++i)
        if (KyEntity* player = players.handles[i].Get())
        {
            const Math::KyVector3& at = player->GetWorldPosition();
            // Up is the negative direction, so subtracting 100 raises the player.
            player->SetPosition(at.x, at.y - 100.0f);
        }
    bool moved = false;
    float cameraX = 0.0f, cameraY = 0.0f;
    for (int32_t i = 0; i < players.count; ++i)
    {
        KyEntity* player = players.handles[i].Get();
        if (player == nullptr)
            continue;
        const Math::KyVector3& lifted = player->GetWorldPosition();
        float p[2] = {lifted.x, lifted.y};
        int32_t entry = 5;
        // The first player takes any placement, the others one near the first.
        if (!KyLevelUtils::ChoosePlayerSpawn(moved ? 3 : 0, 0.75f, generator, p, entry))
        {
            // A player for whom no placement was found comes down by the same 100 units; without
            // this it would be left hanging in the air.
            player->SetPosition(p[0], p[1] + 100.0f);
            continue;
        }
        KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult ground;
        // Lowers the player onto ground within 4 units, stopping 1/32 above it to avoid starting
        // inside the surface. The height only ever moves down: ground at 12 turns 10 into
        // 11.96875, while ground at 10.02 would give 9.98875 and leaves 10 as it is.
        if (KyGameCollisionSimpleRayCast::Cast(ground, Math::KyVector2(p[0], p[1]), Math::KyVector2(p[0], p[1] + 4.0f),
                                               7, true, true) &&
            ground.m_point.y - 1.0f / 32.0f > p[1])
            p[1] = ground.m_point.y - 1.0f / 32.0f;
        player->Teleport(Math::KyVector2(p[0], p[1]), true);
        // The first player placed provides the camera's target and makes the others look for a
        // place near it.
        if (!moved)
        {
            cameraX = p[0];
            cameraY = p[1];
            moved = true;
        }
    }
    // If nobody was placed, the camera has no new target and stays where it is.
    if (!moved)
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage camera(KyHash::Compute("TeleportCamera"));
        camera.SetArgument<float>(cameraX);
        // The message has two value slots; x travels as the argument and y as the result.
        camera.SetResult<float>(cameraY);
        entities->SendMsgToSubscribers(camera);
    }
    ObjectiveTracker::Broadcast(KyHash::Compute("RequestRefreshCameraTargets"));
    ObjectiveTracker::Broadcast<bool>(KyHash::Compute("ForcePostTickCamera"), false);
}

// Result 2 is a success and 3 a failure; other values are ignored. Score and records are written
// for a success in any state, but the state change and the counters require StateActiveObjective,
// so an end reported outside of play does not move the flow.
void KyObjectiveTrackerComponent::HandleEndCurrentObjective(KyEntityMessage& message)
{
    const KyInformEndObjectiveMessageData* data = message.GetArgument<const KyInformEndObjectiveMessageData*>();
    if (data == nullptr)
        return;
    const char* top = GetCurrentStateName();
    const bool active = top != nullptr && std::strcmp(top, "StateActiveObjective") == 0;
    if (data->result == 2)
    {
        KyAddScoreMessage::Send(KyHash::FromValue(data->scoreEvent), KyEntityHandle(), 1.0f);
        RecordObjectiveSuccess(*data);
        if (active)
        {
            SendUpdateParticipants(*data);
            RequestStateChange("StateSuccessfulObjective");
            ++m_objectivesSucceeded;
        }
        if (data->autoExtract != 0)
        {
            RunAutoExtractSequence(true, false);
            if (m_preAutoExtractTimer <= 0.0f)
            {
                // Kept separately from the timer because on a client StartPreAutoExtract stores -1
                // there. If that client becomes host, PostTick begins its countdown from this
                // value.
                m_preAutoExtractStart = ObjectiveTracker::kPreAutoExtractSeconds;
                StartPreAutoExtract(ObjectiveTracker::kPreAutoExtractSeconds,
                                    "Starting pre-autoextract timer because objective has autoextract enabled");
            }
        }
        // In level type 1 each success is a wave, so the success counter doubles as the number of
        // the wave just completed.
        if (KyEntityMgr::PeekInstance() != nullptr && KyLevelUtils::GetLevelType() == 1)
        {
            KyGameUserProfileUtils::UpdateBestBonusWave(KyGameServices::Get().m_userManager,
                                                        static_cast<uint32_t>(m_objectivesSucceeded));
            ObjectiveTracker::Broadcast<uint32_t>(KyHash::Compute("InformCompletedBonusWave"),
                                                  static_cast<uint32_t>(m_objectivesSucceeded));
        }
    }
    else if (data->result == 3 && active)
    {
        SendUpdateParticipants(*data);
        RequestStateChange("StateFailedObjective");
        ++m_objectivesFailed;
    }
}

void KyObjectiveTrackerComponent::RecordObjectiveSuccess(const KyInformEndObjectiveMessageData& data)
{
    m_objectiveRecords.push_back(KyHash::Compute(data.objectiveId.CStr()));
    // The players' profiles keep the objective and its performance score.
    if (data.performanceScore != 0.0)
    {
        if (KyGameUserManagerBase* users = KyGameServices::Get().m_userManager)
            for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
                if (KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(users->GetActiveGameUser(i)))
                    KyGameUserProfileUtils::AddCompletedObjectiveId(profile, data.objectiveId.CStr());
        KyGameUserProfileUtils::AddPerformanceScoreToCurrentUsers(data.performanceScore *
                                                                  double(m_performancePointMultiplier));
    }
    // Each player among the objective's participants is credited with it.
    if (data.contributions != nullptr)
        for (const KyObjectiveContribution& contribution : *data.contributions)
            if (KyGameEntityUtils::IsPlayerEntity(contribution.handle))
                KyMetricsPlayerStatsMessage::ObjectiveCompleted(contribution.handle);
}

// Moves the flow out of idle when the game mode changes, by rules that depend on the level type.
// It changes the stack directly, and does nothing before the states have been built.
void KyObjectiveTrackerComponent::HandleGameModeChanged(uint32_t mode)
{
    if (KyEntityMgr::PeekInstance() == nullptr || !m_states)
        return;
    const char* top = GetCurrentStateName();
    const bool idle = top != nullptr && std::strcmp(top, "StateIdle") == 0;
    switch (KyLevelUtils::GetLevelType())
    {
    case 1:
        // Level type 1 goes straight to an objective, without the intel phase the default case
        // begins with.
        if (idle && mode != 3)
            m_states->ChangeState("StateObjectiveFound", 0.0f, false);
        break;
    case 2:
        if (idle)
            HandleCheckpointGameModeChanged(mode);
        else if (mode == 2)
            SpawnCheckpointBooth();
        break;
    default:
        // Mode 1 returns the flow to the intel phase from any state; other modes do so only from
        // idle.
        if (mode == 1 || idle)
            m_states->ChangeState("StateWaitForSufficientIntel", 0.0f, false);
        break;
    }
}

void KyObjectiveTrackerComponent::HandleEnemyDeath(KyEntityMessage& message)
{
    if (ObjectiveTracker::PlayMode() != ObjectiveTracker::kTrackerPlayModeTradeShow)
        return;
    const auto* death = message.GetArgument<const KyInformEnemyDeathMessage::tEnemyDeathData*>();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (death == nullptr || entities == nullptr)
        return;
    bool ends = false;
    KyEntityMessage query(KyHash::Compute("QueryDeathEndsTradeshowLevel"));
    query.SetArgument<bool*>(&ends);
    // The question goes to the victim itself, so each enemy decides whether its death ends the
    // level. Without an answer ends stays false and play goes on.
    entities->SendMsg(death->victim, query);
    if (!ends)
        return;
    RunAutoExtractSequence(false, false);
    StartPreAutoExtract(ObjectiveTracker::kPreAutoExtractSeconds, "Starting pre-autoextract timer after enemy death");
}

// Modifiers stack, so most are counters and not flags: removing one subtracts what applying it
// added. Each modifier must therefore be removed once for each time it was applied.
void KyObjectiveTrackerComponent::ApplyLevelModifier(const KyLevelModifier& modifier, bool applied)
{
    using ObjectiveTracker::H;
    const int32_t delta = applied ? 1 : -1;
    switch (modifier.statId)
    {
    case H("disableinsertbeam"): m_insertBeamDisabled += delta; break;
    // Works on the same counter as its opposite: two disabling modifiers and one enabling one
    // leave 1, so the beam stays off. The value can go below zero, which is why readers test for
    // <= 0 and not for zero.
    case H("enableinsertbeam"): m_insertBeamDisabled -= delta; break;
    case H("disableextractbeam"): m_extractBeamDisabled += delta; break;
    case H("disableendlessobjectives"): m_endlessObjectivesDisabled += delta; break;
    case H("disabletriangulationstate"): m_triangulationDisabled += delta; break;
    case H("usetutorialhud"): m_tutorialHud += delta; break;
    case H("heart"): m_heartModifiers += delta; break;
    case H("hazard"):
    case H("dummyhazard"): m_hazards += delta; break;
    case H("holdobjectivestart"): m_holdObjectiveStart += delta; break;
    // Coins add up by amount, so a modifier has to be removed with the same amount it was applied
    // with. Users of the sum clamp it at zero.
    case H("mothershipcoin"): m_mothershipCoins += applied ? modifier.amountValue.i : -modifier.amountValue.i; break;
    case H("missionboost"):
        if (applied)
            m_missionBoosts.push_back(modifier.paramText);
        else
        {
            // Compared by text, and only the first match is erased. If the same boost was applied
            // twice, removing one leaves the other in the list.
            const auto found = std::find_if(m_missionBoosts.begin(), m_missionBoosts.end(),
                                            [&](const KyStringFixed<64>& text) {
                                                return std::strcmp(text.CStr(), modifier.paramText.CStr()) == 0;
                                            });
            if (found != m_missionBoosts.end())
                m_missionBoosts.erase(found);
        }
        break;
    default: break;
    }
}

// Queries are answered in two ways: most write through a pointer passed in the argument, others
// put the answer into the message itself. A pointer of another type reads as null and is left
// unanswered. Messages without a case here go on to the base class.
int32_t KyObjectiveTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    using ObjectiveTracker::H;
    const uint32_t id = message.GetId();
    // Can be null when there is no state stack, so the cases that forward to it test it first.
    StateBase* top = GetTopState();
    switch (id)
    {
    case H("InformLevelLoaded"):
        HandleLevelLoaded(message);
        return kMsgResultHandled;
    case H("InformDestroyLevelManager"):
    case H("InformFailLevel"):
        if (id == H("InformFailLevel"))
            if (KyGameObjectiveManager* manager = ObjectiveTracker::Manager())
                manager->FailCurrentObjective();
        DestroyCurrentObjective();
        if (m_states)
            m_states->ChangeState("StateIdle", 0.0f, false);
        return kMsgResultHandled;
    case H("LevelEnd"):
        m_levelStarted = 0;
        // Reported as not handled although the flag was updated, unlike LevelStart, which reports
        // itself handled.
        return kMsgResultNotHandled;
    case H("InformEndCurrentObjective"):
        HandleEndCurrentObjective(message);
        return kMsgResultHandled;
    case H("InformUserJoined"):
        return kMsgResultHandled;
    case H("InformSpawnEntityDeferred"):
        HandleSpawnEntityDeferred(message);
        return kMsgResultHandled;
    case H("QueryExtractAvailable"):
        if (bool* answer = message.GetArgument<bool*>())
            *answer = m_extractionPoint.Get() != nullptr;
        return kMsgResultHandled;
    case H("PostTick"):
        // A result of true in the message skips the whole tick, including the timers.
        return message.GetResult<bool>() ? 0 : PostTick(message.GetArgument<float>());
    case H("InformIntelAcquired"):
        m_intelAcquired += message.GetArgument<float>();
        ObjectiveTracker::Broadcast<float>(H("InformPercentageIntelAcquired"), GetIntelPercentage());
        return kMsgResultHandled;
    case H("InformIntelBarFilled"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (top != nullptr)
            top->OnIntelBarFilled();
        return kMsgResultHandled;
    case H("ApplyLevelModifier"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>())
            ApplyLevelModifier(*modifier, message.GetResult<bool>());
        return kMsgResultHandled;
    case H("SetMultiplayerIntelRequiredPercentage"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_multiplayerIntelRequiredPercentage = message.GetArgument<float>();
        return kMsgResultHandled;
    case H("CompletedEnoughObjectivesToExtract"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The argument is overwritten with the answer, so the sender reads it back from the
        // message. It reflects the flag, which is set as soon as the point is requested.
        message.SetArgument<bool>(m_extractionPointExists != 0);
        return kMsgResultHandled;
    case H("QueryTimeUntilObjective"):
        if (top == nullptr)
            return KyComponentBase::HandleMessage(message);
        return top->HandleQueryTimeUntilObjective(message);
    case H("GameModeChanged"):
        HandleGameModeChanged(message.GetArgument<uint32_t>());
        return kMsgResultHandled;
    case H("SetMultiplayerDeltaRequiredObjectives"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyGameObjectiveManager* manager = ObjectiveTracker::Manager();
        const bool tunable = manager == nullptr || manager->IsTunableObjectiveAmountAccepted();
        // If the manager does not accept a tunable amount, the multiplayer part is set to 0, which
        // also removes one set earlier.
        SetRequiredObjectives(m_requiredObjectives, tunable ? message.GetArgument<uint32_t>() : 0);
        return kMsgResultHandled;
    }
    case H("QueryEnableInsertBeam"):
        // Only a yes is written. If the beam is disabled, the message goes back as it came and the
        // sender's own default stands.
        if (m_insertBeamDisabled <= 0)
            message.SetArgument<bool>(true);
        return kMsgResultHandled;
    case H("QueryOverrideVacuumRange"):
        if (float* range = message.GetArgument<float*>())
            if (m_autoExtractInProgress != 0 || m_preAutoExtractTimer > 0.0f)
                *range = ObjectiveTracker::kAutoExtractVacuumRange;
        return kMsgResultHandled;
    case H("LevelStart"):
        HandleLevelStart();
        return kMsgResultHandled;
    case H("QueryShowExtractCompass"):
        if (bool* answer = message.GetArgument<bool*>())
            *answer = m_preAutoExtractTimer <= 0.0f && m_autoExtractInProgress == 0;
        return kMsgResultHandled;
    case H("AllIntelSubmittedToMothership"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (top != nullptr)
            top->OnAllIntelSubmitted();
        return kMsgResultHandled;
    case H("InformEnemyDeath"):
        HandleEnemyDeath(message);
        return kMsgResultHandled;
    case H("SetMultiplayerPerformancePointMultiplier"):
        m_performancePointMultiplier = message.GetArgument<float>();
        return kMsgResultHandled;
    case H("TriggerRoundCountdown"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Only the running flag is cleared when the countdown finishes; the triggered flag is not
        // reset there.
        m_roundCountdownTriggered = m_roundCountdownRunning = 1;
        return kMsgResultHandled;
    case H("InformAdvanceToLevelSection"):
        HandleAdvanceToLevelSection(message.GetResult<uint32_t>());
        return kMsgResultHandled;
    case H("InformNewPlayerDuringLevel"):
        if (top != nullptr)
            top->OnNewPlayerDuringLevel(KyEntityHandle::FromIndex(message.GetArgument<int32_t>()));
        return kMsgResultHandled;
    case H("SetBonusLevelMaxBankValue"):
        m_bankMaximum = message.GetArgument<float>();
        return kMsgResultHandled;
    case H("AddBonusLevelBankedProgress"):
        // Progress above the maximum is lost: with a maximum of 100, adding 20 to 90 gives 100.
        // The maximum therefore has to arrive before the first progress.
        m_bank = std::min(m_bank + message.GetArgument<float>(), m_bankMaximum);
        // The host's value is confirmed at once. A client counts ahead of its confirmed value, and
        // UpdateBankCorrection deals with the difference each tick.
        if (IsHostOrOffline())
            m_confirmedBank = m_bank;
        UpdateBonusLevelUI();
        return kMsgResultHandled;
    case H("ClearBonusLevelBank"):
        m_bank = 0.0f;
        // The host's bank is its own confirmation: a cleared bank must not
        // show the old confirmed value again at the next progress.
        if (IsHostOrOffline())
            m_confirmedBank = 0.0f;
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage cleared(H("InformPercentageAssassinationComplete"));
            cleared.SetArgument<float>(0.0f);
            // The round travels with the zero, so a receiver can tell which round the cleared bar
            // belongs to.
            cleared.SetResult<uint8_t>(m_bonusRound);
            entities->SendMsgToSubscribers(cleared);
        }
        return kMsgResultHandled;
    case H("NextObjectiveStarted"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_bonusRound = static_cast<uint8_t>(m_bonusRound + 1);
        return kMsgResultHandled;
    case H("QueryAutoExtractInProgress"):
        if (bool* answer = message.GetArgument<bool*>())
            *answer = m_preAutoExtractTimer > 0.0f || m_autoExtractInProgress != 0;
        return kMsgResultHandled;
    case H("RoundCountdownFinished"):
        // This component subscribes to the same message, so the bonus round is advanced by the
        // case above and must not be incremented here as well.
        ObjectiveTracker::Broadcast(H("NextObjectiveStarted"));
        m_roundCountdownRunning = 0;
        return kMsgResultHandled;
    case H("QueryArenaWallSpawnData"):
        // Answered only while a wall is being spawned (its state machine asks).
        if (m_arenaWallSpawnDataValid == 0)
            return kMsgResultNotHandled;
        // The wall asks with its spawn record; a pair of floats is taken too.
        if (auto* data = message.GetArgument<KyArenaWallMessage::SpawnData*>())
        {
            data->first = m_arenaWallSpawnData[0];
            data->second = m_arenaWallSpawnData[1];
        }
        else if (float* pair = message.GetArgument<float*>())
        {
            pair[0] = m_arenaWallSpawnData[0];
            pair[1] = m_arenaWallSpawnData[1];
        }
        return kMsgResultHandled;
    case H("GetCheckpointWallLeftTargetX"):
        return AnswerArenaMessage(message, true);
    case H("GetCheckpointWallRightTargetX"):
        return AnswerArenaMessage(message, false);
    case H("IsObjectiveCurrentlyActive"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const bool active = std::any_of(std::begin(m_slotStates), std::end(m_slotStates), [](int32_t slot) {
            return slot == kSlotActive || slot == kSlotActiveRequiredDone;
        });
        if (bool* answer = message.GetArgument<bool*>())
            *answer = active;
        // The return value repeats the answer, so a sender that passes no pointer can still read
        // it from the result.
        return active ? 1 : 0;
    }
    case H("QueryCurrentObjectiveIndex"):
        if (int32_t* answer = message.GetArgument<int32_t*>())
            *answer = m_objectiveIndex;
        return kMsgResultHandled;
    case H("QueryObjectiveCreatedInCurrentLevel"):
        // An index below zero alone does not prove that nothing was created, because
        // DecrementObjectiveIndex can return it to -1. A finished objective, succeeded or failed,
        // also counts: index -1 with one failure answers true.
        if (bool* answer = message.GetArgument<bool*>())
            *answer = !(m_objectiveIndex < 0 && m_objectivesSucceeded + m_objectivesFailed <= 0);
        return kMsgResultHandled;
    case H("QueryNumObjectivesCompleted"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (int32_t* answer = message.GetArgument<int32_t*>())
            *answer = m_objectivesSucceeded + m_objectivesFailed;
        return kMsgResultHandled;
    case H("EnterTutorialExtractArea"):
        // Entering the area arms the reminder once: not when it has already been shown, and not
        // while the timer is running, so walking in and out does not restart it.
        if (m_extractReminderShown == 0 && m_extractReminderTimer == 0.0f)
        {
            m_extractReminderAutoExtract = 0;
            m_extractReminderTimer = ObjectiveTracker::kReminderDelay;
        }
        return kMsgResultHandled;
    case H("InformNumHudObjectiveIcons"):
        m_hudObjectiveIcons = message.GetArgument<int32_t>();
        return kMsgResultHandled;
    case H("QueryLastObjectiveCompleted"):
        if (bool* answer = message.GetArgument<bool*>())
            *answer = IsLastObjectiveCompleted();
        return kMsgResultHandled;
    case H("IncomingBossDone"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (top != nullptr)
            top->OnIncomingBossDone();
        return kMsgResultHandled;
    case H("RequestMusicParametersUpdate"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        UpdateMusicParameters();
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// --- Per tick --------------------------------------------------------------

int32_t KyObjectiveTrackerComponent::PostTick(float dt)
{
    if (KyGameServices::Get().m_replicationManager != nullptr)
        PlayBackStateRecords(KyGameEntityUtils::GetPlaybackFrame());
    if (m_states)
        m_states->Update(dt);
    // A negative value means no request is waiting for a reply; otherwise the timer counts upward
    // from 0.
    if (m_stateRequestTimer >= 0.0f)
    {
        m_stateRequestTimer += dt;
        // A client that became host while it waited has nobody to wait for.
        if (IsHostOrOffline())
            m_stateRequestTimer = -1.0f;
    }
    if (m_levelStarted != 0)
        m_levelPlayTime += dt;
    // Catches a client that became host while its timer was at -1. Without this the auto extract
    // would wait for a countdown that nobody runs.
    if (IsHostOrOffline() && m_preAutoExtractTimer < 0.0f && m_preAutoExtractStart >= 0.0f)
        m_preAutoExtractTimer = m_preAutoExtractStart;
    if (m_preAutoExtractTimer > 0.0f)
    {
        m_preAutoExtractTimer -= dt;
        if (m_preAutoExtractTimer <= 0.0f)
        {
            // Only the host asks whether the extract may begin, and no answer counts as yes. A
            // client skips the question.
            const bool okay =
                !IsHostOrOffline() || ObjectiveTracker::AskBool(KyHash::Compute("QueryOkayToAutoExtract"), true);
            if (okay)
            {
                KyLog(kLogStatus, g_logChannelDefault, "KyObjectiveTrackerComponent::PostTick",
                      "Starting autoextract because pre-autoextract timer hit 0");
                // Set to exactly zero, since the subtraction usually ends slightly below it and a
                // negative timer would be taken for a waiting client.
                m_preAutoExtractTimer = 0.0f;
                m_autoExtractInProgress = 1;
                ObjectiveTracker::Broadcast<float>(KyHash::Compute("InformOverrideVacuumRange"),
                                                   ObjectiveTracker::kAutoExtractVacuumRange);
                KyObjectiveServices::Get().playSoundByName("sound_mission_complete_01");
            }
            else
                m_preAutoExtractTimer = 0.1f;
        }
    }
    // Repeated every tick while the extract is in progress, so a subscriber that appears later
    // still learns of it.
    if (m_autoExtractInProgress != 0)
        ObjectiveTracker::Broadcast(KyHash::Compute("SetAutoExtractEnabled"));
    UpdateBankCorrection(dt);
    if (m_stateRequestPending != 0)
    {
        // Sent after the request timer was advanced above, so the wait starts at 0 and grows from
        // the next tick.
        SendStateRequest();
        m_stateRequestTimer = 0.0f;
        m_stateRequestPending = 0;
    }
    // The players enter the beam once there are players to enter it.
    if (m_insertBeamPending != 0 && KyInsertBeamComponent::StartPlayersInsertBeam())
        m_insertBeamPending = 0;
    UpdateTimeout();
    UpdateExtractReminder(dt);
    // Not null but no longer valid means the entity has gone. Resetting the handle makes it null
    // again, so later checks see no gate at all.
    if (!m_rightGate.IsNull() && !m_rightGate.IsValid())
        m_rightGate = KyEntityHandle();
    if (!m_leftWall.IsNull() && !m_leftWall.IsValid())
        m_leftWall = KyEntityHandle();
    if (m_extractionPoint.Get() != nullptr && !m_extractionPoint->IsAlive())
        m_extractionPoint = KySmartPointer<KyEntity>();
    // The id can be known before its entity exists on this peer, so the lookup is repeated each
    // tick until it succeeds. If the point is already held, the id is just cleared.
    if (m_pendingExtractionPointId != 0)
    {
        if (m_extractionPoint.Get() == nullptr)
            m_extractionPoint =
                KySmartPointer<KyEntity>(KyEntityHandle::FromNetworkId(int32_t(m_pendingExtractionPointId)).Get());
        if (m_extractionPoint.Get() != nullptr)
        {
            m_pendingExtractionPointId = 0;
            m_extractionPointExists = 1;
        }
    }
    return kMsgResultHandled;
}

// Ends a trade-show level that has run too long. The limit is 540 seconds, or 300 while a tutorial
// HUD modifier is active.
void KyObjectiveTrackerComponent::UpdateTimeout()
{
    if (ObjectiveTracker::PlayMode() != ObjectiveTracker::kTrackerPlayModeTradeShow || m_autoExtractInProgress != 0)
        return;
    const float limit = m_tutorialHud > 0 ? ObjectiveTracker::kTutorialTimeoutSeconds : ObjectiveTracker::kTimeoutSeconds;
    // Compared with exactly zero, so both a running countdown and the -1 of a waiting client keep
    // the timeout from starting another.
    if (m_levelPlayTime < limit || m_preAutoExtractTimer != 0.0f)
        return;
    // Only the first step runs: the beam appears, but players are not made invincible and enemies
    // stay.
    RunAutoExtractSequence(false, true);
    m_preAutoExtractTimer = 0.0f;
    StartPreAutoExtract(ObjectiveTracker::kTimeoutPreAutoExtractSeconds,
                        "Starting pre-autoextract timer after timeout (tutorial or tradeshow)");
}

// Shows the reminder once its short delay has passed. While the completion animation is playing or
// pending, the timer is set again and the question repeated, so the reminder appears after the
// animation and not over it.
void KyObjectiveTrackerComponent::UpdateExtractReminder(float dt)
{
    if (m_extractReminderTimer <= 0.0f)
        return;
    m_extractReminderTimer -= dt;
    if (m_extractReminderTimer > 0.0f)
        return;
    if (ObjectiveTracker::AskBool(KyHash::Compute("QueryObjectiveCompleteAnimPlayingOrPending"), false))
    {
        m_extractReminderTimer = ObjectiveTracker::kReminderDelay;
        return;
    }
    ObjectiveTracker::Broadcast<bool>(KyHash::Compute("ShowExtractReminder"), m_extractReminderAutoExtract != 0);
    m_extractReminderShown = 1;
    // Returns the timer from a value at or below zero to exactly zero, the idle value the tutorial
    // area check compares with.
    m_extractReminderTimer = 0.0f;
}
