/*
 * Builds the entities of one level plane from its map and reports the result, split over two calls
 * because of threads. Create builds at once on the game thread and elsewhere only sets m_deferred;
 * OnCreated then does the postponed build and calls the listeners. The build first fixes the x of
 * every map cell, then creates roots file by file, and last walks the roots in map order to
 * number, attach and tint them. Listeners and a duplicate plane's source map must be set before
 * these calls.
 */
#include "game/level/KyLevelChunkCreator.h"

#include <cstring>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformThread.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelPrefabSerializer.h"
#include "game/level/KyLevelSectionData.h"

namespace
{
constexpr const char* kChunkCreatorFunction = "KyLevelChunkCreator::Create";
constexpr const char* kLevelEntityRange = "LevelEntities";
// Hands an animation file to the calling thread, as the start-up loader does.
constexpr uint32_t kChunkCreatorOwnerMode = 2;

// One map cell. The chunk stays null when the library does not know the cell's hash, and the
// layout writes only x, so the roots are placed at y 0.
struct ChunkLayoutEntry
{
    const KyLevelChunkMetadata* chunk = nullptr;
    float x = 0.0f;
    float y = 0.0f;
};
}  // namespace

// The pointers are kept without ownership and read as late as OnCreated, so the objects behind
// them must live until then.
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
    // Null callbacks are dropped here because OnCreated calls the stored ones without a test.
    if (callback != nullptr)
        m_planeCreated.push_back({callback, user});
}

void KyLevelChunkCreator::AddFailureListener(FailureCallback callback, void* user)
{
    if (callback != nullptr)
        m_failure.push_back({callback, user});
}

void KyLevelChunkCreator::HandAnimFilesToThisThread() const
{
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    if (clips == nullptr)
        return;
    // Only files that have a parser are handed over. The owner becomes whichever thread calls
    // this, so the build and OnCreated both call it.
    for (const KyStringFixed<64>& name : m_animFiles)
        if (clips->FindParser(name.CStr()) != nullptr)
            clips->SetFileOwnerThread(name.CStr(), PlatformThread::GetCurrentThreadId(), kChunkCreatorOwnerMode);
}

void KyLevelChunkCreator::Create(const char* name)
{
    (void)name;
    // Entities are made on the game thread only: on the worker the building
    // waits for OnCreated.
    if (!KyGameThread::IsCurrent())
    {
        m_deferred = true;
        return;
    }
    BuildPlane();
}

