#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/data/KyDeathStateInfo.h"

class KyMovementStatsComponent;
class KyGraphicComponent;
class KyInputStream;
class KyOutputStream;
class KyParticleEffect;
struct KyStatModifier;
struct KyFbiGoreSpawnInfo;

// The body of every FBI agent ("fbistatemachine"): a state stack of named
// states (KyFbiStates.h) that turn the control messages of the agent's AI
// into movement, turns, jumps, shots and melee hits. It flashes when hurt,
// slides with the hit, and keeps its copies on the other peers in step by
// sending what its states did as component updates; the copies replay them
// into the same states.
class KyFbiStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "fbistatemachine";
    // Larger than the components' shared sizes: each agent's is kept for the next agent's.
    KY_RECYCLED_BLOCKS(KyFbiStateMachineComponent, 64)
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;

    // Roles, from the AI component the agent carries.
    enum eRole : int32_t
    {
        kRolePlain = 0,
        kRoleJetpack = 1,
        kRoleShieldGuy = 2,
        kRoleSniper = 3,
        kRoleBulldozer = 4,
    };
    // Action event bits raised by the states this tick.
    static constexpr uint8_t kActionJump = 0x1;
    static constexpr uint8_t kActionShoot = 0x2;
    static constexpr uint8_t kActionShootEnd = 0x4;
    static constexpr uint8_t kActionJetpackShoot = 0x8;
    static constexpr uint8_t kActionParachuteShoot = 0x10;
    static constexpr uint8_t kActionSniperShoot = 0x20;
    // Bits 6-7: the sniper's flee code (1 left, 2 right).
    static constexpr uint8_t kActionSniperFleeMask = 0xC0;
    // Reaction event bits (bits 6-7: flinch variant + 1).
    static constexpr uint8_t kReactionChargeTell = 0x1;
    static constexpr uint8_t kReactionShieldMelee = 0x2;
    static constexpr uint8_t kReactionRideStart = 0x4;
    static constexpr uint8_t kReactionRideValue = 0x8;
    static constexpr uint8_t kReactionFlipped = 0x10;
    static constexpr uint8_t kReactionFacePlant = 0x20;
    // Ride event bits (bits 2-3: ride change 1 or 2).
    static constexpr uint8_t kRideTumble = 0x1;
    static constexpr uint8_t kRideTumbleEnded = 0x2;
    // Ground event bits: the agent left the ground (a ground state found no
    // ground under it), reached it ("land"), or ended a hop back or a dodge
    // standing. Its copies leave and reach the ground by these alone.
    static constexpr uint8_t kGroundLeft = 0x1;
    static constexpr uint8_t kGroundReached = 0x2;
    static constexpr uint8_t kGroundStood = 0x4;
    // The ground states of the agent's record, in the order it entered them
    // within a tick (two bits each, the last three of a tick kept), and
    // whether it faces left at the tick's end: its copies idle, run and turn
    // by this record alone, so that they go through the same order.
    static constexpr uint8_t kGroundEntryIdle = 1;
    static constexpr uint8_t kGroundEntryRun = 2;
    static constexpr uint8_t kGroundEntryTurn = 3;
    static constexpr uint8_t kGroundEntriesLeft = 0x40;
    // Body flags.
    static constexpr uint8_t kBodySmokeChange = 0x01;
    static constexpr uint8_t kBodySmokeWanted = 0x02;
    static constexpr uint8_t kBodyExplodeOnDeath = 0x04;
    static constexpr uint8_t kBodyExploded = 0x08;
    static constexpr uint8_t kBodyDropGun = 0x10;
    static constexpr uint8_t kBodyHoldsGun = 0x20;
    static constexpr uint8_t kBodyParachuteDown = 0x40;
    static constexpr uint8_t kBodyParachuteSpawn = 0x80;
    // Component-update kinds (first payload byte).
    enum eNetEvent : uint8_t
    {
        kEventMove = 0,
        kEventJump = 1,
        kEventShoot = 2,
        kEventShootEnd = 3,
        kEventJetpackShoot = 4,
        kEventParachuteShoot = 5,
        kEventSniperShoot = 6,
        kEventSniperFlee1 = 7,
        kEventSniperFlee2 = 8,
        kEventJetpackTarget = 9,
        kEventChargeTell = 10,
        kEventShieldMelee = 11,
        kEventRideStart = 12,
        kEventRideValue = 13,
        kEventFlipped = 14,
        kEventFacePlant = 15,
        kEventFlinch = 16,
        kEventRideTumble = 17,
        kEventTumbleEnded = 18,
        kEventRideChange = 19,
        kEventJuggle = 20,
        kEventDeath = 21,   // the authority's body took its death (no payload)
        kEventGround = 22,  // byte: the ground event bits of the tick
        kEventGroundEntries = 23,  // byte: the ground states entered in the tick and the facing
        kEventCount
    };
    // Kind 0's byte: move code, dodge code, first flag, second flag, and the
    // hop-back code in bits 6-7 (so a hop back reaches the other peers).
    static uint8_t PackControl(const KyControlCharacterMessage::tControlData& control);
    static KyControlCharacterMessage::tControlData UnpackControl(uint8_t packed);

    // The "juggle" settings.
    struct JuggleSettings
    {
        float pushVert = 0.0f;
        float decayVert = 0.0f;
        float minRefreshVert = 0.0f;
        float time = 0.0f;
        float reactivate = 0.0f;
        float moveDecay = 0.0f;
        float moveDecayThreshold = 0.0f;
        bool IsValid() const { return pushVert < 0.0f && time > 0.0f; }
    };

    struct ShootData
    {
        float angle = 0.0f;     // degrees: -30, 0 or +30
        float aimTime = 0.0f;   // seconds
        float cooldown = 0.0f;  // seconds
        uint8_t facing = 0;     // 1 left, 2 right
        bool low = false;
        bool up = false;
    };
    // The air shot of "jetpackshoot": the angle (degrees), the "body"
    // child's aim frame (1 level, 2 up, 3 ahead, 4 down), aim time, cooldown
    // and facing (1 left, 2 right).
    struct AirShootData
    {
        float angle = 0.0f;
        float aimTime = 0.0f;
        float cooldown = 0.0f;
        uint8_t facing = 0;
        uint16_t frame = 1;
    };
    struct JumpData
    {
        float speedX = 0.0f;
        float height = 0.0f;
        bool flag = false;
    };

    class StateBase;
    class StateSpawn;
    class StateIdle;
    class StateRun;
    class StateTurn;
    class StateJump;
    class StateFall;
    class StateLand;
    class StateShoot;
    class StateMeleeAttack;
    class StateDeath;
    class StateDive;
    class StateDodge;
    class StateHopBack;
    class StateFlinch;
    class StateFrozen;
    class StateExplodePush;
    class StateFireFreakout;
    class StateTumble;
    class StateJuggle;
    class StateFacePlant;
    class StateRecover;
    class StateAssemble;
    class StateDuvevRideFreakout;
    class StateResistDuvevRide;
    class StateShieldGuyDuvevRide;
    class StateShieldGuyDuvevRideThrow;
    class StateGetFlipped;
    class StateJetpackSpawn;
    class StateJetpackIdle;
    class StateJetpackMove;
    class StateJetpackBoostMove;
    class StateJetpackShoot;
    class StateJetpackDuvevRideFreakout;
    class StateJetpackResistDuvevRide;
    class StateSniperIdle;
    class StateSniperShoot;
    class StateSniperFlee;
    class StateShieldGuyChargeTell;
    class StateShieldGuyCharge;
    class StateShieldGuyChargeEnd;
    class StateShieldGuyMeleeAttack;
    class StateParachute;
    class StateParachuteShoot;
    class StateParachuteDuvevRideFreakout;
    class StateParachuteResistDuvevRide;
    class StateRide;

    explicit KyFbiStateMachineComponent(int32_t priority = 0);
    ~KyFbiStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyFbiStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    // The snapshot carries the ridden rocket's steering ("jetpackalienride"
    // on top) and, for the three snapshots after it changed, the jetpack's
    // move target. Peers drop values that are not numbers and targets
    // outside the level; the authority reads but applies nothing.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;
    static constexpr int32_t kSnapshotTargetRepeats = 3;
    int32_t GetSnapshotTargetCount() const { return m_snapshotTargetCount; }

    // --- what the AI asks and sets ------------------------------------------------
    bool IsReadyForCommand() const;
    void UpdateMeleeCheck(float dt);
    bool IsSpawning() const;
    bool IsMoving() const;
    bool IsTurning() const;
    bool GetSpawnFlag() const { return m_spawnFlag; }
    void SetSpawnFlag(bool value) { m_spawnFlag = value; }
    void SetJumpData(float speedX, float height, bool flag) { m_jump = {speedX, height, flag}; }
    const JumpData& GetJumpData() const { return m_jump; }
    void SetShootData(float angle, float aimTime, float cooldown, uint8_t facing, bool low, bool up);
    const ShootData& GetShootData() const { return m_shoot; }
    void SetAirShootData(float angle, uint16_t frame, float aimTime, float cooldown, uint8_t facing)
    {
        m_airShoot = {angle, aimTime, cooldown, facing, frame};
    }
    const AirShootData& GetAirShootData() const { return m_airShoot; }

    // --- the jetpack --------------------------------------------------------------
    // The last point of "EnemyControlMoveTo".
    bool HasJetpackTarget() const { return m_hasJetpackTarget; }
    const Math::KyVector2& GetJetpackTarget() const { return m_jetpackTarget; }
    // True with a target farther from the owner than the "boostdistance" tunable.
    bool IsJetpackTargetBeyondBoostDistance() const;
    // Flies the body towards the target: 0.95 x (the way there / 6 + the
    // motion), at most 5 long; against a contact the part into the surface
    // goes (a stalled agent asks its AI for a new spot) and the body lifts by 2.
    void SteerJetpack();
    // The smoke is switched at the next "PostTick".
    void SetJetpackSmoke(bool on);
    bool IsJetpackSmokeWanted() const { return (m_bodyFlags & kBodySmokeWanted) != 0; }
    bool IsJetpackSmokeBurning() const { return m_jetpackSmokeEffect != nullptr; }
    // One effect on the agent that goes when its time runs out (an
    // explosion's push particle): the previous one is taken off the agent's
    // emitter first; null and 0 take it off now.
    void SetTimedEffect(KyParticleEffect* effect, float seconds);
    KyParticleEffect* GetTimedEffect() const { return m_timedEffect; }
    float GetTimedEffectTime() const { return m_timedEffectTime; }

    // --- the sniper and the shield guy -----------------------------------------------
    void SetSniperTarget(const KyEntityHandle& target, bool lob) { m_sniperTarget = target, m_sniperLob = lob; }
    const KyEntityHandle& GetSniperTarget() const { return m_sniperTarget; }
    bool IsSniperTargetLob() const { return m_sniperLob; }
    // The "sniperflee" state's direction: -1 for code 2, +1 otherwise.
    void SetSniperFleeDirection(int32_t code);
    // Raises the flee event (code 1 or 2) for the other peers.
    void RaiseSniperFlee(int32_t code)
    {
        m_actions = uint8_t((m_actions & ~kActionSniperFleeMask) | ((code & 3) << 6));
    }
    float GetAimTime() const { return m_aimTime; }
    float GetShotCooldown() const { return m_shotCooldown; }
    float GetAimMaxDistance() const { return m_aimMaxDistance; }
    float GetSniperPreFireTime() const { return m_sniperPreFireTime; }
    float GetSniperAimSpeed() const { return m_sniperAimSpeed; }
    bool IsShieldGuyCharging() const;
    bool IsShieldGuyMeleeing() const;

    // --- the parachute -----------------------------------------------------------------
    // Landing states: none, armed by the spawn, descending through platforms.
    enum eParachuteLanding : uint8_t
    {
        kParachuteLandingNone = 0,
        kParachuteLandingArmed = 1,
        kParachuteLandingDescending = 2,
    };
    static constexpr float kParachuteCheckInterval = 0.375f;
    // The main volumes' mask bit of the platforms a descending parachutist passes.
    static constexpr uint16_t kParachutePlatformMaskBit = 0x2;
    const Math::KyVector2& GetParachuteSpeed() const { return m_parachuteSpeed; }
    void SetParachuteSpeed(const Math::KyVector2& speed) { m_parachuteSpeed = speed; }
    uint8_t GetParachuteLanding() const { return m_parachuteLanding; }
    void SetParachuteLanding(uint8_t state) { m_parachuteLanding = state; }
    float GetParachuteCheckTimer() const { return m_parachuteCheckTimer; }
    // On entry of every parachute state: an armed landing starts descending
    // (through platforms) and reseeds the private generator from the agent's
    // network id, so every peer draws alike.
    void BeginParachuteLanding();
    // Every 0.375 s of a descent: lands on the next platform below with the
    // director's "parachuteplatformlandchance" (thousandths).
    void CheckRollParachutePlatformLandChance(float dt);
    // On leaving a parachute state for another: platforms hold it again.
    void EndParachuteLanding(const char* next);
    // Swaps the attached parachute for the falling one (at the next "PostTick").
    void DropParachute();
    static bool IsParachuteStateName(const char* name);
    // The private generator of the parachute states.
    KyRandNumGenerator<KyRandomSeed>& GetParachuteRandom() { return m_parachuteRandom; }
    float ParachuteRandomUnit();
    void SetPlatformCollision(bool on) const;
    // How often the fallen parachute was shown (for tests and logs).
    int32_t GetParachutesDropped() const { return m_parachutesDropped; }

    // --- tuning -------------------------------------------------------------------
    int32_t GetRole() const { return m_role; }
    float GetAccel(eAccel which) const { return m_accel[which]; }
    float GetCurrentAccel() const { return m_currentAccel; }
    void SetCurrentAccel(float value) { m_currentAccel = value; }
    float GetLastDt() const { return m_lastDt; }
    float GetPushVert() const { return m_juggle.pushVert; }
    void ResetJuggleSpeed() { m_juggleSpeed = m_juggle.pushVert; }
    const JuggleSettings& GetJuggleSettings() const { return m_juggle; }
    float GetJuggleSpeed() const { return m_juggleSpeed; }
    void SetJuggleSpeed(float value) { m_juggleSpeed = value; }
    float GetAimTimeDelta() const { return m_aimTimeDelta; }
    int32_t GetShotsPerAttack() const { return m_shotsPerAttack; }
    float GetHurtFlash() const { return m_hurtFlash; }
    const Math::KyVector2& GetHurtPush() const { return m_hurtPush; }
    void SetHurtPush(const Math::KyVector2& push) { m_hurtPush = push; }
    float GetFlinchChance() const { return m_flinchChance; }
    float GetFreakOutSpeed() const { return m_freakOutSpeed; }
    float GetFreakOutSteerChance() const { return m_freakOutSteerChance; }
    float GetRideHitWallInvulnerable() const { return m_rideHitWallInvulnerable; }
    int32_t GetRideZAdjust() const { return m_rideZAdjust; }
    float GetDeathPushSpeedInc() const { return m_deathPushSpeedInc; }
    float GetDeathPushSpeedDecay() const { return m_deathPushSpeedDecay; }
    const Math::KyVector2& GetSpecialDeathDropGunSpeed() const { return m_specialDeathDropGunSpeed; }
    bool UsesTumbleRollSettings() const { return m_useTumbleRollSettings; }
    bool GetAlienRideStartFlag() const { return m_alienRideStart; }
    void SetAlienRideStartFlag(bool value) { m_alienRideStart = value; }
    bool IsFlinchBlocked() const { return m_flinchBlocked; }
    void SetFlinchBlocked(bool value) { m_flinchBlocked = value; }
    void SetJuggleBlocked(bool value) { m_juggleBlocked = value; }
    void SetBlocked(bool value) { m_flinchBlocked = value, m_juggleBlocked = value; }
    bool IsJuggling() const { return m_juggling; }
    void SetJuggling(bool value) { m_juggling = value; }
    bool GetTumbleGoreCheck() const { return m_tumbleGoreCheck; }
    void SetTumbleGoreCheck(bool value) { m_tumbleGoreCheck = value; }
    uint8_t GetBodyFlags() const { return m_bodyFlags; }
    void SetBodyFlag(uint8_t bits, bool on) { m_bodyFlags = uint8_t(on ? (m_bodyFlags | bits) : (m_bodyFlags & ~bits)); }
    const KyEntityHandle& GetLastKiller() const { return m_lastKiller; }
    void SetLastKiller(const KyEntityHandle& killer) { m_lastKiller = killer; }
    float GetFacePlantSpeed() const { return m_facePlantSpeed; }
    void SetFacePlantSpeed(float speed) { m_facePlantSpeed = speed; }
    const Math::KyVector2& GetDroppedGunVelocity() const { return m_droppedGunVelocity; }
    void RequestZOrder(int32_t depth) { m_zOrder = depth, m_zOrderPending = true; }
    int32_t GetZOrder() const { return m_zOrder; }
    const char* GetSelfExplodeDeathTriggerOverride() const { return m_selfExplodeOverride.CStr(); }

    // --- dying ----------------------------------------------------------------------
    // An agent shares its template's death information (clones read it
    // only); a change through GetDeathInfo makes the agent's own copy first.
    KyDeathStateInfo& GetDeathInfo();
    const KyDeathStateInfo& DeathInfo() const;
    const KyDeathStateInfo::tStateInfo& GetDeathState() const { return m_deathState; }
    bool IsDefaultDeath() const { return m_defaultDeath; }
    bool IsPushProof() const { return m_pushProof; }
    void SetPushProof(bool value) { m_pushProof = value; }
    uint32_t GetRecordedDeathTrigger() const { return m_recordedTrigger; }
    void SetRecordedDeathTrigger(uint32_t trigger) { m_recordedTrigger = trigger; }
    // Resets the current death state and picks one for the status effect's,
    // the recorded, or the "default" trigger; without death information the
    // agent tumbles and then plays "death".
    void ChooseDeathState();
    // The first passing entry of the trigger (gore-only entries skipped
    // without a draw while gore is off) gives the death state; every peer
    // draws the same from a generator seeded with the agent's network id.
    bool SelectDeathStateForTrigger(uint32_t trigger, bool goreEnabled);
    // The current death's particles, thrown along the launch velocity, and its
    // gore pieces (once per death, from "death"); answers the pieces made.
    int32_t SpawnGorePieceParticle();
    // What every gore piece of this death is made from: the agent's equipment
    // frames and palettes, its place, scale and layer, and the launch velocity
    // (the hurt push plus the body's push, x within the larger of 20 and the
    // body's top speed).
    void GetGoreSpawnInfo(KyFbiGoreSpawnInfo& info);
    // The list a death's palettes are gathered in is one of the thread's
    // spares, made with the first agent: a death in the fight makes none.
    static void ReserveGoreLists();
    // The entry's minimum count plus a look-only draw of up to its extra count
    // of local pieces, each configured from the record; answers how many.
    static int32_t SpawnGorePieces(const KyDeathStateInfo::tGoreEntityInfo& gore, const KyFbiGoreSpawnInfo& info);
    bool IsDeadOrDying() const;
    // Whether the body still acts as a living agent: its health is above
    // zero, or, on a copy, the death it has heard of waits for the
    // authority's death event (the copy first replays what the authority's
    // agent did before it died).
    bool IsAliveForStates() const;
    // A copy keeps a death it hears of before the authority's death event
    // this many ticks at most.
    static constexpr int32_t kDeferredDeathTicks = 30;
    bool IsDeathDeferred() const { return m_deferredDeath.pending; }
    bool OwnerHasArmor();
    // Raises the drop-gun request (served at "PostTick") while the body holds
    // its gun.
    void RequestDropGun(float vx, float vy);
    void RequestDuvevRideTumble(float value);
    // An explosion's push (outer and inner radius, powers there, least launch
    // angle in degrees) sent to the target from the point and to the other peers.
    void SendExplodePush(const KyEntityHandle& target, const Math::KyVector2& from, float outer, float inner,
                         float minPower, float maxPower, float angle);
    // Forces off any rider, then throws the named grenade (unless empty or
    // "none") at the point.
    void DismountAndThrowGrenade(const Math::KyVector2& target, const char* grenade);
    // Throws the named grenade from the point for the reporter, on the
    // owner's account (also the vehicles' death blasts); nothing for an empty
    // name or "none".
    static void ThrowGrenadeFrom(const KyEntityHandle& reporter, const KyEntityHandle& owner, const char* grenade,
                                 const Math::KyVector2& from);
    // Re-pushes a juggle, or enters "juggle" (see StateJuggle).
    void ApplyJuggle(float verticalSpeed);
    void CheckFlinchState();
    void CheckJuggle(int32_t damageKind, const KyEntityHandle& attacker);
    // The states that a peer without authority enters from the replay.
    void ApplyRemoteState(const char* name);
    void RestartShootState(const char* name);
    // The ride-reaction state for the role and the top state.
    const char* GetDuvevRideStateName();
    // The vehicle the agent drives (its mount when that answers as a vehicle), or empty.
    static KyEntityHandle GetRiddenVehicle(const KyEntityHandle& owner);
    // "Vehicle.SpawnDrivingVehicle": mounts the agent on the vehicle and drives it ("ride").
    bool CheckSpawnVehicleRide(const KyEntityHandle& vehicle);
    // The replication's view of this tick's events.
    void RaiseReaction(uint8_t bits) { m_reactions = uint8_t(m_reactions | bits); }
    void SetFlinchEvent(int32_t variant) { m_reactions = uint8_t((m_reactions & 0x3F) | ((variant + 1) << 6)); }
    void RaiseRide(uint8_t bits) { m_rideEvents = uint8_t(m_rideEvents | bits); }
    void RaiseGround(uint8_t bits) { m_groundEvents = uint8_t(m_groundEvents | bits); }
    // The agent entered "idle", "run" or "turn" (a kGroundEntry code).
    void RecordGroundEntry(uint8_t code);
    // A copy that idles, runs and turns only by its agent's record (every
    // role but the jetpack agent's, which flies).
    bool FollowsGroundEntries() const;
    // Changes to "turn" with what the machine keeps for it (the shield guy
    // turns at its running pace).
    void EnterTurn();
    // A copy of an agent another peer runs, in an online game: its body,
    // moved between that peer's positions, may stand where the agent never
    // went, so it leaves and reaches the ground only by the agent's record.
    bool FollowsGroundRecord() const;
    void ClearReaction(uint8_t bits) { m_reactions = uint8_t(m_reactions & ~bits); }
    void SetJuggleSpeedToSend(float value) { m_juggleSpeedToSend = value; }
    float GetRollCheckRange() const { return m_rollCheckRange; }
    float GetRollCheckInterval() const { return m_rollCheckInterval; }
    float GetRollChance() const { return m_rollChance; }
    float GetRollCooldown() const { return m_rollCooldown; }
    float GetHopBackChance() const { return m_hopBackChance; }
    float GetJumpChance() const { return m_jumpChance; }
    float GetJumpThreshold() const { return m_jumpThreshold; }

    // --- what the states use --------------------------------------------------------
    void RaiseAction(uint8_t bits) { m_actions = uint8_t(m_actions | bits); }
    uint8_t GetActions() const { return m_actions; }
    void RequestFootstepParticle() { m_footstepRequest = true; }
    void RequestDespawn(bool dueToDeath);
    StateBase* GetTopState() const;
    StateBase* FindState(const char* name) const;
    KyMovementStatsComponent* GetMovementStats() const;
    // The target speed and step of a ground state's approach: the step grows
    // by 1.5 against a motion faster than 8 the other way; a speed factor m
    // above 0 scales the speed by m and the step by sqrt(m).
    static void ScaleMoveStep(float& speed, float& step, float measuredVx, float factor);
    // The ride-reaction state for the role.
    const char* GetGroundRideStateName();

    // Applies one received update body (a KyComponentNetEvents::ApplyFunction);
    // short bodies and bodies carrying values that are not numbers are dropped.
    static void ApplyNetworkEvent(void* component, const uint8_t* data, size_t size);
    // Encodes this tick's events as the authority sends them (each one
    // update body) into out; the count answered. Used by the sender and
    // the benchmark.
    static constexpr size_t kMaxEventBytes = 16;
    size_t EncodeNetworkEvents(uint8_t (&bodies)[kEventCount][kMaxEventBytes], size_t (&sizes)[kEventCount]);
    // Ends a sending tick: the record keeps only what the next one compares.
    void ResetSentEvents();
    // Where the kind stands among one tick's updates (EncodeNetworkEvents
    // sends them in this order); -1 for an unknown kind. Updates that reach a
    // copy late are all replayed under one frame: an update whose kind does
    // not stand later than the one before it belongs to the agent's next tick.
    static int32_t SendOrder(uint8_t kind);

