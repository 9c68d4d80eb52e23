#pragma once

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"

// The entity's first component that implements the interface I, for code that
// talks to a component through a small interface of its own folder instead of
// the component's class; null without one or without an entity.
template <class I>
I* KyFindComponentInterface(const KyEntity* entity)
{
    if (entity == nullptr)
        return nullptr;
    for (KyComponentBase* component : entity->GetComponents())
        if (I* found = dynamic_cast<I*>(component))
            return found;
    return nullptr;
}
