/*
 * Builds and removes the physics world of the level creation tests, and keeps the collision
 * interface pointing at it from its creation to its removal.
 */
#include "tests/game/level/KyLevelCreationTestSupport.h"

#include "engine/physics/KyCollisionInterface.h"
#include "tests/engine/physics/KyPhysicsTestSupport.h"  // the physics manager

namespace KyLevelCreationTest
{
KyPhysicsManager* CreatePhysicsWorld()
{
    auto* physics = new KyPhysicsManager();
    KyPhysicsInitParams params;
    params.m_gravity = Math::KyVector2(0.0f, 28.0f);
    if (!physics->Initialize(params))
    {
        delete physics;
        return nullptr;
    }
    KyCollisionInterface::SetPhysicsManager(physics);
    return physics;
}

void DestroyPhysicsWorld(KyPhysicsManager* physics)
{
    // Cleared before the delete, so the interface keeps no pointer to a deleted manager.
    KyCollisionInterface::ClearPhysicsManager();
    delete physics;
}
}  // namespace KyLevelCreationTest
