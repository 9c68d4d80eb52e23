#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyColorTransform.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDestructibleManagerComponent.h"
#include "game/level/KyGoreUtilityComponent.h"
#include "game/level/KyWeatherManagerComponent.h"

class KyDestructibleLibrary;
class KyGameCameraManager;
class KyGameLayerManager;
class KyGamePreferencesManager;
class KyParticleManager;
class KyWeatherLibrary;

// The level-wide components of the gameplay and level subsystem that the
// level manager puts on its utility entities.
