#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyStatModifier.h"

class b2Fixture;
class KyCriticalSection;
class KyEntity;
class KyEntityMessage;
class KyBuffLibrary;
class KyGamePerformance;
class KyGameSessionIdRegistry;
class KyGameUserBase;
class KyInputStream;
class KyOutputStream;
struct KyAiDirectorSettings;
struct KyAiEnemyCategory;
struct KyAiSpawnRule;
struct KyEnemyCharacterSpawnInfo;
struct KyGameplayCameraSettings;
struct KyLevelModifier;

// The level's AI director: one per level, on the utility entity (the level
// manager adds it in code with serial 4). It keeps the register of the
// enemies it is responsible for, raises the level's aggression with score and
// time, places enemies around the view and answers the questions and requests
// of the rest of the game, all through entity messages (its entity subscribes
// to 52 ids at PostInitialize). Its per-frame work runs on "PostTick".
//
// Requests that arrive while the world ticks on the job threads (trigger,
// tag, kill-all and disable requests, removals, granted destinations and the
// enemy health deltas) are queued or summed under m_lock and consumed by the
// next "PostTick"; the register changes only on the game thread, and the
// movement reports of ticking enemies write only their own record's speed,
// atomically.
class KyAiDirectorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "aidirector";
    static constexpr int32_t kSerial = 4;
    static constexpr int32_t kEntityDepth = 100000;
    static constexpr int32_t kSubscribedCount = 52;
    static constexpr int32_t kAiBrainIdCategory = 1;
    // The room kept in each queue of requests and staggered spawns.
    static constexpr size_t kQueuedRequestRoom = 16;
    // Room for one spawn's stat modifiers (the category's, the scaling's, aggression's).
    static constexpr size_t kSpawnModifierRoom = 32;

    // Bits of m_spawnAllowedFlags.
    enum eSpawnAllowedFlags : uint32_t
    {
        kSpawnInitial = 1,
        kSpawnRegular = 2,
        kSpawnSpecialRequests = 4,
        kSpawnAll = 7,
    };

    explicit KyAiDirectorComponent(int32_t priority = 0);
    ~KyAiDirectorComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The director has no XML of its own.
    bool ReadXml(const tinyxml2::XMLElement*) override { return true; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // "RequestTriggerEnemySpawnRule": the named spawn rule is triggered and the
    // requester later told "InformTriggeredRequestedSpawnRule" with a pointer
    // to the vector of the handles created.
    struct RequestSpawnInfo
    {
        KyStringFixed<64> ruleName;
        float positionX = 0.0f;
        float positionY = 0.0f;
        KyEntityHandle requester;
        int32_t depth = 0;
        // 0: the rule's own roll.
        int32_t count = 0;
        KyStringFixed<64> palette;
        std::vector<KyStringFixed<64>> buffNames;
        // 1 the position above, 2 ask the requester ("QuerySpawnPosition"),
        // anything else no position.
        int32_t positionMode = 0;
        bool carriesItem = false;
        bool flagB = false;
        bool keepEntry = true;
        bool flagA = true;
        bool last = false;
    };

    // How a registered enemy came in (see RegisteredEnemy::origin).
    enum class SpawnOrigin : uint8_t
    {
        kRequested = 0,
        kHeldToCap = 1,
        kRuleOverCap = 2,
    };
    // One enemy of the register; entries are matched by the handle's index.
    struct RegisteredEnemy
    {
        uint32_t categoryHash = 0xFFFFFFFFu;
        KyEntityHandle handle;
        float slotsTaken = 1.0f;
        bool hasDestination = false;
        Math::KyVector2 destination;
        float speed = 0.0f;
        // How the enemy came in: within the slot cap (a standard spawn, a
        // return, a rule that respects the cap), asked for over it (what
        // objectives, bosses, vehicles and the level's spawners request) or
        // sent over it by a rule's own roll.
        SpawnOrigin origin = SpawnOrigin::kRequested;
    };

    // An objective's request to tag spawned enemies as its targets.
    struct TagRequest
    {
        KyStringFixed<64> palette;
        float tagChance = 0.0f;
        std::vector<KyStringFixed<64>> buffNames;
    };

    // One hit of the placement ray casts.
    struct RayHit
    {
        float fraction = 0.0f;
        int32_t userValue = 0;
        Math::KyVector2 normal;
        Math::KyVector2 point;
    };

    // A floor or road point found by the van placement.
    struct FloorPoint
    {
        float x = 0.0f;
        float y = 0.0f;
        int32_t userValue = 0;
    };

    // "AiDirector.CollectActiveEnemies": what each enemy reports of itself.
    struct tCollectEnemyInfo
    {
        KyEntityHandle handle;
        uint32_t categoryHash = 0xFFFFFFFFu;
        float slotsTaken = 1.0f;
    };

    // Files the 23 AI brain names as one-byte ids 1-23 of id category 1, so
    // that network messages can name a brain in one byte.
    static void RegisterAiBrainIds(KyGameSessionIdRegistry& registry);

    // The settings the director reads; PostInitialize takes the game's design
    // data settings unless some were given before.
    void SetSettings(const KyAiDirectorSettings* settings) { m_settings = settings; }
    const KyAiDirectorSettings* GetSettings() const { return m_settings; }
    // The level's y limit: floor hits at or above it do not count (0: -400).
    void SetLevelYLimit(float limit) { m_levelYLimit = limit; }

    // --- Register (active enemies) ---------------------------------------
    void RegisterActiveEnemy(uint32_t categoryHash, const KyEntityHandle& handle);
    void UnregisterActiveEnemy(const KyEntityHandle& handle);
    bool IsAnyLivingObjectiveTarget() const;
    bool IsDestinationFree(const Math::KyVector2& point, const KyEntityHandle& requester) const;
    const std::vector<RegisteredEnemy>& GetActiveEnemies() const { return m_activeEnemies; }
    int32_t GetRetreatCheckMode() const { return m_retreatCheckMode; }

    // --- Aggression -------------------------------------------------------
    void AdjustAggressionForScore(int64_t score);
    void AdjustAggressionForTime(float dt);
    // The level's aggression at its start: the time the profiles and the
    // node map bring in, held to the players' difficulty cap.
    void StartAggression();
    void GetAggressionModifiers(std::vector<KyStatModifier>& list) const;
    static void AddOrCombineModifierToList(std::vector<KyStatModifier>& list, const KyStatModifier& modifier);
    void PlayAggressionLevelSound(uint32_t level) const;
    uint32_t GetAggressionLevel() const { return m_aggressionLevel; }
    float GetAggressionMeter() const { return m_aggressionMeter; }
    float GetDeltaEnemyHp() const { return m_deltaEnemyHp; }
    float GetAggressionTime() const { return m_aggressionTime; }
    float GetAggressionTimeBase() const { return m_aggressionTimeBase; }
    bool IsAggressionOn() const { return m_aggressionAllowed && m_aggressionEnabled; }
    void SetAggressionState(uint32_t level, float meter, float timeBase, float time, float delay);

    // --- Placement ----------------------------------------------------------
    void DetermineSpawnSideFromCategory(Math::KyVector2& position, const KyAiEnemyCategory& category);
    // True when the spot lies beyond the view's right edge.
    bool FindOffscreenGroundPosition(Math::KyVector2& position);
    bool FindSkyPosition(Math::KyVector2& position, const KyAiEnemyCategory& category);
    bool FindSkyPositionForFocus(Math::KyVector2& position, const KyAiEnemyCategory& category, float focusX,
                                 float focusY);
    bool FindVanSpawnPosition(float (&position)[3], FloorPoint& floor, FloorPoint& road);
    bool CastRayFan(const Math::KyVector2& a, const Math::KyVector2& c, uint32_t count, const Math::KyVector2& offset,
                    uint16_t filter, bool anyHit);
    bool CastFloorRayFan(const Math::KyVector2& a, const Math::KyVector2& c, uint32_t count,
                         const Math::KyVector2& offset, uint16_t filter, bool anyHit);
    const std::vector<RayHit>& GetRayHits() const { return m_rayHits; }
    // Fills m_levelPickSides: one draw per "levelpick" category, settings order.
    void RollLevelPickSides();

    // The ray-cast hit collectors (each answers whether the cast goes on).
    bool OnRayHitKeepTopmost(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                             float fraction);
    bool OnRayHitFloorsOnly(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                            float fraction);
    bool OnInitialSpawnRayHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                              float fraction);

    // --- Snapshot: the host's aggression, register, faux aliens and (every few
    // seconds) rule instances for the other machines ---------------------------
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;
    // The faux aliens as the snapshot writes and fills them.
    std::vector<KyEntityHandle>& SnapshotFauxAliens() { return m_fauxAliens; }

    // The host changed: a new local host rebuilds the register from the
    // enemies' own reports.
    void OnNewHost(KyGameUserBase* user);

    // --- State read by the later steps and by tests ---------------------------
    uint32_t GetSpawnAllowedFlags() const { return m_spawnAllowedFlags; }
    uint32_t GetSlotCap() const { return m_slotCap; }
    bool IsDepthPending() const { return m_depthPending; }
    int32_t GetEntityDepth() const { return m_entityDepth; }
    bool IsLevelStarted() const { return m_levelStarted; }
    bool IsKillAllRequested() const { return m_killAllEnemiesRequested; }
    const std::vector<KyEntityHandle>& GetCleanSpawnQueue() const { return m_cleanSpawnQueue; }
    const std::vector<KyAiEnemyCategory>& GetCategories() const;
    const std::vector<TagRequest>& GetTagRequests() const { return m_tagRequests; }
    // The mode the last "GameModeChanged" announced.
    int32_t GetAnnouncedGameMode() const { return m_gameMode; }
    float GetStandardSpawnTimer() const { return m_standardSpawnTimer; }
    float GetSpawnInterval() const { return m_spawnInterval; }
    float GetSpawnIntervalTimer() const { return m_spawnIntervalTimer; }
    float GetSpawnCooldownTimer() const { return m_spawnCooldownTimer; }
    float GetDifficulty() const { return m_difficulty; }
    bool IsLullActive() const { return m_lullActive; }
    int32_t GetRegularSpawnVotes() const { return m_regularSpawnVotes; }
    bool IsAggressionAllowed() const { return m_aggressionAllowed; }

    // --- Spawning (records in KyAiDirectorSpawning.h) ---------------------------
    struct SpawnRuleInstance;
    struct SpawnRuleOrder;
    struct StaggerRequest;
    struct Memento;
    struct RecycleRequest;
    struct ChosenCategory;
    struct SpawnPoint;
    struct SpawnState;
    using HandleList = std::vector<KyEntityHandle>;

    SpawnState& GetSpawnState() { return *m_spawn; }
    const SpawnState& GetSpawnState() const { return *m_spawn; }
    // The players' performance the spawning reads; without one the game
    // manager's, or 0.
    void SetPerformance(const KyGamePerformance* performance) { m_performance = performance; }
    // Builds an enemy from its completed record in the named network-id range;
    // by default the character manager through the session's replication.
    using EnemyFactory = KyEntity* (*)(void* context, const KyEnemyCharacterSpawnInfo& data, const char* range);
    void SetEnemyFactory(EnemyFactory factory, void* context)
    {
        m_enemyFactory = factory;
        m_enemyFactoryContext = context;
    }
    // The buff library the spawns draw from; PostInitialize takes the game's.
    void SetBuffLibrary(const KyBuffLibrary* library) { m_buffLibrary = library; }
    double GetPerformanceValue() const;

    // Turns a category into a live, registered enemy; null when it cannot.
    // The record's stat modifiers are the director's own kept list while the
    // enemy is made (the factory sees them) and are empty again on return.
    KyEntity* SpawnEnemy(const KyAiEnemyCategory* category, KyEnemyCharacterSpawnInfo& data,
                         const KyStringFixed<64>* forcedBuff);
    bool IsLevelBuffApplicableToCategory(const char* buff, uint32_t categoryHash, float chance) const;
    bool IsBuffIncompatible(const char* candidate, const std::vector<KyStringFixed<64>>& chosen) const;
    void RemoveIncompatibleBuffs(std::vector<KyStringFixed<64>>& chosen) const;
    const std::vector<KyStatModifier>* GetPerformanceLevelModifiers();

    // Spawn rules and their update.
    void AddDefaultSpawnRuleInstances();
    bool IsKnownEnemyCategory(const char* name) const;
    void UpdateSpawnRule(std::vector<SpawnRuleInstance>& list, size_t index, float dt, bool isDefault);
    bool SpawnRuleRollDice(SpawnRuleInstance& instance, bool isDefault);
    bool AttemptSpawnRuleTrigger(const KyAiSpawnRule& rule, HandleList& handles, SpawnRuleInstance* instance,
                                 SpawnRuleOrder order, int32_t& count, std::vector<StaggerRequest>& staggerList);
    void SpawnRuleTrigger(const KyAiSpawnRule& rule, int32_t count, HandleList& handles, const SpawnRuleOrder& order);
    KyEntity* SpawnRuleSpawnVan(const KyAiSpawnRule& rule, const SpawnRuleOrder& order);
    KyEntity* SpawnRuleSpawnEnemy(const KyAiSpawnRule& rule, const SpawnRuleOrder& order);
    void UpdateSpawnRuleStaggerRequests(std::vector<StaggerRequest>& list, float dt);
    void UpdateTriggerSpawnRuleRequest(std::vector<RequestSpawnInfo>& queue, std::vector<StaggerRequest>& staggerList);
    bool IsOkayToSpawnEnemy(bool respectMaximum);
    bool IsCategoryBelowMaxCount(const KyAiEnemyCategory& category) const;
    int32_t CountActiveEnemiesOfCategory(uint32_t hash, bool byAlias) const;
    int32_t CountMementosOfCategory(uint32_t hash, bool byAlias) const;
    float GetTotalSlotsTaken() const;
    int32_t GetHardMaximum() const;

    // The per-frame update.
    void UpdateDirector(float dt);
    // Logs the crowd: the enemies present, the slots that those held to the
    // slot cap take and the ones sent over it.
    void LogCrowdCensus() const;
    void UpdateSpawning(float dt);
    void RefreshSpawnInterval();
    void UpdatePlayerGroup();
    void KillAllActiveEnemies();
    int32_t GetCurrentGameMode(bool checkExtraction) const;

    // Level modifiers, game modes and the slot cap.
    int32_t HandleApplyLevelModifierMessage(const KyLevelModifier* modifier, bool apply);
    void HandleGameModeChangedMessage(int32_t newMode, int32_t previousMode);
    void UpdateSlotCap(int32_t column);
    void ApplyRegularSpawnVote(const KyLevelModifier& modifier, bool apply);

    // Retreats.
    void RetreatUpToSlotCap(bool checkSlots, bool skipHordes);
    void RetreatEnemiesBySlots(float excess, bool skipHordes);
    // Keeps a spare list of retreat candidates with room for `agents` on the
    // thread, so that the first retreat check takes its list without allocating.
    static void ReserveRetreatLists(size_t agents);
    void RequestAllEnemiesRetreat(int32_t reason);

    // Standard spawns, requests, mementos and recycling.
    KyEntity* StandardSpawnEnemy(ChosenCategory& chosen);
    KyEntity* StandardSpawnEnemy(ChosenCategory& chosen, float x, float y);
    const KyAiEnemyCategory* PickStandardCategory(float& chance);
    const KyAiEnemyCategory* PickFlyerCategory();
    const KyAiEnemyCategory* FindCategoryByName(const char* name) const;
    void UpdateMementos(float dt);
    void UpdateRecycleRequests(float dt);
    KyEntity* RecycleSpawnEnemy(ChosenCategory& chosen, float x, float y);
    static void FillSpawnDataFromSpawnPoint(KyEnemyCharacterSpawnInfo& data, const SpawnPoint& point);
    SpawnRuleInstance* FindInstanceById(uint32_t id);

    // Keeps, on this thread, the memory of as many agents as the director may
    // hold at once (its hard maximum, or a category's own cap) and twice as
    // many more that have left the register but not yet the level, of any mix of
    // the categories whose characters the level has loaded: their components,
    // the brain, common and retreat components added as they spawn, and their
    // states. A wave that reaches the cap later in the level then takes none
    // from the heap. Run at level start.
    void ReserveAgentMemory();

    // Level start and the faux aliens (host only).
    void SpawnInitialEnemies();
    void SpawnInitialFauxAliens();
    void SpawnInitialPowerups();
    void SpawnOnscreenFauxAliens(int32_t count, bool bootMode);
    void SpawnAmbientFauxAliens(int32_t count);
    void UpdateAmbientFauxAliens(float dt);
    const std::vector<KyEntityHandle>& GetFauxAliens() const { return m_fauxAliens; }
    const std::vector<float>& GetFauxDuvevCountWeights() const { return m_fauxDuvevCountWeights; }
    int32_t GetMaxAmbientFauxAliens() const { return m_maxAmbientFauxAliens; }
    float GetAmbientFauxDuvevSpawnChance() const { return m_ambientFauxDuvevSpawnChance; }
    float GetFauxDuvevFleeTimer() const { return m_fauxDuvevFleeTimer; }
    bool IsInitialSpawnFloorFound() const { return m_initialSpawnFloorFound; }
    // The program-wide number of the next special instance (and horde).
    static uint32_t NextSpecialInstanceNumber();

