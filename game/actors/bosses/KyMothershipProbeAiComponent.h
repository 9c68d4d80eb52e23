#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/robots/KyFlyBotAiComponent.h"

class KyMothershipProbeStateMachineComponent;

// The brain of a mothership probe ("mothershipprobeai"): the fly bot's brain
// (range beside the target, shots, retreat, fuse, entrance speed, flip and
// off-camera events, prediction on the other peers) with a scan. The probe
// chases a living player no other probe chases; at every unpaused post-tick
// it tells its body whether that player stands in its scan window
// ("SendScanState"). Once the body reports the full scan the probe turns
// for the probe launcher that spawned it (or the first launcher there is),
// announces its visit ("NotifyToExpectVisitor", with the scanned player),
// and the launcher, when the probe arrives, takes it and drops a clone.
// A probe removed on its way home tells the launcher, once.
class KyMothershipProbeAiComponent : public KyFlyBotAiComponent
{
public:
    static constexpr const char* kTypeName = "mothershipprobeai";
    static constexpr const char* kLauncherCategory = "boss_mothership_probe_launcher";

    // The scan window around the target ("scan.*" tunables).
    struct ScanWindow
    {
        float xDist = 1.0f;
        float yUpDist = 0.5f;
        float yDownDist = 0.0f;
        float breakRadius = 2.0f;
    };

    KyMothershipProbeAiComponent();
    ~KyMothershipProbeAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Whether the probe at `probe` (facing right when facingRight) scans a
    // target at `target`: a scan in progress holds while the target is
    // nearer than the break radius; a new one needs the target within the
    // window and the probe facing it (or nearly above it).
    static bool InScanWindow(const ScanWindow& window, const Math::KyVector2& probe, bool facingRight,
                             const Math::KyVector2& target, bool alreadyScanning);
    // Tells the body whether the target is being scanned.
    void UpdateScanState();
    // The launcher that spawned the probe, else the first of the launchers;
    // the null handle without one.
    KyEntityHandle FindSpawningLauncher() const;

    bool IsReturningToLauncher() const { return m_returningToLauncher; }
    const KyEntityHandle& GetScannedPlayer() const { return m_scannedPlayer; }
    const ScanWindow& GetScanWindow() const { return m_scan; }
    KyMothershipProbeStateMachineComponent* GetProbeMachine() const;

protected:
    void ChooseTarget(float dt, const KyEntity& entity) override;

private:
    // A living player no other probe targets, chosen by the shared
    // generator; the null handle when none is left.
    KyEntityHandle PickUntargetedPlayer() const;
    void HandleFullScanReached();
    void SubscribeScan(bool on);

    ScanWindow m_scan;
    KyEntityHandle m_scannedPlayer;
    bool m_returningToLauncher = false;
    bool m_scanSubscribed = false;
};
