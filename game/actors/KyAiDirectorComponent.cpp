/*
 * Sets up and tears down the level's AI director and sorts the messages its entity receives.
 * PostInitialize takes the settings, copies the enemy categories, sizes the lists and subscribes;
 * the level start message then places the first enemies, "PostTick" drives the running update, and
 * RemoveEntity undoes the listening. HandleMessage deals with a few ids itself and passes the rest
 * to the spawning handler, then to the small-message handler, then to the base class. Several
 * requests are only stored under m_lock, to be picked up by the next "PostTick". Category lookups
 * by hash rely on two lists that must stay in step, m_categories and m_categoryHashes.
 */
#include "game/actors/KyAiDirectorComponent.h"

#include <algorithm>
#include <new>

#include "game/actors/KyAiBrainNames.h"

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/camera/KyGameplayCameraSettings.h"
#include "game/online/KyGameSessionManagerBase.h"

KY_DEFINE_TYPE_RECORD(KyAiDirectorComponent, KyComponentBase::GetStaticType())

namespace
{

// The 52 ids the director's entity subscribes to, in subscription order.
constexpr const char* kDirSubscribedNames[KyAiDirectorComponent::kSubscribedCount] = {
    "LevelStart", "PostTick", "EnemyRemoved", "InformDeltaEnemyHp", "RequestTriggerEnemySpawnRule",
    "RequestTriggerSpecialEnemySpawnRule", "RequestTriggerSpawnRuleTimer", "RequestSpawnEnemyCategory",
    "RemoveSpawnRuleInstance", "InformScore", "ApplyLevelModifier", "RequestSpawnEnemy",
    "RequestSpreadOutFromOtherEnemiesDestination", "NotifyOfAiMoving", "RequestStartTaggingObjectiveTargetEnemies",
    "RequestStopTaggingObjectiveTargetEnemies", "RequestKillAllEnemies", "RequestDisableSpawnEnemies",
    "InformEnemyCharacterCreated", "SetEnemyCategoryBlacklist", "RequestEnemiesUseLocalCreateRemoveNetworkIdRange",
    "SetMultiplayerEnemyHealthPercentage", "SetMultiplayerEnemyPerfLevelRangesHealthPercent",
    "SetGangedUpOnHealthMultiplierMessage", "SetMultiplayerDeltaEnemyCap", "SetMultiplayerEnemySpawnRateAcceleration",
    "SetMultiplayerBossHealthPercentage", "SetMultiplayerBossDeltaDamagePercentage",
    "SetMultiplayerEnemyDeltaDamagePercentage", "GameModeChanged", "AllIntelPapersGathered",
    "GetAllRegisteredEnemyHandles", "ObjectiveCompleteImmediate", "QueryLifeformTypeFromAICategory",
    "PlayerStatsRequestAggressionLevel", "CalculateSpawnRuleNumEnemies", "GetKillWaveSlotAmountForSpawnRuleEnemyCategory",
    "AiDirector.GetPlayerGroupPosition", "AiDirector.GetPlayerGroupVelocity", "AiDirector.SpawnHelpfulAI",
    "AiDirector.EnableAggression", "AiDirector.RemoveEnemiesFromStaggerList", "Ai.EngageLull",
    "RequestStorySpawnEnemyCategory", "RequestAllEnemiesRetreat", "ClearOutSpawnCooldownTimer",
    "QueryFlyerFromAiCategory", "DoesSpawnRuleInvolveTheGeneral", "InformGameplayCameraSettingsChanged",
    "CleanSpawnQueue", "AiDirector.IsSpawningAllowed", "AiDirector.RemoteHostActivateSpawnRule"};


// The ids are computed at compile time because they serve as case labels; two names with the same
// hash in one switch would not compile. A subscribed name must be spelled here exactly as in the
// list above, since a different string gives a different id and its case would not be reached.
constexpr uint32_t kDirMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kDirMsgEnemyRemoved = KyHash::Compute("EnemyRemoved");
constexpr uint32_t kDirMsgInformDeltaEnemyHp = KyHash::Compute("InformDeltaEnemyHp");
constexpr uint32_t kDirMsgInformScore = KyHash::Compute("InformScore");
constexpr uint32_t kDirMsgTriggerSpecialRule = KyHash::Compute("RequestTriggerSpecialEnemySpawnRule");
constexpr uint32_t kDirMsgCharacterCreated = KyHash::Compute("InformEnemyCharacterCreated");
constexpr uint32_t kDirMsgNotifyMoving = KyHash::Compute("NotifyOfAiMoving");
constexpr uint32_t kDirMsgSpreadOut = KyHash::Compute("RequestSpreadOutFromOtherEnemiesDestination");
constexpr uint32_t kDirMsgMpEnemyHealth = KyHash::Compute("SetMultiplayerEnemyHealthPercentage");
constexpr uint32_t kDirMsgMpPerfHealth = KyHash::Compute("SetMultiplayerEnemyPerfLevelRangesHealthPercent");
constexpr uint32_t kDirMsgGangedUp = KyHash::Compute("SetGangedUpOnHealthMultiplierMessage");
constexpr uint32_t kDirMsgMpDeltaCap = KyHash::Compute("SetMultiplayerDeltaEnemyCap");
constexpr uint32_t kDirMsgStartTagging = KyHash::Compute("RequestStartTaggingObjectiveTargetEnemies");
constexpr uint32_t kDirMsgStopTagging = KyHash::Compute("RequestStopTaggingObjectiveTargetEnemies");
constexpr uint32_t kDirMsgMpSpawnRate = KyHash::Compute("SetMultiplayerEnemySpawnRateAcceleration");
constexpr uint32_t kDirMsgMpBossHealth = KyHash::Compute("SetMultiplayerBossHealthPercentage");
constexpr uint32_t kDirMsgMpBossDamage = KyHash::Compute("SetMultiplayerBossDeltaDamagePercentage");
constexpr uint32_t kDirMsgMpEnemyDamage = KyHash::Compute("SetMultiplayerEnemyDeltaDamagePercentage");
constexpr uint32_t kDirMsgKillAll = KyHash::Compute("RequestKillAllEnemies");
constexpr uint32_t kDirMsgGroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");
constexpr uint32_t kDirMsgGroupVelocity = KyHash::Compute("AiDirector.GetPlayerGroupVelocity");
constexpr uint32_t kDirMsgDisableSpawn = KyHash::Compute("RequestDisableSpawnEnemies");
constexpr uint32_t kDirMsgRequestAggression = KyHash::Compute("PlayerStatsRequestAggressionLevel");
constexpr uint32_t kDirMsgAllHandles = KyHash::Compute("GetAllRegisteredEnemyHandles");
constexpr uint32_t kDirMsgIntelGathered = KyHash::Compute("AllIntelPapersGathered");
constexpr uint32_t kDirMsgQueryLifeform = KyHash::Compute("QueryLifeformTypeFromAICategory");
constexpr uint32_t kDirMsgQueryFlyer = KyHash::Compute("QueryFlyerFromAiCategory");
constexpr uint32_t kDirMsgLocalRange = KyHash::Compute("RequestEnemiesUseLocalCreateRemoveNetworkIdRange");
constexpr uint32_t kDirMsgEnableAggression = KyHash::Compute("AiDirector.EnableAggression");
constexpr uint32_t kDirMsgClearCooldown = KyHash::Compute("ClearOutSpawnCooldownTimer");
constexpr uint32_t kDirMsgInvolvesGeneral = KyHash::Compute("DoesSpawnRuleInvolveTheGeneral");
constexpr uint32_t kDirMsgCameraSettings = KyHash::Compute("InformGameplayCameraSettingsChanged");
constexpr uint32_t kDirMsgIsSpawningAllowed = KyHash::Compute("AiDirector.IsSpawningAllowed");
constexpr uint32_t kDirMsgCleanSpawnQueue = KyHash::Compute("CleanSpawnQueue");
constexpr uint32_t kDirMsgSpawnHelpfulAI = KyHash::Compute("AiDirector.SpawnHelpfulAI");
constexpr uint32_t kDirMsgEnableRegularSpawns = KyHash::Compute("EnableRegularSpawns");
constexpr uint32_t kDirMsgQueryLullActive = KyHash::Compute("Ai.QueryLullActive");

using DirectorLock = KyAiDirectorLocal::DirectorLock;

// Helpful characters join the default world layer of the game's layer manager.
constexpr int32_t kDirHelpfulAiLayer = 1;

// The listener list takes a plain function and a context pointer, so this turns the pointer back
// into the director. Adding and removing must both pass this same function and the same director.
void DirOnNewHostThunk(void* director, KyGameUserBase* user)
{
    static_cast<KyAiDirectorComponent*>(director)->OnNewHost(user);
}

// The flag is separate from the returned result code: some handlers below return kMsgResultHandled
// without setting it, so the two must not be treated as one.
void DirMark(KyEntityMessage& message)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
}
}  // namespace

