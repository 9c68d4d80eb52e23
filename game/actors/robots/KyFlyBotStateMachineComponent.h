#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

class KyParticleEffect;
class b2Fixture;

// The fly bot's body ("flybotstatemachine"): a state stack of named states
// (KyFlyBotStates_local.h) that flies the bot towards the destination its AI
// hands it, with hover wobble, vertical bob, altitude limits, dashes, jet
// boosts and knocks from hits, and answers the entity's messages about
// death, status effects, pushes and riders. It runs on every peer; the values
// every peer must agree on (dashes, altitudes, hover phase) are rolled from
// the spawn seed.
class KyFlyBotStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "flybotstatemachine";
    static constexpr float kTurnFrameTime = 0.033333335f;

    class StateBase;
    class StateSpawn;
    class StateFly;
    class StateFlyBoost;
    class StateFrozen;
    class StateDuvevRide;
    class StateGetFlipped;
    class StateDeath;
    class StateBombExplode;
    class StateCircleMegabot;

    // The damage a ride or flip crash deals the bot itself.
    static constexpr float kCrashDamage = 100.0f;
    // How long a circling buddy malfunctions when its health runs out.
    static constexpr float kMalfunctionTime = 8.0f;

    using KnockSettings = KyStateMachineUtils::KnockSettings;
    // The vertical bob ("verticalbob").
    struct BobSettings
    {
        float baseY = 0.0f;
        float amplitude0 = 0.0f;
        float frequency0 = 0.0f;
        float amplitude1 = 0.0f;
        float frequency1 = 0.0f;
        float delayTime = 0.0f;
    };

    KyFlyBotStateMachineComponent();
    ~KyFlyBotStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyFlyBotStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // --- for the AI ----------------------------------------------------------------
    bool IsAiControlled() const;
    bool UsesBeam() const { return m_useBeam; }
    float GetBeamIntervalMax() const { return m_beamInterval.m_base + m_beamInterval.m_spread; }
    float GetBeamInterval() const { return m_beamInterval.Roll("KyFlyBotStateMachineComponent::GetBeamInterval"); }
    float GetBeamCooldown() const { return m_beamCooldown.Roll("KyFlyBotStateMachineComponent::GetBeamCooldown"); }
    float GetAimMaxDistance() const { return m_aimMaxDistance; }
    float GetAimShootChance() const { return m_aimShootChance; }
    float GetForceShootAngle() const { return m_forceShootAngle; }
    float GetOffCamSpeed() const { return m_offCamSpeed; }
    void SetDestination(const Math::KyVector2& point) { m_destination = point; }
    const Math::KyVector2& GetDestination() const { return m_destination; }
    void SetRetreating(bool retreating) { m_retreating = retreating; }
    void SetFacing(uint8_t facing) { m_facing = facing; }
    uint8_t GetFacing() const { return m_facing; }
    void SetOffCamera(bool off) { m_offCamera = off; }
    const Math::KyVector2& GetVelocity() const { return m_velocity; }
    void SetVelocity(const Math::KyVector2& velocity) { m_velocity = velocity; }
    void RequestDeath();
    void SetFuseLit(bool lit);
    bool IsDead() const;
    bool HasDash() const;
    void OnSpawnerDied();
    void StartDuvevRide();
    void EndDuvevRide(bool tumble);
    bool IsInDuvevRide() const;
    bool IsInCircleMegabot() const;
    void RequestBombExplode(float delay);
    // The ride's time and drift for the AI's snapshot (0 without the state).
    void GetRideValues(float& time, float& drift) const;
    void SetRideValues(float time, float drift);
    void ApplyCircleMegabotTargets(int32_t megabotId, int32_t partnerId);
    // An alien grabs the bot, swings it over its head and throws it.
    void BeginGetFlipped(const KyEntityHandle& flipper, const Math::KyVector2& throwVector, uint8_t spin,
                         int8_t gravityPercent, bool immediate);
    bool GetPendingFlip(KyEntityHandle& flipper, Math::KyVector2& throwVector, uint8_t& spin,
                        int8_t& gravityPercent) const;
    // The network ids of the circled Megabot and the partner; -1 each
    // without the state.
    void GetCircleMegabotNetworkIds(int32_t& megabot, int32_t& partner) const;
    // The values the AI's snapshot carries.
    float m_speedMultiplier = 0.0f;
    float m_flightClock = 0.0f;
    float m_dashTimer = 0.0f;
    float m_dashSpeed = 0.0f;
    uint8_t m_rideStreamCounter = 0;
    KyRandomStream m_dashStream;

    // --- for the states --------------------------------------------------------------
    StateBase* GetTopState() const;
    KyMovieClipRef GetWarningClip() const;
    // Adds the knock velocity to the velocity and decays it (ApplyKnock): a
    // knock above the limit keeps its retained share each call, one at or
    // below it falls linearly; the knock bends downwards meanwhile.
    void ApplyKnock(bool project, float dt, Math::KyVector2& velocity);
    void RollDashPause();
    // Range roll from the dash stream: base + spread x unit, the base without
    // a draw when the spread is not above 0.
    float RollFromDashStream(const KyRandomRange& range);
    void SetJetSmoke(bool on);
    void RequestDespawn(bool dead);
    // The death bomb's delay, between the bounds the AI gives, rolled alike
    // on every peer from the spawn seed.
    float RollDeathBombDelay();
    bool UsesDeathBomb();
    // The death or bomb blast: a grenade on the authority peer, or a gun shot.
    void ThrowExplosion(const KyEntityHandle& credit, const KyStringFixed<64>& name, bool isGun);
    void ThrowDeathExplosion() { ThrowExplosion(m_credit, m_deathExplosion, m_deathExplosionIsGun); }
    void ThrowBombExplosion() { ThrowExplosion(m_credit, m_bombExplosion, m_bombExplosionIsGun); }
    // A ride or flip crash: the crasher is credited; with one, the bot
    // takes the crash damage from it.
    void Crash(const KyEntityHandle& crasher);
    bool HasCrashed() const { return m_crashed; }
    const KyStringFixed<64>& GetZeroHpParticle() const { return m_zeroHpParticle; }
    const KyStringFixed<64>& GetDeathGroundParticle() const { return m_deathGroundParticle; }
    void SetForceShootAngle(float degrees) { m_forceShootAngle = degrees; }

    const Math::KyVector2& GetKnock() const { return m_knock; }
    void SetKnock(const Math::KyVector2& knock) { m_knock = knock; m_previousKnock = {}; }
    const KnockSettings& GetKnockSettings() const { return m_knockSettings; }
    const BobSettings& GetBob() const { return m_bob; }
    float GetAltitudeMin() const { return m_altitudeMin; }
    float GetAltitudeMax() const { return m_altitudeMax; }
    float GetHoverPhase() const { return m_hoverPhase; }
    float GetSpawnerDiedCountdown() const { return m_spawnerDiedCountdown; }
    uint32_t GetSpawnSeed() const { return m_spawnSeed; }
    const KyEntityHandle& GetCreditHandle() const { return m_credit; }
    bool IsRetreating() const { return m_retreating; }
    bool IsOffCamera() const { return m_offCamera; }
    bool IsAllowedToBoost() const { return m_allowedToBoost; }
    bool HasJetSmoke() const { return m_jetSmokeEffect != nullptr; }

    // How far push walls reach into the bot's box this tick (0 for none):
    // flight keeps the horizontal speed at least the left push and at most
    // minus the right push.
    float GetLeftWallPush() const { return m_leftWallPush; }
    float GetRightWallPush() const { return m_rightWallPush; }

