#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyResourceManager;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// One placement of a prefab in a chunk.
struct KyLevelChunkPrefabInstance
{
    KyStringFixed<64> instanceName;
    KyStringFixed<64> prefabId;
    KyStringFixed<64> entityOverrideId;
    float position[2] = {0.0f, 0.0f};
    float scale[2] = {1.0f, 1.0f};
    float rotation = 0.0f;
    int32_t z = 0;
};

// The override XML of prefab instances ("entityoverride", with "entities" /
// "entity" and "deletedentities"). The element lives in a document of its own
// that every copy of the record shares, so it outlives the chunk file's
// document.
struct KyLevelEntityOverride
{
    KyStringFixed<64> id;
    const tinyxml2::XMLElement* element = nullptr;
    std::shared_ptr<tinyxml2::XMLDocument> document;
};

// One chunk of a chunk file, in full.
struct KyLevelChunkData
{
    KyStringFixed<64> name;
    float min[2] = {0.0f, 0.0f};
    float max[2] = {0.0f, 0.0f};
    uint32_t leftTags = 0;
    uint32_t rightTags = 0;
    uint32_t maxInstances = 1;
    float weightScale = 1.0f;
    std::vector<KyLevelChunkPrefabInstance> prefabs;
    std::vector<KyLevelEntityOverride> overrides;

    // The first override of that id; null for an empty id or none.
    const KyLevelEntityOverride* FindOverride(const char* id) const;
};

// Reads chunk files (root "levelchunks") with their prefab instances and
// entity overrides. Keeps no state; runs on the chunk creator's worker thread.
namespace KyLevelChunkSerializer
{
// fileName is the bare name under "design\level\". Appends the file's valid
// chunks in file order. False (logged) without arguments, when the file does
// not load, or when it does not parse as a chunk file ("levelchunks" root with
// at least one valid chunk when it has any); nothing is appended then.
bool Load(KyResourceManager* resources, const char* fileName, std::vector<KyLevelChunkData>& chunks);
// Reads an already parsed root; the same rules as Load, without the logging of
// a parse failure (tests and tools).
bool ReadRoot(const tinyxml2::XMLElement* root, std::vector<KyLevelChunkData>& chunks);
}  // namespace KyLevelChunkSerializer