namespace KyAiDirectorLocal
{
// Gives null for an invalid handle without asking it for its entity, so callers need a single null
// check.
KyEntity* Resolve(const KyEntityHandle& handle)
{
    return handle.IsValid() ? handle.Get() : nullptr;
}

// A target that does not resolve gives kMsgResultUnresolved, which lets the sender tell a missing
// entity from one that received the message and answered.
int32_t Send(const KyEntityHandle& target, KyEntityMessage& message)
{
    KyEntity* entity = Resolve(target);
    if (entity == nullptr)
        return kMsgResultUnresolved;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Without an entity manager the entity's own handler is called directly, so the message still
    // arrives.
    return entities != nullptr ? entities->SendMsg(target, message) : entity->HandleMessage(message);
}

// Without an entity manager the message goes nowhere and no error is reported; whatever the sender
// put in it beforehand stays as it was.
void SendToSubscribers(KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}
}  // namespace KyAiDirectorLocal

// The header only forward-declares the types of these four members, so they are held by pointer.
// They exist from construction to destruction, which is why the rest of the code uses them without
// null checks.
KyAiDirectorComponent::KyAiDirectorComponent(int32_t priority)
    : KyComponentBase(priority),
      m_categories(new std::vector<KyAiEnemyCategory>()),
      m_cameraSettings(new KyGameplayCameraSettings()),
      m_lock(new KyCriticalSection()),
      m_spawn(new SpawnState())
{
    m_fauxAliens.reserve(8);
    // The queues of a frame's requests and staggered spawns, with room for a
    // wave's worth: a burst of triggers in play does not regrow them.
    m_triggerRuleRequests.reserve(kQueuedRequestRoom);
    m_specialRuleRequests.reserve(kQueuedRequestRoom);
    m_spawn->staggerRequests.reserve(kQueuedRequestRoom);
    m_spawn->specialStaggerRequests.reserve(kQueuedRequestRoom);
    m_spawn->spawnModifiers.reserve(kSpawnModifierRoom);
    m_spawn->spawnStats.reserve(kSpawnModifierRoom);
}

