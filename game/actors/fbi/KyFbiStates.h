#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"

class KyEntity;
struct KyEnemyCharacterSpawnInfo;

// The FBI agents' states, registered on the machine's stack under their
// names. The machine hands the AI's orders and the ride and death events to
// whichever state is on top through the operations below; their defaults
// refuse or ignore. Most changes are immediate (GotoStateNow).
class KyFbiStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyFbiStateMachineComponent& owner) : m_owner(owner) {}

    virtual void OnControlMove(const KyControlCharacterMessage::tControlData& control) { (void)control; }
    virtual bool OnControlJump() { return false; }
    virtual bool OnStartShoot() { return false; }
    virtual bool OnTackleCharge() { return false; }
    virtual bool OnMeleeAttack() { return false; }
    virtual bool OnTeleport() { return false; }
    // "EnemyControlMoveTo": the jetpack states fly there.
    virtual void OnMoveTo(const Math::KyVector2& point) { (void)point; }
    virtual void OnJetpackHitGround() {}
    // By default a death leads to "death".
    virtual bool OnDeath(const KyEntityHandle& killer);
    virtual bool OnDuvevRideStart() { return true; }
    virtual bool OnDuvevRideRequestMove(bool right)
    {
        (void)right;
        return false;
    }
    virtual bool OnDuvevRideEnd(bool flag)
    {
        (void)flag;
        return true;
    }
    virtual bool CanCheckMelee() const { return false; }
    virtual bool IsReadyForCommand() const { return false; }
    virtual void RestartShot() {}
    virtual void PostTick(float dt, bool paused)
    {
        (void)dt;
        (void)paused;
    }

    bool IsInvulnerable() const { return m_invulnerable; }
    // Spawns the named effect on the owner's particle emitter, following the
    // owner; null without an emitter.
    KyParticleEffect* AttachParticle(const char* name);

