#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyObjectiveMessageData.h"

class KyEntityMessage;
class KyGameObjectiveDataManager;
class KyGameObjectiveInstance;
class KyGameObjectiveTemplate;
class KyGameRichPresenceManager;
class KyGameUserManagerBase;
class KyInputStream;
class KyOutputStream;
struct KyLevelModifier;
struct KyObjectiveContribution;
template <class T>
class KyEntityMessageReceiver;
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
struct KyObjectiveDisplayData;
struct KyObjectivePlaylist;
}

// The objective side of a mission: the template store, the level's objective
// playlist and its choice state, and the one running objective, which it
// creates, activates, ticks, forwards messages to and ends. Made by the game
// manager for the whole run; listens to level messages through an entity of
// its own. Its lock is re-entrant and taken before the objective's own.
class KyGameObjectiveManager
{
public:
    static constexpr uint32_t kMaxRandomPool = 64;
    static constexpr uint32_t kMaxUsedTemplates = 64;
    static constexpr uint32_t kMaxCompleted = 8;
    static constexpr uint32_t kMaxSetElements = 10;
    static constexpr int32_t kMaxInterestPointCalculations = 5;
    static constexpr uint8_t kNoObjectiveSnapshot = 255;

    // Makes the running objective of one kind; registered by type hash.
    using KindFactory = KyGameObjectiveInstance* (*)(const KyGameObjectiveTemplate& objectiveTemplate,
                                                     const KyGameObjectiveDataTypes::KyObjectiveConfig& config,
                                                     float timeDeltaPercent);
    static void RegisterKind(uint32_t typeHash, KindFactory factory);
    static void UnregisterKind(uint32_t typeHash);

    // The run-level queries of the game manager; null functions give "not the
    // last level" and no boss.
    struct RunQueries
    {
        bool (*isLastLevelOfRun)() = nullptr;
        uint32_t (*runBossObjectiveId)() = nullptr;
        // The players' performance value and level; false without a performance record.
        bool (*performance)(double& value, int32_t& level) = nullptr;
    };

    // A store given here is used (not owned); without one the manager makes its own.
    explicit KyGameObjectiveManager(KyGameUserManagerBase* users = nullptr, KyGameObjectiveDataManager* store = nullptr);
    virtual ~KyGameObjectiveManager();
    KyGameObjectiveManager(const KyGameObjectiveManager&) = delete;
    KyGameObjectiveManager& operator=(const KyGameObjectiveManager&) = delete;

    void SetRunQueries(const RunQueries& queries) { m_runQueries = queries; }
    // Whether the level being played is the last one of the run.
    bool IsLastLevelOfRun() const { return m_runQueries.isLastLevelOfRun != nullptr && m_runQueries.isLastLevelOfRun(); }
    void SetRichPresenceManager(KyGameRichPresenceManager* presence) { m_richPresence = presence; }
    KyGameObjectiveDataManager* GetStore() const { return m_store; }
    KyEntityHandle GetReceiverHandle() const;

    // Start-up.
    void SetTemplatesLoadPending();
    void CollectPreloadTemplateNames();
    const std::vector<KyStringFixed<64>>& GetPreloadTemplateNames() const { return m_preloadNames; }

    // Objective operations.
    uint32_t ChooseNextObjectiveTemplate();
    bool CreateObjective(uint32_t templateId, float timeDeltaPercent);
    bool ActivateObjective();
    bool RequestPreObjectiveAnimation();
    void SucceedCurrentObjective();
    void FailCurrentObjective();
    void DestroyCurrentObjective();
    void SetContributions(const std::vector<KyObjectiveContribution>& contributions);
    void Tick(float dt);