protected:
    friend class StateFly;
    friend class StateFlyBoost;
    friend class StateDuvevRide;

    // Registers the named states and enters "spawn".
    virtual void BuildStates();
    // Builds and registers the states every flying bot shares under their
    // names, and takes gravity off the body.
    void AddFlightStates();

    float m_leftWallPush = 0.0f;
    float m_rightWallPush = 0.0f;

private:
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleStatusEffect(KyEntityMessage& message);
    int32_t HandleExplodePush(KyEntityMessage& message);
    void HandleSpawnInfo(uint32_t seed);
    void UpdateDash(float dt);
    void UpdateJetSmoke();

protected:
    float m_aimMaxDistance = 0.5f;
    float m_aimShootChance = 0.4f;
    float m_forceShootAngle = 0.0f;
    uint32_t m_spawnSeed = 0;
    bool m_hasSpawnSeed = false;
    bool m_useBeam = false;
    bool m_creditExplodeSpawner = false;
    bool m_ignoreTumbleStatus = false;
    bool m_deathExplosionIsGun = false;
    bool m_bombExplosionIsGun = false;
    KyStringFixed<64> m_deathExplosion;
    KyStringFixed<64> m_bombExplosion;
    KyRandomRange m_dashTime;
    KyRandomRange m_dashSpeedRange;
    KyRandomRange m_dashCooldown;
    KyRandomRange m_altitudeExtremeMin;
    KyRandomRange m_altitudeExtremeMax{50.0f, 0.0f};
    KyRandomRange m_beamInterval;
    KyRandomRange m_beamCooldown;
    KyRandomRange m_initialSpeedX;
    KyRandomRange m_initialSpeedY;
    float m_initialSpeedMult = 1.0f;
    float m_initialSpeedMultDamp = 0.0f;
    float m_altitudeMin = 0.0f;
    float m_altitudeMax = 50.0f;
    float m_hoverAmount = 0.0f;
    float m_offCamSpeed = 1.0f;
    float m_leanFactor = 4.0f;
    float m_rotationLimit = 0.0f;
    KnockSettings m_knockSettings;
    BobSettings m_bob;
    Math::KyVector2 m_targetPoint;
    Math::KyVector2 m_destination;
    uint8_t m_facing = 0;
    Math::KyVector2 m_velocity;
    Math::KyVector2 m_knock;
    Math::KyVector2 m_previousKnock;
    Math::KyVector2 m_hurtDirection;
    float m_spawnerDiedCountdown = 0.0f;
    float m_hoverPhase = 0.0f;
    bool m_offCamera = false;
    float m_rideBoostSpeed = 0.0f;
    float m_rideBoostSpeedHorz = 0.0f;
    float m_rideBoostMaxHorz = 5.0f;
    float m_rideBoostTime = 0.0f;
    float m_rideFallAccel = 0.0f;
    float m_rideFallMaxSpeed = 0.0f;
    KyEntityHandle m_credit;
    KyEntityHandle m_spawner;
    KyStringFixed<64> m_jetSmokeName{"jetpacksmoke"};
    KyParticleEffect* m_jetSmokeEffect = nullptr;
    KyStringFixed<64> m_zeroHpParticle;
    KyStringFixed<64> m_deathGroundParticle;
    bool m_crashed = false;
    bool m_retreating = false;
    bool m_allowFlip = true;
    bool m_allowedToBoost = false;
    uint8_t m_jetSmokeBits = 0;  // bit 0 changed, bit 1 on
};
