/*
 * Keeps a level's planes of chunks running: it takes ready-built plane trees apart into chunk
 * records, then scrolls, hides and wraps those chunks around the camera so that a level of finite
 * width repeats sideways. AddLevelPlaneRoot fills a plane, and Tick then updates each plane before
 * deriving the level range from plane 0. Plane 0 is the reference for range, ceilings, camera
 * jumps and entity authority, so it has to be added before those calls have an effect. Prefab
 * entities are held both by the level's lists and by their chunk record, which is how a hidden
 * chunk's entities stay reachable while out of the display tree.
 */
#include "game/level/KyLevel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyLevelEdgeConnector.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "game/components/KyGameLayerManager.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyWraparoundComponent.h"
#include "game/camera/KyCameraTrackerComponent.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/level/camera/KyGameplayCameraCoordinatorComponent.h"
#include "game/online/IKySessionPauseHost.h"
#include "engine/input/KyGameUserBase.h"

namespace
{
// Largest finite float, the start value for the running minimum and, negated, for the running
// maximum, so the first real edge compared replaces it.
constexpr float kLevelFloatMax = 3.4028235e38f;
// Message ids are hashes of the text, so a receiver has to hash exactly the same spelling to
// recognise the message.
constexpr uint32_t kLevelMsgInformChunkInfo = KyHash::Compute("InformChunkInfo");
constexpr uint32_t kLevelMsgInformAuthPeer = KyHash::Compute("InformAuthPeer");

// Every prefab entity below node, not descending into prefab entities.
void LevelCollectPrefabEntities(KyDisplayNodeObject* node, std::vector<KyLevelPrefabEntity*>& out)
{
    for (KyDisplayNodeObject* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    {
        if (KyLevelPrefabEntity* prefab = KyDynamicCast<KyLevelPrefabEntity>(child))
            out.push_back(prefab);
        else
            LevelCollectPrefabEntities(child, out);
    }
}

// Grows into so that it covers box. An invalid box adds nothing, and an invalid into is replaced
// outright instead of merged, so the edges it happened to hold cannot stretch the result: merging
// 5..9 into an invalid box gives 5..9.
void LevelMergeBounds(KyBounds2D& into, const KyBounds2D& box)
{
    if (!box.m_valid)
        return;
    if (!into.m_valid)
    {
        into = box;
        return;
    }
    into.m_left = std::min(into.m_left, box.m_left);
    into.m_top = std::min(into.m_top, box.m_top);
    into.m_right = std::max(into.m_right, box.m_right);
    into.m_bottom = std::max(into.m_bottom, box.m_bottom);
}

// The x the camera looks at.
float LevelCameraX(const KyCameraBase* camera)
{
    if (const KyCameraOrthographic* ortho = KyDynamicCast<const KyCameraOrthographic>(camera))
        return ortho->GetPositionX();
    // Without an orthographic position the middle of the view stands in for it. The camera must
    // not be null here; callers check it first.
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera->GetBounds(left, right, top, bottom);
    return (left + right) * 0.5f;
}

// The box is relative to x, the plane node's position, or 0 when the plane has no node. Touching
// edges still count as in view: x 5 with a box of 0..10 ends at 15, and a view starting at 15 is
// not past it.
bool LevelOutsideView(float x, const KyBounds2D& box, float viewLeft, float viewRight)
{
    return x + box.m_left > viewRight || viewLeft > x + box.m_right;
}
}  // namespace

// The managers, audio and session are kept as plain pointers, and a null one is tolerated by
// skipping the work that needs it. A negative plane count is clamped to 0 because it is converted
// to size_t for the resize below, where it would become a huge number.
KyLevel::KyLevel(KyGameLayerManager* layers, KyGameCameraManager* cameras, IKyLevelAudio* audio,
                 KyEntityMgr* entities, KyGamePostProcessManager* foregroundBlur, IKySessionPauseHost* session,
                 int32_t planeCount)
    : m_layers(layers),
      m_cameras(cameras),
      m_audio(audio),
      m_entities(entities),
      m_foregroundBlur(foregroundBlur),
      m_session(session),
      m_planeCount(std::max(planeCount, 0))
{
    CreateMessageReceiver();
    m_planes.resize(size_t(m_planeCount));
    // The components are only attached here; OnLevelCreated initializes them, so the camera entity
    // is not fully set up until that call.
    m_cameraEntity = new KyEntity();
    // The level entity carries the camera coordinator, which moves the
    // gameplay camera, and the tracker, which shares camera positions in a session.
    if (auto* coordinator = new (std::nothrow) KyGameplayCameraCoordinatorComponent())
    {
        coordinator->SetCameraManager(m_cameras);
        m_cameraEntity->AddComponent(coordinator);
    }
    if (auto* tracker = new (std::nothrow) KyCameraTrackerComponent())
    {
        tracker->SetCameraManager(m_cameras);
        m_cameraEntity->AddComponent(tracker);
    }
    if (m_layers != nullptr)
        m_layers->AddToLayer(KyGameLayerManager::kLayerDefault, m_cameraEntity.Get(), 0);
    ResetMusicIntensity();
    // The listener list is given this raw pointer, so the destructor has to remove the same pair
    // before anything else is torn down.
    if (m_session != nullptr)
        m_session->GetNewHostListeners().Add(&KyLevel::OnHostChanged, this);
}

// Teardown runs from the users to the used: first the host callback, which walks the chunk
// entities, then the entities, ceilings and camera entity, and last the plane nodes and records.
// The chunk records keep their references to the prefab entities until m_planes is cleared.
KyLevel::~KyLevel()
{
    if (m_session != nullptr)
        m_session->GetNewHostListeners().Remove(&KyLevel::OnHostChanged, this);
    m_namedPrefabEntities.clear();
    // Those the level's end destroyed already (a placed enemy leaves on
    // "LevelEnd") are not taken out a second time: their components would
    // unsubscribe and let go of their links again without a handle.
    for (KySmartPointer<KyEntity>& entity : m_levelEntities)
        if (entity->IsAlive())
            entity->Destroy();
    m_levelEntities.clear();
    DestroyCeilings();
    if (m_cameraEntity.Get() != nullptr)
    {
        m_cameraEntity->Destroy();
        if (KyDisplayNodeObject* parent = m_cameraEntity->GetParent())
            parent->RemoveChild(m_cameraEntity.Get());
        m_cameraEntity = nullptr;
    }
    for (KyLevelPlane& plane : m_planes)
    {
        if (plane.rootNode.Get() == nullptr)
            continue;
        // The node is emptied before it is taken off its own parent, so no prefab entity is left
        // hanging below a node that is about to be dropped.
        plane.rootNode->RemoveAllChildren(false);
        if (KyDisplayNodeObject* parent = plane.rootNode->GetParent())
            parent->RemoveChild(plane.rootNode.Get());
    }
    m_planes.clear();
    m_planeCount = 0;
    if (m_audio != nullptr && !m_ambientHandle.IsNone())
        m_audio->StopSound(m_ambientHandle);
    m_ambientHandle = IKyLevelAudio::Handle();
    ResetMusicIntensity();
    DestroyMessageReceiver();
}

// Turns the tree below root into the plane at index. The order matters: bounds and records are
// read while the prefabs still sit in their chunks, then the prefabs are moved to their display
// parent, and only then are the emptied chunk entities destroyed. A bad index is logged and
// ignored; a null root is ignored silently.
void KyLevel::AddLevelPlaneRoot(int32_t index, KyDisplayNodeObject* root, const char* chunkSetName,
                                const KyLevelPlaneSettings& settings, bool applyTint, int32_t layer)
{
    if (index < 0 || index >= m_planeCount)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevel::AddLevelPlaneRoot", "Invalid plane index %d (max planes is %d)",
              index, m_planeCount);
        return;
    }
    if (root == nullptr)
        return;
    KyLevelPlane plane;
    plane.applyTint = applyTint ? 1 : 0;
    plane.layer = layer;
    plane.cameraScale[0] = settings.cameraScaleX;
    plane.cameraScale[1] = settings.cameraScaleY;
    plane.velocity[0] = settings.velocityX;
    plane.velocity[1] = settings.velocityY;
    const int32_t childCount = root->GetChildCount();
    // One record per child of root, whether or not the child turns out to be a chunk. The chunk's
    // own index, not its place among the siblings, decides which record it fills, so the order of
    // the children does not matter.
    plane.chunks.resize(size_t(childCount));

    float top = kLevelFloatMax;
    float bottom = -kLevelFloatMax;
    const char* setName = chunkSetName != nullptr ? chunkSetName : "";
    for (KyDisplayNodeObject* node = root->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
    {
        KyEntity* chunkEntity = KyDynamicCast<KyEntity>(node);
        KyLevelChunkComponent* chunk = chunkEntity != nullptr ? chunkEntity->GetComponent<KyLevelChunkComponent>() : nullptr;
        if (chunk == nullptr)
            continue;
        std::vector<KyLevelPrefabEntity*> prefabs;
        LevelCollectPrefabEntities(node, prefabs);
        // Union of what the chunk's prefabs draw, which can reach beyond the chunk's nominal
        // bounds.
        KyBounds2D graphic;
        for (KyLevelPrefabEntity* prefab : prefabs)
        {
            KyBounds2D box;
            KyEntityUtils::GetGraphicBounds(prefab, box);
            LevelMergeBounds(graphic, box);
        }
        top = std::min(top, graphic.m_top);
        bottom = std::max(bottom, graphic.m_bottom);

        const KyLevelChunkInfo& info = chunk->GetChunkInfo();
        // A chunk index outside the plane's records would write past them.
        if (info.chunkIndex < 0 || info.chunkIndex >= childCount)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLevel::AddLevelPlaneRoot",
                  "Chunk %s has index %d outside the plane's %d chunks", info.chunkName.CStr(), info.chunkIndex,
                  childCount);
            continue;
        }
        KyLevelChunkRecord& record = plane.chunks[size_t(info.chunkIndex)];
        record.chunkIndex = info.chunkIndex;
        record.chunkName = info.chunkName;
        record.localBounds = info.bounds;
        record.position[0] = info.positionX;
        record.position[1] = info.positionY;
        record.layer = layer;
        record.settings = settings;
        // Starts as shown because every prefab is put into the display tree further down. If flag
        // and tree disagreed, SetChunkVisible would return early and leave the entities as they
        // are.
        record.visible = 1;
        // The graphic bounds are made relative to the chunk's position, so they stay right when
        // wrapping moves the chunk. A chunk at x 30 whose prefabs draw from 28 to 52 stores -2 to
        // 22.
        KyBounds2D extra = graphic;
        extra.m_left -= info.positionX;
        extra.m_right -= info.positionX;
        extra.m_top -= info.positionY;
        extra.m_bottom -= info.positionY;
        record.extraBounds = extra;
        record.SetOffset(info.positionX, info.positionY);
        record.entities.assign(prefabs.begin(), prefabs.end());
        for (KyLevelPrefabEntity* prefab : prefabs)
        {
            KyEntityMessage message(kLevelMsgInformChunkInfo);
            message.SetArgument<const char*>(setName);
            prefab->HandleMessage(message);
        }
    }

    float left = kLevelFloatMax;
    float right = -kLevelFloatMax;
    for (const KyLevelChunkRecord& record : plane.chunks)
    {
        left = std::min(left, record.worldBounds.m_left);
        right = std::max(right, record.worldBounds.m_right);
    }
    plane.bounds = KyBounds2D{left, top, right, bottom, true};
    // Plane 0 never gets a node of its own, whatever its settings. Its chunks therefore lie
    // directly in layer coordinates, which UpdateLevelRange relies on when it uses their bounds
    // without adding a root position.
    if (index != 0 && KyLevelUtils::HasPlaneScrollSettings(settings))
        plane.rootNode = new KyDisplayNodeObject();
    m_planes[size_t(index)] = std::move(plane);
    KyLevelPlane& slot = m_planes[size_t(index)];

    // Collected before the move below, after which the prefabs can no longer be found under root.
    // The list then serves the ownership, naming and blur steps.
    std::vector<KyLevelPrefabEntity*> all;
    LevelCollectPrefabEntities(root, all);
    m_levelEntities.reserve(m_levelEntities.size() + size_t(childCount));
    for (KyLevelPrefabEntity* prefab : all)
        m_levelEntities.emplace_back(prefab);

    if (slot.rootNode.Get() != nullptr)
    {
        if (m_layers != nullptr)
            m_layers->AddToLayer(layer, slot.rootNode.Get(), settings.z);
        KyLevelUtils::MovePrefabEntitiesToNode(root, slot.rootNode.Get());
    }
    else
        KyLevelUtils::MovePrefabEntitiesToLayer(root, m_layers, layer);

    KyDisplayNodeObject* node = root->GetFirstChild();
    while (node != nullptr)
    {
        // The sibling is read before Destroy, so the walk does not depend on the links of a
        // destroyed node.
        KyDisplayNodeObject* next = node->GetNextSibling();
        if (KyEntity* entity = KyDynamicCast<KyEntity>(node))
            entity->Destroy();
        node = next;
    }

    for (KyLevelPrefabEntity* prefab : all)
        if (!prefab->GetLevelEntityName().IsEmpty())
            m_namedPrefabEntities.emplace_back(prefab);
    for (KyLevelPrefabEntity* prefab : all)
        OfferForegroundBlur(prefab);
}

