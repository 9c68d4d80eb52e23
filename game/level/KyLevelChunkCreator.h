#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/resource/KyAsyncResourceCreator.h"

class KyEntity;
class KyEntityMgr;
class KyLevelLibrary;
class KyLevelMap;
class KyLevelPrefabSerializer;
class KyResourceManager;
struct KyLevelChunkData;
struct KyLevelCreatedPlane;

// Turns one finished level map into its plane's entities: lays the chunks out
// side by side, reads their chunk files (each once), creates a root entity per
// chunk with a "levelchunk" component and the entities of its prefab
// instances, tints them, hangs the roots under a new plane node, and hands
// that node to the plane-created listeners. Create runs on the asynchronous
// resource creator's worker, OnCreated on the game thread; the entities are
// built on the game thread (by Create when it runs there, else by OnCreated).
class KyLevelChunkCreator : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // plane.rootNode is null when Create stopped early.
    using PlaneCreatedCallback = void (*)(void* user, const KyLevelCreatedPlane& plane);
    using FailureCallback = void (*)(void* user);

    KyLevelChunkCreator(KyResourceManager* resources, KyEntityMgr* entities, const KyLevelLibrary* library,
                        const KyLevelPrefabSerializer* prefabs, const KyLevelMap* map,
                        std::vector<KyStringFixed<64>> animFiles, const KyColorTransform& tint);
    ~KyLevelChunkCreator() override;

    // The finished map of the plane this duplicate plane copies.
    void SetSourceMap(const KyLevelMap* map) { m_sourceMap = map; }
    void AddPlaneCreatedListener(PlaneCreatedCallback callback, void* user);
    void AddFailureListener(FailureCallback callback, void* user);

    void Create(const char* name) override;
    void OnCreated(const char* name) override;

    // The node Create built (null before, or when it stopped early).
    KyDisplayNodeObject* GetPlaneRoot() const { return m_planeRoot.Get(); }

    // A chunk's root entity at (x, y) with the entities of its prefab
    // instances; instanceIndex counts on per instance. Null without a prefab serializer.
    KyEntity* CreateChunkEntity(const KyLevelChunkData& chunk, float x, float y, uint32_t& instanceIndex) const;

private:
    template <class F>
    struct Listener
    {
        F callback;
        void* user;
    };
    void AssignLevelNetworkIds(KyDisplayNodeObject* node) const;
    void HandAnimFilesToThisThread() const;
    // Reads the chunk files and builds the plane's node with its chunk entities.
    void BuildPlane();

    std::vector<Listener<PlaneCreatedCallback>> m_planeCreated;
    std::vector<Listener<FailureCallback>> m_failure;
    KyResourceManager* m_resources;
    KyEntityMgr* m_entities;
    const KyLevelLibrary* m_library;
    const KyLevelPrefabSerializer* m_prefabs;
    const KyLevelMap* m_map;
    const KyLevelMap* m_sourceMap = nullptr;
    KySmartPointer<KyDisplayNodeObject> m_planeRoot;
    std::vector<KyStringFixed<64>> m_animFiles;
    KyColorTransform m_tint;
    bool m_deferred = false;  // Create ran off the game thread: OnCreated builds
};
