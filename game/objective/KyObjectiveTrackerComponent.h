#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class IKyNetPlayer;
class KyEntity;
class KyGameSessionManagerBase;
class KyInputStream;
class KyOutputStream;
struct KyInformEndObjectiveMessageData;
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
}
class KyGameObjectiveManager;
class KyStateStack;
namespace KyGlobalSettingsDefs
{
struct CheckpointLevel;
}
struct KyLevelModifier;

// On the level's utility entity: runs a mission's objective flow from the
// first objective to extraction as a machine of named states on the host.
// It asks the objective manager to choose, create, activate and end
// objectives, counts successes and failures, keeps the ten HUD objective slot
// states, places the extraction point and runs the autoextract and timeout
// timers. Peers follow the host's transitions through state records (game
// messages 111-114) played back at the replication playback frame. On a
// checkpoint level each objective is fought in an arena of two walls that the
// tracker places and opens.
class KyObjectiveTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "objectivetracker";
    static constexpr int32_t kSlotCount = 10;
    static constexpr int32_t kMaxObjectiveRetries = 16;

    // Game messages of the objective flow and their total sizes (header included).
    static constexpr uint8_t kMsgRequestState = 111;
    static constexpr uint8_t kMsgState = 112;
    static constexpr uint8_t kMsgFullState = 113;
    static constexpr uint8_t kMsgParticipants = 114;
    static constexpr uint32_t kRequestStateSize = 5;
    static constexpr uint32_t kStateSize = 40;
    static constexpr uint32_t kFullStateSize = 552;
    static constexpr uint32_t kParticipantsSize = 40;
    // The state record, and a queued record: the state record, a has-snapshot
    // byte and the snapshot area.
    static constexpr uint32_t kStateRecordSize = 36;
    static constexpr uint32_t kSnapshotAreaSize = 511;
    static constexpr uint32_t kQueuedRecordSize = kStateRecordSize + 1 + kSnapshotAreaSize;
    // Records waiting for playback; beyond it the oldest is dropped (logged).
    static constexpr uint32_t kMaxQueuedRecords = 128;
    using StateRecord = uint8_t[kStateRecordSize];
    struct QueuedRecord
    {
        uint8_t bytes[kQueuedRecordSize] = {};
        uint32_t Frame() const;
        void SetFrame(uint32_t frame);
    };

    enum SlotState : int32_t
    {
        kSlotEmpty = 0,
        kSlotUpcoming = 1,
        kSlotActive = 2,
        kSlotSucceeded = 3,
        kSlotActiveRequiredDone = 4,
        kSlotSucceededRequiredDone = 5,
        kSlotFailed = 6,
    };

    struct StateBase;

    explicit KyObjectiveTrackerComponent(int32_t priority = 0);
    ~KyObjectiveTrackerComponent() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;
    void RemoveEntity() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The live tracker of the level; null without one.
    static KyObjectiveTrackerComponent* GetInstance();

    // --- Operations of the flow states ---------------------------------
    // Host or offline: the tracker has no user manager, or it reports host.
    bool IsHostOrOffline() const;
    bool IsLevelStarted() const { return m_levelStarted != 0; }
    void RequestStateChange(const char* name);
    const char* GetCurrentStateName() const;
    KyStateStack* GetStateMachine() const { return m_states.get(); }
    void CheckSpawnExtractionPoint();
    bool SpawnExtractionPoint(bool spawnUserValue, bool reminderAutoExtract);
    void SetObjectiveSlotState(int32_t index, int32_t state);
    void SetRequiredObjectives(uint32_t required, uint32_t multiplayerRequired);
    bool CreateNextObjective();
    bool ShouldContinueObjectives() const;
    // Whether the objective just counted earns the between-objectives reward:
    // the flow goes on to another objective (the item creator otherwise gives
    // the final completion's drops and, on a bonus level, no fort).
    bool IsBonusRewardAvailable() const { return ShouldContinueObjectives(); }
    bool CanStartNextObjective() const;
    bool ActivateCurrentObjective();
    void DestroyCurrentObjective();
    void IncrementObjectiveIndex();
    void DecrementObjectiveIndex();
    void ResetIntelAcquired() { m_intelAcquired = 0.0f; }
    void ResetObjectiveRetries() { m_objectiveRetries = 0; }
    uint32_t AddObjectiveRetry() { return ++m_objectiveRetries; }
    bool AreRequiredObjectivesComplete() const { return GetObjectivesRemaining() < 1; }
    // The answer to "QueryLastObjectiveCompleted": the level started, its
    // required objectives done and as many succeeded as the HUD has icons.
    bool IsLastObjectiveCompleted() const;
    bool RequestPreObjectiveAnimation();
    bool NextObjectiveShowsIncomingBossUI() const;
    // The running objective's result; -1 without an objective manager.
    int32_t GetCurrentObjectiveResult() const;
    bool HasState(uint32_t nameHash) const;
    // The objective manager's configuration; null without a manager.
    static const KyGameObjectiveDataTypes::KyObjectiveConfig* FindObjectiveConfig();
    float GetNextObjectiveTimeDeltaPercent() const;
    void UpdateMusicParameters();
    // Scans up to 128 units from x in steps of 1.25 for a stretch of 2 x width
    // free of diggable ground; the stretch's middle is the spot.
    static bool FindExtractionSpot(float x, float width, bool leftward, float& spot);

    // --- Network sync -----------------------------------------------------
    // The host's record of its flow state; false (nothing written) off the
    // host, without a top state or without the session's replication.
    bool WriteStateRecord(StateRecord& record);
    // Applies one queued record on a client; false while the client is in
    // another level section (the record waits).
    bool ApplyStateChange(const QueuedRecord& record);
    // Applies, in order, the queued records whose frame the playback frame has reached.
    void PlayBackStateRecords(uint32_t playbackFrame);
    // The whole messages as they are sent: false when this machine may not
    // send them (not the host, or a full state that does not fit its area).
    static void BuildRequestMessage(uint8_t (&message)[kRequestStateSize]);
    bool BuildStateMessage(uint8_t (&message)[kStateSize]);
    bool BuildFullStateMessage(uint8_t (&message)[kFullStateSize]);
    bool BuildParticipantsMessage(const KyInformEndObjectiveMessageData& data, uint8_t (&message)[kParticipantsSize]);
    // Host only: message 114 with the ended objective's first four participants.
    void SendUpdateParticipants(const KyInformEndObjectiveMessageData& data);
    // With a valid id the objective of that template is created here, with
    // 0xFFFFFFFF the current one is destroyed.
    void CreateObjectiveFromHash(uint32_t templateId);
    // Game message handlers (the dispatcher has checked that the header's size arrived).
    bool OnRequestObjectiveTrackerState(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnObjectiveTrackerState(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnObjectiveTrackerFullState(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnUpdateParticipants(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    const std::vector<QueuedRecord>& GetQueuedStateRecords() const { return m_stateRecords; }
    float GetStateRequestTimer() const { return m_stateRequestTimer; }
    uint32_t GetPendingExtractionPointId() const { return m_pendingExtractionPointId; }

    // --- Checkpoint arena ---------------------------------------------------
    struct CheckpointArena
    {
        float leftWallX = 0.0f;
        float leftWallHeight = 0.0f;
        float fightTargetX = 0.0f;
        float crushTargetX = 0.0f;
        float rightGateX = 0.0f;
        float rightGateHeight = 0.0f;
    };
    // The global settings' "checkpointlevel"; null without them.
    static const KyGlobalSettingsDefs::CheckpointLevel* GetCheckpointSettings();
    // The next arena: from the right gate's target x (when asked and known),
    // else 12 units left of the camera; false without settings, level or camera.
    bool ComputeCheckpointArena(bool fromRightGate, CheckpointArena& arena);
    // The fort's position the item creator finds from the left wall x plus "disttorightwall".
    static float ComputeRightGateX(float leftWallX);
    // The terrain's y below x (wrapped into the level); 0 without terrain.
    static float GetGroundHeightAt(float x);
    // The left wall once per level, a new right gate every time.
    void SpawnCheckpointArenaWalls(const CheckpointArena& arena);
    // While an arena's objective runs (game mode 2) a booth stands just
    // inside its gate, where a carried keycard is handed back; the booth's
    // receiver takes one return and ends at the next change of game mode.
    // Nothing without a gate that answers its target x.
    void SpawnCheckpointBooth();
    void RemoveCheckpointBooth();
    static constexpr float kBoothInsideGate = 1.5f;
    bool GetRightGateTargetX(float& x) const;
    // Opens the gate (here and on the peers) and moves the left wall on.
    void OpenCheckpointArena();
    // At least one living player, and every living player at or past x.
    static bool ArePlayersPast(float lineX);
    const KyEntityHandle& GetLeftWall() const { return m_leftWall; }
    const KyEntityHandle& GetRightGate() const { return m_rightGate; }
    const KyEntityHandle& GetCheckpointBooth() const { return m_checkpointBooth; }

    // --- Queries --------------------------------------------------------
    const int32_t* GetObjectiveSlotStates() const { return m_slotStates; }
    int32_t GetObjectiveIndex() const { return m_objectiveIndex; }
    int32_t GetObjectivesSucceeded() const { return m_objectivesSucceeded; }
    int32_t GetObjectivesFailed() const { return m_objectivesFailed; }
    uint32_t GetEffectiveRequiredObjectives() const
    {
        return m_multiplayerRequiredObjectives != 0 ? m_multiplayerRequiredObjectives : m_requiredObjectives;
    }
    int32_t GetObjectivesRemaining() const
    {
        return static_cast<int32_t>(GetEffectiveRequiredObjectives()) - m_objectivesSucceeded;
    }
    float GetIntelPercentage() const;
    float GetIntelRequired() const { return m_intelRequired; }
    bool IsHoldObjectiveStart() const { return m_holdObjectiveStart > 0; }
    bool IsTriangulationDisabled() const { return m_triangulationDisabled > 0; }
    bool IsRoundCountdownTriggered() const { return m_roundCountdownTriggered != 0; }
    bool IsRoundCountdownRunning() const { return m_roundCountdownRunning != 0; }
    void ClearRoundCountdownTriggered() { m_roundCountdownTriggered = 0; }
    bool HasExtractionPoint() const { return m_extractionPointExists != 0; }
    KyEntity* GetExtractionPoint() const { return m_extractionPoint.Get(); }
    float GetPreAutoExtractTimer() const { return m_preAutoExtractTimer; }
    bool IsAutoExtractInProgress() const { return m_autoExtractInProgress != 0; }
    uint8_t GetBonusRound() const { return m_bonusRound; }
    const std::vector<KyStringFixed<64>>& GetMissionBoosts() const { return m_missionBoosts; }
    // The records of the level's objectives: the id hash of each objective
    // that succeeded, in order. Taking them leaves the list empty.
    const std::vector<uint32_t>& GetObjectiveRecords() const { return m_objectiveRecords; }
    std::vector<uint32_t> TakeObjectiveRecords() { return std::move(m_objectiveRecords); }
    float GetExtractReminderTimer() const { return m_extractReminderTimer; }
    bool IsInsertBeamPending() const { return m_insertBeamPending != 0; }
    float GetBank() const { return m_bank; }
    float GetConfirmedBank() const { return m_confirmedBank; }

private:
    void Subscribe(bool subscribe);
    void HandleLevelLoaded(KyEntityMessage& message);
    // Asks the item creator for the "insertbeam" entity and lets the players
    // enter it on a later tick.
    void RequestInsertBeam();
    void HandleLevelStart();
    // Moves the players to placements of the new section (seeded alike on every machine).
    void HandleAdvanceToLevelSection(uint32_t seed);
    // The height of the first surface below x under the level's ceiling;
    // fallback when there is none.
    static float GroundHeightBelow(float x, float fallback);
    // Posts the extract items for (x, y), dropped to the ground below x.
    static void SpawnExtractItems(float x, float y, int32_t coins, bool heart, bool hazard,
                                  const std::vector<KyStringFixed<64>>& missionBoosts);
    void HandleEndCurrentObjective(KyEntityMessage& message);
    // A succeeded objective in the players' profiles (its id and performance
    // score) and in the reports of each player that took part.
    void RecordObjectiveSuccess(const KyInformEndObjectiveMessageData& data);
    void HandleSpawnEntityDeferred(KyEntityMessage& message);
    void HandleGameModeChanged(uint32_t mode);
    void HandleEnemyDeath(KyEntityMessage& message);
    void ApplyLevelModifier(const KyLevelModifier& modifier, bool applied);
    int32_t PostTick(float dt);
    void UpdateTimeout();
    void UpdateExtractReminder(float dt);
    // The autoextract sequence; the timeout runs only its first step.
    void RunAutoExtractSequence(bool spawnUserValue, bool firstStepOnly);
    // Host or offline take the seconds, a client waits for the host (-1).
    void StartPreAutoExtract(float seconds, const char* reason);
    StateBase* GetTopState() const;
    // Registers (or removes) the four game message handlers with the session's dispatcher.
    void RegisterNetHandlers(bool add);
    // Host only: message 112 with the current state's record.
    void SendStateRecord();
    // Client: message 111 to the host.
    void SendStateRequest();
    void AppendQueuedRecord(const QueuedRecord& record);
    void UpdateBonusLevelUI();
    // A checkpoint level's game mode change while idle: build the arena (or open it, mode 3).
    void HandleCheckpointGameModeChanged(uint32_t mode);
    // "GetCheckpointWallLeftTargetX" / "GetCheckpointWallRightTargetX".
    int32_t AnswerArenaMessage(KyEntityMessage& message, bool left);
    // Step 8 of the tick: a client's bank that ran ahead of the host's is pulled back.
    void UpdateBankCorrection(float dt);

    std::unique_ptr<KyStateStack> m_states;
    int32_t m_slotStates[kSlotCount] = {};
    KySmartPointer<KyEntity> m_extractionPoint;
    float m_extractReminderTimer = 0.0f;
    uint8_t m_extractReminderAutoExtract = 0;
    uint8_t m_extractReminderShown = 0;
    int32_t m_objectiveIndex = -1;
    int32_t m_objectivesSucceeded = 0;
    int32_t m_objectivesFailed = 0;
    uint32_t m_objectiveRetries = 0;
    uint32_t m_requiredObjectives = 0;
    uint32_t m_multiplayerRequiredObjectives = 0;
    int32_t m_hudObjectiveIcons = 0;
    float m_extractDistanceMin = 0.0f;
    float m_extractDistanceMax = 0.0f;
    float m_intelAcquired = 0.0f;
    float m_intelRequired = 0.0f;
    float m_multiplayerIntelRequiredPercentage = 0.0f;
    float m_performancePointMultiplier = 1.0f;
    uint8_t m_extractionPointExists = 0;
    uint8_t m_levelStarted = 0;
    uint8_t m_roundCountdownTriggered = 0;
    uint8_t m_roundCountdownRunning = 0;
    float m_preAutoExtractStart = 0.0f;
    float m_preAutoExtractTimer = 0.0f;
    uint8_t m_autoExtractInProgress = 0;
    int32_t m_insertBeamDisabled = 0;
    int32_t m_extractBeamDisabled = 0;
    int32_t m_endlessObjectivesDisabled = 0;
    int32_t m_triangulationDisabled = 0;
    int32_t m_holdObjectiveStart = 0;
    int32_t m_tutorialHud = 0;
    int32_t m_heartModifiers = 0;
    int32_t m_mothershipCoins = 0;
    int32_t m_hazards = 0;
    uint8_t m_bonusRound = 1;
    uint8_t m_enemyDeathSubscribed = 0;
    // Seconds since "LevelStart", for the trade-show timeout.
    float m_levelPlayTime = 0.0f;
    std::vector<KyStringFixed<64>> m_missionBoosts;
    std::vector<uint32_t> m_objectiveRecords;
    KyGameSessionManagerBase* m_sessions = nullptr;
    bool m_netHandlersAdded = false;
    std::vector<QueuedRecord> m_stateRecords;
    float m_stateRequestTimer = -1.0f;
    uint8_t m_stateRequestPending = 0;
    uint8_t m_insertBeamPending = 0;
    uint32_t m_pendingExtractionPointId = 0;
    float m_confirmedBank = 0.0f;
    float m_bank = 0.0f;
    float m_bankMaximum = 0.0f;
    float m_unconfirmedBankTime = 0.0f;
    KyEntityHandle m_leftWall;
    KyEntityHandle m_rightGate;
    // The booth of the arena whose objective runs; the host makes it and the
    // other machines get its replicated copy.
    KyEntityHandle m_checkpointBooth;
    // Where a flow state writes its own snapshot data (made on first use).
    std::vector<uint8_t> m_stateDataScratch;
    uint8_t m_arenaWallSpawnDataValid = 0;
    float m_arenaWallSpawnData[2] = {0.0f, 0.0f};
};
