#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

class KyParticleEffect;

// The hunter's body ("hunterstatemachine"): a state stack of five states
// (KyHunterStates_local.h) that hovers the flying robot in a figure eight
// round its anchor, dashes to the points its AI (KyHunterAiComponent) orders
// through MoveTo, jumps sideways out of a player's way, freezes and dies. It
// steers the body by its move velocity, tilts it with its horizontal speed
// and adds the decaying knock of tumble hits. Other peers follow through its
// snapshot (anchor, phase, ordered move, evade).
class KyHunterStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "hunterstatemachine";
    // A dash or evade is over this close to its goal.
    static constexpr float kArriveDistance = 0.015625f;
    // Seconds the body is pushed upwards after touching ground.
    static constexpr float kLiftTime = 0.125f;
    static constexpr float kLiftSpeed = 8.0f;
    // Seconds between the hover state's turn and evade checks.
    static constexpr float kRecheckTime = 0.375f;

    class StateBase;
    class StateHover;
    class StateDash;
    class StateEvade;
    class StateFrozen;
    class StateDeath;

    // A speed ramp: the minimum speed at and below the near distance, the
    // full speed at and beyond the far one, linear between.
    struct Ramp
    {
        float speed = 2.0f;
        float minSpeed = 2.0f;
        float slowMaxDist = 1.0f;
        float slowMinDist = 1.0f;
        float At(float distance) const;
    };
    struct Hover
    {
        float range = 0.5f;
        float speed = 1.0f;
        float cycleTime = 1.0f;
    };
    struct Evade
    {
        float sprint = 1.0f;
        Ramp ramp{1.0f, 1.0f, 1.0f, 1.0f};
        float checkDeltaX = 1.0f;
        float checkCloseDeltaY = 1.0f;
        float checkFarDeltaY = 1.0f;
        float checkFall = 0.0f;
    };

    KyHunterStateMachineComponent();
    ~KyHunterStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyHunterStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The point of the figure eight at the phase round the anchor: x by
    // cos(phase) x 2 range, y by sin(2 phase) x range.
    static Math::KyVector2 FigureEight(const Math::KyVector2& anchor, float range, float phase);
    // The unit direction from the vector, or (0, 0) for a zero or
    // non-finite one (a goal reached exactly gives no direction).
    static Math::KyVector2 UnitOrZero(const Math::KyVector2& v, float& length);

    // --- for the AI ---------------------------------------------------------------------
    void MoveTo(const KyEntityHandle& target, const Math::KyVector2& point);
    bool IsInHoverState() const;
    float GetCeilingLimit() const { return m_ceiling; }
    float GetFloorLimit() const { return m_floor; }

    // --- for the states -----------------------------------------------------------------
    void SetAnchor(const Math::KyVector2& point);
    const Math::KyVector2& GetAnchor() const { return m_anchor; }
    float GetHoverPhase() const { return m_hoverPhase; }
    const Math::KyVector2& GetMoveTarget() const { return m_moveTarget; }
    bool IsMoveRequested() const { return m_moveRequested; }
    void ClearMoveRequest() { m_moveRequested = false; }
    const KyEntityHandle& GetMoveTargetEntity() const { return m_moveTargetEntity; }
    float GetEvadeOffset() const { return m_evadeOffset; }
    void SetEvadeOffset(float offset) { m_evadeOffset = offset; }
    const Math::KyVector2& GetTumble() const { return m_tumble; }
    void SetTumble(const Math::KyVector2& tumble) { m_tumble = tumble; m_previousTumble = {}; }
    const KyEntityHandle& GetKiller() const { return m_killer; }
    const KyStringFixed<64>& GetDeathGrenade() const { return m_deathGrenade; }
    const KyStringFixed<64>& GetDashSound() const { return m_dashSound; }
    bool SkipsTurnAnim() const { return m_skipTurnAnim; }
    const Evade& GetEvade() const { return m_evade; }
    void SetTiltTarget(float degrees);
    void RequestTrail(int32_t request) { m_trailRequest = request; }
    bool HasTrail() const { return m_trail != nullptr; }

    // Hover motion for the tick; nothing for dt <= 0 or without a body.
    void UpdateHoverMotion(float dt);
    // Dash (or, with evade, evade) motion towards the goal; true on arrival.
    bool UpdateDashMotion(float dt, const Math::KyVector2& goal, bool evade);
    // Adds the tumble to v (taking out the last tumble's share with brake)
    // and decays it.
    void ApplyTumble(bool brake, float dt, Math::KyVector2& v);
    // The turn animation is over (at once with "skipturnanim").
    bool IsTurnAnimDone() const;
    // Sets evade offset from the first player coming at the hunter.
    void CheckEvade();
    void FlipFacing();
    bool FacesLeft() const;

private:
    int32_t HandleStatusEffect(KyEntityMessage& message);
    void ApplyTilt(float dt);
    void UpdateDashTrailRequest();
    StateBase* GetTopState() const;
    void BuildStates();
    // The states, registered on a clone made for its memory.
    void MakeStartUpBlocks() override;

    Hover m_hover;
    KyStringFixed<64> m_trailParticle;
    KyStringFixed<64> m_dashSound;
    Ramp m_dash;
    Evade m_evade;
    float m_ceiling = 4.0f;
    float m_floor = 1.0f;
    KyStateMachineUtils::KnockSettings m_tumbleSettings;
    KyStringFixed<64> m_deathGrenade;
    bool m_skipTurnAnim = false;

    Math::KyVector2 m_anchor;
    Math::KyVector2 m_hoverVelocity;
    float m_hoverPhase = 0.0f;
    Math::KyVector2 m_moveTarget;
    bool m_moveRequested = false;
    float m_evadeOffset = 0.0f;
    KyEntityHandle m_moveTargetEntity;
    Math::KyVector2 m_hurtDirection;
    Math::KyVector2 m_tumble;
    Math::KyVector2 m_previousTumble;
    KyEntityHandle m_killer;
    KyParticleEffect* m_trail = nullptr;
    int32_t m_trailRequest = 0;
    float m_tiltTarget = 0.0f;
    float m_liftTimer = 0.0f;
};
