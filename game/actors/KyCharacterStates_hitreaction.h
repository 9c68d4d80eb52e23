#pragma once

#include "game/actors/KyStateDeclarations.h"

// The states in which the alien reacts to being hit, pushed or held: flinch,
// explosion push, tumble, knockaway, heavy impact, frozen and the heavy
// tractor beam. Included by KyCharacterStates.h, which declares their base.

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class KyParticleEffect;

class KyCharacterStateMachineComponent::StateFlinch : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyCharacterStateMachineComponent::StateExplodePush : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr int32_t kGroundCheckDelay = 4;
    static constexpr float kControlDelay = 0.25f;

    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;

    KyStringFixed<64> m_effectName;
    Math::KyVector2 m_push;
    int32_t m_groundCheckDelay = 0;
    float m_controlDelay = 0.0f;
    float m_smokeTime = 0.0f;
    KyParticleEffect* m_effect = nullptr;
};

// The push-driven tumble: knocked up (phase 0), tumbling on the ground (1), resting (2).
class KyCharacterStateMachineComponent::StateTumble : public KyCharacterStateMachineComponent::StateBase
{
public:
    // Contact (or its loss) must last longer than this to count.
    static constexpr float kContactTime = 0.0234375f;
    static constexpr float kRestPushSpeed = 0.5f;

    KY_STATE_ENTER_TICK_EXIT
    void OnControlJump(bool dropDown) override;
    void SetPhase(int32_t phase);

    Math::KyVector2 m_startPush;
    bool m_reset = false;
    bool m_earlyExit = false;  // a later push or status effect allows an early jump
    int32_t m_phase = 0;
    float m_airTime = 0.0f;
    float m_groundTime = 0.0f;
};

class KyCharacterStateMachineComponent::StateKnockaway : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

    KyStringFixed<64> m_animName;
    Math::KyVector2 m_push;
    bool m_forceUp = false;
    bool m_endInHeavyImpact = false;
    bool m_faceAlongPush = false;
};

class KyCharacterStateMachineComponent::StateHeavyImpact : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void OnControlJump(bool dropDown) override;

    int32_t m_phase = 0;
    float m_time = 0.0f;
};

class KyCharacterStateMachineComponent::StateFrozen : public KyCharacterStateMachineComponent::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;
};

class KyCharacterStateMachineComponent::StateHeavyTractorBeamInfluence
    : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
};
