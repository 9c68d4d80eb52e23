#pragma once

#include <cstddef>
#include <cstdint>

#include "game/camera/KyGameplayCameraSettings.h"
#include "game/components/IKyLayerCameras.h"

class KyCameraOrthographic;

// The game's cameras and the named gameplay camera settings. Slot 0 is the
// gameplay camera all players share (the world layers draw through it), slot 1
// a spare camera of the same size, slot 2 the HUD's screen camera (window
// pixels) and slot 3 the probe camera that answers what a camera elsewhere
// would show. The settings come once from the camera settings file at
// start-up. Game thread only, except the start-up loader that fills the
// settings while nothing else reads them.
class KyGameCameraManager final : public IKyLayerCameras
{
public:
    static constexpr uint32_t kSlotCount = 4;
    static constexpr uint32_t kSlotGameplay = 0;
    static constexpr uint32_t kSlotSpare = 1;
    static constexpr uint32_t kSlotScreen = 2;
    static constexpr uint32_t kSlotProbe = 3;
    // World units per pixel.
    static constexpr float kPixelToWorld = 1.0f / 96.0f;

    KyGameCameraManager() = default;
    ~KyGameCameraManager() override;
    KyGameCameraManager(const KyGameCameraManager&) = delete;
    KyGameCameraManager& operator=(const KyGameCameraManager&) = delete;

    // Creates the four cameras; the world size is the window size in pixels
    // times kPixelToWorld. Cameras made by an earlier call go first.
    void InitCameras(float worldWidth, float worldHeight);
    // Puts a camera into a slot; the manager owns it from now on (the one
    // there before is deleted). Refused (false, the camera not taken) for an
    // index above 3.
    bool SetCamera(uint32_t index, KyCameraOrthographic* camera);
    // Null for an index above 3 or an empty slot.
    KyCameraOrthographic* GetCamera(uint32_t index) const override;
    // The camera chosen last (none for an index above 3).
    void SetActiveCamera(uint32_t index);
    KyCameraOrthographic* GetActiveCamera() const { return m_active; }
    // Once per game tick before the camera components move the cameras: the
    // current views become the ones the frames drawn until the next tick
    // blend from.
    void BeginCameraTick();

    // A second id with the same hash is refused with an error; the first stays.
    bool SetGameplayCameraSettings(const char* id, const KyGameplayCameraSettings& settings);
    // The first settings stored under the id's hash; null for an unknown id or
    // before any are stored. Valid until another configuration is added.
    const KyGameplayCameraSettings* FindCameraSettings(const char* id) const;
    size_t GetGameplayCameraSettingsCount() const;

    // Deletes the cameras and empties the settings.
    void Shutdown();

private:
    // The settings by id hash, in file order (kept out of this widely read header).
    struct SettingsStore;

    KyCameraOrthographic* m_cameras[kSlotCount] = {};
    KyCameraOrthographic* m_active = nullptr;
    SettingsStore* m_settings = nullptr;
};