void KyLevel::OfferForegroundBlur(KyEntity* entity)
{
    if (m_foregroundBlur != nullptr)
        m_foregroundBlur->AttachForegroundBlurComponent(entity);
}

// Gives a plane the source plane's bounds scaled to its own camera scale, so both repeat after the
// same camera travel. With scales 0.5 and 1 and a source of 0..80, the plane gets 0..40: a camera
// move of 80 passes only 40 units of a half-speed plane. Both planes must have been added before,
// as adding one overwrites its bounds, and the source's horizontal scale, being the divisor, must
// not be 0.
void KyLevel::LinkPlaneBounds(int32_t index, int32_t sourceIndex)
{
    if (index < 0 || index >= m_planeCount || sourceIndex < 0 || sourceIndex >= m_planeCount)
        return;
    KyLevelPlane& plane = m_planes[size_t(index)];
    const KyLevelPlane& source = m_planes[size_t(sourceIndex)];
    const float k = plane.cameraScale[0] / source.cameraScale[0];
    plane.bounds = KyBounds2D{k * source.bounds.m_left, source.bounds.m_top, k * source.bounds.m_right,
                              source.bounds.m_bottom, true};
}

// Goes from the layer to its camera slot and from there to the camera. The result can be null, so
// callers test it.
KyCameraBase* KyLevel::CameraOfLayer(int32_t layer) const
{
    if (m_layers == nullptr || m_cameras == nullptr)
        return nullptr;
    return m_cameras->GetCamera(m_layers->GetLayerCameraSlot(layer));
}