protected:
    KyFbiStateMachineComponent& m_owner;
    bool m_invulnerable = false;

    const KyEntityHandle& Owner() const { return m_owner.GetEntityHandle(); }
    KyEntity* OwnerEntity() const;
    // A shooting state's cool-down: it runs once the armory has finished
    // firing; true while some of it is left.
    bool CoolingDown(float& cooldown, float dt) const;
    // Changes at once unless the name is the top state's; a name that is not
    // registered changes nothing.
    void GotoStateNow(const char* name);
    // To "fall" when the owner is off the ground; true then. The agent tells
    // its copies; a copy off the ground stays where it is (true) until its
    // agent's word comes.
    bool CheckFall();
    // The end of a hop back or a dodge: "fall" off the ground, else "idle"
    // (the agent tells its copies which). A copy waits for that word, at
    // most kRecordWait (counted in waited), then stands.
    static constexpr float kRecordWait = 1.0f;
    void EndGroundMove(float& waited, float dt);
    // A turn or landing that has played out: a copy that idles by its
    // agent's record waits for it (true) at most kRecordWait (counted in
    // waited), then ends it itself.
    bool WaitsForGroundEntry(float& waited, float dt) const;
    // The snap flag of the owner's network position: while set, the other
    // peers place the body at the replicated position without smoothing.
    void SetNetworkSnap(bool snap);
    // Approaches the target horizontal speed with the machine's current
    // acceleration (x1.5 against a fast opposite motion; a speed factor m of
    // the movement stats scales the target by m and the step by sqrt(m)).
    void SetMoveSpeed(float speed);
    // True when the shoot target is at or beyond the armory's AI fire
    // distance, or there is no distance or target to measure.
    bool IsTargetBeyondFireDistance() const;
    // The next shot's aim, on the authority only (false elsewhere or without
    // the owner): the shoot target (the origin without one), the aim time
    // (the agent's aim time delta plus the director's "aimtime", halved off
    // screen, at least the armory's longest cooldown while it cannot shoot)
    // and the director's "aimcooldown".
    struct ShotAim
    {
        Math::KyVector2 target;
        float aimTime = 0.0f;
        float cooldown = 0.0f;
    };
    bool BeginShotAim(ShotAim& out) const;
    // The shared ride reaction of the ground and shoot states.
    bool GroundRideStart();
    void AllowRide(bool allow) const;
    // The owner faces left (side 1) or right (side 2).
    void Face(bool left) const;
    bool FacesLeft() const;
    bool IsAlive() const;
    // The owner's tunable, or the fallback when it has none or it is not a number.
    float Tunable(const char* name, float fallback) const;
    // Plays the label on the owner's graphic.
    void Play(const char* label, bool restart) const;
    bool AnimationStopped() const;
    // Stops the owner's animation on its last frame (IsEntityAnimationAtEnd),
    // then AnimationStopped, finding the drawing once.
    bool AnimationStoppedAtEnd() const;
    // The launch speed for a height (the default -9 at or below 0, capped).
    float LaunchSpeed(float height, float cap) const;
    // Sets the owner's vertical move speed, scaled by sqrt of the speed factor.
    void SetVerticalLaunch(float speed) const;
    // Ground search and body activity of the owner's collision.
    void ActivateBody(bool active) const;
    void SendOwn(const char* name) const;
    // Plays the sound on the owner's own voice (its "soundemitter"); the
    // audio library picks among a bank's sounds without touching the game's
    // seeded draws. Agents without a voice stay silent.
    void PlayVoice(const char* sound) const;
    static constexpr const char* kScreamSound = "sb_fbi_scream";
    static constexpr const char* kDeathSound = "sb_fbi_death";
    // The horizontal centre of the active camera's view; false without one.
    static bool ActiveCameraCentreX(float& x);
    // The current death state picks the next one (base OnDeath).
    bool DefaultDeath(const KyEntityHandle& killer);
    // The collision bits of a ridden agent (on) or back (off).
    void SetRideCollision(bool on) const;
    // A jetpack agent blown up by its crash (once, on the authority): the
    // rider pushed off, the death grenade, the pack gone, and 100 "alienride"
    // damage from the attacker (the owner without one); a dead agent takes
    // its death instead. False when it had already blown up.
    bool BlowUpJetpack(const KyEntityHandle& attacker);
    // The flying states' mount: the armoured agent shakes the rider off,
    // any other becomes its rocket.
    bool JetpackRideStart();
    // The descending states' mount: resists when armoured, else panics.
    bool ParachuteRideStart();
    // The descending states' ground contact: the platforms hold again, the
    // parachute drops and the agent stands.
    void ParachuteLanded(bool paused);
    // The "body" child of the jetpack clip to a frame or a label.
    void BodyChildToFrame(uint16_t frame) const;
    void BodyChildToLabel(const char* label) const;
    // Turns the flying body back upright.
    void Upright(float dt) const;
};

// "idle", "run": the ground states that take the AI's orders.
class KyFbiStateMachineComponent::StateIdle : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnExit(const char* next) override { (void)next, AllowRide(false); }
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override { GroundMove(control); }
    bool OnControlJump() override;
    bool OnStartShoot() override;
    // A shield guy winds up its charge or bashes; the others only accept.
    bool OnTackleCharge() override;
    bool OnMeleeAttack() override;
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    bool CanCheckMelee() const override { return true; }
    bool IsReadyForCommand() const override { return true; }

protected:
    void GroundMove(const KyControlCharacterMessage::tControlData& control);
};

class KyFbiStateMachineComponent::StateRun final : public StateIdle
{
public:
    using StateIdle::StateIdle;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    float m_footstepTimer = 0.0f;
};

class KyFbiStateMachineComponent::StateTurn final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnExit(const char* next) override { (void)next, AllowRide(false); }
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    bool m_keepSpeed = false;
    float m_keptSpeed = 0.0f;
    float m_recordWait = 0.0f;
};

