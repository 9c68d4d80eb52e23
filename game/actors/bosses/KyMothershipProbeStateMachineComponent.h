#pragma once

#include <cstdint>

#include "game/actors/robots/KyFlyBotStateMachineComponent.h"

// The body of a mothership probe ("mothershipprobestatemachine"): a flying
// robot with the fly bot's flight, boost, ride, flip, frozen, death and bomb
// states, which also scans a player. Its AI (KyMothershipProbeAiComponent)
// says every post-tick whether the target stands in the scan window
// ("SendScanState"); while it does the scan fills at "scan.percentagepersecond"
// percent a second, otherwise it falls back at "scan.decaypercentagepersecond".
// At a full scan the body tells its own entity "NotifyFullScanReached", once;
// after that the scan no longer changes.
class KyMothershipProbeStateMachineComponent : public KyFlyBotStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "mothershipprobestatemachine";

    KyMothershipProbeStateMachineComponent();
    ~KyMothershipProbeStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    void CopySettings(const KyMothershipProbeStateMachineComponent& from);

    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void PostInitialize() override;

    // One step of the scan: filled by dt x rate while scanning, drained by
    // dt x decay otherwise, kept within [0, 1]. Reports when it reaches 1.
    static float StepScan(float progress, bool scanning, float dt, float rate, float decay, bool& full);
    // The scan's step at an unpaused post-tick (nothing after the full scan).
    void UpdateScan(float dt);

    float GetScanProgress() const { return m_scanProgress; }
    float GetScanRate() const { return m_scanRate; }
    float GetScanDecayRate() const { return m_scanDecayRate; }
    bool IsScanning() const { return m_scanning; }
    bool IsFullScanReached() const { return m_fullScanReached; }
    bool IsArmourBroken() const { return m_armourBroken; }

protected:
    // The eight flight states, entering "spawn".
    void BuildStates() override;

private:
    float m_scanProgress = 0.0f;
    float m_scanRate = 1.0f;
    float m_scanDecayRate = 1.0f;
    bool m_scanning = false;
    bool m_fullScanReached = false;
    bool m_scanningReported = false;
    bool m_armourBroken = false;
};
