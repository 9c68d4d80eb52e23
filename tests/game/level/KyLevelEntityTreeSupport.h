#pragma once

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"

namespace KyLevelCreationTest
{
// Destroys every entity below the node (depth first) and the node itself when
// it is an entity, so that no parent and child keep each other alive.
inline void DestroyTree(KyDisplayNodeObject* node)
{
    if (node == nullptr)
        return;
    while (KyDisplayNodeObject* child = node->GetFirstChild())
    {
        KySmartPointer<KyDisplayNodeObject> hold(child);
        DestroyTree(child);
        if (child->GetParent() == node)
            node->RemoveChild(child);
    }
    if (KyEntity* entity = KyDynamicCast<KyEntity>(node))
        if (entity->IsAlive())
            entity->Destroy();
}
}  // namespace KyLevelCreationTest
