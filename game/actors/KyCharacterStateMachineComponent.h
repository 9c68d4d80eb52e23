#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyComponentCollision.h"
#include "game/data/KyWeaponRecords.h"

class KyCollisionVolume;
class KyCriticalSection;
class KyTriggerCollisionVolume;
class KyStateStack;
class KyMovementStatsComponent;
class KyGraphicComponent;
class KyMovieClipObject;
class KyParticleEffect;
struct KyGameplayCameraSettings;
namespace KyControlCharacterMessage
{
struct tControlData;
struct tPushByScreenEdgeInfo;
}
namespace KyDuvevRideMessage
{
struct tRemoteRideDenyStationaryInfo;
}

// The down shot's recoil is the record of a gun's kickback.
using KyGunKickbackData = KyKickbackData;

// How the head turns toward the aim.
struct KyHeadLookSettings
{
    float upAngle = 0.0f;
    float downAngle = 0.0f;
    float time = 0.0f;
    float turnRate = 0.0f;  // degrees per second; 0 keeps the head still
    std::vector<KyStringFixed<64>> headNames;
};

// The vampire leap and bite.
struct KyVampireLeapSettings
{
    float launchSpeedHoriz = 0.0f;
    float launchSpeedVert = 0.0f;
    float launchSpeedGroundVert = 0.0f;
    float launchEnemyHorizMagnitude = 0.0f;
    float launchEnemyVertMagnitude = 0.0f;
    float biteVert = 0.0f;
    float biteHorzMult = 0.0f;
    float biteArmorHorz = 0.0f;  // a fraction of biteHorzMult once read
    float juiceLifeformDamage = 1.0f;
    float strawLifeformDamage = 1.0f;
};

// The tuning of a character's states, read from the "charstatemachine" element.
struct KyCharacterTuning
{
    KyCharacterTuning();

    float crouchJumpSpeed = 12.0f;
    float diveImmunity = 0.0f;
    uint32_t rollImmuneFrames = 0;
    float rollCooldown = 1.0f;
    uint32_t rollExitFrame = 0;
    float rollReduceHarmStatusEffect = 0.0f;
    uint32_t rollNumStickyStatusToClear = 0;
    uint32_t jumpNumStickyStatusToClear = 0;
    uint32_t flyNumStickyStatusToClear = 0;
    float diveCooldown = 0.0f;
    float flipCooldown = 0.0f;
    float flipAlienCooldown = 0.0f;
    float digActivate = 0.25f;
    float digMaxTime = 2.0f;
    float digCooldown = 0.0f;
    float digTimeDecay = 0.0f;
    float digTimeRegen = 100.0f;
    KyStringFixed<64> digInParticle;
    KyStringFixed<64> digStepParticle;
    KyStringFixed<64> digBurstParticle;
    KyStringFixed<64> torpedoParticle;
    KyStringFixed<64> extractBeamParticle;
    bool glowActive = false;
    int32_t glowZOrder = 0;
    float smokeTrailGroundDecay = 0.0f;
    float tumbleMinVertSpeed = 0.0f;
    float tumbleDamageMin = 1.0f;
    float tumbleDamageMax = 1.0f;
    float tumbleJumpExit = 8.0f;
    float tumbleAutoExit = 12.0f;
    float checkRideRadius = 0.25f;
    float checkDismountRadius = 0.25f;
    float rideJumpDisableTime = 0.0f;
    float rideDropDisableTime = 0.5f;
    float respawnInvincible = -1.0f;
    float forcePushInvincible = -1.0f;
    float exitRideIntoTumbleInvincible = -1.0f;
    float screenEdgeInvincible = -1.0f;
    float screenEdgeCooldown = 0.0f;
    float tradeShowDropSpeedMultiplier = 1.0f;
    float mountSpeedMultiplier = 1.0f;
    int32_t maxJumpCount = 2;
    float revengeCooldown = 0.0f;
    // "accel": idle, run, roll, jump, fall, flinch, downshoot, explodepush.
    enum eAccel : int32_t
    {
        kAccelIdle,
        kAccelRun,
        kAccelRoll,
        kAccelJump,
        kAccelFall,
        kAccelFlinch,
        kAccelDownShoot,
        kAccelExplodePush,
        kAccelCount
    };
    float accel[kAccelCount] = {1, 1, 1, 1, 1, 1, 1, 1};
    KyImpactTint impactTint;
    float pushTrailMagnitudeHorz = 1048576.0f;
    float pushTrailMagnitudeVert = 1048576.0f;
    float landingCheckSpeed = 1.0f;
    KyStringFixed<64> deathSound;
    KyHeadLookSettings headLook;
    float runAnimSpeedScale = 1.0f;
    KyStringFixed<64> heaveAlienSound;
    KyStringFixed<64> heaveEnemySound;
    float stationaryTime = 0.75f;
    float stationarySpeed = 0.125f;
    float stationaryDist = 0.125f;
    float sprintStartDelay = 0.0f;
    float sprintGain = 0.0f;
    float sprintBuildRate = 0.0f;
    float sprintDecayRate = 0.0f;
    bool sprintApplyFinalSpeed = false;
    KyVampireLeapSettings vampireLeap;
    bool disableRide = false;
    KyImpactDirectionSettings pushDecayExplodePush;
    KyImpactDirectionSettings pushDecayDownShoot;
    KyImpactDirectionSettings pushDecayTumble;
    float flipSpeedMultDecay = 0.0f;
    float terrainAlignAngle = 0.0f;
    float terrainAlignSpeed = 0.0f;
    float terrainAlignMinSpeed = 0.0f;
    KyGunKickbackData downShootKickback;
    float gunRecoilSkew = 0.0f;
    float gunRecoilSpeed = 0.0f;
    float flipNormalMagnitude = 12.0f;
    float flipUpMagnitude = 12.0f;
    float flipDownMagnitude = 12.0f;
    float flipNormalAngle = 45.0f;
    float flipUpAngle = 60.0f;
    float flipDownAngle = -45.0f;
    uint32_t flipLaunchFrames = 0;
    int32_t flipGravityAdjust = 0;

