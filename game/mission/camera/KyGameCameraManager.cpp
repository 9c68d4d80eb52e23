/*
 * Owns a fixed set of camera slots and a table of gameplay camera settings looked up by hashed id.
 * InitCameras fills the slots and must run before SetActiveCamera can select a camera. The active
 * camera is a borrowed pointer to one of them, so it is cleared whenever the cameras are deleted.
 */
#include "game/mission/camera/KyGameCameraManager.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/mission/camera/KyGameplayCamera.h"


KyGameplayCamera::~KyGameplayCamera() = default;

// Code that asks the type sees an orthographic camera.
const KyTypeRecord* KyGameplayCamera::GetType() const { return KyCameraOrthographic::GetStaticType(); }

KyGameCameraManager::~KyGameCameraManager() { Shutdown(); }

void KyGameCameraManager::InitCameras(float worldWidth, float worldHeight)
{
    // Frees the cameras of an earlier call, so a repeated call does not leak them; the active
    // camera must then be chosen again.
    for (KyCameraOrthographic*& camera : m_cameras)
    {
        delete camera;
        camera = nullptr;
    }
    m_active = nullptr;
    for (uint32_t slot : {kSlotGameplay, kSlotProbe})
    {
        KyGameplayCamera* camera = new (std::nothrow) KyGameplayCamera();
        if (camera == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameCameraManager::InitCameras", "failed to allocate camera");
            return;
        }
        // A zero in either dimension keeps the size the camera was constructed with.
        if (worldWidth != 0.0f && worldHeight != 0.0f)
            camera->SetSize(worldWidth, worldHeight);
        m_cameras[slot] = camera;
    }
    if (auto* spare = new (std::nothrow) KyCameraOrthographic())
    {
        spare->SetSize(worldWidth, worldHeight);
        m_cameras[kSlotSpare] = spare;
    }
    if (auto* screen = new (std::nothrow) KyCameraOrthographic())
    {
        float width = 0.0f;
        float height = 0.0f;
        KyCameraOrthographic::GetScreenSize(width, height);
        screen->SetSize(width, height);
        screen->SetDirty();
        // A 1280 by 720 screen puts this camera at 640, 360.
        screen->SetPosition(width * 0.5f, height * 0.5f);
        m_cameras[kSlotScreen] = screen;
    }
}

KyCameraOrthographic* KyGameCameraManager::GetCamera(uint32_t index) const
{
    return index < kSlotCount ? m_cameras[index] : nullptr;
}

// An index of kSlotCount or above, or an empty slot, leaves no active camera.
void KyGameCameraManager::SetActiveCamera(uint32_t index)
{
    // The activation hooks of both camera classes do nothing; only the choice is kept.
    m_active = GetCamera(index);
}

void KyGameCameraManager::BeginCameraTick()
{
    for (KyCameraOrthographic* camera : m_cameras)
        if (camera != nullptr)
            camera->SavePreviousState();
}

// The first registration of an id wins. Only hashes are compared, so two ids with equal hashes
// count as the same one.
bool KyGameCameraManager::SetGameplayCameraSettings(const char* id, const KyGameplayCameraSettings& settings)
{
    const uint32_t hash = KyHash::Compute(id != nullptr ? id : "");
    for (const SettingsEntry& entry : m_settings)
        if (entry.idHash == hash)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameCameraManager::SetGameplayCameraSettings",
                  "Gameplay camera settings %s already exists. Ignoring new settings.", id != nullptr ? id : "");
            return false;
        }
    m_settings.push_back({hash, settings});
    return true;
}

// The result points into m_settings, so do not keep it across Shutdown or a later registration.
const KyGameplayCameraSettings* KyGameCameraManager::GetGameplayCameraSettings(const char* id) const
{
    const uint32_t hash = KyHash::Compute(id != nullptr ? id : "");
    for (const SettingsEntry& entry : m_settings)
        if (entry.idHash == hash)
            return &entry.settings;
    return nullptr;
}

void KyGameCameraManager::Shutdown()
{
    for (KyCameraOrthographic*& camera : m_cameras)
    {
        delete camera;
        camera = nullptr;
    }
    m_active = nullptr;
    m_settings.clear();
}
