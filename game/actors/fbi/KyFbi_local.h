#pragma once

// The heavy engine and game headers the FBI agents' sources share (state
// stacks, collision, damage, the director's settings, the display helpers,
// the projectile utilities),
// included once here so that each new agent source does not add its own
// includer of each.
#include "engine/entity/KyStateStack.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/actors/KyProjectileUtil.h"
