#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/fbi/KyFbiVanComponents.h"

class KyStateStack;
class KyComponentCollision;

// The flying FBI van's body ("fbiskyvanstatemachine"): it flies at the speed
// and tilt its AI sends, faces where it is told, and shows the van as a clip
// of its own ("fbi.skyvan") drawn above the entity. While its AI lets it, it
// asks the AI director for agents every few seconds, dropping them 1.25
// below and 0.75 ahead of its middle. When it dies it falls, blows up with
// the grenade "fbi_sky_van_blast" on its killer's account, and despawns.
class KyFbiSkyVanStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbiskyvanstatemachine";
    static constexpr const char* kVanClip = "fbi.skyvan";
    static constexpr const char* kBlastGrenade = "fbi_sky_van_blast";
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;
    // The tilt turns at most this fast (pi / 8 radians a second) and stops
    // within a quarter of a degree of its target.
    static constexpr float kMaxTiltRate = 0.3926991f;
    static constexpr float kTiltDeadZone = 0.0043633f;
    static constexpr float kDropAhead = 0.75f;
    static constexpr float kDropBelow = 1.25f;

    class StateBase;
    class StateFly;
    class StateDeath;

    explicit KyFbiSkyVanStateMachineComponent(int32_t priority = 0);
    ~KyFbiSkyVanStateMachineComponent() override;
    KY_COMPONENT_TYPE_DECLARATIONS

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // --- what the states and tests use ---------------------------------------------------
    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    KyComponentCollision* GetCollision() const;
    const Math::KyVector2& GetSpeed() const { return m_speed; }
    float GetTargetRotation() const { return m_targetRotation; }
    float GetSpawnCooldown() const { return m_spawnCooldown; }
    float GetDeathFallGravity() const { return m_deathFallGravity; }
    float GetHurtFlash() const { return m_hurtFlash; }
    bool IsSpawningEnabled() const { return m_spawningEnabled; }
    bool IsSpawnRequested() const { return m_spawnRequested; }
    void RequestSpawn() { m_spawnRequested = true; }
    void RequestBlast() { m_blastRequested = true; }
    bool IsBlastFired() const { return m_blastFired; }
    const KyEntityHandle& GetKiller() const { return m_killer; }
    const std::vector<KyEntityHandle>& GetRiders() const { return m_riders; }
    const KyStringFixed<64>& GetZeroHealthParticle() const { return m_zeroHealthParticle; }
    const KyStringFixed<64>& GetGroundParticle() const { return m_groundParticle; }
    KyMovieClipObject* GetVanClip() const;
    const KyStringFixed<64>& GetClipLabel() const { return m_clipLabel; }
    // Plays the label on the entity's graphic and has the van clip follow.
    void PlayLabel(const char* label, bool restart);
    // Turns the body towards the target rotation (see kMaxTiltRate).
    void Tilt(float dt) const;
    // The angular velocity that turns the body from its angle to the target
    // within a tick of dt: the gap over dt, at most kMaxTiltRate either way,
    // 0 within the dead zone.
    static float TiltRate(float angle, float target, float dt);
    // Where the agents are asked to appear: ahead of the middle in the facing
    // direction, below it.
    static Math::KyVector2 DropPoint(const Math::KyVector2& van, float scaleX);
    // How many spawn requests reached the director (for tests and logs).
    int32_t GetSpawnRequestCount() const { return m_spawnRequests; }

private:
    void BuildStates();
    int32_t HandlePostTick(float dt, bool paused);
    void SendSpawnRequest();
    void FireBlast();
    void FollowVanClip();
    void SetFacing(bool right);
    void Subscribe(bool on);

    std::unique_ptr<KyStateStack> m_states;
    KyMovieClipHandle m_vanClip;
    // Whose blow finished the van: the blast is thrown on that player's
    // account (the van's own when nobody is known).
    KyEntityHandle m_killer;
    float m_hurtFlash = 0.0f;
    float m_lastDt = 0.0f;
    int32_t m_pendingDepth = 0;
    float m_spawnCooldown = 6.0f;
    float m_targetRotation = 0.0f;
    float m_deathFallGravity = 0.0f;
    Math::KyVector2 m_speed;
    std::vector<KyEntityHandle> m_riders;
    KySharedSpawnRules m_spawnables;
    KyStringFixed<64> m_spawnSound;
    KyStringFixed<64> m_zeroHealthParticle;
    KyStringFixed<64> m_groundParticle;
    KyStringFixed<64> m_clipLabel;
    int32_t m_spawnRequests = 0;
    bool m_blastRequested = false;
    bool m_blastFired = false;
    bool m_spawnRequested = false;
    bool m_spawningEnabled = true;
    bool m_depthPending = false;
    bool m_clipLabelChanged = false;
    bool m_clipLabelRestart = false;
    bool m_subscribed = false;
};
