#pragma once

#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyVector2.h"
#include "game/actors/robots/KyLeaperAiComponent.h"

// The frog bot's brain ("frogbotai"). On the entity's authority peer it waits
// facing its player, walks up to it and leaps over it to a point beyond,
// shooting at a fixed angle during the leap; under an alien rider it only
// ends the ride with a jump once the rider has made enough small hops, and on
// a retreat command it flees sideways in small hops. It steers the frog's
// body (KyFrogBotStateMachineComponent) only through messages to its own
// entity.
class KyFrogBotAiComponent : public KyLeaperAiComponent
{
public:
    static constexpr const char* kTypeName = "frogbotai";
    enum eState : int32_t
    {
        kStateNone = -1,
        kStateWait = 0,
        kStateRun = 1,
        kStateJumpAttack = 2,
    };
    // The pause between hops of a retreat.
    static constexpr float kRetreatHopPause = 0.2f;

    KyFrogBotAiComponent();
    ~KyFrogBotAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    void SwitchInternalState(int32_t state);
    float GetIdleTimer() const { return m_idleTimer; }
    void SetJumpTarget(const Math::KyVector2& target) { m_jumpTarget = target; }
    float GetJumpDuration() const { return m_jumpDuration; }
    bool IsRidden() const { return m_ridden; }
    bool AreRideHopsDone() const { return m_rideHopsDone; }
    bool IsRetreating() const { return m_retreating; }
    uint32_t GetShotCount() const { return m_shots; }
    // The leap's landing point past the target, on the target's side of the frog.
    Math::KyVector2 LeapPastTarget(const Math::KyVector2& targetPosition) const;

private:
    void ReadTuning();
    int32_t HandlePostTick(float dt, bool paused);
    void UpdateMovement(float dt);
    int32_t UpdateMovementWait(float dt);
    int32_t UpdateMovementRun(bool& started);
    void UpdateMovementRetreat(float dt);
    void CheckDespawn();
    void SendMove(int32_t code);
    void SendJump();
    bool QueryJumping();
    void Shoot();
    Math::KyVector2 OwnPosition() const;
    bool TargetPosition(Math::KyVector2& out) const;
    void SendOwn(uint32_t id);

    bool m_despawnEnabled = true;
    bool m_ridden = false;
    bool m_rideHopsDone = false;
    bool m_wasJumping = false;
    bool m_retreating = false;
    float m_shotTimer = 0.0f;
    float m_jumpElapsed = 0.0f;
    float m_jumpDuration = 0.0f;
    int32_t m_retreatSide = -1;
    KyRandomRange m_distancePastTarget{3.0f, 2.0f};
    float m_fireFrequency = 0.1f;
    float m_fireStart = 0.1f;
    float m_fireEnd = 0.9f;
    float m_despawnDistance = -1.0f;
    float m_rideHopCount = 4.0f;
    float m_forceShootAngle = 0.0f;
    bool m_shootingAllowed = true;
    bool m_useBeam = false;
    bool m_shootWhileJumping = true;
    bool m_shootWhileNotJumping = false;
    bool m_stopExtraShots = false;
    uint32_t m_shots = 0;
};