// Frees just the four objects made in the constructor. The settings, buff library and performance
// pointers are borrowed and belong to others.
KyAiDirectorComponent::~KyAiDirectorComponent()
{
    delete m_categories;
    delete m_cameraSettings;
    delete m_lock;
    delete m_spawn;
}

// If memory for the component itself runs out the result is null rather than an exception, so the
// caller has to check it.
KyComponentBase* KyAiDirectorComponent::Create()
{
    return new (std::nothrow) KyAiDirectorComponent();
}

KyComponentBase* KyAiDirectorComponent::Clone(const KyComponentBase* source)
{
    // Nothing of the director comes from XML: a clone is a fresh director.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

const std::vector<KyAiEnemyCategory>& KyAiDirectorComponent::GetCategories() const
{
    return *m_categories;
}

// An id is the name's position in kNames plus one: the first name gets 1, the second 2. Inserting
// or reordering names shifts the ids after that point, so machines that exchange these bytes need
// the same list in the same order.
void KyAiDirectorComponent::RegisterAiBrainIds(KyGameSessionIdRegistry& registry)
{
    uint8_t id = 1;
    for (const char* name : KyAiBrainNames::kNames)
        registry.RegisterU8Id(kAiBrainIdCategory, id++, name);
}

// With no user manager the answer is false, so host-only work is skipped rather than done by
// default.
bool KyAiDirectorComponent::IsHost()
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    return users != nullptr && users->IsHost();
}

// Subscribing and unsubscribing walk the same name list and the same two routed ids, so a name
// added to the list is covered both ways. With no entity manager it returns before the routing as
// well.
void KyAiDirectorComponent::SubscribeToMessages(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const char* name : kDirSubscribedNames)
    {
        if (subscribe)
            entities->SubscribeToMsg(m_owner, KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(m_owner, KyHash::Compute(name));
    }
    // Every enemy asks for the group's place and motion every frame: the
    // questions come to this component alone, not to each component of the
    // level's utility entity.
    if (KyEntity* entity = m_owner.Get())
    {
        for (const uint32_t id : {kDirMsgGroupPosition, kDirMsgGroupVelocity})
        {
            if (subscribe)
                entity->RouteMessageToComponent(id, this);
            else
                entity->UnrouteMessage(id);
        }
    }
}