private:
    struct NetRecord
    {
        int32_t authority = -1;
        KyControlCharacterMessage::tControlData lastSent;
        KyControlCharacterMessage::tControlData current;
        bool moveSeen = false;
        uint32_t lastPlaybackFrame = 0;
        void Reset() { *this = NetRecord(); }
    };
    // What the replay of one tick has received, applied in a fixed order.
    struct Received
    {
        uint32_t kinds = 0;  // bit per event kind
        uint8_t facingLeft[kEventCount] = {};
        float facePlantSpeed = 0.0f;
        int32_t flinchVariant = 0;
        float rideTumble = 0.0f;
        float juggle = 0.0f;
        uint8_t flipValue1 = 0;
        int8_t flipValue2 = 0;
        int32_t flipper = -1;
        Math::KyVector2 flip;
        Math::KyVector2 jetpackTarget;
        int32_t sniperTarget = -1;
        bool sniperLob = false;
        uint8_t ground = 0;
        uint8_t groundEntries = 0;
        bool Has(int32_t kind) const { return (kinds & (1u << kind)) != 0; }
    };

    // Registers the states of the body's role and enters "spawn".
    void BuildStates();
    // Registers the states: with `allRoles` those of every role, a jetpack's
    // and a sniper's among them.
    void AddStates(bool allRoles);
    // The states of every role, registered on a clone made for its memory.
    void MakeStartUpBlocks() override;
    int32_t FindRole() const;
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleHurt(const KyEntityMessage& message);
    int32_t HandleMeleeRequest(const char* label);
    void UpdateHurtFlash(float dt);
    void UpdateNetwork();
    void SendNetworkEvents();
    void ReplayNetworkEvents();
    void ApplyReceived();
    // The agent's ground events on its copy: a hop back or a dodge that
    // ended standing, a fall from a ground state, a landing from a fall.
    void ApplyGroundRecord(uint8_t bits);
    // The agent's ground states of one tick on its copy: each is entered in
    // its order while the copy is on the ground ("idle", "run", "turn",
    // "land"), else kept (the last three) until the copy is back on it; then
    // the copy faces as the agent does.
    void ApplyGroundEntries(uint8_t entries);
    void ApplyGroundEntry(uint8_t code);
    void ApplyPendingGroundEntries();
    bool OnGroundForEntries() const;
    // The entry code after the slots' entries (the oldest of three dropped).
    static uint8_t PushGroundEntry(uint8_t slots, uint8_t code);
    int32_t HandleStatusEffect(KyEntityMessage& message);
    int32_t HandleExplodePush(KyEntityMessage& message);
    int32_t HandleFlip(KyEntityMessage& message);
    int32_t HandleDeath(KyEntityMessage& message);
    void ServeDropGun();
    void ServeDropParachute();
    void ServeJetpackSmoke();
    void ReadDeathInfo(const tinyxml2::XMLElement* element);
    void FaceOwner(bool left);

    JumpData m_jump;
    ShootData m_shoot;
    AirShootData m_airShoot;
    Math::KyVector2 m_jetpackTarget;
    Math::KyVector2 m_lastSentJetpackTarget;
    bool m_hasJetpackTarget = false;
    int32_t m_snapshotTargetCount = 0;
    float m_aimTimeDelta = 0.0f;
    int32_t m_shotsPerAttack = 1;
    KyEntityHandle m_sniperTarget;
    bool m_sniperLob = false;
    float m_aimTime = 1.5f;
    float m_shotCooldown = 3.0f;
    float m_aimMaxDistance = 50.0f;
    float m_sniperPreFireTime = 0.35f;
    float m_sniperAimSpeed = 0.5f;
    float m_sniperTrailInterval = 0.5f;
    float m_lastDt = 1.0f / 60.0f;
    // The moving states read the stats every tick.
    KyKeptComponent<KyMovementStatsComponent> m_movementStats;
    // The hurt flash tints its clip every tick.
    KyKeptComponent<KyGraphicComponent> m_graphic;
    float m_currentAccel = 60.0f;
    float m_accel[kAccelCount] = {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 12.0f, 4.0f, 160.0f, 0.75f};
    JuggleSettings m_juggle;
    float m_juggleSpeed = 0.0f;
    std::shared_ptr<KyDeathStateInfo> m_deathInfo;  // null: none
    KyDeathStateInfo::tStateInfo m_deathState;
    bool m_defaultDeath = false;
    bool m_pushProof = false;
    uint32_t m_recordedTrigger = 0xFFFFFFFFu;
    KyEntityHandle m_lastKiller;
    KyStringFixed<64> m_selfExplodeOverride;
    float m_freakOutSpeed = 0.0f;
    float m_freakOutSteerChance = 0.1f;
    float m_explodePushForceMultiplier = 1.0f;
    float m_flinchChance = -1.0f;
    float m_dramaDeathChance = -1.0f;
    float m_rideHitWallInvulnerable = -1.0f;
    float m_deathPushSpeedInc = 16.0f;
    float m_deathPushSpeedDecay = 0.9375f;
    int32_t m_rideZAdjust = 3;
    Math::KyVector2 m_specialDeathDropGunSpeed{2.0f, -1.0f};
    Math::KyVector2 m_droppedGunVelocity;
    KyStringFixed<64> m_jetpackSmokeName{"jetpacksmoke"};
    KyParticleEffect* m_jetpackSmokeEffect = nullptr;  // not owned: the emitter's
    KyParticleEffect* m_timedEffect = nullptr;         // not owned: the emitter's
    float m_timedEffectTime = 0.0f;
    float m_facePlantSpeed = 0.0f;
    int32_t m_zOrder = 0;
    bool m_zOrderPending = false;
    bool m_ignoreExplodePush = false;
    bool m_ignoreHazardPush = false;
    bool m_allowFlipThrow = true;
    bool m_alienRideStart = true;
    bool m_flinchBlocked = false;
    bool m_juggleBlocked = false;
    bool m_tumbleGoreCheck = true;
    bool m_juggling = false;
    bool m_useTumbleRollSettings = false;
    uint8_t m_bodyFlags = 0xA0;
    Math::KyVector2 m_parachuteSpeed;
    uint8_t m_parachuteLanding = kParachuteLandingNone;
    float m_parachuteCheckTimer = 0.0f;
    int32_t m_parachutesDropped = 0;
    KyRandNumGenerator<KyRandomSeed> m_parachuteRandom;
    uint8_t m_reactions = 0;
    uint8_t m_rideEvents = 0;
    uint8_t m_groundEvents = 0;
    uint8_t m_groundEntries = 0;      // this tick's, two bits each
    uint8_t m_groundEntryPending = 0;  // a copy: the entries it was not on the ground for
    uint8_t m_lastSentGroundLeft = 0xFF;
    float m_juggleSpeedToSend = 0.0f;
    float m_rideTumbleValue = 0.0f;
    Received m_received;
    int32_t m_role = kRolePlain;
    bool m_footstepRequest = false;
    bool m_slideOnHit = true;
    bool m_spawnFlag = false;
    float m_hurtFlash = 0.0f;
    Math::KyVector2 m_hurtPush;
    float m_rollCheckRange = 0.0f;
    float m_rollCheckInterval = 1.0f;
    float m_rollChance = 0.0f;
    float m_rollCooldown = 1.0f;
    float m_hopBackChance = 0.0f;
    float m_jumpChance = 0.0f;
    float m_jumpThreshold = 0.0f;
    float m_meleeCheckTimer = 2.0f;
    float m_meleeCheckInterval = 2.0f;
    uint8_t m_actions = 0;
    NetRecord m_net;
    // The authority: its body took its death this tick (sent as kind 21).
    bool m_deathToSend = false;
    // A copy's death heard before the authority's death event replayed.
    struct DeferredDeath
    {
        bool pending = false;
        KyEntityHandle killer;
        int32_t ticksLeft = 0;
    };
    DeferredDeath m_deferredDeath;
    bool m_deathReplayed = false;
    // Takes the copy's deferred death (at its end or with the authority's
    // death event, which also kills a copy that has not heard of it).
    void ApplyDeferredDeath(bool fromEvent);
};