// The range is computed after the planes because wrapping in UpdatePlane changes which chunk of
// plane 0 is leftmost. Pausing does not skip the planes; it only stops their own scrolling.
void KyLevel::Tick(float dt, bool paused)
{
    for (KyLevelPlane& plane : m_planes)
        UpdatePlane(plane, dt, paused, kChunksTestedPerTick);
    if (m_planeCount != 0)
        UpdateLevelRange();
    UpdateMusic(dt, paused);
    UpdateAmbientSound();
}

// Works in three stages: place the plane's node, test a few chunks for visibility, then wrap
// chunks at either end. Later stages use the node position and camera view fetched by the earlier
// ones.
void KyLevel::UpdatePlane(KyLevelPlane& plane, float dt, bool paused, int32_t testCount)
{
    if (m_layers == nullptr || m_cameras == nullptr || !plane.bounds.m_valid)
        return;
    float rootX = 0.0f;
    if (plane.rootNode.Get() != nullptr)
    {
        if (!paused)
        {
            plane.scrollOffset[0] += dt * plane.velocity[0];
            plane.scrollOffset[1] += dt * plane.velocity[1];
        }
        if (KyCameraBase* camera = CameraOfLayer(plane.layer))
        {
            float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
            camera->GetBounds(left, right, top, bottom);
            const float cameraX = LevelCameraX(camera);
            const float cameraY = (top + bottom) * 0.5f;
            // A scale of 1 leaves the plane fixed in the world apart from its scrolling, and a
            // scale of 0 glues it to the camera. With scale 0.5, camera x 10 and a scroll offset
            // of 4 the node lands at 5 + 2 = 7.
            plane.rootNode->SetPositionXYZ(Math::KyVector3(
                (1.0f - plane.cameraScale[0]) * cameraX + plane.cameraScale[0] * plane.scrollOffset[0],
                (1.0f - plane.cameraScale[1]) * cameraY + plane.cameraScale[1] * plane.scrollOffset[1], 0.0f));
        }
        rootX = plane.rootNode->GetPosition().x;
    }
    const int32_t count = int32_t(plane.chunks.size());
    if (count == 0)
        return;
    KyCameraBase* camera = CameraOfLayer(plane.chunks[0].layer);
    if (camera == nullptr)
        return;
    float viewLeft = 0.0f, viewRight = 0.0f, viewTop = 0.0f, viewBottom = 0.0f;
    camera->GetBounds(viewLeft, viewRight, viewTop, viewBottom);
    // One unit of margin on both sides, so a chunk is shown shortly before it enters the view and
    // is not moved while it is right at the edge.
    viewLeft -= 1.0f;
    viewRight += 1.0f;
    const float cameraX = LevelCameraX(camera);

    const int32_t tests = std::min(testCount, count);
    for (int32_t t = 0; t < tests; ++t)
    {
        // The cursor persists between calls and goes round the chunks, so each call tests only a
        // few of them: with 5 chunks, 4 is followed by 0. A chunk's visibility can thus lag by
        // several ticks in a plane with many chunks.
        plane.visibilityCursor = plane.visibilityCursor + 1 >= count ? 0 : plane.visibilityCursor + 1;
        KyLevelChunkRecord& chunk = plane.chunks[size_t(plane.visibilityCursor)];
        const bool outside = LevelOutsideView(rootX, chunk.visibleBounds, viewLeft, viewRight);
        if (chunk.visible != 0 && outside)
            SetChunkVisible(chunk, false, plane.layer, plane.rootNode.Get());
        else if (chunk.visible == 0 && !outside)
            SetChunkVisible(chunk, true, plane.layer, plane.rootNode.Get());
    }

    const float width = plane.bounds.m_right - plane.bounds.m_left;
    // wrapStart is the leftmost chunk, and the following indices, taken modulo the count, lie
    // further right. Starting there, a chunk moves right by one plane width if that brings it
    // nearer to the camera. For width 80, offset 0 and camera 50 the distances are 50 and 30, so
    // it goes to 80. At camera 40 both are 40 and it stays. The first chunk that would not gain
    // ends the loop, since those to its right would gain even less.
    int32_t i = plane.wrapStart;
    for (int32_t step = 0; step < count; ++step)
    {
        KyLevelChunkRecord& chunk = plane.chunks[size_t(i)];
        const float d0 = std::fabs(rootX + chunk.offset[0] - cameraX);
        const float d1 = std::fabs(rootX + chunk.offset[0] + width - cameraX);
        if (!(d1 < d0))
            break;
        // A chunk still in view is left in place, as moving it would make it vanish from the
        // screen.
        if (LevelOutsideView(rootX, chunk.worldBounds, viewLeft, viewRight))
        {
            ShiftChunk(chunk, width);
            plane.wrapStart = (plane.wrapStart + 1) % count;
        }
        i = (i + 1) % count;
    }
    // The same in the other direction, from the rightmost chunk leftwards. Adding count keeps the
    // index from going negative: wrapStart 0 of 4 chunks gives 3. For width 80, offset 60 and
    // camera 10 the distances are 50 and 30, so the chunk goes to -20 and becomes the new
    // wrapStart.
    int32_t h = (plane.wrapStart - 1 + count) % count;
    for (int32_t step = 0; step < count; ++step)
    {
        KyLevelChunkRecord& chunk = plane.chunks[size_t(h)];
        const float d0 = std::fabs(rootX + chunk.offset[0] - cameraX);
        const float d1 = std::fabs(rootX + chunk.offset[0] - width - cameraX);
        if (!(d1 < d0))
            break;
        if (LevelOutsideView(rootX, chunk.worldBounds, viewLeft, viewRight))
        {
            ShiftChunk(chunk, -width);
            plane.wrapStart = h;
        }
        h = (h - 1 + count) % count;
    }
}

