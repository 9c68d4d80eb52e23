#pragma once

#include <cstdint>

class IKyParticleClipFactory;
class KyCameraBase;
class KyDisplayNodeObject;
class KyMovieClipObject;
class KyParticleEffect;
class KyParticleManager;

namespace Math
{
class KyVector2;
class KyVector3;
}

// Process-wide particle services: the current manager (particles spawn their
// trail effects through it), the clip factory, spawn-type names and spawn
// placement at the camera's edges. Game thread only, except the name table.
namespace KyParticleUtil
{
void SetParticleManager(KyParticleManager* manager);
KyParticleManager* GetParticleManager();
// Spawns the named effect at a point through the current manager; null
// without one or when the manager refuses the name.
KyParticleEffect* SpawnEffect(const char* name, float x, float y, int32_t depth, const char* caller);

void SetClipFactory(IKyParticleClipFactory* factory);

// The entity layer registers how an entity handle id resolves to the entity's
// display node (null when the entity is gone); without it nothing resolves.
using EntityResolver = KyDisplayNodeObject* (*)(uint32_t entityId);
void SetEntityResolver(EntityResolver resolver);
KyDisplayNodeObject* ResolveEntity(uint32_t entityId);

// The entity layer registers how an entity is asked for the world position of
// one of its nested clips by instance name ("GetNestedClipWorldPos"); true
// when the entity answered. Without it no entity answers.
using NestedClipLocator = bool (*)(uint32_t entityId, const char* clipName, Math::KyVector3& answer);
void SetNestedClipLocator(NestedClipLocator locator);
bool LocateNestedClip(uint32_t entityId, const char* clipName, Math::KyVector3& answer);
// The answer of a node that shows an entity's clip: the world position of the
// origin of its nested clip of that instance name (depth first). False, with
// the answer untouched, without a node, for an empty name or when no nested
// clip bears it.
bool GetNestedClipWorldPos(KyMovieClipObject* node, const char* clipName, Math::KyVector3& answer);
IKyParticleClipFactory* GetClipFactory();

// A kept effect for code that only holds it (these spare its callers the
// effect's heavy header): the use of its pool element it is in now, whether
// it is still alive in the use taken, moving and scaling it, where it stands,
// and ending it. Null effects are skipped (false, 0 or nothing).
uint32_t GetEffectGeneration(const KyParticleEffect* effect);
bool IsEffectCurrent(const KyParticleEffect* effect, uint32_t generation);
void PlaceEffect(KyParticleEffect* effect, float x, float y, float scale);
bool GetEffectPlace(const KyParticleEffect* effect, float& x, float& y, float& scale);
void EndEffect(KyParticleEffect* effect);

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
