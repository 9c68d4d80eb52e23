#pragma once

#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyStateDeclarations.h"

// The states that belong to the flow of a level rather than to fighting: the
// set-up preview, leaving the mothership port, extraction, waiting for the end
// of the level, standing at a menu and the victory pose.

// The preview alien of the set-up screens: it stands and, once shooting is
// enabled, fires in a rhythm of 2-second cycles.
class KyCharacterStateMachineComponent::StateSetupIdle : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr float kCycle = 2.0f;
    static constexpr float kEvenThreshold = 0.5f;
    static constexpr float kOddThreshold = 1.75f;
    // Where the timer stands when shooting is switched on.
    static constexpr float kEnableShootTime = 1.65f;

    KY_STATE_ENTER_TICK_EXIT
    // "RequestEnableShoot".
    void EnableShoot(bool enable);

    float m_timer = 0.0f;
    bool m_shootEnabled = false;
    bool m_shootHeldLast = false;
    // A still pose: the first frame of "idle" with "guy" stopped.
    bool m_optionFlag = false;
    int32_t m_cycleCount = 0;
};

// The jump out of the lockbox level's shop room toward the port's landing point.
class KyCharacterStateMachineComponent::StateExitMothershipPort : public KyCharacterStateMachineComponent::StateBase
{
public:
    // Offsets up to this length give a straight-up jump.
    static constexpr float kStraightUpOffset = 2.0f;
    static constexpr float kStraightUpAccel = 16.0f;

    KY_STATE_ENTER_TICK_EXIT

    bool m_rising = false;
    bool m_landing = false;
    // The landing point's x minus the owner's x, written before the change.
    float m_targetOffset = 0.0f;
};

// Lifted out of the level by the extraction beam.
class KyCharacterStateMachineComponent::StateExtract : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr float kHideTime = 2.0f;
    static constexpr float kRemoteRepeat = 2.0f;

    KY_STATE_ENTER_TICK_EXIT
    bool CheckDragFall(const KyEntityHandle&) override { return false; }
    bool IsVisible() override { return m_time <= kHideTime; }

    float m_time = 0.0f;
    float m_remoteTimer = 0.0f;
};

// Hidden, untouchable and without control until the level ends.
class KyCharacterStateMachineComponent::StateWaitEndLevel : public KyCharacterStateMachineComponent::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    // No tick of its own, and leaving undoes nothing.
    void Tick(float) override {}
};

// Standing at the shop menu of the lockbox level.
class KyCharacterStateMachineComponent::StateInteractWithMenu : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr float kRepeat = 2.0f;

    KY_STATE_ENTER_TICK_EXIT
    void OnRequestExitMothershipPort(float x) override;

    float m_timer = 0.0f;
};

// A short victory pose.
class KyCharacterStateMachineComponent::StateShowOffPose : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnDeactivateAbility() override;
};

namespace KyCharacterFlowStates
{
// Enters "exitmothershipport" toward the port's landing point x (the no-position
// value walks nowhere).
void ExitMothershipPort(KyCharacterStateMachineComponent::StateBase& state, float x);
// Shows or hides the owner's graphic.
void SetOwnerVisible(KyCharacterStateMachineComponent& component, bool visible);
}  // namespace KyCharacterFlowStates
