#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"

// The grab arm of the mothership's agent toss ("bossmothershipgrabarmstatemachine"):
// it reaches in from outside one screen edge, grabs agents ("reload"), holds
// them, throws them toward the players (a shot of its own armory at the
// angle from its receiver to its muzzle, on hand frame 41) and withdraws.
// Two can work at once; only the one that withdraws last tells the
// controller that the attack is over. The authority rolls the idle times
// and sends them to the other peers, whose arms take them.
class KyBossMothershipGrabArmStateMachineComponent : public KyBaseBossMothershipAppendageStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "bossmothershipgrabarmstatemachine";
    static constexpr const char* kCategory = "boss_mothership_grab_arm";
    // The hand frames of the grab (depth in front of the mothership, then
    // back) and of the throw.
    static constexpr uint16_t kGrabFrontFrame = 14;
    static constexpr uint16_t kGrabBackFrame = 52;
    static constexpr uint16_t kThrowFrame = 41;
    static constexpr int32_t kGrabFrontDepth = 250;
    // The network event: kind 0, the two idle times.
    static constexpr uint8_t kEventIdleTimes = 0;
    static constexpr size_t kEventSize = 9;

    struct Settings
    {
        MovementSet genMovement;
        MovementSet preTossMovement;
        KyStringFixed<64> reloadEffect;
        float relativeShootAngle = 0.0f;
        KyRandomRange idleTimeWithoutAgentInHand;
        KyRandomRange idleTimeWithAgentInHand;
    };

    class StateBase;

    KyBossMothershipGrabArmStateMachineComponent();
    ~KyBossMothershipGrabArmStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    void CopySettings(const KyBossMothershipGrabArmStateMachineComponent& from)
    {
        KyBaseBossMothershipAppendageStateMachineComponent::CopySettings(from);
        m_grab = from.m_grab;
    }

    const Settings& GetGrabSettings() const { return m_grab; }
    float GetIdleWithoutAgent() const { return m_idleWithoutAgent; }
    float GetIdleWithAgent() const { return m_idleWithAgent; }
    float GetInitialDelay() const { return m_initialDelay; }
    // The throw angle in degrees: from "damage_receiver" to "muzzle" of the
    // entity's graphic, mirrored for a left-facing arm, plus the setting.
    float CalculateShootAngle() const;
    void PlayGrabAgentsSound();
    // Whether a state is on top that is not resting out of sight.
    bool IsActive() const;
    // Reports the finished attack unless another grab arm is still out.
    void NotifyIfLastArm();
    // Takes one idle-times event; false when it is not one.
    bool ApplyEvent(const uint8_t* data, size_t size);

private:
    void BuildStates();
    void HandleInitializeForAttack(const KyAppendageReInitializeData& data);
    void SendIdleTimes();
    void ReadIdleTimes();

    Settings m_grab;
    float m_idleWithoutAgent = 0.0f;
    float m_idleWithAgent = 0.0f;
    float m_initialDelay = 0.0f;
    uint32_t m_eventCursor = 0;
};
