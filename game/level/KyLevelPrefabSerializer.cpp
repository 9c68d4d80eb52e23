/*
 * Loads prefab files into an index by id hash and creates the entities of prefab instances from
 * it. LoadPrefabFilesBlocking parses each file, AddPrefabs indexes its prefabs, and the document
 * is then kept, because the index holds plain pointers into it. CreatePrefabEntities looks a
 * prefab up, has KyLevelXMLUtils build the entities under the given root, and finally gives the
 * new entities a common instance key. Loading must be finished before entities are created, since
 * Clear and loading change the index without a lock.
 */
#include "game/level/KyLevelPrefabSerializer.h"

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/entity/KyEntity.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KySerialize.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelXMLUtils.h"

namespace
{
constexpr const char* kPrefabLoadFunction = "KyLevelPrefabSerializer::LoadPrefabFilesBlocking";

// Entities of one instance share a key, so that the level can treat them as a
// group (a prop removed with the rest of its instance): the first of them.
void PrefabShareInstanceKey(KyEntity* root, uint32_t instanceIndex)
{
    const void* key = nullptr;
    for (KyDisplayNodeObject* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        if (!KyIsKindOf<KyLevelPrefabEntity>(child))
            continue;
        auto* entity = static_cast<KyLevelPrefabEntity*>(child);
        // Entities that already have a key are left alone, so a second call with the same index
        // under this root forms a new group instead of joining the earlier one.
        if (entity->GetPrefabInstanceIndex() != instanceIndex || entity->GetPrefabInstanceKey() != nullptr)
            continue;
        if (key == nullptr)
            key = entity;
        entity->SetPrefabInstanceKey(key);
    }
}
}  // namespace

KyLevelPrefabSerializer::KyLevelPrefabSerializer() = default;
KyLevelPrefabSerializer::~KyLevelPrefabSerializer() = default;

bool KyLevelPrefabSerializer::LoadPrefabFilesBlocking(KyResourceManager* resources,
                                                      const std::vector<KyStringFixed<64>>& fileNames)
{
    if (resources == nullptr)
        return false;
    // From here on earlier prefabs are gone, even if none of the new files loads.
    Clear();
    for (const KyStringFixed<64>& name : fileNames)
    {
        auto document = std::make_unique<tinyxml2::XMLDocument>();
        switch (KyDesignFile::Load(*resources, KyGamePathUtils::GetLevelPath(name.CStr()).CStr(), *document))
        {
        case KyDesignFile::Result::kOk:
            AddPrefabs(document.get());
            // Moving the unique_ptr does not move the document itself, so the pointers AddPrefabs
            // has just stored stay valid, also when the vector grows.
            m_documents.push_back(std::move(document));
            break;
        case KyDesignFile::Result::kLoadFailed:
            KyLog(kLogError, g_logChannelDefault, kPrefabLoadFunction, "Failed to load prefab file %s.", name.CStr());
            break;
        case KyDesignFile::Result::kParseFailed:
            KyLog(kLogError, g_logChannelDefault, kPrefabLoadFunction, "Failed to parse XML document for %s.",
                  name.CStr());
            break;
        }
    }
    return true;
}

void KyLevelPrefabSerializer::AddPrefabs(const tinyxml2::XMLDocument* document)
{
    const tinyxml2::XMLElement* root = document->FirstChildElement("levelprefabs");
    // Without a "levelprefabs" root the loop does not run and the file adds no prefabs.
    for (const tinyxml2::XMLElement* item = root != nullptr ? root->FirstChildElement("levelprefab") : nullptr;
         item != nullptr; item = item->NextSiblingElement("levelprefab"))
    {
        const tinyxml2::XMLElement* id = KySerialize::FindTag(item, "id");
        const char* text = id != nullptr ? KySerialize::TextOf(id) : "";
        const tinyxml2::XMLElement* entities = item->FirstChildElement("entities");
        // A prefab without an id or without an "entities" element is skipped silently, so an id
        // that is found later has entities to create.
        if (text[0] == '\0' || entities == nullptr)
            continue;
        Prefab prefab;
        prefab.id = text;
        prefab.document = document;
        prefab.entities = entities;
        // The first prefab of an id stays.
        m_prefabs.emplace(KyHash::Compute(text), prefab);
    }
}

bool KyLevelPrefabSerializer::CreatePrefabEntities(const char* prefabId, uint32_t instanceIndex, KyEntity* root,
                                                   const KyLevelEntityOverride* entityOverride,
                                                   const Math::KyVector2& position, const Math::KyVector2& scale,
                                                   float rotation, int32_t z) const
{
    if (prefabId == nullptr)
        return false;
    // Only the hash of the id is compared, the same hash AddPrefabs used as the key.
    const auto found = m_prefabs.find(KyHash::Compute(prefabId));
    if (found == m_prefabs.end() || found->second.entities == nullptr)
        return false;
    KyLevelXMLUtils::tInstance instance;
    instance.parent = root;
    instance.prefabId = prefabId;
    instance.instanceIndex = instanceIndex;
    instance.entityOverride = entityOverride;
    instance.position = position;
    instance.scale = scale;
    instance.rotation = rotation;
    instance.z = z;
    // Returns before the keys are shared, so entities made before a failure here get no instance
    // key from this call.
    if (!KyLevelXMLUtils::CreatePrefabEntitiesFromXML(found->second.entities, instance))
        return false;
    // Without an override there are no entities of the instance's own.
    const bool result = entityOverride == nullptr || KyLevelXMLUtils::CreateInstanceEntitiesFromXML(instance);
    // Done after both creation steps, so the prefab's entities and the instance's own land in one
    // group. It also runs when the second step failed; the failure is reported through the saved
    // result.
    if (root != nullptr)
        PrefabShareInstanceKey(root, instanceIndex);
    return result;
}

void KyLevelPrefabSerializer::Clear()
{
    // The index goes first because its entries point into the documents freed next.
    m_prefabs.clear();
    m_documents.clear();
}

bool KyLevelPrefabSerializer::HasPrefab(const char* prefabId) const
{
    return prefabId != nullptr && m_prefabs.count(KyHash::Compute(prefabId)) != 0;
}
