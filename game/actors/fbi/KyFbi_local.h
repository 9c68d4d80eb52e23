#pragma once

// The heavy engine and game headers the FBI agents' sources share (state
// stacks, collision, damage, the director's settings, the display helpers,
// the projectile utilities),
// included once here so that each new agent source does not add its own
// includer of each.
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyStateStack.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/actors/KyProjectileUtil.h"

// The entity of the handle while it is alive (what IsValid then Get give),
// from one look into the entity table: null for a null handle, an empty slot
// or an entity destroyed this frame. Inline: the agents ask it of their
// owner, targets and riders many times a tick.
inline KyEntity* FbiLiveEntity(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.IsNull() ? nullptr : handle.Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}
