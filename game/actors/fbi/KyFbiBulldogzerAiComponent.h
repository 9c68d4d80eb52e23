#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

// The FBI agent on a bulldozer ("fbibulldogzerai"): it crosses the screen
// once, from the side where it came in. It drives in, stops for 0.5-1 s once
// 1.5 units inside the view (turning to face its way), drives on across,
// backs off the other way after 0.25 s stuck, sweeps the bulldozer's blade
// along its front while it drives, and leaves 3 units past the far edge of
// the view. The driving sound "sb_agent_bulldogzer_movement" plays while it
// moves. Decides on the authority peer; the blade sweep runs on every peer.
class KyFbiBulldogzerAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbibulldogzerai";
    static constexpr const char* kDrivingSound = "sb_agent_bulldogzer_movement";
    static constexpr float kViewInset = 1.5f;
    static constexpr float kDespawnBeyondView = 3.0f;
    static constexpr float kStuckTime = 0.25f;
    static constexpr float kPauseBase = 0.5f;
    static constexpr float kPauseSpread = 0.5f;
    static constexpr float kSweepLift = 0.5f;
    static constexpr float kSweepReach = 0.7f;
    static constexpr float kSweepExpiry = 0.75f;

    enum eMode : int32_t
    {
        kModeNone = -1,
        kModeDriveIn = 0,
        kModePause = 1,
        kModeDriveAcross = 2,
    };

    explicit KyFbiBulldogzerAiComponent(int32_t priority = 0);
    ~KyFbiBulldogzerAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // One decision: the move code (0 none, 1 left, 2 right) for the agent at
    // x, whose bulldozer rolls (moving) and faces left or right, with the view
    // (m_valid false without a camera). Changes the mode and its timer.
    int32_t StepMode(float dt, float x, bool moving, bool facingLeft, const KyBounds2D& view);
    void ChangeMode(int32_t mode);

    int32_t GetMode() const { return m_mode; }
    bool IsMovingLeft() const { return m_movingLeft; }
    void SetMovingLeft(bool left) { m_movingLeft = left; }
    bool IsWalking() const { return m_walking; }
    float GetModeTimer() const { return m_modeTimer; }
    bool IsSweepPending() const { return m_sweepPending; }
    bool IsDrivingSoundPlaying() const { return !m_drivingSound.IsEmpty(); }
    bool HasAskedToDespawn() const { return m_despawnAsked; }

private:
    // The agent's bulldozer rolls: the body it rides on (or its own) moves.
    bool IsMoving() const;
    void StartDrivingSound();
    void StopDrivingSound();
    void HandlePostTick();
    void SweepBlade();

    int32_t m_mode = kModeNone;
    KySoundPlayHandle m_drivingSound;
    KyStateMachineUtils::RoleAiCommon m_common;
    bool m_movingLeft = true;
    bool m_walking = false;
    bool m_sweepPending = false;
    bool m_despawnAsked = false;
    Math::KyVector2 m_lastPosition;
    float m_modeTimer = 0.0f;
    KyBounds2D m_view;
};