// Entities and record have to move by the same amount, because the tests in UpdatePlane look only
// at the record. Hidden entities are moved as well, so they are in the right place when shown
// again.
void KyLevel::ShiftChunk(KyLevelChunkRecord& chunk, float dx)
{
    for (KySmartPointer<KyLevelPrefabEntity>& entity : chunk.entities)
    {
        const Math::KyVector3& position = entity->GetPosition();
        entity->Teleport(Math::KyVector2(position.x + dx, position.y), true);
    }
    chunk.SetOffset(chunk.offset[0] + dx, chunk.offset[1]);
}

// Hiding takes the entities out of their display parent but keeps them in the chunk record, from
// which showing puts them back. Nothing happens if the state already matches, so entities are not
// added twice.
void KyLevel::SetChunkVisible(KyLevelChunkRecord& chunk, bool visible, int32_t layer, KyDisplayNodeObject* root)
{
    if ((chunk.visible != 0) == visible)
        return;
    for (KySmartPointer<KyLevelPrefabEntity>& entity : chunk.entities)
    {
        if (!visible)
        {
            if (KyDisplayNodeObject* parent = entity->GetParent())
                parent->RemoveChild(entity.Get());
            continue;
        }
        // The depth is worked out anew on each return to the tree, so a changed z-order or depth
        // offset takes effect then. A negative layer means each entity's own layer.
        const int32_t depth = entity->GetZOrder() + entity->GetDepthOffset();
        if (root != nullptr)
            root->AddChild(entity.Get(), depth);
        else if (m_layers != nullptr)
            m_layers->AddToLayer(layer < 0 ? entity->GetLayerIndex() : layer, entity.Get(), depth);
    }
    chunk.visible = visible ? 1 : 0;
}

