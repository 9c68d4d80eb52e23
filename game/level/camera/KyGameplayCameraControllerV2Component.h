#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/camera/KyGameplayCameraSettings.h"

class KyGameCameraManager;
class KyGameUserManagerBase;

// A thing the gameplay camera frames (in memory only). A weight of at least 1
// makes a principal target; between 0 and 1 a secondary one whose weight falls
// to 0 between the drop-off distances from the principal group.
struct KyCameraTargetEntry
{
    KyEntityHandle entity;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float weight = 0.0f;
    float dropOffStart = 0.0f;
    float dropOffEnd = 0.0f;
    uint8_t latchAllowed = 1;
    uint8_t smooth = 0;
    // At most 0.001 leaves the entry out of the zoom rectangle; below 1 pulls
    // its screen position toward the centre.
    float presence = 1.0f;
    float currentWeight = 1.0f;
    uint8_t rightEscapeLatch = 0;
    uint8_t leftEscapeLatch = 0;
    uint8_t inExtractBeam = 0;
    uint8_t isPlayer = 0;
};

// Works out, tick by tick, where the shared gameplay camera should look and
// how far it should zoom ("gameplaycameracontrollerv2"): it frames its targets
// (the players and entities that asked) through dead zones, zooms to keep them
// on screen, keeps the view above the floor and inside the level's bounds,
// glides or jumps, shakes and plays cinematic moves. It writes no camera: the
// coordinator owns two controllers and blends their camera states into the
// gameplay camera.
class KyGameplayCameraControllerV2Component : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "gameplaycameracontrollerv2";

    // The controller's output.
    struct CameraState
    {
        float x = 0.0f;
        float y = 0.0f;
        float zoom = 1.0f;
        float minZoom = 1.0f;
        float maxZoom = 1.0f;
        uint8_t jumped = 0;
    };

    explicit KyGameplayCameraControllerV2Component(int32_t priority = 0);
    ~KyGameplayCameraControllerV2Component() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // --- Operations of the coordinator ---
    // The camera manager the coordinator works with; without one the game
    // manager's is used.
    void SetCameraManager(KyGameCameraManager* manager) { m_cameras = manager; }
    void RefreshCameraTargets();
    void CopyTargetsFrom(KyGameplayCameraControllerV2Component& other);
    void SetSettings(const KyGameplayCameraSettings& settings);
    void SetCameraState(const CameraState& state);
    bool IsCinematicActive();
    const CameraState& GetCameraState() const { return m_state; }

    // --- Read by the coordinator and tests ---
    const KyGameplayCameraSettings& GetCurrentSettings() const { return m_currentSettings; }
    const std::vector<KyCameraTargetEntry>& GetTargets() const { return m_targets; }
    float GetDesiredZoom() const { return m_desiredZoom; }
    float GetDesiredX() const { return m_desiredX; }
    float GetDesiredY() const { return m_desiredY; }
    float GetZoomFraction() const { return m_zoomFraction; }
    float GetGroundHeight() const { return m_groundHeight; }
    float GetCameraYLimit() const { return m_cameraYLimit; }
    float GetDownwardBias() const { return m_downwardBias; }
    float GetPlayerWeightScale() const { return m_playerWeightScale; }
    float GetTimeSincePrincipalChange() const { return m_timeSincePrincipalChange; }
    float GetShakeRemaining() const { return m_shakeRemaining; }
    // The view size in world units (camera 0's, read at PostInitialize).
    void SetViewSize(float width, float height)
    {
        m_viewWidth = width;
        m_viewHeight = height;
    }

    // Blends every float of from and to at t; the level bounds are not
    // written, and the tether flag is to's from t = 0.5 on.
    static void LerpSettings(const KyGameplayCameraSettings& from, const KyGameplayCameraSettings& to, float t,
                             KyGameplayCameraSettings& out);

private:
    void HandlePostTick();
    void HandleSetCameraTarget(const KyCameraTargetData& data, bool add);
    void InterpolateSettingsFromCurrent(const char* id, float duration);
    void AddPlayerTargets(const KyEntityHandle* players, int32_t count);
    void UpdateCinematic(float dt, bool snap);
    void ApplyToCameraState(float dt, bool snap);
    void ClearSettingsInterpolation();

    // Framing steps (KyGameplayCameraFraming.cpp).
    void UpdateGroundHeight(float x, bool jump);
    void UpdateDownwardBias(float dt);
    void UpdateTargetWeights();
    bool ComputeFramingPoint(float& x, float& y, float& z) const;
    bool ComputeDesiredPosition(bool snap);
    void ComputeDesiredZoom(bool snap);
    float ComputeCameraYLimit(float framingY, float zoom) const;
    float EffectiveWeight(const KyCameraTargetEntry& target) const;

    KyGameCameraManager* CameraManager() const;

    KyGameUserManagerBase* m_users = nullptr;
    KyGameCameraManager* m_cameras = nullptr;
    float m_desiredZoom = 1.0f;
    float m_groundHeight = 0.0f;
    float m_cameraYLimit = 0.0f;
    float m_timeBelowLine = 0.0f;
    float m_timeClearOfLine = 0.0f;
    float m_downwardBias = 0.0f;
    float m_desiredX = 0.0f;
    float m_desiredY = 0.0f;
    std::vector<KyCameraTargetEntry> m_targets;
    float m_cinematicZoom = 1.0f;
    float m_cinematicX = 0.0f;
    float m_cinematicY = 0.0f;
    float m_shakeRemaining = 0.0f;
    float m_shakeDuration = 0.0f;
    float m_shakeMagnitude = 0.0f;
    float m_timeSincePrincipalChange = 1000.0f;
    float m_playerWeightScale = 1.0f;
    std::atomic<uint8_t> m_targetsDirty{0};
    uint8_t m_tetherRemotePlayers = 1;
    uint8_t m_snapRequested = 0;
    float m_viewWidth = 0.0f;
    float m_viewHeight = 0.0f;
    CameraState m_state;
    KyCriticalSection m_teleportLock;
    float m_teleportX = 0.0f;
    float m_teleportY = 0.0f;
    uint8_t m_teleportPending = 0;
    KyCriticalSection m_targetLock;
    std::vector<KyCameraTargetEntry> m_requestedTargets;
    float m_zoomFraction = 1.0f;
    KyCriticalSection m_cinematicLock;
    KyCinematicCameraData m_cinematic;
    uint8_t m_cinematicEnded = 0;
    KyGameplayCameraSettings m_settingsFrom;
    KyGameplayCameraSettings m_settingsTo;
    float m_settingsElapsed = 0.0f;
    float m_settingsDuration = 0.0f;
    KyGameplayCameraSettings m_currentSettings;
    float m_weightScaleFrom = 1.0f;
    float m_weightScaleTo = 1.0f;
    float m_weightScaleElapsed = 0.0f;
    float m_weightScaleDuration = 0.0f;
};