// "spawn": the first state. The spawn information picks the entrance with
// draws from a generator seeded with the spawn seed, so every peer given the
// same information enters the same way: peek and dive, jump in, stand,
// assemble or parachute. The AI waits while the spawn flag is up.
class KyFbiStateMachineComponent::StateSpawn final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    // "SetSpawnInfo": the spawn data and whether it lies in view.
    int32_t HandleSetSpawnInfoMessage(const KyEnemyCharacterSpawnInfo* data, bool visible);

    float m_peekTimer = 0.0f;
    int32_t m_savedDepth = 0;
    bool m_keepDepth = false;
    // What the last spawn information drew (for tests and logs).
    float m_weight = 1.0f;
    bool m_peek = false;
    uint32_t m_draws = 0;
};

// "jump": a leap with the AI's jump data, doubled once when it starts to
// fall; "fall" until the ground; "land" plays out and goes to "idle".
class KyFbiStateMachineComponent::StateJump final : public StateBase
{
public:
    static constexpr float kDefaultLaunch = -9.0f;
    static constexpr float kLaunchCap = 15.0f;
    static constexpr float kDoubleJumpSpeed = -9.0f;
    static constexpr float kDoubleJumpFactor = 1.5f;
    static constexpr float kFallingThreshold = 0.02f;
    static constexpr uint16_t kApexFrame = 14;

    KY_STATE_ENTER_TICK_EXIT
    bool OnTeleport() override;
    float m_airTime = 0.0f;
    bool m_spawnJump = false;
    bool m_doubleAllowed = false;
    bool m_doubleDone = false;
};

class KyFbiStateMachineComponent::StateFall final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnTeleport() override;
    // A copy's fall its agent's record began lands with the record's landing
    // (or after standing kRecordWait on the ground without one).
    bool m_byRecord = false;
    float m_groundedTime = 0.0f;
};

class KyFbiStateMachineComponent::StateLand final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    float m_recordWait = 0.0f;
};

// "dive": a long flat leap at 9 (the spawn's way out), landing in "land".
class KyFbiStateMachineComponent::StateDive final : public StateBase
{
public:
    static constexpr float kLaunchCap = 20.0f;
    static constexpr float kSpeed = 9.0f;
    KY_STATE_ENTER_TICK_EXIT
    bool OnTeleport() override;
    float m_airTime = 0.0f;
    float m_speed = 0.0f;
};

// "dodge": a roll while the agent cannot be hit.
class KyFbiStateMachineComponent::StateDodge final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    int32_t m_code = 0;
    float m_recordWait = 0.0f;
};

// "hopback": a hop away from the side the agent faces, half a second, or
// less when it lands early.
class KyFbiStateMachineComponent::StateHopBack final : public StateBase
{
public:
    static constexpr float kHopTime = 0.5f;
    static constexpr float kEarlyLanding = 0.45f;
    KY_STATE_ENTER_TICK_EXIT
    float m_timer = 0.0f;
    int32_t m_code = 0;
    float m_recordWait = 0.0f;
};

// --- hit reactions ------------------------------------------------------------------------

class KyFbiStateMachineComponent::StateFlinch final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    int32_t m_variant = 0;
};

class KyFbiStateMachineComponent::StateFrozen final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyFbiStateMachineComponent::StateExplodePush final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    Math::KyVector2 m_push;
};

class KyFbiStateMachineComponent::StateFireFreakout final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    void PickRun();
    float m_runTimer = 0.0f;
    bool m_runLeft = false;
};

