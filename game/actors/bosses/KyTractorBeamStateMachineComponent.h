#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipBeamData.h"

// The brain of one mothership tractor beam ("mothershipbosstractorbeamstatemachine").
// It runs the beam's thirteen states: the white targeting beam, the yellow
// pull-up beam, the red lock beam and, for the huge beam, the full-screen
// yellow, red and purple beams; each state plays its clip and sets the
// beam's mode and settings on the same entity (KyTractorBeamComponent). It
// chases the destination x the boss sets, plays the beam's sound and tunes
// its "Beam" parameter (0 targeting, 1 pulling, 2 locking), tells the fight
// what the beam does, and destroys the beam once it has switched off.
class KyMothershipBossTractorBeamStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "mothershipbosstractorbeamstatemachine";
    static constexpr int32_t kStateCount = 13;
    static constexpr const char* kStateNames[kStateCount] = {
        "ontotargeting",      "targeting",          "targetingtoconstantpull", "constantpullupbeam",
        "constantpulltelltolock", "constantpulltolock", "lockentitiesinbeam",      "lockentitiestooff",
        "whitegrow2yellowfs", "yellowfs",           "yellowfs2redfs",          "redfs",
        "purplefs"};
    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        KyStringFixed<64> sound;
        float chaseRadius = 3.0f;
        float chaseSpeed = 10.0f;
        bool isHuge = false;
    };

    class StateBase;

    KyMothershipBossTractorBeamStateMachineComponent();
    ~KyMothershipBossTractorBeamStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    void CopySettings(const KyMothershipBossTractorBeamStateMachineComponent& from) { m_settings = from.m_settings; }
    const Settings& GetSettings() const { return m_settings; }

    // The horizontal speed of the chase for a distance to the destination:
    // none within 0.1, at most chaseSpeed either way beyond chaseRadius.
    static float ChaseVelocity(float difference, float chaseRadius, float chaseSpeed);

    // --- for the states -------------------------------------------------------------------
    void PlayAnim(const char* label);
    bool IsAnimFinished() const;
    void GotoState(const char* name);
    void SendBeam(uint32_t id, float value);
    void SendBeamMode(int32_t mode);
    void EnableBeam(bool enable);
    void Broadcast(uint32_t id);
    void BroadcastBool(uint32_t id, bool value);
    void BroadcastAllowDestinationUpdates(bool allow);
    void RestartSound();
    void StopSound();
    // Sets the "Beam" parameter of the playing sound; nothing without one.
    void SetBeamParameter(float value);
    const KySoundPlayHandle& GetSoundHandle() const { return m_sound; }
    void DestroyBeam();

    WhiteBeamData white{0.0f};
    YellowBeamData yellow{0.0f, 0.0f, 0.0f};
    RedBeamData red{0.0f, 0.0f};
    float redPercentage = 0.0f;
    float purplePercentage = 0.0f;
    float GetDestinationX() const { return m_destinationX; }
    bool IsHugeYellowPresent() const { return m_hugeYellowPresent; }
    bool IsHugeRedPresent() const { return m_hugeRedPresent; }

private:
    Settings m_settings;
    KySoundPlayHandle m_sound;
    float m_destinationX = 0.0f;
    bool m_hugeYellowPresent = false;
    bool m_hugeRedPresent = false;
    bool m_queriesSubscribed = false;
};
