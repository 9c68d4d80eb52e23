#pragma once

// A physics world started the way the game starts its own: the game's contact
// and step listeners (so that collision components classify their contacts
// and find their ground) and the collision interfaces' manager; and stopped
// again. The physics manager and the collision interface are heavy, widely
// included headers: include this one after them (the engine's physics headers
// or game/actors/KyCombat_local.h), so that it adds no includer to them.
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyGameCollisionUtil.h"

namespace KyBenchGamePhysics
{
// The surface angles the game's settings give: what counts as ground, wall
// and ceiling.
inline void SetSurfaceAngles()
{
    KyGameCollisionUtil::SetGroundAngle(50.0f);
    KyGameCollisionUtil::SetGroundEdgeAngle(60.0f);
    KyGameCollisionUtil::SetWallEdgeAngle(60.0f);
    KyGameCollisionUtil::SetWallEdgeNoGroundAngle(60.0f);
    KyGameCollisionUtil::SetCeilingAngle(50.0f);
}

inline void Start(KyPhysicsManager& physics, const Math::KyVector2& gravity, int32_t sleepMode = 0)
{
    KyPhysicsInitParams params;
    params.m_gravity = gravity;
    params.m_sleepMode = sleepMode;
    physics.Initialize(params);
    physics.RegisterContactListener(new KyGameCollisionContactListener(), true);
    physics.SetStepWorldListener(new KyGameCollisionStepWorldListener());
    KyCollisionInterface::SetPhysicsManager(&physics);
}

inline void Stop(KyPhysicsManager& physics)
{
    KyCollisionInterface::ClearPhysicsManager();
    physics.Shutdown();
}
}  // namespace KyBenchGamePhysics
