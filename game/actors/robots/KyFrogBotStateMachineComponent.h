#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/robots/KyLeaperBody.h"

class KyParticleEffect;
struct KyExplodePushData;
struct KyStatusEffectStateChange;

// The frog bot's body ("frogbotstatemachine"): fourteen named states
// (KyFrogBotStates_local.h) that walk, turn, leap (plain or aimed by the AI),
// melee, tumble, face-plant, carry an alien rider, get flipped and thrown,
// freeze, burn and die. It flashes when hurt, plays its run and jump sounds,
// and replicates the control inputs its states accept, which the other peers
// replay on their copy.
class KyFrogBotStateMachineComponent : public KyLeaperBody
{
public:
    static constexpr const char* kTypeName = "frogbotstatemachine";
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;
    // The frog's own network flags, above the shared jump flags.
    static constexpr uint8_t kNetRideStart = 0x04;
    static constexpr uint8_t kNetSteer = 0x08;
    static constexpr uint8_t kNetFlip = 0x10;
    static constexpr uint8_t kNetFacePlant = 0x20;
    static constexpr uint8_t kNetMoveTo = 0x40;
    static constexpr uint8_t kNetLanded = 0x80;
    // A copy still in its jump this long after its own body came down ends
    // the jump by itself (the authority's landing never came).
    static constexpr float kCopyLandingWait = 1.0f;

    class StateBase;
    class StateSpawn;
    class StateIdle;
    class StateRun;
    class StateTurn;
    class StateJump;
    class StateMeleeAttack;
    class StateDeath;
    class StateDuvevRide;
    class StateFacePlant;
    class StateTumble;
    class StateGetFlipped;
    class StateExplodePush;
    class StateFrozen;
    class StateFireFreakout;

    KyFrogBotStateMachineComponent();
    ~KyFrogBotStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyFrogBotStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // --- for the states ---------------------------------------------------------------
    StateBase* GetTopState() const;
    const KyStringFixed<64>& GetAttackCue() const { return m_attackCue; }
    float GetFreakoutSpeed() const { return m_freakoutSpeed; }
    float GetFreakoutSteerChance() const { return m_freakoutSteerChance; }
    float GetMidAirRideEndLaunch() const { return m_midAirRideEndLaunch; }
    int32_t GetRideZAdjust() const { return m_rideZAdjust; }
    float GetHurtFlash() const { return m_hurtFlash; }
    const Math::KyVector2& GetPushVector() const { return m_push; }
    void SetPushVector(const Math::KyVector2& push) { m_push = push; }
    float GetFacePlantSpeed() const { return m_facePlantSpeed; }
    void SetFacePlantSpeed(float speed) { m_facePlantSpeed = speed; }
    const Math::KyVector2& GetMoveToTarget() const { return m_moveTo; }
    bool ExplodesOnDeath() const { return (m_deathFlags & 1) != 0; }
    void KeepKiller(const KyEntityHandle& killer) { m_killer = killer; }
    const KyEntityHandle& GetKiller() const { return m_killer; }
    // Decides once per spawn, from the spawn seed, whether the frog explodes on death.
    void RollExplodeOnDeath(uint32_t seed);
    // Adds (on) or removes the ride depth adjustment of the collision component.
    void AdjustRideDepth(bool on);
    // The collision filter of a ridden frog (mask and category bits of its volumes).
    void SetRiddenCollision(bool on);
    void SetRidingAllowed(bool allow);
    // Where the last jump came down. The authority sends its landing point;
    // a copy ends its jump when that arrives, put at the authority's point
    // (its own body, moved by the authority's snapshots, comes down a frame
    // or two apart).
    const Math::KyVector2& GetLandingPoint() const { return m_landing; }
    // Keeps the frog's position as the landing point; the authority sends it.
    void NoteLanding();

private:
    bool WantsJump() override;
    void SendOwnEvents(uint8_t flags) override;
    bool ApplyOwnEvent(const uint8_t* data, size_t size) override;
    void FinishReplay(uint8_t noted) override;

    void BuildStates();
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleStatusEffect(bool enter, const KyStatusEffectStateChange* change);
    int32_t HandleMelee(const KyStringFixed<64>& label);
    int32_t HandleGetFlipped(KyEntityMessage& message);
    int32_t HandleExplodePush(const Math::KyVector2& source, const KyExplodePushData* data);
    void HandleHurt(KyEntityMessage& message);
    void SetAttachedEffect(KyParticleEffect* effect, float seconds);

    KyStringFixed<64> m_attackCue;
    Math::KyVector2 m_moveTo;
    Math::KyVector2 m_lastSentMoveTo;
    float m_facePlantSpeed = 0.0f;
    float m_freakoutSpeed = 0.0f;
    float m_freakoutSteerChance = 0.1f;
    float m_midAirRideEndLaunch = 0.0f;
    bool m_allowFlipThrow = true;
    int32_t m_rideZAdjust = 3;
    float m_hurtFlash = 0.0f;
    float m_explodePushForceMultiplier = 1.0f;
    Math::KyVector2 m_push;
    Math::KyVector2 m_landing;
    Math::KyVector2 m_authorityLanding;
    KyParticleEffect* m_effect = nullptr;
    float m_effectTimer = 0.0f;
    KyEntityHandle m_killer;
    uint8_t m_deathFlags = 0;
    // The flip a peer replays: flipper network id, range words and flag bytes.
    int32_t m_flipperId = -1;
};
