#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class KyEntity;
class KyResourceManager;
struct KyLevelEntityOverride;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// The prefab files (root "levelprefabs") a level needs, held for the duration
// of level creation: the prefab-loader job loads them on a worker, the chunk
// creators then create the entities of prefab instances from them (read only,
// no lock).
class KyLevelPrefabSerializer
{
public:
    KyLevelPrefabSerializer();
    ~KyLevelPrefabSerializer();
    KyLevelPrefabSerializer(const KyLevelPrefabSerializer&) = delete;
    KyLevelPrefabSerializer& operator=(const KyLevelPrefabSerializer&) = delete;

    // Forgets what was loaded, then loads every file (bare names under
    // "design\level\") in order; a file that does not load or parse is logged
    // and skipped. The first prefab of an id wins. False only without a
    // resource manager.
    bool LoadPrefabFilesBlocking(KyResourceManager* resources, const std::vector<KyStringFixed<64>>& fileNames);
    // Creates the entities of one prefab instance under the chunk root, merged
    // with the instance's override (which may be null). False when the prefab
    // is not loaded.
    bool CreatePrefabEntities(const char* prefabId, uint32_t instanceIndex, KyEntity* root,
                              const KyLevelEntityOverride* entityOverride, const Math::KyVector2& position,
                              const Math::KyVector2& scale, float rotation, int32_t z) const;
    void Clear();

    bool HasPrefab(const char* prefabId) const;
    uint32_t GetPrefabCount() const { return uint32_t(m_prefabs.size()); }

private:
    struct Prefab
    {
        KyStringFixed<64> id;
        const tinyxml2::XMLDocument* document = nullptr;
        const tinyxml2::XMLElement* entities = nullptr;
    };
    void AddPrefabs(const tinyxml2::XMLDocument* document);

    std::vector<std::unique_ptr<tinyxml2::XMLDocument>> m_documents;
    std::map<uint32_t, Prefab> m_prefabs;
};