// Rebuilds the range from plane 0, starting from defaults, so a plane without chunks yields only
// top and bottom. With four chunks of width 20 from 0 to 80, moving chunk 0 to 80 makes wrapStart
// 1, and the range becomes 20..100, from chunk 1's left edge to chunk 0's right edge. The width
// stays that of the plane.
void KyLevel::UpdateLevelRange()
{
    m_range = KyLevelRange();
    if (m_planes.empty())
        return;
    const KyLevelPlane& plane = m_planes[0];
    const int32_t count = int32_t(plane.chunks.size());
    m_range.m_top = plane.bounds.m_top;
    m_range.m_bottom = plane.bounds.m_bottom;
    if (count == 0)
        return;
    if (count == 1)
    {
        m_range.m_left = plane.chunks[0].worldBounds.m_left;
        m_range.m_right = plane.chunks[0].worldBounds.m_right;
    }
    else
    {
        m_range.m_left = plane.chunks[size_t(plane.wrapStart)].worldBounds.m_left;
        m_range.m_right = plane.chunks[size_t((plane.wrapStart + count - 1) % count)].worldBounds.m_right;
    }
    m_range.m_width = plane.bounds.m_right - plane.bounds.m_left;
}

// Arranges plane 0 as if the camera stood at x, without leaving the camera there. The camera is
// moved only because UpdatePlane reads its view from it, and it is put back afterwards.
void KyLevel::WrapPlaneToCameraX(float x)
{
    if (m_planes.empty() || m_layers == nullptr || m_planes[0].chunks.empty())
        return;
    KyLevelPlane& plane = m_planes[0];
    KyCameraOrthographic* camera = KyDynamicCast<KyCameraOrthographic>(CameraOfLayer(plane.chunks[0].layer));
    if (camera == nullptr)
        return;
    // A plane without width cannot be wrapped, and a far jump must not run
    // the update without end.
    const float width = plane.bounds.m_right - plane.bounds.m_left;
    if (!(width > 0.0f))
        return;
    const KyBounds2D& first = plane.chunks[0].visibleBounds;
    // One pass moves a chunk by at most one width in a direction, so the number of passes follows
    // the distance. With chunk 0 centred at 10, x 250 and width 80, 240 / 80 + 0.5 truncates to 3,
    // plus one makes 4. The limit is compared as a double, before the cast, so an enormous
    // distance cannot overflow the integer.
    const double passes = std::trunc(std::fabs((first.m_left + first.m_right) / 2.0f - x) / width + 0.5) + 1.0;
    const int32_t count = passes < double(kMaxJumpPasses) ? int32_t(passes) : kMaxJumpPasses;
    const float savedX = camera->GetPositionX();
    camera->SetPosition(x, camera->GetPositionY());
    camera->UpdateMatrices();
    for (int32_t i = 0; i < count; ++i)
        UpdatePlane(plane, 0.0f, false, kChunksTestedPerJumpPass);
    camera->SetPosition(savedX, camera->GetPositionY());
    camera->UpdateMatrices();
    UpdateLevelRange();
}