    // Queries.
    int32_t GetCurrentObjectiveResult();
    const char* GetCurrentObjectiveId();
    KyGameObjectiveInstance* GetCurrentObjective() const { return m_current.get(); }
    // What one enemy slot counts for ("SetBonusLevelDeltaEnemySlotRequirementMessage"; 1 by default).
    float GetEnemySlotRequirement() const { return m_bonusLevelDeltaEnemySlotRequirement; }
    // Whether the installed playlist offers any template to start (a level
    // without a playlist offers none).
    bool HasObjectiveTemplates() const;
    bool IsCurrentObjectiveIncomingBossShown() const;
    bool IsCurrentTemplateIncomingBossShown() const;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds);
    const KyGameObjectiveDataTypes::KyObjectiveConfig* GetObjectiveConfig() const;
    float GetObjectiveTimeDelta() const;
    bool IsSequenceExhausted();
    void GetObjectivesBeforeExtract(int32_t& minimum, int32_t& maximum);
    bool IsTunableObjectiveAmountAccepted() const;
    std::vector<uint32_t> GetCompletedObjectives();

    // Snapshots.
    void WriteProgressSnapshot(KyOutputStream& stream);
    void ReadProgressSnapshot(KyInputStream& stream);
    void WriteObjectiveSnapshot(KyOutputStream& stream, uint32_t flags);
    void ReadObjectiveSnapshot(KyInputStream& stream);

    virtual int32_t HandleMessage(KyEntityMessage& message);
    int32_t HandleSetObjectivePlaylistMessage(KyEntityMessage& message);
    int32_t HandleApplyLevelModifierMessage(const KyLevelModifier& modifier, bool apply);

    // The end of an objective.
    static void OnEndObjective(void* context, KyGameObjectiveInstance* objective);
    static void PlayVictoryExplosion(const float (&position)[3]);
    void SpawnLevelShop(const float (&position)[3], uint32_t paletteHandle, bool failed);
    void AddOverrideSoundtrack(const char* name);

    // The choice state, for the tracker and tests.
    const std::vector<uint32_t>& GetRandomPool() const { return m_randomPool; }
    const std::vector<uint32_t>& GetSequence() const { return m_sequence; }
    const std::vector<uint32_t>& GetAwardEvents() const { return m_awardEvents; }
    const std::vector<uint32_t>& GetUsedTemplates() const { return m_usedTemplates; }
    const std::vector<uint32_t>& GetCompletedThisLevel() const { return m_completedThisLevel; }
    const std::vector<uint32_t>& GetCompletedEarlier() const { return m_completedEarlier; }
    const std::vector<uint32_t>& GetPruneList() const { return m_pruneList; }
    int32_t GetSequenceIndex() const { return m_sequenceIndex; }
    int32_t GetRotatingIndex() const { return m_rotatingIndex; }
    int32_t GetObjectivesCompleted() const { return m_objectivesCompleted; }
    uint32_t GetCurrentTemplateId() const { return m_currentTemplateId; }
    const KyStringFixed<64>& GetCurrentPlaylistName() const { return m_playlistName; }
    const KyStringFixed<64>& GetPlaylistOverrideName() const { return m_playlistOverride; }
    const KyStringFixed<64>& GetBossObjectiveIdText() const { return m_bossObjectiveId; }
    bool IsEnabled() const { return m_enabled != 0; }

private:
    void Subscribe(bool subscribe);
    void HandleLevelStart(KyEntityMessage& message);
    void HandleLevelEnd(KyEntityMessage& message);
    void HandleBeginLevelLoad();
    void InstallRandom(const KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist, double performance,
                       int32_t level);
    void InstallSequential(const KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist, int32_t level);
    // The template of the id when it may enter a pool; logs why not.
    bool IsBlacklisted(const KyGameObjectiveTemplate& objective, const char* id) const;
    void PushObjectiveRichPresence();
    void AdvanceOnEnd(int32_t result, uint32_t templateId);
    void DestroyCurrentLocked();

    KyGameUserManagerBase* m_userManager;
    KyGameObjectiveDataManager* m_store = nullptr;
    std::unique_ptr<KyGameObjectiveDataManager> m_ownedStore;
    KyCriticalSection m_lock;
    std::unique_ptr<KyGameObjectiveInstance> m_current;
    KyStringFixed<64> m_overrideSoundtrack;
    KyStringFixed<64> m_playlistName;
    std::vector<uint32_t> m_randomPool;
    std::vector<uint32_t> m_sequence;
    std::vector<uint32_t> m_awardEvents;
    int32_t m_sequenceIndex = -1;
    int32_t m_rotatingIndex = -1;
    uint32_t m_currentTemplateId = 0xFFFFFFFFu;
    std::vector<uint32_t> m_usedTemplates;
    std::vector<uint32_t> m_completedThisLevel;
    std::vector<uint32_t> m_completedEarlier;
    uint8_t m_advanceOnFail = 0;
    uint8_t m_loop = 0;
    KyEntityMessageReceiver<KyGameObjectiveManager>* m_receiver = nullptr;
    uint8_t m_enabled = 0;
    uint8_t m_bossPreviewEnabled = 0;
    uint8_t m_allowTick = 0;
    uint8_t m_richPresencePushed = 0;
    int32_t m_levelEndDepth = 0;
    int32_t m_hudObjectiveIconCount = 0;
    int32_t m_objectivesBeforeExtract = -1;
    int32_t m_objectivesCompleted = 0;
    uint32_t m_seed = 0;
    float m_bonusLevelDeltaEnemySlotRequirement = 1.0f;
    KyStringFixed<64> m_bossObjectiveId;
    KyStringFixed<64> m_playlistOverride;
    int32_t m_savedPresenceKey = -1;
    KyStringFixed<64> m_savedPresenceText;
    std::vector<uint32_t> m_categoryBlacklist;
    std::vector<uint32_t> m_pruneList;
    std::vector<float> m_objectiveTimeDeltas;
    std::vector<KyStringFixed<64>> m_preloadNames;
    RunQueries m_runQueries;
    KyGameRichPresenceManager* m_richPresence = nullptr;
};