    // Reads the children of a "charstatemachine" element; values that fail to
    // read keep what they had.
    void Read(const tinyxml2::XMLElement* element);
};

// The character's state machine: the named states on a state stack, their
// tuning and the runtime values the states share. The message table turns
// control, request and notification messages into state changes and calls of
// the top state's hooks.
class KyCharacterStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "charstatemachine";
    static constexpr int32_t kStateNameCount = 43;
    static constexpr float kNoJumpOverride = -3.4028235e38f;

    // The state classes (KyCharacterStates.h).
    class StateBase;
    class StateIdle;
    class StateLand;
    class StateRun;
    class StateRoll;
    class StateJump;
    class StateFall;
    class StateHeavyTractorBeamInfluence;
    class StateDropDown;
    class StateDive;
    class StateDigRoll;
    class StateDigBurst;
    class StateTorpedo;
    class StateDownShoot;
    class StateMeleeAttack;
    class StateDragFall;
    class StateRide;
    class StateFlipDuvev;
    class StateFlipEnemy;
    class StateGetFlipped;
    class StateExplodePush;
    class StateShieldBounce;
    class StateTumble;
    class StateKnockaway;
    class StateHeavyImpact;
    class StateFlinch;
    class StateFrozen;
    class StateDeath;
    class StateLaunchPodPlanning;
    class StateRebirthLaunchPod;
    class StateSetupIdle;
    class StateSetupDead;
    class StateExtract;
    class StateAssemble;
    class StateSkyRangerFly;
    class StateVampireLeapKill;
    class StateVampireBite;
    class StateShowOffPose;
    class StateRideShowOff;
    class StateExitMothershipPort;
    class StatePostFailSpawn;
    class StateWaitEndLevel;
    class StateInteractWithMenu;

    explicit KyCharacterStateMachineComponent(int32_t priority = 0);
    ~KyCharacterStateMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    // The ids of the message table.
    KyHandledMessageIds HandledMessages() const override;
    void RemoveEntity() override;
    void PostInitialize() override;
    // Keeps a spare list with the room of a character's palettes on the
    // thread, so that its death dresses its corpse from it without
    // allocating (the lists of items come from the items' own spares).
    void ReserveCorpseLists();

    // The registered state names, "idle" first; the position is the table index.
    static const char* const* GetStateNames();
    // The message table (shared by every instance, built on the first construction).
    static int32_t GetHandlerCount();
    static int32_t GetHandlerTableBuilds();

    const KyCharacterTuning& GetTuning() const { return m_tuning; }
    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    StateBase* FindState(const char* name) const;
    StateBase* GetTopState() const;

    // --- operations the states and handlers share --------------------------
    void ChangeState(const char* name);
    bool IsStateActiveOrPending(const char* name) const;
    bool HasPendingStateChanges() const;
    void AddDiveInvulnerability(bool refreshHitBox);
    void AddForcePushInvulnerability();
    void AddInvulnerability(float seconds, bool refreshHitBox);
    void ClearInvulnerability();
    void StartScreenEdgeInvulnerability();
    void StartRemoteRideGuard();
    // Peers place the character at its next position without smoothing (the
    // network position's synch index is raised and sent).
    void SnapNetworkPosition();
    // The drop-in vertical smoothing of the network position: while on, the
    // vertical speed travels with the position and the copies blend toward it
    // (the insert beam's drop switches it on, leaving "fall" off).
    void SetDropInVerticalSmoothing(bool on);
    // Rides another machine asked for and this one answered (a denied ride
    // onto this character, or a copy's ride onto a mount of this machine):
    // four slots of (other entity, ride request id); KyCharacterStates_ride.cpp.
    struct RideRequestSlot
    {
        KyEntityHandle other;
        uint32_t id = 0;
    };
    static constexpr int32_t kRideRequestSlots = 4;
    bool HasRideRequest(const KyEntityHandle& other, uint32_t id) const;
    // Updates the other's slot, else takes the first free one; false when all are taken.
    bool StoreRideRequest(const KyEntityHandle& other, uint32_t id);
    void FreeRideRequest(const KyEntityHandle& other);
    const RideRequestSlot& GetRideRequest(int32_t slot) const { return m_rideRequests[slot]; }
    // "DuvevRide.RemoteRideDenyStationary" and "InformRemoteEntityIsRiding".
    int32_t HandleRemoteRideDeny(const KyDuvevRideMessage::tRemoteRideDenyStationaryInfo& info);
    void HandleRemoteRiding(const KyEntityHandle& mount, uint32_t id);
    void ClearRemoteRideGuard();
    bool IsRemoteRideGuarded() const;
    // "flipalien" or "getflipped" is the top state or pending.
    bool IsBeingFlipped() const;
    void RequestDropCarriedObjects();
    // Drops a carried object ("RequestDropMe"): the backpack cleared, the
    // entry removed, "InformDrop" (the flag) sent to it and its display
    // detached; false when it was not carried.
    bool DropCarriedObject(const KyEntityHandle& object, bool flag);
    // The first carried object that handles the question, or an empty handle.
    KyEntityHandle FindCarriedObjectOfKind(const char* question);
    // Drops and destroys the first carried object of the kind; the answer is the drop's.
    int32_t DropCarriedObjectOfKind(const char* question);
    bool TakeDropCarriedObjectsRequest();
    void SetMoveAccel(float factor) { m_moveAccel = factor; }
    float GetMoveAccel() const { return m_moveAccel; }
    void SetMoveVelocity(float target);
    void SetVerticalVelocity(float speed);
    float GetMoveVelocityX() const;
    bool GetGroundNormal(Math::KyVector2& out) const;
    void SetPushBlockFlags(uint32_t bits, bool set);
    void StartPushBlockTimer();
    void ClearPushBlockTimer();
    float GetPushBlockTimer() const { return m_pushBlockTimer; }
    void DisableRideFor(float seconds);
    bool IsRideDisabled() const;
    void SetHeadLookMode(int32_t mode) { m_headLookMode = mode; }
    int32_t GetHeadLookMode() const { return m_headLookMode; }
    float GetHeadLookAngle() const { return m_headLookAngle; }
    void SetHeadLookAngle(float degrees) { m_headLookAngle = degrees; }
    void ResetSprint();
    void StopSprint();
    void StartSprint() { m_sprintState = 1; }
    void HoldSprint() { m_sprintState = 2; }
    void UpdateSprintFromMove();
    void SetSprintFromMove();
    int32_t GetSprintState() const { return m_sprintState; }
    float GetSprintProgress() const { return m_sprintProgress; }
    float GetSprintBonus() const { return m_sprintProgress * m_tuning.sprintGain; }
    bool UsesFinalSpeedSprint() const { return m_tuning.sprintApplyFinalSpeed; }
    float GetRunAnimSpeed() const;
    float GetRunSpeed() const;
    float GetDiveSpeed() const;
    float GetTorpedoSpeed() const;
    float GetJumpOverride() const;
    bool GetDownShootKickback(KyGunKickbackData& out);
    float GetKickbackDecay();
    float GetKickbackVerticalVelocity();
    bool GetDownShootPressurePercent(float& out);
    void SendChangeGravityPercent(int32_t slot, float percent);
    void RequestImpactTint(const KyImpactTint& tint);
    void FaceSide(int32_t side, KyEntity* entity);
    bool RequestTumble(const Math::KyVector2& direction, float scale, bool reset);
    void SendRemoteTumble(const Math::KyVector2& direction, float scale, bool flag);
    bool QueryOwnerIsAlive();
    bool IsOwnerOnGround() const;
    bool IsOwnerLocal() const;
    bool IsLaunchPodModeActive();
    // Clears the dodged list, switches the "bullet_dodger" volume and, on a
    // trigger volume, hooks or unhooks DodgeContactCallback.
    void SetBulletDodgerActive(bool active);
    // A shot began to touch the bullet dodger: the first contact of each
    // entity is reported ("PlayerStatsBulletDodged" with the shot's entity
    // index) and, unless the shot answers "Projectile.SkipDodgeRegen" with 1,
    // the owner is sent "RequestBulletDodgeRegen".
    void DodgeContactCallback(KyTriggerCollisionVolume* own, KyCollisionVolume* other);
    const std::vector<KyEntityHandle>& GetBulletDodgerHits() const { return m_bulletDodgerHits; }
    void SetStateInvulnerable(bool invulnerable);
    void PlayRumble(const char* name);
    // Death and revival (KyCharacterStates_death.cpp).
    void SetInNoReviveState(bool noRevive);
    // Dead with no revival left: the player is out of the level.
    bool IsInNoReviveState() const { return m_inDeathNoReviveState; }
    // The glow's fade zooms from the level's gameplay camera settings; levels
    // of types 4 and 5 have no glow (KyCharacterStateMachineComponent_postphysics.cpp).
    void SetUpGlowForLevel();
    void TakeGameplayCameraSettings(const KyGameplayCameraSettings& settings);
    void SetGlowSuppressed(bool suppressed) { m_glowSuppressed = suppressed; }
    bool IsGlowSuppressed() const { return m_glowSuppressed; }
    void PlayDeathSound();
    void RequestEnablePlayerControl(bool enable);
    // A strong push on a player starts the off-screen trail (KyCharacterStates_hitreaction.cpp).
    void StartPushTrail(const Math::KyVector2& push);
    // Whether a target-window tractor beam holds the owner (its subscribers answer true).
    bool IsHeldByTargetWindowBeam() const;
    // Drag falls (KyCharacterStates_air.cpp). A dragger's drag shape is an
    // edge: the owner is a contender while it stands within the edge's span on
    // the side its normal points to (above ground that lies below the edge),
    // and inside once it is found on the other side.
    bool IsInsideDragFallShape(const KyEntityHandle& dragger) const;
    void UpdateDragFallContact(const KyEntityHandle& dragger);
    bool IsDragFallContact(const KyEntityHandle& dragger) const;
    // Into the ignored draggers unless listed there or no contact is held.
    void AddIgnoredDragger(const KyEntityHandle& dragger);

    // --- owner parts (null when missing) ------------------------------------
    KyComponentCollision* GetCollision() const;
    KyMovementStatsComponent* GetMovementStats() const;
    KyGraphicComponent* GetGraphic() const;
    KyMovieClipObject* GetClip() const;
    // Animations on the character's own clip (one without a "guy" child): a
    // label plays from its frame to the frame before the clip's next label and
    // holds there; a one-frame label is a held pose. StartPose records and
    // starts the label's run after the graphic went to it; KeepPoseInSpan puts
    // a clip that played past the run back on its last frame; SettlePose also
    // stops it once it reached that frame and answers whether it has.
    void StartPose(const char* label);
    void KeepPoseInSpan();
    bool SettlePose();
    // Whether the clip plays (or holds) the run of that label now.
    bool IsInPose(const char* label) const;
    bool HasPose() const { return m_poseFirst != 0; }

    // --- shared runtime values ------------------------------------------------
    float GetDt() const { return m_dt; }
    bool IsPlayer() const { return m_isPlayer; }
    float m_rollCooldown = 0.0f;
    float m_diveCooldown = 0.0f;
    float m_flipCooldown = 0.0f;
    float m_downShotCooldown = 0.0f;
    float m_revengeTimer = 0.0f;
    float m_screenEdgeCooldown = 0.0f;
    float m_rideDisabledTime = 0.0f;
    float m_digCooldown = 0.0f;
    float m_digTimeBudget = 0.0f;
    float m_bulletDodgerTime = 0.0f;
    std::vector<KyEntityHandle> m_bulletDodgerHits;
    int32_t m_jumpsUsed = 0;
    int32_t m_extraJumps = 0;
    int32_t m_powerDives = 0;
    float m_rollingAttackDamage = 0.0f;
    float m_revengeDamage = 0.0f;
    float m_coinChanceDelta = 0.0f;
    float m_jumpOverride = kNoJumpOverride;
    bool m_moveControlActive = false;
    bool m_downShotAllowed = false;
    bool m_diveAvailable = false;
    bool m_shootDirectionOverride = false;
    bool m_headClipsFrozen = false;
    bool m_controlDisabled = false;
    bool m_underground = false;
    bool m_digTrailWanted = false;
    bool m_stateInvulnerable = false;
    bool m_relicInvulnerable = false;
    bool m_headLookDisabled = false;
    bool m_landingFlag = false;
    bool m_fallOnlyToTerrain = false;
    bool m_reviving = false;
    bool m_inDeathNoReviveState = false;
    bool m_glowSuppressed = false;
    bool m_levelWithoutGlow = false;  // level types 4 and 5
    bool m_showScoreMultiplier = true;  // "QueryShowScoreMultiplier" at start, players only
    std::atomic<uint8_t> m_assembleRequest{0};
    std::atomic<uint8_t> m_insertBeamRequest{0};
    bool m_extractionBeam = false;
    bool m_tradeShowDrop = false;
    bool m_insertBeamLandingWait = false;  // dropped in by the beam, not landed yet
    bool m_allowRemoteInterpolationFacing = true;
    bool m_footstepRequest = false;
    bool m_gunArmActive = false;
    bool m_gunArmDown = false;
    int32_t m_gunArmSkewCounter = 0;
    float m_gunAimAngle = 0.0f;
    float m_flipSpeedFactor = 1.0f;
    // The run of frames of the pose last started (0 when none).
    uint16_t m_poseFirst = 0;
    uint16_t m_poseLast = 0;
    float m_kickbackVerticalSpeed = 8.0f;
    uint8_t m_deathFlags = 0;
    bool m_pickupPermitted = true;
    uint32_t m_rideCounter = 0;
    RideRequestSlot m_rideRequests[kRideRequestSlots];
    Math::KyVector2 m_pendingJumpPush;
    bool m_pendingJumpPushSet = false;
    Math::KyVector2 m_lastHurtPush;
    float m_savedBodyAngle = 0.0f;
    float m_graphicTilt = 0.0f;
    float m_timeSlow = 0.0f;
    float m_smoothedSpeed = 0.0f;
    Math::KyVector2 m_lastStationaryPosition;
    float m_glowFadeStartZoom = 0.0f;
    float m_glowFadeEndZoom = 1.0f;
    float m_screenEdgePushFactor = 0.0f;
    std::vector<std::pair<KyEntityHandle, bool>> m_carriedObjects;
    std::vector<KyEntityHandle> m_dragFallContacts;
    std::vector<KyEntityHandle> m_ignoredDraggers;
    // Lower-gravity effect: 0 none, 1 armed, 2 running.
    int32_t m_lowerGravityState = 0;
    bool m_lowerGravityEndOnGround = true;
    float m_lowerGravityValue = 0.0f;
    float m_lowerGravityTimeLeft = 0.0f;
    float m_lowerGravityFade = 0.0f;
    float m_lowerGravityFull = 0.0f;
    void EndLowerGravity();

    // The top state's hooks behind the control messages (benchmarks and tests
    // drive them directly as well).
    void HandleControlMove(const KyControlCharacterMessage::tControlData& move);
    void HandleControlJump(bool dropDown);
    // "PushByXScreenEdge" and "PushByYScreenEdge": the view's edge or a push
    // wall pushes the character back inside.
    void HandlePushByXScreenEdge(const KyControlCharacterMessage::tPushByScreenEdgeInfo& info);
    void HandlePushByYScreenEdge(const KyControlCharacterMessage::tPushByScreenEdgeInfo& info);
    // "PostTick": the work that follows the physics step (KyCharacterStateMachineComponent_postphysics.cpp).
    void HandlePostTick(float dt, bool paused);
    // The post-physics visuals' values (KyCharacterStateMachineComponent_local.h).
    struct Visuals;
    Visuals& GetVisuals() { return *m_visuals; }
    // Tick's extraction tint step.
    void UpdateExtractionTint(float dt);
    // The glow's alpha this update; 0 or less hides it.
    float GetGlowAlpha() const;
    void UpdateGlow();
    void UpdateBackpack(float dt);
    // The backpack shown; a trail name spawns its trail, a slow value slows
    // the character while it is carried (the previous one is lifted).
    void SetBackpack(const char* name, const char* trail = nullptr, int32_t slow = 0);
    void SpawnBackpackTrail();
    void UpdateBackpackTrail();
    void AddDigTrail();
    // Serves the insert beam's drop-in after physics: the raised request puts
    // a living player above the level and lets it fall in; the landing wait
    // ends on the ground, on a mount or at death. True in the update that
    // dropped the player in.
    bool ProcessInsertBeamRequest();
    // The off-screen trail of a player pushed out of view ("InformPlayerCompassVisible").
    void UpdateCompassTimer(float dt);
    // Holds a smoke trail effect for its time (the previous one is removed).
    void SetSmokeTrail(KyParticleEffect* effect, float seconds);
    void UpdateSmokeTrail(float dt);
    void RemoveVisuals();

private:
    struct Handlers;
    friend struct Handlers;

    void BuildStates();
    void UpdateHeadLook(float dt);
    void UpdateSprint(float dt);
    // Applies or removes the lower-gravity stat modifier with the value.
    void ApplyLowerGravityModifier(float value, bool apply);

    KyCharacterTuning m_tuning;
    std::unique_ptr<KyStateStack> m_states;
    std::unique_ptr<KyCriticalSection> m_lock;
    std::unique_ptr<Visuals> m_visuals;
    bool m_isPlayer = false;
    float m_dt = 1.0f / 60.0f;
    float m_moveAccel = 1.0f;
    float m_pushBlockTimer = 0.0f;
    float m_remoteRideGuard = 0.0f;
    bool m_dropCarriedRequest = false;
    int32_t m_headLookMode = 0;
    float m_headLookAngle = 0.0f;
    int32_t m_sprintState = 0;
    float m_sprintDelay = 0.0f;
    float m_sprintProgress = 0.0f;
};