// The order matters: the settings pointer must be filled before the timers, category copy and list
// sizes are taken from it. Without settings that block is skipped, but the director still
// subscribes and starts its aggression.
void KyAiDirectorComponent::PostInitialize()
{
    // Settings given through SetSettings beforehand win, as the design data is read only while the
    // pointer is null. The buff library follows the same rule.
    if (m_settings == nullptr)
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            m_settings = design->GetAiDirectorSettings();
    if (m_buffLibrary == nullptr)
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            m_buffLibrary = design->GetBuffLibrary();
    if (KyGameSessionManagerBase* sessions = KyGameServices::Get().m_sessionManager)
    {
        // The listener holds a raw pointer to this director, so it has to be removed before the
        // director goes away; m_newHostListening remembers that there is something to remove.
        sessions->GetNewHostListeners().Add(&DirOnNewHostThunk, this);
        m_newHostListening = true;
    }
    if (m_settings != nullptr)
    {
        const float t = std::clamp(m_difficulty, 0.0f, 1.0f);
        const KyFromToRange<float>& interval = m_settings->spawninterval;
        // The first spawn waits for the longer of the fixed delay and the interval blended by
        // difficulty. With an interval from 10 to 4 and t = 0.5 the blend is 10 + (4 - 10) * 0.5 =
        // 7; an initial delay of 5 gives 7, one of 12 gives 12.
        m_standardSpawnTimer =
            std::max(m_settings->initspawndelay, interval.m_from + (interval.m_to - interval.m_from) * t);
        m_spawnIntervalTimer = 0.0f;
        m_spawnInterval = m_settings->spawnintervaltime.m_from;
        RollLevelPickSides();
        *m_categories = m_settings->categories;
        // Must follow the copy above: a hash's index is used directly as the index into
        // m_categories.
        KeepCategoryHashes();
        // Room for the agents up to the hard maximum, so that a wave
        // registers them and asks their destinations without growing the lists.
        const size_t agents = size_t(m_settings->maxenemies.hardmax);
        // With a hard maximum of 20, the register and the destinations get room for 20 entries,
        // the mementos and recycle requests for 40. This is capacity only and does not limit how
        // many may be added.
        m_activeEnemies.reserve(agents);
        m_deferredDestinations.reserve(agents);
        ReserveRetreatLists(agents);
        // A wave's agents gone at once leave a memento or a recycle request each.
        m_spawn->mementos.reserve(2 * agents);
        m_spawn->recycleRequests.reserve(2 * agents);
    }
    SubscribeToMessages(true);
    m_depthPending = true;
    m_entityDepth = kEntityDepth;
    m_regularSpawnVotes = 1;

    StartAggression();
}

// Unsubscribing reads m_owner and the entity behind it, so it is done before the base class
// carries out its own removal.
void KyAiDirectorComponent::RemoveEntity()
{
    // The flag is cleared below even when the session manager is already gone, so a second call
    // does not try to remove the listener again.
    if (m_newHostListening)
        if (KyGameSessionManagerBase* sessions = KyGameServices::Get().m_sessionManager)
            sessions->GetNewHostListeners().Remove(&DirOnNewHostThunk, this);
    m_newHostListening = false;
    SubscribeToMessages(false);
    m_levelStarted = false;
    KyComponentBase::RemoveEntity();
}

// Reads the settings' categories rather than the director's own copy, so a category taken out of
// the copy still gets a side. The old draws are dropped first, and without settings the list stays
// empty.
void KyAiDirectorComponent::RollLevelPickSides()
{
    m_levelPickSides.clear();
    if (m_settings == nullptr)
        return;
    for (const KyAiEnemyCategory& category : m_settings->categories)
    {
        if (category.spawnscheme.sidechoice != 3)
            continue;
        // Below one half means right: 0.3 gives right, 0.5 and 0.7 give left. The draw comes
        // before the search for an existing entry, so a repeated name still uses up a random
        // number.
        const bool right = KyRandNumManager::GetInstance()->RandUnit() < 0.5f;
        const uint32_t hash = KyHash::Compute(category.name.CStr());
        // Keeps one entry per name hash; when two categories share a name, the later draw replaces
        // the earlier side.
        auto found = std::find_if(m_levelPickSides.begin(), m_levelPickSides.end(),
                                  [hash](const std::pair<uint32_t, bool>& e) { return e.first == hash; });
        if (found != m_levelPickSides.end())
            found->second = right;
        else
            m_levelPickSides.emplace_back(hash, right);
    }
}

