#pragma once

class KyGameLayerManager;

// The counted hold of the game's world layers, for the code that builds a
// level (the layer manager's own header is heavy). Each does nothing without
// a layer manager.
namespace KyGameLayerHold
{
void Suspend(KyGameLayerManager* layers);
void Resume(KyGameLayerManager* layers);
bool IsSuspended(const KyGameLayerManager* layers);
}  // namespace KyGameLayerHold