// "tumble": knocked off the feet, bouncing and sliding until the body
// rests; then "recover" (alive) or "death".
class KyFbiStateMachineComponent::StateTumble final : public StateBase
{
public:
    static constexpr float kLongAirTime = 12.0f;
    static constexpr float kLongAirDecay = 0.96875f;
    static constexpr float kBounceSpeed = 5.0f;
    KY_STATE_ENTER_TICK_EXIT
    void PlayBounce();
    float m_groundTime = 0.0f;
    float m_airTime = 0.0f;
    float m_stillTime = 0.0f;
    bool m_bounceAnimation = false;
    bool m_repeatLanding = false;
    Math::KyVector2 m_lastPosition;
    Math::KyVector2 m_entryVelocity;
    float m_firstFriction = 0.875f;
    float m_repeatFriction = 0.875f;
    float m_landingAnimSpeed = 4.0f;
    float m_slideAnimSpeed = 0.5f;
};

// "juggle": kept up in the air by hits, each push weaker than the last.
class KyFbiStateMachineComponent::StateJuggle final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnDeath(const KyEntityHandle& killer) override;
    void PostTick(float dt, bool paused) override;
    void ApplyPush();
    // A new hit pushes again once the push has not decayed past the minimum
    // refresh and the reactivation window has passed (or when forced).
    void Refresh(bool force);
    void SetKeepHitsAfterDeath(bool keep) const;
    float m_timer = 0.0f;
    float m_reactivation = 0.0f;
    bool m_alreadyTumbling = false;
};

class KyFbiStateMachineComponent::StateFacePlant final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    uint32_t m_getupFrame = 0;
};

class KyFbiStateMachineComponent::StateRecover final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    bool m_started = false;
};

// --- riders and flips --------------------------------------------------------------------------

// "alienride": the agent panics with an alien on its back, running and now
// and then turning; the rider may steer it. Both generators restart from the
// agent's network id at every entry, so every peer draws the same.
class KyFbiStateMachineComponent::StateDuvevRideFreakout final : public StateBase
{
public:
    // With its two generators the state is larger than the states' shared
    // kept sizes: it keeps its own, for the next agent's.
    KY_RECYCLED_BLOCKS(StateDuvevRideFreakout, 256)
    KY_STATE_ENTER_TICK_EXIT
    bool OnDuvevRideRequestMove(bool right) override;
    bool OnDuvevRideEnd(bool flag) override;
    void SetValue(float steer) { m_steer = steer >= 0.0f ? 1.0f : -1.0f; }
    float GetValue() const { return m_steer; }
    void EndInTumble(float speed);
    float NextUnit(KyRandNumGenerator<KyRandomSeed>& generator);

    float m_freakTimer = 0.0f;
    float m_steer = 1.0f;
    float m_footstepTimer = 0.0f;
    float m_headRideTimer = 0.0f;
    float m_wallTimer = 0.0f;
    bool m_headRideArmed = false;
    bool m_dismount = true;
    bool m_wallCheck = false;
    KyRandNumGenerator<KyRandomSeed> m_freak;
    KyRandNumGenerator<KyRandomSeed> m_steerRandom;
};

// "resistride": an armoured agent throws its rider on the "attack" frame.
class KyFbiStateMachineComponent::StateResistDuvevRide : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnDuvevRideEnd(bool flag) override
    {
        m_dismount = flag;
        return true;
    }
    // On a new frame that is the attack frame the rider is thrown ahead and up.
    void ThrowOnAttackFrame(int32_t frame, int32_t attackFrame);
    int32_t m_lastFrame = 0;
    bool m_dismount = true;
};

class KyFbiStateMachineComponent::StateShieldGuyDuvevRide final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyFbiStateMachineComponent::StateShieldGuyDuvevRideThrow final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

// "getflipped": carried over the flipper's head on an arc, then thrown; a
// face plant (or death) 25 ms after the body comes down.
class KyFbiStateMachineComponent::StateGetFlipped final : public StateBase
{
public:
    static constexpr float kSpinRate = 188.49556f;
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void ApplyGravityPercent(bool on);
    static float SpinRateFor(uint8_t spins) { return spins == 0 ? kSpinRate * 0.25f : kSpinRate / float(spins); }