// The invalid hash is turned away first, so an entry whose own name hashes to that value cannot be
// found by it. The pointer returned leads into m_categories and holds only until that vector is
// changed.
const KyAiEnemyCategory* KyAiDirectorComponent::FindCategoryByHash(uint32_t hash) const
{
    if (hash == KyHash::kInvalid)
        return nullptr;
    // The first entry whose name hashes to it, as a walk hashing each name finds.
    const std::vector<KyAiEnemyCategory>& categories = *m_categories;
    for (size_t i = 0; i < m_categoryHashes.size(); ++i)
        if (m_categoryHashes[i] == hash)
            return &categories[i];
    return nullptr;
}

// Pushes one hash per category, duplicates included, so that entry i of both lists means the same
// category. If entry 1 were erased from m_categories without this call, a lookup of the old entry
// 2 would return the one after it, or read past the end.
void KyAiDirectorComponent::KeepCategoryHashes()
{
    m_categoryHashes.clear();
    m_categoryHashes.reserve(m_categories->size());
    for (const KyAiEnemyCategory& category : *m_categories)
        m_categoryHashes.push_back(KyHash::Compute(category.name.CStr()));
}

// Stores the five values as given, without clamping them or deriving the level from the meter, so
// the caller must pass a consistent set. The score bookkeeping in m_lastScore and m_pendingScore
// is left alone.
void KyAiDirectorComponent::SetAggressionState(uint32_t level, float meter, float timeBase, float time, float delay)
{
    m_aggressionLevel = level;
    m_aggressionMeter = meter;
    m_aggressionTimeBase = timeBase;
    m_aggressionTime = time;
    m_aggressionDelay = delay;
}

// Acts only when the new host is this machine's own player. Enemies already registered keep their
// entries, including destination and origin; the reports just add those that are absent.
void KyAiDirectorComponent::OnNewHost(KyGameUserBase* user)
{
    if (user == nullptr || !user->IsNetPlayerLocal() || KyEntityMgr::PeekInstance() == nullptr)
        return;
    // The subscribers get a pointer to this local vector and must fill it during the send, as it
    // is read right afterwards and ends with this function.
    std::vector<tCollectEnemyInfo> collected;
    collected.reserve(32);
    KyEntityMessage collect(KyAiDirectorLocal::kMsgCollectActiveEnemies);
    collect.SetArgument<std::vector<tCollectEnemyInfo>*>(&collected);
    KyAiDirectorLocal::SendToSubscribers(collect);
    m_activeEnemies.reserve(m_activeEnemies.size() + collected.size());
    for (const tCollectEnemyInfo& info : collected)
    {
        // Entries pushed earlier in this loop are searched too, so an enemy that reports twice is
        // still added once.
        const bool known = std::any_of(m_activeEnemies.begin(), m_activeEnemies.end(), [&](const RegisteredEnemy& e) {
            return e.handle.GetIndex() == info.handle.GetIndex();
        });
        if (known)
            continue;
        // The report carries category, handle and slots only; the new entry therefore has no
        // destination, zero speed and the origin kRequested until something else sets them.
        RegisteredEnemy entry;
        entry.categoryHash = info.categoryHash;
        entry.handle = info.handle;
        entry.slotsTaken = info.slotsTaken;
        m_activeEnemies.push_back(entry);
        // Raises the mode from 0 to 1 when an enemy was added, but leaves a 2 in place so that a
        // pending request of that kind is not lowered.
        if (m_retreatCheckMode != 2)
            m_retreatCheckMode = 1;
    }
}

// Tries the handlers in turn and stops at the first that recognises the id. An id handled in this
// switch never reaches the later handlers, so it must not be given a second case there.
int32_t KyAiDirectorComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    switch (id)
    {
    case kDirMsgLevelStart:
        // The level is populated in one go; the spawning update starts with
        // the next "PostTick".
        m_levelStarted = true;
        // Comes before the three spawn calls, so the memory is already kept when the first enemies
        // are made.
        ReserveAgentMemory();
        SpawnInitialEnemies();
        SpawnInitialFauxAliens();
        SpawnInitialPowerups();
        return kMsgResultHandled;
    // The argument slot carries the time step and the result slot is read as an input here: it
    // holds the paused flag.
    case KyAiDirectorLocal::kMsgPostTick:
        PostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kDirMsgEnemyRemoved:
        DirMark(message);
        return HandleEnemyRemoved(message);
    case kDirMsgNotifyMoving:
        DirMark(message);
        return HandleNotifyOfAiMoving(message);
    case kDirMsgSpreadOut:
        DirMark(message);
        return HandleSpreadOut(message);
    default:
        break;
    }
    // The result code alone cannot show whether an id was recognised, because a recognised message
    // may also be refused with kMsgResultNotHandled. The separate flag keeps such a refusal from
    // being passed on to the next handler.
    bool known = false;
    int32_t result = HandleSpawningMessage(message, known);
    if (known)
        return result;
    result = HandleSmallMessage(message, known);
    return known ? result : KyComponentBase::HandleMessage(message);
}

