#pragma once

class KyCameraOrthographic;

// The gameplay camera that the HUD and gameplay utilities look through.
// Placeholder: one pointer that the camera's owner sets and clears; the camera
// manager and its camera switching come with the HUD and cameras issue.
namespace KyCameraUtils
{
// The active gameplay camera, or null when there is none.
KyCameraOrthographic* GetActiveCamera();
void SetActiveCamera(KyCameraOrthographic* camera);
}  // namespace KyCameraUtils