    KyEntityHandle m_flipper;
    Math::KyVector2 m_throw;
    Math::KyVector2 m_lastHitCentre;
    uint8_t m_spins = 0;
    int8_t m_gravityPercent = 0;
    int32_t m_phase = 0;
    float m_angle = 0.0f;
    float m_spinRate = 0.0f;
};

// "assemble": the agent puts itself together and goes to "idle".
class KyFbiStateMachineComponent::StateAssemble final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

// "shoot": stop, aim, let the armory fire, wait for the firing to complete
// and the cooldown, repeat for the shots of the attack, back to "idle".
class KyFbiStateMachineComponent::StateShoot final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void RestartShot() override { StartShot(); }
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    // Decides the next shot and writes the shoot data (authority only).
    void PrepareShot();
    // Starts the next shot from the shoot data (every peer).
    void StartShot();
    // -30, 0 or +30: only an angle beyond 30 degrees either way tilts the shot.
    static float QuantiseAimAngle(float degrees);

    float m_aimTimer = 0.0f;
    float m_cooldown = 0.0f;
    int32_t m_shotsLeft = 0;
    int32_t m_phase = 0;  // 0 aiming, 1 shot ordered, 2 firing complete
    bool m_recovery = false;
};

// "meleeattack": plays the attack label; the hit lands when the clip moves
// onto its "attack" frame.
class KyFbiStateMachineComponent::StateMeleeAttack final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    KyStringFixed<64> m_attackLabel;
    int32_t m_lastFrame = 0;
};

// "death": plays the chosen death (pushed, hanging, falling or chained),
// bursts its gore once, blows up a rigged agent at its first contact, and
// asks for the body's removal 0.4 s after the animation has stopped.
class KyFbiStateMachineComponent::StateDeath final : public StateBase
{
public:
    enum eMode : int32_t
    {
        kModePlaying = 0,
        kModeHanging = 1,
        kModeFalling = 2,
        kModeTumbling = 3,
        kModeChaining = 4,
    };
    static constexpr float kDespawnDelay = 0.4f;
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    bool OnDeath(const KyEntityHandle& killer) override
    {
        (void)killer;
        return false;
    }
    void ApplyAnimPush();
    void LandAndChain();
    void FinishAndDespawn(float dt);
    // Plays the current death state's anim and takes its mode.
    void StartChosen();

    KyStringFixed<64> m_animAfterLanding;
    float m_despawnTimer = 0.0f;
    int32_t m_mode = kModePlaying;
    bool m_sliding = false;
    bool m_effectsSpawned = false;
    // What this death did, for tests and logs.
    Math::KyVector2 m_pushVelocity;
    int32_t m_explosions = 0;
    int32_t m_gorePieces = 0;
};

// --- the jetpack agent ----------------------------------------------------------------------

// "jetpackspawn": the jetpack agent's first state, at once "jetpackidle".
class KyFbiStateMachineComponent::StateJetpackSpawn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
};

// "jetpackidle": hovers; an order to fly goes to "jetpackmove", or to the
// dash when the point is beyond the boost distance and nothing is touched.
class KyFbiStateMachineComponent::StateJetpackIdle : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnExit(const char* next) override { (void)next, AllowRide(false); }
    void OnMoveTo(const Math::KyVector2& point) override;
    bool OnStartShoot() override;
    bool OnDuvevRideStart() override { return JetpackRideStart(); }
};

// "jetpackmove": flies to the AI's point. A dash is refused while the body
// touches something and for kBoostCooldown seconds after the last one.
class KyFbiStateMachineComponent::StateJetpackMove final : public StateJetpackIdle
{
public:
    static constexpr float kBoostCooldown = 0.625f;
    using StateJetpackIdle::StateJetpackIdle;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnMoveTo(const Math::KyVector2& point) override;
    float m_boostCooldown = 0.0f;
};

// "jetpackboostmove": a straight dash at "boostspeed" with the smoke on,
// leaning along the flight; back to "jetpackmove" within one tick's travel
// or at a contact.
class KyFbiStateMachineComponent::StateJetpackBoostMove final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnDuvevRideStart() override { return JetpackRideStart(); }
};

