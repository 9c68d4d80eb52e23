/*
 * Owns four camera slots and a list of gameplay settings looked up by id hash. InitCameras fills
 * the slots and SetCamera can replace one; after that, the other methods work on whatever the
 * slots hold, and an empty slot is null. The active camera is only a borrowed pointer into the
 * slots, so code that deletes cameras also clears it. The settings store is created by the first
 * stored configuration, and until then lookups answer null and the count is 0.
 */
#include "game/camera/KyGameCameraManager.h"

#include <new>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/camera/KyGameplayCamera.h"


KyGameplayCamera::~KyGameplayCamera() = default;

// Code that asks the type sees an orthographic camera.
const KyTypeRecord* KyGameplayCamera::GetType() const { return KyCameraOrthographic::GetStaticType(); }

// Only the hash of an id is kept, not its text, so two ids with the same hash count as the same
// configuration.
struct KyGameCameraManager::SettingsStore
{
    struct Entry
    {
        uint32_t idHash;
        KyGameplayCameraSettings settings;
    };
    std::vector<Entry> entries;
};

KyGameCameraManager::~KyGameCameraManager()
{
    Shutdown();
    // Shutdown empties the store but keeps it allocated for reuse, so the store itself is freed
    // here, after Shutdown has used it.
    delete m_settings;
}

size_t KyGameCameraManager::GetGameplayCameraSettingsCount() const
{
    return m_settings != nullptr ? m_settings->entries.size() : 0;
}

void KyGameCameraManager::InitCameras(float worldWidth, float worldHeight)
{
    // The loop variable is a reference to the slot pointer, so the null is written into the array
    // and not into a copy.
    for (KyCameraOrthographic*& camera : m_cameras)
    {
        delete camera;
        camera = nullptr;
    }
    // The active camera was one of those just deleted. Nothing is active after this call until
    // SetActiveCamera chooses a slot again.
    m_active = nullptr;
    for (uint32_t slot : {kSlotGameplay, kSlotProbe})
    {
        KyGameplayCamera* camera = new (std::nothrow) KyGameplayCamera();
        if (camera == nullptr)
        {
            // Slots 1 and 2 are filled further down, so they stay null after this return; a
            // gameplay camera already made in slot 0 is kept.
            KyLog(kLogError, g_logChannelDefault, "KyGameCameraManager::InitCameras", "failed to allocate camera");
            return;
        }
        // A zero width or height leaves the camera with the size it was constructed with.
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
        // Half the window size on both axes: a 1280 x 720 window puts this camera at (640, 360).
        screen->SetPosition(width * 0.5f, height * 0.5f);
        m_cameras[kSlotScreen] = screen;
    }
}

KyCameraOrthographic* KyGameCameraManager::GetCamera(uint32_t index) const
{
    return index < kSlotCount ? m_cameras[index] : nullptr;
}

bool KyGameCameraManager::SetCamera(uint32_t index, KyCameraOrthographic* camera)
{
    if (index >= kSlotCount)
        return false;
    // Setting the camera a slot already holds must change nothing, since the delete below would
    // destroy the very camera being stored.
    if (m_cameras[index] != camera)
    {
        // Replacing the active camera leaves none active; the new one does not take over the role.
        // A null camera simply empties the slot.
        if (m_active == m_cameras[index])
            m_active = nullptr;
        delete m_cameras[index];
        m_cameras[index] = camera;
    }
    return true;
}

void KyGameCameraManager::SetActiveCamera(uint32_t index)
{
    // The activation hooks of both camera classes do nothing; only the choice is kept.
    m_active = GetCamera(index);
}

void KyGameCameraManager::BeginCameraTick()
{
    // Every filled slot is saved, not just the active one, so a camera that becomes active later
    // also has a previous state from this tick.
    for (KyCameraOrthographic* camera : m_cameras)
        if (camera != nullptr)
            camera->SavePreviousState();
}

bool KyGameCameraManager::SetGameplayCameraSettings(const char* id, const KyGameplayCameraSettings& settings)
{
    const uint32_t hash = KyHash::Compute(id != nullptr ? id : "");
    if (m_settings == nullptr)
        m_settings = new SettingsStore();
    for (const SettingsStore::Entry& entry : m_settings->entries)
        if (entry.idHash == hash)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameCameraManager::SetGameplayCameraSettings",
                  "Gameplay camera settings %s already exists. Ignoring new settings.", id != nullptr ? id : "");
            return false;
        }
    m_settings->entries.push_back({hash, settings});
    return true;
}

const KyGameplayCameraSettings* KyGameCameraManager::FindCameraSettings(const char* id) const
{
    if (m_settings == nullptr)
        return nullptr;
    const uint32_t hash = KyHash::Compute(id != nullptr ? id : "");
    // The pointer returned leads into the vector, so a later push_back may move the entry and
    // Shutdown destroys it.
    for (const SettingsStore::Entry& entry : m_settings->entries)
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
    if (m_settings != nullptr)
        m_settings->entries.clear();
}
