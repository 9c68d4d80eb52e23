#pragma once

#include <cstdint>

class IKyParticleClipFactory;
class KyCameraBase;
class KyDisplayNodeObject;
class KyParticleManager;

namespace Math
{
class KyVector2;
}

// Process-wide particle services: the current manager (particles spawn their
// trail effects through it), the clip factory, spawn-type names and spawn
// placement at the camera's edges. Game thread only, except the name table.
namespace KyParticleUtil
{
void SetParticleManager(KyParticleManager* manager);
KyParticleManager* GetParticleManager();

void SetClipFactory(IKyParticleClipFactory* factory);

// The entity layer registers how an entity handle id resolves to the entity's
// display node (null when the entity is gone); without it nothing resolves.
using EntityResolver = KyDisplayNodeObject* (*)(uint32_t entityId);
void SetEntityResolver(EntityResolver resolver);
KyDisplayNodeObject* ResolveEntity(uint32_t entityId);
IKyParticleClipFactory* GetClipFactory();

// Spawn type by name (letter case ignored); 0 ("normal") with an error for an
// unknown name.
uint32_t TranslateSpawnTypeFromString(const char* name);

// Moves a particle of the given extents (corner offsets from its position) to
// the camera view's edge named by the spawn type, and turns its velocity into
// the view. Nothing without a camera or for "normal".
void BuildSpawnPosAndVel(const KyCameraBase* camera, uint32_t spawnType, float offsetX, float offsetY, bool retainX,
                         bool retainY, const Math::KyVector2& particleMin, const Math::KyVector2& particleMax,
                         Math::KyVector2& position, Math::KyVector2& velocity);
}  // namespace KyParticleUtil