// "jetpackshoot": aims in the air (the "body" child's aim frame), fires the
// shots of the attack while flying on, then "jetpackidle".
class KyFbiStateMachineComponent::StateJetpackShoot final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnExit(const char* next) override { (void)next, AllowRide(false); }
    void RestartShot() override { StartShot(); }
    bool OnDuvevRideStart() override { return JetpackRideStart(); }
    // Decides the shot (authority only): frame 4 and 30 degrees beyond 30
    // below the horizon, frame 2 and -30 beyond 30 above, else frame 3 and 0;
    // a lob shot frame 2 and 0.
    void PrepareShot();
    // The same for any agent that shoots in the air (the parachutist too).
    static void PrepareAirShot(KyFbiStateMachineComponent& owner);
    void StartShot();
    void EndAttack();
    // The aim frame and angle for an angle t (degrees, mirrored for a left
    // facing agent).
    static void AimFor(float t, uint16_t& frame, float& angle);

    float m_aimTimer = 0.0f;
    float m_cooldown = 0.0f;
    bool m_fired = false;
    int32_t m_shotsLeft = 0;
};

// "jetpackresistalienride": the armoured jetpack agent flies on and throws
// its rider at the "attack" frame.
class KyFbiStateMachineComponent::StateJetpackResistDuvevRide final : public StateResistDuvevRide
{
public:
    using StateResistDuvevRide::StateResistDuvevRide;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
};

// "jetpackalienride": the ridden rocket. It waits "preboosttime", boosts
// along its body axis for "rideboosttime" at "rideboostspeed" while the
// rider (or, without one, a drifting wobble) turns it, then falls; the first
// contact blows it up once, killing the agent.
class KyFbiStateMachineComponent::StateJetpackDuvevRideFreakout final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    bool OnDeath(const KyEntityHandle& killer) override;
    bool OnDuvevRideRequestMove(bool right) override;
    bool OnDuvevRideEnd(bool flag) override;
    void OnJetpackHitGround() override { Explode(); }
    // The turn rate (radians per second) for the control and the boost timer:
    // the control part in degrees converted, the wobble part as it stands.
    float AngularVelocity(float control) const;
    // The rider-less control from the drift and the boost timer.
    float DriftControl() const;
    // Counts the pre-boost and the boost down (dt > 0 only).
    void RunBoostTimer(float dt);
    void SetBoosting(bool on);
    void SteerLocal(float dt);
    void SteerRemote(float dt);
    void Explode();

    KyEntityHandle m_rider;
    float m_boostTimer = 0.0f;
    float m_drift = 0.0f;
    float m_riderInput = 0.0f;
    float m_predictedAngle = 0.0f;
    float m_control = 0.0f;
    float m_deadTimer = 0.0f;
    bool m_boosting = false;
    bool m_exploded = false;
    // How often the rocket blew up (for tests and logs).
    int32_t m_explosions = 0;
};

// --- the sniper ----------------------------------------------------------------------------

// The sniper's "idle": it stands, and runs off when its target comes within
// "sniperfleedistance" (the equal distance included).
class KyFbiStateMachineComponent::StateSniperIdle final : public StateIdle
{
public:
    using StateIdle::StateIdle;
    void Tick(float dt) override;
    // On the authority: the flee code for a target point (1 towards the left,
    // 2 towards the right, the side where the target is) when it stands
    // within the flee distance, else 0.
    static int32_t FleeCode(const KyFbiStateMachineComponent& owner, const Math::KyVector2& target);
    // Raises the flee event, sets the direction and runs; true when it fled.
    static bool Flee(KyFbiStateMachineComponent& owner, int32_t code);
};