// Starts by assuming the id is known and lets only the default case withdraw that, so a new case
// need not touch the flag.
int32_t KyAiDirectorComponent::HandleSmallMessage(KyEntityMessage& message, bool& known)
{
    known = true;
    switch (message.GetId())
    {
    case kDirMsgInformDeltaEnemyHp:
    {
        // Player components report from the job threads as well.
        DirectorLock lock(m_lock);
        // Adds to the sum instead of replacing it, since several reports can arrive between two
        // updates: 5 and then 3 leave 8.
        m_deltaEnemyHp += message.GetArgument<float>();
        return kMsgResultHandled;
    }
    // Only the newest score is kept; a null pointer leaves the waiting one as it was.
    case kDirMsgInformScore:
    {
        DirMark(message);
        // The score record's first member is the 64-bit score.
        if (const int64_t* score = message.GetPointerArgument<int64_t>())
            m_pendingScore = *score;
        return kMsgResultHandled;
    }
    case kDirMsgTriggerSpecialRule:
    {
        // A special rule needs its permission bit, the settings and the host role; failing any of
        // these gives kMsgResultNotHandled, while a missing or unnamed request gives
        // kMsgResultNoMatch.
        if ((m_spawnAllowedFlags & kSpawnSpecialRequests) == 0 || m_settings == nullptr || !IsHost())
            return kMsgResultNotHandled;
        const RequestSpawnInfo* info = message.GetPointerArgument<RequestSpawnInfo>();
        if (info == nullptr || info->ruleName.IsEmpty())
            return kMsgResultNoMatch;
        DirectorLock lock(m_lock);
        // Stores a copy, so the sender's record need not outlive the call.
        m_specialRuleRequests.push_back(*info);
        return kMsgResultHandled;
    }
    case kDirMsgCharacterCreated:
        return kMsgResultHandled;
    // This and the other multiplayer values below overwrite the stored one exactly as sent; they
    // do not add up, and the last message counts.
    case kDirMsgMpEnemyHealth:
        DirMark(message);
        m_mpEnemyHealthPercentage = message.GetArgument<float>();
        return kMsgResultHandled;
    case kDirMsgMpPerfHealth:
        // The players' performance level picks the entry.
        DirMark(message);
        if (const auto* list = message.GetPointerArgument<std::vector<float>>(); list != nullptr && m_settings)
        {
            const auto& ranges = m_settings->perflevelranges;
            // The conversion drops the fraction, so a performance of 14.9 counts as level 14.
            const int32_t level = int32_t(GetPerformanceValue());
            // Walks from the last range to the first and takes the first whose minimum is reached,
            // which relies on rising minimums. With minimums 0, 10 and 20 and level 14, index 2
            // fails and index 1 is chosen.
            for (size_t i = ranges.size(); i-- > 0;)
                if (ranges[i].minperflevel <= level)
                {
                    // A list shorter than the ranges leaves the old percentage in place. The
                    // search still ends here and does not fall back to a lower range.
                    if (i < list->size())
                        m_mpEnemyPerfLevelHealthPercent = (*list)[i];
                    break;
                }
        }
        return kMsgResultHandled;
    case kDirMsgGangedUp:
        DirMark(message);
        m_gangedUpOnHealthMultiplier = message.GetArgument<float>();
        return kMsgResultHandled;
    case kDirMsgMpDeltaCap:
        DirMark(message);
        m_mpDeltaEnemyCap = message.GetArgument<int32_t>();
        return kMsgResultHandled;
    case kDirMsgMpSpawnRate:
        DirMark(message);
        m_mpSpawnRateAcceleration = message.GetArgument<float>();
        return kMsgResultHandled;
    case kDirMsgMpBossHealth:
        DirMark(message);
        m_mpBossHealthPercentage = message.GetArgument<float>();
        return kMsgResultHandled;
    case kDirMsgMpBossDamage:
        DirMark(message);
        m_mpBossDeltaDamagePercentage = message.GetArgument<float>();
        return kMsgResultHandled;
    case kDirMsgMpEnemyDamage:
        DirMark(message);
        m_mpEnemyDeltaDamagePercentage = message.GetArgument<float>();
        return kMsgResultHandled;
    case kDirMsgStartTagging:
    {
        // A null request queues nothing, yet the message still counts as handled.
        if (const auto* data = message.GetPointerArgument<TagRequest>())
        {
            DirectorLock lock(m_lock);
            m_tagRequests.push_back(*data);
        }
        return kMsgResultHandled;
    }
    case kDirMsgStopTagging:
    {
        DirectorLock lock(m_lock);
        // Counts the requests rather than setting a flag, so two stops sent before the next update
        // remain two.
        ++m_stopTaggingRequests;
        return kMsgResultHandled;
    }
    case kDirMsgKillAll:
    {
        DirMark(message);
        DirectorLock lock(m_lock);
        // A flag is enough here: further requests before the next update merge into one.
        m_killAllEnemiesRequested = true;
        return kMsgResultHandled;
    }
    case kDirMsgGroupPosition:
    case kDirMsgGroupVelocity:
        DirMark(message);
        // The caller passes the address for its answer; the position and the velocity share this
        // code and the id picks between them. A null address is ignored.
        if (Math::KyVector2* out = message.GetArgument<Math::KyVector2*>())
            *out = message.GetId() == kDirMsgGroupPosition ? m_playerGroupPosition : m_playerGroupVelocity;
        return kMsgResultHandled;
    case kDirMsgDisableSpawn:
    {
        DirMark(message);
        DirectorLock lock(m_lock);
        // A later request replaces one the next "PostTick" has not applied yet.
        m_disabledSpawnFlags = message.GetArgument<uint32_t>();
        // The separate flag marks that a request is waiting, because the flags value, zero
        // included, cannot show that by itself.
        m_disabledSpawnPending = true;
        return kMsgResultHandled;
    }
    case kDirMsgRequestAggression:
        DirMark(message);
        // The answer replaces the message's argument, so the sender reads it back from the slot it
        // sent.
        message.SetArgument(m_aggressionMeter);
        return kMsgResultHandled;
    case kDirMsgAllHandles:
        DirMark(message);
        // Appends to the caller's list without clearing it, so earlier contents stay.
        if (auto* list = message.GetArgument<std::vector<KyEntityHandle>*>())
            for (const RegisteredEnemy& enemy : m_activeEnemies)
                list->push_back(enemy.handle);
        return kMsgResultHandled;
    case kDirMsgIntelGathered:
        DirMark(message);
        m_allIntelPapersGathered = true;
        return kMsgResultHandled;
    case kDirMsgQueryLifeform:
    {
        const KyStringFixed<64>* name = message.GetPointerArgument<KyStringFixed<64>>();
        if (name == nullptr)
            return kMsgResultHandled;
        KyStringFixed<64>* answer = message.GetResult<KyStringFixed<64>*>();
        // An unknown category or an empty lifeform leaves the answer untouched while the result
        // still says handled, so the asker should fill the answer beforehand to notice that.
        const KyAiEnemyCategory* category = FindCategoryByHash(KyHash::Compute(name->CStr()));
        if (answer != nullptr && category != nullptr && !category->lifeform.IsEmpty())
            *answer = category->lifeform;
        return kMsgResultHandled;
    }
    case kDirMsgQueryFlyer:
    {
        // A null name or answer is refused here rather than read through.
        const KyStringFixed<64>* name = message.GetPointerArgument<KyStringFixed<64>>();
        bool* answer = message.GetResult<bool*>();
        const KyAiEnemyCategory* category =
            name != nullptr ? FindCategoryByHash(KyHash::Compute(name->CStr())) : nullptr;
        // The result has three meanings: handled for a flyer, no match for a known category that
        // does not fly, and not handled when the category or the answer pointer is missing.
        if (category == nullptr || answer == nullptr)
            return kMsgResultNotHandled;
        *answer = category->isflyer;
        return category->isflyer ? kMsgResultHandled : kMsgResultNoMatch;
    }
    // Takes no argument and can only switch the option on, so repeating it changes nothing.
    case kDirMsgLocalRange:
        m_useLocalCreateRemoveNetworkIdRange = true;
        return kMsgResultHandled;
    case kDirMsgEnableAggression:
        DirMark(message);
        m_aggressionEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    case kDirMsgClearCooldown:
        DirMark(message);
        m_spawnCooldownTimer = 0.0f;
        return kMsgResultHandled;
    case kDirMsgInvolvesGeneral:
    {
        const uint32_t hash = message.GetArgument<KyHash>().GetValue();
        // The argument is already a hash, so each rule name is hashed and compared; the first
        // match decides. An unknown rule gives kMsgResultNotHandled, distinct from the
        // kMsgResultNoMatch of a rule without the clip.
        if (m_settings != nullptr)
            for (const KyAiSpawnRule& rule : m_settings->spawnrules)
                if (KyHash::Compute(rule.name.CStr()) == hash)
                    return rule.triggergeneralcliponspawn ? kMsgResultHandled : kMsgResultNoMatch;
        return kMsgResultNotHandled;
    }
    case kDirMsgCameraSettings:
    {
        // A null record is refused rather than read through.
        const KyGameplayCameraSettings* settings = message.GetPointerArgument<KyGameplayCameraSettings>();
        if (settings == nullptr)
            return kMsgResultNotHandled;
        *m_cameraSettings = *settings;
        return kMsgResultHandled;
    }
    // The result slot brings in the mask being asked about, and one shared bit is enough. With
    // flags 5, asking for 2 gives 5 & 2 = 0 and no, while asking for 6 gives 4 and yes. An active
    // lull turns any answer into no.
    case kDirMsgIsSpawningAllowed:
    {
        DirMark(message);
        bool* answer = message.GetArgument<bool*>();
        if (answer == nullptr)
            return kMsgResultNotHandled;
        *answer = (m_spawnAllowedFlags & message.GetResult<uint32_t>()) != 0 && !m_lullActive;
        return *answer ? kMsgResultHandled : kMsgResultNoMatch;
    }
    case kDirMsgCleanSpawnQueue:
    {
        const KyEntityHandle handle = message.GetArgument<KyEntityHandle>();
        // Each handle is queued once, compared by index; a repeat is answered with
        // kMsgResultNoMatch and leaves the queue as it is.
        const bool queued = std::any_of(m_cleanSpawnQueue.begin(), m_cleanSpawnQueue.end(),
                                        [&](const KyEntityHandle& h) { return h.GetIndex() == handle.GetIndex(); });
        if (queued)
            return kMsgResultNoMatch;
        m_cleanSpawnQueue.push_back(handle);
        return kMsgResultHandled;
    }
    case kDirMsgSpawnHelpfulAI:
    {
        const simpleSpawnStruct* spawn = message.GetPointerArgument<simpleSpawnStruct>();
        // A null record becomes the invalid hash, so the test below covers both a missing record
        // and a name that hashes to nothing usable.
        const uint32_t hash = spawn != nullptr ? KyHash::Compute(spawn->name.CStr()) : KyHash::kInvalid;
        if (hash == KyHash::kInvalid || m_settings == nullptr)
            return kMsgResultNoMatch;
        const auto helper = std::find_if(m_settings->helpfulai.begin(), m_settings->helpfulai.end(),
                                         [hash](const KyAiNamedCharacter& entry) {
                                             return KyHash::Compute(entry.name.CStr()) == hash;
                                         });
        if (helper == m_settings->helpfulai.end())
            return kMsgResultNoMatch;
        const float position[2] = {spawn->x, spawn->y};
        // The new entity's network id is returned in the result slot. If creation fails the slot
        // keeps what the sender put there, although the message still counts as handled.
        if (KyEntity* entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(
                position, spawn->depth, helper->character.CStr(), kDirHelpfulAiLayer, false, true,
                KyAnyValue()))
            message.SetResult<int32_t>(entity->GetNetworkId());
        return kMsgResultHandled;
    }
    case kDirMsgEnableRegularSpawns:
        DirMark(message);
        // Changes only the regular bit: from 7, false leaves 5 and true restores 7, so initial and
        // special spawns keep their own permission.
        if (message.GetArgument<bool>())
            m_spawnAllowedFlags |= kSpawnRegular;
        else
            m_spawnAllowedFlags &= ~uint32_t(kSpawnRegular);
        return kMsgResultHandled;
    case kDirMsgQueryLullActive:
        DirMark(message);
        message.SetArgument(m_lullActive);
        return kMsgResultHandled;
    default:
        known = false;
        return kMsgResultNotHandled;
    }
}