// Matches by identity, not by name, and finds entities of hidden chunks too. The result points
// into the plane's own chunk array, so it must not be kept beyond the life of that plane.
KyLevelChunkRecord* KyLevel::FindChunkOfEntity(const KyEntity* entity)
{
    if (entity == nullptr)
        return nullptr;
    for (KyLevelPlane& plane : m_planes)
        for (KyLevelChunkRecord& chunk : plane.chunks)
            for (const KySmartPointer<KyLevelPrefabEntity>& held : chunk.entities)
                if (held.Get() == entity)
                    return &chunk;
    return nullptr;
}

// Names need not be unique: this returns the one added first, while FindPrefabEntitiesByName gives
// all of them.
KyLevelPrefabEntity* KyLevel::FindPrefabEntityByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const KySmartPointer<KyLevelPrefabEntity>& entity : m_namedPrefabEntities)
        if (entity->GetLevelEntityName().EqualsCString(name))
            return entity.Get();
    return nullptr;
}

// Appends to out without clearing it, and the result tells whether this call added something, not
// whether out has entries.
bool KyLevel::FindPrefabEntitiesByName(const char* name, std::vector<KyEntityHandle>* out) const
{
    if (m_namedPrefabEntities.empty() || out == nullptr || name == nullptr)
        return false;
    const size_t before = out->size();
    for (const KySmartPointer<KyLevelPrefabEntity>& entity : m_namedPrefabEntities)
        if (entity->GetLevelEntityName().EqualsCString(name))
            out->push_back(entity->GetHandle());
    return out->size() > before;
}