// "snipershoot": tracks the target with the aim and a laser sight, fires one
// shot once the aim time and the pre-fire time have run, and repeats for the
// shots of the attack.
class KyFbiStateMachineComponent::StateSniperShoot final : public StateBase
{
public:
    // The beam art is this many pixels long at scale 1.
    static constexpr float kLaserArtPixels = 600.0f;
    static constexpr float kLaserReach = 15.0f;
    static constexpr float kLeastAimTime = 0.05f;
    static constexpr const char* kLaserClip = "fbi.lasersight";

    using StateBase::StateBase;
    ~StateSniperShoot() override;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    void PostTick(float dt, bool paused) override;
    void RestartShot() override { StartShot(); }
    // The target and its lob flag from the AI (authority only).
    void PrepareShot();
    void StartShot();
    // Moves the aim towards the target and turns the sniper to it; answers
    // the flee code (0 stays).
    int32_t TrackTarget();
    void UpdateLaserSight();
    void ReleaseLaserSight();
    // The beam's scale for a length in world units.
    static float LaserScale(float worldLength);

    float m_aimTimer = 0.0f;
    float m_preFireTimer = 0.0f;
    float m_cooldown = 0.0f;
    Math::KyVector2 m_aim;
    float m_aimAngle = 0.0f;
    bool m_fired = false;
    bool m_fireStarted = false;
    int32_t m_shotsLeft = 0;
    KyEntityHandle m_laser;
    // The beam's ray, kept so that its list of targets is made once, not on
    // every frame of the aim.
    KyQueryAttackRayCast m_laserRay;
    // The last beam's length in world units (for tests and logs).
    float m_beamLength = 0.0f;
};

// "sniperflee": the scared sniper runs at the freak-out speed for
// "sniperfleetime", then aims again.
class KyFbiStateMachineComponent::StateSniperFlee final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    float m_direction = 1.0f;
    float m_timer = 0.0f;
};

// --- the shield guy --------------------------------------------------------------------------

// "shieldguychargetell": the wind-up, creeping forward at the run speed.
class KyFbiStateMachineComponent::StateShieldGuyChargeTell final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

// "shieldguycharge": the speed ramps from "startchargespeedmult" to
// "endchargespeedmult" times the run speed over "timetillfullchargespeed";
// the charge ends after "chargefulldistance" or 0.25 s without progress.
class KyFbiStateMachineComponent::StateShieldGuyCharge final : public StateBase
{
public:
    static constexpr float kStuckTime = 0.25f;
    KY_STATE_ENTER_TICK_EXIT
    // The speed multiplier with g seconds left of the ramp of t seconds.
    static float Multiplier(float g, float t, float start, float end);

    float m_chargeTimer = 0.0f;
    float m_fullDistance = 8.5f;
    float m_startMultiplier = 0.5f;
    float m_endMultiplier = 10.0f;
    float m_stuckTimer = kStuckTime;
    float m_lastDistance = 0.0f;
    float m_startX = 0.0f;
    // The multiplier of the last tick (for tests and logs).
    float m_multiplier = 0.0f;
};

// "shieldguychargeend": slides to a stop.
class KyFbiStateMachineComponent::StateShieldGuyChargeEnd final : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

// "shieldguymelee": the shield bash, lowered shield, sweeping on the clip's
// frames 20-22 from the last hit point to a point at the front edge, 0.5
// higher each frame.
class KyFbiStateMachineComponent::StateShieldGuyMeleeAttack final : public StateBase
{
public:
    static constexpr int32_t kFirstSweepFrame = 20;
    static constexpr int32_t kLastSweepFrame = 22;
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    Math::KyVector2 m_lastHit;
    // The sweeps of this bash (for tests and logs).
    int32_t m_sweeps = 0;
};

// --- the parachute --------------------------------------------------------------------------

// "parachute": floats down at the spawn's parachute speed, passing through
// platforms until the landing roll lets one hold it; on ground contact it
// drops the parachute and stands ("idle").
class KyFbiStateMachineComponent::StateParachute final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnStartShoot() override;
    bool OnDuvevRideStart() override { return ParachuteRideStart(); }
    void PostTick(float dt, bool paused) override { (void)dt, ParachuteLanded(paused); }
};