void KyLevelChunkCreator::BuildPlane()
{
    // Each early return in this method leaves m_planeRoot null. Only a null map leads OnCreated to
    // the failure listeners; after the other returns a plane is still reported, without a node.
    if (m_map == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kChunkCreatorFunction, "Map is invalid.");
        return;
    }
    const bool tintActive = m_map->GetApplyTint() && !m_tint.IsIdentity();
    HandAnimFilesToThisThread();
    const uint32_t count = m_map->GetCellCount();
    if (count == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kChunkCreatorFunction, "No chunks were specified.");
        return;
    }
    if (m_library == nullptr)
        return;
    // A duplicate plane shows its own chunks but takes their places from the source plane's cells,
    // scaled by the ratio of the camera scales. With 0.5 here and 1.0 in the source, a chunk the
    // source has at x 1000 stands at 500.
    const KyLevelMap* layoutMap = m_map;
    float scale = 1.0f;
    if (!m_map->GetSourcePlaneName().IsEmpty())
    {
        if (m_sourceMap == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kChunkCreatorFunction,
                  "A duplicate plane is being generated but no source map was supplied.");
            return;
        }
        layoutMap = m_sourceMap;
        // A source plane that does not move with the camera gives no ratio.
        const float sourceScale = m_sourceMap->GetCameraScale()[0];
        scale = sourceScale != 0.0f ? m_map->GetCameraScale()[0] / sourceScale : 1.0f;
    }

    std::vector<ChunkLayoutEntry> layout(count);
    // The running x is the unscaled right edge of the cells so far, and each chunk is shifted so
    // that its min.x meets it. A chunk from -100 to 900 is placed at 100 and moves the edge to
    // 1000; the next, from 0 to 500, is placed at 1000 and moves it to 1500. A scale of 0.5 makes
    // the places 50 and 500. A cell whose layout chunk is unknown adds no width and keeps x 0.
    float x = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        layout[i].chunk = m_library->FindChunkMetadata(m_map->GetChunkHash(i));
        if (const KyLevelChunkMetadata* placed = m_library->FindChunkMetadata(layoutMap->GetChunkHash(i)))
        {
            layout[i].x = (x - placed->min.x) * scale;
            x += placed->max.x - placed->min.x;
        }
    }

    // Every slot is decided once: its root, or none (empty slot, missing chunk,
    // failed file). A file that loads is read once for all its slots.
    std::vector<KyEntity*> roots(count, nullptr);
    // Kept apart from roots because a null root alone cannot tell a slot not yet tried from one
    // that stays empty.
    std::vector<bool> decided(count, false);
    uint32_t created = 0;
    // Counts on through all chunks of the plane in the order they are built, which is by file:
    // with files A, B, A the slots are built 0, 2, 1.
    uint32_t instanceIndex = 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (decided[i])
            continue;
        if (layout[i].chunk == nullptr)
        {
            decided[i] = true;
            continue;
        }
        const KyStringFixed<64>& file = layout[i].chunk->chunkFile;
        std::vector<KyLevelChunkData> chunks;
        // The result is not needed: a failed load leaves the list empty, so no slot below finds
        // its data.
        KyLevelChunkSerializer::Load(m_resources, file.CStr(), chunks);
        bool any = false;
        // Starts at i itself and also serves the later slots with the same file, so they need no
        // read of their own.
        for (uint32_t j = i; j < count; ++j)
        {
            if (decided[j] || layout[j].chunk == nullptr || std::strcmp(layout[j].chunk->chunkFile.CStr(), file.CStr()) != 0)
                continue;
            const KyLevelChunkData* data = nullptr;
            for (const KyLevelChunkData& chunk : chunks)
                if (chunk.name == layout[j].chunk->name)
                {
                    data = &chunk;
                    break;
                }
            KyEntity* root = data != nullptr ? CreateChunkEntity(*data, layout[j].x, layout[j].y, instanceIndex) : nullptr;
            if (root == nullptr)
                continue;
            // If the factory gives no component, the root still joins the plane, only without
            // chunk info.
            if (auto* component =
                    static_cast<KyLevelChunkComponent*>(KyComponentFactory::CreateComponent(KyLevelChunkComponent::kTypeName)))
            {
                root->AddComponent(component);
                component->PostInitialize();
                KyLevelChunkInfo info;
                // A provisional number in build order; the walk over the roots below replaces it
                // with the place from left to right.
                info.chunkIndex = int32_t(created);
                info.chunkName = data->name;
                const KyLevelChunkMetadata& meta = *layout[j].chunk;
                // These are the library's bounds, as in the layout above, not the min and max read
                // from the chunk file.
                info.bounds = KyBounds2D{meta.min.x, meta.min.y, meta.max.x, meta.max.y, true};
                info.positionX = layout[j].x;
                info.positionY = layout[j].y;
                component->SetChunkInfo(info);
            }
            roots[j] = root;
            decided[j] = true;
            any = true;
            ++created;
        }
        decided[i] = true;
        // With no root from this file only slot i is settled, and the next slot naming the file
        // reads it again. Once a root was made, the loop below settles the slots still open as
        // empty.
        if (!any)
            continue;
        for (uint32_t j = i + 1; j < count; ++j)
            if (!decided[j] && layout[j].chunk != nullptr &&
                std::strcmp(layout[j].chunk->chunkFile.CStr(), file.CStr()) == 0)
                decided[j] = true;
    }

    m_planeRoot = new KyDisplayNodeObject();
    // The level keeps a plane's chunks as a ring in the order of their x, so
    // the chunk index is the root's place among the plane's roots.
    int32_t index = 0;
    for (KyEntity* root : roots)
    {
        if (root == nullptr)
            continue;
        if (auto* component = root->GetComponent<KyLevelChunkComponent>())
        {
            KyLevelChunkInfo info = component->GetChunkInfo();
            info.chunkIndex = index;
            component->SetChunkInfo(info);
        }
        // Empty slots are skipped before this, so the indices have no gaps: with the middle of
        // three roots missing, the others get 0 and 1.
        ++index;
        m_planeRoot->AddChild(root, 0);
        if (!tintActive)
            continue;
        // Tints the direct children of the chunk root, not the root itself. A child that is no
        // prefab entity is tinted too, as only a prefab entity can opt out.
        for (KyDisplayNodeObject* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        {
            const KyLevelPrefabEntity* prefab = KyDynamicCast<KyLevelPrefabEntity>(child);
            if (prefab == nullptr || !prefab->GetIgnoreTint())
                child->SetColorTransform(m_tint);
        }
    }
}

