#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyColorTransform.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/online/KyLevelRange.h"
#include "game/level/KyLevelSectionData.h"

class IKyLevelAudio;
class IKyLevelCreationBackend;
class IKyLevelEntityBuilder;
class IKyLevelStory;
class IKyNetPlayer;
class IKyAchievementQueue;
class KyComponentBase;
class KyDestructibleLibrary;
class KyDropTemplateLibrary;
class KyLifeformLibrary;
class KyHazardLibrary;
class KyWeatherLibrary;
class KyEntity;
class KyEntityHandle;
class KyEntityMessage;
class KyEntityMgr;
class KyGameCameraManager;
class KyGameLayerManager;
class IKyGameFlow;
class KyGameLoadingScreen;
class KyGamePostProcessManager;
class KyGamePreferencesManager;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyGameUserProfileMonitor;
class KyLevel;
class KyLevelLibrary;
class KyLevelPrefabSerializer;
class KyMenuManager;
class KyParticleManager;
class KyRenderContext;
class KyRenderer;
class KyResourceManager;
class KyStateStack;
class KyWeatherManagerComponent;
class KyVideoManager;
struct KyMissionData;
template <class T>
class KyEntityMessageReceiver;

// The settings record the level manager is built with.
struct KyLevelManagerSettings
{
    float defaultBackgroundBlurSize = 2.0f;
    std::vector<KyStringFixed<64>> extraAnimFiles;
    // Item range min/max, currency range min/max (percent), then four values kept only.
    float deathPenalty[8] = {10.0f, 20.0f, 10.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// How the level manager reaches the network session. The game's link works
// over the session manager; tests hand their own.
class IKyLevelSessionLink
{
public:
    virtual ~IKyLevelSessionLink() = default;
    // A whole message (header first) by target kind (KyGameSessionSendTarget),
    // reliable and once per machine; true when it went out.
    virtual bool SendMessage(const uint8_t* message, int32_t target, IKyNetPlayer* receiver) = 0;
    virtual bool IsNetworkSessionActive() const = 0;
    virtual bool IsNetworkHost() const = 0;
    virtual bool IsSessionPaused() const = 0;
    // Whether the player sending a message plays on the machine of the game
    // user of that index, or is the host.
    virtual bool IsSenderOwnerOrHost(const IKyNetPlayer* from, int32_t gameUserIndex) const = 0;
    virtual bool IsHostPlayer(const IKyNetPlayer* from) const = 0;
    // The network player of a game user, or null.
    virtual IKyNetPlayer* GetPlayerOfUser(int32_t gameUserIndex) const = 0;
};

// The managers a level manager works with; any may be null.
struct KyLevelManagerContext
{
    KyGameLoadingScreen* loadingScreen = nullptr;
    KyLevelLibrary* levelLibrary = nullptr;
    KyGamePreferencesManager* preferences = nullptr;
    KyResourceManager* resources = nullptr;
    KyGameLayerManager* layers = nullptr;
    KyGameCameraManager* cameras = nullptr;
    KyGameSessionManagerBase* session = nullptr;
    KyGameUserManagerBase* users = nullptr;
    KyEntityMgr* entities = nullptr;
    KyParticleManager* particles = nullptr;
    IKyAchievementQueue* achievements = nullptr;
    IKyLevelStory* story = nullptr;
    KyGamePostProcessManager* postProcess = nullptr;
    KyGameUserProfileMonitor* profileMonitor = nullptr;
    const KyDropTemplateLibrary* dropTemplates = nullptr;
    KyMenuManager* menus = nullptr;
    KyVideoManager* videos = nullptr;
    // The music and ambient sound of the levels built.
    IKyLevelAudio* levelAudio = nullptr;
    const KyWeatherLibrary* weatherLibrary = nullptr;
    const KyHazardLibrary* hazardLibrary = nullptr;
    const KyDestructibleLibrary* destructibleLibrary = nullptr;
    // The gore items of every creature kind, for the gore utility.
    const KyLifeformLibrary* lifeformLibrary = nullptr;
    // The value of the global settings the hazard manager takes.
    float hazardGlobalValue = 0.0f;
    // The network session; null: the game's link over the session manager.
    IKyLevelSessionLink* sessionLink = nullptr;
    // The readers and jobs of level creation; null: the game's own.
    IKyLevelCreationBackend* backend = nullptr;
    // Makes the utility and HUD entities' components that live above the
    // level; null: those components are left out.
    const IKyLevelEntityBuilder* entityBuilder = nullptr;
};

// The argument of "RequestPlayVideoInLevel", and what the manager fills for its own videos.
struct KyRequestPlayVideoInLevelData
{
    KyStringFixed<64> videoName;
    uint8_t flags[3] = {0, 0, 0};
    int32_t mode = 0;
    int32_t value = 0;
    float overlayStartTime = -1.0f;
    void (*callback)(void* context) = nullptr;
    void* context = nullptr;
};

namespace KyLevelManagerDefs
{
class BaseState;
class LoadLevelFilesState;
class LoadAnimsState;
class LoadPrefabsState;
class LoadStoryState;
class CreateChunksState;
}  // namespace KyLevelManagerDefs

// The level of the running mission: builds it from a mission record through
// a state machine of background jobs (level files, animations, prefabs,
// story files, generated maps, chunks), runs its sections one at a time,
// decides on the host when the level ends, answers the level-wide entity and
// session messages, punishes deaths with lost items and currency, plays the
// level's videos and opens and closes the session for joining. Game thread only.
class KyLevelManager
{
public:
    using LevelStatus = int32_t;  // -1 none or failed, 0 being created, 1 created
    using ExitMode = int32_t;     // -1 none, 0 restart, 1 creation failed, 2 next section, 3 won, 4 story end, 5 game over

    // Pending-end flag bits.
    static constexpr uint8_t kPendingFail = 0x01;
    static constexpr uint8_t kPendingBonusVictory = 0x02;
    static constexpr uint8_t kPendingMissionComplete = 0x04;
    static constexpr uint8_t kAnnouncedFail = 0x08;
    static constexpr uint8_t kAnnouncedBonusVictory = 0x10;
    static constexpr uint8_t kAnnouncedMissionComplete = 0x20;
    static constexpr uint8_t kEndLevelStoryAction = 0x40;
    static constexpr uint8_t kTutorialExtractArea = 0x80;

    static constexpr uint32_t kObjectiveSeedMask = 0x12345678u;
    static constexpr int32_t kMaxLostItems = 64;
    static constexpr uint32_t kMaxItemsLostPerDeath = 8;
    static constexpr float kLostItemBroadcastInterval = 4.0f;
    static constexpr float kJoinGateSeconds = 5.0f;

    struct PickupCollectionCounts
    {
        uint32_t kind1 = 0;
        uint32_t kind2 = 0;
        int64_t currency = 0;
        uint32_t kind5Total = 0;
    };

    // What "GetLevelStatistics" hands the run-mission state.
    struct LevelStatistics
    {
        int64_t score = 0;
        // The level's currency: what its pickups added, less what deaths
        // dropped and the level spent.
        int64_t currency = 0;
        // What its coin pickups paid into the profiles (never less over a level).
        uint64_t currencyPaid = 0;
        uint32_t creatorCounters[3] = {0, 0, 0};
        PickupCollectionCounts pickups;
    };

    KyLevelManager(const KyLevelManagerContext& context, const KyLevelManagerSettings& settings);
    ~KyLevelManager();
    // The manager of a mission of the running game, over the game manager's
    // managers and design libraries; null when it cannot be made.
    static KyLevelManager* CreateForGame(IKyGameFlow& game, const KyLevelManagerSettings& settings,
                                         const IKyLevelEntityBuilder* entityBuilder);
    // The settings of a mission of the running game: the death penalty's
    // eight percentages come from the global settings ("deathpenalty").
    static KyLevelManagerSettings GameSettings(IKyGameFlow& game);
    // What the level's end asks before it counts down: "QueryAllUsersInLevel"
    // to its subscribers, answered in the message's byte (0 when nobody
    // answers, 1 when every present user is in the level, 2 while one is
    // still on the way in).
    static uint8_t AskAllUsersInLevel(KyEntityMgr& entities);
    const KyLevelManagerSettings& GetSettings() const { return m_settings; }
    KyLevelManager(const KyLevelManager&) = delete;
    KyLevelManager& operator=(const KyLevelManager&) = delete;

    // --- Creation --------------------------------------------------------------
    bool BeginCreateLevel(const KyMissionData& mission, uint8_t hqLevel, int32_t startSection, int32_t objectiveA,
                          int32_t objectiveB);
    LevelStatus GetLevelStatus() const { return m_levelStatus; }
    void ReleaseCreationResources();
    void DestroyCreationStateMachine();
    void ReleaseAnimFiles();
    const std::vector<KyStringFixed<64>>& GetAnimFiles() const { return m_animFiles; }
    const KyStringFixed<64>& GetBossAnimFile() const { return m_bossAnimFile; }
    bool GetEndStoryOnCompletion() const { return m_endStoryOnCompletion != 0; }
    // The name of the creation machine's current state; null without one.
    const char* GetCreationStateName() const;

    // --- Sections, tick and the end of the level -------------------------------
    void ActivateLevelSection(int32_t index);
    void EndPlayLevelSection(int32_t index);
    bool RequestAdvanceToNextSection();
    bool HasNextSection() const;
    bool RequestExitMode(ExitMode mode);
    ExitMode GetExitMode() const { return m_exitMode; }
    void ClearExitMode() { m_exitMode = -1; }
    void Tick(float dt, bool paused);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    void DestroyLevel();
    void FinishCameraBlends();
    // The current level's camera coordinator frames the players that now exist.
    void RefreshCameraTargets();
    bool GetLevelRange(KyLevelRange& out) const;
    void AdvanceSectionSoundtrack();
    void SetJoinErrorPending() { m_joinErrorPending = 1; }
    bool IsJoinErrorPending() const { return m_joinErrorPending != 0; }

    int32_t GetCurrentSection() const { return m_currentSection; }
    int32_t GetSectionCount() const { return int32_t(m_sections.size()); }
    const KyLevelSectionData* GetSection(int32_t index) const;
    KyLevel* GetCurrentLevel() const;
    // The current section's level settles the hearts picked up (an extraction).
    void CommitLevelPerformancePoints();
    uint8_t GetPendingEndFlags() const { return m_pendingEnd; }
    uint32_t GetLevelSeed() const { return m_levelSeed; }
    float GetLevelTime() const { return m_levelTime; }
    float GetPlayedTime() const { return m_playedTime; }
    // A level modifier holds the played time (it does not run while held).
    bool IsPlayedTimeLocked() const { return m_playedTimeLock > 0; }
    float GetEndLevelTimer() const { return m_endLevelTimer; }
    bool IsSectionReady() const { return m_sectionReady != 0; }
    bool IsLevelStarted() const { return m_levelStarted != 0; }
    const KyStringFixed<64>& GetPostLevelBackground() const { return m_postLevelBackground; }

    // --- Utility entities and initial loot -------------------------------------
    void CreateDecalUtilEntity();
    // Returns the currency tracker (made by the entity builder), or null.
    KyComponentBase* CreateUtilEntity(const KyLevelSectionData& section, const KyColorTransform& tint);
    void CreateHud();
    void CreateLevelSectionEntities();
    // Makes the pending section entities whose templates have loaded; with
    // final, reports the others as failed and forgets them.
    void CreatePendingSectionEntities(bool final);
    void CollectSectionEntityNames(std::vector<KyStringFixed<64>>& out) const;
    void ApplyWeather(const KyLevelSectionData& section, const KyColorTransform& tint,
                      KyWeatherManagerComponent* weather) const;
    void SpawnInitialLoot(int32_t section, uint32_t seed);
    KyEntity* GetUtilEntity() const { return m_utilEntity.Get(); }
    KyEntity* GetHudEntity() const { return m_hudEntity.Get(); }
    KyEntity* GetDecalUtilEntity() const { return m_decalUtilEntity.Get(); }

    // --- Entity and session messages, penalties, videos, joining --------------
    int32_t HandleMessage(KyEntityMessage& message);
    int32_t HandleInformPlayerDeathMessage(KyEntityMessage& message);
    void ApplyDeathInventoryPenaltyToLocalUser(KyGameUserBase* user);
    void ApplyDeathCurrencyPenaltyToLocalUser(KyGameUserBase* user);
    void ApplyDestroyPropBackpackLevelModifier(const KyLevelModifier& modifier, const KyEntityHandle& player);
    int32_t StartInLevelVideo(KyEntityMessage& message);
    bool PlayLevelIntroVideo();
    bool PlayLevelOutroVideo();
    void CloseVideoMenu();
    bool IsInLevelVideoPlaying() const { return m_inLevelVideo != 0; }
    void UpdateJoinInProgress();
    void UpdateSaveProfiles(float dt);
    void UpdateBroadcastLostItems(float dt);
    void HandleGameUserLeft(KyGameUserBase* user);
    std::vector<KySpawnPickupItemMessage::tLostItemId> GetLostItems() const { return m_lostItems; }
    const PickupCollectionCounts& GetPickupCounts() const { return m_pickups; }
    LevelStatistics GetLevelStatistics() const;
    // The level's objective records, moved out of the utility entity's
    // objective tracker; empty without one.
    std::vector<uint32_t> GetObjectiveRecords();
    // The mission's checkpoint kinds in order: the state of each of the
    // utility entity's objective slots (0 empty ... 6 failed); empty without
    // an objective tracker.
    std::vector<int32_t> GetCheckpointKinds() const;
    // Re-wraps the current level's planes around the mean x of the living player characters.
    void WrapPlanesAroundPlayers();
    // The join decision of the last UpdateJoinInProgress.
    bool IsJoinAllowed() const { return m_joinAllowed; }
    KyEntity* GetMessageReceiver() const;

    // Session message handlers (165-167, 173-177).
    bool OnPendingFailMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnPendingMissionCompleteMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnPendingBonusVictoryMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestLostItemsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnLostItemsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnSpawnFailItemsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestLostCurrencyMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnSpawnFailCurrencyMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    // The weather choice of a section from the level seed (every section
    // starts a fresh generator from it).
    static void ChooseWeather(const std::vector<KyLevelModifier>& modifiers, KyLevelSectionData& section,
                              uint32_t seed);
    static void ResolveSelectionVars(KyLevelSectionData& section, uint32_t seed);
    static void ApplyWeatherPlaneOverrides(KyLevelSectionData& section);
    // The tint transform of a section: one of its tints by the seed, then the
    // last chosen weather with a tint.
    static KyColorTransform ComputeSectionTint(const KyLevelSectionData& section, uint32_t seed);

private:
    friend class KyLevelManagerDefs::BaseState;
    friend class KyLevelManagerDefs::LoadLevelFilesState;
    friend class KyLevelManagerDefs::LoadAnimsState;
    friend class KyLevelManagerDefs::LoadPrefabsState;
    friend class KyLevelManagerDefs::LoadStoryState;
    friend class KyLevelManagerDefs::CreateChunksState;

    // The boss animation file of the level from the host user's boss cycle:
    // the tradeshow's boss, the boss of the mission's objective playlist, or
    // of its first mini-boss or boss-preview modifier; "" for none.
    void ChooseBossAnimFile(const KyMissionData& mission);
    bool CreateCreationStateMachine();
    bool SetupChunkCreationStates();
    void CollectWeatherAnimFiles(const KyLevelSectionData& section, std::vector<KyStringFixed<64>>& list) const;
    KySmartPointer<KyLevel> CreateLevel(KyLevelSectionData& section, const std::vector<KyLevelCreatedPlane>& planes);
    void DestroySections();
    void ReleaseUtilityEntity(KySmartPointer<KyEntity>& entity, const char* name);
    void RegisterGlobalEntity(KyEntity* entity, const char* name, const char* logFormat);
    // The currency tracker's currency; 0 without one.
    int64_t CurrentCurrency() const;

    void UpdateLevelEnd(float dt, bool paused);
    // What the host's level end counts, each a mask of player slots, and the
    // answer of AskAllUsersInLevel.
    struct LevelEndHold
    {
        uint8_t players = 0;
        uint8_t extracted = 0;
        uint8_t outOfLives = 0;
        uint8_t dying = 0;
        uint8_t usersInLevel = 0;
    };
    // A status line each time what the level's end counts changes.
    void ReportLevelEndHold(const LevelEndHold& hold);
    // A status line each minute of a level in play: every player character
    // as this machine sees it.
    void ReportPlayers(float dt);
    void OnPendingFailLevel();
    bool SendPendingMessage(uint8_t type, int32_t target, IKyNetPlayer* receiver);
    bool IsHost() const;
    bool IsNetworkSessionActive() const;
    bool IsLoadingScreenShowing() const;

    void CreateMessageReceiver();
    void DestroyMessageReceiver();
    void RegisterSessionHandlers();
    void UnregisterSessionHandlers();
    void OnApplyLevelModifier(const KyLevelModifier& modifier, bool applied);
    void OnLevelStart();
    int32_t OnPlayerCharacterCreated(const KyEntityHandle& handle);
    void AddLostItems(const KyEntityHandle& player, float x, float y, bool special,
                      const KySpawnPickupItemMessage::tLostItemId* records, uint32_t count);
    void OnRecoverLostItem(const KySpawnPickupItemMessage::tLostItemId& record);
    void InformLostItemsChanged();
    bool StartSectionStoryAction(const char* name, const KyEntityHandle& requester);
    bool ShowVideoMenu(const KyRequestPlayVideoInLevelData& request, bool closePause);
    bool StartLevelVideo(const KyRequestPlayVideoInLevelData& request, uint8_t& flag);
    bool IsFromHostOrOwner(IKyNetPlayer* from, int32_t playerIndex) const;

    KyLevelManagerContext m_context;
    IKyLevelSessionLink* m_link;
    IKyLevelAudio* m_ownedAudio = nullptr;
    KyLevelManagerSettings m_settings;
    IKyLevelCreationBackend* m_backend;

    KyStateStack* m_creation = nullptr;
    KyLevelPrefabSerializer* m_prefabSerializer = nullptr;
    KyLevelManagerDefs::LoadLevelFilesState* m_loadLevelFiles = nullptr;
    KyLevelManagerDefs::LoadAnimsState* m_loadAnims = nullptr;
    KyLevelManagerDefs::LoadPrefabsState* m_loadPrefabs = nullptr;
    KyLevelManagerDefs::LoadStoryState* m_loadStory = nullptr;
    KyLevelManagerDefs::CreateChunksState* m_createChunks = nullptr;
    KyLevelManagerDefs::BaseState* m_errorState = nullptr;

    KySmartPointer<KyEntity> m_decalUtilEntity;
    KySmartPointer<KyEntity> m_hudEntity;
    KySmartPointer<KyEntity> m_utilEntity;
    KyComponentBase* m_currencyTracker = nullptr;

    LevelStatus m_levelStatus = -1;
    std::vector<KyStringFixed<64>> m_animFiles;
    KyStringFixed<64> m_bossAnimFile;
    ExitMode m_exitMode = -1;

    float m_levelTime = 0.0f;
    float m_playedTime = 0.0f;
    float m_endLevelTimer = 0.0f;
    float m_advanceTimer = 0.0f;
    float m_timeSinceLevelStart = 0.0f;
    float m_timeSinceSectionStart = 0.0f;
    // The current section's own entities not made yet: their templates load
    // with the level's, after the section has been activated.
    std::vector<KyStringFixed<64>> m_pendingSectionEntities;
    float m_achievementTimer = 0.0f;
    float m_saveTimer = 0.0f;
    float m_lostItemBroadcastTimer = 0.0f;
    uint8_t m_pendingEnd = 0;
    // What the level's end last counted (ReportLevelEndHold); none yet in a
    // level just loaded.
    uint32_t m_levelEndHeld = UINT32_MAX;
    uint8_t m_levelEndUsersInLevel = 0;
    float m_playerReportTimer = 0.0f;

    uint8_t m_hqLevel = 0;
    uint8_t m_sessionHandlersRegistered = 0;
    uint8_t m_sectionReady = 0;
    uint8_t m_introVideo = 0;
    uint8_t m_outroVideo = 0;
    uint8_t m_inLevelVideo = 0;
    uint8_t m_levelStarted = 0;
    uint8_t m_joinErrorPending = 0;
    uint8_t m_countsPickups = 0;
    std::atomic<uint8_t> m_advanceRequested{0};
    int8_t m_playedTimeLock = 0;
    int8_t m_joinLock = 0;
    bool m_joinAllowed = false;

    uint32_t m_levelSeed = 0;
    int32_t m_bossIndexDuringLevel = -1;
    int32_t m_nodeValue = -1;
    int32_t m_storyPlaylistIndex = -1;
    int32_t m_bossMissionCountDuringLevel = 0;
    int32_t m_levelType = 0;
    KyStringFixed<64> m_levelFileName;
    KyStringFixed<64> m_postLevelBackground;
    KyLevelModifier m_destroyPropBackpack;
    bool m_hasDestroyPropBackpack = false;
    std::vector<KySpawnPickupItemMessage::tLostItemId> m_lostItems;
    PickupCollectionCounts m_pickups;

    uint8_t m_tutorial = 0;
    uint8_t m_endStoryOnCompletion = 0;
    uint8_t m_bonus = 0;
    uint8_t m_checkpoint = 0;
    uint8_t m_killStateGradeOnCompletion = 0;
    uint8_t m_midMissionLockbox = 0;
    uint8_t m_postMissionLockbox = 0;

    std::vector<KyLevelSectionData> m_sections;
    int32_t m_currentSection = -1;
    KySmartPointer<KyEntityMessageReceiver<KyLevelManager>> m_receiver;
};