// Spreads the ceilings over plane 0 at steps of a quarter of its width: with bounds 0..80, ceiling
// i stands at i times 20. A height of exactly 0 means no ceilings. Calling it again destroys and
// replaces the earlier ones.
void KyLevel::CreateCeilings(float y)
{
    if (y == 0.0f || m_planes.empty())
        return;
    const KyLevelPlane& plane = m_planes[0];
    const float quarter = (plane.bounds.m_right - plane.bounds.m_left) * 0.25f;
    for (int32_t i = 0; i < kCeilingCount; ++i)
    {
        KyStringFixed<64> name;
        name.Format("Level.Ceiling%u", unsigned(i));
        KyEntity* ceiling = new KyEntity();
        if (m_ceilings[i].Get() != nullptr)
            m_ceilings[i]->Destroy();
        m_ceilings[i] = ceiling;
        ceiling->SetName(name.CStr());
        ceiling->SetPosition(plane.bounds.m_left + float(i) * quarter, y);

        KyComponentCollision* collision = new (std::nothrow) KyComponentCollision();
        if (collision != nullptr)
        {
            KyCollisionBodyInfo body;
            body.m_gravityScale = 0.0f;
            body.m_angularDamping = -1.0f;
            body.m_linearDamping = -1.0f;
            body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagFixedRotation |
                           KyCollisionBodyInfo::kFlagAllowSleep;
            collision->SetBodyInfo(body);
            KyCollisionShapeInfo shape;
            shape.m_serial = 1;
            shape.m_volumeType = 0;
            shape.m_shape.m_type = kPhysicsShapeEdgeBox;
            shape.m_shape.m_categoryBits = 1;
            shape.m_shape.m_maskBits = 0xFFFF;
            shape.m_shape.m_offset = Math::KyVector2(0.0f, 0.0f);
            shape.m_shape.m_extents = Math::KyVector2(quarter, 0.0f);
            shape.m_shape.m_extraPoint2 = Math::KyVector2(1.0f, 1.0f);
            collision->AddShapeInfo(shape);
            ceiling->AddComponent(collision);
        }
        if (KyComponentBase* wrap = KyWraparoundComponent::Create())
            ceiling->AddComponent(wrap);
        // Runs once collision and wraparound are both attached, so the two are initialized
        // together.
        ceiling->InitializeComponents();
        if (m_layers != nullptr)
            m_layers->AddToLayer(KyGameLayerManager::kLayerDefault, ceiling, 0);
    }
}

