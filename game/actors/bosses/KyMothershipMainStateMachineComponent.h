#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyBossPlatformFormations.h"
#include "game/actors/bosses/KyMothershipBeamData.h"

// The mothership's body ("bossmothershipmainstatemachine"). Its AI
// (KyBossMothershipMainAiComponent, on the same entity) decides phases and
// attacks and speaks to it only through messages to their entity; the body
// carries the orders out. It runs the eleven states of the boss on a stack,
// keeps the one attack state it is asked to enter next, spawns its
// appendages (two grab arms, the M-beam arm, two probe launchers) on the host
// and starts their attacks, spawns the tractor beams, the platform
// formations, the arena walls and the slam's safety lid, drifts along x after
// its target, and, once told to despawn, takes everything it spawned with it.
class KyBossMothershipMainStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "bossmothershipmainstatemachine";
    static constexpr const char* kHugeTractorBeamTemplate = "mothershipboss_tractorbeamhuge";
    static constexpr int32_t kStateCount = 11;
    static constexpr const char* kStateNames[kStateCount] = {
        "spawn",       "arrival",     "idle",         "shudderbody", "death",     "orbitalslamangrymodeintro",
        "orbitalslam", "extractsmack", "fiststogether", "throwhands",  "ingamesequencedeath"};
    static constexpr int32_t kAppendageSlots = 5;
    enum eAppendageType : int32_t
    {
        kGrabArmLeft = 0,
        kGrabArmRight = 1,
        kMBeamArm = 2,
        kProbeLauncherLeft = 3,
        kProbeLauncherRight = 4,
    };
    enum eRequestType : int32_t
    {
        kRequestNone = 0,
        kRequestIdle = 1,
        kRequestOrbitalSlam = 2,
        kRequestExtractSmack = 3,
        kRequestFistsTogether = 4,
        kRequestThrowHands = 5,
    };

    // The attack state the boss is asked to enter when it next leaves "idle".
    struct tStateRequest
    {
        int32_t type = kRequestNone;
        float data[8] = {};
        void Clear();
        void SetAsOrbitalSlam();
        void SetAsExtractAndSmack();
    };
    struct tAppendageSlot
    {
        KyStringFixed<64> enemyCategory;
        KyEntityHandle entity;
        uint8_t faceDirection = 0;  // 0 none, 1 left, 2 right
        std::vector<KyHash> attacks;
        int32_t type = -1;
        KyHash currentAttack;
        bool defeated = false;
        bool destroyOnAngry = false;
    };
    struct tCloneAllowance
    {
        int16_t numPlayers = 0;
        int16_t numClones = 0;
    };
    struct tDesperationPhase
    {
        float maxHealthFraction = 0.0f;
        float idleDistFromGround = 0.0f;
        uint32_t numberOfBeams = 0;
        std::vector<KyHash> platformFormationIds;
    };
    // The final phase's fists and its huge tractor beam ("fistfight").
    struct tFistFightConfig
    {
        WhiteBeamData white;
        YellowBeamData yellow;
        RedBeamData red;
        KyRandomRange redTargetRangePercentage{0.0f, 0.0f};
        float purpleTargetRangePercentage = 50.0f;
        KyBossAttackWeights standardAttacks;
        KyBossAttackWeights desperationAttacks;
        KyRandomRange throwHandsTimeOffset{0.0f, 0.0f};
        KyRandomRange throwHandsYHighOffset{0.0f, 0.0f};
        KyRandomRange throwHandsYLowOffset{0.0f, 0.0f};
        float fistSpawnDist = 0.0f;
        float fistsTogetherYOffset = 0.0f;
    };
    struct tTractorBeam
    {
        float offset = 0.0f;
        KyEntityHandle entity;
        bool allowDestinationUpdates = false;
    };
    // The hull's guns: a step fires one gun or a group of guns at once; a
    // sequence steps every fireRate seconds; each fight phase has its list.
    struct tTurretStep
    {
        KyStringFixed<64> gunId;
        std::vector<KyStringFixed<64>> group;
    };
    struct tTurretSequence
    {
        float fireRate = 0.0f;
        std::vector<tTurretStep> steps;
    };
    struct tTurretConfig
    {
        float breakBetweenSequences = 0.0f;
        std::vector<tTurretSequence> phase1;
        std::vector<tTurretSequence> phase2;
        std::vector<tTurretSequence> phase3;
    };
    static constexpr uint8_t kNoTurretSequence = 255;
    // The slam's gun, fired by name (a listed gun of its armory, as are the
    // turret sequences' guns).
    static constexpr const char* kSlamGun = "mothership_boss_orbital_slam";
    // An expression of the pilot's face screen: the "face" labels it may
    // show (one at random), how long it holds, and whether it waits for the
    // expression that holds now.
    struct tExpressionEvent
    {
        KyHash id;
        float time = 0.0f;
        bool queueEvent = false;
        std::vector<KyStringFixed<64>> anims;
    };
    // The grandma head's looks: under the dome, in the red bubble, gone.
    static constexpr uint8_t kDomeIntact = 0;
    static constexpr uint8_t kDomeBubble = 1;
    static constexpr uint8_t kDomeNothing = 2;
    // The expression clip steps at 30 frames a second.
    static constexpr float kExpressionFrameTime = 1.0f / 30.0f;
    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        std::vector<tExpressionEvent> expressionEvents;
        tTurretConfig turrets;
        float accel = 1.0f;
        float decel = 1.0f;
        float maxSpeed = 1.0f;
        float targetDistThresholdForMovement = 5.0f;
        bool isCamTarget = false;
        float idleDistFromGround = 15.0f;
        float wallDistanceFromCenter = 10.0f;
        float invisWallDistanceFromCenter = 10.0f;
        KyStringFixed<64> leftWallEntity;
        KyStringFixed<64> rightWallEntity;
        KyStringFixed<64> leftInvisWallEntity{"mothershipboss_leftwall_invis"};
        KyStringFixed<64> rightInvisWallEntity{"mothershipboss_rightwall_invis"};
        // The orbital slam: its five floats (the slam states read them) and
        // the platform formations the slam raises.
        float moveDownSpeed = 13.0f;
        float slamOffsetFromGround = -1.0f;
        float touchingGroundTime = 0.25f;
        float returnSpeed = 13.0f;
        float spawnPlatformDelay = 0.0f;
        std::vector<KyPlatformFormationDef> formations;
        // Extract and smack: the tractor beams' phases.
        WhiteBeamData white;
        YellowBeamData yellow;
        RedBeamData red;
        KyRandomRange redTargetRangePercentage{0.0f, 0.0f};
        KyRandomRange beamSpacing{0.0f, 0.0f};
        float fistSpawnMinDistFromPlayer = 0.0f;
        std::vector<tCloneAllowance> cloneAllowances;
        tFistFightConfig fistFight;
    };

    class StateBase;

    KyBossMothershipMainStateMachineComponent();
    ~KyBossMothershipMainStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    void CopySettings(const KyBossMothershipMainStateMachineComponent& from) { m_settings = from.m_settings; }
    const Settings& GetSettings() const { return m_settings; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // --- what the states and the tests read ----------------------------------------------
    tStateRequest& StateRequest() { return m_stateRequest; }
    const tAppendageSlot& GetSlot(int32_t type) const { return m_appendages[type]; }
    tAppendageSlot* GetAppendageSlotByType(int32_t type);
    const std::vector<tTractorBeam>& GetTractorBeams() const { return m_tractorBeams; }
    const std::vector<tDesperationPhase>& GetDesperationPhases() const { return m_desperationPhases; }
    int32_t GetDesperationPhaseIndex() const { return m_desperationPhaseIndex; }
    float GetHorizontalVelocity() const { return m_horizontalVelocity; }
    bool IsDespawnRequested() const { return m_despawnRequested; }
    bool IsDespawnDone() const { return m_despawnDone; }
    float GetFistHeightPercent() const { return m_fistHeightPercent; }
    bool AreTurretsEnabled() const { return m_turretsEnabled; }

    // --- the states' services --------------------------------------------------------------
    void SetBodyHitVolumes(bool enabled, bool deflect);
    void ActivateFixtureForVolume(const char* name, bool enable);
    void EnableShieldCollisionShape(const char* name, bool enable);
    float GetIdleDistFromGround() const;
    bool IsInFinalPhase() const;
    void SetAsCameraTarget(bool enable, float weight);
    void SendRequestDespawnDueToDeath();
    // --- the turrets ---------------------------------------------------------------------------
    // Reads "turrets" ("breakbetweensequences", "phase1".."phase3" of
    // "sequence"s: "firerate", then "gunid" and "gungroup" steps in order).
    static void ReadTurrets(const tinyxml2::XMLElement* element, tTurretConfig& out);
    // On only while the brain answers "TurretsAllowedToFire"; turning them
    // on restarts the first sequence.
    void SetTurretsEnabled(bool enable);
    void ResetTurretSequence(bool restart);
    // phase1 until the desperation mode, phase2 until the final phase, then phase3.
    const std::vector<tTurretSequence>& GetCurrentTurretPhase() const;
    // Every PostTick: the clock of the sequence, its steps and its breaks.
    void UpdateTurrets(float dt);
    void FireTurretStep();
    bool AreTurretsInBreak() const { return m_turretsInBreak; }
    uint8_t GetTurretSequenceIndex() const { return m_turretSequenceIndex; }
    uint8_t GetTurretStepIndex() const { return m_turretStepIndex; }
    float GetTurretTimer() const { return m_turretTimer; }
    void PlayIntroSound();
    void PlayAnim(const char* label);
    // The clip stands on its last frame (the clip is stopped there); true
    // without a clip, so that a body without drawings still moves on.
    bool IsAnimAtEnd() const;
    bool IsAnimStopped() const;
    bool IsHost() const;
    bool HasLocalAuthority() const;
    void RequestBodyShudder();

    // --- appendages and attacks (the AI's questions) ---------------------------------------
    bool IsAttackAbleToExecute(KyHash attack);
    // The answer of "RequestAttack": true when started (or nothing to do).
    bool HandleRequestAttack(KyHash attack);
    void CheckForAttackExclusions(std::vector<KyHash>& exclusions);
    bool IsAppendageBusy(int32_t type) const;
    bool CanStartAgentToss() const;
    bool CanStartAppendageAttack(int32_t type) const;
    bool TriggerAppendageAttack(int32_t type, KyHash attack, float delay);
    // The clones still allowed: the "clones" allowance for the player count
    // less the living evil clones (16-bit, as the allowance).
    int16_t GetAllowedClones() const;
    bool CanStartProbeLauncherAttack() const;
    // Starts as many probe launchers (picked at random) as clones are
    // allowed, each allowed one probe while the budget lasts.
    bool RequestProbeLauncherAttack(KyHash attack);
    void SpawnAppendages();
    void DespawnSpawnedEntities();

    // --- arena hazards ----------------------------------------------------------------------
    void SpawnTractorBeams();
    // On the host: the final phase's huge beam under the boss, started with
    // the fist fight's beam settings and named to the other machines.
    void SpawnHugeTractorBeam();
    // The white, yellow and red phases' settings (the red one with the
    // current fist height) that start a beam.
    void SendBeamInitData(const KyEntityHandle& beam, WhiteBeamData white, YellowBeamData yellow, RedBeamData red) const;
    bool HasTractorBeams() const { return !m_tractorBeams.empty(); }
    void UpdateTractorBeams();
    void SpawnRandomPlatformFormation();
    void CreateArenaWalls();
    void DestroyArenaWalls();
    void SpawnSafetyLid();
    void TeleportSafetyLid(const Math::KyVector2& at);
    void SetSafetyLidFailsafeCollision(bool enable);
    // The beam offsets of SpawnTractorBeams: 0, -s, +s, -2s, +2s, ...
    static float BeamOffset(uint32_t index, float spacing);

    // --- network sync (component updates of the host, read by the other machines) ---------------
    enum eSync : uint8_t
    {
        kSyncTurrets = 0,
        kSyncAppendage = 1,
        kSyncAppendageAttack = 2,
        kSyncStateRequest = 3,
        kSyncFinalPhaseResources = 4,
        kSyncBodyShudder = 5,
        kSyncTractorBeams = 6,
        kSyncHugeTractorBeam = 7,
        kSyncArenaWalls = 8,
        kSyncSafetyLid = 9,
    };
    // A body holds at most this many bytes, so kind 6 carries at most 14 beams.
    static constexpr size_t kMaxSyncBody = 130;
    static constexpr size_t kMaxSyncedBeams = (kMaxSyncBody - 3) / 9;
    static constexpr float kInitialSyncDelay = 2.0f;
    // Writes kind 6 for the beams (at most kMaxSyncedBeams); the body's size.
    static size_t EncodeTractorBeams(const std::vector<tTractorBeam>& beams, uint8_t* out);
    // One body from the host; false when it was refused (short, unknown
    // kind, values out of range).
    bool ApplySync(const uint8_t* data, size_t size);
    void SendTurretStateOverNetwork();
    void SendAppendageOverNetwork(int32_t slot);
    void SendAppendageAttackOverNetwork(uint8_t type, KyHash attack, float delay, float groupX, float groupY,
                                        float cameraX);
    void SendStateRequestOverNetwork();
    void SendFinalPhaseResourcesOverNetwork();
    void SendTractorBeamsOverNetwork();
    void SendSafetyLidOverNetwork();
    // The serial an entity travels as (0xFFFFFFFF for none).
    static uint32_t SyncSerial(const KyEntityHandle& handle);
    // Peers: the walls, and after a beam was spawned here the beams, looked
    // up again from their serials.
    void ResolvePendingPieces();
    uint32_t GetSyncsSent() const { return m_syncsSent; }
    const KyEntityHandle& GetSafetyLid() const { return m_safetyLid; }
    const KyEntityHandle& GetLeftWall() const { return m_leftWall; }
    const KyEntityHandle& GetRightWall() const { return m_rightWall; }
    const KyEntityHandle& GetHugeTractorBeam() const { return m_hugeTractorBeam; }

    // --- the face and the sounds -------------------------------------------------------------
    // Reads "expressionevents" ("event": "id", "time", "queueevent", "anim"s).
    static void ReadExpressionEvents(const tinyxml2::XMLElement* element, std::vector<tExpressionEvent>& out);
    void TriggerExpressionEvent(KyHash id);
    // Every PostTick: the holding expression counts down (then the queued
    // events, else the phase's default); the expression clip steps.
    void UpdateFace(float dt);
    void SetFaceLabel(const char* label);
    void SetExpressionFrame(uint16_t frame);
    void SetGrandmaHeadLabel(const char* label);
    void ShowGrandmaHead();
    float GetExpressionTimer() const { return m_expressionTimer; }
    const std::vector<KyHash>& GetQueuedExpressionEvents() const { return m_queuedExpressionEvents; }
    uint16_t GetFaceFrame() const { return m_faceFrame; }
    uint16_t GetExpressionFrame() const { return m_expressionFrame; }
    uint8_t GetDomeState() const { return m_domeState; }
    // The four beam emitters on the hull: 0 "idle", 1 "extend", 2 "white",
    // 7 "retract" (any other state moves no emitter).
    static constexpr int32_t kEmitterIdle = 0;
    static constexpr int32_t kEmitterExtend = 1;
    static constexpr int32_t kEmitterWhite = 2;
    static constexpr int32_t kEmitterRetract = 7;
    void SetEmitterState(int32_t state);
    void ApplyEmitterState();
    // Every PostTick: an emitter whose "guy" finished its extend or retract
    // moves the emitters on to "white" or back to "idle".
    void UpdateEmitters();
    int32_t GetEmitterState() const { return m_emitterState; }
    // The sounds the boss's tunables name ("audio.angryintro", ...).
    void PlayAngryIntroSound();
    void PlayDownwardSlamSound();
    void StopDownwardSlamSound();
    void PlayOrbitalSlamImpactSound();
    void PlayFirstPreSlamSound();
    // The slam's landing: "OrbitalSlamMadeGroundContact" to the own entity.
    void SendOrbitalSlamMadeGroundContact();
    // One shot of the slam's gun at the boss's own position.
    void FireSlamShot();
    // The floor's y under x; false when there is no floor there.
    static bool FindFloor(float x, float& y);

    // --- the final phase's fists ------------------------------------------------------------
    // Reads "fistfight"; without "desperationattacks" under
    // "finalphaseattackweights" the desperation table copies the standard one.
    static void ReadFistFight(const tinyxml2::XMLElement* element, tFistFightConfig& out);
    // Where a final-phase fist is created: 5 spawn distances to the side of
    // the boss (left unless mirrored) and 50 units above it.
    static Math::KyVector2 FinalPhaseFistSpawnPosition(const Math::KyVector2& boss, float fistSpawnDist, bool mirrored);
    void SpawnFinalPhaseFists();
    bool IsFinalPhaseReady() const;
    bool GetFistSpawnPosition(const KyEntityHandle& fist, float y, Math::KyVector2& out) const;
    float GetGroundLerpY(float x, float y0, float fraction) const;
    // The height the fists fly at: the beam's target height when it answers,
    // else a share of the way from the boss down to the ground.
    float GetFistHeight(const KyEntityHandle& beam) const;
    bool RequestFistsTogetherAttack();
    bool RequestThrowHandsAttack();
    void SpawnExtractAndSmackFist();
    void DestroyFinalPhaseFists();
    void ResetFist(const KyEntityHandle& fist, float x, float y, float healthFraction, float launchDelay);
    void UpdateLeftFistHealth(const KyEntityHandle& fist);
    void UpdateRightFistHealth(const KyEntityHandle& fist);
    const KyEntityHandle& GetFistsTogetherLeftFist() const { return m_fistsTogetherLeftFist; }
    const KyEntityHandle& GetFistsTogetherRightFist() const { return m_fistsTogetherRightFist; }
    const KyEntityHandle& GetThrowHandsLeftFist() const { return m_throwHandsLeftFist; }
    const KyEntityHandle& GetThrowHandsRightFist() const { return m_throwHandsRightFist; }
    const KyEntityHandle& GetExtractSmackFist() const { return m_extractSmackFist; }
    float GetLeftFistHealthFraction() const { return m_leftFistHealthFraction; }
    float GetRightFistHealthFraction() const { return m_rightFistHealthFraction; }
    bool AreFinalPhaseResourcesSpawned() const { return m_finalPhaseResourcesSpawned; }

    // One step of the drift after the target along x (the boss's y stays).
    void UpdateMovement(float dt);
    void SetTargetPosition(const Math::KyVector2& at) { m_targetPosition = at; }
    void SetTrackTargetForMovement(bool on) { m_trackTargetForMovement = on; }

private:
    int32_t HandlePostTick(KyEntityMessage& message);
    int32_t HandleAppendageMessage(KyEntityMessage& message, bool& handled);
    int32_t HandleFinalPhaseMessage(KyEntityMessage& message, bool& handled);
    int32_t HandleFaceMessage(KyEntityMessage& message, bool& handled);
    // The ids HandleFinalPhaseMessage and HandleFaceMessage act on.
    static KyHandledMessageIds FinalPhaseMessages();
    static KyHandledMessageIds FaceMessages();
    void PublishSync(const uint8_t* data, size_t size);
    void ListenForRemoteSyncData();
    // The host's first sync: every appendage slot and the lid, once.
    void UpdateInitialSync(float dt);
    void PlacePendingSafetyLid();
    void PlayTunableSound(const char* tunable, KySoundPlayHandle* handle);
    KyEntityHandle SpawnFinalPhaseFist(const char* templateName, const Math::KyVector2& at, bool mirrored);
    void UpdateFistHealth(const KyEntityHandle& fist, float& fraction);
    void SubscribeToMessages(bool on);
    void ReadAppendageTunables();
    void ReadDesperationTunables();
    void PlaceOnGround();
    bool RequestAgentToss(KyHash attack);
    Math::KyVector2 GetPlayerGroupPosition() const;
    float GetCameraX() const;
    KyEntity* SpawnHazard(const char* templateName, const Math::KyVector2& at, int32_t depth);
    void ApplyDefeat(const KyEntityHandle& appendage, bool& found);
    static void Destroy(KyEntityHandle& handle);

    Settings m_settings;
    bool m_desperationModeSignalled = false;
    bool m_depthPending = false;
    bool m_trackTargetForMovement = true;
    bool m_turretsEnabled = false;
    bool m_despawnRequested = false;
    bool m_despawnDone = false;
    bool m_messagesSubscribed = false;
    float m_fistHeightPercent = 0.0f;
    KyRandomRange m_firstGrabArmDelay{0.0f, 0.0f};
    KyRandomRange m_secondGrabArmDelay{0.0f, 0.0f};
    tAppendageSlot m_appendages[kAppendageSlots];
    Math::KyVector2 m_targetPosition{0.0f, 0.0f};
    Math::KyVector2 m_targetVelocity{0.0f, 0.0f};
    KyEntityHandle m_leftProbeLauncher;
    KyEntityHandle m_rightProbeLauncher;
    KyEntityHandle m_leftWall;
    KyEntityHandle m_rightWall;
    KyEntityHandle m_hugeTractorBeam;
    KyEntityHandle m_safetyLid;
    std::vector<tTractorBeam> m_tractorBeams;
    int32_t m_pendingDepth = 0;
    int32_t m_desperationPhaseIndex = -1;
    float m_horizontalVelocity = 0.0f;
    float m_arenaWallTargetX = 0.0f;
    tStateRequest m_stateRequest;
    std::vector<tDesperationPhase> m_desperationPhases;
    KyEntityHandle m_fistsTogetherLeftFist;
    KyEntityHandle m_fistsTogetherRightFist;
    KyEntityHandle m_throwHandsLeftFist;
    KyEntityHandle m_throwHandsRightFist;
    KyEntityHandle m_extractSmackFist;
    bool m_extractSmackFistExists = false;
    bool m_finalPhaseResourcesSpawned = false;
    float m_leftFistHealthFraction = 1.0f;
    float m_rightFistHealthFraction = 1.0f;
    float m_initialSyncDelay = kInitialSyncDelay;
    uint32_t m_nextSyncFrame = 0;
    uint32_t m_syncsSent = 0;
    bool m_safetyLidFailsafe = false;
    bool m_safetyLidPlacePending = false;
    bool m_beamHandlesPending = false;
    bool m_safetyLidFailsafePending = false;
    float m_safetyLidPendingX = 0.0f;
    bool m_turretsInBreak = false;
    uint8_t m_turretSequenceIndex = kNoTurretSequence;
    uint8_t m_turretStepIndex = 0;
    float m_turretTimer = 0.0f;
    // The face.
    std::vector<KyHash> m_queuedExpressionEvents;
    float m_expressionTimer = 0.0f;
    float m_expressionFrameTime = 0.0f;
    uint16_t m_faceFrame = 1;
    uint16_t m_expressionFrame = 1;
    uint8_t m_domeState = kDomeIntact;
    int32_t m_emitterState = -1;
    KySoundPlayHandle m_downwardSlamSound;
};
