#pragma once

#include <cstdint>
#include <vector>

#include "game/level/KyLevelUtils_lists.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyColorTransform.h"
#include "engine/resource/KyAsyncResourceCreator.h"

class KyEntityMgr;
class KyLevelLibrary;
class KyLevelMap;
class KyLevelPrefabSerializer;
class KyResourceManager;
class KyStoryAction;
struct KyLevelCreatedPlane;
struct KyLevelSectionData;
struct KyLevelSelectionValue;

// What a chunk creator job is built from, and where it reports.
struct KyLevelChunkCreatorArgs
{
    using PlaneCallback = void (*)(void* owner, const KyLevelCreatedPlane& plane);
    using ErrorCallback = void (*)(void* owner);

    KyResourceManager* resources = nullptr;
    KyEntityMgr* entities = nullptr;
    const KyLevelLibrary* library = nullptr;
    KyLevelPrefabSerializer* prefabs = nullptr;
    const KyLevelMap* map = nullptr;
    const KyLevelMap* sourceMap = nullptr;  // the map a duplicate plane copies, or null
    const std::vector<KyStringFixed<64>>* animFiles = nullptr;
    KyColorTransform tint;
    void* owner = nullptr;
    PlaneCallback onPlane = nullptr;  // game thread, once per created plane
    ErrorCallback onError = nullptr;  // game thread, when creation failed
};

// The readers, generators and jobs the level manager builds a level with: the
// level file reader, the level map generator, the prefab serializer, the story
// file reader, the animation manager's loads and the chunk creator. The game
// uses KyLevelCreationBackend::GetDefault(); tests and benchmarks hand the
// manager their own. Operations marked "worker" run on the job thread.
class IKyLevelCreationBackend
{
public:
    virtual ~IKyLevelCreationBackend() = default;

    // worker: reads one level file (its bare name under the level folder)
    // into the level-file part of the section.
    virtual bool LoadLevelFile(KyResourceManager* resources, const KyLevelLibrary* library, const char* fileName,
                               KyLevelSectionData& out) = 0;
    // Generates the section's level maps from its planes.
    virtual bool CreateLevelMaps(const KyLevelLibrary* library, KyLevelSectionData& section,
                                 const std::vector<KyLevelSelectionValue>& values, std::vector<KyLevelMap>& maps) = 0;
    // The prefab and animation files the maps' chunks use.
    virtual bool CollectReferencedFiles(const KyLevelLibrary* library, const std::vector<KyLevelMap>& maps,
                                        std::vector<KyStringFixed<64>>& prefabs,
                                        std::vector<KyStringFixed<64>>& anims) = 0;

    virtual KyLevelPrefabSerializer* CreatePrefabSerializer() = 0;
    // Releases the loaded documents and deletes the serializer.
    virtual void DestroyPrefabSerializer(KyLevelPrefabSerializer* serializer) = 0;
    virtual void ReleasePrefabDocuments(KyLevelPrefabSerializer* serializer) = 0;
    // worker
    virtual bool LoadPrefabFiles(KyLevelPrefabSerializer* serializer, KyResourceManager* resources,
                                 const std::vector<KyStringFixed<64>>& files) = 0;

    // worker: the root story actions of a story file (the caller owns them).
    virtual bool LoadStoryFile(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out) = 0;

    // A job that loads the animation file of the path; the queue owns it.
    virtual KyAsyncResourceCreator::ResourceCreator* CreateAnimLoadJob() = 0;
    // Hands a loaded animation file to a thread (mode as the animation manager takes it).
    virtual void SetAnimFileOwnerThread(const char* name, uint32_t thread, uint32_t mode) = 0;
    virtual void DecAnimFileRefCount(const char* name) = 0;

    // A chunk creator job for one map; the queue owns it.
    virtual KyAsyncResourceCreator::ResourceCreator* CreateChunkCreator(const KyLevelChunkCreatorArgs& args) = 0;
};

namespace KyLevelCreationBackend
{
// The game's backend over the real readers and jobs (one shared instance).
IKyLevelCreationBackend* GetDefault();
// The story file reader the default backend reads story files with (the
// story's own parser); the game manager installs it. Without one the default
// backend reads no story file (LoadStoryFile answers false).
using StoryFileLoader = bool (*)(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out);
void SetStoryFileLoader(StoryFileLoader loader);
}  // namespace KyLevelCreationBackend