KyEntity* KyLevelChunkCreator::CreateChunkEntity(const KyLevelChunkData& chunk, float x, float y,
                                                 uint32_t& instanceIndex) const
{
    if (m_prefabs == nullptr)
        return nullptr;
    KyEntity* root = new KyEntity();
    // The component handles are refreshed after an id has been given, here as in
    // AssignLevelNetworkIds.
    if (m_entities != nullptr && m_entities->DetermineEntityNetworkIdForEntity(kLevelEntityRange, root))
        root->RefreshComponentHandles();
    root->SetPosition(x, y);
    for (const KyLevelChunkPrefabInstance& prefab : chunk.prefabs)
    {
        // Null when the instance names no override or one the chunk lacks; the prefab's entities
        // are then created without one.
        const KyLevelEntityOverride* entityOverride = chunk.FindOverride(prefab.entityOverrideId.CStr());
        m_prefabs->CreatePrefabEntities(prefab.prefabId.CStr(), instanceIndex, root, entityOverride,
                                        Math::KyVector2(prefab.position[0], prefab.position[1]),
                                        Math::KyVector2(prefab.scale[0], prefab.scale[1]), prefab.rotation, prefab.z);
        ++instanceIndex;
    }
    if (m_entities != nullptr)
        AssignLevelNetworkIds(root);
    return root;
}

// Goes depth first, a parent before its children, and skips entities that already have a network
// id. The caller must have checked m_entities, which is used here without a test.
void KyLevelChunkCreator::AssignLevelNetworkIds(KyDisplayNodeObject* node) const
{
    if (KyEntity* entity = KyDynamicCast<KyEntity>(node))
        if (!entity->GetHandle().HasNetworkId() && m_entities->DetermineEntityNetworkIdForEntity(kLevelEntityRange, entity))
            entity->RefreshComponentHandles();
    for (KyDisplayNodeObject* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        AssignLevelNetworkIds(child);
}

void KyLevelChunkCreator::OnCreated(const char* name)
{
    (void)name;
    HandAnimFilesToThisThread();
    if (m_deferred)
    {
        // Cleared before building, so a further OnCreated does not build the plane twice.
        m_deferred = false;
        BuildPlane();
    }
    if (m_map == nullptr)
    {
        for (const auto& listener : m_failure)
            listener.callback(listener.user);
        return;
    }
    KyLevelCreatedPlane plane;
    plane.planeId = m_map->GetPlaneId();
    plane.applyTint = m_map->GetApplyTint() ? 1 : 0;
    plane.rootNode = m_planeRoot;
    plane.layer = int32_t(m_map->GetLayer());
    plane.chunkSetName = m_map->GetChunkSetName();
    plane.settings.cameraScaleX = m_map->GetCameraScale()[0];
    plane.settings.cameraScaleY = m_map->GetCameraScale()[1];
    plane.settings.velocityX = m_map->GetAutoScrollVelocity()[0];
    plane.settings.velocityY = m_map->GetAutoScrollVelocity()[1];
    plane.settings.z = m_map->GetZ();
    plane.duplicate = m_map->GetDuplicateConfig();
    // Listeners run in the order they were added. The plane is a local passed by reference, so a
    // listener must copy what it wants to keep.
    for (const auto& listener : m_planeCreated)
        listener.callback(listener.user, plane);
}
