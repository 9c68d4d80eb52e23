#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"

// The M-beam arm of the mothership ("bossmothershipmbeamarmstatemachine"):
// it moves into place at one screen edge, charges, extends its wrist and
// sweeps a beam across the floor from hand frame 30 until the hand passes
// frame 56. Before the sweep it asks the positional marker manager on its
// entity for a row of ground markers; as the beam's ground point passes a
// marker the marker shows, and a moment later the host raises a molten
// boulder ("mothershipboss_moltenboulder") there. Its own shots are visual
// only. Every peer runs the sweep and its markers; boulders are created on
// the host and reach the others by replication.
class KyBossMothershipMBeamArmStateMachineComponent : public KyBaseBossMothershipAppendageStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "bossmothershipmbeamarmstatemachine";
    static constexpr const char* kBoulderTemplate = "mothershipboss_moltenboulder";
    static constexpr uint16_t kSweepStartFrame = 30;
    static constexpr uint16_t kSweepEndFrame = 56;

    struct Settings
    {
        float projectileInitialDelay = 0.0f;
        float projectileYDestinationFromGround = 0.0f;
        float projectileTimeOffset = 0.0f;
        int32_t numberOfProjectilesBase = 0;
        int32_t numberOfProjectilesSpread = 0;
        KyRandomRange waitTimeBeforeAttack;
        KyRandomRange initialRelativeXOffset;
        KyRandomRange projectileOffsetRange;
    };
    struct Marker
    {
        int32_t id = -1;
        KyEntityHandle marker;
        float x = 0.0f;
        float y = 0.0f;
        float delay = 0.0f;
        bool reached = false;
    };
    struct MarkerGroup
    {
        std::vector<Marker> markers;
        float spawnTimer = 0.0f;
        bool started = false;
    };

    class StateBase;

    KyBossMothershipMBeamArmStateMachineComponent();
    ~KyBossMothershipMBeamArmStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    void CopySettings(const KyBossMothershipMBeamArmStateMachineComponent& from)
    {
        KyBaseBossMothershipAppendageStateMachineComponent::CopySettings(from);
        m_beam = from.m_beam;
    }

    const Settings& GetBeamSettings() const { return m_beam; }
    bool IsFiring() const { return m_firing; }
    const std::vector<MarkerGroup>& GetGroups() const { return m_groups; }
    // The markers one sweep asks for: the base plus a draw over the spread
    // (a spread below 0 counts as 0).
    int32_t RollMarkerCount() const;
    void StartBeamSweep();
    void StopFiring() { m_firing = false; }
    // Where the beam meets the ground now; false when it meets nothing.
    bool FindBeamGroundHit(Math::KyVector2& out);
    void SpawnMoltenBoulder(const Math::KyVector2& position);
    void PlayTunableSound(const char* tunable);
    // The sweep's marker work of one "PostTick" after the states (the
    // beam's ground point, the groups' spawn timers, the boulders).
    void UpdateSweep(float dt, bool haveHit, const Math::KyVector2& hit);

private:
    void BuildStates();
    void RequestSpawnMarker(Marker& marker);
    void UpdateMarkers(float dt);

    Settings m_beam;
    bool m_firing = false;
    bool m_firstHitRecorded = false;
    float m_firstHitX = 0.0f;
    std::vector<MarkerGroup> m_groups;
    uint32_t m_eventCursor = 0;
};
