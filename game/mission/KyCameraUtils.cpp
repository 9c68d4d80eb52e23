/*
 * Keeps the active camera as one global pointer, null until SetActiveCamera stores a camera.
 */
#include "game/mission/KyCameraUtils.h"

namespace
{
KyCameraOrthographic* g_activeCamera = nullptr;
}

namespace KyCameraUtils
{
KyCameraOrthographic* GetActiveCamera() { return g_activeCamera; }
void SetActiveCamera(KyCameraOrthographic* camera) { g_activeCamera = camera; }
}  // namespace KyCameraUtils
