#pragma once

#include "game/actors/KyStateDeclarations.h"

// The states that act on another character: heaving a riding alien off
// ("flipalien"), being heaved ("getflipped"), throwing a ridden enemy
// ("flipenemy") and the melee attack. Included by KyCharacterStates.h.

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class KyCharacterStateMachineComponent::StateFlipDuvev : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;

    Math::KyVector2 m_lastSweepPoint;
    bool m_holdingFlipped = false;
};

class KyCharacterStateMachineComponent::StateFlipEnemy : public KyCharacterStateMachineComponent::StateBase
{
public:
    // The byte ranges the launch values travel in.
    static constexpr int32_t kMaxLaunchFrames = 255;
    static constexpr int32_t kMaxGravityAdjust = 127;

    KY_STATE_ENTER_TICK_EXIT
    // The launch of the thrown enemy for an aim (0 normal, 1 down, 2 up), y
    // growing downward, before the facing is applied.
    Math::KyVector2 ComputeLaunch(int32_t aim, bool mountOnGround) const;

    int32_t m_side = 0;
    int32_t m_aim = 0;
};

class KyCharacterStateMachineComponent::StateGetFlipped : public KyCharacterStateMachineComponent::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnMountPositionUpdate(float dt) override;
    bool FollowMount(float dt);

    int32_t m_pendingThrow = 0;
};

class KyCharacterStateMachineComponent::StateMeleeAttack : public KyCharacterStateMachineComponent::StateBase
{
public:
    // The frame of the attack animation that deals the hit.
    static constexpr int32_t kHitFrame = 3;

    KY_STATE_ENTER_TICK_EXIT
    // The animation showed this frame: a first showing of the hit frame deals the hit.
    void OnFrame(int32_t frame);
    // The frame of the attack animation the owner's clip shows, counted from 1
    // at the animation's label (0 when the clip is not in the animation), and
    // whether the clip has reached the animation's last frame. The animation
    // runs from its label to the frame before the clip's next label or to the
    // clip's end; a clip that stepped past it is put back on its last frame.
    int32_t AnimFrame(bool& atEnd);

    KyStringFixed<64> m_animName;
    int32_t m_highestFrame = 0;
    // The clip frame of the animation's label, read when the attack starts.
    int32_t m_labelFrame = 0;
};
