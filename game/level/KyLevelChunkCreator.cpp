#include "game/level/KyLevelChunkCreator.h"

#include "engine/entity/KyEntity.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelSectionData.h"

KyLevelChunkCreator::KyLevelChunkCreator(KyResourceManager* resources, KyEntityMgr* entities,
                                         const KyLevelLibrary* library, const KyLevelPrefabSerializer* prefabs,
                                         const KyLevelMap* map, std::vector<KyStringFixed<64>> animFiles,
                                         const KyColorTransform& tint)
    : m_resources(resources), m_entities(entities), m_library(library), m_prefabs(prefabs), m_map(map),
      m_animFiles(std::move(animFiles)), m_tint(tint)
{
}

KyLevelChunkCreator::~KyLevelChunkCreator() = default;

void KyLevelChunkCreator::AddPlaneCreatedListener(PlaneCreatedCallback callback, void* user)
{
    if (callback != nullptr)
        m_planeCreated.push_back({callback, user});
}

void KyLevelChunkCreator::AddFailureListener(FailureCallback callback, void* user)
{
    if (callback != nullptr)
        m_failure.push_back({callback, user});
}

void KyLevelChunkCreator::Create(const char*) {}

void KyLevelChunkCreator::OnCreated(const char*)
{
    if (m_map == nullptr)
    {
        for (const auto& listener : m_failure)
            listener.callback(listener.user);
        return;
    }
    KyLevelCreatedPlane plane;
    plane.rootNode = m_planeRoot;
    for (const auto& listener : m_planeCreated)
        listener.callback(listener.user, plane);
}

KyEntity* KyLevelChunkCreator::CreateChunkEntity(const KyLevelChunkData&, float, float, uint32_t&) const { return nullptr; }

void KyLevelChunkCreator::AssignLevelNetworkIds(KyDisplayNodeObject*) const {}
void KyLevelChunkCreator::HandAnimFilesToThisThread() const {}
