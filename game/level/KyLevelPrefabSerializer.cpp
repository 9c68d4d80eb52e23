#include "game/level/KyLevelPrefabSerializer.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"

KyLevelPrefabSerializer::KyLevelPrefabSerializer() = default;
KyLevelPrefabSerializer::~KyLevelPrefabSerializer() = default;

bool KyLevelPrefabSerializer::LoadPrefabFilesBlocking(KyResourceManager* resources, const std::vector<KyStringFixed<64>>&)
{
    Clear();
    return resources != nullptr;
}

bool KyLevelPrefabSerializer::CreatePrefabEntities(const char*, uint32_t, KyEntity*, const KyLevelEntityOverride*,
                                                   const Math::KyVector2&, const Math::KyVector2&, float, int32_t) const
{
    return false;
}

void KyLevelPrefabSerializer::Clear()
{
    m_prefabs.clear();
    m_documents.clear();
}

bool KyLevelPrefabSerializer::HasPrefab(const char* prefabId) const
{
    return prefabId != nullptr && m_prefabs.count(KyHash::Compute(prefabId)) != 0;
}

void KyLevelPrefabSerializer::AddPrefabs(const tinyxml2::XMLDocument*) {}
