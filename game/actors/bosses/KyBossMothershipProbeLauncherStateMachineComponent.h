#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"

// A probe launcher of the mothership ("bossmothershipprobelauncherstatemachine"),
// a hatch under the saucer and one of its appendages. Started by the
// mothership's "probelauncher" attack it comes into view ("appear"), opens and
// drops an evil clone alien ("clonedrop": the clone leaves on the clip's
// "clonereleaseframe"), closes ("hatchclose"), hides and reports the attack
// finished; at that frame it also launches the probes the mothership allowed
// it ("SetNumberOfProbesAllowedToSpawn"), which belong to it from then on.
// Whatever its state it is the probes' home: a probe that has
// scanned a player announces its visit ("NotifyToExpectVisitor"), and when
// it comes within 0.75 of the drop point half a unit below the launcher the
// launcher takes it ("RequestDespawnDueToCustom") and drops a clone there.
class KyBossMothershipProbeLauncherStateMachineComponent : public KyBaseBossMothershipAppendageStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "bossmothershipprobelauncherstatemachine";
    static constexpr const char* kCategory = "boss_mothership_probe_launcher";
    static constexpr const char* kCloneTemplate = "mothership_evil_clone_duvev";
    static constexpr const char* kProbeCategory = "boss_mothership_probe";
    // A visiting probe within this distance of the drop point is taken.
    static constexpr float kArrivalRadiusSquared = 0.5625f;
    // The drop point lies this far below the launcher.
    static constexpr float kDropPointOffsetY = 0.5f;
    // Clones are drawn this far in front of the launcher.
    static constexpr int32_t kCloneDepthOffset = 5;
    // The network event: kind 0 and the probes allowed to spawn.
    static constexpr uint8_t kEventProbesAllowed = 0;
    static constexpr size_t kEventSize = 5;

    struct ProbeVisit
    {
        KyEntityHandle probe;
        KyEntityHandle scannedPlayer;
    };

    class StateBase;

    KyBossMothershipProbeLauncherStateMachineComponent();
    ~KyBossMothershipProbeLauncherStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    void CopySettings(const KyBossMothershipProbeLauncherStateMachineComponent& from)
    {
        KyBaseBossMothershipAppendageStateMachineComponent::CopySettings(from);
        m_cloneReleaseFrame = from.m_cloneReleaseFrame;
    }

    // Drops an evil clone at the point, in front of the launcher.
    void ReleaseClone(const Math::KyVector2& point);
    // On the host: launches as many probes at the point as the mothership
    // last allowed, each of them one of the launcher's home probes.
    void LaunchProbes(const Math::KyVector2& point);
    // The visits: new ones join, departed and dead probes leave, and every
    // probe near the drop point is taken and leaves a clone (latest first).
    void UpdateVisits();
    // Takes one probes-allowed event; false when it is not one.
    bool ApplyEvent(const uint8_t* data, size_t size);

    const std::vector<ProbeVisit>& GetHomeProbes() const { return m_homeProbes; }
    const std::vector<ProbeVisit>& GetNewVisitors() const { return m_newVisitors; }
    int32_t GetCloneReleaseFrame() const { return m_cloneReleaseFrame; }
    int32_t GetProbesAllowedToSpawn() const { return m_probesAllowedToSpawn; }
    uint32_t GetClonesReleased() const { return m_clonesReleased; }
    uint32_t GetProbesLaunched() const { return m_probesLaunched; }
    bool IsStartAttackPending() const { return m_startAttackPending; }
    void ClearStartAttackPending() { m_startAttackPending = false; }

private:
    void BuildStates();
    void HandlePostTick(float dt, bool paused);
    void SetProbesAllowedToSpawn(int32_t count);
    void ReadEvents();

    std::vector<ProbeVisit> m_homeProbes;
    std::vector<ProbeVisit> m_newVisitors;
    std::vector<KyEntityHandle> m_departedProbes;
    int32_t m_cloneReleaseFrame = 1;
    int32_t m_probesAllowedToSpawn = 0;
    uint32_t m_eventCursor = 0;
    uint32_t m_clonesReleased = 0;
    uint32_t m_probesLaunched = 0;
    bool m_startAttackPending = false;
    bool m_subscribed = false;
};