private:
    struct Local;
    friend struct Local;

    void SubscribeToMessages(bool subscribe);
    void PostTick(float dt, bool paused);
    int32_t HandleSpawningMessage(KyEntityMessage& message, bool& known);
    void RecordRemovedEnemy(const KyEntityHandle& handle);
    void CleanQueuesOfOwner(const KyEntityHandle& owner);
    KyEntity* StandardSpawnAround(ChosenCategory& chosen, const Math::KyVector2& centre, float movement);
    KyEntity* CreateEnemyFromRecord(KyEnemyCharacterSpawnInfo& data);
    // A spawn request for a name that is no category: the character template
    // of that name, registered under the name; null (logged) for an unknown name.
    KyEntity* SpawnEnemyFromTemplate(const char* name, KyEnemyCharacterSpawnInfo& data,
                                     const KyStringFixed<64>* forcedBuff);
    void EraseInstance(std::vector<SpawnRuleInstance>& list, size_t index);
    int32_t HandleRequestTriggerSpawnRuleTimerMessage(KyEntityMessage& message);
    int32_t HandleCalculateSpawnRuleNumEnemies(KyEntityMessage& message);
    int32_t QueueTriggerRuleRequest(KyEntityMessage& message);
    int32_t HandleRequestSpawnEnemyMessage(KyEntityMessage& message);
    int32_t HandleRequestSpawnEnemyCategoryMessage(KyEntityMessage& message);
    int32_t HandleRequestStorySpawnEnemyCategoryMessage(KyEntityMessage& message);
    int32_t HandleObjectiveCompleteImmediateMessage();
    // Sends "AiDirector.SpawnHelpfulAI" for one faux alien at the point and
    // keeps the handle of what it made.
    void SpawnFauxAlienAt(float x, float y);
    void HandleEngageLull(bool engage, int32_t reason);
    void AddHorde(const KyLevelModifier& modifier);
    void RemoveHorde(const KyLevelModifier& modifier);
    void AddSpawnBuffs(const KyAiEnemyCategory& category, std::vector<KyStringFixed<64>>& names,
                       const KyStringFixed<64>* forcedBuff) const;
    void ApplySpawnScaling(const KyAiEnemyCategory& category, KyEnemyCharacterSpawnInfo& data,
                           std::vector<KyStatModifier>& modifiers);
    void ApplyDeferredRegisterChanges();
    void RecordDestination(const KyEntityHandle& requester, const Math::KyVector2& destination);
    int32_t HandleEnemyRemoved(KyEntityMessage& message);
    int32_t HandleNotifyOfAiMoving(KyEntityMessage& message);
    int32_t HandleSpreadOut(KyEntityMessage& message);
    int32_t HandleSmallMessage(KyEntityMessage& message, bool& known);
    bool IsRequesterFlyer(const KyEntityHandle& requester) const;
    const KyAiEnemyCategory* FindCategoryByHash(uint32_t hash) const;
    // m_categoryHashes from the copy of the categories, after every change to it.
    void KeepCategoryHashes();
    float LevelYLimit() const { return m_levelYLimit != 0.0f ? m_levelYLimit : -400.0f; }
    void CastFloor(float x, float fromY, float toY, uint16_t filter);
    // One ray per point from c to a (c alone for one ray), each along offset;
    // every ray must add one hit unless anyHit.
    bool CastFan(const Math::KyVector2& a, const Math::KyVector2& c, uint32_t count, const Math::KyVector2& offset,
                 uint16_t filter, bool anyHit, bool floorsOnly);
    static bool IsHost();

    const KyAiDirectorSettings* m_settings = nullptr;
    // The director's own copy of the settings' categories (blacklists remove
    // entries from it).
    std::vector<KyAiEnemyCategory>* m_categories;
    // The hashes of the copy's names, entry by entry: the settling enemies'
    // requests look categories up by hash many times a frame.
    std::vector<uint32_t> m_categoryHashes;

    bool m_levelStarted = false;
    bool m_allIntelPapersGathered = false;
    bool m_depthPending = false;
    int32_t m_entityDepth = 0;
    float m_difficulty = 0.0f;
    int32_t m_gameMode = 0;

    uint32_t m_spawnAllowedFlags = kSpawnAll;
    uint32_t m_disabledSpawnFlags = 0;
    bool m_disabledSpawnPending = false;
    int32_t m_regularSpawnVotes = 1;
    bool m_lullRequested = false;
    bool m_lullActive = false;
    bool m_killAllEnemiesRequested = false;

    bool m_aggressionAllowed = true;
    bool m_aggressionEnabled = true;
    uint32_t m_aggressionLevel = 0;
    float m_aggressionMeter = 0.0f;
    float m_aggressionDelay = 0.0f;
    float m_aggressionTimeBase = 0.0f;
    float m_aggressionTime = 0.0f;
    int64_t m_lastScore = 0;
    int64_t m_pendingScore = -1;

    uint32_t m_slotCap = 4;
    int32_t m_retreatCheckMode = 0;
    float m_deltaEnemyHp = 0.0f;

    float m_mpEnemyHealthPercentage = 0.0f;
    float m_mpEnemyPerfLevelHealthPercent = 0.0f;
    float m_gangedUpOnHealthMultiplier = 1.0f;
    int32_t m_mpDeltaEnemyCap = 0;
    float m_mpSpawnRateAcceleration = 0.0f;
    float m_mpBossHealthPercentage = 0.0f;
    float m_mpBossDeltaDamagePercentage = 0.0f;
    float m_mpEnemyDeltaDamagePercentage = 0.0f;

    float m_standardSpawnTimer = 0.0f;
    float m_spawnIntervalTimer = 0.0f;
    float m_spawnInterval = 0.0f;
    float m_spawnCooldownTimer = 0.0f;

    std::vector<RequestSpawnInfo> m_triggerRuleRequests;
    std::vector<RequestSpawnInfo> m_specialRuleRequests;
    std::vector<KyEntityHandle> m_cleanSpawnQueue;
    std::vector<RegisteredEnemy> m_activeEnemies;
    // Register changes that arrived while the world ticked on the job threads
    // (removals and granted destinations), applied at the next "PostTick"
    // under m_lock so that the enemies reading the register meanwhile never
    // see it change under them.
    std::vector<KyEntityHandle> m_deferredRemovals;
    std::vector<std::pair<KyEntityHandle, Math::KyVector2>> m_deferredDestinations;
    std::vector<KyEntityHandle> m_fauxAliens;
    std::vector<float> m_fauxDuvevCountWeights;
    int32_t m_maxAmbientFauxAliens = 0;
    int32_t m_totalActiveAliens = 0;
    float m_ambientFauxDuvevSpawnTimer = 0.0f;
    float m_ambientFauxDuvevSpawnChance = 0.0f;
    float m_fauxDuvevFleeTimer = 0.0f;
    std::vector<TagRequest> m_tagRequests;
    int32_t m_stopTaggingRequests = 0;
    // Category name hash -> side (true: right), for side choice "levelpick".
    std::vector<std::pair<uint32_t, bool>> m_levelPickSides;
    Math::KyVector2 m_playerGroupPosition;
    Math::KyVector2 m_playerGroupVelocity;
    bool m_useLocalCreateRemoveNetworkIdRange = false;
    // The gameplay camera's view sizes and zooms ("InformGameplayCameraSettingsChanged").
    KyGameplayCameraSettings* m_cameraSettings;

    bool m_initialSpawnFloorFound = false;
    Math::KyVector2 m_initialSpawnFloorPoint;
    std::vector<RayHit> m_rayHits;
    float m_levelYLimit = 0.0f;
    bool m_newHostListening = false;

    KyCriticalSection* m_lock;
    SpawnState* m_spawn;
    const KyGamePerformance* m_performance = nullptr;
    const KyBuffLibrary* m_buffLibrary = nullptr;
    EnemyFactory m_enemyFactory = nullptr;
    void* m_enemyFactoryContext = nullptr;
};

// "AiDirector.SpawnHelpfulAI": the director creates the named helpful
// character at the position and depth.
struct simpleSpawnStruct
{
    KyStringFixed<64> name;
    float x = 0.0f;
    float y = 0.0f;
    int32_t depth = 0;
};

// Who asks an enemy to retreat: 0 applies always, 3 the ambusher rule, 4 the
// AI director, 5 objectives, 6 story actions.
enum KyRetreatReason : int32_t
{
    kRetreatReasonAlways = 0,
    kRetreatReasonAmbushers = 3,
    kRetreatReasonAiDirector = 4,
    kRetreatReasonObjectives = 5,
    kRetreatReasonStory = 6,
};

// The value of "RequestRetreat" and "CommandRetreat": who asks, where to run
// (0 unspecified, 1 right, 2 left) and whether to start or stop.
struct KyRetreatRequestData
{
    int32_t reason = 0;
    int32_t side = 0;
    bool retreat = false;
};
