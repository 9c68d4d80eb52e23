#pragma once

// Private to the defend, survival, destroy-prop and obtain-item objectives,
// their test and their benchmark: the template and level headers they read,
// gathered so that those widely included headers gain one includer here.
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/online/KyDamageMessage.h"
#include "game/data/KyBuffLibrary.h"
