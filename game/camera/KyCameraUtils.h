#pragma once

#include <cstdint>

class KyCameraOrthographic;
class KyGameCameraManager;
class KyResourceManager;
struct KyBounds2D;
struct KyGameplayCameraSettings;

namespace tinyxml2
{
class XMLElement;
}

// The camera settings file and the questions the rest of the game asks about
// the cameras: which camera the world is seen through now, a copy of it at a
// chosen zoom, and the probe camera placed anywhere.
namespace KyCameraUtils
{
// "design\global\camera.xml"
constexpr const char* kCameraSettingsFile = "design\\global\\camera.xml";

// The running game's camera manager; null while no game runs or it has none.
KyGameCameraManager* GetGameCameraManager();
// Whether a game runs with its physics world.
bool HasGamePhysics();

// Reads the settings file into the camera manager given, or the game
// manager's (start-up loader job); false when the file or its "camera" root is
// missing.
bool LoadCameraSettings(KyResourceManager* resources, const char* fileName, KyGameCameraManager* into = nullptr);
// One "config" element; false when it was not stored for a fault (a config of
// another type is skipped with true).
bool ParseCameraConfig(const tinyxml2::XMLElement* config, KyGameCameraManager* into = nullptr);

// The camera the world is seen through now: the game's camera of the default
// world layer, or the answer to "QueryActiveCamera" while no game runs. Null
// when the game has no camera manager.
KyCameraOrthographic* GetActiveCamera();
// The active camera's view in world units; false without an active camera.
bool GetActiveCameraView(KyBounds2D& view);
// Copies the active camera into out with its zoom at t (0 to 1) between the
// camera's zoom limits; false, out untouched, without an active camera.
bool CopyActiveCamera(float t, KyCameraOrthographic& out);
// Camera 3 at (x, y) with the settings' zoom range and default zoom; null
// without it.
KyCameraOrthographic* PlaceProbeCamera(const KyGameplayCameraSettings& settings, float x, float y);
}  // namespace KyCameraUtils
