#pragma once

// The widely used game and engine headers that carry the standard containers,
// gathered for the game's tests: a test includes this one header instead of
// each of them, so that their own includer counts stay those of the code.
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/data/KyGlobalSettings.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/data/KyWeaponRecords.h"
#include "game/data/KyBuffLibrary.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