// "parachuteshoot": the air shot of the jetpack agent, fired while the agent
// floats on down; back to "parachute" when the shots of the attack are done.
class KyFbiStateMachineComponent::StateParachuteShoot final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void RestartShot() override { StartShot(); }
    bool OnDuvevRideStart() override { return ParachuteRideStart(); }
    void PostTick(float dt, bool paused) override { (void)dt, ParachuteLanded(paused); }
    void PrepareShot();
    void StartShot();

    float m_aimTimer = 0.0f;
    float m_cooldown = 0.0f;
    int32_t m_phase = 0;  // 0 aiming, 1 shot ordered, 2 firing complete
    int32_t m_shotsLeft = 0;
};

// "parachutealienride": the parachutist panics with an alien on its back and
// falls at "parachuteridespeedmultiplier" times its speed; a ride longer than
// "parachutetumbleridetime" ends in a face plant that throws the rider.
class KyFbiStateMachineComponent::StateParachuteDuvevRideFreakout final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    bool OnDuvevRideEnd(bool flag) override;

    float m_rideTime = 0.0f;
    bool m_thrown = false;
};

// "parachuteresistalienride": the armoured parachutist throws its rider on
// the "attack" frame and floats on.
class KyFbiStateMachineComponent::StateParachuteResistDuvevRide final : public StateResistDuvevRide
{
public:
    using StateResistDuvevRide::StateResistDuvevRide;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    void PostTick(float dt, bool paused) override { (void)dt, ParachuteLanded(paused); }
};

// --- driving a vehicle ---------------------------------------------------------------------

// "ride": the agent drives the vehicle it was mounted on ("Vehicle.SpawnDrivingVehicle").
// Its own body takes no part in collision and sits each frame on the spot its
// mount gives; its move orders steer the mount, its shots leave through the
// vehicle's gun (three aims: up, level, down), the damage of the vehicle's
// breakable shield shows on its "canopy" clip, and a death that nobody caused
// removes the vehicle.
class KyFbiStateMachineComponent::StateRide final : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override;
    bool OnStartShoot() override;
    bool OnDeath(const KyEntityHandle& killer) override;
    void PostTick(float dt, bool paused) override;

    // "BreakableShield.SendDamageState": the fraction clamped to [0, 1]; a
    // value that is not a number leaves the last one.
    void SetShieldDamage(float fraction, const char* sound);
    float GetShieldDamage() const { return m_shieldDamage.load(); }
    // The ride code a move order gives the mount: left (1) gives 2, right (2)
    // gives 1, none while a shot is aimed or cooling down.
    int32_t RideCodeFor(int32_t moveCode) const;
    // The canopy frame of a clip of frameCount frames at the shield fraction.
    static uint16_t CanopyFrame(uint16_t frameCount, float fraction);
    // The vehicle gun's aim (degrees) from the origin at the target: up 30,
    // level or down 30; -30 for a lobbing gun.
    static float VehicleAimAngle(const Math::KyVector2& origin, const Math::KyVector2& target, uint8_t facing,
                                 bool lob);
    // The replay's view of an attack starting (phase 2 for a moment) or ending.
    void ApplyRemoteAttack(bool started);

    int32_t m_phase = 0;  // 0 not shooting, 1 aiming, 2 cooling down
    float m_timer = 0.0f;
    int32_t m_shotsLeft = 0;
    bool m_firingComplete = false;
    std::atomic<float> m_shieldDamage{1.0f};
    KyStringFixed<64> m_shieldSound;

private:
    void StartShot();
    void PrepareShot(const KyEntityHandle& vehicle);
    void UpdateShooting(float dt);
    bool UpdateRidePosition(float dt);
    void UpdateCanopy();
    void ResetShooting();
};
