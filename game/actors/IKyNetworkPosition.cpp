/*
 * Finds the interface by dynamic cast; the first matching component wins, and a null entity or no
 * match gives null.
 */
#include "game/actors/IKyNetworkPosition.h"

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"

IKyNetworkPosition* IKyNetworkPosition::Of(const KyEntity* entity)
{
    if (entity == nullptr)
        return nullptr;
    for (KyComponentBase* component : entity->GetComponents())
        if (auto* position = dynamic_cast<IKyNetworkPosition*>(component))
            return position;
    return nullptr;
}