KyEntity* KyLevel::GetCeiling(int32_t index) const
{
    return index >= 0 && index < kCeilingCount ? m_ceilings[index].Get() : nullptr;
}

// Makes the ceilings findable by name through the entity manager. It is separate from
// CreateCeilings, so it has to be called after it; slots still empty are skipped.
void KyLevel::RegisterCeilingNames()
{
    if (m_entities == nullptr)
        return;
    for (const KySmartPointer<KyEntity>& ceiling : m_ceilings)
        if (ceiling.Get() != nullptr)
            m_entities->AddEntityToSearchMap(ceiling->GetHandle());
}

void KyLevel::UnregisterCeilingNames()
{
    if (m_entities == nullptr)
        return;
    // The search map removes the name only while it names this ceiling.
    for (const KySmartPointer<KyEntity>& ceiling : m_ceilings)
        if (ceiling.Get() != nullptr)
            m_entities->RemoveEntityFromSearchMap(ceiling->GetName().CStr(), ceiling->GetHandle());
}

void KyLevel::DestroyCeilings()
{
    // Must come first, as removing the names needs each ceiling's name and handle while the entity
    // is still held.
    UnregisterCeilingNames();
    for (KySmartPointer<KyEntity>& ceiling : m_ceilings)
    {
        if (ceiling.Get() == nullptr)
            continue;
        ceiling->Destroy();
        if (KyDisplayNodeObject* parent = ceiling->GetParent())
            parent->RemoveChild(ceiling.Get());
        ceiling = nullptr;
    }
}

// Covers the chunk entities of plane 0 only, hidden ones included. The state is set before the
// message goes out, so a handler that reads it back already sees the new value.
void KyLevel::SetChunkEntitiesAuthority(int32_t state)
{
    if (m_planes.empty())
        return;
    for (KyLevelChunkRecord& chunk : m_planes[0].chunks)
        for (KySmartPointer<KyLevelPrefabEntity>& entity : chunk.entities)
        {
            entity->SetAuthorityState(static_cast<KyEntityAuthorityState>(state));
            KyEntityMessage message(kLevelMsgInformAuthPeer);
            message.SetArgument<int32_t>(state);
            entity->HandleMessage(message);
        }
}

void KyLevel::RefreshChunkEntitiesAuthority()
{
    if (m_session != nullptr)
        SetChunkEntitiesAuthority(m_session->IsNetworkHost() ? kEntityAuthorityLocal : kEntityAuthorityRemote);
}

// Static because the listener list calls a plain function; level is the pointer the constructor
// registered. No host at all counts as remote.
void KyLevel::OnHostChanged(void* level, KyGameUserBase* host)
{
    const bool local = host != nullptr && host->IsNetPlayerLocal();
    static_cast<KyLevel*>(level)->SetChunkEntitiesAuthority(local ? kEntityAuthorityLocal : kEntityAuthorityRemote);
}

void KyLevel::RefreshCameraTargets()
{
    KyEntity* entity = m_cameraEntity.Get();
    if (auto* coordinator = entity != nullptr ? entity->GetComponent<KyGameplayCameraCoordinatorComponent>() : nullptr)
        coordinator->RefreshCameraTargets();
}

void KyLevel::FinishCameraBlends()
{
    KyEntity* entity = m_cameraEntity.Get();
    if (auto* coordinator = entity != nullptr ? entity->GetComponent<KyGameplayCameraCoordinatorComponent>() : nullptr)
        coordinator->FinishCameraBlends();
}

// Second half of the construction, meant for when the planes are in place: it initializes the
// camera entity's components and connects the level edges. The edges are left alone without an
// entity manager.
void KyLevel::OnLevelCreated()
{
    if (m_cameraEntity.Get() != nullptr)
        m_cameraEntity->InitializeComponents();
    m_musicEnabled = 0;
    if (m_entities == nullptr)
        return;
    KyLevelEdgeConnector connector;
    connector.ConnectAll();
}
