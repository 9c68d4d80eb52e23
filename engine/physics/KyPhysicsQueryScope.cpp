/*
 * Lets a scope be opened on the game's physics manager without naming it.
 */
#include "engine/physics/KyPhysicsQueryScope.h"

#include "engine/physics/KyCollisionInterface.h"

KyPhysicsQueryScope::KyPhysicsQueryScope() : KyPhysicsQueryScope(KyCollisionInterface::GetPhysicsManager()) {}
