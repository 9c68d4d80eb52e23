#pragma once

#include <cstdint>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyHealthUtils.h"

// The life questions of KyHealthUtils as the hit queries and aim assist ask
// them of every target they pass: read inline from the entity's health when
// that health takes the questions alone (the answer KyHealthUtils reads
// through its reader), asked through KyHealthUtils otherwise.
namespace KyHealthLifeReads
{
// KyHealthUtils::IsDead of an entity already found in the handle slot slot.
inline bool IsDead(KyEntity& entity, int32_t slot)
{
    if (entity.IsAlive() && KyEntityMgr::PeekInstance() != nullptr)
        if (const KyHealthComponent* health = KyHealthComponent::FindLifeAnswerer(&entity, slot))
            return health->IsActive() && !health->AnswersAlive();
    return KyHealthUtils::IsDead(entity);
}

// KyHealthUtils::IsAliveAimTarget.
inline bool IsAliveAimTarget(const KyEntityHandle& handle)
{
    if (KyEntityMgr::PeekInstance() != nullptr)
        if (const KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
            if (const KyHealthComponent* health = KyHealthComponent::FindLifeAnswerer(entity, handle.GetIndex()))
                return health->IsActive() && health->AnswersAliveAimTarget();
    return KyHealthUtils::IsAliveAimTarget(handle);
}
}  // namespace KyHealthLifeReads
