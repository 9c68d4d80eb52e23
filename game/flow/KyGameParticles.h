#pragma once

#include <cstdint>

class KyDisplayNodeObject;
class KyGameCameraManager;
class KyLayerManager;
class KyParticleManager;
class KyParticleSpriteClipFactory;
class KyResourceManager;

namespace tinyxml2
{
class XMLDocument;
}
namespace Math
{
class KyVector3;
}

// The game's particle system from initialisation to shutdown: the particle
// manager on the game's layers, the clip factory that draws particles with the
// animation runtime, the services the engine's particle code asks the game for
// (entities and their nested clips by handle, the template file through the resources, the parser's
// layer and z-order answers) and the one-time load of the template file on the
// resource creator's worker. Particles draw with the layers they sit on.
// Game thread only.
class KyGameParticles
{
public:
    static constexpr const char* kTemplateFile = "design\\global\\particles.xml";

    // Creates the manager and the clip factory (with the engine's renderer,
    // when there is an engine), installs the services and queues the template load.
    KyGameParticles(KyLayerManager* layers, KyResourceManager* resources);
    // Waits for the template load, then takes every particle and effect back
    // and removes the services.
    ~KyGameParticles();
    KyGameParticles(const KyGameParticles&) = delete;
    KyGameParticles& operator=(const KyGameParticles&) = delete;

    // The per-tick step: every effect and particle advances, seen by player
    // slot 0's camera. Clips taken over leave the tree at the game's flush of
    // the movie-clip handles' deferred list at the start of the next tick.
    void Tick(const KyGameCameraManager* cameras, float dt, bool paused);

    KyParticleManager* GetManager() const { return m_manager; }
    // Spawns the named effect at a point; nothing without a particle manager.
    void SpawnEffectAt(const char* name, float x, float y, int32_t depth, const char* caller);
    KyParticleSpriteClipFactory* GetClipFactory() const { return m_factory; }

    // The services, as the game answers them.
    static KyDisplayNodeObject* ResolveEntity(uint32_t entityId);
    // Asks the entity at once ("GetNestedClipWorldPos" with the clip's instance
    // name and the answer point); true when it answered.
    static bool LocateNestedClip(uint32_t entityId, const char* clipName, Math::KyVector3& answer);
    static bool LoadDocument(KyResourceManager* resources, const char* fileName, tinyxml2::XMLDocument& document);
    static int32_t DefaultLayer(void* context);
    static int32_t LayerFromString(void* context, const char* text);
    static int32_t ZOrderOffsetFromString(void* context, const char* text);

private:
    KyParticleSpriteClipFactory* m_factory = nullptr;
    KyParticleManager* m_manager = nullptr;
};
