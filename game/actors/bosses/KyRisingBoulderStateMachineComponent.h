#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

// One molten boulder of the mothership's arena ("risingboulderstatemachine"):
// a launch effect and a crater clip on the ground below it, then it rises to
// the apex it was given ("SetBoulderInitData": apex y and rise distance),
// slowing to a stop, hangs, falls with a constant acceleration and bursts on
// the ground, where it hides and is removed a second later by the machine
// that owns it. A boulder with no ground below it cannot land and is removed
// at once when it starts to fall. Its harm is its template's melee attack,
// switched off when it lands.
class KyRisingBoulderStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "risingboulderstatemachine";
    static constexpr int32_t kLaunchClipLayer = 1;
    // Seconds between the burst and the removal.
    static constexpr float kRemoveDelay = 1.0f;

    struct Settings
    {
        float risingSpeed = 1.0f;
        float hangTime = 1.0f;
        float fallAccel = 10.0f;
        KyStringFixed<64> spawnEffect;
        KyStringFixed<64> crashEndEffect;
        KyStringFixed<64> launchClipAsset;
    };

    class StateBase;

    KyRisingBoulderStateMachineComponent();
    ~KyRisingBoulderStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;
    void CopySettings(const KyRisingBoulderStateMachineComponent& from) { m_settings = from.m_settings; }

    const Settings& GetSettings() const { return m_settings; }
    float GetApexY() const { return m_apexY; }
    float GetRiseDistance() const { return m_riseDistance; }
    bool HasLaunchClip() const { return m_launchClip.GetId() != 0; }

    // --- for the states ---
    bool m_moving = false;
    bool m_launchPending = false;
    float m_velocityY = 0.0f;
    float m_accelY = 0.0f;
    void PlayTunableSound(const char* tunable);
    void ReleaseLaunchClip();
    void SpawnEffect(const KyStringFixed<64>& name);
    bool IsOwnedHere() const { return HasLocalAuthority(); }
    void Remove();

private:
    bool HasLocalAuthority() const;
    void CreateLaunchClip();

    Settings m_settings;
    KyMovieClipHandle m_launchClip;
    float m_apexY = -1.0f;
    float m_riseDistance = -1.0f;
};
