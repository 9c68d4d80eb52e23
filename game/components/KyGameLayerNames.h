#pragma once

#include <cstdint>

// The screen layers by name ("layerbelowdefault" ... "layerdebugoverlay"), for
// readers that need a layer's index without the layer manager's class.
namespace KyGameLayerNames
{
// The index of the named layer, as KyGameLayerManager::ParseLayerName gives it.
int32_t Parse(const char* name);
}  // namespace KyGameLayerNames
